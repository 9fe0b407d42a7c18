// Scalar helpers and the correlation families: fixed orders against the
// general forms, derivatives and integrals against numerical ones, values
// against independent sums.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "numerics/correlations.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Relative closeness with an absolute floor for values near zero.
::testing::AssertionResult close(double expected, double actual, double rel) {
  // Below magnitude 1 the tolerance is absolute, above it relative: with rel = 1e-7 an expected
  // 0.05 allows 1e-7 and an expected 200 allows 2e-5.
  const double tol = rel * std::max(1.0, std::fabs(expected));
  // A NaN on either side makes this comparison false, so it counts as a failure and never slips
  // through as close.
  if (std::fabs(expected - actual) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual
                                       << " (tolerance " << tol << ")";
}

// Five-point central difference of f at x with a relative step.
double numericDerivative(const std::function<double(double)>& f, double x) {
  // The step grows with x to keep x + h distinct from x: 1e-4 at x = 0.3, 0.04 at x = 400.
  // Functions with a pole or a logarithm must be smooth over x - 2h to x + 2h.
  const double h = 1e-4 * std::max(1.0, std::fabs(x));
  // The weights cancel the error terms up to h^3, leaving one of order h^4; the value at x itself
  // drops out.
  return (f(x - 2 * h) - 8 * f(x - h) + 8 * f(x + h) - f(x + 2 * h)) / (12 * h);
}

// Much looser than the limits for direct values, because the difference quotient divides the
// rounding error of f by a small h.
constexpr double kDerivativeTolerance = 1e-7;

// Pastes the suffixes _2 to _8 onto a stem and yields a table of function pointers. Index o
// therefore holds order o + 2, and a family must define all seven orders to be usable here.
#define FIXED(stem) {&stem##_2, &stem##_3, &stem##_4, &stem##_5, &stem##_6, &stem##_7, &stem##_8}
using Fn3 = double (*)(const double*, double, double);
using Fn4 = double (*)(const double*, double, double, double);
using FnD2 = double (*)(const double*, double);
// Has to equal the number of entries in FIXED, since it bounds the loops over those tables.
constexpr int kOrders = 7;  // N = 2 ... 8

// Pins down behaviour that differs from the standard library in places, such as NaN order and the
// sign of zero, so that replacing a helper with a std function does not pass unnoticed.
TEST(ScalarHelpers, EdgeValues) {
  struct InvalidCase {
    double x;
    int invalid;
  };
  // Only the first entry names its type; the element type of the list is deduced from it and the
  // other braces convert to it. Large finite values such as 1e308 count as valid.
  for (const InvalidCase& c : {InvalidCase{0.0, 0}, {-0.0, 0}, {-1e300, 0}, {-1.0, 0},
                               {1e308, 0}, {kNaN, 1}, {kInf, 1}, {-kInf, 1}}) {
    EXPECT_EQ(Korvella_isInvalid(c.x), c.invalid) << c.x;
  }
  // A NaN makes any ordering comparison false, and the helper then returns its second argument.
  // The result thus depends on argument order, unlike std::fmax, which would give 1.0 both times.
  EXPECT_EQ(Korvella_Math_max(kNaN, 1.0), 1.0);
  EXPECT_TRUE(std::isnan(Korvella_Math_max(1.0, kNaN)));
  EXPECT_EQ(Korvella_Math_min(kNaN, 1.0), 1.0);
  EXPECT_TRUE(std::isnan(Korvella_Math_min(1.0, kNaN)));
  EXPECT_EQ(Korvella_Math_max(-2.0, 3.0), 3.0);
  EXPECT_EQ(Korvella_Math_min(-2.0, 3.0), -2.0);
  EXPECT_EQ(Korvella_Math_max_i(-2, 3), 3);
  EXPECT_EQ(Korvella_Math_min_i(-2, 3), -2);
  EXPECT_EQ(Korvella_Math_max_size_t(2, 3), 3u);
  EXPECT_EQ(Korvella_Math_min_size_t(2, 3), 2u);
  // UINT64_MAX cannot be represented in a double or a signed 64-bit integer, so this catches a
  // detour through either.
  EXPECT_EQ(Korvella_Math_max_ull(UINT64_MAX, 1), UINT64_MAX);
  EXPECT_EQ(Korvella_Math_min_ull(UINT64_MAX, 1), 1u);
  // This is 2^-52, the gap between 1.0 and the next double.
  EXPECT_EQ(Korvella_Math_getFloatTypeEpsilon(), 2.220446049250313e-16);

  // The helper returns -0.0 for 0.0. Since -0.0 == 0.0 holds, the comparison alone cannot show
  // this and signbit has to be asked as well.
  const double zeroAbs = Korvella_Math_fabs(0.0);
  EXPECT_EQ(zeroAbs, 0.0);
  EXPECT_TRUE(std::signbit(zeroAbs));
  EXPECT_EQ(Korvella_Math_fabs(-3.5), 3.5);

  struct PowCase {
    double x;
    int n;
    double expected;
  };
  // Exponent 0 gives 1 even for a NaN base, and a negative exponent gives the reciprocal, as in
  // 2^-2 = 0.25. INT_MIN has no positive counterpart in int, so plain negation would overflow; the
  // true result underflows to 0.
  for (const PowCase& c : {PowCase{0.0, 0, 1.0}, {kNaN, 0, 1.0}, {2.0, -2, 0.25}, {3.0, 5, 243.0},
                           {-2.0, 3, -8.0}, {1.5, 10, std::pow(1.5, 10)}, {2.0, INT_MIN, 0.0},
                           {0.5, -7, 128.0}}) {
    EXPECT_TRUE(close(c.expected, Korvella_Math_powd(c.x, c.n), 1e-15)) << c.x << "^" << c.n;
  }
}

// Coefficients of decreasing size so that every term matters at the test points.
const double kC[8] = {1.3, -0.7, 0.25, 0.11, -0.03, 0.004, 0.0007, -0.00005};

// Checks in a chain: a sum written out here confirms the general form, the general form confirms
// the fixed orders, and numerical differentiation links value, derivatives and integrals. An error
// shared by general and fixed forms is thus still caught.
TEST(PolynomialFamily, FixedOrdersDerivativesAndIntegrals) {
  const Fn3 value[] = FIXED(Korvella_Math_Equation_polynomial);
  const Fn3 der1[] = FIXED(Korvella_Math_Equation_polynomial_der1);
  const Fn3 der2[] = FIXED(Korvella_Math_Equation_polynomial_der2);
  const Fn4 integral[] = FIXED(Korvella_Math_Equation_polynomial_int);
  const Fn4 intPre[] = FIXED(Korvella_Math_Equation_polynomial_int_precalc);
  const Fn4 intDivXPre[] = FIXED(Korvella_Math_Equation_polynomial_intDivXBase_precalc);
  const Fn3 der1Pre[] = FIXED(Korvella_Math_Equation_polynomial_der1_precalc);
  const Fn3 der2Pre[] = FIXED(Korvella_Math_Equation_polynomial_der2_precalc);
  const FnD2 divXPre[] = FIXED(Korvella_Math_Equation_polynomial_der1_intDivXBase_precalc);
  // The points used below lie on both sides of x0, so negative powers bases x - x0 are covered
  // too. C is the value that the integral takes at x0.
  const double x0 = 2.5, C = 7.0;
  for (int o = 0; o < kOrders; ++o) {
    const int n = o + 2;
    for (double x : {0.3, 3.1, 6.0}) {
      SCOPED_TRACE(testing::Message() << "N=" << n << " x=" << x);
      double independent = 0;
      // For n = 2 and x = 3.1 this is 1.3 - 0.7 * 0.6 = 0.88.
      for (int i = 0; i < n; ++i) independent += kC[i] * std::pow(x - x0, i);
      const double p = Korvella_Math_Equation_polynomial(kC, n, x, x0);
      EXPECT_TRUE(close(independent, p, 1e-13));
      // EXPECT_DOUBLE_EQ accepts a difference of 4 units in the last place, so a fixed order must
      // compute practically the same as the general form.
      EXPECT_DOUBLE_EQ(value[o](kC, x, x0), p);

      auto general = [&](double xx) { return Korvella_Math_Equation_polynomial(kC, n, xx, x0); };
      auto d1 = [&](double xx) { return der1[o](kC, xx, x0); };
      EXPECT_TRUE(close(numericDerivative(general, x), d1(x), kDerivativeTolerance));
      // Differentiates the first derivative, which the line before has just confirmed, rather than
      // differencing the value twice and losing digits.
      EXPECT_TRUE(close(numericDerivative(d1, x), der2[o](kC, x, x0), kDerivativeTolerance));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_polynomial_der(kC, n, 1, x, x0), d1(x));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_polynomial_der(kC, n, 2, x, x0), der2[o](kC, x, x0));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_polynomial_der(kC, n, 0, x, x0), p);
      // n coefficients give degree n - 1, so the n-th derivative is exactly zero, while order 0
      // returns the value itself.
      EXPECT_EQ(Korvella_Math_Equation_polynomial_der(kC, n, n, x, x0), 0.0);

      auto in = [&](double xx) { return Korvella_Math_Equation_polynomial_int(kC, n, xx, x0, C); };
      EXPECT_DOUBLE_EQ(integral[o](kC, x, x0, C), in(x));
      EXPECT_TRUE(close(p, numericDerivative(in, x), kDerivativeTolerance));
      EXPECT_DOUBLE_EQ(in(x0), C);

      // An antiderivative of p(x) / x. It contains ln x, so the test points have to be positive.
      auto divX = [&](double xx) {
        return Korvella_Math_Equation_polynomial_intDivXBase(kC, n, xx, x0, C);
      };
      EXPECT_TRUE(close(p / x, numericDerivative(divX, x), kDerivativeTolerance));
      // Despite its name, this function yields the integrand p / x directly and needs no C.
      EXPECT_TRUE(close(p / x, Korvella_Math_Equation_polynomial_der1_intDivXBase(kC, n, x, x0), 1e-12));

      // One buffer serves all the precalculated forms. Each getCoefficients call replaces its
      // contents, so every check must follow the call that fills d for it; mixing up the order
      // would feed one form the coefficients of another.
      double d[8] = {};
      Korvella_Math_Equation_polynomial_int_getCoefficients(kC, d, n);
      EXPECT_DOUBLE_EQ(intPre[o](d, x, x0, C), in(x));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_polynomial_int_precalc(d, n, x, x0, C), in(x));
      // Dividing by x calls for powers of x instead of x - x0, so x0 already goes into the
      // coefficients here. The results are compared with a tolerance rather than to the last
      // digits.
      Korvella_Math_Equation_polynomial_intDivXBase_getCoefficients(kC, d, n, x0);
      EXPECT_TRUE(close(divX(x), intDivXPre[o](d, x, x0, C), 1e-13));
      EXPECT_TRUE(close(divX(x), Korvella_Math_Equation_polynomial_intDivXBase_precalc(d, n, x, x0, C), 1e-13));
      Korvella_Math_Equation_polynomial_der1_intDivXBase_getCoefficients(kC, d, n, x0);
      // These functions take only d and x, because x0 has been absorbed completely into the
      // coefficients.
      EXPECT_TRUE(close(p / x, divXPre[o](d, x), 1e-12));
      EXPECT_TRUE(close(p / x, Korvella_Math_Equation_polynomial_der1_intDivXBase_precalc(d, n, x), 1e-12));
      Korvella_Math_Equation_polynomial_der_getCoefficients(kC, d, n, 1);
      EXPECT_DOUBLE_EQ(der1Pre[o](d, x, x0), d1(x));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_polynomial_der_precalc(d, n, 1, x, x0), d1(x));
      // The coefficients depend on the derivative order, so those of order 1 cannot be reused for
      // the second derivative.
      Korvella_Math_Equation_polynomial_der_getCoefficients(kC, d, n, 2);
      EXPECT_DOUBLE_EQ(der2Pre[o](d, x, x0), der2[o](kC, x, x0));
    }
  }
}

