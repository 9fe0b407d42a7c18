// The reduced Helmholtz-energy equation of state of one pure or pseudo-pure
// fluid, alpha(delta, tau) = alpha0 + alphar, and one-phase states from it.
#pragma once

#include "korvella/common.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"

namespace Korvella::Helmholtz {

// The temperature factors of the residual terms at one temperature. Along an
// isotherm (the density solve of a (p,T) state) they are the same for every
// evaluation, so they are computed once and only the density factors are
// evaluated per step. Fixed size: lives in an object's flash record.
inline constexpr int kIsothermPowers = 24;

// The polynomial and exponential terms grouped by their damping factor
// exp(-g delta^l), and within a group by density exponent: along an isotherm
// the terms of one slot fold into one coefficient, and an evaluation is three
// short polynomials per group instead of a pass over every term. Made once
// per equation; terms = -1 when the equation's exponents do not allow it.
struct ResidualTermLayout {
  int terms = -1;                    // the number of terms it was made for
  const void* exponents = nullptr;  // and the exponent array
  int groups = 0;
  int groupL[kMaxResidualTerms]{};
  double groupG[kMaxResidualTerms]{};
  int groupEnd[kMaxResidualTerms]{};  // the group's slots end here (and the next group's begin)
  int slotPower[kMaxResidualTerms]{};
  double slotWeight1[kMaxResidualTerms]{};  // the slot's density exponent k
  double slotWeight2[kMaxResidualTerms]{};  // and k (k - 1)
  double slotWeight3[kMaxResidualTerms]{};  // and k^3
  int slotOf[kMaxResidualTerms]{};  // the slot of each term
};

// The tau and density exponents of the polynomial and exponential terms as
// an isotherm's preparation reads them, sorted out once per equation.
inline constexpr int kTauPowers = 64;
struct TauPlan {
  int terms = -1;                    // the number of terms it was made for
  const void* tExponents = nullptr;  // and the exponent arrays
  const void* dExponents = nullptr;
  int power[kMaxResidualTerms]{};  // entry of the power table 0..kTauPowers, -1: a general power
  int maxTauPower = 0;             // the largest entry used
  int maxDensityPower = 0;         // as IsothermFactors::maxPower
};

// The integral tau and density exponents of the polynomial and exponential
// terms as a state off an isotherm reads them: each distinct power is made
// once per state, up front, and every term looks its factors up.
inline constexpr int kStatePowers = 64;
struct StatePowerPlan {
  int terms = -1;  // the number of terms it was made for, and the exponent arrays
  const void* tExponents = nullptr;
  const void* dExponents = nullptr;
  const void* eExponents = nullptr;
  int tauPower[kMaxResidualTerms]{};  // 0..kStatePowers-1, -1: a general power
  int tauPowers[kStatePowers]{};      // the distinct ones
  int nTauPowers = 0;
  int densityPowers[kStatePowers]{};  // the distinct d and l exponents
  int nDensityPowers = 0;
};

struct IsothermFactors {
  double T = -1;      // the temperature they belong to
  bool fast = false;  // false: every evaluation takes the full path
  double tau = 0;
  double RT = 0;
  double term[kMaxResidualTerms]{};      // polynomial and exponential terms
  double critical[kMaxResidualTerms]{};  // Gaussian, non-analytic and third-kind terms
  double criticalLog[kMaxResidualTerms]{};  // ln|critical| of the Gaussian and non-analytic terms
  double saftExp = 0;                    // exp(epsilonbar tau) of the association term
  int maxPower = 0;  // largest integral density exponent of the polynomial and exponential terms
  // The final full evaluation of a density solve is on the same isotherm:
  // the ideal part there is ln(delta) plus these, valid while the equation's
  // reference constants are those of this revision.
  double lnTau = 0;
  double ideal = 0, ideal_tau = 0, ideal_tautau = 0;
  unsigned revision = 0;
  bool grouped = false;                // slotCoefficient holds the folded terms
  double slotCoefficient[kMaxResidualTerms]{};
  // The same folded with t and t (t - 1), for the tau derivatives of the
  // full evaluation that ends a density solve.
  double slotCoefficientT[kMaxResidualTerms]{};
  double slotCoefficientTT[kMaxResidualTerms]{};
};

// The density factors of the residual terms at one density, the mirror of
// IsothermFactors for the temperature solve of a (p,rho) state: along an
// isochore only the temperature factors change from one evaluation to the next.
struct IsochoreFactors {
  double d = -1;      // the density they belong to
  bool fast = false;  // false: every evaluation takes the full path
  double delta = 0;
  double rhoR = 0;
  double term[kMaxResidualTerms]{};      // a delta^d exp(-g delta^l) (d - l g delta^l)/delta
  double critical[kMaxResidualTerms]{};  // n delta^d exp(alpha u^xa) of the Gaussian and third-kind terms
  double criticalD[kMaxResidualTerms]{};  // their d/delta + alpha xa u^(xa-1)
  double saftG = 0, saftG_d = 0;         // the association term's density function and its slope
};

// What s needs of a state besides the ideal part's value (whose logarithms a
// solver testing h and p only has no use for): s follows from it exactly as
// getState would give it.
struct EntropyRest {
  double tau = 0, lnTau = 0;
  double delta = 1;  // its logarithm is taken only when s is asked for
  double tauDerivatives = 0;  // tau (alpha0_tau + alphar_tau)
  double residual = 0;        // alphar
};

class HelmholtzEquationOfState {
 public:
  // fluidName: a database name, "USER_<name>" (VLEFluid_<name>.json in the
  // data folder) or "FILENAME=<path>". eosName: the equation code asked for,
  // empty for the record's own choice. An unknown fluid leaves the object
  // uninitialised (coefficients.selectedEquationOfState null).
  HelmholtzEquationOfState(const char* fluidName, const char* eosName, bool recalculate,
                           int numberOfSatTablePoints, CallbackFunctions* callbackFunctions);
  ~HelmholtzEquationOfState();
  HelmholtzEquationOfState(const HelmholtzEquationOfState&) = delete;
  HelmholtzEquationOfState& operator=(const HelmholtzEquationOfState&) = delete;

