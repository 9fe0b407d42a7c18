// The saturation line and the two-phase region of the spline evaluator: the
// bubble and dew enthalpies over pressure, the saturated states, transport and
// the two-phase states of all five input pairs.
#include <cmath>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "numerics/bicubic.h"
#include "numerics/brent.h"
#include "numerics/splines.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/interpolation/spline_cell.h"
#include "vlefluid/interpolation/spline_evaluator.h"
#include "vlefluid/interpolation/spline_evaluator_internal.h"
#include "vlefluid/interpolation/spline_row.h"
#include "vlefluid/interpolation/spline_search.h"

namespace {

const CSplineInterpolationModel* splineRecord(const Korvella_CVLEFluidModel* r) {
  return static_cast<const CSplineInterpolationModel*>(r);
}

double lin(double w, double a, double b) { return (1.0 - w) * a + w * b; }

// Where p lies on the saturation lines: the knot interval and p as the
// interval sees it, and whether the power law near the critical point holds.
struct LinePoint {
  int k, c;
  double x;
  bool powerLaw;
};

// The interval k of the knots into l, and whether the power law holds there
// for a table whose critical pressure is pc.
void lineInterval(const SplineInterpolConfigStructure* t, double pc, int k, LinePoint* l) {
  const int n = t->nStepSat;
  l->k = k;
  const int m = n / 80 > 3 ? n / 80 : 3;
  l->c = n - m - 1;
  // A table that ends below the critical point ends its lines on an ordinary
  // saturation state, where the spline itself holds. The last knot is
  // computed as p_lo + (pc - p_lo), which may round below pc.
  const bool endsOnCriticalPoint = t->KnotspSat[n - 1] >= pc * (1.0 - 1e-12);
  l->powerLaw = l->k >= l->c && endsOnCriticalPoint;
}

// row: the pressure cell that holds p, when known (else -1).
LinePoint linePoint(const CSplineInterpolationModel* r, SplineInterpolationCache* cache, double p,
                    int row = -1) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  const int n = t->nStepSat;
  LinePoint l;
  l.x = p;
  // Within the cell, and where the search would not bend p, only the knots
  // the cell's pressures reach.
  const bool bent = r->stateLimitation && t->nStepp > 2 && p < t->Knotsp[1];
  if (row >= 0 && row <= t->_pcIndex && r->lineIntervals && !bent && t->Knotsp[row] <= p &&
      p <= t->Knotsp[row + 1]) {
    // The interval from the slice of the cell's pressures that holds p (a
    // slice rounded to one side of p only fails to name it); on a knot the
    // search's choice.
    bool found = false;
    if (r->lineSlices) {
      const double s = (p - t->Knotsp[row]) * r->lineSlicePer[row];
      const int slice =
          !(s > 0.0) ? 0 : (s >= kLineSlices - 1 ? kLineSlices - 1 : static_cast<int>(s));
      found = Korvella::spline::intervalFrom(
          t->KnotspSat, n, p, r->lineSlices[row * kLineSlices + slice], &cache->satIndex);
    }
    if (!found)
      cache->satIndex = Korvella::spline::bisectWithin(t->KnotspSat, n, p, cache->satIndex,
                                                       r->lineIntervals[2 * row],
                                                       r->lineIntervals[2 * row + 1]);
  } else
    VLEFluid_SplineInterpolation_getSatPressureIndex(r, &l.x, &cache->satIndex, t);
  lineInterval(t, cache->state_ccb.p, cache->satIndex, &l);
  return l;
}

