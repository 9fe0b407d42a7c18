// A refrigerant dissolved in a lubricating oil (KORVELLA.OIL_THOME|<refrigerant>):
// component 0 is the oil (a pure liquid), component 1 the refrigerant (a
// Helmholtz pure fluid), xi[0] the oil mass fraction w. The vapour is pure
// refrigerant. The bubble line comes from the refrigerant's saturation curve,
// lifted by a fixed oil-refrigerant bubble-point correlation and carried over
// by one of four transfer methods; one-phase states from the refrigerant's
// equation of state at its partial density (additive volumes) and the oil's
// liquid properties.
#pragma once

#include <memory>

#include "numerics/brent.h"
#include "numerics/broyden.h"
#include "vlefluid/solutions/solution_model.h"

namespace Korvella {

enum OilSatCurveTransferMethod : int {
  ScaledCoefficients = 0,
  ShiftedCoefficients = 1,
  TemperatureRatio = 2,
  ReducedPressureTemperatureRatio = 3,
};

enum ReductionCurveType : int {
  LinearSine = 0,
  LogarithmicSine = 1,
  SquaredLogarithmicSine = 2,
  RationalSine = 3,
  Rational = 4,
};

// Fades the oil's effect on the boiling temperature out towards the critical
// pressure: 1 up to p_low = p_tr + 0.1 (p_high - p_tr), 0 from
// p_high = p_c - 1e5 Pa on. Unknown types act as LinearSine.
double satCurveReductionFunction(int type, double pc, double ptr, double p);

// Saturation temperature of the solution at p for the effective oil fraction
// x1 x2 / (1 - x3 x4), transferred onto the refrigerant curve A/(ln p - B).
// pRef scales the pressure of the reduced-pressure method. Unknown methods
// act as ScaledCoefficients.
double oilSatTemperature_pq(int method, double p, double x1, double x2, double x3, double x4, double A,
                            double B, double pRef, const double a[5], const double b[5]);

// The object of an oil solution: the common cache followed by what the
// saturation step leaves for the two-phase and VLE steps. "ref" values are
// the refrigerant's alone.
struct _HelmholtzOilModelCache {
  VLEFluidMixtureCache base;
  double satCurveA, satCurveB;
  double s_v_dew_ref, s_l_bubble_ref, s_l_dew_ref, s_v_bubble_ref;
  double h_v_dew_ref, h_l_bubble_ref, h_l_dew_ref, h_v_bubble_ref;
  double h_l_dew, h_v_bubble, s_l_dew, s_v_bubble;
  double eta_l_dew_ref, eta_l_dew, eta_v_dew_ref, eta_l_bubble_ref;
  double lambda_l_dew_ref, lambda_l_dew, lambda_v_dew_ref, lambda_l_bubble_ref;
  double dhdT_v, dhdT_l, dsdT_v, dsdT_l;
  double d_l_bubble_ref, d_v_sat_ref, d_l_sat_ref, d_v_dew_ref;
  double ratio_h, ratio_s, ratio_v, ratio_eta, ratio_lambda;
  double reductionFactor;
  // The one-phase state's Joule-Thomson coefficient, cp0/R and the
  // refrigerant's six partial derivatives; -1e300 after a two-phase state.
  double muJT, cp0_R, dhdT_d, dhdd_T, dsdT_d, dsdd_T, dpdT_d, dpdd_T;
  // Work record of the (p,h) and (p,s) solves, made with the object so that
  // a solve allocates nothing; xi[0] holds the oil fraction.
  BroydenUserData* work;
  void (*baseClear)(VLEFluidMixtureCache* cache);
  // The host asks for the saturation itself, not a state for its phase test.
  bool saturationRequested;
};
typedef _HelmholtzOilModelCache HelmholtzOilModelCache;

inline HelmholtzOilModelCache* oilCacheOf(VLEFluidMixtureCache* cache) {
  return reinterpret_cast<HelmholtzOilModelCache*>(cache);
}

// User data of the oil model's Brent residuals; lives on the caller's stack,
// so the composition is a fixed array.
struct OilModelUserData {
  int n = 2;
  double xi[2] = {0, 1};
  double p = -1e300;
  double T = -1e300;
  double h = -1e300;
  double s = -1e300;
  double satCurveA = 0, satCurveB = 0;
  double x = 0;
  double T_bubble = -1e300, T_dew = -1e300;
  double s_l_bubble = -1e300, s_v_dew_ref = -1e300;
  double h_l_bubble = -1e300, h_v_dew_ref = -1e300;
  double dhdT_v = -1e300, dhdT_l = -1e300, dsdT_v = -1e300, dsdT_l = -1e300;
  double ratio_h = -1e300, ratio_s = -1e300;
  double reductionFactor = -1e300;
  // Density a two-phase (p,d) or (d,T) solve is after.
  double d = -1e300;
  int evaluationCount = 0;
  VLEFluidMixtureCache* cache = nullptr;
};

class HelmholtzOilModel : public HelmholtzSolutionModel {
 public:
  HelmholtzOilModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);

  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
  void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
#define KORVELLA_OIL_OVERRIDE(name, pair) \
  void name##_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override;
#define KORVELLA_OIL_PAIRS(X, name) X(name, dTxi) X(name, phxi) X(name, psxi) X(name, pTxi)
  KORVELLA_OIL_PAIRS(KORVELLA_OIL_OVERRIDE, compute1PProperties)
  KORVELLA_OIL_PAIRS(KORVELLA_OIL_OVERRIDE, compute2PProperties)
  KORVELLA_OIL_PAIRS(KORVELLA_OIL_OVERRIDE, computeVLEProperties)
  KORVELLA_OIL_OVERRIDE(compute2PProperties, pdxi)
  KORVELLA_OIL_OVERRIDE(computeVLEProperties, pdxi)
  KORVELLA_OIL_OVERRIDE(computeVLEProperties, Thxi)
  KORVELLA_OIL_OVERRIDE(computeVLEProperties, Tsxi)
#undef KORVELLA_OIL_OVERRIDE
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;

