/* Scalar helpers and the polynomial correlation evaluators of the media data.
 *
 * Four correlation families in one variable u:
 *   polynomial                  u = x - x0       P = sum c_i u^i
 *   inversePolynomial           w = 1/(x - x0)   P = sum c_i w^i
 *   relativePolynomial          t = x / xr       P = sum c_i t^i
 *   relativePolynomialXTR       t = x / xr       P = sum_{i<n-2} c_i t^i + c[n-2]/(t + c[n-1])
 * each with derivative and integral forms, fixed-order forms whose suffix _N
 * is the number of coefficients, and precalculated forms whose coefficients a
 * model computes once (_getCoefficients) and evaluates often (_precalc).
 *
 * These sit in the innermost property loops: no allocation, no checks, no
 * messages. Plain C interface. */
#ifndef KORVELLA_NUMERICS_CORRELATIONS_H
#define KORVELLA_NUMERICS_CORRELATIONS_H

#include <stddef.h>
#include <stdint.h>

#include "korvella/common.h"

KORVELLA_EXTERN_C_BEGIN

/* ---- scalar helpers ---------------------------------------------------- */

/* x when x > 0, else -x (so 0 gives -0). */
double Korvella_Math_fabs(double x);
/* x^n by repeated squaring; 1 for n = 0; 1/x^|n| for negative n. */
double Korvella_Math_powd(double x, int n);
/* 1 exactly for NaN and the infinities; the markers -1e300 and -1 are valid. */
int Korvella_isInvalid(double x);
/* a when a > b (a < b for min), else b: a NaN in either argument gives b. */
double Korvella_Math_max(double a, double b);
double Korvella_Math_min(double a, double b);
int Korvella_Math_max_i(int a, int b);
int Korvella_Math_min_i(int a, int b);
size_t Korvella_Math_max_size_t(size_t a, size_t b);
size_t Korvella_Math_min_size_t(size_t a, size_t b);
uint64_t Korvella_Math_max_ull(uint64_t a, uint64_t b);
uint64_t Korvella_Math_min_ull(uint64_t a, uint64_t b);
double Korvella_Math_getFloatTypeEpsilon(void);

/* ---- general forms ----------------------------------------------------- */
/* n coefficients; a value or derivative form gives 0 for n < 1 and an
 * integral form gives C. A negative derivative order k counts as 0.
 *
 * polynomial, u = x - x0:
 *   _der                 sum_{i>=k} c_i i!/(i-k)! u^(i-k); 0 for k >= n
 *   _int                 C + sum c_i u^(i+1)/(i+1)
 *   _intDivXBase         antiderivative of P(x)/x: C + d0 ln x + sum_{k>=1} d_k x^k / k,
 *                        d_k the coefficients of P re-expanded in powers of x (any n)
 *   _der1_intDivXBase    P(x)/x
 *   _int_getCoefficients d_i = c_i/(i+1); _int_precalc: C + u sum d_i u^i
 *   _intDivXBase_getCoefficients d[0] = d0, d[k] = d_k/k;
 *                        _intDivXBase_precalc: C + d[0] ln x + x sum_{k>=1} d[k] x^(k-1) (x0 unused)
 *   _der_getCoefficients d[i] = c_i i(i-1)...(i-k+1) for i >= k (lower entries untouched);
 *                        _der_precalc: sum_{i>=k} d[i] u^(i-k)
 *   _der1_intDivXBase_getCoefficients d[k] = d_k; _precalc: d[0]/x + sum_{k>=1} d[k] x^(k-1)
 * inverse polynomial, w = 1/(x - x0): _der has no cut-off in k.
 * relative polynomial, t = x/xr:
 *   _der                 (1/xr^k) sum_{i>=k} c_i i!/(i-k)! t^(i-k)
 *   _int                 C + x sum c_i/(i+1) t^i
 *   _intDivXBase(_)      C + c0 ln x + sum_{i>=1} (c_i/i) t^i (both names, one function)
 *   _intDivX_der         P(x)/x
 *   _int_getCoefficients d_i = c_i/(i+1); _int_precalc: C + x sum d_i t^i
 *   _intDivXBase_getCoefficients d0 = c0, d_i = c_i/i;
 *                        _intDivXBase_precalc: C + d0 ln x + t sum_{i>=1} d_i t^(i-1)
 *   _der_getCoefficients d[i] = c_i i(i-1)...(i-k+1) / xr^k; _der_precalc: sum d[i] t^(i-k)
 * extended relative polynomial: m = n - 2 polynomial terms, pole a = c[n-2], b = c[n-1];
 *   value and derivatives are 0 and _int is C for n < 2; _intDivX is 0 for n < 2.
 *   _int                 C + x sum c_i/(i+1) t^i + a xr ln|t + b|
 *   _intDivX             C + c0 ln x + sum_{i=1}^{m-1} (c_i/i) t^i - (a/b) ln|-b/t - 1|
 *                        (no c0 term for m = 0)
 * flexible forms: sums c_i (x - x0)^e_i and c_i (x/xr)^e_i with real exponents. */

