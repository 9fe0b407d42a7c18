// One-phase states of the bicubic tables that lie clear of the saturation
// lines: their side of the dome is known from bounds of the lines per
// pressure row, so neither saturated state is computed, only the enthalpy
// where the side's grid starts.
#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/globals.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/interpolation/bicubic_record.h"
#include "vlefluid/interpolation/bicubic_row_root.h"
#include "vlefluid/interpolation/bicubic_spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_interpolation_cache.h"
#include "vlefluid/interpolation/spline_row.h"
#include "vlefluid/interpolation/spline_search.h"

namespace Korvella {

namespace {
// Places of T and s among the nine tables.
constexpr int kTemperature = 0;
constexpr int kEntropy = 2;
constexpr int Q_KAPPA = 5;
}  // namespace

void BicubicSplineInterpolationModel::buildCellBlocks() {
  const int rows = static_cast<int>(knotsP.size()) - 1;
  perWidthP.clear();
  for (int side = 0; side < 2; ++side) {
    cellBlock[side].clear();
    cellMask[side].clear();
    edgeBlock[side].clear();
    edgeUsable[side].clear();
    nearCriticalEdgesExact[side] = false;
    nearCriticalRowEdges[side].clear();
    perWidthH[side].clear();
    nearCriticalRowIndex[side].clear();
    temperatureEdges[side].clear();
    temperatureStretch[side].clear();
    temperatureGuides[side].clear();
    temperatureStarts[side].clear();
    temperatureStartScale[side].clear();
    double**** const* tables = side ? vapour : liquid;
    const int columns = (side ? nStephVapour : nStephLiquid) - 1;
    if (rows < 1 || columns < 1 || !tables[kTemperature]) continue;
    const size_t cells = static_cast<size_t>(rows) * columns;
    try {
      edgeBlock[side].assign(static_cast<size_t>(rows) * kBicubicQuantities * 4, 0.0);
      edgeUsable[side].assign(rows, 0);
    } catch (const std::bad_alloc&) {
      edgeBlock[side].clear();
      edgeUsable[side].clear();
    }
    for (int i = 0; i < rows && !edgeUsable[side].empty(); ++i) {
      bool usable = true;
      double* edge = edgeBlock[side].data() + static_cast<size_t>(i) * kBicubicQuantities * 4;
      for (int q = 0; q < kBicubicQuantities && usable; ++q) {
        double* const* c = tables[q] ? tables[q][i][0] : nullptr;
        usable = c != nullptr;
        for (int k = 0; k < 4 && usable; ++k) {
          for (int l = 0; l < 4; ++l) usable = usable && std::isfinite(c[k][l]);
          edge[4 * q + k] = c[k][0];
        }
      }
      edgeUsable[side][i] = usable;
    }
    try {
      cellBlock[side].assign(cells * kBicubicQuantities * 16, 0.0);
      cellMask[side].assign(cells, 0);
      perWidthH[side].assign(columns, 0.0);
      perWidthP.assign(rows, 0.0);
    } catch (const std::bad_alloc&) {
      // The tables themselves serve, only slower.
      cellBlock[side].clear();
      cellMask[side].clear();
      perWidthH[side].clear();
      continue;
    }
    const double* knotsH = side ? KnotshVapour.data() : KnotshLiquid.data();
    for (int j = 0; j < columns; ++j) perWidthH[side][j] = 1.0 / (knotsH[j + 1] - knotsH[j]);
    for (int i = 0; i < rows; ++i) perWidthP[i] = 1.0 / (knotsP[i + 1] - knotsP[i]);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < columns; ++j) {
        const size_t at = static_cast<size_t>(i) * columns + j;
        double* out = cellBlock[side].data() + at * kBicubicQuantities * 16;
        for (int q = 0; q < kBicubicQuantities; ++q) {
          double* const* c = tables[q] ? tables[q][i][j] : nullptr;
          if (!c) continue;
          cellMask[side][at] |= static_cast<unsigned short>(1u << q);
          for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l) out[16 * q + 4 * k + l] = c[k][l];
        }
      }
    if (nearCriticalFirst >= 0) {
      bool finite = true;
      for (int i = nearCriticalFirst; i <= nearCriticalLast && i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
          const double* c = cellBlock[side].data() +
                            (static_cast<size_t>(i) * columns + j) * kBicubicQuantities * 16;
          for (int k = 0; k < 16 * (Q_KAPPA + 1); ++k) finite = finite && std::isfinite(c[k]);
        }
      nearCriticalEdgesExact[side] = finite;
      if (finite) fillNearCriticalRowEdges(side, rows, columns);
    }
    try {
      temperatureEdges[side].assign(cells * 4, std::nan(""));
    } catch (const std::bad_alloc&) {
      temperatureEdges[side].clear();
      continue;
    }
    for (size_t at = 0; at < cells; ++at)
      if (cellMask[side][at] & 1u)
        for (int k = 0; k < 4; ++k)
          temperatureEdges[side][4 * at + k] =
              cellBlock[side][at * kBicubicQuantities * 16 + 4 * k];
    buildTemperatureStretches(side, rows, columns);
    buildTemperatureStarts(side, rows, columns);
  }
}

