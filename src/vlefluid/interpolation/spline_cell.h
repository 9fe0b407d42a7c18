// Evaluation of the bicubic cells of a spline table at one point, with the
// local coordinates and their powers computed once for all tables of a state.
// A cell is four row pointers c[k] (k the power of t along p) of four
// coefficients (the power of u along h).
#pragma once

#include "numerics/bicubic.h"

namespace Korvella::spline {

// A cell's value is the dot product of its 16 coefficients c[k][l] with the
// weights t^k u^l; the weights of a point serve all nine tables, and the dot
// products run two lanes wide.
typedef double Lanes __attribute__((vector_size(16), aligned(8)));

struct CellPoint {
  double t, u;
  double widthP, widthH;
  double perP, perH;  // reciprocal widths
  double tp[4], up[4];           // powers 0 to 3
  alignas(16) double value[16];  // t^k u^l
  alignas(16) double byT[16];    // k t^(k-1) u^l, with the gradient weights
  alignas(16) double byU[16];    // l t^k u^(l-1)
};

// Weights of the value alone, or with those of the first derivatives.
[[gnu::always_inline]] inline CellPoint cellPoint(const double* knotsP, const double* knotsH, int i,
                                                  int j, double p, double h, bool gradient) {
  CellPoint c;
  c.widthP = knotsP[i + 1] - knotsP[i];
  c.widthH = knotsH[j + 1] - knotsH[j];
  c.perP = 1.0 / c.widthP;
  c.perH = 1.0 / c.widthH;
  c.t = (p - knotsP[i]) * c.perP;
  c.u = (h - knotsH[j]) * c.perH;
  double* tp = c.tp;
  double* up = c.up;
  tp[0] = up[0] = 1.0;
  tp[1] = c.t;
  up[1] = c.u;
  tp[2] = c.t * c.t;
  up[2] = c.u * c.u;
  tp[3] = tp[2] * c.t;
  up[3] = up[2] * c.u;
  // Two lanes at a time: the same products, without the compiler's shuffles.
  const Lanes u01 = {up[0], up[1]}, u23 = {up[2], up[3]};
  Lanes* value = reinterpret_cast<Lanes*>(c.value);
  for (int k = 0; k < 4; ++k) {
    value[2 * k] = tp[k] * u01;
    value[2 * k + 1] = tp[k] * u23;
  }
  if (gradient) {
    for (int k = 0; k < 4; ++k)
      for (int l = 0; l < 4; ++l) {
        c.byT[4 * k + l] = k == 0 ? 0.0 : k * tp[k - 1] * up[l];
        c.byU[4 * k + l] = l == 0 ? 0.0 : l * tp[k] * up[l - 1];
      }
  }
  return c;
}

// A cell whose four coefficient rows lie one after the other.
struct FlatCell {
  const double* p;
  const double* operator[](int k) const { return p + 4 * k; }
  explicit operator bool() const { return p != nullptr; }
};

// Cell: four row pointers (double* const*) or a FlatCell.
template <class Cell>
[[gnu::always_inline]] inline double dot16(const Cell& c, const double* w) {
  Lanes acc = {0.0, 0.0};
  for (int k = 0; k < 4; ++k) {
    const Lanes* row = reinterpret_cast<const Lanes*>(c[k]);
    const Lanes* weights = reinterpret_cast<const Lanes*>(w + 4 * k);
    acc += row[0] * weights[0] + row[1] * weights[1];
  }
  return acc[0] + acc[1];
}

template <class Cell>
[[gnu::always_inline]] inline double cellValue(const Cell& c, const CellPoint& x) {
  return dot16(c, x.value);
}

struct CellGradient {
  double v, dp, dh;
};
struct CellHessian {
  double v, dp, dh, dpp, dhh, dph;
};

// Needs the gradient weights of the point.
template <class Cell>
[[gnu::always_inline]] inline CellGradient cellGradient(const Cell& c, const CellPoint& x) {
  return {dot16(c, x.value), dot16(c, x.byT) * x.perP, dot16(c, x.byU) * x.perH};
}

// Value and first derivatives without the gradient weights, for the one
// table that needs them when the others need values only.
template <class Cell>
[[gnu::always_inline]] inline CellGradient cellGradientScalar(const Cell& c, const CellPoint& x) {
  const double* tp = x.tp;
  const double* up = x.up;
  double v = 0.0, vt = 0.0, vu = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double* r = c[k];
    const double row = r[0] + r[1] * up[1] + r[2] * up[2] + r[3] * up[3];
    const double rowU = r[1] + 2.0 * r[2] * up[1] + 3.0 * r[3] * up[2];
    v += tp[k] * row;
    vu += tp[k] * rowU;
    if (k > 0) vt += k * tp[k - 1] * row;
  }
  return {v, vt * x.perP, vu * x.perH};
}

// cellGradientScalar's value alone, the same sums, the rows of two powers of
// t at a time.
template <class Cell>
[[gnu::always_inline]] inline double cellValueByRows(const Cell& c, const CellPoint& x) {
  const double* tp = x.tp;
  const double* up = x.up;
  double row[4];
  for (int k = 0; k < 4; k += 2) {
    const double* a = c[k];
    const double* b = c[k + 1];
    const Lanes r0 = {a[0], b[0]}, r1 = {a[1], b[1]}, r2 = {a[2], b[2]}, r3 = {a[3], b[3]};
    const Lanes sum = r0 + r1 * up[1] + r2 * up[2] + r3 * up[3];
    row[k] = sum[0];
    row[k + 1] = sum[1];
  }
  double v = 0.0;
  for (int k = 0; k < 4; ++k) v += tp[k] * row[k];
  return v;
}

// Second derivatives, for the few tables that need them.
template <class Cell>
inline CellHessian cellHessian(const Cell& c, const CellPoint& x) {
  const double* tp = x.tp;
  const double* up = x.up;
  double v = 0.0, vt = 0.0, vu = 0.0, vtt = 0.0, vuu = 0.0, vtu = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double* r = c[k];
    const double row = r[0] + r[1] * up[1] + r[2] * up[2] + r[3] * up[3];
    const double rowU = r[1] + 2.0 * r[2] * up[1] + 3.0 * r[3] * up[2];
    const double rowUU = 2.0 * r[2] + 6.0 * r[3] * up[1];
    v += tp[k] * row;
    vu += tp[k] * rowU;
    vuu += tp[k] * rowUU;
    if (k > 0) {
      vt += k * tp[k - 1] * row;
      vtu += k * tp[k - 1] * rowU;
    }
    if (k > 1) vtt += k * (k - 1) * tp[k - 2] * row;
  }
  const double a = x.perP, b = x.perH;
  return {v, vt * a, vu * b, vtt * a * a, vuu * b * b, vtu * a * b};
}

}  // namespace Korvella::spline
