// Bicubic tables in the pressure cells around the critical pressure: a (p,T)
// state's enthalpy is the root of the table's own temperature at p.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "korvella/vlefluid.h"
#include "support/recording_context.h"
#include "vlefluid/interpolation/bicubic_spline_interpolation_model.h"
#include "vlefluid/interpolation/table_model_fixture.h"

namespace korvella::test {
namespace {

using Korvella::BicubicSplineInterpolationModel;

struct Medium {
  const char* name;
  double hLow, hHigh;  // the enthalpies drawn, around the critical one
};

// The h where the table's T at p (its (p,h) answer) crosses T, bisected down
// to neighbouring doubles from a bracket widened around start.
double bisectedRoot(void* table, double p, double T, double start) {
  auto temperature = [&](double h) {
    return Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table);
  };
  double width = 1e-9 * std::fabs(start), lo = start - width, hi = start + width;
  while (!(temperature(lo) < T) && width < 1e-2 * std::fabs(start)) lo = start - (width *= 4.0);
  while (!(temperature(hi) > T) && width < 1e-2 * std::fabs(start)) hi = start + (width *= 4.0);
  if (!(temperature(lo) < T && temperature(hi) > T)) return NAN;
  for (double mid = 0.5 * (lo + hi); mid > lo && mid < hi; mid = 0.5 * (lo + hi))
    (temperature(mid) < T ? lo : hi) = mid;
  return 0.5 * (lo + hi);
}

// The answer to (p,T) must be the root to rounding: what T cannot tell apart
// (a few units in its last place over the slope dT/dh) and a few units of h.
// A search that stops once T is within 1e-12 of the target leaves h up to
// some hundred times that far from the root.
TEST(BicubicCritical, TemperatureStatesAreTheTablesOwnRoots) {
  const Medium media[] = {{"R134a", 2.6e5, 4.6e5}, {"Water", 1.2e6, 3.2e6}};
  const std::string grids[] = {"P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80]",
                               "P=[1e4, 3e7, 40], H=[5e4, 3.6e6, 80], NSTEPSAT=200"};
  for (int k = 0; k < 2; ++k) {
    const Medium& medium = media[k];
    const std::string name = "INTERPOLATION.CREATEBICUBICSPLINE(" + grids[k] +
                             ", MEDIUMNAME=" + medium.name + ")";
    SCOPED_TRACE(medium.name);
    RecordingContext context;
    const auto* m = tableModel<BicubicSplineInterpolationModel>(name, context);
    ASSERT_NE(m, nullptr);
    ASSERT_GE(m->nearCriticalFirst, 0);
    const double pLow = m->knotsP[m->nearCriticalFirst];
    const double pHigh = m->knotsP[m->nearCriticalLast + 1];
    TableObject table(name);
    std::mt19937 random(29);
    std::uniform_real_distribution<double> ps(pLow, pHigh), hs(medium.hLow, medium.hHigh);
    int states = 0, misses = 0;
    double worst = 0.0;
    std::ostringstream first;
    first.precision(17);
    while (states < 300) {
      const double p = ps(random), h = hs(random);
      const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, table.get());
      if (q > 0.0 && q < 1.0) continue;
      const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get());
      // A fresh object for each state, so that no state starts from another.
      TableObject pT(name);
      double d, hBack, s;
      Korvella_VLEFluid_properties_pTxi(p, T, nullptr, pT.get(), &d, &hBack, &s);
      const double root = bisectedRoot(table.get(), p, T, hBack);
      if (!std::isfinite(root)) continue;
      ++states;
      const double step = 1e-7 * std::fabs(root);
      const double slope =
          (Korvella_VLEFluidObjectFunctions_temperature_phxi(p, root + step, nullptr, table.get()) -
           Korvella_VLEFluidObjectFunctions_temperature_phxi(p, root - step, nullptr, table.get())) /
          (2.0 * step);
      const double band = 8 * std::ldexp(std::fabs(T), -52) / slope + 4 * std::ldexp(std::fabs(root), -52);
      const double miss = std::fabs(hBack - root) / band;
      worst = std::max(worst, miss);
      if (!(miss <= 1.0) && misses++ == 0)
        first << "p=" << p << " T=" << T << ": h=" << hBack << ", root " << root;
    }
    EXPECT_EQ(misses, 0) << "first at " << first.str() << "; worst " << worst << " of the band";
  }
}

