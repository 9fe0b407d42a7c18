/*
 * Supplies property models for a family of gases: ash, dry air, water vapour and exhaust gas. A
 * test function for a gas compares the library and medium strings and, on a match, stores an
 * identifier and flags in the request's customModelInfo; the construct function then builds a
 * PureGasModel by attaching small property functions to its function pointers. Many of those
 * functions read coefficients from the record's modelData array, whose layout differs between
 * groups of gases, so they may be attached only to a record whose slots were filled for them.
 * Enthalpy, entropy, heat capacity and their derivatives form matching sets and have to be changed
 * together. The ash and Diesel constructors rely on their tests having checked the values first.
 */
#include "gas/builtin_gases.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/message.h"
#include "gas/nasa_data.h"
#include "gas/pure_gas_factory.h"
#include "numerics/correlations.h"

// Ascending powers of T - 273.15, giving kJ/(kg K); callers multiply by 1000. At 373.15 K the sum
// is about 1.01172, so cp is about 1011.7 J/(kg K).
const double PGM_Korvella_DryAir_cp[5] = {1.0061299800872803, 3.5633399875223404e-07, 6.188569727783033e-07,
                                          -6.528230178659555e-10, 2.1220999675379548e-13};
// Ascending powers of T - 273.15 in units of 1e-6 Pa s, so the first entry means 1.723562e-5 Pa s
// at 273.15 K. The conductivity table below works the same way in units of 1e-3 W/(m K).
const double PGM_Korvella_DryAir_eta[5] = {17.23562, 0.05031, -3.5012e-05, 2.81599e-08, -9.86892e-12};
const double PGM_Korvella_DryAir_lambda[5] = {24.16884, 0.07596, -4.25945e-05, 4.27574e-08, -1.95583e-11};

namespace {

// Origin of the shifted polynomials and linear laws, and also the temperature at which
// saturationCurve changes from ice to liquid.
constexpr double kT0 = 273.15;
constexpr double kAirMolarMass = 0.028960152727272728;
constexpr double kWaterMolarMass = 0.0180153;

// Marks the request as taken. Returns 0 without writing anything when there is no customModelInfo,
// so a caller that gets 1 may use that pointer. The two condensation flags are set for condensing
// gases and otherwise left untouched, not cleared.
int accept(Korvella_CMediumInformation* component, int identifier, bool condenses) {
  Korvella_CMap* info = component->customModelInfo;
  if (!info) return 0;
  info->setDouble(info, PGM_IDENTIFIER_KEY, identifier);
  if (condenses) {
    info->setBoolean(info, PGM_SUPPORTS_CONDENSATION_KEY, 1);
    info->setBoolean(info, PGM_SUPPORTS_FREEZING_KEY, 1);
  }
  return 1;
}

// Both strings must match exactly, including case and length, so "DRYAIR" does not also answer for
// "SIMPLEDRYAIR". A null request or string counts as no match.
bool isKorvella(Korvella_CMediumInformation* component, const char* medium) {
  return component && component->library && component->medium &&
         std::strcmp(component->library, "KORVELLA") == 0 && std::strcmp(component->medium, medium) == 0;
}

// The floor of 1e-12 keeps the logarithm finite for zero or negative pressure: with p_reference =
// 1e5 Pa it takes effect below 1e-7 Pa and holds the result at about -27.6.
double logPressureRatio(PureGasModel* m, double p) {
  return std::log(std::fmax(p / m->p_reference, 1e-12));
}

// -R/p while p/p_reference is representable in the logarithm, else 0.
double dsdpIdeal(PureGasModel* m, double p) {
  // Zero below the floor matches logPressureRatio, where the entropy no longer changes with
  // pressure. The two limits must stay equal.
  return p / m->p_reference > 1e-12 ? -m->specificGasConstant / p : 0.0;
}

// Polynomial in x with five coefficients and its derivative.
double poly5(const double* c, double x) { return c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * c[4]))); }
// Term by term this is c1 + 2 c2 x + 3 c3 x^2 + 4 c4 x^3; c[0] drops out.
double poly5Slope(const double* c, double x) {
  return c[1] + x * (2.0 * c[2] + x * (3.0 * c[3] + x * 4.0 * c[4]));
}

// Fills a zeroed local struct and copies it out whole, so fields not named here end up zero
// whatever the destination held before. The temperature limits come from the record, which must
// therefore already carry them.
void fillInfo(PureGasInfoStruct* destination, PureGasModel* model, const char* remark) {
  PureGasInfoStruct info{};
  PGM_copyText(info.mediumName, 256, model->name);
  PGM_copyText(info.modelDescription, sizeof info.modelDescription, "Korvella");
  PGM_copyText(info.literatureReference, sizeof info.literatureReference, "unpublished");
  PGM_copyText(info.remark, sizeof info.remark, remark);
  PGM_copyText(info.dataSource, sizeof info.dataSource, "unpublished");
  info.T_min = model->T_min;
  info.T_max = model->T_max;
  info.reserved1 = -1.0;
  info.reserved2 = -1.0;
  *destination = info;
}

// Common start of the constructors. It returns null if no record could be made, and callers pass
// that on before touching the record. Molar mass and R are stored as given, without a check that
// they agree, so a change to one needs the other adjusted. The reference pressure defaults to 1e5
// Pa.
PureGasModel* newRecord(const char* name, double molarMass, double R, double Tmin, double Tmax,
                        int32_t kind) {
  PureGasModel* m = PureGasModel_construct();
  if (!m) return nullptr;
  m->name = name;
  m->molarMass = molarMass;
  m->specificGasConstant = R;
  m->T_min = Tmin;
  m->T_max = Tmax;
  m->componentKind = kind;
  m->p_reference = 1e5;
  return m;
}

// ---- ash -----------------------------------------------------------------------------

