// Water and steam after IAPWS-IF97 (regions 1, 2, 3, 5, the saturation line
// and the region 2/3 boundary), as the moist-air model uses them. Pure
// functions; SI units (Pa, K, kg/m3, J/kg, J/(kg K)).
#pragma once

#include "realmixture/base_helmholtz.h"

namespace korvella::realmixture {

inline constexpr double kIF97GasConstant = 461.526;      // J/(kg K)
inline constexpr double kIF97CriticalTemperature = 647.096;  // K
inline constexpr double kIF97CriticalPressure = 22.064e6;    // Pa
inline constexpr double kIF97CriticalDensity = 322.0;        // kg/m3

// Properties of water at (p, T) from one IF97 region.
struct WaterBaseProperties {
  int phase;   // always 1: the regions describe one phase
  int region;  // 1, 2, 3, 5; any other value: only p, T, R and region are set
  double p, T, h, R, cp, cv, rho, s;
  double dpT;    // (dp/dT) at constant rho
  double dpRho;  // (dp/drho) at constant T
  double dvT;    // (dv/dT) at constant p (0 in region 3)
  double dvp;    // (dv/dp) at constant T (0 in region 3)
  double x;      // vapour fraction: 0 in regions 1 and 3, 1 in regions 2 and 5
  double dpTSaturation;  // -(dv/dT)/(dv/dp); (dp/dT) at constant rho in region 3
};

// Saturation pressure over liquid water (IF97 eq. 30), held at its 553 K value
// above 553 K.
double Water95_psat(double T);
// Saturation temperature (IF97 eq. 31) without a range limit; NaN where the
// backward equation has no real solution.
double Water95_Tsat(double p);
// Eq. 30 up to the critical temperature; the critical pressure at and above.
double IF97_Basic_psat(double T);
// Eq. 31 up to the critical pressure; the critical temperature's value above.
double IF97_Basic_tsat(double p);

// The region 2/3 boundary (IF97 eqs. 5 and 6).
double IF97_Basic_pB23(double T);
double IF97_Basic_tB23(double p);

GibbsDerivatives IF97_Basic_g1(double p, double T);
GibbsDerivatives IF97_new_g2(double p, double T);
GibbsDerivatives IF97_Basic_g5(double p, double T);
HelmholtzDerivatives IF97_Basic_f3(double rho, double T);

// Density p/(R T pi gamma_pi) from the region 1 and region 2 equations.
double IF97_Regions_d1n(double p, double T);
double IF97_Regions_d2n(double p, double T);
// Region 2 density on the region 2/3 boundary at p.
double IF97_Inverses_dofp23(double p);
// Region 3 density at (p, T) by a bounded Newton iteration on the pressure
// (relative tolerance, with a density step below 1e-9 relative), and where
// that does not settle, Brent's method on the side's bracket. *notConverged
// (when given) is 1 when neither met the tolerance, else 0; the last estimate
// is returned either way.
double IF97_Inverses_dofpt3(double p, double T, double tolerance, int* notConverged = nullptr);

// Properties at (p, T); region 0 chooses the region. *notConverged (when
// given) passes on the region 3 iteration's flag (0 in other regions).
WaterBaseProperties IF97_waterBaseProp_pT(double p, double T, int region, int* notConverged = nullptr);
// Region 3 properties at (rho, T), p from the equation.
WaterBaseProperties IF97_region3Prop_dT(double rho, double T);

double IF97_rho_pT(int region, double p, double T);
double IF97_h_pT(int region, double p, double T);
// Density and enthalpy of steam from the region 2 equation, at any (p, T).
double IF97_new_rho_pT(double p, double T);
double IF97_new_h_pT(double p, double T);

}  // namespace korvella::realmixture
