// The NASA Glenn species data set: nine-coefficient polynomials of 2024
// species, dilute-gas transport fits of four gases and interaction
// viscosities of six pairs. Plain functions of a species index; indices come
// from the lookups and are not checked again (these run in the innermost
// property loops).
#pragma once

#include <cstdint>

inline constexpr int NASA_NUMBER_OF_SPECIES = 2024;
inline constexpr int NASA_NUMBER_OF_TRANSPORT_SPECIES = 4;
inline constexpr int NASA_NUMBER_OF_MIX_PAIRS = 6;
inline constexpr int NASA_MAX_TRANSPORT_INTERVALS = 6;
// The gas constant the polynomials were fitted with, J/(mol K).
inline constexpr double _gasConstantNasa = 8.31451;

// Interval record: Tmin, Tmax (K), H(298.15 K) - H(0 K) (J/mol), a1..a7, b1, b2.
enum NasaIntervalField : int {
  NASA_TMIN = 0,
  NASA_TMAX = 1,
  NASA_H298_MINUS_H0 = 2,
  NASA_A1 = 3,
  NASA_B1 = 10,
  NASA_B2 = 11,
};

struct NasaSpeciesRecord {
  const char* name;             // as in the database, e.g. "C2H2,acetylene"
  const char* info;             // the database's source remark
  const char* capitalizedName;  // lookup key: upper case, "(" "[", ")" "]", "," "_"
  int32_t numberOfIntervals;    // 1..6
  int32_t phase;                // 0 gas, 1..5 condensed
  double molarMass;             // g/mol
  double heatOfFormation;       // J/mol at 298.15 K
  const double (*intervals)[12];
};

// A fit interval: Tmin, Tmax (K), A, B, C, D of exp(A ln T + B/T + C/T^2 + D).
struct NasaTransportRecord {
  const char* name;
  const char* name2;
  const char* name3;
  int32_t numberOfIntervals;  // shared by viscosity and conductivity
  int32_t unused;
  double viscosity[NASA_MAX_TRANSPORT_INTERVALS][6];     // micropoise
  double conductivity[NASA_MAX_TRANSPORT_INTERVALS][6];  // microwatt/(cm K)
};

// Interaction viscosity of a species pair, in micropoise.
struct NasaMixRecord {
  char species1[16];
  char species2[16];
  int32_t numberOfIntervals;
  double intervals[NASA_MAX_TRANSPORT_INTERVALS][6];
};

extern const NasaSpeciesRecord nasaData[NASA_NUMBER_OF_SPECIES];
extern const NasaTransportRecord nasaDataTransp[NASA_NUMBER_OF_TRANSPORT_SPECIES];
extern const NasaMixRecord nasaMixData[NASA_NUMBER_OF_MIX_PAIRS];

// ---- lookups and accessors --------------------------------------------------
// First record whose key equals name byte for byte; -1 when none (also NULL).
int NASA_mediumID(const char* name);
// 0 "H2", 1 "N2", 2 "O2", 3 "H2O", else -1 (exact, case-sensitive).
int NASA_mediumIDTransp(const char* name);
int NASA_numMediums();
const char* NASA_capitalizedMediumName(int i);
const char* NASA_mediumName(int i);
const char* NASA_mediumInfo(int i);
double NASA_molarMass(int i);  // g/mol
double NASA_heatOfFormation(int i);
double NASA_gas(int i);  // the phase, 0 for a gas
double NASA_numberOfIntervals(int i);
double NASA_T_min(int i);
double NASA_T_max(int i);
double NASA_density(int i, double p, double T);

// The interval a temperature belongs to: a boundary belongs to the lower
// interval; outside the range the nearest polynomial is extrapolated.
int NASA_interval(int i, double T);

// ---- thermodynamic functions (T in K; entropies at the tables' standard pressure)
#define KORVELLA_NASA_THERMO_FUNCTIONS(X)                                  \
  X(NASA_isobaricMolarHeatCapacity, NASA_isobaricSpecificHeatCapacity)     \
  X(NASA_disobaricMolarHeatCapacitydT, NASA_disobaricSpecificHeatCapacitydT) \
  X(NASA_molarEnthalpy, NASA_specificEnthalpy)                             \
  X(NASA_molarEntropy, NASA_specificEntropy)                               \
  X(NASA_dmolarEntropydT, NASA_dspecificEntropydT)

#define KORVELLA_NASA_DECLARE(molar, specific)            \
  double molar(int i, double T);                          \
  double specific(int i, double T);                       \
  double molar##_tI(int i, int interval, double T);       \
  double specific##_tI(int i, int interval, double T);
KORVELLA_NASA_THERMO_FUNCTIONS(KORVELLA_NASA_DECLARE)
#undef KORVELLA_NASA_DECLARE

// ---- transport (j from NASA_mediumIDTransp) --------------------------------
double NASA_dynViscosity(int j, double T);  // Pa s
double NASA_dDynViscositydT(int j, double T);
double NASA_thermalConductivity(int j, double T);  // W/(m K)
double NASA_dThermalConductivitydT(int j, double T);
double NASA_dynViscosity_tI(int j, int interval, double T);
double NASA_dDynViscositydT_tI(int j, int interval, double T);
double NASA_thermalConductivity_tI(int j, int interval, double T);
double NASA_dThermalConductivitydT_tI(int j, int interval, double T);
// The fit interval of a temperature among n intervals of rows.
int NASA_transportInterval(const double (*rows)[6], int n, double T);

// ---- moist air on "AIR" and "H2O" -----------------------------------------
double NASA_MoistAir_saturationPartialWaterPressure(double T);  // Pa
double NASA_MoistAir_relativeHumidity(double pw, double pws);   // %
double NASA_MoistAir_isobaricSpecificHeatCapacity_Txi(double T, double xw);
double NASA_MoistAir_specificEnthalpy_Txixis(double T, double xw, double xws);
double NASA_MoistAir_specificEnthalpy_pTxi(double p, double T, double xw);
