/*
 * Swaps the table of liquid functions used by the gas models for one that builds analytic liquids,
 * or for none, and puts the saved table back when the guard object ends. The table's functions
 * take no user pointer, so the liquid's parameters and the record of reference states are kept in
 * file-wide variables. Guards may nest only if they end in reverse order, as each one restores the
 * table it found.
 */
#include "support/fake_condensate_liquid.h"

#include <cstdlib>

#include "foundation/medium_mixture_information.h"
#include "liquid/liquid_models.h"

namespace korvella::test {

namespace {

AnalyticLiquidParameters g_parameters;
int g_applied = 0;
int g_last = 0;

int applicable(Korvella_CMediumMixtureInformation* information, CallbackFunctions*) {
  information->ncAutodetect = Korvella_CMediumMixtureInformation_componentCount(information);
  return 1;
}

PureLiquidModel** construct(Korvella_CMediumMixtureInformation*, CallbackFunctions*) {
  // The array has a single entry, however many components the name lists.
  auto** models = static_cast<PureLiquidModel**>(std::calloc(1, sizeof(PureLiquidModel*)));
  models[0] = makeAnalyticLiquid(g_parameters);
  return models;
}

// Records the call first and then sets the state for real, so the liquid behaves as it would
// without the counting.
void referenceState(int code, PureLiquidModel* model, CallbackFunctions* context) {
  ++g_applied;
  g_last = code;
  PureLiquidModel_setReferenceState(code, model, context);
}

}  // namespace

FakeCondensateLiquid::FakeCondensateLiquid(const AnalyticLiquidParameters& parameters)
    : saved_(Korvella_getLiquidCondensateFunctions()) {
  g_parameters = parameters;
  // Each new guard starts counting from zero; the values stay readable after it has ended.
  g_applied = 0;
  g_last = 0;
  LiquidCondensateFunctions functions{};
  functions.constructModels = construct;
  functions.thisModelMightBeApplicable = applicable;
  functions.setReferenceState = referenceState;
  functions.releaseModel = PureLiquidModel_release;
  Korvella_setLiquidCondensateFunctions(&functions);
}

FakeCondensateLiquid::~FakeCondensateLiquid() { Korvella_setLiquidCondensateFunctions(&saved_); }

int FakeCondensateLiquid::referenceStatesApplied() { return g_applied; }
int FakeCondensateLiquid::lastReferenceState() { return g_last; }

NoCondensateLiquid::NoCondensateLiquid() : saved_(Korvella_getLiquidCondensateFunctions()) {
  Korvella_setLiquidCondensateFunctions(nullptr);
}

NoCondensateLiquid::~NoCondensateLiquid() { Korvella_setLiquidCondensateFunctions(&saved_); }

}  // namespace korvella::test
