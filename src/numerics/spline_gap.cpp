/*
 * Prepares bicubic tables y(p, h) whose rows may be split by a two-phase gap between a bubble
 * value hb and a dew value hd. NR_splin2_coefficients_getIndexInformation first works out which
 * rows and columns border the gap. NR_splin2_coefficients_extrapolateMissing then carries the
 * single-phase splines into the gap, replacing y there, and derives the slopes yh, yp and yph.
 * NR_splin2_coefficients recomputes those slopes for changed values or end conditions, using the
 * same index arrays. Rows are numbered by p and columns by h.
 */
#include "numerics/spline_gap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/message.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/splines.h"

namespace {

// Passed in place of an end slope, this asks for a natural end, where the second derivative is
// zero.
constexpr double kNatural = 1e30;
// A saturation point inside a cell is a knot only when it lies less than this
// share of the cell from the cell's reference node.
constexpr double kClose = 0.9;
constexpr const char* kExtrapolate = "NR_splin2_coefficients_extrapolateMissing";

// Validates what the routines index: false for a grid they cannot handle.
bool gridUsable(const double* h, int np, int nh, int dewMaximumRow, const double* hb,
                const double* hd) {
  if (np < 4 || nh < 4 || dewMaximumRow < 0 || dewMaximumRow > np - 1) return false;
  for (int k = 0; k < np; ++k) {
    // Equal values mark a row without a gap, and they need not lie on the grid. A NaN compares
    // unequal, reaches the negated range test below and refuses the grid.
    if (hb[k] == hd[k]) continue;
    for (double x : {hb[k], hd[k]})
      if (!(x >= h[0] && x <= h[nh - 1])) return false;
  }
  return true;
}

// A one-dimensional fit over knots (x, y) with its knot slopes and second
// derivatives; fits with fewer than two knots are not made.
struct Fit {
  // dy and y2 belong to the latest successful fit; clear leaves them, and the next fit resizes
  // them.
  std::vector<double> x, y, dy, y2;
  bool made = false;
  void clear() {
    x.clear();
    y.clear();
    made = false;
  }
  void add(double a, double b) {
    x.push_back(a);
    y.push_back(b);
  }
  int size() const { return static_cast<int>(x.size()); }
  // Knots must have been added in ascending x. start and end are end slopes or kNatural. After a
  // false return, dy and at() must not be used.
  bool make(double start, double end) {
    made = false;
    const int n = size();
    if (n < 2) return false;
    dy.assign(n, 0.0);
    y2.assign(n, 0.0);
    NR_spline_1st_and_2nd(x.data(), y.data(), n, start, end, dy.data(), y2.data());
    made = true;
    return true;
  }
  // The first interval's cubic passes through (xb, yb); natural otherwise.
  bool makeThrough(double xb, double yb) {
    made = false;
    const int n = size();
    if (n < 2) return false;
    dy.assign(n, 0.0);
    y2.assign(n, 0.0);
    NR_spline_newBoundary(x.data(), y.data(), n, xb, yb, kNatural, kNatural, kNatural, dy.data(),
                          y2.data());
    made = true;
    return true;
  }
  // Also called for nodes beyond the outermost knot, which is how the cubic of one side is carried
  // into the gap.
  void at(double a, double* value, double* slope) const {
    double second;
    NR_splint_1st_and_2nd(x.data(), y.data(), y2.data(), size(), value, slope, a, &second);
  }
};

// Knot slopes of a fit over the nodes first..last of row k, written to out[k].
void rowSlopes(const double* h, double** y, int k, int first, int last, double start, double end,
               double** out, std::vector<double>& work) {
  const int n = last - first + 1;
  // A single node has no spline, so its slope in out keeps the value it had.
  if (n < 2) return;
  work.resize(n);
  NR_spline_1st_and_2nd(h + first, y[k] + first, n, start, end, out[k] + first, work.data());
}

// Knot slopes of a fit over the rows first..last of column j, written to out.
void columnSlopes(const double* p, double** y, int j, int first, int last, double start,
                  double end, double** out, std::vector<double>& values, std::vector<double>& dy,
                  std::vector<double>& work) {
  const int n = last - first + 1;
  if (n < 2) return;
  values.resize(n);
  dy.resize(n);
  work.resize(n);
  // y is an array of row pointers, so a column is not contiguous; it is gathered here and its
  // slopes are scattered back below.
  for (int q = 0; q < n; ++q) values[q] = y[first + q][j];
  NR_spline_1st_and_2nd(p + first, values.data(), n, start, end, dy.data(), work.data());
  for (int q = 0; q < n; ++q) out[first + q][j] = dy[q];
}

// Per-column arrays hold row numbers, where -1 stands for no row. Per-row arrays hold column
// numbers that are used directly as subscripts, so -1 is refused there.
bool indicesUsable(int np, int nh, int* const* perColumn, int* const* perRow) {
  for (int a = 0; a < 4; ++a)
    for (int j = 0; j < nh; ++j)
      if (perColumn[a][j] < -1 || perColumn[a][j] > np - 1) return false;
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < np; ++k)
      if (perRow[a][k] < 0 || perRow[a][k] > nh - 1) return false;
  return true;
}

