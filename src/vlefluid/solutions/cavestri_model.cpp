// Names, construction, caches and the information record of the Cavestri
// solution model, its solubility relation, the bubble line with the
// near-critical parabola, and the cricondenbar with the mirror option.
#include "vlefluid/solutions/cavestri_model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "liquid/liquid_models.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturated_states.h"

namespace Korvella {

using Helmholtz::StatePointData;

namespace {

constexpr const char* kConstructor = "HelmholtzCavestriModel::HelmholtzCavestriModel";

void copyText(char* field, size_t capacity, const char* text) { std::snprintf(field, capacity, "%s", text); }

}  // namespace

bool HelmholtzCavestriModel::ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                        CallbackFunctions* context) {
  Korvella_CMediumInformation* ref = solutionRefrigerant(information, "OIL_CAVESTRI");
  if (!ref) return false;
  if (!HelmholtzModel::mediumExists(ref->medium)) {
    KORVELLA_FATAL(context, "HelmholtzCavestriModel::ThisModelMightBeApplicable", -2,
                   "The fluid name \"%s\" is unknown.\n", ref->medium);
    information->state = TCMMIS_X_error;
    return false;
  }
  information->ncAutodetect = 2;
  information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

HelmholtzCavestriModel::HelmholtzCavestriModel(Korvella_CMediumMixtureInformation* information,
                                               CallbackFunctions* context)
    : HelmholtzSolutionModel(information, context) {
  if (!constructionSucceeded()) return;
  if (!initializeRefrigerant(context) || !readOilOptions(context)) {
    markConstructionFailed();
    return;
  }
  auto solver = [this](double (HelmholtzCavestriModel::*residual)(void*, double), double tolerance) {
    return std::unique_ptr<CBrent<HelmholtzCavestriModel>>(
        new CBrent<HelmholtzCavestriModel>{this, residual, 50, 1e-12, tolerance});
  };
  brentPressure = solver(&HelmholtzCavestriModel::ResidualPressure, 1e-7);
  brentPressureBroyden = solver(&HelmholtzCavestriModel::ResidualPressure_Broyden, 1e-11);
  brentdpdd = solver(&HelmholtzCavestriModel::Residual_dp_dd_T, 1e-10);
  brentCavestriPressure_T = solver(&HelmholtzCavestriModel::CavestriResidualPressure_T, 1e-9);
  brentCavestriPressure_xi = solver(&HelmholtzCavestriModel::CavestriResidualPressure_xi, 1e-9);
  brentCavestriEnthalpy_T = solver(&HelmholtzCavestriModel::CavestriResidualEnthalpy_T, 1e-8);
  brentCavestriEntropy_T = solver(&HelmholtzCavestriModel::CavestriResidualEntropy_T, 1e-7);
  // Through the two-phase range the density falls steeply with T: the
  // temperature is solved far finer than for h or s.
  brentCavestriDensity_T.reset(new CBrent<HelmholtzCavestriModel>{
      this, &HelmholtzCavestriModel::CavestriResidualDensity_T, 100, 1e-14, 1e-11});
  // The near-critical differences step by 1e-6 K and 1e-3 Pa: their
  // solubility solves must be far finer than that.
  brentTightSolubility.reset(new CBrent<HelmholtzCavestriModel>{
      this, &HelmholtzCavestriModel::CavestriResidualPressure_xi, 100, 1e-14, 1e-14});

  mixtureCache = ConstructProperties(0, nc, context, true);
  pureCache = ConstructProperties(0, 1, context, true);
  if (!mixtureCache || !pureCache) {
    KORVELLA_FATAL(context, kConstructor, -2, "No memory for the model caches.\n");
    markConstructionFailed();
    return;
  }
  mixtureCache->computeTransportProperties = pureCache->computeTransportProperties = transportPropertiesAvailable;
  const char* refrigerantName = mediumInformation->get(mediumInformation, 1)->medium;
  if (std::strcmp(refrigerantName, "R1234YF") != 0)
    KORVELLA_FATAL(mixtureCache->callbackFunctions, kConstructor, mixtureCache->mediumPointerID,
                   "\n Currently, only the R1234yf as refrigerant (VLEFluid-medium) is allowed!\n");
  setOilZeroPoints(mixtureCache);
  prepareProperties(mixtureCache);
  prepareProperties(pureCache);
}

bool HelmholtzCavestriModel::readOilOptions(CallbackFunctions* context) {
  Korvella_CMediumInformation* liquid = oilInformation(context, kConstructor);
  if (!liquid) return false;
  if (!buildOil(liquid, context, kConstructor)) {
    liquid->destroy(liquid);
    return false;
  }
  exposeConcentration = liquid->getBooleanParameterValue(liquid, "EXPOSECONCENTRATION", 0) == 1;
  mirrorExtrapolation = liquid->getBooleanParameterValue(liquid, "MIRROREXTRAPOLATION", 0) == 1;
  spinodalReduction = liquid->getBooleanParameterValue(liquid, "SPINODALREDUCTION", 1) == 1;
  criticalTransition = liquid->getBooleanParameterValue(liquid, "CRITICALTRANSITION", 1) == 1;
  M_i[0] = liquid->getDoubleParameterValue(liquid, "MOLARMASS", M_i[1]);
  // The correlation's own oil has no public data, so no medium could be
  // built if this stopped the host: a warning, and the named oil is used.
  if (!liquid->medium || std::strcmp(liquid->medium, "SPA2") != 0)
    KORVELLA_WARNING(context, kConstructor, -2, "\n Currently, only the SPA2 as oil (Liquid-medium) is allowed!\n");
  liquid->destroy(liquid);
  return true;
}

// ---- caches ----------------------------------------------------------------------------

VLEFluidMixtureCache* HelmholtzCavestriModel::ConstructProperties(int instanceId, int ncCache,
                                                                  CallbackFunctions* context, bool copy) {
  VLEFluidMixtureCache* cache = newCache(instanceId, ncCache, context, copy);
  if (!cache) return nullptr;
  // The (p,h) and (p,s) searches run (p,T) states on a work cache of the
  // object, made with it, sharing its messages.
  cache->auxCache1 = newCache(instanceId, ncCache, cache->callbackFunctions, false);
  if (!cache->auxCache1) {
    cache->destroy(cache);
    return nullptr;
  }
  if (refrigerant && oilModel) prepareProperties(cache->auxCache1);
  return cache;
}

VLEFluidMixtureCache* HelmholtzCavestriModel::newCache(int instanceId, int ncCache, CallbackFunctions* context,
                                                       bool copy) {
  auto* c = static_cast<HelmholtzCavestriModelCache*>(std::calloc(1, sizeof(HelmholtzCavestriModelCache)));
  if (!c) return nullptr;
  if (!VLEFluidMixtureCache_initialize_CPP(&c->base, this, ncCache, 2, instanceId)) {
    std::free(c);
    return nullptr;
  }
  const double unset = KORVELLA_NOT_COMPUTED;
  c->extrapolationA = c->extrapolationB = c->T_sat_refrigerant = c->p_sat_refrigerant = unset;
  c->refrigerantLiquid = {unset, unset, unset, unset, unset, unset, unset, unset, unset};
  c->oilLiquid = {unset, unset, unset, unset, unset};
  c->T_c_refrigerant = c->p_c_refrigerant = c->T_triple_refrigerant = unset;
  c->refrigerantVapour = {unset, unset, unset, unset, unset};
  c->spinodalTable.n = kCavestriSpinodalRows;
  for (int i = 0; i < kCavestriSpinodalRows; ++i)
    c->spinodalTable.T[i] = c->spinodalTable.d[i] = c->spinodalTable.d2[i] = c->spinodalTable.p[i] = unset;
  c->spinodalPoint = {unset, unset, unset, unset, unset};
  c->muJT = c->cp0_R = unset;
  c->base.state_liq.eta = c->base.state_liq.lambda = c->base.state_vap.eta = c->base.state_vap.lambda = unset;
  // No step forms the first vapour at the bubble point (the pure refrigerant
  // is not solved there), and a split's liquid, mixed from the refrigerant
  // and the oil, has no expansion or compressibility of its own. No step
  // forms a speed of sound or heat-capacity ratio: said once, not per call.
  c->base.markedLacks =
      KORVELLA_LACK_INCIPIENT_VAPOUR | KORVELLA_LACK_LIQUID_EXPANSION | KORVELLA_LACK_SPEED_OF_SOUND;
  VLEFluidMixtureCache_setMessageFunctions_Class(&c->base, context, copy);
  return &c->base;
}

void HelmholtzCavestriModel::prepareProperties(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  HelmholtzSolutionModel::prepareProperties(cache);
  if (!refrigerant || !oilModel) return;
  HelmholtzCavestriModelCache* c = cavestriCacheOf(cache);
  c->T_c_refrigerant = cache->state_ccb.T;
  c->p_c_refrigerant = cache->state_ccb.p;
  c->T_triple_refrigerant = TTriple[1];
  // A cache whose composition is not set yet gets its mirror cricondenbar
  // with the composition.
  const double w = cache->state.xi ? cache->state.xi[0] : -1;
  if (mirrorExtrapolation && w >= 0 && w <= 1) mirrorCricondenbar(w, cache);
  for (int i = 0; i < c->spinodalTable.n; ++i) {
    c->spinodalTable.T[i] = cavestriSpinodalTable[0][i];
    c->spinodalTable.d[i] = cavestriSpinodalTable[1][i];
    c->spinodalTable.d2[i] = cavestriSpinodalTable[2][i];
    c->spinodalTable.p[i] = cavestriSpinodalTable[3][i];
  }
}

VLEFluidInfoStruct HelmholtzCavestriModel::getVLEFluidInfoStruct(CallbackFunctions* context) {
  VLEFluidInfoStruct info = HelmholtzSolutionModel::getVLEFluidInfoStruct(context);
  if (refrigerant) copyText(info.mediumName, sizeof info.mediumName, "OIL_CAVESTRI");
  return info;
}

// ---- solubility ---------------------------------------------------------------------------

double HelmholtzCavestriModel::solubilityPressure(double T, double x, const CavestriModelUserData& u) const {
  double psat;
  if (T <= u.Tmax) {
    StatePointData l, v;
    Helmholtz::setStatePointToUnset(l);
    Helmholtz::setStatePointToUnset(v);
    saturationTable()->SetSaturationProperties_T(T, &l, &v, u.cache);
    psat = l.p;
  } else {
    psat = std::exp(u.A / T + u.B);
  }
  const double r = 1 - x;
  const double F = 1.1192 + 0.0156 * T - 2.5509e-5 * T * T - 4.4112 * r - 8e-4 * r * T + 1.915 * r * r;
  return (1 + x * F) * r * psat;
}

double HelmholtzCavestriModel::CavestriResidualPressure_T(void* userData, double T) {
  auto* u = static_cast<CavestriModelUserData*>(userData);
  return solubilityPressure(T, u->xi[0], *u) - u->p;
}

double HelmholtzCavestriModel::CavestriResidualPressure_xi(void* userData, double x) {
  auto* u = static_cast<CavestriModelUserData*>(userData);
  return solubilityPressure(u->T, x, *u) - u->p;
}

HelmholtzCavestriModel::LiquidMix HelmholtzCavestriModel::mixLiquid(double x, double p, double T,
                                                                    const CavestriRefrigerantLiquid& r) const {
  const double dOil = rho_oil(T);
  LiquidMix m;
  m.d = std::fmax(1e-12, 1 / (x * std::fmax(1e-12, 1 / dOil) + (1 - x) * std::fmax(1e-12, 1 / r.d)));
  m.h = x * h_oil(T) + (1 - x) * r.h;
  m.s = x * s_oil(T, p) + (1 - x) * r.s;
  m.cp = x * oilModel->cp(oilModel, T) + (1 - x) * r.cp;
  return m;
}

// ---- saturation ------------------------------------------------------------------------------

void HelmholtzCavestriModel::computeSaturationProperties_pxi(double p, const double*, VLEFluidMixtureCache* cache) {
  HelmholtzCavestriModelCache* c = cavestriCacheOf(cache);
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  const char* fn = "HelmholtzCavestriModel::computeSaturationProperties_pxi";
  const double w = cache->state.xi ? cache->state.xi[0] : 0;
  cache->dewStateLacking = 0;
  if (!(p > 0)) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID, "Pressure p=%g <= 0\n", p);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  StatePointData l, v;
  Helmholtz::setStatePointToUnset(l);
  Helmholtz::setStatePointToUnset(v);
  if (p < c->p_c_refrigerant) {
    saturationTable()->SetSaturationProperties_p(p, &l, &v, cache);
    c->T_sat_refrigerant = l.T;
  }
  bubble.p = dew.p = p;
  auto clean = [&]() {
    for (double* t : {&vap.lambda, &liq.lambda, &vap.eta, &liq.eta}) Helmholtz::clampTransport(*t);
  };
  if (p >= cache->state_ccb.p) {
    const KorvellaFullState& k = cache->state_ccb;
    for (KorvellaFullState* s : {&bubble, &dew}) {
      s->d = k.d, s->h = k.h, s->s = k.s, s->T = k.T, s->cp = k.cp, s->beta = k.beta, s->kappa = k.kappa;
    }
    liq.eta = vap.eta = k.eta;
    liq.lambda = vap.lambda = k.lambda;
    Helmholtz::setSaturationDerivatives(cache, -1, -1, -1, -1);
    clean();
    return;
  }
  if (!(p < c->p_c_refrigerant)) saturationTable()->SetSaturationProperties_p(p, &l, &v, cache);
  Helmholtz::copySaturated(bubble, l);
  Helmholtz::copySaturated(dew, v);
  bubble.p = dew.p = p;
  liq.eta = l.eta, liq.lambda = l.lambda, vap.eta = v.eta, vap.lambda = v.lambda;
  Helmholtz::setSaturationDerivatives(cache, l.drhodp_sat, l.dhdp_sat, v.drhodp_sat, v.dhdp_sat);
  clean();
  setAB(p, &c->extrapolationA, &c->extrapolationB, cache);

  CavestriModelUserData u;
  u.xi[0] = w;
  u.xi[1] = 1 - w;
  u.p = p;
  u.cache = cache;
  u.A = c->extrapolationA;
  u.B = c->extrapolationB;
  u.Tmax = c->T_c_refrigerant;
  const double lo = 0.99 * c->T_sat_refrigerant, hi = 550;
  const double start = 0.5 * (lo + hi);
  const double flo = CavestriResidualPressure_T(&u, lo), fhi = CavestriResidualPressure_T(&u, hi);
  const double f0 = CavestriResidualPressure_T(&u, start);
  double Tb = start;
  const char* medium = mediumInformation ? mediumInformation->completeMediumName : "The solution";
  if (flo * fhi > 0) {
    // With much oil the refrigerant's pressure over the liquid stays below
    // p up to the bracket's end: no bubble point, and no search to report.
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "%s has no bubble point at p=%g Pa: with the oil fraction %g its refrigerant's pressure over the "
                   "liquid stays below p up to %g K.\n",
                   medium, p, w, hi);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (brentCavestriPressure_T->zbrentStart(&u, start, f0, lo, flo, hi, fhi, &Tb, cache->callbackFunctions) != 0) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No bubble temperature of %s found at p=%g Pa (oil fraction %g).\n", medium, p, w);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  // Near the critical point the solubility relation is replaced by a
  // parabola in p through (p_lim, T_lim) with the refrigerant curve's slope
  // there, ending at the refrigerant's critical point.
  const double Tc = c->T_c_refrigerant, pc = c->p_c_refrigerant;
  const double Tlim = Tc - (Tc - c->T_triple_refrigerant) / 10;
  if (Tb > Tlim) {
    StatePointData ll, vv;
    Helmholtz::setStatePointToUnset(ll);
    Helmholtz::setStatePointToUnset(vv);
    saturationTable()->SetSaturationProperties_T(Tlim, &ll, &vv, cache);
    CavestriModelUserData at = u;
    at.Tmax = Tlim;
    const double plim = solubilityPressure(Tlim, w, at);
    const double k = 1 / ll.dpdT;
    const double a = ((Tc - Tlim) - k * (pc - plim)) / (pc * pc - plim * plim - 2 * plim * (pc - plim));
    const double b = k - 2 * a * plim;
    Tb = Tlim + a * (p * p - plim * plim) + b * (p - plim);
  }
  bubble.T = Tb;
  if (Tb < Tc && w > 1e-6) {
    if (!extrapolateLiquidProperties_pTxi(p, Tb, cache->state.xi, cache)) {
      VLEFluidMixtureCache_markFailed(cache);
      return;
    }
  } else {
    double d = c->refrigerantLiquid.d;
    rho_pT(Tb, p, &d, cache, true);
    if (!(d > 0)) {
      VLEFluidMixtureCache_markFailed(cache);
      return;
    }
    CavestriRefrigerantLiquid& r = c->refrigerantLiquid;
    r.d = d;
    equationOfState()->getState(d, Tb, nullptr, &r.h, &r.s, &r.cp, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  const LiquidMix mix = mixLiquid(w, p, Tb, c->refrigerantLiquid);
  bubble.d = mix.d, bubble.h = mix.h, bubble.s = mix.s, bubble.cp = mix.cp;
  // There is no dew line: every state above the bubble point is two-phase.
  dew.d = 1e-300, dew.h = 1e300, dew.s = 1e300, dew.T = 1000;
  cache->dewStateLacking = 1;
}

void HelmholtzCavestriModel::computeSaturationProperties_Txi(double, const double*, VLEFluidMixtureCache* cache) {
  // Saturation by temperature is not a state of this model: the states read
  // -1 rather than those of the last pressure, and a host hears why once.
  for (KorvellaFullState* s : {&cache->state_l_bubble, &cache->state_v_dew})
    s->d = s->h = s->p = s->s = s->T = s->cp = s->beta = s->kappa = -1;
  cache->dewStateLacking = 0;
  VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_SATURATION_T,
                                  "HelmholtzCavestriModel::computeSaturationProperties_Txi");
}

// The solution has one bound, the cricondenbar's record, which the
// cricondentherm answers. The set steps run one of the two bound steps per
// composition, the one of the first request's pair: an empty step here left
// the refrigerant's critical enthalpy (369,927 J/kg at 5 % oil) where a
// (p, T) call before had made it the solution's (370,693 J/kg).
void HelmholtzCavestriModel::computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  computeCricondenbar_xi(xi, cache);
}

