// The model core on an analytic fluid: inversions return the inputs of a
// forward evaluation, two-phase states are mixed from the saturated phases,
// and failures leave -1 without being recomputed for the same inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "foundation/message.h"
#include "support/analytic_vle_fluid.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

using Fluid = AnalyticVLEFluid;

// Gives each test a new model and a new cache. The cache keeps the last state between calls, so
// the order of calls within a test is part of what is tested.
class AnalyticFluidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context = CallbackFunctions_construct();
    CallbackFunctions_setCallbackFunctions(context, recordFormatMessage, recordFormatError,
                                           nullptr, nullptr);
    fluid = new Fluid(context);
    cache = fluid->ConstructProperties(11, 1, context, false);
    fluid->prepareProperties(cache);
  }
  // Reverse order of SetUp: the model has to destroy the cache it made, and the context goes last
  // because both were constructed with it.
  void TearDown() override {
    fluid->DestroyProperties(cache);
    delete fluid;
    context->destroy(context);
  }
  MessageStateGuard guard;
  CallbackFunctions* context = nullptr;
  Fluid* fluid = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
};

// Deviation of a from the reference b. The floor avoids 0/0 when both are 0, and a NaN in either
// makes the result NaN, which fails every EXPECT_LT.
double relative(double a, double b) { return std::fabs(a - b) / std::fmax(std::fabs(b), 1e-300); }

// The analytic functions give d, h and s at (p, T) directly; the model is then asked for the same
// state by (p, d), (T, h) and (T, s), and must find the input that was left out.
TEST_F(AnalyticFluidTest, OnePhaseInversionsReturnTheForwardInputs) {
  const double temperatures[] = {250, 320, 380, 450};
  const double pressures[] = {1e4, 5e4, 2e5, 4e5, 8e5};
  int checked = 0;
  for (double T : temperatures) {
    for (double p : pressures) {
      // The pressure is capped because no saturation temperature exists above the critical point;
      // higher pressures are measured against the critical one.
      const double Tsat = Fluid::saturationTemperature(std::fmin(p, Fluid::criticalPressure()));
      if (std::fabs(T - Tsat) < 3.0) continue;  // keep clear of the saturation line
      SCOPED_TRACE("p=" + std::to_string(p) + " T=" + std::to_string(T));
      const AnalyticPhase f = Fluid::isLiquid(p, T) ? Fluid::liquid(p, T) : Fluid::gas(p, T);
      // Forward values must be passed on unaltered, hence exact equality; the inversions below are
      // allowed a solver's tolerance.
      EXPECT_EQ(fluid->d_pTxi(p, T, nullptr, cache), f.d);
      EXPECT_EQ(fluid->h_pTxi(p, T, nullptr, cache), f.h);

      fluid->setState_pdxi(p, f.d, nullptr, cache);
      EXPECT_LT(relative(cache->state.T, T), 1e-6);
      EXPECT_EQ(cache->twoPhase, 0);
      fluid->setState_Thxi(T, f.h, nullptr, cache);
      EXPECT_LT(relative(cache->state.p, p), 1e-6);
      EXPECT_LT(relative(cache->state.d, f.d), 1e-6);
      fluid->setState_Tsxi(T, f.s, nullptr, cache);
      EXPECT_LT(relative(cache->state.p, p), 1e-6);
      EXPECT_LT(relative(cache->state.h, f.h), 1e-6);
      ++checked;
    }
  }
  // Of the 4 x 5 = 20 pairs at most four may be skipped near the line, so the test cannot pass by
  // checking almost nothing.
  EXPECT_GT(checked, 15);
  // The text is streamed only when the expectation fails, so [0] is read only if there is a
  // message.
  EXPECT_TRUE(recordedMessages().empty()) << recordedMessages()[0].text;
}

TEST_F(AnalyticFluidTest, ConsecutiveInversionsAtOneTemperature) {
  // The work cache of the inversions is reused: a new pressure at the last
  // temperature must not be answered from the state of the old pressure.
  const double T = 330;
  for (double p : {2e4, 3e4, 6e5, 7e5}) {
    SCOPED_TRACE(p);
    const AnalyticPhase f = Fluid::isLiquid(p, T) ? Fluid::liquid(p, T) : Fluid::gas(p, T);
    fluid->setState_pdxi(p, f.d, nullptr, cache);
    EXPECT_NEAR(cache->state.T, T, 1e-3);  // the solver's absolute tolerance in T
    EXPECT_LT(relative(cache->state.h, f.h), 1e-5);
  }
}

