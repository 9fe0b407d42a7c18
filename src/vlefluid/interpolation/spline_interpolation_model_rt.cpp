#include "vlefluid/interpolation/spline_interpolation_model_rt.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/interpolation/rt_vlefluid_cache.h"
#include "vlefluid/interpolation/spline_interpolation_cache.h"
#include "vlefluid/interpolation/spline_table_registry.h"

namespace Korvella {

namespace {

Korvella_CVLEFluidModel* recordOf(CSplineInterpolationModel* evaluator) { return evaluator; }

void releaseCore(void* core) {
  auto* cache = static_cast<VLEFluidMixtureCache*>(core);
  if (cache && cache->destroy) cache->destroy(cache);
}

double* singleValue(double v) {
  auto* a = static_cast<double*>(std::malloc(sizeof(double)));
  if (a) *a = v;
  return a;
}

}  // namespace

bool SplineInterpolationModel_RT::ThisModelMightBeApplicable(
    Korvella_CMediumMixtureInformation* information, CallbackFunctions* context) {
  if (Korvella_CMediumMixtureInformation_componentCount(information) != 1) return false;
  Korvella_CMediumInformation* only = information->get(information, 0);
  if (!only || !only->library || !only->medium || std::strcmp(only->library, "INTERPOLATION") != 0 ||
      std::strcmp(only->medium, "LOADSPLINE_C") != 0)
    return false;
  Korvella_SMI_registerCompiledTables();
  if (Korvella_CVLEFluidModelFactory_isValid(only, context) != 2) {
    if (Korvella_get_debug_level(KORVELLA_ERROR_MESSAGE)) {
      std::string names;
      for (int i = 0; i < Korvella_SMI_MediumNameCounter; ++i)
        names += std::string(i ? ", " : "") + Korvella_SMI_MediumNames[i];
      const char* file = only->getStringParameterValue(only, "FILENAME", nullptr);
      KORVELLA_ERROR(context, "SplineInterpolationModel_RT::ThisModelMightBeApplicable", -2,
                     "No compiled-in spline table is named in FILENAME=%s; the library holds %s.\n",
                     file ? file : "(none)", names.empty() ? "none" : names.c_str());
    }
    information->state = TCMMIS_X_error;
    return false;
  }
  information->ncAutodetect = 1;
  information->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

SplineInterpolationModel_RT::SplineInterpolationModel_RT(
    Korvella_CMediumMixtureInformation* information, CallbackFunctions* context)
    : VLEFluidModel(information, context) {
  if (!constructionSucceeded()) return;
  evaluator = SplineInterpolation_InterfaceConstructor(mediumInformation, context);
  transportPropertiesAvailable = 1;
  if (!evaluator) {
    markConstructionFailed();
    return;
  }
  // The model owns its record: the cells side by side for the evaluator.
  SplineInterpolation_buildCells(evaluator);
  mixtureCache = pureCache = ConstructProperties(0, nc, context, true);
  if (!mixtureCache) {
    markConstructionFailed();
    return;
  }
  prepareProperties(mixtureCache);
  pTriple = singleValue(evaluator->triplePressure);
  TTriple = singleValue(evaluator->tripleTemperature);
}

SplineInterpolationModel_RT::~SplineInterpolationModel_RT() {
  // The own object's spline cache belongs to the record: it goes first.
  if (mixtureCache) DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
  if (evaluator) {
    SplineInterpolation_releaseCells(evaluator);
    Korvella_CVLEFluidModel_destroy(evaluator);
  }
  evaluator = nullptr;
  std::free(pTriple);
  std::free(TTriple);
  pTriple = TTriple = nullptr;
}

VLEFluidMixtureCache* SplineInterpolationModel_RT::ConstructProperties(int instanceId, int ncCache,
                                                                       CallbackFunctions* context,
                                                                       bool copy) {
  if (!evaluator) return nullptr;
  const size_t arrays = ncCache > 0 ? static_cast<size_t>(ncCache) : 0;
  RTVLEFluidCache* outer = RTVLEFluidCache_construct_CPP(this, ncCache, arrays, instanceId);
  if (!outer) return nullptr;
  outer->core = evaluator->constructProperties(evaluator, instanceId, ncCache, context, copy);
  outer->coreRelease = releaseCore;
  if (!outer->core) {
    outer->base.destroy(&outer->base);
    return nullptr;
  }
  VLEFluidMixtureCache_setMessageFunctions_Class(&outer->base, context, copy);
  return &outer->base;
}

void SplineInterpolationModel_RT::DestroyProperties(VLEFluidMixtureCache* cache) {
  // The object's own release takes its spline cache with it.
  if (cache && cache->destroy) cache->destroy(cache);
}

// The object's switches of the steps, from interpolateTransportProperties to
// skipVLE, side by side: passed to the core as one run (with the two among
// them the record never reads, computeDrhodxi and smoothDensity).
static_assert(offsetof(VLEFluidMixtureCache, skipVLE) -
                  offsetof(VLEFluidMixtureCache, interpolateTransportProperties) ==
              8);

VLEFluidMixtureCache* SplineInterpolationModel_RT::coreFor(VLEFluidMixtureCache* cache) {
  auto* core = static_cast<VLEFluidMixtureCache*>(RTVLEFluidCache_of(cache)->core);
  // A host switches steps on in its object; the record looks at the core.
  std::memcpy(&core->interpolateTransportProperties, &cache->interpolateTransportProperties, 9);
  core->recordOnly = cache->recordOnly;
  if (core->validityLevel > cache->validityLevel) core->validityLevel = cache->validityLevel;
  return core;
}

namespace {

using Member = double KorvellaFullState::*;

// Copies the doubles from first to last of one record into another.
template <class Record>
void copyRun(Record* to, const Record* from, double Record::*first, double Record::*last) {
  const auto* begin = reinterpret_cast<const char*>(&(from->*first));
  const auto* end = reinterpret_cast<const char*>(&(from->*last)) + sizeof(double);
  std::memcpy(&(to->*first), begin, static_cast<size_t>(end - begin));
}

// The runs of doubles the record copy takes whole.
static_assert(offsetof(KorvellaFullState, T) - offsetof(KorvellaFullState, d) == 4 * sizeof(double));
static_assert(offsetof(KorvellaFullState, drhodh_pxi) - offsetof(KorvellaFullState, M) ==
              10 * sizeof(double));
static_assert(offsetof(VLEFluidMixtureCache, sigma) - offsetof(VLEFluidMixtureCache, q) ==
              3 * sizeof(double));

// The state record and what every state sets beside it: d, h, p, s, T, then
// M to the density derivatives, then q, nu, Pr and sigma.
void copyState(VLEFluidMixtureCache* to, const VLEFluidMixtureCache* from) {
  to->validityLevel = from->validityLevel;
  to->restPending = from->restPending;
  copyRun(&to->state, &from->state, &KorvellaFullState::d, &KorvellaFullState::T);
  copyRun(&to->state, &from->state, &KorvellaFullState::M, &KorvellaFullState::drhodh_pxi);
  copyRun(to, from, &VLEFluidMixtureCache::q, &VLEFluidMixtureCache::sigma);
  to->twoPhase = from->twoPhase ? 1 : 0;
}

// The state and what any step may set: the component count and the
// switch the object passed on (a state leaves both as they were).
void copyRecord(VLEFluidMixtureCache* to, const VLEFluidMixtureCache* from) {
  to->nc = from->nc;
  copyState(to, from);
  to->skipVLE = from->skipVLE ? 1 : 0;
}

void copySaturated(VLEFluidMixtureCache* to, const VLEFluidMixtureCache* from) {
  for (auto [f, t] : {std::pair{&from->state_liq, &to->state_liq},
                      std::pair{&from->state_vap, &to->state_vap}})
    for (Member m : {&KorvellaFullState::d, &KorvellaFullState::h, &KorvellaFullState::p,
                     &KorvellaFullState::s, &KorvellaFullState::T, &KorvellaFullState::cp,
                     &KorvellaFullState::cv, &KorvellaFullState::beta, &KorvellaFullState::kappa,
                     &KorvellaFullState::eta, &KorvellaFullState::lambda,
                     &KorvellaFullState::drhodp_hxi, &KorvellaFullState::drhodh_pxi})
      t->*m = f->*m;
  for (auto [f, t] : {std::pair{&from->state_l_bubble, &to->state_l_bubble},
                      std::pair{&from->state_v_dew, &to->state_v_dew}})
    for (Member m : {&KorvellaFullState::d, &KorvellaFullState::h, &KorvellaFullState::p,
                     &KorvellaFullState::s, &KorvellaFullState::T, &KorvellaFullState::cp,
                     &KorvellaFullState::cv, &KorvellaFullState::beta, &KorvellaFullState::kappa})
      t->*m = f->*m;
}

// What a state that skipped the saturation step changed of the saturated
// states: their pressures and temperatures (unset) and enthalpies (where the
// phase tests look).
static_assert(offsetof(KorvellaFullState, p) - offsetof(KorvellaFullState, h) == sizeof(double));
void copyLineEnds(VLEFluidMixtureCache* to, const VLEFluidMixtureCache* from) {
  using Saturated = KorvellaFullState VLEFluidMixtureCache::*;
  for (Saturated m : {&VLEFluidMixtureCache::state_liq, &VLEFluidMixtureCache::state_vap,
                      &VLEFluidMixtureCache::state_l_bubble, &VLEFluidMixtureCache::state_v_dew}) {
    copyRun(&(to->*m), &(from->*m), &KorvellaFullState::h, &KorvellaFullState::p);
    (to->*m).T = (from->*m).T;
  }
}

// A call that reads only the state record (d, h, p, s, T and the quality)
// takes a state whose rest its core left pending with the record alone: the
// object holds the core's values but the rest, nu, Pr, sigma and the
// saturated states' enthalpies, pressures and temperatures, which the first
// call that may read them copies (kRestBehind in mirrored). Only an object
// that mirrors its core, outside the steps of the base class, is left so.
constexpr unsigned char kRestBehind = 2;
static_assert(offsetof(VLEFluidMixtureCache, nu) - offsetof(VLEFluidMixtureCache, q) ==
              sizeof(double));

void copyRecordOnly(VLEFluidMixtureCache* to, const VLEFluidMixtureCache* from) {
  to->validityLevel = from->validityLevel;
  to->restPending = from->restPending;
  copyRun(&to->state, &from->state, &KorvellaFullState::d, &KorvellaFullState::T);
  to->q = from->q;
  to->twoPhase = from->twoPhase ? 1 : 0;
}

// What copyRecordOnly left behind.
void copyRestBehind(VLEFluidMixtureCache* to, const VLEFluidMixtureCache* from) {
  copyRun(&to->state, &from->state, &KorvellaFullState::cp, &KorvellaFullState::drhodh_pxi);
  copyRun(to, from, &VLEFluidMixtureCache::nu, &VLEFluidMixtureCache::sigma);
  copyLineEnds(to, from);
}

// Before a call that may read what a record-only call left behind.
void catchUp(VLEFluidMixtureCache* cache) {
  RTVLEFluidCache* outer = RTVLEFluidCache_of(cache);
  if (outer->mirrored != kRestBehind) return;
  copyRestBehind(cache, static_cast<const VLEFluidMixtureCache*>(outer->core));
  outer->mirrored = 1;
}

// The critical states are the table's: the core writes them when it is
// prepared and never again.
void copyCritical(VLEFluidMixtureCache* to, const VLEFluidMixtureCache* from) {
  for (auto [f, t] : {std::pair{&from->state_ccb, &to->state_ccb},
                      std::pair{&from->state_cct, &to->state_cct}}) {
    // Every scalar and the derivative array; the composition arrays stay the
    // object's own.
    double* x = t->x;
    double* xi = t->xi;
    *t = *f;
    t->x = x;
    t->xi = xi;
  }
  to->sigmac = from->sigmac;
}

// A failed step of the record leaves nothing valid in the object.
void copyFailure(VLEFluidMixtureCache* to, const VLEFluidMixtureCache* from) {
  if (!from->computeFailed) return;
  VLEFluidMixtureCache_invalidateCache_properties(to);
  to->validityLevel = 0;
}

// A step of the base class on the object itself writes the object's values
// directly; until the next whole copy they need not be the core's.
class BaseStepOnObject {
 public:
  explicit BaseStepOnObject(VLEFluidMixtureCache* cache) : outer_(RTVLEFluidCache_of(cache)) {
    // The base class reads the object itself.
    catchUp(cache);
    ++outer_->baseSteps;
    outer_->mirrored = 0;
  }
  ~BaseStepOnObject() {
    --outer_->baseSteps;
    outer_->mirrored = 0;
  }
  BaseStepOnObject(const BaseStepOnObject&) = delete;
  BaseStepOnObject& operator=(const BaseStepOnObject&) = delete;

 private:
  RTVLEFluidCache* outer_;
};

}  // namespace

void SplineInterpolationModel_RT::copyResults(VLEFluidMixtureCache* cache) {
  RTVLEFluidCache* outer = RTVLEFluidCache_of(cache);
  const auto* from = static_cast<const VLEFluidMixtureCache*>(outer->core);
  copyRecord(cache, from);
  copySaturated(cache, from);
  if (!outer->mirrored) copyCritical(cache, from);
  copyFailure(cache, from);
  outer->mirrored = outer->baseSteps == 0;
}

inline void SplineInterpolationModel_RT::copyClearState(VLEFluidMixtureCache* cache) {
  RTVLEFluidCache* outer = RTVLEFluidCache_of(cache);
  if (!outer->mirrored) return copyResults(cache);
  const auto* from = static_cast<const VLEFluidMixtureCache*>(outer->core);
  if (cache->recordOnly && from->restPending && !from->computeFailed) {
    copyRecordOnly(cache, from);
    outer->mirrored = kRestBehind;
    return;
  }
  copyState(cache, from);
  copyLineEnds(cache, from);
  copyFailure(cache, from);
  outer->mirrored = 1;
}

void SplineInterpolationModel_RT::prepareProperties(VLEFluidMixtureCache* cache) {
  if (!cache || !evaluator) return;
  evaluator->prepareProperties(recordOf(evaluator), coreFor(cache));
  // It writes the critical states.
  RTVLEFluidCache_of(cache)->mirrored = 0;
  copyResults(cache);
}

void SplineInterpolationModel_RT::setCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  evaluator->setCricondentherm_xi(recordOf(evaluator), xi, coreFor(cache));
  copyResults(cache);
}

void SplineInterpolationModel_RT::setCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) {
  evaluator->setCricondenbar_xi(recordOf(evaluator), xi, coreFor(cache));
  copyResults(cache);
}

