// Mixtures of para- and ortho-hydrogen (KORVELLA.PARAHYDROGEN|KORVELLA.ORTHOHYDROGEN,
// xi = para-hydrogen mass fraction): the mixing rule against an independent
// value, the common reference state, the pure limits, saturation, round
// trips of the inversions, their counters and start values, the options,
// the composition derivative and two threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "korvella/vlefluid.h"
#include "support/temperature_pair_round_trip.h"
#include "vlefluid/helmholtz/hydrogen_mix_model.h"
#include "vlefluid/helmholtz_mixture/mixture_model_fixture.h"

namespace {

using Korvella::HelmholtzHydrogenMixModel;
using Korvella::ModelMap;
using korvella::test::anyContains;
using korvella::test::MixtureObject;
using korvella::test::RecordingContext;
using korvella::test::relativeDifference;

const char* const kName = "KORVELLA.PARAHYDROGEN|KORVELLA.ORTHOHYDROGEN";
const char* const kPure[2] = {"KORVELLA.PARAHYDROGEN", "KORVELLA.ORTHOHYDROGEN"};

class HydrogenMix : public ::testing::Test {
 protected:
  // The model is built before a test records messages: construction may
  // warn of stalled line searches it recovers from, which is not what the
  // tests below look at.
  void SetUp() override {
    korvella::test::useMixtureDataFolder();
    const double xi[1] = {0.5};
    Korvella_VLEFluidFunctions_density_pTxi(2e5, 25, xi, kName, 2);
  }
  static void TearDownTestSuite() { ModelMap::freeAllMemory(); }
};

HelmholtzHydrogenMixModel* hydrogen(const MixtureObject& o) {
  return dynamic_cast<HelmholtzHydrogenMixModel*>(o.model);
}

// Computed for this check from the two published equations and the mixing
// rule (independent code, 30 digits).
TEST_F(HydrogenMix, MixingRuleAgainstAnIndependentValue) {
  const double xi[1] = {0.5};
  EXPECT_NEAR(Korvella_VLEFluidFunctions_density_pTxi(2e5, 25, xi, kName, 2), 2.18628614, 1e-7 * 2.18628614);
  void* handle = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "hydrogen");
  ASSERT_NE(handle, nullptr);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(2e5, 25, xi, handle), 2.18628614, 1e-7 * 2.18628614);
  Korvella_VLEFluid_destroyExternalObject(handle);
}

// Ideal gas at 25 K and 100 Pa: the molar h and s each modification was
// assigned. The component records use the pure equations' gas constant
// (exact); the mixture records the mixture's, 1.4e-6 apart.
TEST_F(HydrogenMix, CommonReferenceState) {
  RecordingContext context;
  const double expectedH[2] = {519.654, 1937.1}, expectedS[2] = {123.5089, 141.7777};
  for (int i = 0; i < 2; ++i) {
    MixtureObject object(kName, i == 0 ? 1.0 : 0.0, context);
    ASSERT_NE(object.cache, nullptr);
    HelmholtzHydrogenMixModel* m = hydrogen(object);
    const Korvella::PropertiesStruct_Main& own = Korvella::hydrogenCacheOf(object.cache)->composition.component[i];
    const double rho = 100 / (own.Rs * 25), M = own.M;
    Korvella::PropertiesTriple triple{};
    triple.mixture = Korvella::hydrogenCacheOf(object.cache)->composition.mixture;
    for (int k = 0; k < 2; ++k) {
      m->calculateFreeEnergy_PureComps(rho, 25, k, false, triple, object.cache);
      // Ideal gas: no residual part.
      double* ar = &triple.component[k].ar;
      for (int j = 0; j < 6; ++j) ar[j] = 0;
      Korvella::HelmholtzHydrogenMixModel::calculateAllProps_dTAlpha(triple.component[k]);
    }
    EXPECT_NEAR(triple.component[i].h * M, expectedH[i], 1e-9 * expectedH[i]);
    EXPECT_NEAR(triple.component[i].s * M, expectedS[i], 1e-9 * expectedS[i]);
    triple.mixture.T = 25;
    triple.mixture.d = rho;
    m->calculateFreeEnergy_IdealMixture(triple);
    Korvella::HelmholtzHydrogenMixModel::calculateAllProps_dTAlpha(triple.mixture);
    EXPECT_NEAR(triple.mixture.h * M, expectedH[i], 2e-6 * expectedH[i]);
    EXPECT_NEAR(triple.mixture.s * M, expectedS[i], 2e-6 * expectedS[i]);
  }
}

