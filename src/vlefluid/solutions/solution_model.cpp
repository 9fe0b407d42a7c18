// The shared refrigerant and oil of the solution models.
#include "vlefluid/solutions/solution_model.h"

#include <cmath>
#include <cstring>

#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "liquid/liquid_factory.h"
#include "liquid/liquid_models.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/transport.h"

namespace Korvella {

using Helmholtz::StatePointData;

namespace {
// Serves twice in oilInformation: as the value when the oil component has no MEDIUMNAME, and as
// the replacement when the named oil is not a valid liquid.
constexpr const char* kDefaultOil = "KORVELLA.SIMPLEOIL";
}  // namespace

// Position matters: component 0 must be the oil and component 1 the refrigerant. Both libraries
// and the oil name are compared exactly, including case. Anything else, including a missing name,
// gives nullptr. The result still belongs to the mixture information, so the caller must not
// destroy it.
Korvella_CMediumInformation* solutionRefrigerant(Korvella_CMediumMixtureInformation* information,
                                                 const char* oilMedium) {
  if (!information || Korvella_CMediumMixtureInformation_componentCount(information) != 2) return nullptr;
  Korvella_CMediumInformation* oil = information->get(information, 0);
  Korvella_CMediumInformation* ref = information->get(information, 1);
  if (!oil || !ref || !oil->library || !ref->library || !oil->medium || !ref->medium) return nullptr;
  if (std::strcmp(oil->library, "KORVELLA") != 0 || std::strcmp(ref->library, "KORVELLA") != 0 ||
      std::strcmp(oil->medium, oilMedium) != 0)
    return nullptr;
  return ref;
}

// Parses the component's raw name again as a medium of its own, so that the refrigerant can be
// built as a pure fluid. The caller owns the result and has to destroy it, as
// initializeRefrigerant does.
Korvella_CMediumMixtureInformation* solutionRefrigerantInformation(Korvella_CMediumInformation* component,
                                                                   CallbackFunctions* context) {
  if (!component || !component->rawName) return nullptr;
  Korvella_CMediumMixtureInformation* info =
      Korvella_CMediumMixtureInformation_construct(component->rawName, context);
  if (info) Korvella_CMediumMixtureInformation_processParameters(info, context);
  return info;
}

HelmholtzSolutionModel::HelmholtzSolutionModel(Korvella_CMediumMixtureInformation* information,
                                               CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  nc = 2;
  // Both pointers refer to parts of the member array triple_: entries 0 and 1 hold temperatures,
  // entries 2 and 3 pressures. They are not separate allocations, and the destructor clears them
  // before the base destructor runs.
  TTriple = &triple_[0];
  pTriple = &triple_[2];
  // M_i is checked here because initializeRefrigerant later writes two entries to it without a
  // further test.
  if (!mediumInformation || Korvella_CMediumMixtureInformation_componentCount(mediumInformation) != 2 || !M_i)
    markConstructionFailed();
}

HelmholtzSolutionModel::~HelmholtzSolutionModel() {
  if (mixtureCache) DestroyProperties(mixtureCache);
  if (pureCache) DestroyProperties(pureCache);
  mixtureCache = pureCache = nullptr;
  TTriple = pTriple = nullptr;
  if (oilModel) PureLiquidModel_release(oilModel);
  oilModel = nullptr;
}

// Must succeed before the equation of state, the saturation table or the limits are used. On
// false, the model's own molar masses and triple point data have not been filled in.
bool HelmholtzSolutionModel::initializeRefrigerant(CallbackFunctions* context) {
  Korvella_CMediumInformation* ref = mediumInformation->get(mediumInformation, 1);
  Korvella_CMediumMixtureInformation* single = solutionRefrigerantInformation(ref, context);
  if (!single) return false;
  single->ncAutodetect = 1;
  refrigerant.reset(new HelmholtzModel(single, context));
  // Destroyed before the success check, so neither return below leaks it.
  Korvella_CMediumMixtureInformation_destroy(single);
  if (!refrigerant->constructionSucceeded()) return false;
  transportPropertiesAvailable = refrigerant->transportPropertiesAvailable;
  referenceState = refrigerant->referenceState;
  referenceStateName = refrigerant->referenceStateName;
  referenceStateCount = refrigerant->referenceStateCount;
  const double M = equationOfState()->coefficients.MolarMass_SI;
  // The oil gets the refrigerant's molar mass, which makes mole and mass fractions equal: 0.05 kg
  // of oil per kg of solution is also a mole fraction of 0.05.
  M_i[0] = M_i[1] = M;
  TTriple[0] = TTriple[1] = refrigerant->TTriple[0];
  pTriple[0] = pTriple[1] = refrigerant->pTriple[0];
  if (refrigerant->derivedModelFlag) derivedModelFlag = 1;
  return true;
}

// Tries the named oil first and falls back to the default with a warning. The caller owns the
// returned information; nullptr means that even the default was not accepted.
Korvella_CMediumInformation* HelmholtzSolutionModel::oilInformation(CallbackFunctions* context,
                                                                     const char* function) const {
  Korvella_CMediumInformation* oilComponent = mediumInformation->get(mediumInformation, 0);
  const char* named = oilComponent->getStringParameterValue(oilComponent, "MEDIUMNAME", kDefaultOil);
  Korvella_CMediumInformation* liquid = Korvella_CMediumInformation_construct(named, context);
  if (liquid) liquid->processParameters(liquid, context);
  if (liquid && PureLiquidModelFactory_isValidModel(liquid)) return liquid;
  KORVELLA_WARNING(context, function, -2, "The oil \"%s\" is not a known liquid; %s is used instead.\n", named,
                   kDefaultOil);
  if (liquid) liquid->destroy(liquid);
  liquid = Korvella_CMediumInformation_construct(kDefaultOil, context);
  if (!liquid) return nullptr;
  liquid->processParameters(liquid, context);
  if (PureLiquidModelFactory_isValidModel(liquid)) return liquid;
  liquid->destroy(liquid);
  return nullptr;
}

bool HelmholtzSolutionModel::buildOil(Korvella_CMediumInformation* liquid, CallbackFunctions* context,
                                      const char* function) {
  oilModel = PureLiquidModelFactory_constructModel(liquid, context);
  if (oilModel) return true;
  KORVELLA_FATAL(context, function, -2, "The oil \"%s\" cannot be built; the medium is refused.\n",
                 liquid->rawName ? liquid->rawName : "");
  return false;
}

// Shifts the oil to h = 200000 and s = 1000 at 273.15 K, in SI units, which are the values of the
// IIR reference state. If the liquid model gives h = 5000 there, the offset becomes 195000 and
// h_oil returns 200000. Needs both the refrigerant's table and the oil model.
void HelmholtzSolutionModel::setOilZeroPoints(VLEFluidMixtureCache* cache) {
  Helmholtz::StatePointData bubble, dew;
  Helmholtz::setStatePointToUnset(bubble);
  Helmholtz::setStatePointToUnset(dew);
  saturationTable()->SetSaturationProperties_T(273.15, &bubble, &dew, cache);
  // The pressure term in s_oil is zero at this pressure, so the entropy offset holds exactly
  // there.
  oilReferencePressure = bubble.p;
  oilEntropyOffset = 1000.0 - oilModel->s(oilModel, bubble.T);
  oilEnthalpyOffset = 200000.0 - oilModel->h(oilModel, 273.15);
}

void HelmholtzSolutionModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  if (!refrigerant || !oilModel) {
    VLEFluidModel::prepareProperties(cache);
    return;
  }
  // The refrigerant's critical point and top of its table, as its own
  // objects have them; the oil enters with the composition.
  refrigerant->prepareProperties(cache);
  if (cache->nc == 1 && cache->state.xi) {
    // Without a default composition this is pure refrigerant, 0 and 1; a default of 0.05 gives
    // 0.05 and 0.95.
    cache->state.xi[0] = xiDefault ? xiDefault[0] : 0;
    cache->state.xi[1] = 1 - cache->state.xi[0];
  }
}

