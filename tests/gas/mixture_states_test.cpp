// States of gas mixtures: values against ideal-gas relations computed here,
// round trips between the input pairs, the first derivatives against finite
// differences, range limits and failures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gas/gas_mixture_model.h"
#include "moist_air_reference.h"
#include "pure_gas_fixture.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

double relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

struct MoistAir : ::testing::Test {
  RecordingContext context;
  GM_GasMixtureModel* model = nullptr;
  GasCacheHandle cache;
  void SetUp() override {
    model = gasModel("KORVELLA.MOISTAIR", context, 1);
    ASSERT_TRUE(model);
    cache = gasCache(model, context);
  }
  GasCache* c() { return cache.get(); }
  const GM_GasMixtureOperations& op() { return model->operations; }
};

// Points of the grid: T 220..400 K, 0.5..2 bar, humidity ratios from dry to
// three times saturation, or to 0.5 where the vapour pressure reaches p.
std::vector<MoistAirReference> grid() {
  std::vector<MoistAirReference> points;
  for (double T : {220.0, 250.0, 265.0, 273.15, 280.0, 303.15, 330.0, 360.0, 400.0}) {
    for (double p : {0.5e5, 1e5, 2e5}) {
      const double xs = MoistAirReference::xs(p, T);
      std::vector<double> ratios = std::isfinite(xs) ? std::vector<double>{0.0, 0.4 * xs, 0.9 * xs, 2.0 * xs, 3.0 * xs}
                                                     : std::vector<double>{0.0, 0.1, 0.5};
      for (double x : ratios) points.push_back({p, T, x});
    }
  }
  return points;
}

TEST_F(MoistAir, StatesAgreeWithIdealGasRelations) {
  for (const MoistAirReference& r : grid()) {
    SCOPED_TRACE("p=" + std::to_string(r.p) + " T=" + std::to_string(r.T) + " x=" + std::to_string(r.x));
    const double xi[] = {r.xiWater()};
    ASSERT_TRUE(op().setState_pTxi(xi, c(), model, r.p, r.T));
    EXPECT_LT(relative(c()->R, r.R()), 1e-10);
    EXPECT_LT(std::fabs(c()->h - r.h()), std::max(1e-10 * std::fabs(r.h()), 1e-6));
    EXPECT_LT(relative(c()->d, r.d()), 1e-10);
    EXPECT_LT(relative(c()->w, r.w()), 1e-10);
    EXPECT_LT(std::fabs(c()->xiCondensed - r.condensate()), 1e-12);
    if (std::isfinite(MoistAirReference::xs(r.p, r.T))) {
      EXPECT_LT(relative(c()->humRatioSat, MoistAirReference::xs(r.p, r.T)), 1e-10);
    } else {
      EXPECT_EQ(c()->humRatioSat, 1e300);
    }
    EXPECT_LT(relative(c()->humRatio, r.x), 1e-12);
    EXPECT_EQ(c()->kappa, 1.0 / r.p);
  }
  // The printed example: 101325 Pa, 303.15 K, 50 %.
  const MoistAirReference half{101325.0, 303.15, 0.01343642};
  const double xi[] = {half.xiWater()};
  ASSERT_TRUE(op().setState_pTxi(xi, c(), model, half.p, half.T));
  EXPECT_NEAR(c()->h, 63698.60, 0.01);
  EXPECT_NEAR(c()->d, 1.154893, 1e-6);
  EXPECT_NEAR(c()->phi, 50.0, 1e-4);
  EXPECT_TRUE(context.take().empty());
}

