// Streams that change phase: zones at the dew and bubble points, each sized
// with its own mean temperature difference, and the chain's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ntu/ntu_cache.h"
#include "ntu/ntu_compute.h"
#include "ntu/ntu_exchanger.h"
#include "ntu/ntu_test_host.h"
#include "support/recording_context.h"

namespace {

using namespace korvella::test;

const NtuSide kR134a{"VLEFluid", "Korvella.R134a"};
const NtuSide kWaterVLE{"VLEFluid", "Korvella.Water"};
const NtuSide kLiquidWater{"Liquid", "KORVELLA.WATER"};
const NtuSide kAir{"Gas", "Korvella.SimpleDryAir"};

NTU_Cache* cacheOf(void* object) { return static_cast<NTU_Cache*>(object); }

// Property objects of the test's own, for the values it checks against.
struct Media {
  void* r134a = Korvella_VLEFluid_createExternalObject("Korvella.R134a", 0, nullptr, 1, "r134a");
  void* water = Korvella_VLEFluid_createExternalObject("Korvella.Water", 0, nullptr, 1, "water");
  void* liquid = Korvella_Liquid_createExternalObject("KORVELLA.WATER", 0, nullptr, 1, "liquid");
  void* air = Korvella_Gas_createExternalObject("Korvella.SimpleDryAir", 0, nullptr, 1, 0, "air");
  ~Media() {
    Korvella_VLEFluid_destroyExternalObject(r134a);
    Korvella_VLEFluid_destroyExternalObject(water);
    Korvella_Liquid_destroyExternalObject(liquid);
    Korvella_Gas_destroyExternalObject(air);
  }
  double hR134a(double p, double T) { return Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, r134a); }
  double TR134a(double p, double h) { return Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, r134a); }
  double hLiquid(double T) { return Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T, nullptr, liquid); }
  double TLiquid(double h) { return Korvella_LiquidObjectFunctions_temperature_hxi(h, nullptr, liquid); }
  double hAir(double T) { return Korvella_GasObjectFunctions_specificEnthalpy_pTxi(1e5, T, nullptr, air); }
};

double lmtd(double a, double b) { return std::fabs(a - b) < 1e-9 ? a : (a - b) / std::log(a / b); }

TEST(PhaseChange, WaterEvaporatingAgainstAirIsOneZoneAtTheBoilingPoint) {
  NtuHost host;
  Media media;
  const double p = 101325.0, TAir = 500.0, mAir = 0.2, mWater = 0.05, Q = 20000.0;
  const double hBubble = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, media.water);
  void* object = host.create(kAir, kWaterVLE, KORVELLA_NTU_GIVEN_QDOT);
  ASSERT_NE(object, nullptr);
  const NtuOutputs o = computeNtu(object, {1e5, media.hAir(TAir), mAir, p, hBubble, -mWater}, Q, kUnused, kUnused);
  const double cp = (media.hAir(600.0) - media.hAir(300.0)) / 300.0;
  const double Ts = 373.1243;  // IAPWS-95 boiling point at 101325 Pa
  const double TAirOut = TAir - Q / (mAir * cp);
  EXPECT_EQ(o.nZones, 1.0);
  EXPECT_NEAR(o.side[1].TOut, Ts, 1e-3);
  EXPECT_NEAR(o.side[0].TOut, TAirOut, 1e-6);
  EXPECT_NEAR(o.UA, mAir * cp * std::log((TAir - Ts) / (TAirOut - Ts)), 1e-5 * o.UA);
  EXPECT_NEAR(o.dT_pp, TAirOut - Ts, 1e-3);
  Korvella_NTU_destroyExternalObject(object);
  EXPECT_TRUE(host.take().empty());
}

