// Base versions of the compute steps: what a model inherits unless it computes
// the step itself.
#include <cmath>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/core/vlefluid_model.h"

namespace Korvella {

namespace {

// One-phase density derivatives from a state's cp, beta and kappa.
void phaseDensityDerivatives(KorvellaFullState& s) {
  // Follows from drho = rho\*kappa\*dp - rho\*beta\*dT with (dT/dp) at constant h equal to
  // (T\*beta - 1)/(rho\*cp). d, T, cp, beta and kappa must be filled in first, and cp must not be
  // zero.
  s.drhodp_hxi = s.d * s.kappa - s.beta * (s.T * s.beta - 1.0) / s.cp;
  s.drhodh_pxi = -s.d * s.beta / s.cp;
}

// Uses cp/cv = kappa / kappa_s, where the isentropic compressibility kappa_s is (d\*drhodp_hxi +
// drhodh_pxi)/d^2. It reads the two density derivatives from the state, so they must be computed
// before the call.
double heatCapacityRatioOf(const KorvellaFullState& s) {
  return s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi);
}

}  // namespace

// Does nothing by default: whatever the cache already holds for this point stays as it was.
void VLEFluidModel::computeCricondentherm_xi(const double*, VLEFluidMixtureCache*) {}
void VLEFluidModel::computeCricondenbar_xi(const double*, VLEFluidMixtureCache*) {}

// Without a saturation computation no state is ever two-phase.
void VLEFluidModel::computeSaturationProperties_pxi(double, const double*,
                                                    VLEFluidMixtureCache* cache) {
  // T and cv are left out on purpose of this list, so a temperature already in these records
  // survives. With the same invalid value in both records, a strict test such as bubble.s < s <
  // dew.s cannot hold, which is what keeps every state one-phase.
  for (KorvellaFullState* s : {&cache->state_l_bubble, &cache->state_v_dew})
    s->d = s->h = s->p = s->s = s->cp = s->beta = s->kappa = KORVELLA_INVALID;
  // Only the transport values are reset here, because computeVLEProperties_dTxi fills the phase
  // records from the two saturated states afterwards.
  for (KorvellaFullState* s : {&cache->state_liq, &cache->state_vap})
    s->eta = s->lambda = KORVELLA_INVALID;
}
void VLEFluidModel::computeSaturationProperties_Txi(double T, const double* xi,
                                                    VLEFluidMixtureCache* cache) {
  // The qualified name calls the base version even when a model overrides the pressure step. T
  // lands in the pressure slot, which is harmless because the base version reads neither p nor xi.
  VLEFluidModel::computeSaturationProperties_pxi(T, xi, cache);
}
// Only a pair whose equilibrium depends on p and T has a saturation there;
// for any other medium its temperatures are no more computed than the rest.
void VLEFluidModel::computeSaturationProperties_pT(double p, double, VLEFluidMixtureCache* cache) {
  // The null composition is acceptable only because the qualified call reaches the base version,
  // which ignores it; an override is not reached from here.
  VLEFluidModel::computeSaturationProperties_pxi(p, nullptr, cache);
  cache->state_l_bubble.T = cache->state_v_dew.T = KORVELLA_INVALID;
}

// Goes further than the base saturation steps: it also invalidates T and cv, so nothing from an
// earlier temperature remains in the saturated states.
void VLEFluidModel::markNoSaturation_T(VLEFluidMixtureCache* cache) {
  for (KorvellaFullState* s : {&cache->state_l_bubble, &cache->state_v_dew})
    s->T = s->d = s->h = s->p = s->s = s->cp = s->cv = s->beta = s->kappa = KORVELLA_INVALID;
  cache->state_liq.eta = cache->state_liq.lambda = KORVELLA_INVALID;
  cache->state_vap.eta = cache->state_vap.lambda = KORVELLA_INVALID;
}

