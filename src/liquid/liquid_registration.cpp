// The one place where the liquid subsystem hands its entry points to the rest
// of the library.
#include "liquid/liquid_registration.h"

#include <atomic>
#include <mutex>

#include "foundation/model_map.h"
#include "gas/liquid_condensate_registration.h"
#include "liquid/liquid_factory.h"
#include "liquid/liquid_kinds.h"

namespace {

// Each model is released through its own destroy pointer, so a nanofluid, for one, also frees its
// base liquid and both caches. A null model or one without the pointer is left alone.
void destroyModel(LiquidBaseModel* model) {
  if (model && model->destroy) model->destroy(model);
}

Korvella_CMediumMixtureInformation* informationOf(LiquidBaseModel* model) {
  return model ? model->information : nullptr;
}

int componentsOf(LiquidBaseModel* model) { return model ? model->nc : 0; }

// Two flags, because the condensate functions can be registered alone, without touching the model
// map.
std::once_flag g_condensateOnce;
std::once_flag g_factoryOnce;
std::atomic<bool> g_factoryRegistered{false};

}  // namespace

void Korvella_Liquid_registerCondensateFunctions() {
  std::call_once(g_condensateOnce, [] {
    LiquidCondensateFunctions functions{};
    functions.constructModels = PureLiquidModelFactory_constructModels;
    functions.thisModelMightBeApplicable = LM_LiquidIdealModel_thisModelMightBeApplicable;
    functions.setReferenceState = PureLiquidModel_setReferenceState;
    functions.releaseModel = PureLiquidModel_release;
    functions.heatAtlasSpecificEnthalpy = PLM_VDIWA2006_h;
    functions.heatAtlasHeatCapacity = PLM_VDIWA2006_cp;
    functions.heatAtlasHeatCapacityDerivative = PLM_VDIWA2006_dcpdT;
    Korvella_offerLiquidCondensateFunctions(&functions);
  });
}

void Korvella_Liquid_registerSubsystem() {
  // The acquire load pairs with the release store below: a thread that reads true also sees
  // everything the registration wrote, and skips both call_once checks.
  if (g_factoryRegistered.load(std::memory_order_acquire)) return;
  Korvella_Liquid_registerCondensateFunctions();
  std::call_once(g_factoryOnce, [] {
    Korvella_CLiquidModelFactory factory{};
    factory.detectModel = LiquidModelFactory_detectModel;
    factory.construct = LiquidModelFactory_construct;
    factory.destroy = destroyModel;
    factory.information = informationOf;
    factory.numberOfComponents = componentsOf;
    Korvella_CModelMap_setLiquidFactory(&factory);
    // Stored last: set any earlier, the fast path could let another thread go on before the model
    // map has its factory.
    g_factoryRegistered.store(true, std::memory_order_release);
  });
}
