// The VDI Heat Atlas gases: their names, the record the family builds, the
// condensation operations and the substances that cannot condense.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gas/gas_mixture_model.h"
#include "gas/nasa_data.h"
#include "gas/pure_gas_fixture.h"
#include "gas/vdiwa2006.h"
#include "gas/vdiwa2006_gas.h"
#include "dataset_fixture.h"
#include "generated/vdiwa2006_checks.h"
#include "support/fake_condensate_liquid.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Row of WATER in the VDIWA2006 tables. The tests index the data arrays with it directly, so it
// has to agree with the dataIndex[0] that the built record stores, which RecordOfWater checks.
constexpr int kWater = 19;

// The library field is read after the validity check has run. The two spellings are then compared
// with exact equality, since both gases must run the same correlations on the same table row.
TEST(VdiwaGas, ShortLibraryNameIsRewritten) {
  RecordingContext context;
  MixtureInformation info = parsedName("VDIWA.WATER", context);
  ASSERT_TRUE(info);
  Korvella_CMediumInformation* component = info->get(info.get(), 0);
  ASSERT_TRUE(PureGasModelFactory_isValidModel(component, context));
  EXPECT_STREQ(component->library, "VDIWA2006");
  PureGas shortName = buildOne("VDIWA.WATER", context);
  PureGas longName = buildOne("VDIWA2006.WATER", context);
  ASSERT_TRUE(shortName && longName);
  for (double T : {300.0, 500.0}) {
    EXPECT_EQ(shortName->specificEnthalpy(shortName.get(), T), longName->specificEnthalpy(longName.get(), T));
    EXPECT_EQ(shortName->vaporPressure(shortName.get(), T), longName->vaporPressure(longName.get(), T));
  }
  EXPECT_TRUE(context.take().empty());
}

