// Reference states of a pure liquid: the offsets after each code give h and
// s the values of the reference state, computed here from the record's own
// vapour data; missing data is reported and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "liquid/liquid_models.h"
#include "support/analytic_pure_liquid.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Molar gas constant in J/(mol K). Divided by the fixture's molar mass 0.05 it gives 166.3 J/(kg
// K).
constexpr double R = 8.314459848;

// Supplies the vapour data, molar mass and enthalpy of formation, so that each of the codes 1 to 6
// finds what it needs; the second test then takes items away one at a time.
AnalyticLiquidParameters vapourLiquid() {
  AnalyticLiquidParameters p;
  p.vapour = true;
  p.molarMass = 0.05;
  p.hf = -4e6;
  return p;
}

struct Expected {
  int code;
  double T;
  double h;  // NAN: unchanged
  double s;
};

// h and s of each code at its temperature, from the fixture's closed forms.
Expected expected(int code, PureLiquidModel* m) {
  // Liquid entropy reached from the gas at p0: change the pressure to saturation, then condense,
  // which takes off dh / T. For ps = 0.1 * p0 the pressure term is -166.3 * ln(0.1) = +382.9. The
  // floor of 1e-12 keeps the logarithm finite when ps is zero.
  auto gasTerms = [&](double T, double p0, bool absolute) {
    const double dh = m->delta_hv(m, T);
    const double ps = m->vaporPressure(m, T);
    const double s0 = absolute ? m->s0_ref(m, T) : 0.0;
    return s0 - dh / T - R / m->molarMass * std::log(std::max(ps / p0, 1e-12));
  };
  // Codes 2 and 4 set h and s of the liquid to zero. The others start from the gas, with p0 = 1e5
  // for codes 1 and 3 and 101300 for 5 and 6. The default branch stands for code 6, so callers
  // must stay within 1 to 6.
  switch (code) {
    case 1: return {1, 298.15, m->hf - m->delta_hv(m, 298.15), gasTerms(298.15, 1e5, true)};
    case 2: return {2, 273.15, 0, 0};
    case 3: return {3, 273.15, -m->delta_hv(m, 273.15), gasTerms(273.15, 1e5, false)};
    case 4: return {4, 298.15, 0, 0};
    case 5: return {5, 298.15, -m->delta_hv(m, 298.15), gasTerms(298.15, 101300, false)};
    default: return {6, 298.15, NAN, gasTerms(298.15, 101300, true)};
  }
}

TEST(LiquidReferenceState, EachCodeGivesItsValuesAndIsIdempotent) {
  RecordingContext context;
  for (int code = 1; code <= 6; ++code) {
    SCOPED_TRACE(code);
    PureLiquidModel* m = makeAnalyticLiquid(vapourLiquid());
    // Offsets that are not zero show that a code replaces what was there instead of relying on a
    // fresh model.
    m->h_offset = 123;
    m->s_offset = -7;
    const Expected e = expected(code, m);
    // Read before the first pass, because code 6 sets the entropy alone and h must keep this
    // value.
    const double hBefore = m->h(m, e.T);
    // The second pass would expose an offset that is added on top of the first.
    for (int pass = 0; pass < 2; ++pass) {
      m->setReferenceState(code, m, context);
      EXPECT_EQ(m->referenceState, code);
      EXPECT_NEAR(m->h(m, e.T), std::isnan(e.h) ? hBefore : e.h, 1e-8 * (1 + std::fabs(hBefore)));
      EXPECT_NEAR(m->s(m, e.T), e.s, 1e-9 * (1 + std::fabs(e.s)));
    }
    EXPECT_TRUE(context.take().empty());
    PureLiquidModel_release(m);
  }
}

TEST(LiquidReferenceState, MissingDataIsReportedAndChangesNothing) {
  struct Case {
    const char* what;
    int code;
    void (*spoil)(PureLiquidModel* m);
    const char* message;  // empty: no message
  };
  // Data can be unknown in several ways: a null function, a molar mass of -1, or -1e300 as a field
  // or as a function's result. Codes outside 1 to 6 are ignored without a message.
  const Case cases[] = {
      {"code 0", 0, nullptr, ""},
      {"code 7", 7, nullptr, ""},
      {"code -1", -1, nullptr, ""},
      {"range ends below 273.15 K", 2, [](PureLiquidModel* m) { m->T_max = 272; },
       "The reference point temperature of ANALYTIC is not within the range of validity [250, "
       "272]."},
      {"no enthalpy of evaporation", 3, [](PureLiquidModel* m) { m->delta_hv = nullptr; },
       "The specific enthalpy of evaporation of ANALYTIC is unknown."},
      {"no vapour pressure", 5, [](PureLiquidModel* m) { m->vaporPressure = nullptr; },
       "The saturation pressure of ANALYTIC is unknown."},
      {"no molar mass", 5, [](PureLiquidModel* m) { m->molarMass = -1; },
       "The molar mass of ANALYTIC is unknown."},
      {"no enthalpy of formation", 1, [](PureLiquidModel* m) { m->hf = -1e300; },
       "The specific enthalpy of formation of ANALYTIC is unknown."},
      {"no absolute entropy", 6, [](PureLiquidModel* m) { m->s0_ref = nullptr; },
       "The absolute specific entropy of ANALYTIC is unknown."},
      {"unknown enthalpy of evaporation value", 3,
       [](PureLiquidModel* m) { m->delta_hv = [](PureLiquidModel*, double) { return -1e300; }; },
       "The specific enthalpy of evaporation of ANALYTIC is unknown."},
      {"unknown vapour pressure value", 1,
       [](PureLiquidModel* m) { m->vaporPressure = [](PureLiquidModel*, double) { return -1e300; }; },
       "The saturation pressure of ANALYTIC is unknown."},
  };
  RecordingContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PureLiquidModel* m = makeAnalyticLiquid(vapourLiquid());
    // Distinct values other than zero, so that a reset would be noticed as well as a new offset.
    m->h_offset = 5;
    m->s_offset = 6;
    if (c.spoil) c.spoil(m);
    m->setReferenceState(c.code, m, context);
    EXPECT_EQ(m->h_offset, 5);
    EXPECT_EQ(m->s_offset, 6);
    EXPECT_EQ(m->referenceState, 0);
    const auto texts = context.take();
    if (*c.message == 0) {
      EXPECT_TRUE(texts.empty());
    } else {
      // Exactly one message: the first missing item ends the attempt.
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_NE(texts[0].find(c.message), std::string::npos) << texts[0];
      EXPECT_NE(texts[0].find("Korvella-Error"), std::string::npos) << texts[0];
    }
    PureLiquidModel_release(m);
  }
}

}  // namespace
