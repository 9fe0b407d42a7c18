// Saturation states and the properties of (p, h) states from the curve tables.
// One-phase states read the fitted curves of the zone that holds (p, h);
// two-phase states are mixed linearly in the quality from the saturated states.
#include <cmath>

#include "vlefluid/interpolation/rt_curve_array_core.h"

namespace {

// Marks a memory key as holding nothing. The keys are compared for exact equality, so the value
// must lie outside the range of any pressure or temperature a caller could ask for.
constexpr double kNever = -1e300;
constexpr int kWholeTable = 99999;  // a critical index no search reaches

// Saturation rows run from column 0 up to and including the critical column, hence the plus one.
inline int columns(const RTRefrigerant* r) { return r->general->criticalIndex + 1; }
// The rows lie one after another, and column k of a row belongs to isobar k of r->pressure. That
// is why a stencil found in the pressures can be applied to a saturation row, and one found in a
// temperature row to the pressures.
inline const double* satRow(const RTRefrigerant* r, int row) {
  return r->sat + row * columns(r);
}

// The cubic through four columns of a saturation row at one abscissa, as
// weights: one stencil and one set of weights serve every row.
struct Stencil {
  // First of the four columns; at() reads i to i + 3, so i + 3 must still lie inside the row.
  int i;
  double w[4];
  double at(const double* row) const {
    return w[0] * row[i] + w[1] * row[i + 1] + w[2] * row[i + 2] + w[3] * row[i + 3];
  }
};

// Lagrange weights for the four abscissas from x[i]. They must differ from one another, or a
// denominator becomes zero. The weights sum to one, and at a node they reduce to that node's own
// value. For abscissas 1, 2, 3, 4 and x0 = 2.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
inline Stencil stencilAt(const double* x, int i, double x0) {
  Stencil s;
  s.i = i;
  const double* a = x + i;
  const double d0 = x0 - a[0], d1 = x0 - a[1], d2 = x0 - a[2], d3 = x0 - a[3];
  s.w[0] = d1 * d2 * d3 / ((a[0] - a[1]) * (a[0] - a[2]) * (a[0] - a[3]));
  s.w[1] = d0 * d2 * d3 / ((a[1] - a[0]) * (a[1] - a[2]) * (a[1] - a[3]));
  s.w[2] = d0 * d1 * d3 / ((a[2] - a[0]) * (a[2] - a[1]) * (a[2] - a[3]));
  s.w[3] = d0 * d1 * d2 / ((a[3] - a[0]) * (a[3] - a[1]) * (a[3] - a[2]));
  return s;
}

// The saturation stencil of p (p below the critical pressure). The record's
// hint only saves the bisection: the stencil is the one a fresh search finds.
inline Stencil saturationStencil(RTRefrigerant* r, double p) {
  const int i = SearchIndex_withCache(r->pressure, r->general->numberOfIsobars,
                                      r->general->criticalIndex, &r->saturationHint, p);
  return stencilAt(r->pressure, i, p);
}

inline double satAt(const RTRefrigerant* r, int row, const Stencil& s) {
  return s.at(satRow(r, row));
}

// Searches the isobars on both sides of the critical pressure, since the one-phase fits cover
// both. Each property group brings its own hint, so alternating between groups does not spoil the
// starting point of the others.
inline int isobarStencil(const RTRefrigerant* r, int32_t* hint, double p) {
  return SearchIndex_withCache(r->pressure, r->general->numberOfIsobars, kWholeTable, hint, p);
}

// r->fit is a flat list of table pointers with RT_ZONES entries per quantity, so the zone varies
// fastest.
inline const double* fitTable(const RTRefrigerant* r, RTQuantity q, RTZone z) {
  return r->fit[q * RT_ZONES + z];
}

// A state at or above the critical pressure is one-phase, also at h_c.
inline bool twoPhase(const RTRefrigerant* r, double p, double h, double hb, double hd) {
  // Both ends are inclusive: saturated liquid and saturated vapour are handled as mixtures with
  // quality 0 and 1, not by the one-phase fits.
  return p < r->pc && hb <= h && h <= hd;
}

// Not clamped: with hb = 200 and hd = 400, h = 250 gives 0.25, h = 150 gives -0.25 and h = 500
// gives 1.5. The -1 avoids a division by zero where the two enthalpies coincide, as they do from
// the critical pressure upwards.
inline double qualityOf(double h, double hb, double hd) {
  return hb != hd ? (h - hb) / (hd - hb) : -1.0;
}

// The line between the two sides: the dew enthalpy below p_c, h_c at p_c and
// the sloped line above it.
inline double dividingEnthalpy(const RTRefrigerant* r, double p, double hd) {
  // hd matters only on this branch. Above p_c the line starts from h_c and so joins the critical
  // point without a jump: with h_c = 400, a slope of 0.5 and p 10 above p_c it lies at 405.
  if (p < r->pc) return hd;
  if (p == r->pc) return r->hc;
  return r->hc + (p - r->pc) * r->general->supercriticalSlope;
}

// Side of the dividing line a one-phase state is on, with the enthalpies that bound and anchor the
// zones of that side. zoneOf needs just the switch, while transportValue also measures its
// abscissa from the reference.
struct Zoning {
  bool vapour;
  double reference;  // g on the vapour side, the bubble enthalpy (or g) on the liquid side
  // Border between the zone next to the dividing line and the outer one, on the state's own side.
  double switch1;
};

// Expects a one-phase state. Inside the dome h <= hd would count as liquid, which is why the
// callers test for two phases first.
inline Zoning zoningOf(const RTRefrigerant* r, double p, double hb, double hd, double h) {
  const RTGeneralData& g = *r->general;
  const double line = dividingEnthalpy(r, p, hd);
  Zoning z;
  // Strictly greater, so a state exactly on the line at or above p_c belongs to the liquid side.
  z.vapour = h > line;
  if (z.vapour) {
    z.reference = line;
    z.switch1 = RTCurveArrayCoreModel_switchEnthalpy(g.vapourSwitch1, g.vapourSwitch1Mode, line,
                                                     g.hMax);
  } else {
    // Below p_c the liquid zones are anchored at the bubble enthalpy, because the dividing line is
    // then the dew enthalpy on the far side of the dome.
    z.reference = p < r->pc ? hb : line;
    z.switch1 = RTCurveArrayCoreModel_switchEnthalpy(g.liquidSwitch1, g.liquidSwitch1Mode,
                                                     z.reference, g.hMin);
  }
  return z;
}

// On both sides h equal to the switch falls into the outer zone (R2 or L2). transportValue draws
// its borders the same way, and the two must stay in step.
inline RTZone zoneOf(const Zoning& z, double h) {
  if (z.vapour) return h < z.switch1 ? RT_ZONE_R1 : RT_ZONE_R2;
  return h > z.switch1 ? RT_ZONE_L1 : RT_ZONE_L2;
}

// Reciprocal transport property through the zones of the transport tables,
// continued along its tangent beyond the second switch.
template <typename Polynomial>
double transportValue(const RTRefrigerant* r, RTQuantity q, const Zoning& z, int i, double p,
                      double h, Polynomial polynomial) {
  // The polynomials give the reciprocal of the property, hence the inversions below. Their
  // abscissa is an offset: from z.reference in the inner zone, from z.switch1 in the outer one.
  // The fits behind zoneTable are handed h itself instead.
  const RTGeneralData& g = *r->general;
  const int stride = g.numberOfIsobars;
  const double* P = r->pressure + i;
  double value, slope;
  if (z.vapour) {
    // The second switch is derived from the first one, so z.switch1 has to be settled before this
    // call.
    const double r2 =
        RTCurveArrayCoreModel_switchEnthalpy(g.vapourSwitch2, g.vapourSwitch2Mode, z.switch1, g.hMax);
    if (h < z.switch1) {
      polynomial(&value, nullptr, P, fitTable(r, q, RT_ZONE_R1) + i, stride, p, h - z.reference);
      return 1.0 / value;
    }
    const double* table = fitTable(r, q, RT_ZONE_R2) + i;
    if (h < r2) {
      polynomial(&value, nullptr, P, table, stride, p, h - z.switch1);
      return 1.0 / value;
    }
    // Past the second switch the polynomial is evaluated at the switch itself, not at h, and its
    // slope is carried on from there.
    polynomial(&value, &slope, P, table, stride, p, r2 - z.switch1);
    // Tangent of y = 1/value, whose derivative is -slope/value². With value 4, slope 0.5 and h 2
    // beyond the switch: 0.25 * (1 - 0.125 * 2) = 0.1875. At h = r2 the correction vanishes, so
    // the property stays continuous there.
    return (1.0 / value) * (1.0 - (slope / value) * (h - r2));
  }
  // Mirror image of the vapour side: enthalpies fall away from the line, so the comparisons turn
  // round and h - r2 is negative in the continuation.
  const double r2 =
      RTCurveArrayCoreModel_switchEnthalpy(g.liquidSwitch2, g.liquidSwitch2Mode, z.switch1, g.hMin);
  if (h > z.switch1) {
    polynomial(&value, nullptr, P, fitTable(r, q, RT_ZONE_L1) + i, stride, p, h - z.reference);
    return 1.0 / value;
  }
  const double* table = fitTable(r, q, RT_ZONE_L2) + i;
  if (h > r2) {
    polynomial(&value, nullptr, P, table, stride, p, h - z.switch1);
    return 1.0 / value;
  }
  polynomial(&value, &slope, P, table, stride, p, r2 - z.switch1);
  return (1.0 / value) * (1.0 - (slope / value) * (h - r2));
}

// Gives the two viscosity routines the one signature transportValue calls. A null dydx picks the
// routine that computes the value alone.
void nuPolynomial(double* y, double* dydx, const double* P, const double* table, int stride,
                  double p, double x) {
  if (dydx)
    valuederivative_polyNu(y, dydx, P, table, stride, p, x);
  else
    polyNu(y, P, table, stride, p, x);
}

// Counterpart of nuPolynomial for the conductivity, with the same meaning of a null dydx.
void lambdaPolynomial(double* y, double* dydx, const double* P, const double* table, int stride,
                      double p, double x) {
  if (dydx)
    valuederivative_polyLambda(y, dydx, P, table, stride, p, x);
  else
    polyLambda(y, P, table, stride, p, x);
}

// Leaves hBubble and hDew alone; the caller sets them together with pSaturationEnthalpies, which
// says what pressure they belong to.
inline void criticalSaturation(RTRefrigerant* r) {
  r->pBubble = r->pDew = r->pc;
  r->TBubble = r->TDew = r->Tc;
  r->dBubble = r->dDew = r->dc;
  r->sBubble = r->sDew = r->sc;
}

// The additional values read at the critical column (at and above p_c).
inline void criticalAdditional(RTRefrigerant* r) {
  // The critical column is the last one of each row and is read directly, without interpolation.
  // The rows hold reciprocals, so each value is inverted.
  const int c = columns(r) - 1;
  r->cp_l = 1.0 / satRow(r, RT_SAT_CPINV_LIQ)[c];
  r->cp_v = 1.0 / satRow(r, RT_SAT_CPINV_VAP)[c];
  r->beta_l = 1.0 / satRow(r, RT_SAT_BETAINV_LIQ)[c];
  r->beta_v = 1.0 / satRow(r, RT_SAT_BETAINV_VAP)[c];
  r->kappa_l = 1.0 / satRow(r, RT_SAT_KAPPAINV_LIQ)[c];
  r->kappa_v = 1.0 / satRow(r, RT_SAT_KAPPAINV_VAP)[c];
  r->lambda_l = 1.0 / satRow(r, RT_SAT_LAMBDAINV_LIQ)[c];
  r->lambda_v = 1.0 / satRow(r, RT_SAT_LAMBDAINV_VAP)[c];
  r->nu_l = 1.0 / satRow(r, RT_SAT_NUINV_LIQ)[c];
  r->nu_v = 1.0 / satRow(r, RT_SAT_NUINV_VAP)[c];
}

// Uses cv = cp - beta² T / (kappa d) on each side. With cp = 1000, beta = 0.001, T = 300, kappa =
// 1e-9 and d = 1000 the difference is 300 and cv is 700. The densities are taken from the record
// as they stand, so computeSat_p or computeSat_T must have filled them for the same state
// beforehand.
inline void isochoricHeatCapacities(RTRefrigerant* r, double T_l, double T_v) {
  r->cv_l = r->cp_l - r->beta_l * r->beta_l * T_l / (r->kappa_l * r->dBubble);
  r->cv_v = r->cp_v - r->beta_v * r->beta_v * T_v / (r->kappa_v * r->dDew);
}

// Start of the stencil over a temperature row and the interpolation in it.
inline int temperatureStencil(const double* row, int count, int a, int32_t* hint, double T) {
  return SearchIndex_withCache(row, count, a, hint, T);
}

// The dew search of a blend whose dew temperatures fall towards the critical
// column stays before the fall, where the critical rules do not apply.
inline int dewStencil(const RTRefrigerant* r, int32_t* hint, double T) {
  const int ci = r->general->criticalIndex;
  const double* row = satRow(r, RT_SAT_T_DEW);
  // The search is limited to the rising part of the row, because a bisection needs ordered
  // abscissas. With a critical index of 50 and a dewSearchCount of 46, columns 0 to 45 are
  // searched and kWholeTable switches the critical rules off.
  if (r->dewSearchCount < ci) return temperatureStencil(row, r->dewSearchCount, kWholeTable, hint, T);
  return temperatureStencil(row, ci, ci, hint, T);
}

}  // namespace

