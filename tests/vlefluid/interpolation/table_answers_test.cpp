// What every kind of table owes its host whatever its grid: the answers it
// saved when it is read back, in every file layout; (p,T) states on the side
// of the table's own saturation line where they lie, finite, and never a
// mixture of a pure medium; no surface tension where no liquid can stand
// beside its vapour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvella/korvella.h"
#include "support/recording_context.h"
#include "support/temp_folder.h"
#include "table_model_fixture.h"

namespace korvella::test {
namespace {

struct Range {
  const char* fluid;
  const char* grid;        // P, H and NSTEPSAT of the spline and bicubic tables
  const char* linearGrid;  // P and H of the linear tables
  double pMin, pMax, hMin, hMax;
};
constexpr Range kR134a{"R134a",
                       "P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], NSTEPSAT=200",
                       "P=[1e5, 6e6, 60], H=[1.3e5, 4.6e5, 120]",
                       1e5,
                       6e6,
                       1.3e5,
                       4.6e5};
constexpr Range kWater{"Water",
                       "P=[1e4, 3e7, 40], H=[5e4, 3.6e6, 80], NSTEPSAT=200",
                       "P=[1e4, 3e7, 60], H=[5e4, 3.6e6, 160]",
                       1e4,
                       3e7,
                       5e4,
                       3.6e6};

std::string file(const char* kind, const Range& r, const std::string& format) {
  return std::string(r.fluid) + kind + format + ".dat";
}

// A table of each kind, saved to a file of its own (in the layout format
// names, the current one without).
std::string created(const char* kind, const Range& r, const std::string& format = "") {
  const bool linear = std::string(kind) == "CREATELINEAR";
  return std::string("INTERPOLATION.") + kind + "(" + (linear ? r.linearGrid : r.grid) +
         ", MEDIUMNAME=" + r.fluid + ", FILENAME=\"" + file(kind, r, format) + "\"" +
         (format.empty() ? "" : ", SAVEFORMAT=" + format) + ")";
}
std::string spline(const Range& r) { return created("CREATESPLINE", r); }
std::string bicubic(const Range& r) { return created("CREATEBICUBICSPLINE", r); }
std::string linear(const Range& r) { return created("CREATELINEAR", r); }
constexpr const char* kCompiled = "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)";

// The tables are built once for all tests here; the files go to a folder of
// their own.
class Tables : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    data_ = new DataFolder(*folder_);
  }
  static void TearDownTestSuite() {
    Korvella_freeAllMemory();
    delete data_;
    delete folder_;
  }
  static TempFolder* folder_;
  static DataFolder* data_;
};
TempFolder* Tables::folder_ = nullptr;
DataFolder* Tables::data_ = nullptr;

// (p,h) over the whole table, two-phase states included, and (p,T) at the
// temperatures the first table gives there, each pair on its own objects, so
// that no (p,T) call finds its inputs in its object's cache.
std::vector<double> answers(const Range& r, const std::string& name, void* reference) {
  TableObject ph(name), pT(name);
  std::vector<double> out;
  for (int i = 0; i < 24; ++i)
    for (int j = 0; j < 30; ++j) {
      const double p = std::exp(std::log(1.02 * r.pMin) +
                                i / 23.0 * (std::log(0.98 * r.pMax) - std::log(1.02 * r.pMin)));
      const double h = r.hMin + (j + 0.37) / 30.0 * (r.hMax - r.hMin);
      double d, s, T, x;
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, ph.get(), &d, &s, &T);
      out.insert(out.end(), {d, s, T});
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, reference, &x, &x, &T);
      Korvella_VLEFluid_properties_pTxi(p, T, nullptr, pT.get(), &d, &x, &s);
      out.insert(out.end(), {d, x, s});
    }
  return out;
}

void expectSameAnswers(const Range& r, const std::string& saved, const std::string& loaded) {
  SCOPED_TRACE(loaded);
  TableObject reference(saved);
  ASSERT_NE(reference.get(), nullptr);
  const std::vector<double> a = answers(r, saved, reference.get());
  const std::vector<double> b = answers(r, loaded, reference.get());
  ASSERT_EQ(a.size(), b.size());
  int differ = 0;
  for (size_t k = 0; k < a.size(); ++k)
    if (!(std::fabs(b[k] - a[k]) <= 1e-12 * std::fabs(a[k]))) {
      if (differ++ < 3) ADD_FAILURE() << "answer " << k << ": " << a[k] << " read back as " << b[k];
    }
  EXPECT_EQ(differ, 0);
}

// Tabulated spline tables hold -1 at the nodes of their two-phase gap and in
// the far corners of the cells that reach into it from a saturation line: a
// reader that dropped such cells lost the saturated states of every two-phase
// answer, first after a table was saved a second time.
TEST_F(Tables, EveryKindAndLayoutReadsBackTheAnswersItSaved) {
  const TableObject made(spline(kR134a));
  ASSERT_NE(made.get(), nullptr);
  const std::string saved = file("CREATESPLINE", kR134a, "");
  for (const char* format : {"", "V6", "V4"}) {
    const std::string again = std::string("again") + format + ".dat";
    const std::string resave = "INTERPOLATION.LOADSPLINE(FILENAME=\"" + saved +
                               "\", NEWFILENAME=\"" + again + "\"" +
                               (*format ? std::string(", SAVEFORMAT=") + format : "") + ")";
    const TableObject loaded(resave);
    ASSERT_NE(loaded.get(), nullptr);
    expectSameAnswers(kR134a, spline(kR134a), resave);
    expectSameAnswers(kR134a, spline(kR134a),
                      "INTERPOLATION.LOADSPLINE(FILENAME=\"" + again + "\")");
  }
  const struct {
    std::string made, loaded;
  } others[] = {
      {bicubic(kR134a), "INTERPOLATION.LOADBICUBICSPLINE(FILENAME=\"" +
                            file("CREATEBICUBICSPLINE", kR134a, "") + "\")"},
      {linear(kR134a),
       "INTERPOLATION.LOADLINEAR(FILENAME=\"" + file("CREATELINEAR", kR134a, "") + "\")"},
      {created("CREATELINEAR", kR134a, "V1"),
       "INTERPOLATION.LOADLINEAR(FILENAME=\"" + file("CREATELINEAR", kR134a, "V1") + "\")"},
  };
  for (const auto& kind : others) {
    const TableObject saving(kind.made);
    ASSERT_NE(saving.get(), nullptr);
    expectSameAnswers(kR134a, kind.made, kind.loaded);
  }
}

