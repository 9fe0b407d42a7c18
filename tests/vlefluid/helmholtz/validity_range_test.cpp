// The region a Helmholtz fluid answers: states far outside its equation's
// range and saturation below the triple point are refused with -1 and a
// message, by name and on objects; states at the published limits and the
// metastable ones near the triple point keep their values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"
#include "support/temperature_pair_round_trip.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"

namespace {

using korvella::test::clearRecordedMessages;
using korvella::test::recordedTexts;

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// One request through both routes: by name, and on an object that first
// computed a valid state (so that a refusal cannot hide behind its cache).
struct Request {
  const char* what;
  const char* medium;
  double (*byName)(double, double, const double*, const char*, int);
  double (*onObject)(double, double, const double*, void*);
  double a, b;
};

// The saturation words take one input.
struct SaturationRequest {
  const char* what;
  double (*byName)(double, const double*, const char*, int);
  double (*onObject)(double, const double*, void*);
  double value;
};

class ValidityRange : public korvella::test::OwnDataFolderSuite {};

}  // namespace

TEST_F(ValidityRange, StatesFarOutsideTheEquationAreRefused) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  const Request requests[] = {
      // 1e9 kg/m3 gave 9.8e38 Pa.
      {"density far above the liquid", "Korvella.Water", Korvella_VLEFluidFunctions_pressure_dTxi,
       Korvella_VLEFluidObjectFunctions_pressure_dTxi, 1e9, 300},
      {"just above three times the densest table liquid", "Korvella.Water",
       Korvella_VLEFluidFunctions_pressure_dTxi, Korvella_VLEFluidObjectFunctions_pressure_dTxi, 3700, 300},
      {"ten times the highest temperature", "Korvella.Water", Korvella_VLEFluidFunctions_pressure_dTxi,
       Korvella_VLEFluidObjectFunctions_pressure_dTxi, 1, 30000},
      // A vapour density at 200 K fell between the bent-down table's phases.
      {"two-phase below the saturation table", "Korvella.Water", Korvella_VLEFluidFunctions_pressure_dTxi,
       Korvella_VLEFluidObjectFunctions_pressure_dTxi, 1, 200},
      {"below half the lowest temperature", "Korvella.Water", Korvella_VLEFluidFunctions_pressure_dTxi,
       Korvella_VLEFluidObjectFunctions_pressure_dTxi, 1000, 100},
      {"(p,T) below half the lowest temperature", "Korvella.Water", Korvella_VLEFluidFunctions_density_pTxi,
       Korvella_VLEFluidObjectFunctions_density_pTxi, 1e5, 100},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(r.what);
    clearRecordedMessages();
    EXPECT_EQ(r.byName(r.a, r.b, nullptr, r.medium, 1), -1);
    EXPECT_FALSE(recordedTexts().empty());
    void* o = Korvella_VLEFluid_createExternalObject(r.medium, 0, nullptr, 1, "range");
    ASSERT_NE(o, nullptr);
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, nullptr, o), 0);
    clearRecordedMessages();
    EXPECT_EQ(r.onObject(r.a, r.b, nullptr, o), -1);
    const std::vector<std::string> texts = recordedTexts();
    EXPECT_TRUE(anyContains(texts, "range") || anyContains(texts, "below") || anyContains(texts, "above"))
        << (texts.empty() ? "no message" : texts.front());
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  // (p,d) answers through the block call only.
  void* r134a = Korvella_VLEFluid_createExternalObject("Korvella.R134a", 0, nullptr, 1, "range");
  double h = 0, s = 0, T = 0;
  Korvella_VLEFluid_properties_pdxi(2e7, 6000, nullptr, r134a, &h, &s, &T);
  EXPECT_EQ(T, -1);
  Korvella_VLEFluid_properties_pdxi(2e7, 1500, nullptr, r134a, &h, &s, &T);
  EXPECT_GT(T, 0);
  // (T,h) and (T,s) inside the dome below the end of the saturation line
  // (147 K) answered the line's end: p = 20 Pa at 1 K and at 100 K alike.
  for (double below : {1e-300, 1.0, 100.0, 140.0}) {
    double d = 0, p = 0, x = 0;
    Korvella_VLEFluid_properties_Thxi(below, 3.2e5, nullptr, r134a, &d, &p, &x);
    EXPECT_EQ(p, -1) << "(T,h) at T=" << below;
    Korvella_VLEFluid_properties_Tsxi(below, 1430, nullptr, r134a, &d, &x, &p);
    EXPECT_EQ(p, -1) << "(T,s) at T=" << below;
  }
  double d = 0, p = 0;
  Korvella_VLEFluid_properties_Thxi(280, 3.2e5, nullptr, r134a, &d, &p, &s);
  EXPECT_NEAR(p, 372.7e3, 0.5e3);  // the vapour pressure at 280 K
  Korvella_VLEFluid_destroyExternalObject(r134a);
  // The message names the medium, the state and the range.
  clearRecordedMessages();
  Korvella_VLEFluidFunctions_pressure_dTxi(1e9, 300, nullptr, "Korvella.Water", 1);
  const std::vector<std::string> texts = recordedTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.front().find("d=1e+09 kg/m3, T=300 K of Korvella.Water lies outside the range"),
            std::string::npos)
      << texts.front();
}

