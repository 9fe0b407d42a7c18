/*
 * Keeps a sign change between b, the best estimate, and c, while a holds the previous estimate;
 * each pass shrinks that bracket by interpolation or, failing that, by halving it.
 */
#include "realmixture/solvers.h"

#include <cmath>
#include <limits>

namespace korvella::realmixture {

namespace {
constexpr int kMaximumSteps = 200;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool sameStrictSign(double x, double y) { return (x > 0.0 && y > 0.0) || (x < 0.0 && y < 0.0); }
}  // namespace

double solveNonlinearEq(NonlinearResidual f, void* data, double uMin, double uMax,
                        double tolerance) {
  double a = uMin, b = uMax;
  double fa = f(data, a), fb = f(data, b);
  // A zero residual has no strict sign, so a root at either end passes here and is returned in the
  // first pass.
  if (!std::isfinite(fa) || !std::isfinite(fb) || sameStrictSign(fa, fb)) return kNaN;
  double c = a, fc = fa;
  double d = b - a, e = d;
  for (int step = 0; step < kMaximumSteps; ++step) {
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol = 2e-15 * std::fabs(b) + tolerance;
    const double m = 0.5 * (c - b);
    if (std::fabs(m) <= tol || fb == 0.0) return b;
    if (std::fabs(e) < tol || std::fabs(fa) <= std::fabs(fb)) {
      d = e = m;
    } else {
      double s = fb / fa, p, q;
      // With only two distinct points the step is a secant; three allow inverse quadratic
      // interpolation.
      if (a == c) {
        p = 2.0 * m * s;
        q = 1.0 - s;
      } else {
        q = fa / fc;
        const double r = fb / fc;
        p = s * (2.0 * m * q * (q - r) - (b - a) * (r - 1.0));
        q = (q - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0)
        q = -q;
      else
        p = -p;
      // Interpolation must stay within three quarters of the way to c and under half the step
      // before last, otherwise bisection takes over.
      if (2.0 * p < 3.0 * m * q - std::fabs(tol * q) && p < std::fabs(0.5 * e * q)) {
        e = d;
        d = p / q;
      } else {
        d = e = m;
      }
    }
    a = b;
    fa = fb;
    // Moves at least tol towards c, so tiny steps cannot stall.
    b += std::fabs(d) > tol ? d : (m > 0.0 ? tol : -tol);
    fb = f(data, b);
    if (!std::isfinite(fb)) return kNaN;
    // The root now lies between a and b, so c moves to a.
    if (sameStrictSign(fb, fc)) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
  }
  return kNaN;
}

}  // namespace korvella::realmixture