TEST(PolynomialFamily, LimitsAndReexpansion) {
  const double x = 1.7, x0 = 0.4, C = -2.0;
  // With no coefficients the sum is empty: the value is 0 and the integrals reduce to C.
  EXPECT_EQ(Korvella_Math_Equation_polynomial(kC, 0, x, x0), 0.0);
  EXPECT_EQ(Korvella_Math_Equation_polynomial_int(kC, 0, x, x0, C), C);
  EXPECT_EQ(Korvella_Math_Equation_polynomial_intDivXBase(kC, 0, x, x0, C), C);
  // The derivative order equals n, so the result is 0 and the raw kC can be passed in place of
  // prepared coefficients.
  EXPECT_EQ(Korvella_Math_Equation_polynomial_der_precalc(kC, 3, 3, x, x0), 0.0);
  // The lowest orders end in constants: a line has slope c1, a parabola the second derivative 2
  // c2, and a line none.
  EXPECT_EQ(Korvella_Math_Equation_polynomial_der1_2(kC, x, x0), kC[1]);
  EXPECT_EQ(Korvella_Math_Equation_polynomial_der2_3(kC, x, x0), 2 * kC[2]);
  EXPECT_EQ(Korvella_Math_Equation_polynomial_der2_2(kC, x, x0), 0.0);

  // With x0 = 0 no re-expansion happens: c0 ln x + sum c_i x^i / i + C.
  double direct = C + kC[0] * std::log(x);
  // For i >= 1 the term c_i x^(i-1) integrates to c_i x^i / i; only c0 / x gives the logarithm
  // above.
  for (int i = 1; i < 8; ++i) direct += kC[i] * std::pow(x, i) / i;
  EXPECT_TRUE(close(direct, Korvella_Math_Equation_polynomial_intDivXBase(kC, 8, x, 0.0, C), 1e-14));

  // More coefficients than a fixed binomial row would hold.
  std::vector<double> many(26);
  // Alternating, slowly falling values 1, -1/2, 1/3 and so on keep the high powers from vanishing
  // in the sum.
  for (size_t i = 0; i < many.size(); ++i) many[i] = 1.0 / (i + 1.0) * (i % 2 ? -1 : 1);
  const int n = static_cast<int>(many.size());
  // x0 = 0.2 is deliberately not zero, because only then are the 26 terms re-expanded in powers of
  // x.
  auto divX = [&](double xx) {
    return Korvella_Math_Equation_polynomial_intDivXBase(many.data(), n, xx, 0.2, C);
  };
  EXPECT_TRUE(close(Korvella_Math_Equation_polynomial(many.data(), n, 1.3, 0.2) / 1.3,
                    numericDerivative(divX, 1.3), kDerivativeTolerance));
}

