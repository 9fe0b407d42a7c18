// The solution's bubble and dew lines, carried over from the refrigerant's
// saturation curve, and its states from density and temperature by additive
// volumes of the refrigerant and the oil.
#include <cmath>

#include "foundation/message.h"
#include "liquid/liquid_models.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturated_states.h"
#include "vlefluid/helmholtz/transport.h"
#include "vlefluid/solutions/oil_model.h"

namespace Korvella {

using Helmholtz::StatePointData;
using Helmholtz::clampTransport;
using Helmholtz::copySaturated;
using Helmholtz::phaseDerivatives;
using Helmholtz::setSaturationDerivatives;

namespace {

// The bubble-point correlation of the oil with its reference refrigerant:
// T = A_w/(ln p - B_w) with p in Pa, odd powers of the effective oil fraction.
constexpr double kA0 = -2394.5;
constexpr double kB0 = 21.889110557964273;
constexpr double kHalfPi = 1.5707963267948966;
// Pressure the reduced-pressure transfer maps the refrigerant's scale onto.
constexpr double kReferenceScalePressure = 4990000.0;
// A reference density search whose phase branch has no density at (p, T).
constexpr double kNoBranchDensity = -2;

double clamp01(double z) { return std::fmax(0.0, std::fmin(1.0, z)); }

double additiveDensity(double w, double refrigerantDensity, double oilDensity) {
  return 1.0 / ((1 - w) / refrigerantDensity + w / oilDensity);
}

}  // namespace

double satCurveReductionFunction(int type, double pc, double ptr, double p) {
  const double pHigh = pc - 1e5;
  const double pLow = ptr + 0.1 * (pHigh - ptr);
  const double f = (pHigh - p) / (pHigh - pLow);
  const double fLog = (std::log(pHigh) - std::log(p)) / (std::log(pHigh) - std::log(pLow));
  switch (type) {
    case LogarithmicSine:
      return clamp01(std::sin(kHalfPi * clamp01(fLog)));
    case SquaredLogarithmicSine: {
      // Squared after the clamp: above p_high the negative fraction would
      // otherwise come back positive and the oil effect return.
      const double g = clamp01(fLog);
      return clamp01(std::sin(kHalfPi * g * g));
    }
    case RationalSine: {
      const double g = clamp01(f);
      return clamp01(std::sin(kHalfPi * clamp01(2.5 * g * g / (g + 1.5))));
    }
    case Rational: {
      const double g = clamp01(f);
      const double u = 1 - (1 - g) * (1 - g);
      return clamp01(2 * u * u / (u + 1));
    }
    default:
      return clamp01(std::sin(kHalfPi * clamp01(f)));
  }
}

double oilSatTemperature_pq(int method, double p, double x1, double x2, double x3, double x4, double A, double B,
                            double pRef, const double a[5], const double b[5]) {
  const double we = x1 * x2 / (1 - x3 * x4);
  const double w3 = we * we * we, w5 = w3 * we * we, w7 = w5 * we * we;
  const double Aw = kA0 * a[0] + 182.52 * a[1] * we - 724.21 * a[2] * w3 + 3868 * a[3] * w5 - 5268.9 * a[4] * w7;
  const double Bw = kB0 * b[0] - 0.72212 * b[1] * we + 2.3914 * b[2] * w3 - 13.779 * b[3] * w5 + 17.066 * b[4] * w7;
  const double lnp = std::log(p);
  switch (method) {
    case ShiftedCoefficients:
      return (Aw - kA0 + A) / (lnp - (Bw + B - kB0));
    case TemperatureRatio:
      return (Aw / (lnp - Bw)) / (kA0 / (lnp - kB0)) * A / (lnp - B);
    case ReducedPressureTemperatureRatio: {
      const double lnps = std::log(p * kReferenceScalePressure / pRef);
      return (Aw / (lnps - Bw)) / (kA0 / (lnps - kB0)) * A / (lnp - B);
    }
    default:
      return (Aw * A / kA0) / (lnp - Bw * B / kB0);
  }
}

// ---- Brent residuals ---------------------------------------------------------------

double HelmholtzOilModel::temperatureResiduum(void* userData, double p) {
  auto* u = static_cast<OilModelUserData*>(userData);
  u->reductionFactor = satCurveReductionFunction(reductionCurve, criticalPressure(), triplePressure(), p);
  setAB(p, &u->satCurveA, &u->satCurveB, u->cache);
  const double T = oilSatTemperature_pq(oilSatCurve, p, u->xi[0], u->reductionFactor, xiLiqMax, u->x, u->satCurveA,
                                        u->satCurveB, criticalPressure(), aFactors, bFactors);
  return T - u->T;
}

double HelmholtzOilModel::temperatureOffset(void* userData, double x) {
  auto* u = static_cast<OilModelUserData*>(userData);
  return oilSatTemperature_pq(oilSatCurve, u->p, u->xi[0], u->reductionFactor, xiLiqMax, x, u->satCurveA,
                              u->satCurveB, highestTemperaturePressure(), aFactors, bFactors) -
         u->T;
}

double HelmholtzOilModel::twoPhaseLineOffset(void* userData, double x, bool enthalpy) {
  auto* u = static_cast<OilModelUserData*>(userData);
  const double T = oilSatTemperature_pq(oilSatCurve, u->p, u->xi[0], u->reductionFactor, xiLiqMax, x,
                                        u->satCurveA, u->satCurveB, highestTemperaturePressure(), aFactors, bFactors);
  u->T = T;
  const double liquid = enthalpy ? u->h_l_bubble + u->dhdT_l * (T - u->T_bubble)
                                 : u->s_l_bubble + u->dsdT_l * (T - u->T_bubble);
  const double vapour = enthalpy ? u->h_v_dew_ref + u->dhdT_v * (T - u->T_dew)
                                 : u->s_v_dew_ref + u->dsdT_v * (T - u->T_dew);
  const double ratio = enthalpy ? u->ratio_h : u->ratio_s;
  return liquid + x / (1 - u->xi[0]) * ratio * (vapour - liquid) - (enthalpy ? u->h : u->s);
}

double HelmholtzOilModel::specificEnthalpyOffset(void* userData, double x) {
  return twoPhaseLineOffset(userData, x, true);
}

double HelmholtzOilModel::specificEntropyOffset(void* userData, double x) {
  return twoPhaseLineOffset(userData, x, false);
}

double HelmholtzOilModel::ResidualPressure_pT(void* userData, double d) {
  auto* u = static_cast<OilModelUserData*>(userData);
  double p = -1;
  equationOfState()->getState(d, u->T, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ++u->evaluationCount;
  return p - u->p;
}

// ---- states from density -------------------------------------------------------------

void HelmholtzOilModel::oilTransformation(double d, double T, double w, double p, const RefrigerantValues& r,
                                          const OilValues& oil, double* h, double* s, double* cp, double* beta,
                                          double* kappa, double* drhodh_p, double* drhodp_h, double* dhdT_rho,
                                          double* dhdrho_T, double* dsdT_rho, double* dsdrho_T, double* dpdT_rho,
                                          double* dpdrho_T) const {
  const double rhoR = (1 - w) / (1 / d - w / oil.rho);
  const double g = rhoR * rhoR;
  const double oil2 = oil.rho * oil.rho;
  const double c = w * oil.drhodT / ((1 - w) * oil2);
  const double cpMix = w * oil.cp + (1 - w) * r.cp;
  const double kappaMix = (1 - w) * d / (r.dpdrho * g);
  const double dpdT = r.dpdT - c * g * r.dpdrho;
  const double dpdrho = r.dpdrho * g / ((1 - w) * d * d);
  const double dhdT = w * oil.cp + (1 - w) * (r.dhdT - c * g * r.dhdrho);
  const double dhdrho = r.dhdrho * g / (d * d);
  const double betaMix = dpdT * kappaMix;
  // The oil's entropy carries a pressure term; at constant solution density
  // the pressure follows the solution's own (dp/dT), not the refrigerant's.
  const double dsdT = w * (oil.cp / T + oil.drhodT / oil2 * dpdT +
                           (oil.d2rhodT2 / oil2 - 2 * oil.drhodT * oil.drhodT / (oil2 * oil.rho)) *
                               (p - oilReferencePressure)) +
                      (1 - w) * (r.dsdT - c * g * r.dsdrho);
  const double dsdrho = r.dsdrho * g / (d * d) + w * oil.drhodT / oil2 * dpdrho;
  if (h) *h = w * oil.h + (1 - w) * r.h;
  if (s) *s = w * oil.s + (1 - w) * r.s;
  if (cp) *cp = cpMix;
  if (kappa) *kappa = kappaMix;
  if (beta) *beta = betaMix;
  if (drhodh_p) *drhodh_p = -d * betaMix / cpMix;
  if (dhdT_rho) *dhdT_rho = dhdT;
  if (dhdrho_T) *dhdrho_T = dhdrho;
  if (dpdT_rho) *dpdT_rho = dpdT;
  if (dpdrho_T) *dpdrho_T = dpdrho;
  if (drhodp_h) *drhodp_h = 1 / (dpdrho - dhdrho / dhdT * dpdT);
  if (dsdT_rho) *dsdT_rho = dsdT;
  if (dsdrho_T) *dsdrho_T = dsdrho;
}

void HelmholtzOilModel::oilTransportPropertiesTransformation(double T, double w, double Ma, double Mb, double r,
                                                             double* eta, double* lambda) const {
  const double xo = (w / Mb) / ((1 - w) / Ma + w / Mb);
  const double rhoOil = oilModel->rho(oilModel, T);
  if (eta) *eta = std::pow(*eta, 1 - xo) * std::pow(oilModel->eta(oilModel, T, rhoOil), xo);
  if (lambda && r > 0) {
    const double lo = oilModel->lambda(oilModel, T);
    *lambda = w * lo + (1 - w) * *lambda - 0.72 * w * (1 - w) * (lo - *lambda);
  }
}

HelmholtzOilModel::OilValues HelmholtzOilModel::oilValuesAt(double T) const {
  OilValues oil;
  oil.rho = oilModel->rho(oilModel, T);
  oil.drhodT = oilModel->drhodT(oilModel, T);
  oil.d2rhodT2 = oilModel->d2rhodT2(oilModel, T);
  oil.cp = oilModel->cp(oilModel, T);
  oil.h = h_oil(T);
  oil.s = 0;  // needs the pressure: set by the caller
  return oil;
}

void HelmholtzOilModel::getOilState(double d, double T, double w, double* p, double* h, double* s, double* cp,
                                    double* beta, double* kappa, double* muJT, double* drhodh_p, double* drhodp_h,
                                    double* cv, double* cp0R, double* dhdT_rho, double* dhdrho_T, double* dsdT_rho,
                                    double* dsdrho_T, double* dpdT_rho, double* dpdrho_T, double* eta,
                                    double* lambda) const {
  OilValues oil = oilValuesAt(T);
  const double rhoR = (1 - w) / (1 / d - w / oil.rho);
  RefrigerantValues r;
  double pr = -1, betaR = -1, kappaR = -1, muR = -1, drhodhR = -1, drhodpR = -1, cvR = -1, cp0R_ = -1;
  equationOfState()->getState(rhoR, T, &pr, &r.h, &r.s, &r.cp, &betaR, &kappaR, &muR, &drhodhR, &drhodpR, &cvR,
                              &cp0R_, &r.dhdT, &r.dhdrho, &r.dsdT, &r.dsdrho, &r.dpdT, &r.dpdrho);
  const double red = satCurveReductionFunction(reductionCurve, criticalPressure(), triplePressure(), pr);
  oil.s = s_oil(T, pr);
  if (p) *p = pr;
  if (muJT) *muJT = muR;
  if (cv) *cv = cvR;
  if (cp0R) *cp0R = cp0R_;
  if (eta || lambda) {
    double e = 1e-20, l = 1e-20;
    if (const Helmholtz::BaseTransportProperties* t = transportObject())
      t->TransportProperties(rhoR, T, r.cp, betaR, kappaR, cvR, cp0R_, &e, &l);
    oilTransportPropertiesTransformation(T, w, M_i[1], M_i[0], red, &e, &l);
    if (eta) *eta = e;
    if (lambda) *lambda = l;
  }
  oilTransformation(d, T, w, pr, r, oil, h, s, cp, beta, kappa, drhodh_p, drhodp_h, dhdT_rho, dhdrho_T, dsdT_rho,
                    dsdrho_T, dpdT_rho, dpdrho_T);
}

void HelmholtzOilModel::refrigerantAt(double d, double T, double* h, double* s, double* eta, double* lambda) const {
  double cp = -1, beta = -1, kappa = -1, cv = -1, cp0 = -1;
  equationOfState()->getState(d, T, nullptr, h, s, &cp, &beta, &kappa, nullptr, nullptr, nullptr, &cv, &cp0, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!eta) return;
  *eta = *lambda = 1e-20;
  if (const Helmholtz::BaseTransportProperties* t = transportObject())
    t->TransportProperties(d, T, cp, beta, kappa, cv, cp0, eta, lambda);
}

// ---- reference densities ---------------------------------------------------------------

double HelmholtzOilModel::densityAt(double p, double T, bool liquid, double lo, double hi, double start,
                                    VLEFluidMixtureCache* cache, int* evaluations) const {
  OilModelUserData u;
  u.p = p;
  u.T = T;
  u.cache = cache;
  auto* self = const_cast<HelmholtzOilModel*>(this);
  double flo = 0, fhi = 0;
  bool bracketed = false;
  if (T > TTriple[1] && T < highestTemperature()) {
    // Inside the dome an equation such as CO2's or water's turns wildly, so a
    // fixed bracket below the saturated liquid (or above the vapour) may hold
    // no root or one of another branch. The phase's own branch runs through
    // its saturated density at T: from there the stable side is bracketed
    // directly; the metastable side is walked in 1 % steps until the
    // pressure is passed. Where the pressure turns first (past the
    // spinodal), or a pseudo-pure fluid's other line lies farther, the given
    // bounds are left.
    StatePointData l, v;
    Helmholtz::setStatePointToUnset(l);
    Helmholtz::setStatePointToUnset(v);
    saturationTable()->SetSaturationProperties_T(T, &l, &v, cache);
    const double sat = liquid ? l.d : v.d;
    const double fsat = self->ResidualPressure_pT(&u, sat);
    if (liquid && fsat <= 0) {
      bracketed = true;
      lo = sat;
      flo = fsat;
      fhi = self->ResidualPressure_pT(&u, hi);
    } else if (!liquid && fsat >= 0) {
      bracketed = true;
      // Low enough for any pressure: half the ideal-gas density.
      lo = std::fmin(lo, 0.5 * p * M_i[1] / (8.314462618 * T));
      flo = self->ResidualPressure_pT(&u, lo);
      hi = sat;
      fhi = fsat;
    } else {
      const double step = (liquid ? -0.01 : 0.01) * sat;
      double previous = sat, fPrevious = fsat;
      for (int k = 1; k <= 15 && !bracketed; ++k) {
        const double x = sat + k * step;
        const double fx = self->ResidualPressure_pT(&u, x);
        if (!std::isfinite(fx) || (liquid ? fx >= fPrevious : fx <= fPrevious)) break;
        if (fx * fsat <= 0) {
          bracketed = true;
          lo = std::fmin(x, previous);
          hi = std::fmax(x, previous);
          flo = liquid ? fx : fPrevious;
          fhi = liquid ? fPrevious : fx;
        }
        previous = x;
        fPrevious = fx;
      }
    }
  }
  if (!bracketed) {
    flo = self->ResidualPressure_pT(&u, lo);
    fhi = self->ResidualPressure_pT(&u, hi);
  }
  // No density of the phase's branch meets p at T: a pseudo-pure fluid's
  // line temperature at p lies inside its own glide, where near the
  // critical point the equation's only density at (p, T) is the other
  // phase's (R407CPPF at 4.4 MPa and 355.9 K: no vapour below 1.2 times its
  // dew density). The caller takes the saturated density there.
  if (!(flo * fhi <= 0)) return kNoBranchDensity;
  const double x0 = std::fmin(std::fmax(start, lo), hi);
  const double f0 = self->ResidualPressure_pT(&u, x0);
  double root = -1;
  const int code = brentPressure->zbrentStart(&u, x0, f0, lo, flo, hi, fhi, &root, cache->callbackFunctions);
  if (evaluations) *evaluations += u.evaluationCount;
  return code == 0 && root > 0 ? root : -1;
}

bool HelmholtzOilModel::matchDensities(double Ttable, double ptable, double pV, double TV, double pL, double TL,
                                       double red, double* d1, double* d2, double* d3, double* d4,
                                       VLEFluidMixtureCache* cache, int* evaluations) const {
  StatePointData lT, vT, lp, vp;
  for (StatePointData* r : {&lT, &vT, &lp, &vp}) Helmholtz::setStatePointToUnset(*r);
  saturationTable()->SetSaturationProperties_T(Ttable, &lT, &vT, cache);
  saturationTable()->SetSaturationProperties_p(ptable, &lp, &vp, cache);
  *d1 = *d3 = vp.d;
  *d2 = *d4 = lp.d;
  if (!(red > 0)) return true;
  // Where the phase's branch has no density at the line's (p, T) the
  // reference is the saturated one, as where the oil's effect has faded out.
  const double vapour = densityAt(pV, TV, false, 1e-5, 1.2 * vp.d, vp.d, cache, evaluations);
  const double liquid = densityAt(pL, TL, true, 0.85 * lT.d, densityLimit(), lp.d, cache, evaluations);
  if (vapour != kNoBranchDensity) *d1 = vapour;
  if (liquid != kNoBranchDensity) *d4 = liquid;
  return *d1 > 0 && *d4 > 0;
}

bool HelmholtzOilModel::matchOnePhaseDensities(double p, double T_bubble, double T_dew, double, double red,
                                               double* d1, double* d2, double* d3, double* d4,
                                               VLEFluidMixtureCache* cache, int* evaluations) const {
  return matchDensities(T_bubble, p, p, T_dew, p, T_bubble, red, d1, d2, d3, d4, cache, evaluations);
}

bool HelmholtzOilModel::matchOnePhaseDensities_T(double T, double p_bubble, double p_dew, double, double red,
                                                 double* d1, double* d2, double* d3, double* d4,
                                                 VLEFluidMixtureCache* cache, int* evaluations) const {
  return matchDensities(T, p_bubble, p_dew, T, p_bubble, T, red, d1, d2, d3, d4, cache, evaluations);
}

// ---- saturation steps --------------------------------------------------------------------

// Oil alone has nothing to boil: the correlation's polynomials still give a
// bubble temperature at w = 1 (331 K at 5 bar over R134A), a line the
// solution does not have.
bool HelmholtzOilModel::withoutRefrigerant(double w, const char* function, VLEFluidMixtureCache* cache) const {
  if (w < 1) return false;
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "The oil fraction is %g: a solution without refrigerant has no bubble or dew point.\n", w);
  VLEFluidMixtureCache_markFailed(cache);
  return true;
}

// A host that asks for a line of the refrigerant alone is told there is
// none below its triple point, as by the refrigerant's own model; the phase
// test of a state may still use the metastable pair there. With oil the
// lines reach below the refrigerant's triple pressure, where the oil lifts
// them, but not below its triple temperature, where the refrigerant's own
// lines and fit, which the oil's lines are made of, end; the bubble
// temperature at a pressure is told after it is found.
bool HelmholtzOilModel::refrigerantAloneBelowTriplePoint(bool atPressure, double value, double w,
                                                         VLEFluidMixtureCache* cache) {
  if (w > 0 && atPressure) return false;
  const char* medium = mediumInformation ? mediumInformation->completeMediumName : "The solution";
  return refuseSaturationBelowTriplePoint(atPressure, value, oilCacheOf(cache)->saturationRequested,
                                          "HelmholtzOilModel", medium, cache);
}

void HelmholtzOilModel::setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) {
  requestSaturationAboveTriplePoint(true, p, xi, cache, &oilCacheOf(cache)->saturationRequested);
}

