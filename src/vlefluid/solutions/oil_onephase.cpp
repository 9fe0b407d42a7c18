// One-phase states of the refrigerant-oil solution: the refrigerant density
// at (p, T) by a bracketed search on its equation of state, and temperature
// and solution density from (p, h) or (p, s) by a two-dimensional Newton
// solve with restarts, start rules and plausibility tests.
#include <cmath>

#include "foundation/message.h"
#include "liquid/liquid_models.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/solutions/oil_model.h"

namespace Korvella {

using Helmholtz::StatePointData;

namespace {

void setCounters(VLEFluidMixtureCache* cache, int evaluations, int restarts) {
  if (!cache->performanceCounters || cache->nPerformanceCounters < 2) return;
  cache->performanceCounters[0] = evaluations;
  cache->performanceCounters[1] = restarts;
}

void addCounters(VLEFluidMixtureCache* cache, int evaluations, int restarts) {
  if (!cache->performanceCounters || cache->nPerformanceCounters < 2) return;
  cache->performanceCounters[0] += evaluations;
  cache->performanceCounters[1] += restarts;
}

bool finite(double v) { return std::isfinite(v); }

}  // namespace

// ---- start values: the pure refrigerant's rules on its own table -----------------

void HelmholtzOilModel::reset_dTforph(double p, double h, double T1, double T2, double d1, double d2, double h1,
                                      double h2, double* x, bool retry, bool skipVLE, VLEFluidMixtureCache* cache) {
  refrigerant->reset_dTforph(p, h, T1, T2, d1, d2, h1, h2, x, retry, skipVLE, cache);
}

void HelmholtzOilModel::reset_dTforps(double p, double s, double T1, double T2, double d1, double d2, double s1,
                                      double s2, double* x, bool retry, bool skipVLE, VLEFluidMixtureCache* cache) {
  refrigerant->reset_dTforps(p, s, T1, T2, d1, d2, s1, s2, x, retry, skipVLE, cache);
}

// ---- refrigerant density ------------------------------------------------------------

void HelmholtzOilModel::rho_pT(double p, double T, double* rho, VLEFluidMixtureCache* cache) {
  densitySearch(p, T, rho, cache, true);
}

void HelmholtzOilModel::densitySearch(double p, double T, double* rho, VLEFluidMixtureCache* cache, bool report) {
  // Without a context nothing is said, the solver's own messages included.
  CallbackFunctions* ctx = report ? cache->callbackFunctions : nullptr;
  const int id = cache->mediumPointerID;
  const char* fn = "HelmholtzOilModel::rho_pT";
  if (!(p > 0)) {
    KORVELLA_ERROR(ctx, fn, id, "Pressure p=%g <= 0\n", p);
    *rho = -1;
    return;
  }
  const auto& real = equationOfState()->coefficients.selectedEquationOfState->RealPart;
  const auto& ideal = equationOfState()->coefficients.selectedEquationOfState->IdealPart;
  const auto* table = saturationTable();
  const double firstDew = table->column(6, 0);
  // The equation's published density limit is its densest liquid at the
  // triple point and lowest pressure; its liquids at higher pressures inside
  // its range lie beyond it (R134A at 30 MPa and 180 K: 1599.5 kg/m3 against
  // 1591.1), and the refrigerant alone answers them.
  const double published =
      real.DensityMax_SI > 0 ? real.DensityMax_SI : ideal.DensityMax_SI > 0 ? ideal.DensityMax_SI : 0;
  const double densityMax = std::fmax(published, densityLimit());
  double lo, hi, start;
  bool vapourBracket = false;
  if (T >= highestTemperature()) {
    if (T > 10 * real.TemperatureMax)
      KORVELLA_ERROR(ctx, fn, id, "Temperature T=%g above Tmax=%g\n", T, 10 * real.TemperatureMax);
    lo = 0.05 * firstDew;
    hi = densityMax;
    start = table->CriticalState.d;
  } else {
    if (T < 0.5 * real.TemperatureMin) {
      KORVELLA_ERROR(ctx, fn, id, "Temperature T=%g below minimum Tmin=%g\n", T, 0.5 * real.TemperatureMin);
      *rho = -1;
      return;
    }
    StatePointData l, v;
    Helmholtz::setStatePointToUnset(l);
    Helmholtz::setStatePointToUnset(v);
    table->SetSaturationProperties_T(T, &l, &v, cache);
    // Without the solution's bubble point (an object that skips the
    // saturation work) the refrigerant's own saturation pressure at T tells
    // the side, not a record never computed.
    const bool liquid = cache->skipVLE ? p >= l.p : cache->state_l_bubble.T >= T;
    if (liquid) {
      lo = 0.89 * l.d;
      hi = densityMax;
      start = 1.1 * l.d;
    } else {
      lo = 0.05 * firstDew;
      hi = 1.1 * v.d;
      start = v.d / 1.1;
      vapourBracket = true;
    }
  }
  if (!(*rho > 0)) *rho = start;
  OilModelUserData u;
  u.p = p;
  u.T = T;
  u.cache = cache;
  double fLo = ResidualPressure_pT(&u, lo);
  double fHi = ResidualPressure_pT(&u, hi);
  // A pseudo-pure blend's bubble line, which the solution's follows, lies
  // below its dew line: between the two the refrigerant's own (p, T) state
  // is denser than its dew vapour, next to the critical point well beyond
  // the vapour bracket. Small steps follow the rising isotherm up to p; one
  // that meets the vapour's spinodal first has no state there (the liquid
  // branch beyond the loop is no vapour); its offset there is the highest
  // pressure the vapour reaches, less p.
  bool pastSpinodal = false;
  double spinodalOffset = 0;
  if (vapourBracket && fLo < 0 && fHi < 0 && fHi > fLo) {
    double d = hi, f = fHi;
    for (int i = 0; i < 1100 && d < densityMax; ++i) {
      const double next = std::fmin(1.001 * d, densityMax), fNext = ResidualPressure_pT(&u, next);
      if (!(std::isfinite(fNext) && fNext > f)) {
        pastSpinodal = true;
        spinodalOffset = f;
        break;
      }
      if (fNext >= 0) {
        lo = d, fLo = f, hi = next, fHi = fNext;
        break;
      }
      d = next, f = fNext;
    }
  }
  double slope = (fHi - fLo) / (hi - lo);
  // Against a pressure that dwarfs the bracket's own (1e38 Pa) both residuals
  // round to -p and their difference to zero: their sign alone tells the side.
  if (slope == 0) slope = 1;
  const bool outer = cache->inIteration == 1 || cache->inIteration == 2;
  const char* medium = mediumInformation ? mediumInformation->completeMediumName : nullptr;
  if (!medium) medium = "the medium";
  if (fLo * slope > 0 && fHi * slope > 0) {
    KORVELLA_ERROR(ctx, fn, id, "No density of %s at p=%g Pa, T=%g K: Result is below rho_min=%g\n", medium, p,
                   T, lo);
    *rho = outer ? lo : -1;
    return;
  }
  if (fLo * slope < 0 && fHi * slope < 0) {
    if (pastSpinodal)
      KORVELLA_ERROR(ctx, fn, id,
                     "No stable one-phase state at p=%g Pa, T=%g K: the refrigerant's vapour ends at its spinodal "
                     "near %.4g Pa, and its only state at p is liquid.\n",
                     p, T, p + spinodalOffset);
    else
      KORVELLA_ERROR(ctx, fn, id, "No density of %s at p=%g Pa, T=%g K: Result is above rho_max=%g\n", medium,
                     p, T, hi);
    *rho = outer ? hi : -1;
    return;
  }
  u.evaluationCount = 0;
  const double x0 = std::fmin(std::fmax(*rho, lo), hi);
  const double f0 = ResidualPressure_pT(&u, x0);
  if (deactivateIteration) {
    *rho = x0;
    setCounters(cache, 1, 0);
    return;
  }
  double root = x0;
  // The message below says why the solve failed; the root finder's own stays unsaid.
  CallbackFunctions quiet;
  CallbackFunctions_initialize(&quiet);
  const int code = brentPressure->zbrentStart(&u, x0, f0, lo, fLo, hi, fHi, &root, &quiet);
  setCounters(cache, u.evaluationCount, 0);
  if (code != 0) {
    KORVELLA_ERROR(ctx, fn, id,
                   "No density of %s at p=%g Pa, T=%g K: Result could not be found. The limits are rho_min=%g, "
                   "rho_max=%g, and the closest result is rho=%g\n",
                   medium, p, T, lo, hi, root);
    *rho = -1;
    return;
  }
  *rho = root;
}

// ---- (p,h) and (p,s) -------------------------------------------------------------------

void HelmholtzOilModel::evaluateRecord(BroydenUserData* r, double T, double d) const {
  const double w = r->xi[0];
  OilValues oil = oilValuesAt(T);
  const double rhoR = (1 - w) / (1 / d - w / oil.rho);
  RefrigerantValues ref;
  equationOfState()->getState(rhoR, T, &r->p, &ref.h, &ref.s, &ref.cp, &r->beta, &r->kappa, &r->mu_JT, &r->drhodh_p,
                              &r->drhodp_h, &r->cv, &r->cp0_R, &r->dhdT_d, &r->dhdd_T, &r->dsdT_d, &r->dsdd_T,
                              &r->dpdT_d, &r->dpdd_T);
  ref.dhdT = r->dhdT_d;
  ref.dhdrho = r->dhdd_T;
  ref.dsdT = r->dsdT_d;
  ref.dsdrho = r->dsdd_T;
  ref.dpdT = r->dpdT_d;
  ref.dpdrho = r->dpdd_T;
  oil.s = s_oil(T, r->p);
  oilTransformation(d, T, w, r->p, ref, oil, &r->h, &r->s, &r->cp, &r->beta, &r->kappa, &r->drhodh_p, &r->drhodp_h,
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  r->T = T;
  r->d = d;
  ++r->count2;
}

void HelmholtzOilModel::OAE_ph(void* userData, double* x, double* f) {
  auto* r = static_cast<BroydenUserData*>(userData);
  ++r->evaluations;
  // The stored state is reused while the Newton point has not moved.
  if (x[1] != r->T || x[2] != r->d) evaluateRecord(r, x[1], x[2]);
  f[1] = r->h - r->h_target;
  f[2] = r->p - r->p_target;
}

void HelmholtzOilModel::OAE_ps(void* userData, double* x, double* f) {
  auto* r = static_cast<BroydenUserData*>(userData);
  ++r->evaluations;
  if (x[1] != r->T || x[2] != r->d) evaluateRecord(r, x[1], x[2]);
  f[1] = r->s - r->s_target;
  f[2] = r->p - r->p_target;
}

void HelmholtzOilModel::jacobian(bool enthalpy, void* userData, double* x, double** fjac, bool refresh) const {
  auto* r = static_cast<BroydenUserData*>(userData);
  const double T = x[1], d = x[2];
  if (T < 0 || d < 0) return;
  if (refresh || r->T != T || r->d != d) evaluateRecord(r, T, d);
  const double w = r->xi[0];
  OilValues oil = oilValuesAt(T);
  oil.s = s_oil(T, r->p);
  RefrigerantValues ref{0, 0, 0, r->dhdT_d, r->dhdd_T, r->dsdT_d, r->dsdd_T, r->dpdT_d, r->dpdd_T};
  double dyT = 0, dyd = 0, dpT = 0, dpd = 0;
  oilTransformation(d, T, w, r->p, ref, oil, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    enthalpy ? &dyT : nullptr, enthalpy ? &dyd : nullptr, enthalpy ? nullptr : &dyT,
                    enthalpy ? nullptr : &dyd, &dpT, &dpd);
  fjac[1][1] = dyT;
  fjac[1][2] = dyd;
  fjac[2][1] = dpT;
  fjac[2][2] = dpd;
}

void HelmholtzOilModel::JacobiMatrix_ph(void* userData, double* x, double*, double** fjac) {
  jacobian(true, userData, x, fjac);
}

void HelmholtzOilModel::JacobiMatrix_ps(void* userData, double* x, double*, double** fjac) {
  jacobian(false, userData, x, fjac);
}

int HelmholtzOilModel::plausibilityFaults(const BroydenUserData* r, double Tin, double p, bool bracketed,
                                          VLEFluidMixtureCache* cache) const {
  int faults = 0;
  const double db = cache->state_l_bubble.d, dd = cache->state_v_dew.d;
  // A density between the lines' marks a start that ran into the dome. A
  // blend's vapour inside its own glide next to the critical point is denser
  // than its dew vapour (R407CPPF at 4.4 MPa and 357.43 K), and the (p, T)
  // search, which places a state against the lines itself, answers it.
  if (!bracketed && cache->state_cct.T > Tin && cache->state_cct.p > p && db != dd) {
    const double q = 1.01 * (r->d - dd) / (db - dd) - 0.005;
    if (q > 0 && q < 1) faults += 55;
  }
  if (r->cv > r->cp)
    faults += 55;
  else if ((r->beta < 0 || r->dpdT_d < 0) && r->mu_JT > 0)
    faults += 55;
  else if (r->kappa < 0)
    faults += 55;
  else if (resetModel == 1 && (r->drhodp_h < 0 || r->drhodh_p > 0))
    faults += 55;
  return faults;
}

void HelmholtzOilModel::storeRecord(const BroydenUserData* r, VLEFluidMixtureCache* cache) const {
  HelmholtzOilModelCache* c = oilCacheOf(cache);
  KorvellaFullState& s = cache->state;
  s.h = r->h;
  s.p = r->p;
  s.s = r->s;
  s.cp = r->cp;
  s.cv = r->cv;
  s.beta = r->beta;
  s.kappa = r->kappa;
  s.drhodp_hxi = r->drhodp_h;
  s.drhodh_pxi = r->drhodh_p;
  c->muJT = r->mu_JT;
  c->cp0_R = r->cp0_R;
  c->dhdT_d = r->dhdT_d;
  c->dhdd_T = r->dhdd_T;
  c->dsdT_d = r->dsdT_d;
  c->dsdd_T = r->dsdd_T;
  c->dpdT_d = r->dpdT_d;
  c->dpdd_T = r->dpdd_T;
}

double HelmholtzOilModel::onePhaseOffset_T(void* userData, double T) {
  auto* u = static_cast<OilModelUserData*>(userData);
  const double w = u->xi[0];
  const double nan = std::nan("");
  if (w > 0 && !(rho_oil(T) >= 1.0)) return nan;
  // The scan crosses temperatures where the isobar has no state: those are
  // no failure of the request, so they say nothing.
  double rhoR = 0;
  densitySearch(u->p, T, &rhoR, u->cache, false);
  if (!(rhoR > 0)) return nan;
  const double d = 1 / (w / rho_oil(T) + (1 - w) / rhoR);
  double h = nan, s = nan;
  getOilState(d, T, w, nullptr, &h, &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  u->T = T;
  u->d = d;
  const bool enthalpy = u->s == KORVELLA_NOT_COMPUTED;
  const double offset = enthalpy ? h - u->h : s - u->s;
  return std::isfinite(offset) ? offset : nan;
}

bool HelmholtzOilModel::bracketedOnePhase(bool enthalpy, double p, double y, double* x,
                                          VLEFluidMixtureCache* cache) {
  if (!(p > 0)) return false;
  const auto& real = equationOfState()->coefficients.selectedEquationOfState->RealPart;
  OilModelUserData u;
  u.xi[0] = cache->state.xi ? cache->state.xi[0] : 0;
  u.xi[1] = 1 - u.xi[0];
  u.p = p;
  (enthalpy ? u.h : u.s) = y;
  u.cache = cache;
  const double Tlo = 0.5 * real.TemperatureMin;
  double Thi = 10 * real.TemperatureMax;
  if (u.xi[0] > 0 && oil()) {
    // The solution ends where the oil's data do (its density vanishes there).
    Thi = oil()->T_max;
    if (!(rho_oil(Thi) >= 1.0)) {
      double a = Tlo, b = Thi;
      for (int i = 0; i < 60; ++i) {
        const double m = 0.5 * (a + b);
        (rho_oil(m) >= 1.0 ? a : b) = m;
      }
      Thi = a;
    }
  }
  // Below the cricondenbar the isobar's one-phase states lie below the
  // bubble and above the dew temperature; between them (p, T) splits.
  double segments[2][2] = {{Tlo, Thi}, {Tlo, -1}};
  const KorvellaFullState& bubble = cache->state_l_bubble;
  const KorvellaFullState& dew = cache->state_v_dew;
  if (p < cache->state_ccb.p && bubble.T > Tlo && dew.T >= bubble.T) {
    segments[0][1] = std::fmin(bubble.T, Thi);
    segments[1][0] = std::fmax(dew.T, Tlo);
    segments[1][1] = Thi;
  }
  // A one-phase state's h and s grow with T. Towards the oil's end they turn
  // (the oil's entropy falls with its vanishing density at high pressure),
  // and states there share h or s with a physical one: the search takes the
  // first rising crossing from the cold end.
  const int n = 48;
  for (const auto& seg : segments) {
    const double a = seg[0], b = seg[1];
    if (!(b > a)) continue;
    double Tprev = a, fprev = onePhaseOffset_T(&u, a);
    for (int i = 1; i <= n; ++i) {
      const double Ti = a + (b - a) * i / n;
      const double fi = onePhaseOffset_T(&u, Ti);
      if (!std::isfinite(fprev) && std::isfinite(fi)) {
        // The isobar's states begin inside this step (a blend's vapour past
        // its spinodal right above the dew temperature has none): a
        // crossing between their first one and Ti was stepped over, and
        // (p, h) failed on vapours that (p, T) answers (R407CPPF at 4.4 MPa
        // and 357.43 K). The first state is found by bisection.
        double lo = Tprev, hi = Ti;
        for (int k = 0; k < 60 && hi - lo > 1e-10 * hi; ++k) {
          const double m = 0.5 * (lo + hi);
          (std::isfinite(onePhaseOffset_T(&u, m)) ? hi : lo) = m;
        }
        Tprev = hi;
        fprev = onePhaseOffset_T(&u, hi);
      }
      if (std::isfinite(fprev) && std::isfinite(fi) && fprev <= 0 && fi > 0) {
        double root = Tprev;
        if (fprev == 0 || brentOnePhaseTemperature->zbrent(&u, Tprev, Ti, &root, cache->callbackFunctions) == 0) {
          if (!std::isfinite(onePhaseOffset_T(&u, root))) return false;
          x[0] = root;
          x[1] = u.d;
          return true;
        }
        return false;
      }
      Tprev = Ti;
      fprev = fi;
    }
  }
  return false;
}

bool HelmholtzOilModel::risingAlongIsobar(bool enthalpy, BroydenUserData* r, const double* x) const {
  double row1[3] = {0, 0, 0}, row2[3] = {0, 0, 0};
  double* fjac[3] = {nullptr, row1, row2};
  double xs[3] = {0, x[0], x[1]};
  // The record's own derivatives where it holds the point: a solve that
  // starts on its answer evaluates no state.
  jacobian(enthalpy, r, xs, fjac, false);
  // (dy/dT)_p = (dy/dT)_d - (dy/dd)_T (dp/dT)_d / (dp/dd)_T
  return row1[1] - row1[2] * row2[1] / row2[2] > 0;
}

bool HelmholtzOilModel::flash2D(bool enthalpy, double p, double y, double* T, double* d,
                                VLEFluidMixtureCache* cache) {
  HelmholtzOilModelCache* c = oilCacheOf(cache);
  BroydenUserData* r = c->work;
  CallbackFunctions* ctx = cache->callbackFunctions;
  // The record holds the last point evaluated, so that a solve started from
  // it needs no evaluation. That point is of the last solve's composition:
  // at another one its T and d are no point whose values are known, and a
  // solve that took them as such stopped at once on the old h (T off by up
  // to 1.9 K one percent of oil later).
  const double xiNow = cache->state.xi ? cache->state.xi[0] : 0;
  if (r->xi[0] != xiNow) r->d = -1;
  r->xi[0] = xiNow;
  r->xi[1] = 1 - r->xi[0];
  r->p_target = p;
  r->h_target = enthalpy ? y : KORVELLA_NOT_COMPUTED;
  r->s_target = enthalpy ? KORVELLA_NOT_COMPUTED : y;
  r->evaluations = r->count2 = 0;
  setCounters(cache, 0, 0);

  const KorvellaFullState& bubble = cache->state_l_bubble;
  const KorvellaFullState& dew = cache->state_v_dew;
  const double Tin = *T;
  double x[2] = {*T, *d};
  CBroyden<HelmholtzOilModel, 2>* solver = enthalpy ? broydenPH.get() : broydenPS.get();
  const bool skip = cache->skipVLE != 0;
  auto reset = [&](bool retry) {
    if (enthalpy)
      reset_dTforph(p, y, bubble.T, dew.T, bubble.d, dew.d, bubble.h, dew.h, x, retry, skip, cache);
    else
      reset_dTforps(p, y, bubble.T, dew.T, bubble.d, dew.d, bubble.s, dew.s, x, retry, skip, cache);
  };
  auto settle = [&]() {
    double xs[3] = {0, x[0], x[1]}, f[3];
    if (r->T != x[0] || r->d != x[1]) (this->*(solver->residual))(r, xs, f);
  };
  bool accepted = false;
  // Three starts by the refrigerant's rules, then one from the state a
  // bracketed search over the isobar's one-phase temperatures finds: those
  // rules know the refrigerant's table, not the solution, and missed liquids
  // of much oil at high pressure and states near the oil's end.
  for (int attempt = 0; attempt < 4 && !accepted; ++attempt) {
    if (attempt > 0) {
      addCounters(cache, r->evaluations, 1);
      r->evaluations = 0;
      x[0] = x[1] = -1;
    }
    if (attempt < 3)
      reset(attempt == 2);
    else if (deactivateIteration || !bracketedOnePhase(enthalpy, p, y, x, cache))
      break;
    if (attempt == 0 && deactivateIteration) {
      settle();
      accepted = true;
      break;
    }
    int faults = -1;
    if (p > 0) {
      int check = 0;
      solver->newt(r, x, 2, &check, ctx);
      faults = check;
    }
    settle();
    faults += plausibilityFaults(r, Tin, p, attempt == 3, cache);
    // Towards the oil's end h and s turn and fall with T along the isobar
    // (the oil's entropy with its vanishing density at high pressure), and
    // states there share h or s with a physical one of the rising branch:
    // a liquid at 14 MPa and 228 K came back at 756 K.
    if (faults == 0 && !(risingAlongIsobar(enthalpy, r, x))) faults += 55;
    accepted = faults == 0;
  }
  if (!accepted) {
    if (enthalpy)
      KORVELLA_ERROR(ctx, "HelmholtzOilModel::Trho(p,h)", cache->mediumPointerID, "Could not find T and rho. p=%g h=%g\n",
                     p, y);
    else
      KORVELLA_ERROR(ctx, "HelmholtzOilModel::Trho(p,s)", cache->mediumPointerID, "Could not find T and rho. p=%g s=%g\n",
                     p, y);
    KorvellaFullState& m = cache->state;
    m.T = m.d = m.h = m.p = m.s = m.cp = m.cv = m.beta = m.kappa = m.drhodp_hxi = m.drhodh_pxi = -1;
    c->muJT = c->cp0_R = c->dhdT_d = c->dhdd_T = c->dsdT_d = c->dsdd_T = c->dpdT_d = c->dpdd_T = -1;
    addCounters(cache, r->evaluations, 0);
    if (cache->performanceCounters) cache->performanceCounters[1] = 5;
    // Where a failed solve stopped is no start for the next one.
    r->d = -1;
    *d = -1;
    return false;
  }
  storeRecord(r, cache);
  addCounters(cache, r->evaluations, 0);
  *T = std::fmax(1e-10, x[0]);
  *d = std::fmax(1e-10, x[1]);
  return true;
}

bool HelmholtzOilModel::Trho_ph(double p, double h, double* T, double* d, VLEFluidMixtureCache* cache) {
  return flash2D(true, p, h, T, d, cache);
}

bool HelmholtzOilModel::Trho_ps(double p, double s, double* T, double* d, VLEFluidMixtureCache* cache) {
  return flash2D(false, p, s, T, d, cache);
}

// ---- the four one-phase steps ---------------------------------------------------------------

void HelmholtzOilModel::finishOnePhase(double q, VLEFluidMixtureCache* cache) {
  KorvellaFullState& s = cache->state;
  cache->q = q;
  const double radicand = 1 / (s.drhodh_pxi / s.d + s.drhodp_hxi);
  if (radicand > 0 && std::isfinite(radicand)) {
    s.w = std::sqrt(radicand);
  } else {
    // The oil's density and enthalpy depend on T alone: with much oil the
    // liquid's derivatives give no sound speed although its state is sound.
    VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_SPEED_OF_SOUND,
                                    "HelmholtzOilModel::compute1PProperties");
    s.w = -1;
  }
  // The ratio is kappa d w^2: without a square of w it came out negative.
  s.gamma = s.w > 0 ? s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi) : -1;
  if (s.drhodxi_ph) s.drhodxi_ph[0] = 0;
}

void HelmholtzOilModel::compute1PProperties_dTxi(double d, double T, const double* xi, VLEFluidMixtureCache* cache) {
  (void)xi;
  HelmholtzOilModelCache* c = oilCacheOf(cache);
  KorvellaFullState& s = cache->state;
  const double w = s.xi ? s.xi[0] : 0;
  if (beyondTheOil(T, w, "HelmholtzOilModel::compute1PProperties_dTxi", cache)) return;
  s.T = T;
  s.d = d;
  getOilState(d, T, w, &s.p, &s.h, &s.s, &s.cp, &s.beta, &s.kappa, &c->muJT, &s.drhodh_pxi, &s.drhodp_hxi, &s.cv,
              &c->cp0_R, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &s.eta, &s.lambda);
  finishOnePhase(qualitySinglePhase_dTxi(cache), cache);
  KORVELLA_DEBUG(cache->callbackFunctions, "HelmholtzOilModel::compute1PProperties_dTxi", cache->mediumPointerID,
                 "calculated one phase properties at d=%g, T=%g\n", d, T);
}

void HelmholtzOilModel::compute1PProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) {
  (void)xi;
  HelmholtzOilModelCache* c = oilCacheOf(cache);
  KorvellaFullState& s = cache->state;
  const double w = s.xi ? s.xi[0] : 0;
  if (beyondTheOil(T, w, "HelmholtzOilModel::compute1PProperties_pTxi", cache)) return;
  // The search starts from its own bracket, not from an earlier state: the
  // bracket holds one root, and a start from another call's density moved
  // the answer by the search's tolerance with the order of the calls.
  double rhoR = 0;
  s.p = p;
  s.T = T;
  setCounters(cache, 0, 0);
  rho_pT(p, T, &rhoR, cache);
  if (!(rhoR > 0)) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    s.p = p;
    s.T = T;
    VLEFluidMixtureCache_markFailed(cache);
  } else {
    s.d = 1 / (w / rho_oil(T) + (1 - w) / rhoR);
    getOilState(s.d, T, w, nullptr, &s.h, &s.s, &s.cp, &s.beta, &s.kappa, &c->muJT, &s.drhodh_pxi, &s.drhodp_hxi,
                &s.cv, &c->cp0_R, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &s.eta, &s.lambda);
    finishOnePhase(qualitySinglePhase_pTxi(cache), cache);
  }
  KORVELLA_DEBUG(cache->callbackFunctions, "HelmholtzOilModel::compute1PProperties_pTxi", cache->mediumPointerID,
                 "calculated one phase properties at p=%g, T=%g\n", p, T);
}