TEST(VdiwaGas, RecordOfWater) {
  RecordingContext context;
  PureGas m = buildOne("VDIWA2006.WATER", context);
  ASSERT_TRUE(m);
  PureGasModel* g = m.get();
  EXPECT_EQ(g->componentKind, PGM_KIND_CONDENSING);
  EXPECT_STREQ(g->name, "WATER");
  EXPECT_EQ(g->dataIndex[0], kWater);
  // The table value is divided by 1000 on its way into the record, so the two are in different
  // units: a table entry of 18 becomes 0.018.
  EXPECT_DOUBLE_EQ(g->molarMass, VDIWA2006_molarMass[kWater] / 1000.0);
  EXPECT_EQ(g->T_crit, VDIWA2006_criticalTemperature[kWater]);
  EXPECT_EQ(g->T_freeze, VDIWA2006_meltingPoint[kWater]);
  EXPECT_EQ(g->p_triple, VDIWA2006_vaporPressure(kWater, g->T_triple));
  EXPECT_EQ(g->referenceState, 0);
  // The gas follows the data set's correlations, its entropy with the data
  // set's own gas constant.
  const double R = VDIWA2006_specificGasConstant[kWater];
  EXPECT_EQ(g->specificEnthalpy(g, 400.0), VDIWA2006_specificEnthalpy_gas_ideal(kWater, 400.0));
  // The pressure term of an ideal gas is -R ln(p/p0). With p0 = 1e5 Pa and p = 2e5 Pa it is -R ln
  // 2, which is what the expected value subtracts from the data set's temperature-only entropy.
  EXPECT_NEAR(g->specificEntropy(g, 2e5, 400.0),
              VDIWA2006_specificEntropy_gas_ideal(kWater, 400.0) - R * std::log(2.0), 1e-9);
  EXPECT_DOUBLE_EQ(g->dspecificEntropydp_T(g, 2e5, 400.0), -R / 2e5);
  EXPECT_EQ(g->dynamicViscosity(g, 400.0), VDIWA2006_dynViscosity_gas(kWater, 400.0));
  // The tolerance is absolute and has to be this small: gas viscosities are of order 1e-5 Pa s, so
  // a looser bound such as 1e-6 would accept a slope of 0.
  EXPECT_NEAR(g->dDynamicViscositydT(g, 400.0),
              centralDifference([&](double t) { return g->dynamicViscosity(g, t); }, 400.0, 1e-3), 1e-14);
  // Condensate: the combined operation equals the single ones; desublimation
  // is vaporisation; from Tc on the curvature is 0, not a stale output.
  for (double T : {300.0, 500.0, g->T_crit, g->T_crit + 5.0}) {
    SCOPED_TRACE(T);
    double out[9];
    // The filler makes an output that was not written visible. The data set's own combined
    // function leaves the second derivative untouched from Tc on (see CorrelationEdges), so the
    // record's operation has to set it to 0 itself; otherwise 123 would remain.
    for (double& x : out) x = 123.0;
    // The outputs are the vapour pressure with its two derivatives, then three pairs, each with
    // vaporisation before desublimation: the enthalpies, their slopes and their curvatures.
    g->condensationProperties_T(g, T, 1, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7],
                                &out[8]);
    EXPECT_EQ(out[0], g->vaporPressure(g, T));
    // The tolerance scales with the slope itself, so where the slope is 0 the check demands
    // equality.
    EXPECT_NEAR(out[1], g->dVaporPressuredT(g, T), 1e-9 * std::fabs(out[1]));
    EXPECT_NEAR(out[2], g->d2VaporPressuredT2(g, T), 1e-9 * std::fabs(out[2]));
    EXPECT_EQ(out[3], g->enthalpyOfVaporization(g, T));
    EXPECT_EQ(out[4], out[3]);
    EXPECT_EQ(out[5], g->dEnthalpyOfVaporizationdT(g, T));
    EXPECT_EQ(out[6], out[5]);
    EXPECT_EQ(out[7], g->d2EnthalpyOfVaporizationdT2(g, T));
    EXPECT_EQ(out[8], out[7]);
    if (T >= g->T_crit) {
      EXPECT_EQ(out[0], g->p_crit);
      EXPECT_EQ(out[2], 0.0);
      EXPECT_EQ(out[3], 0.0);
    }
  }
  EXPECT_EQ(g->densityLiquid(g, 300.0), VDIWA2006_density_liq(kWater, 300.0));
  // Formation reference: h(298.15 K) = h_F, s the NASA absolute entropy.
  g->SetReferenceState(1, g, context);
  EXPECT_NEAR(g->specificEnthalpy(g, 298.15), VDIWA2006_h_F[kWater], 1e-6);
  // NASA_specificEntropy takes no pressure, so the gas is evaluated at 1e5 Pa, where its own
  // pressure term vanishes.
  EXPECT_NEAR(g->specificEntropy(g, 1e5, 298.15), NASA_specificEntropy(NASA_mediumID("H2O"), 298.15), 1e-9);
  EXPECT_TRUE(context.take().empty());

  PureGasInfoStruct info;
  g->getInfoStruct(&info, g);
  EXPECT_STREQ(info.mediumName, "Water");
  EXPECT_STREQ(info.modelDescription, "Ideal gas properties from VDIWA2006");
  // The escapes are the two UTF-8 bytes of the umlaut. A hex escape runs on as long as hex digits
  // follow; the next character, r, is none, so the literal needs no split.
  EXPECT_STREQ(info.literatureReference, "VDI-W\xC3\xA4rmeatlas 2006 (Dca2 pp.)");
  EXPECT_STREQ(info.remark, "H2O");
  EXPECT_STREQ(info.dataSource, "");
  EXPECT_EQ(info.T_min, g->T_min);
  EXPECT_EQ(info.reserved1, -1.0);
}