void HelmholtzOilModel::setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) {
  requestSaturationAboveTriplePoint(false, T, xi, cache, &oilCacheOf(cache)->saturationRequested);
}

void HelmholtzOilModel::saturationAtCriticalPoint(double p, VLEFluidMixtureCache* cache) {
  HelmholtzOilModelCache* oc = oilCacheOf(cache);
  const double pc = criticalPressure();
  if (cache->state_l_bubble.T != cache->state_ccb.T) {
    // The fit is made once per visit of the critical point.
    fitSaturationCurve(std::fmin(p, pc - 1e4), std::fmin(p + 1e4, pc), &oc->satCurveA, &oc->satCurveB, cache);
  }
  // The refrigerant's critical point, without the oil.
  const StatePointData& critical = saturationTable()->CricondenbarState;
  for (KorvellaFullState* s : {&cache->state_l_bubble, &cache->state_v_dew}) {
    copySaturated(*s, critical);
    s->p = p;
  }
  cache->state_liq.eta = cache->state_vap.eta = critical.eta;
  cache->state_liq.lambda = cache->state_vap.lambda = critical.lambda;
  setSaturationDerivatives(cache, -1, -1, -1, -1);
  for (double* v : {&cache->state_liq.eta, &cache->state_liq.lambda, &cache->state_vap.eta, &cache->state_vap.lambda})
    clampTransport(*v);
}

