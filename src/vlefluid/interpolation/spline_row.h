// One table of bicubic cells along a pressure: in every cell a cubic in the
// local enthalpy coordinate u, and the root of that row for a target value.
// The spline evaluator (cells over enthalpy) and the bicubic model (cells over
// an enthalpy index) invert their states through it.
#pragma once

#include <cmath>
#include <cstddef>

namespace Korvella::spline {

inline double cubicAt(const double* a, double u) {
  return ((a[3] * u + a[2]) * u + a[1]) * u + a[0];
}

// cubicAt and the slope at a point that is mostly a cell's end: the same
// values, there without the chain of products by 0 or 1.
inline double cubicAtEnd(const double* a, double u) {
  return u == 0.0 ? a[0] : u == 1.0 ? ((a[3] + a[2]) + a[1]) + a[0] : cubicAt(a, u);
}
inline double slopeAtEnd(const double* a, double u) {
  return u == 0.0 ? a[1]
                  : u == 1.0 ? (3.0 * a[3] + 2.0 * a[2]) + a[1]
                             : (3.0 * a[3] * u + 2.0 * a[2]) * u + a[1];
}

// The cell of x among n knots spaced by step (the ends' cells beyond them).
inline int cellAlong(const double* knots, int n, double step, double x) {
  // Truncation floors the quotients it is given (at least 1, below n - 1)
  // without a call to floor.
  const double k = (x - knots[0]) / step;
  int j = !(k >= 1.0) ? 0 : (k >= n - 1 ? n - 2 : static_cast<int>(k));
  while (j > 0 && x < knots[j]) --j;
  while (j < n - 2 && x > knots[j + 1]) ++j;
  return j;
}

// The ends of a stretch of a row as cells and local coordinates in them. They
// depend on the knots alone, so a caller whose stretches are fixed per row
// may find them once.
struct RowGuide;
struct RowStretch {
  int jLo, jHi;
  double uLo, uHi;
  // Bounds of the values the low end may take anywhere along the row (at
  // most loMax) and the high end (at least hiMin): a target between them
  // lies above the one and below the other, and neither end need be
  // evaluated. Without them every target evaluates both.
  double loMax = HUGE_VAL, hiMin = -HUGE_VAL;
  // For a target between those bounds, where the search along a row whose
  // cell edges rise at every pressure of the row starts (NULL: from the ends'
  // values).
  const RowGuide* guide = nullptr;
};

// The first cell of the search for a target along a stretch whose lower cell
// edges (four coefficients of t^k each, t the row's local pressure
// coordinate) rise strictly from cell to cell at every t in [0, 1]: for
// kGuideSlices equal slices of the targets, the cell (from jLo) that holds the
// slice's middle at t = 1/2. Only one cell of such a stretch brackets a
// target, so a search that settles the guide's cell against the edges names
// the cell any other start names; the guide's is mostly the cell itself,
// where a start from the ends' values was off by a cell or more in half the
// states, each step a branch that went either way.
// A guide may serve several stretches of one row whose cells lie within its
// own (from cell first on): the search clamps its cell into the stretch.
constexpr int kGuideSlices = 64;
struct RowGuide {
  double low, perSlice;
  int first;
  unsigned char cell[kGuideSlices];
};

inline double edgeAt(const double* e, double t) { return ((e[3] * t + e[2]) * t + e[1]) * t + e[0]; }

// The guide of cells jLo..jHi of a row whose edges (four per cell, from the
// row's first cell) are given; false, with out unchanged, unless each edge
// lies above the one before it by far more than any rounding of their sums
// at every t in [0, 1]: the difference sampled at 65 points and lowered by
// the most its slope lets it fall between two of them.
inline bool buildRowGuide(const double* edges, int jLo, int jHi, RowGuide* out) {
  if (jLo < 0 || jHi <= jLo || jHi - jLo > 255) return false;
  for (int k = jLo; k <= jHi; ++k)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(edges[4 * k + c])) return false;
  for (int k = jLo; k < jHi; ++k) {
    const double* a = edges + 4 * k;
    const double* b = a + 4;
    double d[4], scale = 0.0;
    for (int c = 0; c < 4; ++c) {
      d[c] = b[c] - a[c];
      scale += std::fabs(a[c]) + std::fabs(b[c]);
    }
    const double slope = std::fabs(d[1]) + 2.0 * std::fabs(d[2]) + 3.0 * std::fabs(d[3]);
    double lowest = HUGE_VAL;
    for (int m = 0; m <= 64; ++m) lowest = std::fmin(lowest, edgeAt(d, m / 64.0));
    if (!(lowest - slope / 128.0 > 1e-9 * scale)) return false;
  }
  const double* first = edges + 4 * jLo;
  const double* last = edges + 4 * jHi;
  const double low = std::fmin(first[0], edgeAt(first, 1.0));
  const double high = std::fmax(last[0], edgeAt(last, 1.0));
  if (!(high > low)) return false;
  RowGuide g;
  g.first = jLo;
  g.low = low;
  g.perSlice = kGuideSlices / (high - low);
  int k = jLo;
  for (int s = 0; s < kGuideSlices; ++s) {
    const double target = low + (s + 0.5) / g.perSlice;
    while (k < jHi && edgeAt(edges + 4 * (k + 1), 0.5) < target) ++k;
    g.cell[s] = static_cast<unsigned char>(k - jLo);
  }
  *out = g;
  return true;
}