void SplineInterpolationModel_RT::completeCore(VLEFluidMixtureCache* cache) {
  auto* core = static_cast<SplineInterpolationCache*>(RTVLEFluidCache_of(cache)->core);
  if (core->lazySaturation || !core->saturationPending) return;
  SplineInterpolation_completeSaturation(evaluator, core);
  copyResults(cache);
}

#define KORVELLA_RT_VALUE_STEP(name)                                                          \
  void SplineInterpolationModel_RT::name(double v, const double* xi, VLEFluidMixtureCache* cache) { \
    evaluator->name(recordOf(evaluator), v, xi, coreFor(cache));                             \
    copyResults(cache);                                                                      \
  }
#define KORVELLA_RT_SET_SATURATION(name)                                                      \
  void SplineInterpolationModel_RT::name(double v, const double* xi, VLEFluidMixtureCache* cache) { \
    completeCore(cache);                                                                      \
    evaluator->name(recordOf(evaluator), v, xi, coreFor(cache));                             \
    copyResults(cache);                                                                      \
  }
KORVELLA_RT_SET_SATURATION(setSaturationProperties_Txi)
KORVELLA_RT_SET_SATURATION(setSaturationProperties_pxi)
KORVELLA_RT_SET_SATURATION(setSaturationProperties_dxi)
#undef KORVELLA_RT_SET_SATURATION
KORVELLA_RT_VALUE_STEP(computeSaturationProperties_pxi)
KORVELLA_RT_VALUE_STEP(computeSaturationProperties_Txi)
KORVELLA_RT_VALUE_STEP(computeSaturationProperties_dxi)
#undef KORVELLA_RT_VALUE_STEP

