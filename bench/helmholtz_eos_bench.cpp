// One-phase states of the Helmholtz equation of state, the inner loop of every
// flash and table build: water (56 residual terms) and a 12-term equation.
#include <benchmark/benchmark.h>

#include "vlefluid/helmholtz/helmholtz_eos.h"

using Korvella::Helmholtz::HelmholtzEquationOfState;

namespace {

void runStates(benchmark::State& state, const HelmholtzEquationOfState& eos, double rho, double T) {
  double out[17];
  for (auto _ : state) {
    eos.getState(rho, T, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7], &out[8], &out[9],
                 &out[10], &out[11], &out[12], &out[13], &out[14], &out[15], &out[16]);
    benchmark::DoNotOptimize(out);
    T += 1e-9;
  }
}

void BM_GetStateWaterLiquid(benchmark::State& state) {
  HelmholtzEquationOfState eos("WATER", "", false, 150, nullptr);
  runStates(state, eos, 996.5, 300.0);
}
BENCHMARK(BM_GetStateWaterLiquid);

void BM_GetStateWaterVapour(benchmark::State& state) {
  HelmholtzEquationOfState eos("WATER", "", false, 150, nullptr);
  runStates(state, eos, 4.5, 500.0);
}
BENCHMARK(BM_GetStateWaterVapour);

// The first twelve terms of the propane equation (its eleven polynomial and
// exponential terms and one Gaussian term, with their published exponents)
// stand for the short 12-term technical equations.
void BM_GetState12Terms(benchmark::State& state) {
  HelmholtzEquationOfState eos("PROPANE", "", false, 150, nullptr);
  auto& critical = eos.coefficients.selectedEquationOfState->CriticalPart;
  critical.N1 = critical.N2 = critical.N3 = 1;
  runStates(state, eos, 500.0, 300.0);
}
BENCHMARK(BM_GetState12Terms);

}  // namespace
