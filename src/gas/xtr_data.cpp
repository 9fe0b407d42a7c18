/*
 * Evaluates the XTR correlations: callers pass a gas record, a liquid record or a plain medium
 * index, an of() overload finds the table row, and a block of coefficients goes to a shared
 * polynomial routine. Enthalpy and entropy are integrals of the heat-capacity fit, with the
 * record's offsets as integration constants. Liquid transport properties build on the gas fits,
 * and vapour pressure is a curve through three stored points. A second route for the gas sums the
 * reference equations' ideal terms in refpropTerms and scales them per medium.
 */
#include "gas/xtr_data.h"

#include <cmath>
#include <cstring>

#include "liquid/liquid_models.h"
#include "numerics/correlations.h"

namespace {

constexpr double kT0 = 273.15;
constexpr double kT25 = 298.15;

const XTR_MediumData& of(int i) { return XTR_mediumData[i]; }
// The index is not checked here: whoever builds the record must have stored a valid medium number
// in dataIndex[0], or in mediumIndex for a liquid.
const XTR_MediumData& of(PureGasModel* m) { return XTR_mediumData[m->dataIndex[0]]; }
const XTR_MediumData& of(PureLiquidModel* l) { return XTR_mediumData[l->mediumIndex]; }
const double* block(const XTR_MediumData& r, int b) { return r.blocks[b].c; }
// An empty temperature range marks a missing fit, so a block left at zero counts as no data.
bool hasData(const XTR_MediumData& r, int b) { return r.blocks[b].T_max > r.blocks[b].T_min; }

double x6(const XTR_MediumData& r, int b, double T) {
  return Korvella_Math_Equation_relativePolynomialXTR_6(block(r, b), T, r.T_crit);
}
double x6Slope(const XTR_MediumData& r, int b, double T) {
  return Korvella_Math_Equation_relativePolynomialXTR_der1_6(block(r, b), T, r.T_crit);
}
double e6(const XTR_MediumData& r, int b, double T) {
  return std::exp(Korvella_Math_Equation_relativePolynomial_6(block(r, b), T, r.T_crit));
}
double e6Slope(const XTR_MediumData& r, int b, double T) {
  // Chain rule: the slope of exp(P) is exp(P) times the slope of P.
  return e6(r, b, T) * Korvella_Math_Equation_relativePolynomial_der1_6(block(r, b), T, r.T_crit);
}

// ---- the reference equations' ideal parts --------------------------------------------------
struct IdealTerms {
  double cp, h, s;
};
// Sums cp and its two integrals, over dT for h and over dT/T for s, all still without the factor
// cp0_red/M. No integration constants are included; the record's offsets take them up. The power
// terms come first in n and a, and the exponential terms follow from index nPol in the same rows.
IdealTerms refpropTerms(int i, double T) {
  const double Tred = XTR_RefpropCPPModel_T_red[i];
  const double tau = T / Tred;
  const int nPol = XTR_RefpropCPPModel_n_pol[i];
  const int nExp = XTR_RefpropCPPModel_n_exp[i];
  const double* n = XTR_RefpropCPPModel_n[i];
  const double* a = XTR_RefpropCPPModel_a[i];
  IdealTerms t{0, 0, 0};
  for (int k = 0; k < nPol; ++k) {
    const double p = std::pow(tau, n[k]);
    t.cp += a[k] * p;
    if (n[k] != 0) {
      // With a = 2, n = 1, T_red = 100 and T = 200, tau is 2: cp is 4, h is 2 * 100 * 2 * 2 / 2 =
      // 400 and s is 2 * 2 / 1 = 4. An exponent of -1 must not occur, as n + 1 would be zero.
      t.h += a[k] * Tred * p * tau / (n[k] + 1);
      t.s += a[k] * p / n[k];
    } else {
      // A constant term needs its own branch for the entropy, where a/n would divide by zero and
      // the integral of 1/T is ln T. The enthalpy formula above would give the same a T.
      t.h += a[k] * T;
      t.s += a[k] * std::log(T);
    }
  }
  for (int j = nPol; j < nPol + nExp; ++j) {
    const double u = n[j] / tau;
    const double e = std::exp(-u);  // written in e^-u, which stays finite
    const double em1 = 1.0 - e;
    // Equals a u^2 e^u/(e^u - 1)^2 with numerator and denominator multiplied by e^-2u. For u = 2
    // and a = 1, e is 0.1353 and em1 0.8647, so the term is 4 * 0.1353 / 0.7477 = 0.724.
    t.cp += a[j] * u * u * e / (em1 * em1);
    t.h += a[j] * n[j] * Tred * e / em1;
    t.s += a[j] * (u / em1 - std::log(std::expm1(u)));
  }
  return t;
}

}  // namespace

