// The generic transport mixing rule of a four-component gas, and the cost of
// the derivative blocks on a new (p,h) state of moist air.
#include <benchmark/benchmark.h>

#include "foundation/model_map.h"
#include "gas/gas_mixture_model.h"

namespace {

// Registers the gas models, gets one by name, builds a cache sized to its component count and
// loops over calls on that one cache before destroying it. The input moves a little on each pass,
// so consecutive calls do not repeat a state. The moist-air pair shares one helper and differs
// only in whether derivatives are requested before the loop.
void BM_GenericTransportFourComponents(benchmark::State& state) {
  GasModelFactory_register();
  GM_GasMixtureModel* model = getGasModel(
      "KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.SIMPLEDRYAIR|KORVELLA.EXHAUSTGAS_LAMBDA_1", 0, nullptr, 0, 2,
      nullptr);
  GasCache* cache = GasCache_construct(4, model, nullptr);
  const double xi[] = {0.5, 0.01, 0.2};
  model->operations.setState_pTxi(xi, cache, model, 1e5, 300.0);
  double T = 300.0;
  for (auto _ : state) {
    T = T < 310.0 ? T + 1e-3 : 300.0;
    // Writing T directly, without a setState call, keeps the state calculation out of the timing.
    cache->T = T;
    model->operations.computeTransportProperties(cache, model);
    benchmark::DoNotOptimize(cache->eta);
  }
  GasCache_destroy(cache);
}
BENCHMARK(BM_GenericTransportFourComponents);

void newMoistAirStates(benchmark::State& state, bool derivatives) {
  GasModelFactory_register();
  GM_GasMixtureModel* model = getGasModel("KORVELLA.MOISTAIR", 0, nullptr, 0, 1, nullptr);
  GasCache* cache = GasCache_construct(2, model, nullptr);
  if (derivatives) GasCache_requestDerivatives(cache);
  const double xi[] = {0.01};
  double h = 40000.0;
  for (auto _ : state) {
    // Counts up from 40000 to 60000 and then restarts, so the sequence repeats after 20001 passes.
    h = h < 60000.0 ? h + 1.0 : 40000.0;
    model->operations.setState_phxi(xi, cache, model, 1e5, h);
    benchmark::DoNotOptimize(cache->T);
  }
  GasCache_destroy(cache);
}

void BM_MoistAirNewPHWithoutDerivatives(benchmark::State& state) { newMoistAirStates(state, false); }
BENCHMARK(BM_MoistAirNewPHWithoutDerivatives);
void BM_MoistAirNewPHWithDerivatives(benchmark::State& state) { newMoistAirStates(state, true); }
BENCHMARK(BM_MoistAirNewPHWithDerivatives);

}  // namespace
