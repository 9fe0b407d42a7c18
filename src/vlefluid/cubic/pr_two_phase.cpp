// Phase records and two-phase states of the cubic model: the saturated feed
// and its incipient phase outside the dome, the isothermal split inside it,
// and the mixed state with its derivatives.
#include <algorithm>
#include <cmath>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/cubic/pr_model.h"

namespace Korvella {

namespace {

// Bubble and dew temperatures closer than this make a feed behave like a
// pure fluid: its split is the saturated pair itself.
constexpr double kAzeotropeGap = 1e-5;
// The (p, h) derivatives of a mixture are differences over 1e-7 K: the flashes
// that enter them must be converged far below that change.
constexpr double kDifferenceFlashTolerance = 1e-13;
// The share of the phases' difference in h, s or volume by which a two-phase
// state may miss its target.
constexpr double kBalanceShare = 1e-6;

// A pure fluid, or a feed whose phase records are the saturated pair, not a
// flash: no split at the state's temperature gives its quality.
bool splitsLikeAPureFluid(int nc, const VLEFluidMixtureCache* cache) {
  return nc == 1 || std::fabs(cache->state_l_bubble.T - cache->state_v_dew.T) < kAzeotropeGap;
}

void feedComposition(const VLEFluidMixtureCache* cache, int nc, KorvellaFullState& record) {
  for (int i = 0; i < nc; ++i) {
    record.xi[i] = cache->state.xi[i];
    record.x[i] = cache->state.x[i];
  }
}

void saturatedDensityDerivatives(KorvellaFullState& s) {
  s.drhodp_hxi = s.d * s.kappa + s.beta * (1.0 - s.T * s.beta) / s.cp;
  s.drhodh_pxi = -s.d * s.beta / s.cp;
}

double heatCapacityRatio(const KorvellaFullState& s) {
  return s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi);
}

void zeroCounters(VLEFluidMixtureCache* cache) {
  for (int i = 0; i < cache->nPerformanceCounters; ++i) cache->performanceCounters[i] = 0;
}

double mixedVolume(double q, const KorvellaFullState& l, const KorvellaFullState& v) {
  return (1.0 - q) * Korvella_calculateVolume(l.d) + q * Korvella_calculateVolume(v.d);
}

// Start data of the flash (incipient compositions) from the object into a
// cache that flashes the object's composition or one close to it.
void copyFlashStartData(const VLEFluidMixtureCache* from, int nc, VLEFluidMixtureCache* to) {
  for (int i = 0; i < nc; ++i) {
    to->xi_ldew[i] = from->xi_ldew[i];
    to->xi_vbubble[i] = from->xi_vbubble[i];
    to->x_ldew[i] = from->x_ldew[i];
    to->x_vbubble[i] = from->x_vbubble[i];
  }
}

// The phase identification parameter of the equation at (T, v) with mixture
// parameters a, da/dT and b: v (p_Tv / p_T - p_vv / p_v), above 1 for a
// liquid-like phase and below it for a gas-like one, in the one-phase
// region as well as beside a saturation line.
double phaseIdentification(double R, double u, double w, double T, double v, double a, double dadT, double b) {
  const double vb = v - b, D = v * v + u * b * v + w * b * b, E = 2.0 * v + u * b;
  const double pT = R / vb - dadT / D;
  const double pTv = -R / (vb * vb) + dadT * E / (D * D);
  const double pv = -R * T / (vb * vb) + a * E / (D * D);
  const double pvv = 2.0 * R * T / (vb * vb * vb) + a * (2.0 / (D * D) - 2.0 * E * E / (D * D * D));
  return v * (pTv / pT - pvv / pv);
}

}  // namespace

bool PRModel::rho_h_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache, double tolerance) {
  KorvellaFullState& st = cache->state;
  if (nc > 1) {
    double sum = 0.0;
    for (int i = 0; i < nc - 1; ++i) {
      st.xi[i] = xi[i];
      sum += xi[i];
    }
    st.xi[nc - 1] = 1.0 - sum;
  }
  M_withCachedValues_xi(cache);
  st.p = p;
  st.T = T;
  KorvellaFullState& l = cache->state_liq;
  KorvellaFullState& v = cache->state_vap;
  if (!flash(T, p, st.xi, &cache->q, l.xi, v.xi, &l.d, &v.d, cache, tolerance)) return false;
  PRModelCache* c = prCacheOf(cache);
  cp_h_s_beta_kappa(p, T, l.xi, l.x, l.d, &c->eos_liq, &l.cp, &l.h, &l.s, &l.beta, &l.kappa);
  cp_h_s_beta_kappa(p, T, v.xi, v.x, v.d, &c->eos_vap, &v.cp, &v.h, &v.s, &v.beta, &v.kappa);
  const double q = cache->q;
  st.d = 1.0 / std::max(mixedVolume(q, l, v), 1e-12);
  st.h = (1.0 - q) * l.h + q * v.h;
  return true;
}

// ---- phase records -------------------------------------------------------------------------