// The terms are c_i (x - x0)^-i, so x0 is a pole and all test points stay above it. For n = 2 and
// x = 152 the value is 1.3 - 0.7 / 2 = 0.95.
TEST(InversePolynomialFamily, FixedOrdersAndDerivatives) {
  const Fn3 value[] = FIXED(Korvella_Math_Equation_inversePolynomial);
  const Fn3 der1[] = FIXED(Korvella_Math_Equation_inversePolynomial_der1);
  const Fn3 der2[] = FIXED(Korvella_Math_Equation_inversePolynomial_der2);
  const double x0 = 150.0;
  for (int o = 0; o < kOrders; ++o) {
    const int n = o + 2;
    // At 152 the difference step is 0.0152, so the outermost points are about 0.03 away and remain
    // well clear of the pole at 150.
    for (double x : {152.0, 200.0, 400.0}) {
      SCOPED_TRACE(testing::Message() << "N=" << n << " x=" << x);
      double independent = 0;
      for (int i = 0; i < n; ++i) independent += kC[i] * std::pow(x - x0, -i);
      const double p = Korvella_Math_Equation_inversePolynomial(kC, n, x, x0);
      EXPECT_TRUE(close(independent, p, 1e-13));
      EXPECT_DOUBLE_EQ(value[o](kC, x, x0), p);
      auto general = [&](double xx) { return Korvella_Math_Equation_inversePolynomial(kC, n, xx, x0); };
      auto d1 = [&](double xx) { return der1[o](kC, xx, x0); };
      auto d2 = [&](double xx) { return der2[o](kC, xx, x0); };
      EXPECT_TRUE(close(numericDerivative(general, x), d1(x), kDerivativeTolerance));
      EXPECT_TRUE(close(numericDerivative(d1, x), d2(x), kDerivativeTolerance));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_inversePolynomial_der(kC, n, 1, x, x0), d1(x));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_inversePolynomial_der(kC, n, 2, x, x0), d2(x));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_inversePolynomial_der(kC, n, 0, x, x0), p);
      // no cut-off: every derivative order of a term in w is non-zero
      auto d3 = [&](double xx) { return Korvella_Math_Equation_inversePolynomial_der(kC, n, 3, xx, x0); };
      EXPECT_TRUE(close(numericDerivative(d2, x), d3(x), kDerivativeTolerance));
    }
  }
  // With n = 0 not even the constant term is added.
  EXPECT_EQ(Korvella_Math_Equation_inversePolynomial(kC, 0, 3.0, 1.0), 0.0);
}

