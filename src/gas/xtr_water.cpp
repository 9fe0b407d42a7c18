/*
 * Fills the condensation slots of a water gas record with one of two descriptions, simple or
 * detailed. Both compute the logarithm of a pressure ratio with its temperature derivatives and
 * turn it into pressure; the detailed one also builds the liquid enthalpy from that pressure
 * slope. Its latent heats are differences between the record's own gas enthalpy and the
 * condensate's, tied to a fixed value at 273.15 K. XTR_installDetailedWater must therefore be
 * followed by XTR_fixDetailedWater, which stores the constants of these differences in modelData.
 */
#include "gas/xtr_water.h"

#include <cmath>

#include "gas/vdi4670.h"
#include "gas/xtr_data.h"

namespace {

// Temperature at which XTR_fixDetailedWater takes its constants; it has to stay the temperature
// that XTR_WATER_DHV_273 belongs to.
constexpr double kT0 = 273.15;

// ---- simple water ------------------------------------------------------------------------------
// Saturation pressure with its derivatives: the guideline's two curves on the
// record's triple point, the liquid one from the triple point on, pc and 0
// from Tc on.
struct Pressure {
  double p, dp, d2p;
};

Pressure simplePressure(const PureGasModel* m, double T) {
  if (T >= m->T_crit) return {m->p_crit, 0.0, 0.0};
  double g = 0, dg = 0, d2g = 0;
  // Its equations are written in T/273.16, the record's triple point.
  VDI4670_waterLogPressure(T, true, &g, &dg, &d2g);
  const double p = m->p_triple * std::exp(g);
  return {p, p * dg, p * (dg * dg + d2g)};
}

double simplePs(PureGasModel* m, double T) { return simplePressure(m, T).p; }
double simpleDps(PureGasModel* m, double T) { return simplePressure(m, T).dp; }
double simpleD2ps(PureGasModel* m, double T) { return simplePressure(m, T).d2p; }
// The linear fits are molar, so dividing by the molar mass in kg/mol gives J/kg: at 273.16 K the
// bracket is 45058.09, which over 0.018015 kg/mol is about 2.50e6 J/kg.
double simpleDhv(PureGasModel* m, double T) { return (45058.09 - 11729.15 * (T / 273.16 - 1.0)) / m->molarMass; }
double simpleDdhv(PureGasModel* m, double) { return -11729.15 / (273.16 * m->molarMass); }
double simpleDhd(PureGasModel* m, double T) { return (51650.0 - 1150.0 * (T / 273.16 - 1.0)) / m->molarMass; }
double simpleDdhd(PureGasModel* m, double) { return -1150.0 / (273.16 * m->molarMass); }
double zero(PureGasModel*, double) { return 0.0; }
double rhoL(PureGasModel*, double T) { return XTR_density_L(XTR_WATER, T); }
double drhoL(PureGasModel*, double T) { return XTR_der_density_L(XTR_WATER, T); }
double d2rhoL(PureGasModel*, double T) { return XTR_der2_density_L(XTR_WATER, T); }

// Enthalpies through the record's slots (the liquid-model path replaces the
// vaporisation ones), pressure computed in place.
void simpleCondensation(PureGasModel* m, double T, int second, double* p, double* dp, double* d2p, double* hv,
                        double* hd, double* dhv, double* dhd, double* d2hv, double* d2hd) {
  *hv = m->enthalpyOfVaporization(m, T);
  *hd = m->enthalpyOfDesublimation(m, T);
  *dhv = m->dEnthalpyOfVaporizationdT(m, T);
  *dhd = m->dEnthalpyOfDesublimationdT(m, T);
  const Pressure s = simplePressure(m, T);
  *p = s.p;
  *dp = s.dp;
  // Without second the three second-derivative outputs stay untouched, so a caller must not read
  // them then.
  if (second) {
    *d2p = s.d2p;
    *d2hv = m->d2EnthalpyOfVaporizationdT2(m, T);
    *d2hd = m->d2EnthalpyOfDesublimationdT2(m, T);
  }
}

// ---- detailed water --------------------------------------------------------------------------------
// ln(p/pc) = (Tc/T) sum a_k tau^e_k, tau = 1 - T/Tc (IAPWS 1992).
constexpr double kLiquidA[6] = {-7.85951783, 1.84408259, -11.7866497, 22.6807411, -15.9618719, 1.80122502};
// The powers array in liquidPressure spells these exponents out as products, in this order;
// changing one without the other breaks the curve and its derivatives.
constexpr double kLiquidE[6] = {1.0, 1.5, 3.0, 3.5, 4.0, 7.5};
// ln(p/pt) = sum a_k theta^(b_k - 1), theta = T/Tt (IAPWS 2011, ice Ih).
constexpr double kIceA[3] = {-21.2144006, 27.3203819, -6.1059813};
constexpr double kIceB[3] = {0.0033333333333333335, 1.2066666666666668, 1.7033333333333334};

// p and its first three temperature derivatives over liquid; 0 from Tc on.
struct Pressure3 {
  double p, d1, d2, d3;
};

Pressure3 liquidPressure(const PureGasModel* m, double T) {
  const double Tc = m->T_crit;
  const double tau = 1.0 - T / Tc;
  // At Tc tau is 0 and the 1/tau below would divide by zero; written as a negation, the test also
  // catches a NaN temperature.
  if (!(tau > 0.0)) return {m->p_crit, 0.0, 0.0, 0.0};
  // The exponents are whole or half numbers: one square root and products
  // in place of six powers, since this sits in the moist-air inner loop.
  const double sq = std::sqrt(tau);
  const double t3 = tau * tau * tau;
  const double powers[6] = {tau, tau * sq, t3, t3 * sq, t3 * tau, t3 * t3 * tau * sq};
  const double inv = 1.0 / tau;
  double f = 0, f1 = 0, f2 = 0, f3 = 0;  // f and its tau derivatives
  for (int k = 0; k < 6; ++k) {
    const double e = kLiquidE[k];
    const double t = kLiquidA[k] * powers[k];
    f += t;
    // Differentiating a tau^e brings down e and takes away one power of tau, so the term is reused
    // as e t / tau; for e = 1 the factor e - 1 removes it from f2 and f3.
    f1 += e * t * inv;
    f2 += e * (e - 1.0) * t * inv * inv;
    f3 += e * (e - 1.0) * (e - 2.0) * t * inv * inv * inv;
  }
  // F(T) = f(tau(T)), g = Tc F/T.
  const double F = f, F1 = -f1 / Tc, F2 = f2 / (Tc * Tc), F3 = -f3 / (Tc * Tc * Tc);
  const double u = 1.0 / T, u1 = -u * u, u2 = 2.0 * u * u * u, u3 = -6.0 * u * u * u * u;
  const double g = Tc * F * u;
  const double g1 = Tc * (F1 * u + F * u1);
  const double g2 = Tc * (F2 * u + 2.0 * F1 * u1 + F * u2);
  const double g3 = Tc * (F3 * u + 3.0 * F2 * u1 + 3.0 * F1 * u2 + F * u3);
  const double p = m->p_crit * std::exp(g);
  return {p, p * g1, p * (g2 + g1 * g1), p * (g3 + 3.0 * g1 * g2 + g1 * g1 * g1)};
}

// Scales with the triple-point pressure: at T = Tt theta is 1 and the three coefficients add up to
// 0 (-21.2144006 + 27.3203819 - 6.1059813), so p is p_triple. T is not checked against the triple
// point; choosing the phase is the caller's task.
Pressure icePressure(const PureGasModel* m, double T) {
  const double Tt = m->T_triple;
  const double theta = T / Tt;
  double g = 0, g1 = 0, g2 = 0;
  for (int k = 0; k < 3; ++k) {
    const double e = kIceB[k] - 1.0;
    // One power per term: theta^(e-2) serves the second derivative and is multiplied back up by
    // theta for the slope and by theta^2 for the value.
    const double t = std::pow(theta, e - 2.0);
    g += kIceA[k] * t * theta * theta;
    g1 += kIceA[k] * e * t * theta / Tt;
    g2 += kIceA[k] * e * (e - 1.0) * t / (Tt * Tt);
  }
  const double p = m->p_triple * std::exp(g);
  return {p, p * g1, p * (g1 * g1 + g2)};
}

// The record's saturation pressure: over ice below the triple point.
Pressure detailedPressure(const PureGasModel* m, double T) {
  // The triple point itself counts as liquid. The ice curve starts from p_triple and the liquid
  // curve from p_crit, so how closely they meet here depends on the record's constants.
  if (T < m->T_triple) return icePressure(m, T);
  const Pressure3 l = liquidPressure(m, T);
  return {l.p, l.d1, l.d2};
}

double detailedPs(PureGasModel* m, double T) { return detailedPressure(m, T).p; }
double detailedDps(PureGasModel* m, double T) { return detailedPressure(m, T).dp; }
double detailedD2ps(PureGasModel* m, double T) { return detailedPressure(m, T).d2p; }

// Liquid density N(T)/D(T) with its first two derivatives.
struct Density {
  double rho, d1, d2;
};
Density liquidDensity(double T) {
  constexpr double n[6] = {-2403.360201, -1.40758895, 0.1068287657, -0.0002914492351, 3.73497936e-7, -2.1203787e-10};
  constexpr double d0 = -3.424442728, d1 = 0.01619785;
  double N = 0, N1 = 0, N2 = 0;
  // Horner's scheme carrying two derivatives: N2 must be updated before N1 and N1 before N,
  // because each step needs the lower one's previous value.
  for (int k = 5; k >= 0; --k) {
    N2 = N2 * T + 2.0 * N1;
    N1 = N1 * T + N;
    N = N * T + n[k];
  }
  const double D = d0 + d1 * T;
  const double rho = N / D;
  const double r1 = (N1 - rho * d1) / D;
  const double r2 = (N2 - 2.0 * r1 * d1) / D;
  return {rho, r1, r2};
}
double detailedRho(PureGasModel*, double T) { return liquidDensity(T).rho; }
double detailedDrho(PureGasModel*, double T) { return liquidDensity(T).d1; }
double detailedD2rho(PureGasModel*, double T) { return liquidDensity(T).d2; }

// The auxiliary function alpha, J/kg, with its two derivatives, by branch.
struct Alpha {
  double a, d1, d2;
};
Alpha alpha(double T) {
  if (T < 373.15) {
    constexpr double c[5] = {-1141.138, 4.1930463, -8.134865e-5, 1.451133e-7, -1.00523e-10};
    // Turns 10^(-0.036 (T - 273.15)) into a natural exponential, so a further derivative is just
    // another factor k; at 273.15 K the term is -0.563473 before the scaling by 1000.
    const double k = std::log(10.0) * -0.036;
    const double e = -0.563473 * std::exp(k * (T - 273.15));
    const double poly = c[0] + T * (c[1] + T * (c[2] + T * (c[3] + T * c[4])));
    const double p1 = c[1] + T * (2 * c[2] + T * (3 * c[3] + T * 4 * c[4]));
    const double p2 = 2 * c[2] + T * (6 * c[3] + T * 12 * c[4]);
    return {1000.0 * (poly + e), 1000.0 * (p1 + k * e), 1000.0 * (p2 + k * k * e)};
  }
  constexpr double c[5] = {-1141.837121, 4.194325677, -6.908894163e-5, 1.05555302e-7, -7.111382234e-11};
  double poly = c[0] + T * (c[1] + T * (c[2] + T * (c[3] + T * c[4])));
  double p1 = c[1] + T * (2 * c[2] + T * (3 * c[3] + T * 4 * c[4]));
  double p2 = 2 * c[2] + T * (6 * c[3] + T * 12 * c[4]);
  // The extra term starts at x = 0 with the positive exponents 3.1, 2.1 and 1.1, so value, slope
  // and curvature leave the polynomial without a step at 403.128 K.
  if (T >= 403.128) {
    const double x = T - 403.128;
    poly -= 6.059e-7 * std::pow(x, 3.1);
    p1 -= 6.059e-7 * 3.1 * std::pow(x, 2.1);
    p2 -= 6.059e-7 * 3.1 * 2.1 * std::pow(x, 1.1);
  }
  return {1000.0 * poly, 1000.0 * p1, 1000.0 * p2};
}

// Saturated liquid: h_l = alpha + T v p_l', v = 1/rho, with its two derivatives.
struct LiquidEnthalpy {
  double h, d1, d2;
  double clapeyron;  // T v p_l'
};
// Takes the pressure as an argument so that detailedCondensation can share one evaluation of the
// liquid curve. v and c = T v p' are differentiated by the product and chain rules; from Tc on the
// pressure slopes are 0 and h is alpha alone.
LiquidEnthalpy liquidEnthalpy(const Pressure3& p, double T) {
  const Density r = liquidDensity(T);
  const Alpha a = alpha(T);
  const double v = 1.0 / r.rho;
  const double v1 = -r.d1 * v * v;
  const double v2 = -r.d2 * v * v + 2.0 * r.d1 * r.d1 * v * v * v;
  const double c = T * v * p.d1;
  const double c1 = v * p.d1 + T * v1 * p.d1 + T * v * p.d2;
  const double c2 = 2.0 * v1 * p.d1 + 2.0 * v * p.d2 + T * v2 * p.d1 + 2.0 * T * v1 * p.d2 + T * v * p.d3;
  return {a.a + c, a.d1 + c1, a.d2 + c2, c};
}

LiquidEnthalpy liquidEnthalpy(const PureGasModel* m, double T) { return liquidEnthalpy(liquidPressure(m, T), T); }

// Ice (Hyland-Wexler): 1000 (-647.595 + 0.274292 T + 0.002910583 T^2 + 1.083437e-6 T^3) + 1.07e-6 p_s.
double iceEnthalpy(double T, double ps) {
  return 1000.0 * (-647.595 + T * (0.274292 + T * (0.002910583 + T * 1.083437e-6))) + 1.07e-6 * ps;
}
double iceEnthalpy(const PureGasModel* m, double T) { return iceEnthalpy(T, detailedPressure(m, T).p); }

// modelData: [0] T0 v_l(T0) p_l'(T0), [1] alpha(T0), [2] the gas enthalpy at T0 without offset.
double gasChange(PureGasModel* m, double T) { return m->specificEnthalpy(m, T) - m->h_offset - m->modelData[2]; }
// The slot may be empty; the gas heat capacity then counts as constant in the second derivatives.
double gasDcp(PureGasModel* m, double T) {
  return m->der_isobaricSpecificHeatCapacity ? m->der_isobaricSpecificHeatCapacity(m, T) : 0.0;
}

// Gas enthalpy change since 273.15 K minus the liquid's, plus the reference value. At 273.15 K
// both changes vanish once modelData is filled, leaving 2500938.43 J/kg. detailedCondensation
// repeats this formula, so the two must be changed together.
double detailedDhv(PureGasModel* m, double T) {
  const LiquidEnthalpy l = liquidEnthalpy(m, T);
  return gasChange(m, T) - (l.clapeyron - m->modelData[0] + (l.h - l.clapeyron) - m->modelData[1]) + XTR_WATER_DHV_273;
}
double detailedDdhv(PureGasModel* m, double T) {
  return m->isobaricSpecificHeatCapacity(m, T) - liquidEnthalpy(m, T).d1;
}
double detailedD2dhv(PureGasModel* m, double T) { return gasDcp(m, T) - liquidEnthalpy(m, T).d2; }
// The ice polynomial keeps its own zero, so no stored constant is subtracted for it: at 273.15 K
// it is about -333430 J/kg, which gives 2500938 + 333430, about 2.834e6 J/kg.
double detailedDhd(PureGasModel* m, double T) { return gasChange(m, T) - iceEnthalpy(m, T) + XTR_WATER_DHV_273; }
double detailedDdhd(PureGasModel* m, double T) {
  return m->isobaricSpecificHeatCapacity(m, T) -
         (1000.0 * (0.274292 + T * (2.0 * 0.002910583 + T * 3.0 * 1.083437e-6)) + 1.07e-6 * detailedPressure(m, T).dp);
}
double detailedD2dhd(PureGasModel* m, double T) {
  return gasDcp(m, T) - (1000.0 * (2.0 * 0.002910583 + 6.0 * 1.083437e-6 * T) + 1.07e-6 * detailedPressure(m, T).d2p);
}

void detailedCondensation(PureGasModel* m, double T, int second, double* p, double* dp, double* d2p, double* hv,
                          double* hd, double* dhv, double* dhd, double* d2hv, double* d2hd) {
  // One evaluation of the liquid curve serves the liquid enthalpy and, from
  // the triple point on, the saturation pressure.
  const Pressure3 pl = liquidPressure(m, T);
  // Below the triple point the returned pressure is the ice one, while the liquid enthalpy still
  // follows the liquid curve continued downwards, so hv stays that of liquid water.
  const Pressure s = T < m->T_triple ? icePressure(m, T) : Pressure{pl.p, pl.d1, pl.d2};
  const LiquidEnthalpy l = liquidEnthalpy(pl, T);
  double change = 0.0, cp = 0.0;
  m->temperatureDependentProperties_T(&change, &cp, m, T);
  change -= m->h_offset + m->modelData[2];
  *hv = change - (l.clapeyron - m->modelData[0] + (l.h - l.clapeyron) - m->modelData[1]) + XTR_WATER_DHV_273;
  *hd = change - iceEnthalpy(T, s.p) + XTR_WATER_DHV_273;
  *dhv = cp - l.d1;
  *dhd = cp - (1000.0 * (0.274292 + T * (2.0 * 0.002910583 + T * 3.0 * 1.083437e-6)) + 1.07e-6 * s.dp);
  *p = s.p;
  *dp = s.dp;
  if (second) {
    const double dcp = gasDcp(m, T);
    *d2hv = dcp - l.d2;
    *d2hd = dcp - (1000.0 * (2.0 * 0.002910583 + 6.0 * 1.083437e-6 * T) + 1.07e-6 * s.d2p);
    *d2p = s.d2p;
  }
}

}  // namespace

