// Two media that exist only to exercise the model core: TESTMODEL keeps every
// base operation; TESTCACHINGMODEL computes synthetic values, counts its
// compute calls and checks the caching of the set steps in its constructor.
#pragma once

#include "vlefluid/core/vlefluid_model.h"

namespace Korvella {

// Declares two models that the registry handles like any other medium model, plus a sleep helper.
// For a medium, a class's static test is asked first, and the constructor runs only if it accepts.
// In TestCachingModel the overrides are the compute calls being counted, the private helpers take
// the shared arguments of several overrides, and the public counters keep the self-test's outcome
// readable on the finished model.
void Korvella_sleep(int microseconds);

class TestModel : public VLEFluidModel {
 public:
  // The registry's lookup destroys the information when it returns, and the context may be a local
  // of that lookup, so the model must not rely on either pointer afterwards.
  TestModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  // The registry deletes models through VLEFluidModel pointers, which relies on the base
  // destructor being virtual; override makes the compiler check that.
  ~TestModel() override;
  // Static because it is asked before a model exists. The first class to return true wins, so
  // accepting a foreign medium here would keep TestCachingModel and CoolPropModel from being
  // asked.
  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);
};

// Compute calls by kind, in column order of the self-test.
struct TestCachingCounts {
  // Brace initialisation follows the field order: {1, 1, 0, 1} sets crit, sat and onePhase, leaves
  // the rest 0, and total() gives 3. Reordering fields would change the meaning of such rows.
  int crit = 0;
  int sat = 0;
  int vle = 0;
  int onePhase = 0;
  int twoPhase = 0;
  int transport = 0;
  int total() const { return crit + sat + vle + onePhase + twoPhase + transport; }
};

class TestCachingModel : public VLEFluidModel {
 public:
  // During construction virtual calls resolve to this class's overrides, so a self-test run here
  // does reach them; overrides of a further derived class would not be called.
  TestCachingModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~TestCachingModel() override;
  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);

  void prepareProperties(VLEFluidMixtureCache* cache) override;
  double d_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double d_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double h_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double h_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double s_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double s_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double T_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double T_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double dc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double hc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double pc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double sc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double Tc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
// Pastes the two names together: compute1PProperties with phxi declares compute1PProperties_phxi.
// The override keyword rejects a pair for which the base has no matching virtual.
#define KORVELLA_TEST_OVERRIDE(name, pair) \
  void name##_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override;
  KORVELLA_TEST_OVERRIDE(compute1PProperties, dTxi)
  KORVELLA_TEST_OVERRIDE(compute1PProperties, phxi)
  KORVELLA_TEST_OVERRIDE(compute1PProperties, psxi)
  KORVELLA_TEST_OVERRIDE(compute1PProperties, pTxi)
  KORVELLA_TEST_OVERRIDE(compute2PProperties, dTxi)
  KORVELLA_TEST_OVERRIDE(compute2PProperties, phxi)
  KORVELLA_TEST_OVERRIDE(compute2PProperties, psxi)
  KORVELLA_TEST_OVERRIDE(compute2PProperties, pTxi)
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;
  // This list differs from the two above: it has pdxi and no psxi.
  KORVELLA_TEST_OVERRIDE(computeVLEProperties, dTxi)
  KORVELLA_TEST_OVERRIDE(computeVLEProperties, phxi)
  KORVELLA_TEST_OVERRIDE(computeVLEProperties, pTxi)
  KORVELLA_TEST_OVERRIDE(computeVLEProperties, pdxi)
#undef KORVELLA_TEST_OVERRIDE

  static constexpr int kSelfTestSteps = 63;
  // The default initialisers zero the counters before the constructor body runs.
  TestCachingCounts counts;
  TestCachingCounts expected;
  // What each self-test step counted (index = step number - 1), and how many
  // steps differed from the table in their totals.
  TestCachingCounts stepCounts[kSelfTestSteps];
  int failedSteps = 0;

 private:
  void trace(const char* operation, const char* text, VLEFluidMixtureCache* cache, bool always);
  void checkPhaseStates(bool atTemperature, double value, const char* operation,
                        VLEFluidMixtureCache* cache);
  void setCriticalRecord(KorvellaFullState& record, double offset, double eta, double lambda,
                         VLEFluidMixtureCache* cache);
  // The counter is a reference and the two fields are member pointers, so one helper can serve
  // many overrides: a dTxi call can name the fields d and T.
  void syntheticState(const char* operation, int& counter, bool atTemperature, double a, double b,
                      double KorvellaFullState::*first, double KorvellaFullState::*second,
                      VLEFluidMixtureCache* cache);
  void syntheticVLE(const char* operation, bool atTemperature, double a, double b,
                    VLEFluidMixtureCache* cache);
  // Steps count from 1 to 63 and land in stepCounts[0] to stepCounts[62]; any other number would
  // index outside the array.
  void checkStep(int step, const TestCachingCounts& expectedCounts);
  void runSelfTest(CallbackFunctions* context);
};

}  // namespace Korvella
