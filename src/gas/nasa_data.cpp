/*
 * Evaluates the species fits: an index picks a record, the temperature picks an interval row, a
 * dimensionless polynomial is computed on that row, and the gas constant and molar mass scale it
 * to J/mol or J/kg units. The _tI functions take the interval from the caller; their plain
 * counterparts find it first with NASA_interval or NASA_transportInterval. Thermodynamic and
 * transport tables are indexed separately, so a result of NASA_mediumID must not be passed to a
 * transport function. The moist-air functions at the end combine the AIR and H2O records with
 * closed formulas for water.
 */
#include "gas/nasa_data.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double R = _gasConstantNasa;

// The pointer starts at a1, so the formulas below see a1..a7 as a[0]..a[6] and reach b1 and b2 as
// a[7] and a[8] of the same row.
const double* coefficients(int i, int interval) { return nasaData[i].intervals[interval] + NASA_A1; }

// a1..a7 of an interval; b1, b2 follow them in the record.
double cpOverR(const double* a, double T) {
  const double u = 1.0 / T;
  return a[0] * u * u + a[1] * u + a[2] + T * (a[3] + T * (a[4] + T * (a[5] + T * a[6])));
}

// Term-by-term derivative of cpOverR; a change to one polynomial has to be carried over to the
// other.
double dcpOverRdT(const double* a, double T) {
  const double u = 1.0 / T;
  return -2.0 * a[0] * u * u * u - a[1] * u * u + a[3] + T * (2.0 * a[4] + T * (3.0 * a[5] + T * 4.0 * a[6]));
}

// Integral of cpOverR over T with b1 as integration constant: the 1/T^2 term becomes -a[0]/T and
// the 1/T term the logarithm. The result is H/R in kelvin, and T must be positive.
double hOverR(const double* a, double T) {
  return -a[0] / T + a[1] * std::log(T) +
         T * (a[2] + T * (a[3] / 2.0 + T * (a[4] / 3.0 + T * (a[5] / 4.0 + T * a[6] / 5.0)))) + a[7];
}

// Integral of cpOverR/T with b2 as integration constant, which is why the constant term a[2] turns
// into the logarithm here.
double sOverR(const double* a, double T) {
  const double u = 1.0 / T;
  return -a[0] * u * u / 2.0 - a[1] * u + a[2] * std::log(T) +
         T * (a[3] + T * (a[4] / 2.0 + T * (a[5] / 3.0 + T * a[6] / 4.0))) + a[8];
}

// Moles per kilogram: the table holds g/mol, so a molar mass of 20 gives 50 mol/kg.
double perKilogram(int i) { return 1000.0 / nasaData[i].molarMass; }

double transportFit(const double* row, double T) {
  return std::exp(row[2] * std::log(T) + row[3] / T + row[4] / (T * T) + row[5]);
}

// Derivative of the exponent only. By the chain rule the callers multiply it by transportFit to
// get the slope of the property itself.
double transportFitSlope(const double* row, double T) {
  return row[2] / T - row[3] / (T * T) - 2.0 * row[4] / (T * T * T);
}

int transportCount(int j) { return nasaDataTransp[j].numberOfIntervals; }

}  // namespace

int NASA_mediumID(const char* name) {
  if (!name) return -1;
  // A linear scan with string comparisons, so callers should look a name up once and keep the
  // index.
  for (int i = 0; i < NASA_NUMBER_OF_SPECIES; ++i)
    if (std::strcmp(nasaData[i].capitalizedName, name) == 0) return i;
  return -1;
}

int NASA_mediumIDTransp(const char* name) {
  if (!name) return -1;
  for (int j = 0; j < NASA_NUMBER_OF_TRANSPORT_SPECIES; ++j)
    if (std::strcmp(nasaDataTransp[j].name, name) == 0) return j;
  return -1;
}

