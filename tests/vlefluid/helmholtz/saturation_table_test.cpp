// Saturation tables: the compiled-in tables and their telling rows, the
// evaluators at T and at p against the solver, the computation of a table,
// its files and C source, the cache file in the data folder, reference states
// and the self-test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/globals.h"
#include "support/recording_context.h"
#include "support/recording_host.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"

using namespace Korvella::Helmholtz;
using namespace korvella::test;

namespace {

void expectRelative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected))
      << what << ": " << actual << " against " << expected;
}

// An equation of state with its table, as a fluid model holds them.
struct Fluid {
  std::unique_ptr<HelmholtzEquationOfStateVLE> eos;
  std::unique_ptr<BaseTransportProperties> transport;
  std::unique_ptr<HelmholtzSplineInterpolationForSaturationProperties> table;
  // withTransport: the table fills viscosity and conductivity with the
  // fluid's transport object, as the compiled-in tables were made.
  explicit Fluid(const char* name, bool recalculate = false, bool withTransport = false) {
    eos = std::make_unique<HelmholtzEquationOfStateVLE>(name, "", recalculate, 150, nullptr);
    if (!eos->isInitialized()) return;
    if (withTransport && std::string(name) == "WATER")
      transport = std::make_unique<TransportPropertiesWater>(*eos);
    else if (withTransport)
      transport = std::make_unique<TransportPropertiesCData>(*eos, nullptr);
    table = std::make_unique<HelmholtzSplineInterpolationForSaturationProperties>(eos.get(), transport.get());
  }
  bool link(const char* name) { return table->LinkSaturationData(name) && table->PrepareSaturationSplines(); }
  bool compute(int points, int multiplier, VLEFluidMixtureCache* cache = nullptr) {
    HelmholtzCoefficients& c = eos->coefficients;
    const double dl = c.satTableStartLiquidDensity > 0 ? c.satTableStartLiquidDensity
                                                       : eos->BubbleDensity(c.TripleTemperature);
    const double dv = c.satTableStartVapourDensity > 0 ? c.satTableStartVapourDensity
                                                       : eos->DewDensity(c.TripleTemperature);
    return table->TableSaturationProperties(dl, dv, 2, points, multiplier, cache) && table->PrepareSaturationSplines();
  }
};

struct Pair {
  StatePointData bubble, dew;
  Pair() {
    setStatePointToUnset(bubble);
    setStatePointToUnset(dew);
  }
};

Pair atT(const SplineInterpolationForSaturationProperties& t, double T) {
  Pair r;
  t.SetSaturationProperties_T(T, &r.bubble, &r.dew, nullptr);
  return r;
}
Pair atP(const SplineInterpolationForSaturationProperties& t, double p) {
  Pair r;
  t.SetSaturationProperties_p(p, &r.bubble, &r.dew, nullptr);
  return r;
}
Pair solved(Fluid& f, double T) {
  Pair r;
  r.bubble.d = r.dew.d = 0;
  f.eos->CalculateSaturationProperties(T, &r.bubble, &r.dew, nullptr);
  return r;
}

// A cache that routes the table's messages to a recording context.
struct CacheFor {
  VLEFluidMixtureCache cache{};
  explicit CacheFor(CallbackFunctions* context) {
    cache.callbackFunctions = context;
    cache.mediumPointerID = 7;
  }
  operator VLEFluidMixtureCache*() { return &cache; }
};

}  // namespace

