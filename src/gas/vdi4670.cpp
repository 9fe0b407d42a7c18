/*
 * Evaluates the gas correlations from one set of powers of t = T/273.15. Each property reads a
 * coefficient row picked by medium index; heat capacity, entropy and their derivatives share two
 * power sums, while enthalpy needs its own. The water part computes the logarithm of the
 * saturation pressure with two derivatives in one place, and the pressure functions build on it by
 * the chain rule. Nothing is stored between calls, and the property functions check neither the
 * index nor T.
 */
#include "gas/vdi4670.h"

#include <cmath>
#include <cstring>

#include "gas/nasa_data.h"

// The tables here and the coefficient rows share one index order, and VDI4670_WATER = 5 relies on
// WATER staying sixth.
const char* const VDI4670_mediumNames[VDI4670_NUMBER_OF_MEDIUMS] = {
    "DRYAIR", "NITROGEN", "OXYGEN", "ARGON", "NEON", "WATER", "CARBON_DIOXIDE", "CARBON_MONOXIDE", "SULPHUR_DIOXIDE"};
const char* const VDI4670_nasaMediumNames[VDI4670_NUMBER_OF_MEDIUMS] = {"AIR", "N2",  "O2", "AR", "NE",
                                                                         "H2O", "CO2", "CO", "SO2"};
const double VDI4670_molarMass[VDI4670_NUMBER_OF_MEDIUMS] = {0.02896010005572, 0.02801348, 0.0319988,
                                                             0.039948,         0.0201797,  0.01801528,
                                                             0.0440095,        0.0280101,  0.0640648};
// Quotients with VDI4670_gasConstant, such as 8.314472 / 0.02801348 = 296.8025.
// PGM_UNIVERSAL_GAS_CONSTANT would give 296.8021, so the two sets should not be mixed.
const double VDI4670_specificGasConstant[VDI4670_NUMBER_OF_MEDIUMS] = {
    287.10094177861043, 296.8025, 259.837, 208.1324, 412.0216, 461.5233, 188.9245, 296.8384, 129.7822};
// The fractions add up to 1, and weighting the molar masses of entries 1, 2 and 3 with them gives
// the 0.0289601 of entry 0.
const double VDI4670_molar_dryAir[3] = {0.781109, 0.209548, 0.009343};
const double VDI4670_b[11] = {0, 0, -1.5, -1.25, -0.75, -0.5, -0.25, 0.25, 0.5, 0.75, 1};

namespace {

constexpr double kT0 = VDI4670_referenceTemperature;
constexpr double kTriple = 273.16;
constexpr double kTriplePressure = 611.657;
constexpr double kWaterMolarMass = 0.01801528;

// The powers of t = T/273.15 the correlations are written in.
struct Powers {
  double t, q, r;
};
// Two square roots give the fourth root: T = 4370.4 K gives t = 16, q = 2 and r = 0.5. T must be
// above 0, or r is not finite.
Powers powers(double T) {
  const double t = T / kT0;
  const double q = std::sqrt(std::sqrt(t));
  return {t, q, 1.0 / q};
}

// sum_k c_k t^b_k over the nine powers -1.5 .. 1 (indices 2..10), with
// q = t^0.25 and r = 1/q.
double powerSum(const double* c, double q, double r) {
  // r2 bridges the exponent -1, which the series lacks: the step goes from r^3 (-0.75) to r^5
  // (-1.25).
  const double r2 = r * r;
  return r * (c[6] + r * (c[5] + r * (c[4] + r2 * (c[3] + r * c[2])))) + q * (c[7] + q * (c[8] + q * (c[9] + q * c[10])));
}

// The same with each term weighted by its exponent: t d/dt of the sum.
double weightedPowerSum(const double* c, double q, double r) {
  const double r2 = r * r;
  return -r * (0.25 * c[6] + r * (0.5 * c[5] + r * (0.75 * c[4] + r2 * (1.25 * c[3] + r * 1.5 * c[2])))) +
         q * (0.25 * c[7] + q * (0.5 * c[8] + q * (0.75 * c[9] + q * c[10])));
}

double cp(int i, const Powers& p) {
  const double* a = VDI4670_a[i];
  return a[1] + powerSum(a, p.q, p.r);
}

double enthalpy(int i, const Powers& p) {
  const double* c = VDI4670_c[i];
  const double t = p.t, q = p.q, r = p.r;
  // Integration raises each exponent by one, so c[2] goes with t^-0.5 and c[10] with t^2; powerSum
  // does not fit here.
  return c[0] + c[1] * t + r * (c[3] + r * c[2]) + q * (c[4] + q * (c[5] + q * c[6])) +
         t * (q * (c[7] + q * (c[8] + q * c[9])) + c[10] * t);
}

// ---- water ----------------------------------------------------------------------------
constexpr double kLiquidA = 20.10711;
constexpr double kLiquidB = 1.59013;
constexpr double kIceA = 34.7078238;
constexpr double kIceB = 13.928169;

// ln(ps/611.657) with its first and second temperature derivatives.
struct LogPressure {
  double g, L1, L2;
};

LogPressure logPressure(double T, bool liquidAtTriple = false) {
  const double theta = T / kTriple;
  if (liquidAtTriple && T == kTriple) {
    // The liquid curve's curvature grows without bound at the triple point
    // ((T - 273.16)^-0.5); the ice side's finite one stands in for it there.
    LogPressure ice = logPressure(T);
    // Only the slope is replaced: the liquid curve gives 20.10711/273.16 = 0.0736 per K here, the
    // ice curve 0.0823. The logarithm itself is 0 on both.
    ice.L1 = kLiquidA / kTriple;
    return ice;
  }
  // The comparison is strict because su = 0 at the triple point would divide f2 by zero.
  if (T > kTriple) {
    const double u = theta - 1.0;
    const double su = std::sqrt(u);
    const double f = u * (kLiquidA - kLiquidB * su);
    const double f1 = kLiquidA - 1.5 * kLiquidB * su;
    const double f2 = -0.75 * kLiquidB / su;
    const double x = 1.0 / theta;
    return {f * x, (f1 * x - f * x * x) / kTriple,
            (f2 * x - 2.0 * f1 * x * x + 2.0 * f * x * x * x) / (kTriple * kTriple)};
  }
  // theta^-1.25 differentiates to -1.25 theta^-1.25 / T, so the derivatives below divide by T and
  // not by kTriple.
  const double a = std::pow(theta, -1.25);
  const double b = std::pow(theta, -1.5);
  return {kIceA * (1.0 - a) - kIceB * (1.0 - b), (1.25 * kIceA * a - 1.5 * kIceB * b) / T,
          (-1.25 * 2.25 * kIceA * a + 1.5 * 2.5 * kIceB * b) / (T * T)};
}

}  // namespace

