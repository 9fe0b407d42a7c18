// Inversions of the Helmholtz equation of state, which is explicit in density
// and temperature: density from (p,T), temperature from (p,d), and
// temperature and density from (p,h) or (p,s).
#include <cmath>

#include "foundation/message.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturation_solver.h"

namespace Korvella {

using Helmholtz::StatePointData;

namespace {

constexpr double kUnset = KORVELLA_NOT_COMPUTED;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

HelmholtzFlashRecord* workOf(VLEFluidMixtureCache* cache) { return helmholtzCacheOf(cache)->work; }

void setCounters(VLEFluidMixtureCache* cache, int evaluations, int failures) {
  if (cache->nPerformanceCounters < 2 || !cache->performanceCounters) return;
  cache->performanceCounters[HELMHOLTZ_EVALUATIONS] = evaluations;
  cache->performanceCounters[HELMHOLTZ_FAILED_ATTEMPTS] = failures;
  if (cache->nPerformanceCounters > HELMHOLTZ_FALLBACK)
    cache->performanceCounters[HELMHOLTZ_FALLBACK] = 0;
}

void markFallback(VLEFluidMixtureCache* cache) {
  if (cache->nPerformanceCounters > HELMHOLTZ_FALLBACK && cache->performanceCounters)
    cache->performanceCounters[HELMHOLTZ_FALLBACK] = 1;
}

void addCounters(VLEFluidMixtureCache* cache, int evaluations, int failures) {
  if (cache->nPerformanceCounters < 2 || !cache->performanceCounters) return;
  cache->performanceCounters[HELMHOLTZ_EVALUATIONS] += evaluations;
  cache->performanceCounters[HELMHOLTZ_FAILED_ATTEMPTS] += failures;
}

}  // namespace

void HelmholtzModel::evaluate(HelmholtzFlashRecord* w, double d, double T,
                              const Helmholtz::IsothermFactors* isotherm) const {
  w->T = T;
  w->d = d;
  w->entropyPending = false;
  if (!(T > 0) || !(d > 0)) {
    // The equation has no state there; the solver sees non-finite residuals
    // and steps back.
    w->p = w->h = w->s = w->cp = w->beta = w->kappa = w->mu_JT = w->drhodh_p = w->drhodp_h =
        w->cv = w->cp0_R = w->dhdT_d = w->dhdd_T = w->dsdT_d = w->dsdd_T = w->dpdT_d = w->dpdd_T =
            kNaN;
    return;
  }
  eos->getState(d, T, &w->p, &w->h, &w->s, &w->cp, &w->beta, &w->kappa, &w->mu_JT, &w->drhodh_p,
                &w->drhodp_h, &w->cv, &w->cp0_R, &w->dhdT_d, &w->dhdd_T, &w->dsdT_d, &w->dsdd_T,
                &w->dpdT_d, &w->dpdd_T, isotherm);
}

void HelmholtzModel::evaluateWithoutEntropy(HelmholtzFlashRecord* w, double d, double T) const {
  if (!(T > 0) || !(d > 0)) {
    evaluate(w, d, T);
    return;
  }
  w->T = T;
  w->d = d;
  w->s = kNaN;
  w->entropyPending = true;
  eos->getStateWithoutEntropy(d, T, &w->p, &w->h, &w->cp, &w->beta, &w->kappa, &w->mu_JT, &w->drhodh_p,
                              &w->drhodp_h, &w->cv, &w->cp0_R, &w->dhdT_d, &w->dhdd_T, &w->dsdT_d,
                              &w->dsdd_T, &w->dpdT_d, &w->dpdd_T, &w->entropyRest);
}

void HelmholtzModel::seedWork(HelmholtzFlashRecord* w, VLEFluidMixtureCache* cache) const {
  const HelmholtzModelCache* c = helmholtzCacheOf(cache);
  w->entropyPending = false;
  const KorvellaFullState& st = cache->state;
  w->d = st.d;
  w->h = st.h;
  w->p = st.p;
  w->s = st.s;
  w->T = st.T;
  w->cp = st.cp;
  w->cv = st.cv;
  w->beta = st.beta;
  w->kappa = st.kappa;
  w->mu_JT = c->muJT;
  w->drhodp_h = st.drhodp_hxi;
  w->drhodh_p = st.drhodh_pxi;
  w->cp0_R = c->cp0_R;
  w->dhdT_d = c->dhdT_d;
  w->dhdd_T = c->dhdd_T;
  w->dsdT_d = c->dsdT_d;
  w->dsdd_T = c->dsdd_T;
  w->dpdT_d = c->dpdT_d;
  w->dpdd_T = c->dpdd_T;
  w->evaluations = 0;
  w->p_target = w->h_target = w->s_target = w->d_target = kUnset;
}

void HelmholtzModel::copyWorkToCache(HelmholtzFlashRecord* w, VLEFluidMixtureCache* cache) const {
  if (w->entropyPending) {
    w->s = eos->entropyFrom(w->entropyRest);
    w->entropyPending = false;
  }
  HelmholtzModelCache* c = helmholtzCacheOf(cache);
  KorvellaFullState& st = cache->state;
  st.cp = w->cp;
  st.cv = w->cv;
  st.beta = w->beta;
  st.kappa = w->kappa;
  st.s = w->s;
  st.h = w->h;
  st.p = w->p;
  st.drhodp_hxi = w->drhodp_h;
  st.drhodh_pxi = w->drhodh_p;
  c->muJT = w->mu_JT;
  c->cp0_R = w->cp0_R;
  c->dhdT_d = w->dhdT_d;
  c->dhdd_T = w->dhdd_T;
  c->dsdT_d = w->dsdT_d;
  c->dsdd_T = w->dsdd_T;
  c->dpdT_d = w->dpdT_d;
  c->dpdd_T = w->dpdd_T;
}

void HelmholtzModel::invalidateEosState(VLEFluidMixtureCache* cache) const {
  HelmholtzModelCache* c = helmholtzCacheOf(cache);
  KorvellaFullState& st = cache->state;
  st.T = st.d = st.h = st.p = st.s = st.cp = st.cv = st.beta = st.kappa = KORVELLA_INVALID;
  st.drhodp_hxi = st.drhodh_pxi = KORVELLA_INVALID;
  c->muJT = c->cp0_R = c->dhdT_d = c->dhdd_T = c->dsdT_d = c->dsdd_T = c->dpdT_d = c->dpdd_T =
      KORVELLA_INVALID;
}

void HelmholtzModel::tableSaturation_T(double T, StatePointData* l, StatePointData* v,
                                       VLEFluidMixtureCache* cache) const {
  Helmholtz::setStatePointToUnset(*l);
  Helmholtz::setStatePointToUnset(*v);
  satTable->SetSaturationProperties_T(T, l, v, cache);
}

void HelmholtzModel::tableSaturation_p(double p, StatePointData* l, StatePointData* v,
                                       VLEFluidMixtureCache* cache) const {
  Helmholtz::setStatePointToUnset(*l);
  Helmholtz::setStatePointToUnset(*v);
  satTable->SetSaturationProperties_p(p, l, v, cache);
}

// ---- residuals ---------------------------------------------------------------

double HelmholtzModel::ResidualPressure_pT(void* userData, double d) {
  auto* r = static_cast<HelmholtzFlashRecord*>(userData);
  ++r->evaluations;
  double p = kNaN;
  if (d > 0) {
    if (r->isotherm.T != r->T_target) eos->prepareIsotherm(r->T_target, r->isotherm);
    eos->pressure_isotherm(d, r->isotherm, &p, nullptr);
  }
  return p - r->p_target;
}

namespace {

// p and (dp/dT)_rho at (d_target, T) from the isochore's density factors.
void isochorePressure(const Helmholtz::HelmholtzEquationOfState& eos, HelmholtzFlashRecord* r, double T,
                      double* p, double* dpdT) {
  if (r->isochore.d != r->d_target) eos.prepareIsochore(r->d_target, r->isochore);
  eos.pressure_isochore(T, r->isochore, p, dpdT);
}

}  // namespace

double HelmholtzModel::ResidualPressure_pd(void* userData, double T) {
  auto* r = static_cast<HelmholtzFlashRecord*>(userData);
  ++r->evaluations;
  double p = kNaN;
  if (T > 0) isochorePressure(*eos, r, T, &p, nullptr);
  return p - r->p_target;
}

void HelmholtzModel_ResidualPressure_pd_newton(void* context, double* f, double* dfdT, double T) {
  auto* r = static_cast<HelmholtzFlashRecord*>(context);
  const HelmholtzModel* m = r->model;
  ++r->evaluations;
  double p, slope;
  bool inside = false;
  const auto* table = m->saturationTable();
  if (T < table->CriticalState.T) {
    StatePointData l, v;
    Helmholtz::setStatePointToUnset(l);
    Helmholtz::setStatePointToUnset(v);
    table->SetSaturationProperties_T(T, &l, &v, r->cache);
    if (r->d_target < l.d && r->d_target > v.d) {
      // Inside the dome the one-phase pressure is meaningless; the flat
      // saturation pressure keeps the Newton monotone.
      inside = true;
      p = l.p;
      slope = l.dpdT;
    }
  }
  if (!inside) {
    if (T == r->T && r->d == r->d_target) {
      // The stored evaluation is this very state.
      p = r->p;
      slope = r->dpdT_d;
    } else {
      p = slope = kNaN;
      isochorePressure(*m->equationOfState(), r, T, &p, &slope);
    }
  }
  // The logarithm needs a floor where a liquid's isochore passes through zero
  // pressure. Held at 1 Pa it made every pressure below that one value, and a
  // target of 1 Pa was met by any such state (methanol's liquid at 1 Pa
  // answered 169.55 K, a two-phase state of 0.12 Pa); the floor lies far
  // below the target.
  const double floor = std::fmin(1.0, 1e-3 * r->p_target);
  *f = std::log(std::fmax(floor, p));
  *dfdT = slope / std::fmax(floor, p);
}

void HelmholtzModel::OAE_ph(void* userData, double* x, double* f) {
  auto* r = static_cast<HelmholtzFlashRecord*>(userData);
  ++r->evaluations;
  if (x[1] != r->T || x[2] != r->d) evaluateWithoutEntropy(r, x[2], x[1]);
  f[1] = r->h - r->h_target;
  f[2] = r->p - r->p_target;
}

void HelmholtzModel::OAE_ps(void* userData, double* x, double* f) {
  auto* r = static_cast<HelmholtzFlashRecord*>(userData);
  ++r->evaluations;
  if (x[1] != r->T || x[2] != r->d) evaluate(r, x[2], x[1]);
  f[1] = r->s - r->s_target;
  f[2] = r->p - r->p_target;
}

void HelmholtzModel::JacobiMatrix_ph(void* userData, double* x, double*, double** J) {
  auto* r = static_cast<HelmholtzFlashRecord*>(userData);
  if (x[1] < 0 || x[2] < 0) return;
  J[1][1] = r->dhdT_d;
  J[1][2] = r->dhdd_T;
  J[2][1] = r->dpdT_d;
  J[2][2] = r->dpdd_T;
}

void HelmholtzModel::JacobiMatrix_ps(void* userData, double* x, double*, double** J) {
  auto* r = static_cast<HelmholtzFlashRecord*>(userData);
  if (x[1] < 0 || x[2] < 0) return;
  J[1][1] = r->dsdT_d;
  J[1][2] = r->dsdd_T;
  J[2][1] = r->dpdT_d;
  J[2][2] = r->dpdd_T;
}

// ---- density from (p, T) ---------------------------------------------------------

enum class HelmholtzModel::DensityOutcome {
  Found,
  NoPressure,
  AboveTmax,
  BelowTmin,
  BelowRange,
  AboveRange,
  NotFound
};

// What rho_pT reports: the outcome with the bounds and limits its messages name.
struct HelmholtzModel::DensitySolve {
  DensityOutcome outcome = DensityOutcome::Found;
  double d = -1;
  double dMin = 0, dMax = 0;
  double limit = 0;  // the temperature limit that was violated, or the density a walk reached
  double closest = 0;
  bool extended = false;  // the bracket had to be moved beyond the table's bounds
};

// Moves the violated end of the bracket outward along the branch of the
// isotherm it lies on (the pressure rising with density) until the target
// pressure is bracketed. The table's bounds can miss the root by the
// interpolation error of the saturation densities or when a low pressure
// lies below the first-row vapour; the equation still covers the state.
//
// Next to the critical point the table's saturation line and the equation's
// own coexistence part by a few kPa (SES36 3 kPa at 450.565 K, where the
// equation's loop spans 0.4 kPa), so a pressure the table puts on one side
// may have its only stable root on the equation's other branch. The last
// attempt (acrossLoop) walks on past the spinodal: below the loop's upper
// spinodal the walk from the liquid side first crosses p on the vapour
// branch (and the other way round), on a rising isotherm, which the caller
// checks.
bool HelmholtzModel::extendDensityBracket(HelmholtzFlashRecord* w, bool upward, bool fineSteps,
                                          double dLimit, double* dMin, double* fMin, double* dMax,
                                          double* fMax, bool acrossLoop) const {
  // Next to a two-phase region the branch ends at a spinodal, and small steps
  // see it before they could cross to the other branch; elsewhere the
  // isotherm is monotonic and coarse steps reach the root sooner. Across the
  // loop fine steps cover a factor of three in density either way.
  const int steps = acrossLoop ? 1100 : fineSteps ? 2000 : upward ? 200 : 1100;
  const double factor = fineSteps || acrossLoop ? (upward ? 1.001 : 0.999) : (upward ? 1.02 : 0.5);
  double d = upward ? *dMax : *dMin;
  double f = upward ? *fMax : *fMin;
  for (int i = 0; i < steps; ++i) {
    const double next = d * factor;
    if (upward && next > dLimit) return false;
    if (!(next > 1e-300)) return false;
    double p = kNaN, dpdd = kNaN;
    ++w->evaluations;
    if (w->isotherm.T != w->T_target) eos->prepareIsotherm(w->T_target, w->isotherm);
    eos->pressure_isotherm(next, w->isotherm, &p, &dpdd);
    const double fNext = p - w->p_target;
    // Leaving the branch (a spinodal, or no finite state) ends the search.
    if (!std::isfinite(fNext) || !(acrossLoop || dpdd > 0)) return false;
    if (upward ? fNext >= 0 : fNext <= 0) {
      if (upward) {
        *dMin = d, *fMin = f, *dMax = next, *fMax = fNext;
      } else {
        *dMin = next, *fMin = fNext, *dMax = d, *fMax = f;
      }
      return true;
    }
    d = next;
    f = fNext;
  }
  return false;
}

// The start of a density solve moved by a Halley step and then Newton steps,
// each kept only inside the bracket and on a rising isotherm. From the
// table's start, about a part in a thousand off, the Halley step lands within
// about 1e-9 and the Newton step after it at the root to rounding.
// With finish set (the isotherm is known to rise across the bracket), a step
// that already moves the density by less than a part in 1e8 (1e7 for the
// Halley step, whose error falls with its cube) is the solve's answer without
// another evaluation: *start receives it and the result is true. Otherwise, or
// without finish (after the Halley and one Newton step), *start and *fStart
// receive the last point evaluated, from which the bracketed solver decides.
bool HelmholtzModel::polishDensityStart(HelmholtzFlashRecord* w, double* start, double dMin, double dMax,
                                        double* fStart, bool finish) const {
  if (w->isotherm.T != w->T_target) eos->prepareIsotherm(w->T_target, w->isotherm);
  double x = *start, p = kNaN, dpdd = kNaN, d2pdd2 = kNaN;
  ++w->evaluations;
  if (x > 0) eos->pressure_isotherm(x, w->isotherm, &p, &dpdd, &d2pdd2);
  double f = p - w->p_target;
  const int steps = finish ? 8 : 2;
  for (int step = 0; step < steps && std::isfinite(f) && dpdd > 0; ++step) {
    if (f == 0 && finish) {
      *start = x;
      return true;
    }
    if (f == 0) break;
    double next = x - f / dpdd;
    const double halley = 2 * dpdd * dpdd - f * d2pdd2;
    const bool halleyStep = step == 0 && halley > 0;
    if (halleyStep) next = x - 2 * f * dpdd / halley;
    if (!(next > dMin && next < dMax)) break;
    if (finish && std::fabs(next - x) <= (halleyStep ? 1e-7 : 1e-8) * x) {
      *start = next;
      return true;
    }
    // Without finish the last point needs no slope.
    double pNext = kNaN, slope = kNaN;
    ++w->evaluations;
    eos->pressure_isotherm(next, w->isotherm, &pNext, finish || step == 0 ? &slope : nullptr);
    if (!std::isfinite(pNext)) break;
    x = next;
    f = pNext - w->p_target;
    dpdd = slope;
  }
  *start = x;
  *fStart = f;
  return false;
}

bool HelmholtzModel::bisectDensity(HelmholtzFlashRecord* w, korvella::numerics::BrentState* last) {
  korvella::numerics::BrentState& s = *last;
  double lo = s.b, fLo = s.fb, hi = s.c, fHi = s.fc;
  if (!(fLo * fHi < 0)) lo = s.a, fLo = s.fa;
  if (!(fLo * fHi < 0)) return false;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    // The tolerance of the Brent solve.
    if (std::fabs(hi - lo) <= 2 * (2 * brent_pT->eps * std::fabs(mid) + 0.5 * brent_pT->tol)) {
      s.b = lo, s.fb = fLo, s.c = hi, s.fc = fHi;
      return true;
    }
    const double f = ResidualPressure_pT(w, mid);
    if (!std::isfinite(f)) return false;
    if (f == 0) {
      s.b = s.c = mid, s.fb = s.fc = 0;
      return true;
    }
    if ((f < 0) == (fLo < 0))
      lo = mid, fLo = f;
    else
      hi = mid, fHi = f;
  }
  return false;
}

