// Inverse functions of the curve-array core: h from (p, T) and (p, s) by a
// bracketed Newton search, (p, h) from (v, T) by a damped two-dimensional
// Newton iteration, and two Brent forms.
#include <cmath>

#include "foundation/message.h"
#include "numerics/brent.h"
#include "numerics/newton.h"
#include "vlefluid/interpolation/rt_curve_array_core.h"

namespace {

constexpr int kWholeTable = 99999;
constexpr int kMaxOuterSteps = 5000;
constexpr int kHalvings = 8;
constexpr double kOnTarget = 1e-24;  // squared relative misses of v and T

struct EnthalpyRange {
  double low, high;
};

EnthalpyRange searchRange(const RTRefrigerant* r) {
  const double width = r->general->hMax - r->general->hMin;
  return {r->general->hMin - width / 10.0, r->general->hMax + width / 10.0};
}

// A start the memories hold as NaN (a search that ran off) starts at low.
double clampInto(double x, double low, double high) {
  return x >= low ? (x > high ? high : x) : low;
}

RTRefrigerant* recordOf(InternalSolver* solver) { return static_cast<RTRefrigerant*>(solver->model); }

// Locates the isobar stencil with the inverse functions' hint and fills the
// saturation memory at p.
void prepareIsobar(RTRefrigerant* r, double p, double* hb, double* hd) {
  SearchIndex_withCache(r->pressure, r->general->numberOfIsobars, kWholeTable, &r->inverseHint, p);
  RTCurveArrayCoreModel_saturationEnthalpies(r, p, hb, hd);
  computeSat_p(r, p);
}

InternalSolver solverFor(RTRefrigerant* r, double p, double target, double start, double low,
                         double high, double residualTolerance) {
  InternalSolver s{};
  s.residualTolerance = residualTolerance;
  s.bracketTolerance = 1e-9;
  s.start = clampInto(start, low, high);
  s.p = p;
  s.target = target;
  s.model = r;
  s.xmin = low;
  s.xmax = high;
  return s;
}

double temperatureAt(RTRefrigerant* r, double p, double h) {
  return RTCurveArrayCoreModel_Temperature(r, p, h);
}

void volumeAt(double* v, double* aux, void* context, double x, double h) {
  double dvdh;
  RTCurveArrayCoreModel_specificVolume_dvdh(v, &dvdh, static_cast<RTRefrigerant*>(context), x, h);
  *aux = dvdh;
}

double temperatureOfEnthalpy(double p, double h, void* context) {
  return temperatureAt(static_cast<RTRefrigerant*>(context), p, h);
}

}  // namespace

bool RTCurveArrayCoreModel_withinTables(const RTRefrigerant* r, double p, double h) {
  const EnthalpyRange range = searchRange(r);
  return p >= r->pressure[0] && p <= r->pressure[r->general->numberOfIsobars - 1] &&
         h >= range.low && h <= range.high;
}

double RTCurveArrayCoreModel_specificEnthalpy_residual_T(InternalSolver* s, double h) {
  double T, cp;
  RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T, &cp, recordOf(s), s->p, h);
  s->scratch1 = T;
  s->scratch2 = cp;
  return s->target - T;
}

double RTCurveArrayCoreModel_specificEnthalpy_residual_T_der(InternalSolver* s, double h) {
  double T, cp;
  RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T, &cp, recordOf(s), s->p, h);
  return -1.0 / cp;
}

double RTCurveArrayCoreModel_specificEnthalpy_residual_s(InternalSolver* s, double h) {
  double entropy;
  RTCurveArrayCoreModel_specificEntropy(&entropy, recordOf(s), s->p, h);
  return s->target - entropy;
}

double RTCurveArrayCoreModel_specificEnthalpy_residual_s_der(InternalSolver* s, double h) {
  return -1.0 / RTCurveArrayCoreModel_Temperature(recordOf(s), s->p, h);
}

