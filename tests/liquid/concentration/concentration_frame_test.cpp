// The frame every concentration family follows, on an analytic fixture
// family: range messages per family variant, the four extrapolation branches
// against hand-computed values, and the inversion from enthalpy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "liquid/liquid_concentration.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// cp = a + b t (t = T - 273.15, a = 4000 + 500 x, b = 2), h and s its
// integrals from 273.15 K; rho = 1000 + r1 (T - 300), r1 from the family
// area; range 250 K to 350 K.
constexpr double kB = 2;
// At x = 0.3, the composition Fixture starts with, this is 4150.
double heatCapacityA(double x) { return 4000 + 500 * x; }
// Reads the one double slot of the family area, which the Fixture constructor fills with its rate
// argument.
double rateOf(LiquidConcentrationModel* m) { return m->familyArea[0]; }

void fixtureEnthalpy(LiquidConcentrationCache* c, LiquidConcentrationModel*, double T, double* h, double* cp) {
  const double a = heatCapacityA(c->base.xi[0]), t = T - 273.15;
  *h = a * t + kB * t * t / 2;
  *cp = a + kB * t;
}

int fixtureEvaluate(LiquidConcentrationCache* c, LiquidConcentrationModel* m, double Tc,
                    LiquidConcentrationPoint* p) {
  fixtureEnthalpy(c, m, Tc, &p->h, &p->cp);
  const double a = heatCapacityA(c->base.xi[0]);
  // The integral of cp/T from 273.15 K. Writing cp as (a - 273.15 b) + b T splits it into a
  // logarithm and a linear part.
  p->s = (a - 273.15 * kB) * std::log(Tc / 273.15) + kB * (Tc - 273.15);
  p->d = 1000 + rateOf(m) * (Tc - 300);
  p->drhodT = rateOf(m);
  p->dcpdT = kB;
  p->d2rhodT2 = 0;
  return 1;
}

// Writes straight into the cache instead of a point. The viscosity falls by a factor e every 50 K,
// so a value held at a limit is easy to tell from an extrapolated one.
int fixtureTransport(LiquidConcentrationCache* c, LiquidConcentrationModel*, double Tc, bool) {
  c->base.eta = 1e-3 * std::exp(-(Tc - 300) / 50);
  c->base.lambda = 0.6;
  return 1;
}

int fixtureLimits(LiquidConcentrationCache*, LiquidConcentrationModel*, double* Tmin, double* Tmax) {
  *Tmin = 250;
  *Tmax = 350;
  return 1;
}

int fixtureBounds(LiquidConcentrationCache* c, LiquidConcentrationModel*, const double* xi, double* tested,
                  double* cmin, double* cmax, bool*) {
  *tested = c->base.nXi == 1 || !xi ? c->base.xi[0] : xi[0];
  *cmin = 0;
  *cmax = 1;
  return 1;
}

LiquidConcentrationFamily fixtureFamily(const LiquidRangeVariant* variant) {
  // Value initialisation leaves the members not set below null or zero.
  LiquidConcentrationFamily f{};
  f.id = 9;
  f.prefix = "";
  f.intSlotCount = 1;
  f.doubleSlotCount = 1;
  f.functionPrefix = "FIXTURE";
  f.enthalpy = fixtureEnthalpy;
  f.evaluate = fixtureEvaluate;
  f.transport = fixtureTransport;
  f.limits = fixtureLimits;
  f.bounds = fixtureBounds;
  f.rangeVariant = variant;
  f.heatCapacitySlope = f.densityCurvature = f.transportSlopes = true;
  return f;
}

