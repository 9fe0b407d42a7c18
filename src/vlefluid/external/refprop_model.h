// The VLE fluid model of media of the library "REFPROP": every state,
// saturation, transport and critical value comes from the REFPROP shared
// library, loaded at run time from the model's folder. The library holds one
// fluid set-up for the whole process, so every operation first makes its
// model the active one, which re-runs the set-up when another model computed
// last; lock_refprop serialises all calls into the library.
#pragma once

#include <map>
#include <string>

#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/external/refprop_internal.h"
#include "vlefluid/external/refprop_routines.h"

struct Korvella_CMediumMixtureInformation;

namespace Korvella {

class RefpropSplineInterpolationForSaturationProperties;

// The object of a REFPROP medium: the common cache and whether its last
// states were evaluated at the limits of the library's models, so that an
// excursion beyond them is reported once.
struct RefpropCache {
  VLEFluidMixtureCache base;
  int transportClamped;
  // The last saturation step asked for a pressure (temperature) below the
  // triple point and was computed at the triple point.
  int saturationClamped;
};

class RefpropModel : public VLEFluidModel {
 public:
  RefpropModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~RefpropModel() override;

  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);

  VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context) override;
  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void DestroyProperties(VLEFluidMixtureCache* cache) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
  double M_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double meltingPressure_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  double sublimationPressure_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
#define KORVELLA_REFPROP_OVERRIDE(pair)                                                        \
  void compute1PProperties_##pair(double a, double b, const double* xi,                        \
                                  VLEFluidMixtureCache* cache) override;                       \
  void compute2PProperties_##pair(double a, double b, const double* xi,                        \
                                  VLEFluidMixtureCache* cache) override;                       \
  void computeVLEProperties_##pair(double a, double b, const double* xi,                       \
                                   VLEFluidMixtureCache* cache) override;                      \
  void computeVLEAdditionalProperties_##pair(double, double, const double*,                    \
                                             VLEFluidMixtureCache*) override {}                \
  void computeVLETransportProperties_##pair(double, double, const double*,                     \
                                            VLEFluidMixtureCache*) override {}
  KORVELLA_VLE_PAIRS(KORVELLA_REFPROP_OVERRIDE)
