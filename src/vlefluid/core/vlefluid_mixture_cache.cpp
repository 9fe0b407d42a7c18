/*
 * Manages the life of a mixture cache record: setting it up, marking its values stale and
 * releasing what it holds. Per-component arrays share one heap block cut into fixed slices, so the
 * state structs hold pointers into it and own no memory of their own. Setup fills values with
 * KORVELLA_NOT_COMPUTED, while the invalidation functions write KORVELLA_INVALID. A record must be
 * initialized before other calls; afterwards clear releases its contents, destroy also frees the
 * record, and retire clears it but hands the record itself to a quarantine.
 */
#include "vlefluid/core/vlefluid_mixture_cache.h"

#include <cstddef>
#include <cstdlib>

// These checks tie the leading fields to the common object header, so a cache can be read through
// the header type. Moving one of these fields, or inserting another before it, in only one of the
// two structs stops the build.
static_assert(offsetof(VLEFluidMixtureCache, magicNumber) ==
              offsetof(KorvellaExternalObjectHeader, magicNumber));
static_assert(offsetof(VLEFluidMixtureCache, objectKind) ==
              offsetof(KorvellaExternalObjectHeader, objectKind));
static_assert(offsetof(VLEFluidMixtureCache, batchAbort) ==
              offsetof(KorvellaExternalObjectHeader, batchAbort));
static_assert(offsetof(VLEFluidMixtureCache, batchCurrentPoint) ==
              offsetof(KorvellaExternalObjectHeader, batchCurrentPoint));
static_assert(offsetof(VLEFluidMixtureCache, callbackFunctions) ==
              offsetof(KorvellaExternalObjectHeader, callbackFunctions));
static_assert(offsetof(VLEFluidMixtureCache, ownsCallbackFunctions) ==
              offsetof(KorvellaExternalObjectHeader, ownsCallbackFunctions));
static_assert(offsetof(VLEFluidMixtureCache, cModel) ==
              offsetof(KorvellaExternalObjectHeader, cModel));
static_assert(offsetof(VLEFluidMixtureCache, mediumPointerID) ==
              offsetof(KorvellaExternalObjectHeader, mediumPointerID));

