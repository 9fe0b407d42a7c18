// Construction, resets and destruction of NTU objects and the pool of media
// objects each side computes its properties with.
#include "ntu/ntu_cache.h"

#include <cstdlib>
#include <cstring>

#include "foundation/message.h"
#include "korvella/gas.h"
#include "korvella/liquid.h"
#include "korvella/vlefluid.h"

namespace {

constexpr const char* kPool = "get_mPointer";
constexpr const char* kCreate = "Korvella_NTU_createExternalObject_errorInterface";

void fillArray(double* values, int count, double value) {
  for (int i = 0; i < count; ++i) values[i] = value;
}
template <size_t N>
void fillAll(double (&values)[N], double value) {
  fillArray(values, static_cast<int>(N), value);
}
template <size_t N, size_t M>
void fillAll(double (&values)[N][M], double value) {
  // Treats the rows as one run of N * M values, for example 2 * 17 = 34 for a field with two sides
  // and all ports.
  fillArray(&values[0][0], static_cast<int>(N * M), value);
}
template <size_t N, size_t M>
void fillAll(int (&values)[N][M], int value) {
  for (auto& row : values)
    for (int& v : row) v = value;
}

// Makes one media object from the description of a side. The gas call also takes the condensing
// index. An unknown type gives null, which NTU_constructCache handles like a failed creation. The
// context is read without a check and must not be null.
void* createMediumObject(int typeId, NTU_MediumPairDescription* d, int side, CallbackFunctions* context) {
  const char* name = d->mediumName[side];
  switch (typeId) {
    case NTU_FLUID_VLE:
      return Korvella_VLEFluid_createExternalObject_errorInterface(
          name, d->flags[side], d->xi[side], d->nc[side], context->cacheInstanceName, context->formatMessageFunction,
          context->formatErrorFunction, context->customMessageFunction, context->messageUserData);
    case NTU_FLUID_LIQUID:
      return Korvella_Liquid_createExternalObject_errorInterface(
          name, d->flags[side], d->xi[side], d->nc[side], context->cacheInstanceName, context->formatMessageFunction,
          context->formatErrorFunction, context->customMessageFunction, context->messageUserData);
    case NTU_FLUID_GAS:
      return Korvella_Gas_createExternalObject_errorInterface(
          name, d->flags[side], d->xi[side], d->nc[side], d->condensingIndex[side], context->cacheInstanceName,
          context->formatMessageFunction, context->formatErrorFunction, context->customMessageFunction,
          context->messageUserData);
    default:
      return nullptr;
  }
}

// The type has to be the one the object was created with, because it selects the matching destroy
// function. Null is skipped, which lets releasePool run over a partly filled pool.
void destroyMediumObject(int typeId, void* object) {
  if (!object) return;
  switch (typeId) {
    case NTU_FLUID_VLE:
      Korvella_VLEFluid_destroyExternalObject(object);
      break;
    case NTU_FLUID_LIQUID:
      Korvella_Liquid_destroyExternalObject(object);
      break;
    case NTU_FLUID_GAS:
      Korvella_Gas_destroyExternalObject(object);
      break;
    default:
      break;
  }
}

// Also works on a half-built cache, as slots not yet filled are null from calloc. It needs
// fluidTypeId to be set for each side that has objects. The pointers in mediumObjectIO and
// portObject refer to the same objects and must not be destroyed separately.
void releasePool(NTU_Cache* cache) {
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < NTU_POOL_SIZE; ++i) {
      destroyMediumObject(cache->fluidTypeId[side], cache->mediaPool[side][i]);
      cache->mediaPool[side][i] = nullptr;
    }
}

// Handed to the quarantine to free the memory block itself; NTU_destructCache has released the
// contents by then.
void releaseObjectBlock(void* object) { std::free(object); }

// Sets a new record up in full. The fractions and mass flows are marked here because
// NTU_Cache_resetHX leaves them alone, and the clearing must come first or it would wipe the
// marks.
void initialiseRecord(NTU_HeatExchangerRecord* hx) {
  std::memset(hx, 0, sizeof *hx);
  fillAll(hx->portType_sP, -1);
  fillAll(hx->pointKind_sP, -1);
  for (auto& side : hx->xi) fillAll(side, NTU_NOT_COMPUTED);
  fillAll(hx->mDot, NTU_NOT_COMPUTED);
  NTU_Cache_resetHX(hx, 0);
}

}  // namespace