// ---- saturation ----------------------------------------------------------------

void RTCurveArrayCoreModel_saturationEnthalpies(RTRefrigerant* r, double p, double* hb,
                                                double* hd) {
  // Kept to detect below whether this call replaced the shared enthalpies.
  const double before = r->pSaturationEnthalpies;
  if (p >= r->pc) {
    r->hBubble = r->hDew = r->hc;
    r->pSaturationEnthalpies = p;
  } else if (!(p <= 0.0) && p != r->pSaturationEnthalpies) {
    const Stencil st = saturationStencil(r, p);
    r->hBubble = satAt(r, RT_SAT_H_BUBBLE, st);
    r->hDew = satAt(r, RT_SAT_H_DEW, st);
    r->pSaturationEnthalpies = p;
  }
  // The saturation memories of p and of T share hBubble and hDew: once they
  // hold another pressure's, those memories no longer describe them (the
  // saturated states at p came out with the bubble enthalpy of the last
  // pressure asked here).
  if (r->pSaturationEnthalpies != before) {
    if (p != r->satP) r->satP = kNever;
    r->satT = kNever;
  }
  *hb = r->hBubble;
  *hd = r->hDew;
}

// Fills the saturated states at one pressure; a repeated p returns at once with the record
// untouched. Bubble and dew temperatures are separate rows and may differ, as they do for a blend.
void computeSat_p(RTRefrigerant* r, double p) {
  if (p == r->satP) return;
  r->satP = p;
  // The results by pressure and by temperature occupy the same fields, so filling one kind
  // invalidates the key of the other.
  r->satT = kNever;
  if (p >= r->pc) {
    r->hBubble = r->hDew = r->hc;
    r->pSaturationEnthalpies = p;
    criticalSaturation(r);
    return;
  }
  const Stencil st = saturationStencil(r, p);
  r->hBubble = satAt(r, RT_SAT_H_BUBBLE, st);
  r->hDew = satAt(r, RT_SAT_H_DEW, st);
  r->pSaturationEnthalpies = p;
  r->TBubble = satAt(r, RT_SAT_T_BUBBLE, st);
  r->TDew = satAt(r, RT_SAT_T_DEW, st);
  // The rows hold specific volumes. The volume is interpolated and then inverted, which differs
  // from interpolating the density.
  r->dBubble = 1.0 / satAt(r, RT_SAT_V_LIQ, st);
  r->dDew = 1.0 / satAt(r, RT_SAT_V_VAP, st);
  r->sBubble = satAt(r, RT_SAT_S_BUBBLE, st);
  r->sDew = satAt(r, RT_SAT_S_DEW, st);
  r->pBubble = r->pDew = p;
}