void BicubicSplineInterpolationModel::fillNearCriticalRowEdges(int side, int rows, int columns) {
  const int last = std::min(nearCriticalLast, rows - 1);
  try {
    nearCriticalRowEdges[side].assign(
        static_cast<size_t>(last - nearCriticalFirst + 1) * columns * 2 * 4 * kEdgeQuantities, 0.0);
    nearCriticalRowIndex[side].assign(static_cast<size_t>(last - nearCriticalFirst + 1) * 2, {});
  } catch (const std::bad_alloc&) {
    nearCriticalRowEdges[side].clear();
    nearCriticalRowIndex[side].clear();
    nearCriticalEdgesExact[side] = false;
    return;
  }
  for (int i = nearCriticalFirst; i <= last; ++i)
    for (int r = 0; r < 2; ++r)
      nearCriticalRowIndex[side][2 * (i - nearCriticalFirst) + r].set(
          *this, side, rowOffset[side][2 * i + r], rowSaturation[side][i + r]);
  double* out = nearCriticalRowEdges[side].data();
  for (int i = nearCriticalFirst; i <= last; ++i)
    for (int j = 0; j < columns; ++j) {
      const double* block =
          cellBlock[side].data() + (static_cast<size_t>(i) * columns + j) * kBicubicQuantities * 16;
      for (int r = 0; r < 2; ++r)
        for (int k = 0; k < kEdgeQuantities; ++k, out += 4) {
          const double* c = block + 16 * k;
          for (int l = 0; l < 4; ++l) out[l] = r ? (c[l] + c[4 + l]) + (c[8 + l] + c[12 + l]) : c[l];
        }
    }
}

namespace {

// Bounds of sum_k d[k] t^k over 0 <= t <= 1 (each term at its worst sign),
// widened by 1e-9 of size, the sum of the magnitudes the value is summed
// from: far beyond the rounding of any evaluation of it.
void rangeOverCell(const double* d, double size, double* low, double* high) {
  double lo = d[0], hi = d[0];
  for (int k = 1; k < 4; ++k) {
    lo += std::fmin(d[k], 0.0);
    hi += std::fmax(d[k], 0.0);
  }
  *low = lo - 1e-9 * size;
  *high = hi + 1e-9 * size;
}

}  // namespace

