// One-dimensional cubic splines: construction under each end condition and
// evaluation inside and outside the knot range.
#include "numerics/splines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Lies above the 9.9e29 limit that the tests probe below, so as an end slope it asks for a natural
// end (zero second derivative). NR_spline_newBoundary reads the same size of number as "not given"
// for its extra point and for its start curvature too.
constexpr double kNatural = 1e30;

// p(x) = 2 - x + 0.5 x^2 - 0.25 x^3 and its derivatives.
double cubic(double x) { return 2.0 - x + 0.5 * x * x - 0.25 * x * x * x; }
double cubic1(double x) { return -1.0 + x - 0.75 * x * x; }
double cubic2(double x) { return 1.0 - 1.5 * x; }

// Uneven knots so that nothing relies on equal spacing.
const std::vector<double> kKnots = {-1.0, -0.3, 0.4, 0.9, 2.0, 2.2, 3.5};

std::vector<double> sample(double (*f)(double), const std::vector<double>& x) {
  std::vector<double> y;
  for (double v : x) y.push_back(f(v));
  return y;
}

TEST(CubicSpline, ClampedSplineReproducesACubicEverywhere) {
  const auto& x = kKnots;
  const auto y = sample(cubic, x);
  const int n = static_cast<int>(x.size());
  std::vector<double> y2(n), dy(n), y2b(n);
  // With both end slopes taken from the cubic, the interpolating spline is unique and must be the
  // cubic itself, so the tolerances only cover rounding. Natural ends would not do: cubic2 is 2.5
  // at x = -1 and -4.25 at x = 3.5.
  NR_spline(x.data(), y.data(), n, cubic1(x.front()), cubic1(x.back()), y2.data());
  NR_spline_1st_and_2nd(x.data(), y.data(), n, cubic1(x.front()), cubic1(x.back()), dy.data(),
                        y2b.data());
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(y2[i], cubic2(x[i]), 1e-12) << i;
    EXPECT_NEAR(y2b[i], cubic2(x[i]), 1e-12) << i;
    EXPECT_NEAR(dy[i], cubic1(x[i]), 1e-12) << i;
  }
  // Inside, on knots and beyond both ends (the end cubics are extended).
  for (double x0 : {-2.0, -1.0, -0.65, 0.4, 1.7, 2.1, 3.5, 5.0}) {
    double v = 0, d = 0, s = 0;
    NR_splint(x.data(), y.data(), y2.data(), n, &v, x0);
    EXPECT_NEAR(v, cubic(x0), 1e-11) << x0;
    NR_splint_1st(x.data(), y.data(), y2.data(), n, &v, &d, x0);
    EXPECT_NEAR(d, cubic1(x0), 1e-11) << x0;
    NR_splint_1st_and_2nd(x.data(), y.data(), y2.data(), n, &v, &d, x0, &s);
    EXPECT_NEAR(v, cubic(x0), 1e-11) << x0;
    EXPECT_NEAR(d, cubic1(x0), 1e-11) << x0;
    EXPECT_NEAR(s, cubic2(x0), 1e-11) << x0;
  }
}

TEST(CubicSpline, NaturalSplineMatchesHandSolution) {
  // Natural spline through (0,0), (1,1), (2,0): 4 M1 = 6 (-1 - 1), M1 = -3, so
  // y(0.5) = 0.5 + (0.125 - 0.5)(-3)/6 = 0.6875 and y'(0) = 1 - (-3)/6 = 1.5.
  const double x[] = {0.0, 1.0, 2.0};
  const double y[] = {0.0, 1.0, 0.0};
  double y2[3], dy[3];
  NR_spline_1st_and_2nd(x, y, 3, kNatural, kNatural, dy, y2);
  EXPECT_DOUBLE_EQ(y2[0], 0.0);
  EXPECT_DOUBLE_EQ(y2[1], -3.0);
  EXPECT_DOUBLE_EQ(y2[2], 0.0);
  EXPECT_DOUBLE_EQ(dy[0], 1.5);
  // The data are symmetric about x = 1, so the slope there vanishes: 1 + (2 * -3 + 0)/6 = 0.
  EXPECT_DOUBLE_EQ(dy[1], 0.0);
  EXPECT_DOUBLE_EQ(dy[2], -1.5);
  double v = 0;
  NR_splint(x, y, y2, 3, &v, 0.5);
  EXPECT_DOUBLE_EQ(v, 0.6875);
}

