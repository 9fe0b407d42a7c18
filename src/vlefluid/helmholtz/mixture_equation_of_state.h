// The multi-fluid Helmholtz-energy equation of state of water + ammonia: the
// two pure-fluid equations (water, and the 1993 ammonia equation the mixture
// was fitted with) combined through composition-dependent reducing functions
// and a 14-term departure function.
//
// The equation object holds constants only. Everything one evaluation leaves
// behind (the last inputs and results, the density solver) lives in a
// MixtureEvaluation that the caller owns and passes in, so two objects of one
// medium can compute on two threads and an evaluation allocates nothing.
//
// Compositions are the two mass fractions, water first; both entries are read.
// SI throughout (K, kg/m3, Pa, kg/mol, m3/mol, per kg).
#pragma once

#include <memory>

#include "numerics/newton.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"

namespace Korvella::Helmholtz {
struct StatePointData;
class HelmholtzEquationOfStateVLE;
class HelmholtzSplineInterpolationForSaturationProperties;
}  // namespace Korvella::Helmholtz

namespace Korvella {
class RefpropModel;
}

namespace Korvella::HelmholtzMixture {

inline constexpr int kDepartureTerms = 14;
// Departure terms: a tau^t delta^d exp(-delta^e) (term 1 without the
// exponential), terms 7-13 times x_a, term 14 times x_a^2.
extern const double a_AMWA[kDepartureTerms];
extern const double t_AMWA[kDepartureTerms];
extern const double d_AMWA[kDepartureTerms];
extern const int e_AMWA[kDepartureTerms];

// Puts a pure fluid's saturation table on the fluid's default reference
// state, as the pure-fluid model does, so that a model built on the table
// gives that model's h and s.
void applyDefaultReferenceState(Helmholtz::HelmholtzEquationOfStateVLE& eos,
                                Helmholtz::HelmholtzSplineInterpolationForSaturationProperties& table,
                                VLEFluidMixtureCache* cache);

class HelmholtzMixtureEquationOfState;
struct MixtureEvaluation;

// What the density solver's residual needs besides the density.
struct DensityTarget {
  double p;
  double T;
  const double* xi;
  MixtureEvaluation* evaluation;
};
using DensitySolver = CNewNewton<HelmholtzMixtureEquationOfState, DensityTarget>;

// Order of the six stored reduced Helmholtz quantities.
enum AlphaIndex : int { A_VALUE, A_TAU, A_DELTA, A_TAUTAU, A_DELTADELTA, A_DELTATAU, A_COUNT };

// One caller's evaluation state: the inputs and results of its last
// free-energy evaluation and its density solver.
struct MixtureEvaluation {
  double lastT = 1e-9;
  double lastRho = 1e-9;
  double lastXi[2] = {-1, -1};
  double M = 0;        // molar mass, kg/mol
  double Rs = 0;       // specific gas constant, J/(kg K)
  double V = 0;        // molar volume, m3/mol
  double x[2] = {0, 0};  // mole fractions, water first
  double xaPow[3] = {0, 0, 0};  // x_a^alpha_T, x_a^beta_V, x_a^gamma
  double Tn = 0, Vn = 0, tau = 0, delta = 0;
  double alpha0 = 0, tau_alpha0_tau = 0, tau2_alpha0_tautau = 0;
  double departure[A_COUNT] = {};  // before the composition factor, x_a factors included
  double departureX = 0;           // d(departure)/dx_a at constant tau and delta
  double alphar[A_COUNT] = {};     // of the mixture
  double alpharPure[2][A_COUNT] = {};  // of each component at the mixture's (delta, tau)
  long evaluations = 0;  // full evaluations so far (the last-input check saves the others)
  DensitySolver solver{};
  // The caller's context: messages, and the lock bookkeeping of the outside
  // library's mode (NULL: one per thread).
  CallbackFunctions* context = nullptr;
};

// The ten state outputs of getState (positions 1-9 and the fugacity
// coefficients) and the six partial derivatives (positions 11-16); a null
// pointer is not wanted.
struct MixtureStateOutputs {
  double* p = nullptr;
  double* h = nullptr;
  double* s = nullptr;
  double* cp = nullptr;
  double* cv = nullptr;
  double* beta = nullptr;
  double* kappa = nullptr;
  double* w = nullptr;
  double* muJT = nullptr;
  double* phi = nullptr;  // two entries, written only when fugacity is asked for
  double* dpdT_d = nullptr;
  double* dpdd_T = nullptr;
  double* dhdT_d = nullptr;
  double* dhdd_T = nullptr;
  double* dsdT_d = nullptr;
  double* dsdd_T = nullptr;
};

class HelmholtzMixtureEquationOfState {
 public:
  // cache: its message context serves the pure-fluid equations and tables.
  // With useRefprop nothing is built here: the free energies would come from
  // the outside library's medium object, which its set-up attaches later.
  HelmholtzMixtureEquationOfState(const char* mixtureKey, VLEFluidMixtureCache* cache,
                                  bool useRefprop);
  ~HelmholtzMixtureEquationOfState();
  HelmholtzMixtureEquationOfState(const HelmholtzMixtureEquationOfState&) = delete;
  HelmholtzMixtureEquationOfState& operator=(const HelmholtzMixtureEquationOfState&) = delete;

