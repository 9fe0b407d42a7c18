// States of the Cavestri solution by pressure and temperature: the liquid
// solution, the split into a liquid of solubility composition and refrigerant
// vapour, the two-phase mixture with its density derivatives, and transport.
#include <cmath>

#include "foundation/message.h"
#include "liquid/liquid_models.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/transport.h"
#include "vlefluid/solutions/cavestri_model.h"

namespace Korvella {

using Helmholtz::StatePointData;

namespace {

void copyPhase(KorvellaFullState& target, const KorvellaFullState& source) {
  target.d = source.d, target.h = source.h, target.p = source.p, target.s = source.s, target.T = source.T;
  target.cp = source.cp, target.cv = source.cv, target.beta = source.beta, target.kappa = source.kappa;
}

// (d rho / d xi_oil) at constant p and h from the state's changes with the
// oil fraction at constant p and T: the temperature moves so that h stays.
void setCompositionDerivative(VLEFluidMixtureCache* cache, double dvdw_pT, double dhdw_pT) {
  KorvellaFullState& m = cache->state;
  if (!m.drhodxi_ph || cache->nc < 2) return;
  m.drhodxi_ph[0] = -m.d * m.d * dvdw_pT - m.drhodh_pxi * dhdw_pT;
}

void setComposition(KorvellaFullState& state, double first, double second) {
  if (!state.xi) return;
  state.xi[0] = first;
  state.xi[1] = second;
}

// The phases of a state the solution does not split are its saturated
// states; below the critical pressure the dew record holds only the bounds
// of the split, and a vapour copied from it is no vapour a host may read.
void copyUnsplitPhases(VLEFluidMixtureCache* cache) {
  copyPhase(cache->state_liq, cache->state_l_bubble);
  copyPhase(cache->state_vap, cache->state_v_dew);
  cache->vapourStateLacking = cache->dewStateLacking;
}

}  // namespace

bool HelmholtzCavestriModel::refrigerantLiquidByEquation(double p, double T, VLEFluidMixtureCache* cache) {
  CavestriRefrigerantLiquid& r = cavestriCacheOf(cache)->refrigerantLiquid;
  double d = r.d;
  rho_pT(T, p, &d, cache, true);
  if (!(d > 0)) return false;
  r.d = d;
  equationOfState()->getState(d, T, nullptr, &r.h, &r.s, &r.cp, nullptr, nullptr, nullptr, &r.drhodh_pxi,
                              &r.drhodp_hxi, nullptr, nullptr, nullptr, &r.dhdd_T, nullptr, nullptr, &r.dpdT_d,
                              &r.dpdd_T);
  return true;
}

void HelmholtzCavestriModel::oilAt(double p, double T, VLEFluidMixtureCache* cache) const {
  auto& o = cavestriCacheOf(cache)->oilLiquid;
  o.d = rho_oil(T);
  o.cp = oilModel->cp(oilModel, T);
  o.drhodT = oilModel->drhodT(oilModel, T);
  o.h = h_oil(T);
  o.s = s_oil(T, p);
}

// ---- one phase ---------------------------------------------------------------------------

void HelmholtzCavestriModel::compute1PProperties_pTxi(double p, double T, const double* xi,
                                                      VLEFluidMixtureCache* cache) {
  (void)xi;
  HelmholtzCavestriModelCache* c = cavestriCacheOf(cache);
  KorvellaFullState& m = cache->state;
  const double w = m.xi ? m.xi[0] : 0;
  if (beyondTheOil(T, w, "HelmholtzCavestriModel::compute1PProperties_pTxi", cache)) return;
  if (p < c->p_c_refrigerant) {
    StatePointData l, v;
    Helmholtz::setStatePointToUnset(l);
    Helmholtz::setStatePointToUnset(v);
    saturationTable()->SetSaturationProperties_T(T, &l, &v, cache);
    c->p_sat_refrigerant = l.p;
  } else {
    c->p_sat_refrigerant = c->p_c_refrigerant;
  }
  m.p = p;
  m.T = T;
  const bool boils = p < c->p_sat_refrigerant && T < c->T_c_refrigerant && T > c->T_sat_refrigerant;
  const bool liquid = boils ? extrapolateLiquidProperties_pTxi(p, T, m.xi, cache)
                            : refrigerantLiquidByEquation(p, T, cache);
  if (!liquid) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  oilAt(p, T, cache);
  const CavestriRefrigerantLiquid& r = c->refrigerantLiquid;
  const LiquidMix mix = mixLiquid(w, p, T, r);
  m.d = mix.d, m.h = mix.h, m.s = mix.s, m.cp = mix.cp;
  // The phases of a one-phase state are the saturated states the phase step
  // gave them, as for every other one-phase state at p. Writing the liquid
  // and the refrigerant vapour at this T into them made a hybrid record (this
  // state's d, h, s and cp beside the bubble's T) that a phase request
  // answered only once this step had run: the liquid cp at 5 bar and 270 K
  // read 1374.9 J/(kg K) on a new object and 1312.7 after its density, and a
  // (p, h) request read a (p, d) state's liquid.
  cache->q = T <= cache->state_l_bubble.T ? 0 : 1;
  // Density derivatives of the liquid solution from its specific volume.
  const auto& o = c->oilLiquid;
  const double dvrdp = -1 / (r.d * r.d * r.dpdd_T);
  const double dvrdT = r.dpdT_d / (r.dpdd_T * r.d * r.d);
  const double dhrdp = r.dhdd_T / r.dpdd_T;
  const double dvodT = -o.drhodT / (o.d * o.d);
  const double cpm = w * o.cp + (1 - w) * r.cp;
  const double H = (1 - w) * dhrdp;
  const double dvdp = (1 - w) * (dvrdp - dvrdT * H / cpm) - w * dvodT * H / cpm;
  const double dvdh = (w * dvodT + (1 - w) * dvrdT) / cpm;
  m.drhodp_hxi = -m.d * m.d * dvdp;
  m.drhodh_pxi = -m.d * m.d * dvdh;
  // The solution's own expansion and compressibility from the same volumes,
  // and cv from them.
  const double v = 1 / m.d;
  m.kappa = -(1 - w) * dvrdp / v;
  m.beta = (w * dvodT + (1 - w) * dvrdT) / v;
  m.cv = m.cp - T * v * m.beta * m.beta / m.kappa;
  // The oil expands with T but takes no pressure: with much oil beta^2 / kappa
  // outgrows cp and cv came out negative (-1371 J/(kg K) at 98 % oil, 185 K).
  if (!(m.cv > 0 && std::isfinite(m.cv))) {
    VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_ISOCHORIC_HEAT, "HelmholtzCavestriModel::compute1PProperties");
    m.cv = -1;
  }
  // Oil for refrigerant at constant p and T: the two liquids' volumes and
  // enthalpies are exchanged.
  setCompositionDerivative(cache, 1 / o.d - 1 / r.d, o.h - r.h);
}