int VDI4670_mediumID(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < VDI4670_NUMBER_OF_MEDIUMS; ++i)
    if (std::strcmp(VDI4670_mediumNames[i], name) == 0) return i;
  return -1;
}

int VDI4670_NASAMediumID(int i) { return NASA_mediumID(VDI4670_nasaMediumNames[i]); }

double VDI4670_isobaricMolarHeatCapacity(int i, double T) { return cp(i, powers(T)); }

double VDI4670_disobaricMolarHeatCapacitydT(int i, double T) {
  const Powers p = powers(T);
  // weightedPowerSum yields t d/dt, which equals T d/dT, so dividing by T gives the derivative;
  // the constant a[1] drops out.
  return weightedPowerSum(VDI4670_a[i], p.q, p.r) / T;
}

double VDI4670_molarEnthalpy(int i, double T) { return enthalpy(i, powers(T)); }

double VDI4670_specificEnthalpy(int i, double T) { return enthalpy(i, powers(T)) / VDI4670_molarMass[i]; }

double VDI4670_molarEntropy(int i, double T) {
  const Powers p = powers(T);
  const double* d = VDI4670_d[i];
  // Dividing cp by T before integrating keeps the exponents, so powerSum also serves the d row;
  // the constant part of cp becomes the logarithm.
  return d[0] + d[1] * std::log(p.t) + powerSum(d, p.q, p.r);
}

double VDI4670_dmolarEntropydT(int i, double T) {
  const Powers p = powers(T);
  const double* d = VDI4670_d[i];
  return (d[1] + weightedPowerSum(d, p.q, p.r)) / T;
}

double VDI4670_isobaricMolarHeatCapacity_Tr25(int i, double, double t, double q, double r) {
  return cp(i, {t, q, r});
}

double VDI4670_molarEnthalpy_Tr25(int i, double, double t, double q, double r) { return enthalpy(i, {t, q, r}); }

double VDI4670_MoistAir_saturationPartialWaterPressure_T(double T) {
  return kTriplePressure * std::exp(logPressure(T).g);
}

void VDI4670_MoistAir_saturationPartialWaterPressurePlusDer(double* ps, double* dps, double T) {
  const LogPressure g = logPressure(T);
  *ps = kTriplePressure * std::exp(g.g);
  *dps = *ps * g.L1;
}

void VDI4670_MoistAir_saturationPartialWaterPressurePlusDerAndDer2(double* ps, double* dps, double* d2ps, double T) {
  // With p = p0 exp(g), the derivatives are p' = p L1 and p'' = p (L1^2 + L2).
  const LogPressure g = logPressure(T);
  *ps = kTriplePressure * std::exp(g.g);
  *dps = *ps * g.L1;
  *d2ps = *ps * (g.L1 * g.L1 + g.L2);
}

double der_VDI4670_MoistAir_saturationPartialWaterPressure_TpS(double T, double ps, double, double derT) {
  // ps is used as passed and not recomputed, so it must be the pressure at this T.
  return ps * logPressure(T).L1 * derT;
}

double der2_VDI4670_MoistAir_saturationPartialWaterPressure_TpS(double T, double b, double c) {
  const LogPressure g = logPressure(T);
  // With b = ps and c = ps L1 this is the second temperature derivative of the pressure.
  return c * g.L1 + b * g.L2;
}

void VDI4670_waterLogPressure(double T, bool liquidAtTriple, double* g, double* dg, double* d2g) {
  const LogPressure l = logPressure(T, liquidAtTriple);
  *g = l.g;
  *dg = l.L1;
  *d2g = l.L2;
}

double VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(double T) {
  // At 273.16 K the bracket is 45058.09, which gives about 2.501e6 J/kg.
  return (45058.09 - 11729.15 * (T / kTriple - 1.0)) / kWaterMolarMass;
}
double VDI4670_MoistAir_specificEnthalpyOfSublimation_T(double T) {
  return (51650.0 - 1150.0 * (T / kTriple - 1.0)) / kWaterMolarMass;
}
double der_VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(double, double derT) {
  // The latent heat is linear in T, so T is not read: the slope is about -2383 J/(kg K)
  // everywhere.
  return -(11729.15 / kTriple) * derT / kWaterMolarMass;
}
double der_VDI4670_MoistAir_specificEnthalpyOfSublimation_T(double, double derT) {
  return -(1150.0 / kTriple) * derT / kWaterMolarMass;
}
double der2_VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(double, double) { return 0.0; }
double der2_VDI4670_MoistAir_specificEnthalpyOfSublimation_T(double, double) { return 0.0; }
