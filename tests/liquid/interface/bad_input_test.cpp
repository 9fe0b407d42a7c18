// Inputs the input rule refuses, through the routes of the liquid family:
// functions by name, on objects and block calls. Each gives -1 with an
// error-level message naming the medium; valid rows keep the values of the
// published fit of the medium.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "liquid/database/generated/database_checks.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRefused = -1;

TEST(LiquidBadInput, CompositionsTemperaturesAndPressures) {
  RecordingContext context;
  const SecondaryFluidCheck& check = kSecondaryFluidChecks[0];
  const std::string name = std::string("IIR_SWF.") + check.key;
  const char* medium = name.c_str();
  struct Row {
    double p, T, xi;
    bool refused;
  };
  const Row rows[] = {
      {2e5, check.T, check.x, false},
      {2e5, check.T, -0.1, true}, {2e5, check.T, 1.2, true}, {2e5, check.T, kNaN, true},
      {2e5, 0, check.x, true},    {2e5, -check.T, check.x, true},
      {-2e5, check.T, check.x, true},  // refused where a pressure is taken
  };
  const double created[1] = {check.x};
  void* object = Korvella_Liquid_createExternalObject_errorInterface(medium, 0, created, 2, nullptr,
                                                                     recordFormatMessage, recordFormatError,
                                                                     nullptr, nullptr);
  ASSERT_NE(object, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.p) + " " + std::to_string(r.T) + " " + std::to_string(r.xi));
    const double xi[1] = {r.xi};
    const bool pressureOnly = r.p < 0;
    std::vector<double> values = {
        Korvella_LiquidFunctions_specificEntropy_pTxi(r.p, r.T, xi, medium, 2),
        Korvella_LiquidObjectFunctions_specificEntropy_pTxi(r.p, r.T, xi, object),
    };
    if (!pressureOnly) {
      double d = 0, cp = 0, beta = 0;
      Korvella_Liquid_properties_Txi(r.T, xi, object, &d, &cp, &beta);
      values.push_back(Korvella_LiquidFunctions_density_Txi(r.T, xi, medium, 2));
      values.push_back(Korvella_LiquidObjectFunctions_density_Txi(r.T, xi, object));
      values.push_back(d);
      if (!r.refused) {
        for (size_t i = 2; i < values.size(); ++i) EXPECT_NEAR(values[i], check.rho, 1e-12 * check.rho);
        EXPECT_NEAR(cp, check.cp, 1e-12 * check.cp);
      }
    }
    const std::vector<std::string> texts = context.take();
    if (r.refused) {
      for (double v : values) EXPECT_EQ(v, kRefused);
      // One per route and request; the object's density asks the state its
      // block call just refused and adds no message (a NaN never equals
      // what the cache holds: it is reported again).
      const bool repeated = !pressureOnly && !std::isnan(r.xi);
      EXPECT_EQ(texts.size(), values.size() - (repeated ? 1 : 0));
      for (const std::string& t : texts) {
        EXPECT_NE(t.find("Korvella-Error("), std::string::npos) << t;
        EXPECT_NE(t.find(name), std::string::npos) << t;
      }
    } else {
      EXPECT_TRUE(texts.empty()) << texts[0];
    }
  }
  Korvella_Liquid_destroyExternalObject(object);
  // No object for a refused composition.
  for (double bad : {1.5, -0.5}) {
    const double xi[1] = {bad};
    EXPECT_EQ(Korvella_Liquid_createExternalObject(medium, 0, xi, 2, "l"), nullptr);
    EXPECT_TRUE(textsContain(context.take(), "mass fraction xi[0] of the medium \"" + name + "\""));
  }
  Korvella_freeAllMemory();
}

}  // namespace
