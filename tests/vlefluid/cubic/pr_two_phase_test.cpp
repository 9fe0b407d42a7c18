// Two-phase states of the cubic equations: (p, h) grids across the dome for a
// pure fluid and a mixture through objects and by name, the inverse pairs,
// the phase records, and the two-phase derivatives against differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"
#include "vlefluid/cubic/cubic_object.h"

using korvella::test::Object;

namespace {

const char* const kCO2 = "KORVELLAXTR.CARBON_DIOXIDE";
const char* const kMix = "KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN";
const double kXi[1] = {0.7};

struct Case {
  const char* name;
  int nc;
  std::vector<double> pressures;
};
// The mixture's bubble point lies far below the 200 K where its components'
// data start; from about 1.2 MPa on the iteration finds none, and its states
// fail: the grid also runs there to see them fail cleanly.
const Case kCases[] = {{kCO2, 1, {0.5e6, 1e6, 2e6, 4e6, 6e6}}, {kMix, 2, {0.5e6, 0.8e6, 1e6, 2e6, 6e6}}};

double relative(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

TEST(CubicTwoPhase, PressureEnthalpyGridAcrossTheDome) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Object o(c.name, {0.7}, c.nc, 0), inv(c.name, {0.7}, c.nc, 0), probe(c.name, {0.7}, c.nc, 8);
    ASSERT_TRUE(o.handle && inv.handle && probe.handle);
    int twoPhase = 0;
    for (double p : c.pressures) {
      SCOPED_TRACE(p);
      // The enthalpies of 200 K and 350 K; from an object without saturation
      // work where the mixture's saturation fails.
      double h0 = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, 200.0, kXi, o.handle);
      if (h0 == -1.0) h0 = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, 200.0, kXi, probe.handle);
      const double h1 = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, 350.0, kXi, probe.handle);
      ASSERT_LT(h0, h1);
      for (int k = 0; k <= 40; ++k) {
        const double h = h0 + (h1 - h0) * k / 40.0;
        SCOPED_TRACE(h);
        korvella::test::clearRecordedMessages();
        double d = 0, s = 0, T = 0;
        Korvella_VLEFluid_properties_phxi(p, h, kXi, o.handle, &d, &s, &T);
        const double byName = Korvella_VLEFluidFunctions_density_phxi(p, h, kXi, c.name, c.nc);
        if (d == -1.0) {
          EXPECT_EQ(s, -1.0);
          EXPECT_EQ(T, -1.0);
          EXPECT_EQ(byName, -1.0);
          EXPECT_FALSE(korvella::test::recordedMessages().empty());
          continue;
        }
        ASSERT_TRUE(std::isfinite(d) && std::isfinite(s) && std::isfinite(T));
        EXPECT_LT(relative(byName, d), 1e-8);
        const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, kXi, o.handle);
        ASSERT_GE(q, 0.0);
        ASSERT_LE(q, 1.0);
        const bool inside = q > 0.0 && q < 1.0;
        twoPhase += inside;
        double d3, h3, T3;
        Korvella_VLEFluid_properties_psxi(p, s, kXi, inv.handle, &d3, &h3, &T3);
        EXPECT_LT(relative(h3, h), 1e-8);
        EXPECT_LT(relative(T3, T), 1e-8);
        EXPECT_LT(relative(d3, d), 1e-8);
        // A pure fluid's two-phase states share one temperature.
        if (!(inside && c.nc == 1)) {
          double d2, h2, s2;
          Korvella_VLEFluid_properties_pTxi(p, T, kXi, inv.handle, &d2, &h2, &s2);
          EXPECT_LT(relative(h2, h), 1e-8);
          EXPECT_LT(relative(d2, d), 1e-8);
          EXPECT_LT(relative(s2, s), 1e-8);
        }
      }
    }
    EXPECT_GT(twoPhase, c.nc == 1 ? 30 : 3);
  }
}

// q is 0 at the bubble and 1 at the dew enthalpy, and d and T have no step
// there: a state just outside and one just inside differ by the small change.
// The mixture's bubble line lies near 85 K, below the 200 K where its
// components' data start, so only its dew line is in range.
TEST(CubicTwoPhase, BubbleAndDewLinesAreContinuous) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Object o(c.name, {0.7}, c.nc, 0);
    ASSERT_TRUE(o.handle);
    for (double p : {0.5e6, 1e6, 3e6}) {
      if (c.nc > 1 && p > 1e6) continue;
      SCOPED_TRACE(p);
      const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, kXi, o.handle);
      const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, kXi, o.handle);
      const double db = Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(p, kXi, o.handle);
      const double dd = Korvella_VLEFluidObjectFunctions_dewDensity_pxi(p, kXi, o.handle);
      ASSERT_LT(hb, hd);
      std::vector<std::pair<double, double>> lines = {{hd, dd}};
      if (c.nc == 1) {
        EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, hb, kXi, o.handle), 0.0);
        lines.push_back({hb, db});
      }
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, hd, kXi, o.handle), 1.0);
      const double dh = 1e-3;
      for (const auto& [hLine, dLine] : lines) {
        const double below = Korvella_VLEFluidObjectFunctions_density_phxi(p, hLine - dh, kXi, o.handle);
        const double Tbelow = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, hLine - dh, kXi, o.handle);
        const double above = Korvella_VLEFluidObjectFunctions_density_phxi(p, hLine + dh, kXi, o.handle);
        const double Tabove = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, hLine + dh, kXi, o.handle);
        EXPECT_NEAR(below, dLine, 1e-5 * dLine);
        EXPECT_NEAR(above, dLine, 1e-5 * dLine);
        EXPECT_NEAR(Tbelow, Tabove, 1e-4);
      }
    }
  }
}

struct Records {
  double dl, hl, pl, sl, Tl, xil[2], dv, hv, pv, sv, Tv, xiv[2];
};
Records recordsOf(double p, double h, void* object, const double* xi = kXi) {
  Records r{};
  Korvella_VLEFluid_VLEProperties_phxi(p, h, xi, object, &r.dl, &r.hl, &r.pl, &r.sl, &r.Tl, r.xil, &r.dv, &r.hv,
                                       &r.pv, &r.sv, &r.Tv, r.xiv);
  return r;
}

TEST(CubicTwoPhase, PhaseRecordsOutsideTheDomeAndAboveTheCricondenbar) {
  Object o(kMix, {0.7}, 2, 0);
  ASSERT_TRUE(o.handle);
  const double p = 1e6;
  const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, kXi, o.handle);
  ASSERT_GT(Td, 0.0);
  // Superheated vapour: the dew-point vapour of the feed and the first drop,
  // richer in carbon dioxide, both at the dew temperature.
  const double hVapour = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, 300.0, kXi, o.handle);
  Records r = recordsOf(p, hVapour, o.handle);
  EXPECT_DOUBLE_EQ(r.Tv, Td);
  EXPECT_DOUBLE_EQ(r.Tl, Td);
  EXPECT_NEAR(r.xiv[0], kXi[0], 1e-12);
  EXPECT_GT(r.xil[0], kXi[0]);
  EXPECT_DOUBLE_EQ(r.hv, Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, kXi, o.handle));
  EXPECT_GT(r.dl, 10 * r.dv);
  // Subcooled liquid: the bubble-point liquid and the first bubble, richer in
  // nitrogen. This feed's liquid at 1 MPa parts into two liquids where the
  // equation's bubble point lies, and it has none there; 97 % CO2 at 3 MPa
  // has one (163.857 K by the independent solution).
  const double pLiquid = 3e6, xiLiquid[1] = {0.97};
  Object liquid(kMix, {xiLiquid[0]}, 2, 0);
  ASSERT_TRUE(liquid.handle);
  const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(pLiquid, xiLiquid, liquid.handle);
  EXPECT_NEAR(Tb, 163.856759368, 1e-6);
  const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(pLiquid, xiLiquid, liquid.handle);
  r = recordsOf(pLiquid, hb - 1000.0, liquid.handle, xiLiquid);
  EXPECT_DOUBLE_EQ(r.Tl, Tb);
  EXPECT_DOUBLE_EQ(r.Tv, Tb);
  EXPECT_NEAR(r.xil[0], xiLiquid[0], 1e-12);
  EXPECT_LT(r.xiv[0], xiLiquid[0]);
  EXPECT_DOUBLE_EQ(r.hl, hb);
  // Above the pseudo-critical pressure (the mass-weighted critical pressures)
  // both records are the cricondenbar state.
  const double pAbove = 7e6;
  const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(pAbove, 320.0, kXi, o.handle);
  r = recordsOf(pAbove, h, o.handle);
  const double Tccb = 0.7 * 304.1282 + 0.3 * 126.192;
  for (double T : {r.Tl, r.Tv}) EXPECT_NEAR(T, Tccb, 1e-9);
  EXPECT_EQ(r.dl, r.dv);
  EXPECT_EQ(r.hl, r.hv);
  EXPECT_NEAR(r.xil[0], kXi[0], 1e-12);
  EXPECT_NEAR(r.xiv[0], kXi[0], 1e-12);
}

// The (p, T) state of an object, with its vapour share.
double stateAndShare(double p, double T, const double* xi, void* object, double* d, double* h, double* s) {
  Korvella_VLEFluid_properties_pTxi(p, T, xi, object, d, h, s);
  return Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, xi, object);
}

struct Derivatives {
  double q, cp, cv, beta, kappa, drhodp, drhodh, drhodxi[2] = {0, 0}, w, gamma;
};
Derivatives derivativesOf(double p, double h, const double* xi, void* object) {
  Derivatives r{};
  Korvella_VLEFluid_additionalProperties_phxi(p, h, xi, object, &r.q, &r.cp, &r.cv, &r.beta, &r.kappa, &r.drhodp,
                                              &r.drhodh, r.drhodxi, &r.w, &r.gamma);
  return r;
}

