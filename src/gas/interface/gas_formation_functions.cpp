// Enthalpies on the formation scale and absolute entropies of one component
// of a gas object's medium, as gas, liquid and solid. The component's record
// is evaluated directly; the object leads to the model and its messages, and
// its cached pure-gas entropy is reused at its own p and T.
//
// The corrections from the record's reference state to the formation and
// absolute scales are computed when the model is built and only read here,
// so objects of one medium may call these members on several threads. A
// component whose corrections could not be had is attempted again on a
// private copy, for the messages, and the member fails.
#include <cmath>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "gas/gas_internal.h"
#include "gas/interface/gas_interface.h"
#include "korvella/gas.h"

namespace {

// Values that cannot be had; a rate that cannot be had is 0.
constexpr double kFailedValue = -1e30;
constexpr double kFailedRate = 0.0;
constexpr double Ru = PGM_UNIVERSAL_GAS_CONSTANT;

const char* const kEvaporation = "The specific enthalpy of evaporation of %s is unknown.\n";
const char* const kSublimation = "The specific enthalpy of sublimation of %s is unknown.\n";
const char* const kSaturationPressure = "The saturation pressure of %s is unknown.\n";

struct Component {
  GasCache* cache;
  PureGasModel* record;
  CallbackFunctions* context;
};

// The object check, the component index and the inputs; false when the
// member must give its failure value. A negative index fails silently, an
// index past the medium's components with the index message; a component
// without enthalpy of formation fails silently.
bool component(void* object, int compNo, const char* function, double p, double T, bool withPressure,
               Component* out) {
  GasCache* c = Korvella_Gas_checkedObject(object, function);
  if (!c || compNo < 0) return false;
  GM_GasMixtureModel* m = c->model;
  CallbackFunctions* context = GasCache_context(c);
  if (!Korvella_Gas_indexInRange(compNo, m->nc, context, function)) return false;
  PureGasModel* r = m->pureGasModels[compNo];
  if (r->h_formation == PGM_NOT_AVAILABLE) return false;
  using korvella::input::Quantity;
  const korvella::input::Reporter where = korvella::gas::inputReporter(c, m, function);
  if (!korvella::input::checkValue(where, Quantity::temperature, T) ||
      (withPressure && !korvella::input::checkValue(where, Quantity::pressure, p)))
    return false;
  *out = {c, r, context};
  return true;
}

bool ratesFinite(const Component& k, const char* function, double a, double b) {
  if (std::isfinite(a) && std::isfinite(b)) return true;
  KORVELLA_ERROR(k.context, function, GasCache_id(k.cache), "The time derivatives of the inputs are not finite.\n");
  return false;
}

bool correctionsKnown(const PureGasModel* r) { return r->h_formationCorrection != PGM_NOT_AVAILABLE; }

// The two corrections of the component; a component without them tries again
// on a copy so that the host hears why, and stores nothing.
bool corrections(const Component& k, double* dh, double* ds) {
  if (correctionsKnown(k.record)) {
    *dh = k.record->h_formationCorrection;
    *ds = k.record->s_absoluteCorrection;
    return true;
  }
  return PGM_formationCorrections(k.record, k.context, dh, ds);
}

// Whether the object holds a complete state at exactly this p and T, whose
// pure-gas values can stand in for the record's.
bool cachedAt(const GasCache* c, double p, double T) {
  return c->validityLevel > 2 && !c->stateFailed && Gb_inputIsEqual(T, c->T) && Gb_inputIsEqual(p, c->p);
}

// A condensation quantity of the record at T: false after the fatal message
// when the record has no such operation, or after an error when it gives no
// finite value at this T.
bool condensation(const Component& k, PGM_FunctionOfT operation, const char* missing, const char* function,
                  double T, double* value) {
  PureGasModel* r = k.record;
  if (!operation) {
    KORVELLA_FATAL(k.context, function, -2, missing, r->name);
    return false;
  }
  *value = operation(r, T);
  if (std::isfinite(*value) && *value != PGM_NOT_AVAILABLE) return true;
  KORVELLA_ERROR(k.context, function, GasCache_id(k.cache), "The saturation data of %s is not available at T=%g K.\n",
                 r->name, T);
  return false;
}

double condensedEnthalpy(double T, int compNo, void* object, const char* function, bool solid) {
  Component k{};
  if (!component(object, compNo, function, 1.0, T, false, &k)) return kFailedValue;
  const double h = Korvella_GasObjectFunctions_specificGasEnthalpy_refStateHf_Tn(T, compNo, object);
  if (!correctionsKnown(k.record) || h == kFailedValue) return kFailedValue;
  PureGasModel* r = k.record;
  double dh = 0.0;
  if (!condensation(k, solid ? r->enthalpyOfDesublimation : r->enthalpyOfVaporization,
                    solid ? kSublimation : kEvaporation, function, T, &dh))
    return kFailedValue;
  return h - dh;
}

// The gas entropy less the entropy of condensation at saturation, the
// pressure entering through the ratio p_s/p.
double condensedEntropy(double p, double T, int compNo, void* object, const char* function, bool solid) {
  Component k{};
  if (!component(object, compNo, function, p, T, true, &k)) return kFailedValue;
  const double s = Korvella_GasObjectFunctions_specificAbsoluteGasEntropy_pTn(p, T, compNo, object);
  PureGasModel* r = k.record;
  double ps = 0.0;
  double dh = 0.0;
  // Both pieces are asked for, so that the host hears of every missing one.
  const bool pressure = condensation(k, r->vaporPressure, kSaturationPressure, function, T, &ps);
  const bool enthalpy = condensation(k, solid ? r->enthalpyOfDesublimation : r->enthalpyOfVaporization,
                                     solid ? kSublimation : kEvaporation, function, T, &dh);
  if (!pressure || !enthalpy || s == kFailedValue) return kFailedValue;
  return s - (Ru / r->molarMass * std::log(std::fmax(ps / p, 1e-12)) + dh / T);
}

}  // namespace

