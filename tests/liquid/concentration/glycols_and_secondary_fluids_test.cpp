// The secondary working fluids against their public fits, and the glycol
// families: conversions, limits, weights, the propylene-glycol nodes against
// their sources and the ethylene-glycol evaluation on fixture nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "korvella/korvella.h"
#include "liquid/database/generated/database_checks.h"
#include "liquid/liquid_concentration.h"
#include "liquid/liquid_concentration_database.h"
#include "liquid/liquid_registration.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Checks water-based mixtures whose composition is given as one fraction, first through the public
// C functions and at the end on a model assembled by hand. Reference tables and formulas written
// out in the tests supply the expected properties, while difference quotients tie enthalpy and
// entropy to the heat capacity. Other tests cover the edges: lower temperature limits, values with
// no physical meaning, refused concentrations and missing derivatives. Messages count as results
// throughout, so the order in which the recorder is emptied matters.
TEST(SecondaryWorkingFluids, EveryFluidAgainstItsPublicFit) {
  RecordingContext context;
  int checked = 0;
  for (const SecondaryFluidCheck& c : kSecondaryFluidChecks) {
    SCOPED_TRACE(std::string(c.key) + " x=" + std::to_string(c.x) + " T=" + std::to_string(c.T));
    const std::string name = std::string("IIR_SWF.") + c.key;
    const double xi[1] = {c.x};
    // These functions take the medium name on each call instead of an object, so the route by name
    // is tested here; the object route follows in the loop below.
    EXPECT_NEAR(Korvella_LiquidFunctions_density_Txi(c.T, xi, name.c_str(), 2), c.rho, 1e-12 * c.rho);
    EXPECT_NEAR(Korvella_LiquidFunctions_specificIsobaricHeatCapacity_Txi(c.T, xi, name.c_str(), 2), c.cp,
                1e-12 * c.cp);
    EXPECT_NEAR(Korvella_LiquidFunctions_thermalConductivity_Txi(c.T, xi, name.c_str(), 2), c.lambda,
                1e-12 * c.lambda);
    // The handbook's ln 1000 against the fit's rounded one.
    EXPECT_NEAR(Korvella_LiquidFunctions_dynamicViscosity_Txi(c.T, xi, name.c_str(), 2), c.eta, 1e-6 * c.eta);
    ++checked;
  }
  // A range loop over an empty or shortened table would pass without testing anything. The count
  // demands all 650 points, 50 for each of 13 fluids.
  EXPECT_EQ(checked, 13 * 50);
  // The lower limit is the freezing point of the composition.
  for (int i = 0; i < 13 * 50; i += 7) {
    const SecondaryFluidCheck& c = kSecondaryFluidChecks[i];
    const std::string name = std::string("IIR_SWF.") + c.key;
    const double xi[1] = {c.x};
    void* object = Korvella_Liquid_createExternalObject(name.c_str(), 1, xi, 2, "swf");
    EXPECT_NEAR(Korvella_Liquid_minimalTemperature_xi_(xi, object), c.Tmin, 1e-12 * c.Tmin) << name;
    Korvella_Liquid_destroyExternalObject(object);
  }
  EXPECT_TRUE(context.take().empty());
}

