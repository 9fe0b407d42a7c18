// Inputs the input rule refuses in the real-mixture family: the composition
// and its type at creation, and the composition vector of a request, which
// must add up to 1. Valid rows keep the model's independent values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "realmixture/realmixture_fixture.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

void* create(const double* xi, int xiType) {
  return Korvella_RealMixture_createExternalObject_errorInterface(kMoistAir, 2, 0, xi, xiType, "probe", 0,
                                                                  recordFormatMessage, recordFormatError, nullptr,
                                                                  nullptr);
}

// Density and enthalpy of a request at (p, T) with the composition (xa0, xa1)
// of the given type.
void request(void* object, int type, double xa0, double xa1, double p, double T, double* values) {
  const double xa[2] = {xa0, xa1};
  const int ids[2] = {KORVELLA_REALMIXTURE_DENSITY, KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY};
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, type, xa, object, 0, p, T, 2, ids, values);
}

TEST(RealMixtureBadInput, CompositionAndTypeAtCreation) {
  RecordingContext context;
  struct Case {
    std::vector<double> xi;
    int xiType;
    const char* message;  // nullptr: the object is made
  };
  const Case cases[] = {
      {{0.01, 0.99}, KORVELLA_REALMIXTURE_MASS_FRACTIONS, nullptr},
      {{1.0, 99.0}, 3, nullptr},  // masses
      {{0.01, 0.99}, 0, "composition type 0"},
      {{0.01, 0.99}, 9, "composition type 9"},
      {{0.3, 0.3}, KORVELLA_REALMIXTURE_MASS_FRACTIONS, "add up to 0.6"},
      {{0.0, 0.0}, KORVELLA_REALMIXTURE_MASS_FRACTIONS, "add up to 0;"},
      {{-0.5, 1.5}, 2, "mole fraction xi[0]"},
      {{-1.0, 99.0}, 3, "component mass"},
      {{0.0, 0.0}, 4, "are all 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xiType) + " " + std::to_string(c.xi[0]) + " " + std::to_string(c.xi[1]));
    void* object = create(c.xi.data(), c.xiType);
    const std::vector<std::string> texts = context.take();
    if (!c.message) {
      EXPECT_NE(object, nullptr);
      EXPECT_TRUE(texts.empty()) << texts[0];
    } else {
      EXPECT_EQ(object, nullptr);
      EXPECT_TRUE(textsContain(texts, "Korvella-Error(probe, ")) << (texts.empty() ? "" : texts[0]);
      EXPECT_TRUE(textsContain(texts, c.message)) << (texts.empty() ? "" : texts[0]);
      EXPECT_TRUE(textsContain(texts, kMoistAir));
    }
    Korvella_RealMixture_destroyExternalObject(object);
  }
}

TEST(RealMixtureBadInput, RequestCompositionsAddUpToOne) {
  RecordingContext context;
  const double xi[2] = {0.01, 0.99};
  void* object = create(xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS);
  ASSERT_NE(object, nullptr);
  const int ids[2] = {KORVELLA_REALMIXTURE_DENSITY, KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY};
  struct Case {
    double xa0, xa1;
    double rho;  // -1: refused
  };
  // 1.20064061 kg/m3: computed for this model from the published coefficients.
  const Case cases[] = {{0.005, 0.995, 1.20064061}, {0.3, 0.3, -1}, {0.0, 0.0, -1}, {0.005, 0.995 + 1e-6, -1},
                        {0.005, 0.995, 1.20064061}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xa0) + " " + std::to_string(c.xa1));
    const double xa[2] = {c.xa0, c.xa1};
    double values[2] = {0, 0};
    Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object, 0, 101325, 293.15, 2, ids, values);
    const std::vector<std::string> texts = context.take();
    if (c.rho < 0) {
      EXPECT_EQ(values[0], -1);
      EXPECT_EQ(values[1], -1);
      EXPECT_TRUE(textsContain(texts, "Korvella-Error(probe, Korvella_RealMixture_getMixtureProperties_x1x2xa"))
          << (texts.empty() ? "" : texts[0]);
      EXPECT_TRUE(textsContain(texts, "must add up to 1"));
    } else {
      EXPECT_NEAR(values[0], c.rho, 1e-8 * c.rho);
      EXPECT_TRUE(texts.empty()) << texts[0];
    }
  }
  Korvella_RealMixture_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

