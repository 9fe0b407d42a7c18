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

// The cell a pressure's bits name is the one that holds it, for knots
// equally spaced in ln p (coarse, as tables have them, and fine enough that
// several knots share a slice of the buckets): one rounding step beside every
// knot and at random pressures. On a knot, beyond the knots and for
// pressures that are no positive number the search must answer instead.
TEST(SplineSearch, PressureBucketsNameTheCellThatHoldsThePressure) {
  for (const int n : {40, 400}) {
    std::vector<double> knots(n);
    for (int i = 0; i < n; ++i) knots[i] = 1e4 * std::pow(3000.0, i / (n - 1.0));
    std::vector<unsigned short> storage(Korvella::spline::pressureBucketCount(knots.data(), n));
    ASSERT_FALSE(storage.empty());
    const auto buckets = Korvella::spline::pressureBuckets(knots.data(), n, storage.data());
    auto cellOf = [&](double x, int* cell) {
      *cell = -7;
      return Korvella::spline::bucketCell(buckets, knots.data(), n, x, cell);
    };
    std::vector<double> xs;
    for (double k : knots) xs.insert(xs.end(), {std::nextafter(k, 0.0), std::nextafter(k, 1e300)});
    std::mt19937 random(11);
    std::uniform_real_distribution<double> lnP(std::log(knots[0]), std::log(knots[n - 1]));
    for (int m = 0; m < 2000; ++m) xs.push_back(std::exp(lnP(random)));
    int cell;
    for (double x : xs) {
      if (!(x > knots[0] && x < knots[n - 1])) continue;
      const int expected =
          static_cast<int>(std::upper_bound(knots.begin(), knots.end(), x) - knots.begin()) - 1;
      ASSERT_TRUE(cellOf(x, &cell)) << "n " << n << " x " << x;
      EXPECT_EQ(cell, expected) << "n " << n << " x " << x;
    }
    for (double x : knots) EXPECT_FALSE(cellOf(x, &cell)) << "on the knot " << x;
    for (double x : {std::nextafter(knots[0], 0.0), std::nextafter(knots[n - 1], 1e300), 0.0,
                     -2e5, 1e300, std::nan(""), HUGE_VAL, -HUGE_VAL})
      EXPECT_FALSE(cellOf(x, &cell)) << x;
    EXPECT_EQ(cell, -7);  // left as it was
  }
  // Knots that do not increase have no buckets: every pressure is searched.
  const double flat[] = {1e5, 2e5, 2e5, 3e5};
  EXPECT_EQ(Korvella::spline::pressureBucketCount(flat, 4), 0);
  int cell = 1;
  EXPECT_FALSE(Korvella::spline::bucketCell(Korvella::spline::PressureBuckets{}, flat, 4, 1.5e5,
                                            &cell));
}

}  // namespace
}  // namespace korvella::test
