// RefpropModel: two-phase states formed from the liquid and vapour states of
// the VLE step, with heat capacity, compressibilities and density derivatives
// from the slopes of the saturation lines, and for mixtures at (p,h) the
// density derivatives as difference quotients.
#include <cmath>

#include "foundation/globals.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/external/refprop_model.h"

namespace Korvella {

namespace {

// The values index kRules, so both lists must keep the same order.
enum TwoPhasePair { TP_dT, TP_pd, TP_ps, TP_Ts, TP_pT, TP_Th, TP_ph };

using Member = double KorvellaFullState::*;

struct TwoPhaseRule {
  Member first, second;  // the stored inputs
  Member quality;        // the variable the quality follows from
  bool refreshAlways;    // the first refresh runs also with interpolation on
};

constexpr TwoPhaseRule kRules[] = {
    {&KorvellaFullState::d, &KorvellaFullState::T, &KorvellaFullState::d, true},   // dT
    {&KorvellaFullState::p, &KorvellaFullState::d, &KorvellaFullState::d, false},  // pd
    {&KorvellaFullState::p, &KorvellaFullState::s, &KorvellaFullState::s, false},  // ps
    {&KorvellaFullState::T, &KorvellaFullState::s, &KorvellaFullState::s, false},  // Ts
    {&KorvellaFullState::p, &KorvellaFullState::T, &KorvellaFullState::T, false},  // pT
    {&KorvellaFullState::T, &KorvellaFullState::h, &KorvellaFullState::h, false},  // Th
    {&KorvellaFullState::p, &KorvellaFullState::h, &KorvellaFullState::h, false},  // ph
};

// Equals cp/cv. kappa * d is the density slope at constant temperature, and drhodp_hxi +
// drhodh_pxi / d is the one at constant entropy; their ratio is the ratio of the heat capacities.
double heatCapacityRatio(const KorvellaFullState& s) {
  return s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi);
}

constexpr double kEnthalpyStep = 5;   // J/kg
constexpr double kPressureStep = 5;   // Pa
constexpr double kCompositionStep = 0.0001;

// The density of a cache after its VLE step: mixed from its phases, or the
// saturated phase's when the state lies outside the two-phase region; -1
// when the step failed.
double densityAfterVLE(VLEFluidMixtureCache* c, double h) {
  if (c->failedStep != KORVELLA_FAILED_NONE || c->state_liq.d == KORVELLA_INVALID) return KORVELLA_INVALID;
  double q = c->q;
  // Outside the two-phase region the enthalpy decides the side: below the bubble point the liquid
  // density counts alone, otherwise the vapour density.
  if (!c->twoPhase) q = h < c->state_l_bubble.h ? 0 : 1;
  // Volumes are mixed, not densities: 1000 and 10 kg/m3 at q = 0.5 give 0.0505 m3/kg, or about
  // 19.8 kg/m3. The result is also written to the state of the cache.
  const double v = (1 - q) * std::fmax(1e-12, 1 / c->state_liq.d) + q * std::fmax(1e-12, 1 / c->state_vap.d);
  c->state.d = v < 1e-12 ? 1e12 : 1 / v;
  return c->state.d;
}

// An invalid density on either side makes the whole quotient invalid, so the marker never enters
// the arithmetic.
double quotient(double a, double b, double step) {
  if (a == KORVELLA_INVALID || b == KORVELLA_INVALID) return KORVELLA_INVALID;
  return (a - b) / step;
}

}  // namespace