namespace {
// h of (p, T) by the bracketed Newton search, to a residual of tolerance K.
double enthalpyOfTemperature(RTRefrigerant* r, double p, double T, double tolerance) {
  double hb, hd;
  prepareIsobar(r, p, &hb, &hd);
  const EnthalpyRange range = searchRange(r);
  double low, high;
  if (T > r->Tc) {
    low = range.low;
    high = range.high;
  } else if (T > r->TDew) {
    low = hd;
    high = range.high;
  } else if (T < r->TBubble) {
    low = range.low;
    high = hb;
  } else {
    low = hb;
    high = hd;
  }
  InternalSolver s = solverFor(r, p, T, r->temperature.h, low, high, tolerance);
  s.value = RTCurveArrayCoreModel_specificEnthalpy_residual_T;
  s.derivative = RTCurveArrayCoreModel_specificEnthalpy_residual_T_der;
  return GetRoot(&s);
}

}  // namespace

void RTCurveArrayCoreModel_specificEnthalpy_pT(double* h, RTRefrigerant* r, double p, double T) {
  *h = enthalpyOfTemperature(r, p, T, 1e-6);
}

void RTCurveArrayCoreModel_specificEnthalpy_ps(double* h, RTRefrigerant* r, double p, double s) {
  double hb, hd;
  prepareIsobar(r, p, &hb, &hd);
  const EnthalpyRange range = searchRange(r);
  double low, high;
  if (p > r->pc) {
    low = range.low;
    high = range.high;
  } else if (s > r->sDew) {
    low = hd;
    high = range.high;
  } else if (s < r->sBubble) {
    low = range.low;
    high = hb;
  } else {
    // On the critical point both ends coincide and so does h.
    if (r->sDew == r->sBubble)
      *h = hb;
    else
      *h = hb + (s - r->sBubble) * (hd - hb) / (r->sDew - r->sBubble);
    return;
  }
  InternalSolver solver = solverFor(r, p, s, r->entropy.h, low, high, 1e-6);
  solver.value = RTCurveArrayCoreModel_specificEnthalpy_residual_s;
  solver.derivative = RTCurveArrayCoreModel_specificEnthalpy_residual_s_der;
  *h = GetRoot(&solver);
}

namespace {
double volumeTemperatureError(double v, double T, double vt, double Tt) {
  const double a = (v - vt) / vt, b = (T - Tt) / Tt;
  return a * a + b * b;
}
}  // namespace

int RTCurveArrayCoreModel_pressure_specificEnthalpy_vT(double* hOut, double* pOut,
                                                       RTRefrigerant* r, double vt, double Tt) {
  const int steps = RTCurveArrayCoreModel_pressure_specificEnthalpy_vT_steps(hOut, pOut, r, vt, Tt,
                                                                             kMaxOuterSteps);
  if (steps >= kMaxOuterSteps)
    KORVELLA_ERROR(r->context, "RTCurveArrayCoreModel_pressure_specificEnthalpy_vT", -2,
                   "maxIterations\n");
  return steps;
}

