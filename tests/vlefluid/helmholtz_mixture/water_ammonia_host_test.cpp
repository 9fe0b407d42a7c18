// A host opens the water-ammonia medium by the name the VLE catalogue lists
// and gets states from the exported object functions: pure water at the
// water end against an independent evaluation of the water equation, a
// compressed mixture liquid against the published mixture equation, and a
// two-phase state that lies between the table's bubble and dew lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_context.h"
#include "support/recording_host.h"
#include "support/temperature_pair_round_trip.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/helmholtz_mixture/mixture_fixture.h"

namespace {

const char* const kName = "Korvella.Water|Korvella.Ammonia";

class WaterAmmoniaHost : public ::testing::Test {
 protected:
  void SetUp() override { korvella::test::useMixtureDataFolder(); }
  static void TearDownTestSuite() { Korvella::ModelMap::freeAllMemory(); }
};

// Owns an object of the medium made at a water mass fraction.
struct Medium {
  void* handle;
  explicit Medium(double water) {
    const double xi[1] = {water};
    handle = Korvella_VLEFluid_createExternalObject(kName, 0, xi, 2, "water-ammonia host");
  }
  ~Medium() { Korvella_VLEFluid_destroyExternalObject(handle); }
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;
};

// Rows of /work/shared/data/checks/WATER.csv (IAPWS-95, independent library).
// The mixture equation's molar gas constant, 8.314471 J/(mol K), lies 1.2e-5
// above the water equation's (0.46151805 kJ/(kg K) at 18.015268 g/mol): the
// vapour densities differ by that much, the liquid's by far less.
TEST_F(WaterAmmoniaHost, PureWaterEndIsTheWaterEquation) {
  Medium medium(1.0);
  ASSERT_NE(medium.handle, nullptr);
  const double xi[1] = {1.0};
  struct Row {
    double p, T, rho, tolerance;
  };
  const Row rows[] = {{126600, 275.16000000000003, 999.95600126408044, 1e-8},
                      {126600, 413.38, 0.67150668461644814, 1.5e-5},
                      {295200, 551.59000000000003, 1.1692929627985218, 1.5e-5}};
  for (const Row& r : rows) {
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(r.p, r.T, xi, medium.handle), r.rho,
                r.tolerance * r.rho)
        << r.T;
  }
  // Saturation at 366.64 K: p 80013.27 Pa, latent heat 2273456.28 J/kg. The
  // saturation line comes from the mixture table's splines, hence 5 mK.
  const double p = 80013.269465721445;
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, medium.handle), 366.64, 5e-3);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, xi, medium.handle), 366.64, 5e-3);
  const double latent = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, medium.handle) -
                        Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, xi, medium.handle);
  EXPECT_NEAR(latent, 2665185.4881105125 - 391729.20798675506, 1e-4 * 2273456.28);
}

TEST_F(WaterAmmoniaHost, MixtureStatesBySettingAndFlash) {
  const double w = 0.7116734998;
  Medium medium(w);
  ASSERT_NE(medium.handle, nullptr);
  const double xi[1] = {w};
  // The published mixture equation's compressed liquid at 300 K, 2 MPa.
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(2e6, 300, xi, medium.handle), 894.136965,
              1e-6 * 894.136965);

  // At 1 bar the mixture boils between pure ammonia (239.8 K) and water
  // (372.8 K); a state halfway in enthalpy between its bubble and dew
  // points is two-phase, between those temperatures, and flashes back.
  const double p = 1e5;
  const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, medium.handle);
  const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, xi, medium.handle);
  EXPECT_GT(Tb, 239.8);
  EXPECT_LT(Td, 372.8);
  EXPECT_GT(Td - Tb, 10);
  const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, xi, medium.handle);
  const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, medium.handle);
  ASSERT_LT(hb, hd);
  const double h = 0.5 * (hb + hd);
  const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, xi, medium.handle);
  EXPECT_GT(T, Tb);
  EXPECT_LT(T, Td);
  const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, xi, medium.handle);
  EXPECT_GT(q, 0);
  EXPECT_LT(q, 1);
  // A subcooled liquid: (p,T) -> h -> (p,h) -> T.
  const double hLiquid = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, Tb - 20, xi, medium.handle);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, hLiquid, xi, medium.handle), Tb - 20, 1e-6);
}

// The mixture equation holds up to 40 MPa and, bounded by its ammonia
// equation, from 195.495 K to 700 K: outside, both models refuse the state
// with a message where they once answered (154.2 K for an enthalpy far below
// the liquid's, a density at 2000 K, a liquid at 50 MPa).
TEST_F(WaterAmmoniaHost, StatesOutsideTheEquationsRangeAreRefused) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  const double xi[1] = {0.5};
  for (const char* name : {kName, "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA"}) {
    SCOPED_TRACE(name);
    void* o = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "range");
    ASSERT_NE(o, nullptr);
    auto T_ph = [&](double p, double h) { return Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, xi, o); };
    auto d_pT = [&](double p, double T) { return Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, xi, o); };
    struct Row {
      const char* what;
      std::function<double()> call;
      const char* message;  // nullptr: a valid control; "": any message
    };
    const Row rows[] = {
        {"h far below the liquid's", [&] { return T_ph(5e5, -5e7); }, ""},
        {"2000 K", [&] { return d_pT(5e5, 2000); }, "up to 700 K"},
        {"150 K", [&] { return d_pT(5e5, 150); }, "from 195.495 K"},
        // The current model's mixture table already ends at 10 MPa.
        {"50 MPa", [&] { return d_pT(5e7, 400); }, ""},
        {"vapour at 400 K", [&] { return d_pT(5e5, 400); }, nullptr},
        {"liquid at 300 K", [&] { return d_pT(5e6, 300); }, nullptr},
        {"gas at 700 K", [&] { return d_pT(1e5, 700); }, nullptr},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      korvella::test::clearRecordedMessages();
      const double value = r.call();
      const auto texts = korvella::test::recordedTexts();
      if (r.message) {
        EXPECT_EQ(value, -1.0);
        EXPECT_FALSE(texts.empty());
        EXPECT_TRUE(korvella::test::textsContain(texts, r.message));
      } else {
        EXPECT_GT(value, 0.0);
        EXPECT_TRUE(texts.empty());
      }
    }
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// A gas at the equation's highest temperature, which (p, T) answers, comes
// back by its enthalpy and entropy: the flashes ended a rounding above 700 K
// and refused their answer ("T=700 K lies above the range of the mixture
// equation (up to 700 K)").
TEST_F(WaterAmmoniaHost, GasesAtTheHighestTemperatureComeBackByEnthalpyAndEntropy) {
  const struct {
    double water, p;
  } gases[] = {{0.1, 1e5}, {0.5, 5e6}, {0.999, 5e6}, {1.0, 1e5}};
  for (const auto& g : gases) {
    SCOPED_TRACE(std::to_string(g.water) + " " + std::to_string(g.p));
    const double xi[1] = {g.water};
    double d, h, s;
    {
      Medium m(g.water);
      Korvella_VLEFluid_properties_pTxi(g.p, 700, xi, m.handle, &d, &h, &s);
    }
    ASSERT_GT(d, 0);
    for (bool enthalpy : {true, false}) {
      Medium back(g.water);
      double dBack, other, T;
      if (enthalpy)
        Korvella_VLEFluid_properties_phxi(g.p, h, xi, back.handle, &dBack, &other, &T);
      else
        Korvella_VLEFluid_properties_psxi(g.p, s, xi, back.handle, &dBack, &other, &T);
      EXPECT_NEAR(T, 700, 1e-7) << (enthalpy ? "(p, h)" : "(p, s)");
      EXPECT_NEAR(dBack, d, 1e-7 * d) << (enthalpy ? "(p, h)" : "(p, s)");
    }
  }
  Korvella_freeAllMemory();
}

