// The compute steps the state machine of the model core calls: saturation
// states from the table, one-phase states through the flashes, two-phase
// states mixed from the saturated phases, and transport properties.
#include <algorithm>
#include <cmath>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturated_states.h"
#include "vlefluid/helmholtz/saturation_solver.h"
#include "vlefluid/helmholtz/transport.h"

namespace Korvella {

using Helmholtz::StatePointData;
using Helmholtz::clampTransport;
using Helmholtz::copySaturated;
using Helmholtz::phaseDerivatives;
using Helmholtz::setSaturationDerivatives;

namespace {

void clearPerformanceCounters(VLEFluidMixtureCache* cache) {
  for (int i = 0; i < cache->nPerformanceCounters && cache->performanceCounters; ++i)
    cache->performanceCounters[i] = 0;
}

enum TwoPhasePair { MIX_PH, MIX_PS, MIX_PT, MIX_DT, MIX_PD };

}  // namespace

// ---- saturation ---------------------------------------------------------------------

void HelmholtzModel::saturationFromTable(bool atTemperature, double value,
                                         VLEFluidMixtureCache* cache) {
  // Below the triple point liquid and vapour coexist only as a metastable
  // pair: the phase test of a state near the triple point may use it, a
  // host asking for the saturation line is told there is none.
  if (refuseSaturationBelowTriplePoint(!atTemperature, value, helmholtzCacheOf(cache)->saturationRequested,
                                       "HelmholtzModel", mediumText(), cache))
    return;
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  bool fromTable;
  if (atTemperature) {
    bubble.T = dew.T = value;
    fromTable = value < satTable->CriticalState.T;
  } else {
    bubble.p = dew.p = value;
    fromTable = value < cache->state_ccb.p;
  }
  if (fromTable) {
    StatePointData l, v;
    if (atTemperature)
      tableSaturation_T(value, &l, &v, cache);
    else
      tableSaturation_p(value, &l, &v, cache);
    if (exactSaturation)
      refineSaturation(atTemperature, value, l, v);
    else if (!cache->sampleUnstableStates)
      coexistenceNearCriticalEnd(atTemperature, value, l, v);
    copySaturated(bubble, l);
    copySaturated(dew, v);
    liq.eta = l.eta;
    liq.lambda = l.lambda;
    vap.eta = v.eta;
    vap.lambda = v.lambda;
    setSaturationDerivatives(cache, l.drhodp_sat, l.dhdp_sat, v.drhodp_sat, v.dhdp_sat);
  } else if (atTemperature) {
    const StatePointData& c = satTable->CriticalState;
    for (KorvellaFullState* s : {&bubble, &dew}) {
      copySaturated(*s, c);
      s->T = value;
    }
    liq.eta = vap.eta = c.eta;
    liq.lambda = vap.lambda = c.lambda;
    setSaturationDerivatives(cache, c.drhodp_sat, c.dhdp_sat, c.drhodp_sat, c.dhdp_sat);
  } else {
    const KorvellaFullState& c = cache->state_ccb;
    for (KorvellaFullState* s : {&bubble, &dew}) {
      s->d = c.d;
      s->h = c.h;
      s->s = c.s;
      s->T = c.T;
      s->cp = c.cp;
      s->beta = c.beta;
      s->kappa = c.kappa;
    }
    liq.eta = vap.eta = c.eta;
    liq.lambda = vap.lambda = c.lambda;
    setSaturationDerivatives(cache, -1, -1, -1, -1);
  }
  clampTransport(liq.eta);
  clampTransport(liq.lambda);
  clampTransport(vap.eta);
  clampTransport(vap.lambda);
  if (fromTable && !useOldTwoPhaseGamma) {
    phaseDerivatives(liq, bubble);
    phaseDerivatives(vap, dew);
  }
}

// The table's pair as the start of Newton steps on the equation itself; the
// transport values and the density and enthalpy slopes along the line stay
// the table's. Where the equation has no distinct pair (next to the critical
// point) the table's answer stands.
void HelmholtzModel::refineSaturation(bool atTemperature, double value, StatePointData& l,
                                      StatePointData& v) const {
  if (eos->coefficients.PseudoPureFluid) {
    // Bubble and dew lie on the published pressure lines, each on its own.
    for (StatePointData* side : {&l, &v}) {
      double T = side->T, d = side->d;
      if (!eos->refinePseudoPureSide(side == &l, atTemperature ? 0.0 : value, &T, &d)) continue;
      side->d = d;
      if (!atTemperature) side->T = T;
      eos->fillSaturatedState(*side);
      if (!atTemperature)
        side->p = value;
      else
        side->p = side == &l ? eos->LiquidPressure(T) : eos->VaporPressure(T);
    }
    return;
  }
  double T = atTemperature ? value : 0.5 * (l.T + v.T), dl = l.d, dv = v.d;
  // A table of few rows can swing between them where the pressure spans
  // decades; the start is then the Clausius-Clapeyron interpolation of the
  // two rows around the state (ln p linear in 1/T) with the density
  // ancillaries at that T (or ln d'' interpolated in ln p).
  const int last = satTable->IndexOfCricondentherm;
  const int column = atTemperature ? 0 : 2;
  if (value >= satTable->column(column, 0) && value <= satTable->column(column, last)) {
    int lo = 0, hi = last;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      (value >= satTable->column(column, mid) ? lo : hi) = mid;
    }
    auto between = [&](double x, int c) {
      const double a = satTable->column(c, lo), b = satTable->column(c, hi);
      return x >= std::fmin(a, b) && x <= std::fmax(a, b);
    };
    if (!between(T, 0) || !between(dl, 5) || !between(dv, 6)) {
      const double lnp0 = std::log(satTable->column(2, lo)), lnp1 = std::log(satTable->column(2, hi));
      const double u0 = 1 / satTable->column(0, lo), u1 = 1 / satTable->column(0, hi);
      const double f = atTemperature ? (1 / value - u0) / (u1 - u0)
                                     : (std::log(value) - lnp0) / (lnp1 - lnp0);
      if (!atTemperature) T = 1 / (u0 + f * (u1 - u0));
      if (eos->hasDensityAncillaries()) {
        // Fitted with the critical exponents, they stay close up to T_c.
        dl = eos->BubbleDensity(T);
        dv = eos->DewDensity(T);
      } else {
        dl = satTable->column(5, lo) + f * (satTable->column(5, hi) - satTable->column(5, lo));
        dv = std::exp(std::log(satTable->column(6, lo)) +
                      f * (std::log(satTable->column(6, hi)) - std::log(satTable->column(6, lo))));
      }
    }
  }
  if (!eos->refineCoexistence(atTemperature ? 0.0 : value, &T, &dl, &dv)) return;
  l.T = v.T = T;
  l.d = dl;
  v.d = dv;
  eos->fillSaturatedState(l);
  eos->fillSaturatedState(v);
  // The liquid's pressure from the equation carries the rounding of a stiff
  // phase; the line's pressure is the vapour's, or the one asked for.
  l.p = v.p = atTemperature ? v.p : value;
  l.dpdT = v.dpdT = (v.s - l.s) / (1 / v.d - 1 / l.d);
}

