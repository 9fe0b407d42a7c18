/* One-dimensional root finding on a bracket by Brent's method (inverse
 * quadratic interpolation, secant steps and bisection).
 *
 * CBrent<T> binds a model object and one residual member; the plain functions
 * take a C callback and a context pointer. A solve allocates nothing and keeps
 * its iteration state in the call, so one record may serve several threads as
 * far as the residual allows. */
#ifndef KORVELLA_NUMERICS_BRENT_H
#define KORVELLA_NUMERICS_BRENT_H

#include "korvella/common.h"

struct _CallbackFunctions;

KORVELLA_EXTERN_C_BEGIN

/* f(p, x, context) - target = 0 */
typedef double (*KorvellaBrentFunction)(double p, double x, void* context);
/* f(&value, &aux, context, x, p); value - target = 0, aux is ignored */
typedef void (*KorvellaBrentFunction_p)(double* value, double* aux, void* context, double x, double p);

/* Brent on [x1, x2] with the relative tolerance 1e-8 and the absolute
 * tolerance tol, 50 (zbrent) or 200 (zbrent_p) iterations. No bracket test: a
 * bracket without a sign change still iterates. Returns the root, or -1 after
 * the iteration limit with an error message. */
double zbrent(KorvellaBrentFunction f, void* context, struct _CallbackFunctions* callbacks, double p,
              double target, double x1, double x2, double tol);
double zbrent_p(KorvellaBrentFunction_p f, void* context, struct _CallbackFunctions* callbacks,
                double p, double target, double x1, double x2, double tol);
/* As zbrent, with the residuals f1 = f(x1) - target and f2 = f(x2) - target
 * given and a start point xStart (with fStart) that is used when it lies in
 * the bracket; 50 iterations. */
double zbrentStart(KorvellaBrentFunction f, void* context, struct _CallbackFunctions* callbacks,
                   double p, double target, double xStart, double fStart, double x1, double f1,
                   double x2, double f2, double tol);

KORVELLA_EXTERN_C_END

#ifdef __cplusplus

namespace korvella::numerics {

// Iteration state: b is the best estimate, [b, c] brackets the root, a is the
// previous b; d is the last step and e the one before.
struct BrentState {
  double a, fa, b, fb, c, fc, d, e;
};

// Residual through a closure, so one iteration serves members and callbacks.
using BrentResidual = double (*)(void* closure, double x);

enum class BrentSignTest { Product, Compare };

// Runs at most maxIterations steps from state. Returns true with the root in
// *root when the bracket has shrunk to the tolerance 2 eps |b| + tol/2 or the
// residual is exactly 0.
bool brentIterate(BrentState& state, BrentResidual residual, void* closure, int maxIterations,
                  double eps, double tol, BrentSignTest signTest, double* root);

// The checks of the bounds and their residuals, in order: sign change (2),
// then x1, x2, f1, f2 NaN or infinite (1). Reports under "CBrent"; 0 when fine.
int brentValidate(double x1, double f1, double x2, double f2, _CallbackFunctions* callbacks);

// State at the first step: the bracket [x1, x2], narrowed by xStart when it
// lies inside it (bounds included).
BrentState brentStartState(double xStart, double fStart, double x1, double f1, double x2, double f2);

// Reports "Maximum number of iterations exceeded.\n" under "CBrent".
void brentReportIterationLimit(_CallbackFunctions* callbacks);

// The zero of the secant through the final bracket [b, c] of a converged
// state: on a residual that is smooth across the bracket it is exact to
// rounding, where b is only as good as the absolute tolerance. b itself when
// the residuals at b and c do not have opposite signs.
double brentSecantRoot(const BrentState& state);

}  // namespace korvella::numerics

// Brent solver bound to a model object and one residual member of its class.
// Result codes: 0 root found (written to *root), 1 a bound or its residual is
// NaN or infinite, 2 the residuals do not change sign, 3 iteration limit; on
// failure *root is left unchanged.
template <class T>
struct CBrent {
  using Residual = double (T::*)(void* userData, double x);

  T* object;
  Residual residual;
  int maxIterations;
  double eps;  // relative part of the tolerance
  double tol;  // absolute part of the tolerance

  // Evaluates the residual at x1 and then at x2.
  int zbrent(void* userData, double x1, double x2, double* root, _CallbackFunctions* callbacks) {
    const double f1 = evaluate(userData, x1);
    const double f2 = evaluate(userData, x2);
    if (const int code = korvella::numerics::brentValidate(x1, f1, x2, f2, callbacks)) return code;
    korvella::numerics::BrentState state{x1, f1, x2, f2, x2, f2, 0.0, 0.0};
    return solve(state, userData, root, callbacks);
  }

  // The caller has the residuals at both ends and at a start point already.
  // last, when given, receives the final bracket of a converged solve.
  int zbrentStart(void* userData, double xStart, double fStart, double x1, double f1, double x2,
                  double f2, double* root, _CallbackFunctions* callbacks,
                  korvella::numerics::BrentState* last = nullptr) {
    if (const int code = korvella::numerics::brentValidate(x1, f1, x2, f2, callbacks)) return code;
    korvella::numerics::BrentState state =
        korvella::numerics::brentStartState(xStart, fStart, x1, f1, x2, f2);
    const int code = solve(state, userData, root, callbacks);
    if (last) *last = state;
    return code;
  }

  // Goes on from the state a converged solve left (zbrentStart's last) to the
  // absolute tolerance absTol instead of the record's own.
  int refine(korvella::numerics::BrentState& state, double absTol, void* userData, double* root,
             _CallbackFunctions* callbacks) {
    return solve(state, userData, root, callbacks, absTol);
  }

 private:
  struct Closure {
    CBrent* self;
    void* userData;
  };
  static double call(void* closure, double x) {
    Closure* c = static_cast<Closure*>(closure);
    return c->self->evaluate(c->userData, x);
  }
  double evaluate(void* userData, double x) { return (object->*residual)(userData, x); }

  int solve(korvella::numerics::BrentState& state, void* userData, double* root,
            _CallbackFunctions* callbacks, double absTol = -1.0) {
    Closure closure{this, userData};
    if (korvella::numerics::brentIterate(state, &CBrent::call, &closure, maxIterations, eps,
                                         absTol >= 0.0 ? absTol : tol,
                                         korvella::numerics::BrentSignTest::Product, root))
      return 0;
    korvella::numerics::brentReportIterationLimit(callbacks);
    return 3;
  }
};

#endif

#endif