// ... and by its density: the (p, d) search in T ran on to 2000 K, beyond
// the states the equation computes, and the edge of those, 700 K itself, is
// the root, met by a rounding of either sign ("No solution found (solver
// result 1)"). A density a part in 10^6 below belongs to a gas 0.7 mK
// hotter, outside the range, and stays refused.
TEST_F(WaterAmmoniaHost, GasesAtTheHighestTemperatureComeBackByDensity) {
  for (double water : {0.1, 0.5, 1.0}) {
    for (double p : {1e5, 1e6, 5e6}) {
      SCOPED_TRACE(std::to_string(water) + " " + std::to_string(p));
      const double xi[1] = {water};
      double d, h, s;
      {
        Medium m(water);
        Korvella_VLEFluid_properties_pTxi(p, 700, xi, m.handle, &d, &h, &s);
      }
      ASSERT_GT(d, 0);
      for (double factor : {1.0, 1 - 1e-6}) {
        Medium back(water);
        double T;
        Korvella_VLEFluid_properties_pdxi(p, d * factor, xi, back.handle, &h, &s, &T);
        if (factor == 1.0)
          EXPECT_NEAR(T, 700, 1e-6);
        else
          EXPECT_EQ(T, -1);
      }
    }
  }
  Korvella_freeAllMemory();
}

// A compressed liquid is the densest root of its isotherm, whatever state the
// object computed before: the older model once answered 247 kg/m3 for a
// liquid at 20 MPa after a vapour state, where a fresh object gives 724.
// Whatever the mixture's solves end on, a (T, h), (T, s) or (d, T) answer is a
// physical state: its (T, h) answered NaN without a message and its (d, T) a
// pressure of -23 MPa (with an enthalpy of -77 MJ/kg) as a success.
TEST_F(WaterAmmoniaHost, TemperaturePairsAnswerAStateOrRefuse) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  const double xi[1] = {0.3};
  Medium m(0.3);
  ASSERT_NE(m.handle, nullptr);
  struct Row {
    char pair;
    double a, b;
  };
  const Row rows[] = {{'h', 348.198267, 1218978.39}, {'s', 348.198267, 4717.66013}, {'d', 2.85439751, 255.486123}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pair);
    korvella::test::clearRecordedMessages();
    double v[3];
    if (r.pair == 'h') Korvella_VLEFluid_properties_Thxi(r.a, r.b, xi, m.handle, &v[0], &v[1], &v[2]);
    if (r.pair == 's') Korvella_VLEFluid_properties_Tsxi(r.a, r.b, xi, m.handle, &v[0], &v[1], &v[2]);
    if (r.pair == 'd') Korvella_VLEFluid_properties_dTxi(r.a, r.b, xi, m.handle, &v[0], &v[1], &v[2]);
    const auto texts = korvella::test::recordedTexts();
    // The pressure among the outputs: (T, h) d p s, (T, s) d h p, (d, T) h p s.
    const double p = r.pair == 's' ? v[2] : v[1];
    for (double value : v) EXPECT_FALSE(std::isnan(value));
    if (p == -1.0) {
      EXPECT_FALSE(texts.empty());
      continue;
    }
    const double T = r.pair == 'd' ? r.b : r.a;
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(p, T, xi, m.handle, &d, &h, &s);
    const double asked = r.pair == 'd' ? r.a : r.b;
    const double found = r.pair == 'h' ? h : r.pair == 's' ? s : d;
    EXPECT_NEAR(found, asked, 1e-6 * asked);
    EXPECT_NEAR(v[0], r.pair == 'd' ? h : d, 1e-6 * std::fabs(v[0]));
  }
}

// The states of a (p, T) sweep that lie inside the two-phase band. A (d, T)
// request there has no state in this model and is refused with a message;
// it once answered the equation's value inside its loop as a success where
// the table's bubble line at T lay beyond its pressures (0.3 water, 433.7 K,
// 16 kg/m3: 2.89 MPa, where the state is two-phase at 2.57 MPa). (p, d)
// found none of them ("No state found ... T = -nan"): it gives back the
// temperature and enthalpy of the (p, T) state on a fresh object.
struct BandState {
  double water, p, T;
};
const BandState kBandStates[] = {{0.3, 2565511.26, 433.711124}, {0.3, 1561011.45, 374.201465},
                                 {0.3, 66996.2044, 250.752673}, {0.5, 8853924.26, 484.753059},
                                 {0.5, 421008.331, 313.284441}, {0.8, 100994.415, 333.007717}};

// Each band state by (p, T), checked two-phase there, and a fresh object
// for the request back.
template <typename Check>
void forEachBandState(Check check) {
  for (const BandState& k : kBandStates) {
    SCOPED_TRACE(std::to_string(k.water) + " " + std::to_string(k.T));
    const double xi[1] = {k.water};
    Medium forward(k.water), back(k.water);
    ASSERT_TRUE(forward.handle && back.handle);
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(k.p, k.T, xi, forward.handle, &d, &h, &s);
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(k.p, k.T, xi, forward.handle);
    ASSERT_TRUE(q > 0 && q < 1) << q;
    check(k, xi, back.handle, d, h, s);
  }
}

TEST_F(WaterAmmoniaHost, DensityAndTemperatureInsideTheBandAreRefused) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  forEachBandState([](const BandState& k, const double* xi, void* back, double d, double, double) {
    korvella::test::clearRecordedMessages();
    double hA, pA, sA;
    Korvella_VLEFluid_properties_dTxi(d, k.T, xi, back, &hA, &pA, &sA);
    EXPECT_EQ(pA, -1.0);
    EXPECT_EQ(hA, -1.0);
    EXPECT_FALSE(korvella::test::recordedTexts().empty());
  });
}

