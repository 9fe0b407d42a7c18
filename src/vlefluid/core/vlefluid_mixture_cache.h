// The VLE fluid object: an external-object head followed by the cached inputs,
// the main, phase, saturation and critical states, and the option flags that
// decide which steps a state computation runs.
#pragma once

#include <cmath>
#include <cstddef>

#include "foundation/callback_functions.h"
#include "foundation/external_object.h"

namespace Korvella {
class VLEFluidModel;
}

// A value never computed.
inline constexpr double KORVELLA_NOT_COMPUTED = -1e300;
// A value invalidated or not available.
inline constexpr double KORVELLA_INVALID = -1.0;

struct _KorvellaFullState {
  double d;
  double h;
  double p;
  double s;
  double T;
  double* x;   // ncArrays entries or NULL; not owned
  double* xi;  // ncArrays entries or NULL; not owned
  double M;
  double cp;
  double cv;
  double beta;
  double kappa;
  double w;
  double gamma;
  double eta;
  double lambda;
  double drhodp_hxi;
  double drhodh_pxi;
  double* drhodxi_ph;  // ncArrays entries or NULL; not owned
};
typedef struct _KorvellaFullState KorvellaFullState;

// Entries of saturationDerivatives (0-based). The derivative step fills the
// first six named entries and dqdh_pxi. The derivative functions of the
// interface read them under other names:
//   dhdp_liq -> KORVELLA_SATDER_dhdp_liq_sat, dhdp_vap -> KORVELLA_SATDER_dhdp_vap_sat,
//   dqdp_h   -> KORVELLA_SATDER_dqdp_hxi,     dqdh_p   -> KORVELLA_SATDER_dqdh_pxi.
// Entries 4, 6 and 9 to 17 belong to the models that write them.
enum KorvellaSaturationDerivative : int {
  KORVELLA_SATDER_dTdp_sat = 0,
  KORVELLA_SATDER_drhodp_liq_sat = 1,
  KORVELLA_SATDER_drhodp_vap_sat = 2,
  KORVELLA_SATDER_dhdp_liq_sat = 3,
  KORVELLA_SATDER_dhdp_vap_sat = 5,
  KORVELLA_SATDER_dqdp_hxi = 7,
  KORVELLA_SATDER_dqdh_pxi = 8,
  KORVELLA_SATDER_COUNT = 18,
};

// Which set step stored a failure (see VLEFluidMixtureCache_markFailed).
enum KorvellaFailedStep : int {
  KORVELLA_FAILED_NONE = 0,
  KORVELLA_FAILED_dTxi,
  KORVELLA_FAILED_phxi,
  KORVELLA_FAILED_psxi,
  KORVELLA_FAILED_pTxi,
  KORVELLA_FAILED_Thxi,
  KORVELLA_FAILED_Tsxi,
  KORVELLA_FAILED_pdxi,
  KORVELLA_FAILED_pqxi,
  KORVELLA_FAILED_Tqxi,
  KORVELLA_FAILED_SAT_p,
  KORVELLA_FAILED_SAT_T,
  KORVELLA_FAILED_SAT_d,
  KORVELLA_FAILED_CRIT,
};

struct _VLEFluidMixtureCache;
typedef struct _VLEFluidMixtureCache VLEFluidMixtureCache;

struct _VLEFluidMixtureCache {
  // external-object head (KorvellaExternalObjectHeader)
  int magicNumber;
  int objectKind;
  int batchAbort;
  int batchCurrentPoint;
  CallbackFunctions* callbackFunctions;
  int ownsCallbackFunctions;
  void* cModel;
  int mediumPointerID;

