// The compiled-in liquid database: which record a name selects, the records
// against their public fits' own formulas, the evaluators chosen by order
// and form, the records without data, and water against IAPWS-95.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/medium_information.h"
#include "generated/database_checks.h"
#include "korvella/korvella.h"
#include "liquid/liquid_database.h"
#include "liquid/liquid_factory.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Owns one parsed medium name for the length of a scope: the constructor parses it once, so the
// fields of customModelInfo can be read straight away, and the destructor destroys it. Keep it
// uncopied, as two copies would destroy the same pointer.
struct Component {
  explicit Component(const char* name) : c(Korvella_CMediumInformation_construct(name, nullptr)) {
    c->processParameters(c, nullptr);
  }
  ~Component() { c->destroy(c); }
  // Passes -99 as the fallback value. No expected identifier in the table below is -99, so a
  // missing key cannot pass for a real one.
  double key(const char* name) { return c->customModelInfo->getDouble(c->customModelInfo, name, -99); }
  Korvella_CMediumInformation* c;
};

// Looks the key up in the data set of this identifier and builds the model at the index found. A
// negative index gives nullptr, and constructRecord may itself return null, so callers check the
// result first. The caller releases the model with PureLiquidModel_release.
PureLiquidModel* build(int identifier, const char* key) {
  int count = 0;
  const LiquidDatabaseRecord* set = PLM_KorvellaLiquid_dataSet(identifier, &count);
  const int index = PLM_KorvellaLiquid_Data_exists(set, count, key);
  return index < 0 ? nullptr : PLM_KorvellaLiquid_constructRecord(identifier, index, nullptr);
}