// Builds a model and its cache by hand around a family. The model keeps a pointer to the family,
// so the family and the range variant it points to must outlive the Fixture; the tests declare
// them first.
struct Fixture {
  Fixture(const LiquidConcentrationFamily* family, double rate, CallbackFunctions* context) {
    Korvella_CMediumMixtureInformation* info =
        Korvella_CMediumMixtureInformation_construct("FIXTURE.A|FIXTURE.B", context);
    info->ncAutodetect = 2;
    const double xi[2] = {0.3, 0.7};
    info->setXiDefault(info, xi);
    // Zeroed memory, so fields that no later step sets start as 0 or null.
    model = static_cast<LiquidConcentrationModel*>(std::calloc(1, sizeof(LiquidConcentrationModel)));
    LiquidBaseModel_initialize(&model->head, info);
    info->destroy(info);
    model->head.kindData = const_cast<LiquidConcentrationFamily*>(family);
    model->familyArea[0] = rate;
    model->head.p_ref = 101300;
    // Follows the storing of the family pointer, the rate and p_ref, and precedes the construction
    // of the cache from the head.
    LiquidConcentration_installFrame(&model->head);
    cache = model->head.Cache_construct(context, 5, &model->head);
  }
  ~Fixture() {
    // The cache was constructed from the model, so it goes first.
    cache->destroy(cache);
    model->head.destroy(&model->head);
  }
  void T(double T) { model->head.setState_Txi(xi, cache, &model->head, T); }
  void h(double h) { model->head.setState_hxi(xi, cache, &model->head, h); }
  LiquidConcentrationModel* model;
  LiquidBasePropertyCache* cache;
  double xi[1] = {0.3};
};

// An excursion is one warning; reaching far out (below T_min / 2, above
// 2 T_max) is one error more, which the default mask delivers.
struct Step {
  double T;
  const char* message;  // "" none
  const char* farMessage = "";
};

// The steps share one cache and build on each other, since whether a text is due depends on the
// states before. The context is emptied at every step, and an empty result of textsMismatch means
// that the texts agree.
void runSteps(Fixture& f, RecordingContext& context, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.T);
    f.T(step.T);
    EXPECT_EQ(textsMismatch(context.take(), {{step.message, "Korvella-Warning(FIXTURE_computeState_Txi"},
                                             {step.farMessage, "Korvella-Error(FIXTURE_computeState_Txi"}}),
              "");
  }
}

TEST(ConcentrationFrame, RangeMessagesOfTheDefaultVariant) {
  RecordingContext context;
  const LiquidConcentrationFamily family = fixtureFamily(&kLiquidRangeDefault);
  Fixture f(&family, -0.6, context);
  // The far limits are 250/2 = 125 K and 2 * 350 = 700 K. Returning from 100 K to 200 K and going
  // down again stays one excursion and repeats nothing, while passing from 800 K straight to 240 K
  // starts a new one on the other side.
  runSteps(f, context,
           {{300, ""},
            {250, ""},  // on the limit: no message, no extrapolation
            {240, "went below T_min (= 250 K)"},
            {241, ""},
            {100, "", "lower than 50 % of T_Min = 250 K"},  // one warning per excursion, one error far out
            {100.5, ""},
            {200, ""},
            {100, ""},
            {300, ""},  // the return is logged
            {301, ""},
            {360, "went above T_max (= 350 K)"},
            {800, "", "higher than 200 % of T_Max = 350 K"},
            {240, "went below T_min"},
            {345, ""},
            {800, "went above T_max (= 350 K)", "higher than 200 % of T_Max = 350 K"},
            {20, "went below T_min (= 250 K)", "lower than 50 % of T_Min = 250 K"}});
}

TEST(ConcentrationFrame, AnExcursionCountsFromItsSecondCallInTheVariantThatSaysSo) {
  RecordingContext context;
  const LiquidRangeVariant variant = {"Temperature value %s K is lower than 50 %% of T_min = %s K!\n",
                                      "Temperature value %s K is higher than 200 %% of T_max = %s K!\n", true};
  const LiquidConcentrationFamily family = fixtureFamily(&variant);
  Fixture f(&family, -0.6, context);
  // The first call outside, 240 K or 360 K, is silent and the second warns. The jump from 800 K to
  // 100 K has no state in range between, and there the first call below already warns.
  runSteps(f, context,
           {{300, ""},
            {240, ""},
            {239, "went below T_min (= 250 K)"},
            {238, ""},
            {300, ""},
            {360, ""},
            {361, "went above T_max (= 350 K)"},
            {800, "", "higher than 200 % of T_max = 350 K"},
            {100, "went below T_min (= 250 K)", "lower than 50 % of T_min = 250 K"}});
}