TEST(CompiledSaturationTables, TellingRowsOfCarbonDioxideAndWater) {
  Fluid co2("CO2");
  ASSERT_TRUE(co2.link("CO2"));
  const auto& t = *co2.table;
  ASSERT_EQ(t.DimArraySaturation, 181);
  EXPECT_EQ(t.IndexOfCricondenbar, 180);
  EXPECT_EQ(t.IndexOfCricondentherm, 180);
  EXPECT_EQ(t.IndexOfLastEntry, 180);
  EXPECT_EQ(t.IndexOfTriplePoint, 31);
  // Values as printed (T_c to four decimals of the published 304.1282 K).
  expectRelative(t.column(0, 0), 80.0951, 1e-6, "CO2 row 0 T");
  expectRelative(t.column(0, 31), 216.592, 1e-12, "CO2 row 31 T");
  expectRelative(t.column(1, 31), 517964.34, 1e-7, "CO2 row 31 p'");
  expectRelative(t.column(2, 31), 517964.34, 1e-7, "CO2 row 31 p''");
  expectRelative(t.column(0, 180), 304.128, 1e-6, "CO2 row 180 T");
  expectRelative(t.column(1, 180), 7377298.4, 1e-7, "CO2 row 180 p");
  expectRelative(t.column(5, 180), 467.6, 1e-7, "CO2 row 180 d'");
  EXPECT_EQ(t.column(5, 180), t.column(6, 180));
  EXPECT_EQ(t.column(1, 180), t.column(2, 180));
  // The critical and cricondenbar states come from the last row.
  EXPECT_EQ(t.CriticalState.T, t.column(0, 180));
  EXPECT_EQ(t.CriticalState.d, t.column(5, 180));
  EXPECT_EQ(t.CricondenbarState.p, t.column(1, 180));
  for (int i = 0; i < t.DimArraySaturation; ++i) ASSERT_EQ(t.ArraySaturation[21 * 181 + i], 0.0) << "column 21";

  Fluid water("WATER");
  ASSERT_TRUE(water.link("WATER"));
  const auto& w = *water.table;
  EXPECT_EQ(w.IndexOfTriplePoint, 31);
  const int last = w.DimArraySaturation - 1;
  EXPECT_EQ(w.IndexOfCricondenbar, last);
  expectRelative(w.column(0, 31), 273.16, 1e-12, "WATER row 31 T");
  // The table's vapour pressure is IAPWS-95's 611.654771 Pa; the printed
  // 611.65473 Pa lies 7e-8 below it. The liquid side carries the equilibrium
  // residual through the stiff liquid: a few 1e-7.
  expectRelative(w.column(2, 31), 611.65473, 1e-7, "WATER row 31 p''");
  expectRelative(w.column(1, 31), 611.65473, 1e-6, "WATER row 31 p'");
  expectRelative(w.column(0, last), 647.096, 1e-12, "WATER last T");
  expectRelative(w.column(1, last), 22064000, 1e-7, "WATER last p");
  expectRelative(w.column(5, last), 322, 1e-7, "WATER last d");
}

TEST(CompiledSaturationTables, RowCountsAndIndicesOfTheNineTables) {
  struct Expected {
    const char* name;
    int rows, cricondenbar, cricondentherm, last, triple;
  };
  // The published counts. With these coefficient files the probing below the
  // triple point of R407CPPF, R410APPF and R507APPF reaches 15 K, so they
  // carry 30 extension rows instead of 29 and every index is one higher.
  const Expected expected[] = {{"CO2", 181, 180, 180, 180, 31},      {"ETHANOL", 381, 380, 380, 380, 31},
                               {"R134A", 281, 280, 280, 280, 31},    {"R1234YF", 281, 280, 280, 280, 31},
                               {"R404APPF", 242, 241, 241, 241, 30}, {"R407CPPF", 338 + 1, 331 + 1, 334 + 1, 337 + 1, 30 + 1},
                               {"R410APPF", 225 + 1, 224 + 1, 224 + 1, 224 + 1, 30 + 1},
                               {"R507APPF", 182 + 1, 181 + 1, 181 + 1, 181 + 1, 30 + 1},
                               {"WATER", 731, 730, 730, 730, 31}};
  for (const Expected& e : expected) {
    Fluid f(e.name);
    ASSERT_TRUE(f.link(e.name)) << e.name;
    const auto& t = *f.table;
    EXPECT_EQ(t.DimArraySaturation, e.rows) << e.name;
    EXPECT_EQ(t.IndexOfCricondenbar, e.cricondenbar) << e.name;
    EXPECT_EQ(t.IndexOfCricondentherm, e.cricondentherm) << e.name;
    EXPECT_EQ(t.IndexOfLastEntry, e.last) << e.name;
    EXPECT_EQ(t.IndexOfTriplePoint, e.triple) << e.name;
    expectRelative(t.column(0, t.IndexOfTriplePoint), f.eos->coefficients.TripleTemperature, 1e-14, e.name);
  }
}