// At xi = 1 and 0 the mixture is the pure fluid on the model's reference
// scale: densities, and h and s differences between states, agree within the
// gas constants' 1.4e-6 (states away from the critical point and the
// saturated vapour, where the compressibility amplifies it).
TEST_F(HydrogenMix, PureLimits) {
  struct State {
    double p, T;
  };
  // Up to 2000 MPa: the mixture's density search once stopped at 92.4 kg/m3,
  // below the liquid at 100 MPa and 30 K and the fluid at 1 GPa and 300 K.
  const State states[] = {{1e4, 15}, {5e6, 15}, {2e5, 20}, {1e5, 25},  {1e6, 50},
                          {1e4, 300}, {5e6, 300}, {1e8, 30}, {1e9, 300}, {2e9, 1000}};
  for (int i = 0; i < 2; ++i) {
    const double xi[1] = {i == 0 ? 1.0 : 0.0};
    double h0[2] = {0, 0}, s0[2] = {0, 0};
    for (const State& st : states) {
      const double d = Korvella_VLEFluidFunctions_density_pTxi(st.p, st.T, xi, kName, 2);
      const double dPure = Korvella_VLEFluidFunctions_density_pTxi(st.p, st.T, nullptr, kPure[i], 1);
      EXPECT_LE(relativeDifference(d, dPure), 2e-6) << kPure[i] << " " << st.p << " " << st.T;
      const double h[2] = {Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(st.p, st.T, xi, kName, 2),
                           Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(st.p, st.T, nullptr, kPure[i], 1)};
      const double s[2] = {Korvella_VLEFluidFunctions_specificEntropy_pTxi(st.p, st.T, xi, kName, 2),
                           Korvella_VLEFluidFunctions_specificEntropy_pTxi(st.p, st.T, nullptr, kPure[i], 1)};
      if (&st == &states[0]) {
        for (int k = 0; k < 2; ++k) {
          h0[k] = h[k];
          s0[k] = s[k];
        }
        continue;
      }
      EXPECT_LE(relativeDifference(h[0] - h0[0], h[1] - h0[1]), 2e-6) << kPure[i] << " " << st.p << " " << st.T;
      EXPECT_LE(relativeDifference(s[0] - s0[0], s[1] - s0[1]), 2e-6) << kPure[i] << " " << st.p << " " << st.T;
    }
    // (d, T) is evaluated directly: the pressures differ by the gas constants.
    // Above the pseudo-critical temperature too (its saturation step once
    // searched a saturation pressure there and failed every such state).
    for (const State& dT : {State{70, 20}, State{10, 300}}) {
      const double p = Korvella_VLEFluidFunctions_pressure_dTxi(dT.p, dT.T, xi, kName, 2);
      EXPECT_LE(relativeDifference(p, Korvella_VLEFluidFunctions_pressure_dTxi(dT.p, dT.T, nullptr, kPure[i], 1)),
                2e-6)
          << dT.T;
    }
  }
  // Saturation: the pure table itself at the equal reduced pressure p_i; the
  // logarithmic mixing multiplies by p_i/p, which at a pure limit is the
  // ratio of the gas constants (the pseudo-critical pressure carries the
  // mixture's).
  RecordingContext context;
  for (int i = 0; i < 2; ++i) {
    MixtureObject object(kName, i == 0 ? 1.0 : 0.0, context);
    ASSERT_NE(object.cache, nullptr);
    VLEFluidMixtureCache* c = object.cache;
    const Korvella::PropertiesTriple& critical = Korvella::hydrogenCacheOf(c)->critical;
    const double ratio = critical.component[i].p / critical.mixture.p;
    EXPECT_NEAR(ratio, 8.314472 / 8.31446, 1e-12);
    const double xi[2] = {i == 0 ? 1.0 : 0.0, i == 0 ? 0.0 : 1.0};
    for (double p : {2e4, 3e5, 1e6}) {
      object.model->setSaturationProperties_pxi(p, xi, c);
      const double pi = p * ratio;
      const double T = ratio * Korvella_VLEFluidFunctions_bubbleTemperature_pxi(pi, nullptr, kPure[i], 1);
      EXPECT_NEAR(c->state_l_bubble.T, T, 1e-10 * T) << p;
      EXPECT_NEAR(c->state_v_dew.T, T, 1e-10 * T) << p;
      const double dl = ratio * Korvella_VLEFluidFunctions_bubbleDensity_pxi(pi, nullptr, kPure[i], 1);
      const double dv = ratio * Korvella_VLEFluidFunctions_dewDensity_pxi(pi, nullptr, kPure[i], 1);
      EXPECT_NEAR(c->state_l_bubble.d, dl, 1e-10 * dl) << p;
      EXPECT_NEAR(c->state_v_dew.d, dv, 1e-10 * dv) << p;
    }
  }
}

