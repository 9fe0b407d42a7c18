// The water, ice and dry-air equations of the moist-air model against the
// published check tables, and against values computed from the published
// coefficients in the model's own variants where it departs from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "published_checks.h"
#include "realmixture/dry_air.h"
#include "realmixture/ice_ih.h"
#include "realmixture/water_if97.h"

namespace {

using namespace korvella::realmixture;
using namespace korvella::test::iapws;

// The quantities of the IF97 tables in their units (kJ, MPa).
std::vector<double> tableQuantities(const WaterBaseProperties& w) {
  const double v = 1.0 / w.rho;
  const double speed = std::sqrt(w.cp / w.cv * w.dpRho);
  return {v, w.h / 1e3, (w.h - w.p * v) / 1e3, w.s / 1e3, w.cp / 1e3, w.cv / 1e3, speed, w.p / 1e6};
}
const std::vector<std::string> kTableNames = {"v", "h", "u", "s", "cp", "cv", "w", "p"};

TEST(IF97, GibbsRegionsAgreeWithTheirTables) {
  struct Case {
    const char* set;
    int region;
    double relative;  // for sets of full double-precision values
  } cases[] = {{"if97_region1", 1, 0}, {"if97_region5_1997", 5, 0}, {"if97_region2_spec_ideal", 2, 1e-11}};
  for (const Case& c : cases) {
    const auto points = pointsOf(c.set);
    ASSERT_FALSE(points.empty()) << c.set;
    for (const CheckPoint* point : points) {
      const WaterBaseProperties w = IF97_waterBaseProp_pT(point->in2 * 1e6, point->in1, c.region);
      EXPECT_EQ(w.region, c.region);
      expectPoint(*point, kTableNames, tableQuantities(w), c.relative);
    }
  }
}

// The model keeps its own region 2 ideal-gas coefficients; the release's
// table still holds to the size of that difference.
TEST(IF97, Region2StaysWithinTwoTenMillionthsOfTheRelease) {
  for (const CheckPoint* point : pointsOf("if97_region2")) {
    const std::vector<double> computed =
        tableQuantities(IF97_waterBaseProp_pT(point->in2 * 1e6, point->in1, 2));
    for (int q = 0; q < point->count; ++q)
      for (size_t k = 0; k < kTableNames.size(); ++k)
        if (kTableNames[k] == point->out[q].name) {
          EXPECT_NEAR(computed[k], point->out[q].value, 2e-7 * std::fabs(point->out[q].value))
              << point->in1 << " K " << point->in2 << " MPa " << point->out[q].name;
        }
  }
}

TEST(IF97, Region3AtDensityAndTemperatureAndItsInverse) {
  const auto points = pointsOf("if97_region3");
  ASSERT_EQ(points.size(), 3u);
  for (const CheckPoint* point : points) {
    const double rho = point->in1, T = point->in2;
    const WaterBaseProperties w = IF97_region3Prop_dT(rho, T);
    expectPoint(*point, kTableNames, tableQuantities(w), 0);
    int notConverged = -1;
    EXPECT_NEAR(IF97_Inverses_dofpt3(w.p, T, 1e-10, &notConverged), rho, 1e-8 * rho) << T;
    EXPECT_EQ(notConverged, 0);
  }
}

// The inverse at the tolerance the moist-air model asks (1e-7 in pressure)
// gives back the density of the forward equation over the whole region,
// near the critical point too, where the isotherms are flat and a bounded
// Newton once stopped on a loop of a subcritical isotherm or short of the
// root. Metastable states are not asked: below the critical temperature the
// inverse gives the stable phase.
TEST(IF97, Region3InverseOverTheRegion) {
  int checked = 0;
  for (double T = 623.5; T <= 860.0; T += 4.7)
    for (double rho = 110.0; rho <= 740.0; rho += 7.3) {
      const WaterBaseProperties w = IF97_region3Prop_dT(rho, T);
      const double p = w.p;
      if (!(p >= 16529200.0 && p <= 100e6 && T < IF97_Basic_tB23(p) && w.dpRho > 0.0)) continue;
      if (T < kIF97CriticalTemperature) {
        // Only the stable side: a dense state above the saturation pressure,
        // a thin one below it (not the metastable ends of the isotherm).
        const double ps = IF97_Basic_psat(T);
        if ((rho > kIF97CriticalDensity) != (p > ps) || std::fabs(p / ps - 1.0) < 1e-3) continue;
      }
      int notConverged = -1;
      const double inverse = IF97_Inverses_dofpt3(p, T, 1e-7, &notConverged);
      EXPECT_EQ(notConverged, 0) << p << " Pa, " << T << " K";
      EXPECT_NEAR(inverse, rho, 1e-6 * rho) << p << " Pa, " << T << " K";
      ++checked;
    }
  EXPECT_GT(checked, 500);
}

// Liquid states at the ends of the inverse's bracket: within 0.01 K below
// the saturation temperature (the saturated-liquid approximation can lie
// above the root) and just above 623.15 K (where the root lies above the
// region 1 density that closes the bracket). Each answer is checked against
// the forward equation: the pressure it was asked for, on a rising stretch
// of the isotherm, on the liquid side.
TEST(IF97, Region3InverseNextToTheEndsOfItsLiquidBracket) {
  int checked = 0;
  for (double p = 16.54e6; p < kIF97CriticalPressure; p += 0.05e6) {
    const double Ts = IF97_Basic_tsat(p);
    for (double T : {Ts - 0.01, Ts - 2.5e-3, Ts - 1e-4, 623.15 + 1e-4, 623.155}) {
      if (!(T > 623.15 && T < Ts)) continue;
      int notConverged = -1;
      const double rho = IF97_Inverses_dofpt3(p, T, 1e-7, &notConverged);
      const WaterBaseProperties w = IF97_region3Prop_dT(rho, T);
      EXPECT_EQ(notConverged, 0) << p << " Pa, " << T << " K";
      EXPECT_NEAR(w.p, p, 1e-7 * p) << p << " Pa, " << T << " K";
      EXPECT_GT(w.dpRho, 0.0);
      EXPECT_GT(rho, kIF97CriticalDensity);
      ++checked;
    }
  }
  EXPECT_GT(checked, 400);
}

TEST(IF97, SaturationLineAndRegionBoundary) {
  for (const CheckPoint* point : pointsOf("if97_region4_psat"))
    expectPoint(*point, {"p_s"}, {IF97_Basic_psat(point->in1) / 1e6}, 0);
  for (const CheckPoint* point : pointsOf("if97_region4_tsat"))
    expectPoint(*point, {"T_s"}, {IF97_Basic_tsat(point->in1 * 1e6)}, 0);
  // At the critical temperature eq. 30 gives the critical pressure to 1.5e-11.
  for (const CheckPoint* point : pointsOf("if97_region4_extra_T"))
    expectPoint(*point, {"p_s"}, {IF97_Basic_psat(point->in1)}, 2e-11);
  for (const CheckPoint* point : pointsOf("if97_region4_extra_p"))
    expectPoint(*point, {"T_s"}, {Water95_Tsat(point->in1)}, 1e-14);
  for (const CheckPoint* point : pointsOf("if97_b23"))
    expectPoint(*point, {"p"}, {IF97_Basic_pB23(point->in1) / 1e6}, 0);
  for (const CheckPoint* point : pointsOf("if97_b23_inverse"))
    expectPoint(*point, {"T"}, {IF97_Basic_tB23(point->in1 * 1e6)}, 0);

  // The liquid line is held at its 553 K value above 553 K.
  EXPECT_DOUBLE_EQ(Water95_psat(600.0), Water95_psat(553.0));
  EXPECT_NEAR(Water95_psat(553.0), 6401953.27, 0.005);
  EXPECT_NEAR(Water95_psat(300.0), 3536.59, 0.005);
  EXPECT_EQ(IF97_Basic_psat(700.0), 22.064e6);
  EXPECT_NEAR(IF97_Basic_tsat(3e7), 647.096, 1e-8);
}

TEST(IF97, AutomaticRegionChoice) {
  struct Case {
    double p, T;
    int region;
  } cases[] = {{1e6, 300, 1}, {1e6, 500, 2}, {1e6, 1200, 5}, {25e6, 650, 3}, {25e6, 800, 2}};
  for (const Case& c : cases) {
    int notConverged = -1;
    const WaterBaseProperties w = IF97_waterBaseProp_pT(c.p, c.T, 0, &notConverged);
    EXPECT_EQ(w.region, c.region) << c.p << " Pa " << c.T << " K";
    EXPECT_EQ(notConverged, 0);
    // The chosen region's own answer, not a neighbour's.
    EXPECT_DOUBLE_EQ(w.rho, IF97_waterBaseProp_pT(c.p, c.T, c.region).rho);
  }
  // Region 3 by its inverse gives back the pressure it was asked for.
  const WaterBaseProperties w3 = IF97_waterBaseProp_pT(25e6, 650, 0);
  EXPECT_NEAR(IF97_region3Prop_dT(w3.rho, 650).p, 25e6, 25e6 * 1e-7);

  // A region the equations do not cover gives no properties.
  const WaterBaseProperties none = IF97_waterBaseProp_pT(1e6, 400, 4);
  EXPECT_EQ(none.region, 4);
  EXPECT_EQ(none.p, 1e6);
  EXPECT_EQ(none.T, 400);
  EXPECT_EQ(none.rho, 0);
  EXPECT_EQ(none.h, 0);
  EXPECT_EQ(none.cp, 0);
}

// g, h, f and u depend on g00, which the model takes from the 2006 release;
// every other quantity is that of the 2009 revision's table.
TEST(IceIh, GibbsFunctionAgreesWithTheRelease) {
  const auto values = [](const IceGibbsDerivatives& g) {
    return std::vector<double>{g.g,
                               g.g_p,
                               g.g_T,
                               g.g_pp,
                               g.g_Tp,
                               g.g_TT,
                               g.g - g.T * g.g_T,
                               g.g - g.p * g.g_p,
                               g.g - g.T * g.g_T - g.p * g.g_p,
                               -g.g_T,
                               -g.T * g.g_TT,
                               1.0 / g.g_p,
                               g.g_Tp / g.g_p,
                               -g.g_Tp / g.g_pp,
                               -g.g_pp / g.g_p,
                               (g.g_Tp * g.g_Tp - g.g_TT * g.g_pp) / (g.g_p * g.g_TT)};
  };
  const std::vector<std::string> all = {"g",   "g_p", "g_T", "g_pp", "g_Tp",  "g_TT",    "h",      "f",
                                        "u",   "s",   "cp",  "rho",  "alpha", "beta",    "kappa_T", "kappa_s"};
  const std::vector<std::string> independentOfG00 = {"g_p", "g_T", "g_pp", "g_Tp",  "g_TT",    "s",
                                                      "cp",  "rho", "alpha", "beta", "kappa_T", "kappa_s"};
  for (const CheckPoint* point : pointsOf("ice_ih_2009")) {
    const std::vector<double> computed = values(Ice_Basic_Gibbs(point->in2, point->in1));
    std::vector<std::string> names;
    std::vector<double> picked;
    for (size_t k = 0; k < all.size(); ++k)
      for (const std::string& name : independentOfG00)
        if (all[k] == name) {
          names.push_back(name);
          picked.push_back(computed[k]);
        }
    expectPoint(*point, names, picked, 0);
  }
  for (const CheckPoint* point : pointsOf("ice_ih_spec_g00")) {
    const IceGibbsDerivatives g = Ice_Basic_Gibbs(point->in2, point->in1);
    const std::vector<double> computed = values(g);
    for (int q = 0; q < point->count; ++q)
      for (size_t k = 0; k < all.size(); ++k)
        if (all[k] == point->out[q].name) {
          EXPECT_NEAR(computed[k], point->out[q].value, 1e-7) << point->in1 << " K " << all[k];
        }
    EXPECT_DOUBLE_EQ(Ice_rho_pT(point->in2, point->in1), 1.0 / g.g_p);
    EXPECT_DOUBLE_EQ(Ice_h_pT(point->in2, point->in1), g.g - g.T * g.g_T);
  }
}

TEST(IceIh, SublimationLine) {
  for (const CheckPoint* point : pointsOf("sublimation_2011"))
    expectPoint(*point, {"p"}, {Ice_Basic_psub(point->in1)}, 1e-14);
  EXPECT_NEAR(Ice_Basic_Tsub(611.657), 273.16, 1e-8);
  EXPECT_NEAR(Ice_Basic_Tsub(Ice_Basic_psub(230.0)), 230.0, 1e-8);
  // No sublimation temperature exists for these: NaN, not a guess.
  EXPECT_TRUE(std::isnan(Ice_Basic_Tsub(0.0)));
  EXPECT_TRUE(std::isnan(Ice_Basic_Tsub(-5.0)));
  EXPECT_TRUE(std::isnan(Ice_Basic_Tsub(1e12)));
}

TEST(DryAir, PropertiesInTheModelsForm) {
  const auto points = pointsOf("dry_air_spec_form");
  ASSERT_EQ(points.size(), 6u);
  for (const CheckPoint* point : points) {
    const double p = point->in1, T = point->in2;
    int notConverged = -1;
    const AirBaseProperties a = Air_airBaseProp_pT(p, T, &notConverged);
    EXPECT_EQ(notConverged, 0);
    expectPoint(*point, {"rho", "s", "cp", "cv"}, {a.rho, a.s, a.cp, a.cv}, 1e-10);
    for (int q = 0; q < point->count; ++q)
      if (std::string(point->out[q].name) == "h") {
        EXPECT_NEAR(a.h, point->out[q].value, 1e-6) << T;
      }
    EXPECT_DOUBLE_EQ(Air_rho_pT(p, T), a.rho);
    EXPECT_DOUBLE_EQ(Air_h_pT(p, T), a.h);
  }
}

TEST(DryAir, ResidualPartAndDensitiesOfThePaper) {
  for (const CheckPoint* point : pointsOf("dry_air_2000_helmholtz")) {
    const double tau = 132.6312 / point->in1, delta = point->in2 / kAirReducingDensityMolPerLitre;
    const HelmholtzDerivatives r = Air_residualHelmholtz(delta, tau);
    expectPoint(*point, {"phir", "phir_d", "phir_dd", "phir_t", "phir_tt", "phir_dt"},
                {r.phi, r.phi_d, r.phi_dd, r.phi_t, r.phi_tt, r.phi_dt}, 1e-12);
  }
  // Densities along isobars, dilute to 500 MPa, in mol/dm3.
  const auto points = pointsOf("dry_air_2000");
  ASSERT_EQ(points.size(), 5u);
  for (const CheckPoint* point : points) {
    int notConverged = -1;
    const AirBaseProperties a = Air_airBaseProp_pT(point->in2 * 1e6, point->in1, &notConverged);
    EXPECT_EQ(notConverged, 0) << point->in1;
    expectPoint(*point, {"rho"}, {a.rho / kAirMolarMassGramPerMol}, 0);
  }
  // Up to the equation's 2000 MPa, also below air's critical temperature: a
  // positive density that gives back the pressure.
  for (double p : {1e9, 2e9})
    for (double T : {100.0, 300.0, 1500.0}) {
      int notConverged = -1;
      const AirBaseProperties a = Air_airBaseProp_pT(p, T, &notConverged);
      EXPECT_EQ(notConverged, 0) << p << " Pa, " << T << " K";
      ASSERT_GT(a.rho, 0.0) << p << " Pa, " << T << " K";
      const HelmholtzDerivatives f = Air_Basic_Helmholtz(a.rho, T);
      EXPECT_NEAR(a.rho * f.R * T * f.delta * f.phi_d, p, 1e-9 * p) << T;
    }
}

// Below air's critical temperature an isotherm of the equation has, besides
// its vapour and liquid roots, roots on loops inside the two-phase region that
// belong to no phase. The state is the stable one of vapour and liquid. The
// densities were evaluated from the published coefficients by a separate
// program (every root of the isotherm, then the lower Gibbs energy of the
// outer two); the phase of each agrees with the paper's bubble- and
// dew-pressure equations.
TEST(DryAir, BelowTheCriticalTemperatureTheStableBranch) {
  struct Case {
    double p, T, rho;
  } cases[] = {
      {1e3, 60.0, 0.05810674024},        // vapour
      {101325.0, 60.0, 956.6791595},     // liquid
      {101325.0, 70.0, 914.5408461},     // liquid
      {101325.0, 78.0, 879.1237258},     // liquid, just below the bubble point
      {101325.0, 85.0, 4.301835935},     // vapour, just above the dew point
      {101325.0, 100.0, 3.605123481},    // vapour
      {5e5, 80.0, 870.9495282},          // liquid
      {1e6, 100.0, 770.0975818},         // liquid
      {1e6, 110.0, 38.75111686},         // vapour
      {3e6, 120.0, 639.6669456},         // liquid
      {2e6, 125.0, 75.972472},           // vapour
      {1e7, 60.0, 970.9709164},          // liquid
      {2e9, 59.75, 1508.169354},         // liquid at the range's corner
  };
  for (const Case& c : cases) {
    int notConverged = -1;
    const AirBaseProperties a = Air_airBaseProp_pT(c.p, c.T, &notConverged);
    EXPECT_EQ(notConverged, 0) << c.p << " Pa, " << c.T << " K";
    EXPECT_NEAR(a.rho, c.rho, 1e-8 * c.rho) << c.p << " Pa, " << c.T << " K";
    EXPECT_GT(a.dpRho, 0.0) << c.p << " Pa, " << c.T << " K";
    const HelmholtzDerivatives f = Air_Basic_Helmholtz(a.rho, c.T);
    EXPECT_NEAR(a.rho * f.R * c.T * f.delta * f.phi_d, c.p, std::max(0.1, 1e-12 * c.p)) << c.T;
  }
  // Along the liquid part of an isobar the enthalpy follows cp.
  for (double T = 62.0; T <= 76.0; T += 2.0) {
    const double dT = 1e-3;
    const double slope = (Air_h_pT(101325.0, T + dT) - Air_h_pT(101325.0, T - dT)) / (2.0 * dT);
    EXPECT_NEAR(slope, Air_airBaseProp_pT(101325.0, T).cp, 1e-4 * slope) << T;
  }
}

}  // namespace
