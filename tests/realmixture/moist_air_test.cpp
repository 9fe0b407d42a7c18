// Moist air through its objects: the dry-air limit, independent values of
// unsaturated air, liquid fog and ice fog, continuity where the surplus water
// appears, the branch switches, and the refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include "published_checks.h"
#include "realmixture/dry_air.h"
#include "realmixture/moist_air.h"
#include "realmixture/water_if97.h"
#include "realmixture_fixture.h"

namespace {

using namespace korvella::realmixture;
using korvella::test::MoistAirObjects;

using MoistAir = MoistAirObjects;

// Heat the reactions of water-free air take up per kg, from the published
// equilibrium constants and heats of the dissociation term: oxygen splitting
// and nitric oxide forming, over the amounts of a kilogram of dry air.
double dryAirReactionHeat(double p, double T) {
  const double nN2 = 0.7557 / 0.02801348, nO2 = 0.2316 / 0.0319988, nAr = 0.0127 / 0.039948;
  const double n = nN2 + nO2 + nAr;
  const double YN2 = nN2 / n, YO2 = nO2 / n;
  const double A4 = 3235.34 * std::sqrt(YO2) * std::exp(-30807.8 / T) / std::sqrt(p / 101325.0);
  const double A5 = 4.5542 * std::sqrt(YN2 * YO2) * std::exp(-10973.6 / T);
  const double B4 = 150000.0 / T - 21.8 + 7.659e9 / (T * T);
  const double B5 = 16200.0 / T - 5.6 + 9.94e8 / (T * T);
  return T * T * (A4 * B4 / 30807.8 + A5 * B5 / 10973.6) / (1.0 + A4 + A5) * n;
}

// Water-free air is the dry-air equation, with its reaction heat from the
// dissociation temperature on.
TEST_F(MoistAir, DryAirLimit) {
  for (const auto* point : korvella::test::iapws::pointsOf("dry_air_spec_form")) {
    const double p = point->in1, T = point->in2;
    const auto s = state(object_, p, T, 0.0);
    const double reaction = T >= 773.15 ? dryAirReactionHeat(p, T) : 0.0;
    EXPECT_EQ(s.rho, Air_rho_pT(p, T));
    if (reaction == 0.0) {
      EXPECT_EQ(s.h, Air_h_pT(p, T));
    }
    korvella::test::iapws::expectPoint(*point, {"rho"}, {s.rho}, 1e-10);
    double h = NAN;
    for (int q = 0; q < point->count; ++q)
      if (std::string(point->out[q].name) == "h") h = point->out[q].value + reaction;
    EXPECT_NEAR(s.h, h, 1e-6) << T;
    // A trace of water whose partial pressure lies below the smallest normal
    // double is the dry air too (it was "not finite" above the triple point).
    if (T > kWaterMaximumTemperature) continue;
    for (double trace : {std::numeric_limits<double>::denorm_min(), 1e-310}) {
      const auto wet = state(object_, p, T, trace);
      korvella::test::iapws::expectPoint(*point, {"rho"}, {wet.rho}, 1e-10);
      EXPECT_NEAR(wet.h, h, 1e-6) << T << " K, X = " << trace;
    }
  }
  EXPECT_EQ(messages(), "");
}

// Computed for this model from the published coefficients with the model's
// own forms, independently of this code.
TEST_F(MoistAir, IndependentValues) {
  struct Case {
    double p, T, X, rho, h;  // h NAN: not given
  } cases[] = {{101325, 293.15, 0.005, 1.20064061, 32715.1990},
               {101325, 293.15, 0.03, 1.21285734, NAN},
               {101325, 263.15, 0.01, 1.35213233, -9004.8270}};
  for (const Case& c : cases) {
    const auto s = state(object_, c.p, c.T, c.X);
    EXPECT_NEAR(s.rho, c.rho, 1e-8 * c.rho) << c.T << " K, X = " << c.X;
    if (!std::isnan(c.h)) {
      EXPECT_NEAR(s.h, c.h, 1e-7 * std::fabs(c.h)) << c.T << " K, X = " << c.X;
    }
  }
  const double xa[2] = {0.005, 0.995};
  EXPECT_EQ(MoistAir_state_pTxmass(xa, 101325, 293.15).saturated, 0);
  const double fog[2] = {0.03, 0.97};
  EXPECT_EQ(MoistAir_state_pTxmass(fog, 101325, 293.15).saturated, 1);
  const double iceFog[2] = {0.01, 0.99};
  EXPECT_EQ(MoistAir_state_pTxmass(iceFog, 101325, 263.15).saturated, 2);
  EXPECT_EQ(messages(), "");
}

// At the saturation water content pd = pds, so the unsaturated and the fog
// formulas meet.
TEST_F(MoistAir, ContinuousWhereTheSurplusWaterAppears) {
  const double p = 101325;
  for (double T : {293.15, 263.15, 300.0, 250.0}) {
    // Saturation water content from the line the model uses at T.
    double lo = 1e-6, hi = 0.5;
    for (int i = 0; i < 200; ++i) {  // bisection on the branch flag
      const double mid = 0.5 * (lo + hi);
      const double xa[2] = {mid, 1 - mid};
      (MoistAir_state_pTxmass(xa, p, T).saturated ? hi : lo) = mid;
    }
    const double Xs = 0.5 * (lo + hi);
    const auto below = state(object_, p, T, Xs * (1 - 1e-9));
    const auto above = state(object_, p, T, Xs * (1 + 1e-9));
    EXPECT_NEAR(above.rho, below.rho, 1e-9 * below.rho) << T;
    EXPECT_NEAR(above.h, below.h, 1e-3) << T;
    // Both sides of the switch are the branches they claim to be.
    const double xb[2] = {Xs * (1 - 1e-6), 1}, xf[2] = {Xs * (1 + 1e-6), 1};
    EXPECT_EQ(MoistAir_state_pTxmass(xb, p, T).saturated, 0);
    EXPECT_NE(MoistAir_state_pTxmass(xf, p, T).saturated, 0);
  }
}

TEST_F(MoistAir, BranchSwitches) {
  const double p = 101325;
  // The triple point itself belongs to the liquid side.
  const double xa[2] = {0.05, 0.95};
  EXPECT_EQ(MoistAir_state_pTxmass(xa, p, 273.16).saturated, 1);
  EXPECT_EQ(MoistAir_state_pTxmass(xa, p, std::nextafter(273.16, 0.0)).saturated, 2);

  // Above the saturation temperature of p no water content saturates; the
  // mixture is then close to an ideal-gas mixture of its two parts (steam
  // itself departs by about 1 % at 400 K and 1 atm).
  for (double X : {0.2, 0.9, 0.999}) {
    const double wet[2] = {X, 1 - X};
    EXPECT_EQ(MoistAir_state_pTxmass(wet, p, 400.0).saturated, 0) << X;
    const double ideal = p / (400.0 * (X * 461.52 + (1 - X) * 287.117));
    EXPECT_NEAR(state(object_, p, 400.0, X).rho, ideal, 0.015 * ideal) << X;
  }

  // The dissociation enthalpy joins at 773.15 K exactly, not below.
  const double hot[2] = {0.02, 0.98};
  const double hDis = MoistAir_h_dis_pTxmass(hot, p, 773.15);
  EXPECT_GT(hDis, 0.0);
  EXPECT_LT(hDis, 100.0);
  const double below = state(object_, p, std::nextafter(773.15, 0.0), 0.02).h;
  const double at = state(object_, p, 773.15, 0.02).h;
  EXPECT_NEAR(at - below, hDis, 1e-6);
  EXPECT_EQ(messages(), "");
}

// The dry air's own reactions (oxygen splitting, nitric oxide forming) take up
// heat whether or not water is present, so air without water joins the
// mixture's enthalpy as the water vanishes, above the dissociation
// temperature as below it (up to 1073.15 K, where water's equations end). A
// trace of 1e-12 water moves h by its share of the enthalpy difference, far
// below a millijoule per kilogram.
TEST_F(MoistAir, DryAirJoinsTheMixtureAsTheWaterVanishes) {
  struct Case {
    double p, T;
  } cases[] = {{101325, 700.0}, {101325, 773.15}, {101325, 900.0}, {101325, 1073.15}, {1e6, 1000.0}};
  for (const Case& c : cases) {
    const auto dry = state(object_, c.p, c.T, 0.0);
    const auto trace = state(object_, c.p, c.T, 1e-12);
    EXPECT_NEAR(dry.h, trace.h, 1e-3) << c.p << " Pa, " << c.T << " K";
    EXPECT_NEAR(dry.rho, trace.rho, 1e-9 * trace.rho) << c.p << " Pa, " << c.T << " K";
    // The reactions only ever add to the frozen air's enthalpy.
    EXPECT_GE(dry.h, Air_h_pT(c.p, c.T)) << c.p << " Pa, " << c.T << " K";
  }
  EXPECT_EQ(messages(), "");
}

// Steam with a trace of air: the trace changes the enthalpy by its share of
// the difference, not by the megajoules a dissociation held back only by the
// air's oxygen would add. Expected: the ideal-gas steam of IF97 (R7-97, Table
// 10; the residual part is below 0.01 J/kg at these pressures) plus the
// dissociation of pure steam, its degree a from the exact balance a (a/2)^0.5 =
// K (1 - a) (1 + a/2)^0.5 / sqrt(p / 101325 Pa) with the model's published K,
// and its heat the JANAF enthalpy of formation of steam.
TEST_F(MoistAir, DissociationStaysBoundedAsTheDryAirVanishes) {
  constexpr int kJ[9] = {0, 1, -5, -4, -3, -2, -1, 2, 3};
  constexpr double kN[9] = {-9.6927686500217, 10.086655968018, -0.005608791128302, 0.071452738081455,
                            -0.40710498223928, 1.4240819171444, -4.383951131945, -0.28408632460772,
                            0.021268463753307};
  struct Case {
    double p, T, formation;  // formation enthalpy of steam in J/mol (JANAF)
  } cases[] = {{1.0, 1073.15, 248298.0}, {10.0, 900.0, 247185.0}};
  for (const Case& c : cases) {
    const double tau = 540.0 / c.T;
    double gammaTau = 0.0;
    for (int i = 0; i < 9; ++i) gammaTau += kN[i] * kJ[i] * std::pow(tau, kJ[i] - 1);
    const double hSteam = 461.526 * c.T * tau * gammaTau;
    const double K = 1075.5 * std::exp(-30283.3 / c.T) / std::sqrt(c.p / 101325.0);
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
      const double a = 0.5 * (lo + hi);
      (a * std::sqrt(a / 2) > K * (1 - a) * std::sqrt(1 + a / 2) ? hi : lo) = a;
    }
    const double hDissociation = lo * c.formation / 0.018015268;
    for (double air : {1e-9, 1e-12, 1e-15}) {
      const auto s = state(object_, c.p, c.T, 1.0 - air);
      EXPECT_NEAR(s.h, hSteam + hDissociation, 2.0 + 0.02 * hDissociation) << c.p << " Pa, " << c.T << " K, " << air;
    }
  }
  EXPECT_EQ(messages(), "");
}

