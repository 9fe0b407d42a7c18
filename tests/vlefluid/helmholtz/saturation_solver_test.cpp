// The saturation solver: phase equilibrium of pure fluids against IAPWS-95
// Table 8 and the fluids' property tables, and the pressure-line solves of
// pseudo-pure fluids.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/recording_context.h"
#include "vlefluid/helmholtz/generated/propane_saturation_checks.h"
#include "vlefluid/helmholtz/generated/published_states.h"
#include "vlefluid/helmholtz/saturation_solver.h"

using namespace Korvella::Helmholtz;
using namespace korvella::test;

namespace {

void expectRelative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
      << what << ": " << actual << " against " << expected;
}

struct Saturated {
  StatePointData bubble, dew;
  int result;
};

Saturated saturate(HelmholtzEquationOfStateVLE& eos, double T, double rhoLiquid = 0, double rhoVapour = 0,
                   CallbackFunctions* context = nullptr) {
  Saturated s{};
  setStatePointToUnset(s.bubble);
  setStatePointToUnset(s.dew);
  s.bubble.d = rhoLiquid;
  s.dew.d = rhoVapour;
  s.result = eos.CalculateSaturationProperties(T, &s.bubble, &s.dew, context);
  return s;
}

}  // namespace

TEST(SaturationSolver, WaterMatchesIapws95Table8) {
  HelmholtzEquationOfStateVLE eos("WATER", "", false, 150, nullptr);
  ASSERT_TRUE(eos.isInitialized());
  // IAPWS-95's own reference state (Table 1 lead constants).
  double* a = eos.coefficients.selectedEquationOfState->IdealPart.a;
  a[0] = -8.3204464837497;
  a[1] = 6.6832105275932;
  struct Row {
    double T, p, dl, dv, hl, hv, sl, sv;  // MPa, kg/m3, kJ/kg, kJ/(kg K)
  };
  const Row rows[] = {
      {275, 0.000698451167, 999.887406, 0.00550664919, 7.75972202, 2504.28995, 0.028309467, 9.10660121},
      {450, 0.932203564, 890.34125, 4.8120036, 749.161585, 2774.41078, 2.10865845, 6.60921221},
      {625, 16.9082693, 567.090385, 118.29028, 1686.26976, 2550.71625, 3.80194683, 5.18506121}};
  for (const Row& r : rows) {
    const std::string at = " at " + std::to_string(r.T) + " K";
    Saturated s = saturate(eos, r.T);
    ASSERT_EQ(s.result, 1) << at;
    // The liquid pressure carries the equilibrium residual times a stiff
    // dp/drho: a few 1e-7 near the triple point.
    expectRelative(s.bubble.p / 1e6, r.p, 1e-6, "p'" + at);
    expectRelative(s.dew.p / 1e6, r.p, 1e-7, "p''" + at);
    expectRelative(s.bubble.d, r.dl, 1e-7, "rho'" + at);
    expectRelative(s.dew.d, r.dv, 1e-7, "rho''" + at);
    expectRelative(s.bubble.h / 1e3, r.hl, 1e-7, "h'" + at);
    expectRelative(s.dew.h / 1e3, r.hv, 1e-7, "h''" + at);
    expectRelative(s.bubble.s / 1e3, r.sl, 1e-7, "s'" + at);
    expectRelative(s.dew.s / 1e3, r.sv, 1e-7, "s''" + at);
    EXPECT_EQ(s.bubble.T, r.T);
    EXPECT_EQ(s.dew.T, r.T);
    // Clausius-Clapeyron slope in both records, against a difference of
    // neighbouring vapour pressures.
    EXPECT_EQ(s.bubble.dpdT, s.dew.dpdT);
    const double dT = 1e-3;
    const double slope = (saturate(eos, r.T + dT).dew.p - saturate(eos, r.T - dT).dew.p) / (2 * dT);
    expectRelative(s.dew.dpdT, slope, 1e-6, "dp/dT" + at);
    EXPECT_GT(s.bubble.cp0_R, 0);
    EXPECT_EQ(s.bubble.cp0_R, s.dew.cp0_R);
    EXPECT_EQ(s.bubble.lambda, -1);  // left to the transport step
  }
}

TEST(SaturationSolver, ConvertedFluidsMatchTheirPropertyTables) {
  for (size_t i = 0; i + 1 < std::size(kPublishedStates); ++i) {
    const PublishedState& liq = kPublishedStates[i];
    const PublishedState& vap = kPublishedStates[i + 1];
    if (std::string(liq.section) != "sat_liq" || std::string(vap.section) != "sat_vap") continue;
    HelmholtzEquationOfStateVLE eos(liq.fluid, "", false, 150, nullptr);
    ASSERT_TRUE(eos.isInitialized()) << liq.fluid;
    const std::string at = std::string(" of ") + liq.fluid + " at " + std::to_string(liq.T) + " K";
    Saturated s = saturate(eos, liq.T);
    ASSERT_EQ(s.result, 1) << at;
    expectRelative(s.dew.p, vap.p, 1e-7, "p''" + at);
    expectRelative(s.bubble.d, liq.rho, 1e-7, "rho'" + at);
    expectRelative(s.dew.d, vap.rho, 1e-7, "rho''" + at);
  }
}

