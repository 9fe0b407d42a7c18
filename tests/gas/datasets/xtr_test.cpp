// The extended-temperature-range data set and its gases: the fits against
// NASA Glenn and the saturated-liquid reference rows, the reference
// equations' ideal parts, the XTR gas records, simple and detailed water,
// water with a liquid condensate, and XTR moist air's humidity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gas/gas_mixture_model.h"
#include "gas/pure_gas_fixture.h"
#include "gas/xtr_data.h"
#include "gas/xtr_gas.h"
#include "gas/xtr_water.h"
#include "dataset_fixture.h"
#include "generated/xtr_checks.h"
#include "liquid/liquid_models.h"
#include "support/fake_condensate_liquid.h"
#include "support/recording_context.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"

using namespace korvella::test;

namespace {

// Rows of XTR_mediumData. The numbering is this data set's own: nitrogen is 0 here but 7 in
// VDIWA2006, so indices must not be carried from one to the other.
constexpr int kNitrogen = 0;
constexpr int kCarbonDioxide = 4;
constexpr int kNitrousOxide = 5;
constexpr int kWater = XTR_WATER;
constexpr int kMethane = 11;

// A liquid record of medium i without offsets, as the liquid models hand it over.
PureLiquidModel liquidOf(int i) {
  PureLiquidModel l{};
  l.mediumIndex = i;
  return l;
}

// A gas record of medium i with the data set's offsets at 0.
PureGasModel gasOf(int i) {
  // Value initialisation also leaves the operation slots null. Such a record can be passed to the
  // XTR_ functions, but nothing can be called through it.
  PureGasModel m{};
  m.dataIndex[0] = i;
  m.molarMass = XTR_mediumData[i].molarMass;
  // The entropy depends on p / p_reference, so this field cannot stay at 0 like the offsets.
  m.p_reference = 1e5;
  return m;
}

TEST(XtrData, MediumLookup) {
  const struct {
    const char* name;
    int index;
  } cases[] = {{"WATER", 7},  {"NITROGEN", 0}, {"METHANE", 11}, {"CARBON_MONOXIDE", 3}, {"DRYAIR", 9},
               {"W", -1},     {"water", -1},   {"", -1},        {"WATERX", -1},         {nullptr, -1}};
  // The match is exact: lower case fails, and so does "WATERX", which merely begins with a known
  // key.
  for (const auto& c : cases) EXPECT_EQ(XTR_getMediumIndex(c.name), c.index) << (c.name ? c.name : "NULL");
}

TEST(XtrData, VapourPressureAndEvaporationEnthalpy) {
  PureLiquidModel water = liquidOf(kWater);
  PureLiquidModel nitrogen = liquidOf(kNitrogen);
  EXPECT_NEAR(XTR_vaporPressure_L(&water, 273.15), 611.2101882, 1e-6);
  EXPECT_NEAR(XTR_vaporPressure_L(&water, 298.15), 3169.929283, 1e-5);
  // From the critical temperature on, the function returns the critical pressure itself, so these
  // two checks can ask for equality.
  EXPECT_EQ(XTR_vaporPressure_L(&water, 647.096), 22064000.0);
  EXPECT_EQ(XTR_vaporPressure_L(&water, 900.0), 22064000.0);
  // The curve meets pc from below, and below 273.15 K it has no value (not NaN).
  EXPECT_NEAR(XTR_vaporPressure_L(&water, 647.0959) / 22064000.0, 1.0, 1e-4);
  EXPECT_EQ(XTR_vaporPressure_L(&water, 250.0), PGM_NOT_AVAILABLE);
  // Nitrogen has no vapour pressure here, whether below its critical temperature of about 126 K or
  // above it.
  for (double T : {80.0, 300.0, 1000.0}) EXPECT_EQ(XTR_vaporPressure_L(&nitrogen, T), PGM_NOT_AVAILABLE);

  EXPECT_NEAR(XTR_specificEnthalpyOfEvaporation_L(&water, 273.15), 2500938.432, 1e-3);
  EXPECT_NEAR(XTR_specificEnthalpyOfEvaporation_L(&water, 298.15), 2441676.175, 1e-3);
  // The enthalpy is a straight line through the values at 273.15 K and 298.15 K. Its slope is
  // -59262.257 / 25, about -2370.49 J/(kg K), which gives about 2263889 J/kg at 373.15 K. Unlike
  // the pressure, the line also continues below 273.15 K.
  const double slope = (2441676.175 - 2500938.432) / 25.0;
  EXPECT_NEAR(XTR_specificEnthalpyOfEvaporation_L(&water, 373.15), 2500938.432 + 100.0 * slope, 1e-2);
  EXPECT_NEAR(XTR_specificEnthalpyOfEvaporation_L(&water, 263.15), 2500938.432 - 10.0 * slope, 1e-2);
  EXPECT_EQ(XTR_specificEnthalpyOfEvaporation_L(&nitrogen, 90.0), PGM_NOT_AVAILABLE);
}

TEST(XtrData, GasHeatCapacityAgainstNasa) {
  int checked = 0;
  for (const XtrNasaCp& c : kXtrNasaCp) {
    PureGasModel m = gasOf(c.medium);
    const std::string key = XTR_mediumData[c.medium].name;
    // Four media are fitted less closely and may deviate by 0.4 %; the others are held to 0.2 %.
    const bool wide = key == "HYDROGEN" || key == "METHANE" || key == "AMMONIA" || key == "SULFUR_DIOXIDE";
    EXPECT_NEAR(XTR_specificIsobaricHeatCapacity_G(&m, c.T) / c.cp, 1.0, wide ? 4e-3 : 2e-3) << key << " " << c.T;
    ++checked;
  }
  // All 348 rows must have been compared, so a table that is empty or cut short cannot pass.
  EXPECT_EQ(checked, 12 * 29);
}

TEST(XtrData, GasFitsDifferentiateAndStayPhysical) {
  for (int i = 0; i < XTR_NUMBER_OF_MEDIUMS; ++i) {
    SCOPED_TRACE(XTR_mediumData[i].name);
    PureGasModel m = gasOf(i);
    // Enthalpy and entropy are the integrals of cp and cp/T.
    for (double T : {250.0, 800.0, 2500.0}) {
      const double cp = XTR_specificIsobaricHeatCapacity_G(&m, T);
      EXPECT_NEAR(centralDifference([&](double t) { return XTR_specificEnthalpy_G(&m, t); }, T, 1e-3) / cp, 1.0, 1e-7);
      // At constant pressure ds/dT = cp / T, so the numeric slope times T / cp has to be 1. The
      // pressure stays at 1e5 Pa to keep its own term out of the difference.
      EXPECT_NEAR(centralDifference([&](double t) { return XTR_specificEntropy_G(&m, 1e5, t); }, T, 1e-3) * T / cp,
                  1.0, 1e-7);
      EXPECT_NEAR(XTR_der1_specificIsobaricHeatCapacity_G(&m, T),
                  centralDifference([&](double t) { return XTR_specificIsobaricHeatCapacity_G(&m, t); }, T, 1e-2),
                  1e-6 * cp);
    }
    // Dilute-gas transport: positive and rising from 0.1 Tc to 3000 K.
    double eta = 0.0, lambda = 0.0;
    // Both running values start at 0, so the first sample has to be positive and each later one
    // strictly larger than the one before. ASSERT ends the sweep at the first violation rather
    // than reporting hundreds of steps.
    for (double T = 0.1 * XTR_mediumData[i].T_crit; T <= 3000.0; T += 5.0) {
      const double e = XTR_dynamicViscosity_G(&m, T);
      const double l = XTR_thermalConductivity_G(&m, T);
      ASSERT_GT(e, eta) << T;
      ASSERT_GT(l, lambda) << T;
      eta = e;
      lambda = l;
    }
    // Below 1e-12 pref the entropy keeps the floor and its slope in p is 0.
    EXPECT_EQ(XTR_dspecificEntropydp_G(&m, 1e-8), 0.0);
    // With a reference pressure of 1e5 Pa the floor lies at 1e-12 * 1e5 = 1e-7 Pa. A pressure of 0
    // is therefore treated like 1e-7 Pa and the logarithm stays finite.
    EXPECT_EQ(XTR_specificEntropy_G(&m, 0.0, 400.0), XTR_specificEntropy_G(&m, 1e-7, 400.0));
    // This is -R / (M p) with the molar gas constant and M in kg/mol. For M = 0.028 it is about
    // -0.0015 J/(kg K Pa).
    EXPECT_DOUBLE_EQ(XTR_dspecificEntropydp_G(&m, 2e5), -8.314459848 / (m.molarMass * 2e5));
  }
}

TEST(XtrData, SaturatedLiquidAgainstReference) {
  int checked = 0;
  for (const XtrSaturatedLiquid& c : kXtrSaturatedLiquid) {
    const XTR_Block& b = XTR_mediumData[c.medium].blocks[XTR_LIQUID_DENSITY];
    // Rows outside the range the density was fitted to are skipped; there the function
    // extrapolates and the tolerances below would not apply.
    if (c.T < b.T_min_data || c.T > b.T_max_data) continue;
    SCOPED_TRACE(std::string(XTR_mediumData[c.medium].name) + " " + std::to_string(c.T));
    PureLiquidModel l = liquidOf(c.medium);
    EXPECT_NEAR(XTR_density_L(c.medium, c.T) / c.rho, 1.0, 5e-3);
    EXPECT_NEAR(XTR_specificIsobaricHeatCapacity_L(&l, c.T) / c.cp, 1.0, 2e-2);
    if (c.medium != kCarbonDioxide) {  // its reference transport is a newer correlation
      EXPECT_NEAR(XTR_dynamicViscosity_L(&l, c.T) / c.eta, 1.0, 2e-2);
      EXPECT_NEAR(XTR_thermalConductivity_L(&l, c.T) / c.lambda, 1.0, 2e-2);
    }
    ++checked;
  }
  EXPECT_GE(checked, 9);

  // Water's stated ranges, and finite positive fits over all of its validity.
  const XTR_Block& rho = XTR_mediumData[kWater].blocks[XTR_LIQUID_DENSITY];
  // The validity range runs from a tenth of the critical temperature up to the critical
  // temperature, 0.1 * 647.096 = 64.7096 K. The range backed by data, checked next, is much
  // narrower.
  EXPECT_DOUBLE_EQ(rho.T_min, 64.7096);
  EXPECT_DOUBLE_EQ(rho.T_max, 647.096);
  EXPECT_DOUBLE_EQ(rho.T_min_data, 274.1160579);
  EXPECT_DOUBLE_EQ(rho.T_max_data, 577.458494);
  PureLiquidModel water = liquidOf(kWater);
  // The sweep includes the extrapolated parts, so it asks just for finite, positive values. In
  // steps of 1 K the last sample is 646.7096 K, slightly below the critical temperature.
  for (double T = 64.7096; T <= 647.096; T += 1.0) {
    const double d = XTR_density_L(kWater, T);
    const double cp = XTR_specificIsobaricHeatCapacity_L(&water, T);
    ASSERT_TRUE(std::isfinite(d) && d > 0.0) << T;
    ASSERT_TRUE(std::isfinite(cp) && cp > 0.0) << T;
  }
  // No public liquid conductivity for nitrous oxide: unavailable, not the gas value.
  PureLiquidModel n2o = liquidOf(kNitrousOxide);
  // The missing property is reported as -1, while the viscosity of the same liquid is available:
  // availability is a matter of the single property, not of the medium.
  EXPECT_EQ(XTR_thermalConductivity_L(&n2o, 250.0), -1.0);
  EXPECT_GT(XTR_dynamicViscosity_L(&n2o, 250.0), 0.0);
}

TEST(XtrData, LiquidEnthalpyAndEntropyIntegrateCp) {
  for (int i = 0; i < XTR_NUMBER_OF_MEDIUMS; ++i) {
    SCOPED_TRACE(XTR_mediumData[i].name);
    const XTR_MediumData& r = XTR_mediumData[i];
    const XTR_Block& b = r.blocks[XTR_LIQUID_CP];
    // The logarithms of h and s need the pole above the whole validity range.
    EXPECT_LT(b.T_max / r.T_crit + b.c[5], 0.0);
    PureLiquidModel l = liquidOf(i);
    // The middle of the fitted range keeps both sides of the difference inside it and well away
    // from the pole near the critical temperature.
    const double T = 0.5 * (b.T_min_data + b.T_max_data);
    const double cp = XTR_specificIsobaricHeatCapacity_L(&l, T);
    // The step grows with T, for example 0.03 K at 300 K, because the media are tested at very
    // different temperatures.
    const double step = 1e-4 * T;
    EXPECT_NEAR(centralDifference([&](double t) { return XTR_specificEnthalpy_L(&l, t); }, T, step) / cp, 1.0, 1e-6);
    EXPECT_NEAR(centralDifference([&](double t) { return XTR_specificEntropy_L(&l, t); }, T, step) * T / cp, 1.0,
                1e-6);
    EXPECT_NEAR(XTR_der_density_L(i, T), centralDifference([&](double t) { return XTR_density_L(i, t); }, T, step),
                1e-6 * std::fabs(XTR_density_L(i, T)));
  }
}

TEST(XtrData, IdealPartsOfTheReferenceEquations) {
  RecordingContext context;
  // The media whose equation is compiled in: the form must be the equation's own.
  const struct {
    int index;
    // The equation's name may differ from the data set's key: row 4, carbon dioxide, is called
    // "CO2" here.
    const char* equation;
  } exact[] = {{0, "NITROGEN"}, {1, "OXYGEN"}, {2, "ARGON"},    {4, "CO2"},
               {5, "NITROUSOXIDE"}, {7, "WATER"}, {8, "AMMONIA"}, {10, "HYDROGEN"}};
  for (const auto& e : exact) {
    SCOPED_TRACE(e.equation);
    Korvella::Helmholtz::HelmholtzEquationOfState eos(e.equation, "", false, 0, context);
    ASSERT_TRUE(eos.isInitialized());
    PureGasModel m = gasOf(e.index);
    for (double T : {150.0, 300.0, 1000.0, 2500.0}) {
      double cp = 0;
      // Only the heat capacity is requested; the other outputs are null. For an ideal gas cp does
      // not depend on density, so the 1.0 is arbitrary.
      eos.getState_IdealGas(1.0, T, nullptr, nullptr, nullptr, &cp, nullptr, nullptr);
      // The bound of 1e-10 is far tighter than for a fit: both sides must evaluate the same
      // expression, and only rounding may separate them.
      EXPECT_NEAR(XTR_RefpropCPPModel_cp(&m, T) / cp, 1.0, 1e-10) << T;
    }
  }
  for (int i = 0; i < XTR_NUMBER_OF_REFPROP_MEDIUMS; ++i) {
    SCOPED_TRACE(XTR_mediumData[i].name);
    PureGasModel m = gasOf(i);
    for (double T : {200.0, 700.0, 2000.0}) {
      const double cp = XTR_RefpropCPPModel_cp(&m, T);
      EXPECT_NEAR(centralDifference([&](double t) { return XTR_RefpropCPPModel_h(&m, t); }, T, 1e-3) / cp, 1.0, 1e-7);
      EXPECT_NEAR(centralDifference([&](double t) { return XTR_RefpropCPPModel_s(&m, 1e5, t); }, T, 1e-3) * T / cp,
                  1.0, 1e-7);
      double h = 0, cp2 = 0;
      XTR_RefpropCPPModel_h_cp(&h, &cp2, &m, T);
      // The combined function has to return exactly what the single ones return, so a caller may
      // mix them without introducing steps.
      EXPECT_EQ(h, XTR_RefpropCPPModel_h(&m, T));
      EXPECT_EQ(cp2, cp);
    }
    // The fit and the equation's ideal part describe one gas.
    EXPECT_NEAR(XTR_RefpropCPPModel_cp(&m, 500.0) / XTR_specificIsobaricHeatCapacity_G(&m, 500.0), 1.0, 2e-2);
  }
}

// ---- the XTR gas records ------------------------------------------------------------

TEST(XtrGas, NitrogenRecord) {
  RecordingContext context;
  PureGas m = buildOne("KORVELLAXTR.NITROGEN", context);
  ASSERT_TRUE(m);
  PureGasModel* g = m.get();
  EXPECT_EQ(g->componentKind, PGM_KIND_IDEAL_GAS);
  // A new XTR record already carries reference state 5, whereas the VDIWA2006 record starts with
  // 0.
  EXPECT_EQ(g->referenceState, 5);
  EXPECT_EQ(g->T_min, 200.0);
  EXPECT_EQ(g->T_max, 3000.0);
  EXPECT_NEAR(g->specificEnthalpy(g, 298.15), 0.0, 1e-8);
  // The entropy is zero at 101300 Pa. That is neither the 1e5 Pa used for the data set's functions
  // above nor the 101325 Pa of the moist air test below.
  EXPECT_NEAR(g->specificEntropy(g, 101300.0, 298.15), 0.0, 1e-10);
  EXPECT_EQ(g->specificEntropy(g, 0.0, 400.0), g->specificEntropy(g, 1e-12 * g->p_reference, 400.0));
  // At zero pressure -R / p would be infinite. Since the entropy is constant below its floor, its
  // derivative there is 0.
  EXPECT_EQ(g->dspecificEntropydp_T(g, 0.0, 400.0), 0.0);
  double h = 0, cp = 0;
  g->temperatureDependentProperties_T(&h, &cp, g, 500.0);
  EXPECT_EQ(h, g->specificEnthalpy(g, 500.0));
  EXPECT_EQ(cp, g->isobaricSpecificHeatCapacity(g, 500.0));
  EXPECT_GT(g->s0_ref(g, 298.15), 0.0);  // from the NASA species
  PureGasInfoStruct info{};
  g->getInfoStruct(&info, g);
  EXPECT_STREQ(info.mediumName, "NITROGEN");
  EXPECT_STREQ(info.modelDescription, "KorvellaXTR for properties with eXtended Temperature Range (XTR)");
  EXPECT_STREQ(info.remark, "Nitrogen");
  // Searching backwards from position 0 can match only at index 0, which makes this a prefix test.
  // The text after the prefix is not checked.
  EXPECT_EQ(std::string(info.dataSource).rfind("Reference data from Refprop (dew line properties), fit by Nuv. ", 0),
            0u);
  EXPECT_EQ(info.T_min, 200.0);
  EXPECT_TRUE(context.take().empty());
  // Names outside the data set or of another library are not XTR gases.
  for (const char* name : {"KORVELLAXTR.HELIUM", "NASA.XTRNITROGEN"}) {
    MixtureInformation parsed = parsedName(name, context);
    ASSERT_TRUE(parsed);
    Korvella_CMediumInformation* component = parsed->get(parsed.get(), 0);
    // Both names parse, so the refusal comes from the XTR check itself. The second has "XTR" in
    // the medium name, but the library is a different one.
    EXPECT_EQ(PGM_KorvellaXTR_thisModelMightBeApplicable(component, context), 0) << name;
  }
  EXPECT_EQ(PGM_KorvellaXTR_construct(nullptr, context), nullptr);
}

TEST(XtrGas, ReferenceEquationForm) {
  RecordingContext context;
  PureGas fitted = buildOne("KORVELLAXTR.NITROGEN", context);
  PureGas equation = buildOne("KORVELLAXTR.NITROGEN(REFPROPCPPMODEL)", context);
  ASSERT_TRUE(fitted && equation);
  PureGasModel* g = equation.get();
  PureGasModel plain = gasOf(kNitrogen);
  // The plain record has no offsets, yet equality holds: reference states shift enthalpy and
  // entropy by constants and leave cp alone.
  EXPECT_EQ(g->isobaricSpecificHeatCapacity(g, 700.0), XTR_RefpropCPPModel_cp(&plain, 700.0));
  // The two forms agree only approximately, so an exact difference proves that the option in the
  // name really changed the function in use.
  EXPECT_NE(g->isobaricSpecificHeatCapacity(g, 700.0), fitted->isobaricSpecificHeatCapacity(fitted.get(), 700.0));
  // Its own reference state still holds.
  EXPECT_NEAR(g->specificEnthalpy(g, 298.15), 0.0, 1e-8);
  EXPECT_NEAR(g->specificEntropy(g, 101300.0, 298.15), 0.0, 1e-10);
  EXPECT_TRUE(context.take().empty());
  // Methane has no equation form: refused with a message, the fit stays.
  PureGas methane = buildOne("KORVELLAXTR.METHANE(REFPROPCPPMODEL)", context);
  ASSERT_TRUE(methane);
  PureGasModel fit = gasOf(kMethane);
  // The refusal is not fatal: the gas is built, and its heat capacity is exactly that of the
  // fitted form.
  EXPECT_EQ(methane->isobaricSpecificHeatCapacity(methane.get(), 700.0), XTR_specificIsobaricHeatCapacity_G(&fit, 700.0));
  EXPECT_TRUE(contains(context.take(), "REFPROPCPPMODEL is not available for Methane"));
}

TEST(XtrGas, SimpleWater) {
  RecordingContext context;
  PureGas m = buildOne("KORVELLAXTR.WATER", context);
  ASSERT_TRUE(m);
  PureGasModel* g = m.get();
  EXPECT_EQ(g->componentKind, PGM_KIND_CONDENSING);
  EXPECT_EQ(g->T_freeze, 273.15);
  EXPECT_FALSE(XTR_isDetailedWater(g));
  EXPECT_EQ(g->p_triple, 611.654771);
  EXPECT_NEAR(g->vaporPressure(g, 273.16), g->p_triple, 1e-9);
  for (double T : {647.096, 700.0}) {
    EXPECT_EQ(g->vaporPressure(g, T), 22.064e6);
    EXPECT_EQ(g->dVaporPressuredT(g, T), 0.0);
    EXPECT_EQ(g->d2VaporPressuredT2(g, T), 0.0);
  }
  const double M = g->molarMass;
  // The constants are molar, in J/mol, and the record works per kilogram. With M near 0.018015
  // kg/mol, 45058.09 becomes about 2.501e6 J/kg.
  EXPECT_NEAR(g->enthalpyOfVaporization(g, 273.16), 45058.09 / M, 1e-8);
  EXPECT_NEAR(g->dEnthalpyOfVaporizationdT(g, 300.0), -42.938753843901004 / M, 1e-9);
  EXPECT_NEAR(g->enthalpyOfDesublimation(g, 273.16), 51650.0 / M, 1e-8);
  EXPECT_NEAR(g->dEnthalpyOfDesublimationdT(g, 250.0), -4.209986820910821 / M, 1e-9);
  // Both branches: the derivatives are those of the curve; the combined call
  // gives what the single slots give.
  for (double T : {250.0, 273.15, 300.0, 500.0}) {
    SCOPED_TRACE(T);
    // The temperatures lie on both sides of 273.16 K. At 250 K the pressure is that over ice,
    // while the liquid density is still answered by the liquid fit.
    const double p = g->vaporPressure(g, T);
    EXPECT_NEAR(g->dVaporPressuredT(g, T), centralDifference([&](double t) { return g->vaporPressure(g, t); }, T, 1e-3),
                1e-6 * g->dVaporPressuredT(g, T));
    EXPECT_NEAR(g->d2VaporPressuredT2(g, T),
                centralDifference([&](double t) { return g->dVaporPressuredT(g, t); }, T, 1e-3),
                1e-5 * std::fabs(g->d2VaporPressuredT2(g, T)));
    double out[9];
    g->condensationProperties_T(g, T, 1, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7],
                                &out[8]);
    EXPECT_EQ(out[0], p);
    EXPECT_EQ(out[1], g->dVaporPressuredT(g, T));
    EXPECT_EQ(out[3], g->enthalpyOfVaporization(g, T));
    EXPECT_EQ(out[4], g->enthalpyOfDesublimation(g, T));
    EXPECT_EQ(out[7], 0.0);
    EXPECT_EQ(g->densityLiquid(g, T), XTR_density_L(kWater, T));
  }
  EXPECT_TRUE(context.take().empty());
}

