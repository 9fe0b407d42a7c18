// Saturation line and two-phase states of the spline evaluator on a table of a
// pure two-phase fluid whose saturation line is exact (equal Gibbs energies):
// saturated enthalpies and their slopes, saturated states at p and at T, the
// mixing rules with and without the two-phase fix, and the partial
// derivatives of two-phase states against central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "evaluator_test_model.h"
#include "korvella/korvella.h"
#include "numerics/splines.h"
#include "support/recording_context.h"
#include "support/synthetic_spline_table.h"
#include "vlefluid/core/two_phase_models.h"

namespace korvella::test {
namespace {

using Member = double KorvellaFullState::*;
// The weight belongs to the second value: w = 0 gives a, w = 1 gives b. Called with liquid first
// and vapour second, lin(0.37, l.h, v.h) is 0.63 l.h + 0.37 v.h, so w is the vapour fraction
// throughout the tests.
double lin(double w, double a, double b) { return (1.0 - w) * a + w * b; }

// The steps a set-state call runs for a two-phase (p, h): saturation at p,
// the copies into the phase states, the two-phase step.
void saturate(SyntheticTable& t, SplineInterpolationCache* c, double p, bool derivatives) {
  // Both flags live in the cache and outlast a call, so they are set anew each time. Clearing
  // computeFailed here means that a 1 read afterwards comes from these steps and not from an
  // earlier state.
  c->derivativesRequested = derivatives;
  c->computeFailed = 0;
  VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&t.record, p, nullptr, c);
  VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(c);
}

// Returns the state by value, so the copy survives the next call. Everything else the steps leave
// in the cache (q, state_liq, state_vap, dstate_dp, dstate_dh, saturationDerivatives) is
// overwritten by the next state and has to be read or copied before it.
KorvellaFullState twoPhase(SyntheticTable& t, SplineInterpolationCache* c, double p, double h,
                           bool derivatives = false) {
  saturate(t, c, p, derivatives);
  // The steps are called directly and none of the calls before this one decides the phase region,
  // so the flag is set by hand. The caller has to pass an h between the saturated enthalpies at p.
  c->twoPhase = 1;
  VLEFluid_SplineInterpolation_compute2PProperties_phxi(&t.record, p, h, nullptr, c);
  VLEFluid_SplineInterpolation_computeTransportProperties(&t.record, c);
  return c->state;
}

// The members depend on each other in declaration order: the cache is made from the table and the
// host, and pc is read from the cache. Each test gets a new fixture, so a table changed by one
// test does not reach the next.
struct TwoPhaseTable : testing::Test {
  RecordingContext host;
  SyntheticTable t{TwoPhaseFluid(), twoPhaseGrid()};
  SplineInterpolationCache* c = t.newCache(host);
  double pc = c->state_ccb.p;
  // Drops the messages gathered while the table and the cache were built, so that tests counting
  // messages start from zero.
  void SetUp() override { host.take(); }
};

// An interpolating spline passes through its knots, so at a knot the function has to return the
// table entry itself up to rounding. Between knots the slopes are checked against differences
// instead.
TEST_F(TwoPhaseTable, SaturatedEnthalpiesFollowTheTableAndCloseAtTheCriticalPoint) {
  const SplineInterpolConfigStructure& s = t.config;
  // Knots below the grid's second pressure knot are bent by the soft limit.
  int first = 1;
  while (s.KnotspSat[first] < s.Knotsp[1]) ++first;
  // Ends 20 knots early to stay clear of the last intervals, where a power law replaces the
  // spline. The stride of 17 samples the line without visiting each knot.
  for (int k = first; k < s.nStepSat - 20; k += 17) {
    // The added 1e-9 keeps the tolerance above zero where a bubble enthalpy lies near zero; the
    // dew enthalpies are compared with a relative tolerance alone.
    EXPECT_NEAR(VLEFluid_SplineInterpolation_h_bubble_pxi(&t.record, nullptr, c, s.KnotspSat[k]),
                s.bubbleEnthalpy[k], 1e-9 * std::fabs(s.bubbleEnthalpy[k]) + 1e-9);
    EXPECT_NEAR(VLEFluid_SplineInterpolation_h_dew_pxi(&t.record, nullptr, c, s.KnotspSat[k]),
                s.dewEnthalpy[k], 1e-9 * s.dewEnthalpy[k]);
  }
  // At the critical pressure both lines give the last bubble enthalpy, flat.
  const double last = s.bubbleEnthalpy[s.nStepSat - 1];
  // The comparison is exact because the end value is to be handed out as stored, not interpolated.
  // The slope checked next is the one this call leaves in the cache.
  EXPECT_EQ(VLEFluid_SplineInterpolation_h_bubble_pxi(&t.record, nullptr, c, pc), last);
  EXPECT_EQ(c->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat], 0.0);
  EXPECT_EQ(VLEFluid_SplineInterpolation_h_dew_pxi(&t.record, nullptr, c, pc), last);
  EXPECT_EQ(c->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat], 0.0);

  // The slopes along the line against differences of the enthalpies.
  for (double p : {5e4, 3.3e5, 1.1e6}) {
    for (bool dew : {false, true}) {
      // Each call returns the enthalpy and also writes the slope and the second derivative of that
      // line into saturationDerivatives, which the checks below rely on.
      auto h = [&](double x) {
        return dew ? VLEFluid_SplineInterpolation_h_dew_pxi(&t.record, nullptr, c, x)
                   : VLEFluid_SplineInterpolation_h_bubble_pxi(&t.record, nullptr, c, x);
      };
      // The second derivative of a line is stored directly after its first, so entry + 1 below
      // depends on the order of the KORVELLA_SATDER constants.
      const int entry = dew ? KORVELLA_SATDER_dhdp_vap_sat : KORVELLA_SATDER_dhdp_liq_sat;
      // Called only for the derivatives it leaves behind; they are copied at once because the
      // difference calls below overwrite them.
      h(p);
      const double slope = c->saturationDerivatives[entry];
      const double curvature = c->saturationDerivatives[entry + 1];
      // A relative step: 33 Pa at 3.3e5 Pa. The error of a central difference falls with the
      // square of the step, while a much smaller step would lose digits in the subtraction.
      const double dp = 1e-4 * p;
      EXPECT_NEAR(slope, (h(p + dp) - h(p - dp)) / (2 * dp), 1e-6 * std::fabs(slope)) << p;
      // The second derivative is checked by differencing the stored slopes rather than the
      // enthalpies twice, which would divide rounding errors by dp squared. Its tolerance is still
      // a hundred times wider than that of the slope.
      h(p + dp);
      const double up = c->saturationDerivatives[entry];
      h(p - dp);
      const double down = c->saturationDerivatives[entry];
      EXPECT_NEAR(curvature, (up - down) / (2 * dp), 1e-4 * std::fabs(curvature)) << p;
    }
  }
}

