// The curve-array core's record and its interpolation primitives.
#include "vlefluid/interpolation/rt_curve_array_core.h"

#include <cmath>
#include <cstdlib>

namespace {

// Builds a refrigerant record over fitted tables and evaluates the fits. The search functions
// choose the start of a four-isobar stencil, and the interpolation functions expect P and table to
// point at that start. Enthalpy curves are either evaluated on the two middle isobars and blended,
// or have their coefficients interpolated over all four before one evaluation. The transport
// polynomials use the two-isobar way.
constexpr double kNever = -1e300;

// Puts a key into the memory that no real state matches, so the first lookup cannot take the
// stored value for a current one.
void resetMemory(RTValueMemory& m) {
  m.p = m.h = kNever;
  m.hint = 0;
}


// The curve of one column: value and slope at h.
inline void curveOf(const double* table, int stride, int k, double h, double* y, double* dydh) {
  // Each column is one isobar. Row 0 holds the enthalpy from which x is measured, rows 1 to 4 the
  // cubic's coefficients, and rows 5 and 6 the factor and inner scale of the arctangent.
  const double x = h - table[k];
  const double c0 = table[stride + k], c1 = table[2 * stride + k], c2 = table[3 * stride + k],
               c3 = table[4 * stride + k], c4 = table[5 * stride + k], c5 = table[6 * stride + k];
  const double cx = c5 * x;
  *y = c0 + x * (c1 + x * (c2 + x * c3)) + c4 * std::atan(cx);
  // The last term is the derivative of c4 * atan(c5 * x). A null dydh skips the slope.
  if (dydh) *dydh = c1 + x * (2.0 * c2 + 3.0 * c3 * x) + c4 * c5 / (1.0 + cx * cx);
}

// Position of p between the middle isobars: 0 at P[1], 1 at P[2]. For P[1] = 2, P[2] = 4 and p = 3
// it is 0.5. Outside the pair it leaves 0 to 1 and the blend extrapolates; the two pressures must
// differ.
inline double weightOf(const double* P, double p) { return (p - P[1]) / (P[2] - P[1]); }

// Horner's scheme for value and slope together, with the coefficient of x^r in row r.
template <int Degree>
inline void polynomialOf(const double* table, int stride, int k, double x, double* y,
                         double* dydx) {
  double value = table[Degree * stride + k];
  double slope = 0.0;
  for (int r = Degree - 1; r >= 0; --r) {
    // The slope must be updated before the value, since it needs the value of the previous step.
    // For 1 + 2x + 3x^2 at x = 2 the pairs of value and slope run 3 and 0, 8 and 3, 17 and 14.
    slope = slope * x + value;
    value = value * x + table[r * stride + k];
  }
  *y = value;
  if (dydx) *dydx = slope;
}

// Evaluates the polynomial on both middle isobars and blends linearly in pressure. The slope is
// taken at constant pressure, so the weights act on it unchanged.
template <int Degree>
void transportPolynomial(double* y, double* dydx, const double* P, const double* table,
                         int stride, double p, double x) {
  const double w = weightOf(P, p);
  double y1, y2, d1, d2;
  polynomialOf<Degree>(table, stride, 1, x, &y1, dydx ? &d1 : nullptr);
  polynomialOf<Degree>(table, stride, 2, x, &y2, dydx ? &d2 : nullptr);
  *y = (1.0 - w) * y1 + w * y2;
  if (dydx) *dydx = (1.0 - w) * d1 + w * d2;
}

// Row r of a fit table interpolated over the four isobars of a stencil.
inline double rowAt(const double* P, const double* table, int stride, int r, double p) {
  return Neville3(P, table + r * stride, p);
}

}  // namespace

