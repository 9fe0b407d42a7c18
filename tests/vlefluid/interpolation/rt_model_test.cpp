// VIVADIDAZA media end to end: names and records, the input pairs and their
// failures, transport, and the properties of all six refrigerants against the
// Helmholtz models their curves were fitted to, through the exported
// functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "generated/co2_conductivity_data.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_context.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/interpolation/rt_curve_array_core.h"
#include "vlefluid/interpolation/rt_vlefluid_cache.h"

namespace korvella::test {
namespace {

// An object of a medium, destroyed with the test.
class Object {
 public:
  explicit Object(const char* name, int flags = 1)
      : object_(Korvella_VLEFluid_createExternalObject(name, flags, nullptr, 1, "rt test")) {}
  ~Object() {
    if (object_) Korvella_VLEFluid_destroyExternalObject(object_);
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  void* get() const { return object_; }
  VLEFluidMixtureCache* cache() const { return static_cast<VLEFluidMixtureCache*>(object_); }
  RTRefrigerant* core() const {
    return static_cast<RTRefrigerant*>(Korvella::RTVLEFluidCache_of(cache())->core);
  }

 private:
  void* object_;
};

bool mentions(const std::vector<std::string>& texts, const char* part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// Looking a medium up by name leaves its model in the registry; a test run on
// its own must free it or the leak checker fails the run.
class FreeModels : public ::testing::Environment {
 public:
  void TearDown() override { Korvella_freeAllMemory(); }
};
const ::testing::Environment* const kFreeModels = ::testing::AddGlobalTestEnvironment(new FreeModels);

// ---- names and records ------------------------------------------------------------

TEST(CurveArrayModel, NamesOfTheSixRefrigerants) {
  RecordingContext context;
  for (const char* name : {"VIVADIDAZA.CO2", "VIVADIDAZA.r134a", "VIVADIDAZA.R1234yf",
                           "VIVADIDAZA.R410A", "VIVADIDAZA.R407C", "VIVADIDAZA.Water"})
    EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc(name, 1), 1) << name;
  context.take();
  EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc("VIVADIDAZA.CO2|VIVADIDAZA.R134a", 2), 0);
  EXPECT_FALSE(mentions(context.take(), "unknown"));
  EXPECT_EQ(Object("VIVADIDAZA.R32").get(), nullptr);
  EXPECT_TRUE(mentions(context.take(), "The medium R32 is unknown"));
}

TEST(CurveArrayModel, ObjectsStartWithTheCriticalAndTriplePoints) {
  Object co2("VIVADIDAZA.CO2");
  ASSERT_NE(co2.get(), nullptr);
  const KorvellaFullState& c = co2.cache()->state_ccb;
  EXPECT_EQ(c.p, 7377300.0);
  EXPECT_LT(relative(c.T, 304.128209661834), 1e-5);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, co2.get()), 7377300.0);
  const RTCurveArrayTables& t = RTCurveArrayCoreModel_R744Tables;
  EXPECT_EQ(Korvella_VLEFluid_Cached_triplePressure_n(0, co2.get()), t.pressure[0]);
  EXPECT_EQ(Korvella_VLEFluid_Cached_tripleTemperature_n(0, co2.get()),
            t.sat[RT_SAT_T_DEW * (t.general->criticalIndex + 1)]);
  EXPECT_EQ(Korvella_VLEFluid_Cached_molarMass_xi(nullptr, co2.get()), 0.0440098);
  // Every object has a record of its own.
  Object other("VIVADIDAZA.CO2");
  EXPECT_NE(other.core(), co2.core());
}

TEST(CurveArrayModel, InformationRecord) {
  Object co2("VIVADIDAZA.CO2");
  const KorvellaVLEFluidInformation info = Korvella_getVLEFluidInformation_pointer(co2.get());
  EXPECT_STREQ(info.modelName, "Korvella Curve Array Model v2.0.2");
  EXPECT_STREQ(info.mediumName, "CO2");
  EXPECT_STREQ(info.eosModel, "Interpolation based on a curve array");
  const std::string comment = info.eosComment;
  EXPECT_NE(comment.find("Fit region: p_min = 518032, p_steps = 160, p_max = 2e+07, h_min = 80000, "
                         "h_max = 700000."),
            std::string::npos)
      << comment;
  EXPECT_NE(comment.find("Korvella.CO2"), std::string::npos) << comment;
  EXPECT_EQ(comment.find("Refprop"), std::string::npos);
  EXPECT_EQ(info.fluidConstants[4], 7377300.0);
}

// ---- input pairs ----------------------------------------------------------------------

TEST(CurveArrayModel, TemperatureInputsFallOnTheRightSideOfTheDome) {
  Object r407c("VIVADIDAZA.R407C");
  void* o = r407c.get();
  const double p = 1e6;
  const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, o);
  const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, o);
  const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, o);
  const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, o);
  EXPECT_LT(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, Tb - 0.5, nullptr, o), hb);
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, Td + 0.5, nullptr, o), hd);
  // Inside the glide the state is two-phase.
  const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, 0.5 * (Tb + Td), nullptr, o);
  EXPECT_GT(h, hb);
  EXPECT_LT(h, hd);
}

