// Viscosity of a state inside the two-phase dome, by the object's creation
// flags: without interpolated two-phase transport (flags 1) the viscosity
// correlation is taken at the mixture density, which is neither the liquid's
// nor the vapour's value nor a blend of them; with it (flags 3) the value is
// the two-phase model's blend of the saturated phases.
#include <gtest/gtest.h>

#include "korvella/vlefluid.h"
#include "vlefluid/helmholtz/generated/two_phase_transport_checks.h"

using namespace korvella::test;

namespace {

struct Object {
  explicit Object(int flags) : handle(Korvella_VLEFluid_createExternalObject("Korvella.R134a", flags, nullptr, 1, "dome")) {}
  ~Object() { Korvella_VLEFluid_destroyExternalObject(handle); }
  double viscosity(double d) const {
    return Korvella_VLEFluidObjectFunctions_dynamicViscosity_dTxi(d, kTwoPhaseCheckT, nullptr, handle);
  }
  void* handle;
};

TEST(TwoPhaseTransport, WithoutInterpolationTheCorrelationIsTakenAtTheMixtureDensity) {
  const Object plain(1);
  ASSERT_NE(plain.handle, nullptr);
  for (const auto& check : kTwoPhaseViscosityChecks) {
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_dTxi(check.d, kTwoPhaseCheckT, nullptr,
                                                                              plain.handle);
    EXPECT_GT(q, 0.0) << check.d;
    EXPECT_LT(q, 1.0) << check.d;
    EXPECT_NEAR(plain.viscosity(check.d), check.eta, 1e-4 * check.eta) << check.d;
  }
}

TEST(TwoPhaseTransport, InterpolatedValuesRunFromTheVapourToTheLiquid) {
  const Object blended(3);
  ASSERT_NE(blended.handle, nullptr);
  const double liquid = kTwoPhaseCheckLiquid[1], vapour = kTwoPhaseCheckVapour[1];
  EXPECT_NEAR(blended.viscosity(kTwoPhaseCheckLiquid[0]), liquid, 1e-4 * liquid);
  EXPECT_NEAR(blended.viscosity(kTwoPhaseCheckVapour[0]), vapour, 1e-4 * vapour);
  double previous = vapour;
  for (const auto& check : kTwoPhaseViscosityChecks) {
    const double eta = blended.viscosity(check.d);
    EXPECT_GT(eta, previous) << check.d;
    EXPECT_LT(eta, liquid) << check.d;
    previous = eta;
  }
}

}  // namespace
