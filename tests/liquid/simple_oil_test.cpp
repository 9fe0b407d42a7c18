// The simple oil: its correlations against their closed forms, options and
// presets of the medium name, and the parameter sets it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/medium_information.h"
#include "liquid/liquid_kinds.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// The oil of a component name, or NULL.
PureLiquidModel* oil(const char* name, CallbackFunctions* context) {
  Korvella_CMediumInformation* component = Korvella_CMediumInformation_construct(name, context);
  if (!component) return nullptr;
  PureLiquidModel* model = nullptr;
  if (component->processParameters(component, context) &&
      PLM_SimpleOil_thisModelMightBeApplicable(component))
    model = PLM_SimpleOil_construct(component, context);
  component->destroy(component);
  return model;
}

// Density law of the defaults and presets: rho_man ((T_C - T)/(T_C - T_man))^n.
double law(double rhoMan, double TC, double n, double T) {
  return rhoMan * std::pow((TC - T) / (TC - 288.15), n);
}

TEST(SimpleOil, DefaultsFollowTheirCorrelations) {
  RecordingContext context;
  PureLiquidModel* m = oil("KORVELLA.SIMPLEOIL", context);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->identifier, 5);
  EXPECT_EQ(m->T_min, 220);
  EXPECT_EQ(m->T_max, 760);
  EXPECT_NEAR(m->cp(m, 273.15), (0.388 + 0.00045 * 32) / std::sqrt(0.89) * 4186.7576236800005, 1e-9);
  EXPECT_NEAR(m->cp(m, 273.15), 1785.8328, 1e-4);
  EXPECT_EQ(m->rho(m, 288.15), 994);
  EXPECT_EQ(m->molarMass, -1);
  EXPECT_EQ(m->dcpdT, nullptr);
  // h and s are the integrals of cp and cp/T.
  for (double T : {230.0, 300.0, 500.0}) {
    const double dT = 1e-3;
    EXPECT_NEAR((m->h(m, T + dT) - m->h(m, T - dT)) / (2 * dT), m->cp(m, T), 1e-6 * m->cp(m, T));
    EXPECT_NEAR((m->s(m, T + dT) - m->s(m, T - dT)) / (2 * dT), m->cp(m, T) / T, 1e-6 * m->cp(m, T) / T);
    EXPECT_NEAR((m->rho(m, T + dT) - m->rho(m, T - dT)) / (2 * dT), m->drhodT(m, T), 1e-6);
    EXPECT_NEAR((m->drhodT(m, T + dT) - m->drhodT(m, T - dT)) / (2 * dT), m->d2rhodT2(m, T), 1e-7);
    EXPECT_DOUBLE_EQ(m->beta(m, T, 900), -m->drhodT(m, T) / 900);
  }
  // ln eta linear through the two default points, also beyond them.
  const double eta0 = law(994, 760, 0.29, 313.15) * 4.332e-5;
  const double eta1 = law(994, 760, 0.29, 373.15) * 9.23e-6;
  EXPECT_NEAR(m->eta(m, 313.15, 0), eta0, 1e-15);
  EXPECT_NEAR(m->eta(m, 373.15, 0), eta1, 1e-15);
  EXPECT_NEAR(std::log(m->eta(m, 433.15, 0)), 2 * std::log(eta1) - std::log(eta0), 1e-12);
  EXPECT_NEAR(m->lambda(m, 343.15), 0.1605, 1e-15);
  // At and above the limit temperature: the density floor, no expansion.
  EXPECT_NEAR(m->rho(m, 800), 994 * std::pow(1e-20, 0.29), 1e-20);
  EXPECT_EQ(m->beta(m, 760, 1), 0);
  EXPECT_TRUE(context.take().empty());
  PureLiquidModel_release(m);
}

