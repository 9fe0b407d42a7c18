// Levenberg-Marquardt fitting: parameter recovery, the damping bookkeeping,
// point and parameter flags, covariance sorting and Gauss-Jordan elimination.
#include "numerics/levenberg_marquardt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/message.h"
#include "numerics/arrays.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

// y = a1 exp(-a2 x1) + a3 x1 x2 + a4 x2^2 over points (x1, x2).
void surfaceModel(double* x1, double* x2, int ndata, double* a, int*, int*, double** ymod,
                  double*** dyda, int, int) {
  // Points and parameters are one-based, matching the bounds given to vector and matrix. The
  // derivatives are stored with the parameter index first and the point second.
  for (int i = 1; i <= ndata; ++i) {
    const double e = std::exp(-a[2] * x1[i]);
    (*ymod)[i] = a[1] * e + a[3] * x1[i] * x2[i] + a[4] * x2[i] * x2[i];
    (*dyda)[1][i] = e;
    (*dyda)[2][i] = -a[1] * x1[i] * e;
    (*dyda)[3][i] = x1[i] * x2[i];
    (*dyda)[4][i] = x2[i] * x2[i];
  }
}

// y = a1 + a2 x1 + a3 x2: linear, so its covariance is known in closed form.
void planeModel(double* x1, double* x2, int ndata, double* a, int*, int*, double** ymod,
                double*** dyda, int, int) {
  for (int i = 1; i <= ndata; ++i) {
    (*ymod)[i] = a[1] + a[2] * x1[i] + a[3] * x2[i];
    (*dyda)[1][i] = 1.0;
    (*dyda)[2][i] = x1[i];
    (*dyda)[3][i] = x2[i];
  }
}

// A scripted model: the n-th evaluation returns the n-th row of model values,
// so chi-square follows a prescribed sequence.
std::vector<std::vector<double>> g_script;
// Tests that use the script must reset this together with g_script, because both outlive a single
// fit.
size_t g_evaluation = 0;
// Once the script runs out, its last row is repeated, so the script must hold at least one row and
// each row at least ndata values. The derivatives form an identity: parameter j acts on point j
// alone, whatever the values of a.
void scriptedModel(double*, double*, int ndata, double*, int*, int*, double** ymod, double*** dyda,
                   int ma, int) {
  const std::vector<double>& row = g_script[std::min(g_evaluation, g_script.size() - 1)];
  ++g_evaluation;
  for (int i = 1; i <= ndata; ++i) {
    (*ymod)[i] = row[i - 1];
    for (int j = 1; j <= ma; ++j) (*dyda)[j][i] = (i == j) ? 1.0 : 0.0;
  }
}

// Owns the one-based work arrays of a fit with ma parameters over ndata points.
struct Fit {
  // These two must stay ahead of the arrays: members are initialised in declaration order, and the
  // allocations below use both as bounds.
  int ndata, ma;
  double* x1 = vector(1, ndata);
  double* x2 = vector(1, ndata);
  double* y = vector(1, ndata);
  double* sig = vector(1, ndata);
  int* flags = ivector(1, ndata);
  double* a = vector(1, ma);
  int* ia = ivector(1, ma);
  double* atry = vector(1, ma);
  double* beta = vector(1, ma);
  double* da = vector(1, ma);
  double** covar = matrix(1, ma, 1, ma);
  double** alpha = matrix(1, ma, 1, ma);
  double** oneda = matrix(1, ma, 1, 1);
  // The negative damping marks a fit that has not started. The first step then leaves ochisq
  // alone, and mrqmin_2D is expected to fill it from the starting parameters.
  double chisq = 0.0, ochisq = 0.0, alamda = -1.0;

  // Unit sigmas and flags of 1 make chi-square the plain sum of squared residuals, with every
  // point counted and every parameter free. Filling x1, x2 and y is left to the test, where the
  // model reads them.
  Fit(int n, int m) : ndata(n), ma(m) {
    for (int i = 1; i <= ndata; ++i) {
      sig[i] = 1.0;
      flags[i] = 1;
    }
    for (int j = 1; j <= ma; ++j) {
      ia[j] = 1;
      a[j] = 0.0;
    }
  }
  // Each array is released with the same bounds it was allocated with, so a change to a bound
  // above must be repeated here.
  ~Fit() {
    free_matrix(oneda, 1, ma, 1, 1);
    free_matrix(alpha, 1, ma, 1, ma);
    free_matrix(covar, 1, ma, 1, ma);
    free_vector(da, 1, ma);
    free_vector(beta, 1, ma);
    free_vector(atry, 1, ma);
    free_ivector(ia, 1, ma);
    free_vector(a, 1, ma);
    free_ivector(flags, 1, ndata);
    free_vector(sig, 1, ndata);
    free_vector(y, 1, ndata);
    free_vector(x2, 1, ndata);
    free_vector(x1, 1, ndata);
  }
  // A copy would share the raw arrays, and both destructors would free them.
  Fit(const Fit&) = delete;
  Fit& operator=(const Fit&) = delete;