TEST_F(WaterAmmoniaHost, PressureAndDensityFindTheTwoPhaseState) {
  forEachBandState([](const BandState& k, const double* xi, void* back, double d, double h, double s) {
    double hA, sA, TA;
    Korvella_VLEFluid_properties_pdxi(k.p, d, xi, back, &hA, &sA, &TA);
    EXPECT_NEAR(TA, k.T, 1e-9 * k.T);
    EXPECT_NEAR(hA, h, 1e-6 * std::fabs(h));
    EXPECT_NEAR(sA, s, 1e-6 * std::fabs(s));
  });
}

// At 296 K the equal-mass mixture's dew pressure lies below the table's
// lowest pressure, 50 kPa (water's own vapour pressure there is 2.8 kPa,
// and the incipient liquid is nearly all water). A host that asks for them gets -1 and an error
// saying so (it got only the root search's "Root must be bracketed"); a
// state at that temperature is one-phase, answered without an error, and the
// excursion beyond the table is still told once as a warning (the request
// before it used to take that warning away).
TEST_F(WaterAmmoniaHost, SaturationBeyondTheTableAtATemperature) {
  korvella::test::RecordingContext messages;  // warnings on, restored afterwards
  const double xi[1] = {0.5};
  void* host = Korvella_VLEFluid_createExternalObject_errorInterface(kName, 0, xi, 2, "host", nullptr, nullptr,
                                                                     korvella::test::recordCustom, nullptr);
  ASSERT_NE(host, nullptr);
  auto take = [](int level) {
    std::vector<std::string> texts;
    for (const auto& m : korvella::test::recordedMessages())
      if (m.level == level) texts.push_back(m.text);
    korvella::test::clearRecordedMessages();
    return texts;
  };
  // At 296 K the dew pressure lies below the table's lowest level; the
  // bubble pressure (about 298.5 kPa) is inside it.
  const char* beyond = "No saturation pressure at T=296 K";
  korvella::test::clearRecordedMessages();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_dewPressure_Txi(296, xi, host), -1.0);
  const std::vector<std::string> errors = take(4);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("No dew pressure at T=296 K"), std::string::npos) << errors[0];

  Medium forward(0.5);
  double d, h, s;
  Korvella_VLEFluid_properties_pTxi(163884, 296, xi, forward.handle, &d, &h, &s);
  ASSERT_GT(d, 0.0);
  korvella::test::clearRecordedMessages();
  double dA, pA, sA;
  Korvella_VLEFluid_properties_Thxi(296, h, xi, host, &dA, &pA, &sA);
  EXPECT_NEAR(pA, 163884, 1e-6 * 163884);
  EXPECT_NEAR(dA, d, 1e-6 * d);
  const std::vector<std::string> warnings = take(3);
  EXPECT_TRUE(korvella::test::textsContain(warnings, beyond));
  Korvella_VLEFluid_destroyExternalObject(host);
}

// A saturation step that fails (a pressure or temperature beyond the table)
// answers -1 for the incipient phases' compositions, by object and by name,
// and in the block for their densities too: an earlier step's stayed in the
// cache and were answered as this one's.
TEST_F(WaterAmmoniaHost, FailedSaturationAnswersNoIncipientPhaseOfAnEarlierStep) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  Medium medium(0.5);
  ASSERT_NE(medium.handle, nullptr);
  const double xi[1] = {0.5};
  using Getter = double (*)(double, const double*, int, void*);
  using ByName = double (*)(double, const double*, int, const char*, int);
  struct Case {
    Getter object;
    ByName byName;
    double good, beyond;
  };
  const Case cases[] = {
      {Korvella_VLEFluidObjectFunctions_dewLiquidMassFraction_pxin,
       Korvella_VLEFluidFunctions_dewLiquidMassFraction_pxin, 1e6, 5e7},
      {Korvella_VLEFluidObjectFunctions_bubbleVapourMassFraction_pxin,
       Korvella_VLEFluidFunctions_bubbleVapourMassFraction_pxin, 1e6, 1e12},
      {Korvella_VLEFluidObjectFunctions_dewLiquidMassFraction_Txin,
       Korvella_VLEFluidFunctions_dewLiquidMassFraction_Txin, 350, 1000},
      {Korvella_VLEFluidObjectFunctions_bubbleVapourMassFraction_Txin,
       Korvella_VLEFluidFunctions_bubbleVapourMassFraction_Txin, 350, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beyond);
    ASSERT_GT(c.object(c.good, xi, 0, medium.handle), 0.0);
    EXPECT_EQ(c.object(c.beyond, xi, 0, medium.handle), -1.0);
    ASSERT_GT(c.byName(c.good, xi, 0, kName, 2), 0.0);
    EXPECT_EQ(c.byName(c.beyond, xi, 0, kName, 2), -1.0);
  }
  double dl, dvb, xivb, hl, pl, sl, Tl, dv, dld, xild, hv, pv, sv, Tv;
  _Korvella_VLEFluid_saturationProperties_pxi(1e6, xi, medium.handle, &dl, &dvb, &xivb, &hl, &pl, &sl, &Tl, &dv,
                                              &dld, &xild, &hv, &pv, &sv, &Tv);
  ASSERT_GT(dvb, 0.0);
  ASSERT_GT(xild, 0.0);
  _Korvella_VLEFluid_saturationProperties_pxi(5e7, xi, medium.handle, &dl, &dvb, &xivb, &hl, &pl, &sl, &Tl, &dv,
                                              &dld, &xild, &hv, &pv, &sv, &Tv);
  for (double v : {dl, dvb, xivb, dv, dld, xild}) EXPECT_EQ(v, -1.0);
}

// The bubble and the dew line leave the mixture table at different
// temperatures: at a T where one of them lies beyond the table's pressures,
// the other is still given. Each row's T is the bubble (or dew) temperature
// of the table at p, so the pressure at T must give p back; the other line's
// pressure at T is -1 with an error that names it. A state at that T on the
// same object is still the one a fresh object gives (the one line is no
// phase boundary for it).
TEST_F(WaterAmmoniaHost, SaturationAtATemperatureGivesTheLineTheTableHas) {
  korvella::test::RecordingContext messages;
  auto errors = [] {
    std::vector<std::string> texts;
    for (const auto& m : korvella::test::recordedMessages())
      if (m.level == 4) texts.push_back(m.text);
    return texts;
  };
  struct Row {
    double w, p;
    bool bubble;  // T is the bubble temperature at p; else the dew temperature
  };
  const Row rows[] = {{0.01, 6e4, true},  {0.1, 2.41e5, true}, {0.3, 1e6, true},   {0.5, 5e5, true},
                      {0.7, 1e5, true},   {0.9, 6e4, true},    {0.01, 9e6, false}, {0.3, 5e6, false},
                      {0.5, 9e6, false},  {0.7, 5e6, false},   {0.9, 9e6, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "w " << r.w << ", p " << r.p << (r.bubble ? ", bubble" : ", dew"));
    const double xi[1] = {r.w};
    void* host = Korvella_VLEFluid_createExternalObject_errorInterface(kName, 0, xi, 2, "host", nullptr, nullptr,
                                                                       korvella::test::recordCustom, nullptr);
    Medium lines(r.w), fresh(r.w);
    ASSERT_TRUE(host && lines.handle && fresh.handle);
    const double T = r.bubble ? Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(r.p, xi, lines.handle)
                              : Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(r.p, xi, lines.handle);
    ASSERT_GT(T, 0.0);
    korvella::test::clearRecordedMessages();
    const double p = r.bubble ? Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, xi, host)
                              : Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, xi, host);
    EXPECT_NEAR(p, r.p, 1e-6 * r.p);
    const double other = r.bubble ? Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, xi, host)
                                  : Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, xi, host);
    EXPECT_EQ(other, -1.0);
    EXPECT_TRUE(korvella::test::textsContain(errors(), r.bubble ? "No dew pressure" : "No bubble pressure"));
    // A thin vapour at T (from the equation, no phase boundary in the way).
    const double d = 0.05;
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, xi, host),
              Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, xi, fresh.handle));
    Korvella_VLEFluid_destroyExternalObject(host);
  }
}

