/*
 * Computes density and specific enthalpy of humid air from pressure, temperature and water mass
 * fraction, and supplies the functions through which the real-mixture interface reaches this
 * model. Registration hands the C model map a factory made of a name test, a constructor and a
 * destructor. The constructor fills a model record with function pointers, and the interface makes
 * objects and computes states through those pointers. A state request meets the input checks
 * first, then the range check, then the solver; results land in the object's main values, and a
 * refusal overwrites them with -1.
 */
#include "realmixture/moist_air_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/input_rule.h"
#include "foundation/message.h"
#include "foundation/model_map.h"
#include "realmixture/moist_air.h"

namespace {

constexpr const char* kCompute = "RealMixture_MoistAir_computeState_x1x2xa";

// A null text counts as no match; the comparison is exact, so case matters.
bool named(const char* text, const char* a, const char* b) {
  return text && (std::strcmp(text, a) == 0 || std::strcmp(text, b) == 0);
}

// Covers the failures that need no numbers of their own. The vapour-range failure is handled
// earlier in computeState, because its message quotes two pressures from the state.
const char* failureText(int failure) {
  switch (failure) {
    case korvella::realmixture::kMoistAirDryAirNotConverged:
      return "the density iteration of dry air did not converge";
    case korvella::realmixture::kMoistAirWaterNotConverged:
      return "the density iteration of liquid water did not converge";
    case korvella::realmixture::kMoistAirNoSublimationTemperature:
      return "there is no sublimation temperature of ice at this pressure";
    default:
      return "the result is not finite";
  }
}

// Overwrites both results, so a refused state cannot leave the numbers of the previous one
// readable in the object.
void setFailed(RealMixtureCache* object) {
  object->main.value[KORVELLA_REALMIXTURE_DENSITY] = -1.0;
  object->main.value[KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY] = -1.0;
}

}  // namespace

int RealMixture_MoistAir_isMediumValid(char** mediumNames, char** libraryNames, int count, int nc,
                                       CallbackFunctions* /*context*/, int /*modelFlag*/) {
  // count is what the name holds and nc what the caller asks for. The validity queries pass the
  // name's own count for both, so the two can only disagree when an object is being created.
  if (!mediumNames || !libraryNames || count != 2 || nc != 2) return 0;
  return libraryNames[0] && std::strcmp(libraryNames[0], "REALMOISTAIR") == 0 &&
                 named(mediumNames[0], "WATER", "H2O") && named(mediumNames[1], "AIR", "DRYAIR")
             ? 1
             : 0;
}

RealMixtureModel* RealMixture_MoistAir_Model_construct(char** /*mediumNames*/, char** /*libraryNames*/,
                                                       char** /*parameters*/, int /*count*/, int nc,
                                                       int /*flags*/, const double* xi, int xiType,
                                                       CallbackFunctions* context, int /*modelFlag*/) {
  if (nc < 0 || nc > KORVELLA_REALMIXTURE_MAX_COMPONENTS) return nullptr;
  // The zeroed block matters: fields not assigned below, such as the model numbers, read as 0.
  auto* model = static_cast<RealMixtureModel*>(std::calloc(1, sizeof(RealMixtureModel)));
  if (!model) return nullptr;
  model->nc = nc;
  model->modelTag = KORVELLA_MOISTAIR_MODEL_TAG;
  // The molar masses have to be in place before the own object is made, because its composition
  // summary divides and multiplies by them.
  model->component[0].value[KORVELLA_REALMIXTURE_MOLAR_MASS] = KORVELLA_MOISTAIR_WATER_MOLAR_MASS;
  model->component[1].value[KORVELLA_REALMIXTURE_MOLAR_MASS] = KORVELLA_MOISTAIR_DRYAIR_MOLAR_MASS;
  // These masses serve the conversion of a request's composition to mass fractions. The ratio is
  // water over dry air, so dividing the water mass by it gives the dry-air mass.
  model->equationMolarMass[0] = korvella::realmixture::kMoistAirWaterMolarMass;
  model->equationMolarMass[1] =
      korvella::realmixture::kMoistAirWaterMolarMass / korvella::realmixture::kMoistAirMolarMassRatio;
  model->constructObject = RealMixture_MoistAir_Cache_construct;
  model->information = nullptr;
  model->destruct = RealMixture_MoistAir_Model_destruct;
  model->computeState = RealMixture_MoistAir_computeState_x1x2xa;
  model->ownObject = RealMixture_MoistAir_Cache_construct(model, getAndIncrease_mediumPointer_ID(), xi,
                                                          xiType, context);
  // Without an own object the model holds nothing else, so freeing the block is enough.
  if (!model->ownObject) {
    std::free(model);
    return nullptr;
  }
  copyValues_PropertiesStruct_MoleAndMassRelated(&model->ownObject->composition, &model->composition);
  return model;
}

// Frees the own object along with the model. Objects keep a plain pointer to their model, so none
// may still be in use at this point.
void RealMixture_MoistAir_Model_destruct(RealMixtureModel* model) {
  if (!model) return;
  RealMixture_MoistAir_Cache_destruct(model->ownObject);
  std::free(model);
}

RealMixtureCache* RealMixture_MoistAir_Cache_construct(RealMixtureModel* model, int instanceId,
                                                       const double* xi, int xiType,
                                                       CallbackFunctions* context) {
  if (!model) return nullptr;
  // Zeroing gives the flags their starting state: nothing answered yet, no range warning given, no
  // unavailable id reported, no message context owned.
  auto* object = static_cast<RealMixtureCache*>(std::calloc(1, sizeof(RealMixtureCache)));
  if (!object) return nullptr;
  object->model = model;
  // This fails only when the message context cannot be made, so just the block itself is left to
  // free.
  if (!RealMixture_Base_Cache_GeneralMembers_initialize(model->nc, instanceId, context, object)) {
    std::free(object);
    return nullptr;
  }
  // Has to follow the initialisation, which fills the whole summary with the not-computed marker.
  calculateValues_PropertiesStruct_MoleAndMassRelated(xi, xiType, model->nc, model, &object->composition);
  return object;
}