// Returns a record to its uncomputed state but keeps iHot, iCold, the media objects, the fractions
// and the mass flows. A new result field has to be added here, or it would carry its old value
// into the next computation.
void NTU_Cache_resetHX(NTU_HeatExchangerRecord* hx, int /*mode*/) {
  hx->hxCalcType = -1;
  hx->passCount = 0;
  hx->brentIterations = 0;
  hx->UA_sum = -1.0;
  hx->reservedValue = -1.0;
  hx->UA_HX = -1.0;
  // Unlike the other marks this one is large and positive, so an ordinary temperature difference
  // compares smaller than it.
  hx->dT_pp_HX = 1e300;
  hx->QDot_HX = NTU_NOT_COMPUTED;
  hx->nZones = 0;
  hx->localPathCount[0] = hx->localPathCount[1] = 0;
  // Zero is a valid port, so -1 marks an index that is not set.
  fillAll(hx->portIndex_IOs, -1);
  hx->globalPathCount[0] = hx->globalPathCount[1] = 0;
  hx->globalPathCode[0] = hx->globalPathCode[1] = 0;
  fillAll(hx->portType_sP, -1);
  fillAll(hx->pointKind_sP, -1);
  fillAll(hx->p, NTU_NOT_COMPUTED);
  fillAll(hx->h, NTU_NOT_COMPUTED);
  fillAll(hx->T, NTU_NOT_COMPUTED);
  fillAll(hx->HDot, NTU_NOT_COMPUTED);
  fillAll(hx->dT_HC, NTU_NOT_COMPUTED);
  fillAll(hx->dp_sIO, NTU_NOT_COMPUTED);
  fillAll(hx->dh_sIO, NTU_NOT_COMPUTED);
  fillAll(hx->dmDot_sIO, NTU_NOT_COMPUTED);
  fillAll(hx->dHDot_sIO, NTU_NOT_COMPUTED);
  fillAll(hx->dT_sIO, NTU_NOT_COMPUTED);
  fillAll(hx->dp_zone, NTU_NOT_COMPUTED);
  fillAll(hx->dh_zone, NTU_NOT_COMPUTED);
  fillAll(hx->dmDot_zone, NTU_NOT_COMPUTED);
  fillAll(hx->dHDot_zone, NTU_NOT_COMPUTED);
  fillAll(hx->dT_zone, NTU_NOT_COMPUTED);
  fillAll(hx->cp_zone, NTU_NOT_COMPUTED);
  fillAll(hx->C_zone, NTU_NOT_COMPUTED);
  fillAll(hx->dTmax_zone, NTU_NOT_COMPUTED);
  fillAll(hx->dTmin_zone, NTU_NOT_COMPUTED);
  fillAll(hx->LMTD_zone, NTU_NOT_COMPUTED);
  fillAll(hx->UA_zone, NTU_NOT_COMPUTED);
  fillAll(hx->UA_zone2, NTU_NOT_COMPUTED);
  fillAll(hx->QDot_zone, NTU_NOT_COMPUTED);
  hx->isLimitingSide_local[0] = hx->isLimitingSide_local[1] = 0;
  hx->isLimitingSide_global[0] = hx->isLimitingSide_global[1] = 0;
}

void NTU_Cache_resetValues_geometry(NTU_Cache* cache) { std::memset(&cache->geometry, 0, sizeof cache->geometry); }

void NTU_Cache_resetValues_alpha(NTU_Cache* cache) { std::memset(&cache->alpha, 0, sizeof cache->alpha); }

void NTU_Cache_resetValues_dp(NTU_Cache* cache) {
  std::memset(&cache->dpBlock, 0, sizeof cache->dpBlock);
  // Has to follow the clearing, which would otherwise set both flags back to 0.
  cache->dpBlock.zeroFirstParameter[0] = cache->dpBlock.zeroFirstParameter[1] = 1;
}

