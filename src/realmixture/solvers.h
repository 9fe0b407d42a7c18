// Bracketing root finder of the moist-air equations (Brent's zeroin).
#pragma once

namespace korvella::realmixture {

typedef double (*NonlinearResidual)(void* data, double u);

// Inverse-quadratic, secant and bisection steps on [uMin, uMax] until the
// bracket is narrower than 2e-15 |u| + tolerance or the residual is exactly 0.
// NaN when the ends have the same strict sign, a residual is not finite or 200
// steps did not settle the root; a root at either end is returned at once.
double solveNonlinearEq(NonlinearResidual f, void* data, double uMin, double uMax,
                        double tolerance);

}  // namespace korvella::realmixture
