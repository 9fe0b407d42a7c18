// A spline-table model class for tests: it serves a synthetic table through
// the spline evaluator ("EVALTEST.GAS" over the covolume gas, "EVALTEST.TWOPHASE"
// over the two-phase fluid), so that the evaluator can be driven through the
// model registry and the exported functions.
#pragma once

#include <memory>
#include <vector>

#include "support/synthetic_spline_table.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace korvella::test {

class EvaluatorTestModel : public Korvella::SplineInterpolationModel {
 public:
  EvaluatorTestModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~EvaluatorTestModel() override;

  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
#define KORVELLA_X(pair)                                                    \
  void compute1PProperties_##pair(double a, double b, const double* xi,     \
                                  VLEFluidMixtureCache* cache) override;
  KORVELLA_X(dTxi) KORVELLA_X(phxi) KORVELLA_X(psxi) KORVELLA_X(pTxi) KORVELLA_X(pdxi)
#undef KORVELLA_X
#define KORVELLA_X(pair)                                                    \
  void compute2PProperties_##pair(double a, double b, const double* xi,     \
                                  VLEFluidMixtureCache* cache) override;    \
  void computeVLEAdditionalProperties_##pair(double, double, const double*, \
                                             VLEFluidMixtureCache*) override {}
  KORVELLA_X(dTxi) KORVELLA_X(phxi) KORVELLA_X(psxi) KORVELLA_X(pTxi) KORVELLA_X(pdxi)
#undef KORVELLA_X
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeVLEProperties_dTxi(double d, double T, const double* xi,
                                 VLEFluidMixtureCache* cache) override;
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;

  std::unique_ptr<SyntheticTable> table;
};

// Installs a class table with EVALTEST media for the life of the object.
class EvaluatorTestClasses {
 public:
  EvaluatorTestClasses();
  ~EvaluatorTestClasses();
  EvaluatorTestClasses(const EvaluatorTestClasses&) = delete;
  EvaluatorTestClasses& operator=(const EvaluatorTestClasses&) = delete;

 private:
  std::vector<Korvella::VLEModelClass> classes_;
};

}  // namespace korvella::test
