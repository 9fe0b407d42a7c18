// Phase equilibrium of water + ammonia on the mixture equation of state
// alone: bubble and dew points and isothermal flashes by successive
// substitution on the ratios K_i = phi_i(liquid) / phi_i(vapour). The
// mixture tables are made from the restartable bubble point.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/message.h"
#include "vlefluid/helmholtz/mixture_model_common.h"

namespace Korvella::HelmholtzMixture {

namespace {

constexpr int kMaxIterations = 1000;

MixtureEvaluation& evaluationOf(VLEFluidMixtureCache* cache) { return *mixtureCacheOf(cache)->eos; }

// Keeps a temperature or pressure step of a substitution within a factor, so
// that a start far from the solution cannot throw the iterate out of the
// equation's range.
double limitedFactor(double f, double limit) { return std::min(std::max(f, 1 / limit), limit); }

void normalise(double* v) {
  const double sum = std::max(v[0], 0.0) + std::max(v[1], 0.0);
  if (sum > 0) {
    v[0] = std::max(v[0], 0.0) / sum;
    v[1] = std::max(v[1], 0.0) / sum;
  }
}

}  // namespace

// A fresh start of the bubble iteration: between the two saturation
// temperatures, weighted with the square of water's mole fraction (water and
// ammonia boil far below Raoult's line), and ammonia vapour. Started at
// ammonia's saturation temperature, a water-rich liquid at low pressure would
// lie below water's triple point; on Raoult's line, an ammonia-rich one at
// high pressure far above its bubble point.
void WaterAmmoniaModel::bubbleStart(const double* xi, const double* Ts, double* T, double* y) {
  double x[2];
  mix->Mole(xi, x);
  *T = Ts[1] + x[0] * x[0] * (Ts[0] - Ts[1]);
  y[0] = xi[0] == 1 ? 1 : 0;
  y[1] = 1 - y[0];
}

// Density root, fugacity coefficients, cp and kappa of one phase; a root whose
// coefficients are not physical is solved again from the standard start.
void WaterAmmoniaModel::evaluatePhase(MixtureEvaluation& e, bool liquid, double T, double p, const double* xi,
                                      double* d, double* phi, double* cp, double* kappa, VLEFluidMixtureCache* cache) {
  const double standard = liquid ? 1000 : 0.5;
  if (!(*d > 0) || !std::isfinite(*d)) *d = standard;
  for (int attempt = 0; attempt < 2; ++attempt) {
    iterationDensity(e, liquid, T, p, xi, d, cache);
    MixtureStateOutputs out;
    out.cp = cp;
    out.kappa = kappa;
    out.phi = phi;
    mix->getState(e, *d, T, xi, out, 1);
    const bool physical = std::isfinite(phi[0]) && std::isfinite(phi[1]) && phi[0] <= 1e10 && phi[1] <= 1e10 &&
                          *cp >= 0 && *kappa >= 0;
    if (physical) return;
    *d = standard;
  }
}

int WaterAmmoniaModel::TBubble_xi(double p, double* dl, double* dv, double* xiV, double* T, bool flag,
                                  VLEFluidMixtureCache* cache) {
  double xi[2];
  compositionOf(cache, xi);
  return bubbleIteration(p, xi, dl, dv, xiV, T, flag, cache);
}

int WaterAmmoniaModel::bubbleIteration(double p, const double* xi, double* dl, double* dv, double* xiV, double* T,
                                       bool flag, VLEFluidMixtureCache* cache) {
  MixtureEvaluation& e = evaluationOf(cache);
  double x[2], y[2] = {0, 1};
  const bool fresh = *T == KORVELLA_NOT_COMPUTED || !std::isfinite(*T);
  if (fresh) {
    double Ts[2];
    mix->GetTSat(p, Ts, cache);
    *dl = *dv = KORVELLA_NOT_COMPUTED;
    bubbleStart(xi, Ts, T, y);
  } else {
    mix->Mole(xi, x);
    mix->Mole(xiV, y);
  }
  double step = 0.01, Sprev = 0, S = NAN;
  double yPrev[2] = {y[0], y[1]}, dlPrev = *dl, dvPrev = *dv, TPrev = *T;
  double phiL[2], phiV[2], cpL = 0, cpV = 0, kL = 0, kV = 0;
  int counter = 1;
  bool converged = false;
  for (; counter <= kMaxIterations; ++counter) {
    mix->Mass(y, xiV);
    evaluatePhase(e, true, *T, p, xi, dl, phiL, &cpL, &kL, cache);
    evaluatePhase(e, false, *T, p, xiV, dv, phiV, &cpV, &kV, cache);
    mix->Mole(xi, x);
    double K[2] = {phiL[0] / phiV[0], phiL[1] / phiV[1]};
    S = K[0] * x[0] + K[1] * x[1];
    if ((S - 1) * (Sprev - 1) < 0) step *= 0.1;
    const bool unphysical = !std::isfinite(S) || cpL < 0 || cpV < 0 || kL < 0 || kV < 0 || *T > 800;
    if (unphysical && Sprev == 0) break;  // no good iterate to go back to
    if (unphysical) {
      // Back to the last good iterate with a ten times smaller step.
      step *= 0.1;
      y[0] = yPrev[0];
      y[1] = yPrev[1];
      mix->Mass(y, xiV);
      *dl = dlPrev;
      *dv = dvPrev;
      *T = TPrev;
      evaluatePhase(e, true, *T, p, xi, dl, phiL, &cpL, &kL, cache);
      evaluatePhase(e, false, *T, p, xiV, dv, phiV, &cpV, &kV, cache);
      K[0] = phiL[0] / phiV[0];
      K[1] = phiL[1] / phiV[1];
      S = Sprev;
    }
    Sprev = S;
    yPrev[0] = y[0];
    yPrev[1] = y[1];
    dlPrev = *dl;
    dvPrev = *dv;
    TPrev = *T;
    step = step < 1e-20 ? 0.05 : std::min(1.5 * step, 0.05);
    *T /= step * (S - 1) + 1;
    y[0] += 10 * step * K[0] * x[0];
    y[1] += 10 * step * K[1] * x[1];
    normalise(y);
    if (std::fabs(S - 1) <= 3e-8) {
      // S hardly depends on the vapour's composition, so the vapour must also
      // be the one in equilibrium with the liquid, y = K x / S; once S is
      // there, the vapour goes there in one step.
      const double equilibrium = K[0] * x[0] / S;
      if (std::fabs(yPrev[0] - equilibrium) <= 1e-10) {
        converged = true;
        break;
      }
      y[0] = equilibrium;
      y[1] = K[1] * x[1] / S;
      normalise(y);
    }
  }
  if (converged && std::isfinite(S) && std::isfinite(*T)) return 1;
  if (!fresh && !(std::fabs(S - 1) <= 3e-6)) {
    *T = KORVELLA_NOT_COMPUTED;
    return bubbleIteration(p, xi, dl, dv, xiV, T, flag, cache);
  }
  if (Korvella_get_debug_level(KORVELLA_ERROR_MESSAGE)) {
    char function[96];
    std::snprintf(function, sizeof function, "%s::TBubble_xi", className());
    Korvella_error_message_function(
        cache->callbackFunctions, function, cache->mediumPointerID,
        "\n Error in calculation algorithm:\n Error: p=%.7g, T = %.6g, xi[0] = %.4g, S = %.15g, Counter: %d\n", p,
        *T, xi[0], S, counter);
  }
  return 0;
}

void WaterAmmoniaModel::bubblePoint_pxi(double p, double* xiL, double* xiV, double* dL, double* hL, double* sL,
                                        double* dV, double* hV, double* sV, double* T, VLEFluidMixtureCache*) {
  // The model's own mixture cache holds the liquid (the tabulation put it
  // there) and serves the iteration.
  VLEFluidMixtureCache* cache = mixtureCache;
  copyMassFaction_xi(xiL, cache);
  if (!TBubble_xi(p, dL, dV, xiV, T, false, cache)) {
    // An unconverged iterate is no table node.
    *dL = *dV = -1;
    return;
  }
  double xi[2];
  compositionOf(cache, xi);
  MixtureEvaluation& e = evaluationOf(cache);
  MixtureStateOutputs out;
  out.h = hL;
  out.s = sL;
  mix->getState(e, *dL, *T, xi, out, 0);
  out.h = hV;
  out.s = sV;
  mix->getState(e, *dV, *T, xiV, out, 0);
}

// The bubble temperature from a fresh start: the restartable iteration, whose
// step control holds also close to the critical line.
double WaterAmmoniaModel::TBubble_xi(double p, const double* xi, double* dl, double* dv, double* xiV,
                                     VLEFluidMixtureCache* cache) {
  const double w[2] = {xi[0], 1 - xi[0]};
  double T = KORVELLA_NOT_COMPUTED;
  bubbleIteration(p, w, dl, dv, xiV, &T, false, cache);
  return T;
}

double WaterAmmoniaModel::TDew_xi(double p, const double* xi, double* dl, double* dv, double* xiL,
                                  VLEFluidMixtureCache* cache) {
  MixtureEvaluation& e = evaluationOf(cache);
  const double w[2] = {xi[0], 1 - xi[0]};
  double x[2] = {1, 0}, y[2], Ts[2];
  mix->GetTSat(p, Ts, cache);
  // From water's saturation temperature, the upper end of every dew line: the
  // iterates stay out of the region where the water-rich liquid would be
  // cooled below its triple point.
  double T = Ts[0], a = 0.25, Sprev = 0;
  double phiL[2], phiV[2], cp, kappa;
  int counter = 1;
  bool converged = false;
  for (; counter <= kMaxIterations; ++counter) {
    mix->Mass(x, xiL);
    evaluatePhase(e, true, T, p, xiL, dl, phiL, &cp, &kappa, cache);
    evaluatePhase(e, false, T, p, w, dv, phiV, &cp, &kappa, cache);
    mix->Mole(w, y);
    const double K[2] = {phiL[0] / phiV[0], phiL[1] / phiV[1]};
    const double S = y[0] / K[0] + y[1] / K[1];
    if (!std::isfinite(S)) break;
    if (std::fabs(S - 1) <= 3e-11) {
      converged = true;
      break;
    }
    if (counter == 1 || (S - 1) * (Sprev - 1) >= 0)
      a *= 1.2;
    else
      a *= 0.8 * std::fabs((Sprev - 1) / (S - Sprev));
    a = std::max(a, 1e-5);
    const double f = limitedFactor(a * (S - 1) + 1, 1.25);
    T *= f;
    x[0] = (y[0] / (K[0] * f) + x[0]) / 2;
    x[1] = (y[1] / (K[1] * f) + x[1]) / 2;
    normalise(x);
    Sprev = S;
  }
  if (!converged || counter > 100)
    KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzMixtureModel", cache->mediumPointerID,
                   "TDew Error: %g, Counter: %d\n", T, counter);
  return T;
}

