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
// answer; guess as there). Where the stretch's cell start (-1: none) or a
// neighbour brackets the target, the root is settled there: a guided row
// brackets it in one cell alone, so it is solveRow's root to rounding.
template <class RowT>
spline::RowRoot rowRoot(const RowT& row, double target, const spline::RowStretch& stretch,
                        int guess = -1, int start = -1) {
  double a[4];
  if (start >= stretch.jLo && start <= stretch.jHi && row.cubic(start, a)) {
    double f0 = a[0] - target, f1 = (((a[3] + a[2]) + a[1]) + a[0]) - target;
    const int next = f0 >= 0.0 ? start - 1 : start + 1;
    if (!(f0 < 0.0 && f1 > 0.0) && next >= stretch.jLo && next <= stretch.jHi &&
        row.cubic(next, a)) {
      start = next;
      f0 = a[0] - target;
      f1 = (((a[3] + a[2]) + a[1]) + a[0]) - target;
    }
    if (f0 < 0.0 && f1 > 0.0)
      return {start, spline::rootInCell(a, target, 0.0, 1.0, f0, f1), true, false};
  }
  return spline::solveRow(row, target, stretch, guess);
}

}  // namespace Korvella::bicubic