void HelmholtzOilModel::computeSaturationProperties_pxi(double p, const double*, VLEFluidMixtureCache* cache) {
  HelmholtzOilModelCache* oc = oilCacheOf(cache);
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  const double w = cache->state.xi ? cache->state.xi[0] : 0;
  const char* fn = "HelmholtzOilModel::computeSaturationProperties_pxi";
  bubble.p = dew.p = p;
  if (withoutRefrigerant(w, fn, cache) || refrigerantAloneBelowTriplePoint(true, p, w, cache)) return;
  if (!(p > 0)) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID, "Pressure p=%g <= 0\n", p);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (p >= cache->state_ccb.p) {
    saturationAtCriticalPoint(p, cache);
    KORVELLA_DEBUG(cache->callbackFunctions, fn, cache->mediumPointerID, "calculated sturation properties at p=%g\n",
                   p);
    return;
  }
  StatePointData l, v;
  Helmholtz::setStatePointToUnset(l);
  Helmholtz::setStatePointToUnset(v);
  saturationTable()->SetSaturationProperties_p(p, &l, &v, cache);
  copySaturated(bubble, l);
  copySaturated(dew, v);
  liq.eta = l.eta;
  liq.lambda = l.lambda;
  vap.eta = v.eta;
  vap.lambda = v.lambda;
  setSaturationDerivatives(cache, l.drhodp_sat, l.dhdp_sat, v.drhodp_sat, v.dhdp_sat);
  for (double* t : {&liq.eta, &liq.lambda, &vap.eta, &vap.lambda}) clampTransport(*t);

  setAB(p, &oc->satCurveA, &oc->satCurveB, cache);
  const double red = satCurveReductionFunction(reductionCurve, criticalPressure(), triplePressure(), p);
  oc->reductionFactor = red;
  const double pMax = highestTemperaturePressure();
  const double Tb = oilSatTemperature_pq(oilSatCurve, p, w, red, xiLiqMax, 0, oc->satCurveA, oc->satCurveB, pMax,
                                         aFactors, bFactors);
  const double Td = oilSatTemperature_pq(oilSatCurve, p, w, red, xiLiqMax, 1 - w, oc->satCurveA, oc->satCurveB, pMax,
                                         aFactors, bFactors);
  bubble.T = Tb;
  dew.T = Td;
  // The lines end at the refrigerant's triple temperature, whichever
  // variable names the point: a pressure whose lower line lies below it has
  // no saturation, as that temperature has none. Much oil lifts the dew line
  // far above the bubble line, but the pair is one record, and its bubble
  // point is not there; a trace of oil lowers the dew line a little below
  // the bubble line, so the lower of the two is the one to test.
  const bool bubbleLower = Tb <= Td;
  const double Tlow = bubbleLower ? Tb : Td;
  if (oc->saturationRequested && Tlow < TTriple[0]) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "%s has no saturation below its refrigerant's triple point: the %s temperature at p=%g Pa "
                   "is %g K < %g K.\n",
                   mediumInformation ? mediumInformation->completeMediumName : "The solution",
                   bubbleLower ? "bubble" : "dew", p, Tlow, TTriple[0]);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  int evaluations = 0;
  if (!matchOnePhaseDensities(p, Tb, Td, w, red, &oc->d_v_dew_ref, &oc->d_l_sat_ref, &oc->d_v_sat_ref,
                              &oc->d_l_bubble_ref, cache, &evaluations)) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No refrigerant density found for the saturation states at p=%g Pa (bubble %g K, dew %g K).\n", p,
                   Tb, Td);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }

  // The refrigerant alone at the four reference states.
  auto reference = [&](double d, double T, double* h, double* s, double* eta, double* lambda) {
    refrigerantAt(d, T, h, s, eta, lambda);
  };
  reference(oc->d_v_dew_ref, Td, &oc->h_v_dew_ref, &oc->s_v_dew_ref, &oc->eta_v_dew_ref, &oc->lambda_v_dew_ref);
  reference(oc->d_l_sat_ref, Td, &oc->h_l_dew_ref, &oc->s_l_dew_ref, &oc->eta_l_dew_ref, &oc->lambda_l_dew_ref);
  reference(oc->d_l_bubble_ref, Tb, &oc->h_l_bubble_ref, &oc->s_l_bubble_ref, &oc->eta_l_bubble_ref,
            &oc->lambda_l_bubble_ref);
  reference(oc->d_v_sat_ref, Tb, &oc->h_v_bubble_ref, &oc->s_v_bubble_ref, nullptr, nullptr);

  const double wld = w / (1 - xiLiqMax * (1 - w));
  liq.eta = oc->eta_l_bubble_ref;
  liq.lambda = oc->lambda_l_bubble_ref;
  oilTransportPropertiesTransformation(Tb, w, M_i[1], M_i[0], red, &liq.eta, &liq.lambda);
  vap.eta = oc->eta_v_dew_ref;
  vap.lambda = oc->lambda_v_dew_ref;
  oilTransportPropertiesTransformation(Td, w, M_i[1], M_i[0], red, &vap.eta, &vap.lambda);
  oc->eta_l_dew = oc->eta_l_dew_ref;
  oc->lambda_l_dew = oc->lambda_l_dew_ref;
  oilTransportPropertiesTransformation(Td, wld, M_i[1], M_i[0], red, &oc->eta_l_dew, &oc->lambda_l_dew);

  const double wldRed = w / (1 - xiLiqMax * (1 - w) * red);
  dew.d = additiveDensity(w, oc->d_v_dew_ref, rho_oil(Td));
  getOilState(dew.d, Td, w, nullptr, &dew.h, &dew.s, &dew.cp, &dew.beta, &dew.kappa, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const double dLiquidAtDew = additiveDensity(wldRed, oc->d_l_bubble_ref, rho_oil(Td));
  cache->d_ldew = dLiquidAtDew;
  getOilState(dLiquidAtDew, Td, wldRed, nullptr, &oc->h_l_dew, &oc->s_l_dew, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr);
  bubble.d = additiveDensity(w, oc->d_l_bubble_ref, rho_oil(Tb));
  getOilState(bubble.d, Tb, w, nullptr, &bubble.h, &bubble.s, &bubble.cp, &bubble.beta, &bubble.kappa, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr);
  cache->d_vbubble = additiveDensity(w, oc->d_v_dew_ref, rho_oil(Tb));
  getOilState(cache->d_vbubble, Tb, w, nullptr, &oc->h_v_bubble, &oc->s_v_bubble, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr);

  oc->ratio_h = (dew.h - oc->h_l_dew) / (oc->h_v_dew_ref - oc->h_l_dew);
  oc->ratio_s = (dew.s - oc->s_l_dew) / (oc->s_v_dew_ref - oc->s_l_dew);
  oc->ratio_v = (1 / dew.d - 1 / dLiquidAtDew) / (1 / oc->d_v_dew_ref - 1 / dLiquidAtDew);
  oc->ratio_eta = (vap.eta - oc->eta_l_dew) / (oc->eta_v_dew_ref - oc->eta_l_dew);
  oc->ratio_lambda = (vap.lambda - oc->lambda_l_dew) / (oc->lambda_v_dew_ref - oc->lambda_l_dew);
  const double dT = Td - Tb;
  const double scale = red > 0 && dT != 0 ? 1 / dT : 1 - w;
  oc->dhdT_v = (oc->h_v_dew_ref - oc->h_v_bubble_ref) * scale;
  oc->dhdT_l = (oc->h_l_dew - bubble.h) * scale;
  oc->dsdT_v = (oc->s_v_dew_ref - oc->s_v_bubble_ref) * scale;
  oc->dsdT_l = (oc->s_l_dew - bubble.s) * scale;
  // The phases' derivatives are the solution's saturated states', as the
  // additional phase step gives them: taken from the refrigerant's before
  // the oil was mixed in, a two-phase state's gamma changed once that step
  // had run at the same pressure.
  if (!useOldTwoPhaseGamma) {
    phaseDerivatives(liq, bubble);
    phaseDerivatives(vap, dew);
  }
  if (cache->performanceCounters) cache->performanceCounters[0] = evaluations;
  KORVELLA_DEBUG(cache->callbackFunctions, fn, cache->mediumPointerID, "calculated sturation properties at p=%g\n", p);
}

