// The VLE fluid model of media of the library "COOLPROP": every property
// comes from the CoolProp shared library, loaded once per process from the
// model's folder. Each model owns one CoolProp state on which all of its
// computations run; lock_coolprop serialises the object calls.
#pragma once

#include <string>

#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/external/coolprop_routines.h"

struct Korvella_CMediumMixtureInformation;

namespace Korvella {

class CoolPropModel : public VLEFluidModel {
 public:
  CoolPropModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~CoolPropModel() override;

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);
  // The process-wide library handle, loaded from folder when none is loaded
  // yet (NULL when it cannot be), with its routines and numbers resolved.
  static void* loadLibrary(const std::string& folder);
  static const CoolProp::Routines& libraryRoutines();
  static const CoolProp::Numbers& numbers();

  VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeProperties_dTxi(double d, double T, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  void computeProperties_phxi(double p, double h, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  void computeProperties_psxi(double p, double s, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  void computeProperties_pdxi(double p, double d, const double* xi,
                              VLEFluidMixtureCache* cache) override;
  void compute1PProperties_pTxi(double p, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void computeTransportProperties(VLEFluidMixtureCache*) override {}
  void enterModel(CallbackFunctions* context) override;
  void leaveModel(CallbackFunctions* context) override;
  // Reads every property the cache holds from the model's current state;
  // false when a read failed (reported).
  virtual bool postStateChange(VLEFluidMixtureCache* cache);

  void loadLibraryFunctions();

  long stateHandle = -1;
  bool enableTTSE = false;
  bool enableExtTP = false;
  double twoPhaseDerivSmoothingXEnd = 0;
  double rhoSmoothingXEnd = 0;
  long fluidType = 5;
  std::string fluidString;
  bool conductivityAvailable = true;
  bool viscosityAvailable = true;
  bool surfaceTensionAvailable = true;
  CoolProp::Routines routines;

 private:
  // One state update of a pair and the reads of its result; the quality of
  // a one-phase result from quality(cache).
  void updateState(const char* operation, long pair, double value1, double value2,
                   double (VLEFluidModel::*quality)(VLEFluidMixtureCache*),
                   VLEFluidMixtureCache* cache, bool checkDensityAndTemperature = false);
  void saturation(bool atPressure, double value, VLEFluidMixtureCache* cache);
};

}  // namespace Korvella