// (p,T) within 0.05 K of the table's own liquid and vapour saturation
// temperatures at p, which differ by the table's accuracy: below both the
// answer is liquid, above both vapour, between them one of the saturated
// states, never a mixture and never a value that is not finite; the steam
// mass fraction the record leaves says the same side.
void expectPTOnItsSide(const Range& r, const std::string& name,
                       const std::vector<std::pair<double, double>>& extra = {}) {
  SCOPED_TRACE(name);
  TableObject sat(name), o(name);
  ASSERT_TRUE(sat.get() && o.get());
  double dc, hc, pc, sc, Tc;
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, sat.get(), &dc, &hc, &pc, &sc, &Tc);
  struct State {
    double p, T;
  };
  std::vector<State> states;
  for (int i = 0; i < 80; ++i) {
    const double p = std::exp(std::log(1.05 * r.pMin) +
                              i / 79.0 * (std::log(0.999 * pc) - std::log(1.05 * r.pMin)));
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, sat.get(), &dl, &hl, &pl, &sl, &Tl, &dv,
                                               &hv, &pv, &sv, &Tv);
    const double lo = std::fmin(Tl, Tv), hi = std::fmax(Tl, Tv);
    for (double T : {lo - 0.05, lo - 0.003, lo - 1e-6, Tl, 0.5 * (Tl + Tv), Tv, hi + 1e-6,
                     hi + 0.003, hi + 0.05})
      states.push_back({p, T});
  }
  for (const auto& [p, T] : extra) states.push_back({p, T});
  int wrong = 0;
  for (const State& x : states) {
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
    Korvella_VLEFluid_saturationProperties_pxi(x.p, nullptr, sat.get(), &dl, &hl, &pl, &sl, &Tl,
                                               &dv, &hv, &pv, &sv, &Tv);
    double d, h, s, q, z[9];
    Korvella_VLEFluid_properties_pTxi(x.p, x.T, nullptr, o.get(), &d, &h, &s);
    Korvella_VLEFluid_additionalProperties_pTxi(x.p, x.T, nullptr, o.get(), &q, z, z + 1, z + 2,
                                                z + 3, z + 4, z + 5, z + 6, z + 7, z + 8);
    const double tol = 1e-9 * (std::fabs(hl) + std::fabs(hv));
    const bool liquid = h <= hl + tol, vapour = h >= hv - tol;
    bool ok = std::isfinite(d) && std::isfinite(h) && std::isfinite(s) && d > 0 &&
              (liquid || vapour) && q == (liquid ? 0.0 : 1.0);
    if (x.T < std::fmin(Tl, Tv)) ok = ok && liquid;
    if (x.T > std::fmax(Tl, Tv)) ok = ok && vapour;
    if (!ok && wrong++ < 5)
      ADD_FAILURE() << "p=" << x.p << " T=" << x.T << ": d=" << d << " h=" << h << " (hl=" << hl
                    << " Tl=" << Tl << ", hv=" << hv << " Tv=" << Tv << ")";
  }
  EXPECT_EQ(wrong, 0) << "of " << states.size() << " states";
}

TEST_F(Tables, PTStatesNearTheTablesOwnSaturationLineKeepToTheirSide) {
  // A state 0.03 K below the water spline table's liquid saturation
  // temperature, once a mixture of 255 kg/m3.
  expectPTOnItsSide(kWater, spline(kWater), {{16.3607e6, 622.26493}});
  expectPTOnItsSide(kR134a, spline(kR134a));
  // Once an infinite density: the compiled table had lost the cells along
  // its saturation lines.
  expectPTOnItsSide(kR134a, kCompiled, {{172391.91, 259.34033438}});
  // Liquids a few kelvin below the row's saturation temperatures whose
  // enthalpy lies above the lowest bubble enthalpy of the row: a phase test
  // against that bound took them for vapour.
  expectPTOnItsSide(kR134a, bicubic(kR134a),
                    {{284345.84310425259, 269.53306452722876}, {307680.56623625441, 272.37768503695423}});
  expectPTOnItsSide(kWater, bicubic(kWater));
  for (const Range& r : {kWater, kR134a}) expectPTOnItsSide(r, linear(r));
}

// A one-phase (p,T) state at the temperature the table gives at (p,h) is that
// (p,h) state, on a fresh object (which searches its row from the start) and
// on one that has had the states before (which starts from the last).
TEST_F(Tables, OnePhasePTStatesInvertTheTablesTemperature) {
  const std::pair<Range, std::string> tables[] = {
      {kR134a, spline(kR134a)}, {kR134a, kCompiled}, {kWater, spline(kWater)}};
  for (const auto& [r, name] : tables) {
    SCOPED_TRACE(name);
    TableObject forward(name, nullptr, 0), used(name, nullptr, 0);
    const double cell = (r.hMax - r.hMin) / 80;
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 20; ++j) {
        const double p = r.pMin * 1.3 * std::pow(r.pMax / r.pMin / 1.7, i / 11.0);
        const double h = r.hMin + 2 * cell + j * (r.hMax - r.hMin - 4 * cell) / 19;
        double d, s, T;
        Korvella_VLEFluid_properties_phxi(p, h, nullptr, forward.get(), &d, &s, &T);
        const double x =
            Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, forward.get());
        if (x > 0.0 && x < 1.0) continue;
        TableObject fresh(name, nullptr, 0);
        for (void* o : {fresh.get(), used.get()}) {
          double dT, hT, sT;
          Korvella_VLEFluid_properties_pTxi(p, T, nullptr, o, &dT, &hT, &sT);
          EXPECT_NEAR(hT, h, 1e-7 * std::fabs(h)) << "p=" << p << " T=" << T;
        }
      }
  }
}

// One-phase states inside the grid's outermost liquid cells, below the
// enthalpy the bend gives the grid's end (R134a's table starts at 131.08
// kJ/kg, bent to 132.59), by (p,T), (p,s) and (p,d) from the equation of
// state: the enthalpy of the equation within the table's accuracy, and no
// failure. They once answered the first knot's enthalpy (at 5.9 MPa and
// 218.66 K, 131.08 kJ/kg for 132.5) with an inversion error.
TEST_F(Tables, StatesInTheOuterCellsInvertToTheSourcesEnthalpy) {
  TableObject source(kR134a.fluid);
  const double ps[] = {2e5, 1e6, 3e6, 5.9e6};
  const double hs[] = {1.3115e5, 1.318e5, 1.3245e5};
  for (int pair = 0; pair < 3; ++pair) {
    RecordingContext host;
    TableObject table(spline(kR134a), host);
    ASSERT_NE(table.get(), nullptr);
    host.take();
    for (double p : ps)
      for (double h : hs) {
        double d, s, T, out[3];
        Korvella_VLEFluid_properties_phxi(p, h, nullptr, source.get(), &d, &s, &T);
        if (pair == 0)
          Korvella_VLEFluid_properties_pTxi(p, T, nullptr, table.get(), &out[0], &out[1], &out[2]);
        else if (pair == 1)
          Korvella_VLEFluid_properties_psxi(p, s, nullptr, table.get(), &out[0], &out[1], &out[2]);
        else
          Korvella_VLEFluid_properties_pdxi(p, d, nullptr, table.get(), &out[1], &out[0], &out[2]);
        EXPECT_NEAR(out[1], h, 100.0) << "pair " << pair << " p=" << p << " h=" << h;
        EXPECT_FALSE(mentions(host.take(), "could not calculate"))
            << "pair " << pair << " p=" << p << " h=" << h;
      }
  }
}

// A linear table's (p,d) answers every density its rows hold: its cold liquid
// runs below the saturation temperature at its lowest pressure, and its hot
// vapour near h_max beyond the last temperature of its inverse tables. The
// state is the source's within the table's accuracy and the table's own
// (p,h) state at the enthalpy it answers.
TEST_F(Tables, LinearTablesInvertEveryDensityTheirRowsHold) {
  const struct {
    const Range& range;
    double p, h;
  } cases[] = {{kR134a, 3.0e6, 1.355e5}, {kR134a, 5.2e6, 1.355e5}, {kR134a, 2.0e5, 1.4e5},
               {kR134a, 1.9e6, 4.586e5}, {kR134a, 3.0e6, 4.586e5}, {kWater, 1.5e7, 6.5e4},
               {kWater, 2.5e7, 8.0e4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.range.fluid << " p=" << c.p << " h=" << c.h);
    TableObject source(c.range.fluid), table(linear(c.range)), again(linear(c.range));
    ASSERT_NE(table.get(), nullptr);
    double d, s, T, h, sFound, TFound, dAgain;
    Korvella_VLEFluid_properties_phxi(c.p, c.h, nullptr, source.get(), &d, &s, &T);
    Korvella_VLEFluid_properties_pdxi(c.p, d, nullptr, table.get(), &h, &sFound, &TFound);
    EXPECT_NEAR(TFound, T, 0.5);
    EXPECT_NEAR(h, c.h, 1.5e3);
    Korvella_VLEFluid_properties_phxi(c.p, h, nullptr, again.get(), &dAgain, &sFound, &TFound);
    EXPECT_NEAR(dAgain, d, 1e-6 * d);
  }
}