// ---- detailed water ---------------------------------------------------------------------

struct DetailedWater : ::testing::Test {
  // The recorder is declared before the gas, so it is destroyed after it.
  RecordingContext context;
  PureGas m;
  // Borrowed from m and valid only as long as m holds the gas.
  PureGasModel* g = nullptr;
  // A fatal failure here keeps the test body from running, so the tests can use g without checking
  // it again. The last assertion makes sure that the name selected detailed water and not the
  // simple form.
  void SetUp() override {
    m = buildOne("KORVELLAXTR.WATER(IAPWSHylandWexler)", context);
    ASSERT_TRUE(m);
    g = m.get();
    ASSERT_TRUE(XTR_isDetailedWater(g));
  }
};

TEST_F(DetailedWater, SaturationAndSublimationPressures) {
  // These rows are held to 1e-9. The IF97 rows on the next line come from a different formulation,
  // so agreement there is limited to 2e-4.
  for (const XtrPressure& c : kXtrSaturation1992) EXPECT_NEAR(g->vaporPressure(g, c.T) / c.p, 1.0, 1e-9) << c.T;
  for (const XtrPressure& c : kXtrIf97Saturation) EXPECT_NEAR(g->vaporPressure(g, c.T) / c.p, 1.0, 2e-4) << c.T;
  // The release's check value, and the two sides meeting at the triple point.
  EXPECT_NEAR(g->vaporPressure(g, 230.0), 8.9473203, 1e-6);
  EXPECT_NEAR(g->vaporPressure(g, 230.0) / 8.94735, 1.0, 1e-5);
  double pl = 0, dpl = 0, d2pl = 0, pi = 0, dpi = 0, d2pi = 0;
  // Both branch functions are evaluated at the same temperature, whichever phase is stable, so the
  // two sides of the switch can be compared directly.
  XTR_water_liquidPressure(g, g->T_triple, &pl, &dpl, &d2pl);
  XTR_water_icePressure(g, g->T_triple, &pi, &dpi, &d2pi);
  EXPECT_DOUBLE_EQ(pi, g->p_triple);
  // A step of up to 1e-5, about 0.006 Pa, is accepted here. A central difference 2e-3 K wide taken
  // across it could be off by 3 Pa/K, against a slope near 44 Pa/K, which is why the derivatives
  // below are checked away from the triple point.
  EXPECT_NEAR(pl / pi, 1.0, 1e-5);
  // Derivatives against finite differences on both sides, and pc from Tc on.
  for (double T : {200.0, 250.0, 300.0, 450.0, 640.0}) {
    SCOPED_TRACE(T);
    const double dp = g->dVaporPressuredT(g, T);
    EXPECT_NEAR(dp, centralDifference([&](double t) { return g->vaporPressure(g, t); }, T, 1e-3), 1e-6 * dp);
    const double d2p = g->d2VaporPressuredT2(g, T);
    EXPECT_NEAR(d2p, centralDifference([&](double t) { return g->dVaporPressuredT(g, t); }, T, 1e-3),
                1e-5 * std::fabs(d2p));
  }
  EXPECT_NEAR(g->d2VaporPressuredT2(g, 250.0), 0.676, 5e-3);
  EXPECT_EQ(g->vaporPressure(g, 700.0), 22.064e6);
  EXPECT_EQ(g->dVaporPressuredT(g, 647.096), 0.0);
  EXPECT_EQ(g->d2VaporPressuredT2(g, 700.0), 0.0);
}