inline int guideCell(const RowGuide& g, double target, int jLo) {
  const double x = (target - g.low) * g.perSlice;
  const int s = !(x > 0.0) ? 0 : (x >= kGuideSlices - 1 ? kGuideSlices - 1 : static_cast<int>(x));
  return jLo + g.cell[s];
}

// The stretch xLo < xHi from cell jLoMin on and at most up to cell jHiMax.
inline RowStretch stretchAlong(const double* knots, int n, double step, double xLo, double xHi,
                               int jLoMin, int jHiMax) {
  RowStretch s{cellAlong(knots, n, step, xLo), cellAlong(knots, n, step, xHi), 0.0, 0.0};
  s.uLo = (xLo - knots[s.jLo]) / (knots[s.jLo + 1] - knots[s.jLo]);
  s.uHi = (xHi - knots[s.jHi]) / (knots[s.jHi + 1] - knots[s.jHi]);
  if (s.jLo < jLoMin) {
    s.jLo = jLoMin;
    s.uLo = 0.0;
  }
  if (s.jHi > jHiMax) {
    s.jHi = jHiMax;
    s.uHi = 1.0;
  }
  if (s.jLo > s.jHi) s.jLo = s.jHi;
  return s;
}

struct Row {
  double**** table;
  int i;                // pressure cell
  const double* knots;  // along the row, equally spaced by step
  int n;
  double step;
  double tp[4];  // powers of the local pressure coordinate

  Row(double**** cells, int row, const double* knotsP, double p, const double* knotsRow, int count,
      double spacing)
      : table(cells), i(row), knots(knotsRow), n(count), step(spacing) {
    const double x = (p - knotsP[i]) / (knotsP[i + 1] - knotsP[i]);
    tp[0] = 1.0;
    tp[1] = x;
    tp[2] = x * x;
    tp[3] = x * x * x;
  }
  bool cubic(int j, double* a) const {
    double* const* c = table[i][j];
    if (!c) return false;
    for (int l = 0; l < 4; ++l)
      a[l] = c[0][l] + c[1][l] * tp[1] + c[2][l] * tp[2] + c[3][l] * tp[3];
    return true;
  }
  // The value at the lower edge of cell j; NaN for a missing cell.
  double edge(int j) const {
    double* const* c = table[i][j];
    if (!c) return std::nan("");
    return c[0][0] + c[1][0] * tp[1] + c[2][0] * tp[2] + c[3][0] * tp[3];
  }
  double width(int j) const { return knots[j + 1] - knots[j]; }
  double at(int j, double u) const { return knots[j] + u * width(j); }
  int cellOf(double x) const { return cellAlong(knots, n, step, x); }
};

// A row whose cells lie side by side in blocks of stride doubles, the
// quantity's patch leading each (four coefficient rows of four), with the
// patches' lower-edge coefficients four per cell in edges (NaN for a cell
// without a patch, whose mask bit 0 is clear): the same sums of the same
// coefficients as Row, from a few cache lines.
struct FlatRow : Row {
  const double* cells;  // the row's first cell block
  const double* edges;  // the row's first cell's four
  const unsigned short* mask;
  size_t stride;
  FlatRow(const double* rowCells, const double* rowEdges, const unsigned short* rowMask,
          size_t cellStride, int row, const double* knotsP, double p, const double* knotsRow,
          int count, double spacing)
      : Row(nullptr, row, knotsP, p, knotsRow, count, spacing),
        cells(rowCells),
        edges(rowEdges),
        mask(rowMask),
        stride(cellStride) {}
  bool cubic(int j, double* a) const {
    if (!(mask[j] & 1u)) return false;
    // Two coefficients at a time: each lane the sum Row::cubic forms.
    typedef double Pair __attribute__((vector_size(16), aligned(8)));
    const Pair* c = reinterpret_cast<const Pair*>(cells + static_cast<size_t>(j) * stride);
    Pair* out = reinterpret_cast<Pair*>(a);
    for (int l = 0; l < 2; ++l)
      out[l] = c[l] + c[2 + l] * tp[1] + c[4 + l] * tp[2] + c[6 + l] * tp[3];
    return true;
  }
  double edge(int j) const {
    const double* e = edges + 4 * j;
    return e[0] + e[1] * tp[1] + e[2] * tp[2] + e[3] * tp[3];
  }
};

