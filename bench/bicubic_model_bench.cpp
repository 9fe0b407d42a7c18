// A bicubic table of R134a through Korvella_VLEFluid_properties_phxi: a
// vapour state with h moving 1 kJ/kg per call at fixed p, then with p moving
// 0.1 % as well (the Helmholtz source's figures are in the linear benchmark).
#include <benchmark/benchmark.h>

#include "korvella/vlefluid.h"
#include "vlefluid_object_bench.h"

namespace {

constexpr const char* kTable =
    "INTERPOLATION.CREATEBICUBICSPLINE(P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], MEDIUMNAME=R134a)";

using korvella::bench::Medium;
using korvella::bench::Swing;

void BM_bicubic_phxi(benchmark::State& state, bool movePressure) {
  Medium m(kTable);
  Swing p{5e5, movePressure ? 5e2 : 0.0}, h{430e3, 1000};
  double d, s, T;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_phxi(p.next(), h.next(), nullptr, m.object, &d, &s, &T);
    benchmark::DoNotOptimize(d + s + T);
  }
}
BENCHMARK_CAPTURE(BM_bicubic_phxi, hMoving, false);
BENCHMARK_CAPTURE(BM_bicubic_phxi, pAndhMoving, true);

}  // namespace