bool PRModel::phaseRecordsWithoutFlash(bool liquidSide, VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  KorvellaFullState& l = cache->state_liq;
  KorvellaFullState& v = cache->state_vap;
  const KorvellaFullState& lb = cache->state_l_bubble;
  const KorvellaFullState& vd = cache->state_v_dew;
  const KorvellaFullState& ccb = cache->state_ccb;
  const double p = cache->state.p;
  if (withoutLines(cache)) {
    for (KorvellaFullState* r : {&l, &v}) markSideMissing(*r, r->d, r->xi, nc);
    return true;
  }
  if (splitsLikeAPureFluid(nc, cache)) {
    if (nc > 1) {
      feedComposition(cache, nc, l);
      feedComposition(cache, nc, v);
    }
    KorvellaFullState_copyPhaseValues(&l, &lb);
    KorvellaFullState_copyPhaseValues(&v, &vd);
    if (!useOldTwoPhaseGamma) {
      saturatedDensityDerivatives(l);
      saturatedDensityDerivatives(v);
    }
    return true;
  }
  // The VLE step receives the pressure clamped to the cricondenbar.
  if (p >= ccb.p) {
    for (KorvellaFullState* r : {&l, &v}) {
      feedComposition(cache, nc, *r);
      KorvellaFullState_copyPhaseValues(r, &ccb);
      r->p = p;
      r->M = cache->state.M;
    }
    return true;
  }
  // With one line at p the callers have taken the states beyond it: the
  // rest lie on its own side, whatever the -1 of the other made of them.
  if (cache->twoPhase && !(c->bubbleMissing || c->dewMissing)) return false;
  // Outside the dome: the saturated feed and the first drop or bubble of the
  // other phase at its temperature. A saturated feed that is no phase of its
  // own has no such records: they read -1, and the state's own step decides
  // (a state beyond such a point is mostly no phase of its own either, and
  // that step says why).
  if (liquidSide ? c->bubbleUnstable : c->dewUnstable) {
    for (KorvellaFullState* r : {&l, &v}) markSideMissing(*r, r->d, r->xi, nc);
    return true;
  }
  KorvellaFullState& feed = liquidSide ? l : v;
  KorvellaFullState& incipient = liquidSide ? v : l;
  const KorvellaFullState& saturated = liquidSide ? lb : vd;
  feedComposition(cache, nc, feed);
  KorvellaFullState_copyPhaseValues(&feed, &saturated);
  feed.p = p;
  const double* xInc = liquidSide ? cache->x_vbubble : cache->x_ldew;
  const double* xiInc = liquidSide ? cache->xi_vbubble : cache->xi_ldew;
  for (int i = 0; i < nc; ++i) {
    incipient.x[i] = xInc[i];
    incipient.xi[i] = xiInc[i];
  }
  incipient.d = liquidSide ? cache->d_vbubble : cache->d_ldew;
  incipient.T = saturated.T;
  incipient.p = p;
  cp_h_s_beta_kappa(p, incipient.T, incipient.xi, incipient.x, incipient.d,
                    liquidSide ? &c->eos_v_bubble : &c->eos_l_dew, &incipient.cp, &incipient.h, &incipient.s,
                    &incipient.beta, &incipient.kappa);
  return true;
}

bool PRModel::splitIsStable(const char* function, VLEFluidMixtureCache* cache) const {
  const KorvellaFullState& st = cache->state;
  // Both phases share the tangent plane, but each gives the trials of its
  // own side: the nitrogen-rich liquid that 30 % CO2 at 1 MPa forms below
  // 103.85 K is found from the vapour's composition, not from the CO2-rich
  // liquid's.
  double x[PR_MAX_COMPONENTS], y[PR_MAX_COMPONENTS];
  Mole(cache->state_liq.xi, x);
  Mole(cache->state_vap.xi, y);
  if (phaseIsStable(st.T, st.p, x, true) && phaseIsStable(st.T, st.p, y, false)) return true;
  char text[200];
  compositionText(cache, text);
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "xi={%s} at p=%g Pa, T=%.10g K: its vapour-liquid split is not stable (a third phase of "
                 "another composition lowers the Gibbs energy), and the split into three phases or two "
                 "liquids is not computed.\n",
                 text, st.p, st.T);
  VLEFluidMixtureCache_markFailed(cache);
  return false;
}

bool PRModel::beyondMissingLine(double y, double KorvellaFullState::*member,
                                const VLEFluidMixtureCache* cache) const {
  const PRModelCache* c = reinterpret_cast<const PRModelCache*>(cache);
  if (nc < 2 || cache->skipVLE || c->bubbleMissing == c->dewMissing) return false;
  // The density falls where T, h and s rise.
  const double sense = member == &KorvellaFullState::d ? -1.0 : 1.0;
  return c->bubbleMissing ? sense * (y - cache->state_v_dew.*member) < 0.0
                          : sense * (y - cache->state_l_bubble.*member) > 0.0;
}

