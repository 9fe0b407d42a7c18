// The compute steps the state machine of the model core calls: saturation
// states from the table, one-phase states through the flashes, two-phase
// states mixed from the saturated phases, and transport properties.
#include <cmath>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"
#include "vlefluid/helmholtz/saturated_states.h"
#include "vlefluid/helmholtz/saturation_solver.h"
#include "vlefluid/helmholtz/transport.h"

namespace Korvella {

using Helmholtz::StatePointData;
using Helmholtz::clampTransport;
using Helmholtz::copySaturated;
using Helmholtz::phaseDerivatives;
using Helmholtz::setSaturationDerivatives;

namespace {

void clearPerformanceCounters(VLEFluidMixtureCache* cache) {
  for (int i = 0; i < cache->nPerformanceCounters && cache->performanceCounters; ++i)
    cache->performanceCounters[i] = 0;
}

enum TwoPhasePair { MIX_PH, MIX_PS, MIX_PT, MIX_DT, MIX_PD };

}  // namespace

// ---- saturation ---------------------------------------------------------------------

void HelmholtzModel::saturationFromTable(bool atTemperature, double value,
                                         VLEFluidMixtureCache* cache) {
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  bool fromTable;
  if (atTemperature) {
    bubble.T = dew.T = value;
    fromTable = value < satTable->CriticalState.T;
  } else {
    bubble.p = dew.p = value;
    fromTable = value < cache->state_ccb.p;
  }
  if (fromTable) {
    StatePointData l, v;
    if (atTemperature)
      tableSaturation_T(value, &l, &v, cache);
    else
      tableSaturation_p(value, &l, &v, cache);
    copySaturated(bubble, l);
    copySaturated(dew, v);
    liq.eta = l.eta;
    liq.lambda = l.lambda;
    vap.eta = v.eta;
    vap.lambda = v.lambda;
    setSaturationDerivatives(cache, l.drhodp_sat, l.dhdp_sat, v.drhodp_sat, v.dhdp_sat);
  } else if (atTemperature) {
    const StatePointData& c = satTable->CriticalState;
    for (KorvellaFullState* s : {&bubble, &dew}) {
      copySaturated(*s, c);
      s->T = value;
    }
    liq.eta = vap.eta = c.eta;
    liq.lambda = vap.lambda = c.lambda;
    setSaturationDerivatives(cache, c.drhodp_sat, c.dhdp_sat, c.drhodp_sat, c.dhdp_sat);
  } else {
    const KorvellaFullState& c = cache->state_ccb;
    for (KorvellaFullState* s : {&bubble, &dew}) {
      s->d = c.d;
      s->h = c.h;
      s->s = c.s;
      s->T = c.T;
      s->cp = c.cp;
      s->beta = c.beta;
      s->kappa = c.kappa;
    }
    liq.eta = vap.eta = c.eta;
    liq.lambda = vap.lambda = c.lambda;
    setSaturationDerivatives(cache, -1, -1, -1, -1);
  }
  clampTransport(liq.eta);
  clampTransport(liq.lambda);
  clampTransport(vap.eta);
  clampTransport(vap.lambda);
  if (fromTable && !useOldTwoPhaseGamma) {
    phaseDerivatives(liq, bubble);
    phaseDerivatives(vap, dew);
  }
}

void HelmholtzModel::computeSaturationProperties_Txi(double T, const double*,
                                                     VLEFluidMixtureCache* cache) {
  saturationFromTable(true, T, cache);
  KORVELLA_DEBUG(cache->callbackFunctions, "HelmholtzModel::computeSaturationProperties_Txi",
                 cache->mediumPointerID, "calculated sturation properties at T=%g\n", T);
}

void HelmholtzModel::computeSaturationProperties_pxi(double p, const double*,
                                                     VLEFluidMixtureCache* cache) {
  saturationFromTable(false, p, cache);
  KORVELLA_DEBUG(cache->callbackFunctions, "HelmholtzModel::computeSaturationProperties_pxi",
                 cache->mediumPointerID, "calculated sturation properties at p=%g\n", p);
}

// ---- one phase ----------------------------------------------------------------------------

void HelmholtzModel::finishOnePhase(double q, const char* pair, const char* what, double a,
                                    double b, VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  cache->q = q;
  const double wSquared = 1.0 / (st.drhodh_pxi / st.d + st.drhodp_hxi);
  if (wSquared >= 0) {
    st.w = std::sqrt(wSquared);
  } else {
    st.w = KORVELLA_INVALID;
    KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzModel::compute1PProperties",
                   cache->mediumPointerID,
                   "No speed of sound: the state is mechanically unstable (w^2=%g).\n", wSquared);
  }
  st.gamma = st.kappa * st.d * st.d / (st.d * st.drhodp_hxi + st.drhodh_pxi);
  if (Korvella_get_debug_level(KORVELLA_DEBUG_MESSAGE)) {
    char function[64];
    std::snprintf(function, sizeof function, "HelmholtzModel::compute1PProperties_%s", pair);
    char format[64];
    std::snprintf(format, sizeof format, "calculated one phase properties at %s\n", what);
    Korvella_debug_message_function(cache->callbackFunctions, function, cache->mediumPointerID,
                                    format, a, b);
  }
}