  // Counts the free parameters anew for each step, so a test may change ia between steps. Flags
  // {1, 0, 1} give 2.
  int mfit() const {
    int n = 0;
    for (int j = 1; j <= ma; ++j) n += ia[j] == 1;
    return n;
  }
  // One iteration with the default reductions, passing the accepted chi-square.
  void step(MrqModelFunction2D model, CallbackFunctions* context = nullptr, double r1 = 0.5,
            double r2 = 0.1) {
    // Hands the last accepted chi-square back as the reference for the next trial. This also runs
    // for the closing call with a damping of exactly 0.
    if (alamda >= 0.0) ochisq = chisq;
    mrqmin_2D(x1, x2, y, sig, ndata, a, &ochisq, r1, r2, ia, flags, ma, 1, covar, alpha, &chisq,
              atry, beta, da, oneda, mfit(), model, &alamda, context);
  }
};

TEST(LevenbergMarquardt, RecoversTheParametersOfANoiselessSurface) {
  // Element 0 is padding that lets the array be indexed from 1 like the fit's parameters.
  const double truth[] = {0.0, 2.5, 0.8, -0.4, 0.15};
  Fit fit(30, 4);
  for (int i = 1; i <= fit.ndata; ++i) {
    fit.x1[i] = 0.1 * i;
    fit.x2[i] = std::sin(0.7 * i);
    fit.flags[i] = 1;
  }
  // The truth through the model itself, at the true parameters.
  double* ymod = vector(1, fit.ndata);
  double** dyda = matrix(1, 4, 1, fit.ndata);
  // The const_cast is harmless because surfaceModel only reads a, and the null flag arrays are
  // parameters it ignores.
  surfaceModel(fit.x1, fit.x2, fit.ndata, const_cast<double*>(truth), nullptr, nullptr, &ymod,
               &dyda, 4, 1);
  for (int i = 1; i <= fit.ndata; ++i) fit.y[i] = ymod[i];
  free_matrix(dyda, 1, 4, 1, fit.ndata);
  free_vector(ymod, 1, fit.ndata);

  // Leaving a1 at the constructor's 0 would make the derivative for a2, -a1 x1 e, vanish at every
  // point and give a2 no direction to move in.
  const double start[] = {0.0, 1.0, 0.3, 0.0, 0.0};
  for (int j = 1; j <= 4; ++j) fit.a[j] = start[j];
  for (int iteration = 0; iteration < 60; ++iteration) fit.step(surfaceModel);
  EXPECT_LT(fit.chisq, 1e-20);
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(fit.a[j], truth[j], 1e-9) << j;
}

TEST(LevenbergMarquardt, DampingFollowsTheOutcomeOfEachStep) {
  // Two points with y = 0 and unit sigma: chi-square is the sum of the squared
  // scripted model values. Start 100; trials as listed.
  struct Case {
    const char* name;
    // The second script row, used for the trial step. For example {9.5, 3.0} gives 90.25 + 9 =
    // 99.25, a relative decrease of 0.0075, which expects the factor 0.1, while 100 to 90 is
    // exactly 0.1 and expects 0.5.
    std::vector<double> trial;
    double lambdaAfter;
    double chisqAfter;
    bool accepted;
  };
  const Case cases[] = {
      {"decrease of exactly 0.1", {9.0, 3.0}, 1000.0 * 0.5, 90.0, true},
      {"small decrease", {9.5, 3.0}, 1000.0 * 0.1, 9.5 * 9.5 + 9.0, true},
      {"large decrease", {1.0, 0.0}, 1000.0 * 0.5, 1.0, true},
      {"unchanged", {0.0, 10.0}, 1000.0 * 0.1, 100.0, false},
      {"increase", {11.0, 0.0}, 1000.0 * 10.0, 100.0, false},
      {"not a number", {NAN, 0.0}, 1000.0 * 10.0, 100.0, false},
  };
  for (const Case& c : cases) {
    Fit fit(2, 2);
    fit.y[1] = fit.y[2] = 0.0;
    fit.a[1] = 1.0;
    fit.a[2] = 2.0;
    // The first step evaluates the model twice, at the start and at the trial, so row one yields
    // the reference 10^2 = 100 and row two the outcome under test.
    g_script = {{10.0, 0.0}, c.trial};
    g_evaluation = 0;
    fit.step(scriptedModel);
    EXPECT_EQ(fit.alamda, c.lambdaAfter) << c.name;
    EXPECT_EQ(fit.chisq, c.chisqAfter) << c.name;
    EXPECT_EQ(fit.ochisq, 100.0) << c.name;
    if (c.accepted) {
      // Only a[1] is checked for movement: the starting residual at point 2 is 0, so with identity
      // derivatives a[2] has no gradient.
      EXPECT_NE(fit.a[1], 1.0) << c.name;
    } else {
      EXPECT_EQ(fit.a[1], 1.0) << c.name;
      EXPECT_EQ(fit.a[2], 2.0) << c.name;
    }
  }
}