// The enthalpy of one line (H, H2) at the point, with its first and second
// derivatives along the line where slope is given. Inline, so that a caller
// of both lines at one point divides for the point's weights once.
[[gnu::always_inline]] inline double lineEnthalpy(const SplineInterpolConfigStructure* t, const double* H, const double* H2,
                    const LinePoint& l, bool dew, double* slope, double* curvature) {
  const double* P = t->KnotspSat;
  const int n = t->nStepSat, k = l.k;
  if (!l.powerLaw) {
    const double w = P[k + 1] - P[k];
    const double a = (P[k + 1] - l.x) / w, b = (l.x - P[k]) / w;
    // The spline's first and second derivatives, summed as the spline
    // library sums them.
    if (slope) {
      *slope = (H[k + 1] - H[k]) / w - (3.0 * a * a - 1.0) * w * H2[k] / 6.0 +
               (3.0 * b * b - 1.0) * w * H2[k + 1] / 6.0;
      *curvature = a * H2[k] + b * H2[k + 1];
    }
    return a * H[k] + b * H[k + 1] +
           ((a * a * a - a) * H2[k] + (b * b * b - b) * H2[k + 1]) * w * w / 6.0;
  }
  // Close to the critical point a power law with the spline's value and slope
  // magnitude at P[c] ends the line on the critical enthalpy.
  const int c = l.c;
  double atC, S;
  NR_splint_index_1st(P, H, H2, c, &atC, &S, P[c]);
  S = std::fabs(S);
  const double dh = H[n - 1] - H[c];
  const double dp = P[n - 1] - P[c];
  const double tt = (P[n - 1] - l.x) / dp;
  const double e = (dew ? -S : S) * dp / dh;
  if (slope) {
    *slope = dh * e * std::pow(tt, e - 1.0) / dp;
    *curvature = -dh * e * (e - 1.0) * std::pow(tt, e - 2.0) / (dp * dp);
  }
  return H[n - 1] - dh * std::pow(tt, e);
}

// Saturated enthalpy at p of the bubble (dew == false) or the dew line, with
// its first and second derivatives along the line into the cache.
double saturationEnthalpy(const CSplineInterpolationModel* r, SplineInterpolationCache* cache,
                          double p, bool dew) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  const double* H = dew ? t->dewEnthalpy : t->bubbleEnthalpy;
  const double* H2 = dew ? t->dewEnthalpy_2 : t->bubbleEnthalpy_2;
  double* slope = &cache->saturationDerivatives[dew ? KORVELLA_SATDER_dhdp_vap_sat
                                                    : KORVELLA_SATDER_dhdp_liq_sat];
  if (!H || !H2 || !t->KnotspSat) return -1.0;
  if (p >= cache->state_ccb.p) {
    *slope = 0.0;
    return t->bubbleEnthalpy[t->nStepSat - 1];
  }
  return lineEnthalpy(t, H, H2, linePoint(r, cache, p), dew, slope, slope + 1);
}

// Both saturated enthalpies below the critical pressure, from one search of
// the knots; their slopes along the lines into the cache when asked for.
void saturationEnthalpies(const CSplineInterpolationModel* r, SplineInterpolationCache* cache,
                          double p, double* hb, double* hd, bool slopes) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  const LinePoint l = linePoint(r, cache, p);
  double* sb = slopes ? &cache->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat] : nullptr;
  double* sd = slopes ? &cache->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat] : nullptr;
  *hb =
      lineEnthalpy(t, t->bubbleEnthalpy, t->bubbleEnthalpy_2, l, false, sb, sb ? sb + 1 : nullptr);
  *hd = lineEnthalpy(t, t->dewEnthalpy, t->dewEnthalpy_2, l, true, sd, sd ? sd + 1 : nullptr);
}

// A saturated state at (p, h): the state record's caloric values, the phase
// record's transport values and density derivatives, and the derivative
// records; without whole only what the mixing of a state reads (the speed of
// sound, viscosity and conductivity -1).
void saturatedState(const CSplineInterpolationModel* r, SplineInterpolationCache* cache, double p,
                    double h, KorvellaFullState* sat, KorvellaFullState* phase,
                    KorvellaFullState* dp, KorvellaFullState* dh, int* row, int* column,
                    bool whole) {
  sat->h = h;
  Korvella::spline::valuesInto(r, p, h, sat, phase, dp, dh, row, column,
                               cache->derivativesRequested, whole, whole);
  sat->drhodp_hxi = phase->drhodp_hxi;
  sat->drhodh_pxi = phase->drhodh_pxi;
}