// The table's last rows reach its critical point by a power law in the
// densities, and the rest of a saturated state there is the equation's at the
// law's density. Where the equation's own critical point lies elsewhere
// (ammonia's about 0.1 K above the tabulated one) those densities are not its
// coexisting pair but lie inside its two-phase loop, next to its spinodal:
// ammonia's dew kappa at 0.9999 pc came out 0.0175 1/Pa against 2.6e-5 of the
// equation's saturated vapour, and a (d, T) state between the law's liquid
// density and the equation's was a one-phase liquid below its own saturation
// pressure. There the saturation is the equation's pair, found by Newton steps
// from the last solved row below (a start on both stable branches), with the
// slopes along the line from the equation's derivatives; the table's answer
// stands where the equation has no distinct stable pair.
bool HelmholtzModel::coexistenceNearCriticalEnd(bool atTemperature, double value, StatePointData& l,
                                                StatePointData& v) const {
  const Helmholtz::SplineInterpolationForSaturationProperties& t = *satTable;
  const int k = t.IndexOfCricondentherm, n = t.DimArraySaturation;
  const int m = std::max(t.temperatureStencil(n), t.pressureStencil(n));
  if (eos->coefficients.PseudoPureFluid || k != t.IndexOfCricondenbar || k - m < 1 ||
      !(l.T > t.column(0, k - m)))
    return false;
  // A pressure a rounding below the critical one can have the law's
  // temperature at the critical one: the pair is sought from just below it.
  const double TBelow = t.CriticalState.T * (1 - 1e-12);
  if (!(l.T < t.CriticalState.T) && (atTemperature || !(value < t.CriticalState.p))) return false;
  int row = k - 1;
  while (row > 0 && t.column(0, row) > l.T) --row;
  // The table's own pair first: where the law follows the equation it is the
  // closer start; the row below starts where the law lies inside the loop.
  double starts[2][2] = {{l.d, v.d}, {t.column(5, row), t.column(6, row)}};
  StatePointData side[2] = {l, v};
  double T = atTemperature ? value : std::fmin(l.T, TBelow);
  // At a pressure the pair is found at T, and T moved along the line's
  // slope: the Newton in T and both densities at once stalls next to the
  // critical point where the one at T converges.
  constexpr int kSteps = 10;
  StatePointData last[2];
  for (int step = 0;; ++step) {
    bool found = false;
    for (double* start : starts) {
      double dl = start[0], dv = start[1];
      if (!eos->refineCoexistence(0.0, &T, &dl, &dv) || !equationPair(T, dl, dv, side)) continue;
      starts[0][0] = dl;
      starts[0][1] = dv;
      found = true;
      break;
    }
    // Just below the table's critical pressure the equation's line can pass
    // above the table's critical temperature (R134a's within about 4e-6 of
    // pc): the line is held just below that temperature, where the
    // equation's pair is the nearest stable one, some pascals off p. The
    // law's densities there lie inside the equation's loop (kappa up to
    // 0.014 1/Pa and beyond).
    if (!found && step > 0 && !atTemperature && !(T < t.CriticalState.T)) {
      T = TBelow;
      double dl = last[0].d, dv = last[1].d;
      if (!eos->refineCoexistence(0.0, &T, &dl, &dv) || !equationPair(T, dl, dv, side)) {
        side[0] = last[0];
        side[1] = last[1];
      }
      break;
    }
    if (!found || step == kSteps) return false;
    last[0] = side[0];
    last[1] = side[1];
    if (atTemperature) break;
    const double miss = value - side[1].p;
    if (std::fabs(miss) <= 1e-12 * value) break;
    T += miss / side[1].dpdT;
  }
  if (!atTemperature) side[0].p = side[1].p = value;
  l = side[0];
  v = side[1];
  return true;
}

