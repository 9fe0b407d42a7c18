// Cubic equations of state (Peng-Robinson, Soave-Redlich-Kwong,
// Redlich-Kwong, van der Waals) for pure fluids and mixtures of up to ten
// components of the XTR and VDI Heat Atlas gas data sets, with the van der
// Waals one-fluid mixing rule. The ideal-gas parts come from the components'
// pure-gas records, the liquid transport from their pure-liquid records.
//
// Everything a state needs while it is computed lives in the object's cache
// (the equation records with their per-component a(T) arrays, and the work
// caches of the temperature inversions), so two objects of one medium can
// run on two threads; the model itself is read-only after construction, but
// for the reference offsets of a model that by-name calls share over every
// composition (those calls run one at a time).
#pragma once

#include <cmath>
#include <string>

#include "numerics/brent.h"
#include "numerics/newton.h"
#include "vlefluid/core/spline_mixture_model.h"

struct PureGasModel;
struct PureLiquidModel;

namespace Korvella {

inline constexpr int PR_MAX_COMPONENTS = 10;

enum EOSType : int { PR = 0, SRK = 1, RK = 2, VDW = 3 };

// Intermediate values of one state of the cubic equation. Composition
// derivatives treat all nc mass fractions as independent.
struct _PR_EOS_cache {
  double M;  // mixture molar mass, kg/mol
  double Z;
  double aMix, bMix, dadT, d2adT2;
  double kij[PR_MAX_COMPONENTS][PR_MAX_COMPONENTS];
  double dkijdT[PR_MAX_COMPONENTS][PR_MAX_COMPONENTS];
  double dZdT, dZdp, dZda, dZdb, dZddadT;
  double dadxi[PR_MAX_COMPONENTS], dbdxi[PR_MAX_COMPONENTS], d2adTdxi[PR_MAX_COMPONENTS];
  double dMdxi[PR_MAX_COMPONENTS];
  double drhodT_p, drhodp_T;
  double drhodxi_pT[PR_MAX_COMPONENTS];
  double cp, dhdp_T;
  double dhdxi_pT[PR_MAX_COMPONENTS];
  double sumXa[PR_MAX_COMPONENTS], dsumXadT[PR_MAX_COMPONENTS];
  double dxdxi[PR_MAX_COMPONENTS][PR_MAX_COMPONENTS];     // [l][k] = dx_k/dxi_l
  double dsumXadxi[PR_MAX_COMPONENTS][PR_MAX_COMPONENTS];  // [l][i]
  // a_i(T) of each component with two temperature derivatives, written by
  // calc_values: per state, not per model, so that states never share them.
  double aT[PR_MAX_COMPONENTS], daTdT[PR_MAX_COMPONENTS], d2aTdT2[PR_MAX_COMPONENTS];
};
typedef struct _PR_EOS_cache PR_EOS_cache;

void PR_EOS_cache_initialize(PR_EOS_cache* record);

// The last verified bubble or dew point of an object's composition: the
// warm start of the next search at another pressure.
struct PRSaturationMemory {
  bool known;
  double T;
  double incipient[PR_MAX_COMPONENTS];  // mole fractions
};

// The model's cache and external object.
struct PRModelCache {
  VLEFluidMixtureCache base;
  PRModelCache* pressureDerivativeCache;
  PRModelCache* temperatureDerivativeCache;
  PRModelCache* compositionDerivativeCaches[PR_MAX_COMPONENTS];
  PR_EOS_cache eos_state, eos_liq, eos_vap, eos_l_bubble, eos_v_bubble, eos_l_dew, eos_v_dew;
  // Work caches of the (p, h) and (p, s) inversions; owned, made with the
  // object (NULL in a work cache itself).
  PRModelCache* enthalpyWork;
  PRModelCache* entropyWork;
  void (*baseClear)(VLEFluidMixtureCache* cache);
  // Newton iterations of every flash run on this cache (never reset), so a
  // benchmark can tell the iterations a state cost.
  long flashIterations;
  // The input pair (a KORVELLA_FAILED_ step id) whose step computed the main
  // state: each pair's step fills its own set of derivatives.
  int statePair;
  PRSaturationMemory lastBubble, lastDew;
  // The saturation step at the current pressure found no bubble (dew) point
  // of the composition; its values read -1.
  bool bubbleMissing, dewMissing;
  // The point was found, but its feed phase is not stable (a liquid that
  // parts into two liquids): it is no saturation state a host may be given,
  // and it stays in the records only as the bound of the split's searches.
  bool bubbleUnstable, dewUnstable;
  // The getters said that the point is missing (or unstable): a host that
  // asks again at the same pressure hears of it no more.
  bool bubbleMissingSaid, dewMissingSaid;
  // The temperature at which a mixture's saturation was last said to be
  // missing (0 once a step by pressure came): asked again there, it is not
  // said again.
  double noSaturationSaidAtT;
  // Beyond the line the composition lacks at p (below its dew point without
  // a bubble point) nothing bounds the split: what the VLE step found at the
  // state itself (kBeyondLineSplit or kBeyondLineHomogeneous; 0 elsewhere).
  int beyondLine;
  // The temperature of a (p, h), (p, s) or (p, d) state there.
  double beyondLineT;
};
inline constexpr int kBeyondLineSplit = 1, kBeyondLineHomogeneous = 2;

inline PRModelCache* prCacheOf(VLEFluidMixtureCache* cache) { return reinterpret_cast<PRModelCache*>(cache); }
// The cache's mass fractions as "%g, " items, for messages (200 characters).
void compositionText(const VLEFluidMixtureCache* cache, char* text);
// A saturation point that does not exist at the state's pressure: its values
// read -1 (the pressure stays, so the step is not run again for it).
void markSideMissing(KorvellaFullState& s, double& incipientDensity, double* incipientXi, int nc);

// Performance counter of a cubic object: evaluations of the last inversion.
enum PRCounter : int { PR_EVALUATIONS = 0, PR_COUNTER_SLOT_1 = 1 };

// User record of the temperature inversions.
struct InversionData {
  double p;
  double T_bubble, T_dew;
  double h, s;  // the target; the other is -1e300
  int evaluations;
  PRModelCache* work;
  bool flashFailed;  // a flash inside the search did not converge
  double d = -1e300;  // a density target instead (h and s -1e300)
};

// How one run of the bubble or dew iteration ended.
struct SaturationTrace {
  double T, D, S, dSdT;
  int counter, resets;
};

class PRModel;

// User record of the spinodal residuals (Newton callbacks): the first
// component alone at the record's temperature or on the isobar p.
struct SpinodalData {
  const PRModel* model;
  PR_EOS_cache* eos;
  double Rs, M;
  double T;            // input at constant T; result on the isobar
  double Tlow, Thigh;  // bracket of the isobar's temperature solve
  double p;
  double rho;          // density of the temperature residual
  int eosType;
  double xi[PR_MAX_COMPONENTS], x[PR_MAX_COMPONENTS];
};
// (dp/dv)_T at M/rho and its change with rho, at the record's T.
void residual_spinodalPressure_Tconst(void* record, double* f, double* dfdrho, double rho);
// The same along the isobar p; the record's T ends as the temperature at rho.
void residual_spinodalPressure_pconst(void* record, double* f, double* dfdrho, double rho);
// p(T, M/rho) and (dp/dT)_v.
void residual_spinodalTemperature(void* record, double* f, double* dfdT, double T);

class PRModel : public SplineMixtureModel {
 public:
  PRModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~PRModel() override;

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);

  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context, bool copy) override;
  void DestroyProperties(VLEFluidMixtureCache* cache) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
  double M_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double pT_n(int n, VLEFluidMixtureCache* cache) override;
  double TT_n(int n, VLEFluidMixtureCache* cache) override;
  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void compute1PProperties_dTxi(double d, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void compute1PProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void compute1PProperties_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void compute1PProperties_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) override;
  void compute1PProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) override;
  // A state of another pair with the same inputs is recomputed: the (p, T)
  // step leaves the (p, h) step's derivatives at -1.
  void setState_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void setState_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  // The saturation a host asks for at p: a pure fluid's pressure below its
  // range is answered -1 with a message, whichever call asked.
  void setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  bool mixtureSaturation_T() const override { return nc <= 1; }
  void Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache* cache) override;
  VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context) override;
  // The phase records of the base, then the saturated-phase transport when
  // the object asks for it (a pure object's VLE request runs only this step).
  void computeVLEProperties_dTxi(double d, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeVLEProperties_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeVLEProperties_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeVLEProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeVLEProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) override;
  // Beyond the line a composition lacks at p, the VLE step's finding tells
  // one phase from two.
  void computeProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeProperties_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeProperties_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) override;
  void compute2PProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) override;
  void compute2PProperties_dTxi(double d, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void compute2PProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void compute2PProperties_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void compute2PProperties_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeVLETransportProperties_dTxi(double d, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeVLETransportProperties_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeVLETransportProperties_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeVLETransportProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  // Dew and bubble getters at p: a point the composition does not have at p
  // reads -1 and says so.
#define KORVELLA_PR_DECLARE_SAT_GETTER_0(suffix, stem) \
  double stem##_##suffix(double v, const double* xi, VLEFluidMixtureCache* cache) override;
#define KORVELLA_PR_DECLARE_SAT_GETTER_1(suffix, stem) \
  double stem##_##suffix##n(double v, const double* xi, int n, VLEFluidMixtureCache* cache) override;
#define KORVELLA_PR_DECLARE_SAT_GETTER(suffix, word, stem, side, member, idx) \
  KORVELLA_PR_DECLARE_SAT_GETTER_##idx(suffix, stem)
#define KORVELLA_X(...) KORVELLA_PICK_pxi(KORVELLA_PR_DECLARE_SAT_GETTER, __VA_ARGS__)
  KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X

  // ---- saturation -------------------------------------------------------------------
  // Bubble and dew temperature at p and bubble pressure at T of the cache's
  // composition, with the feed and incipient densities and the incipient
  // composition (start value in, result out). False when the iteration did
  // not converge; the outputs then hold its last values.
  bool TBubble_xi(double p, double* d_liq, double* d_vap, double* xi_vap, double* T, bool aboveCritSteps,
                  bool quiet, VLEFluidMixtureCache* cache);
  bool TDew_xi(double p, double* d_liq, double* d_vap, double* xi_liq, double* T, bool aboveCritSteps, bool quiet,
               VLEFluidMixtureCache* cache);
  bool pBubble_xi(double T, double* d_liq, double* d_vap, double* xi_vap, double* p, bool aboveCritSteps,
                  bool quiet, VLEFluidMixtureCache* cache);
  // The damped Newton of the bubble (dew) temperature from T and the incipient
  // mole fractions in the cache's x_vbubble (x_ldew); true when it converged.
  bool bubbleIteration(double p, double T, int chosen, double* d_liq, double* d_vap, double* xi_vap,
                       bool aboveCritSteps, VLEFluidMixtureCache* cache, SaturationTrace* trace);
  bool dewIteration(double p, double T, double* d_liq, double* d_vap, double* xi_liq, bool aboveCritSteps,
                    VLEFluidMixtureCache* cache, SaturationTrace* trace);
  // Every component's fugacity equal in the liquid x and the vapour y (mole
  // fractions, each summing to 1) at (T, p), and the two distinct phases.
  bool phasesInEquilibrium(double T, double p, const double* x, const double* y) const;
  bool homogeneousIsStable(double T, double p, const double* z, const double* lnRef) const;
  // The same test of the phase of mole fractions z on its liquid (or vapour)
  // root at (T, p); false where the root does not exist.
  bool phaseIsStable(double T, double p, const double* z, bool liquid) const;
  // The temperatures a mixture's saturation is searched in: from the lowest
  // triple point of its components to 1.2 times the highest critical one.
  void saturationRange(double* Tlow, double* Thigh) const;
  // Isothermal two-phase split of the feed xi at (T, p): vapour mass
  // fraction, phase compositions and densities (previous results in as
  // start values). The phase records eos_liq and eos_vap are left at the
  // result. False, with a message, after 100 iterations without |S| <= tolerance.
  bool flash(double T, double p, const double* xi, double* q, double* xi_liq, double* xi_vap, double* d_liq,
             double* d_vap, VLEFluidMixtureCache* cache, double tolerance = 1e-9);
  // The phases of the cache's feed at (T, p) where no line bounds them: the
  // split flashed from the incipient phase of the line it has (fromDew: the
  // dew point's), into the phase records, where both its phases are stable;
  // else the homogeneous feed where it is stable. kBeyondLineSplit,
  // kBeyondLineHomogeneous, or 0 where neither holds (two liquids, three
  // phases). Quiet: the searches ask it at every trial.
  int phasesWithoutBound(double T, double p, bool fromDew, VLEFluidMixtureCache* cache, double tolerance);
  // Start values of one component: saturation temperature at p and vapour
  // pressure at T, from its gas record where it condenses, else from the
  // curve through its triple point, acentric-factor point and critical point.
  double Tsat_i(int i, double p) const;
  double pSat_i(int i, double T) const;
  double threePointTsat(int i, double p) const;
  double threePointPsat(int i, double T) const;

  // ---- the equation ------------------------------------------------------------------
  void calc_constants();
  // Mixture parameters at T of the nc mass fractions xi; mole fractions into x.
  void calc_values(double T, const double* xi, bool computeDerivatives, double* x, PR_EOS_cache* record) const;
  // Liquid-side (smallest) and vapour-side (largest) root at (T, p); density
  // p/(Z Rs T) into *rho. rhov uses Rs = R/record M.
  void rhol(double T, double p, double Rs, double* rho, bool computeDerivatives, PR_EOS_cache* record) const;
  // Whether the liquid root is the stable one at (T, p) for the mole
  // fractions x (the lower Gibbs energy of the two roots): the side of a
  // one-phase state where no saturation was computed to tell it.
  bool liquidRootStable(double T, double p, const double* x) const;
  void rhov(double T, double p, double* rho, bool computeDerivatives, PR_EOS_cache* record) const;
  // The root Z given (it solves the cubic at T, p), with its derivatives.
  void rootAt(double T, double p, double Rs, double Z, double* rho, bool computeDerivatives,
              PR_EOS_cache* record) const;
  // Only one distinct real root at (T, p, a, b).
  bool aboveCrit(double T, double p, double a, double b) const;
  void molarEnthalpyAndEntropyCorrection(double p, double T, const PR_EOS_cache* record, bool computeDerivatives,
                                         double* hDep, double* sDep, double* dhDepdp, double* cpDep, double* dhDepda,
                                         double* dhDepddadT, double* dhDepdb) const;
  void cp_h_s_beta_kappa(double p, double T, const double* xi, const double* x, double rho, PR_EOS_cache* record,
                         double* cp, double* h, double* s, double* beta, double* kappa) const;
  void cp_h_s_beta_kappa_derivatives(double p, double T, const double* xi, const double* x, double rho,
                                     PR_EOS_cache* record, double* cp, double* h, double* s, double* beta,
                                     double* kappa, double* drhodh_p, double* drhodp_h, double* drhodxi_ph) const;
  void Fugacity(double p, double T, const double* x, double* phi, const PR_EOS_cache* record) const;
  void lnFugacity(double p, double T, bool withPressure, bool withTemperature, bool withComposition, double* lnphi,
                  double* dlnphidp, double* dlnphidT, double dlnphidxi[PR_MAX_COMPONENTS][PR_MAX_COMPONENTS],
                  const PR_EOS_cache* record) const;
  // Liquid-side (liquid true) or vapour-side stability limit of a pure fluid
  // at p (temperature into *T and density into *rho) or at T (pressure into
  // *p, density into *rho); false when the Newton solve failed.
  bool spinodalAtPressure(bool liquid, double p, double* T, double* rho, PR_EOS_cache* record,
                          VLEFluidMixtureCache* cache) const;
  bool spinodalAtTemperature(double T, double* p, double* rho, double rhoLow, double rhoHigh, PR_EOS_cache* record,
                             VLEFluidMixtureCache* cache) const;
  // p(T, v) of the equation for molar volume v, with a and b of the record.
  double pressure(double T, double v, const PR_EOS_cache* record) const;

  double _M_xi(const double* xi) const;
  double _M_x(const double* x) const;
  void Mole(const double* xi, double* x) const;
  void Mass(const double* x, double* xi) const;
  void M_withCachedValues_xi(VLEFluidMixtureCache* cache) const;
  // The composition of cache, with its molar mass and mole fractions, into work.
  void loadComposition(VLEFluidMixtureCache* cache, PRModelCache* work) const;

  // ---- inversions ----------------------------------------------------------------------
  // Flashed density and enthalpy at (p, T) of the nc - 1 given mass fractions
  // xi, into the main state of cache (phase records and q too). False when
  // the flash did not converge.
  bool rho_h_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache, double tolerance = 1e-9);
  // h or s at (p, T) of the work cache's composition, flashed between T_bubble
  // and T_dew; NaN when that flash did not converge.
  double specificEnthalpy_pTxi(double p, double T, double T_bubble, double T_dew, PRModelCache* work);
  double specificEntropy_pTxi(double p, double T, double T_bubble, double T_dew, PRModelCache* work);
  double specificEnthalpyResiduum(void* record, double T);
  double specificEntropyResiduum(void* record, double T);
  double densityResiduum(void* record, double T);
  // The temperatures every input pair answers; a state outside them is
  // refused (true) with a message naming the function.
  void temperatureRange(double* Tlow, double* Thigh) const;
  // Component i's lowest liquid temperature: its triple point, or its melting
  // point where the data hold no plausible triple point.
  double liquidLimit(int i) const;
  // Component i's ideal-gas h, s and cp at (p, T).
  void idealGas(int i, double p, double T, double* h, double* s, double* cp) const;
  // Where component i's gas correlation, followed down from its lower limit,
  // first falls under the ideal gas's least heat capacity; 0 where it does not.
  double translationBound(int i) const;
  // Component i's triple temperature as its data give it, and whether that
  // is one: not the gas record's placeholder for none (below a tenth of the
  // critical temperature).
  double dataTriple(int i) const;
  bool tripleInData(int i) const;
  // True where component n's triple point may be answered; else false, with
  // a message naming function.
  bool reportsTriple(int n, const char* function, VLEFluidMixtureCache* cache) const;
  bool refuseTemperature(double T, const char* function, VLEFluidMixtureCache* cache) const;
  // One-phase temperature at p with h, s or density (kind 'h', 's', 'd')
  // the target; false, reported and the state failed, when none has it.
  bool oneTemperatureSearch(double p, double target, char kind, VLEFluidMixtureCache* cache, double* T);
  // The (p, h) or (p, s) state (kind 'h' or 's') at the temperature found.
  void oneTemperatureState(double p, double value, char kind, VLEFluidMixtureCache* cache);

  // Component data.
  double R = 8.314;
  EOSType eosType = PR;
  double sqrtDelta = std::sqrt(8.0);
  double u = 2.0, w = -1.0;  // of the selected form
  bool computeSpinodals = false;
  double Tmin = 1.0, Tmax = 1e9;
  int indexCO2 = -1, indexN2 = -1, indexO2 = -1, indexAr = -1, indexH2O = -1;
  double hRefOffset = 0.0, sRefOffset = 0.0;
  double omega[PR_MAX_COMPONENTS] = {};
  double ac[PR_MAX_COMPONENTS] = {}, b[PR_MAX_COMPONENTS] = {}, kappa[PR_MAX_COMPONENTS] = {};
  double hIdealOffset[PR_MAX_COMPONENTS] = {}, sIdealOffset[PR_MAX_COMPONENTS] = {};
  // Below this temperature (0: none) component i's ideal heat capacity is
  // that of its translation alone, where its gas correlation falls below it.
  double translationOnlyBelow[PR_MAX_COMPONENTS] = {};
  PureGasModel** pureGasModels = nullptr;
  PureLiquidModel* pureLiquidModels[PR_MAX_COMPONENTS] = {};
  CBrent<PRModel>* brentEnthalpyPR = nullptr;
  CBrent<PRModel>* brentEntropyPR = nullptr;
  CBrent<PRModel>* brentDensityPR = nullptr;
  // Storage of the base's component tables.
  double TCritical_[PR_MAX_COMPONENTS] = {}, pCritical_[PR_MAX_COMPONENTS] = {};
  double TTriple_[PR_MAX_COMPONENTS] = {}, pTriple_[PR_MAX_COMPONENTS] = {};

  // The first of REF=IIR, REF=NBP, REF=SATP, REF=STP found in text, at the
  // composition of cache (prepared for it); false (offsets 0) when it does
  // not apply or fails.
  bool setRefPoint(const char* text, VLEFluidMixtureCache* cache);
  // The reference state of the medium name (its REF=, else the first of IIR,
  // NBP, SATP that works) at the composition of cache.
  void chooseReference(VLEFluidMixtureCache* cache);

  // Makes model (a cubic model built for by-name calls) one for every
  // composition: from then on each new composition of its by-name cache gets
  // the reference offsets a model built at that composition has, so that no
  // answer depends on the composition the model was built with.
  static void followEveryComposition(VLEFluidModel* model);

 private:
  PRModelCache* makeCache(int ncCache, int arrayLength, int instanceId, bool withWork, CallbackFunctions* context,
                          bool copy);
  void readOptions(const char* parameterText);
  // The cricondenbar records of the composition xi (nc - 1 fractions read)
  // in cache, as a model prepares its caches.
  void prepareComposition(const double* xi, VLEFluidMixtureCache* cache);
  // Sets the offsets for the by-name cache's composition: remembered, or
  // found on referenceWork as the constructor finds them. False (reported)
  // when no work cache could be made.
  bool offsetsForComposition(VLEFluidMixtureCache* cache);
  // Whether the by-name cache still has the composition it had last.
  bool sameByNameComposition(const VLEFluidMixtureCache* cache) const;
  // The steps' common finish at the main state's T and p: root by the
  // liquid-side test (or the given Z when dGiven), properties, derivatives.
  void finishOnePhase(VLEFluidMixtureCache* cache, bool liquidSide, bool dGiven);
  bool onePhaseIsEquilibrium(VLEFluidMixtureCache* cache, bool liquidSide, bool dGiven);
  void prepareOne(VLEFluidMixtureCache* cache);
  // Phase records of the VLE steps: the saturated copy of a pure or
  // azeotrope-like feed, the cricondenbar state, and the saturated feed with
  // its incipient phase outside the dome. True when one of them applied.
  bool phaseRecordsWithoutFlash(bool liquidSide, VLEFluidMixtureCache* cache);
  // Two-phase temperature of the (p, h) or (p, s) VLE step, then the flash
  // there; false (reported) when either fails.
  // The two-phase temperature of a mixture at p where the flash gives h, s
  // or the density the target is (kind 'h', 's' or 'd').
  bool twoPhaseTemperatureSearch(double p, double target, char kind, VLEFluidMixtureCache* cache);
  void flashedTwoPhase(int mix, int pair, double in1, double in2, VLEFluidMixtureCache* cache);
  // Mixing of the phase records with the cache's q for a mixture, the
  // derivatives -1; the inputs named by the pair stay as given.
  void mixMixtureRecords(int pair, double in1, double in2, VLEFluidMixtureCache* cache);
  // Density derivatives of a two-phase mixture state in (p, h) from flashes
  // in the derivative sub-caches.
  bool twoPhaseDifferences(VLEFluidMixtureCache* cache);
  // Whether the split of the main state (liquid phase record at its T and p)
  // is the equilibrium; false, reported and the state failed, where another
  // phase would lower the Gibbs energy.
  bool splitIsStable(const char* function, VLEFluidMixtureCache* cache) const;
  // Whether a state of value y (T, h, s or d) lies beyond the one line the
  // composition lacks at p, where no line bounds its split.
  bool beyondMissingLine(double y, double KorvellaFullState::*member, const VLEFluidMixtureCache* cache) const;
  // The VLE step of a state beyond the missing line at its temperature:
  // the records of its split, or -1 for a homogeneous state; false,
  // reported and the state failed, where it has neither.
  bool phasesBeyondMissingLine(double T, const char* function, VLEFluidMixtureCache* cache);
  // The temperature at p beyond the missing line whose equilibrium state
  // has h, s or the density target (kind 'h', 's', 'd'); false, reported
  // and the state failed, where none of the states computed there has it.
  bool temperatureBeyondMissingLine(double p, double target, char kind, VLEFluidMixtureCache* cache, double* T);
  // The (p, h), (p, s) or (p, d) VLE step beyond the missing line: the
  // temperature, then the phases there. False where it failed.
  bool stateBeyondMissingLine(double p, double target, char kind, VLEFluidMixtureCache* cache);
  // The set steps' phase decision, by what the VLE step found there.
  void decideBeyondMissingLine(double y, double KorvellaFullState::*member, VLEFluidMixtureCache* cache) const;
  // The saturation step at v found no dew (bubble) point, or one whose feed
  // phase is unstable: reported.
  bool reportMissingSide(bool dew, double v, VLEFluidMixtureCache* cache) const;
  int k_ij_for(int i, int j, double* k) const;
  // The bubble (dew) temperature from every start in turn, each answer checked.
  bool saturationTemperature(bool dew, double p, double* d_liq, double* d_vap, double* xi_inc, double* T,
                             bool aboveCritSteps, bool quiet, VLEFluidMixtureCache* cache);
  // The highest temperature of the range where the feed is saturated, found
  // by marching down for a change of sign of the equilibrium sum.
  bool saturationScan(bool dew, double p, double* d_liq, double* d_vap, double* xi_inc, bool aboveCritSteps,
                      VLEFluidMixtureCache* cache, SaturationTrace* trace);
  // ln phi of each component of the mole fractions x at (T, p) on the liquid
  // or vapour root; the mass density, or -1 when it cannot be had.
  double phaseFugacity(double T, double p, const double* x, bool liquid, double* lnphi) const;
  // A pure fluid's saturation temperature at p (atPressure) or pressure at T,
  // bisected on the gap ln phi_L - ln phi_V of the equation's two roots;
  // where it has one root, its density against the critical one dc tells the
  // side. The gap at the answer in *gap.
  bool pureSaturation(bool atPressure, double value, double dc, double* other, double* gap) const;
  // Whether a pure fluid's vapour is the stable phase at p even at the
  // model's lowest temperature: then it has no saturation at p in its range,
  // and every state at p is vapour.
  bool vapourAtLowestTemperature(double p) const;
  // The saturation step found that of a pure fluid's pressure below its range.
  bool vapourOnly(const VLEFluidMixtureCache* cache) const {
    const PRModelCache* c = reinterpret_cast<const PRModelCache*>(cache);
    return nc == 1 && c->bubbleMissing && c->dewMissing;
  }
  // A mixture with neither line at p (above its own cricondenbar, below the
  // mean of the critical pressures the lines are searched up to): its
  // states there are homogeneous, each tested for stability.
  bool withoutLines(const VLEFluidMixtureCache* cache) const {
    const PRModelCache* c = reinterpret_cast<const PRModelCache*>(cache);
    return nc > 1 && !cache->skipVLE && c->bubbleMissing && c->dewMissing;
  }
  bool spinodalSaturation(bool liquid, double p, double* d_liq, double* d_vap, double* T, bool quiet,
                          VLEFluidMixtureCache* cache);

  // The medium name's parameters and whether they name a reference state.
  std::string refText;
  bool refGiven = false;
  // Set by followEveryComposition.
  bool offsetsFollowComposition = false;
  // The cache the reference state of a new composition is found on (the
  // by-name cache's searches must not be disturbed), made on first use.
  PRModelCache* referenceWork = nullptr;
  // The offsets of the last few compositions, so that a host that alternates
  // between a few does not search their reference states again.
  struct CompositionOffsets {
    double xi[PR_MAX_COMPONENTS];
    double h, s;
  };
  static constexpr int kRememberedOffsets = 8;
  CompositionOffsets rememberedOffsets[kRememberedOffsets] = {};
  int rememberedCount = 0, rememberedNext = 0;
  // The composition the by-name cache has the offsets of.
  double byNameComposition[PR_MAX_COMPONENTS] = {};
  bool byNameCompositionKnown = false;
};

}  // namespace Korvella
