// Dew, wet-bulb and ice-bulb temperatures and the Mollier chart of moist air,
// against psychrometrics computed here from the printed constants with a root
// finder of the test's own, and against the IAPWS vapour pressures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/message.h"
#include "gas/gas_cache.h"
#include "gas/interface/gas_test_host.h"
#include "gas/interface/generated/iapws_vapour_pressure.h"
#include "gas/moist_air_reference.h"
#include "korvella/korvella.h"

using namespace korvella::test;

namespace {

constexpr const char* kMoistAir = "KORVELLA.MOISTAIR";
const double kAir[] = {0.01};
using Ref = MoistAirReference;

double bisect(const std::function<double(double)>& f, double lo, double hi) {
  double flo = f(lo);
  for (int i = 0; i < 200 && hi - lo > 1e-11; ++i) {
    const double mid = 0.5 * (lo + hi);
    const double fm = f(mid);
    if ((fm > 0) == (flo > 0)) {
      lo = mid;
      flo = fm;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

struct Psychrometrics {
  double p, T, phi;
  double x() const {
    const double pv = phi / 100.0 * Ref::saturationPressure(T);
    return Ref::Ra / Ref::Rw * pv / (p - pv);
  }
  double h1px() const { return Ref::airH(T) + x() * Ref::waterH(T); }
  double dew() const {
    const double pv = x() * p / (Ref::Ra / Ref::Rw + x());
    return bisect([&](double t) { return Ref::saturationPressure(t) - pv; }, 150.0, T + 1.0);
  }
  // Adiabatic saturation with condensate of phase-change enthalpy dh(T).
  double bulb(bool ice) const {
    const double target = h1px(), w = x();
    return bisect(
        [&](double t) {
          const double xs = Ref::xs(p, t);
          const double dh = ice ? 2834500.0 - 180.0 * (t - 273.15) : 2500000.0 - 2262.0 * (t - 273.15);
          return Ref::airH(t) + xs * Ref::waterH(t) + (w - xs) * (Ref::waterH(t) - dh) - target;
        },
        200.0, T);
  }
};

TEST(Psychrometrics, MoistAirAgainstThePrintedConstants) {
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "psychro");
  ASSERT_TRUE(object);
  const double Tfreeze = Korvella_MoistAir_TFreeze_CondensingComponent(object);
  EXPECT_DOUBLE_EQ(Korvella_MoistAir_hFreeze_CondensingComponent(object), Ref::waterH(Tfreeze));
  for (double p : {0.8e5, 1.01325e5, 1.1e5}) {
    for (double t : {1.0, 12.0, 25.0, 38.0, 50.0}) {
      for (double phi : {10.0, 40.0, 70.0, 100.0}) {
        const Psychrometrics r{p, 273.15 + t, phi};
        const double T = r.T;
        const std::string at = std::to_string(p) + " Pa, " + std::to_string(T) + " K, " + std::to_string(phi) + " %";
        const double x = Korvella_MoistAir_humRatio_pTphixidg(p, T, phi, nullptr, object);
        EXPECT_NEAR(x / r.x(), 1.0, 1e-9) << at;
        EXPECT_NEAR(Korvella_MoistAirObjectFunctions_specificEnthalpy1px_pTphi(p, T, phi, object) / r.h1px(), 1.0,
                    1e-9)
            << at;
        EXPECT_NEAR(Korvella_MoistAir_Y_pTphixidg(p, T, phi, nullptr, object),
                    r.h1px() - r.x() * Ref::waterH(Tfreeze), 1e-9 * r.h1px())
            << at;
        const double xi[] = {x / (1.0 + x)};
        const double dew = r.dew(), wet = r.bulb(false), ice = r.bulb(true);
        EXPECT_NEAR(Korvella_GasObjectFunctions_dewTemperature_pTphixidg(p, T, phi, nullptr, object), dew, 1e-6) << at;
        EXPECT_NEAR(Korvella_MoistAirFunctions_dewTemperature_pTphi(p, T, phi, kMoistAir, 2, 1), dew, 1e-6) << at;
        EXPECT_NEAR(Korvella_GasObjectFunctions_dewTemperature_pTxi(p, T, xi, object), dew, 1e-6) << at;
        EXPECT_NEAR(Korvella_GasObjectFunctions_wetBulbTemperature_pTxi(p, T, xi, object), wet, 1e-6) << at;
        EXPECT_NEAR(Korvella_MoistAirFunctions_wetBulbTemperature_pTphi(p, T, phi, kMoistAir, 2, 1), wet, 1e-6) << at;
        EXPECT_NEAR(Korvella_GasFunctions_iceBulbTemperature_pTxi(p, T, xi, kMoistAir, 2, 1), ice, 1e-6) << at;
        if (phi == 100.0) {
          EXPECT_NEAR(dew, T, 1e-6);
          EXPECT_NEAR(wet, T, 1e-6);
          EXPECT_NEAR(ice, T, 1e-6);
        }
      }
    }
  }
  // The printed example.
  const Psychrometrics printed{101325.0, 303.15, 50.0};
  EXPECT_NEAR(printed.x(), 0.01343642, 5e-9);
  EXPECT_NEAR(printed.h1px(), 64554.48, 5e-3);
  EXPECT_NEAR(printed.dew(), 291.6110, 5e-5);
  EXPECT_NEAR(printed.bulb(false), 295.1407, 5e-5);
  Korvella_Gas_destroyExternalObject(object);
}

// Steam-rich air a fraction of a kelvin below the saturation temperature at
// p: its wet bulb lies within a hair of that temperature, which is the
// bracket's end, not some distance below it.
TEST(Psychrometrics, WetBulbOfSteamRichAirNextToTheSaturationTemperature) {
  HostMessages host;
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "steam");
  for (double p : {1e5, 1e6}) {
    const double Tb = bisect([&](double t) { return Ref::saturationPressure(t) - p; }, 300.0, 470.0);
    for (double below : {0.05, 0.2, 1.0}) {
      for (double phi : {100.0, 95.0, 60.0}) {
        const Psychrometrics r{p, Tb - below, phi};
        const std::string at = std::to_string(p) + " Pa, " + std::to_string(r.T) + " K, " + std::to_string(phi) + " %";
        const double wet = Korvella_MoistAirFunctions_wetBulbTemperature_pTphi(p, r.T, phi, kMoistAir, 2, 1);
        EXPECT_NEAR(wet, r.bulb(false), 1e-6) << at;
        EXPECT_GE(wet, Korvella_MoistAirFunctions_dewTemperature_pTphi(p, r.T, phi, kMoistAir, 2, 1) - 1e-6) << at;
        if (phi == 100.0) {
          EXPECT_NEAR(wet, r.T, 1e-6) << at;
        }
        const double xi[] = {r.x() / (1.0 + r.x())};
        EXPECT_NEAR(Korvella_GasObjectFunctions_wetBulbTemperature_pTxi(p, r.T, xi, object), r.bulb(false), 1e-6)
            << at;
      }
    }
  }
  EXPECT_TRUE(recordedTexts().empty());
  Korvella_Gas_destroyExternalObject(object);
}

TEST(Psychrometrics, AgainstTheIapwsVapourPressures) {
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "iapws");
  const double p = 101325.0, eps = Ref::Ra / Ref::Rw;
  auto iapws = [](double T) {
    return T >= 273.16 ? iapws::saturationPressureIF97(T) : iapws::sublimationPressure2011(T);
  };
  for (double t = 0.01; t <= 50.0; t += 2.5) {
    const double T = 273.15 + t;
    const double ps = iapws(T);
    const double x = Korvella_MoistAir_humRatio_pTphixidg(p, T, 100.0, nullptr, object);
    EXPECT_NEAR(x / (eps * ps / (p - ps)), 1.0, 0.015) << T;
    // The dew (frost) point of the air at 40 %.
    const double x40 = Korvella_MoistAir_humRatio_pTphixidg(p, T, 40.0, nullptr, object);
    const double pv = x40 * p / (eps + x40);
    const double dew = bisect([&](double s) { return iapws(s) - pv; }, 200.0, T);
    EXPECT_NEAR(Korvella_GasObjectFunctions_dewTemperature_pTphixidg(p, T, 40.0, nullptr, object), dew, 0.2) << T;
  }
  Korvella_Gas_destroyExternalObject(object);
}

// Below about 212 K the vapour pressure over ice is under 1 Pa: the
// saturation humidity ratio at (p, T) follows it down, as the state's own
// condensate does, where a floor at 1 Pa had put it up to 6 times too high.
TEST(Psychrometrics, SaturationHumidityRatioWhereTheVapourPressureIsBelowOnePascal) {
  HostMessages host;
  const char* name = "KorvellaXTR.MoistAir";
  const double eps = 18.015268 / 28.9586;
  for (double p : {2e4, 1e5}) {
    for (double T : {200.0, 205.0, 210.0, 220.0}) {
      SCOPED_TRACE(std::to_string(p) + " Pa, " + std::to_string(T) + " K");
      const double ps = iapws::sublimationPressure2011(T);
      const double xs = Korvella_MoistAirFunctions_saturationHumidityRatio_pT(p, T, name, 2, 1);
      EXPECT_NEAR(xs / (eps * ps / (p - ps)), 1.0, 5e-4);
      // Condensate forms just above it and not just below.
      for (double share : {0.99, 1.01}) {
        const double xi[1] = {share * xs / (1 + share * xs)};
        const double gaseous = Korvella_GasFunctions_gaseousMassFraction_pTxi(p, T, xi, name, 2, 1);
        if (share < 1)
          EXPECT_NEAR(gaseous, xi[0], 1e-12);
        else
          EXPECT_LT(gaseous, xi[0] * (1 - 1e-3));
      }
    }
  }
  EXPECT_TRUE(recordedTexts().empty());
}

// The dew point of a humidity ratio inverts the medium's own vapour-pressure
// curves: p_v = p x / (eps + x) = exp(A - B / (T - C)), over ice below
// 273.15 K. Simple moist air ranges down to 1 K, where its ice curve has its
// pole; very dry air lies below the 1 Pa a saturation humidity ratio rests on.
TEST(Psychrometrics, DewPointsInvertTheVapourPressureCurves) {
  HostMessages host;
  struct Curve {
    double A, B, C;
  };
  const struct {
    const char* name;
    Curve liquid, ice;
    double x;
  } cases[] = {
      {"KORVELLA.SIMPLEMOISTAIR", {23.78136013, 4145.355055, 34.44498209}, {28.78688, 6077.06258, 1.50735}, 0.002},
      {"KORVELLA.SIMPLEMOISTAIR", {23.78136013, 4145.355055, 34.44498209}, {28.78688, 6077.06258, 1.50735}, 0.014},
      {"KORVELLA.SIMPLEMOISTAIR", {23.78136013, 4145.355055, 34.44498209}, {28.78688, 6077.06258, 1.50735}, 2e-6},
      {"KORVELLA.SIMPLEMOISTAIR", {23.78136013, 4145.355055, 34.44498209}, {28.78688, 6077.06258, 1.50735}, 0.0},
      // The simple water's liquid curve in natural logarithms (1e5 Pa folded in).
      {kMoistAir, {11.785078902016764 + std::log(1e5), 3885.697540075893, 42.98}, {28.93448, 6150.4605, 0.01877},
       2e-5},
      {kMoistAir, {11.785078902016764 + std::log(1e5), 3885.697540075893, 42.98}, {28.93448, 6150.4605, 0.01877},
       0.01},
  };
  const double p = 1e5;
  for (const auto& c : cases) {
    // Dry air is taken as the humidity ratio 1e-8.
    const double x = std::max(c.x, 1e-8);
    const double eps = 0.0180153 * 287.1 / 8.314459848;
    const double lnPv = std::log(p * x / (eps + x));
    double dew = c.ice.C + c.ice.B / (c.ice.A - lnPv);
    if (dew > 273.15) dew = c.liquid.C + c.liquid.B / (c.liquid.A - lnPv);
    const double xi[1] = {c.x / (1 + c.x)};
    EXPECT_NEAR(Korvella_GasFunctions_dewTemperature_pTxi(p, 300.0, xi, c.name, 2, 1), dew, 1e-3)
        << c.name << " x=" << c.x;
  }
  EXPECT_TRUE(recordedTexts().empty());
}

// Simple moist air reaches down to 1 K, where its vapour lies far below any
// fixed pressure floor: at 100 K and 50 % it is at 2.5e-15 Pa. The dew point
// of (T, phi) over its ice curve exp(A - B / (T - C)) is
// C + B / (B / (T - C) - ln(phi / 100)), not the range's lower end.
TEST(Psychrometrics, DewPointsWhereTheVapourPressureIsFarBelowOnePascal) {
  HostMessages host;
  const char* name = "KORVELLA.SIMPLEMOISTAIR";
  const double B = 6077.06258, C = 1.50735;
  const double p = 1e5;
  void* object = Korvella_Gas_createExternalObject(name, 0, kAir, 2, 1, "cold dew");
  ASSERT_TRUE(object);
  for (double T : {150.0, 100.0, 50.0, 20.0}) {
    for (double phi : {50.0, 1.0}) {
      SCOPED_TRACE(std::to_string(T) + " K, " + std::to_string(phi) + " %");
      const double dew = C + B / (B / (T - C) - std::log(phi / 100.0));
      EXPECT_NEAR(Korvella_MoistAirFunctions_dewTemperature_pTphi(p, T, phi, name, 2, 1), dew, 1e-4);
      const double x = Korvella_MoistAirFunctions_humidityRatio_pTphi(p, T, phi, name, 2, 1);
      ASSERT_GT(x, 0.0);
      double d, h, s, Tdew, Y;
      Korvella_MoistAir_properties_phumRatiophixidg(p, x, 100.0, nullptr, object, &d, &h, &s, &Tdew, &Y);
      EXPECT_NEAR(Tdew, dew, 1e-4);
    }
  }
  EXPECT_TRUE(recordedTexts().empty()) << recordedTexts()[0];
  Korvella_Gas_destroyExternalObject(object);
}

// Vapour whose partial pressure lies above the critical pressure of water
// (22.064 MPa) is saturated at every temperature up to the critical one: no
// temperature is its dew point, and none may be answered as one.
TEST(Psychrometrics, NoDewTemperatureWhereTheVapourIsSaturatedAtEveryTemperature) {
  HostMessages host;
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "nodew");
  const double eps = Ref::Ra / Ref::Rw;
  for (double p : {2.5e7, 1e8}) {
    const double pv = 1.05 * 22.064e6;
    const double x = eps * pv / (p - pv);
    const double xi[] = {x / (1.0 + x)};
    const std::string at = std::to_string(p) + " Pa, x=" + std::to_string(x);
    clearRecordedMessages();
    EXPECT_EQ(Korvella_GasObjectFunctions_dewTemperature_pTxi(p, 400.0, xi, object), -1e30) << at;
    EXPECT_LT(Korvella_GasFunctions_dewTemperature_pTxi(p, 400.0, xi, kMoistAir, 2, 1), 0.0) << at;
    double d, h, s, T, Y;
    Korvella_MoistAir_properties_phumRatiophixidg(p, x, 100.0, nullptr, object, &d, &h, &s, &T, &Y);
    EXPECT_LT(T, 0.0) << at;
    EXPECT_TRUE(contains(recordedTexts(), "no temperature has it")) << at;
  }
  Korvella_Gas_destroyExternalObject(object);
  // The wet bulb, bounded there by the critical temperature, not the range's
  // 3000 K, stays below the dry bulb, and its bound search says nothing.
  void* wide = Korvella_Gas_createExternalObject("VDI4670.MoistAir", 0, kAir, 2, 1, "wide");
  clearRecordedMessages();
  EXPECT_LE(Korvella_GasObjectFunctions_wetBulbTemperature_pTxi(1e8, 1000.0, kAir, wide), 1000.0);
  EXPECT_FALSE(contains(recordedTexts(), "no temperature has it"));
  Korvella_Gas_destroyExternalObject(wide);
}

