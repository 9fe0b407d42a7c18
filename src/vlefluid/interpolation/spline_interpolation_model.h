// The spline-table VLE model and its object. The table model itself is built
// elsewhere; what is here is what the derivative functions of the interface
// rely on: the class (tested by run-time type) and the object with its
// derivative records.
#pragma once

#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/interpolation/spline_interpolation_cache.h"

namespace Korvella {

class SplineInterpolationModel : public VLEFluidModel {
 public:
  SplineInterpolationModel(Korvella_CMediumMixtureInformation* information,
                           CallbackFunctions* context);
  ~SplineInterpolationModel() override;

  // Objects of this model are SplineInterpolationCache records.
  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;

  // The object of a spline model, or NULL when model is none.
  static SplineInterpolationCache* splineCache(VLEFluidMixtureCache* cache);
};

}  // namespace Korvella