void BicubicSplineInterpolationModel::buildTemperatureStretches(int side, int rows, int columns) {
  temperatureStretch[side].clear();
  const double* knots = side ? KnotshVapour.data() : KnotshLiquid.data();
  const int n = columns + 1;
  const spline::RowStretch whole = spline::stretchAlong(knots, n, 1.0, 0.0, n - 1, 0, n - 2);
  try {
    temperatureStretch[side].assign(rows, whole);
  } catch (const std::bad_alloc&) {
    return;
  }
  // Only a row whose ends are the first cell's lower edge and the last
  // cell's upper edge has bounds that hold.
  if (whole.jLo != 0 || whole.uLo != 0.0 || whole.jHi != n - 2 || whole.uHi != 1.0) return;
  const double sign = side ? 1.0 : -1.0;
  for (int i = 0; i < rows; ++i) {
    const size_t lo = static_cast<size_t>(i) * columns, hi = lo + columns - 1;
    if (!(cellMask[side][lo] & 1u) || !(cellMask[side][hi] & 1u)) continue;
    const double* a = cellBlock[side].data() + lo * kBicubicQuantities * 16;
    const double* b = cellBlock[side].data() + hi * kBicubicQuantities * 16;
    // The low end's value is sum_k a[k][0] t^k, the high end's
    // sum_k (sum_l b[k][l]) t^k; both negated on the liquid side.
    double dLo[4], dHi[4], sizeLo = 0.0, sizeHi = 0.0;
    bool finite = true;
    for (int k = 0; k < 4; ++k) {
      dLo[k] = sign * a[4 * k];
      sizeLo += std::fabs(a[4 * k]);
      dHi[k] = 0.0;
      for (int l = 0; l < 4; ++l) {
        dHi[k] += sign * b[4 * k + l];
        sizeHi += std::fabs(b[4 * k + l]);
      }
    }
    for (double v : {sizeLo, sizeHi, dLo[0], dLo[1], dLo[2], dLo[3], dHi[0], dHi[1], dHi[2], dHi[3]})
      finite = finite && std::isfinite(v);
    if (!finite) continue;
    double unused;
    rangeOverCell(dLo, sizeLo, &unused, &temperatureStretch[side][i].loMax);
    rangeOverCell(dHi, sizeHi, &temperatureStretch[side][i].hiMin, &unused);
  }
  // A row whose (negated) edges rise at every pressure of its cell holds a
  // target in one cell alone, which a guide to it names at once.
  try {
    temperatureGuides[side].assign(rows, spline::RowGuide{});
  } catch (const std::bad_alloc&) {
    return;
  }
  if (temperatureEdges[side].empty()) return;
  std::vector<double> edges(4 * static_cast<size_t>(columns));
  for (int i = 0; i < rows; ++i) {
    spline::RowStretch& stretch = temperatureStretch[side][i];
    if (!(stretch.loMax < stretch.hiMin)) continue;
    const double* row = temperatureEdges[side].data() + 4 * static_cast<size_t>(i) * columns;
    for (size_t k = 0; k < edges.size(); ++k) edges[k] = sign * row[k];
    if (spline::buildRowGuide(edges.data(), 0, columns - 1, &temperatureGuides[side][i]))
      stretch.guide = &temperatureGuides[side][i];
  }
}

