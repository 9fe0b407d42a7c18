// The binary Helmholtz mixtures of the REFPROP test library: water + ammonia
// on the library's own multi-fluid equation, and para- + ortho-hydrogen by
// the ideal mixing rule of the library's hydrogen model, both in the units
// of the library it stands for (K, kPa, mol/L, J/mol, g/mol) and on the h, s
// scale of the library's own models.
#pragma once

#include <memory>
#include <string>

#include "refprop_double/analytic_mixture.h"

namespace Korvella::Helmholtz {
struct RealPartCoefficients;
}

namespace refprop_double {

class HelmholtzPair {
 public:
  // Fluid files naming water and ammonia, or para- and ortho-hydrogen, in
  // this order; NULL otherwise. dataRoot: where the water-ammonia mixture
  // table lies (for its saturation states).
  static std::unique_ptr<HelmholtzPair> open(const std::string& first, const std::string& second,
                                             const std::string& dataRoot);
  virtual ~HelmholtzPair() = default;

  virtual double molarMass(int i) const = 0;  // g/mol
  virtual double gasConstant() const = 0;
  // Of a composition: a pure component's is its own equation's.
  virtual double gasConstant(const double* x) const { return (void)x, gasConstant(); }
  virtual const Korvella::Helmholtz::RealPartCoefficients& pure(int i) const = 0;
  // Reducing temperature (K) and density (mol/L) of mole fractions x.
  virtual void reducing(const double* x, double& T, double& D) const = 0;
  // tau^itau delta^idelta times the derivative of the ideal part at (T, D).
  virtual double ideal(int itau, int idelta, double T, double D, const double* x) const = 0;
  // The same of the residual part at the mixture's (tau, delta).
  virtual double residual(int itau, int idelta, double tau, double delta, const double* x) const = 0;
  // The same of component i's residual part (i from 0).
  double pureResidual(int i, int itau, int idelta, double tau, double delta) const;
  // Saturation pressure of pure component i, kPa; false outside its line.
  virtual bool psat(int i, double T, double& p) const = 0;
  // Fugacity coefficients; false when the pair has none.
  virtual bool fugacity(double T, double D, const double* x, double* phi) const = 0;
  // Saturation of composition x at p: kph 1 bubble point, 2 dew point.
  virtual bool saturationAtP(double p, const double* x, int kph, double& T, double& Dl, double& Dv,
                             double* xl, double* xv) const = 0;

  double mixtureMass(const double* x) const { return x[0] * molarMass(0) + x[1] * molarMass(1); }
  PhaseState state(double T, double D, const double* x) const;
  // Reducing point in the library's units: T, p (kPa), D.
  void reducingPoint(const double* x, double& T, double& p, double& D) const;
  void limits(const double* x, double& Tmin, double& Tmax, double& Dmax, double& pmax) const;
};

}  // namespace refprop_double