// A blend's bubble and dew states at T lie at two pressures; its two-phase
// states are those of (p, h) inside the glide. A (d, T) state must be the
// state the tables give at its own p and h: the same density, temperature,
// entropy and quality (the lever rule between the saturated states at T
// answered R407C at 267 K and 38.9 kg/m3 at 426 kPa, where (p, h) gives
// 43.9 kg/m3 and 267.2 K).
TEST(CurveArrayModel, BlendTwoPhaseDensityTemperatureStatesAreStatesOfTheirPressure) {
  struct Case {
    const char* name;
    double T;
    double x;  // vapour share of the volume between the saturated volumes at T
  };
  const Case cases[] = {
      {"VIVADIDAZA.R407C", 250.0, 0.5},  {"VIVADIDAZA.R407C", 267.1, 0.02},
      {"VIVADIDAZA.R407C", 295.0, 0.9},  {"VIVADIDAZA.R407C", 340.0, 0.3},
      {"VIVADIDAZA.R407C", 352.0, 0.7},  {"VIVADIDAZA.R410A", 245.0, 0.2},
      {"VIVADIDAZA.R410A", 283.3, 0.6},  {"VIVADIDAZA.R410A", 320.0, 0.95},
      {"VIVADIDAZA.R410A", 338.0, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.T) + " K, x " + std::to_string(c.x));
    Object asked(c.name), check(c.name);
    void* o = asked.get();
    const double db = Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(c.T, nullptr, check.get());
    const double dd = Korvella_VLEFluidObjectFunctions_dewDensity_Txi(c.T, nullptr, check.get());
    const double pb = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(c.T, nullptr, check.get());
    const double pd = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(c.T, nullptr, check.get());
    ASSERT_GT(pb, pd);
    const double d = 1.0 / (c.x / dd + (1.0 - c.x) / db);
    double h, p, s;
    Korvella_VLEFluid_properties_dTxi(d, c.T, nullptr, o, &h, &p, &s);
    ASSERT_GT(p, 0.0);
    EXPECT_GT(p, pd);
    EXPECT_LT(p, pb);
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_dTxi(d, c.T, nullptr, o);
    double dBack, sBack, TBack;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, check.get(), &dBack, &sBack, &TBack);
    EXPECT_NEAR(dBack, d, 1e-9 * d);
    EXPECT_NEAR(TBack, c.T, 1e-9 * c.T);
    EXPECT_NEAR(sBack, s, 1e-9 * std::fabs(s));
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, check.get()), q, 1e-9);
    EXPECT_GT(q, 0.0);
    EXPECT_LT(q, 1.0);
  }
}

// Liquids colder than the lowest saturation temperature a table has: their
// (T, h) and (T, s) solves bracket the pressure at the saturated states the
// set step computed at T, which the host's own saturation getters refuse
// there. Taken through those getters, the bracket failed the call with no
// message of its own, and before the blends' glide solve the lever rule
// answered another state (R407C at 236.85 K: 1,272 kg/m3 at 142 kPa, where
// the tables give 1,293 kg/m3).
TEST(CurveArrayModel, ColdLiquidsBelowTheTablesLowestSaturationAnswerTheirTemperaturePairs) {
  struct Case {
    double p, h;
  };
  const Case cases[] = {{312700.0, 150412.0}, {2.51356e6, 151328.0}, {2.6401e6, 150232.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p) + " Pa, " + std::to_string(c.h) + " J/kg");
    Object check("VIVADIDAZA.R407C"), byH("VIVADIDAZA.R407C"), byS("VIVADIDAZA.R407C");
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(c.p, c.h, nullptr, check.get(), &d, &s, &T);
    ASSERT_GT(d, 0.0);
    // Below the saturation the tables offer a host.
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, check.get()), -1.0);
    // A liquid's T hardly moves with p: the answer is checked through the
    // tables' own state at its (p, h), not against the pressure started from.
    double dAnswer, p, sAnswer;
    Korvella_VLEFluid_properties_Thxi(T, c.h, nullptr, byH.get(), &dAnswer, &p, &sAnswer);
    ASSERT_GT(p, 0.0);
    double dBack, sBack, TBack;
    Korvella_VLEFluid_properties_phxi(p, c.h, nullptr, check.get(), &dBack, &sBack, &TBack);
    EXPECT_NEAR(TBack, T, 1e-6);
    EXPECT_NEAR(dBack, dAnswer, 1e-9 * dAnswer);
    double hAnswer;
    Korvella_VLEFluid_properties_Tsxi(T, s, nullptr, byS.get(), &dAnswer, &hAnswer, &p);
    ASSERT_GT(p, 0.0);
    Korvella_VLEFluid_properties_phxi(p, hAnswer, nullptr, check.get(), &dBack, &sBack, &TBack);
    EXPECT_NEAR(TBack, T, 1e-6);
    // The one-phase solve's own tolerance.
    EXPECT_NEAR(sBack, s, 1e-8 * std::fabs(s));
  }
}

// A blend's (T, h), (T, s) and (T, quality) states inside the glide are
// (p, h) states too: the state the tables give at the p and h answered must
// have the input's T, its h or s, and its quality (the lever rule between the
// saturated states at T, at two pressures, missed every one of them: R407C
// by up to 0.2 K and 27 % in d).
TEST(CurveArrayModel, BlendTwoPhaseTemperatureStatesAreStatesOfTheirPressure) {
  struct Case {
    const char* name;
    double T;
    double x;  // share of the saturated range at T (of h, s) or the quality
  };
  const Case cases[] = {
      {"VIVADIDAZA.R407C", 250.0, 0.5},  {"VIVADIDAZA.R407C", 267.1, 0.02},
      {"VIVADIDAZA.R407C", 300.0, 0.9},  {"VIVADIDAZA.R407C", 345.0, 0.3},
      {"VIVADIDAZA.R410A", 245.0, 0.2},  {"VIVADIDAZA.R410A", 283.3, 0.6},
      {"VIVADIDAZA.R410A", 320.0, 0.97}, {"VIVADIDAZA.R410A", 338.0, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.T) + " K, x " + std::to_string(c.x));
    Object byH(c.name), byS(c.name), byQ(c.name), check(c.name);
    const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_Txi(c.T, nullptr, check.get());
    const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_Txi(c.T, nullptr, check.get());
    const double sb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEntropy_Txi(c.T, nullptr, check.get());
    const double sd = Korvella_VLEFluidObjectFunctions_dewSpecificEntropy_Txi(c.T, nullptr, check.get());
    // The state at the answer's (p, h): its T, s and quality.
    const auto atPressure = [&](double p, double h, double* T, double* s) {
      double d;
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, check.get(), &d, s, T);
      return Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, check.get());
    };
    double d, p, s, h, TBack, sBack;
    {
      SCOPED_TRACE("(T, h)");
      h = hb + c.x * (hd - hb);
      Korvella_VLEFluid_properties_Thxi(c.T, h, nullptr, byH.get(), &d, &p, &s);
      ASSERT_GT(p, 0.0);
      const double q = atPressure(p, h, &TBack, &sBack);
      EXPECT_NEAR(TBack, c.T, 1e-9 * c.T);
      EXPECT_NEAR(sBack, s, 1e-9 * std::fabs(s));
      EXPECT_GT(q, 0.0);
      EXPECT_LT(q, 1.0);
    }
    {
      SCOPED_TRACE("(T, s)");
      const double sIn = sb + c.x * (sd - sb);
      Korvella_VLEFluid_properties_Tsxi(c.T, sIn, nullptr, byS.get(), &d, &h, &p);
      ASSERT_GT(p, 0.0);
      atPressure(p, h, &TBack, &sBack);
      EXPECT_NEAR(TBack, c.T, 1e-9 * c.T);
      EXPECT_NEAR(sBack, sIn, 1e-9 * std::fabs(sIn));
    }
    {
      SCOPED_TRACE("(T, quality)");
      Korvella_VLEFluid_Cached_specificEnthalpy_Tqxi(c.T, c.x, nullptr, byQ.get(), &h);
      ASSERT_NE(h, -1.0);
      p = byQ.cache()->state.p;
      const double q = atPressure(p, h, &TBack, &sBack);
      EXPECT_NEAR(TBack, c.T, 1e-9 * c.T);
      EXPECT_NEAR(q, c.x, 1e-9);
      EXPECT_NEAR(byQ.cache()->q, c.x, 1e-12);
    }
  }
}

