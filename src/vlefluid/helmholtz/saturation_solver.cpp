#include "vlefluid/helmholtz/saturation_solver.h"

#include <algorithm>
#include <cmath>

#include "vlefluid/helmholtz/ancillary.h"
#include "vlefluid/helmholtz/melting_sublimation.h"

namespace Korvella::Helmholtz {

namespace {

// Residuals of phase equilibrium are reduced pressures and Gibbs energies of
// order one; 1e-11 makes the solve exact to the equation's own rounding.
constexpr double kEquilibriumScale = 1e-11;
// Newton on the coexistence from a close start: a step below this (relative)
// has reached the rounding of the unknowns.
constexpr double kRoundingStep = 1e-13;
// Next to the critical point the residuals' rounding is amplified: a step of
// up to this size that stops shrinking is that rounding.
constexpr double kNoiseStep = 1e-10;
constexpr double kNewtonResidualTolerance = 1e-8;
constexpr double kNewtonBracketTolerance = 1e-10;
// Below this density difference a converged pair is the trivial solution.
constexpr double kDistinctDensities = 1e-6;
constexpr int kPolishSteps = 4;

struct PressureContext {
  const HelmholtzEquationOfStateVLE* eos;
  double T;
};

}  // namespace

HelmholtzEquationOfStateVLE::HelmholtzEquationOfStateVLE(const char* fluidName, const char* eosName,
                                                         bool recalculate, int numberOfSatTablePoints,
                                                         CallbackFunctions* callbackFunctions)
    : HelmholtzEquationOfState(fluidName, eosName, recalculate, numberOfSatTablePoints, callbackFunctions) {
  InitializeHelmholtzSaturation(callbackFunctions);
}

HelmholtzEquationOfStateVLE::~HelmholtzEquationOfStateVLE() { delete broyden; }

void HelmholtzEquationOfStateVLE::InitializeHelmholtzSaturation(CallbackFunctions* /*callbackFunctions*/) {
  broyden = new CBroyden<HelmholtzEquationOfStateVLE>(2, &HelmholtzEquationOfStateVLE::OAE,
                                                      &HelmholtzEquationOfStateVLE::JacobiMatrix,
                                                      kEquilibriumScale, kEquilibriumScale, this);
  Korvella_CNewton_initialize(&newton, &HelmholtzEquationOfStateVLE::newtonResidualFunction,
                              kNewtonBracketTolerance, kNewtonResidualTolerance);
}

// ---- ancillary equations -----------------------------------------------------

namespace {
const AncillaryCoefficients* slot(const HelmholtzCoefficients& c, AncillaryCoefficients* AncillaryCoefficientsSet::*m) {
  return c.Ancillaries != nullptr ? c.Ancillaries->*m : nullptr;
}
}  // namespace

double HelmholtzEquationOfStateVLE::VaporPressure(double T) const {
  return evaluateAncillary(slot(coefficients, &AncillaryCoefficientsSet::VaporPressure),
                           AncillaryQuantity::Pressure, T, kMissingPressure);
}
double HelmholtzEquationOfStateVLE::LiquidPressure(double T) const {
  return evaluateAncillary(slot(coefficients, &AncillaryCoefficientsSet::LiquidPressure),
                           AncillaryQuantity::Pressure, T, kMissingPressure);
}
double HelmholtzEquationOfStateVLE::DewDensity(double T) const {
  return evaluateAncillary(slot(coefficients, &AncillaryCoefficientsSet::DewDensity), AncillaryQuantity::Density,
                           T, kMissingDewDensity);
}
double HelmholtzEquationOfStateVLE::BubbleDensity(double T) const {
  return evaluateAncillary(slot(coefficients, &AncillaryCoefficientsSet::BubbleDensity),
                           AncillaryQuantity::Density, T, kMissingBubbleDensity);
}
bool HelmholtzEquationOfStateVLE::hasDensityAncillaries() const {
  return hasAncillaryTerms(slot(coefficients, &AncillaryCoefficientsSet::BubbleDensity)) &&
         hasAncillaryTerms(slot(coefficients, &AncillaryCoefficientsSet::DewDensity));
}
bool HelmholtzEquationOfStateVLE::hasMeltingLine() const {
  return hasPhaseLine(slot(coefficients, &AncillaryCoefficientsSet::MeltingPressure));
}
bool HelmholtzEquationOfStateVLE::hasSublimationLine() const {
  return hasPhaseLine(slot(coefficients, &AncillaryCoefficientsSet::SublimationPressure));
}
double HelmholtzEquationOfStateVLE::MeltingPressure(double T) const {
  return meltingPressure(slot(coefficients, &AncillaryCoefficientsSet::MeltingPressure), T);
}
double HelmholtzEquationOfStateVLE::SublimationPressure(double T) const {
  return sublimationPressure(slot(coefficients, &AncillaryCoefficientsSet::SublimationPressure), T);
}

// ---- residuals -----------------------------------------------------------------

double HelmholtzEquationOfStateVLE::pressure(double rho, double T) const {
  double p = 0;
  getState(rho, T, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return p;
}

void HelmholtzEquationOfStateVLE::newtonResidualFunction(void* context, double* f, double* dfdrho, double rho) {
  const PressureContext* c = static_cast<const PressureContext*>(context);
  const double p = c->eos->pressure(rho, c->T);
  *f = p;
  // A forward difference; where the pressure is flat to rounding (dilute gas
  // at a tiny step) the step grows tenfold, up to 1e-4 relative.
  double relativeStep = 1e-11;
  double slope = 0;
  for (int attempt = 0; attempt < 8; ++attempt, relativeStep *= 10) {
    const double rho1 = rho * (1 + relativeStep);
    slope = (c->eos->pressure(rho1, c->T) - p) / (rho1 - rho);
    if (slope != 0 && !std::isnan(slope)) break;
  }
  *dfdrho = slope;
}

void HelmholtzEquationOfStateVLE::residualTerms(double rho, double tau, double& delta, double& ar, double& ar_d,
                                                double& ar_dd) const {
  const RealPartCoefficients& rp = coefficients.selectedEquationOfState->RealPart;
  delta = rho / rp.ReducingParameterForDensity_SI;
  double ar_t, ar_tt, ar_dt;
  CalculateFreeEnergy_RealPart_deltatau(delta, tau, &ar, &ar_t, &ar_d, &ar_tt, &ar_dd, &ar_dt, std::log(tau),
                                        std::log(delta));
}

void HelmholtzEquationOfStateVLE::OAE(void* userData, double* x, double* f) {
  const double T = static_cast<BroydenUserData*>(userData)->T;
  const double tau = coefficients.selectedEquationOfState->RealPart.ReducingParameterForTemperature / T;
  double dl, arl, arl_d, arl_dd, dv, arv, arv_d, arv_dd;
  residualTerms(x[1], tau, dl, arl, arl_d, arl_dd);
  residualTerms(x[2], tau, dv, arv, arv_d, arv_dd);
  f[1] = dv * (1 + dv * arv_d) - dl * (1 + dl * arl_d);
  f[2] = (1 + dv * arv_d) * (1 - dv / dl) + std::log(dv / dl) + arv - arl;
}

void HelmholtzEquationOfStateVLE::JacobiMatrix(void* userData, double* x, double* /*f*/, double** fjac) {
  const double T = static_cast<BroydenUserData*>(userData)->T;
  const RealPartCoefficients& rp = coefficients.selectedEquationOfState->RealPart;
  const double tau = rp.ReducingParameterForTemperature / T;
  const double rhoRed = rp.ReducingParameterForDensity_SI;
  double dl, arl, arl_d, arl_dd, dv, arv, arv_d, arv_dd;
  residualTerms(x[1], tau, dl, arl, arl_d, arl_dd);
  residualTerms(x[2], tau, dv, arv, arv_d, arv_dd);
  fjac[1][1] = (-1 - 2 * dl * arl_d - dl * dl * arl_dd) / rhoRed;
  fjac[1][2] = (1 + 2 * dv * arv_d + dv * dv * arv_dd) / rhoRed;
  fjac[2][1] = ((1 + dv * arv_d) * dv / (dl * dl) - 1 / dl - arl_d) / rhoRed;
  fjac[2][2] = ((1 - dv / dl) * dv * arv_dd + (2 - 2 * dv / dl) * arv_d + 1 / dv - 1 / dl) / rhoRed;
}

// ---- saturation ------------------------------------------------------------------

void HelmholtzEquationOfStateVLE::fillSaturatedState(StatePointData& state) const {
  getState(state.d, state.T, &state.p, &state.h, &state.s, &state.cp, &state.beta, &state.kappa, nullptr, nullptr,
           nullptr, nullptr, &state.cp0_R, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Largest relative pressure residual a pseudo-pure saturated density may leave.
constexpr double kPseudoPureRelativeResidual = 1e-6;

// Bubble and dew densities of a pseudo-pure fluid from its two pressure
// lines. Without a liquid (bubble) line there is no saturation to find.
bool HelmholtzEquationOfStateVLE::solvePseudoPure(double T, StatePointData& bubble, StatePointData& dew,
                                                  bool& solved) {
  const AncillaryCoefficients* vapour = slot(coefficients, &AncillaryCoefficientsSet::VaporPressure);
  const AncillaryCoefficients* liquid = slot(coefficients, &AncillaryCoefficientsSet::LiquidPressure);
  if (!hasAncillaryTerms(vapour) || !hasAncillaryTerms(liquid)) {
    solved = false;
    return false;
  }
  bubble.p = LiquidPressure(T);
  dew.p = VaporPressure(T);
  const double Tc = coefficients.CriticalTemperatureCalc_SI;
  PressureContext context{this, T};
  // Near the critical point an isotherm meets a pressure up to three times;
  // a root where the pressure falls with density is the unstable middle one,
  // so the solve restarts from the far end of the bracket on its own side.
  // A bracket can also collapse at the bottom of an isotherm that never reaches
  // the target pressure; only a density that reproduces it is a root.
  auto reachesTarget = [](double f, double target) {
    return std::fabs(f - target) <= kPseudoPureRelativeResidual * std::fabs(target);
  };
  auto solveIn = [&](double rho0, double target, double low, double high, bool liquid, double& root) {
    root = rho0;
    int ok = Korvella_CNewton_getRoot(&newton, &context, &root, target, low, high, rho0);
    double f = 0, slope = 0;
    newtonResidualFunction(&context, &f, &slope, root);
    if (ok && !(slope > 0)) {
      const double restart = liquid ? high : low;
      ok = Korvella_CNewton_getRoot(&newton, &context, &root, target, low, high, restart);
      newtonResidualFunction(&context, &f, &slope, root);
      ok = ok && slope > 0;
    }
    return ok != 0 && reachesTarget(f, target);
  };
  auto solve = [&](StatePointData& state, bool liquid) {
    const double rho0 = state.d;
    double root = rho0;
    const bool ok = solveIn(rho0, state.p, rho0 * (1 - (Tc - T + 15) / (5 * Tc)),
                            rho0 * (1 + (Tc - T + 40) / (3 * Tc)), liquid, root);
    state.d = root;
    return ok;
  };
  const bool bubbleOk = solve(bubble, true);
  const bool dewOk = solve(dew, false);
  solved = bubbleOk && dewOk;
  liquidRootMissing = !bubbleOk && dewOk;
  return true;
}

// Plain Newton steps from where the line search gave up. With a dilute vapour
// the liquid density must be exact to about 1e-14 relative, so rounding in
// the residuals can defeat the line search's decrease test one step short of
// convergence; full steps still converge there.
bool HelmholtzEquationOfStateVLE::polish(BroydenUserData& data, double* x) {
  double xs[3] = {0, x[0], x[1]}, f[3], step[3];
  for (int iteration = 0; iteration < kPolishSteps; ++iteration) {
    OAE(&data, xs, f);
    if (std::fabs(f[1]) <= kEquilibriumScale && std::fabs(f[2]) <= kEquilibriumScale) {
      x[0] = xs[1];
      x[1] = xs[2];
      return true;
    }
    double** J = data.fjac;
    JacobiMatrix(&data, xs, f, J);
    const double det = J[1][1] * J[2][2] - J[1][2] * J[2][1];
    if (!(std::fabs(det) > 0)) return false;
    step[1] = (-f[1] * J[2][2] + f[2] * J[1][2]) / det;
    step[2] = (-f[2] * J[1][1] + f[1] * J[2][1]) / det;
    xs[1] += step[1];
    xs[2] += step[2];
    if (!(xs[1] > 0 && xs[2] > 0)) return false;
  }
  return false;
}

bool HelmholtzEquationOfStateVLE::solvePhaseEquilibrium(double T, double* x, CallbackFunctions* callbackFunctions) {
  BroydenUserData data(2);
  data.T = T;
  int check = 1;
  broyden->newt(&data, x, 2, &check, callbackFunctions);
  // The solver also stops where its line search meets the rounding floor and
  // the Newton step is below 1e-11; this solve needs its residual scale met
  // (one evaluation when it already is).
  if (polish(data, x))
    check = korvella::numerics::kBroydenConverged;
  else if (check == korvella::numerics::kBroydenConverged)
    check = korvella::numerics::kBroydenStalled;
  return check == korvella::numerics::kBroydenConverged && std::fabs(x[0] - x[1]) > kDistinctDensities;
}

namespace {

// The residual part at one density, with what the coexistence equations need.
struct Phase {
  double delta, ar, ar_t, ar_d, ar_tt, ar_dd, ar_dt;
  double P() const { return delta * (1 + delta * ar_d); }                     // p/(rho_red R T)
  double G() const { return ar + delta * ar_d + std::log(delta); }            // residual g/(R T) + ln delta
  double P_d() const { return 1 + 2 * delta * ar_d + delta * delta * ar_dd; }  // dP/d delta
  double G_d() const { return P_d() / delta; }
  double P_t() const { return delta * delta * ar_dt; }                         // dP/d tau
  double G_t() const { return ar_t + delta * ar_dt; }
};

}  // namespace

bool HelmholtzEquationOfStateVLE::refineCoexistence(double p, double* T, double* liquidDensity,
                                                    double* vapourDensity) const {
  constexpr int kSteps = 30;
  const RealPartCoefficients& rp = coefficients.selectedEquationOfState->RealPart;
  const double rhoRed = rp.ReducingParameterForDensity_SI, Tred = rp.ReducingParameterForTemperature;
  const double R = coefficients.specificGasConstant;
  const bool atPressure = p > 0;
  double tau = Tred / *T, dl = *liquidDensity / rhoRed, dv = *vapourDensity / rhoRed;
  if (!(tau > 0 && dv > 0 && dl > dv)) return false;
  auto phase = [&](double delta) {
    Phase f{delta, 0, 0, 0, 0, 0, 0};
    CalculateFreeEnergy_RealPart_deltatau(delta, tau, &f.ar, &f.ar_t, &f.ar_d, &f.ar_tt, &f.ar_dd, &f.ar_dt,
                                          std::log(tau), std::log(delta));
    return f;
  };
  double lastSize = HUGE_VAL;
  for (int step = 0; step < kSteps; ++step) {
    const Phase l = phase(dl), v = phase(dv);
    // Unknowns (delta', delta'', tau); at T only the first two.
    double a[3][4];
    if (atPressure) {
      // The target's reduced pressure p tau/(rho_red R T_red) moves with tau.
      const double target = p * tau / (rhoRed * R * Tred);
      const double row0[4] = {l.P_d(), 0, l.P_t() - target / tau, target - l.P()};
      const double row1[4] = {0, v.P_d(), v.P_t() - target / tau, target - v.P()};
      const double row2[4] = {-l.G_d(), v.G_d(), v.G_t() - l.G_t(), l.G() - v.G()};
      std::copy(row0, row0 + 4, a[0]);
      std::copy(row1, row1 + 4, a[1]);
      std::copy(row2, row2 + 4, a[2]);
    } else {
      const double row0[4] = {-l.P_d(), v.P_d(), 0, l.P() - v.P()};
      const double row1[4] = {-l.G_d(), v.G_d(), 0, l.G() - v.G()};
      std::copy(row0, row0 + 4, a[0]);
      std::copy(row1, row1 + 4, a[1]);
    }
    const int n = atPressure ? 3 : 2;
    // Gaussian elimination with partial pivoting on the augmented rows.
    for (int c = 0; c < n; ++c) {
      int pivot = c;
      for (int r = c + 1; r < n; ++r)
        if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
      if (!(std::fabs(a[pivot][c]) > 0)) return false;
      if (pivot != c)
        for (int k = 0; k < 4; ++k) std::swap(a[c][k], a[pivot][k]);
      for (int r = c + 1; r < n; ++r) {
        const double factor = a[r][c] / a[c][c];
        for (int k = c; k < 4; ++k) a[r][k] -= factor * a[c][k];
      }
    }
    double x[3] = {0, 0, 0};
    for (int r = n - 1; r >= 0; --r) {
      double sum = a[r][3];
      for (int k = r + 1; k < n; ++k) sum -= a[r][k] * x[k];
      x[r] = sum / a[r][r];
    }
    // Next to the critical point a full step from a rough start can close the
    // gap between the phases and end on the trivial solution; a step keeps at
    // least half of the gap and moves T by at most a part in a hundred.
    double fraction = 1;
    const double gap = dl - dv, newGap = gap + x[0] - x[1];
    if (newGap < 0.5 * gap) fraction = 0.5 * gap / (gap - newGap);
    if (std::fabs(x[2]) > 0.01 * tau) fraction = std::fmin(fraction, 0.01 * tau / std::fabs(x[2]));
    // Next to the critical point the rounding of the residuals is amplified:
    // a full step that no longer shrinks is that rounding.
    const double size = std::fmax(std::fmax(std::fabs(x[0]) / dl, std::fabs(x[1]) / dv), std::fabs(x[2]) / tau);
    const bool settled =
        fraction == 1 && (size <= kRoundingStep || (size <= kNoiseStep && size > 0.5 * lastSize));
    lastSize = size;
    // The last step is taken too: a liquid's pressure moves by a part in
    // 1e4 per 1e-13 of its density at low pressure.
    dl += fraction * x[0];
    dv += fraction * x[1];
    tau += fraction * x[2];
    if (!(dl > 0 && dv > 0 && tau > 0) || !std::isfinite(dl + dv + tau)) return false;
    if (!settled) continue;
    if (!(std::fabs(dl - dv) * rhoRed > kDistinctDensities)) return false;
    *liquidDensity = dl * rhoRed;
    *vapourDensity = dv * rhoRed;
    if (atPressure) *T = Tred / tau;
    return true;
  }
  return false;
}

bool HelmholtzEquationOfStateVLE::refinePseudoPureSide(bool liquid, double p, double* T, double* d) const {
  constexpr int kSteps = 30;
  auto line = [&](double t) { return liquid ? LiquidPressure(t) : VaporPressure(t); };
  double t = *T;
  if (p > 0) {
    // ln p of the line is close to linear in T: Newton with a central slope.
    for (int step = 0;; ++step) {
      if (step == kSteps) return false;
      const double h = 1e-6 * t;
      const double f = std::log(line(t) / p);
      const double slope = (std::log(line(t + h)) - std::log(line(t - h))) / (2 * h);
      const double dt = -f / slope;
      if (!std::isfinite(dt)) return false;
      t += dt;
      if (!(t > 0)) return false;
      if (std::fabs(dt) <= kRoundingStep * t) break;
    }
  }
  const double target = p > 0 ? p : line(t);
  double rho = *d, lastSize = HUGE_VAL;
  for (int step = 0;; ++step) {
    if (step == kSteps || !(rho > 0) || !(target > 0)) return false;
    double pressure = 0, slope = 0;
    getState(rho, t, &pressure, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &slope);
    // Only a rising isotherm is the side's branch.
    if (!(slope > 0)) return false;
    const double step_ = (target - pressure) / slope;
    const double size = std::fabs(step_) / rho;
    rho += step_;
    const bool settled = size <= kRoundingStep || (size <= kNoiseStep && size > 0.5 * lastSize);
    lastSize = size;
    if (settled) break;
  }
  if (!(rho > 0)) return false;
  *T = t;
  *d = rho;
  return true;
}

int HelmholtzEquationOfStateVLE::CalculateSaturationProperties(double T, StatePointData* bubble,
                                                               StatePointData* dew,
                                                               CallbackFunctions* callbackFunctions) {
  bubble->T = dew->T = T;
  liquidRootMissing = false;
  // A density that is not positive cannot start a solve: take the ancillaries.
  const bool noStart = !(bubble->d > 0) || !(dew->d > 0);
  if ((coefficients.PseudoPureFluid || noStart) &&
      hasAncillaryTerms(slot(coefficients, &AncillaryCoefficientsSet::BubbleDensity))) {
    bubble->d = BubbleDensity(T);
    dew->d = DewDensity(T);
  }
  int result = 0;
  if (coefficients.PseudoPureFluid) {
    bool solved = false;
    solvePseudoPure(T, *bubble, *dew, solved);
    result = solved ? 1 : 0;
  } else {
    double x[2] = {bubble->d, dew->d};
    result = solvePhaseEquilibrium(T, x, callbackFunctions) ? 1 : 0;
    bubble->d = x[0];
    dew->d = x[1];
  }
  fillSaturatedState(*bubble);
  fillSaturatedState(*dew);
  // The liquid's own pressure carries the rounding of a stiff phase: at a
  // millipascal and below it misses the line by more than the line itself
  // (R124 at 75 K: 5e-7 Pa against 7e-11 Pa), and a table that stored it had
  // a bubble-pressure column out of order. The equilibrium has the one
  // pressure the vapour's density fixes.
  if (!coefficients.PseudoPureFluid && result == 1) bubble->p = dew->p;
  const double dpdT = (dew->s - bubble->s) / (1 / dew->d - 1 / bubble->d);
  bubble->dpdT = dew->dpdT = dpdT;
  return result;
}

}  // namespace Korvella::Helmholtz