#undef KORVELLA_REFPROP_OVERRIDE
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;
  void computeVLEProperties_pqxi(double p, double q, const double* xi,
                                 VLEFluidMixtureCache* cache) override;
  void computeVLEProperties_Tqxi(double T, double q, const double* xi,
                                 VLEFluidMixtureCache* cache) override;
  void enterModel(CallbackFunctions* context) override;
  void leaveModel(CallbackFunctions* context) override;

  // Makes this model the one whose set-up the library holds. False when the
  // set-up failed (reported): the library then holds no usable set-up and
  // the caller must not compute.
  bool checkCurrentMedium(VLEFluidMixtureCache* cache);
  // Loads the medium into the library; false when SETUPdll failed.
  bool setupDynamicMixture(VLEFluidMixtureCache* cache);
  double guessForTripleTemperature();
  // Takes effect at the next set-up.
  void setUseRefpropInternalSplines(bool on) { useRefpropInternalSplines = on; }
  void setGeneralInfo(VLEFluidInfoStruct& info);
  void exportFLDToKorvellaFileFormat(bool write, const std::string& name,
                                     CallbackFunctions* context);

  // The model whose set-up the library holds (NULL: none); read it only while
  // holding lock_refprop.
  static RefpropModel* activeModel();

  void* libraryHandle = nullptr;
  // Public in table order: the Helmholtz mixture models call into the same
  // library through it.
  Refprop::Routines routines;
  std::string refpropPath;
  bool isPseudoPureFluid = false;
  bool useRefpropInternalSplines = false;
  // A set-up option that needs FLAGSdll was refused for this model already.
  bool flagsMissingReported = false;
  bool useMixtureReferenceState = false;
  bool modelReady = false;
  bool interpolateTwoPhaseProperties = false;
  double defaultMassFractions[Refprop::kMaxComponents]{};
  double defaultMoleFractions[Refprop::kMaxComponents]{};
  RefpropSplineInterpolationForSaturationProperties* saturationTable = nullptr;
  bool useSaturationTable = false;
  bool surfaceTensionAvailable = true;
  double surfaceTensionTmin = 0;
  double viscosityTmin = 0;
  double thermalConductivityTmin = 0;
  double viscosityDmax = 999999;
  double thermalConductivityDmax = 999999;
  std::string exportName;

 private:
  // The critical (or saturation-maximum) points of the cache's composition
  // into state_ccb and state_cct; false when the library reported an error.
  // The saturation table of the default composition (option HYBRIDMODE);
  // false when it could not be made.
  bool buildSaturationTable(CallbackFunctions* context);
  // Melting (true) or sublimation pressure from the library's line routines.
  double lineRoutinePressure(bool melting, double T, const double* xi, VLEFluidMixtureCache* cache);
  void criticalRecords(bool cricondenbar, const double* xi, VLEFluidMixtureCache* cache);
  // The saturation table serves the cache (its composition is the default).
  bool tableServes(const VLEFluidMixtureCache* cache) const;
  // The model code the library uses for each model kind of component 1,
  // keyed "EOS", "CP0", "TCX", "ETA", "MLT", "DL", "DV", "STN", "PS", "SBL".
  std::map<std::string, std::string> selectedModels();
  // Fills the record from the first component's fluid file.
  void describeFluidFile(const std::map<std::string, std::string>& models, VLEFluidInfoStruct& info,
                         CallbackFunctions* context);
  bool computeCriticalPoints(VLEFluidMixtureCache* cache, const char* functionName);
  // Transport at the point computed last, into record.
  void criticalTransport(VLEFluidMixtureCache* cache, KorvellaFullState& record,
                         const char* functionName);
  void markNoTransport(VLEFluidMixtureCache* cache);
  // The (p,h) routines in their order of attempts: PHFL1Nuvdll when the
  // library has it, PHFL1dll from the guess and without one, and, for the main
  // state (withFloor), PHFLSHdll; withFloor also refuses densities below
  // 0.00011 mol/L.
  // dGapLow..dGapHigh (kg/m3): guessed densities there are no start.
  bool flash_ph(double P, double H, double* x, int kph, double Tguess, double dGuess, double M,
                bool withFloor, double dGapLow, double dGapHigh, double* T, double* D,
                Refprop::ErrorBuffer& error);
  void compositionDerivatives_ph(double p, double h, VLEFluidMixtureCache* cache);
  void twoPhaseQuotients_ph(double p, double h, VLEFluidMixtureCache* cache);
  // The state from THERM2dll at (T, D) of the cache's composition with the
  // derived density derivatives; takePhs chooses which of p, h, s are kept.
  void onePhaseFromTherm2(double T, double D, VLEFluidMixtureCache* cache, bool takeP,
                          bool takeH, bool takeS);
  void failOnePhase(VLEFluidMixtureCache* cache);
  // A phase state from THERM2dll at (T, D) with composition x and molar
  // mass M (kg/mol).
  void phaseFromTherm2(KorvellaFullState& phase, double T, double D, double* x, double M,
                       bool withPressure);
  void phaseDensityDerivatives(KorvellaFullState& phase);
  template <class Flash>
  void vleStep(int pair, double a, double b, const double* xi, VLEFluidMixtureCache* cache,
               Flash flash);
  // Flash at a given quality (mass basis) by pressure or temperature.
  bool qualityFlash(bool atPressure, double value, double qMass, VLEFluidMixtureCache* cache,
                    double& Dl, double& Dv, double& qMolar, Refprop::ErrorBuffer& err);
  struct FlashLimits {
    double Dl = 0;
    double Dv = 0;
    double qMolar = 0;
  };
  // ABFL2dll with the saturation limits of the cache (code "TD", "PH", "PS").
  bool flashWithLimits(const char* code, double a, double b, double* T, VLEFluidMixtureCache* cache,
                       FlashLimits& limits, Refprop::ErrorBuffer& err);
  template <class Refresh>
  void twoPhaseStep(int pair, double a, double b, const double* xi, VLEFluidMixtureCache* cache,
                    Refresh refresh);
  void saturationStep(bool atPressure, double value, const double* xi,
                      VLEFluidMixtureCache* cache);
  // The retry of a failed saturation at pressure, with a temperature guess
  // (kph 3 bubble point, 4 dew point).
  void retrySaturation(int kph, double& T, double P, double* x, double* Dl, double* Dv, double* xl,
                       double* xv, Refprop::ErrorBuffer& error);

  bool constructing_ = true;

};

namespace Refprop {
// Loads librefprop.so for a model's folder (linux64 below it, else the
// search path); with a NULL folder the handle is left as it was. The loader's
// text is shown at most once per *shown flag.
void LoadRefpropLibrary(const char* folder, const char* ignored, void** handle, int* shown);
// The process-wide flag of that report.
int* linuxErrorShown();
}  // namespace Refprop

}  // namespace Korvella
