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

}  // namespace
}  // namespace korvella::test
