// Media whose bubble and dew temperatures differ at one pressure (pseudo-pure
// blends, refrigerant-oil solutions) have T rising along h at constant p
// inside the dome, and each phase follows its own line as p moves. Their
// two-phase time derivatives are the rates of their own values: difference
// quotients of the values along each input, on the inner side of a line for
// a state right beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "cached_members.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"

namespace {

using korvella::test::kDTxi;
using korvella::test::kPhxi;
using korvella::test::kPsxi;
using korvella::test::kPTxi;
using Member = korvella::test::CachedMember;

struct Medium {
  const char* name;
  int nc;
  double xi;
  double pLow, pHigh;
};

const Medium kMedia[] = {
    {"Korvella.R407CPPF", 1, 0.0, 2e5, 2.5e6},
    {"Korvella.R410APPF", 1, 0.0, 3e5, 3e6},
    {"KORVELLA.OIL_THOME|KORVELLA.R134A", 2, 0.1, 2e5, 1.5e6},
    // Curve arrays of blends: one component, two lines.
    {"VivadidaZA.R407C", 1, 0.0, 2e5, 2.5e6},
    {"VivadidaZA.R410A", 1, 0.0, 3e5, 3e6},
};

class GlideRates : public korvella::test::OwnDataFolderSuite {};

struct Object {
  void* handle;
  const double* xi;
  double fractions[1];
  explicit Object(const Medium& m) : fractions{m.xi} {
    xi = m.nc > 1 ? fractions : nullptr;
    handle = Korvella_VLEFluid_createExternalObject(m.name, 0, xi, m.nc, "glide rates");
  }
  ~Object() { Korvella_VLEFluid_destroyExternalObject(handle); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

struct Phases {
  double hl, hv, sl, sv;
};

Phases phasesAt(double p, const Object& o) {
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
  Korvella_VLEFluid_saturationProperties_pxi(p, o.xi, o.handle, &dl, &hl, &pl, &sl, &Tl, &dv, &hv,
                                             &pv, &sv, &Tv);
  return {hl, hv, sl, sv};
}

// Each member's rate along each input alone against the central difference
// quotient of its value, the step 3e-5 of the input's scale.
void expectRatesOfValues(const Member (&members)[3], double a, double b, double aScale,
                         double bScale, const Object& o, const std::string& where,
                         double tolerance = 1e-4) {
  const double e = 3e-5;
  for (const Member& m : members)
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(where + " " + m.name + (k == 0 ? " by the first input" : " by the second"));
      const double da = k == 0 ? aScale : 0.0, db = k == 1 ? bScale : 0.0;
      const double rate = m.rate(a, b, o.xi, da, db, nullptr, o.handle);
      const double difference = (m.value(a + e * da, b + e * db, o.xi, o.handle) -
                                 m.value(a - e * da, b - e * db, o.xi, o.handle)) /
                                (2 * e);
      EXPECT_NEAR(rate, difference, tolerance * std::fabs(difference));
    }
}

// Before, these rates took T along one line by Clapeyron (no change with h at
// constant p) and the one-phase identities in s: R407C's rates missed the
// quotients of its values in every two-phase state, most by over 1 %.
TEST_F(GlideRates, TwoPhaseRatesAreThoseOfTheValues) {
  for (const Medium& medium : kMedia) {
    Object o(medium);
    ASSERT_NE(o.handle, nullptr) << medium.name;
    for (double t : {0.0, 0.5, 1.0}) {
      const double p = medium.pLow * std::pow(medium.pHigh / medium.pLow, t);
      const Phases ph = phasesAt(p, o);
      for (double q : {0.2, 0.7}) {
        const std::string where = std::string(medium.name) + " p = " + std::to_string(p) +
                                  " Pa, q = " + std::to_string(q);
        const double h = ph.hl + q * (ph.hv - ph.hl), s = ph.sl + q * (ph.sv - ph.sl);
        expectRatesOfValues(kPhxi, p, h, p, ph.hv - ph.hl, o, where + " (p, h)");
        expectRatesOfValues(kPsxi, p, s, p, ph.sv - ph.sl, o, where + " (p, s)");
        // The (d, T) state of the (p, h) state.
        const double d = Korvella_VLEFluid_Cached_density_phxi(p, h, o.xi, o.handle);
        const double T = Korvella_VLEFluid_Cached_temperature_phxi(p, h, o.xi, o.handle);
        expectRatesOfValues(kDTxi, d, T, d, 1.0, o, where + " (d, T)");
      }
    }
  }
}

// A (p, T) state inside the glide is one of the dome: T fixes h along the
// isobar. Before, its rates took the one-phase identities in the phases' cp
// and beta: water-ammonia's dh/dT at 1 MPa came out as 3.5e3 J/(kg K) where
// its enthalpies rise by 2.3e4 J/(kg K), and every rate of the Helmholtz
// blends, the oil solution and water-ammonia missed its values' quotients
// (the curve arrays keep slopes of their own).
TEST_F(GlideRates, TwoPhaseRatesAtPressureAndTemperatureAreThoseOfTheValues) {
  const char* folder = nullptr;
  ASSERT_EQ(Korvella_getDataPath(&folder), 0);
  std::filesystem::copy_file(
      std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "KorvellaDataPath" / "AmWa.dat",
      std::filesystem::path(folder) / "AmWa.dat", std::filesystem::copy_options::overwrite_existing);
  const Medium withAmmonia = {"Korvella.Water|Korvella.Ammonia", 2, 0.5, 5e5, 3e6};
  const Medium* media[] = {&kMedia[0], &kMedia[1], &kMedia[2], &kMedia[3], &kMedia[4], &withAmmonia};
  for (const Medium* medium : media) {
    Object o(*medium);
    ASSERT_NE(o.handle, nullptr) << medium->name;
    for (double t : {0.0, 0.5, 1.0}) {
      const double p = medium->pLow * std::pow(medium->pHigh / medium->pLow, t);
      const Phases ph = phasesAt(p, o);
      // The oil solution's T barely leaves the bubble line below the middle
      // of its h range, too close for the quotient's step.
      for (double q : {0.5, 0.8}) {
        const std::string where = std::string(medium->name) + " p = " + std::to_string(p) +
                                  " Pa, q = " + std::to_string(q);
        const double T =
            Korvella_VLEFluid_Cached_temperature_phxi(p, ph.hl + q * (ph.hv - ph.hl), o.xi, o.handle);
        // The rate by p at constant T is the difference of two glide slopes
        // (each a quotient over 1e-5 of p), which costs some digits.
        expectRatesOfValues(kPTxi, p, T, p, 1.0, o, where + " (p, T)", 1e-3);
      }
    }
  }
}

// The Cavestri solution computes no beta or kappa in its two-phase states,
// and a cubic mixture none there either; its glide's rates read neither. A
// check that asked for every slope refused them all: -1 for each of the 36
// rates below, where they are the quotients of the values.
TEST_F(GlideRates, RatesThatReadOnlyTheSlopesTheMediumHasAreAnswered) {
  const Medium cavestri = {"KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF", 2, 0.05, 3e5, 3e5};
  Object oil(cavestri);
  ASSERT_NE(oil.handle, nullptr);
  const double p = 3e5;
  for (double T : {290.0, 330.0}) {
    const std::string where = "Cavestri, T = " + std::to_string(T);
    const double h = Korvella_VLEFluid_Cached_specificEnthalpy_pTxi(p, T, oil.xi, oil.handle);
    int phase = -1;
    Korvella_VLEFluid_Cached_phase_phxi(p, h, oil.xi, oil.handle, &phase);
    ASSERT_EQ(phase, 1) << where;
    expectRatesOfValues(kPTxi, p, T, p, 1.0, oil, where + " (p, T)", 1e-3);
    expectRatesOfValues(kPhxi, p, h, p, 1e3, oil, where + " (p, h)");
  }
  const Medium cubic = {"VDIWA2006.Nitrogen|VDIWA2006.Oxygen", 2, 0.5, 5e5, 5e5};
  Object air(cubic);
  ASSERT_NE(air.handle, nullptr);
  const Phases ph = phasesAt(5e5, air);
  const double h = ph.hl + 0.5 * (ph.hv - ph.hl), s = ph.sl + 0.5 * (ph.sv - ph.sl);
  expectRatesOfValues(kPhxi, 5e5, h, 5e5, 0.1 * (ph.hv - ph.hl), air, "cubic (p, h)");
  // The cubic (p, s) states hold h to about 1e-9 of it, which a slope over
  // 1e-5 of p turns into 1e-3 of the rate.
  expectRatesOfValues(kPsxi, 5e5, s, 5e5, 0.1 * (ph.sv - ph.sl), air, "cubic (p, s)", 2e-3);
}

// A state closer to a line than a difference quotient's step reaches: a
// quotient across the line would mix the one-phase slope into the
// two-phase one (the liquid's dT/dh at constant p is some twenty times the
// glide's). The rates are the one-sided quotients of the inner side.
TEST_F(GlideRates, RatesBesideALineAreThoseOfTheInnerSide) {
  Object o(kMedia[0]);
  ASSERT_NE(o.handle, nullptr);
  const double p = 1e6;
  const Phases ph = phasesAt(p, o);
  const double span = ph.hv - ph.hl;
  for (double q : {1e-7, 1 - 1e-7}) {
    const double h = ph.hl + q * span;
    int phase = -1;
    Korvella_VLEFluid_Cached_phase_phxi(p, h, o.xi, o.handle, &phase);
    ASSERT_EQ(phase, 1) << q;
    // Inward in h; in p whichever way keeps the state in the dome.
    const double dh = (q < 0.5 ? 1e-8 : -1e-8) * span;
    double dp = 0.02;
    Korvella_VLEFluid_Cached_phase_phxi(p + dp, h, o.xi, o.handle, &phase);
    if (phase != 1) dp = -dp;
    for (const Member& m : kPhxi)
      for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(std::string(m.name) +
                     (q < 0.5 ? " beside the bubble line" : " beside the dew line") +
                     (k == 0 ? " by p" : " by h"));
        const double ap = k == 0 ? dp : 0.0, ah = k == 1 ? dh : 0.0;
        const double rate = m.rate(p, h, o.xi, ap, ah, nullptr, o.handle);
        const double difference = m.value(p + ap, h + ah, o.xi, o.handle) -
                                  m.value(p, h, o.xi, o.handle);
        EXPECT_NEAR(rate, difference, 1e-4 * std::fabs(difference));
      }
  }
}

}  // namespace