// The liquid saturation line is held at 553 K: states above it keep that
// value, with one warning per excursion.
TEST_F(MoistAir, HeldSaturationPressureIsReportedOncePerExcursion) {
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE);
  const char* warning = "Above 553 K the saturation pressure of water is held at its 553 K value";
  const auto hot = state(object_, 20e6, 600.0, 0.5);
  EXPECT_GT(hot.rho, 0.0);
  EXPECT_TRUE(said(warning)) << messages();
  korvella::test::clearRecordedMessages();
  EXPECT_EQ(state(object_, 20e6, 610.0, 0.5).h, state(object_, 20e6, 610.0, 0.5).h);
  EXPECT_FALSE(said(warning));
  state(object_, 20e6, 500.0, 0.5);
  state(object_, 20e6, 600.0, 0.5);
  EXPECT_TRUE(said(warning));
  // Above the saturation temperature of p the line is not used at all.
  korvella::test::clearRecordedMessages();
  state(object_, 101325, 600.0, 0.5);
  state(object_, 101325, 500.0, 0.5);
  EXPECT_EQ(messages(), "");
  // A host stepping to and fro across the saturation temperature of 10 MPa
  // (584.15 K, IF97 eq. 31) stays above 553 K: one excursion, one warning.
  for (int step = 0; step < 6; ++step) EXPECT_GT(state(object_, 1e7, step % 2 ? 584.3 : 584.0, 0.5).rho, 0.0);
  const std::string text = messages();
  size_t count = 0;
  for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << text;
}

