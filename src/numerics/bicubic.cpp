#include "numerics/bicubic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "numerics/arrays.h"
#include "numerics/splines.h"

namespace {

constexpr double kNatural = 1e30;
// A node value of exactly this marks a node without data.
constexpr double kMissingNode = -1.0;

// ---- the weight matrix --------------------------------------------------
//
// The 16 corner data of a cell, in the order used throughout this file:
//   x[0..3]   y        at corners (t, u) = (0,0), (1,0), (0,1), (1,1)
//   x[4..7]   dy/dt    at the same corners   (= y1 * d1)
//   x[8..11]  dy/du                          (= y2 * d2)
//   x[12..15] d2y/dtdu                       (= y12 * d1 * d2)
// are linear in the 16 coefficients c[i][j] (index 4i + j): x = C c, where
// row k of C holds the corner conditions of the monomials t^i u^j. The weight
// matrix is W = C^-1, so c = W x. C has an integer inverse (its determinant is
// +-1), computed here at compile time and checked to be exact.

using Matrix16 = std::array<std::array<int, 16>, 16>;

// d^order/ds^order of s^power at s.
constexpr int monomialDerivative(int power, int order, int s) {
  if (order == 0) return power == 0 ? 1 : (s == 0 ? 0 : 1);
  if (power == 0) return 0;
  return power * (power == 1 ? 1 : (s == 0 ? 0 : 1));
}

constexpr Matrix16 cornerConditions() {
  Matrix16 cm{};
  for (int k = 0; k < 16; ++k) {
    const int group = k / 4;
    const int corner = k % 4;
    const int t = corner & 1;
    const int u = corner >> 1;
    const int orderT = group & 1;
    const int orderU = group >> 1;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        cm[k][4 * i + j] = monomialDerivative(i, orderT, t) * monomialDerivative(j, orderU, u);
      }
    }
  }
  return cm;
}

constexpr double absolute(double v) { return v < 0.0 ? -v : v; }

// Gauss-Jordan elimination with partial pivoting on [C | I]; the right half
// becomes C^-1, rounded to the integers it must consist of.
constexpr Matrix16 invertToIntegers(const Matrix16& cm) {
  double a[16][32] = {};
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) a[r][c] = cm[r][c];
    a[r][16 + r] = 1.0;
  }
  for (int col = 0; col < 16; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 16; ++r) {
      if (absolute(a[r][col]) > absolute(a[pivot][col])) pivot = r;
    }
    for (int c = 0; c < 32; ++c) {
      const double swap = a[col][c];
      a[col][c] = a[pivot][c];
      a[pivot][c] = swap;
    }
    const double p = a[col][col];
    for (int c = 0; c < 32; ++c) a[col][c] /= p;
    for (int r = 0; r < 16; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      for (int c = 0; c < 32; ++c) a[r][c] -= f * a[col][c];
    }
  }
  Matrix16 w{};
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const double v = a[r][16 + c];
      w[r][c] = static_cast<int>(v < 0.0 ? v - 0.5 : v + 0.5);
    }
  }
  return w;
}

constexpr bool isInverse(const Matrix16& cm, const Matrix16& w) {
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      int sum = 0;
      for (int k = 0; k < 16; ++k) sum += cm[r][k] * w[k][c];
      if (sum != (r == c ? 1 : 0)) return false;
    }
  }
  return true;
}

constexpr Matrix16 kConditions = cornerConditions();
constexpr Matrix16 kWeights = invertToIntegers(kConditions);
static_assert(isInverse(kConditions, kWeights),
              "bicubic weights must invert the corner conditions");

// ---- patch evaluation ----------------------------------------------------

// Both a cell (four row pointers) and a contiguous 16-value block are read as
// c[i][j].
struct Block {
  const double* p;
  const double* operator[](int i) const { return p + 4 * i; }
};

struct PatchValue {
  double v, dt, du, dtt, duu, dtu;
};

template <typename Patch>
double patchValue(const Patch& c, double t, double u) {
  double v = 0.0;
  for (int i = 3; i >= 0; --i) v = v * t + (((c[i][3] * u + c[i][2]) * u + c[i][1]) * u + c[i][0]);
  return v;
}

