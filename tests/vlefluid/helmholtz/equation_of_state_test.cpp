// The Helmholtz equation of state against published values: IAPWS-95 Tables 6
// and 7 for water, and the property tables of the converted fluids.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vlefluid/helmholtz/generated/published_states.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"

using Korvella::Helmholtz::HelmholtzEquationOfState;
using namespace korvella::test;

namespace {

struct State {
  double p, h, s, cp, beta, kappa, muJT, drhodh_p, drhodp_h, cv, cp0_R, dhdT_rho, dhdrho_T, dsdT_rho, dsdrho_T,
      dpdT_rho, dpdrho_T;
};

State stateAt(const HelmholtzEquationOfState& eos, double rho, double T) {
  State x{};
  eos.getState(rho, T, &x.p, &x.h, &x.s, &x.cp, &x.beta, &x.kappa, &x.muJT, &x.drhodh_p, &x.drhodp_h, &x.cv,
               &x.cp0_R, &x.dhdT_rho, &x.dhdrho_T, &x.dsdT_rho, &x.dsdrho_T, &x.dpdT_rho, &x.dpdrho_T);
  return x;
}

double speedOfSound(const State& x) { return std::sqrt(x.cp / x.cv * x.dpdrho_T); }

// Gas-side density at (T, p) by Newton steps from the ideal gas.
double densityAt(const HelmholtzEquationOfState& eos, double T, double p) {
  double rho = p / (eos.coefficients.specificGasConstant * T);
  for (int i = 0; i < 50; ++i) {
    State x = stateAt(eos, rho, T);
    double step = (x.p - p) / x.dpdrho_T;
    rho -= step;
    if (std::fabs(step) < 1e-15 * rho) break;
  }
  return rho;
}

// The fluid's default reference state at a given point, as the fluid model
// applies it: h_reference and s_reference at (T_reference, p_reference).
void applyFixedReferenceState(HelmholtzEquationOfState& eos) {
  const auto& c = eos.coefficients;
  const double rho = densityAt(eos, c.T_reference, c.p_reference_SI);
  ASSERT_TRUE(eos.h_resetCoefficient(c.T_reference, rho, c.h_reference_SI));
  ASSERT_TRUE(eos.s_resetCoefficient(c.T_reference, rho, c.s_reference_SI));
}

void expectRelative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
      << what << ": " << actual << " against " << expected;
}

// One unit in the ninth significant digit.
double lastPrintedDigit(double x) { return std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 8); }

}  // namespace

TEST(HelmholtzEquationOfState, Iapws95Table6WithThePublishedLeadConstants) {
  HelmholtzEquationOfState eos("WATER", "", false, 150, nullptr);
  ASSERT_TRUE(eos.isInitialized());
  // The record keeps the lead constants zero (the default reference state
  // supplies them); IAPWS-95 Table 1 prints n1 and n2 of its own reference state.
  double* a = eos.coefficients.selectedEquationOfState->IdealPart.a;
  a[0] = -8.3204464837497;
  a[1] = 6.6832105275932;
  const double tau = 647.096 / kIapws95Table6T;
  const double delta = kIapws95Table6Rho / 322.0;
  double v[12], lnTau, lnDelta;
  eos.CalculateFreeEnergy_IdealPart_deltatau(delta, tau, &v[0], &v[3], &v[1], &v[4], &v[2], &v[5], &lnTau,
                                             &lnDelta);
  eos.CalculateFreeEnergy_RealPart_deltatau(delta, tau, &v[6], &v[9], &v[7], &v[10], &v[8], &v[11], lnTau,
                                            lnDelta);
  const char* names[12] = {"phi0",  "phi0_d",  "phi0_dd",  "phi0_t",  "phi0_tt",  "phi0_dt",
                           "phir", "phir_d", "phir_dd", "phir_t", "phir_tt", "phir_dt"};
  for (int i = 0; i < 12; ++i) {
    if (kIapws95Table6[i] == 0)
      EXPECT_EQ(v[i], 0.0) << names[i];
    else  // printed to nine digits
      expectRelative(v[i], kIapws95Table6[i], 1e-8, names[i]);
  }
}

TEST(HelmholtzEquationOfState, Iapws95Table7AfterTheDefaultReferenceState) {
  HelmholtzEquationOfState eos("WATER", "", false, 150, nullptr);
  ASSERT_TRUE(eos.isInitialized());
  applyFixedReferenceState(eos);
  for (const Iapws95State& row : kIapws95Table7) {
    State x = stateAt(eos, row.rho, row.T);
    const std::string at = " at " + std::to_string(row.T) + " K, " + std::to_string(row.rho) + " kg/m3";
    // Nine printed digits, to one unit in the last printed digit: two
    // printed values are known to be rounded differently between editions.
    expectRelative(x.p / 1e6, row.p, 1e-8, "p" + at);
    expectRelative(x.cv / 1e3, row.cv, 1e-8, "cv" + at);
    expectRelative(speedOfSound(x), row.w, 1e-8, "w" + at);
    EXPECT_NEAR(x.s / 1e3, row.s, lastPrintedDigit(row.s)) << "s" << at;
  }
}

