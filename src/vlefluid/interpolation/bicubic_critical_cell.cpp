// The pressure cells of a bicubic table around the critical pressure.
//
// Each side's grid starts on its saturation line below the critical pressure
// and at the critical enthalpy above it, so across the cell that holds it and
// the one below, the grid lines swing by several enthalpy steps (water: 0.3
// MJ/kg between 19.9 and 24.4 MPa). A patch interpolates along those lines,
// and a property followed along such a swinging line is far from cubic in p:
// T was off by 1.4 K for water in the middle of the cell while both rows were
// exact. Along a line of constant enthalpy the same properties are smooth,
// and for T, v and s the pressure derivative at constant enthalpy follows from
// quantities the table holds at the row, so these cells are interpolated that
// way wherever both rows have the state's enthalpy on the state's side of the
// dome. Next to the saturation line (or the critical enthalpy) a row may not:
// there the grid's own patch answers, with a smooth blend between.
#include <algorithm>
#include <cmath>

#include "numerics/splines.h"
#include "vlefluid/interpolation/bicubic_spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_cell.h"
#include "vlefluid/interpolation/spline_search.h"

namespace Korvella {

namespace {

// The cell of grid coordinate x among a row's n knots. NaN (from a table that
// holds one) takes the first cell, whose values then end an iteration, rather
// than a cast that has no result; truncation floors the positive coordinates
// it is given without a call to floor.
int cellColumn(double x, int n) { return !(x > 0.0) ? 0 : x >= n - 2 ? n - 2 : static_cast<int>(x); }

enum Quantity { Q_T, Q_V, Q_S, Q_CP, Q_BETA, Q_KAPPA, Q_W, Q_ETA, Q_LAMBDA };

}  // namespace

// One cell of a side's grid: its copy in the side's cell blocks, where there
// are blocks (one run of memory for all nine patches), else the tables.
class BicubicSplineInterpolationModel::CellOf {
 public:
  CellOf(const BicubicSplineInterpolationModel& m, int side, int i, int j) {
    const int columns = (side ? m.nStephVapour : m.nStephLiquid) - 1;
    if (!m.cellBlock[side].empty()) {
      const size_t at = static_cast<size_t>(i) * columns + j;
      block_ = m.cellBlock[side].data() + at * kBicubicQuantities * 16;
      mask_ = m.cellMask[side][at];
    } else {
      double**** const* tables = side ? m.vapour : m.liquid;
      for (int q = 0; q < kBicubicQuantities; ++q) {
        cells_[q] = tables[q] ? tables[q][i][j] : nullptr;
        if (cells_[q]) mask_ |= 1u << q;
      }
    }
  }
  bool has(int q) const { return mask_ >> q & 1u; }
  double value(int q, const spline::CellPoint& at) const {
    return block_ ? spline::dot16(spline::FlatCell{block_ + 16 * q}, at.value)
                  : spline::dot16(cells_[q], at.value);
  }
  spline::CellGradient gradient(int q, const spline::CellPoint& at) const {
    return block_ ? spline::cellGradient(spline::FlatCell{block_ + 16 * q}, at)
                  : spline::cellGradient(cells_[q], at);
  }

