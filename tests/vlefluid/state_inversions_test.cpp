// States given by temperature and enthalpy, temperature and entropy or density
// and temperature, which most models answer by solving for the pressure (or
// temperature) with the (p, T) computation: every state the equation holds is
// found, and what is answered is the state asked for or -1 with a message,
// never another state, NaN or a negative pressure.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "support/recording_context.h"
#include "support/temp_folder.h"
#include "support/temperature_pair_round_trip.h"

using namespace korvella::test;

namespace {

struct Medium {
  const char* name;
  int nc;
  double xi;  // first mass fraction of a mixture
};

void* objectOf(const Medium& m) {
  const double xi[1] = {m.xi};
  return Korvella_VLEFluid_createExternalObject(m.name, 0, m.nc > 1 ? xi : nullptr, m.nc, "inversion");
}

// A host object whose messages reach the host's own message function.
void* hostObjectOf(const Medium& m) {
  const double xi[1] = {m.xi};
  return Korvella_VLEFluid_createExternalObject_errorInterface(m.name, 0, m.nc > 1 ? xi : nullptr, m.nc, "host",
                                                               nullptr, nullptr, recordCustom, nullptr);
}

// The error-level messages the host function was handed since the last take.
std::vector<std::string> takeHostErrors() {
  std::vector<std::string> errors;
  for (const RecordedMessage& m : recordedMessages())
    if (m.route == "custom" && m.level >= 4) errors.push_back(m.text);
  clearRecordedMessages();
  return errors;
}

// Water-ammonia reads its table from the data folder: a folder of the test's
// own with a copy of it.
struct WaterAmmoniaData {
  TempFolder folder;
  WaterAmmoniaData() {
    std::filesystem::copy_file(std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "KorvellaDataPath" / "AmWa.dat",
                               folder.path() / "AmWa.dat");
  }
};

class StateInversions : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { Korvella_freeAllMemory(); }
};