TEST_F(MoistAir, InputKindsAddingUpToThree) {
  const auto reference = state(object_, 101325, 293.15, 0.005);
  struct Kinds {
    int x1Id, x2Id;
  } accepted[] = {{1, 2}, {2, 1}, {0, 3}};
  for (const Kinds& k : accepted) {
    const auto s = state(object_, 101325, 293.15, 0.005, k.x1Id, k.x2Id);
    EXPECT_EQ(s.rho, reference.rho) << k.x1Id << "," << k.x2Id;
    EXPECT_EQ(s.h, reference.h);
  }
  EXPECT_EQ(messages(), "");
  const auto refused = state(object_, 101325, 293.15, 0.005, 1, 1);
  EXPECT_EQ(refused.rho, -1.0);
  EXPECT_EQ(refused.h, -1.0);
  EXPECT_TRUE(said("Korvella-Fatal-Error(probe, RealMixture_MoistAir_computeState_x1x2xa, mediumPointerID="));
  EXPECT_TRUE(said("Requested type of computeState_x1x2xa has not been implemented yet!"));
}

// Neither a stale nor an invalid value: each refused request gives -1 and says
// why, and the next good request computes again.
TEST_F(MoistAir, RefusedInputs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double p, T, X;
    const char* message;
  } cases[] = {{nan, 293.15, 0.01, "The inputs must be finite"},
               {101325, inf, 0.01, "The inputs must be finite"},
               {101325, 293.15, nan, "mass fraction xi[0] of the medium \"REALMOISTAIR.WATER|REALMOISTAIR.AIR\" is nan"},
               {0.0, 293.15, 0.01, "Pressure and temperature must be positive"},
               {-1.0, 293.15, 0.01, "Pressure and temperature must be positive"},
               {101325, 0.0, 0.01, "Pressure and temperature must be positive"},
               {101325, 293.15, 1.0, "lies outside [0, 1)"},
               {101325, 293.15, -0.01, "it must lie in [0, 1]"},
               // Below the lowest pressure of the sublimation line (1.9e-40 Pa
               // at 50 K, the low end of its published range).
               {1e-41, 263.15, 0.01, "there is no sublimation temperature of ice"},
               // Outside the ranges of the dry-air equation and IF97 (once a
               // negative density, an enthalpy of 1e13 J/kg, or 1e-99).
               {1e9, 300, 0.01, "outside the range of its equations: with water present, IAPWS-IF97"},
               {1e12, 300, 0.0, "outside the range of its equations: the dry-air equation"},
               {101325, 1e5, 0.01, "outside the range of its equations: the dry-air equation"},
               {101325, 50.0, 0.0, "outside the range of its equations: the dry-air equation"},
               {101325, 1200.0, 0.01, "with water present, IAPWS-IF97 holds up to 1073.15 K"},
               // Above the critical pressure the model's saturation ends near
               // 650 K, and the vapour would be taken far into the liquid region.
               {1e8, 700, 0.5, "outside the vapour region of IAPWS-IF97"}};
  for (const Case& c : cases) {
    ASSERT_GT(state(object_, 101325, 293.15, 0.005).rho, 0.0);
    korvella::test::clearRecordedMessages();
    const auto s = state(object_, c.p, c.T, c.X);
    EXPECT_EQ(s.rho, -1.0) << c.message;
    EXPECT_EQ(s.h, -1.0) << c.message;
    EXPECT_TRUE(said(c.message)) << messages();
    EXPECT_TRUE(said("Korvella-Error(probe, ")) << messages();
  }
  korvella::test::clearRecordedMessages();
  const int ids[2] = {2, 3};
  double values[2] = {0, 0};
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, nullptr, object_, 0, 101325, 293.15, 2, ids, values);
  EXPECT_EQ(values[0], -1.0);
  EXPECT_EQ(values[1], -1.0);
  EXPECT_TRUE(said("mass fractions of the medium \"REALMOISTAIR.WATER|REALMOISTAIR.AIR\" (2 components) were not given"));
}

