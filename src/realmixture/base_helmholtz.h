// Derivative records shared by the water, ice and dry-air equations of the
// real-mixture moist-air model, and the pressure relation of a Helmholtz
// equation. Pure data and pure functions: any thread may use them.
#pragma once

namespace korvella::realmixture {

// Reduced Helmholtz energy phi = f/(R T) and its partial derivatives with
// respect to delta = rho/rho* and tau = T*/T, at (rho, T).
struct HelmholtzDerivatives {
  double rho, T, R, delta, tau;
  double phi, phi_d, phi_dd, phi_t, phi_tt, phi_dt;
};

// Reduced Gibbs energy gamma = g/(R T) and its partial derivatives with
// respect to pi = p/p* and tau = T*/T, at (p, T).
struct GibbsDerivatives {
  double p, T, R, pi, tau;
  double g, g_p, g_pp, g_t, g_tt, g_tp;
};

struct PressureAndSlope {
  double p;       // Pa
  double dpdrho;  // (dp/drho) at constant T, Pa m3/kg
};

// p = rho R T delta phi_delta and its slope in rho, from a Helmholtz record.
inline PressureAndSlope RealMixture_BaseHelmholtz_pT(const HelmholtzDerivatives& f) {
  return {f.rho * f.R * f.T * f.delta * f.phi_d, f.R * f.T * f.delta * (2.0 * f.phi_d + f.delta * f.phi_dd)};
}

}  // namespace korvella::realmixture