TEST_F(HydrogenMix, Saturation) {
  RecordingContext context;
  MixtureObject object(kName, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  VLEFluidMixtureCache* c = object.cache;
  const double xi[2] = {0.5, 0.5};
  // At T: one pressure for bubble and dew, and the bubble point at T; 33.05 K
  // lies above the para-hydrogen critical temperature, below the
  // pseudo-critical one.
  for (double T : {16.0, 22.0, 30.0, 33.05}) {
    object.model->setSaturationProperties_Txi(T, xi, c);
    ASSERT_GT(c->state_l_bubble.p, 0) << T;
    EXPECT_EQ(c->state_l_bubble.p, c->state_v_dew.p) << T;
    EXPECT_NEAR(c->state_l_bubble.T, T, 1e-7) << T;
    const double p = c->state_l_bubble.p;
    object.model->setSaturationProperties_pxi(p, xi, c);
    EXPECT_NEAR(c->state_l_bubble.T, T, 1e-7) << T;
  }
  EXPECT_TRUE(context.take().empty());
  // Below the saturation states of 1e4 Pa there is no saturation pressure:
  // -1 and a message, and no (p, T) state that would need it.
  object.model->setSaturationProperties_Txi(13, xi, c);
  EXPECT_EQ(c->state_l_bubble.p, -1);
  EXPECT_EQ(c->state_v_dew.p, -1);
  EXPECT_TRUE(anyContains(context.take(), "Root finding (for saturation temperature of mixture) was unsuccessful"));
  object.model->setState_pTxi(2e5, 13, xi, c);
  EXPECT_EQ(c->state.d, -1);
  context.take();
  // Below 1e4 Pa the states are those of 1e4 Pa.
  object.model->setSaturationProperties_pxi(1e4, xi, c);
  const double T4 = c->state_l_bubble.T, d4 = c->state_v_dew.d;
  object.model->setSaturationProperties_pxi(5e3, xi, c);
  EXPECT_EQ(c->state_l_bubble.T, T4);
  EXPECT_EQ(c->state_v_dew.d, d4);
  // At and above the pseudo-critical pressure both are the pseudo-critical state.
  const double pc = c->state_cct.p;
  for (double p : {pc, 2 * pc}) {
    object.model->setSaturationProperties_pxi(p, xi, c);
    for (const KorvellaFullState* s : {&c->state_l_bubble, &c->state_v_dew}) {
      EXPECT_EQ(s->T, c->state_cct.T) << p;
      EXPECT_EQ(s->d, c->state_cct.d) << p;
      EXPECT_EQ(s->h, c->state_cct.h) << p;
    }
  }
  // The pseudo-critical temperature is the mole-fraction mean of the pure ones.
  const double* x = c->state.x;
  EXPECT_NEAR(c->state_cct.T, x[0] * 32.938 + x[1] * 33.22, 1e-9);
  EXPECT_TRUE(context.take().empty());
}

// (p, T) gives h, s and d; (p, h) and (p, s) on another object must give T
// and d back, over the range of the model, near the pseudo-critical point,
// and for each start-value strategy. Two-phase states go (p, h) -> s ->
// (p, s) and must come back to the same quality.
void expectRoundTrips(const char* name, const std::vector<double>& compositions) {
  RecordingContext context;
  MixtureObject object(name, 0.5, context), inverse(name, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  Korvella::VLEFluidModel* m = object.model;
  VLEFluidMixtureCache* c = object.cache;
  VLEFluidMixtureCache* ci = inverse.cache;
  double worst = 0, worstQ = 0;
  int count = 0;
  for (double w : compositions) {
    const double xi[2] = {w, 1 - w};
    m->setSaturationProperties_pxi(2e5, xi, c);  // composition step
    const double Tc = c->state_cct.T, pc = c->state_cct.p;
    std::vector<std::pair<double, double>> states;
    for (double T : {15.0, 18.0, 25.0, 31.0, 40.0, 80.0, 150.0, 300.0})
      for (double p : {1e4, 1e5, 6e5, 1.2e6, 2e6, 5e6}) states.push_back({p, T});
    for (double fp : {0.9, 1.02, 1.1, 1.5})
      for (double fT : {0.97, 1.01, 1.03, 1.2}) states.push_back({fp * pc, fT * Tc});
    for (const auto& [p, T] : states) {
      m->setState_pTxi(p, T, xi, c);
      if (c->twoPhase) continue;  // exactly at a saturation temperature
      ASSERT_GT(c->state.d, 0) << name << " " << w << " " << p << " " << T;
      const double h = c->state.h, s = c->state.s, d = c->state.d;
      for (int pair = 0; pair < 2; ++pair) {
        if (pair == 0)
          m->setState_phxi(p, h, xi, ci);
        else
          m->setState_psxi(p, s, xi, ci);
        ++count;
        const double deviation = std::max(std::fabs(ci->state.T - T) / T, std::fabs(ci->state.d - d) / d);
        EXPECT_LE(deviation, 1e-8) << name << " pair " << pair << " xi " << w << " p " << p << " T " << T;
        worst = std::max(worst, deviation);
      }
    }
    for (double p : {2e4, 3e5, 1e6}) {
      m->setSaturationProperties_pxi(p, xi, c);
      const double hl = c->state_l_bubble.h, hv = c->state_v_dew.h;
      for (double q : {0.1, 0.5, 0.9}) {
        m->setState_phxi(p, hl + q * (hv - hl), xi, c);
        ASSERT_EQ(c->twoPhase, 1) << w << " " << p << " " << q;
        EXPECT_NEAR(c->q, q, 1e-12);
        EXPECT_NEAR(c->state.T, c->state_l_bubble.T, 1e-9);
        const double v = q / c->state_v_dew.d + (1 - q) / c->state_l_bubble.d;
        EXPECT_NEAR(c->state.d, 1 / v, 1e-12 / v);
        m->setState_psxi(p, c->state.s, xi, ci);
        ++count;
        EXPECT_NEAR(ci->q, q, 1e-12) << w << " " << p;
        worstQ = std::max(worstQ, std::fabs(ci->q - q));
      }
    }
  }
  std::printf("[ round trips ] %s: %d flashes, one phase %.1e relative, two phases %.1e in q\n", name, count, worst,
              worstQ);
  // Nothing may have been reported on the way.
  EXPECT_TRUE(context.take().empty());
}

TEST_F(HydrogenMix, RoundTrips) { expectRoundTrips(kName, {0.0, 0.25, 0.5, 0.75, 1.0}); }

TEST_F(HydrogenMix, RoundTripsWithTheOtherStartStrategies) {
  expectRoundTrips("KORVELLA.PARAHYDROGEN(RESETMODEL=0)|KORVELLA.ORTHOHYDROGEN", {0.3});
  expectRoundTrips("KORVELLA.PARAHYDROGEN(RESETMODEL=2)|KORVELLA.ORTHOHYDROGEN", {0.3});
}

// Counter 0 holds the residual evaluations of an inversion, counter 1 its
// restarts (5 after a failure). A repeated call at the stored solution
// converges on the stored values without evaluating the equation.
TEST_F(HydrogenMix, CountersAndTheStoredSolution) {
  RecordingContext context;
  MixtureObject object(kName, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  VLEFluidMixtureCache* c = object.cache;
  const double xi[2] = {0.5, 0.5};
  object.model->setState_pTxi(1e6, 60, xi, c);
  const double h = c->state.h;
  MixtureObject fresh(kName, 0.5, context);
  fresh.model->setState_phxi(1e6, h, xi, fresh.cache);
  EXPECT_NEAR(fresh.cache->state.T, 60, 1e-8);
  EXPECT_GT(fresh.cache->performanceCounters[0], 1);
  EXPECT_EQ(fresh.cache->performanceCounters[1], 0);
  // The inversion again from the stored solution: one residual, at the
  // stored state, whose values are returned as they were stored (a marker
  // in cp shows that nothing was evaluated).
  const KorvellaFullState before = fresh.cache->state;
  fresh.cache->state.cp = 12345.5;
  double T = before.T, d = before.d;
  EXPECT_TRUE(hydrogen(fresh)->Trho_ph(1e6, h, &T, &d, fresh.cache));
  EXPECT_EQ(fresh.cache->performanceCounters[0], 1);
  EXPECT_EQ(fresh.cache->performanceCounters[1], 0);
  EXPECT_EQ(fresh.cache->state.cp, 12345.5);
  EXPECT_EQ(T, before.T);
  EXPECT_EQ(d, before.d);
  // A failure: every attempt fails, counter 1 reads 5 and the state -1.
  EXPECT_FALSE(hydrogen(fresh)->Trho_ph(-1, h, &T, &d, fresh.cache));
  EXPECT_EQ(fresh.cache->performanceCounters[1], 5);
  EXPECT_EQ(fresh.cache->state.T, -1);
  EXPECT_EQ(fresh.cache->state.cp, -1);
  EXPECT_TRUE(anyContains(context.take(), "Could not find T and rho. p=-1"));
  // Afterwards the object solves again from scratch.
  fresh.model->setState_phxi(1e6, h, xi, fresh.cache);
  EXPECT_NEAR(fresh.cache->state.T, 60, 1e-8);
}

// With DEACTIVATEITERATION the inversion returns its start pair and the
// properties there.
TEST_F(HydrogenMix, DeactivatedIterationReturnsTheStartPair) {
  RecordingContext context;
  MixtureObject object("KORVELLA.PARAHYDROGEN(DEACTIVATEITERATION=true)|KORVELLA.ORTHOHYDROGEN", 0.5, context),
      solving(kName, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  HelmholtzHydrogenMixModel* m = hydrogen(object);
  ASSERT_TRUE(m->deactivateIteration);
  VLEFluidMixtureCache* c = object.cache;
  const double xi[2] = {0.5, 0.5};
  struct Case {
    double p, T;
  };
  for (const Case& k : {Case{2e5, 18}, Case{2e5, 80}, Case{3e6, 45}}) {
    solving.model->setState_pTxi(k.p, k.T, xi, solving.cache);
    const double h = solving.cache->state.h;
    // A new object: no stored state to start from.
    MixtureObject probe("KORVELLA.PARAHYDROGEN(DEACTIVATEITERATION=true)|KORVELLA.ORTHOHYDROGEN", 0.5, context);
    probe.model->setState_phxi(k.p, h, xi, probe.cache);
    const KorvellaFullState& lb = probe.cache->state_l_bubble;
    const KorvellaFullState& vd = probe.cache->state_v_dew;
    double x[2] = {0, 0};
    m->reset_dTforph(k.p, h, lb.T, vd.T, lb.d, vd.d, lb.h, vd.h, x, false, false, c);
    EXPECT_EQ(probe.cache->state.T, x[0]) << k.T;
    EXPECT_EQ(probe.cache->state.d, x[1]) << k.T;
    EXPECT_NE(probe.cache->state.T, k.T);
    double cp = 0;
    m->getState(x[1], x[0], xi, nullptr, nullptr, nullptr, &cp, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(probe.cache->state.cp, cp);
  }
}

TEST_F(HydrogenMix, NamesAndOptions) {
  RecordingContext context;
  struct Case {
    const char* name;
    bool accepted;
    bool recalculate;
    int points;
    int resetModel;
  };
  const Case cases[] = {
      {kName, true, false, 150, 1},
      {"KORVELLA.PARAHYDROGEN(RECALCULATE_EXACTLY=5)|KORVELLA.ORTHOHYDROGEN", true, false, 150, 1},
      {"KORVELLA.PARAHYDROGEN(RECALCULATE_EXACTLY=11)|KORVELLA.ORTHOHYDROGEN", true, true, 11, 1},
      {"KORVELLA.PARAHYDROGEN(RECALCULATE_EXACTLY=true)|KORVELLA.ORTHOHYDROGEN", true, true, 2500, 1},
      {"KORVELLA.PARAHYDROGEN(RECALCULATE=true)|KORVELLA.ORTHOHYDROGEN", true, true, 150, 1},
      {"KORVELLA.PARAHYDROGEN(RESETMODEL=0)|KORVELLA.ORTHOHYDROGEN", true, false, 150, 0},
      {"KORVELLA.PARAHYDROGEN(RESETMODEL=2)|KORVELLA.ORTHOHYDROGEN", true, false, 150, 2},
      {"KORVELLA.PARAHYDROGEN(RESETMODEL=10000)|KORVELLA.ORTHOHYDROGEN", true, false, 150, 1},
      {"KORVELLA.PARAHYDROGEN(RESETMODEL=-1)|KORVELLA.ORTHOHYDROGEN", true, false, 150, 1},
      {"KORVELLA.ORTHOHYDROGEN|KORVELLA.PARAHYDROGEN", false, false, 0, 0},
      {"KORVELLAOLD.PARAHYDROGEN|KORVELLAOLD.ORTHOHYDROGEN", false, false, 0, 0},
      {"KORVELLA.PARAHYDROGEN|KORVELLA.ORTHOHYDROGEN|KORVELLA.PARAHYDROGEN", false, false, 0, 0},
      {"KORVELLA.PARAHYDROGEN|KORVELLA.HYDROGEN", false, false, 0, 0},
  };
  for (const Case& k : cases) {
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(k.name, context);
    ASSERT_NE(info, nullptr) << k.name;
    Korvella_CMediumMixtureInformation_processParameters(info, context);
    EXPECT_EQ(HelmholtzHydrogenMixModel::ThisModelMightBeApplicable(info, context), k.accepted) << k.name;
    if (k.accepted) {
      const Korvella::HydrogenMixOptions o = HelmholtzHydrogenMixModel::readOptions(info, context);
      EXPECT_EQ(o.recalculate, k.recalculate) << k.name;
      EXPECT_EQ(o.numberOfSatTablePoints, k.points) << k.name;
      EXPECT_EQ(o.resetModel, k.resetModel) << k.name;
    }
    Korvella_CMediumMixtureInformation_destroy(info);
    EXPECT_TRUE(context.take().empty()) << k.name;
  }
  // A model of recalculated 11-point tables still gives states.
  const double xi[1] = {0.5};
  const double d = Korvella_VLEFluidFunctions_density_pTxi(
      2e5, 25, xi, "KORVELLA.PARAHYDROGEN(RECALCULATE_EXACTLY=11)|KORVELLA.ORTHOHYDROGEN", 2);
  EXPECT_NEAR(d, 2.18628614, 1e-7 * 2.18628614);
  // The comparison with the outside library: one message, then off.
  MixtureObject compared("KORVELLA.PARAHYDROGEN(DEBUGWITHREFPROP=true)|KORVELLA.ORTHOHYDROGEN", 0.5, context);
  ASSERT_NE(compared.cache, nullptr);
  EXPECT_FALSE(hydrogen(compared)->debugWithRefprop);
  EXPECT_TRUE(anyContains(context.take(), "DEBUGWITHREFPROP"));
}

// Values the model cannot give read -1 with a message, never a stale value.
TEST_F(HydrogenMix, Refusals) {
  RecordingContext context;
  MixtureObject object(kName, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  VLEFluidMixtureCache* c = object.cache;
  const double xi[2] = {0.5, 0.5};
  object.model->setState_pTxi(2e5, 25, xi, c);
  ASSERT_GT(c->state.d, 0);
  // Outside the range of the two equations (their triple points to 1000 K,
  // up to 2000 MPa): no state, and a message, where 5000 K once answered.
  struct Outside {
    double p, T;
    const char* message;
  } outside[] = {{1e5, 5, "below minimum Tmin"},
                 {1e5, 13, "below minimum Tmin"},
                 {1e5, 1200, "above Tmax=1000"},
                 {1e5, 5000, "above Tmax=1000"},
                 {3e9, 300, "above pmax=2e+09"},
                 // Far beyond the melting line the equations' cp is negative.
                 {1e9, 14.5, "No stable one-phase state"}};
  for (const Outside& o : outside) {
    object.model->setState_pTxi(o.p, o.T, xi, c);
    EXPECT_EQ(c->state.d, -1) << o.T;
    EXPECT_EQ(c->state.h, -1) << o.T;
    EXPECT_TRUE(anyContains(context.take(), o.message)) << o.T;
  }
  object.model->setState_dTxi(200, 300, xi, c);
  EXPECT_EQ(c->state.p, -1);
  const std::vector<std::string> dense = context.take();
  EXPECT_TRUE(anyContains(dense, "above pmax=2e+09"));
  // It names the host's d and T and the medium, not only the pressure computed from them.
  EXPECT_TRUE(anyContains(dense, std::string("d=200 kg/m3, T=300 K of ") + kName));
  object.model->setState_pTxi(2e5, 900, xi, c);
  EXPECT_GT(c->state.d, 0);
  // A gas state given by (d, T) of the mixture (it once failed above the
  // pseudo-critical temperature): its pressure lies between the two pure
  // fluids' at that (d, T).
  object.model->setState_dTxi(10, 300, xi, c);
  const double p0 = Korvella_VLEFluidFunctions_pressure_dTxi(10, 300, nullptr, kPure[0], 1);
  const double p1 = Korvella_VLEFluidFunctions_pressure_dTxi(10, 300, nullptr, kPure[1], 1);
  EXPECT_GE(c->state.p, std::min(p0, p1) * (1 - 1e-6));
  EXPECT_LE(c->state.p, std::max(p0, p1) * (1 + 1e-6));
  EXPECT_TRUE(context.take().empty());
  // No transport properties.
  void* handle = Korvella_VLEFluid_createExternalObject(kName, 1, xi, 2, "transport");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi(2e5, 25, xi, handle), -1);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_thermalConductivity_pTxi(2e5, 25, xi, handle), -1);
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(2e5, 25, xi, handle), 0);
  Korvella_VLEFluid_destroyExternalObject(handle);
}

// Below about 14.49 K (0.25 para) the mixed saturation line, which ends at
// 1e4 Pa, has no pressure for T, and (p, T) refused every state there ("Root
// finding ... was unsuccessful"), also the compressed liquids that (p, h)
// answers. A liquid at or above that pressure is found: its density lies
// between the pure fluids' at (p, T), and its enthalpy and density give T
// and p back on a fresh object. Under that pressure the phase is not known:
// refused, with a message that says why; a host asking for the saturation at
// such a T still gets -1.
// (p, d) searched T from above the ideal gas's T at (p, d) to ten times the
// critical temperature: a compressed liquid lies below the first (its Z is
// far above 1) and a gas above 330 K beyond the second, and both were
// refused. The answer's T is met to the solve's tolerance, 1e-7 K, where it
// stopped within 1e-3 K (2.4e-4 K off at 17.85 K). Cold liquids below about
// 15.5 K at 8 MPa were refused: the search began at the lowest temperature
// itself, where the (p, T) state is refused by a rounding.
TEST_F(HydrogenMix, StatesOfAGivenDensityAcrossTheRange) {
  struct Case {
    double p, T;
  };
  const Case states[] = {{9052282.91, 17.85}, {1e6, 500}, {1e6, 900}, {5e7, 900}, {8e6, 14.2}, {8e6, 15}};
  const double xi[1] = {0.25};
  for (const Case& k : states) {
    SCOPED_TRACE(std::to_string(k.p) + " Pa, " + std::to_string(k.T) + " K");
    const double d = Korvella_VLEFluidFunctions_density_pTxi(k.p, k.T, xi, kName, 2);
    ASSERT_GT(d, 0);
    void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "by density");
    double h, s, T;
    Korvella_VLEFluid_properties_pdxi(k.p, d, xi, fresh, &h, &s, &T);
    EXPECT_NEAR(T, k.T, 1e-6);
    Korvella_VLEFluid_destroyExternalObject(fresh);
  }
}

// The density (p, T) answers at the equations' highest pressure, 2000 MPa,
// gives that pressure back by (d, T) to its rounding, which lay a little above
// it and was refused ("Pressure p=2e+09 above pmax=2e+09").
TEST_F(HydrogenMix, DensityStatesAtTheHighestPressure) {
  for (double para : {0.0, 0.5, 1.0}) {
    for (double T : {100.0, 300.0, 999.0}) {
      SCOPED_TRACE(std::to_string(para) + " " + std::to_string(T));
      const double xi[1] = {para};
      const double d = Korvella_VLEFluidFunctions_density_pTxi(2e9, T, xi, kName, 2);
      ASSERT_GT(d, 0);
      void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "highest pressure");
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, xi, fresh), 2e9, 1e-6 * 2e9);
      Korvella_VLEFluid_destroyExternalObject(fresh);
    }
  }
}

