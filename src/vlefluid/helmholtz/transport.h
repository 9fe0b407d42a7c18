// Viscosity, thermal conductivity and surface tension of one Helmholtz fluid
// from the correlation forms its coefficient record names: VS0/VS1 viscosity,
// TC0/TC1 conductivity, the TK3 and NH3 critical enhancements, extended
// corresponding states (ECS) on a reference fluid, and the ST1 surface tension.
//
// Inputs and outputs are SI (kg/m3, K, Pa s, W/(m K)); inside the viscosity
// correlations values are carried in µPa s.
#pragma once

#include <memory>

#include "foundation/callback_functions.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/saturation_solver.h"

namespace Korvella::Helmholtz {

// Fixed-structure viscosity (VS0): the water formulation, or, for an ECS
// fluid, only the Lennard-Jones parameters of its own dilute-gas term.
struct HardCodedViscosityCoefficients {
  int nDilute = 0;
  const double* diluteCoefficients = nullptr;
  const double* diluteExponents = nullptr;
  int nResidual = 0;
  const double* residualCoefficients = nullptr;
  const double* residualTauExponents = nullptr;
  const double* residualDeltaExponents = nullptr;
  double reducingTemperature = -1e300;  // K
  double reducingDensity = -1e300;      // kg/m3
  double scale = -1e300;                // factor of the residual product
  double sigma = 0;                     // Lennard-Jones collision diameter, nm
  double epsilonOverK = 0;              // K
  double chapmanEnskogConstant = 0.026692;
  double diluteDivisor = 1;
  const char* modelName = "";
  const char* literatureReference = "";
};

// Fixed-structure conductivity (TC0): the water formulation. The critical
// enhancement always comes from the critical-enhancement form.
struct HardCodedConductivityCoefficients {
  int nDilute = 0;
  int nResidual = 0;
  const double* diluteCoefficients = nullptr;
  const double* diluteExponents = nullptr;
  const double* residualCoefficients = nullptr;
  const double* residualTauExponents = nullptr;
  const double* residualDeltaExponents = nullptr;
  double reducingTemperature = 0;  // K
  double reducingDensity = 0;      // kg/m3
  double scale = 0;                // W/(m K)
  const char* modelName = "";
  const char* literatureReference = "";
  bool criticalTermSeparate = true;
};

// Dimensionless factor on the VS0 viscosity (water's critical enhancement).
using ViscosityCriticalFactor = double (*)(const HelmholtzEquationOfState& eos, double d, double T, double kappa);

enum ViscosityModel : int { VISCOSITY_NONE = 0, VISCOSITY_VS0 = 1, VISCOSITY_VS1 = 2, VISCOSITY_ECS = 3 };
enum ConductivityModel : int {
  CONDUCTIVITY_NONE = 0,
  CONDUCTIVITY_TC0 = 1,
  CONDUCTIVITY_TC1 = 2,
  CONDUCTIVITY_ECS = 3
};
enum CriticalEnhancementModel : int { ENHANCEMENT_TK3_DEFAULT = 0, ENHANCEMENT_TK3 = 1, ENHANCEMENT_NH3 = 2 };

class BaseTransportProperties {
 public:
  // eos is not owned and must outlive the object.
  explicit BaseTransportProperties(const HelmholtzEquationOfState& eos);
  virtual ~BaseTransportProperties();
  BaseTransportProperties(const BaseTransportProperties&) = delete;
  BaseTransportProperties& operator=(const BaseTransportProperties&) = delete;

  // Writes the viscosity to *etaOut and the conductivity to *lambdaOut
  // (1e-20 where the fluid has no form; -1 where a form failed). Returns the
  // conductivity when a TC0 or TC1 form ran, 1e-20 without viscosity form.
  // outsideReference (may be NULL) is set when an extended-corresponding-
  // states form mapped the state outside its reference fluid's range.
  double TransportProperties(double d, double T, double cp, double beta, double kappa, double cv, double cp0_R,
                             double* etaOut, double* lambdaOut, bool* outsideReference = nullptr) const;
  // Surface tension times 1e6 (so N/m after the caller's factor 1e-6); -1
  // without a correlation, 0 at or above its reducing temperature.
  double SurfaceTension(double T) const;
  // The surface tension in N/m: -1 without a correlation, and never below 0,
  // where a published sum dips below it just under its critical temperature
  // (sulfur hexafluoride's at 0.999 Tc).
  double surfaceTensionSI(double T) const;

  double ExtendedCorrespondingStates(double T, double d, double* etaOut, double* lambdaOut,
                                     bool* outsideReference = nullptr) const;
  // Conformal reference state for a target alphar and Z, from and into (T0, d0).
  // Returns the number of iterations used (801 when it did not converge).
  int CONFTD(double alphaR, double Z, double& T0, double& d0) const;
  double PSI(double Tr, double dr) const;
  double CHI(double Tr, double dr) const;
  double FINT(double T) const;