// An input no state of the equation has is refused with one message that
// names the medium and the host's input, said once for the same input. At
// 1e38 Pa (p, T) first said the root finder's "CBrent: Root must be
// bracketed" and then named only a density bracket, (p, h) and (p, s) named
// no medium, and h = -1e30 J/kg named the solver's last trial state
// (d=4186.1 kg/m3, T=4.04 K); (T, h) and (p, d) named neither.
TEST_F(ValidityRange, InputsNoStateHasAreNamedWithTheMedium) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  struct Case {
    Request request;
    const char* input;
  };
  const char* const water = "Korvella.Water";
  const Case cases[] = {
      {{"(p,T) at 1e38 Pa", water, Korvella_VLEFluidFunctions_density_pTxi,
        Korvella_VLEFluidObjectFunctions_density_pTxi, 1e38, 300},
       "p=1e+38 Pa, T=300 K"},
      {{"(p,h) at 1e38 Pa", water, Korvella_VLEFluidFunctions_density_phxi,
        Korvella_VLEFluidObjectFunctions_density_phxi, 1e38, 1e5},
       "p=1e+38 h=100000"},
      {{"(p,s) at 1e38 Pa", water, Korvella_VLEFluidFunctions_density_psxi,
        Korvella_VLEFluidObjectFunctions_density_psxi, 1e38, 300},
       "p=1e+38 s=300"},
      {{"(p,h) at -1e30 J/kg", water, Korvella_VLEFluidFunctions_temperature_phxi,
        Korvella_VLEFluidObjectFunctions_temperature_phxi, 1e5, -1e30},
       "p=100000 Pa, h=-1e+30 J/kg"},
      {{"(p,s) at -1e30 J/(kg K)", water, Korvella_VLEFluidFunctions_temperature_psxi,
        Korvella_VLEFluidObjectFunctions_temperature_psxi, 1e5, -1e30},
       "p=100000 Pa, s=-1e+30 J/(kg K)"},
  };
  auto expectOneNaming = [](const char* input) {
    const std::vector<std::string> texts = recordedTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Korvella.Water"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(input), std::string::npos) << texts[0];
  };
  void* o = Korvella_VLEFluid_createExternalObject(water, 0, nullptr, 1, "inputs");
  ASSERT_NE(o, nullptr);
  for (const Case& c : cases) {
    const Request& r = c.request;
    SCOPED_TRACE(r.what);
    clearRecordedMessages();
    EXPECT_EQ(r.byName(r.a, r.b, nullptr, r.medium, 1), -1);
    expectOneNaming(c.input);
    clearRecordedMessages();
    EXPECT_EQ(r.onObject(r.a, r.b, nullptr, o), -1);
    expectOneNaming(c.input);
    clearRecordedMessages();
    EXPECT_EQ(r.onObject(r.a, r.b, nullptr, o), -1);
    EXPECT_TRUE(recordedTexts().empty());
  }
  // The pairs the blocks take: (T, h) below every liquid at 300 K, (p, d)
  // beyond the densest state the equation allows.
  double d = 0, p = 0, s = 0, h = 0, T = 0;
  clearRecordedMessages();
  Korvella_VLEFluid_properties_Thxi(300, -1, nullptr, o, &d, &p, &s);
  EXPECT_EQ(p, -1);
  expectOneNaming("T=300 K, h=-1 J/kg");
  clearRecordedMessages();
  Korvella_VLEFluid_properties_pdxi(1e5, 1e38, nullptr, o, &h, &s, &T);
  EXPECT_EQ(T, -1);
  expectOneNaming("p=100000 Pa, d=1e+38 kg/m3");
  Korvella_VLEFluid_destroyExternalObject(o);
  Korvella_freeAllMemory();
}

