// A nanofluid state at a new temperature on an object: three states of the
// base liquid (T and T +- 0.01 K for the expansion coefficient) and the
// particle corrections; with and without transport properties.
#include <benchmark/benchmark.h>

#include "korvella/korvella.h"

namespace {

// Argument: 1 with transport properties.
void BM_Nanofluid_newTemperature(benchmark::State& state) {
  const double one[1] = {1.0};  // the name fixes the composition
  void* object = Korvella_Liquid_createExternalObject(
      "KORVELLA.WATER|KORVELLA.NANO(C=5, D=3970, CP=765, LAMBDA=40, LAMBDAMETHOD=HAMILTON-CROSSER)",
      static_cast<int>(state.range(0)), one, 1, "bench");
  if (!object) {
    state.SkipWithError("nanofluid not built");
    return;
  }
  double T = 280;
  for (auto _ : state) {
    T = T < 340 ? T + 0.01 : 280;
    benchmark::DoNotOptimize(Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, object));
  }
  Korvella_Liquid_destroyExternalObject(object);
}
BENCHMARK(BM_Nanofluid_newTemperature)->Arg(0)->Arg(1);

}  // namespace
