// Spline tables built in tests from analytic fluids given in (p, h), so that
// the spline evaluator can be checked against exact values and finite
// differences. The tables are built the way tabulation builds them: the nine
// quantities in their stored (transformed) form at every node, patches from
// spline-estimated node derivatives, or from exact ones where the fluid gives
// them.
#pragma once

#include <cmath>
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
  // Fluids with two phases: the phase a node is tabulated in (its node
  // derivatives stay on that phase's formula), the state of a given phase,
  // the saturation line at p (false without one), surface tension at T.
  virtual int phaseAt(double, double) const { return 0; }
  virtual SyntheticState inPhase(double p, double h, int) const { return at(p, h); }
  virtual bool saturation(double, double*, double*, double*) const { return false; }
  virtual double surfaceTension(double) const { return -1.0; }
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

// A pure fluid with two phases: an ideal gas with constant cp, and a liquid
// with constant cp whose volume falls linearly with pressure (no thermal
// expansion). Saturation follows from equal Gibbs energies, so Clapeyron's
// relation holds exactly.
class TwoPhaseFluid : public SyntheticFluid {
 public:
  static constexpr double R = 300.0, cpv = 1100.0, cpl = 2500.0, T0 = 300.0, p0 = 1e5;
  static constexpr double h0l = 1e5, s0l = 1000.0, L0 = 9e5, vl0 = 1e-3, kappa0 = 1e-9;
  static constexpr int LIQUID = 0, VAPOUR = 1;
  static double saturationTemperature(double p);
  static SyntheticState liquid(double p, double h);
  static SyntheticState vapour(double p, double h);
  static double liquidEnthalpy(double p, double T);
  static double vapourEnthalpy(double T);

  SyntheticState at(double p, double h) const override;
  int phaseAt(double p, double h) const override;
  SyntheticState inPhase(double p, double h, int phase) const override;
  bool saturation(double p, double* hl, double* hv, double* T) const override;
  double surfaceTension(double T) const override { return 0.06 * std::pow(1.0 - T / 600.0, 1.26); }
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
  // Node derivatives by central differences of each node's own phase, so
  // that patches do not ring across the two-phase gap.
  bool nodeDerivativesOfPhase = false;
  int nSat = 4;  // saturation knots (from pMin to the critical pressure)
  // Cells inside the two-phase gap absent, as in compiled-in tables; tables
  // built at run time keep them.
  bool nullGapCells = false;
};

// The grid of a table over TwoPhaseFluid.
SyntheticGrid twoPhaseGrid();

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

  // Adds the two-phase fix: the fractions qq, qT, qv and qs as functions of
  // (p, x) over the pressure knots up to the critical one; qs only when
  // withEntropy.
  using FractionFunction = double (*)(double p, double x);
  void addTwoPhaseFix(int nSteph2p, const FractionFunction fractions[4], bool withEntropy);
  std::vector<double> Knotsh2p;

  // A prepared evaluator cache (released with the table).
  SplineInterpolationCache* newCache(CallbackFunctions* context = nullptr);

 private:
  std::vector<VLEFluidMixtureCache*> caches_;
};

}  // namespace korvella::test