// ---- the split -------------------------------------------------------------------------------

void HelmholtzCavestriModel::computeVLEProperties_pTxi(double p, double T, const double*, VLEFluidMixtureCache* cache) {
  namePhaseInputs(cache, &KorvellaFullState::p, p, &KorvellaFullState::T, T);
  splitByTemperature(p, T, false, cache);
}

void HelmholtzCavestriModel::splitByTemperature(double p, double T, bool force, VLEFluidMixtureCache* cache) {
  HelmholtzCavestriModelCache* c = cavestriCacheOf(cache);
  KorvellaFullState& m = cache->state;
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  const double w = m.xi ? m.xi[0] : 0;
  m.p = p;
  m.T = T;
  setComposition(liq, w, 1 - w);
  setComposition(vap, w, 1 - w);
  cache->vapourStateLacking = 0;
  if (p >= cache->state_ccb.p || T <= cache->state_l_bubble.T ||
      (!force && cache->nc < 2 && cache->validityLevel != 3)) {
    copyUnsplitPhases(cache);
    return;
  }
  const char* fn = "HelmholtzCavestriModel::computeVLEProperties_pTxi";
  if (beyondTheOil(T, w, fn, cache)) return;
  CavestriModelUserData u;
  u.xi[0] = w;
  u.xi[1] = 1 - w;
  u.p = p;
  u.T = T;
  u.cache = cache;
  u.A = c->extrapolationA;
  u.B = c->extrapolationB;
  u.Tmax = c->T_c_refrigerant;
  const double f0 = CavestriResidualPressure_xi(&u, 0), f1 = CavestriResidualPressure_xi(&u, 1);
  const double fm = CavestriResidualPressure_xi(&u, 0.5);
  double x = 0.5;
  if (brentCavestriPressure_xi->zbrentStart(&u, 0.5, fm, 0, f0, 1, f1, &x, cache->callbackFunctions) != 0) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "\n Root finding was unsuccessful! \t\t\t\t\t \n p = %g ; T = %g ; xi[0] = %g\n", p, T, w);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  // Near the critical point the bubble line is a parabola towards the
  // critical point, not the solubility relation: between the two the
  // relation's liquid holds more refrigerant than the solution has, and the
  // split would have a negative vapour share. There the liquid holds it all.
  x = std::fmax(x, w);
  c->solubilityOilFraction = x;
  double y = 1 - w / x;
  if (criticalTransition) {
    // Towards the critical point the liquid is driven to pure oil and all
    // refrigerant into the vapour.
    const double Tc = c->T_c_refrigerant;
    const double f1r = std::fmax(0, std::fmin(1, (T - (Tc - 20)) / 10));
    const double f2r = std::fmax(0, std::fmin(1, (T - (Tc - 15)) / 10));
    const double b = f1r * (y * (1 - f2r) + f2r);
    x = (1 - b) * x + b;
    y = 1 - w / x;
  }
  setComposition(liq, x, 1 - x);
  setComposition(vap, 0, 1);
  cache->q = y / (1 - w);
  double d = vap.d;
  rho_pT(T, p, &d, cache);
  if (!(d > 0)) {
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  vap.d = d;
  vap.p = liq.p = p;
  vap.T = liq.T = T;
  auto& rv = c->refrigerantVapour;
  equationOfState()->getState(d, T, nullptr, &vap.h, &vap.s, &vap.cp, &vap.beta, &vap.kappa, &c->muJT,
                              &rv.drhodh_pxi, &rv.drhodp_hxi, &m.cv, &c->cp0_R, nullptr, &rv.dhdd_T, nullptr, nullptr,
                              &rv.dpdT_d, &rv.dpdd_T);
  oilAt(p, T, cache);
  const bool byEquation = T <= c->T_sat_refrigerant || T - c->T_c_refrigerant >= -1e-5;
  if (!(byEquation ? refrigerantLiquidByEquation(p, T, cache)
                   : extrapolateLiquidProperties_pTxi(p, T, m.xi, cache))) {
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  const LiquidMix mix = mixLiquid(x, p, T, c->refrigerantLiquid);
  liq.d = mix.d, liq.h = mix.h, liq.s = mix.s, liq.cp = mix.cp;
  // The split's liquid has no expansion, compressibility or cv of its own:
  // those of an earlier state's phases (the critical point's clamped 2.3e10
  // 1/K after a state beyond the cricondenbar) are no answer.
  liq.beta = liq.kappa = liq.cv = KORVELLA_NOT_COMPUTED;
  if (!exposeConcentration) {
    if (liq.xi) liq.xi[0] = w;
    if (vap.xi) vap.xi[0] = 0;
  }
}

// ---- two phase ---------------------------------------------------------------------------------

void HelmholtzCavestriModel::mixSplit(bool withEntropy, VLEFluidMixtureCache* cache) {
  KorvellaFullState& m = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  const double w = m.xi ? m.xi[0] : 0;
  const double y = (1 - w) * cache->q;
  const double sum = y * std::fmax(1e-12, 1 / v.d) + (1 - y) * std::fmax(1e-12, 1 / l.d);
  m.d = sum < 1e-12 ? 1e12 : 1 / sum;
  m.h = y * v.h + (1 - y) * l.h;
  if (withEntropy) m.s = y * v.s + (1 - y) * l.s;
  m.cp = (1 - y) * l.cp + y * v.cp;
  // The mixture has no compressibility or expansion of its own here.
  m.beta = m.kappa = -1;
  if (m.drhodxi_ph)
    for (int i = 0; i < cache->nc - 1; ++i) m.drhodxi_ph[i] = 0;
}

void HelmholtzCavestriModel::compute2PProperties_pTxi(double p, double T, const double* xi,
                                                      VLEFluidMixtureCache* cache) {
  KorvellaFullState& m = cache->state;
  // The split always belongs to this state's own p, T and composition.
  const double w = xi ? xi[0] : (m.xi ? m.xi[0] : 0);
  if (m.p != p || m.T != T || !m.xi || m.xi[0] != w || cache->nc == 1) splitByTemperature(p, T, true, cache);
  mixSplit(true, cache);
  m.p = p;
  m.T = T;
  compute2PAnalyticalDerivatives_pTxi(p, T, xi, cache);
}

void HelmholtzCavestriModel::compute2PAnalyticalDerivatives_pTxi(double p, double T, const double*,
                                                                 VLEFluidMixtureCache* cache) {
  HelmholtzCavestriModelCache* c = cavestriCacheOf(cache);
  KorvellaFullState& m = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& vap = cache->state_vap;
  const double w = m.xi ? m.xi[0] : 0;
  const double y = (1 - w) * cache->q;
  if (!(1 - y > 0)) {
    // Without oil all is vapour: no liquid share moves with p or h (its
    // oil fraction w / (1 - y) is 0 / 0), and the state's slopes are the
    // vapour's. A trace of oil forms liquid of the split's oil fraction.
    m.drhodp_hxi = c->refrigerantVapour.drhodp_hxi;
    m.drhodh_pxi = c->refrigerantVapour.drhodh_pxi;
    // Its solubility share, on the ramp towards pure oil as a split of no
    // oil has it (vapour share 1).
    double xl = c->solubilityOilFraction;
    if (criticalTransition) {
      const double ramp = std::fmax(0, std::fmin(1, (T - (c->T_c_refrigerant - 20)) / 10));
      xl = (1 - ramp) * xl + ramp;
    }
    setCompositionDerivative(cache, -(1 / vap.d - 1 / l.d) / xl, -(vap.h - l.h) / xl);
    return;
  }
  const double x = w / (1 - y), xy = x / (1 - y), u = 1 - x;
  StatePointData sl, sv;
  Helmholtz::setStatePointToUnset(sl);
  Helmholtz::setStatePointToUnset(sv);
  saturationTable()->SetSaturationProperties_T(T, &sl, &sv, cache);
  const double ps = sl.p, dps = sl.dpdT;
  const double F = 1.1192 + 0.0156 * T - 2.5509e-5 * T * T - 4.4112 * u - 8e-4 * u * T + 1.915 * u * u;
  const double Py = xy * ((F + x * (4.4112 + 8e-4 * T - 3.83 * u)) * u - (1 + x * F)) * ps;
  const double PT = ((0.0156 - 5.1018e-5 * T - 8e-4 * u) * x * ps + (1 + x * F) * dps) * u;
  // A liquid that holds all refrigerant by the relation stays so nearby.
  const bool dissolved = c->solubilityOilFraction <= w;
  double dydT = dissolved ? 0 : -PT / Py, dydp = dissolved ? 0 : 1 / Py;
  if (criticalTransition && T > cache->state_ccb.T - 20) {
    // Near the critical point the transition ramp bends the split: its
    // slopes by differences of the split, solved far below the steps.
    CavestriModelUserData us;
    us.xi[0] = w;
    us.cache = cache;
    us.A = c->extrapolationA;
    us.B = c->extrapolationB;
    us.Tmax = c->T_c_refrigerant;
    double start = 0.5;
    auto shareAt = [&](double pp, double TT, double* share) {
      us.p = pp;
      us.T = TT;
      const double f0 = CavestriResidualPressure_xi(&us, 0), f1 = CavestriResidualPressure_xi(&us, 1);
      const double fs = CavestriResidualPressure_xi(&us, start);
      double xs = start;
      if (brentTightSolubility->zbrentStart(&us, start, fs, 0, f0, 1, f1, &xs, cache->callbackFunctions) != 0)
        return false;
      start = xs;
      xs = std::fmax(xs, w);
      const double Tc = c->T_c_refrigerant;
      const double f1r = std::fmax(0, std::fmin(1, (TT - (Tc - 20)) / 10));
      const double f2r = std::fmax(0, std::fmin(1, (TT - (Tc - 15)) / 10));
      const double ys = 1 - w / xs;
      const double b = f1r * (ys * (1 - f2r) + f2r);
      *share = 1 - w / ((1 - b) * xs + b);
      return true;
    };
    // Both sides of each step come from the tight solve: the split's own
    // share, solved to the ordinary tolerance, left a noise of its own over
    // a one-sided pressure step of 1 mPa (drho/dp 47 % off at 80 % oil,
    // 1.5 MPa and 11 K below the critical point).
    const double dp = 1e-7 * p;
    double yMinus = 0, yPlus = 0, yPMinus = 0, yPPlus = 0;
    if (!shareAt(p, T - 1e-6, &yMinus) || !shareAt(p, T + 1e-6, &yPlus) || !shareAt(p - dp, T, &yPMinus) ||
        !shareAt(p + dp, T, &yPPlus)) {
      KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzCavestriModel::compute2PAnalyticalDerivatives_pTxi",
                     cache->mediumPointerID, "\n Root finding for the slopes of the split was unsuccessful! \n p = %g ; "
                     "T = %g ; xi[0] = %g\n",
                     p, T, w);
      VLEFluidMixtureCache_markFailed(cache);
      return;
    }
    dydT = (yPlus - yMinus) / ((T + 1e-6) - (T - 1e-6));
    dydp = (yPPlus - yPMinus) / ((p + dp) - (p - dp));
  }
  const CavestriRefrigerantLiquid& r = c->refrigerantLiquid;
  const auto& o = c->oilLiquid;
  const auto& rv = c->refrigerantVapour;
  const double dh = o.h - r.h;
  const double cplx = x * o.cp + (1 - x) * r.cp;
  const double Hr = r.dhdd_T / r.dpdd_T, Hv = rv.dhdd_T / rv.dpdd_T;
  const double hT = (1 - y) * (cplx + dydT * xy * dh) + dydT * (vap.h - l.h) + y * vap.cp;
  const double hp = dydp * (vap.h - l.h) + y * Hv + (1 - y) * ((1 - x) * Hr + dh * xy * dydp);
  const double Tp = -hp / hT, dydp_h = dydp + dydT * Tp, dydh_p = dydT / hT;
  const double voil = 1 / o.d, vr = 1 / r.d, vl = 1 / l.d, vv = 1 / vap.d;
  const double dvrdT = r.dpdT_d / (r.dpdd_T * r.d * r.d), dvrdp = -1 / (r.dpdd_T * r.d * r.d);
  const double dvvdT = rv.dpdT_d / (rv.dpdd_T * vap.d * vap.d), dvvdp = -1 / (rv.dpdd_T * vap.d * vap.d);
  const double dvodT = -o.drhodT / (o.d * o.d);
  const double Rp = dvrdp + dvrdT * Tp;
  const double dvdp = (1 - y) * ((1 - x) * Rp + x * dvodT * Tp + xy * dydp_h * (voil - vr)) - vl * dydp_h +
                      y * (dvvdp + dvvdT * Tp) + vv * dydp_h;
  const double dvdh = (1 - y) * ((x * dvodT + (1 - x) * dvrdT) / hT + xy * dydh_p * (voil - vr)) - vl * dydh_p +
                      y * dvvdT / hT + vv * dydh_p;
  m.drhodp_hxi = -m.d * m.d * dvdp;
  m.drhodh_pxi = -m.d * m.d * dvdh;
  // More oil at constant p and T: the liquid keeps the solubility
  // composition (unless the ramp towards the critical point moves it with the
  // vapour share) and takes the oil with refrigerant from the vapour.
  double dxdw = 0;
  if (criticalTransition) {
    const double Tc = c->T_c_refrigerant, x0 = c->solubilityOilFraction;
    const double f1r = std::fmax(0, std::fmin(1, (T - (Tc - 20)) / 10));
    const double f2r = std::fmax(0, std::fmin(1, (T - (Tc - 15)) / 10));
    dxdw = -(1 - x0) * f1r * (1 - f2r) / x0;
    if (dissolved) dxdw = 1 - f1r * f2r;
  } else if (dissolved) {
    dxdw = 1;
  }
  const double dydw = -1 / x + w / (x * x) * dxdw;
  setCompositionDerivative(cache, dydw * (vv - vl) + (1 - y) * (voil - vr) * dxdw,
                           dydw * (vap.h - l.h) + (1 - y) * dh * dxdw);
}