int PRModel::phasesWithoutBound(double T, double p, bool fromDew, VLEFluidMixtureCache* cache, double tolerance) {
  KorvellaFullState& l = cache->state_liq;
  KorvellaFullState& v = cache->state_vap;
  const double* xi = cache->state.xi;
  // Always from the line's incipient pair: no answer depends on the split an
  // earlier state left.
  for (int i = 0; i < nc; ++i) {
    l.xi[i] = fromDew ? cache->xi_ldew[i] : xi[i];
    v.xi[i] = fromDew ? xi[i] : cache->xi_vbubble[i];
  }
  cache->q = 0.5;
  l.d = 1000.0;
  v.d = 1.0;
  bool split = false;
  {
    // A flash that finds no split is an answer here, not a failure.
    korvella::MessageHold quiet;
    split = flash(T, p, xi, &cache->q, l.xi, v.xi, &l.d, &v.d, cache, tolerance) && cache->q > 0.0 &&
            cache->q < 1.0;
  }
  if (split) {
    // Both phases share the tangent plane, but each gives the trials of its
    // own side (as for a split between the lines).
    double x[PR_MAX_COMPONENTS], y[PR_MAX_COMPONENTS];
    Mole(l.xi, x);
    Mole(v.xi, y);
    if (!phaseIsStable(T, p, x, true) || !phaseIsStable(T, p, y, false)) return 0;
    // Far below the dew point the lighter phase can be a second liquid
    // (97 % CO2 at 2 MPa and 90 K parts into a CO2-rich liquid and one of
    // nitrogen at 850 kg/m3): two liquids are no vapour-liquid split.
    const PR_EOS_cache& r = prCacheOf(cache)->eos_vap;
    const double vMolar = r.Z * R * T / p;
    return phaseIdentification(R, u, w, T, vMolar, r.aMix, r.dadT, r.bMix) < 1.0 ? kBeyondLineSplit : 0;
  }
  const double* z = cache->state.x;
  return phaseIsStable(T, p, z, liquidRootStable(T, p, z)) ? kBeyondLineHomogeneous : 0;
}

bool PRModel::phasesBeyondMissingLine(double T, const char* function, VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  KorvellaFullState& l = cache->state_liq;
  KorvellaFullState& v = cache->state_vap;
  const double p = cache->state.p;
  c->beyondLine = phasesWithoutBound(T, p, !c->dewMissing, cache, kDifferenceFlashTolerance);
  if (c->beyondLine == kBeyondLineHomogeneous) {
    // A homogeneous state has no saturated feed here to pair its records with.
    for (KorvellaFullState* r : {&l, &v}) markSideMissing(*r, r->d, r->xi, nc);
    return true;
  }
  if (c->beyondLine == 0) {
    char text[200];
    compositionText(cache, text);
    KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                   "xi={%s} at p=%g Pa, T=%.10g K, %s its %s point: neither a stable vapour-liquid split nor the "
                   "homogeneous mixture is had there (it parts into two liquids or three phases, which are not "
                   "computed).\n",
                   text, p, T, c->bubbleMissing ? "below" : "above", c->bubbleMissing ? "dew" : "bubble");
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  cp_h_s_beta_kappa(p, T, l.xi, l.x, l.d, &c->eos_liq, &l.cp, &l.h, &l.s, &l.beta, &l.kappa);
  cp_h_s_beta_kappa(p, T, v.xi, v.x, v.d, &c->eos_vap, &v.cp, &v.h, &v.s, &v.beta, &v.kappa);
  l.T = v.T = T;
  l.p = v.p = p;
  return true;
}