// A request's composition is read as the type it is given in: the same air as
// mole fractions, masses or amounts answers what its mass fractions answer
// (read as mass fractions, 1 % water by mole is 0.62 % by mass: 0.4 % off in
// density), and a type the family does not know is refused.
TEST(RealMixtureBadInput, RequestCompositionIsReadAsItsType) {
  RecordingContext context;
  const double xi[2] = {0.01, 0.99};
  void* object = create(xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS);
  ASSERT_NE(object, nullptr);
  const int ids[2] = {KORVELLA_REALMIXTURE_DENSITY, KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY};
  // 1 % water by mole; published molar masses of water and dry air (kg/mol).
  const double Mw = 0.018015268, Ma = 0.02896546, x = 0.01;
  const double w = x * Mw / (x * Mw + (1 - x) * Ma);
  struct Case {
    int type;
    double xa0, xa1;
  };
  const Case cases[] = {{KORVELLA_REALMIXTURE_MASS_FRACTIONS, w, 1 - w},
                        {KORVELLA_REALMIXTURE_MOLE_FRACTIONS, x, 1 - x},
                        {KORVELLA_REALMIXTURE_MASSES, 2 * x * Mw, 2 * (1 - x) * Ma},
                        {KORVELLA_REALMIXTURE_AMOUNTS, 3 * x, 3 * (1 - x)}};
  double reference[2] = {0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const double xa[2] = {c.xa0, c.xa1};
    double values[2] = {0, 0};
    Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, c.type, xa, object, 0, 101325, 293.15, 2, ids, values);
    const std::vector<std::string> texts = context.take();
    EXPECT_TRUE(texts.empty()) << texts[0];
    if (c.type == KORVELLA_REALMIXTURE_MASS_FRACTIONS) {
      reference[0] = values[0];
      reference[1] = values[1];
      // Ideal-gas density of the mixture, the real mixture's within 0.1 %.
      EXPECT_NEAR(values[0], 101325 * (x * Mw + (1 - x) * Ma) / (8.314462618 * 293.15), 1e-3 * values[0]);
    } else {
      // The model's molar-mass ratio agrees with the published one to 2e-4.
      EXPECT_NEAR(values[0], reference[0], 1e-5 * reference[0]);
      EXPECT_NEAR(values[1], reference[1], 10.0);
    }
  }
  for (int type : {0, 5, -1}) {
    SCOPED_TRACE(type);
    const double xa[2] = {w, 1 - w};
    double values[2] = {0, 0};
    Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, type, xa, object, 0, 101325, 293.15, 2, ids, values);
    EXPECT_EQ(values[0], -1);
    EXPECT_EQ(values[1], -1);
    EXPECT_TRUE(textsContain(context.take(), "composition type " + std::to_string(type)));
  }
  double values[2] = {0, 0};
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, KORVELLA_REALMIXTURE_MASSES, nullptr, object, 0, 101325,
                                                   293.15, 2, ids, values);
  EXPECT_EQ(values[0], -1);
  EXPECT_TRUE(textsContain(context.take(), "was not given"));
  Korvella_RealMixture_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

// The input rule lets a fraction through that rounding put a hair outside
// [0, 1]; a water fraction just below 0 is dry air, not a refused state.
TEST(RealMixtureBadInput, WaterFractionRoundedBelowZeroIsDryAir) {
  RecordingContext context;
  const double xi[2] = {0.01, 0.99};
  void* object = create(xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS);
  ASSERT_NE(object, nullptr);
  struct Case {
    int type;
    double xa0, xa1;
    bool refused;
  };
  const Case cases[] = {{KORVELLA_REALMIXTURE_MASS_FRACTIONS, 0.0, 1.0, false},
                        {KORVELLA_REALMIXTURE_MASS_FRACTIONS, -1e-13, 1.0 + 1e-13, false},
                        {KORVELLA_REALMIXTURE_MOLE_FRACTIONS, -1e-13, 1.0 + 1e-13, false},
                        {KORVELLA_REALMIXTURE_MASS_FRACTIONS, -2e-12, 1.0 + 2e-12, true}};
  for (double T : {250.0, 293.15}) {
    double dry[2] = {0, 0};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(T) + " K, type " + std::to_string(c.type) + ", " + std::to_string(c.xa0));
      double values[2] = {0, 0};
      request(object, c.type, c.xa0, c.xa1, 101325, T, values);
      const std::vector<std::string> texts = context.take();
      if (c.refused) {
        EXPECT_EQ(values[0], -1);
        EXPECT_TRUE(textsContain(texts, "it must lie in [0, 1]")) << (texts.empty() ? "" : texts[0]);
        continue;
      }
      EXPECT_TRUE(texts.empty()) << texts[0];
      if (c.xa0 == 0.0) {
        dry[0] = values[0];
        dry[1] = values[1];
        // Dry air near the ideal gas at 1 atm (R of the 2000 equation).
        EXPECT_NEAR(values[0], 101325 / (287.117 * T), 2e-3 * values[0]);
      }
      EXPECT_EQ(values[0], dry[0]);
      EXPECT_EQ(values[1], dry[1]);
    }
  }
  Korvella_RealMixture_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