// Saturation arrays of a line that closes at (1e6 Pa, 3e5 J/kg), for the
// power law near the critical point.
struct ClosingLine {
  // hb2 and hd2 are the second derivatives that the spline routine needs beside the values. The
  // vectors own the storage; the table configuration only borrows their pointers.
  std::vector<double> P, hb, hd, hb2, hd2;
  // Needs n of at least 2, since the knot spacing divides by n - 1.
  explicit ClosingLine(int n) : P(n), hb(n), hd(n), hb2(n), hd2(n) {
    for (int k = 0; k < n; ++k) {
      P[k] = 1e5 + (1e6 - 1e5) * k / (n - 1);
      // r falls from 1 at the first knot to 0 at the last, so the enthalpies run from 1.5e5 and
      // 4.2e5 J/kg to a common 3e5. With the exponent 0.4 the slope grows without bound towards
      // the end, a shape a cubic cannot follow.
      const double r = std::pow((1e6 - P[k]) / 9e5, 0.4);
      hb[k] = 3e5 - 1.5e5 * r;
      hd[k] = 3e5 + 1.2e5 * r;
    }
    // In the Numerical Recipes convention an end slope of 1e30 asks for a natural spline, with
    // second derivative zero at that end.
    NR_spline(P.data(), hb.data(), n, 1e30, 1e30, hb2.data());
    NR_spline(P.data(), hd.data(), n, 1e30, 1e30, hd2.data());
  }
};

