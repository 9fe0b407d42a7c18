#include "numerics/broyden.h"

#include <cmath>

#include "foundation/message.h"
#include "numerics/arrays.h"
#include "numerics/correlations.h"

namespace korvella::numerics {

namespace {

constexpr int kMaxDimension = 2;
constexpr double kStepLimitFactor = 0.1;
constexpr double kSufficientDecrease = 1e-4;
constexpr double kMinimumRelativeStep = 1e-13;
constexpr double kNegligibleRelativeStep = 1e-11;
constexpr double kZeroPivot = 1e-20;

double halfSquareSum(const double* f, int n) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += f[i] * f[i];
  return 0.5 * sum;
}

// Converged: every scaled residual finite and within +-1.
bool withinTolerance(const double* f, int n) {
  for (int i = 1; i <= n; ++i)
    if (!(std::fabs(f[i]) <= 1.0)) return false;
  return true;
}

void copyBack(const double* x1, double* x, int n) {
  for (int i = 1; i <= n; ++i) x[i - 1] = x1[i];
}

}  // namespace

void broydenDecompose(double** a, int n, int* indx, CallbackFunctions* callbacks) {
  double rowScale[kMaxDimension + 1];
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = Korvella_Math_max(std::fabs(a[i][j]), big);
    if (big == 0.0) KORVELLA_ERROR(callbacks, "CBroyden", -2, "Singular matrix in routine CBroyden::LUDCMP\n");
    rowScale[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    // Crout: upper factors above the diagonal, then the candidates for the pivot
    for (int i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double best = 0.0;
    int pivot = j;  // kept when no product compares (a zero row gives inf * 0)
    for (int i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double weight = rowScale[i] * std::fabs(sum);
      if (weight >= best) {
        best = weight;
        pivot = i;
      }
    }
    if (pivot != j) {
      for (int k = 1; k <= n; ++k) {
        const double t = a[pivot][k];
        a[pivot][k] = a[j][k];
        a[j][k] = t;
      }
      rowScale[pivot] = rowScale[j];
    }
    indx[j] = pivot;
    if (a[j][j] == 0.0) a[j][j] = kZeroPivot;
    if (j != n) {
      const double inverse = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; ++i) a[i][j] *= inverse;
    }
  }
}