// Fills the same fields as computeSat_p from a temperature. Each side is searched in its own
// temperature row, so pBubble and pDew can differ while TBubble and TDew are both T. From T_c
// upwards everything takes the critical values, the temperatures included.
void computeSat_T(RTRefrigerant* r, double T) {
  if (T == r->satT) return;
  r->satT = T;
  r->satP = kNever;
  // The two enthalpies may now belong to different pressures, so no single pressure can serve as
  // their key.
  r->pSaturationEnthalpies = kNever;
  if (T >= r->Tc) {
    r->TBubble = r->TDew = r->Tc;
    r->hBubble = r->hDew = r->hc;
    r->dBubble = r->dDew = r->dc;
    r->sBubble = r->sDew = r->sc;
    r->pBubble = r->pDew = r->pc;
    return;
  }
  const int ci = r->general->criticalIndex;
  // A local hint, carried from the bubble search to the dew search. The record's saturationHint
  // counts in pressures and is left alone.
  int32_t hint = 0;
  const double* Tl = satRow(r, RT_SAT_T_BUBBLE);
  Stencil st = stencilAt(Tl, temperatureStencil(Tl, ci, ci, &hint, T), T);
  r->hBubble = satAt(r, RT_SAT_H_BUBBLE, st);
  // The weights were formed over temperature, so applying them to the pressures gives the pressure
  // as a cubic in T.
  r->pBubble = st.at(r->pressure);
  r->dBubble = 1.0 / satAt(r, RT_SAT_V_LIQ, st);
  r->sBubble = satAt(r, RT_SAT_S_BUBBLE, st);
  const double* Tv = satRow(r, RT_SAT_T_DEW);
  // The stencil is replaced here: bubble rows must be read before this line and dew rows after it.
  st = stencilAt(Tv, dewStencil(r, &hint, T), T);
  r->hDew = satAt(r, RT_SAT_H_DEW, st);
  r->pDew = st.at(r->pressure);
  r->dDew = 1.0 / satAt(r, RT_SAT_V_VAP, st);
  r->sDew = satAt(r, RT_SAT_S_DEW, st);
  r->TBubble = r->TDew = T;
}

