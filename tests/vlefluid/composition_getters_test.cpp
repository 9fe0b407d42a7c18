// Getters that take a composition outside the set steps (critical values,
// cricondenbar and cricondentherm, the mean molar mass): on an object whose
// last state was of another composition they answer for the composition
// asked, and leave no state of another composition behind. Checked against
// objects made at the composition asked.
#include <gtest/gtest.h>

#include <cmath>

#include "korvella/vlefluid.h"

namespace {

struct Object {
  void* handle;
  Object(const char* name, const double* xi)
      : handle(Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "composition")) {}
  ~Object() { Korvella_VLEFluid_destroyExternalObject(handle); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

// Two compositions and a state of each solution.
struct Case {
  const char* name;
  double xiA[2], xiB[2], p, T;
};
const Case kCases[] = {
    {"KORVELLA.OIL_THOME|KORVELLA.R134A", {0.1, 0.9}, {0.3, 0.7}, 3e5, 280},
    {"KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF", {0.1, 0.9}, {0.3, 0.7}, 3e5, 280},
};

using CompositionGetter = double (*)(const double*, void*);
const CompositionGetter kGetters[] = {Korvella_VLEFluidObjectFunctions_criticalSpecificEnthalpy_xi,
                                      Korvella_VLEFluidObjectFunctions_criticalTemperature_xi,
                                      Korvella_VLEFluidObjectFunctions_criticalPressure_xi,
                                      Korvella_VLEFluidObjectFunctions_cricondenbarPressure_xi,
                                      Korvella_VLEFluidObjectFunctions_averageMolarMass_xi};

void expectClose(double value, double expected, const char* what) {
  EXPECT_NEAR(value, expected, 1e-9 * std::fabs(expected)) << what;
}

// The critical enthalpy of an oil solution is a mass-fraction mean of the
// refrigerant's and the oil's: an object answered that of its last state's
// composition whatever composition the call gave.
TEST(CompositionGetters, CriticalValuesAreThoseOfTheCompositionAsked) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const double *xiA = c.xiA, *xiB = c.xiB;
    for (CompositionGetter get : kGetters) {
      Object moving(c.name, xiA), atA(c.name, xiA), atB(c.name, xiB);
      ASSERT_TRUE(moving.handle && atA.handle && atB.handle);
      Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xiA, atA.handle);
      Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xiB, atB.handle);
      const double expectedA = get(xiA, atA.handle), expectedB = get(xiB, atB.handle);
      ASSERT_NE(expectedB, -1);
      Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xiA, moving.handle);
      expectClose(get(xiB, moving.handle), expectedB, "at B after a state at A");
      expectClose(get(xiA, moving.handle), expectedA, "back at A");
      Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xiB, moving.handle);
      expectClose(get(xiA, moving.handle), expectedA, "at A after a state at B");
    }
  }
}

// A getter at another composition must not leave the state held claiming
// that composition: the Cavestri solution then answered the (p, T) state of
// the earlier composition for the new one (18.6 kg/m3 instead of 27.4).
TEST(CompositionGetters, NoStateOfAnotherCompositionIsAnsweredAfterThem) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const double *xiA = c.xiA, *xiB = c.xiB;
    Object atB(c.name, xiB);
    ASSERT_TRUE(atB.handle);
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xiB, atB.handle);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(c.p, c.T, xiB, atB.handle);
    ASSERT_GT(d, 0);
    for (CompositionGetter get : kGetters) {
      Object moving(c.name, xiA);
      ASSERT_TRUE(moving.handle);
      Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xiA, moving.handle);
      get(xiB, moving.handle);
      expectClose(Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xiB, moving.handle), d, "density");
      expectClose(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(c.p, c.T, xiB, moving.handle), h,
                  "enthalpy");
    }
  }
}

}  // namespace
