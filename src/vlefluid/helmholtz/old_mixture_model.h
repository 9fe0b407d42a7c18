// The older water-ammonia model: KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA, on
// the older form of the mixture equation of state, with its phase boundaries
// from the mixture table AmWa.dat in the data folder.
#pragma once

#include <memory>

#include "vlefluid/helmholtz/mixture_model_common.h"

namespace Korvella::HelmholtzMixture {

class Old_HelmholtzMixtureModel : public WaterAmmoniaModel {
 public:
  Old_HelmholtzMixtureModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);

  const Old_HelmholtzMixtureEquationOfState& oldEquation() const { return *eos; }
  // Liquid and vapour density roots of the older equation at (T, p); d is
  // start value (-1e300: none) and result.
  bool rhol(double T, double p, const double* xi, double* d, VLEFluidMixtureCache* cache);
  bool rhov(double T, double p, const double* xi, double* d, VLEFluidMixtureCache* cache);

 protected:
  const char* className() const override { return "Old_HelmholtzMixtureModel"; }
  bool prepareEveryCache() const override { return true; }
  bool flashStart(double p, double y, const double* xi, double Tb, double Td, double db, double dd, double yb,
                  double yd, double Tcct, double pcct, double T0, double d0, double* T, double* d) override;
  bool onePhaseDensity(MixtureEvaluation& e, bool liquid, double T, double p, const double* xi, double* d,
                       VLEFluidMixtureCache* cache) override;
  bool iterationDensity(MixtureEvaluation& e, bool liquid, double T, double p, const double* xi, double* d,
                        VLEFluidMixtureCache* cache) override;

 private:
  std::unique_ptr<Old_HelmholtzMixtureEquationOfState> eos;
};

}  // namespace Korvella::HelmholtzMixture
