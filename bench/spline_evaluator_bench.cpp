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

namespace {

using korvella::test::TwoPhaseFluid;
using korvella::test::twoPhaseGrid;

// The saturation step at p: two saturation splines and two evaluations of
// the nine tables; warm (hints from the previous, nearby pressure) or cold.
void BM_SplineSaturation_pxi(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  SyntheticTable t(TwoPhaseFluid(), twoPhaseGrid());
  SplineInterpolationCache* c = t.newCache();
  double p = 3e5;
  for (auto _ : state) {
    p = p < 3.5e5 ? p * 1.001 : 3e5;
    if (cold) {
      c->satIndex = -1;
      c->bubbleCellRow = c->bubbleCellColumn = c->dewCellRow = c->dewCellColumn = 0;
    }
    VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&t.record, p, nullptr, c);
    benchmark::DoNotOptimize(c->state_v_dew.d);
  }
}
BENCHMARK(BM_SplineSaturation_pxi)->Arg(0)->Arg(1);

// A two-phase (p, h) state at an unchanged pressure: the mixing and the
// transport step, without or with the partial derivatives.
void BM_SplineTwoPhase_phxi(benchmark::State& state) {
  SyntheticTable t(TwoPhaseFluid(), twoPhaseGrid());
  SplineInterpolationCache* c = t.newCache();
  const double p = 3e5;
  c->derivativesRequested = static_cast<unsigned char>(state.range(0));
  VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&t.record, p, nullptr, c);
  VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(c);
  c->twoPhase = 1;
  double h = 3e5;
  for (auto _ : state) {
    h = h < 8e5 ? h + 1e3 : 3e5;
    VLEFluid_SplineInterpolation_compute2PProperties_phxi(&t.record, p, h, nullptr, c);
    VLEFluid_SplineInterpolation_computeTransportProperties(&t.record, c);
    benchmark::DoNotOptimize(c->state.gamma);
  }
}
BENCHMARK(BM_SplineTwoPhase_phxi)->Arg(0)->Arg(1);

}  // namespace
