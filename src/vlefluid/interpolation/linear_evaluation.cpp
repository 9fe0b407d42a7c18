// Evaluation of the linear tables: the pressure search with its soft limit,
// the triangle zipper between two rows, and the compute steps of the model.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/interpolation/linear_interpolation_model.h"
#include "vlefluid/interpolation/spline_search.h"

namespace Korvella {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// A zipper step as an int: a degenerate table (a step near zero) can make the
// floors huge or NaN, and the index is clamped to its row afterwards anyway.
// Bounded so that a sum of two steps still fits an int.
int stepOf(double x) {
  constexpr double kLimit = 1 << 29;
  if (!(x == x)) return 0;
  return static_cast<int>(std::clamp(x, -kLimit, kLimit));
}

int* hintOf(VLEFluidMixtureCache* cache) {
  return &reinterpret_cast<LinearInterpolationCache*>(cache)->lastInterval;
}

// clamp(floor(q), 0, hi) without the floor's round trip through a double
// (the search is one chain of dependent steps): q below 1, or not a number,
// is 0, q at or past hi is hi, and truncation floors any q in between.
int floorIndex(double q, int hi) {
  if (!(q >= 1)) return 0;
  return q >= hi ? hi : static_cast<int>(q);
}

// stepOf(std::min(std::floor(x), k)) for an integral (or NaN) k, flooring x
// by truncation where it fits an int.
int boundedStep(double x, double k) {
  if (!(x == x)) return 0;
  constexpr double kLimit = 1 << 29;
  double f;
  if (x > -kLimit && x < kLimit) {
    const int i = static_cast<int>(x);
    f = static_cast<double>(i - (x < i));
  } else {
    f = std::floor(x);
  }
  return stepOf(std::min(f, k));
}

// The zipper's triangle from the rung (i, j), rung by rung, up to three
// rungs either way; false further off or at the rows' ends.
[[gnu::noinline]] bool rungWalk(double wp, double h, double a0, double s0, double a1, double s1,
                                int D, int i, int j, int* j0Out, int* j1Out, double* whOut,
                                bool* kindOut) {
  const double sg = s0 > 0 ? 1.0 : -1.0;
  const double u = 1 - wp;
  auto c0 = [&](int k) { return (a0 + (k + 0.5) * s0) * sg; };
  auto c1 = [&](int k) { return (a1 + (k + 0.5) * s1) * sg; };
  auto rung = [&](int k0, int k1) { return u * (a0 + k0 * s0) + wp * (a1 + k1 * s1); };
  double r = rung(i, j);
  bool kind;
  int steps = 0;
  if ((h - r) * sg >= 0) {
    for (;;) {
      kind = c0(i) < c1(j);
      if (kind ? i > D : j > D) return false;
      const double next = kind ? rung(i + 1, j) : rung(i, j + 1);
      if ((h - next) * sg < 0) break;
      if (++steps > 2) return false;
      (kind ? i : j) += 1;
      r = next;
    }
  } else {
    do {
      if (i == 0 || j == 0 || ++steps > 3) return false;
      kind = c0(i - 1) >= c1(j - 1);
      (kind ? i : j) -= 1;
      r = rung(i, j);
    } while ((h - r) * sg < 0);
  }
  *j0Out = i;
  *j1Out = j;
  *kindOut = kind;
  *whOut = (h - r) / (kind ? s0 : s1);
  return true;
}

// The zipper's triangle that holds h on the line wp between two rows, found
// from the rung that joins the node of each row nearest to h, a few rungs
// either way: one pair of divisions instead of the walk's chain. False (the
// walk decides) at the rows' ends, for rows that step different ways, and
// where h lies further from that rung. The reciprocal steps of the rows
// (inverse, row m first), where given, place the nearest nodes by
// multiplication: a node off by one at a midpoint is moved or refused by the
// comparisons, which use the steps themselves. A kDirection of 1 or -1 is
// the caller's word that every step of the table has that sign: it is not
// tested then.
template <int kDirection>
[[gnu::always_inline]] inline bool nearRungTriangle(double wp, double h, double a0, double s0,
                                                    double a1, double s1, int D,
                                                    const double* inverse, int m, int* j0Out,
                                                    int* j1Out, double* whOut, bool* kindOut) {
  const double sg = kDirection != 0 ? kDirection : s0 > 0 ? 1.0 : -1.0;
  if (!(kDirection != 0 || (s0 > 0 && s1 > 0) || (s0 < 0 && s1 < 0)) || !(wp > 0 && wp < 1))
    return false;
  const double x0 = (inverse ? (h - a0) * inverse[m] : (h - a0) / s0) + 0.5;
  const double x1 = (inverse ? (h - a1) * inverse[m + 1] : (h - a1) / s1) + 0.5;
  if (!(x0 >= 1 && x1 >= 1 && x0 < D + 1 && x1 < D + 1)) return false;
  // Past the first row's last node but one the walk bends h first.
  if (x0 >= D && h / s0 > a0 / s0 + D) return false;
  const int i = static_cast<int>(x0), j = static_cast<int>(x1);
  const double u = 1 - wp;
  // Node k's position is a + k s; the midpoints of the edges either side of
  // a node are taken in the rows' direction. The zipper takes the edges of
  // both rows in the order of their midpoints, the second row's first where
  // two are level. (Whole numbers and their halves are exact doubles: these
  // are the values rungWalk() forms from the indices.)
  const double di = i, dj = j;
  const double before0 = (a0 + (di - 0.5) * s0) * sg, after0 = (a0 + (di + 0.5) * s0) * sg;
  const double before1 = (a1 + (dj - 0.5) * s1) * sg, after1 = (a1 + (dj + 0.5) * s1) * sg;
  // Nearest nodes that are not a rung of the zipper: only at a level pair.
  if (!(before0 < after1 && before1 <= after0)) return false;
  const double node0 = a0 + di * s0, node1 = a1 + dj * s1;
  const double r = u * node0 + wp * node1;
  // Nearly always h lies in the triangle that leaves this rung or in the one
  // that ends on it; further off, the walk from rung to rung.
  bool kind;
  int j0 = i, j1 = j;
  double base;
  if ((h - r) * sg >= 0) {
    kind = after0 < after1;
    if (kind ? i > D : j > D) return false;
    const double next = kind ? u * (a0 + (di + 1) * s0) + wp * node1
                             : u * node0 + wp * (a1 + (dj + 1) * s1);
    if (!((h - next) * sg < 0))
      return rungWalk(wp, h, a0, s0, a1, s1, D, i, j, j0Out, j1Out, whOut, kindOut);
    base = r;
  } else {
    kind = before0 >= before1;
    base = kind ? u * (a0 + (di - 1) * s0) + wp * node1 : u * node0 + wp * (a1 + (dj - 1) * s1);
    if (!((h - base) * sg >= 0))
      return rungWalk(wp, h, a0, s0, a1, s1, D, i, j, j0Out, j1Out, whOut, kindOut);
    (kind ? j0 : j1) -= 1;
  }
  *j0Out = j0;
  *j1Out = j1;
  *kindOut = kind;
  *whOut = (h - base) / (kind ? s0 : s1);
  return true;
}

void zipperWalk(LinearInterpolationModel::PressureCell cell, double h, const double* S, int n,
                const double* A, int* j0Out, int* j1Out, double* whOut, bool* kindOut);

// GetIndexes, in line where the tables are read: the triangle's indices and
// weights stay in registers on their way to the values. direction: 1 or -1
// where every step of the table has that sign, else 0.
[[gnu::always_inline]] inline void findTriangle(LinearInterpolationModel::PressureCell cell,
                                                double h, const double* S, int n, const double* A,
                                                int* j0Out, int* j1Out, double* whOut,
                                                bool* kindOut, const double* inverse,
                                                int direction = 0) {
  const int m = cell.m;
  const double a0 = A[m], s0 = S[m], a1 = A[m + 1], s1 = S[m + 1];
  const bool found =
      direction > 0   ? nearRungTriangle<1>(cell.w, h, a0, s0, a1, s1, n - 2, inverse, m, j0Out,
                                            j1Out, whOut, kindOut)
      : direction < 0 ? nearRungTriangle<-1>(cell.w, h, a0, s0, a1, s1, n - 2, inverse, m, j0Out,
                                             j1Out, whOut, kindOut)
                      : nearRungTriangle<0>(cell.w, h, a0, s0, a1, s1, n - 2, inverse, m, j0Out,
                                            j1Out, whOut, kindOut);
  if (!found) zipperWalk(cell, h, S, n, A, j0Out, j1Out, whOut, kindOut);
}

}  // namespace