// Builds the object with its whole media pool and its own copy of the context, or returns null
// after releasing what was made so far. The description, model and context are read without a
// check and must not be null. The model is kept by pointer and is not released by
// NTU_destructCache.
NTU_Cache* NTU_constructCache(NTU_MediumPairDescription* d, int calculationInputType, int id, NTU_Model* model,
                              CallbackFunctions* context) {
  // Zeroed memory is required: releasePool tells filled slots from empty ones by null, and
  // get_mPointer takes a null port entry as not yet bound.
  auto* cache = static_cast<NTU_Cache*>(std::calloc(1, sizeof(NTU_Cache)));
  if (!cache) return nullptr;
  cache->magicNumber = KORVELLA_OBJECT_ALIVE;
  cache->objectKind = KORVELLA_OBJECT_NTU;
  cache->model = model;
  for (auto& hx : cache->hx) initialiseRecord(&hx);
  cache->instanceId = id;
  cache->combinationType = model->combinationType;
  cache->calculationInputType = calculationInputType;
  cache->flowArrangement = -1;
  cache->recalculationState = 0;
  cache->condensingIndexHot = -1;
  cache->iHot = 0;
  cache->iCold = 1;
  cache->geometryPair[0] = cache->geometryPair[1] = NTU_NOT_COMPUTED;
  cache->dT_pp = cache->dT_ppGiven = cache->QDot = cache->furtherTarget = cache->UA = NTU_NOT_GIVEN;
  cache->area = -1.0;
  cache->dTmax = NTU_NOT_COMPUTED;
  cache->HeatTransferIsPossible = 1;
  // These pairs get the mark NTU_NO_RESULT, -1e20, while the stream values below get
  // NTU_NOT_COMPUTED, -1e300. Code that tests for a mark has to use the one that belongs to the
  // field.
  for (double* values : {cache->dp, cache->dh, cache->dmDot, cache->dHDot, cache->dT, cache->TDew, cache->TBubble,
                         cache->hDew, cache->hBubble, cache->mDotDry})
    fillArray(values, 2, NTU_NO_RESULT);
  fillAll(cache->mDotIO, NTU_NOT_COMPUTED);
  fillAll(cache->HDotIO, NTU_NOT_COMPUTED);
  fillAll(cache->pIO, NTU_NOT_COMPUTED);
  fillAll(cache->hIO, NTU_NOT_COMPUTED);
  fillAll(cache->TIO, NTU_NOT_COMPUTED);
  for (auto& side : cache->xi) fillAll(side, NTU_NOT_COMPUTED);
  cache->mDotCondensate = NTU_NO_RESULT;
  cache->condensateSide = -1;
  cache->iHX_TargetExceeded = cache->iHX_Solution = cache->iHX_BeforeSolution = -1;
  cache->computationCount = 0;
  cache->resultValid = 0;
  cache->portTypeIn[0] = cache->portTypeIn[1] = -1;
  for (int side = 0; side < 2; ++side) {
    // Must be stored before the pool is filled, since releasePool reads it to choose the destroy
    // function if a creation fails.
    cache->fluidTypeId[side] = d->fluidTypeId[side];
    cache->nc[side] = d->nc[side];
    cache->pCrit[side] = -1.0;
    cache->TCrit[side] = -1.0;
    cache->hCrit[side] = NTU_NOT_COMPUTED;
    // All objects are made up front, 2 * 55 = 110 in total, so get_mPointer only has to hand them
    // out. If the fourth one of side 1 fails, releasePool destroys the 55 of side 0 and the three
    // already made.
    for (int i = 0; i < NTU_POOL_SIZE; ++i) {
      cache->mediaPool[side][i] = createMediumObject(d->fluidTypeId[side], d, side, context);
      if (!cache->mediaPool[side][i]) {
        KORVELLA_FATAL(context, kCreate, -2, "\n The media objects of '%s' (side %i) cannot be created!\n",
                       d->mediumName[side] ? d->mediumName[side] : "", side);
        releasePool(cache);
        std::free(cache);
        return nullptr;
      }
    }
    // The first two slots of a side serve its inlet and outlet. Starting the counter at 2 keeps
    // them from being bound to a port and leaves 53 for get_mPointer.
    cache->mediumObjectIO[side][0] = cache->mediaPool[side][0];
    cache->mediumObjectIO[side][1] = cache->mediaPool[side][1];
    cache->mPointerUsed[side] = 2;
  }
  NTU_Cache_resetValues_geometry(cache);
  NTU_Cache_resetValues_alpha(cache);
  NTU_Cache_resetValues_dp(cache);
  // The object gets its own context, so its later messages do not depend on how long the caller's
  // context lives.
  cache->context = CallbackFunctions_construct();
  if (!cache->context) {
    releasePool(cache);
    std::free(cache);
    return nullptr;
  }
  CallbackFunctions_copyAllButLocks(context, cache->context);
  // Tells NTU_destructCache that the context is the object's own to destroy.
  cache->ownsContext = 1;
  return cache;
}

void NTU_destructCache(NTU_Cache* cache) {
  if (!cache) return;
  releasePool(cache);
  // The ports only borrow pool objects, which are destroyed by now, so their pointers are cleared
  // and not destroyed again.
  for (auto& side : cache->portObject)
    for (void*& object : side) object = nullptr;
  if (cache->ownsContext && cache->context) cache->context->destroy(cache->context);
  cache->context = nullptr;
  cache->ownsContext = 0;
  // Kept readable for a while so a later call with this pointer is recognised.
  Korvella_quarantineObject(KORVELLA_OBJECT_NTU, cache, releaseObjectBlock);
}

// Hands out pool slots in rising order and remembers the choice per port. After construction the
// first port asked for on a side gets slot 2 and the next new port slot 3, while a repeated call
// for the first returns slot 2 again. Side must be 0 or 1 and port 0 to 16, as neither is checked.
void* get_mPointer(NTU_Cache* cache, int side, int port) {
  void*& bound = cache->portObject[side][port];
  if (bound) return bound;
  // The port stays unbound in this case, so a later call for it ends here again and repeats the
  // message.
  if (cache->mPointerUsed[side] >= NTU_POOL_SIZE) {
    KORVELLA_ERROR(cache->context, kPool, cache->instanceId,
                   "\nNo more Korvella's medium pointer is available (max=%i)!!!\n", NTU_POOL_SIZE);
    return nullptr;
  }
  // Writes through the reference into portObject, which is what makes the binding last beyond this
  // call.
  bound = cache->mediaPool[side][cache->mPointerUsed[side]++];
  return bound;
}

NTU_Cache* NTU_checkedObject(void* object, const char* functionName) {
  // The kind has to match the one NTU_constructCache writes into the object head. The cast below
  // is made only after this check has passed.
  if (!Korvella_checkObject(object, KORVELLA_OBJECT_NTU, functionName)) return nullptr;
  return static_cast<NTU_Cache*>(object);
}
