// The VDI Heat Atlas data set: its names, the published correlations it
// copies or refits, water against IAPWS, the edges of each correlation, and
// substances without data.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "gas/pure_gas_fixture.h"
#include "gas/vdiwa2006.h"
#include "generated/vdiwa2006_checks.h"

using korvella::test::centralDifference;

namespace {

// Row numbers in the VDIWA2006 tables. NamesAndLookup ties the first two to their names; the third
// is the substance that serves as the example without condensation data.
constexpr int kWater = 19;
constexpr int kNitrogen = 7;
constexpr int kFluorocyanide = 27;

TEST(VdiwaDataSet, NamesAndLookup) {
  EXPECT_EQ(VDIWA2006_numberOfMediums, 275);
  struct Case {
    const char* name;
    int index;
  };
  // Keys are matched in full and in capitals. The display name "Water", the formula "H2O", the
  // empty string and a null pointer all give -1.
  const Case cases[] = {{"WATER", 19},   {"NITROGEN", 7},          {"METHANE", 91},        {"XENON", 0},
                        {"DRYAIR", 5},   {"ETHYLCYCLEPENTANE", 140}, {"P-NITROTOLUENE", 274},
                        {"Water", -1},   {"H2O", -1},              {"W", -1},              {"", -1},
                        {nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(VDIWA2006_getMediumIndex(c.name), c.index) << (c.name ? c.name : "NULL");
  // Every key finds its own row, so no two rows share a key.
  std::set<std::string> keys;
  for (int i = 0; i < VDIWA2006_NUMBER_OF_MEDIUMS; ++i) {
    EXPECT_EQ(VDIWA2006_getMediumIndex(VDIWA2006_capitalMediumNames[i]), i);
    keys.insert(VDIWA2006_capitalMediumNames[i]);
    // Only the lengths are compared, so the two spellings of a formula may differ in their
    // letters, for instance in case, but not in the number of characters.
    EXPECT_EQ(std::string(VDIWA2006_NASAMediumNames[i]).size(), std::string(VDIWA2006_mediumNamesShort[i]).size());
  }
  EXPECT_EQ(keys.size(), 275u);
  EXPECT_STREQ(VDIWA2006_mediumNames[kWater], "Water");
  EXPECT_STREQ(VDIWA2006_mediumNamesShort[kWater], "H2O");
  EXPECT_STREQ(VDIWA2006_NASAMediumNames[kWater], "H2O");
}

// Maps the property tag of a generated row to the function under test. A tag outside the
// enumeration gives NaN, and every comparison with NaN is false, so such a row fails instead of
// slipping through.
double checkedValue(VdiwaCheckedProperty property, int i, double T) {
  switch (property) {
    case VDIWA_VAPOR_PRESSURE: return VDIWA2006_vaporPressure(i, T);
    case VDIWA_LIQUID_DENSITY: return VDIWA2006_density_liq(i, T);
    case VDIWA_ENTHALPY_OF_VAPORIZATION: return VDIWA2006_enthalpyOfVaporization(i, T);
    case VDIWA_LIQUID_VISCOSITY: return VDIWA2006_dynViscosity_liq(i, T);
    case VDIWA_SURFACE_TENSION: return VDIWA2006_surfaceTension(i, T);
    case VDIWA_GAS_VISCOSITY: return VDIWA2006_dynViscosity_gas(i, T);
    case VDIWA_LIQUID_CONDUCTIVITY: return VDIWA2006_thermalConductivity_liq(i, T);
    case VDIWA_GAS_CONDUCTIVITY: return VDIWA2006_thermalConductivity_gas(i, T);
  }
  return NAN;
}

TEST(VdiwaDataSet, RefitsFollowThePublishedCurvesWithinTheirStatedDeviation) {
  int failures = 0;
  for (const VdiwaCurveCheck& c : kVdiwaCurveChecks) {
    const double value = checkedValue(c.property, c.index, c.T);
    // The deviation is relative. The data set's -1 for missing data cannot pass unnoticed: against
    // a positive reference v, the term |-1/v - 1| is greater than 1.
    const bool ok = std::fabs(value / c.value - 1.0) <= c.tolerance;
    EXPECT_TRUE(ok) << "substance " << c.index << " property " << c.property << " T " << c.T << ": " << value
                    << " against " << c.value << " (stated deviation " << c.tolerance << ")";
    // The counter goes up only on a failed row, because && skips the increment otherwise. The loop
    // ends at the eleventh failure, which keeps a broken correlation from flooding the log.
    if (!ok && ++failures > 10) break;
  }
}

TEST(VdiwaDataSet, CopiedCorrelationsAreThePublishedOnes) {
  // Copied coefficients should reproduce the value to rounding. The small absolute term leaves
  // some room where the value itself is tiny: for 1e-5 the bound is 1e-17 + 1e-18.
  for (const VdiwaCopyCheck& c : kVdiwaCopyChecks)
    EXPECT_NEAR(checkedValue(c.property, c.index, c.T), c.value, 1e-12 * std::fabs(c.value) + 1e-18)
        << "substance " << c.index << " property " << c.property << " T " << c.T;
  // Printed values, to half a unit of their last digit: water's surface
  // tension and nitrogen's gas transport at 300 K.
  EXPECT_NEAR(VDIWA2006_surfaceTension(kWater, 300.0), 0.07246468, 5e-9);
  // The last printed digit of 1.7837757e-5 stands for 1e-12, hence the bound 5e-13; that of
  // 0.02555846 stands for 1e-8, hence 5e-9.
  EXPECT_NEAR(VDIWA2006_dynViscosity_gas(kNitrogen, 300.0), 1.7837757e-5, 5e-13);
  EXPECT_NEAR(VDIWA2006_thermalConductivity_gas(kNitrogen, 300.0), 0.02555846, 5e-9);
}

TEST(VdiwaDataSet, WaterAgainstIapws) {
  for (const VdiwaWaterSaturation& c : kVdiwaWaterSaturation) {
    // The fit is held to 0.3 % above 330 K and to 0.5 % at lower temperatures.
    const double tolerance = c.T > 330.0 ? 3e-3 : 5e-3;
    EXPECT_NEAR(VDIWA2006_vaporPressure(kWater, c.T) / c.p, 1.0, tolerance) << c.T;
  }
  EXPECT_NEAR(VDIWA2006_density_liq(kWater, 300.0) / kIapwsWaterDensity300K, 1.0, 0.01);
  // The ideal-gas enthalpy is the enthalpy of formation at 298.15 K.
  for (int i : {kWater, kNitrogen, 91, 154})
    EXPECT_NEAR(VDIWA2006_specificEnthalpy_gas_ideal(i, 298.15), VDIWA2006_h_F[i],
                1e-9 * std::fabs(VDIWA2006_h_F[i]) + 1e-6);
}

TEST(VdiwaDataSet, CorrelationEdges) {
  for (int i : {kWater, kNitrogen, 91, 183}) {
    SCOPED_TRACE(i);
    const double Tc = VDIWA2006_criticalTemperature[i];
    const double pc = VDIWA2006_criticalPressure[i];
    for (double T : {Tc, Tc + 10.0}) {
      // The starting values differ from the expected results, so a write can be told from no
      // write: dp has to go from 1 to 0, while d2p keeps its 7. A caller that needs the curvature
      // from Tc on must set it itself.
      double p = 0.0, dp = 1.0, d2p = 7.0;
      VDIWA2006_vaporPressurePlusDerAndDer2(i, &p, &dp, &d2p, T);
      EXPECT_EQ(p, pc);
      EXPECT_EQ(dp, 0.0);
      EXPECT_EQ(d2p, 7.0);  // not written from Tc on
      EXPECT_EQ(VDIWA2006_vaporPressure(i, T), pc);
      EXPECT_EQ(der_VDIWA2006_vaporPressure(i, T, 1.0), 0.0);
      EXPECT_EQ(der2_VDIWA2006_vaporPressure(i, T, 1.0), 0.0);
      // The implicit form is logarithmic. From Tc on it is 0, just as ln(p/pc) is for p = pc.
      EXPECT_EQ(VDIWA2006_implicitVaporPressure(i, T), 0.0);
      EXPECT_EQ(VDIWA2006_enthalpyOfVaporization(i, T), 0.0);
      EXPECT_EQ(VDIWA2006_surfaceTension(i, T), 0.0);
    }
    // C is the upper temperature limit of the liquid density correlation. Beyond it the density is
    // -1 while the expansion coefficient and the slope are 0, so only the density tells a caller
    // that there is no value.
    const double C = VDIWA2006_C_density_liq[i];
    EXPECT_EQ(VDIWA2006_density_liq(i, C + 1.0), -1.0);
    EXPECT_EQ(VDIWA2006_beta_liq(i, C + 1.0), 0.0);
    EXPECT_EQ(VDIWA2006_ddensitydT_liq(i, C + 1.0), 0.0);
    EXPECT_GT(VDIWA2006_density_liq(i, 0.7 * Tc), 0.0);
  }
}

TEST(VdiwaDataSet, DerivativesAgainstFiniteDifferences) {
  const int i = kWater;
  const double T = 350.0;
  const double h = 1e-3;
  struct Case {
    const char* what;
    double analytic;
    double numeric;
  };
  auto ps = [&](double t) { return VDIWA2006_vaporPressure(i, t); };
  // The last argument of this der_ function is the rate of change of T, which multiplies the
  // result. Passing 1.0 gives the plain derivative; 2.0 would give twice as much.
  auto dps = [&](double t) { return der_VDIWA2006_vaporPressure(i, t, 1.0); };
  auto lnp = [&](double t) { return VDIWA2006_implicitVaporPressure(i, t); };
  auto dlnp = [&](double t) { return der_VDIWA2006_implicitVaporPressure(i, t, 1.0); };
  auto rho = [&](double t) { return VDIWA2006_density_liq(i, t); };
  auto drho = [&](double t) { return VDIWA2006_ddensitydT_liq(i, t); };
  // The curvature of dh_v is checked with a second difference and a step of 0.1 K, not h. Values
  // near 2.3e6 J/kg are rounded at about 5e-10; divided by h squared, 1e-6, that is noise of 5e-4,
  // but divided by 0.01 only 5e-8.
  auto dhv = [&](double t) { return VDIWA2006_enthalpyOfVaporization(i, t); };
  auto cpg = [&](double t) { return VDIWA2006_isobaricSpecificHeatCapacity_gas_ideal(i, t); };
  auto cpl = [&](double t) { return VDIWA2006_isobaricSpecificHeatCapacity_liq(i, t); };
  auto hg = [&](double t) { return VDIWA2006_specificEnthalpy_gas_ideal(i, t); };
  auto sg = [&](double t) { return VDIWA2006_specificEntropy_gas_ideal(i, t); };
  auto hl = [&](double t) { return VDIWA2006_specificEnthalpy_liq(i, t); };
  auto sl = [&](double t) { return VDIWA2006_specificEntropy_liq(i, t); };
  auto etal = [&](double t) { return VDIWA2006_dynViscosity_liq(i, t); };
  auto etag = [&](double t) { return VDIWA2006_dynViscosity_gas(i, t); };
  auto laml = [&](double t) { return VDIWA2006_thermalConductivity_liq(i, t); };
  auto lamg = [&](double t) { return VDIWA2006_thermalConductivity_gas(i, t); };
  double p = 0, dp = 0, d2p = 0, H = 0, dH = 0, d2H = 0;
  VDIWA2006_vaporPressurePlusDerAndDer2(i, &p, &dp, &d2p, T);
  VDIWA2006_enthalpyOfVaporizatonPlusDerAndDer2(i, &H, &dH, &d2H, T, 0.0);
  // Several expected values carry a factor. Rates of 2 or 3 multiply the slope. The gas density
  // takes two rates, so its result is 2 times the derivative in p plus 3 times the derivative in
  // T. The der_ and der2_ functions of dh_v, called with 0.0, give the slope and the curvature
  // divided by -dh_v.
  const Case cases[] = {
      {"dp/dT", dp, centralDifference(ps, T, h)},
      {"d2p/dT2", d2p, centralDifference(dps, T, h)},
      {"der_ p", der_VDIWA2006_vaporPressure(i, T, 2.0), 2.0 * centralDifference(ps, T, h)},
      {"der2_ p", der2_VDIWA2006_vaporPressure(i, T, 1.0), centralDifference(dps, T, h)},
      {"d ln p/dT", dlnp(T), centralDifference(lnp, T, h)},
      {"d2 ln p/dT2", der2_VDIWA2006_implicitVaporPressure(i, T, 1.0), centralDifference(dlnp, T, h)},
      {"drho/dT", drho(T), centralDifference(rho, T, h)},
      {"d2rho/dT2", VDIWA2006_d2densitydT2_liq(i, T), centralDifference(drho, T, h)},
      {"beta", VDIWA2006_beta_liq(i, T), -centralDifference(rho, T, h) / rho(T)},
      {"der_ rho", der_VDIWA2006_density_liq(i, T, 3.0), 3.0 * centralDifference(rho, T, h)},
      {"der_ rho_", der_VDIWA2006_density_liq_(i, T, rho(T), 3.0), 3.0 * centralDifference(rho, T, h)},
      {"ddh_v/dT", dH, centralDifference(dhv, T, h)},
      {"d2dh_v/dT2", d2H, (dhv(T + 0.1) - 2.0 * dhv(T) + dhv(T - 0.1)) / 0.01},
      {"der_ dh_v", der_VDIWA2006_enthalpyOfVaporization(i, T, 0.0), -centralDifference(dhv, T, h) / dhv(T)},
      {"der2_ dh_v", der2_VDIWA2006_enthalpyOfVaporization(i, T, 0.0), -d2H / H},
      {"dcp_gas/dT", VDIWA2006_disobaricSpecificHeatCapacitydT_gas_ideal(i, T), centralDifference(cpg, T, h)},
      {"der_ cp_liq", der_VDIWA2006_isobaricSpecificHeatCapacity_liq(i, T, 1.0), centralDifference(cpl, T, h)},
      {"dh_gas/dT", der_VDIWA2006_specificEnthalpy_gas_ideal(i, T, 1.0), centralDifference(hg, T, h)},
      {"ds_gas/dT", der_VDIWA2006_specificEntropy_gas_ideal(i, T, 1.0), centralDifference(sg, T, h)},
      {"dh_liq/dT", der_VDIWA2006_specificEnthalpy_liq(i, T, 1.0), centralDifference(hl, T, h)},
      {"ds_liq/dT", cpl(T) / T, centralDifference(sl, T, h)},
      {"deta_liq/dT", der_VDIWA2006_dynViscosity_liq(i, T, 1.0), centralDifference(etal, T, h)},
      {"deta_gas/dT", der_VDIWA2006_dynViscosity_gas(i, T, 1.0), centralDifference(etag, T, h)},
      {"dlambda_liq/dT", der_VDIWA2006_thermalConductivity_liq(i, T, 1.0), centralDifference(laml, T, h)},
      {"dlambda_gas/dT", der_VDIWA2006_thermalConductivity_gas(i, T, 1.0), centralDifference(lamg, T, h)},
      {"d rho_gas", der_VDIWA2006_density_gas_ideal(i, 1e5, T, 2.0, 3.0),
       2.0 * (VDIWA2006_density_gas_ideal(i, 1e5 + 1.0, T) - VDIWA2006_density_gas_ideal(i, 1e5 - 1.0, T)) / 2.0 +
           3.0 * centralDifference([&](double t) { return VDIWA2006_density_gas_ideal(i, 1e5, t); }, T, h)},
  };
  // The relative part governs large slopes. For the gas viscosity slope, of order 1e-8, the
  // absolute 1e-12 is the larger part, so that row is checked less tightly.
  for (const Case& c : cases)
    EXPECT_NEAR(c.analytic, c.numeric, 1e-6 * std::fabs(c.numeric) + 1e-12) << c.what;
}

TEST(VdiwaDataSet, SaturationTemperatureInvertsTheVaporPressure) {
  int i = kWater;
  // One solver serves every call below and has to be destroyed at the end. The checks in between
  // are EXPECT, not ASSERT, because a fatal check would return early and skip the destruction.
  Korvella_CNewton* newton = Korvella_CNewton_construct(VDIWA2006_residual_saturationpPressure_p, 1e-12, 1e-12);
  for (double T : {280.0, 373.15, 500.0, 640.0}) {
    const double p = VDIWA2006_vaporPressure(i, T);
    // The row index goes in by address. The last argument is the starting temperature: the search
    // begins at 400 K for each target from 280 K to 640 K.
    EXPECT_NEAR(VDIWA2006_saturationTemperature_p(&i, newton, p, 400.0), T, 1e-8 * T) << T;
  }
  const double Tc = VDIWA2006_criticalTemperature[i];
  const double pc = VDIWA2006_criticalPressure[i];
  // At Tc itself the derivative is already 0, so the slope is taken just below. Above pc the
  // inverse continues along that tangent: with a slope of 2.5e5 Pa/K, an extra 1e6 Pa would add 4
  // K to Tc.
  const double slope = der_VDIWA2006_vaporPressure(i, Tc - 1e-9, 1.0);
  EXPECT_EQ(VDIWA2006_saturationTemperature_p(&i, newton, pc, 400.0), Tc);
  EXPECT_NEAR(VDIWA2006_saturationTemperature_p(&i, newton, pc + 1e6, 400.0), Tc + 1e6 / slope, 1e-9 * Tc);
  EXPECT_EQ(VDIWA2006_saturationTemperature_p(&i, newton, 0.0, 400.0), -1.0);
  int none = kFluorocyanide;
  EXPECT_EQ(VDIWA2006_saturationTemperature_p(&none, newton, 1e5, 400.0), -1.0);
  Korvella_CNewton_destroy(newton);
}

TEST(VdiwaDataSet, SubstanceWithoutDataGivesNoValues) {
  const int i = kFluorocyanide;
  // With Tc at -1e300 every temperature counts as supercritical, where the pressure would be pc
  // and the enthalpy 0. The -1 expected below therefore requires that missing data be tested
  // before the comparison with Tc.
  EXPECT_EQ(VDIWA2006_criticalTemperature[i], -1e300);
  EXPECT_EQ(VDIWA2006_A_enthalpyOfVaporization[i], 0.0);
  EXPECT_FALSE(VDIWA2006_hasVaporizationData(i));
  for (double T : {250.0, 400.0}) {
    EXPECT_EQ(VDIWA2006_vaporPressure(i, T), -1.0);
    EXPECT_EQ(VDIWA2006_enthalpyOfVaporization(i, T), -1.0);
    EXPECT_EQ(VDIWA2006_density_liq(i, T), -1.0);
    EXPECT_EQ(VDIWA2006_surfaceTension(i, T), -1.0);
    EXPECT_EQ(VDIWA2006_isobaricSpecificHeatCapacity_liq(i, T), -1.0);
    EXPECT_EQ(VDIWA2006_dynViscosity_liq(i, T), -1.0);
    EXPECT_EQ(VDIWA2006_dynViscosity_gas(i, T), -1.0);
    EXPECT_EQ(VDIWA2006_thermalConductivity_gas(i, T), -1.0);
    // Unlike the values, the derivative is 0 and not -1 when data are missing, so it cannot be
    // used to detect that case.
    EXPECT_EQ(der_VDIWA2006_vaporPressure(i, T, 1.0), 0.0);
    // The ideal gas itself is known.
    EXPECT_GT(VDIWA2006_isobaricSpecificHeatCapacity_gas_ideal(i, T), 0.0);
    EXPECT_TRUE(std::isfinite(VDIWA2006_specificEntropy_gas_ideal(i, T)));
  }
}

}  // namespace