int RTCurveArrayCoreModel_pressure_specificEnthalpy_vT_steps(double* hOut, double* pOut,
                                                             RTRefrigerant* r, double vt, double Tt,
                                                             int maxSteps) {
  double p = *pOut, h = *hOut;
  if (std::fabs(p) < 100.0 || std::fabs(h) < 100.0) {
    p = 1.1 * r->pc;
    h = 1.1 * r->hc;
  } else if (p < 0.0 || h < 0.0) {
    if (Tt > r->Tc) {
      p = 1.1 * r->pc;
      h = 1.1 * r->hc;
    } else {
      computeSat_T(r, Tt);
      p = r->pBubble;
      h = 1.0 / vt > 0.5 * (r->dBubble + r->dDew) ? r->hBubble - 10000.0 : r->hDew + 10000.0;
    }
  }
  int step = 0;
  // The accepted trial point's values serve the next step at that point.
  bool known = false;
  double v = 0, beta = 0, T = 0, cp = 0;
  for (; step < maxSteps; ++step) {
    double kappa;
    RTCurveArrayCoreModel_compressibility(&kappa, r, p, h);
    if (!known)
      RTCurveArrayCoreModel_specificVolume_beta_Temperature_specificHeatCapacity(&v, &beta, &T, &cp,
                                                                                r, p, h);
    const double dpdv = -1.0 / (kappa * v), dpdT = beta / kappa;
    const double dhdv = (T * beta - 1.0) / kappa;
    const double dhdT = cp + v * beta * (1.0 - T * beta) / kappa;
    const double Dp = dpdv * (v - vt) + dpdT * (T - Tt);
    const double Dh = dhdv * (v - vt) + dhdT * (T - Tt);
    const double e0 = volumeTemperatureError(v, T, vt, Tt);
    // v and T within 1e-12 of the targets: the answer. A dense liquid's p
    // then still swings by more than 1e-12 of itself between two iterates
    // that differ in T's last bit, and would never stand still.
    if (e0 <= kOnTarget) break;
    double pNext = p, hNext = h;
    double vNext = v, betaNext = beta, TNext = T, cpNext = cp;
    for (int k = 0; k <= kHalvings; ++k) {
      const double scale = std::ldexp(1.0, -k);
      pNext = p - Dp * scale;
      hNext = h - Dh * scale;
      double hb, hd;
      RTCurveArrayCoreModel_saturationEnthalpies(r, pNext, &hb, &hd);
      computeSat_p(r, pNext);
      bool inside = hb < hNext && hNext < hd;
      if (inside) {
        const double mean = 0.5 * (hb + hd);
        if (hNext < mean)
          hNext = hb;
        else if (hNext > mean)
          hNext = hd;
        inside = hb < hNext && hNext < hd;
      }
      if (pNext < r->pressure[0]) pNext = r->pressure[0];
      RTCurveArrayCoreModel_specificVolume_beta_Temperature_specificHeatCapacity(
          &vNext, &betaNext, &TNext, &cpNext, r, pNext, hNext);
      const double e1 = volumeTemperatureError(vNext, TNext, vt, Tt);
      if (k < kHalvings && (e1 > e0 || inside)) continue;
      break;
    }
    // Both coordinates must have stopped moving: a step that leaves one of
    // them in place (at a saturation line, say) is not yet the answer.
    const bool pStill = std::fabs(pNext - p) <= 1e-12 * std::fabs(p);
    const bool hStill = std::fabs(hNext - h) <= 1e-12 * std::fabs(h);
    p = pNext;
    h = hNext;
    v = vNext;
    beta = betaNext;
    T = TNext;
    cp = cpNext;
    known = true;
    if (pStill && hStill) break;
  }
  *pOut = p;
  *hOut = h;
  return step;
}

