#include "vlefluid/interpolation/spline_interpolation_model.h"

#include <cstdlib>

namespace Korvella {

SplineInterpolationModel::SplineInterpolationModel(Korvella_CMediumMixtureInformation* information,
                                                   CallbackFunctions* context)
    : VLEFluidModel(information, context) {}

SplineInterpolationModel::~SplineInterpolationModel() = default;

VLEFluidMixtureCache* SplineInterpolationModel::ConstructProperties(int instanceId, int ncCache,
                                                                    CallbackFunctions* context,
                                                                    bool copy) {
  // Zeroed, so the hints start at 0 and the records have no arrays; the base
  // part is released by its own destroy, which frees this same block.
  auto* cache =
      static_cast<SplineInterpolationCache*>(std::calloc(1, sizeof(SplineInterpolationCache)));
  if (!cache) return nullptr;
  size_t arrays = ncCache > 0 ? static_cast<size_t>(ncCache) : 0;
  if (!VLEFluidMixtureCache_initialize_CPP(cache, this, ncCache, arrays, instanceId)) {
    std::free(cache);
    return nullptr;
  }
  cache->satIndex = -1;
  VLEFluidMixtureCache_setMessageFunctions_Class(cache, context, copy);
  return cache;
}

SplineInterpolationCache* SplineInterpolationModel::splineCache(VLEFluidMixtureCache* cache) {
  if (!cache || !dynamic_cast<SplineInterpolationModel*>(cache->vleFluidModel)) return nullptr;
  return static_cast<SplineInterpolationCache*>(cache);
}

}  // namespace Korvella