  // Refrigerant density at (p, T): start value in (<= 0: none), result or
  // -1 out.
  void rho_pT(double p, double T, double* rho, VLEFluidMixtureCache* cache);
  // Temperature and solution density from (p, h) or (p, s): previous values
  // in (0: none), the solution out; false after three failed attempts (the
  // main state then reads -1).
  bool Trho_ph(double p, double h, double* T, double* d, VLEFluidMixtureCache* cache);
  bool Trho_ps(double p, double s, double* T, double* d, VLEFluidMixtureCache* cache);
  void reset_dTforph(double p, double h, double T1, double T2, double d1, double d2, double h1, double h2, double* x,
                     bool retry, bool skipVLE, VLEFluidMixtureCache* cache);
  void reset_dTforps(double p, double s, double T1, double T2, double d1, double d2, double s1, double s2, double* x,
                     bool retry, bool skipVLE, VLEFluidMixtureCache* cache);
  void OAE_ph(void* userData, double* x, double* f);
  void OAE_ps(void* userData, double* x, double* f);
  void JacobiMatrix_ph(void* userData, double* x, double* f, double** fjac);
  void JacobiMatrix_ps(void* userData, double* x, double* f, double** fjac);


  // Brent residuals (user data an OilModelUserData).
  double temperatureResiduum(void* userData, double p);
  double temperatureOffset(void* userData, double x);
  double specificEnthalpyOffset(void* userData, double x);
  double specificEntropyOffset(void* userData, double x);
  double ResidualPressure_pT(void* userData, double d);
  // h (or s) along the two-phase range at progress x, less the target.
  double twoPhaseLineOffset(void* userData, double x, bool enthalpy);
  // v d - 1 of the two-phase (p, T) state at u->p and T, or at p and u->T
  // (the saturation records then computed at p), with d = u->d.
  double twoPhaseDensityOffset_T(void* userData, double T);
  double twoPhaseDensityOffset_p(void* userData, double p);
  // h (u->h set) or s of the one-phase (p, T) state at u->p less the target;
  // NaN where that state has no refrigerant density.
  double onePhaseOffset_T(void* userData, double T);