// The terms are c_i (x / xr)^i. Derivatives and integrals are taken over x and not over the ratio,
// so factors of xr must appear in them; the numerical derivatives would expose a missing one.
TEST(RelativePolynomialFamily, FixedOrdersDerivativesAndIntegrals) {
  const Fn3 value[] = FIXED(Korvella_Math_Equation_relativePolynomial);
  const Fn3 der1[] = FIXED(Korvella_Math_Equation_relativePolynomial_der1);
  const Fn3 der2[] = FIXED(Korvella_Math_Equation_relativePolynomial_der2);
  const Fn4 integral[] = FIXED(Korvella_Math_Equation_relativePolynomial_int);
  const Fn4 intPre[] = FIXED(Korvella_Math_Equation_relativePolynomial_int_precalc);
  const Fn4 intDivX[] = FIXED(Korvella_Math_Equation_relativePolynomial_intDivXBase);
  const Fn4 intDivXPre[] = FIXED(Korvella_Math_Equation_relativePolynomial_intDivXBase_precalc);
  const Fn3 der1Pre[] = FIXED(Korvella_Math_Equation_relativePolynomial_der1_precalc);
  const Fn3 der2Pre[] = FIXED(Korvella_Math_Equation_relativePolynomial_der2_precalc);
  const Fn3 divX[] = FIXED(Korvella_Math_Equation_relativePolynomial_der1_intDivXBase);
  const double xr = 300.0, C = 11.0;
  for (int o = 0; o < kOrders; ++o) {
    const int n = o + 2;
    // The ratios are 0.4, 1 and 2.6. At 1 all powers are equal and the value is the plain sum of
    // the coefficients; for n = 2 the ratio 0.4 gives 1.3 - 0.28 = 1.02.
    for (double x : {120.0, 300.0, 780.0}) {
      SCOPED_TRACE(testing::Message() << "N=" << n << " x=" << x);
      double independent = 0;
      for (int i = 0; i < n; ++i) independent += kC[i] * std::pow(x / xr, i);
      const double p = Korvella_Math_Equation_relativePolynomial(kC, n, x, xr);
      EXPECT_TRUE(close(independent, p, 1e-13));
      EXPECT_DOUBLE_EQ(value[o](kC, x, xr), p);

      auto general = [&](double xx) { return Korvella_Math_Equation_relativePolynomial(kC, n, xx, xr); };
      auto d1 = [&](double xx) { return der1[o](kC, xx, xr); };
      EXPECT_TRUE(close(numericDerivative(general, x), d1(x), kDerivativeTolerance));
      EXPECT_TRUE(close(numericDerivative(d1, x), der2[o](kC, x, xr), kDerivativeTolerance));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_relativePolynomial_der(kC, n, 1, x, xr), d1(x));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_relativePolynomial_der(kC, n, 2, x, xr), der2[o](kC, x, xr));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_relativePolynomial_der(kC, n, 0, x, xr), p);
      EXPECT_EQ(Korvella_Math_Equation_relativePolynomial_der(kC, n, n, x, xr), 0.0);

      auto in = [&](double xx) { return Korvella_Math_Equation_relativePolynomial_int(kC, n, xx, xr, C); };
      EXPECT_DOUBLE_EQ(integral[o](kC, x, xr, C), in(x));
      EXPECT_TRUE(close(p, numericDerivative(in, x), kDerivativeTolerance));
      auto inDivX = [&](double xx) {
        return Korvella_Math_Equation_relativePolynomial_intDivXBase(kC, n, xx, xr, C);
      };
      EXPECT_DOUBLE_EQ(intDivX[o](kC, x, xr, C), inDivX(x));
      // The variant with the trailing underscore must agree with the one without.
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_relativePolynomial_intDivXBase_(kC, n, x, xr, C), inDivX(x));
      EXPECT_TRUE(close(p / x, numericDerivative(inDivX, x), kDerivativeTolerance));
      EXPECT_TRUE(close(p / x, divX[o](kC, x, xr), 1e-13));
      EXPECT_TRUE(close(p / x, Korvella_Math_Equation_relativePolynomial_intDivX_der(kC, n, x, xr), 1e-13));

      double d[8] = {};
      Korvella_Math_Equation_relativePolynomial_int_getCoefficients(kC, d, n);
      EXPECT_DOUBLE_EQ(intPre[o](d, x, xr, C), in(x));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_relativePolynomial_int_precalc(d, n, x, xr, C), in(x));
      // No reference value is needed, unlike in the polynomial family: x / xr has no offset, so
      // dividing by x merely lowers each power and no re-expansion arises.
      Korvella_Math_Equation_relativePolynomial_intDivXBase_getCoefficients(kC, d, n);
      EXPECT_DOUBLE_EQ(intDivXPre[o](d, x, xr, C), inDivX(x));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_relativePolynomial_intDivXBase_precalc(d, n, x, xr, C), inDivX(x));
      // Each derivative over x brings a factor 1 / xr, which is why the reference value is an
      // input here. The buffer has to be filled again for order 2 below.
      Korvella_Math_Equation_relativePolynomial_der_getCoefficients(kC, d, n, 1, xr);
      EXPECT_TRUE(close(d1(x), der1Pre[o](d, x, xr), 1e-14));
      EXPECT_TRUE(close(d1(x), Korvella_Math_Equation_relativePolynomial_der_precalc(d, n, 1, x, xr), 1e-14));
      Korvella_Math_Equation_relativePolynomial_der_getCoefficients(kC, d, n, 2, xr);
      EXPECT_TRUE(close(der2[o](kC, x, xr), der2Pre[o](d, x, xr), 1e-14));
    }
  }
  EXPECT_EQ(Korvella_Math_Equation_relativePolynomial_int(kC, 0, 2.0, 1.0, 5.0), 5.0);
}

