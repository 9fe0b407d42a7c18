// Two-phase states of the refrigerant-oil solution: the split into a liquid
// solution holding all the oil and a vapour of pure refrigerant, the main
// state mixed from the split, and the transport step.
#include <cmath>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "liquid/liquid_models.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/transport.h"
#include "vlefluid/solutions/oil_model.h"

namespace Korvella {

namespace {

void copyPhase(KorvellaFullState& target, const KorvellaFullState& source) {
  target.d = source.d;
  target.h = source.h;
  target.p = source.p;
  target.s = source.s;
  target.T = source.T;
  target.cp = source.cp;
  target.cv = source.cv;
  target.beta = source.beta;
  target.kappa = source.kappa;
}

void setComposition(KorvellaFullState& state, double w) {
  if (!state.xi) return;
  state.xi[0] = w;
  state.xi[1] = 1 - w;
}

double oilFraction(const VLEFluidMixtureCache* cache) { return cache->state.xi ? cache->state.xi[0] : 0; }

void setCountersToZero(VLEFluidMixtureCache* cache) {
  for (int i = 0; i < cache->nPerformanceCounters && cache->performanceCounters; ++i) cache->performanceCounters[i] = 0;
}

}  // namespace

// ---- progress along the two-phase range ----------------------------------------------

bool HelmholtzOilModel::solveProgress(CBrent<HelmholtzOilModel>* solver, OilModelUserData* u, double* x,
                                      VLEFluidMixtureCache* cache) {
  const double w = u->xi[0];
  const double f0 = (this->*(solver->residual))(u, 0);
  const double f1 = (this->*(solver->residual))(u, 1 - w);
  // Outside the range the ends are the answer, as the split's own tests say.
  if (!(f0 < 0)) {
    *x = 0;
  } else if (!(f1 > 0)) {
    *x = 1 - w;
  } else {
    double root = 0;
    if (solver->zbrentStart(u, 0, f0, 0, f0, 1 - w, f1, &root, cache->callbackFunctions) != 0) {
      KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzOilModel::computeVLEProperties", cache->mediumPointerID,
                     "No vapour share found at p=%g Pa.\n", u->p);
      VLEFluidMixtureCache_markFailed(cache);
      return false;
    }
    *x = root;
  }
  // The residual leaves the temperature of its last point: take the root's.
  (this->*(solver->residual))(u, *x);
  return true;
}

// ---- the splits ----------------------------------------------------------------------------

void HelmholtzOilModel::copySaturatedPhases(VLEFluidMixtureCache* cache) {
  copyPhase(cache->state_liq, cache->state_l_bubble);
  copyPhase(cache->state_vap, cache->state_v_dew);
}