// A host that sets a state by (p, T) and asks at its (p, h) gets the state
// the cache holds; the composition derivative of the density at (p, h) was
// then the (p, T) state's -1, where a (p, h) state of its own has it. It must
// be the derivative whatever came before, here against a central difference
// of the (p, h) densities on another object.
TEST_F(WaterAmmoniaHost, CompositionDerivativeDoesNotDependOnThePairBefore) {
  struct Row {
    double w, p, T;
  };
  // Liquids and vapours, 20 K to 60 K off their saturation lines.
  const Row rows[] = {{0.1, 2e5, 236.66}, {0.1, 2e5, 398.4},  {0.5, 2e6, 345.16},
                      {0.5, 2e6, 513.77}, {0.9, 2e5, 323.23}, {0.9, 2e6, 540.17}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "w " << r.w << ", p " << r.p << ", T " << r.T);
    const double xi[1] = {r.w};
    Medium used(r.w), difference(r.w);
    ASSERT_TRUE(used.handle && difference.handle);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(r.p, r.T, xi, used.handle);
    ASSERT_NE(h, -1.0);
    const double derivative =
        Korvella_VLEFluidObjectFunctions_densityDerivativeWRTmassFraction_phxin(r.p, h, xi, 0, used.handle);
    const double step = 1e-5, up[1] = {r.w + step}, down[1] = {r.w - step};
    const double central = (Korvella_VLEFluidObjectFunctions_density_phxi(r.p, h, up, difference.handle) -
                            Korvella_VLEFluidObjectFunctions_density_phxi(r.p, h, down, difference.handle)) /
                           (2 * step);
    EXPECT_NEAR(derivative, central, 2e-3 * std::fabs(central));
  }
}

// The density derivatives of a two-phase state at constant h and p, asked
// for at its (p, s): they came from the saturation line of a pure fluid,
// which is not a mixture's glide (d(rho)/dh up to a third off). Against
// central differences of the (p, h) densities on another object.
TEST_F(WaterAmmoniaHost, TwoPhaseDensityDerivativesAtPsAreTheStates) {
  struct Row {
    double w, p;
  };
  const Row rows[] = {{0.1, 2e5}, {0.5, 2e5}, {0.5, 2e6}, {0.9, 2e6}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "w " << r.w << ", p " << r.p);
    const double xi[1] = {r.w};
    Medium forward(r.w), byS(r.w), difference(r.w);
    ASSERT_TRUE(forward.handle && byS.handle && difference.handle);
    const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(r.p, xi, forward.handle);
    const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(r.p, xi, forward.handle);
    const double T = Tb + 0.4 * (Td - Tb);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(r.p, T, xi, forward.handle);
    const double s = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(r.p, T, xi, forward.handle);
    auto d = [&](double p, double hh) {
      return Korvella_VLEFluidObjectFunctions_density_phxi(p, hh, xi, difference.handle);
    };
    const double dp = 1e-5 * r.p, dh = 10;
    const double byP = (d(r.p + dp, h) - d(r.p - dp, h)) / (2 * dp);
    const double byH = (d(r.p, h + dh) - d(r.p, h - dh)) / (2 * dh);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_psxi(r.p, s, xi, byS.handle), byP,
                1e-3 * std::fabs(byP));
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_psxi(r.p, s, xi, byS.handle),
                byH, 1e-3 * std::fabs(byH));
  }
}

// A host walks an isobar in enthalpy steps across the liquid, the two-phase
// band and the vapour, up and down, on one object. Each one-phase (p, h)
// state starts its flash from the state before; where that start leads
// nowhere (the water-rich liquid at 5 MPa), the call failed although a
// fresh object answers. Every state a fresh object answers must be answered
// on the walk too, and give its h back as a (p, T) state.
TEST_F(WaterAmmoniaHost, EnthalpyWalkAnswersWhatAFreshObjectAnswers) {
  struct Row {
    double w, p;
  };
  const Row rows[] = {{0.95, 5e6}, {0.6, 9.9e6}, {0.3, 1e6}, {0.05, 1e5}};
  int answered = 0;
  for (const Row& r : rows) {
    const double xi[1] = {r.w};
    Medium walk(r.w), check(r.w);
    ASSERT_TRUE(walk.handle && check.handle);
    const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(r.p, xi, check.handle);
    const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(r.p, xi, check.handle);
    const double span = hd - hb;
    for (int k = 0; k <= 120; ++k) {
      const int i = k <= 60 ? k : 120 - k;
      const double h = hb - 0.3 * span + i * (1.6 * span / 60);
      SCOPED_TRACE(testing::Message() << "w " << r.w << ", p " << r.p << ", h " << h << ", step " << k);
      const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(r.p, h, xi, walk.handle);
      Medium fresh(r.w);
      const double Tfresh = Korvella_VLEFluidObjectFunctions_temperature_phxi(r.p, h, xi, fresh.handle);
      const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(r.p, h, xi, fresh.handle);
      // Beyond the equation's range, or two-phase (the table's flash, no
      // start from the state before).
      if (Tfresh == -1.0 || (q > 0 && q < 1)) continue;
      ++answered;
      ASSERT_NE(T, -1.0);
      EXPECT_NEAR(T, Tfresh, 1e-6 * Tfresh);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(r.p, T, xi, check.handle), h,
                  1e-6 * std::fabs(h) + 1e-3);
    }
  }
  EXPECT_GT(answered, 150);
}