int XTR_getMediumIndex(const char* name) {
  if (!name || name[0] == '\0' || name[1] == '\0') return -1;
  for (int i = 0; i < XTR_NUMBER_OF_MEDIUMS; ++i)
    if (std::strcmp(XTR_mediumData[i].name, name) == 0) return i;
  return -1;
}

// ---- gas ----------------------------------------------------------------------------------------
double XTR_specificIsobaricHeatCapacity_G(PureGasModel* m, double T) {
  const XTR_MediumData& r = of(m);
  return Korvella_Math_Equation_relativePolynomial_8(block(r, XTR_GAS_CP), T, r.T_crit);
}
double XTR_der1_specificIsobaricHeatCapacity_G(PureGasModel* m, double T) {
  const XTR_MediumData& r = of(m);
  return Korvella_Math_Equation_relativePolynomial_der1_8(block(r, XTR_GAS_CP), T, r.T_crit);
}
double XTR_der2_specificIsobaricHeatCapacity_G(PureGasModel* m, double T) {
  const XTR_MediumData& r = of(m);
  return Korvella_Math_Equation_relativePolynomial_der2_8(block(r, XTR_GAS_CP), T, r.T_crit);
}
double XTR_specificEnthalpy_G(PureGasModel* m, double T) {
  const XTR_MediumData& r = of(m);
  return Korvella_Math_Equation_relativePolynomial_int_8(block(r, XTR_GAS_CP), T, r.T_crit, m->h_offset);
}
double XTR_specificEntropy_G(PureGasModel* m, double p, double T) {
  const XTR_MediumData& r = of(m);
  // The pressure ratio is floored at 1e-12, so zero or negative pressure gives a finite entropy,
  // about 27.6 R above the value at p_reference.
  return Korvella_Math_Equation_relativePolynomial_intDivXBase_8(block(r, XTR_GAS_CP), T, r.T_crit, m->s_offset) -
         PGM_UNIVERSAL_GAS_CONSTANT / m->molarMass * std::log(std::fmax(p / m->p_reference, 1e-12));
}
double XTR_dspecificEntropydT_G(PureGasModel* m, double T) { return XTR_specificIsobaricHeatCapacity_G(m, T) / T; }
double XTR_dspecificEntropydp_G(PureGasModel* m, double p) {
  // Below the floor in XTR_specificEntropy_G the entropy no longer depends on p, so the matching
  // derivative is 0, which also avoids dividing by p = 0.
  return p / m->p_reference > 1e-12 ? -PGM_UNIVERSAL_GAS_CONSTANT / (m->molarMass * p) : 0.0;
}
double XTR_thermalConductivity_G(PureGasModel* m, double T) { return x6(of(m), XTR_GAS_CONDUCTIVITY, T); }
double XTR_der_thermalConductivity_G(PureGasModel* m, double T) { return x6Slope(of(m), XTR_GAS_CONDUCTIVITY, T); }
double XTR_dynamicViscosity_G(PureGasModel* m, double T) { return x6(of(m), XTR_GAS_VISCOSITY, T); }
double XTR_der_dynamicViscosity_G(PureGasModel* m, double T) { return x6Slope(of(m), XTR_GAS_VISCOSITY, T); }