void warnRefused(struct _CallbackFunctions* context) {
  KORVELLA_WARNING(context, kExtrapolate, -2,
                   "Warning during spline generation: the grid, its saturation lines or its "
                   "index arrays cannot be used; no coefficients were built.\n");
}

}  // namespace

// Returns 1 with eight arrays that the caller must release with free, or 0 with all eight pointers
// null. Each array has max(np, nh) entries, although half of them are indexed by row and half by
// column.
int NR_splin2_coefficients_getIndexInformation(const double* p, const double* h, int np, int nh,
                                               int dmr, const double* hb, const double* hd,
                                               const double* pb, const double* pd,
                                               int** upperStartRow, int** lowerEndRow,
                                               int** liquidEndColumn, int** vapourStartColumn,
                                               int** bubbleRowBelow, int** dewRowAbove,
                                               int** bubbleColumn, int** dewColumn) {
  int** all[8] = {upperStartRow,  lowerEndRow, liquidEndColumn, vapourStartColumn,
                  bubbleRowBelow, dewRowAbove, bubbleColumn,    dewColumn};
  for (int** a : all) *a = nullptr;
  if (!gridUsable(h, np, nh, dmr, hb, hd)) return 0;
  const int n = std::max(np, nh);
  for (int** a : all) {
    *a = static_cast<int*>(std::calloc(n, sizeof(int)));
    if (!*a) {
      // The pointers were nulled at the start, so those not yet allocated can be freed harmlessly.
      for (int** b : all) {
        std::free(*b);
        *b = nullptr;
      }
      return 0;
    }
  }
  int* s = *upperStartRow;
  int* e = *lowerEndRow;
  int* I = *liquidEndColumn;
  int* K = *vapourStartColumn;
  int* r = *bubbleRowBelow;
  int* dra = *dewRowAbove;
  int* J = *bubbleColumn;
  int* L = *dewColumn;

  for (int j = 0; j < nh; ++j) {
    int lowest = -1;
    for (int k = 0; k < np && lowest < 0; ++k) {
      bool marks = j == nh - 1 || (j <= nh - 2 && 0 < pb[j + 1] && pb[j + 1] < p[k]);
      if (nh > 3 && j >= 1 && j <= nh - 3) {
        marks = marks || (0 < pb[j - 1] && pb[j - 1] < p[k] && p[k] < pb[j + 1]);
        marks = marks || (k >= 1 && h[j - 1] < hb[k]);
      }
      if (marks) lowest = k;
    }
    // The result is the row below the first marked one: a mark at row 3 gives 2. The last column
    // is marked at row 0 and gets -1, as does a column without a mark.
    s[j] = lowest < 0 ? -1 : lowest - 1;
    // With p = {1, 2, 3, 4} and pb[j] = 2.5 the first row at or above the crossing is 2, so below
    // becomes 1. A crossing at or under p[0] gives -1, and one above the top row leaves 0.
    int below = 0;
    for (int k = 0; k < np; ++k)
      if (pb[j] <= p[k]) {
        below = k - 1;
        break;
      }
    r[j] = below;
    e[j] = -1;
    dra[j] = 0;
    if (j <= nh - 2) {
      for (int i = 1; i < np; ++i) {
        // The last hit wins, giving the first row at or above the next column's dew crossing: p =
        // {1, 2, 3, 4} and pd[j + 1] = 2.5 end with row 2. If this column has a dew crossing and
        // the next has none, the top row is taken instead.
        if (p[i - 1] < pd[j + 1]) e[j] = i;
        if (pd[j] > 0 && pd[j + 1] <= 0 && e[j] == -1) e[j] = np - 1;
        if (p[i - 1] < pd[j]) dra[j] = i;
      }
    }
  }
  if (nh > 3) {
    for (int k = 0; k <= np - 2; ++k) {
      J[k] = I[k] = 0;
      for (int i = 1; i <= nh - 3; ++i) {
        // J[k] ends as the first node at or beyond the bubble value, limited to nh - 3: h = {0,
        // 10, 20, 30, 40} and hb[k] = 15 give 2. I[k] does the same with the row above, so that
        // row k can be filled as far as that row's liquid side reaches.
        if (h[i - 1] < hb[k]) J[k] = i;
        if (h[i - 1] < hb[k + 1]) I[k] = i;
      }
    }
  }
  // Finds the first column, from atLeast on, whose right neighbour lies beyond limit. With h = {0,
  // 10, 20, 30, 40}, limit 25 and atLeast 0 it is column 2. Passing I[k] as atLeast keeps a found
  // vapour column from lying left of the liquid end.
  auto smallest = [&](int from, int to, int atLeast, double limit, int none) {
    for (int j = std::max(from, atLeast); j <= to; ++j)
      if (h[j + 1] > limit) return j;
    return none;
  };
  for (int k = 0; k <= np - 2; ++k) {
    const int Lk = I[k];
    if (k == 0) {
      L[0] = smallest(0, nh - 2, Lk, hd[0], 0);
    } else if (k <= std::min(dmr, np - 2)) {
      // The smaller dew value of the two neighbouring rows lets the vapour side start far enough
      // left for the cells shared with both.
      const double hmin = std::min(hd[k - 1], hd[k + 1]);
      L[k] = smallest(0, nh - 2, Lk, hd[k], 0);
      K[k] = smallest(0, nh - 2, Lk, hmin, 0);
    } else if (nh >= 2) {
      const double hmin = std::min(hd[k - 1], hd[k + 1]);
      L[k] = smallest(1, nh - 2, Lk, hd[k], nh - 1);
      K[k] = smallest(1, nh - 2, Lk, hmin, nh - 1);
    }
  }
  // Row 0 has no row below and the top row none above, so both borrow from their neighbour.
  K[0] = K[1];
  for (int* a : {J, I, K, L}) a[np - 1] = a[np - 2];
  // A table that ends below the critical point has a two-phase gap in its
  // top row too: that row's own bubble and dew columns bound its filling.
  // Taken from the row below, a saturation line that crosses a knot between
  // the two rows leaves a gap node inside the vapour side's spline, whose
  // knots then run backwards.
  if (hb[np - 1] != hd[np - 1] && nh > 3) {
    const int top = np - 1;
    for (int i = 1; i <= nh - 3; ++i)
      if (h[i - 1] < hb[top]) J[top] = i;
    L[top] = dmr >= top ? smallest(0, nh - 2, I[top], hd[top], 0)
                        : smallest(1, nh - 2, I[top], hd[top], nh - 1);
  }
  return 1;
}