TEST(HelmholtzEquationOfState, ConvertedFluidsReproduceTheirPropertyTables) {
  for (const char* fluid : {"WATER", "R134A", "CO2", "PROPANE", "NITROGEN"}) {
    HelmholtzEquationOfState eos(fluid, "", false, 150, nullptr);
    ASSERT_TRUE(eos.isInitialized()) << fluid;
    int rows = 0;
    for (const PublishedState& row : kPublishedStates) {
      if (std::string(row.fluid) != fluid) continue;
      ++rows;
      State x = stateAt(eos, row.rho, row.T);
      const std::string at = std::string(fluid) + " " + row.section + " at " + std::to_string(row.T) + " K, " +
                             std::to_string(row.rho) + " kg/m3";
      // p of a dense liquid is the small difference of terms of size rho R T:
      // its rounding is a part in 1e15 of rho R T, not of p.
      const double rhoRT = row.rho * eos.coefficients.specificGasConstant * row.T;
      EXPECT_NEAR(x.p, row.p, 1e-8 * std::fabs(row.p) + 1e-12 * rhoRT) << "p " << at;
      // The tables promise 1e-8 only away from the critical point. Near it
      // they differ by up to 5e-8 (NITROGEN at 126.82 K, 185.2 kg/m3: cv
      // 1146.70111708 in the table, 1146.70113030 here and in a 40-digit
      // evaluation of the published equation).
      const auto& c = eos.coefficients;
      const bool nearCritical = std::fabs(row.T / c.CriticalTemperatureCalc_SI - 1) < 0.05 &&
                                std::fabs(row.rho / c.CriticalDensityCalc_SI - 1) < 0.6;
      const double tolerance = nearCritical ? 1e-7 : 1e-8;
      expectRelative(x.cp, row.cp, tolerance, "cp " + at);
      expectRelative(x.cv, row.cv, tolerance, "cv " + at);
      expectRelative(speedOfSound(x), row.w, tolerance, "w " + at);
    }
    EXPECT_GT(rows, 20) << fluid;
  }
}

TEST(HelmholtzEquationOfState, DerivativesAgreeWithCentralDifferences) {
  struct Point {
    const char* fluid;
    double T, rho;
  };
  // Gas, liquid, supercritical and near-critical states.
  const Point points[] = {{"WATER", 500, 4.5},      {"WATER", 300, 996.5},    {"WATER", 650, 320},
                          {"WATER", 900, 870},      {"R134A", 300, 1200},     {"R134A", 380, 100},
                          {"CO2", 310, 450},        {"CO2", 250, 1050},       {"PROPANE", 200, 600},
                          {"PROPANE", 400, 30},     {"NITROGEN", 100, 600},   {"NITROGEN", 300, 10}};
  for (const Point& pt : points) {
    HelmholtzEquationOfState eos(pt.fluid, "", false, 150, nullptr);
    const double hT = pt.T * 1e-5, hr = pt.rho * 1e-5;
    State x = stateAt(eos, pt.rho, pt.T);
    State tp = stateAt(eos, pt.rho, pt.T + hT), tm = stateAt(eos, pt.rho, pt.T - hT);
    State rp = stateAt(eos, pt.rho + hr, pt.T), rm = stateAt(eos, pt.rho - hr, pt.T);
    const std::string at = std::string(pt.fluid) + " at " + std::to_string(pt.T) + " K, " +
                           std::to_string(pt.rho) + " kg/m3";
    auto near = [&](double analytic, double fd, const char* what) {
      EXPECT_NEAR(analytic, fd, 1e-6 * std::fabs(analytic) + 1e-9) << what << " " << at;
    };
    near(x.dpdT_rho, (tp.p - tm.p) / (2 * hT), "dp/dT");
    near(x.dpdrho_T, (rp.p - rm.p) / (2 * hr), "dp/drho");
    near(x.dhdT_rho, (tp.h - tm.h) / (2 * hT), "dh/dT");
    near(x.dhdrho_T, (rp.h - rm.h) / (2 * hr), "dh/drho");
    near(x.dsdT_rho, (tp.s - tm.s) / (2 * hT), "ds/dT");
    near(x.dsdrho_T, (rp.s - rm.s) / (2 * hr), "ds/drho");
    near(x.cv, pt.T * (tp.s - tm.s) / (2 * hT), "cv");
    // The composite outputs from the partial derivatives they are made of.
    const double dpdT = x.dpdT_rho, dpdr = x.dpdrho_T;
    near(x.cp, x.cv + pt.T * dpdT * dpdT / (pt.rho * pt.rho * dpdr), "cp");
    near(x.beta, dpdT / (pt.rho * dpdr), "beta");
    near(x.kappa, 1 / (pt.rho * dpdr), "kappa");
    // (drho/dh)_p and (drho/dp)_h from the Jacobian of (p, h) in (rho, T).
    const double det = dpdr * x.dhdT_rho - dpdT * x.dhdrho_T;
    near(x.drhodh_p, -dpdT / det, "drho/dh at constant p");
    near(x.drhodp_h, x.dhdT_rho / det, "drho/dp at constant h");
    near(x.muJT, (x.beta * pt.T - 1) / (x.cp * pt.rho), "Joule-Thomson");
  }
}