// Below the triple point liquid and vapour coexist only as a metastable pair;
// a host asking for the saturation line is told there is none. 10 K gave 22.6
// Pa, the table's bent-down first row.
TEST_F(ValidityRange, SaturationBelowTheTriplePointIsRefused) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  const SaturationRequest requests[] = {
      {"dew pressure at 10 K", Korvella_VLEFluidFunctions_dewPressure_Txi,
       Korvella_VLEFluidObjectFunctions_dewPressure_Txi, 10},
      {"bubble pressure at 270 K (metastable, inside the table)", Korvella_VLEFluidFunctions_bubblePressure_Txi,
       Korvella_VLEFluidObjectFunctions_bubblePressure_Txi, 270},
      {"dew temperature at 100 Pa", Korvella_VLEFluidFunctions_dewTemperature_pxi,
       Korvella_VLEFluidObjectFunctions_dewTemperature_pxi, 100},
      {"bubble density at 600 Pa", Korvella_VLEFluidFunctions_bubbleDensity_pxi,
       Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi, 600},
  };
  void* o = Korvella_VLEFluid_createExternalObject("Korvella.Water", 0, nullptr, 1, "triple");
  ASSERT_NE(o, nullptr);
  for (const SaturationRequest& r : requests) {
    SCOPED_TRACE(r.what);
    clearRecordedMessages();
    EXPECT_EQ(r.byName(r.value, nullptr, "Korvella.Water", 1), -1);
    EXPECT_TRUE(anyContains(recordedTexts(), "no saturation below its triple point"));
    clearRecordedMessages();
    EXPECT_EQ(r.onObject(r.value, nullptr, o), -1);
    EXPECT_TRUE(anyContains(recordedTexts(), "no saturation below its triple point"));
  }
  // A two-phase state at 270 K left that metastable saturation in the cache;
  // asked for it, the object still refuses.
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_pressure_dTxi(10, 270, nullptr, o), 0);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewPressure_Txi(270, nullptr, o), -1);
  // At the triple point itself: IAPWS-95's 611.655 Pa.
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_dewPressure_Txi(273.16, nullptr, o), 611.655, 1e-3);
  EXPECT_NEAR(Korvella_VLEFluidFunctions_bubblePressure_Txi(273.16, nullptr, "Korvella.Water", 1), 611.655, 1e-3);
  Korvella_VLEFluid_destroyExternalObject(o);
}

// IAPWS-95's one-phase check values (Table 7 of the release), two at 700 MPa
// next to the published 1 GPa limit, and states the limits must leave alone: a vapour at 1
// Pa, subcooled liquid water at 260 K and a two-phase state just below the
// triple point (metastable, inside the table).
TEST_F(ValidityRange, StatesAtThePublishedLimitsKeepTheirValues) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  void* o = Korvella_VLEFluid_createExternalObject("Korvella.Water", 0, nullptr, 1, "limits");
  ASSERT_NE(o, nullptr);
  const struct {
    double T, d, pMPa;
  } checks[] = {{300, 996.556, 0.0992418352}, {500, 1084.564, 700.000405}, {647, 358, 22.0384756},
                {900, 0.241, 0.100062559},   {900, 52.615, 20.000069},     {900, 870.769, 700.000006}};
  // Printed to eight or nine digits.
  for (const auto& c : checks)
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_pressure_dTxi(c.d, c.T, nullptr, o) / 1e6, c.pMPa, 5e-8 * c.pMPa)
        << c.T << " K, " << c.d << " kg/m3";
  // Ideal to a part in 1e5 at 1 Pa.
  const double vapour = Korvella_VLEFluidObjectFunctions_density_pTxi(1, 300, nullptr, o);
  EXPECT_NEAR(vapour, 1 / (461.51805 * 300), 1e-5 * vapour);
  const double subcooled = Korvella_VLEFluidObjectFunctions_density_pTxi(101325, 260, nullptr, o);
  EXPECT_GT(subcooled, 990);
  EXPECT_LT(subcooled, 1000);
  const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(101325, 260, nullptr, o);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(101325, h, nullptr, o), 260, 1e-8);
  // Quality 0.5 at 600 Pa, below the triple pressure.
  double h05 = 0;
  Korvella_VLEFluid_Cached_specificEnthalpy_pqxi(600, 0.5, nullptr, o, &h05);
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_temperature_phxi(600, h05, nullptr, o), 272);
  EXPECT_TRUE(recordedTexts().empty()) << recordedTexts().front();
  Korvella_VLEFluid_destroyExternalObject(o);
}

