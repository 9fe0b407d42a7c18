// The analytic mixtures of the REFPROP test library, in the library's units.
#pragma once

#include <vector>

#include "refprop_double/analytic_fluids.h"

namespace refprop_double {

// One complete one-phase state.
struct PhaseState {
  double p, e, h, s, cv, cp, w, Z, hjt, A, G, kappa, beta, dpdD, dpdT, dDdT, dDdp;
};

// The outcome of a flash: the overall state and, inside the two-phase
// region, both phases (beta the molar vapour fraction).
struct Flash {
  double T = 0, p = 0, D = 0, Dl = 0, Dv = 0, q = 0;
  double x[20] = {0}, y[20] = {0};
  double e = 0, h = 0, s = 0, cv = 0, cp = 0, w = 0;
  bool twoPhase = false;
};

class AnalyticMixture {
 public:
  explicit AnalyticMixture(std::vector<int> components);
  int size() const { return static_cast<int>(c_.size()); }
  const korvella::test::analytic::Component& component(int i) const;

  double molarMass(const double* x) const;  // g/mol
  double psat(int i, double T) const;      // kPa
  double v0(double T, const double* x) const;
  bool liquidBranch(double T, double D, const double* x) const;
  PhaseState state(double T, double D, const double* x) const;
  double liquidDensity(double T, double p, const double* x) const;
  double hLiquid(double T, double p, const double* x) const;
  double hGas(double T, const double* x) const;
  double sLiquid(double T, double p, const double* x) const;
  double sGas(double T, double p, const double* x) const;

  // Saturation of the overall composition z: kph 1 bubble point (liquid z,
  // incipient vapour y), 2 dew point (vapour z, incipient liquid x). False
  // outside the two-phase range.
  bool saturationAtT(double T, const double* z, int kph, double& p, double* x, double* y) const;
  bool saturationAtP(double p, const double* z, int kph, double& T, double* x, double* y) const;
  // The equilibrium at (T, p): fills phases and quality; q = -998 below the
  // bubble point, 998 above the dew point.
  void flashTp(double T, double p, const double* z, Flash& f) const;
  // Flashes by pairs; false when the pair has no solution.
  bool flashPH(double p, double h, const double* z, Flash& f) const;
  bool flashPS(double p, double s, const double* z, Flash& f) const;
  bool flashPD(double p, double D, const double* z, Flash& f) const;
  bool flashTH(double T, double h, const double* z, Flash& f) const;
  bool flashTS(double T, double s, const double* z, Flash& f) const;
  bool flashTD(double T, double D, const double* z, Flash& f) const;
  bool flashPQ(double p, double q, const double* z, Flash& f) const;
  bool flashTQ(double T, double q, const double* z, Flash& f) const;

  void transport(double T, double D, const double* x, double& eta, double& lambda) const;
  double criticalTemperature(const double* x) const;
  double criticalPressure(const double* x) const;
  double criticalDensity(const double* x) const;

 private:
  double qualityResidual(double T, double p, double q, const double* z) const;
  void saturationEnd(double T, double p, bool dew, const double* z, Flash& f) const;
  // Completes f from its T, p and phases.
  void finish(const double* z, Flash& f) const;
  std::vector<korvella::test::analytic::Component> c_;
};

// A root of f in [a, b] where f(a) and f(b) differ in sign; false otherwise.
template <class F>
bool solveBracketed(F f, double a, double b, double& root);

}  // namespace refprop_double