TEST(CubicTwoPhase, PureFluidDerivativesAgainstDifferences) {
  Object o(kCO2, {}, 1, 0), other(kCO2, {}, 1, 0);
  ASSERT_TRUE(o.handle && other.handle);
  for (double p : {1e6, 4e6}) {
    const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, o.handle);
    const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, o.handle);
    for (double q : {0.2, 0.7}) {
      SCOPED_TRACE(p + q);
      const double h = hb + q * (hd - hb);
      const Derivatives r = derivativesOf(p, h, nullptr, o.handle);
      EXPECT_NEAR(r.q, q, 1e-9);
      auto d = [&](double pp, double hh) {
        return Korvella_VLEFluidObjectFunctions_density_phxi(pp, hh, nullptr, other.handle);
      };
      const double dp = 10.0, dh = 10.0;
      EXPECT_NEAR(r.drhodp, (d(p + dp, h) - d(p - dp, h)) / (2 * dp), 1e-4 * std::fabs(r.drhodp));
      EXPECT_NEAR(r.drhodh, (d(p, h + dh) - d(p, h - dh)) / (2 * dh), 1e-4 * std::fabs(r.drhodh));
      // cv = du/dT at constant density.
      double dens, s, T;
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, o.handle, &dens, &s, &T);
      auto u = [&](double TT) {
        double hh, pp, ss;
        Korvella_VLEFluid_properties_dTxi(dens, TT, nullptr, other.handle, &hh, &pp, &ss);
        return hh - pp / dens;
      };
      const double dT = 1e-3;
      const double cv = (u(T + dT) - u(T - dT)) / (2 * dT);
      EXPECT_NEAR(r.cv, cv, 1e-4 * cv);
      EXPECT_GT(r.w, 0.0);
      int counter = -1;
      Korvella_VLEFluid_getPerformanceCounter_n(1, o.handle, &counter);
      EXPECT_EQ(counter, 0);
    }
  }
}

TEST(CubicTwoPhase, MixtureDerivativesAgainstDifferences) {
  Object o(kMix, {0.7}, 2, 0), other(kMix, {0.7}, 2, 0);
  ASSERT_TRUE(o.handle && other.handle);
  // Two-phase states from 200 K, where the components' data start, to the
  // dew point near 219 K.
  const double p = 1e6;
  for (double T0 : {202.0, 210.0, 217.0}) {
    // On the other object, so that o meets each (p, h) fresh.
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T0, kXi, other.handle);
    SCOPED_TRACE(T0);
    const Derivatives r = derivativesOf(p, h, kXi, o.handle);
    ASSERT_GT(r.q, 0.0);
    ASSERT_LT(r.q, 1.0);
    auto d = [&](double pp, double hh, double x0) {
      const double xi[1] = {x0};
      return Korvella_VLEFluidObjectFunctions_density_phxi(pp, hh, xi, other.handle);
    };
    const double dp = 10.0, dh = 100.0, dx = 1e-5;
    EXPECT_NEAR(r.drhodp, (d(p + dp, h, kXi[0]) - d(p - dp, h, kXi[0])) / (2 * dp), 2e-2 * std::fabs(r.drhodp));
    EXPECT_NEAR(r.drhodh, (d(p, h + dh, kXi[0]) - d(p, h - dh, kXi[0])) / (2 * dh), 2e-2 * std::fabs(r.drhodh));
    const double ddx = (d(p, h, kXi[0] + dx) - d(p, h, kXi[0] - dx)) / (2 * dx);
    EXPECT_NEAR(r.drhodxi[0], ddx, 2e-2 * std::fabs(ddx));
    EXPECT_EQ(r.cv, -1.0);
    EXPECT_EQ(r.beta, -1.0);
    EXPECT_EQ(r.kappa, -1.0);
    EXPECT_GT(r.w, 0.0);
    int counters[2] = {-1, -1};
    Korvella_VLEFluid_getPerformanceCounter_n(1, o.handle, &counters[0]);
    Korvella_VLEFluid_getPerformanceCounter_n(2, o.handle, &counters[1]);
    EXPECT_EQ(counters[0], 0);
    EXPECT_EQ(counters[1], 0);
    // The same state by (p, T) and by (p, s) has no derivatives.
    double dens, s, T;
    Korvella_VLEFluid_properties_phxi(p, h, kXi, o.handle, &dens, &s, &T);
    double q, cp, cv, beta, kappa, drhodp, drhodh, drhodxi[2] = {0, 0}, w, gamma;
    Korvella_VLEFluid_additionalProperties_pTxi(p, T, kXi, other.handle, &q, &cp, &cv, &beta, &kappa, &drhodp,
                                                &drhodh, drhodxi, &w, &gamma);
    EXPECT_NEAR(q, r.q, 1e-8);
    for (double v : {drhodp, drhodh, cv, kappa}) EXPECT_EQ(v, -1.0);
    Korvella_VLEFluid_additionalProperties_psxi(p, s, kXi, other.handle, &q, &cp, &cv, &beta, &kappa, &drhodp,
                                                &drhodh, drhodxi, &w, &gamma);
    EXPECT_NEAR(q, r.q, 1e-8);
    for (double v : {drhodp, drhodh, cv, kappa}) EXPECT_EQ(v, -1.0);
  }
}

// The density's change with the mass fraction of each component n at
// constant p and h, against central differences of the (p, h) density: a
// host gives the first nc - 1 fractions, the last balances them. The block
// and the indexed getter give one value; the last component's raise, which
// balances itself, changes nothing (it read -2050 kg/m3 in the liquid of
// the binary below, the change at a composition summing to more than one).
TEST(CubicDerivatives, DensityByEachMassFractionAgainstDifferences) {
  struct Case {
    const char* name;
    std::vector<double> xi;  // the first nc - 1
    double p, h;
    bool split;
    double tolerance;  // relative; differences of flashes in a split
  };
  const char* const kTernary = "KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN|KORVELLAXTR.METHANE";
  const Case cases[] = {
      {kMix, {0.3}, 5e6, 400e3, false, 1e-5},  // gas
      // A liquid rich in CO2: with 30 % CO2 the equation parts every liquid
      // into a nitrogen-rich and a CO2-rich phase, up to 30 MPa.
      {kMix, {0.98}, 1e7, 100e3, false, 1e-5},  // liquid
      {kMix, {0.7}, 1e6, 330e3, true, 2e-2},
      // 243 K: at 400e3 J/kg (199 K) the gas parts off a liquid of 89 % CO2.
      {kTernary, {0.3, 0.5}, 5e6, 480e3, false, 1e-5},
      {kTernary, {0.6, 0.1}, 1e7, 100e3, false, 1e-5},
  };
  for (const Case& c : cases) {
    const int nc = static_cast<int>(c.xi.size()) + 1;
    SCOPED_TRACE(std::string(c.name) + " h=" + std::to_string(c.h));
    std::vector<double> start = c.xi;
    Object o(c.name, start, nc, 0), other(c.name, start, nc, 0);
    ASSERT_TRUE(o.handle && other.handle);
    double q, cp, cv, beta, kappa, drhodp, drhodh, w, gamma;
    std::vector<double> block(nc, -7.0);
    Korvella_VLEFluid_additionalProperties_phxi(c.p, c.h, c.xi.data(), o.handle, &q, &cp, &cv, &beta, &kappa,
                                                &drhodp, &drhodh, block.data(), &w, &gamma);
    ASSERT_GT(Korvella_VLEFluidObjectFunctions_density_phxi(c.p, c.h, c.xi.data(), o.handle), 0.0);
    ASSERT_EQ(q > 0.0 && q < 1.0, c.split);
    for (int n = 0; n < nc; ++n) {
      SCOPED_TRACE(n);
      const double* xi = c.xi.data();
      const double getter =
          Korvella_VLEFluidObjectFunctions_densityDerivativeWRTmassFraction_phxin(c.p, c.h, xi, n, o.handle);
      const double byName =
          Korvella_VLEFluidFunctions_densityDerivativeWRTmassFraction_phxin(c.p, c.h, c.xi.data(), n, c.name, nc);
      EXPECT_NEAR(byName, getter, 1e-6 * std::max(1.0, std::fabs(getter)));
      // The (p, T) pair reaches the same one-phase state and has its derivatives
      // (it once left them -1 without a word); a split by (p, T) leaves them all
      // uncomputed alike.
      const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(c.p, c.h, c.xi.data(), o.handle);
      const double byPT =
          Korvella_VLEFluidObjectFunctions_densityDerivativeWRTmassFraction_pTxin(c.p, T, c.xi.data(), n, other.handle);
      if (c.split)
        EXPECT_EQ(byPT, Korvella_VLEFluidObjectFunctions_densityDerivativeWRTmassFraction_pTxin(c.p, T, c.xi.data(), 0,
                                                                                                 other.handle));
      else
        EXPECT_NEAR(byPT, getter, 1e-6 * std::max(1.0, std::fabs(getter)));
      if (n == nc - 1) {
        EXPECT_EQ(getter, 0.0);
        EXPECT_EQ(block[n], -7.0);  // the block writes nc - 1 entries
        continue;
      }
      EXPECT_EQ(block[n], getter);
      const double dx = 1e-6;
      std::vector<double> up = c.xi, down = c.xi;
      up[n] += dx;
      down[n] -= dx;
      auto density = [&](const std::vector<double>& x) {
        return Korvella_VLEFluidObjectFunctions_density_phxi(c.p, c.h, x.data(), other.handle);
      };
      const double difference = (density(up) - density(down)) / (2 * dx);
      EXPECT_NEAR(getter, difference, c.tolerance * std::fabs(difference) + 1e-6);
    }
  }
  // The by-name calls' models are the process's until freed.
  Korvella_freeAllMemory();
}