  double etaB(double d, double T, double kappa) const;
  double eta(double d, double T, double kappa) const;

  double VS0_diluteGas_HardCoded(double T) const;
  double VS0_diluteGas_denominator(int i, int j, double T) const;
  double VS0_residualViscosity(double d, double T, double kappa) const;
  double VS1_diluteGas_denominator(double T) const;
  double VS1_diluteGas_frictionTheoryAndComposite(double T) const;
  double VS1_initialDensityDependence(double T) const;
  double VS1_residualViscosity(double d, double T) const;
  double TCX0_backgroundContribution(double d, double T, double kappa, double beta) const;
  double TCX1_diluteGasContribution_numerator(double T, double cp0_R) const;
  double TCX1_diluteGasContribution_denominator(double T) const;
  double TCX1_diluteGasContribution(double d, double T, double cp0_R) const;
  double TCX1_backgroundContribution(double d, double T, double kappa, double beta) const;
  double TK3_CorrelationLength(const CriticalEnhancementCoefficients& ce, double d, double T, double kappa) const;
  double TK3_CriticalEnhancementConductivity(const CriticalEnhancementCoefficients& ce, double d, double T,
                                             double eta, double cp, double kappa, double cv) const;
  double NH3_CriticalEnhancementConductivity(const CriticalEnhancementCoefficients& ce, double d, double T,
                                             double eta, double cp, double kappa, double cv) const;

  // The critical-enhancement entry this object evaluates: its own copy of
  // the fluid's entry (or of the defaults), null when there is none.
  const CriticalEnhancementCoefficients* criticalEnhancement() const {
    return hasCriticalEnhancement ? &criticalEnhancementEntry : nullptr;
  }
  const HelmholtzEquationOfState& equationOfState() const { return *eos; }

  int conductivityModel = CONDUCTIVITY_NONE;
  int criticalEnhancementModel = ENHANCEMENT_TK3_DEFAULT;
  std::unique_ptr<HardCodedConductivityCoefficients> hardCodedConductivity;
  int viscosityModel = VISCOSITY_NONE;
  std::unique_ptr<HardCodedViscosityCoefficients> hardCodedViscosity;
  ViscosityCriticalFactor viscosityCriticalFactor = nullptr;
  std::unique_ptr<BaseTransportProperties> referenceTransport;
  std::unique_ptr<HelmholtzEquationOfStateVLE> referenceEquationOfState;

 protected:
  const TransportCoefficientsSet* transportSet() const { return eos->coefficients.TransportProperties; }
  double criticalTerm(double d, double T, double eta, double cp, double kappa, double cv) const;
  double isothermalCompressibility(const HelmholtzEquationOfState& e, double d, double T) const;

  const HelmholtzEquationOfState* eos;
  // A private copy: models modify it (water constants, ECS defaults), and
  // the coefficient set may be shared with the compiled-in data.
  CriticalEnhancementCoefficients criticalEnhancementEntry{};
  bool hasCriticalEnhancement = false;
  // The ECS Lennard-Jones estimate by the fluid's own method is not
  // available; such a fluid reports it once and gives failed values.
  bool ecsUnsupported = false;
};

// Transport object of every Helmholtz fluid but water: the forms are chosen
// from the fluid's coefficient record; ECS builds the reference fluid.
class TransportPropertiesCData : public BaseTransportProperties {
 public:
  TransportPropertiesCData(const HelmholtzEquationOfState& eos, CallbackFunctions* callbackFunctions);
  ~TransportPropertiesCData() override = default;

  // The object made the default critical-enhancement entry itself.
  bool ownsCriticalEnhancement = false;

 private:
  // allowEcs false builds a reference fluid's object: an ECS form there
  // would chain one reference onto another, which is refused.
  TransportPropertiesCData(const HelmholtzEquationOfState& eos, CallbackFunctions* callbackFunctions,
                           bool allowEcs);
  void build(CallbackFunctions* callbackFunctions, bool allowEcs);
};

// Transport object of water: the IAPWS 2008 viscosity and 2011 conductivity.
class TransportPropertiesWater : public BaseTransportProperties {
 public:
  explicit TransportPropertiesWater(const HelmholtzEquationOfState& eos);
  ~TransportPropertiesWater() override = default;
};

// Water's critical-enhancement factor of the viscosity and its correlation
// length (m); d in kg/m3, T in K, kappa the isothermal compressibility (1/Pa).
double eta_c2_Water(const HelmholtzEquationOfState& eos, double d, double T, double kappa);
double xi_Water(const HelmholtzEquationOfState& eos, double d, double T, double kappa);
// The Y function of the enhancement at a correlation length xi (m).
double Y_Water(double xi);

void setCoefficients(int n, const double* source, double* target);
void clearCoefficients(int n, double* target);

}  // namespace Korvella::Helmholtz