// The density (p, T) answers at the equations' highest temperature, 1000 K,
// gives that temperature back by (p, d): the search's hot end is 1000 K
// itself, where the density's residual is zero or a rounding of either sign,
// and those of one sign made "Root must be bracketed" (100 kPa, 1 MPa, 1 and
// 2 GPa; 1 kPa for pure para-hydrogen). A density a part in 10^6 below
// belongs to a gas 1 mK hotter, outside the range, and stays refused.
TEST_F(HydrogenMix, DensityStatesAtTheHighestTemperature) {
  for (double para : {0.0, 0.25, 0.5, 1.0}) {
    for (double p : {1e3, 1e5, 1e6, 1e9, 2e9}) {
      SCOPED_TRACE(std::to_string(para) + " " + std::to_string(p) + " Pa");
      const double xi[1] = {para};
      const double d = Korvella_VLEFluidFunctions_density_pTxi(p, 1000, xi, kName, 2);
      ASSERT_GT(d, 0);
      for (double factor : {1.0, 1 - 1e-6}) {
        void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "highest temperature");
        double h, s, T;
        Korvella_VLEFluid_properties_pdxi(p, d * factor, xi, fresh, &h, &s, &T);
        if (factor == 1.0)
          EXPECT_NEAR(T, 1000, 1e-6);
        else
          EXPECT_EQ(T, -1);
        Korvella_VLEFluid_destroyExternalObject(fresh);
      }
    }
  }
}