TEST(GasStates, DryAir) {
  RecordingContext context;
  GM_GasMixtureModel* model = gasModel("KORVELLA.DRYAIR", context);
  ASSERT_TRUE(model);
  GasCacheHandle cache = gasCache(model, context);
  EXPECT_EQ(cache->validityLevel, -1);
  EXPECT_EQ(cache->xiSat, 0.0);
  ASSERT_TRUE(model->operations.setState_pTxi(nullptr, cache.get(), model, 1e5, 300.0));
  EXPECT_NEAR(cache->d, 1.1610356, 5e-8);
  EXPECT_NEAR(cache->cp, 1006.5732, 5e-5);
  EXPECT_EQ(cache->phi, 0.0);
  EXPECT_EQ(cache->kappa, 1e-5);
  EXPECT_EQ(cache->xiCondensed, 0.0);
  EXPECT_EQ(cache->xiSat, 1.0);
  EXPECT_EQ(cache->humRatioSat, 1e300);
  EXPECT_NEAR(cache->R, 287.1, 1e-10);
  EXPECT_EQ(cache->dT_dh_pxi, 1.0 / cache->cp);
  EXPECT_NEAR(cache->w, std::sqrt(cache->cp / (cache->cp - 287.1) * 287.1 * 300.0), 1e-9);
  EXPECT_EQ(cache->validityLevel, 3);
}

// Every input pair gives the (p,T) state back, in fog and ice fog too.
TEST_F(MoistAir, RoundTrips) {
  GasCacheHandle back = gasCache(model, context);
  GasCache* b = back.get();
  for (const MoistAirReference& r : grid()) {
    SCOPED_TRACE("p=" + std::to_string(r.p) + " T=" + std::to_string(r.T) + " x=" + std::to_string(r.x));
    const double xi[] = {r.xiWater()};
    ASSERT_TRUE(op().setState_pTxi(xi, c(), model, r.p, r.T));
    const double h = c()->h;
    const double s = c()->s;
    const double d = c()->d;
    ASSERT_TRUE(op().setState_phxi(xi, b, model, r.p, h));
    EXPECT_LT(relative(b->T, r.T), 1e-9);
    ASSERT_TRUE(op().setState_psxi(xi, b, model, r.p, s));
    EXPECT_LT(relative(b->T, r.T), 1e-9);
    EXPECT_LT(std::fabs(b->h - h), std::max(1e-9 * std::fabs(h), 1e-6));
    ASSERT_TRUE(op().setState_pdxi(xi, b, model, r.p, d));
    EXPECT_LT(relative(b->T, r.T), 1e-9);
    // The (h,s) solve starts from the cached pressure: move it away first.
    ASSERT_TRUE(op().setState_pTxi(xi, b, model, 3.7e5, 250.0));
    const long before = b->computeCount;
    ASSERT_TRUE(op().setState_hsxi(xi, b, model, h, s));
    EXPECT_GT(b->computeCount, before + 3);
    EXPECT_LT(relative(b->T, r.T), 1e-9);
    EXPECT_LT(relative(b->p, r.p), 1e-9);
  }
  EXPECT_TRUE(context.take().empty());
}

// On the T_freeze isotherm with condensate the solid share follows from h or s.
TEST_F(MoistAir, FreezingIsotherm) {
  const double p = 1e5;
  const double x = 2.0 * MoistAirReference::xs(p, 273.15);
  const double xi[] = {x / (1.0 + x)};
  GasCacheHandle other = gasCache(model, context);
  ASSERT_TRUE(op().setState_pTxi(xi, c(), model, p, 273.15));  // solid condensate
  const double hSolid = c()->h;
  const double sSolid = c()->s;
  const double condensate = c()->xiCondensed;
  const double hLiquid = hSolid + condensate * (2834500.0 - 2500000.0);
  for (double share : {0.25, 0.5, 0.9}) {
    SCOPED_TRACE(share);
    const double h = hLiquid + share * (hSolid - hLiquid);
    ASSERT_TRUE(op().setState_phxi(xi, c(), model, p, h));
    EXPECT_EQ(c()->T, 273.15);
    EXPECT_NEAR(c()->fractionSolid, share, 1e-9);
    const double s = c()->s;
    EXPECT_GT(s, sSolid);
    ASSERT_TRUE(op().setState_psxi(xi, other.get(), model, p, s));
    EXPECT_EQ(other->T, 273.15);
    EXPECT_NEAR(other->fractionSolid, share, 1e-9);
    EXPECT_NEAR(other->h, h, 1e-6);
    ASSERT_TRUE(op().setState_hsxi(xi, other.get(), model, h, s));
    EXPECT_LT(relative(other->p, p), 1e-9);
    EXPECT_NEAR(other->fractionSolid, share, 1e-7);
    EXPECT_EQ(other->dT_dh_pxi, 0.0);
  }
  EXPECT_TRUE(context.take().empty());
}