// Next to a blend's saturation lines the lines at p and the one-phase curves
// beside them, interpolated each on its own, leave the isotherm without a
// state for a sliver of densities (R410A: up to 2e-4 of the two-phase volume
// range beside its bubble line), and its vapour states of T reach a little
// way behind the dew line's end of the glide. A host crossing a line by
// (d, T) must not fail there: every density across both lines is answered by
// a state of the tables on the isotherm, at its own density or, inside such a
// sliver, the nearest one. A density far beyond the tables is still refused.
TEST(CurveArrayModel, BlendDensitiesNextToTheLinesAreAnsweredOnTheIsotherm) {
  RecordingContext context;
  const struct {
    const char* name;
    double T;
  } isotherms[] = {{"VIVADIDAZA.R410A", 329.5}, {"VIVADIDAZA.R410A", 317.96},
                   {"VIVADIDAZA.R410A", 286.0}, {"VIVADIDAZA.R407C", 314.0},
                   {"VIVADIDAZA.R407C", 321.42}};
  // The answer to (d, T) must be the state the tables give at its own p and
  // h: the same T and s, and the density asked for or one within the sliver.
  const auto answeredOnTheIsotherm = [](void* host, void* check, double d, double T) {
    double h, p, s;
    Korvella_VLEFluid_properties_dTxi(d, T, nullptr, host, &h, &p, &s);
    ASSERT_GT(p, 0.0);
    double dBack, sBack, TBack;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, check, &dBack, &sBack, &TBack);
    EXPECT_NEAR(TBack, T, 1e-8 * T);
    EXPECT_NEAR(sBack, s, 1e-9 * std::fabs(s));
    EXPECT_NEAR(dBack, d, 1e-4 * d);
  };
  for (const auto& c : isotherms) {
    Object host(c.name), check(c.name);
    const double vb = 1.0 / Korvella_VLEFluidObjectFunctions_bubbleDensity_Txi(c.T, nullptr, check.get());
    const double vd = 1.0 / Korvella_VLEFluidObjectFunctions_dewDensity_Txi(c.T, nullptr, check.get());
    // Volume shares of the two-phase range from 1e-3 inside to 1e-3 outside
    // each line, crowded towards it.
    for (int line = 0; line < 2; ++line) {
      for (int k = -60; k <= 60; ++k) {
        const double share = (k < 0 ? -1.0 : 1.0) * 1e-3 * std::pow(10.0, -std::abs(k) / 10.0);
        const double v = line == 0 ? vb - share * (vd - vb) : vd + share * (vd - vb);
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.T) + " K, " +
                     (line == 0 ? "bubble" : "dew") + " line, d " + std::to_string(1.0 / v));
        answeredOnTheIsotherm(host.get(), check.get(), 1.0 / v, c.T);
      }
    }
    context.take();
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_pressure_dTxi(5000.0, c.T, nullptr, host.get()), -1);
    EXPECT_TRUE(mentions(context.take(), "No state with d"));
  }
  // A state in R407C's sliver next to the critical point, answered by the
  // saturated liquid at the glide's end: the saturation memory at that p
  // held the bubble enthalpy of the last pressure looked at in the search,
  // 39 J/kg off, and the state was refused.
  Object host("VIVADIDAZA.R407C"), check("VIVADIDAZA.R407C");
  answeredOnTheIsotherm(host.get(), check.get(), 803.00598712309124, 349.66883039651736);
}

TEST(CurveArrayModel, EntropyBetweenTheSaturatedEntropiesNeedsNoSearch) {
  Object co2("VIVADIDAZA.CO2");
  RTRefrigerant* r = co2.core();
  const double p = 3e6;
  double pb, pd, Tb, Td, db, dd, hb, hd, sb, sd;
  RTCurveArrayCoreModel_saturationProperties_p(&pb, &pd, &Tb, &Td, &db, &dd, p, &hb, &hd, &sb, &sd, r);
  const double s = sb + 0.3 * (sd - sb);
  double h;
  r->entropy.h = -1e300;  // a search would start from (and write) this block
  RTCurveArrayCoreModel_specificEnthalpy_ps(&h, r, p, s);
  EXPECT_DOUBLE_EQ(h, hb + 0.3 * (hd - hb));
  EXPECT_EQ(r->entropy.h, -1e300);
  // At the critical point the result is h_c.
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_specificEnthalpy_psxi(r->pc, r->sc, nullptr, co2.get()),
            r->hc);
}

TEST(CurveArrayModel, RoundTripsOfTheSearches) {
  Object r134a("VIVADIDAZA.R134a");
  void* o = r134a.get();
  for (double p : {2e4, 5e5, 3e6, 7e6})
    for (double T : {200.0, 260.0, 330.0, 420.0}) {
      const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, o);
      const double Tsat = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, o);
      if (std::fabs(T - Tsat) < 1e-3) continue;
      ASSERT_GT(h, -1) << p << " " << T;
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), T, 1e-6);
      const double s = Korvella_VLEFluidObjectFunctions_specificEntropy_phxi(p, h, nullptr, o);
      const double h2 = Korvella_VLEFluidObjectFunctions_specificEnthalpy_psxi(p, s, nullptr, o);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificEntropy_phxi(p, h2, nullptr, o), s, 1e-6);
      const double d = Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, nullptr, o), p, 1e-5 * p);
    }
}

