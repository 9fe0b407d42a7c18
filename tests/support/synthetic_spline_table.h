// Spline tables built in tests from analytic fluids given in (p, h), so that
// the spline evaluator can be checked against exact values and finite
// differences. The tables are built the way tabulation builds them: the nine
// quantities in their stored (transformed) form at every node, patches from
// spline-estimated node derivatives, or from exact ones where the fluid gives
// them.
#pragma once

#include <memory>
#include <vector>

#include "vlefluid/interpolation/spline_evaluator.h"

namespace korvella::test {

// One state of an analytic fluid.
struct SyntheticState {
  double T, v, s, cp, beta, kappa, w, eta, lambda;
};

class SyntheticFluid {
 public:
  virtual ~SyntheticFluid() = default;
  virtual SyntheticState at(double p, double h) const = 0;
  // Exact entropy derivatives (ds/dp, ds/dh, d2s/dpdh), when the fluid knows
  // them; used for s(p,h) tables.
  virtual bool entropyDerivatives(double, double, double*, double*, double*) const { return false; }
};

// A gas with v = R T/p + b and constant cp: h = cp T + b p, so every property
// is explicit in (p, h).
class CovolumeGas : public SyntheticFluid {
 public:
  static constexpr double R = 300.0, cp = 1000.0, b = 1e-3, T0 = 300.0, p0 = 1e5;
  SyntheticState at(double p, double h) const override;
  bool entropyDerivatives(double p, double h, double* sp, double* sh, double* sph) const override;
  // The state's other heat-capacity-ratio form, kappa d^2/(d drho/dp + drho/dh).
  static double gammaFromDerivatives(double p, double h);
};

struct SyntheticGrid {
  double pMin = 1e5, pMax = 5e6;
  int nP = 20;
  double hMin = 3.2e5, hMax = 6.2e5;
  int nH = 40;
  int pcIndex = 9;            // the critical pressure is Knotsp[pcIndex + 1]
  double hc = 4.5e5;          // last bubble enthalpy
  bool transport = true;      // false: eta = 1e-20 and 1/lambda = 1e20, as tables without
  bool entropyOnly = false;   // an s(p,h) table
  bool exactEntropy = false;  // s patches from the fluid's exact derivatives
};

// A table and everything it points to; the record is ready for evaluation.
class SyntheticTable {
 public:
  SyntheticTable(const SyntheticFluid& fluid, const SyntheticGrid& grid);
  ~SyntheticTable();
  SyntheticTable(const SyntheticTable&) = delete;
  SyntheticTable& operator=(const SyntheticTable&) = delete;

  SplineInterpolConfigStructure config{};
  CSplineInterpolationModel record{};
  std::vector<double> Knotsp, Knotsh;
  std::vector<int> iBubble, iDew;
  std::vector<double> sat[12];

  // A prepared evaluator cache (released with the table).
  SplineInterpolationCache* newCache(CallbackFunctions* context = nullptr);

 private:
  std::vector<VLEFluidMixtureCache*> caches_;
};

}  // namespace korvella::test