#define KORVELLA_CORRELATION_STEM(form) Korvella_Math_Equation_##form
#define KORVELLA_GENERAL_CORRELATIONS(X)                                                            \
  X(double, polynomial, (const double* c, int n, double x, double x0), poly::value(c, n, x, x0))   \
  X(double, polynomial_der, (const double* c, int n, int k, double x, double x0),                  \
    poly::der(c, n, k, x, x0))                                                                    \
  X(double, polynomial_int, (const double* c, int n, double x, double x0, double C),               \
    poly::integral(c, n, x, x0, C))                                                               \
  X(double, polynomial_intDivXBase, (const double* c, int n, double x, double x0, double C),       \
    poly::intDivXBase(c, n, x, x0, C))                                                            \
  X(double, polynomial_der1_intDivXBase, (const double* c, int n, double x, double x0),            \
    poly::der1IntDivXBase(c, n, x, x0))                                                           \
  X(double, polynomial_int_precalc, (const double* d, int n, double x, double x0, double C),       \
    poly::intPrecalc(d, n, x, x0, C))                                                             \
  X(double, polynomial_intDivXBase_precalc,                                                        \
    (const double* d, int n, double x, double x0, double C),                                       \
    poly::intDivXBasePrecalc(d, n, x, x0, C))                                                     \
  X(double, polynomial_der_precalc, (const double* d, int n, int k, double x, double x0),          \
    poly::derPrecalc(d, n, k, x, x0))                                                             \
  X(double, polynomial_der1_intDivXBase_precalc, (const double* d, int n, double x),               \
    poly::der1IntDivXBasePrecalc(d, n, x))                                                        \
  X(double, inversePolynomial, (const double* c, int n, double x, double x0),                      \
    inverse::value(c, n, x, x0))                                                                  \
  X(double, inversePolynomial_der, (const double* c, int n, int k, double x, double x0),           \
    inverse::der(c, n, k, x, x0))                                                                 \
  X(double, relativePolynomial, (const double* c, int n, double x, double xr),                     \
    relative::value(c, n, x, xr))                                                                 \
  X(double, relativePolynomial_der, (const double* c, int n, int k, double x, double xr),          \
    relative::der(c, n, k, x, xr))                                                                \
  X(double, relativePolynomial_int, (const double* c, int n, double x, double xr, double C),       \
    relative::integral(c, n, x, xr, C))                                                           \
  X(double, relativePolynomial_intDivXBase,                                                        \
    (const double* c, int n, double x, double xr, double C), relative::intDivXBase(c, n, x, xr, C)) \
  X(double, relativePolynomial_intDivXBase_,                                                       \
    (const double* c, int n, double x, double xr, double C), relative::intDivXBase(c, n, x, xr, C)) \
  X(double, relativePolynomial_intDivX_der, (const double* c, int n, double x, double xr),         \
    relative::valueDivX(c, n, x, xr))                                                             \
  X(double, relativePolynomial_int_precalc,                                                        \
    (const double* d, int n, double x, double xr, double C), relative::intPrecalc(d, n, x, xr, C)) \
  X(double, relativePolynomial_intDivXBase_precalc,                                                \
    (const double* d, int n, double x, double xr, double C),                                       \
    relative::intDivXBasePrecalc(d, n, x, xr, C))                                                 \
  X(double, relativePolynomial_der_precalc, (const double* d, int n, int k, double x, double xr),  \
    relative::derPrecalc(d, n, k, x, xr))                                                         \
  X(double, relativePolynomialXTR, (const double* c, int n, double x, double xr),                  \
    xtr::value(c, n, x, xr))                                                                      \
  X(double, relativePolynomialXTR_der, (const double* c, int n, int k, double x, double xr),       \
    xtr::der(c, n, k, x, xr))                                                                     \
  X(double, relativePolynomialXTR_int, (const double* c, int n, double x, double xr, double C),    \
    xtr::integral(c, n, x, xr, C))                                                                \
  X(double, relativePolynomialXTR_intDivX, (const double* c, int n, double x, double xr, double C), \
    xtr::intDivX(c, n, x, xr, C))                                                                 \
  X(double, flexiblePolynomial, (const double* c, const double* e, int n, double x, double x0),    \
    flexible(c, e, n, x - x0))                                                                    \
  X(double, flexibleRelativePolynomial,                                                            \
    (const double* c, const double* e, int n, double x, double xr), flexible(c, e, n, x / xr))

