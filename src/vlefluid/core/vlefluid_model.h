// The abstract VLE fluid model: one instance per medium, shared by every object
// of that medium. Its virtual operations are the whole computational interface
// of a VLE medium; every one has a base version, so a model overrides only what
// it computes.
#pragma once

#include <atomic>
#include <string>

#include "foundation/callback_functions.h"
#include "vlefluid/core/vlefluid_info.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/core/vlefluid_properties.h"

struct Korvella_CMediumMixtureInformation;
template <class T>
struct CBrent;

namespace Korvella {

// Room of the per-component model arrays M_i and xiDefault.
inline constexpr int VLEFLUID_MAX_COMPONENTS = 20;

// User data of the base inversions' residuals.
struct InversionRecord {
  int n;
  double* xi;
  double p;
  double T;
  double d;
  double h;
  double s;
  VLEFluidMixtureCache* cache;
  double q = KORVELLA_NOT_COMPUTED;
};

enum VLEReferenceState : int {
  REFSTATE_DEFAULT = 0,
  REFSTATE_IIR = 1,
  REFSTATE_NBP = 2,
  REFSTATE_TRP = 3,
  REFSTATE_ASHRAE = 4,
  REFSTATE_OTH = 5,
  REFSTATE_OT0 = 6,
  REFSTATE_STP = 7,
  REFSTATE_SATP = 8,
};

#define KORVELLA_VLE_PAIR_OP(name, pair) \
  virtual void name##_##pair(double in1, double in2, const double* xi, VLEFluidMixtureCache* cache);

#define KORVELLA_VLE_DECLARE_STATE_GETTER_0(pair, stem)                               \
  virtual double stem##_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache);
#define KORVELLA_VLE_DECLARE_STATE_GETTER_1(pair, stem)                                      \
  virtual double stem##_##pair##n(double a, double b, const double* xi, int n,                \
                                  VLEFluidMixtureCache* cache);
#define KORVELLA_VLE_DECLARE_STATE_GETTER(pair, word, stem, src, member, idx) \
  KORVELLA_VLE_DECLARE_STATE_GETTER_##idx(pair, stem)
#define KORVELLA_VLE_DECLARE_SAT_GETTER_0(suffix, stem) \
  virtual double stem##_##suffix(double v, const double* xi, VLEFluidMixtureCache* cache);
#define KORVELLA_VLE_DECLARE_SAT_GETTER_1(suffix, stem) \
  virtual double stem##_##suffix##n(double v, const double* xi, int n, VLEFluidMixtureCache* cache);
#define KORVELLA_VLE_DECLARE_SAT_GETTER(suffix, word, stem, side, member, idx) \
  KORVELLA_VLE_DECLARE_SAT_GETTER_##idx(suffix, stem)
#define KORVELLA_VLE_DECLARE_CRIT_GETTER(word, stem, src, member) \
  virtual double stem##_xi(const double* xi, VLEFluidMixtureCache* cache);
#define KORVELLA_VLE_DECLARE_CRICONDEN_GETTER(word, stem, step, record, member) \
  virtual double stem##_xi(const double* xi, VLEFluidMixtureCache* cache);

class VLEFluidModel {
 public:
  // How far beyond a range end a value the model computed itself (an
  // inversion's T, a (d, T) state's p) may lie by its solver's rounding and
  // still be the state at that end, which the host's own input reaches.
  static constexpr double kComputedSlack = 1e-9;

  VLEFluidModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  virtual ~VLEFluidModel();
  VLEFluidModel(const VLEFluidModel&) = delete;
  VLEFluidModel& operator=(const VLEFluidModel&) = delete;

  virtual VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context);
  virtual VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc,
                                                    CallbackFunctions* context, bool copy);
  virtual void DestroyProperties(VLEFluidMixtureCache* cache);
  virtual void prepareProperties(VLEFluidMixtureCache* cache);

  virtual void setCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache);
  virtual void setCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache);
