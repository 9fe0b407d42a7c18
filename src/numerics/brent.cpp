/*
 * Finds a root of a one-dimensional residual by mixing bisection with secant and inverse quadratic
 * steps. The iteration works in place on a caller-filled state of three points with their
 * residuals, so a converged state can be polished by the final secant or iterated further. The
 * plain C entry points pack callback, context, p and target into a closure, do not validate the
 * bracket, and share one helper that turns an exhausted iteration count into a message and -1.
 */
#include "numerics/brent.h"

#include <cmath>

#include "foundation/callback_functions.h"
#include "foundation/message.h"
#include "numerics/correlations.h"

namespace korvella::numerics {

namespace {

bool sameSign(double u, double v, BrentSignTest test) {
  // Compare looks at the signs alone: 1e-200 and 1e-200 count as alike there, while their product
  // underflows to 0. With either test a zero or NaN gives false.
  if (test == BrentSignTest::Product) return u * v > 0.0;
  return (u > 0.0 && v > 0.0) || (u < 0.0 && v < 0.0);
}

}  // namespace

bool brentIterate(BrentState& s, BrentResidual residual, void* closure, int maxIterations, double eps,
                  double tol, BrentSignTest signTest, double* root) {
  for (int iteration = 1; iteration <= maxIterations; ++iteration) {
    // Keeps the root between b and c. A start state with c equal to b also lands here on the first
    // pass, which is why callers may leave d and e at 0.
    if (sameSign(s.fb, s.fc, signTest)) {
      // the root lies between a and b: restart the bracket there
      s.c = s.a;
      s.fc = s.fa;
      s.d = s.e = s.b - s.a;
    }
    // Makes b the end with the smaller residual. The old b goes to both a and c, so the next
    // interpolation is a secant.
    if (std::fabs(s.fc) < std::fabs(s.fb)) {
      s.a = s.b;
      s.b = s.c;
      s.c = s.a;
      s.fa = s.fb;
      s.fb = s.fc;
      s.fc = s.fa;
    }
    // With eps = 1e-8, tol = 1e-6 and b = 300 this is 6e-6 + 5e-7 = 6.5e-6.
    const double tol1 = 2.0 * eps * std::fabs(s.b) + 0.5 * tol;
    const double xm = 0.5 * (s.c - s.b);
    if (std::fabs(xm) <= tol1 || s.fb == 0.0) {
      *root = s.b;
      return true;
    }
    // Interpolation is tried only while the step before last was at least tol1 and the last step
    // reduced the residual; otherwise the bracket is halved.
    if (std::fabs(s.e) >= tol1 && std::fabs(s.fa) > std::fabs(s.fb)) {
      const double ratio = s.fb / s.fa;
      double p;
      double q;
      // Example: a = c = 0 with residual -3 and b = 2 with residual 1 give xm = -1, p = 2/3, q =
      // 4/3, and after the sign change below a step of -0.5 to 1.5.
      if (s.a == s.c) {
        p = 2.0 * xm * ratio;  // secant
        q = 1.0 - ratio;
      } else {
        const double qa = s.fa / s.fc;  // inverse quadratic through a, b, c
        const double rb = s.fb / s.fc;
        p = ratio * (2.0 * xm * qa * (qa - rb) - (s.b - s.a) * (rb - 1.0));
        q = (qa - 1.0) * (rb - 1.0) * (ratio - 1.0);
      }
      // Both signs of p end with the quotient negated and p non-negative, so the limit test needs
      // no case for the direction.
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      // Accepts a step only if it stays within about three quarters of the way from b to c and is
      // below half the step before last. A step away from c makes the limit negative, and q = 0
      // makes it 0, so both fall to bisection and p / q never divides by zero.
      const double limit = Korvella_Math_min(3.0 * xm * q - std::fabs(tol1 * q), std::fabs(s.e * q));
      if (2.0 * p < limit) {
        s.e = s.d;
        s.d = p / q;
      } else {
        s.d = xm;
        s.e = s.d;
      }
    } else {
      s.d = xm;
      s.e = s.d;
    }
    s.a = s.b;
    s.fa = s.fb;
    // Moves at least tol1 towards c, so b cannot stall beside the root and the bracket can close
    // from the other side.
    if (std::fabs(s.d) > tol1)
      s.b += s.d;
    else
      s.b += xm > 0.0 ? tol1 : -tol1;
    s.fb = residual(closure, s.b);
  }
  // Here *root is unwritten, while the state holds the last estimate.
  return false;
}

double brentSecantRoot(const BrentState& s) {
  // The negated form also catches NaN, and strictly opposite signs keep the divisor fc - fb away
  // from 0.
  if (!(s.fb * s.fc < 0.0)) return s.b;
  const double x = s.b - s.fb * (s.c - s.b) / (s.fc - s.fb);
  // Rounding may put the secant zero a hair outside the bracket.
  const double lo = Korvella_Math_min(s.b, s.c), hi = Korvella_Math_max(s.b, s.c);
  return x < lo ? lo : x > hi ? hi : x;
}

// Stops at the first failed check, so one message is reported. A residual of exactly 0 at an end
// passes the sign test.
int brentValidate(double x1, double f1, double x2, double f2, _CallbackFunctions* callbacks) {
  // The sign test comes first: a NaN product passes it, an infinite one of
  // like signs is caught here.
  if (f1 * f2 > 0.0) {
    KORVELLA_ERROR(callbacks, "CBrent", -2,
                   "Root must be bracketed. Wrong min and max values have been used.\n");
    return 2;
  }
  if (Korvella_isInvalid(x1)) {
    KORVELLA_ERROR(callbacks, "CBrent", -2, "x1 value is NaN\n");
    return 1;
  }
  if (Korvella_isInvalid(x2)) {
    KORVELLA_ERROR(callbacks, "CBrent", -2, "x2 value is NaN\n");
    return 1;
  }
  if (Korvella_isInvalid(f1)) {
    KORVELLA_ERROR(callbacks, "CBrent", -2, "Function value at x1=%g is NaN.\n", x1);
    return 1;
  }
  if (Korvella_isInvalid(f2)) {
    KORVELLA_ERROR(callbacks, "CBrent", -2, "Function value at x2=%g is NaN.\n", x2);
    return 1;
  }
  return 0;
}

BrentState brentStartState(double xStart, double fStart, double x1, double f1, double x2, double f2) {
  // Without a usable start c duplicates b, and brentIterate opens the bracket to x1 itself.
  BrentState s{x1, f1, x2, f2, x2, f2, 0.0, 0.0};
  const double lo = Korvella_Math_min(x1, x2);
  const double hi = Korvella_Math_max(x1, x2);
  if (!(xStart >= lo && xStart <= hi)) return s;  // outside, or NaN: start as from the ends
  s.c = xStart;
  s.fc = fStart;
  if (xStart != x2) {
    // With residuals -4 at x1 = 0 and 6 at x2 = 10, a start at 4 with residual 1 gives the bracket
    // [0, 4]; with residual -1 it gives [4, 10].
    if (fStart * f2 > 0.0) {
      // the start lies on the side of x2: the root is in [x1, xStart]
      s.b = xStart;
      s.fb = fStart;
      s.c = x1;
      s.fc = f1;
    }
    // A zero e would force the first step to be a bisection.
    s.d = s.e = s.b - x1;
  }
  return s;
}

void brentReportIterationLimit(_CallbackFunctions* callbacks) {
  KORVELLA_ERROR(callbacks, "CBrent", -2, "Maximum number of iterations exceeded.\n");
}

}  // namespace korvella::numerics