// Forms the mixed state from state_liq and state_vap, which the VLE step must have filled. refresh
// repeats that step for the same pair of inputs. The rule for the pair tells which members are
// inputs and which one gives the quality.
template <class Refresh>
void RefpropModel::twoPhaseStep(int pair, double a, double b, const double* xi,
                                VLEFluidMixtureCache* cache, Refresh refresh) {
  const TwoPhaseRule& rule = kRules[pair];
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  if (!checkCurrentMedium(cache)) return VLEFluidMixtureCache_markFailed(cache);
  // A mixture of fixed composition: the cache treats it as one substance while the model has
  // several components.
  const bool fixedMixture = cache->nc == 1 && nc > 1;
  if (fixedMixture && modelReady && (!interpolateTwoPhaseProperties || rule.refreshAlways)) {
    // With modelReady cleared, a twoPhaseStep reached from within refresh would skip both of its
    // refreshes. The flag is restored before the failure test, so the early return leaves it set.
    modelReady = false;
    refresh();
    modelReady = true;
    if (cache->computeFailed) return;
  }
  if (l.d == KORVELLA_INVALID) {
    // The properties are invalidated first and the inputs and composition written afterwards, so
    // that a failed state still shows what was asked for.
    VLEFluidMixtureCache_invalidateCache_properties(cache);
    st.*rule.first = a;
    st.*rule.second = b;
    copyMassFaction_xi(xi, cache);
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  st.*rule.first = a;
  st.*rule.second = b;
  double q = cache->q;
  if (nc == 1 || interpolateTwoPhaseProperties) {
    // Lever rule in specific volume, rewritten for densities. With 1000 and 10 kg/m3 for the
    // phases and 20 overall, q = (-980 * 10) / (20 * -990), about 0.495. The other variables are
    // linear in q and use the plain form.
    if (rule.quality == &KorvellaFullState::d)
      q = (st.d - l.d) * v.d / (st.d * (v.d - l.d));
    else
      q = (st.*rule.quality - l.*rule.quality) / (v.*rule.quality - l.*rule.quality);
    cache->q = q;
  }
  const bool densityInput = rule.quality == &KorvellaFullState::d;
  double vol;
  if (densityInput) {
    vol = Korvella_calculateVolume(st.d);
  } else {
    vol = (1 - q) * Korvella_calculateVolume(l.d) + q * Korvella_calculateVolume(v.d);
    st.d = vol < 1e-12 ? 1e12 : 1 / vol;
  }
  // Inputs are left out so that they keep their exact values; the remaining members are weighted
  // with the quality.
  for (Member m : {&KorvellaFullState::h, &KorvellaFullState::p, &KorvellaFullState::s,
                   &KorvellaFullState::T})
    if (m != rule.first && m != rule.second) st.*m = (1 - q) * (l.*m) + q * (v.*m);
  st.cp = (1 - q) * l.cp + q * v.cp;

  const double p = st.p, h = st.h;
  const double vl = 1 / l.d, vv = 1 / v.d, Dv = vv - vl, Dh = v.h - l.h;
  // Clapeyron's relation as dT/dp along the saturation line. The slopes of density and enthalpy
  // that follow combine the change with pressure at constant T and the change with T at constant
  // pressure multiplied by this value.
  const double dTdp = v.T * Dv / Dh;
  double ddl = l.d * (l.kappa - l.beta * dTdp), ddv = v.d * (v.kappa - v.beta * dTdp);
  double dhl = (1 - l.T * l.beta) * vl + l.cp * dTdp, dhv = (1 - v.T * v.beta) * vv + v.cp * dTdp;
  // The splines' own slopes replace the ones just derived, so the derivatives agree with the table
  // that supplied the saturation states.
  if (useSaturationTable && interpolateTwoPhaseProperties) {
    ddl = cache->saturationDerivatives[KORVELLA_SATDER_drhodp_liq_sat];
    ddv = cache->saturationDerivatives[KORVELLA_SATDER_drhodp_vap_sat];
    dhl = cache->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat];
    dhv = cache->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat];
  }
  const double dvl = -vl * vl * ddl, dvv = -vv * vv * ddv;
  // Differentiates v = vl + q * Dv with q = (h - hl) / Dh at constant h. The first term is the
  // change of q with pressure and the rest is the shift of the two saturation volumes; -1 / vol²
  // turns the volume slope into a density slope.
  st.drhodp_hxi = -(1 / (vol * vol)) *
                  (Dv * (-dhl * Dh - (h - l.h) * (dhv - dhl)) / (Dh * Dh) + dvl + q * (dvv - dvl));
  st.drhodh_pxi = -(1 / (vol * vol)) * Dv / Dh;
  // Slopes of the internal energy along the saturation lines, from u = h - p * v, divided by dTdp
  // to make them per kelvin.
  const double dul = (dhl - vl - p * dvl) / dTdp, duv = (dhv - vv - p * dvv) / dTdp;
  // Change of quality with temperature at constant total volume: evaporation must make up for the
  // shift of the phase volumes. The leading factor is 1 / Dv written with densities.
  const double dqT = -(v.d * l.d / (l.d - v.d)) * (dvl + q * (dvv - dvl)) / dTdp;
  st.cv = ((v.h - p * vv) - (l.h - p * vl)) * dqT + dul + q * (duv - dul);
  // kappa is the harmonic mean of the phase values weighted by their shares of the volume. For
  // beta, the ratio beta / kappa is weighted by mass and then multiplied by the mixed kappa.
  const double K = vl / l.kappa + q * (vv / v.kappa - vl / l.kappa);
  st.kappa = vol / K;
  st.beta = vol * (l.beta / l.kappa + q * (v.beta / v.kappa - l.beta / l.kappa)) / K;

  // l and v refer to the cache, so the lines below see the phases as this refresh leaves them,
  // while q is still the local value from above.
  if (fixedMixture && modelReady) refresh();
  st.w = 0;
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(speedOfSoundModel, cache);
  // By default gamma is interpolated between the values of the two phases; the old variant
  // evaluates the ratio from the mixed state's own derivatives.
  if (!useOldTwoPhaseGamma)
    st.gamma = Gb_linearInterpolation(q, heatCapacityRatio(l), heatCapacityRatio(v));
  else
    st.gamma = heatCapacityRatio(st);
  // These stay invalid unless twoPhaseQuotients_ph replaces them afterwards. There are nc - 1
  // entries because the last mass fraction follows from the others.
  if (cache->nc > 1)
    for (int i = 0; i < cache->nc - 1; ++i) st.drhodxi_ph[i] = KORVELLA_INVALID;
}