// Below 10 kPa, where the saturation line ends, the lines of the end placed
// cold vapours' enthalpies and entropies in the two-phase band, and (p, h)
// answered a two-phase state at the end's 14.43 K for pure para-hydrogen's
// vapour of 1 Pa and 14 K. The phases of a pressure there are not known: a
// state is one phase, which (p, T) gives back, or none.
TEST_F(HydrogenMix, NoTwoPhaseStatesBelowThePressureTheSaturationLineEndsAt) {
  for (double para : {0.5, 1.0}) {
    for (double p : {1.0, 1000.0}) {
      const double xi[1] = {para};
      const double h15 = Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(p, 15, xi, kName, 2);
      const double s15 = Korvella_VLEFluidFunctions_specificEntropy_pTxi(p, 15, xi, kName, 2);
      for (double dT : {0.3, 0.8, 2.0}) {
        SCOPED_TRACE(std::to_string(para) + " " + std::to_string(p) + " Pa, 15 K - " + std::to_string(dT));
        // About 10 kJ/(kg K) in these vapours.
        for (bool enthalpy : {true, false}) {
          void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "below the end");
          double d, other, T;
          if (enthalpy)
            Korvella_VLEFluid_properties_phxi(p, h15 - 1e4 * dT, xi, o, &d, &other, &T);
          else
            Korvella_VLEFluid_properties_psxi(p, s15 - 1e4 * dT / 15, xi, o, &d, &other, &T);
          if (d > 0) {
            const double q = enthalpy ? Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h15 - 1e4 * dT, xi, o)
                                      : Korvella_VLEFluidObjectFunctions_steamMassFraction_psxi(
                                            p, s15 - 1e4 * dT / 15, xi, o);
            EXPECT_TRUE(q == 0 || q == 1) << q;
            EXPECT_NEAR(Korvella_VLEFluidFunctions_density_pTxi(p, T, xi, kName, 2), d, 1e-6 * d);
          } else {
            EXPECT_EQ(T, -1);
          }
          Korvella_VLEFluid_destroyExternalObject(o);
        }
      }
    }
  }
}