TEST(LiquidDatabase, NamesSelectTheirDataSetAndRecord) {
  struct Case {
    const char* name;
    int identifier;  // 0: refused
    // -99 leaves MediumID unchecked, as for the two mixture names that resolve to identifiers 6
    // and 9.
    int index;
  };
  // One library prefix can lead to different data sets: KORVELLA gives 3 for WATER but 6 for
  // GLYSANTIN_30VOL. The refusals cover a name that exists only under other prefixes
  // (IIR_SWF.WATER), a mere beginning of a key (KORVELLA.W) and an unknown library.
  const Case cases[] = {
      {"KORVELLA.WATER", 3, 12},
      {"KORVELLA.ADDINOLXW15", 3, 0},
      {"KORVELLA.GLYSANTIN_30VOL", 6, -99},
      {"BRANANSRULESOFTHUMB.DOWFROST_40VOL", 9, -99},
      {"BRANANSRULESOFTHUMB.WATER", 8, 79},
      {"BAACK2020.ANTIFROGEN_N_30VOL", 11, 2},
      {"IIR_SWF.DOWTHERM_J", 7, 0},
      {"IIR_SWF.WATER", 0, 0},
      {"KORVELLA.W", 0, 0},
      {"OTHER.WATER", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Component component(c.name);
    EXPECT_EQ(PLM_KorvellaLiquid_thisModelMightBeApplicable(component.c), c.identifier ? 1 : 0);
    if (!c.identifier) {
      // A refused name must leave no keys behind, and there is then nothing further to compare.
      EXPECT_EQ(component.c->customModelInfo->length, 0u);
      continue;
    }
    EXPECT_EQ(component.key("PureLiquidModelIdentifier"), c.identifier);
    if (c.index != -99) {
      EXPECT_EQ(component.key("MediumID"), c.index);
    }
  }
  // Keys compare byte for byte: lower case is never found.
  EXPECT_EQ(PLM_KorvellaLiquid_Data_exists(PLM_KorvellaLiquid_data, PLM_KorvellaLiquid_numberOfMediums, "water"), -1);
  // The counts and first names the catalogues read.
  EXPECT_EQ(PLM_KorvellaLiquid_numberOfMediums, 65);
  EXPECT_EQ(PLM_KorvellaLiquidMixtures_numberOfMediums, 146);
  EXPECT_EQ(PLM_KorvellaLiquidIIRSWF_numberOfMediums, 8);
  EXPECT_EQ(PLM_KorvellaLiquidBranansRulesOfThumb_pure_numberOfMediums, 87);
  EXPECT_EQ(PLM_KorvellaLiquidBranansRulesOfThumb_mixture_numberOfMediums, 28);
  EXPECT_EQ(PLM_KorvellaLiquidBaack2020_pure_numberOfMediums, 6);
  EXPECT_EQ(PLM_KorvellaLiquidBaack2020_mixture_numberOfMediums, 9);
  // Positions matter as well as contents: index 0 is also the MediumID expected above for
  // KORVELLA.ADDINOLXW15, so reordering the records breaks both checks.
  EXPECT_STREQ(PLM_KorvellaLiquid_data[0].listName, "AddinolXW15");
  EXPECT_STREQ(PLM_KorvellaLiquid_data[15].key, "SPA2");
  EXPECT_STREQ(PLM_KorvellaLiquid_mixtureData[0].listName, "Antifrogen_GEO_25vol");
}

TEST(LiquidDatabase, RecordsEqualTheirPublicFits) {
  int checked = 0;
  for (const LiquidDatabaseCheck& check : kLiquidDatabaseChecks) {
    SCOPED_TRACE(std::string(check.key) + " " + std::to_string(check.identifier) + " at " +
                 std::to_string(check.T));
    PureLiquidModel* m = build(check.identifier, check.key);
    ASSERT_NE(m, nullptr);
    const double T = check.T;
    const double rho = m->rho(m, T);
    EXPECT_NEAR(rho, check.rho, 1e-12 * check.rho);
    EXPECT_NEAR(m->cp(m, T), check.cp, 1e-12 * check.cp);
    // The tolerance takes the absolute value because EXPECT_NEAR cannot pass with a negative
    // bound.
    EXPECT_NEAR(m->lambda(m, T), check.lambda, 1e-12 * std::fabs(check.lambda));
    // Refitted viscosities within the deviation the fit report states (1 %).
    const double tolerance = check.viscosityRefitted ? 1e-2 : 1e-12;
    EXPECT_NEAR(m->eta(m, T, rho), check.eta, tolerance * check.eta);
    PureLiquidModel_release(m);
    ++checked;
  }
  // 335 rows in total. The count fails when the generated table gains or loses rows, even if each
  // remaining row agrees.
  EXPECT_EQ(checked, 67 * 5);
}

TEST(LiquidDatabase, PrintedWaterRecord) {
  PureLiquidModel* m = build(8, "WATER");
  ASSERT_NE(m, nullptr);
  // The inverse form exp(v1 + v2 / (T - v0)) with v0 = 137: at 300 K the divisor is 300 - 137 =
  // 163. The density passed is 0, which does no harm because this fit is dynamic and does not use
  // it.
  EXPECT_DOUBLE_EQ(m->eta(m, 300, 0), std::exp(-10.631755278982137 + 582.2 / 163));
  // 300 K lies 26.85 K above the reference temperature, so cp is 4193 + 4.5645 = 4197.5645 and the
  // density below is 1006.3 - 12.2973 = 994.0027.
  EXPECT_DOUBLE_EQ(m->cp(m, 300), 4193 + 0.17 * (300 - 273.15));
  EXPECT_DOUBLE_EQ(m->rho(m, 300), 1006.3 - 0.458 * (300 - 273.15));
  // Integrating cp/T gives (4193 - 0.17 * 273.15) * ln T + 0.17 * T. At 273.15 K this is about
  // 23308.75, and the offset is its negative, so that s vanishes there. The enthalpy needs no
  // offset, since its polynomial in T - 273.15 is already zero at that point.
  EXPECT_NEAR(m->s_offset, -23308.749816121835, 1e-9);
  EXPECT_EQ(m->h_offset, 0);
  EXPECT_NEAR(m->h(m, 273.15), 0, 1e-12);
  EXPECT_NEAR(m->s(m, 273.15), 0, 1e-9);
  EXPECT_EQ(m->T_min, 150);
  EXPECT_EQ(m->T_max, 1000);
  LiquidInfoStruct info;
  m->getInfoStruct(&info, m);
  EXPECT_STREQ(info.name, "WATER");
  EXPECT_STREQ(info.library, "Branan's Rules Of Thumb");
  EXPECT_STREQ(info.literature, "unpublished");
  EXPECT_EQ(info.T_min_data, -1);
  EXPECT_EQ(info.xi_max, 1);
  PureLiquidModel_release(m);
}

TEST(LiquidDatabase, WaterAgainstIapws95) {
  // IAPWS-95, saturated liquid densities of Table 8.
  PureLiquidModel* m = build(3, "WATER");
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->rho(m, 275), 999.887406, 1e-4 * 999.887406);
  EXPECT_NEAR(m->rho(m, 450), 890.34125, 1e-4 * 890.34125);
  EXPECT_EQ(m->T_min, 250);
  EXPECT_EQ(m->T_max, 550);
  // A kinematic fit: the viscosity scales with the density passed in.
  const double eta = m->eta(m, 300, 1000);
  EXPECT_DOUBLE_EQ(m->eta(m, 300, 2000), 2 * eta);
  // The density passed is 1000, not the record's own. As the fit is kinematic, this shifts the
  // result in proportion, by well under the 1 % allowed.
  EXPECT_NEAR(eta, 853.8e-6, 0.01 * 853.8e-6);  // IAPWS 2008 at 300 K, about 0.1 MPa
  PureLiquidModel_release(m);
}