// A FlatRow whose caller reads lines of the found cell's block next, from
// double from on: asked for while the root is refined, they arrive in the
// time of one fetch instead of after it.
template <size_t from, int lines>
struct FlatRowAhead : FlatRow {
  using FlatRow::FlatRow;
  void chosen(int j) const {
    const char* c = reinterpret_cast<const char*>(cells + static_cast<size_t>(j) * stride + from);
    for (int k = 0; k < lines; ++k) __builtin_prefetch(c + 64 * k);
  }
};

// The root of a cell's cubic a for target in [ua, ub], whose values fa and
// fb (less the target) lie on either side of 0, from the bracket alone,
// never from the previous state (the answer would depend on the call
// before).
//
// What a call waits for is the chain of dependent operations, each Newton
// step a cubic and a division after the last: so the first point is the
// inverse of the cell's cubic interpolated from both ends' values and slopes
// (its error is mostly below 1e-8 of the cell, where the secant's was 1e-3),
// whose divisions need the ends only, and one Halley step from there (value,
// slope and curvature side by side, one division) mostly settles it; else a
// second. A step is kept if it stayed inside the bracket and Halley's error
// constant times the step cubed puts the point within 1e-16 of the root (or
// the step was at most 1e-13). Otherwise, and for a first point outside the
// bracket, Newton's steps from the secant with the bracket kept, a step that
// leaves it bisecting it, until a step is at most 1e-13.
inline double rootInCell(const double* a, double target, double ua, double ub, double fa,
                         double fb) {
  const double width = ub - ua;
  // fb - fa summed from the coefficients alone, without a[0] and the target:
  // it need not wait for the ends' values.
  const double rise = ua == 0.0 && ub == 1.0
                          ? (a[1] + a[2]) + a[3]
                          : (a[1] * width + a[2] * ((ub + ua) * width)) +
                                a[3] * ((ub * ub + ub * ua + ua * ua) * width);
  const double slopeA = slopeAtEnd(a, ua), slopeB = slopeAtEnd(a, ub);
  // The inverse's Hermite cubic in t, the target's place between the ends'
  // values: ua + t m0 + t^2 (3 width - 2 m0 - m1) + t^3 (m0 + m1 - 2 width).
  const double m0 = rise / slopeA, m1 = rise / slopeB;
  const double t = -fa / rise, t2 = t * t;
  const double guess = (ua + t * m0) + (t2 * ((3.0 * width - m1) - 2.0 * m0) +
                                        (t2 * t) * ((m0 + m1) - 2.0 * width));
  // Only a cubic monotone over the bracket, whose one root any method finds:
  // where a flat row's cubic turns, the secant's Newton steps choose among
  // its roots as they always did. Its slope, a quadratic in x = u - ua with
  // slopeA, curve and a3 times 3 as coefficients, keeps the sign of the rise
  // at both ends and has no vertex inside of the other sign.
  const double curve = 2.0 * a[2] + 6.0 * a[3] * ua, square = 3.0 * a[3];
  // The quadratic's middle Bernstein coefficient over the bracket: with it
  // and both ends' slopes on the rise's side, the slope (everywhere a mean
  // of the three with weights >= 0) keeps that side, and the vertex need not
  // be asked about. That holds in nearly every cell of a smooth row, so the
  // branch is learnt.
  const double middle = slopeA + 0.5 * curve * width;
  bool monotone = (slopeA * rise > 0.0) & (slopeB * rise > 0.0);
  if (monotone && !(middle * rise > 0.0)) {
    // Each test is cheap: all are taken, and combined without a jump.
    const bool turns = (curve * square < 0.0) &
                       (std::fabs(curve) < 2.0 * std::fabs(square) * width) &
                       ((4.0 * slopeA * square - curve * curve) * (slopeA * square) <= 0.0);
    monotone = !turns;
  }
  if (monotone && guess > ua && guess < ub) {
    // The value summed in two halves: a shorter chain than Horner's.
    const double a0 = a[0] - target;
    double u = guess;
    for (int k = 0; k < 2; ++k) {
      const double u2 = u * u;
      const double f = (a0 + a[1] * u) + u2 * (a[2] + a[3] * u);
      const double slope = (a[1] + 2.0 * a[2] * u) + 3.0 * a[3] * u2;
      // Half the second derivative.
      const double bend = a[2] + 3.0 * a[3] * u;
      const double step = f * slope / (slope * slope - f * bend);
      const double next = u - step;
      if (!(next > ua && next < ub)) break;
      const double size = std::fabs(step);
      // Halley's error is (bend^2 - a3 slope) / slope^2 times the step
      // cubed, bounded here without a division.
      if (size <= 1e-13 || (bend * bend + std::fabs(a[3] * slope)) * (size * size * size) <=
                               1e-16 * (slope * slope))
        return next;
      u = next;
    }
  }
  double u = ua + fa / (fa - fb) * (ub - ua);
  if (!(u > ua && u < ub)) u = 0.5 * (ua + ub);
  for (int k = 0; k < 60; ++k) {
    const double f = cubicAt(a, u) - target;
    if (f == 0.0) break;
    if ((f < 0.0) == (fa < 0.0)) {
      ua = u;
      fa = f;
    } else {
      ub = u;
    }
    const double slope = (3.0 * a[3] * u + 2.0 * a[2]) * u + a[1];
    double next = u - f / slope;
    const bool inside = next > ua && next < ub;
    // At the root to rounding, the point just made a bracket end and a step
    // of the value's rounding may point past it: that is the root, where
    // bisecting would walk away from it.
    if (!inside && std::fabs(next - u) <= 1e-13) break;
    if (!inside) next = 0.5 * (ua + ub);
    const double change = next - u;
    u = next;
    // A cell's width in u is 1: 1e-13 of it is below any table's accuracy.
    if (std::fabs(change) <= 1e-13 || ub - ua <= 1e-13) break;
  }
  return u;
}