TEST_F(TwoPhaseTable, APowerLawEndsTheLinesOverTheirLastIntervals) {
  // Each pair holds the number of knots and the index at which the power law takes over. With 300
  // knots the law covers the 3 intervals from 296 to 299, with 1000 knots the 12 from 987 to 999,
  // so the count depends on the table size.
  for (const auto& k : {std::pair{300, 296}, std::pair{1000, 987}}) {
    const int n = k.first, c0 = k.second;
    ClosingLine line(n);
    // Copies the pointers, not the arrays. The table's own arrays stay untouched and come back
    // when the copy is assigned at the end of the round.
    SplineInterpolConfigStructure saved = t.config;
    t.config.nStepSat = n;
    t.config.KnotspSat = line.P.data();
    t.config.bubbleEnthalpy = line.hb.data();
    t.config.dewEnthalpy = line.hd.data();
    t.config.bubbleEnthalpy_2 = line.hb2.data();
    t.config.dewEnthalpy_2 = line.hd2.data();
    // The critical pressure in the cache has to match the end of the substituted line, because the
    // table's own pc belongs to another curve.
    c->state_ccb.p = 1e6;
    for (bool dew : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << (dew ? " dew" : " bubble"));
      const double* H = dew ? line.hd.data() : line.hb.data();
      const double* H2 = dew ? line.hd2.data() : line.hb2.data();
      auto h = [&](double x) {
        return dew ? VLEFluid_SplineInterpolation_h_dew_pxi(&t.record, nullptr, c, x)
                   : VLEFluid_SplineInterpolation_h_bubble_pxi(&t.record, nullptr, c, x);
      };
      const int entry = dew ? KORVELLA_SATDER_dhdp_vap_sat : KORVELLA_SATDER_dhdp_liq_sat;
      double splineValue, splineSlope;
      // The index names the interval to evaluate, here the one that starts at P[c0]. This gives
      // the reference value and slope straight from the spline, without the function under test.
      NR_splint_index_1st(line.P.data(), H, H2, c0, &splineValue, &splineSlope, line.P[c0]);
      // At P[c] the law takes over with the spline's value and slope magnitude.
      EXPECT_NEAR(h(line.P[c0]), splineValue, 1e-9 * std::fabs(splineValue));
      // Only magnitudes are compared, so this check says nothing about the sign of the slope.
      EXPECT_NEAR(std::fabs(c->saturationDerivatives[entry]), std::fabs(splineSlope),
                  1e-9 * std::fabs(splineSlope));
      // Below it the spline, above it not.
      const double below = line.P[c0] - 0.5 * (line.P[c0] - line.P[c0 - 1]);
      double v, s;
      // Halfway into the last interval that still belongs to the spline, c0 - 1. The function is
      // expected to run the same evaluation, hence the exact comparison.
      NR_splint_index_1st(line.P.data(), H, H2, c0 - 1, &v, &s, below);
      EXPECT_EQ(h(below), v);
      const double above = 0.5 * (line.P[c0] + line.P[c0 + 1]);
      // The same spline continued one interval further, where it no longer applies. A different
      // result shows that the law is really in use there and that the switch is not one knot late.
      NR_splint_index_1st(line.P.data(), H, H2, c0, &v, &s, above);
      EXPECT_NE(h(above), v);
      // Close to the end the law approaches the last entry.
      EXPECT_NEAR(h(1e6 - 1e-9), H[n - 1], 1e-3 * std::fabs(H[n - 1] - H[c0]));
    }
    // Has to happen before line goes out of scope at the end of the round, or the configuration
    // would point at freed vectors.
    t.config = saved;
    // Drops the interval index kept from the substituted table; it refers to knots that are no
    // longer in place, and the next table has another length.
    c->satIndex = -1;
  }
}

// A missing array has to end in a reported failure: -1 from the enthalpy function, computeFailed
// set by the saturation step, and a message to the host.
TEST_F(TwoPhaseTable, ATableWithoutTheLineFailsTheSaturationStep) {
  double* hb = t.config.bubbleEnthalpy;
  t.config.bubbleEnthalpy = nullptr;
  EXPECT_EQ(VLEFluid_SplineInterpolation_h_bubble_pxi(&t.record, nullptr, c, 3e5), -1.0);
  saturate(t, c, 3e5, false);
  // Put back before the assertions, since a failing ASSERT leaves the test at once and the fixture
  // would then be torn down with a changed table.
  t.config.bubbleEnthalpy = hb;
  EXPECT_EQ(c->computeFailed, 1);
  const std::vector<std::string> texts = host.take();
  // One text in total for the direct call and the saturation step together. The size is asserted,
  // not just expected, because the next check indexes the first element.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("no saturation line"), std::string::npos);
}

// The pressure is found from T, and T itself has to come back bit for bit in both phase states.
// The pressure is judged through the fluid's exact saturation temperature, within 1e-5 of T.
TEST_F(TwoPhaseTable, SaturationAtTemperatureKeepsTheTemperatureExactly) {
  for (double T : {275.3, 333.3, 401.7}) {
    c->derivativesRequested = 1;
    VLEFluid_SplineInterpolation_computeSaturationProperties_Txi(&t.record, T, nullptr, c);
    EXPECT_EQ(c->state_l_bubble.T, T);
    EXPECT_EQ(c->state_v_dew.T, T);
    const double p = c->state_l_bubble.p;
    EXPECT_NEAR(TwoPhaseFluid::saturationTemperature(p), T, 1e-5 * T);
    const double h = c->state_l_bubble.h;
    // The enthalpy has to be the one the pressure route gives at the pressure found, exactly, so
    // that states set by T and by p lie on the same line.
    EXPECT_EQ(h, VLEFluid_SplineInterpolation_h_bubble_pxi(&t.record, nullptr, c, p));
  }
  // At and above the cricondentherm: its state, and flat records.
  const double Tcct = c->state_cct.T;
  // The second temperature has no saturation pressure at all. In both cases p and h come from the
  // cricondentherm state while T stays the input, and the derivatives are zero because the record
  // no longer moves along the line.
  for (double T : {Tcct, Tcct + 10.0}) {
    VLEFluid_SplineInterpolation_computeSaturationProperties_Txi(&t.record, T, nullptr, c);
    EXPECT_EQ(c->state_l_bubble.p, c->state_cct.p);
    EXPECT_EQ(c->state_v_dew.h, c->state_cct.h);
    EXPECT_EQ(c->state_l_bubble.T, T);
    EXPECT_EQ(c->dbubble_dp.T, 0.0);
    EXPECT_EQ(c->ddew_dh.s, 0.0);
  }
}