TEST(SimpleOil, OptionsAndPresets) {
  const double rho313 = law(994, 760, 0.29, 313.15);
  const double rho373 = law(994, 760, 0.29, 373.15);
  struct Case {
    const char* name;
    double T;
    double (*value)(PureLiquidModel* m, double T);
    double expected;
  };
  auto eta = [](PureLiquidModel* m, double T) { return m->eta(m, T, 0); };
  auto rho = [](PureLiquidModel* m, double T) { return m->rho(m, T); };
  auto lambda = [](PureLiquidModel* m, double T) { return m->lambda(m, T); };
  const Case cases[] = {
      // A new point temperature keeps the value that belongs to the old one.
      {"KORVELLA.SIMPLEOIL(ETA_T0=20)", 293.15, eta, rho313 * 4.332e-5},
      {"KORVELLA.SIMPLEOIL(ETA_NU1=1e-5)", 373.15, eta, rho373 * 1e-5},
      {"KORVELLA.SIMPLEOIL(ETA_NU1=1e-5, ETA_ETA1=0.002)", 373.15, eta, 0.002},
      // A third value that the transform maps to 0 leaves two points.
      {"KORVELLA.SIMPLEOIL(ETA_T2=150, ETA_ETA2=1)", 340, eta,
       std::exp(std::log(rho313 * 4.332e-5) +
                (std::log(rho373 * 9.23e-6) - std::log(rho313 * 4.332e-5)) * (340 - 313.15) / 60)},
      {"KORVELLA.SIMPLEOIL(RHO_MAN=900)", 288.15, rho, 900},
      {"KORVELLA.SIMPLEOIL(PLM_SimpleOil_Rho_T_C=500)", 400, rho,
       law(994, 773.15, 0.29, 400)},
      {"KORVELLA.SIMPLEOIL(LAMBDA_T0=0, LAMBDA_LAMBDA0=0.2)", 273.15, lambda, 0.2},
      {"KORVELLA.SIMPLEOIL(CONFIG=ETHANOL)", 288.15, rho, 1036},
      {"KORVELLA.SIMPLEOIL(CONFIG=ETHANOL)", 243.15, eta, law(1036, 960, 0.55, 243.15) * 0.01238},
      {"KORVELLA.SIMPLEOIL(CONFIG=ETHANOL)", 373.15, eta, law(1036, 960, 0.55, 373.15) * 1.42e-5},
      {"KORVELLA.SIMPLEOIL(CONFIG=ETHANOL)", 393.15, lambda, 0.16863},
      {"KORVELLA.SIMPLEOIL(CONFIG=CO2)", 288.15, rho, 991},
      {"KORVELLA.SIMPLEOIL(CONFIG=CO2)", 313.15, eta, law(991, 960, 0.341, 313.15) * 65e-6},
      {"KORVELLA.SIMPLEOIL(CONFIG=CO2)", 373.15, eta, law(991, 960, 0.341, 373.15) * 13.52e-6},
      // Quoted text keeps its case and is no preset.
      {"KORVELLA.SIMPLEOIL(CONFIG=\"co2\")", 288.15, rho, 994},
      // A power of a quantity that has become negative has no viscosity.
      {"KORVELLA.SIMPLEOIL(ETA_EXP=1, ETA_ETA0=0.01, ETA_ETA1=0.001)", 400, eta, -1},
  };
  RecordingContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PureLiquidModel* m = oil(c.name, context);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(c.value(m, c.T), c.expected, 1e-12 * std::fabs(c.expected));
    PureLiquidModel_release(m);
  }
  // The CO2 preset gives a real viscosity over its whole range.
  PureLiquidModel* co2 = oil("KORVELLA.SIMPLEOIL(CONFIG=CO2)", context);
  for (double T = 220; T < 960; T += 10) EXPECT_GT(co2->eta(co2, T, 0), 0) << T;
  PureLiquidModel_release(co2);
  EXPECT_TRUE(context.take().empty());
}

TEST(SimpleOil, RefusesParametersWithoutAnOil) {
  const char* names[] = {
      "KORVELLA.SIMPLEOIL(PLM_SIMPLEOIL_RHO_T_C=10)",
      // A range that would end below its start, 220 K.
      "KORVELLA.SIMPLEOIL(PLM_SIMPLEOIL_RHO_T_C=-100, PLM_SIMPLEOIL_RHO_T_MAN=-150)",
      "KORVELLA.SIMPLEOIL(RHO_MAN=0)",
      "KORVELLA.SIMPLEOIL(CP_SG=-1)",
      "KORVELLA.SIMPLEOIL(ETA_T1=40)",
      "KORVELLA.SIMPLEOIL(ETA_T2=40, ETA_ETA2=0.1)",
      "KORVELLA.SIMPLEOIL(ETA_ETA0=-1)",
      "KORVELLA.SIMPLEOIL(ETA_ETA2=-1)",
      "KORVELLA.SIMPLEOIL(LAMBDA_T1=40)",
  };
  RecordingContext context;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(oil(name, context), nullptr);
    const auto texts = context.take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("The simple oil cannot be built"), std::string::npos) << texts[0];
  }
}

TEST(SimpleOil, OnlyItsOwnName) {
  for (const char* name : {"KORVELLA.SIMPLEOIL2", "OTHER.SIMPLEOIL", "KORVELLA.WATER"}) {
    Korvella_CMediumInformation* component = Korvella_CMediumInformation_construct(name, nullptr);
    EXPECT_EQ(PLM_SimpleOil_thisModelMightBeApplicable(component), 0) << name;
    EXPECT_EQ(component->customModelInfo->length, 0u);
    component->destroy(component);
  }
}

}  // namespace