void HelmholtzOilModel::splitAt(int kind, double p, double y, VLEFluidMixtureCache* cache) {
  HelmholtzOilModelCache* oc = oilCacheOf(cache);
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  const KorvellaFullState& bubble = cache->state_l_bubble;
  const KorvellaFullState& dew = cache->state_v_dew;
  const double w = oilFraction(cache);
  if (kind == SPLIT_T)
    oc->reductionFactor = satCurveReductionFunction(reductionCurve, criticalPressure(), triplePressure(), p);
  setComposition(liq, w);
  setComposition(vap, w);
  if (p >= cache->state_ccb.p || (cache->nc < 2 && cache->validityLevel != 3) ||
      (kind == SPLIT_T && !(oc->reductionFactor > 0))) {
    copySaturatedPhases(cache);
    return;
  }
  const double r = oc->reductionFactor;
  const double Tb = bubble.T, Td = dew.T;
  OilModelUserData u;
  u.xi[0] = w;
  u.xi[1] = 1 - w;
  u.p = p;
  u.satCurveA = oc->satCurveA;
  u.satCurveB = oc->satCurveB;
  u.reductionFactor = r;
  u.T_bubble = Tb;
  u.T_dew = Td;
  u.cache = cache;
  double x = 0, T = Tb;
  const double yb = kind == SPLIT_H ? bubble.h : kind == SPLIT_S ? bubble.s : Tb;
  const double yd = kind == SPLIT_H ? dew.h : kind == SPLIT_S ? dew.s : Td;
  if (y < yb) {
    x = 0, T = Tb;
  } else if (y > yd) {
    x = 1 - w, T = Td;
  } else {
    CBrent<HelmholtzOilModel>* solver = brentTemperatureOffset.get();
    if (kind == SPLIT_H) {
      u.h = y;
      u.h_l_bubble = bubble.h;
      u.h_v_dew_ref = oc->h_v_dew_ref;
      u.dhdT_v = oc->dhdT_v;
      u.dhdT_l = oc->dhdT_l;
      u.ratio_h = oc->ratio_h;
      solver = brentEnthalpyOffset.get();
    } else if (kind == SPLIT_S) {
      u.s = y;
      u.s_l_bubble = bubble.s;
      u.s_v_dew_ref = oc->s_v_dew_ref;
      u.dsdT_v = oc->dsdT_v;
      u.dsdT_l = oc->dsdT_l;
      u.ratio_s = oc->ratio_s;
      solver = brentEntropyOffset.get();
    } else {
      u.T = y;
    }
    if (!solveProgress(solver, &u, &x, cache)) return;
    T = kind == SPLIT_T ? std::fmax(Tb, std::fmin(Td, y)) : u.T;
  }
  cache->q = x;
  const double wl = w / (1 - x * r * xiLiqMax);
  liq.T = vap.T = T;
  liq.p = vap.p = p;
  const double rhoOil = rho_oil(T);
  if (x == 0 && y < yb) {
    liq.d = bubble.d;
    vap.d = (1 - w) / (1 / cache->d_vbubble - w / rhoOil);
  } else if (x == 1 - w && y > yd) {
    liq.d = cache->d_ldew;
    vap.d = (1 - w) / (1 / dew.d - w / rhoOil);
  } else {
    vap.d = oc->d_v_dew_ref;
    liq.d = 1 / ((1 - wl) / oc->d_l_bubble_ref + wl / rhoOil);
  }
  if (!(r > 0)) {
    liq.h = bubble.h, liq.s = bubble.s;
    vap.h = oc->h_v_dew_ref, vap.s = oc->s_v_dew_ref;
  } else {
    liq.h = bubble.h + oc->dhdT_l * (T - Tb);
    liq.s = bubble.s + oc->dsdT_l * (T - Tb);
    vap.h = oc->h_v_dew_ref + oc->dhdT_v * (T - Td);
    vap.s = oc->s_v_dew_ref + oc->dsdT_v * (T - Td);
  }
  const double share = x / (1 - w);
  vap.eta = oc->eta_v_dew_ref;
  vap.lambda = oc->lambda_v_dew_ref;
  liq.eta = oc->eta_l_bubble_ref + share * (oc->eta_l_dew_ref - oc->eta_l_bubble_ref);
  liq.lambda = oc->lambda_l_bubble_ref + share * (oc->lambda_l_dew_ref - oc->lambda_l_bubble_ref);
  oilTransportPropertiesTransformation(T, w / (1 - xiLiqMax * x), M_i[1], M_i[0], r, &liq.eta, &liq.lambda);
  equationOfState()->getState(oc->d_v_dew_ref, Td, nullptr, nullptr, nullptr, &vap.cp, &vap.beta, &vap.kappa,
                              nullptr, nullptr, nullptr, &vap.cv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr);
  // The liquid's heat capacity and compressibilities are those of its
  // refrigerant at the bubble-point reference (d_l_bubble_ref at T_bubble)
  // mixed with the oil there. Its density at T holds the oil at T: read at
  // T_bubble, the partial density it gave the refrigerant fell with the oil's
  // expansion magnified by w_l / (1 - w_l), past the liquid's spinodal with
  // much oil in the liquid (negative kappa and cp answered as success).
  const double liquidAtBubble = 1 / ((1 - wl) / oc->d_l_bubble_ref + wl / rho_oil(Tb));
  getOilState(liquidAtBubble, Tb, wl, nullptr, nullptr, nullptr, &liq.cp, &liq.beta, &liq.kappa, nullptr, nullptr,
              nullptr, &liq.cv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (exposeConcentration) {
    setComposition(vap, 0);
    setComposition(liq, wl);
  }
}

void HelmholtzOilModel::saturatedPhases(VLEFluidMixtureCache* cache) {
  copySaturatedPhases(cache);
  // The saturated phases' compositions, as a split at their lines gives them.
  const double w = oilFraction(cache);
  setComposition(cache->state_liq, w);
  setComposition(cache->state_vap, exposeConcentration ? 0 : w);
}

// The phases of the pairs without a split of their own are the saturated
// states; each pair names its own inputs.
#define KORVELLA_OIL_PHASE_STEP(pair, first, second, step)                                                      \
  void HelmholtzOilModel::computeVLEProperties_##pair(double a, double b, const double*,                        \
                                                      VLEFluidMixtureCache* cache) {                            \
    namePhaseInputs(cache, &KorvellaFullState::first, a, &KorvellaFullState::second, b);                        \
    step;                                                                                                       \
  }