namespace {
// The flash could not deliver: nothing of the state stays readable, the
// inputs are kept for the messages, and the set step fails.
void failOnePhase(VLEFluidMixtureCache* cache, double KorvellaFullState::*first, double a,
                  double KorvellaFullState::*second, double b) {
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  cache->state.*first = a;
  cache->state.*second = b;
  VLEFluidMixtureCache_markFailed(cache);
}
}  // namespace

void HelmholtzModel::compute1PProperties_dTxi(double d, double T, const double*,
                                              VLEFluidMixtureCache* cache) {
  if (!(d > 0) || !(T > 0)) {
    KORVELLA_ERROR(cache->callbackFunctions, "HelmholtzModel::compute1PProperties_dTxi",
                   cache->mediumPointerID, "No state at d=%g, T=%g.\n", d, T);
    failOnePhase(cache, &KorvellaFullState::d, d, &KorvellaFullState::T, T);
    return;
  }
  HelmholtzFlashRecord* w = helmholtzCacheOf(cache)->work;
  evaluate(w, d, T);
  copyWorkToCache(w, cache);
  cache->state.d = d;
  cache->state.T = T;
  finishOnePhase(qualitySinglePhase_dTxi(cache), "dTxi", "d=%g, T=%g", d, T, cache);
}

void HelmholtzModel::compute1PProperties_pdxi(double p, double d, const double*,
                                              VLEFluidMixtureCache* cache) {
  double T = std::isfinite(cache->state.T) ? cache->state.T : KORVELLA_NOT_COMPUTED;
  T_pd(p, d, &T, cache);
  if (T < 0) {
    failOnePhase(cache, &KorvellaFullState::p, p, &KorvellaFullState::d, d);
    return;
  }
  cache->state.T = T;
  cache->state.p = p;
  cache->state.d = d;
  finishOnePhase(qualitySinglePhase_pTxi(cache), "pdxi", "p=%g, d=%g", p, d, cache);
}

// (p,h) and (p,s): the cached T and d start the flash when the state is near
// the last one.
void HelmholtzModel::onePhaseFromFlash(bool enthalpy, double p, double y,
                                       VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  double KorvellaFullState::*member = enthalpy ? &KorvellaFullState::h : &KorvellaFullState::s;
  const double pStep = enthalpy ? 0.03 : 0.05, yStep = enthalpy ? 50000 : 100;
  if (!(std::fabs(st.p - p) / p <= pStep && std::fabs(st.*member - y) <= yStep &&
        std::isfinite(st.T) && std::isfinite(st.d)))
    st.T = st.d = 0;
  double T = st.T, d = st.d;
  const bool solved = enthalpy ? Trho_ph(p, y, &T, &d, cache) : Trho_ps(p, y, &T, &d, cache);
  if (!solved || d < 0) {
    failOnePhase(cache, &KorvellaFullState::p, p, member, y);
    return;
  }
  st.T = T;
  st.d = d;
  st.*member = y;
  st.p = p;
  if (enthalpy)
    finishOnePhase(qualitySinglePhase_phxi(cache), "phxi", "p=%g, h=%g", p, y, cache);
  else
    finishOnePhase(qualitySinglePhase_psxi(cache), "psxi", "p=%g, s=%g", p, y, cache);
}

void HelmholtzModel::compute1PProperties_phxi(double p, double h, const double*,
                                              VLEFluidMixtureCache* cache) {
  onePhaseFromFlash(true, p, h, cache);
}

