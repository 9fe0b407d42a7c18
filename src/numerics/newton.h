/* Bracketed Newton iterations for residuals with a known derivative.
 *
 * Three independent forms with their own stopping rules and step safeguards:
 *  - Korvella_CNewton: C record with one callback giving value and derivative;
 *    Korvella_CNewton_getRoot solves f(x) = target and says whether it
 *    converged;
 *  - InternalSolver with GetRoot: separate value and derivative functions;
 *  - CNewNewton<T>: residual and negative-derivative members of a model.
 * None reports messages; each returns its last estimate. The bracket tests
 * divide by x: the unknowns are positive (temperatures, densities). */
#ifndef KORVELLA_NUMERICS_NEWTON_H
#define KORVELLA_NUMERICS_NEWTON_H

#include "korvella/common.h"

KORVELLA_EXTERN_C_BEGIN

/* Writes f(x) and df/dx at x. */
typedef void (*KorvellaNewtonCallback)(void* context, double* f, double* dfdx, double x);

typedef struct Korvella_CNewton Korvella_CNewton;
struct Korvella_CNewton {
  /* |f - target| <= residualTolerance |f| + residualTolerance */
  double residualTolerance;
  /* bracket width <= bracketTolerance |midpoint| */
  double bracketTolerance;
  KorvellaNewtonCallback callback;
  int (*getRoot)(Korvella_CNewton* record, void* context, double* root, double target, double xlow,
                 double xhigh, double xstart);
};

Korvella_CNewton* Korvella_CNewton_construct(KorvellaNewtonCallback callback, double bracketTolerance,
                                             double residualTolerance);
void Korvella_CNewton_initialize(Korvella_CNewton* record, KorvellaNewtonCallback callback,
                                 double bracketTolerance, double residualTolerance);
void Korvella_CNewton_destroy(Korvella_CNewton* record);

/* Solves f(x) = target in [xlow, xhigh] from xstart (limited to the bracket),
 * at most 100 steps; a step leaving the bracket goes to its midpoint. Always
 * writes the last estimate to *root. Returns 1 when the residual passes
 * |f - target| < tol |f| + tol, or when the bracket has collapsed below its
 * tolerance with |f - target| < 0.01 |f| + 0.01; else 0. */
int Korvella_CNewton_getRoot(Korvella_CNewton* record, void* context, double* root, double target,
                             double xlow, double xhigh, double xstart);

typedef struct InternalSolver InternalSolver;
struct InternalSolver {
  double residualTolerance; /* absolute */
  double bracketTolerance;  /* absolute bracket width */
  double start;
  /* caller fields: the fixed input, the target, two scratch values, the model */
  double p;
  double target;
  double scratch1;
  double scratch2;
  void* model;
  double xmax; /* narrowed during a solve */
  double xmin;
  void* userData; /* further caller data */
  double (*value)(InternalSolver* record, double x);      /* r(x) */
  double (*derivative)(InternalSolver* record, double x); /* dr/dx */
};

/* Root estimate of value(x) = 0 in [xmin, xmax]; narrows the record's bracket. */
double GetRoot(InternalSolver* record);
InternalSolver* constructInternalSolver(double start);
void destructInternalSolver(InternalSolver* record);

KORVELLA_EXTERN_C_END

#ifdef __cplusplus

#include <cmath>

struct CNewNewtonNoFields {};

// Newton record of a model: the members get the record itself so that they can
// read the caller's fields. The derivative member returns -dr/dx. A solve
// narrows xmin and xmax, so set them and start before every solve; two solves
// must not share a record at the same time.
template <class T, class Fields = CNewNewtonNoFields>
struct CNewNewton {
  using Member = double (T::*)(CNewNewton* record, double x);

  double residualTolerance;  // |r| / |scale| <= residualTolerance
  double bracketTolerance;   // (xmax - xmin) / x <= bracketTolerance; also the smallest step
  double start;
  Fields fields;  // values the residual members read
  double xmax;
  double xmin;
  double scale;  // the residual's reference magnitude
  T* object;
  Member residual;
  Member derivative;  // -dr/dx

  // At most 1000 steps; returns the last estimate.
  double GetRoot() {
    double x = start;
    if (x < xmin) x = xmin;
    if (x > xmax) x = xmax;
    double r = (object->*residual)(this, x);
    double d = (object->*derivative)(this, x);
    for (int iteration = 1;; ++iteration) {
      double dx = -r / d;
      // a least step keeps the bracket shrinking when the residual is tiny
      if (std::fabs(dx) < bracketTolerance) dx = dx > 0 ? 0.5 * bracketTolerance : -0.5 * bracketTolerance;
      double next = x - dx;
      if (dx > 0 && next < xmin) next = 0.5 * (x + xmin);
      if (dx < 0 && next > xmax) next = 0.5 * (x + xmax);
      x = next;
      r = (object->*residual)(this, x);
      d = (object->*derivative)(this, x);
      if (-r * d > 0)
        xmax = x;
      else
        xmin = x;
      if ((xmax - xmin) / std::fabs(x) <= bracketTolerance ||
          std::fabs(r) / std::fabs(scale) <= residualTolerance || iteration >= 1000)
        return x;
    }
  }
};

#endif

#endif