// Splits a hair from a line or from a pure component: the derivatives are
// differences of flashes, whose steps (1e-7 K, 1 Pa, 1e-6 in a fraction)
// must stay inside the dome and small beside each fraction. Beside the dew
// line they head for the middle (the pressure step once headed out of it);
// for 1e-6 CO2 in nitrogen, which splits within 1e-4 K of its bubble point,
// they cannot, and drho/dp read -0.61 s2/m2 where differences of the density
// give 6e-5 (or the state failed). There the state stands, and its
// derivatives are -1 with a message.
TEST(CubicTwoPhase, DerivativesBesideALineOrAPureComponent) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  struct Case {
    double xi0, p, h;
    bool derivatives;
  };
  const Case cases[] = {{0.7, 1e6, 490e3, true}, {1e-6, 0.2e6, 150e3, false}, {1e-6, 0.2e6, 50e3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xi0 + c.h);
    const double xi[1] = {c.xi0};
    Object o(kMix, {c.xi0}, 2, 0), other(kMix, {c.xi0}, 2, 0);
    ASSERT_TRUE(o.handle && other.handle);
    korvella::test::clearRecordedMessages();
    const Derivatives r = derivativesOf(c.p, c.h, xi, o.handle);
    ASSERT_GT(r.q, 0.0);
    ASSERT_LT(r.q, 1.0);
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_temperature_phxi(c.p, c.h, xi, o.handle), 0.0);
    if (!c.derivatives) {
      for (double v : {r.drhodp, r.drhodh, r.drhodxi[0], r.w}) EXPECT_EQ(v, -1.0);
      EXPECT_FALSE(korvella::test::recordedMessages().empty());
      continue;
    }
    auto d = [&](double pp, double hh, double x0) {
      const double x[1] = {x0};
      return Korvella_VLEFluidObjectFunctions_density_phxi(pp, hh, x, other.handle);
    };
    const double dp = 0.1, dh = 1.0, dx = 1e-6;
    const double ddp = (d(c.p + dp, c.h, c.xi0) - d(c.p - dp, c.h, c.xi0)) / (2 * dp);
    const double ddh = (d(c.p, c.h + dh, c.xi0) - d(c.p, c.h - dh, c.xi0)) / (2 * dh);
    EXPECT_NEAR(r.drhodp, ddp, 1e-3 * std::fabs(ddp));
    EXPECT_NEAR(r.drhodh, ddh, 1e-3 * std::fabs(ddh));
    const double ddx = (d(c.p, c.h, c.xi0 + dx) - d(c.p, c.h, c.xi0 - dx)) / (2 * dx);
    EXPECT_NEAR(r.drhodxi[0], ddx, 1e-3 * std::fabs(ddx));
  }
}

// Three components of which one is absent (argon at 0, or oxygen at 0 in the
// middle): the derivatives of a split step each fraction by 1e-6, balanced by
// the last, and that step took the absent one to -1e-6, where no flash is
// had. Every split by (p, h) and (p, s) was refused ("pT-flash calculation
// failed for p=100000, T=80, xi={0.75, 0.250001, -1e-06, }"). Each state is
// that of the pair of the present components, and its derivatives are the
// differences of the (p, h) density, one-sided where a fraction is 0.
TEST(CubicTwoPhase, AnAbsentComponentSplitsAsThePairOfTheOthers) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  const char* const kAir = "KORVELLAXTR.NITROGEN|KORVELLAXTR.OXYGEN|KORVELLAXTR.ARGON";
  const struct {
    std::vector<double> xi;  // the first two
    const char* pair;
    double pairXi;
  } cases[] = {{{0.75, 0.25}, "KORVELLAXTR.NITROGEN|KORVELLAXTR.OXYGEN", 0.75},
               {{0.5, 0.0}, "KORVELLAXTR.NITROGEN|KORVELLAXTR.ARGON", 0.5}};
  const double p = 1e5, T = 80.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    Object o(kAir, c.xi, 3, 0), other(kAir, c.xi, 3, 0), pair(c.pair, {c.pairXi}, 2, 0);
    ASSERT_TRUE(o.handle && other.handle && pair.handle);
    const double* xi = c.xi.data();
    const double pairXi[1] = {c.pairXi};
    korvella::test::clearRecordedMessages();
    double d = 0, h = 0, s = 0;
    const double q = stateAndShare(p, T, xi, other.handle, &d, &h, &s);
    ASSERT_GT(q, 0.0);
    ASSERT_LT(q, 1.0);
    EXPECT_NEAR(q, Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, pairXi, pair.handle), 1e-8);
    EXPECT_NEAR(d, Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, pairXi, pair.handle), 1e-8 * d);
    double q3, cp, cv, beta, kappa, drhodp, drhodh, drhodxi[2] = {0, 0}, w, gamma;
    Korvella_VLEFluid_additionalProperties_phxi(p, h, xi, o.handle, &q3, &cp, &cv, &beta, &kappa, &drhodp, &drhodh,
                                                drhodxi, &w, &gamma);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, xi, o.handle), T, 1e-8 * T);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_psxi(p, s, xi, o.handle), T, 1e-8 * T);
    EXPECT_TRUE(korvella::test::recordedMessages().empty());
    auto density = [&](double pp, double hh, double x0, double x1) {
      const double x[2] = {x0, x1};
      return Korvella_VLEFluidObjectFunctions_density_phxi(pp, hh, x, other.handle);
    };
    const double dp = 10.0, dh = 10.0, dx = 1e-5;
    const double x0 = xi[0], x1 = xi[1];
    EXPECT_NEAR(drhodp, (density(p + dp, h, x0, x1) - density(p - dp, h, x0, x1)) / (2 * dp), 1e-2 * drhodp);
    EXPECT_NEAR(drhodh, (density(p, h + dh, x0, x1) - density(p, h - dh, x0, x1)) / (2 * dh),
                1e-2 * std::fabs(drhodh));
    // Each fraction against the last, into the range where a fraction is 0.
    for (int j = 0; j < 2; ++j) {
      SCOPED_TRACE(j);
      const double step = xi[j] == 0.0 ? dx : 1.0 - x0 - x1 == 0.0 ? -dx : 0.0;
      const double difference =
          step != 0.0 ? (density(p, h, x0 + (j == 0) * step, x1 + (j == 1) * step) - d) / step
                      : (density(p, h, x0 + (j == 0) * dx, x1 + (j == 1) * dx) -
                         density(p, h, x0 - (j == 0) * dx, x1 - (j == 1) * dx)) / (2 * dx);
      EXPECT_NEAR(drhodxi[j], difference, 2e-2 * std::fabs(difference));
    }
  }
}

// A (p, h) or (p, s) state whose inputs a (p, T) state of the object already
// has is that pair's own state: the (p, T) record lacks the composition
// derivative of a vapour and the density derivatives of a split.
TEST(CubicTwoPhase, AnotherPairsStateWithTheSameInputsIsNotReused) {
  const double p = 1e6;
  for (double T : {300.0, 210.0}) {  // vapour, two-phase
    for (bool byEnthalpy : {true, false}) {
      SCOPED_TRACE(T + (byEnthalpy ? 0.5 : 0.0));
      Object used(kMix, {0.7}, 2, 0), fresh(kMix, {0.7}, 2, 0);
      ASSERT_TRUE(used.handle && fresh.handle);
      const double y = byEnthalpy ? Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, kXi, used.handle)
                                  : Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(p, T, kXi, used.handle);
      auto record = [&](void* object) {
        Derivatives r{};
        auto block = byEnthalpy ? Korvella_VLEFluid_additionalProperties_phxi
                                : Korvella_VLEFluid_additionalProperties_psxi;
        block(p, y, kXi, object, &r.q, &r.cp, &r.cv, &r.beta, &r.kappa, &r.drhodp, &r.drhodh, r.drhodxi, &r.w,
              &r.gamma);
        return std::vector<double>{r.q,      r.cp,     r.cv,          r.beta, r.kappa,
                                   r.drhodp, r.drhodh, r.drhodxi[0], r.w,    r.gamma};
      };
      // The split's derivatives are differences of flashes, each converged
      // from its own start: they agree to the flash tolerance, not exactly.
      const std::vector<double> expected = record(fresh.handle), got = record(used.handle);
      for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-4 * std::max(1.0, std::fabs(expected[i]))) << i;
    }
  }
}

// The split's equations hold with the phases' names swapped too. Started
// from the phases of a vapour state beside the dew line, the flash of a
// methane-carbon dioxide state at 210 K settled on that: a 47 kg/m3 liquid
// rich in methane under an 897 kg/m3 vapour.
TEST(CubicTwoPhase, TheLiquidIsTheDenserPhaseWhateverTheStart) {
  const char* const medium = "KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.METHANE";
  const double xi[1] = {0.5}, p = 3e6, T = 210.0;
  Object used(medium, {0.5}, 2, 0), fresh(medium, {0.5}, 2, 0);
  ASSERT_TRUE(used.handle && fresh.handle);
  auto phases = [&](void* object) {
    return std::vector<double>{Korvella_VLEFluidObjectFunctions_liquidDensity_pTxi(p, T, xi, object),
                               Korvella_VLEFluidObjectFunctions_vapourDensity_pTxi(p, T, xi, object),
                               Korvella_VLEFluidObjectFunctions_liquidMassFraction_pTxin(p, T, xi, 0, object),
                               Korvella_VLEFluidObjectFunctions_vapourMassFraction_pTxin(p, T, xi, 0, object)};
  };
  for (double before : {300.0, 250.0}) {  // the phases of vapour states
    SCOPED_TRACE(before);
    ASSERT_GT(Korvella_VLEFluidObjectFunctions_liquidDensity_pTxi(p, before, xi, used.handle), 0.0);
    const std::vector<double> got = phases(used.handle), expected = phases(fresh.handle);
    EXPECT_GT(got[0], 2.0 * got[1]);
    EXPECT_GT(got[2], xi[0]);  // carbon dioxide, the heavier component, gathers in the liquid
    EXPECT_LT(got[3], xi[0]);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-7 * expected[i]) << i;
  }
}

