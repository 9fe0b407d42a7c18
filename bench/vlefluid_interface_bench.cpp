// Cost of one exported VLE property call whose inputs equal the cached ones:
// on an object (header check, the model's getter on the object's cache) and
// by medium name (lock, registry lookup by name, the model's own cache).
#include <benchmark/benchmark.h>

#include "korvella/library.h"
#include "korvella/vlefluid.h"

namespace {

constexpr const char* kMedium = "TESTCACHINGMODEL.BENCH";

void BM_ObjectCall_cachedState(benchmark::State& state) {
  const double xi[1] = {0.3};
  void* object = Korvella_VLEFluid_createExternalObject(kMedium, 0, xi, 1, "bench");
  if (!object) {
    state.SkipWithError("no object");
    return;
  }
  Korvella_VLEFluidObjectFunctions_density_phxi(1e5, 3e5, xi, object);
  for (auto _ : state)
    benchmark::DoNotOptimize(Korvella_VLEFluidObjectFunctions_temperature_phxi(1e5, 3e5, xi, object));
  Korvella_VLEFluid_destroyExternalObject(object);
}
BENCHMARK(BM_ObjectCall_cachedState);

void BM_ByNameCall_cachedState(benchmark::State& state) {
  const double xi[1] = {0.3};
  Korvella_VLEFluidFunctions_density_phxi(1e5, 3e5, xi, kMedium, 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(Korvella_VLEFluidFunctions_temperature_phxi(1e5, 3e5, xi, kMedium, 1));
}
BENCHMARK(BM_ByNameCall_cachedState);

}  // namespace