#define KORVELLA_X(pair) KORVELLA_VLE_PAIR_OP(setState, pair)
  KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(pair) KORVELLA_VLE_PAIR_OP(setVLE, pair)
  KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
  virtual void setVLE_pqxi(double p, double q, const double* xi, VLEFluidMixtureCache* cache);
  virtual void setVLE_Tqxi(double T, double q, const double* xi, VLEFluidMixtureCache* cache);
  virtual void setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache);
  virtual void setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  virtual void setSaturationProperties_dxi(double d, const double* xi, VLEFluidMixtureCache* cache);
  virtual void setSaturationProperties_pT(double p, double T, VLEFluidMixtureCache* cache);
  virtual void setState_pqxi(double p, double q, const double* xi, VLEFluidMixtureCache* cache);
  virtual void setState_Tqxi(double T, double q, const double* xi, VLEFluidMixtureCache* cache);

  // State getters, four blocks (dTxi, phxi, psxi, pTxi).
#define KORVELLA_X(...) KORVELLA_PICK_dTxi(KORVELLA_VLE_DECLARE_STATE_GETTER, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_phxi(KORVELLA_VLE_DECLARE_STATE_GETTER, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_psxi(KORVELLA_VLE_DECLARE_STATE_GETTER, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_pTxi(KORVELLA_VLE_DECLARE_STATE_GETTER, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
  // Dew and bubble getters at T, then at p.
#define KORVELLA_X(...) KORVELLA_PICK_Txi(KORVELLA_VLE_DECLARE_SAT_GETTER, __VA_ARGS__)
  KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_pxi(KORVELLA_VLE_DECLARE_SAT_GETTER, __VA_ARGS__)
  KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
  // Composition getters.
  virtual double M_xi(const double* xi, VLEFluidMixtureCache* cache);
  KORVELLA_VLE_CRITICAL_PROPERTIES(KORVELLA_VLE_DECLARE_CRIT_GETTER)
  KORVELLA_VLE_CRICONDEN_PROPERTIES(KORVELLA_VLE_DECLARE_CRICONDEN_GETTER)
  // Component getters.
  virtual double M_i_n(int i, VLEFluidMixtureCache* cache);
  virtual double pT_n(int n, VLEFluidMixtureCache* cache);
  virtual double TT_n(int n, VLEFluidMixtureCache* cache);
  virtual double meltingPressure_Txi(double T, const double* xi, VLEFluidMixtureCache* cache);
  virtual double sublimationPressure_Txi(double T, const double* xi, VLEFluidMixtureCache* cache);

  virtual void computeDerivatives(VLEFluidMixtureCache* cache);
  virtual void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache);
  virtual void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache);
  virtual void computeSaturationProperties_pxi(double p, const double* xi,
                                               VLEFluidMixtureCache* cache);
  virtual void computeSaturationProperties_Txi(double T, const double* xi,
                                               VLEFluidMixtureCache* cache);
  virtual void computeSaturationProperties_dxi(double d, const double* xi,
                                               VLEFluidMixtureCache* cache);
  virtual void computeSaturationProperties_pT(double p, double T, VLEFluidMixtureCache* cache);
  // False for a model that computes no saturated states at a given
  // temperature for a mixture. Its states at a given temperature then go
  // without them (a (T, h) or (T, s) solve searches the whole pressure
  // range) instead of asking for them; only a host's own request is refused.
  virtual bool mixtureSaturation_T() const { return true; }
  // The saturation records at T of a mixture that has none: every value the
  // invalid marker, as the getters answer them.
  static void markNoSaturation_T(VLEFluidMixtureCache* cache);
  // A surface tension for the cache: -1, said once per object that asks for
  // it, where the fluid has no correlation for it.
  static double surfaceTensionFor(double sigma, VLEFluidMixtureCache* cache, const char* function);
#define KORVELLA_X(pair) KORVELLA_VLE_PAIR_OP(computeProperties, pair)
  KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(pair) KORVELLA_VLE_PAIR_OP(compute1PProperties, pair)
  KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(pair) KORVELLA_VLE_PAIR_OP(compute2PProperties, pair)
  KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
  virtual void computeTransportProperties(VLEFluidMixtureCache* cache);