double ashH(PureGasModel* m, double T) { return m->modelData[0] * (T - kT0) + m->h_offset; }
double ashCp(PureGasModel* m, double) { return m->modelData[0]; }
// Uses a literal 1e5 Pa instead of p_reference, because the ash constructor sets that field to
// PGM_NOT_AVAILABLE and the ratio would be meaningless.
double ashS(PureGasModel* m, double p, double T) {
  return m->s_offset + m->modelData[0] * std::log(std::fmax(T, 1e-12)) -
         m->specificGasConstant * std::log(std::fmax(p / 1e5, 1e-12));
}
// Zero where ashS holds its logarithm at the floor, so slope and entropy agree there too.
double ashDsdT(PureGasModel* m, double, double T) { return T > 1e-12 ? m->modelData[0] / T : 0.0; }
// The limit 1e-7 Pa is the floor 1e-12 of ashS times its 1e5 Pa.
double ashDsdp(PureGasModel* m, double p, double) { return p > 1e-7 ? -m->specificGasConstant / p : 0.0; }
// One tiny positive constant serves as both viscosity and conductivity of the particles; its
// derivatives are therefore the function zero.
double ashTransport(PureGasModel*, double) { return 1e-10; }
double zero(PureGasModel*, double) { return 0.0; }
double ashDensity(PureGasModel* m, double) { return m->modelData[1]; }
void ashTdp(double* h, double* cp, PureGasModel* m, double T) {
  *cp = m->modelData[0];
  *h = ashH(m, T);
}
void zeroDerTdp(double* dcp, PureGasModel*, double) { *dcp = 0.0; }
void ashInfo(PureGasInfoStruct* d, PureGasModel* m) { fillInfo(d, m, ""); }

// ---- dry air -------------------------------------------------------------------------
// modelData: [0..4] enthalpy, [5..9] entropy (powers of T), [10..14] cp/T
// (powers of T), [15..19] dcp/dx, each precomputed from the cp polynomial.
enum : int { kDryAirH = 0, kDryAirS = 5, kDryAirCpOverT = 10, kDryAirDcp = 15 };

// Evaluates the file-level table directly and ignores the record, which lets the obsolete model
// share it although that model fills no modelData.
double dryAirCp(PureGasModel*, double T) { return 1000.0 * poly5(PGM_Korvella_DryAir_cp, T - kT0); }
// Reads the precomputed block at kDryAirDcp, so it works only on a record built by
// PGM_Korvella_DryAir_construct.
double dryAirDcp(PureGasModel* m, double T) {
  return 1000.0 * Korvella_Math_Equation_polynomial_der1_precalc_5(m->modelData + kDryAirDcp, T, kT0);
}
double dryAirH(PureGasModel* m, double T) {
  return 1000.0 * Korvella_Math_Equation_polynomial_int_precalc_5(m->modelData + kDryAirH, T, kT0, 0.0) +
         m->h_offset;
}
// Integral of cp/T plus the pressure term. The factor 1000 applies to the polynomial alone, since
// s_offset and R are already in J/(kg K).
double dryAirS(PureGasModel* m, double p, double T) {
  return 1000.0 * Korvella_Math_Equation_polynomial_intDivXBase_precalc_5(m->modelData + kDryAirS, T, kT0, 0.0) +
         m->s_offset - m->specificGasConstant * logPressureRatio(m, p);
}
// Takes no kT0 argument, unlike its neighbours: the constructor has already rewritten cp/T in
// powers of T itself.
double dryAirDsdT(PureGasModel* m, double, double T) {
  return 1000.0 * Korvella_Math_Equation_polynomial_der1_intDivXBase_precalc_5(m->modelData + kDryAirCpOverT, T);
}
double dryAirDsdp(PureGasModel* m, double p, double) { return dsdpIdeal(m, p); }
double dryAirEta(PureGasModel*, double T) { return 1e-6 * poly5(PGM_Korvella_DryAir_eta, T - kT0); }
double dryAirDeta(PureGasModel*, double T) { return 1e-6 * poly5Slope(PGM_Korvella_DryAir_eta, T - kT0); }
double dryAirLambda(PureGasModel*, double T) { return 1e-3 * poly5(PGM_Korvella_DryAir_lambda, T - kT0); }
double dryAirDlambda(PureGasModel*, double T) {
  return 1e-3 * poly5Slope(PGM_Korvella_DryAir_lambda, T - kT0);
}
// The medium is looked up once, on the first call, and the result is kept for the life of the
// program. A failed lookup is kept as well, so later calls go on returning PGM_NOT_AVAILABLE.
double nasaAirEntropy(PureGasModel*, double T) {
  static const int air = NASA_mediumID("AIR");
  return air < 0 ? PGM_NOT_AVAILABLE : NASA_specificEntropy(air, T);
}
void dryAirTdp(double* h, double* cp, PureGasModel* m, double T) {
  *cp = dryAirCp(m, T);
  *h = dryAirH(m, T);
}
void dryAirDerTdp(double* dcp, PureGasModel* m, double T) { *dcp = dryAirDcp(m, T); }
void dryAirInfo(PureGasInfoStruct* d, PureGasModel* m) { fillInfo(d, m, ""); }

