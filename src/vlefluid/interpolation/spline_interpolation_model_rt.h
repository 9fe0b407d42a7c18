// INTERPOLATION.LOADSPLINE_C(FILENAME=...): a spline table compiled into the
// library, served through a heap evaluator record. Every object is a
// curve-array-style cache whose core is a spline cache; the record computes on
// the core and the results are copied into the object the host reads.
#pragma once

#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/interpolation/spline_evaluator.h"

namespace Korvella {

class SplineInterpolationModel_RT : public VLEFluidModel {
 public:
  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);
  SplineInterpolationModel_RT(Korvella_CMediumMixtureInformation* information,
                              CallbackFunctions* context);
  ~SplineInterpolationModel_RT() override;

  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void DestroyProperties(VLEFluidMixtureCache* cache) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;

  void setCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void setCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  void setSaturationProperties_dxi(double d, const double* xi, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_dxi(double d, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;
#define KORVELLA_RT_PAIR_OPS(pair)                                                            \
  void setState_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override; \
  void setVLE_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override; \
  void compute1PProperties_##pair(double a, double b, const double* xi,                       \
                                  VLEFluidMixtureCache* cache) override;                      \
  void compute2PProperties_##pair(double a, double b, const double* xi,                       \
                                  VLEFluidMixtureCache* cache) override;                      \
  void computeVLEProperties_##pair(double a, double b, const double* xi,                      \
                                   VLEFluidMixtureCache* cache) override;                     \
  void computeVLEAdditionalProperties_##pair(double a, double b, const double* xi,            \
                                             VLEFluidMixtureCache* cache) override;
  KORVELLA_RT_PAIR_OPS(dTxi)
  KORVELLA_RT_PAIR_OPS(phxi)
  KORVELLA_RT_PAIR_OPS(psxi)
  KORVELLA_RT_PAIR_OPS(pTxi)
#undef KORVELLA_RT_PAIR_OPS
  // The pairs the base serves on the object: the saturated states of the
  // spline cache made whole first (see completeCore).
#define KORVELLA_RT_BASE_PAIR(pair)                                                           \
  void setState_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override; \
  void setVLE_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override;
  KORVELLA_RT_BASE_PAIR(Thxi)
  KORVELLA_RT_BASE_PAIR(Tsxi)
  KORVELLA_RT_BASE_PAIR(pdxi)
  KORVELLA_RT_BASE_PAIR(pqxi)
  KORVELLA_RT_BASE_PAIR(Tqxi)
#undef KORVELLA_RT_BASE_PAIR
  void setSaturationProperties_pT(double p, double T, VLEFluidMixtureCache* cache) override;
  double M_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double M_i_n(int i, VLEFluidMixtureCache* cache) override;
  double pT_n(int n, VLEFluidMixtureCache* cache) override;
  double TT_n(int n, VLEFluidMixtureCache* cache) override;

  // Offered beside the slots; nothing in the library calls them.
  void computeSaturationValues_hp(double a, double b, double c, const double* xi,
                                  VLEFluidMixtureCache* cache, double* out);
  void computeSaturationValues_sp(double a, double b, double c, const double* xi,
                                  VLEFluidMixtureCache* cache, double* out);
  void computeSaturationValues_sT(double a, double b, double c, const double* xi,
                                  VLEFluidMixtureCache* cache, double* out);
  void computeCriticalPoint_xi(const double* xi, VLEFluidMixtureCache* cache);
  void qualitySinglePhase_dTxi(VLEFluidMixtureCache* cache);
  void qualitySinglePhase_phxi(VLEFluidMixtureCache* cache);
  void qualitySinglePhase_psxi(VLEFluidMixtureCache* cache);
  void qualitySinglePhase_pTxi(VLEFluidMixtureCache* cache);

  CSplineInterpolationModel* evaluator = nullptr;

 private:
  // The spline cache behind an object, with the object's switches and any
  // lowered level passed on first.
  VLEFluidMixtureCache* coreFor(VLEFluidMixtureCache* cache);
  // The record's results into the object: everything it may have changed.
  static void copyResults(VLEFluidMixtureCache* cache);
  // After a state that skipped the saturation step: the state record and the
  // saturated states' pressures, temperatures and enthalpies, all the
  // shortcuts change; for a call that reads the record
  // alone, the record alone; the whole copy while the object may hold values
  // the core does not.
  [[gnu::always_inline]] static inline void copyClearState(VLEFluidMixtureCache* cache);
  // The transport of a state a step of the base class computed on the object.
  void transportOfObjectState(VLEFluidMixtureCache* cache);
  // A (p,h) or (p,T) state that none of the shortcuts computes: the general
  // steps on the core.
  [[gnu::noinline]] void generalState_phxi(double p, double h, const double* xi,
                                           VLEFluidMixtureCache* cache, VLEFluidMixtureCache* core);
  [[gnu::noinline]] void generalState_pTxi(double p, double T, const double* xi,
                                           VLEFluidMixtureCache* cache, VLEFluidMixtureCache* core);
  // States from (p,h) and (p,T) leave the saturated states of the spline
  // cache lazy (whole only for a two-phase state); every other step makes
  // them whole before it reads them.
  void completeCore(VLEFluidMixtureCache* cache);
};

}  // namespace Korvella
