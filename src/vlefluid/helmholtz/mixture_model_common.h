// What the two water-ammonia mixture models share: phase boundaries and
// two-phase splits from the mixture spline tables, every other property from
// the mixture equation of state at the densities and temperatures the tables
// give, one-phase (p,h) and (p,s) states by a two-dimensional Newton flash,
// and the phase-equilibrium iterations on the equation's fugacities that the
// tables are made from.
//
// Everything a computation leaves behind lives in the object's caches: the
// equation's last evaluation, the flash work record, the composition work
// vector, the work caches of the two-phase searches (auxCache1, auxCache2)
// and the sub-cache of the composition derivative. The model holds constants
// and solver records only, so two objects of one medium run on two threads.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "numerics/brent.h"
#include "numerics/broyden.h"
#include "vlefluid/core/spline_mixture_model.h"
#include "vlefluid/helmholtz/mixture_equation_of_state.h"

namespace Korvella::HelmholtzMixture {

// The water-ammonia mixture table shipped in the data folder.
inline constexpr const char* kWaterAmmoniaTableFile = "AmWa.dat";

// Whether that table opens, so the medium can be made: catalogues list the
// medium only then.
bool waterAmmoniaTableAvailable();

// The flash work record: solver user data and the equation evaluation it runs on.
struct MixtureFlashRecord : BroydenUserData {
  MixtureFlashRecord() : BroydenUserData(2, 2) {}
  MixtureEvaluation* eos = nullptr;
};

// A cache of a water-ammonia model: the common cache and what the object's
// computations need besides.
struct MixtureModelCache {
  VLEFluidMixtureCache base;
  MixtureEvaluation* eos;
  MixtureFlashRecord* flash;
  double muJT;
  double xiWork[2];  // perturbed composition of the composition derivative
  int flashMode;     // 1: the flash solves for h, 0: for s
  VLEFluidMixtureCache* lastFlashCache;  // where the last table flash of this object ran
  int outsideTable;  // the saturation pressure was clamped to the table (warned once per excursion)
  int saturationRequested;  // the host asks for the saturation at T itself, not a state for its phase
  void (*baseClear)(VLEFluidMixtureCache* cache);
};

inline MixtureModelCache* mixtureCacheOf(VLEFluidMixtureCache* cache) {
  return reinterpret_cast<MixtureModelCache*>(cache);
}

// Brent user data of the two-phase temperature searches.
struct TwoPhaseSearch {
  double p;
  double Tbubble;
  double Tdew;
  double target;
  VLEFluidMixtureCache* work;   // where the table flashes run
  VLEFluidMixtureCache* owner;  // the object that searches
};

class WaterAmmoniaModel : public SplineMixtureModel {
 public:
  WaterAmmoniaModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~WaterAmmoniaModel() override;

  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void DestroyProperties(VLEFluidMixtureCache* cache) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
  double M_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double M_i_n(int n, VLEFluidMixtureCache* cache) override;
  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pT(double p, double T, VLEFluidMixtureCache* cache) override;
#define KORVELLA_MIXTURE_OVERRIDE(name, pair) \
  void name##_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override;
#define KORVELLA_MIXTURE_PAIRS(X, name) X(name, dTxi) X(name, phxi) X(name, psxi) X(name, pTxi)
  KORVELLA_MIXTURE_PAIRS(KORVELLA_MIXTURE_OVERRIDE, compute1PProperties)
  KORVELLA_MIXTURE_PAIRS(KORVELLA_MIXTURE_OVERRIDE, compute2PProperties)
  KORVELLA_MIXTURE_PAIRS(KORVELLA_MIXTURE_OVERRIDE, computeVLEProperties)
#undef KORVELLA_MIXTURE_OVERRIDE
  // (p, d) inside the band: the phases of the table flash at the temperature
  // whose mixed density is d.
  void computeVLEProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) override;
  void compute2PProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;
  void Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache* cache) override;
  // The (p, h) state, with its composition derivative also where the state
  // held was made from another input pair.
  void setState_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;

  // One-phase (T, d) at (p, h) (flash mode 1 of the cache) or (p, s) (mode
  // 0); T and d are start values and results. 1 converged, 0 the flash did
  // not converge, -1 the target lies inside the two-phase band (T and d
  // unchanged).
  int Trho(double p, double y, const double* xi, double Tb, double Td, double db, double dd, double hb,
           double hd, double sb, double sd, double Tcct, double pcct, double* T, double* d,
           VLEFluidMixtureCache* cache);
  int Trho_ph(double p, double h, const double* xi, double* T, double* d, VLEFluidMixtureCache* cache);
  int Trho_ps(double p, double s, const double* xi, double* T, double* d, VLEFluidMixtureCache* cache);
  void OAE_ph(void* userData, double* x, double* f);
  void OAE_ps(void* userData, double* x, double* f);
  void JacobiMatrix_ph(void* userData, double* x, double* f, double** fjac);
  void JacobiMatrix_ps(void* userData, double* x, double* f, double** fjac);

  // Two-phase temperature at (p, h) by Brent on the table flash; the phase
  // values of the last flash come out. The Brent result code is returned.
  int dhs2p_phxi(double p, double h, const double* xi, double Tb, double Td, double hb, double hd, double* dv,
                 double* hv, double* sv, double* dl, double* hl, double* sl, double* T,
                 VLEFluidMixtureCache* cache);
  double specificEnthalpyResiduum(void* userData, double T);
  double specificEntropyResiduum(void* userData, double T);
  // The table flash's mixed specific volume at T, less the target's.
  double specificVolumeResiduum(void* userData, double T);
  // h (or s) at T on one branch at the pressure of a bracketed flash, less the target.
  double flashTemperatureResidual(void* userData, double T);
  // Two-phase values of a table flash at (p, T) on a work cache.
  void computeVLEhs_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache);
  double specificEnthalpy_pTxi(double p, double T, VLEFluidMixtureCache* cache);
  double specificEntropy_pTxi(double p, double T, VLEFluidMixtureCache* cache);

  // Limits of the mixture: the wider of the two pure temperature ranges and
  // the mass-weighted harmonic mean of the maximum densities.
  double Tmin(const double* xi) const;
  double Tmax(const double* xi) const;
  double dmax(const double* xi) const;
  // Upper end of liquid density brackets: dmax, or 1.2 times the pure
  // fluids' triple-point liquids where that is denser.
  double liquidDensityBound(const double* xi) const;
  double Tcn(const double* xi) const { return mix->Tcn(xi); }
  double rhoc(const double* xi) const { return mix->rhoc(xi); }
  double pc(const double* xi, VLEFluidMixtureCache* cache);

  // Phase equilibrium on the equation of state (the cache gives messages,
  // the equation's evaluation and, for the restartable bubble point, the
  // liquid's composition). Compositions are mass fractions, water first.
  int TBubble_xi(double p, double* dl, double* dv, double* xiV, double* T, bool flag, VLEFluidMixtureCache* cache);
  double TBubble_xi(double p, const double* xi, double* dl, double* dv, double* xiV, VLEFluidMixtureCache* cache);
  double TDew_xi(double p, const double* xi, double* dl, double* dv, double* xiL, VLEFluidMixtureCache* cache);
  double pBubble_xi(double T, const double* xi, double* dl, double* dv, VLEFluidMixtureCache* cache);
  double pDew_xi(double T, const double* xi, double* dl, double* dv, VLEFluidMixtureCache* cache);
  // Isothermal flash of z at (T, p): q (in/out) the vapour mass fraction, the
  // phase compositions and densities in/out. False when it did not converge.
  bool flash(double T, double p, const double* z, double* q, double* xiL, double* xiV, double* dl, double* dv,
             VLEFluidMixtureCache* cache);
  void bubblePoint_pxi(double p, double* xiL, double* xiV, double* dL, double* hL, double* sL, double* dV,
                       double* hV, double* sV, double* T, VLEFluidMixtureCache* cache) override;

  const HelmholtzMixtureEquationOfState& equation() const { return *mix; }
  double defaultComposition() const;

 protected:
  // The name messages are reported under ("Old_HelmholtzMixtureModel", ...).
  virtual const char* className() const = 0;
  // The pressure test of the table-based steps; false: reported, the step fails.
  virtual bool pressureIsValid(double p, VLEFluidMixtureCache* cache);
  // Whether p and T (either may be NaN: not known yet) lie in the range the
  // mixture equation holds in; false: reported, the state fails. slack: the
  // fraction beyond an end a value the model computed may lie (kComputedSlack).
  bool insideValidRange(double p, double T, const char* operation, VLEFluidMixtureCache* cache,
                        double slack = 0);
  // That range at the composition w: K, K, Pa.
  void validRange(const double* w, double* Tlow, double* Thigh, double* pHigh) const;
  // Whether prepareProperties gives a two-component cache the default
  // composition too.
  virtual bool prepareEveryCache() const { return false; }
  // Start values of the flash: false when the target is inside the band.
  virtual bool flashStart(double p, double y, const double* xi, double Tb, double Td, double db, double dd,
                          double yb, double yd, double Tcct, double pcct, double T0, double d0, double* T,
                          double* d) = 0;
  // Density of a one-phase (p, T) state; d is start value and result.
  virtual bool onePhaseDensity(MixtureEvaluation& e, bool liquid, double T, double p, const double* xi,
                               double* d, VLEFluidMixtureCache* cache) = 0;
  // Density of a phase inside the equilibrium iterations.
  virtual bool iterationDensity(MixtureEvaluation& e, bool liquid, double T, double p, const double* xi,
                                double* d, VLEFluidMixtureCache* cache) = 0;

  // Construction steps the derived models call in their order: the model's
  // caches (their context serves the equation's messages), then, once the
  // equation exists, the component arrays and the caches' compositions.
  bool createModelCaches(CallbackFunctions* context);
  bool finishConstruction(CallbackFunctions* context);
  void InitializeBroyden(double hScale, double hPressureScale, double sScale, double sPressureScale);
  bool tabulate(Korvella_CMediumMixtureInformation* info, const std::string& file, CallbackFunctions* context);
  bool loadTable(const std::string& file, CallbackFunctions* context);

  std::string key;
  const HelmholtzMixtureEquationOfState* mix = nullptr;

 private:
  VLEFluidMixtureCache* makeCache(int nc, int arrays, int instanceId, int depth, CallbackFunctions* context,
                                  bool copy);
  void giveComposition(VLEFluidMixtureCache* cache, double w0);
  void criticalPoint(bool cricondenbar, const double* xi, VLEFluidMixtureCache* cache);
  void stateAt(MixtureEvaluation& e, double d, double T, const double* xi, KorvellaFullState& state);
  void incipientPhases(bool liquidSide, VLEFluidMixtureCache* cache);
  bool usablePressure(double p, VLEFluidMixtureCache* cache, bool saturation, bool state);
  bool newtonFlash(bool enthalpy, double T0, double d0, double* T, double* d, VLEFluidMixtureCache* cache);
  // The branch a bracketed flash evaluates at each temperature.
  enum FlashBranch : int { kVapour, kLiquid, kStable };
  bool bracketedFlash(bool enthalpy, int branch, double p, double y, const double* xi, double Tlow, double Thigh,
                      double* T, double* d, VLEFluidMixtureCache* cache);
  // The one-phase flash of an object without saturation lines.
  bool flashWithoutLines(bool enthalpy, double p, double y, const double* xi, double* T, double* d,
                         VLEFluidMixtureCache* cache);
  int flashInMode(int mode, double p, double y, const double* xi, double* T, double* d, VLEFluidMixtureCache* cache);
  void flashResiduals(bool enthalpy, void* userData, double* x, double* f);
  void flashJacobian(bool enthalpy, void* userData, double* x, double** fjac);
  void vleStates(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache);
  void twoPhaseSearch(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache);
  void twoPhaseState(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache);
  void mixPhases(VLEFluidMixtureCache* cache);
  void saturationLineDerivatives(VLEFluidMixtureCache* cache);
  void onePhaseFromFlash(bool enthalpy, double p, double y, VLEFluidMixtureCache* cache);
  void completeOnePhase(VLEFluidMixtureCache* cache, const double* w, bool pressure, bool enthalpy, bool entropy);
  // The table's bubble and dew temperatures at p; false where it has none.
  bool tableLines(double p, const double* w, double* Tb, double* Td, VLEFluidMixtureCache* cache);
  // Whether the table puts T strictly between the bubble and dew temperatures
  // at p (false where it has no lines there).
  bool insideTableBand(double p, double T, const double* w, VLEFluidMixtureCache* cache);
  // The stable phase at (p, T) by Gibbs energy: 1 liquid, 0 vapour, -1 no
  // root on either branch; d its density.
  int stableBranch(MixtureEvaluation& e, double p, double T, const double* w, double* d,
                   VLEFluidMixtureCache* cache);
  void compositionDerivative(double p, double h, VLEFluidMixtureCache* cache);
  void bubbleStart(const double* xi, const double* Ts, double* T, double* y);
  int bubbleIteration(double p, const double* xi, double* dl, double* dv, double* xiV, double* T, bool flag,
                      VLEFluidMixtureCache* cache);
  void evaluatePhase(MixtureEvaluation& e, bool liquid, double T, double p, const double* xi, double* d,
                     double* phi, double* cp, double* kappa, VLEFluidMixtureCache* cache);
  void warnOutsideTable(double p, double clamped, VLEFluidMixtureCache* cache);
  // No pressure of the line ("bubble", "dew" or "saturation") at T within the
  // table: an error for a host that asked for it, else a warning.
  void reportNoSaturation_T(const char* line, double T, double w0, bool asked, VLEFluidMixtureCache* cache);
  void fail(VLEFluidMixtureCache* cache, const char* operation, const char* format, double a, double b);

  std::unique_ptr<CBrent<WaterAmmoniaModel>> brentEnthalpy;
  std::unique_ptr<CBrent<WaterAmmoniaModel>> brentEntropy;
  std::unique_ptr<CBroyden<WaterAmmoniaModel, 2>> broydenPh;
  std::unique_ptr<CBroyden<WaterAmmoniaModel, 2>> broydenPs;

 protected:
  double pCritical_[2] = {0, 0}, TCritical_[2] = {0, 0}, pTriple_[2] = {0, 0}, TTriple_[2] = {0, 0};
};

// The first mass fraction held inside [0, 1]: a host may leave it (or the
// implied second) a rounding below 0, where the equation's x ln x and the
// powers of the ammonia fraction in its reducing functions are NaN.
inline double componentFraction(double w0) { return std::min(1.0, std::max(0.0, w0)); }

// The composition (water, ammonia) of a cache.
inline void compositionOf(const VLEFluidMixtureCache* cache, double* w) {
  w[0] = componentFraction(cache->state.xi[0]);
  w[1] = 1 - w[0];
}

}  // namespace Korvella::HelmholtzMixture