TEST(SaturationSolver, EqualDensitiesAreTheTrivialSolution) {
  HelmholtzEquationOfStateVLE eos("CO2", "", false, 150, nullptr);
  ASSERT_TRUE(eos.isInitialized());
  Saturated s = saturate(eos, 300, 500, 500);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.bubble.d, 500);
  EXPECT_EQ(s.dew.d, 500);
  EXPECT_EQ(s.bubble.p, s.dew.p);  // the records hold that state
  EXPECT_GT(s.bubble.p, 0);
  // The same call from ancillary starts finds the real pair.
  Saturated good = saturate(eos, 300);
  EXPECT_EQ(good.result, 1);
  EXPECT_GT(good.bubble.d - good.dew.d, 100);
}

TEST(SaturationSolver, PseudoPureFluidSolvesBothPressureLines) {
  HelmholtzEquationOfStateVLE eos("R134A", "", false, 150, nullptr);
  ASSERT_TRUE(eos.isInitialized());
  HelmholtzCoefficients& c = eos.coefficients;
  c.PseudoPureFluid = true;
  // A bubble line 3 % above the dew line, as for a narrow-glide blend.
  AncillaryCoefficients* liquid = new AncillaryCoefficients(*c.Ancillaries->VaporPressure);
  liquid->ReducingParameterForPressure_SI *= 1.03;
  c.Ancillaries->LiquidPressure = liquid;  // released with the equation
  Saturated s = saturate(eos, 280, 1300, 15);
  ASSERT_EQ(s.result, 1);
  expectRelative(s.bubble.p, eos.LiquidPressure(280), 1e-8, "bubble pressure");
  expectRelative(s.dew.p, eos.VaporPressure(280), 1e-8, "dew pressure");
  EXPECT_GT(s.bubble.d, 1000);
  EXPECT_LT(s.dew.d, 50);
  EXPECT_EQ(s.bubble.dpdT, s.dew.dpdT);

  // Without a liquid line there is no saturation to find: a failure, not the
  // start densities passed off as a result.
  c.Ancillaries->LiquidPressure = nullptr;
  delete liquid;
  EXPECT_EQ(saturate(eos, 280, 1300, 15).result, 0);
}

TEST(SaturationSolver, AboveTheCriticalTemperatureNoPairIsFound) {
  HelmholtzEquationOfStateVLE eos("CO2", "", false, 150, nullptr);
  RecordingContext context;
  // Far above the critical temperature no distinct pair exists.
  Saturated s = saturate(eos, 400, 800, 100, context);
  EXPECT_EQ(s.result, 0);
  EXPECT_TRUE(std::isfinite(s.bubble.d));
}

TEST(SaturationSolver, PseudoPureLiquidLineBelowTheLiquidBranchIsNoSolution) {
  // SES36's published liquid line lies below every liquid pressure of its
  // equation in its last kelvin: no liquid density reproduces it there.
  HelmholtzEquationOfStateVLE eos("SES36", "", false, 150, nullptr);
  ASSERT_TRUE(eos.isInitialized());
  // A bracket that collapses at the bottom of the isotherm is no root.
  EXPECT_EQ(saturate(eos, 450.2, 600, 430).result, 0);
}

// Low pressures against propane's equation solved in 40-digit arithmetic: the
// dilute vapour's density follows the vapour pressure, the liquid's is exact
// to its last bits.
TEST(SaturationSolver, LowPressurePropaneMatchesAnIndependentSolution) {
  HelmholtzEquationOfStateVLE eos("PROPANE", "", false, 150, nullptr);
  ASSERT_TRUE(eos.isInitialized());
  for (const PropaneSaturation& r : kPropaneSaturationAtT) {
    const std::string at = " at " + std::to_string(r.T) + " K";
    Saturated s = saturate(eos, r.T);
    ASSERT_EQ(s.result, 1) << at;
    expectRelative(s.dew.d, r.vapourDensity, 1e-12, "rho''" + at);
    expectRelative(s.dew.p, r.p, 1e-12, "p''" + at);
    expectRelative(s.bubble.d, r.liquidDensity, 1e-14, "rho'" + at);
  }
}

// Newton on the coexistence from a start a table of few rows could give (1 %
// off in density, 0.3 % in T): at T and at p it lands on the independent
// solution up to 0.99 p_c.
TEST(SaturationSolver, CoexistenceFromARoughStartIsTheIndependentSolution) {
  HelmholtzEquationOfStateVLE eos("PROPANE", "", false, 150, nullptr);
  ASSERT_TRUE(eos.isInitialized());
  for (const PropaneSaturation& r : kPropaneSaturationAtP) {
    const std::string at = " at " + std::to_string(r.p) + " Pa";
    double T = r.T * 1.003, dl = r.liquidDensity * 0.99, dv = r.vapourDensity * 1.01;
    ASSERT_TRUE(eos.refineCoexistence(r.p, &T, &dl, &dv)) << at;
    expectRelative(T, r.T, 1e-12, "T" + at);
    expectRelative(dl, r.liquidDensity, 1e-11, "rho'" + at);
    expectRelative(dv, r.vapourDensity, 1e-11, "rho''" + at);
    // At the solution's T the temperature stays as given.
    double Tfixed = r.T;
    dl = r.liquidDensity * 1.01;
    dv = r.vapourDensity * 0.99;
    ASSERT_TRUE(eos.refineCoexistence(0, &Tfixed, &dl, &dv)) << at;
    EXPECT_EQ(Tfixed, r.T);
    expectRelative(dl, r.liquidDensity, 1e-11, "rho' at T" + at);
    expectRelative(dv, r.vapourDensity, 1e-11, "rho'' at T" + at);
  }
  // A liquid start below the vapour start is no pair.
  double T = 300, dl = 10, dv = 400;
  EXPECT_FALSE(eos.refineCoexistence(0, &T, &dl, &dv));
}