TEST_F(AnalyticFluidTest, TwoObjectsOfOneModelOnTwoThreads) {
  // Scratch data of the inversions lives in each object, so one shared model
  // serves both threads.
  auto run = [this](double T, int* wrong) {
    // Each thread has its own cache while model and context are shared. The pressures run from 2e4
    // to 5.15e5, and the two threads expect temperatures 35 K apart, so scratch data leaking
    // between them would show.
    VLEFluidMixtureCache* own = fluid->ConstructProperties(20, 1, context, false);
    fluid->prepareProperties(own);
    for (int i = 0; i < 100; ++i) {
      const double p = 2e4 + 5e3 * i;
      const AnalyticPhase f = Fluid::isLiquid(p, T) ? Fluid::liquid(p, T) : Fluid::gas(p, T);
      fluid->setState_pdxi(p, f.d, nullptr, own);
      // Counted in an int of the thread's own, which the test reads only after the join.
      if (std::fabs(own->state.T - T) > 1e-3) ++*wrong;
    }
    fluid->DestroyProperties(own);
  };
  int wrongA = 0, wrongB = 0;
  std::thread a(run, 330.0, &wrongA), b(run, 365.0, &wrongB);
  a.join();
  b.join();
  EXPECT_EQ(wrongA, 0);
  EXPECT_EQ(wrongB, 0);
}

TEST_F(AnalyticFluidTest, TwoPhaseStatesMixTheSaturatedPhases) {
  for (double p : {2e4, 1e5, 3e5}) {
    for (double q : {0.1, 0.5, 0.9}) {
      SCOPED_TRACE("p=" + std::to_string(p) + " q=" + std::to_string(q));
      const double T = Fluid::saturationTemperature(p);
      const AnalyticPhase l = Fluid::liquid(p, T), g = Fluid::gas(p, T);
      const double h = (1 - q) * l.h + q * g.h, s = (1 - q) * l.s + q * g.s;
      // By the lever rule volumes add, not densities: at q = 0.5, densities of 1000 and 1 give 1 /
      // (0.0005 + 0.5) = 1.998 rather than 500.5.
      const double d = 1.0 / ((1 - q) / l.d + q / g.d);  // mean volume, not mean density

      EXPECT_LT(relative(fluid->d_phxi(p, h, nullptr, cache), d), 1e-12);
      EXPECT_LT(relative(fluid->T_phxi(p, h, nullptr, cache), T), 1e-12);
      EXPECT_LT(relative(fluid->q_phxi(p, h, nullptr, cache), q), 1e-12);
      EXPECT_LT(relative(fluid->s_phxi(p, h, nullptr, cache), s), 1e-12);
      // The true cp has no finite value here, since T stays constant while h rises at constant p;
      // the model answers the quality-weighted mean of the phases.
      EXPECT_LT(relative(fluid->cp_phxi(p, h, nullptr, cache), (1 - q) * l.cp + q * g.cp), 1e-12);
      EXPECT_GT(fluid->w_phxi(p, h, nullptr, cache), 0.0);
      EXPECT_GT(fluid->kappa_phxi(p, h, nullptr, cache), 0.0);
      EXPECT_LT(relative(fluid->d_l_phxi(p, h, nullptr, cache), l.d), 1e-12);
      EXPECT_LT(relative(fluid->h_v_phxi(p, h, nullptr, cache), g.h), 1e-12);
      // d(rho)/dh at constant p, against a central difference across the dome.
      const double dh = 1.0;
      // These two calls leave the cache at other enthalpies, so the derivative below is asked for
      // with h again.
      const double fd = (fluid->d_phxi(p, h + dh, nullptr, cache) -
                         fluid->d_phxi(p, h - dh, nullptr, cache)) / (2 * dh);
      EXPECT_LT(relative(fluid->drhodh_pxi_phxi(p, h, nullptr, cache), fd), 1e-5);

      fluid->setState_pqxi(p, q, nullptr, cache);
      EXPECT_LT(relative(cache->state.h, h), 1e-12);
      EXPECT_EQ(cache->q, q);
      // T was itself derived from p and has to be turned back into it here, so the tolerance is
      // 1e-9 instead of 1e-12.
      fluid->setState_Thxi(T, h, nullptr, cache);
      EXPECT_LT(relative(cache->state.p, p), 1e-9);
      EXPECT_LT(relative(cache->q, q), 1e-9);
      fluid->setState_Tsxi(T, s, nullptr, cache);
      EXPECT_EQ(cache->twoPhase, 1);
      EXPECT_LT(relative(cache->state.h, h), 1e-9);
      fluid->setState_pdxi(p, d, nullptr, cache);
      EXPECT_LT(relative(cache->state.T, T), 1e-12);
      EXPECT_LT(relative(cache->state.h, h), 1e-9);
      EXPECT_LT(relative(fluid->h_dTxi(d, T, nullptr, cache), h), 1e-9);
      EXPECT_LT(relative(fluid->p_dTxi(d, T, nullptr, cache), p), 1e-9);
      fluid->setState_Tqxi(T, q, nullptr, cache);
      EXPECT_LT(relative(cache->state.s, s), 1e-9);
    }
  }
  EXPECT_TRUE(recordedMessages().empty()) << recordedMessages()[0].text;
}