double LinearInterpolationModel::limitPressure(double p) const {
  if (p > pInnerMax) {
    const double delta = p_max - pInnerMax;
    return std::atan((p / pInnerMax - 1) / ((1 / pInnerMax) / kHalfPi * delta)) / kHalfPi * delta +
           pInnerMax;
  }
  if (p < pInnerMin) {
    const double delta = pInnerMin - p_min;
    return std::atan((p / pInnerMin - 1) / ((1 / pInnerMin) / kHalfPi * delta)) / kHalfPi * delta +
           pInnerMin;
  }
  return p;
}

LinearInterpolationModel::PressureCell LinearInterpolationModel::pressureCell(double p,
                                                                             int* hint) const {
  // Outside the inner intervals the pressure is bent back first, so that the
  // hint and the search agree on the pressure they place.
  const double x = p >= pInnerMin && p <= pInnerMax ? p : limitPressure(p);
  const double* knots = pressureKnots.data();
  // The interval of the bucket of x's leading bits; a knot inside the
  // bucket decides between it and the next. As cheap as a test of the
  // remembered interval, which random pressures would mostly miss.
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint64_t bucket = (bits >> bucketShift) - firstBucket;
  int c;
  if (bucket < knotBuckets.size()) {
    c = knotBuckets[bucket];
    c += (c < p_steps - 1) & (x >= knots[c + 1]);
    *hint = c;
    return {c, (x - knots[c]) / (knots[c + 1] - knots[c])};
  }
  c = *hint;
  // One test of both knots: apart, the first would be taken at random by
  // random pressures.
  if (!(c >= 0 && c < p_steps && ((knots[c] <= x) & (x < knots[c + 1])))) {
    // A guess from the exponent and mantissa of x; the knots decide.
    const double g = (spline::roughLog2(x) * 0.6931471805599453 - lnpMin) * inverseLnpStep;
    // A NaN stays out of the int conversion.
    c = g > 0 ? (g < p_steps - 1 ? static_cast<int>(g) : p_steps - 1) : 0;
    // The logarithm may place a pressure beside a knot in the next interval:
    // the knots decide, as they do for the hint. The first step each way
    // without a jump (a random pressure makes it an unforeseeable one), the
    // loops for a guess further off.
    c -= (c > 0) & (x < knots[c]);
    c += (c < p_steps - 1) & (x >= knots[c + 1]);
    while (c > 0 && x < knots[c]) --c;
    while (c < p_steps - 1 && x >= knots[c + 1]) ++c;
    *hint = c;
  }
  return {c, (x - knots[c]) / (knots[c + 1] - knots[c])};
}

