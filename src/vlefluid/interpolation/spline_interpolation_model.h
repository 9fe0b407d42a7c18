// The spline-table VLE model and its object. The table model itself is built
// elsewhere; what is here is what the derivative functions of the interface
// rely on: the class (tested by run-time type) and the object with its
// derivative records.
#pragma once

#include "vlefluid/core/vlefluid_model.h"

// The VLE object of spline-table models: the plain VLE object, search hints
// and six records of partial derivatives shaped like a full state (without
// composition arrays). A record with respect to p holds d2rho/dp2 in
// drhodp_hxi and d2rho/dhdp in drhodh_pxi; one with respect to h holds
// d2rho/dpdh in drhodp_hxi and d2rho/dh2 in drhodh_pxi. The bubble records
// are the derivatives of the liquid state, the dew records those of the
// vapour state. They are written while derivatives are requested.
struct SplineInterpolationCache : VLEFluidMixtureCache {
  int satIndex;
  int cellRow, cellColumn;
  int dewCellRow, dewCellColumn;
  int bubbleCellRow, bubbleCellColumn;
  KorvellaFullState dstate_dp;
  KorvellaFullState dbubble_dp;
  KorvellaFullState ddew_dh;
  KorvellaFullState dstate_dh;
  KorvellaFullState dbubble_dh;
  KorvellaFullState ddew_dp;
};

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