// The earlier formulation: enthalpy from the same polynomial, an entropy that
// is not the integral of cp/T.
double obsoleteDryAirH(PureGasModel* m, double T) {
  // Exact integral of the cp polynomial from 273.15 K, hence the divisors 2 to 5. Without h_offset
  // it is zero at 273.15 K.
  const double x = T - kT0;
  const double* c = PGM_Korvella_DryAir_cp;
  return 1000.0 * x * (c[0] + x * (c[1] / 2.0 + x * (c[2] / 3.0 + x * (c[3] / 4.0 + x * c[4] / 5.0)))) +
         m->h_offset;
}
double obsoleteDryAirS(PureGasModel* m, double p, double T) {
  const double x = T - kT0;
  const double* c = PGM_Korvella_DryAir_cp;
  return 1000.0 * (c[0] * std::log(std::fmax(T, 1e-12)) + x * (c[1] + x * (c[2] + x * (c[3] + x * c[4])))) +
         m->s_offset - m->specificGasConstant * logPressureRatio(m, p);
}
// Differentiates obsoleteDryAirS as it is written, not cp/T. Replacing it by cp/T would break the
// match between this model's entropy and its own derivative.
double obsoleteDryAirDsdT(PureGasModel*, double, double T) {
  const double x = T - kT0;
  const double* c = PGM_Korvella_DryAir_cp;
  const double first = T > 1e-12 ? c[0] / T : 0.0;
  return 1000.0 * (first + c[1] + x * (2.0 * c[2] + x * (3.0 * c[3] + x * 4.0 * c[4])));
}
void obsoleteDryAirTdp(double* h, double* cp, PureGasModel* m, double T) {
  *cp = dryAirCp(m, T);
  *h = obsoleteDryAirH(m, T);
}
// Works from the file-level table because the obsolete constructor never fills the modelData block
// that dryAirDcp reads.
void obsoleteDryAirDerTdp(double* dcp, PureGasModel*, double T) {
  *dcp = 1000.0 * poly5Slope(PGM_Korvella_DryAir_cp, T - kT0);
}
void obsoleteDryAirInfo(PureGasInfoStruct* d, PureGasModel* m) {
  fillInfo(d, m,
           "Obsolete variant of the Korvella.DryAir model. The specific enthalpy equation was derived "
           "with single precision, the specific entropy equation is wrong.");
}

// These four functions ignore the record and read no modelData, which is why the simple water
// model can borrow them as well.
void setDryAirTransport(PureGasModel* m) {
  m->dynamicViscosity = dryAirEta;
  m->dDynamicViscositydT = dryAirDeta;
  m->thermalConductivity = dryAirLambda;
  m->dThermalConductivitydT = dryAirDlambda;
}

// What both dry-air formulations share.
PureGasModel* newDryAir() {
  // Valid from -60 °C to 200 °C. Enthalpy, entropy, heat capacity and getInfoStruct are left for
  // the two callers to attach.
  PureGasModel* m = newRecord("DRYAIR", kAirMolarMass, 287.1, 213.15, 473.15, PGM_KIND_IDEAL_GAS);
  if (!m) return nullptr;
  m->h_formation = 0.0;
  m->dspecificEntropydp_T = dryAirDsdp;
  m->s0_ref = nasaAirEntropy;
  setDryAirTransport(m);
  return m;
}

// ---- constant-cp models: simple dry air, simple water, simple water 2 -----------------
// modelData: [0] cp, [1] enthalpy at 273.15 K before offsets, [2] lambda at
// 273.15 K, [3] its slope, [4] eta at 273.15 K, [5] its slope.
double constantCpH(PureGasModel* m, double T) { return m->modelData[1] + m->modelData[0] * (T - kT0) + m->h_offset; }
double constantCp(PureGasModel* m, double) { return m->modelData[0]; }
// Attached by setConstantCp, but the water models replace it with simpleWaterDsdT, which has no
// lower limit on T.
double constantCpDsdT(PureGasModel* m, double, double T) { return T > 1e-12 ? m->modelData[0] / T : 0.0; }
void constantCpTdp(double* h, double* cp, PureGasModel* m, double T) {
  *cp = m->modelData[0];
  *h = constantCpH(m, T);
}
// For simple dry air at 293.15 K this gives 0.023956 + 7.5e-5 * 20 = 0.025456 W/(m K). There is no
// clamping, so the line continues outside the range of the model.
double linearLambda(PureGasModel* m, double T) { return m->modelData[2] + m->modelData[3] * (T - kT0); }
double linearLambdaSlope(PureGasModel* m, double) { return m->modelData[3]; }
double linearEta(PureGasModel* m, double T) { return m->modelData[4] + m->modelData[5] * (T - kT0); }
double linearEtaSlope(PureGasModel* m, double) { return m->modelData[5]; }

// Same form as the water entropy, but with both logarithms held at a floor, so it stays finite at
// zero temperature or pressure.
double simpleDryAirS(PureGasModel* m, double p, double T) {
  return m->s_offset + m->modelData[0] * std::log(std::fmax(T, 1e-12)) -
         m->specificGasConstant * logPressureRatio(m, p);
}
double simpleDryAirDsdp(PureGasModel* m, double p, double) { return dsdpIdeal(m, p); }
// The water models take the logarithms as they are.
double simpleWaterS(PureGasModel* m, double p, double T) {
  // T and p must be positive: a logarithm of zero is infinite and one of a negative number is NaN.
  // The two derivatives below are likewise unguarded.
  return m->s_offset + m->modelData[0] * std::log(T) - m->specificGasConstant * std::log(p / m->p_reference);
}
double simpleWaterDsdT(PureGasModel* m, double, double T) { return m->modelData[0] / T; }
double simpleWaterDsdp(PureGasModel* m, double p, double) { return -m->specificGasConstant / p; }
// Caches the medium number in the same way as nasaAirEntropy, including a failed lookup.
double nasaWaterEntropy(PureGasModel*, double T) {
  static const int water = NASA_mediumID("H2O");
  return water < 0 ? PGM_NOT_AVAILABLE : NASA_specificEntropy(water, T);
}
void simpleDryAirInfo(PureGasInfoStruct* d, PureGasModel* m) {
  fillInfo(d, m, "Constant/linear model (cp = 1003.7 J/kg)");
}
void simpleWaterInfo(PureGasInfoStruct* d, PureGasModel* m) {
  fillInfo(d, m, "Constant/linear model (cp = 1920 J/kg)");
}
void simpleWater2Info(PureGasInfoStruct* d, PureGasModel* m) {
  fillInfo(d, m, "Constant/linear model (cp = 1863 J/kg)");
}