TEST(Psychrometrics, WetBulbStatesAndStartValues) {
  HostMessages host;
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "wet");
  auto* c = static_cast<GasCache*>(object);
  const double p = 1e5;
  // Dry air: the dew point of a trace of vapour, no message.
  const double dry[] = {0.0};
  const double dewDry = Korvella_GasObjectFunctions_dewTemperature_pTxi(p, 300.0, dry, object);
  const double trace[] = {1e-8 / (1.0 + 1e-8)};
  EXPECT_NEAR(dewDry, Korvella_GasObjectFunctions_dewTemperature_pTxi(p, 300.0, trace, object), 1e-9);
  EXPECT_GE(dewDry, Korvella_Gas_minimalTemperature(object));
  EXPECT_TRUE(recordedTexts().empty());
  // Fog: the wet bulb is the state's temperature, the start value stays.
  const double wet = Korvella_GasObjectFunctions_wetBulbTemperature_pTxi(p, 300.0, kAir, object);
  EXPECT_EQ(c->wetBulbT, wet);
  const double fog[] = {0.05};
  EXPECT_EQ(Korvella_GasObjectFunctions_wetBulbTemperature_pTxi(p, 290.0, fog, object), 290.0);
  EXPECT_EQ(c->wetBulbT, wet);
  // The next solve starts from the last result and finds the same root.
  EXPECT_NEAR(Korvella_GasObjectFunctions_wetBulbTemperature_phxi(
                  p, Korvella_GasObjectFunctions_specificEnthalpy_pTxi(p, 300.0, kAir, object), kAir, object),
              wet, 1e-6);
  // Without a condensing component.
  void* plain = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, -1, "plain");
  EXPECT_EQ(Korvella_GasObjectFunctions_wetBulbTemperature_pTxi(p, 300.0, kAir, plain), -1e30);
  EXPECT_EQ(Korvella_GasObjectFunctions_dewTemperature_pTxi(p, 300.0, kAir, plain), -1.0);
  Korvella_Gas_destroyExternalObject(plain);
  Korvella_Gas_destroyExternalObject(object);
}