// The entries of yh, yp and yph at the segment ends are inputs, used as end slopes; the fits
// rewrite the slopes of the nodes between them. y is not changed. The table must already exist,
// and cells with a null pointer are skipped. Unusable indices return 0 before anything is written.
int NR_splin2_coefficients(const double* p, const double* h, double** y, int np, int nh, int dmr,
                           const double* pb, const double* pd, const int* s, const int* e,
                           const int* I, const int* K, double** yp, double** yh, double** yph,
                           int build, double***** table) {
  if (np < 2 || nh < 2 || dmr < 0 || dmr > np - 1) return 0;
  for (int k = 0; k < np; ++k)
    if (I[k] < 0 || I[k] > nh - 1 || K[k] < 0 || K[k] > nh - 1) return 0;
  for (int j = 0; j < nh; ++j)
    if (s[j] < -1 || s[j] > np - 1 || e[j] < -1 || e[j] > np - 1) return 0;
  // The three work arrays.
  std::vector<double> values(std::max(np, nh) + 3), dy(values.size()), work(values.size());
  for (int k = 0; k < np; ++k) {
    // Equal columns mean that one spline spans the row. Otherwise the two sides are fitted apart,
    // so that the jump between liquid and vapour does not bend either curve.
    if (I[k] == K[k]) {
      rowSlopes(h, y, k, 0, nh - 1, yh[k][0], yh[k][nh - 1], yh, work);
    } else {
      rowSlopes(h, y, k, 0, I[k], yh[k][0], yh[k][I[k]], yh, work);
      rowSlopes(h, y, k, K[k], nh - 1, yh[k][K[k]], yh[k][nh - 1], yh, work);
    }
  }
  for (int j = 0; j < nh; ++j) {
    // A column that meets neither saturation line, or whose lower part reaches row dmr, is fitted
    // in one piece.
    if ((pb[j] < 0 && pd[j] < 0 && s[j] < 0 && e[j] < 0) || e[j] >= dmr) {
      columnSlopes(p, y, j, 0, np - 1, yp[0][j], yp[np - 1][j], yp, values, dy, work);
      continue;
    }
    // Columns left of the top row's liquid end start the upper piece at s[j]; the others start no
    // lower than dmr, the row where the dew line turns.
    const int a = j < I[np - 1] ? std::max(s[j], 0) : std::max(dmr, s[j]);
    columnSlopes(p, y, j, a, np - 1, yp[a][j], yp[np - 1][j], yp, values, dy, work);
    if (e[j] > 0) {
      const int b = std::min(dmr, e[j]);
      columnSlopes(p, y, j, 0, b, yp[0][j], yp[b][j], yp, values, dy, work);
    }
  }
  // The mixed derivatives at the ends of each row segment are end conditions
  // like the first derivatives: a refit varies them at the corners and at
  // the gap.
  for (int k = 0; k < np; ++k) {
    if (I[k] == K[k]) {
      rowSlopes(h, yp, k, 0, nh - 1, yph[k][0], yph[k][nh - 1], yph, work);
    } else {
      rowSlopes(h, yp, k, 0, I[k], yph[k][0], yph[k][I[k]], yph, work);
      rowSlopes(h, yp, k, K[k], nh - 1, yph[k][K[k]], yph[k][nh - 1], yph, work);
    }
  }
  if (build == 1 && table && *table && np > 1 && nh > 1)
    for (int i = 0; i < np - 1; ++i)
      for (int j = 0; j < nh - 1; ++j)
        if ((*table)[i][j])
          NR_bcucof_reordered(y, yp, yh, yph, i, j, p[i + 1] - p[i], h[j + 1] - h[j],
                              (*table)[i][j]);
  return 1;
}