// The saturated pair of the equation at (T, dl, dv), the result of a Newton
// on its coexistence, into side[0] (liquid) and side[1]; false when it is no
// stable coexisting pair of a temperature below the table's critical one.
bool HelmholtzModel::equationPair(double T, double dl, double dv, StatePointData* side) const {
  // Just below the table's critical pressure the equation's line can lie
  // above the table's critical temperature (R134a's), which is no
  // saturation of the fluid.
  if (!(T < satTable->CriticalState.T)) return false;
  double dpdT[2], dpdd[2], dhdT[2], dhdd[2];
  for (int i = 0; i < 2; ++i) {
    StatePointData& r = side[i];
    r.T = T;
    r.d = i == 0 ? dl : dv;
    eos->getState(r.d, T, &r.p, &r.h, &r.s, &r.cp, &r.beta, &r.kappa, nullptr, nullptr, nullptr, nullptr,
                  &r.cp0_R, &dhdT[i], &dhdd[i], nullptr, nullptr, &dpdT[i], &dpdd[i]);
    if (!(dpdd[i] > 0 && r.cp > 0 && r.kappa > 0) || !std::isfinite(r.h + r.s + r.cp + r.kappa + r.beta))
      return false;
  }
  // A Newton that settled on its own rounding short of the pair is no
  // coexistence: the phases share p and g to far better than a part in 1e7.
  const double R = eos->coefficients.specificGasConstant;
  const double gl = side[0].h - T * side[0].s, gv = side[1].h - T * side[1].s;
  if (!(std::fabs(side[0].p - side[1].p) <= 1e-7 * side[1].p && std::fabs(gl - gv) <= 1e-7 * R * T))
    return false;
  const double slope = (side[1].s - side[0].s) / (1 / side[1].d - 1 / side[0].d);
  for (int i = 0; i < 2; ++i) {
    StatePointData& r = side[i];
    r.p = side[1].p;
    r.dpdT = slope;
    // Along the line dp = p_T dT + p_d dd with dp = slope dT.
    const double dddT = (slope - dpdT[i]) / dpdd[i];
    r.drhodp_sat = dddT / slope;
    r.dhdp_sat = (dhdT[i] + dhdd[i] * dddT) / slope;
    satTable->getOnePhaseTransportProperties_dT(r.d, T, &r);
  }
  return true;
}

bool HelmholtzModel::coexistingDensities(double T, double* dl, double* dv, double* p) const {
  // Newton steps on equal p and g in the two densities at T. Next to the
  // critical point the residuals' rounding holds the steps above the shared
  // coexistence solver's settling test, while the residuals themselves meet
  // these tolerances.
  const double R = eos->coefficients.specificGasConstant;
  double l = *dl, v = *dv;
  for (int step = 0; step < 40; ++step) {
    if (!(l > v * (1 + 1e-6) && v > 0)) return false;
    double pl = 0, pv = 0, hl = 0, hv = 0, sl = 0, sv = 0, dpddl = 0, dpddv = 0;
    eos->getState(l, T, &pl, &hl, &sl, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpddl);
    eos->getState(v, T, &pv, &hv, &sv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpddv);
    if (!(dpddl > 0 && dpddv > 0) || !std::isfinite(pl + pv + hl + hv + sl + sv)) return false;
    const double fp = pl - pv, fg = (hl - T * sl) - (hv - T * sv);
    if (std::fabs(fp) <= 1e-9 * pv && std::fabs(fg) <= 1e-9 * R * T) {
      *dl = l;
      *dv = v;
      *p = pv;
      return true;
    }
    // At constant T, dg = dp / rho.
    const double a = dpddl, b = -dpddv, c = dpddl / l, e = -dpddv / v;
    const double det = a * e - b * c;
    if (!(std::fabs(det) > 0)) return false;
    double xl = (-fp * e + b * fg) / det, xv = (-a * fg + c * fp) / det;
    // A step keeps at least half of the gap, as the phases must stay apart.
    const double gap = l - v, newGap = gap + xl - xv;
    if (newGap < 0.5 * gap) {
      const double fraction = 0.5 * gap / (gap - newGap);
      xl *= fraction;
      xv *= fraction;
    }
    l += xl;
    v += xv;
  }
  return false;
}

