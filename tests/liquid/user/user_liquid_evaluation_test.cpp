// User-liquid evaluation: splines through the table points, enthalpy and
// entropy as the integrals of cp and cp/T (checked against a numerical
// quadrature of cp, not against the closed forms), extrapolation beyond the
// tables, and the polynomial forms against their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "liquid/user_liquid.h"
#include "support/recording_context.h"
#include "user_liquid_support.h"

using namespace korvella::test;

namespace {

// Simpson's rule with many panels: an independent integral of f over [a, b].
template <class F>
double integral(F f, double a, double b) {
  const int n = 2000;
  const double step = (b - a) / n;
  double sum = f(a) + f(b);
  for (int i = 1; i < n; ++i) sum += f(a + i * step) * (i % 2 ? 4 : 2);
  return sum * step / 3;
}

TEST(UserLiquidTables, SplinesPassThroughThePointsAndExtrapolate) {
  RecordingContext context;
  UserLiquid r = userLiquidFromJSON(kTableLiquid, context);
  ASSERT_NE(r, nullptr);
  PureLiquidModel* m = &r->base;
  const double rho[] = {900, 875, 851, 812}, lambda[] = {0.14, 0.137, 0.133, 0.128};
  const double T[] = {260, 300, 340, 400};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(m->rho(m, T[i]), rho[i]);
    EXPECT_DOUBLE_EQ(m->lambda(m, T[i]), lambda[i]);
  }
  const double cp[] = {1800, 1900, 2050, 2150, 2300}, cpT[] = {250, 280, 320, 360, 420};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(m->cp(m, cpT[i]), cp[i]);
  // An exponential viscosity table gives exp(ln value) at its points.
  const double eta[] = {0.2, 0.03, 0.008}, etaT[] = {260, 320, 400};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m->eta(m, etaT[i], 0), eta[i], 1e-15);
  // Slopes and second derivative against finite differences, also beyond the
  // table, where the end cubic goes on (no clamp to the end value).
  for (double t : {240.0, 275.0, 333.0, 380.0, 450.0}) {
    const double d = 1e-4;
    EXPECT_NEAR(m->drhodT(m, t), (m->rho(m, t + d) - m->rho(m, t - d)) / (2 * d), 1e-6);
    EXPECT_NEAR(m->d2rhodT2(m, t), (m->drhodT(m, t + d) - m->drhodT(m, t - d)) / (2 * d), 1e-6);
    EXPECT_NEAR(m->dcpdT(m, t), (m->cp(m, t + d) - m->cp(m, t - d)) / (2 * d), 1e-5);
    EXPECT_NEAR(m->dlambdadT(m, t), (m->lambda(m, t + d) - m->lambda(m, t - d)) / (2 * d), 1e-9);
    const double e = m->eta(m, t, 0);
    EXPECT_NEAR(m->detadT(m, t, 0, 0, e), (m->eta(m, t + d, 0) - m->eta(m, t - d, 0)) / (2 * d), 1e-9 * e + 1e-12);
    EXPECT_DOUBLE_EQ(m->beta(m, t, m->rho(m, t)), -m->drhodT(m, t) / m->rho(m, t));
  }
  EXPECT_LT(m->rho(m, 450), 812);
  EXPECT_GT(m->rho(m, 240), 900);
}

TEST(UserLiquidTables, EnthalpyAndEntropyAreTheIntegralsOfTheHeatCapacity) {
  RecordingContext context;
  UserLiquid r = userLiquidFromJSON(kTableLiquid, context);
  ASSERT_NE(r, nullptr);
  PureLiquidModel* m = &r->base;
  EXPECT_NEAR(m->h(m, 293.15), 0, 1e-9);
  EXPECT_NEAR(m->s(m, 293.15), 0, 1e-12);
  for (double T : {230.0, 250.0, 280.0, 319.0, 320.0, 360.0, 415.0, 440.0}) {
    EXPECT_NEAR(m->h(m, T), integral([&](double t) { return m->cp(m, t); }, 293.15, T), 1e-6) << T;
    EXPECT_NEAR(m->s(m, T), integral([&](double t) { return m->cp(m, t) / t; }, 293.15, T), 1e-9) << T;
  }
  // Continuous at every knot.
  for (double knot : {280.0, 320.0, 360.0}) {
    EXPECT_NEAR(m->h(m, knot - 1e-9), m->h(m, knot + 1e-9), 1e-4);
    EXPECT_NEAR(m->s(m, knot - 1e-9), m->s(m, knot + 1e-9), 1e-7);
  }
  // The head's offsets of a reference state add to both.
  m->h_offset = 10;
  m->s_offset = 2;
  EXPECT_NEAR(m->h(m, 293.15), 10, 1e-9);
  EXPECT_NEAR(m->s(m, 293.15), 2, 1e-12);
}