// At 296 K the mixture table has no dew line, so a state there takes no
// saturation from it and a (T, h) search does not know the bubble pressure
// (about 298.5 kPa at xi 0.5), and its two-phase states there do not join
// the compressed liquid: a liquid just above the
// bubble pressure is met only within a stretch of it that the search's walk
// passed over, and the call failed. Each answer must give back h as a (p, T)
// state of its own: the two-phase state at the lower pressure where there
// is one, else the liquid.
TEST_F(WaterAmmoniaHost, LiquidsJustAboveTheBubblePressureAnswerTheirEnthalpy) {
  const double xi[1] = {0.5};
  Medium forward(0.5), byH(0.5), check(0.5);
  for (double p : {300000.0, 302000.0, 310000.0, 1.06e6}) {
    SCOPED_TRACE(p);
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(p, 296, xi, forward.handle, &d, &h, &s);
    ASSERT_GT(d, 0.0);
    double dA, pA, sA;
    Korvella_VLEFluid_properties_Thxi(296, h, xi, byH.handle, &dA, &pA, &sA);
    ASSERT_GT(pA, 0.0);
    double dBack, hBack, sBack;
    Korvella_VLEFluid_properties_pTxi(pA, 296, xi, check.handle, &dBack, &hBack, &sBack);
    EXPECT_NEAR(hBack, h, 1e-6 * std::fabs(h));
    EXPECT_NEAR(dBack, dA, 1e-6 * dA);
  }
}

// (p, d) searched T from 0.9 of water's triple point (245.8 K), not from the
// mixture's lowest temperature (195.5 K), and up to ten times the critical
// temperature, beyond the mixture's 700 K where no state is given: a liquid
// rich in ammonia at 242.6 K and a vapour at 684 K were refused.
TEST_F(WaterAmmoniaHost, StatesOfAGivenDensityAcrossTheRange) {
  struct Case {
    double water, p, T;
  };
  const Case states[] = {{0.3, 336214.113, 242.558881}, {0.8, 81075, 684.28}};
  for (const Case& k : states) {
    SCOPED_TRACE(std::to_string(k.water) + ", " + std::to_string(k.T) + " K");
    const double xi[1] = {k.water};
    Medium forward(k.water), byDensity(k.water);
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(k.p, k.T, xi, forward.handle, &d, &h, &s);
    ASSERT_GT(d, 0);
    double hA, sA, T;
    Korvella_VLEFluid_properties_pdxi(k.p, d, xi, byDensity.handle, &hA, &sA, &T);
    EXPECT_NEAR(T, k.T, 1e-6);
  }
}

// (T, h) and (T, s) answer the (p, T) state they came from, on one object
// in turn: two-phase states (once refused, or NaN), a vapour just above the
// mixture table's lowest pressure (the search once ran below it and ended
// there) and a liquid by (T, s) (its (T, h) names a two-phase state too).
TEST_F(WaterAmmoniaHost, TemperaturePairsGiveBackTheirState) {
  Medium medium(0.5);
  ASSERT_NE(medium.handle, nullptr);
  const korvella::test::TemperaturePairState states[] = {
      {538120.26, 384.169943, true, 1e-7, "two-phase, q 0.58"},
      {5702891.47, 449.47435, true, 1e-7, "two-phase near the bubble line, q 0.24"},
      {76101.9168, 382.423679, true, 1e-7, "vapour"},
      {5e6, 384.169943, false, 1e-4, "compressed liquid"},
  };
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  for (const auto& state : states)
    korvella::test::expectTemperaturePairsGiveBack(kName, 2, 0.5, medium.handle, state);
}

// At its bubble pressure the mixture at T is the saturated liquid, also right
// after the dew state at T on the same object; it was once taken for a
// vapour (on the root of a supersaturated vapour) where the bubble
// temperature at that pressure came out as T itself.
TEST_F(WaterAmmoniaHost, StateAtTheBubblePressureIsTheLiquid) {
  Medium medium(0.5);
  ASSERT_NE(medium.handle, nullptr);
  const double xi[1] = {0.5};
  for (double T = 343.8; T < 455; T += 7.3) {
    SCOPED_TRACE(T);
    const double pDew = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, xi, medium.handle);
    const double pBubble = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, xi, medium.handle);
    const double dBubble = Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(T, xi, medium.handle);
    ASSERT_GT(pDew, 0.0);
    ASSERT_GT(pBubble, pDew);
    ASSERT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(pDew, T, xi, medium.handle), 0.0);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(pBubble, T, xi, medium.handle), dBubble,
                1e-3 * dBubble);
  }
}

TEST_F(WaterAmmoniaHost, LiquidDensityDoesNotDependOnTheStateBefore) {
  const double xi[1] = {0.5}, w[2] = {0.5, 0.5};
  const char* const name = "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA";
  void* fresh = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "fresh");
  void* used = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "used");
  ASSERT_TRUE(fresh && used);
  ASSERT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(5e5, 400, xi, used), 0.0);
  const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(2e7, 400, xi, used);
  EXPECT_EQ(d, Korvella_VLEFluidObjectFunctions_density_pTxi(2e7, 400, xi, fresh));
  // The mixture equation's pressure there, and a liquid's stiffness.
  Korvella::HelmholtzMixture::MixtureEvaluation e;
  Korvella::HelmholtzMixture::MixtureStateOutputs out;
  double p = 0, dpdd = 0;
  out.p = &p;
  out.dpdd_T = &dpdd;
  korvella::test::sharedMixtureEquation().getState(e, d, 400, w, out, 0);
  EXPECT_NEAR(p, 2e7, 1e-6 * 2e7);
  EXPECT_GT(d, 700.0);
  EXPECT_GT(dpdd, 0.0);
  Korvella_VLEFluid_destroyExternalObject(fresh);
  Korvella_VLEFluid_destroyExternalObject(used);
}

// A state at a temperature computes no phase compositions here; it answered
// those of the last state at a pressure, where a new object answers -1.
TEST_F(WaterAmmoniaHost, AStateAtATemperatureAnswersNoPhaseCompositionsOfAnEarlierPressure) {
  using Getter = double (*)(double, double, const double*, int, void*);
  const Getter atT[] = {Korvella_VLEFluidObjectFunctions_liquidMassFraction_dTxin,
                        Korvella_VLEFluidObjectFunctions_vapourMassFraction_dTxin};
  const Getter atP[] = {Korvella_VLEFluidObjectFunctions_liquidMassFraction_pTxin,
                        Korvella_VLEFluidObjectFunctions_vapourMassFraction_pTxin};
  const double xi[1] = {0.5};
  for (int k = 0; k < 2; ++k) {
    Medium used(0.5), fresh(0.5);
    const double atA = atP[k](1e6, 350.0, xi, 0, used.handle);
    ASSERT_GE(atA, 0.0);
    EXPECT_EQ(atT[k](1.0, 600.0, xi, 0, used.handle), atT[k](1.0, 600.0, xi, 0, fresh.handle)) << k;
    EXPECT_NEAR(atP[k](1e6, 350.0, xi, 0, used.handle), atA, 1e-9 * atA) << k;
  }
}