TEST(CompiledSaturationTables, PseudoPureTableFollowsBothPressureLines) {
  // R407C has a glide: its table is rebuilt around the cricondenbar, the dew
  // line continuing beyond it.
  Fluid f("R407CPPF");
  ASSERT_TRUE(f.link("R407CPPF"));
  const auto& t = *f.table;
  EXPECT_LT(t.IndexOfCricondenbar, t.IndexOfCricondentherm);
  EXPECT_LT(t.IndexOfCricondentherm, t.IndexOfLastEntry);
  EXPECT_EQ(t.IndexOfLastEntry, t.DimArraySaturation - 1);
  for (int i = 1; i <= t.IndexOfLastEntry; ++i) ASSERT_GT(t.column(2, i), t.column(2, i - 1)) << "dew pressure " << i;
  for (int i = 1; i <= t.IndexOfCricondenbar; ++i) ASSERT_GT(t.column(1, i), t.column(1, i - 1)) << "bubble p " << i;
  for (double p : {2e4, 1e5, 1e6, 3e6}) {
    Pair s = atP(t, p);
    const std::string at = " at " + std::to_string(p) + " Pa";
    expectRelative(f.eos->LiquidPressure(s.bubble.T), p, 1e-6, "bubble line" + at);
    expectRelative(f.eos->VaporPressure(s.dew.T), p, 1e-6, "dew line" + at);
    EXPECT_GT(s.dew.T - s.bubble.T, 3) << "glide" << at;
  }
}

TEST(CompiledSaturationTables, OnlyExactNamesLink) {
  Fluid r134a("R134A");
  EXPECT_TRUE(r134a.link("R134A"));
  EXPECT_EQ(r134a.table->IndexOfTriplePoint, 31);
  EXPECT_EQ(r134a.table->IndexOfLastEntry, r134a.table->DimArraySaturation - 1);
  EXPECT_FALSE(r134a.table->LinkSaturationData("r134a"));
  EXPECT_FALSE(r134a.table->hasTable());
  EXPECT_FALSE(r134a.table->LinkSaturationData("PROPANE"));
  EXPECT_FALSE(r134a.table->LinkSaturationData(nullptr));
}

TEST(SaturationTableEvaluation, TemperatureAndPressureAgreeWithTheSolver) {
  for (const char* name : {"CO2", "WATER", "R134A"}) {
    Fluid f(name);
    ASSERT_TRUE(f.link(name)) << name;
    const auto& t = *f.table;
    const double Tt = t.TTriple, Tc = t.CriticalState.T;
    for (double x : {0.0, 0.013, 0.2, 0.5, 0.77, 0.95, 0.995}) {
      const double T = Tt + x * (Tc - Tt);
      const std::string at = std::string(name) + " at " + std::to_string(T) + " K";
      Pair a = atT(t, T), b = solved(f, T);
      const double tol = x < 0.96 ? 1e-6 : 1e-4;
      expectRelative(a.bubble.p, b.bubble.p, tol, "p' " + at);
      expectRelative(a.dew.p, b.dew.p, tol, "p'' " + at);
      expectRelative(a.bubble.d, b.bubble.d, tol, "d' " + at);
      expectRelative(a.dew.d, b.dew.d, tol, "d'' " + at);
      EXPECT_NEAR(a.bubble.h, b.bubble.h, tol * (std::fabs(b.bubble.h) + 1e3)) << "h' " << at;
      EXPECT_NEAR(a.dew.s, b.dew.s, tol * (std::fabs(b.dew.s) + 10)) << "s'' " << at;
      expectRelative(a.dew.dpdT, b.dew.dpdT, 10 * tol, "dp/dT " + at);
      // The pressure evaluation inverts the temperature evaluation.
      Pair c = atP(t, a.dew.p);
      expectRelative(c.dew.T, T, tol, "T'' " + at);
      expectRelative(c.bubble.d, a.bubble.d, 10 * tol, "d' at p " + at);
      expectRelative(c.dew.h, a.dew.h, 10 * tol, "h'' at p " + at);
    }
  }
}