void BicubicSplineInterpolationModel::buildTemperatureStarts(int side, int rows, int columns) {
  temperatureStarts[side].clear();
  temperatureStartScale[side].clear();
  if (temperatureStretch[side].empty()) return;
  const size_t perRow = 2 * static_cast<size_t>(kStartBuckets + 1);
  try {
    temperatureStarts[side].assign(perRow * rows, 0.0f);
    temperatureStartScale[side].assign(2 * static_cast<size_t>(rows), 0.0);
  } catch (const std::bad_alloc&) {
    temperatureStarts[side].clear();
    temperatureStartScale[side].clear();
    return;
  }
  const double sign = side ? 1.0 : -1.0;
  std::vector<double> a(4 * static_cast<size_t>(columns));
  for (int i = 0; i < rows; ++i) {
    const spline::RowStretch& stretch = temperatureStretch[side][i];
    // Only a guided row brackets each target between its bounds in one cell.
    if (!stretch.guide) continue;
    const double low = stretch.loMax, perBucket = kStartBuckets / (stretch.hiMin - low);
    if (!std::isfinite(low) || !(perBucket > 0.0) || !std::isfinite(perBucket)) continue;
    float* starts = temperatureStarts[side].data() + perRow * i;
    bool finite = true;
    for (int end = 0; end < 2; ++end) {
      for (int j = 0; j < columns; ++j) {
        const size_t at = static_cast<size_t>(i) * columns + j;
        const double* c = cellBlock[side].data() + at * kBicubicQuantities * 16;
        for (int l = 0; l < 4; ++l)
          a[4 * j + l] = sign * (end ? ((c[l] + c[4 + l]) + c[8 + l]) + c[12 + l] : c[l]);
      }
      int j = 0;
      for (int m = 0; m <= kStartBuckets; ++m) {
        const double target = low + m / perBucket;
        while (j < columns - 1 && a[4 * (j + 1)] <= target) ++j;
        const double* cell = a.data() + 4 * j;
        const double f0 = cell[0] - target, f1 = ((cell[3] + cell[2]) + cell[1]) + cell[0] - target;
        // Any point serves: a call checks the bracket of the cell it names.
        const double u = f0 < 0.0 && f1 > 0.0 ? spline::rootInCell(cell, target, 0.0, 1.0, f0, f1)
                                              : (f0 < 0.0 ? 1.0 : 0.0);
        const double x = j + u;
        finite = finite && std::isfinite(x);
        starts[2 * m + end] = static_cast<float>(x);
      }
    }
    if (!finite) continue;
    temperatureStartScale[side][2 * i] = low;
    temperatureStartScale[side][2 * i + 1] = perBucket;
  }
}

namespace {

// The temperature patches of one pressure row, read from the cell blocks
// (temperature leads each) and the row's lower edges side by side. The
// found cell's v and s patches (the four lines after T's) are fetched while
// the root is refined: the state reads them next.
struct TemperatureRow : spline::FlatRowAhead<16, 4> {
  TemperatureRow(const double* rowCells, const double* rowEdges, const unsigned short* rowMask,
                 int row, const double* knotsP, double p, const double* knotsRow, int count)
      : spline::FlatRowAhead<16, 4>(rowCells, rowEdges, rowMask, kBicubicQuantities * 16, row,
                                    knotsP, p, knotsRow, count, 1.0) {}
};

}  // namespace

void KnotIntervals::build(const double* knots, int n) {
  first_.clear();
  knots_ = knots;
  n_ = n;
  if (!knots || n < 3) return;
  for (int k = 0; k + 1 < n; ++k)
    if (!(knots[k] < knots[k + 1]) || !std::isfinite(knots[k + 1] - knots[k])) return;
  const int bins = 4 * n;
  x0_ = knots[0];
  perBin_ = bins / (knots[n - 1] - knots[0]);
  if (!std::isfinite(perBin_)) return;
  try {
    first_.resize(bins);
  } catch (const std::bad_alloc&) {
    first_.clear();
    return;
  }
  // The walk in find settles the interval whatever bin rounding gives.
  int k = 0;
  for (int b = 0; b < bins; ++b) {
    const double start = x0_ + b / perBin_;
    while (k < n - 2 && knots[k + 1] <= start) ++k;
    first_[b] = k;
  }
}

void BicubicSplineInterpolationModel::saturationKnotHint(double p, VLEFluidMixtureCache* c) const {
  // Below the second pressure row the search bends p first.
  if (evaluator.stateLimitation && config.nStepp > 2 && p < knotsP[1]) return;
  const int k = pressureKnots.find(p);
  if (k >= 0) static_cast<SplineInterpolationCache*>(c)->satIndex = k;
}