// The temperature table alone at a point of a saturation line.
double lineTemperature(const CSplineInterpolationModel* r, double p, double h, int* row,
                       int* column) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  double pl = p, hl = h;
  Korvella::spline::pressureIndex(r->stateLimitation, &pl, row, t);
  Korvella::spline::enthalpyIndex(r->stateLimitation, &hl, column, t);
  const Korvella::spline::CellPoint x =
      Korvella::spline::cellPoint(t->Knotsp, t->Knotsh, *row, *column, pl, hl, false);
  if (r->cells) {
    const size_t cell = static_cast<size_t>(*row) * (t->nSteph - 1) + *column;
    if (!(r->cellMask[cell] & 1u)) return BICUBIC_NO_PATCH;
    return Korvella::spline::cellValue(
        Korvella::spline::FlatCell{r->cells + cell * SPLINE_CELL_BLOCK}, x);
  }
  double* const* c = t->TCMatrix[*row][*column];
  if (!c) return BICUBIC_NO_PATCH;
  return Korvella::spline::cellValue(c, x);
}

void setCv(KorvellaFullState* s) { s->cv = s->cp - s->beta * s->beta * s->T / (s->kappa * s->d); }

// The saturated liquid at (pb, hb) and the saturated vapour at (pd, hd).
void saturatedStates(const CSplineInterpolationModel* r, SplineInterpolationCache* cache, double pb,
                     double hb, double pd, double hd, bool whole = true) {
  saturatedState(r, cache, pb, hb, &cache->state_l_bubble, &cache->state_liq, &cache->dbubble_dp,
                 &cache->dbubble_dh, &cache->bubbleCellRow, &cache->bubbleCellColumn, whole);
  saturatedState(r, cache, pd, hd, &cache->state_v_dew, &cache->state_vap, &cache->ddew_dp,
                 &cache->ddew_dh, &cache->dewCellRow, &cache->dewCellColumn, whole);
  setCv(&cache->state_l_bubble);
  setCv(&cache->state_v_dew);
}

// A two-phase (p,h) state as far as its record (d, h, p, s, T, q): the
// saturated liquid's and vapour's T, s and d at p evaluated into locals and
// mixed as the whole state mixes them (the same sums, so the same bits); the
// saturated states are left unset as after a clear state, the rest pending.
// False, with nothing written, where a saturated state has no positive
// temperature or density (a damaged table): the general steps say why.
bool recordTwoPhase(const CSplineInterpolationModel* r, SplineInterpolationCache* cache, double p,
                    double h, double hb, double hd, int row) {
  KorvellaFullState l, v, unused;
  l.h = hb;
  v.h = hd;
  Korvella::spline::recordPairInto(r, p, hb, hd, &l, &v, &unused, &row, &cache->bubbleCellColumn,
                                   &cache->dewCellColumn);
  if (!(l.T > 0.0 && v.T > 0.0 && l.d > 0.0 && v.d > 0.0)) return false;
  cache->bubbleCellRow = cache->dewCellRow = row;
  const double q = (h - l.h) / (v.h - l.h);
  KorvellaFullState& st = cache->state;
  st.d = 1.0 / std::fmax(lin(q, Korvella_calculateVolume(l.d), Korvella_calculateVolume(v.d)),
                         1e-12);
  st.h = h;
  st.p = p;
  st.s = lin(q, l.s, v.s);
  st.T = lin(q, l.T, v.T);
  cache->q = q;
  cache->saturationPending = 0;
  cache->transportPending = 0;
  SplineInterpolation_finishClearState(cache, hb, hd);
  cache->twoPhase = 1;
  VLEFluidMixtureCache_leaveRestPending(cache);
  return true;
}

void zeroRecords(SplineInterpolationCache* cache) {
  for (KorvellaFullState* rec :
       {&cache->dbubble_dp, &cache->dbubble_dh, &cache->ddew_dp, &cache->ddew_dh})
    KorvellaFullState_fill(rec, false, false, false, 0, 0.0);
}

// The pressure where the table's own bubble (dew) line at p has the
// temperature T, from p0 out: a table of a blend reads its two-phase states
// from its lines at p, and the lines at T, splined on their own in T, agree
// with them only to the table's accuracy (R407C: up to a few mK, a
// thousandth of the glide near the critical point). A state at p beside a
// line would then lie outside the lines at T and not be found from its T.
// p0 where no such pressure lies near it.
struct LineAtT {
  const CSplineInterpolationModel* r;
  SplineInterpolationCache* cache;
  bool dew;
  double T;
};

