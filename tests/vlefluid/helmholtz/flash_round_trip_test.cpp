// Random one-phase states of database fluids through the exported functions:
// the (p,T) state gives h and s, and the (p,h) and (p,s) flashes must return
// its T and density, both on a fresh object per state and on one object that
// jumps from state to state. Failures are listed by fluid and state; the
// bracketed last attempt of the flashes is counted per fluid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/globals.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_context.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/equation_phase.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"

namespace {

using Flash = double (*)(double, double, const double*, void*);

struct Object {
  void* handle;
  explicit Object(const std::string& medium)
      : handle(Korvella_VLEFluid_createExternalObject(medium.c_str(), 0, nullptr, 1, "flash")) {}
  ~Object() { Korvella_VLEFluid_destroyExternalObject(handle); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  // 1 when the last flash of the object needed its bracketed last attempt.
  int fallback() const {
    int value = 0;
    Korvella_VLEFluid_getPerformanceCounter_n(3, handle, &value);
    return value;
  }
};

struct Tally {
  int states = 0;
  int fallbacks = 0;
  std::vector<std::string> failures;
  void fail(const std::string& fluid, const char* what, double p, double T, double y,
            double gotT, double gotD, double d) {
    char text[256];
    std::snprintf(text, sizeof text, "%s %s: p=%.9g Pa T=%.9g K (y=%.12g) gives T=%.12g d=%.12g, expected d=%.12g",
                  fluid.c_str(), what, p, T, y, gotT, gotD, d);
    failures.emplace_back(text);
  }
};

bool agrees(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); }

// States inside the equation's range, log-uniform in p: every tenth one within
// a kelvin of the triple point, where the liquid flashes used to give up.
void roundTrips(const std::string& fluid, int count, unsigned seed, Tally& tally) {
  const std::string medium = "Korvella." + fluid;
  Object jumping(medium);
  ASSERT_NE(jumping.handle, nullptr) << medium;
  void* o = jumping.handle;
  const KorvellaVLEFluidInformation info = Korvella_getVLEFluidInformation_pointer(o);
  const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o);
  const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o);
  const double TT = Korvella_VLEFluid_Cached_tripleTemperature_n(0, o);
  const double Tlow = std::fmax(TT, info.eosRange[0]) + 1e-3;
  const double Thigh = std::fmin(info.eosRange[1], 3 * Tc);
  const double pLow = std::fmax(1.01 * Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(Tlow, nullptr, o), 1.0);
  const double pHigh = std::fmin(info.eosRange[2], 10 * pc);
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < count; ++i) {
    const double T = i % 10 == 0 ? Tlow + unit(random) : Tlow + unit(random) * (Thigh - Tlow);
    const double p = pLow * std::pow(pHigh / pLow, unit(random));
    // Within 1e-4 of the saturation pressure the table's line and the
    // equation's may put a state on different sides.
    if (T < Tc &&
        std::fabs(Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, o) / p - 1) < 1e-4)
      continue;
    ++tally.states;
    Object reference(medium);
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, reference.handle);
    tally.fallbacks += reference.fallback();
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, reference.handle);
    const double s = Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(p, T, nullptr, reference.handle);
    if (!(d > 0)) {
      tally.fail(fluid, "rho(p,T)", p, T, T, T, d, d);
      continue;
    }
    const double jumpD = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, o);
    tally.fallbacks += jumping.fallback();
    if (!agrees(jumpD, d)) tally.fail(fluid, "rho(p,T) jumping", p, T, T, T, jumpD, d);
    struct Case {
      const char* what;
      Flash temperature, density;
      double y;
      bool fresh;
    } cases[] = {
        {"(p,h) jumping", Korvella_VLEFluidObjectFunctions_temperature_phxi,
         Korvella_VLEFluidObjectFunctions_density_phxi, h, false},
        {"(p,s) jumping", Korvella_VLEFluidObjectFunctions_temperature_psxi,
         Korvella_VLEFluidObjectFunctions_density_psxi, s, false},
        {"(p,h) fresh", Korvella_VLEFluidObjectFunctions_temperature_phxi,
         Korvella_VLEFluidObjectFunctions_density_phxi, h, true},
        {"(p,s) fresh", Korvella_VLEFluidObjectFunctions_temperature_psxi,
         Korvella_VLEFluidObjectFunctions_density_psxi, s, true},
    };
    for (const Case& c : cases) {
      Object fresh(medium);
      void* target = c.fresh ? fresh.handle : o;
      const double gotT = c.temperature(p, c.y, nullptr, target);
      tally.fallbacks += c.fresh ? fresh.fallback() : jumping.fallback();
      const double gotD = c.density(p, c.y, nullptr, target);
      if (!agrees(gotT, T) || !agrees(gotD, d)) tally.fail(fluid, c.what, p, T, c.y, gotT, gotD, d);
    }
  }
}

