// The refrigerant-oil solution: the saturation step at a new pressure each
// call (the local fit, the transfer, two refrigerant density searches and the
// mixed states), and (p,h) states of an object: one-phase at one pressure
// (the solve starts from the last state), one-phase at a new pressure each
// call, and two-phase.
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

struct OilObject {
  CallbackFunctions* context = CallbackFunctions_construct();
  Korvella::HelmholtzOilModel* model = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
  OilObject() {
    const double xi[2] = {0.1, 0.9};
    model = dynamic_cast<Korvella::HelmholtzOilModel*>(Korvella::ModelMap::getVLEFluidModel(
        "KORVELLA.OIL_THOME|KORVELLA.R134A", 0, xi, 2, nullptr, nullptr, context, 0));
    if (!model) return;
    cache = model->ConstructProperties(1, 2, context, true);
    model->prepareProperties(cache);
  }
  ~OilObject() {
    if (model && cache) model->DestroyProperties(cache);
    context->destroy(context);
  }
};

// p moves by pStep and h by hStep per call, between the two ends.
void runStates(benchmark::State& state, double p0, double pStep, double h0, double hStep) {
  OilObject o;
  if (!o.model) {
    state.SkipWithError("no model");
    return;
  }
  const double xi[2] = {0.1, 0.9};
  double p = p0, h = h0;
  long evaluations = 0;
  int k = 0;
  for (auto _ : state) {
    o.model->setState_phxi(p, h, xi, o.cache);
    benchmark::DoNotOptimize(o.cache->state.T);
    evaluations += o.cache->performanceCounters[0];
    if (++k == 1000) {
      k = 0;
      p = p0;
      h = h0;
    }
    p += pStep;
    h += hStep;
  }
  state.counters["residual evaluations"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
}

// Liquid at 1 MPa near 260 K, vapour-free; two-phase at 5 bar and w = 0.1.
void BM_OilOnePhasePhSamePressure(benchmark::State& state) { runStates(state, 1e6, 0, 2.0e5, 1.0); }
BENCHMARK(BM_OilOnePhasePhSamePressure);
void BM_OilOnePhasePhNewPressure(benchmark::State& state) { runStates(state, 1e6, 100, 2.0e5, 1.0); }
BENCHMARK(BM_OilOnePhasePhNewPressure);
void BM_OilTwoPhasePh(benchmark::State& state) { runStates(state, 5e5, 0, 3.0e5, 1.0); }
BENCHMARK(BM_OilTwoPhasePh);

}  // namespace