void SplineInterpolationModel_RT::computeTransportProperties(VLEFluidMixtureCache* cache) {
  if (RTVLEFluidCache_of(cache)->baseSteps) return transportOfObjectState(cache);
  evaluator->computeTransportProperties(recordOf(evaluator), coreFor(cache));
  copyResults(cache);
}

// A step of the base class computed the state on the object itself, so the
// core holds another one (an earlier call's, or none): its transport step
// would answer for that state and its copy overwrite the object's. The
// table's transport is that of the object's (p,h), which the core computes
// whole; the object takes the transport values alone.
void SplineInterpolationModel_RT::transportOfObjectState(VLEFluidMixtureCache* cache) {
  VLEFluidMixtureCache* core = coreFor(cache);
  KorvellaFullState& st = cache->state;
  evaluator->setState_phxi(recordOf(evaluator), st.p, st.h, nullptr, core);
  if (VLEFluidMixtureCache_stepFailed(core)) {
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  st.eta = core->state.eta;
  st.lambda = core->state.lambda;
  cache->nu = core->nu;
  cache->sigma = core->sigma;
  cache->Pr = st.eta > 0.0 && st.lambda > 0.0 && st.cp > 0.0
                  ? st.cp * st.eta / (st.lambda > 1e-12 ? st.lambda : 1e-12)
                  : -1.0;
}

#define KORVELLA_RT_PAIR_STEP(name, pair)                                                     \
  void SplineInterpolationModel_RT::name##_##pair(double a, double b, const double* xi,       \
                                                  VLEFluidMixtureCache* cache) {              \
    evaluator->name##_##pair(recordOf(evaluator), a, b, xi, coreFor(cache));                 \
    copyResults(cache);                                                                      \
  }
