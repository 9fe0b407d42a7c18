// Water: the IAPWS 2008 viscosity with its critical enhancement and the IAPWS
// 2011 thermal conductivity, evaluated through the fixed forms VS0 and TC0.
#include <algorithm>
#include <cmath>

#include "vlefluid/helmholtz/generated/water_transport_coefficients.h"
#include "vlefluid/helmholtz/transport.h"

namespace Korvella::Helmholtz {

namespace {

constexpr double kTstar = 647.096;  // K
constexpr double kRhoStar = 322.0;  // kg/m3
constexpr double kPstar = 2.2064e7;  // Pa
constexpr double kTR = 970.644;     // K, 1.5 T*

// The length is deduced from the array type, so term counts follow the generated tables, and a
// bare pointer does not compile here. Only coefficient tables are counted; each exponent table
// must have at least as many entries.
template <int N>
constexpr int count(const double (&)[N]) {
  return N;
}

}  // namespace

// The length follows from how far the compressibility at T exceeds that at the reference
// temperature, taken at the same density. It costs one extra evaluation of the equation of state
// per call.
double xi_Water(const HelmholtzEquationOfState& eos, double d, double T, double kappa) {
  // From 970.644 K upwards the reference temperature is T itself, so with kappa from the same
  // equation of state the difference below vanishes and no enhancement is left.
  const double TR = std::max(T, kTR);
  double kappaR = 0;
  eos.getState(d, TR, nullptr, nullptr, nullptr, nullptr, nullptr, &kappaR, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Dimensionless: (d/rho*)² times p* in Pa times a compressibility in 1/Pa. The reference part is
  // weighted by TR/T, which is 1.5 at T = 647.096 K.
  const double dchi = (d / kRhoStar) * (d / kRhoStar) * kPstar * (kappa - kappaR * TR / T);
  // A negative base with a fractional exponent would make pow return NaN, so such states get zero
  // length.
  if (dchi < 0) return 0;
  // The exponent is 0.63/1.239, the gnu and gamma set in the constructor. At dchi = 0.06 the
  // length is exactly 1.3e-10 m.
  return 1.3e-10 * std::pow(dchi / 0.06, 0.5084745762711864);
}

double Y_Water(double xi) {
  // The factors are 1/(1.1e-9 m) and 1/(1.9e-9 m), so qD and qC are dimensionless.
  const double qD = xi * 909090909.0909091;
  const double qC = xi * 526315789.4736842;
  // The closed form below divides by powers of qC up to the third, so near zero it loses its
  // digits to cancellation and at xi = 0 it is 0/0. The series gives 0 there.
  if (xi < 3.734351887e-10)
    return 0.2 * qC * std::pow(qD, 5) * (1 - qC + qC * qC - 1.5178571428571428 * qD * qD);
  const double psiD = std::acos(1 / std::sqrt(1 + qD * qD));
  const double w = std::sqrt(std::fabs((qC - 1) / (qC + 1))) * std::tan(psiD / 2);
  // The branch changes at xi = 1.9e-9 m: 3.8e-9 m gives qC = 2 and the logarithm, 1e-9 m gives qC
  // = 0.526 and the arctangent. Both factors of w are below 1 for qC > 1, which keeps the
  // logarithm's argument positive.
  const double L = qC > 1 ? std::log((1 + w) / (1 - w)) : 2 * std::atan(std::fabs(w));
  return std::sin(3 * psiD) / 12 - std::sin(2 * psiD) / (4 * qC) + (1 - 1.25 * qC * qC) * std::sin(psiD) / (qC * qC) -
         ((1 - 1.5 * qC * qC) * psiD - std::pow(std::fabs(qC * qC - 1), 1.5) * L) / (qC * qC * qC);
}

double eta_c2_Water(const HelmholtzEquationOfState& eos, double d, double T, double kappa) {
  // Written as a negation so that a NaN density also returns the neutral factor 1; the test on xi
  // below works the same way.
  if (!(d > 1e-12)) return 1;
  const double xi = xi_Water(eos, d, T, kappa);
  if (!(xi > 0)) return 1;
  return std::exp(0.068 * Y_Water(xi));
}

// Only fills the model fields that the base class evaluates. The coefficient tables are referenced
// through raw pointers, not copied, so they must outlive this object.
TransportPropertiesWater::TransportPropertiesWater(const HelmholtzEquationOfState& equationOfState)
    : BaseTransportProperties(equationOfState) {
  conductivityModel = CONDUCTIVITY_TC0;
  criticalEnhancementModel = ENHANCEMENT_TK3_DEFAULT;
  auto k = std::make_unique<HardCodedConductivityCoefficients>();
  k->nDilute = count(water::kConductivityDilute);
  k->nResidual = count(water::kConductivityResidual);
  k->diluteCoefficients = water::kConductivityDilute;
  k->diluteExponents = water::kConductivityDiluteExponents;
  k->residualCoefficients = water::kConductivityResidual;
  k->residualTauExponents = water::kConductivityResidualTau;
  k->residualDeltaExponents = water::kConductivityResidualDelta;
  k->reducingTemperature = kTstar;
  k->reducingDensity = kRhoStar;
  k->scale = 0.001;
  k->modelName = "TC0: thermal conductivity of ordinary water substance (IAPWS 2011)";
  k->literatureReference =
      "IAPWS R15-11, Release on the IAPWS Formulation 2011 for the Thermal Conductivity of Ordinary Water "
      "Substance";
  k->criticalTermSeparate = true;
  hardCodedConductivity = std::move(k);

  // The enhancement constants of the 2011 release, on this object's own copy
  // of the entry (cutoff and the rest as the record has them).
  const TransportCoefficientsSet* set = transportSet();
  // The record has to be copied before the constants are set, or it would overwrite them. Without
  // a record, the fields not set below keep their zero initial values.
  if (set != nullptr && set->CriticalEnhancement != nullptr) criticalEnhancementEntry = *set->CriticalEnhancement;
  hasCriticalEnhancement = true;
  CriticalEnhancementCoefficients& ce = criticalEnhancementEntry;
  ce.ModelName = "simplified thermal conductivity critical enhancement of Olchowy & Sengers";
  ce.LiteratureReference =
      "IAPWS R15-11, Release on the IAPWS Formulation 2011 for the Thermal Conductivity of Ordinary Water "
      "Substance";
  // xi_Water has the values of gnu, gamma, xi0 and gam0 written into its own formula, so a change
  // here reaches the conductivity but not the viscosity factor.
  ce.gnu = 0.63;
  ce.gamma = 1.239;
  ce.r0 = 1.01;
  ce.xi0 = 1.3e-10;
  ce.gam0 = 0.06;
  ce.qdinvers = 4e-10;
  ce.crit_T_ref = kTR;

  viscosityModel = VISCOSITY_VS0;
  auto v = std::make_unique<HardCodedViscosityCoefficients>();
  v->nDilute = count(water::kViscosityDilute);
  v->diluteCoefficients = water::kViscosityDilute;
  v->diluteExponents = water::kViscosityDiluteExponents;
  v->nResidual = count(water::kViscosityResidual);
  v->residualCoefficients = water::kViscosityResidual;
  v->residualTauExponents = water::kViscosityResidualTau;
  v->residualDeltaExponents = water::kViscosityResidualDelta;
  v->reducingTemperature = kTstar;
  v->reducingDensity = kRhoStar;
  v->scale = 100;
  v->sigma = 0.2641;
  v->epsilonOverK = 809.1;
  v->chapmanEnskogConstant = 0.026692;
  v->diluteDivisor = 1;
  v->modelName = "VS0: viscosity of ordinary water substance (IAPWS 2008)";
  v->literatureReference =
      "IAPWS R12-08, Release on the IAPWS Formulation 2008 for the Viscosity of Ordinary Water Substance";
  hardCodedViscosity = std::move(v);
  // The member is a plain function pointer, so the lambda can capture nothing and the equation of
  // state must arrive as an argument.
  viscosityCriticalFactor = [](const HelmholtzEquationOfState& e, double d, double T, double kappa) {
    return eta_c2_Water(e, d, T, kappa);
  };
}

}  // namespace Korvella::Helmholtz