// Above the table's critical temperature the table has no two phases, while
// an equation whose critical point lies higher still has its loop there: a
// (d, T) state between its coexisting densities is metastable or unstable,
// and of the (p, T) roots only one is stable. The pairs are followed up from
// the table's end in steps that double while a pair is found and halve when
// none is, to within 1e-9 of T_c.
void HelmholtzModel::findEquationDomeAboveTable() {
  domeAboveTable_.clear();
  domeEnd_ = 0;
  const double Tc = satTable->CriticalState.T;
  const Helmholtz::SplineInterpolationForSaturationProperties& t = *satTable;
  const int last = t.DimArraySaturation;
  domeStart_ = t.column(0, std::max(0, t.IndexOfCricondentherm - std::max(t.temperatureStencil(last),
                                                                            t.pressureStencil(last))));
  Helmholtz::StatePointData l, v;
  Helmholtz::setStatePointToUnset(l);
  Helmholtz::setStatePointToUnset(v);
  l.T = v.T = Tc * (1 - 1e-9);
  l.d = v.d = satTable->CriticalState.d;
  if (!coexistenceNearCriticalEnd(true, l.T, l, v)) return;
  double T = Tc, dl = l.d, dv = v.d, p = 0;
  if (!coexistingDensities(T, &dl, &dv, &p)) return;
  constexpr size_t kRows = 48;
  domeAboveTable_.push_back({T, dl, dv});
  double step = 1e-6 * Tc;
  while (domeAboveTable_.size() < kRows && step >= 1e-9 * Tc) {
    double l2 = dl, v2 = dv;
    if (coexistingDensities(T + step, &l2, &v2, &p)) {
      T += step;
      dl = l2;
      dv = v2;
      domeAboveTable_.push_back({T, dl, dv});
      step *= 2;
    } else {
      step *= 0.5;
    }
  }
  domeEnd_ = T + 2 * step;
}

bool HelmholtzModel::equationDomeAboveTable(double T, double* dl, double* dv, double* p) const {
  // The table's critical isotherm holds its critical point.
  if (!(T > satTable->CriticalState.T && T < domeEnd_)) return false;
  size_t row = 0;
  while (row + 1 < domeAboveTable_.size() && domeAboveTable_[row + 1][0] <= T) ++row;
  *dl = domeAboveTable_[row][1];
  *dv = domeAboveTable_[row][2];
  return coexistingDensities(T, dl, dv, p);
}

namespace {

constexpr unsigned char kComputedAtPressure = 1, kComputedAtTemperature = 2;

// A saturation request at one variable is computed afresh where the states
// held were computed at the other: the answer is then the one a fresh object
// gives, whatever the object computed before.
void forgetSaturationAtOtherVariable(bool atPressure, VLEFluidMixtureCache* cache) {
  const unsigned char other = atPressure ? kComputedAtTemperature : kComputedAtPressure;
  if (helmholtzCacheOf(cache)->saturationComputedAt == other && cache->validityLevel > 1)
    cache->validityLevel = 1;
}

}  // namespace

void HelmholtzModel::setSaturationProperties_pxi(double p, const double* xi,
                                                 VLEFluidMixtureCache* cache) {
  forgetSaturationAtOtherVariable(true, cache);
  requestSaturationAboveTriplePoint(true, p, xi, cache, &helmholtzCacheOf(cache)->saturationRequested);
}

void HelmholtzModel::setSaturationProperties_Txi(double T, const double* xi,
                                                 VLEFluidMixtureCache* cache) {
  forgetSaturationAtOtherVariable(false, cache);
  requestSaturationAboveTriplePoint(false, T, xi, cache, &helmholtzCacheOf(cache)->saturationRequested);
}

void HelmholtzModel::computeSaturationProperties_Txi(double T, const double*,
                                                     VLEFluidMixtureCache* cache) {
  saturationFromTable(true, T, cache);
  if (cache->computeFailed) return;
  helmholtzCacheOf(cache)->saturationComputedAt = kComputedAtTemperature;
  KORVELLA_DEBUG(cache->callbackFunctions, "HelmholtzModel::computeSaturationProperties_Txi",
                 cache->mediumPointerID, "calculated sturation properties at T=%g\n", T);
}

void HelmholtzModel::computeSaturationProperties_pxi(double p, const double*,
                                                     VLEFluidMixtureCache* cache) {
  saturationFromTable(false, p, cache);
  if (cache->computeFailed) return;
  helmholtzCacheOf(cache)->saturationComputedAt = kComputedAtPressure;
  KORVELLA_DEBUG(cache->callbackFunctions, "HelmholtzModel::computeSaturationProperties_pxi",
                 cache->mediumPointerID, "calculated sturation properties at p=%g\n", p);
}

// ---- one phase ----------------------------------------------------------------------------

void HelmholtzModel::finishOnePhase(double q, const char* pair, const char* what, double a,
                                    double b, VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  cache->q = q;
  const double wSquared = 1.0 / (st.drhodh_pxi / st.d + st.drhodp_hxi);
  if (wSquared >= 0) {
    st.w = std::sqrt(wSquared);
  } else {
    st.w = KORVELLA_INVALID;
    KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzModel::compute1PProperties",
                   cache->mediumPointerID,
                   "No speed of sound: the state is mechanically unstable (w^2=%g).\n", wSquared);
  }
  st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
  if (Korvella_get_debug_level(KORVELLA_DEBUG_MESSAGE)) {
    char function[64];
    std::snprintf(function, sizeof function, "HelmholtzModel::compute1PProperties_%s", pair);
    char format[64];
    std::snprintf(format, sizeof format, "calculated one phase properties at %s\n", what);
    Korvella_debug_message_function(cache->callbackFunctions, function, cache->mediumPointerID,
                                    format, a, b);
  }
}

namespace {
// The flash could not deliver: nothing of the state stays readable, the
// inputs are kept for the messages, and the set step fails.
void failOnePhase(VLEFluidMixtureCache* cache, double KorvellaFullState::*first, double a,
                  double KorvellaFullState::*second, double b) {
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  cache->state.*first = a;
  cache->state.*second = b;
  VLEFluidMixtureCache_markFailed(cache);
}
}  // namespace