// The first derivatives every state computes, against central differences.
TEST_F(MoistAir, FirstDerivatives) {
  GasCacheHandle probe = gasCache(model, context);
  GasCache* q = probe.get();
  struct Point {
    double p, T, x;
  };
  // Unsaturated, fog, ice fog; away from the saturation kink and 273.15 K.
  const std::vector<Point> points = {{1e5, 300.0, 0.005}, {1.3e5, 310.0, 0.08}, {0.8e5, 260.0, 0.004},
                                     {1e5, 330.0, 0.3}};
  using Field = double GasCache::*;
  struct Derivative {
    const char* name;
    Field field;   // the value differentiated
    Field alongT;  // at constant p and xi (nullptr: none)
    Field alongP;  // at constant T and xi
  };
  const Derivative pT[] = {
      {"h", &GasCache::h, nullptr, &GasCache::dh_dp_Txi},
      {"R", &GasCache::R, &GasCache::dR_dT_pxi, &GasCache::dR_dp_Txi},
      {"d", &GasCache::d, &GasCache::dd_dT_pxi, &GasCache::dd_dp_Txi},
      {"v", nullptr, &GasCache::dv_dT_pxi, &GasCache::dv_dp_Txi},
      {"humRatioSat", &GasCache::humRatioSat, &GasCache::dhumRatioSat_dT_pxi, &GasCache::dhumRatioSat_dp_Txi},
      {"xiCondensed", &GasCache::xiCondensed, &GasCache::dxiCondensed_dT_pxi, &GasCache::dxiCondensed_dp_Txi},
  };
  auto value = [](GasCache* g, Field f) { return f ? g->*f : 1.0 / g->d; };
  // Relative 1e-6, or the rounding noise of the difference quotient where
  // the derivative vanishes.
  double noise = 0.0;
  auto check = [&](double fd, double analytic, const char* what) {
    EXPECT_LE(std::fabs(fd - analytic), 1e-6 * std::fabs(analytic) + noise) << what << ": " << fd << " vs "
                                                                              << analytic;
  };
  for (const Point& pt : points) {
    SCOPED_TRACE("p=" + std::to_string(pt.p) + " T=" + std::to_string(pt.T) + " x=" + std::to_string(pt.x));
    const double xi[] = {pt.x / (1.0 + pt.x)};
    ASSERT_TRUE(op().setState_pTxi(xi, c(), model, pt.p, pt.T));
    const double dT = 1e-4 * pt.T;
    const double dp = 1e-5 * pt.p;
    const double dx = 1e-6;
    for (const Derivative& d : pT) {
      auto at = [&](double p, double T, double x0) {
        const double x1[] = {x0};
        EXPECT_TRUE(op().setState_pTxi(x1, q, model, p, T));
        return value(q, d.field);
      };
      const double scale = 1e-14 * std::fabs(value(c(), d.field));
      noise = scale / dT;
      if (d.alongT)
        check((at(pt.p, pt.T + dT, xi[0]) - at(pt.p, pt.T - dT, xi[0])) / (2 * dT), c()->*d.alongT, d.name);
      noise = scale / dp;
      check((at(pt.p + dp, pt.T, xi[0]) - at(pt.p - dp, pt.T, xi[0])) / (2 * dp), c()->*d.alongP, d.name);
    }
    // Composition at constant p and T (the last fraction follows the first).
    struct XiDerivative {
      const char* name;
      Field field;
      double* GasCache::*reduced;
    };
    const XiDerivative pTxi[] = {
        {"h", &GasCache::h, &GasCache::dh_dxi_pT},
        {"R", &GasCache::R, &GasCache::dR_dxi_pT},
        {"d", &GasCache::d, &GasCache::dd_dxi_pT},
        {"v", nullptr, &GasCache::dv_dxi_pT},
        {"humRatioSat", &GasCache::humRatioSat, &GasCache::dhumRatioSat_dxi_pT},
    };
    for (const XiDerivative& d : pTxi) {
      auto at = [&](double x0) {
        const double x1[] = {x0};
        EXPECT_TRUE(op().setState_pTxi(x1, q, model, pt.p, pt.T));
        return value(q, d.field);
      };
      noise = 1e-14 * std::fabs(value(c(), d.field)) / dx;
      check((at(xi[0] + dx) - at(xi[0] - dx)) / (2 * dx), (c()->*d.reduced)[0], d.name);
    }
    // xiCondensed has only its derivatives with all fractions independent:
    // the reduced one is entry 0 minus entry 1.
    {
      auto at = [&](double x0) {
        const double x1[] = {x0};
        EXPECT_TRUE(op().setState_pTxi(x1, q, model, pt.p, pt.T));
        return q->xiCondensed;
      };
      noise = 1e-14 / dx;
      check((at(xi[0] + dx) - at(xi[0] - dx)) / (2 * dx),
            c()->dxiCondensed_dxi_pT_all[0] - c()->dxiCondensed_dxi_pT_all[1], "xiCondensed");
    }
    // At constant p and h.
    const double h = c()->h;
    const double dh = 1e-5 * std::max(std::fabs(h), 1e4);
    struct PhDerivative {
      const char* name;
      Field field;
      Field alongH;
      Field alongP;
      double* GasCache::*alongXi;
    };
    const PhDerivative ph[] = {
        {"T", &GasCache::T, &GasCache::dT_dh_pxi, &GasCache::dT_dp_hxi, &GasCache::dT_dxi_ph},
        {"d", &GasCache::d, &GasCache::dd_dh_pxi, &GasCache::dd_dp_hxi, &GasCache::dd_dxi_ph},
        {"v", nullptr, &GasCache::dv_dh_pxi, &GasCache::dv_dp_hxi, &GasCache::dv_dxi_ph},
        {"R", &GasCache::R, nullptr, &GasCache::dR_dp_hxi, nullptr},
    };
    for (const PhDerivative& d : ph) {
      auto at = [&](double p, double hh, double x0) {
        const double x1[] = {x0};
        EXPECT_TRUE(op().setState_phxi(x1, q, model, p, hh));
        return value(q, d.field);
      };
      // The (p,h) states carry the solver's tolerance besides rounding.
      const double scale = 1e-13 * std::fabs(value(c(), d.field));
      noise = scale / dh;
      if (d.alongH) {
        check((at(pt.p, h + dh, xi[0]) - at(pt.p, h - dh, xi[0])) / (2 * dh), c()->*d.alongH, d.name);
      }
      noise = scale / dp;
      check((at(pt.p + dp, h, xi[0]) - at(pt.p - dp, h, xi[0])) / (2 * dp), c()->*d.alongP, d.name);
      noise = scale / dx;
      if (d.alongXi) {
        check((at(pt.p, h, xi[0] + dx) - at(pt.p, h, xi[0] - dx)) / (2 * dx), (c()->*d.alongXi)[0], d.name);
      }
    }
  }
}

