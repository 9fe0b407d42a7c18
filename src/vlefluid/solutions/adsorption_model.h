// Water and one sorbent (KORVELLA.WATER|KORVELLA.<sorbent>): the sorption
// equilibrium of the pair and the bounds of its valid region. Characteristic-
// curve adsorbents follow Dubinin's potential theory with one fitted curve
// W(A) each; the absorbent solutions and the three other sorbents have
// explicit vapour-pressure correlations. The composition value xi is the
// water mass fraction X/(1 + X) of the pair, except for lithium bromide,
// sodium hydroxide and phosphoric acid, where it is the absorbent's mass
// fraction in the solution. No one-phase states, no transport.
#pragma once

#include <memory>

#include "numerics/brent.h"
#include "vlefluid/core/spline_mixture_model.h"

struct PureGasModel;

namespace Korvella::Helmholtz {
class HelmholtzEquationOfStateVLE;
class HelmholtzSplineInterpolationForSaturationProperties;
}  // namespace Korvella::Helmholtz

namespace Korvella {

inline constexpr int kSorbentCount = 23;
// Indices from here on have explicit correlations, not characteristic curves.
inline constexpr int kFirstCorrelationSorbent = 18;
// Sodium hydroxide solutions richer than its Amin-line composition at T_min
// (0.5) exist only from here on, past the correlation's lowest blend window.
inline constexpr double kNaOHRichSolutionTmin = 333.15;
// Up to here the dilute fit (up to 0.5) and the rich one meet with a step.
inline constexpr double kNaOHDiluteFitTmax = 338.15;
enum SorbentIndex : int {
  SORBENT_SILIKAGELGRACE125 = 1,
  SORBENT_ZEOLITH13X = 3,
  SORBENT_SILIKAGELN = 7,
  SORBENT_SILIKAGELGRACE127B = 16,
  SORBENT_LITHIUMBROMIDE = 18,
  SORBENT_NAOH = 19,
  SORBENT_ZEOLITH4A = 20,
  SORBENT_PAPER = 21,
  SORBENT_P2O5 = 22,
};

struct SorbentEntry {
  const char* name;       // the medium name of component 1
  const char* cleanName;  // for display
  double Amin;            // adsorption-potential range of the curve, J/kg
  double Amax;
};
extern const SorbentEntry sorbentTable[kSorbentCount];

// The characteristic curve of sorbent index at the adsorption potential A
// (J/kg): W in m3/kg and dW/dA. False (outputs -1) for an index without one.
bool sorbentCharacteristicCurve(int index, double A, double* W, double* dWdA);

// Saturated water at one temperature from the water table.
struct SaturatedWater {
  double pL, pV;  // liquid-side and vapour-side saturation pressure
  double dL, hL, sL, betaL;
  double dV, hV, sV;
};

// User data of the Brent residuals; lives on the caller's stack.
struct AdsorptionModelUserData {
  int n = 2;
  double xi[2] = {0, 1};  // xi[0]: the target composition
  double p = -1;
  double T = -1;
  // Water at T, looked up once for a search in A at fixed T.
  double psat = -1;
  double dL = -1;
  VLEFluidMixtureCache* cache = nullptr;
};

class AdsorptionModel : public SplineMixtureModel {
 public:
  AdsorptionModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~AdsorptionModel() override;

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);

