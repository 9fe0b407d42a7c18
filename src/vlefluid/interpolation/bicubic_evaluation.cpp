// Evaluation of the bicubic tables: the side's patches at the index
// coordinate of h, saturated states along column 0, the one-phase steps and
// their inversions, saturation and transport.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "numerics/bicubic.h"
#include "numerics/preconditioning.h"
#include "numerics/splines.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/interpolation/bicubic_record.h"
#include "vlefluid/interpolation/bicubic_row_root.h"
#include "vlefluid/interpolation/bicubic_spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_cell.h"
#include "vlefluid/interpolation/spline_interpolation_cache.h"
#include "vlefluid/interpolation/spline_row.h"
#include "vlefluid/interpolation/spline_search.h"

namespace Korvella {

namespace {

using bicubic::inverse;
using bicubic::kLimit;
using bicubic::kNoCell;
using bicubic::limited;
using bicubic::viscosityOverDensity;

// Tables made without transport hold eta = 1e-20 and 1/lambda = 1e20:
// such values mean "not available".
double viscosityOf(double stored) { return stored > 0 && stored < 1e-15 ? -1.0 : stored; }
double conductivityOf(double stored) {
  return std::fabs(stored - 1e20) <= 1e16 ? -1.0 : inverse(stored);
}

SplineInterpolationCache* splineCache(VLEFluidMixtureCache* cache) {
  return static_cast<SplineInterpolationCache*>(cache);
}

enum Quantity { Q_T, Q_V, Q_S, Q_CP, Q_BETA, Q_KAPPA, Q_W, Q_ETA, Q_LAMBDA };

}  // namespace

BicubicSplineInterpolationModel::GridPoint BicubicSplineInterpolationModel::gridPoint(
    int side, double p, double h, double hSat, int rowHint) const {
  // While states are limited, an enthalpy beyond a side's last grid line is
  // read on that line: the cubic of the outer cell, extrapolated, gave a
  // negative temperature a few cells out and density 1e20 further.
  if (evaluator.stateLimitation) h = side ? std::fmin(h, highEnthalpy) : std::fmax(h, lowEnthalpy);
  double pl = p;
  int row = rowHint;
  spline::pressureIndex(evaluator.stateLimitation, &pl, &row, &config);
  if (row > config.nStepp - 2) row = config.nStepp - 2;
  return pointOnRow(side, row, pl, h, index(side, row, pl, h, hSat));
}

void BicubicSplineInterpolationModel::Values(double p, double h, KorvellaFullState* st, int* row,
                                             int* column, double hSat, int side) const {
  if (!vapour[Q_S]) {
    st->d = st->s = st->T = st->cp = st->beta = st->kappa = st->w = st->eta = st->lambda = -1;
    st->drhodp_hxi = st->drhodh_pxi = -1;
    return;
  }
  const GridPoint g = gridPoint(side, p, h, hSat, *row);
  *row = g.row;
  *column = g.column;
  if (!hasPatch(side, g)) {
    st->d = st->s = st->T = st->cp = st->beta = st->kappa = st->w = st->eta = st->lambda = kNoCell;
    st->drhodp_hxi = st->drhodh_pxi = kNoCell;
    return;
  }
  valuesAt(side, g, st);
}

void BicubicSplineInterpolationModel::valuesAt(int side, const GridPoint& g,
                                               KorvellaFullState* st, Need need,
                                               const double* knownT) const {
  valuesAtInline(side, g, st, need, knownT);
}

bool BicubicSplineInterpolationModel::saturatedRecords(int row, double p, double hb, double hd,
                                                       KorvellaFullState* l,
                                                       KorvellaFullState* v) const {
  const GridPoint atBubble = pointOnRow(0, row, p, hb, index(0, row, p, hb, hb));
  const GridPoint atDew = pointOnRow(1, row, p, hd, index(1, row, p, hd, hd));
  if (!hasPatch(0, atBubble) || !hasPatch(1, atDew)) return false;
  valuesAtInline(0, atBubble, l, Need::Record);
  valuesAtInline(1, atDew, v, Need::Record);
  return true;
}

inline void BicubicSplineInterpolationModel::valuesAtInline(int side, const GridPoint& g,
                                                            KorvellaFullState* st,
                                                            Need need,
                                                            const double* knownT) const {
  double**** const* tables = side ? vapour : liquid;
  const int n = side ? nStephVapour : nStephLiquid;
  const double* knotsH = side ? KnotshVapour.data() : KnotshLiquid.data();
  const int i = g.row, j = g.column;
  const double pl = g.p, x2 = g.x;
  const size_t at = static_cast<size_t>(i) * (n - 1) + j;
  const bool flat = !cellBlock[side].empty();
  // The common record: the sums below without the cases they test for.
  if (need == Need::Record && plainRecord(side, g, st, knownT)) return;
  // The record's T, v and s lead the tables, the transport step's eta and
  // lambda end them. The near-critical cells move eta and lambda with the
  // rest.
  if (need == Need::RecordAndTransport && nearCriticalCell(i)) need = Need::All;
  static constexpr int kOrder[] = {Q_T, Q_V, Q_S, Q_ETA, Q_LAMBDA, Q_CP, Q_BETA, Q_KAPPA, Q_W};
  const int count = need == Need::All ? kBicubicQuantities : need == Need::Record ? 3 : 5;
  double y[kBicubicQuantities];
  // A caller that knows T and reads no quantity derived from the table's own
  // skips its patch; a near-critical cell's blend starts from the patch's T.
  const int from = knownT && need != Need::All && !nearCriticalCell(i) ? 1 : 0;
  if (from) y[Q_T] = *knownT;
  // Around the critical pressure a record whose rows answer it alone, at
  // full weight, sums no patch.
  const bool rowRecord =
      nearCriticalCell(i) && need == Need::Record && nearCriticalEdgesExact[side] && flat;
  double along[Q_S + 1], w = 0.0;
  const bool rows = rowRecord && nearCriticalRows(side, i, pl, g.h, along, &w);
  if (!(rows && w >= 1.0)) {
    // On the first grid line (u = 0, a saturated state) the cell's value is its
    // lower edge's cubic in t, summed as the full product sums it: with every
    // coefficient and t finite, the terms in u add exact zeros there.
    // t is formed only there: a state off the line would divide for nothing.
    const bool edge =
        x2 == 0.0 && knotsH[0] == 0.0 && !edgeUsable[side].empty() && edgeUsable[side][i];
    double t = 0.0;
    if (edge) t = (pl - knotsP[i]) * (1.0 / (knotsP[i + 1] - knotsP[i]));
    if (edge && std::isfinite(t)) {
      const double t2 = t * t, t3 = t2 * t;
      const double* edges = edgeBlock[side].data() + static_cast<size_t>(i) * kBicubicQuantities * 4;
      for (int k = from; k < count; ++k) {
        const int q = kOrder[k];
        const double* e = edges + 4 * q;
        double sum = 0.0;
        sum += e[0];
        sum += e[1] * t;
        sum += e[2] * t2;
        sum += e[3] * t3;
        y[q] = sum + 0.0;
      }
    } else if (flat) {
      const spline::CellPoint cell =
          bicubic::valueWeights(knotsP.data(), perWidthP[i], knotsH, perWidthH[side][j], i, j, pl, x2);
      const double* block = cellBlock[side].data() + at * kBicubicQuantities * 16;
      const unsigned mask = cellMask[side][at];
      for (int k = from; k < count; ++k) {
        const int q = kOrder[k];
        y[q] = mask >> q & 1u ? spline::dot16(spline::FlatCell{block + 16 * q}, cell.value) : kNoCell;
      }
    } else {
      const spline::CellPoint cell = spline::cellPoint(knotsP.data(), knotsH, i, j, pl, x2, false);
      for (int k = from; k < count; ++k) {
        const int q = kOrder[k];
        double* const* c = tables[q][i][j];
        y[q] = c ? spline::dot16(c, cell.value) : kNoCell;
      }
    }
  }
  if (rows) {
    for (int q = 0; q <= Q_S; ++q) y[q] = w >= 1.0 ? along[q] : blended(y[q], along[q], w);
  } else if (nearCriticalCell(i) && !rowRecord) {
    nearCriticalValues(side, i, pl, g.h, y,
                       need == Need::All ? NearCritical::All : NearCritical::Record);
  }
  st->T = y[Q_T];
  st->s = y[Q_S];
  st->d = inverse(y[Q_V]);
  if (need != Need::Record) {
    st->eta = viscosityOf(y[Q_ETA]);
    st->lambda = conductivityOf(y[Q_LAMBDA]);
  }
  if (need != Need::All) return;
  st->cp = inverse(y[Q_CP]);
  st->beta = limited(y[Q_BETA]) ? kLimit : 1.0 / y[Q_BETA] - 0.1;
  st->kappa = inverse(y[Q_KAPPA]);
  st->w = y[Q_W];
}

// ---- saturated values along column 0 ----------------------------------------------

double BicubicSplineInterpolationModel::saturatedValue(bool bubble, int q, double p,
                                                       VLEFluidMixtureCache* cache) {
  double**** table = bubble ? liquid[q] : vapour[q];
  if (!table) return -1;
  const KorvellaFullState& ccb = cricondenbarState;
  if (p >= critical_pressure) {
    switch (q) {
      case Q_T: return ccb.T;
      case Q_V: return ccb.d;
      case Q_S: return ccb.s;
      case Q_CP: return ccb.cp;
      case Q_BETA: return ccb.beta;
      case Q_KAPPA: return ccb.kappa;
      case Q_W: return ccb.w;
      case Q_ETA: return ccb.eta;
      default: return ccb.lambda;
    }
  }
  (void)cache;
  double pl = p;
  int row = 0;
  spline::pressureIndex(evaluator.stateLimitation, &pl, &row, &config);
  if (row > config.nStepp - 2) row = config.nStepp - 2;
  double y, dy;
  NR_bcu_evaluate_x1(knotsP.data(), table, row, &y, &dy, pl);
  switch (q) {
    case Q_V:
    case Q_CP:
    case Q_KAPPA:
      return inverse(y);
    case Q_BETA:
      return limited(y) ? kLimit : 1.0 / y - 0.1;
    case Q_ETA:
      return viscosityOf(y);
    case Q_LAMBDA:
      return conductivityOf(y);
    default:
      return y;
  }
}

#define KORVELLA_BICUBIC_SAT(stem, q)                                                           \
  double BicubicSplineInterpolationModel::stem##_bubble_pxi(double p, const double*,           \
                                                            VLEFluidMixtureCache* cache) {     \
    return saturatedValue(true, q, p, cache);                                                  \
  }                                                                                            \
  double BicubicSplineInterpolationModel::stem##_dew_pxi(double p, const double*,              \
                                                         VLEFluidMixtureCache* cache) {        \
    return saturatedValue(false, q, p, cache);                                                 \
  }