TEST_F(DetailedWater, PhaseChangeEnthalpies) {
  // The fixed value at 273.15 K in every reference state.
  for (int state : {0, 1, 2, 3, 4, 5, 6}) {
    g->SetReferenceState(state, g, context);
    // The reference state moves the zero point of the gas enthalpy. The phase change enthalpies
    // are differences between phases, so they must keep their values in each state.
    EXPECT_NEAR(g->enthalpyOfVaporization(g, 273.15), 2500938.43222825, 1e-6) << state;
    // The gap between the two values, about 333430 J/kg, is the melting enthalpy at 273.15 K.
    EXPECT_NEAR(g->enthalpyOfDesublimation(g, 273.15), 2834368.87, 1e-2) << state;
  }
  // Continuous where the auxiliary function changes branch.
  for (double T : {373.15, 403.128}) {
    // The probes sit 1e-9 K on either side of the switch, so any difference between them comes
    // from the branches and not from the slope. A step of up to 1e-4, about 226 J/kg at 373.15 K,
    // is accepted.
    const double below = g->enthalpyOfVaporization(g, T - 1e-9);
    const double above = g->enthalpyOfVaporization(g, T + 1e-9);
    EXPECT_NEAR(above / below, 1.0, 1e-4) << T;
  }
  // The slopes are those of the enthalpies, the combined call the single slots.
  for (double T : {250.0, 300.0, 390.0, 500.0}) {
    SCOPED_TRACE(T);
    // The four temperatures cover each branch of the auxiliary function: 250 K and 300 K lie below
    // 373.15 K, 390 K between the two switches and 500 K above 403.128 K.
    const double dhv = g->dEnthalpyOfVaporizationdT(g, T);
    EXPECT_NEAR(dhv, centralDifference([&](double t) { return g->enthalpyOfVaporization(g, t); }, T, 1e-3),
                1e-6 * std::fabs(dhv) + 1e-6);
    EXPECT_NEAR(g->d2EnthalpyOfVaporizationdT2(g, T),
                centralDifference([&](double t) { return g->dEnthalpyOfVaporizationdT(g, t); }, T, 1e-3), 1e-4);
    const double dhd = g->dEnthalpyOfDesublimationdT(g, T);
    EXPECT_NEAR(dhd, centralDifference([&](double t) { return g->enthalpyOfDesublimation(g, t); }, T, 1e-3),
                1e-6 * std::fabs(dhd) + 1e-6);
    EXPECT_NEAR(g->d2EnthalpyOfDesublimationdT2(g, T),
                centralDifference([&](double t) { return g->dEnthalpyOfDesublimationdT(g, t); }, T, 1e-3), 1e-4);
    EXPECT_NEAR(g->ddensityLiquiddT(g, T), centralDifference([&](double t) { return g->densityLiquid(g, t); }, T, 1e-3),
                1e-6);
    double out[9];
    g->condensationProperties_T(g, T, 1, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7],
                                &out[8]);
    // Equality is exact from here on: the combined call has to give the same numbers as the single
    // slots, not merely close ones.
    EXPECT_EQ(out[0], g->vaporPressure(g, T));
    EXPECT_EQ(out[2], g->d2VaporPressuredT2(g, T));
    EXPECT_EQ(out[3], g->enthalpyOfVaporization(g, T));
    EXPECT_EQ(out[4], g->enthalpyOfDesublimation(g, T));
    EXPECT_EQ(out[5], dhv);
    EXPECT_EQ(out[6], dhd);
    EXPECT_EQ(out[7], g->d2EnthalpyOfVaporizationdT2(g, T));
    EXPECT_EQ(out[8], g->d2EnthalpyOfDesublimationdT2(g, T));
  }
  EXPECT_TRUE(context.take().empty());
}

