// The compiled-in NASA Glenn tables: layout and indices of the species list,
// the first-match lookup, interval choice, and the polynomials and transport
// fits against the database's published values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "gas/nasa_data.h"
#include "pure_gas_fixture.h"

using korvella::test::centralDifference;

namespace {

// The list is pinned by index: 0 to 1261 and 2023 carry phase 0, while 1262 to 2022 must carry
// another value. The size is asserted first because the loop indexes nasaData directly and would
// otherwise read past a shorter table.
TEST(NasaTables, SpeciesListLayout) {
  ASSERT_EQ(NASA_numMediums(), 2024);
  for (int i = 0; i < 2024; ++i) {
    const NasaSpeciesRecord& r = nasaData[i];
    const bool gas = i <= 1261 || i == 2023;
    EXPECT_EQ(r.phase == 0, gas) << i << " " << r.name;
    // These bounds are asserts because numberOfIntervals limits the index into intervals just
    // below.
    ASSERT_GE(r.numberOfIntervals, 1) << r.name;
    ASSERT_LE(r.numberOfIntervals, 6) << r.name;
    // Each interval must start exactly where the one before ends, so no temperature falls in a
    // gap. Three intervals give two joints to compare; a single interval gives none.
    for (int k = 0; k + 1 < r.numberOfIntervals; ++k)
      EXPECT_EQ(r.intervals[k][NASA_TMAX], r.intervals[k + 1][NASA_TMIN]) << r.name;
  }
  EXPECT_STREQ(NASA_capitalizedMediumName(2023), "AIR");
  // rfind with position 0 can match only at the start, so it returns 0 for the expected prefix and
  // npos otherwise. Text after the prefix is not checked.
  EXPECT_EQ(std::string(NASA_mediumInfo(2023)).rfind("Mole%:N2 78.084,O2 20.9476,Ar .9365,CO2 .0319", 0), 0u);
  EXPECT_STREQ(NASA_mediumName(0), "e-");
  EXPECT_STREQ(NASA_mediumName(1261), "ZrO2");
  EXPECT_STREQ(NASA_mediumName(1262), "Ag(cr)");
  EXPECT_STREQ(NASA_mediumName(2022), "ZrO2(L)");
  // Lookup keys write the comma as an underscore, while the record's own name keeps it.
  EXPECT_STREQ(NASA_capitalizedMediumName(NASA_mediumID("C2H2_ACETYLENE")), "C2H2_ACETYLENE");
  EXPECT_STREQ(NASA_mediumName(NASA_mediumID("C2H2_ACETYLENE")), "C2H2,acetylene");
}

TEST(NasaTables, LookupsFindTheFirstMatch) {
  struct Case {
    const char* key;
    int index;
  };
  // Duplicate keys answer their first record: CO is carbon monoxide, not
  // cobalt (492).
  const Case cases[] = {
      {"H2O", 671},      {"CO", 306},        {"H2", 664},       {"N2", 860},        {"O2", 930},
      {"H2O[CR]", 1515}, {"H2O[L]", 1516},   {"AIR", 2023},     {"CO+", 307},       {"CS", 319},
      {"CS2", 320},      {"SN", 1058},       {"CO[B]", 1388},   {"CR[CR]", 1391},   {"CR2O3[I]", 1397},
      {"FE[A]", 1466},   {"FE2O3[CR]", 1487}, {"FE3O4[CR]", 1490}, {"K2S[CR]", 1595}, {"NA2S[CR]", 1741},
      {"NI[CR]", 1765},  {"SNS[CR]", 1884},  {"h2o", -1},       {"", -1},           {"WATER", -1},
  };
  // Keys match the capitalized names exactly, with brackets for the phase. Lower case, an empty
  // key and an unknown word all give -1.
  for (const Case& c : cases) EXPECT_EQ(NASA_mediumID(c.key), c.index) << c.key;
  EXPECT_EQ(NASA_mediumID(nullptr), -1);
  // Record 492 capitalizes to the same key as record 306, so reordering the table would change
  // which species "CO" selects.
  EXPECT_STREQ(NASA_mediumName(492), "Co");
  EXPECT_STREQ(NASA_capitalizedMediumName(492), "CO");
  // Transport fits have their own numbering: N2 is 860 in the species list but 1 here. An index
  // from one lookup must not be passed to functions that expect the other.
  EXPECT_EQ(NASA_mediumIDTransp("H2"), 0);
  EXPECT_EQ(NASA_mediumIDTransp("N2"), 1);
  EXPECT_EQ(NASA_mediumIDTransp("O2"), 2);
  EXPECT_EQ(NASA_mediumIDTransp("H2O"), 3);
  EXPECT_EQ(NASA_mediumIDTransp("h2o"), -1);
  EXPECT_EQ(NASA_mediumIDTransp("AR"), -1);
  EXPECT_NEAR(NASA_molarMass(671), 18.01528, 1e-12);
}

// The database's values at 298.15 K, to their printed digits.
TEST(NasaTables, StandardStateValues) {
  // The 5e-4 tolerance is half a unit in the third decimal, the last digit printed in the expected
  // values.
  const int water = NASA_mediumID("H2O");
  const int co2 = NASA_mediumID("CO2");
  const int n2 = NASA_mediumID("N2");
  EXPECT_NEAR(NASA_molarEnthalpy(water, 298.15), -241826.000, 5e-4);
  EXPECT_NEAR(NASA_molarEntropy(water, 298.15), 188.829, 5e-4);
  EXPECT_NEAR(NASA_molarEnthalpy(co2, 298.15), -393510.000, 5e-4);
  EXPECT_NEAR(NASA_molarEntropy(co2, 298.15), 213.787, 5e-4);
  EXPECT_NEAR(NASA_molarEntropy(n2, 298.15), 191.610, 5e-4);
  EXPECT_NEAR(NASA_heatOfFormation(co2), -393510.0, 1e-9);
  // Per kilogram with the species' own molar mass.
  EXPECT_NEAR(NASA_specificEntropy(water, 298.15), NASA_molarEntropy(water, 298.15) * 1000.0 / 18.01528, 1e-9);
  // Ideal-gas density p M / (R T), where the 1000 turns g/mol into kg/mol: 2801340 / 2494353 gives
  // about 1.1231 kg/m3.
  EXPECT_NEAR(NASA_density(n2, 1e5, 300.0), 1e5 * 28.0134 / (1000.0 * 8.31451 * 300.0), 1e-9);
}

TEST(NasaTables, IntervalChoice) {
  const int air = NASA_mediumID("AIR");
  const int n2 = NASA_mediumID("N2");
  // The checks below rely on air's first boundary being at 1000 K, so the test stops here if the
  // table says otherwise.
  ASSERT_EQ(nasaData[air].intervals[0][NASA_TMAX], 1000.0);
  // A boundary belongs to the lower interval.
  EXPECT_EQ(NASA_interval(air, 1000.0), 0);
  // nextafter gives the smallest double above 1000, so even one rounding step past the boundary
  // must select interval 1.
  EXPECT_EQ(NASA_interval(air, std::nextafter(1000.0, 2000.0)), 1);
  // Compared exactly, since neighbouring polynomials can nearly agree at their joint and a
  // tolerance could hide the wrong choice.
  EXPECT_EQ(NASA_specificEnthalpy(air, 1000.0), NASA_specificEnthalpy_tI(air, 0, 1000.0));
  const double above = std::nextafter(1000.0, 2000.0);
  EXPECT_EQ(NASA_specificEnthalpy(air, above), NASA_specificEnthalpy_tI(air, 1, above));
  // Outside the range the nearest polynomial is extrapolated.
  EXPECT_EQ(NASA_isobaricSpecificHeatCapacity(n2, 100.0), NASA_isobaricSpecificHeatCapacity_tI(n2, 0, 100.0));
  // N2 has three intervals, so last is 2; 30000 K lies beyond its 20000 K limit and must still use
  // that one.
  const int last = nasaData[n2].numberOfIntervals - 1;
  EXPECT_EQ(NASA_molarEntropy(n2, 30000.0), NASA_molarEntropy_tI(n2, last, 30000.0));
  EXPECT_EQ(NASA_T_min(n2), 200.0);
  EXPECT_EQ(NASA_T_max(n2), 20000.0);
  EXPECT_EQ(NASA_numberOfIntervals(n2), 3.0);
}

// The enthalpy, entropy and cp forms of one interval belong together, and
// their derivative forms are their derivatives.
TEST(NasaTables, PolynomialFormsAreConsistent) {
  for (const char* key : {"H2O", "N2", "CO2", "AIR", "H2O[L]", "C2H2_ACETYLENE"}) {
    const int i = NASA_mediumID(key);
    for (double T : {250.0, 700.0, 1500.0, 4000.0}) {
      // Temperatures outside a species' range are skipped here; extrapolation is covered in
      // IntervalChoice. N2, valid from 200 to 20000 K, runs all four.
      if (T < NASA_T_min(i) || T > NASA_T_max(i)) continue;
      // The step grows with T, from 0.025 K at 250 K to 0.4 K at 4000 K, balancing truncation
      // error against the rounding lost in subtracting two close values.
      const double h = 1e-4 * T;
      const double cp = NASA_isobaricSpecificHeatCapacity(i, T);
      auto H = [&](double t) { return NASA_specificEnthalpy(i, t); };
      auto S = [&](double t) { return NASA_specificEntropy(i, t); };
      auto Cp = [&](double t) { return NASA_isobaricSpecificHeatCapacity(i, t); };
      // Uses dh/dT = cp and, below, ds/dT = cp/T. The analytic entropy derivative is held to
      // 1e-12, far tighter than the differences, which carry step error.
      EXPECT_NEAR(centralDifference(H, T, h), cp, 1e-7 * cp) << key << " " << T;
      EXPECT_NEAR(centralDifference(S, T, h), cp / T, 1e-7 * cp / T) << key << " " << T;
      EXPECT_NEAR(NASA_dspecificEntropydT(i, T), cp / T, 1e-12 * cp / T) << key << " " << T;
      const double dcp = NASA_disobaricSpecificHeatCapacitydT(i, T);
      // The added 1e-9 keeps the tolerance above zero where the slope of cp is close to zero.
      EXPECT_NEAR(centralDifference(Cp, T, h), dcp, 1e-6 * std::fabs(dcp) + 1e-9) << key << " " << T;
      EXPECT_NEAR(NASA_isobaricMolarHeatCapacity(i, T), cp * NASA_molarMass(i) / 1000.0, 1e-9 * cp);
    }
  }
}

TEST(NasaTables, TransportFits) {
  // The database's fits at 300 K, to four digits.
  struct Case {
    const char* species;
    double eta, lambda;
  };
  // A relative 5e-4 matches the four significant digits of the reference values.
  for (const Case& c : {Case{"N2", 1.791e-5, 2.615e-2}, Case{"H2", 8.974e-6, 0.1878}}) {
    const int j = NASA_mediumIDTransp(c.species);
    EXPECT_NEAR(NASA_dynViscosity(j, 300.0), c.eta, 5e-4 * c.eta) << c.species;
    EXPECT_NEAR(NASA_thermalConductivity(j, 300.0), c.lambda, 5e-4 * c.lambda) << c.species;
  }
  const int water = NASA_mediumIDTransp("H2O");
  // Water's first fit starts at 373.2 K and is extrapolated below; its
  // boundary is 1075 K for both properties.
  EXPECT_EQ(NASA_dynViscosity(water, 300.0), NASA_dynViscosity_tI(water, 0, 300.0));
  EXPECT_EQ(NASA_thermalConductivity(water, 1074.0), NASA_thermalConductivity_tI(water, 0, 1074.0));
  EXPECT_EQ(NASA_dynViscosity(water, 1075.0), NASA_dynViscosity_tI(water, 0, 1075.0));
  // As with the thermodynamic polynomials, the boundary temperature belongs to the lower fit and
  // 1076 K already uses the next one.
  EXPECT_EQ(NASA_dynViscosity(water, 1076.0), NASA_dynViscosity_tI(water, 1, 1076.0));
  EXPECT_EQ(NASA_thermalConductivity(1, 6000.0), NASA_thermalConductivity_tI(1, 1, 6000.0));
  // For water, 300 K lies below the first fit's start, so this also checks that the derivative
  // extrapolates the same fit as the value.
  for (int j = 0; j < NASA_NUMBER_OF_TRANSPORT_SPECIES; ++j) {
    for (double T : {300.0, 2000.0}) {
      auto eta = [&](double t) { return NASA_dynViscosity(j, t); };
      auto lambda = [&](double t) { return NASA_thermalConductivity(j, t); };
      EXPECT_NEAR(centralDifference(eta, T, 1e-3), NASA_dDynViscositydT(j, T),
                  1e-6 * std::fabs(NASA_dDynViscositydT(j, T)));
      EXPECT_NEAR(centralDifference(lambda, T, 1e-3), NASA_dThermalConductivitydT(j, T),
                  1e-6 * std::fabs(NASA_dThermalConductivitydT(j, T)));
    }
  }
  // Interaction pairs in their order, with two intervals each.
  const char* pairs[6][2] = {{"H2", "H2O"}, {"H2", "N2"}, {"H2", "O2"}, {"H2O", "N2"}, {"H2O", "O2"}, {"N2", "O2"}};
  // The pairs are not in transport index order: H2O comes before N2 here, though its transport
  // index is 3 and that of N2 is 1. A new pair also needs a row in the list above.
  for (int k = 0; k < NASA_NUMBER_OF_MIX_PAIRS; ++k) {
    EXPECT_STREQ(nasaMixData[k].species1, pairs[k][0]);
    EXPECT_STREQ(nasaMixData[k].species2, pairs[k][1]);
    EXPECT_EQ(nasaMixData[k].numberOfIntervals, 2);
    EXPECT_EQ(nasaMixData[k].intervals[0][0], 300.0);
    EXPECT_EQ(nasaMixData[k].intervals[1][1], 5000.0);
  }
}

TEST(NasaTables, MoistAirHelpers) {
  // The check across the branches compares points 2e-9 K apart. With a slope near 50 Pa/K they
  // differ by about 1e-7 Pa, inside the 1e-6 allowed, so a larger jump would fail.
  EXPECT_NEAR(NASA_MoistAir_saturationPartialWaterPressure(273.16), 611.657, 1e-9);
  // The two branches meet at the triple point.
  EXPECT_NEAR(NASA_MoistAir_saturationPartialWaterPressure(273.16 + 1e-9),
              NASA_MoistAir_saturationPartialWaterPressure(273.16 - 1e-9), 1e-6);
  // The vapour pressure comes first and the saturation pressure second. The ratio 2000/1000 would
  // be 200 percent but is capped at 100.
  EXPECT_EQ(NASA_MoistAir_relativeHumidity(2000.0, 1000.0), 100.0);
  EXPECT_NEAR(NASA_MoistAir_relativeHumidity(500.0, 1000.0), 50.0, 1e-12);
  const int air = NASA_mediumID("AIR");
  const int water = NASA_mediumID("H2O");
  // The second argument is the water mass fraction, so the expected value weights air by 0.99 and
  // water by 0.01.
  EXPECT_NEAR(NASA_MoistAir_isobaricSpecificHeatCapacity_Txi(300.0, 0.01),
              0.99 * NASA_isobaricSpecificHeatCapacity(air, 300.0) +
                  0.01 * NASA_isobaricSpecificHeatCapacity(water, 300.0),
              1e-9);
  const double hAir = NASA_specificEnthalpy(air, 300.0);
  // Below saturation (0.01 against 0.02) the result is the dry-air enthalpy alone. Above it only
  // the excess adds a term: 0.03 - 0.02 = 0.01 times about 43905.6 at 300 K, or roughly 439.06.
  EXPECT_NEAR(NASA_MoistAir_specificEnthalpy_Txixis(300.0, 0.01, 0.02), hAir, 1e-9);
  EXPECT_NEAR(NASA_MoistAir_specificEnthalpy_Txixis(300.0, 0.03, 0.02),
              hAir + 0.01 * (45058.09 - 11729.15 * (300.0 / 273.16 - 1.0)), 1e-9);
}

}  // namespace
