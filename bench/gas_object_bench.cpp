// Gas object functions: a getter on the cached state, and density at a new
// (p,h) of moist air on every call; the by-name density at (p,T) with its
// lookup, beside the object call; the wet-bulb temperature at a new state and
// the Mollier ordinate of the cached state; the formation-scale enthalpy of a
// component, its corrections already in place.
#include <benchmark/benchmark.h>

#include "korvella/korvella.h"

namespace {

const double kXi[] = {0.01};

void BM_GasObjectGetterOnCachedState(benchmark::State& state) {
  void* object = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kXi, 2, 1, "bench");
  for (auto _ : state) benchmark::DoNotOptimize(Korvella_GasObjectFunctions_density_pTxi(1e5, 300.0, kXi, object));
  Korvella_Gas_destroyExternalObject(object);
}
BENCHMARK(BM_GasObjectGetterOnCachedState);

void BM_GasObjectDensityAtNewPH(benchmark::State& state) {
  void* object = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kXi, 2, 1, "bench");
  double h = 40000.0;
  for (auto _ : state) {
    h = h < 60000.0 ? h + 1.0 : 40000.0;
    benchmark::DoNotOptimize(Korvella_GasObjectFunctions_density_phxi(1e5, h, kXi, object));
  }
  Korvella_Gas_destroyExternalObject(object);
}
BENCHMARK(BM_GasObjectDensityAtNewPH);

void BM_GasByNameDensity(benchmark::State& state) {
  double T = 280.0;
  for (auto _ : state) {
    T = T < 320.0 ? T + 0.01 : 280.0;
    benchmark::DoNotOptimize(Korvella_GasFunctions_density_pTxi(1e5, T, kXi, "KORVELLA.MOISTAIR", 2, 1));
  }
}
BENCHMARK(BM_GasByNameDensity);

void BM_GasObjectDensityAtNewPT(benchmark::State& state) {
  void* object = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kXi, 2, 1, "bench");
  double T = 280.0;
  for (auto _ : state) {
    T = T < 320.0 ? T + 0.01 : 280.0;
    benchmark::DoNotOptimize(Korvella_GasObjectFunctions_density_pTxi(1e5, T, kXi, object));
  }
  Korvella_Gas_destroyExternalObject(object);
}
BENCHMARK(BM_GasObjectDensityAtNewPT);

void BM_GasWetBulbTemperature(benchmark::State& state) {
  void* object = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kXi, 2, 1, "bench");
  double T = 280.0;
  for (auto _ : state) {
    T = T < 320.0 ? T + 0.01 : 280.0;
    benchmark::DoNotOptimize(Korvella_GasObjectFunctions_wetBulbTemperature_pTxi(1e5, T, kXi, object));
  }
  Korvella_Gas_destroyExternalObject(object);
}
BENCHMARK(BM_GasWetBulbTemperature);

void BM_MoistAirYOnCachedState(benchmark::State& state) {
  void* object = Korvella_Gas_createExternalObject("KORVELLA.MOISTAIR", 1, kXi, 2, 1, "bench");
  for (auto _ : state) benchmark::DoNotOptimize(Korvella_MoistAir_Y_pTxi(1e5, 300.0, kXi, object));
  Korvella_Gas_destroyExternalObject(object);
}
BENCHMARK(BM_MoistAirYOnCachedState);

void BM_GasFormationEnthalpy(benchmark::State& state) {
  void* object = Korvella_Gas_createExternalObject("KorvellaXTR.ExhaustGas", 0, nullptr, 1, 0, "bench");
  Korvella_GasObjectFunctions_specificGasEnthalpy_refStateHf_Tn(300.0, 3, object);
  double T = 280.0;
  for (auto _ : state) {
    T = T < 1200.0 ? T + 0.5 : 280.0;
    benchmark::DoNotOptimize(Korvella_GasObjectFunctions_specificGasEnthalpy_refStateHf_Tn(T, 3, object));
  }
  Korvella_Gas_destroyExternalObject(object);
}
BENCHMARK(BM_GasFormationEnthalpy);

}  // namespace