TEST(PhaseChange, CondenserHasThreeZonesEachSizedByItsOwnMeanDifference) {
  NtuHost host;
  Media media;
  const double p = 1e6, THot = 360.0, TCold = 290.0, mHot = 0.1, mCold = 0.8, pinch = 4.0;
  void* object = host.create(kR134a, kLiquidWater, KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T);
  ASSERT_NE(object, nullptr);
  const double hIn = media.hR134a(p, THot);
  const double hColdIn = media.hLiquid(TCold);
  const NtuOutputs o = computeNtu(object, {p, hIn, mHot, 2e5, hColdIn, -mCold}, kUnused, pinch, kUnused);
  ASSERT_EQ(o.nZones, 3.0) << host.take().size();
  // Boundaries recomputed here: hot side outlet, bubble, dew, inlet (from the
  // cold inlet end); the cold side follows from the heat flows.
  const double hDew = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, media.r134a);
  const double hBubble = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, media.r134a);
  const double hHot[4] = {o.side[0].hOut, hBubble, hDew, hIn};
  double TH[4], TC[4], hC = hColdIn;
  double UA = 0.0, smallest = 1e300;
  for (int j = 0; j < 4; ++j) {
    if (j > 0) hC += mHot * (hHot[j] - hHot[j - 1]) / mCold;
    TH[j] = media.TR134a(p, hHot[j]);
    TC[j] = media.TLiquid(hC);
    smallest = std::min(smallest, TH[j] - TC[j]);
  }
  for (int z = 0; z < 3; ++z) {
    const double Qz = mHot * (hHot[z + 1] - hHot[z]);
    const double UAz = Qz / lmtd(TH[z + 1] - TC[z + 1], TH[z] - TC[z]);
    EXPECT_NEAR(o.QDotZone[z], Qz, 1e-6 * Qz) << z;
    EXPECT_NEAR(o.UAZone[z], UAz, 1e-4 * UAz) << z;
    UA += UAz;
  }
  EXPECT_EQ(o.QDotZone[3], 0.0);
  EXPECT_NEAR(o.UA, UA, 1e-4 * UA);
  EXPECT_NEAR(o.dT_pp, pinch, 1e-6);
  EXPECT_NEAR(smallest, pinch, 1e-3);
  EXPECT_NEAR(o.side[1].TOut, TC[3], 1e-6);
  Korvella_NTU_destroyExternalObject(object);
  EXPECT_TRUE(host.take().empty());
}

}  // namespace