TEST(LevenbergMarquardt, ReportsEachOutcomeAtDebugLevel) {
  MessageStateGuard guard;
  Korvella_set_debug_level(KORVELLA_DEBUG_MESSAGE | KORVELLA_ERROR_MESSAGE);
  CallbackFunctions* context = CallbackFunctions_construct();
  CallbackFunctions_setCallbackFunctions(context, recordFormatMessage, recordFormatError, nullptr,
                                         nullptr);
  clearRecordedMessages();
  Fit fit(2, 2);
  fit.y[1] = fit.y[2] = 0.0;
  // Four rows serve three steps. Chi-square runs 100, 121, 100, 1: rejected as larger, rejected as
  // equal, then accepted. The damping goes 1000, 10000, 1000, 500.
  g_script = {{10.0, 0.0}, {11.0, 0.0}, {10.0, 0.0}, {1.0, 0.0}};
  g_evaluation = 0;
  for (int i = 0; i < 3; ++i) fit.step(scriptedModel, context);
  // An assertion rather than an expectation, since the indexing below needs all three entries.
  ASSERT_EQ(recordedMessages().size(), 3u);
  EXPECT_EQ(recordedMessages()[0].text,
            "Korvella-Debug(mrqmin_2D): step was rejected (residual increased)\n");
  EXPECT_EQ(recordedMessages()[1].text,
            "Korvella-Debug(mrqmin_2D): step was rejected (residual did not change)\n");
  EXPECT_EQ(recordedMessages()[2].text, "Korvella-Debug(mrqmin_2D): step was accepted\n");
  EXPECT_DOUBLE_EQ(fit.alamda, 1000.0 * 10.0 * 0.1 * 0.5);
  context->destroy(context);
}

TEST(LevenbergMarquardt, PointFlagsSelectTheMeasurements) {
  // Residuals 1, 2, 4, 8 at flags 1, 2, 1000, 0: only 1 and 1000 count.
  Fit fit(4, 3);
  const int flags[] = {0, 1, 2, 1000, 0};
  const double residual[] = {0.0, 1.0, 2.0, 4.0, 8.0};
  for (int i = 1; i <= 4; ++i) {
    fit.x1[i] = i;
    fit.x2[i] = 0.0;
    // The parameters are all 0, so the plane is 0 everywhere and y is itself the residual.
    fit.y[i] = residual[i];
    fit.flags[i] = flags[i];
  }
  mrqcof_2D(fit.x1, fit.x2, fit.y, fit.sig, 4, fit.a, fit.ia, fit.flags, 3, 1, fit.alpha, fit.beta,
            &fit.chisq, planeModel);
  EXPECT_EQ(fit.chisq, 1.0 + 16.0);
  // Gradient of the plane's intercept: sum of the counted residuals.
  EXPECT_EQ(fit.beta[1], 5.0);
  // Curvature sum x1^2 over points 1 and 3.
  EXPECT_EQ(fit.alpha[2][2], 1.0 + 9.0);
  EXPECT_EQ(fit.alpha[1][2], fit.alpha[2][1]);
}

