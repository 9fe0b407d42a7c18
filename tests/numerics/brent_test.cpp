// Brent root finders: result codes, messages and iteration counts on analytic
// residuals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "numerics/brent.h"
#include "support/recording_context.h"

using korvella::test::RecordingContext;

namespace {

// NaN and infinity serve both as bounds and as residual values. The solver tells them apart: a NaN
// residual gives code 1, while an infinite residual only takes part in the sign test.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Real root of x^3 - 2x - 5, the classic test equation.
constexpr double kCubicRoot = 2.0945514815423265;
// Position of the jump in step().
constexpr double kPi = 3.141592653589793;

// A model with one residual member; counts its evaluations.
struct Model {
  std::function<double(double)> f;
  int evaluations = 0;
  // Has the member signature that CBrent calls through &Model::residual. userData is optional:
  // several searches pass nullptr. Otherwise it must point to a double, because the cast is
  // unchecked.
  double residual(void* userData, double x) {
    ++evaluations;
    if (userData != nullptr) *static_cast<double*>(userData) = x;  // passes through unchanged
    return f(x);
  }
};

// Gives -1 at x = 2 and 16 at x = 3, so [2, 3] brackets the root.
double cubic(double x) { return x * x * x - 2 * x - 5; }
// Jumps from -1 to 1 without ever being zero, so no search can end early on an exact hit.
double step(double x) { return x < kPi ? -1.0 : 1.0; }

// One search and its full expected outcome. In the table, code 0 is a root, 1 a NaN residual or a
// NaN or infinite bound, 2 a missing sign change and 3 an exhausted iteration limit. For the
// failing rows root is filler and is not read.
struct BrentCase {
  const char* name;
  std::function<double(double)> f;
  double x1, x2;
  int maxIterations;
  int code;
  double root;               // expected root when code is 0
  int evaluations;           // expected count, or -1 when not checked
  const char* message;       // expected message text, or nullptr for none
};

// Runs each row with its own model, solver and context, so neither counts nor messages carry over
// from one row to the next.
TEST(CBrentSolver, ResultCodesAndMessages) {
  // An evaluation count of 2 means that just the two bounds were evaluated, which happens even
  // when a bound is itself NaN. Each iteration then adds one: the step row allows 10 iterations
  // and so expects 2 + 10 = 12.
  const BrentCase cases[] = {
      {"cubic", cubic, 2.0, 3.0, 50, 0, kCubicRoot, -1, nullptr},
      {"descending bounds", cubic, 3.0, 2.0, 50, 0, kCubicRoot, -1, nullptr},
      {"zero at x2", [](double x) { return x - 3.0; }, 1.0, 3.0, 50, 0, 3.0, 2, nullptr},
      {"zero at x1", [](double x) { return x - 1.0; }, 1.0, 3.0, 50, 0, 1.0, 2, nullptr},
      {"no sign change", [](double x) { return x * x + 1; }, -1.0, 2.0, 50, 2, 0, 2,
       "Korvella-Error(CBrent): Root must be bracketed. Wrong min and max values have been used.\n"},
      {"infinite residual of like sign", [](double x) { return x < 0 ? kInf : 1.0; }, -1.0, 1.0, 50,
       2, 0, 2,
       "Korvella-Error(CBrent): Root must be bracketed. Wrong min and max values have been used.\n"},
      {"NaN residual at x1", [](double x) { return x < 0 ? kNaN : 1.0; }, -1.0, 1.0, 50, 1, 0, 2,
       "Korvella-Error(CBrent): Function value at x1=-1 is NaN.\n"},
      {"infinite residual at x2", [](double x) { return x < 0 ? -1.0 : -kInf; }, -1.0, 2.5, 50, 2, 0,
       2, "Korvella-Error(CBrent): Root must be bracketed. Wrong min and max values have been used.\n"},
      {"NaN residual at x2", [](double x) { return x < 0 ? -1.0 : kNaN; }, -1.0, 2.5, 50, 1, 0, 2,
       "Korvella-Error(CBrent): Function value at x2=2.5 is NaN.\n"},
      {"both bounds invalid: only x1 reported", cubic, kNaN, kInf, 50, 1, 0, 2,
       "Korvella-Error(CBrent): x1 value is NaN\n"},
      {"infinite x2", [](double x) { return x < 0 ? -1.0 : 1.0; }, -1.0, kInf, 50, 1, 0, 2,
       "Korvella-Error(CBrent): x2 value is NaN\n"},
      {"no iterations allowed", cubic, 2.0, 3.0, 0, 3, 0, 2,
       "Korvella-Error(CBrent): Maximum number of iterations exceeded.\n"},
      {"iteration limit", step, 0.0, 4.0, 10, 3, 0, 12,
       "Korvella-Error(CBrent): Maximum number of iterations exceeded.\n"},
  };
  for (const BrentCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    Model model{c.f};
    CBrent<Model> brent{&model, &Model::residual, c.maxIterations, 1e-12, 0.0};
    // A marker value that is the root of no row, so any write to it on a failing path shows up
    // below.
    double root = 123.0;
    double lastX = 0.0;
    EXPECT_EQ(brent.zbrent(&lastX, c.x1, c.x2, &root, context), c.code);
    if (c.code == 0) {
      EXPECT_NEAR(root, c.root, 1e-12);
    } else {
      EXPECT_EQ(root, 123.0);  // untouched on failure
    }
    if (c.evaluations >= 0) {
      EXPECT_EQ(model.evaluations, c.evaluations);
    }
    const std::vector<std::string> texts = context.take();
    if (c.message == nullptr) {
      EXPECT_TRUE(texts.empty());
    } else {
      // Must stop the test on a mismatch, since texts[0] is read next.
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], c.message);
    }
  }
}

