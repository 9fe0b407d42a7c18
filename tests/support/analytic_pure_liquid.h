// A pure liquid with closed-form values and every operation, for tests of the
// mixture kinds and the reference states:
//   rho = r0 + r1 t + r2 t^2, cp = c0 + c1 t (t = T - 273.15),
//   h = c0 t + c1 t^2 / 2 + h_offset,
//   s = (c0 - 273.15 c1) ln(T / 273.15) + c1 t + s_offset,
//   eta = e0 exp(e1 / T) (no viscosity when e0 <= 0: -1),
//   lambda = l0 + l1 t, and for the reference states
//   delta_hv = a - b T, p_v = p0 exp(q (1 - 300 / T)), s0 = g0 + g1 ln T.
#pragma once

#include <vector>

#include "liquid/liquid_models.h"

namespace korvella::test {

struct AnalyticLiquidParameters {
  double Tmin = 250, Tmax = 400;
  double r0 = 1000, r1 = -0.5, r2 = -1e-3;
  double c0 = 4000, c1 = 2;
  double e0 = 1e-3, e1 = 0;  // e1 0: a constant viscosity
  double l0 = 0.6, l1 = 1e-3;
  double molarMass = -1;     // -1: unknown
  double a = 3e6, b = 2500, p0 = 3500, q = 18, g0 = 2000, g1 = 100, hf = -1e300;
  bool vapour = false;       // delta_hv, p_v and s0 operations
  const char* name = "ANALYTIC";
};

// A new record (release with PureLiquidModel_release).
PureLiquidModel* makeAnalyticLiquid(const AnalyticLiquidParameters& parameters);
// The closed forms, for expected values.
double analyticDensity(const AnalyticLiquidParameters& p, double T);
double analyticEnthalpy(const AnalyticLiquidParameters& p, double T);  // without offset
double analyticEntropy(const AnalyticLiquidParameters& p, double T);   // without offset

// An ideal mixture of analytic components, built without a medium name, with
// one cache of its own (a liquid object as far as the exported functions
// can tell).
struct AnalyticMixture {
  AnalyticMixture(std::vector<AnalyticLiquidParameters> parameters, CallbackFunctions* context);
  ~AnalyticMixture();
  AnalyticMixture(const AnalyticMixture&) = delete;
  AnalyticMixture& operator=(const AnalyticMixture&) = delete;
  void T(double T, const double* xi) { model->setState_Txi(xi, cache, model, T); }
  void h(double h, const double* xi) { model->setState_hxi(xi, cache, model, h); }
  std::vector<AnalyticLiquidParameters> p;
  LiquidBaseModel* model;
  LiquidBasePropertyCache* cache;
};

}  // namespace korvella::test