bool PRModel::temperatureBeyondMissingLine(double p, double target, char kind, VLEFluidMixtureCache* cache,
                                           double* Tout) {
  PRModelCache* c = prCacheOf(cache);
  const bool enthalpy = kind == 'h', density = kind == 'd';
  PRModelCache* work = enthalpy || density ? c->enthalpyWork : c->entropyWork;
  const KorvellaFullState& line = c->bubbleMissing ? cache->state_v_dew : cache->state_l_bubble;
  InversionData data{p, cache->state_l_bubble.T, cache->state_v_dew.T, enthalpy ? target : -1e300,
                     kind == 's' ? target : -1e300, 0, work, false, density ? target : -1e300};
  loadComposition(cache, work);
  copyFlashStartData(cache, nc, &work->base);
  auto residual = [&](double T) {
    data.flashFailed = false;
    return enthalpy  ? specificEnthalpyResiduum(&data, T)
           : density ? densityResiduum(&data, T)
                     : specificEntropyResiduum(&data, T);
  };
  double Tlow = 0.0, Thigh = 0.0;
  temperatureRange(&Tlow, &Thigh);
  const bool down = c->bubbleMissing;
  const double end = down ? Tlow : Thigh;
  // Away from the line in doubling steps until the residual changes sign.
  // Where the states stop being computed (two liquids, three phases) the
  // edge is bisected: the target may lie just before it.
  const double fLine = target - (enthalpy ? line.h : density ? line.d : line.s);
  auto crossed = [fLine](double f) { return f == 0.0 || (f > 0.0) != (fLine > 0.0); };
  double Tgood = line.T, fGood = fLine, Tbad = NAN, Tfar = NAN, fFar = NAN;
  for (double step = 0.25;; step *= 2.0) {
    const double T = down ? std::max(end, Tgood - step) : std::min(end, Tgood + step);
    const double f = residual(T);
    if (std::isnan(f)) {
      Tbad = T;
      break;
    }
    if (crossed(f)) {
      Tfar = T, fFar = f;
      break;
    }
    Tgood = T, fGood = f;
    if (T == end) break;
  }
  for (int k = 0; std::isnan(Tfar) && !std::isnan(Tbad) && k < 60; ++k) {
    const double T = 0.5 * (Tgood + Tbad);
    const double f = residual(T);
    if (std::isnan(f))
      Tbad = T;
    else if (crossed(f))
      Tfar = T, fFar = f;
    else
      Tgood = T, fGood = f;
  }
  double T = Tfar;
  int code = 0;
  if (!std::isnan(Tfar) && fFar != 0.0) {
    korvella::MessageHold quiet;
    T = Tgood;
    code = (enthalpy ? brentEnthalpyPR : density ? brentDensityPR : brentEntropyPR)
               ->zbrentStart(&data, Tgood, fGood, std::min(Tfar, Tgood), down ? fFar : fGood,
                             std::max(Tfar, Tgood), down ? fGood : fFar, &T, cache->callbackFunctions);
  }
  if (cache->nPerformanceCounters > 0) cache->performanceCounters[PR_EVALUATIONS] += data.evaluations;
  if (std::isnan(Tfar) || code != 0 || data.flashFailed) {
    char text[200];
    compositionText(cache, text);
    KORVELLA_ERROR(cache->callbackFunctions,
                   enthalpy  ? "PRModel::computeVLEProperties_phxi"
                   : density ? "PRModel::computeVLEProperties_pdxi"
                             : "PRModel::computeVLEProperties_psxi",
                   cache->mediumPointerID,
                   "xi={%s} has no %s point at p=%g Pa, and no state %s its %s point that is computed (a "
                   "vapour-liquid split or a homogeneous phase, not two liquids or three phases) has %s=%g.\n",
                   text, down ? "bubble" : "dew", p, down ? "below" : "above", down ? "dew" : "bubble",
                   enthalpy ? "h" : density ? "d" : "s", target);
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  *Tout = T;
  return true;
}

bool PRModel::stateBeyondMissingLine(double p, double target, char kind, VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  const char* function = kind == 'h'   ? "PRModel::computeVLEProperties_phxi"
                         : kind == 'd' ? "PRModel::computeVLEProperties_pdxi"
                                       : "PRModel::computeVLEProperties_psxi";
  double T = 0.0;
  if (!temperatureBeyondMissingLine(p, target, kind, cache, &T)) return false;
  c->beyondLineT = T;
  cache->state.T = T;
  if (!phasesBeyondMissingLine(T, function, cache)) return false;
  if (c->beyondLine != kBeyondLineSplit) return true;
  // The split found must have the target, as between the lines.
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  const double q = cache->q;
  const double vL = Korvella_calculateVolume(l.d), vV = Korvella_calculateVolume(v.d);
  const double mixed = kind == 'h' ? (1.0 - q) * l.h + q * v.h
                       : kind == 'd' ? (1.0 - q) * vL + q * vV
                                     : (1.0 - q) * l.s + q * v.s;
  const double wanted = kind == 'd' ? Korvella_calculateVolume(target) : target;
  const double spread = kind == 'h' ? v.h - l.h : kind == 'd' ? vV - vL : v.s - l.s;
  if (std::fabs(mixed - wanted) <= kBalanceShare * std::fabs(spread)) return true;
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "No two-phase state at p=%g Pa has %s=%g: the split at T=%.10g K, where the search ended, "
                 "gives %g.\n",
                 p, kind == 'h' ? "h" : kind == 'd' ? "d" : "s", target, T, kind == 'd' ? 1.0 / mixed : mixed);
  VLEFluidMixtureCache_markFailed(cache);
  return false;
}

void PRModel::decideBeyondMissingLine(double y, double KorvellaFullState::*member,
                                      VLEFluidMixtureCache* cache) const {
  const PRModelCache* c = prCacheOf(cache);
  if (nc < 2 || cache->skipVLE || !(c->bubbleMissing || c->dewMissing)) return;
  // A missing line's -1 bounds nothing: on the side of the line the
  // composition has a state is that line's one phase (a liquid below the
  // bubble point was flashed between it and the -1 of a missing dew point),
  // and without either line every state is homogeneous.
  cache->twoPhase = beyondMissingLine(y, member, cache) && c->beyondLine == kBeyondLineSplit;
}

bool PRModel::reportMissingSide(bool dew, double v, VLEFluidMixtureCache* cache) const {
  PRModelCache* c = prCacheOf(cache);
  const bool unstable = dew ? c->dewUnstable : c->bubbleUnstable;
  if (!cache || !(unstable || (dew ? c->dewMissing : c->bubbleMissing)) ||
      cache->failedStep != KORVELLA_FAILED_NONE || !Gb_inputIsEqual(v, cache->state_l_bubble.p))
    return false;
  // A pure fluid's step said why.
  if (vapourOnly(cache)) return true;
  if (nc < 2) return false;
  bool& said = dew ? c->dewMissingSaid : c->bubbleMissingSaid;
  if (said) return true;
  said = true;
  char text[200];
  compositionText(cache, text);
  if (unstable) {
    KORVELLA_ERROR(cache->callbackFunctions, dew ? "PRModel::TDew" : "PRModel::TBubble", cache->mediumPointerID,
                   "xi={%s} has no %s point at p=%g Pa: at the point the equation gives the %s parts into "
                   "phases of other compositions.\n",
                   text, dew ? "dew" : "bubble", v, dew ? "vapour" : "liquid");
    return true;
  }
  KORVELLA_ERROR(cache->callbackFunctions, dew ? "PRModel::TDew" : "PRModel::TBubble", cache->mediumPointerID,
                 "xi={%s} has no %s point at p=%g Pa.\n", text, dew ? "dew" : "bubble", v);
  return true;
}

