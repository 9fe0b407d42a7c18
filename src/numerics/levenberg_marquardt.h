// Non-linear least-squares fitting by the Levenberg-Marquardt method.
//
// All vectors and matrices are offset-indexed from 1 (vector, ivector, matrix
// of numerics/arrays.h) and owned by the caller; nothing is kept between calls.
// A fit is a sequence of mrqmin_2D calls over the same arrays: the first with
// *alamda < 0 (initialisation and a first step), then as many as the caller
// wants, each passing the chi-square of the accepted parameters as *ochisq.
// The caller decides convergence.
#pragma once

#include "foundation/callback_functions.h"

// The model: fills (*ymod)[1..ndata] with the model values and
// (*dyda)[1..ma][1..ndata] with their derivatives with respect to every
// parameter, for all points in one call. data1 and data2 describe the points
// and are passed through unchanged.
typedef void (*MrqModelFunction2D)(double* data1, double* data2, int ndata, double* a, int* ia,
                                   int* pointFlags, double** ymod, double*** dyda, int ma,
                                   int stage);

// One iteration. y, sig: measured values and standard deviations (weight
// 1/sig^2); a point takes part when pointFlags is 1 or at least 1000. ia[j] = 1
// fits a[j], any other value holds it; mfit counts the fitted parameters.
// stage is passed to the model; parameters with ia <= stage are counted for
// clearing the curvature matrix. An improving step multiplies *alamda by
// lambdaReduction2 when the relative decrease of chi-square is below 0.1, by
// lambdaReduction1 otherwise; an unchanged chi-square by 0.1, a larger one (or
// NaN) by 10, and a rejected step restores *chisq = *ochisq. With *alamda == 0
// the call only turns covar into the covariance matrix and spreads alpha to
// ma x ma. Outcomes are reported at debug level through context.
void mrqmin_2D(double* data1, double* data2, double* y, double* sig, int ndata, double* a,
               double* ochisq, double lambdaReduction1, double lambdaReduction2, int* ia,
               int* pointFlags, int ma, int stage, double** covar, double** alpha, double* chisq,
               double* atry, double* beta, double* da, double** oneda, int mfit,
               MrqModelFunction2D funcs, double* alamda, CallbackFunctions* context);

// Curvature matrix alpha, gradient beta and chi-square at the parameters a. If
// the model's work arrays cannot be allocated, *chisq is NaN and alpha and beta
// are left alone.
void mrqcof_2D(double* data1, double* data2, double* y, double* sig, int ndata, double* a, int* ia,
               int* pointFlags, int ma, int stage, double** alpha, double* beta, double* chisq,
               MrqModelFunction2D funcs);

// Gauss-Jordan elimination with full pivoting: a[1..n][1..n] becomes its
// inverse and b[1..n][1..m] the solution of a x = b. A zero pivot is reported
// at debug level and propagates as infinities or NaN.
void gaussj(double** a, int n, double** b, int m, CallbackFunctions* context);

// Spreads the mfit x mfit covariance matrix to ma x ma, with zero rows and
// columns for the parameters held fixed.
void covsrt(double** covar, int ma, int* ia, int mfit);