// The freezing fits reach down to 173.15 K, the lowest temperature of the
// handbook's data; magnesium chloride's runs on below it towards its highest
// concentration (173.11 K at 30 %), where the fits hold no longer.
TEST(SecondaryWorkingFluids, LowerLimitStaysInsideTheData) {
  RecordingContext context;
  const struct {
    const char* key;
    // The highest permitted mass fraction of the fluid, used below to place the test points
    // relative to the end of its range.
    double xMax;
  } fluids[] = {
      {"AMMONIA-WATER", 0.3},          {"CALCIUMCHLORIDE-WATER", 0.3},    {"ETHYLALCOHOL-WATER", 0.6},
      {"ETHYLENEGLYCOL-WATER", 0.6},   {"GLYCEROL-WATER", 0.6},           {"POTASSIUMACETATE-WATER", 0.45},
      {"POTASSIUMCARBONATE-WATER", 0.4}, {"POTASSIUMFORMATE-WATER", 0.48}, {"LITHIUMCHLORIDE-WATER", 0.24},
      {"METHYLALCOHOL-WATER", 0.6},    {"MAGNESIUMCHLORIDE-WATER", 0.3},  {"SODIUMCHLORIDE-WATER", 0.23},
      {"PROPYLENEGLYCOL-WATER", 0.6}};
  const double dataLowest = 173.15;
  // Magnesium chloride's fit, as published, in K over (x - 0.141327).
  const double mgFreezing[] = {258.03, -188.5, -545.5, -725.7, -32080.0, -179400.0};
  double mgAtTop = 0;
  // Horner's scheme over the distance from 0.141327. At x = 0.3 the distance is 0.158673 and the
  // sum comes to about 173.11 K.
  for (int i = 5; i >= 0; --i) mgAtTop = mgAtTop * (0.3 - 0.141327) + mgFreezing[i];
  // This secures the premise of the test: the bare fit does fall below the data. Without it the
  // check at the highest concentration could pass with no limit at work.
  ASSERT_LT(mgAtTop, dataLowest);
  for (const auto& f : fluids) {
    const std::string name = std::string("IIR_SWF.") + f.key;
    // Half the range, 95 % of it and the end itself. For magnesium chloride these are 0.15, 0.285
    // and 0.3, and at the last one the reported limit must be higher than the bare fit.
    for (double x : {0.5 * f.xMax, 0.95 * f.xMax, f.xMax}) {
      const double xi[1] = {x};
      void* object = Korvella_Liquid_createExternalObject(name.c_str(), 1, xi, 2, "swf");
      ASSERT_NE(object, nullptr) << name;
      EXPECT_GE(Korvella_Liquid_minimalTemperature_xi_(xi, object), dataLowest) << name << " x=" << x;
      Korvella_Liquid_destroyExternalObject(object);
    }
  }
  EXPECT_TRUE(context.take().empty());
}

// At 30 % magnesium chloride the handbook's conductivity fit turns negative
// near its lowest temperature (-0.10 W/(m K) at 173.16 K). Such a value is
// no answer: -1, and a host learns why once per excursion.
TEST(SecondaryWorkingFluids, NonPhysicalTransportIsSaidOncePerExcursion) {
  RecordingContext context;
  const double xi[1] = {0.3};
  void* object = Korvella_Liquid_createExternalObject("IIR_SWF.MAGNESIUMCHLORIDE-WATER", 1, xi, 2, "swf");
  ASSERT_NE(object, nullptr);
  // Counts only the conductivity messages, but empties the recorder of everything. Each call
  // therefore reports what has happened since the previous call.
  auto errors = [&context] {
    size_t n = 0;
    for (const std::string& t : context.take()) n += t.find("thermal conductivity correlation") != std::string::npos;
    return n;
  };
  // The second pass shows that the report is armed again after a good value. A report given once
  // per object would pass the first round and fail the second.
  for (int excursion = 0; excursion < 2; ++excursion) {
    SCOPED_TRACE(excursion);
    for (double T : {173.16, 175.0, 180.0}) {
      EXPECT_EQ(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, xi, object), -1) << T;
      // The Prandtl number divides by the conductivity, so it has to be refused along with it
      // instead of coming out negative.
      EXPECT_EQ(Korvella_LiquidObjectFunctions_prandtlNumber_Txi(T, xi, object), -1) << T;
    }
    // Three temperatures with two calls each make six refused answers, yet one message.
    EXPECT_EQ(errors(), 1u);
    // A valid temperature ends the excursion. It must give a positive value and add no message of
    // its own.
    EXPECT_GT(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(250, xi, object), 0);
    EXPECT_EQ(errors(), 0u);
  }
  Korvella_Liquid_destroyExternalObject(object);
}