TEST(SaturationTableEvaluation, EndsOfTheRange) {
  Fluid f("CO2");
  ASSERT_TRUE(f.link("CO2"));
  const auto& t = *f.table;
  const int k = t.IndexOfCricondentherm;
  // T_c itself is interpolated and meets the last row.
  Pair c = atT(t, t.CriticalState.T);
  expectRelative(c.bubble.d, t.column(5, k), 1e-12, "d' at T_c");
  expectRelative(c.dew.d, t.column(6, k), 1e-12, "d'' at T_c");
  // Above it both records are the cricondenbar row's bubble side.
  Pair above = atT(t, 400);
  EXPECT_EQ(above.bubble.T, t.column(0, t.IndexOfCricondenbar));
  EXPECT_EQ(above.dew.p, t.column(1, t.IndexOfCricondenbar));
  EXPECT_EQ(above.dew.d, above.bubble.d);
  // p_cb already gives that row.
  Pair top = atP(t, t.CricondenbarState.p);
  EXPECT_EQ(top.bubble.T, t.column(0, t.IndexOfCricondenbar));
  EXPECT_EQ(top.dew.d, t.column(5, t.IndexOfCricondenbar));
  // Far below the table: close to row 0, and the requested T is kept.
  Pair low = atT(t, 10);
  EXPECT_EQ(low.bubble.T, 10);
  EXPECT_LT(low.bubble.d, t.column(5, 0) * 1.0001);
  EXPECT_GT(low.bubble.d, t.column(5, 1));
  Pair lowP = atP(t, 1e-9);
  EXPECT_EQ(lowP.bubble.p, 1e-9);
  EXPECT_GT(lowP.bubble.T, t.column(0, 0) - 1e-9);
  EXPECT_LT(lowP.bubble.T, t.column(0, 1));
  // Near-critical derivatives are finite on both sides.
  Pair near = atT(t, t.CriticalState.T - 0.05);
  EXPECT_TRUE(std::isfinite(near.bubble.drhodp_sat) && std::isfinite(near.dew.dhdp_sat));
  EXPECT_LT(near.bubble.drhodp_sat, 0);
  EXPECT_GT(near.dew.drhodp_sat, 0);
}

// Ammonia's equation has its own critical point about 0.1 K above the
// tabulated one, so next to the table's end the equation at the table's
// densities lies inside its unstable loop. A saturated phase is stable, and
// its compressibility and heat capacity grow towards the critical point.
TEST(SaturationTableEvaluation, SaturatedPhasesNextToTheCriticalPointAreStable) {
  RecordingContext context;
  CacheFor cache(context);
  Fluid f("AMMONIA", true);
  ASSERT_TRUE(f.compute(f.eos->coefficients.numberOfSatTablePoints, 30, cache));
  const auto& t = *f.table;
  const double Tc = t.CriticalState.T, pc = t.CricondenbarState.p;
  const Pair refT = atT(t, 0.99 * Tc), refP = atP(t, 0.99 * pc);
  for (double eps : {1e-3, 1e-4, 3e-5, 1e-5, 1e-6}) {
    const struct {
      const char* at;
      Pair state, ref;
    } sides[] = {{"T", atT(t, Tc * (1 - eps)), refT}, {"p", atP(t, pc * (1 - eps)), refP}};
    for (const auto& s : sides) {
      SCOPED_TRACE(std::string("at ") + s.at + " eps=" + std::to_string(eps));
      for (const auto& [phase, ref] :
           {std::pair{s.state.bubble, s.ref.bubble}, std::pair{s.state.dew, s.ref.dew}}) {
        EXPECT_GT(phase.kappa, ref.kappa);
        EXPECT_GT(phase.cp, ref.cp);
        EXPECT_GT(phase.beta, ref.beta);
      }
    }
    // The enthalpy slopes along the line, which two-phase derivatives read,
    // are the line's own: a central difference of its enthalpies.
    const double p = pc * (1 - eps), dp = 1e-3 * eps * pc;
    const Pair at = atP(t, p), up = atP(t, p + dp), down = atP(t, p - dp);
    EXPECT_NEAR(at.bubble.dhdp_sat, (up.bubble.h - down.bubble.h) / (2 * dp), 1e-2 * std::fabs(at.bubble.dhdp_sat));
    EXPECT_NEAR(at.dew.dhdp_sat, (up.dew.h - down.dew.h) / (2 * dp), 1e-2 * std::fabs(at.dew.dhdp_sat));
  }
}

TEST(SaturationTableComputation, PureFluidTableIsTheCompiledOneAndEndsAtTheCriticalPoint) {
  Fluid computed("CO2", true, true);
  RecordingContext context;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
  CacheFor cache(context);
  ASSERT_TRUE(computed.compute(150, 30, cache));
  EXPECT_TRUE(context.take().empty());
  const auto& t = *computed.table;
  ASSERT_EQ(t.DimArraySaturation, 181);
  EXPECT_EQ(t.IndexOfCricondenbar, 180);
  EXPECT_EQ(t.IndexOfCricondentherm, 180);
  EXPECT_EQ(t.IndexOfLastEntry, 180);
  EXPECT_EQ(t.IndexOfTriplePoint, 31);
  for (int c : {1, 3, 5, 7, 9, 11, 13, 15, 17}) EXPECT_EQ(t.column(c, 180), t.column(c + 1, 180)) << c;
  Fluid linked("CO2");
  ASSERT_TRUE(linked.link("CO2"));
  for (int c = 0; c < 21; ++c)
    for (int i = 0; i < 181; ++i)
      ASSERT_NEAR(t.column(c, i), linked.table->column(c, i), 1e-9 * std::fabs(linked.table->column(c, i)))
          << "column " << c << " row " << i;
}