// The lines' enthalpies and the temperatures the table gives on them.
void BicubicSplineInterpolationModel::buildClearOfDome() {
  clearOfDome.clear();
  pressureCells = {};
  const int knots = static_cast<int>(knotsP.size());
  try {
    pressureCellStore.assign(spline::pressureBucketCount(knotsP.data(), knots), 0);
  } catch (const std::bad_alloc&) {
    pressureCellStore.clear();
  }
  if (!pressureCellStore.empty())
    pressureCells = spline::pressureBuckets(knotsP.data(), knots, pressureCellStore.data());
  const int rows = static_cast<int>(knotsP.size()) - 1;
  if (rows < 3 || !liquid[kTemperature] || !vapour[kTemperature] || !vapour[kEntropy] ||
      knotspSat.empty() ||
      !spline::sameSaturationPressures(bubblePressure.data(), dewPressure.data(),
                                       static_cast<int>(bubblePressure.size())))
    return;
  VLEFluidMixtureCache* cache = mixtureCache;
  const double pc = critical_pressure;
  hAboveCritical[0] = h_bubble_pxi(pc, nullptr, cache);
  hAboveCritical[1] = h_dew_pxi(pc, nullptr, cache);
  std::vector<double> bounds(4 * static_cast<size_t>(rows), std::nan(""));
  for (int i = 0; i < rows && knotsP[i] < pc; ++i) {
    const double pHigh = std::fmin(knotsP[i + 1], pc * (1.0 - 1e-9));
    const bool ok = spline::domeRowBounds(
        knotsP[i], pHigh,
        [&](double p, double* v) {
          v[0] = h_bubble_pxi(p, nullptr, cache);
          v[1] = h_dew_pxi(p, nullptr, cache);
          v[2] = saturatedValue(true, kTemperature, p, cache);
          v[3] = saturatedValue(false, kTemperature, p, cache);
        },
        bounds.data() + 4 * i);
    if (!ok) return;
  }
  clearOfDome = std::move(bounds);
}

inline bool BicubicSplineInterpolationModel::clearRow(VLEFluidMixtureCache* c, double p, int* row,
                                                      const double** bounds) const {
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  const int n = config.nStepp;
  if (clearOfDome.empty() || !tablesValid || !SplineInterpolation_plainObject(cache)) return false;
  // Inside the unbent rows, where the row of p is the row the patches use.
  if (!(p >= knotsP[1] && p <= knotsP[n - 2])) return false;
  // Strictly inside a row only that row holds p, whichever search finds it;
  // on a knot the search's choice stands.
  int inside;
  if (spline::bucketCell(pressureCells, knotsP.data(), n, p, &inside)) {
    cache->cellRow = inside;
  } else {
    double pl = p;
    spline::pressureIndex(false, &pl, &cache->cellRow, &config);
  }
  if (cache->cellRow > n - 2) cache->cellRow = n - 2;
  *row = cache->cellRow;
  *bounds = p < critical_pressure ? clearOfDome.data() + 4 * *row : nullptr;
  return true;
}

bool BicubicSplineInterpolationModel::clearState_phxi(double p, double h,
                                                      VLEFluidMixtureCache* cache) {
  int row;
  const double* b;
  if (!clearRow(cache, p, &row, &b)) return false;
  // The rest of the state waits for a call that reads it.
  const Need what = need(cache);
  double hLiquid, hVapour, hSat;
  int side;
  if (b) {
    if (h < b[0])
      side = 0;
    else if (h > b[1])
      side = 1;
    else
      return besideDomeState_phxi(p, h, row, what, cache);
    hLiquid = b[0];
    hVapour = b[1];
    hSat = hSaturated(side, p, cache);
  } else {
    if (!std::isfinite(h)) return false;
    // Above the critical pressure both grids start at the critical enthalpy.
    side = h >= hAboveCritical[1] ? 1 : 0;
    hSat = hAboveCritical[side];
    hLiquid = hVapour = cache->state_ccb.h;
  }
  return onePhaseClear_phxi(p, h, row, side, hSat, hLiquid, hVapour, what, cache);
}