TEST(SecondaryWorkingFluids, MeanPointsIntegralsAndRefusals) {
  RecordingContext context;
  // Reference constants at one composition and temperature per fluid. The freezing point is in °C
  // and lnEta is the logarithm of the viscosity in mPa s, so both are converted before they are
  // compared.
  struct Mean {
    const char* key;
    double xm, Tm, freezingC, rho, cp, lambda, lnEta;
  };
  const Mean means[] = {
      {"ETHYLENEGLYCOL-WATER", 0.308462, 304.878, -15.25, 1034.0, 3737.0, 0.472, 0.4705},
      {"AMMONIA-WATER", 0.160784, 268.501, -25.76, 944.5, 4233.0, 0.4551, 0.9255},
  };
  for (const Mean& m : means) {
    SCOPED_TRACE(m.key);
    const std::string name = std::string("IIR_SWF.") + m.key;
    const double xi[1] = {m.xm};
    void* object = Korvella_Liquid_createExternalObject(name.c_str(), 1, xi, 2, "swf");
    ASSERT_NE(object, nullptr);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_density_Txi(m.Tm, xi, object), m.rho, 1e-9);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(m.Tm, xi, object), m.cp, 1e-9);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(m.Tm, xi, object), m.lambda, 1e-12);
    // The factor 1e-3 turns mPa s into Pa s: exp(0.4705) is about 1.601, which gives about
    // 1.601e-3 Pa s for the ethylene glycol row.
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(m.Tm, xi, object), 1e-3 * std::exp(m.lnEta),
                1e-15);
    // The enthalpy has its zero at the fluid's own mean temperature, so zero lies at a different
    // temperature for each fluid.
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(m.Tm, xi, object), 0, 1e-9);
    EXPECT_NEAR(Korvella_Liquid_minimalTemperature_xi_(xi, object), 273.15 + m.freezingC, 1e-9);
    // h and s are the integrals of cp and cp/T.
    for (double T : {m.Tm - 20, m.Tm + 5}) {
      const double dT = 1e-3;
      const double cp = Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(T, xi, object);
      const double dh = (Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T + dT, xi, object) -
                         Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T - dT, xi, object)) / (2 * dT);
      const double ds = (Korvella_Liquid_specificEntropy_pTxi(101300, T + dT, xi, object) -
                         Korvella_Liquid_specificEntropy_pTxi(101300, T - dT, xi, object)) / (2 * dT);
      EXPECT_NEAR(dh, cp, 1e-6 * cp);
      EXPECT_NEAR(ds, cp / T, 1e-6 * cp / T);
    }
    // No temperature derivatives: reported once, unavailable, dρ/dT kept.
    double der[3];
    Korvella_Liquid_der_properties_Txi(m.Tm, 1, xi, object, nullptr, &der[0], &der[1], &der[2]);
    // The repeated call at a slightly different temperature is there for the message count: two
    // requests, one report.
    Korvella_Liquid_der_properties_Txi(m.Tm + 1, 1, xi, object, nullptr, &der[0], &der[1], &der[2]);
    // The density falls with rising temperature, so a real slope is negative. The missing slopes
    // are checked as exactly -1, which is the mark for no value.
    EXPECT_LT(der[0], 0);
    EXPECT_EQ(der[1], -1);
    EXPECT_EQ(der[2], -1);
    const std::vector<std::string> texts = context.take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Derivatives are not available for IIR_SWF mediums."), std::string::npos);
    Korvella_Liquid_destroyExternalObject(object);
  }
  Korvella_Liquid_registerSubsystem();
  EXPECT_EQ(Korvella_Liquid_createExternalObject("IIR_SWF.SODIUMCHLORIDE-WATER_25", 1, nullptr, 1, "x"), nullptr);
  EXPECT_TRUE(textsContain(context.take(), "Concentration out of range (c=0.25; cmin=0, cmax=0.23)!"));
  // 20 % would lie within the limit of 0.23, so this refusal can only come from the kind of
  // fraction and not from the range.
  EXPECT_EQ(Korvella_Liquid_createExternalObject("IIR_SWF.SODIUMCHLORIDE-WATER_20VOL", 1, nullptr, 1, "x"),
            nullptr);
  EXPECT_TRUE(textsContain(context.take(), "The composition has to be provided as mass fraction."));
  void* named = Korvella_Liquid_createExternalObject("IIR_SWF.ETHYLENEGLYCOL-WATER_30", 1, nullptr, 1, "x");
  ASSERT_NE(named, nullptr);
  const KorvellaLiquidInformation info = Korvella_getLiquidInformation_pointer(named);
  EXPECT_STREQ(info.name, "ETHYLENEGLYCOL-WATER");
  // The library is reported without the underscore that the medium name needs.
  EXPECT_STREQ(info.library, "IIRSWF");
  EXPECT_EQ(info.xi_max, 0.6);
  Korvella_Liquid_destroyExternalObject(named);
}

