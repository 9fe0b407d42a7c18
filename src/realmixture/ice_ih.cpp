#include "realmixture/ice_ih.h"

#include <cmath>

#include "realmixture/complex_math.h"
#include "realmixture/generated/moist_air_coefficients.h"
#include "realmixture/solvers.h"

namespace korvella::realmixture {

namespace {

namespace c = coefficients;

Complex complexOf(const double (&pair)[2]) { return constructComplex(pair[0], pair[1]); }

// The bracketed term of one complex part, (t - th) ln(t - th) + (t + th)
// ln(t + th) - 2 t ln t - th^2/t, and its first and second derivatives in th.
struct ComplexTerm {
  Complex value, d1, d2;
};

ComplexTerm complexTerm(Complex t, double theta) {
  const Complex th = constructComplex(theta, 0.0);
  const Complex minus = complex_subtract(t, th), plus = complex_sum(t, th);
  const Complex logMinus = complex_log(minus), logPlus = complex_log(plus);
  const Complex two = constructComplex(2.0, 0.0), one = constructComplex(1.0, 0.0);
  const Complex th2OverT = complex_divide(constructComplex(theta * theta, 0.0), t);
  ComplexTerm term;
  term.value = complex_subtract(
      complex_subtract(complex_sum(complex_multiply(minus, logMinus), complex_multiply(plus, logPlus)),
                       complex_multiply(two, complex_multiply(t, complex_log(t)))),
      th2OverT);
  term.d1 = complex_subtract(complex_subtract(logPlus, logMinus),
                             complex_divide(constructComplex(2.0 * theta, 0.0), t));
  term.d2 = complex_subtract(complex_sum(complex_divide(one, minus), complex_divide(one, plus)),
                             complex_divide(two, t));
  return term;
}

}  // namespace

double Ice_Basic_psub(double T) {
  const double theta = T / c::kIceTt;
  // One logarithm for the three powers: the sublimation temperature calls
  // this about twenty times per solve.
  const double logTheta = std::log(theta);
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) sum += c::kSublimationA[k] * std::exp(c::kSublimationB[k] * logTheta);
  return c::kIcePt * std::exp(sum / theta);
}

double Ice_Basic_Tsub_Tsub_res_cw_p(void* p, double T) { return Ice_Basic_psub(T) - *static_cast<double*>(p); }

double Ice_Basic_Tsub(double p) {
  // From the low end of the line's published range, so that humid air finds
  // its sublimation temperature down to 1.9e-40 Pa, not only to the 8.7e-7 Pa
  // of 143.15 K.
  return solveNonlinearEq(Ice_Basic_Tsub_Tsub_res_cw_p, &p, 50.0, 2000.0, 1e-9);
}

IceGibbsDerivatives Ice_Basic_Gibbs(double p, double T) {
  const double Tt = c::kIceTt, pt = c::kIcePt;
  IceGibbsDerivatives g{p, T, 461.52364, p / pt, T / Tt, 0, 0, 0, 0, 0, 0};
  const double theta = g.theta;
  // Powers of the reduced pressure difference from the normal pressure.
  const double dp = p / pt - c::kIceP0 / pt;
  const double* g0 = c::kIceG0;
  const double g0p = g0[0] + dp * (g0[1] + dp * (g0[2] + dp * (g0[3] + dp * g0[4])));
  const double g0p_p = (g0[1] + dp * (2.0 * g0[2] + dp * (3.0 * g0[3] + dp * 4.0 * g0[4]))) / pt;
  const double g0p_pp = (2.0 * g0[2] + dp * (6.0 * g0[3] + dp * 12.0 * g0[4])) / (pt * pt);
  const Complex r20 = complexOf(c::kIceR2[0]), r21 = complexOf(c::kIceR2[1]), r22 = complexOf(c::kIceR2[2]);
  const Complex Dp = constructComplex(dp, 0.0);
  const Complex r2 = complex_sum(r20, complex_multiply(Dp, complex_sum(r21, complex_multiply(Dp, r22))));
  const Complex r2_p = complex_divide(
      complex_sum(r21, complex_multiply(constructComplex(2.0 * dp, 0.0), r22)), constructComplex(pt, 0.0));
  const Complex r2_pp = complex_divide(complex_multiply(constructComplex(2.0, 0.0), r22),
                                       constructComplex(pt * pt, 0.0));
  const Complex r1 = complexOf(c::kIceR1);
  const ComplexTerm k1 = complexTerm(complexOf(c::kIceT1), theta);
  const ComplexTerm k2 = complexTerm(complexOf(c::kIceT2), theta);

  g.g = g0p - c::kIceS0 * Tt * theta +
        Tt * complex_getRealPart(complex_sum(complex_multiply(r1, k1.value), complex_multiply(r2, k2.value)));
  g.g_p = g0p_p + Tt * complex_getRealPart(complex_multiply(r2_p, k2.value));
  g.g_pp = g0p_pp + Tt * complex_getRealPart(complex_multiply(r2_pp, k2.value));
  g.g_T = -c::kIceS0 +
          complex_getRealPart(complex_sum(complex_multiply(r1, k1.d1), complex_multiply(r2, k2.d1)));
  g.g_TT = complex_getRealPart(complex_sum(complex_multiply(r1, k1.d2), complex_multiply(r2, k2.d2))) / Tt;
  g.g_Tp = complex_getRealPart(complex_multiply(r2_p, k2.d1));
  return g;
}

double Ice_rho_pT(double p, double T) { return 1.0 / Ice_Basic_Gibbs(p, T).g_p; }

double Ice_h_pT(double p, double T) {
  const IceGibbsDerivatives g = Ice_Basic_Gibbs(p, T);
  return g.g - T * g.g_T;
}

}  // namespace korvella::realmixture
