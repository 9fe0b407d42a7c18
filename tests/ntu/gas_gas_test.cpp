// Two constant-cp gases: the zone model must reproduce the closed-form
// effectiveness-NTU solution for every target and both flow arrangements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ntu/ntu_cache.h"
#include "ntu/ntu_compute.h"
#include "ntu/ntu_test_host.h"

namespace {

using namespace korvella::test;

constexpr double kP = 1e5;
constexpr double kTHot = 400.0, kTCold = 300.0;
constexpr double kMHot = 0.3, kMCold = 0.5;

struct GasGas : ::testing::Test {
  NtuHost host;
  void* air = Korvella_Gas_createExternalObject("Korvella.SimpleDryAir", 0, nullptr, 1, 0, "air");
  double cp = 0.0;
  void SetUp() override {
    ASSERT_NE(air, nullptr);
    // cp of the medium itself, from two enthalpies.
    cp = (h(500.0) - h(250.0)) / 250.0;
  }
  void TearDown() override { Korvella_Gas_destroyExternalObject(air); }
  double h(double T) { return Korvella_GasObjectFunctions_specificEnthalpy_pTxi(kP, T, nullptr, air); }
  void* exchanger(int type) {
    const NtuSide gas{"Gas", "Korvella.SimpleDryAir"};
    return host.create(gas, gas, type);
  }
  NtuInlets inlets(bool counter) { return {kP, h(kTHot), kMHot, kP, h(kTCold), counter ? -kMCold : kMCold}; }
  static double effectiveness(bool counter, double ntu, double cr) {
    if (!counter) return (1.0 - std::exp(-ntu * (1.0 + cr))) / (1.0 + cr);
    const double e = std::exp(-ntu * (1.0 - cr));
    return (1.0 - e) / (1.0 - cr * e);
  }
  // The outlets close the energy balance and lie on the medium's h(T).
  void expectBalanced(const NtuOutputs& o) {
    EXPECT_NEAR(o.side[0].dh * kMHot, -o.QDot, 1e-9 * o.QDot);
    EXPECT_NEAR(o.side[1].dh * kMCold, o.QDot, 1e-9 * o.QDot);
    EXPECT_NEAR(h(o.side[0].TOut), o.side[0].hOut, 1e-6);
    EXPECT_NEAR(h(o.side[1].TOut), o.side[1].hOut, 1e-6);
    EXPECT_DOUBLE_EQ(o.side[0].TIn, kTHot);
    EXPECT_EQ(o.side[0].dp, 0.0);
    EXPECT_EQ(o.nZones, 1.0);
  }
};

TEST_F(GasGas, EveryTargetAgreesWithTheEffectivenessNtuSolution) {
  const double Ch = kMHot * cp, Cc = kMCold * cp, Cmin = std::min(Ch, Cc), Cr = Cmin / std::max(Ch, Cc);
  const double dTmax = kTHot - kTCold;
  for (bool counter : {true, false}) {
    SCOPED_TRACE(counter ? "counter flow" : "parallel flow");
    void* byUA = exchanger(KORVELLA_NTU_GIVEN_UA);
    void* byQ = exchanger(KORVELLA_NTU_GIVEN_QDOT);
    void* byPinch = exchanger(KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T);
    ASSERT_TRUE(byUA && byQ && byPinch);
    const double UA = 250.0;
    const NtuOutputs u = computeNtu(byUA, inlets(counter), kUnused, kUnused, UA);
    EXPECT_NEAR(u.QDot, effectiveness(counter, UA / Cmin, Cr) * Cmin * dTmax, 1e-6 * u.QDot);
    EXPECT_NEAR(u.UA, UA, 1e-6 * UA);
    expectBalanced(u);

    const double Q = 0.4 * Cmin * dTmax;
    const NtuOutputs q = computeNtu(byQ, inlets(counter), Q, kUnused, kUnused);
    const double eps = Q / (Cmin * dTmax);
    const double ntu = counter ? std::log((1.0 - eps * Cr) / (1.0 - eps)) / (1.0 - Cr)
                               : -std::log(1.0 - eps * (1.0 + Cr)) / (1.0 + Cr);
    EXPECT_NEAR(q.QDot, Q, 1e-9 * Q);
    EXPECT_NEAR(q.UA, ntu * Cmin, 1e-6 * ntu * Cmin);
    expectBalanced(q);

    const double pinch = 12.0;
    const NtuOutputs pp = computeNtu(byPinch, inlets(counter), kUnused, pinch, kUnused);
    const double expected = counter ? Cmin * (dTmax - pinch) : (dTmax - pinch) / (1.0 / Ch + 1.0 / Cc);
    EXPECT_NEAR(pp.QDot, expected, 1e-6 * expected);
    EXPECT_NEAR(pp.dT_pp, pinch, 1e-6);
    expectBalanced(pp);
    for (void* o : {byUA, byQ, byPinch}) Korvella_NTU_destroyExternalObject(o);
  }
  EXPECT_TRUE(host.take().empty());
}

// Near the pinch limit UA grows without bound as the heat flow approaches its
// maximum, so a search that settles on the heat flow alone leaves UA (or the
// pinch) well off what was asked for.
TEST_F(GasGas, TargetsNearThePinchLimitAreMetToTheirTolerance) {
  const double Ch = kMHot * cp, Cc = kMCold * cp, Cr = Ch / Cc;
  const double dTmax = kTHot - kTCold;
  for (bool counter : {true, false}) {
    SCOPED_TRACE(counter ? "counter flow" : "parallel flow");
    void* byUA = exchanger(KORVELLA_NTU_GIVEN_UA);
    void* byPinch = exchanger(KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T);
    ASSERT_TRUE(byUA && byPinch);
    for (double pinch : {1.0, 0.1, 0.01, 0.002, 0.0011}) {
      SCOPED_TRACE(pinch);
      // The hot stream has the smaller capacity rate: in counter flow the
      // pinch is at its outlet against the cold inlet, in parallel flow at the
      // common outlet end.
      const double eps = counter ? 1.0 - pinch / dTmax : (1.0 - pinch / dTmax) / (1.0 + Cr);
      const double ntu = counter ? std::log((1.0 - eps * Cr) / (1.0 - eps)) / (1.0 - Cr)
                                 : -std::log(pinch / dTmax) / (1.0 + Cr);
      const double UA = ntu * Ch, Q = eps * Ch * dTmax;
      const NtuOutputs u = computeNtu(byUA, inlets(counter), kUnused, kUnused, UA);
      EXPECT_NEAR(u.UA, UA, 1e-9 * UA);
      EXPECT_NEAR(u.QDot, Q, 1e-9 * Q);
      EXPECT_NEAR(u.dT_pp, pinch, 1e-5 * pinch);
      const NtuOutputs pp = computeNtu(byPinch, inlets(counter), kUnused, pinch, kUnused);
      // A pinch is met to 1e-9 of itself or to 1e-11 of the temperatures it is
      // the difference of, whichever is coarser.
      EXPECT_NEAR(pp.dT_pp, pinch, std::max(1e-9 * pinch, 1e-11 * kTHot));
      EXPECT_NEAR(pp.QDot, Q, 1e-9 * Q);
      EXPECT_NEAR(pp.UA, UA, 1e-5 * UA);
    }
    // NTU -> 0: the heat flow is a few hundred ulps of the enthalpy flows it is
    // the difference of, so UA can be met only to their resolution; that is
    // still an answer, not a failed search.
    const double tinyUA = 1e-6, tinyQ = effectiveness(counter, tinyUA / Ch, Cr) * Ch * dTmax;
    const NtuOutputs t = computeNtu(byUA, inlets(counter), kUnused, kUnused, tinyUA);
    EXPECT_NEAR(t.QDot, tinyQ, 1e-5 * tinyQ);
    EXPECT_NEAR(t.UA, tinyUA, 1e-5 * tinyUA);
    for (void* o : {byUA, byPinch}) Korvella_NTU_destroyExternalObject(o);
  }
  EXPECT_TRUE(host.take().empty());
}

// Equal streams whose mass flows differ in their last digits, as a host's
// solver hands them over: the heat flow is the balanced one, and the two
// sides' enthalpy-flow changes, equal to the same relative tolerance, are not
// reported as an unbalanced exchanger.
TEST_F(GasGas, BalancedCounterFlowWithMassFlowsARoundingApart) {
  void* byUA = exchanger(KORVELLA_NTU_GIVEN_UA);
  ASSERT_NE(byUA, nullptr);
  const double UA = 250.0, C = kMHot * cp, ntu = UA / C;
  for (double r : {0.0, 1e-13, 3e-13, 1e-12, 2e-12, 5e-12, 2e-11}) {
    SCOPED_TRACE(r);
    const NtuInlets in{kP, h(kTHot), kMHot, kP, h(kTCold), -kMHot * (1.0 + r)};
    const NtuOutputs u = computeNtu(byUA, in, kUnused, kUnused, UA);
    EXPECT_NEAR(u.QDot, ntu / (1.0 + ntu) * C * (kTHot - kTCold), 1e-9 * u.QDot);
    EXPECT_NEAR(u.UA, UA, 1e-9 * UA);
    EXPECT_TRUE(host.take().empty());
  }
  Korvella_NTU_destroyExternalObject(byUA);
}

TEST_F(GasGas, RepeatedInputsComputeNothingAndTargetsAreCheckedBeforeUse) {
  void* object = exchanger(KORVELLA_NTU_GIVEN_UA);
  ASSERT_NE(object, nullptr);
  const NtuOutputs first = computeNtu(object, inlets(true), kUnused, kUnused, 300.0);
  const NtuOutputs again = computeNtu(object, inlets(true), kUnused, kUnused, 300.0);
  EXPECT_EQ(first.callCount, 1.0);
  EXPECT_EQ(again.callCount, 1.0);
  EXPECT_EQ(again.QDot, first.QDot);
  EXPECT_EQ(again.side[1].TOut, first.side[1].TOut);
  // A new target recomputes with the stored inlets.
  EXPECT_EQ(computeNtu(object, inlets(true), kUnused, kUnused, 200.0).callCount, 2.0);
  // No flow on side 1: floored at 1e-5 kg/s, and the arrangement is parallel.
  NtuInlets still = inlets(true);
  still.mDot1 = 0.0;
  const NtuOutputs none = computeNtu(object, still, kUnused, kUnused, 300.0);
  EXPECT_NEAR(none.side[1].dh * 1e-5, none.QDot, 1e-9 * none.QDot);
  EXPECT_EQ(static_cast<NTU_Cache*>(object)->flowArrangement, NTU_PARALLEL_FLOW);
  Korvella_NTU_destroyExternalObject(object);
}

}  // namespace