// Condensation of the water models. modelData: [6] A, [7] B, [8] C of the
// vapour-over-liquid curve p = P0 exp(A - B/(T - C)) above 273.15 K, [9], [10],
// [11] of the curve over ice below, [12] P0 of the liquid curve; [13], [14]
// dh_v at 273.15 K and its slope, [15], [16] dh_d likewise, [17] liquid density.
struct SaturationBranch {
  // Saturation pressure in Pa, followed by its first and second derivatives with respect to T.
  double p;
  double dp;
  double d2p;
};

// Evaluates the pressure and its derivatives together so that they come from the same branch.
// Exactly 273.15 K counts as ice. For SimpleWater at 373.15 K, y = 330.17 and the exponent is
// 11.78508 - 11.76878 = 0.0163, so p is about 1.016e5 Pa; at 273.15 K the ice curve gives about
// 612 Pa.
SaturationBranch saturationCurve(PureGasModel* m, double T) {
  const double* d = m->modelData;
  const bool liquid = T > kT0;
  const double A = liquid ? d[6] : d[9];
  const double B = liquid ? d[7] : d[10];
  const double y = T - (liquid ? d[8] : d[11]);
  // The curve falls to zero at its pole T = C; below it the formula would
  // climb again without bound and put the gas above its saturation pressure
  // at every pressure.
  if (y <= 0.0) return {0.0, 0.0, 0.0};
  // The ice curve has no scale factor, so its A already yields Pa. The liquid curve may be fitted
  // in another unit: SimpleWater passes 1e5, SimpleWater2 passes 1.
  const double p = (liquid ? d[12] : 1.0) * std::exp(A - B / y);
  // g is the derivative of ln p, that is B/y^2, so dp = g p. Its own derivative is -2 g / y, which
  // gives d2p = (g^2 - 2 g / y) p, the factored form returned below.
  const double g = B / (y * y);
  return {p, g * p, (g - 2.0 / y) * g * p};
}
double waterPs(PureGasModel* m, double T) { return saturationCurve(m, T).p; }
double waterDps(PureGasModel* m, double T) { return saturationCurve(m, T).dp; }
double waterD2ps(PureGasModel* m, double T) { return saturationCurve(m, T).d2p; }
// Linear in T: for SimpleWater at 373.15 K it is 2500000 - 2262 * 100 = 2273800 J/kg.
double waterDhv(PureGasModel* m, double T) { return m->modelData[13] + m->modelData[14] * (T - kT0); }
double waterDhvSlope(PureGasModel* m, double) { return m->modelData[14]; }
double waterDhd(PureGasModel* m, double T) { return m->modelData[15] + m->modelData[16] * (T - kT0); }
double waterDhdSlope(PureGasModel* m, double) { return m->modelData[16]; }
double waterLiquidDensity(PureGasModel* m, double) { return m->modelData[17]; }
// Delivers the condensation properties in one call and evaluates the saturation curve once, where
// the separate functions would do so three times. Both must give the same values, so a change to a
// law belongs in the shared helpers.
void waterCondensation(PureGasModel* m, double T, int second, double* ps, double* dps, double* d2ps,
                       double* dhv, double* dhd, double* ddhv, double* ddhd, double* d2dhv, double* d2dhd) {
  const SaturationBranch s = saturationCurve(m, T);
  *ps = s.p;
  *dps = s.dp;
  *d2ps = s.d2p;
  *dhv = waterDhv(m, T);
  *dhd = waterDhd(m, T);
  *ddhv = m->modelData[14];
  *ddhd = m->modelData[16];
  // Without the flag, the last two outputs are not written and their pointers are not
  // dereferenced. The second derivative of the pressure is delivered regardless.
  if (second) {
    *d2dhv = 0.0;
    *d2dhd = 0.0;
  }
}

// The constructors fill this by position, so reordering the fields silently reassigns their
// numbers. liquid and ice each hold A, B, C of the saturation curve in that order.
struct WaterConstants {
  double cp, h0, liquid[3], ice[3], liquidScale, dhv, dhvSlope, dhd, dhdSlope, rhoLiquid;
};

// Fills slots 0, 1 and 6 to 17 and leaves 2 to 5 for setLinearTransport. The functions attached
// here read the same slot numbers, so the layout must be changed in both places.
void setWaterCondensation(PureGasModel* m, const WaterConstants& c) {
  double* d = m->modelData;
  d[0] = c.cp;
  d[1] = c.h0;
  for (int i = 0; i < 3; ++i) {
    d[6 + i] = c.liquid[i];
    d[9 + i] = c.ice[i];
  }
  d[12] = c.liquidScale;
  d[13] = c.dhv;
  d[14] = c.dhvSlope;
  d[15] = c.dhd;
  d[16] = c.dhdSlope;
  d[17] = c.rhoLiquid;
  m->vaporPressure = waterPs;
  m->dVaporPressuredT = waterDps;
  m->d2VaporPressuredT2 = waterD2ps;
  m->enthalpyOfVaporization = waterDhv;
  m->dEnthalpyOfVaporizationdT = waterDhvSlope;
  m->d2EnthalpyOfVaporizationdT2 = zero;
  m->enthalpyOfDesublimation = waterDhd;
  m->dEnthalpyOfDesublimationdT = waterDhdSlope;
  m->d2EnthalpyOfDesublimationdT2 = zero;
  m->densityLiquid = waterLiquidDensity;
  m->ddensityLiquiddT = zero;
  m->d2densityLiquiddT2 = zero;
  m->condensationProperties_T = waterCondensation;
  // Equal to kT0, where saturationCurve changes branch; the two have to stay the same.
  m->T_freeze = 273.15;
  m->T_crit = 647.096;
  m->h_formation = -13419533.8512764;
}