// ---- liquid -------------------------------------------------------------------------------------
double XTR_density_L(int i, double T) { return x6(of(i), XTR_LIQUID_DENSITY, T); }
double XTR_der_density_L(int i, double T) { return x6Slope(of(i), XTR_LIQUID_DENSITY, T); }
double XTR_der2_density_L(int i, double T) {
  const XTR_MediumData& r = of(i);
  return Korvella_Math_Equation_relativePolynomialXTR_der2_6(block(r, XTR_LIQUID_DENSITY), T, r.T_crit);
}

double XTR_specificIsobaricHeatCapacity_L(PureLiquidModel* l, double T) { return x6(of(l), XTR_LIQUID_CP, T); }
double XTR_der_specificIsobaricHeatCapacity_L(PureLiquidModel* l, double T) {
  return x6Slope(of(l), XTR_LIQUID_CP, T);
}
double XTR_der2_specificIsobaricHeatCapacity_L(PureLiquidModel* l, double T) {
  const XTR_MediumData& r = of(l);
  return Korvella_Math_Equation_relativePolynomialXTR_der2_6(block(r, XTR_LIQUID_CP), T, r.T_crit);
}
double XTR_specificEnthalpy_L(PureLiquidModel* l, double T) {
  const XTR_MediumData& r = of(l);
  return Korvella_Math_Equation_relativePolynomialXTR_int_6(block(r, XTR_LIQUID_CP), T, r.T_crit, l->h_offset);
}
double XTR_specificEntropy_L(PureLiquidModel* l, double T) {
  const XTR_MediumData& r = of(l);
  return Korvella_Math_Equation_relativePolynomialXTR_intDivX_6(block(r, XTR_LIQUID_CP), T, r.T_crit, l->s_offset);
}

double XTR_thermalConductivity_L(PureLiquidModel* l, double T) {
  const XTR_MediumData& r = of(l);
  if (!hasData(r, XTR_LIQUID_CONDUCTIVITY)) return -1.0;
  // The exponential part is only the excess over the gas value at the same T, so a change to the
  // gas conductivity fit also shifts the liquid. The viscosity is put together the same way.
  return x6(r, XTR_GAS_CONDUCTIVITY, T) + e6(r, XTR_LIQUID_CONDUCTIVITY, T);
}
double XTR_der_thermalConductivity_L(PureLiquidModel* l, double T) {
  const XTR_MediumData& r = of(l);
  // Slope of the constant -1 returned by the value function when there is no liquid fit.
  if (!hasData(r, XTR_LIQUID_CONDUCTIVITY)) return 0.0;
  return x6Slope(r, XTR_GAS_CONDUCTIVITY, T) + e6Slope(r, XTR_LIQUID_CONDUCTIVITY, T);
}
double XTR_dynamicViscosity_L(PureLiquidModel* l, double T) {
  const XTR_MediumData& r = of(l);
  if (!hasData(r, XTR_LIQUID_VISCOSITY)) return -1.0;
  return x6(r, XTR_GAS_VISCOSITY, T) + e6(r, XTR_LIQUID_VISCOSITY, T);
}
double XTR_der_dynamicViscosity_L(PureLiquidModel* l, double T) {
  const XTR_MediumData& r = of(l);
  if (!hasData(r, XTR_LIQUID_VISCOSITY)) return 0.0;
  return x6Slope(r, XTR_GAS_VISCOSITY, T) + e6Slope(r, XTR_LIQUID_VISCOSITY, T);
}

