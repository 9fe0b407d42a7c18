// A two-component source medium with a temperature glide for tests of the
// table models: the Raoult binary of support/raoult_binary.h (ideal-gas
// vapour, a slightly compressible ideal-solution liquid) as a VLE model with
// every property the tabulation samples. Compositions are mass fractions of
// ANALYTICA and ANALYTICB. The binary has no critical point of its own; its
// stated cricondenbar lies at kStatedPressure, above every pressure the tests
// tabulate, and is the middle of the two-phase range there.
#pragma once

#include <vector>

#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/core/vlefluid_model.h"

namespace korvella::test {

class GlideBinary : public Korvella::VLEFluidModel {
 public:
  static constexpr double kStatedPressure = 3e6;
  // Mass fractions the model answers for a host that gives none.
  static constexpr double kDefaultXi[2] = {0.4, 0.6};
  // Two-phase (p, h) states with failLow < h < failHigh fail, as a solver
  // that gives up would.
  static inline double failLow = 0, failHigh = 0;

  // Closed forms at the mass fraction xiA of ANALYTICA (T, p in SI).
  struct TwoPhase {
    double T, q, d, s;
  };
  static double bubbleTemperature(double p, double xiA);
  static double dewTemperature(double p, double xiA);
  // Two-phase state at (p, h); false when h lies outside the two-phase range.
  static bool twoPhaseAt(double p, double h, double xiA, TwoPhase* result);

  GlideBinary(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~GlideBinary() override;

  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void compute1PProperties_phxi(double p, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute2PProperties_phxi(double p, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;
};

// Largest deviations of a table of the binary from its closed form in the
// two-phase region.
struct TwoPhaseDeviation {
  double q = 0, T = 0;
  int states = 0;
};
// Compares the table object's quality and temperature at pressure p with
// the binary's at mass fraction xiA, at five shares of the way from the
// table's bubble to its dew enthalpy; a NaN counts as the worst.
void addTwoPhaseDeviation(void* table, double p, double xiA, TwoPhaseDeviation* worst);

// "GLIDE.A|GLIDE.B" names a GlideBinary for the scope's lifetime.
class GlideBinaryScope {
 public:
  GlideBinaryScope();
  ~GlideBinaryScope();
  GlideBinaryScope(const GlideBinaryScope&) = delete;
  GlideBinaryScope& operator=(const GlideBinaryScope&) = delete;

 private:
  std::vector<Korvella::VLEModelClass> classes_;
};

}  // namespace korvella::test