// Needs cp in modelData[0] and the enthalpy at 273.15 K in modelData[1] by the time a property is
// evaluated. Entropy and its pressure derivative are left to the caller.
void setConstantCp(PureGasModel* m) {
  m->specificEnthalpy = constantCpH;
  m->isobaricSpecificHeatCapacity = constantCp;
  m->dspecificEntropydT_p = constantCpDsdT;
  m->temperatureDependentProperties_T = constantCpTdp;
  m->der_temperatureDependentProperties_T = zeroDerTdp;
}

// Constant-cp water vapour with its condensate and ice.
PureGasModel* newSimpleWater(const char* name, double Tmin, double Tmax, const WaterConstants& constants) {
  PureGasModel* m = newRecord(name, kWaterMolarMass, 461.5221421791477, Tmin, Tmax, PGM_KIND_CONDENSING);
  if (!m) return nullptr;
  setWaterCondensation(m, constants);
  setConstantCp(m);
  m->specificEntropy = simpleWaterS;
  // Must come after setConstantCp, which stores the guarded version in the same pointer. This one
  // fits simpleWaterS, whose logarithm has no floor.
  m->dspecificEntropydT_p = simpleWaterDsdT;
  m->dspecificEntropydp_T = simpleWaterDsdp;
  return m;
}

// Writes slots 2 to 5, which the condensation data leave free, so both can be used on one record.
void setLinearTransport(PureGasModel* m, double lambda0, double lambdaSlope, double eta0, double etaSlope) {
  m->modelData[2] = lambda0;
  m->modelData[3] = lambdaSlope;
  m->modelData[4] = eta0;
  m->modelData[5] = etaSlope;
  m->thermalConductivity = linearLambda;
  m->dThermalConductivitydT = linearLambdaSlope;
  m->dynamicViscosity = linearEta;
  m->dDynamicViscositydT = linearEtaSlope;
}

// ---- exhaust gases -------------------------------------------------------------------
// modelData: [0] lambda (Diesel only), [1..5] cp coefficients k0..k4 in powers
// of T, [6] enthalpy constant, [7] entropy constant.
constexpr double kExhaustEta[6] = {-8.97624373180021, -1868.40881405873, 985869.288219357,
                                   -337197605.102118, 61117914886.355, -4468358993152.0};
// Powers of T itself, not of T - 273.15; the same holds for the heat capacity tables below. The
// viscosity table above is in powers of 1/T.
constexpr double kExhaustLambda[6] = {0.000678746266709682, 6.74256445669964e-05, -5.30133902459625e-08,
                                      6.99900834648465e-11, -4.38570171197505e-14, 1.02132457605124e-17};
constexpr double kLambda1Cp[5] = {1129.19255468693, -0.3194794114651, 0.00100864000592321,
                                  -6.80158817135637e-07, 1.52840368465728e-10};
// Integration constants for enthalpy and entropy, in that order. They belong to the cp table above
// and lose their meaning if it changes.
constexpr double kLambda1Constants[2] = {-302472.543935358, -6280.74819934375};
// The first row is the mixture for lambda 1 and the second for lambda 2; the Diesel constructor
// blends between them. The constants below use the same row order.
constexpr double kDieselCp[2][5] = {
    {1046.96677360344, -0.125694748483298, 0.000775941691890701, -5.59868206897107e-07, 1.28211319382412e-10},
    {1065.23984110374, -0.344758527858195, 0.00108678471299344, -7.88880258540947e-07, 1.91159503121715e-10}};
constexpr double kDieselConstants[2][2] = {{-285820.921014141, -5864.49409264629},
                                           {-284452.019498839, -5917.2971093791}};

// Skips slot 0, which holds lambda, so that k[0] is the constant term of cp.
const double* exhaustK(PureGasModel* m) { return m->modelData + 1; }
double exhaustCp(PureGasModel* m, double T) { return poly5(exhaustK(m), T); }
// Antiderivative of exhaustCp in T. It starts from T = 0 and not from 273.15 K, so the constant in
// slot 6 sets the level.
double exhaustH(PureGasModel* m, double T) {
  const double* k = exhaustK(m);
  return T * (k[0] + T * (k[1] / 2.0 + T * (k[2] / 3.0 + T * (k[3] / 4.0 + T * k[4] / 5.0)))) +
         m->modelData[6] + m->h_offset;
}
// cp/T integrated term by term: k0 gives the logarithm, and each higher power is divided by its
// new exponent. The constant in slot 7 sets the level.
double exhaustS(PureGasModel* m, double p, double T) {
  const double* k = exhaustK(m);
  return m->modelData[7] + m->s_offset + k[0] * std::log(std::fmax(T, 1e-12)) +
         T * (k[1] + T * (k[2] / 2.0 + T * (k[3] / 3.0 + T * k[4] / 4.0))) -
         m->specificGasConstant * logPressureRatio(m, p);
}
// This is cp/T with the k0 term split off, as that is the one term that would divide by zero. It
// vanishes below 1e-12 K, where the logarithm in exhaustS is constant.
double exhaustDsdT(PureGasModel* m, double, double T) {
  const double* k = exhaustK(m);
  const double first = T > 1e-12 ? k[0] / T : 0.0;
  return first + k[1] + T * (k[2] + T * (k[3] + T * k[4]));
}
double exhaustDsdp(PureGasModel* m, double p, double) { return dsdpIdeal(m, p); }
// Exponential of a polynomial in 1/T, so T must not be zero. At 300 K the exponent is about
// -11.03, which gives roughly 1.6e-5 Pa s.
double exhaustEta(PureGasModel*, double T) {
  const double u = 1.0 / T;
  const double* c = kExhaustEta;
  return std::exp(c[0] + u * (c[1] + u * (c[2] + u * (c[3] + u * (c[4] + u * c[5])))));
}
// Chain rule: the slope of the polynomial in u, times the viscosity, times du/dT = -u^2.
double exhaustDeta(PureGasModel* m, double T) {
  const double u = 1.0 / T;
  const double* c = kExhaustEta;
  const double slope = c[1] + u * (2.0 * c[2] + u * (3.0 * c[3] + u * (4.0 * c[4] + u * 5.0 * c[5])));
  return -exhaustEta(m, T) * slope * u * u;
}
double exhaustLambda(PureGasModel*, double T) {
  const double* c = kExhaustLambda;
  return c[0] + T * (c[1] + T * (c[2] + T * (c[3] + T * (c[4] + T * c[5]))));
}
double exhaustDlambda(PureGasModel*, double T) {
  const double* c = kExhaustLambda;
  return c[1] + T * (2.0 * c[2] + T * (3.0 * c[3] + T * (4.0 * c[4] + T * 5.0 * c[5])));
}
void exhaustTdp(double* h, double* cp, PureGasModel* m, double T) {
  *cp = exhaustCp(m, T);
  *h = exhaustH(m, T);
}
void exhaustLambda1Info(PureGasInfoStruct* d, PureGasModel* m) {
  fillInfo(d, m, "Intended for gasoline/petrol exhaust gas with lambda value equal one");
}
void dieselInfo(PureGasInfoStruct* d, PureGasModel* m) { fillInfo(d, m, ""); }