class FlashRoundTrip : public korvella::test::OwnDataFolderSuite {
 protected:
  static void run(const std::vector<std::string>& fluids, int count) {
    int index = 0;
    for (const std::string& fluid : fluids) {
      Tally tally;
      roundTrips(fluid, count, 1000u + static_cast<unsigned>(index++), tally);
      std::printf("%-16s %5d states, %zu failures, bracketed last attempt %d times\n", fluid.c_str(),
                  tally.states, tally.failures.size(), tally.fallbacks);
      for (const std::string& failure : tally.failures) ADD_FAILURE() << failure;
    }
  }
};

// The fluids users pick first, and those whose flashes used to give up on
// ordinary states (helium vapour at low pressure, liquids near the triple
// point, D4 and R22 liquids).
TEST_F(FlashRoundTrip, FluidsInDailyUse) {
  run({"WATER", "R134A", "CO2", "PROPANE", "NITROGEN", "HELIUM", "D4", "R22", "METHANOL",
       "ISOPENTANE", "R1234YF"},
      150);
}

// Every database fluid; slow (every fluid's saturation table): run on demand
// with --gtest_also_run_disabled_tests.
TEST_F(FlashRoundTrip, DISABLED_EveryDatabaseFluid) {
  std::vector<std::string> fluids;
  for (int i = 0; i < Korvella::Helmholtz::helmholtzDatabase_size; ++i)
    fluids.emplace_back(Korvella::Helmholtz::helmholtzDatabase[i].fluidName);
  run(fluids, 2000);
}

// States the (p,h) flash gave up on although each lies well inside the
// equation's range: h from the (p,T) state, flashed on a fresh object.
TEST_F(FlashRoundTrip, StatesThatUsedToFail) {
  const struct {
    const char* medium;
    double p, T;
  } states[] = {
      {"Korvella.Water", 924383, 310},  // the start value already solved it
      {"Korvella.Water", 4.62532e6, 341.2165247},
      {"Korvella.Water", 4.724e6, 344.4794851},
      {"Korvella.R134a", 39438.7, 216.3934},
      {"Korvella.R134a", 34865.3, 213.8041},
      {"Korvella.R22", 19.4558217, 131.608999},  // rounding floor above the tolerance
  };
  for (const auto& state : states) {
    Object reference(state.medium), fresh(state.medium);
    const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(state.p, state.T, nullptr, reference.handle);
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(state.p, state.T, nullptr, reference.handle);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(state.p, h, nullptr, fresh.handle),
                state.T, 1e-9 * state.T)
        << state.medium << " p=" << state.p;
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_phxi(state.p, h, nullptr, fresh.handle), d,
                1e-9 * d);
  }
}

// The (p,T) density is the equation's root to rounding, whatever the start:
// its pressure misses p by less than 1e-12 of the density times (dp/drho)_T,
// on a fresh object and on one that starts from its previous state. Checked
// with an equation of state of its own, over liquid, vapour and supercritical
// states of water, R134a and methanol. Away from the critical point Newton from the
// table's start needs no bracket: at most three pressures along the isotherm
// where the table gives the start.
TEST_F(FlashRoundTrip, DensityFromPressureAndTemperatureIsTheRootToRounding) {
  // Methanol's association term is held at its value above the triple-point
  // liquid's density while its slope is not: Newton there misses the root and
  // the bracketed solve takes over, at a cost the count below leaves out.
  const struct {
    const char* fluid;
    double Ts[5];
    bool counted;
  } fluids[] = {{"WATER", {280, 373.2, 500, 647.5, 900}, true},
                {"R134A", {200, 260, 330, 374.5, 450}, true},
                {"METHANOL", {176.403494, 250, 400, 500, 600}, false}};
  for (const auto& f : fluids) {
    const std::string medium = std::string("Korvella.") + f.fluid;
    Korvella::Helmholtz::HelmholtzEquationOfState eos(f.fluid, "", false, 150, nullptr);
    Object jumping(medium);
    for (double T : f.Ts) {
      for (double p : {2e3, 1e5, 1e6, 1828988.21, 4.1e6, 2.2e7, 6e7}) {
        Object fresh(medium);
        const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, fresh.handle);
        const double dJump = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, jumping.handle);
        ASSERT_GT(d, 0) << f.fluid << " p=" << p << " T=" << T;
        // Where the table gives the start: a subcritical phase up to ten
        // times the critical pressure, or a supercritical gas.
        const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, fresh.handle);
        const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, fresh.handle);
        int evaluations = 0;
        Korvella_VLEFluid_getPerformanceCounter_n(1, fresh.handle, &evaluations);
        if (f.counted && ((T < 0.95 * Tc && p < 10 * pc) || (T > 1.05 * Tc && p < pc))) {
          EXPECT_LE(evaluations, 3) << f.fluid << " p=" << p << " T=" << T;
        }
        double pOf = 0, dpdrho = 0;
        eos.getState(d, T, &pOf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdrho);
        EXPECT_LE(std::fabs(pOf - p), 1e-12 * d * dpdrho + 1e-15 * p) << f.fluid << " p=" << p << " T=" << T;
        EXPECT_NEAR(dJump, d, 1e-12 * d) << f.fluid << " p=" << p << " T=" << T;
      }
    }
  }
}

