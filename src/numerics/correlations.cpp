/*
 * Evaluates polynomial-type correlations, their derivatives and their antiderivatives from plain
 * coefficient arrays. The evaluators are generated near the end from macro tables; apart from the
 * flexible forms, they forward to templates in poly, inverse, relative or xtr, which turn x into a
 * reduced variable and sum by Horner's rule. The _getCoefficients functions do the coefficient
 * work ahead of time, and a _precalc form needs the array filled by its matching function for the
 * same n and, where they apply, the same k, x0 or xr. Nothing is stored between calls. Array
 * lengths, zero divisors and logarithm arguments are left to the caller.
 */
#include "numerics/correlations.h"

#include <cfloat>
#include <cmath>
#include <type_traits>

namespace {

// Every general form and its fixed-order forms run the same template: a count
// given as Order<N> is a compile-time constant, so the loops unroll, and the
// fixed forms give bit-identical results to the general ones.
template <int N>
using Order = std::integral_constant<int, N>;

// i (i-1) ... (i-k+1); 1 for k = 0
inline double falling(int i, int k) {
  // falling(4, 2) = 4 * 3 = 12, and falling(k, k) is k!, which xtr::der uses for its pole term.
  double f = 1.0;
  for (int j = 0; j < k; ++j) f *= static_cast<double>(i - j);
  return f;
}
// i (i+1) ... (i+k-1); 1 for k = 0
inline double rising(int i, int k) {
  // rising(2, 3) = 2 * 3 * 4 = 24.
  double f = 1.0;
  for (int j = 0; j < k; ++j) f *= static_cast<double>(i + j);
  return f;
}

// sum_{i<n} c_i u^i by Horner's rule
template <class Count>
inline double horner(const double* c, Count count, double u) {
  const int n = count;
  // Must come before the read of c[n - 1], which would lie outside an empty array.
  if (n < 1) return 0.0;
  double s = c[n - 1];
  for (int i = n - 2; i >= 0; --i) s = s * u + c[i];
  return s;
}

// sum_{i=k}^{n-1} c_i i!/(i-k)! u^(i-k): the k-th derivative with respect to u
template <class Count, class Deriv>
inline double derSum(const double* c, Count count, Deriv deriv, double u) {
  const int n = count;
  const int k = deriv < 0 ? 0 : static_cast<int>(deriv);
  // Since k is at least 0 here, this also catches n < 1 before c[n - 1] is read.
  if (n <= k) return 0.0;
  double s = c[n - 1] * falling(n - 1, k);
  // For c = {1, 2, 3}, k = 1, u = 2: s starts at 3 * 2 = 6, then 6 * 2 + 2 * 1 = 14, which is 2 +
  // 6u.
  for (int i = n - 2; i >= k; --i) s = s * u + c[i] * falling(i, k);
  return s;
}

// sum_{i<n} c_i/(i+1) u^i
template <class Count>
inline double integralSum(const double* c, Count count, double u) {
  const int n = count;
  if (n < 1) return 0.0;
  // The top index is n - 1, so its divisor i + 1 is n. The one power of the variable still missing
  // from the antiderivative is multiplied in by the caller.
  double s = c[n - 1] / n;
  for (int i = n - 2; i >= 0; --i) s = s * u + c[i] / (i + 1);
  return s;
}

// sum_{i=1}^{n-1} (c_i/i) u^(i-1)
template <class Count>
inline double divXSum(const double* c, Count count, double u) {
  const int n = count;
  double s = 0.0;
  // Index 0 is left out because c_0/x integrates to a logarithm, which the callers add themselves.
  // With n = 1 the loop does not run and the sum is 0.
  for (int i = n - 1; i >= 1; --i) s = s * u + c[i] / i;
  return s;
}

// Coefficient of x^k of sum_i c_i (x - x0)^i:
//   d_k = sum_{i=k}^{n-1} c_i binom(i, k) (-x0)^(i-k), by Horner's rule in -x0.
// The binomials are stepped down from binom(n-1, k) exactly, so any n works.
inline double powerCoefficient(const double* c, int n, int k, double x0) {
  double binom = 1.0;
  // After step j this holds binom(n-1-k+j, j), a whole number, because the product is formed
  // before the division. For n = 5, k = 2 it goes 1, 3, 6 = binom(4, 2).
  for (int j = 1; j <= k; ++j) binom = binom * (n - 1 - k + j) / j;
  const double y = -x0;
  double s = 0.0;
  for (int i = n - 1; i >= k; --i) {
    s = s * y + c[i] * binom;
    // binom(i-1, k) = binom(i, k) (i-k)/i, for example 6 * 2 / 4 = 3 = binom(3, 2). The guard
    // skips the step after the last term, which for k = 0 would compute 0/0.
    if (i > k) binom = binom * (i - k) / i;
  }
  return s;
}

namespace poly {
template <class Count>
double value(const double* c, Count n, double x, double x0) {
  return horner(c, n, x - x0);
}
template <class Count, class Deriv>
double der(const double* c, Count n, Deriv k, double x, double x0) {
  return derSum(c, n, k, x - x0);
}
template <class Count>
double integral(const double* c, Count n, double x, double x0, double C) {
  if (n < 1) return C;
  const double u = x - x0;
  // The antiderivative is anchored at x0: it equals C when x = x0.
  return C + u * integralSum(c, n, u);
}
template <class Count>
double intPrecalc(const double* d, Count n, double x, double x0, double C) {
  if (n < 1) return C;
  const double u = x - x0;
  return C + u * horner(d, n, u);
}
// Division by x only simplifies term by term in powers of x, so P is first re-expanded about 0.
// For c = {1, 2, 3}, x0 = 1 the coefficients are 2, -4, 3, giving C + 2 ln x - 4x + 1.5x^2. The
// re-expansion is redone on each call and its cost grows with n squared; the precalculated form
// avoids that.
double intDivXBase(const double* c, int n, double x, double x0, double C) {
  if (n < 1) return C;
  double tail = 0.0;
  for (int k = n - 1; k >= 1; --k) tail = tail * x + powerCoefficient(c, n, k, x0) / k;
  return C + powerCoefficient(c, n, 0, x0) * std::log(x) + x * tail;
}
template <class Count>
double intDivXBasePrecalc(const double* d, Count count, double x, double /*x0*/, double C) {
  const int n = count;
  if (n < 1) return C;
  double tail = 0.0;
  // No division by k here: the matching _getCoefficients function has already put it into d[k].
  for (int k = n - 1; k >= 1; --k) tail = tail * x + d[k];
  return C + d[0] * std::log(x) + x * tail;
}
double der1IntDivXBase(const double* c, int n, double x, double x0) {
  if (n < 1) return 0.0;
  double tail = 0.0;
  for (int k = n - 1; k >= 1; --k) tail = tail * x + powerCoefficient(c, n, k, x0);
  return powerCoefficient(c, n, 0, x0) / x + tail;
}
// Takes plain re-expanded coefficients. An array prepared for intDivXBasePrecalc does not fit,
// since its entries from index 2 up are already divided by k.
template <class Count>
double der1IntDivXBasePrecalc(const double* d, Count count, double x) {
  const int n = count;
  if (n < 1) return 0.0;
  double tail = 0.0;
  for (int k = n - 1; k >= 1; --k) tail = tail * x + d[k];
  return d[0] / x + tail;
}
template <class Count, class Deriv>
double derPrecalc(const double* d, Count count, Deriv deriv, double x, double x0) {
  const int n = count;
  const int k = deriv < 0 ? 0 : static_cast<int>(deriv);
  if (n <= k) return 0.0;
  // Entries below k are skipped, as _der_getCoefficients leaves them unwritten. The factorial
  // factors are already in d, so a plain Horner sum is enough, but d must have been built for this
  // same k.
  return horner(d + k, n - k, x - x0);
}
}  // namespace poly

namespace inverse {
template <class Count>
double value(const double* c, Count n, double x, double x0) {
  return horner(c, n, 1.0 / (x - x0));
}
// d^k/dx^k w^i = (-1)^k i (i+1) ... (i+k-1) w^(i+k) with w = 1/(x - x0)
template <class Count, class Deriv>
double der(const double* c, Count count, Deriv deriv, double x, double x0) {
  const int n = count;
  const int k = deriv;
  if (k <= 0) return value(c, n, x, x0);
  // Only the constant term is left, and its derivative is 0.
  if (n < 2) return 0.0;
  const double w = 1.0 / (x - x0);
  // The common factor w^(k+1) is taken out, so term i keeps w^(i-1) and the loop stops at i = 1.
  // For c = {0, 0, 1}, k = 1: s = 2w, and the result is -w^2 * 2w = -2w^3.
  double s = c[n - 1] * rising(n - 1, k);
  for (int i = n - 2; i >= 1; --i) s = s * w + c[i] * rising(i, k);
  const double sign = (k % 2 != 0) ? -1.0 : 1.0;
  return sign * Korvella_Math_powd(w, k + 1) * s;
}
}  // namespace inverse

namespace relative {
template <class Count>
double value(const double* c, Count n, double x, double xr) {
  return horner(c, n, x / xr);
}
template <class Count, class Deriv>
double der(const double* c, Count n, Deriv deriv, double x, double xr) {
  const int k = deriv < 0 ? 0 : static_cast<int>(deriv);
  // By the chain rule each derivative in x brings one factor 1/xr.
  return derSum(c, n, k, x / xr) / Korvella_Math_powd(xr, k);
}
template <class Count>
double integral(const double* c, Count n, double x, double xr, double C) {
  if (n < 1) return C;
  // The factor is x rather than t because dx = xr dt and xr * t = x.
  return C + x * integralSum(c, n, x / xr);
}
template <class Count>
double intPrecalc(const double* d, Count n, double x, double xr, double C) {
  if (n < 1) return C;
  return C + x * horner(d, n, x / xr);
}
template <class Count>
double intDivXBase(const double* c, Count n, double x, double xr, double C) {
  if (n < 1) return C;
  const double t = x / xr;
  // Using ln x instead of ln t shifts the result only by a constant, so differences between two
  // states at the same xr are unaffected.
  return C + c[0] * std::log(x) + t * divXSum(c, n, t);
}
template <class Count>
double intDivXBasePrecalc(const double* d, Count count, double x, double xr, double C) {
  const int n = count;
  if (n < 1) return C;
  const double t = x / xr;
  double tail = 0.0;
  for (int i = n - 1; i >= 1; --i) tail = tail * t + d[i];
  return C + d[0] * std::log(x) + t * tail;
}
template <class Count, class Deriv>
double derPrecalc(const double* d, Count count, Deriv deriv, double x, double xr) {
  const int n = count;
  const int k = deriv < 0 ? 0 : static_cast<int>(deriv);
  if (n <= k) return 0.0;
  // No division by xr^k, since the matching _getCoefficients function has already scaled d by it.
  return horner(d + k, n - k, x / xr);
}
// P(x)/x = c0/x + (1/xr) sum_{i>=1} c_i t^(i-1)
template <class Count>
double valueDivX(const double* c, Count count, double x, double xr) {
  const int n = count;
  if (n < 1) return 0.0;
  // For n = 1 the shifted pointer is passed with count 0, and horner returns 0 without reading it.
  return c[0] / x + horner(c + 1, n - 1, x / xr) / xr;
}
}  // namespace relative

namespace xtr {
template <class Count>
double value(const double* c, Count count, double x, double xr) {
  const int n = count;
  if (n < 2) return 0.0;
  const double t = x / xr;
  // The last two entries are pole parameters, not powers, so n and the suffix _N count them too.
  // For c = {1, 2, 3, 4}, t = 1: (1 + 2) + 3 / (1 + 4) = 3.6. With n = 2 only the pole remains.
  return horner(c, n - 2, t) + c[n - 2] / (t + c[n - 1]);
}
template <class Count, class Deriv>
double der(const double* c, Count count, Deriv deriv, double x, double xr) {
  const int n = count;
  const int k = deriv < 0 ? 0 : static_cast<int>(deriv);
  if (n < 2) return 0.0;
  const double t = x / xr;
  const double a = c[n - 2];
  const double b = c[n - 1];
  // d^k/dt^k a/(t+b) = a (-1)^k k! / (t+b)^(k+1)
  const double pole = ((k % 2 != 0) ? -a : a) * falling(k, k) / Korvella_Math_powd(t + b, k + 1);
  // For high k the polynomial part drops to 0 while the pole part remains, so n <= k must not
  // return early here. Both parts are derivatives in t and share the 1/xr^k conversion.
  return (derSum(c, n - 2, k, t) + pole) / Korvella_Math_powd(xr, k);
}
template <class Count>
double integral(const double* c, Count count, double x, double xr, double C) {
  const int n = count;
  if (n < 2) return C;
  const double t = x / xr;
  // The pole term keeps an explicit xr from dx = xr dt; in the polynomial part that factor is
  // absorbed into x.
  return C + x * integralSum(c, n - 2, t) + c[n - 2] * xr * std::log(std::fabs(t + c[n - 1]));
}
// The pole term integrates to -(a/b) ln|1 + b/t|; the absolute value keeps the
// form defined on both sides of the pole, for the general and fixed orders.
template <class Count>
double intDivX(const double* c, Count count, double x, double xr, double C) {
  const int n = count;
  if (n < 2) return 0.0;
  const int m = n - 2;
  const double t = x / xr;
  const double a = c[n - 2];
  const double b = c[n - 1];
  double s = C;
  // For n = 2, c[0] is the pole numerator a and not a constant term, so adding its logarithm would
  // be wrong.
  if (m >= 1) s += c[0] * std::log(x) + t * divXSum(c, m, t);
  // Follows from a/(t(t+b)) = (a/b)(1/t - 1/(t+b)). Both b and t must be nonzero.
  return s - (a / b) * std::log(std::fabs(-b / t - 1.0));
}
}  // namespace xtr

// Exponents are arbitrary and in any order, so Horner's rule does not apply and each term calls
// pow. A negative u with a non-integer exponent gives NaN.
double flexible(const double* c, const double* e, int n, double u) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += c[i] * std::pow(u, e[i]);
  return s;
}

}  // namespace