HelmholtzModel::DensitySolve HelmholtzModel::solveDensity(double p, double T, double start0,
                                                           VLEFluidMixtureCache* cache,
                                                           DensityPhase phase, bool unchecked) {
  DensitySolve r;
  if (!(p > 0)) {
    r.outcome = DensityOutcome::NoPressure;
    return r;
  }
  const double Tc = satTable->CriticalState.T;
  const double dVapour0 = satTable->column(6, 0);
  double dMax = densityBound_;
  // Compressed liquids beyond the table's bound are searched up to here.
  const double dCeiling = densityCeiling_;
  double dMin, start;
  bool vapourSide = false;
  // A start nearer the root from what the table knows (below); -1: none.
  double estimate = -1;
  const double RT = eos->coefficients.specificGasConstant * T;
  if (T >= Tc) {
    if (T > temperatureCeiling_) {
      r.outcome = DensityOutcome::AboveTmax;
      r.limit = temperatureCeiling_;
      return r;
    }
    dMin = 5e-5 * dVapour0;
    start = satTable->CriticalState.d;
    // Below the critical pressure a supercritical fluid is a gas.
    if (p < satTable->CriticalState.p) estimate = p / RT;
    // Inside the equation's own loop above the table's critical temperature
    // the root is the stable one, on its side of the coexistence pressure,
    // whatever root an earlier state would lead to.
    double dl = 0, dv = 0, pCoexisting = 0;
    if (!cache->sampleUnstableStates && equationDomeAboveTable(T, &dl, &dv, &pCoexisting)) {
      if (p >= pCoexisting) {
        dMin = dl;
        start = 1.01 * dl;
      } else {
        dMax = dv;
        start = 0.99 * dv;
        vapourSide = true;
      }
    }
  } else if (T < temperatureFloor_) {
    r.outcome = DensityOutcome::BelowTmin;
    r.limit = temperatureFloor_;
    return r;
  } else {
    StatePointData l, v;
    Helmholtz::setStatePointToUnset(l);
    Helmholtz::setStatePointToUnset(v);
    satTable->SetSaturationDensities_T(T, &l, &v, cache);
    // The phase test of a (d, T) state reads the same saturation.
    if (!cache->sampleUnstableStates) coexistenceNearCriticalEnd(true, T, l, v);
    const bool liquid = phase == DensityPhase::Liquid || (phase == DensityPhase::Any && p >= l.p);
    if (liquid) {
      dMin = 0.99 * l.d;
      start = 1.1 * l.d;
    } else {
      dMin = 5e-5 * dVapour0;
      dMax = 1.01 * v.d;
      start = v.d / 1.1;
      vapourSide = true;
    }
    // The saturated phase moved to p: the liquid compressed at its
    // compressibility, the vapour with its departure from the ideal gas
    // shrinking in proportion to p.
    if (liquid && l.kappa > 0 && l.p > 0) {
      // A liquid stiffens as it is compressed: its bulk modulus grows by
      // about eight times the pressure (Murnaghan), which keeps the estimate
      // close far above the saturation pressure.
      estimate = l.d * std::pow(1 + 8 * l.kappa * (p - l.p), 0.125);
    } else if (!liquid && v.p > 0 && v.d > 0) {
      const double Z = 1 + (v.p / (v.d * RT) - 1) * (p / v.p);
      if (Z > 0) estimate = p / (Z * RT);
    }
  }
  // A start only moves Brent's first point; a solve that is switched off
  // keeps the fixed start.
  if (!deactivateIteration && estimate > dMin && estimate < dMax) {
    start = estimate;
    // The caller's start (the object's last state) is better only from a
    // state close by; from a jump the estimate is nearer.
    if (!(std::fabs(start0 - estimate) <= 1e-3 * estimate)) start0 = -1;
  }
  // A usable start value from the caller (the last state of this object).
  if (start0 > dMin && start0 < dMax) start = start0;
  r.dMin = dMin;
  r.dMax = dMax;

  HelmholtzFlashRecord* w = workOf(cache);
  w->evaluations = 0;
  w->p_target = p;
  w->T_target = T;
  w->densityUnchecked = false;
  // Away from the critical point the isotherm rises across the bracket (up to
  // the liquid's and the vapour's spinodals, well beyond the table's bounds
  // there), so the root Newton reaches inside it is the only one: the bracket's
  // ends are not needed. Next to it the equation's isotherms may loop. Newton
  // trusts the slope, which a term capped at a density does not follow (the
  // association term of methanol), so the caller checks such an answer.
  const bool risingIsotherm = T < 0.98 * Tc || T > 1.05 * Tc;
  double fStart = kNaN;
  bool polished = false;
  bool crossedLoop = false;
  if (unchecked && !deactivateIteration && risingIsotherm) {
    if (polishDensityStart(w, &start, dMin, dMax, &fStart, true)) {
      w->densityUnchecked = true;
      r.d = start;
      return r;
    }
    polished = true;
  }
  const int polishEvaluations = w->evaluations;
  double fMin = ResidualPressure_pT(w, dMin);
  double fMax = ResidualPressure_pT(w, dMax);
  double slope = (fMax - fMin) / (dMax - dMin);
  // Against a pressure that dwarfs the isotherm's own (1e38 Pa) both residuals
  // round to -p and their difference to zero: their sign alone tells the side,
  // as on the rising isotherm.
  if (slope == 0) slope = 1;
  const bool below = fMin * slope > 0 && fMax * slope > 0;
  const bool above = fMin * slope < 0 && fMax * slope < 0;
  if (below || above) {
    // The pressure rises with density on every branch the bracket may be
    // moved along: above the bounds only while the state stays a vapour or
    // within three times the liquid bound.
    const double limit = vapourSide ? std::fmax(dMax, satTable->CriticalState.d) : dCeiling;
    const bool nextToDome = T < Tc && (vapourSide ? above : below);
    bool found = !deactivateIteration &&
                 extendDensityBracket(w, above, nextToDome, limit, &dMin, &fMin, &dMax, &fMax);
    // A search held to one branch (the flashes on h or s) stays on it. The
    // bracket is unchanged by the failed walk.
    if (!found && !deactivateIteration && nextToDome && phase == DensityPhase::Any) {
      found = crossedLoop = extendDensityBracket(w, above, true, dCeiling, &dMin, &fMin, &dMax, &fMax, true);
    }
    if (!found) {
      r.outcome = below ? DensityOutcome::BelowRange : DensityOutcome::AboveRange;
      r.limit = limit;
      return r;
    }
    r.extended = true;
    start = 0.5 * (dMin + dMax);
    polished = false;
  }
  if (deactivateIteration) {
    w->evaluations = 0;
    ResidualPressure_pT(w, start);
    r.d = start;
    return r;
  }
  const int bracketEvaluations = w->evaluations - polishEvaluations;
  w->evaluations = polishEvaluations;
  if (!polished) polishDensityStart(w, &start, dMin, dMax, &fStart, false);
  double root = start;
  korvella::numerics::BrentState last{};
  // The caller words a failure; the root finder's own notes stay unsaid.
  CallbackFunctions quiet;
  CallbackFunctions_initialize(&quiet);
  int rc = brent_pT->zbrentStart(w, start, fStart, dMin, fMin, dMax, fMax, &root, &quiet, &last);
  // At the critical point the isotherm is flat to the third order in density,
  // and the interpolation steps crawl past the iteration limit (nitrogen at
  // its pc and Tc); bisection of the last bracket reaches the tolerance.
  if (rc == 3 && bisectDensity(w, &last)) rc = 0;
  // The bracket ends are part of the work when they were searched for.
  if (r.extended) w->evaluations += bracketEvaluations;
  if (rc != 0) {
    r.outcome = DensityOutcome::NotFound;
    r.dMin = dMin;
    r.dMax = dMax;
    r.closest = root;
    return r;
  }
  // The absolute tolerance of the solve (1e-9 kg/m3) leaves a dilute gas's
  // density uncertain in its fifth digit; the secant through the final
  // bracket costs nothing and is exact to rounding.
  r.d = korvella::numerics::brentSecantRoot(last);
  if (crossedLoop) {
    // A crossing of p on the loop's falling part is no state of the fluid.
    double p = kNaN, dpdd = kNaN;
    ++w->evaluations;
    eos->pressure_isotherm(r.d, w->isotherm, &p, &dpdd);
    if (!(dpdd > 0)) {
      r.outcome = DensityOutcome::NotFound;
      r.closest = r.d;
      r.d = -1;
    }
  }
  return r;
}