KORVELLA_BICUBIC_SAT(d, Q_V)
KORVELLA_BICUBIC_SAT(s, Q_S)
KORVELLA_BICUBIC_SAT(T, Q_T)
KORVELLA_BICUBIC_SAT(cp, Q_CP)
KORVELLA_BICUBIC_SAT(beta, Q_BETA)
KORVELLA_BICUBIC_SAT(kappa, Q_KAPPA)
KORVELLA_BICUBIC_SAT(w, Q_W)
KORVELLA_BICUBIC_SAT(eta, Q_ETA)
KORVELLA_BICUBIC_SAT(lambda, Q_LAMBDA)
#undef KORVELLA_BICUBIC_SAT

// The grid's critical row lies on the first pressure knot at or above the
// source's critical pressure, where the saturation tables end: between the
// two, both lines stand at their last (critical) enthalpy.
double BicubicSplineInterpolationModel::h_bubble_pxi(double p, const double* xi,
                                                     VLEFluidMixtureCache* cache) {
  if (!knotspSat.empty() && p > knotspSat.back()) p = knotspSat.back();
  saturationKnotHint(p, cache);
  return VLEFluid_SplineInterpolation_h_bubble_pxi(&evaluator, xi, cache, p);
}

double BicubicSplineInterpolationModel::h_dew_pxi(double p, const double* xi,
                                                  VLEFluidMixtureCache* cache) {
  if (!knotspSat.empty() && p > knotspSat.back()) p = knotspSat.back();
  saturationKnotHint(p, cache);
  return VLEFluid_SplineInterpolation_h_dew_pxi(&evaluator, xi, cache, p);
}

