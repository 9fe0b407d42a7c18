// Pure liquids from the Heat Atlas and XTR data sets: selection, ranges, the
// reference state the XTR liquid takes, the reference states against their
// definitions computed from the record's own data, and their use as the
// condensate of the gases and through the liquid interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/medium_information.h"
#include "gas/pure_gas_fixture.h"
#include "gas/vdiwa2006.h"
#include "gas/xtr_data.h"
#include "korvella/liquid.h"
#include "liquid/liquid_factory.h"
#include "liquid/liquid_kinds.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

struct PureLiquid {
  PureLiquidModel* model = nullptr;
  std::string library;  // the component's library after the test
  ~PureLiquid() { PureLiquidModel_release(model); }
};

void pureLiquid(const char* name, CallbackFunctions* context, PureLiquid& out) {
  Korvella_CMediumInformation* component = Korvella_CMediumInformation_construct(name, context);
  ASSERT_NE(component, nullptr);
  if (component->processParameters(component, context) && PureLiquidModelFactory_isValidModel(component))
    out.model = PureLiquidModelFactory_constructModel(component, context);
  out.library = component->library;
  component->destroy(component);
}

constexpr double kR = 8.314459848;

TEST(XTRLiquids, WaterRangeAndItsOwnReferenceState) {
  RecordingContext context;
  PureLiquid water;
  pureLiquid("KORVELLAXTR.WATER", context, water);
  PureLiquidModel* m = water.model;
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(context.take().empty());
  EXPECT_EQ(m->identifier, 2);
  // The range of the data the fits were made on, not the wider one they
  // were declared for (64.7096 K to 647.096 K).
  EXPECT_NEAR(m->T_min, 274.1160579, 1e-6);
  EXPECT_NEAR(m->T_max, 577.458494, 1e-6);
  EXPECT_EQ(m->referenceState, 5);
  const XTR_MediumData& d = XTR_mediumData[XTR_WATER];
  // Reference state 5: the ideal gas at 298.15 K and 1.013 bar has h = 0, so
  // the liquid there is minus the enthalpy of vaporisation.
  EXPECT_NEAR(m->h(m, 298.15), -2441676.175, 1e-3);
  EXPECT_NEAR(m->delta_hv(m, 298.15), d.dhv298, 1e-9);
  EXPECT_NEAR(m->delta_hv(m, 323.15), d.dhv298 + (d.dhv298 - d.dhv273), 1e-6);
  const double ps = m->vaporPressure(m, 298.15);
  EXPECT_NEAR(m->s(m, 298.15), -d.dhv298 / 298.15 - kR / d.molarMass * std::log(ps / 101300), 1e-9);
  for (double T : {d.T_crit, d.T_crit + 50}) EXPECT_EQ(m->vaporPressure(m, T), d.p_crit);
  // No real value below 273.15 K: unknown, never NaN.
  EXPECT_EQ(m->vaporPressure(m, 260), -1e300);
  // beta scales with the density passed.
  EXPECT_DOUBLE_EQ(m->beta(m, 300, 500), 2 * m->beta(m, 300, 1000));
  LiquidInfoStruct info;
  m->getInfoStruct(&info, m);
  EXPECT_STREQ(info.name, "WATER");
  EXPECT_EQ(info.T_min_data, m->T_min);
  EXPECT_EQ(info.T_max_data, m->T_max);
  EXPECT_EQ(info.T_min, m->T_min);
  EXPECT_EQ(std::string(info.source).rfind("Reference data from Refprop (bubble line properties), fit by Nuv. ", 0), 0u);
}

TEST(XTRLiquids, MediaWithoutLiquidAt298KBuildSilently) {
  RecordingContext context;
  // The reference state needs the fits to reach 298.15 K (their declared
  // range, up to the critical point), not their data.
  const std::pair<const char*, int> media[] = {{"KORVELLAXTR.NITROGEN", 0},        {"KORVELLAXTR.METHANE", 0},
                                                {"KORVELLAXTR.HYDROGEN", 0},        {"KORVELLAXTR.DRYAIR", 0},
                                                {"KORVELLAXTR.CARBON_DIOXIDE", 5},  {"KORVELLAXTR.NITROUS_OXIDE", 5}};
  for (const auto& [name, state] : media) {
    PureLiquid liquid;
    pureLiquid(name, context, liquid);
    ASSERT_NE(liquid.model, nullptr) << name;
    EXPECT_EQ(liquid.model->referenceState, state) << name;
    EXPECT_LT(liquid.model->T_min, liquid.model->T_max) << name;
    EXPECT_TRUE(context.take().empty()) << name;
  }
  PureLiquid none;
  pureLiquid("KORVELLAXTR.HELIUM", context, none);
  EXPECT_EQ(none.model, nullptr);
}