// A spline table's liquid colder than its lowest saturation temperature (R134a
// at 1e5 Pa: 246.8 K) is found by (T,h) inside its pressure grid; the search
// once started from the bubble pressure extrapolated below the grid and gave
// up on the grid's first knot.
TEST_F(Tables, SplineTablesInvertTheEnthalpyOfLiquidsBelowTheirSaturationLines) {
  TableObject source(kR134a.fluid);
  const double Ts[] = {222.577, 231.161, 243.849};
  const double ps[] = {1.2e5, 2e5};
  for (double T : Ts)
    for (double p : ps) {
      SCOPED_TRACE(testing::Message() << "T=" << T << " p=" << p);
      double d, h, s;
      Korvella_VLEFluid_properties_pTxi(p, T, nullptr, source.get(), &d, &h, &s);
      TableObject table(spline(kR134a), nullptr, 0);
      double dFound, pFound, sFound;
      Korvella_VLEFluid_properties_Thxi(T, h, nullptr, table.get(), &dFound, &pFound, &sFound);
      // h hardly changes with p along a liquid's isotherm: 3 % of p is about 1 J/kg.
      EXPECT_NEAR(pFound, p, 0.03 * p);
      EXPECT_NEAR(dFound, d, 0.05);
    }
}

// A (p,T) or (p,s) state is the same after a state close by (whose enthalpy
// a root search could start from) as on a fresh object.
TEST_F(Tables, PTAndPSStatesDoNotDependOnThePreviousCall) {
  for (const std::string& name : {spline(kR134a), std::string(kCompiled), spline(kWater)}) {
    SCOPED_TRACE(name);
    const bool water = name == spline(kWater);
    TableObject forward(name, nullptr, 0), used(name, nullptr, 0);
    for (int k = 0; k < 60; ++k) {
      const double p = (water ? 2e5 : 3e5) * std::pow(water ? 1.08 : 1.05, k);
      const double h = water ? 3.0e5 + 4.3e4 * k : 1.6e5 + 4.5e3 * k;
      double d, s, T;
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, forward.get(), &d, &s, &T);
      const double x =
          Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, forward.get());
      if (x > 0.0 && x < 1.0) continue;
      const double inputs[2] = {T, s};
      for (int pair = 0; pair < 2; ++pair) {
        TableObject fresh(name, nullptr, 0);
        double a[3], b[3], near[3];
        const double y = inputs[pair], close = y * (1.0 + 1e-6);
        auto call = [&](void* o, double v, double* out) {
          if (pair == 0)
            Korvella_VLEFluid_properties_pTxi(p, v, nullptr, o, &out[0], &out[1], &out[2]);
          else
            Korvella_VLEFluid_properties_psxi(p, v, nullptr, o, &out[0], &out[1], &out[2]);
        };
        call(fresh.get(), y, a);
        call(used.get(), close, near);
        call(used.get(), y, b);
        for (int q = 0; q < 3; ++q)
          EXPECT_EQ(b[q], a[q]) << "pair " << pair << " answer " << q << " p=" << p << " h=" << h;
      }
    }
  }
}

// A host that passes the enthalpy of a saturated state it was given gets that
// state back (the bicubic tables once read a state on the dew line on their
// liquid grid, far beyond its line: T = 2.1e6 K); a hair inside the lines the
// state is a mixture, a hair outside one-phase on its side.
void expectLinesKeptApart(const Range& r, const std::string& name) {
  SCOPED_TRACE(name);
  TableObject sat(name), o(name);
  ASSERT_TRUE(sat.get() && o.get());
  double dc, hc, pc, sc, Tc;
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, sat.get(), &dc, &hc, &pc, &sc, &Tc);
  for (int i = 1; i < 20; ++i) {
    const double p = std::exp(std::log(r.pMin) + i / 20.0 * (std::log(pc) - std::log(r.pMin)));
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv, d, s, T;
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, sat.get(), &dl, &hl, &pl, &sl, &Tl, &dv,
                                               &hv, &pv, &sv, &Tv);
    Korvella_VLEFluid_properties_phxi(p, hl, nullptr, o.get(), &d, &s, &T);
    EXPECT_NEAR(T, Tl, 1e-9 * Tl) << "bubble at p=" << p;
    EXPECT_NEAR(d, dl, 1e-9 * dl) << "bubble at p=" << p;
    Korvella_VLEFluid_properties_phxi(p, hv, nullptr, o.get(), &d, &s, &T);
    EXPECT_NEAR(T, Tv, 1e-9 * Tv) << "dew at p=" << p;
    EXPECT_NEAR(d, dv, 1e-9 * dv) << "dew at p=" << p;
    const double step = 1e-4 * (hv - hl), Tlo = std::fmin(Tl, Tv), Thi = std::fmax(Tl, Tv);
    for (double h : {hl + step, 0.5 * (hl + hv), hv - step}) {
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, o.get(), &d, &s, &T);
      EXPECT_TRUE(d < dl && d > dv && T >= Tlo - 1e-6 && T <= Thi + 1e-6)
          << "mixture at p=" << p << " h=" << h << ": d=" << d << " T=" << T;
    }
    Korvella_VLEFluid_properties_phxi(p, hl - step, nullptr, o.get(), &d, &s, &T);
    EXPECT_TRUE(d >= dl * (1 - 1e-9) && T < Tl) << "liquid at p=" << p << ": d=" << d << " T=" << T;
    Korvella_VLEFluid_properties_phxi(p, hv + step, nullptr, o.get(), &d, &s, &T);
    EXPECT_TRUE(d <= dv * (1 + 1e-9) && T > Tv) << "vapour at p=" << p << ": d=" << d << " T=" << T;
  }
}

TEST_F(Tables, StatesOnAndBesideTheSaturationLinesKeepToTheirSide) {
  for (const Range& r : {kWater, kR134a})
    for (const std::string& name : {spline(r), bicubic(r), linear(r)}) expectLinesKeptApart(r, name);
  expectLinesKeptApart(kR134a, kCompiled);
}