void LinearInterpolationModel::GetIndexes(PressureCell cell, double h, const double* S, int n,
                                          const double* A, int* j0Out, int* j1Out, double* whOut,
                                          bool* kindOut, const double* inverse,
                                          int direction) const {
  findTriangle(cell, h, S, n, A, j0Out, j1Out, whOut, kindOut, inverse, direction);
}

namespace {

// The zipper's triangle by a walk from the first row's cell of h, with the
// ends bent back and clamped (a few states in a hundred: out of line).
[[gnu::noinline]] void zipperWalk(LinearInterpolationModel::PressureCell cell, double h,
                                  const double* S, int n, const double* A, int* j0Out, int* j1Out,
                                  double* whOut, bool* kindOut) {
  const int m = cell.m;
  const double wp = cell.w;
  const double u = 1 - wp;
  const int D = n - 2;
  const double a0 = A[m], s0 = S[m], a1 = A[m + 1], s1 = S[m + 1];
  double hl = h;
  if (h / s0 > a0 / s0 + D) {
    const double e = a0 + D * s0;
    hl = e + s0 / kHalfPi * std::atan(kHalfPi * (h - e) / s0);
  }
  int j0 = floorIndex((hl - a0) / s0, D);
  int j1 = floorIndex((hl - a1) / s1, D);
  const double b0 = a0 + j0 * s0, c0 = a0 + (j0 + 0.5) * s0;
  const double b1 = a1 + j1 * s1, c1 = a1 + (j1 + 0.5) * s1;
  const double delta = c0 - c1;
  // Quotients of the first j0 and j1, formed ahead of the corrections (which
  // seldom move them) so that they are not links of one long chain; used
  // only where the corrections left j0 and j1 as they were.
  const int j0First = j0, j1First = j1;
  const double r0 = hl - (u * b0 + wp * b1);
  const double whEarly0 = r0 / s0, whEarly1 = r0 / s1;
  const double sigma0 = s0 >= 0 ? 1.0 : -1.0, sigma1 = s1 >= 0 ? 1.0 : -1.0;
  if (wp != 1) {
    const double q = delta / s0;
    if (q < 0) {
      j0 += boundedStep((hl - (u * b0 + wp * b1)) / (s0 * u), -std::floor(q));
    } else {
      j0 -= boundedStep((u * (b0 + s0) + wp * (b1 + s1) - hl) / (s0 * u), std::floor(q));
    }
    j0 = std::min(std::max(j0, 0), c0 < c1 ? D + 1 : D);
  }
  const double b0n = a0 + j0 * s0, c0n = a0 + (j0 + 0.5) * s0;
  if (wp != 0) {
    const double q = delta / s1;
    const double k = std::floor(q);
    const double s1w = s1 * wp;
    const double t2Early = std::floor(r0 / s1w);
    const bool moved = j0 != j0First;
    const double t2 = moved ? std::floor((hl - (u * b0n + wp * b1)) / s1w) : t2Early;
    if (q < 0) {
      // Read on this side alone: a state on the other side skips the
      // division, which would otherwise hold up the chain's own quotients.
      const double t1 = (u * ((moved ? b0n : b0) + s0) + wp * (b1 + s1) - hl) / s1w;
      j1 = j1 - boundedStep(t1, -k - 1) + stepOf(std::min(k + 1, t2));
    } else {
      j1 += stepOf(std::min(k + 1, t2));
    }
    j1 = std::min(std::max(j1, 0), c1 <= c0n ? D + 1 : D);
  }
  const double c1n = a1 + (j1 + 0.5) * s1;
  bool kind = c0n * sigma0 < c1n * sigma1;
  // No node past a row's end is read: a base edge that would start at the
  // last node of its row takes the row's last triangle.
  if (kind && j0 > D) j0 = D;
  if (!kind && j1 > D) j1 = D;
  if (j0 > D + 1) j0 = D + 1;
  if (j1 > D + 1) j1 = D + 1;
  // A point on a row (a pressure on a knot) takes the values of that row:
  // the zipper's floors can pick a node one below it there, and a triangle
  // based on the other row would then pass its slope on to the knot.
  if (wp == 0 || wp == 1) {
    kind = wp == 0;
    const double a = kind ? a0 : a1, s = kind ? s0 : s1;
    (kind ? j0 : j1) = floorIndex((hl - a) / s, D);
  }
  if (j0 == j0First && j1 == j1First) {
    *whOut = kind ? whEarly0 : whEarly1;
  } else {
    const double b0f = a0 + j0 * s0, b1f = a1 + j1 * s1;
    *whOut = (hl - (u * b0f + wp * b1f)) / (kind ? s0 : s1);
  }
  *j0Out = j0;
  *j1Out = j1;
  *kindOut = kind;
}

struct Triangle {
  int m, j0, j1;
  double wp, wh;
  bool kind;
  // The value of a plane at the state: its three nodes (row, column) weighted.
  double value(double* const* P) const {
    if (kind)
      return P[m][j0] + wp * (P[m + 1][j1] - P[m][j0]) + wh * (P[m][j0 + 1] - P[m][j0]);
    return P[m + 1][j1] + (1 - wp) * (P[m][j0] - P[m + 1][j1]) +
           wh * (P[m + 1][j1 + 1] - P[m + 1][j1]);
  }
};

}  // namespace