RTRefrigerant* createRTRefrigerantFromTables(const RTCurveArrayTables* tables,
                                             CallbackFunctions* context) {
  // The record starts zeroed; null is returned when there is no memory.
  auto* r = static_cast<RTRefrigerant*>(std::calloc(1, sizeof(RTRefrigerant)));
  if (!r) return nullptr;
  // Only pointers are taken, so the tables must outlive the record.
  r->tables = tables;
  r->general = tables->general;
  r->pressure = tables->pressure;
  r->sat = tables->sat;
  for (int q = 0; q < RT_QUANTITIES; ++q)
    for (int z = 0; z < RT_ZONES; ++z) {
      const double* table = tables->fit[q * RT_ZONES + z];
      // A quantity without its own fit in zone L2 uses the one of zone L1. Other absent fits stay
      // null.
      if (!table && z == RT_ZONE_L2) table = tables->fit[q * RT_ZONES + RT_ZONE_L1];
      r->fit[q * RT_ZONES + z] = table;
    }
  r->hBubble = r->hDew = r->pSaturationEnthalpies = kNever;
  r->inverseHint = 0;
  r->satP = r->satT = kNever;
  r->addP = r->addT = kNever;
  r->temperature.p = r->temperature.h = kNever;
  r->temperature.hint = 0;
  r->volume.p = r->volume.h = kNever;
  r->volume.hint = 0;
  resetMemory(r->entropy);
  resetMemory(r->compressibility);
  resetMemory(r->conductivity);
  resetMemory(r->viscosity);

  // The saturation table has one column for each pressure up to and including the critical one, so
  // quantity q at pressure i is at q * n + i.
  const int ci = r->general->criticalIndex;
  const int n = ci + 1;
  const double* S = r->sat;
  r->Tc = S[RT_SAT_T_DEW * n + ci];
  r->pc = r->pressure[ci];
  // The table stores specific volume, hence the reciprocal.
  r->dc = 1.0 / S[RT_SAT_V_LIQ * n + ci];
  r->sc = S[RT_SAT_S_BUBBLE * n + ci];
  r->hc = S[RT_SAT_H_BUBBLE * n + ci];
  r->pTriple = r->pressure[0];
  r->TTriple = S[RT_SAT_T_DEW * n];
  r->context = context;

  // Finds the highest dew temperature, the last one among equals. If that is at 47 with ci = 50,
  // the count is 48, which covers positions 0 to 47; if it is at ci itself, the count is ci.
  int top = 0;
  for (int i = 1; i <= ci; ++i)
    if (S[RT_SAT_T_DEW * n + i] >= S[RT_SAT_T_DEW * n + top]) top = i;
  r->dewSearchCount = top < ci ? top + 1 : ci;
  return r;
}

// Value at x0 of the cubic through four points by Neville's scheme. The four x must be distinct,
// as their differences are divisors.
double Neville3(const double* x, const double* y, double x0) {
  // The scheme works in place: c[i] is overwritten only after its last use, because each pass runs
  // upwards and reads c[i + 1].
  double c[4] = {y[0], y[1], y[2], y[3]};
  for (int m = 1; m < 4; ++m)
    for (int i = 0; i < 4 - m; ++i)
      c[i] = ((x0 - x[i + m]) * c[i] + (x[i] - x0) * c[i + 1]) / (x[i] - x[i + m]);
  return c[0];
}

namespace {
// Bisection over positions 1 .. count - 1; returns lo and hi.
inline void bisect(const double* values, int count, double x, int* lo, int* hi) {
  // Keeps x at or above values[a] and below values[b] wherever those were compared. Position 0 and
  // position count are not read, so an x below the range ends with 1 and 2, one above it with
  // count - 1 and count. For values 1 to 6 and x = 4.5, a and b go 1 and 6, 3 and 6, 3 and 4.
  int a = 1, b = count;
  while (b - a > 1) {
    const int mid = (a + b) / 2;
    if (x >= values[mid])
      a = mid;
    else
      b = mid;
  }
  *lo = a;
  *hi = b;
}
// Keeps all four positions inside the array: with count = 10, a start of 7 or more becomes 6. The
// array needs at least four values.
inline int clampStart(int start, int count) {
  if (start >= count - 3) start = count - 4;
  if (start < 0) start = 0;
  return start;
}
}  // namespace