KORVELLA_OIL_PHASE_STEP(dTxi, d, T, saturatedPhases(cache))
KORVELLA_OIL_PHASE_STEP(pdxi, p, d, saturatedPhases(cache))
KORVELLA_OIL_PHASE_STEP(Thxi, T, h, saturatedPhases(cache))
KORVELLA_OIL_PHASE_STEP(Tsxi, T, s, saturatedPhases(cache))
KORVELLA_OIL_PHASE_STEP(phxi, p, h, splitAt(SPLIT_H, a, b, cache))
KORVELLA_OIL_PHASE_STEP(psxi, p, s, splitAt(SPLIT_S, a, b, cache))
KORVELLA_OIL_PHASE_STEP(pTxi, p, T, splitAt(SPLIT_T, a, b, cache))
#undef KORVELLA_OIL_PHASE_STEP

// ---- the two-phase main state ----------------------------------------------------------------

void HelmholtzOilModel::twoPhaseDerivatives(double v, bool densityDerivatives, VLEFluidMixtureCache* cache) {
  KorvellaFullState& m = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& g = cache->state_vap;
  const double* sd = cache->saturationDerivatives;
  const double B = sd[KORVELLA_SATDER_dhdp_liq_sat], C = sd[KORVELLA_SATDER_dhdp_vap_sat];
  const double D = sd[KORVELLA_SATDER_drhodp_liq_sat], G = sd[KORVELLA_SATDER_drhodp_vap_sat];
  const double q = cache->q, p = m.p;
  const double vl = 1 / l.d, vv = 1 / g.d, dh = g.h - l.h;
  const double t = g.T * (vv - vl) / dh;
  if (densityDerivatives) {
    m.drhodp_hxi = -(1 / (v * v)) *
                   ((vv - vl) * (-B * dh - (m.h - l.h) * (C - B)) / (dh * dh) - vl * vl * D + q * (vl * vl * D - vv * vv * G));
    m.drhodh_pxi = -(1 / (v * v)) * (vv - vl) / dh;
  }
  const double Ul = (p * vl * vl * D + B - vl) / t, Uv = (p * vv * vv * G + C - vv) / t;
  m.cv = Ul + q * (Uv - Ul) -
         (g.d * l.d / (l.d - g.d)) * (q * (vl * vl * D - vv * vv * G) - vl * vl * D) / t * ((g.h - p * vv) - (l.h - p * vl));
  const double K = (1 - q) * vl / l.kappa + q * vv / g.kappa;
  m.beta = v * ((1 - q) * l.beta / l.kappa + q * g.beta / g.kappa) / K;
  m.kappa = v / K;
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(speedOfSoundModel, cache);
  auto gammaOf = [](const KorvellaFullState& s) { return s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi); };
  const double gammaL = gammaOf(l), gammaV = gammaOf(g);
  m.gamma = useOldTwoPhaseGamma ? gammaOf(m) : (1 - q) * gammaL + q * gammaV;
  // Each ratio is kappa d w^2: a liquid of much oil whose derivatives give no
  // positive square has none, and a mix with it is none either (it read -1.8
  // at 98 % oil and 0.1 bar), as its one-phase states say.
  const bool phasesHaveOne = useOldTwoPhaseGamma || ((q >= 1 || gammaL > 0) && (q <= 0 || gammaV > 0));
  if (!(phasesHaveOne && m.gamma > 0 && std::isfinite(m.gamma))) {
    VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_SPEED_OF_SOUND, "HelmholtzOilModel::compute2PProperties");
    m.gamma = -1;
  }
  if (m.drhodxi_ph)
    for (int i = 0; i < cache->nc - 1; ++i) m.drhodxi_ph[i] = 0;
  HelmholtzOilModelCache* oc = oilCacheOf(cache);
  oc->muJT = oc->cp0_R = oc->dhdT_d = oc->dhdd_T = oc->dsdT_d = oc->dsdd_T = oc->dpdT_d = oc->dpdd_T =
      KORVELLA_NOT_COMPUTED;
}

