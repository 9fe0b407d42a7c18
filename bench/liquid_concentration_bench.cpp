// Concentration mixtures on objects: a state at a new temperature and from
// the enthalpy, for a data-set mixture between two levels and for potassium
// hydroxide, a secondary working fluid and propylene glycol.
#include <benchmark/benchmark.h>

#include "korvella/korvella.h"

namespace {

const char* kMixtures[] = {"KORVELLA.ANTIFROGEN_N_32.5VOL", "KORVELLA.POTASSIUMHYDROXIDE_30",
                           "IIR_SWF.ETHYLENEGLYCOL-WATER_30", "KORVELLA.PROPYLENEGLYCOL_45"};

// Argument: the mixture.
void BM_LiquidConcentration_newTemperature(benchmark::State& state) {
  void* object = Korvella_Liquid_createExternalObject(kMixtures[state.range(0)], 0, nullptr, 1, "bench");
  double T = 280;
  for (auto _ : state) {
    T = T < 340 ? T + 0.01 : 280;
    benchmark::DoNotOptimize(Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, object));
  }
  Korvella_Liquid_destroyExternalObject(object);
}
BENCHMARK(BM_LiquidConcentration_newTemperature)->DenseRange(0, 3);

void BM_LiquidConcentration_fromEnthalpy(benchmark::State& state) {
  void* object = Korvella_Liquid_createExternalObject(kMixtures[state.range(0)], 0, nullptr, 1, "bench");
  const double h280 = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(280, nullptr, object);
  const double h340 = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(340, nullptr, object);
  const double step = (h340 - h280) / 5000;
  double h = h280;
  for (auto _ : state) {
    h = h < h340 ? h + step : h280;
    benchmark::DoNotOptimize(Korvella_LiquidObjectFunctions_temperature_hxi(h, nullptr, object));
  }
  Korvella_Liquid_destroyExternalObject(object);
}
BENCHMARK(BM_LiquidConcentration_fromEnthalpy)->DenseRange(0, 3);

}  // namespace