// Across the whole dome of the mixture at 1 MPa, below the components' data
// too: a (p, s) search on a fresh object meets flashes far from any earlier
// split (the step-limited Newton alone gave up at about 150 K).
TEST(CubicTwoPhase, MixtureStatesAcrossTheWholeDome) {
  Object o(kMix, {0.7}, 2, 0), other(kMix, {0.7}, 2, 0);
  ASSERT_TRUE(o.handle && other.handle);
  const double p = 1e6;
  const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, kXi, o.handle);
  const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, kXi, o.handle);
  for (double f : {0.3, 0.6, 0.9}) {
    SCOPED_TRACE(f);
    const double h = hb + f * (hd - hb);
    // Neighbours of the state on the other object first, as a solver's
    // difference quotients would ask for them.
    for (double dp : {-10.0, 10.0}) Korvella_VLEFluidObjectFunctions_density_phxi(p + dp, h, kXi, other.handle);
    for (double dh : {-100.0, 100.0}) Korvella_VLEFluidObjectFunctions_density_phxi(p, h + dh, kXi, other.handle);
    for (double dx : {-1e-5, 1e-5}) {
      const double xi[1] = {kXi[0] + dx};
      Korvella_VLEFluidObjectFunctions_density_phxi(p, h, xi, other.handle);
    }
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(p, h, kXi, o.handle, &d, &s, &T);
    ASSERT_GT(d, 0.0);
    double d2, h2, s2;
    Korvella_VLEFluid_properties_pTxi(p, T, kXi, other.handle, &d2, &h2, &s2);
    EXPECT_LT(relative(h2, h), 1e-8);
    double d3, h3, T3;
    Korvella_VLEFluid_properties_psxi(p, s, kXi, other.handle, &d3, &h3, &T3);
    EXPECT_LT(relative(T3, T), 1e-8);
    EXPECT_LT(relative(d3, d), 1e-8);
    // And by density: the bubble liquid and dew vapour mixed by volume gave
    // a temperature between the lines' (12 K off for CO2-nitrogen at 1.2 MPa).
    double h4, s4, T4;
    Korvella_VLEFluid_properties_pdxi(p, d, kXi, other.handle, &h4, &s4, &T4);
    EXPECT_LT(relative(T4, T), 1e-8);
    EXPECT_LT(relative(h4, h), 1e-8);
  }
}

}  // namespace

namespace {

// Two objects of one mixture, each on its own thread, through two-phase
// states with their flashes and derivative caches: the serial results.
TEST(CubicTwoPhase, TwoObjectsOnTwoThreadsGiveTheSerialResults) {
  auto run = [](void* object, std::vector<double>* out) {
    const double p = 1e6;
    for (int i = 0; i < 40; ++i) {
      const double T = 201.0 + 0.4 * i;
      double d = 0, h = 0, s = 0, d2 = 0, s2 = 0, T2 = 0, drhodh = 0;
      Korvella_VLEFluid_properties_pTxi(p, T, kXi, object, &d, &h, &s);
      Korvella_VLEFluid_properties_phxi(p, h + 50.0, kXi, object, &d2, &s2, &T2);
      drhodh = Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_phxi(p, h + 50.0, kXi, object);
      out->insert(out->end(), {d, h, s, d2, T2, drhodh});
    }
  };
  Object a(kMix, {0.7}, 2, 0), b(kMix, {0.7}, 2, 0), serial(kMix, {0.7}, 2, 0);
  ASSERT_TRUE(a.handle && b.handle && serial.handle);
  const std::vector<double> expected = korvella::test::expectSerialResultsOnTwoThreads(run, serial, a, b);
  for (double v : expected) EXPECT_NE(v, -1.0);  // all computed, derivatives too
}

}  // namespace

namespace {

// A mixture's (d, T) is its equation's homogeneous state, which is the
// equilibrium only where the (p, T) state at that pressure is one-phase and
// has that density. Two-phase states at 1 MPa were answered at the
// equation's own pressure without a word: 1.2 to 1.6 MPa for nitrogen at
// the edge of the pair (whose equilibrium there is a liquid five to
// thirteen times denser), and for 70 % carbon dioxide, where the (p, T) states at
// those pressures are refused. Each is refused with a message now, or would
// be the state's own pressure. Above the model's cricondentherm (the mean of
// the critical temperatures, which the dew line passes: 179.6 K for 30 %
// CO2, whose dew point at 1 MPa is 195.8 K) none was checked.
TEST(CubicTwoPhase, MixtureDensityTemperatureStatesInsideTheDomeAreNotHomogeneous) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  const double p = 1e6;
  struct Feed {
    double xi0;
    std::vector<double> shares;  // of the way from the dew to the bubble point
  };
  // 30 % CO2 near its dew line only: further on, its (p, h) states meet the
  // jump of its split far below CO2's triple point and are refused.
  const Feed feeds[] = {
      {0.0, {0.25, 0.5, 0.75}}, {0.3, {0.1, 0.25}}, {0.7, {0.25, 0.5, 0.75}}, {1.0, {0.25, 0.5, 0.75}}};
  for (const Feed& feed : feeds) {
    const double xi0 = feed.xi0;
    SCOPED_TRACE(xi0);
    const double xi[1] = {xi0};
    Object o(kMix, {xi0}, 2, 0), probe(kMix, {xi0}, 2, 0);
    ASSERT_TRUE(o.handle && probe.handle);
    const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, xi, o.handle);
    const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, o.handle);
    ASSERT_LT(hb, hd);
    for (double share : feed.shares) {
      SCOPED_TRACE(share);
      const double h = hd - share * (hd - hb);
      double d, s, T;
      Korvella_VLEFluid_properties_phxi(p, h, xi, o.handle, &d, &s, &T);
      const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, xi, o.handle);
      ASSERT_GT(q, 0.0);
      ASSERT_LT(q, 1.0);
      korvella::test::clearRecordedMessages();
      const double pdT = Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, xi, probe.handle);
      if (pdT == -1.0)
        EXPECT_FALSE(korvella::test::recordedMessages().empty());
      else
        EXPECT_NEAR(pdT, p, 1e-6 * p);
    }
  }
}

// Outside the envelope there is no split: the flash says so and fails,
// rather than handing back its last iterate.
TEST(CubicFlash, NoSplitOutsideTheEnvelopeIsAFailure) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  Object o(kMix, {0.7}, 2, 0);
  ASSERT_TRUE(o.handle);
  ASSERT_GT(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(1e6, kXi, o.handle), 0.0);
  korvella::test::clearRecordedMessages();
  VLEFluidMixtureCache* c = o.cache();
  double q = 0.5, xl[10] = {-1e300}, xv[10] = {0}, dl = std::nan(""), dv = 0;
  EXPECT_FALSE(o.model()->flash(300.0, 1e6, c->state.xi, &q, xl, xv, &dl, &dv, c));
  const std::vector<std::string> texts = korvella::test::recordedTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("pT-flash calculation failed for p=1e+06, T=300"), std::string::npos);
}

}  // namespace

namespace {

// At or above the critical (cricondenbar) pressure the coexisting phases of a
// one-phase state are the critical record. Its cp, expansion and
// compressibility must be those of the one-phase state at the record's own
// pressure and temperature: once they were left unwritten and read as
// numbers of order 1e297.
TEST(CubicPhaseRecords, AboveTheCriticalPressureTheyAreTheOnePhaseStateThere) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  struct Above {
    const char* name;
    int nc;
    double xi, p, h;
  };
  const Above cases[] = {{"VDIWA2006.Nitrogen", 1, 0.0, 5.8e6, 4.7e5},
                         {"VDIWA2006.Nitrogen|VDIWA2006.Oxygen", 2, 0.5, 6e6, 1e5},
                         {"VDIWA2006.Nitrogen|VDIWA2006.Oxygen", 2, 0.2, 6e6, 3e5},
                         {"VDIWA2006.Methane|VDIWA2006.Ethane", 2, 0.5, 8e6, 1e5}};
  for (const Above& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " xi " + std::to_string(c.xi));
    const double xi[1] = {c.xi};
    const double* x = c.nc > 1 ? xi : nullptr;
    // The record is the equation's homogeneous state at its (p, T), which for
    // methane-ethane lies inside the mixture's own envelope, where an object
    // doing the saturation work refuses it: the object that skips that work
    // gives the equation's state there.
    Object o(c.name, {c.xi}, c.nc, 0), onePhase(c.name, {c.xi}, c.nc, 8);
    ASSERT_TRUE(o.handle && onePhase.handle);
    for (int byTemperature = 0; byTemperature < 2; ++byTemperature) {
      SCOPED_TRACE(byTemperature ? "(p, T)" : "(p, h)");
      korvella::test::clearRecordedMessages();
      double r[6], v[12];
      if (byTemperature) {
        const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(c.p, c.h, x, o.handle);
        Korvella_VLEFluid_VLEAdditionalProperties_pTxi(c.p, T, x, o.handle, r, r + 1, r + 2, r + 3, r + 4, r + 5);
        Korvella_VLEFluid_VLEProperties_pTxi(c.p, T, x, o.handle, v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7,
                                             v + 8, v + 9, v + 10, v + 11);
      } else {
        Korvella_VLEFluid_VLEAdditionalProperties_phxi(c.p, c.h, x, o.handle, r, r + 1, r + 2, r + 3, r + 4, r + 5);
        Korvella_VLEFluid_VLEProperties_phxi(c.p, c.h, x, o.handle, v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6,
                                             v + 7, v + 8, v + 9, v + 10, v + 11);
      }
      EXPECT_TRUE(korvella::test::recordedTexts().empty());
      const double pBound = v[2], TBound = v[4];
      ASSERT_LT(pBound, c.p);
      ASSERT_GT(TBound, 0.0);
      double a[10];
      Korvella_VLEFluid_additionalProperties_pTxi(pBound, TBound, x, onePhase.handle, a, a + 1, a + 2, a + 3, a + 4,
                                                  a + 5, a + 6, a + 7, a + 8, a + 9);
      const double expected[3] = {a[1], a[3], a[4]};  // cp, beta, kappa
      for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 3; ++k) {
          SCOPED_TRACE(side * 3 + k);
          ASSERT_GT(expected[k], 0.0);
          EXPECT_NEAR(r[side * 3 + k], expected[k], 1e-6 * expected[k]);
        }
    }
  }
}

}  // namespace

