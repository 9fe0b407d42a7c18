// Pure-gas evaluations the mixture model makes for every new temperature: a
// NASA polynomial enthalpy and dry air's enthalpy and cp in one call.
#include <benchmark/benchmark.h>

#include "foundation/medium_information.h"
#include "gas/builtin_gases.h"
#include "gas/nasa_data.h"

namespace {

void BM_NasaSpecificEnthalpy(benchmark::State& state) {
  const int water = NASA_mediumID("H2O");
  double T = 300.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NASA_specificEnthalpy(water, T));
    T += 1e-7;
  }
}
BENCHMARK(BM_NasaSpecificEnthalpy);

void BM_DryAirTemperatureDependentProperties(benchmark::State& state) {
  Korvella_CMediumInformation* component = Korvella_CMediumInformation_construct("KORVELLA.DRYAIR", nullptr);
  PureGasModel* air = PGM_Korvella_DryAir_construct(component, nullptr);
  double T = 300.0;
  double h = 0.0;
  double cp = 0.0;
  for (auto _ : state) {
    air->temperatureDependentProperties_T(&h, &cp, air, T);
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(cp);
    T += 1e-7;
  }
  PureGasModel_release(air);
  component->destroy(component);
}
BENCHMARK(BM_DryAirTemperatureDependentProperties);

}  // namespace