TEST(HelmholtzEquationOfState, IdealGasLimitGivesPEqualsRhoRT) {
  for (const char* fluid : {"WATER", "R134A", "CO2", "PROPANE", "NITROGEN"}) {
    HelmholtzEquationOfState eos(fluid, "", false, 150, nullptr);
    const double R = eos.coefficients.specificGasConstant;
    for (double T : {250.0, 600.0}) {
      const double rho = 1e-10;  // second virial terms below 1e-10
      State x = stateAt(eos, rho, T);
      expectRelative(x.p, rho * R * T, 1e-8, std::string("p of ") + fluid);
      double pIdeal = 0, hIdeal = 0, sIdeal = 0, cpIdeal = 0;
      eos.getState_IdealGas(rho, T, &pIdeal, &hIdeal, &sIdeal, &cpIdeal, nullptr, nullptr);
      expectRelative(x.cp, cpIdeal, 1e-8, std::string("cp of ") + fluid);
      expectRelative(x.cp0_R * R, cpIdeal, 1e-12, std::string("cp0 of ") + fluid);
    }
  }
}

// A flash that tests h and p only evaluates states without s, leaving out the
// ideal part's logarithms, and makes s afterwards from what it kept: every
// output, s included, is the full evaluation's, for every database equation
// (both ideal-part forms) over liquid, vapour, critical and dilute states.
TEST(HelmholtzEquationOfState, StatesWithoutEntropyAndTheEntropyMadeLaterAreTheFullEvaluation) {
  using Korvella::Helmholtz::EntropyRest;
  for (int i = 0; i < Korvella::Helmholtz::helmholtzDatabase_size; ++i) {
    const char* fluid = Korvella::Helmholtz::helmholtzDatabase[i].fluidName;
    HelmholtzEquationOfState eos(fluid, "", false, 150, nullptr);
    ASSERT_TRUE(eos.isInitialized()) << fluid;
    const auto& rp = eos.coefficients.selectedEquationOfState->RealPart;
    const double rhoC = rp.ReducingParameterForDensity_SI, Tr = rp.ReducingParameterForTemperature;
    for (double fT : {0.6, 0.95, 1.0, 1.3, 3.0})
      for (double fd : {1e-4, 0.1, 1.0, 2.5}) {
        const double rho = fd * rhoC, T = fT * Tr;
        const State full = stateAt(eos, rho, T);
        State x{};
        EntropyRest rest;
        eos.getStateWithoutEntropy(rho, T, &x.p, &x.h, &x.cp, &x.beta, &x.kappa, &x.muJT, &x.drhodh_p,
                                   &x.drhodp_h, &x.cv, &x.cp0_R, &x.dhdT_rho, &x.dhdrho_T, &x.dsdT_rho,
                                   &x.dsdrho_T, &x.dpdT_rho, &x.dpdrho_T, &rest);
        x.s = eos.entropyFrom(rest);
        const double got[] = {x.p, x.h, x.s, x.cp, x.beta, x.kappa, x.muJT, x.drhodh_p, x.drhodp_h,
                              x.cv, x.cp0_R, x.dhdT_rho, x.dhdrho_T, x.dsdT_rho, x.dsdrho_T, x.dpdT_rho,
                              x.dpdrho_T};
        const double want[] = {full.p, full.h, full.s, full.cp, full.beta, full.kappa, full.muJT,
                               full.drhodh_p, full.drhodp_h, full.cv, full.cp0_R, full.dhdT_rho,
                               full.dhdrho_T, full.dsdT_rho, full.dsdrho_T, full.dpdT_rho, full.dpdrho_T};
        for (int k = 0; k < 17; ++k)
          EXPECT_NEAR(got[k], want[k], 1e-12 * std::fabs(want[k]))
              << fluid << " output " << k << " at rho=" << rho << " T=" << T;
      }
  }
}