// The density search started at 5e-5 of the tables' vapour density
// (6.5e-6 kg/m3), and a gas below it was refused: 1 Pa at 50 K and 0.1 Pa at
// 300 K. A gas that dilute is ideal to parts in 10^8 (H2: 2.01588 g/mol),
// and the search's absolute tolerance, 1e-8 kg/m3, was a percent of it.
// The (p, T) state was then found once more from its enthalpy, which failed
// at 1 Pa and 18 K and ended a rounding above the highest temperature.
TEST_F(HydrogenMix, DiluteGasStates) {
  struct Case {
    double p, T;
  };
  const Case states[] = {{1.0, 50.0}, {0.1, 300.0}, {5.39, 63.3}, {1.0, 18.0}, {1.0, 1000.0}};
  const double xi[1] = {0.25};
  for (const Case& k : states) {
    SCOPED_TRACE(std::to_string(k.p) + " Pa, " + std::to_string(k.T) + " K");
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "dilute");
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(k.p, k.T, xi, o, &d, &h, &s);
    EXPECT_NEAR(d / (k.p * 2.01588e-3 / (8.314462618 * k.T)), 1.0, 1e-4);
    Korvella_VLEFluid_destroyExternalObject(o);
    void* back = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "dilute back");
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, h, xi, back), k.T, 1e-7 * k.T);
    Korvella_VLEFluid_destroyExternalObject(back);
    back = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "dilute back");
    double hD, sD, TD;
    Korvella_VLEFluid_properties_pdxi(k.p, d, xi, back, &hD, &sD, &TD);
    EXPECT_NEAR(TD, k.T, 1e-7 * k.T);
    Korvella_VLEFluid_destroyExternalObject(back);
  }
}

// Hot dilute gases through (p, h) and (p, s) on fresh objects, where (p, T)
// answers: the start rules' vapour density lay an order above the isobar's
// (0.999 para at 1 Pa and 999 K) and the Newton ran out of iterations, and a
// line search that stalled a rounding from the root (1e-7 J/kg of an h of
// 5.7e6 J/kg, half para at 1 Pa and 400 K) was taken for a failure. A gas
// that dilute is ideal (H2: 2.01588 g/mol).
TEST_F(HydrogenMix, HotDiluteGasesAreFoundByEnthalpyAndEntropy) {
  const struct {
    double para, p, T;
  } gases[] = {{0.999, 1, 999}, {0.999, 1, 995}, {0.5, 1, 400}, {0.5, 1, 399}};
  for (const auto& k : gases) {
    SCOPED_TRACE(std::to_string(k.para) + " " + std::to_string(k.p) + " Pa " + std::to_string(k.T) + " K");
    const double xi[1] = {k.para};
    const double dIdeal = k.p * 2.01588e-3 / (8.314462618 * k.T);
    double d, h, s;
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "hot");
    Korvella_VLEFluid_properties_pTxi(k.p, k.T, xi, o, &d, &h, &s);
    Korvella_VLEFluid_destroyExternalObject(o);
    // The equations' gas constant and molar mass differ from these in the
    // fifth digit.
    ASSERT_NEAR(d, dIdeal, 1e-4 * dIdeal);
    for (int pair = 0; pair < 2; ++pair) {
      void* back = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "hot back");
      double dBack, yBack, TBack;
      if (pair == 0)
        Korvella_VLEFluid_properties_phxi(k.p, h, xi, back, &dBack, &yBack, &TBack);
      else
        Korvella_VLEFluid_properties_psxi(k.p, s, xi, back, &dBack, &yBack, &TBack);
      EXPECT_NEAR(TBack, k.T, 1e-7 * k.T) << (pair == 0 ? "(p, h)" : "(p, s)");
      EXPECT_NEAR(dBack, d, 1e-6 * d) << (pair == 0 ? "(p, h)" : "(p, s)");
      Korvella_VLEFluid_destroyExternalObject(back);
    }
  }
}

// (T, h) and (T, s) searched pressures up to ten times the cricondenbar,
// about 13 MPa, while the equations hold to 2000 MPa: every compressed gas
// above that was "No solution found". Hot enough that the isotherm's h and s
// each name one state.
TEST_F(HydrogenMix, CompressedGasesAreFoundByTemperaturePairs) {
  const struct {
    double para, p, T;
  } gases[] = {{0.25, 3e7, 300}, {0.25, 1e9, 300}, {0.75, 1e8, 900}, {1.0, 1.9e9, 600}};
  for (const auto& k : gases) {
    const std::string why = std::to_string(k.para) + " " + std::to_string(k.p) + " Pa " + std::to_string(k.T) + " K";
    const double xi[1] = {k.para};
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "compressed");
    ASSERT_NE(o, nullptr);
    korvella::test::expectTemperaturePairsGiveBack(kName, 2, k.para, o, {k.p, k.T, true, 1e-7, why.c_str()});
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

TEST_F(HydrogenMix, LiquidsBelowTheEndOfTheSaturationLine) {
  struct Case {
    double para, p, T;
  };
  const Case liquids[] = {{0.25, 1e6, 14.4246}, {0.25, 2e4, 14.4246}, {0.5, 5e6, 14.2}, {0.25, 1.3e7, 14.16472}};
  for (const Case& k : liquids) {
    SCOPED_TRACE(std::to_string(k.para) + " " + std::to_string(k.p));
    const double xi[1] = {k.para};
    const double d = Korvella_VLEFluidFunctions_density_pTxi(k.p, k.T, xi, kName, 2);
    const double h = Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(k.p, k.T, xi, kName, 2);
    const double d0 = Korvella_VLEFluidFunctions_density_pTxi(k.p, k.T, nullptr, kPure[0], 1);
    const double d1 = Korvella_VLEFluidFunctions_density_pTxi(k.p, k.T, nullptr, kPure[1], 1);
    EXPECT_GT(d, std::min(d0, d1));
    EXPECT_LT(d, std::max(d0, d1));
    void* back = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "liquid back");
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, h, xi, back), k.T, 1e-7 * k.T);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, k.T, xi, back), k.p, 1e-6 * k.p);
    Korvella_VLEFluid_destroyExternalObject(back);
    // (T, h) took the end's band for the two-phase range at T and answered
    // its two-phase state at 1e4 Pa for the liquid at 13 MPa.
    back = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "liquid back");
    double dA, pA, sA;
    Korvella_VLEFluid_properties_Thxi(k.T, h, xi, back, &dA, &pA, &sA);
    EXPECT_NEAR(pA, k.p, 1e-6 * k.p);
    EXPECT_NEAR(dA, d, 1e-6 * d);
    Korvella_VLEFluid_destroyExternalObject(back);
  }
  RecordingContext context;
  MixtureObject object(kName, 0.25, context);
  ASSERT_NE(object.cache, nullptr);
  const double xi[2] = {0.25, 0.75};
  object.model->setState_pTxi(5000, 14.4246, xi, object.cache);
  EXPECT_EQ(object.cache->state.d, -1);
  EXPECT_TRUE(anyContains(context.take(), "where the saturation line ends at 10000 Pa"));
  object.model->setSaturationProperties_Txi(14.4246, xi, object.cache);
  EXPECT_EQ(object.cache->state_l_bubble.p, -1);
  EXPECT_TRUE(anyContains(context.take(), "Root finding (for saturation temperature of mixture) was unsuccessful"));
}

