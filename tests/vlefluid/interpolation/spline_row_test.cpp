// The root search along one row of bicubic cells, in both layouts the tables
// hold it in (cells reached by pointer, and cells side by side with their
// lower-edge sums apart).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "vlefluid/interpolation/spline_row.h"

namespace korvella::test {
namespace {

using Korvella::spline::FlatRow;
using Korvella::spline::Row;
using Korvella::spline::RowRoot;

// One pressure row of five cells over h = 0 .. 5 whose value is 10 h
// (a0 = 10 j, a1 = 10 in the cell's own u), taken at the row's lower
// pressure; a cell in missing has no patch.
struct LinearRow {
  static constexpr int kCells = 5;
  double knotsP[2] = {0.0, 1.0};
  double knotsH[kCells + 1] = {0, 1, 2, 3, 4, 5};
  double coefficients[kCells][4][4] = {};
  double* rows[kCells][4];
  double** cellPointers[kCells];
  double*** row = cellPointers;
  std::vector<double> block, edges;
  std::vector<unsigned short> mask;

  explicit LinearRow(int missing = -1)
      : block(16 * kCells, 0.0), edges(4 * kCells, std::nan("")), mask(kCells, 0) {
    for (int j = 0; j < kCells; ++j) {
      coefficients[j][0][0] = 10.0 * j;
      coefficients[j][0][1] = 10.0;
      for (int k = 0; k < 4; ++k) rows[j][k] = coefficients[j][k];
      cellPointers[j] = j == missing ? nullptr : rows[j];
      if (j == missing) continue;
      mask[j] = 1;
      for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < 4; ++l) block[16 * j + 4 * k + l] = coefficients[j][k][l];
        edges[4 * j + k] = coefficients[j][k][0];
      }
    }
  }
  Row pointers() { return Row(&row, 0, knotsP, 0.0, knotsH, kCells + 1, 1.0); }
  FlatRow flat() const {
    return FlatRow(block.data(), edges.data(), mask.data(), 16, 0, knotsP, 0.0, knotsH,
                   kCells + 1, 1.0);
  }
};

struct Case {
  const char* what;
  int missing;
  double target, hLo, hHi;
  bool found, atHigh;
  double h;  // where the row takes the target, or the end it falls back on
};

// Roots in the first, a middle and the last cell, with the stretch starting
// on a knot and inside a cell; targets beyond either end; a missing end
// cell, also where the other end takes the target exactly.
const Case kCases[] = {
    {"middle cell, stretch on knots", -1, 23.0, 0.0, 5.0, true, false, 2.3},
    {"first cell, stretch starts inside it", -1, 7.0, 0.5, 3.5, true, false, 0.7},
    {"first cell, stretch starts on its edge", -1, 7.0, 0.0, 3.5, true, false, 0.7},
    {"last cell, stretch ends inside it", -1, 32.0, 0.5, 3.5, true, false, 3.2},
    {"on the low end", -1, 10.0, 1.0, 4.0, true, false, 1.0},
    {"below the stretch", -1, -5.0, 0.0, 5.0, false, false, 0.0},
    {"above the stretch", -1, 47.0, 0.5, 4.5, false, true, 4.5},
    {"missing low end cell", 0, 23.0, 0.0, 5.0, false, false, 0.0},
    {"missing low end cell, target at the high end", 0, 50.0, 0.0, 5.0, false, false, 0.0},
    {"missing high end cell", 4, 23.0, 0.0, 5.0, false, false, 0.0},
};

template <class RowT>
void expectCase(const RowT& along, const Case& c) {
  const int n = LinearRow::kCells + 1;
  const RowRoot root =
      Korvella::spline::solveRow(along, c.target, c.hLo, c.hHi, 0, n - 2);
  EXPECT_EQ(root.found, c.found);
  EXPECT_EQ(root.atHigh, c.atHigh);
  EXPECT_NEAR(along.at(root.j, root.u), c.h, 1e-12);
}

TEST(SplineRow, BothLayoutsFindTheRootOrTheNearerEndOfALinearRow) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    LinearRow cells(c.missing);
    expectCase(cells.pointers(), c);
    expectCase(cells.flat(), c);
  }
}

// Edges of one row along t, four coefficients per cell, read as a row is.
struct EdgeRow {
  const double* edges;
  double t;
  double edge(int k) const { return Korvella::spline::edgeAt(edges + 4 * k, t); }
};

