// The water-ammonia mixture model KORVELLA.WATER|KORVELLA.AMMONIA on the
// multi-fluid mixture equation of state, with its phase boundaries from a
// mixture table (AmWa.dat). With BELL2018 or PH2OH2REFPROP the equation is
// the outside property library's (REFPROP), reached through a medium object
// of that library, for water + ammonia or the para-/ortho-hydrogen pair; the
// critical point then comes from a critical line computed with the library
// at set-up, and TABULATE makes the mixture table with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vlefluid/helmholtz/mixture_model_common.h"

namespace Korvella::HelmholtzMixture {

// The critical line of the outside library's mode over the mass fraction w
// of component 0: cricondentherm, cricondenbar and critical point (K, Pa,
// kg/m3) with the second derivatives of their natural splines.
struct CriticalLineTable {
  enum Column { TCT, PCT, DCT, TCB, PCB, DCB, TC, PC, DC, COLUMNS };
  std::vector<double> w, x0, x1, M;
  std::vector<double> column[COLUMNS];
  std::vector<double> second[COLUMNS];
  int rows() const { return static_cast<int>(w.size()); }
  double at(Column c, double w0) const;
};

class HelmholtzMixtureModel : public WaterAmmoniaModel {
 public:
  HelmholtzMixtureModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~HelmholtzMixtureModel() override;

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);
  // The pressure test against the table's pressure levels (option
  // CHECKVLETABLELIMITS); the bounds themselves pass.
  bool inValidRegion_p(double p, VLEFluidMixtureCache* cache);
  // Within the table's pressure levels where those are checked.
  void inversionPressureRange(VLEFluidMixtureCache* cache, double* low, double* high) override;
  void inversionTemperatureRange(const double* xi, VLEFluidMixtureCache* cache, double* low,
                                 double* high) override;
  void criticalPoint_xi(double* xi, double* d, double* T, double* p, VLEFluidMixtureCache* cache) override;
  // Tabulation hooks of the outside library's mode, on the saturation-spline
  // medium object.
  void bubblePoint_pxi(double p, double* xiL, double* xiV, double* dL, double* hL, double* sL, double* dV,
                       double* hV, double* sV, double* T, VLEFluidMixtureCache* cache) override;
  void Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache* cache) override;
  // The limits of the library's equation at (xi[0], 1 - xi[0]); false
  // outside the library's mode.
  bool getLimitsOfRefpropEoS(const double* xi, double* Tmin, double* Tmax, double* dmax, double* pmax);
  const CriticalLineTable& criticalLine() const { return criticalLine_; }
  VLEFluidMixtureCache* refpropObject() const { return refpropObject_; }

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
  bool InitializeRefprop(int id, CallbackFunctions* context);
  bool computeCriticalLine(CallbackFunctions* context);
  void printHydrogenListing(double* x, int row);
  bool tabulateWithRefprop(CallbackFunctions* context);
  // A medium object of the library with an owned context of the given
  // instance name; created on the constructor's context, whose lock counts
  // stand for this thread.
  VLEFluidMixtureCache* createRefpropObject(const char* name, const char* instanceName, CallbackFunctions* context);
  void releaseRefpropObject(VLEFluidMixtureCache*& object, CallbackFunctions* context);
  void failRefpropConstruction(CallbackFunctions* context);

  std::unique_ptr<HelmholtzMixtureEquationOfState> eos;
  VLEFluidMixtureCache* refpropObject_ = nullptr;
  VLEFluidMixtureCache* saturationSplineObject_ = nullptr;
  CriticalLineTable criticalLine_;
};

// Which table file a medium name reads: FILENAME, else the mode's default
// (AmWa.dat; AmWa_Bell2018.dat for water + ammonia on the outside library,
// pH2oH2_Refprop.dat for the hydrogen pair), placed in the data folder when
// it names no folder.
std::string mixtureTableFile(Korvella_CMediumMixtureInformation* information, int mixtureId, bool refpropMode,
                             CallbackFunctions* context);

}  // namespace Korvella::HelmholtzMixture
