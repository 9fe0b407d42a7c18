// The water-ammonia mixture equation of state: its pure limits against the
// published water equation and the pure-fluid models, independent values of
// the published mixture equation, fugacity coefficients against the
// derivative of the Helmholtz energy, the state derivatives against finite
// differences, the density roots, and the older form of the class.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "korvella/vlefluid.h"
#include "vlefluid/helmholtz/generated/published_states.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz_mixture/mixture_fixture.h"
#include "vlefluid/helmholtz/saturation_solver.h"

namespace {

using Korvella::HelmholtzMixture::A_COUNT;
using Korvella::HelmholtzMixture::HelmholtzMixtureEquationOfState;
using Korvella::HelmholtzMixture::MixtureEvaluation;
using Korvella::HelmholtzMixture::MixtureStateOutputs;
using Korvella::HelmholtzMixture::Old_HelmholtzMixtureEquationOfState;
using korvella::test::relativeDifference;
using korvella::test::sharedMixtureEquation;

const HelmholtzMixtureEquationOfState& eos() { return sharedMixtureEquation(); }

// Mass fractions (water first) of an ammonia mole fraction.
std::vector<double> massOf(double xa) {
  const double x[2] = {1 - xa, xa};
  std::vector<double> xi(2);
  eos().Mass(x, xi.data());
  return xi;
}

struct State {
  double p, h, s, cp, cv, beta, kappa, w, muJT, phi[2];
  double dpdT, dpdd, dhdT, dhdd, dsdT, dsdd;
};

State stateAt(MixtureEvaluation& e, double rho, double T, const double* xi, int flag = 0) {
  State r{};
  MixtureStateOutputs out;
  out.p = &r.p;
  out.h = &r.h;
  out.s = &r.s;
  out.cp = &r.cp;
  out.cv = &r.cv;
  out.beta = &r.beta;
  out.kappa = &r.kappa;
  out.w = &r.w;
  out.muJT = &r.muJT;
  out.phi = r.phi;
  out.dpdT_d = &r.dpdT;
  out.dpdd_T = &r.dpdd;
  out.dhdT_d = &r.dhdT;
  out.dhdd_T = &r.dhdd;
  out.dsdT_d = &r.dsdT;
  out.dsdd_T = &r.dsdd;
  eos().getState(e, rho, T, xi, out, flag);
  return r;
}

TEST(MixtureEquation, PureWaterResidualPartIsThePublishedWaterEquation) {
  using korvella::test::kIapws95Table6;
  MixtureEvaluation e;
  const double xi[2] = {1, 0};
  eos().CalculateFreeEnergy(e, korvella::test::kIapws95Table6T, korvella::test::kIapws95Table6Rho, xi);
  const double ar[6] = {e.alphar[0], e.delta * e.alphar[2], e.delta * e.delta * e.alphar[4],
                        e.tau * e.alphar[1], e.tau * e.tau * e.alphar[3], e.delta * e.tau * e.alphar[5]};
  // The table gives phir, phir_d, phir_dd, phir_t, phir_tt, phir_dt unscaled.
  const double scale[6] = {1, 1 / e.delta, 1 / (e.delta * e.delta), 1 / e.tau, 1 / (e.tau * e.tau),
                           1 / (e.delta * e.tau)};
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(ar[k] * scale[k], kIapws95Table6[6 + k], 1e-8 * std::fabs(kIapws95Table6[6 + k])) << k;
}

// At either end the mixture is the pure-fluid model on its default scale; the
// mixture's gas constant is the ammonia equation's, so water's values scale.
TEST(MixtureEquation, PureEndsEqualThePureFluidModels) {
  korvella::test::useMixtureDataFolder();
  struct Case {
    const char* medium;
    double xWater, rho, T;
  };
  const Case cases[] = {{"KORVELLA.WATER", 1, 996.556, 300},  {"KORVELLA.WATER", 1, 4.532, 500},
                        {"KORVELLA.WATER", 1, 52.615, 900},    {"KORVELLA.AMMONIA", 0, 600, 300},
                        {"KORVELLA.AMMONIA", 0, 10, 400},      {"KORVELLA.AMMONIA", 0, 150, 500}};
  const double waterRatio = HelmholtzMixtureEquationOfState::kGasConstant / 8.314371357587;
  for (const Case& c : cases) {
    const double ratio = c.xWater == 1 ? waterRatio : 1.0;
    const double xi[2] = {c.xWater, 1 - c.xWater};
    MixtureEvaluation e;
    const State m = stateAt(e, c.rho, c.T, xi);
    const char* n = c.medium;
    EXPECT_NEAR(m.p, ratio * Korvella_VLEFluidFunctions_pressure_dTxi(c.rho, c.T, nullptr, n, 1),
                1e-10 * m.p) << n << " " << c.T;
    EXPECT_NEAR(m.h, ratio * Korvella_VLEFluidFunctions_specificEnthalpy_dTxi(c.rho, c.T, nullptr, n, 1),
                1e-10 * std::fabs(m.h)) << n << " " << c.T;
    EXPECT_NEAR(m.s, ratio * Korvella_VLEFluidFunctions_specificEntropy_dTxi(c.rho, c.T, nullptr, n, 1),
                1e-10 * std::fabs(m.s)) << n << " " << c.T;
    EXPECT_NEAR(m.cp,
                ratio * Korvella_VLEFluidFunctions_specificIsobaricHeatCapacity_dTxi(c.rho, c.T, nullptr, n, 1),
                1e-10 * m.cp) << n << " " << c.T;
    EXPECT_NEAR(m.w, std::sqrt(ratio) * Korvella_VLEFluidFunctions_speedOfSound_dTxi(c.rho, c.T, nullptr, n, 1),
                1e-10 * m.w) << n << " " << c.T;
  }
  Korvella::ModelMap::freeAllMemory();
}

// Computed for this check from the published equation in 40-digit arithmetic.
TEST(MixtureEquation, IndependentValuesOfThePublishedEquation) {
  const double xi[2] = {0.71167349978941, 1 - 0.71167349978941};
  MixtureEvaluation e;
  const State s = stateAt(e, 5.31592968, 400, xi, 1);
  EXPECT_NEAR(s.p, 905461.76500, 1e-8 * 905461.765);
  EXPECT_NEAR(std::log(s.phi[0]), -0.10912154961, 1e-8 * 0.10912154961);
  EXPECT_NEAR(std::log(s.phi[1]), -0.023318428526, 1e-8 * 0.023318428526);
}

// n alpha_r over the amounts of both components at constant T and V = 1 m3.
double nAlphaR(MixtureEvaluation& e, double T, double nw, double na) {
  const double n = nw + na;
  const double x[2] = {nw / n, na / n};
  double xi[2];
  eos().Mass(x, xi);
  const double rho = n * eos().MM(xi);
  eos().CalculateFreeEnergy(e, T, rho, xi);
  return n * e.alphar[0];
}

TEST(MixtureEquation, FugacityCoefficientsAreTheDerivativeOfTheHelmholtzEnergy) {
  // A compressed liquid (300 K, 2 MPa) and a vapour (450 K, 0.3 MPa).
  const double phases[2][2] = {{300, 2e6}, {450, 3e5}};
  for (double xa : {1e-4, 0.3, 0.9, 1 - 1e-4}) {
    for (const auto& phase : phases) {
      const double T = phase[0];
      MixtureEvaluation e;
      const std::vector<double> xi = massOf(xa);
      double rho = phase[1] > 1e6 ? 800 : 1;
      ASSERT_TRUE(phase[1] > 1e6 ? eos().rhoBubble(e, T, phase[1], xi.data(), 1000, &rho, nullptr)
                                 : eos().rhoDew(e, T, phase[1], xi.data(), 0.01, &rho, nullptr));
      const double n = rho / eos().MM(xi.data());
      const double nw = (1 - xa) * n, na = xa * n;
      double lnPhi[2];
      eos().lnFugacityCoefficients(e, T, rho, xi.data(), lnPhi);
      const double lnZ = std::log(1 + e.delta * e.alphar[2]);
      // Fourth-order central differences, with a step small against the
      // smaller amount (x^gamma is not smooth at 0).
      const double h = 1e-2 * std::min(nw, na);
      auto derivative = [&](int i) {
        auto f = [&](double k) { return i == 0 ? nAlphaR(e, T, nw + k * h, na) : nAlphaR(e, T, nw, na + k * h); };
        return (-f(2) + 8 * f(1) - 8 * f(-1) + f(-2)) / (12 * h);
      };
      EXPECT_NEAR(lnPhi[0], derivative(0) - lnZ, 1e-7) << xa << " T=" << T;
      EXPECT_NEAR(lnPhi[1], derivative(1) - lnZ, 1e-7) << xa << " T=" << T;
    }
  }
}

TEST(MixtureEquation, FugacityAtThePureEnds) {
  for (double xWater : {1.0, 0.0, 1 - 1e-6, 1e-6}) {
    const double xi[2] = {xWater, 1 - xWater};
    MixtureEvaluation e;
    const double T = 320;
    double rho = 800;
    ASSERT_TRUE(eos().rhoBubble(e, T, 3e6, xi, 1100, &rho, nullptr));
    double lnPhi[2];
    eos().lnFugacityCoefficients(e, T, rho, xi, lnPhi);
    EXPECT_TRUE(std::isfinite(lnPhi[0]) && std::isfinite(lnPhi[1])) << xWater;
    if (xWater == 1.0 || xWater == 0.0) {
      // The present component's coefficient is the pure fluid's, from the
      // pure equation at its own reducing point; getState answers the same.
      const int present = xWater == 1.0 ? 0 : 1;
      const auto* pureEos = eos().pureEquation(present);
      const auto& rp = pureEos->coefficients.selectedEquationOfState->RealPart;
      const double delta = rho / rp.ReducingParameterForDensity_SI, tau = rp.ReducingParameterForTemperature / T;
      double ar[6];
      pureEos->CalculateFreeEnergy_RealPart_deltatau(delta, tau, &ar[0], &ar[1], &ar[2], &ar[3], &ar[4], &ar[5],
                                                     std::log(tau), std::log(delta));
      const double pure = ar[0] + delta * ar[2] - std::log(1 + delta * ar[2]);
      EXPECT_NEAR(lnPhi[present], pure, 1e-12 * std::fabs(pure)) << xWater;
      MixtureEvaluation fresh;
      const State s = stateAt(fresh, rho, T, xi, 1);
      EXPECT_NEAR(std::log(s.phi[present]), pure, 1e-12 * std::fabs(pure)) << xWater;
      EXPECT_TRUE(std::isfinite(s.phi[1 - present]) && s.phi[1 - present] > 0) << xWater;
    }
  }
  const std::vector<double> xi = massOf(0.4);
  MixtureEvaluation e;
  double K[2];
  eos().Fugacity_(e, 350, 3, 3, xi.data(), xi.data(), K);
  EXPECT_DOUBLE_EQ(K[0], 1.0);
  EXPECT_DOUBLE_EQ(K[1], 1.0);
}

TEST(MixtureEquation, StateDerivativesAgreeWithFiniteDifferences) {
  struct Case {
    double xa, rho, T;
  };
  const Case cases[] = {{0.3, 800, 320}, {0.3, 5.3, 400}, {0.7, 300, 600}, {0.0, 900, 400}, {1.0, 2, 350}};
  for (const Case& c : cases) {
    const std::vector<double> xi = massOf(c.xa);
    MixtureEvaluation e;
    const State s = stateAt(e, c.rho, c.T, xi.data());
    const double hT = 1e-5 * c.T, hd = 1e-6 * c.rho;
    const State Tp = stateAt(e, c.rho, c.T + hT, xi.data()), Tm = stateAt(e, c.rho, c.T - hT, xi.data());
    const State dp = stateAt(e, c.rho + hd, c.T, xi.data()), dm = stateAt(e, c.rho - hd, c.T, xi.data());
    const double dpdT = (Tp.p - Tm.p) / (2 * hT), dpdd = (dp.p - dm.p) / (2 * hd);
    const double dhdT = (Tp.h - Tm.h) / (2 * hT), dhdd = (dp.h - dm.h) / (2 * hd);
    const double dsdT = (Tp.s - Tm.s) / (2 * hT), dsdd = (dp.s - dm.s) / (2 * hd);
    const double tol = 2e-6;
    EXPECT_NEAR(s.dpdT, dpdT, tol * std::fabs(dpdT)) << c.xa << " " << c.T;
    EXPECT_NEAR(s.dpdd, dpdd, tol * std::fabs(dpdd)) << c.xa << " " << c.T;
    EXPECT_NEAR(s.dhdT, dhdT, tol * std::fabs(dhdT)) << c.xa << " " << c.T;
    EXPECT_NEAR(s.dhdd, dhdd, tol * std::fabs(dhdd) + 1e-9 * std::fabs(dhdT)) << c.xa << " " << c.T;
    EXPECT_NEAR(s.dsdT, dsdT, tol * std::fabs(dsdT)) << c.xa << " " << c.T;
    EXPECT_NEAR(s.dsdd, dsdd, tol * std::fabs(dsdd)) << c.xa << " " << c.T;
    const double cp = dhdT - dhdd * dpdT / dpdd;
    const double w2 = dpdd - dpdT * dsdd / dsdT;
    EXPECT_NEAR(s.cp, cp, tol * cp) << c.xa << " " << c.T;
    EXPECT_NEAR(s.cv, c.T * dsdT, tol * s.cv) << c.xa << " " << c.T;
    EXPECT_NEAR(s.w * s.w, w2, tol * w2) << c.xa << " " << c.T;
    EXPECT_NEAR(s.beta, dpdT / dpdd / c.rho, tol * std::fabs(s.beta)) << c.xa << " " << c.T;
    EXPECT_NEAR(s.kappa, 1 / (c.rho * dpdd), tol * s.kappa) << c.xa << " " << c.T;
    EXPECT_NEAR(s.muJT, (c.T * s.beta - 1) / (c.rho * s.cp), 1e-12 * std::fabs(s.muJT)) << c.xa;
  }
}

TEST(MixtureEquation, RepeatedInputsAreAnsweredWithoutEvaluating) {
  double xi[2] = {0.6, 0.4};
  MixtureEvaluation e;
  eos().CalculateFreeEnergy(e, 350, 700, xi);
  const double ar = e.alphar[0];
  const long n = e.evaluations;
  const State first = stateAt(e, 700, 350, xi, 1);
  eos().CalculateFreeEnergy(e, 350, 700, xi);
  EXPECT_EQ(e.evaluations, n);
  EXPECT_EQ(e.alphar[0], ar);
  xi[1] = std::nextafter(xi[1], 1.0);
  const State changed = stateAt(e, 700, 350, xi);
  EXPECT_EQ(e.evaluations, n + 1);
  EXPECT_NE(changed.p, first.p);
}

TEST(MixtureEquation, EdgeCases) {
  // Pure ammonia: the departure function vanishes, water adds nothing.
  {
    const double xi[2] = {0, 1};
    MixtureEvaluation e;
    eos().CalculateFreeEnergy(e, 350, 500, xi);
    for (int k = 0; k < A_COUNT; ++k) EXPECT_EQ(e.alphar[k], e.alpharPure[1][k]) << k;
  }
  // Pure water: likewise with the departure factor x_a.
  {
    const double xi[2] = {1, 0};
    MixtureEvaluation e;
    eos().CalculateFreeEnergy(e, 350, 900, xi);
    for (int k = 0; k < A_COUNT; ++k) EXPECT_EQ(e.alphar[k], e.alpharPure[0][k]) << k;
  }
  // No temperature: compressibility, speed of sound and Joule-Thomson coefficient 0.
  {
    const double xi[2] = {0.5, 0.5};
    MixtureEvaluation e;
    double kappa = 1, w = 1, mu = 1;
    MixtureStateOutputs out;
    out.kappa = &kappa;
    out.w = &w;
    out.muJT = &mu;
    eos().getState(e, 500, -1, xi, out, 0);
    EXPECT_EQ(kappa, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(mu, 0);
  }
}

// Density roots of both branches meet their pressure tolerance; a start far
// outside the bracket is replaced by its middle.
TEST(MixtureEquation, BranchDensities) {
  const std::vector<double> xi = massOf(0.3);
  VLEFluidMixtureCache* cache = VLEFluidMixtureCache_construct_CPP(nullptr, 2, 2, 0);
  ASSERT_NE(cache, nullptr);
  cache->state_l_bubble.d = 600;
  cache->state_v_dew.d = 20;
  MixtureEvaluation e;
  for (double start : {1e6, 900.0, -5.0}) {
    double rho = start;
    ASSERT_TRUE(eos().rhoBubble(e, 320, 2e6, xi.data(), 1000, &rho, cache)) << start;
    // The bracket reaches the records' slack past the bubble density.
    const double lower = 600 * (1 - HelmholtzMixtureEquationOfState::kRecordSlack);
    EXPECT_EQ(e.solver.start, start == 900.0 ? 900.0 : 0.5 * (lower + 1000));
    double p = 0;
    MixtureStateOutputs out;
    out.p = &p;
    eos().getState(e, rho, 320, xi.data(), out, 0);
    EXPECT_NEAR(p, 2e6, 1e-6 * 2e6) << start;
    EXPECT_GT(rho, 600);
  }
  for (double start : {1e6, 5.0, 1e-6}) {
    double rho = start;
    ASSERT_TRUE(eos().rhoDew(e, 450, 5e5, xi.data(), 0.01, &rho, cache)) << start;
    const double upper = 20 * (1 + HelmholtzMixtureEquationOfState::kRecordSlack);
    EXPECT_EQ(e.solver.start, start == 5.0 ? 5.0 : 0.5 * (0.01 + upper));
    double p = 0;
    MixtureStateOutputs out;
    out.p = &p;
    eos().getState(e, rho, 450, xi.data(), out, 0);
    EXPECT_NEAR(p, 5e5, 1e-6 * 5e5) << start;
    EXPECT_LT(rho, 20);
  }
  cache->destroy(cache);
}

// From a start inside the two-phase loop Newton finds the root where the
// pressure falls with density (719 kg/m3 here); the liquid lies beyond it.
// The value is the published equation's, computed for this check.
TEST(MixtureEquation, LiquidRootIsTheStableOne) {
  const double xi[2] = {0.7116734998, 1 - 0.7116734998};
  MixtureEvaluation e;
  double rho = 794.9;
  EXPECT_TRUE(eos().solveBranch(true, e, 300, 2e6, xi, 400, 1050, 794.9, 1e-9, &rho));
  EXPECT_NEAR(rho, 894.136965, 1e-6 * 894.136965);
  double unstable = 0;
  eos().solveDensity(e, 300, 2e6, xi, 400, 1050, 794.9, 1e-9, &unstable);
  EXPECT_LT(unstable, 800);
}

// A solve converges on a root, not on a bracket that has merely narrowed.
// The bracket narrows by the Newton direction, so on an interval that holds
// no root it walks onto an end and narrows there just the same: that end was
// once answered as the density (for the cold mixture below, 939 kg/m3 with a
// pressure of 53 MPa for 1 MPa). Whether a root lies inside is read from the
// equation itself, by the sign of p - p_target at the interval's ends.
TEST(MixtureEquation, DensitySolveConvergesOnlyWhereItsIntervalHoldsARoot) {
  struct Case {
    const char* what;
    double water, T, p, lower, upper;
    bool root;
  };
  const Case cases[] = {
      {"ammonia above its critical temperature, liquid interval", 0.0, 420, 5e6, 340, 1100, false},
      {"85 % water at 200 K, whose liquid stops short of 1 MPa", 0.85, 200, 1e6, 700, 939.03, false},
      {"vapour interval thinner than the vapour", 0.5, 450, 5e5, 0.01, 1.0, false},
      {"vapour interval around the vapour", 0.5, 450, 5e5, 0.01, 20.0, true},
      {"liquid interval around the liquid", 0.7116734998, 300, 2e6, 820, 1050, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double xi[2] = {c.water, 1 - c.water};
    MixtureEvaluation e;
    const double below = stateAt(e, c.lower, c.T, xi).p - c.p, above = stateAt(e, c.upper, c.T, xi).p - c.p;
    ASSERT_EQ((below > 0) != (above > 0), c.root);
    for (double start : {c.lower, 0.5 * (c.lower + c.upper), c.upper}) {
      double rho = -1;
      EXPECT_EQ(eos().solveDensity(e, c.T, c.p, xi, c.lower, c.upper, start, 1e-9, &rho), c.root) << start;
      if (c.root) {
        EXPECT_NEAR(stateAt(e, rho, c.T, xi).p, c.p, 1e-6 * c.p) << start;
      }
    }
  }
}

TEST(MixtureEquation, OlderFormGivesTheSameStates) {
  korvella::test::useMixtureDataFolder();
  Old_HelmholtzMixtureEquationOfState old("WATERAMMONIA", nullptr);
  ASSERT_TRUE(old.isReady());
  for (double xa : {0.0, 0.25, 0.8, 1.0}) {
    const std::vector<double> xi = massOf(xa);
    const double xiOld[3] = {-7, xi[0], xi[1]};
    MixtureEvaluation e0;
    double liquid = 800;
    // Pure ammonia at 420 K is above its critical temperature (405.4 K), a
    // gas of about 40 kg/m3 at 5 MPa: the liquid branch has no root there
    // (its bracket end gives 17 MPa) and the solve says so. The two forms are
    // compared at the density it ended on all the same.
    EXPECT_EQ(eos().rhoBubble(e0, 420, 5e6, xi.data(), 1100, &liquid, nullptr), xa < 1) << xa;
    for (double rho : {3.0, liquid}) {
      MixtureEvaluation e1, e2;
      const State s = stateAt(e1, rho, 420, xi.data(), 1);
      double o[9], phi[3] = {9, 9, 9};
      old.getState(e2, rho, 420, xiOld, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8], phi, 1);
      const double current[9] = {s.p, s.h, s.s, s.cp, s.cv, s.beta, s.kappa, s.w, s.muJT};
      for (int k = 0; k < 9; ++k) EXPECT_NEAR(o[k], current[k], 1e-14 * std::fabs(current[k])) << k;
      EXPECT_EQ(phi[0], 0);
      EXPECT_NEAR(phi[1], s.phi[0], 1e-14 * s.phi[0]);
      EXPECT_NEAR(phi[2], s.phi[1], 1e-14 * s.phi[1]);
    }
  }
  // Branch roots from the pure saturation tables, with the -1e300 starts.
  const std::vector<double> xi = massOf(0.3);
  const double xiOld[3] = {0, xi[0], xi[1]};
  MixtureEvaluation e;
  double rhoL = KORVELLA_NOT_COMPUTED, rhoV = KORVELLA_NOT_COMPUTED;
  EXPECT_TRUE(old.rhoBubble(e, 320, 2e6, xiOld, &rhoL, nullptr));
  EXPECT_TRUE(old.rhoDew(e, 450, 5e5, xiOld, &rhoV, nullptr));
  double p = 0;
  old.getState(e, rhoL, 320, xiOld, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, 0);
  EXPECT_NEAR(p, 2e6, 1e-6 * 2e6);
  old.getState(e, rhoV, 450, xiOld, &p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, 0);
  EXPECT_NEAR(p, 5e5, 1e-6 * 5e5);
  double Tmax[2];
  old.GetTmax(Tmax);
  EXPECT_EQ(Tmax[0], 2000);
  EXPECT_EQ(Tmax[1], 700);
}

TEST(MixtureEquation, TwoThreadsWithTheirOwnEvaluationsGiveOneThreadResults) {
  auto sweep = [](std::vector<double>& out) {
    MixtureEvaluation e;
    for (int i = 0; i < 200; ++i) {
      const std::vector<double> xi = massOf(0.005 * i);
      double rho = 800;
      eos().rhoBubble(e, 300 + 0.2 * i, 3e6, xi.data(), 1000, &rho, nullptr);
      out.push_back(rho);
      out.push_back(stateAt(e, rho, 300 + 0.2 * i, xi.data(), 1).phi[1]);
    }
  };
  korvella::test::expectOneThreadResults(sweep);
}

}  // namespace