TEST(CBrentSolver, MaskedErrorsKeepTheCodes) {
  RecordingContext context;
  // Level 0 silences the messages, as the empty record at the end shows. The return code has to
  // stay 2, because callers depend on it and not on the text.
  Korvella_set_debug_level(0);
  Model model{[](double x) { return x * x + 1; }};
  CBrent<Model> brent{&model, &Model::residual, 50, 1e-12, 0.0};
  double root = 0.0;
  EXPECT_EQ(brent.zbrent(nullptr, -1.0, 1.0, &root, context), 2);
  // With messages masked the search also has to work without any context. The residual is 2 at
  // both bounds, so there is no sign change.
  EXPECT_EQ(brent.zbrent(nullptr, -1.0, 1.0, &root, nullptr), 2);
  EXPECT_TRUE(context.take().empty());
}

// zbrentStart takes a start point and the residuals at start and bounds from the caller. A start
// that cannot help must leave the search identical to zbrent; one inside the bracket may only
// shorten it.
TEST(CBrentSolver, StartPointOutsideOrAtX1MatchesThePlainSearch) {
  RecordingContext context;
  Model reference{cubic};
  CBrent<Model> plain{&reference, &Model::residual, 50, 1e-12, 1e-10};
  double rootPlain = 0.0;
  ASSERT_EQ(plain.zbrent(nullptr, 2.0, 3.0, &rootPlain, context), 0);
  // zbrent evaluates both bounds itself, whereas zbrentStart receives these values as arguments.
  // Taking off those 2 calls makes the counts comparable.
  const int plainSteps = reference.evaluations - 2;

  // Below the bracket, above it, not a number, and equal to x1: none of these can narrow [2, 3].
  for (double xStart : {1.0, 5.0, kNaN, 2.0}) {
    SCOPED_TRACE(xStart);
    Model model{cubic};
    CBrent<Model> brent{&model, &Model::residual, 50, 1e-12, 1e-10};
    double root = 0.0;
    const double fStart = std::isnan(xStart) ? kNaN : cubic(xStart);
    EXPECT_EQ(brent.zbrentStart(nullptr, xStart, fStart, 2.0, cubic(2.0), 3.0, cubic(3.0), &root,
                                context),
              0);
    // Exact equality is intended: an ignored start must lead through the same points to the same
    // double.
    EXPECT_EQ(root, rootPlain);
    EXPECT_EQ(model.evaluations, plainSteps);
  }

  // A good start inside the bracket narrows it on the side of its residual.
  for (double xStart : {2.05, 2.2, 3.0}) {
    SCOPED_TRACE(xStart);
    Model model{cubic};
    CBrent<Model> brent{&model, &Model::residual, 50, 1e-12, 1e-10};
    double root = 0.0;
    // The residual is about -0.485 at 2.05 and 1.248 at 2.2, so these starts replace the lower and
    // the upper bound respectively; 3.0 is x2 itself.
    EXPECT_EQ(brent.zbrentStart(nullptr, xStart, cubic(xStart), 2.0, cubic(2.0), 3.0, cubic(3.0),
                                &root, context),
              0);
    EXPECT_NEAR(root, kCubicRoot, 1e-10);
    EXPECT_LE(model.evaluations, plainSteps);
  }

  Model model{cubic};
  CBrent<Model> brent{&model, &Model::residual, 50, 1e-12, 1e-10};
  double root = 0.0;
  // The residuals are 5.625 at the start, 16 at x1 and 51 at x2. All are positive, so the search
  // is refused from the passed values alone, with no evaluation and one message.
  EXPECT_EQ(brent.zbrentStart(nullptr, 2.5, cubic(2.5), 3.0, cubic(3.0), 4.0, cubic(4.0), &root,
                              context),
            2);
  EXPECT_EQ(model.evaluations, 0);
  EXPECT_EQ(context.take().size(), 1u);
}

