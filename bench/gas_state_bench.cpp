// States of moist air on one object: a repeat of the cached inputs, a new
// (p,T) and a new (p,h) state on every call.
#include <benchmark/benchmark.h>

#include "foundation/model_map.h"
#include "gas/gas_mixture_model.h"

namespace {

// Times the moist air mixture model's state functions directly, without the C object interface.
// The struct registers the gas models before looking one up by name, then builds a two-component
// cache for it; the cache is all it destroys. Each benchmark passes the same cache to every call,
// so whether the inputs changed since the last call decides what is measured.
struct MoistAirObject {
  GM_GasMixtureModel* model;
  GasCache* cache;
  MoistAirObject() {
    GasModelFactory_register();
    model = getGasModel("KORVELLA.MOISTAIR", 0, nullptr, 0, 1, nullptr);
    cache = GasCache_construct(2, model, nullptr);
  }
  ~MoistAirObject() { GasCache_destroy(cache); }
};

const double kXi[] = {0.01};

void BM_MoistAirRepeatedInputs(benchmark::State& state) {
  MoistAirObject air;
  for (auto _ : state) {
    air.model->operations.setState_pTxi(kXi, air.cache, air.model, 1e5, 300.0);
    benchmark::DoNotOptimize(air.cache->d);
  }
}
BENCHMARK(BM_MoistAirRepeatedInputs);

void BM_MoistAirNewPT(benchmark::State& state) {
  MoistAirObject air;
  double T = 290.0;
  for (auto _ : state) {
    T = T < 310.0 ? T + 1e-3 : 290.0;
    air.model->operations.setState_pTxi(kXi, air.cache, air.model, 1e5, T);
    benchmark::DoNotOptimize(air.cache->d);
  }
}
BENCHMARK(BM_MoistAirNewPT);

void BM_MoistAirNewPH(benchmark::State& state) {
  MoistAirObject air;
  double h = 40000.0;
  for (auto _ : state) {
    // Advances before the call, so the first state is 40001; after 60000 it wraps to 40000.
    h = h < 60000.0 ? h + 1.0 : 40000.0;
    air.model->operations.setState_phxi(kXi, air.cache, air.model, 1e5, h);
    benchmark::DoNotOptimize(air.cache->T);
  }
}
BENCHMARK(BM_MoistAirNewPH);

}  // namespace
