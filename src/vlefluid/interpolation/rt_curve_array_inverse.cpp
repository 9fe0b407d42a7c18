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

double clampInto(double x, double low, double high) { return x < low ? low : (x > high ? high : x); }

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

void RTCurveArrayCoreModel_specificEnthalpy_pT(double* h, RTRefrigerant* r, double p, double T) {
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
  InternalSolver s = solverFor(r, p, T, r->temperature.h, low, high, 1e-6);
  s.value = RTCurveArrayCoreModel_specificEnthalpy_residual_T;
  s.derivative = RTCurveArrayCoreModel_specificEnthalpy_residual_T_der;
  *h = GetRoot(&s);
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
  for (; step < kMaxOuterSteps; ++step) {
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
  if (step >= kMaxOuterSteps)
    KORVELLA_ERROR(r->context, "RTCurveArrayCoreModel_pressure_specificEnthalpy_vT", -2,
                   "maxIterations\n");
  *pOut = p;
  *hOut = h;
  return step;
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