bool BicubicSplineInterpolationModel::onePhaseClear_phxi(double p, double h, int row, int side,
                                                         double hSat, double hLiquid,
                                                         double hVapour, Need what,
                                                         VLEFluidMixtureCache* cache) {
  const GridPoint at = gridPoint(side, p, h, hSat, row);
  if (!hasPatch(side, at)) return false;
  KorvellaFullState& st = cache->state;
  st.p = std::fmin(std::fmax(p, lowPressure), highPressure);
  st.h = std::fmin(std::fmax(h, lowEnthalpy), highEnthalpy);
  cache->state_liq.h = hLiquid;
  onePhase(p, h, side, hSat, cache, &at, what);
  // A damaged node value that passed the reader can give a state without a
  // positive temperature or density: the general steps refuse it and say why.
  if (!(st.T > 0.0 && st.d > 0.0)) return false;
  // Above the critical pressure the phase test reads the state's T: after
  // the state is computed, not the previous state's.
  cache->q = qualitySinglePhase_phxi(cache);
  static_cast<SplineInterpolationCache*>(cache)->saturationPending = 0;
  SplineInterpolation_finishClearState(cache, hLiquid, hVapour);
  if (what != Need::All) VLEFluidMixtureCache_leaveRestPending(cache);
  return true;
}

// The general steps would compute both saturated states whole at p and mix
// them (or take the side h lies on); the same sums here, on what is read.
bool BicubicSplineInterpolationModel::besideDomeState_phxi(double p, double h, int row,
                                                           Need what,
                                                           VLEFluidMixtureCache* cache) {
  // Without saturation work the general steps take no phase test (nor the
  // liquid's enthalpy) from the lines.
  if (cache->skipVLE) return false;
  double hb, hd;
  h_bubble_dew_pxi(p, cache, &hb, &hd);
  if (!(hb < h && h < hd)) {
    // A state on the dew line is saturated vapour, not liquid far beyond its line.
    const int side = h >= hd ? 1 : 0;
    return onePhaseClear_phxi(p, h, row, side, side ? hd : hb, hb, hd, what, cache);
  }
  // The transport step of a two-phase state reads the saturated states.
  if (what != Need::Record) return false;
  KorvellaFullState l, v;
  if (!saturatedRecords(row, p, hb, hd, &l, &v)) return false;
  l.h = hb;
  v.h = hd;
  Korvella_mixTwoPhaseRecord_phxi(p, h, l, v, cache);
  static_cast<SplineInterpolationCache*>(cache)->saturationPending = 0;
  SplineInterpolation_finishClearState(cache, hb, hd);
  cache->twoPhase = 1;
  VLEFluidMixtureCache_leaveRestPending(cache);
  return true;
}

