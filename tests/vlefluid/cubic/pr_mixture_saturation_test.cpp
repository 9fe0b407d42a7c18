// Bubble and dew points of a cubic mixture against an independent
// evaluation of the same equation, asked in two orders: no point may fail
// where the equation has one, none may be made up where it has none, and no
// answer may depend on what the object was asked before.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_context.h"
#include "support/recording_host.h"
#include "vlefluid/cubic/cubic_object.h"
#include "vlefluid/cubic/generated/cubic_mixture_checks.h"

using korvella::test::Object;

namespace {

const char* const kMix = "KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN";

TEST(CubicMixtureSaturation, BubbleAndDewPointsInTwoOrdersAgainstAnIndependentEquation) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  for (double xiCO2 : {0.97, 0.9}) {
    SCOPED_TRACE(xiCO2);
    std::vector<cubic_checks::SaturationPoint> points;
    for (const auto& point : cubic_checks::kPoints)
      if (point.xiCO2 == xiCO2) points.push_back(point);
    ASSERT_EQ(points.size(), 10u);
    // Rising pressure with every dew point before the bubble points, then
    // falling pressure with bubble and dew alternating.
    std::vector<cubic_checks::SaturationPoint> rising, falling;
    for (bool dew : {true, false})
      for (const auto& point : points)
        if (point.dew == dew) rising.push_back(point);
    for (auto it = points.rbegin(); it != points.rend(); ++it) falling.push_back(*it);
    for (const auto* order : {&rising, &falling}) {
      SCOPED_TRACE(order == &rising ? "rising" : "falling");
      const double xi[1] = {xiCO2};
      Object o(kMix, {xiCO2}, 2, 0);
      ASSERT_TRUE(o.handle);
      for (const auto& point : *order) {
        SCOPED_TRACE(std::string(point.dew ? "dew " : "bubble ") + std::to_string(point.p));
        korvella::test::clearRecordedMessages();
        const double T = point.dew ? Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(point.p, xi, o.handle)
                                   : Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(point.p, xi, o.handle);
        if (point.T < 0.0) {
          EXPECT_EQ(T, -1.0);
          EXPECT_TRUE(korvella::test::textsContain(korvella::test::recordedTexts(), "has no bubble point"));
          continue;
        }
        EXPECT_NEAR(T, point.T, 1e-9 * point.T);
        const double incipient =
            point.dew ? Korvella_VLEFluidObjectFunctions_dewLiquidMassFraction_pxin(point.p, xi, 0, o.handle)
                      : Korvella_VLEFluidObjectFunctions_bubbleVapourMassFraction_pxin(point.p, xi, 0, o.handle);
        EXPECT_NEAR(incipient, point.xiCO2Incipient, 1e-8 * point.xiCO2Incipient + 1e-14);
        EXPECT_TRUE(korvella::test::recordedMessages().empty());
      }
    }
  }
}

// States on the side of the one point a pressure has are computed; below
// the dew point, where no bubble line bounds the split, a (p, T) or (p, h)
// state is the split at its own temperature (checked against the equation
// written out in pr_two_phase_test.cpp), no longer a refusal.
TEST(CubicMixtureSaturation, StatesWhereOnlyTheDewPointExists) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  const double xi[1] = {0.97}, p = 2e6;
  Object o(kMix, {0.97}, 2, 0), probe(kMix, {0.97}, 2, 0);
  const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, xi, o.handle);
  const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, o.handle);
  ASSERT_GT(Td, 250.0);
  korvella::test::clearRecordedMessages();
  const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, hd + 5000.0, xi, o.handle);
  EXPECT_GT(T, Td);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, xi, probe.handle), hd + 5000.0, 1e-6);
  EXPECT_TRUE(korvella::test::recordedMessages().empty());
  const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, Td - 5.0, xi, o.handle);
  EXPECT_GT(q, 0.0);
  EXPECT_LT(q, 1.0);
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(p, Td - 5.0, xi, o.handle),
            Korvella_VLEFluidObjectFunctions_dewDensity_pxi(p, xi, o.handle));
  const double T2 = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, hd - 5000.0, xi, o.handle);
  EXPECT_LT(T2, Td);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T2, xi, probe.handle), hd - 5000.0, 1e-6);
  EXPECT_TRUE(korvella::test::recordedMessages().empty());
}

// A host's fraction may miss [0, 1] by up to 1e-12: the mixture at such a
// composition is its other component alone, as the pure medium computes it.
TEST(CubicMixtureSaturation, FractionsWithinTheHostsSlackAreTheirEdge) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  struct Case {
    double xi0;
    const char* alone;
  };
  const Case cases[] = {{1.0 + 5e-13, "KORVELLAXTR.CARBON_DIOXIDE"}, {-5e-13, "KORVELLAXTR.NITROGEN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alone);
    const double xi[1] = {c.xi0};
    Object mix(kMix, {0.6}, 2, 0), pure(c.alone, {}, 1, 0);
    ASSERT_TRUE(mix.handle && pure.handle);
    korvella::test::clearRecordedMessages();
    for (double p : {1e6, 2e6}) {
      const double T = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, pure.handle);
      ASSERT_GT(T, 0.0);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, xi, mix.handle), T, 1e-9 * T);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, mix.handle), T, 1e-9 * T);
      const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, 300.0, nullptr, pure.handle);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(p, 300.0, xi, mix.handle), d, 1e-9 * d);
    }
    EXPECT_TRUE(korvella::test::recordedMessages().empty());
  }
}