// Compressed liquids where the equations give a negative expansion (beta
// about -9e-5 1/K at a quarter para, 100 MPa and 14.5 K) are stable states
// (cp > 0 along the isobar makes h and s rise with T): the (p, h) and (p, s)
// flashes took their falling density with enthalpy for a wrong root and failed
// ("Could not find T and rho") where (p, T) answers 104.9 kg/m3. At 316 MPa
// and 30 K (a thousandth para), just above where the extrapolated equations'
// cp turns negative, the density also falls with pressure at constant h, and
// that was taken for a wrong root likewise.
TEST_F(HydrogenMix, LiquidsThatShrinkWhenHeatedAreFoundByEnthalpyAndEntropy) {
  const struct {
    double para, p, T;
  } liquids[] = {{0.25, 1e8, 14.5}, {0.25, 1e8, 14.8}, {0.001, 1e8, 15}, {0.001, 3.16e8, 30}, {0.001, 3.16e8, 29.5}};
  for (const auto& k : liquids) {
    SCOPED_TRACE(std::to_string(k.para) + " " + std::to_string(k.p) + " " + std::to_string(k.T));
    const double xi[1] = {k.para};
    void* o = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "shrinking");
    ASSERT_NE(o, nullptr);
    ASSERT_LT(Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_pTxi(k.p, k.T, xi, o), 0);
    ASSERT_GT(Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi(k.p, k.T, xi, o), 0);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(k.p, k.T, xi, o);
    const double s = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(k.p, k.T, xi, o);
    Korvella_VLEFluid_destroyExternalObject(o);
    for (int pair = 0; pair < 2; ++pair) {
      void* back = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "shrinking back");
      const double T = pair == 0 ? Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, h, xi, back)
                                 : Korvella_VLEFluidObjectFunctions_temperature_psxi(k.p, s, xi, back);
      EXPECT_NEAR(T, k.T, 1e-7 * k.T) << (pair == 0 ? "(p, h)" : "(p, s)");
      Korvella_VLEFluid_destroyExternalObject(back);
    }
  }
}

// The transport block of a fresh object and of one whose last state failed
// answer alike: all four values -1 (the model has none), and no value the
// model left unwritten (the Prandtl number once was) reaches the interface.
TEST_F(HydrogenMix, TransportBlockDoesNotDependOnTheStateBefore) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  const double xi[1] = {0.3};
  void* fresh = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "fresh");
  void* used = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "used");
  ASSERT_TRUE(fresh && used);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 5000, xi, used), -1);  // beyond the range
  struct State {
    double p, h;
  } states[] = {{861185, 193120}, {36424.1, 2.25735e6}, {2e5, 6e5}};
  for (const State& s : states) {
    SCOPED_TRACE(std::to_string(s.p) + " " + std::to_string(s.h));
    for (void* o : {fresh, used}) {
      korvella::test::clearRecordedMessages();
      double v[4] = {0, 0, 0, 0};
      Korvella_VLEFluid_transportProperties_phxi(s.p, s.h, xi, o, &v[0], &v[1], &v[2], &v[3]);
      for (double x : v) EXPECT_EQ(x, -1);
      EXPECT_FALSE(anyContains(korvella::test::recordedTexts(), "does not compute this value"));
    }
  }
  Korvella_VLEFluid_destroyExternalObject(fresh);
  Korvella_VLEFluid_destroyExternalObject(used);
}

// d(rho)/d(xi) at constant p and h against central differences of rho(p, h,
// xi), a backward one at xi = 1; without the flag that derivative reads -1,
// while those by p and h are still answered (they read -1 as well, where
// every other medium answers them) against central differences.
TEST_F(HydrogenMix, CompositionDerivative) {
  RecordingContext context;
  struct Case {
    double xi0, p, T;
  };
  const Case cases[] = {{0.5, 2e5, 18}, {0.5, 2e5, 60}, {0.5, 3e6, 40}, {1.0, 2e5, 60}, {1.0, 3e6, 20}};
  for (const Case& k : cases) {
    MixtureObject object(kName, k.xi0, context), probe(kName, k.xi0, context), off(kName, k.xi0, context, 16);
    ASSERT_NE(off.cache, nullptr);
    const double xi[2] = {k.xi0, 1 - k.xi0};
    object.model->setState_pTxi(k.p, k.T, xi, object.cache);
    const double h = object.cache->state.h;
    const double step = 1e-5;
    auto rhoAt = [&](double w, double pk = 0, double hk = 0) {
      const double wk[2] = {w, 1 - w};
      probe.model->setState_phxi(pk > 0 ? pk : k.p, hk != 0 ? hk : h, wk, probe.cache);
      return probe.cache->state.d;
    };
    const double difference = k.xi0 < 1 ? (rhoAt(k.xi0 + step) - rhoAt(k.xi0 - step)) / (2 * step)
                                         : (object.cache->state.d - rhoAt(k.xi0 - step)) / step;
    object.model->setState_phxi(k.p, h, xi, object.cache);
    EXPECT_NEAR(object.cache->state.drhodxi_ph[0], difference, 2e-2 * std::fabs(difference) + 1e-9)
        << k.xi0 << " " << k.p << " " << k.T;
    off.model->setState_phxi(k.p, h, xi, off.cache);
    const KorvellaFullState& o = off.cache->state;
    EXPECT_EQ(o.drhodxi_ph[0], -1);
    const double dp = 1e-5 * k.p, dh = 10;
    const double byP = (rhoAt(k.xi0, k.p + dp) - rhoAt(k.xi0, k.p - dp)) / (2 * dp);
    const double byH = (rhoAt(k.xi0, 0, h + dh) - rhoAt(k.xi0, 0, h - dh)) / (2 * dh);
    EXPECT_NEAR(o.drhodp_hxi, byP, 1e-4 * std::fabs(byP)) << k.xi0 << " " << k.p << " " << k.T;
    EXPECT_NEAR(o.drhodh_pxi, byH, 1e-4 * std::fabs(byH)) << k.xi0 << " " << k.p << " " << k.T;
    EXPECT_NEAR(o.w, object.cache->state.w, 1e-8 * o.w);
    EXPECT_NEAR(o.gamma, object.cache->state.gamma, 1e-8 * o.gamma);
    EXPECT_GT(o.w, 0);
  }
  // At the highest temperature the step towards more para-hydrogen leaves
  // the range at constant h: its refusal was reported on the call, which
  // succeeded, and the derivative read -1. The backward step serves.
  {
    MixtureObject object(kName, 0.5, context), probe(kName, 0.5, context);
    const double xi[2] = {0.5, 0.5}, p = 1e5;
    object.model->setState_pTxi(p, 1000, xi, object.cache);
    ASSERT_GT(object.cache->state.d, 0);
    const double before[2] = {0.5 - 1e-5, 0.5 + 1e-5};
    probe.model->setState_phxi(p, object.cache->state.h, before, probe.cache);
    ASSERT_GT(probe.cache->state.d, 0);
    const double difference = (object.cache->state.d - probe.cache->state.d) / 1e-5;
    EXPECT_NEAR(object.cache->state.drhodxi_ph[0], difference, 2e-2 * std::fabs(difference));
  }
  EXPECT_TRUE(context.take().empty());
}