  // Both pure equations and both saturation tables exist, or, on the
  // outside library, its medium object is attached.
  bool isReady() const { return ready_; }
  bool refpropMode() const { return refpropMode_; }

  // The outside library's mode: the medium object whose bridge model holds
  // the library, and the component molar masses (kg/mol) and critical
  // densities (kg/m3) of its set-up.
  void attachRefprop(VLEFluidMixtureCache* object, const double* componentMolarMasses,
                     const double* criticalDensities);
  VLEFluidMixtureCache* refpropObject() const { return rpObject_; }
  RefpropModel* refpropModel() const { return rpModel_; }
  // The limits of the library's equation at a composition: K, K, kg/m3, Pa.
  // False when no medium object is attached.
  bool refpropLimits(const double* xi, double* Tmin, double* Tmax, double* dmax, double* pmax) const;
  // The same ideal and residual parts from the library's routines; tau and
  // delta are those of the library's reducing point.
  void CalculateFreeEnergy_Refprop(MixtureEvaluation& e, double T, double rho, const double* xi) const;
  // p, h, s, cp, cv, kappa, w and the Joule-Thomson coefficient from the
  // library's own property routines (phi with fugacityFlag 1); false when
  // the library reported an error (with a message).
  bool getState_Refprop(MixtureEvaluation& e, double rho, double T, const double* xi,
                        const MixtureStateOutputs& out, int fugacityFlag) const;

  double MM(const double* xi) const;
  // Mass to mole fractions and back; Mole also gives M.
  double Mole(const double* xi, double* x) const;
  void Mass(const double* x, double* xi) const;
  double MV(double rho, const double* xi) const { return MM(xi) / rho; }
  double Tcn(const double* xi) const;
  double Vcn(const double* xi) const;
  double rhoc(const double* xi) const;

  // The ideal and residual parts at (T, rho, xi) into e; nothing is computed
  // when the inputs equal those of e's last evaluation.
  void CalculateFreeEnergy(MixtureEvaluation& e, double T, double rho, const double* xi) const;
  void getState(MixtureEvaluation& e, double rho, double T, const double* xi,
                const MixtureStateOutputs& out, int fugacityFlag) const;
  // The composition term F of the fugacity coefficients, after an evaluation
  // at (T, rho, xi).
  double FugAux(MixtureEvaluation& e, double T, double rho, const double* xi) const;
  // ln phi of both components.
  void lnFugacityCoefficients(MixtureEvaluation& e, double T, double rho, const double* xi,
                              double* lnPhi) const;
  // K_i = phi_i(rho1, xi1) / phi_i(rho2, xi2) at T.
  void Fugacity_(MixtureEvaluation& e, double T, double rho1, double rho2, const double* xi1,
                 const double* xi2, double* K) const;