void broydenSolve(const BroydenProblem& problem, double** fjac, double* x, int n, int* check,
                  CallbackFunctions* callbacks) {
  if (n > kMaxDimension || fjac == nullptr) {
    *check = kBroydenStalled;
    return;
  }
  const int dim = n < 0 ? 0 : n;
  double xs[kMaxDimension + 1] = {};
  double xold[kMaxDimension + 1] = {};
  double f[kMaxDimension + 1] = {};
  double g[kMaxDimension + 1] = {};
  double p[kMaxDimension + 1] = {};
  int indx[kMaxDimension + 1] = {};
  for (int i = 1; i <= dim; ++i) xs[i] = x[i - 1];

  problem.scaledResidual(problem.closure, xs, f);
  if (n < 1 || withinTolerance(f, n)) {
    *check = kBroydenConverged;
    return;
  }
  double norm = 0.0;
  for (int i = 1; i <= n; ++i) norm += xs[i] * xs[i];
  const double stepMax = kStepLimitFactor * Korvella_Math_max(std::sqrt(norm), static_cast<double>(n));
  double fold = halfSquareSum(f, n);

  for (int iteration = 1; iteration <= kBroydenMaxIterations; ++iteration) {
    if (problem.jacobian != nullptr) {
      problem.jacobian(problem.closure, xs, f, fjac);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) fjac[i][j] /= problem.scale[i];
    }
    for (int i = 1; i <= n; ++i) {
      double sum = 0.0;
      for (int j = 1; j <= n; ++j) sum += fjac[j][i] * f[j];
      g[i] = sum;
    }
    if (Korvella_isInvalid(g[n])) {
      copyBack(xs, x, n);
      *check = kBroydenStalled;
      return;
    }
    for (int i = 1; i <= n; ++i) {
      xold[i] = xs[i];
      p[i] = -f[i];
    }
    broydenDecompose(fjac, n, indx, callbacks);
    lubksb(fjac, n, indx, p);

    *check = kBroydenConverged;
    double length = 0.0;
    for (int i = 1; i <= n; ++i) length += p[i] * p[i];
    length = std::sqrt(length);
    if (length > stepMax)
      for (int i = 1; i <= n; ++i) p[i] *= stepMax / length;
    double slope = 0.0;
    for (int i = 1; i <= n; ++i) slope += g[i] * p[i];
    double test = 0.0;
    for (int i = 1; i <= n; ++i)
      test = Korvella_Math_max(std::fabs(p[i]) / Korvella_Math_max(std::fabs(xold[i]), 1.0), test);
    const double lambdaMin = kMinimumRelativeStep / test;
    // The step against each unknown itself: an unknown far below 1 (a dilute
    // vapour's density) is not settled by a step that is small in absolute
    // terms.
    double relativeStep = 0.0;
    for (int i = 1; i <= n; ++i)
      relativeStep = Korvella_Math_max(std::fabs(p[i]) / std::fabs(xold[i]), relativeStep);
    const bool negligibleStep = relativeStep < kNegligibleRelativeStep;

    if (lambdaMin == 0.0 || std::isnan(lambdaMin)) {
      *check = kBroydenStalled;
    } else {
      // backtracking along p until the sufficient decrease holds
      double lambda = 1.0;
      double lambda2 = 0.0;
      double f2 = 0.0;
      double mu = 0.0;
      bool first = true;
      for (;;) {
        for (int i = 1; i <= n; ++i) xs[i] = xold[i] + lambda * p[i];
        problem.scaledResidual(problem.closure, xs, f);
        const double F = halfSquareSum(f, n);
        if (lambda < lambdaMin) {
          if (!negligibleStep)
            KORVELLA_WARNING(callbacks, "CBroyden::lnsrch", -2, "alam < alamin in lnsrch\n");
          for (int i = 1; i <= n; ++i) xs[i] = xold[i];
          *check = kBroydenStalled;
          fold = F;
          break;
        }
        if (F <= fold + kSufficientDecrease * lambda * slope) {
          fold = F;
          break;
        }
        if (first) {
          mu = -slope / (2.0 * (F - fold - slope));
        } else {
          // minimum of the cubic through the last two trial points
          const double rhs1 = F - fold - lambda * slope;
          const double rhs2 = f2 - fold - lambda2 * slope;
          const double a = (rhs1 / (lambda * lambda) - rhs2 / (lambda2 * lambda2)) / (lambda - lambda2);
          const double b =
              (-lambda2 * rhs1 / (lambda * lambda) + lambda * rhs2 / (lambda2 * lambda2)) / (lambda - lambda2);
          if (a == 0.0) {
            mu = -slope / (2.0 * b);
          } else {
            const double disc = b * b - 3.0 * a * slope;
            if (disc < 0.0)
              KORVELLA_WARNING(callbacks, "CBroyden::lnsrch", -2, "Roundoff problem.\n");
            else
              mu = (-b + std::sqrt(disc)) / (3.0 * a);
          }
          mu = Korvella_Math_min(mu, 0.5 * lambda);
        }
        // a NaN trial step falls back to the tenfold reduction, so lambda
        // always shrinks towards lambdaMin
        if (mu > lambda) mu = lambda;
        lambda2 = lambda;
        f2 = F;
        first = false;
        lambda = Korvella_Math_max(mu, 0.1 * lambda);
      }
    }
    // After a failed line search x is back at the old point while f belongs
    // to the last trial: never a convergence.
    if (*check == kBroydenConverged && withinTolerance(f, n)) {
      copyBack(xs, x, n);
      return;
    }
    if (*check == kBroydenStalled) {
      // No trial point improves on x, yet the full Newton step would move it
      // by less than 1e-11: the residuals sit at the rounding floor of their
      // evaluation (which can lie above tight scales, e.g. the pressure of a
      // cold dense liquid), and x is the root to that precision.
      if (negligibleStep) *check = kBroydenConverged;
      copyBack(xs, x, n);
      return;
    }
  }
  KORVELLA_WARNING(callbacks, "CBroyden::newt", -2, "MAXITS exceeded in 2-dim newton solver\n");
  copyBack(xs, x, n);
  *check = kBroydenIterationLimit;
}

}  // namespace korvella::numerics

void lubksb(double** a, int n, int* indx, double* b) {
  int firstNonZero = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (firstNonZero != 0) {
      for (int j = firstNonZero; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0) {
      firstNonZero = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

BroydenUserData::BroydenUserData(int n, int compositionLength)
    : n(n),
      count2(0),
      fjac(NR_NewMatrix2D(3, 3)),
      dhdT_d(-1e300),
      dhdd_T(-1e300),
      dsdT_d(-1e300),
      dsdd_T(-1e300),
      dpdT_d(-1e300),
      dpdd_T(-1e300),
      evaluations(0),
      p_target(-1e300),
      h_target(-1e300),
      s_target(-1e300),
      d_target(-1e300),
      p(-1e300),
      h(-1e300),
      s(-1e300),
      T(-1e300),
      d(-1e300),
      xi(compositionLength > 0 ? new double[compositionLength]() : nullptr),
      nxi(compositionLength > 0 ? compositionLength : 0),
      beta(-1e300),
      kappa(-1e300),
      cp(-1e300),
      mu_JT(-1e300),
      drhodh_p(-1e300),
      drhodp_h(-1e300),
      cv(-1e300),
      cp0_R(-1e300) {}

BroydenUserData::~BroydenUserData() {
  NR_FreeMatrix2D(&fjac);
  delete[] xi;
}