// A two-phase (p, T) state held in the cache answers a (p, h) or (p, s)
// request at its point; it had the phases' mixed values only, so cv, beta,
// kappa, w, gamma and the density derivatives read -1 at (p, h) right after
// the (p, T) call, where an object without it answers them. Here (p, h) after
// (p, T) against a fresh object's (p, h) and, for the density derivative in
// h, against a central difference of the (p, h) densities inside the dome.
// The bubble and dew lines of this mixture coincide: the glide of about 1e-11
// K the states were once taken in came from component tables whose bubble
// pressures were the liquid's rounding.
TEST_F(HydrogenMix, TwoPhaseStateDoesNotDependOnThePairThatSetIt) {
  RecordingContext context;
  struct Case {
    double xi0, p;
  };
  const Case cases[] = {{0.1, 1e5}, {0.5, 1e5}, {0.9, 1e5}, {0.5, 1e6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "xi " << k.xi0 << ", p " << k.p);
    MixtureObject used(kName, k.xi0, context), fresh(kName, k.xi0, context), probe(kName, k.xi0, context);
    ASSERT_NE(probe.cache, nullptr);
    const double xi[2] = {k.xi0, 1 - k.xi0};
    used.model->setSaturationProperties_pxi(k.p, xi, used.cache);
    // The mixture's bubble and dew lines are mixed alike from the components'
    // single lines: they coincide, and the (p, T) state on them may be
    // taken as two-phase or not by the last bit of T. Either way a (p, h)
    // request at its h answers as on a fresh object.
    const double T = used.cache->state_l_bubble.T + 0.4 * (used.cache->state_v_dew.T - used.cache->state_l_bubble.T);
    EXPECT_EQ(used.cache->state_l_bubble.T, used.cache->state_v_dew.T);
    used.model->setState_pTxi(k.p, T, xi, used.cache);
    const double h = used.cache->state.h;
    used.model->setState_phxi(k.p, h, xi, used.cache);
    fresh.model->setState_phxi(k.p, h, xi, fresh.cache);
    const KorvellaFullState &a = used.cache->state, &b = fresh.cache->state;
    const double pairs[][2] = {{a.cv, b.cv},       {a.beta, b.beta},   {a.kappa, b.kappa},
                               {a.w, b.w},         {a.gamma, b.gamma}, {a.drhodp_hxi, b.drhodp_hxi},
                               {a.drhodh_pxi, b.drhodh_pxi}, {a.drhodxi_ph[0], b.drhodxi_ph[0]}};
    for (const auto& v : pairs) {
      EXPECT_NE(v[0], -1.0);
      EXPECT_NEAR(v[0], v[1], 1e-8 * std::fabs(v[1]));
    }
    // The density derivative of a two-phase (p, h) state: the (p, T) state
    // lies on the line, where a central difference straddles it, so inside
    // the dome.
    const double hBubble = used.cache->state_l_bubble.h, hDew = used.cache->state_v_dew.h;
    const double hInside = hBubble + 0.4 * (hDew - hBubble), dh = 1e-4 * (hDew - hBubble);
    fresh.model->setState_phxi(k.p, hInside, xi, fresh.cache);
    ASSERT_EQ(fresh.cache->twoPhase, 1);
    const double slope = fresh.cache->state.drhodh_pxi;
    auto rhoAt = [&](double hh) {
      probe.model->setState_phxi(k.p, hh, xi, probe.cache);
      return probe.cache->state.d;
    };
    const double difference = (rhoAt(hInside + dh) - rhoAt(hInside - dh)) / (2 * dh);
    EXPECT_NEAR(slope, difference, 1e-3 * std::fabs(difference));
  }
}

TEST_F(HydrogenMix, TwoObjectsOnTwoThreadsGiveOneThreadResults) {
  // A context belongs to one thread: each sweep has its own.
  korvella::test::expectOneThreadResults([&](std::vector<double>& out) {
    RecordingContext context;
    MixtureObject object(kName, 0.5, context);
    for (int i = 0; i < 40; ++i) {
      const double xi[2] = {0.2 + 0.015 * i, 0};
      object.model->setState_pTxi(1e5 + 1e5 * i, 16 + 2 * i, xi, object.cache);
      out.push_back(object.cache->state.d);
      object.model->setState_phxi(1e5 + 1e5 * i, object.cache->state.h + 1e4, xi, object.cache);
      out.push_back(object.cache->state.T);
      out.push_back(object.cache->state.drhodxi_ph[0]);
    }
  });
}

}  // namespace

namespace {

// The composition getters of an object at another composition than its last
// state's must leave that state behind: the model's molar mass wrote the new
// composition over it, so the next state at that composition answered the
// earlier one's (5.271 kg/m3 at 1 MPa and 50 K for 75 % para instead of
// 5.277). Checked against an object made at the new composition.
TEST_F(HydrogenMix, CompositionGettersLeaveNoStateOfAnotherComposition) {
  const double xiA[2] = {0.25, 0.75}, xiB[2] = {0.75, 0.25}, p = 1e6, T = 50;
  void* atB = Korvella_VLEFluid_createExternalObject(kName, 0, xiB, 2, "atB");
  ASSERT_TRUE(atB);
  const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, xiB, atB);
  const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(1e5, xiB, atB);
  Korvella_VLEFluid_destroyExternalObject(atB);
  ASSERT_GT(d, 0);
  for (auto get : {Korvella_VLEFluidObjectFunctions_averageMolarMass_xi, Korvella_VLEFluid_Cached_molarMass_xi,
                   Korvella_VLEFluidObjectFunctions_criticalTemperature_xi}) {
    void* moving = Korvella_VLEFluid_createExternalObject(kName, 0, xiA, 2, "moving");
    ASSERT_TRUE(moving);
    Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, xiA, moving);
    Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(1e5, xiA, moving);
    get(xiB, moving);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, xiB, moving), d, 1e-9 * d);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(1e5, xiB, moving), Tb, 1e-9 * Tb);
    Korvella_VLEFluid_destroyExternalObject(moving);
  }
}

}  // namespace
