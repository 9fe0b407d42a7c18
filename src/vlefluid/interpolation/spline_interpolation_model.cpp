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
  SplineInterpolationCache* cache =
      SplineInterpolationCache_construct(nullptr, this, ncCache, instanceId);
  if (!cache) return nullptr;
  VLEFluidMixtureCache_setMessageFunctions_Class(cache, context, copy);
  return cache;
}

SplineInterpolationCache* SplineInterpolationModel::splineCache(VLEFluidMixtureCache* cache) {
  if (!cache || !dynamic_cast<SplineInterpolationModel*>(cache->vleFluidModel)) return nullptr;
  return static_cast<SplineInterpolationCache*>(cache);
}

}  // namespace Korvella