// At its own critical pressure and temperature (what a host reads from the
// object) an isotherm is flat to the third order in density, and the density
// solve ran out of steps and answered -1. The density is the published
// critical one: nitrogen (11.1839 mol/dm3), sulfur hexafluoride
// (5.082 mol/dm3), ethane (6.856886 mol/dm3), heavy water (356 kg/m3).
TEST_F(FlashRoundTrip, DensityAtTheCriticalPointIsTheCriticalDensity) {
  for (const auto& [medium, dc] : {std::pair{"Korvella.Nitrogen", 11.1839 * 28.01348},
                                   std::pair{"Korvella.SulfurHexafluoride", 5.082 * 146.0554},
                                   std::pair{"Korvella.Ethane", 6.856886 * 30.06904},
                                   std::pair{"Korvella.HeavyWater", 356.0}}) {
    Object o(medium);
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o.handle);
    const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o.handle);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(pc, Tc, nullptr, o.handle), dc, 1e-3 * dc)
        << medium;
  }
}

// T from (p,d) is the equation's root: its pressure at the answer is p, and
// on a one-phase state it gives back the T the density came from. Checked on
// a fresh object and on one whose last state lies at nearly the same density
// (its stored pressure belongs to that state, not to the one asked for).
TEST_F(FlashRoundTrip, TemperatureFromPressureAndDensityIsTheRoot) {
  const struct {
    const char* fluid;
    double Ts[4];
  } fluids[] = {{"WATER", {300, 450, 700, 900}}, {"R134A", {250, 330, 400, 450}}};
  for (const auto& f : fluids) {
    const std::string medium = std::string("Korvella.") + f.fluid;
    Korvella::Helmholtz::HelmholtzEquationOfState eos(f.fluid, "", false, 150, nullptr);
    Object last(medium);
    for (double T : f.Ts) {
      for (double p : {1e4, 1e6, 2.2e7}) {
        Object reference(medium), fresh(medium);
        const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, reference.handle);
        ASSERT_GT(d, 0) << f.fluid << " p=" << p << " T=" << T;
        double h, sv, gotT = 0;
        Korvella_VLEFluid_properties_pdxi(p, d, nullptr, fresh.handle, &h, &sv, &gotT);
        EXPECT_NEAR(gotT, T, 1e-9 * T) << f.fluid << " p=" << p << " T=" << T;

        Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, last.handle);
        const double dNext = d * (1 + 1e-4);
        Korvella_VLEFluid_properties_pdxi(p, dNext, nullptr, last.handle, &h, &sv, &gotT);
        ASSERT_GT(gotT, 0) << f.fluid << " p=" << p << " T=" << T;
        double pOf = 0, dpdT = 0;
        eos.getState(dNext, gotT, &pOf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdT, nullptr);
        // A dense liquid's p is a small difference of terms of size rho R T,
        // whose rounding (a part in 1e13 of it) exceeds 1e-9 p at low p.
        const double rhoRT = dNext * eos.coefficients.specificGasConstant * gotT;
        EXPECT_LE(std::fabs(pOf - p), 1e-9 * p + 1e-12 * rhoRT)
            << f.fluid << " p=" << p << " T=" << T << " gave T=" << gotT;
      }
    }
  }
}

// The (p, d) search steps on ln p, whose floor for the negative pressures of
// a liquid's isochore was 1 Pa: every state below 1 Pa then looked like one of
// 1 Pa, and a liquid asked at 1 Pa after its own (d, T) state (methanol at
// 175.628 K, 904.45 kg/m3) came back at 169.55 K, a state of 0.12 Pa below the
// triple point. The answer meets p by the equation and is the liquid's T.
TEST_F(FlashRoundTrip, LiquidsAtAFewPascalByDensityMeetTheirPressure) {
  const struct {
    const char* fluid;
    double T, p;
  } states[] = {{"METHANOL", 175.628, 1}, {"METHANOL", 185, 1}, {"WATER", 280, 1}, {"R134A", 180, 1}};
  for (const auto& k : states) {
    SCOPED_TRACE(std::string(k.fluid) + " " + std::to_string(k.T));
    const std::string medium = std::string("Korvella.") + k.fluid;
    Korvella::Helmholtz::HelmholtzEquationOfState eos(k.fluid, "", false, 150, nullptr);
    Object asked(medium);
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(k.p, k.T, nullptr, asked.handle);
    ASSERT_GT(d, 0);
    Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, k.T, nullptr, asked.handle);
    double h, s, T = 0;
    Korvella_VLEFluid_properties_pdxi(k.p, d, nullptr, asked.handle, &h, &s, &T);
    EXPECT_NEAR(T, k.T, 1e-6 * k.T);
    double pOf = 0;
    eos.getState(d, T, &pOf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The liquid's p is a small difference of terms of size rho R T.
    EXPECT_LE(std::fabs(pOf - k.p), 1e-12 * d * eos.coefficients.specificGasConstant * T) << T;
  }
}