  int nc;
  int ncArrays;
  int validityLevel;
  KorvellaFullState state;
  double q;
  double nu;
  double Pr;
  double sigma;
  int twoPhase;
  KorvellaFullState state_liq;
  KorvellaFullState state_vap;
  double* x_vbubble;
  double* xi_vbubble;
  double M_vbubble;
  double d_vbubble;
  KorvellaFullState state_l_bubble;
  double* x_ldew;
  double* xi_ldew;
  double M_ldew;
  double d_ldew;
  KorvellaFullState state_v_dew;
  double saturationDerivatives[KORVELLA_SATDER_COUNT];
  int modelHint;
  double iterationMemory[6];
  double sigmac;
  KorvellaFullState state_extra;
  KorvellaFullState state_ccb;
  KorvellaFullState state_cct;
  double iterationStart[3];
  int inIteration;
  unsigned char interpolateTransportProperties;
  unsigned char computeTransportProperties;
  unsigned char derivativesRequested;
  unsigned char computeDrhodxi;
  unsigned char computeSurfaceTension;
  unsigned char computeVLEAdditionalProperties;
  unsigned char computeVLETransportProperties;
  unsigned char smoothDensity;
  unsigned char skipVLE;
  int nSubCaches;
  VLEFluidMixtureCache** subCaches;
  VLEFluidMixtureCache* auxCache1;
  VLEFluidMixtureCache* auxCache2;
  int nPerformanceCounters;
  int* performanceCounters;
  Korvella::VLEFluidModel* vleFluidModel;
  double* arrayBlock;
  void (*destroy)(VLEFluidMixtureCache* cache);
  void (*setCallbackFunctions)(VLEFluidMixtureCache* cache, CallbackFunctions* context, int copy);
  // Releases what the cache owns but keeps the record, so that a destroyed
  // host object can stay readable in the quarantine; extensions replace it
  // together with destroy.
  void (*clear)(VLEFluidMixtureCache* cache);

  // Failure of the last set step: a compute step sets computeFailed; the set
  // step then invalidates the cache and remembers which step failed for which
  // inputs, so that the same request answers -1 again without recomputing and
  // any other request starts from nothing.
  int computeFailed;
  int failedStep;
  double failedInput1;
  double failedInput2;
  // An input pair the model refuses was reported for this object already, so
  // a host loop is not flooded with the same message.
  int inputChoiceReported;
  // A surface tension the fluid has no correlation for was reported.
  int surfaceTensionReported;
  // The kinds of value (KorvellaLastingLack bits) this object's model can
  // never give and that were reported already.
  unsigned lacksReported;
  // The kinds whose values this object's model leaves at the never-computed
  // marker for good: a marker read there is that lack, not a failed step.
  unsigned markedLacks;
  // The dew record holds no dew state but the bounds a model without a dew
  // line splits its states by: a host reads -1 there.
  unsigned char dewStateLacking;
  // The vapour phase is a copy of such a dew record (a state outside the
  // split of such a model): a host reads -1 there too.
  unsigned char vapourStateLacking;

  // Work cache of the base inversions, made at the first inversion and reused,
  // so that an object call allocates nothing once it is warm; owned.
  VLEFluidMixtureCache* inversionCache;

  // A model's own cache serves every by-name word, and most words need no
  // transport value: while deferTransport is set (a by-name call of such a
  // word) the transport step of a new state is left pending, and the first
  // set step that finds the state valid with the deferral off runs it then,
  // on the state it belongs to.
  unsigned char deferTransport;
  unsigned char transportPending;

  // Most calls read nothing of a state but its record (d, h, p, s, T and the
  // quality). While recordOnly is set (such a call), a model may leave the
  // rest of a new state (cp, cv, beta, kappa, w, gamma and the density
  // derivatives) pending, marked not computed; calls with recordOnly set take
  // the state as it is, and the first set step without it computes the state
  // again whole. Saturated states are never left part-computed.
  unsigned char recordOnly;
  unsigned char restPending;

  // A mixture's phase records get transport values from the steps of the
  // state they belong to (its saturation, its phase split, its two-phase or
  // VLE-transport step), and a one-phase state may get none. What the
  // saturation step gave is kept here with the saturated states it came with,
  // so that every state's phase steps start from it and never from what the
  // steps of an earlier state left in the records.
  unsigned char saturationTransportKept;
  double saturationTransport[4];
  double saturationTransportOf[6];