// Objects of one curve-array medium made and used on parallel threads: each
// new object, and each object's first (T, h) search (its work cache), was
// prepared by writing the shared model, while the other threads' searches
// read it (ThreadSanitizer reports that race on the old code). Every thread
// must get the state a single object gets, and that state must be the (p, T)
// state the enthalpy came from.
TEST(CurveArrayModel, ObjectsOfOneMediumRunOnParallelThreads) {
  constexpr int kThreads = 4, kRounds = 4;
  struct State {
    double p, T, h;
  };
  std::vector<State> states;
  {
    Object r134a("VIVADIDAZA.R134a");
    // Vapours: a liquid's (T, h) may also name a state at a lower pressure.
    for (double p : {2e4, 5e4, 2e5, 6e5, 1.5e6})
      for (double T : {300.0, 350.0, 400.0}) {
        const double Tsat = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, r134a.get());
        if (!(T > Tsat + 2.0)) continue;
        const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, r134a.get());
        ASSERT_GT(h, -1) << p << " " << T;
        states.push_back({p, T, h});
      }
  }
  const int n = static_cast<int>(states.size());
  std::vector<double> pressures(static_cast<size_t>(kThreads) * n, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        Object r134a("VIVADIDAZA.R134a");
        for (int k = 0; k < n; ++k) {
          const int i = (k + t + round) % n;
          double d, p, s;
          Korvella_VLEFluid_properties_Thxi(states[i].T, states[i].h, nullptr, r134a.get(), &d, &p, &s);
          pressures[static_cast<size_t>(t) * n + i] = p;
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE("thread " + std::to_string(t) + ", " + std::to_string(states[i].T) + " K");
      EXPECT_NEAR(pressures[static_cast<size_t>(t) * n + i], states[i].p, 1e-5 * states[i].p);
    }
}

// A (d, T) state is found whatever state the object held: the search started
// from that state alone, and a liquid at 242.5 K was not found on a new object,
// one at 320 K on a new object but not after other states.
TEST(CurveArrayModel, DensityTemperatureStatesAreFoundWhateverTheStateBefore) {
  struct State {
    double p, T;
  };
  const State states[] = {{177121.156, 242.507942}, {3068836.35, 319.719653}, {119313.669, 300.0},
                          {2602243.79, 400.0}, {15180.2463, 250.0}};
  // T <= 0: the state is asked of a new object.
  const State before[] = {{0, 0}, {1e5, 400}, {5e6, 230}, {2e4, 250}, {4e6, 380}};
  Object reference("VIVADIDAZA.R134a");
  for (const State& s : states) {
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(s.p, s.T, nullptr, reference.get());
    ASSERT_GT(d, 0.0);
    for (const State& b : before) {
      SCOPED_TRACE(std::to_string(s.T) + " K after " + std::to_string(b.T) + " K");
      Object r134a("VIVADIDAZA.R134a");
      if (b.T > 0) Korvella_VLEFluidObjectFunctions_density_pTxi(b.p, b.T, nullptr, r134a.get());
      // The table's p(d, T) agrees with its own (p, T) state to the search's 1e-6 in d.
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, s.T, nullptr, r134a.get()), s.p, 1e-3 * s.p);
    }
  }
}

// Every one-phase (d, T) state the tables' own (p, T) states produce is found,
// whatever the object held before, and answers the p it came from. The
// Newton search on (p, h) took its slopes from the fitted compressibility:
// a dense liquid's search (water near its density maximum, cold R134a and
// R1234yf, R134a near its critical pressure) ran to the lowest isobar and
// was refused; a vapour's could end on an extrapolated state four times the
// pressure (water at 753 K). R410A's liquid between its two lowest isobars
// cannot reach 202 K: a search along the isotherm must pass over it.
TEST(CurveArrayModel, DensityTemperatureStatesOfTheTablesAreFound) {
  struct State {
    const char* name;  // the medium, or what the object held before
    double p, T;
  };
  const State states[] = {
      {"VIVADIDAZA.Water", 12358.60898, 282.9854893},   {"VIVADIDAZA.Water", 19163.6328, 279.4425317},
      {"VIVADIDAZA.Water", 32336.59016, 292.3850055},   {"VIVADIDAZA.Water", 1213741.505, 752.7277792},
      {"VIVADIDAZA.R134a", 6308.656498, 174.2412495},   {"VIVADIDAZA.R134a", 62741.55204, 235.7545288},
      {"VIVADIDAZA.R134a", 4041466.087, 260.7844281},   {"VIVADIDAZA.R410A", 735090.1636, 202.5010536},
      {"VIVADIDAZA.R1234yf", 7786.472711, 175.191217},
  };
  for (const State& s : states) {
    Object reference(s.name);
    double d, h, entropy;
    Korvella_VLEFluid_properties_pTxi(s.p, s.T, nullptr, reference.get(), &d, &h, &entropy);
    ASSERT_GT(d, 0.0) << s.name << " " << s.p << " " << s.T;
    // The state's T as the tables give it at (p, h): the (p, T) search stops
    // within 1e-6 K, which moves a liquid's p at d by far more than 1e-7.
    const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(s.p, h, nullptr, reference.get());
    const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, reference.get());
    // p <= 0: the state is asked of a new object.
    const State before[] = {
        {"new object", 0, 0}, {"after a vapour", 1e5, 1.2 * Tc}, {"after a liquid", 3e6, 0.6 * Tc}};
    for (const State& b : before) {
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.p) + " Pa " + std::to_string(s.T) +
                   " K " + b.name);
      Object o(s.name);
      if (b.p > 0) {
        ASSERT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(b.p, b.T, nullptr, o.get()), 0.0);
      }
      double hBack, pBack, sBack;
      Korvella_VLEFluid_properties_dTxi(d, T, nullptr, o.get(), &hBack, &pBack, &sBack);
      EXPECT_NEAR(pBack, s.p, 1e-7 * s.p);
      EXPECT_NEAR(hBack, h, 1e-7 * std::max(std::fabs(h), 1e4));
    }
  }
}

// A density the isotherm's states within the tables do not reach is refused,
// not answered with the nearest end: water at 300 K is 1012 kg/m3 at the
// highest isobar, 35 MPa, and a vapour at 600 K below 0.002 kg/m3 lies below
// the lowest one, 611.655 Pa.
TEST(CurveArrayModel, DensityTemperatureStatesBeyondTheTablesAreRefused) {
  RecordingContext context;
  Object water("VIVADIDAZA.Water");
  const double states[][2] = {{1100, 300}, {1e-4, 600}};
  for (const auto& dT : states) {
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_pressure_dTxi(dT[0], dT[1], nullptr, water.get()), -1) << dT[0];
    EXPECT_TRUE(mentions(context.take(), "No state with d")) << dT[0];
  }
}