// Passes sigma through unchanged in every case; the only effect is the message. A correlation
// signals that it is absent by returning exactly -1.
double VLEFluidModel::surfaceTensionFor(double sigma, VLEFluidMixtureCache* cache,
                                        const char* function) {
  // Stays silent when the value is real, when surface tension was not asked for, or when this
  // cache has already reported it, so a loop over many states gives one message rather than one
  // per state.
  if (sigma != -1 || !cache->computeSurfaceTension || cache->surfaceTensionReported) return sigma;
  cache->surfaceTensionReported = 1;
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "The fluid has no surface-tension correlation: its surface tension is -1.\n");
  return sigma;
}

void VLEFluidModel::computeVLEProperties_dTxi(double, double, const double*,
                                              VLEFluidMixtureCache* cache) {
  // The saturated states are the source and the phase records the copies that the mixing step
  // reads, so the saturation step must have run for this state before.
  KorvellaFullState_copyPhaseValues(&cache->state_liq, &cache->state_l_bubble);
  KorvellaFullState_copyPhaseValues(&cache->state_vap, &cache->state_v_dew);
  // These phase derivatives feed the newer gamma in Korvella_mixTwoPhaseStates, which averages the
  // ratios of the two phases. The old gamma reads only the mixture's own derivatives, so the work
  // is skipped for it.
  if (!useOldTwoPhaseGamma) {
    phaseDensityDerivatives(cache->state_liq);
    phaseDensityDerivatives(cache->state_vap);
  }
}

// One dTxi override serves every pair.
#define KORVELLA_X(pair)                                                                \
  void VLEFluidModel::computeVLEProperties_##pair(double in1, double in2, const double* xi, \
                                                  VLEFluidMixtureCache* cache) {       \
    computeVLEProperties_dTxi(in1, in2, xi, cache);                                     \
  }
// The inputs are passed on in the order of the pair, so for phxi the slots named d and T carry p
// and h. The base step ignores both and works from the saturated states alone.
KORVELLA_X(phxi)
KORVELLA_X(psxi)
KORVELLA_X(pTxi)
KORVELLA_X(Thxi)
KORVELLA_X(Tsxi)
KORVELLA_X(pdxi)
#undef KORVELLA_X

#define KORVELLA_X(pair)                                                                \
  void VLEFluidModel::computeVLEAdditionalProperties_##pair(double, double, const double*, \
                                                            VLEFluidMixtureCache* cache) { \
    KorvellaFullState& l = cache->state_liq;                                            \
    KorvellaFullState& v = cache->state_vap;                                            \
    const KorvellaFullState& b = cache->state_l_bubble;                                 \
    const KorvellaFullState& w = cache->state_v_dew;                                    \
    l.drhodp_hxi = b.d * b.kappa - b.beta * (b.T * b.beta - 1.0) / b.cp;                \
    l.drhodh_pxi = -b.d * b.beta / b.cp;                                                \
    v.drhodp_hxi = w.d * w.kappa - w.beta * (w.T * w.beta - 1.0) / w.cp;                \
    v.drhodh_pxi = -w.d * w.beta / w.cp;                                                \
  }                                                                                     \
  void VLEFluidModel::computeVLETransportProperties_##pair(double, double, const double*, \
                                                           VLEFluidMixtureCache*) {}
KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X

void VLEFluidModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  // Viscosity, conductivity and the values derived from them are overwritten rather than left
  // alone, so results of an earlier state in the same cache cannot be taken for those of this one.
  cache->state.eta = cache->state.lambda = KORVELLA_INVALID;
  cache->nu = cache->Pr = cache->sigma = KORVELLA_INVALID;
  VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_TRANSPORT,
                                  "VLEFluidModel::computeTransportProperties");
}

// Relies on cache->twoPhase having been settled for the current state beforehand; a stale flag
// would send the state down the wrong branch.
#define KORVELLA_X(pair)                                                                   \
  void VLEFluidModel::computeProperties_##pair(double in1, double in2, const double* xi,   \
                                               VLEFluidMixtureCache* cache) {              \
    if (cache->twoPhase)                                                                   \
      compute2PProperties_##pair(in1, in2, xi, cache);                                     \
    else                                                                                   \
      compute1PProperties_##pair(in1, in2, xi, cache);                                     \
  }