  // Which request a mixture's phase records belong to. A one-phase state's
  // phases are the saturated ones on its side of the dome, so any request on
  // that side shares them; a state inside the dome (or next to lines not
  // found) has its own. A phase-only request leaves the main state as it
  // was, so the main state's inputs do not tell whose phases are held: the
  // VLE step notes its pair, inputs and side here, and whether the whole
  // state they belong to is the main state.
  int phasesSide;
  int phasesPair;
  double phasesInput1;
  double phasesInput2;
  unsigned char phasesOfState;

  // Set on a table builder's own source object only (see
  // VLEFluidMixtureCache_sampleUnstableStates).
  unsigned char sampleUnstableStates;
};

// Lays out and initialises a cache in caller-provided memory. Returns 1, or 0
// when the per-component block could not be allocated (the cache then owns
// nothing and must not be used).
int VLEFluidMixtureCache_initialize(VLEFluidMixtureCache* cache, void* cModel, int nc,
                                    size_t ncArrays, int instanceId);
int VLEFluidMixtureCache_initialize_CPP(VLEFluidMixtureCache* cache, Korvella::VLEFluidModel* model,
                                        int nc, size_t ncArrays, int instanceId);
// Heap record (not zeroed) initialised for model; NULL when allocation fails.
VLEFluidMixtureCache* VLEFluidMixtureCache_construct_CPP(Korvella::VLEFluidModel* model, int nc,
                                                         size_t ncArrays, int instanceId);
void VLEFluidMixtureCache_clear(VLEFluidMixtureCache* cache);
void VLEFluidMixtureCache_destroy(VLEFluidMixtureCache* cache);
// Marks a host object destroyed, releases its contents through its clear
// operation and keeps the record in the quarantine of VLE objects.
void VLEFluidMixtureCache_retire(VLEFluidMixtureCache* cache);
void VLEFluidMixtureCache_setCallbackFunctions(VLEFluidMixtureCache* cache,
                                               CallbackFunctions* context, int copy);
void VLEFluidMixtureCache_setMessageFunctions_Class(VLEFluidMixtureCache* cache,
                                                    CallbackFunctions* context, bool copy);
void VLEFluidMixtureCache_invalidateCache_properties(VLEFluidMixtureCache* cache);
void VLEFluidMixtureCache_invalidateCache_saturationProperties(VLEFluidMixtureCache* cache);
void VLEFluidMixtureCache_invalidateCache_mixtureVLEProperties(VLEFluidMixtureCache* cache);

// Called by a compute step that could not deliver its results (after its own
// message): the running set step then fails as a whole.
inline void VLEFluidMixtureCache_markFailed(VLEFluidMixtureCache* cache) {
  cache->computeFailed = 1;
}

// A (p,h) or (p,s) state that an equation holds only with dp/drho < 0 (next
// to a critical point of its own above its table's) is refused to hosts. A
// table builder samples it all the same: its T, v and s continue those of
// the stable nodes around it, the linear and spline builders give such a
// node its row's derivatives, and a table over the critical region is built
// as before.
inline void VLEFluidMixtureCache_sampleUnstableStates(void* object) {
  if (object) static_cast<VLEFluidMixtureCache*>(object)->sampleUnstableStates = 1;
}

// Whether the running set step failed (a compute step marked it) or the last
// one did (its failure is stored).
inline bool VLEFluidMixtureCache_stepFailed(const VLEFluidMixtureCache* cache) {
  return cache->computeFailed || cache->failedStep != KORVELLA_FAILED_NONE;
}

// The phase records belong to no request (the next VLE step computes them).
inline void VLEFluidMixtureCache_forgetPhases(VLEFluidMixtureCache* cache) {
  cache->phasesSide = 0;
  cache->phasesPair = KORVELLA_FAILED_NONE;
  cache->phasesInput1 = cache->phasesInput2 = KORVELLA_NOT_COMPUTED;
  cache->phasesOfState = 0;
}

