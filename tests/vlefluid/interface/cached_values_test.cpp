// Cached single values: every time derivative is the rate of its value along
// a trajectory, phase codes split at the saturated states, and refused
// requests give -1 with the right message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cached_members.h"
#include "interface_fixture.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

using Fluid = AnalyticVLEFluid;

using CachedValueTest = InterfaceTest;

using Member = CachedMember;

struct Start {
  const char* where;
  const Member* members;
  double a, b;
  // The fixture's saturation pressure is Clausius-Clapeyron for an ideal gas
  // over a liquid of no volume, while its phases are a virial gas and a
  // liquid of finite volume: inside the two-phase range the exact relations
  // the formulas use hold to about 1e-3 only.
  double tolerance = 1e-5;
};

std::vector<Start> starts() {
  const double p = 1e5, Ts = Fluid::saturationTemperature(p);
  const AnalyticPhase g = Fluid::gas(p, 380), l = Fluid::liquid(2e5, 280);
  const AnalyticPhase bl = Fluid::liquid(p, Ts), dv = Fluid::gas(p, Ts);
  const double hMid = 0.6 * bl.h + 0.4 * dv.h, sMid = 0.3 * bl.s + 0.7 * dv.s;
  // Inside the dome p is the saturation pressure of T whatever d is: the
  // one-phase relations in cp, beta and kappa give no rate there.
  const double dMid = 1 / (0.6 / bl.d + 0.4 / dv.d);
  return {
      {"gas pT", kPTxi, p, 380},        {"liquid pT", kPTxi, 2e5, 280},
      {"gas ph", kPhxi, p, g.h},        {"liquid ph", kPhxi, 2e5, l.h},
      {"two-phase ph", kPhxi, p, hMid, 3e-3}, {"gas ps", kPsxi, p, g.s},
      {"liquid ps", kPsxi, 2e5, l.s},   {"two-phase ps", kPsxi, p, sMid, 3e-3},
      {"gas dT", kDTxi, g.d, 380},      {"liquid dT", kDTxi, l.d, 280},
      {"two-phase dT", kDTxi, dMid, Ts, 3e-3},
  };
}

TEST_F(CachedValueTest, TimeDerivativesAreTheRatesOfTheValues) {
  VLEFluidMixtureCache* rates = make("ANALYTICFULL.FLUID");
  void* values = make("ANALYTICFULL.FLUID");
  for (const Start& s : starts()) {
    // Both inputs move by a relative 1e-3 per unit time, in opposite senses.
    const double da = 1e-3 * s.a, db = -1e-3 * s.b, e = 1e-2;
    for (int m = 0; m < 3; ++m) {
      const Member& member = s.members[m];
      SCOPED_TRACE(std::string(s.where) + " " + member.name);
      const double rate = member.rate(s.a, s.b, nullptr, da, db, nullptr, rates);
      const double up = member.value(s.a + da * e, s.b + db * e, nullptr, values);
      const double down = member.value(s.a - da * e, s.b - db * e, nullptr, values);
      const double difference = (up - down) / (2 * e);
      EXPECT_NEAR(rate, difference, s.tolerance * std::fabs(difference) + 1e-9);
    }
  }
  EXPECT_EQ(rates->derivativesRequested, 1);
  EXPECT_TRUE(recordedTexts().empty()) << recordedTexts()[0];
}

TEST_F(CachedValueTest, SplineModelsTakeStateRatesFromTheirRecords) {
  void* rates = make("FAKESPLINE.A");
  void* values = make("FAKESPLINE.A");
  // Inside and outside the two-phase range of the fake model.
  for (double h : {3e5, 1.2e5}) {
    const double p = 1e6, dp = 2e4, dh = -3e3, e = 1e-2;
    for (const Member& member : kPhxi) {
      SCOPED_TRACE(std::string(member.name) + " h=" + std::to_string(h));
      const double rate = member.rate(p, h, nullptr, dp, dh, nullptr, rates);
      const double difference = (member.value(p + dp * e, h + dh * e, nullptr, values) -
                                 member.value(p - dp * e, h - dh * e, nullptr, values)) /
                                (2 * e);
      EXPECT_NEAR(rate, difference, 1e-6 * std::fabs(difference));
    }
  }
}

