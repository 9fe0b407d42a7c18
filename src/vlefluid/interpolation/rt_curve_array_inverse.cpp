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

void RTCurveArrayCoreModel_enthalpyRange(const RTRefrigerant* r, double* low, double* high) {
  const EnthalpyRange range = searchRange(r);
  *low = range.low;
  *high = range.high;
}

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
// Which stretch of the isobar a state of T is sought on: the one T falls in
// by the lines at p, or the one-phase vapour or liquid beside them.
enum class IsobarSide { byLines, vapour, liquid };

// h of (p, T) by the bracketed Newton search, to a residual of tolerance K.
double enthalpyOfTemperature(RTRefrigerant* r, double p, double T, double tolerance,
                             IsobarSide side = IsobarSide::byLines) {
  double hb, hd;
  prepareIsobar(r, p, &hb, &hd);
  const EnthalpyRange range = searchRange(r);
  double low, high;
  if (side == IsobarSide::vapour) {
    low = std::nextafter(hd, HUGE_VAL);
    high = range.high;
  } else if (side == IsobarSide::liquid) {
    low = range.low;
    high = std::nextafter(hb, -HUGE_VAL);
  } else if (T > r->Tc) {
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
// meet its quantity to 1e-10 and its quality must lie on the line segment.
constexpr double kTwoPhasePressureEps = 1e-15;
constexpr int kTwoPhaseSteps = 200;
constexpr double kTwoPhaseMiss = 1e-10;

struct TwoPhaseIsotherm {
  RTRefrigerant* r;
  RTGlideQuantity which;
  double T;
  double target, scale;  // the quantity sought and the size its miss is taken relative to
  double q, h;           // of the last pressure evaluated
};

// The quantity of the two-phase state at p of quality q.
double glideValueAt(TwoPhaseIsotherm* c, double p, double q) {
  RTRefrigerant* r = c->r;
  double hb, hd;
  RTCurveArrayCoreModel_saturationEnthalpies(r, p, &hb, &hd);
  computeSat_p(r, p);
  c->q = q;
  c->h = hb + q * (hd - hb);
  switch (c->which) {
    case RTGlideQuantity::volume: {
      const double vl = 1.0 / r->dBubble, vv = 1.0 / r->dDew;
      return vl + q * (vv - vl);
    }
    case RTGlideQuantity::enthalpy:
      return c->h;
    case RTGlideQuantity::entropy:
      return r->sBubble + q * (r->sDew - r->sBubble);
    case RTGlideQuantity::quality:
      break;
  }
  return q;
}

// A blend's temperature runs linearly in h from the bubble to the dew state at
// p, so T fixes the quality at p, and the quality every other quantity.
double glideValue(TwoPhaseIsotherm* c, double p) {
  computeSat_p(c->r, p);
  return glideValueAt(c, p, (c->T - c->r->TBubble) / (c->r->TDew - c->r->TBubble));
}

double glideMiss(void* closure, double p) {
  auto* c = static_cast<TwoPhaseIsotherm*>(closure);
  return (glideValue(c, p) - c->target) / c->scale;
}

double qualityMiss(void* closure, double p) {
  auto* c = static_cast<TwoPhaseIsotherm*>(closure);
  glideValue(c, p);
  return c->q - c->target;
}

bool brentRoot(korvella::numerics::BrentResidual residual, void* c, double x1, double f1,
               double x2, double f2, double* root) {
  korvella::numerics::BrentState s{x1, f1, x2, f2, x2, f2, 0.0, 0.0};
  if (!korvella::numerics::brentIterate(s, residual, c, kTwoPhaseSteps, kTwoPhasePressureEps, 0.0,
                                        korvella::numerics::BrentSignTest::Product, root))
    return false;
  const double secant = korvella::numerics::brentSecantRoot(s);
  if (secant > 0.0 && std::fabs(residual(c, secant)) < std::fabs(residual(c, *root))) *root = secant;
  return true;
}

// A root of residual near pNear, in a bracket that grows around it (held to
// [low, high]) until it holds one.
bool rootNear(korvella::numerics::BrentResidual residual, void* c, double pNear, double low,
              double high, double* p) {
  for (double width = 1e-4; width < 1.0; width *= 4.0) {
    const double x1 = std::fmax(pNear * (1.0 - width), low);
    const double x2 = std::fmin(pNear * (1.0 + width), high);
    if (!(x1 < x2)) return false;
    const double f1 = residual(c, x1), f2 = residual(c, x2);
    if (f1 * f2 <= 0.0) return brentRoot(residual, c, x1, f1, x2, f2, p);
    if (x1 == low && x2 == high) return false;
  }
  return false;
}

// The pressure at which T is the dew (q = 1) or the bubble (q = 0)
// temperature of the lines at p. The lines at T, interpolated in T, place it
// near pNear but not on it.
bool linePressure(TwoPhaseIsotherm* c, double q, double pNear, double* p) {
  c->target = q;
  return rootNear(qualityMiss, c, pNear, c->r->pressure[0], c->r->pc * (1.0 - 1e-12), p);
}

// The one-phase state next to the line at p on one side: the first enthalpy
// beyond the saturated one, which the (p, h) functions give as one-phase.
struct BoundaryState {
  RTRefrigerant* r;
  bool dewSide;
  double T;
  double h;  // of the last pressure evaluated
};

double boundaryTemperatureMiss(void* closure, double p) {
  auto* c = static_cast<BoundaryState*>(closure);
  double hb, hd;
  RTCurveArrayCoreModel_saturationEnthalpies(c->r, p, &hb, &hd);
  c->h = c->dewSide ? std::nextafter(hd, HUGE_VAL) : std::nextafter(hb, -HUGE_VAL);
  return RTCurveArrayCoreModel_Temperature(c->r, p, c->h) - c->T;
}

double quantityOf(RTRefrigerant* r, RTGlideQuantity which, double p, double h) {
  switch (which) {
    case RTGlideQuantity::volume: {
      double v, dvdh, dvdp;
      RTCurveArrayCoreModel_specificVolume_dvdh_dvdp(&v, &dvdh, &dvdp, r, p, h);
      return v;
    }
    case RTGlideQuantity::entropy: {
      double s;
      RTCurveArrayCoreModel_specificEntropy(&s, r, p, h);
      return s;
    }
    case RTGlideQuantity::enthalpy:
      return h;
    case RTGlideQuantity::quality:
      break;
  }
  double q;
  RTCurveArrayCoreModel_steamMassFraction(&q, r, p, h);
  return q;
}

// A one-phase state of T on one side of the lines, and its quantity.
struct BranchOfT {
  RTRefrigerant* r;
  RTGlideQuantity which;
  double T, target, scale;
  bool dewSide;
  double h;
  bool on;  // whether the state at the last pressure has T
};

double branchMiss(void* closure, double p) {
  auto* c = static_cast<BranchOfT*>(closure);
  c->h = enthalpyOfTemperature(c->r, p, c->T, 1e-13 * c->T,
                               c->dewSide ? IsobarSide::vapour : IsobarSide::liquid);
  c->on = std::fabs(RTCurveArrayCoreModel_Temperature(c->r, p, c->h) - c->T) <= 1e-9 * c->T;
  return (quantityOf(c->r, c->which, p, c->h) - c->target) / c->scale;
}

}  // namespace

bool RTCurveArrayCoreModel_onePhaseBeside(double* p, double* h, RTRefrigerant* r,
                                          RTGlideQuantity which, double target, double T,
                                          bool dewSide, const RTGlideEnd& onePhaseEnd) {
  BranchOfT c{r, which, T, target, std::fabs(target) + 1.0, dewSide, 0.0, false};
  // Away from the line: to lower pressures on the vapour side, higher ones on
  // the liquid side, where v, h and s move away from the end's.
  const double inner = onePhaseEnd.p;
  const double fInner = (onePhaseEnd.y - target) / c.scale;
  for (double width = 1e-4; width < 1.0; width *= 4.0) {
    const double outer = dewSide ? std::fmax(inner * (1.0 - width), r->pressure[0])
                                 : std::fmin(inner * (1.0 + width), r->pc * (1.0 - 1e-12));
    const double fOuter = branchMiss(&c, outer);
    if (!c.on) return false;
    if (fInner * fOuter <= 0.0) {
      double root;
      if (!brentRoot(branchMiss, &c, inner, fInner, outer, fOuter, &root)) return false;
      const double miss = branchMiss(&c, root);
      if (!(c.on && std::fabs(miss) <= 1e-9)) return false;
      *p = root;
      *h = c.h;
      return true;
    }
    if (outer == r->pressure[0] || outer >= r->pc * (1.0 - 1e-12)) return false;
  }
  return false;
}

bool RTCurveArrayCoreModel_glideEnds(RTGlideEnd* dew, RTGlideEnd* bubble, RTRefrigerant* r,
                                     RTGlideQuantity which, double T, double pDew,
                                     double pBubble) {
  TwoPhaseIsotherm c{r, which, T, 0.0, 1.0, 0.0, 0.0};
  if (!(pDew > 0.0 && pDew < pBubble && pBubble < r->pc)) return false;
  if (!linePressure(&c, 1.0, pDew, &dew->p) || !linePressure(&c, 0.0, pBubble, &bubble->p) ||
      !(dew->p < bubble->p))
    return false;
  // The ends are the saturated states at their p: the quality that T gives
  // there misses 1 or 0 by the root's rounding, which would put h a little
  // outside the glide.
  for (RTGlideEnd* end : {dew, bubble}) {
    end->y = glideValueAt(&c, end->p, end == dew ? 1.0 : 0.0);
    end->h = c.h;
  }
  return true;
}

bool RTCurveArrayCoreModel_glideState(double* p, double* h, RTRefrigerant* r,
                                      RTGlideQuantity which, double target, double T,
                                      const RTGlideEnd& dew, const RTGlideEnd& bubble) {
  // The volume's miss is relative to itself, the others' to their span over
  // the glide (h and s may pass through zero).
  const double scale = which == RTGlideQuantity::volume ? target : std::fabs(dew.y - bubble.y);
  TwoPhaseIsotherm c{r, which, T, target, scale, 0.0, 0.0};
  if (!(scale > 0.0)) return false;
  const double fDew = glideMiss(&c, dew.p);
  const double fBubble = glideMiss(&c, bubble.p);
  double root;
  // NaN fails the sign test as well.
  if (!(fDew * fBubble <= 0.0) || !brentRoot(glideMiss, &c, dew.p, fDew, bubble.p, fBubble, &root))
    return false;
  const double miss = glideMiss(&c, root);
  if (!(std::fabs(miss) <= kTwoPhaseMiss && c.q >= -1e-12 && c.q <= 1.0 + 1e-12)) return false;
  *p = root;
  *h = c.h;
  return true;
}

bool RTCurveArrayCoreModel_onePhaseEnd(RTGlideEnd* end, RTRefrigerant* r, RTGlideQuantity which,
                                       double T, bool dewSide, const RTGlideEnd& glideEnd) {
  // The one-phase states of T nearest the line lie at the pressure whose
  // one-phase curve at the line meets T: below the glide's end where that
  // curve is hotter than the line there (vapour) or colder (liquid), beyond
  // it where not, and then their d, h or s may still fall short of the end's.
  BoundaryState c{r, dewSide, T, 0.0};
  if (!rootNear(boundaryTemperatureMiss, &c, glideEnd.p, r->pressure[0], r->pc * (1.0 - 1e-12),
                &end->p))
    return false;
  boundaryTemperatureMiss(&c, end->p);
  end->h = c.h;
  end->y = quantityOf(r, which, end->p, end->h);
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
