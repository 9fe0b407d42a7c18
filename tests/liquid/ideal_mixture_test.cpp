// The ideal liquid mixture on analytic components: limits, mixing rules,
// extrapolation beyond the range with its messages, the inversion from h and
// the temperature derivatives against finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "korvella/liquid.h"
#include "liquid/liquid_kinds.h"
#include "liquid/liquid_models.h"
#include "liquid/liquid_registration.h"
#include "foundation/model_map.h"
#include "support/analytic_pure_liquid.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

using Mixture = AnalyticMixture;

AnalyticLiquidParameters liquid(double Tmin, double Tmax) {
  AnalyticLiquidParameters p;
  p.Tmin = Tmin;
  p.Tmax = Tmax;
  return p;
}

TEST(IdealLiquidMixture, OneComponentReproducesIt) {
  RecordingContext context;
  AnalyticLiquidParameters p = liquid(250, 400);
  p.e1 = 300;
  Mixture m({p}, context);
  for (double T : {250.0, 300.0, 399.0}) {
    m.T(T, nullptr);
    EXPECT_DOUBLE_EQ(m.cache->d, analyticDensity(p, T));
    EXPECT_DOUBLE_EQ(m.cache->h, analyticEnthalpy(p, T));
    EXPECT_DOUBLE_EQ(m.cache->s_pref, analyticEntropy(p, T));
    EXPECT_DOUBLE_EQ(m.cache->cp, p.c0 + p.c1 * (T - 273.15));
    EXPECT_DOUBLE_EQ(m.cache->eta, p.e0 * std::exp(p.e1 / T));
    EXPECT_DOUBLE_EQ(m.cache->lambda, p.l0 + p.l1 * (T - 273.15));
    EXPECT_DOUBLE_EQ(m.cache->nu, m.cache->eta / m.cache->d);
    EXPECT_DOUBLE_EQ(m.cache->Pr, m.cache->eta * m.cache->cp / m.cache->lambda);
  }
  EXPECT_TRUE(context.take().empty());
}

TEST(IdealLiquidMixture, RangeMessagesOneWarningPerExcursion) {
  RecordingContext context;
  Mixture m({liquid(250, 400.0000000000001)}, context);
  struct Step {
    double T;
    const char* message;  // "" none
    const char* farMessage = "";
  };
  // The return into the range is logged, not warned; the limit prints exactly.
  // Reaching far out (below T_min / 2, above 2 T_max) is one error more.
  const Step steps[] = {
      {100,
       "Warning(LM_LiquidIdealModel::computeState_Txi, mediumPointerID=11): Temperature (= 100 K) went below "
       "T_min (= 250 K)",
       "Error(LM_LiquidIdealModel::computeState_Txi, mediumPointerID=11): Temperature value 100 K is lower than "
       "50 % of T_Min = 250 K"},
      {100.5, ""},
      {200, ""},
      {300, ""},
      {310, ""},
      {450, "Temperature (= 450 K) went above T_max (= 400.0000000000001 K)"},
      {460, ""},
      {900, "",
       "Korvella-Error(LM_LiquidIdealModel::computeState_Txi, mediumPointerID=11): Temperature value 900 K is "
       "higher than 200 % of T_Max = 400.0000000000001 K"},
      {901, ""},
      {700, ""},
      {350, ""},
      {240, "went below T_min"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.T);
    m.T(step.T, nullptr);
    EXPECT_EQ(textsMismatch(context.take(), {{step.message, "Korvella-Warning("}, {step.farMessage, "Korvella-Error("}}),
              "");
  }
}

TEST(IdealLiquidMixture, LimitsOfStateAndModel) {
  RecordingContext context;
  Mixture m({liquid(250, 400), liquid(300, 500)}, context);
  EXPECT_EQ(m.model->T_min, 300);
  EXPECT_EQ(m.model->T_max, 400);
  const double xi[1] = {0.5};
  m.T(350, xi);
  EXPECT_DOUBLE_EQ(m.cache->T_min, 275);
  EXPECT_DOUBLE_EQ(m.cache->T_max, 450);
  const double xi2[1] = {0.2};
  m.T(350, xi2);
  EXPECT_DOUBLE_EQ(m.cache->T_min, 290);
  EXPECT_DOUBLE_EQ(m.cache->T_max, 480);
}