// Whether the saturation step just run at v (a pressure when atPressure, else
// a temperature) left incipient phases of its own. Not when it failed, and
// not beyond the cricondenbar (cricondentherm): there is no saturation there,
// and models hold the bounding state without touching the incipient phases,
// which keep those of an earlier step (they start the next search, so they
// are not wiped).
inline bool VLEFluidMixtureCache_incipientPhasesHeld(const VLEFluidMixtureCache* cache,
                                                     bool atPressure, double v) {
  if (VLEFluidMixtureCache_stepFailed(cache)) return false;
  const double bound = atPressure ? cache->state_ccb.p : cache->state_cct.T;
  return !(bound > 0.0 && v > bound);
}

// The stored failure of the set steps, for models that run a set step of
// their own: a step that starts asks whether a failure stored for exactly its
// inputs answers it (true: nothing to do; any other request clears it and
// starts from nothing), and a failed step stores its failure.
bool VLEFluidMixtureCache_answerStoredFailure(VLEFluidMixtureCache* cache, int step, double in1,
                                              double in2, const double* xi);
void VLEFluidMixtureCache_storeFailure(VLEFluidMixtureCache* cache, int step, double in1,
                                       double in2);

// A model leaves the rest of the state it just computed pending (only while
// recordOnly is set).
inline void VLEFluidMixtureCache_leaveRestPending(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  st.cp = st.cv = st.beta = st.kappa = st.w = st.gamma = KORVELLA_NOT_COMPUTED;
  st.drhodp_hxi = st.drhodh_pxi = KORVELLA_NOT_COMPUTED;
  cache->restPending = 1;
}
// Whether the state held lacks what the running call may read.
inline bool VLEFluidMixtureCache_restNeeded(const VLEFluidMixtureCache* cache) {
  return cache->restPending && !cache->recordOnly;
}
// A set step starts: a state with its rest pending cannot answer a call that
// may read the rest, so the step computes it again from the saturation step.
inline void VLEFluidMixtureCache_dropPartState(VLEFluidMixtureCache* cache) {
  if (!VLEFluidMixtureCache_restNeeded(cache)) return;
  cache->restPending = 0;
  if (cache->validityLevel > 1) cache->validityLevel = 1;
}

// A call that reads nothing but the state record (see recordOnly). Restores
// the flag it found, so nested calls see their own.
class VLEFluidRecordOnly {
 public:
  VLEFluidRecordOnly(VLEFluidMixtureCache* cache, bool recordOnly)
      : cache_(cache), recordOnly_(cache->recordOnly) {
    cache->recordOnly = recordOnly;
  }
  ~VLEFluidRecordOnly() { cache_->recordOnly = recordOnly_; }
  VLEFluidRecordOnly(const VLEFluidRecordOnly&) = delete;
  VLEFluidRecordOnly& operator=(const VLEFluidRecordOnly&) = delete;

 private:
  VLEFluidMixtureCache* cache_;
  unsigned char recordOnly_;
};

// Values an object's model can never give: each stays -1 (hosts test for
// it), and the object says why at the first state that lacks it. Said once
// per kind, not per call, so a host's loop is not flooded, and per kind, so a
// host that met one lack still hears of another.
enum KorvellaLastingLack : unsigned {
  KORVELLA_LACK_TRANSPORT = 1,            // no viscosity or conductivity at all
  KORVELLA_LACK_TWO_PHASE_TRANSPORT = 2,  // none for two-phase states (flag 2 off)
  KORVELLA_LACK_DRHODXI = 4,              // made without them (flag 16)
  KORVELLA_LACK_MELTING = 8,              // no melting line
  KORVELLA_LACK_SUBLIMATION = 16,         // no sublimation line
  KORVELLA_LACK_SATURATION_T = 32,        // no saturation states at a temperature
  KORVELLA_LACK_DEW_LINE = 64,            // no dew states below the critical pressure
  KORVELLA_LACK_SPEED_OF_SOUND = 128,     // none at some states
  KORVELLA_LACK_INCIPIENT_VAPOUR = 256,   // no vapour formed at the bubble point
  KORVELLA_LACK_LIQUID_EXPANSION = 512,   // a split's liquid has no beta or kappa
  KORVELLA_LACK_SATURATION_WORK = 1024,   // made without it (flag 8)
  KORVELLA_LACK_ISOCHORIC_HEAT = 2048,    // no positive cv at some states
};