  bool isInitialized() const { return coefficients.selectedEquationOfState != nullptr; }

  void CalculateFreeEnergy_IdealPart_deltatau(double delta, double tau, double* a0, double* a0_tau,
                                              double* a0_delta, double* a0_tautau, double* a0_deltadelta,
                                              double* a0_deltatau, double* lnTau, double* lnDelta) const;
  // isotherm: factors prepared at this tau, or NULL.
  void CalculateFreeEnergy_RealPart_deltatau(double delta, double tau, double* ar, double* ar_tau,
                                             double* ar_delta, double* ar_tautau, double* ar_deltadelta,
                                             double* ar_deltatau, double lnTau, double lnDelta,
                                             const IsothermFactors* isotherm = nullptr) const;

  // rho in kg/m3, T in K; every output may be NULL. T <= 0 writes nothing.
  // isotherm: factors from prepareIsotherm, used when they belong to T.
  void getState(double rho, double T, double* p, double* h, double* s, double* cp, double* beta,
                double* kappa, double* muJT, double* drhodh_p, double* drhodp_h, double* cv, double* cp0_R,
                double* dhdT_rho, double* dhdrho_T, double* dsdT_rho, double* dsdrho_T, double* dpdT_rho,
                double* dpdrho_T, const IsothermFactors* isotherm = nullptr) const;
  // getState without s, and with what s needs kept in rest: the same values
  // to the last bit, without the ideal part's logarithms.
  void getStateWithoutEntropy(double rho, double T, double* p, double* h, double* cp, double* beta,
                              double* kappa, double* muJT, double* drhodh_p, double* drhodp_h,
                              double* cv, double* cp0_R, double* dhdT_rho, double* dhdrho_T,
                              double* dsdT_rho, double* dsdrho_T, double* dpdT_rho, double* dpdrho_T,
                              EntropyRest* rest) const;
  // s of the state rest was kept for, as getState gives it.
  double entropyFrom(const EntropyRest& rest) const;
  // Pressure and (dp/drho)_T at (rho, f.T) from factors made by
  // prepareIsotherm; they equal getState's to rounding. dpdrho may be NULL.
  // d2pdrho2, when given, receives (d2p/drho2)_T for a step towards a root:
  // of the polynomial and exponential terms only, and NaN where the factors
  // cannot give it.
  void prepareIsotherm(double T, IsothermFactors& f) const;
  void pressure_isotherm(double rho, const IsothermFactors& f, double* p, double* dpdrho,
                         double* d2pdrho2 = nullptr) const;

  // Pressure and (dp/dT)_rho at (f.d, T) from factors made by prepareIsochore;
  // they equal getState's to rounding. dpdT may be NULL.
  void prepareIsochore(double rho, IsochoreFactors& f) const;
  void pressure_isochore(double T, const IsochoreFactors& f, double* p, double* dpdT) const;

  void getState_IdealGas(double rho, double T, double* p, double* h, double* s, double* cp, double* beta,
                         double* kappa) const;
  void getState_IdealGas_pT(double p, double T, double* rho) const;

  // Move the zero of h or s so that the equation gives h0 or s0 at (T, rho).
  // A temperature that is not positive, or values that are not finite, are
  // refused (false) and leave the offsets as they were.
  bool h_resetCoefficient(double T, double rho, double h0);
  bool s_resetCoefficient(double T, double rho, double s0);
  bool h_resetCoefficient_IdealGas(double T, double rho, double h0);
  bool s_resetCoefficient_IdealGas(double T, double rho, double s0);

  HelmholtzCoefficients coefficients{};
  bool fromDatabase = false;

 private:
  void copyDatabaseEntry(const HelmholtzCoefficients& entry);
  void makeTermLayout();
  ResidualTermLayout layout;
  TauPlan tauPlan;
  StatePowerPlan statePowers;
  // ln|n| of the critical-region terms, made once; logCoefficient falls back
  // to a bound for an equation it was not made for.
  struct {
    double value[kMaxResidualTerms]{};
    int count = 0;
    const void* source = nullptr;
  } criticalLogN;
  double logCoefficient(int j) const;
  // The ideal part without its ln(delta).
  void idealTauPart(double tau, double lnTau, double& a0, double& a0_tau, double& a0_tautau,
                    bool withValue = true) const;
  void stateOf(double rho, double T, double* p, double* h, double* s, double* cp, double* beta,
               double* kappa, double* muJT, double* drhodh_p, double* drhodp_h, double* cv,
               double* cp0_R, double* dhdT_rho, double* dhdrho_T, double* dsdT_rho, double* dsdrho_T,
               double* dpdT_rho, double* dpdrho_T, const IsothermFactors* isotherm,
               EntropyRest* rest) const;
  // Counts the changes of the reference constants, which the ideal part of
  // prepared isotherm factors depends on.
  unsigned referenceRevision = 0;
};

// The database fluid whose critical point lies nearest to (d, p, T), or NULL
// when none scores below 0.5.
const char* getClosestCriticalVector(double d, double p, double T);

}  // namespace Korvella::Helmholtz

KORVELLA_EXTERN_C_BEGIN
KORVELLA_API const char* Korvella_VLEFluid_getClosestMedium_dpT(double d, double p, double T);
KORVELLA_EXTERN_C_END
