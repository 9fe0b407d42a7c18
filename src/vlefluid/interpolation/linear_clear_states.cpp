// One-phase states of the linear tables that lie clear of the saturation
// lines: their side of the dome is known from bounds of the table's
// saturated states per pressure interval, so the saturation step is skipped.
#include <cmath>
#include <cstring>

#include "foundation/globals.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/interpolation/linear_interpolation_model.h"
#include "vlefluid/interpolation/spline_evaluator.h"
#include "vlefluid/interpolation/spline_search.h"

namespace Korvella {

// The saturated states the general steps read, sampled on the model's own
// object, which is left as it was.
void LinearInterpolationModel::buildClearOfDome() {
  clearOfDome.clear();
  auto* own = reinterpret_cast<LinearInterpolationCache*>(mixtureCache);
  const int intervals = static_cast<int>(pressureKnots.size()) - 1;
  if (!own || intervals < 3 || !pureMedium()) return;
  LinearInterpolationCache kept;
  std::memcpy(static_cast<void*>(&kept), own, sizeof kept);
  VLEFluidMixtureCache* cache = &own->base;
  const double pc = cache->state_ccb.p;
  std::vector<double> bounds(4 * static_cast<size_t>(intervals), std::nan(""));
  bool ok = std::isfinite(pc);
  for (int m = 0; m < intervals && ok && pressureKnots[m] < pc; ++m) {
    const double pHigh = std::fmin(pressureKnots[m + 1], pc * (1.0 - 1e-9));
    ok = spline::domeRowBounds(
        pressureKnots[m], pHigh,
        [&](double p, double* v) {
          computeSaturationProperties_pxi(p, nullptr, cache);
          v[0] = cache->state_l_bubble.h;
          v[1] = cache->state_v_dew.h;
          v[2] = cache->state_l_bubble.T;
          v[3] = cache->state_v_dew.T;
        },
        bounds.data() + 4 * m);
  }
  std::memcpy(static_cast<void*>(own), &kept, sizeof kept);
  if (ok) clearOfDome = std::move(bounds);
}

const double* LinearInterpolationModel::clearBounds(VLEFluidMixtureCache* cache, double p,
                                                   PressureCell* cell) const {
  const int intervals = static_cast<int>(pressureKnots.size()) - 1;
  if (clearOfDome.empty() || !SplineInterpolation_plainObject(cache)) return nullptr;
  // On the grid (a pressure beyond it is bent back to where the bounds of
  // its interval were not sampled) and below the critical pressure.
  if (!(p > pressureKnots[0] && p < pressureKnots[intervals] && p < cache->state_ccb.p))
    return nullptr;
  *cell = pressureCell(p, &reinterpret_cast<LinearInterpolationCache*>(cache)->lastInterval);
  if (cell->m < 0 || cell->m >= intervals) return nullptr;
  const double* b = clearOfDome.data() + 4 * cell->m;
  return std::isfinite(b[0]) ? b : nullptr;
}

namespace {

// The object's state is finished: with only its record computed for a call
// that reads no more, the rest is left pending.
void finishState(VLEFluidMixtureCache* cache, double hLiquid, double hVapour, bool twoPhase,
                 bool recordOnly) {
  SplineInterpolation_finishClearState(cache, hLiquid, hVapour);
  cache->twoPhase = twoPhase;
  if (recordOnly) VLEFluidMixtureCache_leaveRestPending(cache);
}

// A state the table gives without a positive temperature and density is
// left to the general steps, which refuse it with a message: a node the
// source could not compute holds -1, and a damaged file may hold any number.
bool unphysical(const VLEFluidMixtureCache* cache) {
  const KorvellaFullState& st = cache->state;
  return cache->computeFailed || !(st.T > 0 && st.d > 0 && std::isfinite(st.T) &&
                                   std::isfinite(st.d) && std::isfinite(st.s));
}

}  // namespace

bool LinearInterpolationModel::supercriticalState(double p, double y, bool byT,
                                                  VLEFluidMixtureCache* cache) {
  const int intervals = static_cast<int>(pressureKnots.size()) - 1;
  // On the grid, as below the critical pressure.
  if (!(p >= cache->state_ccb.p && intervals > 0 && p > pressureKnots[0] &&
        p < pressureKnots[intervals]))
    return false;
  if (clearOfDome.empty() || TStartL.empty() || !SplineInterpolation_plainObject(cache) ||
      !(y == y))
    return false;
  const PressureCell cell =
      pressureCell(p, &reinterpret_cast<LinearInterpolationCache*>(cache)->lastInterval);
  if (cell.m < 0 || cell.m >= intervals) return false;
  // The general steps' saturation step gives the critical state as both
  // saturated states at such a pressure: no state is two-phase there, and
  // the liquid and vapour enthalpies are the critical one.
  const double hc = cache->state_ccb.h;
  const double h = byT ? criticalSideEnthalpy(false, cell, y) : y;
  const bool recordOnly = cache->recordOnly;
  cache->state_liq.h = hc;
  onePhase(p, cell, h, cache, recordOnly);
  if (unphysical(cache)) return false;
  if (byT) {
    cache->state.p = p;
    cache->state.T = y;
  }
  finishState(cache, hc, hc, false, recordOnly);
  return true;
}

bool LinearInterpolationModel::clearState_phxi(double p, double h, VLEFluidMixtureCache* cache) {
  PressureCell cell;
  const double* b = clearBounds(cache, p, &cell);
  if (!b) return false;
  const bool recordOnly = cache->recordOnly;
  if (!(h < b[0] || h > b[1])) return recordOnly && nearDomeRecord_phxi(p, h, cell, cache);
  // The liquid enthalpy the phase test compares with: below every bubble
  // enthalpy of the interval, as the bubble line's own is below a vapour's.
  cache->state_liq.h = b[0];
  onePhase(p, cell, h, cache, recordOnly);
  if (unphysical(cache)) return false;
  finishState(cache, b[0], b[1], false, recordOnly);
  return true;
}

bool LinearInterpolationModel::nearDomeRecord_phxi(double p, double h, PressureCell cell,
                                                   VLEFluidMixtureCache* cache) {
  KorvellaFullState l, v;
  if (!saturatedRecord(p, cell, true, &l.h, &l.T, &l.s, &l.d) ||
      !saturatedRecord(p, cell, false, &v.h, &v.T, &v.s, &v.d))
    return false;
  const double hb = l.h, hd = v.h;
  const bool twoPhase = hb < h && h < hd;
  if (twoPhase) {
    // The transport of a two-phase state is mixed from its saturated phases,
    // which this state leaves unset.
    if (cache->computeTransportProperties) return false;
    Korvella_mixTwoPhaseRecord_phxi(p, h, l, v, cache);
  } else {
    cache->state_liq.h = hb;
    onePhase(p, cell, h, cache, true);
    if (unphysical(cache)) return false;
  }
  finishState(cache, hb, hd, twoPhase, true);
  return true;
}

bool LinearInterpolationModel::clearState_pTxi(double p, double T, VLEFluidMixtureCache* cache) {
  PressureCell cell;
  const double* b = clearBounds(cache, p, &cell);
  if (!b || TStartL.empty()) return false;
  const bool recordOnly = cache->recordOnly;
  double hLiquid = b[0], hVapour = b[1];
  const bool right = T > b[3];
  const bool clearSide = right || T < b[2];
  double h = clearSide ? temperatureSideEnthalpy(right, cell, T) : 0.0;
  // Where the general steps would hold the state to its saturated one.
  if (!clearSide || !(right ? h > b[1] : h < b[0])) {
    if (!recordOnly) return false;
    // The side and the enthalpy invert() finds from the saturated states.
    double Tb, sb, db, Td, sd, dd;
    if (!saturatedRecord(p, cell, true, &hLiquid, &Tb, &sb, &db) ||
        !saturatedRecord(p, cell, false, &hVapour, &Td, &sd, &dd))
      return false;
    h = heldSideEnthalpy(false, cell, T, Tb, Td, hLiquid, hVapour);
  }
  cache->state_liq.h = hLiquid;
  onePhase(p, cell, h, cache, recordOnly);
  if (unphysical(cache)) return false;
  cache->state.p = p;
  cache->state.T = T;
  finishState(cache, hLiquid, hVapour, false, recordOnly);
  return true;
}

void LinearInterpolationModel::setState_phxi(double p, double h, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  SplineInterpolation_setStateClearFirst(
      cache, p, h, &KorvellaFullState::h,
      [&] { return clearState_phxi(p, h, cache) || supercriticalState(p, h, false, cache); },
      [&] { VLEFluidModel::setState_phxi(p, h, xi, cache); },
      [&] { computeTransportProperties(cache); });
}

void LinearInterpolationModel::setState_pTxi(double p, double T, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  SplineInterpolation_setStateClearFirst(
      cache, p, T, &KorvellaFullState::T,
      [&] { return clearState_pTxi(p, T, cache) || supercriticalState(p, T, true, cache); },
      [&] { VLEFluidModel::setState_pTxi(p, T, xi, cache); },
      [&] { computeTransportProperties(cache); });
}

void LinearInterpolationModel::setState_psxi(double p, double s, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  if (!SplineInterpolation_sameClearState(cache, p, s, &KorvellaFullState::s))
    VLEFluidModel::setState_psxi(p, s, xi, cache);
}

void LinearInterpolationModel::setState_pdxi(double p, double d, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  if (!SplineInterpolation_sameClearState(cache, p, d, &KorvellaFullState::d))
    VLEFluidModel::setState_pdxi(p, d, xi, cache);
}

}  // namespace Korvella