TEST(GlycolMixtures, ConversionsLimitsAndWeights) {
  double m = 0;
  // The two Glysantin points fix a line: (0.322 - 0.270) / 0.05 = 1.04 per unit of volume
  // fraction, with an offset of 0.01. A conversion by a bare factor would miss one of them.
  LM_LCMM_Glysantin_volumeToMassFraction(nullptr, &m, 0.3);
  EXPECT_NEAR(m, 0.322, 1e-12);
  LM_LCMM_Glysantin_volumeToMassFraction(nullptr, &m, 0.25);
  EXPECT_NEAR(m, 0.270, 1e-12);
  // The propylene-glycol pairs as stored: every fraction lies in their first interval.
  LM_LCMM_PropyleneGlycol_volumeToMassFraction(nullptr, &m, 0.3);
  EXPECT_NEAR(m, 0.312, 5e-4);
  LM_LCMM_PropyleneGlycol_volumeToMassFraction(nullptr, &m, 0.5);
  EXPECT_NEAR(m, 0.520, 5e-4);
  LM_LCMM_PropyleneGlycol_volumeToMassFraction(nullptr, &m, 0.29);
  EXPECT_NEAR(m, 0.3016, 5e-5);
  double limits[4];
  // The first two limits are mass fractions and the last two are the same bounds as volume
  // fractions. Reversing the line above for the lower one gives (0.3 - 0.01) / 1.04 = 0.279.
  LM_LCMM_Glysantin_getConcentrationLimits(0, &limits[0], &limits[1], &limits[2], &limits[3]);
  EXPECT_EQ(limits[0], 0.3);
  EXPECT_EQ(limits[1], 0.6);
  EXPECT_NEAR(limits[2], 0.279, 5e-4);
  EXPECT_NEAR(limits[3], 0.579, 5e-4);
  LM_LCMM_PropyleneGlycol_getConcentrationLimits(0, &limits[0], &limits[1], &limits[2], &limits[3]);
  // Again the reversed conversion: 0.3 / 1.04 = 0.288 and 0.6 / 1.04 = 0.577. This is why a name
  // with 29VOL is valid although 0.29 looks smaller than the lowest mass fraction.
  EXPECT_NEAR(limits[2], 0.288, 5e-4);
  EXPECT_NEAR(limits[3], 0.577, 5e-4);
  // Linear weights meet at the nodes.
  for (double node : {0.4, 0.5}) {
    double below[4], at[4];
    LM_LCMM_Glycol_weights(GLYCOL_PROPYLENE, node - 1e-12, below);
    LM_LCMM_Glycol_weights(GLYCOL_PROPYLENE, node, at);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(below[j], at[j], 1e-10) << node << " " << j;
  }
  double w[4];
  LM_LCMM_Glycol_weights(GLYCOL_ETHYLENE, 0.3, w);
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[1], 0);
  LM_LCMM_Glycol_weights(GLYCOL_ETHYLENE, 0.45, w);
  // At 0.45 all four nodes take part, which distinguishes this family from linear weights, where
  // only the two neighbours would be non-zero.
  for (double wj : w) EXPECT_NE(wj, 0);
  // With weights that add up to one, a property equal at all nodes keeps its value in between.
  EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1, 1e-12);
}