// Value and all derivatives up to second order in the local coordinates.
template <typename Patch>
PatchValue patchAll(const Patch& c, double t, double u) {
  PatchValue r{0, 0, 0, 0, 0, 0};
  for (int i = 3; i >= 0; --i) {
    const double* ci = c[i];
    const double p = ((ci[3] * u + ci[2]) * u + ci[1]) * u + ci[0];
    const double pu = (3.0 * ci[3] * u + 2.0 * ci[2]) * u + ci[1];
    const double puu = 6.0 * ci[3] * u + 2.0 * ci[2];
    // Horner in t for the value and its t-derivatives, updated together.
    r.dtt = r.dtt * t + 2.0 * r.dt;
    r.dt = r.dt * t + r.v;
    r.v = r.v * t + p;
    r.dtu = r.dtu * t + r.du;
    r.du = r.du * t + pu;
    r.duu = r.duu * t + puu;
  }
  return r;
}

double** cellOf(double**** table, int r, int c) { return table == nullptr ? nullptr : table[r][c]; }

// The patch at local (t, u) with derivatives taken with respect to x1 and x2;
// a missing patch gives the marker and zero derivatives.
PatchValue inPhysicalUnits(double** cl, double t, double u, double d1, double d2) {
  if (cl == nullptr) return {BICUBIC_NO_PATCH, 0, 0, 0, 0, 0};
  const PatchValue v = patchAll(cl, t, u);
  return {v.v, v.dt / d1, v.du / d2, v.dtt / (d1 * d1), v.duu / (d2 * d2), v.dtu / (d1 * d2)};
}

PatchValue atPoint(double** cl, const double* x1a, const double* x2a, int r, int c, double x1,
                   double x2) {
  if (cl == nullptr) return inPhysicalUnits(nullptr, 0, 0, 1, 1);
  const double d1 = x1a[r + 1] - x1a[r];
  const double d2 = x2a[c + 1] - x2a[c];
  return inPhysicalUnits(cl, (x1 - x1a[r]) / d1, (x2 - x2a[c]) / d2, d1, d2);
}

void fillPatch(const double* x, double** cl) {
  for (int l = 0; l < 16; ++l) {
    double sum = 0.0;
    for (int k = 0; k < 16; ++k) sum += kWeights[l][k] * x[k];
    cl[l / 4][l % 4] = sum;
  }
}

bool touchesMissingNode(double** y, int r, int c) {
  return y[r][c] == kMissingNode || y[r][c + 1] == kMissingNode || y[r + 1][c] == kMissingNode ||
         y[r + 1][c + 1] == kMissingNode;
}

void fillTable(const double* x1, const double* x2, double**** table, int N1, int N2, double** y,
               double** y1, double** y2, double** y12) {
  for (int r = 0; r < N1 - 1; ++r) {
    for (int c = 0; c < N2 - 1; ++c) {
      double** cl = table[r][c];
      if (touchesMissingNode(y, r, c)) {
        for (int i = 0; i < 4; ++i) std::fill(cl[i], cl[i] + 4, 0.0);
      } else {
        NR_bcucof_reordered(y, y1, y2, y12, r, c, x1[r + 1] - x1[r], x2[c + 1] - x2[c], cl);
      }
    }
  }
}

// One-dimensional spline through a grid column; work holds three arrays of
// at least N1 doubles. The slopes go to column c of out.
void splineColumn(const double* x1, double** values, int N1, int c, double slopeFirst,
                  double slopeLast, double** out, double** work) {
  for (int r = 0; r < N1; ++r) work[0][r] = values[r][c];
  NR_spline_1st_and_2nd(x1, work[0], N1, slopeFirst, slopeLast, work[1], work[2]);
  for (int r = 0; r < N1; ++r) out[r][c] = work[1][r];
}

// ---- inversion ---------------------------------------------------------

// Polynomial a3 u^3 + a2 u^2 + a1 u + a0 along x2 at fixed x1.
struct Cubic {
  double a0, a1, a2, a3;
  double value(double u) const { return ((a3 * u + a2) * u + a1) * u + a0; }
  double slope(double u) const { return (3.0 * a3 * u + 2.0 * a2) * u + a1; }
  // One Newton step; a flat point keeps the root as it is.
  double refined(double u) const {
    const double s = slope(u);
    if (s == 0.0) return u;
    const double next = u - value(u) / s;
    return std::isfinite(next) ? next : u;
  }
};

double signedCubeRoot(double v) {
  if (v == 0.0) return 0.0;
  return v > 0.0 ? std::pow(v, 1.0 / 3.0) : -std::pow(-v, 1.0 / 3.0);
}