TEST_F(AnalyticFluidTest, PhaseGettersOfOnePhaseStatesReadTheSaturatedPhases) {
  const double p = 1e5, T = 280;  // subcooled liquid
  const double Tsat = Fluid::saturationTemperature(p);
  // The phase getters answer for the saturated phases at this p, thus at Tsat, and not for the
  // liquid at 280.
  EXPECT_LT(relative(fluid->d_l_pTxi(p, T, nullptr, cache), Fluid::liquid(p, Tsat).d), 1e-12);
  EXPECT_LT(relative(fluid->d_v_pTxi(p, T, nullptr, cache), Fluid::gas(p, Tsat).d), 1e-12);
  EXPECT_EQ(fluid->q_pTxi(p, T, nullptr, cache), 0.0);
  EXPECT_EQ(fluid->eta_pTxi(p, T, nullptr, cache), 1e-3);
  EXPECT_EQ(fluid->T_bubble_pxi(p, nullptr, cache), Tsat);
  EXPECT_EQ(fluid->Tc_xi(nullptr, cache), Fluid::Tc);
  EXPECT_EQ(fluid->p_ccb_xi(nullptr, cache), Fluid::criticalPressure());
  EXPECT_EQ(fluid->M_xi(nullptr, cache), 8.314472 / Fluid::R);
  EXPECT_EQ(fluid->x_pTxin(p, T, nullptr, 0, cache), -1);  // a pure fluid has no arrays

  // A new temperature at the same pressure reuses the saturation states.
  const int saturations = fluid->saturationCalls;
  fluid->d_pTxi(p, 300, nullptr, cache);
  fluid->d_pTxi(p, 320, nullptr, cache);
  EXPECT_EQ(fluid->saturationCalls, saturations);
  // A new pressure needs exactly one more saturation computation.
  fluid->d_pTxi(2e5, 320, nullptr, cache);
  EXPECT_EQ(fluid->saturationCalls, saturations + 1);
}

TEST_F(AnalyticFluidTest, FailedStatesAnswerMinusOneUntilTheInputsChange) {
  const double T = 300;
  // Leaves a valid state in the cache first, so that stale values would be there to be noticed if
  // the failure below returned them.
  EXPECT_GT(fluid->d_pTxi(1e5, T, nullptr, cache), 0.0);
  clearRecordedMessages();
  const int calls = fluid->onePhaseCalls;
  EXPECT_EQ(fluid->d_pTxi(1e5, 6000, nullptr, cache), -1);
  EXPECT_EQ(fluid->onePhaseCalls, calls + 1);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_NE(recordedMessages()[0].text.find("out of range"), std::string::npos);
  // The same inputs answer the failure again without computing.
  EXPECT_EQ(fluid->h_pTxi(1e5, 6000, nullptr, cache), -1);
  EXPECT_EQ(fluid->cp_pTxi(1e5, 6000, nullptr, cache), -1);
  // Fails too, although the saturated liquid depends on p alone: a failed state answers -1 for its
  // phases as well.
  EXPECT_EQ(fluid->d_l_pTxi(1e5, 6000, nullptr, cache), -1);
  EXPECT_EQ(fluid->onePhaseCalls, calls + 1);
  EXPECT_EQ(recordedMessages().size(), 1u);
  // Never the previous state's values: a changed input computes afresh.
  EXPECT_EQ(fluid->d_pTxi(1e5, T, nullptr, cache), Fluid::gas(1e5, T).d);
  EXPECT_EQ(fluid->onePhaseCalls, calls + 2);

  // An inversion without a root fails the same way.
  clearRecordedMessages();
  fluid->setState_Thxi(300, 1e9, nullptr, cache);
  EXPECT_EQ(cache->state.p, -1);
  EXPECT_EQ(fluid->d_phxi(1e5, 1e9, nullptr, cache), -1);  // phxi has no one-phase step
  EXPECT_FALSE(recordedMessages().empty());
  // A NaN input never equals the cached one.
  const int before = fluid->onePhaseCalls;
  // NaN compares unequal even to itself, so a repeated NaN input is computed again. The second
  // call runs only if the first did not answer NaN, hence "greater than" below and no exact count.
  EXPECT_TRUE(std::isnan(fluid->d_pTxi(NAN, T, nullptr, cache)) ||
              fluid->d_pTxi(NAN, T, nullptr, cache) == -1);
  EXPECT_GT(fluid->onePhaseCalls, before);
}