// ---- scalar helpers ---------------------------------------------------------

double Korvella_Math_fabs(double x) { return x > 0 ? x : -x; }

double Korvella_Math_powd(double x, int n) {
  // |n| as unsigned so that INT_MIN does not overflow
  unsigned e = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  double result = 1.0;
  double base = x;
  while (e != 0) {
    // Each set bit of the exponent multiplies in the current square. For n = 5 (binary 101) the
    // result becomes x, then x * x^4.
    if (e & 1u) result *= base;
    e >>= 1;
    if (e != 0) base *= base;
  }
  // The reciprocal is taken last, so a negative power whose x^|n| overflows gives 0, and x = 0
  // gives an infinity.
  return n < 0 ? 1.0 / result : result;
}

int Korvella_isInvalid(double x) { return std::isnan(x) || std::isinf(x) ? 1 : 0; }

double Korvella_Math_max(double a, double b) { return a > b ? a : b; }
double Korvella_Math_min(double a, double b) { return a < b ? a : b; }
int Korvella_Math_max_i(int a, int b) { return a > b ? a : b; }
int Korvella_Math_min_i(int a, int b) { return a < b ? a : b; }
size_t Korvella_Math_max_size_t(size_t a, size_t b) { return a > b ? a : b; }
size_t Korvella_Math_min_size_t(size_t a, size_t b) { return a < b ? a : b; }
uint64_t Korvella_Math_max_ull(uint64_t a, uint64_t b) { return a > b ? a : b; }
uint64_t Korvella_Math_min_ull(uint64_t a, uint64_t b) { return a < b ? a : b; }
double Korvella_Math_getFloatTypeEpsilon(void) { return DBL_EPSILON; }