  void prepareProperties(VLEFluidMixtureCache* cache) override;
  void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void compute1PProperties_phxi(double p, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  // Between the bubble and dew enthalpies the state machine takes a (p, h)
  // state for a split, but the pair has no phases to mix there either.
  void compute2PProperties_phxi(double p, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pT(double p, double T, VLEFluidMixtureCache* cache) override;
  // The not-computed molar mass of a sorbent without one reads -1.
  double M_i_n(int i, VLEFluidMixtureCache* cache) override;

  void getOuterBounds(double* pMin, double* pMax, double* TMin, double* TMax, double* xiMin,
                      double* xiMax) override;
  void xiBubbleMinMax_p(double p, double* xiMin, double* xiMax, VLEFluidMixtureCache* cache) override;
  void bubblePoint_pxi(double p, double* xiL, double* xiV, double* dL, double* hL, double* sL,
                       double* dV, double* hV, double* sV, double* T,
                       VLEFluidMixtureCache* cache) override;
  void Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache* cache) override;
  // Tsat_pn with the solver's result code (0 also when the pressure was
  // clamped to the line's end).
  int Tsat_pn_code(double p, int n, double* T, VLEFluidMixtureCache* cache);

  // Pressure and temperature range at composition xi0; all -1 outside it.
  virtual void pT_minmax_xi(double xi0, double* pMin, double* pMax, double* TMin, double* TMax,
                            VLEFluidMixtureCache* cache);
  // Temperature range at pressure p; a bound that cannot be found is -1.
  virtual void TminTmax_pxi(double p, VLEFluidMixtureCache* cache, double* TMin, double* TMax);

  // Water.
  SaturatedWater water(double T, VLEFluidMixtureCache* cache) const;
  double p_Sat(double T, VLEFluidMixtureCache* cache) const;
  void state(double T, double* dL, double* hL, double* sL, double* dV, double* hV, double* sV,
             double* p, VLEFluidMixtureCache* cache) const;

  // Characteristic curves.
  double p_Aminline_T(double T, VLEFluidMixtureCache* cache) const;
  double p_Amaxline_T(double T, VLEFluidMixtureCache* cache) const;
  void DubininModel__W_A(double A, double* W, double* dWdA, VLEFluidMixtureCache* cache) const;
  double DubininModel__xi_Aminline_T(double T, VLEFluidMixtureCache* cache) const;
  double DubininModel__xi_Amaxline_T(double T, VLEFluidMixtureCache* cache) const;
  double DubininModel__p_Txi(double T, double xi, VLEFluidMixtureCache* cache);
  double DubininModel__T_Aminline_p(double p, VLEFluidMixtureCache* cache, int* code = nullptr);
  double DubininModel__T_Amaxline_p(double p, VLEFluidMixtureCache* cache, int* code = nullptr);

  // Correlations.
  double LiBr_p_Txi(double T, double w, VLEFluidMixtureCache* cache) const;
  double NaOH_p_Txi(double T, double w, VLEFluidMixtureCache* cache) const;
  double ZeolithA4_p_Txi(double T, double xi, VLEFluidMixtureCache* cache) const;
  double Paper_p_Txi(double T, double xi, VLEFluidMixtureCache* cache) const;
  double P2O5_p_Txi(double T, double w, VLEFluidMixtureCache* cache) const;

  // Equilibrium pressure of the pair at (T, xi) by its formula; -1 outside
  // the composition band of a characteristic curve.
  double p_Txi(double T, double xi, VLEFluidMixtureCache* cache);
  // Equilibrium temperature; -1 outside the valid region or without a root.
  double T_pxi(double p, double xi, VLEFluidMixtureCache* cache);

  // Brent residuals.
  double residualXi_A(void* userData, double A);
  double residual_xi_Aminline(void* userData, double T);
  double residual_xi_Amaxline(void* userData, double T);
  double residual_p_Aminline(void* userData, double T);
  double residual_p_Amaxline(void* userData, double T);
  double residualxi(void* userData, double xi);
  double residualp(void* userData, double T);

  bool isCharacteristicCurve() const { return sorbentIndex >= 0 && sorbentIndex < kFirstCorrelationSorbent; }

  PureGasModel* waterVapourModel = nullptr;
  std::unique_ptr<CBrent<AdsorptionModel>> brentXi_A, brentXi, brentP, brentPAminline,
      brentPAmaxline, brentXiAminline, brentXiAmaxline;
  double T_min = -1, T_max = -1;
  double p_min = -1, p_max = -1;
  double p_Aminline_Tmin = -1, p_Aminline_Tmax = -1, p_Amaxline_Tmin = -1, p_Amaxline_Tmax = -1;
  double xi_Aminline_Tmin = -1, xi_Aminline_Tmax = -1, xi_Amaxline_Tmin = -1, xi_Amaxline_Tmax = -1;
  // Characteristic curves: both lines peak with water's liquid density.
  double T_linePeak = -1, xi_Aminline_peak = -1, xi_Amaxline_peak = -1;
  std::unique_ptr<Helmholtz::HelmholtzEquationOfStateVLE> waterEOS;
  std::unique_ptr<Helmholtz::HelmholtzSplineInterpolationForSaturationProperties> waterSaturationTable;
  int sorbentIndex = -1;
  double R = -1;   // specific gas constant of water vapour
  double Tc = -1;  // critical point of water vapour
  double pc = -1;

 private:
  bool buildWaterSide(CallbackFunctions* context);
  void fillBounds();
  void setSaturationEnthalpies(double p, double T, VLEFluidMixtureCache* cache) const;
  void setEquilibriumComposition(double xi, VLEFluidMixtureCache* cache) const;
  // The equilibrium composition at (p, T) of a correlation sorbent, searched
  // over the compositions the pair has at T: the highest one whose pressure
  // is p; -1 without one.
  double correlationComposition(double p, double T, VLEFluidMixtureCache* cache);
  // The compositions a correlation sorbent has at T, in up to two pieces
  // (sodium hydroxide's fits meet with a step at 0.5 up to 338.15 K), each
  // continuous; an unused piece has a > b.
  struct CompositionPiece {
    double a, b;
  };
  void correlationPieces(double T, CompositionPiece pieces[2]) const;
  // The highest pressure of a correlation sorbent at T over its compositions.
  double peakPressure_T(double T, VLEFluidMixtureCache* cache);
  // The lowest temperature whose peak pressure is p or above, below that of
  // the composition xiEnd at p (whose pressure the peak reaches there): the
  // upper end of the last bracket, so that (p, T) has a composition; -1
  // without one.
  double lowestTemperatureAtPeak(double p, double xiEnd, VLEFluidMixtureCache* cache);
  // The composition of greatest pressure in [a, b] at ud->T, on a piece where
  // the pressure rises and then falls (or does only one of them).
  double pressurePeak(AdsorptionModelUserData* ud, double a, double b);
  // The root in [a, b] of residual, which is monotonic there and reads ud->p
  // less a pressure, checked; of two ends that are roots the upper one if
  // upperFirst; -1 without one.
  using Residual = double (AdsorptionModel::*)(void*, double);
  double branchRoot(CBrent<AdsorptionModel>* solver, Residual residual, AdsorptionModelUserData* ud,
                    double a, double b, bool upperFirst);
  // T lies in the pair's temperature range for composition xi.
  bool insideRegion_Txi(double T, double xi, VLEFluidMixtureCache* cache);
  bool insidePressureRange(double p) const;
  bool curveTemperatureRange(double xi, double* Tlo, double* Thi, VLEFluidMixtureCache* cache);
  bool temperatureAtRangeEnd(double pEnd, double xi, double* T, double Tother, double* p,
                             VLEFluidMixtureCache* cache);
  double correlation_p_Txi(int index, double T, double xi, VLEFluidMixtureCache* cache) const;
  double lineTemperature(CBrent<AdsorptionModel>* solver, double p, VLEFluidMixtureCache* cache,
                         int* code);
  bool ownsCaches = false;
};

// Appends the pair names and display names of the 23 sorbents to the name
// catalogue, in table order; stops when the catalogue is full. The caller
// holds lock_vle.
void appendAdsorptionNamesToGlobalList();

}  // namespace Korvella
