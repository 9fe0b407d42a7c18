// Small helpers of the user-liquid tests: records from JSON or configuration
// text, released with the test.
#pragma once

#include <memory>
#include <string>

#include "foundation/medium_information.h"
#include "liquid/liquid_factory.h"
#include "liquid/user_liquid.h"

namespace korvella::test {

struct UserLiquidDeleter {
  void operator()(PLM_UserLiquid* r) const { PureLiquidModel_release(&r->base); }
};
using UserLiquid = std::unique_ptr<PLM_UserLiquid, UserLiquidDeleter>;

// The loaded and prepared liquid of a JSON text, or NULL.
inline UserLiquid userLiquidFromJSON(const std::string& json, CallbackFunctions* context) {
  UserLiquid r(PLM_UserLiquid_create());
  if (!PLM_UserLiquid_loadJSONString(json.c_str(), r.get(), context) || !PLM_UserLiquid_prepare(r.get(), context))
    return nullptr;
  return r;
}

inline UserLiquid userLiquidFromCFG(const std::string& text, CallbackFunctions* context) {
  UserLiquid r(PLM_UserLiquid_create());
  if (!PLM_UserLiquid_loadCFGText(text.c_str(), "fixture.cfg", r.get(), context) ||
      !PLM_UserLiquid_prepare(r.get(), context))
    return nullptr;
  return r;
}

// The pure liquid of a component name through the pure-liquid factory, or NULL.
inline PureLiquidModel* constructByName(const std::string& name, CallbackFunctions* context) {
  Korvella_CMediumInformation* component = Korvella_CMediumInformation_construct(name.c_str(), context);
  if (!component) return nullptr;
  PureLiquidModel* model = nullptr;
  if (component->processParameters(component, context) && PureLiquidModelFactory_isValidModel(component))
    model = PureLiquidModelFactory_constructModel(component, context);
  component->destroy(component);
  return model;
}

// A table liquid: four points, cp and viscosity on their own temperatures.
inline const char* kTableLiquid = R"({
  "MediumName": "Fixture oil", "Description": "test data", "LiteratureReference": "none",
  "T": [260, 300, 340, 400],
  "rho": [900, 875, 851, 812],
  "cp": [1800, 1900, 2050, 2150, 2300], "cp_T": [250, 280, 320, 360, 420],
  "eta": [0.2, 0.03, 0.008], "eta_T": [260, 320, 400],
  "lambda": [0.14, 0.137, 0.133, 0.128],
  "ViscosityEquation": "exp", "FileFormatVersion": 2, "T_reference": 293.15
})";

}  // namespace korvella::test