namespace {

// Slices of the per-component block, in block order.
enum BlockSlice : int {
  SLICE_xi_ldew,
  SLICE_xi_vbubble,
  SLICE_x_ldew,
  SLICE_x_vbubble,
  SLICE_state,  // x, xi, drhodxi_ph
  // Each gap equals the number of arrays the preceding state takes: three for state, two for the
  // others. Giving a state another array means widening its gap here, or it would overlap the next
  // slice.
  SLICE_state_liq = SLICE_state + 3,
  SLICE_state_vap = SLICE_state_liq + 2,
  SLICE_state_l_bubble = SLICE_state_vap + 2,
  SLICE_state_v_dew = SLICE_state_l_bubble + 2,
  SLICE_COUNT = SLICE_state_v_dew + 2,
};
// 4 saturation slices + 3 for state + 4 states with 2 each = 15.
static_assert(SLICE_COUNT == 15);

// A null array is accepted because caches without a block, and cleared caches, have null array
// pointers.
void fillArray(double* array, size_t n, double value) {
  if (!array) return;
  for (size_t i = 0; i < n; ++i) array[i] = value;
}

void setScalars(KorvellaFullState* state, double value) {
  state->d = state->h = state->p = state->s = state->T = value;
  state->M = state->cp = state->cv = state->beta = state->kappa = value;
  state->w = state->gamma = state->eta = state->lambda = value;
  state->drhodp_hxi = state->drhodh_pxi = value;
}

// The fields the saturation and VLE invalidations mark. A single component's
// phase composition is 1 at every state, and models that set it once, when
// the object is made, never write it again: it is kept (the getters answer a
// failure from the step).
void invalidatePhase(KorvellaFullState* state, const VLEFluidMixtureCache* cache, size_t n) {
  // w, gamma, eta and lambda are not marked here, so a caller cannot take them as stale after this
  // call.
  state->d = state->h = state->p = state->s = state->T = state->M = KORVELLA_INVALID;
  state->cp = state->cv = state->beta = state->kappa = KORVELLA_INVALID;
  state->drhodp_hxi = state->drhodh_pxi = KORVELLA_INVALID;
  if (cache->nc <= 1) return;
  fillArray(state->x, n, KORVELLA_INVALID);
  fillArray(state->xi, n, KORVELLA_INVALID);
}

// Takes the pointer by reference so that the owner's field is null afterwards and a second pass
// skips it.
void destroyCache(VLEFluidMixtureCache*& cache) {
  if (cache) {
    cache->destroy(cache);
    cache = nullptr;
  }
}

// Frees only the record's memory; its contents must have been released before.
void releaseRecord(void* record) { std::free(record); }

// Entries the invalidations may touch: nc, never beyond the arrays.
size_t arrayLength(const VLEFluidMixtureCache* cache) {
  // With nc = 5 and ncArrays = 3 this gives 3; with nc = 2 and ncArrays = 3 it gives 2, and the
  // third entry keeps its old value. A negative count gives 0 rather than wrapping to a huge
  // size_t.
  int n = cache->nc < cache->ncArrays ? cache->nc : cache->ncArrays;
  return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace

// Returns the number of n-sized slices used, not the number of doubles. The block must have room
// for n doubles per requested array; without a block the array pointers stay null whatever the
// flags say.
size_t KorvellaFullState_initialize(KorvellaFullState* state, bool withXi, bool withX,
                                    bool withDrhodxi, double* block, size_t n) {
  setScalars(state, KORVELLA_NOT_COMPUTED);
  state->x = state->xi = state->drhodxi_ph = nullptr;
  if (!block) return 0;
  size_t taken = 0;
  // Slices are handed out in the order x, xi, drhodxi_ph, although the parameters name withXi
  // first. An array that is not wanted takes no space: with only xi wanted and n = 3, xi starts at
  // block + 0 and the result is 1.
  double** arrays[3] = {&state->x, &state->xi, &state->drhodxi_ph};
  const bool wanted[3] = {withX, withXi, withDrhodxi};
  for (int i = 0; i < 3; ++i) {
    if (!wanted[i]) continue;
    *arrays[i] = block + taken * n;
    fillArray(*arrays[i], n, KORVELLA_NOT_COMPUTED);
    ++taken;
  }
  return taken;
}

void KorvellaFullState_copy(KorvellaFullState* target, bool, bool, bool, size_t n,
                            const KorvellaFullState* source) {
  // The struct assignment below overwrites the target's array pointers with the source's. Saving
  // and restoring them keeps the two states from sharing storage; the values are then copied
  // element by element.
  double* x = target->x;
  double* xi = target->xi;
  double* drhodxi = target->drhodxi_ph;
  *target = *source;
  target->x = x;
  target->xi = xi;
  target->drhodxi_ph = drhodxi;
  // The unnamed flags play no part: an array is copied only if both sides have one, and otherwise
  // the target's array is left as it was. n must fit both arrays.
  const double* from[3] = {source->x, source->xi, source->drhodxi_ph};
  double* to[3] = {x, xi, drhodxi};
  for (int a = 0; a < 3; ++a)
    if (from[a] && to[a])
      for (size_t i = 0; i < n; ++i) to[a][i] = from[a][i];
}

// Copies a subset only: M, the transport values, w, gamma, the density derivatives and the arrays
// in the target stay unchanged.
void KorvellaFullState_copyPhaseValues(KorvellaFullState* target, const KorvellaFullState* source) {
  target->d = source->d;
  target->h = source->h;
  target->p = source->p;
  target->s = source->s;
  target->T = source->T;
  target->cp = source->cp;
  target->cv = source->cv;
  target->beta = source->beta;
  target->kappa = source->kappa;
}

// Arrays the state lacks are skipped through their null pointers, so the flags are not needed.
void KorvellaFullState_fill(KorvellaFullState* state, bool, bool, bool, size_t n, double value) {
  setScalars(state, value);
  fillArray(state->x, n, value);
  fillArray(state->xi, n, value);
  fillArray(state->drhodxi_ph, n, value);
}

// Returns 1 on success and 0 if the block cannot be allocated. Old contents are overwritten
// without being released, so a record already in use must be cleared first.
int VLEFluidMixtureCache_initialize(VLEFluidMixtureCache* cache, void* cModel, int nc,
                                    size_t ncArrays, int instanceId) {
  double* block = nullptr;
  // With ncArrays of 0 or 1 no block is taken and the per-component pointers are null, yet setup
  // still succeeds. With ncArrays = 3 the block holds 15 * 3 = 45 doubles, and the arrays of state
  // start at double 4 * 3 = 12.
  if (ncArrays >= 2) {
    block = static_cast<double*>(std::calloc(SLICE_COUNT * ncArrays, sizeof(double)));
    if (!block) {
      // Leave a record that owns nothing, so that clear and destroy stay safe.
      cache->callbackFunctions = nullptr;
      cache->ownsCallbackFunctions = 0;
      cache->nSubCaches = 0;
      cache->subCaches = nullptr;
      cache->auxCache1 = cache->auxCache2 = nullptr;
      cache->performanceCounters = nullptr;
      cache->arrayBlock = nullptr;
      cache->inversionCache = nullptr;
      cache->destroy = VLEFluidMixtureCache_destroy;
      cache->clear = VLEFluidMixtureCache_clear;
      return 0;
    }
  }
  // Passes a missing block on as null, instead of doing arithmetic on a null pointer.
  auto slice = [&](int i) { return block ? block + static_cast<size_t>(i) * ncArrays : nullptr; };
  cache->arrayBlock = block;
  cache->xi_ldew = slice(SLICE_xi_ldew);
  cache->xi_vbubble = slice(SLICE_xi_vbubble);
  cache->x_ldew = slice(SLICE_x_ldew);
  cache->x_vbubble = slice(SLICE_x_vbubble);

  cache->magicNumber = KORVELLA_OBJECT_ALIVE;
  cache->objectKind = KORVELLA_OBJECT_VLEFLUID;
  cache->batchAbort = 0;
  cache->batchCurrentPoint = 0;
  // Created after the only early return, so the failure path has no context to release. It belongs
  // to the cache until a borrowed one replaces it.
  cache->callbackFunctions = CallbackFunctions_construct();
  cache->ownsCallbackFunctions = 1;
  cache->cModel = cModel;
  cache->mediumPointerID = instanceId;
  cache->nc = nc;
  cache->ncArrays = static_cast<int>(ncArrays);
  cache->validityLevel = 0;
  cache->inIteration = 0;

  // The slice counts returned by these calls are not used; the enum already fixes where each state
  // starts.
  KorvellaFullState_initialize(&cache->state, true, true, true, slice(SLICE_state), ncArrays);
  cache->q = cache->nu = cache->Pr = cache->sigma = KORVELLA_NOT_COMPUTED;
  cache->twoPhase = 0;
  KorvellaFullState_initialize(&cache->state_liq, true, true, false, slice(SLICE_state_liq),
                               ncArrays);
  KorvellaFullState_initialize(&cache->state_vap, true, true, false, slice(SLICE_state_vap),
                               ncArrays);
  fillArray(cache->x_vbubble, ncArrays, KORVELLA_NOT_COMPUTED);
  fillArray(cache->xi_vbubble, ncArrays, KORVELLA_NOT_COMPUTED);
  fillArray(cache->x_ldew, ncArrays, KORVELLA_NOT_COMPUTED);
  fillArray(cache->xi_ldew, ncArrays, KORVELLA_NOT_COMPUTED);
  cache->M_vbubble = cache->d_vbubble = cache->M_ldew = cache->d_ldew = KORVELLA_NOT_COMPUTED;
  KorvellaFullState_initialize(&cache->state_l_bubble, true, true, false,
                               slice(SLICE_state_l_bubble), ncArrays);
  KorvellaFullState_initialize(&cache->state_v_dew, true, true, false, slice(SLICE_state_v_dew),
                               ncArrays);

  fillArray(cache->saturationDerivatives, KORVELLA_SATDER_COUNT, KORVELLA_NOT_COMPUTED);
  fillArray(cache->iterationMemory, 6, KORVELLA_NOT_COMPUTED);
  cache->sigmac = KORVELLA_NOT_COMPUTED;
  fillArray(cache->iterationStart, 3, KORVELLA_NOT_COMPUTED);
  cache->modelHint = 0;
  // These three states get scalars only, so they need no slices and clear has no pointers to reset
  // in them.
  KorvellaFullState_initialize(&cache->state_extra, false, false, false, nullptr, 0);
  KorvellaFullState_initialize(&cache->state_ccb, false, false, false, nullptr, 0);
  KorvellaFullState_initialize(&cache->state_cct, false, false, false, nullptr, 0);

  cache->interpolateTransportProperties = 0;
  cache->computeTransportProperties = 1;
  cache->derivativesRequested = 0;
  cache->computeDrhodxi = 1;
  cache->computeSurfaceTension = 1;
  cache->computeVLEAdditionalProperties = 0;
  cache->computeVLETransportProperties = 0;
  cache->smoothDensity = 0;
  cache->skipVLE = 0;
  cache->deferTransport = 0;
  cache->transportPending = 0;
  cache->recordOnly = 0;
  cache->restPending = 0;
  cache->sampleUnstableStates = 0;
  cache->saturationTransportKept = 0;
  VLEFluidMixtureCache_forgetPhases(cache);
  cache->nSubCaches = 0;
  cache->subCaches = nullptr;
  cache->auxCache1 = cache->auxCache2 = nullptr;
  cache->nPerformanceCounters = 0;
  cache->performanceCounters = nullptr;
  cache->vleFluidModel = nullptr;
  cache->destroy = VLEFluidMixtureCache_destroy;
  cache->setCallbackFunctions = VLEFluidMixtureCache_setCallbackFunctions;
  cache->clear = VLEFluidMixtureCache_clear;
  cache->computeFailed = 0;
  cache->failedStep = KORVELLA_FAILED_NONE;
  cache->failedInput1 = cache->failedInput2 = KORVELLA_NOT_COMPUTED;
  cache->inputChoiceReported = 0;
  cache->surfaceTensionReported = 0;
  cache->lacksReported = 0;
  cache->markedLacks = 0;
  cache->dewStateLacking = 0;
  cache->vapourStateLacking = 0;
  cache->inversionCache = nullptr;
  return 1;
}

int VLEFluidMixtureCache_initialize_CPP(VLEFluidMixtureCache* cache, Korvella::VLEFluidModel* model,
                                        int nc, size_t ncArrays, int instanceId) {
  int ok = VLEFluidMixtureCache_initialize(cache, nullptr, nc, ncArrays, instanceId);
  // Must follow the initialization, which sets vleFluidModel to null.
  cache->vleFluidModel = model;
  return ok;
}

// The record comes from malloc, which lets destroy release it with free. Returns null if either
// the record or its block cannot be allocated.
VLEFluidMixtureCache* VLEFluidMixtureCache_construct_CPP(Korvella::VLEFluidModel* model, int nc,
                                                         size_t ncArrays, int instanceId) {
  auto* cache = static_cast<VLEFluidMixtureCache*>(std::malloc(sizeof(VLEFluidMixtureCache)));
  if (!cache) return nullptr;
  if (!VLEFluidMixtureCache_initialize_CPP(cache, model, nc, ncArrays, instanceId)) {
    // Freeing the record is enough, since a failed initialization leaves it owning nothing.
    std::free(cache);
    return nullptr;
  }
  return cache;
}

// Releases the contents but not the record. Released pointers are nulled and counts zeroed, so a
// repeated call does nothing more. nc and ncArrays keep their values, but a later invalidation
// skips the arrays because their pointers are null.
void VLEFluidMixtureCache_clear(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  if (cache->ownsCallbackFunctions && cache->callbackFunctions)
    cache->callbackFunctions->destroy(cache->callbackFunctions);
  // A borrowed context is neither destroyed nor unset; its pointer stays in the cache.
  if (cache->ownsCallbackFunctions) cache->callbackFunctions = nullptr;
  cache->ownsCallbackFunctions = 0;
  destroyCache(cache->inversionCache);
  destroyCache(cache->auxCache2);
  destroyCache(cache->auxCache1);
  if (cache->subCaches) {
    // The cache owns both the entries and the table: entries go first through their own destroy
    // function, then the table is freed. Null entries are skipped.
    for (int i = 0; i < cache->nSubCaches; ++i) destroyCache(cache->subCaches[i]);
    std::free(cache->subCaches);
    cache->subCaches = nullptr;
  }
  cache->nSubCaches = 0;
  std::free(cache->performanceCounters);
  cache->performanceCounters = nullptr;
  cache->nPerformanceCounters = 0;
  std::free(cache->arrayBlock);
  cache->arrayBlock = nullptr;
  // Every per-component pointer pointed into the block.
  cache->x_ldew = cache->xi_ldew = cache->x_vbubble = cache->xi_vbubble = nullptr;
  KorvellaFullState* states[] = {&cache->state, &cache->state_liq, &cache->state_vap,
                                 &cache->state_l_bubble, &cache->state_v_dew};
  for (KorvellaFullState* state : states) state->x = state->xi = state->drhodxi_ph = nullptr;
}

// Only for records allocated with malloc; one embedded in another object or on the stack needs
// clear instead.
void VLEFluidMixtureCache_destroy(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  VLEFluidMixtureCache_clear(cache);
  std::free(cache);
}

void VLEFluidMixtureCache_retire(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  // Clear leaves this mark untouched, so the record still reads as destroyed while it sits in
  // quarantine. Its memory is not freed here but left to releaseRecord.
  cache->magicNumber = KORVELLA_OBJECT_DESTROYED;
  if (cache->clear) cache->clear(cache);
  Korvella_quarantineObject(KORVELLA_OBJECT_VLEFLUID, cache, releaseRecord);
}

// With copy set, the cache keeps a context of its own and takes over the contents, except the
// locks. Without it, the cache borrows the caller's context, which must then outlive its use here.
// A null context changes nothing.
void VLEFluidMixtureCache_setCallbackFunctions(VLEFluidMixtureCache* cache,
                                               CallbackFunctions* context, int copy) {
  if (!cache || !context) return;
  if (copy) {
    // Copying into a borrowed context would alter an object that belongs to someone else. The
    // borrowed one is dropped without being destroyed.
    if (!cache->callbackFunctions || !cache->ownsCallbackFunctions) {
      // A cache that borrowed a context gets one of its own to copy into.
      cache->callbackFunctions = CallbackFunctions_construct();
      cache->ownsCallbackFunctions = 1;
    }
    context->copyAllButLocks(context, cache->callbackFunctions);
    return;
  }
  // If the caller passes the very context the cache owns, it must survive, as it is stored again
  // just below. Ownership still ends, so clear will no longer destroy it.
  if (cache->ownsCallbackFunctions && cache->callbackFunctions &&
      cache->callbackFunctions != context)
    cache->callbackFunctions->destroy(cache->callbackFunctions);
  cache->callbackFunctions = context;
  cache->ownsCallbackFunctions = 0;
}

void VLEFluidMixtureCache_setMessageFunctions_Class(VLEFluidMixtureCache* cache,
                                                    CallbackFunctions* context, bool copy) {
  VLEFluidMixtureCache_setCallbackFunctions(cache, context, copy ? 1 : 0);
}

// Marks the main state's values but leaves its M, x and xi as they are, along with the phase and
// saturation states.
void VLEFluidMixtureCache_invalidateCache_properties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& s = cache->state;
  s.d = s.h = s.p = s.s = s.T = KORVELLA_INVALID;
  s.cp = s.cv = s.beta = s.kappa = s.w = s.gamma = s.eta = s.lambda = KORVELLA_INVALID;
  s.drhodp_hxi = s.drhodh_pxi = KORVELLA_INVALID;
  fillArray(s.drhodxi_ph, arrayLength(cache), KORVELLA_INVALID);
  cache->q = cache->nu = cache->Pr = cache->sigma = KORVELLA_INVALID;
  // Only the last of the three start values is marked; the first two survive.
  cache->iterationStart[2] = KORVELLA_INVALID;
}

// Touches the bubble and dew states only; the separate x_ldew, x_vbubble and related arrays and
// the saturation derivatives keep their values.
void VLEFluidMixtureCache_invalidateCache_saturationProperties(VLEFluidMixtureCache* cache) {
  size_t n = arrayLength(cache);
  invalidatePhase(&cache->state_l_bubble, cache, n);
  invalidatePhase(&cache->state_v_dew, cache, n);
}

// The counterpart for the liquid and vapour states; twoPhase and q are not changed here.
void VLEFluidMixtureCache_invalidateCache_mixtureVLEProperties(VLEFluidMixtureCache* cache) {
  size_t n = arrayLength(cache);
  invalidatePhase(&cache->state_liq, cache, n);
  invalidatePhase(&cache->state_vap, cache, n);
}