TEST(UserLiquidTables, TwoPointsGiveStraightLinesAndAQuadraticEnthalpy) {
  RecordingContext context;
  UserLiquid r = userLiquidFromJSON(
      R"({"T": [300, 400], "rho": [1000, 900], "cp": [2000, 3000], "eta": [0.002, 0.001], "lambda": [0.5, 0.4]})",
      context);
  ASSERT_NE(r, nullptr);
  PureLiquidModel* m = &r->base;
  for (double T : {250.0, 350.0, 420.0}) {
    EXPECT_NEAR(m->rho(m, T), 1000 - (T - 300), 1e-9);
    EXPECT_EQ(m->d2rhodT2(m, T), 0);
    EXPECT_NEAR(m->eta(m, T, 0), 0.002 - 1e-5 * (T - 300), 1e-15);
    const double cp = 2000 + 10 * (T - 300);
    EXPECT_NEAR(m->cp(m, T), cp, 1e-9);
    // cp = a + b T with a = -1000, b = 10; zero at 273.15 K.
    const double h = -1000 * (T - 273.15) + 5 * (T * T - 273.15 * 273.15);
    const double s = -1000 * std::log(T / 273.15) + 10 * (T - 273.15);
    EXPECT_NEAR(m->h(m, T), h, 1e-7);
    EXPECT_NEAR(m->s(m, T), s, 1e-10);
  }
}

TEST(UserLiquidPolynomials, ClosedForms) {
  RecordingContext context;
  // One coefficient each: h = c0 (T - T_base), s = c0 ln T, constant density.
  UserLiquid one = userLiquidFromJSON(
      R"({"Mode": "Polynomial", "T_base": 273.15, "rho": [998], "cp": [4180], "eta": [0.001], "lambda": [0.6],
          "T_min": 250, "T_max": 400})",
      context);
  ASSERT_NE(one, nullptr);
  PureLiquidModel* m = &one->base;
  EXPECT_EQ(m->T_min, 250);
  EXPECT_EQ(m->T_max, 400);
  for (double T : {200.0, 300.0, 500.0}) {
    EXPECT_NEAR(m->h(m, T), 4180 * (T - 273.15), 1e-9);
    EXPECT_NEAR(m->s(m, T), 4180 * std::log(T), 1e-9);
    EXPECT_EQ(m->drhodT(m, T), 0);
    EXPECT_EQ(m->d2rhodT2(m, T), 0);
    EXPECT_EQ(m->beta(m, T, 998), 0);
    EXPECT_EQ(m->dcpdT(m, T), 0);
    EXPECT_EQ(m->detadT(m, T, 998, 0, 0.001), 0);
  }
  // cp linear in T around T_base: h and s in closed form; exp viscosity.
  UserLiquid linear = userLiquidFromJSON(
      R"({"Mode": "Polynomial", "T_base": 300, "rho": [1000, -0.5, -0.002], "cp": [2000, 4],
          "eta": [-6, -0.02], "ViscosityEquation": "exp", "lambda": [0.6, -0.001]})",
      context);
  ASSERT_NE(linear, nullptr);
  m = &linear->base;
  for (double T : {250.0, 320.0, 410.0}) {
    const double u = T - 300;
    EXPECT_NEAR(m->h(m, T), 2000 * u + 2 * u * u, 1e-9);
    // cp = 800 + 4 T: s = 800 ln T + 4 T.
    EXPECT_NEAR(m->s(m, T), 800 * std::log(T) + 4 * T, 1e-9);
    EXPECT_NEAR(m->rho(m, T), 1000 - 0.5 * u - 0.002 * u * u, 1e-9);
    EXPECT_NEAR(m->drhodT(m, T), -0.5 - 0.004 * u, 1e-12);
    EXPECT_NEAR(m->d2rhodT2(m, T), -0.004, 1e-15);
    EXPECT_NEAR(m->eta(m, T, 0), std::exp(-6 - 0.02 * u), 1e-15);
    EXPECT_NEAR(m->detadT(m, T, 0, 0, 0), -0.02 * std::exp(-6 - 0.02 * u), 1e-15);
    EXPECT_NEAR(m->lambda(m, T), 0.6 - 0.001 * u, 1e-15);
    EXPECT_NEAR(m->dlambdadT(m, T), -0.001, 1e-15);
  }
}

// A long heat-capacity polynomial around a T_base far from 0 K: the entropy
// still rises by the integral of cp/T, evaluated here from the coefficients.
// (Its closed-form constant is near -7e12 J/(kg K) here, so differences
// hold a few 1e-4 J/(kg K) of rounding.)
TEST(UserLiquidPolynomials, LongPolynomialEntropyIsTheIntegralOfCpOverT) {
  RecordingContext context;
  std::string cp = "[2000";
  double c[20] = {2000};
  for (int k = 1; k < 20; ++k) {
    c[k] = std::pow(10.0, 1 - 2 * k);
    cp += ", " + std::to_string(k) + "e" + std::to_string(1 - 2 * k);
    c[k] *= k;
  }
  cp += "]";
  UserLiquid r = userLiquidFromJSON(R"({"Mode": "Polynomial", "T_base": 350, "T_min": 250, "T_max": 450,
      "rho": [900], "cp": )" + cp + R"(, "eta": [0.01], "lambda": [0.13]})",
                                    context);
  ASSERT_NE(r, nullptr);
  PureLiquidModel* m = &r->base;
  auto cpOverT = [&](double T) {
    double sum = 0;
    for (int k = 19; k >= 0; --k) sum = sum * (T - 350) + c[k];
    return sum / T;
  };
  const double T0 = 300;
  for (double T : {250.0, 340.0, 360.0, 450.0}) {
    const double expected = integral(cpOverT, T0, T);
    EXPECT_NEAR(m->s(m, T) - m->s(m, T0), expected, 1e-5 * std::fabs(expected)) << T;
  }
}

}  // namespace