TEST(VdiwaGas, TriplePointOfASubstanceWithoutOne) {
  RecordingContext context;
  const int bromine = VDIWA2006_getMediumIndex("BROMINE");
  // This secures the premise: 0 in the table stands for a missing triple point. The record then
  // takes 1 K, and p_triple is the correlation's value at that temperature.
  ASSERT_EQ(VDIWA2006_TTriple[bromine], 0.0);
  PureGas m = buildOne("VDIWA2006.BROMINE", context);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->T_triple, 1.0);
  EXPECT_EQ(m->p_triple, VDIWA2006_vaporPressure(bromine, 1.0));
}

TEST(VdiwaGas, SubstanceWithoutCondensationData) {
  RecordingContext context;
  PureGas m = buildOne("VDIWA2006.FLUOROCYANIDE", context);
  ASSERT_TRUE(m);
  PureGasModel* g = m.get();
  EXPECT_EQ(g->componentKind, PGM_KIND_IDEAL_GAS);
  // Operations without data are null pointers, not functions that return an error value, so a
  // caller has to look at the pointer or at componentKind before calling.
  EXPECT_EQ(g->dynamicViscosity, nullptr);
  EXPECT_EQ(g->thermalConductivity, nullptr);
  EXPECT_EQ(g->vaporPressure, nullptr);
  EXPECT_EQ(g->enthalpyOfVaporization, nullptr);
  EXPECT_EQ(g->condensationProperties_T, nullptr);
  EXPECT_EQ(g->T_crit, PGM_NOT_AVAILABLE);
  EXPECT_GT(g->isobaricSpecificHeatCapacity(g, 400.0), 0.0);
  // Reference states that need condensation data report it and change nothing.
  const double h = g->specificEnthalpy(g, 273.15);
  g->SetReferenceState(2, g, context);
  EXPECT_EQ(g->specificEnthalpy(g, 273.15), h);
  EXPECT_TRUE(anyContains(context.take(), "The specific enthalpy of evaporation of FLUOROCYANIDE is unknown."));

  PureGasArray models;
  buildModels(models, "VDIWA2006.NITROGEN|VDIWA2006.FLUOROCYANIDE", context, 1);
  // One component that cannot condense is enough to refuse this mixture: no array is built,
  // nitrogen included, and the message names the component at fault.
  EXPECT_EQ(models.models, nullptr);
  EXPECT_TRUE(anyContains(context.take(), "describe the condensation of \"VDIWA2006.FLUOROCYANIDE\""));
  // Nitrogen has a vaporisation enthalpy, so it may condense.
  buildModels(models, "VDIWA2006.WATER|VDIWA2006.NITROGEN", context, 1);
  ASSERT_EQ(models.nc, 2);
  EXPECT_EQ(models[1]->componentKind, PGM_KIND_CONDENSING);
}