// ---- general forms ----------------------------------------------------------

#define KORVELLA_DEFINE_GENERAL_CORRELATION(type, form, params, expression) \
  type KORVELLA_CORRELATION_STEM(form) params { return expression; }
// The header expands the same table into prototypes, so a changed row updates declaration and
// definition together. The row expressions name the templates above, which must therefore be
// defined before this point.
KORVELLA_GENERAL_CORRELATIONS(KORVELLA_DEFINE_GENERAL_CORRELATION)
#undef KORVELLA_DEFINE_GENERAL_CORRELATION

// ---- precalculated coefficients ----------------------------------------------

void Korvella_Math_Equation_polynomial_int_getCoefficients(const double* c, double* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = c[i] / (i + 1);
}

// Entry k reads only c[k] to c[n-1], after the lower entries of d are written, so d may be the
// same array as c.
void Korvella_Math_Equation_polynomial_intDivXBase_getCoefficients(const double* c, double* d, int n,
                                                                   double x0) {
  for (int k = 0; k < n; ++k) {
    const double dk = powerCoefficient(c, n, k, x0);
    // d[0] multiplies the logarithm and has no divisor; dividing by k = 0 must be avoided.
    d[k] = k == 0 ? dk : dk / k;
  }
}

void Korvella_Math_Equation_polynomial_der_getCoefficients(const double* c, double* d, int n, int k) {
  if (k < 0) k = 0;
  // For c = {1, 2, 3}, k = 1: d[1] = 2 and d[2] = 6, while d[0] keeps its old content.
  for (int i = k; i < n; ++i) d[i] = c[i] * falling(i, k);
}

