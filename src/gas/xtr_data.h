// The extended-temperature-range (XTR) data set: twelve media with fits over
// wide temperature ranges of the ideal-gas heat capacity, gas viscosity and
// conductivity, and of the saturated liquid's density, heat capacity,
// viscosity and conductivity, with vapour pressure and enthalpy of
// evaporation, and for eleven media the ideal-gas heat capacity in the form
// of the reference equations' ideal parts.
//
// Every fit is a function of the reduced temperature y = T/Tc; no function
// checks T against the stored ranges. Used by the XTR gases, the XTR
// liquids, the cubic equations of state and the catalogues.
#pragma once

#include "gas/pure_gas_model.h"

struct PureLiquidModel;

inline constexpr int XTR_NUMBER_OF_MEDIUMS = 12;
inline constexpr int XTR_numberOfMediums = XTR_NUMBER_OF_MEDIUMS;
inline constexpr int XTR_NUMBER_OF_REFPROP_MEDIUMS = 11;  // every medium but methane
inline constexpr int XTR_WATER = 7;
inline constexpr int XTR_DRYAIR = 9;

// One fitted correlation: its range of validity and the range of the data it
// was fitted to (K), the coefficients c0..c7, and four values no function
// reads (the generator stores its largest relative deviation there).
struct XTR_Block {
  double T_min;
  double T_max;
  double T_min_data;
  double T_max_data;
  double c[8];
  double unused[4];
};

enum XTR_BlockIndex : int {
  XTR_GAS_CP = 0,            // P8: c0 + c1 y + ... + c7 y^7, J/(kg K)
  XTR_GAS_CONDUCTIVITY = 1,  // X6: c0 + c1 y + c2 y^2 + c3 y^3 + c4/(y + c5), W/(m K)
  XTR_GAS_VISCOSITY = 2,     // X6, Pa s
  XTR_LIQUID_DENSITY = 3,    // X6, kg/m3
  XTR_LIQUID_CP = 4,         // X6, J/(kg K)
  XTR_LIQUID_CONDUCTIVITY = 5,  // E6: exp(c0 + ... + c5 y^5), added to the gas fit
  XTR_LIQUID_VISCOSITY = 6,     // E6, likewise
  XTR_NUMBER_OF_BLOCKS = 7,
};

struct XTR_MediumData {
  const char* name;         // lookup key, "NITROGEN"
  const char* identifier;   // "Carbon_Monoxide"
  const char* displayName;  // "Carbon monoxide"
  const char* description;  // the equation of state the fits were made from
  const char* formula;      // the NASA species, "CO"
  double acentricFactor;
  double T_crit;    // K
  double p_crit;    // Pa
  double T_triple;  // K
  double p_triple;  // Pa
  double molarMass;  // kg/mol
  double h_F;        // enthalpy of formation, J/kg (0 for the elements and air)
  // Enthalpy of evaporation and vapour pressure at 273.15 K and 298.15 K;
  // 0 for the media without liquid there.
  double dhv273;
  double dhv298;
  double pv273;
  double pv298;
  XTR_Block blocks[XTR_NUMBER_OF_BLOCKS];
};

extern const XTR_MediumData XTR_mediumData[XTR_NUMBER_OF_MEDIUMS];

// The ideal part of each medium's reference equation (not methane): cp =
// (cp0_red/M) (sum of n_pol power terms a (T/T_red)^n + sum of n_exp
// Planck-Einstein terms a u^2 e^u/(e^u - 1)^2, u = n/(T/T_red)).
extern const int XTR_RefpropCPPModel_n_pol[XTR_NUMBER_OF_REFPROP_MEDIUMS];
extern const int XTR_RefpropCPPModel_n_exp[XTR_NUMBER_OF_REFPROP_MEDIUMS];
extern const double XTR_RefpropCPPModel_T_red[XTR_NUMBER_OF_REFPROP_MEDIUMS];
extern const double XTR_RefpropCPPModel_cp0_red[XTR_NUMBER_OF_REFPROP_MEDIUMS];
extern const double XTR_RefpropCPPModel_n[XTR_NUMBER_OF_REFPROP_MEDIUMS][10];
extern const double XTR_RefpropCPPModel_a[XTR_NUMBER_OF_REFPROP_MEDIUMS][10];

// -1 for NULL and names of at most one character; else the record whose key
// equals name exactly, -1 when none.
int XTR_getMediumIndex(const char* name);

// ---- gas, on a pure-gas record (dataIndex[0], molarMass, p_reference, offsets) ----
double XTR_specificIsobaricHeatCapacity_G(PureGasModel* model, double T);
double XTR_der1_specificIsobaricHeatCapacity_G(PureGasModel* model, double T);
double XTR_der2_specificIsobaricHeatCapacity_G(PureGasModel* model, double T);
double XTR_specificEnthalpy_G(PureGasModel* model, double T);
double XTR_specificEntropy_G(PureGasModel* model, double p, double T);
double XTR_dspecificEntropydT_G(PureGasModel* model, double T);
double XTR_dspecificEntropydp_G(PureGasModel* model, double p);
double XTR_thermalConductivity_G(PureGasModel* model, double T);
double XTR_der_thermalConductivity_G(PureGasModel* model, double T);
double XTR_dynamicViscosity_G(PureGasModel* model, double T);
double XTR_der_dynamicViscosity_G(PureGasModel* model, double T);

// ---- liquid density by medium index ----------------------------------------------------
double XTR_density_L(int i, double T);
double XTR_der_density_L(int i, double T);
double XTR_der2_density_L(int i, double T);

// ---- liquid, on a pure-liquid record (mediumIndex and its offsets) -----------------------
double XTR_specificIsobaricHeatCapacity_L(PureLiquidModel* liquid, double T);
double XTR_der_specificIsobaricHeatCapacity_L(PureLiquidModel* liquid, double T);
double XTR_der2_specificIsobaricHeatCapacity_L(PureLiquidModel* liquid, double T);
double XTR_specificEnthalpy_L(PureLiquidModel* liquid, double T);
double XTR_specificEntropy_L(PureLiquidModel* liquid, double T);
// The gas fit plus the liquid term; -1 for a medium without liquid data.
double XTR_thermalConductivity_L(PureLiquidModel* liquid, double T);
double XTR_der_thermalConductivity_L(PureLiquidModel* liquid, double T);
double XTR_dynamicViscosity_L(PureLiquidModel* liquid, double T);
double XTR_der_dynamicViscosity_L(PureLiquidModel* liquid, double T);
// Through the values at 273.15 K and 298.15 K and the critical point; pc
// from Tc on; -1e300 below 273.15 K and for a medium without liquid there.
double XTR_vaporPressure_L(PureLiquidModel* liquid, double T);
// Linear through the values at 273.15 K and 298.15 K; -1e300 without them.
double XTR_specificEnthalpyOfEvaporation_L(PureLiquidModel* liquid, double T);
// The same two by medium index, for the gas side.
double XTR_vaporPressure(int i, double T);
double XTR_specificEnthalpyOfEvaporation(int i, double T);

// ---- the reference equations' ideal parts (with the record's offsets) --------------------
double XTR_RefpropCPPModel_cp(PureGasModel* model, double T);
double XTR_RefpropCPPModel_h(PureGasModel* model, double T);
void XTR_RefpropCPPModel_h_cp(double* h, double* cp, PureGasModel* model, double T);
double XTR_RefpropCPPModel_s(PureGasModel* model, double p, double T);