// Each (p, T) state computed forward, then asked for by (T, h) and (T, s): the
// answer's pressure, computed forward again at T, gives back the h or s asked
// for, and the answered density is that state's. (A liquid isotherm whose
// enthalpy falls and rises again holds two pressures of one (T, h); either is
// the state asked for.)
TEST_F(StateInversions, TemperaturePairsFindEveryStateOfTheEquation) {
  struct Case {
    Medium medium;
    double p, T;
    bool enthalpy;  // (T, h) asked besides (T, s)
    bool samePressure;  // the pair names this state alone
    const char* why;
  };
  const Case cases[] = {
      {{"Korvella.R134a", 1, 0}, 10058998.5, 324.561958, true, false,
       "liquid where beta T passes 1: h(p) is not monotone"},
      {{"Korvella.R134a", 1, 0}, 18522210, 333.547588, true, false, "the same, further up the isotherm"},
      // A target just past h's minimum along the isotherm: its two states lay
      // between two steps of the search's walk.
      {{"Korvella.HYDROGEN", 1, 0}, 1.205866e7, 54.29486, true, false, "gas next to h's minimum at 54 K"},
      {{"VDIWA2006.Hydrogen", 1, 0}, 4103712, 37.67797, true, true, "cubic gas next to h's minimum"},
      {{"VDIWA2006.Pyridine", 1, 0}, 4.509773e7, 689.9535, true, true, "cubic gas next to h's minimum"},
      {{"Korvella.Water", 1, 0}, 15881369, 585.903143, true, true, "compressed water near 600 K"},
      {{"Korvella.R134a", 1, 0}, 100, 300, true, true, "vapour below the triple-point pressure"},
      // The solves' absolute tolerance (1e-5 Pa) ended them short of these
      // pressures by more than the answer's check allows.
      {{"Korvella.R134a", 1, 0}, 1e-3, 300, true, true, "vapour at a millipascal"},
      {{"Korvella.R134a", 1, 0}, 0.02, 300, true, true, "vapour at 0.02 Pa"},
      {{"VDIWA2006.Helium", 1, 0}, 5e-4, 11.067, true, true,
       "cubic vapour below the saturation pressure at the model's lowest temperature"},
      // Below the triple point the dew pressure at T lies under the triple
      // one, where the search's lower end lay.
      {{"Korvella.CO2", 1, 0}, 370671, 213.964, true, true, "vapour below the triple-point temperature"},
      {{"VDIWA2006.Carbon dioxide", 1, 0}, 205723, 210.633, true, true,
       "cubic vapour below the triple-point temperature"},
      // The vapour turns liquid at a pressure the search has no saturated
      // state for: the jump there is no root.
      {{"Korvella.HYDROGEN", 1, 0}, 18640.91, 13.29011, true, true, "liquid below the triple-point temperature"},
      // (T, h) of this liquid names a two-phase state at the saturation
      // pressure as well.
      {{"VDIWA2006.Water", 1, 0}, 16968.4558, 286.583347, false, true,
       "cubic liquid: the liquid root, not the vapour's"},
      {{"KorvellaXTR.CARBON_DIOXIDE|KorvellaXTR.NITROGEN", 2, 0.5}, 127915.661, 282.423679, true, true,
       "cubic mixture (no saturated states at T), below CO2's triple-point pressure"},
      {{"Korvella.ParaHydrogen|Korvella.OrthoHydrogen", 2, 0.25}, 13933.1433, 191.447752, true, true,
       "mixture gas"},
      // Between the vapour and the liquid of these cubic mixtures lie
      // pressures where the composition has no bubble point at T and no
      // (p, T) state: the search walked or solved into them and failed.
      {{"VDIWA2006.CARBON DIOXIDE|VDIWA2006.NITROGEN", 2, 0.6}, 2.048e6, 230, true, true,
       "cubic mixture vapour below a stretch without states"},
      {{"VDIWA2006.CARBON DIOXIDE|VDIWA2006.NITROGEN", 2, 0.3}, 2.11769e6, 205.217, true, true,
       "cubic mixture two-phase below a stretch without states"},
      // (7.64 MPa lay inside the equation's envelope: that liquid parts.)
      {{"VDIWA2006.CARBON DIOXIDE|VDIWA2006.NITROGEN", 2, 0.9}, 1.5e7, 200, true, false,
       "cubic mixture liquid just above a stretch without states"},
      // Below the search's low end (0.9 of CO2's triple-point pressure) the
      // decades down met pressures without states and stopped there.
      {{"KorvellaXTR.CARBON_DIOXIDE|KorvellaXTR.NITROGEN", 2, 0.6}, 44122.55, 117.9072, true, true,
       "cubic mixture two-phase below a stretch without states"},
      {{"VDIWA2006.CARBON DIOXIDE|VDIWA2006.NITROGEN", 2, 0.9}, 805.9114, 138.0496, true, true,
       "cubic mixture vapour three decades below a stretch without states"},
      // (A liquid of 30 % CO2 at 14.13 MPa and 104.09 K stood here: the
      // equation parts it into two liquids at every pressure up to 50 MPa,
      // and such states are refused now.)
  };
  RecordingContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.medium.name) + ": " + c.why);
    void* object = objectOf(c.medium);
    ASSERT_NE(object, nullptr);
    const double xi[1] = {c.medium.xi};
    const double* x = c.medium.nc > 1 ? xi : nullptr;
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(c.p, c.T, x, object, &d, &h, &s);
    ASSERT_GT(d, 0.0);
    for (int entropy = c.enthalpy ? 0 : 1; entropy < 2; ++entropy) {
      SCOPED_TRACE(entropy ? "(T, s)" : "(T, h)");
      // Asked of a new object too: the state the first one holds is no help.
      for (void* asked : {object, objectOf(c.medium)}) {
        double dA, pA, other;
        if (entropy) {
          Korvella_VLEFluid_properties_Tsxi(c.T, s, x, asked, &dA, &other, &pA);
        } else {
          Korvella_VLEFluid_properties_Thxi(c.T, h, x, asked, &dA, &pA, &other);
        }
        if (asked != object) Korvella_VLEFluid_destroyExternalObject(asked);
        ASSERT_GT(pA, 0.0) << (context.take().empty() ? "" : "refused");
        void* fresh = objectOf(c.medium);
        double dF, hF, sF;
        Korvella_VLEFluid_properties_pTxi(pA, c.T, x, fresh, &dF, &hF, &sF);
        Korvella_VLEFluid_destroyExternalObject(fresh);
        if (entropy) {
          EXPECT_NEAR(sF, s, 1e-7 * std::fabs(s));
        } else {
          EXPECT_NEAR(hF, h, 1e-7 * std::fabs(h));
        }
        EXPECT_NEAR(dA, dF, 1e-7 * dF);
        // A liquid's h and s hardly change with p: its pressure is found to
        // what they resolve.
        if (c.samePressure) {
          EXPECT_NEAR(pA, c.p, 1e-4 * c.p);
        }
      }
    }
    context.take();
    Korvella_VLEFluid_destroyExternalObject(object);
  }
}