void Korvella_Math_Equation_polynomial_der1_intDivXBase_getCoefficients(const double* c, double* d,
                                                                        int n, double x0) {
  for (int k = 0; k < n; ++k) d[k] = powerCoefficient(c, n, k, x0);
}

void Korvella_Math_Equation_relativePolynomial_int_getCoefficients(const double* c, double* d, int n) {
  // xr plays no part here; it enters at evaluation, so one array serves any xr.
  for (int i = 0; i < n; ++i) d[i] = c[i] / (i + 1);
}

void Korvella_Math_Equation_relativePolynomial_intDivXBase_getCoefficients(const double* c,
                                                                           double* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = i == 0 ? c[0] : c[i] / i;
}

void Korvella_Math_Equation_relativePolynomial_der_getCoefficients(const double* c, double* d, int n,
                                                                   int k, double xr) {
  if (k < 0) k = 0;
  const double scale = Korvella_Math_powd(xr, k);
  // The scale is built into d, so the array is valid only for this xr and k.
  for (int i = k; i < n; ++i) d[i] = c[i] * falling(i, k) / scale;
}

// ---- fixed orders -----------------------------------------------------------

#define KORVELLA_DEFINE_CORRELATION(type, name, params, expression) \
  type name params { return expression; }
#define KORVELLA_DEFINE_CORRELATION_ORDER(N) \
  KORVELLA_FIXED_ORDER_CORRELATIONS(KORVELLA_DEFINE_CORRELATION, N)
// Expands the whole row table once per order from 2 to 8. At N = 2 the second derivative of the
// plain polynomial is 0, because n <= k.
KORVELLA_CORRELATION_ORDERS(KORVELLA_DEFINE_CORRELATION_ORDER)
#undef KORVELLA_DEFINE_CORRELATION_ORDER
#undef KORVELLA_DEFINE_CORRELATION