// In line in the calls that read the triangle's values: its nodes and
// weights stay in registers.
[[gnu::always_inline]] inline bool LinearInterpolationModel::nodeTriangle(PressureCell cell,
                                                                         double h, NodeTriangle* t,
                                                                         bool record) const {
  if (hStartL.empty() || !TR || nodesL.empty()) return false;
  const int m = cell.m;
  const double wp = cell.w;
  const double hb = hStartL[m] + wp * (hStartL[m + 1] - hStartL[m]);
  const double hd = hStartR[m] + wp * (hStartR[m + 1] - hStartR[m]);
  const bool right = h > 0.5 * (hb + hd);
  const int columns = right ? nRColumn : nLColumn;
  int j0, j1;
  findTriangle(cell, h, right ? dhR.data() : dhL.data(), columns,
               right ? hStartR.data() : hStartL.data(), &j0, &j1, &t->wh, &t->kind,
               inverseRows(right ? inverseDhR : inverseDhL), directionDh[right]);
  t->wp = wp;
  const double* block = record ? (right ? recordR : recordL).data()
                               : (right ? nodesR : nodesL).data();
  const size_t stride = record ? kRecordValues : kNodeValues;
  t->n[0] = block + (static_cast<size_t>(m) * columns + j0) * stride;
  t->n[1] = block + (static_cast<size_t>(m + 1) * columns + j1) * stride;
  t->n[2] = (t->kind ? t->n[0] : t->n[1]) + stride;
  return true;
}

double LinearInterpolationModel::NodeTriangle::combine(const double v[3]) const {
  if (kind) return v[0] + wp * (v[1] - v[0]) + wh * (v[2] - v[0]);
  return v[1] + (1 - wp) * (v[0] - v[1]) + wh * (v[2] - v[1]);
}

void LinearInterpolationModel::NodeTriangle::nodes(int k, double v[3]) const {
  v[0] = n[0][k];
  v[1] = n[1][k];
  v[2] = n[2][k];
}

double LinearInterpolationModel::NodeTriangle::value(int k) const {
  double v[3];
  nodes(k, v);
  return combine(v);
}

namespace {

// A transport value the source could not give (-1 at a node) has none here.
double transportValue(const LinearInterpolationModel::NodeTriangle& t, int k) {
  double v[3];
  t.nodes(k, v);
  if (v[0] == -1 || v[1] == -1 || v[2] == -1) return -1.0;
  return std::max(1e-20, t.combine(v));
}

}  // namespace

bool LinearInterpolationModel::Values(PressureCell cell, double h, double* T, double* s,
                                      double* d, double* cp, double* cv, double* beta,
                                      double* kappa, double* w, double* eta,
                                      double* lambda) const {
  NodeTriangle t;
  if (!nodeTriangle(cell, h, &t)) return false;
  *T = t.value(0);
  *s = t.value(2);
  *d = 1 / t.value(1);
  const double cpInverse = t.value(3);
  *cp = cpInverse < 1e-20 ? 1e20 : 1 / cpInverse;
  // Where 1/beta changes sign inside the triangle (water near its density
  // maximum), beta itself is interpolated: 1/beta would pass through a pole.
  double betaNodes[3];
  t.nodes(4, betaNodes);
  const bool signChange = !((betaNodes[0] > 0 && betaNodes[1] > 0 && betaNodes[2] > 0) ||
                            (betaNodes[0] < 0 && betaNodes[1] < 0 && betaNodes[2] < 0));
  if (signChange) {
    const double b[3] = {1 / betaNodes[0], 1 / betaNodes[1], 1 / betaNodes[2]};
    *beta = t.combine(b);
  } else {
    *beta = 1 / t.combine(betaNodes);
  }
  *kappa = 1 / t.value(5);
  *w = t.value(6);
  *eta = transportValue(t, 7);
  *lambda = transportValue(t, 8);
  *cv = t.value(9);
  return true;
}