// Below the triple point the curves only extrapolate: R134a's bubble pressure
// at 50 K came out at -88 kPa. A saturation request there is refused, as the
// equation the curves were made from refuses it.
TEST(CurveArrayModel, SaturationBelowTheTriplePointIsRefused) {
  MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  Object r134a("VIVADIDAZA.R134a");
  void* o = r134a.get();
  // R134a's triple point: 169.85 K, 389.56 Pa.
  struct Request {
    const char* what;
    double (*call)(double, const double*, void*);
    double value;
  };
  const Request requests[] = {
      {"bubble pressure at 50 K", Korvella_VLEFluidObjectFunctions_bubblePressure_Txi, 50},
      {"dew density at 160 K", Korvella_VLEFluidObjectFunctions_dewDensity_Txi, 160},
      {"bubble temperature at 10 Pa", Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi, 10},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(r.what);
    clearRecordedMessages();
    EXPECT_EQ(r.call(r.value, nullptr, o), -1);
    EXPECT_TRUE(mentions(recordedTexts(), "no saturation below its triple point"));
  }
  // At the triple point itself the line is there: 389.56 Pa (the reference
  // equation's value).
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(169.85, nullptr, o), 389.56, 0.5);
  // A vapour just above the triple-point pressure, at 500 Pa and 300 K: nearly
  // ideal, p / (R T) with R = 81.49 J/(kg K).
  clearRecordedMessages();
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(500, 300, nullptr, o), 500 / (81.49 * 300), 5e-5);
  EXPECT_TRUE(recordedTexts().empty());
}

// Beyond the first and the last isobar the curves extrapolate linearly in p,
// which no state follows, and such states were answered: at a tenth of the
// lowest isobar CO2's vapour density came out 7 % low, and every entropy
// stayed all but flat where it grows with -R ln p (R134a at 39 Pa and 300 K:
// 124 J/(kg K) low). They are refused with an error, as beyond the tables'
// enthalpies; inside the isobars the states stand. The ideal gas at the
// lowest isobar gives d within a few 1e-3 (CO2 there is 6 % from ideal).
TEST(CurveArrayModel, PressuresBeyondTheIsobarsAreRefused) {
  MessageStateGuard restore;
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  struct Case {
    const char* name;
    double lowest, highest, T, R;  // isobars (Pa), a vapour's T (K), R (J/(kg K))
    double ideal;                  // d / (p / (R T)) allowed off 1 at the lowest isobar
  };
  const Case cases[] = {
      {"VIVADIDAZA.CO2", 518031.917, 2e7, 300, 188.92, 0.06},
      {"VIVADIDAZA.R134a", 389.564, 9859280, 300, 81.49, 1e-3},
      {"VIVADIDAZA.Water", 611.655, 34649000, 700, 461.52, 1e-3},
      {"VIVADIDAZA.R407C", 103664.5, 14442892, 300, 96.2, 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object fluid(c.name);
    void* o = fluid.get();
    clearRecordedMessages();
    const double pIn = 1.001 * c.lowest;
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(pIn, c.T, nullptr, o) / (pIn / (c.R * c.T)), 1.0,
                c.ideal);
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_pTxi(0.999 * c.highest, c.T, nullptr, o), 0);
    EXPECT_TRUE(recordedTexts().empty());
    for (double p : {0.5 * c.lowest, 0.999 * c.lowest, 1.001 * c.highest}) {
      SCOPED_TRACE(p);
      clearRecordedMessages();
      double d, h, s;
      Korvella_VLEFluid_properties_pTxi(p, c.T, nullptr, o, &d, &h, &s);
      EXPECT_EQ(d, -1);
      EXPECT_TRUE(mentions(recordedTexts(), "outside the curve arrays' isobars"));
      // (p, h) and (p, s) at the same pressure with the values inside.
      const double hIn = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(pIn, c.T, nullptr, o);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_phxi(p, hIn, nullptr, o), -1);
      const double sIn = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(pIn, c.T, nullptr, o);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_psxi(p, sIn, nullptr, o), -1);
    }
  }
}

// The lines read in p and those read in T agree to their accuracy only
// (R134a's at 116 kPa: 27 Pa apart). A saturation at the temperature that one
// at p gave answered that p from the states held for it, on a fresh object
// the line's pressure; now both give the line's (R134a at 250.1163 K:
// 116211.7 Pa by its equation), and the same holds the other way round.
TEST(CurveArrayModel, SaturationDoesNotDependOnTheRequestBefore) {
  Object r134a("VIVADIDAZA.R134a"), fresh("VIVADIDAZA.R134a"), source("KORVELLA.R134A");
  void* o = r134a.get();
  const double T = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(116183, nullptr, o);
  const double p = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, o);
  EXPECT_EQ(p, Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, fresh.get()));
  const double pEquation = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, source.get());
  EXPECT_NEAR(p, pEquation, 2e-5 * pEquation);
  const double pAt = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(282.25, nullptr, o);
  const double TAt = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(pAt, nullptr, o);
  Object other("VIVADIDAZA.R134a");
  EXPECT_EQ(TAt, Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(pAt, nullptr, other.get()));
}

// The (p, T), (p, s) and (d, T) searches answer enthalpies up to a tenth of
// the fitted range beyond its ends; further out the curves only extrapolate,
// and (p, h) answered them: R134a at 1 kPa and -1e6 J/kg came out at 7632 K
// with a negative cp, at 3e6 J/kg at 2656 K. Such states are refused with an
// error; a state inside stands (the vapour at 1 kPa and 300 K is an ideal gas,
// R = 81.49 J/(kg K)).
TEST(CurveArrayModel, EnthalpiesBeyondTheTablesAreRefused) {
  RecordingContext context;
  Object r134a("VIVADIDAZA.R134a");
  void* o = r134a.get();
  for (double h : {-1e6, -2e5, 1e6, 3e6}) {
    SCOPED_TRACE(h);
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(1e3, h, nullptr, o, &d, &s, &T);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(T, -1);
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(1e3, h, nullptr, o), -1);
    EXPECT_TRUE(mentions(context.take(), "outside the curve arrays' enthalpies"));
  }
  const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(1e3, 300, nullptr, o);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(1e3, h, nullptr, o), 300, 1e-6);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_phxi(1e3, h, nullptr, o), 1e3 / (81.49 * 300), 5e-5);
  EXPECT_TRUE(context.take().empty());
}