// States the solves end on without meeting their inputs are refused with a
// message rather than answered: a refrigerant-oil solution's (T, h) ended on
// the liquid solution at the right pressure (h 205,878 instead of 398,173
// J/kg). (Water-ammonia's NaN and negative pressure: its own test folder.)
// A one-phase state of the same media is still answered.
TEST_F(StateInversions, AnAnswerIsTheStateAskedForOrRefused) {
  struct Case {
    Medium medium;
    char pair;  // 'h': (T, h), 's': (T, s), 'd': (d, T)
    double a, b;
  };
  const Case cases[] = {
      {{"KORVELLA.OIL_THOME|KORVELLA.R134A", 2, 0.05}, 'h', 277.47456, 398172.664},
      {{"KORVELLA.OIL_THOME|KORVELLA.R134A", 2, 0.05}, 's', 277.47456, 1843.73754},
      // A cubic mixture's (d, T) inside its two-phase region answered the
      // equation's homogeneous state: 1.372 MPa, where the equilibrium state
      // of that density lies at 1.207 MPa.
      {{"KorvellaXTR.CARBON_DIOXIDE|KorvellaXTR.NITROGEN", 2, 0.5}, 'd', 30.457365, 204.850759},
  };
  RecordingContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.medium.name) + " " + c.pair);
    void* object = objectOf(c.medium);
    ASSERT_NE(object, nullptr);
    const double xi[1] = {c.medium.xi};
    double v[3];
    double p, T;
    if (c.pair == 'h') {
      Korvella_VLEFluid_properties_Thxi(c.a, c.b, xi, object, &v[0], &v[1], &v[2]);
      p = v[1];
      T = c.a;
    } else if (c.pair == 's') {
      Korvella_VLEFluid_properties_Tsxi(c.a, c.b, xi, object, &v[0], &v[1], &v[2]);
      p = v[2];
      T = c.a;
    } else {
      Korvella_VLEFluid_properties_dTxi(c.a, c.b, xi, object, &v[0], &v[1], &v[2]);
      p = v[1];
      T = c.b;
    }
    const std::vector<std::string> texts = context.take();
    for (double value : v) EXPECT_FALSE(std::isnan(value));
    if (v[0] == -1.0) {
      EXPECT_EQ(v[1], -1.0);
      EXPECT_EQ(v[2], -1.0);
      EXPECT_TRUE(textsContain(texts, "Korvella-Error(")) << "refused without a message";
    } else {
      // An answer: the state at its own pressure and T is the one asked for.
      ASSERT_GT(p, 0.0);
      void* fresh = objectOf(c.medium);
      double d, h, s;
      Korvella_VLEFluid_properties_pTxi(p, T, xi, fresh, &d, &h, &s);
      Korvella_VLEFluid_destroyExternalObject(fresh);
      const double asked = c.pair == 'd' ? c.a : c.b;
      const double found = c.pair == 'h' ? h : c.pair == 's' ? s : d;
      EXPECT_NEAR(found, asked, 1e-6 * asked);
      // And the answered values are that state's.
      const double first = c.pair == 'd' ? h : d, last = c.pair == 'h' ? s : c.pair == 's' ? h : s;
      const double lastAnswered = c.pair == 'h' ? v[2] : c.pair == 's' ? v[1] : v[2];
      EXPECT_NEAR(v[0], first, 1e-6 * std::fabs(first));
      EXPECT_NEAR(lastAnswered, last, 1e-6 * std::fabs(last));
    }
    Korvella_VLEFluid_destroyExternalObject(object);
  }
}