bool LinearInterpolationModel::recordValues(PressureCell cell, double h, double* T, double* s,
                                            double* d, double* eta, double* lambda) const {
  NodeTriangle t;
  if (!nodeTriangle(cell, h, &t, !eta && !lambda)) return false;
  *T = t.value(0);
  *s = t.value(2);
  *d = 1 / t.value(1);
  if (eta) *eta = transportValue(t, 7);
  if (lambda) *lambda = transportValue(t, 8);
  return true;
}

double LinearInterpolationModel::nodeIsochoricHeatCapacity(double T, double v, double cpInverse,
                                                           double betaInverse,
                                                           double kappaInverse) {
  const double b = 1 / betaInverse;
  return 1 / cpInverse - b * b * T * v / (1 / kappaInverse);
}

bool LinearInterpolationModel::buildNodeBlocks() {
  try {
    fillNodeBlocks();
  } catch (const std::bad_alloc&) {
    nodesL = std::vector<double>();
    nodesR = std::vector<double>();
    recordL = std::vector<double>();
    recordR = std::vector<double>();
    for (std::vector<double>* v : {&inverseDhL, &inverseDhR, &inverseDTL, &inverseDTR,
                                   &inverseDsL, &inverseDsR})
      *v = std::vector<double>();
    return false;
  }
  return true;
}

const double* LinearInterpolationModel::inverseRows(const std::vector<double>& inverse) const {
  return inverse.size() == static_cast<size_t>(nRow) && nRow > 0 ? inverse.data() : nullptr;
}

void LinearInterpolationModel::fillKnotBuckets() {
  knotBuckets.clear();
  const double* knots = pressureKnots.data();
  if (p_steps < 1 || pressureKnots.size() != static_cast<size_t>(p_steps) + 1 ||
      !(knots[0] > 0) || !std::isfinite(knots[p_steps]))
    return;
  // Buckets of a relative width of at most half the knots' spacing: at most
  // one knot in each.
  int bits = 0;
  while (bits < 20 && std::ldexp(1.0, -bits) > 0.5 * lnpStep) ++bits;
  bucketShift = 52 - bits;
  auto keyOf = [&](double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b >> bucketShift;
  };
  auto valueOf = [&](std::uint64_t key) {
    const std::uint64_t b = key << bucketShift;
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
  };
  firstBucket = keyOf(knots[0]);
  const std::uint64_t count = keyOf(knots[p_steps]) - firstBucket + 1;
  if (count > (1u << 16)) return;
  std::vector<int> buckets(count);
  int c = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const double low = valueOf(firstBucket + k), high = valueOf(firstBucket + k + 1);
    while (c < p_steps - 1 && knots[c + 1] <= low) ++c;
    // Two knots in one bucket (knots closer than their spacing says): no buckets.
    if (c + 2 <= p_steps && knots[c + 2] < high) return;
    buckets[k] = c;
  }
  knotBuckets = std::move(buckets);
}

void LinearInterpolationModel::fillInverseSteps() {
  const std::pair<const std::vector<double>*, std::vector<double>*> rows[6] = {
      {&dhL, &inverseDhL}, {&dhR, &inverseDhR}, {&dTL, &inverseDTL},
      {&dTR, &inverseDTR}, {&dsL, &inverseDsL}, {&dsR, &inverseDsR}};
  std::int8_t* const direction[6] = {&directionDh[0], &directionDh[1], &directionDT[0],
                                     &directionDT[1], &directionDs[0], &directionDs[1]};
  for (int k = 0; k < 6; ++k) {
    const std::vector<double>& step = *rows[k].first;
    const bool whole = step.size() == static_cast<size_t>(nRow);
    const bool up = std::all_of(step.begin(), step.end(), [](double s) { return s > 0; });
    const bool down = std::all_of(step.begin(), step.end(), [](double s) { return s < 0; });
    *direction[k] = !whole ? 0 : up ? 1 : down ? -1 : 0;
  }
  for (const auto& [step, inverse] : rows) {
    inverse->clear();
    if (step->size() != static_cast<size_t>(nRow)) continue;
    inverse->reserve(step->size());
    for (double s : *step) inverse->push_back(1 / s);
  }
}

void LinearInterpolationModel::fillNodeBlocks() {
  fillKnotBuckets();
  fillInverseSteps();
  for (bool right : {false, true}) {
    std::vector<double>& block = right ? nodesR : nodesL;
    double** const planes[9] = {right ? TR : TL,         right ? rhoR : rhoL,
                                right ? sR : sL,         right ? cpR : cpL,
                                right ? betaR : betaL,   right ? kappaR : kappaL,
                                right ? aR : aL,         right ? etaR : etaL,
                                right ? lambdaR : lambdaL};
    std::vector<double>& record = right ? recordR : recordL;
    const int columns = right ? nRColumn : nLColumn;
    block.clear();
    record.clear();
    if (!planes[0] || nRow < 1 || columns < 1) continue;
    block.resize(static_cast<size_t>(nRow) * columns * kNodeValues);
    record.resize(static_cast<size_t>(nRow) * columns * kRecordValues);
    double* node = block.data();
    double* values = record.data();
    for (int i = 0; i < nRow; ++i)
      for (int j = 0; j < columns; ++j, node += kNodeValues, values += kRecordValues) {
        for (int k = 0; k < 9; ++k) node[k] = planes[k][i][j];
        node[9] = nodeIsochoricHeatCapacity(node[0], node[1], node[3], node[4], node[5]);
        for (int k = 0; k < kRecordValues; ++k) values[k] = node[k];
      }
  }
}

