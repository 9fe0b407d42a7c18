/*
 * Creates and frees gas records and moves the zero points of their enthalpy and entropy. A new
 * record is mostly empty: a gas family fills in constants and operations, and only then can a
 * reference state be applied, since the shift is found by calling the record's own enthalpy and
 * entropy operations. The result is kept in h_offset and s_offset, which those operations include.
 * The formation corrections run the same routine on a copy and read the offsets back.
 */
#include "gas/pure_gas_model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/message.h"

PureGasModel* PureGasModel_construct() {
  // Zeroed memory leaves the operations null and both offsets and referenceState at 0; the loops
  // below then mark the constants for which 0 would look like real data.
  auto* model = static_cast<PureGasModel*>(std::calloc(1, sizeof(PureGasModel)));
  if (!model) return nullptr;
  model->SetReferenceState = PGM_SetReferenceState;
  for (double* value : {&model->molarMass, &model->specificGasConstant, &model->T_min, &model->T_max,
                        &model->T_freeze, &model->T_crit, &model->p_crit, &model->T_triple,
                        &model->p_triple, &model->acentricFactor, &model->h_formationCorrection,
                        &model->s_absoluteCorrection, &model->h_formation, &model->p_reference})
    *value = PGM_NOT_AVAILABLE;
  for (double& value : model->modelData) value = PGM_NOT_AVAILABLE;
  // With an infinite limit fmin(T, T_maxTransport) is simply T, so nothing is cut off until a
  // family lowers it.
  model->T_maxTransport = HUGE_VAL;
  model->residualTolerance = 1e-13;
  model->temperatureTolerance = 1e-13;
  for (int32_t& index : model->dataIndex) index = INT32_MIN;
  return model;
}

void PureGasModel_release(PureGasModel* model) {
  if (!model) return;
  if (model->destroy) model->destroy(model);
  std::free(model);
}

void PureGasModel_releaseArray(PureGasModel** models, int n) {
  if (!models) return;
  for (int i = n - 1; i >= 0; --i) PureGasModel_release(models[i]);
  std::free(models);
}

void PGM_copyText(char* destination, int size, const char* text) {
  if (!destination || size <= 0) return;
  // strncpy adds no terminator when the text fills the count, hence the explicit last byte: size
  // 256 keeps 255 characters.
  std::strncpy(destination, text ? text : "", static_cast<size_t>(size) - 1);
  destination[size - 1] = '\0';
}

namespace {

const char* const kFunction = "PGM_SetReferenceState";

bool inRange(PureGasModel* model, double Tref, CallbackFunctions* context) {
  // Allows 1 K beyond either limit, so a model starting at 274 K still accepts 273.15 K. A NaN
  // limit is refused.
  if (Tref >= model->T_min - 1.0 && Tref <= model->T_max + 1.0) return true;
  KORVELLA_ERROR(context, kFunction, -2,
                 "The reference point temperature of %s is not within the range of validity [%f, %f].\n",
                 model->name, model->T_min, model->T_max);
  return false;
}

// The absolute entropy at 298.15 K, or false with its message.
bool absoluteEntropy(PureGasModel* model, CallbackFunctions* context, double* s0) {
  *s0 = model->s0_ref ? model->s0_ref(model, 298.15) : PGM_NOT_AVAILABLE;
  if (*s0 != PGM_NOT_AVAILABLE) return true;
  KORVELLA_ERROR(context, kFunction, -2, "The absolute specific entropy of %s is unknown.\n", model->name);
  return false;
}

// Enthalpy of vaporisation and saturation pressure at Tref, or false with
// the message of the first that is missing.
bool saturation(PureGasModel* model, double Tref, CallbackFunctions* context, double* dhv, double* psat) {
  const char* evaporation = "The specific enthalpy of evaporation of %s is unknown.\n";
  const char* pressure = "The saturation pressure of %s is unknown.\n";
  // Both operations are tested before either is called, and their results again afterwards,
  // because an operation can exist and still return PGM_NOT_AVAILABLE.
  if (!model->enthalpyOfVaporization) {
    KORVELLA_ERROR(context, kFunction, -2, evaporation, model->name);
    return false;
  }
  if (!model->vaporPressure) {
    KORVELLA_ERROR(context, kFunction, -2, pressure, model->name);
    return false;
  }
  *dhv = model->enthalpyOfVaporization(model, Tref);
  *psat = model->vaporPressure(model, Tref);
  if (*dhv == PGM_NOT_AVAILABLE) {
    KORVELLA_ERROR(context, kFunction, -2, evaporation, model->name);
    return false;
  }
  if (*psat == PGM_NOT_AVAILABLE) {
    KORVELLA_ERROR(context, kFunction, -2, pressure, model->name);
    return false;
  }
  return true;
}

}  // namespace