namespace {

// The chain's edge cases: what decides the hot side, no heat transfer, the
// pinch limit, snapping to saturation and the two-segment paths.
TEST(ExchangerChain, EdgeCases) {
  NtuHost host;
  Media media;
  const double hAir300 = media.hAir(300.0);
  {
    SCOPED_TRACE("equal inlet temperatures");
    void* object = host.create(kAir, kAir, KORVELLA_NTU_GIVEN_UA);
    const NtuOutputs o = computeNtu(object, {1e5, hAir300, 0.1, 2e5, hAir300, -0.1}, kUnused, kUnused, 100.0);
    EXPECT_EQ(cacheOf(object)->iHot, 1);
    EXPECT_EQ(cacheOf(object)->HeatTransferIsPossible, 0);
    EXPECT_EQ(o.QDot, 0.0);
    EXPECT_EQ(o.UA, 100.0);
    EXPECT_EQ(o.side[0].dh, 0.0);
    Korvella_NTU_destroyExternalObject(object);
  }
  {
    SCOPED_TRACE("no heat flow asked");
    void* object = host.create(kAir, kLiquidWater, KORVELLA_NTU_GIVEN_QDOT);
    const NtuOutputs o =
        computeNtu(object, {1e5, media.hAir(350.0), 0.1, 1e5, media.hLiquid(300.0), -0.1}, 0.0, kUnused, kUnused);
    EXPECT_EQ(o.UA, 0.0);
    EXPECT_EQ(o.QDot, 0.0);
    EXPECT_NEAR(o.dT_pp, 50.0, 1e-6);
    EXPECT_EQ(o.QDotZone[0], 0.0);
    Korvella_NTU_destroyExternalObject(object);
  }
  {
    SCOPED_TRACE("UA beyond the pinch limit");
    void* object = host.create(kAir, kAir, KORVELLA_NTU_GIVEN_UA);
    const NtuOutputs o = computeNtu(object, {1e5, media.hAir(400.0), 0.1, 1e5, hAir300, -0.2}, kUnused, kUnused, 1e7);
    EXPECT_NEAR(o.dT_pp, 0.001, 1e-8);
    EXPECT_LT(o.UA, 1e7);
    Korvella_NTU_destroyExternalObject(object);
  }
  {
    SCOPED_TRACE("hot VLE inlet 0.0005 J/kg above its dew point");
    const double p = 1e6;
    const double hDew = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, media.r134a);
    void* object = host.create(kR134a, kLiquidWater, KORVELLA_NTU_GIVEN_QDOT);
    const NtuOutputs o =
        computeNtu(object, {p, hDew + 0.0005, 0.05, 1e5, media.hLiquid(290.0), -0.5}, 1000.0, kUnused, kUnused);
    EXPECT_EQ(cacheOf(object)->portTypeIn[0], NTU_STATE_SATURATED_VAPOUR);
    EXPECT_EQ(o.nZones, 1.0);
    EXPECT_NEAR(o.QDot, 1000.0, 1e-9);
    Korvella_NTU_destroyExternalObject(object);
  }
  {
    SCOPED_TRACE("liquid heating a two-phase VLE inlet into superheat");
    const double p = 3e5;
    const double hBubble = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, media.r134a);
    const double hDew = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, media.r134a);
    void* object = host.create(kLiquidWater, kR134a, KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T);
    const NtuOutputs o = computeNtu(object, {1e5, media.hLiquid(320.0), 0.5, p, hBubble + 0.3 * (hDew - hBubble), -0.05},
                                    kUnused, 5.0, kUnused);
    NTU_Cache* cache = cacheOf(object);
    ASSERT_GE(cache->iHX_Solution, 0);
    EXPECT_EQ(cache->hx[cache->iHX_Solution].globalPathCode[1], 243);
    EXPECT_EQ(o.nZones, 2.0);
    EXPECT_GT(o.side[1].hOut, hDew);
    EXPECT_NEAR(o.dT_pp, 5.0, 1e-6);
    Korvella_NTU_destroyExternalObject(object);
  }
  {
    SCOPED_TRACE("two-phase hot VLE inlet cooled into subcooled liquid");
    const double p = 1e6;
    const double hBubble = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, media.r134a);
    const double hDew = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, media.r134a);
    void* object = host.create(kR134a, kLiquidWater, KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T);
    const NtuOutputs o = computeNtu(object, {p, 0.5 * (hBubble + hDew), 0.05, 1e5, media.hLiquid(290.0), -0.5},
                                    kUnused, 3.0, kUnused);
    NTU_Cache* cache = cacheOf(object);
    ASSERT_GE(cache->iHX_Solution, 0);
    EXPECT_EQ(cache->hx[cache->iHX_Solution].globalPathCode[0], 145);
    EXPECT_EQ(o.nZones, 2.0);
    EXPECT_LT(o.side[0].hOut, hBubble);
    Korvella_NTU_destroyExternalObject(object);
  }
  EXPECT_TRUE(host.take().empty());
}