// (T, s) and (T, h) searched pressures up to ten times the critical pressure
// only, short of the published range: IAPWS-95's check states at 700 MPa
// (Table 7, entropy in, pressure and density out) and compressed hydrogen and
// nitrogen were "No solution found". Water's (T, h) there also names a
// two-phase state at a lower pressure, which is the answer, so its states
// are given by entropy only.
TEST_F(ValidityRange, CompressedStatesUpToThePublishedPressureAreFoundByTemperaturePairs) {
  const struct {
    double T, s, pMPa, d;
  } water[] = {{500, 2032.37509, 700.000405, 1084.564}, {900, 4172.23802, 700.000006, 870.769}};
  for (const auto& k : water) {
    void* o = Korvella_VLEFluid_createExternalObject("Korvella.Water", 0, nullptr, 1, "compressed");
    ASSERT_NE(o, nullptr);
    double d = 0, h = 0, p = 0;
    Korvella_VLEFluid_properties_Tsxi(k.T, k.s, nullptr, o, &d, &h, &p);
    // Printed to nine digits: their rounding moves p by a few parts in 1e8.
    EXPECT_NEAR(p / 1e6, k.pMPa, 1e-7 * k.pMPa) << k.T << " K";
    EXPECT_NEAR(d, k.d, 5e-7 * k.d) << k.T << " K";
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  const struct {
    const char* medium;
    double p, T;
  } gases[] = {{"Korvella.Hydrogen", 1e9, 300}, {"Korvella.Nitrogen", 1e9, 600}};
  for (const auto& k : gases) {
    void* o = Korvella_VLEFluid_createExternalObject(k.medium, 0, nullptr, 1, "compressed");
    ASSERT_NE(o, nullptr);
    korvella::test::expectTemperaturePairsGiveBack(k.medium, 1, 0, o, {k.p, k.T, true, 1e-7, k.medium});
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// Next to the triple point R124's saturated vapour is far thinner than 1e-12
// kg/m3 (1.3e-10 Pa at 76 K), and the volume mixed from it took that
// density as a floor: a (p, h) state at quality one half answered 2e-12
// kg/m3 instead of 5.8e-14, and its density derivative at constant h was
// five times the rate of the states beside it. At that pressure the vapour
// is an ideal gas (molar mass 136.4762 g/mol).
TEST_F(ValidityRange, TwoPhaseStatesOfAVapourThinnerThanAPicogramPerCubicMetre) {
  void* o = Korvella_VLEFluid_createExternalObject("Korvella.R124", 0, nullptr, 1, "thin vapour");
  ASSERT_NE(o, nullptr);
  const double T = 76;
  const double p = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, o);
  ASSERT_GT(p, 0);
  ASSERT_LT(p, 1e-9);
  const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, o);
  const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, o);
  const double dl = Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(p, nullptr, o);
  const double dvIdeal = p * 136.4762e-3 / (8.314462618 * T);
  const double h = 0.5 * (hl + hv);
  const double expected = 1 / (0.5 / dl + 0.5 / dvIdeal);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o), expected, 1e-4 * expected);
  // The density's rate with p at constant h, against its states 1e-6 of p beside it.
  const double e = 1e-6 * p;
  const double rate = (Korvella_VLEFluidObjectFunctions_density_phxi(p + e, h, nullptr, o) -
                       Korvella_VLEFluidObjectFunctions_density_phxi(p - e, h, nullptr, o)) /
                      (2 * e);
  EXPECT_NEAR(rate, expected / p, 0.02 * expected / p);
  const double drhodp = Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_phxi(p, h, nullptr, o);
  EXPECT_NEAR(drhodp, rate, 1e-4 * rate);
  Korvella_VLEFluid_destroyExternalObject(o);
}