// At and a hair beside either edge the bubble and dew temperatures meet and
// the phase records are the saturated pair: (p, s) mixes them by the lever
// rule, as (p, h) and a pure fluid do. It took the quality an earlier state
// had left (nitrogen at 1 MPa and a quarter vapour came back
// from its entropy 113,756 J/kg low in h).
TEST(CubicMixtureSaturation, TwoPhaseStatesAtAnEdgeFollowTheLeverRule) {
  const double p = 1e6;
  for (double xi0 : {0.0, 1e-9, 1.0 - 1e-9, 1.0}) {
    SCOPED_TRACE(xi0);
    const double xi[1] = {xi0};
    Object o(kMix, {xi0}, 2, 0);
    ASSERT_TRUE(o.handle);
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
    Korvella_VLEFluid_saturationProperties_pxi(p, xi, o.handle, &dl, &hl, &pl, &sl, &Tl, &dv, &hv, &pv, &sv, &Tv);
    ASSERT_GT(dl, dv);
    ASSERT_NEAR(Tl, Tv, 1e-5);
    for (double q : {0.25, 0.5, 0.75, 0.1}) {
      SCOPED_TRACE(q);
      const double h = (1 - q) * hl + q * hv, s = (1 - q) * sl + q * sv;
      const double d = 1.0 / ((1 - q) / dl + q / dv);
      double d1, h1, T1;
      Korvella_VLEFluid_properties_psxi(p, s, xi, o.handle, &d1, &h1, &T1);
      EXPECT_NEAR(h1, h, 1e-9 * std::fabs(h) + 1e-6);
      EXPECT_NEAR(d1, d, 1e-9 * d);
      EXPECT_NEAR(T1, Tv, 1e-5);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_steamMassFraction_psxi(p, s, xi, o.handle), q, 1e-9);
      double d2, s2, T2;
      Korvella_VLEFluid_properties_phxi(p, h, xi, o.handle, &d2, &s2, &T2);
      EXPECT_NEAR(s2, s, 1e-9 * std::fabs(s) + 1e-9);
      EXPECT_NEAR(d2, d, 1e-9 * d);
    }
  }
}

// A saturation step that fails (a cubic mixture has no saturation by
// temperature) answers -1 for the incipient phases too, by object, by name
// and in the block, not the compositions and densities an earlier step by
// pressure left in the cache.
TEST(CubicMixtureSaturation, AFailedStepAnswersNoIncipientPhaseOfAnEarlierOne) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  const char* const air = "VDIWA2006.Nitrogen|VDIWA2006.Oxygen";
  const double xi[1] = {0.5}, p = 5e5, T = 90.0;
  Object o(air, {0.5}, 2, 0);
  ASSERT_TRUE(o.handle);
  using Getter = double (*)(double, const double*, int, void*);
  using ByName = double (*)(double, const double*, int, const char*, int);
  const struct {
    Getter atP, atT;
    ByName atPByName, atTByName;
  } kinds[] = {{Korvella_VLEFluidObjectFunctions_dewLiquidMassFraction_pxin,
                Korvella_VLEFluidObjectFunctions_dewLiquidMassFraction_Txin,
                Korvella_VLEFluidFunctions_dewLiquidMassFraction_pxin,
                Korvella_VLEFluidFunctions_dewLiquidMassFraction_Txin},
               {Korvella_VLEFluidObjectFunctions_bubbleVapourMassFraction_pxin,
                Korvella_VLEFluidObjectFunctions_bubbleVapourMassFraction_Txin,
                Korvella_VLEFluidFunctions_bubbleVapourMassFraction_pxin,
                Korvella_VLEFluidFunctions_bubbleVapourMassFraction_Txin}};
  for (const auto& kind : kinds) {
    ASSERT_GT(kind.atP(p, xi, 0, o.handle), 0.0);
    korvella::test::clearRecordedMessages();
    EXPECT_EQ(kind.atT(T, xi, 0, o.handle), -1.0);
    EXPECT_TRUE(korvella::test::textsContain(korvella::test::recordedTexts(), "Not implemented for mixtures"));
    ASSERT_GT(kind.atPByName(p, xi, 0, air, 2), 0.0);
    korvella::test::clearRecordedMessages();
    EXPECT_EQ(kind.atTByName(T, xi, 0, air, 2), -1.0);
    EXPECT_TRUE(korvella::test::textsContain(korvella::test::recordedTexts(), "Not implemented for mixtures"));
  }
  double dl, dvb, xivb, hl, pl, sl, Tl, dv, dld, xild, hv, pv, sv, Tv;
  _Korvella_VLEFluid_saturationProperties_pxi(p, xi, o.handle, &dl, &dvb, &xivb, &hl, &pl, &sl, &Tl, &dv, &dld,
                                              &xild, &hv, &pv, &sv, &Tv);
  ASSERT_GT(dvb, 0.0);
  ASSERT_GT(xild, 0.0);
  _Korvella_VLEFluid_saturationProperties_Txi(T, xi, o.handle, &dl, &dvb, &xivb, &hl, &pl, &sl, &Tl, &dv, &dld,
                                              &xild, &hv, &pv, &sv, &Tv);
  for (double v : {dl, dvb, xivb, dv, dld, xild}) EXPECT_EQ(v, -1.0);
}

}  // namespace
