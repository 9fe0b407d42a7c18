// Mixtures of para- and ortho-hydrogen of any ratio: the two pure equations
// of state combined by ideal mixing of their reduced Helmholtz energies with
// composition-dependent reducing functions, saturation states from the two
// pure saturation tables mixed at equal reduced pressure, one-phase states by
// a two-dimensional Newton inversion with plausibility tests and restarts.
#pragma once

#include <memory>
#include <string>

#include "numerics/brent.h"
#include "numerics/broyden.h"
#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/helmholtz/saturation_table_state_point.h"

namespace Korvella::Helmholtz {
class HelmholtzEquationOfStateVLE;
class TransportPropertiesCData;
class HelmholtzSplineInterpolationForSaturationProperties;
}  // namespace Korvella::Helmholtz

namespace Korvella {

// One state of a pure component or of the mixture, with the reduced
// Helmholtz energies it came from; the twelve Helmholtz entries are stored
// multiplied by tau^m delta^n of their derivative order.
struct PropertiesStruct_Main {
  double x[2], x2[2], lnx[2], xi[2];
  double M, Rs;
  double p, T, d, h, s, cp, cv, Z;
  double v;
  double beta, drhodh_p, drhodp_h, kappa, muJT, cp0_R;
  double dhdT_d, dhdd_T, dsdT_d, dsdd_T, dpdT_d, dpdd_T;
  double rho_r, T_r, delta, tau;
  double a0, a0_t, a0_d, a0_tt, a0_dd, a0_dt;
  double ar, ar_t, ar_d, ar_tt, ar_dd, ar_dt;
};

// Records of component 0, component 1 and the mixture.
struct PropertiesTriple {
  PropertiesStruct_Main component[2];
  PropertiesStruct_Main mixture;
};

// User data of the Brent residuals of the saturation at T and of (p, T).
struct HydrogenMixBroydenUserData {
  int n = 2;
  double xi[2] = {0, 0};
  double p_target = -1e300;
  double T_target = -1e300;
  double unused1 = -1e300;
  double h = -1e300;  // of the last pressure residual
  double unused2 = -1e300;
  double unused3 = 0;
  int count = 0;
  VLEFluidMixtureCache* cache = nullptr;
};

// The object of a hydrogen mixture: the common cache, the composition of the
// stored one-phase solution, the record triples, scratch saturation points,
// the state-derivative fields the inversions reuse, and the inversions' work
// record, made once so that a state allocates nothing.
struct _HelmholtzHydrogenMixModelCache {
  VLEFluidMixtureCache base;
  double xiLast[2];
  PropertiesTriple composition, critical, dew, bubble;
  // The comparison with the outside library (DEBUGWITHREFPROP): the same
  // records from its Helmholtz derivatives, and the deviations in percent.
  PropertiesTriple compareCritical, compareBubble, compareDew;
  PropertiesTriple deviationCritical, deviationBubble, deviationDew;
  Helmholtz::StatePointData bubblePoints[2], dewPoints[2];
  unsigned char prepared;
  unsigned char saturationRequested;  // the host asks for the saturation at T itself
  double muJT, cp0_R, dhdT_d, dhdd_T, dsdT_d, dsdd_T, dpdT_d, dpdd_T;
  double pTriple, TTriple;  // of the composition
  BroydenUserData* flash;
  HydrogenMixBroydenUserData* search;
  void (*baseClear)(VLEFluidMixtureCache* cache);
};

inline _HelmholtzHydrogenMixModelCache* hydrogenCacheOf(VLEFluidMixtureCache* cache) {
  return reinterpret_cast<_HelmholtzHydrogenMixModelCache*>(cache);
}

// The options of a medium name, with their defaults.
struct HydrogenMixOptions {
  bool recalculate = false;
  int numberOfSatTablePoints = 150;
  std::string eosText;
  bool debugWithRefprop = false;
  bool deactivateIteration = false;
  int resetModel = 1;
};

// Performance counters of a hydrogen-mixture object.
enum HydrogenMixCounter : int { HYDROGEN_EVALUATIONS = 0, HYDROGEN_RESTARTS = 1 };

class HelmholtzHydrogenMixModel : public VLEFluidModel {
 public:
  HelmholtzHydrogenMixModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~HelmholtzHydrogenMixModel() override;

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);

  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context, bool copy) override;
  void DestroyProperties(VLEFluidMixtureCache* cache) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
  double M_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
