// Humid air as a real mixture of water and dry air: density and specific
// enthalpy at (p, T, water mass fraction), unsaturated or with the surplus
// water as liquid fog (T >= 273.16 K) or ice fog (below). Pure functions.
#pragma once

namespace korvella::realmixture {

// Molar mass ratio of water to dry air, and water's molar mass in kg/mol.
inline constexpr double kMoistAirMolarMassRatio = 0.6221042453709779;
inline constexpr double kMoistAirWaterMolarMass = 0.018015268;
// Vapour is taken as an ideal gas with this gas constant below the triple point.
inline constexpr double kMoistAirSteamGasConstant = 461.51805;
inline constexpr double kMoistAirTriplePointTemperature = 273.16;
// At and above this temperature the dissociation enthalpy joins the unsaturated state.
inline constexpr double kMoistAirDissociationTemperature = 773.15;
// Above this temperature the saturation pressure over liquid water is held at
// its value here.
inline constexpr double kMoistAirSaturationHoldTemperature = 553.0;
// Humidity ratio standing for "cannot saturate".
inline constexpr double kMoistAirNoSaturation = 1e60;

// Why a state could not be computed; each sub-solve says whether it met its
// test, so a failure is never passed on as a value.
enum MoistAirFailure : int {
  kMoistAirSolved = 0,
  kMoistAirDryAirNotConverged = 1,     // density iteration of dry air ran out of steps
  kMoistAirWaterNotConverged = 2,      // region 3 density iteration of liquid water
  kMoistAirNoSublimationTemperature = 3,  // no sublimation temperature for p
  kMoistAirNotFinite = 4,              // a non-finite density or enthalpy
  // The vapour's partial pressure lies beyond the vapour region of IF97: in
  // unsaturated air above 623.15 K, where the water would be a dense fluid.
  kMoistAirVapourOutsideRange = 5,
};

// The published ranges of the equations a state is made of: dry air (Lemmon
// et al., J. Phys. Chem. Ref. Data 29 (2000) 331) from 59.75 K to 2000 K up to
// 2000 MPa; with water present also IAPWS-IF97 (R7-97), whose vapour equation
// (region 2, taken here for the vapour at every temperature) ends at
// 1073.15 K and whose liquid at 100 MPa (ice Ih, R10-06, reaches 210 MPa).
inline constexpr double kMoistAirMinimumTemperature = 59.75;
inline constexpr double kDryAirMaximumTemperature = 2000.0;
inline constexpr double kDryAirMaximumPressure = 2000e6;
inline constexpr double kWaterMaximumTemperature = 1073.15;
inline constexpr double kWaterMaximumPressure = 100e6;

// Null when the state at water mass fraction X lies inside those ranges,
// else the text of the range it leaves.
const char* MoistAir_outsideValidity(double X, double p, double T);

struct MoistAirState {
  double rho;  // kg/m3
  double h;    // J/kg of humid air
  int failure;  // MoistAirFailure
  int saturated;  // 0 unsaturated, 1 liquid fog, 2 ice fog
  // 1 when the saturation pressure over liquid water was taken at 553 K, the
  // top of its range, for a higher temperature.
  int saturationPressureHeld;
  // Partial pressure of the vapour and the end of IF97's vapour region at T,
  // in Pa (0 for dry air).
  double vapourPressure;
  double vapourPressureLimit;
};

// Both values from one set of sub-results (one dry-air solve, one steam and one
// condensate evaluation). xa[0] is the water mass fraction X, 0 <= X < 1;
// p > 0, T > 0 (the caller checks).
MoistAirState MoistAir_state_pTxmass(const double* xa, double p, double T);

double MoistAir_rho_pTxmass(const double* xa, double p, double T);
double MoistAir_h_pTxmass(const double* xa, double p, double T);
// Enthalpy of the dissociation of water, oxygen and nitrogen at high
// temperature, per kg of humid air; the dry-air mass fraction is 1 - xa[0].
double MoistAir_h_dis_pTxmass(const double* xa, double p, double T);

}  // namespace korvella::realmixture