// Leaves the three vaporisation slots alone, yet simpleCondensation calls them unchecked, so they
// must be filled before condensationProperties_T is used.
void XTR_installSimpleWaterSaturation(PureGasModel* m) {
  m->vaporPressure = simplePs;
  m->dVaporPressuredT = simpleDps;
  m->d2VaporPressuredT2 = simpleD2ps;
  m->enthalpyOfDesublimation = simpleDhd;
  m->dEnthalpyOfDesublimationdT = simpleDdhd;
  m->d2EnthalpyOfDesublimationdT2 = zero;
  m->densityLiquid = rhoL;
  m->ddensityLiquiddT = drhoL;
  m->d2densityLiquiddT2 = d2rhoL;
  m->condensationProperties_T = simpleCondensation;
}

void XTR_installSimpleWater(PureGasModel* m) {
  XTR_installSimpleWaterSaturation(m);
  m->enthalpyOfVaporization = simpleDhv;
  m->dEnthalpyOfVaporizationdT = simpleDdhv;
  m->d2EnthalpyOfVaporizationdT2 = zero;
}

// detailedCondensation works from the curves and not through these slots, so replacing a single
// one of them afterwards would not change what condensationProperties_T returns.
void XTR_installDetailedWater(PureGasModel* m) {
  m->vaporPressure = detailedPs;
  m->dVaporPressuredT = detailedDps;
  m->d2VaporPressuredT2 = detailedD2ps;
  m->enthalpyOfVaporization = detailedDhv;
  m->dEnthalpyOfVaporizationdT = detailedDdhv;
  m->d2EnthalpyOfVaporizationdT2 = detailedD2dhv;
  m->enthalpyOfDesublimation = detailedDhd;
  m->dEnthalpyOfDesublimationdT = detailedDdhd;
  m->d2EnthalpyOfDesublimationdT2 = detailedD2dhd;
  m->densityLiquid = detailedRho;
  m->ddensityLiquiddT = detailedDrho;
  m->d2densityLiquiddT2 = detailedD2rho;
  m->condensationProperties_T = detailedCondensation;
}

