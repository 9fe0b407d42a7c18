// Partial derivatives of a two-phase state of the spline evaluator by p (at
// constant h) and by h (at constant p): analytic derivatives of the mixing
// rules, from the slopes of the saturation line and the partial derivatives of
// the saturated states.
#include <cmath>

#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/interpolation/spline_evaluator.h"

namespace {

using Member = double KorvellaFullState::*;

// Bundles one saturated phase with its partials by p and by h. All three records are held by
// reference, so a cv or gamma partial written later through the cache is visible here as well, and
// a Side must not outlive the cache. Adding h1 times the h partial to the p partial gives the
// total change per unit of pressure for a state that stays on the saturation line.
struct Side {
  const KorvellaFullState& s;  // the phase state
  const KorvellaFullState& byP;
  const KorvellaFullState& byH;
  double h1;  // slope of the saturated enthalpy along the line
  double h2;  // its second derivative
  // Slope of a saturated property along the line.
  double slope(Member m) const { return byP.*m + h1 * byH.*m; }
};

// Partials of cv of one phase state by the one-phase formula, with the
// temperature T given.
void phaseCv(const KorvellaFullState& s, double T, const KorvellaFullState& dp,
             const KorvellaFullState& dh, double* cvp, double* cvh) {
  // The formula is cv = cp - T b^2 / (k d). The subtracted term is differentiated factor by factor
  // with b / (k d) taken out as pre, so kappa and d must not be zero.
  const double b = s.beta, k = s.kappa, d = s.d;
  const double pre = b / (k * d);
  *cvp = dp.cp - pre * ((dp.T - (T / k) * dp.kappa - (T / d) * s.drhodp_hxi) * b + 2.0 * T * dp.beta);
  *cvh = dh.cp - pre * (2.0 * T * dh.beta + b * (dh.T - (T / k) * dh.kappa - (T / d) * s.drhodh_pxi));
}

// Partials of kappa d^2 / (d drho/dp + drho/dh) of one state.
void ratioFromDerivatives(const KorvellaFullState& s, const KorvellaFullState& dp,
                          const KorvellaFullState& dh, double* gp, double* gh) {
  const double d = s.d, k = s.kappa, D = d * s.drhodp_hxi + s.drhodh_pxi;
  // With g = k d^2 / D each partial is (numerator' - g D') / D. D' contains second derivatives of
  // the density, so dp and dh must already hold the partials of drhodp_hxi and drhodh_pxi.
  const double g = k * d * d / D;
  *gp = (dp.kappa * d * d + 2.0 * k * d * s.drhodp_hxi -
         g * (s.drhodp_hxi * s.drhodp_hxi + d * dp.drhodp_hxi + dp.drhodh_pxi)) /
        D;
  *gh = (dh.kappa * d * d + 2.0 * k * d * s.drhodh_pxi -
         g * (d * dh.drhodp_hxi + s.drhodp_hxi * s.drhodh_pxi + dh.drhodh_pxi)) /
        D;
}

// d/dX of the Maxwell-Eucken mean with a continuous, b dispersed at fraction f.
double maxwellEuckenDerivative(double a, double b, double f, double a1, double b1, double f1) {
  // The mean is N / D, and the result is the quotient rule on it. For a = 4 and b = 1, f = 0 gives
  // 36 / 9 = 4, which is a, and f = 1 gives 12 / 12 = 1, which is b.
  const double N = a * (2.0 * a + b - 2.0 * (a - b) * f);
  const double N1 = a1 * (2.0 * a + b - 2.0 * (a - b) * f) +
                    a * (2.0 * a1 + b1 - 2.0 * (a1 - b1) * f - 2.0 * (a - b) * f1);
  const double D = 2.0 * a + b + (a - b) * f;
  const double D1 = 2.0 * a1 + b1 + (a1 - b1) * f + (a - b) * f1;
  return (N1 * D - N * D1) / (D * D);
}

}  // namespace

