// The water-ammonia mixture equation of state: one full state with every
// output (the inner loop of every mixture flash), and one density root.
#include <benchmark/benchmark.h>

#include "vlefluid/helmholtz/mixture_equation_of_state.h"

using Korvella::HelmholtzMixture::HelmholtzMixtureEquationOfState;
using Korvella::HelmholtzMixture::MixtureEvaluation;
using Korvella::HelmholtzMixture::MixtureStateOutputs;

namespace {

const HelmholtzMixtureEquationOfState& mixture() {
  static const auto* eos = new HelmholtzMixtureEquationOfState("WATERAMMONIA", nullptr, false);
  return *eos;
}

void runStates(benchmark::State& state, double rho, double T) {
  const double xi[2] = {0.7116734998, 1 - 0.7116734998};
  double v[18];
  MixtureStateOutputs out{&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                          &v[9], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16]};
  MixtureEvaluation e;
  for (auto _ : state) {
    mixture().getState(e, rho, T, xi, out, 1);
    benchmark::DoNotOptimize(v);
    T += 1e-9;  // a new state every call: no answer from the last-input check
  }
}

void BM_MixtureGetStateLiquid(benchmark::State& state) { runStates(state, 894.1, 300.0); }
BENCHMARK(BM_MixtureGetStateLiquid);

void BM_MixtureGetStateVapour(benchmark::State& state) { runStates(state, 5.3, 400.0); }
BENCHMARK(BM_MixtureGetStateVapour);

void BM_MixtureLiquidDensityRoot(benchmark::State& state) {
  const double xi[2] = {0.7116734998, 1 - 0.7116734998};
  MixtureEvaluation e;
  double p = 2e6;
  for (auto _ : state) {
    double rho = 850;
    mixture().rhoBubble(e, 300.0, p, xi, 1000, &rho, nullptr);
    benchmark::DoNotOptimize(rho);
    p += 1e-3;
  }
  state.counters["evaluations"] = benchmark::Counter(static_cast<double>(e.evaluations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MixtureLiquidDensityRoot);

}  // namespace
