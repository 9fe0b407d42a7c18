// Messages of liquid calls as a simulation host meets them: a call by name
// reports through the message functions in effect at that call, not those
// of the call that made the shared model; a refused state that the host asks
// for several values, again and again, is reported once per route.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "support/recording_context.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

constexpr const char* kBrine = "IIR_SWF.EthyleneGlycol-Water";

// Failures found inside the shared model: the brine's composition beyond
// its range, and an enthalpy below every temperature of the water.
struct ModelFailure {
  const char* what;
  std::function<double(double)> call;
  double first, second;
  const char* valid;  // a call that builds the model without a message
};

TEST(LiquidByNameMessages, ReachTheFunctionsInEffectAtTheCall) {
  const double w[1] = {0.3};
  const ModelFailure failures[] = {
      {"brine beyond its composition range",
       [](double x) {
         const double xi[1] = {x};
         return Korvella_LiquidFunctions_density_Txi(290, xi, kBrine, 2);
       },
       0.9, 0.95, kBrine},
      {"water below every temperature",
       [](double h) { return Korvella_LiquidFunctions_temperature_hxi(h, nullptr, "KORVELLA.WATER", 1); }, -1e9,
       -2e9, "KORVELLA.WATER"},
  };
  for (const ModelFailure& f : failures) {
    SCOPED_TRACE(f.what);
    MessageStateGuard guard;
    Korvella_freeAllMemory();
    int builder = 0, first = 0, second = 0;
    // The model is made by a call while other functions are in effect.
    Korvella_redirectCustomUserErrorFunction(recordCustom, &builder);
    ASSERT_GT(Korvella_LiquidFunctions_density_Txi(290, std::string(f.valid) == kBrine ? w : nullptr, f.valid,
                                                   std::string(f.valid) == kBrine ? 2 : 1),
              0.0);

    Korvella_redirectCustomUserErrorFunction(recordCustom, &first);
    clearRecordedMessages();
    EXPECT_EQ(f.call(f.first), -1.0);
    ASSERT_FALSE(recordedMessages().empty());
    for (const RecordedMessage& m : recordedMessages()) EXPECT_EQ(m.userData, &first) << m.text;

    Korvella_redirectCustomUserErrorFunction(recordCustom, &second);
    clearRecordedMessages();
    EXPECT_EQ(f.call(f.second), -1.0);
    ASSERT_FALSE(recordedMessages().empty());
    for (const RecordedMessage& m : recordedMessages()) EXPECT_EQ(m.userData, &second) << m.text;
  }
  Korvella_freeAllMemory();
}

// A host asks one state for each value it needs and asks again while its
// solver stays there: the refusal is one message per route, and news again
// after a valid state.
TEST(LiquidByNameMessages, ARefusedStateAskedForSeveralValuesIsReportedOnce) {
  RecordingContext context;
  const double created[1] = {0.3};
  void* object = Korvella_Liquid_createExternalObject(kBrine, 0, created, 2, "loop");
  ASSERT_NE(object, nullptr);
  struct Route {
    const char* name;
    std::function<std::vector<double>(double T, const double* xi)> values;
  };
  const Route routes[] = {
      {"by name",
       [](double T, const double* xi) {
         return std::vector<double>{Korvella_LiquidFunctions_density_Txi(T, xi, kBrine, 2),
                                    Korvella_LiquidFunctions_specificIsobaricHeatCapacity_Txi(T, xi, kBrine, 2),
                                    Korvella_LiquidFunctions_dynamicViscosity_Txi(T, xi, kBrine, 2),
                                    Korvella_LiquidFunctions_prandtlNumber_Txi(T, xi, kBrine, 2)};
       }},
      {"on an object",
       [object](double T, const double* xi) {
         return std::vector<double>{Korvella_LiquidObjectFunctions_density_Txi(T, xi, object),
                                    Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(T, xi, object),
                                    Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, xi, object),
                                    Korvella_LiquidObjectFunctions_prandtlNumber_Txi(T, xi, object)};
       }},
  };
  struct Refused {
    double T, xi;
  };
  // (A NaN never equals what a cache holds: it is reported each time.)
  const Refused refusals[] = {{-5.0, 0.3}, {0.0, 0.3}, {290.0, 1.5}, {290.0, -0.2}};
  const double valid[1] = {0.3};
  for (const Route& route : routes) {
    for (const Refused& r : refusals) {
      SCOPED_TRACE(std::string(route.name) + " T=" + std::to_string(r.T) + " xi=" + std::to_string(r.xi));
      const double xi[1] = {r.xi};
      for (int round = 0; round < 2; ++round) {
        for (int pass = 0; pass < 3; ++pass)
          for (double v : route.values(r.T, xi)) EXPECT_EQ(v, -1.0);
        const std::vector<std::string> texts = context.take();
        ASSERT_EQ(texts.size(), 1u) << texts[0];
        EXPECT_TRUE(textsContain(texts, std::string("\"") + kBrine + "\""));
        for (double v : route.values(290.0, valid)) EXPECT_GT(v, 0.0);
        EXPECT_TRUE(context.take().empty());
      }
    }
  }
  Korvella_Liquid_destroyExternalObject(object);
}

}  // namespace

