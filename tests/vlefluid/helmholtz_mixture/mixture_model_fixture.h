// Objects of the water-ammonia models for the model tests: made through the
// registry like the VLE interface makes them, with a recording context.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "support/recording_context.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/helmholtz/mixture_model_common.h"
#include "vlefluid/helmholtz_mixture/mixture_fixture.h"

namespace korvella::test {

struct MixtureObject {
  Korvella::VLEFluidModel* model = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
  MixtureObject(const char* name, double waterFraction, CallbackFunctions* context, int flags = 0) {
    const double xi[2] = {waterFraction, 1 - waterFraction};
    model = Korvella::ModelMap::getVLEFluidModel(name, flags, xi, 2, nullptr, nullptr, context, 0);
    if (!model) return;
    cache = model->ConstructProperties(11, 2, context, true);
    Korvella::VLEFluidMixtureCache_applyCreationFlags(cache, flags, model, context);
    model->prepareProperties(cache);
  }
  ~MixtureObject() {
    if (cache) model->DestroyProperties(cache);
  }
  MixtureObject(const MixtureObject&) = delete;
  MixtureObject& operator=(const MixtureObject&) = delete;
  Korvella::HelmholtzMixture::WaterAmmoniaModel* mixture() const {
    return dynamic_cast<Korvella::HelmholtzMixture::WaterAmmoniaModel*>(model);
  }
};

// A one- or two-phase state of the round-trip grids.
struct GridState {
  double p, T, w;
};

// States over pressures and compositions: a compressed liquid 20 K below the
// bubble point, a vapour 20 K above the dew point, and two points inside the
// two-phase band, each from the model's own saturation temperatures.
inline std::vector<GridState> roundTripGrid(Korvella::VLEFluidModel* model, VLEFluidMixtureCache* cache,
                                            const std::vector<double>& pressures,
                                            const std::vector<double>& compositions, bool twoPhase) {
  std::vector<GridState> states;
  for (double p : pressures)
    for (double w : compositions) {
      const double xi[2] = {w, 1 - w};
      model->setSaturationProperties_pxi(p, xi, cache);
      const double Tb = cache->state_l_bubble.T, Td = cache->state_v_dew.T;
      if (twoPhase) {
        if (Td - Tb < 1) continue;
        states.push_back({p, Tb + 0.3 * (Td - Tb), w});
        states.push_back({p, Tb + 0.8 * (Td - Tb), w});
      } else {
        states.push_back({p, Tb - 20, w});
        states.push_back({p, Td + 20, w});
      }
    }
  return states;
}

}  // namespace korvella::test
