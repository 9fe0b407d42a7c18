// How fast by-name calls that vary a mixture's composition grow the VLE model
// registry (one model per composition), and what a lookup of a kept model
// costs. The model is the lightest possible: a base model with its by-name
// cache, so the figures are the registry's own share.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>

#include "foundation/callback_functions.h"
#include "foundation/medium_mixture_information.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/core/vlefluid_model.h"

namespace {

using Korvella::ModelMap;
using Korvella::VLEFluidModel;
using Korvella::VLEModelClass;

class LightModel : public VLEFluidModel {
 public:
  LightModel(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context)
      : VLEFluidModel(info, context) {
    // This runs in the body because nc belongs to the base class, which must be constructed first.
    // Both cache pointers name the same object, so the destructor destroys it only once.
    mixtureCache = ConstructProperties(0, nc, context, true);
    pureCache = mixtureCache;
  }
  ~LightModel() override { DestroyProperties(mixtureCache); }
};

// Besides accepting, this must record the component count and state in info.
bool acceptAll(Korvella_CMediumMixtureInformation* info, CallbackFunctions*) {
  info->ncAutodetect = Korvella_CMediumMixtureInformation_componentCount(info);
  info->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}
VLEFluidModel* constructLight(Korvella_CMediumMixtureInformation* info, CallbackFunctions* ctx) {
  return new LightModel(info, ctx);
}

struct LightClasses {
  VLEModelClass table[Korvella::kVLEModelClassCount];
  LightClasses() {
    // The remaining entries keep their real classes; only entry 7 is replaced.
    std::memcpy(table, Korvella::vleModelClasses(), sizeof table);
    table[7].mightBeApplicable = &acceptAll;  // a mixture class
    table[7].construct = &constructLight;
  }
};

void BM_RegistryGrowthByComposition(benchmark::State& state) {
  // Static, so the table is built once and outlives each run that installs it.
  static LightClasses classes;
  ModelMap::setModelClassesForTesting(classes.table);
  korvella::StackContext context;
  const char* name = "KORVELLA.A|KORVELLA.B";
  long long made = 0;
  const size_t before = mallinfo2().uordblks;
  for (auto _ : state) {
    // Every pass gives a new composition, 0.5, then 0.500000001 and so on, so no lookup can match
    // an earlier model.
    const double xi[] = {0.5 + 1e-9 * static_cast<double>(made++)};
    benchmark::DoNotOptimize(ModelMap::getVLEFluidModel(name, 7, xi, 2, nullptr, nullptr, context, 1));
  }
  // Read while the models are still held; after freeAllMemory the difference would no longer show
  // their size.
  const size_t after = mallinfo2().uordblks;
  state.counters["models"] = static_cast<double>(ModelMap::size());
  state.counters["models_per_s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
  // For example, growth of 1,000,000 bytes over 500 models gives 2000. The test avoids dividing by
  // zero when nothing was made.
  state.counters["bytes_per_model"] =
      made ? static_cast<double>(after - before) / static_cast<double>(made) : 0;
  ModelMap::freeAllMemory();
  ModelMap::setModelClassesForTesting(nullptr);
}
BENCHMARK(BM_RegistryGrowthByComposition);

void BM_RegistryHit(benchmark::State& state) {
  static LightClasses classes;
  ModelMap::setModelClassesForTesting(classes.table);
  korvella::StackContext context;
  const char* name = "KORVELLA.A|KORVELLA.B";
  const double xi[] = {0.5};
  // The first pass constructs the model within the timed loop; its cost is spread over the
  // iterations, and later passes find the kept model.
  for (auto _ : state)
    benchmark::DoNotOptimize(ModelMap::getVLEFluidModel(name, 7, xi, 2, nullptr, nullptr, context, 1));
  ModelMap::freeAllMemory();
  ModelMap::setModelClassesForTesting(nullptr);
}
BENCHMARK(BM_RegistryHit);

}  // namespace
