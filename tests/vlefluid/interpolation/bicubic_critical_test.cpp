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

}  // namespace
}  // namespace korvella::test