double WaterAmmoniaModel::pBubble_xi(double T, const double* xi, double* dl, double* dv,
                                     VLEFluidMixtureCache* cache) {
  MixtureEvaluation& e = evaluationOf(cache);
  const double w[2] = {xi[0], 1 - xi[0]};
  double x[2], y[2] = {0, 1}, yMass[2], ps[2];
  mix->GetpSat(T, ps, cache);
  double p = ps[1], b = 0.5, Sprev = 0;
  double phiL[2], phiV[2], cp, kappa;
  for (int counter = 1; counter <= kMaxIterations; ++counter) {
    mix->Mass(y, yMass);
    evaluatePhase(e, true, T, p, w, dl, phiL, &cp, &kappa, cache);
    evaluatePhase(e, false, T, p, yMass, dv, phiV, &cp, &kappa, cache);
    mix->Mole(w, x);
    const double K[2] = {phiL[0] / phiV[0], phiL[1] / phiV[1]};
    const double S = K[0] * x[0] + K[1] * x[1];
    if (!std::isfinite(S) || std::fabs(S - 1) <= 1e-6) break;
    if (counter == 1 || (S - 1) * (Sprev - 1) >= 0)
      b = std::min(1.5 * b, 1.0);
    else
      b = 0.5 * std::fabs((Sprev - 1) / (S - Sprev));
    const double f = limitedFactor((S - 1) * b + 1, 2);
    p *= f;
    y[0] = K[0] * x[0] / f;
    y[1] = K[1] * x[1] / f;
    normalise(y);
    Sprev = S;
  }
  return p;
}