// A one-phase state needs only the saturation enthalpies at its pressure; the
// saturated states that an object then gives at that pressure (its saturation
// record, its liquid and vapour, the bubble and dew densities) are those a
// fresh object gives.
TEST_F(Tables, SaturatedStatesAfterAOnePhaseStateAreWhole) {
  for (const std::string& name :
       {spline(kR134a), std::string(kCompiled), bicubic(kR134a), linear(kR134a)}) {
    SCOPED_TRACE(name);
    for (int order = 0; order < 2; ++order) {
      const double p = 8e5, hLiquid = 1.6e5, hMixture = 3e5;
      TableObject used(name), fresh(name);
      ASSERT_TRUE(used.get() && fresh.get());
      double d, s, T, hOut;
      if (order == 0)
        Korvella_VLEFluid_properties_phxi(p, hLiquid, nullptr, used.get(), &d, &s, &T);
      else
        Korvella_VLEFluid_properties_pTxi(p, 280.0, nullptr, used.get(), &d, &hOut, &s);
      double a[10], b[10];
      Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, used.get(), &a[0], &a[1], &a[2], &a[3],
                                                 &a[4], &a[5], &a[6], &a[7], &a[8], &a[9]);
      Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, fresh.get(), &b[0], &b[1], &b[2],
                                                 &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9]);
      for (int k = 0; k < 10; ++k) EXPECT_EQ(a[k], b[k]) << "saturation record " << k;
      TableObject again(name), fresh2(name);
      Korvella_VLEFluid_properties_phxi(p, hLiquid, nullptr, again.get(), &d, &s, &T);
      double x, l[10], v[10];
      Korvella_VLEFluid_VLEProperties_phxi(p, hMixture, nullptr, again.get(), &l[0], &l[1], &l[2],
                                           &l[3], &l[4], &x, &l[5], &l[6], &l[7], &l[8], &l[9], &x);
      Korvella_VLEFluid_VLEProperties_phxi(p, hMixture, nullptr, fresh2.get(), &v[0], &v[1], &v[2],
                                           &v[3], &v[4], &x, &v[5], &v[6], &v[7], &v[8], &v[9], &x);
      for (int k = 0; k < 10; ++k) EXPECT_EQ(l[k], v[k]) << "VLE record " << k;
      TableObject third(name), fresh3(name);
      Korvella_VLEFluid_properties_phxi(p, hLiquid, nullptr, third.get(), &d, &s, &T);
      EXPECT_EQ(Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(p, nullptr, third.get()),
                Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(p, nullptr, fresh3.get()));
      // And a two-phase state after a one-phase one at the same pressure.
      Korvella_VLEFluid_properties_phxi(p, hMixture, nullptr, third.get(), &d, &s, &T);
      double d2, s2, T2;
      Korvella_VLEFluid_properties_phxi(p, hMixture, nullptr, fresh3.get(), &d2, &s2, &T2);
      EXPECT_EQ(d, d2);
      EXPECT_EQ(s, s2);
    }
  }
}

// What an object gives for a two-phase (p,h) state: the state, its liquid and
// vapour, and with transport its viscosity and conductivity.
std::vector<double> twoPhaseAnswers(void* o, double p, double h, bool transport) {
  typedef double (*Getter)(double, double, const double*, void*);
  static const Getter kGetters[] = {
      Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi,
      Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi,
      Korvella_VLEFluidObjectFunctions_specificIsochoricHeatCapacity_phxi,
      Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_phxi,
      Korvella_VLEFluidObjectFunctions_isothermalCompressibility_phxi,
      Korvella_VLEFluidObjectFunctions_speedOfSound_phxi,
      Korvella_VLEFluidObjectFunctions_densityDerivativeWRTspecificEnthalpy_phxi,
      Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_phxi,
      Korvella_VLEFluidObjectFunctions_heatCapacityRatio_phxi,
      Korvella_VLEFluidObjectFunctions_liquidDensity_phxi,
      Korvella_VLEFluidObjectFunctions_vapourDensity_phxi,
      Korvella_VLEFluidObjectFunctions_liquidSpecificEntropy_phxi,
      Korvella_VLEFluidObjectFunctions_vapourTemperature_phxi,
      Korvella_VLEFluidObjectFunctions_liquidSpecificHeatCapacity_phxi,
      Korvella_VLEFluidObjectFunctions_vapourIsothermalCompressibility_phxi,
  };
  std::vector<double> a(3);
  Korvella_VLEFluid_properties_phxi(p, h, nullptr, o, &a[0], &a[1], &a[2]);
  for (Getter g : kGetters) a.push_back(g(p, h, nullptr, o));
  if (transport)
    for (Getter g : {Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi,
                     Korvella_VLEFluidObjectFunctions_thermalConductivity_phxi,
                     Korvella_VLEFluidObjectFunctions_prandtlNumber_phxi})
      a.push_back(g(p, h, nullptr, o));
  return a;
}

// A two-phase (p,h) state at a new pressure is computed in one step, any other
// through the general steps: the answers are the same whichever call came
// before (a two-phase or an unclear one-phase state at the same pressure, a
// state elsewhere, a (p,T) state or the saturation record at that pressure).
TEST_F(Tables, TwoPhaseStatesDoNotDependOnThePreviousCall) {
  struct Case {
    std::string name;
    double p, h, hOther, hNearLine, TLiquid;  // hNearLine: liquid close to the line
  };
  const Case cases[] = {
      {spline(kR134a), 8e5, 3e5, 2.5e5, 2.41e5, 300.0},
      {spline(kR134a), 3.9e6, 3.9e5, 3.75e5, 3.66e5, 370.0},
      {kCompiled, 8e5, 3e5, 2.5e5, 2.41e5, 300.0},
      {spline(kWater), 1e5, 1.5e6, 2.2e6, 4.15e5, 370.0},
      {spline(kWater), 1.5e7, 2e6, 2.4e6, 1.6e6, 610.0},
  };
  for (const Case& c : cases)
    for (int flags : {0, 7}) {
      SCOPED_TRACE(c.name + " p=" + std::to_string(c.p) + " flags=" + std::to_string(flags));
      TableObject fresh(c.name, nullptr, flags);
      ASSERT_TRUE(fresh.get());
      const std::vector<double> expected = twoPhaseAnswers(fresh.get(), c.p, c.h, flags & 1);
      ASSERT_GT(expected[3], 0.0);  // two-phase
      ASSERT_LT(expected[3], 1.0);
      for (int before = 0; before < 5; ++before) {
        TableObject o(c.name, nullptr, flags);
        double a, b, d;
        switch (before) {
          case 0:
            Korvella_VLEFluid_properties_phxi(c.p, c.hOther, nullptr, o.get(), &a, &b, &d);
            break;
          case 1:
            Korvella_VLEFluid_properties_phxi(c.p, c.hNearLine, nullptr, o.get(), &a, &b, &d);
            break;
          case 2:
            Korvella_VLEFluid_properties_phxi(1.3 * c.p, c.hOther, nullptr, o.get(), &a, &b, &d);
            break;
          case 3:
            Korvella_VLEFluid_properties_pTxi(c.p, c.TLiquid, nullptr, o.get(), &a, &b, &d);
            break;
          default:
            Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(c.p, nullptr, o.get());
            break;
        }
        const std::vector<double> got = twoPhaseAnswers(o.get(), c.p, c.h, flags & 1);
        for (size_t k = 0; k < got.size(); ++k)
          EXPECT_EQ(got[k], expected[k]) << "answer " << k << " after call " << before;
      }
    }
}

