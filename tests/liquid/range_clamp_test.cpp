// Every liquid family outside its temperature range, as a host sees it: the
// values of the limit (h and s continued with the held cp, the slopes of the
// held values 0), one warning for the whole excursion and one error when it
// reaches far out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korvella/liquid.h"
#include "liquid/liquid_registration.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

struct State {
  double d, cp, beta, eta, lambda, h, s, derDensity;
};

State stateAt(void* object, const double* xi, double T) {
  return {Korvella_LiquidObjectFunctions_density_Txi(T, xi, object),
          Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(T, xi, object),
          Korvella_LiquidObjectFunctions_isobaricThermalExpansionCoefficient_Txi(T, xi, object),
          Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, xi, object),
          Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, xi, object),
          Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T, xi, object),
          Korvella_Liquid_specificEntropy_pTxi(2e5, T, xi, object),
          Korvella_LiquidObjectFunctions_der_density_Txi(T, xi, 1, nullptr, object)};
}

size_t count(const std::vector<std::string>& texts, const char* level) {
  size_t n = 0;
  for (const std::string& t : texts) n += t.find(level) != std::string::npos;
  return n;
}
size_t warnings(const std::vector<std::string>& texts) { return count(texts, "Korvella-Warning("); }

TEST(LiquidRange, EveryFamilyHoldsTheValuesOfItsLimit) {
  Korvella_Liquid_registerSubsystem();
  struct Case {
    const char* name;
    std::vector<double> xi;
  };
  const Case cases[] = {
      {"KORVELLA.PROPYLENEGLYCOL", {0.4}},                 // glycol family
      {"KORVELLA.ANTIFROGEN_N_30VOL", {}},                 // liquid database, fixed mixture
      {"IIR_SWF.ETHYLENEGLYCOL-WATER", {0.3}},             // secondary working fluid
      {"KORVELLA.POTASSIUMHYDROXIDE", {0.3}},              // potassium hydroxide
      {"KORVELLA.THERMINOL_66", {}},                       // liquid database, pure
      {"KORVELLA.WATER|KORVELLA.THERMINOL_66", {0.5}},     // ideal mixture
      {"VDIWA2006.ETHANOL", {}},                           // Heat Atlas
      {"KORVELLAXTR.AMMONIA", {}},                         // XTR
      {"KORVELLA.SIMPLEOIL", {}},                          // simple oil
      {"KORVELLA.WATER|KORVELLA.NANO(C=5, D=3970, CP=765, LAMBDA=40)", {}},  // nanofluid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    const double* xi = c.xi.empty() ? nullptr : c.xi.data();
    const int nc = c.xi.empty() ? 1 : 2;
    void* object = Korvella_Liquid_createExternalObject_callbackFunctions(c.name, 1, xi, nc, context);
    ASSERT_NE(object, nullptr);
    const double Tmin = Korvella_Liquid_minimalTemperature_xi_(xi, object);
    const double Tmax = Korvella_Liquid_maximalTemperature_xi_(xi, object);
    ASSERT_LT(Tmin, Tmax);
    for (double limit : {Tmax, Tmin}) {
      SCOPED_TRACE(limit);
      const State at = stateAt(object, xi, limit);
      ASSERT_GT(at.d, 0);
      ASSERT_GT(at.cp, 0);
      context.take();
      // One excursion, however far it goes; the nanofluid's particles keep
      // their own entropy, so its s is checked for its sign of change only.
      const std::vector<double> outside =
          limit == Tmax ? std::vector<double>{Tmax + 1, 2.5 * Tmax, 1e6} : std::vector<double>{Tmin - 1, 0.4 * Tmin};
      for (double T : outside) {
        SCOPED_TRACE(T);
        const State s = stateAt(object, xi, T);
        EXPECT_EQ(s.d, at.d);
        EXPECT_EQ(s.cp, at.cp);
        EXPECT_EQ(s.beta, at.beta);
        EXPECT_EQ(s.eta, at.eta);
        EXPECT_EQ(s.lambda, at.lambda);
        EXPECT_NEAR(s.h, at.h + at.cp * (T - limit), 1e-9 * std::fabs(at.cp * T));
        EXPECT_EQ(s.s > at.s, T > limit);
        EXPECT_EQ(s.derDensity, 0);
      }
      // The excursion reaches far out (2.5 T_max, 0.4 T_min): a host must
      // learn of that at the default mask, once.
      const std::vector<std::string> texts = context.take();
      EXPECT_EQ(warnings(texts), 1u);
      EXPECT_EQ(count(texts, "Korvella-Error("), 1u);
      EXPECT_TRUE(textsContain(texts, limit == Tmax ? "higher than 200 %" : "lower than 50 %"));
      // Back inside: nothing to warn about.
      stateAt(object, xi, 0.5 * (Tmin + Tmax));
      EXPECT_EQ(warnings(context.take()), 0u);
    }
    Korvella_Liquid_destroyExternalObject(object);
  }
}

}  // namespace
