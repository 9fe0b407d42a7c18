/*
 * Lets tests drive the spline evaluator through the ordinary model registry by putting a patched
 * copy of the class table in place of the real one. While an EvaluatorTestClasses object lives,
 * the first class entry answers for EVALTEST media and hands other media on to the class it
 * displaced, kept in g_replaced. The model built for an EVALTEST medium owns a synthetic table,
 * and its property calls go to functions that work on that table's record or on the cache, so the
 * table must exist before the first cache is made.
 */
#include "evaluator_test_model.h"

#include <cstring>

#include "foundation/medium_mixture_information.h"

namespace korvella::test {

EvaluatorTestModel::EvaluatorTestModel(Korvella_CMediumMixtureInformation* information,
                                       CallbackFunctions* context)
    : SplineInterpolationModel(information, context, NoTable{}) {
  Korvella_CMediumInformation* first = information->get(information, 0);
  // A null first component or another medium name falls through to the covolume gas, so TWOPHASE
  // has to match exactly.
  if (first && std::strcmp(first->medium, "TWOPHASE") == 0)
    table = std::make_unique<SyntheticTable>(TwoPhaseFluid(), twoPhaseGrid());
  else
    table = std::make_unique<SyntheticTable>(CovolumeGas(), SyntheticGrid());
  transportPropertiesAvailable = 1;
  // One cache serves as both mixtureCache and pureCache, and it is built here because
  // ConstructProperties needs the table's record. Inside a constructor the virtual call resolves
  // to this class's own override.
  mixtureCache = pureCache = ConstructProperties(0, 1, context, true);
  if (mixtureCache) prepareProperties(mixtureCache);
}

EvaluatorTestModel::~EvaluatorTestModel() {
  // Destroying one pointer is enough because both name the same cache. Clearing them keeps a stale
  // address from the base destructor, and the table is still alive here since members are
  // destroyed after this body.
  DestroyProperties(mixtureCache);
  mixtureCache = pureCache = nullptr;
}

VLEFluidMixtureCache* EvaluatorTestModel::ConstructProperties(int instanceId, int ncCache,
                                                              CallbackFunctions* context,
                                                              bool copy) {
  SplineInterpolationCache* cache =
      SplineInterpolationCache_construct(&table->record, this, ncCache, instanceId);
  // A failed construction is returned as null without touching the cache, which is why the
  // constructor tests the result before preparing it.
  if (cache) VLEFluidMixtureCache_setMessageFunctions_Class(cache, context, copy);
  return cache;
}

void EvaluatorTestModel::prepareProperties(VLEFluidMixtureCache* cache) {
  VLEFluid_SplineInterpolation_preareProperties(&table->record, cache);
}

// Each expansion calls through the function pointer stored in the record and passes that same
// record as the first argument, so the record decides which evaluator runs.
#define KORVELLA_X(pair)                                                                   \
  void EvaluatorTestModel::compute1PProperties_##pair(double a, double b, const double* xi, \
                                                      VLEFluidMixtureCache* cache) {       \
    table->record.compute1PProperties_##pair(&table->record, a, b, xi, cache);             \
  }
KORVELLA_X(dTxi) KORVELLA_X(phxi) KORVELLA_X(psxi) KORVELLA_X(pTxi) KORVELLA_X(pdxi)
#undef KORVELLA_X

#define KORVELLA_X(pair)                                                                   \
  void EvaluatorTestModel::compute2PProperties_##pair(double a, double b, const double* xi, \
                                                      VLEFluidMixtureCache* cache) {       \
    table->record.compute2PProperties_##pair(&table->record, a, b, xi, cache);             \
  }
KORVELLA_X(dTxi) KORVELLA_X(phxi) KORVELLA_X(psxi) KORVELLA_X(pTxi) KORVELLA_X(pdxi)
#undef KORVELLA_X

void EvaluatorTestModel::computeSaturationProperties_pxi(double p, const double* xi,
                                                         VLEFluidMixtureCache* cache) {
  table->record.computeSaturationProperties_pxi(&table->record, p, xi, cache);
}

void EvaluatorTestModel::computeSaturationProperties_Txi(double T, const double* xi,
                                                         VLEFluidMixtureCache* cache) {
  table->record.computeSaturationProperties_Txi(&table->record, T, xi, cache);
}

void EvaluatorTestModel::computeVLEProperties_dTxi(double, double, const double*,
                                                   VLEFluidMixtureCache* cache) {
  // The density, temperature and composition are ignored: the evaluator gets the cache alone, so
  // the state must already be in it.
  VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(cache);
}

void EvaluatorTestModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  table->record.computeTransportProperties(&table->record, cache);
}

namespace {

Korvella::VLEModelClass g_replaced;

bool isTestMedium(Korvella_CMediumMixtureInformation* info) {
  // A mixture that merely contains an EVALTEST component is not a test medium and goes to the
  // displaced class.
  if (Korvella_CMediumMixtureInformation_componentCount(info) != 1) return false;
  Korvella_CMediumInformation* only = info->get(info, 0);
  return only && only->library && std::strcmp(only->library, "EVALTEST") == 0;
}

bool applicable(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  if (isTestMedium(info)) {
    info->ncAutodetect = 1;
    return true;
  }
  // A displaced class without an applicability function counts as not applicable.
  return g_replaced.mightBeApplicable && g_replaced.mightBeApplicable(info, context);
}

Korvella::VLEFluidModel* construct(Korvella_CMediumMixtureInformation* info,
                                   CallbackFunctions* context) {
  if (isTestMedium(info)) return new EvaluatorTestModel(info, context);
  return g_replaced.construct(info, context);
}

}  // namespace

EvaluatorTestClasses::EvaluatorTestClasses() {
  const Korvella::VLEModelClass* real = Korvella::vleModelClasses();
  classes_.assign(real, real + Korvella::kVLEModelClassCount);
  // The entry is saved before it is patched. It lives in a global because the two callbacks are
  // plain functions with no object to carry it.
  g_replaced = real[0];
  classes_[0].scope = Korvella::VLE_CLASS_ALWAYS;
  classes_[0].takesComposition = false;
  classes_[0].mightBeApplicable = applicable;
  classes_[0].construct = construct;
  // The registry is given the vector's own storage, so classes_ must not be resized while it is
  // installed.
  Korvella::ModelMap::setModelClassesForTesting(classes_.data());
}

EvaluatorTestClasses::~EvaluatorTestClasses() {
  Korvella::ModelMap::setModelClassesForTesting(nullptr);
}

}  // namespace korvella::test
