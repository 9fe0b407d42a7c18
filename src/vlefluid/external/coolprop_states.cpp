// CoolPropModel: states, saturation and transport, each from one update of
// the model's CoolProp state and the reads of its result.
#include <cmath>
#include <cstring>

#include "foundation/message.h"
#include "vlefluid/external/coolprop_model.h"

namespace Korvella {

using namespace CoolProp;

namespace {

constexpr long kBuffer = 10000;

// The error triple of one operation; message() is terminated within it.
struct ErrorTriple {
  long code = 0;
  char text[kBuffer] = {0};
  const char* message() {
    text[kBuffer - 1] = '\0';
    return text;
  }
};

}  // namespace

bool CoolPropModel::postStateChange(VLEFluidMixtureCache* cache) {
  constexpr const char* name = "CoolPropModel::postStateChange";
  const int id = cache->mediumPointerID;
  if (fluidType != 0) {
    KORVELLA_FATAL(cache->callbackFunctions, name, id, "Invalid fluid type!\n");
    return false;
  }
  const Numbers& n = numbers();
  ErrorTriple e;
  auto keyed = [&](long param, double& target) {
    if (e.code) return;
    target = routines.AbstractState_keyed_output(stateHandle, param, &e.code, e.text, kBuffer);
  };
  auto derivative = [&](AbstractState_first_partial_deriv_t f, long of, long wrt, long constant,
                        double& target) {
    if (e.code) return;
    target = f(stateHandle, of, wrt, constant, &e.code, e.text, kBuffer);
  };
  KorvellaFullState& s = cache->state;
  keyed(n.P, s.p);
  keyed(n.T, s.T);
  keyed(n.Dmass, s.d);
  keyed(n.Hmass, s.h);
  keyed(n.Smass, s.s);
  keyed(n.Cpmass, s.cp);
  keyed(n.Cvmass, s.cv);
  if (!e.code) {
    ErrorTriple ignored;
    const long phase = routines.AbstractState_phase(stateHandle, &ignored.code, ignored.text, kBuffer);
    if (phase == n.twoPhase) {
      derivative(routines.AbstractState_first_two_phase_deriv, n.Dmass, n.Hmass, n.P, s.drhodh_pxi);
      derivative(routines.AbstractState_first_two_phase_deriv, n.Dmass, n.P, n.Hmass, s.drhodp_hxi);
      keyed(n.Q, cache->q);
      if (!e.code) {
        const double q = cache->q;
        const KorvellaFullState& l = cache->state_liq;
        const KorvellaFullState& v = cache->state_vap;
        s.cp = (1 - q) * l.cp + q * v.cp;
        s.w = std::sqrt(std::fabs(1 / (s.drhodh_pxi / s.d + s.drhodp_hxi)));
        const double vol = std::fmax(1e-12, 1 / s.d), vl = 1 / l.d, vv = 1 / v.d;
        const double A = vl / l.kappa + q * (vv / v.kappa - vl / l.kappa);
        const double B = l.beta / l.kappa + q * (v.beta / v.kappa - l.beta / l.kappa);
        s.beta = vol * B / A;
        s.kappa = vol / A;
      }
    } else {
      derivative(routines.AbstractState_first_partial_deriv, n.Dmass, n.Hmass, n.P, s.drhodh_pxi);
      derivative(routines.AbstractState_first_partial_deriv, n.Dmass, n.P, n.Hmass, s.drhodp_hxi);
      keyed(n.isothermal_compressibility, s.kappa);
      keyed(n.isobaric_expansion_coefficient, s.beta);
      keyed(n.speed_sound, s.w);
    }
  }
  if (!e.code) {
    s.gamma = s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi);
    if (cache->computeTransportProperties) {
      s.eta = s.lambda = -1;
      if (viscosityAvailable) keyed(n.viscosity, s.eta);
      if (conductivityAvailable) keyed(n.conductivity, s.lambda);
      cache->Pr = viscosityAvailable && conductivityAvailable ? s.cp * s.eta / s.lambda : -1;
    } else {
      s.eta = s.lambda = cache->Pr = -1;
    }
  }
  if (e.code) {
    // A state read only in part is no state: every getter says so.
    KORVELLA_ERROR(cache->callbackFunctions, name, id, "%s\n", e.message());
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  return true;
}

void CoolPropModel::updateState(const char* operation, long pair, double value1, double value2,
                                double (VLEFluidModel::*quality)(VLEFluidMixtureCache*),
                                VLEFluidMixtureCache* cache, bool checkDensityAndTemperature) {
  const int id = cache->mediumPointerID;
  ErrorTriple e;
  routines.AbstractState_update(stateHandle, pair, value1, value2, &e.code, e.text, kBuffer);
  if (e.code) {
    KORVELLA_ERROR(cache->callbackFunctions, operation, id, "%s\n", e.message());
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (checkDensityAndTemperature) {
    const Numbers& n = numbers();
    const double d = routines.AbstractState_keyed_output(stateHandle, n.Dmass, &e.code, e.text, kBuffer);
    const double T = e.code ? NAN : routines.AbstractState_keyed_output(stateHandle, n.T, &e.code, e.text, kBuffer);
    if (!std::isfinite(d) || !std::isfinite(T)) {
      if (e.code)
        KORVELLA_ERROR(cache->callbackFunctions, operation, id, "%s\n", e.message());
      else
        KORVELLA_ERROR(cache->callbackFunctions, operation, id, "p-h [%g, %g] failed for update\n", value2,
                       value1);
      VLEFluidMixtureCache_markFailed(cache);
      return;
    }
  }
  if (!postStateChange(cache)) return;
  const long phase = routines.AbstractState_phase(stateHandle, &e.code, e.text, kBuffer);
  if (e.code) {
    KORVELLA_ERROR(cache->callbackFunctions, operation, id, "%s\n", e.message());
    return;
  }
  if (phase != numbers().twoPhase) cache->q = (this->*quality)(cache);
}

void CoolPropModel::computeProperties_phxi(double p, double h, const double*, VLEFluidMixtureCache* cache) {
  constexpr const char* name = "CoolPropModel::computeProperties_phxi";
  KORVELLA_DEBUG(cache->callbackFunctions, name, -2, "was called with p=%g, h=%g\n", p, h);
  updateState(name, numbers().HmassP, h, p, &VLEFluidModel::qualitySinglePhase_phxi, cache, true);
}

void CoolPropModel::compute1PProperties_pTxi(double p, double T, const double*, VLEFluidMixtureCache* cache) {
  constexpr const char* name = "CoolPropModel::compute1PProperties_pTxi";
  KORVELLA_LOG(cache->callbackFunctions, name, cache->mediumPointerID, "was called with p=%g, Z=%g\n", p, T);
  updateState(name, numbers().PT, p, T, &VLEFluidModel::qualitySinglePhase_pTxi, cache);
}

void CoolPropModel::computeProperties_dTxi(double d, double T, const double*, VLEFluidMixtureCache* cache) {
  constexpr const char* name = "CoolPropModel::computeProperties_dTxi";
  KORVELLA_LOG(cache->callbackFunctions, name, cache->mediumPointerID, "was called with d=%g, T=%g\n", d, T);
  updateState(name, numbers().DmassT, d, T, &VLEFluidModel::qualitySinglePhase_dTxi, cache);
}

void CoolPropModel::computeProperties_psxi(double p, double s, const double*, VLEFluidMixtureCache* cache) {
  constexpr const char* name = "CoolPropModel::computeProperties_psxi";
  KORVELLA_LOG(cache->callbackFunctions, name, cache->mediumPointerID, "was called with p=%g, s=%g\n", p, s);
  updateState(name, numbers().PSmass, p, s, &VLEFluidModel::qualitySinglePhase_psxi, cache);
}

void CoolPropModel::computeProperties_pdxi(double p, double d, const double*, VLEFluidMixtureCache* cache) {
  constexpr const char* name = "CoolPropModel::computeProperties_pdxi";
  KORVELLA_LOG(cache->callbackFunctions, name, cache->mediumPointerID, "p=%g, d=%g\n", p, d);
  updateState(name, numbers().DmassP, d, p, &VLEFluidModel::qualitySinglePhase_psxi, cache);
}

void CoolPropModel::computeSaturationProperties_pxi(double p, const double*, VLEFluidMixtureCache* cache) {
  KORVELLA_DEBUG(cache->callbackFunctions, "CoolPropModel::computeSaturationProperties_pxi",
                 cache->mediumPointerID, "was called with p=%g\n", p);
  saturation(true, p, cache);
}

void CoolPropModel::computeSaturationProperties_Txi(double T, const double*, VLEFluidMixtureCache* cache) {
  KORVELLA_DEBUG(cache->callbackFunctions, "CoolPropModel::computeSaturationProperties_Txi",
                 cache->mediumPointerID, "was called with T=%g\n", T);
  saturation(false, T, cache);
}

void CoolPropModel::saturation(bool atPressure, double value, VLEFluidMixtureCache* cache) {
  const char* name = atPressure ? "CoolPropModel::computeSaturationProperties_pxi"
                                : "CoolPropModel::computeSaturationProperties_Txi";
  const Numbers& n = numbers();
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  double* der = cache->saturationDerivatives;
  if (atPressure) {
    bubble.p = dew.p = value;
  } else {
    bubble.T = dew.T = value;
  }
  const KorvellaFullState& critical = atPressure ? cache->state_ccb : cache->state_cct;
  if ((atPressure && value >= cache->state_ccb.p) || (!atPressure && value >= cache->state_cct.T)) {
    for (KorvellaFullState* r : {&bubble, &dew}) {
      r->d = critical.d;
      r->h = critical.h;
      r->s = critical.s;
      r->cp = critical.cp;
      r->beta = critical.beta;
      r->kappa = critical.kappa;
      if (atPressure)
        r->T = critical.T;
      else
        r->p = critical.p;
    }
    // state_ccb carries the critical transport values of the pure fluid.
    liq.eta = vap.eta = cache->state_ccb.eta;
    liq.lambda = vap.lambda = cache->state_ccb.lambda;
    der[KORVELLA_SATDER_dTdp_sat] = der[KORVELLA_SATDER_drhodp_liq_sat] = -1;
    der[KORVELLA_SATDER_dhdp_liq_sat] = der[KORVELLA_SATDER_dhdp_vap_sat] = -1;
    return;
  }
  ErrorTriple e;
  auto keyed = [&](long param, double& target) {
    if (!e.code) target = routines.AbstractState_keyed_output(stateHandle, param, &e.code, e.text, kBuffer);
  };
  auto slope = [&](long of, double& target) {
    if (!e.code)
      target = routines.AbstractState_first_saturation_deriv(stateHandle, of, n.P, &e.code, e.text, kBuffer);
  };
  auto beta = [&](KorvellaFullState& r) {
    if (e.code) return;
    const double dddT =
        routines.AbstractState_first_partial_deriv(stateHandle, n.Dmass, n.T, n.P, &e.code, e.text, kBuffer);
    r.beta = -dddT / r.d;
  };
  auto transport = [&](KorvellaFullState& r) {
    if (!cache->computeVLETransportProperties) return;
    if (viscosityAvailable) keyed(n.viscosity, r.eta);
    if (conductivityAvailable) keyed(n.conductivity, r.lambda);
  };
  auto update = [&](double q) {
    if (e.code) return;
    if (atPressure)
      routines.AbstractState_update(stateHandle, n.PQ, value, q, &e.code, e.text, kBuffer);
    else
      routines.AbstractState_update(stateHandle, n.QT, q, value, &e.code, e.text, kBuffer);
  };
  update(0);
  if (atPressure) {
    keyed(n.T, bubble.T);
    slope(n.T, der[KORVELLA_SATDER_dTdp_sat]);
    slope(n.Dmass, liq.drhodp_hxi);
    slope(n.Hmass, der[KORVELLA_SATDER_dhdp_liq_sat]);
    keyed(n.Dmass, bubble.d);
    keyed(n.Hmass, bubble.h);
  } else {
    keyed(n.P, bubble.p);
    keyed(n.Dmass, bubble.d);
    keyed(n.Hmass, bubble.h);
    keyed(n.Smass, bubble.s);
    slope(n.T, der[KORVELLA_SATDER_dTdp_sat]);
    slope(n.Dmass, liq.drhodp_hxi);
    slope(n.Hmass, der[KORVELLA_SATDER_dhdp_liq_sat]);
  }
  if (!e.code) {
    if (surfaceTensionAvailable) {
      keyed(n.surface_tension, cache->sigma);
      if (!e.code && !std::isfinite(cache->sigma)) cache->sigma = -1;
    } else {
      cache->sigma = -1;
    }
  }
  transport(liq);
  if (atPressure) keyed(n.Smass, bubble.s);
  beta(bubble);
  update(1);
  if (atPressure) {
    keyed(n.T, dew.T);
    slope(n.Dmass, vap.drhodp_hxi);
    slope(n.Hmass, der[KORVELLA_SATDER_dhdp_vap_sat]);
    keyed(n.Dmass, dew.d);
    keyed(n.Hmass, dew.h);
    keyed(n.Smass, dew.s);
  } else {
    keyed(n.P, dew.p);
    keyed(n.Dmass, dew.d);
    keyed(n.Hmass, dew.h);
    keyed(n.Smass, dew.s);
    slope(n.Dmass, vap.drhodp_hxi);
    slope(n.Hmass, der[KORVELLA_SATDER_dhdp_vap_sat]);
  }
  beta(dew);
  auto saturated = [&](AbstractState_saturated_keyed_output_t f, long param, double& target) {
    if (!e.code) target = f(stateHandle, param, &e.code, e.text, kBuffer);
  };
  saturated(routines.AbstractState_saturated_liquid_keyed_output, n.Cpmass, bubble.cp);
  saturated(routines.AbstractState_saturated_vapor_keyed_output, n.Cpmass, dew.cp);
  saturated(routines.AbstractState_saturated_liquid_keyed_output, n.isothermal_compressibility, bubble.kappa);
  saturated(routines.AbstractState_saturated_vapor_keyed_output, n.isothermal_compressibility, dew.kappa);
  transport(vap);
  if (e.code) {
    KORVELLA_ERROR(cache->callbackFunctions, name, cache->mediumPointerID, "%s\n", e.message());
    VLEFluidMixtureCache_markFailed(cache);
  }
}

}  // namespace Korvella