void PGM_SetReferenceState(int state, PureGasModel* model, CallbackFunctions* context) {
  if (!model || state < 1 || state > 6) return;
  const double Tref = (state == 2 || state == 3) ? 273.15 : 298.15;
  const double pref = state <= 3 ? 1e5 : 101300.0;
  if (!inRange(model, Tref, context)) return;
  const double R = PGM_UNIVERSAL_GAS_CONSTANT / model->molarMass;

  double dh = 0.0;
  double ds = 0.0;
  switch (state) {
    case 1: {
      if (model->h_formation == PGM_NOT_AVAILABLE) {
        KORVELLA_ERROR(context, kFunction, -2, "The specific enthalpy of formation of %s is unknown.\n",
                       model->name);
        return;
      }
      double s0 = 0.0;
      if (!absoluteEntropy(model, context, &s0)) return;
      dh = model->h_formation - model->specificEnthalpy(model, Tref);
      ds = s0 - model->specificEntropy(model, pref, Tref);
      break;
    }
    case 2:
    case 4: {
      double dhv = 0.0;
      double psat = 0.0;
      if (!saturation(model, Tref, context, &dhv, &psat)) return;
      dh = dhv - model->specificEnthalpy(model, Tref);
      // The saturated liquid is the zero point, so vapour at psat has entropy dhv/Tref, and the
      // log term carries it from psat to pref. For water at 273.15 K and 1e5 Pa, 2.501e6/273.15 =
      // 9157 plus 461.5 ln(0.00611) = -2353 gives about 6804 J/(kg K). The floor keeps the
      // logarithm finite for a vanishing psat.
      ds = dhv / Tref - model->specificEntropy(model, pref, Tref) +
           R * std::log(std::fmax(psat / pref, 1e-12));
      break;
    }
    case 3:
    case 5:
      dh = -model->specificEnthalpy(model, Tref);
      ds = -model->specificEntropy(model, pref, Tref);
      break;
    case 6: {
      double s0 = 0.0;
      if (!absoluteEntropy(model, context, &s0)) return;
      ds = s0 - model->specificEntropy(model, pref, Tref);
      break;
    }
  }
  // Shifts are added because the operations already include the old offsets: with h_offset 100 and
  // h = 350 at Tref, a target of 0 gives dh = -350 and a new offset of -250. The refusals return
  // before this point, so a record is never half shifted.
  model->h_offset += dh;
  model->s_offset += ds;
  model->referenceState = state;
}

bool PGM_formationCorrections(const PureGasModel* model, CallbackFunctions* context, double* dh, double* ds) {
  if (!model) return false;
  // The copy is shallow and shares the liquid model, so it must not be released; it simply goes
  // out of scope.
  PureGasModel copy = *model;
  if (!context) {
    // The conditions under which reference state 1 reports, tested first so
    // that a quiet attempt reaches no message function and no log file.
    const double Tref = 298.15;
    if (copy.h_formation == PGM_NOT_AVAILABLE || !copy.s0_ref || !copy.specificEnthalpy || !copy.specificEntropy)
      return false;
    if (!(Tref >= copy.T_min - 1.0 && Tref <= copy.T_max + 1.0)) return false;
    if (copy.s0_ref(&copy, Tref) == PGM_NOT_AVAILABLE) return false;
  }
  CallbackFunctions silent;
  if (!context) {
    CallbackFunctions_initialize(&silent);
    context = &silent;
  }
  // A record already in state 1 must not pass for one that took it now.
  copy.referenceState = 0;
  PGM_SetReferenceState(1, &copy, context);
  // A refusal leaves the marker at 0, and dh and ds are then not written.
  if (copy.referenceState != 1) return false;
  *dh = copy.h_offset - model->h_offset;
  *ds = copy.s_offset - model->s_offset;
  return true;
}