TEST(SaturationTableComputation, EveryDatabaseFluidGetsATable) {
  // Every fluid at its own row count, without the spare points between rows
  // (multiplier 1): every step of the computation at a sixth of its cost.
  // The solver's line-search warnings below the triple point are expected.
  RecordingContext context;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
  CacheFor cache(context);
  for (int i = 0; i < helmholtzDatabase_size; ++i) {
    const char* name = helmholtzDatabase[i].fluidName;
    Fluid f(name, true);
    ASSERT_TRUE(f.eos->isInitialized()) << name;
    const bool ok = f.compute(f.eos->coefficients.numberOfSatTablePoints, 30, cache);
    const std::vector<std::string> messages = context.take();
    EXPECT_TRUE(ok) << name;
    for (const std::string& text : messages) ADD_FAILURE() << name << ": " << text;
    EXPECT_GE(f.table->DimArraySaturation, 3) << name;
  }
}

// A pure fluid's liquid and vapour coexist at one pressure, rising with T.
// Rows holding the liquid's own pressure, rounding at a millipascal and
// below, had bubble pressures out of order and up to 1e9 times the line's
// (R124 near 75 K: 5e-7 Pa against 7e-11 Pa, negative in between). The
// compiled-in tables are made the same way; R134a's, whose bubble column
// was off by 5e-9 at most, is the source of the compiled spline table and
// stays as it was.
TEST(SaturationTableComputation, PureFluidRowsHoldOnePressureRisingWithT) {
  RecordingContext context;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
  CacheFor cache(context);
  const struct {
    const char* name;
    bool compiled;
  } cases[] = {{"R124", false},  {"METHYLOLEATE", false}, {"1-BUTENE", false}, {"PROPANE", false},
               {"CO2", true},    {"ETHANOL", true},       {"R1234YF", true},   {"WATER", true}};
  for (const auto& c : cases) {
    Fluid f(c.name, !c.compiled);
    ASSERT_TRUE(c.compiled ? f.link(c.name) : f.compute(f.eos->coefficients.numberOfSatTablePoints, 30, cache))
        << c.name;
    const auto& t = *f.table;
    for (int i = 0; i < t.DimArraySaturation; ++i) {
      EXPECT_EQ(t.column(1, i), t.column(2, i)) << c.name << " row " << i << " at " << t.column(0, i) << " K";
      if (i > 0) {
        EXPECT_GT(t.column(1, i), t.column(1, i - 1)) << c.name << " row " << i;
      }
    }
  }
}

TEST(SaturationTableComputation, SES36EndsWhereItsLiquidLineLeavesTheEquation) {
  // Above about 449.6 K the published liquid pressure lies below every
  // liquid state of the equation (under its liquid spinodal).
  Fluid f("SES36", true);
  RecordingContext context;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
  CacheFor cache(context);
  ASSERT_TRUE(f.compute(f.eos->coefficients.numberOfSatTablePoints, 30, cache));
  EXPECT_TRUE(context.take().empty());
  const auto& t = *f.table;
  const int last = t.DimArraySaturation - 1;
  EXPECT_EQ(t.IndexOfLastEntry, last);
  EXPECT_EQ(t.IndexOfCricondenbar, last);
  EXPECT_EQ(t.IndexOfCricondentherm, last);
  // The critical row closes the table right after the last solved row.
  EXPECT_NEAR(t.column(0, last), 450.7, 1e-9);
  EXPECT_EQ(t.column(5, last), t.column(6, last));
  EXPECT_LT(t.column(0, last - 1), 449.76);
  EXPECT_GT(t.column(0, last - 1), 449);
  for (int i = 1; i <= last; ++i) {
    EXPECT_GT(t.column(0, i), t.column(0, i - 1)) << i;
    EXPECT_GT(t.column(1, i), t.column(1, i - 1)) << i;
  }
}