bool XTR_isDetailedWater(const PureGasModel* m) { return m && m->vaporPressure == detailedPs; }

// Does nothing for NULL or for a record without detailed water. 273.15 K lies just below water's
// triple point, but liquidEnthalpy follows the liquid curve and so gives the liquid's constants.
// The gas offset is taken out here as in gasChange, so modelData[2] holds none of it.
void XTR_fixDetailedWater(PureGasModel* m) {
  if (!XTR_isDetailedWater(m)) return;
  const LiquidEnthalpy l = liquidEnthalpy(m, kT0);
  m->modelData[0] = l.clapeyron;
  m->modelData[1] = l.h - l.clapeyron;
  m->modelData[2] = m->specificEnthalpy(m, kT0) - m->h_offset;
}

void XTR_water_liquidPressure(const PureGasModel* m, double T, double* p, double* dp, double* d2p) {
  const Pressure3 l = liquidPressure(m, T);
  *p = l.p;
  *dp = l.d1;
  *d2p = l.d2;
}

void XTR_water_icePressure(const PureGasModel* m, double T, double* p, double* dp, double* d2p) {
  const Pressure s = icePressure(m, T);
  *p = s.p;
  *dp = s.dp;
  *d2p = s.d2p;
}

double XTR_water_liquidDensity(double T) { return liquidDensity(T).rho; }
