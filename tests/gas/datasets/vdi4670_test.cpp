// The VDI 4670 data set and its two gas families: the fitted heat capacities
// against NASA Glenn, the integrals, water's saturation pressure and latent
// heats, the names the families accept and the records they build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "dataset_fixture.h"
#include "gas/gas_mixture_model.h"
#include "gas/nasa_data.h"
#include "gas/pure_gas_fixture.h"
#include "gas/vdi4670.h"
#include "gas/vdiwa2006.h"
#include "generated/nasa_vdi4670_checks.h"
#include "generated/vdiwa2006_checks.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Checks the VDI 4670 functions first by medium index and then through the gas models built on
// them. The index from VDI4670_mediumID leads into the data set, and VDI4670_NASAMediumID leads on
// to the matching NASA species. The family VDI4670 takes its heat capacity from NASA data, while
// VDI4670_ORIGINAL keeps the polynomials of the guideline; both share the saturation pressure and
// latent heats of water. The last test carries that pressure through a moist air mixture to the
// saturation humidity.
TEST(Vdi4670DataSet, Names) {
  struct Case {
    const char* name;
    int index;
  };
  // The lookup is exact: lower case, a different underscore or a trailing blank gives -1, and so
  // does a null pointer.
  const Case cases[] = {{"DRYAIR", 0}, {"WATER", 5}, {"SULPHUR_DIOXIDE", 8}, {"water", -1}, {"DRY_AIR", -1},
                        {"WATER ", -1}, {nullptr, -1}};
  // The conditional keeps the null name out of the failure message.
  for (const Case& c : cases) EXPECT_EQ(VDI4670_mediumID(c.name), c.index) << (c.name ? c.name : "NULL");
  // The two data sets name air differently, so the mapping cannot rely on equal names.
  EXPECT_EQ(VDI4670_NASAMediumID(0), NASA_mediumID("AIR"));
  // Every medium needs a NASA counterpart, because a negative index could not be used to look up
  // its heat capacity there.
  for (int i = 0; i < VDI4670_NUMBER_OF_MEDIUMS; ++i) EXPECT_GE(VDI4670_NASAMediumID(i), 0) << i;
}

TEST(Vdi4670DataSet, HeatCapacitiesAgainstNasa) {
  for (const Vdi4670NasaCp& c : kVdi4670NasaCp) {
    const int i = VDI4670_mediumID(c.medium);
    // The ratio is compared with 1, so the tolerance of 0.05 percent means the same for every
    // medium and temperature.
    EXPECT_NEAR(VDI4670_isobaricMolarHeatCapacity(i, c.T) / c.cp, 1.0, 5e-4) << c.medium << " " << c.T;
  }
  // Argon and neon are monatomic, with cp = 5/2 R = 2.5 * 8.31446 or about 20.7862 J/(mol K) at
  // any temperature.
  for (int i : {3, 4}) EXPECT_NEAR(VDI4670_isobaricMolarHeatCapacity(i, 800.0), 20.7862, 5e-5);
  EXPECT_NEAR(VDI4670_isobaricMolarHeatCapacity(0, 273.15) / 29.0698, 1.0, 1e-4);
}

TEST(Vdi4670DataSet, IntegralsAndDerivatives) {
  for (int i = 0; i < VDI4670_NUMBER_OF_MEDIUMS; ++i) {
    SCOPED_TRACE(VDI4670_mediumNames[i]);
    // The integration constants put the zero of enthalpy and entropy at 273.15 K, and both are
    // molar quantities here.
    EXPECT_NEAR(VDI4670_molarEnthalpy(i, 273.15), 0.0, 1e-6);
    EXPECT_NEAR(VDI4670_molarEntropy(i, 273.15), 0.0, 1e-8);
    for (double T : {210.0, 600.0, 2500.0}) {
      const double cp = VDI4670_isobaricMolarHeatCapacity(i, T);
      auto H = [&](double t) { return VDI4670_molarEnthalpy(i, t); };
      auto S = [&](double t) { return VDI4670_molarEntropy(i, t); };
      auto C = [&](double t) { return VDI4670_isobaricMolarHeatCapacity(i, t); };
      // Steps of 1e-3 T: the large fitted coefficients cancel to about 1e-7 J/mol.
      const double step = 1e-3 * T;
      EXPECT_NEAR(centralDifference(H, T, step), cp, 1e-6 * cp);
      EXPECT_NEAR(centralDifference(S, T, step), cp / T, 1e-6 * cp / T);
      // This derivative is analytic, so it can be held to a far tighter bound than the difference
      // quotients above.
      EXPECT_NEAR(VDI4670_dmolarEntropydT(i, T), cp / T, 1e-10 * cp / T);
      const double dcp = VDI4670_disobaricMolarHeatCapacitydT(i, T);
      // The absolute part of the tolerance covers the monatomic gases, whose cp has no slope and
      // would otherwise leave a bound near zero.
      EXPECT_NEAR(dcp, centralDifference(C, T, step), 1e-4 * std::fabs(dcp) + 1e-7);
      EXPECT_NEAR(VDI4670_specificEnthalpy(i, T), VDI4670_molarEnthalpy(i, T) / VDI4670_molarMass[i], 1e-6);
      // The fitted terms use the reduced temperature and its fourth root. For 600 K these are
      // about 2.197 and 1.217.
      const double t = T / 273.15;
      const double q = std::pow(t, 0.25);
      // The temperature argument is 0.0 on purpose: the result must still match, which shows that
      // only the prepared powers t, q and 1/q enter. A caller has to keep these three consistent
      // with each other.
      EXPECT_NEAR(VDI4670_isobaricMolarHeatCapacity_Tr25(i, 0.0, t, q, 1.0 / q), cp, 1e-9 * cp);
      EXPECT_NEAR(VDI4670_molarEnthalpy_Tr25(i, 0.0, t, q, 1.0 / q), H(T), 1e-9 * std::fabs(H(T)) + 1e-9);
    }
  }
}