// The zero of h and s: the liquid at 273.15 K for every record with data,
// whatever temperature its polynomials are written about (the secondary
// working fluids' pure records keep their handbook's zero at 0 K). Water then
// has the enthalpy of IAPWS-95 water, whose zero lies 0.06 kJ/kg below the
// liquid at 273.15 K and 1 atm.
TEST(LiquidDatabase, EnthalpyAndEntropyAreZeroAtTheIcePoint) {
  int checked = 0;
  for (int identifier : {3, 6, 8, 9, 10, 11}) {
    int count = 0;
    const LiquidDatabaseRecord* set = PLM_KorvellaLiquid_dataSet(identifier, &count);
    for (int i = 0; i < count; ++i) {
      PureLiquidModel* m = PLM_KorvellaLiquid_constructRecord(identifier, i, nullptr);
      // constructRecord returns null for a record without data; such records are passed over, not
      // counted as failures.
      if (!m) continue;
      // A record without a heat-capacity fit has cp 0 and returns its bare offsets as h and s, so
      // the zero point says nothing about it.
      if (m->cp(m, 300) > 0) {
        // The bound scales with cp * T, the size of the terms that cancel at the zero point. For a
        // cp of 4200 it is about 1.1e-3 J/kg.
        EXPECT_NEAR(m->h(m, 273.15), 0, 1e-9 * m->cp(m, 273.15) * 273.15) << set[i].key;
        EXPECT_NEAR(m->s(m, 273.15), 0, 1e-9 * m->cp(m, 273.15)) << set[i].key;
        ++checked;
      }
      PureLiquidModel_release(m);
    }
  }
  // Both skips above are silent, so without this bound the test would pass even if no record were
  // checked.
  EXPECT_GT(checked, 60);
  PureLiquidModel* water = build(3, "WATER");
  ASSERT_NE(water, nullptr);
  EXPECT_NEAR(water->h(water, 298.15), 104.92e3 - 0.06e3, 0.1e3);  // IAPWS-95, 25 degC and 1 atm
  PureLiquidModel_release(water);
}