// A call that reads only d, h, p, s, T lets a table leave the rest of the
// state pending: whatever reads the rest next at the same inputs (a block, a
// getter, a derivative) gets what an object that computed the state whole
// gets, one- and two-phase, after (p,h) and (p,T) calls, in the cells around
// the critical pressure, and after a record call at another state of the same
// pressure (whose saturated states the object may hold).
TEST_F(Tables, WhatARecordCallLeftIsWholeWhenAskedFor) {
  struct Case {
    std::string name;
    double p, h;
    int flags = 1;
    double hBefore = std::nan("");
  };
  std::vector<Case> cases;
  for (const std::string& name : {spline(kR134a), bicubic(kR134a), linear(kR134a),
                                  std::string(kCompiled)}) {
    // Liquid and vapour within the pressure cell's span of the lines too.
    for (auto [p, h] : {std::pair{8e5, 2.0e5}, {8e5, 3.0e5}, {8e5, 4.4e5}, {4.5e6, 3.9e5},
                        {3.8e6, 2.9e5}, {4.2e6, 4.3e5}, {8e5, 2.42e5}, {8e5, 4.21e5}})
      cases.push_back({name, p, h});
    cases.push_back({name, 8e5, 3.0e5, 1, 2.0e5});
    cases.push_back({name, 8e5, 2.0e5, 1, 3.0e5});
  }
  // Without transport the linear kind mixes a record-only two-phase state
  // from saturated states it leaves unset.
  for (auto [p, h] : {std::pair{8e5, 3.0e5}, {3.9e6, 3.0e5}})
    cases.push_back({linear(kR134a), p, h, 0});
  cases.push_back({linear(kWater), 1e5, 1.5e6, 0});
  // So does the bicubic kind, in the cells around the critical pressure too.
  for (auto [p, h] : {std::pair{8e5, 3.0e5}, {3.8e6, 2.9e5}, {4.2e6, 4.3e5}})
    cases.push_back({bicubic(kR134a), p, h, 0});
  cases.push_back({bicubic(kR134a), 8e5, 3.0e5, 0, 2.0e5});
  for (auto [p, h] : {std::pair{1e5, 1.5e6}, {2.1e7, 1.6e6}})
    cases.push_back({bicubic(kWater), p, h, 0});
  for (auto [p, h] : {std::pair{1e5, 1.5e6}, {2.5e7, 2.2e6}, {5e6, 3.2e6}, {2.1e7, 1.6e6},
                      {1.8e7, 2.6e6}, {1e5, 4.15e5}})
    for (const std::string& name : {spline(kWater), bicubic(kWater), linear(kWater)})
      cases.push_back({name, p, h});
  // Everything but the quality of a (p,T) state, which is one-phase.
  auto rest = [](void* o, bool byT, double p, double y, int reader, double* v) {
    double ignored;
    if (reader == 1) {
      v[1] = byT ? Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi(p, y, nullptr, o)
                 : Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, y, nullptr, o);
      return 2;
    }
    if (reader == 2) {
      v[1] = byT ? Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_pTxi(p, y, nullptr, o)
                 : Korvella_VLEFluidObjectFunctions_densityDerivativeWRTpressure_phxi(p, y, nullptr, o);
      return 2;
    }
    if (byT)
      Korvella_VLEFluid_additionalProperties_pTxi(p, y, nullptr, o, &v[0], &v[1], &v[2], &v[3],
                                                  &v[4], &v[5], &v[6], &ignored, &v[7], &v[8]);
    else
      Korvella_VLEFluid_additionalProperties_phxi(p, y, nullptr, o, &v[0], &v[1], &v[2], &v[3],
                                                  &v[4], &v[5], &v[6], &ignored, &v[7], &v[8]);
    return 9;
  };
  // Objects with and without transport (a case made for objects without,
  // without only); the part-computed object's call follows nothing or a
  // record-only call at the same pressure elsewhere (one-phase before a
  // two-phase state, two-phase before a one-phase one).
  for (const Case& c : cases)
    for (int flags : {1, 0}) {
      if (flags > c.flags) continue;
      for (bool after : {false, true})
        for (bool byT : {false, true})
          for (int reader = 0; reader < 3; ++reader) {
            SCOPED_TRACE(c.name + " p=" + std::to_string(c.p) + " h=" + std::to_string(c.h) +
                         (byT ? " (p,T)" : " (p,h)") + " reader " + std::to_string(reader) +
                         " flags " + std::to_string(flags) +
                         (after ? " after a state at p" : " after h=" + std::to_string(c.hBefore)));
            TableObject probe(c.name, nullptr, flags), whole(c.name, nullptr, flags),
                part(c.name, nullptr, flags);
            ASSERT_TRUE(probe.get() && whole.get() && part.get());
            double d, s, T, q;
            Korvella_VLEFluid_properties_phxi(c.p, c.h, nullptr, probe.get(), &d, &s, &T);
            q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(c.p, c.h, nullptr,
                                                                        probe.get());
            if (byT && q > 0 && q < 1) continue;  // no two-phase (p,T) state
            const double y = byT ? T : c.h;
            double expected[9], got[9], record[3], wholeRecord[3];
            const int n = rest(whole.get(), byT, c.p, y, reader, expected);
            double hBefore = c.hBefore;
            if (after) {
              // Liquid for a two-phase state, a two-phase state for a one-phase one (or
              // another one-phase state above the critical pressure).
              const double hBubble = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(
                  c.p, nullptr, probe.get());
              const double hDew = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(
                  c.p, nullptr, probe.get());
              hBefore = q > 0 && q < 1 ? 0.9 * hBubble
                                       : (hBubble < hDew ? 0.5 * (hBubble + hDew) : 0.95 * c.h);
            }
            if (!std::isnan(hBefore))
              Korvella_VLEFluid_properties_phxi(c.p, hBefore, nullptr, part.get(), &record[0],
                                                &record[1], &record[2]);
            double* r = record;
            if (byT)
              Korvella_VLEFluid_properties_pTxi(c.p, y, nullptr, part.get(), &r[0], &r[1], &r[2]);
            else
              Korvella_VLEFluid_properties_phxi(c.p, y, nullptr, part.get(), &r[0], &r[1], &r[2]);
            const double qPart =
                byT ? 0.0
                    : Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(c.p, y, nullptr,
                                                                              part.get());
            rest(part.get(), byT, c.p, y, reader, got);
            for (int k = byT ? 1 : 0; k < n; ++k) {
              if (reader > 0 && k == 0) continue;
              EXPECT_EQ(got[k], expected[k]) << "value " << k;
            }
            // The record itself is the whole state's, to the bit: that of an object
            // with transport (whose spline states are computed whole for any call).
            TableObject reference(c.name, nullptr, flags | 1);
            double* w = wholeRecord;
            if (byT)
              Korvella_VLEFluid_properties_pTxi(c.p, y, nullptr, reference.get(), &w[0], &w[1],
                                                &w[2]);
            else
              Korvella_VLEFluid_properties_phxi(c.p, y, nullptr, reference.get(), &w[0], &w[1],
                                                &w[2]);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(record[k], wholeRecord[k]) << "record " << k;
            if (!byT) {
              EXPECT_EQ(qPart, Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(
                                   c.p, y, nullptr, reference.get()));
            }
          }
    }
}

// A (p,T) pair names no two-phase state of a pure medium: at the saturation
// temperature an object answers what a fresh object answers, whether or not
// it holds a two-phase state of that p and T from a (p,h) call.
TEST_F(Tables, PTAtTheTemperatureOfAHeldTwoPhaseStateIsNotThatState) {
  const std::string names[] = {spline(kR134a), bicubic(kR134a), linear(kR134a), kCompiled, "R134a",
                               spline(kWater)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const bool water = name == spline(kWater);
    const double p = water ? 1e5 : 1.5583e5, h = water ? 1.5e6 : 3.6e5;
    TableObject held(name), fresh(name);
    ASSERT_TRUE(held.get() && fresh.get());
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, held.get(), &d, &s, &T);
    const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, held.get());
    ASSERT_GT(q, 0.0);
    ASSERT_LT(q, 1.0);
    double expected[3], got[3];
    Korvella_VLEFluid_properties_pTxi(p, T, nullptr, fresh.get(), &expected[0], &expected[1],
                                      &expected[2]);
    Korvella_VLEFluid_properties_pTxi(p, T, nullptr, held.get(), &got[0], &got[1], &got[2]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], expected[k]) << "answer " << k;
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, nullptr, held.get()),
              Korvella_VLEFluidObjectFunctions_steamMassFraction_pTxi(p, T, nullptr, fresh.get()));
  }
}