TEST(Vdi4670DataSet, WaterSaturationAndLatentHeats) {
  const double Tt = 273.16;
  // The neighbouring doubles on both sides reach the two branches as close to the triple point as
  // possible. The pressure must be 611.657 Pa on each, without a jump.
  const double below = std::nextafter(Tt, 0.0);
  const double above = std::nextafter(Tt, 1e3);
  EXPECT_NEAR(VDI4670_MoistAir_saturationPartialWaterPressure_T(Tt), 611.657, 1e-9);
  EXPECT_NEAR(VDI4670_MoistAir_saturationPartialWaterPressure_T(above), 611.657, 1e-9);
  EXPECT_NEAR(VDI4670_MoistAir_saturationPartialWaterPressure_T(below), 611.657, 1e-9);
  EXPECT_NEAR(VDI4670_MoistAir_saturationPartialWaterPressure_T(300.0), 3535.089, 1e-3);
  EXPECT_NEAR(VDI4670_MoistAir_saturationPartialWaterPressure_T(250.0), 76.02898, 1e-5);
  // 273.16 K itself is on the ice branch; the slope changes there.
  double p = 0, dpIce = 0, dpLiquid = 0, d2p = 0;
  VDI4670_MoistAir_saturationPartialWaterPressurePlusDer(&p, &dpIce, Tt);
  // A step of 1e-9 K is enough to reach the liquid branch, and too small to change the slope
  // noticeably.
  VDI4670_MoistAir_saturationPartialWaterPressurePlusDer(&p, &dpLiquid, Tt + 1e-9);
  // The ice equation is written out again without its upper limit, so that the central difference
  // at 273.16 K can use points on both sides. With the library function one of them would fall on
  // the liquid branch.
  auto ice = [](double t) {
    const double x = t / 273.16;
    return 611.657 * std::exp(34.7078238 * (1 - std::pow(x, -1.25)) - 13.928169 * (1 - std::pow(x, -1.5)));
  };
  // By hand the slope is 611.657 / 273.16 * (1.25 * 34.7078238 - 1.5 * 13.928169), about 50.4
  // Pa/K.
  EXPECT_NEAR(dpIce, centralDifference(ice, Tt, 1e-4), 1e-6);
  EXPECT_GT(std::fabs(dpLiquid - dpIce), 1e-3);
  // One temperature lies on the ice branch and two on the liquid branch, well away from the kink,
  // where differences would fail.
  for (double T : {250.0, 300.0, 400.0}) {
    SCOPED_TRACE(T);
    auto ps = [](double t) { return VDI4670_MoistAir_saturationPartialWaterPressure_T(t); };
    auto dps = [](double t) {
      double a = 0, b = 0;
      VDI4670_MoistAir_saturationPartialWaterPressurePlusDer(&a, &b, t);
      return b;
    };
    double dp = 0;
    VDI4670_MoistAir_saturationPartialWaterPressurePlusDerAndDer2(&p, &dp, &d2p, T);
    EXPECT_NEAR(dp, centralDifference(ps, T, 1e-4), 1e-7 * dp);
    EXPECT_NEAR(d2p, centralDifference(dps, T, 1e-4), 1e-6 * d2p);
    // The last argument is a factor on the temperature slope, so 2.0 must return twice dp.
    EXPECT_NEAR(der_VDI4670_MoistAir_saturationPartialWaterPressure_TpS(T, p, 0.0, 2.0), 2.0 * dp, 1e-9 * dp);
    // c L1 + b L2 with L1 = dp/p and L2 = d2p/p - L1^2.
    const double L1 = dp / p;
    // This is the derivative of L1: differentiating dp/p gives d2p/p minus the square of dp/p.
    const double L2 = d2p / p - L1 * L1;
    EXPECT_NEAR(der2_VDI4670_MoistAir_saturationPartialWaterPressure_TpS(T, 3.0, 5.0), 5.0 * L1 + 3.0 * L2, 1e-9);
  }
  const double M = 0.01801528;
  // The constants are molar, so dividing by M gives the values per kilogram: about 2.501e6 J/kg
  // for evaporation and 2.867e6 J/kg for sublimation.
  EXPECT_NEAR(VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(273.16), 45058.09 / M, 1e-6);
  EXPECT_NEAR(VDI4670_MoistAir_specificEnthalpyOfSublimation_T(273.16), 51650.0 / M, 1e-6);
  // The latent heat falls linearly with T/273.16, and the second argument scales the slope: about
  // -2383.5 J/(kg K) times 2.
  EXPECT_NEAR(der_VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(300.0, 2.0), -2.0 * 11729.15 / 273.16 / M, 1e-9);
  EXPECT_NEAR(der_VDI4670_MoistAir_specificEnthalpyOfSublimation_T(300.0, 2.0), -2.0 * 1150.0 / 273.16 / M, 1e-9);
  // A linear function has no second derivative, so the result is exactly zero.
  EXPECT_EQ(der2_VDI4670_MoistAir_specificEnthalpyOfEvaporation_T(300.0, 1.0), 0.0);
  EXPECT_EQ(der2_VDI4670_MoistAir_specificEnthalpyOfSublimation_T(300.0, 1.0), 0.0);
}

