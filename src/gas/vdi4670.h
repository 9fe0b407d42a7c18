// The VDI 4670 data set: ideal-gas heat capacity, enthalpy and entropy of
// nine gases (dry air, its constituents, combustion gases and water), and
// the moist-air saturation pressure and latent heats of water. Plain
// functions of a medium index (from VDI4670_mediumID, not checked again) and
// T in K; enthalpies and entropies are 0 at 273.15 K.
#pragma once

inline constexpr int VDI4670_NUMBER_OF_MEDIUMS = 9;
inline constexpr int VDI4670_numberOfMediums = VDI4670_NUMBER_OF_MEDIUMS;
inline constexpr double VDI4670_gasConstant = 8.314472;  // J/(mol K)
inline constexpr double VDI4670_referenceTemperature = 273.15;
inline constexpr int VDI4670_WATER = 5;

extern const char* const VDI4670_mediumNames[VDI4670_NUMBER_OF_MEDIUMS];     // "DRYAIR", ...
extern const char* const VDI4670_nasaMediumNames[VDI4670_NUMBER_OF_MEDIUMS]; // "AIR", ...
extern const double VDI4670_molarMass[VDI4670_NUMBER_OF_MEDIUMS];            // kg/mol
extern const double VDI4670_specificGasConstant[VDI4670_NUMBER_OF_MEDIUMS];  // J/(kg K)
// Mole fractions of nitrogen, oxygen and argon in the dry air of index 0.
extern const double VDI4670_molar_dryAir[3];

// cp = a1 + sum_k a_k t^b_k (t = T/273.15; a[0] unused), J/(mol K); H and S
// the exact integrals of cp and cp/T from 273.15 K, J/mol and J/(mol K).
extern const double VDI4670_a[VDI4670_NUMBER_OF_MEDIUMS][11];
extern const double VDI4670_b[11];
extern const double VDI4670_c[VDI4670_NUMBER_OF_MEDIUMS][11];
extern const double VDI4670_d[VDI4670_NUMBER_OF_MEDIUMS][11];

// Index 0..8 of the name (exact, case-sensitive), -1 otherwise (also NULL).
int VDI4670_mediumID(const char* name);
// The NASA species of the medium, -1 when none.
int VDI4670_NASAMediumID(int i);

double VDI4670_isobaricMolarHeatCapacity(int i, double T);
double VDI4670_disobaricMolarHeatCapacitydT(int i, double T);
double VDI4670_molarEnthalpy(int i, double T);
double VDI4670_specificEnthalpy(int i, double T);  // J/kg
double VDI4670_molarEntropy(int i, double T);      // temperature part
double VDI4670_dmolarEntropydT(int i, double T);   // cp/T
// The same from a precomputed t = T/273.15, q = t^0.25 and r = 1/q (T and,
// for cp, t are not read): the form the guideline writes them in.
double VDI4670_isobaricMolarHeatCapacity_Tr25(int i, double T, double t, double q, double r);
double VDI4670_molarEnthalpy_Tr25(int i, double T, double t, double q, double r);

// ---- water ------------------------------------------------------------------------
// Saturation pressure over liquid water above 273.16 K, over ice at and below, Pa.
double VDI4670_MoistAir_saturationPartialWaterPressure_T(double T);
void VDI4670_MoistAir_saturationPartialWaterPressurePlusDer(double* ps, double* dps, double T);
void VDI4670_MoistAir_saturationPartialWaterPressurePlusDerAndDer2(double* ps, double* dps, double* d2ps, double T);
// ps L1(T) derT, L1 = d ln ps/dT (p is not read).
double der_VDI4670_MoistAir_saturationPartialWaterPressure_TpS(double T, double ps, double p, double derT);
// c L1(T) + b L2(T), L2 = d2 ln ps/dT2.
double der2_VDI4670_MoistAir_saturationPartialWaterPressure_TpS(double T, double b, double c);
// ln(ps/p_triple) of the two equations and its first and second temperature
// derivatives: over liquid above 273.16 K (at 273.16 K too when
// liquidAtTriple), over ice below. The XTR simple water uses them with its
// own triple-point pressure.
void VDI4670_waterLogPressure(double T, bool liquidAtTriple, double* g, double* dg, double* d2g);
double VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(double T);   // J/kg
double VDI4670_MoistAir_specificEnthalpyOfSublimation_T(double T);   // J/kg
double der_VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(double T, double derT);
double der_VDI4670_MoistAir_specificEnthalpyOfSublimation_T(double T, double derT);
double der2_VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(double T, double derT);
double der2_VDI4670_MoistAir_specificEnthalpyOfSublimation_T(double T, double derT);