double lineTemperatureMiss(void* closure, double p) {
  const auto* s = static_cast<const LineAtT*>(closure);
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(s->r);
  const LinePoint l = linePoint(s->r, s->cache, p);
  const double h =
      s->dew ? lineEnthalpy(t, t->dewEnthalpy, t->dewEnthalpy_2, l, true, nullptr, nullptr)
             : lineEnthalpy(t, t->bubbleEnthalpy, t->bubbleEnthalpy_2, l, false, nullptr, nullptr);
  int row = 0, column = 0;
  return lineTemperature(s->r, p, h, &row, &column) - s->T;
}

double pressureOnLine(const CSplineInterpolationModel* r, SplineInterpolationCache* cache,
                      bool dew, double T, double p0) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  const double pLow = t->KnotspSat[0], pHigh = std::fmin(t->KnotspSat[t->nStepSat - 1],
                                                         cache->state_ccb.p);
  if (!(p0 > pLow && p0 < pHigh)) return p0;
  LineAtT line{r, cache, dew, T};
  const double f0 = lineTemperatureMiss(&line, p0);
  if (!std::isfinite(f0) || f0 == 0.0) return p0;
  // The lines' temperatures rise with p.
  double x1 = p0, f1 = f0, x2 = p0, f2 = f0;
  for (double step = 1e-5 * p0; f1 * f2 > 0.0; step *= 2.0) {
    x1 = x2;
    f1 = f2;
    x2 = f0 > 0.0 ? x1 - step : x1 + step;
    if (!(x2 > pLow && x2 < pHigh)) return p0;
    f2 = lineTemperatureMiss(&line, x2);
    if (!std::isfinite(f2)) return p0;
  }
  korvella::numerics::BrentState s{x1, f1, x2, f2, x2, f2, 0.0, 0.0};
  double root;
  if (!korvella::numerics::brentIterate(s, lineTemperatureMiss, &line, 200, 1e-15, 0.0,
                                        korvella::numerics::BrentSignTest::Product, &root) ||
      !(std::fabs(lineTemperatureMiss(&line, root)) <= 1e-9 * T))
    return p0;
  return root;
}

bool noSaturationLine(const SplineInterpolConfigStructure* t, SplineInterpolationCache* cache,
                      const char* function) {
  if (t->bubbleEnthalpy && t->dewEnthalpy && t->KnotspSat && t->bubbleEnthalpy_2 &&
      t->dewEnthalpy_2)
    return false;
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "The table has no saturation line.\n");
  VLEFluidMixtureCache_markFailed(cache);
  return true;
}

}  // namespace

double VLEFluid_SplineInterpolation_h_bubble_pxi(Korvella_CVLEFluidModel* record, const double*,
                                                 VLEFluidMixtureCache* cache, double p) {
  return saturationEnthalpy(splineRecord(record), static_cast<SplineInterpolationCache*>(cache), p,
                            false);
}

double VLEFluid_SplineInterpolation_h_dew_pxi(Korvella_CVLEFluidModel* record, const double*,
                                              VLEFluidMixtureCache* cache, double p) {
  return saturationEnthalpy(splineRecord(record), static_cast<SplineInterpolationCache*>(cache), p,
                            true);
}

void VLEFluid_SplineInterpolation_h_bubble_dew_pxi(Korvella_CVLEFluidModel* record,
                                                   VLEFluidMixtureCache* c, double p,
                                                   double* hBubble, double* hDew) {
  const CSplineInterpolationModel* r = splineRecord(record);
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(record);
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  if (p >= cache->state_ccb.p || !t->bubbleEnthalpy || !t->bubbleEnthalpy_2 ||
      !t->dewEnthalpy || !t->dewEnthalpy_2 || !t->KnotspSat) {
    if (hBubble) *hBubble = saturationEnthalpy(r, cache, p, false);
    if (hDew) *hDew = saturationEnthalpy(r, cache, p, true);
    return;
  }
  const LinePoint l = linePoint(r, cache, p);
  if (hBubble)
    *hBubble = lineEnthalpy(t, t->bubbleEnthalpy, t->bubbleEnthalpy_2, l, false, nullptr, nullptr);
  if (hDew) *hDew = lineEnthalpy(t, t->dewEnthalpy, t->dewEnthalpy_2, l, true, nullptr, nullptr);
}

void VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(Korvella_CVLEFluidModel* record,
                                                                  double p, const double*,
                                                                  VLEFluidMixtureCache* c) {
  const CSplineInterpolationModel* r = splineRecord(record);
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(record);
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  bubble.p = dew.p = p;
  cache->saturationPending = 0;
  if (p < cache->state_ccb.p) {
    if (noSaturationLine(t, cache, "SplineInterpolationModel::computeSaturationProperties_pxi"))
      return;
    const bool lazy =
        cache->lazySaturation && !cache->derivativesRequested && t->TCMatrix && !t->sphFundamental;
    double hb, hd;
    saturationEnthalpies(r, cache, p, &hb, &hd, !lazy);
    if (lazy) {
      bubble.h = hb;
      dew.h = hd;
      cache->saturationPending = 1;
      if (cache->lazySaturation == 2) SplineInterpolation_saturationTemperatures(r, cache);
      return;
    }
    saturatedStates(r, cache, p, hb, p, hd);
    return;
  }
  KorvellaFullState_copy(&bubble, false, false, false, 0, &cache->state_ccb);
  KorvellaFullState_copy(&dew, false, false, false, 0, &cache->state_ccb);
  cache->state_liq.eta = cache->state_vap.eta = cache->state_ccb.eta;
  cache->state_liq.lambda = cache->state_vap.lambda = cache->state_ccb.lambda;
  if (cache->derivativesRequested) zeroRecords(cache);
}

void SplineInterpolation_saturationTemperatures(const CSplineInterpolationModel* r,
                                                SplineInterpolationCache* cache) {
  if (cache->saturationPending != 1) return;
  cache->saturationPending = 2;
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  bubble.T =
      lineTemperature(r, bubble.p, bubble.h, &cache->bubbleCellRow, &cache->bubbleCellColumn);
  dew.T = lineTemperature(r, dew.p, dew.h, &cache->dewCellRow, &cache->dewCellColumn);
}

bool SplineInterpolation_twoPhaseState_phxi(const CSplineInterpolationModel* r,
                                            VLEFluidMixtureCache* c, double p, double h) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  // At the pressure of the saturated states held the general steps skip the
  // saturation step, which is cheaper than this.
  if (!SplineInterpolation_plainObject(cache) || cache->skipVLE || !t->_flagInitialized ||
      t->twoPhaseRegionFix || t->sphFundamental || !t->TCMatrix || !r->cells ||
      !(p < cache->state_ccb.p) || cache->state_l_bubble.p == p)
    return false;
  if (!t->bubbleEnthalpy || !t->dewEnthalpy || !t->KnotspSat || !t->bubbleEnthalpy_2 ||
      !t->dewEnthalpy_2)
    return false;
  // The saturated states lie in the pressure cell of p (whose search the
  // one-phase shortcut has mostly made).
  double pl = p;
  int row = cache->bubbleCellRow;
  Korvella::spline::pressureIndex(r->stateLimitation, &pl, &row, t);
  // The slopes go into the cache only for a two-phase state: the general
  // steps leave them as they were for any other.
  const LinePoint l = linePoint(r, cache, p, row);
  // The slopes along the lines only for a state computed whole (a record
  // reads none).
  const bool record = SplineInterpolation_recordOnly(cache);
  double sb[2], sd[2];
  const double hb = lineEnthalpy(t, t->bubbleEnthalpy, t->bubbleEnthalpy_2, l, false,
                                 record ? nullptr : &sb[0], record ? nullptr : &sb[1]);
  const double hd = lineEnthalpy(t, t->dewEnthalpy, t->dewEnthalpy_2, l, true,
                                 record ? nullptr : &sd[0], record ? nullptr : &sd[1]);
  if (!(hb < h && h < hd)) {
    // A one-phase state next to the lines: for a record-only call as the
    // general steps compute it, without its saturated states.
    if (!record) return false;
    cache->cellRow = row;
    return Korvella::spline::clearOnePhase(r, cache, p, h, hb, hd);
  }
  if (record) return recordTwoPhase(r, cache, p, h, hb, hd, row);
  double* slopes = cache->saturationDerivatives;
  slopes[KORVELLA_SATDER_dhdp_liq_sat] = sb[0];
  slopes[KORVELLA_SATDER_dhdp_liq_sat + 1] = sb[1];
  slopes[KORVELLA_SATDER_dhdp_vap_sat] = sd[0];
  slopes[KORVELLA_SATDER_dhdp_vap_sat + 1] = sd[1];
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  bubble.p = dew.p = p;
  bubble.h = hb;
  dew.h = hd;
  cache->bubbleCellRow = cache->dewCellRow = row;
  cache->state_liq.p = cache->state_vap.p = p;
  // Their speed of sound, viscosity and conductivity, which the mixing does
  // not read, wait for the first step that does (an object without
  // transport reads them through its VLE or saturation step only).
  const bool transport = cache->computeTransportProperties != 0;
  cache->saturationPending = 0;
  saturatedStates(r, cache, p, hb, p, hd, transport);
  VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(cache);
  cache->twoPhase = 1;
  cache->computeFailed = 0;
  VLEFluid_SplineInterpolation_compute2PProperties_phxi(const_cast<CSplineInterpolationModel*>(r),
                                                        p, h, nullptr, cache);
  // A damaged table's saturated states can lack a positive temperature or
  // density: the general steps then say why.
  if (!(bubble.T > 0.0 && dew.T > 0.0 && bubble.d > 0.0 && dew.d > 0.0 && cache->state.T > 0.0))
    return false;
  if (!transport) cache->saturationPending = 3;
  cache->transportPending = 0;
  cache->restPending = 0;
  cache->validityLevel = 4;
  return true;
}