TEST(Vdi4670Gas, AcceptedNames) {
  RecordingContext context;
  const char* accepted[] = {"DRYAIR",          "NITROGEN",       "OXYGEN",          "ARGON", "NEON", "WATER",
                            "CARBON_DIOXIDE", "CARBON_MONOXIDE", "SULPHUR_DIOXIDE"};
  // Both families accept the same media, and the names map to the same index whichever family is
  // asked.
  for (const char* library : {"VDI4670", "VDI4670_ORIGINAL"}) {
    for (const char* medium : accepted) {
      const std::string name = std::string(library) + "." + medium;
      PureGas m = buildOne(name, context);
      ASSERT_TRUE(m) << name;
      EXPECT_EQ(m->dataIndex[0], VDI4670_mediumID(medium)) << name;
      EXPECT_EQ(m->componentKind, std::strcmp(medium, "WATER") == 0 ? PGM_KIND_CONDENSING : PGM_KIND_IDEAL_GAS);
    }
    // A blank in place of the underscore is refused. The empty context at the end of the test
    // shows that this refusal leaves no message.
    PureGas refused = buildOne(std::string(library) + ".CARBON DIOXIDE", context);
    EXPECT_FALSE(refused);
  }
  EXPECT_TRUE(context.take().empty());
}

TEST(Vdi4670Gas, Records) {
  RecordingContext context;
  PureGas nasa = buildOne("VDI4670.WATER", context);
  PureGas original = buildOne("VDI4670_ORIGINAL.WATER", context);
  ASSERT_TRUE(nasa && original);
  // On NASA data: h and s vanish at 273.15 K and 1e5 Pa.
  EXPECT_EQ(nasa->referenceState, 3);
  EXPECT_NEAR(nasa->specificEnthalpy(nasa.get(), 273.15), 0.0, 1e-6);
  EXPECT_NEAR(nasa->specificEntropy(nasa.get(), 1e5, 273.15), 0.0, 1e-9);
  // The molar mass of the VDI data set converts the molar NASA values, so the specific cp combines
  // both sources.
  const double M = VDI4670_molarMass[VDI4670_WATER];
  EXPECT_NEAR(nasa->isobaricSpecificHeatCapacity(nasa.get(), 500.0),
              NASA_isobaricMolarHeatCapacity(NASA_mediumID("H2O"), 500.0) / M, 1e-9);
  // The guideline's own polynomials keep their values.
  EXPECT_EQ(original->referenceState, 0);
  EXPECT_EQ(original->specificEnthalpy(original.get(), 400.0), VDI4670_specificEnthalpy(VDI4670_WATER, 400.0));
  double h = 0, cp = 0;
  original->temperatureDependentProperties_T(&h, &cp, original.get(), 400.0);
  // The combined call may round differently from the single functions, so it gets a relative
  // tolerance while the direct call above is compared exactly.
  EXPECT_NEAR(h, VDI4670_specificEnthalpy(VDI4670_WATER, 400.0), 1e-9 * std::fabs(h));
  EXPECT_NEAR(cp, VDI4670_isobaricMolarHeatCapacity(VDI4670_WATER, 400.0) / M, 1e-9 * cp);
  // The two families differ in their caloric polynomials but must agree on everything that
  // concerns condensation.
  for (PureGasModel* g : {nasa.get(), original.get()}) {
    EXPECT_EQ(g->T_freeze, 273.15);
    EXPECT_EQ(g->T_crit, 647.096);
    EXPECT_EQ(g->vaporPressure(g, 300.0), VDI4670_MoistAir_saturationPartialWaterPressure_T(300.0));
    EXPECT_EQ(g->enthalpyOfDesublimation(g, 260.0), VDI4670_MoistAir_specificEnthalpyOfSublimation_T(260.0));
    // The pressure ratio is clipped at 1e-12.
    const double pref = g->p_reference;
    // Both pressures end at the lower bound, 1e-12 times the reference pressure, and so give the
    // same entropy. The derivative below is therefore 0 there and not -R/p, which keeps value and
    // slope consistent.
    EXPECT_EQ(g->specificEntropy(g, 1e-13 * pref, 300.0), g->specificEntropy(g, 1e-12 * pref, 300.0));
    EXPECT_EQ(g->dspecificEntropydp_T(g, 1e-13 * pref, 300.0), 0.0);
    EXPECT_NEAR(g->dspecificEntropydp_T(g, 2e5, 300.0), -g->specificGasConstant / 2e5, 1e-15);
  }
  PureGas nitrogen = buildOne("VDI4670.NITROGEN", context);
  ASSERT_TRUE(nitrogen);
  EXPECT_NEAR(nitrogen->dynamicViscosity(nitrogen.get(), 300.0), 1.7837757e-5, 5e-13);
  // Nitrogen has no saturation functions, so the pointers are null and a caller has to test them.
  EXPECT_EQ(nitrogen->vaporPressure, nullptr);
  EXPECT_EQ(nitrogen->condensationProperties_T, nullptr);
  PureGasInfoStruct info;
  nasa->getInfoStruct(&info, nasa.get());
  EXPECT_STREQ(info.mediumName, "WATER");
  EXPECT_STREQ(info.modelDescription, "Ideal gas properties from VDI4670 and NASA Glenn Coefficients.");
  // The upper temperature limit of the record is fixed at 3000 K for the family based on NASA
  // data.
  EXPECT_EQ(info.T_max, 3000.0);
  original->getInfoStruct(&info, original.get());
  EXPECT_STREQ(info.literatureReference, "VDI-Guideline 4670. Dissociation effects are not implemented.");
  EXPECT_TRUE(context.take().empty());
}