// Some equations have a critical point of their own a little above the one
// their table ends in (ammonia's 0.1 K higher): next to it a (d, T) or (p, d)
// state can lie where p falls with density, with cp and kappa negative
// (ammonia at 225 kg/m3 and 405.41 K: kappa = -6.2e-5 1/Pa). Far beyond the
// melting line the extrapolated equations give cv and cp of zero or below
// with p still rising with density (nitrogen at 2.2 GPa and 63.5 K: cp = -256
// J/(kg K); helium at 500 MPa and 4.2 K: cv < 0, cp > 0). No stable one-phase
// state is at either; every one-phase pair refuses it, and table builders,
// which sample it, still get it. The test compares values the evaluation has
// made anyway.
bool HelmholtzModel::refusedAsUnstable(const HelmholtzFlashRecord* w, double d, double T,
                                       const char* fn, VLEFluidMixtureCache* cache) const {
  const bool stable = w->dpdd_T > 0 && w->cv > 0 && w->cp > 0;
  const double Tc = satTable->CriticalState.T;
  // Where the equation's loop reaches above the table's critical end, its
  // branches hold metastable states next to it on either side of T_c, which
  // a flash can settle on while (p, T) gives the stable phase (ammonia at pc
  // and 405.397 K: a vapour of 214 kg/m3). A state between the coexisting
  // densities at its T is none of the fluid's one-phase states.
  const bool nearEnd = T > domeStart_ && T < domeEnd_;
  if ((stable && !nearEnd) || atTableCriticalPoint(T, d) || cache->sampleUnstableStates)
    return false;
  if (stable) {
    double dl = 0, dv = 0, p = 0;
    if (T < Tc) {
      Helmholtz::StatePointData l, v;
      Helmholtz::setStatePointToUnset(l);
      Helmholtz::setStatePointToUnset(v);
      satTable->SetSaturationDensities_T(T, &l, &v, cache);
      coexistenceNearCriticalEnd(true, T, l, v);
      dl = l.d;
      dv = v.d;
    } else if (!equationDomeAboveTable(T, &dl, &dv, &p)) {
      return false;
    }
    if (!(d > dv && d < dl)) return false;
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No stable one-phase state at d=%g kg/m3, T=%g K: it lies between the "
                   "equation's coexisting densities %g and %g kg/m3 there, next to its critical "
                   "point, which lies above the one of the saturation table.\n",
                   d, T, dv, dl);
    return true;
  }
  if (!(w->dpdd_T > 0))
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No stable one-phase state at d=%g kg/m3, T=%g K: the equation has dp/drho=%g "
                   "there, next to its critical point.\n",
                   d, T, w->dpdd_T);
  else
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No stable one-phase state at d=%g kg/m3, T=%g K: the equation gives cp=%g and "
                   "cv=%g J/(kg K) there.\n",
                   d, T, w->cp, w->cv);
  return true;
}

void HelmholtzModel::compute1PProperties_dTxi(double d, double T, const double*,
                                              VLEFluidMixtureCache* cache) {
  const char* fn = "HelmholtzModel::compute1PProperties_dTxi";
  if (!(d > 0) || !(T > 0)) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID, "No state at d=%g, T=%g.\n", d, T);
    failOnePhase(cache, &KorvellaFullState::d, d, &KorvellaFullState::T, T);
    return;
  }
  if (!insideRange(d, T, fn, cache)) {
    failOnePhase(cache, &KorvellaFullState::d, d, &KorvellaFullState::T, T);
    return;
  }
  HelmholtzFlashRecord* w = helmholtzCacheOf(cache)->work;
  evaluate(w, d, T);
  // Where the table's saturation no longer reaches (far below the triple
  // point) a density may lie inside the equation's unstable loop.
  if (!(w->p > 0) || !std::isfinite(w->p)) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "The equation of state of %s gives no positive pressure at d=%g kg/m3, T=%g K "
                   "(p=%g Pa).\n",
                   mediumText(), d, T, w->p);
    failOnePhase(cache, &KorvellaFullState::d, d, &KorvellaFullState::T, T);
    return;
  }
  if (refusedAsUnstable(w, d, T, fn, cache)) {
    failOnePhase(cache, &KorvellaFullState::d, d, &KorvellaFullState::T, T);
    return;
  }
  copyWorkToCache(w, cache);
  cache->state.d = d;
  cache->state.T = T;
  finishOnePhase(qualitySinglePhase_dTxi(cache), "dTxi", "d=%g, T=%g", d, T, cache);
}

void HelmholtzModel::compute1PProperties_pdxi(double p, double d, const double*,
                                              VLEFluidMixtureCache* cache) {
  double T = std::isfinite(cache->state.T) ? cache->state.T : KORVELLA_NOT_COMPUTED;
  T_pd(p, d, &T, cache);
  if (T < 0) {
    failOnePhase(cache, &KorvellaFullState::p, p, &KorvellaFullState::d, d);
    return;
  }
  const char* fn = "HelmholtzModel::compute1PProperties_pdxi";
  if (!insideRange(d, T, fn, cache, "p=%g Pa, d=%g kg/m3", p, d) ||
      refusedAsUnstable(helmholtzCacheOf(cache)->work, d, T, fn, cache)) {
    failOnePhase(cache, &KorvellaFullState::p, p, &KorvellaFullState::d, d);
    return;
  }
  cache->state.T = T;
  cache->state.p = p;
  cache->state.d = d;
  finishOnePhase(qualitySinglePhase_pTxi(cache), "pdxi", "p=%g, d=%g", p, d, cache);
}