double Korvella::spline::saturationLineEnthalpy(const CSplineInterpolationModel* r, double p,
                                                bool dew, int* hint) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  LinePoint l;
  l.x = p;
  VLEFluid_SplineInterpolation_getSatPressureIndex(r, &l.x, hint, t);
  lineInterval(t, t->Knotsp[t->_pcIndex + 1], *hint, &l);
  return dew ? lineEnthalpy(t, t->dewEnthalpy, t->dewEnthalpy_2, l, true, nullptr, nullptr)
             : lineEnthalpy(t, t->bubbleEnthalpy, t->bubbleEnthalpy_2, l, false, nullptr, nullptr);
}

namespace {

// The temperature along a pressure row at enthalpy h inside the grid's
// unbent enthalpies (where the line temperature's search leaves h as it
// is); false beyond them or in a cell without a patch.
bool rowTemperature(const Korvella::spline::TemperatureRow& along,
                    const SplineInterpolConfigStructure* t, bool limit, double h, double* T) {
  const double* k = t->Knotsh;
  const int n = t->nSteph;
  if (!(h >= k[limit ? 1 : 0] && h <= k[limit ? n - 2 : n - 1])) return false;
  const int j = along.cellOf(h);
  double a[4];
  if (!along.cubic(j, a)) return false;
  *T = Korvella::spline::cubicAt(a, (h - k[j]) / along.width(j));
  return std::isfinite(*T);
}

}  // namespace