// Among candidate roots, the first whose refined position lies strictly inside
// the cell wins (result 1); otherwise the unrefined root nearest the middle
// (result -1).
int chooseRoot(const Cubic& f, const double* roots, int count, double x2lo, double x2hi, double d2,
               double* x2) {
  for (int k = 0; k < count; ++k) {
    const double candidate = x2lo + d2 * f.refined(roots[k]);
    *x2 = candidate;
    if (candidate > x2lo && candidate < x2hi) return 1;
  }
  int best = 0;
  for (int k = 1; k < count; ++k) {
    if ((roots[k] - 0.5) * (roots[k] - 0.5) < (roots[best] - 0.5) * (roots[best] - 0.5)) best = k;
  }
  *x2 = x2lo + d2 * roots[best];
  return -1;
}

// Relative size below which a leading coefficient counts as absent: the cubic
// is then solved as the quadratic (or line) it numerically is, instead of
// dividing by a coefficient made of rounding noise.
constexpr double kNegligibleLeading = 1e-13;

int invertLowerDegree(const Cubic& f, double scale, double x2lo, double x2hi, double d2,
                      double* x2) {
  if (absolute(f.a2) <= kNegligibleLeading * scale) {
    // Straight line: its single root, like the single-root cubic case.
    *x2 = x2lo + d2 * f.refined(-f.a0 / f.a1);
    return 1;
  }
  const double disc = f.a1 * f.a1 - 4.0 * f.a2 * f.a0;
  if (disc < 0.0) {
    // No crossing: the closest approach is the vertex.
    *x2 = x2lo + d2 * (-f.a1 / (2.0 * f.a2));
    return -1;
  }
  const double q = -0.5 * (f.a1 + std::copysign(std::sqrt(disc), f.a1));
  double roots[2] = {q / f.a2, q != 0.0 ? f.a0 / q : q / f.a2};
  if (roots[1] < roots[0]) std::swap(roots[0], roots[1]);
  return chooseRoot(f, roots, 2, x2lo, x2hi, d2, x2);
}

}  // namespace

void NR_bcucof_reordered(double** y, double** y1, double** y2, double** y12, int r, int c,
                         double d1, double d2, double** cl) {
  // Corner order (t, u) = (0,0), (1,0), (0,1), (1,1).
  const int rows[4] = {r, r + 1, r, r + 1};
  const int cols[4] = {c, c, c + 1, c + 1};
  double x[16];
  for (int k = 0; k < 4; ++k) {
    x[k] = y[rows[k]][cols[k]];
    x[4 + k] = y1[rows[k]][cols[k]] * d1;
    x[8 + k] = y2[rows[k]][cols[k]] * d2;
    x[12 + k] = y12[rows[k]][cols[k]] * d1 * d2;
  }
  fillPatch(x, cl);
}

void NR_generateCoefficients(const double* x1, const double* x2, double***** table, int N1, int N2,
                             double** y, double** y1, double** y2, double** y12) {
  if (N1 - 1 <= 0 || N2 - 1 <= 0) {
    *table = nullptr;
    return;
  }
  *table = NR_NewMatrix4D(N1 - 1, N2 - 1, 4, 4);
  if (*table == nullptr) return;
  fillTable(x1, x2, *table, N1, N2, y, y1, y2, y12);
}

void NR_GetCoefficientsForData(const double* x1, const double* x2, double***** table, int N1,
                               int N2, double** y) {
  if (N1 < 2 || N2 < 2) {
    *table = nullptr;
    return;
  }
  double** y1 = NR_NewMatrix2D(N1, N2);
  double** y2 = NR_NewMatrix2D(N1, N2);
  double** y12 = NR_NewMatrix2D(N1, N2);
  double** work = NR_NewMatrix2D(3, std::max(N1, N2));
  if (y1 == nullptr || y2 == nullptr || y12 == nullptr || work == nullptr) {
    *table = nullptr;
  } else {
    for (int r = 0; r < N1; ++r)
      NR_spline_1st_and_2nd(x2, y[r], N2, kNatural, kNatural, y2[r], work[2]);
    for (int c = 0; c < N2; ++c) splineColumn(x1, y, N1, c, kNatural, kNatural, y1, work);
    for (int r = 0; r < N1; ++r) {
      NR_spline_1st_and_2nd(x2, y1[r], N2, kNatural, kNatural, y12[r], work[2]);
    }
    NR_generateCoefficients(x1, x2, table, N1, N2, y, y1, y2, y12);
  }
  NR_FreeMatrix2D(&y1);
  NR_FreeMatrix2D(&y2);
  NR_FreeMatrix2D(&y12);
  NR_FreeMatrix2D(&work);
}