// Near water's density maximum (277.13 K at 0.1 MPa, published) one density
// is held by two liquids at 0.1 MPa, one on each side of it. The (p, d)
// search's start was the state the object held before, so the answer was the
// liquid next to that state: 276 K asked after a state at 300 K came back as
// 276 K, asked fresh or after one at 260 K as 278.27 K. It is the liquid above
// the maximum, where p rises with T along the isochore, whatever came before.
TEST_F(FlashRoundTrip, WaterNearItsDensityMaximumHasOneAnswerByDensity) {
  const double p = 1e5;
  for (double T : {275.0, 276.0, 278.0, 279.0}) {
    SCOPED_TRACE(T);
    Object reference("Korvella.WATER");
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, reference.handle);
    double answers[3];
    for (int before = 0; before < 3; ++before) {
      Object asked("Korvella.WATER");
      if (before) Korvella_VLEFluidObjectFunctions_density_pTxi(p, before == 1 ? 300 : 260, nullptr, asked.handle);
      double h, s;
      Korvella_VLEFluid_properties_pdxi(p, d, nullptr, asked.handle, &h, &s, &answers[before]);
    }
    // Alike to the solve's tolerance: each start takes its own steps.
    EXPECT_NEAR(answers[1], answers[0], 1e-9 * answers[0]);
    EXPECT_NEAR(answers[2], answers[0], 1e-9 * answers[0]);
    EXPECT_GT(answers[0], 277.13);
    EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(p, answers[0], nullptr, reference.handle), d, 1e-9 * d);
  }
}

// A blend's vapour by (p, d): the search began at its bubble temperature,
// below the dew temperature, where the dome's flat pressure meets p, and
// answered that temperature (337.46 K at 3.04 MPa for R407C vapours at 341.5
// and 343.3 K).
TEST_F(FlashRoundTrip, ABlendsVapourByDensityLiesAboveItsDewTemperature) {
  const double p = 3037440;
  for (double T : {341.5, 343.2736}) {
    SCOPED_TRACE(T);
    Object reference("Korvella.R407CPPF"), asked("Korvella.R407CPPF");
    const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, reference.handle);
    ASSERT_GT(Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, reference.handle), 341.0);
    double h, s, back = 0;
    Korvella_VLEFluid_properties_pdxi(p, d, nullptr, asked.handle, &h, &s, &back);
    EXPECT_NEAR(back, T, 1e-9 * T);
  }
}

// Just above R134a's critical pressure the equation's isotherms still loop
// (its own critical point lies about 0.03 K and 3 kPa above the one the
// saturation table ends in), so along the isobar T is not a function of the
// branch and the flashes used to answer states a few kJ/kg off the asked h.
// Along the isobar h and s fall with density through the loop as well, so
// each asked value has one state: it must meet p and h (or s), checked with
// an equation of its own, and the states answered must follow each other in
// density without a jump, on a fresh object and on one walking along the
// isobar.
TEST_F(FlashRoundTrip, StatesNextToTheCriticalPointMeetTheirInputsAndFollowTheIsobar) {
  const std::string medium = "Korvella.R134a";
  Korvella::Helmholtz::HelmholtzEquationOfState eos("R134A", "", false, 150, nullptr);
  auto eosState = [&](double d, double T, double* p, double* h, double* s) {
    eos.getState(d, T, p, h, s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  };
  Object walking(medium);
  void* o = walking.handle;
  const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o);
  const double hc = Korvella_VLEFluidObjectFunctions_criticalSpecificEnthalpy_xi(nullptr, o);
  const double sc = Korvella_VLEFluidObjectFunctions_criticalSpecificEntropy_xi(nullptr, o);
  const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o);
  // The model's reference state, from a plain gas state.
  double p0, h0, s0;
  eosState(300, 400, &p0, &h0, &s0);
  const double hOffset = Korvella_VLEFluidObjectFunctions_specificEnthalpy_dTxi(300, 400, nullptr, o) - h0;
  const double sOffset = Korvella_VLEFluidObjectFunctions_specificEntropy_dTxi(300, 400, nullptr, o) - s0;
  for (bool enthalpy : {true, false}) {
    for (double ratio : {1.0, 1.00005, 1.0001, 1.0003}) {
      const double p = ratio * pc;
      double lastD = -1, lastT = -1;
      for (double dh = -4000; dh <= 4000; dh += 100) {
        const double y = enthalpy ? hc + dh : sc + dh / Tc;
        Object fresh(medium);
        double d, other, T, dWalk, TWalk;
        if (enthalpy) {
          Korvella_VLEFluid_properties_phxi(p, y, nullptr, fresh.handle, &d, &other, &T);
          Korvella_VLEFluid_properties_phxi(p, y, nullptr, o, &dWalk, &other, &TWalk);
        } else {
          Korvella_VLEFluid_properties_psxi(p, y, nullptr, fresh.handle, &d, &other, &T);
          Korvella_VLEFluid_properties_psxi(p, y, nullptr, o, &dWalk, &other, &TWalk);
        }
        const std::string where = std::string(enthalpy ? "(p,h)" : "(p,s)") +
                                  " p/pc=" + std::to_string(ratio) + " y-yc=" + std::to_string(dh);
        // Between the table's critical point and the equation's own the
        // isobar's state is unstable and refused (the test below), by both
        // objects; the isobar continues past the gap.
        if (d == -1) {
          EXPECT_EQ(dWalk, -1) << where;
          lastD = -1;
          continue;
        }
        ASSERT_GT(d, 0) << where;
        double pOf, hOf, sOf;
        eosState(d, T, &pOf, &hOf, &sOf);
        EXPECT_NEAR(pOf, p, 1e-2) << where;
        if (enthalpy)
          EXPECT_NEAR(hOf + hOffset, y, 1e-4) << where;
        else
          EXPECT_NEAR(sOf + sOffset, y, 1e-7) << where;
        EXPECT_NEAR(dWalk, d, 1e-9 * d) << where;
        EXPECT_NEAR(TWalk, T, 1e-9 * T) << where;
        if (lastD > 0) {
          // About 120 J/kg per kg/m3 along these isobars.
          EXPECT_LT(d, lastD) << where;
          EXPECT_LT(lastD - d, 2.0) << where;
          EXPECT_LT(std::fabs(T - lastT), 1e-3) << where;
        }
        lastD = d;
        lastT = T;
      }
    }
  }
}