TEST(IdealLiquidMixture, MixingRules) {
  RecordingContext context;
  AnalyticLiquidParameters a = liquid(250, 400), b = liquid(250, 400);
  b.r0 = 800;
  b.c0 = 2000;
  b.e0 = 5e-3;
  b.l0 = 0.15;
  const double xi[1] = {0.3};
  const double T = 320;
  const double ra = analyticDensity(a, T), rb = analyticDensity(b, T);
  const double v = 0.3 / ra + 0.7 / rb;
  const double etaA = a.e0, etaB = b.e0;
  const double la = a.l0 + a.l1 * (T - 273.15), lb = b.l0 + b.l1 * (T - 273.15);
  const double phiA = 0.3 / ra / v, phiB = 0.7 / rb / v;
  const double lambda = phiA * phiA * la + phiB * phiB * lb + 2 * phiA * phiB * 2 / (1 / la + 1 / lb);
  {
    // Without molar masses the viscosity is mixed by mass fractions.
    Mixture m({a, b}, context);
    m.T(T, xi);
    EXPECT_DOUBLE_EQ(m.cache->d, 1 / v);
    EXPECT_DOUBLE_EQ(m.cache->h, 0.3 * analyticEnthalpy(a, T) + 0.7 * analyticEnthalpy(b, T));
    EXPECT_NEAR(m.cache->eta, std::exp(0.3 * std::log(etaA) + 0.7 * std::log(etaB)), 1e-15);
    EXPECT_NEAR(m.cache->lambda, lambda, 1e-15);
    EXPECT_EQ(m.cache->M, -1);
  }
  a.molarMass = 0.018;
  b.molarMass = 0.062;
  {
    // With them, by mole fractions.
    Mixture m({a, b}, context);
    m.T(T, xi);
    const double M = 1 / (0.3 / 0.018 + 0.7 / 0.062);
    const double x0 = 0.3 / 0.018 * M;
    EXPECT_DOUBLE_EQ(m.cache->M, M);
    EXPECT_NEAR(m.cache->eta, std::exp(x0 * std::log(etaA) + (1 - x0) * std::log(etaB)), 1e-15);
  }
  {
    // Equal conductivities give that conductivity whatever the fractions.
    b.l0 = a.l0;
    Mixture m({a, b}, context);
    m.T(T, xi);
    EXPECT_NEAR(m.cache->lambda, la, 1e-15);
  }
  EXPECT_TRUE(context.take().empty());
}

TEST(IdealLiquidMixture, HeldAtTheLimitBeyondTheRange) {
  RecordingContext context;
  // Normal expansion (drho/dT < 0) and the reverse (drho/dT > 0).
  for (double slope : {-0.5, 0.4}) {
    SCOPED_TRACE(slope);
    AnalyticLiquidParameters p = liquid(250, 400);
    p.r1 = slope;
    p.r2 = 0;
    Mixture m({p}, context);
    m.cache->computeDerivatives = 1;
    for (double T : {200.0, 450.0, 1e6}) {
      SCOPED_TRACE(T);
      const double Te = T < 250 ? 250 : 400;
      const double rhoE = analyticDensity(p, Te);
      const double cpE = p.c0 + p.c1 * (Te - 273.15);
      m.T(T, nullptr);
      // Every value that of the limit; h and s follow the held cp.
      EXPECT_DOUBLE_EQ(m.cache->d, rhoE);
      EXPECT_DOUBLE_EQ(m.cache->cp, cpE);
      EXPECT_DOUBLE_EQ(m.cache->beta, -slope / rhoE);
      EXPECT_DOUBLE_EQ(m.cache->eta, p.e0 * std::exp(p.e1 / Te));
      EXPECT_DOUBLE_EQ(m.cache->lambda, p.l0 + p.l1 * (Te - 273.15));
      EXPECT_DOUBLE_EQ(m.cache->h, analyticEnthalpy(p, Te) + cpE * (T - Te));
      EXPECT_DOUBLE_EQ(m.cache->s_pref, analyticEntropy(p, Te) + cpE * std::log(T / Te));
      // The slopes of held values are 0.
      EXPECT_EQ(m.cache->drhodT, 0);
      EXPECT_EQ(m.cache->d2rhodT2, 0);
      EXPECT_EQ(m.cache->dcpdT, 0);
    }
  }
  context.take();
}

