// Ice Ih: the Gibbs function of the 2006 IAPWS equation of state and the
// sublimation line. Pure functions; SI units.
#pragma once

namespace korvella::realmixture {

// Gibbs energy g(p, T) of ice Ih and its partial derivatives.
struct IceGibbsDerivatives {
  double p, T;
  double R;      // 461.52364 J/(kg K)
  double pi;     // p / 611.657 Pa
  double theta;  // T / 273.16 K
  double g;      // J/kg
  double g_p;    // m3/kg
  double g_pp;   // m3/(kg Pa)
  double g_T;    // J/(kg K)
  double g_TT;   // J/(kg K2)
  double g_Tp;   // m3/(kg K)
};

// Sublimation pressure over ice Ih at T, without a range limit.
double Ice_Basic_psub(double T);
// Sublimation temperature at p, between 50 K (1.9e-40 Pa) and 2000 K; NaN
// when p has no sublimation temperature there (p <= 0 among others).
double Ice_Basic_Tsub(double p);
double Ice_Basic_Tsub_Tsub_res_cw_p(void* p, double T);

IceGibbsDerivatives Ice_Basic_Gibbs(double p, double T);
// rho = 1/g_p and h = g - T g_T.
double Ice_rho_pT(double p, double T);
double Ice_h_pT(double p, double T);

}  // namespace korvella::realmixture