void RealMixture_MoistAir_Cache_destruct(RealMixtureCache* object) { RealMixture_Base_Cache_destruct(object); }

void RealMixture_MoistAir_computeState_x1x2xa(const double* xa, RealMixtureCache* object, double x1,
                                              double x2) {
  CallbackFunctions* context = object->callbackFunctions;
  const int id = object->mediumPointerID;
  if (object->inputs.idSum != 3) {
    setFailed(object);
    KORVELLA_FATAL(context, kCompute, id, "\nRequested type of computeState_x1x2xa has not been implemented yet!\n");
    return;
  }
  const double p = x1, T = x2;
  if (!xa) {
    setFailed(object);
    KORVELLA_ERROR(context, kCompute, id, "The composition xa was not given.\n");
    return;
  }
  const double X = xa[0];
  // Tested before the sign and range checks, since a NaN makes comparisons such as p <= 0 false
  // and would slip through them.
  if (!std::isfinite(p) || !std::isfinite(T) || !std::isfinite(X)) {
    setFailed(object);
    KORVELLA_ERROR(context, kCompute, id,
                   "The inputs must be finite (p = %g Pa, T = %g K, water mass fraction %g).\n", p, T, X);
    return;
  }
  if (p <= 0.0 || T <= 0.0) {
    setFailed(object);
    KORVELLA_ERROR(context, kCompute, id, "Pressure and temperature must be positive (p = %g Pa, T = %g K).\n",
                   p, T);
    return;
  }
  // A water fraction that rounding put a hair below 0 passes the input rule:
  // it is dry air, not a refused state.
  if (X < -korvella::input::kFractionSlack || X >= 1.0) {
    setFailed(object);
    KORVELLA_ERROR(context, kCompute, id,
                   "The water mass fraction %g lies outside [0, 1): humid air holds some dry air.\n", X);
    return;
  }
  // The pair always adds up to 1: X = 0.01 gives {0.01, 0.99}, and a tiny negative X gives {0, 1}.
  // Only xa[0] is read; the dry-air share is derived from it.
  const double water[2] = {std::max(X, 0.0), 1.0 - std::max(X, 0.0)};
  // A null result means the state is inside the range; otherwise the text names the limit and goes
  // into the message.
  if (const char* range = korvella::realmixture::MoistAir_outsideValidity(water[0], p, T)) {
    setFailed(object);
    KORVELLA_ERROR(context, kCompute, id,
                   "The state p = %g Pa, T = %g K, water mass fraction %g lies outside the range of its equations: "
                   "%s.\n",
                   p, T, X, range);
    return;
  }
  const korvella::realmixture::MoistAirState state = korvella::realmixture::MoistAir_state_pTxmass(water, p, T);
  if (state.failure == korvella::realmixture::kMoistAirVapourOutsideRange) {
    setFailed(object);
    KORVELLA_ERROR(context, kCompute, id,
                   "No state at p = %g Pa, T = %g K, water mass fraction %g: the partial pressure of the vapour, "
                   "%g Pa, lies outside the vapour region of IAPWS-IF97, which ends at %g Pa at this temperature: "
                   "there the water would be a dense fluid that the vapour equation does not describe.\n",
                   p, T, X, state.vapourPressure, state.vapourPressureLimit);
    return;
  }
  if (state.failure != korvella::realmixture::kMoistAirSolved) {
    setFailed(object);
    KORVELLA_ERROR(context, kCompute, id,
                   "No state at p = %g Pa, T = %g K, water mass fraction %g: %s.\n", p, T, X,
                   failureText(state.failure));
    return;
  }
  // The excursion ends where T returns below the hold, not where T passes the
  // saturation temperature of p: a host stepping across that at a high
  // pressure would hear the warning at every crossing.
  if (T <= korvella::realmixture::kMoistAirSaturationHoldTemperature) {
    // Re-arms the warning. With the hold at 553 K, a host going 560, 570, 550, 560 K hears it at
    // the first and last step if the pressure is held there. Refused states return earlier and
    // leave the flag as it was.
    object->rangeWarningGiven = 0;
  } else if (state.saturationPressureHeld && !object->rangeWarningGiven) {
    object->rangeWarningGiven = 1;
    KORVELLA_WARNING(context, kCompute, id,
                     "Above 553 K the saturation pressure of water is held at its 553 K value "
                     "(T = %g K, p = %g Pa); reported once until T returns below.\n",
                     T, p);
  }
  // Only these two main values are written. The others keep the marker set at creation, which is
  // how a request for them is recognised as not computed.
  object->main.value[KORVELLA_REALMIXTURE_DENSITY] = state.rho;
  object->main.value[KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY] = state.h;
}

void RealMixture_registerModelFactory() {
  // A function-local static is initialised once even when threads arrive together, so repeated
  // calls cost only a check. The factory is static too, because the map receives its address.
  static const bool registered = [] {
    static const Korvella_CRealMixtureModelFactory factory = {
        RealMixture_MoistAir_isMediumValid, RealMixture_MoistAir_Model_construct,
        RealMixture_MoistAir_Model_destruct};
    Korvella_CModelMap_setRealMixtureFactory(&factory);
    return true;
  }();
  (void)registered;
}