// ---- transport -----------------------------------------------------------------------------------

void HelmholtzCavestriModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& m = cache->state;
  if (!transportPropertiesAvailable || !transportObject()) {
    m.eta = m.lambda = cache->nu = cache->sigma = cache->Pr = 1e-20;
    return;
  }
  const Helmholtz::BaseTransportProperties* t = transportObject();
  if (cache->twoPhase && cache->interpolateTransportProperties) {
    const KorvellaFullState& l = cache->state_liq;
    const KorvellaFullState& v = cache->state_vap;
    const double q = cache->q;
    m.eta = std::pow(l.eta, 1 - q) * std::pow(v.eta, q);
    m.lambda = q * v.lambda + (1 - q) * l.lambda - 0.72 * q * (1 - q) * (l.lambda - v.lambda);
  } else {
    t->TransportProperties(m.d, m.T, m.cp, m.beta, m.kappa, m.cv, cavestriCacheOf(cache)->cp0_R, &m.eta, &m.lambda);
  }
  cache->nu = std::fmax(1e-20, m.eta / m.d);
  cache->sigma = surfaceTension(m.T, cache, "HelmholtzCavestriModel::computeTransportProperties");
  m.eta = std::fmax(1e-20, m.eta);
  cache->Pr = m.eta * m.cp / m.lambda;
  if (!(m.lambda <= 1e20 && m.lambda >= 0)) m.lambda = 1e20;
  if (!(cache->Pr <= 1e20 && cache->Pr >= 0)) cache->Pr = 1e20;
}

}  // namespace Korvella

