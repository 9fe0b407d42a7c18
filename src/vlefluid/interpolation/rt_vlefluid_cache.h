// The object of the curve-array media and of the real-time spline wrapper: the
// VLE cache followed by the model's own per-object core record and the volume
// and its slopes of the last one-phase state.
#pragma once

#include <cstddef>

#include "vlefluid/core/vlefluid_mixture_cache.h"

namespace Korvella {

struct _RTVLEFluidCache {
  VLEFluidMixtureCache base;
  // The cache's core record (an RTRefrigerant for the curve-array model),
  // owned: coreRelease frees it when the cache's contents are released.
  void* core;
  double v;     // specific volume of the last one-phase state
  double dvdh;  // its dv/dh at constant p
  double dvdp;  // its dv/dp at constant h
  void (*coreRelease)(void* core);
  void (*baseClear)(VLEFluidMixtureCache* cache);
  // For a model that copies its core's results into the cache: nonzero while
  // every value it copies still equals the core's (nothing else has written
  // them since the last whole copy), so a call may copy only what it
  // changed; a model may mark by another nonzero value what it left behind.
  unsigned char mirrored;
  // Nonzero while a step of the base class runs on the cache itself.
  unsigned char baseSteps;
  // Nonzero while a host's saturation request (not a state's phase test)
  // runs on the cache.
  bool saturationRequested;
};
typedef struct _RTVLEFluidCache RTVLEFluidCache;

inline RTVLEFluidCache* RTVLEFluidCache_of(VLEFluidMixtureCache* cache) {
  return reinterpret_cast<RTVLEFluidCache*>(cache);
}

// Lays out the cache in caller memory: the base cache, then the added fields
// zero. Returns 1, or 0 when the base could not be laid out.
int RTVLEFluidCache_initialize_CPP(RTVLEFluidCache* cache, VLEFluidModel* model, int nc,
                                   size_t ncArrays, int instanceId);
// A new heap cache, or null.
RTVLEFluidCache* RTVLEFluidCache_construct_CPP(VLEFluidModel* model, int nc, size_t ncArrays,
                                               int instanceId);

}  // namespace Korvella