// A mixture's (T, h) and (T, s) answer the (p, T) state they came from, one-
// or two-phase as it is there: the state the solve found at its root, not a
// one-phase state beside saturation records that lie at T. The states of a
// medium run on one object, each after the ones before. (The solution's
// two-phase h does not join its bubble line: the liquid's h lies in the step.)
TEST_F(StateInversions, MixtureStatesComeBackOneOrTwoPhase) {
  struct Case {
    Medium medium;
    TemperaturePairState state;
  };
  const Medium oil{"KORVELLA.OIL_THOME|KORVELLA.R134A", 2, 0.1};
  const Medium cubic{"KorvellaXTR.CARBON_DIOXIDE|KorvellaXTR.NITROGEN", 2, 0.7};
  const Case cases[] = {
      {oil, {310506.27, 302.208311, true, 1e-7, "oil solution, two-phase"}},
      {oil, {59613.4689, 269.560554, true, 1e-7, "oil solution, two-phase near its dew line"}},
      {oil, {30000, 290, true, 1e-7, "oil solution, vapour"}},
      {oil, {217297.028, 256.379966, true, 1e-4, "oil solution, liquid just above its bubble pressure"}},
      {cubic, {871460.538, 202.425379, true, 1e-7, "cubic mixture inside the dome"}},
      {cubic, {530965.939, 204.600458, true, 1e-7, "cubic mixture near its dew line"}},
  };
  RecordingContext context;
  void* object = nullptr;
  const char* current = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium.name);
    if (c.medium.name != current) {
      if (object) Korvella_VLEFluid_destroyExternalObject(object);
      object = objectOf(c.medium);
      current = c.medium.name;
    }
    ASSERT_NE(object, nullptr);
    expectTemperaturePairsGiveBack(c.medium.name, c.medium.nc, c.medium.xi, object, c.state);
  }
  context.take();
  Korvella_VLEFluid_destroyExternalObject(object);
}

TEST_F(StateInversions, CubicMixtureDensityTemperatureOutsideTheDomeIsAnswered) {
  const Medium m{"KorvellaXTR.CARBON_DIOXIDE|KorvellaXTR.NITROGEN", 2, 0.5};
  RecordingContext context;
  void* object = objectOf(m);
  ASSERT_NE(object, nullptr);
  const double xi[1] = {m.xi};
  for (double T : {282.423679, 497.826567}) {
    SCOPED_TRACE(T);
    const double p = 127915.661;
    double d, h, s, hA, pA, sA;
    Korvella_VLEFluid_properties_pTxi(p, T, xi, object, &d, &h, &s);
    Korvella_VLEFluid_properties_dTxi(d, T, xi, object, &hA, &pA, &sA);
    EXPECT_NEAR(pA, p, 1e-9 * p);
    EXPECT_NEAR(hA, h, 1e-9 * std::fabs(h));
  }
  context.take();
  Korvella_VLEFluid_destroyExternalObject(object);
}