TEST_F(TwoPhaseTable, TwoPhaseStatesMixTheSaturatedStates) {
  const double p = 4e5;
  saturate(t, c, p, false);
  // Copied because twoPhase runs the saturation steps again and rewrites these cache entries.
  const KorvellaFullState l = c->state_liq, v = c->state_vap;
  const double h = lin(0.5, l.h, v.h);
  const KorvellaFullState st = twoPhase(t, c, p, h);
  EXPECT_NEAR(c->q, 0.5, 1e-14);
  EXPECT_NEAR(st.s, lin(0.5, l.s, v.s), 1e-9 * std::fabs(st.s));
  // Volumes are mixed, not densities. With 1000 and 10 kg/m3 at equal mass the mean volume is
  // 0.0505 m3/kg and the density 19.8 kg/m3, whereas averaging the densities would give 505.
  EXPECT_NEAR(st.d, 1.0 / lin(0.5, 1.0 / l.d, 1.0 / v.d), 1e-12 * st.d);
  // For a pure fluid the temperature between the two saturated states depends on p alone, so the
  // mixing fraction must not show up in it.
  EXPECT_NEAR(st.T, TwoPhaseFluid::saturationTemperature(p), 1e-6);
  EXPECT_GT(c->Pr, 0.0);
  EXPECT_GT(c->sigma, 0.0);
}

// All four functions add a multiple of x (1 - x), which vanishes at x = 0 and x = 1, so the
// mixture still meets the saturated states at both ends. At p = 4e5 and x = 0.37 this one gives
// 0.37 + 0.2 * 0.2331 * 1.1333 = 0.4228.
double fixQ(double p, double x) { return x + 0.2 * x * (1 - x) * (1 + p / 3e6); }
double fixT(double p, double x) { return x + 0.1 * x * (1 - x) * (1 - p / 6e6); }
// The only one that lies below x: 0.3653 at p = 4e5 and x = 0.37. Distinct values for each
// property expose a fraction used for the wrong one.
double fixV(double p, double x) { return x - 0.15 * x * (1 - x) * p / 3e6; }
// Ignores the pressure; x = 0.37 gives 0.3817.
double fixS(double, double x) { return x + 0.05 * x * (1 - x); }

TEST_F(TwoPhaseTable, TheFixWeighsByItsOwnFractions) {
  // The order is part of the interface: the entropy function comes last, and the flag passed to
  // addTwoPhaseFix decides whether it is used.
  const SyntheticTable::FractionFunction fractions[4] = {fixQ, fixT, fixV, fixS};
  t.addTwoPhaseFix(21, fractions, true);
  const double p = 4e5;
  saturate(t, c, p, false);
  const KorvellaFullState l = c->state_liq, v = c->state_vap;
  const double x = 0.37;
  const KorvellaFullState st = twoPhase(t, c, p, lin(x, l.h, v.h));
  // The tolerance is 1e-5 and not rounding level because the fraction is interpolated from a table
  // of fixQ.
  EXPECT_NEAR(c->q, fixQ(p, x), 1e-5);
  // Guards against a fix that is not applied at all: 0.4228 has to differ clearly from the
  // enthalpy fraction 0.37.
  EXPECT_NE(c->q, x);
  // cp keeps the plain enthalpy fraction even with the fix in place, so it can be compared to
  // rounding accuracy.
  EXPECT_NEAR(st.cp, lin(x, l.cp, v.cp), 1e-12 * st.cp);
  // Scaled by the entropy difference of the phases, since an error of 1e-5 in the fraction moves s
  // by 1e-5 times that difference.
  EXPECT_NEAR(st.s, lin(fixS(p, x), l.s, v.s), 1e-5 * std::fabs(v.s - l.s));
  EXPECT_NEAR(1.0 / st.d, lin(fixV(p, x), 1.0 / l.d, 1.0 / v.d), 1e-5 * (1.0 / v.d));
}

