// Data-set evaluations in the innermost loops of the gas and liquid models:
// the Heat Atlas vapour pressure with both derivatives.
#include <benchmark/benchmark.h>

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

}  // namespace