// A component count below 0 names no medium's vector: it was answered -1
// without a word. It is said with the medium and the count; 0 and 1 leave a
// pure liquid's composition to it, as before.
TEST(LiquidByNameMessages, ANegativeComponentCountIsSaidWithTheMedium) {
  RecordingContext context;
  // Water at 293.15 K: 998.21 kg/m3 (IAPWS-95 at 0.1 MPa).
  for (int nc : {0, 1})
    EXPECT_NEAR(Korvella_LiquidFunctions_density_Txi(293.15, nullptr, "KORVELLA.WATER", nc), 998.21, 0.5) << nc;
  EXPECT_TRUE(context.take().empty());
  for (int nc : {-1, -2}) {
    EXPECT_EQ(Korvella_LiquidFunctions_density_Txi(293.15, nullptr, "KORVELLA.WATER", nc), -1.0) << nc;
    const std::vector<std::string> texts = context.take();
    ASSERT_EQ(texts.size(), 1u) << nc;
    EXPECT_NE(texts[0].find("\"KORVELLA.WATER\" is " + std::to_string(nc) + "; it must be at least 0"),
              std::string::npos)
        << texts[0];
  }
}

// An enthalpy no liquid state has (h = 1e30 J/kg gives some 1e26 K) was
// answered with only a warning, which the default mask hides. Far beyond the
// range the host hears of it once, at the default mask; the answer is the
// continuation with the heat capacity at T_max, as documented.
TEST(LiquidByNameMessages, AnEnthalpyFarBeyondTheRangeIsSaidAtTheDefaultMask) {
  MessageStateGuard guard;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
  Korvella_redirectCustomUserErrorFunction(recordCustom, nullptr);
  void* water = Korvella_Liquid_createExternalObject("KORVELLA.WATER", 0, nullptr, 1, "water");
  ASSERT_NE(water, nullptr);
  const double Tmax = Korvella_Liquid_maximalTemperature_xi_(nullptr, water);
  const double hMax = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(Tmax, nullptr, water);
  const double cpMax = Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(Tmax, nullptr, water);
  clearRecordedMessages();
  // Near the range end the excursion is a warning, which the mask hides.
  EXPECT_NEAR(Korvella_LiquidObjectFunctions_temperature_hxi(hMax + 10 * cpMax, nullptr, water), Tmax + 10, 1e-9);
  EXPECT_TRUE(recordedMessages().empty());
  for (double h : {1e30, 2e30}) {
    const double T = Korvella_LiquidObjectFunctions_temperature_hxi(h, nullptr, water);
    EXPECT_NEAR(T, Tmax + (h - hMax) / cpMax, 1e-12 * T);
  }
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].level, 4);
  EXPECT_NE(recordedMessages()[0].text.find("higher than 200 % of T_Max"), std::string::npos)
      << recordedMessages()[0].text;
  Korvella_Liquid_destroyExternalObject(water);
  Korvella_freeAllMemory();
}