// The (T,h), (T,s) and (d,T) steps find the saturated states by temperature.
// A table's shortcut for a state clear of its lines writes the saturated
// states only in part: an object that had held the saturated states of the
// same temperature before such a state once mixed the new enthalpies with the
// old temperatures (R134a, 280 K: p not a number, d 8 % off).
TEST_F(Tables, TemperaturePairsDoNotDependOnThePreviousCall) {
  const std::string names[] = {spline(kR134a), bicubic(kR134a), linear(kR134a), kCompiled};
  const double T = 280.0;
  // Two-phase at 280 K (the lines lie near 2.09e5 / 4.03e5 J/kg) and vapour.
  struct Input {
    int pair;  // 0 (T,h), 1 (T,s), 2 (d,T)
    double y, yBefore;
  };
  const Input inputs[] = {{0, 3.2e5, 3.0e5},   {0, 4.06e5, 3.0e5}, {1, 1.43e3, 1.35e3},
                          {1, 1.75e3, 1.35e3}, {2, 31.0, 60.0}};
  auto call = [&](const Input& in, double y, void* o, double* out) {
    switch (in.pair) {
      case 0:
        return Korvella_VLEFluid_properties_Thxi(T, y, nullptr, o, &out[0], &out[1], &out[2]);
      case 1:
        return Korvella_VLEFluid_properties_Tsxi(T, y, nullptr, o, &out[0], &out[1], &out[2]);
      default:
        return Korvella_VLEFluid_properties_dTxi(y, T, nullptr, o, &out[0], &out[1], &out[2]);
    }
  };
  for (const std::string& name : names)
    for (int flags : {0, 7}) {
      SCOPED_TRACE(name + " flags=" + std::to_string(flags));
      for (const Input& in : inputs) {
        TableObject fresh(name, nullptr, flags);
        ASSERT_TRUE(fresh.get());
        double expected[3];
        call(in, in.y, fresh.get(), expected);
        ASSERT_GT(expected[0], 0.0) << "pair " << in.pair << " y=" << in.y;
        for (int between = 0; between < 5; ++between) {
          TableObject o(name, nullptr, flags);
          double a, b, c, got[3], sat[10];
          if (between == 4)  // the saturated states at T by themselves
            Korvella_VLEFluid_saturationProperties_Txi(T, nullptr, o.get(), &sat[0], &sat[1],
                                                       &sat[2], &sat[3], &sat[4], &sat[5],
                                                       &sat[6], &sat[7], &sat[8], &sat[9]);
          else
            call(in, in.yBefore, o.get(), got);
          if (between == 1 || between == 3)  // two-phase
            Korvella_VLEFluid_properties_phxi(5e5, 3.2e5, nullptr, o.get(), &a, &b, &c);
          if (between == 0 || between >= 3)  // vapour, clear of the lines
            Korvella_VLEFluid_properties_phxi(5e5, 4.3e5, nullptr, o.get(), &a, &b, &c);
          if (between == 2)
            Korvella_VLEFluid_properties_pTxi(12e5, 280.0, nullptr, o.get(), &a, &b, &c);
          call(in, in.y, o.get(), got);
          for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got[k], expected[k])
                << "pair " << in.pair << " y=" << in.y << " answer " << k << " after call " << between;
        }
      }
    }
}

// While states are limited (the default), an input however far beyond the
// grid is answered on the grid: the bicubic tables extrapolated the outer
// cell's cubic in h instead (R134a at 5 bar: T = -216350 K at 5e6 J/kg,
// d = 1e20 kg/m3 and T not a number further out).
TEST_F(Tables, EnthalpiesFarBeyondTheGridAreAnsweredOnIt) {
  const std::string names[] = {spline(kR134a), bicubic(kR134a), linear(kR134a), kCompiled};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TableObject o(name);
    ASSERT_TRUE(o.get());
    for (double h : {-1e300, -1e10, -1e6, 5e6, 1e10, 1e300}) {
      double d, s, T;
      Korvella_VLEFluid_properties_phxi(5e5, h, nullptr, o.get(), &d, &s, &T);
      // R134a's liquid and vapour at 5 bar within the tables' enthalpies.
      EXPECT_TRUE(d > 10 && d < 1600 && T > 160 && T < 400 && std::isfinite(s))
          << "h=" << h << ": d=" << d << " T=" << T << " s=" << s;
    }
  }
}

// Without the option that mixes them from the phases, a two-phase state has no
// transport values. The spline and bicubic tables once answered a two-phase
// state's viscosity and conductivity with those of the state the object had
// held before (R134a at 5 bar: the liquid's 2.7e-4 Pa s after a liquid state,
// -1 on a new object).
TEST_F(Tables, TwoPhaseTransportIsNeverThatOfTheStateHeldBefore) {
  const std::string names[] = {spline(kR134a), bicubic(kR134a), linear(kR134a), kCompiled};
  const double p = 5e5, h = 3.2e5;
  auto answers = [&](void* o) {
    std::vector<double> out(5);
    out[0] = Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi(p, h, nullptr, o);
    Korvella_VLEFluid_transportProperties_phxi(p, h, nullptr, o, &out[1], &out[2], &out[3],
                                               &out[4]);
    return out;
  };
  for (const std::string& name : names)
    for (int flags : {0, 1, 3}) {
      SCOPED_TRACE(name + " flags=" + std::to_string(flags));
      TableObject fresh(name, nullptr, flags);
      ASSERT_TRUE(fresh.get());
      const std::vector<double> expected = answers(fresh.get());
      for (const double before : {2.0e5, 4.3e5}) {  // liquid at 12 bar, vapour at 5 bar
        TableObject o(name, nullptr, flags);
        const double pBefore = before < 3e5 ? 12e5 : 5e5;
        double out[4];
        Korvella_VLEFluid_transportProperties_phxi(pBefore, before, nullptr, o.get(), &out[0],
                                                   &out[1], &out[2], &out[3]);
        ASSERT_GT(out[2], 0.0);  // that state's viscosity
        const std::vector<double> got = answers(o.get());
        for (size_t k = 0; k < got.size(); ++k)
          EXPECT_EQ(got[k], expected[k]) << "answer " << k << " after h=" << before;
      }
    }
}

// An object made without transport that is asked for it after a two-phase
// state gives what an object made with transport gives: the state's, and its
// liquid's and vapour's.
TEST_F(Tables, TransportAskedAfterATwoPhaseStateIsThatOfAnObjectWithTransport) {
  for (const std::string& name : {spline(kR134a), std::string(kCompiled), spline(kWater)}) {
    SCOPED_TRACE(name);
    const double p = name == spline(kWater) ? 1e5 : 8e5;
    const double h = name == spline(kWater) ? 1.5e6 : 3e5;
    for (int block = 0; block < 2; ++block) {
      TableObject with(name, nullptr, 3), without(name, nullptr, 2);
      double a[6], b[6], d, s, T;
      for (int k = 0; k < 2; ++k) {
        void* o = k == 0 ? with.get() : without.get();
        double* out = k == 0 ? a : b;
        Korvella_VLEFluid_properties_phxi(p, h, nullptr, o, &d, &s, &T);
        if (block == 0)
          Korvella_VLEFluid_transportProperties_phxi(p, h, nullptr, o, &out[0], &out[1], &out[2],
                                                     &out[3]);
        else
          Korvella_VLEFluid_VLETransportProperties_phxi(p, h, nullptr, o, &out[0], &out[1],
                                                        &out[2], &out[3], &out[4], &out[5]);
      }
      for (int k = 0; k < (block == 0 ? 4 : 6); ++k) {
        EXPECT_GT(a[k], 0.0) << "block " << block << " answer " << k;
        EXPECT_EQ(b[k], a[k]) << "block " << block << " answer " << k;
      }
    }
  }
}