TEST_F(MoistAir, RangeLimitsWarnOncePerExcursion) {
  const double xi[] = {0.01};
  struct Step {
    double T;           // > 0: (p,T) input
    double h;           // else (p,h) input
    bool message;       // a message is expected
    const char* text;
  };
  const Step steps[] = {
      {500.0, 0, true, "T(=500) > Tmax(=473.15)"},
      {500.0, 0, false, nullptr},
      {510.0, 0, false, nullptr},
      {300.0, 0, false, nullptr},  // inside: re-armed
      {500.0, 0, true, "T(=500) > Tmax(=473.15)"},
      {0.0, 1e7, false, nullptr},  // still at the limit
      {300.0, 0, false, nullptr},
      {0.0, 1e7, true, "h (=1e+07 J/kg) > h_max"},
      {0.0, 1e7, false, nullptr},
      {300.0, 0, false, nullptr},
      {0.0, -1e7, true, "h (=-1e+07 J/kg) < h_min"},
      // A jump straight to the other end holds the state at another limit.
      {500.0, 0, true, "T(=500) > Tmax(=473.15)"},
      {100.0, 0, true, "T(=100) < TMin(=213.15)"},
      {100.0, 0, false, nullptr},
      {0.0, 1e7, true, "h (=1e+07 J/kg) > h_max"},
  };
  GasCacheHandle reference = gasCache(model, context);
  ASSERT_TRUE(op().setState_pTxi(xi, reference.get(), model, 1e5, 473.15));
  for (size_t k = 0; k < std::size(steps); ++k) {
    SCOPED_TRACE(k);
    const Step& s = steps[k];
    const int ok =
        s.T > 0 ? op().setState_pTxi(xi, c(), model, 1e5, s.T) : op().setState_phxi(xi, c(), model, 1e5, s.h);
    ASSERT_TRUE(ok);
    // A clamp is reported as a warning: the state was answered.
    for (const RecordedMessage& m : recordedMessages())
      EXPECT_EQ(m.text.rfind("Korvella-Warning", 0), 0u) << m.text;
    const auto texts = context.take();
    EXPECT_EQ(texts.size(), s.message ? 1u : 0u);
    if (s.message) {
      EXPECT_TRUE(contains(texts, s.text)) << texts[0];
    }
    if (s.T > 473.15 || (s.h > 0 && s.T == 0)) {
      EXPECT_EQ(c()->T, 473.15);
      EXPECT_EQ(c()->d, reference->d);
    }
  }
}

