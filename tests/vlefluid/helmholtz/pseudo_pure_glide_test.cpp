// Pseudo-pure blends (R404A, R407C, R410A, R507A) have two published
// saturation lines, so their bubble and dew states at one T lie at two
// pressures. Their two-phase states are those of (p, h): the saturated states
// at p mixed in the quality, T between the lines' temperatures at p. A state
// asked for by T and d, h, s or quality must be that same state, which the
// (p, h) call, the fluid's own definition of it, shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "korvella/vlefluid.h"
#include "support/two_phase_states_of_t.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"

namespace {

struct Object {
  void* handle;
  explicit Object(const std::string& medium)
      : handle(Korvella_VLEFluid_createExternalObject(medium.c_str(), 0, nullptr, 1, "glide")) {}
  ~Object() { Korvella_VLEFluid_destroyExternalObject(handle); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

class PseudoPureGlide : public korvella::test::OwnDataFolderSuite {};

constexpr const char* kBlends[] = {"R404APPF", "R407CPPF", "R410APPF", "R507APPF"};

}  // namespace

// States across each blend's range of pressure and quality. Before, the
// lever rule at T answered every one of them at another state: R407C's (T,h)
// missed p by up to 28 %, R507A's (d,T), with a glide of under a kelvin, by
// 2e-4.
TEST_F(PseudoPureGlide, StatesOfTemperatureAreTheStatesOfTheirPressure) {
  for (const char* blend : kBlends) {
    Object o(std::string("Korvella.") + blend);
    ASSERT_NE(o.handle, nullptr) << blend;
    void* f = o.handle;
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, f);
    for (double ratio : {0.01, 0.05, 0.3, 0.8})
      for (double q : {0.001, 0.2, 0.7, 0.999})
        korvella::test::expectStatesOfTemperatureAreThePressuresState(
            f, ratio * pc, q, 1e-9,
            std::string(blend) + " at p = " + std::to_string(ratio * pc) +
                " Pa, q = " + std::to_string(q));
  }
}

// Next to the lines at T the lines at p, read from the saturation table in
// the other variable, agree with them only to the table's accuracy, which in
// R507A's narrow glide (under a millikelvin at low pressure) is a visible
// share of the quality. States there are still answered, and they are the
// (p, h) states of their answer.
TEST_F(PseudoPureGlide, StatesBesideTheLinesAreAnswered) {
  Object o("Korvella.R507APPF");
  ASSERT_NE(o.handle, nullptr);
  void* f = o.handle;
  for (double T : {220.0, 260.0, 300.0, 330.0})
    for (double q : {1e-9, 1e-6, 1e-3, 1 - 1e-3, 1 - 1e-6, 1 - 1e-9})
      korvella::test::expectStateBesideTheLinesIsThePressuresState(
          f, T, q, 1e-7, 1e-6, "T = " + std::to_string(T) + " K, q = " + std::to_string(q));
}

// After a saturation at T the object holds the bubble state at p_bubble(T)
// and the dew state at p_dew(T). A two-phase (p, h) state at p_bubble(T) took
// the held states as the saturation at its p, as if the dew state lay there
// too, and answered T at the bubble temperature (every such state of every
// blend). Its answer is the one an object without that history gives.
TEST_F(PseudoPureGlide, TwoPhaseStateAfterASaturationAtTemperature) {
  for (const char* blend : kBlends) {
    Object used(std::string("Korvella.") + blend);
    ASSERT_NE(used.handle, nullptr) << blend;
    for (double T : {250.0, 280.0, 310.0}) {
      const double p = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, used.handle);
      ASSERT_GT(p, 0.0) << blend;
      for (double q : {0.2, 0.6}) {
        const std::string where = std::string(blend) + " at T = " + std::to_string(T) +
                                  " K, q = " + std::to_string(q);
        double h = 0.0;
        double T0 = 0.0, d0 = 0.0;
        {
          Object fresh(std::string("Korvella.") + blend);
          Korvella_VLEFluid_Cached_specificEnthalpy_pqxi(p, q, nullptr, fresh.handle, &h);
          T0 = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, fresh.handle);
          d0 = Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, fresh.handle);
        }
        Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, used.handle);
        EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, used.handle), T0)
            << where;
        EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, used.handle), d0)
            << where;
        EXPECT_GT(T0, T + 1e-3) << where << ": inside the glide, above the bubble temperature";
      }
    }
  }
}