TEST(CubicSpline, TwoNaturalKnotsGiveTheSecant) {
  const double x[] = {1.0, 3.0};
  const double y[] = {2.0, 7.0};
  // Filled with 9 beforehand so that an element the routine leaves unwritten fails the checks. The
  // expected slope is (7 - 2)/(3 - 1) = 2.5, and it also holds at x0 = 0 and 4, outside the knots.
  double y2[2] = {9, 9}, dy[2] = {9, 9};
  NR_spline_1st_and_2nd(x, y, 2, kNatural, kNatural, dy, y2);
  EXPECT_EQ(y2[0], 0.0);
  EXPECT_EQ(y2[1], 0.0);
  EXPECT_DOUBLE_EQ(dy[0], 2.5);
  EXPECT_DOUBLE_EQ(dy[1], 2.5);
  for (double x0 : {0.0, 1.5, 3.0, 4.0}) {
    double v = 0, d = 0;
    NR_splint_1st(x, y, y2, 2, &v, &d, x0);
    EXPECT_DOUBLE_EQ(v, 2.0 + 2.5 * (x0 - 1.0));
    EXPECT_DOUBLE_EQ(d, 2.5);
  }
}

TEST(CubicSpline, SlopeOfExactlyTheLimitIsAGivenSlope) {
  const double x[] = {0.0, 1.0};
  const double y[] = {0.0, 1.0};
  double y2[2];
  // The limit itself still counts as a slope: with the other end natural, y2[0] = 3 * (1 -
  // 9.9e29), far from zero. The next larger double, used below, already switches the end to
  // natural, and the two-knot spline becomes a straight line.
  NR_spline(x, y, 2, 9.9e29, kNatural, y2);
  EXPECT_NE(y2[0], 0.0);
  NR_spline(x, y, 2, std::nextafter(9.9e29, 1e31), kNatural, y2);
  EXPECT_EQ(y2[0], 0.0);
  EXPECT_EQ(y2[1], 0.0);
}

TEST(CubicSpline, DecreasingAbscissaeMatchTheReversedSpline) {
  const double xd[] = {5.0, 4.0, 3.0, 2.0, 1.0};
  const double yd[] = {1.0, -2.0, 0.5, 3.0, 2.0};
  double xi[5], yi[5];
  for (int i = 0; i < 5; ++i) {
    xi[i] = xd[4 - i];
    yi[i] = yd[4 - i];
  }
  // Slope 0.7 at x = 5 and natural at x = 1, in each array's own order.
  double y2d[5], y2i[5];
  // Reversing the arrays swaps which argument holds the slope but not its sign, because dy/dx does
  // not depend on the order of the knots.
  NR_spline(xd, yd, 5, 0.7, kNatural, y2d);
  NR_spline(xi, yi, 5, kNatural, 0.7, y2i);
  for (double x0 : {0.5, 1.0, 1.3, 2.0, 2.7, 3.5, 4.99, 5.0, 6.0}) {
    double vd = 0, dd = 0, vi = 0, di = 0;
    NR_splint_1st(xd, yd, y2d, 5, &vd, &dd, x0);
    NR_splint_1st(xi, yi, y2i, 5, &vi, &di, x0);
    EXPECT_NEAR(vd, vi, 1e-13) << x0;
    EXPECT_NEAR(dd, di, 1e-13) << x0;
  }
}

TEST(CubicSpline, IndexFormsAgreeWithTheSearch) {
  const auto& x = kKnots;
  const std::vector<double> y = {0.3, 1.0, -0.5, 2.0, 2.5, 2.4, 0.0};
  const int n = static_cast<int>(x.size());
  std::vector<double> y2(n);
  NR_spline(x.data(), y.data(), n, kNatural, -1.0, y2.data());
  for (int k = 0; k < n - 1; ++k) {
    // A point 70 % of the way into interval k, so the search has to settle on that same k. The
    // comparisons are exact, not within a tolerance: both forms must evaluate the cubic to the
    // same bits.
    const double x0 = 0.3 * x[k] + 0.7 * x[k + 1];
    double v = 0, d = 0, s = 0, vk = 0, dk = 0, sk = 0;
    NR_splint_1st_and_2nd(x.data(), y.data(), y2.data(), n, &v, &d, x0, &s);
    NR_splint_index_1st(x.data(), y.data(), y2.data(), k, &vk, &dk, x0);
    EXPECT_EQ(v, vk);
    EXPECT_EQ(d, dk);
    NR_splint_index_1st_and_2nd(x.data(), y.data(), y2.data(), k, &vk, &dk, x0, &sk);
    EXPECT_EQ(s, sk);
  }
}