TEST(Psychrometrics, MollierChart) {
  HostMessages host;
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "chart");
  const double p = 101325.0;
  double d, h, s, T, Y, x;
  Korvella_MoistAir_properties_phumRatiophixidg(p, 0.008, 60.0, nullptr, object, &d, &h, &s, &T, &Y);
  ASSERT_GT(T, 273.0);
  double d2, h2, s2, T2, x2;
  Korvella_MoistAir_properties_pYphixidg(p, Y, 60.0, nullptr, object, &d2, &h2, &s2, &T2, &x2);
  EXPECT_NEAR(T2, T, 1e-8);
  EXPECT_NEAR(x2, 0.008, 1e-10);
  double d3, h3, s3, T3;
  Korvella_MoistAir_properties_pYhumRatioxidg(p, Y, 0.008, nullptr, object, &d3, &h3, &s3, &T3);
  EXPECT_NEAR(T3, T, 1e-8);
  EXPECT_NEAR(Korvella_MoistAir_phi_pYhumRatioxidg(p, Y, 0.008, nullptr, object), 60.0, 1e-6);
  // Without humidity Y is the enthalpy of the dry gas.
  const double none[] = {0.0};
  EXPECT_DOUBLE_EQ(Korvella_MoistAir_Y_pTxi(p, 300.0, none, object),
                   Korvella_GasObjectFunctions_specificEnthalpy_pTxi(p, 300.0, none, object));
  // A new reference shifts new states by x (old - new); a cached one keeps its Y.
  const double xi[] = {0.01};
  const double x0 = 0.01 / 0.99;
  const double before = Korvella_MoistAir_Y_pTxi(p, 300.0, xi, object);
  const double Tfreeze = Korvella_MoistAir_TFreeze_CondensingComponent(object);
  Korvella_MoistAir_setYReference_T(Tfreeze + 20.0, object);
  EXPECT_EQ(Korvella_MoistAir_Y_pTxi(p, 300.0, xi, object), before);
  const double after = Korvella_MoistAir_Y_pTxi(p, 301.0, xi, object);
  void* reference = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "reference");
  const double plain = Korvella_MoistAir_Y_pTxi(p, 301.0, xi, reference);
  Korvella_Gas_destroyExternalObject(reference);
  EXPECT_NEAR(after - plain, x0 * (Ref::waterH(Tfreeze) - Ref::waterH(Tfreeze + 20.0)), 1e-6);
  // Y of saturated gas carrying the rest as liquid.
  Korvella_MoistAir_setYReference_T(Tfreeze, object);
  const double Tw = 290.0, xw = 0.02;
  const double xs = Ref::xs(p, Tw);
  EXPECT_NEAR(Korvella_MoistAir_Y_pTwetBulbhumRatioxidg(p, Tw, xw, nullptr, object),
              Ref::airH(Tw) + xs * Ref::waterH(Tw) + (xw - xs) * (Ref::waterH(Tw) - (2500000.0 - 2262.0 * (Tw - 273.15))) -
                  xw * Ref::waterH(Tfreeze),
              1e-6);
  // Failure values.
  EXPECT_EQ(Korvella_MoistAir_Y_pTwetBulbhumRatioxidg(p, Tw, xw, nullptr, nullptr), -1e30);
  EXPECT_EQ(Korvella_MoistAir_numberOfComponents(nullptr), -1.0);
  EXPECT_EQ(Korvella_MoistAir_numberOfComponents(object), 2.0);
  EXPECT_TRUE(recordedTexts().empty());
  clearRecordedMessages();
  // No saturated gas where the vapour pressure reaches p.
  EXPECT_EQ(Korvella_MoistAir_Y_pTwetBulbhumRatioxidg(3000.0, 300.0, xw, nullptr, object), -1e30);
  EXPECT_TRUE(contains(recordedTexts(), "there is no saturated gas"));
  clearRecordedMessages();
  // A Y beyond the range gives the state at the range limit with one warning.
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE);
  Korvella_MoistAir_properties_pYphixidg(p, -1e9, 50.0, nullptr, object, &d, &h, &s, &T, &x);
  EXPECT_EQ(T, Korvella_Gas_minimalTemperature(object));
  EXPECT_TRUE(contains(recordedTexts(), "lies below"));
  clearRecordedMessages();
  // Not offered.
  EXPECT_EQ(Korvella_GasMixture_temperature_pdphixidg(p, 1.2, 50.0, nullptr, object), -1e30);
  EXPECT_TRUE(contains(recordedTexts(), "not offered"));
  // Temperatures on (p, d).
  const double dState = Korvella_GasObjectFunctions_density_pTxi(p, 310.0, xi, object);
  EXPECT_NEAR(Korvella_GasMixture_temperature_pdxi(p, dState, xi, object), 310.0, 1e-6);
  EXPECT_NEAR(Korvella_GasMixture_temperature_pdhumRatioxidg(p, dState, x0, nullptr, object), 310.0, 1e-6);
  Korvella_Gas_destroyExternalObject(object);
}