void VLEFluidMixtureCache_sayLack(VLEFluidMixtureCache* cache, KorvellaLastingLack kind,
                                  const char* function);
inline void VLEFluidMixtureCache_reportLack(VLEFluidMixtureCache* cache, KorvellaLastingLack kind,
                                            const char* function) {
  if (!(cache->lacksReported & kind)) VLEFluidMixtureCache_sayLack(cache, kind, function);
}

// A value the object's model leaves at the marker for good (markedLacks) as a
// host may read it.
inline double VLEFluidMixtureCache_markedValue(VLEFluidMixtureCache* cache,
                                               KorvellaLastingLack kind, double value,
                                               const char* function) {
  if (!(cache->markedLacks & kind) || !(std::fabs(value) >= 1e290)) return value;
  VLEFluidMixtureCache_reportLack(cache, kind, function);
  return -1;
}

// A value of the dew record as a host may read it.
inline double VLEFluidMixtureCache_dewValue(VLEFluidMixtureCache* cache, double value,
                                            const char* function) {
  if (!cache->dewStateLacking) return value;
  VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_DEW_LINE, function);
  return -1;
}

// A value of the vapour phase as a host may read it.
inline double VLEFluidMixtureCache_vapourValue(VLEFluidMixtureCache* cache, double value,
                                               const char* function) {
  if (!cache->vapourStateLacking) return value;
  VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_DEW_LINE, function);
  return -1;
}

// Requests that need more than the cache has computed switch a step on for
// good and lower the validity level so that the next set step runs it.
inline void VLEFluidMixtureCache_switchOn(VLEFluidMixtureCache* cache, unsigned char* flag,
                                          int level) {
  if (*flag) return;
  *flag = 1;
  if (cache->validityLevel > level) cache->validityLevel = level;
}
// Any derivative (der_) request.
inline void VLEFluidMixtureCache_requestDerivatives(VLEFluidMixtureCache* cache) {
  VLEFluidMixtureCache_switchOn(cache, &cache->derivativesRequested, 1);
}
// Transport-property blocks.
inline void VLEFluidMixtureCache_requestTransportProperties(VLEFluidMixtureCache* cache) {
  VLEFluidMixtureCache_switchOn(cache, &cache->computeTransportProperties, 3);
}
// VLE-additional blocks.
inline void VLEFluidMixtureCache_requestVLEAdditionalProperties(VLEFluidMixtureCache* cache) {
  VLEFluidMixtureCache_switchOn(cache, &cache->computeVLEAdditionalProperties, 1);
}
// VLE-transport blocks.
inline void VLEFluidMixtureCache_requestVLETransportProperties(VLEFluidMixtureCache* cache) {
  VLEFluidMixtureCache_switchOn(cache, &cache->computeTransportProperties, 1);
  VLEFluidMixtureCache_switchOn(cache, &cache->computeVLETransportProperties, 1);
}

size_t KorvellaFullState_initialize(KorvellaFullState* state, bool withXi, bool withX,
                                    bool withDrhodxi, double* block, size_t n);
void KorvellaFullState_copy(KorvellaFullState* target, bool, bool, bool, size_t n,
                            const KorvellaFullState* source);
// Copies d, h, p, s, T, cp, cv, beta and kappa: what a phase in equilibrium
// takes over from its saturated state.
void KorvellaFullState_copyPhaseValues(KorvellaFullState* target, const KorvellaFullState* source);
void KorvellaFullState_fill(KorvellaFullState* state, bool, bool, bool, size_t n, double value);