void PRModel::setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) {
  VLEFluidModel::setSaturationProperties_pxi(p, xi, cache);
  // A saturated state that is no phase of its own reads -1 wherever a host
  // reads it (getters and blocks alike). The states of the pressure still
  // need it as the bound of their split, so the saturation is found again
  // for them.
  PRModelCache* c = prCacheOf(cache);
  if (cache->failedStep == KORVELLA_FAILED_NONE && (c->bubbleUnstable || c->dewUnstable)) {
    if (c->bubbleUnstable) markSideMissing(cache->state_l_bubble, cache->d_vbubble, cache->xi_vbubble, nc);
    if (c->dewUnstable) markSideMissing(cache->state_v_dew, cache->d_ldew, cache->xi_ldew, nc);
    if (cache->validityLevel > 1) cache->validityLevel = 1;
    return;
  }
  if (!vapourOnly(cache) || cache->failedStep != KORVELLA_FAILED_NONE) return;
  double Tlow, Thigh;
  temperatureRange(&Tlow, &Thigh);
  KORVELLA_ERROR(cache->callbackFunctions, "PRModel::computeSaturationProperties_pxi", cache->mediumPointerID,
                 "No saturation at p=%g Pa: the pressure lies below the saturation pressure at the model's "
                 "lowest temperature, %g K, where every state is vapour.\n",
                 p, Tlow);
}

#define KORVELLA_PR_SIDE_DEW true
#define KORVELLA_PR_SIDE_BUBBLE false
#define KORVELLA_PR_DEFINE_SAT_GETTER_0(suffix, stem, side)                                               \
  double PRModel::stem##_##suffix(double v, const double* xi, VLEFluidMixtureCache* cache) {              \
    const double value = VLEFluidModel::stem##_##suffix(v, xi, cache);                                    \
    return reportMissingSide(KORVELLA_PR_SIDE_##side, v, cache) ? -1.0 : value;                           \
  }
#define KORVELLA_PR_DEFINE_SAT_GETTER_1(suffix, stem, side)                                               \
  double PRModel::stem##_##suffix##n(double v, const double* xi, int n, VLEFluidMixtureCache* cache) {    \
    const double value = VLEFluidModel::stem##_##suffix##n(v, xi, n, cache);                              \
    return reportMissingSide(KORVELLA_PR_SIDE_##side, v, cache) ? -1.0 : value;                           \
  }
#define KORVELLA_PR_DEFINE_SAT_GETTER(suffix, word, stem, side, member, idx) \
  KORVELLA_PR_DEFINE_SAT_GETTER_##idx(suffix, stem, side)
#define KORVELLA_X(...) KORVELLA_PICK_pxi(KORVELLA_PR_DEFINE_SAT_GETTER, __VA_ARGS__)
KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X

void PRModel::computeVLEProperties_pTxi(double p, double T, const double*, VLEFluidMixtureCache* cache) {
  cache->state.p = p;
  cache->state.T = T;
  PRModelCache* c = prCacheOf(cache);
  c->beyondLine = 0;
  if (beyondMissingLine(T, &KorvellaFullState::T, cache)) {
    phasesBeyondMissingLine(T, "PRModel::computeVLEProperties_pTxi", cache);
    return;
  }
  if (phaseRecordsWithoutFlash(T <= cache->state_l_bubble.T, cache)) return;
  KorvellaFullState& l = cache->state_liq;
  KorvellaFullState& v = cache->state_vap;
  if (!flash(T, p, cache->state.xi, &cache->q, l.xi, v.xi, &l.d, &v.d, cache)) {
    VLEFluidMixtureCache_markFailed(cache);  // the flash said why
    return;
  }
  if (!splitIsStable("PRModel::computeVLEProperties_pTxi", cache)) return;
  cp_h_s_beta_kappa(p, T, l.xi, l.x, l.d, &c->eos_liq, &l.cp, &l.h, &l.s, &l.beta, &l.kappa);
  cp_h_s_beta_kappa(p, T, v.xi, v.x, v.d, &c->eos_vap, &v.cp, &v.h, &v.s, &v.beta, &v.kappa);
  l.T = v.T = T;
  l.p = v.p = p;
}

#define KORVELLA_X(pair, member)                                                                           \
  void PRModel::computeProperties_##pair(double p, double y, const double* xi, VLEFluidMixtureCache* cache) { \
    decideBeyondMissingLine(y, &KorvellaFullState::member, cache);                                          \
    VLEFluidModel::computeProperties_##pair(p, y, xi, cache);                                               \
  }
KORVELLA_X(pTxi, T)
KORVELLA_X(phxi, h)
KORVELLA_X(psxi, s)
KORVELLA_X(pdxi, d)
#undef KORVELLA_X