// Propylene glycol through the C interface.
TEST(GlycolMixtures, PropyleneGlycolAgainstItsSources) {
  RecordingContext context;
  void* object = Korvella_Liquid_createExternalObject("KORVELLA.PROPYLENEGLYCOL", 1, nullptr, 0, "pg");
  ASSERT_NE(object, nullptr);
  // Node 0.3 as printed.
  const double x03[1] = {0.3};
  for (double T : {265.0, 300.0, 360.0}) {
    // The printed forms are polynomials in °C. At 300 K, t = 26.85 and the density is 1038.1 -
    // 9.560 - 1.995 = 1026.54 kg/m3.
    const double t = T - 273.15;
    const double cp = 3850.0 + 1.54 * t + 0.0041667 * t * t;
    const double rho = 1038.1 - 0.35607 * t - 0.0027679 * t * t;
    // The source gives the kinematic viscosity, so the expected dynamic value below is nu * rho;
    // an error in the density would show in both checks.
    const double nu = 1e-6 * std::exp(2.0675 - 0.04826 * t + 0.00024601 * t * t);
    const double lambda = 0.45 + 0.0005225 * t - 7.5e-7 * t * t;
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(T, x03, object), cp, 1e-12 * cp);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_density_Txi(T, x03, object), rho, 1e-12 * rho);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, x03, object), nu * rho, 1e-12 * nu * rho);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, x03, object), lambda, 1e-12 * lambda);
  }
  // Nodes 0.4 to 0.6: the handbook's propylene glycol-water.
  for (const LiquidBlendCheck& c : kPropyleneGlycolNodeChecks) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.T));
    const double xi[1] = {c.x};
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_density_Txi(c.T, xi, object), c.rho, 1e-12 * c.rho);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(c.T, xi, object), c.cp,
                1e-12 * c.cp);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(c.T, xi, object), c.lambda,
                1e-12 * c.lambda);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(c.T, xi, object), c.eta, 1e-4 * c.eta);
  }
  // h and s are zero at 273.15 K for every concentration; the lower limit
  // at 0.6 is 223.15 K.
  for (double x : {0.3, 0.35, 0.45, 0.55, 0.6}) {
    const double xi[1] = {x};
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(273.15, xi, object), 0, 1e-9) << x;
    EXPECT_NEAR(Korvella_Liquid_specificEntropy_pTxi(101300, 273.15, xi, object), 0, 1e-9) << x;
  }
  const double x06[1] = {0.6};
  EXPECT_DOUBLE_EQ(Korvella_Liquid_minimalTemperature_xi_(x06, object), 223.15);
  EXPECT_EQ(Korvella_Liquid_maximalTemperature_xi_(x06, object), 373.1499);
  EXPECT_TRUE(context.take().empty());
  // 373.15 K lies above the range.
  Korvella_LiquidObjectFunctions_density_Txi(373.15, x06, object);
  EXPECT_TRUE(textsContain(context.take(), "Temperature (= 373.15 K) went above T_max (= 373.1499 K)"));
  Korvella_Liquid_destroyExternalObject(object);
  // The German spelling is renamed and its number read as a mass fraction.
  void* renamed = Korvella_Liquid_createExternalObject("KORVELLA.PROPYLENGLYKOL_40", 1, nullptr, 1, "pg");
  ASSERT_NE(renamed, nullptr);
  const double x04[1] = {0.4};
  void* plain = Korvella_Liquid_createExternalObject("KORVELLA.PROPYLENEGLYCOL", 1, x04, 2, "pg");
  // Exact equality is asked for, since both objects should reach the same evaluation with the same
  // fraction 0.4, one from its name and one from the array.
  EXPECT_EQ(Korvella_LiquidObjectFunctions_density_Txi(300, nullptr, renamed),
            Korvella_LiquidObjectFunctions_density_Txi(300, x04, plain));
  Korvella_Liquid_destroyExternalObject(renamed);
  Korvella_Liquid_destroyExternalObject(plain);
  EXPECT_NE(Korvella_Liquid_isValid("KORVELLA.PROPYLENEGLYCOL_29VOL"), 0);
  EXPECT_TRUE(context.take().empty());
}

