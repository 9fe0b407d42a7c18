// Effectiveness-NTU relations against their textbook forms, and the sizing of
// zones from hand-filled boundary states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "ntu/ntu_cache.h"
#include "ntu/ntu_model.h"
#include "support/recording_context.h"

namespace {

using korvella::test::RecordingContext;
using korvella::test::textsContain;

double parallelTextbook(double N, double C) { return (1.0 - std::exp(-N * (1.0 + C))) / (1.0 + C); }
double counterTextbook(double N, double C) {
  const double e = std::exp(-N * (1.0 - C));
  return (1.0 - e) / (1.0 - C * e);
}

TEST(EffectivenessNtu, AgreesWithTextbookFormsAndInvertsOnAGrid) {
  for (double N = 0.01; N <= 5.0; N += 0.0995) {
    for (double C = 0.0; C <= 0.9 + 1e-12; C += 0.1) {
      const double epsP = epsHX_ntuHXCDotRatio(NTU_PARALLEL_FLOW, N, C);
      const double epsC = epsHX_ntuHXCDotRatio(NTU_COUNTER_FLOW, N, C);
      EXPECT_NEAR(epsP, parallelTextbook(N, C), 1e-12) << N << " " << C;
      EXPECT_NEAR(epsC, counterTextbook(N, C), 1e-12) << N << " " << C;
      EXPECT_NEAR(ntuHX_epsHXCDotRatio(NTU_PARALLEL_FLOW, epsP, C), N, 1e-10 * std::max(1.0, N)) << N << " " << C;
      EXPECT_NEAR(ntuHX_epsHXCDotRatio(NTU_COUNTER_FLOW, epsC, C), N, 1e-10 * std::max(1.0, N)) << N << " " << C;
    }
    EXPECT_NEAR(epsHX_ntuHXCDotRatio(NTU_COUNTER_FLOW, N, 1.0), N / (1.0 + N), 1e-15);
    EXPECT_NEAR(epsHX_ntuHXCDotRatio(NTU_PARALLEL_FLOW, N, 0.0), 1.0 - std::exp(-N), 1e-15);
    EXPECT_NEAR(epsHX_ntuHXCDotRatio(NTU_COUNTER_FLOW, N, 0.0), 1.0 - std::exp(-N), 1e-15);
  }
}

TEST(EffectivenessNtu, BandsAroundBalancedFlowAndUnknownArrangements) {
  EXPECT_DOUBLE_EQ(epsHX_ntuHXCDotRatio(NTU_COUNTER_FLOW, 1.0, 1.0), 0.5);
  // Inside the inversion's band the balanced form is used, even slightly off 1.
  EXPECT_DOUBLE_EQ(ntuHX_epsHXCDotRatio(NTU_COUNTER_FLOW, 0.5, 1.0000001), 1.0);
  EXPECT_DOUBLE_EQ(ntuHX_epsHXCDotRatio(NTU_COUNTER_FLOW, 0.5, 0.9999999), 1.0);
  // Just outside it, the general form (which then is close to, not exactly, 1).
  const double outside = ntuHX_epsHXCDotRatio(NTU_COUNTER_FLOW, 0.5, 1.000001);
  EXPECT_NE(outside, 1.0);
  EXPECT_NEAR(outside, 1.0, 1e-5);
  // The effectiveness keeps the general form for any Cr != 1, and it stays finite.
  const double nearOne = epsHX_ntuHXCDotRatio(NTU_COUNTER_FLOW, 1.0, 1.0 + 1e-9);
  EXPECT_NEAR(nearOne, 0.5, 1e-8);
  EXPECT_EQ(epsHX_ntuHXCDotRatio(3, 1.0, 0.5), 0.0);
  EXPECT_EQ(ntuHX_epsHXCDotRatio(0, 0.5, 0.5), -1.0);
}

// Where the textbook forms lose their digits: a capacity ratio a few ulps off
// balance (1 - e and 1 - Cr e cancel), a tiny NTU (1 - exp(-x) cancels), and
// a large NTU with Cr > 1 (exp overflows). Each expected value is a limit or
// series of the published relations, not their direct evaluation.
TEST(EffectivenessNtu, KeepTheirDigitsNearBalanceAtSmallAndLargeNtu) {
  const double below = std::nextafter(1.0, 0.0), above = std::nextafter(1.0, 2.0);
  struct Case {
    int arrangement;
    double N, Cr, eps, tolerance;
  };
  const Case cases[] = {
      // Balanced limit N/(1+N), within |Cr - 1| of it.
      {NTU_COUNTER_FLOW, 0.1, below, 0.1 / 1.1, 1e-12},
      {NTU_COUNTER_FLOW, 1.0, above, 0.5, 1e-12},
      {NTU_COUNTER_FLOW, 10.0, 1.0 - 4 * 0x1p-53, 10.0 / 11.0, 1e-12},
      {NTU_COUNTER_FLOW, 1.0, 1.0 - 1e-12, 0.5, 1e-11},
      {NTU_COUNTER_FLOW, 1e-4, 1.0 + 1e-12, 1e-4 / (1.0 + 1e-4), 1e-15},
      // Small NTU: eps = N to first order, the next term below N^2.
      {NTU_COUNTER_FLOW, 1e-12, 0.5, 1e-12, 2e-24},
      {NTU_COUNTER_FLOW, 1e-12, 1.0 - 1e-6, 1e-12, 2e-24},
      {NTU_PARALLEL_FLOW, 1e-12, 0.5, 1e-12, 2e-24},
      {NTU_PARALLEL_FLOW, 1e-9, 1.0, 1e-9, 2e-18},
      // Unbounded NTU: counter flow reaches 1 (Cr <= 1) or 1/Cr, parallel flow 1/(1 + Cr).
      {NTU_COUNTER_FLOW, 1e3, 2.0, 0.5, 1e-15},
      {NTU_COUNTER_FLOW, 1e6, 4.0, 0.25, 1e-15},
      {NTU_COUNTER_FLOW, INFINITY, 1.0, 1.0, 0.0},
      {NTU_COUNTER_FLOW, INFINITY, 0.5, 1.0, 0.0},
      {NTU_PARALLEL_FLOW, INFINITY, 0.5, 1.0 / 1.5, 1e-15},
  };
  for (const Case& c : cases) {
    const double eps = epsHX_ntuHXCDotRatio(c.arrangement, c.N, c.Cr);
    EXPECT_NEAR(eps, c.eps, c.tolerance) << c.arrangement << " N " << c.N << " Cr-1 " << c.Cr - 1.0;
    if (!std::isfinite(c.N) || c.N > 100.0) continue;
    // The inverse gives the NTU back with the digits the effectiveness has.
    EXPECT_NEAR(ntuHX_epsHXCDotRatio(c.arrangement, eps, c.Cr), c.N, 1e-9 * c.N)
        << c.arrangement << " N " << c.N << " Cr-1 " << c.Cr - 1.0;
  }
}

TEST(PropertyDispatch, UnknownMediumTypeGivesNotComputed) {
  EXPECT_EQ(NTU_T_phxi(nullptr, 3, nullptr, 1e5, 1e5), -1e300);
  EXPECT_EQ(NTU_h_pTxi(nullptr, -1, nullptr, 1e5, 300.0), -1e300);
  double h = 0.0, T = 0.0;
  calcSatProperties(1e5, -1.0, nullptr, nullptr, NTU_FLUID_LIQUID, -1, NTU_DEW_POINT, &h, &T);
  EXPECT_EQ(h, -1e300);
  EXPECT_EQ(T, -1.0);
}

// A bare object holding only what the sizing reads.
struct SizingFixture {
  RecordingContext context;
  std::unique_ptr<NTU_Cache, decltype(&std::free)> cache{static_cast<NTU_Cache*>(std::calloc(1, sizeof(NTU_Cache))),
                                                         &std::free};
  NTU_HeatExchangerRecord& hx;
  SizingFixture() : hx(cache->hx[0]) {
    cache->context = context;
    NTU_Cache_resetHX(&hx, 0);
    hx.dT_pp_HX = 1.0;
  }
  // Zone z between boundaries z and z+1: end differences, heat flow (side 0
  // loses it), each side's dh and dT over the zone, mass flows.
  void zone(int z, double dTstart, double dTend, double QDot, double dh0, double dT0, double dh1, double dT1) {
    hx.nZones = z + 1;
    hx.dT_HC[z] = dTstart;
    hx.dT_HC[z + 1] = dTend;
    hx.dHDot_zone[0][z + 1] = -QDot;
    hx.dh_zone[0][z + 1] = dh0;
    hx.dT_zone[0][z + 1] = dT0;
    hx.dh_zone[1][z + 1] = dh1;
    hx.dT_zone[1][z + 1] = dT1;
    hx.mDot[0][z] = 2.0;
    hx.mDot[1][z] = 0.5;
  }
};

TEST(ZoneSizing, MeanDifferencesCapacityRatesAndTotalUA) {
  SizingFixture f;
  f.zone(0, 5.0, 5.0, 1000.0, 500.0, 0.25, 2000.0, 1.0);        // equal end differences
  f.zone(1, 5.0, 20.0, 3000.0, 1500.0, 0.75, 90000.0, 0.0);     // side 1 changes phase
  f.zone(2, 20.0, 8.0, 2000.0, 1000.0, 0.5, 4000.0, 2.0);
  caculateNeededLength_HX(0, f.cache.get());
  const double lmtd1 = 15.0 / std::log(4.0);
  const double lmtd2 = 12.0 / std::log(20.0 / 8.0);
  EXPECT_DOUBLE_EQ(f.hx.LMTD_zone[0], 5.0);
  EXPECT_NEAR(f.hx.LMTD_zone[1], lmtd1, 1e-12);
  EXPECT_NEAR(f.hx.LMTD_zone[2], lmtd2, 1e-12);
  EXPECT_NEAR(f.hx.UA_HX, 1000.0 / 5.0 + 3000.0 / lmtd1 + 2000.0 / lmtd2, 1e-9);
  EXPECT_NEAR(f.hx.UA_zone[1], 3000.0 / lmtd1, 1e-9);
  EXPECT_DOUBLE_EQ(f.hx.QDot_zone[2], 2000.0);
  EXPECT_DOUBLE_EQ(f.hx.cp_zone[0][0], 2000.0);
  EXPECT_DOUBLE_EQ(f.hx.C_zone[0][0], 4000.0);
  EXPECT_DOUBLE_EQ(f.hx.cp_zone[1][1], 1e15);
  EXPECT_DOUBLE_EQ(f.hx.C_zone[1][1], 0.5e15);
  EXPECT_TRUE(f.context.take().empty());
}

TEST(ZoneSizing, OppositeEndDifferencesAndNonPositivePinchAreReported) {
  SizingFixture f;
  f.hx.dT_pp_HX = -2.0;
  f.zone(0, 5.0, -2.0, 1000.0, 500.0, 0.25, 2000.0, 1.0);
  caculateNeededLength_HX(0, f.cache.get());
  const auto texts = f.context.take();
  EXPECT_TRUE(textsContain(texts, "dT_pp_HX (=-2.000000e+00) must be always positive"));
  EXPECT_TRUE(textsContain(texts, "UA_HX (=nan) must be valid and positive (or zero)") ||
              textsContain(texts, "UA_HX (=-nan) must be valid and positive (or zero)"));
}

}  // namespace
