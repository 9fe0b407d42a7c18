// The root of a bicubic table's temperature along a pressure row: both the
// clear states' steps and the general inversion take it from here, so that a
// state's enthalpy does not depend on which of them computed it.
#pragma once

#include "vlefluid/interpolation/spline_row.h"

namespace Korvella::bicubic {

// A row read negated: a liquid row's temperature falls along it, and the
// stretch's bounds and guide hold for rows that rise. Negation is exact, so
// the search takes the same steps to the same root.
template <class RowT>
struct Negated : RowT {
  using RowT::RowT;
  bool cubic(int j, double* a) const {
    if (!RowT::cubic(j, a)) return false;
    for (int l = 0; l < 4; ++l) a[l] = -a[l];
    return true;
  }
  double edge(int j) const { return -RowT::edge(j); }
};

// Where the row takes target in the given stretch (spline::solveRow's
// answer), the cell of a target between the stretch's bounds in a guided row
// from its guide, settled against the edges, and the root in it without the
// step that would only confirm it (spline::rootInCell's settled end: it moves
// u by a few units in the last place at most); other targets and rows as
// spline::solveRow finds them.
template <class RowT>
spline::RowRoot rowRoot(const RowT& row, double target, const spline::RowStretch& stretch) {
  const int jLo = stretch.jLo, jHi = stretch.jHi;
  if (!(stretch.guide && target > stretch.loMax && target < stretch.hiMin))
    return spline::solveRow(row, target, stretch);
  const int k = spline::guideCell(*stretch.guide, target, stretch.guide->first);
  const int j = spline::walkToCell(row, target, jLo, jHi, k < jLo ? jLo : (k > jHi ? jHi : k), true);
  if (j < 0) return spline::solveRow(row, target, stretch);
  if constexpr (requires { row.chosen(j); }) row.chosen(j);
  double a[4];
  if (!row.cubic(j, a)) return {jLo, stretch.uLo, false, false};
  const double ua = j == jLo ? stretch.uLo : 0.0, ub = j == jHi ? stretch.uHi : 1.0;
  const double fa = spline::cubicAt(a, ua) - target, fb = spline::cubicAt(a, ub) - target;
  if (fa == 0.0) return {j, ua, true, false};
  if (fb == 0.0) return {j, ub, true, false};
  return {j, spline::rootInCell(a, target, ua, ub, fa, fb, true), true, false};
}

}  // namespace Korvella::bicubic