// A state the core already holds, one clear of the saturation lines, or a
// two-phase (p,h) record is the common call: it copies no more than such a
// state changes, and the general steps stay out of its way.
#define KORVELLA_RT_LAZY_STATE(pair, member, temperatures)                                    \
  void SplineInterpolationModel_RT::setState_##pair(double a, double b, const double* xi,     \
                                                    VLEFluidMixtureCache* cache) {            \
    VLEFluidMixtureCache* core = coreFor(cache);                                              \
    /* New inputs, the common case, are told apart first. */                                 \
    if (core->state.p == a && core->state.member == b &&                                      \
        SplineInterpolation_sameClearState(core, a, b, &KorvellaFullState::member)) {         \
      /* The core is as the last copy left it. */                                            \
      if (!RTVLEFluidCache_of(cache)->mirrored) return copyResults(cache);                    \
      if (!cache->recordOnly) catchUp(cache);                                                 \
      return;                                                                                 \
    }                                                                                         \
    const bool held = core->state.p == a && core->state.member == b;                          \
    if (SplineInterpolation_clearState_##pair(evaluator, core, a, b)) {                       \
      /* A one-phase state: its transport step reads and writes the state alone. */          \
      if (core->computeTransportProperties)                                                   \
        evaluator->computeTransportProperties(recordOf(evaluator), core);                     \
    } else if (!SplineInterpolation_twoPhaseState_##pair(evaluator, core, a, b)) {            \
      SplineInterpolation_clearStepGaveUp(core, a, b, &KorvellaFullState::member, held);      \
      return generalState_##pair(a, b, xi, cache, core);                                      \
    } else if (!SplineInterpolation_recordOnly(core)) {                                       \
      /* A whole two-phase state: its saturated states are set. */                           \
      if (core->computeTransportProperties)                                                   \
        evaluator->computeTransportProperties(recordOf(evaluator), core);                     \
      return copyResults(cache);                                                              \
    }                                                                                         \
    /* A record-only two-phase state leaves the saturated states unset. */                   \
    copyClearState(cache);                                                                    \
  }                                                                                           \
  void SplineInterpolationModel_RT::generalState_##pair(double a, double b, const double* xi, \
                                                        VLEFluidMixtureCache* cache,          \
                                                        VLEFluidMixtureCache* core) {         \
    {                                                                                         \
      SplineLazySaturation lazy(evaluator, core, temperatures);                               \
      evaluator->setState_##pair(recordOf(evaluator), a, b, xi, core);                        \
    }                                                                                         \
    copyResults(cache);                                                                       \
  }
