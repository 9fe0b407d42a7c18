// Two-phase speed of sound and viscosity models.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vlefluid/core/two_phase_models.h"

namespace {

// The cache comes from a C-style construct function and is released through its own destroy
// pointer, so each test frees its caches even when an expectation fails.
struct CacheDeleter {
  void operator()(VLEFluidMixtureCache* cache) const { cache->destroy(cache); }
};
using CachePtr = std::unique_ptr<VLEFluidMixtureCache, CacheDeleter>;

// Vapour: an ideal gas (R = 287, cp = 1005) at 1 bar and 300 K; liquid: a
// stiff liquid. The ideal gas's isentropic speed sqrt(gamma R T) is known.
constexpr double R = 287.0, cp = 1005.0, p = 1e5, T = 300.0;
// cp / (cp - R) = 1005 / 718 = 1.3997, which puts the gas speed at about 347.2 m/s.
const double gammaGas = cp / (cp - R);

// Fills only the fields these models are tested with; no equation of state is involved. The
// mixture density is homogeneous, 1/d = (1 - q)/dl + q/dv. At q = 0.5 that is 0.0005 + 0.4305 =
// 0.431, so d is about 2.32.
CachePtr makeTwoPhase(double q) {
  CachePtr cache(VLEFluidMixtureCache_construct_CPP(nullptr, 1, 1, 0));
  KorvellaFullState& v = cache->state_vap;
  v.d = p / (R * T);
  v.T = T;
  v.cp = cp;
  // For an ideal gas the expansion coefficient is 1/T and the isothermal compressibility 1/p; the
  // expected gas speed holds only with these values.
  v.beta = 1.0 / T;
  v.kappa = 1.0 / p;
  v.eta = 1.8e-5;
  KorvellaFullState& l = cache->state_liq;
  l.d = 1000.0;
  l.T = T;
  l.cp = 4180.0;
  l.beta = 2e-4;
  l.kappa = 4.5e-10;
  l.eta = 1e-3;
  cache->q = q;
  cache->state.d = 1.0 / ((1 - q) / l.d + q / v.d);
  cache->state.p = p;
  // Chosen so that the radicand of the derivative formula stays positive: at q = 0.5, 1e-5 - 1e-6
  // / 2.32 is about 9.57e-6, a speed of about 323 m/s.
  cache->state.drhodp_hxi = 1e-5;
  cache->state.drhodh_pxi = -1e-6;
  return cache;
}

TEST(TwoPhaseSpeedOfSound, PureVapourLimitIsTheGasSpeed) {
  const double expected = std::sqrt(gammaGas * R * T);
  for (int model : {1, 3}) {
    CachePtr cache = makeTwoPhase(1.0);
    Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(model, cache.get());
    EXPECT_NEAR(cache->state.w, expected, 1e-9 * expected) << "model " << model;
  }
}

TEST(TwoPhaseSpeedOfSound, RauchWoodCorrectsWoodBelowFullVapour) {
  CachePtr wood = makeTwoPhase(0.3), corrected = makeTwoPhase(0.3);
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(1, wood.get());
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(3, corrected.get());
  EXPECT_NE(wood->state.w, corrected->state.w);
  EXPECT_GT(corrected->state.w, 0.0);
  // Wood's two-phase speed lies below both phase speeds.
  EXPECT_LT(wood->state.w, std::sqrt(gammaGas * R * T));
}

TEST(TwoPhaseSpeedOfSound, UnknownCodesUseTheDensityDerivatives) {
  for (int model : {0, 7, -1}) {
    CachePtr cache = makeTwoPhase(0.5);
    Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(model, cache.get());
    const KorvellaFullState& s = cache->state;
    EXPECT_DOUBLE_EQ(s.w, std::sqrt(1.0 / (s.drhodp_hxi + s.drhodh_pxi / s.d)));
  }
  CachePtr henry = makeTwoPhase(0.5), tangren = makeTwoPhase(0.5);
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(2, henry.get());
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(4, tangren.get());
  EXPECT_GT(henry->state.w, 0.0);
  EXPECT_GT(tangren->state.w, 0.0);
}

TEST(TwoPhaseViscosity, LimitsAndEqualPhaseViscosities) {
  // The range also takes in -1 and 7, codes without a mixing rule in these tests; they must keep
  // the same limits.
  for (int model = -1; model <= 7; ++model) {
    SCOPED_TRACE(model);
    CachePtr liquid = makeTwoPhase(0.0);
    Korvella_CVLEFluidModel_computeTwoPhaseViscosity(model, liquid.get());
    EXPECT_NEAR(liquid->state.eta, 1e-3, 1e-15);
    EXPECT_NEAR(liquid->nu, 1e-3 / 1000.0, 1e-18);
    CachePtr vapour = makeTwoPhase(1.0);
    Korvella_CVLEFluidModel_computeTwoPhaseViscosity(model, vapour.get());
    EXPECT_NEAR(vapour->state.eta, 1.8e-5, 1e-17);

    CachePtr equal = makeTwoPhase(0.4);
    equal->state_liq.eta = equal->state_vap.eta = 2e-5;
    Korvella_CVLEFluidModel_computeTwoPhaseViscosity(model, equal.get());
    // The mass-weighted kinematic viscosity of model 0 scales with the density
    // ratio; model 3 weights by volume and so returns the phase value at the
    // homogeneous density.
    if (model == 0)
      EXPECT_GT(std::fabs(equal->state.eta - 2e-5), 1e-7);
    else
      EXPECT_NEAR(equal->state.eta, 2e-5, 1e-18);
  }
}

TEST(TwoPhaseViscosity, MixingRulesAtHalfQuality) {
  struct Case {
    int model;
    double eta;
  };
  const double el = 1e-3, ev = 1.8e-5, q = 0.5;
  const double me1 = el * (2 * el + ev - 2 * (el - ev) * q) / (2 * el + ev + (el - ev) * q);
  // The first formula with the phases swapped, so q stands for the liquid share here: q = 0 yields
  // ev. At 0.5 both shares are equal and one q serves; another quality would need 1 - q.
  const double me2 = ev * (2 * ev + el - 2 * (ev - el) * q) / (2 * ev + el + (ev - el) * q);
  // In numbers, models 1, 2, 4, 5 and 6 should give about 3.54e-5, 5.09e-4, 4.13e-4, 6.66e-5 and
  // 2.40e-4, far enough apart to expose swapped codes.
  const Case cases[] = {{1, 1.0 / (0.5 / el + 0.5 / ev)},
                        {2, 0.5 * (el + ev)},
                        {4, me1},
                        {5, me2},
                        {6, 0.5 * (me1 + me2)}};
  for (const Case& c : cases) {
    CachePtr cache = makeTwoPhase(q);
    Korvella_CVLEFluidModel_computeTwoPhaseViscosity(c.model, cache.get());
    EXPECT_NEAR(cache->state.eta, c.eta, 1e-12 * c.eta) << "model " << c.model;
    EXPECT_DOUBLE_EQ(cache->nu, cache->state.eta / cache->state.d);
  }
}

}  // namespace