// Copies k and constants into the record, so the caller may pass local arrays, as the Diesel
// constructor does. Slot 0 and getInfoStruct remain for the caller to set. The range is -20 °C to
// 1050 °C.
PureGasModel* newExhaustGas(const char* name, double molarMass, double R, const double* k,
                            const double* constants) {
  PureGasModel* m = newRecord(name, molarMass, R, 253.15, 1323.15, PGM_KIND_IDEAL_GAS);
  if (!m) return nullptr;
  for (int i = 0; i < 5; ++i) m->modelData[1 + i] = k[i];
  m->modelData[6] = constants[0];
  m->modelData[7] = constants[1];
  m->specificEnthalpy = exhaustH;
  m->isobaricSpecificHeatCapacity = exhaustCp;
  m->specificEntropy = exhaustS;
  m->dspecificEntropydT_p = exhaustDsdT;
  m->dspecificEntropydp_T = exhaustDsdp;
  m->dynamicViscosity = exhaustEta;
  m->dDynamicViscositydT = exhaustDeta;
  m->thermalConductivity = exhaustLambda;
  m->dThermalConductivitydT = exhaustDlambda;
  m->temperatureDependentProperties_T = exhaustTdp;
  return m;
}

}  // namespace

// ---- tests ---------------------------------------------------------------------------

// Family, the medium it answers exactly, identifier, whether it condenses.
#define KORVELLA_EXACT_NAME_GASES(X)                                        \
  X(Obsolete_DryAir, "OBSOLETE_DRYAIR", PGM_ID_OBSOLETE_DRYAIR, false)      \
  X(DryAir, "DRYAIR", PGM_ID_DRYAIR, false)                                 \
  X(SimpleDryAir, "SIMPLEDRYAIR", PGM_ID_SIMPLEDRYAIR, false)               \
  X(SimpleWater, "SIMPLEWATER", PGM_ID_SIMPLEWATER, true)                   \
  X(SimpleWater2, "SIMPLEWATER2", PGM_ID_SIMPLEWATER2, true)                \
  X(ExhaustGasLambda1, "EXHAUSTGAS_LAMBDA_1", PGM_ID_EXHAUSTGAS_LAMBDA_1, false)

// Generates one test function for each row of the list above, returning 1 when the request is
// taken and 0 otherwise. The callbacks parameter is unnamed because these tests report nothing; a
// mismatch is an ordinary answer, not an error.
#define KORVELLA_EXACT_NAME_TEST(family, medium, identifier, condenses)                           \
  int PGM_Korvella_##family##_thisModelMightBeApplicable(Korvella_CMediumInformation* c,          \
                                                         CallbackFunctions*) {                    \
    return isKorvella(c, medium) ? accept(c, identifier, condenses) : 0;                          \
  }
KORVELLA_EXACT_NAME_GASES(KORVELLA_EXACT_NAME_TEST)
#undef KORVELLA_EXACT_NAME_TEST

namespace {
// The particles' heat capacity (J/(kg K)) and density (kg/m3) from the name.
double ashHeatCapacity(Korvella_CMediumInformation* c) { return c->getDoubleParameterValue(c, "CP", 1010.0); }
// Overload of the property function of the same name: this one reads the request, the other reads
// the finished record.
double ashDensity(Korvella_CMediumInformation* c) { return c->getDoubleParameterValue(c, "RHO", 1000.0); }
}  // namespace

int PGM_Korvella_Ash_thisModelMightBeApplicable(Korvella_CMediumInformation* c, CallbackFunctions* context) {
  if (!isKorvella(c, "ASH")) return 0;
  // Particles with a heat capacity or density that is not positive would
  // give every state of the carrying gas an enthalpy falling with
  // temperature or a condensed phase of no volume, answered as success.
  const double cp = ashHeatCapacity(c), rho = ashDensity(c);
  // Written as negated comparisons so that NaN, for which every comparison is false, is refused
  // too.
  if (!(cp > 0.0) || !(rho > 0.0)) {
    KORVELLA_FATAL(context, "PGM_Korvella_Ash::thisModelMightBeApplicable", -2,
                   "Ash needs a positive CP and RHO (CP=%g J/(kg K), RHO=%g kg/m3).\n", cp, rho);
    return 0;
  }
  return accept(c, PGM_ID_ASH, false);
}