  // The solution at density d and temperature T with oil fraction w; every
  // output may be null. Viscosity and conductivity are computed only when
  // asked for.
  void getOilState(double d, double T, double w, double* p, double* h, double* s, double* cp, double* beta,
                   double* kappa, double* muJT, double* drhodh_p, double* drhodp_h, double* cv, double* cp0R,
                   double* dhdT_rho, double* dhdrho_T, double* dsdT_rho, double* dsdrho_T, double* dpdT_rho,
                   double* dpdrho_T, double* eta, double* lambda) const;

  // Refrigerant values at its partial density and the oil's at T, mixed.
  struct RefrigerantValues {
    double h, s, cp, dhdT, dhdrho, dsdT, dsdrho, dpdT, dpdrho;
  };
  struct OilValues {
    double h, s, cp, rho, drhodT, d2rhodT2;
  };
  void oilTransformation(double d, double T, double w, double p, const RefrigerantValues& r, const OilValues& oil,
                         double* h, double* s, double* cp, double* beta, double* kappa, double* drhodh_p,
                         double* drhodp_h, double* dhdT_rho, double* dhdrho_T, double* dsdT_rho, double* dsdrho_T,
                         double* dpdT_rho, double* dpdrho_T) const;
  // Mixes the oil into a refrigerant viscosity and (only for r > 0)
  // conductivity; Ma and Mb are the refrigerant's and the oil's molar masses.
  void oilTransportPropertiesTransformation(double T, double w, double Ma, double Mb, double r, double* eta,
                                            double* lambda) const;

  // Refrigerant densities for the four reference states: vapour at the dew
  // temperature (d1), saturated liquid (d2) and vapour (d3) at p, liquid at
  // the bubble temperature (d4). False when a density search failed.
  bool matchOnePhaseDensities(double p, double T_bubble, double T_dew, double w, double red, double* d1, double* d2,
                              double* d3, double* d4, VLEFluidMixtureCache* cache, int* evaluations) const;
  bool matchOnePhaseDensities_T(double T, double p_bubble, double p_dew, double w, double red, double* d1,
                                double* d2, double* d3, double* d4, VLEFluidMixtureCache* cache,
                                int* evaluations) const;

  // The refrigerant alone at (d, T): h and s where asked for, and with eta its
  // viscosity and conductivity (1e-20 without transport models).
  void refrigerantAt(double d, double T, double* h, double* s, double* eta, double* lambda) const;

  // The oil liquid at T (offsets applied); s is left 0.
  OilValues oilValuesAt(double T) const;

  // Options.
  bool deactivateIteration = false;
  int resetModel = 1;
  double xiLiqMax = 0.99;
  double aFactors[5] = {1, 1, 1, 1, 1};
  double bFactors[5] = {1, 1, 1, 1, 1};
  bool exposeConcentration = false;
  int oilSatCurve = ReducedPressureTemperatureRatio;
  int reductionCurve = RationalSine;

 private:
  bool readOilOptions(CallbackFunctions* context);
  void saturationAtCriticalPoint(double p, VLEFluidMixtureCache* cache);
  // True, after a message and with the step marked failed, for w = 1.
  bool withoutRefrigerant(double w, const char* function, VLEFluidMixtureCache* cache) const;
  // Without oil the solution is the refrigerant alone, which has no
  // saturation below its triple point.
  bool refrigerantAloneBelowTriplePoint(bool atPressure, double value, double w, VLEFluidMixtureCache* cache);
  // Table densities at Ttable and ptable; with red > 0 the vapour at (pV, TV)
  // and the liquid at (pL, TL) from the equation of state.
  bool matchDensities(double Ttable, double ptable, double pV, double TV, double pL, double TL, double red,
                      double* d1, double* d2, double* d3, double* d4, VLEFluidMixtureCache* cache,
                      int* evaluations) const;
  // Density of the liquid (or vapour) at (p, T) by the pressure residual; lo
  // and hi bound it where the table has no saturated state at T. -1 when
  // the search fails.
  double densityAt(double p, double T, bool liquid, double lo, double hi, double start,
                   VLEFluidMixtureCache* cache, int* evaluations) const;

