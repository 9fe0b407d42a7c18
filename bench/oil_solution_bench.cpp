// The refrigerant-oil solution's saturation step at a new pressure each call:
// the local fit, the transfer, two refrigerant density searches and the
// mixed states, as the state machine runs it before every two-phase state.
#include <benchmark/benchmark.h>

#include "foundation/callback_functions.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/solutions/oil_model.h"

namespace {

void BM_OilSaturationStepNewPressure(benchmark::State& state) {
  const double xi[2] = {0.1, 0.9};
  CallbackFunctions* context = CallbackFunctions_construct();
  auto* model = dynamic_cast<Korvella::HelmholtzOilModel*>(Korvella::ModelMap::getVLEFluidModel(
      "KORVELLA.OIL_THOME|KORVELLA.R134A", 0, xi, 2, nullptr, nullptr, context, 0));
  if (!model) {
    state.SkipWithError("no model");
    context->destroy(context);
    return;
  }
  VLEFluidMixtureCache* cache = model->ConstructProperties(1, 2, context, true);
  model->prepareProperties(cache);
  model->setCricondenbar_xi(xi, cache);
  double p = 3e5;
  long evaluations = 0;
  for (auto _ : state) {
    model->computeSaturationProperties_pxi(p, xi, cache);
    benchmark::DoNotOptimize(cache->state_v_dew.h);
    evaluations += cache->performanceCounters[0];
    p = p < 3e6 ? p * 1.001 : 3e5;
  }
  state.counters["eos evaluations"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
  model->DestroyProperties(cache);
  context->destroy(context);
}
BENCHMARK(BM_OilSaturationStepNewPressure);

}  // namespace