void HelmholtzCavestriModel::mirrorCricondenbar(double w, VLEFluidMixtureCache* cache) {
  const StatePointData& critical = saturationTable()->CricondenbarState;
  KorvellaFullState& k = cache->state_ccb;
  const double T = k.T;
  StatePointData l, v;
  Helmholtz::setStatePointToUnset(l);
  Helmholtz::setStatePointToUnset(v);
  saturationTable()->SetSaturationProperties_T(T, &l, &v, cache);
  CavestriModelUserData u;
  u.cache = cache;
  u.Tmax = T;
  const double r = 1 - w;
  const double F = 1.1192 + 0.0156 * T - 2.5509e-5 * T * T - 4.4112 * r - 8e-4 * r * T + 1.915 * r * r;
  k.p = (1 + w * F) * r * l.p;
  double d = critical.d;
  rho_pT(T, k.p, &d, cache);
  const double dOil = rho_oil(T);
  k.d = std::fmax(1e-12, 1 / (w * std::fmax(1e-12, 1 / dOil) + (1 - w) * std::fmax(1e-12, 1 / d)));
  k.h = (1 - w) * critical.h + w * h_oil(T);
  k.s = (1 - w) * critical.s + w * s_oil(T, k.p);
  k.cp = (1 - w) * critical.cp + w * oilModel->cp(oilModel, T);
}

void HelmholtzCavestriModel::computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) {
  if (xi && cache->state.xi && cache->nc > 1) {
    cache->state.xi[0] = xi[0];
    cache->state.xi[1] = 1 - xi[0];
  }
  const double w = cache->state.xi ? cache->state.xi[0] : 0;
  const StatePointData& critical = saturationTable()->CricondenbarState;
  cache->state_ccb.h = (1 - w) * critical.h + w * h_oil(cache->state_ccb.T);
  cache->state.M = M_i[1];
  if (mirrorExtrapolation) mirrorCricondenbar(w, cache);
}

}  // namespace Korvella