// Tsxi is absent from this list because its version below decides the phase itself instead of
// trusting the flag.
KORVELLA_X(dTxi)
KORVELLA_X(phxi)
KORVELLA_X(psxi)
KORVELLA_X(pTxi)
KORVELLA_X(Thxi)
KORVELLA_X(pdxi)
#undef KORVELLA_X

void VLEFluidModel::computeProperties_Tsxi(double T, double s, const double* xi,
                                           VLEFluidMixtureCache* cache) {
  // Both comparisons are strict, so a state exactly on a saturation line counts as one-phase. With
  // bubble.s = 1000 and dew.s = 2000, s = 1500 is two-phase while s = 1000 and s = 2000 are not.
  // Invalid saturation values or skipVLE also lead to the one-phase branch.
  if (!cache->skipVLE && cache->state_l_bubble.s < s && s < cache->state_v_dew.s) {
    cache->twoPhase = 1;
    compute2PProperties_Tsxi(T, s, xi, cache);
  } else {
    cache->twoPhase = 0;
    compute1PProperties_Tsxi(T, s, xi, cache);
  }
}

// Common end of the one-phase steps a model does not supply: it clears the results, reports the
// pair by name and marks the cache failed, so the caller does not read values of the previous
// state.
void VLEFluidModel::notImplemented(const char* pair, VLEFluidMixtureCache* cache) {
  KorvellaFullState& s = cache->state;
  s.d = s.h = s.p = s.s = s.T = s.cp = s.cv = s.beta = s.kappa = s.w = KORVELLA_INVALID;
  s.drhodp_hxi = s.drhodh_pxi = KORVELLA_INVALID;
  // The array may be absent, and it holds nc - 1 entries because the last mass fraction follows
  // from the others.
  if (cache->nc > 1 && s.drhodxi_ph)
    for (int i = 0; i < cache->nc - 1; ++i) s.drhodxi_ph[i] = KORVELLA_INVALID;
  // The fixed prefix has 35 characters and a pair name 4, so 64 bytes leave ample room; a longer
  // pair name would be cut by snprintf, not overrun the buffer.
  char function[64];
  std::snprintf(function, sizeof function, "VLEFluidModel::compute1PProperties_%s", pair);
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID,
                 "Input choice %s is not implemented yet\n", pair);
  VLEFluidMixtureCache_markFailed(cache);
}