// Unsaturated air whose vapour would lie beyond the IF97 vapour region has no
// surplus water: the message names the partial pressure and the region 2/3
// boundary (IF97 eq. 5). Partial pressure from the mole fraction with the
// molar masses of water (IAPWS) and of dry air (Lemmon et al. 2000).
TEST_F(MoistAir, VapourBeyondItsRegionIsNamedWithItsFigures) {
  struct Case {
    double p, T, X;
  } cases[] = {{1e8, 700.0, 0.5}, {9e7, 800.0, 0.99}};
  for (const Case& c : cases) {
    korvella::test::clearRecordedMessages();
    EXPECT_EQ(state(object_, c.p, c.T, c.X).rho, -1.0);
    const double water = c.X / 18.015268, air = (1 - c.X) / 28.9586;
    const double pd = water / (water + air) * c.p;
    const double b23 = (348.05185628969 - 1.1671859879975 * c.T + 1.0192970039326e-3 * c.T * c.T) * 1e6;
    const std::string text = messages();
    EXPECT_EQ(text.find("surplus"), std::string::npos) << text;
    const std::string lead = "the partial pressure of the vapour, ";
    const size_t partial = text.find(lead);
    const size_t end = text.find("which ends at ");
    ASSERT_NE(partial, std::string::npos) << text;
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_NEAR(std::strtod(text.c_str() + partial + lead.size(), nullptr), pd, 1e-5 * pd) << text;
    EXPECT_NEAR(std::strtod(text.c_str() + end + 14, nullptr), b23, 1e-5 * b23) << text;
  }
}