int BicubicSplineInterpolationModel::lineInterval(double p, VLEFluidMixtureCache* cache) const {
  const SplineInterpolConfigStructure& t = config;
  const int k = pressureKnots.find(p);
  if (!(k >= 0 && k < linesSummedBelow && knotspSat[k] <= p && p <= knotspSat[k + 1] &&
        p < cache->state_ccb.p && !(evaluator.stateLimitation && t.nStepp > 2 && p < t.Knotsp[1])))
    return -1;
  splineCache(cache)->satIndex = k;
  return k;
}

void BicubicSplineInterpolationModel::h_bubble_dew_pxi(double p, VLEFluidMixtureCache* cache,
                                                       double* hBubble, double* hDew) {
  if (!knotspSat.empty() && p > knotspSat.back()) p = knotspSat.back();
  if (hBubble && hDew) {
    const int k = lineInterval(p, cache);
    if (k >= 0) {
      *hBubble = lineEnthalpy(0, k, p);
      *hDew = lineEnthalpy(1, k, p);
      return;
    }
  }
  saturationKnotHint(p, cache);
  VLEFluid_SplineInterpolation_h_bubble_dew_pxi(&evaluator, cache, p, hBubble, hDew);
}

// ---- one-phase states ---------------------------------------------------------------

namespace {
void derivedQuantities(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  st.cv = st.cp - st.beta * st.beta * st.T / (st.kappa * st.d);
  cache->nu = viscosityOverDensity(st);
  const double v = st.d > 1e-12 ? 1 / st.d : 1e12;
  const double d2 = st.d * st.d;
  st.drhodp_hxi =
      -d2 * (st.T * st.beta * st.beta * v * v - st.beta * v * v - st.kappa * v * st.cp) / st.cp;
  st.drhodh_pxi = -d2 * st.beta * v / st.cp;
  st.gamma = st.cp / st.cv;
}
}  // namespace

