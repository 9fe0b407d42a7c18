// A spline-table model class for tests: it serves a synthetic table through
// the spline evaluator ("EVALTEST.GAS"), so that the evaluator can be driven
// through the model registry and the exported functions.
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