void LinearInterpolationModel::compute1PProperties_phxi(double p, double h, const double*,
                                                        VLEFluidMixtureCache* cache) {
  onePhase(p, pressureCell(p, hintOf(cache)), h, cache);
}

void LinearInterpolationModel::onePhase(double p, PressureCell cell, double h,
                                        VLEFluidMixtureCache* cache, bool recordOnly) {
  KorvellaFullState& st = cache->state;
  st.h = h;
  st.p = p;
  const bool transport = cache->computeTransportProperties;
  if (recordOnly) {
    if (!recordValues(cell, h, &st.T, &st.s, &st.d, transport ? &st.eta : nullptr,
                      transport ? &st.lambda : nullptr))
      return;
    cache->q = qualitySinglePhase_phxi(cache);
    if (transport) cache->nu = st.eta > 0 ? st.eta / st.d : -1.0;
  } else {
    if (!Values(cell, h, &st.T, &st.s, &st.d, &st.cp, &st.cv, &st.beta, &st.kappa, &st.w,
                &st.eta, &st.lambda))
      return;
    cache->q = qualitySinglePhase_phxi(cache);
    cache->nu = st.eta > 0 ? st.eta / st.d : -1.0;
    const double v = st.d > 1e-12 ? 1 / st.d : 1e12;
    const double d2 = st.d * st.d;
    st.drhodp_hxi =
        -d2 * (st.T * st.beta * st.beta * v * v - st.beta * v * v - v * st.kappa * st.cp) / st.cp;
    st.drhodh_pxi = -d2 * st.beta * v / st.cp;
    st.gamma = st.cp / st.cv;
    if (!(st.gamma <= 1e20 && st.gamma >= 0)) st.gamma = 1e20;
  }
  if (lambdaL && transport && (cache->nu < 0 || st.lambda < 0))
    KORVELLA_ERROR(cache->callbackFunctions, "LinearInterpolationModel::compute1PProperties_phxi",
                   cache->mediumPointerID,
                   "LinearInterpolationModel::compute1PProperties_phxi:For inputs p=%g, h=%g: "
                   "lambda=%g, nu=%g\n",
                   p, h, st.lambda, cache->nu);
}

bool LinearInterpolationModel::pureMedium() const {
  if (!TL || !TR || pcIndex < 1) return false;
  for (int i : {0, pcIndex / 2, pcIndex - 1})
    if (std::fabs(TL[i][0] - TR[i][0]) > 1e-9 * TL[i][0]) return false;
  return true;
}

// A two-phase state of such a table is mixed from the saturated states at
// its p, so its states of T lie in the glide between the lines.
bool LinearInterpolationModel::twoSaturationLines() const {
  return TL && TR && pcIndex >= 1 && !pureMedium();
}

bool LinearInterpolationModel::densityEnthalpy(double p, double d, PressureCell cell,
                                               VLEFluidMixtureCache* cache, double* h) {
  if (!(d > 0.0) || !std::isfinite(d)) return false;
  auto volume = [&](double x) {
    double T, s, rho;
    return recordValues(cell, x, &T, &s, &rho, nullptr, nullptr) && rho > 0.0 ? 1.0 / rho : NAN;
  };
  double lo = h_min, hi = h_max;
  if (p < critical_pressure) {
    const double hb = h_bubble_pxi(p, nullptr, cache), hd = h_dew_pxi(p, nullptr, cache);
    if (!(hb > lo && hd < hi && hb <= hd)) return false;
    if (1.0 / d <= volume(hb))
      hi = hb;
    else
      lo = hd;
  }
  // The specific volume rises with h along either side of a row.
  const double target = 1.0 / d;
  double vLo = volume(lo), vHi = volume(hi);
  if (!(vLo <= target && target <= vHi)) return false;
  for (int i = 0; i < 200 && hi - lo > 1e-12 * std::fabs(hi); ++i) {
    const double mid = 0.5 * (lo + hi), v = volume(mid);
    if (!std::isfinite(v)) return false;
    (v < target ? lo : hi) = mid;
  }
  *h = 0.5 * (lo + hi);
  const double v = volume(*h);
  return std::fabs(1.0 / v - d) <= 1e-9 * d;
}

// The general step finds a (p, d) state by T, through the (p, T) states of
// the inverse tables, which reach no vapour beyond their rows' last
// temperature though the row holds it (R134a near h_max from 1.9 to 3.7 MPa).
// The row of p itself holds every density of the table at p.
void LinearInterpolationModel::compute1PProperties_pdxi(double p, double d, const double* xi,
                                                        VLEFluidMixtureCache* cache) {
  double h;
  if (statesOfTBySearch(cache) ||
      !densityEnthalpy(p, d, pressureCell(p, hintOf(cache)), cache, &h))
    return VLEFluidModel::compute1PProperties_pdxi(p, d, xi, cache);
  compute1PProperties_phxi(p, h, xi, cache);
  cache->state.p = p;
  cache->state.d = d;
}