namespace {

// Sweeps (p, h), (p, s) and (p, d) through CO2-nitrogen domes, below carbon
// dioxide's triple point too. Every answer is the state it claims: the mixed
// phases of a two-phase answer have the input (lever rule of its own phase
// records, to 1e-6 of the phases' difference), and any other state is a
// refusal with a message. The search once settled where the split jumps with
// T (30 % CO2 at 1 MPa and h = 127472 J/kg: 103.3 K and an h of 140514),
// and beside a pure fluid it ended off the target by 2e-5 of the phases'
// difference.
TEST(CubicTwoPhase, AnsweredSplitsHaveTheirInput) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  struct Sweep {
    char kind;  // 'h', 's' or 'd'
    double first, step;
    int count;
  };
  const Sweep sweeps[] = {{'h', -100e3, 10e3, 50}, {'s', -1000.0, 100.0, 40}, {'d', 1.0, 1.15, 50}};
  int answered = 0;
  for (double xi0 : {1e-6, 0.05, 0.3, 1.0 - 1e-6}) {
    const double xi[1] = {xi0};
    for (double p : {0.2e6, 1e6}) {
      for (const Sweep& w : sweeps) {
        Object o(kMix, {xi0}, 2, 0);
        ASSERT_TRUE(o.handle);
        for (int k = 0; k < w.count; ++k) {
          const double v = w.kind == 'd' ? w.first * std::pow(w.step, k) : w.first + w.step * k;
          SCOPED_TRACE(std::to_string(xi0) + " " + std::to_string(p) + " " + w.kind + "=" + std::to_string(v));
          korvella::test::clearRecordedMessages();
          double a = 0, b = 0, T = 0, q = 0;
          double dl, hl, pl, sl, Tl, xil, dv, hv, pv, sv, Tv, xiv;
          if (w.kind == 'h') {
            Korvella_VLEFluid_properties_phxi(p, v, xi, o.handle, &a, &b, &T);
            q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, v, xi, o.handle);
            Korvella_VLEFluid_VLEProperties_phxi(p, v, xi, o.handle, &dl, &hl, &pl, &sl, &Tl, &xil, &dv, &hv, &pv,
                                                 &sv, &Tv, &xiv);
          } else if (w.kind == 's') {
            Korvella_VLEFluid_properties_psxi(p, v, xi, o.handle, &a, &b, &T);
            q = Korvella_VLEFluidObjectFunctions_steamMassFraction_psxi(p, v, xi, o.handle);
            Korvella_VLEFluid_VLEProperties_psxi(p, v, xi, o.handle, &dl, &hl, &pl, &sl, &Tl, &xil, &dv, &hv, &pv,
                                                 &sv, &Tv, &xiv);
          } else {
            Korvella_VLEFluid_properties_pdxi(p, v, xi, o.handle, &a, &b, &T);
            if (T == -1.0) {
              EXPECT_FALSE(korvella::test::recordedMessages().empty());
              continue;
            }
            // The (p, d) pair has no getters of its own: its split is the
            // (p, T) state's at the temperature found.
            Object probe(kMix, {xi0}, 2, 0);
            q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, xi, probe.handle);
            Korvella_VLEFluid_VLEProperties_pTxi(p, T, xi, probe.handle, &dl, &hl, &pl, &sl, &Tl, &xil, &dv, &hv,
                                                 &pv, &sv, &Tv, &xiv);
          }
          if (T == -1.0) {
            EXPECT_FALSE(korvella::test::recordedMessages().empty());
            continue;
          }
          ++answered;
          if (!(q > 0.0 && q < 1.0)) continue;
          const double vl = 1.0 / dl, vv = 1.0 / dv;
          const double mixed = w.kind == 'h' ? (1 - q) * hl + q * hv
                               : w.kind == 's' ? (1 - q) * sl + q * sv
                                               : (1 - q) * vl + q * vv;
          const double spread = w.kind == 'h' ? hv - hl : w.kind == 's' ? sv - sl : vv - vl;
          EXPECT_LE(std::fabs(mixed - (w.kind == 'd' ? 1.0 / v : v)), 1e-6 * std::fabs(spread)) << "T=" << T;
          // Its mass balance too.
          EXPECT_NEAR((1 - q) * xil + q * xiv, xi0, 1e-9);
        }
      }
    }
  }
  // Not a sweep of refusals.
  EXPECT_GT(answered, 500);
}

// A one-phase (p, h) or (p, s) answer is the state of the equation at its
// temperature: the (d, T) state of the density and temperature answered
// (on an object without saturation work, which takes any root) has the
// input. Two were not: with only a dew line at p whose h is negative (95 %
// CO2 at 0.2 MPa) the vapour's h was tested against the midpoint of that
// line and the missing one's -1, and the liquid root was answered (the state
// at 201.37 K has h = -408985 J/kg, not -60000); and an object without
// saturation work, given an h inside the dome, answered the temperature
// where the stable root changes sides with either root's density.
TEST(CubicOnePhase, AnsweredStatesHaveTheirInput) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  struct Case {
    const char* name;
    int nc;
    double xi0;
    int flags;
    double p, h;
    bool answered;
  };
  const Case cases[] = {
      {kMix, 2, 0.95, 0, 0.2e6, -60000.0, true},    // only a dew line at p
      {kMix, 2, 0.95, 0, 0.2e6, -40000.0, true},
      {kMix, 2, 0.7, 0, 1e6, 500000.0, true},        // both lines
      {kCO2, 1, 0.0, 8, 1e6, 200000.0, false},      // inside the dome, no saturation work
      {kCO2, 1, 0.0, 8, 1e6, 50000.0, true},
      {kCO2, 1, 0.0, 8, 1e6, 450000.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.xi0) + " " + std::to_string(c.h));
    const double xi[1] = {c.xi0};
    Object o(c.name, {c.xi0}, c.nc, c.flags), probe(c.name, {c.xi0}, c.nc, 8);
    ASSERT_TRUE(o.handle && probe.handle);
    korvella::test::clearRecordedMessages();
    double d = 0, s = 0, T = 0;
    Korvella_VLEFluid_properties_phxi(c.p, c.h, xi, o.handle, &d, &s, &T);
    if (!c.answered) {
      EXPECT_EQ(T, -1.0);
      EXPECT_FALSE(korvella::test::recordedMessages().empty());
      continue;
    }
    ASSERT_GT(T, 0.0);
    double h = 0, p = 0, s2 = 0;
    Korvella_VLEFluid_properties_dTxi(d, T, xi, probe.handle, &h, &p, &s2);
    EXPECT_NEAR(h, c.h, 1e-6 * std::max(1e4, std::fabs(c.h)));
    EXPECT_NEAR(p, c.p, 1e-6 * c.p);
    // And the (p, s) state of the entropy answered is the same state.
    double d3 = 0, h3 = 0, T3 = 0;
    Korvella_VLEFluid_properties_psxi(c.p, s, xi, o.handle, &d3, &h3, &T3);
    EXPECT_NEAR(T3, T, 1e-6 * T);
    EXPECT_NEAR(d3, d, 1e-6 * d);
  }
}

}  // namespace

namespace {

// The Peng-Robinson equation of a pair written out here from the published
// critical data and acentric factors (CO2 and nitrogen with k = -0.012 unless
// another pair is given; mole fraction of the first component first): the
// lowest tangent-plane distance of any phase against a homogeneous state
// tells whether that state is the equilibrium.
struct PairData {
  double Tc[2], pc[2], w[2], k;
};
constexpr PairData kCO2N2{{304.1282, 126.192}, {7.3773e6, 3.3958e6}, {0.22394, 0.0372}, -0.012};
struct IndependentPR {
  double T, p;
  double a[2][2], b[2];
  static constexpr double kR = 8.314;
  IndependentPR(double T_, double p_, double omegaA = 0.45724, double omegaB = 0.07780,
                const PairData& pair = kCO2N2)
      : T(T_), p(p_) {
    const double *Tc = pair.Tc, *pc = pair.pc, *w = pair.w;
    double ai[2];
    for (int i = 0; i < 2; ++i) {
      const double m = 0.37464 + 1.54226 * w[i] - 0.26992 * w[i] * w[i];
      const double alpha = 1.0 + m * (1.0 - std::sqrt(T / Tc[i]));
      ai[i] = omegaA * kR * kR * Tc[i] * Tc[i] / pc[i] * alpha * alpha;
      b[i] = omegaB * kR * Tc[i] / pc[i];
    }
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) a[i][j] = std::sqrt(ai[i] * ai[j]) * (i == j ? 1.0 : 1.0 - pair.k);
  }
  // ln phi of both components at mole fraction x of CO2 and compressibility Z.
  void lnPhi(double x, double Z, double* lnphi) const {
    const double xs[2] = {x, 1.0 - x};
    double am = 0.0, bm = 0.0, sa[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
      bm += xs[i] * b[i];
      for (int j = 0; j < 2; ++j) sa[i] += xs[j] * a[i][j], am += xs[i] * xs[j] * a[i][j];
    }
    const double A = am * p / (kR * kR * T * T), B = bm * p / (kR * T), s2 = std::sqrt(2.0);
    for (int i = 0; i < 2; ++i)
      lnphi[i] = b[i] / bm * (Z - 1.0) - std::log(Z - B) -
                 A / (2.0 * s2 * B) * (2.0 * sa[i] / am - b[i] / bm) *
                     std::log((Z + (1.0 + s2) * B) / (Z + (1.0 - s2) * B));
  }
  // The real roots Z > B of the cubic at x.
  std::vector<double> roots(double x) const {
    const double xs[2] = {x, 1.0 - x};
    double am = 0.0, bm = 0.0;
    for (int i = 0; i < 2; ++i) {
      bm += xs[i] * b[i];
      for (int j = 0; j < 2; ++j) am += xs[i] * xs[j] * a[i][j];
    }
    const double A = am * p / (kR * kR * T * T), B = bm * p / (kR * T);
    auto f = [&](double Z) {
      return ((Z - (1.0 - B)) * Z + (A - 3.0 * B * B - 2.0 * B)) * Z - (A * B - B * B - B * B * B);
    };
    std::vector<double> found;
    const int n = 4000;
    const double top = std::max(2.0, 30.0 * B);
    for (int k = 1; k <= n; ++k) {
      double lo = B + (top - B) * (k - 1) / n, hi = B + (top - B) * k / n;
      if (f(lo) * f(hi) > 0.0) continue;
      for (int it = 0; it < 100; ++it) {
        const double mid = 0.5 * (lo + hi);
        (f(lo) * f(mid) <= 0.0 ? hi : lo) = mid;
      }
      if (0.5 * (lo + hi) > B) found.push_back(0.5 * (lo + hi));
    }
    return found;
  }
  // The root of lower Gibbs energy at x.
  double stableRoot(double x) const {
    double Z = 0.0, best = 1e300;
    for (double root : roots(x)) {
      double l[2];
      lnPhi(x, root, l);
      const double value = x * l[0] + (1.0 - x) * l[1];
      if (value < best) best = value, Z = root;
    }
    return Z;
  }
  // sum x_i (ln x_i + ln phi_i) on the root of lower Gibbs energy.
  double g(double x, double* lnphi) const {
    double best = 1e300;
    for (double Z : roots(x)) {
      double l[2];
      lnPhi(x, Z, l);
      const double value = x * (std::log(x) + l[0]) + (1.0 - x) * (std::log(1.0 - x) + l[1]);
      if (value < best) best = value, lnphi[0] = l[0], lnphi[1] = l[1];
    }
    return best;
  }
  // Lowest tangent-plane distance over phases of every composition against
  // the homogeneous state of CO2 mole fraction z on root Z.
  double lowestDistance(double z, double Z) const {
    double ref[2];
    lnPhi(z, Z, ref);
    const double d[2] = {std::log(z) + ref[0], std::log(1.0 - z) + ref[1]};
    double lowest = 1e300;
    for (int k = 1; k < 2000; ++k) {
      const double x = k / 2000.0;
      double l[2];
      const double gx = g(x, l);
      lowest = std::min(lowest, gx - x * d[0] - (1.0 - x) * d[1]);
    }
    return lowest;
  }
};