VLEFluidInfoStruct HelmholtzSolutionModel::getVLEFluidInfoStruct(CallbackFunctions* context) {
  if (!refrigerant) return VLEFluidModel::getVLEFluidInfoStruct(context);
  return refrigerant->getVLEFluidInfoStruct(context);
}

// Null until the refrigerant exists. The pressure and temperature limits below use the saturation
// table without a null check, so they may be called only after initializeRefrigerant has
// succeeded.
Helmholtz::HelmholtzEquationOfStateVLE* HelmholtzSolutionModel::equationOfState() const {
  return refrigerant ? refrigerant->equationOfState() : nullptr;
}
Helmholtz::HelmholtzSplineInterpolationForSaturationProperties* HelmholtzSolutionModel::saturationTable() const {
  return refrigerant ? refrigerant->saturationTable() : nullptr;
}
Helmholtz::BaseTransportProperties* HelmholtzSolutionModel::transportObject() const {
  return refrigerant && transportPropertiesAvailable ? refrigerant->transportObject() : nullptr;
}
double HelmholtzSolutionModel::surfaceTension(double T, VLEFluidMixtureCache* cache,
                                              const char* function) const {
  // Written as a negation so that NaN is rejected along with zero and negative temperatures.
  if (!(T > 0)) return KORVELLA_INVALID;
  const Helmholtz::BaseTransportProperties* t = refrigerant ? refrigerant->transportObject() : nullptr;
  return surfaceTensionFor(t ? t->surfaceTensionSI(T) : -1, cache, function);
}
double HelmholtzSolutionModel::criticalPressure() const { return saturationTable()->CricondenbarState.p; }
double HelmholtzSolutionModel::triplePressure() const { return pTriple[1]; }
double HelmholtzSolutionModel::highestTemperature() const { return saturationTable()->CriticalState.T; }
double HelmholtzSolutionModel::highestTemperaturePressure() const { return saturationTable()->CriticalState.p; }
double HelmholtzSolutionModel::densityLimit() const {
  const auto* t = saturationTable();
  // Lies 20 % above the table's entry at the triple point: an entry of 1500 gives a limit of 1800.
  return 1.2 * t->column(5, t->IndexOfTriplePoint);
}

