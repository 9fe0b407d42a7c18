/*
 * Fits parameters to weighted data by solving damped normal equations. mrqmin_2D copies the
 * curvature matrix alpha into covar, enlarges its diagonal, has gaussj solve for the step and lets
 * mrqcof_2D judge the trial parameters. That evaluation leaves the trial's curvature and gradient
 * in covar and da, so accepting a step is a copy into alpha and beta, with no second model call.
 * Between iterations the state lives in a, atry, alpha, beta and *alamda, which the caller must
 * hand back unchanged.
 */
#include "numerics/levenberg_marquardt.h"

#include <cmath>
#include <limits>
#include <utility>

#include "foundation/message.h"
#include "numerics/arrays.h"

namespace {

// The first diagonal is multiplied by 1001, which makes the first step short and cautious.
constexpr double kInitialLambda = 1000.0;
// Below this relative decrease of chi-square an accepted step counts as small.
constexpr double kSmallDecrease = 0.1;

void swapColumns(double** m, int rows, int c1, int c2) {
  for (int r = 1; r <= rows; ++r) std::swap(m[r][c1], m[r][c2]);
}

void swapRows(double** m, int columns, int r1, int r2) {
  for (int c = 1; c <= columns; ++c) std::swap(m[r1][c], m[r2][c]);
}

}  // namespace

void gaussj(double** a, int n, double** b, int m, CallbackFunctions* context) {
  int* indxc = ivector(1, n);
  int* indxr = ivector(1, n);
  int* ipiv = ivector(1, n);
  if (indxc == nullptr || indxr == nullptr || ipiv == nullptr) {
    // Without work space there is no solution; NaN makes the caller's trial
    // step fail instead of reusing whatever b held.
    KORVELLA_ERROR(context, "gaussj", -2, "Out of memory for a %d x %d system\n", n, n);
    for (int i = 1; i <= n; ++i) {
      for (int l = 1; l <= m; ++l) b[i][l] = std::numeric_limits<double>::quiet_NaN();
    }
    free_ivector(ipiv, 1, n);
    free_ivector(indxr, 1, n);
    free_ivector(indxc, 1, n);
    return;
  }
  // ipiv[j] becomes 1 once column j has served as pivot, which keeps it out of later searches.
  for (int j = 1; j <= n; ++j) ipiv[j] = 0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    int irow = 1;
    int icol = 1;
    for (int j = 1; j <= n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        // With >= a remainder of zeros still yields an unused column; with > the search would fall
        // back to row 1, column 1.
        if (ipiv[k] == 0 && std::fabs(a[j][k]) >= big) {
          big = std::fabs(a[j][k]);
          irow = j;
          icol = k;
        }
      }
    }
    ++ipiv[icol];
    // Moving the pivot onto the diagonal swaps rows of a and b together, so the equations stay
    // matched. The implied column exchange is recorded in indxr and indxc.
    if (irow != icol) {
      swapRows(a, n, irow, icol);
      swapRows(b, m, irow, icol);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    if (a[icol][icol] == 0.0)
      KORVELLA_DEBUG(context, "gaussj", -2, "Singular Matrix column=%d\n", icol);
    const double pivinv = 1.0 / a[icol][icol];
    // Writing 1 before scaling builds the inverse in place: a pivot of 4 leaves 1 * 0.25 = 0.25
    // here.
    a[icol][icol] = 1.0;
    for (int l = 1; l <= n; ++l) a[icol][l] *= pivinv;
    for (int l = 1; l <= m; ++l) b[icol][l] *= pivinv;
    for (int ll = 1; ll <= n; ++ll) {
      if (ll == icol) continue;
      const double dum = a[ll][icol];
      a[ll][icol] = 0.0;
      for (int l = 1; l <= n; ++l) a[ll][l] -= a[icol][l] * dum;
      for (int l = 1; l <= m; ++l) b[ll][l] -= b[icol][l] * dum;
    }
  }
  // Row swaps of the matrix are column swaps of its inverse, so they are undone in reverse order.
  // b already holds the solution in the right order.
  for (int l = n; l >= 1; --l) {
    if (indxr[l] != indxc[l]) swapColumns(a, n, indxr[l], indxc[l]);
  }
  free_ivector(ipiv, 1, n);
  free_ivector(indxr, 1, n);
  free_ivector(indxc, 1, n);
}

void covsrt(double** covar, int ma, int* ia, int mfit) {
  for (int i = mfit + 1; i <= ma; ++i) {
    for (int j = 1; j <= i; ++j) covar[i][j] = covar[j][i] = 0.0;
  }
  int k = mfit;
  // Going downwards moves a packed row before its place is needed. With ia = {1, 0, 1} and mfit =
  // 2, j = 3 swaps 2 with 3, then j = 1 swaps 1 with itself, leaving row and column 2 zero.
  for (int j = ma; j >= 1; --j) {
    if (ia[j] != 1) continue;
    swapColumns(covar, ma, k, j);
    swapRows(covar, ma, k, j);
    --k;
  }
}