// An evaporator on ordinary inputs: R134a entering two-phase against warm
// water, UA given. Where the refrigerant's energy balance lands on its dew
// point only up to rounding, the chain once missed the phase change and ran
// out of sub-exchangers (every fifth inlet enthalpy of a 1 J/kg sweep).
TEST(ExchangerChain, EvaporatorSweepFindsEverySolution) {
  NtuHost host;
  Media media;
  const double p0 = 3e5, h0 = 240525.83694404058, m0 = 0.05, p1 = 2e5, h1 = 112643.56288486533, m1 = 0.3;  // liquid water at 300 K
  const double UA = 500.0;
  void* object = host.create(kR134a, kLiquidWater, KORVELLA_NTU_GIVEN_UA);
  ASSERT_NE(object, nullptr);
  int failures = 0;
  for (int k = 0; k < 300; ++k) {
    const double hIn = h0 + k;
    const NtuOutputs o = computeNtu(object, {p0, hIn, -m0, p1, h1, m1}, kUnused, kUnused, UA);
    if (!(o.QDot > 0.0)) {
      ++failures;
      continue;
    }
    SCOPED_TRACE(k);
    // Both streams carry the same heat flow, and the outlets are the states
    // the media themselves give for the outlet enthalpies.
    EXPECT_NEAR(m0 * o.side[0].dh, o.QDot, 1e-9 * o.QDot);
    EXPECT_NEAR(-m1 * o.side[1].dh, o.QDot, 1e-9 * o.QDot);
    EXPECT_NEAR(o.UA, UA, 1e-6 * UA);
    EXPECT_NEAR(o.side[0].TOut, media.TR134a(p0, o.side[0].hOut), 1e-9);
    EXPECT_NEAR(o.side[1].TOut, media.TLiquid(o.side[1].hOut), 1e-9);
    EXPECT_GT(o.dT_pp, 0.001);
  }
  EXPECT_EQ(failures, 0);
  Korvella_NTU_destroyExternalObject(object);
  EXPECT_TRUE(host.take().empty());
}

// A target beyond what the streams allow gives the limiting exchanger, and
// the host hears of it once per excursion at warning level.
TEST(ExchangerChain, TargetsBeyondTheLimitAreCappedWithAWarning) {
  NtuHost host;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE);
  Media media;
  const NtuInlets in{3e5, 240525.83694404058, -0.05, 2e5, 112643.56288486533, 0.3};  // water at 300 K
  // The limit: the exchanger whose pinch is the smallest the model allows.
  void* byPinch = host.create(kR134a, kLiquidWater, KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T);
  const NtuOutputs limit = computeNtu(byPinch, in, kUnused, 0.001, kUnused);
  ASSERT_GT(limit.QDot, 0.0);
  EXPECT_TRUE(host.take().empty());
  auto warned = [&] {
    const auto texts = host.take();
    return texts.size() == 1 && texts[0].find("Korvella-Warning") != std::string::npos &&
           texts[0].find("cannot be reached") != std::string::npos;
  };
  // Targets (QDot, dT_pp, UA) beyond the limit, further beyond, and inside.
  struct Targets {
    double QDot, dT_pp, UA;
  };
  struct Case {
    const char* what;
    int type;
    Targets beyond, further, inside;
  } cases[] = {{"heat flow", KORVELLA_NTU_GIVEN_QDOT, {1e7, kUnused, kUnused}, {2e7, kUnused, kUnused},
                {1000.0, kUnused, kUnused}},
               {"UA", KORVELLA_NTU_GIVEN_UA, {kUnused, kUnused, 1e6}, {kUnused, kUnused, 2e6},
                {kUnused, kUnused, 100.0}},
               // Below the smallest pinch the model allows.
               {"pinch", KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T, {kUnused, 1e-4, kUnused}, {kUnused, 5e-4, kUnused},
                {kUnused, 1.0, kUnused}}};
  auto compute = [&](void* object, const NtuInlets& inlets, const Targets& t) {
    return computeNtu(object, inlets, t.QDot, t.dT_pp, t.UA);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* object = host.create(kR134a, kLiquidWater, c.type);
    const NtuOutputs o = compute(object, in, c.beyond);
    EXPECT_NEAR(o.QDot, limit.QDot, 1e-6 * limit.QDot);
    EXPECT_NEAR(o.UA, limit.UA, 1e-4 * limit.UA);
    EXPECT_NEAR(o.dT_pp, 0.001, 1e-8);
    EXPECT_TRUE(warned());
    // Still beyond (another target, new inlet): no new message.
    compute(object, {in.p0, in.h0 + 1.0, in.mDot0, in.p1, in.h1, in.mDot1}, c.further);
    EXPECT_TRUE(host.take().empty());
    // Back inside, then beyond again: a new excursion is reported.
    compute(object, in, c.inside);
    EXPECT_TRUE(host.take().empty());
    compute(object, in, c.beyond);
    EXPECT_TRUE(warned());
    Korvella_NTU_destroyExternalObject(object);
  }
  // A pinch larger than the inlet temperature difference: no exchange at all.
  const NtuOutputs none = computeNtu(byPinch, in, kUnused, 50.0, kUnused);
  EXPECT_EQ(none.QDot, 0.0);
  EXPECT_NEAR(none.dT_pp, media.TLiquid(in.h1) - media.TR134a(in.p0, in.h0), 1e-9);
  EXPECT_TRUE(warned());
  Korvella_NTU_destroyExternalObject(byPinch);
}

