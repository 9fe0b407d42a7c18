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

// Saturation of carbon dioxide and nitrogen at p: a new object each call
// (cold start) and one object along nearby pressures (warm start).
void BM_CubicMixtureSaturationCold(benchmark::State& state) {
  const double xi[1] = {0.7};
  double T = 0.0;
  for (auto _ : state) {
    void* o = Korvella_VLEFluid_createExternalObject("KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN", 0, xi, 2,
                                                     "bench");
    T = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(8e5, xi, o);
    benchmark::DoNotOptimize(T);
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}
BENCHMARK(BM_CubicMixtureSaturationCold);

void BM_CubicMixtureSaturationWarm(benchmark::State& state) {
  const double xi[1] = {0.7};
  void* o = Korvella_VLEFluid_createExternalObject("KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN", 0, xi, 2,
                                                   "bench");
  double p = 8e5, T = 0.0;
  for (auto _ : state) {
    T = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, xi, o);
    benchmark::DoNotOptimize(T);
    p += 1.0;
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}
BENCHMARK(BM_CubicMixtureSaturationWarm);

}  // namespace