void LinearInterpolationModel::findLowestTemperature() {
  lowestTemperature = 0.0;
  double lowest = HUGE_VAL;
  for (auto [plane, columns] : {std::pair{TL, nLColumn}, std::pair{TR, nRColumn}}) {
    if (!plane) continue;
    for (int m = 0; m < nRow; ++m)
      for (int j = 0; j < columns; ++j)
        // Nodes beyond a row's enthalpy range hold -1.
        if (plane[m][j] > 0.0) lowest = std::fmin(lowest, plane[m][j]);
  }
  if (std::isfinite(lowest)) lowestTemperature = lowest;
}

// A (p, d) search in T starts from the table's coldest liquid: the default
// range begins at 0.9 of the saturation temperature at p_min, which the
// compressed liquid of the lower rows and of the rows above pc undercuts.
void LinearInterpolationModel::inversionTemperatureRange(const double*, VLEFluidMixtureCache*,
                                                         double* low, double*) {
  if (lowestTemperature > 0.0) *low = std::fmin(*low, lowestTemperature);
}

namespace {

// The enthalpy of an inverse table at x, from the table's planes, rows and
// reciprocal steps, with the direction of its steps.
[[gnu::always_inline]] inline double inverseTableValue(LinearInterpolationModel::PressureCell cell,
                                                       double x, double* const* table,
                                                       const double* step, int columns,
                                                       const double* start, const double* inverse,
                                                       int direction) {
  Triangle t{cell.m, 0, 0, cell.w, 0, false};
  findTriangle(cell, x, step, columns, start, &t.j0, &t.j1, &t.wh, &t.kind, inverse, direction);
  return t.value(table);
}

}  // namespace

double LinearInterpolationModel::sideEnthalpy(bool entropy, bool right, PressureCell cell,
                                              double x) const {
  if (!entropy) return temperatureSideEnthalpy(right, cell, x);
  return inverseTableValue(cell, x, right ? hsR : hsL, (right ? dsR : dsL).data(),
                           right ? nRsColumn : nLsColumn, (right ? sStartR : sStartL).data(),
                           inverseRows(right ? inverseDsR : inverseDsL), directionDs[right]);
}

double LinearInterpolationModel::temperatureSideEnthalpy(bool right, PressureCell cell,
                                                         double T) const {
  return inverseTableValue(cell, T, right ? hTR : hTL, (right ? dTR : dTL).data(),
                           right ? nRTColumn : nLTColumn, (right ? TStartR : TStartL).data(),
                           inverseRows(right ? inverseDTR : inverseDTL), directionDT[right]);
}

double LinearInterpolationModel::heldSideEnthalpy(bool entropy, PressureCell cell, double x,
                                                  double l, double r, double hLiquid,
                                                  double hVapour) const {
  const bool right = x > 0.5 * (l + r);
  const double h = sideEnthalpy(entropy, right, cell, x);
  // The saturated state of the side where the inverse table reaches across
  // the line (the two saturation temperatures of a pure medium differ by the
  // table's accuracy).
  if (right && h < hVapour) return hVapour;
  if (!right && h > hLiquid) return hLiquid;
  return h;
}

double LinearInterpolationModel::criticalSideEnthalpy(bool entropy, PressureCell cell,
                                                      double x) const {
  const std::vector<double>& startL = entropy ? sStartL : TStartL;
  const std::vector<double>& startR = entropy ? sStartR : TStartR;
  const int m = cell.m;
  const double w = cell.w;
  const double l = startL[m] + w * (startL[m + 1] - startL[m]);
  const double r = startR[m] + w * (startR[m + 1] - startR[m]);
  return sideEnthalpy(entropy, x > 0.5 * (l + r), cell, x);
}

void LinearInterpolationModel::invert(bool entropy, double p, double x, VLEFluidMixtureCache* cache) {
  const std::vector<double>& startL = entropy ? sStartL : TStartL;
  double h = 0;
  const PressureCell cell = pressureCell(p, hintOf(cache));
  if (!startL.empty()) {
    // Below the critical pressure the state keeps to its side of the table's
    // own saturation line, the one its saturated states are read from.
    if (p < cache->state_ccb.p) {
      if (!(cache->state_l_bubble.p == p && cache->state_v_dew.p == p))
        saturationBelowCritical(p, cell, cache);
      const KorvellaFullState& b = cache->state_l_bubble;
      const KorvellaFullState& d = cache->state_v_dew;
      h = heldSideEnthalpy(entropy, cell, x, entropy ? b.s : b.T, entropy ? d.s : d.T, b.h, d.h);
    } else {
      h = criticalSideEnthalpy(entropy, cell, x);
    }
  }
  onePhase(p, cell, h, cache);
  cache->state.p = p;
  if (entropy)
    cache->state.s = x;
  else
    cache->state.T = x;
}

void LinearInterpolationModel::compute1PProperties_psxi(double p, double s, const double*,
                                                        VLEFluidMixtureCache* cache) {
  invert(true, p, s, cache);
}

