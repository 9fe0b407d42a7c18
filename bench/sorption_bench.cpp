// Equilibrium temperature of a sorption pair at a new pressure each call: a
// characteristic-curve pair (a search in A nested in the temperature search)
// and lithium bromide (a closed-form pressure inside the temperature search).
#include <benchmark/benchmark.h>

#include "foundation/callback_functions.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/solutions/adsorption_model.h"

namespace {

void runTemperature(benchmark::State& state, const char* name, double xi0, double pLow, double pHigh) {
  CallbackFunctions* context = CallbackFunctions_construct();
  const double xi[2] = {xi0, 1 - xi0};
  auto* model = dynamic_cast<Korvella::AdsorptionModel*>(
      Korvella::ModelMap::getVLEFluidModel(name, 0, xi, 2, nullptr, nullptr, context, 0));
  if (!model) {
    context->destroy(context);
    return state.SkipWithError("no model");
  }
  VLEFluidMixtureCache* cache = model->ConstructProperties(1, 2, context, true);
  model->prepareProperties(cache);
  double p = pLow, T = 0;
  for (auto _ : state) {
    T = model->T_pxi(p, xi0, cache);
    benchmark::DoNotOptimize(T);
    p = p < pHigh ? p * 1.001 : pLow;
  }
  if (T < 0) state.SkipWithError("no equilibrium temperature");
  model->DestroyProperties(cache);
  context->destroy(context);
}

void BM_SorptionTemperatureCharacteristicCurve(benchmark::State& state) {
  runTemperature(state, "KORVELLA.WATER|KORVELLA.SILIKAGELGRACE125", 0.1, 1000, 5000);
}
BENCHMARK(BM_SorptionTemperatureCharacteristicCurve);

void BM_SorptionTemperatureLithiumBromide(benchmark::State& state) {
  runTemperature(state, "KORVELLA.WATER|KORVELLA.LITHIUMBROMIDE", 0.55, 1000, 5000);
}
BENCHMARK(BM_SorptionTemperatureLithiumBromide);

}  // namespace