// Evaluators chosen by order agree with the general loop on the same record.
TEST(LiquidDatabase, LengthMembersEqualTheGeneralOnes) {
  int compared = 0;
  for (int identifier : {3, 6, 7, 8, 9, 10, 11}) {
    int count = 0;
    const LiquidDatabaseRecord* set = PLM_KorvellaLiquid_dataSet(identifier, &count);
    for (int i = 0; i < count; ++i) {
      // The model is used below without a null check, so records without data have to be left out
      // here.
      if (!set[i].available) continue;
      PureLiquidModel* m = PLM_KorvellaLiquid_constructRecord(identifier, i, nullptr);
      const LiquidDatabaseRecord& r = set[i];
      // Both ends of the range and its middle, so that the high-order terms weigh in with either
      // sign of T - T0 where the range spans it.
      for (double T : {r.T_min, 0.5 * (r.T_min + r.T_max), r.T_max}) {
        const double rho = m->rho(m, T);
        // Order 0 asks for the general loop, which takes the number of terms from the record; the
        // model itself holds the evaluator picked for its length.
        EXPECT_NEAR(rho, PLM_KorvellaLiquid_densityEvaluator(0)(m, T), 1e-13 * rho) << r.key;
        EXPECT_NEAR(m->cp(m, T), PLM_KorvellaLiquid_heatCapacityEvaluator(0)(m, T), 1e-13 * m->cp(m, T));
        EXPECT_NEAR(m->lambda(m, T), PLM_KorvellaLiquid_conductivityEvaluator(0)(m, T),
                    1e-13 * std::fabs(m->lambda(m, T)));
        const double eta = m->eta(m, T, rho);
        // Only the order is replaced by 0. Form and dynamic flag must stay those of the record, or
        // a different formula would be compared.
        EXPECT_NEAR(eta, PLM_KorvellaLiquid_viscosityEvaluator(r.viscosityForm, 0, r.dynamicViscosity)(m, T, rho),
                    1e-12 * eta)
            << r.key;
        ++compared;
      }
      PureLiquidModel_release(m);
    }
  }
  // Three temperatures for each of the 69 records with data, the same 69 that the last test
  // counts.
  EXPECT_EQ(compared, 69 * 3);
}

// A record of the given viscosity fit around a plain density and heat capacity.
LiquidDatabaseRecord syntheticRecord(int form, int order, int dynamic, const std::vector<double>& v) {
  // Value initialization zeroes the coefficients not set below. Tests rely on this when an
  // evaluator reads one term more than the order names.
  LiquidDatabaseRecord r{};
  r.key = "SYNTHETIC";
  r.description = r.source = r.displayName = r.listName = "";
  r.T0 = 273.15;
  r.T_min = 250;
  r.T_max = 400;
  r.rho[0] = 1000;
  r.rho[1] = -0.6;
  r.rho[2] = -2e-3;
  r.rhoOrder = 3;
  r.cp[0] = 4000;
  r.cpOrder = 1;
  r.lambda[0] = 0.6;
  r.lambdaOrder = 1;
  r.viscosityForm = form;
  r.etaOrder = order;
  r.dynamicViscosity = dynamic;
  // Copies all of v, which may be longer than the order: the power form keeps its exponent behind
  // the polynomial terms. Nothing checks the length, so v must fit into the record's eta array.
  for (size_t i = 0; i < v.size(); ++i) r.eta[i] = v[i];
  r.available = 1;
  return r;
}

// Horner's scheme over the first n entries only, so a caller can keep an exponent in v[n]. For n =
// 2 it yields v[0] + v[1] * t.
double poly(const std::vector<double>& v, int n, double t) {
  double s = 0;
  for (int i = n - 1; i >= 0; --i) s = s * t + v[i];
  return s;
}

