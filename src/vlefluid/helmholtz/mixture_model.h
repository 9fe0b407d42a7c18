// The water-ammonia mixture model KORVELLA.WATER|KORVELLA.AMMONIA on the
// multi-fluid mixture equation of state, with its phase boundaries from a
// mixture table (AmWa.dat). Its options name a mode on the outside property
// library too (BELL2018, PH2OH2REFPROP, also for the para-/ortho-hydrogen
// pair); that mode is built with the library's bridge and refused until then.
#pragma once

#include <memory>
#include <string>

#include "vlefluid/helmholtz/mixture_model_common.h"

namespace Korvella::HelmholtzMixture {

class HelmholtzMixtureModel : public WaterAmmoniaModel {
 public:
  HelmholtzMixtureModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);
  // The pressure test against the table's pressure levels (option
  // CHECKVLETABLELIMITS); the bounds themselves pass.
  bool inValidRegion_p(double p, VLEFluidMixtureCache* cache);
  void criticalPoint_xi(double* xi, double* d, double* T, double* p, VLEFluidMixtureCache* cache) override;

  // Liquid-branch density root bounded by the mixture's maximum density.
  bool rhol(double T, double p, const double* xi, double* d, VLEFluidMixtureCache* cache);
  bool rhov(double T, double p, const double* xi, double* d, VLEFluidMixtureCache* cache);

  int mixtureId = -1;  // 1 water + ammonia, 2 para- + ortho-hydrogen
  bool refpropMode = false;
  bool tabulateTable = false;
  bool checkTableLimits = true;
  std::string tableFile;

 protected:
  const char* className() const override { return "HelmholtzMixtureModel"; }
  bool pressureIsValid(double p, VLEFluidMixtureCache* cache) override { return inValidRegion_p(p, cache); }
  bool flashStart(double p, double y, const double* xi, double Tb, double Td, double db, double dd, double yb,
                  double yd, double Tcct, double pcct, double T0, double d0, double* T, double* d) override;
  bool onePhaseDensity(MixtureEvaluation& e, bool liquid, double T, double p, const double* xi, double* d,
                       VLEFluidMixtureCache* cache) override;
  bool iterationDensity(MixtureEvaluation& e, bool liquid, double T, double p, const double* xi, double* d,
                        VLEFluidMixtureCache* cache) override;

 private:
  void readOptions(CallbackFunctions* context);
  double toleranceOption(const char* name, double fallback, CallbackFunctions* context);
  std::unique_ptr<HelmholtzMixtureEquationOfState> eos;
};

// Which table file a medium name reads: FILENAME, else the mode's default
// (AmWa.dat; AmWa_Bell2018.dat for water + ammonia on the outside library,
// pH2oH2_Refprop.dat for the hydrogen pair), placed in the data folder when
// it names no folder.
std::string mixtureTableFile(Korvella_CMediumMixtureInformation* information, int mixtureId, bool refpropMode,
                             CallbackFunctions* context);

}  // namespace Korvella::HelmholtzMixture