// Fills the second group of saturated properties, with its own keys addP and addT. Call
// computeSat_p for the same p first: the cv values at the end use its temperatures and densities,
// and a later call with the same p returns early without renewing them.
void computeSatAdditional_p(RTRefrigerant* r, double p) {
  if (p == r->addP) return;
  r->addP = p;
  r->addT = kNever;
  if (p >= r->pc) {
    r->hBubble = r->hDew = r->hc;
    r->pSaturationEnthalpies = p;
    criticalAdditional(r);
  } else {
    const Stencil st = saturationStencil(r, p);
    // Spares two interpolations when the enthalpies already belong to p, which is the case right
    // after computeSat_p.
    if (p != r->pSaturationEnthalpies) {
      r->hBubble = satAt(r, RT_SAT_H_BUBBLE, st);
      r->hDew = satAt(r, RT_SAT_H_DEW, st);
      r->pSaturationEnthalpies = p;
    }
    r->cp_l = 1.0 / satAt(r, RT_SAT_CPINV_LIQ, st);
    r->cp_v = 1.0 / satAt(r, RT_SAT_CPINV_VAP, st);
    r->beta_l = 1.0 / satAt(r, RT_SAT_BETAINV_LIQ, st);
    r->beta_v = 1.0 / satAt(r, RT_SAT_BETAINV_VAP, st);
    r->kappa_l = 1.0 / satAt(r, RT_SAT_KAPPAINV_LIQ, st);
    r->kappa_v = 1.0 / satAt(r, RT_SAT_KAPPAINV_VAP, st);
    r->lambda_l = 1.0 / satAt(r, RT_SAT_LAMBDAINV_LIQ, st);
    r->lambda_v = 1.0 / satAt(r, RT_SAT_LAMBDAINV_VAP, st);
    r->nu_l = 1.0 / satAt(r, RT_SAT_NUINV_LIQ, st);
    r->nu_v = 1.0 / satAt(r, RT_SAT_NUINV_VAP, st);
  }
  isochoricHeatCapacities(r, r->TBubble, r->TDew);
}

// Temperature counterpart of computeSatAdditional_p, which relies on the densities of computeSat_T
// in the same way.
void computeSatAdditional_T(RTRefrigerant* r, double T) {
  if (T == r->addT) return;
  r->addT = T;
  r->addP = kNever;
  r->pSaturationEnthalpies = kNever;
  if (T >= r->Tc) {
    r->hBubble = r->hDew = r->hc;
    criticalAdditional(r);
  } else {
    const int ci = r->general->criticalIndex;
    int32_t hint = 0;
    const double* Tl = satRow(r, RT_SAT_T_BUBBLE);
    Stencil st = stencilAt(Tl, temperatureStencil(Tl, ci, ci, &hint, T), T);
    // Captures st by reference. Once st is reassigned for the dew side this lambda would read with
    // the dew weights, so all liquid values have to be taken before that.
    auto liquid = [&](int row) { return satAt(r, row, st); };
    r->hBubble = liquid(RT_SAT_H_BUBBLE);
    r->cp_l = 1.0 / liquid(RT_SAT_CPINV_LIQ);
    r->beta_l = 1.0 / liquid(RT_SAT_BETAINV_LIQ);
    r->kappa_l = 1.0 / liquid(RT_SAT_KAPPAINV_LIQ);
    r->lambda_l = 1.0 / liquid(RT_SAT_LAMBDAINV_LIQ);
    r->nu_l = 1.0 / liquid(RT_SAT_NUINV_LIQ);
    const double* Tv = satRow(r, RT_SAT_T_DEW);
    st = stencilAt(Tv, dewStencil(r, &hint, T), T);
    auto vapour = [&](int row) { return satAt(r, row, st); };
    r->hDew = vapour(RT_SAT_H_DEW);
    r->cp_v = 1.0 / vapour(RT_SAT_CPINV_VAP);
    r->beta_v = 1.0 / vapour(RT_SAT_BETAINV_VAP);
    r->kappa_v = 1.0 / vapour(RT_SAT_KAPPAINV_VAP);
    r->lambda_v = 1.0 / vapour(RT_SAT_LAMBDAINV_VAP);
    r->nu_v = 1.0 / vapour(RT_SAT_NUINV_VAP);
  }
  // Both sides share the given T here, whereas the pressure version passes separate bubble and dew
  // temperatures.
  isochoricHeatCapacities(r, T, T);
}