void NR_splin2_coefficients_simpleCase(const double* x1, const double* x2, double** y, int N1,
                                       int N2, double** y1, double** y2, double** y12, int build,
                                       double***** table) {
  if (N1 < 2 || N2 < 2) return;
  double** work = NR_NewMatrix2D(3, std::max(N1, N2));
  if (work == nullptr) return;
  // The spline builders read the end slopes by value before writing the
  // derivative row they were taken from.
  for (int r = 0; r < N1; ++r) {
    NR_spline_1st_and_2nd(x2, y[r], N2, y2[r][0], y2[r][N2 - 1], y2[r], work[2]);
  }
  for (int c = 0; c < N2; ++c) splineColumn(x1, y, N1, c, y1[0][c], y1[N1 - 1][c], y1, work);
  for (int c : {0, N2 - 1}) splineColumn(x1, y2, N1, c, y12[0][c], y12[N1 - 1][c], y12, work);
  for (int r = 0; r < N1; ++r) {
    NR_spline_1st_and_2nd(x2, y1[r], N2, y12[r][0], y12[r][N2 - 1], y12[r], work[2]);
  }
  NR_FreeMatrix2D(&work);
  if (build != 1) return;
  if (*table == nullptr) *table = NR_NewMatrix4D(N1 - 1, N2 - 1, 4, 4);
  if (*table != nullptr) fillTable(x1, x2, *table, N1, N2, y, y1, y2, y12);
}

void NR_splin2_fillTable(const double* x1, const double* x2, double** y, int N1, int N2,
                         double** y1, double** y2, double** y12, double***** table) {
  if (N1 < 2 || N2 < 2) return;
  if (*table == nullptr) *table = NR_NewMatrix4D(N1 - 1, N2 - 1, 4, 4);
  if (*table != nullptr) fillTable(x1, x2, *table, N1, N2, y, y1, y2, y12);
}

void NR_getRelevantData(const double* x1, const double* x2, double**** table, int N1, int N2,
                        double** y, double** y1, double** y2, double** y12) {
  if (table == nullptr || N1 < 2 || N2 < 2) return;
  for (int r = 0; r < N1; ++r) {
    const int rc = std::min(r, N1 - 2);
    for (int c = 0; c < N2; ++c) {
      const int cc = std::min(c, N2 - 2);
      const PatchValue v =
          inPhysicalUnits(table[rc][cc], r - rc, c - cc, x1[rc + 1] - x1[rc], x2[cc + 1] - x2[cc]);
      y[r][c] = v.v;
      y1[r][c] = v.dt;
      y2[r][c] = v.du;
      y12[r][c] = v.dtu;
    }
  }
}

void NR_bcu_evaluate(const double* x1a, const double* x2a, double**** table, int r, int c,
                     double* y, double x1, double x2, double* dydx1, double* dydx2) {
  const PatchValue v = atPoint(cellOf(table, r, c), x1a, x2a, r, c, x1, x2);
  *y = v.v;
  *dydx1 = v.dt;
  *dydx2 = v.du;
}

void NR_bcu_evaluate_simple(const double* x1a, const double* x2a, double**** table, int r, int c,
                            double* y, double x1, double x2) {
  double** cl = cellOf(table, r, c);
  if (cl == nullptr) {
    *y = BICUBIC_NO_PATCH;
    return;
  }
  *y = patchValue(cl, (x1 - x1a[r]) / (x1a[r + 1] - x1a[r]), (x2 - x2a[c]) / (x2a[c + 1] - x2a[c]));
}

void NR_bcu_evaluate_full(const double* x1a, const double* x2a, double**** table, int r, int c,
                          double* y, double x1, double x2, double* dydx1, double* dydx2,
                          double* d2ydx1dx1, double* d2ydx2dx2, double* d2ydx1dx2) {
  const PatchValue v = atPoint(table[r][c], x1a, x2a, r, c, x1, x2);
  *y = v.v;
  *dydx1 = v.dt;
  *dydx2 = v.du;
  *d2ydx1dx1 = v.dtt;
  *d2ydx2dx2 = v.duu;
  *d2ydx1dx2 = v.dtu;
}