// Component masses are any finite non-negative numbers: masses near the
// largest double, whose sum is infinite, keep their ratio.
TEST(RealMixtureBadInput, MassesNearTheLargestDoubleKeepTheirRatio) {
  RecordingContext context;
  const double xi[2] = {0.01, 0.99};
  void* object = create(xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS);
  ASSERT_NE(object, nullptr);
  struct Case {
    double m0, m1;  // kg
  };
  const Case cases[] = {{1e308, 1e308}, {1.5e308, 0.5e308}, {1e-320, 3e-320}, {0.0, 1.7e308}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.m0) + " " + std::to_string(c.m1));
    // The ratio formed without the sum, as a host would.
    const double w = c.m0 == 0.0 ? 0.0 : 1.0 / (1.0 + c.m1 / c.m0);
    double byFractions[2] = {0, 0}, byMasses[2] = {0, 0};
    request(object, KORVELLA_REALMIXTURE_MASS_FRACTIONS, w, 1.0 - w, 101325, 293.15, byFractions);
    request(object, KORVELLA_REALMIXTURE_MASSES, c.m0, c.m1, 101325, 293.15, byMasses);
    EXPECT_GT(byFractions[0], 0.0);
    EXPECT_NEAR(byMasses[0], byFractions[0], 1e-12 * byFractions[0]);
    EXPECT_NEAR(byMasses[1], byFractions[1], 1e-9 * std::fabs(byFractions[1]));
  }
  EXPECT_TRUE(context.take().empty());
  Korvella_RealMixture_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

// A host asks each value in a call of its own and asks again while its
// solver stays at a state: a failed state is reported once, and a state
// asked again answers what a fresh object answers there.
TEST(RealMixtureBadInput, AFailedStateAskedAgainIsReportedOnce) {
  RecordingContext context;
  const double xi[2] = {0.01, 0.99};
  void* object = create(xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS);
  ASSERT_NE(object, nullptr);
  struct State {
    double p, T, xa0, xa1;
  };
  auto ask = [](void* o, const State& s, int id) {
    const double xa[2] = {s.xa0, s.xa1};
    double value = 0;
    Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, o, 0, s.p, s.T, 1, &id, &value);
    return value;
  };
  const int ids[2] = {KORVELLA_REALMIXTURE_DENSITY, KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY};
  const State valid{101325, 293.15, 0.005, 0.995};
  const State other{2e5, 310.0, 0.01, 0.99};
  const State failed[] = {{101325, 3000.0, 0.005, 0.995},  // beyond the equations' range
                          {-1.0, 293.15, 0.005, 0.995},
                          {101325, 293.15, 0.3, 0.3}};  // does not add up to 1
  for (const State& s : failed) {
    SCOPED_TRACE(std::to_string(s.p) + " " + std::to_string(s.T) + " " + std::to_string(s.xa0));
    for (int round = 0; round < 2; ++round) {
      for (int pass = 0; pass < 3; ++pass)
        for (int id : ids) EXPECT_EQ(ask(object, s, id), -1.0);
      const std::vector<std::string> texts = context.take();
      ASSERT_EQ(texts.size(), 1u) << texts[0];
      EXPECT_TRUE(textsContain(texts, "Korvella-Error(probe"));
      EXPECT_GT(ask(object, valid, ids[0]), 0.0);
      EXPECT_TRUE(context.take().empty());
    }
  }
  // A request without a composition vector, asked again; the state asked
  // next with the earlier composition is computed, not read back from it.
  for (int round = 0; round < 2; ++round) {
    for (int pass = 0; pass < 3; ++pass) {
      double value = 0;
      Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, nullptr, object, 0, 101325, 293.15, 1, ids, &value);
      EXPECT_EQ(value, -1.0);
    }
    EXPECT_EQ(context.take().size(), 1u);
    EXPECT_GT(ask(object, valid, ids[0]), 0.0);
    EXPECT_TRUE(context.take().empty());
  }
  // Values read back for a repeated state are those of the state: against a
  // fresh object at each state, in an order that returns to earlier ones.
  for (const State& s : {valid, other, valid, valid, other}) {
    void* fresh = create(xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS);
    ASSERT_NE(fresh, nullptr);
    for (int id : ids) EXPECT_EQ(ask(object, s, id), ask(fresh, s, id)) << id;
    Korvella_RealMixture_destroyExternalObject(fresh);
  }
  EXPECT_TRUE(context.take().empty());
  Korvella_RealMixture_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

}  // namespace