// The last two of the n coefficients form a term a / (t + b) with t = x / xr, and the n - 2 before
// them a polynomial in t. For n = 2 only the pole term remains: at x = 70 it is 0.8 / (0.7 - 0.5)
// = 4.
TEST(ExtendedRelativePolynomialFamily, FixedOrdersDerivativesAndIntegralsOnBothSidesOfThePole) {
  const Fn3 value[] = FIXED(Korvella_Math_Equation_relativePolynomialXTR);
  const Fn3 der1[] = FIXED(Korvella_Math_Equation_relativePolynomialXTR_der1);
  const Fn3 der2[] = FIXED(Korvella_Math_Equation_relativePolynomialXTR_der2);
  const Fn4 integral[] = FIXED(Korvella_Math_Equation_relativePolynomialXTR_int);
  const Fn4 intDivX[] = FIXED(Korvella_Math_Equation_relativePolynomialXTR_intDivX);
  const double xr = 100.0, C = 3.0;
  for (int o = 0; o < kOrders; ++o) {
    const int n = o + 2;
    // the pole term is the last two coefficients: a/(t + b) with b = -0.5, pole at x = 50
    double c[8];
    // Leaves the last two slots for the pole term; with n = 2 nothing is copied.
    for (int i = 0; i < n - 2; ++i) c[i] = kC[i];
    c[n - 2] = 0.8;
    c[n - 1] = -0.5;
    // Two points lie on each side of the pole at 50. To the left t + b is negative, so a logarithm
    // of it without the absolute value would give NaN there.
    for (double x : {20.0, 35.0, 70.0, 250.0}) {
      SCOPED_TRACE(testing::Message() << "N=" << n << " x=" << x);
      const double t = x / xr;
      double independent = c[n - 2] / (t + c[n - 1]);
      for (int i = 0; i < n - 2; ++i) independent += c[i] * std::pow(t, i);
      const double p = Korvella_Math_Equation_relativePolynomialXTR(c, n, x, xr);
      EXPECT_TRUE(close(independent, p, 1e-13));
      EXPECT_DOUBLE_EQ(value[o](c, x, xr), p);

      auto general = [&](double xx) { return Korvella_Math_Equation_relativePolynomialXTR(c, n, xx, xr); };
      auto d1 = [&](double xx) { return der1[o](c, xx, xr); };
      auto d2 = [&](double xx) { return der2[o](c, xx, xr); };
      EXPECT_TRUE(close(numericDerivative(general, x), d1(x), kDerivativeTolerance));
      EXPECT_TRUE(close(numericDerivative(d1, x), d2(x), kDerivativeTolerance));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_relativePolynomialXTR_der(c, n, 1, x, xr), d1(x));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_relativePolynomialXTR_der(c, n, 2, x, xr), d2(x));
      EXPECT_DOUBLE_EQ(Korvella_Math_Equation_relativePolynomialXTR_der(c, n, 0, x, xr), p);
      auto d3 = [&](double xx) { return Korvella_Math_Equation_relativePolynomialXTR_der(c, n, 3, xx, xr); };
      // The pole term has non-zero derivatives of every order, so the general form must not cut
      // off at order n; for n = 2 and 3 this third derivative would then be lost.
      EXPECT_TRUE(close(numericDerivative(d2, x), d3(x), kDerivativeTolerance));

      auto in = [&](double xx) { return Korvella_Math_Equation_relativePolynomialXTR_int(c, n, xx, xr, C); };
      EXPECT_DOUBLE_EQ(integral[o](c, x, xr, C), in(x));
      EXPECT_TRUE(close(p, numericDerivative(in, x), kDerivativeTolerance));
      // The fixed orders stay defined where t + b > 0, like the general form.
      auto inDivX = [&](double xx) {
        return Korvella_Math_Equation_relativePolynomialXTR_intDivX(c, n, xx, xr, C);
      };
      // Separate from the comparison below so that a NaN is reported as such.
      EXPECT_FALSE(std::isnan(intDivX[o](c, x, xr, C)));
      EXPECT_DOUBLE_EQ(intDivX[o](c, x, xr, C), inDivX(x));
      EXPECT_TRUE(close(p / x, numericDerivative(inDivX, x), kDerivativeTolerance));
    }
  }
  // One coefficient is too few for the pole term, so nothing is evaluated. The two integrals
  // differ here: the plain one returns C = 5, the one divided by x returns 0.
  EXPECT_EQ(Korvella_Math_Equation_relativePolynomialXTR(kC, 1, 2.0, 1.0), 0.0);
  EXPECT_EQ(Korvella_Math_Equation_relativePolynomialXTR_int(kC, 1, 2.0, 1.0, 5.0), 5.0);
  EXPECT_EQ(Korvella_Math_Equation_relativePolynomialXTR_intDivX(kC, 1, 2.0, 1.0, 5.0), 0.0);
}

// The exponents come from a second array and may be fractional or negative, so the base x - x0 or
// x / xr has to be positive: std::pow of a negative base with a fractional exponent is NaN.
TEST(FlexiblePolynomials, ArbitraryExponents) {
  const double c[] = {2.0, -1.0, 0.5};
  const double e[] = {0.5, 1.5, -1.0};
  const double x = 7.0, x0 = 3.0, xr = 2.0;
  // The base is 7 - 3 = 4, which gives 2 * 4^0.5 = 4, then -(4^1.5) = -8 and 0.5 / 4 = 0.125,
  // together -3.875.
  EXPECT_TRUE(close(2.0 * 2.0 - 8.0 + 0.125,
                    Korvella_Math_Equation_flexiblePolynomial(c, e, 3, x, x0), 1e-15));
  // The relative form uses the ratio 7 / 2 = 3.5 as its base, with the same coefficients and
  // exponents.
  const double t = x / xr;
  EXPECT_TRUE(close(2.0 * std::sqrt(t) - std::pow(t, 1.5) + 0.5 / t,
                    Korvella_Math_Equation_flexibleRelativePolynomial(c, e, 3, x, xr), 1e-15));
}

}  // namespace
