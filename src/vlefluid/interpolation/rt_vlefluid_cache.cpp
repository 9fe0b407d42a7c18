/*
 * Builds and releases the object that puts a core record behind a base VLE cache. Initialization
 * lays out the base, saves the base's clear function and then installs its own clear and destroy.
 * A release through the base pointer therefore frees the core first and the base contents after
 * it.
 */
#include "vlefluid/interpolation/rt_vlefluid_cache.h"

#include <cstdlib>

namespace Korvella {

namespace {

// Releasing the contents also releases the core, so an object that waits in
// the quarantine holds no core record.
void clearRTCache(VLEFluidMixtureCache* cache) {
  RTVLEFluidCache* c = RTVLEFluidCache_of(cache);
  if (c->core && c->coreRelease) c->coreRelease(c->core);
  // A second clear must not release the core again.
  c->core = nullptr;
  if (c->baseClear) c->baseClear(cache);
}

// Ends in free, so an object laid out in memory that is not from malloc may only be cleared.
void destroyRTCache(VLEFluidMixtureCache* cache) {
  if (!cache) return;
  clearRTCache(cache);
  std::free(cache);
}

}  // namespace

int RTVLEFluidCache_initialize_CPP(RTVLEFluidCache* cache, VLEFluidModel* model, int nc,
                                   size_t ncArrays, int instanceId) {
  cache->core = nullptr;
  cache->v = cache->dvdh = cache->dvdp = 0.0;
  cache->coreRelease = nullptr;
  cache->baseClear = nullptr;
  cache->mirrored = cache->baseSteps = 0;
  cache->saturationRequested = false;
  if (!VLEFluidMixtureCache_initialize_CPP(&cache->base, model, nc, ncArrays, instanceId)) return 0;
  cache->baseClear = cache->base.clear;
  cache->base.clear = clearRTCache;
  cache->base.destroy = destroyRTCache;
  return 1;
}

RTVLEFluidCache* RTVLEFluidCache_construct_CPP(VLEFluidModel* model, int nc, size_t ncArrays,
                                               int instanceId) {
  auto* cache = static_cast<RTVLEFluidCache*>(std::malloc(sizeof(RTVLEFluidCache)));
  if (!cache) return nullptr;
  if (!RTVLEFluidCache_initialize_CPP(cache, model, nc, ncArrays, instanceId)) {
    std::free(cache);
    return nullptr;
  }
  return cache;
}

}  // namespace Korvella