// Each instance passes the VLE step for the same pair as refresh. The index must name the matching
// row of kRules.
#define KORVELLA_REFPROP_TWO_PHASE(pair, index)                                              \
  void RefpropModel::compute2PProperties_##pair(double a, double b, const double* xi,        \
                                                VLEFluidMixtureCache* cache) {               \
    twoPhaseStep(index, a, b, xi, cache,                                                     \
                 [&]() { computeVLEProperties_##pair(a, b, xi, cache); });                   \
  }
KORVELLA_REFPROP_TWO_PHASE(dTxi, TP_dT)
KORVELLA_REFPROP_TWO_PHASE(pdxi, TP_pd)
KORVELLA_REFPROP_TWO_PHASE(psxi, TP_ps)
KORVELLA_REFPROP_TWO_PHASE(Tsxi, TP_Ts)
KORVELLA_REFPROP_TWO_PHASE(pTxi, TP_pT)
KORVELLA_REFPROP_TWO_PHASE(Thxi, TP_Th)
#undef KORVELLA_REFPROP_TWO_PHASE

void RefpropModel::compute2PProperties_phxi(double p, double h, const double* xi,
                                            VLEFluidMixtureCache* cache) {
  twoPhaseStep(TP_ph, p, h, xi, cache, [&]() { computeVLEProperties_phxi(p, h, xi, cache); });
  if (cache->computeFailed || !cache->computeDrhodxi || cache->nc <= 1) return;
  twoPhaseQuotients_ph(p, h, cache);
}

// Replaces the derivatives from the saturation slopes with difference quotients, solving the VLE
// at shifted inputs in auxiliary caches so that the main state stays intact. It needs the finished
// density in cache->state.
void RefpropModel::twoPhaseQuotients_ph(double p, double h, VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& bubble = cache->state_l_bubble;
  const KorvellaFullState& dew = cache->state_v_dew;
  double composition[Refprop::kMaxComponents];
  for (int i = 0; i < cache->nc - 1; ++i) composition[i] = st.xi[i];
  const double d = st.d;

  VLEFluidMixtureCache* aux2 = cache->auxCache2;
  double hLow, dLow, centre;
  // The step down must stay inside the two-phase region, since density has a kink at the bubble
  // line. With bubble.h = 200000 and h = 200003, the lower point becomes the bubble point and the
  // upper one 200010.
  if (h - kEnthalpyStep > bubble.h) {
    hLow = h - kEnthalpyStep;
    setVLE_phxi(p, hLow, composition, aux2);
    dLow = densityAfterVLE(aux2, hLow);
    centre = h;
  } else {
    hLow = bubble.h;
    dLow = bubble.d;
    centre = hLow + kEnthalpyStep;
  }
  double hHigh = centre + kEnthalpyStep, dHigh;
  if (hHigh < dew.h) {
    setVLE_phxi(p, hHigh, composition, aux2);
    dHigh = densityAfterVLE(aux2, hHigh);
  } else {
    // A step past the dew line ends on it, and the quotient divides by the span really used
    // instead of a fixed 10 J/kg.
    hHigh = dew.h;
    dHigh = dew.d;
  }
  st.drhodh_pxi = quotient(dHigh, dLow, hHigh - hLow);

  VLEFluidMixtureCache* aux1 = cache->auxCache1;
  // Central difference over 10 Pa. A shift in pressure can leave the two-phase region, which
  // densityAfterVLE handles by taking one phase.
  setVLE_phxi(p - kPressureStep, h, composition, aux1);
  const double dBelow = densityAfterVLE(aux1, h);
  setVLE_phxi(p + kPressureStep, h, composition, aux1);
  const double dAbove = densityAfterVLE(aux1, h);
  st.drhodp_hxi = quotient(dAbove, dBelow, 2 * kPressureStep);

  // One-sided differences against the density of the main state, each in its own subcache. The
  // first mass fraction 0.3 becomes 0.3001 and the last, implied one shrinks accordingly. Entries
  // beyond nSubCaches keep KORVELLA_INVALID from twoPhaseStep.
  for (int i = 0; i < cache->nc - 1 && i < cache->nSubCaches; ++i) {
    double shifted[Refprop::kMaxComponents];
    for (int k = 0; k < cache->nc - 1; ++k) shifted[k] = composition[k];
    shifted[i] += kCompositionStep;
    VLEFluidMixtureCache* sub = cache->subCaches[i];
    setVLE_phxi(p, h, shifted, sub);
    st.drhodxi_ph[i] = quotient(densityAfterVLE(sub, h), d, kCompositionStep);
  }
}

}  // namespace Korvella
