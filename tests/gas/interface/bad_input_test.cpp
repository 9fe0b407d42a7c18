// Inputs the input rule refuses, through the routes of the gas and moist-air
// family: functions by name, on objects, block calls and the psychrometric
// functions. Each gives the failure value with an error-level message naming
// the medium; valid rows keep the values of ideal-gas relations computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gas/moist_air_reference.h"
#include "korvella/korvella.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRefused = -1;
constexpr const char* kMoistAir = "KORVELLA.MOISTAIR";

void expectRefusal(double value, RecordingContext& context, const char* medium, double failure = kRefused) {
  EXPECT_EQ(value, failure);
  const std::vector<std::string> texts = context.take();
  EXPECT_TRUE(textsContain(texts, "Korvella-Error(")) << (texts.empty() ? "no message" : texts[0]);
  EXPECT_TRUE(textsContain(texts, std::string("\"") + medium + "\"")) << (texts.empty() ? "" : texts[0]);
}

TEST(GasBadInput, MoistAirStatesThroughEveryRoute) {
  RecordingContext context;
  struct Row {
    double p, T, xi;
    bool refused;
  };
  const Row rows[] = {
      {1e5, 300, 0.01, false}, {1.3e5, 310, 0.05, false},  // unsaturated; with fog
      {1e5, 300, -0.1, true},  {1e5, 300, 1.1, true},     {1e5, 300, kNaN, true},
      {-1e5, 300, 0.01, true}, {0, 300, 0.01, true},      {1e5, 0, 0.01, true},   {1e5, -20, 0.01, true},
  };
  const double created[1] = {0.01};
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, created, 2, 1, "air");
  ASSERT_NE(object, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.p) + " " + std::to_string(r.T) + " " + std::to_string(r.xi));
    const double xi[1] = {r.xi};
    const double byName = Korvella_GasFunctions_density_pTxi(r.p, r.T, xi, kMoistAir, 2, 1);
    const double onObject = Korvella_GasObjectFunctions_density_pTxi(r.p, r.T, xi, object);
    double cp = 0, cv = 0, beta = 0, w = 0;
    Korvella_Gas_simpleCondensingProperties_pTxi(r.p, r.T, xi, object, &cp, &cv, &beta, &w);
    if (r.refused) {
      for (double value : {byName, onObject, cp, w}) EXPECT_EQ(value, kRefused);
      const std::vector<std::string> texts = context.take();
      // By name and on the object; the object's block asks the state it
      // just refused and adds no message.
      EXPECT_EQ(texts.size(), 2u);
      for (const std::string& t : texts) EXPECT_NE(t.find("Korvella-Error("), std::string::npos) << t;
      EXPECT_TRUE(textsContain(texts, "\"KORVELLA.MOISTAIR\""));
    } else {
      const MoistAirReference reference{r.p, r.T, r.xi / (1 - r.xi)};
      EXPECT_NEAR(byName, reference.d(), 1e-9 * reference.d());
      EXPECT_NEAR(onObject, reference.d(), 1e-9 * reference.d());
      EXPECT_GT(cp, 1000);
      EXPECT_TRUE(context.take().empty());
    }
  }
  Korvella_Gas_destroyExternalObject(object);
}

