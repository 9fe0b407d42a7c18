// An analytic pure VLE fluid for tests of the model core: a virial gas and a
// slightly compressible liquid, separated by a Clausius-Clapeyron saturation
// line. It computes only from (p, T) and its saturation line, so every other
// input pair goes through the base class's inversions and two-phase mixing.
#pragma once

#include <atomic>

#include "vlefluid/core/vlefluid_model.h"

namespace korvella::test {

struct AnalyticPhase {
  double d, h, s, cp, cv, beta, kappa, w;
};

class AnalyticVLEFluid : public Korvella::VLEFluidModel {
 public:
  static constexpr double R = 300.0;      // J/(kg K)
  static constexpr double T0 = 300.0;     // K, reference temperature
  static constexpr double p0 = 1e5;       // Pa, saturation pressure at T0
  static constexpr double LbyR = 2000.0;  // K, latent heat over R
  static constexpr double Tc = 400.0;     // K, end of the saturation line
  static constexpr double Ttriple = 200.0;

  static double saturationPressure(double T);
  static double saturationTemperature(double p);
  static double criticalPressure() { return saturationPressure(Tc); }
  static AnalyticPhase gas(double p, double T);
  static AnalyticPhase liquid(double p, double T);
  // The phase that holds at (p, T): liquid below the saturation temperature
  // of min(p, pc), gas otherwise.
  static bool isLiquid(double p, double T);

  explicit AnalyticVLEFluid(CallbackFunctions* context);
  ~AnalyticVLEFluid() override;

  void prepareProperties(VLEFluidMixtureCache* cache) override;
  void compute1PProperties_pTxi(double p, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;

  // Counted from every thread that computes on the model's objects.
  std::atomic<int> onePhaseCalls{0};
  std::atomic<int> saturationCalls{0};
};

}  // namespace korvella::test
