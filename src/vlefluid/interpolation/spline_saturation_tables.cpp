// The saturation-line tables of a tabulated spline table: enthalpies over
// pressure and pressures (with the surface tension) over temperature, on
// knots crowded towards both ends, sampled from the source object. Near the
// critical point the source's results turn unreliable, so the pressure table
// drops knots there and the temperature table moves them once.
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "numerics/splines.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace Korvella {

namespace {

struct Saturated {
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
};

Saturated saturationAtP(double p, const double* xi, void* source) {
  Saturated s;
  Korvella_VLEFluid_saturationProperties_pxi(p, xi, source, &s.dl, &s.hl, &s.pl, &s.sl, &s.Tl,
                                             &s.dv, &s.hv, &s.pv, &s.sv, &s.Tv);
  return s;
}

Saturated saturationAtT(double T, const double* xi, void* source) {
  Saturated s;
  Korvella_VLEFluid_saturationProperties_Txi(T, xi, source, &s.dl, &s.hl, &s.pl, &s.sl, &s.Tl,
                                             &s.dv, &s.hv, &s.pv, &s.sv, &s.Tv);
  return s;
}

double cosineFactor(double m, int n) { return (1.0 - std::cos(m * std::numbers::pi / n)) / 2.0; }

bool replace(double*& array, int n) {
  std::free(array);
  array = static_cast<double*>(std::calloc(n > 0 ? n : 1, sizeof(double)));
  return array != nullptr;
}

// A sequence keeps its direction when its last step does not turn.
bool keepsDirection(const double* y, int k, double next) {
  return (y[k - 1] - y[k - 2]) * (next - y[k - 1]) >= 0.0;
}

}  // namespace

bool SplineInterpolationModel::tabulateSaturationPressureTable(void* source, const double* xi,
                                                               double dcSource, double pcSource,
                                                               double pLow) {
  SplineInterpolConfigStructure& c = config;
  const char* const kFunction = "SplineInterpolationModel::tabulateSaturationPressureTable";
  const int n0 = c.nStepSat;
  if (n0 < 5 || !replace(c.KnotspSat, n0) || !replace(c.bubbleEnthalpy, n0) ||
      !replace(c.dewEnthalpy, n0)) {
    KORVELLA_ERROR(messageContext(), kFunction, messageId(),
                   "The saturation table needs at least 5 knots (%d requested).\n", n0);
    return false;
  }
  const bool corrected = pcSource < c.p_max;
  int k = 0;
  while (k < c.nStepSat) {
    const double a = k == c.nStepSat - 1 ? 1.0 : cosineFactor(k, n0);
    c.KnotspSat[k] = pLow + (pc - pLow) * a;
    // The knots end at the table's pc, the evaluations at the source's own.
    const double pe = corrected ? c.KnotspSat[k] + (pcSource - pc) * a * a * a : c.KnotspSat[k];
    const Saturated s = saturationAtP(pe, xi, source);
    const bool direction = c.nStepp <= c._pcIndex + 1 || k < 4 || a <= 0.99 ||
                           (keepsDirection(c.bubbleEnthalpy, k, s.hl) &&
                            keepsDirection(c.dewEnthalpy, k, s.hv));
    const bool densities = 0.99 * dcSource <= s.dl && s.dv <= 1.01 * dcSource;
    if (direction && densities) {
      c.bubbleEnthalpy[k] = s.hl;
      c.dewEnthalpy[k] = s.hv;
      if (k == 0) TSatLow = s.Tl;
      ++k;
      continue;
    }
    // Without a first knot there is no line to step back to.
    if (k == 0) {
      KORVELLA_ERROR(messageContext(), kFunction, messageId(),
                     "The source gives no usable saturation state at the lowest pressure %g Pa.\n",
                     pe);
      return false;
    }
    --c.nStepSat;
    --k;
  }
  if (c.nStepSat < 5) {
    KORVELLA_ERROR(messageContext(), kFunction, messageId(),
                   "Only %d saturation knots are left after the unreliable ones near the critical "
                   "point were dropped; at least 5 are needed.\n",
                   c.nStepSat);
    return false;
  }
  if (!replace(c.bubbleEnthalpy_2, c.nStepSat) || !replace(c.dewEnthalpy_2, c.nStepSat)) {
    KORVELLA_ERROR(messageContext(), kFunction, messageId(), "Out of memory.\n");
    return false;
  }
  NR_spline(c.KnotspSat, c.bubbleEnthalpy, c.nStepSat, 1e30, 1e30, c.bubbleEnthalpy_2);
  NR_spline(c.KnotspSat, c.dewEnthalpy, c.nStepSat, 1e30, 1e30, c.dewEnthalpy_2);
  return true;
}