// A heat flow a rounding below the largest one lies inside the limit: it is
// met, at the smallest pinch the model allows, and nothing is reported.
TEST(ExchangerChain, AHeatFlowJustBelowTheLimitIsMetWithoutAnError) {
  NtuHost host;
  Media media;
  for (double mDot1 : {-0.1, 0.1}) {
    SCOPED_TRACE(mDot1 < 0 ? "counter flow" : "parallel flow");
    // Subcooled R134a evaporating against water.
    const NtuInlets in{3e5, media.hR134a(3e5, 250.0), 0.05, 2e5, media.hLiquid(290.0), mDot1};
    void* byUA = host.create(kR134a, kLiquidWater, KORVELLA_NTU_GIVEN_UA);
    void* byQDot = host.create(kR134a, kLiquidWater, KORVELLA_NTU_GIVEN_QDOT);
    const NtuOutputs limit = computeNtu(byUA, in, kUnused, kUnused, 1e9);
    ASSERT_GT(limit.QDot, 0.0);
    host.take();
    const double target = limit.QDot * (1.0 - 1e-12);
    const NtuOutputs o = computeNtu(byQDot, in, target, kUnused, kUnused);
    EXPECT_NEAR(o.QDot, target, 1e-9 * target);
    EXPECT_NEAR(0.05 * o.side[0].dh, o.QDot, 1e-9 * o.QDot);
    EXPECT_NEAR(o.dT_pp, 0.001, 1e-6);
    const auto texts = host.take();
    EXPECT_TRUE(texts.empty()) << texts[0];
    Korvella_NTU_destroyExternalObject(byUA);
    Korvella_NTU_destroyExternalObject(byQDot);
  }
}

TEST(ExchangerChain, SupersaturatedHotMoistAirLeavesItsExcessWaterAsCondensate) {
  NtuHost host;
  Media media;
  const double p = 1e5, T = 330.0, X = 0.2;
  const double xi[1] = {X / (1.0 + X)};
  void* moist = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 0, xi, 2, 1, "moist");
  ASSERT_NE(moist, nullptr);
  const double h = Korvella_GasObjectFunctions_specificEnthalpy_pTxi(p, T, xi, moist);
  const double Xs = Korvella_GasObjectFunctions_saturationHumidityRatio_pTxi(p, T, xi, moist);
  ASSERT_LT(Xs, X);
  const NtuSide moistAir{"Gas", "KORVELLA.MOISTAIR", 0, xi, 2, 1, 1};
  void* object = host.create(moistAir, kLiquidWater, KORVELLA_NTU_GIVEN_QDOT);
  ASSERT_NE(object, nullptr);
  const double mDot = 0.1, mDry = mDot / (1.0 + X);
  NtuInlets in{p, h, mDot, 1e5, media.hLiquid(290.0), -0.5};
  in.xi0 = {xi[0]};
  const NtuOutputs o = computeNtu(object, in, 2000.0, kUnused, kUnused);
  EXPECT_NEAR(o.side[0].mDotCondensate, (X - Xs) * mDry, 1e-9);
  EXPECT_EQ(o.side[0].mDotCondensateInlet, o.side[0].mDotCondensate);
  EXPECT_EQ(o.side[1].mDotCondensate, 0.0);
  EXPECT_EQ(cacheOf(object)->portTypeIn[0], NTU_STATE_SATURATED_VAPOUR);
  EXPECT_NEAR(o.side[0].xiOut[0], Xs / (1.0 + Xs), 1e-9);
  EXPECT_NEAR(o.QDot, 2000.0, 1e-6);
  Korvella_NTU_destroyExternalObject(object);
  Korvella_Gas_destroyExternalObject(moist);
  EXPECT_TRUE(host.take().empty());
}

