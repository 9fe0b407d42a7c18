// The cell searches of the spline evaluator, inline so that a state's
// evaluation pays no call for them. Inputs beyond the second-outermost knots
// are bent softly back onto the grid while states are limited.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "vlefluid/interpolation/spline_interpol_config.h"

namespace Korvella::spline {

inline double softLimit(double x, double a, double b) {
  constexpr double kHalfPi = 1.5707963267948966;
  return a + (a - b) * (1.0 / kHalfPi) * std::atan(kHalfPi * (x - a) / (a - b));
}

// The x that softLimit bends to y, for y between a and b (finite there).
inline double softLimitInverse(double y, double a, double b) {
  constexpr double kHalfPi = 1.5707963267948966;
  return a + (a - b) * (1.0 / kHalfPi) * std::tan(kHalfPi * (y - a) / (a - b));
}

// bisect's answer (below) when it is known to lie between lo and hi (the
// answers for the ends of a stretch that holds x): the same cell from a few
// comparisons.
inline int bisectWithin(const double* knots, int n, double x, int hint, int lo, int hi) {
  if (hint >= 0 && hint < n - 1 && knots[hint] <= x && x <= knots[hint + 1]) return hint;
  int top = hi + 1 < n - 1 ? hi + 1 : n - 1;
  while (top - lo > 1) {
    const int mid = (lo + top) / 2;
    if (x - knots[mid] >= 0.0)
      lo = mid;
    else
      top = mid;
  }
  return lo;
}

// Cell of x among n increasing knots (a valid hint first), by bisection; 0
// for NaN.
inline int bisect(const double* knots, int n, double x, int hint) {
  return bisectWithin(knots, n, x, hint, 0, n - 2);
}

// log2 of a positive finite x to within 0.008: its exponent and a cubic in
// its mantissa, cheap enough to place a state among knots spaced equally in
// ln p before a comparison or two settles the cell.
inline double roughLog2(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
  double m;
  std::memcpy(&m, &bits, sizeof m);
  // log2(m) on [1, 2): a cubic through its ends.
  const double t = m - 1.0;
  return exponent + t * (1.4426950408889634 + t * (-0.6777191315571598 + t * 0.2350240906681963));
}

// The pressure cells by the bits of the pressure: for every binary exponent
// from exponentLow on (biased, as stored) and each of its 2^kBucketBits
// slices by the leading mantissa bits, the cell that holds the slice's
// lowest pressure. A pressure's own cell is that one or, where knots lie in
// the slice, one of the next: a load and a comparison or two instead of a
// logarithm and a walk whose steps no predictor learns for random states.
constexpr int kBucketBits = 5;
struct PressureBuckets {
  int exponentLow = 0, exponents = 0;
  const unsigned short* cell = nullptr;
};

// The interval of n increasing knots that holds x strictly inside, from
// interval first on (at most x's own); false on a knot, where either
// neighbouring interval holds x and a search's choice stands, and where x
// lies outside interval first's knot or beyond the last.
inline bool intervalFrom(const double* k, int n, double x, int first, int* interval) {
  int i = first;
  while (i < n - 2 && x >= k[i + 1]) ++i;
  if (!(k[i] < x && x < k[i + 1])) return false;
  *interval = i;
  return true;
}

// The buckets of n increasing positive knots into storage (at least
// pressureBucketCount of them), or none (exponents 0) for other knots.
inline int pressureBucketCount(const double* k, int n) {
  if (n < 2 || n > 65536 || !(k[0] > 0.0) || !(k[n - 1] <= 1.7e308)) return 0;
  for (int i = 1; i < n; ++i)
    if (!(k[i] > k[i - 1])) return 0;
  std::uint64_t low, high;
  std::memcpy(&low, &k[0], sizeof low);
  std::memcpy(&high, &k[n - 1], sizeof high);
  return static_cast<int>((high >> 52) - (low >> 52) + 1) << kBucketBits;
}
inline PressureBuckets pressureBuckets(const double* k, int n, unsigned short* storage);

// The cell of a pressure strictly between two knots; false on a knot (where
// either neighbouring cell holds it and the search's choice stands), beyond
// the knots or without buckets.
inline bool bucketCell(const PressureBuckets& b, const double* k, int n, double x, int* cell) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // A negative pressure's sign bit puts it beyond every exponent.
  const std::uint64_t e = (bits >> 52) - static_cast<std::uint64_t>(b.exponentLow);
  if (e >= static_cast<std::uint64_t>(b.exponents)) return false;
  return intervalFrom(k, n, x, b.cell[(e << kBucketBits) |
                                     ((bits >> (52 - kBucketBits)) & ((1u << kBucketBits) - 1))],
                      cell);
}

inline void pressureIndex(bool limit, double* p, int* hint, const SplineInterpolConfigStructure* t) {
  const double* k = t->Knotsp;
  const int n = t->nStepp;
  if (limit && n > 2) {
    if (*p < k[1])
      *p = softLimit(*p, k[1], t->p_min_actualBounds);
    else if (*p > k[n - 2])
      *p = softLimit(*p, k[n - 2], t->p_max_actualBounds);
  }
  const double x = *p;
  int i = *hint;
  if (i >= 0 && i < n - 1 && k[i] <= x && x <= k[i + 1]) return;
  // The knots are (nearly) equally spaced in ln p: a guess from log2 p, then
  // the neighbours; the bisection for any other spacing or a NaN.
  const double step = t->logpStep * 0.5849625007211562;  // log2 1.5
  if (step > 0.0 && x > 0.0 && x <= 1.7e308) {
    const double g = (roughLog2(x) - t->logpMin * 0.5849625007211562) / step;
    i = !(g > 0.0) ? 0 : (g > n - 2 ? n - 2 : static_cast<int>(g));
    for (int walk = 0; walk < 4; ++walk) {
      if (i > 0 && x < k[i])
        --i;
      else if (i < n - 2 && x > k[i + 1])
        ++i;
      else {
        *hint = i;
        return;
      }
    }
  }
  *hint = bisect(k, n, x, *hint);
}