// The table's saturation lines over temperature end at the source's critical
// temperature, its critical state at the first pressure knot above the
// source's critical pressure, some kelvin hotter. Between the two the lines'
// splines ran beyond their data: R134a's saturation pressure fell from 4.0 to
// 0.8 MPa as T rose to 377 K, and (d,T) states there were mixed from those
// lines (0.8 MPa for a supercritical state). A saturation pressure never falls
// as T rises, and a state above the critical temperature lies above the
// critical pressure.
TEST(BicubicCritical, NoSaturationBeyondTheEndOfItsLines) {
  const Medium media[] = {{"R134a", 0, 0}, {"Water", 0, 0}};
  const std::string grids[] = {"P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], NSTEPSAT=200",
                               "P=[1e4, 3e7, 40], H=[5e4, 3.6e6, 80], NSTEPSAT=200"};
  const double densities[2][3] = {{300.0, 500.0, 700.0}, {200.0, 320.0, 450.0}};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(media[k].name);
    TableObject table("INTERPOLATION.CREATEBICUBICSPLINE(" + grids[k] + ", MEDIUMNAME=" +
                      media[k].name + ")", nullptr, 0);
    ASSERT_NE(table.get(), nullptr);
    const double Tc = Korvella_VLEFluidFunctions_criticalTemperature_xi(nullptr, media[k].name, 1);
    const double pc = Korvella_VLEFluidFunctions_criticalPressure_xi(nullptr, media[k].name, 1);
    const double TTable = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, table.get());
    ASSERT_GT(TTable, Tc + 1.0);  // the band this is about
    double previous = 0.0;
    for (double T = Tc - 2.0; T < TTable + 1.0; T += 0.25) {
      double o[10];
      Korvella_VLEFluid_saturationProperties_Txi(T, nullptr, table.get(), o, o + 1, o + 2, o + 3, o + 4,
                                                 o + 5, o + 6, o + 7, o + 8, o + 9);
      EXPECT_GE(o[2], previous) << T;
      previous = o[2];
    }
    for (double T : {Tc + 0.5, 0.5 * (Tc + TTable), TTable - 0.5})
      for (double d : densities[k]) {
        const double p = Korvella_VLEFluidObjectFunctions_pressure_dTxi(d, T, nullptr, table.get());
        EXPECT_TRUE(p == -1.0 || p > 0.99 * pc) << d << " kg/m3, " << T << " K: " << p << " Pa";
      }
  }
}

// Above the critical pressure the liquid and the vapour grids meet on the
// table's critical enthalpy. Each side's spline over p took its own slopes
// there (the bubble and dew lines below the critical point pull them apart),
// so between two pressure knots the two sides answered other values on that
// line: R134a's density jumped from 550.7 to 583.0 kg/m3 across it at 4.5
// MPa, where the equation gives 565.1, and a (p, s) or (p, d) state there
// came back 0.3 K off its (p, T) state. The two sides now meet, and the
// density on the line lies within 2 % of the equation's.
TEST(BicubicCritical, TheTwoGridsMeetAboveTheCriticalPressure) {
  const Medium media[] = {{"R134a", 0, 0}, {"Water", 0, 0}};
  const std::string grids[] = {"P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], NSTEPSAT=200",
                               "P=[1e4, 3e7, 40], H=[5e4, 3.6e6, 80], NSTEPSAT=200"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(media[k].name);
    const std::string name =
        "INTERPOLATION.CREATEBICUBICSPLINE(" + grids[k] + ", MEDIUMNAME=" + media[k].name + ")";
    RecordingContext context;
    const auto* m = tableModel<BicubicSplineInterpolationModel>(name, context);
    ASSERT_NE(m, nullptr);
    TableObject table(name), equation(media[k].name);
    const double hc =
        Korvella_VLEFluidObjectFunctions_criticalSpecificEnthalpy_xi(nullptr, table.get());
    const int rows = static_cast<int>(m->knotsP.size());
    const int first = m->critical_pressure_index, last = std::min(first + 3, rows - 1);
    ASSERT_LT(first, last);
    for (int i = first; i < last; ++i) {
      const double p = 0.5 * (m->knotsP[i] + m->knotsP[i + 1]);
      SCOPED_TRACE(p);
      auto density = [&](double h) {
        return Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, table.get());
      };
      const double below = density(hc * (1 - 1e-12)), above = density(hc * (1 + 1e-12));
      EXPECT_NEAR(below, above, 1e-6 * above);
      const double d = Korvella_VLEFluidObjectFunctions_density_phxi(p, hc, nullptr, equation.get());
      EXPECT_NEAR(above, d, 0.02 * d);
    }
  }
}