TEST(ExchangerInputs, TargetsZoneArraysAndRefusedCalls) {
  NtuHost host;
  Media media;
  const NtuInlets in{1e5, media.hAir(400.0), 0.1, 1e5, media.hAir(300.0), -0.1};
  void* byPinch = host.create(kAir, kAir, KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T);
  // A pinch below 0.001 K is held there, so the stored value differs from the
  // input and every call computes.
  const NtuOutputs tiny = computeNtu(byPinch, in, kUnused, 0.0004, kUnused, 3);
  EXPECT_NEAR(tiny.dT_pp, 0.001, 1e-8);
  EXPECT_EQ(computeNtu(byPinch, in, kUnused, 0.0004, kUnused).callCount, 2.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tiny.QDotZone[i], -1e10);
    EXPECT_EQ(tiny.UAZone[i], -1e10);
  }
  EXPECT_TRUE(host.take().empty());
  struct Refused {
    const char* what;
    NtuInlets in;
    double QDot, dT_pp, UA;
    const char* message;
  } cases[] = {
      {"negative pinch", in, kUnused, -1.0, kUnused, "Given value of dT_pp (=-1.000000e+00) cannot be negative"},
      {"UA given as well", in, kUnused, 2.0, 5.0, "Given value of UA (=5.000000e+00) must be"},
      {"no pressure", {0.0, in.h0, in.mDot0, 1e5, in.h1, in.mDot1}, kUnused, 2.0, kUnused,
       "The inlet pressure pIn_0 of the medium"},
      {"NaN enthalpy", {1e5, NAN, in.mDot0, 1e5, in.h1, in.mDot1}, kUnused, 2.0, kUnused, "must be finite numbers"},
  };
  for (const Refused& c : cases) {
    const NtuOutputs o = computeNtu(byPinch, c.in, c.QDot, c.dT_pp, c.UA);
    const auto texts = host.take();
    EXPECT_TRUE(korvella::test::textsContain(texts, c.message)) << c.what;
    if (std::string(c.what) == "UA given as well") continue;  // reported, but computed
    EXPECT_EQ(o.QDot, -1.0) << c.what;
    EXPECT_EQ(o.side[0].TOut, -1.0) << c.what;
    EXPECT_EQ(o.QDotZone[0], -1e10) << c.what;
  }
  // A valid call after refused ones computes afresh.
  const NtuOutputs again = computeNtu(byPinch, in, kUnused, 2.0, kUnused);
  EXPECT_NEAR(again.dT_pp, 2.0, 1e-6);
  Korvella_NTU_destroyExternalObject(byPinch);

  // Objects that are not there answer like any failure: -1 in every result
  // (-1e10 is only the marker of an unused input); a destroyed one also says so.
  for (void* gone : {static_cast<void*>(nullptr), byPinch}) {
    const NtuOutputs none = computeNtu(gone, in, kUnused, 2.0, kUnused);
    EXPECT_EQ(none.side[1].pOut, -1.0);
    EXPECT_EQ(none.QDot, -1.0);
    EXPECT_EQ(none.dT_pp, -1.0);
    EXPECT_EQ(none.UA, -1.0);
    EXPECT_EQ(none.QDotZone[0], -1e10);
    EXPECT_EQ(none.callCount, -1.0);
    EXPECT_EQ(korvella::test::textsContain(host.take(), "already deleted"), gone != nullptr);
  }
}

}  // namespace