void HelmholtzModel::compute1PProperties_psxi(double p, double s, const double*,
                                              VLEFluidMixtureCache* cache) {
  onePhaseFromFlash(false, p, s, cache);
}

void HelmholtzModel::compute1PProperties_pTxi(double p, double T, const double*,
                                              VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  if (!(std::fabs(st.p - p) / (std::fabs(p) + 1e-5) <= 0.25 &&
        std::fabs(st.T - T) / (std::fabs(T) + 1e-5) <= 0.2 && std::isfinite(st.d)))
    st.d = 0;
  st.p = p;
  st.T = T;
  clearPerformanceCounters(cache);
  double d = st.d;
  rho_pT(p, T, &d, cache);
  if (d < 0) {
    failOnePhase(cache, &KorvellaFullState::p, p, &KorvellaFullState::T, T);
    return;
  }
  HelmholtzFlashRecord* w = helmholtzCacheOf(cache)->work;
  // The solve's temperature factors serve the full evaluation too.
  evaluate(w, d, T, &w->isotherm);
  copyWorkToCache(w, cache);
  st.p = p;
  st.d = d;
  st.T = T;
  finishOnePhase(qualitySinglePhase_pTxi(cache), "pTxi", "p=%g, T=%g", p, T, cache);
}

// ---- two phase ---------------------------------------------------------------------------

void HelmholtzModel::mixTwoPhaseHelmholtz(int pair, double a, double b,
                                          VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  const double vl = Korvella_calculateVolume(l.d), vv = Korvella_calculateVolume(v.d);
  auto mix = [](double q, double x1, double x2) { return (1 - q) * x1 + q * x2; };
  double q = 0, V = 0;
  switch (pair) {
    case MIX_PH:
      st.p = a, st.h = b;
      q = (b - l.h) / (v.h - l.h);
      st.s = mix(q, l.s, v.s);
      st.T = mix(q, l.T, v.T);
      break;
    case MIX_PS:
      st.p = a, st.s = b;
      q = (b - l.s) / (v.s - l.s);
      st.h = mix(q, l.h, v.h);
      st.T = mix(q, l.T, v.T);
      break;
    case MIX_PT:
      st.p = a, st.T = b;
      q = v.T != l.T ? (b - l.T) / (v.T - l.T) : 0.0;
      st.h = mix(q, l.h, v.h);
      st.s = mix(q, l.s, v.s);
      break;
    case MIX_DT:
      st.d = a, st.T = b;
      q = (1 / a - 1 / l.d) / (1 / v.d - 1 / l.d);
      st.p = mix(q, l.p, v.p);
      st.h = mix(q, l.h, v.h);
      st.s = mix(q, l.s, v.s);
      V = Korvella_calculateVolume(a);
      break;
    default:  // MIX_PD
      st.p = a, st.d = b;
      q = (1 / b - 1 / l.d) / (1 / v.d - 1 / l.d);
      st.h = mix(q, l.h, v.h);
      st.s = mix(q, l.s, v.s);
      st.T = mix(q, l.T, v.T);
      V = 1 / std::fmax(b, 1e-12);
      break;
  }
  if (pair != MIX_DT && pair != MIX_PD) {
    V = std::fmax(1e-12, mix(q, vl, vv));
    st.d = 1 / V;
  }
  cache->q = q;
  st.cp = mix(q, l.cp, v.cp);
  const double* sd = cache->saturationDerivatives;
  const double dh = v.h - l.h, dv = vv - vl;
  const double dvl = -vl * vl * sd[KORVELLA_SATDER_drhodp_liq_sat];
  const double dvv = -vv * vv * sd[KORVELLA_SATDER_drhodp_vap_sat];
  const double dhl = sd[KORVELLA_SATDER_dhdp_liq_sat], dhv = sd[KORVELLA_SATDER_dhdp_vap_sat];
  st.drhodh_pxi = -dv / (dh * V * V);
  const double dqdp = (-dhl * dh - (st.h - l.h) * (dhv - dhl)) / (dh * dh);
  st.drhodp_hxi = -(1 / (V * V)) * (dqdp * dv + dvl + q * (dvv - dvl));
  const double dTdp = v.T * dv / dh;
  const double p = st.p;
  const double ul = l.h - p * vl, uv = v.h - p * vv;
  const double dul = (dhl - vl - p * dvl) / dTdp, duv = (dhv - vv - p * dvv) / dTdp;
  st.cv = mix(q, dul, duv) - (uv - ul) * (dvl + q * (dvv - dvl)) / (dv * dTdp);
  const double denominator = (1 - q) * vl / l.kappa + q * vv / v.kappa;
  st.kappa = V / denominator;
  st.beta = V * ((1 - q) * l.beta / l.kappa + q * v.beta / v.kappa) / denominator;
  Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(speedOfSoundModel, cache);
  auto gammaOf = [](const KorvellaFullState& s) {
    return s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi);
  };
  st.gamma = useOldTwoPhaseGamma ? gammaOf(st) : mix(q, gammaOf(l), gammaOf(v));
  if (st.drhodxi_ph)
    for (int i = 0; i < cache->nc - 1; ++i) st.drhodxi_ph[i] = KORVELLA_INVALID;
  HelmholtzModelCache* c = helmholtzCacheOf(cache);
  c->muJT = c->cp0_R = KORVELLA_NOT_COMPUTED;
  c->dhdT_d = c->dhdd_T = c->dsdT_d = c->dsdd_T = c->dpdT_d = c->dpdd_T = KORVELLA_NOT_COMPUTED;
  if (pair != MIX_DT) clearPerformanceCounters(cache);
}