// Where the row takes the target between xLo < xHi (coordinates along the
// row), at most up to cell jHiMax and from cell jLoMin on: the cell and the
// local coordinate there. Without a root in that stretch, the end whose value
// lies nearer the target, and found is false. RowT is a Row or a type with its
// members that reads the same coefficients from another layout. The stretch
// may be given as its ends' cells (stretchAlong).
struct RowRoot {
  int j;
  double u;
  bool found, atHigh;
};

// From cell j, a few steps along the row to the cell whose lower edge lies
// on the low end's side of the target (the side rising says) and the next
// cell's on the other; -1 when they do not settle it.
template <class RowT>
inline int walkToCell(const RowT& row, double target, int jLo, int jHi, int j, bool rising) {
  auto before = [&](int k) { return (row.edge(k) - target < 0.0) == rising; };
  for (int step = 0; step < 8; ++step) {
    if (j > jLo && !before(j))
      --j;
    else if (j < jHi && before(j + 1))
      ++j;
    else
      return j;
  }
  return -1;
}

// A first cell for the search of target from cell jLo to cell jHi, whose
// lower edges take first and last: where target lies between them, a few
// steps along the row settling it; -1 when it does not. It depends on the
// state alone: a row whose values are not monotone (a flat liquid density)
// brackets the target in more than one cell, and a search that started from
// the previous state's cell took whichever it met first, so the answer
// depended on the call before. A cell it returns has its lower edge on the
// first edge's side of the target and the next cell's on the other, as the
// sense from first to last says.
template <class RowT>
inline int startCell(const RowT& row, double target, int jLo, int jHi, double first,
                     double last) {
  if (!(first != last) || !std::isfinite(first) || !std::isfinite(last)) return -1;
  const double at = jLo + (target - first) / (last - first) * (jHi - jLo);
  const int j = !(at > jLo) ? jLo : (at >= jHi ? jHi : static_cast<int>(at));
  return walkToCell(row, target, jLo, jHi, j, last > first);
}