// Above the critical pressure the expansion coefficient follows the source,
// and cv stays positive. A grid row 44 Pa above R134a's critical pressure
// has a node at the critical enthalpy, where the equation's derivatives come
// out of the wrong sign (cp -2e6, beta -35); its capped 1/(beta + 0.1) set
// the spline tables ringing over the whole region (beta 1e20 or -0.1, cv
// -4e47), the compiled table built the same way too; in the linear table
// such nodes gave negative values in the cells beside them.
TEST_F(Tables, SupercriticalExpansionFollowsTheSource) {
  TableObject source(kR134a.fluid);
  for (const std::string& name : {spline(kR134a), std::string(kCompiled)}) {
    SCOPED_TRACE(name);
    TableObject table(name);
    int wrong = 0;
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 30; ++j) {
        const double p = 4.8e6 + i * 1.0e6 / 11, h = 1.4e5 + j * 3.1e5 / 29;
        double v[2][10];
        void* objects[2] = {table.get(), source.get()};
        for (int k = 0; k < 2; ++k)
          Korvella_VLEFluid_additionalProperties_phxi(p, h, nullptr, objects[k], &v[k][0],
                                                      &v[k][1], &v[k][2], &v[k][3], &v[k][4],
                                                      &v[k][5], &v[k][6], &v[k][7], &v[k][8],
                                                      &v[k][9]);
        const double beta = v[0][3], betaSource = v[1][3], cv = v[0][2];
        // Within the coarse compiled table's accuracy next to the line of
        // the largest beta, far from the ringing's factors of 1e20.
        if (!(beta > 0.5 * betaSource && beta < 2.0 * betaSource && cv > 0 && std::isfinite(cv)) &&
            wrong++ < 3)
          ADD_FAILURE() << "p=" << p << " h=" << h << ": beta " << beta << " (source "
                        << betaSource << "), cv " << cv;
      }
    EXPECT_EQ(wrong, 0);
  }
  // The linear table has its row 28 Pa above the critical pressure, with two
  // such nodes: the cells beside them answered beta down to -2,475.
  TableObject table(linear(kR134a));
  int wrong = 0;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 21; ++j) {
      const double p = 4.06e6 + i * 0.02e6, h = 3.8e5 + j * 1e3;
      double q, cp, cv, beta, kappa, drhodp, drhodh, w, gamma;
      Korvella_VLEFluid_additionalProperties_phxi(p, h, nullptr, table.get(), &q, &cp, &cv, &beta,
                                                  &kappa, &drhodp, &drhodh, nullptr, &w, &gamma);
      if (!(beta > 0 && beta < 1e3 && cp > 0 && kappa > 0) && wrong++ < 3)
        ADD_FAILURE() << "linear, p=" << p << " h=" << h << ": beta " << beta << ", cp " << cp
                      << ", kappa " << kappa;
    }
  EXPECT_EQ(wrong, 0);
}

// Above the critical point no liquid stands beside its vapour: where the
// equation of state gives no surface tension, no table gives one either
// (they once gave the value at the end of their saturation line).
TEST_F(Tables, NoSurfaceTensionAboveTheCriticalPoint) {
  TableObject source(kR134a.fluid);
  double dc, hc, pc, sc, Tc;
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, source.get(), &dc, &hc, &pc, &sc, &Tc);
  for (const std::string& name :
       {spline(kR134a), std::string(kCompiled), bicubic(kR134a), linear(kR134a)}) {
    SCOPED_TRACE(name);
    TableObject table(name);
    ASSERT_NE(table.get(), nullptr);
    int states = 0;
    for (double p : {1.0001 * pc, 1.2 * pc, 5e6})
      for (double h = 3e5; h < kR134a.hMax; h += 1e4) {
        double Pr, lambda, eta, sigma;
        Korvella_VLEFluid_transportProperties_phxi(p, h, nullptr, source.get(), &Pr, &lambda, &eta,
                                                   &sigma);
        if (sigma != 0.0) continue;
        ++states;
        Korvella_VLEFluid_transportProperties_phxi(p, h, nullptr, table.get(), &Pr, &lambda, &eta,
                                                   &sigma);
        EXPECT_EQ(sigma, 0.0) << "p=" << p << " h=" << h;
      }
    EXPECT_GT(states, 10);
  }
}

// The bicubic grid lines follow the saturation lines, which bend sharply in
// the pressure cell that holds the critical pressure: along those swinging
// lines no property is cubic in p, and states far from the dome in that cell
// were off by several kelvin (5.3 K for R134a, 15.6 K for water; 1.4 K,
// 1.6 % in density and 2.5 % in cp for water after the lines were made to
// follow the table's own splines). Outside the near-critical box (|h - hc|
// within 0.15 of the enthalpy range) and the outermost enthalpy cells,
// against the equation of state the table was sampled from: the worst T
// error, relative density and cp errors.
struct CellMiss {
  double T = 0, d = 0, cp = 0;
};
struct CriticalCell {
  double pLow, pHigh, hc;
};
CriticalCell criticalCellOf(const Range& r, void* source) {
  double dc, hc, pc, sc, Tc;
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, source, &dc, &hc, &pc, &sc, &Tc);
  // The grid's rows are equally spaced in ln p.
  const double step = (std::log(r.pMax) - std::log(r.pMin)) / 39;
  const double row = std::floor((std::log(pc) - std::log(r.pMin)) / step);
  const double pLow = std::exp(std::log(r.pMin) + row * step);
  return {pLow, pLow * std::exp(step), hc};
}

CellMiss worstInTheCriticalCell(const Range& r, const std::string& name) {
  TableObject table(name), source(r.fluid);
  const CriticalCell cell = criticalCellOf(r, source.get());
  const double range = r.hMax - r.hMin;
  CellMiss worst;
  for (int i = 0; i <= 20; ++i)
    for (int j = 0; j <= 60; ++j) {
      const double p = cell.pLow + i * (cell.pHigh - cell.pLow) / 20;
      const double h = r.hMin + range / 79 + j * (range - 2 * range / 79) / 60;
      if (std::fabs(h - cell.hc) < 0.15 * range) continue;
      int phase;
      Korvella_VLEFluid_Cached_phase_phxi(p, h, nullptr, source.get(), &phase);
      if (phase == 1) continue;
      double d[2], s[2], T[2], cp[2];
      void* objects[2] = {table.get(), source.get()};
      for (int k = 0; k < 2; ++k) {
        Korvella_VLEFluid_properties_phxi(p, h, nullptr, objects[k], &d[k], &s[k], &T[k]);
        cp[k] = Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi(p, h, nullptr,
                                                                                  objects[k]);
      }
      worst.T = std::fmax(worst.T, std::fabs(T[0] - T[1]));
      worst.d = std::fmax(worst.d, std::fabs(d[0] / d[1] - 1));
      worst.cp = std::fmax(worst.cp, std::fabs(cp[0] / cp[1] - 1));
    }
  return worst;
}

TEST_F(Tables, BicubicTablesFollowTheirSourceInTheCellOfTheCriticalPressure) {
  for (const Range* r : {&kR134a, &kWater}) {
    SCOPED_TRACE(r->fluid);
    const CellMiss miss = worstInTheCriticalCell(*r, bicubic(*r));
    EXPECT_LT(miss.T, 0.1);
    EXPECT_LT(miss.d, 1e-3);
    EXPECT_LT(miss.cp, 5e-3);
  }
}