bool BicubicSplineInterpolationModel::clearState_pTxi(double p, double T,
                                                      VLEFluidMixtureCache* c) {
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  int row;
  const double* b;
  if (!clearRow(cache, p, &row, &b) || !std::isfinite(T)) return false;
  // The side whose start temperature in the row is nearer, as the general
  // inversion decides where the lines do not.
  auto nearerStart = [&](int* side) {
    double start[2];
    if (!temperatureEdges[0].empty() && !temperatureEdges[1].empty()) {
      // The rows' first cells' lower edges, kept side by side, are the same
      // sums as the cubics' constant terms: two lines instead of a chain of
      // pointers per side.
      const spline::Row along(nullptr, row, knotsP.data(), p, nullptr, 0, 1.0);
      for (int s = 0; s < 2; ++s) {
        const size_t first = static_cast<size_t>(row) * ((s ? nStephVapour : nStephLiquid) - 1);
        if (!(cellMask[s][first] & 1u)) return false;
        const double* e = temperatureEdges[s].data() + 4 * first;
        start[s] = e[0] + e[1] * along.tp[1] + e[2] * along.tp[2] + e[3] * along.tp[3];
      }
    } else {
      for (int s = 0; s < 2; ++s) {
        const spline::Row along(s ? vapour[kTemperature] : liquid[kTemperature], row,
                                knotsP.data(), p, s ? KnotshVapour.data() : KnotshLiquid.data(),
                                s ? nStephVapour : nStephLiquid, 1.0);
        double a[4];
        if (!along.cubic(0, a)) return false;
        start[s] = a[0];
      }
    }
    *side = T >= 0.5 * (start[0] + start[1]) ? 1 : 0;
    return true;
  };
  int side;
  double hSat = 0.0, hLiquid = 0.0, hVapour = 0.0;
  // Clear of the row's bounds the side is known and the saturated enthalpy
  // is read only where the grid's first cell or the near-critical blend
  // needs it; the lines' enthalpies are the row's bounds, as for a clear
  // (p,h) state.
  const bool clear = b && (T < b[2] || T > b[3]);
  if (clear) {
    side = T < b[2] ? 0 : 1;
  } else if (b) {
    // Between the row's bounds the general steps compute both saturated
    // states for their enthalpies alone (and the liquid's for the phase
    // test); without saturation work they take no phase test from the lines.
    if (cache->skipVLE || !nearerStart(&side)) return false;
    h_bubble_dew_pxi(p, cache, &hLiquid, &hVapour);
    hSat = side ? hVapour : hLiquid;
  } else {
    // Above the critical pressure both grids start at the critical state's
    // enthalpy.
    hSat = hLiquid = hVapour = cache->state_ccb.h;
    if (!nearerStart(&side)) return false;
  }
  const int n = side ? nStephVapour : nStephLiquid;
  const double* knotsRow = side ? KnotshVapour.data() : KnotshLiquid.data();
  spline::RowRoot root;
  double x;
  if (!temperatureStretch[side].empty()) {
    const size_t first = static_cast<size_t>(row) * (n - 1);
    const double* cells = cellBlock[side].data() + first * kBicubicQuantities * 16;
    const double* edges = temperatureEdges[side].data() + 4 * first;
    const unsigned short* mask = cellMask[side].data() + first;
    const spline::RowStretch& stretch = temperatureStretch[side][row];
    // The guide's cell is mostly the one the search settles, else a
    // neighbour (about half the states): the lines of its T, v and s
    // patches, which the search and the state read, and the T patches of
    // both neighbours are asked for at once, not after the row's edges have
    // settled the cell. Where the guide missed, the search's own fetch of the
    // settled cell's v and s patches still serves.
    // The search starts from the same cell: it is looked up once. The start
    // table's cell, where the row has one, replaces the guide's: it is
    // found at the state's pressure, and no edge is summed to settle it.
    const int start = stretch.guide ? temperatureStart(side, row, p, side ? T : -T) : -1;
    int guide = -1;
    if (stretch.guide) {
      if (start < 0) guide = spline::guideCell(*stretch.guide, side ? T : -T, stretch.guide->first);
      const size_t guess = start >= 0 ? start : guide;
      constexpr size_t kCellBytes = kBicubicQuantities * 16 * sizeof(double);
      const char* cell = reinterpret_cast<const char*>(cells) + guess * kCellBytes;
      // Around the critical pressure the search for h reads the cell's 1/cp,
      // 1/(beta + 0.1) and 1/kappa patches too.
      // Fixed counts, each asked for in a straight line: a count chosen
      // per state kept a loop and its tests in every call.
      for (int k = 0; k < 6; ++k) __builtin_prefetch(cell + 64 * k);
      if (nearCriticalCell(row))
        for (int k = 6; k < 12; ++k) __builtin_prefetch(cell + 64 * k);
      if (guess > 0)
        for (int k = 0; k < 2; ++k) __builtin_prefetch(cell - kCellBytes + 64 * k);
      if (guess + 2 < static_cast<size_t>(n))
        for (int k = 0; k < 2; ++k) __builtin_prefetch(cell + kCellBytes + 64 * k);
    }
    if (side) {
      const TemperatureRow along(cells, edges, mask, row, knotsP.data(), p, knotsRow, n);
      root = bicubic::rowRoot(along, T, stretch, guide, start);
      x = along.at(root.j, root.u);
    } else {
      const bicubic::Negated<TemperatureRow> along(cells, edges, mask, row, knotsP.data(), p,
                                                   knotsRow, n);
      root = bicubic::rowRoot(along, -T, stretch, guide, start);
      x = along.at(root.j, root.u);
    }
  } else {
    const spline::Row along(side ? vapour[kTemperature] : liquid[kTemperature], row, knotsP.data(),
                            p, knotsRow, n, 1.0);
    root = spline::solveRow(along, T, 0.0, n - 1, 0, n - 2);
    x = along.at(root.j, root.u);
  }
  if (!root.found) return false;
  const bool nearCritical = nearCriticalCell(row);
  if (clear) {
    if (x < 1.0 || nearCritical) hSat = hSaturated(side, p, cache);
    hLiquid = b[0];
    hVapour = b[1];
  }
  // p lies inside the row's cell, where the rows see it unbent: the state is
  // read where the root lies, and its h is the grid's there.
  const double start = gridStart(side, row, p);
  double h = enthalpyAt(side, start, x, hSat);
  if (nearCritical) {
    // The row sees p unbent, and the grid's start at p is the one above.
    const double offset = start - hSat;
    h = nearCriticalEnthalpyOnRow(0, side, row, p, T, hSat, h, offset);
    x = indexFrom(side, offset, h, hSat);
  }
  const GridPoint at = pointOnRow(side, row, p, h, x);
  if (!hasPatch(side, at)) return false;
  cache->state.p = p;
  cache->state.h = h;
  cache->state_liq.h = hLiquid;
  const Need what = need(cache);
  // The common record without the one-phase step's frame.
  if (what == Need::Record && T != bicubic::kNoCell && plainRecord(side, at, &cache->state, &T)) {
    cache->cellRow = at.row;
    cache->cellColumn = at.column;
    cache->nu = bicubic::viscosityOverDensity(cache->state);
  } else {
    onePhase(p, h, side, hSat, cache, &at, what, &T);
  }
  if (!(cache->state.d > 0.0)) return false;
  cache->state.T = T;
  // A clear state lies on its grid's side of its own saturated state, which
  // is what the phase test would find. Above the critical pressure the phase
  // test reads the state's T: after the state is computed, not the previous
  // state's. An object that skips the saturation work is told no side below
  // it, whatever the grid knows, as by every other pair and model.
  cache->q = clear && !cache->skipVLE ? side : qualitySinglePhase_phxi(cache);
  cache->saturationPending = 0;
  SplineInterpolation_finishClearState(cache, hLiquid, hVapour);
  if (what != Need::All) VLEFluidMixtureCache_leaveRestPending(cache);
  return true;
}

