// Two-phase states of the spline evaluator: the saturated liquid and vapour
// mixed by the enthalpy fraction, or, for media with a temperature glide, by
// the fractions of the two-phase fix tables.
#include <cmath>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "numerics/bicubic.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/interpolation/spline_evaluator.h"
#include "vlefluid/interpolation/spline_search.h"

namespace {

// Names the inputs in the order in which they arrive: in1 is the density for dT and the pressure
// for the other four, in2 is the second quantity named.
enum class Pair { dT, ph, ps, pT, pd };

double lin(double w, double a, double b) { return (1.0 - w) * a + w * b; }
double volumeOf(double d) { return Korvella_calculateVolume(d); }

// A fix table at (p, x): value and partials by p and by x; the identity for
// a missing table.
struct Fraction {
  // Value v and its partials by p and x. The identity has dp = 0 and dx = 1, so formulas written
  // with a Fraction reduce to the plain lever rule when there is no fix.
  double v, dp, dx;
};

Fraction fractionAt(const SplineInterpolConfigStructure* t, double**** table, int row, int column,
                    double p, double x) {
  // A missing patch in an existing table falls back to the identity as well.
  if (!table || !table[row][column]) return {x, 0.0, 1.0};
  Fraction f;
  NR_bcu_evaluate(t->Knotsp, t->Knotsh2p, table, row, column, &f.v, p, x, &f.dp, &f.dx);
  return f;
}

const char* functionName(Pair pair) {
  switch (pair) {
    case Pair::dT:
      return "SplineInterpolationModel::compute2PProperties_dTxi";
    case Pair::ph:
      return "SplineInterpolationModel::compute2PProperties_phxi";
    case Pair::ps:
      return "SplineInterpolationModel::compute2PProperties_psxi";
    case Pair::pT:
      return "SplineInterpolationModel::compute2PProperties_pTxi";
    default:
      return "SplineInterpolationModel::compute2PProperties_pdxi";
  }
}

// The heat-capacity ratio of one saturated state, by the one-phase blend.
double phaseGamma(const KorvellaFullState& s, double w1, double* g1, double* g2) {
  *g1 = s.cp / s.cv;
  *g2 = s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi);
  // A weight w1 of 1 gives cp / cv, 0 gives the ratio built from the density derivatives. Both
  // parts are also handed back because the derivative of the blend needs their difference.
  return (1.0 - w1) * *g2 + w1 * *g1;
}