// Accepts names such as "DIESELEXHAUSTGAS_1.5". Before the stem matches, a mismatch returns 0
// silently so that other models can be tried; after it, the name is taken to mean this gas and a
// bad suffix is reported through the callbacks.
int PGM_Korvella_DieselExhaustGas_thisModelMightBeApplicable(Korvella_CMediumInformation* c,
                                                            CallbackFunctions* context) {
  static const char kStem[] = "DIESELEXHAUSTGAS";
  const char* function = "PGM_Korvella_DieselExhaustGas::thisModelMightBeApplicable";
  // Compares only the stem, since the number follows it; isKorvella demands equality and cannot be
  // used. The -1 leaves out the terminating null character of kStem.
  if (!c || !c->library || !c->medium || std::strcmp(c->library, "KORVELLA") != 0 ||
      std::strncmp(c->medium, kStem, sizeof kStem - 1) != 0)
    return 0;
  const char* rest = c->medium + sizeof kStem - 1;
  if (*rest != '_') {
    KORVELLA_FATAL(context, function, -2, "DieselExhaustGas has to end with a _Lambda\n");
    return 0;
  }
  const char* number = rest + 1;
  // std::from_chars does not accept a leading plus sign, so it is skipped here. A minus sign is
  // parsed and the value then fails the range check.
  if (*number == '+') ++number;
  double lambda = 0.0;
  // Does not depend on the locale, so the decimal separator is always a point. Overflow comes back
  // through error, while "inf" and "nan" parse successfully and need the isfinite test below.
  const auto [end, error] = std::from_chars(number, number + std::strlen(number), lambda);
  // A value that is not a finite number would spread NaN through every
  // coefficient of the blend.
  if (error != std::errc() || end == number || lambda == 0.0 || !std::isfinite(lambda)) {
    KORVELLA_FATAL(context, function, -2, "Could not read lambda.\n");
    return 0;
  }
  // The blend is fitted between its two end sets; outside them it
  // extrapolates without bound (lambda 1e300 gives cp of -2.5e301 J/(kg K),
  // and already lambda 4 gives a cp below that of the air it approaches).
  if (lambda < 1.0 || lambda > 2.0) {
    KORVELLA_FATAL(context, function, -2, "DieselExhaustGas supports lambda from 1 to 2 only (lambda=%g).\n",
                   lambda);
    return 0;
  }
  // accept has to come first: it is what establishes that customModelInfo is not null before the
  // next line uses it. The constructor reads the value back under the same key "lambda".
  if (!accept(c, PGM_ID_DIESELEXHAUSTGAS, false)) return 0;
  c->customModelInfo->setDouble(c->customModelInfo, "lambda", lambda);
  return 1;
}

// ---- constructors --------------------------------------------------------------------

PureGasModel* PGM_Korvella_Ash_construct(Korvella_CMediumInformation* c, CallbackFunctions*) {
  // The constructor reads CP and RHO from the request again but does not check them; it relies on
  // the test function having refused values that are not positive.
  PureGasModel* m = newRecord("ASH", 0.044, 188.96499654545457, 100.0, 10000.0, PGM_KIND_ASH);
  if (!m) return nullptr;
  m->p_reference = PGM_NOT_AVAILABLE;
  m->modelData[0] = ashHeatCapacity(c);
  m->modelData[1] = ashDensity(c);
  m->specificEnthalpy = ashH;
  m->isobaricSpecificHeatCapacity = ashCp;
  m->specificEntropy = ashS;
  m->dspecificEntropydT_p = ashDsdT;
  m->dspecificEntropydp_T = ashDsdp;
  m->dynamicViscosity = ashTransport;
  m->dDynamicViscositydT = zero;
  m->thermalConductivity = ashTransport;
  m->dThermalConductivitydT = zero;
  // The type of the function pointer selects the overload that takes a PureGasModel, not the one
  // that reads the request.
  m->density = ashDensity;
  m->ddensitydT = zero;
  m->d2densitydT2 = zero;
  m->temperatureDependentProperties_T = ashTdp;
  m->der_temperatureDependentProperties_T = zeroDerTdp;
  m->getInfoStruct = ashInfo;
  return m;
}

PureGasModel* PGM_Korvella_Obsolete_DryAir_construct(Korvella_CMediumInformation*, CallbackFunctions*) {
  // Fills no modelData, so the functions attached here must be ones that work from the file-level
  // coefficients.
  PureGasModel* m = newDryAir();
  if (!m) return nullptr;
  m->specificEnthalpy = obsoleteDryAirH;
  m->isobaricSpecificHeatCapacity = dryAirCp;
  // Same derivative as dryAirDcp, but from the file-level table. A lambda without captures
  // converts to the plain function pointer that the record expects.
  m->der_isobaricSpecificHeatCapacity = [](PureGasModel*, double T) {
    return 1000.0 * poly5Slope(PGM_Korvella_DryAir_cp, T - kT0);
  };
  m->specificEntropy = obsoleteDryAirS;
  m->dspecificEntropydT_p = obsoleteDryAirDsdT;
  m->temperatureDependentProperties_T = obsoleteDryAirTdp;
  m->der_temperatureDependentProperties_T = obsoleteDryAirDerTdp;
  m->getInfoStruct = obsoleteDryAirInfo;
  return m;
}

PureGasModel* PGM_Korvella_DryAir_construct(Korvella_CMediumInformation*, CallbackFunctions*) {
  PureGasModel* m = newDryAir();
  if (!m) return nullptr;
  double* d = m->modelData;
  const double* c = PGM_Korvella_DryAir_cp;
  // The coefficient blocks have to be complete before the offsets are computed further down,
  // because those evaluate the finished polynomials.
  Korvella_Math_Equation_polynomial_int_getCoefficients(c, d + kDryAirH, 5);
  Korvella_Math_Equation_polynomial_intDivXBase_getCoefficients(c, d + kDryAirS, 5, kT0);
  Korvella_Math_Equation_polynomial_der1_intDivXBase_getCoefficients(c, d + kDryAirCpOverT, 5, kT0);
  d[kDryAirDcp] = 0.0;
  Korvella_Math_Equation_polynomial_der_getCoefficients(c, d + kDryAirDcp, 5, 1);
  m->specificEnthalpy = dryAirH;
  m->isobaricSpecificHeatCapacity = dryAirCp;
  m->der_isobaricSpecificHeatCapacity = dryAirDcp;
  m->specificEntropy = dryAirS;
  m->dspecificEntropydT_p = dryAirDsdT;
  m->temperatureDependentProperties_T = dryAirTdp;
  m->der_temperatureDependentProperties_T = dryAirDerTdp;
  m->getInfoStruct = dryAirInfo;
  // h and s vanish at 273.15 K and p_reference.
  m->h_offset = -dryAirH(m, kT0);
  // At p_reference the pressure term is ln 1 = 0, so the bare polynomial is the whole entropy.
  // Going through dryAirS would mix the current s_offset into its own new value.
  m->s_offset = -1000.0 * Korvella_Math_Equation_polynomial_intDivXBase_precalc_5(d + kDryAirS, kT0, kT0, 0.0);
  m->referenceState = 3;
  return m;
}

