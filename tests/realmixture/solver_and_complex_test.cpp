// The bracketing root finder and the complex logarithm of the ice equation.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <numbers>

#include "realmixture/complex_math.h"
#include "realmixture/solvers.h"

namespace {

using namespace korvella::realmixture;

double squareMinusTwo(void* calls, double u) {
  ++*static_cast<int*>(calls);
  return u * u - 2.0;
}
double alwaysNaN(void*, double) { return std::numeric_limits<double>::quiet_NaN(); }
// Finite at the ends, NaN inside: the solver must stop rather than go round.
double nanInside(void*, double u) { return u == 0.0 || u == 2.0 ? u - 1.0 : std::nan(""); }
double rootAtUpperEnd(void* calls, double u) {
  ++*static_cast<int*>(calls);
  return u - 3.0;
}
// A step that never settles within the tolerance the caller asked for.
double jump(void*, double u) { return u < 1.0 ? -1.0 : 1.0; }

TEST(SolveNonlinearEq, FindsBracketedRoots) {
  int calls = 0;
  EXPECT_NEAR(solveNonlinearEq(squareMinusTwo, &calls, 0.0, 2.0, 1e-12), std::sqrt(2.0), 3e-12);
  EXPECT_LT(calls, 20);

  calls = 0;
  EXPECT_EQ(solveNonlinearEq(rootAtUpperEnd, &calls, 0.0, 3.0, 1e-12), 3.0);
  EXPECT_EQ(calls, 2);  // the two ends only

  // A discontinuity is narrowed to the tolerance.
  EXPECT_NEAR(solveNonlinearEq(jump, nullptr, 0.0, 2.0, 1e-9), 1.0, 1e-8);
}

TEST(SolveNonlinearEq, RefusesWhatItCannotSolve) {
  int calls = 0;
  // No sign change between the ends.
  EXPECT_TRUE(std::isnan(solveNonlinearEq(squareMinusTwo, &calls, 2.0, 3.0, 1e-12)));
  // Residuals that are not numbers end the search, at the ends or inside,
  // within a bounded time.
  auto run = std::async(std::launch::async, [] {
    return std::isnan(solveNonlinearEq(alwaysNaN, nullptr, 0.0, 1.0, 1e-9)) &&
           std::isnan(solveNonlinearEq(nanInside, nullptr, 0.0, 2.0, 1e-9));
  });
  ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(run.get());
}

TEST(ComplexMath, PrincipalLogarithmAndArithmetic) {
  const Complex minusOne = complex_log(constructComplex(-1.0, 0.0));
  EXPECT_EQ(minusOne.re, 0.0);
  EXPECT_DOUBLE_EQ(minusOne.im, std::numbers::pi);
  const Complex z = complex_log(constructComplex(0.0, -2.0));
  EXPECT_DOUBLE_EQ(z.re, std::log(2.0));
  EXPECT_DOUBLE_EQ(z.im, -std::numbers::pi / 2);

  const Complex a = constructComplex(1.5, -2.0), b = constructComplex(-0.5, 4.0);
  const Complex product = complex_multiply(a, b);
  EXPECT_DOUBLE_EQ(product.re, 1.5 * -0.5 - (-2.0 * 4.0));
  EXPECT_DOUBLE_EQ(product.im, 1.5 * 4.0 + (-2.0 * -0.5));
  const Complex back = complex_divide(product, b);
  EXPECT_DOUBLE_EQ(back.re, a.re);
  EXPECT_DOUBLE_EQ(back.im, a.im);
  EXPECT_EQ(complex_getRealPart(complex_subtract(a, complex_sum(a, b))), -b.re);
}

}  // namespace