// Slopes of the saturation rows along p, for p below the critical pressure. The cubic runs through
// the same four columns as the interpolated values, so the slopes match the curves computeSat_p
// reads.
void computeDerivativeSat_p(double* dhldp, double* dhvdp, double* dvldp, double* dvvdp,
                            RTRefrigerant* r, double p) {
  const int i = saturationStencil(r, p).i;
  const double* x = r->pressure + i;
  auto derivative = [&](int row) {
    const double* y = satRow(r, row) + i;
    // Newton's divided differences, then the derivative of the Newton form. For y = x² on 1, 2, 3,
    // 4 at p = 2.5: f01 = 3, f012 = 1, f0123 = 0, a + b = 2, giving 3 + 2 = 5, which is 2p.
    const double f01 = (y[1] - y[0]) / (x[1] - x[0]);
    const double f12 = (y[2] - y[1]) / (x[2] - x[1]);
    const double f23 = (y[3] - y[2]) / (x[3] - x[2]);
    const double f012 = (f12 - f01) / (x[2] - x[0]);
    const double f123 = (f23 - f12) / (x[3] - x[1]);
    const double f0123 = (f123 - f012) / (x[3] - x[0]);
    const double a = p - x[0], b = p - x[1], c = p - x[2];
    return f01 + (a + b) * f012 + (b * c + a * c + a * b) * f0123;
  };
  *dhldp = derivative(RT_SAT_H_BUBBLE);
  *dhvdp = derivative(RT_SAT_H_DEW);
  *dvldp = derivative(RT_SAT_V_LIQ);
  *dvvdp = derivative(RT_SAT_V_VAP);
}

// Copies the record out after computeSat_p. At or above the critical pressure p_bubble and p_dew
// return p_c, not the p passed in.
void RTCurveArrayCoreModel_saturationProperties_p(double* p_bubble, double* p_dew,
                                                  double* T_bubble, double* T_dew,
                                                  double* d_bubble, double* d_dew, double p,
                                                  double* h_bubble, double* h_dew,
                                                  double* s_bubble, double* s_dew,
                                                  RTRefrigerant* r) {
  computeSat_p(r, p);
  *p_bubble = r->pBubble;
  *p_dew = r->pDew;
  *T_bubble = r->TBubble;
  *T_dew = r->TDew;
  *d_bubble = r->dBubble;
  *d_dew = r->dDew;
  *h_bubble = r->hBubble;
  *h_dew = r->hDew;
  *s_bubble = r->sBubble;
  *s_dew = r->sDew;
}

// As the pressure version, but keyed by T; from T_c upwards T_bubble and T_dew return T_c, not the
// T passed in.
void RTCurveArrayCoreModel_saturationProperties_T(double* p_bubble, double* p_dew,
                                                  double* T_bubble, double* T_dew,
                                                  double* d_bubble, double* d_dew, double T,
                                                  double* h_bubble, double* h_dew,
                                                  double* s_bubble, double* s_dew,
                                                  RTRefrigerant* r) {
  computeSat_T(r, T);
  *p_bubble = r->pBubble;
  *p_dew = r->pDew;
  *T_bubble = r->TBubble;
  *T_dew = r->TDew;
  *d_bubble = r->dBubble;
  *d_dew = r->dDew;
  *h_bubble = r->hBubble;
  *h_dew = r->hDew;
  *s_bubble = r->sBubble;
  *s_dew = r->sDew;
}

namespace {
void copyAdditional(const RTRefrigerant* r, double* cp_l, double* cp_v, double* cv_l, double* cv_v,
                    double* beta_l, double* beta_v, double* kappa_l, double* kappa_v,
                    double* lambda_l, double* lambda_v, double* nu_l, double* nu_v) {
  *cp_l = r->cp_l;
  *cp_v = r->cp_v;
  *cv_l = r->cv_l;
  *cv_v = r->cv_v;
  *beta_l = r->beta_l;
  *beta_v = r->beta_v;
  *kappa_l = r->kappa_l;
  *kappa_v = r->kappa_v;
  *lambda_l = r->lambda_l;
  *lambda_v = r->lambda_v;
  *nu_l = r->nu_l;
  *nu_v = r->nu_v;
}
}  // namespace

void RTCurveArrayCoreModel_additionalSaturationProperties_p(
    double* cp_l, double* cp_v, double* cv_l, double* cv_v, double* beta_l, double* beta_v,
    double p, double* kappa_l, double* kappa_v, double* lambda_l, double* lambda_v, double* nu_l,
    double* nu_v, RTRefrigerant* r) {
  computeSatAdditional_p(r, p);
  copyAdditional(r, cp_l, cp_v, cv_l, cv_v, beta_l, beta_v, kappa_l, kappa_v, lambda_l, lambda_v,
                 nu_l, nu_v);
}