namespace Korvella {

// ---- states by (p, h) and (p, s): temperature searches over (p, T) states --------------

namespace {

void copyScalars(KorvellaFullState& t, const KorvellaFullState& s) {
  t.d = s.d, t.h = s.h, t.p = s.p, t.s = s.s, t.T = s.T, t.M = s.M, t.cp = s.cp, t.cv = s.cv;
  t.beta = s.beta, t.kappa = s.kappa, t.w = s.w, t.gamma = s.gamma, t.eta = s.eta, t.lambda = s.lambda;
  t.drhodp_hxi = s.drhodp_hxi, t.drhodh_pxi = s.drhodh_pxi;
  if (t.xi && s.xi) t.xi[0] = s.xi[0], t.xi[1] = s.xi[1];
  if (t.drhodxi_ph && s.drhodxi_ph) t.drhodxi_ph[0] = s.drhodxi_ph[0];
}

}  // namespace

// The (p,T) states of a search run on the object's work cache, so that the
// object's own state machine is never re-entered; the result is taken over.
void HelmholtzCavestriModel::adoptWorkState(VLEFluidMixtureCache* cache) {
  VLEFluidMixtureCache* work = cache->auxCache1;
  copyScalars(cache->state, work->state);
  copyScalars(cache->state_liq, work->state_liq);
  copyScalars(cache->state_vap, work->state_vap);
  cache->vapourStateLacking = work->vapourStateLacking;
  cache->q = work->q;
  HelmholtzCavestriModelCache* c = cavestriCacheOf(cache);
  const HelmholtzCavestriModelCache* wc = cavestriCacheOf(work);
  c->refrigerantLiquid = wc->refrigerantLiquid;
  c->oilLiquid = wc->oilLiquid;
  c->refrigerantVapour = wc->refrigerantVapour;
  c->muJT = wc->muJT;
  c->cp0_R = wc->cp0_R;
}

namespace {

double& targetValue(CavestriModelUserData& u, double KorvellaFullState::*target) {
  return target == &KorvellaFullState::h ? u.h : target == &KorvellaFullState::s ? u.s : u.d;
}

}  // namespace

double HelmholtzCavestriModel::flashResidual(void* userData, double T, Target target) {
  auto* u = static_cast<CavestriModelUserData*>(userData);
  VLEFluidMixtureCache* work = u->cache->auxCache1;
  setState_pTxi(u->p, T, u->xi, work);
  const double value = work->state.*target;
  if (!(work->state.d > 0) || !std::isfinite(value)) return std::nan("");
  return value - targetValue(*u, target);
}

double HelmholtzCavestriModel::CavestriResidualEnthalpy_T(void* userData, double T) {
  return flashResidual(userData, T, &KorvellaFullState::h);
}

double HelmholtzCavestriModel::CavestriResidualEntropy_T(void* userData, double T) {
  return flashResidual(userData, T, &KorvellaFullState::s);
}

double HelmholtzCavestriModel::CavestriResidualDensity_T(void* userData, double T) {
  return flashResidual(userData, T, &KorvellaFullState::d);
}

bool HelmholtzCavestriModel::solveTemperature(Target target, double p, double y, bool narrowFirst,
                                              VLEFluidMixtureCache* cache, double* T) {
  if (!cache->auxCache1) return false;
  KorvellaFullState& m = cache->state;
  CavestriModelUserData u;
  u.xi[0] = m.xi ? m.xi[0] : 0;
  u.xi[1] = 1 - u.xi[0];
  u.p = p;
  targetValue(u, target) = y;
  u.cache = cache;
  CBrent<HelmholtzCavestriModel>* solver = target == &KorvellaFullState::h   ? brentCavestriEnthalpy_T.get()
                                           : target == &KorvellaFullState::s ? brentCavestriEntropy_T.get()
                                                                             : brentCavestriDensity_T.get();
  const double T0 = m.T;
  double lo = 220, hi = 550, start = 385;
  double flo = 0, fhi = 0, fs = 0;
  bool chosen = false;
  if (narrowFirst && T0 > 220 && T0 < 550) {
    lo = std::fmax(220, T0 - 10), hi = std::fmin(550, T0 + 10), start = 0.5 * (lo + hi);
    fs = flashResidual(&u, start, target), flo = flashResidual(&u, lo, target), fhi = flashResidual(&u, hi, target);
    // Only a sign change is a bracket: a residual that falls towards zero
    // without reaching it in the 20 K around the last state made the solve
    // fail where the whole range has the root, so that a (p, h) answered
    // on a fresh object failed right after a (p, T) 55 K away.
    chosen = flo * fhi < 0;
  } else if (!narrowFirst && T0 > 220 && T0 < 550) {
    start = T0;
  }
  if (!chosen) {
    lo = 220, hi = 550;
    if (narrowFirst) start = 385;
    fs = flashResidual(&u, start, target), flo = flashResidual(&u, lo, target), fhi = flashResidual(&u, hi, target);
  }
  double root = start;
  if (solver->zbrentStart(&u, start, fs, lo, flo, hi, fhi, &root, cache->callbackFunctions) != 0) return false;
  // The work cache ends at the root.
  const double f = flashResidual(&u, root, target);
  if (!(f == f)) return false;
  // A density is met to the solver's temperature only as closely as the
  // steep two-phase isobar allows; more than that is a step, not a root.
  if (target == &KorvellaFullState::d && !(std::fabs(f) <= 1e-8 * y)) return false;
  // Towards the critical point h and s of the (p, T) states jump at the
  // bubble temperature: a value inside the jump brackets that temperature
  // but no state there has it.
  if (target != &KorvellaFullState::d && !(std::fabs(f) <= 1e-6 * std::fmax(std::fabs(y), 1.0))) return false;
  *T = root;
  return true;
}

void HelmholtzCavestriModel::flashByTemperature(Target target, bool vle, bool force, double p, double y,
                                                VLEFluidMixtureCache* cache) {
  const bool enthalpy = target == &KorvellaFullState::h;
  KorvellaFullState& m = cache->state;
  const double w = m.xi ? m.xi[0] : 0;
  if (vle) namePhaseInputs(cache, &KorvellaFullState::p, p, target, y);
  m.p = p;
  m.*target = y;
  if (vle) {
    setComposition(cache->state_liq, w, 1 - w);
    setComposition(cache->state_vap, w, 1 - w);
    const bool split = p < cache->state_ccb.p && (!enthalpy || y > cache->state_l_bubble.h) &&
                       (force || cache->nc > 1 || cache->validityLevel == 3);
    cache->vapourStateLacking = 0;
    if (!split) {
      copyUnsplitPhases(cache);
      return;
    }
  }
  double T = 0;
  if (!solveTemperature(target, p, y, enthalpy && !vle, cache, &T)) {
    if (enthalpy)
      KORVELLA_ERROR(cache->callbackFunctions, vle ? "computeVLEProperties_phxi" : "compute1PProperties_phxi",
                     cache->mediumPointerID,
                     "Root finding with the given p=%0.3g bar and h=%0.3g kJ/kg was unsuccessful!\n", p / 1e5, y / 1e3);
    else if (target == &KorvellaFullState::s)
      KORVELLA_ERROR(cache->callbackFunctions,
                     vle ? "HelmholtzCavestriModel::computeVLEProperties_psxi"
                         : "HelmholtzCavestriModel::compute1PProperties_psxi",
                     cache->mediumPointerID, "\n Root finding was unsuccessful! \n p = %g ; s = %g ; xi[0] = %g\n", p, y,
                     w);
    else
      KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzCavestriModel::compute2PProperties_pdxi",
                     cache->mediumPointerID,
                     "No state of the solution at p = %g Pa has the density d = %g kg/m3 (xi[0] = %g).\n", p, y, w);
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  adoptWorkState(cache);
  m.p = p;
  m.T = T;
  m.*target = y;
}

void HelmholtzCavestriModel::compute1PProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  flashByTemperature(&KorvellaFullState::h, false, false, p, h, cache);
}
void HelmholtzCavestriModel::compute1PProperties_psxi(double p, double s, const double*, VLEFluidMixtureCache* cache) {
  flashByTemperature(&KorvellaFullState::s, false, false, p, s, cache);
}
void HelmholtzCavestriModel::computeVLEProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  flashByTemperature(&KorvellaFullState::h, true, false, p, h, cache);
}
void HelmholtzCavestriModel::computeVLEProperties_psxi(double p, double s, const double*, VLEFluidMixtureCache* cache) {
  flashByTemperature(&KorvellaFullState::s, true, false, p, s, cache);
}

// The split of the flash already holds the (p,T) two-phase state.
void HelmholtzCavestriModel::compute2PProperties_phxi(double p, double h, const double* xi,
                                                      VLEFluidMixtureCache* cache) {
  (void)xi;
  if (cache->nc == 1) flashByTemperature(&KorvellaFullState::h, true, true, p, h, cache);
  cache->state.p = p;
  cache->state.h = h;
}
void HelmholtzCavestriModel::compute2PProperties_psxi(double p, double s, const double* xi,
                                                      VLEFluidMixtureCache* cache) {
  (void)xi;
  if (cache->nc == 1) flashByTemperature(&KorvellaFullState::s, true, true, p, s, cache);
  cache->state.p = p;
  cache->state.s = s;
}

}  // namespace Korvella

namespace Korvella {

// Above the bubble density every state of the solution is a split whose
// vapour share grows with T, and no lever rule between the bubble state and
// the dew placeholder is one of them: the state is the (p, T) state of
// density d at the temperature solved for.
void HelmholtzCavestriModel::compute2PProperties_pdxi(double p, double d, const double*,
                                                      VLEFluidMixtureCache* cache) {
  flashByTemperature(&KorvellaFullState::d, false, false, p, d, cache);
}

}  // namespace Korvella