// ---- a liquid as condensate --------------------------------------------------------------

TEST(XtrGas, CondensateLiquidModel) {
  RecordingContext context;
  AnalyticLiquidParameters liquid;
  // The liquid's range has to contain 273.15 K, where the vaporisation enthalpy is tied to its
  // fixed value.
  liquid.Tmin = 260.0;
  liquid.Tmax = 420.0;
  {
    // The inner block limits the fake's lifetime. It has to be gone before the second half of the
    // test builds gases without a liquid subsystem.
    FakeCondensateLiquid fake(liquid);
    PureGas m = buildOne("KORVELLAXTR.WATER(USELIQUIDMODEL)", context);
    ASSERT_TRUE(m);
    PureGasModel* g = m.get();
    ASSERT_NE(g->liquidModel, nullptr);
    EXPECT_EQ(g->componentKind, PGM_KIND_CONDENSING);
    EXPECT_EQ(g->T_freeze, 273.15);
    for (int state : {1, 2, 3, 4, 6, 5}) {
      g->SetReferenceState(state, g, context);
      EXPECT_EQ(FakeCondensateLiquid::lastReferenceState(), state);
      // Tied at 273.15 K to the data set's value, to 1e-3 J/kg. This holds across the states only
      // because each change reaches the liquid too, as the line above checks.
      EXPECT_NEAR(g->enthalpyOfVaporization(g, 273.15), 2500938.432, 1e-3) << state;
    }
    // Inside: the slope is gas cp minus liquid cp.
    const double T = 330.0;
    EXPECT_NEAR(g->dEnthalpyOfVaporizationdT(g, T),
                g->isobaricSpecificHeatCapacity(g, T) - (liquid.c0 + liquid.c1 * (T - 273.15)), 1e-9);
    // Outside the liquid's range: the nearer limit's value, no slope.
    for (const auto& [outside, limit] : {std::pair{230.0, liquid.Tmin}, std::pair{450.0, liquid.Tmax}}) {
      // The temperature is clamped to the liquid's range: 230 K takes the value at 260 K, and 450
      // K the value at 420 K. As the clamped value is constant, both derivatives are 0.
      EXPECT_EQ(g->enthalpyOfVaporization(g, outside), g->enthalpyOfVaporization(g, limit));
      EXPECT_EQ(g->dEnthalpyOfVaporizationdT(g, outside), 0.0);
      EXPECT_EQ(g->d2EnthalpyOfVaporizationdT2(g, outside), 0.0);
    }
    // Pressure, desublimation and liquid density stay simple water's.
    PureGas simple = buildOne("KORVELLAXTR.WATER", context);
    ASSERT_TRUE(simple);
    EXPECT_EQ(g->vaporPressure(g, 300.0), simple->vaporPressure(simple.get(), 300.0));
    EXPECT_EQ(g->enthalpyOfDesublimation(g, 250.0), simple->enthalpyOfDesublimation(simple.get(), 250.0));
    double out[9];
    // This call passes 0 where the other combined calls pass 1; the vaporisation enthalpy has to
    // be filled in either way.
    g->condensationProperties_T(g, T, 0, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7],
                                &out[8]);
    EXPECT_EQ(out[3], g->enthalpyOfVaporization(g, T));
  }
  // Without a liquid subsystem: detailed or simple water as the name asks.
  NoCondensateLiquid none;
  PureGas detailed = buildOne("KORVELLAXTR.WATER(USELIQUIDMODEL,IAPWSHylandWexler)", context);
  PureGas simple = buildOne("KORVELLAXTR.WATER(USELIQUIDMODEL)", context);
  ASSERT_TRUE(detailed && simple);
  EXPECT_EQ(detailed->liquidModel, nullptr);
  EXPECT_TRUE(XTR_isDetailedWater(detailed.get()));
  EXPECT_EQ(simple->liquidModel, nullptr);
  // After the fallback the value at the triple point is simple water's own constant again, not the
  // one used with a liquid model.
  EXPECT_NEAR(simple->enthalpyOfVaporization(simple.get(), 273.16), 45058.09 / simple->molarMass, 1e-8);
}