double XTR_vaporPressure(int i, double T) {
  const XTR_MediumData& r = of(i);
  // Must come before the logarithms below, which divide by pv273.
  if (r.pv273 == 0.0) return PGM_NOT_AVAILABLE;
  if (T >= r.T_crit) return r.p_crit;
  // The curve needs (x - 1)^1.5: below 273.15 K it has no value.
  if (T < kT0) return PGM_NOT_AVAILABLE;
  const double x = T / kT0;
  const double x1 = kT25 / kT0;
  const double xc = r.T_crit / kT0;
  const double L25 = std::log(r.pv298 / r.pv273);
  const double Lc = std::log(r.p_crit / r.pv273);
  // Solves for the curve ln(p/pv273) = (A (x - 1) + B (x - 1)^1.5) / x. At x = 1 the exponent is
  // zero, which reproduces pv273 without any condition; A and B follow from requiring pv298 at x1
  // and p_crit at xc. A has been eliminated first, so B must be computed before A.
  const double B = (xc * Lc - (xc - 1.0) * x1 * L25 / (x1 - 1.0)) /
                   (std::pow(xc - 1.0, 1.5) * (1.0 - std::sqrt(x1 - 1.0) / std::sqrt(xc - 1.0)));
  const double A = (x1 * L25 - std::pow(x1 - 1.0, 1.5) * B) / (x1 - 1.0);
  return r.pv273 * std::exp((A * (x - 1.0) + B * std::pow(x - 1.0, 1.5)) / x);
}

double XTR_specificEnthalpyOfEvaporation(int i, double T) {
  const XTR_MediumData& r = of(i);
  if (r.dhv273 == 0.0) return PGM_NOT_AVAILABLE;
  // The line is not limited to the two anchors. With 2500 and 2440 kJ/kg stored, 285.65 K gives
  // 2470 and 323.15 K gives 2380; it does not fall to zero at the critical point.
  return r.dhv273 + (T - kT0) * (r.dhv298 - r.dhv273) / (kT25 - kT0);
}

double XTR_vaporPressure_L(PureLiquidModel* l, double T) { return XTR_vaporPressure(l->mediumIndex, T); }
double XTR_specificEnthalpyOfEvaporation_L(PureLiquidModel* l, double T) {
  return XTR_specificEnthalpyOfEvaporation(l->mediumIndex, T);
}

// ---- the reference equations' ideal parts ----------------------------------------------------------
double XTR_RefpropCPPModel_cp(PureGasModel* m, double T) {
  const int i = m->dataIndex[0];
  // The coefficient tables have one row fewer than the media, so dataIndex[0] must be below
  // XTR_NUMBER_OF_REFPROP_MEDIUMS in these four functions.
  return XTR_RefpropCPPModel_cp0_red[i] / m->molarMass * refpropTerms(i, T).cp;
}
double XTR_RefpropCPPModel_h(PureGasModel* m, double T) {
  const int i = m->dataIndex[0];
  return XTR_RefpropCPPModel_cp0_red[i] / m->molarMass * refpropTerms(i, T).h + m->h_offset;
}
void XTR_RefpropCPPModel_h_cp(double* h, double* cp, PureGasModel* m, double T) {
  const int i = m->dataIndex[0];
  // One evaluation of the sums serves both outputs, which saves repeating the powers and
  // exponentials.
  const IdealTerms t = refpropTerms(i, T);
  const double scale = XTR_RefpropCPPModel_cp0_red[i] / m->molarMass;
  *h = scale * t.h + m->h_offset;
  *cp = scale * t.cp;
}
double XTR_RefpropCPPModel_s(PureGasModel* m, double p, double T) {
  const int i = m->dataIndex[0];
  // The reference pressure is the literal 1e5 here, not m->p_reference, so the two have to be kept
  // equal; the XTR gas constructor sets p_reference to 1e5.
  return XTR_RefpropCPPModel_cp0_red[i] / m->molarMass * refpropTerms(i, T).s + m->s_offset -
         PGM_UNIVERSAL_GAS_CONSTANT / m->molarMass * std::log(std::fmax(p / 1e5, 1e-12));
}