void RTCurveArrayCoreModel_additionalSaturationProperties_T(
    double* cp_l, double* cp_v, double* cv_l, double* cv_v, double* beta_l, double* beta_v,
    double T, double* kappa_l, double* kappa_v, double* lambda_l, double* lambda_v, double* nu_l,
    double* nu_v, RTRefrigerant* r) {
  computeSatAdditional_T(r, T);
  copyAdditional(r, cp_l, cp_v, cv_l, cv_v, beta_l, beta_v, kappa_l, kappa_v, lambda_l, lambda_v,
                 nu_l, nu_v);
}

// ---- properties of (p, h) ------------------------------------------------------

void RTCurveArrayCoreModel_steamMassFraction(double* q, RTRefrigerant* r, double p, double h) {
  // The -1 marks pressures from p_c upwards. Below p_c a subcooled liquid also gives a negative
  // result and a superheated vapour one above 1, so a negative value alone does not mean
  // supercritical.
  double hb, hd;
  RTCurveArrayCoreModel_saturationEnthalpies(r, p, &hb, &hd);
  *q = p >= r->pc ? -1.0 : qualityOf(h, hb, hd);
}

namespace {

// Where (p, h) lies: the isobar stencil of its property group, the bubble and
// dew enthalpies at p, and the phase with its quality.
struct Located {
  int i;
  // q is a mixing fraction only while twoPhase is true; for other states it lies outside 0 to 1 or
  // is the -1 of qualityOf.
  double hb, hd, q;
  bool twoPhase;
};

// First step of the property groups. It writes to the record: the group's hint moves, and the
// shared saturation enthalpies are set for p, which can drop the saturation memories. Two queries
// on one record therefore must not run at the same time.
inline Located locate(RTRefrigerant* r, int32_t* hint, double p, double h) {
  Located at;
  at.i = isobarStencil(r, hint, p);
  RTCurveArrayCoreModel_saturationEnthalpies(r, p, &at.hb, &at.hd);
  at.twoPhase = twoPhase(r, p, h, at.hb, at.hd);
  at.q = qualityOf(h, at.hb, at.hd);
  return at;
}

// The zone's fit table of a quantity for a one-phase state, offset by the stencil.
inline const double* zoneTable(RTRefrigerant* r, RTQuantity q, const Located& at, double p,
                               double h) {
  // The offset has to equal the one applied to r->pressure in the same call, so that pressures and
  // coefficients stay on the same isobars.
  return fitTable(r, q, zoneOf(zoningOf(r, p, at.hb, at.hd, h), h)) + at.i;
}

// A property group with one remembered value: unchanged inputs are answered
// from the memory, new ones computed and remembered.
template <typename Compute>
inline void remembered(RTValueMemory& m, double* out, double p, double h, Compute compute) {
  // An exact comparison without tolerance. The keys are written after the value, so they describe
  // a finished result; a NaN input equals nothing and is computed each time.
  if (p != m.p || h != m.h) {
    m.value = compute(&m.hint);
    m.p = p;
    m.h = h;
  }
  *out = m.value;
}

}  // namespace

void RTCurveArrayCoreModel_Temperature_specificHeatCapacity(double* T, double* cp,
                                                            RTRefrigerant* r, double p, double h) {
  RTTemperatureMemory& m = r->temperature;
  if (p != m.p || h != m.h) {
    const Located at = locate(r, &m.hint, p, h);
    if (at.twoPhase) {
      // This order matters: computeSatAdditional_p builds cv from the temperatures and densities
      // that computeSat_p leaves in the record.
      computeSat_p(r, p);
      computeSatAdditional_p(r, p);
      m.T = r->TBubble + at.q * (r->TDew - r->TBubble);
      m.cp = r->cp_l + at.q * (r->cp_v - r->cp_l);
    } else {
      double dTdh;
      arctanPoly3LinearPressureInterpolation(&m.T, &dTdh, r->pressure + at.i,
                                             zoneTable(r, RT_Q_T, at, p, h),
                                             r->general->numberOfIsobars, p, h);
      // cp is the inverse slope of temperature over enthalpy at constant pressure: a slope of
      // 0.0005 gives 2000.
      m.cp = 1.0 / dTdh;
    }
    m.p = p;
    m.h = h;
  }
  *T = m.T;
  *cp = m.cp;
}

// Goes through the shared group, so a later request for cp at the same state is answered from the
// memory.
double RTCurveArrayCoreModel_Temperature(RTRefrigerant* r, double p, double h) {
  double T, cp;
  RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T, &cp, r, p, h);
  return T;
}

namespace {
// Specific volume, dv/dh and (when asked) dv/dp of a two-phase state.
void twoPhaseVolume(RTRefrigerant* r, double p, double h, const Located& at, double* v,
                    double* dvdh, double* dvdp) {
  computeSat_p(r, p);
  // With vl = 0.001, vv = 0.021, a quality of 0.25 and dh = 200 the volume is 0.006 and dv/dh is
  // 0.0001. At a fixed pressure dv/dh is the same across the whole dome.
  const double vl = 1.0 / r->dBubble, vv = 1.0 / r->dDew;
  const double dh = at.hd - at.hb;
  *v = vl + at.q * (vv - vl);
  *dvdh = (vv - vl) / dh;
  // A null dvdp skips the saturation slopes, the costlier part. Otherwise the derivative at
  // constant h has two sources: the quality shifts as hb and hd move with p, and the saturated
  // volumes themselves change.
  if (!dvdp) return;
  double dhl, dhv, dvl, dvv;
  computeDerivativeSat_p(&dhl, &dhv, &dvl, &dvv, r, p);
  *dvdp = (vv - vl) * (-dhl * dh - (dhv - dhl) * (h - at.hb)) / (dh * dh) + dvl +
          at.q * (dvv - dvl);
}
}  // namespace