void HelmholtzModel::rho_pT(double p, double T, double* d, VLEFluidMixtureCache* cache, bool unchecked) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  const int id = cache->mediumPointerID;
  const char* fn = "HelmholtzModel::rho_pT";
  const DensitySolve r = solveDensity(p, T, *d, cache, DensityPhase::Any, unchecked);
  const int evaluations = workOf(cache)->evaluations;
  const bool iterating = cache->inIteration == 1 || cache->inIteration == 2;
  switch (r.outcome) {
    case DensityOutcome::Found:
      setCounters(cache, evaluations, 0);
      if (r.extended) markFallback(cache);
      *d = r.d;
      return;
    case DensityOutcome::NoPressure:
      KORVELLA_ERROR(ctx, fn, id, "No density of %s at T=%g K: Pressure p=%g <= 0.\n", mediumText(), T, p);
      break;
    case DensityOutcome::AboveTmax:
      // Computing at the clamped temperature would answer another state.
      KORVELLA_ERROR(ctx, fn, id, "No density of %s at p=%g Pa, T=%g K: the temperature lies above Tmax=%g K.\n",
                     mediumText(), p, T, r.limit);
      break;
    case DensityOutcome::BelowTmin:
      KORVELLA_ERROR(ctx, fn, id,
                     "No density of %s at p=%g Pa, T=%g K: the temperature lies below minimum Tmin=%g K.\n",
                     mediumText(), p, T, r.limit);
      break;
    case DensityOutcome::BelowRange:
      KORVELLA_ERROR(ctx, fn, id, "No density of %s at p=%g Pa, T=%g K: the result lies below rho_min=%g kg/m3.\n",
                     mediumText(), p, T, r.dMin);
      setCounters(cache, evaluations, 0);
      *d = iterating ? r.dMin : -1;
      return;
    case DensityOutcome::AboveRange:
      if (r.limit >= densityCeiling_)
        KORVELLA_ERROR(ctx, fn, id,
                       "No density of %s at p=%g Pa, T=%g K: the pressure lies above that of every "
                       "density up to %g kg/m3, the limit of its equation of state.\n",
                       mediumText(), p, T, densityCeiling_);
      else
        KORVELLA_ERROR(ctx, fn, id, "No density of %s at p=%g Pa, T=%g K: the result lies above rho_max=%g kg/m3.\n",
                       mediumText(), p, T, r.dMax);
      setCounters(cache, evaluations, 0);
      *d = iterating ? r.dMax : -1;
      return;
    case DensityOutcome::NotFound:
      setCounters(cache, evaluations, 0);
      KORVELLA_ERROR(ctx, fn, id,
                     "No density of %s at p=%g Pa, T=%g K was found between rho_min=%g and rho_max=%g "
                     "kg/m3; the closest result is rho=%g.\n",
                     mediumText(), p, T, r.dMin, r.dMax, r.closest);
      break;
  }
  *d = -1;
}

