// The VDI Heat Atlas data set: 275 substances with their critical data,
// fixed points and ranges, and the property correlations of gas and liquid
// (liquid density, vapour pressure, enthalpy of vaporisation, surface
// tension, heat capacities, viscosities, conductivities) with the offsets
// that fix the enthalpy and entropy references.
//
// Used by the Heat Atlas gases, the Heat Atlas liquids, the cubic equations
// of state and the catalogues. Every function is a plain function of a
// substance index from VDIWA2006_getMediumIndex (not checked again: these run
// in innermost property loops) and of T in K; results in SI units.
//
// A correlation without data has all its coefficients 0; its value functions
// then return -1 (the vaporisation enthalpy's too) and its derivatives 0. A
// scalar without data is -1e300.
#pragma once

#include "numerics/newton.h"

inline constexpr int VDIWA2006_NUMBER_OF_MEDIUMS = 275;
inline constexpr int VDIWA2006_numberOfMediums = VDIWA2006_NUMBER_OF_MEDIUMS;
// The data set's molar gas constant, J/(mol K).
inline constexpr double VDIWA2006_gasConstant = 8.3143;

// ---- substance data, one value per substance -------------------------------------
#define KORVELLA_VDIWA2006_SCALARS(X)                                                       \
  X(molarMass)                         /* g/mol */                                          \
  X(specificGasConstant)               /* 8.3143/(M/1000), J/(kg K) */                      \
  X(criticalTemperature)               /* K */                                              \
  X(criticalPressure)                  /* Pa */                                             \
  X(acentricFactor)                                                                         \
  X(normalBoilingPoint)                /* K */                                              \
  X(meltingPoint)                      /* K */                                              \
  X(TTriple)                           /* K; 0 where none is known */                      \
  X(h_F)                               /* enthalpy of formation of the gas, 298.15 K, J/kg */ \
  X(Tmin_liq)                          /* liquid range, K */                                \
  X(Tmax_liq)                                                                               \
  X(Tmin_gas)                          /* gas range, K */                                   \
  X(Tmax_gas)                                                                               \
  X(specificEnthalpy_gas_ideal_offset) /* ideal-gas h(298.15 K) = h_F */                    \
  X(specificEntropy_gas_ideal_offset)  /* absolute entropy at 1e5 Pa */                     \
  X(specificEnthalpy_liq_offset)       /* gas minus liquid = dh_v at the boiling point */   \
  X(specificEntropy_liq_offset)

// ---- correlation coefficients (property, letters) ---------------------------------
// density_liq            A/B^(1 + (1 - T/C)^D), kg/m3; -1 above C
// vaporPressure          pc exp((Tc/T)(A t + B t^1.5 + C t^3 + D t^6)), t = 1 - T/Tc, Pa
// enthalpyOfVaporization A (1 - Tr)^(B + C Tr + D Tr^2 + E Tr^3), J/kg
// surfaceTension         the same form, N/m
// isobaricSpecificHeatCapacity_liq/_gas   A + B T + C T^2 + D T^3 + E/T^2, J/(kg K)
// dynViscosity_liq       exp(A + B/T + C T + D T^2 + E T^3), Pa s
// dynViscosity_gas, thermalConductivity_liq, thermalConductivity_gas
//                        A + B T + C T^2 + D T^3 + E T^4, Pa s and W/(m K)
#define KORVELLA_VDIWA2006_CORRELATIONS_ABCD(X) \
  X(density_liq)                                  \
  X(vaporPressure)
#define KORVELLA_VDIWA2006_CORRELATIONS_ABCDE(X) \
  X(enthalpyOfVaporization)                        \
  X(surfaceTension)                                \
  X(isobaricSpecificHeatCapacity_liq)              \
  X(dynViscosity_liq)                              \
  X(thermalConductivity_liq)                       \
  X(isobaricSpecificHeatCapacity_gas)              \
  X(dynViscosity_gas)                              \
  X(thermalConductivity_gas)