double moleFractionCO2(double xi) {
  const double n0 = xi / 0.0440098, n1 = (1.0 - xi) / 0.0280134;
  return n0 / (n0 + n1);
}

// Homogeneous states inside the equation's own two-phase region were answered
// where the bubble and dew lines do not bound them: a liquid below its
// "bubble point" (30 % CO2 at 1 MPa and 90 K, 1066 kg/m3, which parts into a
// liquid of 0.5 % and one of 98.6 % CO2 by moles) and any state above the
// mean of the components' critical pressures, where the lines are not
// searched (70 % CO2 at 8 MPa and 240 K, 525 kg/m3). (p, T) and (d, T) states
// are answered exactly where the equation written out here finds no phase
// that lowers the Gibbs energy, and refused with a message elsewhere.
TEST(CubicOnePhase, HomogeneousStatesAreAnsweredOnlyWhereStable) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  struct Case {
    double xi, p, T;
  };
  const Case cases[] = {{0.3, 1e6, 90.0},  {0.05, 1e6, 95.0}, {0.7, 8e6, 240.0}, {0.3, 5e6, 150.0},
                        {0.98, 1e7, 230.0}, {0.7, 8e6, 290.0}, {0.3, 1e6, 230.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xi) + " " + std::to_string(c.p) + " " + std::to_string(c.T));
    const double xi[1] = {c.xi};
    const double z = moleFractionCO2(c.xi);
    const IndependentPR pr(c.T, c.p);
    double lnphi[2];
    pr.g(z, lnphi);
    // The feed's own root of lower Gibbs energy, the one a one-phase answer takes.
    const double Z = pr.stableRoot(z);
    const bool stable = pr.lowestDistance(z, Z) > -1e-7;
    const double M = 1.0 / (c.xi / 0.0440098 + (1.0 - c.xi) / 0.0280134);
    const double d = c.p * M / (Z * IndependentPR::kR * c.T);
    Object o(kMix, {c.xi}, 2, 0), other(kMix, {c.xi}, 2, 0);
    ASSERT_TRUE(o.handle && other.handle);
    korvella::test::clearRecordedMessages();
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(c.p, c.T, xi, o.handle);
    const double dpT = Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xi, o.handle);
    // The model's own density where it answers: its liquid carries a volume
    // shift the plain equation here lacks (some 1e-4 of the density).
    const double pdT = Korvella_VLEFluidObjectFunctions_pressure_dTxi(stable ? dpT : d, c.T, xi, other.handle);
    if (stable) {
      EXPECT_TRUE(q == 0.0 || q == 1.0) << q;
      EXPECT_NEAR(dpT, d, 1e-3 * d);
      EXPECT_NEAR(pdT, c.p, 1e-6 * c.p);
    } else {
      EXPECT_EQ(dpT, -1.0);
      EXPECT_EQ(pdT, -1.0);
      EXPECT_FALSE(korvella::test::recordedMessages().empty());
    }
  }
}

// The independent equation's lowest tangent-plane distance of a phase of CO2
// mass fraction xi and density d (its root nearest that density) at (T, p).
double phaseDistance(double T, double p, double xi, double d) {
  const IndependentPR pr(T, p);
  const double z = moleFractionCO2(xi);
  const double M = 1.0 / (xi / 0.0440098 + (1.0 - xi) / 0.0280134);
  const double Zd = p * M / (d * IndependentPR::kR * T);
  double Z = 0.0, gap = 1e300;
  for (double root : pr.roots(z))
    if (std::fabs(root - Zd) < gap) gap = std::fabs(root - Zd), Z = root;
  return pr.lowestDistance(z, Z);
}

// A bubble point is a liquid on the verge of boiling: where the equation's
// bubble liquid itself parts into two liquids (30 % CO2 at 1 MPa, whose
// "bubble point" of 103.3 K was answered, by getter and block alike, and 97 %
// CO2 at 0.5 MPa, whose 74.3 K the tangent-plane test's trials missed) the
// composition has no bubble point at p, and the dew side stands. Where one
// is answered the equation written out here finds its liquid stable.
TEST(CubicSaturation, BubblePointsWhoseLiquidIsUnstableAreRefused) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  struct Case {
    double xi, p;
    bool answered;
  };
  const Case cases[] = {{0.3, 1e6, false},   {0.05, 2e6, false}, {0.01, 0.2e6, false}, {0.97, 0.5e6, false},
                        {0.001, 1e6, true}, {0.99, 1e6, true},  {0.97, 3e6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xi) + " " + std::to_string(c.p));
    const double xi[1] = {c.xi};
    Object o(kMix, {c.xi}, 2, 0), block(kMix, {c.xi}, 2, 0);
    ASSERT_TRUE(o.handle && block.handle);
    korvella::test::clearRecordedMessages();
    const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(c.p, xi, o.handle);
    const double db = Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(c.p, xi, o.handle);
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
    Korvella_VLEFluid_saturationProperties_pxi(c.p, xi, block.handle, &dl, &hl, &pl, &sl, &Tl, &dv, &hv, &pv, &sv,
                                               &Tv);
    EXPECT_GT(Tv, 0.0);
    EXPECT_EQ(Tv, Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(c.p, xi, o.handle));
    if (Tb > 0.0) {
      EXPECT_GT(phaseDistance(Tb, c.p, c.xi, db), -1e-7) << "T=" << Tb;
    }
    if (Tl > 0.0) {
      EXPECT_GT(phaseDistance(Tl, c.p, c.xi, dl), -1e-7) << "T=" << Tl;
    }
    EXPECT_EQ(Tb > 0.0, c.answered);
    EXPECT_EQ(Tl, Tb);
    if (c.answered) continue;
    EXPECT_EQ(hl, -1.0);
    EXPECT_EQ(dl, -1.0);
    EXPECT_FALSE(korvella::test::recordedMessages().empty());
  }
}

// Between that bubble point and the three-phase temperature (some 103.85 K)
// the equation's vapour-liquid split is no equilibrium: a nitrogen-rich
// liquid forms beside the CO2-rich one and the vapour. Such splits were
// answered from (p, T) and (p, h); each answered split now has both phases
// stable by the equation written out here, and the splits above the
// three-phase temperature are still found. A liquid below the bubble point
// that is none (90 K) had the records of that point.
TEST(CubicTwoPhase, AnsweredSplitsAreStable) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  struct Case {
    char kind;  // 'T' or 'h'
    double value;
    bool answered;
  };
  const Case cases[] = {{'T', 90.0, false},    {'T', 103.4, false},   {'T', 103.6, false},   {'T', 103.8, false},
                        {'T', 104.5, true},    {'T', 120.0, true},    {'h', 140800.0, false},
                        {'h', 141200.0, false}, {'h', 142000.0, true}, {'h', 150000.0, true}};
  const double p = 1e6, xi[1] = {0.3};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + "=" + std::to_string(c.value));
    Object o(kMix, {0.3}, 2, 0);
    ASSERT_TRUE(o.handle);
    korvella::test::clearRecordedMessages();
    double dl, hl, pl, sl, Tl, xil, dv, hv, pv, sv, Tv, xiv, q;
    if (c.kind == 'T') {
      q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, c.value, xi, o.handle);
      Korvella_VLEFluid_VLEProperties_pTxi(p, c.value, xi, o.handle, &dl, &hl, &pl, &sl, &Tl, &xil, &dv, &hv, &pv,
                                           &sv, &Tv, &xiv);
    } else {
      q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, c.value, xi, o.handle);
      Korvella_VLEFluid_VLEProperties_phxi(p, c.value, xi, o.handle, &dl, &hl, &pl, &sl, &Tl, &xil, &dv, &hv, &pv,
                                           &sv, &Tv, &xiv);
    }
    EXPECT_EQ(q > 0.0 && q < 1.0, c.answered) << q;
    if (q == -1.0) {
      // Nor are the phases of a split that is not had, or the bubble-point
      // records of a liquid below a bubble point that is none.
      EXPECT_EQ(Tl, -1.0);
      EXPECT_EQ(Tv, -1.0);
      EXPECT_FALSE(korvella::test::recordedMessages().empty());
      continue;
    }
    EXPECT_GT(phaseDistance(Tl, p, xil, dl), -1e-7) << "T=" << Tl;
    EXPECT_GT(phaseDistance(Tv, p, xiv, dv), -1e-7) << "T=" << Tv;
  }
}

// Tests of a composition that lacks a line at p, with their messages
// recorded.
class CubicMissingLine : public ::testing::Test {
 protected:
  CubicMissingLine() {
    Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
    Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  }
  korvella::test::MessageStateGuard restore;
};

