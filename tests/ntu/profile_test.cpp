// Profiles along solved exchangers and the pinch point read from them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ntu/ntu_compute.h"
#include "ntu/ntu_test_host.h"
#include "support/recording_context.h"

namespace {

using namespace korvella::test;

// Checks the profile arrays and pinch point reported for a heat exchanger against a closed-form
// exponential, a balanced exchanger and a three-zone condenser. Each test creates an object in a
// host, solves it with computeNtu, then hands the same inlets and specification to profile, which
// has the library write into the buffers of a Profile. Objects are destroyed by hand, and logged
// messages are read back through host.take().
struct Profile {
  std::vector<double> x, QDot, fraction, T0, h0, p0, T1, h1, p1, dT;
  double xPinch = 0, THotPinch = 0, TColdPinch = 0, dTPinch = 0;
  explicit Profile(int n)
      : x(n), QDot(n), fraction(n), T0(n), h0(n), p0(n), T1(n), h1(n), p1(n), dT(n) {}
};

Profile profile(void* object, int n, const NtuInlets& in, double QDot, double dT_pp, double UA) {
  Profile f(n);
  // An empty composition goes in as a null pointer, because data() of an empty vector may or may
  // not be null.
  Korvella_NTU_getInfo_ProfileArraysAndPinchPoint(
      in.xi0.empty() ? nullptr : in.xi0.data(), in.xi1.empty() ? nullptr : in.xi1.data(), object, n, in.p0, in.h0,
      in.mDot0, in.p1, in.h1, in.mDot1, QDot, dT_pp, UA, f.x.data(), f.QDot.data(), f.fraction.data(), f.T0.data(),
      f.h0.data(), f.p0.data(), f.T1.data(), f.h1.data(), f.p1.data(), f.dT.data(), &f.xPinch, &f.THotPinch,
      &f.TColdPinch, &f.dTPinch);
  return f;
}

double hAir(double T) { return Korvella_GasFunctions_specificEnthalpy_pTxi(1e5, T, nullptr, "Korvella.SimpleDryAir", 1, 0); }

const NtuSide kAir{"Gas", "Korvella.SimpleDryAir"};

TEST(Profiles, OneCounterFlowZoneFollowsTheClosedForm) {
  NtuHost host;
  void* object = host.create(kAir, kAir, KORVELLA_NTU_GIVEN_UA);
  // The closed form needs one constant heat capacity, so the mean over 300 to 500 K serves as cp;
  // this holds only while the medium's cp does not vary with temperature.
  const double cp = (hAir(500.0) - hAir(300.0)) / 200.0;
  const double mHot = 0.1, mCold = 0.15, UA = 150.0;
  const NtuInlets in{1e5, hAir(420.0), mHot, 1e5, hAir(300.0), -mCold};
  const NtuOutputs o = computeNtu(object, in, kUnused, kUnused, UA);
  const Profile f = profile(object, 20, in, kUnused, kUnused, UA);
  // With 1/0.15 - 1/0.1 = -3.33 and UA = 150, R is -500/cp. It is negative, so exp(-R x) grows
  // with x and the smallest difference sits at x = 0, as the pinch checks below expect.
  const double R = UA * (1.0 / (mCold * cp) - 1.0 / (mHot * cp));
  // x = 0 is the end where the cold air enters at 300 K and the hot air leaves.
  const double dTStart = o.side[0].TOut - 300.0;
  for (int i = 0; i < 20; ++i) {
    EXPECT_NEAR(f.x[i], i / 19.0, 1e-12) << i;
    EXPECT_NEAR(f.dT[i], dTStart * std::exp(-R * f.x[i]), 1e-9 * dTStart) << i;
    EXPECT_NEAR(f.dT[i], f.T0[i] - f.T1[i], 1e-12) << i;
  }
  EXPECT_NEAR(f.QDot[19], o.QDot, 1e-9 * o.QDot);
  EXPECT_NEAR(f.fraction[19], 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(f.T1[19], o.side[1].TOut);
  EXPECT_DOUBLE_EQ(f.dTPinch, o.dT_pp);
  EXPECT_DOUBLE_EQ(f.xPinch, 0.0);
  Korvella_NTU_destroyExternalObject(object);
  EXPECT_TRUE(host.take().empty());
}

TEST(Profiles, BalancedCounterFlowKeepsTheDifferenceAndGrowsLinearly) {
  NtuHost host;
  void* object = host.create(kAir, kAir, KORVELLA_NTU_GIVEN_UA);
  const NtuInlets in{1e5, hAir(400.0), 0.2, 1e5, hAir(300.0), -0.2};
  const NtuOutputs o = computeNtu(object, in, kUnused, kUnused, 200.0);
  const Profile f = profile(object, 25, in, kUnused, kUnused, 200.0);
  for (int i = 0; i < 25; ++i) {
    // Equal capacity rates make R zero, where (1 - exp(-R x)) / R becomes 0/0, so a NaN has to
    // stop the test before the comparisons.
    ASSERT_TRUE(std::isfinite(f.dT[i]) && std::isfinite(f.QDot[i])) << i;
    EXPECT_NEAR(f.dT[i], o.dT_pp, 1e-6) << i;
    EXPECT_NEAR(f.QDot[i], o.QDot * f.x[i], 1e-6 * o.QDot) << i;
  }
  Korvella_NTU_destroyExternalObject(object);
}

TEST(Profiles, CondenserZonesShareBoundariesAndThePinchIsTheSmallestDifference) {
  NtuHost host;
  const NtuSide r134a{"VLEFluid", "Korvella.R134a"};
  const NtuSide water{"Liquid", "KORVELLA.WATER"};
  void* object = host.create(r134a, water, KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T);
  const double p = 1e6;
  const double hIn = Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(p, 345.0, nullptr, "Korvella.R134a", 1);
  const double hWater = Korvella_LiquidFunctions_specificEnthalpy_Txi(290.0, nullptr, "KORVELLA.WATER", 1);
  // Much water: the difference is smallest at the cold inlet end, and has a
  // second, larger local minimum at the dew point.
  const NtuInlets in{p, hIn, 0.1, 1e5, hWater, -0.6};
  const NtuOutputs o = computeNtu(object, in, kUnused, 3.0, kUnused);
  ASSERT_EQ(o.nZones, 3.0);
  const Profile f = profile(object, 23, in, kUnused, 3.0, kUnused);
  // 7, 7 and 9 points, each zone starting where the previous one ended.
  EXPECT_EQ(f.x[6], f.x[7]);
  EXPECT_EQ(f.x[13], f.x[14]);
  EXPECT_NE(f.x[7], f.x[8]);
  EXPECT_NEAR(f.x[22], 1.0, 1e-12);
  // Condensing from index 7 to 13: the refrigerant keeps its temperature.
  for (int i = 7; i <= 13; ++i) EXPECT_NEAR(f.T0[i], f.T0[7], 1e-6) << i;
  int localMinima = f.dT[0] < f.dT[1] ? 1 : 0;
  // The strict test on the left and the loose one on the right count a duplicated boundary point
  // once: if 13 and 14 hold the same minimum, 13 counts and 14 does not.
  for (int i = 1; i + 1 < 23; ++i)
    if (f.dT[i] < f.dT[i - 1] && f.dT[i] <= f.dT[i + 1]) ++localMinima;
  ASSERT_GE(localMinima, 2);
  EXPECT_NEAR(f.dTPinch, o.dT_pp, 1e-9);
  EXPECT_EQ(f.xPinch, 0.0);
  EXPECT_NEAR(f.THotPinch - f.TColdPinch, f.dTPinch, 1e-12);
  // Too few points for three zones: no profile, and it says why.
  const Profile few = profile(object, 5, in, kUnused, 3.0, kUnused);
  // The buffers start at zero, so a -1 shows that the call itself wrote the marker.
  EXPECT_EQ(few.x[0], -1.0);
  EXPECT_EQ(few.dTPinch, -1.0);
  const auto texts = host.take();
  EXPECT_TRUE(korvella::test::textsContain(texts, "less than minNumberOfProfileArrayPoints (=20)"));
  EXPECT_TRUE(korvella::test::textsContain(texts, "5 profile points cannot describe 3 zones"));
  Korvella_NTU_destroyExternalObject(object);
  const Profile none = profile(nullptr, 20, in, kUnused, 3.0, kUnused);
  EXPECT_EQ(none.T1[19], -1.0);
}

}  // namespace