namespace {

// A point of the isotherm: p, its h, and the volume's relative miss. Where
// the curves cannot reach T at p (R410A's liquid between its two lowest
// isobars stays below 162 K), the point is off the isotherm and tells
// nothing about the side of the target.
struct IsothermPoint {
  double p, h, miss;
  bool on;
};

// T to a few units in its last place: the volumes of a dense liquid at
// neighbouring pressures differ by less than a T miss of 1e-6 K would make.
IsothermPoint isothermPoint(RTRefrigerant* r, double p, double vt, double Tt) {
  const double h = enthalpyOfTemperature(r, p, Tt, 1e-13 * Tt);
  double v, beta, T, cp;
  RTCurveArrayCoreModel_specificVolume_beta_Temperature_specificHeatCapacity(&v, &beta, &T, &cp, r,
                                                                            p, h);
  return {p, h, v / vt - 1.0, std::fabs(T - Tt) <= 1e-9 * Tt && v > 0.0};
}

// The bracket's ends: miss > 0 at low (volume too large, p too low), < 0 at high.
struct IsothermBracket {
  IsothermPoint low, high;
};

// The first point on the isotherm among the pressures from(k), k = first,
// first + step, ... up to last (inclusive).
template <class Pressure>
bool firstOnIsotherm(RTRefrigerant* r, Pressure pressureAt, int first, int last, int step,
                     double vt, double Tt, IsothermPoint* found, int* index) {
  for (int k = first; step > 0 ? k <= last : k >= last; k += step) {
    *found = isothermPoint(r, pressureAt(k), vt, Tt);
    *index = k;
    if (found->on) return true;
  }
  return false;
}

// Narrows a bracket whose ends lie on the isotherm to neighbouring points
// of a pressure sequence from(0) < ... < from(count - 1), by halving the
// index range; a point off the isotherm is passed over for its nearest
// neighbour on it.
template <class Pressure>
void narrowOverSequence(RTRefrigerant* r, Pressure pressureAt, int count, double vt, double Tt,
                        IsothermBracket* b) {
  int lo = 0, hi = count - 1;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    IsothermPoint m;
    int at;
    if (!firstOnIsotherm(r, pressureAt, mid, hi - 1, 1, vt, Tt, &m, &at) &&
        !firstOnIsotherm(r, pressureAt, mid - 1, lo + 1, -1, vt, Tt, &m, &at))
      return;  // nothing on the isotherm strictly inside
    if (m.miss == 0.0) {
      b->low = b->high = m;
      return;
    }
    if (m.miss > 0.0) {
      b->low = m;
      lo = at;
    } else {
      b->high = m;
      hi = at;
    }
  }
}

}  // namespace

bool RTCurveArrayCoreModel_pressure_specificEnthalpy_vT_isotherm(double* hOut, double* pOut,
                                                                 RTRefrigerant* r, double vt,
                                                                 double Tt, double pNear) {
  // At fixed T the volume falls as p rises, through the one-phase states and
  // through a blend's glide alike; at a pure fluid's saturation pressure it
  // drops from the dew to the bubble volume. The bracket is narrowed to two
  // neighbouring isobars first, then within them.
  const int n = r->general->numberOfIsobars;
  const auto answer = [&](const IsothermBracket& b) {
    const IsothermPoint& x = std::fabs(b.low.miss) <= std::fabs(b.high.miss) ? b.low : b.high;
    *pOut = x.p;
    *hOut = x.h;
    return true;
  };
  IsothermBracket b;
  // Where the table's volumes turn, several pressures share the target: the
  // isobars around pNear are tried first.
  bool near = false;
  if (pNear > r->pressure[0] && pNear < r->pressure[n - 1]) {
    int k = 0;
    while (k + 2 < n && r->pressure[k + 1] <= pNear) ++k;
    b.low = isothermPoint(r, r->pressure[k], vt, Tt);
    b.high = isothermPoint(r, r->pressure[k + 1], vt, Tt);
    near = b.low.on && b.high.on && b.low.miss >= 0.0 && b.high.miss <= 0.0;
  }
  if (!near) {
    const auto isobar = [r](int k) { return r->pressure[k]; };
    int first, last;
    if (!firstOnIsotherm(r, isobar, 0, n - 1, 1, vt, Tt, &b.low, &first) ||
        !firstOnIsotherm(r, isobar, n - 1, first, -1, vt, Tt, &b.high, &last))
      return false;
    if (!(b.low.miss >= 0.0 && b.high.miss <= 0.0)) return false;
    if (b.low.miss == 0.0 || b.high.miss == 0.0) return answer(b);
    const auto gridFrom = [&](int k) { return r->pressure[first + k]; };
    narrowOverSequence(r, gridFrom, last - first + 1, vt, Tt, &b);
  }
  if (b.low.miss == 0.0 || b.high.miss == 0.0) return answer(b);
  // Between two isobars: regula falsi in ln p with the Illinois halving,
  // then halving alone (the volumes may jump or turn where zones meet).
  double weightLow = b.low.miss, weightHigh = b.high.miss;
  int lastSide = 0;
  for (int step = 0; step < 400; ++step) {
    const double xl = std::log(b.low.p), xh = std::log(b.high.p);
    double x = step < 40 ? (xl * weightHigh - xh * weightLow) / (weightHigh - weightLow)
                         : 0.5 * (xl + xh);
    if (!(x > xl && x < xh)) x = 0.5 * (xl + xh);
    double p = std::exp(x);
    if (!(p > b.low.p && p < b.high.p)) p = std::sqrt(b.low.p) * std::sqrt(b.high.p);
    if (!(p > b.low.p && p < b.high.p)) break;  // neighbouring doubles
    IsothermPoint m = isothermPoint(r, p, vt, Tt);
    if (!m.on) {
      // Off the isotherm: the bracket is narrowed over eight inner points.
      const double lowP = b.low.p, ratio = b.high.p / b.low.p;
      const auto inner = [lowP, ratio](int k) {
        return k == 0 ? lowP : lowP * std::pow(ratio, k / 9.0);
      };
      IsothermBracket before = b;
      narrowOverSequence(r, inner, 10, vt, Tt, &b);
      if (b.low.p == before.low.p && b.high.p == before.high.p) break;
      weightLow = b.low.miss;
      weightHigh = b.high.miss;
      lastSide = 0;
      if (b.low.miss == 0.0 || b.high.miss == 0.0) break;
      continue;
    }
    if (m.miss == 0.0) {
      b.low = m;
      break;
    }
    if (m.miss > 0.0) {
      b.low = m;
      weightLow = m.miss;
      if (lastSide > 0) weightHigh *= 0.5;
      lastSide = 1;
    } else {
      b.high = m;
      weightHigh = m.miss;
      if (lastSide < 0) weightLow *= 0.5;
      lastSide = -1;
    }
  }
  return answer(b);
}