// guess: the guide's cell for the target (guideCell from the guide's first
// cell) where the caller has already looked it up, else -1.
template <class RowT>
inline RowRoot solveRow(const RowT& row, double target, const RowStretch& stretch,
                        int guess = -1) {
  const int jLo = stretch.jLo, jHi = stretch.jHi;
  const double uLo = stretch.uLo, uHi = stretch.uHi;
  const RowRoot none{jLo, uLo, false, false};
  // The low end's cell is built only where the stretch starts inside it: at
  // a cell's lower edge the cubic is its constant term, the edge sum, which
  // a missing cell gives as NaN.
  const bool loBuilt = uLo != 0.0;
  double aLo[4], aHi[4];
  bool haveLo = false, haveHi = false;
  bool rising = true;
  const bool between = target > stretch.loMax && target < stretch.hiMin;
  if (!between) {
    if (!row.cubic(jHi, aHi)) return none;
    haveHi = true;
    double valueLo;
    if (loBuilt) {
      if (!row.cubic(jLo, aLo)) return none;
      haveLo = true;
      valueLo = cubicAt(aLo, uLo);
    } else {
      valueLo = row.edge(jLo);
      if (std::isnan(valueLo)) return none;
    }
    const double fLo = valueLo - target, fHi = cubicAt(aHi, uHi) - target;
    if (fLo == 0.0) return {jLo, uLo, true, false};
    if (fHi == 0.0) return {jHi, uHi, true, true};
    if ((fLo > 0.0) == (fHi > 0.0) || !std::isfinite(fLo) || !std::isfinite(fHi)) {
      const bool high = std::fabs(fHi) < std::fabs(fLo);
      return high ? RowRoot{jHi, uHi, false, true} : none;
    }
    rising = fHi > 0.0;
  }
  // The cell whose ends bracket the target: the state's own first guess,
  // then by bisection over the cell edges between the two ends.
  // Whether the lower edge of cell k (jLo < k <= jHi) lies on the low end's
  // side of the target.
  auto below = [&](int k) { return (row.edge(k) - target < 0.0) == rising; };
  int j = -1;
  const bool guided = between && stretch.guide;
  if (guided) {
    // Edges that rise at every pressure of the row: the one cell that
    // brackets the target, from the guide's.
    const int k = guess >= 0 ? guess : guideCell(*stretch.guide, target, stretch.guide->first);
    j = walkToCell(row, target, jLo, jHi, k < jLo ? jLo : (k > jHi ? jHi : k), true);
  } else {
    // The high end's edge sum is its cubic's constant term.
    const double first = row.edge(jLo), last = haveHi ? aHi[0] : row.edge(jHi);
    const int start = startCell(row, target, jLo, jHi, first, last);
    // The start's walk settled it against the same edges when its sense is
    // the ends' own.
    if (start >= jLo && start <= jHi &&
        ((last > first) == rising ||
         ((start == jLo || below(start)) && (start == jHi || !below(start + 1)))))
      j = start;
  }
  if (j < 0) {
    int lo = jLo, hi = jHi;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (below(mid + 1))
        lo = mid + 1;
      else
        hi = mid;
    }
    j = lo;
  }
  // A row that keeps the cell's other quantities may start to fetch them now.
  if constexpr (requires { row.chosen(j); }) row.chosen(j);
  double built[4];
  const double* a = j == jHi && haveHi ? aHi : j == jLo && haveLo ? aLo : built;
  if (a == built && !row.cubic(j, built)) return none;
  double ua = j == jLo ? uLo : 0.0, ub = j == jHi ? uHi : 1.0;
  // Mostly the bracket is the whole cell: with its ends as constants the
  // root's tests of them fold away, and the values are the same sums.
  if (ua == 0.0 && ub == 1.0) {
    const double f0 = a[0] - target, f1 = (((a[3] + a[2]) + a[1]) + a[0]) - target;
    if (f0 == 0.0) return {j, ua, true, false};
    if (f1 == 0.0) return {j, ub, true, false};
    return {j, rootInCell(a, target, 0.0, 1.0, f0, f1), true, false};
  }
  double fa = cubicAtEnd(a, ua) - target;
  const double fb = cubicAtEnd(a, ub) - target;
  if (fa == 0.0) return {j, ua, true, false};
  if (fb == 0.0) return {j, ub, true, false};
  return {j, rootInCell(a, target, ua, ub, fa, fb), true, false};
}

template <class RowT>
inline RowRoot solveRow(const RowT& row, double target, double xLo, double xHi, int jLoMin,
                        int jHiMax) {
  return solveRow(row, target, stretchAlong(row.knots, row.n, row.step, xLo, xHi, jLoMin, jHiMax));
}

}  // namespace Korvella::spline