void BicubicSplineInterpolationModel::compute1PProperties_phxi(double p, double h, const double*,
                                                               VLEFluidMixtureCache* c) {
  SplineInterpolationCache* cache = splineCache(c);
  KorvellaFullState& st = cache->state;
  st.p = std::fmin(std::fmax(p, lowPressure), highPressure);
  st.h = std::fmin(std::fmax(h, lowEnthalpy), highEnthalpy);
  // The grids start at the saturation line (at the critical enthalpy above
  // it); an object without saturation work has none in its cache.
  double hl = cache->state_l_bubble.h, hv = cache->state_v_dew.h;
  if (cache->skipVLE || cache->state_l_bubble.p != std::fmin(p, cache->state_ccb.p)) {
    hl = h_bubble_pxi(std::fmin(p, cache->state_ccb.p), nullptr, cache);
    hv = h_dew_pxi(std::fmin(p, cache->state_ccb.p), nullptr, cache);
  }
  // A state on the dew line is saturated vapour, not liquid far beyond its line.
  const bool vapourSide = h >= hv;
  onePhase(p, h, vapourSide ? 1 : 0, vapourSide ? hv : hl, cache);
  // Above the critical pressure the phase test reads the state's T: after
  // the state is computed, not the previous state's.
  cache->q = qualitySinglePhase_phxi(cache);
}