// A host asks one state for several values, through the complete and the
// simple step in turn, and asks again while its solver stays there: a
// refused state is reported once per route until a valid state comes.
TEST(GasBadInput, ARefusedStateAskedForSeveralValuesIsReportedOnce) {
  RecordingContext context;
  const double created[1] = {0.01};
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, created, 2, 1, "air");
  ASSERT_NE(object, nullptr);
  const double xi[1] = {0.01};
  struct Route {
    const char* name;
    std::function<std::vector<double>(double p, double b)> values;
    double valid;  // the second input of a valid state
  };
  const Route routes[] = {
      {"(p,T) by name",
       [&](double p, double T) {
         return std::vector<double>{Korvella_GasFunctions_density_pTxi(p, T, xi, kMoistAir, 2, 1),
                                    Korvella_GasFunctions_specificEnthalpy_pTxi(p, T, xi, kMoistAir, 2, 1),
                                    Korvella_GasFunctions_specificIsobaricHeatCapacity_pTxi(p, T, xi, kMoistAir, 2, 1),
                                    Korvella_GasFunctions_specificEntropy_pTxi(p, T, xi, kMoistAir, 2, 1)};
       },
       300.0},
      {"(p,h) by name",
       [&](double p, double h) {
         return std::vector<double>{Korvella_GasFunctions_temperature_phxi(p, h, xi, kMoistAir, 2, 1),
                                    Korvella_GasFunctions_density_phxi(p, h, xi, kMoistAir, 2, 1)};
       },
       3e4},
      {"(p,T) on an object",
       [&](double p, double T) {
         double cp = 0, cv = 0, beta = 0, w = 0;
         Korvella_Gas_simpleCondensingProperties_pTxi(p, T, xi, object, &cp, &cv, &beta, &w);
         return std::vector<double>{Korvella_GasObjectFunctions_density_pTxi(p, T, xi, object), cp, w,
                                    Korvella_GasObjectFunctions_specificEnthalpy_pTxi(p, T, xi, object)};
       },
       300.0},
  };
  struct Refused {
    double p;
    double b;  // the second input: T or h
  };
  for (const Route& route : routes) {
    for (const Refused refused : {Refused{-1e5, route.valid}, Refused{1e5, kNaN}}) {
      SCOPED_TRACE(std::string(route.name) + " p=" + std::to_string(refused.p) + " b=" + std::to_string(refused.b));
      for (int round = 0; round < 2; ++round) {
        for (int pass = 0; pass < 3; ++pass)
          for (double v : route.values(refused.p, refused.b)) EXPECT_EQ(v, kRefused);
        const std::vector<std::string> texts = context.take();
        ASSERT_EQ(texts.size(), 1u) << texts[0];
        EXPECT_TRUE(textsContain(texts, "\"KORVELLA.MOISTAIR\""));
        // A valid state in between: the refusal is news again after it.
        for (double v : route.values(1e5, route.valid)) EXPECT_GT(std::fabs(v - kRefused), 1e-9);
        EXPECT_TRUE(context.take().empty());
      }
    }
  }
  Korvella_Gas_destroyExternalObject(object);
}

TEST(GasBadInput, CompositionsOfThreeComponentsAndAtCreation) {
  RecordingContext context;
  // Each given fraction lies in [0, 1] but the implied last one is -0.3.
  const char* exhaust = "NASA.H2O|NASA.N2|NASA.O2";
  const double xi[2] = {0.7, 0.6};
  expectRefusal(Korvella_GasFunctions_density_pTxi(1e5, 300, xi, exhaust, 3, 1), context, exhaust);
  // Objects are not made for refused compositions.
  for (double bad : {1.5, -0.5}) {
    const double x[1] = {bad};
    EXPECT_EQ(Korvella_Gas_createExternalObject(kMoistAir, 0, x, 2, 1, "air"), nullptr);
    EXPECT_TRUE(textsContain(context.take(), "mass fraction xi[0] of the medium \"KORVELLA.MOISTAIR\""));
  }
  // An object of a valid composition refuses a bad one in every call.
  const double valid[1] = {0.02}, negative[1] = {-0.5};
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, valid, 2, 1, "air");
  ASSERT_NE(object, nullptr);
  expectRefusal(Korvella_GasObjectFunctions_specificEnthalpy_pTxi(1e5, 300, negative, object), context, kMoistAir);
  double humRatio = 0;
  Korvella_Gas_humRatioxidg_xi_(negative, object, &humRatio, nullptr);
  expectRefusal(humRatio, context, kMoistAir);
  Korvella_Gas_destroyExternalObject(object);
}

// Fractions a hair outside [0, 1], within the slack the input rule allows,
// are states of the bound: Dalton's partial pressures are not negative and
// add up to p.
TEST(GasBadInput, FractionsWithinTheSlackGiveNoNegativePartialPressure) {
  RecordingContext context;
  const char* gas = "NASA.N2|NASA.O2|NASA.CO2";
  const double start[2] = {0.7, 0.2};
  void* object = Korvella_Gas_createExternalObject(gas, 0, start, 3, -1, "flue gas");
  ASSERT_NE(object, nullptr);
  const double rows[][2] = {{1 + 5e-13, 0}, {0.5, 0.5 + 5e-13}, {1 + 5e-13, -5e-13}, {-5e-13, 1}};
  const double p = 1e5;
  for (const auto& xi : rows) {
    SCOPED_TRACE(testing::Message() << xi[0] << ", " << xi[1]);
    double sum = 0;
    for (int n = 0; n < 3; ++n) {
      const double pn = Korvella_GasObjectFunctions_partialPressure_pTxin(p, 300, xi, n, object);
      EXPECT_GE(pn, 0.0) << "component " << n;
      sum += pn;
    }
    EXPECT_NEAR(sum, p, 1e-9 * p);
  }
  EXPECT_TRUE(context.take().empty());
  Korvella_Gas_destroyExternalObject(object);
}