PureGasModel* PGM_Korvella_SimpleDryAir_construct(Korvella_CMediumInformation*, CallbackFunctions*) {
  // With the enthalpy slot at 0 and cp at 1003.7, the enthalpy before the offset is zero at 273.15
  // K and 20074 J/kg at 293.15 K.
  PureGasModel* m = newRecord("SIMPLEDRYAIR", kAirMolarMass, 287.1, 1.0, 4000.0, PGM_KIND_IDEAL_GAS);
  if (!m) return nullptr;
  m->h_formation = 0.0;
  m->modelData[0] = 1003.7;
  m->modelData[1] = 0.0;
  setConstantCp(m);
  m->specificEntropy = simpleDryAirS;
  m->dspecificEntropydp_T = simpleDryAirDsdp;
  setLinearTransport(m, 0.023956, 7.5e-5, 1.724e-5, 5e-8);
  m->getInfoStruct = simpleDryAirInfo;
  return m;
}

PureGasModel* PGM_Korvella_SimpleWater_construct(Korvella_CMediumInformation*, CallbackFunctions*) {
  // The enthalpy of 2.5e6 J/kg at 273.15 K equals the heat of vaporization there, so vapour
  // enthalpy minus heat of vaporization is zero for the liquid at that temperature, before
  // offsets.
  PureGasModel* m = newSimpleWater("SIMPLEWATER", 200.0, 700.0,
                                   {1920.0, 2.5e6, {11.785078902016764, 3885.697540075893, 42.98},
                                    {28.93448, 6150.4605, 0.01877}, 1e5, 2500000.0, -2262.0, 2834500.0, -180.0,
                                    999.97});
  if (!m) return nullptr;
  m->s0_ref = nasaWaterEntropy;
  // Uses the dry-air viscosity and conductivity for the vapour, so slots 2 to 5 are not set for
  // this model.
  setDryAirTransport(m);
  m->getInfoStruct = simpleWaterInfo;
  return m;
}

PureGasModel* PGM_Korvella_SimpleWater2_construct(Korvella_CMediumInformation*, CallbackFunctions* context) {
  PureGasModel* m = newSimpleWater("SimpleWater2", 1.0, 4000.0,
                                   {1863.0, 0.0, {23.78136013, 4145.355055, 34.44498209},
                                    {28.78688, 6077.06258, 1.50735}, 1.0, 2501130.0, -2380.0, 2867015.0, -236.0,
                                    999.8424114});
  if (!m) return nullptr;
  setLinearTransport(m, 0.0168, 7e-5, 8.94e-6, 3.3e-8);
  m->getInfoStruct = simpleWater2Info;
  // Minus the heat of vaporization at 273.15 K. As the enthalpy slot is 0 here, the vapour starts
  // at -2501130 J/kg at that temperature.
  m->h_offset = -2501130.0;
  m->referenceState = 2;
  // Called last, when the constants, property functions and offset are already in the record.
  m->SetReferenceState(2, m, context);
  return m;
}

PureGasModel* PGM_Korvella_ExhaustGasLambda1_construct(Korvella_CMediumInformation*, CallbackFunctions*) {
  PureGasModel* m =
      newExhaustGas("EXHAUSTGAS_LAMBDA_1", 0.028976557081912335, 286.9374655, kLambda1Cp, kLambda1Constants);
  if (!m) return nullptr;
  m->dataIndex[0] = -1;
  m->getInfoStruct = exhaustLambda1Info;
  return m;
}

PureGasModel* PGM_Korvella_DieselExhaustGas_construct(Korvella_CMediumInformation* c, CallbackFunctions*) {
  // The test function must have run first, as it stores lambda and keeps it within 1 to 2; no
  // range check is repeated here.
  const double lambda = c->customModelInfo ? c->customModelInfo->getDouble(c->customModelInfo, "lambda", 0.0)
                                           : 0.0;
  // Weights of the two end sets, which add up to 1. Lambda 1 gives b = 1 and a = 0, the first row
  // alone; lambda 1.5 gives 0.5 each, so k[0] is about 1056.10.
  const double b = 2.0 - lambda;
  const double a = lambda - 1.0;
  double k[5];
  double constants[2];
  for (int i = 0; i < 5; ++i) k[i] = b * kDieselCp[0][i] + a * kDieselCp[1][i];
  // Enthalpy and entropy are linear in the cp coefficients, so the integration constants must be
  // blended with the same weights to stay consistent with cp.
  for (int i = 0; i < 2; ++i) constants[i] = b * kDieselConstants[0][i] + a * kDieselConstants[1][i];
  // Does not vary with lambda. The molar mass is derived from it, about 0.028 kg/mol, so the two
  // agree by construction.
  const double R = 296.83623524203597;
  PureGasModel* m = newExhaustGas("DIESELEXHAUSTGAS", PGM_UNIVERSAL_GAS_CONSTANT / R, R, k, constants);
  if (!m) return nullptr;
  // Slot 0 lies outside the block that exhaustK exposes, so storing lambda does not disturb the cp
  // coefficients.
  m->modelData[0] = lambda;
  m->getInfoStruct = dieselInfo;
  return m;
}