// A VLE block on the vapour side left its incipient liquid as the phases of
// the liquid state asked before it (the set steps told whose phases were
// held by the main state's inputs, which a block leaves as they were).
TEST_F(WaterAmmoniaHost, APhaseRequestsPhasesAreNoOtherStates) {
  const double xi[1] = {0.5};
  Medium used(0.5), fresh(0.5);
  const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(1e6, 300.0, xi, fresh.handle);
  const double expected = Korvella_VLEFluidObjectFunctions_liquidDensity_phxi(1e6, h, xi, fresh.handle);
  ASSERT_GT(expected, 0.0);
  ASSERT_GT(Korvella_VLEFluidObjectFunctions_density_phxi(1e6, h, xi, used.handle), 0.0);
  double v[10], liquid[1], vapour[1];
  Korvella_VLEFluid_VLEProperties_pTxi(1e6, 450.0, xi, used.handle, v, v + 1, v + 2, v + 3, v + 4, liquid, v + 5,
                                       v + 6, v + 7, v + 8, v + 9, vapour);
  ASSERT_NE(v[0], expected);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_liquidDensity_phxi(1e6, h, xi, used.handle), expected);
}

// An object made without saturation work has no saturation records to bound
// its one-phase flash with. The density solve then refuses its bracket before
// it starts, and the branch test after it must not evaluate the solver that
// solve left unset (a fresh object) or set for another call's composition.
TEST_F(WaterAmmoniaHost, FlashWithoutSaturationRecordsAnswersOrRefuses) {
  struct Case {
    double water, p, h;
  };
  const Case cases[] = {{0.0, 6803605.4, 1264985.1}, {0.5, 6803605.4, 1264985.1}, {0.5, 1e6, -1e6}};
  for (const Case& k : cases) {
    const double xi[1] = {k.water};
    void* bare = Korvella_VLEFluid_createExternalObject(kName, 8, xi, 2, "no saturation");
    Medium full(k.water);
    ASSERT_TRUE(bare && full.handle);
    for (int call = 0; call < 2; ++call) {
      const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, k.h, xi, bare);
      const double expected = Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, k.h, xi, full.handle);
      if (T != -1) {
        EXPECT_NEAR(T, expected, 1e-6 * expected) << k.water << " " << k.h;
      }
    }
    Korvella_VLEFluid_destroyExternalObject(bare);
  }
}

// The mixture equation's pressure at a density and temperature.
double equationPressure(double d, double T, double water) {
  const double w[2] = {water, 1 - water};
  Korvella::HelmholtzMixture::MixtureEvaluation e;
  Korvella::HelmholtzMixture::MixtureStateOutputs out;
  double p = 0;
  out.p = &p;
  korvella::test::sharedMixtureEquation().getState(e, d, T, w, out, 0);
  return p;
}

// Below about 220 K the liquid of a water-rich mixture (and of the water
// equation the mixture ends in) no longer reaches low pressures: its isotherm
// turns at a pressure above the one asked for. Both models once answered the
// end of the liquid's density bracket there (939 kg/m3 at 200 K for an 85 %
// water mixture, 53 MPa by the equation for 1 MPa asked). A state is answered
// with a density that gives its pressure back, or refused; the warmer liquids
// beside them are answered.
TEST_F(WaterAmmoniaHost, ColdLiquidsAnswerTheirPressureOrAreRefused) {
  struct Case {
    double water, p, T;
    bool mustAnswer;
  };
  const Case cases[] = {{0.85, 1e6, 200, false}, {0.85, 5e6, 210, false}, {0.98, 4e5, 220, false},
                        {1.0, 1e6, 230, false},  {0.85, 1e6, 250, true},  {0.98, 4e5, 250, true}};
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  for (const char* name : {kName, "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA"}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(k.water) + " " + std::to_string(k.T));
      const double xi[1] = {k.water};
      void* o = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "cold liquid");
      ASSERT_NE(o, nullptr);
      const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(k.p, k.T, xi, o);
      if (d != -1) {
        EXPECT_NEAR(equationPressure(d, k.T, k.water), k.p, 1e-6 * k.p) << d;
      }
      if (k.mustAnswer) {
        EXPECT_GT(d, 900.0);
      }
      Korvella_VLEFluid_destroyExternalObject(o);
    }
  }
}

// An object without saturation work has no saturation lines, and the
// one-phase (p, h) and (p, s) flashes built their starts and their bracket
// from those lines: such an object refused every state an object with the
// lines answers. Its (p, T) phase is the branch of the lower Gibbs energy;
// its flash inverts that, and gives back the temperature of the (p, T) state
// the enthalpy and entropy came from, with a density that gives p back:
// liquids and vapours over the compositions, a cold liquid near the end of
// its branch, pure ends.
TEST_F(WaterAmmoniaHost, ObjectWithoutSaturationWorkInvertsOnePhaseStates) {
  struct Case {
    double water, p, T;
  };
  auto check = [](const char* name, const Case& k) {
    SCOPED_TRACE(std::string(name) + " " + std::to_string(k.water) + " " + std::to_string(k.p) + " " +
                 std::to_string(k.T));
    const double xi[1] = {k.water};
    void* full = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "with saturation");
    void* bare = Korvella_VLEFluid_createExternalObject(name, 8, xi, 2, "no saturation");
    ASSERT_TRUE(full && bare);
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(k.p, k.T, xi, full, &d, &h, &s);
    ASSERT_GT(d, 0.0);
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(k.p, k.T, xi, full);
    ASSERT_FALSE(q > 0 && q < 1) << q;
    const double Th = Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, h, xi, bare);
    EXPECT_NEAR(Th, k.T, 1e-6 * k.T);
    EXPECT_NEAR(Th, Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, h, xi, full), 1e-6 * k.T);
    const double dh = Korvella_VLEFluidObjectFunctions_density_phxi(k.p, h, xi, bare);
    EXPECT_NEAR(equationPressure(dh, Th, k.water), k.p, 1e-6 * k.p);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_psxi(k.p, s, xi, bare), k.T, 1e-6 * k.T);
    Korvella_VLEFluid_destroyExternalObject(full);
    Korvella_VLEFluid_destroyExternalObject(bare);
  };
  const Case cases[] = {{0.1, 1e6, 250},   {0.55, 1e6, 300}, {0.55, 1e6, 450}, {0.85, 1e6, 220},
                        {0.98, 4e5, 240},  {0.25, 5e6, 600}, {1.0, 1.5e5, 500}, {0.0, 1e6, 260},
                        {0.4, 9e6, 380}};
  for (const char* name : {kName, "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA"})
    for (const Case& k : cases) check(name, k);
  // Beyond the mixture table's pressures (their check switched off), up to
  // and above the mixture's critical pressure.
  const Case compressed[] = {{0.2, 1.5e7, 350}, {0.2, 1.5e7, 650}, {0.8, 2.5e7, 350}, {0.8, 2.5e7, 500}};
  for (const Case& k : compressed) check("Korvella.Water|Korvella.Ammonia(CHECKVLETABLELIMITS=false)", k);
}