// ---- XTR moist air --------------------------------------------------------------------------

TEST(XtrMoistAir, SaturationHumidityAndDewPoint) {
  RecordingContext context;
  GM_GasMixtureModel* air = gasModel("KORVELLAXTR.MOISTAIR", context, 1);
  ASSERT_TRUE(air);
  ASSERT_EQ(air->nc, 2);
  GasCacheHandle cache = gasCache(air, context);
  // The position of water is read from the model and not assumed. The assertion after it matters
  // because w is used as an array index.
  const int w = air->condensingIndex;
  ASSERT_GE(w, 0);
  // With exactly two components, 1 - w is the index of the other one, the dry air. The ratio is
  // about 0.622.
  const double epsilon = air->molarMass[w] / air->molarMass[1 - w];
  const double p = 101325.0;
  for (const XtrPressure& c : kXtrVapourPressure) {
    // For ps = 3169.9 Pa at 298.15 K this gives 0.622 * 3169.9 / 98155, about 0.0201 kg of water
    // per kg of dry air.
    const double expected = epsilon * c.p / (p - c.p);
    const double xs = GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(nullptr, cache.get(), air, p, c.T);
    // Below 273.15 K the tolerance is twenty times tighter than above it.
    EXPECT_NEAR(xs / expected, 1.0, c.T < 273.15 ? 1e-5 : 2e-4) << c.T;
  }
  for (const XtrDewPoint& c : kXtrDewPoint) {
    // Half the saturation pressure means 50 % relative humidity. With ps = 3169.9 Pa, pw is about
    // 1585 Pa and x about 0.0099.
    const double pw = 0.5 * c.ps;
    const double x = epsilon * pw / (p - pw);
    int ok = 0;
    // The dew point is the temperature at which this water content is saturated, so the function
    // is asked for 100 % relative humidity. The result has to be read together with ok.
    const double dew =
        GM_GasMixtureModel_computeTemperature_phumRatiophixidg(nullptr, cache.get(), air, p, x, 100.0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(dew, c.Tdew, 5e-3) << c.T;
  }
  EXPECT_TRUE(context.take().empty());
}

}  // namespace