// The one writer of the volume memory: v, dvdh and dvdp are stored together under one key.
void RTCurveArrayCoreModel_specificVolume_dvdh_dvdp(double* v, double* dvdh, double* dvdp,
                                                    RTRefrigerant* r, double p, double h) {
  RTVolumeMemory& m = r->volume;
  if (p != m.p || h != m.h) {
    const Located at = locate(r, &m.hint, p, h);
    if (at.twoPhase)
      twoPhaseVolume(r, p, h, at, &m.v, &m.dvdh, &m.dvdp);
    else
      arctanPoly3InverseLinearPressureDensityInterpolation(
          &m.v, &m.dvdh, &m.dvdp, r->pressure + at.i, zoneTable(r, RT_Q_V, at, p, h),
          r->general->numberOfIsobars, p, h);
    m.p = p;
    m.h = h;
  }
  *v = m.v;
  *dvdh = m.dvdh;
  *dvdp = m.dvdp;
}

void RTCurveArrayCoreModel_specificVolume_dvdh(double* v, double* dvdh, RTRefrigerant* r,
                                               double p, double h) {
  RTVolumeMemory& m = r->volume;
  if (p == m.p && h == m.h) {
    *v = m.v;
    *dvdh = m.dvdh;
    return;
  }
  // The result is deliberately not remembered. dvdp is not computed here, and storing p and h
  // would make the full version return a dvdp of another state. Just the search hint moves on.
  const Located at = locate(r, &m.hint, p, h);
  if (at.twoPhase)
    twoPhaseVolume(r, p, h, at, v, dvdh, nullptr);
  else
    arctanPoly3InverseLinearPressureInterpolation(v, dvdh, r->pressure + at.i,
                                                  zoneTable(r, RT_Q_V, at, p, h),
                                                  r->general->numberOfIsobars, p, h);
}

void RTCurveArrayCoreModel_specificEntropy(double* s, RTRefrigerant* r, double p, double h) {
  remembered(r->entropy, s, p, h, [&](int32_t* hint) {
    const Located at = locate(r, hint, p, h);
    if (at.twoPhase) {
      // Entropies belong to the first saturation group, so computeSatAdditional_p is not needed.
      computeSat_p(r, p);
      return r->sBubble + at.q * (r->sDew - r->sBubble);
    }
    double value;
    arctanPoly3LinearPressureInterpolation_v(&value, r->pressure + at.i,
                                             zoneTable(r, RT_Q_S, at, p, h),
                                             r->general->numberOfIsobars, p, h);
    return value;
  });
}

void RTCurveArrayCoreModel_compressibility(double* kappa, RTRefrigerant* r, double p, double h) {
  remembered(r->compressibility, kappa, p, h, [&](int32_t* hint) {
    const Located at = locate(r, hint, p, h);
    if (at.twoPhase) {
      computeSat_p(r, p);
      computeSatAdditional_p(r, p);
      // The mixture is linear in the compressibilities, although the one-phase fit below yields
      // the reciprocal and has to be inverted.
      return r->kappa_l + at.q * (r->kappa_v - r->kappa_l);
    }
    double reciprocal;
    arctanPoly3LinearPressureInterpolation_v(&reciprocal, r->pressure + at.i,
                                             zoneTable(r, RT_Q_KAPPA, at, p, h),
                                             r->general->numberOfIsobars, p, h);
    return 1.0 / reciprocal;
  });
}

void RTCurveArrayCoreModel_thermalConductivity(double* lambda, RTRefrigerant* r, double p,
                                               double h) {
  remembered(r->conductivity, lambda, p, h, [&](int32_t* hint) {
    const Located at = locate(r, hint, p, h);
    if (at.twoPhase) {
      computeSat_p(r, p);
      computeSatAdditional_p(r, p);
      return r->lambda_l + at.q * (r->lambda_v - r->lambda_l);
    }
    // Passes the whole zoning instead of a table, because transportValue needs the reference and
    // the switch for its offsets and picks the table itself.
    return transportValue(r, RT_Q_LAMBDA, zoningOf(r, p, at.hb, at.hd, h), at.i, p, h,
                          lambdaPolynomial);
  });
}

void RTCurveArrayCoreModel_kinematicViscosity(double* nu, RTRefrigerant* r, double p, double h) {
  remembered(r->viscosity, nu, p, h, [&](int32_t* hint) {
    const Located at = locate(r, hint, p, h);
    if (at.twoPhase) {
      computeSat_p(r, p);
      computeSatAdditional_p(r, p);
      return r->nu_l + at.q * (r->nu_v - r->nu_l);
    }
    // Same path as the conductivity, with the viscosity tables and their polynomial.
    return transportValue(r, RT_Q_NU, zoningOf(r, p, at.hb, at.hd, h), at.i, p, h, nuPolynomial);
  });
}

// Has no phase test and no memory of its own. It is a mixing rule for states inside the dome;
// elsewhere the quality is outside 0 to 1 and the line is extrapolated.
void RTCurveArrayCoreModel_beta_interpolation(double* beta, RTRefrigerant* r, double p, double h) {
  double q;
  RTCurveArrayCoreModel_steamMassFraction(&q, r, p, h);
  computeSat_p(r, p);
  computeSatAdditional_p(r, p);
  *beta = r->beta_l + q * (r->beta_v - r->beta_l);
}