  // The solution at (T, d) into the work record: its h, s, cp, beta, kappa
  // and density derivatives, the refrigerant's p, cv, muJT, cp0/R and six
  // partial derivatives; the record then belongs to (T, d).
  void evaluateRecord(BroydenUserData* r, double T, double d) const;
  // With refresh the record is evaluated at x first; otherwise only when it
  // holds another point.
  void jacobian(bool enthalpy, void* userData, double* x, double** fjac, bool refresh = true) const;
  bool flash2D(bool enthalpy, double p, double y, double* T, double* d, VLEFluidMixtureCache* cache);
  // With bracketed the start came from the (p, T) search of the isobar's
  // one-phase states, whose density needs no test against the lines'.
  int plausibilityFaults(const BroydenUserData* r, double Tin, double p, bool bracketed,
                         VLEFluidMixtureCache* cache) const;
  // Whether h (or s) of the solution rises with T along the isobar at the
  // point x = (T, d) the record holds.
  bool risingAlongIsobar(bool enthalpy, BroydenUserData* r, const double* x) const;
  // rho_pT, with its messages only when report is set.
  void densitySearch(double p, double T, double* rho, VLEFluidMixtureCache* cache, bool report);
  // Temperature and solution density of the one-phase (p, T) state that
  // meets h or s, by a bracketed search over T on the side of the saturation
  // line the state lies; false when no bracket holds it.
  bool bracketedOnePhase(bool enthalpy, double p, double y, double* x, VLEFluidMixtureCache* cache);
  void storeRecord(const BroydenUserData* r, VLEFluidMixtureCache* cache) const;
  void finishOnePhase(double q, VLEFluidMixtureCache* cache);
  void onePhaseFromFlash(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache);

  // The split of a two-phase state by enthalpy, entropy or temperature.
  enum SplitKind { SPLIT_H, SPLIT_S, SPLIT_T };
  void splitAt(int kind, double p, double y, VLEFluidMixtureCache* cache);
  void copySaturatedPhases(VLEFluidMixtureCache* cache);
  // The saturated states as the phases, with the compositions a split at
  // their lines gives them.
  void saturatedPhases(VLEFluidMixtureCache* cache);
  // The vapour share x in [0, 1 - w] where the solver's residual vanishes;
  // the ends outside the range. The record then holds the temperature at x.
  bool solveProgress(CBrent<HelmholtzOilModel>* solver, OilModelUserData* u, double* x, VLEFluidMixtureCache* cache);
  double mixSplit(VLEFluidMixtureCache* cache);
  // The two-phase (p, T) state into the cache as the (p, T) set step leaves
  // it (saturation records first computed at p when newPressure); returns its
  // specific volume, NaN when a step failed.
  double twoPhaseVolume_pT(double p, double T, bool newPressure, VLEFluidMixtureCache* cache);
  // The two-phase state of density d at a fixed p (atPressure) or T: the
  // other variable solved between its dew and bubble values so that the
  // (p, T) state has density d. False, reported and marked, without one.
  bool twoPhaseStateOfDensity(bool atPressure, double fixed, double d, VLEFluidMixtureCache* cache);
  void twoPhaseDerivatives(double v, bool densityDerivatives, VLEFluidMixtureCache* cache);
  void splitSlopes(double p, double h, double v, const char* fn, VLEFluidMixtureCache* cache);

  std::unique_ptr<CBrent<HelmholtzOilModel>> brentTightEnthalpy;
  std::unique_ptr<CBroyden<HelmholtzOilModel, 2>> broydenPS;
  std::unique_ptr<CBroyden<HelmholtzOilModel, 2>> broydenPH;
  std::unique_ptr<CBrent<HelmholtzOilModel>> brentPressure;
  std::unique_ptr<CBrent<HelmholtzOilModel>> brentTemperatureOffset;
  std::unique_ptr<CBrent<HelmholtzOilModel>> brentEnthalpyOffset;
  std::unique_ptr<CBrent<HelmholtzOilModel>> brentEntropyOffset;
  std::unique_ptr<CBrent<HelmholtzOilModel>> brentTemperature;
  std::unique_ptr<CBrent<HelmholtzOilModel>> brentTwoPhaseDensity_T;
  std::unique_ptr<CBrent<HelmholtzOilModel>> brentTwoPhaseDensity_p;
  std::unique_ptr<CBrent<HelmholtzOilModel>> brentOnePhaseTemperature;
};

}  // namespace Korvella