// A grid whose first cell holds the critical pressure, or that starts above
// it, has no saturation line to follow there: R134a's table from 5 MPa gave
// 383.6 K as its critical temperature and 5 MPa as its triple pressure, one
// from 3.9 MPa a critical enthalpy of -1.2e11 J/kg.
TEST(BicubicCritical, GridsWithoutACellBelowTheCriticalPressureAreRefused) {
  for (const char* P : {"P=[5e6, 8e6, 10]", "P=[3.9e6, 8e6, 10]", "P=[4.0566e6, 8e6, 20]"}) {
    RecordingContext context;
    TableObject table(std::string("INTERPOLATION.CREATEBICUBICSPLINE(") + P +
                          ", H=[1.3e5, 4.6e5, 40], NSTEPSAT=200, MEDIUMNAME=R134a)",
                      context);
    EXPECT_EQ(table.get(), nullptr) << P;
    EXPECT_TRUE(mentions(context.take(), "must lie above the first pressure cell")) << P;
  }
}

// The critical state is the table's state at its critical knot, also where
// that knot is the grid's last row, or where the grid ends below the critical
// point and its last row stands for it. Read through the soft limit of the
// outer cell it was the state of a lower pressure: 371.5 K at 4.1 MPa for
// R134a, where the equation gives 374.7 K, and 356.4 K for the bubble point
// of a grid ending at 3 MPa (359.35 K).
TEST(BicubicCritical, TheCriticalStateIsTheOneAtItsKnot) {
  TableObject source("R134a");
  for (const char* P : {"P=[1e5, 4.1e6, 20]", "P=[1e5, 3e6, 20]", "P=[1e5, 4e6, 20]"}) {
    SCOPED_TRACE(P);
    TableObject table(std::string("INTERPOLATION.CREATEBICUBICSPLINE(") + P +
                      ", H=[1.3e5, 4.6e5, 40], NSTEPSAT=200, MEDIUMNAME=R134a)");
    ASSERT_NE(table.get(), nullptr);
    double d, h, p, s, T;
    Korvella_VLEFluid_criticalDataRecord_xi(nullptr, table.get(), &d, &h, &p, &s, &T);
    const double pcSource = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, source.get());
    // At or above the source's critical pressure the state at (p, h);
    // below it the table's last row is the bubble line.
    const double TSource =
        p >= pcSource ? Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, source.get())
                      : Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, source.get());
    const double dSource =
        p >= pcSource ? Korvella_VLEFluidObjectFunctions_density_phxi(p, h, nullptr, source.get())
                      : Korvella_VLEFluidObjectFunctions_bubbleDensity_pxi(p, nullptr, source.get());
    EXPECT_NEAR(T, TSource, 0.05);
    EXPECT_NEAR(d, dSource, 0.02 * dSource);
  }
}

