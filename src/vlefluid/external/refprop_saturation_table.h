// The saturation-line table of a REFPROP medium (option HYBRIDMODE): the rows
// come from the library once, at construction, and later saturation states
// are read from the table's splines instead of the library's saturation
// routines. It serves the model's default composition only.
#pragma once

#include "vlefluid/external/refprop_internal.h"
#include "vlefluid/helmholtz/saturation_table.h"

namespace Korvella {

class RefpropModel;

class RefpropSplineInterpolationForSaturationProperties
    : public Helmholtz::SplineInterpolationForSaturationProperties {
 public:
  // The base table from the cricondentherm of the model's main cache and the
  // model's guess of the triple temperature.
  explicit RefpropSplineInterpolationForSaturationProperties(RefpropModel* model);
  ~RefpropSplineInterpolationForSaturationProperties() override = default;

  void getOnePhaseState_dT(double d, double T, double* p, double* h, double* s, double* cp,
                           double* beta, double* kappa) override;
  void getOnePhaseTransportProperties_dT(double d, double T,
                                         Helmholtz::StatePointData* point) override;
  int CalculateSaturationProperties(double T, Helmholtz::StatePointData* bubble,
                                    Helmholtz::StatePointData* dew,
                                    CallbackFunctions* callbackFunctions) override;
  void ReferenceState(int, double, double, double, double, VLEFluidMixtureCache*) override {}

  // Compositions (mole fractions) and densities (kg/m3) of the last rows.
  double bubbleLiquidComposition[Refprop::kMaxComponents]{};
  double dewLiquidComposition[Refprop::kMaxComponents]{};
  double bubbleVapourComposition[Refprop::kMaxComponents]{};
  double dewVapourComposition[Refprop::kMaxComponents]{};
  double bubbleLiquidDensity = 0;
  double dewLiquidDensity = 0;
  double bubbleVapourDensity = 0;
  double dewVapourDensity = 0;

 private:
  // Composition and molar mass (kg/mol) of the model's main cache.
  double* composition() const;
  double molarMass() const;

  RefpropModel* model_;
  Refprop::ErrorBuffer error_;
};

}  // namespace Korvella