// The temperature at which a humidity ratio has a relative humidity, near the
// cold end of the range: below 100 % the gas there holds less water than
// saturated gas at the lowest temperature, yet its temperature lies inside.
TEST(Psychrometrics, StatesOfHumidityRatioAndRelativeHumidityNearTheLowestTemperature) {
  HostMessages host;
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "cold chart");
  ASSERT_TRUE(object);
  const double Tmin = Korvella_Gas_minimalTemperature(object);
  const Psychrometrics cases[] = {
      {2e4, 215.0, 5.0}, {1e5, 220.0, 10.0}, {1e5, 230.0, 2.0}, {1e6, 240.0, 1.0}, {1e5, 260.0, 40.0},
  };
  for (const Psychrometrics& r : cases) {
    const std::string at = std::to_string(r.p) + " Pa, " + std::to_string(r.T) + " K, " + std::to_string(r.phi) + " %";
    double d, h, s, T, Y;
    Korvella_MoistAir_properties_phumRatiophixidg(r.p, r.x(), r.phi, nullptr, object, &d, &h, &s, &T, &Y);
    EXPECT_NEAR(T, r.T, 1e-6) << at;
    EXPECT_NEAR(Korvella_MoistAir_phi_pThumRatioxidg(r.p, T, r.x(), nullptr, object), r.phi, 1e-6 * r.phi) << at;
  }
  // A humidity ratio below the one phi has at the lowest temperature keeps
  // that temperature.
  const Psychrometrics coldest{1e5, Tmin, 10.0};
  double d, h, s, T, Y;
  Korvella_MoistAir_properties_phumRatiophixidg(coldest.p, 0.5 * coldest.x(), coldest.phi, nullptr, object, &d, &h, &s,
                                                &T, &Y);
  EXPECT_EQ(T, Tmin);
  EXPECT_TRUE(recordedTexts().empty());
  Korvella_Gas_destroyExternalObject(object);
}