void SplineInterpolationModel_computeTwoPhaseViscosityDerivatives(double ddl, double ddv,
                                                                  int model,
                                                                  VLEFluidMixtureCache* c) {
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  const KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  KorvellaFullState& DP = cache->dstate_dp;
  KorvellaFullState& DH = cache->dstate_dh;
  const double q = cache->q, nu = cache->nu, d = st.d, eta = st.eta;
  // The quality derivatives come from the cache, so the caller must store them, and run the
  // transport step that precedes the use of eta and nu, before calling this.
  const double xp = cache->saturationDerivatives[KORVELLA_SATDER_dqdp_hxi];
  const double xh = cache->saturationDerivatives[KORVELLA_SATDER_dqdh_pxi];
  const double hl1 = cache->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat];
  const double hv1 = cache->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat];
  // Slopes of the phase viscosities along the line enter only the p derivatives: at constant p the
  // saturated states do not move, and h changes nothing but the quality.
  const double el1 = cache->dbubble_dp.eta + hl1 * cache->dbubble_dh.eta;
  const double ev1 = cache->ddew_dp.eta + hv1 * cache->ddew_dh.eta;
  const double el = l.eta, ev = v.eta, dl = l.d, dv = v.d;
  switch (model) {
    case KORVELLA_VISC_MCADAMSNU: {
      // Differentiates eta = d nu, where 1 / nu is the q-weighted mean of the phases' d / eta. nl1
      // and nv1 are the slopes of those quotients, and nu' = -nu^2 (1 / nu)' brings in the factor
      // nu * nu.
      const double nl1 = (ddl - (dl / el) * el1) / el, nv1 = (ddv - (dv / ev) * ev1) / ev;
      const double diff = dv / ev - dl / el;
      DH.eta = st.drhodh_pxi * nu - xh * d * nu * nu * diff;
      DP.eta = st.drhodp_hxi * nu - d * nu * nu * (q * (nv1 - nl1) + xp * diff + nl1);
      break;
    }
    case KORVELLA_VISC_CICCHITTI:
      DH.eta = xh * (ev - el);
      DP.eta = (ev - el) * xp + q * ev1 + (1.0 - q) * el1;
      break;
    case KORVELLA_VISC_DUKLER:
      // Here eta / d is the q-weighted mean of the phases' eta / d, so a change of the mixture
      // density adds its own slope times eta / d.
      DH.eta = d * xh * (ev / dv - el / dl) + st.drhodh_pxi * eta / d;
      DP.eta = d * ((1.0 - q) * (el1 - (el / dl) * ddl) / dl +
                    (ev * xp + q * (ev1 - (ev / dv) * ddv)) / dv - xp * el / dl) +
               st.drhodp_hxi * eta / d;
      break;
    case KORVELLA_VISC_MAXWELLEUCKEN1:
    case KORVELLA_VISC_MAXWELLEUCKEN2:
    case KORVELLA_VISC_MAXWELLEUCKENAVG: {
      // Liquid continuous with vapour dispersed at q, and the reverse at 1 - q.
      const double m1h = maxwellEuckenDerivative(el, ev, q, 0.0, 0.0, xh);
      const double m1p = maxwellEuckenDerivative(el, ev, q, el1, ev1, xp);
      // With the roles swapped the dispersed fraction is 1 - q, hence the minus sign on its
      // derivative.
      const double m2h = maxwellEuckenDerivative(ev, el, 1.0 - q, 0.0, 0.0, -xh);
      const double m2p = maxwellEuckenDerivative(ev, el, 1.0 - q, ev1, el1, -xp);
      const double w1 = model == KORVELLA_VISC_MAXWELLEUCKEN1   ? 1.0
                        : model == KORVELLA_VISC_MAXWELLEUCKEN2 ? 0.0
                                                                : 0.5;
      // The weights add up to one: 1 and 0 for the first model, 0 and 1 for the second, 0.5 and
      // 0.5 for the average.
      const double w2 = model == KORVELLA_VISC_MAXWELLEUCKENAVG ? 0.5 : 1.0 - w1;
      DH.eta = w1 * m1h + w2 * m2h;
      DP.eta = w1 * m1p + w2 * m2p;
      break;
    }
    default:
      // Any other model value is differentiated as 1 / eta = q / ev + (1 - q) / el, using eta' =
      // -eta^2 (1 / eta)'.
      DH.eta = -eta * eta * xh * (1.0 / ev - 1.0 / el);
      DP.eta = -eta * eta * ((xp - q * ev1 / ev) / ev - (xp + (1.0 - q) * el1 / el) / el);
      break;
  }
}