// A (p,h), (p,s) or (p,d) state beyond the range is held at the end's
// temperature while keeping its own input; a later (p,T) call at that
// temperature is a state of its own, not the held one read back.
TEST_F(MoistAir, AStateHeldAtARangeEndIsNotReadBackByTemperature) {
  const double xi[] = {0.01};
  using SetState = std::function<int(GasCache*)>;
  struct Case {
    const char* name;
    SetState held;
    double Tend;
  };
  const double p = 1e5;
  const Case cases[] = {
      {"h above h_max", [&](GasCache* k) { return op().setState_phxi(xi, k, model, p, 1e7); }, 473.15},
      {"h below h_min", [&](GasCache* k) { return op().setState_phxi(xi, k, model, p, -1e7); }, 213.15},
      {"s above", [&](GasCache* k) { return op().setState_psxi(xi, k, model, p, 1e5); }, 473.15},
      {"d below", [&](GasCache* k) { return op().setState_pdxi(xi, k, model, p, 1e-3); }, 473.15},
      {"d above", [&](GasCache* k) { return op().setState_pdxi(xi, k, model, p, 100.0); }, 213.15},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GasCacheHandle fresh = gasCache(model, context);
    ASSERT_TRUE(op().setState_pTxi(xi, fresh.get(), model, p, k.Tend));
    enum Reader { kState, kSimple, kHumidityRatio };
    for (Reader reader : {kState, kSimple, kHumidityRatio}) {
      SCOPED_TRACE(reader);
      ASSERT_TRUE(k.held(c()));
      ASSERT_EQ(c()->T, k.Tend);
      const double x = c()->humRatio;
      const int ok = reader == kSimple ? op().setSimpleCondensingProperties_pTxi(xi, c(), model, p, k.Tend)
                     : reader == kState ? op().setState_pTxi(xi, c(), model, p, k.Tend)
                                        : op().setState_pThumRatioxidg(nullptr, c(), model, p, k.Tend, x);
      ASSERT_TRUE(ok);
      EXPECT_NEAR(c()->h, fresh->h, 1e-9 * std::fabs(fresh->h));
      if (reader != kSimple) {
        EXPECT_NEAR(c()->d, fresh->d, 1e-12 * fresh->d);
        EXPECT_NEAR(c()->s, fresh->s, 1e-9 * std::fabs(fresh->s));
      }
    }
  }
  context.take();
}