#define KORVELLA_X(pair) KORVELLA_VLE_PAIR_OP(computeVLEProperties, pair)
  KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(pair) KORVELLA_VLE_PAIR_OP(computeVLEAdditionalProperties, pair)
  KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(pair) KORVELLA_VLE_PAIR_OP(computeVLETransportProperties, pair)
  KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
  virtual void computeVLEProperties_pqxi(double p, double q, const double* xi,
                                         VLEFluidMixtureCache* cache);
  virtual void computeVLEProperties_Tqxi(double T, double q, const double* xi,
                                         VLEFluidMixtureCache* cache);
  virtual void enterModel(CallbackFunctions* context);
  virtual void leaveModel(CallbackFunctions* context);

  // Members without a slot.
  static void useMutex(bool on);
  static bool usingMutex();
  // False when the medium could not be taken (too many components); the
  // registry does not keep such a model.
  bool constructionSucceeded() const { return constructionSucceeded_; }
  // A derived constructor that could not build its model says so here.
  void markConstructionFailed() { constructionSucceeded_ = false; }
  void getInfoOfNonDefaultReferenceState(VLEFluidMixtureCache* cache, CallbackFunctions* context);
  void copyMassFaction_xi(const double* xi, VLEFluidMixtureCache* cache);
  // A getter that hands its composition to a model step outside the set
  // steps makes it the cache's own first; states, saturation and a stored
  // failure of another composition are then not the cache's any more.
  void takeComposition_xi(const double* xi, VLEFluidMixtureCache* cache);
  double qualitySinglePhase_dTxi(VLEFluidMixtureCache* cache);
  double qualitySinglePhase_phxi(VLEFluidMixtureCache* cache);
  double qualitySinglePhase_psxi(VLEFluidMixtureCache* cache);
  double qualitySinglePhase_pTxi(VLEFluidMixtureCache* cache);
  double qualitySinglePhase_Thxi(VLEFluidMixtureCache* cache);
  double qualitySinglePhase_Tsxi(VLEFluidMixtureCache* cache);

  // Inversions of the one-phase pT computation; the last argument gives the
  // start value and receives the result. They return 1 on success and 0 when
  // the solver found no root (reported).
  int T(double d, double p, const double* xi, VLEFluidMixtureCache* cache, double* T);
  int p_s(double T, double s, const double* xi, VLEFluidMixtureCache* cache, double* p);
  int p_h(double T, double h, const double* xi, VLEFluidMixtureCache* cache, double* p);
  // The pressure of the (p, T) state with the density d or the quality q, for
  // media whose two-phase states of T are found by a search in p.
  int p_d(double T, double d, const double* xi, VLEFluidMixtureCache* cache, double* p);
  int p_q(double T, double q, const double* xi, VLEFluidMixtureCache* cache, double* p);
  // The pressures a (T, h) or (T, s) inversion searches between: below the
  // lowest triple-point pressure up to ten times the cricondenbar. A model
  // whose (p, T) states hold in a narrower range narrows them; one whose
  // published range reaches higher pressures raises the upper end to it.
  virtual void inversionPressureRange(VLEFluidMixtureCache* cache, double* low, double* high);
  // The temperatures a (p, d) search spans, narrowed or widened to the
  // model's own range of the composition xi.
  virtual void inversionTemperatureRange(const double* xi, VLEFluidMixtureCache* cache, double* low,
                                         double* high);
  // A host's saturation request, for a model whose saturation lines end at
  // the triple point: requested is set while the base's set step runs (a
  // state's phase test, which runs without it, may still read the lines
  // below), and a request below the triple point is refused even where an
  // earlier state left that saturation in the cache.
  void requestSaturationAboveTriplePoint(bool atPressure, double value, const double* xi,
                                         VLEFluidMixtureCache* cache, bool* requested);
  // Inside such a request below the triple point: the message and the failed
  // step, and true. model names the reporting class, medium the medium.
  bool refuseSaturationBelowTriplePoint(bool atPressure, double value, bool requested,
                                        const char* model, const char* medium,
                                        VLEFluidMixtureCache* cache);
  int computeSaturationValues_hp(double h, double p1, double p2, const double* xi,
                                 VLEFluidMixtureCache* cache, double* p);
  int computeSaturationValues_sp(double s, double p1, double p2, const double* xi,
                                 VLEFluidMixtureCache* cache, double* p);
  int computeSaturationValues_sT(double s, double T1, double T2, const double* xi,
                                 VLEFluidMixtureCache* cache, double* T);

  double ResidualDensity(void* record, double x);
  double ResidualEntropy(void* record, double x);
  double ResidualEnthalpy(void* record, double x);
  double ResidualDensity_T(void* record, double x);
  double ResidualQuality_T(void* record, double x);
  double ResidualBubbleDensity(void* record, double x);
  double ResidualDewDensity(void* record, double x);
  double ResidualSaturationEntropy_T(void* record, double x);
  double ResidualSaturationEnthalpy_p(void* record, double x);
  double ResidualSaturationEntropy_p(void* record, double x);

  // Fields.
  unsigned char transportPropertiesAvailable;
  unsigned char derivedModelFlag;
  int cacheCount;
  int speedOfSoundModel;
  int twoPhaseViscosityModel;
  unsigned char useOldTwoPhaseGamma;
  double* M_i;
  double* pCritical;
  double* TCritical;
  double* pTriple;
  double* TTriple;
  CBrent<VLEFluidModel>* brentDensity;
  CBrent<VLEFluidModel>* brentEntropy;
  CBrent<VLEFluidModel>* brentEnthalpy;
  CBrent<VLEFluidModel>* brentDensity_T = nullptr;
  CBrent<VLEFluidModel>* brentQuality_T = nullptr;
  CBrent<VLEFluidModel>* brentDewDensity;
  CBrent<VLEFluidModel>* brentBubbleDensity;
  CBrent<VLEFluidModel>* brentSaturationEnthalpy_p;
  CBrent<VLEFluidModel>* brentSaturationEntropy_p;
  CBrent<VLEFluidModel>* brentSaturationEntropy_T;
  int nc;
  VLEFluidMixtureCache* mixtureCache;
  VLEFluidMixtureCache* pureCache;
  double* xiDefault;
  Korvella_CMediumMixtureInformation* mediumInformation;
  std::string referenceStateName;
  int referenceState;
  int referenceStateCount;
  unsigned char referenceFlag;
  unsigned char allReferenceValuesGiven;
  double TReference;
  double otherReference;
  double pReference;
  double hReference;
  double sReference;
  // A set step refuses a state without a positive finite p, T and d or with a
  // non-finite h or s; only the synthetic test media, whose states test the
  // caching and are numbers without physics, are let through.
  bool physicalStates = true;

  // What fixes a two-phase state of T besides T itself.
  enum class GlideInput { volume, enthalpy, entropy, quality };
  // A medium whose saturated states at T lie at two pressures (a glide; the
  // dew pressure is the lower one unless a table's lines cross) has as its
  // two-phase states
  // those of (p, h), mixed from the saturated states at p, whose T lies
  // between theirs by the quality. Finds p between the cache's dew and bubble
  // records at T where that state has the target (a volume, h, s or quality)
  // and leaves the phases at p in state_liq and state_vap, the records at T
  // as they were. False, with nothing reported, where it finds none.
  bool phasesInGlide(GlideInput which, double target, double T, const double* xi,
                     VLEFluidMixtureCache* cache, double* p);
  // phasesInGlide, failing the call with a message where it finds nothing.
  bool phasesInGlideOrFail(const char* fn, GlideInput which, double target, double T,
                           const double* xi, VLEFluidMixtureCache* cache, double* p);
  // Whether the medium, of one component, holds two-phase states that are
  // flashes of a real mixture (a table of one, whose phases' compositions
  // differ from the whole's): no state between its saturated states at T is
  // a mix of them, nor one of its glide at a pressure in between.
  virtual bool twoPhaseFlash() const { return false; }
  // Whether the medium's two-phase states of T are those of the (p, T) state
  // at the pressure solved for the other input (a mixture, or a medium of
  // one component with flashes).
  bool statesOfTBySearch(const VLEFluidMixtureCache* cache) const {
    return cache->nc > 1 || twoPhaseFlash();
  }
  // The two-phase (d, T) and (T, quality) states of a medium with flashes:
  // the (p, T) state of that density or quality, p solved; -1 with a message
  // where none is found.
  void computeFlashedState_dTxi(double d, double T, const double* xi, VLEFluidMixtureCache* cache);
  void computeFlashedState_Tqxi(double T, double q, const double* xi, VLEFluidMixtureCache* cache);
  // Whether the medium, of one component, has two saturation lines (a
  // pseudo-pure blend, or a table of one): its saturated states at one T lie
  // at two pressures. A pure fluid's lines are one, whatever its saturation
  // table's rounding makes of them.
  virtual bool twoSaturationLines() const { return false; }
  // Whether the cache's saturated states at T, of a medium with two lines,
  // lie at two pressures.
  bool glideAt(double T, const VLEFluidMixtureCache* cache) const;
  // With a glide at T, the two-phase state of the mix pair in1, in2 mixed
  // from the phases at the p solved for the target; true when it took the
  // call (answered or failed), false without a glide.
  bool twoPhaseInGlide(int mixPair, GlideInput which, double target, double T, double in1,
                       double in2, const double* xi, VLEFluidMixtureCache* cache);
  // Whether T of the medium of one component moves with h at constant p
  // inside its dome. Two lines mean it does; a model that answers its states
  // of T in the glide itself may say so without saying it has two lines,
  // which would send those states through the core's glide search.
  virtual bool temperatureGlides() const { return twoSaturationLines(); }
  // Whether T moves with h at constant p inside the medium's dome: a mixture,
  // or one component whose temperature glides.
  bool hasGlide(const VLEFluidMixtureCache* cache) const {
    return cache->nc > 1 || temperatureGlides();
  }
  // Slopes of T, h, s and the density of a two-phase state of (p, y), y its
  // h or s: [0] by p at constant y, [1] by y at constant p.
  struct TwoPhaseSlopes {
    double T[2], h[2], s[2], d[2];
  };
  // The slopes of the two-phase (p, h) state, or (p, s) state with
  // byEntropy, of a medium with a glide, taken from its own states of that
  // pair on the work cache; false, reported, where no two-phase states
  // beside it can be had.
  bool twoPhaseSlopes(bool byEntropy, double p, double y, const double* xi,
                      VLEFluidMixtureCache* cache, TwoPhaseSlopes* slopes);

 private:
  template <typename Pair>
  void setStateOf(double in1, double in2, const double* xi, VLEFluidMixtureCache* cache);
  // The shared tail of every set-state operation once the VLE states are
  // valid: optional VLE-additional, VLE-transport and transport steps.
  template <typename Pair>
  void runOptionalSteps(double in1, double in2, const double* xi, VLEFluidMixtureCache* cache);
  template <typename Pair>
  void setVLEOf(double in1, double in2, const double* xi, VLEFluidMixtureCache* cache);
  // A valid state whose transport step was deferred: run it now unless the
  // deferral is still on.
  void runPendingTransport(int step, double in1, double in2, VLEFluidMixtureCache* cache);
  void setSaturationAt(bool atPressure, double value, const double* xi,
                       VLEFluidMixtureCache* cache);
  void setQualityVLE(bool atPressure, double value, double q, const double* xi,
                     VLEFluidMixtureCache* cache);
  void mixTwoPhase(int pair, double in1, double in2, VLEFluidMixtureCache* cache);
  void createSolverRecords();
  void destroySolverRecords();
  void notImplemented(const char* pair, VLEFluidMixtureCache* cache);
  VLEFluidMixtureCache* inversionCacheOf(VLEFluidMixtureCache* cache, bool withSteps = true);
  int solveInversion(int kind, double fixed, double target, const double* xi,
                     VLEFluidMixtureCache* cache, double* result);
  int solveSaturationValue(int kind, double target, double x1, double x2, const double* xi,
                           VLEFluidMixtureCache* cache, double* result);

  bool constructionSucceeded_ = true;
  // Set by a host, and by models that wrap outside libraries, while other
  // threads' models read it.
  static std::atomic<bool> useMutex_;
};

// Creation flags of a VLE cache: bit 0 compute transport properties, bit 1
// interpolate two-phase transport properties, bit 2 compute surface tension,
// bit 3 skip all saturation and two-phase work, bit 4 no density derivatives by
// the mass fractions. The boolean medium options COMPUTETRANSPORTPROPERTIES,
// INTERPOLATETRANSPORTPROPERTIES, COMPUTESURFACETENSION and SMOOTHDENSITY of
// the model's medium then override their flags. Object creation and the model
// registry both use it before prepareProperties.
void VLEFluidMixtureCache_applyCreationFlags(VLEFluidMixtureCache* cache, int flags,
                                             VLEFluidModel* model, CallbackFunctions* context);

}  // namespace Korvella
