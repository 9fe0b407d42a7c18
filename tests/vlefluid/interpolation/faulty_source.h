// A source medium for tabulation tests that fails where a real source's
// solver gives up: the analytic fluid, with (p,h) states refused inside one
// enthalpy band. It is registered under the library name FAULTY in place of
// one model class while a FaultySourceScope lives.
#pragma once

#include <string>
#include <vector>

#include "support/analytic_vle_fluid.h"
#include "vlefluid/core/vle_model_registry.h"

namespace korvella::test {

class FaultySource : public AnalyticVLEFluid {
 public:
  // (p,h) states with bandLow < h < bandHigh fail.
  static inline double bandLow = 0, bandHigh = 0;
  // Every saturation state at a given pressure fails.
  static inline bool failSaturation = false;
  // A one-phase state at (armP, armH) makes the next armedFailures
  // saturation states at a given pressure fail: a test reaches a phase of a
  // tabulation through the state sampled just before it.
  static inline double armP = 0, armH = 0;
  static inline int armedFailures = 0;
  // Between dipLow and dipHigh the bubble enthalpy is lowered by dipDepth
  // times a triangle that peaks at dipPeak: it falls with pressure up to the
  // peak where the dip outruns the line's own rise.
  static inline double dipLow = 0, dipPeak = 0, dipHigh = 0, dipDepth = 0;
  using AnalyticVLEFluid::AnalyticVLEFluid;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void compute1PProperties_phxi(double p, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_psxi(double p, double s, const double* xi,
                                VLEFluidMixtureCache* cache) override;

 private:
  static inline int failing_ = 0;
  void invert(double p, double target, double AnalyticPhase::*member, const double* xi,
              VLEFluidMixtureCache* cache);
};

// "FAULTY.SOURCE" names a FaultySource for the scope's lifetime.
class FaultySourceScope {
 public:
  FaultySourceScope();
  ~FaultySourceScope();
  FaultySourceScope(const FaultySourceScope&) = delete;
  FaultySourceScope& operator=(const FaultySourceScope&) = delete;

 private:
  std::vector<Korvella::VLEModelClass> classes_;
};

// The saturated enthalpies of the source at 1e5 Pa; the failing band is put
// on the vapour side, 0.30 to 0.34 latent heats above the dew line.
struct FaultyBand {
  double hl, hv, L;
};
FaultyBand placeFaultyBand(void* sourceObject);
// A table of the source over P=[1e5, 1e6, 10] and half a latent heat beyond
// both saturated enthalpies; creator is CREATELINEAR, CREATEBICUBICSPLINE, ...
std::string faultyTableName(const char* creator, const FaultyBand& band);

}  // namespace korvella::test