// Works in three passes whose order matters: rows fill gap values of y, columns read them and may
// replace some near the dew line, and the cross derivatives need the finished yp. Refusals come
// before the first write, so y is then unchanged.
int NR_splin2_coefficients_extrapolateMissing(
    const double* p, const double* h, double** y, int np, int nh, int dmr, const double* hb,
    const double* hd, const double* yb, const double* yd, const double* sb, const double* sd,
    const double* pb, const double* pd, const double* ypb, const double* ypd, const double* spb,
    const double* spd, int** upperStartRow, int** lowerEndRow, int** liquidEndColumn,
    int** vapourStartColumn, int** bubbleRowBelow, int** dewRowAbove, int** bubbleColumn,
    int** dewColumn, double** yp, double** yh, double** yph, int build, double***** table,
    struct _CallbackFunctions* context) {
  if (!gridUsable(h, np, nh, dmr, hb, hd) || !*upperStartRow || !*lowerEndRow ||
      !*liquidEndColumn || !*vapourStartColumn || !*bubbleRowBelow || !*dewRowAbove ||
      !*bubbleColumn || !*dewColumn) {
    warnRefused(context);
    return 0;
  }
  int* const perColumn[4] = {*upperStartRow, *lowerEndRow, *bubbleRowBelow, *dewRowAbove};
  int* const perRow[4] = {*liquidEndColumn, *vapourStartColumn, *bubbleColumn, *dewColumn};
  if (!indicesUsable(np, nh, perColumn, perRow)) {
    warnRefused(context);
    return 0;
  }
  const int* s = *upperStartRow;
  const int* e = *lowerEndRow;
  const int* I = *liquidEndColumn;
  const int* K = *vapourStartColumn;
  const int* r = *bubbleRowBelow;
  const int* J = *bubbleColumn;
  const int* L = *dewColumn;
  const bool topGap = hb[np - 1] != hd[np - 1];
  // The bounds test lets callers ask about the row above the top one, which counts as having no
  // gap.
  const auto rowHasGap = [&](int k) { return k >= 0 && k < np && hb[k] != hd[k]; };
  std::vector<double> work;
  Fit fit, bridge;

  // ---- rows ----
  for (int k = 0; k < np; ++k) {
    if (!rowHasGap(k)) {
      rowSlopes(h, y, k, 0, nh - 1, kNatural, kNatural, yh, work);
      continue;
    }
    const int Jk = J[k], Lk = L[k], Ik = I[k], Kk = K[k];
    // The liquid side up to the bubble point.
    fit.clear();
    int nodes = 0;
    double end = kNatural;
    for (int j = 0; j < nh; ++j) {
      const bool liquid = h[j] <= hb[k];
      // When the sides stay apart and the top row has a gap, the last three liquid nodes are left
      // out. With nodes 10 apart from 0 and hb[k] = 55 the knots are 0, 10 and 20, then the bubble
      // point itself.
      const bool knot = liquid && (Ik == Kk || !topGap || j + 3 >= nh || h[j + 3] <= hb[k]);
      if (knot) {
        fit.add(h[j], y[k][j]);
        ++nodes;
        continue;
      }
      const bool close = Ik != Kk && j <= 1
                             ? true
                             : j >= 1 && (h[j] - hb[k]) / (h[j] - h[j - 1]) < kClose;
      if (close) fit.add(hb[k], yb[k]);
      // The saturation slope holds even when the bubble point is no knot. In a cell from 10 to 20,
      // hb[k] = 12 gives a share of 0.8 and a knot; 10.5 gives 0.95 and none, since two knots so
      // close would make the spline swing.
      end = sb[k];
      break;
    }
    if (fit.make(kNatural, end)) {
      if (Ik == Kk) {
        for (int j = 0; j < Jk && j < nodes; ++j) yh[k][j] = fit.dy[j];
        fit.at(h[Jk], &y[k][Jk], &yh[k][Jk]);
      } else {
        for (int q = 0; q < fit.size(); ++q) yh[k][q] = fit.dy[q];
        for (int j = Jk; j <= Ik; ++j) fit.at(h[j], &y[k][j], &yh[k][j]);
      }
    }
    // The fit above skipped nodes and included an off-grid point, so its slopes do not belong to
    // the columns. They are computed again on the nodes, now that the gap values exist.
    if (Ik != Kk && topGap) rowSlopes(h, y, k, 0, Ik, kNatural, kNatural, yh, work);
    // The vapour side from the dew point.
    fit.clear();
    double start = kNatural;
    int m = -1;
    for (int j = 0; j + 1 < nh; ++j)
      if (h[j] < hd[k] && hd[k] < h[j + 1]) m = j;
    if (m >= 0) {
      // Measured from the left node, because the next knot is the right one: in a cell from 10 to
      // 20, a dew point at 12 is a knot and one at 19.5 is not.
      if ((hd[k] - h[m]) / (h[m + 1] - h[m]) < kClose) fit.add(hd[k], yd[k]);
      start = sd[k];
    }
    for (int j = 0; j < nh; ++j)
      if (Ik != Kk && topGap ? j > Lk : h[j] > hd[k]) fit.add(h[j], y[k][j]);
    if (fit.make(start, kNatural)) {
      const int n = fit.size();
      // Slopes are matched from the far end, since a dew knot may come first. With nh = 10, Lk = 5
      // and five knots, column 6 takes dy[1].
      for (int j = Lk + 1, q = n - (nh - 1 - Lk); j < nh; ++j, ++q)
        if (q >= 0) yh[k][j] = fit.dy[q];
      if (Ik == Kk) {
        fit.at(h[Lk], &y[k][Lk], &yh[k][Lk]);
      } else {
        for (int j = Lk; j >= Kk; --j) fit.at(h[j], &y[k][j], &yh[k][j]);
      }
    }
    if (Ik != Kk && topGap) rowSlopes(h, y, k, Kk, nh - 1, kNatural, kNatural, yh, work);
    // One cubic across the gap of a row whose two sides meet.
    if (Ik == Kk && Lk - Jk > 1) {
      bridge.clear();
      bridge.add(h[Jk], y[k][Jk]);
      bridge.add(h[Lk], y[k][Lk]);
      // Taking the slopes of both sides as end conditions makes value and slope continuous at J
      // and L.
      if (bridge.make(yh[k][Jk], yh[k][Lk]))
        for (int j = Jk + 1; j < Lk; ++j) bridge.at(h[j], &y[k][j], &yh[k][j]);
    }
  }

  // ---- columns ----
  std::vector<double> values, dy;
  const int Itop = I[np - 1];
  std::vector<int> order;
  // Columns are visited from both outer edges towards the gap: with nh = 6 and Itop = 2 the order
  // is 0, 1, 2, 5, 4, 3.
  for (int j = 0; j <= Itop && j < nh; ++j) order.push_back(j);
  for (int j = nh - 1; j > Itop; --j) order.push_back(j);
  for (int j : order) {
    const int rj = r[j], sj = s[j], ej = e[j];
    const int s0 = std::max(sj, 0);
    // Bubble side: the crossing and the rows above it.
    fit.clear();
    double start = kNatural;
    // U is the row that belongs to the first knot, so row q finds its slope at dy[q - U].
    int U = 0;
    bool crossingTaken = false;
    if (pb[j] > 0) {
      bool found = false;
      for (int l = 0; l < np; ++l) {
        if (l + 1 < np && p[l] < pb[j] && pb[j] < p[l + 1]) {
          start = spb[j];
          found = true;
          // With p = {1, 2, 3, 4}, pb[j] = 2.5 becomes knot 0 and U = 1, which puts row 2 at knot
          // 1. For 2.95 the crossing is too close to row 2, so that row becomes knot 0 and U = 2.
          if ((pb[j] - p[l]) / (p[l + 1] - p[l]) < kClose) {
            fit.add(pb[j], ypb[j]);
            crossingTaken = true;
            U = l;
          } else {
            U = l + 1;
          }
        } else if (p[l] >= pb[j]) {
          if (p[l] == pb[j]) {
            start = spb[j];
            if (!found) U = l;
            found = true;
          }
          fit.add(p[l], y[l][j]);
        }
      }
      if (!found) U = 0;
    } else {
      for (int l = std::max(sj, 0); l < np; ++l) fit.add(p[l], y[l][j]);
      U = std::max(sj, 0);
    }
    // Here row r already has a value from the row pass, so the column's own extrapolation to that
    // row can be checked against it.
    const bool consistency = rj >= 0 && (rj > sj || I[rj] == K[rj]) && j != K[rj];
    if (consistency) {
      if (fit.make(start, kNatural)) {
        for (int q = rj + 1; q < np; ++q)
          if (q - U >= 0 && q - U < fit.size()) yp[q][j] = fit.dy[q - U];
        double v, slope;
        fit.at(p[rj], &v, &slope);
        yp[rj][j] = slope;
        // An extrapolated 100 against a stored 94 differs by 0.06 and is refitted with the stored
        // node as a knot; 96 passes.
        if (std::fabs((v - y[rj][j]) / v) > 0.05) {
          KORVELLA_WARNING(context, kExtrapolate, -2,
                           "Warning during spline generation: extrapolated values seem "
                           "inconsistent at p=%g and h=%g. Trying to fix this.\n",
                           p[rj], h[j]);
          // If the crossing holds the place of row r, the node replaces it; otherwise the node
          // goes in front and U moves down to r.
          if (U == rj) {
            fit.x[0] = p[rj];
            fit.y[0] = y[rj][j];
          } else {
            fit.x.insert(fit.x.begin(), p[rj]);
            fit.y.insert(fit.y.begin(), y[rj][j]);
            U = rj;
          }
          if (fit.make(kNatural, kNatural)) {
            for (int q = rj; q < np; ++q)
              if (q - U >= 0 && q - U < fit.size()) yp[q][j] = fit.dy[q - U];
          }
        }
        if (U != 0 && rj > s0) columnSlopes(p, y, j, s0, rj, kNatural, yp[rj][j], yp, values, dy, work);
      }
    } else {
      // a is the share of the row spacing by which the crossing lies above row r, b the share of a
      // column by which h[j] lies inside the gap there. With rows at 2 and 3 and pb[j] = 2.4, a is
      // 0.4; with hb = 18, h[j] = 20 and spacing 10, b is 0.2. Left at 1, they fail the test a >
      // b.
      double a = 1.0, b = 1.0;
      if (rj >= 0 && rj + 1 < np) {
        a = (pb[j] - p[rj]) / (p[rj + 1] - p[rj]);
        if (h[j] < hb[np - 1]) {
          const int Jr = std::max(J[rj], 1);
          b = (h[j] - hb[rj]) / (h[Jr] - h[Jr - 1]);
        } else {
          const int Lr = std::max(L[rj], 1);
          b = (hd[rj] - h[j]) / (h[Lr] - h[Lr - 1]);
        }
      }
      bool made = false;
      if (pb[j] > 0 && rj == sj && rj >= 0) {
        const bool nextRowHasGap = rowHasGap(rj + 1);
        const bool nearBubble = j - J[sj] <= 1 && h[j] < hb[np - 1];
        const bool nearDew = L[sj] - j <= 1 && h[j] > hd[np - 1];
        // A crossing too close to the next row to be a knot still shapes the curve, as a point the
        // first cubic must pass through.
        if (pb[j] != p[rj] && !crossingTaken && a > b && (!nextRowHasGap || nearBubble || nearDew)) {
          if (rj + fit.size() > np && fit.size() > 0) {
            fit.x[0] = p[rj];
            fit.y[0] = y[rj][j];
            U = rj;
          }
          made = fit.makeThrough(pb[j], ypb[j]);
        } else if (pb[j] != p[rj] && ((I[sj] - J[sj] > 1 && h[j] < hb[np - 1]) ||
                                       (L[sj] - K[sj] > 1 && h[j] > hd[np - 1]))) {
          // Where several gap columns were filled, the row pass has supplied nodes down to row s,
          // and these are used instead of the crossing.
          fit.clear();
          for (int l = sj; l < np; ++l) fit.add(p[l], y[l][j]);
          U = rj;
        }
      }
      if (!made) made = fit.make(start, kNatural);
      if (made) {
        if (fit.size() >= 3 && fit.y2[0] * fit.y2[2] > 0 && fit.y2[0] * fit.y2[1] < 0)
          KORVELLA_WARNING(context, kExtrapolate, -2,
                           "Warning during spline generation: alternating signs of second "
                           "derivative wrt p at p=%g and h=%g. This is not good! Check saturated "
                           "properties and properties close to two phase region.\n",
                           p[rj >= 0 ? rj : 0], h[j]);
        for (int q = s0; q < np; ++q)
          yp[q][j] = q >= U ? (q - U < fit.size() ? fit.dy[q - U] : yp[q][j]) : 0.0;
      }
    }

    // Dew side: the rows below the crossing and the crossing.
    if (!(pd[j] > 0 || ej >= 0)) continue;
    fit.clear();
    double endSlope = kNatural;
    // D is the row just above the dew crossing and also the index of the crossing's knot: p = {1,
    // 2, 3} and pd[j] = 2.5 give knots 1, 2, 2.5 and D = 2. It stays 0 if the crossing is no knot.
    int D = 0;
    if (pd[j] >= 0) {
      for (int l = 0; l < np; ++l) {
        if (p[l] <= pd[j]) {
          fit.add(p[l], y[l][j]);
          continue;
        }
        if (l > 0 && (pd[j] - p[l - 1]) / (p[l] - p[l - 1]) < kClose) {
          fit.add(pd[j], ypd[j]);
          D = fit.size() - 1;
          endSlope = spd[j];
        }
        break;
      }
    } else {
      fit.add(p[0], y[0][j]);
      fit.add(p[1], y[1][j]);
      D = 1;
    }
    const bool whole = pd[j] < 0 ? (ej > 1 || ej >= dmr) : (ej - D > 0 || (pd[j] <= 0 && ej >= dmr));
    if (whole) {
      // Here the slopes come from the node values alone, and y stays as the row pass left it.
      if (ej >= 1) columnSlopes(p, y, j, 0, ej, kNatural, kNatural, yp, values, dy, work);
      continue;
    }
    bool made = false;
    if (D == ej && ej == 1 && ypd[j] != -1.0 && pd[j] > 0) {
      const int Le = std::max(L[ej], 1);
      const bool steeper =
          (pd[j] - p[ej]) / (p[ej - 1] - p[ej]) > (hd[ej] - h[j]) / (h[Le] - h[Le - 1]);
      const bool nearVapour = !rowHasGap(sj + 1) || j - K[std::max(sj, 0)] < 2;
      if (steeper && nearVapour) {
        // The fit passes through the crossing as an extra condition.
        fit.x[1] = p[1];
        // Row 1's stored value replaces the crossing as second knot.
        fit.y[1] = y[1][j];
        made = fit.makeThrough(pd[j], ypd[j]);
        if (made)
          for (int q = 0; q <= 1; ++q) yp[q][j] = fit.dy[q];
      }
    }
    if (!made) {
      made = fit.make(kNatural, endSlope);
      if (made)
        for (int q = 0; q <= D && q < fit.size() && q < np; ++q) yp[q][j] = fit.dy[q];
    }
    if (!made) continue;
    // From row D to row e the values are extrapolated from the rows below, replacing those of the
    // row pass. For D this also replaces the slope copied above, which belongs to the crossing and
    // not to the node.
    for (int q = D; q <= std::max(D, ej) && q < np; ++q) {
      fit.at(p[q], &y[q][j], &yp[q][j]);
      // Changed values in row q make its slopes between K and L outdated; the refit joins the
      // slope of the first column beyond L.
      if (rowHasGap(q) && L[q] > K[q] && L[q] + 1 < nh)
        rowSlopes(h, y, q, K[q], L[q], kNatural, yh[q][L[q] + 1], yh, work);
    }
  }

  // ---- cross derivatives ----
  for (int k = 0; k < np; ++k) {
    if (!rowHasGap(k)) {
      rowSlopes(h, yp, k, 0, nh - 1, kNatural, kNatural, yph, work);
    } else {
      // The two sides are differentiated apart here as well, so yph does not mix liquid and vapour
      // slopes.
      rowSlopes(h, yp, k, 0, I[k], kNatural, kNatural, yph, work);
      rowSlopes(h, yp, k, K[k], nh - 1, kNatural, kNatural, yph, work);
    }
  }

  // The caller owns the new table. The return value reports the derivative arrays, so *table has
  // to be tested separately.
  if (build == 1) {
    *table = NR_NewMatrix4D(np - 1, nh - 1, 4, 4);
    if (*table)
      for (int i = 0; i < np - 1; ++i)
        for (int j = 0; j < nh - 1; ++j)
          NR_bcucof_reordered(y, yp, yh, yph, i, j, p[i + 1] - p[i], h[j + 1] - h[j], (*table)[i][j]);
  }
  return 1;
}