// v, d, h, s and cp of a state at the split's own temperature; returns v.
double HelmholtzOilModel::mixSplit(VLEFluidMixtureCache* cache) {
  HelmholtzOilModelCache* oc = oilCacheOf(cache);
  KorvellaFullState& m = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& g = cache->state_vap;
  const double q = cache->q, w = oilFraction(cache);
  const double yv = q / (1 - w) * oc->ratio_v, yh = q / (1 - w) * oc->ratio_h, ys = q / (1 - w) * oc->ratio_s;
  const double v = (1 - yv) * Korvella_calculateVolume(l.d) + yv * Korvella_calculateVolume(g.d);
  m.d = 1 / std::fmax(v, 1e-12);
  m.h = (1 - yh) * l.h + yh * g.h;
  m.s = ys * g.s + (1 - ys) * l.s;
  m.cp = (1 - q) * l.cp + q * g.cp;
  return v;
}

void HelmholtzOilModel::compute2PProperties_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) {
  if (cache->nc == 1) computeVLEProperties_pTxi(p, T, xi, cache);
  const double v = mixSplit(cache);
  cache->state.p = p;
  cache->state.T = T;
  // The lever rule between the saturated states at p leaves out how the
  // solubility shifts with p and h (drho/dh a tenth of its value at 5 % oil):
  // the slopes are the split's own, as a (p, h) state of this h has them.
  splitSlopes(p, cache->state.h, v, "HelmholtzOilModel::compute2PProperties_pTxi", cache);
}

void HelmholtzOilModel::compute2PProperties_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) {
  if (cache->nc == 1) computeVLEProperties_psxi(p, s, xi, cache);
  const double v = mixSplit(cache);
  KorvellaFullState& m = cache->state;
  m.p = p;
  m.s = s;
  m.T = (1 - cache->q) * cache->state_liq.T + cache->q * cache->state_vap.T;
  splitSlopes(p, m.h, v, "HelmholtzOilModel::compute2PProperties_psxi", cache);
}

// ---- two-phase states of a given density ------------------------------------------------

namespace {

// Share by which the (p, T) state found for a two-phase (p, d) or (d, T)
// state may miss d before the state is refused.
constexpr double kTwoPhaseDensityTolerance = 1e-9;

}  // namespace

double HelmholtzOilModel::twoPhaseVolume_pT(double p, double T, bool newPressure, VLEFluidMixtureCache* cache) {
  if (newPressure) {
    cache->state_l_bubble.p = cache->state_v_dew.p = p;
    computeSaturationProperties_pxi(p, nullptr, cache);
    if (cache->computeFailed) return NAN;
  }
  cache->state_liq.p = cache->state_vap.p = p;
  splitAt(SPLIT_T, p, T, cache);
  if (cache->computeFailed) return NAN;
  return mixSplit(cache);
}

double HelmholtzOilModel::twoPhaseDensityOffset_T(void* userData, double T) {
  auto* u = static_cast<OilModelUserData*>(userData);
  return twoPhaseVolume_pT(u->p, T, false, u->cache) * u->d - 1;
}

double HelmholtzOilModel::twoPhaseDensityOffset_p(void* userData, double p) {
  auto* u = static_cast<OilModelUserData*>(userData);
  return twoPhaseVolume_pT(p, u->T, true, u->cache) * u->d - 1;
}

