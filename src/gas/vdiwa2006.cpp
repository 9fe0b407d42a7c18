/*
 * Evaluates the Heat Atlas correlations for one substance index, reading the constant coefficient
 * tables of the header and keeping no state between calls. The small helpers at the top work out a
 * formula together with its logarithmic derivatives. The public functions decide whether data
 * exist and the formula applies at T, then scale the helper's terms into values, derivatives or
 * rates. Substance indices are not checked, so they must come from the name lookup. The saturation
 * temperature inverts the vapour pressure by handing its residual function to the caller's Newton
 * record.
 */
#include "gas/vdiwa2006.h"

#include <cmath>
#include <cstring>

namespace {

struct Poly5 {
  double A, B, C, D, E;
};

// Each use defines a function named after a property, so surfaceTension(i) gathers the five letter
// tables of that property at index i. Liquid density and vapour pressure have no E table; their
// code reads the A to D tables directly.
#define KORVELLA_VDIWA2006_ROW(property)                                                              \
  inline Poly5 property(int i) {                                                                      \
    return {VDIWA2006_A_##property[i], VDIWA2006_B_##property[i], VDIWA2006_C_##property[i],          \
            VDIWA2006_D_##property[i], VDIWA2006_E_##property[i]};                                    \
  }
KORVELLA_VDIWA2006_CORRELATIONS_ABCDE(KORVELLA_VDIWA2006_ROW)
#undef KORVELLA_VDIWA2006_ROW

double polynomial4(const Poly5& c, double T) { return c.A + T * (c.B + T * (c.C + T * (c.D + T * c.E))); }
// B + 2CT + 3DT^2 + 4ET^3, the exact derivative of polynomial4. With all coefficients 0 it gives
// 0, so the slope functions built on it need no data check.
double polynomial4Slope(const Poly5& c, double T) {
  return c.B + T * (2.0 * c.C + T * (3.0 * c.D + T * 4.0 * c.E));
}
// Stricter than testing A alone: a fit whose A is 0 but which has another non-zero coefficient
// still counts as data. A NaN coefficient also counts as data.
bool allZero(const Poly5& c) { return c.A == 0.0 && c.B == 0.0 && c.C == 0.0 && c.D == 0.0 && c.E == 0.0; }

// A + B T + C T^2 + D T^3 + E/T^2 with its slope and integrals.
double heatCapacity(const Poly5& c, double T) { return c.A + T * (c.B + T * (c.C + T * c.D)) + c.E / (T * T); }
double heatCapacitySlope(const Poly5& c, double T) {
  return c.B + T * (2.0 * c.C + T * 3.0 * c.D) - 2.0 * c.E / (T * T * T);
}
// Antiderivative of heatCapacity in T without its constant; the E/T^2 term integrates to -E/T. The
// callers add the offset that fixes the reference state.
double heatCapacityIntegral(const Poly5& c, double T) {
  return T * (c.A + T * (c.B / 2.0 + T * (c.C / 3.0 + T * c.D / 4.0))) - c.E / T;
}
// Antiderivative of heatCapacity/T, for entropies: A/T gives A ln T and E/T^3 gives -E/(2T^2). T
// must be above 0 because of the logarithm.
double heatCapacityIntegralOverT(const Poly5& c, double T) {
  return c.A * std::log(T) + T * (c.B + T * (c.C / 2.0 + T * c.D / 3.0)) - c.E / (2.0 * T * T);
}

// ---- liquid density: rho = A / B^(1 + u^D), u = 1 - T/C ----------------------------------
struct DensityTerms {
  double rho;
  double k;  // (drho/dT)/rho
  double u;
};

// Strictly below C, because densityTerms divides by u, which is 0 at C. The derivative functions
// return 0 wherever this is false.
bool densityDefined(int i, double T) {
  return VDIWA2006_A_density_liq[i] != 0.0 && T < VDIWA2006_C_density_liq[i];
}

// Since ln rho = ln A - (1 + u^D) ln B and du/dT = -1/C, the relative slope is k = ln(B) D
// u^(D-1)/C. Example: A = 80, B = 0.25, D = 0.5, T = 0.75 C give u = 0.25, u^D = 0.5, rho =
// 80/0.25^1.5 = 640 and k = -1.386/C.
DensityTerms densityTerms(int i, double T) {
  const double B = VDIWA2006_B_density_liq[i];
  const double C = VDIWA2006_C_density_liq[i];
  const double D = VDIWA2006_D_density_liq[i];
  const double u = 1.0 - T / C;
  const double uD = std::pow(u, D);
  return {VDIWA2006_A_density_liq[i] / std::pow(B, 1.0 + uD), std::log(B) * D * uD / (u * C), u};
}

// ---- vapour pressure ------------------------------------------------------------------------
bool hasVaporPressure(int i) { return VDIWA2006_A_vaporPressure[i] != 0.0; }

// g = ln(p/pc) with its first and second temperature derivatives; false from Tc on.
struct LogPressure {
  double g, dg, d2g;
};

// Leaves out untouched when it returns false, so callers may read it only after true.
bool logPressure(int i, double T, LogPressure* out) {
  const double Tc = VDIWA2006_criticalTemperature[i];
  const double tau = 1.0 - T / Tc;
  // Negated so that a NaN temperature is turned away as well. Past this line s is above 0, which
  // the division in f2 needs.
  if (!(tau > 0.0)) return false;
  const double A = VDIWA2006_A_vaporPressure[i];
  const double B = VDIWA2006_B_vaporPressure[i];
  const double C = VDIWA2006_C_vaporPressure[i];
  const double D = VDIWA2006_D_vaporPressure[i];
  const double s = std::sqrt(tau);
  const double t2 = tau * tau;
  const double t4 = t2 * t2;
  // f is the bracket A t + B t^1.5 + C t^3 + D t^6; f1 and f2 are its first and second derivatives
  // in tau, not in T. Each change to T brings a factor -1/Tc.
  const double f = tau * (A + B * s + C * t2 + D * t4 * tau);
  const double f1 = A + 1.5 * B * s + 3.0 * C * t2 + 6.0 * D * t4 * tau;
  const double f2 = 0.75 * B / s + 6.0 * C * tau + 30.0 * D * t4;
  out->g = Tc / T * f;
  out->dg = -f / T * (Tc / T) - f1 / T;
  // Differentiating T g = Tc f twice gives T g'' + 2 g' = f2/Tc, so this line needs dg already
  // set.
  out->d2g = -2.0 / T * out->dg + f2 / (Tc * T);
  return true;
}

// ---- enthalpy of vaporisation and surface tension: A (1 - Tr)^n(Tr) ----------------------------
struct ExponentForm {
  double value;
  double L;       // d ln(value)/dT
  double Lslope;  // dL/dT
};

// Works on ln(value) = ln A + n ln x, so the derivatives come out relative to the value. Example:
// B = 0.5, C = D = E = 0 and T = 0.75 Tc give x = 0.25, value = 0.5 A, L = -2/Tc and Lslope =
// -8/Tc^2. The relative second derivative L^2 + Lslope is then -4/Tc^2.
bool exponentForm(const Poly5& c, double Tc, double T, ExponentForm* out) {
  const double tr = T / Tc;
  // The logarithm and the divisions by x need x above 0. On false, out is not written.
  if (!(tr < 1.0)) return false;
  const double x = 1.0 - tr;
  const double lx = std::log(x);
  const double n = c.B + tr * (c.C + tr * (c.D + tr * c.E));
  const double n1 = c.C + tr * (2.0 * c.D + tr * 3.0 * c.E);
  const double n2 = 2.0 * c.D + 6.0 * c.E * tr;
  out->value = c.A * std::exp(n * lx);
  out->L = (n1 * lx - n / x) / Tc;
  out->Lslope = (n2 * lx - (2.0 * n1 + n / x) / x) / (Tc * Tc);
  return true;
}

// Equals 1 at Tc whatever m is. Example: m = 0.5 at T = 0.25 Tc gives a = 1 + 0.5 * 0.5 = 1.25 and
// alpha = 1.5625.
double alpha(int i, double T, double m) {
  const double a = 1.0 + m * (1.0 - std::sqrt(T / VDIWA2006_criticalTemperature[i]));
  return a * a;
}

}  // namespace

int VDIWA2006_getMediumIndex(const char* name) {
  // The tests run left to right, so name[1] is read only once name[0] is known not to be the
  // terminator.
  if (!name || name[0] == '\0' || name[1] == '\0') return -1;
  for (int i = 0; i < VDIWA2006_NUMBER_OF_MEDIUMS; ++i)
    if (std::strcmp(VDIWA2006_capitalMediumNames[i], name) == 0) return i;
  return -1;
}

bool VDIWA2006_hasVaporizationData(int i) { return VDIWA2006_A_enthalpyOfVaporization[i] != 0.0; }
bool VDIWA2006_hasLiquidDensityData(int i) { return VDIWA2006_A_density_liq[i] != 0.0; }

// ---- liquid density --------------------------------------------------------------------------
double VDIWA2006_density_liq(int i, double T) {
  if (VDIWA2006_A_density_liq[i] == 0.0 || T > VDIWA2006_C_density_liq[i]) return -1.0;
  // At C itself the slope diverges but the value is A/B.
  if (T == VDIWA2006_C_density_liq[i]) return VDIWA2006_A_density_liq[i] / VDIWA2006_B_density_liq[i];
  return densityTerms(i, T).rho;
}

double VDIWA2006_ddensitydT_liq(int i, double T) {
  if (!densityDefined(i, T)) return 0.0;
  const DensityTerms d = densityTerms(i, T);
  return d.rho * d.k;
}

double VDIWA2006_d2densitydT2_liq(int i, double T) {
  if (!densityDefined(i, T)) return 0.0;
  const DensityTerms d = densityTerms(i, T);
  const double D = VDIWA2006_D_density_liq[i];
  // k varies as u^(D-1), so dk/dT = -k (D-1)/(C u). The second derivative is then rho (k^2 +
  // dk/dT).
  return d.rho * (d.k * d.k - d.k * (D - 1.0) / (VDIWA2006_C_density_liq[i] * d.u));
}

double VDIWA2006_beta_liq(int i, double T) { return densityDefined(i, T) ? -densityTerms(i, T).k : 0.0; }

double der_VDIWA2006_density_liq(int i, double T, double derT) {
  return VDIWA2006_ddensitydT_liq(i, T) * derT;
}

// Takes the density from the caller as b instead of using the correlation's own rho; only the
// relative slope k comes from the fit.
double der_VDIWA2006_density_liq_(int i, double T, double b, double c) {
  return densityDefined(i, T) ? densityTerms(i, T).k * b * c : 0.0;
}

// ---- gas density, alpha functions ------------------------------------------------------------------
double VDIWA2006_density_gas_ideal(int i, double p, double T) {
  return p / (VDIWA2006_specificGasConstant[i] * T);
}
double VDIWA2006_density_gas_real(int i, double p, double T, double Z) {
  return p / (Z * VDIWA2006_specificGasConstant[i] * T);
}
// Total differential of p/(R T): a pressure rise adds derp/(R T), a temperature rise takes away
// rho derT/T.
double der_VDIWA2006_density_gas_ideal(int i, double p, double T, double derp, double derT) {
  return (derp - derT * p / T) / (VDIWA2006_specificGasConstant[i] * T);
}
double VDIWA2006_alpha_SRK(int i, double T) {
  const double w = VDIWA2006_acentricFactor[i];
  return alpha(i, T, 0.48 + 1.574 * w - 0.176 * w * w);
}
double VDIWA2006_alpha_PR(int i, double T) {
  const double w = VDIWA2006_acentricFactor[i];
  return alpha(i, T, 0.37464 + 1.54226 * w - 0.26992 * w * w);
}

// ---- vapour pressure ----------------------------------------------------------------------------
double VDIWA2006_vaporPressure(int i, double T) {
  // Must come before the curve is evaluated: with all coefficients 0 the exponent would be 0 and
  // the result pc, which looks like a real pressure.
  if (!hasVaporPressure(i)) return -1.0;
  LogPressure g;
  return logPressure(i, T, &g) ? VDIWA2006_criticalPressure[i] * std::exp(g.g) : VDIWA2006_criticalPressure[i];
}

// Returns 0 both without data and from Tc on; VDIWA2006_vaporPressure tells the two apart by its
// -1.
double VDIWA2006_implicitVaporPressure(int i, double T) {
  LogPressure g;
  return hasVaporPressure(i) && logPressure(i, T, &g) ? g.g : 0.0;
}

double der_VDIWA2006_implicitVaporPressure(int i, double T, double derT) {
  LogPressure g;
  return hasVaporPressure(i) && logPressure(i, T, &g) ? g.dg * derT : 0.0;
}

double der2_VDIWA2006_implicitVaporPressure(int i, double T, double b) {
  LogPressure g;
  return hasVaporPressure(i) && logPressure(i, T, &g) ? g.d2g * b : 0.0;
}

double der_VDIWA2006_vaporPressure(int i, double T, double derT) {
  LogPressure g;
  if (!hasVaporPressure(i) || !logPressure(i, T, &g)) return 0.0;
  return VDIWA2006_criticalPressure[i] * std::exp(g.g) * g.dg * derT;
}

double der2_VDIWA2006_vaporPressure(int i, double T, double b) {
  LogPressure g;
  if (!hasVaporPressure(i) || !logPressure(i, T, &g)) return 0.0;
  return VDIWA2006_criticalPressure[i] * std::exp(g.g) * (g.dg * g.dg + g.d2g) * b;
}

// Evaluates the logarithmic curve and the exponential once for both outputs, which suits its use
// in each Newton residual.
void VDIWA2006_vaporPressurePlusDer(int i, double* p, double* dp, double T) {
  LogPressure g;
  if (!hasVaporPressure(i)) {
    *p = -1.0;
    *dp = 0.0;
  } else if (logPressure(i, T, &g)) {
    *p = VDIWA2006_criticalPressure[i] * std::exp(g.g);
    *dp = *p * g.dg;
  } else {
    *p = VDIWA2006_criticalPressure[i];
    *dp = 0.0;
  }
}

void VDIWA2006_vaporPressurePlusDerAndDer2(int i, double* p, double* dp, double* d2p, double T) {
  LogPressure g;
  if (!hasVaporPressure(i)) {
    *p = -1.0;
    *dp = 0.0;
  } else if (logPressure(i, T, &g)) {
    *p = VDIWA2006_criticalPressure[i] * std::exp(g.g);
    *dp = *p * g.dg;
    *d2p = *p * (g.dg * g.dg + g.d2g);
  } else {
    *p = VDIWA2006_criticalPressure[i];
    *dp = 0.0;
  }
}

// ---- enthalpy of vaporisation ----------------------------------------------------------------------
double VDIWA2006_enthalpyOfVaporization(int i, double T) {
  if (!VDIWA2006_hasVaporizationData(i)) return -1.0;
  ExponentForm f;
  return exponentForm(enthalpyOfVaporization(i), VDIWA2006_criticalTemperature[i], T, &f) ? f.value : 0.0;
}

// A relative slope in 1/K with its sign turned, so it is positive where the enthalpy falls with T.
// VDIWA2006_enthalpyOfVaporizatonPlusDer instead gives the plain derivative in J/(kg K); the two
// are not interchangeable.
double der_VDIWA2006_enthalpyOfVaporization(int i, double T, double) {
  ExponentForm f;
  if (!VDIWA2006_hasVaporizationData(i) ||
      !exponentForm(enthalpyOfVaporization(i), VDIWA2006_criticalTemperature[i], T, &f))
    return 0.0;
  return -f.L;
}

double der2_VDIWA2006_enthalpyOfVaporization(int i, double T, double) {
  ExponentForm f;
  if (!VDIWA2006_hasVaporizationData(i) ||
      !exponentForm(enthalpyOfVaporization(i), VDIWA2006_criticalTemperature[i], T, &f))
    return 0.0;
  return -(f.L * f.L + f.Lslope);
}

void VDIWA2006_enthalpyOfVaporizatonPlusDer(int i, double* h, double* dh, double T, double) {
  ExponentForm f;
  if (!VDIWA2006_hasVaporizationData(i)) {
    *h = -1.0;
    *dh = 0.0;
  } else if (exponentForm(enthalpyOfVaporization(i), VDIWA2006_criticalTemperature[i], T, &f)) {
    *h = f.value;
    *dh = f.value * f.L;
  } else {
    *h = *dh = 0.0;
  }
}

// Writes all three outputs on every path. The second derivative follows from value'' = value (L^2
// + L').
void VDIWA2006_enthalpyOfVaporizatonPlusDerAndDer2(int i, double* h, double* dh, double* d2h, double T,
                                                   double) {
  ExponentForm f;
  if (!VDIWA2006_hasVaporizationData(i)) {
    *h = -1.0;
    *dh = *d2h = 0.0;
  } else if (exponentForm(enthalpyOfVaporization(i), VDIWA2006_criticalTemperature[i], T, &f)) {
    *h = f.value;
    *dh = f.value * f.L;
    *d2h = f.value * (f.L * f.L + f.Lslope);
  } else {
    *h = *dh = *d2h = 0.0;
  }
}

double VDIWA2006_surfaceTension(int i, double T) {
  const Poly5 c = surfaceTension(i);
  if (c.A == 0.0) return -1.0;
  ExponentForm f;
  return exponentForm(c, VDIWA2006_criticalTemperature[i], T, &f) ? f.value : 0.0;
}

// ---- heat capacities, enthalpies, entropies ---------------------------------------------------------
double VDIWA2006_isobaricSpecificHeatCapacity_liq(int i, double T) {
  const Poly5 c = isobaricSpecificHeatCapacity_liq(i);
  return allZero(c) ? -1.0 : heatCapacity(c, T);
}
double VDIWA2006_isobaricSpecificHeatCapacity_gas_ideal(int i, double T) {
  return heatCapacity(isobaricSpecificHeatCapacity_gas(i), T);
}
double VDIWA2006_disobaricSpecificHeatCapacitydT_liq(int i, double T) {
  return heatCapacitySlope(isobaricSpecificHeatCapacity_liq(i), T);
}
double VDIWA2006_disobaricSpecificHeatCapacitydT_gas_ideal(int i, double T) {
  return heatCapacitySlope(isobaricSpecificHeatCapacity_gas(i), T);
}
double der_VDIWA2006_isobaricSpecificHeatCapacity_liq(int i, double T, double derT) {
  return VDIWA2006_disobaricSpecificHeatCapacitydT_liq(i, T) * derT;
}
double der_VDIWA2006_isobaricSpecificHeatCapacity_gas_ideal(int i, double T, double derT) {
  return VDIWA2006_disobaricSpecificHeatCapacitydT_gas_ideal(i, T) * derT;
}
// The -1 only marks missing data. Enthalpies counted from formation values can themselves be
// negative, so the sign of the result is no test for data.
double VDIWA2006_specificEnthalpy_liq(int i, double T) {
  const Poly5 c = isobaricSpecificHeatCapacity_liq(i);
  return allZero(c) ? -1.0 : heatCapacityIntegral(c, T) + VDIWA2006_specificEnthalpy_liq_offset[i];
}
// The offset has to cancel the integral at the reference temperature. Example: a constant cp of
// 1000 integrates to 298150 at 298.15 K, so the offset must be h_F - 298150 for h to equal h_F
// there. Changing the cp coefficients therefore means recomputing the offset.
double VDIWA2006_specificEnthalpy_gas_ideal(int i, double T) {
  return heatCapacityIntegral(isobaricSpecificHeatCapacity_gas(i), T) + VDIWA2006_specificEnthalpy_gas_ideal_offset[i];
}
double VDIWA2006_specificEntropy_liq(int i, double T) {
  const Poly5 c = isobaricSpecificHeatCapacity_liq(i);
  return allZero(c) ? -1.0 : heatCapacityIntegralOverT(c, T) + VDIWA2006_specificEntropy_liq_offset[i];
}
// Holds no pressure term; the value belongs to the reference pressure alone.
double VDIWA2006_specificEntropy_gas_ideal(int i, double T) {
  return heatCapacityIntegralOverT(isobaricSpecificHeatCapacity_gas(i), T) +
         VDIWA2006_specificEntropy_gas_ideal_offset[i];
}
// The offset is constant and drops out, leaving dh = cp dT. heatCapacity is called directly so
// that the -1 of the public cp function cannot enter a rate.
double der_VDIWA2006_specificEnthalpy_liq(int i, double T, double derT) {
  const Poly5 c = isobaricSpecificHeatCapacity_liq(i);
  return allZero(c) ? 0.0 : heatCapacity(c, T) * derT;
}
double der_VDIWA2006_specificEnthalpy_gas_ideal(int i, double T, double derT) {
  return VDIWA2006_isobaricSpecificHeatCapacity_gas_ideal(i, T) * derT;
}
// ds = cp dT/T at constant pressure; a change of pressure is not covered.
double der_VDIWA2006_specificEntropy_gas_ideal(int i, double T, double derT) {
  return VDIWA2006_isobaricSpecificHeatCapacity_gas_ideal(i, T) / T * derT;
}

// ---- transport ---------------------------------------------------------------------------------------
namespace {
// Derivative of the exponent in VDIWA2006_dynViscosity_liq, that is d ln(eta)/dT. The two must be
// changed together.
double logViscositySlope(const Poly5& c, double T) { return c.C + T * (2.0 * c.D + T * 3.0 * c.E) - c.B / (T * T); }
}  // namespace

double VDIWA2006_dynViscosity_liq(int i, double T) {
  const Poly5 c = dynViscosity_liq(i);
  // Without this test, coefficients that are all 0 would give exp(0) = 1 Pa s, a plausible-looking
  // number.
  if (c.A == 0.0) return -1.0;
  return std::exp(c.A + c.B / T + T * (c.C + T * (c.D + T * c.E)));
}
double der_VDIWA2006_dynViscosity_liq(int i, double T, double derT) {
  const Poly5 c = dynViscosity_liq(i);
  const double slope = logViscositySlope(c, T) * derT;
  // The first case equals the product with the value function's -1, without calling it.
  return c.A == 0.0 ? -slope : VDIWA2006_dynViscosity_liq(i, T) * slope;
}
double VDIWA2006_dynViscosity_gas(int i, double T) {
  const Poly5 c = dynViscosity_gas(i);
  return allZero(c) ? -1.0 : polynomial4(c, T);
}
double der_VDIWA2006_dynViscosity_gas(int i, double T, double derT) {
  return polynomial4Slope(dynViscosity_gas(i), T) * derT;
}
double VDIWA2006_thermalConductivity_liq(int i, double T) {
  const Poly5 c = thermalConductivity_liq(i);
  return c.A == 0.0 ? -1.0 : polynomial4(c, T);
}
double der_VDIWA2006_thermalConductivity_liq(int i, double T, double derT) {
  return polynomial4Slope(thermalConductivity_liq(i), T) * derT;
}
double VDIWA2006_thermalConductivity_gas(int i, double T) {
  const Poly5 c = thermalConductivity_gas(i);
  return allZero(c) ? -1.0 : polynomial4(c, T);
}
double der_VDIWA2006_thermalConductivity_gas(int i, double T, double derT) {
  return polynomial4Slope(thermalConductivity_gas(i), T) * derT;
}

// ---- saturation temperature ------------------------------------------------------------------------
void VDIWA2006_residual_saturationpPressure_p(void* context, double* p, double* dp, double T) {
  VDIWA2006_vaporPressurePlusDer(*static_cast<const int*>(context), p, dp, T);
}

// context must point to a valid int index, since it is read before any check. The same pointer
// goes on to the solver, whose residual reads the index from it again.
double VDIWA2006_saturationTemperature_p(void* context, Korvella_CNewton* newton, double p, double Tstart) {
  const int i = *static_cast<const int*>(context);
  // Written as a negation so that a NaN pressure also gives -1. The data check keeps the
  // residual's -1 marker out of the solve.
  if (!(p > 0.0) || !hasVaporPressure(i) || !newton) return -1.0;
  const double Tc = VDIWA2006_criticalTemperature[i];
  const double pc = VDIWA2006_criticalPressure[i];
  if (p > pc) {
    // The curve's slope is 0 at Tc by definition; the one just below it is meant.
    double pBelow = 0.0;
    double slope = 0.0;
    VDIWA2006_vaporPressurePlusDer(i, &pBelow, &slope, Tc - 1e-9);
    // Near Tc the slope is about -A pc/Tc. Example: A = -7.5, pc = 4e6 Pa and Tc = 600 K give 5e4
    // Pa/K, so p = 4.1e6 Pa yields Tc + 2 K.
    return Tc + (p - pc) / slope;
  }
  // Answered without a solve, because the residual's derivative is 0 at Tc and would give Newton
  // no step there.
  if (p == pc) return Tc;
  double T = 0.0;
  if (!newton->getRoot(newton, context, &T, p, 0.1 * Tc, Tc, Tstart)) return -1.0;
  return T;
}