  // Density solver members: p(T, rho, xi) - p_target and -(dp/drho)_T.
  double residualPressure(DensitySolver* solver, double rho);
  double dpdd_Txi(DensitySolver* solver, double rho);

  // Density on the liquid branch between the bubble density of the cache's
  // saturation record and rhoMax, and on the vapour branch between rhoMin and
  // its dew density. rho is start value and result. False when the root met
  // neither its residual tolerance nor, holding a root, its bracket tolerance.
  // The phase-equilibrium iterations ask for a tighter pressure residual
  // than the one-phase states (their fugacities must be consistent to 1e-8).
  static constexpr double kResidualTolerance = 1e-6;
  // The saturation records come from the mixture table, and the equation's
  // root at a record's pressure lies a little past the record's density (a
  // liquid at its bubble pressure 6e-8 below it at 296 K, a vapour at its dew
  // pressure 1.4e-6 above it at 344 K and 1.1e-4 at 8.5 MPa near the critical
  // line): a branch bracket bounded by a record reaches this far past it, and
  // a vapour this close to its record is still the saturated vapour.
  static constexpr double kRecordSlack = 1e-3;
  bool rhoBubble(MixtureEvaluation& e, double T, double p, const double* xi, double rhoMax,
                 double* rho, VLEFluidMixtureCache* cache,
                 double residualTolerance = kResidualTolerance) const;
  bool rhoDew(MixtureEvaluation& e, double T, double p, const double* xi, double rhoMin,
              double* rho, VLEFluidMixtureCache* cache,
              double residualTolerance = kResidualTolerance) const;
  // The root of p(T, rho, xi) = p in [lower, upper] from start; the common
  // core of every branch solve. Converged: the pressure residual within its
  // tolerance, or a bracket narrowed to the step tolerance across which the
  // residual changes sign (or that its width and the slope account for).
  bool solveDensity(MixtureEvaluation& e, double T, double p, const double* xi, double lower,
                    double upper, double start, double stepTolerance, double* rho,
                    double residualTolerance = kResidualTolerance) const;
  // solveDensity on one branch: a root where the pressure falls with density
  // lies inside the two-phase loop and is no state, so the solve is repeated
  // from the bracket's far end (the dense end for a liquid), past that root.
  bool solveBranch(bool liquid, MixtureEvaluation& e, double T, double p, const double* xi, double lower,
                   double upper, double start, double stepTolerance, double* rho,
                   double residualTolerance = kResidualTolerance) const;

  // Saturation temperature, or pressure, of pure water [0] and pure ammonia [1].
  void GetTSat(double p, double* T, VLEFluidMixtureCache* cache) const;
  void GetpSat(double T, double* p, VLEFluidMixtureCache* cache) const;
  // Saturated liquid and vapour densities of both pure fluids at p.
  void pureSaturatedDensities(double p, double* liquid, double* vapour,
                              VLEFluidMixtureCache* cache) const;
  // Both pure fluids' saturated liquid and vapour at a pressure or a temperature.
  void pureSaturation(bool atPressure, double value, Helmholtz::StatePointData* bubble,
                      Helmholtz::StatePointData* dew, VLEFluidMixtureCache* cache) const;

  // Pure-fluid parts, index 0 water, 1 ammonia.
  Helmholtz::HelmholtzEquationOfStateVLE* pureEquation(int i) const { return pure_[i].get(); }
  Helmholtz::HelmholtzSplineInterpolationForSaturationProperties* saturationTable(int i) const {
    return tables_[i].get();
  }
  double componentMolarMass(int i) const { return M_[i]; }
  const char* mixtureKey() const { return key_; }

  static constexpr double kGasConstant = 8.314471;
  static constexpr double kT = 0.9648407, kV = 1.2395117, alphaT = 1.125455, betaV = 0.8978069;
  static constexpr double gamma = 0.5248379;

