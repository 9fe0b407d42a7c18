#include "realmixture/dry_air.h"

#include <algorithm>
#include <cmath>

#include "realmixture/generated/moist_air_coefficients.h"
#include "realmixture/solvers.h"

namespace korvella::realmixture {

namespace {

namespace c = coefficients;

constexpr int kTerms = 19;
constexpr double R = kAirGasConstant;
constexpr double kTauNumerator = c::kAirReducingTemperature;
constexpr double kReducingDensity = c::kAirReducingDensity;

// Ideal part in the form the enthalpy and entropy offsets below were fitted
// to: N10 is taken with a positive sign (the published equation has
// -0.197938904). The sign shifts h by a constant and lowers cp by 0.6 % at
// 2000 K; h(101325 Pa, 273.15 K) = 0 holds only with it.
constexpr double N1 = 6.057194e-8, N2 = -2.10274769e-5, N3 = -1.58860716e-4, N4 = -13.841928076,
                 N5 = 17.275266575, N6 = -1.9536342e-4, N7 = 2.490888032, N8 = 0.791309509,
                 N9 = 0.212236768, N10 = 0.197938904, N11 = 25.36365, N12 = 16.90741,
                 N13 = 87.31279;
// Put h and s near 0 at 273.15 K and 101325 Pa.
constexpr double kEnthalpyOffset = -1589557.62320524;
constexpr double kEntropyOffset = -6610.41237132543;

// The temperature-dependent factors of the residual terms, N tau^j, made once
// per temperature: the density iteration then needs only powers of delta.
struct ResidualTauFactors {
  double tau;
  double a[kTerms];  // N tau^j
};

ResidualTauFactors residualTauFactors(double tau) {
  ResidualTauFactors f;
  f.tau = tau;
  const double logTau = std::log(tau);
  for (int k = 0; k < kTerms; ++k)
    f.a[k] = c::kAirJ[k] == 0.0 ? c::kAirN[k] : c::kAirN[k] * std::exp(c::kAirJ[k] * logTau);
  return f;
}

struct ResidualDelta {
  double phi, phi_d, phi_dd, phi_t, phi_tt, phi_dt;
};

// wantTau: also the tau derivatives (the pressure needs only phi_d, phi_dd).
ResidualDelta residual(const ResidualTauFactors& f, double delta, bool wantTau) {
  double dPow[12];
  dPow[0] = 1.0;
  for (int k = 1; k < 12; ++k) dPow[k] = dPow[k - 1] * delta;
  const double inverseDelta = 1.0 / delta;
  // exp(-delta^l) for l = 1, 2, 3.
  const double damping[4] = {1.0, std::exp(-delta), std::exp(-dPow[2]), std::exp(-dPow[3])};
  ResidualDelta r{};
  const double inverseTau = 1.0 / f.tau;
  for (int k = 0; k < kTerms; ++k) {
    const int i = c::kAirI[k], l = c::kAirL[k];
    const double dl = l * dPow[l];  // l delta^l (0 for l = 0)
    const double D = dPow[i] * damping[l];
    const double u = i - dl;
    const double D_d = D * u * inverseDelta;
    const double D_dd = D * (u * (u - 1.0) - l * dl) * inverseDelta * inverseDelta;
    const double a = f.a[k];
    r.phi_d += a * D_d;
    r.phi_dd += a * D_dd;
    if (wantTau) {
      const double j = c::kAirJ[k];
      r.phi += a * D;
      r.phi_t += a * j * inverseTau * D;
      r.phi_tt += a * j * (j - 1.0) * inverseTau * inverseTau * D;
      r.phi_dt += a * j * inverseTau * D_d;
    }
  }
  return r;
}

// ln(1 - exp(-x)) and its first two derivatives in tau for x = N tau.
void addEinsteinTerm(double n, double N, double tau, double& phi, double& phi_t, double& phi_tt) {
  const double e = std::exp(-N * tau);
  phi += n * std::log1p(-e);
  const double q = e / (1.0 - e);  // 1/(exp(N tau) - 1)
  phi_t += n * N * q;
  phi_tt -= n * N * N * q * (1.0 + q);
}

HelmholtzDerivatives fullRecord(const ResidualTauFactors& f, double rho, double T) {
  const double tau = f.tau, delta = rho / kReducingDensity;
  const ResidualDelta r = residual(f, delta, true);
  HelmholtzDerivatives h{rho, T, R, delta, tau, 0, 0, 0, 0, 0, 0};
  const double t2 = tau * tau, t3 = t2 * tau, t4 = t3 * tau, t5 = t4 * tau;
  const double sqrtTau = std::sqrt(tau);
  double phi0 = std::log(delta) + N1 / t3 + N2 / t2 + N3 / tau + N4 + N5 * tau + N6 * tau * sqrtTau +
                N7 * std::log(tau);
  double phi0_t = -3.0 * N1 / t4 - 2.0 * N2 / t3 - N3 / t2 + N5 + 1.5 * N6 * sqrtTau + N7 / tau;
  double phi0_tt = 12.0 * N1 / t5 + 6.0 * N2 / t4 + 2.0 * N3 / t3 + 0.75 * N6 / sqrtTau - N7 / t2;
  addEinsteinTerm(N8, N11, tau, phi0, phi0_t, phi0_tt);
  addEinsteinTerm(N9, N12, tau, phi0, phi0_t, phi0_tt);
  // N10 ln(2/3 + exp(x)), x = N13 tau, written so that large x cannot overflow.
  const double x = N13 * tau;
  const double w = (2.0 / 3.0) * std::exp(-x);  // (2/3) exp(-x)
  phi0 += N10 * (x + std::log1p(w));
  const double share = 1.0 / (1.0 + w);  // exp(x) / (2/3 + exp(x))
  phi0_t += N10 * N13 * share;
  phi0_tt += N10 * N13 * N13 * w * share * share;
  h.phi = phi0 + r.phi;
  h.phi_d = 1.0 / delta + r.phi_d;
  h.phi_dd = -1.0 / (delta * delta) + r.phi_dd;
  h.phi_t = phi0_t + r.phi_t;
  h.phi_tt = phi0_tt + r.phi_tt;
  h.phi_dt = r.phi_dt;
  return h;
}

}  // namespace

HelmholtzDerivatives Air_residualHelmholtz(double delta, double tau) {
  const ResidualDelta r = residual(residualTauFactors(tau), delta, true);
  return {0.0, 0.0, R, delta, tau, r.phi, r.phi_d, r.phi_dd, r.phi_t, r.phi_tt, r.phi_dt};
}

HelmholtzDerivatives Air_Basic_Helmholtz(double rho, double T) {
  return fullRecord(residualTauFactors(kTauNumerator / T), rho, T);
}

namespace {

struct AirIsotherm {
  const ResidualTauFactors* f;
  double T, p;
};

double airPressureGap(void* data, double rho) {
  const AirIsotherm& a = *static_cast<const AirIsotherm*>(data);
  const double delta = rho / kReducingDensity;
  const ResidualDelta r = residual(*a.f, delta, false);
  return rho * R * a.T * delta * (1.0 / delta + r.phi_d) - a.p;
}

// The gas-side root where the Newton from the ideal gas did not reach one
// (at high pressure its steps can leave the physical densities): densities
// from the ideal gas's upwards, doubled until the pressure is passed, then
// Brent's method on the last doubling. NaN when there is none.
double bracketedAirDensity(const ResidualTauFactors& f, double p, double T) {
  AirIsotherm isotherm{&f, T, p};
  double lo = 0.5 * p / (R * T), hi = lo;
  for (int k = 0; k < 60 && airPressureGap(&isotherm, hi) < 0.0; ++k) {
    lo = hi;
    hi *= 2.0;
  }
  return solveNonlinearEq(airPressureGap, &isotherm, lo, hi, 1e-13 * hi);
}

// Below the critical temperature an isotherm of the equation has a vapour
// branch below the critical density, a liquid branch above it and, between
// them, loops whose further roots belong to no phase (one of them, next to
// the critical density, even rises with the density). Newton's steps from the
// ideal gas end on any of these, so the branches are searched for on their
// own: the vapour upwards from the dilute gas, the liquid downwards from a
// density beyond every liquid state of the range. NaN where a branch has no
// root at this pressure.
constexpr double kBranchStep = 1.2;          // density factor of the vapour scan
constexpr double kLiquidStep = 0.97;         // density factor of the liquid scan
constexpr double kLiquidScanStart = 2000.0;  // kg/m3; above 12 GPa at every subcritical T

double rootBetween(AirIsotherm& isotherm, double lo, double hi) {
  const double rho = solveNonlinearEq(airPressureGap, &isotherm, lo, hi, 1e-13 * hi);
  if (!(rho > 0.0)) return std::nan("");
  const double delta = rho / kReducingDensity;
  const ResidualDelta r = residual(*isotherm.f, delta, false);
  // A root on a falling stretch of the isotherm is no state: (dp/drho)_T > 0.
  const double phi_d = 1.0 / delta + r.phi_d, phi_dd = -1.0 / (delta * delta) + r.phi_dd;
  return 2.0 * phi_d + delta * phi_dd > 0.0 ? rho : std::nan("");
}

double vapourBranchDensity(const ResidualTauFactors& f, double p, double T) {
  AirIsotherm isotherm{&f, T, p};
  // Below any vapour root (which lies above the ideal gas's density), and
  // never inside the loops however high the pressure.
  double lo = std::min(0.5 * p / (R * T), 0.1 * kReducingDensity);
  for (int k = 0; k < 60 && airPressureGap(&isotherm, lo) >= 0.0; ++k) lo *= 0.5;
  if (airPressureGap(&isotherm, lo) >= 0.0) return std::nan("");
  while (lo < kReducingDensity) {
    const double hi = std::min(lo * kBranchStep, kReducingDensity);
    if (airPressureGap(&isotherm, hi) >= 0.0) return rootBetween(isotherm, lo, hi);
    lo = hi;
  }
  return std::nan("");
}

double liquidBranchDensity(const ResidualTauFactors& f, double p, double T) {
  AirIsotherm isotherm{&f, T, p};
  double hi = kLiquidScanStart;
  if (!(airPressureGap(&isotherm, hi) > 0.0)) return std::nan("");
  while (hi > kReducingDensity) {
    const double lo = std::max(hi * kLiquidStep, kReducingDensity);
    if (airPressureGap(&isotherm, lo) <= 0.0) return rootBetween(isotherm, lo, hi);
    hi = lo;
  }
  return std::nan("");
}

// Gibbs energy over RT at density rho, less the terms that depend on T alone.
double reducedGibbsAtDensity(const ResidualTauFactors& f, double rho) {
  const double delta = rho / kReducingDensity;
  const ResidualDelta r = residual(f, delta, true);
  return std::log(delta) + r.phi + delta * r.phi_d;
}

// The stable one of the two branch roots: the one of lower Gibbs energy.
double subcriticalDensity(const ResidualTauFactors& f, double p, double T) {
  const double vapour = vapourBranchDensity(f, p, T);
  const double liquid = liquidBranchDensity(f, p, T);
  if (std::isnan(vapour)) return liquid;
  if (std::isnan(liquid)) return vapour;
  return reducedGibbsAtDensity(f, liquid) < reducedGibbsAtDensity(f, vapour) ? liquid : vapour;
}

}  // namespace

AirBaseProperties Air_airBaseProp_pT(double p, double T, int* notConverged) {
  const ResidualTauFactors f = residualTauFactors(kTauNumerator / T);
  double rho = p / (R * T);
  bool converged = false;
  for (int step = 0; step < 100 && !converged; ++step) {
    const double delta = rho / kReducingDensity;
    const ResidualDelta r = residual(f, delta, false);
    const double phi_d = 1.0 / delta + r.phi_d;
    const double phi_dd = -1.0 / (delta * delta) + r.phi_dd;
    const double pCalc = rho * R * T * delta * phi_d;
    const double slope = R * T * delta * (2.0 * phi_d + delta * phi_dd);
    rho -= (pCalc - p) / slope;
    converged = std::fabs(pCalc - p) <= 0.1;
  }
  // A pressure met at a density that is none (negative, or not finite) is no
  // solution.
  if (!converged || !(rho > 0.0) || !std::isfinite(rho)) {
    rho = bracketedAirDensity(f, p, T);
    AirIsotherm isotherm{&f, T, p};
    converged = rho > 0.0 && std::fabs(airPressureGap(&isotherm, rho)) <= std::max(0.1, 1e-12 * p);
  }
  if (T < kTauNumerator) {
    // Newton's root stands where it is the stable branch's (its digits are
    // kept); any other root is replaced by the stable one.
    const double stable = subcriticalDensity(f, p, T);
    AirIsotherm isotherm{&f, T, p};
    if (!(std::fabs(rho - stable) <= 1e-9 * stable)) rho = stable;
    converged = rho > 0.0 && std::fabs(airPressureGap(&isotherm, rho)) <= std::max(0.1, 1e-12 * p);
  }
  if (notConverged) *notConverged = converged ? 0 : 1;

  const HelmholtzDerivatives h = fullRecord(f, rho, T);
  AirBaseProperties a{};
  a.p = p;
  a.T = T;
  a.R = R;
  a.rho = rho;
  a.h = R * T * (h.tau * h.phi_t + h.delta * h.phi_d) + kEnthalpyOffset;
  a.s = R * (h.tau * h.phi_t - h.phi) + kEntropyOffset;
  a.cv = -R * h.tau * h.tau * h.phi_tt;
  a.dpT = rho * R * h.delta * (h.phi_d - h.tau * h.phi_dt);
  a.dpRho = R * T * h.delta * (2.0 * h.phi_d + h.delta * h.phi_dd);
  const double rho2dpRho = rho * rho * a.dpRho;
  a.cp = a.cv + T * a.dpT * a.dpT / rho2dpRho;
  a.dvT = a.dpT / rho2dpRho;
  a.dvp = -1.0 / rho2dpRho;
  return a;
}

double Air_rho_pT(double p, double T) { return Air_airBaseProp_pT(p, T).rho; }

double Air_h_pT(double p, double T) { return Air_airBaseProp_pT(p, T).h; }

}  // namespace korvella::realmixture
