// The equation of state with its two-phase additions: ancillary equations,
// melting and sublimation lines, and the saturation solver that finds the
// coexisting liquid and vapour at a temperature.
#pragma once

#include "numerics/broyden.h"
#include "numerics/newton.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/saturation_table_state_point.h"

namespace Korvella::Helmholtz {

class HelmholtzEquationOfStateVLE : public virtual HelmholtzEquationOfState {
 public:
  HelmholtzEquationOfStateVLE(const char* fluidName, const char* eosName, bool recalculate,
                              int numberOfSatTablePoints, CallbackFunctions* callbackFunctions);
  ~HelmholtzEquationOfStateVLE();

  // Pa and kg/m3 from the record's ancillaries (fallbacks without them).
  double VaporPressure(double T) const;
  double LiquidPressure(double T) const;
  double DewDensity(double T) const;
  double BubbleDensity(double T) const;
  double MeltingPressure(double T) const;
  // The record has saturated-density ancillaries (not their fallbacks).
  bool hasDensityAncillaries() const;
  double SublimationPressure(double T) const;
  // The record has the line (a record a coefficient file leaves without code
  // and terms has none); the two functions above give 0 without it.
  bool hasMeltingLine() const;
  bool hasSublimationLine() const;

  // Saturated liquid (bubble) and vapour (dew) at T. The records' densities
  // are start values on entry (0: from the ancillaries). Fills T, d, p, h, s,
  // cp, beta, kappa, cp0_R and dpdT of both; returns 1 for a distinct
  // converged pair, 0 otherwise (the records then hold the last iterate).
  int CalculateSaturationProperties(double T, StatePointData* bubble, StatePointData* dew,
                                    CallbackFunctions* callbackFunctions);
  // Newton on the coexistence of liquid and vapour from a pair close to it
  // (a saturation table's): at T when p <= 0 (T is then left as it is),
  // otherwise at the pressure p (Pa) with T as the start and result. True with the densities (kg/m3) once a
  // step moves none of the unknowns by more than rounding and the pair is
  // distinct; nothing is allocated and the object is not changed.
  bool refineCoexistence(double p, double* T, double* liquidDensity, double* vapourDensity) const;
  // The same for one side of a pseudo-pure fluid, which lies on its published
  // pressure line (the liquid on the bubble line): at T (p <= 0) that line's
  // pressure, at p the line's temperature (T the start and result); d (the
  // start and result) the density of that pressure on the side's branch.
  bool refinePseudoPureSide(bool liquid, double p, double* T, double* d) const;
  // The full saturated state at its T and d (what the solver fills).
  void fillSaturatedState(StatePointData& state) const;

  // True when the last call failed only because a pseudo-pure fluid's liquid
  // pressure line found no liquid state of the equation while its vapour line
  // did (near the critical point the published lines leave the equation).
  bool liquidLineMissedEquation() const { return liquidRootMissing; }

  // Residuals and Jacobian of phase equilibrium in x[1] = liquid density,
  // x[2] = vapour density; user data is a BroydenUserData whose T is set.
  void OAE(void* userData, double* x, double* f);
  void JacobiMatrix(void* userData, double* x, double* f, double** fjac);

  // Pressure at density rho and the context's temperature, with its slope.
  static void newtonResidualFunction(void* context, double* f, double* dfdrho, double rho);

 private:
  void InitializeHelmholtzSaturation(CallbackFunctions* callbackFunctions);
  double pressure(double rho, double T) const;
  void residualTerms(double rho, double tau, double& delta, double& ar, double& ar_d, double& ar_dd) const;
  // Coexisting densities x[0] (liquid), x[1] (vapour) at T from the start in x;
  // true for a converged distinct pair.
  bool solvePhaseEquilibrium(double T, double* x, CallbackFunctions* callbackFunctions);
  bool polish(BroydenUserData& data, double* x);
  bool solvePseudoPure(double T, StatePointData& bubble, StatePointData& dew, bool& solved);

  CBroyden<HelmholtzEquationOfStateVLE>* broyden = nullptr;
  Korvella_CNewton newton{};
  bool liquidRootMissing = false;
};

}  // namespace Korvella::Helmholtz