 private:
  bool buildPureFluid(int i, VLEFluidMixtureCache* cache);
  // xaPow: x_a to the powers alpha_T, beta_V and gamma.
  static void powersOf(double xa, double* xaPow);
  void reducing(const double* x, const double* xaPow, double& Tn, double& Vn) const;
  void reducingSlopes(double xa, const double* xaPow, double& dTn, double& dVn) const;
  void departure(MixtureEvaluation& e) const;

  // Reducing temperature (K) and density (kg/m3) of the library's equation.
  void refpropReducing(const double* xi, double* Tred, double* rhoRed) const;

  char key_[64] = {};
  bool refpropMode_ = false;
  VLEFluidMixtureCache* rpObject_ = nullptr;
  RefpropModel* rpModel_ = nullptr;
  double rpCriticalDensity_[2] = {0, 0};
  bool ready_ = false;
  std::unique_ptr<Helmholtz::HelmholtzEquationOfStateVLE> pure_[2];
  std::unique_ptr<Helmholtz::HelmholtzSplineInterpolationForSaturationProperties> tables_[2];
  double M_[2] = {0, 0};
  double Tc_[2] = {0, 0};    // reducing temperatures of the pure equations
  double Vc_[2] = {0, 0};    // reducing molar volumes
  double rhoRed_[2] = {0, 0};  // reducing mass densities
};

// The older form of the same equation: compositions indexed from 1 (entry 1
// water, entry 2 ammonia, entry 0 unused), the first ten outputs of getState,
// density brackets from the pure saturation tables at p.
class Old_HelmholtzMixtureEquationOfState {
 public:
  Old_HelmholtzMixtureEquationOfState(const char* mixtureKey, VLEFluidMixtureCache* cache);
  bool isReady() const { return eos_ && eos_->isReady(); }
  void InitializeHelmholtzMixture(VLEFluidMixtureCache* cache);

  double MM(const double* xi) const;
  double Mole(const double* xi, double* x) const;
  void Mass(const double* x, double* xi) const;
  double Tcn(const double* xi) const;
  double Vcn(const double* xi) const;
  double rhoc(const double* xi) const;
  void CalculateFreeEnergy(MixtureEvaluation& e, double T, double rho, const double* xi) const;
  // phi at entries 1 and 2, entry 0 set to 0.
  void getState(MixtureEvaluation& e, double rho, double T, const double* xi, double* p,
                double* h, double* s, double* cp, double* cv, double* beta, double* kappa,
                double* w, double* muJT, double* phi, int flag) const;
  double FugAux(MixtureEvaluation& e, double T, double rho, const double* xi) const;
  void Fugacity_(MixtureEvaluation& e, double T, double rho1, double rho2, const double* xi1,
                 const double* xi2, double* K) const;
  // rho -1e300 starts at the larger pure saturated-liquid (smaller
  // saturated-vapour) density at p. False when the root did not converge.
  bool rhoBubble(MixtureEvaluation& e, double T, double p, const double* xi, double* rho,
                 VLEFluidMixtureCache* cache,
                 double residualTolerance = HelmholtzMixtureEquationOfState::kResidualTolerance) const;
  bool rhoDew(MixtureEvaluation& e, double T, double p, const double* xi, double* rho,
              VLEFluidMixtureCache* cache,
              double residualTolerance = HelmholtzMixtureEquationOfState::kResidualTolerance) const;
  void GetTSat(double p, double* T, VLEFluidMixtureCache* cache) const;
  void GetpSat(double T, double* p, VLEFluidMixtureCache* cache) const;
  void GetTmax(double* T) const;

  // The equation in its 0-based form, for code that shares the evaluations.
  const HelmholtzMixtureEquationOfState& equation() const { return *eos_; }

 private:
  const char* key_;
  std::unique_ptr<HelmholtzMixtureEquationOfState> eos_;
};

}  // namespace Korvella::HelmholtzMixture