void NR_bcu_evaluate2(const double* patch, double* y, double* dydx1, double* dydx2, double d1,
                      double d2, double t, double u) {
  const PatchValue v = patchAll(Block{patch}, t, u);
  *y = v.v;
  *dydx1 = v.dt / d1;
  *dydx2 = v.du / d2;
}

double NR_bcu_evaluate_simple2(const double* patch, double t, double u) {
  return patchValue(Block{patch}, t, u);
}

void NR_bcu_evaluate_x1(const double* x1a, double**** table, int r, double* y, double* dydx1,
                        double x1) {
  double** cl = table[r][0];
  if (cl == nullptr) {
    *y = BICUBIC_NO_PATCH;
    *dydx1 = 0.0;
    return;
  }
  const double d1 = x1a[r + 1] - x1a[r];
  const double t = (x1 - x1a[r]) / d1;
  *y = ((cl[3][0] * t + cl[2][0]) * t + cl[1][0]) * t + cl[0][0];
  *dydx1 = ((3.0 * cl[3][0] * t + 2.0 * cl[2][0]) * t + cl[1][0]) / d1;
}

int NR_bcu_invert(const double* x1a, const double* x2a, double**** table, int r, int c, double x1,
                  double target, double* x2) {
  double** cl = cellOf(table, r, c);
  if (cl == nullptr) return -1;
  const double t = (x1 - x1a[r]) / (x1a[r + 1] - x1a[r]);
  double a[4];
  for (int j = 0; j < 4; ++j) a[j] = ((cl[3][j] * t + cl[2][j]) * t + cl[1][j]) * t + cl[0][j];
  const Cubic f{a[0] - target, a[1], a[2], a[3]};
  const double x2lo = x2a[c];
  const double x2hi = x2a[c + 1];
  const double d2 = x2hi - x2lo;

  const double scale = absolute(a[1]) + absolute(a[2]) + absolute(a[3]);
  if (scale == 0.0) return -1;
  if (absolute(a[3]) <= kNegligibleLeading * scale)
    return invertLowerDegree(f, scale, x2lo, x2hi, d2, x2);

  const double b = a[2] / a[3];
  const double cc = a[1] / a[3];
  const double d = (a[0] - target) / a[3];
  const double p = cc - b * b / 3.0;
  const double q = 2.0 * b * b * b / 27.0 - b * cc / 3.0 + d;
  const double delta = p * p * p / 27.0 + q * q / 4.0;
  // Newton in the monic form, so the refinement matches the normalised cubic.
  const Cubic monic{d, cc, b, 1.0};

  if (delta > 0.0) {
    const double sq = std::sqrt(delta);
    const double u = signedCubeRoot(-q / 2.0 + sq) + signedCubeRoot(-q / 2.0 - sq) - b / 3.0;
    *x2 = x2lo + d2 * monic.refined(u);
    return 1;
  }
  double roots[3];
  const double rr = std::sqrt(-p * p * p / 27.0);
  if (rr == 0.0) {
    // p = q = 0: a triple root, where the angle below is undefined.
    roots[0] = roots[1] = roots[2] = -b / 3.0;
  } else {
    // Rounding can push the cosine a hair outside [-1, 1] near a double root.
    const double theta = std::acos(std::clamp(-q / (2.0 * rr), -1.0, 1.0));
    const double m = 2.0 * std::cbrt(rr);
    for (int k = 0; k < 3; ++k)
      roots[k] = m * std::cos(theta / 3.0 + k * 2.0 * std::numbers::pi / 3.0) - b / 3.0;
  }
  return chooseRoot(monic, roots, 3, x2lo, x2hi, d2, x2);
}

void NR_getIndexAtX1(const double* x1a, const double* x2a, double**** table, int rows, int columns,
                     int start, double x1, double target, int end, int r, int* column,
                     int increasing) {
  // Grid sizes and the x2 knots belong to the shared calling convention; the
  // search itself needs only row r.
  (void)x2a;
  (void)rows;
  (void)columns;
  const double t = (x1 - x1a[r]) / (x1a[r + 1] - x1a[r]);
  int lo = start;
  int hi = end;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    double** cl = cellOf(table, r, mid);
    const double v = cl == nullptr ? BICUBIC_NO_PATCH
                                   : ((cl[3][0] * t + cl[2][0]) * t + cl[1][0]) * t + cl[0][0];
    if ((v > target) == (increasing != 0)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  *column = lo;
}