TEST(VdiwaGas, CondensateLiquidModel) {
  RecordingContext context;
  AnalyticLiquidParameters liquid;
  liquid.Tmin = 273.0;
  liquid.Tmax = 400.0;
  // The fake is not handed to buildOne, so it has to exist before the gas is built. Being declared
  // earlier than the gas, it is also destroyed after it.
  FakeCondensateLiquid fake(liquid);
  PureGas m = buildOne("VDIWA2006.WATER(USELIQUIDMODEL)", context);
  ASSERT_TRUE(m);
  PureGasModel* g = m.get();
  ASSERT_NE(g->liquidModel, nullptr);
  const double Tf = g->T_freeze;
  const double dhvTf = VDIWA2006_enthalpyOfVaporization(kWater, Tf);
  // With a liquid model dh_v is gas enthalpy minus liquid enthalpy, and a constant ties it to the
  // data set's value at the freezing point.
  EXPECT_NEAR(g->enthalpyOfVaporization(g, Tf), dhvTf, 1e-8 * dhvTf);
  // Inside both ranges the slope is the difference of the heat capacities.
  const double T = 330.0;
  // The fake liquid's heat capacity is linear in T; at 330 K it is c0 + 56.85 c1.
  EXPECT_NEAR(g->dEnthalpyOfVaporizationdT(g, T),
              g->isobaricSpecificHeatCapacity(g, T) - (liquid.c0 + liquid.c1 * (T - 273.15)), 1e-9);
  EXPECT_NEAR(g->dEnthalpyOfVaporizationdT(g, T),
              centralDifference([&](double t) { return g->enthalpyOfVaporization(g, t); }, T, 1e-3), 1e-6);
  // Beyond the liquid's range: the value at its limit, no slope.
  EXPECT_EQ(g->enthalpyOfVaporization(g, 450.0), g->enthalpyOfVaporization(g, liquid.Tmax));
  EXPECT_EQ(g->dEnthalpyOfVaporizationdT(g, 450.0), 0.0);
  EXPECT_EQ(g->d2EnthalpyOfVaporizationdT2(g, 450.0), 0.0);
  double out[9];
  g->condensationProperties_T(g, T, 1, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7],
                              &out[8]);
  // The liquid model replaces the vaporisation enthalpy; the vapour pressure still comes from the
  // data set.
  EXPECT_EQ(out[0], VDIWA2006_vaporPressure(kWater, T));
  EXPECT_EQ(out[3], g->enthalpyOfVaporization(g, T));
  EXPECT_EQ(out[4], out[3]);
  // Reference states go to the liquid as well and leave dh_v as it is.
  for (int state : {1, 3, 5}) {
    g->SetReferenceState(state, g, context);
    // If the gas moved to a new zero point without its liquid, the shift would appear in dh_v. The
    // loop ends with state 5, on which the two checks after it depend.
    EXPECT_EQ(FakeCondensateLiquid::lastReferenceState(), state);
    EXPECT_NEAR(g->enthalpyOfVaporization(g, Tf), dhvTf, 1e-8 * dhvTf) << state;
  }
  EXPECT_EQ(g->referenceState, 5);
  EXPECT_NEAR(g->specificEnthalpy(g, 298.15), 0.0, 1e-6);
}

TEST(VdiwaGas, CondensateLiquidModelFallsBack) {
  RecordingContext context;
  NoCondensateLiquid none;
  PureGas m = buildOne("VDIWA2006.WATER(USELIQUIDMODEL)", context);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->liquidModel, nullptr);
  EXPECT_EQ(m->enthalpyOfVaporization(m.get(), 300.0), VDIWA2006_enthalpyOfVaporization(kWater, 300.0));
  EXPECT_EQ(m->componentKind, PGM_KIND_CONDENSING);
}

TEST(VdiwaGas, SaturationHumidityOfWaterInNitrogen) {
  RecordingContext context;
  GM_GasMixtureModel* model = gasModel("VDIWA2006.WATER|VDIWA2006.NITROGEN", context, 1);
  ASSERT_TRUE(model);
  GasCacheHandle cache = gasCache(model, context);
  // Ratio of the molar masses, about 0.643 for water in nitrogen. It turns a partial pressure into
  // a humidity ratio: ps = 3537 Pa at 300 K gives 0.643 * 3537 / (101325 - 3537), about 0.0233.
  const double epsilon = model->molarMass[0] / model->molarMass[1];
  const double p = 101325.0;
  int checked = 0;
  for (const VdiwaWaterSaturation& c : kVdiwaWaterSaturation) {
    // A relative error in ps reaches the humidity ratio multiplied by p / (p - ps). That factor is
    // about 1.14 at 323 K but grows without bound towards the boiling point, where the fixed
    // tolerance would no longer fit.
    if (c.T > 323.15) continue;
    const double xi[] = {0.001};
    // The state call fills the cache that the next line reads. It is asserted because after a
    // failure humRatioSat would not belong to this temperature.
    ASSERT_TRUE(model->operations.setState_pTxi(xi, cache.get(), model, p, c.T)) << c.T;
    EXPECT_NEAR(cache->humRatioSat / (epsilon * c.p / (p - c.p)), 1.0, 5e-3) << c.T;
    ++checked;
  }
  // Without this count the test would also pass if the filter above skipped every row.
  EXPECT_GE(checked, 10);
}

}  // namespace