// Between the states next to the dome, where the cells around the critical
// pressure keep their grid's own patches, and those further out the answers
// change over smoothly: T keeps rising with h on every line of constant p
// through the cells (a blend over too narrow a band made it fall near water's
// critical point, where dT/dh is small), and a (p,T) state gives back its T
// from the h it found.
TEST_F(Tables, BicubicCellOfTheCriticalPressureStaysMonotoneAndInvertible) {
  for (const Range* r : {&kR134a, &kWater}) {
    SCOPED_TRACE(r->fluid);
    TableObject table(bicubic(*r)), pT(bicubic(*r)), source(r->fluid);
    const CriticalCell cell = criticalCellOf(*r, source.get());
    const double range = r->hMax - r->hMin;
    // The cell below swings too and is interpolated the same way.
    const double pBelow = cell.pLow * cell.pLow / cell.pHigh;
    int falls = 0, misses = 0;
    for (int i = 1; i < 24; ++i) {
      if (i == 12) continue;
      const double p = i < 12 ? pBelow + i * (cell.pLow - pBelow) / 12
                              : cell.pLow + (i - 12) * (cell.pHigh - cell.pLow) / 12;
      double previous = -1;
      for (int j = 0; j <= 4000; ++j) {
        const double h = r->hMin + range / 79 + j * (range - 2 * range / 79) / 4000;
        const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get());
        if (T < previous - 1e-7 && falls++ < 3)
          ADD_FAILURE() << "T falls with h at p=" << p << " h=" << h << ": " << previous << " -> " << T;
        previous = T;
        if (j % 40 != 0) continue;
        int phase;
        Korvella_VLEFluid_Cached_phase_phxi(p, h, nullptr, table.get(), &phase);
        if (phase == 2) continue;
        const double hBack = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, pT.get());
        const double TBack = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, hBack, nullptr, table.get());
        if (!(std::fabs(TBack - T) < 1e-6) && misses++ < 3)
          ADD_FAILURE() << "(p,T) at p=" << p << " T=" << T << " gave h=" << hBack << " with T=" << TBack;
      }
    }
    EXPECT_EQ(falls, 0);
    EXPECT_EQ(misses, 0);
  }
}

// The cross derivatives at the grid's corners came from difference quotients
// that follow the table's saturation spline, whose end slope differs from the
// source's dew line by a few per cent: at water's lowest row they stepped
// into the dome and came out a thousand times too large, and the error rang
// through the first rows, T off by 3.5 K next to the dew line at 11 kPa and
// falling with h there, so that a (p,T) state of that vapour came back
// liquid. Against the equation of state the table was sampled from.
TEST_F(Tables, BicubicTablesFollowTheDewLineInTheirFirstRows) {
  TableObject table(bicubic(kWater)), pT(bicubic(kWater)), source(kWater.fluid);
  double worst = 0;
  for (double p : {11e3, 13e3, 14.5e3, 16.8e3, 20e3}) {
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, source.get(), &dl, &hl, &pl, &sl, &Tl, &dv,
                                               &hv, &pv, &sv, &Tv);
    for (double above : {2e3, 5e3, 10e3, 20e3, 40e3}) {
      const double h = hv + above;
      const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get());
      worst = std::fmax(worst, std::fabs(T - Korvella_VLEFluidObjectFunctions_temperature_phxi(
                                                 p, h, nullptr, source.get())));
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, pT.get()), h, 1.0)
          << "p=" << p << " h=" << h;
    }
  }
  EXPECT_LT(worst, 0.05);
}

// A spline table keeps its critical point through its file where the
// critical pressure lies in the grid's last cell or the grid ends a hair
// below it. The grid was stretched to the pressure the search had bent into
// the outer cell, so the knot meant to lie just above R134a's critical
// pressure lay at 3.82 MPa and the loaded table answered 371.1 K there as its
// critical point; and the loader read the critical state at the last row
// through that bend (370.7 K where the equation gives 374.18 K).
TEST_F(Tables, SplineTablesKeepTheirCriticalPointThroughTheirFile) {
  TableObject source("R134a");
  const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, source.get());
  const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, source.get());
  const struct {
    const char *P, *file;
  } cases[] = {{"P=[1e5, 4.1e6, 20]", "lastcell.dat"}, {"P=[1e5, 4.0566e6, 20]", "endsatpc.dat"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.P);
    const std::string name = std::string("INTERPOLATION.CREATESPLINE(") + k.P +
                             ", H=[1.3e5, 4.6e5, 40], NSTEPSAT=200, MEDIUMNAME=R134a, FILENAME=\"" +
                             k.file + "\")";
    double made[5], read[5];
    {
      const TableObject table(name);
      ASSERT_NE(table.get(), nullptr);
      Korvella_VLEFluid_criticalDataRecord_xi(nullptr, table.get(), made, made + 1, made + 2,
                                              made + 3, made + 4);
    }
    const TableObject loaded(std::string("INTERPOLATION.LOADSPLINE(FILENAME=\"") + k.file + "\")");
    ASSERT_NE(loaded.get(), nullptr);
    Korvella_VLEFluid_criticalDataRecord_xi(nullptr, loaded.get(), read, read + 1, read + 2,
                                            read + 3, read + 4);
    EXPECT_NEAR(made[4], Tc, 0.01);
    EXPECT_NEAR(read[4], Tc, 0.05);
    EXPECT_NEAR(read[2], pc, 1e-4 * pc);
    EXPECT_NEAR(read[0], made[0], 0.03 * made[0]);
  }
}

// Between the critical point a saturation table ends in and the equation's
// own (above it for R134a, methanol and ammonia) a source refuses its (p,h)
// states to a host. Tables whose rows and critical sampling lie there are
// built all the same and silently (their builders once reported each refused
// sample to the table's host), and keep to the source's (p,T) states clear
// of the critical region.
TEST_F(Tables, TablesOverAnEquationsOwnCriticalRegionAreBuilt) {
  const struct {
    const char* medium;
    double above;  // the last row, p / pc - 1, in the band where states are refused
  } sources[] = {{"R134a", 3e-4}, {"Methanol", 1e-2}, {"Ammonia", 1e-3}};
  for (const auto& k : sources) {
    TableObject source(k.medium);
    ASSERT_NE(source.get(), nullptr) << k.medium;
    void* o = source.get();
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o);
    const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o);
    const double pLow = 0.1 * pc, pHigh = pc * (1 + k.above);
    const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(pLow, nullptr, o);
    const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(pLow, nullptr, o);
    const double hHigh =
        Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(pHigh, 1.2 * Tc, nullptr, o);
    char grid[200];
    std::snprintf(grid, sizeof grid, "P=[%.17g, %.17g, 20], H=[%.17g, %.17g, 60]", pLow, pHigh,
                  hl - 0.1 * (hv - hl), hHigh);
    // States off the lines and away from the critical point: a liquid and
    // a vapour at half the critical pressure. (A bicubic grid's patches next
    // to a last row on such source states swing by tens of kelvin, as they
    // did before those states were refused.)
    const double p = 0.5 * pc;
    const double Tsat = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, o);
    const double states[2][2] = {{p, Tsat - 20}, {p, Tsat + 20}};
    for (const std::string kind : {"CREATESPLINE", "CREATEBICUBICSPLINE", "CREATELINEAR"}) {
      const std::string name = "INTERPOLATION." + kind + "(" + grid +
                               (kind == "CREATELINEAR" ? "" : ", NSTEPSAT=200") +
                               ", MEDIUMNAME=" + k.medium + ")";
      SCOPED_TRACE(name);
      RecordingContext host;
      TableObject table(name, host);
      ASSERT_NE(table.get(), nullptr);
      // The builder's sampling of those states is no host's business.
      EXPECT_FALSE(textsContain(host.take(), "dp/drho"));
      for (const auto& x : states) {
        const double h =
            Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(x[0], x[1], nullptr, o);
        EXPECT_NEAR(
            Korvella_VLEFluidObjectFunctions_temperature_phxi(x[0], h, nullptr, table.get()),
            x[1], 0.5)
            << x[0] << " Pa, " << x[1] << " K";
      }
    }
  }
}

}  // namespace
}  // namespace korvella::test
