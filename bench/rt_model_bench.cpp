// VIVADIDAZA.R134a through the exported object functions, next to the same
// states of its source Korvella.R134a: (p,h) one-phase and two-phase with
// Korvella_VLEFluid_properties_phxi, (p,T) and (d,T); p moves 0.1 % and h
// 1 kJ/kg (T 0.5 K, d 0.2 %) per call, back and forth, as a simulation step
// does. Objects are made without transport.
#include <benchmark/benchmark.h>

#include "korvella/vlefluid.h"
#include "vlefluid_object_bench.h"

namespace {

using korvella::bench::Medium;
using korvella::bench::Swing;

void BM_properties_phxi(benchmark::State& state, const char* medium, double p0, double h0) {
  Medium m(medium);
  Swing p{p0, 1e-3 * p0}, h{h0, 1000};
  double d, s, T;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_phxi(p.next(), h.next(), nullptr, m.object, &d, &s, &T);
    benchmark::DoNotOptimize(d + s + T);
  }
}
BENCHMARK_CAPTURE(BM_properties_phxi, curveArray_vapour, "VIVADIDAZA.R134a", 5e5, 430e3);
BENCHMARK_CAPTURE(BM_properties_phxi, curveArray_twoPhase, "VIVADIDAZA.R134a", 5e5, 300e3);
BENCHMARK_CAPTURE(BM_properties_phxi, helmholtz_vapour, "R134a", 5e5, 430e3);
BENCHMARK_CAPTURE(BM_properties_phxi, helmholtz_twoPhase, "R134a", 5e5, 300e3);

void BM_properties_pTxi(benchmark::State& state, const char* medium) {
  Medium m(medium);
  Swing p{5e5, 500}, T{320, 0.5};
  double d, h, s;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_pTxi(p.next(), T.next(), nullptr, m.object, &d, &h, &s);
    benchmark::DoNotOptimize(d + h + s);
  }
}
BENCHMARK_CAPTURE(BM_properties_pTxi, curveArray, "VIVADIDAZA.R134a");
BENCHMARK_CAPTURE(BM_properties_pTxi, helmholtz, "R134a");

void BM_properties_dTxi(benchmark::State& state, const char* medium) {
  Medium m(medium);
  Swing d{20, 0.04}, T{320, 0.5};
  double h, p, s;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_dTxi(d.next(), T.next(), nullptr, m.object, &h, &p, &s);
    benchmark::DoNotOptimize(h + p + s);
  }
}
BENCHMARK_CAPTURE(BM_properties_dTxi, curveArray, "VIVADIDAZA.R134a");
BENCHMARK_CAPTURE(BM_properties_dTxi, helmholtz, "R134a");

}  // namespace