// ---- temperature from (p, d) --------------------------------------------------------

void HelmholtzModel::T_pd(double p, double d, double* T, VLEFluidMixtureCache* cache) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  const int id = cache->mediumPointerID;
  const char* fn = "HelmholtzModel::T_pd";
  HelmholtzFlashRecord* w = workOf(cache);
  seedWork(w, cache);
  const KorvellaFullState& st = cache->state;
  if (helmholtzCacheOf(cache)->dpdT_d == kUnset || !(std::fabs(st.d - d) <= 0.01 * std::fabs(d)))
    w->T = -1;
  setCounters(cache, 0, 0);

  double d1, T2;
  if (cache->skipVLE) {
    StatePointData l, v;
    tableSaturation_p(p, &l, &v, cache);
    d1 = l.d;
    T2 = v.T;
  } else {
    d1 = cache->state_liq.d;
    T2 = cache->state_vap.T;
  }
  const bool stale = !std::isfinite(st.p) || !std::isfinite(st.d) || !std::isfinite(st.T) ||
                     std::fabs(p - st.p) / std::fmax(1e-20, st.p) > 0.15 ||
                     std::fabs(d - st.d) / std::fmax(1e-20, st.d) > 0.15;
  if (!(d > 0)) {
    KORVELLA_ERROR(ctx, fn, id, "Density rho=%g <= 0\n", d);
    *T = -1;
    return;
  }
  if (!(p > 0)) {
    KORVELLA_ERROR(ctx, fn, id, "Pressure p=%g <= 0\n", p);
    *T = -1;
    return;
  }
  const auto& e = eos->coefficients.selectedEquationOfState->RealPart;
  const double Tmin = e.TemperatureMin, Tmax = e.TemperatureMax;
  // Beyond the model's densities the equation's pressure is no physical one
  // at any temperature.
  if (d > densityCeiling_) {
    KORVELLA_ERROR(ctx, fn, id,
                   "No state of %s at p=%g Pa, d=%g kg/m3: the density lies above rho_max=%g kg/m3, "
                   "the limit of its equation of state.\n",
                   mediumText(), p, d, densityCeiling_);
    *T = -1;
    setCounters(cache, 0, 5);
    return;
  }
  double lo, hi, replacement;
  if (p >= cache->state_ccb.p) {
    lo = 0.9 * Tmin;
    hi = 10 * Tmax;
    replacement = satTable->CriticalState.T;
  } else if (d <= d1) {
    // A vapour lies above the dew temperature. A blend's bubble temperature
    // lies below it, and there the dome's flat pressure meets p: R407C at
    // 3.04 MPa answered its bubble temperature for a vapour at 343 K.
    lo = 0.99 * T2;
    hi = 10 * Tmax;
    replacement = 1.1 * T2;
  } else {
    lo = 0.9 * Tmin;
    hi = 1.01 * T2;
    replacement = T2 / 1.1;
  }
  double start = *T;
  if (start == kUnset || !(start <= hi) || !(start >= lo) || stale) start = replacement;
  w->d_target = d;
  w->p_target = p;
  // The last residual may have come from the saturation line; the state
  // handed on is the equation's at the root.
  auto finish = [&](double at) {
    if (w->T != at || w->d != d) evaluate(w, d, at);
    copyWorkToCache(w, cache);
    addCounters(cache, w->evaluations, 0);
    *T = at;
  };
  double root = start;
  if (deactivateIteration) {
    double f, g;
    HelmholtzModel_ResidualPressure_pd_newton(w, &f, &g, start);
  } else if (!Korvella_CNewton_getRoot(&newton_pd, w, &root, std::log(p), lo, hi, start)) {
    double fLo, gLo, fHi, gHi;
    HelmholtzModel_ResidualPressure_pd_newton(w, &fLo, &gLo, lo);
    HelmholtzModel_ResidualPressure_pd_newton(w, &fHi, &gHi, hi);
    fLo -= std::log(p);
    fHi -= std::log(p);
    const bool below = fLo * gHi > 0 && fHi * gHi > 0;
    // A bracketed last attempt on p itself: a liquid's isochore passes
    // through pressures at and below zero, where the logarithm the steps
    // follow has no slope (liquids at a few hundred Pa, or far below the
    // critical temperature at a pressure above the critical one), and cold
    // liquids lie below the bracket, down to the model's floor where the
    // other pairs answer them. The state is the isochore's crossing of p
    // nearest the bracket: walked from its lower end up, then down to the
    // floor. Far outside its range a dense isochore of the equation meets p
    // again, and the bracket comes first: water's isobars near the density
    // maximum hold a second root.
    auto walk = [&](double from, double to) {
      constexpr int kSteps = 64;
      const double ratio = std::pow(to / from, 1.0 / kSteps);
      double a = from, ga = ResidualPressure_pd(w, a);
      for (int k = 1; k <= kSteps; ++k) {
        const double b = k == kSteps ? to : from * std::pow(ratio, k), gb = ResidualPressure_pd(w, b);
        if (std::isfinite(ga) && std::isfinite(gb) && (ga < 0) != (gb < 0)) {
          double found = a;
          if (brent_pd->zbrent(w, std::fmin(a, b), std::fmax(a, b), &found, nullptr) != 0) return false;
          finish(found);
          return true;
        }
        a = b, ga = gb;
      }
      return false;
    };
    const bool floorBelow = temperatureFloor_ > 0 && lo > temperatureFloor_;
    if ((hi > lo && walk(lo, hi)) || (floorBelow && walk(lo, temperatureFloor_))) return;
    if (below && temperatureFloor_ > 0) lo = temperatureFloor_;
    if (below)
      KORVELLA_ERROR(ctx, fn, id, "Result is below T_min=%g\n", lo);
    else if (fLo * gHi < 0 && fHi * gHi < 0)
      KORVELLA_ERROR(ctx, fn, id, "Result is above T_max=%g\n", hi);
    else
      KORVELLA_ERROR(ctx, fn, id,
                     "Result could not be found. The limits are T_min=%g, T_max=%g, and the "
                     "closest result is T=%g\n",
                     lo, hi, root);
    addCounters(cache, w->evaluations, 0);
    cache->performanceCounters[HELMHOLTZ_FAILED_ATTEMPTS] = 5;
    *T = -1;
    return;
  }
  // Near water's density maximum an isobar holds two states of one density.
  // The answer is the one where p rises with T along the isochore, the one a
  // start of its own finds, not the one next to the state the object held.
  if (start != replacement && !deactivateIteration) {
    double f, slope, other = replacement;
    HelmholtzModel_ResidualPressure_pd_newton(w, &f, &slope, root);
    if (slope < 0 && Korvella_CNewton_getRoot(&newton_pd, w, &other, std::log(p), lo, hi, replacement))
      root = other;
  }
  finish(root);
}