// The same state is entered through (p, h), (p, d), (p, T) and (p, s). After each of the first
// three the enthalpy fraction is recovered from the resulting h, and s has to follow it rather
// than fixS.
TEST_F(TwoPhaseTable, AFixWithoutEntropyFractionsMixesEntropyByTheEnthalpyFraction) {
  const SyntheticTable::FractionFunction fractions[4] = {fixQ, fixT, fixV, fixS};
  t.addTwoPhaseFix(21, fractions, false);
  const double p = 4e5, x = 0.37;
  saturate(t, c, p, false);
  // A little glide, so that the temperature input names a fraction.
  c->state_vap.T = c->state_v_dew.T = c->state_liq.T + 4.0;
  // References into the cache, not copies. The helper twoPhase cannot be used from here on, as it
  // would rerun the saturation step and wipe out the glide set above.
  KorvellaFullState& l = c->state_liq;
  KorvellaFullState& v = c->state_vap;
  const double h = lin(x, l.h, v.h);
  c->twoPhase = 1;
  VLEFluid_SplineInterpolation_compute2PProperties_phxi(&t.record, p, h, nullptr, c);
  EXPECT_NEAR(c->state.s, lin(x, l.s, v.s), 1e-9 * std::fabs(v.s));
  const double d = c->state.d;
  VLEFluid_SplineInterpolation_compute2PProperties_pdxi(&t.record, p, d, nullptr, c);
  // The density input goes through the volume fraction first, so the enthalpy fraction is read
  // back from the result instead of being taken as 0.37.
  const double xd = (c->state.h - l.h) / (v.h - l.h);
  EXPECT_NEAR(c->state.s, lin(xd, l.s, v.s), 1e-9 * std::fabs(v.s));
  // Inverse of the fix: fixT(4e5, 0.37) is 0.3918, so the input lies 1.567 K above the liquid
  // temperature, and the step has to find its way back to x = 0.37.
  VLEFluid_SplineInterpolation_compute2PProperties_pTxi(&t.record, p, lin(fixT(p, x), l.T, v.T),
                                                        nullptr, c);
  const double xT = (c->state.h - l.h) / (v.h - l.h);
  EXPECT_NEAR(xT, x, 1e-5);
  EXPECT_NEAR(c->state.s, lin(xT, l.s, v.s), 1e-9 * std::fabs(v.s));
  // The three inputs so far must run without a message. Taking the messages here also makes the
  // count after the entropy input refer to that call alone.
  EXPECT_TRUE(host.take().empty());
  // The entropy input has no table to invert: x stays the input fraction.
  const double s = lin(x, l.s, v.s);
  VLEFluid_SplineInterpolation_compute2PProperties_psxi(&t.record, p, s, nullptr, c);
  EXPECT_NEAR(c->state.h, h, 1e-9 * std::fabs(h));
  const std::vector<std::string> texts = host.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Inversion of spline failed!"), std::string::npos);
}

