// Two-dimensional Newton solver: convergence from a poor start, step limit,
// result codes and messages, and no success on a non-finite residual.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "numerics/broyden.h"
#include "support/recording_context.h"

using korvella::test::RecordingContext;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Vec2 = std::array<double, 2>;
using Jac2 = std::array<std::array<double, 2>, 2>;

// A model whose residuals and Jacobian are lambdas; records where it was asked.
struct System {
  System(std::function<Vec2(double, double)> f, std::function<Jac2(double, double)> J)
      : f(std::move(f)), J(std::move(J)) {}
  std::function<Vec2(double, double)> f;
  std::function<Jac2(double, double)> J;
  std::vector<Vec2> residualPoints;
  int jacobianCalls = 0;

  void residual(void*, double* x, double* out) {
    residualPoints.push_back({x[1], x[2]});
    const Vec2 v = f(x[1], x[2]);
    out[1] = v[0];
    out[2] = v[1];
  }
  void jacobian(void*, double* x, double*, double** fjac) {
    ++jacobianCalls;
    const Jac2 m = J(x[1], x[2]);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) fjac[i + 1][j + 1] = m[i][j];
  }
};

int solve(System& system, Vec2& x, double scale1, double scale2, CallbackFunctions* context) {
  CBroyden<System> solver(2, &System::residual, &System::jacobian, scale1, scale2, &system);
  BroydenUserData data;
  int check = 99;
  solver.newt(&data, x.data(), 2, &check, context);
  return check;
}

// The banana-valley system 10 (x2 - x1^2) = 0, 1 - x1 = 0 with its root (1, 1).
System banana() {
  return System{[](double x1, double x2) { return Vec2{10 * (x2 - x1 * x1), 1 - x1}; },
                [](double x1, double) { return Jac2{{{-20 * x1, 10}, {-1, 0}}}; }};
}