TEST(Vdi4670Gas, MoistAirSaturationHumidity) {
  RecordingContext context;
  GM_GasMixtureModel* model = gasModel("VDI4670.MOISTAIR", context, 1);
  ASSERT_TRUE(model) << testing::PrintToString(context.take());
  // Water is component 0 and dry air component 1, which the ratio of molar masses below relies on.
  ASSERT_EQ(model->condensingIndex, 0);
  GasCacheHandle cache = gasCache(model, context);
  // Water over dry air, about 0.622, turns a ratio of partial pressures into kilograms of water
  // per kilogram of dry air.
  const double epsilon = model->molarMass[0] / model->molarMass[1];
  const double p = 101325.0;
  for (const VdiwaWaterSaturation& c : kVdiwaWaterSaturation) {
    // The comparison ends at 323.15 K; warmer table rows are skipped.
    if (c.T > 323.15) continue;
    const double xi[] = {0.001};
    // The state has to be set before the cache is read, since humRatioSat is a result of this call
    // for the given p and T.
    ASSERT_TRUE(model->operations.setState_pTxi(xi, cache.get(), model, p, c.T)) << c.T;
    // The saturation humidity is epsilon * ps / (p - ps). With ps = 3535.089 Pa, as at 300 K, that
    // is 0.622 * 3535.089 / 97789.911, about 0.0225. The pressure c.p comes from a separate table,
    // so the bound of 0.3 percent leaves room for the difference between the two curves.
    EXPECT_NEAR(cache->humRatioSat / (epsilon * c.p / (p - c.p)), 1.0, 3e-3) << c.T;
  }
}

}  // namespace