// The partial derivatives of two-phase states against central differences of
// (p, h) states, for each input pair, two-phase viscosity model and gamma form.
TEST_F(TwoPhaseTable, PartialDerivativesAgreeWithCentralDifferences) {
  struct Check {
    const char* name;
    // The derivative records have the same type as the state: the derivative of a property sits in
    // the member of that property. Hence one member pointer serves for the value and for both
    // derivatives.
    Member value, byP, byH;
    double tolerance;
  };
  // cv and gamma rest on the table's saturated states meeting Clapeyron's
  // relation, which interpolation keeps only to its own accuracy.
  const Check checks[] = {
      {"s", &KorvellaFullState::s, &KorvellaFullState::s, &KorvellaFullState::s, 1e-6},
      {"T", &KorvellaFullState::T, &KorvellaFullState::T, &KorvellaFullState::T, 1e-6},
      {"cp", &KorvellaFullState::cp, &KorvellaFullState::cp, &KorvellaFullState::cp, 1e-6},
      {"beta", &KorvellaFullState::beta, &KorvellaFullState::beta, &KorvellaFullState::beta, 1e-6},
      {"kappa", &KorvellaFullState::kappa, &KorvellaFullState::kappa, &KorvellaFullState::kappa, 1e-6},
      {"w", &KorvellaFullState::w, &KorvellaFullState::w, &KorvellaFullState::w, 1e-6},
      {"eta", &KorvellaFullState::eta, &KorvellaFullState::eta, &KorvellaFullState::eta, 1e-6},
      {"lambda", &KorvellaFullState::lambda, &KorvellaFullState::lambda, &KorvellaFullState::lambda, 1e-6},
      {"drhodp", &KorvellaFullState::drhodp_hxi, &KorvellaFullState::drhodp_hxi,
       &KorvellaFullState::drhodp_hxi, 1e-5},
      {"drhodh", &KorvellaFullState::drhodh_pxi, &KorvellaFullState::drhodh_pxi,
       &KorvellaFullState::drhodh_pxi, 1e-5},
      {"cv", &KorvellaFullState::cv, &KorvellaFullState::cv, &KorvellaFullState::cv, 1e-3},
      {"gamma", &KorvellaFullState::gamma, &KorvellaFullState::gamma, &KorvellaFullState::gamma, 1e-3},
  };
  // Left unscoped so that the loop can count through it as an int and use it as an index into
  // pairNames, which has to keep the same order.
  enum Pair { PH, PS, PD, DT };
  const char* pairNames[] = {"ph", "ps", "pd", "dT"};
  struct Point {
    double p, x;
  };
  // Below, inside and above the pressure band where the gamma weight moves.
  const Point points[] = {{1.5e5, 0.31}, {4.2e5, 0.62}, {0.84 * pc, 0.45}};
  for (const Point& pt : points) {
    // Only needed to turn the fraction x into an enthalpy at this pressure; the rounds below set
    // their states from that h.
    saturate(t, c, pt.p, false);
    const double h = lin(pt.x, c->state_liq.h, c->state_vap.h);
    for (int model = 0; model <= 6; ++model)
      for (int oldGamma = 0; oldGamma <= 1; ++oldGamma)
        for (int pair = PH; pair <= DT; ++pair) {
          // The old gamma is run with viscosity model 0 only. That leaves 8 combinations with 4
          // input pairs each, 32 rounds per point.
          if (oldGamma && model > 0) continue;
          SCOPED_TRACE(testing::Message() << pairNames[pair] << " viscosity " << model
                                          << (oldGamma ? " old gamma" : "") << " p=" << pt.p);
          // Both switches sit in the shared table record, so they have to be set before the base
          // state and stay the same for the difference states.
          t.record.twoPhaseViscosityModel = model;
          t.record.useOldTwoPhaseGamma = oldGamma;
          // Asks for no derivatives and overwrites the whole cache, so the results of the pair
          // have to be copied before the first use.
          auto value = [&](double p, double hh) { return twoPhase(t, c, p, hh); };
          // Also prepares the (p, s) and (p, d) rounds: they reuse the saturated states at pt.p
          // and the derivative request that this call leaves in the cache. For (p, h) it is
          // already the state to check.
          const KorvellaFullState base = twoPhase(t, c, pt.p, h, true);
          // The same state through the pair's own inputs.
          switch (pair) {
            case PS:
              VLEFluid_SplineInterpolation_compute2PProperties_psxi(&t.record, pt.p, base.s,
                                                                    nullptr, c);
              break;
            case PD:
              VLEFluid_SplineInterpolation_compute2PProperties_pdxi(&t.record, pt.p, base.d,
                                                                    nullptr, c);
              break;
            case DT:
              c->derivativesRequested = 1;
              // With T as input the pressure is a result, so the saturation step has to be run
              // again from the temperature. The copy into the phase states must follow before the
              // two-phase step reads them.
              VLEFluid_SplineInterpolation_computeSaturationProperties_Txi(&t.record, base.T,
                                                                          nullptr, c);
              VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(c);
              VLEFluid_SplineInterpolation_compute2PProperties_dTxi(&t.record, base.d, base.T,
                                                                    nullptr, c);
              break;
            default:
              break;
          }
          // The last moment to take these: the calls of value below run without derivatives and
          // reuse the same cache.
          const KorvellaFullState own = c->state, dp = c->dstate_dp, dh = c->dstate_dh;
          const double xp = c->saturationDerivatives[KORVELLA_SATDER_dqdp_hxi];
          const double xh = c->saturationDerivatives[KORVELLA_SATDER_dqdh_pxi];
          // Without a fix the enthalpy fraction is (h - hl) / (hv - hl), so at fixed p its slope
          // is one over the width of the two-phase region.
          EXPECT_NEAR(xh, 1.0 / (c->state_vap.h - c->state_liq.h), 1e-12 * xh);
          // Differences of (p, h) states around the pair's own state.
          const double p0 = own.p, h0 = own.h;
          // Steps start from the pair's own p and h, not from pt.p and h, because an inversion
          // such as (d, T) returns to them only within table accuracy.
          const double deltaP = 1e-5 * p0, deltaH = 1e-5 * std::fabs(h0);
          const KorvellaFullState pPlus = value(p0 + deltaP, h0);
          // Read directly after the call, since the next state replaces it.
          const double xPlus = c->q;
          const KorvellaFullState pMinus = value(p0 - deltaP, h0);
          const double xMinus = c->q;
          const KorvellaFullState hPlus = value(p0, h0 + deltaH);
          const KorvellaFullState hMinus = value(p0, h0 - deltaH);
          // The (d, T) pair takes the line's slopes from Clapeyron's relation
          // instead of the saturation splines; they agree to the table's
          // consistency (its vapour volume is interpolated to 5e-5 here), and
          // its second derivatives mix both.
          const bool clapeyron = pair == DT;
          EXPECT_NEAR(xp, (xPlus - xMinus) / (2 * deltaP), (clapeyron ? 3e-3 : 1e-6) * std::fabs(xp));
          EXPECT_NEAR(own.drhodp_hxi, (pPlus.d - pMinus.d) / (2 * deltaP),
                      (clapeyron ? 3e-3 : 1e-6) * std::fabs(own.drhodp_hxi));
          EXPECT_NEAR(own.drhodh_pxi, (hPlus.d - hMinus.d) / (2 * deltaH),
                      1e-6 * std::fabs(own.drhodh_pxi));
          for (const Check& k : checks) {
            // The switch concerns gamma alone; the other properties were already checked with the
            // same viscosity model and the switch off.
            if (oldGamma && k.value != &KorvellaFullState::gamma) continue;
            // Leaves out what needs second derivatives or thermodynamic consistency of the table:
            // the density derivatives, cv and gamma by their wider tolerance, and w by name.
            if (clapeyron && (k.tolerance > 1e-6 || k.value == &KorvellaFullState::w)) continue;
            SCOPED_TRACE(k.name);
            const double fdP = (pPlus.*k.value - pMinus.*k.value) / (2 * deltaP);
            const double fdH = (hPlus.*k.value - hMinus.*k.value) / (2 * deltaH);
            const double tol = clapeyron ? 3e-3 : k.tolerance;
            // A purely relative tolerance would be zero where the derivative is zero, as for T
            // against h at constant p in a pure fluid. The floor scales with the property so that
            // rounding in the difference stays below it.
            const double floorP = 1e-7 * std::fabs(own.*k.value) / p0;
            const double floorH = 1e-7 * std::fabs(own.*k.value) / std::fabs(h0);
            EXPECT_NEAR(dp.*k.byP, fdP, tol * std::fabs(fdP) + floorP);
            EXPECT_NEAR(dh.*k.byH, fdH, tol * std::fabs(fdH) + floorH);
          }
        }
  }
  // The old two-phase gamma with derivatives asked for reports its fatal
  // message (the last old-gamma rounds above).
  int fatal = 0;
  for (const std::string& text : host.take())
    if (text.find("The old gamma model does not provide the requested derivatives!") !=
        std::string::npos)
      ++fatal;
  EXPECT_GT(fatal, 0);
  t.record.twoPhaseViscosityModel = 1;
  t.record.useOldTwoPhaseGamma = 0;
}