// Plain functions: f(p, x, context) and f(&value, &aux, context, x, p).
struct PlainCounter {
  int evaluations = 0;
  std::function<double(double, double)> f;  // (p, x)
};
double plainF(double p, double x, void* context) {
  auto* c = static_cast<PlainCounter*>(context);
  ++c->evaluations;
  return c->f(p, x);
}
// Takes x before p, the reverse of plainF, and swaps them back for f. The constant aux never
// changes sign, so a solver that read it as the residual would find no root.
void plainF_p(double* value, double* aux, void* context, double x, double p) {
  auto* c = static_cast<PlainCounter*>(context);
  ++c->evaluations;
  *value = c->f(p, x);
  *aux = 99.0;
}

TEST(PlainBrent, RootsLimitsAndMessages) {
  RecordingContext context;
  // p selects the equation: x^3 - p x = 5 at p = 2.
  auto family = [](double p, double x) { return x * x * x - p * x; };
  PlainCounter counter{0, family};
  // The arguments after the context are p = 2 and the target 5; the solver subtracts the target
  // from f itself.
  EXPECT_NEAR(zbrent(plainF, &counter, context, 2.0, 5.0, 2.0, 3.0, 1e-12), kCubicRoot, 5e-8);  // relative tolerance 1e-8
  counter.evaluations = 0;
  EXPECT_NEAR(zbrent_p(plainF_p, &counter, context, 2.0, 5.0, 3.0, 2.0, 1e-12), kCubicRoot, 5e-8);
  // The passed residuals must already have the target subtracted: at x = 2.1 the family gives
  // 5.061, and cubic gives 0.061.
  EXPECT_NEAR(zbrentStart(plainF, &counter, context, 2.0, 5.0, 2.1, cubic(2.1), 2.0, cubic(2.0), 3.0,
                          cubic(3.0), 1e-12),
              kCubicRoot, 5e-8);
  EXPECT_TRUE(context.take().empty());

  // A constant residual makes the steps alternate around a limit point, here
  // 0, so the bracket never meets the relative tolerance: the iteration limit
  // is reached and -1 is returned, never 0.
  struct LimitCase {
    bool primed;
    int evaluations;
    const char* message;
  };
  // The counts fit two bound evaluations plus 50 steps for zbrent and 200 for zbrent_p. The texts
  // are compared exactly, including the space before the line break in the second.
  const LimitCase limits[] = {
      {false, 52, "Korvella-Error(zbrent): Maximum number of iterations exceeded in ZBRENT\n"},
      {true, 202, "Korvella-Error(zbrent_p): Maximum number of iterations exceeded in ZBRENT \n"},
  };
  for (const LimitCase& c : limits) {
    // With target 0 the residual is 1 at both bounds. Unlike CBrent, these functions do not refuse
    // the missing sign change but iterate up to their limit.
    PlainCounter flat{0, [](double, double) { return 1.0; }};
    const double result = c.primed ? zbrent_p(plainF_p, &flat, context, 0.0, 0.0, -2.0, 1.0, 0.0)
                                   : zbrent(plainF, &flat, context, 0.0, 0.0, -2.0, 1.0, 0.0);
    EXPECT_EQ(result, -1.0);
    EXPECT_EQ(flat.evaluations, c.evaluations);
    // Taking the messages also empties the record, so the second pass again finds exactly one.
    const std::vector<std::string> texts = context.take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], c.message);
  }
}

}  // namespace