// Turns the input into the enthalpy fraction x, derives the fractions for q, T, volume and entropy
// from it, fills the state, and then builds derivative properties from slopes along the saturation
// line. Derivatives by p and h are computed last, and only on request, as they reuse these
// intermediate values.
void mix(Korvella_CVLEFluidModel* record, Pair pair, double in1, double in2,
         VLEFluidMixtureCache* c) {
  const auto* r = static_cast<const CSplineInterpolationModel*>(record);
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(record);
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  // Has to come before anything is read from state_liq and state_vap.
  SplineInterpolation_completeSaturation(r, cache);
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  // An s(p,h) table's saturated state without a physical density is d = -1:
  // mixed in, it would pass a density of 1e-12 kg/m3 off as an answer.
  if (t->sphFundamental && !(l.d > 0.0 && v.d > 0.0)) {
    // The condition is a negated comparison, so a NaN density ends up here too. The cache is
    // marked as failed and nothing is mixed.
    KORVELLA_ERROR(cache->callbackFunctions, functionName(pair), cache->mediumPointerID,
                   "The s(p,h) table gives no physical saturated states at {%g, %g}.\n", in1,
                   in2);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  const double vl = 1.0 / l.d, vv = 1.0 / v.d;
  const double Dh = v.h - l.h, Dv = vv - vl;

  // The fraction the input gives, and the fix's fractions at it.
  double x0;
  switch (pair) {
    case Pair::ph:
      x0 = (in2 - l.h) / Dh;
      break;
    case Pair::ps:
      x0 = (in2 - l.s) / (v.s - l.s);
      break;
    case Pair::pT:
      x0 = (in2 - l.T) / (v.T - l.T);
      break;
    case Pair::pd:
      // Density does not mix linearly, but volume does. With densities 1000 and 5 and an input of
      // 10, x0 = (0.1 - 0.001) / 0.199, about 0.497.
      x0 = (1.0 / in2 - vl) / Dv;
      break;
    default:
      x0 = (1.0 / in1 - vl) / Dv;
      break;
  }
  double x = x0;
  Fraction qq{x0, 0, 1}, qT{x0, 0, 1}, qv{x0, 0, 1}, qs{x0, 0, 1};
  // The fix tables are looked up by pressure. For dT in1 is a density, so that pair keeps the
  // identity fractions.
  if (t->twoPhaseRegionFix && pair != Pair::dT) {
    double p = in1;
    int row = 0;
    // Works on a local copy of p, because the call receives its address; the state further down
    // takes its pressure from in1.
    Korvella::spline::pressureIndex(r->stateLimitation, &p, &row, t);
    if (row > t->_pcIndex) row = t->_pcIndex;
    // nSteph2p knots bound nSteph2p - 1 cells, so this is the last valid cell index.
    const int last = t->nSteph2p - 2;
    int column;
    if (pair == Pair::ph) {
      // For ph the input already is the enthalpy fraction, so the column follows directly from
      // evenly spaced knots. With 11 knots x0 = 0.37 gives cell 3, and x0 = 1 gives 10, which is
      // cut to 9. The negated comparison sends NaN and negative values to 0 before the cast to
      // int.
      const double cell = std::floor((t->nSteph2p - 1) * x0);
      column = !(cell > 0.0) ? 0 : (cell > last ? last : static_cast<int>(cell));
    } else {
      // For the other pairs x0 is a fraction of entropy, temperature or volume. The matching table
      // gives that fraction as a function of x, so it is searched and then inverted for the x that
      // yields x0.
      double**** table = pair == Pair::ps ? t->qs2pCMatrix
                                          : (pair == Pair::pT ? t->qT2pCMatrix : t->qv2pCMatrix);
      column = 0;
      if (table)
        NR_getIndexAtX1(t->Knotsp, t->Knotsh2p, table, t->_pcIndex + 2, t->nSteph2p, 0, p, x0,
                        t->nSteph2p - 1, row, &column, 1);
      column = column < 0 ? 0 : (column > last ? last : column);
      if (NR_bcu_invert(t->Knotsp, t->Knotsh2p, table, row, column, p, x0, &x) != 1)
        KORVELLA_ERROR(cache->callbackFunctions,
                       pair == Pair::pd ? "SplineInterpolationModel"
                                        : "VLEFluid_SplineInterpolation_compute2PProperties_pTxi",
                       cache->mediumPointerID, "Inversion of spline failed!\n");
    }
    // All four fractions are read at the same p, x and cell, so they describe one state.
    qq = fractionAt(t, t->qq2pCMatrix, row, column, p, x);
    qT = fractionAt(t, t->qT2pCMatrix, row, column, p, x);
    qv = fractionAt(t, t->qv2pCMatrix, row, column, p, x);
    qs = fractionAt(t, t->qs2pCMatrix, row, column, p, x);
  }
  const double q = qq.v;
  // The derivative step and the two-phase viscosity derivatives read the quality from the cache.
  cache->q = q;

  // The state.
  if (pair == Pair::pd || pair == Pair::dT)
    st.d = pair == Pair::pd ? in2 : in1;
  else
    st.d = 1.0 / std::fmax(lin(qv.v, volumeOf(l.d), volumeOf(v.d)), 1e-12);
  // The quantities given as input are copied instead of being recomputed, so the caller gets them
  // back unchanged; the rest are mixed, each with its own fraction.
  st.h = pair == Pair::ph ? in2 : lin(x, l.h, v.h);
  st.p = pair == Pair::dT ? lin(q, l.p, v.p) : in1;
  st.s = pair == Pair::ps ? in2 : (pair == Pair::dT ? lin(q, l.s, v.s) : lin(qs.v, l.s, v.s));
  st.T = pair == Pair::pT || pair == Pair::dT ? in2 : lin(qT.v, l.T, v.T);
  st.cp = lin(x, l.cp, v.cp);
  if (cache->nc > 1 && st.drhodxi_ph)
    for (int i = 0; i < cache->nc - 1; ++i) st.drhodxi_ph[i] = -1.0;
  // Taken only now, when the state is filled, so they are valid for all pairs, including dT, whose
  // p and h are results.
  const double p = st.p, h = st.h, T = st.T;

  // Slopes along the saturation line.
  double hl1, hv1, dl1, dv1;
  // Clausius-Clapeyron slope of the saturation temperature, T Dv / Dh.
  const double dTdp = T * Dv / Dh;
  if (pair == Pair::dT) {
    const double a = T * Dv / Dh;
    // For dT the slopes come from the phase properties through dh = cp dT + v (1 - T beta) dp and
    // d(rho) = rho (kappa dp - beta dT), with dT = a dp. The other pairs use the cached enthalpy
    // slopes and the density partials.
    hl1 = vl * (1.0 - l.T * l.beta) + l.cp * a;
    hv1 = vv * (1.0 - v.T * v.beta) + v.cp * a;
    dl1 = l.d * (l.kappa - l.beta * a);
    dv1 = v.d * (v.kappa - v.beta * a);
  } else {
    hl1 = cache->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat];
    hv1 = cache->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat];
    dl1 = l.drhodp_hxi + l.drhodh_pxi * hl1;
    dv1 = v.drhodp_hxi + v.drhodh_pxi * hv1;
  }
  const double vl1 = -vl * vl * dl1, vv1 = -vv * vv * dv1, Dv1 = vv1 - vl1;
  const double xp = -(hl1 * Dh + (h - l.h) * (hv1 - hl1)) / (Dh * Dh);
  double vp, vh;
  if (pair == Pair::ph) {
    // The volume is v_l + qv(p, x) Dv, and x itself moves with p at constant h, which is why qv.dx
    // is multiplied by xp. Without a fix this equals the other branch.
    vp = Dv * (qv.dp + qv.dx * xp) + vl1 + qv.v * Dv1;
    vh = Dv * qv.dx / Dh;
  } else {
    vp = Dv * xp + vl1 + q * Dv1;
    vh = Dv / Dh;
  }
  const double d2 = st.d * st.d;
  st.drhodp_hxi = -d2 * vp;
  st.drhodh_pxi = -d2 * vh;

  const double Du = (v.h - p * vv) - (l.h - p * vl);
  const double cl = (hl1 - p * vl1 - vl) / dTdp, cvap = (hv1 - p * vv1 - vv) / dTdp;
  // Internal energy u = h - p v differentiated by T at constant volume: the phase slopes cl and
  // cvap weighted by q, plus Du times the change of q that holds the volume fixed, -(v_l' + q Dv')
  // / (Dv dT/dp).
  st.cv = Du * (-(vl1 + q * Dv1) / (Dv * dTdp)) + q * cvap + (1.0 - q) * cl;

  const double B = lin(q, l.beta / l.kappa, v.beta / v.kappa);
  const double V = lin(q, vl / l.kappa, vv / v.kappa);
  double vmix;
  if (pair == Pair::pd)
    vmix = 1.0 / st.d;
  else if (pair == Pair::dT)
    vmix = volumeOf(st.d);
  else
    vmix = lin(qv.v, volumeOf(l.d), volumeOf(v.d));
  // At q = 0 with vmix = v_l, B / V is beta_l / v_l, so beta and kappa return to the liquid's own
  // values; the same holds for the vapour at q = 1.
  st.beta = vmix * B / V;
  st.kappa = vmix / V;

  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(record->speedOfSoundModel, cache);

  const bool derivatives = cache->derivativesRequested != 0;
  const double pc = cache->state_ccb.p;
  const double w1 = SplineInterpolation_gammaWeight(p, pc, record->useOldOnePhaseGamma);
  // These stay at -1 with the old two-phase gamma, where the derivative step returns before using
  // them.
  double g1l = -1, g2l = -1, gl = -1, g1v = -1, g2v = -1, gv = -1;
  if (record->useOldTwoPhaseGamma) {
    st.gamma = st.kappa * d2 / (st.d * st.drhodp_hxi + st.drhodh_pxi);
    if (derivatives)
      KORVELLA_FATAL(cache->callbackFunctions, functionName(pair), cache->mediumPointerID,
                     "The old gamma model does not provide the requested derivatives!");
  } else {
    gl = phaseGamma(l, w1, &g1l, &g2l);
    gv = phaseGamma(v, w1, &g1v, &g2v);
    st.gamma = lin(q, gl, gv);
  }
  if (t->sphFundamental && !(l.cp > 0.0 && v.cp > 0.0 && l.kappa > 0.0 && v.kappa > 0.0)) {
    // The one-phase rule: T and d stand, the caloric values do not.
    KORVELLA_ERROR(cache->callbackFunctions, functionName(pair), cache->mediumPointerID,
                   "The s(p,h) table gives no heat capacity or compressibility at {%g, %g}.\n",
                   in1, in2);
    // Overwrites the values computed above and returns before any derivatives; h, s and p also
    // stay as mixed.
    st.cp = st.cv = st.beta = st.kappa = st.w = st.gamma = -1.0;
    return;
  }
  if (!derivatives) return;
  if (t->sphFundamental)
    KORVELLA_FATAL(cache->callbackFunctions, functionName(pair), cache->mediumPointerID,
                   "The s(p,h) mode does not provide the requested derivatives!");
  // The first argument is dp/dT along the line, the reciprocal of the slope above, and the gamma
  // differences are passed as g2 - g1 to match the weight 1 - w1.
  SplineInterpolationModel_compute2PPartialDerivatives(
      1.0 / dTdp, dl1, dv1, vp, vh, v.beta / v.kappa - l.beta / l.kappa, B, V,
      record->useOldOnePhaseGamma, record->useOldTwoPhaseGamma, record->twoPhaseViscosityModel,
      record, cache, 1.0 - w1, g2l - g1l, gl, g2v - g1v, gv);

  // Entropy and temperature through their fractions (the enthalpy fraction
  // without the fix).
  KorvellaFullState& DP = cache->dstate_dp;
  KorvellaFullState& DH = cache->dstate_dh;
  const double xh = 1.0 / Dh;
  struct Lever {
    double KorvellaFullState::*member;
    const Fraction& f;
  };
  // Both properties are y_l + f(p, x) Dy. By h only x moves; by p the fraction changes directly
  // and through x, and the saturated values move along the line.
  for (const Lever& k : {Lever{&KorvellaFullState::s, qs}, Lever{&KorvellaFullState::T, qT}}) {
    const double yl1 = cache->dbubble_dp.*k.member + hl1 * cache->dbubble_dh.*k.member;
    const double yv1 = cache->ddew_dp.*k.member + hv1 * cache->ddew_dh.*k.member;
    const double Dy = v.*k.member - l.*k.member;
    const double fh = xh * k.f.dx;
    const double fp = k.f.dx * xp + k.f.dp;
    DH.*k.member = fh * Dy;
    DP.*k.member = Dy * fp + k.f.v * (yv1 - yl1) + yl1;
  }
}

}  // namespace