// Some equations have a critical point of their own above the one their
// saturation table ends in (R134a 6.6e-4 pc, methanol 264 kPa, ammonia
// 19.9 kPa). Between the two an isobar's one state of an h or s lies where p
// falls with density, and such states came back as successes with negative
// cp and kappa (R134a at pc(1 + 1e-6), hc: cp = -2.1e6 J/(kg K)). Each state
// answered must be mechanically stable by the equation itself (p rising with
// density along the isotherm, from central differences of (d, T) calls, which
// do not go through the flash); a state not answered says why.
TEST_F(FlashRoundTrip, StatesNextToACriticalPointAreStableOrRefused) {
  const struct {
    const char* medium;
    double above;  // p / pc - 1
    double span;   // of h around hc, J/kg
  } isobars[] = {{"Korvella.R134a", 1e-6, 2000},   {"Korvella.R134a", 1e-4, 2000},
                 {"Korvella.R134a", -1e-5, 2000},  {"Korvella.Methanol", 1e-3, 40000},
                 {"Korvella.Methanol", 3e-2, 40000}, {"Korvella.Ammonia", 1e-4, 8000},
                 {"Korvella.Oxygen", 1e-5, 2000},  {"Korvella.Water", 1e-6, 20000}};
  int refused = 0, answered = 0;
  for (const auto& k : isobars) {
    korvella::test::RecordingContext context;
    void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(k.medium, 0, nullptr, 1,
                                                                       context);
    ASSERT_NE(o, nullptr) << k.medium;
    double dc, hc, pc, sc, Tc;
    Korvella_VLEFluid_criticalDataRecord_xi(nullptr, o, &dc, &hc, &pc, &sc, &Tc);
    const double p = pc * (1 + k.above);
    for (bool enthalpy : {true, false}) {
      for (int i = -20; i <= 20; ++i) {
        const double y = enthalpy ? hc + i * k.span / 20 : sc + i * k.span / 20 / Tc;
        context.take();
        double d, other, T, q, cp, cv, beta, kappa, x1, x2, w, gamma;
        if (enthalpy) {
          Korvella_VLEFluid_properties_phxi(p, y, nullptr, o, &d, &other, &T);
          Korvella_VLEFluid_additionalProperties_phxi(p, y, nullptr, o, &q, &cp, &cv, &beta, &kappa,
                                                      &x1, &x2, nullptr, &w, &gamma);
        } else {
          Korvella_VLEFluid_properties_psxi(p, y, nullptr, o, &d, &other, &T);
          Korvella_VLEFluid_additionalProperties_psxi(p, y, nullptr, o, &q, &cp, &cv, &beta, &kappa,
                                                      &x1, &x2, nullptr, &w, &gamma);
        }
        const std::string where = std::string(k.medium) + (enthalpy ? " (p,h)" : " (p,s)") +
                                  " p/pc-1=" + std::to_string(k.above) + " step " +
                                  std::to_string(i);
        if (d == -1) {
          ++refused;
          EXPECT_EQ(T, -1) << where;
          EXPECT_EQ(cp, -1) << where;
          EXPECT_TRUE(korvella::test::textsContain(context.take(), "No stable one-phase state")) << where;
          continue;
        }
        ++answered;
        if (q > 0 && q < 1) continue;  // the table's two-phase states
        double h1, p1, s1, h2, p2, s2;
        Korvella_VLEFluid_properties_dTxi(d * (1 + 1e-6), T, nullptr, o, &h1, &p1, &s1);
        Korvella_VLEFluid_properties_dTxi(d * (1 - 1e-6), T, nullptr, o, &h2, &p2, &s2);
        EXPECT_GT(p1 - p2, 0) << where << " T=" << T << " d=" << d;
        EXPECT_GT(cp, 0) << where;
        EXPECT_GT(kappa, 0) << where;
      }
    }
    Korvella_VLEFluid_destroyExternalObject_callbackFunctions(o, context);
  }
  // Both kinds occur on these isobars: water's are all answered.
  EXPECT_GT(refused, 0);
  EXPECT_GT(answered, 0);
}