// Half CO2 in nitrogen has a dew point at 4 MPa (237.7 K) and no bubble
// point. A host that asks for the bubble point's values again at that
// pressure was told so at every call ("has no bubble point at p=4e+06 Pa"),
// on objects and by name; it hears of it once per pressure, and again at the
// next pressure that lacks the point. So with the saturation by temperature,
// which a mixture does not have ("Not implemented for mixtures").
TEST_F(CubicMissingLine, AMissingPointIsSaidOncePerInput) {
  const double xi[1] = {0.5};
  Object o(kMix, {0.5}, 2, 0);
  ASSERT_TRUE(o.handle);
  const struct {
    const char* how;
    std::function<double(double)> T, h, pAtT;
  } callers[] = {
      {"object", [&](double p) { return Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, o.handle); },
       [&](double p) { return Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, xi, o.handle); },
       [&](double T) { return Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, xi, o.handle); }},
      {"by name", [&](double p) { return Korvella_VLEFluidFunctions_bubbleTemperature_pxi(p, xi, kMix, 2); },
       [&](double p) { return Korvella_VLEFluidFunctions_bubbleSpecificEnthalpy_pxi(p, xi, kMix, 2); },
       [&](double T) { return Korvella_VLEFluidFunctions_bubblePressure_Txi(T, xi, kMix, 2); }}};
  for (const auto& c : callers) {
    SCOPED_TRACE(c.how);
    for (double p : {4e6, 4.1e6}) {
      korvella::test::clearRecordedMessages();
      EXPECT_EQ(c.T(p), -1.0);
      EXPECT_EQ(c.h(p), -1.0);
      EXPECT_EQ(c.T(p), -1.0);
      EXPECT_EQ(korvella::test::recordedMessages().size(), 1u) << p;
    }
    for (double T : {200.0, 210.0}) {
      korvella::test::clearRecordedMessages();
      EXPECT_EQ(c.pAtT(T), -1.0);
      EXPECT_EQ(c.pAtT(T), -1.0);
      EXPECT_EQ(korvella::test::recordedMessages().size(), 1u) << T;
    }
  }
  Korvella_freeAllMemory();
}

// The equilibrium at (T, p) of CO2 mass fraction xi by the equation written
// out here, with the unrounded constants of its a and b (the split beside a
// dew point moves with their fifth digit): successive substitution on the
// K-factors from Wilson's, the Rachford-Rice sum bisected in the vapour's
// share of the moles. False where it finds no split (the K-factors fall to 1
// on the way). Its phases must be stable too.
struct IndependentSplit {
  double q, xiLiquid, xiVapour;
};
constexpr double kOmegaA = 0.45723552892138218, kOmegaB = 0.077796073903888455;
bool independentSplit(double T, double p, double xi, IndependentSplit* out) {
  const IndependentPR pr(T, p, kOmegaA, kOmegaB);
  const double M[2] = {0.0440098, 0.02801348};
  const double z0 = xi / M[0] / (xi / M[0] + (1.0 - xi) / M[1]);
  const double z[2] = {z0, 1.0 - z0};
  const double Tc[2] = {304.1282, 126.192}, pc[2] = {7.3773e6, 3.3958e6}, w[2] = {0.22394, 0.0372};
  double K[2], x[2] = {}, y[2] = {}, V = 0.0;
  for (int i = 0; i < 2; ++i) K[i] = pc[i] / p * std::exp(5.373 * (1.0 + w[i]) * (1.0 - Tc[i] / T));
  for (int it = 0; it < 5000; ++it) {
    if (!((K[0] - 1.0) * (K[1] - 1.0) < 0.0)) return false;
    double lo = 1.0 / (1.0 - std::max(K[0], K[1])), hi = 1.0 / (1.0 - std::min(K[0], K[1]));
    for (int b = 0; b < 200; ++b) {
      const double mid = 0.5 * (lo + hi);
      double sum = 0.0;
      for (int i = 0; i < 2; ++i) sum += z[i] * (K[i] - 1.0) / (1.0 + mid * (K[i] - 1.0));
      (sum > 0.0 ? lo : hi) = mid;
    }
    V = 0.5 * (lo + hi);
    for (int i = 0; i < 2; ++i) x[i] = z[i] / (1.0 + V * (K[i] - 1.0)), y[i] = K[i] * x[i];
    const double sx = x[0] + x[1], sy = y[0] + y[1];
    for (int i = 0; i < 2; ++i) x[i] /= sx, y[i] /= sy;
    const std::vector<double> rl = pr.roots(x[0]), rv = pr.roots(y[0]);
    if (rl.empty() || rv.empty()) return false;
    double ll[2], lv[2];
    pr.lnPhi(x[0], rl.front(), ll);
    pr.lnPhi(y[0], rv.back(), lv);
    if (std::fabs(rl.front() / rv.back() - 1.0) < 1e-3) return false;
    double change = 0.0;
    for (int i = 0; i < 2; ++i) {
      const double next = std::exp(ll[i] - lv[i]);
      change = std::max(change, std::fabs(next / K[i] - 1.0));
      K[i] = next;
    }
    if (change < 1e-13) break;
  }
  if (!(V > 0.0 && V < 1.0)) return false;
  if (pr.lowestDistance(x[0], pr.roots(x[0]).front()) < -1e-9 ||
      pr.lowestDistance(y[0], pr.roots(y[0]).back()) < -1e-9)
    return false;
  const double Ml = x[0] * M[0] + x[1] * M[1], Mv = y[0] * M[0] + y[1] * M[1];
  out->q = V * Mv / (V * Mv + (1.0 - V) * Ml);
  out->xiLiquid = x[0] * M[0] / Ml;
  out->xiVapour = y[0] * M[0] / Mv;
  return true;
}

// Without a bubble point at p nothing bounds a composition's split below its
// dew point: 97 % CO2 at 2 MPa boils nowhere in the equation's range, and 90 %
// at 4 MPa neither, yet below their dew points (251.97 K, 269.62 K) they part
// into vapour and liquid, 97 % CO2 at 2 MPa down to some 116 K; further down
// its lighter phase is a second liquid (at 90 K nearly pure nitrogen of 850
// kg/m3). Such states were refused ("cannot be placed"); the splits answered
// are those of the equation written out here, and where that equation has no
// vapour-liquid split the state is still refused with a message.
TEST_F(CubicMissingLine, SplitsBelowTheDewPointWithoutABubblePoint) {
  struct Case {
    double xi, p, T;
    bool answered = true;
  };
  const Case cases[] = {{0.97, 2e6, 251.9}, {0.97, 2e6, 245.0}, {0.97, 2e6, 200.0}, {0.97, 2e6, 150.0},
                        {0.97, 2e6, 120.0}, {0.9, 4e6, 265.0},  {0.9, 4e6, 200.0},  {0.97, 2e6, 90.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xi) + " " + std::to_string(c.p) + " " + std::to_string(c.T));
    const double xi[1] = {c.xi};
    Object o(kMix, {c.xi}, 2, 0), block(kMix, {c.xi}, 2, 0);
    ASSERT_TRUE(o.handle && block.handle);
    ASSERT_EQ(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(c.p, xi, o.handle), -1.0);
    korvella::test::clearRecordedMessages();
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(c.p, c.T, xi, o.handle);
    double dl, hl, pl, sl, Tl, xil, dv, hv, pv, sv, Tv, xiv;
    Korvella_VLEFluid_VLEProperties_pTxi(c.p, c.T, xi, block.handle, &dl, &hl, &pl, &sl, &Tl, &xil, &dv, &hv, &pv,
                                         &sv, &Tv, &xiv);
    IndependentSplit split{};
    const bool splits = independentSplit(c.T, c.p, c.xi, &split);
    EXPECT_EQ(splits, c.answered) << "the equation here";
    EXPECT_EQ(splits, c.answered) << "the equation here";
    if (!c.answered) {
      EXPECT_EQ(q, -1.0);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, xi, o.handle), -1.0);
      EXPECT_EQ(Tl, -1.0);
      EXPECT_FALSE(korvella::test::recordedMessages().empty());
      continue;
    }
    EXPECT_TRUE(korvella::test::recordedMessages().empty());
    EXPECT_NEAR(q, split.q, 1e-7);
    EXPECT_NEAR(xil, split.xiLiquid, 1e-7);
    EXPECT_NEAR(xiv, split.xiVapour, 1e-7);
    EXPECT_EQ(Tl, c.T);
    EXPECT_EQ(Tv, c.T);
    // The state mixes its phases.
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(c.p, c.T, xi, o.handle, &d, &h, &s);
    EXPECT_NEAR(h, (1 - q) * hl + q * hv, 1e-9 * std::fabs(hv - hl));
    EXPECT_NEAR(1.0 / d, (1 - q) / dl + q / dv, 1e-9 / dv);
  }
}

// The same states from (p, h), (p, s) and (p, d): beyond 97 % CO2's dew point
// at 2 MPa they were refused. Each answered temperature is where the
// equation written out here splits the feed as answered, each input pair
// reaches the state the others answer, and an enthalpy that only two
// liquids have there is refused with a message.
TEST_F(CubicMissingLine, InversePairsBelowTheDewPointWithoutABubblePoint) {
  const double xi[1] = {0.97}, p = 2e6;
  Object o(kMix, {0.97}, 2, 0), other(kMix, {0.97}, 2, 0);
  ASSERT_TRUE(o.handle && other.handle);
  const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, o.handle);
  ASSERT_GT(hd, 0.0);
  for (double below : {1e3, 200e3, 400e3, 490e3, 600e3}) {
    const double h = hd - below;
    SCOPED_TRACE(h);
    korvella::test::clearRecordedMessages();
    double d = 0, s = 0, T = 0;
    Korvella_VLEFluid_properties_phxi(p, h, xi, o.handle, &d, &s, &T);
    if (below > 500e3) {
      EXPECT_EQ(T, -1.0);
      EXPECT_FALSE(korvella::test::recordedMessages().empty());
      continue;
    }
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, xi, o.handle);
    IndependentSplit split{};
    ASSERT_TRUE(independentSplit(T, p, 0.97, &split)) << T;
    EXPECT_NEAR(q, split.q, 1e-7);
    EXPECT_TRUE(korvella::test::recordedMessages().empty());
    double d2 = 0, h2 = 0, T2 = 0;
    Korvella_VLEFluid_properties_psxi(p, s, xi, other.handle, &d2, &h2, &T2);
    EXPECT_NEAR(T2, T, 1e-8 * T);
    EXPECT_NEAR(h2, h, 1e-6 * std::fabs(hd));
    double h3 = 0, s3 = 0, T3 = 0;
    Korvella_VLEFluid_properties_pdxi(p, d, xi, other.handle, &h3, &s3, &T3);
    EXPECT_NEAR(T3, T, 1e-8 * T);
    EXPECT_NEAR(h3, h, 1e-6 * std::fabs(hd));
  }
}

