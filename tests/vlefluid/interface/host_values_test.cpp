// What a block call hands out is a number a host can use or -1 with a
// message: states where a model left a record unwritten, a value not a
// number, an infinity or a never-computed marker in a composition row once
// reached the host as such. The models behind three of the states below
// have since been mended and answer numbers there (or fail with their own
// message); the states stay, as calls whose outputs must all be usable.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cached_members.h"
#include "interface_fixture.h"

namespace korvella::test {
namespace {

using HostValuesTest = InterfaceTest;

struct Case {
  const char* medium;
  int nc;
  double xi;
  double p, h;
  // The call; out[k] is an output the model does not compute (k -1: none).
  std::function<void(double, double, const double*, void*, double*)> call;
  int k;
  // What the message on out[k] says.
  const char* why = "does not compute this value";
};

const Case kCases[] = {
    {"VDIWA2006.Nitrogen", 1, 0, 1.19621e7, 349554,  // a liquid's beta once read from an unwritten record
     [](double p, double h, const double* xi, void* o, double* out) {
       Korvella_VLEFluid_VLEAdditionalProperties_phxi(p, h, xi, o, &out[0], &out[1], &out[2], &out[3], &out[4],
                                                       &out[5]);
     },
     -1},
    {"Korvella.ParaHydrogen|Korvella.OrthoHydrogen", 2, 0.3, 5.79587e6, 469879,  // Prandtl of a liquid: infinite
     [](double p, double h, const double* xi, void* o, double* out) {
       Korvella_VLEFluid_VLETransportProperties_phxi(p, h, xi, o, &out[0], &out[1], &out[2], &out[3], &out[4],
                                                      &out[5]);
     },
     0},
    // Below the critical pressure the liquid's two missing values, equal
    // markers, once cancelled to a Prandtl number equal to its cp.
    {"Korvella.ParaHydrogen|Korvella.OrthoHydrogen", 2, 0.3, 333592, 418978,
     [](double p, double h, const double* xi, void* o, double* out) {
       Korvella_VLEFluid_VLETransportProperties_phxi(p, h, xi, o, &out[0], &out[1], &out[2], &out[3], &out[4],
                                                      &out[5]);
     },
     0},
    {"KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF", 2, 0.2, 3.22878e6, 208939,  // no speed of sound, said once
     [](double p, double h, const double* xi, void* o, double* out) {
       Korvella_VLEFluid_additionalProperties_phxi(p, h, xi, o, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5],
                                                   &out[6], &out[7], &out[8], &out[9]);
     },
     8, "no speed of sound"},
    {"KORVELLA.WATER|KORVELLA.ZEOLITH13X", 2, 0.1, 3.29144e6, 263126,  // cv once NaN: now no state
     [](double p, double h, const double* xi, void* o, double* out) {
       Korvella_VLEFluid_additionalProperties_phxi(p, h, xi, o, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5],
                                                   &out[6], &out[7], &out[8], &out[9]);
     },
     -1},
};

TEST_F(HostValuesTest, BlockOutputsAreNumbersOrMinusOneWithAMessage) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.medium);
    const double xi[1] = {c.xi};
    const double* x = c.nc > 1 ? xi : nullptr;
    void* o = make(c.medium, c.nc, x);
    ASSERT_NE(o, nullptr);
    clearRecordedMessages();
    double out[10];
    for (double& v : out) v = 0;
    c.call(c.p, c.h, x, o, out);
    for (double v : out) {
      EXPECT_LT(std::fabs(v), 1e290);
      if (v == -1.0) {
        EXPECT_FALSE(recordedTexts().empty());
      }
    }
    if (c.k < 0) continue;
    EXPECT_EQ(out[c.k], -1.0);
    EXPECT_TRUE(messageContains(c.why));
  }
}

