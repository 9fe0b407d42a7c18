/*
 * Makes a pure liquid the condensate of a gas record, so that the enthalpy of vaporisation is gas
 * enthalpy minus liquid enthalpy. Attaching builds the liquid, fixes one constant from a known
 * value at one temperature and installs callbacks, which later evaluate the difference through
 * PGM_condensateVaporization. That constant is kept in modelData as well as in h_offset, because
 * h_offset is subtracted out of each evaluation. Once attached, the liquid belongs to the record
 * and goes with its destroy callback.
 */
#include "gas/condensate_liquid_model.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "foundation/medium_mixture_information.h"
#include "gas/liquid_condensate_registration.h"
#include "liquid/liquid_models.h"

namespace {

// The liquid subsystem's own release function comes first, then the model's destroy, and plain
// free only when neither is there.
void releaseLiquid(PureLiquidModel* liquid) {
  if (!liquid) return;
  const LiquidCondensateFunctions functions = Korvella_getLiquidCondensateFunctions();
  if (functions.releaseModel) {
    functions.releaseModel(liquid);
  } else if (liquid->destroy) {
    liquid->destroy(liquid);
  } else {
    std::free(liquid);
  }
}

// Enthalpies less their current offsets, so that moving a reference state does not shift the
// vaporisation enthalpy.
double gasRaw(PureGasModel* m, double T) { return m->specificEnthalpy(m, T) - m->h_offset; }
double liquidRaw(PureLiquidModel* l, double T) { return l->h(l, T) - l->h_offset; }

bool inside(double T, double lo, double hi) { return T >= lo && T <= hi; }

double dhv(PureGasModel* m, double T) {
  double v = 0, d = 0, d2 = 0;
  PGM_condensateVaporization(m, T, &v, &d, &d2);
  return v;
}
double ddhv(PureGasModel* m, double T) {
  double v = 0, d = 0, d2 = 0;
  PGM_condensateVaporization(m, T, &v, &d, &d2);
  return d;
}
double d2dhv(PureGasModel* m, double T) {
  double v = 0, d = 0, d2 = 0;
  PGM_condensateVaporization(m, T, &v, &d, &d2);
  return d2;
}

// The state goes to the liquid first, so that both keep one reference.
void referenceState(int state, PureGasModel* m, CallbackFunctions* context) {
  const LiquidCondensateFunctions functions = Korvella_getLiquidCondensateFunctions();
  if (m->liquidModel && functions.setReferenceState) functions.setReferenceState(state, m->liquidModel, context);
  PGM_SetReferenceState(state, m, context);
}

// Clearing the pointer makes a second call harmless. The gas record itself is not freed here.
void destroy(PureGasModel* m) {
  releaseLiquid(m->liquidModel);
  m->liquidModel = nullptr;
}

struct InformationDeleter {
  void operator()(Korvella_CMediumMixtureInformation* info) const { Korvella_CMediumMixtureInformation_destroy(info); }
};

}  // namespace

void PGM_condensateVaporization(PureGasModel* m, double T, double* value, double* slope, double* curvature) {
  PureLiquidModel* l = m->liquidModel;
  // Clamps to the liquid's range, then the gas's: with a liquid up to 600 K and a gas up to 500 K,
  // 700 K becomes 600 K, then 500 K.
  double Tc = std::fmin(std::fmax(T, l->T_min), l->T_max);
  Tc = std::fmin(std::fmax(Tc, m->T_min), m->T_max);
  *value = gasRaw(m, Tc) + m->modelData[PGM_CONDENSATE_OFFSET_SLOT] - liquidRaw(l, Tc);
  // Outside either range the value is held constant, so both derivatives must be 0 to agree with
  // it.
  if (inside(T, l->T_min, l->T_max) && inside(T, m->T_min, m->T_max)) {
    *slope = m->isobaricSpecificHeatCapacity(m, T) - l->cp(l, T);
    // A model without a cp derivative contributes 0 to the curvature.
    const double gasCurvature = m->der_isobaricSpecificHeatCapacity ? m->der_isobaricSpecificHeatCapacity(m, T) : 0.0;
    *curvature = gasCurvature - (l->dcpdT ? l->dcpdT(l, T) : 0.0);
  } else {
    *slope = 0.0;
    *curvature = 0.0;
  }
}

bool PGM_attachCondensateLiquidModel(PureGasModel* m, const char* liquidName, double Tf, double dhvAtTf,
                                     CallbackFunctions* context) {
  const LiquidCondensateFunctions functions = Korvella_getLiquidCondensateFunctions();
  if (!m || !m->specificEnthalpy || !m->isobaricSpecificHeatCapacity || !functions.constructModels ||
      !functions.thisModelMightBeApplicable || !std::isfinite(Tf) || !std::isfinite(dhvAtTf))
    return false;
  std::unique_ptr<Korvella_CMediumMixtureInformation, InformationDeleter> information(
      Korvella_CMediumMixtureInformation_construct(liquidName, context));
  if (!information || !information->processParameters(information.get(), context) ||
      functions.thisModelMightBeApplicable(information.get(), context) != 1)
    return false;
  PureLiquidModel** liquids = functions.constructModels(information.get(), context);
  if (!liquids) return false;
  // The name has one component, so the array has one record.
  PureLiquidModel* liquid = liquids[0];
  // Frees only the array; the record taken from it still has to be released or handed over.
  std::free(liquids);
  // Both functions are called without a test later, so a liquid lacking either is refused before
  // the record is touched.
  if (!liquid || !liquid->h || !liquid->cp) {
    releaseLiquid(liquid);
    return false;
  }
  m->liquidModel = liquid;
  // With dhvAtTf 2500, raw gas 300 and raw liquid 100 the offset is 2300, and evaluation at Tf
  // gives 300 + 2300 - 100 = 2500.
  const double offset = dhvAtTf - (gasRaw(m, Tf) - liquidRaw(liquid, Tf));
  m->modelData[PGM_CONDENSATE_OFFSET_SLOT] = offset;
  m->h_offset = offset;
  m->enthalpyOfVaporization = m->enthalpyOfDesublimation = dhv;
  m->dEnthalpyOfVaporizationdT = m->dEnthalpyOfDesublimationdT = ddhv;
  m->d2EnthalpyOfVaporizationdT2 = m->d2EnthalpyOfDesublimationdT2 = d2dhv;
  m->SetReferenceState = referenceState;
  m->destroy = destroy;
  return true;
}
