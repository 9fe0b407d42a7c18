// Dry air after the reference equation of state published in 2000 (air as a
// pseudo-pure fluid), as the moist-air model uses it. Pure functions; SI units.
#pragma once

#include "realmixture/base_helmholtz.h"

namespace korvella::realmixture {

inline constexpr double kAirGasConstant = 287.117;  // J/(kg K)

// Properties of dry air at (p, T).
struct AirBaseProperties {
  double p, T, h, R, cp, cv, rho, s;
  double dpT;    // (dp/dT) at constant rho
  double dpRho;  // (dp/drho) at constant T
  double dvT;    // (dv/dT) at constant p
  double dvp;    // (dv/dp) at constant T
};

// Reduced Helmholtz energy (ideal plus residual part) and its derivatives.
HelmholtzDerivatives Air_Basic_Helmholtz(double rho, double T);
// The residual part alone at reduced (delta, tau); rho and T of the record
// are left 0.
HelmholtzDerivatives Air_residualHelmholtz(double delta, double tau);

// Density by Newton's method from the ideal-gas density, at most 100 steps
// to |p(rho) - p| <= 0.1 Pa, then every property at that density. Below the
// critical temperature the density is the stable one of the vapour and the
// liquid root, whichever root Newton's steps reached.
// *notConverged (when given) is 1 when no density meets the pressure, else 0.
AirBaseProperties Air_airBaseProp_pT(double p, double T, int* notConverged = nullptr);
double Air_rho_pT(double p, double T);
double Air_h_pT(double p, double T);

}  // namespace korvella::realmixture