// A fluid without a surface-tension correlation answered -1e-6 N/m, the
// correlation's "none" scaled like a value; and a published sum that dips
// below zero just under its critical temperature (sulfur hexafluoride's,
// Mulero et al. 2012) answered a negative surface tension.
TEST_F(HostValuesTest, SurfaceTensionIsANumberOrMinusOneWithAMessage) {
  void* none = make("Korvella.R1233ZDE");
  clearRecordedMessages();
  for (double T : {300.0, 310.0})
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_surfaceTension_pTxi(2e6, T, nullptr, none), -1.0);
  EXPECT_EQ(recordedTexts().size(), 1u);
  EXPECT_TRUE(messageContains("no surface-tension correlation"));

  void* sf6 = make("Korvella.SULFURHEXAFLUORIDE");
  auto published = [](double T) {
    const double x = 1 - T / 318.723;
    return 0.0538 * std::pow(x, 1.271) - 4.064e-5 * std::pow(x, 0.2116);
  };
  for (double T : {255.0, 300.0, 318.0}) {
    SCOPED_TRACE(T);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_surfaceTension_pTxi(4e6, T, nullptr, sf6), published(T),
                1e-9 * published(T));
  }
  ASSERT_LT(published(318.4), 0.0);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_surfaceTension_pTxi(4e6, 318.4, nullptr, sf6), 0.0);

  // Fluids without viscosity and conductivity forms answered 1e-20 N/m
  // although their records carry the published correlation (Mulero et al.
  // 2012; heavy water: IAPWS 1994).
  const struct {
    const char* name;
    double T, p, Tc;
    std::vector<double> a, n;
  } correlations[] = {
      {"Korvella.HELIUM", 4.0, 2e5, 5.1953, {0.0004656, 0.001889, -0.002006}, {1.04, 2.468, 2.661}},
      {"Korvella.R113", 350.0, 1e6, 487.21, {0.0556}, {1.24}},
      {"Korvella.HEAVYWATER", 400.0, 1e6, 643.847, {0.238, -0.152082}, {1.25, 2.25}},
  };
  for (const auto& c : correlations) {
    SCOPED_TRACE(c.name);
    void* o = make(c.name);
    double sigma = 0;
    for (size_t i = 0; i < c.a.size(); ++i) sigma += c.a[i] * std::pow(1 - c.T / c.Tc, c.n[i]);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_surfaceTension_pTxi(c.p, c.T, nullptr, o), sigma, 1e-9 * sigma);
  }
  // An oil solution answers its refrigerant's, also where that has no
  // transport forms.
  const double oil[1] = {0.1};
  void* solution = make("KORVELLA.OIL_THOME|KORVELLA.R113", 2, oil);
  const double sigmaR113 = 0.0556 * std::pow(1 - 300.0 / 487.21, 1.24);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_surfaceTension_pTxi(5e5, 300.0, oil, solution), sigmaR113,
              1e-9 * sigmaR113);
}

// A time derivative reads some of the state's cp, beta, kappa and density
// slopes. The Cavestri solution computes no beta or kappa in most of its
// states, and every rate there was -1 without a word: a host saw a failure
// that nothing explained. A rate is a number, or -1 with one message.
TEST_F(HostValuesTest, CachedRatesAreNumbersOrMinusOneWithAMessage) {
  const double xi[1] = {0.05};
  void* o = make("KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF", 2, xi);
  ASSERT_NE(o, nullptr);
  const double p = 3e5;
  for (double T : {250.0, 290.0, 330.0}) {
    const double h = Korvella_VLEFluid_Cached_specificEnthalpy_pTxi(p, T, xi, o);
    ASSERT_GT(h, 0.0) << T;
    const double rates[] = {1.0, 0.0};
    for (const auto* members : {&kPTxi, &kPhxi})
      for (const CachedMember& m : *members) {
        const double b = members == &kPTxi ? T : h;
        SCOPED_TRACE(std::string(m.name) + " at T = " + std::to_string(T));
        clearRecordedMessages();
        const double v = m.rate(p, b, xi, rates[0], rates[1], nullptr, o);
        EXPECT_LT(std::fabs(v), 1e290);
        if (v == -1.0) {
          EXPECT_EQ(recordedTexts().size(), 1u);
          EXPECT_TRUE(messageContains("does not compute this value"));
        }
      }
  }
}

}  // namespace
}  // namespace korvella::test
