// The model of water-sorbent pairs. Only what the saturation-bound functions
// of the interface rely on is here: the class, tested by run-time type, and
// its bound routines.
#pragma once

#include "vlefluid/core/spline_mixture_model.h"

namespace Korvella {

class AdsorptionModel : public SplineMixtureModel {
 public:
  AdsorptionModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~AdsorptionModel() override;

  // Pressure and temperature range of the pair for the sorbent mass fraction
  // xi0. The outputs are -1 while the pair has no data.
  virtual void pT_minmax_xi(double xi0, double* pMin, double* pMax, double* TMin, double* TMax,
                            VLEFluidMixtureCache* cache);
  // Temperature range of the pair at pressure p; -1 while the pair has no data.
  virtual void TminTmax_pxi(double p, VLEFluidMixtureCache* cache, double* TMin, double* TMax);
};

}  // namespace Korvella