#define KORVELLA_RT_WHOLE_STEP(name, pair)                                                    \
  void SplineInterpolationModel_RT::name##_##pair(double a, double b, const double* xi,       \
                                                  VLEFluidMixtureCache* cache) {              \
    completeCore(cache);                                                                      \
    evaluator->name##_##pair(recordOf(evaluator), a, b, xi, coreFor(cache));                 \
    copyResults(cache);                                                                      \
  }
KORVELLA_RT_LAZY_STATE(phxi, h, false)
KORVELLA_RT_LAZY_STATE(pTxi, T, true)
KORVELLA_RT_WHOLE_STEP(setState, dTxi)
KORVELLA_RT_WHOLE_STEP(setState, psxi)
#undef KORVELLA_RT_LAZY_STATE
#define KORVELLA_RT_PAIR(pair)                                                                \
  KORVELLA_RT_WHOLE_STEP(setVLE, pair)                                                        \
  KORVELLA_RT_PAIR_STEP(compute1PProperties, pair)                                            \
  KORVELLA_RT_PAIR_STEP(compute2PProperties, pair)                                            \
  KORVELLA_RT_PAIR_STEP(computeVLEProperties, pair)                                           \
  void SplineInterpolationModel_RT::computeVLEAdditionalProperties_##pair(                    \
      double a, double b, const double* xi, VLEFluidMixtureCache* cache) {                    \
    evaluator->computeVLEAdditionalProperties_##pair(a, b, xi, coreFor(cache));               \
    copyResults(cache);                                                                      \
  }                                                                                           \
  void SplineInterpolationModel_RT::qualitySinglePhase_##pair(VLEFluidMixtureCache* cache) {  \
    evaluator->qualitySinglePhase_##pair(coreFor(cache));                                     \
    copyResults(cache);                                                                      \
  }