// ---- temperature and density from (p, h) or (p, s) ---------------------------------

int HelmholtzModel::plausibilityFaults(const BroydenUserData* w, double T0, double p, double d1,
                                       double d2, VLEFluidMixtureCache* cache) const {
  int faults = 0;
  if (T0 < cache->state_cct.T && p < cache->state_cct.p && d1 != d2) {
    const double q = 1.01 * (w->d - d2) / (d1 - d2) - 0.005;
    if (q > 0 && q < 1) ++faults;
  }
  if (w->cv > w->cp) ++faults;
  if (w->kappa < 0) ++faults;
  if ((w->beta < 0 || w->dpdT_d < 0) && w->mu_JT > 0) ++faults;
  if (resetModel != 0 && liquidExpansionPositive == 1) {
    if (w->drhodp_h < 0) ++faults;
    if (w->drhodh_p > 0) ++faults;
  }
  return faults;
}

bool HelmholtzModel::flash2D(bool enthalpy, double p, double y, double* T, double* d,
                             VLEFluidMixtureCache* cache) {
  CallbackFunctions* ctx = cache->callbackFunctions;
  HelmholtzFlashRecord* w = workOf(cache);
  seedWork(w, cache);
  w->p_target = p;
  (enthalpy ? w->h_target : w->s_target) = y;
  setCounters(cache, 0, 0);
  if (helmholtzCacheOf(cache)->dpdT_d == kUnset) w->d = -1;
  const KorvellaFullState& bubble = cache->state_l_bubble;
  const KorvellaFullState& dew = cache->state_v_dew;
  const double T1 = bubble.T, T2 = dew.T, d1 = bubble.d, d2 = dew.d;
  const double y1 = enthalpy ? bubble.h : bubble.s, y2 = enthalpy ? dew.h : dew.s;
  const double T0 = *T;
  double x[2] = {*T, *d};
  CBroyden<HelmholtzModel, 2>* solver = enthalpy ? broyden_ph.get() : broyden_ps.get();
  // In a vapour below the critical pressure the density follows p: a residual
  // of 1e-11 pc would leave a dilute gas's density off by 1e-11 pc / p, so the
  // pressure equation is held to 1e-11 of p there.
  const double pc = cache->state_ccb.p;
  const bool skip = cache->skipVLE != 0;
  bool vapourSide = false;
  if (p < pc) {
    double middle = 0.5 * (y1 + y2);
    if (skip) {
      StatePointData l, v;
      tableSaturation_p(p, &l, &v, cache);
      middle = enthalpy ? 0.5 * (l.h + v.h) : 0.5 * (l.s + v.s);
    }
    vapourSide = y > middle;
  }
  const double pressureScale =
      vapourSide ? std::fmin(solver->scale2, 1e-11 * p) : solver->scale2;
  auto reset = [&](bool simple) {
    if (enthalpy)
      reset_dTforph(p, y, T1, T2, d1, d2, y1, y2, x, simple, skip, cache);
    else
      reset_dTforps(p, y, T1, T2, d1, d2, y1, y2, x, simple, skip, cache);
  };
  auto attempt = [&]() {
    int faults = -1;
    if (p > 0 && !deactivateIteration) {
      int check = 0;
      solver->newt(w, x, 2, &check, ctx, solver->scale1, pressureScale);
      faults = check;
    }
    double xs[3] = {0, x[0], x[1]}, f[3];
    if (w->T != x[0] || w->d != x[1]) (this->*(solver->residual))(w, xs, f);
    // A stalled line search can end far from the root with a step that looks
    // negligible (next to a spinodal the Jacobian is nearly singular).
    if (faults == 0 && !meetsTargets(w, enthalpy, p, y, solver->scale1, pressureScale)) faults = 1;
    return faults + 55 * plausibilityFaults(w, T0, p, d1, d2, cache);
  };
  reset(false);
  if (deactivateIteration) {
    double xs[3] = {0, x[0], x[1]}, f[3];
    (this->*(solver->residual))(w, xs, f);
  } else {
    int faults = attempt();
    for (int round = 0; round < 2 && faults != 0; ++round) {
      addCounters(cache, w->evaluations, 1);
      x[0] = x[1] = -1;
      w->evaluations = 0;
      reset(round == 1);
      faults = attempt();
    }
    if (faults != 0) {
      // The attempts above leave states the equation covers unsolved now and
      // then (poor starts, a line search lost in a curved valley): the
      // bracketed search along the isobar does not.
      int evaluations = w->evaluations;
      double Tf = x[0], df = x[1];
      // Where the isotherms loop, T along the isobar jumps between branches
      // and the T search can settle on the jump: only a state that meets the
      // targets is one.
      bool found = isobarSearch(enthalpy, p, y, &Tf, &df, cache, &evaluations) &&
                   meetsTargets(w, enthalpy, p, y, solver->scale1, pressureScale);
      if (!found)
        found = isobarDensitySearch(enthalpy, p, y, &Tf, &df, cache, &evaluations) &&
                meetsTargets(w, enthalpy, p, y, solver->scale1, pressureScale);
      // Some equations have a critical point of their own a little above the
      // one their saturation table ends in (R134a 6.6e-4 pc, methanol 264 kPa),
      // and next to it the isobar's one state of an h or s can lie where p
      // falls with density: no stable one-phase state is there, and its cp
      // and kappa come out negative. The table's critical point itself stays
      // an answer, as its derivatives there are rounding.
      const bool unstable = found && !(w->dpdd_T > 0) && !atTableCriticalPoint(Tf, df) &&
                            !cache->sampleUnstableStates;
      if (unstable) {
        KORVELLA_ERROR(ctx, enthalpy ? "HelmholtzModel::Trho(p,h)" : "HelmholtzModel::Trho(p,s)",
                       cache->mediumPointerID,
                       "No stable one-phase state at p=%g %s=%g: the equation's only state there "
                       "(T=%g, rho=%g) has dp/drho < 0 next to its critical point.\n",
                       p, enthalpy ? "h" : "s", y, Tf, df);
        found = false;
      }
      if (found) {
        copyWorkToCache(w, cache);
        addCounters(cache, evaluations, 1);
        markFallback(cache);
        *T = Tf;
        *d = df;
        return true;
      }
      w->evaluations = evaluations;
      if (unstable) {
        // Said above, with the state.
      } else if (enthalpy) {
        KORVELLA_ERROR(ctx, "HelmholtzModel::Trho(p,h)", cache->mediumPointerID,
                       "Could not find T and rho. p=%g h=%g: no state of %s was found there.\n", p,
                       y, mediumText());
      } else {
        KORVELLA_ERROR(ctx, "HelmholtzModel::Trho(p,s)", cache->mediumPointerID,
                       "Could not find T and rho. p=%g s=%g: no state of %s was found there.\n", p,
                       y, mediumText());
      }
      invalidateEosState(cache);
      addCounters(cache, w->evaluations, 0);
      cache->performanceCounters[HELMHOLTZ_FAILED_ATTEMPTS] = 5;
      return false;
    }
  }
  copyWorkToCache(w, cache);
  addCounters(cache, w->evaluations, 0);
  // Only a non-positive iterate takes the floor: a vapour next to a heavy
  // fluid's triple point is far thinner than 1e-10 kg/m3.
  *T = x[0] > 0 ? x[0] : 1e-10;
  *d = x[1] > 0 ? x[1] : 1e-10;
  return true;
}

