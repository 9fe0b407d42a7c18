// Two unknowns from two equations: a globally convergent Newton method with an
// analytic Jacobian, a backtracking line search and an LU decomposition, over
// residuals scaled by their tolerances. Vectors handed to the members are
// numbered from 1 (x[1], x[2], f[1], f[2], fjac[1..2][1..2]).
#pragma once

#include <cmath>

#include "foundation/callback_functions.h"

namespace korvella::numerics {

// Result codes of a solve.
enum BroydenResult : int {
  kBroydenConverged = 0,     // every scaled residual finite and within +-1, or no trial
                             // point improves on x and the full Newton step is below
                             // 1e-11 of the unknowns (the rounding floor)
  kBroydenStalled = 1,       // line search failed, degenerate step, or a non-finite gradient
  kBroydenIterationLimit = -1,
};

inline constexpr int kBroydenMaxIterations = 200;

// The solve, on closures so that one implementation serves every model class.
struct BroydenProblem {
  void* closure;
  // writes the scaled residuals f[1..n] at x[1..n]
  void (*scaledResidual)(void* closure, double* x, double* f);
  // writes the unscaled Jacobian into fjac[1..n][1..n]; null: fjac is used as it is
  void (*jacobian)(void* closure, double* x, double* f, double** fjac);
  double scale[3];  // scale[1], scale[2]: the row divisors of the Jacobian
};

// x holds the start in x[0..n-1] and receives the last accepted point; fjac is
// a 1-based matrix of at least (n+1) x (n+1); n above 2 and a missing matrix
// are refused (result 1).
void broydenSolve(const BroydenProblem& problem, double** fjac, double* x, int n, int* check,
                  CallbackFunctions* callbacks);

// LU decomposition in place with implicit row scaling and partial pivoting
// (1-based); indx receives the pivot rows. A zero row is reported and the
// decomposition goes on.
void broydenDecompose(double** a, int n, int* indx, CallbackFunctions* callbacks);

}  // namespace korvella::numerics

// Back substitution on 1-based LU factors with unit lower diagonal: b becomes
// the solution of a x = b. Nothing happens for n <= 0.
void lubksb(double** a, int n, int* indx, double* b);

// User data every caller passes through the solver to its members. Models
// with more fields derive from it. The solver only uses fjac.
struct BroydenUserData {
  int n;       // number of unknowns, 2
  int count2;  // model-defined second count
  double** fjac;  // 3 x 3, used 1-based; holds the last LU factors after a solve
  // state derivatives of the stored evaluation
  double dhdT_d, dhdd_T, dsdT_d, dsdd_T, dpdT_d, dpdd_T;
  int evaluations;
  // targets (unused ones stay -1e300)
  double p_target, h_target, s_target, d_target;
  // the stored evaluation
  double p, h, s, T, d;
  double* xi;  // composition copy, owned; null for pure fluids
  int nxi;
  double beta, kappa, cp, mu_JT, drhodh_p, drhodp_h, cv, cp0_R;

  // Every double starts at -1e300, the counter at 0; compositionLength > 0
  // allocates xi with that many entries (zeroed).
  explicit BroydenUserData(int n = 2, int compositionLength = 0);
  ~BroydenUserData();
  BroydenUserData(const BroydenUserData&) = delete;
  BroydenUserData& operator=(const BroydenUserData&) = delete;
};

// Whether the stored evaluation of a (p, h) or (p, s) flash record (y the
// enthalpy or entropy) meets its targets to the scales or, where the
// residuals' rounding lies above them (a dense liquid, a high pressure, a
// large h or s), to what T and d moved by 1e-10 of themselves change.
inline bool flashMeetsTargets(const BroydenUserData* w, bool enthalpy, double p, double y,
                              double yScale, double pScale) {
  constexpr double kRelative = 1e-10;
  const double yv = enthalpy ? w->h : w->s;
  const double ydT = enthalpy ? w->dhdT_d : w->dsdT_d;
  const double ydd = enthalpy ? w->dhdd_T : w->dsdd_T;
  const double yTol =
      std::fmax(yScale, kRelative * (std::fabs(ydT * w->T) + std::fabs(ydd * w->d)));
  const double pTol = std::fmax(
      pScale, kRelative * (std::fabs(w->dpdT_d * w->T) + std::fabs(w->dpdd_T * w->d)));
  return std::fabs(yv - y) <= yTol && std::fabs(w->p - p) <= pTol;
}

// Solver record of a model: residual and Jacobian members of T, two residual
// scales (the absolute tolerances of the equations). Only read by a solve: two
// solves may share it when each has its own user data.
template <class T, int N = 2>
struct CBroyden {
  static_assert(N == 2, "the solver is built for two unknowns");
  using Residual = void (T::*)(void* userData, double* x, double* f);
  using Jacobian = void (T::*)(void* userData, double* x, double* f, double** fjac);
  using ScaledResidual = void (CBroyden::*)(void* userData, double* x, double* f);

  int n;
  Residual residual;
  Jacobian jacobian;  // may be null
  ScaledResidual scaledResidual;
  double scale1;
  double scale2;
  T* object;

  CBroyden(int n, Residual residual, Jacobian jacobian, double scale1, double scale2, T* object)
      : n(n),
        residual(residual),
        jacobian(jacobian),
        scaledResidual(&CBroyden::NonScaledOAE),
        scale1(scale1),
        scale2(scale2),
        object(object) {}

  // userData is a BroydenUserData or a record derived from one; x[0], x[1]
  // hold the start and receive the result; *check the result code.
  void newt(void* userData, double* x, int n, int* check, CallbackFunctions* callbacks) {
    newt(userData, x, n, check, callbacks, scale1, scale2);
  }
  // The same with the scales of this solve instead of the record's.
  void newt(void* userData, double* x, int n, int* check, CallbackFunctions* callbacks,
            double solveScale1, double solveScale2) {
    ScaledClosure closure{this, userData, solveScale1, solveScale2};
    korvella::numerics::BroydenProblem problem{
        &closure, &CBroyden::callScaled, jacobian != nullptr ? &CBroyden::callJacobian : nullptr,
        {1.0, solveScale1, solveScale2}};
    korvella::numerics::broydenSolve(problem, static_cast<BroydenUserData*>(userData)->fjac, x, n,
                                     check, callbacks);
  }

  // The model's residuals divided by their scales.
  void NonScaledOAE(void* userData, double* x, double* f) {
    (object->*residual)(userData, x, f);
    f[1] /= scale1;
    f[2] /= scale2;
  }

  // Half the sum of the squared scaled residuals.
  double fmin(void* userData, double* x, double* f) {
    (this->*scaledResidual)(userData, x, f);
    return 0.5 * (f[1] * f[1] + f[2] * f[2]);
  }

 private:
  struct ScaledClosure {
    CBroyden* self;
    void* userData;
    double scale1, scale2;
  };
  static void callScaled(void* closure, double* x, double* f) {
    ScaledClosure* c = static_cast<ScaledClosure*>(closure);
    if (c->self->scaledResidual != &CBroyden::NonScaledOAE) {
      (c->self->*(c->self->scaledResidual))(c->userData, x, f);
      return;
    }
    (c->self->object->*(c->self->residual))(c->userData, x, f);
    f[1] /= c->scale1;
    f[2] /= c->scale2;
  }
  static void callJacobian(void* closure, double* x, double* f, double** fjac) {
    ScaledClosure* c = static_cast<ScaledClosure*>(closure);
    (c->self->object->*(c->self->jacobian))(c->userData, x, f, fjac);
  }
};