double WaterAmmoniaModel::pDew_xi(double T, const double* xi, double* dl, double* dv, VLEFluidMixtureCache* cache) {
  MixtureEvaluation& e = evaluationOf(cache);
  const double w[2] = {xi[0], 1 - xi[0]};
  double x[2] = {1, 0}, y[2], xMass[2], ps[2];
  mix->GetpSat(T, ps, cache);
  double p = ps[0], b = 0.25, Sprev = 0;
  double phiL[2], phiV[2], cp, kappa;
  for (int counter = 1; counter <= kMaxIterations; ++counter) {
    mix->Mass(x, xMass);
    evaluatePhase(e, true, T, p, xMass, dl, phiL, &cp, &kappa, cache);
    evaluatePhase(e, false, T, p, w, dv, phiV, &cp, &kappa, cache);
    mix->Mole(w, y);
    const double K[2] = {phiL[0] / phiV[0], phiL[1] / phiV[1]};
    const double S = y[0] / K[0] + y[1] / K[1];
    if (!std::isfinite(S) || std::fabs(S - 1) <= 1e-6) break;
    if (counter > 1 && (S - 1) * (Sprev - 1) < 0) b = 0.5 * std::fabs((Sprev - 1) / (S - Sprev));
    const double f = limitedFactor((S - 1) * b + 1, 2);
    p /= f;
    x[0] = y[0] / (K[0] * f);
    x[1] = y[1] / (K[1] * f);
    normalise(x);
    Sprev = S;
  }
  return p;
}

