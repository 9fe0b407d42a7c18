// The refrigerant R1234yf dissolved in an oil whose liquid composition follows
// the Cavestri solubility correlation (KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF):
// the vapour is pure refrigerant, the liquid oil with dissolved refrigerant
// treated as a pure liquid, metastable where the refrigerant alone would
// boil. Component 0 is the oil, xi[0] the oil mass fraction.
#pragma once

#include <memory>

#include "numerics/brent.h"
#include "vlefluid/solutions/solution_model.h"

namespace Korvella {

// Rows of the refrigerant's liquid spinodal table.
inline constexpr int kCavestriSpinodalRows = 300;

// The compiled-in liquid spinodal of the library's R1234YF: T, d, the natural
// spline's second derivatives of d over T, and p; row 0 the critical point.
extern const double cavestriSpinodalTable[4][kCavestriSpinodalRows];

// The refrigerant as a liquid at the state last evaluated.
struct CavestriRefrigerantLiquid {
  double d, h, s, cp, drhodp_hxi, drhodh_pxi, dhdd_T, dpdd_T, dpdT_d;
};

// The object of a Cavestri solution: the common cache followed by the
// working values of the saturation, one-phase and extrapolation steps. The
// spinodal table is held in the object, so that no step allocates.
struct _HelmholtzCavestriModelCache {
  VLEFluidMixtureCache base;
  double extrapolationA, extrapolationB;
  double T_sat_refrigerant, p_sat_refrigerant;
  CavestriRefrigerantLiquid refrigerantLiquid;
  struct {
    double d, h, s, cp, drhodT;
  } oilLiquid;
  double T_c_refrigerant, p_c_refrigerant, T_triple_refrigerant;
  struct {
    double drhodp_hxi, drhodh_pxi, dhdd_T, dpdd_T, dpdT_d;
  } refrigerantVapour;
  struct {
    int n;
    double T[kCavestriSpinodalRows], d[kCavestriSpinodalRows], d2[kCavestriSpinodalRows], p[kCavestriSpinodalRows];
  } spinodalTable;
  // dpdT: the slope of the spinodal's pressure along the table's curve.
  struct {
    double T, d, p, pInput, dpdT;
  } spinodalPoint;
  double muJT, cp0_R;
  // Oil fraction of the split's liquid from the solubility relation alone,
  // before the ramp towards the critical point bends it.
  double solubilityOilFraction;
};
typedef _HelmholtzCavestriModelCache HelmholtzCavestriModelCache;

inline HelmholtzCavestriModelCache* cavestriCacheOf(VLEFluidMixtureCache* cache) {
  return reinterpret_cast<HelmholtzCavestriModelCache*>(cache);
}

// The record every residual of the model receives; on the caller's stack.
struct CavestriModelUserData {
  int n = 2;
  double xi[2] = {0, 1};
  double p = -1e300;
  double T = -1e300;
  double h = -1e300;
  double s = -1e300;
  VLEFluidMixtureCache* cache = nullptr;
  double d = -1e300;  // the density a (p, d) search meets
  double A = 0, B = 0;
  double Tmax = 0;
  double cp = -1e300;
  double drhodp_hxi = -1e300, drhodh_pxi = -1e300;
  double dpdd_T = -1e300, dhdd_T = -1e300, dpdT_d = -1e300;
};

class HelmholtzCavestriModel : public HelmholtzSolutionModel {
 public:
  HelmholtzCavestriModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);

  VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context) override;
  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
  void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
#define KORVELLA_CAVESTRI_OVERRIDE(name, pair) \
  void name##_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override;
#define KORVELLA_CAVESTRI_PAIRS(X, name) X(name, phxi) X(name, psxi) X(name, pTxi)
  KORVELLA_CAVESTRI_PAIRS(KORVELLA_CAVESTRI_OVERRIDE, compute1PProperties)
  KORVELLA_CAVESTRI_PAIRS(KORVELLA_CAVESTRI_OVERRIDE, compute2PProperties)
  KORVELLA_CAVESTRI_PAIRS(KORVELLA_CAVESTRI_OVERRIDE, computeVLEProperties)
