/*
 * Mixes the liquid and vapour records held in the cache into a two-phase speed of sound and
 * viscosity. In each function a code picks the formula, and the result goes back into the same
 * cache. The phase states, q and state.d, and for some sound models state.p or the density
 * derivatives, must therefore be set before the call.
 */
#include "vlefluid/core/two_phase_models.h"

#include <cmath>

#include "foundation/globals.h"

namespace {

// A comparison with NaN is false, so b is returned: maxOf(1e-20, NaN) is NaN, but maxOf(NaN,
// 1e-10) is 1e-10. Argument order matters.
double maxOf(double a, double b) { return a > b ? a : b; }
double minOf(double a, double b) { return a < b ? a : b; }

// Isentropic compressibility of one phase.
double isentropicCompressibility(const KorvellaFullState& phase) {
  // Subtracting this term turns the isothermal kappa into the isentropic value; cp and d must not
  // be zero.
  return phase.kappa - phase.beta * phase.beta * phase.T / (phase.cp * phase.d);
}

// Weights the compressibilities by volume fraction. The floor turns a zero or negative product
// into a speed of 1e10 instead of infinity or NaN.
double woodSpeed(double d, double alpha, double ksl, double ksv) {
  return 1.0 / std::sqrt(maxOf(1e-20, d * ((1.0 - alpha) * ksl + alpha * ksv)));
}

// Maxwell-Eucken bound with phase a continuous, phase b dispersed at fraction f.
double maxwellEucken(double etaA, double etaB, double f) {
  // Gives etaA at f = 0 and etaB at f = 1. Between them the roles matter: viscosities 4 and 1 at f
  // = 0.5 give 2.29, swapped 2.
  return etaA * (2.0 * etaA + etaB - 2.0 * (etaA - etaB) * f) /
         (2.0 * etaA + etaB + (etaA - etaB) * f);
}

}  // namespace

void Korvella_CVLEFluidModel_computeTwoPhaseSpeedOfSound(int model, VLEFluidMixtureCache* cache) {
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  KorvellaFullState& state = cache->state;
  const double q = cache->q;
  // Volume fraction of vapour for equal phase velocities: q = 0.1 with densities 10 and 1000 gives
  // 0.1 / 0.109 = 0.92.
  const double alpha = q / ((1.0 - q) * v.d / l.d + q);
  switch (model) {
    case KORVELLA_SOS_WOOD:
      state.w = woodSpeed(state.d, alpha, isentropicCompressibility(l), isentropicCompressibility(v));
      return;
    case KORVELLA_SOS_HENRY: {
      double ksl = isentropicCompressibility(l), ksv = isentropicCompressibility(v);
      // At alpha = 0 the second term is infinite, so the minimum picks the liquid's speed; at
      // alpha = 1 that term is the vapour's speed.
      state.w = minOf(1.0 / std::sqrt(maxOf(1e-20, ksl * l.d)),
                      std::sqrt(1.0 + (1.0 - alpha) * v.d / (alpha * l.d)) /
                          std::sqrt(maxOf(1e-20, ksv * v.d)));
      return;
    }
    case KORVELLA_SOS_RAUCHANDWOOD: {
      // Rational correction of Wood's speed in ln q.
      double wood =
          woodSpeed(state.d, alpha, isentropicCompressibility(l), isentropicCompressibility(v));
      // Needs q above zero. At q = 1 the logarithm is 0, N and D are 1, and Wood's speed stays
      // unchanged.
      double L = std::log(q);
      double N = 1.0 + 0.076994544804251 * L + 4.2362336502765e-05 * L * L +
                 0.000536883964725306 * L * L * L;
      double D = 1.0 + 0.000178016886409381 * L + 0.0180438515393587 * L * L +
                 0.0 * L * L * L + 0.00400149059979729 * L * L * L * L +
                 0.000502414289494678 * L * L * L * L * L;
      state.w = wood * N / D;
      return;
    }
    case KORVELLA_SOS_TANGREN: {
      double ksl = isentropicCompressibility(l);
      // Vapour mass per liquid mass: q = 0.2 gives 0.25, and X / (1 + X) below returns 0.2. The
      // floor keeps X finite at q = 1.
      double X = q / maxOf(1e-20, 1.0 - q);
      double F = std::pow(1.0 + maxOf(1e-20, 1.0 - alpha) / alpha, 2);
      double cvv = v.cp - v.beta * v.beta * v.T / (v.kappa * v.d);
      double G = (state.p / v.d) * (X / (1.0 + X)) * (v.cp * X + l.cp) / (cvv * X + l.cp);
      state.w = minOf(1.0 / std::sqrt(l.d * ksl), std::sqrt(F * G));
      return;
    }
    default:
      // The sum of derivatives is 1 / w squared; a negative one ends at the floor, giving w =
      // 1e-5.
      state.w = std::sqrt(maxOf(1.0 / (state.drhodp_hxi + state.drhodh_pxi / state.d), 1e-10));
      return;
  }
}

void Korvella_CVLEFluidModel_computeTwoPhaseViscosity(int model, VLEFluidMixtureCache* cache) {
  const KorvellaFullState& l = cache->state_liq;
  const KorvellaFullState& v = cache->state_vap;
  KorvellaFullState& state = cache->state;
  const double q = cache->q;
  switch (model) {
    case KORVELLA_VISC_MCADAMSNU:
      // This case and Dukler's mix nu first and derive eta from it, so they return before the last
      // line, which does the reverse for the others.
      cache->nu = 1.0 / Gb_linearInterpolation(q, l.d / l.eta, v.d / v.eta);
      state.eta = state.d * cache->nu;
      return;
    case KORVELLA_VISC_DUKLER:
      cache->nu = Gb_linearInterpolation(q, l.eta / l.d, v.eta / v.d);
      state.eta = state.d * cache->nu;
      return;
    case KORVELLA_VISC_CICCHITTI:
      state.eta = Gb_linearInterpolation(q, l.eta, v.eta);
      break;
    case KORVELLA_VISC_MAXWELLEUCKEN1:
      state.eta = maxwellEucken(l.eta, v.eta, q);
      break;
    case KORVELLA_VISC_MAXWELLEUCKEN2:
      state.eta = maxwellEucken(v.eta, l.eta, 1.0 - q);
      break;
    case KORVELLA_VISC_MAXWELLEUCKENAVG:
      state.eta = 0.5 * (maxwellEucken(l.eta, v.eta, q) + maxwellEucken(v.eta, l.eta, 1.0 - q));
      break;
    default:
      state.eta = 1.0 / Gb_linearInterpolation(q, 1.0 / l.eta, 1.0 / v.eta);
      break;
  }
  cache->nu = state.eta / state.d;
}