// Above 100 % a relative humidity states the humidity ratio of gas with fog:
// x = eps p_v / (p - p_v) with p_v = phi p_s / 100, whose rates the time
// derivative gives, not those of saturated gas.
TEST(Psychrometrics, HumidityRatioRatesOfRelativeHumiditiesAboveSaturation) {
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "fog rates");
  ASSERT_TRUE(object);
  const Psychrometrics cases[] = {
      {1e5, 280.0, 120.0}, {1e5, 300.0, 150.0}, {2e4, 260.0, 300.0}, {1e6, 330.0, 110.0}, {1e5, 300.0, 60.0},
  };
  for (const Psychrometrics& r : cases) {
    const std::string at = std::to_string(r.p) + " Pa, " + std::to_string(r.T) + " K, " + std::to_string(r.phi) + " %";
    const double x = Korvella_MoistAir_humRatio_pTphixidg(r.p, r.T, r.phi, nullptr, object);
    EXPECT_NEAR(x / r.x(), 1.0, 1e-9) << at;
    const double step[] = {r.p * 1e-6, 1e-4, 1e-5 * r.phi};
    for (int k = 0; k < 3; ++k) {
      Psychrometrics up = r, down = r;
      (k == 0 ? up.p : k == 1 ? up.T : up.phi) += step[k];
      (k == 0 ? down.p : k == 1 ? down.T : down.phi) -= step[k];
      const double expected = (up.x() - down.x()) / (2.0 * step[k]);
      const double rate = Korvella_MoistAir_der_humRatio_pTphixidg(r.p, r.T, r.phi, nullptr, k == 0 ? 1.0 : 0.0,
                                                                   k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0, nullptr,
                                                                   object);
      EXPECT_NEAR(rate, expected, 1e-6 * std::fabs(expected)) << at << ", rate of input " << k;
    }
  }
  Korvella_Gas_destroyExternalObject(object);
}

// A relative humidity whose vapour pressure reaches the pressure keeps the
// vapour 1 Pa below it, a finite humidity ratio of a lower relative humidity.
// That used to be answered without a word; now the host is warned once per
// excursion, also through the dew and bulb members that set the same state.
TEST(Psychrometrics, VapourPressureHeldBelowThePressureWarnsOnce) {
  HostMessages host;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE);
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "held vapour");
  ASSERT_TRUE(object);
  // A model of its own, so that its calls by name report to this test's host.
  const char* byName = "KORVELLA.MOISTAIR(VERBOSELEVEL=7)";
  const Psychrometrics cases[] = {{1e5, 400.0, 50.0}, {1e4, 330.0, 80.0}, {1e5, 370.0, 150.0}};
  for (const Psychrometrics& r : cases) {
    const std::string at = std::to_string(r.p) + " Pa, " + std::to_string(r.T) + " K, " + std::to_string(r.phi) + " %";
    ASSERT_GT(r.phi / 100.0 * Ref::saturationPressure(r.T), r.p) << at;
    const double held = Ref::Ra / Ref::Rw * (r.p - 1.0);
    // A state inside every limit ends an earlier excursion.
    Korvella_MoistAir_humRatio_pTphixidg(1e5, 300.0, 50.0, nullptr, object);
    Korvella_MoistAirFunctions_humidityRatio_pTphi(1e5, 300.0, 50.0, byName, 2, 1);
    clearRecordedMessages();
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(Korvella_MoistAir_humRatio_pTphixidg(r.p, r.T, r.phi, nullptr, object) / held, 1.0, 1e-6) << at;
    ASSERT_EQ(recordedTexts().size(), 1u) << at;
    EXPECT_NE(recordedTexts()[0].find("the vapour pressure is held at p - 1 Pa"), std::string::npos)
        << recordedTexts()[0];
    clearRecordedMessages();
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(Korvella_MoistAirFunctions_humidityRatio_pTphi(r.p, r.T, r.phi, byName, 2, 1) / held, 1.0, 1e-6)
          << at;
      EXPECT_GT(Korvella_MoistAirFunctions_dewTemperature_pTphi(r.p, r.T, r.phi, byName, 2, 1), 0.0) << at;
      EXPECT_GT(Korvella_MoistAirFunctions_wetBulbTemperature_pTphi(r.p, r.T, r.phi, byName, 2, 1), 0.0) << at;
    }
    EXPECT_EQ(recordedTexts().size(), 1u) << at;
    EXPECT_TRUE(contains(recordedTexts(), "the vapour pressure is held at p - 1 Pa")) << at;
  }
  Korvella_Gas_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