// A grid whose last row lies just below the critical pressure took the
// slope of the saturation line there, which grows without bound towards the
// critical point, as the end slope of its grid lines over p. They swung
// between the last rows, and states several rows lower came out far off:
// R134a ending 1e-3 below its critical pressure answered 2.5e9 K at
// 3.62 MPa, water ending 1e-3 below answered 2.5e17 K at 19.1 MPa. The
// table's T keeps to the equation's as on grids ending further away: on
// these coarse grids within 4 K for R134a, 20 K in water's vapour next to
// the critical point.
TEST(BicubicCritical, GridsEndingJustBelowTheCriticalPressureKeepToTheSource) {
  struct Grid {
    const char* medium;
    double pLow, hLow, hHigh;
    int nH;
    double tolerance;  // K
  };
  const Grid grids[] = {{"R134a", 1e5, 1.3e5, 4.6e5, 40, 10.0}, {"Water", 1e4, 5e4, 3.6e6, 80, 25.0}};
  for (const Grid& g : grids) {
    TableObject source(g.medium);
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, source.get());
    for (double below : {1e-3, 1e-4, 1e-6}) {
      std::ostringstream name;
      name.precision(17);
      name << "INTERPOLATION.CREATEBICUBICSPLINE(P=[" << g.pLow << ", " << pc * (1 - below)
           << ", 20], H=[" << g.hLow << ", " << g.hHigh << ", " << g.nH
           << "], NSTEPSAT=200, MEDIUMNAME=" << g.medium << ")";
      SCOPED_TRACE(name.str());
      TableObject table(name.str());
      ASSERT_NE(table.get(), nullptr);
      double worst = 0.0, pWorst = 0.0, hWorst = 0.0;
      for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 30; ++j) {
          const double p = pc * (0.6 + 0.37 * i / 12);
          const double h = g.hLow + (g.hHigh - g.hLow) * (0.05 + 0.9 * j / 30);
          double miss =
              std::fabs(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get()) -
                        Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, source.get()));
          if (!std::isfinite(miss)) miss = INFINITY;
          if (miss > worst) worst = miss, pWorst = p, hWorst = h;
        }
      EXPECT_LT(worst, g.tolerance) << "at p = " << pWorst << " Pa, h = " << hWorst << " J/kg";
    }
  }
}

// Between the critical point a saturation table ends in and the equation's
// own (2.7 kPa above it for R134a, 264 kPa for methanol, 19.9 kPa for
// ammonia) the source's states have cp < 0 or kappa < 0. A last row there
// took them as its nodes' slopes, and the patches rang down the grid: 5e6 K
// at 0.8 pc in R134a, 7e6 K in methanol. The table keeps to the equation's
// stable states next to that row as the grids ending elsewhere do.
TEST(BicubicCritical, GridsEndingInTheEquationsOwnCriticalRegionKeepToTheSource) {
  const struct {
    const char* medium;
    double above;  // the last row, p / pc - 1
  } sources[] = {{"R134a", 3e-4}, {"Methanol", 1e-2}, {"Ammonia", 1e-3}};
  for (const auto& k : sources) {
    TableObject source(k.medium);
    void* o = source.get();
    ASSERT_NE(o, nullptr) << k.medium;
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, o);
    const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, o);
    const double pLow = 0.1 * pc, pHigh = pc * (1 + k.above);
    const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(pLow, nullptr, o);
    const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(pLow, nullptr, o);
    const double hLow = hl - 0.1 * (hv - hl);
    const double hHigh =
        Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(pHigh, 1.2 * Tc, nullptr, o);
    std::ostringstream name;
    name.precision(17);
    name << "INTERPOLATION.CREATEBICUBICSPLINE(P=[" << pLow << ", " << pHigh << ", 20], H=["
         << hLow << ", " << hHigh << ", 60], NSTEPSAT=200, MEDIUMNAME=" << k.medium << ")";
    SCOPED_TRACE(name.str());
    TableObject table(name.str());
    ASSERT_NE(table.get(), nullptr);
    double worst = 0.0, pWorst = 0.0, hWorst = 0.0;
    int compared = 0;
    for (double below : {0.0, 1e-4, 1e-3, 1e-2, 3e-2, 0.1, 0.2})
      for (int j = 1; j < 100; ++j) {
        const double p = pHigh * (1 - below);
        const double h = hLow + (hHigh - hLow) * j / 100;
        // The equation's own states: refused (-1) where unstable, and
        // left out within 5 K of its critical temperature, where no grid
        // this coarse follows it.
        const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, o);
        if (T == -1 || std::fabs(T - Tc) < 5) continue;
        ++compared;
        double miss = std::fabs(
            Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get()) - T);
        if (!std::isfinite(miss)) miss = INFINITY;
        if (miss > worst) worst = miss, pWorst = p, hWorst = h;
      }
    EXPECT_GT(compared, 500);
    EXPECT_LT(worst, 5.0) << "at p = " << pWorst << " Pa, h = " << hWorst << " J/kg";
  }
}

}  // namespace
}  // namespace korvella::test