#define KORVELLA_X(pair)                                                                    \
  void VLEFluidModel::compute1PProperties_##pair(double, double, const double*,             \
                                                 VLEFluidMixtureCache* cache) {             \
    notImplemented(#pair, cache);                                                           \
  }
// A model reaches these bodies only for a pair it does not override, so supplying the override is
// all that is needed to support that pair.
KORVELLA_X(dTxi)
KORVELLA_X(phxi)
KORVELLA_X(psxi)
KORVELLA_X(pTxi)
#undef KORVELLA_X

#define KORVELLA_X(pair)                                                                    \
  void VLEFluidModel::compute2PProperties_##pair(double in1, double in2, const double*,     \
                                                 VLEFluidMixtureCache* cache) {             \
    mixTwoPhase(KORVELLA_MIX_##pair, in1, in2, cache);                                               \
  }
KORVELLA_X(phxi)
KORVELLA_X(psxi)
KORVELLA_X(pTxi)
KORVELLA_X(pdxi)
#undef KORVELLA_X

// Where a mixture's saturated states at T lie at two pressures, a state
// between them is no mix of the two: its two-phase states at T are solved for
// p through the (p, T) set step, as its one-phase ones are (so are those of a
// table of one). A medium of one component with two lines (a pseudo-pure
// blend, or a table of one) has its two-phase states at T in its glide.
#define KORVELLA_X(pair, input)                                                             \
  void VLEFluidModel::compute2PProperties_##pair(double T, double y, const double* xi,      \
                                                 VLEFluidMixtureCache* cache) {             \
    if (statesOfTBySearch(cache) && cache->state_l_bubble.p != cache->state_v_dew.p)       \
      compute1PProperties_##pair(T, y, xi, cache);                                          \
    else if (!twoPhaseInGlide(KORVELLA_MIX_##pair, GlideInput::input, y, T, T, y, xi, cache)) \
      mixTwoPhase(KORVELLA_MIX_##pair, T, y, cache);                                        \
  }
KORVELLA_X(Thxi, enthalpy)
KORVELLA_X(Tsxi, entropy)
#undef KORVELLA_X

void VLEFluidModel::compute2PProperties_dTxi(double d, double T, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  // The order of the three ways matters: a model with its own flash takes precedence, then a
  // solution inside the glide, and the plain lever rule serves only when neither applies.
  if (twoPhaseFlash()) return computeFlashedState_dTxi(d, T, xi, cache);
  // Specific volume is handed over instead of density because volume, unlike density, mixes
  // linearly in the quality. A false result means the glide did not handle the state, and the
  // mixing step takes over.
  if (!twoPhaseInGlide(KORVELLA_MIX_dTxi, GlideInput::volume, 1.0 / d, T, d, T, xi, cache))
    mixTwoPhase(KORVELLA_MIX_dTxi, d, T, cache);
}

// Needs state_liq and state_vap filled for this state, since the mixing reads them and not the
// saturated records.
void VLEFluidModel::mixTwoPhase(int pair, double in1, double in2, VLEFluidMixtureCache* cache) {
  Korvella_mixTwoPhaseStates(pair, in1, in2, speedOfSoundModel, useOldTwoPhaseGamma != 0, cache);
  // Mixing is closed-form and counts nothing, so counters left by an earlier computation in this
  // cache are cleared.
  for (int i = 0; i < cache->nPerformanceCounters; ++i) cache->performanceCounters[i] = 0;
}

}  // namespace Korvella

// Short form of the mixing for (p, h): it sets only p, h, s, T, d and q, leaving heat capacities,
// derivatives and speed of sound in the cache untouched.
void Korvella_mixTwoPhaseRecord_phxi(double p, double h, const KorvellaFullState& l,
                                     const KorvellaFullState& v, VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  // With l.h = 200, v.h = 2700 and h = 700, q is 500/2500 = 0.2. The result is not clamped, so an
  // h outside the two phases extrapolates, and the phases must differ in enthalpy.
  const double q = (h - l.h) / (v.h - l.h);
  st.p = p;
  st.h = h;
  st.s = Gb_linearInterpolation(q, l.s, v.s);
  st.T = Gb_linearInterpolation(q, l.T, v.T);
  // Volumes, not densities, are averaged by mass. For densities 1000 and 10 and q = 0.2, nu =
  // 0.8\*0.001 + 0.2\*0.1 = 0.0208, so d is about 48; averaging the densities would give 802.
  const double nu =
      Gb_linearInterpolation(q, Korvella_calculateVolume(l.d), Korvella_calculateVolume(v.d));
  // The floor also catches a zero or negative volume from an extrapolated q, which gives a huge
  // finite density instead of a division by zero or a negative value.
  st.d = nu < 1e-12 ? 1e12 : 1.0 / nu;
  cache->q = q;
}

// Works in stages that build on each other: quality from the input that fixes it, linear mixing of
// the remaining variables, then derivatives along the saturation line, and last speed of sound and
// gamma, which need those results.
void Korvella_mixTwoPhaseStates(int pair, double in1, double in2, int speedOfSoundModel,
                                bool useOldTwoPhaseGamma, VLEFluidMixtureCache* cache) {
  using Korvella::heatCapacityRatioOf;
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  auto lin = [](double q, double a, double b) { return Gb_linearInterpolation(q, a, b); };
  using M = double KorvellaFullState::*;
  // Inputs in their order and the variable the quality follows from.
  struct MixRule {
    M first, second, quality;
  };
  // The rows are indexed by the KORVELLA_MIX_ value of the pair, so their order must match those
  // constants; nothing checks the index.
  static const MixRule rules[] = {
      {&KorvellaFullState::d, &KorvellaFullState::T, &KorvellaFullState::d},  // dTxi
      {&KorvellaFullState::p, &KorvellaFullState::h, &KorvellaFullState::h},  // phxi
      {&KorvellaFullState::p, &KorvellaFullState::s, &KorvellaFullState::s},  // psxi
      {&KorvellaFullState::p, &KorvellaFullState::T, &KorvellaFullState::T},  // pTxi
      {&KorvellaFullState::T, &KorvellaFullState::h, &KorvellaFullState::h},  // Thxi
      {&KorvellaFullState::T, &KorvellaFullState::s, &KorvellaFullState::s},  // Tsxi
      {&KorvellaFullState::p, &KorvellaFullState::d, &KorvellaFullState::d},  // pdxi
  };
  const MixRule& rule = rules[pair];
  // The inputs are stored as given and skipped by the mixing loop below, so they come back exactly
  // instead of with rounding from the interpolation.
  st.*rule.first = in1;
  st.*rule.second = in2;
  const bool densityInput = rule.quality == &KorvellaFullState::d;
  double q;
  // The density form is the lever rule in specific volume, multiplied out: l.d = 1000, v.d = 10
  // and d = 50 give q = (-950\*10)/(50\*-990), about 0.192. In the other form the phases must
  // differ in the chosen variable, so pTxi needs a temperature difference between them.
  if (densityInput)
    q = (st.d - l.d) * v.d / (st.d * (v.d - l.d));
  else
    q = (st.*rule.quality - l.*rule.quality) / (v.*rule.quality - l.*rule.quality);
  // Density is missing from this list because it must not be interpolated directly; it follows
  // from the mixed volume below.
  for (M member : {&KorvellaFullState::h, &KorvellaFullState::p, &KorvellaFullState::s,
                   &KorvellaFullState::T})
    if (member != rule.first && member != rule.second) st.*member = lin(q, l.*member, v.*member);
  double nu;
  // A given density is only inverted, so st.d keeps the caller's value; otherwise d comes from the
  // mixed volume under the same floor as in Korvella_mixTwoPhaseRecord_phxi.
  if (densityInput) {
    nu = Korvella_calculateVolume(st.d);
  } else {
    nu = lin(q, Korvella_calculateVolume(l.d), Korvella_calculateVolume(v.d));
    st.d = nu < 1e-12 ? 1e12 : 1.0 / nu;
  }
  cache->q = q;
  // This is the mass-weighted mean of the phase values, not the derivative of h by T, which is
  // unbounded where both phases boil at one temperature.
  st.cp = lin(q, l.cp, v.cp);

  const double T = st.T, p = st.p, h = st.h;
  const double vl = 1.0 / l.d, vv = 1.0 / v.d, dv = vv - vl, dh = v.h - l.h;
  // By the Clausius-Clapeyron relation tau is dT/dp along the saturation line. It assumes that
  // both phases share p and T, and dh must not be zero, so the phases have to be distinct.
  const double tau = T * dv / dh;
  // Names ending in 1 are derivatives by p along the saturation line: enthalpy changes by (1 -
  // beta\*T)\*v + cp\*tau, volume by v\*(beta\*tau - kappa).
  const double hl1 = (1.0 - l.beta * l.T) * vl + l.cp * tau;
  const double hv1 = (1.0 - v.beta * v.T) * vv + v.cp * tau;
  const double vl1 = vl * (l.beta * tau - l.kappa);
  const double vv1 = vv * (v.beta * tau - v.kappa);
  // Change of quality with p at constant h, from differentiating q = (h - l.h)/dh while both
  // saturated enthalpies move. Inserted into the mixed volume it gives drhodp_hxi, with -1/nu^2
  // turning a volume change into a density change.
  const double qp = -(hl1 * dh + (h - l.h) * (hv1 - hl1)) / (dh * dh);
  st.drhodp_hxi = -(qp * dv + vl1 + q * (vv1 - vl1)) / (nu * nu);
  st.drhodh_pxi = -dv / (dh * nu * nu);
  const double du = (v.h - p * vv) - (l.h - p * vl);
  // Dividing by tau turns derivatives by p into derivatives by T. cv is then the change of the
  // mixed internal energy with T, where qT is the shift in quality that keeps the total volume
  // constant.
  const double ul1 = (hl1 - vl - p * vl1) / tau, uv1 = (hv1 - vv - p * vv1) / tau;
  const double qT = -(vl1 + q * (vv1 - vl1)) / (tau * dv);
  st.cv = du * qT + ul1 + q * (uv1 - ul1);
  // kappa is averaged through its reciprocal, weighted by the volume of each phase, and beta is
  // the mixed kappa times the mass-weighted beta/kappa. At q = 0 both reduce to the liquid's own
  // values. Neither phase may have a zero kappa.
  const double W = vl / l.kappa + q * (vv / v.kappa - vl / l.kappa);
  st.kappa = nu / W;
  st.beta = nu * (l.beta / l.kappa + q * (v.beta / v.kappa - l.beta / l.kappa)) / W;

  // Receives only the model choice and the cache, so the mixed values and q have to be stored
  // before this call.
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(speedOfSoundModel, cache);
  // The old form takes the ratio from the mixture's kappa and derivatives set above; the other
  // needs drhodp_hxi and drhodh_pxi of both phases, which computeVLEProperties_dTxi fills under
  // the same setting.
  if (useOldTwoPhaseGamma)
    st.gamma = heatCapacityRatioOf(st);
  else
    st.gamma = lin(q, heatCapacityRatioOf(l), heatCapacityRatioOf(v));
  if (cache->nc > 1 && st.drhodxi_ph)
    for (int i = 0; i < cache->nc - 1; ++i) st.drhodxi_ph[i] = KORVELLA_INVALID;
}

namespace Korvella {

void VLEFluidModel::computeVLEProperties_pqxi(double p, double q, const double* xi,
                                              VLEFluidMixtureCache* cache) {
  // With several components the phases differ in composition, so the straight line in enthalpy
  // used below does not give the state at quality q.
  if (nc != 1) {
    cache->state.h = cache->q = KORVELLA_INVALID;
    KORVELLA_ERROR(cache->callbackFunctions, "VLEFluidModel::computeVLEProperties_pqxi",
                   cache->mediumPointerID,
                   "computeVLEProperties_pqxi not implemented for this mixture");
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  // Only the saturated states at p are wanted here and h is not known yet, so -1.0 merely fills
  // its place.
  setVLE_phxi(p, -1.0, xi, cache);
  const double h = Gb_linearInterpolation(q, cache->state_liq.h, cache->state_vap.h);
  setState_phxi(p, h, xi, cache);
  // Written last because the state step settles a quality of its own; this way the caller gets
  // back exactly the q that was asked for.
  cache->q = q;
}

// A medium of one component with two lines: the state of T and quality q
// is the (p, h) state of that quality at the pressure in the glide where T
// gives q; the (T, s) step that follows finds it again from its entropy. The
// lever rule's density at T would be no state of the medium, and the
// quality written over it not its own.
void VLEFluidModel::computeVLEProperties_Tqxi(double T, double q, const double* xi,
                                              VLEFluidMixtureCache* cache) {
  // A medium with flashes finds its state of T and q in the state step.
  if (q > 0.0 && q < 1.0 && twoPhaseFlash() && T < cache->state_cct.T) {
    cache->q = q;
    return;
  }
  // Only a quality strictly between 0 and 1 needs the search in the glide. At 0 or 1 the density
  // formula below yields that of the saturated liquid or vapour itself.
  if (q > 0.0 && q < 1.0 && glideAt(T, cache)) {
    double p;
    // q is stored only on success, and the return follows either way, so a failed search never
    // falls back to the lever rule.
    if (phasesInGlideOrFail("VLEFluidModel::computeVLEProperties_Tqxi", GlideInput::quality, q,
                            T, xi, cache, &p))
      cache->q = q;
    return;
  }
  // Tested after the flash and glide branches, so a mixture with flashes is served by the first of
  // them; one that neither branch takes, for instance at q = 0 or q = 1, ends here as a failure.
  if (nc != 1) {
    cache->state.h = cache->q = KORVELLA_INVALID;
    KORVELLA_ERROR(cache->callbackFunctions, "VLEFluidModel::computeVLEProperties_Tqxi",
                   cache->mediumPointerID,
                   "computeVLEProperties_Tqxi not implemented for this mixture");
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  setVLE_dTxi(-1.0, T, xi, cache);
  // Mixes volumes by mass: densities of 1000 and 10 with q = 0.2 give 1/(0.0008 + 0.02), about 48.
  // The -1.0 above stood in for this density, which needs the saturated states first.
  const double d = 1.0 / ((1.0 - q) / cache->state_liq.d + q / cache->state_vap.d);
  setState_dTxi(d, T, xi, cache);
  cache->q = q;
}

}  // namespace Korvella

// Sends the message on every call; it records the kind but does not test whether it was recorded
// before. It does not mark the cache failed, since a lack concerns some values and not the state.
void VLEFluidMixtureCache_sayLack(VLEFluidMixtureCache* cache, KorvellaLastingLack kind,
                                  const char* function) {
  // Kinds are collected by OR in one field, so each must have a bit of its own.
  cache->lacksReported |= kind;
  const char* why = "";
  // A new kind needs its own case here, or its message goes out without a reason.
  switch (kind) {
    case KORVELLA_LACK_TRANSPORT:
      why = "The medium's model has no transport correlations: its viscosity, conductivity, "
            "kinematic viscosity and Prandtl number are -1.\n";
      break;
    case KORVELLA_LACK_TWO_PHASE_TRANSPORT:
      why = "Two-phase states have no viscosity, conductivity, kinematic viscosity or Prandtl "
            "number unless the object mixes them from the phases (flag 2): they are -1.\n";
      break;
    case KORVELLA_LACK_DRHODXI:
      why = "The object was made without the density derivatives by the mass fractions "
            "(flag 16): they are -1.\n";
      break;
    case KORVELLA_LACK_SATURATION_WORK:
      why = "The object was made without saturation work (flag 8): its saturation values, its "
            "phase and, below the critical point, its quality are -1.\n";
      break;
    case KORVELLA_LACK_MELTING:
      why = "The medium's model has no melting line: its melting pressure is -1.\n";
      break;
    case KORVELLA_LACK_SUBLIMATION:
      why = "The medium's model has no sublimation line: its sublimation pressure is -1.\n";
      break;
    case KORVELLA_LACK_SATURATION_T:
      why = "The medium's model has no saturation states at a given temperature: they are -1.\n";
      break;
    case KORVELLA_LACK_DEW_LINE:
      why = "The medium's model has no dew line below its critical pressure: its dew states "
            "there, and the vapour of a state it does not split, are -1.\n";
      break;
    case KORVELLA_LACK_SPEED_OF_SOUND:
      why = "The medium's model takes a liquid part's density and enthalpy as functions of "
            "temperature alone: at some states its density derivatives give no positive square, "
            "or it forms no speed of sound at all, and there it has no speed of sound or "
            "heat-capacity ratio (-1) while the rest of the state stands.\n";
      break;
    case KORVELLA_LACK_INCIPIENT_VAPOUR:
      why = "The medium's model gives no vapour formed at its bubble point: that vapour's "
            "density and composition are -1.\n";
      break;
    case KORVELLA_LACK_LIQUID_EXPANSION:
      why = "The liquid of the medium's two-phase split has no expansion coefficient or "
            "compressibility of its own: they are -1.\n";
      break;
    case KORVELLA_LACK_ISOCHORIC_HEAT:
      why = "The medium's model takes its oil's density as a function of temperature alone: "
            "with much oil the liquid's expansion and compressibility leave no positive "
            "isochoric heat capacity, and there it is -1 while the rest of the state stands.\n";
      break;
  }
  // The text goes through "%s" so that a percent sign in a reason could not be read as a format
  // directive.
  KORVELLA_ERROR(cache->callbackFunctions, function, cache->mediumPointerID, "%s", why);
}