// Within rounding of the critical state the table ends in: there dp/drho is
// zero up to the cancellation of the equation's terms, of either sign.
bool HelmholtzModel::atTableCriticalPoint(double T, double d) const {
  const double Tc = satTable->CriticalState.T, dc = satTable->CriticalState.d;
  return std::fabs(T - Tc) <= 1e-9 * Tc && std::fabs(d - dc) <= 1e-3 * dc;
}

// Along an isobar h and s rise with T in each one-phase region (dh = cp dT,
// ds = cp/T dT), so a bracket of the region's temperatures holds exactly one
// root: the saturation temperatures of the table at p, the triple point and
// the equation's upper limit, moved outward where the table's line lies a
// little off the equation's or the state lies beyond them.
bool HelmholtzModel::isobarSearch(bool enthalpy, double p, double y, double* T, double* d,
                                  VLEFluidMixtureCache* cache, int* evaluations) {
  if (!(p > 0) || !std::isfinite(y)) return false;
  HelmholtzFlashRecord* w = workOf(cache);
  const auto& e = eos->coefficients.selectedEquationOfState->RealPart;
  const double floorT = 0.5 * e.TemperatureMin * (1 + 1e-12), ceilingT = 10 * e.TemperatureMax;
  double lo = std::fmax(TTriple[0], floorT), hi = std::fmax(e.TemperatureMax, lo);
  DensityPhase phase = DensityPhase::Any;
  bool loIsLine = false, hiIsLine = false;
  if (p < cache->state_ccb.p) {
    StatePointData l, v;
    tableSaturation_p(p, &l, &v, cache);
    const double yl = enthalpy ? l.h : l.s, yv = enthalpy ? v.h : v.s;
    if (y <= 0.5 * (yl + yv)) {
      phase = DensityPhase::Liquid;
      hi = l.T;
      hiIsLine = true;
      lo = std::fmin(lo, hi);
    } else {
      phase = DensityPhase::Vapour;
      lo = v.T;
      loIsLine = true;
      hi = std::fmax(hi, lo);
    }
  }
  // Points of the search off the branch are no failures of the flash: the
  // density solve says nothing.
  double dGuess = -1;
  double yAt = 0, slopeAt = 0;
  // y(T) - y at T on the chosen branch, with its T derivative.
  auto g = [&](double Tx, double* gOut, double* slope) {
    const DensitySolve r = solveDensity(p, Tx, dGuess, cache, phase);
    *evaluations += w->evaluations;
    if (r.outcome != DensityOutcome::Found) return false;
    dGuess = r.d;
    double h = kNaN, sv = kNaN, cp = kNaN;
    ++*evaluations;
    eos->getState(r.d, Tx, nullptr, &h, &sv, &cp, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    yAt = enthalpy ? h : sv;
    slopeAt = enthalpy ? cp : cp / Tx;
    *gOut = yAt - y;
    if (slope) *slope = slopeAt;
    return std::isfinite(*gOut) && slopeAt > 0;
  };
  double gLo, gHi;
  // The low end: below the state, stepping down towards the floor (into the
  // metastable vapour first when the low end is the table's dew line).
  bool ok = g(lo, &gLo, nullptr);
  for (int i = 0; ok && gLo > 0 && i < 8; ++i) {
    lo = loIsLine ? lo * (1 - std::pow(10.0, i - 9)) : std::fmax(floorT, lo - (lo - floorT) * (i + 1) / 4);
    ok = g(lo, &gLo, nullptr);
    if (!loIsLine && lo <= floorT) break;
  }
  if (!ok || gLo > 0) return false;
  const double dLo = dGuess;
  // The high end likewise, upwards.
  ok = g(hi, &gHi, nullptr);
  for (int i = 0; ok && gHi < 0 && i < 8; ++i) {
    hi = hiIsLine ? hi * (1 + std::pow(10.0, i - 9)) : std::fmin(ceilingT, hi * 2);
    ok = g(hi, &gHi, nullptr);
    if (!hiIsLine && hi >= ceilingT) break;
  }
  if (!ok || gHi < 0) return false;
  // Bracketed Newton on T: a step that leaves the bracket bisects it.
  double Tx = lo - gLo * (hi - lo) / (gHi - gLo);
  if (!(Tx > lo && Tx < hi)) Tx = 0.5 * (lo + hi);
  dGuess = dLo + (dGuess - dLo) * (Tx - lo) / (hi - lo);
  double gx = 0, slope = 0;
  bool found = false;
  for (int i = 0; i < 100; ++i) {
    // The branch holds a state at both ends and so between them.
    if (!g(Tx, &gx, &slope)) return false;
    if (gx == 0) {
      found = true;
      break;
    }
    (gx < 0 ? lo : hi) = Tx;
    double next = Tx - gx / slope;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    const bool settled = std::fabs(next - Tx) <= 1e-13 * Tx || hi - lo <= 1e-13 * Tx;
    Tx = next;
    if (settled) {
      found = g(Tx, &gx, &slope);
      break;
    }
  }
  if (!found) return false;
  // The state handed on is one full evaluation at the root.
  ++*evaluations;
  evaluate(w, dGuess, Tx);
  *T = Tx;
  *d = dGuess;
  return true;
}

bool HelmholtzModel::meetsTargets(const BroydenUserData* w, bool enthalpy, double p, double y,
                                  double yScale, double pScale) const {
  return flashMeetsTargets(w, enthalpy, p, y, yScale, pScale);
}

// Along an isobar h and s fall with density everywhere, also between the
// spinodals of a looping isotherm: dh = T ds there, and (ds/dv)_p =
// cp / (T v beta) keeps its sign through them, as cp and beta change sign
// together. So the isobar, taken in density, holds one state of each h and s,
// and a density bracket of it finds that state. Each step solves the
// isochore for T, along which p rises with T next to the critical point and in
// every gas.
bool HelmholtzModel::isobarDensitySearch(bool enthalpy, double p, double y, double* T, double* d,
                                         VLEFluidMixtureCache* cache, int* evaluations) {
  if (!(p > 0) || !std::isfinite(y)) return false;
  HelmholtzFlashRecord* w = workOf(cache);
  const auto& e = eos->coefficients.selectedEquationOfState->RealPart;
  const double floorT = 0.5 * e.TemperatureMin, ceilingT = 10 * e.TemperatureMax;
  double dCeiling = e.DensityMax_SI > 0 ? e.DensityMax_SI : satTable->DensityMax;
  const double dc = satTable->CriticalState.d;
  if (!(dc > 0)) return false;
  if (!(dCeiling > dc)) dCeiling = 3 * dc;
  Helmholtz::IsochoreFactors& isochore = w->isochore;
  double Tx = satTable->CriticalState.T;
  // T of (p, dx) by Newton on the isochore from the last T, then y there with
  // its slope along the isobar.
  auto g = [&](double dx, double* gOut, double* slope) {
    eos->prepareIsochore(dx, isochore);
    double Ti = Tx;
    bool settled = false;
    for (int i = 0; i < 60 && !settled; ++i) {
      double pi = kNaN, dpdT = kNaN;
      ++*evaluations;
      eos->pressure_isochore(Ti, isochore, &pi, &dpdT);
      if (!(dpdT > 0) || !std::isfinite(pi)) return false;
      double next = Ti - (pi - p) / dpdT;
      if (next < 0.5 * Ti) next = 0.5 * Ti;
      if (next > 2 * Ti) next = 2 * Ti;
      settled = std::fabs(next - Ti) <= 1e-14 * Ti;
      Ti = next;
      if (Ti < floorT || Ti > ceilingT) return false;
    }
    if (!settled) return false;
    Tx = Ti;
    double h = kNaN, sv = kNaN, dhdT = kNaN, dhdd = kNaN, dsdT = kNaN, dsdd = kNaN, dpdT = kNaN,
           dpdd = kNaN;
    ++*evaluations;
    eos->getState(dx, Ti, nullptr, &h, &sv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, &dhdT, &dhdd, &dsdT, &dsdd, &dpdT, &dpdd);
    *gOut = (enthalpy ? h : sv) - y;
    // dy/dd at fixed p: the isochore's T moves by -dpdd/dpdT per unit density.
    *slope = enthalpy ? dhdd - dhdT * dpdd / dpdT : dsdd - dsdT * dpdd / dpdT;
    return std::isfinite(*gOut);
  };
  double lo = dc, hi = dc, gLo = 0, gHi = 0, slope = 0;
  if (!g(dc, &gLo, &slope)) return false;
  gHi = gLo;
  const double Tc = Tx;
  // y falls with density: a positive g lies below the root in density.
  for (int i = 0; gLo < 0 && i < 40; ++i) {
    hi = lo, gHi = gLo;
    lo = std::fmax(1e-12 * dc, lo / (1 + 0.01 * std::pow(2.0, i)));
    if (!g(lo, &gLo, &slope)) return false;
    if (lo <= 1e-12 * dc) break;
  }
  Tx = Tc;
  for (int i = 0; gHi > 0 && i < 40; ++i) {
    lo = hi, gLo = gHi;
    hi = std::fmin(dCeiling, hi * (1 + 0.01 * std::pow(2.0, i)));
    if (!g(hi, &gHi, &slope)) return false;
    if (hi >= dCeiling) break;
  }
  if (!(gLo >= 0 && gHi <= 0)) return false;
  double dx = gLo == 0 ? lo : gHi == 0 ? hi : lo - gLo * (hi - lo) / (gHi - gLo);
  if (!(dx >= lo && dx <= hi)) dx = 0.5 * (lo + hi);
  bool found = gLo == 0 || gHi == 0;
  for (int i = 0; i < 100 && !found; ++i) {
    double gx = 0;
    if (!g(dx, &gx, &slope)) return false;
    if (gx == 0) {
      found = true;
      break;
    }
    (gx > 0 ? lo : hi) = dx;
    double next = dx - gx / slope;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    found = std::fabs(next - dx) <= 1e-14 * dx || hi - lo <= 1e-14 * dx;
    dx = next;
    if (found && !g(dx, &gx, &slope)) return false;
  }
  if (!found) return false;
  ++*evaluations;
  evaluate(w, dx, Tx);
  *T = Tx;
  *d = dx;
  return true;
}

bool HelmholtzModel::Trho_ph(double p, double h, double* T, double* d, VLEFluidMixtureCache* cache) {
  return flash2D(true, p, h, T, d, cache);
}

bool HelmholtzModel::Trho_ps(double p, double s, double* T, double* d, VLEFluidMixtureCache* cache) {
  return flash2D(false, p, s, T, d, cache);
}

// ---- start values --------------------------------------------------------------------

namespace {

// What the start rules read from the saturation table.
struct TableView {
  const Helmholtz::HelmholtzSplineInterpolationForSaturationProperties* t;
  int n, mid, last;
  explicit TableView(const Helmholtz::HelmholtzSplineInterpolationForSaturationProperties* table)
      : t(table), n(table->DimArraySaturation), mid(n / 2), last(n - 1) {}
  double T(int row) const { return t->column(0, row); }
  double dl(int row) const { return t->column(5, row); }
  double dv(int row) const { return t->column(6, row); }
  double hl(int row) const { return t->column(7, row); }
  double hv(int row) const { return t->column(8, row); }
  double sl(int row) const { return t->column(9, row); }
  double cpv(int row) const { return 1.0 / t->column(12, row); }
};

}  // namespace

void HelmholtzModel::reset_dTforph(double p, double h, double T1, double T2, double d1, double d2,
                                   double h1, double h2, double* x, bool reset, bool skipVLE,
                                   VLEFluidMixtureCache* cache) {
  const TableView tab(satTable.get());
  const StatePointData& c = satTable->CriticalState;
  const double Tc = c.T, pc = c.p, dc = c.d, hc = c.h;
  const double TT = TTriple[0];
  const double Tmin = eos->coefficients.selectedEquationOfState->RealPart.TemperatureMin;
  const double T0 = x[0], d0 = x[1];
  auto drhodhAt = [&](double d, double T, double* cp) {
    double drhodh = 0;
    eos->getState(d, T, nullptr, nullptr, nullptr, cp, nullptr, nullptr, nullptr, &drhodh, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return drhodh;
  };
  if (resetModel != 0) {
    if (skipVLE) {
      StatePointData l, v;
      tableSaturation_p(p, &l, &v, cache);
      T1 = l.T, d1 = l.d, h1 = l.h, T2 = v.T, d2 = v.d, h2 = v.h;
    }
    if (p == pc && h == hc) {
      x[0] = Tc, x[1] = dc;
      return;
    }
    if (p > pc) {
      if (T0 >= Tmin && d0 > 1e-5) return;
      if (reset) {
        x[0] = 2.5 * Tc, x[1] = dc;
        return;
      }
      const double r = p / pc, k = (pc / Tc) / c.dpdT;
      if (h > hc) {
        x[0] = (k * std::log(r) + 1) * Tc + 1 + (h - hc) / std::fmin(tab.cpv(tab.mid), 10000);
        const double drhodh = drhodhAt(tab.dv(tab.mid), tab.T(tab.mid), nullptr);
        x[1] = std::fmin(tab.dl(0), dc * (std::log(r) / std::log(100.0) +
                                          std::exp(drhodh * (h - hc) / tab.dv(tab.mid))));
      } else {
        const double f = (h - h2) / (tab.hl(0) - h2);
        x[0] = std::fmax(TT, (TT - Tc) * f * f * f + Tc);
        x[1] = std::fmin(tab.dl(0), (tab.dl(0) - dc) * ((h - hc) / (tab.hl(0) - hc) +
                                                        std::log(r) / std::log(100.0)) +
                                        dc);
      }
      return;
    }
    if (h > 0.5 * (h1 + h2)) {
      if (d0 < d2 && d0 > 1e-5 && T0 >= T2) return;
      x[0] = T2, x[1] = d2;
      if (reset) return;
      double cp = 0;
      const double drhodh = drhodhAt(d2, T2, &cp);
      const double Tm = std::fmax(T2, TT), hx = std::fmax(h, h2);
      x[0] = T0 < Tm ? Tm + 1 + (hx - h2) / std::fmin(std::fmin(cp, tab.cpv(tab.mid)), 10000) : T0;
      const double dd = std::fmax(d2, 1e-8);
      x[1] = (d0 >= 1e-5 && d0 <= dd) ? d0 : dd * std::exp(drhodh * (hx - h2) / dd);
      return;
    }
    if (T0 >= Tmin && d0 >= d1) return;
    if (reset) {
      x[0] = T1, x[1] = d1;
      return;
    }
    const double hx = std::fmax(h, tab.hl(0));
    const double f = (hx - h1) / (tab.hl(0) - h1);
    x[0] = std::fmax(TT, (TT - T1) * f * f + T1);
    StatePointData l, v;
    Helmholtz::setStatePointToUnset(l);
    Helmholtz::setStatePointToUnset(v);
    satTable->SetBubbleDensityEnthalpy_T(x[0], &l, &v, cache);
    x[1] = std::fmin(tab.dl(0), std::fmax((tab.dl(0) - l.d) * (hx - l.h) / (tab.hl(0) - l.h) + l.d,
                                          (tab.dl(0) - d1) * f + d1));
    return;
  }

  // The older rules.
  if (p == pc) {
    x[0] = Tc, x[1] = dc;
    return;
  }
  if (p > pc) {
    if (skipVLE || reset) {
      x[0] = 2.5 * Tc, x[1] = dc;
      return;
    }
    if (T0 >= Tmin && d0 > 1e-5) return;
    const double r = p / pc;
    if (r > 1.5) {
      x[0] = (2 * std::log(r) + 2) * Tc, x[1] = dc;
      return;
    }
    x[0] = 1.03 * Tc, x[1] = dc;
    const auto& rec = eos->coefficients;
    const double hx = std::fmax(h, tab.hl(0)), Tr = rec.CriticalTemperatureCalc_SI,
                 dr = rec.CriticalDensityCalc_SI, hcc = cache->state_ccb.h;
    const double Tn = 1.1 * Tr - 0.5 * Tr * std::tanh((hx - hcc) / (0.5 * (tab.hv(0) - tab.hl(0)))) +
                      (hx - hcc) / tab.cpv(tab.mid);
    if (Tn > rec.TripleTemperature) {
      x[0] = Tn;
      x[1] = 1.5 * dr * (1.1 - std::tanh((hx - 0.5 * (tab.hl(tab.mid) + hcc)) / (hcc - tab.hl(tab.mid))));
    }
    return;
  }
  if (skipVLE) {
    h1 = tab.hl(tab.last), T1 = tab.T(tab.last), d1 = tab.dl(tab.last);
    h2 = tab.hv(tab.mid), T2 = tab.T(tab.mid), d2 = tab.dv(tab.mid);
  }
  if (h > h1) {
    if ((d0 < d2 && d0 > 1e-5) || h < h2) return;
    x[0] = T2, x[1] = d2;
    if (reset) return;
    double cp = 0;
    const double drhodh = drhodhAt(d2, T2, &cp);
    const double Tm = std::fmax(T2, TT), hx = std::fmax(h, tab.hl(tab.last));
    x[0] = T0 < Tm ? Tm + (hx - h2) / std::fmin(cp, 10000) : T0;
    const double dd = std::fmax(d2, 1e-8);
    x[1] = (d0 >= 1e-5 && d0 <= dd) ? d0 : dd * std::exp(drhodh * (hx - h2) / dd);
    return;
  }
  if (T0 >= Tmin && d0 >= d1) return;
  if (reset) {
    x[0] = T1, x[1] = d1;
    return;
  }
  x[0] = std::fmax(TT, T1 + 3);
  StatePointData l, v;
  tableSaturation_T(x[0], &l, &v, cache);
  x[1] = std::fmax(l.d, 1.1 * d1);
}

void HelmholtzModel::reset_dTforps(double p, double s, double T1, double T2, double d1, double d2,
                                   double s1, double s2, double* x, bool reset, bool skipVLE,
                                   VLEFluidMixtureCache* cache) {
  const TableView tab(satTable.get());
  const StatePointData& c = satTable->CriticalState;
  const double Tc = c.T, pc = c.p, dc = c.d, sc = c.s;
  const double TT = TTriple[0];
  const auto& e = *eos->coefficients.selectedEquationOfState;
  const double Tmin = e.RealPart.TemperatureMin, Tx = e.IdealPart.TemperatureMax;
  const double M = std::fmax(1e-3, M_i[0]);
  const double dIdeal = p / ((8.314472 / M) * Tx);
  const double T0 = x[0], d0 = x[1];
  auto drhodhAt = [&](double d, double T) {
    double drhodh = 0;
    eos->getState(d, T, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &drhodh,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return drhodh;
  };
  if (resetModel != 0) {
    if (skipVLE) {
      StatePointData l, v;
      tableSaturation_p(p, &l, &v, cache);
      T1 = l.T, d1 = l.d, s1 = l.s, T2 = v.T, d2 = v.d, s2 = v.s;
    }
    if (p == pc && s == sc) {
      x[0] = Tc, x[1] = dc;
      return;
    }
    if (p > pc) {
      if (T0 >= Tmin && d0 > 1e-5) return;
      if (reset) {
        x[0] = 2.5 * Tc, x[1] = dc;
        return;
      }
      const double r = p / pc, k = (pc / Tc) / c.dpdT;
      if (s > sc) {
        x[0] = std::fmin(Tx - 10, T2 * std::exp((k * std::log(r) + 1) * (s - s2) * tab.T(tab.mid) /
                                                (tab.cpv(0) * T2)));
        const double drhodh = drhodhAt(tab.dv(tab.mid), tab.T(tab.mid));
        const double ex = std::fmin(0.0, drhodh * tab.T(tab.mid) * (s - sc) / tab.dv(tab.mid));
        x[1] = std::fmin(tab.dl(0), std::fmax(dIdeal, (dc - dIdeal) * std::exp(std::log(r) / std::log(1000.0) + ex) +
                                                          dIdeal));
      } else {
        x[0] = (k * std::log(r) + 1) * Tc + 1;
        x[1] = std::fmin(tab.dl(0), (std::log(r) / std::log(100.0) + (s - sc) / (tab.sl(0) - sc)) *
                                            (tab.dl(0) - dc) +
                                        dc);
      }
      return;
    }
    if (s > 0.5 * (s1 + s2)) {
      if (d0 < d2 && d0 > 1e-5 && T0 >= T2) return;
      x[0] = T2, x[1] = d2;
      if (reset) return;
      const double drhodh = drhodhAt(tab.dv(tab.mid), tab.T(tab.mid));
      const double Tm = std::fmax(T2, TT), sx = std::fmax(s, s2);
      x[0] = T0 < Tm ? std::fmin(Tx - 1, Tm * std::exp((sx - s2) * tab.T(tab.mid) / (tab.cpv(0) * Tm)))
                     : T0;
      const double dd = std::fmax(d2, 1e-8);
      x[1] = (d0 >= 1e-5 && d0 <= dd)
                 ? d0
                 : std::fmax(dd * std::exp(drhodh * tab.T(tab.mid) * (sx - s2) / tab.dv(tab.mid)), dIdeal);
      return;
    }
    if (T0 >= Tmin && d0 >= d1) return;
    if (reset) {
      x[0] = T1, x[1] = d1;
      return;
    }
    const double sx = std::fmin(s, s2);
    const double f = std::fmin(1.0, (sx - s1) / (tab.sl(0) - s1));
    x[0] = std::fmax(TT, (TT - T1) * f * f * f + T1);
    StatePointData l, v;
    tableSaturation_T(x[0], &l, &v, cache);
    x[1] = std::fmin(tab.dl(0), std::fmax((tab.dl(0) - l.d) * (sx - l.s) / (tab.sl(0) - l.s) + l.d,
                                          (tab.dl(0) - d1) * f + d1));
    return;
  }

  if (p == pc) {
    x[0] = Tc, x[1] = dc;
    return;
  }
  if (p > pc) {
    if (skipVLE || reset) {
      x[0] = 2.5 * Tc, x[1] = dc;
      return;
    }
    if (T0 >= Tmin && d0 > 1e-5) return;
    if (p / pc > 1.5) {
      x[0] = (2 * std::log(p / pc) + 2) * Tc, x[1] = dc;
      return;
    }
    x[0] = 1.03 * Tc;
    x[1] = s > sc + 150 ? 0.25 * dc : s < sc - 350 ? 2 * dc : dc;
    return;
  }
  if (skipVLE) {
    s1 = tab.sl(tab.last), T1 = tab.T(tab.last), d1 = tab.dl(tab.last);
    T2 = tab.T(tab.mid), d2 = tab.dv(tab.mid);
  }
  if (s > s1) {
    if (reset) {
      x[0] = T2, x[1] = d2;
      return;
    }
    if (T0 <= T2) x[0] = T2 + 10;
    x[1] = (d0 < d2 && d0 > 1e-5) ? d0 : 0.9 * d2;
    return;
  }
  if (reset) {
    x[0] = T1, x[1] = d1;
    return;
  }
  if (T0 < Tmin) x[0] = T1 + 3;
  if (d1 < d0) return;
  StatePointData l, v;
  tableSaturation_T(x[0], &l, &v, cache);
  x[1] = std::fmax(l.d, 1.1 * d1);
}

}  // namespace Korvella