// Returns the stencil start that puts x between the second and third of its four positions, except
// where the ends of the array force a shift. The interval from 2 to 3 is tried first.
int SearchIndex(const double* values, int count, double x) {
  if (values[2] <= x && x <= values[3]) return 1;
  int lo, hi;
  bisect(values, count, x, &lo, &hi);
  return clampStart(hi - 2, count);
}

// Like SearchIndex, but tries the caller's last stencil first and keeps stencils chosen near
// criticalIndex on one side of it. The hint is updated, so each sequence of lookups needs its own.
int SearchIndex_withCache(const double* values, int count, int criticalIndex, int32_t* hint,
                          double x) {
  int i = *hint;
  // A hint whose stencil would reach past the searched positions is no hint.
  if (i < 1 || i > count - 4) {
    i = 1;
    *hint = 1;
  }
  if (values[i + 1] <= x && x <= values[i + 2]) return i;
  int lo, hi;
  bisect(values, count, x, &lo, &hi);
  // Next to the critical isobar the stencil is shifted instead of centred. With a = 20, an x
  // between positions 19 and 20 gets 17 to 20, and one between 21 and 22 gets 21 to 24, so the
  // cubic does not mix both sides.
  const int a = criticalIndex;
  int result;
  if (lo == a || lo == a + 1)
    result = a + 1;
  else if (lo == a - 2 || lo == a - 1)
    result = a - 3;
  else
    result = clampStart(hi - 2, count);
  *hint = result;
  return result;
}

void RTCurveArrayCoreModel_curve(const double* table, int stride, int k, double h, double* y,
                                 double* dydh) {
  curveOf(table, stride, k, h, y, dydh);
}

// Turns a stored limit into an enthalpy: mode 0 takes s as it is, 1 as an offset from the
// reference, others as a fraction of the way to the limit. With reference 200, limit 300 and s =
// 0.25 a fraction gives 225.
double RTCurveArrayCoreModel_switchEnthalpy(double s, int32_t mode, double reference,
                                            double limit) {
  if (mode == 0) return s;
  if (mode == 1) return reference + s;
  return reference + s * (limit - reference);
}

void arctanPoly3LinearPressureInterpolation(double* y, double* dydh, const double* P,
                                            const double* table, int stride, double p, double h) {
  const double w = weightOf(P, p);
  double y1, y2, d1, d2;
  curveOf(table, stride, 1, h, &y1, &d1);
  curveOf(table, stride, 2, h, &y2, &d2);
  *y = (1.0 - w) * y1 + w * y2;
  *dydh = (1.0 - w) * d1 + w * d2;
}

void arctanPoly3LinearPressureInterpolation_v(double* y, const double* P, const double* table,
                                              int stride, double p, double h) {
  const double w = weightOf(P, p);
  double y1, y2;
  curveOf(table, stride, 1, h, &y1, nullptr);
  curveOf(table, stride, 2, h, &y2, nullptr);
  *y = (1.0 - w) * y1 + w * y2;
}

// Blends the reciprocals of the two curves, so that 1/y is linear in pressure. Values 10 and 40 at
// equal weight give 16, not 25. Neither curve may be zero.
void arctanPoly3InverseLinearPressureInterpolation(double* y, double* dydh, const double* P,
                                                   const double* table, int stride, double p,
                                                   double h) {
  const double w = weightOf(P, p);
  double y1, y2, d1, d2;
  curveOf(table, stride, 1, h, &y1, &d1);
  curveOf(table, stride, 2, h, &y2, &d2);
  *y = 1.0 / ((1.0 - w) / y1 + w / y2);
  // With y = y1 * y2 / den, the slope of y in h needs only this one squared divisor.
  const double den = (1.0 - w) * y2 + w * y1;
  *dydh = ((1.0 - w) * d1 * y2 * y2 + w * d2 * y1 * y1) / (den * den);
}