TEST(CurveArrayModel, VolumeTemperatureSearchStartsAndEnds) {
  Object co2("VIVADIDAZA.CO2");
  RTRefrigerant* r = co2.core();
  // From a previous state of zero pressure the search starts at 1.1 p_c and
  // 1.1 h_c: a target there is met without a step.
  double v, beta, T, cp;
  RTCurveArrayCoreModel_specificVolume_beta_Temperature_specificHeatCapacity(&v, &beta, &T, &cp, r,
                                                                            1.1 * r->pc, 1.1 * r->hc);
  double p = 0, h = 2e5;
  EXPECT_EQ(RTCurveArrayCoreModel_pressure_specificEnthalpy_vT(&h, &p, r, v, T), 0);
  EXPECT_EQ(p, 1.1 * r->pc);
  EXPECT_EQ(h, 1.1 * r->hc);
  // A target inside the dome ends next to the saturation line.
  double pb, pd, Tb, Td, db, dd, hb, hd, sb, sd;
  RTCurveArrayCoreModel_saturationProperties_T(&pb, &pd, &Tb, &Td, &db, &dd, 270, &hb, &hd, &sb, &sd, r);
  p = -1;
  h = -1;
  RTCurveArrayCoreModel_pressure_specificEnthalpy_vT(&h, &p, r, 0.5 * (1 / db + 1 / dd), 270);
  double hbAt, hdAt;
  RTCurveArrayCoreModel_saturationEnthalpies(r, p, &hbAt, &hdAt);
  EXPECT_TRUE(h == hbAt || h == hdAt) << h << " " << hbAt << " " << hdAt;
}

TEST(CurveArrayModel, RefusedAndFailedStatesGiveMinusOneAndAMessage) {
  RecordingContext context;
  Object co2("VIVADIDAZA.CO2");
  void* o = co2.get();
  struct Case {
    double (*call)(void*);
    const char* text;
  } cases[] = {
      {[](void* o) { return Korvella_VLEFluidObjectFunctions_temperature_phxi(0, 3e5, nullptr, o); },
       "must be a finite number above 0"},
      {[](void* o) {
         return Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(-1e5, 300, nullptr, o);
       },
       "must be a finite number above 0"},
      {[](void* o) { return Korvella_VLEFluidObjectFunctions_specificEnthalpy_dTxi(-2, 300, nullptr, o); },
       "must be a finite number above 0"},
      {[](void* o) { return Korvella_VLEFluidObjectFunctions_pressure_dTxi(1e-6, 300, nullptr, o); },
       "No state with d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(o), -1);
    EXPECT_TRUE(mentions(context.take(), c.text)) << c.text;
  }
  // The object recovers with the next good state.
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_temperature_phxi(3e6, 4.5e5, nullptr, o), 0);
}

// A state whose curves give a non-positive 1/w^2 has no speed of sound: -1
// and a message, the rest of the state stays. A host's loop over such states
// hears of it once per object, not at every call.
TEST(CurveArrayModel, NoSpeedOfSoundWhereItsRadicandIsNotPositive) {
  RecordingContext context;
  Object co2("VIVADIDAZA.CO2");
  const RTCurveArrayTables& t = RTCurveArrayCoreModel_R744Tables;
  const int n = t.general->numberOfIsobars;
  // On the vapour side v grows with p at constant h, and the compressibility
  // of 1e-12 1/Pa lies far below the expansion's share T beta^2 / (d cp):
  // neither leaves a positive square of the speed of sound.
  const double* vFit = t.fit[RT_Q_V * RT_ZONES + RT_ZONE_R2];
  const double* kappaFit = t.fit[RT_Q_KAPPA * RT_ZONES + RT_ZONE_R2];
  std::vector<double> v(vFit, vFit + RT_CURVE_ROWS * n), kappaInv(kappaFit, kappaFit + RT_CURVE_ROWS * n);
  for (int k = 0; k < n; ++k) {
    v[k] = 0;
    v[n + k] = 0.01 + 1e-9 * t.pressure[k];
    v[2 * n + k] = 3e-8;
    kappaInv[n + k] = 1e12;
    for (int r = 2; r < RT_CURVE_ROWS; ++r) {
      if (r > 2) v[r * n + k] = 0;
      kappaInv[r * n + k] = 0;
    }
  }
  RTCurveArrayTables crafted = t;
  crafted.fit[RT_Q_V * RT_ZONES + RT_ZONE_R2] = v.data();
  crafted.fit[RT_Q_KAPPA * RT_ZONES + RT_ZONE_R2] = kappaInv.data();
  Korvella::RTVLEFluidCache* c = Korvella::RTVLEFluidCache_of(co2.cache());
  RTRefrigerant* own = static_cast<RTRefrigerant*>(c->core);
  c->core = createRTRefrigerantFromTables(&crafted, own->context);
  destroyRTRefrigerant(own);
  void* o = co2.get();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_speedOfSound_phxi(5e6, 6e5, nullptr, o), -1);
  EXPECT_TRUE(mentions(context.take(), "No speed of sound"));
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_temperature_phxi(5e6, 6e5, nullptr, o), 0);
  for (double h : {6.1e5, 6.2e5, 6.3e5}) {
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_speedOfSound_phxi(5e6, h, nullptr, o), -1) << h;
    EXPECT_GT(Korvella_VLEFluidObjectFunctions_density_phxi(5e6, h, nullptr, o), 0) << h;
  }
  EXPECT_TRUE(context.take().empty());
}