TEST_F(MoistAir, FailuresAndCaching) {
  const double xi[] = {0.01};
  ASSERT_TRUE(op().setState_pTxi(xi, c(), model, 1e5, 300.0));
  const long computed = c()->computeCount;
  ASSERT_TRUE(op().setState_pTxi(xi, c(), model, 1e5, 300.0));
  ASSERT_TRUE(op().setState_phxi(xi, c(), model, 1e5, c()->h));
  EXPECT_EQ(c()->computeCount, computed);  // repeats compute nothing
  ASSERT_TRUE(op().setState_pTxi(xi, c(), model, 1.1e5, 300.0));
  EXPECT_EQ(c()->computeCount, computed + 1);
  context.take();

  const double one[] = {1.0};
  const double nan = std::nan("");
  const double nanXi[] = {nan};
  struct Case {
    const char* label;
    std::function<int()> call;
    const char* message;
  };
  const Case cases[] = {
      {"p = 0", [&] { return op().setState_pTxi(xi, c(), model, 0.0, 300.0); }, "The pressure of the medium \"KORVELLA.MOISTAIR\" is 0;"},
      {"NaN T", [&] { return op().setState_pTxi(xi, c(), model, 1e5, nan); }, "The temperature of the medium"},
      {"NaN h", [&] { return op().setState_phxi(xi, c(), model, 1e5, nan); }, "The specific enthalpy of the medium"},
      {"NaN fraction", [&] { return op().setState_pTxi(nanXi, c(), model, 1e5, 300.0); }, "mass fraction xi[0] of the medium \"KORVELLA.MOISTAIR\" is nan"},
      {"only water", [&] { return op().setState_pTxi(one, c(), model, 1e5, 300.0); },
       "only condensing component in mixture is not allowed"},
      {"negative d", [&] { return op().setState_pdxi(xi, c(), model, 1e5, -1.0); }, "The density of the medium"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    EXPECT_EQ(k.call(), 0);
    EXPECT_TRUE(c()->stateFailed);
    auto texts = context.take();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(contains(texts, k.message)) << texts[0];
    // The same call answers the failure without a second message.
    const long before = c()->computeCount;
    EXPECT_EQ(k.call(), 0);
    EXPECT_TRUE(context.take().empty());
    EXPECT_EQ(c()->computeCount, before);
    // A valid call recomputes.
    ASSERT_TRUE(op().setState_pTxi(xi, c(), model, 1e5, 300.0));
    EXPECT_FALSE(c()->stateFailed);
    EXPECT_EQ(c()->computeCount, before + 1);
  }
}

// In fog the entropy must obey the same thermodynamics as an unsaturated
// gas: T ds = dh at constant p and xi, the Maxwell relation
// (ds/dp)_T = -(dv/dT)_p, and its analytic derivatives must follow it. Both
// relations hold for any equilibrium mixture, so they check the condensate's
// entropy without a table of the model's own numbers.
TEST(GasStates, FogEntropyObeysGibbsAndMaxwellRelations) {
  constexpr double kConsistency = 2e-3;
  struct Medium {
    const char* name;
    int condensing;
  };
  const Medium media[] = {{"KORVELLA.MOISTAIR", 1},
                          {"KorvellaXTR.MoistAir", 1},
                          {"VDI4670.MoistAir", 1},
                          {"Korvella.SimpleMoistAir", 1},
                          {"NASA.N2|NASA.H2O|NASA.O2", 2}};
  struct Point {
    double p, T;
    double overSaturation;  // humidity ratio over the saturation one
  };
  // Liquid fog, ice fog, dense fog at high pressure, and fog just past the
  // dew point; away from 273.15 K, where the condensate freezes.
  const Point points[] = {{1e5, 280.0, 2.0}, {0.8e5, 260.0, 3.0}, {10e5, 320.0, 1.5}, {1e5, 300.0, 1.05}};
  for (const Medium& medium : media) {
    RecordingContext context;
    GM_GasMixtureModel* model = gasModel(medium.name, context, medium.condensing);
    ASSERT_TRUE(model) << medium.name;
    GasCacheHandle main = gasCache(model, context);
    GasCacheHandle probe = gasCache(model, context);
    GasCache_requestDerivatives(main.get());
    const GM_GasMixtureOperations& op = model->operations;
    const int k = model->condensingIndex;
    for (const Point& pt : points) {
      SCOPED_TRACE(std::string(medium.name) + " p=" + std::to_string(pt.p) + " T=" + std::to_string(pt.T) +
                   " x/xs=" + std::to_string(pt.overSaturation));
      // The composition: the medium's dry gas with water at the wanted
      // multiple of the saturation humidity ratio.
      std::vector<double> xi(model->xiDefault, model->xiDefault + model->nc);
      ASSERT_TRUE(op.setState_pTxi(xi.data(), probe.get(), model, pt.p, pt.T));
      const double x = pt.overSaturation * probe->humRatioSat;
      const double dry = 1.0 - xi[k];
      for (double& w : xi) w = w / dry / (1.0 + x);
      xi[k] = x / (1.0 + x);
      ASSERT_TRUE(op.setState_pTxi(xi.data(), main.get(), model, pt.p, pt.T));
      ASSERT_GT(main->xiCondensed, 0.0);
      auto at = [&](double p, double T, const double* fractions) {
        EXPECT_TRUE(op.setState_pTxi(fractions, probe.get(), model, p, T));
        return std::array<double, 3>{probe->s, probe->h, 1.0 / probe->d};
      };
      const double dT = 1e-4 * pt.T;
      const double dp = 1e-5 * pt.p;
      const auto warm = at(pt.p, pt.T + dT, xi.data());
      const auto cold = at(pt.p, pt.T - dT, xi.data());
      const auto high = at(pt.p + dp, pt.T, xi.data());
      const auto low = at(pt.p - dp, pt.T, xi.data());
      const double dsdT = (warm[0] - cold[0]) / (2 * dT);
      const double dhdT = (warm[1] - cold[1]) / (2 * dT);
      const double dsdp = (high[0] - low[0]) / (2 * dp);
      const double dvdT = (warm[2] - cold[2]) / (2 * dT);
      // Both relations hold to the consistency of the medium's vapour
      // pressure with its enthalpy of vaporisation (Clausius-Clapeyron): a
      // few 1e-4 for the fitted ones.
      EXPECT_NEAR(pt.T * dsdT, dhdT, kConsistency * dhdT) << "T ds = dh";
      EXPECT_NEAR(dsdp, -dvdT, kConsistency * dvdT) << "Maxwell";
      EXPECT_NEAR(main->ds_dh_pxi, 1.0 / pt.T, kConsistency / pt.T);
      // The analytic derivatives are those of the entropy the state gives.
      EXPECT_NEAR(main->ds_dT_pxi, dsdT, 1e-6 * std::fabs(dsdT));
      EXPECT_NEAR(main->ds_dp_Txi, dsdp, 1e-5 * std::fabs(dsdp));
      // The composition derivative, the last fraction following the first.
      const double dx = 1e-6;
      std::vector<double> more = xi, less = xi;
      more[0] += dx;
      more[model->nc - 1] -= dx;
      less[0] -= dx;
      less[model->nc - 1] += dx;
      const double dsdx = (at(pt.p, pt.T, more.data())[0] - at(pt.p, pt.T, less.data())[0]) / (2 * dx);
      EXPECT_NEAR(main->ds_dxi_pT[0], dsdx, 1e-5 * std::fabs(dsdx) + 1e-3);
      // The (p,s) state finds the temperature back.
      ASSERT_TRUE(op.setState_psxi(xi.data(), probe.get(), model, pt.p, main->s));
      EXPECT_NEAR(probe->T, pt.T, 1e-8 * pt.T);
    }
    EXPECT_TRUE(context.take().empty());
  }
}

// A condensate density that is not positive fails the state instead of
// giving a density from it.
TEST(GasStates, InvalidCondensateDensityFails) {
  RecordingContext context;
  MixtureInformation info(Korvella_CMediumMixtureInformation_construct("KORVELLA.MOISTAIR", context));
  ASSERT_TRUE(info->processParameters(info.get(), context));
  info->condensingIndex = 0;
  GM_GasMixtureModel* model = GasModelFactory_construct(info.get(), nullptr, 0, context);
  ASSERT_TRUE(model);
  model->pureGasModels[0]->densityLiquid = [](PureGasModel*, double) { return -1.0; };
  GasCacheHandle cache = gasCache(model, context);
  const double fog[] = {0.05};
  EXPECT_EQ(model->operations.setState_pTxi(fog, cache.get(), model, 1e5, 300.0), 0);
  EXPECT_TRUE(contains(context.take(), "The liquid density of SIMPLEWATER is not valid"));
  const double unsaturated[] = {0.005};
  EXPECT_EQ(model->operations.setState_pTxi(unsaturated, cache.get(), model, 1e5, 300.0), 1);
  cache.reset();
  GM_GasMixtureModel_destroy(model);
}

// Water condenses wherever its partial pressure exceeds the saturation
// pressure, which is held at the critical pressure above the critical
// temperature. Beyond the liquid water's data (its density turns negative
// near 750 K at 1000 bar with 90 % water) such a state has no condensate:
// every step refuses it, the simple one too, whose enthalpy came from the
// extrapolated liquid and fell with T. The (p,h) and (p,s) searches find the
// states below, where a search from the middle of the range had stopped at
// its upper end (h) or failed at it (s).
TEST(GasStates, CondensateBeyondItsLiquidsDataIsRefusedByEveryStep) {
  RecordingContext context;
  GM_GasMixtureModel* model = gasModel("KorvellaXTR.MoistAir", context, 1);
  ASSERT_TRUE(model);
  const GM_GasMixtureOperations& op = model->operations;
  const double p = 1e8;
  const double xi[] = {0.9};
  GasCacheHandle forward = gasCache(model, context);
  for (double T : {1000.0, 2000.0}) {
    SCOPED_TRACE(T);
    EXPECT_EQ(op.setState_pTxi(xi, forward.get(), model, p, T), 0);
    EXPECT_EQ(op.setSimpleCondensingProperties_pTxi(xi, forward.get(), model, p, T), 0);
    const std::vector<std::string> texts = context.take();
    ASSERT_EQ(texts.size(), 2u);
    for (const std::string& text : texts) EXPECT_TRUE(contains({text}, "The liquid density of Water is not valid"));
  }
  for (double T : {250.0, 300.0, 600.0}) {
    SCOPED_TRACE(T);
    ASSERT_TRUE(op.setState_pTxi(xi, forward.get(), model, p, T));
    ASSERT_GT(forward->xiCondensed, 0.0);
    GasCacheHandle byH = gasCache(model, context), byS = gasCache(model, context);
    ASSERT_TRUE(op.setState_phxi(xi, byH.get(), model, p, forward->h));
    EXPECT_LT(relative(byH->T, T), 1e-9);
    ASSERT_TRUE(op.setState_psxi(xi, byS.get(), model, p, forward->s));
    EXPECT_LT(relative(byS->T, T), 1e-9);
  }
  EXPECT_TRUE(context.take().empty());

  // An entropy above every state that has one is refused once: the search
  // stops where the states end instead of stepping on with T = NaN.
  GM_GasMixtureModel* water = gasModel("KorvellaXTR.Water|KorvellaXTR.DryAir", context, 1);
  ASSERT_TRUE(water);
  const double humid[] = {0.02};
  GasCacheHandle beyond = gasCache(water, context);
  EXPECT_EQ(water->operations.setState_psxi(humid, beyond.get(), water, 1e9, -1.0), 0);
  const std::vector<std::string> texts = context.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(contains(texts, "No temperature with s=-1"));
}

}  // namespace