// The (p, h) and (p, s) flashes held every density found to at least 1e-10
// kg/m3: methyl linoleate's vapour at 1.27e-8 Pa, 241 K (an ideal gas of
// 294.4721 g/mol, 1.87e-12 kg/m3) came back 53 times too dense.
TEST_F(ValidityRange, VapoursThinnerThanTheFlashFloorAreFoundByEnthalpyAndEntropy) {
  const char* medium = "Korvella.METHYLLINOLEATE";
  void* o = Korvella_VLEFluid_createExternalObject(medium, 0, nullptr, 1, "thin vapour");
  ASSERT_NE(o, nullptr);
  const double p = 1.27e-8, T = 241;
  const double dIdeal = p * 294.4721e-3 / (8.314462618 * T);
  double d = 0, h = 0, s = 0;
  Korvella_VLEFluid_properties_pTxi(p, T, nullptr, o, &d, &h, &s);
  EXPECT_NEAR(d, dIdeal, 1e-5 * dIdeal);
  Korvella_VLEFluid_destroyExternalObject(o);
  for (int pair = 0; pair < 2; ++pair) {
    void* back = Korvella_VLEFluid_createExternalObject(medium, 0, nullptr, 1, "thin vapour back");
    double dBack = 0, other = 0, TBack = 0;
    if (pair == 0)
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, back, &dBack, &other, &TBack);
    else
      Korvella_VLEFluid_properties_psxi(p, s, nullptr, back, &dBack, &other, &TBack);
    EXPECT_NEAR(dBack, dIdeal, 1e-5 * dIdeal) << (pair == 0 ? "(p, h)" : "(p, s)");
    EXPECT_NEAR(TBack, T, 1e-7 * T) << (pair == 0 ? "(p, h)" : "(p, s)");
    Korvella_VLEFluid_destroyExternalObject(back);
  }
}

// Cold liquids the equation answers by (p, T) and (p, h), down to half its
// lowest temperature, are found by (p, d) too, on a new object: the (p, d)
// search stopped at nine tenths of it, and a liquid a little below that end
// was answered at the end itself (R1234ZE(Z) at 245.3 K as 245.7 K). Its
// steps on ln p also stopped where the liquid's isochore passes through
// pressures at and below zero: a liquid at a few hundred Pa, one far below
// the critical temperature above the critical pressure, hydrogen below its
// triple point.
TEST_F(ValidityRange, ColdLiquidsAreFoundByEveryPressurePair) {
  const struct {
    const char* medium;
    double p, T;
  } states[] = {{"Korvella.CO2", 3.75e6, 130},
                {"Korvella.CO2", 3.75e6, 185},
                {"Korvella.SULFURHEXAFLUORIDE", 1e5, 177},
                {"Korvella.R1234ZEZ", 2.2e5, 200},
                {"Korvella.R1234ZEZ", 4.9426e6, 245.3},
                {"Korvella.MD4M", 258.3501, 281.2077},
                {"Korvella.R22", 5.677e6, 222.9},
                {"Korvella.HYDROGEN", 18640.9, 13.29}};
  for (const auto& s : states) {
    void* o = Korvella_VLEFluid_createExternalObject(s.medium, 0, nullptr, 1, "cold");
    ASSERT_NE(o, nullptr);
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(s.p, s.T, nullptr, o);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(s.p, s.T, nullptr, o);
    Korvella_VLEFluid_destroyExternalObject(o);
    for (int pair = 0; pair < 2; ++pair) {
      void* fresh = Korvella_VLEFluid_createExternalObject(s.medium, 0, nullptr, 1, "cold");
      double a = 0, b = 0, T = 0;
      if (pair == 0)
        Korvella_VLEFluid_properties_pdxi(s.p, d, nullptr, fresh, &a, &b, &T);
      else
        T = Korvella_VLEFluidObjectFunctions_temperature_phxi(s.p, h, nullptr, fresh);
      EXPECT_NEAR(T, s.T, 1e-7 * s.T) << s.medium << " at " << s.T << " K by pair " << pair;
      Korvella_VLEFluid_destroyExternalObject(fresh);
    }
  }
}