// Ammonia's equation has its critical point about 0.1 K above the one its
// table ends in: just above the table's T_c a (d, T) or (p, d) state there can
// lie where the equation's pressure falls with density, and is refused as the
// (p, h) and (p, s) flashes refuse it; a stable neighbour is answered.
TEST_F(FlashRoundTrip, DensityStatesNextToACriticalPointAreStableOrRefused) {
  const Korvella::Helmholtz::HelmholtzEquationOfState eos("AMMONIA", "", false, 150, nullptr);
  const struct {
    double d, T;
    bool stable;
  } states[] = {{225, 405.41, false}, {230, 405.45, false}, {250, 405.41, true}, {200, 405.45, true}};
  korvella::test::RecordingContext context;
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions("Korvella.Ammonia", 0, nullptr, 1, context);
  ASSERT_NE(o, nullptr);
  for (const auto& k : states) {
    SCOPED_TRACE("d=" + std::to_string(k.d) + " T=" + std::to_string(k.T));
    double pEquation = 0, dpdd = 0;
    eos.getState(k.d, k.T, &pEquation, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdd);
    ASSERT_EQ(dpdd > 0, k.stable);
    context.take();
    double h, p, s, T;
    Korvella_VLEFluid_properties_dTxi(k.d, k.T, nullptr, o, &h, &p, &s);
    Korvella_VLEFluid_properties_pdxi(pEquation, k.d, nullptr, o, &h, &s, &T);
    const double kappa = Korvella_VLEFluidObjectFunctions_isothermalCompressibility_dTxi(k.d, k.T, nullptr, o);
    if (k.stable) {
      EXPECT_NEAR(p, pEquation, 1e-9 * pEquation);
      EXPECT_NEAR(T, k.T, 1e-6);
      EXPECT_GT(kappa, 0);
    } else {
      EXPECT_EQ(p, -1);
      EXPECT_EQ(T, -1);
      EXPECT_EQ(kappa, -1);
      EXPECT_TRUE(korvella::test::textsContain(context.take(), "dp/drho"));
    }
  }
  Korvella_VLEFluid_destroyExternalObject_callbackFunctions(o, context);
}

}  // namespace

namespace {

// Residual g/(R T) at (d, T) of the equation: equal in coexisting phases.
double reducedGibbs(const Korvella::Helmholtz::HelmholtzEquationOfState& eos, double d, double T, double* p) {
  double h = 0, s = 0;
  eos.getState(d, T, p, &h, &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr);
  return (h - T * s) / (eos.coefficients.specificGasConstant * T);
}

}  // namespace

// Next to the critical end the saturated states are the equation's own
// coexisting pair: equal pressure and Gibbs energy by the equation, each on a
// stable branch. Ammonia's and R134a's equations have their critical points
// above the tabulated ones; the table's law there put the densities inside
// the equation's loop, next to its spinodal (ammonia's dew kappa at
// 0.9999 pc: 0.0175 1/Pa). CO2 and nitrogen, whose tables follow their
// equations, stay where they were.
TEST_F(FlashRoundTrip, SaturatedPhasesNextToTheCriticalEndAreTheEquationsPair) {
  const struct {
    const char* fluid;
    double eps[3];
  } fluids[] = {{"AMMONIA", {1e-4, 3e-5, 1e-5}}, {"R134A", {1e-4, 3e-5, 1e-5}},
                {"CO2", {3e-4, 2e-4, 1e-4}},     {"NITROGEN", {3e-4, 2e-4, 1e-4}}};
  for (const auto& f : fluids) {
    const Korvella::Helmholtz::HelmholtzEquationOfState eos(f.fluid, "", false, 150, nullptr);
    Object object("Korvella." + std::string(f.fluid));
    void* o = object.handle;
    ASSERT_NE(o, nullptr) << f.fluid;
    const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o);
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o);
    for (double eps : f.eps) {
      for (bool atT : {true, false}) {
        SCOPED_TRACE(std::string(f.fluid) + (atT ? " at T" : " at p") + " eps=" + std::to_string(eps));
        double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
        if (atT) {
          Korvella_VLEFluid_saturationProperties_Txi(Tc * (1 - eps), nullptr, o, &dl, &hl, &pl, &sl, &Tl, &dv, &hv,
                                                     &pv, &sv, &Tv);
        } else {
          Korvella_VLEFluid_saturationProperties_pxi(pc * (1 - eps), nullptr, o, &dl, &hl, &pl, &sl, &Tl, &dv, &hv,
                                                     &pv, &sv, &Tv);
        }
        ASSERT_GT(dl, dv);
        double pL = 0, pV = 0;
        const double gL = reducedGibbs(eos, dl, Tl, &pL), gV = reducedGibbs(eos, dv, Tv, &pV);
        EXPECT_NEAR(pL, pl, 1e-7 * pl);
        EXPECT_NEAR(pV, pl, 1e-7 * pl);
        EXPECT_NEAR(gL, gV, 1e-7);
        // Both phases on a stable branch, with the equation's compressibility.
        const double d = dl / 2 + dv / 2;
        for (auto [kappa, rho] :
             {std::pair{Korvella_VLEFluidObjectFunctions_liquidIsothermalCompressibility_dTxi(d, Tl, nullptr, o), dl},
              std::pair{Korvella_VLEFluidObjectFunctions_vapourIsothermalCompressibility_dTxi(d, Tl, nullptr, o), dv}}) {
          double dpdd = 0;
          eos.getState(rho, Tl, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dpdd);
          ASSERT_GT(dpdd, 0);
          // The table's spline of 1/kappa, where it answers, is within 1 %.
          EXPECT_NEAR(kappa, 1 / (rho * dpdd), 1e-2 / (rho * dpdd));
        }
      }
    }
  }
  Korvella_freeAllMemory();
}