void mrqcof_2D(double* data1, double* data2, double* y, double* sig, int ndata, double* a, int* ia,
               int* pointFlags, int ma, int stage, double** alpha, double* beta, double* chisq,
               MrqModelFunction2D funcs) {
  double* ymod = vector(1, ndata);
  double** dyda = matrix(1, ma, 1, ndata);
  if (ymod == nullptr || dyda == nullptr) {
    *chisq = std::numeric_limits<double>::quiet_NaN();
    free_matrix(dyda, 1, ma, 1, ndata);
    free_vector(ymod, 1, ndata);
    return;
  }
  int m = 0;
  // The sums below count ia == 1, while m counts ia <= stage. A stage of at least 1 makes m cover
  // every summed entry; otherwise old values would remain in the sums.
  for (int j = 1; j <= ma; ++j) {
    if (ia[j] <= stage) ++m;
  }
  for (int j = 1; j <= m; ++j) {
    for (int k = 1; k <= j; ++k) alpha[j][k] = 0.0;
    beta[j] = 0.0;
  }
  *chisq = 0.0;
  funcs(data1, data2, ndata, a, ia, pointFlags, &ymod, &dyda, ma, stage);
  for (int i = 1; i <= ndata; ++i) {
    if (pointFlags[i] != 1 && pointFlags[i] < 1000) continue;
    const double sig2i = 1.0 / (sig[i] * sig[i]);
    const double dy = y[i] - ymod[i];
    int j = 0;
    for (int l = 1; l <= ma; ++l) {
      // j and k number the fitted parameters without holes: with ia = {1, 0, 1}, l = 3 adds to
      // alpha[2][1] and alpha[2][2].
      if (ia[l] != 1) continue;
      const double wt = dyda[l][i] * sig2i;
      ++j;
      int k = 0;
      for (int lk = 1; lk <= l; ++lk) {
        if (ia[lk] == 1) alpha[j][++k] += wt * dyda[lk][i];
      }
      beta[j] += dy * wt;
    }
    *chisq += dy * dy * sig2i;
  }
  for (int j = 2; j <= m; ++j) {
    for (int k = 1; k < j; ++k) alpha[k][j] = alpha[j][k];
  }
  free_matrix(dyda, 1, ma, 1, ndata);
  free_vector(ymod, 1, ndata);
}

void mrqmin_2D(double* data1, double* data2, double* y, double* sig, int ndata, double* a,
               double* ochisq, double lambdaReduction1, double lambdaReduction2, int* ia,
               int* pointFlags, int ma, int stage, double** covar, double** alpha, double* chisq,
               double* atry, double* beta, double* da, double** oneda, int mfit,
               MrqModelFunction2D funcs, double* alamda, CallbackFunctions* context) {
  if (*alamda < 0.0) {
    *alamda = kInitialLambda;
    mrqcof_2D(data1, data2, y, sig, ndata, a, ia, pointFlags, ma, stage, alpha, beta, chisq, funcs);
    *ochisq = *chisq;
    // Later steps write just the fitted entries of atry, so the held ones must be copied here.
    for (int j = 1; j <= ma; ++j) atry[j] = a[j];
  }
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= mfit; ++k) covar[j][k] = alpha[j][k];
    covar[j][j] = alpha[j][j] * (1.0 + *alamda);
    oneda[j][1] = beta[j];
  }
  gaussj(covar, mfit, oneda, 1, context);
  for (int j = 1; j <= mfit; ++j) da[j] = oneda[j][1];
  // Without damping, covar is now the plain inverse of alpha, the covariance matrix. The step in
  // da is not applied.
  if (*alamda == 0.0) {
    covsrt(covar, ma, ia, mfit);
    covsrt(alpha, ma, ia, mfit);
    return;
  }
  for (int j = 0, l = 1; l <= ma; ++l) {
    if (ia[l] == 1) atry[l] = a[l] + da[++j];
  }
  mrqcof_2D(data1, data2, y, sig, ndata, atry, ia, pointFlags, ma, stage, covar, da, chisq, funcs);
  if (*chisq < *ochisq) {
    // A fall from 100 to 95 is 0.05 and takes lambdaReduction2; a fall to 80 is 0.2 and takes
    // lambdaReduction1.
    const double decrease = (*ochisq - *chisq) / *ochisq;
    *alamda *= decrease < kSmallDecrease ? lambdaReduction2 : lambdaReduction1;
    for (int j = 1; j <= mfit; ++j) {
      for (int k = 1; k <= mfit; ++k) alpha[j][k] = covar[j][k];
      beta[j] = da[j];
    }
    // *ochisq still holds the former chi-square; the caller must set it to *chisq before the next
    // call.
    for (int l = 1; l <= ma; ++l) a[l] = atry[l];
    KORVELLA_DEBUG(context, "mrqmin_2D", -2, "step was accepted\n");
  } else if (*chisq == *ochisq) {
    *alamda *= 0.1;
    *chisq = *ochisq;
    KORVELLA_DEBUG(context, "mrqmin_2D", -2, "step was rejected (residual did not change)\n");
  } else {
    *alamda *= 10.0;
    *chisq = *ochisq;
    KORVELLA_DEBUG(context, "mrqmin_2D", -2, "step was rejected (residual increased)\n");
  }
}
