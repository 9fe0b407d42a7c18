// Cubic equation of state objects without saturation work: a (p, T) state of
// pure carbon dioxide and a warm (p, h) state of carbon dioxide and nitrogen,
// each call on new inputs so that the object's input cache does not answer.
#include <benchmark/benchmark.h>

#include "korvella/vlefluid.h"

namespace {

void BM_CubicPureStatePT(benchmark::State& state) {
  void* o = Korvella_VLEFluid_createExternalObject("KORVELLAXTR.CARBON_DIOXIDE", 8, nullptr, 1, "bench");
  double T = 300.0, d = 0, h = 0, s = 0;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_pTxi(5e6, T, nullptr, o, &d, &h, &s);
    benchmark::DoNotOptimize(d);
    T += 1e-6;
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}
BENCHMARK(BM_CubicPureStatePT);

void BM_CubicMixtureStatePHWarm(benchmark::State& state) {
  const double xi[1] = {0.7};
  void* o = Korvella_VLEFluid_createExternalObject("KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN", 8, xi, 2,
                                                   "bench");
  double d = 0, h = 0, s = 0, T = 0;
  Korvella_VLEFluid_properties_pTxi(5e6, 320.0, xi, o, &d, &h, &s);
  for (auto _ : state) {
    Korvella_VLEFluid_properties_phxi(5e6, h, xi, o, &d, &s, &T);
    benchmark::DoNotOptimize(T);
    h += 1e-3;
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}
BENCHMARK(BM_CubicMixtureStatePHWarm);

}  // namespace
