// Reference states of a pure-gas record: what each state makes zero or
// absolute, its range test, the data it needs and how states replace each other.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gas/pure_gas_model.h"
#include "pure_gas_fixture.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

double h(PureGasModel* m, double T) { return m->specificEnthalpy(m, T); }
double s(PureGasModel* m, double p, double T) { return m->specificEntropy(m, p, T); }

// A record with simple water's correlations whose range and data the cases vary.
PureGas water(CallbackFunctions* context) { return buildOne("KORVELLA.SIMPLEWATER", context); }

TEST(ReferenceStates, WhatEachStateFixes) {
  RecordingContext context;
  struct Case {
    int state;
    double Tref, pref;
    bool enthalpyZero;   // ideal gas h(Tref) = 0 (states 3, 5)
    bool saturatedZero;  // saturated liquid at Tref: h = dh_v and s(p_s) = dh_v/Tref (states 2, 4)
    bool formation;      // h(298.15) = h_formation (state 1)
    bool absolute;       // s(pref, 298.15) = s0_ref (states 1, 6)
  };
  const Case cases[] = {
      {1, 298.15, 1e5, false, false, true, true},   {2, 273.15, 1e5, false, true, false, false},
      {3, 273.15, 1e5, true, false, false, false},  {4, 298.15, 101300, false, true, false, false},
      {5, 298.15, 101300, true, false, false, false}, {6, 298.15, 101300, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    PureGas m = water(context);
    ASSERT_TRUE(m);
    PureGasModel* g = m.get();
    // Read before an offset is applied, so that the state 6 check below can show that fixing the
    // absolute entropy leaves the enthalpy untouched.
    const double h298 = h(g, 298.15);
    g->SetReferenceState(c.state, g, context);
    EXPECT_EQ(g->referenceState, c.state);
    if (c.enthalpyZero) {
      EXPECT_NEAR(h(g, c.Tref), 0.0, 1e-8);
      EXPECT_NEAR(s(g, c.pref, c.Tref), 0.0, 1e-10);
    }
    if (c.saturatedZero) {
      // The record describes the vapour, which lies above the liquid by the heat of evaporation.
      // With the liquid at zero the vapour therefore has h = dh_v at Tref, and s = dh_v/Tref at
      // the vapour pressure rather than at pref.
      const double dhv = g->enthalpyOfVaporization(g, c.Tref);
      EXPECT_NEAR(h(g, c.Tref), dhv, 1e-8);
      EXPECT_NEAR(s(g, g->vaporPressure(g, c.Tref), c.Tref), dhv / c.Tref, 1e-9);
    }
    if (c.formation) {
      EXPECT_NEAR(h(g, 298.15), g->h_formation, 1e-7);
    }
    if (c.absolute) {
      EXPECT_NEAR(s(g, c.pref, 298.15), g->s0_ref(g, 298.15), 1e-9);
    }
    if (c.state == 6) {
      EXPECT_EQ(h(g, 298.15), h298);
    }
    // States are relative: applying one again changes nothing.
    const double hOffset = g->h_offset;
    const double sOffset = g->s_offset;
    g->SetReferenceState(c.state, g, context);
    EXPECT_NEAR(g->h_offset, hOffset, 1e-8);
    EXPECT_NEAR(g->s_offset, sOffset, 1e-10);
  }
  // Neither the first nor the repeated application of the six states may report anything.
  EXPECT_TRUE(context.take().empty());
}

TEST(ReferenceStates, RangeAndMissingData) {
  RecordingContext context;
  const std::string range = "The reference point temperature of SIMPLEWATER is not within the range of validity";
  struct Case {
    const char* label;
    double Tmax;
    int state;
    void (*prepare)(PureGasModel*);
    const char* message;  // nullptr: applied without message
  };
  // Rows with an empty label continue the labelled row above. States 1, 4, 5 and 6 refer to 298.15
  // K, beyond 280 + 1 K; states 2 and 3 refer to 273.15 K and pass. T_max 297.15 puts 298.15 on
  // the widened bound itself, which still counts as inside.
  const Case cases[] = {
      {"T_max 280 refuses 298.15 K", 280.0, 1, nullptr, "range"},
      {"", 280.0, 4, nullptr, "range"},
      {"", 280.0, 5, nullptr, "range"},
      {"", 280.0, 6, nullptr, "range"},
      {"T_max 280 accepts 273.15 K", 280.0, 2, nullptr, nullptr},
      {"", 280.0, 3, nullptr, nullptr},
      {"the bound is widened by 1 K", 297.15, 5, nullptr, nullptr},
      {"no condensation data", 700.0, 2, [](PureGasModel* m) { m->enthalpyOfVaporization = nullptr; },
       "The specific enthalpy of evaporation of SIMPLEWATER is unknown."},
      {"no saturation pressure", 700.0, 4, [](PureGasModel* m) { m->vaporPressure = nullptr; },
       "The saturation pressure of SIMPLEWATER is unknown."},
      {"a saturation pressure marked unknown", 700.0, 4,
       [](PureGasModel* m) { m->vaporPressure = [](PureGasModel*, double) { return -1e300; }; },
       "The saturation pressure of SIMPLEWATER is unknown."},
      {"no enthalpy of formation", 700.0, 1, [](PureGasModel* m) { m->h_formation = -1e300; },
       "The specific enthalpy of formation of SIMPLEWATER is unknown."},
      {"no absolute entropy", 700.0, 6, [](PureGasModel* m) { m->s0_ref = nullptr; },
       "The absolute specific entropy of SIMPLEWATER is unknown."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " state " + std::to_string(c.state));
    PureGas m = water(context);
    ASSERT_TRUE(m);
    m->T_max = c.Tmax;
    if (c.prepare) c.prepare(m.get());
    // Taken after prepare, so they show the record as the call finds it. Some rows have T_max
    // below 300 K; whatever these two reads report is dropped by the take that follows, leaving
    // just the texts of SetReferenceState.
    const double h0 = h(m.get(), 300.0);
    const double s0 = s(m.get(), 1e5, 300.0);
    context.take();
    m->SetReferenceState(c.state, m.get(), context);
    const auto texts = context.take();
    if (!c.message) {
      EXPECT_TRUE(texts.empty());
      EXPECT_EQ(m->referenceState, c.state);
      continue;
    }
    // One refusal gives one message; the assertion also guards the texts[0] used below.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(contains(texts, std::string(c.message) == "range" ? range : c.message)) << texts[0];
    EXPECT_TRUE(contains(texts, "Korvella-Error(PGM_SetReferenceState)")) << texts[0];
    // A refused state must change nothing, hence exact equality: an offset written before the
    // range and data checks would show up here.
    EXPECT_EQ(h(m.get(), 300.0), h0);
    EXPECT_EQ(s(m.get(), 1e5, 300.0), s0);
    EXPECT_EQ(m->referenceState, 0);
  }
}

TEST(ReferenceStates, NoOpStatesAndReplacement) {
  RecordingContext context;
  PureGas m = water(context);
  ASSERT_TRUE(m);
  // Numbers outside 1 to 6 count as no reference state: offsets and referenceState stay 0, and the
  // take further down shows that nothing is said.
  for (int state : {0, -1, 7}) {
    m->SetReferenceState(state, m.get(), context);
    EXPECT_EQ(m->h_offset, 0.0);
    EXPECT_EQ(m->s_offset, 0.0);
    EXPECT_EQ(m->referenceState, 0);
  }
  // A later state replaces an earlier one.
  m->SetReferenceState(3, m.get(), context);
  // State 5 is laid over state 3, whose zero was at 273.15 K and 1e5 Pa. The new zero must come
  // out at 298.15 K and 101300 Pa, so the earlier offsets may not remain in the sum.
  m->SetReferenceState(5, m.get(), context);
  EXPECT_NEAR(h(m.get(), 298.15), 0.0, 1e-8);
  EXPECT_NEAR(s(m.get(), 101300.0, 298.15), 0.0, 1e-10);
  EXPECT_TRUE(context.take().empty());

  // A saturation pressure of 0 is held at 1e-12 of the reference pressure.
  PureGas zero = water(context);
  zero->vaporPressure = [](PureGasModel*, double) { return 0.0; };
  zero->SetReferenceState(2, zero.get(), context);
  const double R = 8.314459848 / zero->molarMass;
  // The logarithm of p_s/p_ref would be unbounded at 0. Held at 1e-12 of 1e5 Pa, p_s is 1e-7 Pa,
  // where the vapour has s = 2500000/273.15, about 9152.5 J/(kg K); going up to 1e5 Pa adds R
  // ln(1e-12), about -27.63 R.
  EXPECT_NEAR(s(zero.get(), 1e5, 273.15), 2500000.0 / 273.15 + R * std::log(1e-12), 1e-9);
  EXPECT_TRUE(context.take().empty());
}

}  // namespace