namespace {

using korvella::numerics::BrentSignTest;
using korvella::numerics::BrentState;

constexpr double kPlainEps = 1e-8;
// A failed plain solve returns this, never a plausible root such as 0.
constexpr double kPlainFailure = -1.0;

// The callback, its context, the fixed parameter p and the target.
template <class Function>
struct PlainClosure {
  Function f;
  void* context;
  double p;
  double target;
};
// The cast relies on each residual function being passed with the closure type of its own
// callback.
double plainResidual(void* closure, double x) {
  const auto* c = static_cast<const PlainClosure<KorvellaBrentFunction>*>(closure);
  return c->f(c->p, x, c->context) - c->target;
}
double plainResidual_p(void* closure, double x) {
  const auto* c = static_cast<const PlainClosure<KorvellaBrentFunction_p>*>(closure);
  double value = 0.0;
  double aux = 0.0;
  c->f(&value, &aux, c->context, x, c->p);
  return value - c->target;
}

// Takes the state by value, so the iteration works on a private copy.
double plainSolve(BrentState state, korvella::numerics::BrentResidual residual, void* closure,
                  int maxIterations, double tol, CallbackFunctions* callbacks, const char* name,
                  const char* limitMessage) {
  double root = kPlainFailure;
  if (korvella::numerics::brentIterate(state, residual, closure, maxIterations, kPlainEps, tol,
                                       BrentSignTest::Compare, &root))
    return root;
  // The text goes through "%s" so that it is not read as a format itself.
  KORVELLA_ERROR(callbacks, name, -2, "%s", limitMessage);
  return kPlainFailure;
}

}  // namespace

double zbrent(KorvellaBrentFunction f, void* context, _CallbackFunctions* callbacks, double p,
              double target, double x1, double x2, double tol) {
  PlainClosure<KorvellaBrentFunction> closure{f, context, p, target};
  const double f1 = plainResidual(&closure, x1);
  const double f2 = plainResidual(&closure, x2);
  return plainSolve(BrentState{x1, f1, x2, f2, x2, f2, 0.0, 0.0}, plainResidual, &closure, 50, tol,
                    callbacks, "zbrent", "Maximum number of iterations exceeded in ZBRENT\n");
}

double zbrent_p(KorvellaBrentFunction_p f, void* context, _CallbackFunctions* callbacks, double p,
                double target, double x1, double x2, double tol) {
  PlainClosure<KorvellaBrentFunction_p> closure{f, context, p, target};
  const double f1 = plainResidual_p(&closure, x1);
  const double f2 = plainResidual_p(&closure, x2);
  return plainSolve(BrentState{x1, f1, x2, f2, x2, f2, 0.0, 0.0}, plainResidual_p, &closure, 200,
                    tol, callbacks, "zbrent_p", "Maximum number of iterations exceeded in ZBRENT \n");
}

double zbrentStart(KorvellaBrentFunction f, void* context, _CallbackFunctions* callbacks, double p,
                   double target, double xStart, double fStart, double x1, double f1, double x2,
                   double f2, double tol) {
  PlainClosure<KorvellaBrentFunction> closure{f, context, p, target};
  // Expects fStart, f1 and f2 with the target already subtracted, as plainResidual returns them;
  // the ends are not evaluated again.
  return plainSolve(korvella::numerics::brentStartState(xStart, fStart, x1, f1, x2, f2),
                    plainResidual, &closure, 50, tol, callbacks, "zbrentStart",
                    "Maximum number of iterations exceeded.\n");
}