TEST(HeatAtlasLiquids, SelectionRangeAndExpansion) {
  RecordingContext context;
  PureLiquid water;
  pureLiquid("VDIWA.WATER", context, water);
  PureLiquidModel* m = water.model;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(water.library, "VDIWA2006");
  const int i = VDIWA2006_getMediumIndex("WATER");
  EXPECT_EQ(m->identifier, 1);
  EXPECT_EQ(m->mediumIndex, i);
  EXPECT_EQ(m->T_min, VDIWA2006_Tmin_liq[i]);
  EXPECT_EQ(m->T_max, VDIWA2006_Tmax_liq[i]);
  EXPECT_EQ(m->referenceState, 0);
  EXPECT_EQ(m->beta(m, 330, 500), m->beta(m, 330, 1000));
  EXPECT_NEAR(m->beta(m, 330, 0), -m->drhodT(m, 330) / m->rho(m, 330), 1e-15);
  const double Tc = VDIWA2006_criticalTemperature[i];
  for (double T : {Tc, Tc + 20}) EXPECT_EQ(m->vaporPressure(m, T), VDIWA2006_criticalPressure[i]);
  LiquidInfoStruct info;
  m->getInfoStruct(&info, m);
  EXPECT_STREQ(info.library, "Incompressible liquid properties from VDI-W\xC3\xA4rmeatlas");
  EXPECT_STREQ(info.description, "H2O");
  // Substances without liquid density data never become liquids.
  int refused = 0;
  for (int k = 0; k < VDIWA2006_NUMBER_OF_MEDIUMS && refused == 0; ++k) {
    if (VDIWA2006_A_density_liq[k] != 0) continue;
    PureLiquid none;
    pureLiquid(("VDIWA2006." + std::string(VDIWA2006_capitalMediumNames[k])).c_str(), context, none);
    EXPECT_EQ(none.model, nullptr) << VDIWA2006_capitalMediumNames[k];
    ++refused;
  }
  EXPECT_EQ(refused, 1);
}

TEST(HeatAtlasLiquids, ReferenceStatesMeetTheirDefinitions) {
  RecordingContext context;
  struct Code {
    int code;
    double T, p0;
    bool formation, absoluteEntropy, gas, keepH;
  };
  const Code codes[] = {{1, 298.15, 1e5, true, true, true, false},     {2, 273.15, 0, false, false, false, false},
                        {3, 273.15, 1e5, false, false, true, false},   {4, 298.15, 0, false, false, false, false},
                        {5, 298.15, 101300, false, false, true, false}, {6, 298.15, 101300, false, true, true, true}};
  for (const Code& c : codes) {
    PureLiquid water;
    pureLiquid("VDIWA2006.WATER", context, water);
    PureLiquidModel* m = water.model;
    ASSERT_NE(m, nullptr);
    const double hBefore = m->h(m, c.T);
    m->setReferenceState(c.code, m, context);
    EXPECT_EQ(m->referenceState, c.code);
    double h = 0, s = 0;
    if (c.gas) {
      const double dh = m->delta_hv(m, c.T);
      const double ps = m->vaporPressure(m, c.T);
      h = (c.formation ? m->hf : 0) - dh;
      s = (c.absoluteEntropy ? m->s0_ref(m, c.T) : 0) - dh / c.T - kR / m->molarMass * std::log(ps / c.p0);
    }
    EXPECT_NEAR(m->h(m, c.T), c.keepH ? hBefore : h, 1e-6) << c.code;
    EXPECT_NEAR(m->s(m, c.T), s, 1e-9) << c.code;
  }
  EXPECT_TRUE(context.take().empty());
}

TEST(DataSetLiquids, CondensateOfTheWaterGases) {
  RecordingContext context;
  for (const char* name : {"KORVELLAXTR.WATER(USELIQUIDMODEL)", "VDIWA2006.WATER(USELIQUIDMODEL)"}) {
    PureGas gas = buildOne(name, context);
    ASSERT_TRUE(gas) << name;
    PureGasModel* g = gas.get();
    ASSERT_NE(g->liquidModel, nullptr) << name;
    PureLiquidModel* l = g->liquidModel;
    const double T = 330;
    // dh_v follows the gas and liquid enthalpies and keeps its value through reference states.
    EXPECT_NEAR(g->dEnthalpyOfVaporizationdT(g, T), g->isobaricSpecificHeatCapacity(g, T) - l->cp(l, T), 1e-9);
    const double dhv = g->enthalpyOfVaporization(g, T);
    for (int state : {1, 3, 5}) {
      g->SetReferenceState(state, g, context);
      EXPECT_EQ(l->referenceState, state) << name;
      EXPECT_NEAR(g->enthalpyOfVaporization(g, T), dhv, 1e-6 * dhv) << name;
    }
  }
  EXPECT_TRUE(context.take().empty());
}