// A liquid's volume changes between two isobars by less than the fits miss
// it, so its speed of sound comes from the fitted compressibility: against
// the reference equation's values (../data/checks), and a compressed R134a
// liquid between its neighbours' (w falls with T and grows with p).
TEST(CurveArrayModel, SpeedOfSoundOfCompressedLiquids) {
  struct Case {
    const char* name;
    double p, T, w;
  };
  const Case cases[] = {
      {"VIVADIDAZA.R134a", 5082000, 171.85, 1128.31},
      {"VIVADIDAZA.R134a", 5082000, 223.33, 880.197},
      {"VIVADIDAZA.R134a", 5082000, 274.81, 652.85},
      {"VIVADIDAZA.R134a", 318700, 274.81, 614.09},
      {"VIVADIDAZA.R134a", 2543000, 171.85, 1119.17},
      {"VIVADIDAZA.Water", 20310000, 551.59, 1110.43},
      {"VIVADIDAZA.Water", 3738000, 413.38, 1494.45},
  };
  // The same state by its density and T, too.
  for (const Case& c : cases) {
    Object rt(c.name);
    void* o = rt.get();
    EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_speedOfSound_pTxi(c.p, c.T, nullptr, o), c.w), 0.01)
        << c.name << " " << c.p << " Pa " << c.T << " K";
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T, nullptr, o);
    EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_speedOfSound_dTxi(d, c.T, nullptr, o), c.w), 0.01)
        << c.name << " " << d << " kg/m3 " << c.T << " K";
  }
  RecordingContext context;
  Object r134a("VIVADIDAZA.R134a");
  void* o = r134a.get();
  const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(4e6, 217, nullptr, o);
  for (double w : {Korvella_VLEFluidObjectFunctions_speedOfSound_pTxi(4e6, 217, nullptr, o),
                   Korvella_VLEFluidObjectFunctions_speedOfSound_dTxi(d, 217, nullptr, o)}) {
    EXPECT_GT(w, 867.217);  // 223.33 K, 2.543 MPa
    EXPECT_LT(w, 1128.31);  // 171.85 K, 5.082 MPa
  }
  EXPECT_TRUE(context.take().empty());
}

TEST(CurveArrayModel, TwoPhaseTransportWithoutInterpolationComesFromTheCore) {
  Object co2("VIVADIDAZA.CO2", 1 | 4);
  RTRefrigerant* r = co2.core();
  void* o = co2.get();
  const double p = 3e6;
  const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, o);
  const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, o);
  const double h = hb + 0.4 * (hd - hb);
  const double lambda = Korvella_VLEFluidObjectFunctions_thermalConductivity_phxi(p, h, nullptr, o);
  const double eta = Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi(p, h, nullptr, o);
  const double d = Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, o);
  computeSat_p(r, p);
  computeSatAdditional_p(r, p);
  EXPECT_NEAR(lambda, r->lambda_l + 0.4 * (r->lambda_v - r->lambda_l), 1e-12 * lambda);
  EXPECT_NEAR(eta, d * (r->nu_l + 0.4 * (r->nu_v - r->nu_l)), 1e-12 * eta);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_surfaceTension_phxi(p, h, nullptr, o), -1);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, o), 0.4, 1e-12);
}

// ---- against the source models -------------------------------------------------------

struct FluidCase {
  const char* name;
  const char* source;
  const RTCurveArrayTables* tables;
  double pLow;  // lowest pressure of the grid
  // tolerances: T (K), d, s (J/(kg K)), kappa, cp, eta and lambda
  double T, d, s, kappa, cp, transport;
};

// The tolerances, with two exceptions the isobar spacing imposes
// (linear interpolation in p misses R (step in ln p)^2 / 8 in the vapour's
// entropy): R1234yf, whose table reaches down to 0.4 Pa, and water.
const FluidCase kFluids[] = {
    {"VIVADIDAZA.CO2", "CO2", &RTCurveArrayCoreModel_R744Tables, 0, 0.1, 6e-3, 0.6, 0.02, 0.05, 0.02},
    {"VIVADIDAZA.R134a", "R134a", &RTCurveArrayCoreModel_R134aTables, 0, 0.1, 6e-3, 0.6, 0.02, 0.05,
     0.02},
    {"VIVADIDAZA.R1234yf", "R1234yf", &RTCurveArrayCoreModel_R1234yfTables, 1000, 0.1, 1e-2, 2.0, 0.02,
     0.05, 0.02},
    {"VIVADIDAZA.R410A", "R410APPF", &RTCurveArrayCoreModel_R410ATables, 0, 0.1, 6e-3, 0.6, 0.02, 0.05,
     0.02},
    {"VIVADIDAZA.R407C", "R407CPPF", &RTCurveArrayCoreModel_R407CTables, 0, 0.1, 6e-3, 0.6, 0.02, 0.05,
     0.02},
    {"VIVADIDAZA.Water", "Water", &RTCurveArrayCoreModel_R718Tables, 0, 0.1, 6e-3, 1.0, 0.02, 0.05,
     0.02},
};

class CurveArrayAgainstSource : public ::testing::TestWithParam<FluidCase> {};

