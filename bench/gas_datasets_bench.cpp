// Data-set evaluations in the innermost loops of the gas and liquid models:
// the Heat Atlas vapour pressure with both derivatives, the enthalpy and cp
// of the VDI 4670 and XTR gases, and detailed water's condensation values.
#include <benchmark/benchmark.h>

#include "foundation/medium_mixture_information.h"
#include "gas/pure_gas_factory.h"
#include "gas/vdiwa2006.h"

namespace {

void BM_VdiwaVaporPressurePlusDerAndDer2(benchmark::State& state) {
  const int water = VDIWA2006_getMediumIndex("WATER");
  double T = 300.0;
  double p = 0.0, dp = 0.0, d2p = 0.0;
  for (auto _ : state) {
    VDIWA2006_vaporPressurePlusDerAndDer2(water, &p, &dp, &d2p, T);
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(dp);
    benchmark::DoNotOptimize(d2p);
    T += 1e-7;
  }
}
BENCHMARK(BM_VdiwaVaporPressurePlusDerAndDer2);

// h and cp of one component in one call, as the mixture model asks for them.
void temperatureDependentProperties(benchmark::State& state, const char* name) {
  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(name, nullptr);
  info->processParameters(info, nullptr);
  info->ncAutodetect = 1;
  PureGasModel** models = PureGasModelFactory_constructModels(info, nullptr);
  PureGasModel* gas = models[0];
  double T = 300.0;
  double h = 0.0;
  double cp = 0.0;
  for (auto _ : state) {
    gas->temperatureDependentProperties_T(&h, &cp, gas, T);
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(cp);
    T += 1e-7;
  }
  PureGasModel_releaseArray(models, 1);
  Korvella_CMediumMixtureInformation_destroy(info);
}
BENCHMARK_CAPTURE(temperatureDependentProperties, VDI4670_Water, "VDI4670.WATER");
BENCHMARK_CAPTURE(temperatureDependentProperties, VDI4670_ORIGINAL_Water, "VDI4670_ORIGINAL.WATER");
BENCHMARK_CAPTURE(temperatureDependentProperties, XTR_Nitrogen, "KORVELLAXTR.NITROGEN");
BENCHMARK_CAPTURE(temperatureDependentProperties, XTR_Water, "KORVELLAXTR.WATER");

// Everything the mixture model asks of its condensing water at one temperature.
void BM_XtrDetailedWaterCondensation(benchmark::State& state) {
  Korvella_CMediumMixtureInformation* info =
      Korvella_CMediumMixtureInformation_construct("KORVELLAXTR.WATER(IAPWSHylandWexler)", nullptr);
  info->processParameters(info, nullptr);
  info->ncAutodetect = 1;
  PureGasModel** models = PureGasModelFactory_constructModels(info, nullptr);
  PureGasModel* water = models[0];
  double T = 300.0;
  double out[9];
  for (auto _ : state) {
    water->condensationProperties_T(water, T, 1, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6],
                                    &out[7], &out[8]);
    benchmark::DoNotOptimize(out);
    T += 1e-7;
  }
  PureGasModel_releaseArray(models, 1);
  Korvella_CMediumMixtureInformation_destroy(info);
}
BENCHMARK(BM_XtrDetailedWaterCondensation);

}  // namespace