TEST(GasBadInput, HumidityInputs) {
  RecordingContext context;
  const double p = 1e5, T = 300;
  const double ps = MoistAirReference::saturationPressure(T);
  const double x50 = MoistAirReference::Ra / MoistAirReference::Rw * 0.5 * ps / (p - 0.5 * ps);
  EXPECT_NEAR(Korvella_MoistAirFunctions_humidityRatio_pTphi(p, T, 50, kMoistAir, 2, 1), x50, 1e-9 * x50);
  EXPECT_EQ(Korvella_MoistAirFunctions_humidityRatio_pTphi(p, T, 0, kMoistAir, 2, 1), 0);
  EXPECT_TRUE(context.take().empty());
  // A negative relative humidity gave a negative humidity ratio.
  expectRefusal(Korvella_MoistAirFunctions_humidityRatio_pTphi(p, T, -5, kMoistAir, 2, 1), context, kMoistAir);
  expectRefusal(Korvella_MoistAirFunctions_humidityRatio_pTphi(-p, T, 50, kMoistAir, 2, 1), context, kMoistAir);
  const double dry[1] = {0.0};
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, dry, 2, 1, "air");
  ASSERT_NE(object, nullptr);
  expectRefusal(Korvella_MoistAirObjectFunctions_humidityRatio_pTphi(p, T, -5, object), context, kMoistAir);
  // The chart functions answer -1e30.
  expectRefusal(Korvella_GasObjectFunctions_dewTemperature_pTphixidg(p, T, -5, nullptr, object), context, kMoistAir,
                -1e30);
  double xi[1] = {0};
  Korvella_Gas_xi_humRatioxidg_(-0.01, nullptr, object, xi);
  expectRefusal(xi[0], context, kMoistAir);
  // A refused reference temperature of Y keeps the one in use: a new state
  // has the Y of an object on the first reference.
  Korvella_MoistAir_setYReference_T(-5, object);
  const std::vector<std::string> texts = context.take();
  EXPECT_TRUE(textsContain(texts, "Korvella-Error(")) << (texts.empty() ? "no message" : texts[0]);
  EXPECT_TRUE(textsContain(texts, "reference temperature of the medium \"KORVELLA.MOISTAIR\" is -5"));
  const double humid[1] = {0.01};
  void* first = Korvella_Gas_createExternalObject(kMoistAir, 0, dry, 2, 1, "air");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Korvella_MoistAir_Y_pTxi(p, T + 1, humid, object), Korvella_MoistAir_Y_pTxi(p, T + 1, humid, first));
  Korvella_Gas_destroyExternalObject(first);
  EXPECT_TRUE(context.take().empty());
  Korvella_Gas_destroyExternalObject(object);
}

// An object on its medium's default composition reads no dry-gas fractions,
// so a host may hand it a placeholder of one entry. A refused humidity call is
// remembered with the fractions the host passed, none here, not with the
// model's count of dry components (two for exhaust gas, whose water is no
// condensing component: every humidity call is refused).
TEST(GasBadInput, HumidityInputsOfAnObjectOnTheDefaultComposition) {
  RecordingContext context;
  void* object = Korvella_Gas_createExternalObject("KorvellaXTR.ExhaustGas", 0, nullptr, 1, 0, "exhaust");
  ASSERT_NE(object, nullptr);
  const std::vector<double> placeholder(1, 0.5);
  const double p = 1e5, T = 320;
  for (double phi : {50.0, -5.0, kNaN, 50.0}) {
    EXPECT_EQ(Korvella_MoistAir_humRatio_pTphixidg(p, T, phi, placeholder.data(), object), -1e30) << phi;
    EXPECT_TRUE(textsContain(context.take(), "No condensing component")) << phi;
    // The same call again is refused once more, without a second message.
    EXPECT_EQ(Korvella_MoistAir_humRatio_pTphixidg(p, T, phi, placeholder.data(), object), -1e30) << phi;
    EXPECT_TRUE(context.take().empty()) << phi;
  }
  Korvella_Gas_destroyExternalObject(object);
}

}  // namespace