TEST(GlycolMixtures, EthyleneGlycolNamesAndLagrangeEvaluation) {
  RecordingContext context;
  // The family knows its names; its data are not public.
  Korvella_CMediumMixtureInformation* info =
      Korvella_CMediumMixtureInformation_construct("KORVELLA.OBSOLETE_GLYSANTIN_30VOL", context);
  info->processParameters(info, context);
  // Selection and construction are separated here: the name is recognised, yet creating the object
  // further down returns null with a message of its own.
  EXPECT_EQ(LM_LiquidConcentrationMixtureModel_thisModelMightBeApplicable(info, context), 1);
  info->destroy(info);
  EXPECT_EQ(Korvella_Liquid_createExternalObject("KORVELLA.OBSOLETE_GLYSANTIN_30VOL", 1, nullptr, 1, "eg"),
            nullptr);
  EXPECT_TRUE(textsContain(context.take(), "The glycol mixture OBSOLETE_GLYSANTIN_30VOL is not available."));

  // Fixture nodes: node j has cp = 3000 + 100 j + (1 + j) t, rho = 1100 - 10 j - (0.5 + 0.1 j) t.
  double data[101] = {273.15};
  for (int j = 0; j < 4; ++j) {
    data[1 + 5 * j] = 3000 + 100 * j;
    data[2 + 5 * j] = 1 + j;
    data[21 + 5 * j] = 1100 - 10 * j;
    data[22 + 5 * j] = -(0.5 + 0.1 * j);
    data[41 + 5 * j] = -13 + 0.1 * j;
    data[61 + 5 * j] = 0.4 + 0.01 * j;
  }
  info = Korvella_CMediumMixtureInformation_construct("FIXTURE.A|FIXTURE.B", context);
  // The selection that normally sets the component count is not run for this fixture name, so the
  // count is set by hand to match the two entries of xi0.
  info->ncAutodetect = 2;
  const double xi0[2] = {0.4, 0.6};
  info->setXiDefault(info, xi0);
  // Zeroed memory matters because the model is filled step by step; a member not yet set reads as
  // zero or null and not as garbage.
  auto* model = static_cast<LiquidConcentrationModel*>(std::calloc(1, sizeof(LiquidConcentrationModel)));
  LiquidBaseModel_initialize(&model->head, info);
  // The model is used long after this, so it must not depend on the information object once it has
  // been initialized.
  info->destroy(info);
  model->head.kindData = const_cast<LiquidConcentrationFamily*>(&LCD[0]);
  // The fixture numbers take the place of the family's data. Preparation comes before the frame is
  // installed and the cache is made, and the loop below relies on all three.
  ASSERT_TRUE(LM_LCMM_Glycol_prepare(model, GLYCOL_ETHYLENE, data));
  LiquidConcentration_installFrame(&model->head);
  model->head.p_ref = 101300;
  LiquidBasePropertyCache* cache = model->head.Cache_construct(context, 1, &model->head);
  for (double x : {0.3, 0.37, 0.45, 0.6}) {
    SCOPED_TRACE(x);
    double w[4];
    LM_LCMM_Glycol_weights(GLYCOL_ETHYLENE, x, w);
    const double xi[1] = {x};
    const double T = 300, t = T - 273.15;
    // The state call fills the cache, and the expectations read their values straight from it.
    // Each new x needs its own call, or the values of the previous one would be compared.
    model->head.setState_Txi(xi, cache, &model->head, T);
    double cp = 0, rho = 0, Tmin = 0;
    const double TminNodes[4] = {259.15, 251.15, 240.15, 233.15};
    // The expected values are weighted sums of node properties. At x = 0.6 only node 3 counts, so
    // cp = 3300 + 4 * 26.85 = 3407.4 and rho = 1070 - 0.8 * 26.85 = 1048.52.
    for (int j = 0; j < 4; ++j) {
      cp += w[j] * (3000 + 100 * j + (1 + j) * t);
      rho += w[j] * (1100 - 10 * j - (0.5 + 0.1 * j) * t);
      // The lower limit is blended with the same weights as the properties, whereas the upper
      // limit checked below stays at 393.15 K for every concentration.
      Tmin += w[j] * TminNodes[j];
    }
    EXPECT_NEAR(cache->cp, cp, 1e-12 * cp);
    EXPECT_NEAR(cache->d, rho, 1e-12 * rho);
    EXPECT_NEAR(cache->T_min, Tmin, 1e-12 * Tmin);
    EXPECT_EQ(cache->T_max, 393.15);
    if (x == 0.6) {
      EXPECT_DOUBLE_EQ(cache->T_min, 233.15);
    }
  }
  // The cache was constructed from the model, so it goes first while the model still exists.
  cache->destroy(cache);
  // The extension is reached through the head, so it has to be released before the base destroys
  // the head. The lambda captures nothing and can therefore be stored as a plain function pointer.
  model->head.destroy = [](LiquidBaseModel* head) {
    LM_LCMM_Glycol_destroyExtension(concentrationModel(head));
    LiquidBaseModel_destroy(head);
  };
  model->head.destroy(&model->head);
  // Empties the recorder without judging it; this part of the test makes no claim about messages.
  context.take();
}

}  // namespace