void BicubicSplineInterpolationModel::onePhase(double p, double h, int side, double hSat,
                                               VLEFluidMixtureCache* c, const GridPoint* at,
                                               Need need, const double* knownT) {
  SplineInterpolationCache* cache = splineCache(c);
  KorvellaFullState& st = cache->state;
  const double pStored = st.p, hStored = st.h;
  if (at) {
    // Located, and its patch found, by the caller.
    cache->cellRow = at->row;
    cache->cellColumn = at->column;
    // A (p,T) state that reads its record alone, the common call of a
    // simulation step, takes its own copy with its tests settled.
    if (knownT && need == Need::Record)
      valuesAtInline(side, *at, &st, Need::Record, knownT);
    else
      valuesAt(side, *at, &st, need, knownT);
  } else {
    Values(p, h, &st, &cache->cellRow, &cache->cellColumn, hSat, side);
  }
  st.p = pStored;
  st.h = hStored;
  if (st.T == kNoCell) {
    KORVELLA_ERROR(cache->callbackFunctions, "BicubicSplineInterpolationModel::compute1PProperties_phxi",
                   cache->mediumPointerID,
                   "The table has no data at p = %g Pa, h = %g J/kg: its source could not compute "
                   "the states there.\n",
                   pStored, hStored);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (need == Need::All)
    derivedQuantities(cache);
  else
    cache->nu = viscosityOverDensity(st);
}

// kind 0: T, 1: s, 2: d. The state lies on the side whose saturation end
// its value is nearer; there the root of the row, in the index coordinate.
void BicubicSplineInterpolationModel::invert(int kind, double p, double x,
                                             VLEFluidMixtureCache* c) {
  SplineInterpolationCache* cache = splineCache(c);
  if (p == DBL_MAX || std::isnan(p)) p = 2 * highPressure;
  if (p == -DBL_MAX) p = 0.5 * lowPressure;
  double target = x;
  if (kind == 2) {
    if (x == DBL_MAX || std::isnan(x))
      target = 1e-200;
    else if (x == -DBL_MAX)
      target = -1e-200;
    else
      target = limited(x) ? kLimit : 1 / x;
  } else {
    if (x == DBL_MAX || std::isnan(x)) x = 1e200;
    if (x == -DBL_MAX) x = -1e200;
    target = x;
  }
  if (!tablesValid) return;
  double pl = p;
  spline::pressureIndex(evaluator.stateLimitation, &pl, &cache->cellRow, &config);
  const int row = cache->cellRow > config.nStepp - 2 ? config.nStepp - 2 : cache->cellRow;
  cache->cellRow = row;
  const int q = kind == 0 ? Q_T : kind == 1 ? Q_S : Q_V;
  // Each side's stretch starts on its saturation line (below the critical
  // pressure) or at the critical enthalpy (above it), index 0 of its grid.
  const double pSat = std::fmin(p, cache->state_ccb.p);
  if (!(cache->state_l_bubble.p == pSat && cache->state_v_dew.p == pSat))
    computeSaturationProperties_pxi(pSat, nullptr, cache);
  const double hSat[2] = {cache->state_l_bubble.h, cache->state_v_dew.h};
  double yEnd[2];
  for (int side = 0; side < 2; ++side) {
    const spline::Row along(side ? vapour[q] : liquid[q], row, knotsP.data(), pl,
                            side ? KnotshVapour.data() : KnotshLiquid.data(),
                            side ? nStephVapour : nStephLiquid, 1.0);
    double a[4];
    yEnd[side] = along.cubic(0, a) ? a[0] : kNoCell;
  }
  // T, s and v grow from the liquid side to the vapour side.
  const int side = target >= 0.5 * (yEnd[0] + yEnd[1]) ? 1 : 0;
  const int n = side ? nStephVapour : nStephLiquid;
  const double* knotsRow = side ? KnotshVapour.data() : KnotshLiquid.data();
  const spline::Row along(side ? vapour[q] : liquid[q], row, knotsP.data(), pl, knotsRow, n, 1.0);
  // A temperature between a guided row's bounds (the row read rising) takes
  // its root as a clear state's does, where p lies inside the row's cell.
  const spline::RowStretch* guided =
      kind == 0 && !temperatureStretch[side].empty() && pl >= knotsP[row] && pl <= knotsP[row + 1]
          ? &temperatureStretch[side][row]
          : nullptr;
  const double rising = side ? target : -target;
  spline::RowRoot root;
  const bool between = guided && guided->guide && rising > guided->loMax && rising < guided->hiMin;
  const int start = between ? temperatureStart(side, row, pl, rising) : -1;
  if (!between)
    root = spline::solveRow(along, target, 0.0, n - 1, 0, n - 2);
  else if (side)
    root = bicubic::rowRoot(along, rising, *guided, -1, start);
  else
    root = bicubic::rowRoot(
        bicubic::Negated<spline::Row>(liquid[q], row, knotsP.data(), pl, knotsRow, n, 1.0), rising,
        *guided, -1, start);
  cache->cellColumn = root.j;
  double h;
  // Where p lies inside the row's cell (the rows see it unbent) the state is
  // read where the root lies, as a clear state's step reads it.
  GridPoint atRoot;
  const GridPoint* at = nullptr;
  if (root.found) {
    const double xRoot = along.at(root.j, root.u);
    h = enthalpy(side, row, pl, xRoot, hSat[side]);
    if (nearCriticalCell(row)) {
      h = nearCriticalEnthalpy(kind, side, row, p, target, hSat[side], h);
    } else if (pl == p && p >= knotsP[row] && p <= knotsP[row + 1]) {
      atRoot = pointOnRow(side, row, pl, h, xRoot);
      if (vapour[Q_S] && hasPatch(side, atRoot)) at = &atRoot;
    }
  } else if (!root.atHigh) {
    // Beyond the saturation end: the saturated state of the side (the two
    // saturation temperatures of a pure medium differ by the table's accuracy).
    h = hSat[side];
  } else {
    // Beyond the far end of the row: the end's state is the closest result.
    h = side ? highEnthalpy : lowEnthalpy;
  }
  cache->state.p = p;
  cache->state.h = h;
  onePhase(p, h, side, hSat[side], cache, at);
  if (!root.found && root.atHigh) {
    // The row's end misses a target the table gave at its own edge by the
    // rounding of its sums (or, next to the critical point, by its blend):
    // where the end's state meets the target, nothing failed.
    const KorvellaFullState& st = cache->state;
    const double got = kind == 0 ? st.T : kind == 1 ? st.s : 1.0 / st.d;
    if (!(std::fabs(got - target) <= 1e-12 * std::fabs(target))) {
      const char* what = kind == 0 ? "T" : kind == 1 ? "s" : "d";
      KORVELLA_ERROR(cache->callbackFunctions,
                     kind == 2 ? "SplineInterpolationModel::compute1PProperties_pdxi"
                               : "SplineInterpolationModel::compute1PProperties_pTxi",
                     cache->mediumPointerID,
                     "could not calculate h from %s with p=%g and %s=%g, inversion failed due to "
                     "numerical inaccuracy, using closest result.\n",
                     what, pl, what, x);
    }
  }
  if (kind == 0) cache->state.T = x;
  if (kind == 1) cache->state.s = x;
  if (kind == 2) cache->state.d = limited(target) ? kLimit : 1 / target;
  // Above the critical pressure the phase test reads the state's T: after
  // the state is computed, not the previous state's.
  cache->q = qualitySinglePhase_phxi(cache);
}

void BicubicSplineInterpolationModel::compute1PProperties_pTxi(double p, double T, const double*,
                                                               VLEFluidMixtureCache* cache) {
  invert(0, p, T, cache);
}

bool BicubicSplineInterpolationModel::twoSaturationLines() const {
  return !spline::sameSaturationPressures(bubblePressure.data(), dewPressure.data(),
                                          static_cast<int>(bubblePressure.size()));
}

// A pure medium has no two-phase states at a given p and T: a temperature
// between the table's liquid and vapour saturation temperatures (which differ
// by its accuracy) is a saturated state of one side.
void BicubicSplineInterpolationModel::compute2PProperties_pTxi(double p, double T,
                                                               const double* xi,
                                                               VLEFluidMixtureCache* cache) {
  if (twoSaturationLines()) return VLEFluidModel::compute2PProperties_pTxi(p, T, xi, cache);
  cache->twoPhase = 0;
  compute1PProperties_pTxi(p, T, xi, cache);
}

void BicubicSplineInterpolationModel::compute1PProperties_psxi(double p, double s, const double*,
                                                               VLEFluidMixtureCache* cache) {
  invert(1, p, s, cache);
}

void BicubicSplineInterpolationModel::compute1PProperties_pdxi(double p, double d, const double*,
                                                               VLEFluidMixtureCache* cache) {
  invert(2, p, d, cache);
}

void BicubicSplineInterpolationModel::compute1PProperties_dTxi(double d, double T, const double*,
                                                               VLEFluidMixtureCache* cache) {
  cache->state.d = d;
  cache->state.T = T;
  // The fatal message gives up the thread's lock holds around the host call
  // itself; releasing the caller's hold here as well would unbalance it.
  if (!cache->inputChoiceReported) {
    cache->inputChoiceReported = 1;
    KORVELLA_FATAL(cache->callbackFunctions,
                   "BicubicSplineInterpolationModel::compute1PProperties_dTxi",
                   cache->mediumPointerID,
                   "InputChoice dT is not implemented in BicubicSplineInterpolationModel\n");
  }
  VLEFluidMixtureCache_markFailed(cache);
}

// ---- saturation -------------------------------------------------------------------------

void BicubicSplineInterpolationModel::saturatedStates(double pb, double hb, double pd, double hd,
                                                      VLEFluidMixtureCache* c) {
  SplineInterpolationCache* cache = splineCache(c);
  KorvellaFullState& b = cache->state_l_bubble;
  KorvellaFullState& d = cache->state_v_dew;
  const double pB = b.p, pD = d.p;
  Values(pb, hb, &b, &cache->bubbleCellRow, &cache->bubbleCellColumn, hb, 0);
  Values(pd, hd, &d, &cache->dewCellRow, &cache->dewCellColumn, hd, 1);
  b.p = pB;
  d.p = pD;
  b.h = hb;
  d.h = hd;
  cache->state_liq.eta = b.eta;
  cache->state_liq.lambda = b.lambda;
  cache->state_vap.eta = d.eta;
  cache->state_vap.lambda = d.lambda;
  for (KorvellaFullState* s : {&b, &d}) s->cv = s->cp - s->beta * s->beta * s->T / (s->kappa * s->d);
}

void BicubicSplineInterpolationModel::computeSaturationProperties_pxi(double p, const double* xi,
                                                                      VLEFluidMixtureCache* c) {
  SplineInterpolationCache* cache = splineCache(c);
  cache->state_l_bubble.p = cache->state_v_dew.p = p;
  if (p < cache->state_ccb.p) {
    const double hb = h_bubble_pxi(p, xi, cache);
    const double hd = h_dew_pxi(p, xi, cache);
    saturatedStates(p, hb, p, hd, cache);
    return;
  }
  KorvellaFullState_copy(&cache->state_l_bubble, false, false, false, 0, &cache->state_ccb);
  KorvellaFullState_copy(&cache->state_v_dew, false, false, false, 0, &cache->state_ccb);
  cache->state_liq.eta = cache->state_vap.eta = cache->state_ccb.eta;
  cache->state_liq.lambda = cache->state_vap.lambda = cache->state_ccb.lambda;
  cache->state_l_bubble.p = cache->state_v_dew.p = p;
}

void BicubicSplineInterpolationModel::p_T_bubble(double T, VLEFluidMixtureCache* c) {
  SplineInterpolationCache* cache = splineCache(c);
  if (!liquid[Q_T]) return;
  double Tl = T;
  VLEFluid_SplineInterpolation_getSatTemperatureIndex(&evaluator, &Tl, &cache->satIndex, &config);
  double slope;
  NR_splint_index_1st(knotsTSat.data(), bubblePressure.data(), bubblePressure2.data(),
                      cache->satIndex, &cache->state_l_bubble.p, &slope, Tl);
  NR_splint_index_1st(knotsTSat.data(), dewPressure.data(), dewPressure2.data(), cache->satIndex,
                      &cache->state_v_dew.p, &slope, Tl);
  cache->state_l_bubble.h = T < cache->state_ccb.T
                                ? h_bubble_pxi(cache->state_l_bubble.p, nullptr, cache)
                                : h_dew_pxi(cache->state_l_bubble.p, nullptr, cache);
  cache->state_v_dew.h = h_dew_pxi(cache->state_v_dew.p, nullptr, cache);
}

void BicubicSplineInterpolationModel::computeSaturationProperties_Txi(double T, const double*,
                                                                      VLEFluidMixtureCache* c) {
  SplineInterpolationCache* cache = splineCache(c);
  // The lines over temperature end at the source's cricondentherm; the
  // table's critical state, at the first pressure knot above the source's
  // critical pressure, lies hotter. Between the two the lines' splines run
  // beyond their data (R134a: pressures falling from 4.0 to 0.8 MPa as T
  // rose), so there is no saturation there either.
  const double lineEnd = knotsTSat.empty() ? cache->state_cct.T
                                           : std::fmin(cache->state_cct.T, knotsTSat.back());
  if (T >= lineEnd) {
    KorvellaFullState_copy(&cache->state_l_bubble, false, false, false, 0, &cache->state_ccb);
    KorvellaFullState_copy(&cache->state_v_dew, false, false, false, 0, &cache->state_ccb);
    cache->state_liq.eta = cache->state_vap.eta = cache->state_ccb.eta;
    cache->state_liq.lambda = cache->state_vap.lambda = cache->state_ccb.lambda;
  } else {
    p_T_bubble(T, cache);
    cache->bubbleCellRow = cache->bubbleCellColumn = cache->dewCellRow = cache->dewCellColumn = 0;
    saturatedStates(cache->state_l_bubble.p, cache->state_l_bubble.h, cache->state_v_dew.p,
                    cache->state_v_dew.h, cache);
  }
  cache->state_l_bubble.T = cache->state_v_dew.T = T;
}

void BicubicSplineInterpolationModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  if (cache->twoPhase && cache->interpolateTransportProperties) {
    Korvella_CVLEFluidModel_computeTwoPhaseViscosity(twoPhaseViscosityModel, cache);
    st.lambda = (1 - cache->q) * cache->state_liq.lambda + cache->q * cache->state_vap.lambda;
  } else if (cache->twoPhase) {
    // Not mixed from the phases, a two-phase state has no transport values:
    // those of the state held before must not stand for its own.
    st.eta = st.lambda = cache->nu = -1.0;
    VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_TWO_PHASE_TRANSPORT,
                                    "BicubicSplineInterpolationModel::computeTransportProperties");
  }
  // The surface tension of the saturation line at the state's temperature
  // (held to the cricondentherm); a table without it has none.
  double sigma = -1;
  if (!sigmaSat.empty() && !knotsTSat.empty() && !(sigmaSat.front() > 0 && sigmaSat.front() < 1e-19)) {
    if (st.T >= cache->state_cct.T) {
      // No liquid can stand beside a vapour at or above the end of the line.
      sigma = 0;
    } else {
      const int k = temperatureKnots.find(st.T);
      double slope;
      if (k >= 0)
        NR_splint_index_1st(knotsTSat.data(), sigmaSat.data(), sigmaSat_2.data(), k, &sigma, &slope,
                            st.T);
      else
        NR_splint(knotsTSat.data(), sigmaSat.data(), sigmaSat_2.data(), config.nStepSat, &sigma,
                  st.T);
      sigma = std::fmax(sigma, 0.0);
    }
  }
  cache->sigma = sigma;
  cache->Pr = st.eta > 0 && st.lambda > 0 ? st.eta * st.cp / std::fmax(st.lambda, 1e-12) : -1.0;
}