inline PressureBuckets pressureBuckets(const double* k, int n, unsigned short* storage) {
  PressureBuckets b;
  const int count = pressureBucketCount(k, n);
  if (!count || !storage) return b;
  std::uint64_t low;
  std::memcpy(&low, &k[0], sizeof low);
  b.exponentLow = static_cast<int>(low >> 52);
  b.exponents = count >> kBucketBits;
  for (int m = 0; m < count; ++m) {
    const std::uint64_t bits = (static_cast<std::uint64_t>(b.exponentLow) << 52) +
                               (static_cast<std::uint64_t>(m) << (52 - kBucketBits));
    double lowest;
    std::memcpy(&lowest, &bits, sizeof lowest);
    storage[m] = static_cast<unsigned short>(bisect(k, n, lowest, -1));
  }
  b.cell = storage;
  return b;
}

inline void enthalpyIndex(bool limit, double* h, int* hint, const SplineInterpolConfigStructure* t) {
  const double* k = t->Knotsh;
  const int n = t->nSteph;
  if (limit && n > 2) {
    if (*h < k[1])
      *h = softLimit(*h, k[1], t->h_min_actualBounds);
    else if (*h > k[n - 2])
      *h = softLimit(*h, k[n - 2], t->h_max_actualBounds);
  }
  // The last cell's hint is always recomputed; the result is the same cell.
  if (*hint >= 0 && *hint < n - 2 && k[*hint] <= *h && *h <= k[*hint + 1]) return;
  // The floor of the quotient, clamped as a double (a NaN or huge quotient
  // must not reach the int cast); from 1 on truncation floors it, without a
  // call to floor.
  const double cell = (*h - t->h_min_actualBounds) / t->h_stepsize;
  if (!(cell >= 1.0))
    *hint = 0;
  else if (cell >= n - 1)
    *hint = n - 2;
  else
    *hint = static_cast<int>(cell);
}

// The ends of the enthalpy grid as its search bends them: the second and the
// second-last knot moved towards the ends by (2/pi) atan(pi/2) of the last
// step.
inline double bentFirstKnot(const SplineInterpolConfigStructure* t) {
  const double* k = t->Knotsh;
  return t->nSteph > 2 ? k[1] - 0.6390929267718917 * (k[1] - k[0]) : k[0];
}
inline double bentLastKnot(const SplineInterpolConfigStructure* t) {
  const double* k = t->Knotsh;
  const int n = t->nSteph;
  return n > 2 ? k[n - 2] + 0.6390929267718917 * (k[n - 1] - k[n - 2]) : k[n - 1];
}

// h as the enthalpy search bends it, or with back the h that it bends to h.
inline double bentEnthalpy(bool limit, double h, const SplineInterpolConfigStructure* t,
                           bool back = false) {
  const double* k = t->Knotsh;
  const int n = t->nSteph;
  if (!limit || n <= 2) return h;
  auto bend = back ? softLimitInverse : softLimit;
  if (h < k[1]) return bend(h, k[1], t->h_min_actualBounds);
  if (h > k[n - 2]) return bend(h, k[n - 2], t->h_max_actualBounds);
  return h;
}

// A table of one pure medium: its bubble and dew pressures over T agree.
// Tables of mixtures with a glide differ at every inner knot.
inline bool sameSaturationPressures(const double* bubble, const double* dew, int n) {
  if (!bubble || !dew || n < 4) return false;
  for (int k : {n / 4, n / 2, 3 * n / 4})
    if (std::fabs(bubble[k] - dew[k]) > 1e-9 * std::fabs(bubble[k])) return false;
  return true;
}

// Bounds of the saturation lines over pressures pLow..pHigh from 33 of them:
// sample(p, v) gives the bubble and dew enthalpies at p and the temperatures
// on them; out the lowest bubble and the highest dew enthalpy, the lowest and
// the highest temperature, each widened by the largest step between
// neighbouring pressures (the lines are smooth, so they reach no further in
// between). False when a sample is not finite.
template <class Sample>
bool domeRowBounds(double pLow, double pHigh, Sample sample, double* out) {
  double hb = 1e300, hd = -1e300, Tlo = 1e300, Thi = -1e300, dh = 0.0, dT = 0.0;
  double last[4] = {0, 0, 0, 0};
  for (int m = 0; m <= 32; ++m) {
    double v[4];
    sample(pLow + (pHigh - pLow) * m / 32.0, v);
    for (double x : v)
      if (!std::isfinite(x)) return false;
    hb = std::fmin(hb, v[0]);
    hd = std::fmax(hd, v[1]);
    Tlo = std::fmin(Tlo, std::fmin(v[2], v[3]));
    Thi = std::fmax(Thi, std::fmax(v[2], v[3]));
    if (m > 0) {
      dh = std::fmax(dh, std::fmax(std::fabs(v[0] - last[0]), std::fabs(v[1] - last[1])));
      dT = std::fmax(dT, std::fmax(std::fabs(v[2] - last[2]), std::fabs(v[3] - last[3])));
    }
    for (int k = 0; k < 4; ++k) last[k] = v[k];
  }
  const double marginH = dh + 1e-9 * (std::fabs(hb) + std::fabs(hd)) + 1e-6;
  const double marginT = dT + 1e-9 * Thi + 1e-9;
  out[0] = hb - marginH;
  out[1] = hd + marginH;
  out[2] = Tlo - marginT;
  out[3] = Thi + marginT;
  return true;
}

}  // namespace Korvella::spline