#define KORVELLA_VDIWA2006_DECLARE_SCALAR(name) extern const double VDIWA2006_##name[VDIWA2006_NUMBER_OF_MEDIUMS];
KORVELLA_VDIWA2006_SCALARS(KORVELLA_VDIWA2006_DECLARE_SCALAR)
#define KORVELLA_VDIWA2006_DECLARE_ABCD(property) \
  KORVELLA_VDIWA2006_DECLARE_SCALAR(A_##property) \
  KORVELLA_VDIWA2006_DECLARE_SCALAR(B_##property) \
  KORVELLA_VDIWA2006_DECLARE_SCALAR(C_##property) \
  KORVELLA_VDIWA2006_DECLARE_SCALAR(D_##property)
#define KORVELLA_VDIWA2006_DECLARE_ABCDE(property) \
  KORVELLA_VDIWA2006_DECLARE_ABCD(property)        \
  KORVELLA_VDIWA2006_DECLARE_SCALAR(E_##property)
KORVELLA_VDIWA2006_CORRELATIONS_ABCD(KORVELLA_VDIWA2006_DECLARE_ABCD)
KORVELLA_VDIWA2006_CORRELATIONS_ABCDE(KORVELLA_VDIWA2006_DECLARE_ABCDE)
#undef KORVELLA_VDIWA2006_DECLARE_ABCDE
#undef KORVELLA_VDIWA2006_DECLARE_ABCD
#undef KORVELLA_VDIWA2006_DECLARE_SCALAR

// ---- names, same order -------------------------------------------------------------
extern const char* const VDIWA2006_mediumNames[VDIWA2006_NUMBER_OF_MEDIUMS];         // "Water"
extern const char* const VDIWA2006_capitalMediumNames[VDIWA2006_NUMBER_OF_MEDIUMS];  // "WATER", the key
extern const char* const VDIWA2006_mediumNamesShort[VDIWA2006_NUMBER_OF_MEDIUMS];    // "H2O"
extern const char* const VDIWA2006_NASAMediumNames[VDIWA2006_NUMBER_OF_MEDIUMS];     // "H2O"

// -1 for NULL and names of at most one character, else the index of the
// first capitalised name equal to name (exact), -1 when none.
int VDIWA2006_getMediumIndex(const char* name);

// Whether a substance has the data of a correlation (its A is not 0; a NaN
// counts as data, as the applicability tests read it).
bool VDIWA2006_hasVaporizationData(int i);
bool VDIWA2006_hasLiquidDensityData(int i);

// ---- liquid density ------------------------------------------------------------------
double VDIWA2006_density_liq(int i, double T);      // -1 above C
double VDIWA2006_ddensitydT_liq(int i, double T);   // 0 from C on
double VDIWA2006_d2densitydT2_liq(int i, double T); // 0 from C on
double VDIWA2006_beta_liq(int i, double T);         // -(drho/dT)/rho; 0 from C on
double der_VDIWA2006_density_liq(int i, double T, double derT);
// k b c with k = (drho/dT)/rho: the rate from a density b and a rate c.
double der_VDIWA2006_density_liq_(int i, double T, double b, double c);

// ---- gas density, cubic-equation alpha functions ------------------------------------------
double VDIWA2006_density_gas_ideal(int i, double p, double T);
double VDIWA2006_density_gas_real(int i, double p, double T, double Z);
double der_VDIWA2006_density_gas_ideal(int i, double p, double T, double derp, double derT);
double VDIWA2006_alpha_SRK(int i, double T);
double VDIWA2006_alpha_PR(int i, double T);

// ---- vapour pressure: pc and zero derivatives from Tc on ---------------------------------
double VDIWA2006_vaporPressure(int i, double T);
double VDIWA2006_implicitVaporPressure(int i, double T);  // ln(p/pc); 0 from Tc on
double der_VDIWA2006_implicitVaporPressure(int i, double T, double derT);
double der2_VDIWA2006_implicitVaporPressure(int i, double T, double b);  // d2/dT2 times b
double der_VDIWA2006_vaporPressure(int i, double T, double derT);
double der2_VDIWA2006_vaporPressure(int i, double T, double b);  // d2p/dT2 times b
void VDIWA2006_vaporPressurePlusDer(int i, double* p, double* dp, double T);
// From Tc on the second derivative is not written.
void VDIWA2006_vaporPressurePlusDerAndDer2(int i, double* p, double* dp, double* d2p, double T);

// ---- enthalpy of vaporisation: 0 from Tc on (b is never read) ----------------------------
double VDIWA2006_enthalpyOfVaporization(int i, double T);
double der_VDIWA2006_enthalpyOfVaporization(int i, double T, double b);   // -(1/dh) d(dh)/dT
double der2_VDIWA2006_enthalpyOfVaporization(int i, double T, double b);  // -(1/dh) d2(dh)/dT2
void VDIWA2006_enthalpyOfVaporizatonPlusDer(int i, double* h, double* dh, double T, double b);
void VDIWA2006_enthalpyOfVaporizatonPlusDerAndDer2(int i, double* h, double* dh, double* d2h, double T,
                                                   double b);

double VDIWA2006_surfaceTension(int i, double T);  // 0 from Tc on

// ---- heat capacities, enthalpies, entropies -----------------------------------------------
double VDIWA2006_isobaricSpecificHeatCapacity_liq(int i, double T);
double VDIWA2006_isobaricSpecificHeatCapacity_gas_ideal(int i, double T);
double VDIWA2006_disobaricSpecificHeatCapacitydT_liq(int i, double T);
double VDIWA2006_disobaricSpecificHeatCapacitydT_gas_ideal(int i, double T);
double der_VDIWA2006_isobaricSpecificHeatCapacity_liq(int i, double T, double derT);
double der_VDIWA2006_isobaricSpecificHeatCapacity_gas_ideal(int i, double T, double derT);
double VDIWA2006_specificEnthalpy_liq(int i, double T);
double VDIWA2006_specificEnthalpy_gas_ideal(int i, double T);
double VDIWA2006_specificEntropy_liq(int i, double T);
double VDIWA2006_specificEntropy_gas_ideal(int i, double T);  // at 1e5 Pa
double der_VDIWA2006_specificEnthalpy_liq(int i, double T, double derT);
double der_VDIWA2006_specificEnthalpy_gas_ideal(int i, double T, double derT);
double der_VDIWA2006_specificEntropy_gas_ideal(int i, double T, double derT);

// ---- transport --------------------------------------------------------------------------
double VDIWA2006_dynViscosity_liq(int i, double T);  // -1 without data
// eta (C + 2DT + 3ET^2 - B/T^2) derT; without data -(C + 2DT + 3ET^2 - B/T^2) derT.
double der_VDIWA2006_dynViscosity_liq(int i, double T, double derT);
double VDIWA2006_dynViscosity_gas(int i, double T);
double der_VDIWA2006_dynViscosity_gas(int i, double T, double derT);
double VDIWA2006_thermalConductivity_liq(int i, double T);  // -1 without data
double der_VDIWA2006_thermalConductivity_liq(int i, double T, double derT);
double VDIWA2006_thermalConductivity_gas(int i, double T);
double der_VDIWA2006_thermalConductivity_gas(int i, double T, double derT);

// ---- saturation temperature ------------------------------------------------------------------
// Residual of a Korvella_CNewton: context points to the substance index;
// writes the vapour pressure at T and its derivative (0 from Tc on).
void VDIWA2006_residual_saturationpPressure_p(void* context, double* p, double* dp, double T);
// Saturation temperature at p: below pc the root of the vapour-pressure
// curve, found by the caller's Newton record (made with the residual above)
// in [0.1 Tc, Tc] from Tstart; above pc the curve continued linearly from the
// critical point. -1 for p <= 0, a substance without vapour pressure, or a
// solve that does not converge.
double VDIWA2006_saturationTemperature_p(void* context, Korvella_CNewton* newton, double p, double Tstart);
