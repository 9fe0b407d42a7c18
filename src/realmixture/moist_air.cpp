#include "realmixture/moist_air.h"

#include <algorithm>
#include <cmath>

#include "realmixture/dry_air.h"
#include "realmixture/ice_ih.h"
#include "realmixture/water_if97.h"

namespace korvella::realmixture {

namespace {

constexpr double k = kMoistAirMolarMassRatio;

struct Saturation {
  double xw;   // humidity ratio, kg water per kg dry air
  double xws;  // humidity ratio at saturation
  double pd;   // partial pressure of the vapour
  double pl;   // partial pressure of the dry air
  bool unsaturated;
  bool noSublimationTemperature;
  bool saturationPressureHeld;
};

Saturation saturation(double X, double p, double T) {
  Saturation s{};
  double ps, Ts;
  if (T >= kMoistAirTriplePointTemperature) {
    ps = Water95_psat(T);
    // NaN above the critical pressure: the comparison below is then false.
    Ts = Water95_Tsat(p);
  } else {
    ps = Ice_Basic_psub(T);
    Ts = Ice_Basic_Tsub(p);
    s.noSublimationTemperature = std::isnan(Ts);
  }
  const double pds = T <= Ts ? ps : p;
  s.saturationPressureHeld = T > kMoistAirSaturationHoldTemperature && T <= Ts;
  s.xws = p > pds ? k * pds / (p - pds) : kMoistAirNoSaturation;
  s.xw = X / (1.0 - X);
  s.unsaturated = s.xw <= s.xws;
  s.pd = s.unsaturated ? s.xw / (k + s.xw) * p : pds;
  s.pl = p - s.pd;
  return s;
}

// The vapour region of IF97 (region 2): up to the saturation pressure below
// 623.15 K, up to the region 2/3 boundary to 863.15 K, and 100 MPa above;
// below the triple point up to the sublimation pressure.
double vapourPressureLimit(double T) {
  if (T < kMoistAirTriplePointTemperature) return Ice_Basic_psub(T);
  if (T <= 623.15) return IF97_Basic_psat(T);
  if (T <= 863.15) return IF97_Basic_pB23(T);
  return kWaterMaximumPressure;
}

// The first failure a sub-result reported, else a check of the values.
MoistAirState finish(double rho, double h, int saturated, int failure, bool held = false, double pd = 0.0,
                     double pdLimit = 0.0) {
  if (failure == kMoistAirSolved && (!std::isfinite(rho) || !std::isfinite(h))) failure = kMoistAirNotFinite;
  return {rho, h, failure, saturated, held ? 1 : 0, pd, pdLimit};
}

// Degree of H2O <-> H2 + O2/2 per mole of gas, at the equilibrium
// xi^2 (Y_O2 + xi/2) = q^2, q = K Y_w / sqrt(pi). The oxygen that holds the
// reaction back is the air's and what the reaction sets free: with the air's
// alone the degree, q / sqrt(Y_O2), grows without limit as the air vanishes,
// where steam on its own settles at (2 q^2)^(1/3).
double waterDissociationDegree(double q, double YO2) {
  // Both forms bound the root from above; Newton's method on the convex,
  // increasing left side then falls monotonically onto it.
  double xi = std::cbrt(2.0 * q * q);
  if (YO2 > 0.0) xi = std::min(xi, q / std::sqrt(YO2));
  if (!(xi > 0.0)) return 0.0;
  for (int i = 0; i < 100; ++i) {
    const double step = (xi * xi * (YO2 + 0.5 * xi) - q * q) / (xi * (2.0 * YO2 + 1.5 * xi));
    xi -= step;
    if (std::fabs(step) <= 1e-15 * xi) break;
  }
  return xi;
}

}  // namespace

double MoistAir_h_dis_pTxmass(const double* xa, double p, double T) {
  const double dryAir = 1.0 - xa[0];
  const double n_w = xa[0] / 0.018015257;
  const double n_N2 = 0.7557 * dryAir / 0.02801348;
  const double n_O2 = 0.2316 * dryAir / 0.0319988;
  const double n_Ar = 0.0127 * dryAir / 0.039948;
  const double n = n_w + n_N2 + n_O2 + n_Ar;
  // Mole fractions of the reacting species.
  const double Yw = n_w / n, YN2 = n_N2 / n, YO2 = n_O2 / n;
  const double pi = p / 101325.0;
  const double rootPi = std::sqrt(pi);
  constexpr double E[5] = {30283.3, 19526.8, 27488.0, 30807.8, 10973.6};
  constexpr double a[5] = {303000.0, 57200.0, 393000.0, 150000.0, 16200.0};
  constexpr double b[5] = {65.2, 18.7, 3.6, 21.8, 5.6};
  constexpr double c[5] = {7.277e9, 3.136e9, 5.826e9, 7.659e9, 9.94e8};
  double A[5];
  A[0] = waterDissociationDegree(1075.5 * Yw * std::exp(-E[0] / T) / rootPi, YO2);
  A[1] = 165.95 * std::sqrt(Yw) * std::sqrt(std::sqrt(YO2)) * std::exp(-E[1] / T) / std::sqrt(rootPi);
  A[2] = 1491.75 * std::sqrt(A[0]) * std::exp(-E[2] / T) / rootPi;
  A[3] = 3235.34 * std::sqrt(YO2) * std::exp(-E[3] / T) / rootPi;
  A[4] = 4.5542 * std::sqrt(YN2 * YO2) * std::exp(-E[4] / T);
  double weighted = 0.0, total = 1.0;
  for (int i = 0; i < 5; ++i) {
    const double B = a[i] / T - b[i] + c[i] / (T * T);
    weighted += A[i] * B / E[i];
    total += A[i];
  }
  return T * T * weighted / total * n;
}

const char* MoistAir_outsideValidity(double X, double p, double T) {
  if (T < kMoistAirMinimumTemperature || T > kDryAirMaximumTemperature || p > kDryAirMaximumPressure)
    return "the dry-air equation holds from 59.75 K to 2000 K up to 2000 MPa";
  if (X > 0.0 && (T > kWaterMaximumTemperature || p > kWaterMaximumPressure))
    return "with water present, IAPWS-IF97 holds up to 1073.15 K and 100 MPa here";
  return nullptr;
}

MoistAirState MoistAir_state_pTxmass(const double* xa, double p, double T) {
  const double X = xa[0];
  int airFailed = 0;
  if (X == 0.0) {
    const AirBaseProperties air = Air_airBaseProp_pT(p, T, &airFailed);
    // The air's own reactions (oxygen splitting, nitric oxide forming) need
    // no water; without them dry air would sit apart from the mixture's
    // limit as the water vanishes.
    double h = air.h;
    if (T >= kMoistAirDissociationTemperature) h += MoistAir_h_dis_pTxmass(xa, p, T);
    return finish(air.rho, h, 0, airFailed ? kMoistAirDryAirNotConverged : kMoistAirSolved);
  }
  const Saturation s = saturation(X, p, T);
  int failure = s.noSublimationTemperature ? kMoistAirNoSublimationTemperature : kMoistAirSolved;
  const double pdLimit = vapourPressureLimit(T);
  if (failure == kMoistAirSolved && !(s.pd <= pdLimit * (1.0 + 1e-9))) failure = kMoistAirVapourOutsideRange;
  const AirBaseProperties air = Air_airBaseProp_pT(s.pl, T, &airFailed);
  if (airFailed && failure == kMoistAirSolved) failure = kMoistAirDryAirNotConverged;
  const GibbsDerivatives steam = IF97_new_g2(s.pd, T);
  const double hSteam = steam.R * T * steam.tau * steam.g_t;
  const bool ice = T < kMoistAirTriplePointTemperature;
  // pi gamma_pi = 1 + pi gamma^r_pi, whose ideal-gas limit 1 stands where a
  // trace of water gives a partial pressure so small that 1/pi overflows.
  const double piGammaPi = steam.pi * steam.g_p;
  // Vapour below the triple point counts as an ideal gas in the density.
  const double rhoSteam = ice ? s.pd / (kMoistAirSteamGasConstant * T)
                              : s.pd / (steam.R * T * (std::isfinite(piGammaPi) ? piGammaPi : 1.0));
  const double rhoGas = rhoSteam + air.rho;
  if (s.unsaturated) {
    double h = (air.h + s.xw * hSteam) / (1.0 + s.xw);
    if (T >= kMoistAirDissociationTemperature) h += MoistAir_h_dis_pTxmass(xa, p, T);
    return finish(rhoGas, h, 0, failure, s.saturationPressureHeld, s.pd, pdLimit);
  }
  double rhoCondensate, hCondensate;
  if (ice) {
    const IceGibbsDerivatives g = Ice_Basic_Gibbs(p, T);
    rhoCondensate = 1.0 / g.g_p;
    hCondensate = g.g - T * g.g_T;
  } else {
    int waterFailed = 0;
    const WaterBaseProperties w = IF97_waterBaseProp_pT(p, T, 0, &waterFailed);
    if (waterFailed && failure == kMoistAirSolved) failure = kMoistAirWaterNotConverged;
    rhoCondensate = w.rho;
    hCondensate = w.h;
  }
  const double surplus = s.xw - s.xws;
  const double rho = (1.0 + s.xw) / (surplus / rhoCondensate + (1.0 + s.xws) / rhoGas);
  const double h = (air.h + s.xws * hSteam + surplus * hCondensate) / (1.0 + s.xw);
  return finish(rho, h, ice ? 2 : 1, failure, s.saturationPressureHeld, s.pd, pdLimit);
}

double MoistAir_rho_pTxmass(const double* xa, double p, double T) {
  return MoistAir_state_pTxmass(xa, p, T).rho;
}

double MoistAir_h_pTxmass(const double* xa, double p, double T) {
  return MoistAir_state_pTxmass(xa, p, T).h;
}

}  // namespace korvella::realmixture