// The critical states from the liquid side at the bubble enthalpy just
// below the critical pressure.
void BicubicSplineInterpolationModel::finishTables() {
  linkConfig();
  rowStartSplines();
  pressureKnots.build(knotspSat.data(), config.nStepSat);
  {
    const SplineInterpolConfigStructure& t = config;
    const int n = t.nStepSat;
    const bool linked = t.KnotspSat == knotspSat.data() &&
                        t.bubbleEnthalpy == bubbleEnthalpy.data() &&
                        t.bubbleEnthalpy_2 == bubbleEnthalpy2.data() &&
                        t.dewEnthalpy == dewEnthalpy.data() && t.dewEnthalpy_2 == dewEnthalpy2.data() &&
                        t.bubbleEnthalpy && t.bubbleEnthalpy_2 && t.dewEnthalpy && t.dewEnthalpy_2;
    // Short of the knots where a power law ends the lines at the critical
    // point.
    linesSummedBelow = linked ? std::max(n - (n / 80 > 3 ? n / 80 : 3) - 1, 0) : 0;
  }
  temperatureKnots.build(knotsTSat.data(), static_cast<int>(knotsTSat.size()) >= config.nStepSat
                                               ? config.nStepSat
                                               : 0);
  evaluator.stateLimitation = 1;
  evaluator.modelData = &config;
  tablesValid = 1;
  SplineInterpolationCache* cache = splineCache(mixtureCache);
  cache->state_ccb.p = critical_pressure;
  const double hc = h_bubble_pxi(0.99999999999999 * critical_pressure, nullptr, cache);
  // The critical row can be the grid's last: the soft limit at the grid's
  // edge would read the state of a pressure inside the outer cell for it.
  evaluator.stateLimitation = 0;
  for (KorvellaFullState* s : {&cricondenbarState, &cricondenthermState}) {
    int row = 0, column = 0;
    Values(critical_pressure, hc, s, &row, &column, hc, 0);
    s->h = hc;
    s->p = critical_pressure;
    s->cv = s->cp - s->beta * s->beta * s->T / (s->kappa * s->d);
  }
  evaluator.stateLimitation = 1;
  buildCellBlocks();
  buildClearOfDome();
}

}  // namespace Korvella