// Dry-gas fractions a medium of three components needs: missing or refused
// ones give the failure value with a message, on every chart function.
TEST(Psychrometrics, DryGasFractionsOfThreeComponentsAreChecked) {
  HostMessages host;
  const char* three = "KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.SIMPLEDRYAIR";
  const double xi[] = {0.5, 0.01};
  void* object = Korvella_Gas_createExternalObject(three, 0, xi, 3, 2, "three");
  ASSERT_TRUE(object);
  const double refused[] = {1.5};
  for (const double* xidg : {static_cast<const double*>(nullptr), refused}) {
    const char* what = xidg ? "refused fraction" : "no fractions";
    clearRecordedMessages();
    EXPECT_EQ(Korvella_GasObjectFunctions_dewTemperature_pTphixidg(1e5, 300.0, 50.0, xidg, object), -1e30) << what;
    EXPECT_TRUE(contains(recordedTexts(), "dry-gas mass fraction")) << what;
    clearRecordedMessages();
    EXPECT_EQ(Korvella_MoistAir_humRatio_pTphixidg(1e5, 300.0, 50.0, xidg, object), -1e30) << what;
    EXPECT_TRUE(contains(recordedTexts(), "dry-gas mass fraction")) << what;
    clearRecordedMessages();
    EXPECT_EQ(Korvella_MoistAir_Y_pTwetBulbhumRatioxidg(1e5, 290.0, 0.02, xidg, object), -1e30) << what;
    EXPECT_TRUE(contains(recordedTexts(), "dry-gas mass fraction")) << what;
  }
  // Accepted fractions: the dew point of the humidity ratio at 50 %.
  const double xidg[] = {0.6};
  clearRecordedMessages();
  const double x = Korvella_MoistAir_humRatio_pTphixidg(1e5, 300.0, 50.0, xidg, object);
  double d, h, s, T, Y;
  Korvella_MoistAir_properties_phumRatiophixidg(1e5, x, 100.0, xidg, object, &d, &h, &s, &T, &Y);
  EXPECT_NEAR(Korvella_GasObjectFunctions_dewTemperature_pTphixidg(1e5, 300.0, 50.0, xidg, object), T, 1e-9);
  EXPECT_GT(T, 280.0);
  EXPECT_LT(T, 300.0);
  EXPECT_TRUE(recordedTexts().empty());
  Korvella_Gas_destroyExternalObject(object);
}

// A host looping over an input outside the range hears of the limit once,
// although each dew point leaves the object at its own dew state inside the
// range; the clamp stays: the dew point is that of the state at the limit.
TEST(Psychrometrics, DewPointsOfInputsOutsideTheRangeWarnOnce) {
  HostMessages host;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE);
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "dew loop");
  ASSERT_TRUE(object);
  const double Tmin = Korvella_Gas_minimalTemperature(object), Tmax = Korvella_Gas_maximalTemperature(object);
  const double p = 1e5, xi[] = {0.005};
  const double atLimit = Korvella_GasObjectFunctions_dewTemperature_pTxi(p, Tmin, xi, object);
  const double hot = Tmax + 100.0;
  // A model of its own, so that its calls by name report to this test's host.
  const char* byName = "KORVELLA.MOISTAIR(VERBOSELEVEL=7)";
  const double byNameAtLimit = Korvella_MoistAirFunctions_dewTemperature_pTphi(p, Tmax, 1.0, byName, 2, 1);
  const struct {
    const char* label;
    std::function<double()> call;
    double expected;
  } loops[] = {
      {"object, (p, T, xi)", [&] { return Korvella_GasObjectFunctions_dewTemperature_pTxi(p, Tmin - 50.0, xi, object); },
       atLimit},
      {"object, (p, T, phi)",
       [&] { return Korvella_GasObjectFunctions_dewTemperature_pTphixidg(p, Tmin - 50.0, 50.0, nullptr, object); },
       Korvella_GasObjectFunctions_dewTemperature_pTphixidg(p, Tmin, 50.0, nullptr, object)},
      {"by name, (p, T, phi)",
       [&] { return Korvella_MoistAirFunctions_dewTemperature_pTphi(p, hot, 1.0, byName, 2, 1); }, byNameAtLimit},
  };
  for (const auto& loop : loops) {
    // A state inside the range ends the excursion before.
    Korvella_GasObjectFunctions_density_pTxi(p, 300.0, xi, object);
    Korvella_MoistAirFunctions_density_pTphi(p, 300.0, 50.0, byName, 2, 1);
    clearRecordedMessages();
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(loop.call(), loop.expected, 1e-9) << loop.label << ", call " << i;
    EXPECT_EQ(recordedTexts().size(), 1u) << loop.label;
  }
  Korvella_Gas_destroyExternalObject(object);
}

// A dew point below the range is held at the lowest temperature, and the host
// hears so once per excursion (it used to hear nothing), although the state
// asked for lies inside the range and re-arms the warnings of its own inputs.
// Dry gas, taken as a trace of vapour, keeps its dew point there silently.
TEST(Psychrometrics, DewPointsBelowTheRangeWarnOnce) {
  HostMessages host;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE);
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "low dew");
  ASSERT_TRUE(object);
  const double Tmin = Korvella_Gas_minimalTemperature(object);
  const Psychrometrics low{1e5, 240.0, 1.0}, usual{1e5, 300.0, 50.0};
  ASSERT_LT(low.dew(), Tmin - 5.0);
  const double x = low.x(), xi[] = {x / (1.0 + x)}, usualXi[] = {usual.x() / (1.0 + usual.x())};
  const char* byName = "KORVELLA.MOISTAIR(VERBOSELEVEL=7)";
  const struct {
    const char* label;
    std::function<double()> call;
  } loops[] = {
      {"object, (p, T, xi)", [&] { return Korvella_GasObjectFunctions_dewTemperature_pTxi(low.p, low.T, xi, object); }},
      {"object, (p, T, phi)",
       [&] { return Korvella_GasObjectFunctions_dewTemperature_pTphixidg(low.p, low.T, low.phi, nullptr, object); }},
      {"by name, (p, T, phi)",
       [&] { return Korvella_MoistAirFunctions_dewTemperature_pTphi(low.p, low.T, low.phi, byName, 2, 1); }},
      {"object, (p, x, 100 %)",
       [&] {
         double d, h, s, T, Y;
         Korvella_MoistAir_properties_phumRatiophixidg(low.p, x, 100.0, nullptr, object, &d, &h, &s, &T, &Y);
         return T;
       }},
  };
  for (const auto& loop : loops) {
    // A dew point inside the range ends the excursion before.
    EXPECT_NEAR(Korvella_GasObjectFunctions_dewTemperature_pTxi(usual.p, usual.T, usualXi, object), usual.dew(), 0.05);
    EXPECT_NEAR(Korvella_MoistAirFunctions_dewTemperature_pTphi(usual.p, usual.T, usual.phi, byName, 2, 1),
                usual.dew(), 0.05);
    clearRecordedMessages();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(loop.call(), Tmin) << loop.label << ", call " << i;
    ASSERT_EQ(recordedTexts().size(), 1u) << loop.label;
    EXPECT_NE(recordedTexts()[0].find("lies below"), std::string::npos) << recordedTexts()[0];
  }
  clearRecordedMessages();
  const double dry[] = {0.0};
  EXPECT_EQ(Korvella_GasObjectFunctions_dewTemperature_pTxi(1e5, 300.0, dry, object), Tmin);
  EXPECT_TRUE(recordedTexts().empty()) << recordedTexts()[0];
  Korvella_Gas_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