// Along an isotherm just below the critical temperature the pressure of the
// states a (d, T) call answers never falls as the density rises: flat at the
// saturation pressure inside the dome, rising on either side. Ammonia's
// liquid between the table's law density and the equation's own saturated
// liquid came out as a one-phase liquid below its saturation pressure (at
// T_c - 0.002 K and 240 kg/m3, 11338436 Pa against 11338946 Pa), states
// closer to the middle were refused, and the (p, T) state of that pressure
// was the vapour.
TEST_F(FlashRoundTrip, PressureAlongANearCriticalIsothermNeverFalls) {
  const struct {
    const char* medium;
    double dT[2];
  } cases[] = {{"Korvella.Ammonia", {0.002, 0.02}}, {"Korvella.R134a", {0.002, 0.02}},
               {"Korvella.CO2", {0.01, 0.05}},      {"Korvella.Nitrogen", {0.005, 0.02}}};
  for (const auto& c : cases) {
    Object object(c.medium);
    void* o = object.handle;
    ASSERT_NE(o, nullptr) << c.medium;
    const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o);
    const double dc = Korvella_VLEFluidObjectFunctions_criticalDensity_xi(nullptr, o);
    for (double dT : c.dT) {
      const double T = Tc - dT;
      const double ps = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(T, nullptr, o);
      double last = 0;
      for (double d = 0.85 * dc; d <= 1.15 * dc; d += 0.0025 * dc) {
        SCOPED_TRACE(std::string(c.medium) + " T=Tc-" + std::to_string(dT) + " d=" + std::to_string(d));
        const double p = Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, nullptr, o);
        ASSERT_GT(p, 0);
        EXPECT_GE(p, last * (1 - 1e-12));
        last = p;
        const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_dTxi(d, T, nullptr, o);
        if (q == 0 || q == 1) {
          // A liquid at or above its saturation pressure, a vapour at or
          // below, and the (p, T) state of its own pressure.
          EXPECT_GE(q == 0 ? p : ps, (q == 0 ? ps : p) * (1 - 1e-12));
          EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, o), d, 1e-6 * d);
        }
      }
    }
  }
  Korvella_freeAllMemory();
}

namespace {

using korvella::test::Phase;
using korvella::test::phaseAt;

// The equation's coexisting densities at T: Newton steps on equal p and g
// (at constant T, dg = dp/rho) from a start outside the loop.
bool equationCoexistence(const Korvella::Helmholtz::HelmholtzEquationOfState& eos, double T, double* dl,
                         double* dv) {
  for (int i = 0; i < 50; ++i) {
    const Phase l = phaseAt(eos, *dl, T), v = phaseAt(eos, *dv, T);
    const double fp = l.p - v.p, fg = l.g - v.g;
    if (std::fabs(fp) < 1e-10 * v.p && std::fabs(fg) < 1e-10 * std::fabs(v.g)) return l.dpdd > 0 && v.dpdd > 0;
    const double a = l.dpdd, b = -v.dpdd, c = l.dpdd / *dl, e = -v.dpdd / *dv, det = a * e - b * c;
    double stepL = (-fp * e + b * fg) / det, stepV = (-a * fg + c * fp) / det;
    // Keeping half the gap, the steps cannot fall onto the trivial solution.
    const double gap = *dl - *dv, newGap = gap + stepL - stepV;
    const double fraction = newGap < 0.5 * gap ? 0.5 * gap / (gap - newGap) : 1.0;
    *dl += fraction * stepL;
    *dv += fraction * stepV;
  }
  return false;
}

}  // namespace