// (p,h) and (p,s): the cached T and d start the flash when the state is near
// the last one.
void HelmholtzModel::onePhaseFromFlash(bool enthalpy, double p, double y,
                                       VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  double KorvellaFullState::*member = enthalpy ? &KorvellaFullState::h : &KorvellaFullState::s;
  const double pStep = enthalpy ? 0.03 : 0.05, yStep = enthalpy ? 50000 : 100;
  if (!(std::fabs(st.p - p) / p <= pStep && std::fabs(st.*member - y) <= yStep &&
        std::isfinite(st.T) && std::isfinite(st.d)))
    st.T = st.d = 0;
  double T = st.T, d = st.d;
  const bool solved = enthalpy ? Trho_ph(p, y, &T, &d, cache) : Trho_ps(p, y, &T, &d, cache);
  const char* fn = enthalpy ? "HelmholtzModel::compute1PProperties_phxi"
                            : "HelmholtzModel::compute1PProperties_psxi";
  const char* input = enthalpy ? "p=%g Pa, h=%g J/kg" : "p=%g Pa, s=%g J/(kg K)";
  if (!solved || d < 0 || !insideRange(d, T, fn, cache, input, p, y) ||
      refusedAsUnstable(helmholtzCacheOf(cache)->work, d, T, fn, cache)) {
    failOnePhase(cache, &KorvellaFullState::p, p, member, y);
    return;
  }
  st.T = T;
  st.d = d;
  st.*member = y;
  st.p = p;
  if (enthalpy)
    finishOnePhase(qualitySinglePhase_phxi(cache), "phxi", "p=%g, h=%g", p, y, cache);
  else
    finishOnePhase(qualitySinglePhase_psxi(cache), "psxi", "p=%g, s=%g", p, y, cache);
}

void HelmholtzModel::compute1PProperties_phxi(double p, double h, const double*,
                                              VLEFluidMixtureCache* cache) {
  onePhaseFromFlash(true, p, h, cache);
}

void HelmholtzModel::compute1PProperties_psxi(double p, double s, const double*,
                                              VLEFluidMixtureCache* cache) {
  onePhaseFromFlash(false, p, s, cache);
}

void HelmholtzModel::compute1PProperties_pTxi(double p, double T, const double*,
                                              VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  if (!(std::fabs(st.p - p) / (std::fabs(p) + 1e-5) <= 0.25 &&
        std::fabs(st.T - T) / (std::fabs(T) + 1e-5) <= 0.2 && std::isfinite(st.d)))
    st.d = 0;
  st.p = p;
  st.T = T;
  clearPerformanceCounters(cache);
  double d = st.d;
  const double start = d;
  rho_pT(p, T, &d, cache, true);
  if (d < 0) {
    failOnePhase(cache, &KorvellaFullState::p, p, &KorvellaFullState::T, T);
    return;
  }
  HelmholtzFlashRecord* w = helmholtzCacheOf(cache)->work;
  // The solve's temperature factors serve the full evaluation too.
  evaluate(w, d, T, &w->isotherm);
  // A density Newton reached without a bracket must be the root to rounding
  // on the state's own pressure; otherwise the bracketed solve decides.
  if (w->densityUnchecked && !(std::fabs(w->p - p) <= 1e-12 * d * w->dpdd_T + 1e-15 * p)) {
    const int first = cache->performanceCounters ? cache->performanceCounters[HELMHOLTZ_EVALUATIONS] : 0;
    d = start;
    rho_pT(p, T, &d, cache);
    if (d < 0) {
      failOnePhase(cache, &KorvellaFullState::p, p, &KorvellaFullState::T, T);
      return;
    }
    if (cache->performanceCounters) cache->performanceCounters[HELMHOLTZ_EVALUATIONS] += first + 1;
    evaluate(w, d, T, &w->isotherm);
  }
  if (refusedAsUnstable(w, d, T, "HelmholtzModel::compute1PProperties_pTxi", cache)) {
    failOnePhase(cache, &KorvellaFullState::p, p, &KorvellaFullState::T, T);
    return;
  }
  copyWorkToCache(w, cache);
  st.p = p;
  st.d = d;
  st.T = T;
  finishOnePhase(qualitySinglePhase_pTxi(cache), "pTxi", "p=%g, T=%g", p, T, cache);
}

// ---- two phase ---------------------------------------------------------------------------

bool HelmholtzModel::saturationInsideTable(const char* function, bool atPressure, double value,
                                           VLEFluidMixtureCache* cache) const {
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  // Below its first row the table only bends towards that row; the phases
  // of a state there are not known.
  const double T0 = std::fmax(satTable->column(0, 0), temperatureFloor_);
  if (l.T >= T0 && v.T >= T0 && l.p >= satTable->column(1, 0) && v.p >= satTable->column(2, 0))
    return true;
  if (atPressure)
    KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                   "%s has no two-phase states below %g K, where its saturation line ends "
                   "(p=%g Pa).\n",
                   mediumText(), T0, value);
  else
    KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                   "%s has no two-phase states below %g K, where its saturation line ends "
                   "(T=%g K).\n",
                   mediumText(), T0, value);
  return false;
}