// Adds the pressure slope: 1/y changes by (1/y2 - 1/y1) / (P[2] - P[1]) per unit of pressure, and
// -y * y turns that into the slope of y.
void arctanPoly3InverseLinearPressureDensityInterpolation(double* y, double* dydh, double* dydp,
                                                          const double* P, const double* table,
                                                          int stride, double p, double h) {
  const double w = weightOf(P, p);
  double y1, y2, d1, d2;
  curveOf(table, stride, 1, h, &y1, &d1);
  curveOf(table, stride, 2, h, &y2, &d2);
  const double value = 1.0 / ((1.0 - w) / y1 + w / y2);
  const double den = (1.0 - w) * y2 + w * y1;
  *y = value;
  *dydh = ((1.0 - w) * d1 * y2 * y2 + w * d2 * y1 * y1) / (den * den);
  *dydp = -value * value * (1.0 / y2 - 1.0 / y1) / (P[2] - P[1]);
}

// Interpolates each coefficient over the four isobars. The work is skipped if the record is marked
// valid for the same positive pressure; p and validity are only read here, so the caller marks the
// record.
void arctanPoly3_coeff(const double* P, const double* table, int stride,
                       RTCurveCoefficients* coefficients, double p) {
  if (coefficients->p == p && p > 0 && coefficients->validity > 0) return;
  coefficients->h0 = rowAt(P, table, stride, 0, p);
  for (int r = 0; r < 6; ++r) coefficients->c[r] = rowAt(P, table, stride, r + 1, p);
}

// Evaluates at any enthalpy of the pressure for which arctanPoly3_coeff filled k, so one set of
// coefficients can serve many calls.
void arctanPoly3_calc(double* y, double* dydh, const RTCurveCoefficients* k, double h) {
  const double x = h - k->h0;
  const double cx = k->c[5] * x;
  *y = k->c[0] + x * (k->c[1] + x * (k->c[2] + x * k->c[3])) + k->c[4] * std::atan(cx);
  *dydh = k->c[1] + x * (2.0 * k->c[2] + 3.0 * k->c[3] * x) + k->c[4] * k->c[5] / (1.0 + cx * cx);
}

void arctanPoly3_calc_der(double* dydh, const RTCurveCoefficients* k, double h) {
  const double x = h - k->h0;
  const double cx = k->c[5] * x;
  *dydh = k->c[1] + x * (2.0 * k->c[2] + 3.0 * k->c[3] * x) + k->c[4] * k->c[5] / (1.0 + cx * cx);
}

void arctanPoly3(double* y, double* dydh, const double* P, const double* table, int stride,
                 double p, double h) {
  // Zeroed, so its validity is 0 and the coefficients are computed on every call.
  RTCurveCoefficients k{};
  arctanPoly3_coeff(P, table, stride, &k, p);
  arctanPoly3_calc(y, dydh, &k, h);
}

void arctanPoly3_v(double* y, const double* P, const double* table, int stride, double p,
                   double h) {
  double slope;
  arctanPoly3(y, &slope, P, table, stride, p, h);
}

void arctanPoly3_d(double* dydh, const double* P, const double* table, int stride, double p,
                   double h) {
  RTCurveCoefficients k{};
  k.h0 = rowAt(P, table, stride, 0, p);
  // c[0] has no part in the slope and stays zero, which saves one interpolation.
  for (int r = 1; r < 6; ++r) k.c[r] = rowAt(P, table, stride, r + 1, p);
  arctanPoly3_calc_der(dydh, &k, h);
}

// Passing no slope pointer makes the shared template skip the derivative.
void polyNu(double* y, const double* P, const double* table, int stride, double p, double x) {
  transportPolynomial<RT_NU_DEGREE>(y, nullptr, P, table, stride, p, x);
}

void valuederivative_polyNu(double* y, double* dydx, const double* P, const double* table,
                            int stride, double p, double x) {
  transportPolynomial<RT_NU_DEGREE>(y, dydx, P, table, stride, p, x);
}

void polyLambda(double* y, const double* P, const double* table, int stride, double p, double x) {
  transportPolynomial<RT_LAMBDA_DEGREE>(y, nullptr, P, table, stride, p, x);
}

void valuederivative_polyLambda(double* y, double* dydx, const double* P, const double* table,
                                int stride, double p, double x) {
  transportPolynomial<RT_LAMBDA_DEGREE>(y, dydx, P, table, stride, p, x);
}