#define KORVELLA_DECLARE_GENERAL_CORRELATION(type, form, params, expression) \
  type KORVELLA_CORRELATION_STEM(form) params;
KORVELLA_GENERAL_CORRELATIONS(KORVELLA_DECLARE_GENERAL_CORRELATION)
#undef KORVELLA_DECLARE_GENERAL_CORRELATION

void Korvella_Math_Equation_polynomial_int_getCoefficients(const double* c, double* d, int n);
void Korvella_Math_Equation_polynomial_intDivXBase_getCoefficients(const double* c, double* d, int n,
                                                                   double x0);
void Korvella_Math_Equation_polynomial_der_getCoefficients(const double* c, double* d, int n, int k);
void Korvella_Math_Equation_polynomial_der1_intDivXBase_getCoefficients(const double* c, double* d,
                                                                        int n, double x0);
void Korvella_Math_Equation_relativePolynomial_int_getCoefficients(const double* c, double* d, int n);
void Korvella_Math_Equation_relativePolynomial_intDivXBase_getCoefficients(const double* c,
                                                                           double* d, int n);
void Korvella_Math_Equation_relativePolynomial_der_getCoefficients(const double* c, double* d, int n,
                                                                   int k, double xr);

/* ---- fixed-order forms ------------------------------------------------- */
/* One table for every fixed-order form: X(return type, name, parameters,
 * C++ expression). The expression is only expanded by the defining source;
 * each form gives the same value as its general form with n = N. */
#define KORVELLA_CORRELATION_ORDERS(X) X(2) X(3) X(4) X(5) X(6) X(7) X(8)

