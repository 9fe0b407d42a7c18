// The root search along one row of bicubic cells, in both layouts the tables
// hold it in (cells reached by pointer, and cells side by side with their
// lower-edge sums apart).
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace korvella::test