void HelmholtzOilModel::computeSaturationProperties_Txi(double T, const double*, VLEFluidMixtureCache* cache) {
  HelmholtzOilModelCache* oc = oilCacheOf(cache);
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  const double w = cache->state.xi ? cache->state.xi[0] : 0;
  const char* fn = "HelmholtzOilModel::computeSaturationProperties_Txi";
  bubble.T = dew.T = T;
  if (withoutRefrigerant(w, fn, cache) || refrigerantAloneBelowTriplePoint(false, T, w, cache)) return;
  // The lines end where the pressure step's do, at the refrigerant's
  // highest-pressure point: a pseudo-pure blend's bubble curve, which they
  // follow, ends there, below its dew curve's highest temperature. Searched
  // only up to that temperature's pressure, no bubble pressure was found
  // for the last third of a kelvin below the end (R407CPPF from 358.93 K),
  // and between the two temperatures the state is the end, as by pressure.
  const StatePointData& end = saturationTable()->CricondenbarState;
  if (T >= end.T && T < highestTemperature()) {
    saturationAtCriticalPoint(end.p, cache);
    bubble.T = dew.T = T;
    return;
  }
  if (T >= highestTemperature()) {
    const StatePointData& top = saturationTable()->CriticalState;
    for (KorvellaFullState* s : {&bubble, &dew}) {
      copySaturated(*s, top);
      s->T = T;
    }
    liq.eta = vap.eta = top.eta;
    liq.lambda = vap.lambda = top.lambda;
    setSaturationDerivatives(cache, top.drhodp_sat, top.dhdp_sat, top.drhodp_sat, top.dhdp_sat);
    for (double* t : {&liq.eta, &liq.lambda, &vap.eta, &vap.lambda}) clampTransport(*t);
    KORVELLA_DEBUG(cache->callbackFunctions, fn, cache->mediumPointerID, "calculated sturation properties at T=%g\n",
                   T);
    return;
  }
  const double ptr = triplePressure(), pMax = end.p;
  auto pressureAt = [&](double x, double cached, double* reduction) {
    OilModelUserData u;
    u.xi[0] = w;
    u.xi[1] = 1 - w;
    u.T = T;
    u.x = x;
    u.cache = cache;
    const double start = std::fmin(std::fmax(std::isfinite(cached) ? cached : ptr, ptr), pMax);
    double plo = ptr;
    double flo = temperatureResiduum(&u, plo);
    const double fhi = temperatureResiduum(&u, pMax);
    // The oil lifts the lines above the refrigerant's triple point, so that
    // at temperatures just above it they meet the isotherm below the
    // refrigerant's triple pressure. The pressure step gives those states
    // (its fit holds on below that pressure), and so must this one.
    for (int i = 0; i < 8 && flo > 0 && fhi > 0; ++i) {
      plo /= 10;
      flo = temperatureResiduum(&u, plo);
    }
    const double f0 = temperatureResiduum(&u, start);
    double root = -1;
    const int code = brentTemperature->zbrentStart(&u, start, f0, plo, flo, pMax, fhi, &root, cache->callbackFunctions);
    if (code != 0 || !(root > 0)) return -1.0;
    *reduction = satCurveReductionFunction(reductionCurve, criticalPressure(), ptr, root);
    return root;
  };
  double red = 0, redBubble = 0;
  const double pb = pressureAt(0, bubble.p, &redBubble);
  const double pd = pb > 0 ? pressureAt(1 - w, dew.p, &red) : -1;
  if (pb < 0 || pd < 0) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No saturation pressure of the solution found at T=%g K.\n", T);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  bubble.p = pb;
  dew.p = pd;
  oc->reductionFactor = red;
  int evaluations = 0;
  if (!matchOnePhaseDensities_T(T, pb, pd, w, red, &oc->d_v_dew_ref, &oc->d_l_sat_ref, &oc->d_v_sat_ref,
                                &oc->d_l_bubble_ref, cache, &evaluations)) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No refrigerant density found for the saturation states at T=%g K.\n", T);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  // The phases' transport at T as a split gives it at the lines: the liquid
  // with all the oil, the vapour pure refrigerant. Left as the step found
  // them, the markers of its start were clamped to 1e20 and answered as the
  // phases' conductivity and viscosity (and a liquid Prandtl number of 1553
  // at 5 bar and 270 K by (d, T)).
  refrigerantAt(oc->d_l_bubble_ref, T, nullptr, nullptr, &liq.eta, &liq.lambda);
  oilTransportPropertiesTransformation(T, w, M_i[1], M_i[0], redBubble, &liq.eta, &liq.lambda);
  refrigerantAt(oc->d_v_dew_ref, T, nullptr, nullptr, &vap.eta, &vap.lambda);
  for (double* t : {&liq.eta, &liq.lambda, &vap.eta, &vap.lambda}) clampTransport(*t);
  const double wl = w / (1 - xiLiqMax * (1 - w));
  const double oilDensity = rho_oil(T);
  dew.d = additiveDensity(w, oc->d_v_dew_ref, oilDensity);
  cache->d_ldew = additiveDensity(wl, oc->d_l_sat_ref, oilDensity);
  getOilState(dew.d, T, w, nullptr, &dew.h, &dew.s, &dew.cp, &dew.beta, &dew.kappa, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  bubble.d = additiveDensity(w, oc->d_l_bubble_ref, oilDensity);
  cache->d_vbubble = additiveDensity(w, oc->d_v_sat_ref, oilDensity);
  getOilState(bubble.d, T, w, nullptr, &bubble.h, &bubble.s, &bubble.cp, &bubble.beta, &bubble.kappa, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr);
  if (!useOldTwoPhaseGamma) {
    phaseDerivatives(liq, bubble);
    phaseDerivatives(vap, dew);
  }
  if (cache->performanceCounters) cache->performanceCounters[0] = evaluations;
  KORVELLA_DEBUG(cache->callbackFunctions, fn, cache->mediumPointerID, "calculated sturation properties at T=%g\n", T);
}

}  // namespace Korvella