TEST(SaturationTableComputation, SolverFailureAtTheTriplePointLeavesNoRowsBelowIt) {
  Fluid f("WATER", true);
  RecordingContext context;
  CacheFor cache(context);
  // Equal start densities: the solver only finds the trivial solution, at
  // the triple point and everywhere after it.
  EXPECT_FALSE(f.table->TableSaturationProperties(1e-3, 1e-3, 2, 20, 3, cache));
  EXPECT_EQ(f.table->IndexOfTriplePoint, 0);
  const std::vector<std::string> messages = context.take();
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("Precalculation of saturation table failed for  at T="), std::string::npos)
      << messages.back();
}

TEST(SaturationTableComputation, PointCountsOutsideTheirRangeAreRefused) {
  Fluid f("CO2", true);
  RecordingContext context;
  CacheFor cache(context);
  for (auto [points, multiplier] : {std::pair{0, 30}, std::pair{150, 0}, std::pair{2000000000, 30}, std::pair{150, 5000}}) {
    EXPECT_FALSE(f.table->TableSaturationProperties(1000, 10, 2, points, multiplier, cache));
    EXPECT_FALSE(f.table->hasTable());
    const std::vector<std::string> messages = context.take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("cannot be computed"), std::string::npos) << messages[0];
  }
}

TEST(SaturationTableSelfTest, QuietForWaterCarbonDioxideAndR134a) {
  RecordingContext context;
  Korvella_set_debug_level(KORVELLA_ERROR_MESSAGE | KORVELLA_LOG_MESSAGE);
  CacheFor cache(context);
  for (const char* name : {"WATER", "CO2", "R134A"}) {
    Fluid f(name);
    ASSERT_TRUE(f.link(name));
    // Relative deviations need enthalpies and entropies away from zero.
    f.table->ReferenceState(SATREF_IIR, 0, 0, 0, 0, nullptr);
    f.table->TestTable(cache);
    for (const std::string& text : context.take())
      EXPECT_EQ(text.find("exceeds 1e-5"), std::string::npos) << name << ": " << text;
  }
}

TEST(SaturationTableFiles, SaveAndLoadReproduceTheColumnsAndRefuseDamage) {
  TempFolder folder;
  Fluid f("R134A");
  ASSERT_TRUE(f.link("R134A"));
  const std::string path = (folder.path() / "table.dat").string();
  ASSERT_TRUE(f.table->SaveToPath(path));
  Fluid g("R134A");
  ASSERT_TRUE(g.table->LoadFromPath(path));
  const auto& a = *f.table;
  const auto& b = *g.table;
  ASSERT_EQ(b.DimArraySaturation, a.DimArraySaturation);
  EXPECT_EQ(b.IndexOfTriplePoint, a.IndexOfTriplePoint);
  EXPECT_EQ(b.IndexOfCricondenbar, a.IndexOfCricondenbar);
  EXPECT_EQ(b.FileVersion, "1.9.0 Morva");
  EXPECT_EQ(b.FileBuild, "9392");
  EXPECT_FALSE(b.FileDate.empty());
  for (int i = 0; i < 21 * a.DimArraySaturation; ++i) ASSERT_EQ(b.ArraySaturation[i], a.ArraySaturation[i]);
  for (int i = 0; i < a.DimArraySaturation; ++i) ASSERT_EQ(b.column(21, i), 0.0);
  EXPECT_EQ(b.CriticalState.T, a.CriticalState.T);  // completed from the table

  // Truncated, or an index outside the rows: refused, the table kept.
  const auto size = std::filesystem::file_size(path);
  std::filesystem::resize_file(path, size - 8);
  EXPECT_FALSE(g.table->LoadFromPath(path));
  EXPECT_EQ(g.table->DimArraySaturation, a.DimArraySaturation);
  // An index outside the rows, or a cricondentherm or cricondenbar without
  // the rows below it that the near-critical evaluation reads.
  for (auto [offset, bad] : {std::pair{4, 100000}, std::pair{8, 1}, std::pair{4, 1}}) {
    ASSERT_TRUE(f.table->SaveToPath(path));
    {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      const size_t indices = bytes.size() - 21 * 8 * static_cast<size_t>(a.DimArraySaturation) - 5 * 4;
      const int32_t value = bad;
      file.seekp(static_cast<std::streamoff>(indices + offset));  // cricondenbar at 4, cricondentherm at 8
      file.write(reinterpret_cast<const char*>(&value), 4);
    }
    EXPECT_FALSE(g.table->LoadFromPath(path)) << offset << " " << bad;
  }
  EXPECT_FALSE(g.table->LoadFromPath((folder.path() / "missing.dat").string()));
}