TEST(BroydenSolver, SolvesNonlinearSystemsFromPoorStarts) {
  struct Case {
    const char* name;
    System system;
    Vec2 start;
    Vec2 root;
  };
  // x1^2 + x2^2 = 4 and exp(x1) + x2 = 1: two roots, one on each side.
  auto circle = [] {
    return System{[](double x1, double x2) { return Vec2{x1 * x1 + x2 * x2 - 4, std::exp(x1) + x2 - 1}; },
                  [](double x1, double x2) { return Jac2{{{2 * x1, 2 * x2}, {std::exp(x1), 1}}}; }};
  };
  Case cases[] = {
      {"banana valley", banana(), {-1.2, 1.0}, {1.0, 1.0}},
      {"circle and exponential, left root", circle(), {-3.0, 3.0}, {-1.8162640688251506, 0.8373677998912478}},
      {"circle and exponential, right root", circle(), {2.0, -3.0}, {1.0041687384746592, -1.72963728702587}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    Vec2 x = c.start;
    const double scale = 1e-10;
    EXPECT_EQ(solve(c.system, x, scale, scale, context), 0);
    EXPECT_NEAR(x[0], c.root[0], 1e-8);
    EXPECT_NEAR(x[1], c.root[1], 1e-8);
    // Independent check of the verdict: the residuals at the result.
    const Vec2 r = c.system.f(x[0], x[1]);
    EXPECT_LE(std::fabs(r[0]), scale);
    EXPECT_LE(std::fabs(r[1]), scale);
    EXPECT_TRUE(context.take().empty());
  }
}

TEST(BroydenSolver, ConvergedStartCostsOneResidualAndNoJacobian) {
  RecordingContext context;
  System system = banana();
  Vec2 x{1.0 + 1e-12, 1.0};
  EXPECT_EQ(solve(system, x, 1e-9, 1e-9, context), 0);
  EXPECT_EQ(system.residualPoints.size(), 1u);
  EXPECT_EQ(system.jacobianCalls, 0);
  EXPECT_EQ(x[0], 1.0 + 1e-12);
}

// x1^2 = 2 and x2 = 3 x1 cannot be met to 1e-20: the root is not a double,
// so the residuals stop at their rounding floor. A Newton step that no longer
// moves the unknowns is the root, not a stalled line search.
TEST(BroydenSolver, ResidualsAtTheirRoundingFloorAreASolution) {
  RecordingContext context;
  System system{[](double x1, double x2) { return Vec2{x1 * x1 - 2, x2 - 3 * x1}; },
                [](double x1, double) { return Jac2{{{2 * x1, 0}, {-3, 1}}}; }};
  Vec2 x{1.0, 1.0};
  EXPECT_EQ(solve(system, x, 1e-20, 1e-20, context), 0);
  EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(x[1], 3 * std::sqrt(2.0), 1e-14);
  EXPECT_TRUE(context.take().empty());
}

TEST(BroydenSolver, LongStepsAreShortenedToTheStartLimit) {
  RecordingContext context;
  System linear{[](double x1, double x2) { return Vec2{x1 - 10, x2 - 10}; },
                [](double, double) { return Jac2{{{1, 0}, {0, 1}}}; }};
  Vec2 x{3.0, 4.0};  // |x| = 5: steps of at most 0.5
  EXPECT_EQ(solve(linear, x, 1e-9, 1e-9, context), 0);
  ASSERT_GE(linear.residualPoints.size(), 2u);
  const Vec2 first = linear.residualPoints[1];
  EXPECT_NEAR(std::hypot(first[0] - 3.0, first[1] - 4.0), 0.5, 1e-12);
  EXPECT_NEAR(x[0], 10.0, 1e-9);
  EXPECT_NEAR(x[1], 10.0, 1e-9);
}

TEST(BroydenSolver, FailuresGiveTheirCodesAndMessages) {
  struct Case {
    const char* name;
    System system;
    Vec2 start;
    int check;
    Vec2 result;  // x after the solve
    std::vector<std::string> messages;
  };
  Case cases[] = {
      // steps of 0.2 cannot cover 1000 in 200 iterations
      {"iteration limit",
       {[](double x1, double x2) { return Vec2{x1 - 1000, x2}; },
        [](double, double) { return Jac2{{{1, 0}, {0, 1}}}; }},
       {0.0, 0.0},
       -1,
       {40.0, 0.0},
       {"Korvella-Warning(CBroyden::newt): MAXITS exceeded in 2-dim newton solver\n"}},
      // an infinite second gradient component stops at once
      {"infinite gradient",
       {[](double x1, double x2) { return Vec2{x1 - 1, x2 - 1}; },
        [](double, double) { return Jac2{{{1, kInf}, {0, 1}}}; }},
       {0.0, 0.0},
       1,
       {0.0, 0.0},
       {}},
      // every trial point has a NaN residual: the line search fails with x
      // back at the start, and the NaN residuals are no convergence
      {"residual becomes NaN",
       {[](double x1, double x2) { return x1 == 0.5 ? Vec2{x1 - 2, x2 - 2} : Vec2{kNaN, kNaN}; },
        [](double, double) { return Jac2{{{1, 0}, {0, 1}}}; }},
       {0.5, 0.0},
       1,
       {0.5, 0.0},
       {"Korvella-Warning(CBroyden::lnsrch): alam < alamin in lnsrch\n"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    Vec2 x = c.start;
    EXPECT_EQ(solve(c.system, x, 1e-9, 1e-9, context), c.check);
    EXPECT_NEAR(x[0], c.result[0], 1e-9);
    EXPECT_NEAR(x[1], c.result[1], 1e-9);
    EXPECT_EQ(context.take(), c.messages);
  }
}

TEST(BroydenSolver, ZeroJacobianRowIsReportedAndTheSolveGoesOn) {
  RecordingContext context;
  System system = banana();
  auto real = system.J;
  int calls = 0;
  system.J = [&](double x1, double x2) {
    Jac2 m = real(x1, x2);
    if (calls++ == 0) m[0] = {0.0, 0.0};
    return m;
  };
  Vec2 x{-1.2, 1.0};
  const int check = solve(system, x, 1e-10, 1e-10, context);
  const std::vector<std::string> messages = context.take();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "Korvella-Error(CBroyden): Singular matrix in routine CBroyden::LUDCMP\n");
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_GT(system.jacobianCalls, 1);  // went on iterating
  EXPECT_EQ(check, 0);
  EXPECT_NEAR(x[0], 1.0, 1e-8);
}

TEST(BroydenSolver, LuDecompositionWithPivotingSolvesLinearSystems) {
  RecordingContext context;
  // Needs a row swap: the first pivot is zero.
  BroydenUserData data;
  double** a = data.fjac;
  a[1][1] = 0.0;
  a[1][2] = 2.0;
  a[2][1] = 3.0;
  a[2][2] = 1.0;
  int indx[3] = {};
  double b[3] = {0.0, 4.0, 5.0};  // solution (1, 2)
  korvella::numerics::broydenDecompose(a, 2, indx, context);
  lubksb(a, 2, indx, b);
  EXPECT_NEAR(b[1], 1.0, 1e-15);
  EXPECT_NEAR(b[2], 2.0, 1e-15);
  EXPECT_EQ(indx[1], 2);
  EXPECT_TRUE(context.take().empty());
  lubksb(a, 0, indx, b);  // no-op
}

TEST(BroydenSolver, UserDataStartsUnset) {
  BroydenUserData data(2, 3);
  EXPECT_EQ(data.n, 2);
  ASSERT_NE(data.fjac, nullptr);
  EXPECT_EQ(data.p_target, -1e300);
  EXPECT_EQ(data.cp0_R, -1e300);
  EXPECT_EQ(data.evaluations, 0);
  ASSERT_NE(data.xi, nullptr);
  EXPECT_EQ(data.nxi, 3);
  data.fjac[2][2] = 1.0;
}

}  // namespace