// Ammonia's equation has its critical point about 0.14 K above the table's.
// In between, the equation still has two phases: a (d, T) state between its
// coexisting densities was answered as a metastable one-phase state, and the
// (p, T) state of that pressure was the other root on a fresh object but the
// metastable one on an object that had just been next to it (at 405.41 K,
// 208.13 kg/m3 and 11341331 Pa against the stable 243.63 kg/m3). The answered
// states are the stable ones, whatever the object did before; (p, h) states
// come back by (p, T).
TEST_F(FlashRoundTrip, BetweenTheTablesCriticalPointAndTheEquationsOnlyStableStatesAreAnswered) {
  const Korvella::Helmholtz::HelmholtzEquationOfState eos("AMMONIA", "", false, 150, nullptr);
  for (double T : {405.41, 405.45, 405.48}) {
    SCOPED_TRACE("T=" + std::to_string(T));
    double dl = 240, dv = 210;
    ASSERT_TRUE(equationCoexistence(eos, T, &dl, &dv));
    ASSERT_GT(dl - dv, 1);
    const double ps = phaseAt(eos, dv, T).p;
    Object walking("Korvella.Ammonia");
    for (double f : {0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.98}) {
      // Metastable and unstable states inside the loop are refused.
      const double d = dv + f * (dl - dv);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, nullptr, walking.handle), -1) << d;
    }
    for (double dp : {2.0, -2.0}) {
      // Each side of the coexistence pressure, after a stable state of the
      // other side right next to the loop and on a fresh object.
      const double p = ps + dp;
      const double dNear = dp > 0 ? dv * (1 - 1e-4) : dl * (1 + 1e-4);
      ASSERT_GT(Korvella_VLEFluidObjectFunctions_pressure_dTxi(dNear, T, nullptr, walking.handle), 0);
      const double dWalk = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, walking.handle);
      Object fresh("Korvella.Ammonia");
      const double dFresh = Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, fresh.handle);
      EXPECT_TRUE(dp > 0 ? dWalk > dl : dWalk < dv) << dWalk;
      EXPECT_NEAR(dWalk, dFresh, 1e-9 * dFresh);
      EXPECT_NEAR(phaseAt(eos, dFresh, T).p, p, 1e-9 * p);
    }
  }
  {  // the objects end before the library's memory is freed
    // Along isobars between the two critical pressures every state (p, h)
    // answers comes back by (p, T).
    Object probe("Korvella.Ammonia");
    double dc, hc, pc, sc, Tc;
    Korvella_VLEFluid_criticalDataRecord_xi(nullptr, probe.handle, &dc, &hc, &pc, &sc, &Tc);
    int answered = 0;
    for (double ratio : {1 - 1e-16, 1.0, 1.0005, 1.001}) {
      for (double dh = -30000; dh <= 30000; dh += 1000) {
        Object fresh("Korvella.Ammonia");
        double d, s, T;
        Korvella_VLEFluid_properties_phxi(ratio * pc, hc + dh, nullptr, fresh.handle, &d, &s, &T);
        const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(ratio * pc, hc + dh, nullptr,
                                                                                 fresh.handle);
        // The table's critical point itself names no one state by (p, T).
        if (d < 0 || (q > 0 && q < 1) || (T == Tc && d == dc)) continue;
        ++answered;
        Object back("Korvella.Ammonia");
        EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(ratio * pc, T, nullptr, back.handle), d, 1e-6 * d)
            << "p/pc=" << ratio << " h-hc=" << dh;
      }
    }
    EXPECT_GT(answered, 20);
  }
  Korvella_freeAllMemory();
}

// Within a few millionths of R134a's tabulated critical pressure the
// equation's saturation line lies above the table's critical temperature; the
// saturated phases there were the table's power law, inside the equation's
// loop (kappa about 0.014 1/Pa at 2e-6, 28 1/Pa at 1e-9 below pc). They are
// the equation's coexisting pair held just below T_c, stable by the equation,
// with its compressibility, and T stays in order along the line.
TEST_F(FlashRoundTrip, SaturatedPhasesJustBelowTheCriticalPressureAreStable) {
  const Korvella::Helmholtz::HelmholtzEquationOfState eos("R134A", "", false, 150, nullptr);
  {  // the object ends before the library's memory is freed
    Object object("Korvella.R134a");
    void* o = object.handle;
    const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o);
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o);
    double lastT = 0;
    for (double eps : {1e-5, 5e-6, 3e-6, 2e-6, 1e-6, 1e-9, 1e-14}) {
      SCOPED_TRACE("eps=" + std::to_string(eps));
      double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
      Korvella_VLEFluid_saturationProperties_pxi(pc * (1 - eps), nullptr, o, &dl, &hl, &pl, &sl, &Tl, &dv, &hv, &pv,
                                                 &sv, &Tv);
      ASSERT_GT(dl, dv);
      EXPECT_LT(Tl, Tc);
      EXPECT_GE(Tl, lastT);
      lastT = Tl;
      const Phase l = phaseAt(eos, dl, Tl), v = phaseAt(eos, dv, Tl);
      EXPECT_GT(l.dpdd, 0);
      EXPECT_GT(v.dpdd, 0);
      EXPECT_NEAR(l.p, v.p, 1e-7 * v.p);
      EXPECT_NEAR(l.g, v.g, 1e-7 * std::fabs(v.g));
      EXPECT_NEAR(v.p, pl, 1e-5 * pl);
      const double d = dl / 2 + dv / 2;
      const double kappaL = Korvella_VLEFluidObjectFunctions_liquidIsothermalCompressibility_dTxi(d, Tl, nullptr, o);
      EXPECT_NEAR(kappaL, 1 / (dl * l.dpdd), 1e-2 / (dl * l.dpdd));
    }
  }
  Korvella_freeAllMemory();
}