// The states a mixture's inversion tries on its way (pressures beyond a
// table, temperatures beyond an equation's range, a bracket refused before
// the next one holds the root, saturation at T that a cubic mixture does not
// have) are no failures of the call: a host that counts error messages as
// failures saw one or more with nearly every answered (T, h) and (T, s) of
// the cubic mixtures and with (d, T) pairs of the Helmholtz mixtures. Each
// (p, T) state, computed forward on an object of its own, is asked back on a
// new host object: the answer is that state, and no error reaches the host.
TEST_F(StateInversions, MixtureInversionsThatAnswerReportNoError) {
  struct Case {
    Medium medium;
    char pair;  // 'h': (T, h), 's': (T, s), 'd': (p, d)
    double p, T;
  };
  const Medium cubic{"KorvellaXTR.CARBON_DIOXIDE|KorvellaXTR.NITROGEN", 2, 0.5};
  const Medium cubicRich{"KorvellaXTR.CARBON_DIOXIDE|KorvellaXTR.NITROGEN", 2, 0.7};
  const Medium waterAmmonia{"Korvella.Water|Korvella.Ammonia", 2, 0.5};
  const Medium hydrogen{"Korvella.ParaHydrogen|Korvella.OrthoHydrogen", 2, 0.25};
  const Medium oil{"KORVELLA.OIL_THOME|KORVELLA.R134A", 2, 0.05};
  const Case cases[] = {
      {cubic, 'h', 127915.661, 282.423679},      // gas
      {cubic, 's', 127915.661, 282.423679},
      {cubicRich, 'h', 871460.538, 202.425379},  // inside the dome
      {cubicRich, 's', 871460.538, 202.425379},
      {waterAmmonia, 'h', 163884, 296},          // its saturation pressures at T lie below the table
      {waterAmmonia, 's', 163884, 296},
      {waterAmmonia, 'd', 163884, 392},          // trial temperatures above the equation's 700 K
      {hydrogen, 'h', 14125.4, 29.25},           // gas
      {hydrogen, 'd', 1.77828e6, 29.25},         // trial temperatures below the equation's range
      {oil, 'd', 1.27513e6, 272.5},              // liquid solution
  };
  RecordingContext context;
  WaterAmmoniaData data;
  DataFolder folder(data.folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.medium.name) + " " + c.pair + " at p=" + std::to_string(c.p) +
                 " Pa, T=" + std::to_string(c.T) + " K");
    const double xi[1] = {c.medium.xi};
    void* forward = objectOf(c.medium);
    ASSERT_NE(forward, nullptr);
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(c.p, c.T, xi, forward, &d, &h, &s);
    Korvella_VLEFluid_destroyExternalObject(forward);
    ASSERT_GT(d, 0.0);
    void* object = hostObjectOf(c.medium);
    ASSERT_NE(object, nullptr);
    takeHostErrors();
    double v[3];
    if (c.pair == 'h') {
      Korvella_VLEFluid_properties_Thxi(c.T, h, xi, object, &v[0], &v[1], &v[2]);
      EXPECT_NEAR(v[1], c.p, 1e-6 * c.p);
      EXPECT_NEAR(v[2], s, 1e-6 * std::fabs(s));
    } else if (c.pair == 's') {
      Korvella_VLEFluid_properties_Tsxi(c.T, s, xi, object, &v[0], &v[1], &v[2]);
      EXPECT_NEAR(v[2], c.p, 1e-6 * c.p);
      EXPECT_NEAR(v[1], h, 1e-6 * std::fabs(h) + 1e-3);
    } else {
      // The temperature solve stops within 1e-3 K.
      Korvella_VLEFluid_properties_pdxi(c.p, d, xi, object, &v[0], &v[1], &v[2]);
      EXPECT_NEAR(v[2], c.T, 2e-3);
    }
    if (c.pair != 'd') {
      EXPECT_NEAR(v[0], d, 1e-6 * d);
    }
    const std::vector<std::string> errors = takeHostErrors();
    EXPECT_TRUE(errors.empty()) << "answered with the error: " << errors.front();
    Korvella_VLEFluid_destroyExternalObject(object);
  }
}

// A mixture's inversion that finds no state still fails with a message, and
// with one: what failed, not each trial state on the way (a (T, h) at 750 K,
// above water-ammonia's range, handed the host 69 errors).
TEST_F(StateInversions, MixtureInversionsThatFailSayOnceWhatFailed) {
  struct Case {
    Medium medium;
    char pair;  // 'h': (T, h), 's': (T, s), 'd': (p, d)
    double a, b;
    const char* why;
  };
  const Medium cubic{"KorvellaXTR.CARBON_DIOXIDE|KorvellaXTR.NITROGEN", 2, 0.5};
  const Medium waterAmmonia{"Korvella.Water|Korvella.Ammonia", 2, 0.5};
  const Case cases[] = {
      {cubic, 'h', 300, 1e7, "no pressure has this enthalpy at 300 K"},
      {cubic, 's', 300, 1e5, "no pressure has this entropy at 300 K"},
      {cubic, 'd', 1e5, 1e4, "denser than any state at 1 bar"},
      {waterAmmonia, 'h', 750, 3e6, "above the equation's temperatures"},
  };
  RecordingContext context;
  WaterAmmoniaData data;
  DataFolder folder(data.folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.medium.name) + " " + c.pair + ": " + c.why);
    const double xi[1] = {c.medium.xi};
    void* object = hostObjectOf(c.medium);
    ASSERT_NE(object, nullptr);
    takeHostErrors();
    double v[3];
    if (c.pair == 'h')
      Korvella_VLEFluid_properties_Thxi(c.a, c.b, xi, object, &v[0], &v[1], &v[2]);
    else if (c.pair == 's')
      Korvella_VLEFluid_properties_Tsxi(c.a, c.b, xi, object, &v[0], &v[1], &v[2]);
    else
      Korvella_VLEFluid_properties_pdxi(c.a, c.b, xi, object, &v[0], &v[1], &v[2]);
    for (double value : v) EXPECT_EQ(value, -1.0);
    const std::vector<std::string> errors = takeHostErrors();
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "no message" : errors.front());
    EXPECT_NE(errors[0].find("No solution found"), std::string::npos) << errors[0];
    Korvella_VLEFluid_destroyExternalObject(object);
  }
}