 private:
  const double* block_ = nullptr;
  double* const* cells_[kBicubicQuantities] = {};
  unsigned mask_ = 0;
};

namespace {

// A cubic along h from its coefficients, at u with u2 = u * u.
double cubicAt(const double* a, double u, double u2) {
  return (a[0] + a[1] * u) + u2 * (a[2] + a[3] * u);
}

// 0 at the grid start, 1 from the given number of grid steps on.
double blendWeight(double x, double steps) {
  const double t = std::clamp(x / steps, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// blendWeight's slope over x.
double blendSlope(double x, double steps) {
  const double t = x / steps;
  return t > 0.0 && t < 1.0 ? 6.0 * t * (1.0 - t) / steps : 0.0;
}

// The slope of cubicAt over u.
double cubicSlope(const double* a, double u, double u2) {
  return a[1] + 2.0 * a[2] * u + 3.0 * a[3] * u2;
}

}  // namespace

void BicubicTableData::setupNearCriticalCells() {
  nearCriticalFirst = nearCriticalLast = -1;
  const int nP = static_cast<int>(knotsP.size());
  const int nSat = static_cast<int>(knotspSat.size());
  const int i = critical_pressure_index - 1;
  // A table that ends below the critical pressure has no such cells.
  if (nSat < 2 || i < 0 || i > nP - 2 ||
      !(knotsP[i] < knotspSat.back() && knotspSat.back() <= knotsP[i + 1]))
    return;
  for (int side = 0; side < 2; ++side) {
    rowSaturation[side].assign(nP, 0.0);
    rowSaturationSlope[side].assign(nP, 0.0);
    rowStartSlope[side].assign(nP, 0.0);
    for (int k = 0; k < nP; ++k) {
      const double p = knotsP[k];
      rowSaturation[side][k] = saturationEnthalpy(side, p, &rowSaturationSlope[side][k]);
      rowStartSlope[side][k] = rowStartDerivative(side, std::min(k, nP - 2), p);
    }
    rowOffset[side].assign(2 * (nP - 1), 0.0);
    for (int k = 0; k + 1 < nP; ++k)
      for (int r = 0; r < 2; ++r)
        rowOffset[side][2 * k + r] = startOffset(side, k, knotsP[k + r], rowSaturation[side][k + r]);
  }
  nearCriticalFirst = std::max(i - kCellsBelow, 0);
  nearCriticalLast = std::min(i + kCellsAbove, nP - 2);
}

double BicubicTableData::saturationEnthalpy(int side, double p, double* slope) const {
  const double pp = std::clamp(p, knotspSat.front(), knotspSat.back());
  double h = 0, d = 0;
  NR_splint_1st(knotspSat.data(), side ? dewEnthalpy.data() : bubbleEnthalpy.data(),
                side ? dewEnthalpy2.data() : bubbleEnthalpy2.data(),
                static_cast<int>(knotspSat.size()), &h, &d, pp);
  if (slope) *slope = pp == p ? d : 0.0;
  return h;
}

double BicubicTableData::edgeSlope(int side, int end, double p) const {
  const size_t nP = knotsP.size();
  double slope = 0.0;
  saturationEnthalpy(side, p, &slope);
  if (nP < 2) return slope;
  // Towards the critical point the line's slope grows without bound (R134a's
  // bubble line 1e3 J/(kg Pa) at 1e-4 below it), and a grid ending there
  // took it as the end slope of its row splines: they swung by 1e8 J/kg
  // between the last rows, and the table answered 1e9 K some rows lower. A
  // cubic keeps to its data when its end slopes stay within three times the
  // secant (the monotone bound), which the grid's slopes elsewhere meet.
  const double a = end ? knotsP[nP - 2] : knotsP[0], b = end ? knotsP[nP - 1] : knotsP[1];
  const double secant = (saturationEnthalpy(side, b) - saturationEnthalpy(side, a)) / (b - a);
  return std::clamp(slope, -3.0 * std::fabs(secant), 3.0 * std::fabs(secant));
}

void BicubicSplineInterpolationModel::nearCriticalValues(int side, int i, double p, double h,
                                                         double* y, NearCritical what) const {
  const bool all = what == NearCritical::All, onlyT = what == NearCritical::Temperature;
  const int nP = static_cast<int>(knotsP.size());
  const int n = side ? nStephVapour : nStephLiquid;
  const double* knotsH = side ? KnotshVapour.data() : KnotshLiquid.data();
  // Rows i - 1 to i + 2, each read from a cell that has it as an edge.
  const bool outer = i >= 1 && i + 2 <= nP - 1;
  const int cells[4] = {i - 1, i, i, i + 1};
  double x[4];
  for (int r = 1; r < 3; ++r)
    x[r] = indexFrom(side, rowOffset[side][2 * i + r - 1], h, rowSaturation[side][i - 1 + r]);
  // Over a band narrower than four steps the blend's own slope can outweigh
  // dT/dh, which near the critical point is small (1/cp): T would fall with h.
  const double w = blendWeight(std::min(x[1], x[2]), 4.0);
  if (!(w > 0.0)) return;
  double value[4][kBicubicQuantities], slope[4][kBicubicQuantities];
  // A record or a whole state reads the upper row's first six quantities
  // from the cells' upper edges, as nearCriticalRecord does; the searches
  // keep the patch sums.
  const bool upperEdges = (all || what == NearCritical::Record) && nearCriticalEdgesExact[side];
  // T, v and s need the row values of the first six quantities only; they
  // come out as with all nine where the others' cells are there too.
  const int count = all ? kBicubicQuantities : Q_KAPPA + 1;
  const int present = what == NearCritical::Search || onlyT ? count : kBicubicQuantities;
  auto read = [&](int r, int first, bool gradient) {
    const int k = i - 1 + r, c = cells[r];
    const double pr = knotsP[k];
    const int j = cellColumn(x[r], n);
    const CellOf cell(*this, side, c, j);
    const spline::CellPoint at = spline::cellPoint(knotsP.data(), knotsH, c, j, pr, x[r], gradient);
    // How the state's grid coordinate moves with p at constant h: with the
    // grid start S and the saturated enthalpy hs at the row, h = S + (limit -
    // S) x / (n - 1) from the second line on, and within the first cell h =
    // hs + D x + (limit - hs - D x) x / (n - 1), D = S - hs.
    double dxdp = 0.0;
    if (gradient) {
      const double n1 = n - 1, limit = side ? highEnthalpy : lowEnthalpy, xr = x[r];
      const double S = rowStart[side][k], dS = rowStartSlope[side][k];
      const double hs = rowSaturation[side][k], dhs = rowSaturationSlope[side][k];
      double dEdp, dEdx;
      if (xr >= 1.0) {
        dEdp = dS * (1.0 - xr / n1);
        dEdx = (limit - S) / n1;
      } else {
        const double D = S - hs, dD = dS - dhs;
        dEdp = (dhs + dD * xr) * (1.0 - xr / n1);
        dEdx = D + (limit - hs - 2.0 * D * xr) / n1;
      }
      dxdp = -dEdp / dEdx;
    }
    for (int q = count; q < present; ++q)
      if (!cell.has(q)) return false;
    const double* edge = r == 2 && upperEdges ? rowEdge(side, i, j, 1) : nullptr;
    for (int q = first; q < count; ++q) {
      if (!cell.has(q)) return false;
      // T alone needs no row value of s.
      if (onlyT && q == Q_S) continue;
      if (gradient) {
        const spline::CellGradient g = cell.gradient(q, at);
        value[r][q] = g.v;
        slope[r][q] = g.dp + g.dh * dxdp;
      } else {
        value[r][q] = cell.value(q, at);
      }
      if (edge && q < kEdgeQuantities) value[r][q] = cubicAt(edge + 4 * q, at.u, at.u * at.u);
    }
    return true;
  };
  // Where the outer rows hold h on the same side too, the other quantities'
  // slopes at constant h come from the four rows: the patches' own slopes
  // at a row are those of a spline along the swinging lines, and are read
  // only where the outer rows do not serve alone.
  double wOuter = 0.0;
  if (all && outer) {
    for (int r : {0, 3})
      x[r] = index(side, cells[r], knotsP[i - 1 + r], h, rowSaturation[side][i - 1 + r]);
    wOuter = blendWeight(std::min({x[0], x[1], x[2], x[3]}), 1.0);
    if (wOuter > 0.0 && !(read(0, Q_CP, false) && read(3, Q_CP, false))) wOuter = 0.0;
  }
  const bool gradient = all && wOuter < 1.0;
  if (!read(1, 0, gradient) || !read(2, 0, gradient)) return;
  for (int r = 1; r < 3; ++r) {
    const double T = value[r][Q_T], v = value[r][Q_V];
    const double cp = 1.0 / value[r][Q_CP], beta = 1.0 / value[r][Q_BETA] - 0.1;
    const double kappa = 1.0 / value[r][Q_KAPPA];
    if (!(T > 0 && v > 0 && cp > 0 && std::isfinite(beta) && kappa > 0)) return;
    // (dT/dp)_h = v (beta T - 1) / cp, (dv/dp)_h = v^2 beta (beta T - 1) / cp - kappa v,
    // (ds/dp)_h = -v / T.
    slope[r][Q_T] = v * (beta * T - 1.0) / cp;
    if (onlyT) continue;
    slope[r][Q_V] = v * v * beta * (beta * T - 1.0) / cp - kappa * v;
    slope[r][Q_S] = -v / T;
    if (wOuter > 0.0) {
      const int k = i - 1 + r;
      const double a = knotsP[k] - knotsP[k - 1], b = knotsP[k + 1] - knotsP[k];
      for (int q = Q_CP; q < kBicubicQuantities; ++q) {
        const double central = -b / (a * (a + b)) * value[r - 1][q] + (b - a) / (a * b) * value[r][q] +
                               a / (b * (a + b)) * value[r + 1][q];
        slope[r][q] = wOuter < 1.0 ? slope[r][q] + wOuter * (central - slope[r][q]) : central;
      }
    }
  }
  const double width = knotsP[i + 1] - knotsP[i];
  const double t = (p - knotsP[i]) / width, t2 = t * t, t3 = t2 * t;
  const double h00 = 2 * t3 - 3 * t2 + 1, h10 = (t3 - 2 * t2 + t) * width;
  const double h01 = -2 * t3 + 3 * t2, h11 = (t3 - t2) * width;
  for (int q = 0; q < (all ? kBicubicQuantities : onlyT ? Q_T + 1 : Q_S + 1); ++q) {
    const double along =
        h00 * value[1][q] + h10 * slope[1][q] + h01 * value[2][q] + h11 * slope[2][q];
    y[q] = blended(y[q], along, w);
  }
}

bool BicubicSplineInterpolationModel::nearCriticalRows(int side, int row, double p, double h,
                                                       double* along, double* weight) const {
  const double* offsets = &rowOffset[side][2 * row];
  const double x1 = indexFrom(side, offsets[0], h, rowSaturation[side][row]);
  const double x2 = indexFrom(side, offsets[1], h, rowSaturation[side][row + 1]);
  const double w = blendWeight(std::min(x1, x2), 4.0);
  if (!(w > 0.0)) return false;
  *weight = w;
  const int n = side ? nStephVapour : nStephLiquid;
  const double* knotsH = side ? KnotshVapour.data() : KnotshLiquid.data();
  const size_t columns = static_cast<size_t>(n - 1);
  // A record's rows are read only where their cells hold every quantity.
  constexpr unsigned kRow = (1u << kBicubicQuantities) - 1;
  const int j1 = cellColumn(x1, n), j2 = cellColumn(x2, n);
  if ((cellMask[side][row * columns + j1] & kRow) != kRow ||
      (cellMask[side][row * columns + j2] & kRow) != kRow)
    return false;
  // T, v, s, 1/cp, 1/(beta + 0.1) and 1/kappa at the two rows: the lower
  // the lower edge of the cell's row, summed as the patch sums sum it with
  // the terms in t exact zeros, the upper its upper edge. From there on both
  // rows run side by side, one in each lane of a vector.
  using spline::Lanes;
  Lanes value[kEdgeQuantities];
  {
    const double u = (x1 - knotsH[j1]) * perWidthH[side][j1];
    const double u2 = u * u, u3 = u2 * u;
    const double* e = rowEdge(side, row, j1, 0);
    for (int q = 0; q < kEdgeQuantities; ++q, e += 4)
      value[q][0] = (0.0 + (e[0] + e[2] * u2)) + (0.0 + (e[1] * u + e[3] * u3));
  }
  {
    const double u = (x2 - knotsH[j2]) * perWidthH[side][j2];
    const double* e = rowEdge(side, row, j2, 1);
    for (int q = 0; q < kEdgeQuantities; ++q) value[q][1] = cubicAt(e + 4 * q, u, u * u);
  }
  const Lanes T = value[Q_T], v = value[Q_V];
  const Lanes cp = 1.0 / value[Q_CP], beta = 1.0 / value[Q_BETA] - 0.1;
  const Lanes kappa = 1.0 / value[Q_KAPPA];
  // beta - beta is 0 where beta is finite.
  const auto fit = (T > 0.0) & (v > 0.0) & (cp > 0.0) & (beta - beta == 0.0) & (kappa > 0.0);
  if (!(fit[0] && fit[1])) return false;
  const Lanes excess = beta * T - 1.0;
  const Lanes slope[3] = {v * excess / cp, v * v * beta * excess / cp - kappa * v, -v / T};
  const double width = knotsP[row + 1] - knotsP[row];
  const double t = (p - knotsP[row]) / width, t2 = t * t, t3 = t2 * t;
  const double h00 = 2 * t3 - 3 * t2 + 1, h10 = (t3 - 2 * t2 + t) * width;
  const double h01 = -2 * t3 + 3 * t2, h11 = (t3 - t2) * width;
  for (int q = 0; q <= Q_S; ++q)
    along[q] = h00 * value[q][0] + h10 * slope[q][0] + h01 * value[q][1] + h11 * slope[q][1];
  return true;
}

void BicubicSplineInterpolationModel::TemperatureLine::Index::set(
    const BicubicSplineInterpolationModel& m, int side, double offset, double hSatAt) {
  // indexFrom's terms that do not depend on h.
  const int n = side ? m.nStephVapour : m.nStephLiquid;
  const double limit = side ? m.highEnthalpy : m.lowEnthalpy;
  hSat = hSatAt;
  start = hSat + offset;
  scale = (n - 1) / (limit - hSat - offset);
  a = -offset / (n - 1);
  b = offset + (limit - hSat) / (n - 1);
  bb = b * b;
}

inline double BicubicSplineInterpolationModel::TemperatureLine::Index::at(double h,
                                                                         double* slope) const {
  const double x = (h - start) * scale;
  if (x >= 1.0) {
    *slope = scale;
    return x;
  }
  const double c = hSat - h;
  // Within the first cell a x^2 + b x + c = 0, so dx/dh = 1 / (2 a x + b).
  const double disc = bb - 4.0 * a * c;
  if (c == 0.0 || a == 0.0 || !(disc >= 0.0)) {
    *slope = 1.0 / b;
    return -c / b;
  }
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  const double root = c / q;
  *slope = 1.0 / (2.0 * a * root + b);
  return root;
}

BicubicSplineInterpolationModel::TemperatureLine::TemperatureLine(
    const BicubicSplineInterpolationModel& m, int side, int row, double p, double offset,
    double hSat)
    : m_(m),
      side_(side),
      n_(side ? m.nStephVapour : m.nStephLiquid),
      first_(static_cast<size_t>(row) * (n_ - 1)),
      knotsH_(side ? m.KnotshVapour.data() : m.KnotshLiquid.data()),
      perWidthH_(m.perWidthH[side].data()),
      edges_(m.rowEdge(side, row, 0, 0)),
      rowIndex_(&m.nearCriticalRowIndex[side][2 * static_cast<size_t>(row - m.nearCriticalFirst)]) {
  index_.set(m, side, offset, hSat);
  const double* knotsP = m.knotsP.data();
  const double width = knotsP[row + 1] - knotsP[row];
  const double t = (p - knotsP[row]) / width, t2 = t * t, t3 = t2 * t;
  tp_[0] = 1.0;
  tp_[1] = t;
  tp_[2] = t2;
  tp_[3] = t3;
  h00_ = 2 * t3 - 3 * t2 + 1;
  h10_ = (t3 - 2 * t2 + t) * width;
  h01_ = -2 * t3 + 3 * t2;
  h11_ = (t3 - t2) * width;
}

double BicubicSplineInterpolationModel::TemperatureLine::at(double h, double* slope) {
  // T, v, s, 1/cp, 1/(beta + 0.1) and 1/kappa in a row's cells; the patch's
  // five before 1/kappa.
  constexpr unsigned kRow = (1u << (Q_KAPPA + 1)) - 1, kPatch = (1u << (Q_BETA + 1)) - 1;
  const unsigned short* mask = m_.cellMask[side_].data() + first_;
  double dx;
  const double x = index_.at(h, &dx);
  const int j = cellColumn(x, n_);
  if ((mask[j] & kPatch) != kPatch) return std::nan("");
  // The patch's T and its slope, read only where the rows do not answer
  // alone; its cubic formed at the first such read in a cell.
  auto patch = [&](double* patchSlope) {
    if (j != patchJ_) {
      patchJ_ = j;
      const double* c = m_.cellBlock[side_].data() + (first_ + j) * kBicubicQuantities * 16 + 16 * Q_T;
      for (int l = 0; l < 4; ++l)
        patch_[l] = c[l] + c[4 + l] * tp_[1] + c[8 + l] * tp_[2] + c[12 + l] * tp_[3];
    }
    const double u = (x - knotsH_[j]) * perWidthH_[j], u2 = u * u;
    *patchSlope = cubicSlope(patch_, u, u2) * perWidthH_[j] * dx;
    return cubicAt(patch_, u, u2);
  };
  double dx1, dx2;
  const double x1 = rowIndex_[0].at(h, &dx1), x2 = rowIndex_[1].at(h, &dx2);
  const double least = std::min(x1, x2);
  const double w = blendWeight(least, 4.0);
  if (!(w > 0.0)) return patch(slope);
  const int j1 = cellColumn(x1, n_), j2 = cellColumn(x2, n_);
  if ((mask[j1] & kRow) != kRow || (mask[j2] & kRow) != kRow) return patch(slope);
  // The two rows side by side, one in each lane: their T and (dT/dp)_h and
  // how these move with h.
  using spline::Lanes;
  const double* e0 = edges_ + static_cast<size_t>(j1) * 2 * 4 * kEdgeQuantities;
  const double* e1 = edges_ + (static_cast<size_t>(j2) * 2 + 1) * 4 * kEdgeQuantities;
  const Lanes per = {perWidthH_[j1], perWidthH_[j2]};
  const Lanes u = (Lanes{x1, x2} - Lanes{knotsH_[j1], knotsH_[j2]}) * per, u2 = u * u;
  const Lanes du = per * Lanes{dx1, dx2};
  auto coefficients = [&](int q, Lanes* c) {
    for (int k = 0; k < 4; ++k) c[k] = Lanes{e0[4 * q + k], e1[4 * q + k]};
  };
  auto cubic = [&](const Lanes* c) { return (c[0] + c[1] * u) + u2 * (c[2] + c[3] * u); };
  auto cubicSlope = [&](const Lanes* c) { return c[1] + 2.0 * c[2] * u + 3.0 * c[3] * u2; };
  Lanes c[kEdgeQuantities][4];
  for (int q = 0; q < kEdgeQuantities; ++q)
    if (q != Q_S) coefficients(q, c[q]);
  const Lanes Tr = cubic(c[Q_T]), v = cubic(c[Q_V]), perCp = cubic(c[Q_CP]);
  const Lanes beta01 = 1.0 / cubic(c[Q_BETA]), beta = beta01 - 0.1, perKappa = cubic(c[Q_KAPPA]);
  // As cp = 1 / perCp > 0 and kappa = 1 / perKappa > 0; beta - beta is 0
  // where beta is finite.
  const auto fit = (Tr > 0.0) & (v > 0.0) & (perCp > 0.0) & (perCp < HUGE_VAL) &
                   (beta - beta == 0.0) & (perKappa > 0.0) & (perKappa < HUGE_VAL);
  if (!(fit[0] && fit[1])) return patch(slope);
  // (dT/dp)_h = v (beta T - 1) / cp; d beta = -d(1/(beta + 0.1)) (beta + 0.1)^2.
  const Lanes excess = beta * Tr - 1.0, ve = v * excess, rowSlope = ve * perCp;
  const Lanes dTr = cubicSlope(c[Q_T]), dv = cubicSlope(c[Q_V]), dPerCp = cubicSlope(c[Q_CP]);
  const Lanes dBeta = -cubicSlope(c[Q_BETA]) * beta01 * beta01;
  const Lanes valueSlope = dTr * du;
  const Lanes rowSlopeSlope = ((dv * excess + v * (dBeta * Tr + beta * dTr)) * perCp + ve * dPerCp) * du;
  const double along = h00_ * Tr[0] + h10_ * rowSlope[0] + h01_ * Tr[1] + h11_ * rowSlope[1];
  const double alongSlope = h00_ * valueSlope[0] + h10_ * rowSlopeSlope[0] +
                            h01_ * valueSlope[1] + h11_ * rowSlopeSlope[1];
  // Four steps from the lines on the rows alone answer.
  if (w >= 1.0) {
    const Lanes bend = (2.0 * c[Q_T][2] + 6.0 * c[Q_T][3] * u) * du * du;
    curvature_ = h00_ * bend[0] + h01_ * bend[1];
    *slope = alongSlope;
    return along;
  }
  double patchSlope = 0.0;
  const double T = patch(&patchSlope);
  *slope = patchSlope + w * (alongSlope - patchSlope) +
           blendSlope(least, 4.0) * (x1 <= x2 ? dx1 : dx2) * (along - T);
  return T + w * (along - T);
}

double BicubicSplineInterpolationModel::TemperatureLine::root(double target, double h, double hLow,
                                                               double hHigh) {
  // Newton on the line's own slope, corrected by the line's curvature: at
  // the start that of the rows' T where they alone answer, later the one the
  // last two slopes show. Its steps shrink so fast that, from the size of the
  // last two, the error a step leaves can be told before it is taken: a step
  // that leaves less than rounding ends the search without the evaluation
  // that would only confirm it. The answer is the root to rounding whatever
  // the start (a value within two units of the target's last place ends it
  // too: nearer, T cannot tell).
  const double resolution = 4.5e-16 * std::fabs(target);
  curvature_ = 0.0;
  double slope = 0.0, f = at(h, &slope) - target, stepBefore = 0.0, slopeBefore = 0.0;
  for (int k = 0; k < 12 && std::fabs(f) > resolution; ++k) {
    if (!(std::isfinite(f) && slope > 0.0)) break;
    double step = -f / slope;
    // The step of the quadratic through f, f' and f'' where that does not
    // bend it far from Newton's.
    const double curvature = stepBefore == 0.0 ? curvature_ : (slope - slopeBefore) / stepBefore;
    const double bent = slope + 0.5 * curvature * step;
    if (bent > 0.5 * slope) step = -f / bent;
    double next = std::clamp(h + step, hLow, hHigh), nextSlope = 0.0;
    const double size = std::fabs(next - h), scale = std::fabs(h);
    // Newton leaves about C step^2, the corrected step about K step^2 times
    // the step before; C and K of the lines near the critical point stay
    // below 10^4 / h, so these leave less than 10^-16 h.
    const bool last =
        size <= 4e-16 * scale ||
        (next == h + step && (stepBefore == 0.0 ? size <= 1e-10 * scale
                                                : size * size * std::fabs(stepBefore) <=
                                                      1e-20 * scale * scale * scale));
    if (last) return next;
    double g = at(next, &nextSlope) - target;
    // Halve a step that does not bring the value closer.
    for (int halve = 0; halve < 6 && !(std::fabs(g) < std::fabs(f)); ++halve) {
      step *= 0.5;
      next = std::clamp(h + step, hLow, hHigh);
      g = at(next, &nextSlope) - target;
    }
    if (!(std::fabs(g) < std::fabs(f))) break;
    stepBefore = next - h;
    slopeBefore = slope;
    h = next;
    f = g;
    slope = nextSlope;
  }
  return h;
}

double BicubicSplineInterpolationModel::nearCriticalEnthalpy(int kind, int side, int row, double p,
                                                             double target, double hSat,
                                                             double h) const {
  double pl = p;
  int cell = row;
  spline::pressureIndex(evaluator.stateLimitation, &pl, &cell, &config);
  if (cell != row) return h;
  return nearCriticalEnthalpyOnRow(kind, side, row, pl, target, hSat, h,
                                   startOffset(side, row, pl, hSat));
}

double BicubicSplineInterpolationModel::nearCriticalEnthalpyOnRow(int kind, int side, int row,
                                                                  double pl, double target,
                                                                  double hSat, double h,
                                                                  double offset) const {
  const int n = side ? nStephVapour : nStephLiquid;
  const double* knotsH = side ? KnotshVapour.data() : KnotshLiquid.data();
  const double hLow = side ? hSat : lowEnthalpy, hHigh = side ? highEnthalpy : hSat;
  // The value of T, s or v at h and its slope over h at constant p (1/cp, 1/T,
  // beta v/cp); the slope from the grid's patch, which serves the iteration.
  // The grid starts at p and at the cell's rows stay put while h moves.
  // Newton from the patch's slope, then secant steps on the blended values
  // themselves, whose slope the patch's own can miss by several per cent near
  // the critical point.
  auto search = [&](auto&& miss) {
    const double tolerance = 1e-12 * std::fabs(target);
    double slope = 0.0, f = miss(h, &slope), fBefore = 0.0;
    for (int k = 0; k < 12 && std::fabs(f) > tolerance; ++k) {
      if (!(std::isfinite(f) && slope > 0.0)) break;
      double step = -f / slope, next = std::clamp(h + step, hLow, hHigh), nextSlope = 0.0;
      // The step that ends the iteration is taken without the evaluation that
      // would only confirm it: a step at rounding level (which ends it anyway),
      // or one whose value the last ratio of values puts 10^4 times below the
      // tolerance. After the first step, whose slope was the patch's, that
      // ratio can understate the next one a thousandfold, hence the margin.
      if (std::fabs(next - h) <= 1e-12 * std::fabs(h) + 1e-9 ||
          (fBefore != 0.0 && next == h + step && f * f <= 1e-4 * tolerance * std::fabs(fBefore))) {
        h = next;
        break;
      }
      double g = miss(next, &nextSlope);
      // Halve a step that does not bring the value closer.
      for (int halve = 0; halve < 6 && !(std::fabs(g) < std::fabs(f)); ++halve) {
        step *= 0.5;
        next = std::clamp(h + step, hLow, hHigh);
        g = miss(next, &nextSlope);
      }
      if (!(std::fabs(g) < std::fabs(f))) break;
      const double secant = (g - f) / (next - h);
      const bool done = std::fabs(next - h) <= 1e-12 * std::fabs(h) + 1e-9;
      h = next;
      fBefore = f;
      f = g;
      slope = secant > 0.0 && std::isfinite(secant) ? secant : nextSlope;
      if (done) break;
    }
    return h;
  };
  if (kind == 0 && nearCriticalEdgesExact[side]) {
    TemperatureLine line(*this, side, row, pl, offset, hSat);
    return line.root(target, h, hLow, hHigh);
  }
  return search([&](double at, double* slope) {
    const double x = indexFrom(side, offset, at, hSat);
    const int j = cellColumn(x, n);
    const spline::CellPoint point = spline::cellPoint(knotsP.data(), knotsH, row, j, pl, x, false);
    const CellOf cell(*this, side, row, j);
    double y[kBicubicQuantities];
    for (int q = 0; q <= Q_BETA; ++q) {
      if (!cell.has(q)) return std::nan("");
      // A search for T reads T and its slope 1/cp alone.
      if (kind == 0 && q != Q_T && q != Q_CP) continue;
      y[q] = cell.value(q, point);
    }
    nearCriticalValues(side, row, pl, at, y,
                       kind == 0 ? NearCritical::Temperature : NearCritical::Search);
    *slope = kind == 0 ? y[Q_CP] : kind == 1 ? 1.0 / y[Q_T] : (1.0 / y[Q_BETA] - 0.1) * y[Q_V] * y[Q_CP];
    return (kind == 0 ? y[Q_T] : kind == 1 ? y[Q_S] : y[Q_V]) - target;
  });
}

}  // namespace Korvella
