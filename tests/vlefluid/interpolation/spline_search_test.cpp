// The knot searches of the spline evaluator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "vlefluid/interpolation/spline_search.h"

namespace korvella::test {
namespace {

using Korvella::spline::bisect;
using Korvella::spline::bisectWithin;

// A search told the answers for the ends of a pressure cell finds, for every
// pressure in the cell, the interval that holds it (the last one for
// pressures beyond the last knot), as the search over all knots does: on the
// knots, one rounding step beside them, at the cell's ends and between. The
// saturation knots crowd at both ends (cosine spacing) and stop at the
// critical pressure, below the last cells of the pressure grid.
TEST(SplineSearch, ASearchWithinACellsKnotsFindsTheIntervalOfTheFullSearch) {
  const int n = 200, cells = 40;
  const double pLow = 1e5, pc = 4.06e6, pMax = 6e6;
  std::vector<double> knots(n), grid(cells + 1);
  for (int k = 0; k < n; ++k)
    knots[k] = pLow + (pc - pLow) * 0.5 * (1.0 - std::cos(M_PI * k / (n - 1)));
  for (int i = 0; i <= cells; ++i)
    grid[i] = std::exp(std::log(0.9 * pLow) + i * std::log(pMax / (0.9 * pLow)) / cells);
  std::mt19937 random(5);
  for (int i = 0; i < cells; ++i) {
    const int lo = bisect(knots.data(), n, grid[i], -1);
    const int hi = bisect(knots.data(), n, grid[i + 1], -1);
    std::vector<double> xs = {grid[i], grid[i + 1]};
    for (double k : knots)
      for (double x : {std::nextafter(k, 0.0), k, std::nextafter(k, 1e300)})
        if (x >= grid[i] && x <= grid[i + 1]) xs.push_back(x);
    std::uniform_real_distribution<double> inside(grid[i], grid[i + 1]);
    for (int m = 0; m < 50; ++m) xs.push_back(inside(random));
    for (double x : xs) {
      const auto above = std::upper_bound(knots.begin(), knots.end(), x) - knots.begin();
      const int expected = std::clamp(static_cast<int>(above) - 1, 0, n - 2);
      EXPECT_EQ(bisect(knots.data(), n, x, -1), expected) << "cell " << i << " x " << x;
      EXPECT_EQ(bisectWithin(knots.data(), n, x, -1, lo, hi), expected)
          << "cell " << i << " x " << x;
      // A hint that holds x is taken by both.
      EXPECT_EQ(bisectWithin(knots.data(), n, x, expected, lo, hi),
                bisect(knots.data(), n, x, expected));
    }
  }
}

}  // namespace
}  // namespace korvella::test