bool SplineInterpolationModel::tabulateSaturationTemperatureTable(void* source, const double* xi,
                                                                  bool surfaceTension) {
  SplineInterpolConfigStructure& c = config;
  const int n = c.nStepSat;
  for (double** a : {&c.KnotsTSat, &c.bubblePressure, &c.dewPressure, &c.sigmaBubble,
                     &c.sigmaBubble_2, &c.bubblePressure_2, &c.dewPressure_2})
    if (n < 2 || !replace(*a, n)) {
      KORVELLA_ERROR(messageContext(), "SplineInterpolationModel::tabulateSaturationTemperatureTable",
                     messageId(), "Out of memory.\n");
      return false;
    }
  const Saturated top = saturationAtT(TCricondentherm, xi, source);
  const double dcm = (top.dl + top.dv) / 2.0;
  const double span = TCricondentherm - TSatLow;
  for (int k = 0; k < n; ++k) {
    const double m = k == n - 1 ? n : k;
    const double a = cosineFactor(m, n);
    double T = TSatLow + span * a;
    Saturated s = saturationAtT(T, xi, source);
    const bool turns = c._pcIndex + 1 < c.nStepp && k > 3 && a > 0.99 &&
                       ((c.bubblePressure[k - 1] - c.bubblePressure[k - 2]) *
                                (s.pl - c.bubblePressure[k - 1]) <
                            0.0 ||
                        (c.dewPressure[k - 1] - c.dewPressure[k - 2]) * (s.pv - c.dewPressure[k - 1]) <
                            0.0);
    if (turns || s.dl < 0.99 * dcm || s.dv > 1.01 * dcm) {
      const double moved = k + 0.1 + (k == n - 1 ? 1.0 : 0.0);
      T = TSatLow + span * cosineFactor(moved, n);
      s = saturationAtT(T, xi, source);
    }
    c.sigmaBubble[k] =
        surfaceTension ? Korvella_VLEFluidObjectFunctions_surfaceTension_dTxi(500.0, T, xi, source)
                       : 1e-20;
    c.KnotsTSat[k] = T;
    c.bubblePressure[k] = s.pl;
    c.dewPressure[k] = s.pv;
  }
  c.KnotsTSat[n - 1] = TCricondentherm;
  c.bubblePressure[n - 1] = c.dewPressure[n - 1] = pCricondentherm;
  NR_spline(c.KnotsTSat, c.sigmaBubble, n, 1e30, 1e30, c.sigmaBubble_2);
  NR_spline(c.KnotsTSat, c.bubblePressure, n, 1e30, 1e30, c.bubblePressure_2);
  NR_spline(c.KnotsTSat, c.dewPressure, n, 1e30, 1e30, c.dewPressure_2);
  return true;
}

void SplineInterpolationModel::endSaturationLinesOnCriticalPoint() {
  SplineInterpolConfigStructure& c = config;
  const int n = c.nStepSat;
  if (n < 3 || !(Tc > c.KnotsTSat[n - 2]) || !(pc > c.KnotspSat[n - 2])) return;
  // A pure medium's lines meet at the table's own critical point, where the
  // surface tension vanishes. The older file layouts keep the last knots only
  // as the table's pc and Tc, so knots that end exactly there are read back
  // as they were saved.
  c.KnotspSat[n - 1] = pc;
  c.KnotsTSat[n - 1] = Tc;
  TCricondentherm = Tc;
  if (c.sigmaBubble && c.sigmaBubble[n - 1] > 1e-15) c.sigmaBubble[n - 1] = 0.0;
  NR_spline(c.KnotspSat, c.bubbleEnthalpy, n, 1e30, 1e30, c.bubbleEnthalpy_2);
  NR_spline(c.KnotspSat, c.dewEnthalpy, n, 1e30, 1e30, c.dewEnthalpy_2);
  NR_spline(c.KnotsTSat, c.sigmaBubble, n, 1e30, 1e30, c.sigmaBubble_2);
  NR_spline(c.KnotsTSat, c.bubblePressure, n, 1e30, 1e30, c.bubblePressure_2);
  NR_spline(c.KnotsTSat, c.dewPressure, n, 1e30, 1e30, c.dewPressure_2);
}

}  // namespace Korvella