// The Heat Atlas water's range starts at its freezing point, where the
// condensate's phase change was taken as none: the lower enthalpy bound lay
// above every fog state at that temperature, and (p, h) states of fog up to
// 310 K were held at 273.15 K with a range warning.
TEST(GasStates, FogFromTheFreezingPointOnInvertsByEnthalpy) {
  RecordingContext context;
  GM_GasMixtureModel* model = gasModel("VDIWA2006.Water|VDIWA2006.Nitrogen", context, 1);
  ASSERT_TRUE(model);
  GasCacheHandle forward = gasCache(model, context), back = gasCache(model, context);
  for (double T : {275.0, 290.0, 310.0, 315.0}) {
    SCOPED_TRACE(T);
    const double p = 1.3e5, x = 0.07 / 0.93;
    const double xi[] = {0.07};
    ASSERT_GT(x, MoistAirReference::xs(p, T));  // fog
    ASSERT_TRUE(model->operations.setState_pTxi(xi, forward.get(), model, p, T));
    ASSERT_GT(forward->xiCondensed, 0.0);
    GasCacheHandle fresh = gasCache(model, context);
    ASSERT_TRUE(model->operations.setState_phxi(xi, fresh.get(), model, p, forward->h));
    EXPECT_LT(relative(fresh->T, T), 1e-9);
  }
  EXPECT_TRUE(context.take().empty());
}
