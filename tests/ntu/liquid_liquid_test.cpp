// Two streams of one constant-cp liquid (a user liquid given as a table), so
// that the closed-form effectiveness-NTU relations hold exactly.
#include <gtest/gtest.h>

#include <cmath>

#include "ntu/ntu_compute.h"
#include "ntu/ntu_test_host.h"

namespace {

using namespace korvella::test;

constexpr double kCp = 2000.0;
constexpr double kTHot = 350.0, kTCold = 300.0;
const char* const kLiquid =
    "KORVELLAUSER.STRING(CONTENT='''{\"T\": [250, 300, 400], \"rho\": [900, 870, 840], "
    "\"cp\": [2000, 2000, 2000], \"eta\": [0.05, 0.02, 0.01], \"lambda\": [0.13, 0.13, 0.13]}''')";

// Capacity rates 1e-8 to 1e-6 apart: the end differences of the zone differ
// by microkelvins, and their mean difference must keep the digits that let a
// given UA be met to 1e-9 of itself. The UA that the heat flow needs comes
// from the closed-form counter-flow relation in extended precision.
TEST(LiquidLiquid, NearlyBalancedCounterFlowMeetsItsUA) {
  NtuHost host;
  const NtuSide liquid{"Liquid", kLiquid};
  void* byUA = host.create(liquid, liquid, KORVELLA_NTU_GIVEN_UA);
  ASSERT_NE(byUA, nullptr);
  const double hHot = kCp * (kTHot - 273.15), hCold = kCp * (kTCold - 273.15);
  ASSERT_NEAR(Korvella_LiquidFunctions_specificEnthalpy_Txi(kTHot, nullptr, kLiquid, 1), hHot, 1e-6);
  for (double UA : {400.0, 1000.0}) {
    for (double r = 1e-8; r < 1e-6; r *= 1.25) {
      SCOPED_TRACE(testing::Message() << "UA " << UA << " r " << r);
      const NtuOutputs u = computeNtu(byUA, NtuInlets{1e5, hHot, 1.0, 1e5, hCold, -(1.0 + r)}, kUnused, kUnused, UA);
      const long double Cmin = kCp, Cr = 1.0L / (1.0L + r);
      const long double eps = u.QDot / (Cmin * (kTHot - kTCold));
      const long double ntu = std::log((1.0L - eps * Cr) / (1.0L - eps)) / (1.0L - Cr);
      EXPECT_NEAR(static_cast<double>(ntu * Cmin), UA, 1e-9 * UA);
    }
  }
  Korvella_NTU_destroyExternalObject(byUA);
  EXPECT_TRUE(host.take().empty());
  Korvella_freeAllMemory();
}

}  // namespace