TEST_F(CachedValueTest, TwoPhaseTemperatureRateIgnoresTheEnthalpyRate) {
  void* object = make("ANALYTICFULL.FLUID");
  const double p = 1e5, Ts = Fluid::saturationTemperature(p);
  const double h = 0.5 * (Fluid::liquid(p, Ts).h + Fluid::gas(p, Ts).h);
  const double a = Korvella_VLEFluid_Cached_der_temperature_phxi(p, h, nullptr, 100, 0, nullptr,
                                                                 object);
  const double b = Korvella_VLEFluid_Cached_der_temperature_phxi(p, h, nullptr, 100, 5e3, nullptr,
                                                                 object);
  EXPECT_EQ(a, b);
  // Clausius-Clapeyron of the fixture: dT/dp = T^2 R / (L p) for the ideal
  // part; the virial gas moves it a little.
  EXPECT_NEAR(a / 100, Ts * Ts / (Fluid::LbyR * p), 0.05 * Ts * Ts / (Fluid::LbyR * p));
}

TEST_F(CachedValueTest, PhaseCodesSplitAtTheSaturatedStates) {
  void* object = make("ANALYTICFULL.FLUID");
  const double p = 1e5, Ts = Fluid::saturationTemperature(p);
  const AnalyticPhase bl = Fluid::liquid(p, Ts), dv = Fluid::gas(p, Ts);
  struct Case {
    double h;
    int phase;
  } byEnthalpy[] = {{bl.h - 1e4, 0}, {bl.h, 0}, {0.5 * (bl.h + dv.h), 1}, {dv.h, 1}, {dv.h + 1e4, 2}};
  for (const Case& c : byEnthalpy) {
    int phase = 7;
    Korvella_VLEFluid_Cached_phase_phxi(p, c.h, nullptr, object, &phase);
    EXPECT_EQ(phase, c.phase) << c.h;
  }
  const double T = 290, ps = Fluid::saturationPressure(T);
  const double dl = Fluid::liquid(ps, T).d, dg = Fluid::gas(ps, T).d;
  struct DCase {
    double d;
    int phase;
  } byDensity[] = {{dl * 1.0001, 0}, {dl, 0}, {std::sqrt(dl * dg), 1}, {dg, 1}, {0.5 * dg, 2}};
  for (const DCase& c : byDensity) {
    int phase = 7;
    Korvella_VLEFluid_Cached_phase_dTxi(c.d, T, nullptr, object, &phase);
    EXPECT_EQ(phase, c.phase) << c.d;
  }
}

TEST_F(CachedValueTest, AStateThatFailsHasNoPhase) {
  void* object = make("Korvella.R134a");
  // Enthalpies and a density the equation of state has no state for.
  for (double h : {1e9, -1e9}) {
    int phase = 7;
    Korvella_VLEFluid_Cached_phase_phxi(1e6, h, nullptr, object, &phase);
    EXPECT_EQ(phase, -1) << h;
    EXPECT_EQ(Korvella_VLEFluid_Cached_temperature_phxi(1e6, h, nullptr, object), -1) << h;
  }
  int phase = 7;
  Korvella_VLEFluid_Cached_phase_dTxi(1e5, 300, nullptr, object, &phase);
  EXPECT_EQ(phase, -1);
  // The next state that can be computed has its side again.
  Korvella_VLEFluid_Cached_phase_phxi(1e6, 4.5e5, nullptr, object, &phase);
  EXPECT_EQ(phase, 2);
}