// Far beyond the melting line the extrapolated equations give states whose
// cp or cv is negative while p still rises with density (nitrogen at its
// equation's 2.2 GPa limit and 63.5 K: cp = -256 J/(kg K); helium at 500 MPa
// and 4.2 K: cv < 0 < cp). They were answered as fluid states by (p, T),
// (d, T) and (p, d); every pair now refuses them with -1 and says why. The
// melting pressures at T come from the published melting lines (nitrogen's
// of its equation; the Simon forms for hydrogen, para-hydrogen and helium).
TEST_F(ValidityRange, StatesWithoutPositiveHeatCapacityAreRefused) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Korvella_redirectModelicaFormatError(korvella::test::recordFormatError);
  auto nitrogen = [](double T) { return 12523 * (1 + 12798.61 * (std::pow(T / 63.151, 1.78963) - 1)); };
  auto hydrogen = [](double T) { return -236200 + 231000 * std::pow(T, 1.7627); };
  auto para = [](double T) { return -26280332.904 + 248578.596 * std::pow(T, 1.764739); };
  auto helium = [](double T) { return -1606700 + 1606700 * std::pow(T, 1.565); };
  const struct {
    const char* medium;
    double p, T, d;
    std::function<double(double)> meltingPressure;
  } states[] = {{"Korvella.Nitrogen", 2.2e9, 63.5, 1431, nitrogen},
                {"Korvella.Hydrogen", 2e9, 30, 182.3, hydrogen},
                {"Korvella.ParaHydrogen", 2e9, 30, 186.3, para},
                {"Korvella.OrthoHydrogen", 2e9, 30, 181.6, hydrogen},
                {"Korvella.Helium", 5e8, 2.5, 506.2, helium},
                {"Korvella.Helium", 5e8, 4.2, 493.3, helium}};
  for (const auto& s : states) {
    SCOPED_TRACE(std::string(s.medium) + " at " + std::to_string(s.T) + " K");
    ASSERT_GT(s.p, 5 * s.meltingPressure(s.T));
    void* o = Korvella_VLEFluid_createExternalObject(s.medium, 0, nullptr, 1, "solid");
    ASSERT_NE(o, nullptr);
    clearRecordedMessages();
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_pTxi(s.p, s.T, nullptr, o), -1);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_dTxi(s.d, s.T, nullptr, o), -1);
    EXPECT_EQ(Korvella_VLEFluidFunctions_pressure_dTxi(s.d, s.T, nullptr, s.medium, 1), -1);
    const std::vector<std::string> texts = recordedTexts();
    EXPECT_EQ(texts.size(), 3u);
    for (const std::string& t : texts) EXPECT_NE(t.find("No stable one-phase state"), std::string::npos) << t;
    // (p, d) may meet the isochore again at a stable temperature; a state
    // it answers has positive heat capacities.
    double h = 0, entropy = 0, T = 0;
    Korvella_VLEFluid_properties_pdxi(s.p, s.d, nullptr, o, &h, &entropy, &T);
    if (T != -1) {
      EXPECT_GT(Korvella_VLEFluidObjectFunctions_specificIsochoricHeatCapacity_dTxi(s.d, T, nullptr, o), 0);
      EXPECT_GT(T, s.T);
    }
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  // Hydrogen's isobar at 2 GPa has its lowest enthalpy and entropy at 55 K,
  // where cp passes zero: the (p, h) and (p, s) states there have cv < 0.
  void* o = Korvella_VLEFluid_createExternalObject("Korvella.Hydrogen", 0, nullptr, 1, "turn");
  clearRecordedMessages();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(2e9, 13295956.401507949, nullptr, o), -1);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_psxi(2e9, -5755.4754095504741, nullptr, o), -1);
  const std::vector<std::string> texts = recordedTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("No stable one-phase state"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("No stable one-phase state"), std::string::npos) << texts[1];
  Korvella_VLEFluid_destroyExternalObject(o);
}