// Below 1e-6 Pa the sublimation line still reaches down to 50 K (IAPWS R14-08,
// eq. 6): humid air there is unsaturated or ice fog, not a refused state. At
// these pressures both gases are ideal and the ice's volume is negligible, so
// the density follows from the published sublimation pressure alone.
TEST_F(MoistAir, IceSideStatesBelowAMicropascal) {
  const auto psub = [](double T) {
    const double theta = T / 273.16;
    return 611.657 * std::exp((-21.2144006 * std::pow(theta, 0.00333333333) +
                               27.3203819 * std::pow(theta, 1.20666667) - 6.1059813 * std::pow(theta, 1.70333333)) /
                              theta);
  };
  struct Case {
    double p, T, X;
    int saturated;
  } cases[] = {{1e-7, 263.15, 0.01, 0}, {1e-7, 140.0, 0.5, 0}, {1e-7, 130.0, 0.5, 2}, {1e-12, 100.0, 0.2, 2},
               {1e-20, 70.0, 0.01, 2}};
  const double k = 18.015268 / 28.9586;
  for (const Case& c : cases) {
    const double xw = c.X / (1 - c.X), ps = psub(c.T);
    const double xws = k * ps / (c.p - ps);
    const bool fog = ps < c.p && xw > xws;
    ASSERT_EQ(fog ? 2 : 0, c.saturated) << "case set up wrongly at " << c.T << " K";
    const double pd = fog ? ps : xw / (k + xw) * c.p;
    const double gas = pd / (461.51805 * c.T) + (c.p - pd) / (287.117 * c.T);
    const double rho = fog ? (1 + xw) / ((1 + xws) / gas) : gas;
    EXPECT_NEAR(state(object_, c.p, c.T, c.X).rho, rho, 1e-6 * rho) << c.p << " Pa, " << c.T << " K";
    const double xa[2] = {c.X, 1 - c.X};
    EXPECT_EQ(MoistAir_state_pTxmass(xa, c.p, c.T).saturated, c.saturated) << c.p << " Pa, " << c.T << " K";
  }
  EXPECT_EQ(messages(), "");
}

// Liquid fog between 16.5 MPa and the critical pressure, where the surplus
// water is region 3 liquid: right below the saturation temperature of p and
// just above 623.15 K the density iteration's bracket ends next to the root.
// The density there is continuous with that 0.02 K lower.
TEST_F(MoistAir, FogWhoseWaterIsRegion3LiquidNextToItsBracketEnds) {
  for (double p : {16.55e6, 18.04e6, 20.34e6, 21.03e6}) {
    const double Ts = Water95_Tsat(p);
    for (double T : {Ts - 2.5e-3, Ts - 1e-4, 623.155}) {
      const auto s = state(object_, p, T, 0.5);
      const auto cooler = state(object_, p, T - 0.02, 0.5);
      ASSERT_GT(cooler.rho, 0.0) << p << " Pa, " << T << " K";
      EXPECT_NEAR(s.rho, cooler.rho, 1e-3 * cooler.rho) << p << " Pa, " << T << " K";
    }
  }
  EXPECT_FALSE(said("did not converge")) << messages();
}

// One object per thread, no locks: each gives what a single thread gives.
TEST_F(MoistAir, ObjectsOnSeveralThreadsGiveTheSerialResults) {
  std::vector<double> grid;
  for (double T : {250.0, 263.15, 280.0, 293.15, 330.0, 500.0, 800.0})
    for (double X : {0.0, 0.001, 0.01, 0.05}) grid.insert(grid.end(), {T, X});
  std::vector<double> serial;
  for (size_t i = 0; i < grid.size(); i += 2) {
    const auto s = state(object_, 101325, grid[i], grid[i + 1]);
    serial.insert(serial.end(), {s.rho, s.h});
  }
  constexpr int kThreads = 4;
  std::vector<void*> objects;
  for (int t = 0; t < kThreads; ++t) objects.push_back(create(korvella::test::kMoistAir));
  std::vector<std::vector<double>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int repeat = 0; repeat < 20; ++repeat) {
        results[t].clear();
        for (size_t i = 0; i < grid.size(); i += 2) {
          const auto s = state(objects[t], 101325, grid[i], grid[i + 1]);
          results[t].insert(results[t].end(), {s.rho, s.h});
        }
      }
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], serial) << "thread " << t;
}

}  // namespace