// The mixture's limits are mass-weighted means of its components' limits, so
// a component is taken beyond its own range; where its values end there (a
// density or a conductivity that reaches zero), the mixture's range ends
// too, and every state inside the range is answered.
TEST(IdealLiquidMixture, RangeEndsWhereAComponentsValuesEnd) {
  RecordingContext context;
  AnalyticLiquidParameters density = liquid(250, 400);  // rho = 0 at about 1054 K
  const double t0 = (-density.r1 - std::sqrt(density.r1 * density.r1 - 4 * density.r2 * density.r0)) /
                    (2 * density.r2);
  ASSERT_NEAR(analyticDensity(density, 273.15 + t0), 0, 1e-9);
  AnalyticLiquidParameters conductivity = liquid(250, 400);
  conductivity.l1 = -1e-3;  // lambda = 0 at 873.15 K
  const struct {
    AnalyticLiquidParameters p;
    double end;
  } cases[] = {{density, 273.15 + t0}, {conductivity, 273.15 + 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    Mixture m({c.p, liquid(250, 2000)}, context);
    const double xi[1] = {0.5};
    m.T(300, xi);
    EXPECT_NEAR(m.cache->T_max, c.end, 1e-9);
    EXPECT_DOUBLE_EQ(m.cache->T_min, 250);
    const double Tmax = m.cache->T_max;
    for (double T : {400.0, 600.0, 0.5 * (400 + Tmax), Tmax}) {
      m.T(T, xi);
      EXPECT_NE(m.cache->validityLevel, LIQUID_LEVEL_FAILED) << T;
      EXPECT_GT(m.cache->d, 0) << T;
      EXPECT_GT(m.cache->lambda, 0) << T;
    }
    EXPECT_TRUE(context.take().empty());
    // Beyond it the state of the limit is held, with the warning of any range.
    const double dAtLimit = m.cache->d;
    m.T(0.5 * (250 + 2000), xi);
    EXPECT_EQ(m.cache->d, dAtLimit);
    const auto texts = context.take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Korvella-Warning("), std::string::npos) << texts[0];
  }
}

// The same as a host meets it: the Heat Atlas density of ethanol ends at its
// critical temperature (514.7 K), below the mean limit of most water-ethanol
// mixtures; Therminol 66's viscosity fit fails in a band below its range
// and answers again further down.
TEST(IdealLiquidMixture, MixturesAnswerOverTheirWholeRange) {
  RecordingContext context;
  Korvella_Liquid_registerSubsystem();
  const std::vector<std::pair<const char*, double>> cases = {{"VDIWA2006.ETHANOL|KORVELLA.WATER", 0.1},
                                                             {"VDIWA2006.ETHANOL|KORVELLA.WATER", 0.2},
                                                             {"VDIWA2006.ETHANOL|KORVELLA.WATER", 0.5},
                                                             {"KORVELLA.THERMINOL_66|VDIWA2006.ETHANOL", 0.3}};
  for (const auto& [name, fraction] : cases) {
    SCOPED_TRACE(std::string(name) + " " + std::to_string(fraction));
    const double xi[1] = {fraction};
    void* object = Korvella_Liquid_createExternalObject(name, 1, xi, 2, "mix");
    ASSERT_NE(object, nullptr);
    const double Tmin = Korvella_Liquid_minimalTemperature_xi_(xi, object);
    const double Tmax = Korvella_Liquid_maximalTemperature_xi_(xi, object);
    EXPECT_LT(Tmax, 514.71);
    for (int i = 0; i <= 50; ++i) {
      const double T = Tmin + (Tmax - Tmin) * i / 50;
      EXPECT_GT(Korvella_LiquidObjectFunctions_density_Txi(T, xi, object), 0) << T;
      EXPECT_GT(Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(T, xi, object), 0) << T;
      EXPECT_GT(Korvella_LiquidObjectFunctions_thermalConductivity_Txi(T, xi, object), 0) << T;
      const double h = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(T, xi, object);
      EXPECT_NEAR(Korvella_LiquidObjectFunctions_temperature_hxi(h, xi, object), T, 1e-7 * T);
    }
    Korvella_Liquid_destroyExternalObject(object);
  }
  EXPECT_TRUE(context.take().empty());
}

TEST(IdealLiquidMixture, TemperatureFromEnthalpyRoundTrips) {
  RecordingContext context;
  AnalyticLiquidParameters a = liquid(250, 400), b = liquid(300, 500);
  b.c0 = 2500;
  b.c1 = 5;
  Mixture m({a, b}, context);
  const double xi[1] = {0.35};
  // Inside, outside on both sides, and within 0.01 K of the zero of h.
  for (double T : {275.0, 288.0, 330.0, 445.0, 150.0, 700.0, 273.15, 273.145, 273.155, 273.16}) {
    SCOPED_TRACE(T);
    m.T(T, xi);
    const double h = m.cache->h;
    m.T(400, xi);
    m.h(h, xi);
    EXPECT_NEAR(m.cache->T, T, 1e-9 * T);
    EXPECT_EQ(m.cache->h, h);
    EXPECT_EQ(m.cache->validityLevel, LIQUID_LEVEL_TEMPERATURE);
  }
  // Above h(T_max): T follows from cp(T_max) without iteration.
  m.T(300, xi);
  const double hMax = m.cache->h_Tmax;
  const double Tmax = m.cache->T_max;
  m.h(hMax + 1e5, xi);
  const double cpMax = 0.35 * (a.c0 + a.c1 * (Tmax - 273.15)) + 0.65 * (b.c0 + b.c1 * (Tmax - 273.15));
  EXPECT_DOUBLE_EQ(m.cache->T, Tmax + 1e5 / cpMax);
  EXPECT_EQ(m.cache->h, hMax + 1e5);
  context.take();
}

TEST(IdealLiquidMixture, DerivativesAgainstFiniteDifferences) {
  RecordingContext context;
  AnalyticLiquidParameters a = liquid(250, 400), b = liquid(250, 400);
  a.e1 = 400;
  b.r0 = 850;
  b.r1 = -0.9;
  b.r2 = 2e-3;
  b.c1 = -3;
  b.e0 = 4e-4;
  b.e1 = 900;
  b.l0 = 0.12;
  b.l1 = -2e-4;
  a.molarMass = 0.018;
  b.molarMass = 0.09;
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    std::vector<AnalyticLiquidParameters> parts = {a, b};
    parts.resize(n);
    Mixture m(parts, context);
    m.cache->computeDerivatives = 1;
    const double xi[1] = {0.4};
    const double T = 320, dT = 1e-3;
    auto at = [&](double t, double LiquidBasePropertyCache::*member) {
      m.T(t, xi);
      return m.cache->*member;
    };
    m.T(T, xi);
    const LiquidBasePropertyCache c = *m.cache;
    EXPECT_EQ(c.unavailable, 0u);
    auto fd = [&](double LiquidBasePropertyCache::*member) {
      return (at(T + dT, member) - at(T - dT, member)) / (2 * dT);
    };
    EXPECT_NEAR(c.drhodT, fd(&LiquidBasePropertyCache::d), 1e-7 * std::fabs(c.drhodT));
    EXPECT_NEAR(c.d2rhodT2, fd(&LiquidBasePropertyCache::drhodT), 1e-6 * std::fabs(c.d2rhodT2));
    EXPECT_NEAR(c.dcpdT, fd(&LiquidBasePropertyCache::cp), 1e-7 * std::fabs(c.dcpdT));
    EXPECT_NEAR(c.detadT, fd(&LiquidBasePropertyCache::eta), 1e-7 * std::fabs(c.detadT));
    EXPECT_NEAR(c.dlambdadT, fd(&LiquidBasePropertyCache::lambda), 1e-7 * std::fabs(c.dlambdadT));
    EXPECT_NEAR(c.cp, fd(&LiquidBasePropertyCache::h), 1e-7 * c.cp);
    EXPECT_NEAR(c.cp / T, fd(&LiquidBasePropertyCache::s_pref), 1e-7 * c.cp / T);
    // Outside the range the slopes of the held values.
    m.T(450, xi);
    EXPECT_EQ(m.cache->d2rhodT2, 0);
    EXPECT_EQ(m.cache->drhodT, 0);
    EXPECT_EQ(at(450 + dT, &LiquidBasePropertyCache::d), at(450 - dT, &LiquidBasePropertyCache::d));
    EXPECT_EQ(m.cache->dcpdT, 0);
  }
  context.take();
}

TEST(IdealLiquidMixture, UnavailableComponentValues) {
  RecordingContext context;
  AnalyticLiquidParameters a = liquid(250, 400), b = liquid(250, 400);
  b.e0 = -1;  // no viscosity data
  Mixture m({a, b}, context);
  m.cache->computeDerivatives = 1;
  const double xi[1] = {0.5};
  m.T(300, xi);
  EXPECT_EQ(m.cache->eta, -1);
  EXPECT_EQ(m.cache->nu, -1);
  EXPECT_EQ(m.cache->Pr, -1);
  EXPECT_GT(m.cache->lambda, 0);
  EXPECT_TRUE(m.cache->unavailable & LIQUID_NO_DETADT);
  EXPECT_FALSE(m.cache->unavailable & LIQUID_NO_DLAMBDADT);
  EXPECT_GT(m.cache->d, 0);
  // Reported once for the cache, at error level.
  m.T(310, xi);
  const auto texts = context.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Korvella-Error("), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("The dynamic viscosity of ANALYTIC is not available."), std::string::npos) << texts[0];
}

TEST(IdealLiquidMixture, ADensityThatIsNoDensityFailsTheState) {
  RecordingContext context;
  AnalyticLiquidParameters a = liquid(250, 400);
  a.r0 = -5;
  a.r1 = 0;
  a.r2 = 0;
  Mixture m({a}, context);
  m.T(300, nullptr);
  EXPECT_EQ(m.cache->validityLevel, LIQUID_LEVEL_FAILED);
  EXPECT_EQ(m.cache->d, -1);
  EXPECT_EQ(m.cache->h, -1);
  const auto texts = context.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("The density of ANALYTIC at 300 K is not available."), std::string::npos);
}

// At an end of the composition range (all of one liquid) the other
// component has no mass: its correlations, whether they can be had at the
// temperature or not, take no part, and the state is the pure liquid's.
TEST(IdealLiquidMixture, AComponentWithoutMassTakesNoPart) {
  RecordingContext context;
  AnalyticLiquidParameters a = liquid(250, 400), b = liquid(250, 400);
  a.e1 = 300;
  b.r0 = -5;  // no density,
  b.r1 = b.r2 = 0;
  b.c0 = -1;  // no heat capacity,
  b.c1 = 0;
  b.e0 = -1;  // no viscosity
  Mixture m({a, b}, context);
  m.cache->computeDerivatives = 1;
  const double xi[1] = {1};
  for (double T : {260.0, 320.0, 390.0}) {
    SCOPED_TRACE(T);
    m.T(T, xi);
    ASSERT_NE(m.cache->validityLevel, LIQUID_LEVEL_FAILED);
    EXPECT_DOUBLE_EQ(m.cache->d, analyticDensity(a, T));
    EXPECT_DOUBLE_EQ(m.cache->h, analyticEnthalpy(a, T));
    EXPECT_DOUBLE_EQ(m.cache->cp, a.c0 + a.c1 * (T - 273.15));
    EXPECT_DOUBLE_EQ(m.cache->eta, a.e0 * std::exp(a.e1 / T));
    EXPECT_DOUBLE_EQ(m.cache->lambda, a.l0 + a.l1 * (T - 273.15));
    EXPECT_DOUBLE_EQ(m.cache->Pr, m.cache->eta * m.cache->cp / m.cache->lambda);
    EXPECT_DOUBLE_EQ(m.cache->dcpdT, a.c1);
    EXPECT_TRUE(std::isfinite(m.cache->detadT) && std::isfinite(m.cache->dlambdadT));
    m.h(analyticEnthalpy(a, T), xi);
    EXPECT_NEAR(m.cache->T, T, 1e-9 * T);
  }
  EXPECT_TRUE(context.take().empty());
  // With mass it counts again: the state fails on its density.
  const double half[1] = {0.5};
  m.T(320, half);
  EXPECT_EQ(m.cache->validityLevel, LIQUID_LEVEL_FAILED);
  EXPECT_EQ(m.cache->d, -1);
  EXPECT_FALSE(context.take().empty());
}

TEST(IdealLiquidMixture, RefusedFractions) {
  RecordingContext context;
  Mixture m({liquid(250, 400), liquid(250, 400)}, context);
  for (double x : {-0.1, 1.5}) {
    const double xi[1] = {x};
    m.T(300, xi);
    EXPECT_EQ(m.cache->validityLevel, LIQUID_LEVEL_FAILED);
    EXPECT_EQ(m.cache->T_min, -1);
    EXPECT_EQ(context.take().size(), 1u);
  }
}

// A fraction that strays outside [0, 1] by rounding, as far as the input
// rule at the boundary allows, is the pure liquid at that end.
TEST(IdealLiquidMixture, FractionsWithinTheRoundingSlackAreThePureEnds) {
  RecordingContext context;
  AnalyticLiquidParameters a = liquid(250, 400), b = liquid(250, 400);
  b.r0 = 800;
  Mixture m({a, b}, context);
  const double T = 320;
  const struct {
    double x;
    double d;
  } rows[] = {{-1e-13, analyticDensity(b, T)}, {1 + 1e-13, analyticDensity(a, T)}};
  for (const auto& row : rows) {
    const double xi[1] = {row.x};
    m.T(T, xi);
    EXPECT_NE(m.cache->validityLevel, LIQUID_LEVEL_FAILED) << row.x;
    EXPECT_NEAR(m.cache->d, row.d, 1e-9 * row.d) << row.x;
    EXPECT_TRUE(context.take().empty()) << row.x;
  }
}

TEST(IdealLiquidMixture, SimpleOilThroughTheModelMap) {
  Korvella_Liquid_registerSubsystem();
  RecordingContext context;
  LiquidBaseModel* model = getLiquidModel("KORVELLA.SIMPLEOIL(REFERENCESTATE=2)", 0, nullptr, 1, context);
  ASSERT_NE(model, nullptr);
  LiquidBasePropertyCache* cache = model->Cache_construct(context, 3, model);
  model->setState_pTxi(nullptr, cache, model, 500000, 273.15);
  EXPECT_NEAR(cache->h, 0, 1e-9);
  EXPECT_NEAR(cache->s, 0, 1e-9);
  // The oil has no dcp/dT: derivatives are reported once and unavailable.
  cache->computeDerivatives = 1;
  model->setState_Txi(nullptr, cache, model, 300);
  model->setState_Txi(nullptr, cache, model, 310);
  EXPECT_TRUE(cache->unavailable & LIQUID_NO_DCPDT);
  const auto texts = context.take();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("Derivatives are not supported by this property model."), std::string::npos);
  EXPECT_NE(texts[1].find("Derivatives of transport properties are not supported"), std::string::npos);
  cache->destroy(cache);
}

}  // namespace