// One-phase (p, h) states away from 0.95 to 1.2 p_c and 3 K away from the
// saturation lines, on pressures between the second and the second-last
// isobar (the outer intervals extrapolate by design).
TEST_P(CurveArrayAgainstSource, OnePhaseStates) {
  const FluidCase& f = GetParam();
  Object rt(f.name, 1), src(f.source, 1);
  ASSERT_NE(rt.get(), nullptr);
  ASSERT_NE(src.get(), nullptr);
  const RTGeneralData& g = *f.tables->general;
  const double* P = f.tables->pressure;
  const int n = g.numberOfIsobars;
  const double pc = P[g.criticalIndex];
  const double Tt = Korvella_VLEFluid_Cached_tripleTemperature_n(0, src.get());
  std::vector<double> pressures;
  const double pLow = std::max(P[1], f.pLow), pHigh = P[n - 2];
  for (int k = 0; k <= 24; ++k) {
    const double p = pLow * std::pow(pHigh / pLow, (k + 0.37) / 25.0);
    if (p < 0.95 * pc || p > 1.2 * pc) pressures.push_back(p);
  }
  double worst[7] = {};
  int states = 0;
  for (double p : pressures) {
    const double hLow = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, Tt + 5, nullptr, src.get());
    const double Tb = p < pc ? Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, src.get()) : -1;
    const double Td = p < pc ? Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, src.get()) : -1;
    const double r1 = RTCurveArrayCoreModel_switchEnthalpy(
        g.liquidSwitch1, g.liquidSwitch1Mode,
        p < pc ? Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, rt.get())
               : rt.core()->hc + (p - pc) * g.supercriticalSlope,
        g.hMin);
    const double r2 = RTCurveArrayCoreModel_switchEnthalpy(g.liquidSwitch2, g.liquidSwitch2Mode, r1, g.hMin);
    for (int j = 0; j <= 30; ++j) {
      const double h = hLow + (g.hMax - hLow) * (j + 0.5) / 31.0;
      double d, s, T;
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, src.get(), &d, &s, &T);
      if (!(T > 0) || (p < pc && T > Tb - 3 && T < Td + 3)) continue;
      ++states;
      double dr, sr, Tr;
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, rt.get(), &dr, &sr, &Tr);
      const double miss[7] = {
          std::fabs(Tr - T), relative(dr, d), std::fabs(sr - s),
          relative(Korvella_VLEFluidObjectFunctions_isothermalCompressibility_phxi(p, h, nullptr, rt.get()),
                   Korvella_VLEFluidObjectFunctions_isothermalCompressibility_phxi(p, h, nullptr, src.get())),
          relative(Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, rt.get()),
                   Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr, src.get())),
          0, 0};
      double m[7];
      std::copy(miss, miss + 7, m);
      // Transport where the tables hold fitted curves (above the second liquid
      // switch, where it continues along a tangent) and the source has values.
      const double etaSrc = Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi(p, h, nullptr, src.get());
      const double lambdaSrc = Korvella_VLEFluidObjectFunctions_thermalConductivity_phxi(p, h, nullptr, src.get());
      // CO2's own model has no conductivity: the reference-table test covers it.
      if (h > r2 && etaSrc > 1e-6)
        m[5] = relative(Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi(p, h, nullptr, rt.get()), etaSrc);
      if (h > r2 && lambdaSrc > 2e-3 && std::strcmp(f.source, "CO2") != 0)
        m[6] = relative(Korvella_VLEFluidObjectFunctions_thermalConductivity_phxi(p, h, nullptr, rt.get()),
                        lambdaSrc);
      const double bound[7] = {f.T, f.d, f.s, f.kappa, f.cp, f.transport, f.transport};
      for (int k = 0; k < 7; ++k) {
        EXPECT_LE(m[k], bound[k]) << f.name << " quantity " << k << " p=" << p << " h=" << h;
        worst[k] = std::max(worst[k], m[k]);
      }
    }
  }
  EXPECT_GT(states, 200);
  const char* names[7] = {"T", "d", "s", "kappa", "cp", "eta", "lambda"};
  for (int k = 0; k < 7; ++k) RecordProperty(names[k], std::to_string(worst[k]));
  // By name too.
  const double p = pressures[pressures.size() / 3], h = 0.5 * (g.hMax + rt.core()->hc);
  EXPECT_EQ(Korvella_VLEFluidFunctions_temperature_phxi(p, h, nullptr, f.name, 1),
            Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, rt.get()));
}

TEST_P(CurveArrayAgainstSource, SaturationAndTwoPhaseStates) {
  const FluidCase& f = GetParam();
  Object rt(f.name, 1), src(f.source, 1);
  void* o = rt.get();
  void* s = src.get();
  const double* P = f.tables->pressure;
  const double pc = P[f.tables->general->criticalIndex];
  const bool blend = f.tables->sat[RT_SAT_T_DEW * (f.tables->general->criticalIndex + 1)] !=
                     f.tables->sat[RT_SAT_T_BUBBLE * (f.tables->general->criticalIndex + 1)];
  for (int k = 0; k < 12; ++k) {
    const double p = std::max(P[1], f.pLow) * std::pow(0.95 * pc / std::max(P[1], f.pLow), (k + 0.5) / 12);
    // Saturation at p.
    const double Tb = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, o);
    const double Td = Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, o);
    EXPECT_NEAR(Tb, Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, s), 0.1) << p;
    EXPECT_NEAR(Td, Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, s), 0.1) << p;
    const double hb = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, o);
    const double hd = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, o);
    const double hbS = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, s);
    const double hdS = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, s);
    EXPECT_NEAR(hb, hbS, 2e-3 * (hdS - hbS)) << p;
    EXPECT_NEAR(hd, hdS, 2e-3 * (hdS - hbS)) << p;
    EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(p, nullptr, o),
                       Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(p, nullptr, s)), 5e-3) << p;
    EXPECT_LT(relative(Korvella_VLEFluidObjectFunctions_dewDensity_pxi(p, nullptr, o),
                       Korvella_VLEFluidObjectFunctions_dewDensity_pxi(p, nullptr, s)), 2e-2) << p;
    // Two-phase states: the quality from the saturation enthalpies, exactly,
    // and T along the glide.
    for (double q : {0.1, 0.5, 0.9}) {
      const double h = hb + q * (hd - hb);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, o), q, 1e-12);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o), Tb + q * (Td - Tb),
                  1e-9 * Tb);
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o),
                  Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, s), 0.2)
          << p << " " << q;
    }
    // Saturation at T.
    const double T = 0.5 * (Tb + Td);
    const double pb = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, o);
    const double pd = Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, o);
    EXPECT_LT(relative(pb, Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, s)), 3e-3) << T;
    EXPECT_LT(relative(pd, Korvella_VLEFluidObjectFunctions_dewPressure_Txi(T, nullptr, s)), 3e-3) << T;
    if (blend)
      EXPECT_GT(pb, pd) << T;
    else
      EXPECT_EQ(pb, pd) << T;
  }
}

INSTANTIATE_TEST_SUITE_P(Fluids, CurveArrayAgainstSource, ::testing::ValuesIn(kFluids),
                         [](const ::testing::TestParamInfo<FluidCase>& info) {
                           return std::string(info.param.source);
                         });

// R744's conductivity against the independent reference table, away from
// the critical region.
TEST(CurveArrayModel, R744ConductivityAgainstTheReferenceTable) {
  Object co2("VIVADIDAZA.CO2", 1);
  const RTCurveArrayTables& t = RTCurveArrayCoreModel_R744Tables;
  const double pMax = t.pressure[t.general->numberOfIsobars - 2];
  int compared = 0;
  double worst = 0;
  for (const auto& row : curvearrays::kCo2ReferenceRows) {
    if (!(row.T > 1.2 * 304.1282 || row.d < 0.3 * 467.6) || row.p < t.pressure[1] || row.p > pMax)
      continue;
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(row.p, row.T, nullptr, co2.get());
    if (!(h > t.general->hMin && h < t.general->hMax)) continue;
    const double lambda = Korvella_VLEFluidObjectFunctions_thermalConductivity_pTxi(row.p, row.T, nullptr, co2.get());
    EXPECT_LT(relative(lambda, row.lambda), 0.02) << row.T << " K " << row.p << " Pa";
    worst = std::max(worst, relative(lambda, row.lambda));
    ++compared;
  }
  EXPECT_GT(compared, 10);
  RecordProperty("worstLambda", std::to_string(worst));
}

}  // namespace
}  // namespace korvella::test
