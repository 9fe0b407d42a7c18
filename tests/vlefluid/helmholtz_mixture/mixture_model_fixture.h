// Objects of the water-ammonia models for the model tests: made through the
// registry like the VLE interface makes them, with a recording context.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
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
    // The family lock first, as the object creation takes it.
    korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_vle);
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

inline bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// (p, T) gives h, s and d; (p, h) and (p, s) must give T and d back.
inline void expectRoundTrips(const char* name, double oneTolerance, double twoPhaseKelvin) {
  RecordingContext context;
  // Forward states on one object, their inversions on another, so that no
  // inversion starts from the state it is to find.
  MixtureObject object(name, 0.5, context), inverse(name, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  Korvella::VLEFluidModel* m = object.model;
  VLEFluidMixtureCache* c = object.cache;
  VLEFluidMixtureCache* ci = inverse.cache;
  const std::vector<double> pressures = {6e4, 3e5, 2e6, 8e6};
  const std::vector<double> compositions = {0.0, 0.1, 0.5, 0.9, 1.0};
  double worst[2] = {0, 0};
  int count = 0;
  for (bool twoPhase : {false, true}) {
    for (const GridState& g : roundTripGrid(m, c, pressures, compositions, twoPhase)) {
      const double xi[2] = {g.w, 1 - g.w};
      m->setState_pTxi(g.p, g.T, xi, c);
      ASSERT_EQ(c->twoPhase, twoPhase ? 1 : 0) << g.p << " " << g.T << " " << g.w;
      const double y[2] = {c->state.h, c->state.s}, d = c->state.d;
      ASSERT_GT(d, 0) << g.p << " " << g.T << " " << g.w;
      for (int pair = 0; pair < 2; ++pair) {
        if (pair == 0)
          m->setState_phxi(g.p, y[0], xi, ci);
        else
          m->setState_psxi(g.p, y[1], xi, ci);
        ++count;
        const double dT = std::fabs(ci->state.T - g.T);
        if (twoPhase) {
          EXPECT_LE(dT, twoPhaseKelvin) << pair << " " << g.p << " " << g.T << " " << g.w;
          worst[1] = std::max(worst[1], dT);
        } else {
          const double deviation = std::max(dT / g.T, std::fabs(ci->state.d - d) / d);
          EXPECT_LE(deviation, oneTolerance) << pair << " " << g.p << " " << g.T << " " << g.w;
          worst[0] = std::max(worst[0], deviation);
        }
      }
    }
  }
  std::printf("[ round trips ] %d flashes: one phase %.1e relative, two phases %.1e K\n", count, worst[0], worst[1]);
  EXPECT_GT(count, 100);
}

}  // namespace korvella::test