TEST(DataSetLiquids, ThroughTheLiquidInterface) {
  const char* names[] = {"KORVELLAXTR.WATER", "VDIWA2006.WATER", "VDIWA.ETHANOL"};
  for (const char* name : names) {
    void* object = Korvella_Liquid_createExternalObject(name, 0, nullptr, 1, "liquid");
    ASSERT_NE(object, nullptr) << name;
    const double rho = Korvella_LiquidObjectFunctions_density_Txi(320, nullptr, object);
    EXPECT_GT(rho, 700) << name;
    EXPECT_EQ(Korvella_LiquidFunctions_density_Txi(320, nullptr, name, 1), rho) << name;
    const double h = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(320, nullptr, object);
    EXPECT_NEAR(Korvella_LiquidObjectFunctions_temperature_hxi(h, nullptr, object), 320, 1e-9) << name;
    EXPECT_GT(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(320, nullptr, object), 0) << name;
    Korvella_Liquid_destroyExternalObject(object);
  }
  // A Heat Atlas and a database liquid as an ideal mixture.
  const char* mixture = "VDIWA2006.ETHANOL|KORVELLA.WATER";
  const double xi[2] = {0.3, 0.7};
  void* object = Korvella_Liquid_createExternalObject(mixture, 0, xi, 2, "mixture");
  ASSERT_NE(object, nullptr);
  const double v = 0.3 / Korvella_LiquidFunctions_density_Txi(300, nullptr, "VDIWA2006.ETHANOL", 1) +
                   0.7 / Korvella_LiquidFunctions_density_Txi(300, nullptr, "KORVELLA.WATER", 1);
  EXPECT_NEAR(Korvella_LiquidObjectFunctions_density_Txi(300, xi, object), 1 / v, 1e-9);
  Korvella_Liquid_destroyExternalObject(object);
}

}  // namespace

namespace {

// The Heat Atlas substances with liquid data and a missing block, and the
// XTR medium without a conductivity fit: the missing property is -1 with an
// error naming it, every other property is answered.
TEST(HeatAtlasAndXTRLiquids, AMissingBlockIsReportedWhenItsPropertyIsAsked) {
  enum Missing { kViscosity, kConductivity, kHeatCapacity };
  struct Case {
    std::string name;   // medium name
    std::string shown;  // the liquid's name in the message
    Missing missing;
  };
  std::vector<Case> cases = {{"KORVELLAXTR.NITROUS_OXIDE", "Nitrous oxide", kConductivity}};
  for (int i = 0; i < VDIWA2006_NUMBER_OF_MEDIUMS; ++i) {
    if (!VDIWA2006_hasLiquidDensityData(i)) continue;
    const std::string name = std::string("VDIWA2006.") + VDIWA2006_capitalMediumNames[i];
    const char* shown = VDIWA2006_capitalMediumNames[i];
    if (VDIWA2006_A_dynViscosity_liq[i] == 0) cases.push_back({name, shown, kViscosity});
    if (VDIWA2006_A_thermalConductivity_liq[i] == 0) cases.push_back({name, shown, kConductivity});
    if (VDIWA2006_A_isobaricSpecificHeatCapacity_liq[i] == 0 && VDIWA2006_B_isobaricSpecificHeatCapacity_liq[i] == 0)
      cases.push_back({name, shown, kHeatCapacity});
  }
  // The walk sees the liquids a host met without a message.
  for (const char* known : {"VDIWA2006.HELIUM", "VDIWA2006.SULFUR", "VDIWA2006.P-CRESOL", "VDIWA2006.CARBON SUBOXIDE",
                            "VDIWA2006.TRIPHENYLMETHANE", "VDIWA2006.TETRAPHENYLMETHANE",
                            "VDIWA2006.TRICHLOROACETIC ACID"}) {
    bool found = false;
    for (const Case& c : cases) found = found || c.name == known;
    EXPECT_TRUE(found) << known;
  }
  const char* texts[] = {"The dynamic viscosity of %s is not available.",
                         "The thermal conductivity of %s is not available.",
                         "The specific heat capacity of %s is not available"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    void* object = Korvella_Liquid_createExternalObject_callbackFunctions(c.name.c_str(), 0, nullptr, 1, context);
    ASSERT_NE(object, nullptr) << context.take().size();
    const double T = 0.5 * (Korvella_Liquid_minimalTemperature_xi_(nullptr, object) +
                            Korvella_Liquid_maximalTemperature_xi_(nullptr, object));
    EXPECT_GT(Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, object), 0);
    const double eta = Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, nullptr, object);
    const double lambda = Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, nullptr, object);
    const double cp = Korvella_LiquidObjectFunctions_specificIsobaricHeatCapacity_Txi(T, nullptr, object);
    const double h = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T, nullptr, object);
    // (a substance may miss both transport blocks: each has its own case)
    if (c.missing == kViscosity) {
      EXPECT_EQ(eta, -1);
    } else if (c.missing == kConductivity) {
      EXPECT_EQ(lambda, -1);
    }
    if (c.missing == kHeatCapacity) {
      EXPECT_EQ(cp, -1);
      EXPECT_EQ(h, -1);
      EXPECT_EQ(Korvella_LiquidObjectFunctions_temperature_hxi(1e5, nullptr, object), -1);
    }
    char expected[256];
    std::snprintf(expected, sizeof expected, texts[c.missing], c.shown.c_str());
    bool reported = false;
    for (const RecordedMessage& m : recordedMessages())
      reported = reported || (m.text.find(expected) != std::string::npos && m.text.find("Korvella-Error(") == 0);
    EXPECT_TRUE(reported) << expected;
    Korvella_Liquid_destroyExternalObject(object);
  }
}

}  // namespace