#define KORVELLA_X(pair, kind)                                                                 \
  void VLEFluid_SplineInterpolation_compute2PProperties_##pair(                                \
      Korvella_CVLEFluidModel* record, double a, double b, const double*,                      \
      VLEFluidMixtureCache* cache) {                                                           \
    mix(record, Pair::kind, a, b, cache);                                                      \
  }
// These four wrappers go straight to mix() and ignore the composition; pTxi is written out below
// because it may have to leave for the one-phase routine.
KORVELLA_X(dTxi, dT)
KORVELLA_X(phxi, ph)
KORVELLA_X(psxi, ps)
KORVELLA_X(pdxi, pd)
#undef KORVELLA_X

void VLEFluid_SplineInterpolation_compute2PProperties_pTxi(Korvella_CVLEFluidModel* record,
                                                           double p, double T, const double* xi,
                                                           VLEFluidMixtureCache* cache) {
  // A pure medium has no two-phase states at a given p and T: a temperature
  // between the table's liquid and vapour saturation temperatures (which
  // differ by its accuracy) is a saturated state of one side.
  if (SplineInterpolation_pureMedium(SplineInterpolation_table(record))) {
    // The flag is cleared first, as the result is a one-phase state.
    cache->twoPhase = 0;
    VLEFluid_SplineInterpolation_compute1PProperties_pTxi(record, p, T, xi, cache);
    return;
  }
  mix(record, Pair::pT, p, T, cache);
}

bool SplineInterpolation_pureMedium(const SplineInterpolConfigStructure* t) {
  // Needs both the absence of the fix and matching bubble and dew pressures.
  return !t->twoPhaseRegionFix &&
         Korvella::spline::sameSaturationPressures(t->bubblePressure, t->dewPressure, t->nStepSat);
}

bool SplineInterpolation_twoLines(const SplineInterpolConfigStructure* t) {
  // The opposite pressure test under the same condition, so at most one of the two predicates
  // holds, and neither does when the fix is active.
  return !t->twoPhaseRegionFix &&
         !Korvella::spline::sameSaturationPressures(t->bubblePressure, t->dewPressure, t->nStepSat);
}