void HelmholtzModel::compute2PProperties_phxi(double p, double h, const double*,
                                              VLEFluidMixtureCache* cache) {
  mixTwoPhaseHelmholtz(MIX_PH, p, h, cache);
}
void HelmholtzModel::compute2PProperties_psxi(double p, double s, const double*,
                                              VLEFluidMixtureCache* cache) {
  mixTwoPhaseHelmholtz(MIX_PS, p, s, cache);
}
void HelmholtzModel::compute2PProperties_pTxi(double p, double T, const double*,
                                              VLEFluidMixtureCache* cache) {
  mixTwoPhaseHelmholtz(MIX_PT, p, T, cache);
}
void HelmholtzModel::compute2PProperties_dTxi(double d, double T, const double*,
                                              VLEFluidMixtureCache* cache) {
  mixTwoPhaseHelmholtz(MIX_DT, d, T, cache);
}
void HelmholtzModel::compute2PProperties_pdxi(double p, double d, const double*,
                                              VLEFluidMixtureCache* cache) {
  mixTwoPhaseHelmholtz(MIX_PD, p, d, cache);
}

// ---- transport -------------------------------------------------------------------------

void HelmholtzModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  if (!transportPropertiesAvailable || !transport || st.d < 0 || st.T < 0) {
    st.eta = st.lambda = cache->nu = cache->sigma = 1e-20;
  } else {
    if (cache->twoPhase && cache->interpolateTransportProperties) {
      Korvella_CVLEFluidModel_computeTwoPhaseViscosity(twoPhaseViscosityModel, cache);
      st.lambda = (1 - cache->q) * cache->state_liq.lambda + cache->q * cache->state_vap.lambda;
    } else {
      double cp0_R = helmholtzCacheOf(cache)->cp0_R;
      if (cp0_R == KORVELLA_NOT_COMPUTED || cp0_R == KORVELLA_INVALID)
        eos->getState(st.d, st.T, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, &cp0_R, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
      bool outside = false;
      transport->TransportProperties(st.d, st.T, st.cp, st.beta, st.kappa, st.cv, cp0_R, &st.eta,
                                     &st.lambda, &outside);
      // Once per object and excursion, so that a host loop is not flooded.
      HelmholtzModelCache* own = helmholtzCacheOf(cache);
      if (outside && !own->ecsOutsideReported)
        KORVELLA_WARNING(cache->callbackFunctions, "HelmholtzModel::computeTransportProperties",
                         cache->mediumPointerID,
                         "The transport properties at T=%g K, d=%g kg/m3 map onto a state outside the "
                         "range of their reference fluid; the values are extrapolated.\n",
                         st.T, st.d);
      own->ecsOutsideReported = outside;
      cache->nu = st.eta / st.d;
    }
    cache->sigma = transport->SurfaceTension(st.T) * 1e-6;
  }
  st.eta = std::fmax(st.eta, 1e-20);
  cache->nu = std::fmax(cache->nu, 1e-20);
  if (!transportPropertiesAvailable) {
    cache->Pr = 1e-20;
    return;
  }
  const double lambda = st.lambda;
  clampTransport(st.lambda);
  cache->Pr = st.eta * st.cp / lambda;
  clampTransport(cache->Pr);
}

}  // namespace Korvella