int NASA_numMediums() { return NASA_NUMBER_OF_SPECIES; }
const char* NASA_capitalizedMediumName(int i) { return nasaData[i].capitalizedName; }
const char* NASA_mediumName(int i) { return nasaData[i].name; }
const char* NASA_mediumInfo(int i) { return nasaData[i].info; }
double NASA_molarMass(int i) { return nasaData[i].molarMass; }
double NASA_heatOfFormation(int i) { return nasaData[i].heatOfFormation; }
double NASA_gas(int i) { return nasaData[i].phase; }
double NASA_numberOfIntervals(int i) { return nasaData[i].numberOfIntervals; }
double NASA_T_min(int i) { return nasaData[i].intervals[0][NASA_TMIN]; }
double NASA_T_max(int i) { return nasaData[i].intervals[nasaData[i].numberOfIntervals - 1][NASA_TMAX]; }
// Ideal-gas law p M / (R T); the 1000 turns g/mol into kg/mol, so p in Pa gives kg/m3.
double NASA_density(int i, double p, double T) { return p * nasaData[i].molarMass / (1000.0 * R * T); }

int NASA_interval(int i, double T) {
  const NasaSpeciesRecord& record = nasaData[i];
  const int n = record.numberOfIntervals;
  // With intervals 200-1000 and 1000-6000, T = 1000 fails this test, but the strict comparison in
  // the loop still leaves k at 0; T = 1001 gives 1, and T = 7000 stops at the last interval, 1.
  if (n > 0 && T < record.intervals[0][NASA_TMAX]) return 0;
  int k = 0;
  while (k + 1 < n && T > record.intervals[k + 1][NASA_TMIN]) ++k;
  return k;
}

double NASA_isobaricMolarHeatCapacity_tI(int i, int interval, double T) {
  return R * cpOverR(coefficients(i, interval), T);
}
double NASA_disobaricMolarHeatCapacitydT_tI(int i, int interval, double T) {
  return R * dcpOverRdT(coefficients(i, interval), T);
}
double NASA_molarEnthalpy_tI(int i, int interval, double T) {
  return R * hOverR(coefficients(i, interval), T);
}
double NASA_molarEntropy_tI(int i, int interval, double T) {
  return R * sOverR(coefficients(i, interval), T);
}
// At constant pressure ds/dT is cp/T, so the heat capacity polynomial serves here and no separate
// entropy derivative is needed.
double NASA_dmolarEntropydT_tI(int i, int interval, double T) {
  return R * cpOverR(coefficients(i, interval), T) / T;
}

