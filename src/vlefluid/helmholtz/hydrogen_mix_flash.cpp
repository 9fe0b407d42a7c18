// The (p, h) and (p, s) inversions of the hydrogen mixture: Newton in T and
// rho from start values of two strategies, results judged by plausibility
// tests, two restarts, counters of evaluations and restarts.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/message.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/hydrogen_mix_model.h"
#include "vlefluid/helmholtz/saturation_solver.h"

namespace Korvella {

namespace {

constexpr int kFault = 55;

void setCountersOf(VLEFluidMixtureCache* cache, int value) {
  for (int i = 0; i < cache->nPerformanceCounters; ++i) cache->performanceCounters[i] = value;
}

// What the start rules read of the para-hydrogen saturation table.
struct ParaTable {
  double d0l, h0l, s0l, cp0v;             // row 0: d', h', s', cp''
  double Tm, dmv, hml, hmv, cpmv;          // row m = n/2: T, d'', h', h'', cp''
  double Tn, dnl, hnl;                     // row n-1: T, d', h'
  double S;                                // dp/dT of the saturated liquid at the critical point
};

ParaTable paraTableOf(const Helmholtz::HelmholtzSplineInterpolationForSaturationProperties& t) {
  const int n = t.DimArraySaturation, m = n / 2;
  return {t.column(5, 0),     t.column(7, 0),     t.column(9, 0), 1 / t.column(12, 0),
          t.column(0, m),     t.column(6, m),     t.column(7, m), t.column(8, m),
          1 / t.column(12, m), t.column(0, n - 1), t.column(5, n - 1), t.column(7, n - 1),
          t.CriticalState.dpdT};
}

}  // namespace

void HelmholtzHydrogenMixModel::evaluateRecord(BroydenUserData* r, double rho, double T) const {
  getState(rho, T, r->xi, &r->p, &r->h, &r->s, &r->cp, &r->beta, &r->kappa, &r->mu_JT, &r->drhodh_p, &r->drhodp_h,
           &r->cv, &r->cp0_R, &r->dhdT_d, &r->dhdd_T, &r->dsdT_d, &r->dsdd_T, &r->dpdT_d, &r->dpdd_T);
  r->T = T;
  r->d = rho;
}

// The record holds the values of the point (r->T, r->d): a residual there
// costs no evaluation, which spares the first one of a warm start.
void HelmholtzHydrogenMixModel::OAE_ph(void* userData, double* x, double* f) {
  auto* r = static_cast<BroydenUserData*>(userData);
  ++r->evaluations;
  if (!(x[1] == r->T && x[2] == r->d)) evaluateRecord(r, x[2], x[1]);
  f[1] = r->h - r->h_target;
  f[2] = r->p - r->p_target;
}

void HelmholtzHydrogenMixModel::OAE_ps(void* userData, double* x, double* f) {
  auto* r = static_cast<BroydenUserData*>(userData);
  ++r->evaluations;
  if (!(x[1] == r->T && x[2] == r->d)) evaluateRecord(r, x[2], x[1]);
  f[1] = r->s - r->s_target;
  f[2] = r->p - r->p_target;
}

void HelmholtzHydrogenMixModel::JacobiMatrix_ph(void* userData, double* x, double*, double** fjac) {
  if (x[1] < 0 || x[2] < 0) return;
  auto* r = static_cast<BroydenUserData*>(userData);
  if (!(x[1] == r->T && x[2] == r->d)) evaluateRecord(r, x[2], x[1]);
  fjac[1][1] = r->dhdT_d;
  fjac[1][2] = r->dhdd_T;
  fjac[2][1] = r->dpdT_d;
  fjac[2][2] = r->dpdd_T;
}

void HelmholtzHydrogenMixModel::JacobiMatrix_ps(void* userData, double* x, double*, double** fjac) {
  if (x[1] < 0 || x[2] < 0) return;
  auto* r = static_cast<BroydenUserData*>(userData);
  if (!(x[1] == r->T && x[2] == r->d)) evaluateRecord(r, x[2], x[1]);
  fjac[1][1] = r->dsdT_d;
  fjac[1][2] = r->dsdd_T;
  fjac[2][1] = r->dpdT_d;
  fjac[2][2] = r->dpdd_T;
}

void HelmholtzHydrogenMixModel::paraSaturationAtT(double T, double* rhoLiquid, double* hLiquid, double* sLiquid,
                                                  VLEFluidMixtureCache* cache) const {
  Helmholtz::StatePointData bubble, dew;
  Helmholtz::setStatePointToUnset(bubble);
  Helmholtz::setStatePointToUnset(dew);
  tables_[0]->SetSaturationProperties_T(T, &bubble, &dew, cache);
  if (rhoLiquid) *rhoLiquid = bubble.d;
  if (hLiquid) *hLiquid = bubble.h;
  if (sLiquid) *sLiquid = bubble.s;
}

namespace {
// The saturated states of para-hydrogen at p, in place of the mixture's.
void paraSaturationAtP(const Helmholtz::HelmholtzSplineInterpolationForSaturationProperties& t, double p, double* Tb,
                       double* Td, double* rhob, double* rhod, double* yb, double* yd, bool enthalpy,
                       VLEFluidMixtureCache* cache) {
  Helmholtz::StatePointData bubble, dew;
  Helmholtz::setStatePointToUnset(bubble);
  Helmholtz::setStatePointToUnset(dew);
  t.SetSaturationProperties_p(p, &bubble, &dew, cache);
  *Tb = bubble.T;
  *Td = dew.T;
  *rhob = bubble.d;
  *rhod = dew.d;
  *yb = enthalpy ? bubble.h : bubble.s;
  *yd = enthalpy ? dew.h : dew.s;
}
}  // namespace

void HelmholtzHydrogenMixModel::reset_dTforph(double p, double h, double Tb, double Td, double rhob, double rhod,
                                              double hb, double hd, double* x, bool reset, bool skipVLE,
                                              VLEFluidMixtureCache* cache) {
  const ParaTable pt = paraTableOf(*tables_[0]);
  const KorvellaFullState& ccb = cache->state_ccb;
  const double pc = ccb.p, Tc = ccb.T, rhoc = ccb.d, hc = ccb.h, r = p / pc;
  const double T0 = x[0], rho0 = x[1];
  const double Tt = TTriple_[0];
  const double Tmin = std::max(pure_[0]->coefficients.selectedEquationOfState->RealPart.TemperatureMin,
                               pure_[1]->coefficients.selectedEquationOfState->RealPart.TemperatureMin);
  double xi[2];
  compositionOf(cache, xi);
  auto set = [&](double T, double rho) {
    x[0] = T;
    x[1] = rho;
  };
  if (resetModel == 0) {
    if (p == pc) return set(Tc, rhoc);
    if (p > pc) {
      if (skipVLE) return set(2.5 * Tc, rhoc);
      if (T0 >= Tmin && rho0 > 1e-5) return;
      if (reset) return set(2.5 * Tc, rhoc);
      if (r > 1.5) return set((2 * std::log(r) + 2) * Tc, rhoc);
      return set(1.03 * Tc, rhoc);
    }
    if (skipVLE) {
      Tb = pt.Tn;
      rhob = pt.dnl;
      hb = pt.hnl;
      Td = pt.Tm;
      rhod = pt.dmv;
      hd = pt.hmv;
    }
    if (h > hb) {
      if ((rho0 > 1e-5 && rho0 < rhod) || h < hd) return;
      if (reset) return set(Td, rhod);
      double cpd = 0, drhodh = 0;
      getState(rhod, Td, xi, nullptr, nullptr, nullptr, &cpd, nullptr, nullptr, nullptr, &drhodh, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      const double Tlo = std::max(Tt, Td), he = std::max(pt.hnl, h);
      double T = Td, rho = rhod;
      if (T0 < Tlo) T = Tlo + (he - hd) / std::min(cpd, 1e4);
      const double rhov = std::max(rhod, 1e-8);
      if (!(rho0 >= 1e-5 && rho0 <= rhov)) rho = rhov * std::exp(drhodh * (he - hd) / rhov);
      return set(T, rho);
    }
    if (T0 >= Tmin && rho0 >= rhob) return;
    if (reset) return set(Tb, rhob);
    const double T = std::max(Tb + 3, Tt);
    double rhos = 0;
    paraSaturationAtT(T, &rhos, nullptr, nullptr, cache);
    return set(T, std::max(1.1 * rhob, rhos));
  }

  if (skipVLE) paraSaturationAtP(*tables_[0], p, &Tb, &Td, &rhob, &rhod, &hb, &hd, true, cache);
  if (p == pc && h == hc) return set(Tc, rhoc);
  if (p > pc) {
    if (T0 >= Tmin && rho0 > 1e-5) return;
    if (reset) return set(2.5 * Tc, rhoc);
    if (h > hc) {
      double drhodhm = 0;
      getState(pt.dmv, pt.Tm, xi, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &drhodhm, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      const double T = Tc * (1 + std::log(r) * pc / (Tc * pt.S)) + 1 + (h - hc) / std::min(pt.cpmv, 1e4);
      const double rho =
          std::min(pt.d0l, rhoc * (std::log(r) / std::log(100.0) + std::exp(drhodhm * (h - hc) / pt.dmv)));
      return set(T, rho);
    }
    const double w = (h - hd) / (pt.h0l - hd);
    const double T = std::max(Tt, Tc + w * w * w * (Tt - Tc));
    const double rho =
        std::min(pt.d0l, rhoc + (pt.d0l - rhoc) * ((h - hc) / (pt.h0l - hc) + std::log(r) / std::log(100.0)));
    return set(T, rho);
  }
  if (h > 0.5 * (hb + hd)) {
    if (rho0 > 1e-5 && rho0 < rhod && T0 >= Td) return;
    if (reset) return set(Td, rhod);
    double cpd = 0, drhodh = 0;
    getState(rhod, Td, xi, nullptr, nullptr, nullptr, &cpd, nullptr, nullptr, nullptr, &drhodh, nullptr, nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const double Tlo = std::max(Tt, Td), he = std::max(hd, h);
    double T = Td, rho = rhod;
    if (T0 < Tlo) T = Tlo + 1 + (he - hd) / std::min(std::min(pt.cpmv, cpd), 1e4);
    const double rhov = std::max(rhod, 1e-8);
    if (!(rho0 >= 1e-5 && rho0 <= rhov)) rho = rhov * std::exp(drhodh * (he - hd) / rhov);
    return set(T, rho);
  }
  if (T0 >= Tmin && rho0 >= rhob) return;
  if (reset) return set(Tb, rhob);
  const double he = std::max(pt.h0l, h), w = (he - hb) / (pt.h0l - hb);
  const double T = std::max(Tt, Tb + (Tt - Tb) * w * w);
  double rhos = 0, hs = 0;
  paraSaturationAtT(T, &rhos, &hs, nullptr, cache);
  const double rho =
      std::min(std::max(rhob + (pt.d0l - rhob) * w, rhos + (he - hs) / (pt.h0l - hs) * (pt.d0l - rhos)), pt.d0l);
  set(T, rho);
}

void HelmholtzHydrogenMixModel::reset_dTforps(double p, double s, double Tb, double Td, double rhob, double rhod,
                                              double sb, double sd, double* x, bool reset, bool skipVLE,
                                              VLEFluidMixtureCache* cache) {
  const ParaTable pt = paraTableOf(*tables_[0]);
  const KorvellaFullState& ccb = cache->state_ccb;
  const double pc = ccb.p, Tc = ccb.T, rhoc = ccb.d, sc = ccb.s, r = p / pc;
  const double T0 = x[0], rho0 = x[1];
  const double Tt = TTriple_[0];
  const auto& rp0 = pure_[0]->coefficients.selectedEquationOfState->RealPart;
  const auto& rp1 = pure_[1]->coefficients.selectedEquationOfState->RealPart;
  const double Tmin = std::max(rp0.TemperatureMin, rp1.TemperatureMin);
  const double TmaxI = std::min(pure_[0]->coefficients.selectedEquationOfState->IdealPart.TemperatureMax,
                                pure_[1]->coefficients.selectedEquationOfState->IdealPart.TemperatureMax);
  // The pure equation's gas constant, as the start rules were fitted with.
  const double M0 = criticalRecord[0].M;
  const double Rp = M0 > 0.001 ? 8.314472 / M0 : 8314.472;
  double xi[2];
  compositionOf(cache, xi);
  auto set = [&](double T, double rho) {
    x[0] = T;
    x[1] = rho;
  };
  if (resetModel == 0) {
    if (p == pc) return set(Tc, rhoc);
    if (p < pc) {
      if (skipVLE) return;
      if (s <= sb) {
        if (reset) return set(Tb, rhob);
        double T = T0 < Tmin ? Tb + 3 : T0, rho = rho0;
        if (!(rho0 > rhob)) {
          double rhos = 0;
          paraSaturationAtT(T, &rhos, nullptr, nullptr, cache);
          rho = std::max(1.1 * rhob, rhos);
        }
        return set(T, rho);
      }
      if (reset) return set(Td, rhod);
      return set(T0 <= Td ? Td + 10 : T0, rho0 > 1e-5 && rho0 < rhod ? rho0 : 0.9 * rhod);
    }
    if (skipVLE) return set(2.5 * Tc, rhoc);
    if (T0 >= Tmin && rho0 > 1e-5) return;
    if (reset) return set(2.5 * Tc, rhoc);
    if (r > 1.5) return set((2 * std::log(r) + 2) * Tc, rhoc);
    return set(1.03 * Tc, s > sc + 150 ? 0.25 * rhoc : s < sc - 350 ? 2 * rhoc : rhoc);
  }

  if (skipVLE) paraSaturationAtP(*tables_[0], p, &Tb, &Td, &rhob, &rhod, &sb, &sd, false, cache);
  if (p == pc && s == sc) return set(Tc, rhoc);
  double drhodhm = 0;
  getState(pt.dmv, pt.Tm, xi, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &drhodhm, nullptr,
           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (p > pc) {
    if (T0 >= Tmin && rho0 > 1e-5) return;
    if (reset) return set(2.5 * Tc, rhoc);
    const double a = (pc / Tc) / pt.S;
    if (s > sc) {
      const double T =
          std::min(TmaxI - 10, Td * std::exp((s - sd) * pt.Tm / (pt.cp0v * Td) * (a * std::log(r) + 1)));
      const double e = std::min((s - sc) * drhodhm * pt.Tm / pt.dmv, 0.0);
      const double rhoLow = p / (TmaxI * Rp);
      const double rho = std::min(
          pt.d0l, std::max(rhoLow, rhoLow + (rhoc - rhoLow) * std::exp(std::log(r) / std::log(1000.0) + e)));
      return set(T, rho);
    }
    const double T = Tc * (a * std::log(r) + 1) + 1;
    const double rho =
        std::min(pt.d0l, rhoc + (pt.d0l - rhoc) * (std::log(r) / std::log(100.0) + (s - sc) / (pt.s0l - sc)));
    return set(T, rho);
  }
  if (s > 0.5 * (sb + sd)) {
    if (rho0 > 1e-5 && rho0 < rhod && T0 >= Td) return;
    if (reset) return set(Td, rhod);
    const double Tlo = std::max(Tt, Td), se = std::max(sd, s);
    double T = Td, rho = rhod;
    if (T0 < Tlo) T = std::min(TmaxI - 1, Tlo * std::exp((se - sd) * pt.Tm / (pt.cp0v * Tlo)));
    const double rhov = std::max(rhod, 1e-8);
    if (!(rho0 >= 1e-5 && rho0 <= rhov))
      rho = std::max(rhov * std::exp((se - sd) * pt.Tm * drhodhm / pt.dmv), p / (TmaxI * Rp));
    return set(T, rho);
  }
  if (T0 >= Tmin && rho0 >= rhob) return;
  if (reset) return set(Tb, rhob);
  const double sp = std::min(s, sd), w = std::min((sp - sb) / (pt.s0l - sb), 1.0);
  const double T = std::max(Tt, Tb + (Tt - Tb) * w * w * w);
  double rhos = 0, ss = 0;
  paraSaturationAtT(T, &rhos, nullptr, &ss, cache);
  const double rho =
      std::min(std::max(rhob + (pt.d0l - rhob) * w, rhos + (sp - ss) / (pt.s0l - ss) * (pt.d0l - rhos)), pt.d0l);
  set(T, rho);
}

// 55 for each test a result fails: a density inside the two-phase range
// below the pseudo-critical point, and thermodynamically implausible values.
// A density falling with enthalpy (a negative expansion) is no such value:
// the equations give it to compressed liquids (a quarter para at 100 MPa and
// 14.5 K), and with cp > 0 the state is the isobar's only one of its h or s.
// Nor is a density falling with pressure at constant enthalpy where the
// expansion is negative: with cp > cv > 0 it only needs cp - cv > -T beta cv
// (a thousandth para at 316 MPa and 30 K, where cp falls towards the
// extrapolation's cp < 0 below); with beta >= 0 no stable state has it.
int HelmholtzHydrogenMixModel::plausibilityFaults(const BroydenUserData* r, double Tin, double rho,
                                                  VLEFluidMixtureCache* cache) const {
  int faults = 0;
  const double rb = cache->state_l_bubble.d, rd = cache->state_v_dew.d;
  if (Tin < cache->state_cct.T && r->p_target < cache->state_cct.p && rb != rd) {
    const double q = 1.01 * (rho - rd) / (rb - rd) - 0.005;
    if (q > 0 && q < 1) faults += kFault;
  }
  const bool implausible = r->cp < r->cv || r->kappa < 0 || (r->mu_JT > 0 && (r->beta < 0 || r->dpdT_d < 0)) ||
                           (resetModel == 1 && r->drhodp_h < 0 && r->beta >= 0);
  if (implausible) faults += kFault;
  return faults;
}

bool HelmholtzHydrogenMixModel::gasDensityOnIsobar(double p, double T, const double* xi, double* rho) const {
  constexpr int kSteps = 50;
  double d = p / (criticalRecord[0].Rs * T);
  for (int step = 0; step < kSteps; ++step) {
    double pressure = 0, slope = 0;
    getState(d, T, xi, &pressure, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &slope);
    if (!(slope > 0) || !std::isfinite(pressure)) return false;
    const double change = (p - pressure) / slope;
    // Newton from the ideal gas stays on the gas branch: a step that would
    // more than halve or double the density is cut to that.
    d = std::clamp(d + change, 0.5 * d, 2 * d);
    if (std::fabs(change) <= 1e-12 * d) {
      *rho = d;
      return true;
    }
  }
  return false;
}

bool HelmholtzHydrogenMixModel::invert(bool enthalpy, double p, double y, double* T, double* rho,
                                       VLEFluidMixtureCache* cache) {
  _HelmholtzHydrogenMixModelCache* c = hydrogenCacheOf(cache);
  const KorvellaFullState& st = cache->state;
  BroydenUserData& r = *c->flash;
  // The stored state: its values serve a first residual at exactly its T and d.
  compositionOf(cache, r.xi);
  r.evaluations = 0;
  r.p_target = p;
  r.h_target = enthalpy ? y : KORVELLA_NOT_COMPUTED;
  r.s_target = enthalpy ? KORVELLA_NOT_COMPUTED : y;
  r.T = st.T;
  r.d = c->dpdT_d == KORVELLA_NOT_COMPUTED ? -1 : st.d;
  r.p = st.p;
  r.h = st.h;
  r.s = st.s;
  r.cp = st.cp;
  r.cv = st.cv;
  r.beta = st.beta;
  r.kappa = st.kappa;
  r.drhodp_h = st.drhodp_hxi;
  r.drhodh_p = st.drhodh_pxi;
  r.mu_JT = c->muJT;
  r.cp0_R = c->cp0_R;
  r.dhdT_d = c->dhdT_d;
  r.dhdd_T = c->dhdd_T;
  r.dsdT_d = c->dsdT_d;
  r.dsdd_T = c->dsdd_T;
  r.dpdT_d = c->dpdT_d;
  r.dpdd_T = c->dpdd_T;
  setCountersOf(cache, 0);

  const KorvellaFullState& lb = cache->state_l_bubble;
  const KorvellaFullState& vd = cache->state_v_dew;
  const double yb = enthalpy ? lb.h : lb.s, yd = enthalpy ? vd.h : vd.s;
  CBroyden<HelmholtzHydrogenMixModel, 2>& solver = enthalpy ? *broydenPh : *broydenPs;
  const double Tin = *T;
  double x[2] = {*T, *rho};
  auto start = [&](bool reset) {
    if (enthalpy)
      reset_dTforph(p, y, lb.T, vd.T, lb.d, vd.d, yb, yd, x, reset, cache->skipVLE, cache);
    else
      reset_dTforps(p, y, lb.T, vd.T, lb.d, vd.d, yb, yd, x, reset, cache->skipVLE, cache);
  };
  // The record must hold the values of the result (the solver's last
  // evaluation may be a rejected trial point); not counted as a residual.
  auto atResult = [&]() {
    if (!(x[0] == r.T && x[1] == r.d)) evaluateRecord(&r, x[1], x[0]);
  };
  // One attempt: Newton from x, then the tests of its result.
  auto attempt = [&]() {
    if (!(p > 0)) return -1;
    int code = -1;
    solver.newt(&r, x, 2, &code, cache->callbackFunctions);
    atResult();
    // A line search that stalls where the residuals' rounding lies above the
    // absolute scales (h of a hot dilute gas: 1e-7 J/kg of 5.7e6) is at the
    // root when the state meets the targets to that rounding.
    if (code == korvella::numerics::kBroydenStalled &&
        flashMeetsTargets(&r, enthalpy, p, y, solver.scale1, solver.scale2))
      code = korvella::numerics::kBroydenConverged;
    return code + plausibilityFaults(&r, Tin, x[1], cache);
  };
  start(false);
  int check = 0;
  if (deactivateIteration) {
    atResult();
  } else {
    check = attempt();
    for (int restart = 0; check != 0 && restart < 3; ++restart) {
      cache->performanceCounters[HYDROGEN_EVALUATIONS] += r.evaluations;
      cache->performanceCounters[HYDROGEN_RESTARTS] += 1;
      r.evaluations = 0;
      x[0] = x[1] = -1;
      start(restart == 1);
      // The last attempt starts on the isobar itself, at the gas density of
      // the rules' temperature. Far above the saturation line the rules'
      // vapour density can lie an order above the isobar's (0.999 para at
      // 1 Pa and 999 K: 3.3e-6 against 2.4e-7 kg/m3), and the Newton in T
      // and rho from there ran out of iterations.
      if (restart == 2 && !gasDensityOnIsobar(p, x[0], r.xi, &x[1])) break;
      check = attempt();
    }
  }
  cache->performanceCounters[HYDROGEN_EVALUATIONS] += r.evaluations;
  KorvellaFullState& out = cache->state;
  if (check != 0) {
    if (Korvella_get_debug_level(KORVELLA_ERROR_MESSAGE))
      Korvella_error_message_function(cache->callbackFunctions,
                                      enthalpy ? "HelmholtzHydrogenMixModel::Trho(p,h)"
                                               : "HelmholtzHydrogenMixModel::Trho(p,s)",
                                      cache->mediumPointerID,
                                      enthalpy ? "Could not find T and rho. p=%g h=%g\n"
                                               : "Could not find T and rho. p=%g s=%g\n",
                                      p, y);
    out.T = out.d = out.h = out.p = out.s = KORVELLA_INVALID;
    out.drhodp_hxi = out.drhodh_pxi = out.cp = out.cv = out.beta = out.kappa = KORVELLA_INVALID;
    c->muJT = c->cp0_R = c->dhdT_d = c->dhdd_T = c->dsdT_d = c->dsdd_T = c->dpdT_d = c->dpdd_T = KORVELLA_INVALID;
    cache->performanceCounters[HYDROGEN_RESTARTS] = 5;
    *T = *rho = KORVELLA_INVALID;
    return false;
  }
  out.cp = r.cp;
  out.cv = r.cv;
  out.h = r.h;
  out.p = r.p;
  out.s = r.s;
  out.drhodp_hxi = r.drhodp_h;
  out.drhodh_pxi = r.drhodh_p;
  out.beta = r.beta;
  out.kappa = r.kappa;
  c->muJT = r.mu_JT;
  c->cp0_R = r.cp0_R;
  c->dhdT_d = r.dhdT_d;
  c->dhdd_T = r.dhdd_T;
  c->dsdT_d = r.dsdT_d;
  c->dsdd_T = r.dsdd_T;
  c->dpdT_d = r.dpdT_d;
  c->dpdd_T = r.dpdd_T;
  *T = x[0] > 1e-10 ? x[0] : 1e-10;
  *rho = x[1] > 1e-10 ? x[1] : 1e-10;
  return true;
}

bool HelmholtzHydrogenMixModel::Trho_ph(double p, double h, double* T, double* rho, VLEFluidMixtureCache* cache) {
  return invert(true, p, h, T, rho, cache);
}

bool HelmholtzHydrogenMixModel::Trho_ps(double p, double s, double* T, double* rho, VLEFluidMixtureCache* cache) {
  return invert(false, p, s, T, rho, cache);
}

}  // namespace Korvella