// The saturation at a density searched the saturation temperature from the
// one an earlier step left. A new object holds none, nor does one after a
// failed call: the search then failed for every density of the pure cubic
// medium. Each saturated density of a saturation computed at T (on its own
// object) is asked for on a new object and after a failed call, and gives back
// that T and pressure.
TEST_F(StateInversions, SaturationAtADensityNeedsNoEarlierSaturation) {
  const Medium nitrogen{"VDIWA2006.Nitrogen", 1, 0.0};
  for (double T : {80.0, 100.0, 115.0}) {
    void* reference = objectOf(nitrogen);
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
    Korvella_VLEFluid_saturationProperties_Txi(T, nullptr, reference, &dl, &hl, &pl, &sl, &Tl, &dv, &hv, &pv,
                                               &sv, &Tv);
    ASSERT_GT(pl, 0.0) << T;
    ASSERT_GT(dl, dv) << T;
    for (double d : {dl, dv}) {
      for (bool afterFailure : {false, true}) {
        SCOPED_TRACE(std::to_string(T) + " K, " + std::to_string(d) + " kg/m3" +
                     (afterFailure ? ", after a failed call" : ", new object"));
        void* object = objectOf(nitrogen);
        double o[10];
        if (afterFailure) {
          // No saturation holds so dense a state.
          Korvella_VLEFluid_saturationProperties_dxi(1e6, nullptr, object, o, o + 1, o + 2, o + 3, o + 4, o + 5,
                                                     o + 6, o + 7, o + 8, o + 9);
          ASSERT_EQ(o[4], -1.0);
        }
        Korvella_VLEFluid_saturationProperties_dxi(d, nullptr, object, o, o + 1, o + 2, o + 3, o + 4, o + 5,
                                                   o + 6, o + 7, o + 8, o + 9);
        EXPECT_NEAR(o[4], T, 1e-4 * T);      // Tl
        EXPECT_NEAR(o[9], T, 1e-4 * T);      // Tv
        EXPECT_NEAR(o[2], pl, 1e-3 * pl);    // pl
        Korvella_VLEFluid_destroyExternalObject(object);
      }
    }
    Korvella_VLEFluid_destroyExternalObject(reference);
  }
}

// The search from an earlier step's saturation temperature stopped within its
// tolerance at another point than a new object's search: near the critical
// point R134a's vapour density differed by 1e-5 of itself. Near its critical
// point a bicubic table's dew line, extrapolated beyond its data, takes such
// densities at states that are none, and the search from there answered a
// pressure of -2.6 MPa as the saturation. Every answer is a new object's, and
// no pressure is answered that is not one.
TEST_F(StateInversions, SaturationAtADensityDoesNotDependOnTheCallBefore) {
  const Medium media[] = {
      {"Korvella.R134a", 1, 0.0},
      {"INTERPOLATION.CREATEBICUBICSPLINE(P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], NSTEPSAT=200, "
       "MEDIUMNAME=R134a)",
       1, 0.0},
  };
  auto saturation = [](double d, void* object) {
    std::vector<double> o(10);
    Korvella_VLEFluid_saturationProperties_dxi(d, nullptr, object, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                                               &o[6], &o[7], &o[8], &o[9]);
    return o;
  };
  // Liquid and vapour densities far from and near the critical one.
  const double densities[] = {1300.0, 600.0, 435.0, 50.0, 10.0};
  for (const Medium& m : media) {
    void* object = objectOf(m);
    ASSERT_NE(object, nullptr) << m.name;
    std::vector<std::vector<double>> fresh;
    for (double d : densities) {
      void* own = objectOf(m);
      fresh.push_back(saturation(d, own));
      Korvella_VLEFluid_destroyExternalObject(own);
      const std::vector<double>& o = fresh.back();
      EXPECT_TRUE(o[2] == -1.0 || (o[2] > 0.0 && o[7] > 0.0)) << m.name << " at " << d << ": p " << o[2];
    }
    for (size_t a = 0; a < std::size(densities); ++a)
      for (size_t b = 0; b < std::size(densities); ++b) {
        if (a == b) continue;
        saturation(densities[a], object);
        EXPECT_EQ(saturation(densities[b], object), fresh[b])
            << m.name << ": " << densities[b] << " after " << densities[a];
      }
    Korvella_VLEFluid_destroyExternalObject(object);
  }
}

}  // namespace