// Fits ln p = A/T + B through the bubble temperatures at two pressures. With T1 = 250, ln p1 = 12
// and T2 = 300, ln p2 = 13, B = (3900 - 3000)/50 = 18 and A = 3900 - 5400 = -1500; at 250 K this
// returns -6 + 18 = 12. The pressures must differ, or the division by T2 - T1 fails.
void HelmholtzSolutionModel::fitSaturationCurve(double p1, double p2, double* A, double* B,
                                           VLEFluidMixtureCache* cache) const {
  StatePointData l, v;
  Helmholtz::setStatePointToUnset(l);
  Helmholtz::setStatePointToUnset(v);
  saturationTable()->SetSaturationProperties_p(p2, &l, &v, cache);
  const double T2 = l.T;
  // Both states are used again, so the results for p2 are cleared before the lookup at p1.
  Helmholtz::setStatePointToUnset(l);
  Helmholtz::setStatePointToUnset(v);
  saturationTable()->SetSaturationProperties_p(p1, &l, &v, cache);
  const double T1 = l.T;
  *B = (T2 * std::log(p2) - T1 * std::log(p1)) / (T2 - T1);
  *A = T2 * std::log(p2) - T2 * *B;
}

void HelmholtzSolutionModel::setAB(double p, double* A, double* B, VLEFluidMixtureCache* cache) const {
  // Keeps the 1e4 Pa window inside the saturation range. With a critical pressure of 4e6, p =
  // 3.995e6 gives p1 = 3.99e6 and an upper end of exactly 4e6. Below the triple pressure the
  // window starts at the triple pressure.
  const double p1 = std::fmax(std::fmin(p + 1e4, criticalPressure()) - 1e4, triplePressure());
  fitSaturationCurve(p1, p1 + 1e4, A, B, cache);
}

// Leaves exactly two of d, h, p, s and T set, so values from an earlier state cannot contradict
// the new inputs. The clearing has to come before the two assignments. The composition is not
// touched.
void HelmholtzSolutionModel::namePhaseInputs(VLEFluidMixtureCache* cache, double KorvellaFullState::*first, double a,
                                              double KorvellaFullState::*second, double b) {
  KorvellaFullState& s = cache->state;
  s.d = s.h = s.p = s.s = s.T = KORVELLA_NOT_COMPUTED;
  s.*first = a;
  s.*second = b;
}

double HelmholtzSolutionModel::h_oil(double T) const { return oilEnthalpyOffset + oilModel->h(oilModel, T); }
double HelmholtzSolutionModel::rho_oil(double T) const { return oilModel->rho(oilModel, T); }
// (ds/dp)_T = -(dv/dT)_p = (drho/dT)/rho^2: a liquid that expands on heating
// loses entropy under pressure, as the liquid family's own entropy does.
double HelmholtzSolutionModel::s_oil(double T, double p) const {
  // With rho = 1000, drhodT = -0.7 and a pressure 1e6 Pa above the reference, the last term is
  // -0.7 J/(kg K).
  const double rho = oilModel->rho(oilModel, T);
  return oilEntropyOffset + oilModel->s(oilModel, T) +
         oilModel->drhodT(oilModel, T) / (rho * rho) * (p - oilReferencePressure);
}

// Returns true when the state is refused; the cache is then already invalidated and marked failed,
// so the caller only has to stop. Without oil (w of zero) no limit applies. T_max itself is still
// accepted if the density there is at least 1, and the density is evaluated only up to T_max.
bool HelmholtzSolutionModel::beyondTheOil(double T, double w, const char* function, VLEFluidMixtureCache* cache) {
  const PureLiquidModel* o = oil();
  // At its upper limit itself the simple oil is thinner than any liquid.
  if (!(w > 0) || !o || (T <= o->T_max && rho_oil(T) >= 1.0)) return false;
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "T=%g K lies above the range of the oil's data (up to %g K): the solution has no state there.\n", T,
                 o->T_max);
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  VLEFluidMixtureCache_markFailed(cache);
  return true;
}

}  // namespace Korvella