void SplineInterpolationModel_compute2PPartialDerivatives(
    double a, double ddl, double ddv, double vp, double vh, double deltaB, double B, double V,
    bool useOldOnePhaseGamma, bool useOldTwoPhaseGamma, int twoPhaseViscosityModel,
    Korvella_CVLEFluidModel* record, VLEFluidMixtureCache* c, double oneMinusW1, double g21l,
    double gammaL, double g21v, double gammaV) {
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  KorvellaFullState& DP = cache->dstate_dp;
  KorvellaFullState& DH = cache->dstate_dh;
  const double* sd = cache->saturationDerivatives;
  // The + 1 relies on the second derivative of each saturated enthalpy being stored directly after
  // its first; step 4 needs it for the curvature of the line.
  const Side L{l, cache->dbubble_dp, cache->dbubble_dh, sd[KORVELLA_SATDER_dhdp_liq_sat],
               sd[KORVELLA_SATDER_dhdp_liq_sat + 1]};
  const Side W{v, cache->ddew_dp, cache->ddew_dh, sd[KORVELLA_SATDER_dhdp_vap_sat],
               sd[KORVELLA_SATDER_dhdp_vap_sat + 1]};
  const double q = cache->q, h = st.h, d = st.d, T = st.T;
  const double v_ = d <= 1e-12 ? 1e12 : 1.0 / d;
  const double Dh = v.h - l.h, Dh1 = W.h1 - L.h1;

  // 1. Enthalpy fraction.
  const double xh = 1.0 / Dh;
  // Derivative of x = (h - h_l) / Dh at constant h. With h_l = 200, h_v = 400, h = 250 and slopes
  // 2 and 1, Dh1 is -1 and xp = -(-0.00125 + 0.01) = -0.00875.
  const double xp = -((h - l.h) * Dh1 / (Dh * Dh) + L.h1 / Dh);
  // Step 7 reads these two entries back from the cache, so they have to be written before it runs.
  cache->saturationDerivatives[KORVELLA_SATDER_dqdh_pxi] = xh;
  cache->saturationDerivatives[KORVELLA_SATDER_dqdp_hxi] = xp;
  // A property mixed linearly with the weight q, differentiated like x.
  auto lever = [&](Member m, Member into) {
    const double yl1 = L.slope(m), yv1 = W.slope(m), Dy = v.*m - l.*m;
    DH.*into = xh * Dy;
    DP.*into = Dy * xp + q * (yv1 - yl1) + yl1;
  };

  // 2. cp.
  lever(&KorvellaFullState::cp, &KorvellaFullState::cp);

  // 3. beta and kappa.
  const double vl = 1.0 / l.d, vv = 1.0 / v.d;
  const double vl1 = -vl * vl * ddl, vv1 = -vv * vv * ddv;
  const double kl1 = L.slope(&KorvellaFullState::kappa), kv1 = W.slope(&KorvellaFullState::kappa);
  const double bl1 = L.slope(&KorvellaFullState::beta), bv1 = W.slope(&KorvellaFullState::beta);
  // B and V are the q-weighted means of beta / kappa and v / kappa, and the mixture has beta = v B
  // / V and kappa = v / V. These four slopes of the phase quotients feed the quotient rule below.
  const double Bl1 = bl1 / l.kappa - l.beta * kl1 / (l.kappa * l.kappa);
  const double Bv1 = bv1 / v.kappa - v.beta * kv1 / (v.kappa * v.kappa);
  const double Vl1 = vl1 / l.kappa - vl * kl1 / (l.kappa * l.kappa);
  const double Vv1 = vv1 / v.kappa - vv * kv1 / (v.kappa * v.kappa);
  const double DV = vv / v.kappa - vl / l.kappa;
  const double Vh = DV / Dh;
  const double Vp = DV * xp + q * (Vv1 - Vl1) + Vl1;
  DH.beta = xh * deltaB * v_ / V + vh * B / V - B * v_ * Vh / (V * V);
  DP.beta = B * vp / V + (deltaB * xp + q * (Bv1 - Bl1) + Bl1) * v_ / V - B * v_ * Vp / (V * V);
  DH.kappa = vh / V - v_ * Vh / (V * V);
  DP.kappa = vp / V - v_ * Vp / (V * V);

  // 4. Second derivatives of the density, from v = v_l + x dv.
  const double Dv = vv - vl, Dv1 = vv1 - vl1;
  // At constant p the volume is linear in h with slope Dv / Dh, so its second derivative by h is
  // zero and the mixed one is simply the p derivative of that slope.
  const double vph = Dv1 / Dh - Dh1 * Dv / (Dh * Dh);
  auto volumeCurvature = [](const Side& S, double vi, double di1) {
    // Second total derivative of the density along the line: the mixed partial counts twice, and
    // h2 enters because the line itself is curved in h.
    const double di2 = S.byP.drhodp_hxi + 2.0 * S.h1 * S.byP.drhodh_pxi +
                       S.h1 * S.h1 * S.byH.drhodh_pxi + S.h2 * S.s.drhodh_pxi;
    return 2.0 * vi * vi * vi * di1 * di1 - vi * vi * di2;
  };
  const double vl2 = volumeCurvature(L, vl, ddl), vv2 = volumeCurvature(W, vv, ddv);
  // Differentiating x Dh = h - h_l twice gives x'' = -(h_l'' + x Dh'' + 2 x' Dh') / Dh. One x' Dh'
  // sits in the first term, and the second term is the other one written out through the enthalpy
  // slopes, with q standing for x.
  const double xpp = ((W.h2 - L.h2) * q + Dh1 * xp + L.h2) / (l.h - v.h) -
                     (q * W.h1 + (1.0 - q) * L.h1) * (L.h1 - W.h1) / ((l.h - v.h) * (l.h - v.h));
  const double vpp = vl2 + q * (vv2 - vl2) + 2.0 * xp * Dv1 + Dv * xpp;
  DH.drhodh_pxi = -2.0 * d * st.drhodh_pxi * vh;
  // This and the next line are the same mixed derivative, 2 d^3 v_p v_h - d^2 v_ph, provided st
  // holds the density derivatives formed from these same vp and vh.
  DH.drhodp_hxi = -2.0 * d * st.drhodh_pxi * vp - d * d * vph;
  DP.drhodh_pxi = -2.0 * d * st.drhodp_hxi * vh - d * d * vph;
  DP.drhodp_hxi = -2.0 * d * st.drhodp_hxi * vp - d * d * vpp;

  // 5. Speed of sound, from w^2 = 1/(drho/dh / d + drho/dp).
  {
    const double D = st.drhodh_pxi / d + st.drhodp_hxi;
    // This is -0.5 D^(-3/2), the derivative of w = D^(-1/2). D = 4e-6 means w = 500 and f = -0.5 /
    // 500 / 1.6e-11 = -6.25e7. The floor keeps the square root away from a negative argument.
    const double f = -0.5 / std::sqrt(std::fmax(1.0 / D, 1e-10)) / (D * D);
    DP.w = f * (DP.drhodh_pxi / d + DP.drhodp_hxi - st.drhodp_hxi * st.drhodh_pxi / (d * d));
    DH.w = f * (DH.drhodh_pxi / d + DH.drhodp_hxi - st.drhodh_pxi * st.drhodh_pxi / (d * d));
  }

  // 6. Conductivity, after the transport step.
  VLEFluid_SplineInterpolation_computeTransportProperties(record, cache);
  lever(&KorvellaFullState::lambda, &KorvellaFullState::lambda);

  // 7. Viscosity.
  SplineInterpolationModel_computeTwoPhaseViscosityDerivatives(ddl, ddv, twoPhaseViscosityModel,
                                                               cache);

  // 8. cv = -a (v_p/v_h + v).
  const double a1 = ((W.h1 - L.h1) / T - Dv1 * a) / Dv - 1.0 / T;
  DP.cv = -a * vpp / vh + a * vp * vph / (vh * vh) - a1 * (vp / vh + v_) - a * vp;
  DH.cv = -a * vph / vh - a * vh;

  // 9. Heat-capacity ratio.
  if (useOldTwoPhaseGamma) {
    // Needs the kappa partials of step 3 and the density partials of step 4. This branch leaves
    // the cv and gamma partials of the saturated states untouched.
    ratioFromDerivatives(st, DP, DH, &DP.gamma, &DH.gamma);
    return;
  }
  const double pc = cache->state_ccb.p, ratio = st.p / pc;
  // Slope by p of the blend weight oneMinusW1, which is treated as changing by one while p / pc
  // goes from 0.8 to 0.9. With pc = 4e6 it is 2.5e-6, or one over 4e5. Outside that open interval
  // the weight counts as constant.
  const double c10 = !useOldOnePhaseGamma && ratio > 0.8 && ratio < 0.9 ? 10.0 / pc : 0.0;
  const double w1 = 1.0 - oneMinusW1;
  double gamma1[2];
  const double g21[2] = {g21l, g21v};
  const Side* sides[2] = {&L, &W};
  // Writable access to the same four records that the sides refer to as const.
  KorvellaFullState* records[2][2] = {{&cache->dbubble_dp, &cache->dbubble_dh},
                                      {&cache->ddew_dp, &cache->ddew_dh}};
  for (int i = 0; i < 2; ++i) {
    const KorvellaFullState& s = sides[i]->s;
    KorvellaFullState& rp = *records[i][0];
    KorvellaFullState& rh = *records[i][1];
    // The cv partials must be written first, since the slopes of cp / cv read them back from rp
    // and rh.
    phaseCv(s, T, rp, rh, &rp.cv, &rh.cv);
    const double g1 = s.cp / s.cv;
    const double g1p = (rp.cp - g1 * rp.cv) / s.cv, g1h = (rh.cp - g1 * rh.cv) / s.cv;
    double g2p, g2h;
    ratioFromDerivatives(s, rp, rh, &g2p, &g2h);
    // The weight depends on p alone, so only the p partial carries the term with the difference of
    // the two ratios.
    rp.gamma = oneMinusW1 * g2p + w1 * g1p + c10 * g21[i];
    rh.gamma = oneMinusW1 * g2h + w1 * g1h;
    gamma1[i] = rp.gamma + sides[i]->h1 * rh.gamma;
  }
  DH.gamma = xh * (gammaV - gammaL);
  DP.gamma = (gammaV - gammaL) * xp + q * (gamma1[1] - gamma1[0]) + gamma1[0];
}