// Density derivative over p at constant h from thermodynamic relations, without the table slopes
// used by twoPhaseVolume. Requires a two-phase state, since hd - hb is a divisor.
void RTCurveArrayCoreModel_drhodp_twophase(double* drhodp, RTRefrigerant* r, double p, double h) {
  double q;
  RTCurveArrayCoreModel_steamMassFraction(&q, r, p, h);
  const double hb = r->hBubble, hd = r->hDew;
  computeSat_p(r, p);
  computeSatAdditional_p(r, p);
  const double T = r->TBubble + q * (r->TDew - r->TBubble);
  const double vl = 1.0 / r->dBubble, vv = 1.0 / r->dDew;
  const double Dh = hd - hb, Dv = vv - vl;
  // Clapeyron's relation for the slope of the saturation temperature.
  const double dTdp = T * Dv / Dh;
  // Total derivatives along the saturation line: dh = v (1 - T beta) dp + cp dT and dv = v (beta
  // dT - kappa dp), with dT/dp from the relation above.
  const double dhl = vl * (1.0 - T * r->beta_l) + r->cp_l * dTdp;
  const double dhv = vv * (1.0 - T * r->beta_v) + r->cp_v * dTdp;
  const double dvl = vl * (r->beta_l * dTdp - r->kappa_l);
  const double dvv = vv * (r->beta_v * dTdp - r->kappa_v);
  // The quotient rule for vl + q Dv, with q = (h - hb) / Dh, in the same form as in
  // twoPhaseVolume.
  const double dvdp = Dv * (-dhl * Dh - (dhv - dhl) * (h - hb)) / (Dh * Dh) + dvl + q * (dvv - dvl);
  // Since the density is 1/v, its derivative is -dvdp / v².
  const double v = vl + q * Dv;
  *drhodp = -dvdp / (v * v);
}

void RTCurveArrayCoreModel_speedOfSound(double* w, RTRefrigerant* r, double p, double h) {
  double v, dvdh, dvdp;
  RTCurveArrayCoreModel_specificVolume_dvdh_dvdp(&v, &dvdh, &dvdp, r, p, h);
  // Along an isentrope dh = v dp, which gives w² = -v² / (dvdp + v dvdh). With v = 0.02, dvdp =
  // -2e-8 and dvdh = 2e-7, f is 25000 and w about 158. The floor keeps the root real: w is at
  // least 1e-5, also for a negative or NaN f.
  const double f = -v / (dvdp / v + dvdh);
  *w = f > 1e-10 ? std::sqrt(f) : std::sqrt(1e-10);
}

void RTCurveArrayCoreModel_specificVolume_beta_Temperature_specificHeatCapacity(
    double* v, double* beta, double* T, double* cp, RTRefrigerant* r, double p, double h) {
  // Borrows the search hint of the volume group but neither reads nor fills its remembered values.
  const Located at = locate(r, &r->volume.hint, p, h);
  if (at.twoPhase) {
    computeSat_p(r, p);
    computeSatAdditional_p(r, p);
    const double vl = 1.0 / r->dBubble, vv = 1.0 / r->dDew;
    *v = vl + at.q * (vv - vl);
    // Taken from the temperature group so that its memory serves later calls; the mixing rule
    // there is the same linear one.
    RTCurveArrayCoreModel_Temperature_specificHeatCapacity(T, cp, r, p, h);
    *beta = r->beta_l + at.q * (r->beta_v - r->beta_l);
    return;
  }
  double dvdh;
  arctanPoly3InverseLinearPressureInterpolation(v, &dvdh, r->pressure + at.i,
                                                zoneTable(r, RT_Q_V, at, p, h),
                                                r->general->numberOfIsobars, p, h);
  // Has to come before beta, which is cp * dvdh / v, because dv/dT at constant p is dv/dh times
  // cp. With cp = 2000, dvdh = 1e-7 and v = 0.05 beta is 0.004.
  RTCurveArrayCoreModel_Temperature_specificHeatCapacity(T, cp, r, p, h);
  *beta = *cp * dvdh / *v;
}

void RTCurveArrayCoreModel_specificVolume_beta_Temperature_specificHeatCapacity_drhodp_kappa(
    double* v, double* beta, double* T, double* cp, double* drhodp, double* kappa, double p,
    double h, RTRefrigerant* r) {
  double hb, hd;
  // Just the phase is needed here; the property calls further down make their own isobar searches
  // with their own hints.
  RTCurveArrayCoreModel_saturationEnthalpies(r, p, &hb, &hd);
  if (twoPhase(r, p, h, hb, hd)) {
    const double q = qualityOf(h, hb, hd);
    computeSat_p(r, p);
    computeSatAdditional_p(r, p);
    const double vl = 1.0 / r->dBubble, vv = 1.0 / r->dDew;
    *v = vl + q * (vv - vl);
    *T = r->TBubble + q * (r->TDew - r->TBubble);
    *cp = r->cp_l + q * (r->cp_v - r->cp_l);
    *kappa = r->kappa_l + q * (r->kappa_v - r->kappa_l);
    *beta = r->beta_l + q * (r->beta_v - r->beta_l);
    RTCurveArrayCoreModel_drhodp_twophase(drhodp, r, p, h);
    return;
  }
  // kappa, T, cp and v must all be in place before the last two lines. There drhodp at constant h
  // is the isothermal part kappa / v plus a part from the temperature change, beta (1 - T beta) /
  // cp, which vanishes when beta = 1/T as in an ideal gas.
  RTCurveArrayCoreModel_compressibility(kappa, r, p, h);
  RTCurveArrayCoreModel_Temperature_specificHeatCapacity(T, cp, r, p, h);
  double dvdh;
  RTCurveArrayCoreModel_specificVolume_dvdh(v, &dvdh, r, p, h);
  *beta = *cp * dvdh / *v;
  *drhodp = *kappa / *v + *beta * (1.0 - *T * *beta) / *cp;
}