TEST(SaturationTableFiles, CSourceHoldsTheStoredValues) {
  Fluid f("CO2");
  ASSERT_TRUE(f.link("CO2"));
  TempFolder folder;
  const std::string sourcePath = (folder.path() / "t.cpp").string(), headerPath = (folder.path() / "t.h").string();
  FILE* source = std::fopen(sourcePath.c_str(), "w");
  FILE* header = std::fopen(headerPath.c_str(), "w");
  f.table->WriteSaturationTable("CO2", source, header);
  std::fclose(source);
  std::fclose(header);
  std::ifstream hs(headerPath), ss(sourcePath);
  const std::string h((std::istreambuf_iterator<char>(hs)), {}), s((std::istreambuf_iterator<char>(ss)), {});
  EXPECT_NE(h.find("extern double CO2SaturationData[21*181];"), std::string::npos);
  EXPECT_NE(h.find("\t\tIndexOfTriplePoint = 31; \\\n"), std::string::npos);
  EXPECT_NE(h.find("\t\tArraySaturation = CO2SaturationData; \\\n\t}"), std::string::npos);
  const size_t open = s.find("double CO2SaturationData[21*181] = { ");
  ASSERT_NE(open, std::string::npos);
  std::stringstream numbers(s.substr(s.find("{ ", open) + 2));
  std::string item;
  int i = 0;
  while (std::getline(numbers, item, ',') && i < 21 * 181) {
    ASSERT_EQ(std::strtod(item.c_str(), nullptr), f.table->ArraySaturation[i]) << i;
    ++i;
  }
  EXPECT_EQ(i, 21 * 181);
  EXPECT_NE(s.find("};\n"), std::string::npos);
}

TEST(SaturationTableFiles, CacheFileWrittenOnFirstUseLoadedOnTheSecond) {
  TempFolder folder;
  const std::string dataPath = folder.path().string();
  const char* paths[] = {dataPath.c_str()};
  Gb_setDataPaths(paths, 1);
  RecordingContext context;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
  CacheFor cache(context);
  Fluid first("PROPANE");
  ASSERT_TRUE(first.table->fillTable("PROPANE", "", false, "", cache));
  const std::string name = first.table->cacheFileName("PROPANE", "");
  ASSERT_TRUE(std::filesystem::exists(folder.path() / name)) << name;
  EXPECT_EQ(name.rfind("Cache_HelmholtzModelSatData_PROPANE()_", 0), 0u);
  Fluid second("PROPANE");
  ASSERT_TRUE(second.table->fillTable("PROPANE", "", false, "", cache));
  EXPECT_FALSE(second.table->FileDate.empty());  // read from the file
  for (int i = 0; i < 21 * first.table->DimArraySaturation; ++i)
    ASSERT_EQ(second.table->ArraySaturation[i], first.table->ArraySaturation[i]);

  // A truncated file is recomputed (and rewritten whole).
  const auto size = std::filesystem::file_size(folder.path() / name);
  std::filesystem::resize_file(folder.path() / name, size / 2);
  Fluid third("PROPANE");
  ASSERT_TRUE(third.table->fillTable("PROPANE", "", false, "", cache));
  EXPECT_TRUE(third.table->FileDate.empty());
  EXPECT_EQ(std::filesystem::file_size(folder.path() / name), size);

  // An edited coefficient record, or a name that only sanitises alike, gets
  // a file of its own.
  Fluid edited("PROPANE");
  edited.eos->coefficients.selectedEquationOfState->RealPart.a[0] *= 1.000001;
  EXPECT_NE(edited.table->cacheFileName("PROPANE", ""), name);
  EXPECT_NE(first.table->cacheFileName("PROPANE", "a b"), first.table->cacheFileName("PROPANE", "a_b"));
  EXPECT_TRUE(first.table->cacheFileName("..", "").empty() || first.table->cacheFileName("..", "").find('/') == std::string::npos);
  EXPECT_TRUE(context.take().empty());
  Gb_setDataPaths(nullptr, -1);
}