bool PRModel::twoPhaseTemperatureSearch(double p, double target, char kind, VLEFluidMixtureCache* cache) {
  const bool enthalpy = kind == 'h', density = kind == 'd';
  PRModelCache* c = prCacheOf(cache);
  PRModelCache* work = enthalpy || density ? c->enthalpyWork : c->entropyWork;
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& lb = cache->state_l_bubble;
  const KorvellaFullState& vd = cache->state_v_dew;
  const double Tb = lb.T, Td = vd.T;
  double T0 = st.T;
  if (!(T0 >= Tb && T0 <= Td)) T0 = 0.5 * (Tb + Td);
  InversionData data{p, Tb, Td, enthalpy ? target : -1e300, kind == 's' ? target : -1e300, 0, work, false,
                     density ? target : -1e300};
  loadComposition(cache, work);
  copyFlashStartData(cache, nc, &work->base);
  const double f0 = enthalpy  ? specificEnthalpyResiduum(&data, T0)
                    : density ? densityResiduum(&data, T0)
                              : specificEntropyResiduum(&data, T0);
  const double fb = target - (enthalpy ? lb.h : density ? lb.d : lb.s);
  const double fd = target - (enthalpy ? vd.h : density ? vd.d : vd.s);
  double T = T0;
  int code = 0;
  if (!data.flashFailed && f0 != 0.0) {
    korvella::numerics::BrentState last{};
    code = (enthalpy ? brentEnthalpyPR : density ? brentDensityPR : brentEntropyPR)
               ->zbrentStart(&data, T0, f0, Tb, fb, Td, fd, &T, cache->callbackFunctions, &last);
    // Beside a pure fluid the glide is a hair wide and h(T) so steep that the
    // solve's tolerance in T leaves q uncertain in its fifth digit; the secant
    // through the final bracket is exact where the residual is smooth.
    if (code == 0) T = korvella::numerics::brentSecantRoot(last);
  }
  if (code != 0 || data.flashFailed) {
    KORVELLA_ERROR(cache->callbackFunctions,
                   enthalpy  ? "PRModel::computeVLEProperties_phxi"
                   : density ? "PRModel::computeVLEProperties_pdxi"
                             : "PRModel::computeVLEProperties_psxi",
                   cache->mediumPointerID, "No two-phase temperature between %g K and %g K has %s=%g at p=%g Pa.\n",
                   Tb, Td, enthalpy ? "h" : density ? "d" : "s", target, p);
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  st.T = T;
  KorvellaFullState& l = cache->state_liq;
  KorvellaFullState& v = cache->state_vap;
  if (!flash(T, p, st.xi, &cache->q, l.xi, v.xi, &l.d, &v.d, cache, kDifferenceFlashTolerance)) {
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  cp_h_s_beta_kappa_derivatives(p, T, v.xi, v.x, v.d, &c->eos_vap, &v.cp, &v.h, &v.s, &v.beta, &v.kappa,
                                &v.drhodh_pxi, &v.drhodp_hxi, nullptr);
  cp_h_s_beta_kappa_derivatives(p, T, l.xi, l.x, l.d, &c->eos_liq, &l.cp, &l.h, &l.s, &l.beta, &l.kappa,
                                &l.drhodh_pxi, &l.drhodp_hxi, nullptr);
  l.T = v.T = T;
  l.p = v.p = p;
  // A split that jumps with T (a liquid that parts in two where the
  // equation's liquid lies far below a component's triple point) leaves the
  // solve converged at the jump, where no split has the target: the mixed
  // value of the phases found must be the target, to a share of 1e-6 of the
  // phases' difference.
  const double q = cache->q;
  const double vL = Korvella_calculateVolume(l.d), vV = Korvella_calculateVolume(v.d);
  const double mixed = enthalpy  ? (1.0 - q) * l.h + q * v.h
                       : density ? (1.0 - q) * vL + q * vV
                                 : (1.0 - q) * l.s + q * v.s;
  const double wanted = density ? Korvella_calculateVolume(target) : target;
  const double spread = enthalpy ? v.h - l.h : density ? vV - vL : v.s - l.s;
  if (!(std::fabs(mixed - wanted) <= kBalanceShare * std::fabs(spread))) {
    KORVELLA_ERROR(cache->callbackFunctions,
                   enthalpy  ? "PRModel::computeVLEProperties_phxi"
                   : density ? "PRModel::computeVLEProperties_pdxi"
                             : "PRModel::computeVLEProperties_psxi",
                   cache->mediumPointerID,
                   "No two-phase state at p=%g Pa has %s=%g: the split at T=%.10g K, where the search ended, "
                   "gives %g.\n",
                   p, enthalpy ? "h" : density ? "d" : "s", target, T, density ? 1.0 / mixed : mixed);
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  return splitIsStable(enthalpy  ? "PRModel::computeVLEProperties_phxi"
                       : density ? "PRModel::computeVLEProperties_pdxi"
                                 : "PRModel::computeVLEProperties_psxi",
                       cache);
}

void PRModel::computeVLEProperties_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) {
  cache->state.p = p;
  cache->state.h = h;
  prCacheOf(cache)->beyondLine = 0;
  if (beyondMissingLine(h, &KorvellaFullState::h, cache)) {
    if (!stateBeyondMissingLine(p, h, 'h', cache)) return;
  } else if (!phaseRecordsWithoutFlash(h <= cache->state_l_bubble.h, cache) &&
             !twoPhaseTemperatureSearch(p, h, 'h', cache)) {
    return;
  }
  if (cache->computeVLETransportProperties && !cache->skipVLE && !cache->computeFailed)
    computeVLETransportProperties_phxi(p, h, xi, cache);
}

void PRModel::computeVLEProperties_psxi(double p, double s, const double*, VLEFluidMixtureCache* cache) {
  cache->state.p = p;
  cache->state.s = s;
  prCacheOf(cache)->beyondLine = 0;
  if (beyondMissingLine(s, &KorvellaFullState::s, cache))
    stateBeyondMissingLine(p, s, 's', cache);
  else if (!phaseRecordsWithoutFlash(s <= cache->state_l_bubble.s, cache))
    twoPhaseTemperatureSearch(p, s, 's', cache);
}

// A mixture's bubble liquid and dew vapour at p lie at different
// temperatures: mixed by volume they do not give the two-phase state of a
// density, which the flash at the temperature that yields it does (as for h
// and s).
void PRModel::computeVLEProperties_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) {
  // Where one of the lines is missing the records stay the lines' states.
  PRModelCache* c = prCacheOf(cache);
  c->beyondLine = 0;
  if (beyondMissingLine(d, &KorvellaFullState::d, cache)) {
    cache->state.p = p;
    cache->state.d = d;
    stateBeyondMissingLine(p, d, 'd', cache);
    return;
  }
  if (nc == 1 || c->bubbleMissing || c->dewMissing) return VLEFluidModel::computeVLEProperties_pdxi(p, d, xi, cache);
  cache->state.p = p;
  cache->state.d = d;
  // The density falls from the bubble line to the dew line.
  if (!phaseRecordsWithoutFlash(d >= cache->state_l_bubble.d, cache)) twoPhaseTemperatureSearch(p, d, 'd', cache);
}

void PRModel::compute2PProperties_pdxi(double p, double d, const double*, VLEFluidMixtureCache* cache) {
  flashedTwoPhase(KORVELLA_MIX_pdxi, KORVELLA_FAILED_pdxi, p, d, cache);
}

// ---- two-phase main state -------------------------------------------------------------------

void PRModel::mixMixtureRecords(int pair, double in1, double in2, VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  const bool densityInput = pair == KORVELLA_MIX_dTxi;
  const double q = densityInput ? (in1 - l.d) * v.d / (in1 * (v.d - l.d)) : cache->q;
  cache->q = q;
  auto lin = [q](double a, double b) { return (1.0 - q) * a + q * b; };
  st.d = densityInput ? in1 : pair == KORVELLA_MIX_pdxi ? in2 : 1.0 / std::max(mixedVolume(q, l, v), 1e-12);
  st.h = pair == KORVELLA_MIX_phxi ? in2 : lin(l.h, v.h);
  st.s = pair == KORVELLA_MIX_psxi ? in2 : lin(l.s, v.s);
  st.cp = lin(l.cp, v.cp);
  st.T = densityInput || pair == KORVELLA_MIX_pTxi ? in2 : lin(l.T, v.T);
  st.p = densityInput ? lin(l.p, v.p) : in1;
  // Not computed for a two-phase mixture; cv too, so that none is left over
  // from an earlier state.
  st.cv = st.beta = st.kappa = st.w = st.gamma = st.drhodp_hxi = st.drhodh_pxi = -1.0;
  if (st.drhodxi_ph)
    for (int i = 0; i < nc; ++i) st.drhodxi_ph[i] = -1.0;
  zeroCounters(cache);
}

bool PRModel::twoPhaseDifferences(VLEFluidMixtureCache* cache) {
  PRModelCache* c = prCacheOf(cache);
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  const double p = st.p, T = st.T, q = cache->q;
  // Steps towards the middle of the dome, so that no perturbed state leaves it.
  double dT = 1e-7, dp = 1.0, dxi[PR_MAX_COMPONENTS];
  if (cache->state_v_dew.T - cache->state_l_bubble.T > 0.0) dT = -1e-7, dp = 1.0;
  for (int j = 0; j < nc; ++j) dxi[j] = v.xi[j] > l.xi[j] ? -1e-6 : 1e-6;
  if (q < 0.5) {
    dT = -dT, dp = -dp;
    for (int j = 0; j < nc; ++j) dxi[j] = -dxi[j];
  }
  // Each step must be small beside the way to the line it heads for (a
  // fall of p lifts the state towards the dew line by the phases' Clapeyron
  // slope dT/dp) and beside each fraction it moves. Beside a pure fluid they
  // are not: 1e-6 CO2 in nitrogen at 0.2 MPa splits within 1e-4 K of its
  // bubble point, which 1 Pa moves by 4e-5 K, and a step of 1e-6 doubles its
  // CO2; its derivatives came out as drho/dp = -0.61 s2/m2 where differences
  // of the density give 6e-5, and a speed of sound of 1e-5 m/s. There they
  // are not had.
  const double toBubble = T - cache->state_l_bubble.T, toDew = cache->state_v_dew.T - T;
  const double slope = std::fabs(T * (1.0 / v.d - 1.0 / l.d) / (v.h - l.h));
  bool resolved = (dT < 0.0 ? toBubble : toDew) >= 100.0 * std::fabs(dT) &&
                  (dp < 0.0 ? toDew : toBubble) >= 100.0 * slope * std::fabs(dp);
  for (int j = 0; j < nc - 1; ++j) {
    const double own = std::min(st.xi[j], st.xi[nc - 1]);
    if (own > 0.0 && own < 100.0 * std::fabs(dxi[j])) resolved = false;
    // A component that is absent (or the last one, which balances the step)
    // takes the step that adds it: a fraction below 0 has no flash (three
    // components with no argon failed at every split by (p, h) and (p, s)).
    if (st.xi[j] + dxi[j] < 0.0 || st.xi[nc - 1] - dxi[j] < 0.0) dxi[j] = -dxi[j];
    if (st.xi[j] + dxi[j] < 0.0 || st.xi[nc - 1] - dxi[j] < 0.0) resolved = false;
  }
  if (!resolved) {
    char text[200];
    compositionText(cache, text);
    KORVELLA_ERROR(cache->callbackFunctions, "PRModel::compute2PProperties_phxi", cache->mediumPointerID,
                   "No density derivatives, speed of sound or heat capacity ratio of the split at p=%g Pa, "
                   "T=%.10g K of xi={%s}: it lies too close to a saturation line or to a pure component for "
                   "differences.\n",
                   p, T, text);
    return true;  // the mixed state itself stands; the derivatives stay -1
  }
  // The last component balances every raise, so its own difference is zero
  // and needs no flash.
  PRModelCache* subs[PR_MAX_COMPONENTS + 1];
  int n = 0;
  subs[n++] = c->temperatureDerivativeCache;
  subs[n++] = c->pressureDerivativeCache;
  for (int j = 0; j < nc - 1; ++j) subs[n++] = c->compositionDerivativeCaches[j];
  // Every flash starts from the object's split: a perturbed state lies next
  // to it, and the result does not depend on what the object computed before.
  for (int k = 0; k < n; ++k) {
    VLEFluidMixtureCache& s = subs[k]->base;
    copyFlashStartData(cache, nc, &s);
    for (int i = 0; i < nc; ++i) {
      s.state_liq.xi[i] = l.xi[i];
      s.state_vap.xi[i] = v.xi[i];
    }
    s.state_liq.d = l.d;
    s.state_vap.d = v.d;
    s.state_liq.T = l.T;
    s.state_vap.T = v.T;
    s.q = q;
  }
  double xi[PR_MAX_COMPONENTS];
  for (int i = 0; i < nc; ++i) xi[i] = st.xi[i];
  bool ok = rho_h_pTxi(p, T + dT, xi, &subs[0]->base, kDifferenceFlashTolerance) &&
            rho_h_pTxi(p + dp, T, xi, &subs[1]->base, kDifferenceFlashTolerance);
  for (int j = 0; ok && j < nc - 1; ++j) {
    xi[j] += dxi[j];
    ok = rho_h_pTxi(p, T, xi, &subs[2 + j]->base, kDifferenceFlashTolerance);
    xi[j] -= dxi[j];
  }
  if (!ok) {
    VLEFluidMixtureCache_markFailed(cache);  // the flash said why
    return false;
  }
  // Against the state's own flashed d and h, not the input h: both sides of
  // each difference then carry the same rounding.
  const double d = st.d, h = (1.0 - q) * l.h + q * v.h;
  const KorvellaFullState& sT = subs[0]->base.state;
  const KorvellaFullState& sp = subs[1]->base.state;
  const double drhodT = (sT.d - d) / dT, dhdT = (sT.h - h) / dT;
  const double drhodp = (sp.d - d) / dp, dhdp = (sp.h - h) / dp;
  st.drhodp_hxi = drhodp - dhdp * drhodT / dhdT;
  st.drhodh_pxi = drhodT / dhdT;
  if (st.drhodxi_ph) {
    for (int j = 0; j < nc - 1; ++j) {
      const KorvellaFullState& sj = subs[2 + j]->base.state;
      st.drhodxi_ph[j] = (sj.d - d) / dxi[j] - (sj.h - h) / dxi[j] * drhodT / dhdT;
    }
    st.drhodxi_ph[nc - 1] = 0.0;
  }
  st.cv = st.beta = st.kappa = -1.0;
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(speedOfSoundModel, cache);
  // The old form needs the mixture's kappa, which is not computed here.
  st.gamma = useOldTwoPhaseGamma ? -1.0 : (1.0 - q) * heatCapacityRatio(l) + q * heatCapacityRatio(v);
  return true;
}

// A pair whose VLE step flashed at the state's temperature: the phase
// records mixed, with the derivatives from differences.
void PRModel::flashedTwoPhase(int mix, int pair, double in1, double in2, VLEFluidMixtureCache* cache) {
  prCacheOf(cache)->statePair = pair;
  if (splitsLikeAPureFluid(nc, cache)) {
    Korvella_mixTwoPhaseStates(mix, in1, in2, speedOfSoundModel, useOldTwoPhaseGamma != 0, cache);
    zeroCounters(cache);
    return;
  }
  mixMixtureRecords(mix, in1, in2, cache);
  twoPhaseDifferences(cache);
}

void PRModel::compute2PProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  flashedTwoPhase(KORVELLA_MIX_phxi, KORVELLA_FAILED_phxi, p, h, cache);
}

#define KORVELLA_X(pair)                                                                                    \
  void PRModel::compute2PProperties_##pair(double in1, double in2, const double*, VLEFluidMixtureCache* cache) { \
    prCacheOf(cache)->statePair = KORVELLA_FAILED_##pair;                                                  \
    if (splitsLikeAPureFluid(nc, cache)) {                                                                  \
      Korvella_mixTwoPhaseStates(KORVELLA_MIX_##pair, in1, in2, speedOfSoundModel, useOldTwoPhaseGamma != 0, \
                                 cache);                                                                    \
      zeroCounters(cache);                                                                                  \
      return;                                                                                               \
    }                                                                                                       \
    mixMixtureRecords(KORVELLA_MIX_##pair, in1, in2, cache);                                                \
  }
KORVELLA_X(dTxi)
KORVELLA_X(pTxi)
KORVELLA_X(psxi)
#undef KORVELLA_X

}  // namespace Korvella