bool HelmholtzOilModel::twoPhaseStateOfDensity(bool atPressure, double fixed, double d,
                                               VLEFluidMixtureCache* cache) {
  KorvellaFullState& m = cache->state;
  const KorvellaFullState& bubble = cache->state_l_bubble;
  const KorvellaFullState& dew = cache->state_v_dew;
  OilModelUserData u;
  u.xi[0] = oilFraction(cache);
  u.xi[1] = 1 - u.xi[0];
  u.d = d;
  u.cache = cache;
  (atPressure ? u.p : u.T) = fixed;
  // The ends are the saturated states at the fixed variable, by their own
  // densities: a (p, T) state computed at a saturation value itself may fall
  // on either side of its line by rounding. Along an isobar T runs from the
  // bubble to the dew temperature, along an isotherm p from the dew to the
  // bubble pressure; the (d, T) solve moves the saturation records off T.
  const double x1 = atPressure ? bubble.T : dew.p, x2 = atPressure ? dew.T : bubble.p;
  const double f1 = d / (atPressure ? bubble.d : dew.d) - 1, f2 = d / (atPressure ? dew.d : bubble.d) - 1;
  CBrent<HelmholtzOilModel>* solver = atPressure ? brentTwoPhaseDensity_T.get() : brentTwoPhaseDensity_p.get();
  double root = x1;
  korvella::numerics::BrentState last{};
  const int code = solver->zbrentStart(&u, x1, f1, x1, f1, x2, f2, &root, cache->callbackFunctions, &last);
  if (code == 0 && !cache->computeFailed) {
    // Near the bubble line d moves by up to 1e-10 of itself per rounding
    // step of T: of the final bracket's ends and the secant zero between
    // them, the one that meets d best.
    const double secant = korvella::numerics::brentSecantRoot(last);
    const double fSecant = (this->*(solver->residual))(&u, secant);
    if (std::fabs(fSecant) < std::fabs(last.fb)) root = secant, last.fb = fSecant;
    if (std::fabs(last.fc) < std::fabs(last.fb)) root = last.c;
  }
  const double p = atPressure ? fixed : root, T = atPressure ? root : fixed;
  // The state at the root, checked: a step that failed on the way or a root
  // where the density jumps (no (p, T) state has d there) is no answer.
  double v = NAN;
  if (code == 0 && !cache->computeFailed) v = twoPhaseVolume_pT(p, T, !atPressure, cache);
  if (!(std::fabs(v * d - 1) <= kTwoPhaseDensityTolerance)) {
    if (atPressure)
      KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzOilModel::compute2PProperties_pdxi", cache->mediumPointerID,
                     "No two-phase state at p = %g Pa and d = %g kg/m3: no temperature between %g and %g K gives "
                     "the solution that density (closest %.10g kg/m3 at %.10g K).\n",
                     fixed, d, x1, x2, 1 / v, T);
    else
      KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzOilModel::compute2PProperties_dTxi", cache->mediumPointerID,
                     "No two-phase state at d = %g kg/m3 and T = %g K: no pressure between %g and %g Pa gives the "
                     "solution that density (closest %.10g kg/m3 at %.10g Pa).\n",
                     d, fixed, x1, x2, 1 / v, p);
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    m.d = d;
    (atPressure ? m.p : m.T) = fixed;
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  m.p = p;
  m.T = T;
  splitSlopes(p, m.h, v,
              atPressure ? "HelmholtzOilModel::compute2PProperties_pdxi" : "HelmholtzOilModel::compute2PProperties_dTxi",
              cache);
  m.d = d;
  return true;
}

void HelmholtzOilModel::compute2PProperties_dTxi(double d, double T, const double*, VLEFluidMixtureCache* cache) {
  HelmholtzOilModelCache* oc = oilCacheOf(cache);
  KorvellaFullState& m = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& g = cache->state_vap;
  // With oil in it the solution's bubble and dew states at T lie at two
  // pressures: a mix of the two is no state of the solution (d 2.504 kg/m3
  // at 252.35 K came out at 80,754 Pa, where that density lies at 47,901 Pa).
  // The state is the (p, T) state of density d at the pressure solved for.
  if (l.p != g.p) {
    twoPhaseStateOfDensity(false, T, d, cache);
    return;
  }
  m.d = d;
  m.T = T;
  // The volume share of the vapour.
  const double q = (d - l.d) * g.d / (d * (g.d - l.d));
  cache->q = q;
  m.h = q * g.h + (1 - q) * l.h;
  m.p = q * g.p + (1 - q) * l.p;
  m.cp = q * g.cp + (1 - q) * l.cp;
  const double z = q * oc->ratio_s / oc->ratio_h;
  m.s = z * g.s + (1 - z) * l.s;
  twoPhaseDerivatives(Korvella_calculateVolume(d), true, cache);
}

