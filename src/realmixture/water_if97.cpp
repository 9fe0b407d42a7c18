#include "realmixture/water_if97.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "realmixture/generated/moist_air_coefficients.h"
#include "realmixture/solvers.h"

namespace korvella::realmixture {

namespace {

namespace c = coefficients;

constexpr double R = kIF97GasConstant;

// Integer powers of one base over a range of exponents, by repeated
// multiplication: the equations have up to 43 terms with exponents up to 58,
// and a pow per term would cost more than the rest of the evaluation.
template <int Lowest, int Highest>
class PowerTable {
 public:
  explicit PowerTable(double base) {
    at(0) = 1.0;
    for (int k = 1; k <= Highest; ++k) at(k) = at(k - 1) * base;
    if constexpr (Lowest < 0) {
      const double inverse = 1.0 / base;
      for (int k = -1; k >= Lowest; --k) at(k) = at(k + 1) * inverse;
    }
  }
  double operator[](int k) const { return values_[k - Lowest]; }

 private:
  double& at(int k) { return values_[k - Lowest]; }
  double values_[Highest - Lowest + 1];
};

// The region 2 ideal-gas coefficients in the form the model's stored results
// were made with: each is the IF97 Table 10 value with one digit dropped,
// which moves region 2 properties by at most 1.7e-7 relative.
constexpr double kRegion2IdealN[9] = {-9.692768600217,  10.08665568018,   -0.00560879118302,
                                      0.07145273881455, -0.4071049823928, 1.424081971444,
                                      -4.38395111945,   -0.2840863260772, 0.02126846353307};

// Region 5 residual part in the 1997 form (the 2007 revision changed it).
constexpr int kRegion5I[5] = {1, 1, 1, 2, 3};
constexpr int kRegion5J[5] = {0, 1, 3, 9, 3};
constexpr double kRegion5N[5] = {-1.2563183589592e-4, 2.1774678714571e-3, -4.5942820899910e-3,
                                 -3.9724828359569e-6, 1.2919228289784e-7};

// Eq. 30.
double saturationPressure(double T) {
  const double* n = c::kRegion4N;
  const double theta = T + n[8] / (T - n[9]);
  const double A = (theta + n[0]) * theta + n[1];
  const double B = (n[2] * theta + n[3]) * theta + n[4];
  const double C = (n[5] * theta + n[6]) * theta + n[7];
  const double x = 2.0 * C / (-B + std::sqrt(B * B - 4.0 * A * C));
  const double x2 = x * x;
  return x2 * x2 * 1e6;
}

// Eq. 31.
double saturationTemperature(double p) {
  const double* n = c::kRegion4N;
  const double beta = std::pow(p / 1e6, 0.25);
  const double E = (beta + n[2]) * beta + n[5];
  const double F = (n[0] * beta + n[3]) * beta + n[6];
  const double G = (n[1] * beta + n[4]) * beta + n[7];
  const double D = 2.0 * G / (-F - std::sqrt(F * F - 4.0 * E * G));
  const double s = n[9] + D;
  return 0.5 * (s - std::sqrt(s * s - 4.0 * (n[8] + n[9] * D)));
}

// Gibbs-form record -> properties (IF97 Tables 3, 12 and 39).
WaterBaseProperties fromGibbs(const GibbsDerivatives& g, int region) {
  WaterBaseProperties w{};
  w.phase = 1;
  w.region = region;
  w.p = g.p;
  w.T = g.T;
  w.R = g.R;
  w.h = g.R * g.T * g.tau * g.g_t;
  w.s = g.R * (g.tau * g.g_t - g.g);
  w.cp = -g.R * g.tau * g.tau * g.g_tt;
  const double a = g.g_p - g.tau * g.g_tp;
  w.cv = g.R * (-g.tau * g.tau * g.g_tt + a * a / g.g_pp);
  w.rho = g.p / (g.R * g.T * g.pi * g.g_p);
  w.dvT = g.R * g.pi * a / g.p;
  w.dvp = g.R * g.T * g.pi * g.pi * g.g_pp / (g.p * g.p);
  w.dpT = -w.dvT / w.dvp;
  w.dpRho = -1.0 / (w.rho * w.rho * w.dvp);
  w.x = region == 1 ? 0.0 : 1.0;
  w.dpTSaturation = w.dpT;
  return w;
}

// Helmholtz-form record -> properties (IF97 Table 31); p as given.
WaterBaseProperties fromHelmholtz(const HelmholtzDerivatives& f, double p) {
  WaterBaseProperties w{};
  w.phase = 1;
  w.region = 3;
  w.p = p;
  w.T = f.T;
  w.R = f.R;
  w.rho = f.rho;
  w.h = f.R * f.T * (f.tau * f.phi_t + f.delta * f.phi_d);
  w.s = f.R * (f.tau * f.phi_t - f.phi);
  w.cv = -f.R * f.tau * f.tau * f.phi_tt;
  const double a = f.delta * f.phi_d - f.delta * f.tau * f.phi_dt;
  const double b = 2.0 * f.delta * f.phi_d + f.delta * f.delta * f.phi_dd;
  w.cp = f.R * (-f.tau * f.tau * f.phi_tt + a * a / b);
  w.dpT = f.rho * f.R * f.delta * (f.phi_d - f.tau * f.phi_dt);
  w.dpRho = f.R * f.T * b;
  w.x = 0.0;
  w.dpTSaturation = w.dpT;
  return w;
}

// Closed-form region 1 density at 623.15 K: the densest state region 3 holds.
double liquidBoundaryDensity(double p) {
  const double f = 7.1 - 6.04960677555959e-8 * p;
  const double f2 = f * f, f3 = f2 * f, f6 = f3 * f3, f13 = f6 * f6 * f;
  const double C = -7.02987180039442e-22 +
                   f * (3.29199117056433e-22 + f * (-5.17859076694812e-23 + f * 2.73712834080283e-24));
  const double G =
      f * (1.14683182476084e-5 +
           f * (1.99080616601101e-6 +
                f3 * (1.13217858826367e-8 +
                      f13 * (1.35549330686006e-17 + f2 * (-3.11228834832975e-19 + f6 * C)))));
  return 57.4756752485113 /
         (0.0737412153522555 + f * (0.00145092247736023 + f * (0.000102697173772229 + G)));
}

// Start-value approximations of the saturated liquid and vapour densities.
constexpr double kSaturatedLiquidDensityC[10] = {
    1.903224079094824, -2.5314861802401123, -8.191449323843552, 94.34196116778385,
    -369.3676833623383, 796.6627910598293,  -994.5385383600702, 673.2581177021598,
    -191.43077336405156, 0.00052536560808895};
constexpr double kSaturatedVapourDensityC[10] = {
    -1.8463850803362596, -1.1447872718878493, 59.18702203076563, -403.5391431811611,
    1437.2007245332388,  -3015.853540307519,  3740.5790348670057, -2537.375817253895,
    725.8761975803782,   -0.0011151111658332337};

double saturationDensityApproximation(double p, const double (&coefficient)[10]) {
  if (!(p < kIF97CriticalPressure)) return kIF97CriticalDensity;
  const double phi = std::acos(p / kIF97CriticalPressure);
  double sum = 0.0;
  for (int k = 9; k >= 0; --k) sum = (sum + coefficient[k]) * phi;
  return kIF97CriticalDensity * (1.0 + sum);
}

}  // namespace

// ---- saturation line -------------------------------------------------------

double Water95_psat(double T) { return saturationPressure(T < 553.0 ? T : 553.0); }

double Water95_Tsat(double p) { return saturationTemperature(p); }

double IF97_Basic_psat(double T) {
  if (!(T < kIF97CriticalTemperature)) return kIF97CriticalPressure;
  return saturationPressure(T);
}

double IF97_Basic_tsat(double p) {
  return saturationTemperature(p < kIF97CriticalPressure ? p : kIF97CriticalPressure);
}

double IF97_Basic_pB23(double T) {
  const double* n = c::kB23N;
  return (n[0] + n[1] * T + n[2] * T * T) * 1e6;
}

double IF97_Basic_tB23(double p) {
  const double* n = c::kB23N;
  return n[3] + std::sqrt((p / 1e6 - n[4]) / n[2]);
}

// ---- regions ----------------------------------------------------------------

GibbsDerivatives IF97_Basic_g1(double p, double T) {
  GibbsDerivatives g{p, T, R, p / 16.53e6, 1386.0 / T, 0, 0, 0, 0, 0, 0};
  const PowerTable<0, 32> a(7.1 - g.pi);
  const PowerTable<-43, 17> b(g.tau - 1.222);
  for (int k = 0; k < 34; ++k) {
    const int I = c::kRegion1I[k], J = c::kRegion1J[k];
    const double n = c::kRegion1N[k];
    const double aI = a[I], bJ = b[J];
    const double aI1 = I > 0 ? I * a[I - 1] : 0.0;   // d(a^I)/da
    const double bJ1 = J != 0 ? J * b[J - 1] : 0.0;  // d(b^J)/db
    g.g += n * aI * bJ;
    g.g_p -= n * aI1 * bJ;
    g.g_pp += I > 1 ? n * I * (I - 1) * a[I - 2] * bJ : 0.0;
    g.g_t += n * aI * bJ1;
    g.g_tt += J != 0 && J != 1 ? n * aI * J * (J - 1) * b[J - 2] : 0.0;
    g.g_tp -= n * aI1 * bJ1;
  }
  return g;
}

GibbsDerivatives IF97_new_g2(double p, double T) {
  GibbsDerivatives g{p, T, R, p / 1e6, 540.0 / T, 0, 0, 0, 0, 0, 0};
  const double pi = g.pi, tau = g.tau;
  // Ideal-gas part.
  double g0 = std::log(pi), g0_t = 0.0, g0_tt = 0.0;
  const PowerTable<-7, 3> t(tau);
  for (int k = 0; k < 9; ++k) {
    const int J = c::kRegion2IdealJ[k];
    const double n = kRegion2IdealN[k];
    g0 += n * t[J];
    g0_t += n * J * t[J - 1];
    g0_tt += n * J * (J - 1) * t[J - 2];
  }
  // Residual part.
  const PowerTable<0, 24> P(pi);
  const PowerTable<0, 58> B(tau - 0.5);
  double gr = 0, gr_p = 0, gr_pp = 0, gr_t = 0, gr_tt = 0, gr_tp = 0;
  for (int k = 0; k < 43; ++k) {
    const int I = c::kRegion2I[k], J = c::kRegion2J[k];
    const double n = c::kRegion2N[k];
    const double pI = P[I], pI1 = I * P[I - 1];
    const double bJ = B[J], bJ1 = J > 0 ? J * B[J - 1] : 0.0;
    gr += n * pI * bJ;
    gr_p += n * pI1 * bJ;
    gr_pp += I > 1 ? n * I * (I - 1) * P[I - 2] * bJ : 0.0;
    gr_t += n * pI * bJ1;
    gr_tt += J > 1 ? n * pI * J * (J - 1) * B[J - 2] : 0.0;
    gr_tp += n * pI1 * bJ1;
  }
  g.g = g0 + gr;
  g.g_p = 1.0 / pi + gr_p;
  g.g_pp = -1.0 / (pi * pi) + gr_pp;
  g.g_t = g0_t + gr_t;
  g.g_tt = g0_tt + gr_tt;
  g.g_tp = gr_tp;
  return g;
}

GibbsDerivatives IF97_Basic_g5(double p, double T) {
  GibbsDerivatives g{p, T, R, p / 1e6, 1000.0 / T, 0, 0, 0, 0, 0, 0};
  const double pi = g.pi;
  const PowerTable<-5, 9> t(g.tau);
  const PowerTable<0, 3> P(pi);
  g.g = std::log(pi);
  g.g_p = 1.0 / pi;
  g.g_pp = -1.0 / (pi * pi);
  for (int k = 0; k < 6; ++k) {
    const int J = c::kRegion5IdealJ[k];
    const double n = c::kRegion5IdealN[k];
    g.g += n * t[J];
    g.g_t += n * J * t[J - 1];
    g.g_tt += n * J * (J - 1) * t[J - 2];
  }
  for (int k = 0; k < 5; ++k) {
    const int I = kRegion5I[k], J = kRegion5J[k];
    const double n = kRegion5N[k];
    g.g += n * P[I] * t[J];
    g.g_p += n * I * P[I - 1] * t[J];
    g.g_pp += I > 1 ? n * I * (I - 1) * P[I - 2] * t[J] : 0.0;
    g.g_t += J > 0 ? n * P[I] * J * t[J - 1] : 0.0;
    g.g_tt += J > 1 ? n * P[I] * J * (J - 1) * t[J - 2] : 0.0;
    g.g_tp += J > 0 ? n * I * P[I - 1] * J * t[J - 1] : 0.0;
  }
  return g;
}

HelmholtzDerivatives IF97_Basic_f3(double rho, double T) {
  double delta = rho / kIF97CriticalDensity;
  // The logarithmic term's derivatives are finite at the critical point, but
  // the stored results were computed just off it.
  if (rho == kIF97CriticalDensity && T == kIF97CriticalTemperature) delta = 0.999999999999999;
  HelmholtzDerivatives f{rho, T, R, delta, kIF97CriticalTemperature / T, 0, 0, 0, 0, 0, 0};
  const PowerTable<0, 11> d(delta);
  const PowerTable<0, 26> t(f.tau);
  const double n1 = c::kRegion3N1;
  f.phi = n1 * std::log(delta);
  f.phi_d = n1 / delta;
  f.phi_dd = -n1 / (delta * delta);
  for (int k = 0; k < 39; ++k) {
    const int I = c::kRegion3I[k], J = c::kRegion3J[k];
    const double n = c::kRegion3N[k];
    const double dI = d[I], dI1 = I > 0 ? I * d[I - 1] : 0.0;
    const double tJ = t[J], tJ1 = J > 0 ? J * t[J - 1] : 0.0;
    f.phi += n * dI * tJ;
    f.phi_d += n * dI1 * tJ;
    f.phi_dd += I > 1 ? n * I * (I - 1) * d[I - 2] * tJ : 0.0;
    f.phi_t += n * dI * tJ1;
    f.phi_tt += J > 1 ? n * dI * J * (J - 1) * t[J - 2] : 0.0;
    f.phi_dt += n * dI1 * tJ1;
  }
  return f;
}

// ---- densities and the region 3 inverse ----------------------------------------

double IF97_Regions_d1n(double p, double T) {
  const GibbsDerivatives g = IF97_Basic_g1(p, T);
  return p / (R * T * g.pi * g.g_p);
}

double IF97_Regions_d2n(double p, double T) {
  const GibbsDerivatives g = IF97_new_g2(p, T);
  return p / (R * T * g.pi * g.g_p);
}

double IF97_Inverses_dofp23(double p) { return IF97_Regions_d2n(p, IF97_Basic_tB23(p)); }

namespace {

struct Region3Target {
  double p, T;
};

double region3PressureGap(void* data, double d) {
  const Region3Target& t = *static_cast<const Region3Target*>(data);
  return RealMixture_BaseHelmholtz_pT(IF97_Basic_f3(d, t.T)).p - t.p;
}

// The root of the side the Newton was after, where the Newton did not reach
// it (the region's flat isotherms near the critical point, or a step that
// crossed a loop of the isotherm): the side's bracket is walked from its
// outer end (the densest end for a liquid, the thinnest for a vapour) for
// the first change of sign, which Brent's method then closes. The bracket's
// ends are approximations that can lie just short of the root: a vapour
// bracket is widened up to the critical density; a liquid one down towards
// it (the saturated-liquid approximation, next to the saturation line) and
// above the region 1 density at 623.15 K (regions 1 and 3 differ in the
// last digits there, so just above 623.15 K the root lies beyond it). NaN
// when there is none.
double bracketedRegion3Density(double p, double T, bool liquid, double dMin, double dMax) {
  Region3Target target{p, T};
  if (liquid) {
    dMin = std::min(dMin, std::max(0.8 * dMin, kIF97CriticalDensity));
    dMax *= 1.02;
  } else {
    dMax = std::max(dMax, std::min(1.2 * dMax, kIF97CriticalDensity));
  }
  constexpr int kSteps = 64;
  double outer = liquid ? dMax : dMin;
  double fOuter = region3PressureGap(&target, outer);
  for (int k = 1; k <= kSteps; ++k) {
    const double inner = liquid ? dMax - (dMax - dMin) * k / kSteps : dMin + (dMax - dMin) * k / kSteps;
    const double fInner = region3PressureGap(&target, inner);
    if (std::isfinite(fOuter) && std::isfinite(fInner) && (fOuter > 0.0) != (fInner > 0.0))
      return solveNonlinearEq(region3PressureGap, &target, std::min(outer, inner), std::max(outer, inner),
                              1e-12 * std::max(outer, inner));
    outer = inner;
    fOuter = fInner;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double IF97_Inverses_dofpt3(double p, double T, double tolerance, int* notConverged) {
  constexpr double kStepInside = 3.162277660168379e-8;
  double dMax, dMin, d;
  if (p > kIF97CriticalPressure) {
    dMax = liquidBoundaryDensity(p);
    dMin = IF97_Inverses_dofp23(p);
    // Between the two boundary densities as T goes from 623.15 K to T_B23.
    d = dMax - (T - 623.15) / (IF97_Basic_tB23(p) - 623.15) * (dMax - dMin);
  } else {
    const double psat = IF97_Basic_psat(T);
    const bool belowCritical = T < kIF97CriticalTemperature && psat < kIF97CriticalPressure;
    if (T < IF97_Basic_tsat(p)) {
      dMax = liquidBoundaryDensity(p);
      dMin = saturationDensityApproximation(p, kSaturatedLiquidDensityC);
      d = T < 623.15       ? 1.1 * IF97_Regions_d1n(psat, T)
          : belowCritical ? 1.1 * saturationDensityApproximation(psat, kSaturatedLiquidDensityC)
                          : 354.2;
    } else {
      dMax = saturationDensityApproximation(p, kSaturatedVapourDensityC);
      dMin = IF97_Inverses_dofp23(p);
      d = T < 623.15       ? 0.9 * IF97_Regions_d2n(psat, T)
          : belowCritical ? 0.9 * saturationDensityApproximation(psat, kSaturatedVapourDensityC)
                          : 289.8;
    }
  }
  double dNew = d;
  bool converged = false;
  for (int step = 0; step < 50 && !converged; ++step) {
    const PressureAndSlope ps = RealMixture_BaseHelmholtz_pT(IF97_Basic_f3(d, T));
    dNew = d - (ps.p - p) / ps.dpdrho;
    // Near the critical point the isotherms are flat: a pressure met to the
    // tolerance can still leave the density far off, so the step must be
    // small as well.
    converged = std::fabs((ps.p - p) / p) <= tolerance && std::fabs(dNew - d) <= 1e-9 * d;
    if (dMin < dNew && dNew < dMax)
      d = dNew;
    else if (dNew > dMax)
      d = dMax - kStepInside;
    else
      d = dMin + kStepInside;
  }
  if (!converged) {
    const bool liquid = p > kIF97CriticalPressure || T < IF97_Basic_tsat(p);
    const double bracketed = bracketedRegion3Density(p, T, liquid, dMin, dMax);
    if (std::isfinite(bracketed) && bracketed > 0.0) {
      Region3Target target{p, T};
      converged = std::fabs(region3PressureGap(&target, bracketed) / p) <= tolerance;
      if (converged) dNew = bracketed;
    }
  }
  if (notConverged) *notConverged = converged ? 0 : 1;
  return dNew;
}

// ---- properties at (p, T) --------------------------------------------------------

WaterBaseProperties IF97_region3Prop_dT(double rho, double T) {
  const HelmholtzDerivatives f = IF97_Basic_f3(rho, T);
  return fromHelmholtz(f, RealMixture_BaseHelmholtz_pT(f).p);
}

WaterBaseProperties IF97_waterBaseProp_pT(double p, double T, int region, int* notConverged) {
  if (notConverged) *notConverged = 0;
  if (region == 0) {
    if (p < 16529200.0)
      region = T > 1073.15 ? 5 : T > IF97_Basic_tsat(p) ? 2 : 1;
    else
      region = T < 623.15 ? 1 : T < IF97_Basic_tB23(p) ? 3 : 2;
  }
  switch (region) {
    case 1:
      return fromGibbs(IF97_Basic_g1(p, T), 1);
    case 2:
      return fromGibbs(IF97_new_g2(p, T), 2);
    case 5:
      return fromGibbs(IF97_Basic_g5(p, T), 5);
    case 3: {
      const double rho = IF97_Inverses_dofpt3(p, T, 1e-7, notConverged);
      return fromHelmholtz(IF97_Basic_f3(rho, T), p);
    }
    default: {
      WaterBaseProperties w{};
      w.phase = 1;
      w.region = region;
      w.p = p;
      w.T = T;
      w.R = R;
      return w;
    }
  }
}

double IF97_rho_pT(int region, double p, double T) { return IF97_waterBaseProp_pT(p, T, region).rho; }

double IF97_h_pT(int region, double p, double T) { return IF97_waterBaseProp_pT(p, T, region).h; }

double IF97_new_rho_pT(double p, double T) {
  const GibbsDerivatives g = IF97_new_g2(p, T);
  return p / (R * T * g.pi * g.g_p);
}

double IF97_new_h_pT(double p, double T) {
  const GibbsDerivatives g = IF97_new_g2(p, T);
  return R * T * g.tau * g.g_t;
}

}  // namespace korvella::realmixture