#define KORVELLA_FIXED_ORDER_CORRELATIONS(X, N)                                                     \
  X(double, Korvella_Math_Equation_polynomial_##N, (const double* c, double x, double x0),         \
    poly::value(c, Order<N>{}, x, x0))                                                            \
  X(double, Korvella_Math_Equation_polynomial_der1_##N, (const double* c, double x, double x0),    \
    poly::der(c, Order<N>{}, Order<1>{}, x, x0))                                                  \
  X(double, Korvella_Math_Equation_polynomial_der2_##N, (const double* c, double x, double x0),    \
    poly::der(c, Order<N>{}, Order<2>{}, x, x0))                                                  \
  X(double, Korvella_Math_Equation_polynomial_int_##N,                                             \
    (const double* c, double x, double x0, double C), poly::integral(c, Order<N>{}, x, x0, C))    \
  X(double, Korvella_Math_Equation_polynomial_int_precalc_##N,                                     \
    (const double* d, double x, double x0, double C), poly::intPrecalc(d, Order<N>{}, x, x0, C))  \
  X(double, Korvella_Math_Equation_polynomial_intDivXBase_precalc_##N,                             \
    (const double* d, double x, double x0, double C),                                              \
    poly::intDivXBasePrecalc(d, Order<N>{}, x, x0, C))                                            \
  X(double, Korvella_Math_Equation_polynomial_der1_precalc_##N,                                    \
    (const double* d, double x, double x0), poly::derPrecalc(d, Order<N>{}, Order<1>{}, x, x0))   \
  X(double, Korvella_Math_Equation_polynomial_der2_precalc_##N,                                    \
    (const double* d, double x, double x0), poly::derPrecalc(d, Order<N>{}, Order<2>{}, x, x0))   \
  X(double, Korvella_Math_Equation_polynomial_der1_intDivXBase_precalc_##N,                        \
    (const double* d, double x), poly::der1IntDivXBasePrecalc(d, Order<N>{}, x))                  \
  X(double, Korvella_Math_Equation_inversePolynomial_##N, (const double* c, double x, double x0),  \
    inverse::value(c, Order<N>{}, x, x0))                                                         \
  X(double, Korvella_Math_Equation_inversePolynomial_der1_##N,                                     \
    (const double* c, double x, double x0), inverse::der(c, Order<N>{}, Order<1>{}, x, x0))       \
  X(double, Korvella_Math_Equation_inversePolynomial_der2_##N,                                     \
    (const double* c, double x, double x0), inverse::der(c, Order<N>{}, Order<2>{}, x, x0))       \
  X(double, Korvella_Math_Equation_relativePolynomial_##N, (const double* c, double x, double xr), \
    relative::value(c, Order<N>{}, x, xr))                                                        \
  X(double, Korvella_Math_Equation_relativePolynomial_der1_##N,                                    \
    (const double* c, double x, double xr), relative::der(c, Order<N>{}, Order<1>{}, x, xr))      \
  X(double, Korvella_Math_Equation_relativePolynomial_der2_##N,                                    \
    (const double* c, double x, double xr), relative::der(c, Order<N>{}, Order<2>{}, x, xr))      \
  X(double, Korvella_Math_Equation_relativePolynomial_int_##N,                                     \
    (const double* c, double x, double xr, double C),                                              \
    relative::integral(c, Order<N>{}, x, xr, C))                                                  \
  X(double, Korvella_Math_Equation_relativePolynomial_int_precalc_##N,                             \
    (const double* d, double x, double xr, double C),                                              \
    relative::intPrecalc(d, Order<N>{}, x, xr, C))                                                \
  X(double, Korvella_Math_Equation_relativePolynomial_intDivXBase_##N,                             \
    (const double* c, double x, double xr, double C),                                              \
    relative::intDivXBase(c, Order<N>{}, x, xr, C))                                               \
  X(double, Korvella_Math_Equation_relativePolynomial_intDivXBase_precalc_##N,                     \
    (const double* d, double x, double xr, double C),                                              \
    relative::intDivXBasePrecalc(d, Order<N>{}, x, xr, C))                                        \
  X(double, Korvella_Math_Equation_relativePolynomial_der1_precalc_##N,                            \
    (const double* d, double x, double xr),                                                        \
    relative::derPrecalc(d, Order<N>{}, Order<1>{}, x, xr))                                       \
  X(double, Korvella_Math_Equation_relativePolynomial_der2_precalc_##N,                            \
    (const double* d, double x, double xr),                                                        \
    relative::derPrecalc(d, Order<N>{}, Order<2>{}, x, xr))                                       \
  X(double, Korvella_Math_Equation_relativePolynomial_der1_intDivXBase_##N,                        \
    (const double* c, double x, double xr), relative::valueDivX(c, Order<N>{}, x, xr))            \
  X(double, Korvella_Math_Equation_relativePolynomialXTR_##N,                                      \
    (const double* c, double x, double xr), xtr::value(c, Order<N>{}, x, xr))                     \
  X(double, Korvella_Math_Equation_relativePolynomialXTR_der1_##N,                                 \
    (const double* c, double x, double xr), xtr::der(c, Order<N>{}, Order<1>{}, x, xr))           \
  X(double, Korvella_Math_Equation_relativePolynomialXTR_der2_##N,                                 \
    (const double* c, double x, double xr), xtr::der(c, Order<N>{}, Order<2>{}, x, xr))           \
  X(double, Korvella_Math_Equation_relativePolynomialXTR_int_##N,                                  \
    (const double* c, double x, double xr, double C), xtr::integral(c, Order<N>{}, x, xr, C))     \
  X(double, Korvella_Math_Equation_relativePolynomialXTR_intDivX_##N,                              \
    (const double* c, double x, double xr, double C), xtr::intDivX(c, Order<N>{}, x, xr, C))

#define KORVELLA_DECLARE_CORRELATION(type, name, params, expression) type name params;
#define KORVELLA_DECLARE_CORRELATION_ORDER(N) \
  KORVELLA_FIXED_ORDER_CORRELATIONS(KORVELLA_DECLARE_CORRELATION, N)
KORVELLA_CORRELATION_ORDERS(KORVELLA_DECLARE_CORRELATION_ORDER)
#undef KORVELLA_DECLARE_CORRELATION_ORDER
#undef KORVELLA_DECLARE_CORRELATION

KORVELLA_EXTERN_C_END

#endif