TEST(Psychrometrics, RefusedCallsAndMediaOfThreeComponents) {
  HostMessages host;
  void* gone = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "gone");
  Korvella_Gas_destroyExternalObject(gone);
  EXPECT_EQ(Korvella_GasObjectFunctions_wetBulbTemperature_pTxi(1e5, 300.0, kAir, gone), -1e30);
  EXPECT_TRUE(contains(recordedTexts(), "already deleted"));
  clearRecordedMessages();
  EXPECT_EQ(Korvella_GasFunctions_dewTemperature_pTxi(1e5, 300.0, nullptr, kMoistAir, 2, 1), -1.0);
  EXPECT_TRUE(
      contains(recordedTexts(), "The mass fractions of the medium \"KORVELLA.MOISTAIR\" (2 components) were not given"));
  clearRecordedMessages();
  // A wet bulb below the model's range: the range limit with a warning.
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE);
  void* cold = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "cold");
  // At low pressure the saturation humidity ratio at T_min exceeds what
  // cooling the dry gas by a hundredth of a kelvin can take up.
  const double Tmin = Korvella_Gas_minimalTemperature(cold);
  const double dry[] = {1e-12};
  EXPECT_EQ(Korvella_GasObjectFunctions_iceBulbTemperature_pTxi(1000.0, Tmin + 0.01, dry, cold), Tmin);
  EXPECT_TRUE(contains(recordedTexts(), "lies below"));
  Korvella_Gas_destroyExternalObject(cold);
  // Three components, the second condensing.
  const char* three = "KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.SIMPLEDRYAIR";
  const double xidg[] = {0.6};
  // The members of a two-component humid state refuse the medium's own count
  // of 3 and say why; they used to answer -1 without a word.
  clearRecordedMessages();
  const struct {
    const char* call;
    double value;
  } refused[] = {
      {"dew xidg", Korvella_GasFunctions_dewTemperature_pTphixidg(1e5, 300.0, 50.0, xidg, three, 3, 2)},
      {"dew", Korvella_MoistAirFunctions_dewTemperature_pTphi(1e5, 300.0, 50.0, three, 3, 2)},
      {"wet bulb liquid", Korvella_GasFunctions_wetBulbTemperatureLiquid_pTphixidg(1e5, 300.0, 50.0, xidg, three, 3, 2)},
      {"wet bulb solid", Korvella_GasFunctions_wetBulbTemperatureSolid_pTphixidg(1e5, 300.0, 50.0, xidg, three, 3, 2)},
      {"wet bulb", Korvella_MoistAirFunctions_wetBulbTemperature_pTphi(1e5, 300.0, 50.0, three, 3, 2)},
      {"ice bulb", Korvella_MoistAirFunctions_iceBulbTemperature_pTphi(1e5, 300.0, 50.0, three, 3, 2)},
  };
  const auto texts = recordedTexts();
  ASSERT_EQ(texts.size(), std::size(refused));
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE(refused[i].call);
    EXPECT_EQ(refused[i].value, -1.0);
    EXPECT_NE(texts[i].find("Moist air has two components, dry air and water; the medium \"" + std::string(three) +
                            "\" has 3."),
              std::string::npos)
        << texts[i];
  }
  clearRecordedMessages();
  const double wet3 = Korvella_GasFunctions_wetBulbTemperature_pTphixidg(1e5, 300.0, 50.0, xidg, three, 3, 2);
  EXPECT_GT(wet3, 280.0);
  EXPECT_LT(wet3, 300.0);
  Korvella_freeAllMemory();
}

TEST(Psychrometrics, BatchCallerEqualsDirectCalls) {
  void* object = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "batch");
  const char* names[] = {"Korvella_MoistAir_humRatio_pTphixidg", "Korvella_GasObjectFunctions_wetBulbTemperature_pTxi",
                         "Korvella_GasObjectFunctions_iceBulbTemperature_pTxi",
                         "Korvella_GasObjectFunctions_dewTemperature_pTphixidg",
                         "Korvella_MoistAir_properties_phumRatiophixidg"};
  int uids[5];
  Korvella_batch_get_function_uids(5, names, uids);
  const int expected[] = {2049, 2064, 2065, 2066, 2067};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(uids[k], expected[k]);
  const int points = 60;
  std::vector<double> p(points), T(points), phi(points), xi(points), x(points);
  for (int i = 0; i < points; ++i) {
    p[i] = 0.9e5 + 300.0 * i;
    T[i] = 275.0 + 0.5 * i;
    phi[i] = 20.0 + i;
    xi[i] = 0.003 + 1e-4 * i;
    x[i] = 0.002 + 5e-5 * i;
  }
  double* inputs[] = {p.data(), T.data(), phi.data(), xi.data(), x.data(), nullptr};
  int pTphi[] = {0, 1, 2, 5}, pTxi[] = {0, 1, 3}, pxphi[] = {0, 4, 2, 5};
  int* columns[] = {pTphi, pTxi, pTxi, pTphi, pxphi};
  const int outputs = 9;
  std::vector<std::vector<double>> out(outputs, std::vector<double>(points));
  double* outs[outputs];
  for (int k = 0; k < outputs; ++k) outs[k] = out[k].data();
  Korvella_batch_caller(object, inputs, nullptr, points, 5, uids, columns, outs, nullptr);
  void* direct = Korvella_Gas_createExternalObject(kMoistAir, 0, kAir, 2, 1, "direct");
  for (int i = 0; i < points; ++i) {
    const double row[] = {xi[i]};
    double e[outputs];
    e[0] = Korvella_MoistAir_humRatio_pTphixidg(p[i], T[i], phi[i], nullptr, direct);
    e[1] = Korvella_GasObjectFunctions_wetBulbTemperature_pTxi(p[i], T[i], row, direct);
    e[2] = Korvella_GasObjectFunctions_iceBulbTemperature_pTxi(p[i], T[i], row, direct);
    e[3] = Korvella_GasObjectFunctions_dewTemperature_pTphixidg(p[i], T[i], phi[i], nullptr, direct);
    Korvella_MoistAir_properties_phumRatiophixidg(p[i], x[i], phi[i], nullptr, direct, e + 4, e + 5, e + 6, e + 7, e + 8);
    for (int k = 0; k < outputs; ++k) EXPECT_EQ(out[k][i], e[k]) << "output " << k << " at point " << i;
  }
  Korvella_Gas_destroyExternalObject(object);
  Korvella_Gas_destroyExternalObject(direct);
}