#define KORVELLA_HYDROGEN_OVERRIDE(name, pair) \
  void name##_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override;
#define KORVELLA_HYDROGEN_PAIRS(X, name) X(name, dTxi) X(name, phxi) X(name, psxi) X(name, pTxi)
  KORVELLA_HYDROGEN_PAIRS(KORVELLA_HYDROGEN_OVERRIDE, compute1PProperties)
  KORVELLA_HYDROGEN_PAIRS(KORVELLA_HYDROGEN_OVERRIDE, compute2PProperties)
#undef KORVELLA_HYDROGEN_OVERRIDE
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;

  // The pseudo-critical point, triple point and composition data of xi.
  void computeCriticalAndTriplePointsProperties_xi(const double* xi, VLEFluidMixtureCache* cache);

  // Component i of a triple at (rho, T), with its own reducing point or the
  // triple's mixture one for the residual part.
  void calculateFreeEnergy_PureComps(double rho, double T, int i, bool useMixtureReducing, PropertiesTriple& triple,
                                     VLEFluidMixtureCache* cache) const;
  void calculateFreeEnergy_IdealMixture(PropertiesTriple& triple) const;
  // The comparison records from the outside library's routines, through the
  // comparison object's bridge model (context: the caller's lock bookkeeping).
  void calculateFreeEnergy_PureComps_Refprop(int i, bool useMixtureReducing, PropertiesTriple& triple,
                                             VLEFluidMixtureCache* comparison, CallbackFunctions* context) const;
  void calculateFreeEnergy_Mixture_Refprop(PropertiesStruct_Main& record, VLEFluidMixtureCache* comparison,
                                           CallbackFunctions* context) const;
  // 100 |model - reference| / |reference| for every field but the twelve
  // derivatives from beta to (dp/drho)_T; equal values deviate by 0.
  static void calcDevsOfProps(PropertiesStruct_Main& deviation, const PropertiesStruct_Main& model,
                              const PropertiesStruct_Main& reference);
  static void calculateAllProps_dTAlpha(PropertiesStruct_Main& record);
  // The mixture at (rho, T) for the two mass fractions xi; any output may be null.
  void getState(double rho, double T, const double* xi, double* p, double* h, double* s, double* cp, double* beta,
                double* kappa, double* muJT, double* drhodh_p, double* drhodp_h, double* cv, double* cp0_R,
                double* dhdT_d, double* dhdd_T, double* dsdT_d, double* dsdd_T, double* dpdT_d,
                double* dpdd_T) const;
  // Reducing temperature and density of mole fractions x.
  void reducing(const double* x, double* Tr, double* rhor) const;

  // One-phase density at (p, T) into rho (start value in, -1 on failure);
  // a solution also runs the (p, h) step.
  void rho_pT(double p, double T, double* rho, VLEFluidMixtureCache* cache);
  double ResidualTemperature_p(void* userData, double p);
  double ResidualPressure_d(void* userData, double rho);

  // (p, h) and (p, s) inversions; T and rho are start values in and the
  // solution out. On failure the cache's state reads -1 and false returns.
  bool Trho_ph(double p, double h, double* T, double* rho, VLEFluidMixtureCache* cache);
  bool Trho_ps(double p, double s, double* T, double* rho, VLEFluidMixtureCache* cache);
  void reset_dTforph(double p, double h, double Tb, double Td, double rhob, double rhod, double hb, double hd,
                     double* x, bool reset, bool skipVLE, VLEFluidMixtureCache* cache);
  void reset_dTforps(double p, double s, double Tb, double Td, double rhob, double rhod, double sb, double sd,
                     double* x, bool reset, bool skipVLE, VLEFluidMixtureCache* cache);
  void OAE_ph(void* userData, double* x, double* f);
  void OAE_ps(void* userData, double* x, double* f);
  void JacobiMatrix_ph(void* userData, double* x, double* f, double** fjac);
  void JacobiMatrix_ps(void* userData, double* x, double* f, double** fjac);

  Helmholtz::HelmholtzEquationOfStateVLE* pureEquation(int i) const { return pure_[i].get(); }
  Helmholtz::HelmholtzSplineInterpolationForSaturationProperties* saturationTable(int i) const {
    return tables_[i].get();
  }

  // The options of a parsed medium name; values out of range keep the defaults.
  static HydrogenMixOptions readOptions(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);

  // Options.
  bool recalculate = false;
  int numberOfSatTablePoints = 150;
  std::string eosText;
  bool debugWithRefprop = false;
  bool deactivateIteration = false;
  int resetModel = 1;
  double xiDefault0 = 1, xiDefault1 = 0;
  // Pure critical records and the reducing-rule constants.
  PropertiesStruct_Main criticalRecord[2]{};
  double K_rho = 0, K_T = 0;
  // The medium of the outside library the comparison runs on (NULL: off).
  VLEFluidMixtureCache* comparisonObject = nullptr;

  static constexpr double kGasConstant = 8.31446;

 private:
  bool Initialize(VLEFluidMixtureCache* cache);
  void InitializeBroyden();
  VLEFluidMixtureCache* makeCache(int nc, int instanceId, int depth, CallbackFunctions* context, bool copy);
  void compositionOf(VLEFluidMixtureCache* cache, double* xi) const;
  void saturationAtPressure(double p, VLEFluidMixtureCache* cache);
  void onePhaseFromInversion(bool enthalpy, double p, double y, const double* xi, VLEFluidMixtureCache* cache);
  // Whether p and T (either may be NaN: not known yet) lie in the range of
  // the two equations (their coefficient records' limits, weighted by mass);
  // false: reported, the state failed. slack: the fraction beyond an end a
  // value the model computed may lie (kComputedSlack).
  bool insideValidRange(double p, double T, const char* function, VLEFluidMixtureCache* cache,
                        double slack = 0);
  // The range of the two equations for the mass fractions xi (both given).
  void validRange(const double* xi, double* Tmin, double* Tmax, double* pMax) const;
  void inversionPressureRange(VLEFluidMixtureCache* cache, double* low, double* high) override;
  void inversionTemperatureRange(const double* xi, VLEFluidMixtureCache* cache, double* low,
                                 double* high) override;
  // The saturation states at T, unreported: found, T below the end of the
  // saturation line (the end's states held), or no root.
  enum { kSaturationFound, kBelowSaturationLine, kNoSaturation };
  int saturationAtTemperature(double T, const double* xi, VLEFluidMixtureCache* cache);
  bool refusedBelowSaturationLine(double p, double T, const char* function, VLEFluidMixtureCache* cache);
  // No saturation at T: reported, the pressures of both lines -1, the step failed.
  void failSaturation_T(double T, const double* xi, VLEFluidMixtureCache* cache);
  void twoPhaseState(int pair, double a, double b, VLEFluidMixtureCache* cache);
  void compositionDerivative(bool twoPhase, VLEFluidMixtureCache* cache);
  bool invert(bool enthalpy, double p, double y, double* T, double* rho, VLEFluidMixtureCache* cache);
  // The density of (p, T) on the gas branch, by Newton steps on p from the
  // ideal gas; false where no such root is reached.
  bool gasDensityOnIsobar(double p, double T, const double* xi, double* rho) const;
  void evaluateRecord(BroydenUserData* r, double rho, double T) const;
  int plausibilityFaults(const BroydenUserData* r, double Tin, double rho, VLEFluidMixtureCache* cache) const;
  // The saturation step's comparison at p' (true: the library's values were computed).
  bool compareSaturation(double p, VLEFluidMixtureCache* cache);
  void paraSaturationAtT(double T, double* rhoLiquid, double* hLiquid, double* sLiquid,
                         VLEFluidMixtureCache* cache) const;

  std::unique_ptr<Helmholtz::HelmholtzEquationOfStateVLE> pure_[2];
  std::unique_ptr<Helmholtz::TransportPropertiesCData> transport_[2];
  std::unique_ptr<Helmholtz::HelmholtzSplineInterpolationForSaturationProperties> tables_[2];
  std::unique_ptr<CBrent<HelmholtzHydrogenMixModel>> brentTemperature;
  std::unique_ptr<CBrent<HelmholtzHydrogenMixModel>> brentDensity;
  std::unique_ptr<CBroyden<HelmholtzHydrogenMixModel, 2>> broydenPs;
  std::unique_ptr<CBroyden<HelmholtzHydrogenMixModel, 2>> broydenPh;
  double pTriple_[2] = {0, 0}, TTriple_[2] = {0, 0}, pCritical_[2] = {0, 0}, TCritical_[2] = {0, 0};
};

}  // namespace Korvella