TEST(CubicSpline, NewBoundaryStartConditions) {
  const auto& x = kKnots;
  const std::vector<double> y = {0.3, 1.0, -0.5, 2.0, 2.5, 2.4, 0.0};
  const int n = static_cast<int>(x.size());
  std::vector<double> y2nat(n), dynat(n), y2(n), dy(n);
  NR_spline_1st_and_2nd(x.data(), y.data(), n, kNatural, kNatural, dynat.data(), y2nat.data());

  // A point on the natural spline inside the first interval gives it back.
  double yb = 0;
  // The value at -0.8, between the knots -1.0 and -0.3, stands in for the missing condition at the
  // first end. Together with the natural last end it leaves one possible spline, the natural one
  // it was read from.
  NR_splint(x.data(), y.data(), y2nat.data(), n, &yb, -0.8);
  NR_spline_newBoundary(x.data(), y.data(), n, -0.8, yb, kNatural, kNatural, kNatural, dy.data(),
                        y2.data());
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(y2[i], y2nat[i], 1e-12) << i;
    EXPECT_NEAR(dy[i], dynat[i], 1e-12) << i;
  }

  // A prescribed second derivative at the first knot.
  NR_spline_newBoundary(x.data(), y.data(), n, 1e30, 0.0, kNatural, 2.5, kNatural, dy.data(),
                        y2.data());
  // An abscissa of 1e30 means there is no extra point, so the given curvature 2.5 becomes y2[0]
  // unchanged.
  EXPECT_DOUBLE_EQ(y2[0], 2.5);
  EXPECT_EQ(y2[n - 1], 0.0);

  // No point and no curvature: the slope yp1 is used as in NR_spline.
  std::vector<double> y2ref(n);
  NR_spline(x.data(), y.data(), n, 0.4, -2.0, y2ref.data());
  // With point and curvature both switched off by 1e30, the order of choice is visible: point
  // first, then curvature, then slope.
  NR_spline_newBoundary(x.data(), y.data(), n, 1e30, 0.0, 0.4, 1e30, -2.0, dy.data(), y2.data());
  for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(y2[i], y2ref[i]) << i;
}

TEST(CubicSpline, NewBoundaryPointOutsideTheFirstIntervalPinsACubic) {
  // The cubic itself satisfies every condition, so the spline must be it.
  const auto& x = kKnots;
  const auto y = sample(cubic, x);
  const int n = static_cast<int>(x.size());
  std::vector<double> y2(n), dy(n);
  const double xb = -0.1;  // inside the second interval
  // The point at -0.1 lies between the knots -0.3 and 0.4, so its condition involves the second
  // derivatives at the second and third knots, not the first. The start slope and curvature are
  // passed as not given; treating the start as natural would force y2[0] to 0, where the cubic
  // needs 2.5.
  NR_spline_newBoundary(x.data(), y.data(), n, xb, cubic(xb), kNatural, kNatural, cubic1(x.back()),
                        dy.data(), y2.data());
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(y2[i], cubic2(x[i]), 1e-11) << i;
    EXPECT_NEAR(dy[i], cubic1(x[i]), 1e-11) << i;
  }
}

TEST(CubicSpline, NewBoundaryPointOnAKnotFallsBackToTheNextCondition) {
  const double x[] = {0.0, 1.0, 2.0};
  const double y[] = {0.0, 1.0, 0.0};
  double y2[3], dy[3];
  // The point sits on the first knot but asks for 5 where the knot value is 0. On a knot the
  // spline's value does not depend on the second derivatives, so the point cannot fix them and the
  // curvature 1.0 is used instead. The middle equation 1 + 4 M1 + 0 = -12 then gives M1 = -3.25;
  // the finite check below catches a division by the vanished coefficient.
  NR_spline_newBoundary(x, y, 3, 0.0, 5.0, kNatural, 1.0, kNatural, dy, y2);
  EXPECT_DOUBLE_EQ(y2[0], 1.0);
  for (double v : y2) EXPECT_TRUE(std::isfinite(v));
}

TEST(CubicSpline, SingleKnotIsAConstant) {
  const double x[] = {2.0};
  const double y[] = {4.0};
  double y2[1] = {7}, dy[1] = {7};
  // One knot has no interval, so the end slopes of 1.0 are ignored and both outputs are set to
  // zero.
  NR_spline_1st_and_2nd(x, y, 1, 1.0, 1.0, dy, y2);
  EXPECT_EQ(y2[0], 0.0);
  EXPECT_EQ(dy[0], 0.0);
  // Starting d at 1 shows that the evaluation really writes the zero slope.
  double v = 0, d = 1;
  NR_splint_1st(x, y, y2, 1, &v, &d, 10.0);
  EXPECT_EQ(v, 4.0);
  EXPECT_EQ(d, 0.0);
}

TEST(CubicSpline, LongTablesUseHeapWorkSpace) {
  // More knots than the stack work space holds.
  const int n = 1000;
  std::vector<double> x(n), y(n), y2(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 0.01 * i;
    y[i] = cubic(x[i]);
  }
  NR_spline(x.data(), y.data(), n, cubic1(x[0]), cubic1(x[n - 1]), y2.data());
  double v = 0;
  // 7.777 falls between knots 777 and 778 (7.77 and 7.78), deep in the table, so the whole
  // elimination and back substitution must have worked across the larger work space.
  NR_splint(x.data(), y.data(), y2.data(), n, &v, 7.777);
  EXPECT_NEAR(v, cubic(7.777), 1e-9);
}

}  // namespace