// Without saturation work the object has no bubble line to tell a liquid from
// a vapour by. A compressed liquid came out at the vapour branch's bracket
// end (6.5 kg/m3 for a 10 % water liquid at 280 K, at 0.9 and at 2.7 MPa
// alike), a density that does not even give the pressure back.
TEST_F(WaterAmmoniaHost, ObjectWithoutSaturationWorkFindsTheLiquid) {
  struct Case {
    double water, p, T;
  };
  const Case cases[] = {{0.7116734998, 2e6, 300}, {0.1, 9e5, 280}, {0.1, 2.7e6, 320}, {0.5, 1e6, 300}, {0.9, 1e6, 360}};
  for (const Case& k : cases) {
    const double xi[1] = {k.water}, w[2] = {k.water, 1 - k.water};
    void* bare = Korvella_VLEFluid_createExternalObject(kName, 8, xi, 2, "no saturation");
    ASSERT_NE(bare, nullptr);
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(k.p, k.T, xi, bare);
    // The mixture equation gives the pressure back at that density, with a
    // liquid's density and stiffness.
    Korvella::HelmholtzMixture::MixtureEvaluation e;
    Korvella::HelmholtzMixture::MixtureStateOutputs out;
    double p = 0, dpdd = 0;
    out.p = &p;
    out.dpdd_T = &dpdd;
    korvella::test::sharedMixtureEquation().getState(e, d, k.T, w, out, 0);
    EXPECT_NEAR(p, k.p, 1e-6 * k.p) << k.water << " " << k.T;
    EXPECT_GT(d, 500.0) << k.water << " " << k.T;
    EXPECT_GT(dpdd, 0.0) << k.water << " " << k.T;
    Korvella_VLEFluid_destroyExternalObject(bare);
  }
  // The published equation's liquid at 300 K, 2 MPa.
  const double xi[1] = {0.7116734998};
  void* bare = Korvella_VLEFluid_createExternalObject(kName, 8, xi, 2, "no saturation");
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(2e6, 300, xi, bare), 894.136965, 1e-6 * 894.136965);
  Korvella_VLEFluid_destroyExternalObject(bare);
}

// A host may leave a mass fraction a rounding beyond an end (1e-12 is
// allowed): the state is that of the pure component. Water-ammonia answered
// -1 ("No state found ... s = -nan") for ammonia given as -1e-13 water and
// for water given as 1 + 1e-14, whose critical point was not even a number.
TEST_F(WaterAmmoniaHost, CompositionsARoundingBeyondAnEndAreThatEnd) {
  struct Case {
    double water, p, T, rho, tolerance;
  };
  // Water: /work/shared/data/checks/WATER.csv (IAPWS-95). Ammonia vapour at
  // 50 kPa, 400 K: the ideal gas, p M / (R T) with M 17.03026 g/mol; its
  // second virial coefficient (about -0.15 L/mol) lowers Z by 0.2 %.
  const double ammoniaGas = 5e4 * 0.01703026 / (8.314462618 * 400);
  const Case cases[] = {{1 + 1e-14, 126600, 413.38, 0.67150668461644814, 1.5e-5},
                        {1 + 1e-13, 126600, 275.16000000000003, 999.95600126408044, 1e-8},
                        {-1e-13, 5e4, 400, ammoniaGas, 5e-3},
                        {-1e-14, 5e4, 400, ammoniaGas, 5e-3}};
  for (const char* name : {kName, "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA"}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(k.water - 1) + " " + std::to_string(k.T));
      const double xi[1] = {k.water};
      void* o = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "rounding");
      ASSERT_NE(o, nullptr);
      double d, h, s;
      Korvella_VLEFluid_properties_pTxi(k.p, k.T, xi, o, &d, &h, &s);
      EXPECT_NEAR(d, k.rho, k.tolerance * k.rho);
      EXPECT_TRUE(std::isfinite(h) && h != -1.0) << h;
      EXPECT_TRUE(std::isfinite(s) && s != -1.0) << s;
      // The pure component's critical point, and water's boiling point at
      // 1 MPa (453.0356 K) from the table's lines.
      const double Tc = k.water > 0.5 ? 647.096 : 405.4;
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(xi, o), Tc, 1e-3);
      if (k.water > 0.5) {
        EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(1e6, xi, o), 453.0356, 0.02);
      }
      Korvella_VLEFluid_destroyExternalObject(o);
    }
  }
}

// Both phases of a pure component's two-phase state are that component; the
// phase mass fractions were -1, as if they could not be had.
TEST_F(WaterAmmoniaHost, PureTwoPhaseStatesHaveTheComponentInBothPhases) {
  using Getter = double (*)(double, double, const double*, int, void*);
  const Getter getters[] = {Korvella_VLEFluidObjectFunctions_liquidMassFraction_phxin,
                            Korvella_VLEFluidObjectFunctions_vapourMassFraction_phxin};
  for (const char* name : {kName, "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA"}) {
    for (double water : {0.0, 1.0}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(water));
      const double xi[1] = {water};
      void* o = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "pure two-phase");
      ASSERT_NE(o, nullptr);
      for (double p : {1e5, 1e6, 6e6}) {
        const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, xi, o);
        const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, o);
        const double h = hb + 0.3 * (hd - hb);
        ASSERT_NEAR(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, xi, o), 0.3, 1e-9) << p;
        for (const Getter get : getters) {
          EXPECT_EQ(get(p, h, xi, 0, o), water) << p;
          EXPECT_EQ(get(p, h, xi, 1, o), 1 - water) << p;
        }
      }
      Korvella_VLEFluid_destroyExternalObject(o);
    }
  }
}

// A (d, T) state is placed by the table's lines: a vapour had quality 0 (the
// liquid's) below the cricondentherm, and beyond the table's pressures,
// where nothing tells the phase, the equation's value was answered as a
// liquid also inside the two-phase band. The band's edges here, 0.5 water:
// dew line 338.6 K at 50 kPa and about 438 K at 1 MPa.
TEST_F(WaterAmmoniaHost, DensityAndTemperatureStatesArePlacedByTheLines) {
  korvella::test::MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(korvella::test::recordFormatMessage);
  struct Case {
    double d, T;
    bool answered;
    const char* what;
  };
  const Case cases[] = {{2, 400, true, "vapour at 0.37 MPa, 400 K"},
                        {5, 500, true, "vapour at 1.1 MPa, 500 K (no bubble line at 500 K in the table)"},
                        {0.3, 300, false, "42 kPa, below the table, inside the band"},
                        {104.85412, 507.05736, false, "10.7 MPa by the equation, above the table"}};
  const double xi[1] = {0.5};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Medium medium(0.5);
    ASSERT_NE(medium.handle, nullptr);
    korvella::test::clearRecordedMessages();
    double h, p, s;
    Korvella_VLEFluid_properties_dTxi(k.d, k.T, xi, medium.handle, &h, &p, &s);
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_dTxi(k.d, k.T, xi, medium.handle);
    if (k.answered) {
      EXPECT_GT(p, 0.0);
      EXPECT_EQ(q, 1.0);
      EXPECT_TRUE(korvella::test::recordedTexts().empty());
    } else {
      EXPECT_EQ(p, -1.0);
      EXPECT_EQ(q, -1.0);
      EXPECT_FALSE(korvella::test::recordedTexts().empty());
    }
  }
}