void HelmholtzModel::mixTwoPhaseHelmholtz(int pair, double a, double b,
                                          VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  static const char* const functions[] = {
      "HelmholtzModel::compute2PProperties_phxi", "HelmholtzModel::compute2PProperties_psxi",
      "HelmholtzModel::compute2PProperties_pTxi", "HelmholtzModel::compute2PProperties_dTxi",
      "HelmholtzModel::compute2PProperties_pdxi"};
  const bool atTemperature = pair == MIX_DT;
  if ((atTemperature && !insideRange(a, b, functions[pair], cache)) ||
      !saturationInsideTable(functions[pair], !atTemperature, atTemperature ? b : a, cache)) {
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  const double vl = Korvella_calculateVolume(l.d), vv = Korvella_calculateVolume(v.d);
  auto mix = [](double q, double x1, double x2) { return (1 - q) * x1 + q * x2; };
  double q = 0, V = 0;
  switch (pair) {
    case MIX_PH:
      st.p = a, st.h = b;
      q = (b - l.h) / (v.h - l.h);
      st.s = mix(q, l.s, v.s);
      st.T = mix(q, l.T, v.T);
      break;
    case MIX_PS:
      st.p = a, st.s = b;
      q = (b - l.s) / (v.s - l.s);
      st.h = mix(q, l.h, v.h);
      st.T = mix(q, l.T, v.T);
      break;
    case MIX_PT:
      st.p = a, st.T = b;
      q = v.T != l.T ? (b - l.T) / (v.T - l.T) : 0.0;
      st.h = mix(q, l.h, v.h);
      st.s = mix(q, l.s, v.s);
      break;
    case MIX_DT:
      st.d = a, st.T = b;
      q = (1 / a - 1 / l.d) / (1 / v.d - 1 / l.d);
      st.p = mix(q, l.p, v.p);
      st.h = mix(q, l.h, v.h);
      st.s = mix(q, l.s, v.s);
      V = Korvella_calculateVolume(a);
      break;
    default:  // MIX_PD
      st.p = a, st.d = b;
      q = (1 / b - 1 / l.d) / (1 / v.d - 1 / l.d);
      st.h = mix(q, l.h, v.h);
      st.s = mix(q, l.s, v.s);
      st.T = mix(q, l.T, v.T);
      V = 1 / std::fmax(b, 1e-12);
      break;
  }
  if (pair != MIX_DT && pair != MIX_PD) {
    V = std::fmax(1e-12, mix(q, vl, vv));
    st.d = 1 / V;
  }
  cache->q = q;
  st.cp = mix(q, l.cp, v.cp);
  const double* sd = cache->saturationDerivatives;
  const double dh = v.h - l.h, dv = vv - vl;
  const double dvl = -vl * vl * sd[KORVELLA_SATDER_drhodp_liq_sat];
  const double dvv = -vv * vv * sd[KORVELLA_SATDER_drhodp_vap_sat];
  const double dhl = sd[KORVELLA_SATDER_dhdp_liq_sat], dhv = sd[KORVELLA_SATDER_dhdp_vap_sat];
  st.drhodh_pxi = -dv / (dh * V * V);
  const double dqdp = (-dhl * dh - (st.h - l.h) * (dhv - dhl)) / (dh * dh);
  st.drhodp_hxi = -(1 / (V * V)) * (dqdp * dv + dvl + q * (dvv - dvl));
  const double dTdp = v.T * dv / dh;
  const double p = st.p;
  const double ul = l.h - p * vl, uv = v.h - p * vv;
  const double dul = (dhl - vl - p * dvl) / dTdp, duv = (dhv - vv - p * dvv) / dTdp;
  st.cv = mix(q, dul, duv) - (uv - ul) * (dvl + q * (dvv - dvl)) / (dv * dTdp);
  const double denominator = (1 - q) * vl / l.kappa + q * vv / v.kappa;
  st.kappa = V / denominator;
  st.beta = V * ((1 - q) * l.beta / l.kappa + q * v.beta / v.kappa) / denominator;
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(speedOfSoundModel, cache);
  auto gammaOf = [](const KorvellaFullState& s) {
    return s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi);
  };
  st.gamma = useOldTwoPhaseGamma ? gammaOf(st) : mix(q, gammaOf(l), gammaOf(v));
  if (st.drhodxi_ph)
    for (int i = 0; i < cache->nc - 1; ++i) st.drhodxi_ph[i] = KORVELLA_INVALID;
  HelmholtzModelCache* c = helmholtzCacheOf(cache);
  c->muJT = c->cp0_R = KORVELLA_NOT_COMPUTED;
  c->dhdT_d = c->dhdd_T = c->dsdT_d = c->dsdd_T = c->dpdT_d = c->dpdd_T = KORVELLA_NOT_COMPUTED;
  if (pair != MIX_DT) clearPerformanceCounters(cache);
}