TEST_F(AnalyticFluidTest, SaturationStateOfAGivenDensity) {
  for (double T : {260.0, 330.0}) {
    SCOPED_TRACE(T);
    const double p = Fluid::saturationPressure(T);
    const double dl = Fluid::liquid(p, T).d, dv = Fluid::gas(p, T).d;
    // One function serves both lines: the density decides whether the bubble or the dew state is
    // solved for. T is found by iteration, while the given density must be kept exactly.
    fluid->setSaturationProperties_dxi(dl, nullptr, cache);
    EXPECT_NEAR(cache->state_l_bubble.T, T, 1e-3);
    EXPECT_EQ(cache->state_l_bubble.d, dl);  // stored on the liquid side
    fluid->setSaturationProperties_dxi(dv, nullptr, cache);
    EXPECT_NEAR(cache->state_v_dew.T, T, 1e-3);
    EXPECT_EQ(cache->state_v_dew.d, dv);
    EXPECT_EQ(cache->validityLevel, 2);
  }
  // Bubble-point enthalpy and entropy back to the saturation pressure and
  // temperature.
  const double T = 300, p = Fluid::saturationPressure(T);
  const AnalyticPhase l = Fluid::liquid(p, T);
  double pFound = 2e4;
  EXPECT_EQ(fluid->computeSaturationValues_hp(l.h, 1e4, 3e5, nullptr, cache, &pFound), 1);
  EXPECT_LT(relative(pFound, p), 1e-5);
  // The answer comes back through the pointer: 250 goes in, within the limits 220 and 390, and
  // must come out within 1e-3 of 300. The return value 1 tells success.
  double TFound = 250;
  EXPECT_EQ(fluid->computeSaturationValues_sT(l.s, 220, 390, nullptr, cache, &TFound), 1);
  EXPECT_NEAR(TFound, T, 1e-3);
  EXPECT_TRUE(recordedMessages().empty()) << recordedMessages()[0].text;
}

TEST_F(AnalyticFluidTest, DerivativesAndSkippedVLE) {
  const double p = 1e5, T = Fluid::saturationTemperature(p);
  const AnalyticPhase l = Fluid::liquid(p, T), g = Fluid::gas(p, T);
  const double h = 0.5 * (l.h + g.h);
  fluid->setState_phxi(p, h, nullptr, cache);
  // Kept from setState_phxi, because computeDerivatives has to agree with it while smoothing is
  // off.
  const double twoPhaseDrhodh = cache->state.drhodh_pxi;
  fluid->computeDerivatives(cache);
  EXPECT_LT(relative(cache->state.drhodh_pxi, twoPhaseDrhodh), 1e-12);
  const double* sd = cache->saturationDerivatives;
  // At constant p, q = (h - hl) / (hv - hl) is linear in h, so its slope is the inverse of the
  // enthalpy difference.
  EXPECT_LT(relative(sd[KORVELLA_SATDER_dqdh_pxi], 1.0 / (g.h - l.h)), 1e-12);
  EXPECT_GT(sd[KORVELLA_SATDER_dTdp_sat], 0.0);

  // Smoothed near the bubble line, both derivatives reach the saturated
  // liquid's one-phase values.
  cache->smoothDensity = 1;
  // Just inside the dome, with q almost 0. Unsmoothed, the two-phase derivative would jump at the
  // line instead of meeting the liquid's.
  fluid->setState_phxi(p, l.h + 1e-9, nullptr, cache);
  fluid->computeDerivatives(cache);
  EXPECT_LT(relative(cache->state.drhodh_pxi, -l.d * l.beta / l.cp), 1e-6);
  // Follows from d(rho) = rho kappa dp - rho beta dT with dh = 0, where dT = (T beta - 1) / (rho
  // cp) dp.
  EXPECT_LT(relative(cache->state.drhodp_hxi, l.d * l.kappa - l.beta * (T * l.beta - 1) / l.cp),
            1e-4);
  cache->smoothDensity = 0;

  // With the VLE steps skipped the same inputs are computed one-phase.
  cache->skipVLE = 1;
  // skipVLE is no argument of setState, so the cached state is marked as not valid by hand; a
  // result from before the flag must not be reused.
  cache->validityLevel = 0;
  // The density of quality 0.5, which would be two-phase without the flag.
  fluid->setState_pdxi(p, 1.0 / (0.5 / l.d + 0.5 / g.d), nullptr, cache);
  EXPECT_EQ(cache->twoPhase, 0);
}

}  // namespace