namespace {

// Brent stops when the bracket in p is 2e-15 p wide; the answer must then
// meet its volume to 1e-10 and its quality must lie on the line segment.
constexpr double kTwoPhasePressureEps = 1e-15;
constexpr int kTwoPhaseSteps = 200;
constexpr double kTwoPhaseVolumeMiss = 1e-10;

struct TwoPhaseIsotherm {
  RTRefrigerant* r;
  double v, T;
  double qTarget;  // of the search for a line's pressure
  double q, h;     // of the last pressure evaluated
};

// A blend's temperature runs linearly in h from the bubble to the dew state at
// p, so T fixes the quality at p, and the quality the volume.
double twoPhaseAt(TwoPhaseIsotherm* c, double p) {
  RTRefrigerant* r = c->r;
  double hb, hd;
  RTCurveArrayCoreModel_saturationEnthalpies(r, p, &hb, &hd);
  computeSat_p(r, p);
  c->q = (c->T - r->TBubble) / (r->TDew - r->TBubble);
  c->h = hb + c->q * (hd - hb);
  const double vl = 1.0 / r->dBubble, vv = 1.0 / r->dDew;
  return (vl + c->q * (vv - vl)) / c->v - 1.0;
}

double twoPhaseVolumeMiss(void* closure, double p) {
  return twoPhaseAt(static_cast<TwoPhaseIsotherm*>(closure), p);
}

double twoPhaseQualityMiss(void* closure, double p) {
  auto* c = static_cast<TwoPhaseIsotherm*>(closure);
  twoPhaseAt(c, p);
  return c->q - c->qTarget;
}

bool brentRoot(korvella::numerics::BrentResidual residual, TwoPhaseIsotherm* c, double x1,
               double f1, double x2, double f2, double* root) {
  korvella::numerics::BrentState s{x1, f1, x2, f2, x2, f2, 0.0, 0.0};
  if (!korvella::numerics::brentIterate(s, residual, c, kTwoPhaseSteps, kTwoPhasePressureEps, 0.0,
                                        korvella::numerics::BrentSignTest::Product, root))
    return false;
  const double secant = korvella::numerics::brentSecantRoot(s);
  if (secant > 0.0 && std::fabs(residual(c, secant)) < std::fabs(residual(c, *root))) *root = secant;
  return true;
}

// The pressure at which T is the dew (q = 1) or the bubble (q = 0)
// temperature of the lines at p. The lines at T, interpolated in T, place it
// near pNear but not on it; the bracket around pNear grows until it holds it.
bool linePressure(TwoPhaseIsotherm* c, double q, double pNear, double* p) {
  RTRefrigerant* r = c->r;
  c->qTarget = q;
  const double pLow = r->pressure[0];
  for (double width = 1e-4; width < 1.0; width *= 4.0) {
    const double x1 = std::fmax(pNear * (1.0 - width), pLow);
    const double x2 = std::fmin(pNear * (1.0 + width), r->pc * (1.0 - 1e-12));
    if (!(x1 < x2)) return false;
    const double f1 = twoPhaseQualityMiss(c, x1), f2 = twoPhaseQualityMiss(c, x2);
    if (f1 * f2 <= 0.0) return brentRoot(twoPhaseQualityMiss, c, x1, f1, x2, f2, p);
    if (x1 == pLow && x2 >= r->pc * (1.0 - 1e-12)) return false;
  }
  return false;
}

}  // namespace

