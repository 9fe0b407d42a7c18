// The spline evaluator's one-phase states on a warm object of a 50 x 100
// table: (p, h) with the pressure unchanged and h moving 1 kJ/kg per call, the
// part of a host's (p, h) call that the set-state machine leaves to the
// table; and the (p, s) and (p, T) inversions.
#include <benchmark/benchmark.h>

#include "support/synthetic_spline_table.h"

namespace {

using korvella::test::CovolumeGas;
using korvella::test::SyntheticGrid;
using korvella::test::SyntheticTable;

SyntheticGrid benchGrid() {
  SyntheticGrid g;
  g.nP = 50;
  g.nH = 100;
  g.pcIndex = 24;
  return g;
}

void BM_SplineOnePhase_phxi(benchmark::State& state) {
  SyntheticTable t(CovolumeGas(), benchGrid());
  SplineInterpolationCache* c = t.newCache();
  const double p = 7.3e5;
  double h = 4.0e5;
  for (auto _ : state) {
    h = h < 5.5e5 ? h + 1e3 : 4.0e5;
    VLEFluid_SplineInterpolation_compute1PProperties_phxi(&t.record, p, h, nullptr, c);
    benchmark::DoNotOptimize(c->state.gamma);
  }
}
BENCHMARK(BM_SplineOnePhase_phxi);

template <void (*Invert)(Korvella_CVLEFluidModel*, double, double, const double*,
                         VLEFluidMixtureCache*),
          double KorvellaFullState::*input>
void BM_SplineInversion(benchmark::State& state) {
  SyntheticTable t(CovolumeGas(), benchGrid());
  SplineInterpolationCache* c = t.newCache();
  const double p = 7.3e5;
  double targets[150];
  for (int k = 0; k < 150; ++k) {
    VLEFluid_SplineInterpolation_compute1PProperties_phxi(&t.record, p, 4.0e5 + 1e3 * k, nullptr, c);
    targets[k] = c->state.*input;
  }
  int k = 0;
  for (auto _ : state) {
    k = k < 149 ? k + 1 : 0;
    Invert(&t.record, p, targets[k], nullptr, c);
    benchmark::DoNotOptimize(c->state.h);
  }
}
BENCHMARK(BM_SplineInversion<VLEFluid_SplineInterpolation_compute1PProperties_psxi,
                             &KorvellaFullState::s>)
    ->Name("BM_SplineOnePhase_psxi");
BENCHMARK(BM_SplineInversion<VLEFluid_SplineInterpolation_compute1PProperties_pTxi,
                             &KorvellaFullState::T>)
    ->Name("BM_SplineOnePhase_pTxi");

}  // namespace