void HelmholtzModel::compute2PProperties_phxi(double p, double h, const double*,
                                              VLEFluidMixtureCache* cache) {
  mixTwoPhaseHelmholtz(MIX_PH, p, h, cache);
}
void HelmholtzModel::compute2PProperties_psxi(double p, double s, const double*,
                                              VLEFluidMixtureCache* cache) {
  mixTwoPhaseHelmholtz(MIX_PS, p, s, cache);
}
void HelmholtzModel::compute2PProperties_pTxi(double p, double T, const double*,
                                              VLEFluidMixtureCache* cache) {
  mixTwoPhaseHelmholtz(MIX_PT, p, T, cache);
}
void HelmholtzModel::compute2PProperties_dTxi(double d, double T, const double* xi,
                                              VLEFluidMixtureCache* cache) {
  if (!glideAt(T, cache)) return mixTwoPhaseHelmholtz(MIX_DT, d, T, cache);
  double p;
  if (!phasesInGlideOrFail("HelmholtzModel::compute2PProperties_dTxi", GlideInput::volume, 1.0 / d,
                           T, xi, cache, &p))
    return;
  mixTwoPhaseHelmholtz(MIX_DT, d, T, cache);
}
void HelmholtzModel::compute2PProperties_pdxi(double p, double d, const double*,
                                              VLEFluidMixtureCache* cache) {
  mixTwoPhaseHelmholtz(MIX_PD, p, d, cache);
}
// The (T,h) and (T,s) states are mixed as the base class mixes them, from the
// saturated states at T (or, in a glide, at the p the base class solves
// there); below the end of the saturation line those are the line's end, not
// states at T.
bool HelmholtzModel::twoPhaseAtTemperature(const char* function, double T,
                                           VLEFluidMixtureCache* cache) const {
  if (saturationInsideTable(function, false, T, cache)) return true;
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  VLEFluidMixtureCache_markFailed(cache);
  return false;
}
void HelmholtzModel::compute2PProperties_Thxi(double T, double h, const double* xi,
                                              VLEFluidMixtureCache* cache) {
  if (twoPhaseAtTemperature("HelmholtzModel::compute2PProperties_Thxi", T, cache))
    VLEFluidModel::compute2PProperties_Thxi(T, h, xi, cache);
}
void HelmholtzModel::compute2PProperties_Tsxi(double T, double s, const double* xi,
                                              VLEFluidMixtureCache* cache) {
  if (twoPhaseAtTemperature("HelmholtzModel::compute2PProperties_Tsxi", T, cache))
    VLEFluidModel::compute2PProperties_Tsxi(T, s, xi, cache);
}

// A pseudo-pure fluid's bubble and dew lines are two published pressure
// curves: its saturated states at T lie at two pressures, and its two-phase
// states are those of (p, h) mixed from the saturated states at p, with T in
// the quality between theirs. A lever rule at T would answer no such state
// (R407C at 242.85 K and 8.93 kg/m3 came out at 151.8 kPa, where the fluid's
// state of that T and density lies at 148.3 kPa).
bool HelmholtzModel::twoSaturationLines() const { return eos->coefficients.PseudoPureFluid; }

// ---- transport -------------------------------------------------------------------------

void HelmholtzModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  if (!transportPropertiesAvailable || !transport || st.d < 0 || st.T < 0) {
    st.eta = st.lambda = cache->nu = cache->sigma = 1e-20;
    // A fluid without viscosity and conductivity forms may still carry a
    // surface-tension correlation (helium, R113, heavy water).
    if (transport && st.T > 0)
      cache->sigma = surfaceTensionFor(transport->surfaceTensionSI(st.T), cache,
                                       "HelmholtzModel::computeTransportProperties");
  } else {
    if (cache->twoPhase && cache->interpolateTransportProperties) {
      Korvella_CVLEFluidModel_computeTwoPhaseViscosity(twoPhaseViscosityModel, cache);
      st.lambda = (1 - cache->q) * cache->state_liq.lambda + cache->q * cache->state_vap.lambda;
    } else {
      double cp0_R = helmholtzCacheOf(cache)->cp0_R;
      if (cp0_R == KORVELLA_NOT_COMPUTED || cp0_R == KORVELLA_INVALID)
        eos->getState(st.d, st.T, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, &cp0_R, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
      bool outside = false;
      transport->TransportProperties(st.d, st.T, st.cp, st.beta, st.kappa, st.cv, cp0_R, &st.eta,
                                     &st.lambda, &outside);
      // Once per object and excursion, so that a host loop is not flooded.
      HelmholtzModelCache* own = helmholtzCacheOf(cache);
      if (outside && !own->ecsOutsideReported)
        KORVELLA_WARNING(cache->callbackFunctions, "HelmholtzModel::computeTransportProperties",
                         cache->mediumPointerID,
                         "The transport properties at T=%g K, d=%g kg/m3 map onto a state outside the "
                         "range of their reference fluid; the values are extrapolated.\n",
                         st.T, st.d);
      own->ecsOutsideReported = outside;
      cache->nu = st.eta / st.d;
    }
    cache->sigma = surfaceTensionFor(transport->surfaceTensionSI(st.T), cache,
                                     "HelmholtzModel::computeTransportProperties");
  }
  st.eta = std::fmax(st.eta, 1e-20);
  cache->nu = std::fmax(cache->nu, 1e-20);
  if (!transportPropertiesAvailable) {
    cache->Pr = 1e-20;
    return;
  }
  const double lambda = st.lambda;
  clampTransport(st.lambda);
  cache->Pr = st.eta * st.cp / lambda;
  clampTransport(cache->Pr);
}

}  // namespace Korvella