bool RTCurveArrayCoreModel_pressure_specificEnthalpy_vT_twoPhase(double* p, double* h,
                                                                 RTRefrigerant* r, double v,
                                                                 double T, double pDew,
                                                                 double pBubble) {
  TwoPhaseIsotherm c{r, v, T, 0.0, 0.0, 0.0};
  if (!(pDew > 0.0 && pDew < pBubble && pBubble < r->pc)) return false;
  double pD, pB;
  if (!linePressure(&c, 1.0, pDew, &pD) || !linePressure(&c, 0.0, pBubble, &pB) || !(pD < pB))
    return false;
  const double fDew = twoPhaseVolumeMiss(&c, pD);
  const double fBubble = twoPhaseVolumeMiss(&c, pB);
  double root;
  // NaN fails the sign test as well.
  if (!(fDew * fBubble <= 0.0) || !brentRoot(twoPhaseVolumeMiss, &c, pD, fDew, pB, fBubble, &root))
    return false;
  const double miss = twoPhaseVolumeMiss(&c, root);
  if (!(std::fabs(miss) <= kTwoPhaseVolumeMiss && c.q >= -1e-12 && c.q <= 1.0 + 1e-12)) return false;
  *p = root;
  *h = c.h;
  return true;
}

double RTCurveArrayCoreModel_Enthalpy(RTRefrigerant* r, double p, double T) {
  double hb, hd;
  SearchIndex_withCache(r->pressure, r->general->numberOfIsobars, kWholeTable, &r->temperature.hint,
                        p);
  RTCurveArrayCoreModel_saturationEnthalpies(r, p, &hb, &hd);
  computeSat_p(r, p);
  double low, high;
  if (p > r->pc) {
    low = r->hc / 10.0;
    high = 2.5 * r->hc;
  } else if (T < r->TBubble) {
    low = hb / 10.0;
    high = hb;
  } else if (T > r->TDew) {
    low = hd;
    high = 2.5 * hd;
  } else {
    low = hb / 10.0;
    high = 2.5 * hd;
  }
  return zbrent(temperatureOfEnthalpy, r, r->context, p, T, low, high, 1e-8);
}

void RTCurveArrayCoreModel_pressure_rhoh(double* p, RTRefrigerant* r, double d, double h) {
  *p = zbrent_p(volumeAt, r, r->context, h, 1.0 / d, 2e6, 1.5e7, 1e-8);
}
