// The curve-array refrigerants as a VLE fluid model: VIVADIDAZA.<fluid> for
// CO2, R134a, R1234yf, R410A, R407C and Water. Every object owns its own
// curve-array record, whose memories follow that object's recent states; the
// (p, h) properties come without iteration, the other input pairs with one
// search in the curve tables.
#pragma once

#include <string>

#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/interpolation/rt_curve_array_core.h"

namespace Korvella {

class RTModel : public VLEFluidModel {
 public:
  RTModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~RTModel() override;
  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);

  VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context) override;
  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void DestroyProperties(VLEFluidMixtureCache* cache) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void compute1PProperties_dTxi(double d, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_phxi(double p, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_psxi(double p, double s, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_pTxi(double p, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute2PProperties_dTxi(double d, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute2PProperties_Thxi(double T, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute2PProperties_Tsxi(double T, double s, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_Thxi(double T, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_Tsxi(double T, double s, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void computeVLEProperties_Tqxi(double T, double q, const double* xi,
                                 VLEFluidMixtureCache* cache) override;
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;
  // A blend's curves: its states of T in the glide are this model's own.
  bool temperatureGlides() const override { return blend; }

 private:
  enum class Pair { dT, ph, ps, pT };
  void onePhase(Pair pair, VLEFluidMixtureCache* cache);
  bool refuse(const char* operation, const char* what, double value, VLEFluidMixtureCache* cache);
  bool belowTriplePoint(bool atPressure, double value, VLEFluidMixtureCache* cache);
  // Refused with an error: a pressure outside the curve arrays' isobars.
  bool beyondIsobars(const char* operation, double p, VLEFluidMixtureCache* cache);
  // Refused with an error: an enthalpy beyond those the curve arrays' searches answer.
  bool beyondEnthalpies(const char* operation, double h, VLEFluidMixtureCache* cache);
  // A blend's states of T from their d (volume), h or s: y is the input as given.
  void twoPhaseOfT(RTGlideQuantity which, double y, double T, const double* xi,
                   VLEFluidMixtureCache* cache);
  void onePhaseOfT(RTGlideQuantity which, double y, double T, const double* xi,
                   VLEFluidMixtureCache* cache);
  bool phasesAt(double p, double T, const double* xi, VLEFluidMixtureCache* cache);
  void mixInGlide(RTGlideQuantity which, double y, double T, double p, double h, const double* xi,
                  VLEFluidMixtureCache* cache, bool atEnd = false);
  bool besideLine(RTGlideQuantity which, double y, double T, const double* xi,
                   VLEFluidMixtureCache* cache);
  std::string coreName;     // "ZarnFLUID_" + the medium
  std::string mediumLabel;  // the medium as the name gives it, for messages
  bool blend = false;       // bubble and dew temperatures differ at one p
};

}  // namespace Korvella