void BicubicSplineInterpolationModel::setState_phxi(double p, double h, const double* xi,
                                                    VLEFluidMixtureCache* cache) {
  SplineInterpolation_setStateClearFirst(
      cache, p, h, &KorvellaFullState::h, [&] { return clearState_phxi(p, h, cache); },
      [&] { VLEFluidModel::setState_phxi(p, h, xi, cache); },
      [&] { computeTransportProperties(cache); });
}

void BicubicSplineInterpolationModel::setState_pTxi(double p, double T, const double* xi,
                                                    VLEFluidMixtureCache* cache) {
  SplineInterpolation_setStateClearFirst(
      cache, p, T, &KorvellaFullState::T, [&] { return clearState_pTxi(p, T, cache); },
      [&] { VLEFluidModel::setState_pTxi(p, T, xi, cache); },
      [&] { computeTransportProperties(cache); });
}

void BicubicSplineInterpolationModel::setState_psxi(double p, double s, const double* xi,
                                                    VLEFluidMixtureCache* cache) {
  if (!SplineInterpolation_sameClearState(cache, p, s, &KorvellaFullState::s))
    VLEFluidModel::setState_psxi(p, s, xi, cache);
}

void BicubicSplineInterpolationModel::setState_pdxi(double p, double d, const double* xi,
                                                    VLEFluidMixtureCache* cache) {
  if (!SplineInterpolation_sameClearState(cache, p, d, &KorvellaFullState::d))
    VLEFluidModel::setState_pdxi(p, d, xi, cache);
}

}  // namespace Korvella