TEST(SaturationTableReferenceStates, ShiftEquationAndTableAlike) {
  Fluid f("R134A");
  ASSERT_TRUE(f.link("R134A"));
  f.table->ReferenceState(SATREF_NBP, 0, 0, 0, 0, nullptr);
  Pair nbp = atP(*f.table, 101325);
  EXPECT_NEAR(nbp.bubble.h, 0, 1e-6);
  EXPECT_NEAR(nbp.bubble.s, 0, 1e-9);
  double h = 1, s = 1;
  f.table->getOnePhaseState_dT(nbp.bubble.d, nbp.bubble.T, nullptr, &h, &s, nullptr, nullptr, nullptr);
  EXPECT_NEAR(h, 0, 1e-6);
  EXPECT_NEAR(s, 0, 1e-9);

  f.table->ReferenceState(SATREF_IIR, 0, 0, 0, 0, nullptr);
  Pair iir = atT(*f.table, 273.15);
  EXPECT_NEAR(iir.bubble.h, 200000, 1e-6);
  EXPECT_NEAR(iir.bubble.s, 1000, 1e-9);
  EXPECT_NEAR(f.table->CriticalState.h, f.table->column(7, f.table->IndexOfCricondentherm), 1e-6);

  // An unknown code changes nothing.
  const double before = f.table->column(7, 5);
  f.table->ReferenceState(42, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(f.table->column(7, 5), before);
}

TEST(SaturationTableTransport, SaturatedStatesCarryTheFluidsTransportValues) {
  HelmholtzEquationOfStateVLE eos("WATER", "", false, 150, nullptr);
  TransportPropertiesWater transport(eos);
  HelmholtzSplineInterpolationForSaturationProperties withTransport(&eos, &transport);
  HelmholtzSplineInterpolationForSaturationProperties without(&eos);
  // Published-equation values of saturated water at 280.64 K (viscosity Pa s,
  // conductivity W/(m K)), liquid then vapour.
  const double T = 280.64;
  const double expected[2][2] = {{0.0014061658098587886, 0.57332674173868126},
                                 {9.163620102177484e-06, 0.017246384915040259}};
  Pair a, b;
  a.bubble.d = a.dew.d = b.bubble.d = b.dew.d = 0;
  ASSERT_EQ(withTransport.CalculateSaturationProperties(T, &a.bubble, &a.dew, nullptr), 1);
  ASSERT_EQ(without.CalculateSaturationProperties(T, &b.bubble, &b.dew, nullptr), 1);
  expectRelative(a.bubble.eta, expected[0][0], 1e-6, "eta'");
  expectRelative(a.bubble.lambda, expected[0][1], 1e-6, "lambda'");
  expectRelative(a.dew.eta, expected[1][0], 1e-6, "eta''");
  expectRelative(a.dew.lambda, expected[1][1], 1e-6, "lambda''");
  EXPECT_EQ(b.bubble.eta, 1e-20);
  EXPECT_EQ(b.dew.lambda, 1e-20);
}

// Start values and density brackets read a few columns at T; those must be
// the full evaluation's to the bit, or the flashes built on them would move.
TEST(SaturationTableEvaluation, PartialEvaluationsAtTAreTheFullOnesToTheBit) {
  for (const char* name : {"WATER", "R134A"}) {
    Fluid f(name);
    ASSERT_TRUE(f.link(name)) << name;
    const auto& t = *f.table;
    const double T0 = t.column(0, 0), Tc = t.CriticalState.T;
    for (double u : {0.0, 0.013, 0.37, 0.8, 0.99, 0.9995, 1.0}) {
      const double T = T0 + u * (Tc - T0);
      const Pair full = atT(t, T);
      Pair densities, start;
      t.SetSaturationDensities_T(T, &densities.bubble, &densities.dew, nullptr);
      t.SetBubbleDensityEnthalpy_T(T, &start.bubble, &start.dew, nullptr);
      EXPECT_EQ(densities.bubble.d, full.bubble.d) << name << " T=" << T;
      EXPECT_EQ(densities.dew.d, full.dew.d) << name << " T=" << T;
      EXPECT_EQ(densities.bubble.kappa, full.bubble.kappa) << name << " T=" << T;
      EXPECT_EQ(densities.dew.kappa, full.dew.kappa) << name << " T=" << T;
      EXPECT_EQ(start.bubble.d, full.bubble.d) << name << " T=" << T;
      EXPECT_EQ(start.bubble.h, full.bubble.h) << name << " T=" << T;
      EXPECT_EQ(start.bubble.p, full.bubble.p) << name << " T=" << T;
    }
  }
}