KORVELLA_RT_PAIR(dTxi)
KORVELLA_RT_PAIR(phxi)
KORVELLA_RT_PAIR(psxi)
KORVELLA_RT_PAIR(pTxi)
#undef KORVELLA_RT_PAIR
#undef KORVELLA_RT_WHOLE_STEP
#undef KORVELLA_RT_PAIR_STEP

#define KORVELLA_RT_BASE_PAIR(pair)                                                           \
  void SplineInterpolationModel_RT::setState_##pair(double a, double b, const double* xi,     \
                                                    VLEFluidMixtureCache* cache) {            \
    completeCore(cache);                                                                      \
    BaseStepOnObject onObject(cache);                                                         \
    VLEFluidModel::setState_##pair(a, b, xi, cache);                                          \
  }                                                                                           \
  void SplineInterpolationModel_RT::setVLE_##pair(double a, double b, const double* xi,       \
                                                  VLEFluidMixtureCache* cache) {              \
    completeCore(cache);                                                                      \
    BaseStepOnObject onObject(cache);                                                         \
    VLEFluidModel::setVLE_##pair(a, b, xi, cache);                                            \
  }
KORVELLA_RT_BASE_PAIR(Thxi)
KORVELLA_RT_BASE_PAIR(Tsxi)
KORVELLA_RT_BASE_PAIR(pdxi)
KORVELLA_RT_BASE_PAIR(pqxi)
KORVELLA_RT_BASE_PAIR(Tqxi)
#undef KORVELLA_RT_BASE_PAIR

void SplineInterpolationModel_RT::setSaturationProperties_pT(double p, double T,
                                                             VLEFluidMixtureCache* cache) {
  completeCore(cache);
  BaseStepOnObject onObject(cache);
  VLEFluidModel::setSaturationProperties_pT(p, T, cache);
}

double SplineInterpolationModel_RT::M_xi(const double* xi, VLEFluidMixtureCache* cache) {
  const double M = evaluator->M_xi(recordOf(evaluator), xi, coreFor(cache));
  copyResults(cache);
  return M;
}

double SplineInterpolationModel_RT::M_i_n(int i, VLEFluidMixtureCache* cache) {
  const double M = evaluator->M_i_n(recordOf(evaluator), i, coreFor(cache));
  copyResults(cache);
  return M;
}

double SplineInterpolationModel_RT::pT_n(int n, VLEFluidMixtureCache* cache) {
  const double p = evaluator->pT_n(n, coreFor(cache));
  copyResults(cache);
  return p;
}

double SplineInterpolationModel_RT::TT_n(int n, VLEFluidMixtureCache* cache) {
  const double T = evaluator->TT_n(n, coreFor(cache));
  copyResults(cache);
  return T;
}

#define KORVELLA_RT_VALUES(suffix)                                                            \
  void SplineInterpolationModel_RT::computeSaturationValues_##suffix(                         \
      double a, double b, double c, const double* xi, VLEFluidMixtureCache* cache, double* out) { \
    evaluator->computeSaturationValues_##suffix(recordOf(evaluator), a, b, c, xi,             \
                                                coreFor(cache), out);                         \
    copyResults(cache);                                                                      \
  }
KORVELLA_RT_VALUES(hp)
KORVELLA_RT_VALUES(sp)
KORVELLA_RT_VALUES(sT)
#undef KORVELLA_RT_VALUES

void SplineInterpolationModel_RT::computeCriticalPoint_xi(const double* xi,
                                                          VLEFluidMixtureCache* cache) {
  evaluator->computeCriticalPoint_xi(recordOf(evaluator), xi, coreFor(cache));
  copyResults(cache);
}

}  // namespace Korvella
