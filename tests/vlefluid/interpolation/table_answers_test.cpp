// What every kind of table owes its host whatever its grid: the answers it
// saved when it is read back, in every file layout; (p,T) states on the side
// of the table's own saturation line where they lie, finite, and never a
// mixture of a pure medium; no surface tension where no liquid can stand
// beside its vapour.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "support/temp_folder.h"
#include "table_model_fixture.h"

namespace korvella::test {
namespace {

struct Range {
  const char* fluid;
  const char* grid;  // P, H and NSTEPSAT of the spline and bicubic tables
  double pMin, pMax, hMin, hMax;
};
constexpr Range kR134a{
    "R134a", "P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], NSTEPSAT=200", 1e5, 6e6, 1.3e5, 4.6e5};
constexpr Range kWater{"Water", "P=[1e4, 3e7, 40], H=[5e4, 3.6e6, 80], NSTEPSAT=200", 1e4, 3e7, 5e4,
                       3.6e6};

std::string created(const char* kind, const Range& r, const std::string& options = "") {
  return std::string("INTERPOLATION.") + kind + "(" + r.grid + ", MEDIUMNAME=" + r.fluid + options +
         ")";
}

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

// Tabulated tables hold -1 at the nodes of their two-phase gap and in the
// far corners of the cells that reach into it from a saturation line: a
// reader that dropped such cells lost the saturated states of every
// two-phase answer, first after a table was saved a second time.
TEST_F(Tables, EveryKindAndLayoutReadsBackTheAnswersItSaved) {
  const std::string spline = created("CREATESPLINE", kR134a, ", FILENAME=\"s.dat\"");
  const TableObject made(spline);
  ASSERT_NE(made.get(), nullptr);
  for (const char* format : {"", "V6", "V4"}) {
    const std::string file = std::string("s") + format + "again.dat";
    const std::string resave = std::string("INTERPOLATION.LOADSPLINE(FILENAME=\"s.dat\", ") +
                               "NEWFILENAME=\"" + file + "\"" +
                               (*format ? std::string(", SAVEFORMAT=") + format : "") + ")";
    const TableObject loaded(resave);
    ASSERT_NE(loaded.get(), nullptr);
    expectSameAnswers(kR134a, spline, resave);
    expectSameAnswers(kR134a, spline, "INTERPOLATION.LOADSPLINE(FILENAME=\"" + file + "\")");
  }
}

// (p,T) within 0.05 K of the table's own liquid and vapour saturation
// temperatures at p, which differ by the table's accuracy: below both the
// answer is liquid, above both vapour, between them one of the saturated
// states, never a mixture and never a value that is not finite.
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
    double d, h, s;
    Korvella_VLEFluid_properties_pTxi(x.p, x.T, nullptr, o.get(), &d, &h, &s);
    const double tol = 1e-9 * (std::fabs(hl) + std::fabs(hv));
    const bool liquid = h <= hl + tol, vapour = h >= hv - tol;
    bool ok =
        std::isfinite(d) && std::isfinite(h) && std::isfinite(s) && d > 0 && (liquid || vapour);
    if (x.T < std::fmin(Tl, Tv)) ok = ok && liquid;
    if (x.T > std::fmax(Tl, Tv)) ok = ok && vapour;
    if (!ok && wrong++ < 5)
      ADD_FAILURE() << "p=" << x.p << " T=" << x.T << ": d=" << d << " h=" << h << " (hl=" << hl
                    << " Tl=" << Tl << ", hv=" << hv << " Tv=" << Tv << ")";
  }
  EXPECT_EQ(wrong, 0) << "of " << states.size() << " states";
}

TEST_F(Tables, PTStatesNearTheTablesOwnSaturationLineKeepToTheirSide) {
  // A state 0.03 K below the water table's liquid saturation temperature,
  // once a mixture of 255 kg/m3.
  expectPTOnItsSide(kWater, created("CREATESPLINE", kWater), {{16.3607e6, 622.26493}});
  expectPTOnItsSide(kR134a, created("CREATESPLINE", kR134a));
  // Once an infinite density: the compiled table had lost the cells along
  // its saturation lines.
  expectPTOnItsSide(kR134a, "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)",
                    {{172391.91, 259.34033438}});
}

// Above the critical point no liquid stands beside its vapour: where the
// equation of state gives no surface tension, no table gives one either
// (they once gave the value at the end of their saturation line).
TEST_F(Tables, NoSurfaceTensionAboveTheCriticalPoint) {
  TableObject source(kR134a.fluid);
  double dc, hc, pc, sc, Tc;
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, source.get(), &dc, &hc, &pc, &sc, &Tc);
  for (const std::string& name :
       {created("CREATESPLINE", kR134a),
        std::string("INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)")}) {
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

}  // namespace
}  // namespace korvella::test
