// The set steps of the plain model record: what a change of inputs makes them
// recompute, the phase decisions, and the defaults they fall back on. The
// record's compute slots are replaced by a counting pure fluid with fixed
// saturation values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/recording_context.h"
#include "vlefluid/core/c_vlefluid_model.h"
#include "vlefluid/core/c_vlefluid_steps.h"

namespace korvella::test {
namespace {

struct Counts {
  int saturation = 0, vle = 0, onePhase = 0, twoPhase = 0, additional = 0, transport = 0;
};
Counts g;

// Saturation of the fake fluid: bubble and dew at any p or T below the
// critical point, liquid and vapour densities 1000 and 10.
void saturated(VLEFluidMixtureCache* c) {
  KorvellaFullState& b = c->state_l_bubble;
  KorvellaFullState& d = c->state_v_dew;
  b.h = 2e5, d.h = 4e5;
  b.s = 1000, d.s = 1800;
  b.d = 1000, d.d = 10;
  b.cp = 1500, d.cp = 1000;
  b.cv = 1200, d.cv = 700;
  b.beta = 2e-3, d.beta = 5e-3;
  b.kappa = 1e-9, d.kappa = 1e-5;
}
void saturationAtP(Korvella_CVLEFluidModel*, double p, const double*, VLEFluidMixtureCache* c) {
  ++g.saturation;
  saturated(c);
  c->state_l_bubble.T = c->state_v_dew.T = 200.0 + p * 1e-5;
}
void saturationAtT(Korvella_CVLEFluidModel*, double T, const double*, VLEFluidMixtureCache* c) {
  ++g.saturation;
  saturated(c);
  c->state_l_bubble.p = c->state_v_dew.p = (T - 200.0) * 1e5;
}
void vle(Korvella_CVLEFluidModel*, double, double, const double*, VLEFluidMixtureCache* c) {
  ++g.vle;
  c->state_liq.h = c->state_l_bubble.h;
  c->state_vap.h = c->state_v_dew.h;
}
void onePhasePH(Korvella_CVLEFluidModel*, double p, double h, const double*, VLEFluidMixtureCache* c) {
  ++g.onePhase;
  c->state.p = p, c->state.h = h;
}
void onePhasePT(Korvella_CVLEFluidModel*, double p, double T, const double*, VLEFluidMixtureCache* c) {
  ++g.onePhase;
  c->state.p = p, c->state.T = T;
}
void onePhaseDT(Korvella_CVLEFluidModel*, double d, double T, const double*, VLEFluidMixtureCache* c) {
  ++g.onePhase;
  c->state.d = d, c->state.T = T;
}
void twoPhase(Korvella_CVLEFluidModel*, double a, double, const double*, VLEFluidMixtureCache* c) {
  ++g.twoPhase;
  c->state.p = a;
}
void additional(double, double, const double*, VLEFluidMixtureCache*) { ++g.additional; }
void transport(Korvella_CVLEFluidModel*, VLEFluidMixtureCache*) { ++g.transport; }

struct Fixture {
  explicit Fixture(int nc = 1) {
    record = static_cast<Korvella_CVLEFluidModel*>(std::calloc(1, sizeof(Korvella_CVLEFluidModel)));
    Korvella_CVLEFluidModel_initializeBase(record);
    record->computeSaturationProperties_pxi = saturationAtP;
    record->computeSaturationProperties_Txi = saturationAtT;
    record->computeSaturationProperties_dxi = saturationAtT;
#define KORVELLA_X(pair)                                    \
  record->computeVLEProperties_##pair = vle;                \
  record->compute2PProperties_##pair = twoPhase;            \
  record->computeVLEAdditionalProperties_##pair = additional;
    KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
    record->compute1PProperties_phxi = onePhasePH;
    record->compute1PProperties_psxi = onePhasePH;
    record->compute1PProperties_pTxi = onePhasePT;
    record->compute1PProperties_dTxi = onePhaseDT;
    record->computeTransportProperties = transport;
    cache = static_cast<VLEFluidMixtureCache*>(std::calloc(1, sizeof(VLEFluidMixtureCache)));
    VLEFluidMixtureCache_initialize(cache, record, nc, nc, 7);
    VLEFluidMixtureCache_setCallbackFunctions(cache, host, 1);
    cache->state_ccb.p = cache->state_cct.p = 5e6;
    cache->state_ccb.T = cache->state_cct.T = 250.0;
    cache->state_ccb.d = cache->state_cct.d = 300.0;
    g = Counts{};
  }
  ~Fixture() {
    VLEFluidMixtureCache_destroy(cache);
    std::free(record);
  }
  RecordingContext host;
  Korvella_CVLEFluidModel* record;
  VLEFluidMixtureCache* cache;
};

TEST(RecordSetSteps, RepeatsAndChangesRecomputeOnlyWhatTheyMust) {
  Fixture f;
  Korvella_CVLEFluidModel* r = f.record;
  VLEFluidMixtureCache* c = f.cache;
  c->computeTransportProperties = 1;
  r->setState_phxi(r, 1e6, 3e5, nullptr, c);
  EXPECT_EQ(c->validityLevel, 4);
  EXPECT_EQ(c->twoPhase, 1);
  EXPECT_EQ(g.saturation, 1);
  EXPECT_EQ(g.vle, 1);
  EXPECT_EQ(g.twoPhase, 1);
  EXPECT_EQ(g.transport, 1);
  // The same inputs: no step at all.
  r->setState_phxi(r, 1e6, 3e5, nullptr, c);
  EXPECT_EQ(g.saturation + g.vle + g.twoPhase + g.onePhase + g.transport, 4);
  // A new enthalpy at the same pressure: the phases, not the saturation.
  r->setState_phxi(r, 1e6, 5e5, nullptr, c);
  EXPECT_EQ(g.saturation, 1);
  EXPECT_EQ(g.vle, 1);
  EXPECT_EQ(g.onePhase, 1);
  EXPECT_EQ(c->twoPhase, 0);
  // A new pressure: everything again. Above the critical pressure the
  // saturation is taken at the critical pressure.
  r->setState_phxi(r, 8e6, 3e5, nullptr, c);
  EXPECT_EQ(g.saturation, 2);
  EXPECT_EQ(c->state_l_bubble.p, 5e6);
  EXPECT_EQ(c->state_liq.p, 5e6);
  EXPECT_TRUE(f.host.take().empty());
}

TEST(RecordSetSteps, PhaseDecisionsOfTheInputPairs) {
  const struct {
    const char* what;
    int pair;  // 0 phxi, 1 psxi, 2 pTxi, 3 dTxi
    double a, b;
    int twoPhase;
  } cases[] = {
      {"ph between bubble and dew", 0, 1e6, 3e5, 1},
      {"ph at the bubble enthalpy", 0, 1e6, 2e5, 0},
      {"ps between bubble and dew", 1, 1e6, 1400, 1},
      {"pT at the saturation temperature of a pure fluid", 2, 1e6, 210.0, 0},
      {"dT between the phase densities", 3, 100.0, 220.0, 1},
      {"dT at a liquid density", 3, 1100.0, 220.0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    Korvella_CVLEFluidModel* r = f.record;
    Korvella_CVLEPairStep steps[] = {r->setState_phxi, r->setState_psxi, r->setState_pTxi,
                                     r->setState_dTxi};
    steps[k.pair](r, k.a, k.b, nullptr, f.cache);
    EXPECT_EQ(f.cache->twoPhase, k.twoPhase);
    EXPECT_EQ(g.twoPhase, k.twoPhase);
    EXPECT_EQ(g.onePhase, 1 - k.twoPhase);
    EXPECT_EQ(f.cache->validityLevel, 4);
  }
}

TEST(RecordSetSteps, SkippedVLERecomputesTheOnePhaseStateEveryTime) {
  Fixture f;
  Korvella_CVLEFluidModel* r = f.record;
  f.cache->skipVLE = 1;
  f.cache->computeVLEAdditionalProperties = 1;
  for (int k = 0; k < 3; ++k) r->setState_phxi(r, 1e6, 3e5, nullptr, f.cache);
  EXPECT_EQ(g.onePhase, 3);
  EXPECT_EQ(g.saturation + g.vle + g.twoPhase + g.additional, 0);
  EXPECT_EQ(f.cache->twoPhase, 0);
  // The entropy pair writes the saturation pressure before its skip test, so
  // its repeats are answered from the cache.
  g = Counts{};
  for (int k = 0; k < 3; ++k) r->setState_psxi(r, 1e6, 1400, nullptr, f.cache);
  EXPECT_EQ(g.onePhase, 1);
}

TEST(RecordSetSteps, SaturationStepsAndOnePhaseQuality) {
  Fixture f;
  Korvella_CVLEFluidModel* r = f.record;
  VLEFluidMixtureCache* c = f.cache;
  r->setSaturationProperties_pxi(r, 1e6, nullptr, c);
  r->setSaturationProperties_pxi(r, 1e6, nullptr, c);
  EXPECT_EQ(g.saturation, 1);
  EXPECT_EQ(c->validityLevel, 2);
  EXPECT_EQ(c->state_l_bubble.T, 210.0);

  // At a density: the bubble record on the liquid side of the critical
  // density, the dew record on the vapour side; a repeat recomputes unless
  // both records hold that density.
  r->setSaturationProperties_dxi(r, 800.0, nullptr, c);
  EXPECT_EQ(c->state_l_bubble.d, 800.0);
  EXPECT_EQ(c->state_v_dew.d, 10.0);
  r->setSaturationProperties_dxi(r, 50.0, nullptr, c);
  EXPECT_EQ(c->state_v_dew.d, 50.0);
  const int before = g.saturation;
  r->setSaturationProperties_dxi(r, 50.0, nullptr, c);
  EXPECT_EQ(g.saturation, before + 1);

  // Above the critical pressure the quality follows the temperature.
  c->state.p = 6e6;
  const struct {
    double T, q;
  } above[] = {{250.0 - 2e-6, 0.0}, {250.0, 1.0}};
  for (const auto& k : above) {
    c->state.T = k.T;
    EXPECT_EQ(r->qualitySinglePhase_phxi(c), k.q) << k.T;
  }
}

TEST(RecordSetSteps, DefaultsCopyTheSaturationStatesAndMixThePhases) {
  Fixture f;
  Korvella_CVLEFluidModel* r = f.record;
  VLEFluidMixtureCache* c = f.cache;
  Korvella_CVLEFluidModel_installDefaultSteps(r);
  r->setState_phxi(r, 1e6, 2e5 + 1e-9, nullptr, c);
  // Just inside the two-phase region: the saturated liquid.
  EXPECT_EQ(c->twoPhase, 1);
  EXPECT_NEAR(c->q, 0.0, 1e-12);
  EXPECT_NEAR(c->state.d, 1000.0, 1e-9);
  EXPECT_EQ(c->state_liq.cp, 1500.0);
  EXPECT_EQ(c->state_vap.kappa, 1e-5);
  // Saturation-line density derivatives of a phase from its own state.
  r->computeVLEAdditionalProperties_phxi(1e6, 3e5, nullptr, c);
  const KorvellaFullState& b = c->state_l_bubble;
  EXPECT_DOUBLE_EQ(c->state_liq.drhodh_pxi, -b.d * b.beta / b.cp);
  EXPECT_DOUBLE_EQ(c->state_liq.drhodp_hxi, b.d * b.kappa - b.beta * (b.T * b.beta - 1.0) / b.cp);
}

TEST(RecordSetSteps, AMixtureIsRefused) {
  Fixture f(2);
  Korvella_CVLEFluidModel* r = f.record;
  const double xi[1] = {0.5};
  r->setState_phxi(r, 1e6, 3e5, xi, f.cache);
  EXPECT_EQ(f.cache->validityLevel, 0);
  EXPECT_EQ(g.saturation + g.onePhase + g.twoPhase, 0);
  EXPECT_TRUE(f.cache->computeFailed);
  const std::vector<std::string> texts = f.host.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("one-component"), std::string::npos);
}

}  // namespace
}  // namespace korvella::test