TEST(LevenbergMarquardt, FixedParameterKeepsItsValueAndGetsNoCovariance) {
  // Fit a1 + a3 x2 with a2 held; the data carry no x1 dependence except
  // through the held a2 = 0.5.
  Fit fit(5, 3);
  const double x2[] = {0.0, -1.0, 0.0, 1.0, 2.0, 4.0};
  for (int i = 1; i <= 5; ++i) {
    fit.x1[i] = 0.3 * i;
    fit.x2[i] = x2[i];
    fit.y[i] = 1.0 + 0.5 * fit.x1[i] - 2.0 * x2[i];
  }
  // Parameter 2 is held, so mfit returns 2 while ma stays 3.
  fit.ia[2] = 0;
  fit.a[2] = 0.5;
  for (int i = 0; i < 30; ++i) fit.step(planeModel);
  EXPECT_EQ(fit.a[2], 0.5);
  EXPECT_NEAR(fit.a[1], 1.0, 1e-10);
  EXPECT_NEAR(fit.a[3], -2.0, 1e-10);

  // A damping of 0 asks mrqmin_2D for the closing evaluation, which leaves the covariance in covar
  // and the undamped curvature in alpha.
  fit.alamda = 0.0;
  fit.step(planeModel);
  // Unit weights: the covariance of (a1, a3) is the inverse of
  // [[n, sum x2], [sum x2, sum x2^2]] = [[5, 6], [6, 22]], determinant 74.
  EXPECT_NEAR(fit.covar[1][1], 22.0 / 74.0, 1e-12);
  EXPECT_NEAR(fit.covar[1][3], -6.0 / 74.0, 1e-12);
  EXPECT_NEAR(fit.covar[3][1], -6.0 / 74.0, 1e-12);
  EXPECT_NEAR(fit.covar[3][3], 5.0 / 74.0, 1e-12);
  EXPECT_NEAR(fit.alpha[1][1], 5.0, 1e-12);
  EXPECT_NEAR(fit.alpha[3][3], 22.0, 1e-12);
  // The two-parameter result has to be spread back to rows and columns 1 and 3, leaving zeros
  // wherever the held parameter 2 is involved.
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(fit.covar[2][j], 0.0);
    EXPECT_EQ(fit.covar[j][2], 0.0);
    EXPECT_EQ(fit.alpha[2][j], 0.0);
    EXPECT_EQ(fit.alpha[j][2], 0.0);
  }
  EXPECT_EQ(fit.alamda, 0.0);
  EXPECT_EQ(fit.a[2], 0.5);
}

TEST(GaussJordan, InvertsAndSolves) {
  // A matrix needing row exchanges (zero leading diagonal).
  double** a = matrix(1, 3, 1, 3);
  double** b = matrix(1, 3, 1, 2);
  const double m[3][3] = {{0.0, 2.0, 1.0}, {1.0, 1.0, 0.0}, {3.0, 0.0, 1.0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a[i + 1][j + 1] = m[i][j];
  }
  // Right-hand sides for the solutions (1, 2, 3) and (-1, 0, 1).
  const double s[2][3] = {{1.0, 2.0, 3.0}, {-1.0, 0.0, 1.0}};
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 3; ++i) {
      // Multiplies the matrix by each known solution. For (1, 2, 3) the right-hand side is (7, 3,
      // 6).
      b[i + 1][c + 1] = m[i][0] * s[c][0] + m[i][1] * s[c][1] + m[i][2] * s[c][2];
    }
  }
  // Both arguments are overwritten: a becomes the inverse and b the solutions. The checks below
  // therefore compare against m, which keeps the original values.
  gaussj(a, 3, b, 2, nullptr);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i + 1][c + 1], s[c][i], 1e-14);
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double product = 0.0;
      for (int k = 0; k < 3; ++k) product += m[i][k] * a[k + 1][j + 1];
      EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-14);
    }
  }
  free_matrix(b, 1, 3, 1, 2);
  free_matrix(a, 1, 3, 1, 3);
}

TEST(GaussJordan, SingularMatrixIsReportedAndPropagates) {
  MessageStateGuard guard;
  Korvella_set_debug_level(KORVELLA_DEBUG_MESSAGE);
  CallbackFunctions* context = CallbackFunctions_construct();
  CallbackFunctions_setCallbackFunctions(context, recordFormatMessage, recordFormatError, nullptr,
                                         nullptr);
  clearRecordedMessages();
  double** a = matrix(1, 2, 1, 2);
  double** b = matrix(1, 2, 1, 1);
  // Column 1 is all zero, so no row exchange can supply a pivot for it.
  a[1][1] = 0.0;
  a[1][2] = 1.0;
  a[2][1] = 0.0;
  a[2][2] = 2.0;
  b[1][1] = 1.0;
  b[2][1] = 1.0;
  gaussj(a, 2, b, 1, context);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].text, "Korvella-Debug(gaussj): Singular Matrix column=1\n");
  // One non-finite entry is enough to pass, so the test does not fix which of the two solution
  // values is spoiled.
  EXPECT_FALSE(std::isfinite(b[1][1]) && std::isfinite(b[2][1]));
  free_matrix(b, 1, 2, 1, 1);
  free_matrix(a, 1, 2, 1, 2);
  context->destroy(context);
}

}  // namespace