TEST_F(TwoPhaseTable, LeverRuleDerivativesWithoutTheFix) {
  const double p = 2.5e5;
  saturate(t, c, p, true);
  const KorvellaFullState l = c->state_liq, v = c->state_vap;
  const KorvellaFullState st = twoPhase(t, c, p, lin(0.4, l.h, v.h), true);
  const double Dh = v.h - l.h, Dv = 1.0 / v.d - 1.0 / l.d;
  // At fixed pressure s is linear in h between the phases, so its slope is the ratio of the two
  // jumps.
  EXPECT_NEAR(c->dstate_dh.s, (v.s - l.s) / Dh, 1e-12 * std::fabs(c->dstate_dh.s));
  // The volume is linear in h with slope Dv / Dh and d is its inverse. The first derivative is
  // therefore -d^2 Dv / Dh and the second 2 d^3 (Dv / Dh)^2.
  EXPECT_NEAR(c->dstate_dh.drhodh_pxi, 2.0 * std::pow(st.d, 3) * std::pow(Dv / Dh, 2),
              1e-10 * std::fabs(c->dstate_dh.drhodh_pxi));
}

TEST_F(TwoPhaseTable, WithTheFixTheEnthalpyPairsFirstDerivativesAgreeWithDifferences) {
  const SyntheticTable::FractionFunction fractions[4] = {fixQ, fixT, fixV, fixS};
  t.addTwoPhaseFix(21, fractions, true);
  for (double p : {1.5e5, 4.2e5}) {
    saturate(t, c, p, false);
    const double h = lin(0.41, c->state_liq.h, c->state_vap.h);
    const KorvellaFullState own = twoPhase(t, c, p, h, true);
    const KorvellaFullState dp = c->dstate_dp, dh = c->dstate_dh;
    const double xp = c->saturationDerivatives[KORVELLA_SATDER_dqdp_hxi];
    const double deltaP = 1e-5 * p, deltaH = 1e-5 * std::fabs(h);
    // Returns the enthalpy fraction instead of c->q, which holds the value of fixQ here. The
    // saturated enthalpies are read after the call because they move with pp.
    auto at = [&](double pp, double hh) {
      twoPhase(t, c, pp, hh);
      return std::pair{c->state, (hh - c->state_liq.h) / (c->state_vap.h - c->state_liq.h)};
    };
    const auto [pPlus, xPlus] = at(p + deltaP, h);
    const auto [pMinus, xMinus] = at(p - deltaP, h);
    const auto [hPlus, u1] = at(p, h + deltaH);
    const auto [hMinus, u2] = at(p, h - deltaH);
    // Shows that the stored derivative still refers to the enthalpy fraction when a fix is active.
    EXPECT_NEAR(xp, (xPlus - xMinus) / (2 * deltaP), 1e-6 * std::fabs(xp));
    EXPECT_NEAR(own.drhodp_hxi, (pPlus.d - pMinus.d) / (2 * deltaP), 1e-6 * std::fabs(own.drhodp_hxi));
    EXPECT_NEAR(own.drhodh_pxi, (hPlus.d - hMinus.d) / (2 * deltaH), 1e-6 * std::fabs(own.drhodh_pxi));
    for (Member m : {&KorvellaFullState::cp, &KorvellaFullState::s, &KorvellaFullState::T}) {
      const double fdP = (pPlus.*m - pMinus.*m) / (2 * deltaP);
      const double fdH = (hPlus.*m - hMinus.*m) / (2 * deltaH);
      // The absolute 1e-12 covers derivatives that are zero, such as that of T with respect to h.
      EXPECT_NEAR(dp.*m, fdP, 1e-6 * std::fabs(fdP) + 1e-12);
      EXPECT_NEAR(dh.*m, fdH, 1e-6 * std::fabs(fdH) + 1e-12);
    }
  }
}