// Where a line is missing its -1 bounds nothing. For nitrogen with 0.1 % CO2
// the search found a bubble point at 3.3658 MPa (126.07 K) and no dew point:
// its liquid below the bubble point was taken as lying between the two,
// flashed, and refused ("pT-flash calculation failed"). Just above, at
// 3.3964 MPa, it found neither point, and every state at that pressure was
// refused ("Neither a bubble nor a dew point"), the compressed liquid of 100
// K too. (Both pressures have both points, within 0.07 K of each other, which
// the search next to the critical region now finds; the states here lie on
// either side of them.) Each is the homogeneous state of the equation
// written out here, stable by its tangent plane, and (p, h) finds it again.
TEST_F(CubicMissingLine, StatesBesideAMissingLineAreTheirHomogeneousOnes) {
  struct Case {
    double xi, p, T;
  };
  const Case cases[] = {{0.001, 3365783.685, 100.0}, {0.001, 3365783.685, 120.0}, {0.001, 3396381.7, 100.0},
                        {0.001, 3396381.7, 120.0},   {0.001, 3396381.7, 150.0}};
  const double M[2] = {0.0440098, 0.02801348};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p) + " " + std::to_string(c.T));
    const double xi[1] = {c.xi};
    const double z = c.xi / M[0] / (c.xi / M[0] + (1.0 - c.xi) / M[1]);
    const IndependentPR pr(c.T, c.p, kOmegaA, kOmegaB);
    const double Z = pr.stableRoot(z);
    ASSERT_GT(pr.lowestDistance(z, Z), -1e-9) << "the equation here splits the feed";
    const double Mz = z * M[0] + (1.0 - z) * M[1];
    const double d = c.p * Mz / (Z * IndependentPR::kR * c.T);
    Object o(kMix, {c.xi}, 2, 0), other(kMix, {c.xi}, 2, 0);
    ASSERT_TRUE(o.handle && other.handle);
    korvella::test::clearRecordedMessages();
    double dpT = 0, h = 0, s = 0;
    Korvella_VLEFluid_properties_pTxi(c.p, c.T, xi, o.handle, &dpT, &h, &s);
    EXPECT_NEAR(dpT, d, 1e-6 * d);
    // One phase; below the bubble point the liquid.
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(c.p, c.T, xi, o.handle);
    EXPECT_TRUE(q == 0.0 || q == 1.0) << q;
    if (c.p < 3.37e6) {
      EXPECT_EQ(q, 0.0);
    }
    EXPECT_TRUE(korvella::test::recordedMessages().empty());
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(c.p, h, xi, other.handle), c.T, 1e-7 * c.T);
  }
}

// Next to the critical region of nitrogen with oxygen (half of each by mass;
// 4.22 MPa is the mean of their critical pressures) the bubble and dew points
// lie a few tenths of a kelvin apart, inside one step of the line search,
// and there the incipient phase of every step merged into the feed: at 4.1
// and 4.15 MPa neither point was found (-1, "has no bubble point"), at 4.05
// MPa no dew point, and the states between them were refused as no
// homogeneous phase. At 0.99 of the mean (4.177 MPa; 3.688 MPa for 80 %
// nitrogen, whose band is 0.03 K wide) the bubble point was still missed:
// its incipient vapour converged so slowly that its fugacities stayed 4e-7
// apart, and a point where the feed already splits was taken first. Each point answered has equal fugacities in the equation written
// out here, and the states between the points are split and come back by
// (p, h).
TEST_F(CubicMissingLine, NearCriticalPointsCloserThanTheSearchSteps) {
  const PairData kN2O2{{126.192, 154.581}, {3395800.0, 5043000.0}, {0.0372, 0.0222}, 0.0};
  const double kMN2O2[2] = {0.02801348, 0.0319988}, kMCO2N2[2] = {0.0440098, 0.02801348};
  // Nitrogen with 0.1 % CO2 as well: "no dew point" at 3.3658 MPa and
  // neither point at 3.3964 MPa, where both lie 0.05 K to 0.07 K apart.
  const struct {
    const char* name;
    const PairData* pair;
    const double* M;
    double xi, p;
    // Least relative gap of the compressibilities of the point's phases.
    double phaseGap = 0.05;
  } cases[] = {{"KORVELLAXTR.NITROGEN|KORVELLAXTR.OXYGEN", &kN2O2, kMN2O2, 0.5, 4.05e6},
               {"KORVELLAXTR.NITROGEN|KORVELLAXTR.OXYGEN", &kN2O2, kMN2O2, 0.5, 4.1e6},
               {"KORVELLAXTR.NITROGEN|KORVELLAXTR.OXYGEN", &kN2O2, kMN2O2, 0.5, 4.15e6},
               {"KORVELLAXTR.NITROGEN|KORVELLAXTR.OXYGEN", &kN2O2, kMN2O2, 0.5, 0.99 * 4219400.0, 0.02},
               {"KORVELLAXTR.NITROGEN|KORVELLAXTR.OXYGEN", &kN2O2, kMN2O2, 0.8, 0.99 * 3725240.0, 0.02},
               {kMix, &kCO2N2, kMCO2N2, 0.001, 3365783.685},
               {kMix, &kCO2N2, kMCO2N2, 0.001, 3396381.7}};
  for (const auto& c : cases) {
    const double p = c.p, *M = c.M;
    const double xi[1] = {c.xi};
    auto moles = [&](double w) { return w / M[0] / (w / M[0] + (1.0 - w) / M[1]); };
    const double z = moles(c.xi);
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(p));
    Object o(c.name, {c.xi}, 2, 0), other(c.name, {c.xi}, 2, 0);
    ASSERT_TRUE(o.handle && other.handle);
    korvella::test::clearRecordedMessages();
    const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, o.handle);
    const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, xi, o.handle);
    ASSERT_GT(Tb, 0.0);
    ASSERT_GT(Td, Tb);
    EXPECT_LT(Td - Tb, 1.0);
    for (bool dew : {false, true}) {
      SCOPED_TRACE(dew ? "dew" : "bubble");
      const double T = dew ? Td : Tb;
      const double w =
          moles(dew ? Korvella_VLEFluidObjectFunctions_dewLiquidMassFraction_pxin(p, xi, 0, o.handle)
                    : Korvella_VLEFluidObjectFunctions_bubbleVapourMassFraction_pxin(p, xi, 0, o.handle));
      const IndependentPR pr(T, p, kOmegaA, kOmegaB, *c.pair);
      // The feed on its own side's root, the incipient phase on the other's.
      const std::vector<double> rz = pr.roots(z), rw = pr.roots(w);
      ASSERT_FALSE(rz.empty() || rw.empty());
      const double Zz = dew ? rz.back() : rz.front(), Zw = dew ? rw.front() : rw.back();
      EXPECT_GT(std::fabs(Zz / Zw - 1.0), c.phaseGap) << "one phase, not two";
      double lz[2], lw[2];
      pr.lnPhi(z, Zz, lz);
      pr.lnPhi(w, Zw, lw);
      EXPECT_NEAR(std::log(z) + lz[0], std::log(w) + lw[0], 1e-7);
      EXPECT_NEAR(std::log(1.0 - z) + lz[1], std::log(1.0 - w) + lw[1], 1e-7);
    }
    for (double share : {0.25, 0.5, 0.75}) {
      const double T = Tb + share * (Td - Tb);
      const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, xi, o.handle);
      EXPECT_GT(q, 0.0);
      EXPECT_LT(q, 1.0);
      const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, xi, o.handle);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, xi, other.handle), T, 1e-7 * T);
    }
    EXPECT_TRUE(korvella::test::recordedMessages().empty());
  }
}

// A trace of CO2 in nitrogen at 1 bar boils over 77.14 K to 86.37 K with a
// liquid of nearly pure CO2 that is a millionth of the moles. Its (p, T)
// states were answered, but the (p, h) and (p, s) searches flash to a
// tighter tolerance, which rounding kept the sum from: every such state was
// refused ("pT-flash calculation failed", "No two-phase temperature"). The
// split answered has equal fugacities in the equation written out here and
// comes back by (p, h) and (p, s).
TEST_F(CubicMissingLine, ATraceBesideAPureFluidComesBackByEnthalpyAndEntropy) {
  const double M[2] = {0.0440098, 0.02801348};
  auto moles = [&](double w) { return w / M[0] / (w / M[0] + (1.0 - w) / M[1]); };
  const double p = 1e5;
  for (double trace : {1e-6, 1e-4}) {
    const double xi[1] = {trace};
    for (double T : {78.0, 82.0, 86.0}) {
      SCOPED_TRACE(std::to_string(trace) + " at " + std::to_string(T) + " K");
      Object o(kMix, {trace}, 2, 0), other(kMix, {trace}, 2, 0);
      ASSERT_TRUE(o.handle && other.handle);
      korvella::test::clearRecordedMessages();
      double d = 0, h = 0, s = 0;
      const double q = stateAndShare(p, T, xi, o.handle, &d, &h, &s);
      ASSERT_GT(q, 0.99);
      ASSERT_LT(q, 1.0);
      const double x = moles(Korvella_VLEFluidObjectFunctions_liquidMassFraction_pTxin(p, T, xi, 0, o.handle));
      const double y = moles(Korvella_VLEFluidObjectFunctions_vapourMassFraction_pTxin(p, T, xi, 0, o.handle));
      const IndependentPR pr(T, p, kOmegaA, kOmegaB);
      double ll[2], lv[2];
      pr.lnPhi(x, pr.roots(x).front(), ll);
      pr.lnPhi(y, pr.roots(y).back(), lv);
      EXPECT_NEAR(std::log(x) + ll[0], std::log(y) + lv[0], 1e-7);
      EXPECT_NEAR(std::log(1.0 - x) + ll[1], std::log(1.0 - y) + lv[1], 1e-7);
      EXPECT_TRUE(korvella::test::recordedMessages().empty());
      // (Their split lies too close to the pure fluid for the differences of
      // its density derivatives, which those states say.)
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, xi, other.handle), T, 1e-7 * T);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_psxi(p, s, xi, other.handle), T, 1e-7 * T);
    }
  }
}

}  // namespace