// Each viscosity form and length, dynamic and kinematic: values against the
// form's formula, the chosen member against the loop, slopes against finite
// differences along the record's density.
TEST(LiquidDatabase, ViscosityFamiliesAndSlopes) {
  struct Case {
    const char* what;
    // What order counts depends on the form: polynomial terms without the exponent for the power
    // form, but all entries including the pole temperature v[0] for the inverse form. Forms 0 and
    // 2 are both tested against the inverse formula.
    int form, order, dynamic;
    std::vector<double> v;
    // Gives the dynamic viscosity for dynamic fits and the kinematic one otherwise; the loop below
    // multiplies the latter by the density.
    double (*f)(const std::vector<double>& v, double T);
  };
  const Case cases[] = {
      {"power, 4 terms", 1, 4, 1, {2.0, -4e-3, 1e-5, -1e-8, -1.5},
       [](const std::vector<double>& v, double T) { return std::pow(poly(v, 4, T - 273.15), v[4]); }},
      {"power, 2 terms, exponent at v_2", 1, 2, 1, {2.0, -4e-3, -2.0},
       [](const std::vector<double>& v, double T) { return std::pow(poly(v, 2, T - 273.15), v[2]); }},
      {"exp polynomial, 3 terms", 3, 3, 1, {-6.0, -0.02, 5e-5},
       [](const std::vector<double>& v, double T) { return std::exp(poly(v, 3, T - 273.15)); }},
      {"exp polynomial, 6 terms, kinematic", 3, 6, 0, {-13.0, -0.02, 5e-5, 1e-8, -1e-10, 1e-13},
       [](const std::vector<double>& v, double T) { return std::exp(poly(v, 6, T - 273.15)); }},
      {"exp polynomial, 7 terms (loop)", 3, 7, 1, {-6.0, -0.02, 5e-5, 1e-8, -1e-10, 1e-13, 1e-16},
       [](const std::vector<double>& v, double T) { return std::exp(poly(v, 7, T - 273.15)); }},
      {"pole", 4, 6, 1, {-300.0, 150.0, 4000.0, -5.0, 0.5, -0.1},
       [](const std::vector<double>& v, double T) {
         const double u = T / 273.15, d = T - v[1];
         return std::exp(v[3] + v[4] * u + v[5] * u * u + (v[0] + v[2] / d) / d);
       }},
      {"cube root, kinematic", 5, 5, 0, {-1.2, 0.3, 700.0, 100.0, 2e-6},
       [](const std::vector<double>& v, double T) {
         const double x = (v[2] - T) / (T - v[3]);
         return v[4] * std::exp(std::cbrt(x) * (v[0] + v[1] * x));
       }},
      {"inverse, 3 terms", 2, 3, 1, {137.0, -10.631755278982137, 582.2},
       [](const std::vector<double>& v, double T) { return std::exp(v[1] + v[2] / (T - v[0])); }},
      {"inverse, 5 terms, kinematic", 0, 5, 0, {50.0, -14.0, 800.0, 3e4, -1e6},
       [](const std::vector<double>& v, double T) {
         const double w = 1 / (T - v[0]);
         return std::exp(v[1] + w * (v[2] + w * (v[3] + w * v[4])));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LiquidDatabaseRecord r = syntheticRecord(c.form, c.order, c.dynamic, c.v);
    PureLiquidModel* m = PLM_KorvellaLiquid_modelOfRecord(&r, 3, 0);
    PureLiquidModel_ofTrho general = PLM_KorvellaLiquid_viscosityEvaluator(c.form, 0, c.dynamic);
    for (double T : {280.0, 330.0, 390.0}) {
      const double rho = m->rho(m, T);
      // A kinematic fit yields eta / rho, so the density comes in as a factor here.
      const double expected = (c.dynamic ? 1 : rho) * c.f(c.v, T);
      const double eta = m->eta(m, T, rho);
      EXPECT_NEAR(eta, expected, 1e-12 * expected);
      EXPECT_NEAR(general(m, T, rho), expected, 1e-12 * expected);
      if (!c.dynamic) {
        EXPECT_DOUBLE_EQ(m->eta(m, T, 2 * rho), 2 * eta);
      }
      const double dT = 1e-3;
      // The density is re-evaluated at each shifted temperature, which makes this the total
      // derivative. For a kinematic fit it contains the drho/dT term, which holding rho fixed
      // would lose.
      const double fd = (m->eta(m, T + dT, m->rho(m, T + dT)) - m->eta(m, T - dT, m->rho(m, T - dT))) / (2 * dT);
      // detadT does not work out the density, its slope or eta itself: the caller hands them over,
      // and all must belong to the same T.
      EXPECT_NEAR(m->detadT(m, T, rho, m->drhodT(m, T), eta), fd, 1e-6 * std::fabs(fd));
    }
    PureLiquidModel_release(m);
  }
}

TEST(LiquidDatabase, DerivativesOfEveryRecordAgainstFiniteDifferences) {
  for (int identifier : {3, 6, 7, 8, 9, 10, 11}) {
    int count = 0;
    const LiquidDatabaseRecord* set = PLM_KorvellaLiquid_dataSet(identifier, &count);
    for (int i = 0; i < count; ++i) {
      if (!set[i].available) continue;
      SCOPED_TRACE(set[i].key);
      PureLiquidModel* m = PLM_KorvellaLiquid_constructRecord(identifier, i, nullptr);
      // A point 60 % up the range, 430 K for a range of 250 K to 550 K, so that both T - dT and T
      // + dT stay inside it.
      const double T = 0.4 * set[i].T_min + 0.6 * set[i].T_max, dT = 1e-3;
      auto fd = [&](auto f) { return (f(T + dT) - f(T - dT)) / (2 * dT); };
      const double rho = m->rho(m, T), drho = m->drhodT(m, T), eta = m->eta(m, T, rho);
      // The absolute term keeps the bound above zero when the density slope is tiny or zero.
      EXPECT_NEAR(drho, fd([&](double t) { return m->rho(m, t); }), 1e-7 * std::fabs(drho) + 1e-10);
      // The bound scales with the first derivative, because the second is zero for a density
      // linear in T.
      EXPECT_NEAR(m->d2rhodT2(m, T), fd([&](double t) { return m->drhodT(m, t); }), 1e-6 * std::fabs(drho));
      EXPECT_NEAR(m->dcpdT(m, T), fd([&](double t) { return m->cp(m, t); }), 1e-7 * m->cp(m, T));
      // Ties the caloric functions together: the slope of h must be cp, and on the next line the
      // slope of s must be cp / T. A heat capacity changed without its integrals fails here.
      EXPECT_NEAR(m->cp(m, T), fd([&](double t) { return m->h(m, t); }), 1e-7 * m->cp(m, T));
      EXPECT_NEAR(m->cp(m, T) / T, fd([&](double t) { return m->s(m, t); }), 1e-7 * m->cp(m, T) / T);
      EXPECT_NEAR(m->dlambdadT(m, T), fd([&](double t) { return m->lambda(m, t); }), 1e-9);
      const double deta = m->detadT(m, T, rho, drho, eta);
      const double fdEta = fd([&](double t) { return m->eta(m, t, m->rho(m, t)); });
      EXPECT_NEAR(deta, fdEta, 1e-6 * std::fabs(fdEta) + 1e-15);
      // beta takes the caller's density.
      EXPECT_DOUBLE_EQ(m->beta(m, T, 2 * rho), -drho / (2 * rho));
      PureLiquidModel_release(m);
    }
  }
}

// Writes one heat capacity about two reference temperatures and expects the same entropy from
// both, then covers records with no heat-capacity terms or just one.
TEST(LiquidDatabase, EntropyAboutAnyReferenceTemperatureAndEmptyFits) {
  LiquidDatabaseRecord a = syntheticRecord(3, 3, 1, {-6.0, -0.02, 5e-5});
  a.cp[0] = 3000;
  a.cp[1] = 4;
  a.cp[2] = 1e-3;
  a.cpOrder = 3;
  // The same heat capacity re-expanded about 0 K.
  LiquidDatabaseRecord b = a;
  b.T0 = 0;
  // Expanding 3000 + 4 (T - 273.15) + 1e-3 (T - 273.15)^2 gives about 1982.011 + 3.4537 T + 1e-3
  // T^2; the quadratic coefficient stays. At 300 K both forms give 3108.121.
  b.cp[0] = 3000 - 4 * 273.15 + 1e-3 * 273.15 * 273.15;
  b.cp[1] = 4 - 2e-3 * 273.15;
  PureLiquidModel* ma = PLM_KorvellaLiquid_modelOfRecord(&a, 3, 0);
  PureLiquidModel* mb = PLM_KorvellaLiquid_modelOfRecord(&b, 3, 0);
  for (double T : {250.0, 300.0, 390.0}) {
    // Both records leave s_offset at 0, so the values agree only if the integration constant does
    // not depend on T0.
    EXPECT_NEAR(ma->s(ma, T), mb->s(mb, T), 1e-9 * std::fabs(ma->s(ma, T)));
    EXPECT_NEAR(ma->cp(ma, T), mb->cp(mb, T), 1e-12 * ma->cp(ma, T));
  }
  PureLiquidModel_release(ma);
  PureLiquidModel_release(mb);
  // Without a heat-capacity fit: cp 0, h and s their offsets.
  LiquidDatabaseRecord empty = syntheticRecord(3, 3, 1, {-6.0, -0.02, 5e-5});
  empty.cpOrder = 0;
  empty.cp[0] = 0;
  empty.h_offset = 12;
  empty.s_offset = 34;
  PureLiquidModel* me = PLM_KorvellaLiquid_modelOfRecord(&empty, 3, 0);
  EXPECT_EQ(me->cp(me, 300), 0);
  EXPECT_EQ(me->h(me, 300), 12);
  EXPECT_EQ(me->s(me, 300), 34);
  // An order of 1 takes the two-term member, which reads the (zero) second
  // coefficient.
  LiquidDatabaseRecord one = empty;
  // The copy still has cp[1] at 0, so the two-term evaluator returns exactly cp[0].
  one.cpOrder = 1;
  one.cp[0] = 2000;
  PureLiquidModel* mo = PLM_KorvellaLiquid_modelOfRecord(&one, 3, 0);
  EXPECT_EQ(mo->cp(mo, 300), 2000);
  // Compares function pointers: orders 1 and 2 must select the very same evaluator.
  EXPECT_EQ(PLM_KorvellaLiquid_heatCapacityEvaluator(1), PLM_KorvellaLiquid_heatCapacityEvaluator(2));
  PureLiquidModel_release(me);
  PureLiquidModel_release(mo);
}

TEST(LiquidDatabase, RecordsWithoutDataAreFoundButNotBuilt) {
  RecordingContext context;
  // The redirections have to be in place before the calls below, since the reason for the refusal
  // is searched for among the recorded messages.
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  // A level record of a mixture is named as the mixture, which needs levels
  // with data; a pure record without data is refused with its reason.
  EXPECT_EQ(Korvella_Liquid_isValid("KORVELLA.GLYSANTIN_30VOL"), 0);
  void* object = Korvella_Liquid_createExternalObject("KORVELLA.THERMINOL_54", 1, nullptr, 1, "x");
  EXPECT_EQ(object, nullptr);
  const std::vector<std::string> texts = context.take();
  bool found = false;
  for (const std::string& t : texts)
    if (t.find("The pure liquid THERMINOL_54 is not available.\nNo public data for this product") !=
        std::string::npos)
      found = true;
  EXPECT_TRUE(found);
  int withData = 0, records = 0;
  for (int identifier : {3, 6, 7, 8, 9, 10, 11}) {
    int count = 0;
    const LiquidDatabaseRecord* set = PLM_KorvellaLiquid_dataSet(identifier, &count);
    for (int i = 0; i < count; ++i, ++records) {
      // available is 0 or 1, so the sum counts the records with data.
      withData += set[i].available;
      if (!set[i].available) {
        // For a record without data the description carries the reason shown to the user; the
        // length bound rejects an empty or token text.
        EXPECT_GT(std::strlen(set[i].description), 20u) << set[i].key;
      }
    }
  }
  // The sum of the seven counts in the first test: 65 + 146 + 8 + 87 + 28 + 6 + 9. Adding a record
  // means changing both places.
  EXPECT_EQ(records, 349);
  EXPECT_EQ(withData, 69);
}

}  // namespace