extern "C" {

KORVELLA_API double Korvella_GasObjectFunctions_specificGasEnthalpy_refStateHf_Tn(double T, int compNo, void* object) {
  try {
    const char* function = "Korvella_GasObjectFunctions_specificGasEnthalpy_refStateHf_Tn";
    Component k{};
    if (!component(object, compNo, function, 1.0, T, false, &k)) return kFailedValue;
    double dh = 0.0;
    double ds = 0.0;
    if (!corrections(k, &dh, &ds)) return kFailedValue;
    return k.record->specificEnthalpy(k.record, T) + dh;
  } catch (...) {
    return kFailedValue;
  }
}

KORVELLA_API double Korvella_GasObjectFunctions_specificAbsoluteGasEntropy_pTn(double p, double T, int compNo,
                                                                              void* object) {
  try {
    const char* function = "Korvella_GasObjectFunctions_specificAbsoluteGasEntropy_pTn";
    Component k{};
    if (!component(object, compNo, function, p, T, true, &k)) return kFailedValue;
    const double s = cachedAt(k.cache, p, T) ? k.cache->sPure[compNo] : k.record->specificEntropy(k.record, p, T);
    double dh = 0.0;
    double ds = 0.0;
    if (!corrections(k, &dh, &ds)) return kFailedValue;
    return s + ds;
  } catch (...) {
    return kFailedValue;
  }
}

KORVELLA_API double Korvella_GasObjectFunctions_specificLiquidEnthalpy_refStateHf_Tn(double T, int compNo,
                                                                                    void* object) {
  try {
    return condensedEnthalpy(T, compNo, object, "Korvella_GasObjectFunctions_specificLiquidEnthalpy_refStateHf_Tn",
                             false);
  } catch (...) {
    return kFailedValue;
  }
}

KORVELLA_API double Korvella_GasObjectFunctions_specificSolidEnthalpy_refStateHf_Tn(double T, int compNo,
                                                                                   void* object) {
  try {
    return condensedEnthalpy(T, compNo, object, "Korvella_GasObjectFunctions_specificSolidEnthalpy_refStateHf_Tn",
                             true);
  } catch (...) {
    return kFailedValue;
  }
}

KORVELLA_API double Korvella_GasObjectFunctions_specificAbsoluteLiquidEntropy_pTn(double p, double T, int compNo,
                                                                                 void* object) {
  try {
    return condensedEntropy(p, T, compNo, object, "Korvella_GasObjectFunctions_specificAbsoluteLiquidEntropy_pTn",
                            false);
  } catch (...) {
    return kFailedValue;
  }
}

KORVELLA_API double Korvella_GasObjectFunctions_specificAbsoluteSolidEntropy_pTn(double p, double T, int compNo,
                                                                                void* object) {
  try {
    return condensedEntropy(p, T, compNo, object, "Korvella_GasObjectFunctions_specificAbsoluteSolidEntropy_pTn",
                            true);
  } catch (...) {
    return kFailedValue;
  }
}

KORVELLA_API double Korvella_GasObjectFunctions_der_specificGasEnthalpy_refStateHf_Tn(double T, double der_T,
                                                                                     int compNo, void* object) {
  try {
    const char* function = "Korvella_GasObjectFunctions_der_specificGasEnthalpy_refStateHf_Tn";
    Component k{};
    if (!component(object, compNo, function, 1.0, T, false, &k) || !ratesFinite(k, function, 0.0, der_T))
      return kFailedRate;
    double dh = 0.0;
    double ds = 0.0;
    if (!corrections(k, &dh, &ds)) return kFailedRate;
    return k.record->isobaricSpecificHeatCapacity(k.record, T) * der_T;
  } catch (...) {
    return kFailedRate;
  }
}

KORVELLA_API double Korvella_GasObjectFunctions_der_specificLiquidEnthalpy_refStateHf_Tn(double T, double der_T,
                                                                                        int compNo, void* object) {
  try {
    const char* function = "Korvella_GasObjectFunctions_der_specificLiquidEnthalpy_refStateHf_Tn";
    Component k{};
    if (!component(object, compNo, function, 1.0, T, false, &k) || !ratesFinite(k, function, 0.0, der_T))
      return kFailedRate;
    const double dh = Korvella_GasObjectFunctions_der_specificGasEnthalpy_refStateHf_Tn(T, der_T, compNo, object);
    if (!correctionsKnown(k.record)) return kFailedRate;
    PureGasModel* r = k.record;
    double slope = 0.0;
    if (!condensation(k, r->enthalpyOfVaporization ? r->dEnthalpyOfVaporizationdT : nullptr, kEvaporation, function,
                      T, &slope))
      return kFailedRate;
    return dh - slope * der_T;
  } catch (...) {
    return kFailedRate;
  }
}

KORVELLA_API double Korvella_GasObjectFunctions_der_specificAbsoluteGasEntropy_pTn(double p, double T, double der_p,
                                                                                  double der_T, int compNo,
                                                                                  void* object) {
  try {
    const char* function = "Korvella_GasObjectFunctions_der_specificAbsoluteGasEntropy_pTn";
    Component k{};
    if (!component(object, compNo, function, p, T, true, &k) || !ratesFinite(k, function, der_p, der_T))
      return kFailedRate;
    const GasCache* c = k.cache;
    PureGasModel* r = k.record;
    // The object's entropy derivatives exist only where it computes derivatives.
    const bool cached = c->computeDerivatives && cachedAt(c, p, T);
    const double dsdT = cached ? c->dsPure_dT[compNo] : r->dspecificEntropydT_p(r, p, T);
    const double dsdp = cached ? c->dsPure_dp[compNo] : r->dspecificEntropydp_T(r, p, T);
    double dh = 0.0;
    double ds = 0.0;
    if (!corrections(k, &dh, &ds)) return kFailedRate;
    return dsdp * der_p + dsdT * der_T;
  } catch (...) {
    return kFailedRate;
  }
}

KORVELLA_API double Korvella_GasObjectFunctions_der_specificAbsoluteLiquidEntropy_pTn(double p, double T,
                                                                                     double der_p, double der_T,
                                                                                     int compNo, void* object) {
  try {
    const char* function = "Korvella_GasObjectFunctions_der_specificAbsoluteLiquidEntropy_pTn";
    Component k{};
    if (!component(object, compNo, function, p, T, true, &k) || !ratesFinite(k, function, der_p, der_T))
      return kFailedRate;
    const double ds = Korvella_GasObjectFunctions_der_specificAbsoluteGasEntropy_pTn(p, T, der_p, der_T, compNo, object);
    PureGasModel* r = k.record;
    double ps = 0.0;
    double dps = 0.0;
    double dhv = 0.0;
    double ddhv = 0.0;
    const bool pressure = condensation(k, r->vaporPressure, kSaturationPressure, function, T, &ps) &&
                          condensation(k, r->dVaporPressuredT, kSaturationPressure, function, T, &dps);
    const bool enthalpy = condensation(k, r->enthalpyOfVaporization, kEvaporation, function, T, &dhv) &&
                          condensation(k, r->dEnthalpyOfVaporizationdT, kEvaporation, function, T, &ddhv);
    if (!pressure || !enthalpy || !correctionsKnown(r) || !(ps > 0.0)) return kFailedRate;
    const double R = Ru / r->molarMass;
    return ds - ((ddhv - dhv / T) / T + R * dps / ps) * der_T + R * der_p / p;
  } catch (...) {
    return kFailedRate;
  }
}

}  // extern "C"