TEST(ConcentrationFrame, HeldAtTheLimitBeyondTheRange) {
  RecordingContext context;
  const LiquidConcentrationFamily family = fixtureFamily(&kLiquidRangeDefault);
  // Density falls at one rate and rises at the other; taken below and above the range, this gives
  // four branches.
  for (double rate : {-0.6, 0.4}) {
    Fixture f(&family, rate, context);
    f.cache->computeDerivatives = 1;
    for (double T : {230.0, 370.0, 1e6}) {
      SCOPED_TRACE(std::to_string(rate) + " at " + std::to_string(T));
      const double limit = T < 250 ? 250 : 350;
      const double a = heatCapacityA(0.3), t = limit - 273.15;
      const double cp = a + kB * t;
      // Beyond the limit h goes on linearly with the held cp. For 370 K, cp = 4150 + 2 * 76.85 =
      // 4303.7, so 20 * 4303.7 = 86074 is added to the h of 350 K.
      const double h = a * t + kB * t * t / 2 + (T - limit) * cp;
      const double s = (a - 273.15 * kB) * std::log(limit / 273.15) + kB * t + cp * std::log(T / limit);
      const double rhoL = 1000 + rate * (limit - 300);
      f.T(T);
      // Every value that of the limit; h and s follow the held cp; the
      // slopes of held values are 0.
      EXPECT_NEAR(f.cache->h, h, 1e-9 * std::fabs(h));
      EXPECT_NEAR(f.cache->s_pref, s, 1e-9 * std::fabs(s));
      EXPECT_DOUBLE_EQ(f.cache->cp, cp);
      EXPECT_DOUBLE_EQ(f.cache->d, rhoL);
      // beta keeps the slope at the limit, for example 0.6/970 at 350 K, although drhodT is
      // reported as 0.
      EXPECT_DOUBLE_EQ(f.cache->beta, -rate / rhoL);
      EXPECT_EQ(f.cache->drhodT, 0);
      EXPECT_EQ(f.cache->d2rhodT2, 0);
      EXPECT_EQ(f.cache->dcpdT, 0);
      EXPECT_DOUBLE_EQ(f.cache->eta, 1e-3 * std::exp(-(limit - 300) / 50));
    }
  }
  context.take();
}

TEST(ConcentrationFrame, TemperatureFromEnthalpyInsideAndOutside) {
  RecordingContext context;
  const LiquidConcentrationFamily family = fixtureFamily(&kLiquidRangeDefault);
  Fixture f(&family, -0.6, context);
  // At 273.15 K h is 0 and at 273.155 K about 21, so a tolerance relative to h would be of little
  // use there. The last four lie outside the range, where the inversion has to follow the linear
  // continuation of h.
  for (double T : {255.0, 273.15, 273.155, 300.0, 349.0, 200.0, 120.0, 400.0, 900.0}) {
    SCOPED_TRACE(T);
    f.T(T);
    const double h = f.cache->h;
    // Moves the cache elsewhere, so that the inversion cannot just return the state already held.
    f.T(320);
    f.h(h);
    EXPECT_NEAR(f.cache->T, T, 1e-9 * T);
    // The enthalpy put in must stay in the cache bit for bit, not be recomputed from the
    // temperature found.
    EXPECT_EQ(f.cache->h, h);
  }
  context.take();
}

TEST(ConcentrationFrame, CompositionOutOfItsBoundsFailsTheState) {
  RecordingContext context;
  const LiquidConcentrationFamily family = fixtureFamily(&kLiquidRangeDefault);
  Fixture f(&family, -0.6, context);
  f.xi[0] = 1.2;
  f.T(300);
  EXPECT_EQ(f.cache->validityLevel, LIQUID_LEVEL_FAILED);
  EXPECT_EQ(f.cache->d, -1);
  const std::vector<std::string> texts = context.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Korvella-Error"), std::string::npos);
  EXPECT_NE(texts[0].find("Concentration out of range (c=1.2; cmin=0, cmax=1)!"), std::string::npos);
  // A hair above cmax is still accepted, and the cache recovers from the failed state before it.
  f.xi[0] = 1 + 1e-5;
  f.T(300);
  EXPECT_EQ(f.cache->validityLevel, LIQUID_LEVEL_TEMPERATURE);
}

}  // namespace
