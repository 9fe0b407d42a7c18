// Cost of the exported liquid functions: an object call at its cached state,
// at a new temperature of a database liquid, a call by medium name (parse
// and detection on every call), and the memory of one model.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "korvella/korvella.h"

namespace {

const char* kCoolant = "KORVELLA.ANTIFROGEN_N_30VOL";

void BM_LiquidObject_cachedState(benchmark::State& state) {
  void* object = Korvella_Liquid_createExternalObject(kCoolant, 1, nullptr, 1, "bench");
  Korvella_LiquidObjectFunctions_density_Txi(300, nullptr, object);
  for (auto _ : state) benchmark::DoNotOptimize(Korvella_LiquidObjectFunctions_density_Txi(300, nullptr, object));
  Korvella_Liquid_destroyExternalObject(object);
}
BENCHMARK(BM_LiquidObject_cachedState);

// Argument: creation flags (1 with transport values).
void BM_LiquidObject_newTemperature(benchmark::State& state) {
  void* object = Korvella_Liquid_createExternalObject(kCoolant, static_cast<int>(state.range(0)), nullptr,
                                                      1, "bench");
  double T = 280;
  for (auto _ : state) {
    T = T < 340 ? T + 0.01 : 280;
    benchmark::DoNotOptimize(Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, object));
  }
  Korvella_Liquid_destroyExternalObject(object);
}
BENCHMARK(BM_LiquidObject_newTemperature)->Arg(0)->Arg(1);

void BM_LiquidByName(benchmark::State& state) {
  double T = 280;
  for (auto _ : state) {
    T = T < 340 ? T + 0.01 : 280;
    benchmark::DoNotOptimize(Korvella_LiquidFunctions_density_Txi(T, nullptr, kCoolant, 1));
  }
}
BENCHMARK(BM_LiquidByName);

// Models filed by name, one per composition: heap bytes per model.
void BM_LiquidModelMemory(benchmark::State& state) {
  const char* mixture = "IIR_SWF.DOWTHERM_J|KORVELLA.THERMINOL_66";
  int made = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i, ++made) {
      const double xi[1] = {0.001 + 1e-6 * made};
      benchmark::DoNotOptimize(Korvella_LiquidFunctions_density_Txi(300, xi, mixture, 2));
    }
    bytes += mallinfo2().uordblks - before;
  }
  state.counters["bytes_per_model"] = static_cast<double>(bytes) / made;
}
BENCHMARK(BM_LiquidModelMemory)->Iterations(20);

}  // namespace