#undef KORVELLA_CAVESTRI_OVERRIDE
  void compute2PProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;
  // Density derivatives of a two-phase state from the solubility relation's
  // slopes (by differences of the split near the critical point).
  void compute2PAnalyticalDerivatives_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache);
  double CavestriResidualEnthalpy_T(void* userData, double T);
  double CavestriResidualEntropy_T(void* userData, double T);
  double CavestriResidualDensity_T(void* userData, double T);

  // The solubility relation: the pressure of refrigerant vapour over a liquid
  // of oil fraction x at T, with the record's extrapolation above Tmax.
  double solubilityPressure(double T, double x, const CavestriModelUserData& u) const;
  double CavestriResidualPressure_T(void* userData, double T);
  double CavestriResidualPressure_xi(void* userData, double x);

  // Refrigerant density at (T, p): start value in (not positive: none),
  // result or -1 out. With liquid the liquid is taken also a hair below its
  // saturation pressure.
  void rho_pT(double T, double p, double* d, VLEFluidMixtureCache* cache, bool liquid = false);
  double ResidualPressure(void* userData, double d);
  double ResidualPressure_Broyden(void* userData, double d);
  double Residual_dp_dd_T(void* userData, double d);

  // The refrigerant as a liquid at (p, T) into the cache's refrigerantLiquid,
  // metastable above its own boiling point; false (after a message) when no
  // liquid was found.
  bool extrapolateLiquidProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache);

  // Liquid of oil fraction x from the refrigerant part and the oil at (p, T).
  struct LiquidMix {
    double d, h, s, cp;
  };
  LiquidMix mixLiquid(double x, double p, double T, const CavestriRefrigerantLiquid& r) const;

  bool exposeConcentration = false;
  bool mirrorExtrapolation = false;
  bool spinodalReduction = true;
  bool criticalTransition = true;

 private:
  bool readOilOptions(CallbackFunctions* context);
  // The mirror cricondenbar of composition w into state_ccb.
  void mirrorCricondenbar(double w, VLEFluidMixtureCache* cache);
  bool extrapolateBySpinodalReduction(double p, double T, double dl, double pl, double dpldT,
                                      VLEFluidMixtureCache* cache);
  bool extrapolateByScanning(double p, double T, double dl, double dv, const double* xi, VLEFluidMixtureCache* cache);

  bool refrigerantLiquidByEquation(double p, double T, VLEFluidMixtureCache* cache);
  void oilAt(double p, double T, VLEFluidMixtureCache* cache) const;
  void splitByTemperature(double p, double T, bool force, VLEFluidMixtureCache* cache);
  void mixSplit(bool withEntropy, VLEFluidMixtureCache* cache);
  void adoptWorkState(VLEFluidMixtureCache* cache);
  // The searches for the temperature at fixed pressure that meets h, s or d
  // (the member of the state named by target).
  using Target = double KorvellaFullState::*;
  double flashResidual(void* userData, double T, Target target);
  bool solveTemperature(Target target, double p, double y, bool narrowFirst, VLEFluidMixtureCache* cache, double* T);
  void flashByTemperature(Target target, bool vle, bool force, double p, double y, VLEFluidMixtureCache* cache);
  VLEFluidMixtureCache* newCache(int instanceId, int nc, CallbackFunctions* context, bool copy);

  std::unique_ptr<CBrent<HelmholtzCavestriModel>> brentPressure;
  std::unique_ptr<CBrent<HelmholtzCavestriModel>> brentCavestriEnthalpy_T;
  std::unique_ptr<CBrent<HelmholtzCavestriModel>> brentCavestriEntropy_T;
  std::unique_ptr<CBrent<HelmholtzCavestriModel>> brentCavestriDensity_T;
  std::unique_ptr<CBrent<HelmholtzCavestriModel>> brentTightSolubility;
  std::unique_ptr<CBrent<HelmholtzCavestriModel>> brentPressureBroyden;
  std::unique_ptr<CBrent<HelmholtzCavestriModel>> brentdpdd;
  std::unique_ptr<CBrent<HelmholtzCavestriModel>> brentCavestriPressure_T;
  std::unique_ptr<CBrent<HelmholtzCavestriModel>> brentCavestriPressure_xi;
};

}  // namespace Korvella