// Each pair in the header's list yields three definitions built on the hand-written molar _tI
// function, so a new pair needs that function above.
#define KORVELLA_NASA_DEFINE(molar, specific)                                                       \
  double molar(int i, double T) { return molar##_tI(i, NASA_interval(i, T), T); }                  \
  double specific##_tI(int i, int interval, double T) { return molar##_tI(i, interval, T) * perKilogram(i); } \
  double specific(int i, double T) { return molar##_tI(i, NASA_interval(i, T), T) * perKilogram(i); }
KORVELLA_NASA_THERMO_FUNCTIONS(KORVELLA_NASA_DEFINE)
#undef KORVELLA_NASA_DEFINE

int NASA_transportInterval(const double (*rows)[6], int n, double T) {
  if (n <= 0) return 0;
  if (T < rows[0][1]) return 0;
  int k = 0;
  // The record has room for NASA_MAX_TRANSPORT_INTERVALS rows, so a larger count is cut to keep
  // the loop inside the array.
  const int last = n < NASA_MAX_TRANSPORT_INTERVALS ? n : NASA_MAX_TRANSPORT_INTERVALS;
  // Keeps the last row whose lower limit lies below T, which relies on ascending rows. A
  // temperature in a gap between two rows stays with the lower one.
  for (int f = 1; f < last; ++f)
    if (T > rows[f][0]) k = f;
  return k;
}

// One micropoise is 1e-7 Pa s, so a fit value of 100 becomes 1e-5 Pa s.
double NASA_dynViscosity_tI(int j, int interval, double T) {
  return 1e-7 * transportFit(nasaDataTransp[j].viscosity[interval], T);
}
double NASA_dDynViscositydT_tI(int j, int interval, double T) {
  const double* row = nasaDataTransp[j].viscosity[interval];
  return 1e-7 * transportFit(row, T) * transportFitSlope(row, T);
}
// A microwatt per cm is 1e-6 W over 1e-2 m, hence the factor 1e-4.
double NASA_thermalConductivity_tI(int j, int interval, double T) {
  return 1e-4 * transportFit(nasaDataTransp[j].conductivity[interval], T);
}
double NASA_dThermalConductivitydT_tI(int j, int interval, double T) {
  const double* row = nasaDataTransp[j].conductivity[interval];
  return 1e-4 * transportFit(row, T) * transportFitSlope(row, T);
}

double NASA_dynViscosity(int j, double T) {
  return NASA_dynViscosity_tI(j, NASA_transportInterval(nasaDataTransp[j].viscosity, transportCount(j), T), T);
}
double NASA_dDynViscositydT(int j, double T) {
  return NASA_dDynViscositydT_tI(j, NASA_transportInterval(nasaDataTransp[j].viscosity, transportCount(j), T),
                                 T);
}
double NASA_thermalConductivity(int j, double T) {
  return NASA_thermalConductivity_tI(
      j, NASA_transportInterval(nasaDataTransp[j].conductivity, transportCount(j), T), T);
}
double NASA_dThermalConductivitydT(int j, double T) {
  return NASA_dThermalConductivitydT_tI(
      j, NASA_transportInterval(nasaDataTransp[j].conductivity, transportCount(j), T), T);
}

// ---- moist air ---------------------------------------------------------------------

namespace {

constexpr double kAirMolarMass = 28.9651159;    // g/mol
constexpr double kWaterMolarMass = 18.01528;    // g/mol

// The static runs the table scan on the first call only; later calls return the stored index.
int airIndex() {
  static const int index = NASA_mediumID("AIR");
  return index;
}

int waterIndex() {
  static const int index = NASA_mediumID("H2O");
  return index;
}

double moistAirEnthalpy(double T, double xw, double threshold) {
  double h = NASA_molarEnthalpy(airIndex(), T) * 1000.0 / kAirMolarMass;
  if (xw >= threshold) {
    const double latent = T > 273.15 ? 45058.09 - 11729.15 * (T / 273.16 - 1.0)
                                     : 51650.0 - 1150.0 * (T / 273.16 - 1.0);
    h += (xw - threshold) * latent;
  }
  return h;
}

}  // namespace

double NASA_MoistAir_saturationPartialWaterPressure(double T) {
  const double theta = T / 273.16;
  if (T > 273.16) {
    const double t = theta - 1.0;
    return 611.657 * std::exp((273.16 / T) * (20.10711 * t - 1.59013 * std::pow(t, 1.5)));
  }
  return 611.657 * std::exp(34.7078238 * (1.0 - std::pow(theta, -1.25)) -
                            13.928169 * (1.0 - std::pow(theta, -1.5)));
}

// Capped at 100 when pw exceeds pws; pw = 500 with pws = 1000 gives 50.
double NASA_MoistAir_relativeHumidity(double pw, double pws) {
  return pw > pws ? 100.0 : 100.0 * pw / pws;
}

// Weights the two heat capacities by mass, xw being the water mass fraction, after converting each
// to J/(kg K) with its own molar mass.
double NASA_MoistAir_isobaricSpecificHeatCapacity_Txi(double T, double xw) {
  return (1.0 - xw) * NASA_isobaricMolarHeatCapacity(airIndex(), T) * 1000.0 / kAirMolarMass +
         xw * NASA_isobaricMolarHeatCapacity(waterIndex(), T) * 1000.0 / kWaterMolarMass;
}

double NASA_MoistAir_specificEnthalpy_Txixis(double T, double xw, double xws) {
  return moistAirEnthalpy(T, xw, xws);
}

double NASA_MoistAir_specificEnthalpy_pTxi(double /*p*/, double T, double xw) {
  return moistAirEnthalpy(T, xw, 0.5);
}
