/*
 * Builds a liquid model out of analytic step functions, each of which raises a counter stored
 * right behind the model, so a test can tell which steps a property request really ran.
 * makeCountingLiquid allocates model and counters as one block and installs the steps as the
 * model's function pointers. The temperature and enthalpy steps read the mass fraction that the
 * composition step leaves in the cache, and the transport step reads what those two leave, so the
 * steps depend on that order.
 */
#include "support/counting_liquid_kind.h"

#include <cmath>
#include <cstdlib>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"

namespace korvella::test {

namespace {

// head must stay the first member: callers hold only a pointer to it, and counting() casts that
// pointer back to the whole block. A model not built by makeCountingLiquid must not be passed to
// counting().
struct CountingModel {
  LiquidBaseModel head;
  LiquidStepCounts counts;
};

CountingModel* counting(LiquidBaseModel* model) { return reinterpret_cast<CountingModel*>(model); }

double heatCapacity(const LiquidBasePropertyCache* cache) { return 4000 + 1000 * cache->xi[0]; }

int composition(const double* xi, LiquidBasePropertyCache* cache, LiquidBaseModel* model) {
  ++counting(model)->counts.composition;
  // The call is counted before the check, so a refused composition shows up in the counter too.
  // With two components xi0 = 0.95 fails and the cache keeps its old fractions; with one component
  // the check is skipped.
  if (model->nc > 1 && xi[0] > 0.9) {
    KORVELLA_ERROR(LiquidBasePropertyCache_context(cache), "CountingLiquid", -2,
                   "Composition %g refused.\n", xi[0]);
    return LIQUID_FAILED;
  }
  Korvella_CUtilities_copyMassFraction(xi, cache->xi, static_cast<size_t>(model->nc));
  if (model->nc == 1) cache->xi[0] = 0;  // the analytic values read xi0
  cache->T_min = 250;
  cache->T_max = 400;
  cache->M = 0.05;
  return LIQUID_OK;
}

int state(LiquidBasePropertyCache* cache, double T) {
  if (T > 1000) {
    KORVELLA_ERROR(LiquidBasePropertyCache_context(cache), "CountingLiquid", -2,
                   "Temperature %g refused.\n", T);
    return LIQUID_FAILED;
  }
  const double cp = heatCapacity(cache);
  cache->T = T;
  cache->cp = cp;
  // Both h and s are zero at 273.15 K. For xi0 = 0.5 and T = 300, cp is 4500, h is 4500 * 26.85 =
  // 120825 and d is 1000 - 0 - 50 = 950.
  cache->h = cp * (T - 273.15);
  cache->s_pref = cp * std::log(T / 273.15);
  cache->d = 1000 - (T - 300) - 100 * cache->xi[0];
  cache->drhodT = -1;
  cache->beta = 1 / cache->d;
  return LIQUID_OK;
}

int temperatureStep(const double*, LiquidBasePropertyCache* cache, LiquidBaseModel* model, double T) {
  ++counting(model)->counts.temperature;
  return state(cache, T);
}

int enthalpyStep(const double*, LiquidBasePropertyCache* cache, LiquidBaseModel* model, double h) {
  ++counting(model)->counts.enthalpy;
  // As cp does not depend on T, the inverse needs no iteration: xi0 = 0 and h = 107400 give 273.15
  // + 26.85 = 300 K.
  if (!state(cache, 273.15 + h / heatCapacity(cache))) return LIQUID_FAILED;
  // Puts back the h that was asked for, since the value state() recomputed from T can differ in
  // the last digits.
  cache->h = h;
  return LIQUID_OK;
}

int transportStep(LiquidBasePropertyCache* cache, LiquidBaseModel* model) {
  ++counting(model)->counts.transport;
  cache->eta = 1e-3 * std::exp(-(cache->T - 300) / 100);
  cache->lambda = 0.6;
  cache->nu = cache->eta / cache->d;
  cache->Pr = cache->eta * cache->cp / cache->lambda;
  return LIQUID_OK;
}

LiquidBasePropertyCache* constructCache(CallbackFunctions* context, int id, LiquidBaseModel* model) {
  auto* cache = static_cast<LiquidBasePropertyCache*>(std::calloc(1, sizeof(LiquidBasePropertyCache)));
  if (!LiquidBasePropertyCache_initialize(context, id, cache, model)) {
    LiquidBasePropertyCache_destroy(cache);
    return nullptr;
  }
  cache->destroy = LiquidBasePropertyCache_destroy;
  // A fixed composition is evaluated here once, so each new cache of such a model adds one to the
  // composition counter. If it is refused, the cache is still returned, without the valid flag
  // being set here.
  if (cache->fixedComposition && model->computeState_xi(cache->xi, cache, model))
    cache->compositionValid = 1;
  return cache;
}

}  // namespace

LiquidBaseModel* makeCountingLiquid(int nc, double fixedXi0) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(
      nc == 1 ? "FIXTURE.A" : "FIXTURE.A|FIXTURE.B", &context);
  info->ncAutodetect = static_cast<size_t>(nc);
  // A negative fixedXi0 leaves the composition open, to be given with each request.
  if (fixedXi0 >= 0) {
    const double xi[2] = {fixedXi0, 1 - fixedXi0};
    info->setXiDefault(info, xi);
    info->isFixedMixingRatio = 1;
  }
  // calloc sets the counters to zero; the member initializers of LiquidStepCounts do not run for
  // this memory.
  auto* model = static_cast<CountingModel*>(std::calloc(1, sizeof(CountingModel)));
  LiquidBaseModel_initialize(&model->head, info);
  info->destroy(info);
  model->head.p_ref = 100000;
  model->head.T_min = 250;
  model->head.T_max = 400;
  model->head.computeState_xi = composition;
  model->head.computeState_Txi = temperatureStep;
  model->head.computeState_hxi = enthalpyStep;
  model->head.computeTransportProperties = transportStep;
  model->head.Cache_construct = constructCache;
  return &model->head;
}

LiquidStepCounts& countingLiquidSteps(LiquidBaseModel* model) { return counting(model)->counts; }

LiquidBasePropertyCache* makeCountingLiquidCache(LiquidBaseModel* model, CallbackFunctions* context) {
  return model->Cache_construct(context, 7, model);
}

}  // namespace korvella::test