TEST_F(CachedValueTest, RefusedRequestsGiveMinusOne) {
  void* object = make("ANALYTICFULL.FLUID");
  int phase = 3;
  Korvella_VLEFluid_Cached_phase_phxi(1e5, 3e5, nullptr, nullptr, &phase);
  EXPECT_EQ(phase, -1);
  double h = 3;
  Korvella_VLEFluid_Cached_specificEnthalpy_pqxi(1e5, 0.5, nullptr, nullptr, &h);
  EXPECT_EQ(h, -1);
  EXPECT_TRUE(recordedTexts().empty());

  for (int n : {1, -1}) {
    clearRecordedMessages();
    EXPECT_EQ(Korvella_VLEFluid_Cached_triplePressure_n(n, object), -1);
    EXPECT_TRUE(messageContains("Index " + std::to_string(n) + " is out of bounds {0, ..., 0}"));
    EXPECT_TRUE(messageContains("Korvella_VLEFluid_Cached_triplePressure_n"));
  }
  EXPECT_NEAR(Korvella_VLEFluid_Cached_triplePressure_n(0, object),
              Fluid::saturationPressure(Fluid::Ttriple), 1e-6);
  EXPECT_EQ(Korvella_VLEFluid_Cached_tripleTemperature_n(0, object), Fluid::Ttriple);

  clearRecordedMessages();
  EXPECT_EQ(Korvella_VLEFluid_Cached_der_dewTemperature_pxi(1e5, nullptr, 1, nullptr, object), -1);
  EXPECT_TRUE(messageContains("Derivatives are not supported for this medium!"));
  EXPECT_NEAR(Korvella_VLEFluid_Cached_dewTemperature_pxi(1e5, nullptr, object),
              Fluid::saturationTemperature(1e5), 1e-9);

  // The quality inputs give the enthalpy of the mixture and switch
  // derivatives on.
  const double Ts = Fluid::saturationTemperature(1e5);
  Korvella_VLEFluid_Cached_specificEnthalpy_pqxi(1e5, 0.25, nullptr, object, &h);
  EXPECT_NEAR(h, 0.75 * Fluid::liquid(1e5, Ts).h + 0.25 * Fluid::gas(1e5, Ts).h, 1e-6);
  EXPECT_EQ(static_cast<VLEFluidMixtureCache*>(object)->derivativesRequested, 1);
}

TEST_F(CachedValueTest, SaturationRatesOfASplineModelFollowTheLines) {
  void* rates = make("FAKESPLINE.A");
  void* values = make("FAKESPLINE.A");
  const double p = 12e5, dp = 3e4, e = 1e-2;
  struct ByP {
    const char* name;
    double (*value)(double, const double*, void*);
    double (*rate)(double, const double*, double, const double*, void*);
    double at, speed;
  } cases[] = {
      {"dewTemperature", Korvella_VLEFluid_Cached_dewTemperature_pxi,
       Korvella_VLEFluid_Cached_der_dewTemperature_pxi, p, dp},
      {"bubbleTemperature", Korvella_VLEFluid_Cached_bubbleTemperature_pxi,
       Korvella_VLEFluid_Cached_der_bubbleTemperature_pxi, p, dp},
      {"dewPressure", Korvella_VLEFluid_Cached_dewPressure_Txi,
       Korvella_VLEFluid_Cached_der_dewPressure_Txi, 300, 0.5},
      {"bubblePressure", Korvella_VLEFluid_Cached_bubblePressure_Txi,
       Korvella_VLEFluid_Cached_der_bubblePressure_Txi, 300, 0.5},
  };
  for (const ByP& c : cases) {
    SCOPED_TRACE(c.name);
    const double rate = c.rate(c.at, nullptr, c.speed, nullptr, rates);
    const double difference = (c.value(c.at + c.speed * e, nullptr, values) -
                               c.value(c.at - c.speed * e, nullptr, values)) /
                              (2 * e);
    EXPECT_NEAR(rate, difference, 1e-6 * std::fabs(difference));
    EXPECT_NE(rate, 0);
  }
}

}  // namespace

namespace {

TEST_F(CachedValueTest, RatesThatWouldDivideByZeroAreUnbounded) {
  void* object = make("FAKESPLINE.A");
  // A dew line along which the temperature does not move.
  FakeSplineModel::onFilled = [](SplineInterpolationCache* c) {
    c->ddew_dh.T = 0;
    c->ddew_dp.T = 0;
    c->state.lambda = 0;
  };
  EXPECT_EQ(Korvella_VLEFluid_Cached_der_dewPressure_Txi(300, nullptr, 0.5, nullptr, object), 1e30);
  EXPECT_EQ(Korvella_VLEFluid_Cached_der_dewTemperature_pxi(1e6, nullptr, 1e3, nullptr, object), 0);
  double v[4];
  Korvella_VLEFluid_der_transportProperties_phxi(1e6, 3e5, nullptr, object, 1e3, 10, nullptr,
                                                 &v[0], &v[1], &v[2], &v[3]);
  // Each partial of the Prandtl number is the bound; no infinity reaches the host.
  EXPECT_EQ(v[0], 1e30 * 1e3 + 1e30 * 10);
  EXPECT_TRUE(std::isfinite(v[1]) && std::isfinite(v[2]));
}

}  // namespace