// The composition of the object's state after a call that failed, or that was
// refused before its step, is no composition: every entry -1, as on an object
// that never had a good state, never the last good state's fractions. A good
// state afterwards answers its own fractions again.
TEST(Psychrometrics, MassFractionVectorAfterAFailedCallIsNoEarlierState) {
  HostMessages host;
  const double made3[] = {0.35, 0.1};
  const double good3[] = {0.7, 0.2};
  const double refused3[] = {0.7, 0.5};
  const double made2[] = {0.005};
  const double good2[] = {0.02};
  const double refused2[] = {1.2};
  const struct {
    const char* name;
    int nc, condensingIndex;
    const double *made, *good, *refused;
  } media[] = {{"NASA.N2|NASA.O2|NASA.CO2", 3, 0, made3, good3, refused3},
               {"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.SIMPLEDRYAIR", 3, 2, made3, good3, refused3},
               {kMoistAir, 2, 1, made2, good2, refused2}};
  using Call = void (*)(void* object, const double* good, const double* refused);
  static const double none[] = {0.0, 0.0};
  static const double nan[] = {NAN, NAN};
  static const double dry[] = {0.5};
  // The calls of the humid members have no state to fail on a medium
  // without condensing component (they answer -1 there, or the dew
  // temperature of such a medium): condensing marks them.
  const struct {
    const char* what;
    Call call;
    bool condensing;
  } failures[] = {
      {"p < 0",
       [](void* o, const double* xi, const double*) { Korvella_GasObjectFunctions_density_pTxi(-1e5, 300.0, xi, o); },
       false},
      {"T not finite",
       [](void* o, const double* xi, const double*) { Korvella_GasObjectFunctions_specificEntropy_pTxi(1e5, NAN, xi, o); },
       false},
      {"refused composition",
       [](void* o, const double*, const double* bad) { Korvella_GasObjectFunctions_density_pTxi(1e5, 300.0, bad, o); },
       false},
      {"rate not finite",
       [](void* o, const double* xi, const double*) {
         Korvella_GasObjectFunctions_der_specificEnthalpy_pTxi(1e5, 300.0, xi, 0.0, NAN, none, o);
       },
       false},
      {"composition rates not finite",
       [](void* o, const double* xi, const double*) {
         Korvella_GasObjectFunctions_der_specificEntropy_pTxi(1e5, 300.0, xi, 0.0, 1.0, nan, o);
       },
       false},
      {"dew temperature at p < 0",
       [](void* o, const double*, const double*) {
         Korvella_GasObjectFunctions_dewTemperature_pTphixidg(-1e5, 300.0, 50.0, dry, o);
       },
       true},
      {"wet-bulb ordinate at p < 0",
       [](void* o, const double*, const double*) { Korvella_MoistAir_Y_pTwetBulbhumRatioxidg(-1e5, 300.0, 0.01, dry, o); },
       true},
      {"humidity ratio conversion of a negative ratio",
       [](void* o, const double*, const double*) {
         double xi[3];
         Korvella_Gas_xi_humRatioxidg_(-0.5, dry, o, xi);
       },
       true},
  };
  for (const auto& m : media)
    for (const auto& f : failures) {
      if (f.condensing && m.condensingIndex <= 0) continue;
      const std::string label = std::string(m.name) + ", " + f.what;
      const int nc = m.nc;
      auto make = [&] { return Korvella_Gas_createExternalObject(m.name, 0, m.made, nc, m.condensingIndex, "xi"); };
      void* used = make();
      void* fresh = make();
      ASSERT_TRUE(used && fresh) << label;
      ASSERT_GT(Korvella_GasObjectFunctions_density_pTxi(1e5, 300.0, m.good, used), 0.0) << label;
      f.call(used, m.good, m.refused);
      f.call(fresh, m.good, m.refused);
      double afterGood[3] = {5, 5, 5}, afterNothing[3] = {5, 5, 5};
      Korvella_MoistAir_getMassFractionVector(used, afterGood);
      Korvella_MoistAir_getMassFractionVector(fresh, afterNothing);
      for (int i = 0; i < nc; ++i) {
        EXPECT_EQ(afterGood[i], -1.0) << label << " [" << i << "]";
        EXPECT_EQ(afterGood[i], afterNothing[i]) << label << " [" << i << "]";
      }
      // A good state again: its own fractions, the last one the remainder.
      ASSERT_GT(Korvella_GasObjectFunctions_density_pTxi(1e5, 300.0, m.good, used), 0.0) << label;
      double again[3] = {5, 5, 5};
      Korvella_MoistAir_getMassFractionVector(used, again);
      double rest = 1.0;
      for (int i = 0; i + 1 < nc; ++i) {
        EXPECT_NEAR(again[i], m.good[i], 1e-12) << label;
        rest -= m.good[i];
      }
      EXPECT_NEAR(again[nc - 1], rest, 1e-12) << label;
      Korvella_Gas_destroyExternalObject(used);
      Korvella_Gas_destroyExternalObject(fresh);
    }
}

}  // namespace
