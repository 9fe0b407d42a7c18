/*
 * Computes viscosity, thermal conductivity and surface tension of a fluid from its Helmholtz
 * equation of state and its coefficient records. When an object is constructed, build() picks one
 * viscosity form and one conductivity form, and TransportProperties() later dispatches on that
 * choice, viscosity first because the critical part of the conductivity divides by it. A fluid
 * without its own correlations can borrow them through extended corresponding states (ECS): its
 * state is mapped onto a reference fluid, whose background terms are scaled back. The object keeps
 * a pointer to the equation it was given, so that equation must outlive it. The viscosity terms
 * are summed in micropascal seconds and converted to Pa s at the end.
 */
#include "vlefluid/helmholtz/transport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/message.h"

namespace Korvella::Helmholtz {

namespace {

// Result where no model is selected: positive and almost zero, unlike the -1 that the ECS form
// returns when it cannot be evaluated.
constexpr double kTiny = 1e-20;
// Divides the molar gas constant to give the Boltzmann constant in the critical enhancement.
constexpr double kAvogadro = 6.0221367e23;
constexpr double kSixPi = 18.84955592153876;
constexpr double kTwoOverPi = 0.6366197723675814;
// The molar gas constant the ECS relations were fitted with.
constexpr double kEcsGasConstant = 8.314472;

// A record without a code (null text) matches nothing, so callers need no null check of their own.
bool sameCode(const char* text, const char* code) { return text != nullptr && std::strcmp(text, code) == 0; }

// Residual Helmholtz energy and its derivatives of an equation at (delta, tau).
struct Residual {
  // The suffixes are derivatives, d by delta and t by tau; ar_dt is the mixed one.
  double ar, ar_t, ar_d, ar_tt, ar_dd, ar_dt;
};
// Here delta is density over reducing density and tau is reducing temperature over temperature.
// The lower bound on delta keeps the logarithm finite at zero density; tau has no such bound and
// must be positive.
Residual residualAt(const HelmholtzEquationOfState& e, double delta, double tau) {
  Residual r{};
  e.CalculateFreeEnergy_RealPart_deltatau(delta, tau, &r.ar, &r.ar_t, &r.ar_d, &r.ar_tt, &r.ar_dd, &r.ar_dt,
                                          std::log(tau), std::log(std::max(delta, 1e-300)));
  return r;
}

double molarMass(const HelmholtzEquationOfState& e) { return e.coefficients.MolarMass_SI; }
double molarGasConstant(const HelmholtzEquationOfState& e) {
  return e.coefficients.selectedEquationOfState->RealPart.GasConstant;
}
double reducingTemperature(const HelmholtzEquationOfState& e) {
  return e.coefficients.selectedEquationOfState->RealPart.ReducingParameterForTemperature;
}
double reducingDensity(const HelmholtzEquationOfState& e) {
  return e.coefficients.selectedEquationOfState->RealPart.ReducingParameterForDensity_SI;
}

// The density the crossover terms are reduced with: the equation's own
// reducing density, the critical density the correlations were fitted
// with. A record's listed critical density may differ from it (R134A: 5.017
// against 4.979 mol/l), which would move the enhancement by some 1e-3.
double enhancementDensity(const HelmholtzEquationOfState& e) { return reducingDensity(e); }

// The record's density twins may be shared with the compiled-in data; the
// values are taken from the file-unit fields here so nothing depends on it.
double toKgPerM3(double molPerLitre, double M) {
  // mol/l times kg/mol times 1000 is kg/m3: 5 mol/l at 0.1 kg/mol gives 500. A product within 1e-6
  // of 1, such as 0.9999999, becomes exactly 1, so that dividing by it leaves the density
  // unreduced.
  double v = molPerLitre * M * 1000.0;
  if (std::fabs(v - 1.0) < 1e-6) v = 1.0;
  return v;
}

// The two sums of the fixed product forms: S0 = sum c_i / Tr^e_i and
// S1 = sum c_i (1/Tr - 1)^i (dr - 1)^j.
template <class Record>
void productFormSums(const Record& r, double Tr, double dr, double& S0, double& S1) {
  // Both sums are added to what the caller passes in, so S0 and S1 must start at zero. The bases
  // 1/Tr - 1 and dr - 1 can be negative, where pow gives NaN unless the exponent is a whole
  // number.
  for (int i = 0; i < r.nDilute; ++i) S0 += r.diluteCoefficients[i] / std::pow(Tr, r.diluteExponents[i]);
  for (int i = 0; i < r.nResidual; ++i)
    S1 += r.residualCoefficients[i] * std::pow(1 / Tr - 1, r.residualTauExponents[i]) *
          std::pow(dr - 1, r.residualDeltaExponents[i]);
}

}  // namespace

// The target must have room for n values. A zero or negative count copies nothing and leaves the
// target as it was.
void setCoefficients(int n, const double* source, double* target) {
  if (n > 0) std::copy(source, source + n, target);
}
void clearCoefficients(int n, double* target) {
  if (n > 0) std::fill(target, target + n, 0.0);
}

// ---- base object ----------------------------------------------------------

BaseTransportProperties::BaseTransportProperties(const HelmholtzEquationOfState& equationOfState)
    : eos(&equationOfState) {}

BaseTransportProperties::~BaseTransportProperties() = default;

// The equation is a parameter because the ECS form asks for the reference fluid's value as well as
// its own. The result stays -1 if getState does not write it.
double BaseTransportProperties::isothermalCompressibility(const HelmholtzEquationOfState& e, double d,
                                                          double T) const {
  double kappa = -1;
  e.getState(d, T, nullptr, nullptr, nullptr, nullptr, nullptr, &kappa, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return kappa;
}

// The return value is the conductivity; the viscosity comes back through etaOut alone. Without a
// viscosity model the conductivity is not evaluated either, even if it has a correlation.
double BaseTransportProperties::TransportProperties(double d, double T, double cp, double beta, double kappa,
                                                    double cv, double cp0_R, double* etaOut,
                                                    double* lambdaOut, bool* outsideReference) const {
  // Local targets replace null outputs, so the code below can write and read through both pointers
  // without checking.
  double etaLocal = 0, lambdaLocal = 0;
  if (etaOut == nullptr) etaOut = &etaLocal;
  if (lambdaOut == nullptr) lambdaOut = &lambdaLocal;
  // B stays zero for VS0, so one formula below serves both VS forms.
  double eta0 = 0, B = 0, etar = 0;
  switch (viscosityModel) {
    case VISCOSITY_VS1:
      eta0 = VS1_diluteGas_frictionTheoryAndComposite(T);
      B = VS1_initialDensityDependence(T);
      etar = VS1_residualViscosity(d, T);
      break;
    case VISCOSITY_VS0:
      eta0 = VS0_diluteGas_HardCoded(T);
      etar = VS0_residualViscosity(d, T, kappa);
      break;
    case VISCOSITY_ECS:
      // Fills *etaOut, and *lambdaOut too when the conductivity is also ECS; the second switch
      // then just returns that value.
      ExtendedCorrespondingStates(T, d, etaOut, lambdaOut, outsideReference);
      break;
    default:
      *etaOut = *lambdaOut = kTiny;
      return kTiny;
  }
  if (viscosityModel != VISCOSITY_ECS) {
    // B multiplies a density in mol/l, so d is converted first: 100 kg/m3 at 0.1 kg/mol is 1
    // mol/l.
    const double rhoMolar = d / (1000.0 * molarMass(*eos));  // mol/l
    *etaOut = (eta0 * (1 + B * rhoMolar) + etar) * 1e-6;
  }
  switch (conductivityModel) {
    case CONDUCTIVITY_TC1:
      *lambdaOut = TCX1_diluteGasContribution(d, T, cp0_R) + TCX1_backgroundContribution(d, T, kappa, beta) +
                   criticalTerm(d, T, *etaOut, cp, kappa, cv);
      return *lambdaOut;
    case CONDUCTIVITY_TC0:
      *lambdaOut = TCX0_backgroundContribution(d, T, kappa, beta) + criticalTerm(d, T, *etaOut, cp, kappa, cv);
      return *lambdaOut;
    case CONDUCTIVITY_ECS:
      // Own viscosity with borrowed conductivity: the ECS viscosity goes to a scratch variable, so
      // the fluid's own value in *etaOut is not overwritten.
      if (viscosityModel != VISCOSITY_ECS) {
        double scratch = 0;
        ExtendedCorrespondingStates(T, d, &scratch, lambdaOut, outsideReference);
      }
      return *lambdaOut;
    default:
      *lambdaOut = kTiny;
      return *lambdaOut;
  }
}

double BaseTransportProperties::criticalTerm(double d, double T, double eta, double cp, double kappa,
                                             double cv) const {
  // Tested first because the NH3 form has its numbers built in and works without a coefficient
  // entry. For the other forms the presence of an entry decides, and without one the critical part
  // is zero.
  if (criticalEnhancementModel == ENHANCEMENT_NH3)
    return NH3_CriticalEnhancementConductivity(criticalEnhancementEntry, d, T, eta, cp, kappa, cv);
  if (!hasCriticalEnhancement) return 0;
  return TK3_CriticalEnhancementConductivity(criticalEnhancementEntry, d, T, eta, cp, kappa, cv);
}

// Gives -1 without a correlation and 0 at or above the reducing temperature. Otherwise it sums
// powers of 1 - T/Tred, for example 0.25 at 300 K with a reducing temperature of 400 K, and scales
// the sum by 1e6. surfaceTensionSI undoes that scaling.
double BaseTransportProperties::SurfaceTension(double T) const {
  const TransportCoefficientsSet* set = transportSet();
  if (set == nullptr || set->SurfaceTension == nullptr || set->SurfaceTension->N1 == 0) return -1;
  const SurfaceTensionCoefficients& st = *set->SurfaceTension;
  const double x = 1 - T / st.ReducingParameterForTemperature;
  if (!(x > 0) || st.N1 < 0) return 0;
  double sigma = 0;
  for (int i = 0; i < st.N1; ++i) sigma += st.a[i] * std::pow(x, st.p[i]);
  return sigma / 1e-6;
}

double BaseTransportProperties::surfaceTensionSI(double T) const {
  const double sigma = SurfaceTension(T);
  // The -1 marker is passed on before the clamp, which would otherwise turn "no correlation" into
  // a surface tension of zero.
  return sigma == -1 ? -1 : std::fmax(sigma, 0.0) * 1e-6;
}

// ---- viscosity ----------------------------------------------------------------

double BaseTransportProperties::etaB(double d, double T, double kappa) const {
  // Everything except the dilute-gas part, in Pa s. The ECS form evaluates this on the reference
  // fluid and adds the dilute part of the fluid itself. Models other than VS1 and VS0 give -1.
  const double rhoMolar = d / (1000.0 * molarMass(*eos));
  if (viscosityModel == VISCOSITY_VS1)
    return (VS1_residualViscosity(d, T) + VS1_diluteGas_frictionTheoryAndComposite(T) *
                                              VS1_initialDensityDependence(T) * rhoMolar) *
           1e-6;
  // The VS0 residual already has its dilute part subtracted, so nothing more is taken off here.
  if (viscosityModel == VISCOSITY_VS0) return VS0_residualViscosity(d, T, kappa) * 1e-6;
  return -1;
}

// The same sum as in TransportProperties, for the VS forms alone; an ECS viscosity gives -1 here.
double BaseTransportProperties::eta(double d, double T, double kappa) const {
  const double rhoMolar = d / (1000.0 * molarMass(*eos));
  if (viscosityModel == VISCOSITY_VS1)
    return (VS1_residualViscosity(d, T) +
            VS1_diluteGas_frictionTheoryAndComposite(T) * (1 + VS1_initialDensityDependence(T) * rhoMolar)) *
           1e-6;
  if (viscosityModel == VISCOSITY_VS0) return (VS0_residualViscosity(d, T, kappa) + VS0_diluteGas_HardCoded(T)) * 1e-6;
  return -1;
}

double BaseTransportProperties::VS0_diluteGas_denominator(int i, int j, double T) const {
  // Reduced collision integrals as functions of T over the Lennard-Jones energy parameter. Every
  // index pair except (1, 1) takes the second fit, the one used for viscosity; at a reduced
  // temperature of 1 it gives about 1.59.
  const double Ts = T / hardCodedViscosity->epsilonOverK;
  if (i == 1 && j == 1)
    return 1.06036 / std::pow(Ts, 0.1561) + 0.193 * std::exp(-0.47635 * Ts) + 1.03587 * std::exp(-1.52996 * Ts) +
           1.76474 * std::exp(-3.89411 * Ts);
  return 1.16145 / std::pow(Ts, 0.14874) + 0.52487 * std::exp(-0.7732 * Ts) + 2.16178 * std::exp(-2.43787 * Ts);
}

// Chapman-Enskog viscosity of the dilute gas in micropascal seconds; the factor 1000 turns kg/mol
// into g/mol. ECS objects use it too, and for them build() sets just sigma and epsilonOverK, so
// the constant and the divisor keep their initial values.
double BaseTransportProperties::VS0_diluteGas_HardCoded(double T) const {
  const HardCodedViscosityCoefficients& h = *hardCodedViscosity;
  const double omega = VS0_diluteGas_denominator(2, 2, T);
  return h.chapmanEnskogConstant * std::sqrt(1000.0 * molarMass(*eos) * T) / (omega * h.sigma * h.sigma) /
         h.diluteDivisor;
}

double BaseTransportProperties::VS0_residualViscosity(double d, double T, double kappa) const {
  const HardCodedViscosityCoefficients& h = *hardCodedViscosity;
  const double Tr = T / h.reducingTemperature;
  const double dr = d / h.reducingDensity;
  double S0 = 0, S1 = 0;
  productFormSums(*hardCodedViscosity, Tr, dr, S0, S1);
  // Without a critical factor function the factor is 1. It scales the complete viscosity, before
  // the dilute part is taken off.
  const double F = viscosityCriticalFactor != nullptr ? viscosityCriticalFactor(*eos, d, T, kappa) : 1.0;
  // The product form gives the whole viscosity, dilute gas included. Subtracting the dilute part
  // here lets callers add it back like for any other model, so the sum returns the product
  // unchanged.
  return F * (std::sqrt(Tr) / S0) * h.scale * std::exp(dr * S1) - VS0_diluteGas_HardCoded(T);
}

double BaseTransportProperties::VS1_diluteGas_denominator(double T) const {
  const TransportCoefficientsSet* set = transportSet();
  const ViscosityCoefficients& v = *set->Viscosity;
  const ReducedCrossSectionCoefficients* cs = set->ViscosityReducedCrossSection;
  // Without a usable cross section the divisor is 1, which leaves the first dilute term divided by
  // sigma squared alone.
  if (v.ECM == nullptr || sameCode(v.ECM, "NUL") || cs == nullptr) return 1;
  // The logarithm is negative below the energy parameter, so the exponents p must be whole numbers
  // for pow to give a real value there.
  const double lnTs = std::log(T / v.LJ_epskappa);
  double sum = 0;
  for (int i = 0; i < cs->N; ++i) sum += cs->c[i] * std::pow(lnTs, cs->p[i]);
  return std::exp(sum);
}

double BaseTransportProperties::VS1_diluteGas_frictionTheoryAndComposite(double T) const {
  const ViscosityCoefficients& v = *transportSet()->Viscosity;
  if (v.N_dilute <= 0) return 0;
  const double Tr = T / v.DiluteReducingParameterForTemperature;
  // The collision integral and sigma squared divide the first term alone; the remaining terms are
  // plain powers of Tr. The order of the coefficients therefore matters.
  double eta0 = v.c_d[0] * std::pow(Tr, v.e_d[0]) / (VS1_diluteGas_denominator(T) * v.LJ_sigma * v.LJ_sigma);
  for (int i = 1; i < v.N_dilute; ++i) eta0 += v.c_d[i] * std::pow(Tr, v.e_d[i]);
  return eta0 / v.DiluteReducingParameterForViscosity;
}

double BaseTransportProperties::VS1_initialDensityDependence(double T) const {
  const ViscosityCoefficients& v = *transportSet()->Viscosity;
  if (v.N_initialDensityDependence <= 0) return 0;
  const double Tr = T / v.InitialDensityReducingParameterForTemperature;
  double B = 0;
  for (int i = 0; i < v.N_initialDensityDependence; ++i) B += v.c_dd[i] * std::pow(Tr, v.e_dd[i]);
  return B * v.InitialDensityReducingParameterForViscosity;
}

double BaseTransportProperties::VS1_residualViscosity(double d, double T) const {
  const ViscosityCoefficients& v = *transportSet()->Viscosity;
  // This tau is T over the reducing temperature, the inverse of the tau used with the equation of
  // state above.
  const double tau = T / v.BackgroundReducingParameterForTemperature;
  const double delta = d / toKgPerM3(v.BackgroundReducingParameterForDensity, molarMass(*eos));
  double delta0 = 1;
  // The sign of this count selects the form of delta0. From 2 on it is a sum of powers of tau; a
  // negative count gives a quotient, so -3 means c0 / (1 + c1 tau^e1 + c2 tau^e2). Counts of 0 and
  // 1 leave delta0 at 1.
  const int ncp = v.N_res_closepacked;
  if (ncp >= 2) {
    delta0 = 0;
    for (int i = 0; i < ncp; ++i) delta0 += v.c_cp[i] * std::pow(tau, v.et_cp[i]);
  } else if (ncp < 0) {
    double den = 1;
    for (int i = 1; i < -ncp; ++i) den += v.c_cp[i] * std::pow(tau, v.et_cp[i]);
    delta0 = v.c_cp[0] / den;
  }
  double S = 0;
  for (int i = 0; i < v.N_res_simplepoly; ++i) {
    double term = v.c_sp[i] * std::pow(delta, v.ed_sp[i]) * std::pow(tau, v.et_sp[i]) * std::pow(delta0, v.ed0_sp[i]);
    // An exponent below 1 means that the term has no exponential factor.
    if (v.eexp_sp[i] >= 1) term *= std::exp(-std::pow(delta, v.eexp_sp[i]));
    S += term;
  }
  auto rational = [&](int n, const double* c, const double* et, const double* ed, const double* ed0,
                      const double* eexp, double start) {
    double sum = start;
    for (int i = 0; i < n; ++i) {
      sum += c[i] * std::pow(tau, et[i]) * std::pow(delta, ed[i]) * std::pow(delta0, ed0[i]);
      // The exponential multiplies the running sum, so it damps all earlier terms as well as the
      // current one. With 2 already summed, a term of 3, delta 1 and exponent 1, the sum becomes
      // 5/e, about 1.84. Reordering the coefficients changes the result.
      if (eexp[i] >= 1) sum *= std::exp(-std::pow(delta, eexp[i]));
    }
    return sum;
  };
  // Without numerator terms the numerator starts at 1, so a record with just a denominator
  // contributes 1/Nd. With neither, nothing is added to S.
  const double Nn = rational(v.N_res_numRationalPoly, v.c_rpn, v.et_rpn, v.ed_rpn, v.ed0_rpn, v.eexp_rpn,
                             v.N_res_numRationalPoly <= 0 ? 1.0 : 0.0);
  if (v.N_res_denomRationalPoly > 0) {
    const double Nd = rational(v.N_res_denomRationalPoly, v.c_rpd, v.et_rpd, v.ed_rpd, v.ed0_rpd, v.eexp_rpd, 0.0);
    S += Nn / Nd;
  } else if (v.N_res_numRationalPoly > 0) {
    S += Nn;
  }
  return S * v.BackgroundReducingParameterForViscosity;
}

// ---- thermal conductivity ------------------------------------------------------

double BaseTransportProperties::TCX0_backgroundContribution(double d, double T, double, double) const {
  // The two unnamed parameters, kappa and beta at the call, have no part in this form. Its result
  // includes the dilute gas, which is why TransportProperties adds no dilute term for TC0.
  const HardCodedConductivityCoefficients& k = *hardCodedConductivity;
  const double Tr = T / k.reducingTemperature;
  const double dr = d / k.reducingDensity;
  double S0 = 0, S1 = 0;
  productFormSums(*hardCodedConductivity, Tr, dr, S0, S1);
  // From an exponent of 100 on, the factor is a fixed 1e10, which keeps it finite where exp would
  // eventually overflow.
  const double E = dr * S1 < 100 ? std::exp(dr * S1) : 1e10;
  return std::sqrt(Tr) / S0 * E * k.scale;
}

double BaseTransportProperties::TCX1_diluteGasContribution_numerator(double T, double cp0_R) const {
  const ThermalConductivityCoefficients& k = *transportSet()->ThermalConductivity;
  const double Tr = T / k.DiluteReducingParameterForTemperature;
  double sum = 0;
  for (int i = 0; i < k.N_diluteNumerator; ++i) {
    // Two exponent values are markers. -99 multiplies everything summed so far, so that entry must
    // follow the terms it scales; -97 adds a multiple of the dilute-gas viscosity. At cp0_R = 2.5,
    // the value of a monatomic gas, the -99 factor is 1.
    if (k.e_dn[i] == -99)
      sum *= 1 + k.c_dn[i] * molarGasConstant(*eos) * (cp0_R - 2.5);
    else if (k.e_dn[i] == -97)
      sum += k.c_dn[i] * VS1_diluteGas_frictionTheoryAndComposite(T);
    else
      sum += k.c_dn[i] * std::pow(Tr, k.e_dn[i]);
  }
  return sum;
}

double BaseTransportProperties::TCX1_diluteGasContribution_denominator(double T) const {
  const ThermalConductivityCoefficients& k = *transportSet()->ThermalConductivity;
  // No denominator terms means division by 1.
  if (k.N_diluteDenominator <= 0) return 1;
  const double Tr = T / k.DiluteReducingParameterForTemperature;
  double sum = 0;
  for (int i = 0; i < k.N_diluteDenominator; ++i) sum += k.c_dd[i] * std::pow(Tr, k.e_dd[i]);
  return sum;
}

double BaseTransportProperties::TCX1_diluteGasContribution(double, double T, double cp0_R) const {
  const ThermalConductivityCoefficients& k = *transportSet()->ThermalConductivity;
  return TCX1_diluteGasContribution_numerator(T, cp0_R) / TCX1_diluteGasContribution_denominator(T) *
         k.DiluteReducingParameterForThermalConductivity;
}

double BaseTransportProperties::TCX1_backgroundContribution(double d, double T, double, double) const {
  const ThermalConductivityCoefficients& k = *transportSet()->ThermalConductivity;
  const double Tred = k.BackgroundReducingParameterForTemperature;
  const double dred = toKgPerM3(k.BackgroundReducingParameterForDensity, molarMass(*eos));
  const double tau = T / Tred;
  const double delta = d / dred;
  double sum = 0;
  for (int i = 0; i < k.N_backgroundNumerator; ++i) {
    const double eexp = k.eexp_bn[i];
    // The marker -99 rescales the sum of the terms before it, so its place in the list matters. It
    // acts only below both the reducing temperature and the reducing density, where the cube root
    // is positive: T/Tred = 0.875 gives theta = 0.5. Otherwise the entry is skipped.
    if (std::fabs(eexp + 99) < 1e-6) {
      if (T < Tred && d < dred) {
        const double theta = std::cbrt(1 - T / Tred);
        sum /= std::exp(-1.880284 * std::pow(theta, 1.062) - 2.8526531 * std::pow(theta, 2.5) -
                        3.000648 * std::pow(theta, 4.5) - 5.251169 * std::pow(theta, 7.5) -
                        13.191869 * std::pow(theta, 12.5) - 37.553961 * std::pow(theta, 23.5));
      }
      continue;
    }
    // Other exponents below -90 are markers as well, and their entries add nothing.
    if (eexp < -90) continue;
    // Zero has to be treated apart: delta to the power 0 is 1, so the general formula would scale
    // the term by 1/e instead of leaving it alone.
    const double f = eexp == 0 ? 1.0 : std::exp(-std::pow(delta, eexp));
    sum += k.c_bn[i] * std::pow(delta, k.ed_bn[i]) * std::pow(tau, k.et_bn[i]) * f;
  }
  return sum * k.BackgroundReducingParameterForThermalConductivity;
}

// ---- critical enhancements ---------------------------------------------------------

double BaseTransportProperties::TK3_CorrelationLength(const CriticalEnhancementCoefficients& ce, double d, double T,
                                                      double kappa) const {
  // A zero-filled entry (a coefficient file without one) has no length scale.
  if (!(ce.xi0 > 0 && ce.gam0 > 0 && ce.gamma > 0 && ce.qdinvers > 0)) return 0;
  // The call below recurses just once, because Tcut itself is not above the limit. It needs a
  // compressibility at Tcut, since the one passed in belongs to T. With a reference temperature of
  // 600 K the limit is 595 K, and at 605 K the length has fallen to 1/e of its value there.
  if (ce.cutoff == 1 && T > ce.crit_T_ref - 5) {
    // Continuous at the cut-off temperature: the length there, decaying
    // over 10 K above it.
    const double Tcut = ce.crit_T_ref - 5;
    const double xiCut = TK3_CorrelationLength(ce, d, Tcut, isothermalCompressibility(*eos, d, Tcut));
    return xiCut * std::exp(-(T - Tcut) / 10);
  }
  // Compressibility at the same density and the reference temperature; scaled by crit_T_ref / T,
  // it is the background subtracted from the actual one, so that just the critical part remains.
  const double kappaR = isothermalCompressibility(*eos, d, ce.crit_T_ref);
  const double pc = eos->coefficients.CriticalPressureCalc_SI;
  const double rhoc = enhancementDensity(*eos);
  const double dchi = pc * d * d / (rhoc * rhoc) * (kappa - kappaR * ce.crit_T_ref / T) / ce.gam0;
  // A difference of zero or less means no critical part. The test also keeps a negative base away
  // from pow, and NaN fails it too.
  return dchi > 0 ? ce.xi0 * std::pow(dchi, ce.gnu / ce.gamma) : 0;
}

double BaseTransportProperties::TK3_CriticalEnhancementConductivity(const CriticalEnhancementCoefficients& ce,
                                                                    double d, double T, double etaValue, double cp,
                                                                    double kappa, double cv) const {
  const double xi = TK3_CorrelationLength(ce, d, T, kappa);
  // Ends the calculation before the divisions by y and xi. At zero density the correlation length
  // is zero as well, so the division by d is not reached either.
  if (!(xi > 0)) return 0;
  const double rhoc = enhancementDensity(*eos);
  const double y = xi / ce.qdinvers;
  const double omega = kTwoOverPi * ((cp - cv) / cp * std::atan(y) + cv / cp * y);
  const double q = y * rhoc / d;
  const double omega0 = kTwoOverPi * (1 - std::exp(-1 / (1 / y + q * q / 3)));
  // The gas constant over Avogadro's number is the Boltzmann constant. The viscosity in the
  // denominator must be in Pa s and not zero, so it has to be computed before this call.
  return molarGasConstant(*eos) / kAvogadro * d * cp * ce.r0 * T / (kSixPi * etaValue * xi) * (omega - omega0);
}

double BaseTransportProperties::NH3_CriticalEnhancementConductivity(const CriticalEnhancementCoefficients&, double d,
                                                                    double T, double, double, double,
                                                                    double) const {
  // Fixed form for ammonia around 405.4 K. Of the arguments only density and temperature are used;
  // the coefficient entry and the other properties are ignored.
  const double dT = std::fabs(T - 405.4) / 405.4;
  const double E = std::exp(17.8 * dT);
  // The density band is given in mol/l; the rest of the form works in kg/m3.
  const double dMolar = d / (1000.0 * molarMass(*eos));
  double A, r;
  bool computed = true;
  double t = dT;
  // Close to the critical temperature but outside the density band, t is held at 0.002, about 0.8
  // K, so its logarithm and negative powers stay bounded. The other factors still use the true dT.
  if (404.4 < T && T < 406.5 && (dMolar < 9.6 || dMolar > 18)) {
    t = 0.002;
  } else if (dT < 1e-20) {
    A = 1e60;
    r = 1e40;
    computed = false;
  }
  if (computed) {
    const double m = (2.18 - 0.12 / E) * 1e5;
    const double lnTerm = 16.5 * std::log(t) + 143.35;
    r = lnTerm * lnTerm;
    const double sq = std::sqrt(dT);
    A = (1 + 1.429 * sq) * (T * T * 1.656792e-23 * m * m * 4.23e-9 / std::pow(t, 1.24)) /
        ((1.34e-10 / std::pow(t, 0.63)) * (1 + sq) * ((1.6 * dT + 2.6) * 1e-5 * 18.849539999999998)) *
        std::exp(-36 * dT * dT) * r;
  }
  // At low density the term falls to zero with the square of d. Both forms meet at d = 141 kg/m3,
  // because 141 squared is 19881 and (141 - 225.6) squared is 7157.16.
  if (d / eos->coefficients.CriticalDensityCalc_SI < 0.6) return A / (r + 7157.159999999999) * d * d / 19881;
  return A / ((d - 225.6) * (d - 225.6) + r);
}

// ---- extended corresponding states -------------------------------------------------

double BaseTransportProperties::PSI(double Tr, double dr) const {
  // Correction to the density at which the reference viscosity is read. At zero density the
  // density factor is taken as 1, so a negative exponent cannot give infinity. CHI does the same
  // for the conductivity.
  const ECSCoefficients& e = *transportSet()->ExtendedCorrespondingStates;
  double sum = 0;
  for (int i = 0; i < e.N_psi; ++i)
    sum += e.c_psi[i] * std::pow(Tr, e.e_Tr_psi[i]) * (dr > 0 ? std::pow(dr, e.e_dr_psi[i]) : 1.0);
  return sum;
}

double BaseTransportProperties::CHI(double Tr, double dr) const {
  const ECSCoefficients& e = *transportSet()->ExtendedCorrespondingStates;
  double sum = 0;
  for (int i = 0; i < e.N_chi; ++i)
    sum += e.c_chi[i] * std::pow(Tr, e.e_Tr_chi[i]) * (dr > 0 ? std::pow(dr, e.e_dr_chi[i]) : 1.0);
  return sum;
}

double BaseTransportProperties::FINT(double T) const {
  const ECSCoefficients& e = *transportSet()->ExtendedCorrespondingStates;
  // A negative count selects the constant. It is the factor 1.32 times 1e-3; the caller's division
  // by 1000 supplies the rest of the conversion from micropascal seconds. A count of zero gives 0,
  // which removes the internal part.
  if (e.N_fint < 0) return 0.00132;
  double sum = 0;
  for (int i = 0; i < e.N_fint; ++i) sum += e.c_fint[i] * std::pow(T, e.e_fint[i]);
  return sum;
}

// Finds the state of the reference fluid with the given residual energy and compressibility
// factor, using Newton steps in tau and delta. T0 and d0 hold the starting guess on entry and the
// last iterate on return, converged or not. The result is the iteration count, 801 when the limit
// ran out.
int BaseTransportProperties::CONFTD(double alphaR, double Z, double& T0, double& d0) const {
  const HelmholtzEquationOfState& ref = *referenceEquationOfState;
  const double Tred0 = reducingTemperature(ref);
  const double dred0 = reducingDensity(ref);
  const double rhoc0 = ref.coefficients.CriticalDensityCalc_SI;
  double tau = Tred0 / T0;
  double delta = d0 / dred0;
  int iteration = 1;
  for (; iteration <= 800; ++iteration) {
    const Residual r = residualAt(ref, delta, tau);
    // This sum is the slope of pressure over density at constant temperature, divided by RT.
    // Negative means a mechanically unstable state, where a Newton step could lead to the wrong
    // root. These moves count as iterations too.
    if (1 + 2 * delta * r.ar_d + delta * delta * r.ar_dd < 0) {
      // Inside the spinodal: move out on the side the density says.
      if (rhoc0 < delta * dred0)
        delta *= 1.04;
      else
        tau *= 0.96;
      continue;
    }
    const double e1 = alphaR - r.ar;
    const double e2 = Z - 1 - delta * r.ar_d;
    if (std::fabs(e1) + std::fabs(e2) < 1e-10) break;
    // a and b are the derivatives of delta * ar_d by delta and by tau. With ar_t and ar_d they
    // form the Jacobian of the two equations, and D is its determinant.
    const double a = r.ar_d + delta * r.ar_dd;
    const double b = delta * r.ar_dt;
    const double D = r.ar_t * a - r.ar_d * b;
    double dTau, dDelta;
    // With a nearly singular Jacobian the step is a fixed 5 percent nudge, tau up and delta down,
    // instead of a division by almost zero.
    if (std::fabs(D) < 1e-16) {
      dTau = 0.05 * tau;
      dDelta = -0.05 * delta;
    } else {
      dTau = (a * e1 - r.ar_d * e2) / D;
      dDelta = (r.ar_t * e2 - b * e1) / D;
    }
    // Each step is limited to 20 percent of the current value, so tau and delta stay positive:
    // from tau = 1, a step of -3 leads to 0.8.
    tau += std::copysign(std::min(std::fabs(dTau), 0.2 * tau), dTau);
    delta += std::copysign(std::min(std::fabs(dDelta), 0.2 * delta), dDelta);
    // Judges the steps before limiting, so a shortened step is not mistaken for convergence.
    if (std::fabs(dTau) + std::fabs(dDelta) < 1e-10) break;
  }
  T0 = Tred0 / tau;
  d0 = delta * dred0;
  return iteration;
}

double BaseTransportProperties::ExtendedCorrespondingStates(double T, double d, double* etaOut,
                                                            double* lambdaOut, bool* outsideReference) const {
  // Without a usable reference the viscosity is -1. The conductivity is set to -1 only if it is
  // ECS as well, because another model computes its own.
  if (ecsUnsupported || referenceEquationOfState == nullptr || referenceTransport == nullptr) {
    *etaOut = -1;
    if (conductivityModel == CONDUCTIVITY_ECS) *lambdaOut = -1;
    return -1;
  }
  const HelmholtzEquationOfState& ref = *referenceEquationOfState;
  const HelmholtzCoefficients& own = eos->coefficients;
  const HelmholtzCoefficients& rc = ref.coefficients;
  const double M = own.MolarMass_SI, M0 = rc.MolarMass_SI;
  const double Tc = own.CriticalTemperatureCalc_SI, Tc0 = rc.CriticalTemperatureCalc_SI;
  const double rhoc = own.CriticalDensityCalc_SI, rhoc0 = rc.CriticalDensityCalc_SI;
  const double pc0 = rc.CriticalPressureCalc_SI;

  const Residual r = residualAt(*eos, d / reducingDensity(*eos), reducingTemperature(*eos) / T);
  const double Z = 1 + d / reducingDensity(*eos) * r.ar_d;
  // First guess from equal reduced temperature and density. It is used as it stands in the first
  // branch below and as the start of the iteration in the second.
  double T0 = T * Tc0 / Tc;
  double d0 = d * rhoc0 / rhoc;
  double f, h;
  // Both pressures in Pa: the ideal-gas-like estimate of the conformal state.
  if (Z > 0.3 && 1.1 * pc0 > kEcsGasConstant * Z * T0 * d0 / M0 && rhoc0 > d0) {
    // The same ratios as in the other branch with the guess put in: T/T0 becomes Tc/Tc0 and d0/d
    // becomes rhoc0/rhoc. Written this way there is no division by d, which matters at zero
    // density.
    f = Tc / Tc0;
    h = (rhoc0 / rhoc) * (M / M0);
  } else {
    CONFTD(r.ar, Z, T0, d0);
    f = T / T0;
    h = (d0 / d) * (M / M0);
  }
  const ECSCoefficients& e = *transportSet()->ExtendedCorrespondingStates;
  const double psi = e.N_psi > 0 ? PSI(T / Tc, d / rhoc) : 1.0;
  // With psi = 1 this is exactly d0; psi shifts the density at which the reference viscosity is
  // evaluated, not the temperature.
  const double d0eta = psi * h * d * M0 / M;
  if (outsideReference != nullptr) {
    // The value stays the form's; the caller says that it extrapolates the
    // reference fluid (colder than its triple point or denser than its range).
    const RealPartCoefficients& rrp = rc.selectedEquationOfState->RealPart;
    // The flag is only ever raised here, so the caller has to clear it beforehand.
    if (T0 < rrp.TripleTemperature || (rrp.DensityMax_SI > 0 && d0eta > rrp.DensityMax_SI))
      *outsideReference = true;
  }
  const double kappa0 = isothermalCompressibility(ref, d0eta, T0);
  const double etaBackground = referenceTransport->etaB(d0eta, T0, kappa0);
  const double eta0 = VS0_diluteGas_HardCoded(T) * 1e-6;
  // Shared scaling factor of both properties. The mass ratio enters in opposite ways: a heavier
  // fluid gets a higher background viscosity and a lower background conductivity.
  const double hFactor = std::pow(h, -2.0 / 3.0);
  *etaOut = eta0 + std::sqrt(f * M / M0) * hFactor * etaBackground;
  // The return value depends on the model: viscosity when only that is ECS, otherwise the
  // conductivity from the end of the function.
  if (conductivityModel != CONDUCTIVITY_ECS) return *etaOut;

  const double chi = e.N_chi > 0 ? CHI(T / Tc, d / rhoc) : 1.0;
  const double lambdaB = referenceTransport->TCX1_backgroundContribution(chi * h * d * M0 / M, T0, 0, 0);
  const double eta0Micro = eta0 * 1e6;
  // Translational part of the dilute gas, 15/4 R eta0 / M. The constant is 15 times 8.314472
  // divided by 1000, and the 1000 in the denominator completes the conversion from micropascal
  // seconds.
  const double lambdaStar = 0.12471708 * eta0Micro / (4 * 1000 * M);
  double cp = 0, kappa = 0, cv = 0, cp0_R = 0;
  eos->getState(d, T, nullptr, nullptr, nullptr, &cp, nullptr, &kappa, nullptr, nullptr, nullptr, &cv, &cp0_R,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const double lambdaNC = FINT(T) * eta0Micro / (1000 * M) * (cp0_R - 2.5) * kEcsGasConstant +
                          std::sqrt(f / (M / M0)) * hFactor * lambdaB + lambdaStar;
  // Needs *etaOut in Pa s, as set above. The sum below limits this part to lambdaNC, so the
  // enhancement at most doubles the result: 0.05 with a critical part of 0.3 gives 0.1.
  const double lambdaC =
      hasCriticalEnhancement
          ? TK3_CriticalEnhancementConductivity(criticalEnhancementEntry, d, T, *etaOut, cp, kappa, cv)
          : 0.0;
  *lambdaOut = lambdaNC + std::min(lambdaNC, lambdaC);
  return *lambdaOut;
}

// ---- model selection -------------------------------------------------------------------

TransportPropertiesCData::TransportPropertiesCData(const HelmholtzEquationOfState& equationOfState,
                                                   CallbackFunctions* callbackFunctions)
    : BaseTransportProperties(equationOfState) {
  build(callbackFunctions, true);
}

TransportPropertiesCData::TransportPropertiesCData(const HelmholtzEquationOfState& equationOfState,
                                                   CallbackFunctions* callbackFunctions, bool allowEcs)
    : BaseTransportProperties(equationOfState) {
  build(callbackFunctions, allowEcs);
}

// Own correlations are chosen first and ECS fills what is left. Failures in the ECS set-up drop or
// disable just the borrowed models, so a correlation of the fluid itself remains usable.
void TransportPropertiesCData::build(CallbackFunctions* callbackFunctions, bool allowEcs) {
  const char* const kFunction = "TransportPropertiesCData::TransportPropertiesCData";
  const TransportCoefficientsSet* set = eos->isInitialized() ? transportSet() : nullptr;
  if (set == nullptr) return;
  if (set->CriticalEnhancement != nullptr) {
    // A copy, so the default values filled in further down do not alter the fluid's record.
    criticalEnhancementEntry = *set->CriticalEnhancement;
    hasCriticalEnhancement = true;
  }
  // VS0 and TC0 are fixed forms only the water object fills; a record that
  // names them for another fluid has no such form here.
  if (set->Viscosity != nullptr && set->Viscosity->BaseModel == VISCOSITY_VS1) viscosityModel = VISCOSITY_VS1;
  const ECSCoefficients* ecs = set->ExtendedCorrespondingStates;
  const bool ecsEntry = ecs != nullptr && sameCode(ecs->BaseModel, "ECS");
  const char* ecsCode = ecs != nullptr ? ecs->CriticalEnhancement : nullptr;
  // ECS viscosity is a fallback for a fluid without VS1. The code NH3 is accepted for the
  // conductivity below but not here.
  if (viscosityModel == VISCOSITY_NONE && ecsEntry && (sameCode(ecsCode, "TK3") || sameCode(ecsCode, "NUL")))
    viscosityModel = VISCOSITY_ECS;
  if (const ThermalConductivityCoefficients* k = set->ThermalConductivity; k != nullptr && k->ModelName != nullptr) {
    if (k->BaseModel == CONDUCTIVITY_TC1) conductivityModel = CONDUCTIVITY_TC1;
    if (sameCode(k->CriticalEnhancement, "TK3")) criticalEnhancementModel = ENHANCEMENT_TK3;
    if (sameCode(k->CriticalEnhancement, "NH3")) criticalEnhancementModel = ENHANCEMENT_NH3;
  }
  if (ecsCode == nullptr) {
    if (viscosityModel == VISCOSITY_ECS) viscosityModel = VISCOSITY_NONE;
    return;
  }
  if (conductivityModel == CONDUCTIVITY_NONE && ecsEntry &&
      (sameCode(ecsCode, "TK3") || sameCode(ecsCode, "NH3") || sameCode(ecsCode, "NUL")))
    conductivityModel = CONDUCTIVITY_ECS;
  const bool usesEcs = viscosityModel == VISCOSITY_ECS || conductivityModel == CONDUCTIVITY_ECS;
  // An entry without a base model counts as missing and gets these general values too. They give
  // the correlation length an exponent of 0.63 / 1.239, about 0.51, and a reference temperature of
  // 1.5 times the reducing one, so 600 K for 400 K.
  if (sameCode(ecsCode, "NUL") && usesEcs && (!hasCriticalEnhancement || criticalEnhancementEntry.BaseModel == nullptr)) {
    if (!hasCriticalEnhancement) {
      criticalEnhancementEntry = CriticalEnhancementCoefficients{};
      ownsCriticalEnhancement = true;
      hasCriticalEnhancement = true;
    }
    CriticalEnhancementCoefficients& ce = criticalEnhancementEntry;
    ce.gnu = 0.63;
    ce.gamma = 1.239;
    ce.r0 = 1.03;
    ce.z = 0.063;
    ce.c = 1.0;
    ce.xi0 = 1.94e-10;
    ce.gam0 = 0.0496;
    ce.qdinvers = 5e-10;
    ce.crit_T_ref = 1.5 * reducingTemperature(*eos);
  }
  if (!usesEcs) return;

  // Resets only the models that were set to ECS; a VS1 or TC1 choice survives.
  auto dropEcs = [this]() {
    if (viscosityModel == VISCOSITY_ECS) viscosityModel = VISCOSITY_NONE;
    if (conductivityModel == CONDUCTIVITY_ECS) conductivityModel = CONDUCTIVITY_NONE;
  };
  const char* fluidName = eos->coefficients.fluidName != nullptr ? eos->coefficients.fluidName : "";
  if (!allowEcs) {
    // A reference fluid that itself maps onto another one: following it
    // could come back to the fluid that asked, so the chain ends here.
    KORVELLA_ERROR(callbackFunctions, kFunction, -2,
                   "The reference fluid %s of the extended corresponding states has no correlation of its own; "
                   "its transport properties are not available.\n",
                   fluidName);
    dropEcs();
    return;
  }
  auto reference = std::make_unique<HelmholtzEquationOfStateVLE>(
      ecs->mediumName != nullptr ? ecs->mediumName : "", ecs->eosModel != nullptr ? ecs->eosModel : "", false, 300,
      callbackFunctions);
  if (!reference->isInitialized()) {
    dropEcs();
    return;
  }
  // The new object points to *reference. That equation lives on the heap, so the pointer stays
  // valid when its unique_ptr is moved into the member below. Passing false keeps the reference
  // from loading a reference of its own.
  auto refTransport =
      std::unique_ptr<TransportPropertiesCData>(new TransportPropertiesCData(*reference, callbackFunctions, false));
  const bool refViscosity = refTransport->viscosityModel == VISCOSITY_VS1;
  const bool refConductivity = refTransport->conductivityModel == CONDUCTIVITY_TC1;
  if (!refViscosity || (conductivityModel == CONDUCTIVITY_ECS && !refConductivity)) {
    // The ECS viscosity is also the input of the ECS conductivity.
    KORVELLA_ERROR(callbackFunctions, kFunction, -2,
                   "The reference fluid %s lacks the viscosity or conductivity correlation the extended "
                   "corresponding states of %s need; those transport properties are not available.\n",
                   ecs->mediumName != nullptr ? ecs->mediumName : "", fluidName);
    dropEcs();
    return;
  }
  auto viscosity = std::make_unique<HardCodedViscosityCoefficients>();
  viscosity->sigma = ecs->LJ_sigma;
  viscosity->epsilonOverK = ecs->LJ_epskappa;
  // Flag 0 estimates both parameters from the reference fluid. Reducing temperatures of 450 K
  // against 300 K raise an energy parameter of 200 K to 300 K, and a reference with eight times
  // the molar density doubles sigma. Other flags keep the record's values.
  if (ecs->LJ_flag == 0) {
    const ViscosityCoefficients& rv = *refTransport->transportSet()->Viscosity;
    viscosity->epsilonOverK = reducingTemperature(*eos) / reducingTemperature(*reference) * rv.LJ_epskappa;
    // The molecular volume scales with the inverse molar density.
    const double molarRatio = reference->coefficients.selectedEquationOfState->RealPart.ReducingParameterForDensity /
                              eos->coefficients.selectedEquationOfState->RealPart.ReducingParameterForDensity;
    viscosity->sigma = rv.LJ_sigma * std::cbrt(molarRatio);
  } else if (ecs->LJ_flag == 2) {
    KORVELLA_ERROR(callbackFunctions, kFunction, -2,
                   "Estimating the Lennard-Jones parameters of %s (LJ_flag 2) is not implemented; its "
                   "transport properties are not available.\n",
                   fluidName);
    // Unlike dropEcs, this leaves the models set to ECS, so evaluation ends in -1 and not in the
    // tiny value of a missing model.
    ecsUnsupported = true;
  }
  // Handed over together at the very end, after all early returns, so a dropped ECS set-up leaves
  // no half-filled reference behind.
  hardCodedViscosity = std::move(viscosity);
  referenceEquationOfState = std::move(reference);
  referenceTransport = std::move(refTransport);
}

}  // namespace Korvella::Helmholtz
