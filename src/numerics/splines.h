/* One-dimensional interpolating cubic splines over zero-based arrays.
 *
 * A spline over n knots is x (strictly monotone abscissae), y (ordinates) and
 * y2 (second derivatives at the knots, written by the builders); some builders
 * also write dy, the first derivatives at the knots. Outside the knot range the
 * cubic of the first or last interval is extended.
 *
 * An end slope above SPLINE_NATURAL_END_LIMIT (9.9e29) means "no slope given":
 * that end is natural (second derivative zero). Callers pass 1e30 for it.
 *
 * Builders need n >= 2 and distinct abscissae; with n == 1 they write zero
 * derivatives, with n < 1 nothing. The dy array of a builder must not overlap
 * x or y (it serves as the elimination work array). Evaluation allocates
 * nothing; with n == 1 it gives the constant y[0], with n < 1 NaN.
 *
 * Plain C interface: compiled table sources may call it. */
#ifndef KORVELLA_NUMERICS_SPLINES_H
#define KORVELLA_NUMERICS_SPLINES_H

#include "korvella/common.h"

#define SPLINE_NATURAL_END_LIMIT 9.9e29

KORVELLA_EXTERN_C_BEGIN

/* Second derivatives y2 for end slopes yp1 (first knot) and ypn (last knot). */
void NR_spline(const double* x, const double* y, int n, double yp1, double ypn, double* y2);

/* As NR_spline, and the first derivatives at the knots into dy. */
void NR_spline_1st_and_2nd(const double* x, const double* y, int n, double yp1, double ypn,
                           double* dy, double* y2);

/* Spline whose start condition is, by precedence: the first interval's cubic
 * passes through (xb, yb) when xb < 1e30 (xb may lie outside that interval);
 * else the second derivative y2first at the first knot when it is below
 * 9.9e29; else the slope yp1 (natural when above 9.9e29). The last knot takes
 * the slope ypn (natural when above 9.9e29). Writes dy and y2. */
void NR_spline_newBoundary(const double* x, const double* y, int n, double xb, double yb,
                           double yp1, double y2first, double ypn, double* dy, double* y2);

/* Value at x0; the interval is found by bisection over increasing or
 * decreasing abscissae (direction from the first two knots). */
void NR_splint(const double* x, const double* y, const double* y2, int n, double* value, double x0);
/* Value and first derivative, increasing or decreasing abscissae. */
void NR_splint_1st(const double* x, const double* y, const double* y2, int n, double* value,
                   double* derivative, double x0);
/* Value, first and second derivative; increasing abscissae only. */
void NR_splint_1st_and_2nd(const double* x, const double* y, const double* y2, int n, double* value,
                           double* derivative, double x0, double* second);

/* The same in the caller's interval [k, k+1], without a search and without a
 * check that x0 lies in it. */
void NR_splint_index_1st(const double* x, const double* y, const double* y2, int k, double* value,
                         double* derivative, double x0);
void NR_splint_index_1st_and_2nd(const double* x, const double* y, const double* y2, int k,
                                 double* value, double* derivative, double x0, double* second);

KORVELLA_EXTERN_C_END

#endif
