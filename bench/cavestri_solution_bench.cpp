// The Cavestri solution: the saturation step at a new pressure each call (the
// bubble temperature from the solubility relation and the metastable
// refrigerant liquid there), and the metastable liquid at a new (p, T) by
// mirroring, by spinodal reduction and by scanning the isotherm.
#include <benchmark/benchmark.h>

#include "foundation/callback_functions.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/solutions/cavestri_model.h"

namespace {

// Times the saturation step, the metastable liquid extrapolation and whole states of an oil and
// refrigerant model, called directly on the model rather than through the C interface. This struct
// ties together the context, the model and the cache that the calls share, and prepares the cache
// before the first call. Each benchmark builds its own object, stops if the model is null, and
// then moves its inputs on every iteration so that the work is done anew.
struct CavestriObject {
  CallbackFunctions* context = CallbackFunctions_construct();
  Korvella::HelmholtzCavestriModel* model = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
  explicit CavestriObject(const char* name) {
    const double xi[2] = {0.1, 0.9};
    // The cast gives null both when no model is found and when the name leads to another model
    // type. The constructor then leaves cache null, which is why callers test model first.
    model = dynamic_cast<Korvella::HelmholtzCavestriModel*>(
        Korvella::ModelMap::getVLEFluidModel(name, 0, xi, 2, nullptr, nullptr, context, 0));
    if (!model) return;
    cache = model->ConstructProperties(1, 2, context, true);
    model->prepareProperties(cache);
    model->setCricondenbar_xi(xi, cache);
  }
  ~CavestriObject() {
    // The cache goes before the context it was constructed with. The model came from a lookup and
    // is not released here.
    if (model && cache) model->DestroyProperties(cache);
    context->destroy(context);
  }
};

void BM_CavestriSaturationStepNewPressure(benchmark::State& state) {
  CavestriObject o("KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF");
  if (!o.model) return state.SkipWithError("no model");
  const double xi[2] = {0.1, 0.9};
  double p = 2e5;
  for (auto _ : state) {
    o.model->computeSaturationProperties_pxi(p, xi, o.cache);
    benchmark::DoNotOptimize(o.cache->state_l_bubble.T);
    // Steps by 0.1 %, so about 2,300 pressures pass between 2e5 and 2e6 before the sweep restarts.
    p = p < 2e6 ? p * 1.001 : 2e5;
  }
}
BENCHMARK(BM_CavestriSaturationStepNewPressure);

void runExtrapolation(benchmark::State& state, const char* name) {
  CavestriObject o(name);
  if (!o.model) return state.SkipWithError("no model");
  const double xi[2] = {0.1, 0.9};
  double p = 5e5, T = 300;
  for (auto _ : state) {
    o.model->extrapolateLiquidProperties_pTxi(p, T, xi, o.cache);
    benchmark::DoNotOptimize(Korvella::cavestriCacheOf(o.cache)->refrigerantLiquid.d);
    // The pressure cycle takes about 20,000 calls and the temperature cycle about 10,000, so p and
    // T both change on every call, wraps included.
    p = p < 7e5 ? p + 10 : 5e5;
    T = T < 310 ? T + 1e-3 : 300;
  }
}

void BM_CavestriExtrapolationMirror(benchmark::State& state) {
  runExtrapolation(state,
                   "KORVELLA.OIL_CAVESTRI(MEDIUMNAME=\"KORVELLA.SIMPLEOIL(MIRROREXTRAPOLATION)\")|KORVELLA.R1234YF");
}
BENCHMARK(BM_CavestriExtrapolationMirror);
void BM_CavestriExtrapolationSpinodalReduction(benchmark::State& state) {
  runExtrapolation(state, "KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF");
}
BENCHMARK(BM_CavestriExtrapolationSpinodalReduction);
void BM_CavestriExtrapolationScanning(benchmark::State& state) {
  runExtrapolation(state,
                   "KORVELLA.OIL_CAVESTRI(MEDIUMNAME=\"KORVELLA.SIMPLEOIL(SPINODALREDUCTION=false)\")|KORVELLA.R1234YF");
}
BENCHMARK(BM_CavestriExtrapolationScanning);

// States of an object by (p,T) one-phase and two-phase, and by (p,h)
// two-phase (a temperature search over (p,T) states of the work cache).
void runStates(benchmark::State& state, bool enthalpy, double p, double x0, double step) {
  CavestriObject o("KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF");
  if (!o.model) return state.SkipWithError("no model");
  const double xi[2] = {0.1, 0.9};
  double x = x0;
  int k = 0;
  for (auto _ : state) {
    if (enthalpy)
      o.model->setState_phxi(p, x, xi, o.cache);
    else
      o.model->setState_pTxi(p, x, xi, o.cache);
    benchmark::DoNotOptimize(o.cache->state.d);
    // Gives 1,000 distinct values, then returns to x0 exactly, so rounding does not build up. With
    // x0 = 260 and step 1e-3, x runs from 260 to 260.999.
    x = ++k == 1000 ? (k = 0, x0) : x + step;
  }
}
void BM_CavestriOnePhasePT(benchmark::State& state) { runStates(state, false, 1e6, 260, 1e-3); }
BENCHMARK(BM_CavestriOnePhasePT);
void BM_CavestriTwoPhasePT(benchmark::State& state) { runStates(state, false, 5e5, 300, 1e-3); }
BENCHMARK(BM_CavestriTwoPhasePT);
void BM_CavestriTwoPhasePH(benchmark::State& state) { runStates(state, true, 5e5, 3.0e5, 1.0); }
BENCHMARK(BM_CavestriTwoPhasePH);

}  // namespace