// Through the exported functions on a model class that serves the table: the
// saturation-line rates of the der_ block and of the cached functions along
// a trajectory that crosses the two-phase region.
TEST(TwoPhaseThroughTheInterface, SaturationRatesAgreeWithDifferencesAlongATrajectory) {
  // Declared first so that it outlives the object and the final release of memory.
  EvaluatorTestClasses classes;
  void* object = Korvella_VLEFluid_createExternalObject("EVALTEST.TWOPHASE", 0, nullptr, 1, "t");
  ASSERT_NE(object, nullptr);
  // At time 0.1 the path is at 3.15e5 Pa and 2.3e5 J/kg, at 2.6 at 3.77e5 Pa and 9.8e5 J/kg.
  // Pressure and enthalpy both move, so each rate mixes both partial derivatives.
  auto path = [](double time, double* p, double* h) {
    *p = 3e5 * (1.0 + 0.5 * std::sin(time));
    *h = 2e5 + 9e5 * time / 3.0;
  };
  // Fills the outputs in the order in which the der_ call below fills rates, so that index k means
  // the same quantity in both. The null arguments leave out the composition outputs.
  auto line = [&](double time, double out[10]) {
    double p, h;
    path(time, &p, &h);
    Korvella_VLEFluid_VLEProperties_phxi(p, h, nullptr, object, &out[0], &out[1], &out[2],
                                         &out[3], &out[4], nullptr, &out[5], &out[6], &out[7],
                                         &out[8], &out[9], nullptr);
  };
  for (double time : {0.1, 0.9, 1.7, 2.6}) {
    double p, h;
    path(time, &p, &h);
    const double dt = 1e-5;
    double p1, h1, p2, h2;
    path(time + dt, &p1, &h1);
    path(time - dt, &p2, &h2);
    // The input rates are differences over the same two points that the outputs are differenced
    // over, so the step error of the path itself does not enter the comparison.
    const double rp = (p1 - p2) / (2 * dt), rh = (h1 - h2) / (2 * dt);
    double rates[10];
    Korvella_VLEFluid_der_VLEProperties_phxi(p, h, nullptr, object, rp, rh, nullptr, &rates[0],
                                             &rates[1], &rates[2], &rates[3], &rates[4], nullptr,
                                             &rates[5], &rates[6], &rates[7], &rates[8],
                                             &rates[9], nullptr);
    double plus[10], minus[10];
    line(time + dt, plus);
    line(time - dt, minus);
    for (int k = 0; k < 10; ++k) {
      const double fd = (plus[k] - minus[k]) / (2 * dt);
      EXPECT_NEAR(rates[k], fd, 1e-5 * std::fabs(fd) + 1e-9) << "output " << k << " t=" << time;
    }
    // The saturation temperatures depend on the pressure alone for a fixed composition, so only rp
    // is handed over and the enthalpy rate plays no part.
    const double dewRate = Korvella_VLEFluid_Cached_der_dewTemperature_pxi(p, nullptr, rp, nullptr, object);
    const double bubbleRate =
        Korvella_VLEFluid_Cached_der_bubbleTemperature_pxi(p, nullptr, rp, nullptr, object);
    auto Tdew = [&](double x) { return Korvella_VLEFluid_Cached_dewTemperature_pxi(x, nullptr, object); };
    auto Tbub = [&](double x) { return Korvella_VLEFluid_Cached_bubbleTemperature_pxi(x, nullptr, object); };
    // The line is evaluated at the path pressures p1 and p2, and dividing by the time step gives a
    // rate in K/s directly.
    EXPECT_NEAR(dewRate, (Tdew(p1) - Tdew(p2)) / (2 * dt), 1e-5 * std::fabs(dewRate));
    EXPECT_NEAR(bubbleRate, (Tbub(p1) - Tbub(p2)) / (2 * dt), 1e-5 * std::fabs(bubbleRate));
  }
  Korvella_VLEFluid_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

}  // namespace
}  // namespace korvella::test