bool Korvella::spline::recordBesideLines_pTxi(const CSplineInterpolationModel* r,
                                              VLEFluidMixtureCache* c, double p, double T,
                                              int row) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  if (!(p < cache->state_ccb.p) || t->sphFundamental || !t->TCMatrix || !r->temperatureEdges ||
      !t->iBubble || !t->iDew || !t->bubbleEnthalpy || !t->dewEnthalpy || !t->KnotspSat ||
      !t->bubbleEnthalpy_2 || !t->dewEnthalpy_2 || !SplineInterpolation_pureMedium(t))
    return false;
  const LinePoint l = linePoint(r, cache, p, row);
  const double hb = lineEnthalpy(t, t->bubbleEnthalpy, t->bubbleEnthalpy_2, l, false, nullptr,
                                 nullptr);
  const double hd = lineEnthalpy(t, t->dewEnthalpy, t->dewEnthalpy_2, l, true, nullptr, nullptr);
  cache->bubbleCellRow = cache->dewCellRow = row;
  const bool limit = r->stateLimitation;
  const int n = t->nSteph;
  const TemperatureRow along = temperatureRow(r, row, p);
  // A temperature between the two saturation temperatures (which differ by
  // the table's accuracy) is a saturated state of one side. The row's own
  // sums at the lines' enthalpies are the same cubics as the line
  // temperatures' summed in another order: a temperature clear of their
  // mean by far more than that rounding lies on the side the line
  // temperatures give, and only one close to it needs them.
  bool liquidSide;
  double Tb, Td;
  if (rowTemperature(along, t, limit, hb, &Tb) && rowTemperature(along, t, limit, hd, &Td) &&
      std::fabs(T - 0.5 * (Tb + Td)) > 1e-9 * (std::fabs(Tb) + std::fabs(Td)) + 1e-9) {
    liquidSide = T < 0.5 * (Tb + Td);
  } else {
    Tb = lineTemperature(r, p, hb, &cache->bubbleCellRow, &cache->bubbleCellColumn);
    Td = lineTemperature(r, p, hd, &cache->dewCellRow, &cache->dewCellColumn);
    liquidSide = T < 0.5 * (Tb + Td);
  }
  double hLo = t->Knotsh[0], hHi = t->Knotsh[n - 1];
  int jLoMin = 0, jHiMax = n - 2;
  if (liquidSide) {
    hHi = bentEnthalpy(limit, std::fmin(hb, hHi), t);
    jHiMax = t->iBubble[row];
  } else {
    hLo = bentEnthalpy(limit, std::fmax(hd, hLo), t);
    jLoMin = t->iDew[row];
  }
  if (limit) {
    hLo = std::fmax(hLo, bentFirstKnot(t));
    hHi = std::fmin(hHi, bentLastKnot(t));
  }
  if (!(hLo < hHi)) return false;
  const RowRoot root = solveRow(along, T, hLo, hHi, jLoMin, jHiMax);
  // Beyond the saturation end of the stretch the state is saturated; beyond
  // the grid the general steps report it.
  const bool saturated = !root.found && root.atHigh == liquidSide;
  if (!root.found && !saturated) return false;
  const double h = saturated ? (liquidSide ? hb : hd)
                             : bentEnthalpy(limit, along.at(root.j, root.u), t, true);
  cache->cellRow = row;
  cache->cellColumn = root.j;
  // Below pc the quality reads no T; clearPressure placed p in row.
  if (!clearOnePhase(r, cache, p, h, hb, hd, false, true)) return false;
  cache->state.p = p;
  cache->state.T = T;
  return true;
}

void SplineInterpolation_completeSaturation(const CSplineInterpolationModel* r,
                                            SplineInterpolationCache* cache) {
  if (!cache->saturationPending) return;
  cache->saturationPending = 0;
  const double p = cache->state_l_bubble.p;
  double hb, hd;
  saturationEnthalpies(r, cache, p, &hb, &hd, true);
  saturatedStates(r, cache, p, cache->state_l_bubble.h, p, cache->state_v_dew.h);
  VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(cache);
}

void VLEFluid_SplineInterpolation_computeSaturationProperties_Txi(Korvella_CVLEFluidModel* record,
                                                                  double T, const double*,
                                                                  VLEFluidMixtureCache* c) {
  const CSplineInterpolationModel* r = splineRecord(record);
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(record);
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  if (T < cache->state_cct.T) {
    if (noSaturationLine(t, cache, "SplineInterpolationModel::computeSaturationProperties_Txi"))
      return;
    if (!t->KnotsTSat || !t->bubblePressure || !t->dewPressure || !t->bubblePressure_2 ||
        !t->dewPressure_2) {
      KORVELLA_ERROR(cache->callbackFunctions,
                     "SplineInterpolationModel::computeSaturationProperties_Txi",
                     cache->mediumPointerID, "The table has no saturation pressures.\n");
      VLEFluidMixtureCache_markFailed(cache);
      return;
    }
    double x = T;
    VLEFluid_SplineInterpolation_getSatTemperatureIndex(r, &x, &cache->satIndex, t);
    double slope;
    NR_splint_index_1st(t->KnotsTSat, t->bubblePressure, t->bubblePressure_2, cache->satIndex,
                        &bubble.p, &slope, x);
    NR_splint_index_1st(t->KnotsTSat, t->dewPressure, t->dewPressure_2, cache->satIndex, &dew.p,
                        &slope, x);
    if (SplineInterpolation_twoLines(t)) {
      if (T < cache->state_ccb.T) bubble.p = pressureOnLine(r, cache, false, T, bubble.p);
      dew.p = pressureOnLine(r, cache, true, T, dew.p);
    }
    const double pb = bubble.p, pd = dew.p;
    const double hb = saturationEnthalpy(r, cache, pb, T >= cache->state_ccb.T);
    cache->bubbleCellRow = cache->bubbleCellColumn = 0;
    cache->dewCellRow = cache->dewCellColumn = 0;
    const double hd = saturationEnthalpy(r, cache, pd, true);
    saturatedStates(r, cache, pb, hb, pd, hd);
  } else {
    const KorvellaFullState& cct = cache->state_cct;
    for (KorvellaFullState* s : {&bubble, &dew}) {
      s->d = cct.d;
      s->h = cct.h;
      s->p = cct.p;
      s->s = cct.s;
      s->cp = cct.cp;
      s->beta = cct.beta;
      s->kappa = cct.kappa;
    }
    cache->state_liq.eta = cache->state_vap.eta = cct.eta;
    cache->state_liq.lambda = cache->state_vap.lambda = cct.lambda;
    if (cache->derivativesRequested) zeroRecords(cache);
  }
  // The saturated temperatures are the input, not the table's value there.
  bubble.T = dew.T = T;
}

void VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState_copyPhaseValues(&cache->state_liq, &cache->state_l_bubble);
  KorvellaFullState_copyPhaseValues(&cache->state_vap, &cache->state_v_dew);
}

#define KORVELLA_X(pair)                                                   \
  void VLEFluid_SplineInterpolation_computeVLEAdditionalProperties_##pair( \
      double, double, const double*, VLEFluidMixtureCache* cache) {        \
    VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(cache);    \
  }
KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X

double SplineInterpolation_surfaceTension(const CSplineInterpolationModel* r, double T,
                                          double TEnd) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  if (!t->sigmaBubble || !t->sigmaBubble_2 || !t->KnotsTSat) return -1.0;
  // No liquid stands beside its vapour at or above the end of the line.
  if (T >= TEnd) return t->sigmaBubble[t->nStepSat / 2] > 1e-15 ? 0.0 : -1.0;
  int hint = 0;
  VLEFluid_SplineInterpolation_getSatTemperatureIndex(r, &T, &hint, t);
  double sigma, slope;
  NR_splint_index_1st(t->KnotsTSat, t->sigmaBubble, t->sigmaBubble_2, hint, &sigma, &slope, T);
  // Tables made without surface tension hold 1e-20; a spline that dips below
  // zero just before the end of the line means none left.
  if (sigma > 1e-15) return sigma;
  return t->sigmaBubble[t->nStepSat / 2] > 1e-15 ? 0.0 : -1.0;
}

void VLEFluid_SplineInterpolation_computeTransportProperties(Korvella_CVLEFluidModel* record,
                                                             VLEFluidMixtureCache* c) {
  const CSplineInterpolationModel* r = splineRecord(record);
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  KorvellaFullState& st = cache->state;
  if (cache->twoPhase) SplineInterpolation_completeSaturation(r, cache);
  if (cache->twoPhase && cache->interpolateTransportProperties) {
    const bool available = cache->state_liq.eta > 0.0 && cache->state_vap.eta > 0.0;
    if (available) {
      Korvella_CVLEFluidModel_computeTwoPhaseViscosity(record->twoPhaseViscosityModel, cache);
    } else {
      st.eta = cache->nu = -1.0;
    }
    const double ll = cache->state_liq.lambda, lv = cache->state_vap.lambda;
    st.lambda = ll > 0.0 && lv > 0.0 ? lin(cache->q, ll, lv) : -1.0;
  } else if (cache->twoPhase) {
    // Not mixed from the phases, a two-phase state has no transport values:
    // those of the state held before must not stand for its own.
    st.eta = st.lambda = cache->nu = -1.0;
    VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_TWO_PHASE_TRANSPORT,
                                    "VLEFluid_SplineInterpolation_computeTransportProperties");
  }
  cache->sigma = SplineInterpolation_surfaceTension(r, st.T, cache->state_cct.T);
  cache->Pr = st.eta > 0.0 && st.lambda > 0.0 && st.cp > 0.0
                  ? st.cp * st.eta / (st.lambda > 1e-12 ? st.lambda : 1e-12)
                  : -1.0;
}
