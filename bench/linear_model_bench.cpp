// A linear table of R134a through the exported object functions, next to the
// same states of its source Korvella.R134a: a vapour (p,h) state with h moving
// 1 kJ/kg per call at fixed p, then with p moving 0.1 % as well, and a (p,T)
// state. The table is built once, when the first object is made.
#include <benchmark/benchmark.h>

#include "korvella/vlefluid.h"
#include "vlefluid_object_bench.h"

namespace {

constexpr const char* kTable =
    "INTERPOLATION.CREATELINEAR(P=[1e5, 6e6, 60], H=[1.3e5, 4.6e5, 120], MEDIUMNAME=R134a)";

using korvella::bench::Medium;
using korvella::bench::Swing;

void BM_phxi(benchmark::State& state, const char* medium, bool movePressure) {
  Medium m(medium);
  Swing p{5e5, movePressure ? 5e2 : 0.0}, h{430e3, 1000};
  double d, s, T;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_phxi(p.next(), h.next(), nullptr, m.object, &d, &s, &T);
    benchmark::DoNotOptimize(d + s + T);
  }
}
BENCHMARK_CAPTURE(BM_phxi, linear_hMoving, kTable, false);
BENCHMARK_CAPTURE(BM_phxi, linear_pAndhMoving, kTable, true);
BENCHMARK_CAPTURE(BM_phxi, helmholtz_hMoving, "R134a", false);
BENCHMARK_CAPTURE(BM_phxi, helmholtz_pAndhMoving, "R134a", true);

void BM_pTxi(benchmark::State& state, const char* medium) {
  Medium m(medium);
  Swing p{5e5, 500}, T{320, 0.5};
  double d, h, s;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_pTxi(p.next(), T.next(), nullptr, m.object, &d, &h, &s);
    benchmark::DoNotOptimize(d + h + s);
  }
}
BENCHMARK_CAPTURE(BM_pTxi, linear, kTable);
BENCHMARK_CAPTURE(BM_pTxi, helmholtz, "R134a");

}  // namespace