void HelmholtzOilModel::compute2PProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) {
  // Where the bubble and dew states at p share their temperature (no oil, or
  // its effect faded out towards the critical pressure) the lever rule
  // between them is the state; elsewhere a mix of the two lies at no single
  // temperature, and the state is the (p, T) state of density d at the
  // temperature solved for.
  if (cache->nc < 2 || cache->state_l_bubble.T == cache->state_v_dew.T) {
    HelmholtzSolutionModel::compute2PProperties_pdxi(p, d, xi, cache);
    return;
  }
  if (twoPhaseStateOfDensity(true, cache->state_l_bubble.p, d, cache)) cache->state.p = p;
}

void HelmholtzOilModel::compute2PProperties_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) {
  if (cache->nc == 1) computeVLEProperties_phxi(p, h, xi, cache);
  const double v = mixSplit(cache);
  KorvellaFullState& m = cache->state;
  const double q = cache->q;
  m.p = p;
  m.h = h;
  m.T = (1 - q) * cache->state_liq.T + q * cache->state_vap.T;
  splitSlopes(p, h, v, "HelmholtzOilModel::compute2PProperties_phxi", cache);
}

// The density slopes of a split at (p, h), and the rest of its derivatives.
void HelmholtzOilModel::splitSlopes(double p, double h, double v, const char* fn, VLEFluidMixtureCache* cache) {
  HelmholtzOilModelCache* oc = oilCacheOf(cache);
  KorvellaFullState& m = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& g = cache->state_vap;
  const KorvellaFullState& bubble = cache->state_l_bubble;
  const double w = oilFraction(cache);

  // The density of the split at (p, h + dh) and at (p - 0.05 Pa, h), so that
  // the derivatives follow the shifting solubility. The splits are solved to
  // 1e-14 in the vapour share: the looser solve leaves noise as large as the
  // 0.05 Pa step's effect.
  const double dh = h <= 0.5 * (g.h + l.h) ? 0.05 : -0.05;
  const double r = satCurveReductionFunction(reductionCurve, criticalPressure(), triplePressure(), p);
  OilModelUserData u;
  u.xi[0] = w;
  u.xi[1] = 1 - w;
  u.p = p;
  u.h = h + dh;
  setAB(p, &u.satCurveA, &u.satCurveB, cache);
  u.T_bubble = bubble.T;
  u.T_dew = cache->state_v_dew.T;
  u.h_l_bubble = bubble.h;
  u.h_v_dew_ref = oc->h_v_dew_ref;
  u.dhdT_v = oc->dhdT_v;
  u.dhdT_l = oc->dhdT_l;
  u.ratio_h = oc->ratio_h;
  u.reductionFactor = r;
  u.cache = cache;
  double x1 = 0;
  if (!solveProgress(brentTightEnthalpy.get(), &u, &x1, cache)) return;
  const double T1 = u.T;
  const double w1 = w / (1 - xiLiqMax * r * x1), y1 = x1 / (1 - w) * oc->ratio_v;
  const double d1 = 1 / ((1 - y1) * ((1 - w1) / oc->d_l_bubble_ref + w1 / rho_oil(T1)) + y1 / oc->d_v_dew_ref);
  m.drhodh_pxi = (d1 - 1 / v) / dh;

  const double p2 = p - 0.05;
  OilModelUserData u2;
  u2.xi[0] = w;
  u2.xi[1] = 1 - w;
  u2.p = p2;
  u2.h = h;
  u2.cache = cache;
  setAB(p2, &u2.satCurveA, &u2.satCurveB, cache);
  const double r2 = satCurveReductionFunction(reductionCurve, criticalPressure(), triplePressure(), p2);
  const double pMax = highestTemperaturePressure();
  const double Tb = oilSatTemperature_pq(oilSatCurve, p2, w, r2, xiLiqMax, 0, u2.satCurveA, u2.satCurveB, pMax,
                                         aFactors, bFactors);
  const double Td = oilSatTemperature_pq(oilSatCurve, p2, w, r2, xiLiqMax, 1 - w, u2.satCurveA, u2.satCurveB, pMax,
                                         aFactors, bFactors);
  double dvd = -1, dls = -1, dvs = -1, dlb = -1;
  int evaluations = 0;
  if (!matchOnePhaseDensities(p2, Tb, Td, w, r2, &dvd, &dls, &dvs, &dlb, cache, &evaluations)) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "No refrigerant density found for the pressure derivative at p=%g Pa.\n", p2);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  double hvd = 0, hvb = 0;
  equationOfState()->getState(dvd, Td, nullptr, &hvd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  equationOfState()->getState(dvs, Tb, nullptr, &hvb, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const double wld = w / (1 - xiLiqMax * (1 - w) * r2);
  const double dd = 1 / ((1 - w) / dvd + w / rho_oil(Td));
  const double dld = 1 / ((1 - wld) / dlb + wld / rho_oil(Td));
  const double db = 1 / ((1 - w) / dlb + w / rho_oil(Tb));
  auto enthalpyAt = [&](double d, double T, double wx) {
    double hx = 0;
    getOilState(d, T, wx, nullptr, &hx, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return hx;
  };
  const double hd = enthalpyAt(dd, Td, w), hld = enthalpyAt(dld, Td, wld), hb = enthalpyAt(db, Tb, w);
  const double ratioV = (1 / dd - 1 / dld) / (1 / dvd - 1 / dld);
  const double scale = r2 > 0 ? 1 / (Td - Tb) : 1 - w;
  u2.T_bubble = Tb;
  u2.T_dew = Td;
  u2.h_l_bubble = hb;
  u2.h_v_dew_ref = hvd;
  u2.dhdT_l = (hld - hb) * scale;
  u2.dhdT_v = (hvd - hvb) * scale;
  u2.ratio_h = (hd - hld) / (hvd - hld);
  u2.reductionFactor = r2;
  double x2 = 0;
  if (!solveProgress(brentTightEnthalpy.get(), &u2, &x2, cache)) return;
  const double T2 = u2.T;
  const double w2 = w / (1 - r2 * x2 * xiLiqMax), y2 = x2 / (1 - w) * ratioV;
  const double d2 = 1 / ((1 - y2) * ((1 - w2) / dlb + w2 / rho_oil(T2)) + y2 / dvd);
  m.drhodp_hxi = (d2 - 1 / v) / -0.05;

  twoPhaseDerivatives(v, false, cache);
  setCountersToZero(cache);
}

// ---- transport --------------------------------------------------------------------------------

void HelmholtzOilModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& m = cache->state;
  if (!transportPropertiesAvailable || m.d < 0 || m.T < 0) {
    m.eta = m.lambda = cache->nu = 1e-20;
    cache->Pr = transportPropertiesAvailable ? -1 : 1e-20;
    cache->sigma = surfaceTension(m.T, cache, "HelmholtzOilModel::computeTransportProperties");
    return;
  }
  if (cache->twoPhase && !cache->interpolateTransportProperties) {
    // A two-phase solution has no viscosity of its own without a mixing rule.
    m.eta = m.lambda = cache->nu = cache->Pr = -1;
    VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_TWO_PHASE_TRANSPORT,
                                    "HelmholtzOilModel::computeTransportProperties");
  } else {
    if (cache->twoPhase) {
      const KorvellaFullState& l = cache->state_liq;
      const KorvellaFullState& g = cache->state_vap;
      const double q = cache->q;
      m.eta = std::pow(l.eta, 1 - q) * std::pow(g.eta, q);
      m.lambda = q * g.lambda + (1 - q) * l.lambda - 0.72 * q * (1 - q) * (l.lambda - g.lambda);
    }
    m.eta = std::fmax(1e-20, m.eta);
    cache->nu = std::fmax(1e-20, m.eta / m.d);
    cache->Pr = m.eta * m.cp / m.lambda;
    if (!(cache->Pr <= 1e20 && cache->Pr >= 0)) cache->Pr = 1e20;
    if (!(m.lambda <= 1e20 && m.lambda >= 0)) m.lambda = 1e20;
  }
  cache->sigma = surfaceTension(m.T, cache, "HelmholtzOilModel::computeTransportProperties");
}

}  // namespace Korvella