// For two components the K values alone fix both phases at (T, p):
// x0 = (1 - K1)/(K0 - K1), y0 = K0 x0; substitution on the phases'
// compositions until the K values settle, then the lever rule.
bool WaterAmmoniaModel::flash(double T, double p, const double* z, double* q, double* xiL, double* xiV, double* dl,
                              double* dv, VLEFluidMixtureCache* cache) {
  MixtureEvaluation& e = evaluationOf(cache);
  if (std::isnan(*dl)) {
    // Start from the incipient phases of this object's last table flash.
    const VLEFluidMixtureCache* last = mixtureCacheOf(cache)->lastFlashCache;
    xiL[0] = last->xi_ldew[0];
    xiL[1] = 1 - xiL[0];
    xiV[0] = last->xi_vbubble[0];
    xiV[1] = 1 - xiV[0];
    KORVELLA_LOG(cache->callbackFunctions, "HelmholtzMixtureEquationOfState::flash", cache->mediumPointerID, "%f\n",
                 *dl);
    *dl = 1000;
  }
  double x[2], y[2], phiL[2], phiV[2], cp, kappa;
  mix->Mole(xiL, x);
  mix->Mole(xiV, y);
  bool converged = false;
  for (int counter = 0; counter < kMaxIterations; ++counter) {
    evaluatePhase(e, true, T, p, xiL, dl, phiL, &cp, &kappa, cache);
    evaluatePhase(e, false, T, p, xiV, dv, phiV, &cp, &kappa, cache);
    const double K[2] = {phiL[0] / phiV[0], phiL[1] / phiV[1]};
    const double S = K[0] * x[0] + K[1] * x[1];
    if (counter == 0 && std::fabs(S - 1) <= 1e-10 && std::fabs(K[0] * x[0] - y[0]) <= 1e-10) return true;
    const double x0 = (1 - K[1]) / (K[0] - K[1]);
    const double y0 = K[0] * x0;
    if (!std::isfinite(x0) || x0 < 0 || x0 > 1 || y0 < 0 || y0 > 1) break;
    const double change = std::fabs(x0 - x[0]) + std::fabs(y0 - y[0]);
    x[0] = x0;
    x[1] = 1 - x0;
    y[0] = y0;
    y[1] = 1 - y0;
    mix->Mass(x, xiL);
    mix->Mass(y, xiV);
    if (change <= 1e-12) {
      converged = true;
      break;
    }
  }
  if (!converged) {
    KORVELLA_LOG(cache->callbackFunctions, "HelmholtzMixtureEquationOfState::flash", cache->mediumPointerID,
                 "No equilibrium at T=%g K and p=%g Pa for xi=%g.\n", T, p, z[0]);
    return false;
  }
  *q = (z[0] - xiL[0]) / (xiV[0] - xiL[0]);
  return true;
}

}  // namespace Korvella::HelmholtzMixture