// A pure component's two-phase state at T mixes its saturated states there.
// (T, h) and (T, s) answered -1 ("No state found ... p = -nan"): water's
// phases at T were never given, and ammonia's two table lines, 1 Pa apart at
// 300 K, made its states at T look like a mixture's, searched for at a
// pressure between them. Water: /work/shared/data/checks/WATER.csv
// (IAPWS-95), at a vapour fraction of 0.3 (h and s from the medium's own
// saturated liquid, which carries its reference state).
TEST_F(WaterAmmoniaHost, PureTwoPhaseStatesAtATemperature) {
  struct Case {
    double water, T, p, dl, dv, latentH, latentS;
  };
  const Case cases[] = {
      {1, 366.64, 80013.269465721445, 962.92388622098463, 0.4792115734949739, 2665185.4881105125 - 391729.20798675506,
       7433.8809393782794 - 1233.0946636752885},
      {1, 478.82, 1748038.2724395539, 857.95414659758694, 8.8060303273372451, 2795177.9238110455 - 877922.38111761026,
       6388.0793960744559 - 2383.9535393988062},
      // Ammonia: its own saturated states at 300 K, mixed by the lever rule.
      {0, 300, 0, 0, 0, 0, 0}};
  const double q = 0.3;
  for (const char* name : {kName, "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA"}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(k.T));
      const double xi[1] = {k.water};
      void* o = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "pure at T");
      ASSERT_NE(o, nullptr);
      Case ref = k;
      if (k.p == 0) {
        ref.p = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(k.T, xi, o);
        ref.dl = Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(k.T, xi, o);
        ref.dv = Korvella_VLEFluidObjectFunctions_dewDensity_Txi(k.T, xi, o);
        ref.latentH = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_Txi(k.T, xi, o) -
                      Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_Txi(k.T, xi, o);
        ref.latentS = Korvella_VLEFluidObjectFunctions_dewSpecificEntropy_Txi(k.T, xi, o) -
                      Korvella_VLEFluidObjectFunctions_bubbleSpecificEntropy_Txi(k.T, xi, o);
        ASSERT_GT(ref.p, 0.0);
      }
      const double h = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_Txi(k.T, xi, o) + q * ref.latentH;
      const double s = Korvella_VLEFluidObjectFunctions_bubbleSpecificEntropy_Txi(k.T, xi, o) + q * ref.latentS;
      const double d = 1 / ((1 - q) / ref.dl + q / ref.dv);
      double dA, pA, sA, dB, hB, pB;
      Korvella_VLEFluid_properties_Thxi(k.T, h, xi, o, &dA, &pA, &sA);
      Korvella_VLEFluid_properties_Tsxi(k.T, s, xi, o, &dB, &hB, &pB);
      for (double p : {pA, pB}) EXPECT_NEAR(p, ref.p, 2e-4 * ref.p);
      for (double dd : {dA, dB}) EXPECT_NEAR(dd, d, 2e-3 * d);
      EXPECT_NEAR(sA, s, 1e-3 * ref.latentS);
      EXPECT_NEAR(hB, h, 1e-3 * ref.latentH);
      Korvella_VLEFluid_destroyExternalObject(o);
    }
  }
}

// Pure ammonia's bubble and dew lines in the table differ by their rounding,
// its dew line a little below its bubble line; a (p, T) state between them
// was taken for two-phase and refused ("No state found ... s = -nan"). It is
// the saturated liquid or vapour. Ammonia's saturation by its published
// equation (Tillner-Roth et al. 1993): 1 MPa, 298.045 K, 602.92 and
// 7.782 kg/m3; 3 MPa, 338.875 K, 534.59 and 23.72 kg/m3.
TEST_F(WaterAmmoniaHost, PureAmmoniaBetweenItsTableLinesIsOnePhase) {
  struct Case {
    double p, T, liquid, vapour;
  };
  const Case cases[] = {{1e6, 298.044954, 602.92, 7.782}, {3e6, 338.87507, 534.59, 23.72}};
  const double xi[1] = {0.0};
  for (const char* name : {kName, "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA"}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(k.p));
      void* o = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "pure ammonia");
      ASSERT_NE(o, nullptr);
      const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(k.p, k.T, xi, o);
      const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(k.p, k.T, xi, o);
      EXPECT_TRUE(q == 0.0 || q == 1.0) << q;
      EXPECT_NEAR(d, q == 1.0 ? k.vapour : k.liquid, 1e-3 * (q == 1.0 ? k.vapour : k.liquid));
      Korvella_VLEFluid_destroyExternalObject(o);
    }
  }
}

// Next to a pure component the table's phase compositions at T stray past
// 0 or 1 by their interpolation error (a water fraction of -1e-12 in the
// liquid of nearly pure ammonia); the equation's mixing entropy x ln x has no
// value there, and a (p, T) state between the bubble and dew temperatures
// was refused ("No state found ... s = -nan"). Such a state lies between the
// saturated liquid and vapour: its enthalpy is between theirs, its quality in
// [0, 1], and (p, h) gives its temperature back.
TEST_F(WaterAmmoniaHost, NearlyPureStatesInsideTheGlideAreAnswered) {
  struct Case {
    double water, p;
  };
  const Case cases[] = {{1e-12, 1e5}, {1e-10, 2e5}, {1e-9, 5e6}, {1 - 1e-9, 1e6}, {1 - 1e-10, 2e5}};
  for (const char* name : {kName, "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA"}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(k.water) + " " + std::to_string(k.p));
      const double xi[1] = {k.water};
      void* o = Korvella_VLEFluid_createExternalObject(name, 0, xi, 2, "nearly pure");
      ASSERT_NE(o, nullptr);
      const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(k.p, xi, o);
      const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(k.p, xi, o);
      const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(k.p, xi, o);
      const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(k.p, xi, o);
      ASSERT_LT(std::abs(Td - Tb), 1e-3);
      for (double f : {0.25, 0.5, 0.75}) {
        const double T = Tb + f * (Td - Tb);
        const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(k.p, T, xi, o);
        const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(k.p, T, xi, o);
        EXPECT_GE(h, hb - 1e-6 * hb) << f;
        EXPECT_LE(h, hd + 1e-6 * hd) << f;
        EXPECT_GE(q, 0) << f;
        EXPECT_LE(q, 1) << f;
        EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(k.p, h, xi, o), T, 1e-6) << f;
      }
      Korvella_VLEFluid_destroyExternalObject(o);
    }
  }
}

}  // namespace