// A guide is kept only for edges that rise at every pressure of the row, and
// from its cell the walk along the edges reaches the cell that brackets the
// target; edges that rise at both ends of the row but fall between, or one
// that is missing, keep none.
TEST(SplineRowGuide, KeptOnlyForRisingEdgesAndLeadsToTheBracketingCell) {
  const int cells = 30;
  std::vector<double> edges(4 * cells);
  for (int k = 0; k < cells; ++k) {
    // Steps that widen along the row and shift with the pressure.
    const double base = 250.0 + 2.0 * k + 0.04 * k * k;
    const double e[4] = {base, 3.0 + 0.1 * k, -0.5, 0.2};
    for (int c = 0; c < 4; ++c) edges[4 * k + c] = e[c];
  }
  Korvella::spline::RowGuide guide;
  const int jLo = 2, jHi = 26;
  ASSERT_TRUE(Korvella::spline::buildRowGuide(edges.data(), jLo, jHi, &guide));
  for (int m = 0; m <= 20; ++m) {
    const EdgeRow row{edges.data(), m / 20.0};
    for (double target = 250.0; target < 340.0; target += 0.37) {
      int expected = jLo;
      while (expected < jHi && row.edge(expected + 1) < target) ++expected;
      const int start = Korvella::spline::guideCell(guide, target, jLo);
      ASSERT_GE(start, jLo);
      ASSERT_LE(start, jHi);
      EXPECT_EQ(Korvella::spline::walkToCell(row, target, jLo, jHi, start, true), expected)
          << "t " << row.t << " T " << target;
    }
  }
  // Cell 10's edge above cell 11's in the middle of the row only.
  std::vector<double> dipping = edges;
  const double* next = &edges[4 * 11];
  const double bump = 1.5 * (Korvella::spline::edgeAt(next, 0.5) -
                             Korvella::spline::edgeAt(&edges[4 * 10], 0.5));
  dipping[4 * 10 + 1] += 4.0 * bump;  // bump * 4 t (1 - t): zero at both ends
  dipping[4 * 10 + 2] -= 4.0 * bump;
  EXPECT_LT(Korvella::spline::edgeAt(&dipping[4 * 10], 0.0), Korvella::spline::edgeAt(next, 0.0));
  EXPECT_LT(Korvella::spline::edgeAt(&dipping[4 * 10], 1.0), Korvella::spline::edgeAt(next, 1.0));
  EXPECT_FALSE(Korvella::spline::buildRowGuide(dipping.data(), jLo, jHi, &guide));
  std::vector<double> missing = edges;
  missing[4 * 20] = std::nan("");
  EXPECT_FALSE(Korvella::spline::buildRowGuide(missing.data(), jLo, jHi, &guide));
  EXPECT_TRUE(Korvella::spline::buildRowGuide(missing.data(), jLo, 19, &guide));
}

// The root of one cell's cubic, against bisection carried out in long double
// down to adjacent doubles: for many random monotone cells (end slopes from
// nearly flat to steep, the bracket the whole cell or a part of it, values
// near 0 and near a temperature's size) the root found lies within the
// rounding of the cubic's double evaluation of that reference, and the cubic
// there reproduces the target to a few units in the last place. A start
// taken as the answer, steps stopped at 1e-10, or a bisection after a step
// of the value's rounding that points past the bracket end the root just
// became (a point 6e-14 away) miss it.
TEST(SplineRowRoot, ReproducesTheTargetOfRandomMonotoneCells) {
  std::mt19937_64 random(84);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto at = [](const double* a, long double u) {
    return ((a[3] * u + a[2]) * u + a[1]) * u + a[0];
  };
  int worse = 0;
  double worst = 0.0;
  for (int n = 0; n < 20000; ++n) {
    // A monotone Hermite cubic over u in [0, 1]: rise r, end slopes alpha r
    // and beta r with alpha^2 + beta^2 <= 9.
    const double base = n % 2 ? 300.0 * unit(random) : unit(random) - 0.5;
    const double rise = std::pow(10.0, -3.0 + 3.5 * unit(random)) * (n % 3 ? 1.0 : -1.0);
    const double angle = 1.5707963267948966 * unit(random);
    const double radius = 3.0 * std::pow(unit(random), 0.3);
    const double alpha = std::fmax(1e-3, radius * std::cos(angle));
    const double beta = std::fmax(1e-3, radius * std::sin(angle));
    const double d0 = alpha * rise, d1 = beta * rise;
    const double a[4] = {base, d0, 3.0 * rise - 2.0 * d0 - d1, d0 + d1 - 2.0 * rise};
    double ua = 0.0, ub = 1.0;
    if (n % 4 == 1) ua = 0.5 * unit(random);
    if (n % 4 == 2) ub = 0.5 + 0.5 * unit(random);
    const double fromA = Korvella::spline::cubicAt(a, ua), fromB = Korvella::spline::cubicAt(a, ub);
    const double target = fromA + (fromB - fromA) * (0.001 + 0.998 * unit(random));
    const double fa = fromA - target, fb = fromB - target;
    if (!(fa != 0.0 && fb != 0.0 && (fa < 0.0) != (fb < 0.0))) continue;
    const double u = Korvella::spline::rootInCell(a, target, ua, ub, fa, fb);
    ASSERT_TRUE(u >= ua && u <= ub) << n;
    // Bisection in long double on the sign of the cubic less the target.
    double lo = ua, hi = ub;
    const bool rising = fb > fa;
    while (std::nextafter(lo, hi) < hi) {
      const double mid = 0.5 * (lo + hi);
      if (mid <= lo || mid >= hi) break;
      ((at(a, mid) - target < 0.0L) == rising ? lo : hi) = mid;
    }
    const double reference = 0.5 * (lo + hi);
    // What rounding of the double sums leaves of the value, over the slope.
    const double size = std::fabs(a[0]) + std::fabs(a[1] * reference) +
                        std::fabs(a[2] * reference * reference) +
                        std::fabs(a[3] * reference * reference * reference);
    const double slope = std::fabs((3.0 * a[3] * reference + 2.0 * a[2]) * reference + a[1]);
    const double allowed = 4.0 * DBL_EPSILON * (size / slope + 1.0);
    const double off = std::fabs(u - reference);
    const double residual = std::fabs(static_cast<double>(at(a, u) - target));
    if (off > allowed || residual > 8.0 * DBL_EPSILON * size) {
      if (!worse++) ADD_FAILURE() << "cell " << n << ": u " << u << ", bisection " << reference;
    }
    worst = std::fmax(worst, off / allowed);
  }
  EXPECT_EQ(worse, 0) << "farthest " << worst << " times the rounding allowed";
}

}  // namespace
}  // namespace korvella::test