void LinearInterpolationModel::compute1PProperties_pTxi(double p, double T, const double*,
                                                        VLEFluidMixtureCache* cache) {
  invert(false, p, T, cache);
}

void LinearInterpolationModel::compute1PProperties_dTxi(double d, double T, const double*,
                                                        VLEFluidMixtureCache* cache) {
  cache->state.d = d;
  cache->state.T = T;
  // The fatal message gives up the thread's lock holds around the host call
  // itself; releasing the caller's hold here as well would unbalance it.
  if (!cache->inputChoiceReported) {
    cache->inputChoiceReported = 1;
    KORVELLA_FATAL(cache->callbackFunctions, "LinearInterpolationModel::compute1PProperties_dTxi",
                   cache->mediumPointerID,
                   "InputChoice dT is not implemented in LinearInterpolationModel\n");
  }
  VLEFluidMixtureCache_markFailed(cache);
}

void LinearInterpolationModel::afterTwoPhase(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  if (useOldTwoPhaseGamma) {
    st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
  } else {
    const KorvellaFullState& l = cache->state_liq;
    const KorvellaFullState& v = cache->state_vap;
    st.gamma = Gb_linearInterpolation(cache->q, l.cp / l.cv, v.cp / v.cv);
  }
}

void LinearInterpolationModel::compute2PProperties_phxi(double p, double h, const double* xi,
                                                        VLEFluidMixtureCache* cache) {
  VLEFluidModel::compute2PProperties_phxi(p, h, xi, cache);
  afterTwoPhase(cache);
}

void LinearInterpolationModel::compute2PProperties_psxi(double p, double s, const double* xi,
                                                        VLEFluidMixtureCache* cache) {
  VLEFluidModel::compute2PProperties_psxi(p, s, xi, cache);
  afterTwoPhase(cache);
}

void LinearInterpolationModel::compute2PProperties_pTxi(double p, double T, const double* xi,
                                                        VLEFluidMixtureCache* cache) {
  // A pure medium has no two-phase states at a given p and T.
  if (pureMedium()) {
    cache->twoPhase = 0;
    return invert(false, p, T, cache);
  }
  VLEFluidModel::compute2PProperties_pTxi(p, T, xi, cache);
  afterTwoPhase(cache);
}

void LinearInterpolationModel::refuseTwoPhaseBelowGrid(const char* function, double T,
                                                       VLEFluidMixtureCache* cache) const {
  // The saturated states there are the lines' extrapolation, and the table's
  // own (p,h) state at the answer's p and h would not have this T.
  const double p = cache->state.p;
  if (VLEFluidMixtureCache_stepFailed(cache) || !(p < p_min * (1 - 1e-9))) return;
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "No two-phase state at T=%g K: it would lie at p=%g Pa, below the table's lowest "
                 "pressure %g Pa (saturated at %g K).\n",
                 T, p, p_min, TTriple ? TTriple[0] : -1.0);
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  VLEFluidMixtureCache_markFailed(cache);
}

#define KORVELLA_X(pair)                                                                        \
  void LinearInterpolationModel::compute2PProperties_##pair(double in1, double in2, const double* xi, \
                                                            VLEFluidMixtureCache* cache) {        \
    VLEFluidModel::compute2PProperties_##pair(in1, in2, xi, cache);                               \
    refuseTwoPhaseBelowGrid("LinearInterpolationModel::compute2PProperties_" #pair,               \
                            cache->state.T, cache);                                               \
  }
KORVELLA_X(Thxi)
KORVELLA_X(Tsxi)
KORVELLA_X(dTxi)
#undef KORVELLA_X

void LinearInterpolationModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  const double q = cache->q;
  int* hint = hintOf(cache);
  const PressureCell cell =
      st.p >= critical_pressure || (sigmaL.empty() && sigmaR.empty()) ? PressureCell{0, 0} : pressureCell(st.p, hint);
  auto lineSigma = [&](const std::vector<double>& sigma) {
    if (sigma.empty()) return -1.0;
    // At and above the critical point the surface tension has vanished.
    if (st.p >= critical_pressure) return sigma[pcIndex] < 0 ? sigma[pcIndex] : 0.0;
    const int m = cell.m;
    return sigma[m] + cell.w * (sigma[m + 1] - sigma[m]);
  };
  const double sb = lineSigma(sigmaL), sd = lineSigma(sigmaR);
  double sigma;
  // A two-phase state has no one-phase transport values of its own: they are
  // mixed from the saturated phases, with or without the interpolation
  // option, so no value of an earlier state is left standing.
  if (cache->twoPhase) {
    Korvella_CVLEFluidModel_computeTwoPhaseViscosity(twoPhaseViscosityModel, cache);
    st.lambda = (1 - q) * cache->state_liq.lambda + q * cache->state_vap.lambda;
    sigma = (1 - q) * sb + q * sd;
  } else if (q <= 0) {
    sigma = sb;
  } else if (q >= 1) {
    sigma = sd;
  } else {
    sigma = (1 - q) * sb + q * sd;
  }
  cache->sigma = sigma;
  cache->Pr = st.eta * st.cp / std::max(1e-12, st.lambda);
}

}  // namespace Korvella
