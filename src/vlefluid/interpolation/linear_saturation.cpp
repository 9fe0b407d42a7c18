// Saturation states and critical data of the linear tables: node 0 of every
// row lies on the saturation line; between knots the line is linear in p,
// and near the critical knot its enthalpies follow a power law.
#include <algorithm>
#include <cmath>

#include "foundation/message.h"
#include "vlefluid/interpolation/linear_interpolation_model.h"

namespace Korvella {

namespace {

int* hintOf(VLEFluidMixtureCache* cache) {
  return &reinterpret_cast<LinearInterpolationCache*>(cache)->lastInterval;
}

double transformed(double v, LinearInterpolationModel::LineTransform t) {
  using T = LinearInterpolationModel::LineTransform;
  switch (t) {
    case T::reciprocal:
      return 1 / v;
    case T::cpReciprocal:
      return v < 1e-20 ? 1e20 : 1 / v;
    case T::floored:
      return v == -1 ? -1.0 : std::max(1e-20, v);
    default:
      return v;
  }
}

}  // namespace

double LinearInterpolationModel::lineValue(double* const* plane, const double* knotValues, double p,
                                           LineTransform t, double atCritical, int* hint) const {
  if (!plane && !knotValues) return -1;
  auto at = [&](int i) { return plane ? plane[i][0] : knotValues[i]; };
  if (p >= critical_pressure) return atCritical == atCritical ? atCritical : transformed(at(pcIndex), t);
  const PressureCell cell = pressureCell(p, hint);
  const int m = cell.m;
  return transformed(at(m) + cell.w * (at(m + 1) - at(m)), t);
}

double LinearInterpolationModel::linear_T_bubble_pxi(double p, int* hint) const {
  return lineValue(TL, nullptr, p, LineTransform::value, TcLeft, hint);
}

double LinearInterpolationModel::linear_T_dew_pxi(double p, int* hint) const {
  return lineValue(TR, nullptr, p, LineTransform::value, TcLeft, hint);
}

namespace {

// Saturation enthalpy along one side (row starts H) with its power law
// towards the critical knot; cell is that of p below the critical pressure.
double lineEnthalpy(const LinearInterpolationModel& m, const std::vector<double>& H, double p,
                    LinearInterpolationModel::PressureCell cell, bool bubble) {
  if (H.empty()) return -1;
  if (p >= m.critical_pressure) return H[m.pcIndex];
  const int k = cell.m;
  const double w = cell.w;
  const int K = m.pcIndex - m.numberOfCutoffPoints;
  // The power law needs a knot on each side of K below the critical knot; a
  // table with none there (no cut-off points, or its critical knot at the
  // bottom) stays linear.
  if (k < K || K < 1 || K + 1 > m.pcIndex) return H[k] + w * (H[k + 1] - H[k]);
  const double hc = H[m.pcIndex];
  const double pc = m.pressureKnots[m.pcIndex];
  const double u = H[K], v = m.pressureKnots[K];
  const double A = (H[K + 1] - u) / (m.pressureKnots[K + 1] - v);
  const double B = (u - H[K - 1]) / (v - m.pressureKnots[K - 1]);
  const double S = (std::fabs(A) + 3 * std::fabs(B)) * 0.25;
  const double e = (bubble ? S : -S) * (pc - v) / (hc - u);
  return hc - (hc - u) * std::pow((pc - p) / (pc - v), e);
}

double lineEnthalpy(const LinearInterpolationModel& m, const std::vector<double>& H, double p,
                    bool bubble, int* hint) {
  if (H.empty()) return -1;
  if (p >= m.critical_pressure) return H[m.pcIndex];
  return lineEnthalpy(m, H, p, m.pressureCell(p, hint), bubble);
}

}  // namespace

double LinearInterpolationModel::h_bubble_pxi(double p, const double*, VLEFluidMixtureCache* cache) {
  return lineEnthalpy(*this, hStartL, p, true, hintOf(cache));
}

double LinearInterpolationModel::h_dew_pxi(double p, const double*, VLEFluidMixtureCache* cache) {
  return lineEnthalpy(*this, hStartR, p, false, hintOf(cache));
}

void LinearInterpolationModel::lineStates(double p, PressureCell cell, VLEFluidMixtureCache* cache,
                                          bool bubble, bool dew) {
  if (nodesL.empty() || nodesR.empty()) return;
  using LT = LineTransform;
  const bool critical = p >= critical_pressure;
  auto fill = [&](bool left, KorvellaFullState& state, KorvellaFullState& phase) {
    // Node 0 of the rows around p (or of the critical row), its values together.
    const size_t row = static_cast<size_t>(left ? nLColumn : nRColumn) * kNodeValues;
    const double* nodes = (left ? nodesL : nodesR).data();
    const double* below = nodes + (critical ? pcIndex : cell.m) * row;
    const double* above = below + row;
    auto line = [&](int k, LT t) {
      return transformed(critical ? below[k] : below[k] + cell.w * (above[k] - below[k]), t);
    };
    state.d = line(1, LT::reciprocal);
    state.T = critical ? TcLeft : line(0, LT::value);
    state.s = line(2, LT::value);
    state.cp = line(3, LT::cpReciprocal);
    state.beta = line(4, LT::reciprocal);
    state.kappa = line(5, LT::reciprocal);
    phase.eta = line(7, LT::floored);
    phase.lambda = line(8, LT::floored);
    state.cv = state.cp - state.beta * state.beta * state.T / (state.kappa * state.d);
  };
  if (bubble) fill(true, cache->state_l_bubble, cache->state_liq);
  if (dew) fill(false, cache->state_v_dew, cache->state_vap);
}

void LinearInterpolationModel::saturatedStatesNearCritical(PressureCell cell, double hb, double hd,
                                                           VLEFluidMixtureCache* cache) {
  for (int side = 0; side < 2; ++side) {
    KorvellaFullState& s = side ? cache->state_v_dew : cache->state_l_bubble;
    KorvellaFullState& phase = side ? cache->state_vap : cache->state_liq;
    const double h = side ? hd : hb;
    if (std::isnan(h)) continue;
    Values(cell, h, &s.T, &s.s, &s.d, &s.cp, &s.cv, &s.beta, &s.kappa, &s.w, &phase.eta,
           &phase.lambda);
  }
}

void LinearInterpolationModel::computeSaturationProperties_pxi(double p, const double*,
                                                               VLEFluidMixtureCache* cache) {
  KorvellaFullState& b = cache->state_l_bubble;
  KorvellaFullState& d = cache->state_v_dew;
  b.p = d.p = p;
  if (pressureKnots.empty()) return;
  if (p >= cache->state_ccb.p) {
    for (KorvellaFullState* s : {&b, &d}) {
      s->d = cache->state_ccb.d;
      s->h = cache->state_ccb.h;
      s->s = cache->state_ccb.s;
      s->T = cache->state_ccb.T;
      s->cp = cache->state_ccb.cp;
      s->beta = cache->state_ccb.beta;
      s->kappa = cache->state_ccb.kappa;
    }
    for (KorvellaFullState* s : {&cache->state_liq, &cache->state_vap}) {
      s->eta = cache->state_ccb.eta;
      s->lambda = cache->state_ccb.lambda;
    }
    return;
  }
  saturationBelowCritical(p, pressureCell(p, hintOf(cache)), cache);
}

void LinearInterpolationModel::saturationBelowCritical(double p, PressureCell cell,
                                                       VLEFluidMixtureCache* cache) {
  KorvellaFullState& b = cache->state_l_bubble;
  KorvellaFullState& d = cache->state_v_dew;
  b.p = d.p = p;
  if (pressureKnots.empty()) return;
  b.h = lineEnthalpy(*this, hStartL, p, cell, true);
  d.h = lineEnthalpy(*this, hStartR, p, cell, false);
  if (p > pressureKnots[pcIndex - numberOfCutoffPoints]) {
    saturatedStatesNearCritical(cell, b.h, d.h, cache);
    return;
  }
  lineStates(p, cell, cache, true, true);
}

bool LinearInterpolationModel::saturatedRecord(double p, PressureCell cell, bool bubble,
                                                double* h, double* T, double* s,
                                                double* d) const {
  if (pressureKnots.empty() || !(p < critical_pressure) || recordL.empty() || recordR.empty())
    return false;
  *h = lineEnthalpy(*this, bubble ? hStartL : hStartR, p, cell, bubble);
  if (!std::isfinite(*h)) return false;
  if (p > pressureKnots[pcIndex - numberOfCutoffPoints])
    return recordValues(cell, *h, T, s, d, nullptr, nullptr);
  // lineStates' values of node 0 on the rows around p.
  const size_t row = static_cast<size_t>(bubble ? nLColumn : nRColumn) * kRecordValues;
  const double* below = (bubble ? recordL : recordR).data() + cell.m * row;
  const double* above = below + row;
  auto line = [&](int k) { return below[k] + cell.w * (above[k] - below[k]); };
  *d = transformed(line(1), LineTransform::reciprocal);
  *T = line(0);
  *s = line(2);
  return true;
}

// Below the bubble temperature of the lowest pressure the lines only
// extrapolate the first interval (R134a from 5e4 Pa: 15.0 kPa at 220 K, where
// it boils at 24.4 kPa): a host asking for the saturation there is told the
// table has none, as the curves and equations it may stand for tell it. A
// blend's dew line starts higher, at the dew temperature of that pressure,
// and below it would be extrapolated the same way (R407C from 1e5 Pa: 68.2 kPa
// at 230 K, where it condenses at 72.9 kPa). A state's phase test still reads
// the extrapolation.
double LinearInterpolationModel::lowestSaturationTemperature() const {
  if (!TTriple) return -1;
  // A pure medium's two lines are one; its dew node may lie a rounding above.
  return twoSaturationLines() ? std::max(TTriple[0], TR[0][0]) : TTriple[0];
}

void LinearInterpolationModel::setSaturationProperties_Txi(double T, const double* xi,
                                                           VLEFluidMixtureCache* cache) {
  // Set for this call alone, whichever way it ends.
  struct Request {
    bool& flag;
    explicit Request(bool& f) : flag(f) { flag = true; }
    ~Request() { flag = false; }
  };
  if (T < lowestSaturationTemperature() && cache->validityLevel > 1) cache->validityLevel = 1;
  Request request(reinterpret_cast<LinearInterpolationCache*>(cache)->saturationRequested);
  VLEFluidModel::setSaturationProperties_Txi(T, xi, cache);
}

void LinearInterpolationModel::computeSaturationProperties_Txi(double T, const double*,
                                                               VLEFluidMixtureCache* cache) {
  KorvellaFullState& b = cache->state_l_bubble;
  KorvellaFullState& d = cache->state_v_dew;
  int* hint = hintOf(cache);
  if (reinterpret_cast<LinearInterpolationCache*>(cache)->saturationRequested &&
      T < lowestSaturationTemperature()) {
    KORVELLA_ERROR(cache->callbackFunctions, "LinearInterpolationModel::computeSaturationProperties_Txi",
                   cache->mediumPointerID,
                   "LinearInterpolationModel::computeSaturationProperties_Txi: T=%g lies below the "
                   "saturation temperatures of the table (%g K at its lowest pressure, %g Pa).\n",
                   T, lowestSaturationTemperature(), p_min);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (T >= cache->state_cct.T) {
    const int k = cctIndex;
    for (KorvellaFullState* s : {&b, &d}) {
      s->p = cache->state_cct.p;
      s->d = 1 / rhoR[k][0];
      s->h = hStartR[k];
      s->s = sR[k][0];
      s->T = TR[k][0];
      s->cp = 1 / cpR[k][0];
      s->beta = 1 / betaR[k][0];
      s->kappa = 1 / kappaR[k][0];
    }
    for (KorvellaFullState* s : {&cache->state_liq, &cache->state_vap}) {
      s->lambda = lambdaR[k][0];
      s->eta = etaR[k][0] == -1 ? -1.0 : std::max(1e-20, etaR[k][0]);
    }
    b.T = d.T = T;
    return;
  }
  // The path position of T by bisection, and the knots and weight it gives.
  auto onPath = [&](const std::vector<double>& path, int hi, int* r, double* w, bool* descending) {
    int lo = 0;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (T - path[mid] < 0)
        hi = mid;
      else
        lo = mid;
    }
    *w = (T - path[lo]) / (path[lo + 1] - path[lo]);
    *descending = lo >= pcIndex;
    if (*descending) {
      *r = 2 * pcIndex - lo - 1;
      *w = 1 - *w;
    } else {
      *r = lo;
    }
  };
  auto knotPressure = [&](int r, double w) {
    return p_min * std::exp(r * lnpStep) * (1 + w * (std::exp(lnpStep) - 1));
  };
  int rb = 0, rd = 0;
  double wb = 0, wd = 0;
  bool descending = false, dewDescending = false;
  double pb = -1, pd = -1;
  if (TL && !TPathBubble.empty()) {
    onPath(TPathBubble, cctPathIndex, &rb, &wb, &descending);
    pb = knotPressure(rb, wb);
  }
  if (TR && !TPathDew.empty()) {
    onPath(TPathDew, cctIndex, &rd, &wd, &dewDescending);
    pd = knotPressure(rd, wd);
  }
  // Below the table's lowest saturation temperature the line's pressure is
  // extrapolated; far below, it is no pressure, and no saturated state of it
  // can be read (the states of an earlier call would be left standing).
  if (!(pb > 0 && pd > 0)) {
    KORVELLA_ERROR(cache->callbackFunctions, "LinearInterpolationModel::computeSaturationProperties_Txi",
                   cache->mediumPointerID,
                   "LinearInterpolationModel::computeSaturationProperties_Txi: T=%g lies too far "
                   "below the saturation temperatures of the table (%g K).\n",
                   T, TPathBubble.empty() ? -1.0 : TPathBubble[0]);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  b.p = pb;
  d.p = pd;
  auto lin = [](double w, double a, double c) { return a + w * (c - a); };
  if (descending) {
    b.h = lin(wb, hStartR[rb], hStartR[rb + 1]);
    b.d = 1 / lin(wb, rhoR[rb][0], rhoR[rb + 1][0]);
    b.T = lin(wb, TR[rb][0], TR[rb + 1][0]);
    b.s = lin(wb, sR[rb][0], sR[rb + 1][0]);
    const double cpValue = lin(wb, cpR[rb][0], cpR[rb + 1][0]);
    b.cp = cpValue < 1e-20 ? 1e20 : 1 / cpValue;
    b.beta = 1 / lin(wb, betaR[rb][0], betaR[rb + 1][0]);
    b.kappa = 1 / lin(wb, kappaR[rb][0], kappaR[rb + 1][0]);
    auto floored = [&](double** P) {
      if (P[rb][0] == -1 || P[rb + 1][0] == -1) return -1.0;
      return std::max(1e-20, lin(wb, P[rb][0], P[rb + 1][0]));
    };
    cache->state_liq.eta = floored(etaR);
    cache->state_liq.lambda = floored(lambdaR);
    b.cv = b.cp - b.beta * b.beta * b.T / (b.kappa * b.d);
  } else if (pb > 0) {
    b.h = lin(wb, hStartL[rb], hStartL[rb + 1]);
    lineStates(pb, pressureCell(pb, hint), cache, true, false);
  }
  if (pd > 0) {
    d.h = lin(wd, hStartR[rd], hStartR[rd + 1]);
    const PressureCell cell = pressureCell(pd, hint);
    if (pd > pressureKnots[pcIndex - numberOfCutoffPoints])
      saturatedStatesNearCritical(cell, std::nan(""), d.h, cache);
    else
      lineStates(pd, cell, cache, false, true);
  }
  b.T = d.T = T;
}

// ---- critical data --------------------------------------------------------------------

double LinearInterpolationModel::dc_xi(const double*, VLEFluidMixtureCache*) {
  return rhoR ? 1 / rhoR[pcIndex][0] : -1;
}
double LinearInterpolationModel::hc_xi(const double*, VLEFluidMixtureCache*) {
  return hStartR.empty() ? -1 : hStartR[pcIndex];
}
double LinearInterpolationModel::pc_xi(const double*, VLEFluidMixtureCache*) {
  return critical_pressure;
}
double LinearInterpolationModel::sc_xi(const double*, VLEFluidMixtureCache*) {
  return sR ? sR[pcIndex][0] : -1;
}
double LinearInterpolationModel::Tc_xi(const double*, VLEFluidMixtureCache*) {
  return TR ? TR[pcIndex][0] : -1;
}
double LinearInterpolationModel::cpc_xi(const double*, VLEFluidMixtureCache*) {
  return cpR ? 1 / cpR[pcIndex][0] : -1;
}
double LinearInterpolationModel::betac_xi(const double*, VLEFluidMixtureCache*) {
  return betaR ? 1 / betaR[pcIndex][0] : -1;
}
double LinearInterpolationModel::kappac_xi(const double*, VLEFluidMixtureCache*) {
  return kappaR ? 1 / kappaR[pcIndex][0] : -1;
}
double LinearInterpolationModel::lambdac_xi(const double*, VLEFluidMixtureCache*) {
  return lambdaR ? lambdaR[pcIndex][0] : -1;
}
double LinearInterpolationModel::etac_xi(const double*, VLEFluidMixtureCache*) {
  if (!etaR) return -1;
  return etaR[pcIndex][0] == -1 ? -1 : std::max(1e-20, etaR[pcIndex][0]);
}
double LinearInterpolationModel::sigmac_xi(const double*, VLEFluidMixtureCache*) {
  // The surface tension vanishes at the critical point; a table without
  // surface tension holds -1.
  return sigmaR.empty() ? -1 : std::fmin(sigmaR[pcIndex], 0.0);
}

}  // namespace Korvella
