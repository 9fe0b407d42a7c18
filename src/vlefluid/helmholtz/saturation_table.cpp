#include "vlefluid/helmholtz/saturation_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/message.h"
#include "numerics/splines.h"

namespace Korvella::Helmholtz {

namespace {

constexpr double kNaturalEnd = 1e30;
constexpr double kPi = 3.14159265358979323846;
// Adjacent rows whose pressures differ by more than this factor are
// interpolated in ln p.
constexpr double kSteepPressureRatio = 1.25;

// Reciprocal as stored: tiny for huge, zero or negative values.
double inv(double x) {
  if (x > 1e20) return 1e-20;
  return std::max(1e-20, 1 / x);
}

CallbackFunctions* contextOf(VLEFluidMixtureCache* cache) { return cache != nullptr ? cache->callbackFunctions : nullptr; }
int idOf(VLEFluidMixtureCache* cache) { return cache != nullptr ? cache->mediumPointerID : -2; }

// Maps x below x1 smoothly into (x0, x1) with slope 1 at x1, so that an
// argument far below the table still lands on its first interval.
double softLowerLimit(double x, double x0, double x1) {
  if (x >= x1) return x;
  const double w = x1 - x0;
  return x1 + w * (2 / kPi) * std::atan((kPi / 2) * (x - x1) / w);
}

// The interval [lo, lo + 1] of x over rows 0..upper: rows 1-2 first (most
// evaluations of a fine table fall elsewhere, but the test is cheap), then
// bisection; beyond the ends the end intervals.
int findInterval(const double* x, int upper, double v) {
  if (upper >= 2 && x[1] <= v && v <= x[2]) return 1;
  int lo = 0, hi = upper;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (v >= x[mid])
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

struct SplineAt {
  const double* x;
  const double* table;
  const double* y2;
  int n;
  int lo;
  double v;
  // value and slope of column c
  void eval(int c, double* value, double* slope) const {
    double s;
    NR_splint_index_1st(x, table + c * n, y2 + c * n, lo, value, slope != nullptr ? slope : &s, v);
  }
  double value(int c) const {
    double y;
    eval(c, &y, nullptr);
    return y;
  }
  double slope(int c) const {
    double y, s;
    eval(c, &y, &s);
    return s;
  }
};

void reportEqualAbscissae(const double* x, int lo, VLEFluidMixtureCache* cache) {
  if (x[lo] == x[lo + 1])
    KORVELLA_ERROR(contextOf(cache), "SplineInterpolationForSaturationProperties::splint", idOf(cache),
                   "Bad xa input to routine splint");
}

// End slope from the last three knots; natural where they carry no curvature
// (unless forced, for the dew-pressure splines).
double endSlope(const double* x, const double* y, int k, bool alwaysEstimate) {
  const double x0 = x[k - 2], x1 = x[k - 1], x2 = x[k];
  const double y0 = y[k - 2], y1 = y[k - 1], y2 = y[k];
  const double a = (y0 - y1) / (x0 - x1);
  const double b = (y1 - y2) / (x1 - x2) - a;
  if (!alwaysEstimate && (b == 0 || x2 == x0)) return kNaturalEnd;
  return a + b * (4 * (x1 - x2) / (x0 - x2) + 1);
}

}  // namespace

SplineInterpolationForSaturationProperties::SplineInterpolationForSaturationProperties(double criticalTemperature,
                                                                                       double tripleTemperature,
                                                                                       double criticalDensity,
                                                                                       double criticalPressure)
    : DensityCritical(criticalDensity), TTriple(tripleTemperature), PressureCriticalGiven(criticalPressure) {
  setStatePointToUnset(CriticalState);
  setStatePointToUnset(CricondenbarState);
  CriticalState.T = criticalTemperature;
}

SplineInterpolationForSaturationProperties::~SplineInterpolationForSaturationProperties() {
  freeTable();
  delete[] SplineSecondDerivatives_T;
  delete[] SplineSecondDerivatives_pBubble;
  delete[] SplineSecondDerivatives_pDew;
}

void SplineInterpolationForSaturationProperties::freeTable() {
  if (OwnsArraySaturation) delete[] ArraySaturation;
  ArraySaturation = nullptr;
}

void SplineInterpolationForSaturationProperties::allocateTable(int n) {
  freeTable();
  ArraySaturation = new double[static_cast<size_t>(n) * kSaturationColumnStride]();
  OwnsArraySaturation = true;
  DimArraySaturation = n;
}

// ---- rows ----------------------------------------------------------------------

void SplineInterpolationForSaturationProperties::decodeBubble(int row, StatePointData* r) const {
  r->T = column(0, row);
  r->p = column(1, row);
  r->dpdT = column(3, row);
  r->d = column(5, row);
  r->h = column(7, row);
  r->s = column(9, row);
  r->cp = 1 / column(11, row);
  r->kappa = 1 / column(13, row);
  r->beta = 1 / column(15, row) - 0.01;
  r->lambda = 1 / column(17, row);
  r->eta = column(19, row);
}

void SplineInterpolationForSaturationProperties::SetSaturationProperties(int row, StatePointData* bubble,
                                                                         StatePointData* dew) const {
  decodeBubble(row, bubble);
  dew->T = column(0, row);
  dew->p = column(2, row);
  dew->dpdT = column(4, row);
  dew->d = column(6, row);
  dew->h = column(8, row);
  dew->s = column(10, row);
  dew->cp = 1 / column(12, row);
  dew->kappa = 1 / column(14, row);
  dew->beta = 1 / column(16, row) - 0.01;
  dew->lambda = 1 / column(18, row);
  dew->eta = column(20, row);
}

bool SplineInterpolationForSaturationProperties::CopySaturationDataToArray(int* counter, const StatePointData* b,
                                                                           const StatePointData* v) {
  const int row = *counter;
  if (ArraySaturation == nullptr || row < 0 || row >= DimArraySaturation) return false;
  const double values[kSaturationColumns] = {
      b->T,       b->p, v->p,         b->dpdT,           v->dpdT,        b->d,   v->d,
      b->h,       v->h,                     b->s,         v->s,              inv(b->cp),     inv(v->cp),
      inv(b->kappa), inv(v->kappa),         inv(b->beta + 0.01), inv(v->beta + 0.01), inv(b->lambda),
      inv(v->lambda), b->eta,               v->eta};
  for (int c = 0; c < kSaturationColumns; ++c) column(c, row) = values[c];
  *counter = row + 1;
  return true;
}

void SplineInterpolationForSaturationProperties::completeStatesFromTable() {
  decodeBubble(IndexOfCricondenbar, &CricondenbarState);
  decodeBubble(IndexOfCricondentherm, &CriticalState);
}

// ---- splines ---------------------------------------------------------------------

bool SplineInterpolationForSaturationProperties::PrepareSaturationSplines() {
  if (ArraySaturation == nullptr || DimArraySaturation < 3) return false;
  const int n = DimArraySaturation;
  if (n < 4) IndexOfCricondenbar = IndexOfCricondentherm = IndexOfLastEntry = 2;
  const auto inRange = [n](int i) { return i >= 2 && i < n; };
  if (!inRange(IndexOfCricondenbar) || !inRange(IndexOfCricondentherm) || !inRange(IndexOfLastEntry) ||
      IndexOfTriplePoint < 0 || IndexOfTriplePoint >= n)
    return false;
  // A table with a pressure that is no positive number has no logarithm to
  // interpolate: it keeps its splines in p throughout.
  logPressure_.assign(2 * static_cast<size_t>(n), 0.0);
  logDewDensity_.assign(n, 0.0);
  logarithmUsable_ = true;
  for (int side = 0; side < 3; ++side)
    for (int i = 0; i < n; ++i) {
      const double v = column(side < 2 ? 1 + side : 6, i);
      if (v > 0 && std::isfinite(v))
        (side < 2 ? logPressure_[side * n + i] : logDewDensity_[i]) = std::log(v);
      else
        logarithmUsable_ = false;
    }
  logSplines_pBubble_.assign(static_cast<size_t>(n) * kSaturationColumnStride, 0.0);
  logSplines_pDew_.assign(static_cast<size_t>(n) * kSaturationColumnStride, 0.0);
  const size_t size = static_cast<size_t>(n) * kSaturationColumnStride;
  double** arrays[3] = {&SplineSecondDerivatives_T, &SplineSecondDerivatives_pBubble, &SplineSecondDerivatives_pDew};
  for (double** a : arrays) {
    delete[] *a;
    *a = new double[size]();
  }
  const struct {
    int abscissa, last;
    double* y2;
    bool alwaysEstimate;
    bool logarithmic;
  } sets[5] = {{0, IndexOfCricondentherm, SplineSecondDerivatives_T, false, false},
               {1, IndexOfCricondenbar, SplineSecondDerivatives_pBubble, false, false},
               {2, IndexOfLastEntry, SplineSecondDerivatives_pDew, true, false},
               {1, IndexOfCricondenbar, logSplines_pBubble_.data(), false, true},
               {2, IndexOfLastEntry, logSplines_pDew_.data(), true, true}};
  for (const auto& set : sets) {
    const double* x = !set.logarithmic ? ArraySaturation + set.abscissa * n
                                       : logPressure_.data() + (set.abscissa - 1) * n;
    for (int c = 0; c < kSaturationColumns; ++c) {
      if (c == set.abscissa) continue;
      const double* y = ArraySaturation + c * n;
      NR_spline(x, y, set.last + 1, kNaturalEnd, endSlope(x, y, set.last, set.alwaysEstimate), set.y2 + c * n);
    }
  }
  // The vapour's density goes nearly as its pressure: ln d'' over ln p''.
  logDewDensityOverLnp_.assign(n, 0.0);
  NR_spline(logPressure_.data() + n, logDewDensity_.data(), IndexOfLastEntry + 1, kNaturalEnd,
            endSlope(logPressure_.data() + n, logDewDensity_.data(), IndexOfLastEntry, true),
            logDewDensityOverLnp_.data());
  logDewDensityOverT_.assign(n, 0.0);
  NR_spline(ArraySaturation, logDewDensity_.data(), IndexOfCricondentherm + 1, kNaturalEnd,
            endSlope(ArraySaturation, logDewDensity_.data(), IndexOfCricondentherm, false),
            logDewDensityOverT_.data());
  logPressureOverT_.assign(2 * static_cast<size_t>(n), 0.0);
  for (int side = 0; side < 2; ++side) {
    const double* y = logPressure_.data() + side * n;
    const int k = IndexOfCricondentherm;
    NR_spline(ArraySaturation, y, k + 1, kNaturalEnd, endSlope(ArraySaturation, y, k, false),
              logPressureOverT_.data() + side * n);
  }
  StatePointData bubble, dew;
  setStatePointToUnset(bubble);
  setStatePointToUnset(dew);
  SetSaturationProperties(IndexOfTriplePoint, &bubble, &dew);
  pTriple = bubble.p;
  DensityMax = 1.2 * bubble.d;
  return true;
}

// ---- evaluation --------------------------------------------------------------------

namespace {

// Density d = dk - (dk - d0) u^e, u = (xk - x)/(xk - x0): a power law from the
// spline's value and slope at x0 into the critical end, where the density
// goes with a power of the distance rather than a polynomial.
struct PowerLaw {
  double d, dd_dx;
};
PowerLaw powerLaw(double x, double x0, double xk, double d0, double dk, double s0, double sign) {
  const double dx = xk - x0, dd = dk - d0;
  const double e = sign * s0 * dx / dd;
  const double u = std::max(0.0, (xk - x) / dx);
  return {dk - dd * std::pow(u, e), e * dd * std::pow(u, e - 1) / dx};
}

// The side's 1/cp, 1/kappa and 1/(beta + 0.01) from the splines; the
// critical row holds the divergence as a tiny reciprocal.
struct Reciprocals {
  double v[3];
  Reciprocals(const SplineAt& S, int side) {
    for (int i = 0; i < 3; ++i) v[i] = std::max(1e-20, S.value(11 + 2 * i + side));
  }
};

// Next to the critical end the equation at the power law's density can lie
// inside its own unstable loop: ammonia's equation has its critical point
// about 0.1 K above the tabulated one, and at 0.9999 pc its cp, beta and
// kappa there came out negative. They are no properties of a saturated
// phase; the table's reciprocal splines, which run into the divergence at
// the critical row, answer instead. The enthalpy slope along the line is
// taken before, from the equation's own derivatives, which stay finite.
void keepStable(const double* reciprocals, StatePointData* r) {
  if (r->cp > 0 && r->kappa > 0 && std::isfinite(r->cp) && std::isfinite(r->kappa) && std::isfinite(r->beta))
    return;
  r->cp = 1 / reciprocals[0];
  r->kappa = 1 / reciprocals[1];
  r->beta = 1 / reciprocals[2] - 0.01;
}

}  // namespace

void SplineInterpolationForSaturationProperties::SetSaturationProperties_T(double T, StatePointData* bubble,
                                                                           StatePointData* dew,
                                                                           VLEFluidMixtureCache* cache) const {
  saturationAt_T(T, bubble, dew, cache, Columns::All);
}

void SplineInterpolationForSaturationProperties::SetSaturationDensities_T(double T, StatePointData* bubble,
                                                                          StatePointData* dew,
                                                                          VLEFluidMixtureCache* cache) const {
  saturationAt_T(T, bubble, dew, cache, Columns::Densities);
}

void SplineInterpolationForSaturationProperties::SetBubbleDensityEnthalpy_T(double T, StatePointData* bubble,
                                                                            StatePointData* dew,
                                                                            VLEFluidMixtureCache* cache) const {
  saturationAt_T(T, bubble, dew, cache, Columns::BubbleDensityEnthalpy);
}

void SplineInterpolationForSaturationProperties::saturationAt_T(double T, StatePointData* bubble, StatePointData* dew,
                                                                VLEFluidMixtureCache* cache, Columns columns) const {
  bubble->T = dew->T = T;
  const double Tc = CriticalState.T;
  if (T > Tc)
    KORVELLA_DEBUG(contextOf(cache), "SplineInterpolationForSaturationProperties::SetSaturationProperties_T",
                   idOf(cache), "T > Tc (%g > %g).\n", T, Tc);
  else if (T < TTriple)
    KORVELLA_DEBUG(contextOf(cache), "SplineInterpolationForSaturationProperties::SetSaturationProperties_T",
                   idOf(cache), "T < TTriple (%g < %g).\n", T, TTriple);
  if (!hasTable() || SplineSecondDerivatives_T == nullptr) return;
  const int n = DimArraySaturation;
  const int m = temperatureStencil(n);
  if (T > Tc) {
    decodeBubble(IndexOfCricondenbar, bubble);
    *dew = *bubble;
    return;
  }
  const double* x = ArraySaturation;
  const double Ts = softLowerLimit(T, x[0], x[1]);
  const int k = IndexOfCricondentherm;
  const int lo = findInterval(x, k, Ts);
  reportEqualAbscissae(x, lo, cache);
  const SplineAt S{x, ArraySaturation, SplineSecondDerivatives_T, n, lo, Ts};
  for (int side = 0; side < 2; ++side) {
    StatePointData* r = side == 0 ? bubble : dew;
    if (steepInterval(1 + side, lo))
      pressureAt_T(side, lo, Ts, &r->p, &r->dpdT);
    else
      S.eval(1 + side, &r->p, &r->dpdT);
  }
  if (lo < k - m && columns == Columns::BubbleDensityEnthalpy) {
    // A liquid start value reads these two.
    bubble->d = S.value(5);
    bubble->h = S.value(7);
    return;
  }
  if (lo < k - m && columns == Columns::Densities) {
    // The same spline values as the full evaluation, of the columns a
    // density bracket reads; the near-critical end below is the equation's.
    bubble->d = S.value(5);
    double slope;
    dewDensityAt_T(lo, Ts, &dew->d, &slope);
    bubble->kappa = 1 / S.value(13);
    dew->kappa = 1 / S.value(14);
    return;
  }
  if (lo < k - m) {
    const int c[2][9] = {{5, 7, 9, 11, 13, 15, 17, 19, 0}, {6, 8, 10, 12, 14, 16, 18, 20, 0}};
    StatePointData* r[2] = {bubble, dew};
    for (int side = 0; side < 2; ++side) {
      double slope;
      if (side == 1)
        dewDensityAt_T(lo, Ts, &r[side]->d, &slope);
      else
        S.eval(c[side][0], &r[side]->d, &slope);
      r[side]->drhodp_sat = slope / r[side]->dpdT;
      S.eval(c[side][1], &r[side]->h, &slope);
      r[side]->dhdp_sat = slope / r[side]->dpdT;
      r[side]->s = S.value(c[side][2]);
      r[side]->cp = 1 / S.value(c[side][3]);
      r[side]->kappa = 1 / S.value(c[side][4]);
      r[side]->beta = 1 / S.value(c[side][5]) - 0.01;
      r[side]->lambda = 1 / S.value(c[side][6]);
      r[side]->eta = S.value(c[side][7]);
    }
    return;
  }
  const int i0 = k - m;
  const SplineAt start{x, ArraySaturation, SplineSecondDerivatives_T, n, i0, x[i0]};
  nearCriticalSide(Ts, k, i0, 5, -1, x, std::fabs(start.slope(5)), Reciprocals(S, 0).v, bubble, true);
  nearCriticalSide(Ts, k, i0, 6, +1, x, std::fabs(start.slope(6)), Reciprocals(S, 1).v, dew, true);
}

void SplineInterpolationForSaturationProperties::dewDensityAt_T(int lo, double Ts, double* d, double* slope) const {
  const int n = DimArraySaturation;
  if (!steepInterval(2, lo))
    return NR_splint_index_1st(ArraySaturation, ArraySaturation + 6 * n, SplineSecondDerivatives_T + 6 * n, lo, d,
                               slope, Ts);
  double lnd;
  NR_splint_index_1st(ArraySaturation, logDewDensity_.data(), logDewDensityOverT_.data(), lo, &lnd, slope, Ts);
  *d = std::exp(lnd);
  *slope *= *d;
}

bool SplineInterpolationForSaturationProperties::steepInterval(int pressureColumn, int lo) const {
  return logarithmUsable_ && column(pressureColumn, lo + 1) > kSteepPressureRatio * column(pressureColumn, lo);
}

void SplineInterpolationForSaturationProperties::pressureAt_T(int side, int lo, double Ts, double* p,
                                                              double* dpdT) const {
  const int n = DimArraySaturation;
  const double* lnp = logPressure_.data() + side * n;
  double value, slope;
  NR_splint_index_1st(ArraySaturation, lnp, logPressureOverT_.data() + side * n, lo, &value, &slope, Ts);
  // Relative to the row's own pressure, so that a row's temperature gives
  // that row's pressure to the bit.
  *p = column(1 + side, lo) * std::exp(value - lnp[lo]);
  *dpdT = *p * slope;
}

// One side near the critical end: density by the power law from row i0 to row
// k of the abscissa (T, or a pressure column), the rest of the state from the
// equation at that density; the record's T and dpdT are set already.
void SplineInterpolationForSaturationProperties::nearCriticalSide(double x, int k, int i0, int densityColumn,
                                                                  double sign, const double* abscissa, double s0,
                                                                  const double* reciprocals, StatePointData* r,
                                                                  bool temperature) const {
  const PowerLaw law =
      powerLaw(x, abscissa[i0], abscissa[k], column(densityColumn, i0), column(densityColumn, k), s0, sign);
  r->d = law.d;
  r->drhodp_sat = temperature ? law.dd_dx / r->dpdT : law.dd_dx;
  auto* self = const_cast<SplineInterpolationForSaturationProperties*>(this);
  self->getOnePhaseState_dT(r->d, r->T, nullptr, &r->h, &r->s, &r->cp, &r->beta, &r->kappa);
  const double a = 1 - r->T * r->beta;
  r->dhdp_sat = (r->beta * a / (r->d * r->kappa) + r->cp) / r->dpdT + a / (r->d * r->d * r->kappa) * r->drhodp_sat;
  keepStable(reciprocals, r);
  if (temperature) {
    r->cp0_R = self->getIdealGasHeatCapacityRatio_dT(r->d, r->T);
    self->getOnePhaseTransportProperties_dT(r->d, r->T, r);
  }
}

void SplineInterpolationForSaturationProperties::SetSaturationProperties_p(double p, StatePointData* bubble,
                                                                           StatePointData* dew,
                                                                           VLEFluidMixtureCache* cache) const {
  bubble->p = dew->p = p;
  const double pcb = CricondenbarState.p;
  if (p > pcb)
    KORVELLA_DEBUG(contextOf(cache), "SplineInterpolationForSaturationProperties::SetSaturationProperties_p",
                   idOf(cache), "p > pc (%g > %g).\n", p, pcb);
  else if (p < pTriple)
    KORVELLA_DEBUG(contextOf(cache), "SplineInterpolationForSaturationProperties::SetSaturationProperties_p",
                   idOf(cache), "p < pTriple (%g < %g).\n", p, pTriple);
  if (!hasTable() || SplineSecondDerivatives_pBubble == nullptr) return;
  const int n = DimArraySaturation;
  const int m = pressureStencil(n);
  if (p >= pcb) {
    decodeBubble(IndexOfCricondenbar, bubble);
    *dew = *bubble;
    return;
  }
  const double* pb = ArraySaturation + n;
  const double ps = softLowerLimit(p, pb[0], pb[1]);
  // ln p is read only in a steep interval: every two-phase state comes here,
  // and most lie between rows close in p.
  const double* lpb = logPressure_.data();
  double ls = 0;
  bool lsKnown = false;
  auto logPressure = [&] {
    if (!lsKnown) ls = softLowerLimit(std::log(p), lpb[0], lpb[1]);
    lsKnown = true;
    return ls;
  };

  // Bubble side over the bubble-pressure splines.
  const int kb = IndexOfCricondenbar;
  const int lo = findInterval(pb, kb, ps);
  reportEqualAbscissae(pb, lo, cache);
  // In a steep interval over ln p; the slopes over p are those over ln p
  // divided by the pressure they were read at.
  const bool steepBubble = lo < kb - m && steepInterval(1, lo);
  const SplineAt B = steepBubble ? SplineAt{lpb, ArraySaturation, logSplines_pBubble_.data(), n, lo, logPressure()}
                                 : SplineAt{pb, ArraySaturation, SplineSecondDerivatives_pBubble, n, lo, ps};
  const double overBubble = steepBubble ? std::exp(ls) : 1;
  bubble->T = B.value(0);
  if (lo < kb - m) {
    bubble->dpdT = B.value(3);
    double slope;
    B.eval(5, &bubble->d, &slope);
    bubble->drhodp_sat = slope / overBubble;
    B.eval(7, &bubble->h, &slope);
    bubble->dhdp_sat = slope / overBubble;
    bubble->s = B.value(9);
    bubble->cp = 1 / B.value(11);
    bubble->kappa = 1 / B.value(13);
    bubble->beta = 1 / B.value(15) - 0.01;
  } else {
    bubble->dpdT = 1 / B.slope(0);
    const int i0 = kb - m;
    const SplineAt start{pb, ArraySaturation, SplineSecondDerivatives_pBubble, n, i0, pb[i0]};
    // The end point is the cricondenbar state itself.
    const PowerLaw law = powerLaw(ps, pb[i0], pcb, column(5, i0), CricondenbarState.d, std::fabs(start.slope(5)), -1);
    bubble->d = law.d;
    bubble->drhodp_sat = law.dd_dx;
    auto* self = const_cast<SplineInterpolationForSaturationProperties*>(this);
    self->getOnePhaseState_dT(bubble->d, bubble->T, nullptr, &bubble->h, &bubble->s, &bubble->cp, &bubble->beta,
                              &bubble->kappa);
    const double a = 1 - bubble->T * bubble->beta;
    bubble->dhdp_sat = (bubble->beta * a / (bubble->d * bubble->kappa) + bubble->cp) / bubble->dpdT +
                       a / (bubble->d * bubble->d * bubble->kappa) * bubble->drhodp_sat;
    keepStable(Reciprocals(B, 0).v, bubble);
  }
  bubble->lambda = 1 / B.value(17);
  bubble->eta = B.value(19);

  // Dew side over the dew-pressure splines; the bubble interval is the likely one.
  const double* pd = ArraySaturation + 2 * n;
  const double* lpd = logPressure_.data() + n;
  const int kd = IndexOfLastEntry;
  int ld = lo;
  if (!(ld + 1 <= kd && pd[ld] <= ps && ps <= pd[ld + 1])) ld = findInterval(pd, kd, ps);
  reportEqualAbscissae(pd, ld, cache);
  const bool steepDew = ld < kd - m && steepInterval(2, ld);
  const SplineAt D = steepDew ? SplineAt{lpd, ArraySaturation, logSplines_pDew_.data(), n, ld, logPressure()}
                              : SplineAt{pd, ArraySaturation, SplineSecondDerivatives_pDew, n, ld, ps};
  const double overDew = steepDew ? std::exp(ls) : 1;
  dew->T = D.value(0);
  if (ld < kd - m) {
    dew->dpdT = D.value(4);
    double slope;
    if (steepDew) {
      double lnd;
      NR_splint_index_1st(lpd, logDewDensity_.data(), logDewDensityOverLnp_.data(), ld, &lnd, &slope, ls);
      dew->d = std::exp(lnd);
      dew->drhodp_sat = dew->d * slope / overDew;
    } else {
      D.eval(6, &dew->d, &slope);
      dew->drhodp_sat = slope;
    }
    D.eval(8, &dew->h, &slope);
    dew->dhdp_sat = slope / overDew;
    dew->s = D.value(10);
    dew->cp = 1 / D.value(12);
    dew->kappa = 1 / D.value(14);
    dew->beta = 1 / D.value(16) - 0.01;
  } else {
    dew->dpdT = 1 / D.slope(0);
    const int i0 = kd - m;
    const SplineAt start{pd, ArraySaturation, SplineSecondDerivatives_pDew, n, i0, pd[i0]};
    nearCriticalSide(ps, kd, i0, 6, +1, pd, std::fabs(start.slope(6)), Reciprocals(D, 1).v, dew, false);
  }
  dew->lambda = 1 / D.value(18);
  dew->eta = D.value(20);
}

}  // namespace Korvella::Helmholtz