void HelmholtzOilModel::onePhaseFromFlash(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache) {
  HelmholtzOilModelCache* c = oilCacheOf(cache);
  KorvellaFullState& s = cache->state;
  const double w = s.xi ? s.xi[0] : 0;
  // The solve may start from the last point it evaluated, a state of this
  // composition whose values are known; the main state is no such point (a
  // phase step names it by the inputs of its own request). Far from that
  // point it is no start value.
  const BroydenUserData* r = c->work;
  const bool far = enthalpy ? std::fabs(r->p - p) / p > 0.03 || std::fabs(r->h - y) > 50000
                            : std::fabs(r->p - p) / p > 0.05 || std::fabs(r->s - y) > 100;
  const bool known = r->xi[0] == w && finite(r->T) && finite(r->d) && r->T > 0 && r->d > 0;
  double T = known && !far ? r->T : 0, d = known && !far ? r->d : 0;
  const bool found = enthalpy ? Trho_ph(p, y, &T, &d, cache) : Trho_ps(p, y, &T, &d, cache);
  if (found && beyondTheOil(T, w,
                            enthalpy ? "HelmholtzOilModel::compute1PProperties_phxi"
                                     : "HelmholtzOilModel::compute1PProperties_psxi",
                            cache))
    return;
  if (!found) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    VLEFluidMixtureCache_markFailed(cache);
  } else {
    s.T = T;
    s.d = d;
    s.p = p;
    (enthalpy ? s.h : s.s) = y;
    if (enthalpy)
      c->reductionFactor = satCurveReductionFunction(reductionCurve, criticalPressure(), triplePressure(), p);
    getOilState(d, T, w, nullptr, enthalpy ? nullptr : &s.h, enthalpy ? &s.s : nullptr, &s.cp, &s.beta, &s.kappa,
                &c->muJT, &s.drhodh_pxi, &s.drhodp_hxi, &s.cv, &c->cp0_R, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, &s.eta, &s.lambda);
    finishOnePhase(enthalpy ? qualitySinglePhase_phxi(cache) : qualitySinglePhase_psxi(cache), cache);
  }
  if (enthalpy)
    KORVELLA_DEBUG(cache->callbackFunctions, "HelmholtzOilModel::compute1PProperties_phxi", cache->mediumPointerID,
                   "calculated one phase properties at p=%g, h=%g\n", p, y);
  else
    KORVELLA_DEBUG(cache->callbackFunctions, "HelmholtzOilModel::compute1PProperties_psxi", cache->mediumPointerID,
                   "calculated one phase properties at p=%g, s=%g\n", p, y);
}

void HelmholtzOilModel::compute1PProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  onePhaseFromFlash(true, p, h, cache);
}

void HelmholtzOilModel::compute1PProperties_psxi(double p, double s, const double*, VLEFluidMixtureCache* cache) {
  onePhaseFromFlash(false, p, s, cache);
}

}  // namespace Korvella
