// Cubic equation of state objects, each call on new inputs so that the
// object's input cache does not answer. Without saturation work: a (p, T)
// state of pure carbon dioxide and a warm (p, h) state of carbon dioxide and
// nitrogen.
#include <benchmark/benchmark.h>

#include "korvella/vlefluid.h"
#include "vlefluid/cubic/pr_model.h"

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
    // Creating an object (about 0.3 MB of caches) is not the saturation's cost.
    state.PauseTiming();
    void* o = Korvella_VLEFluid_createExternalObject("KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN", 0, xi, 2,
                                                     "bench");
    state.ResumeTiming();
    T = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(8e5, xi, o);
    benchmark::DoNotOptimize(T);
    state.PauseTiming();
    Korvella_VLEFluid_destroyExternalObject(o);
    state.ResumeTiming();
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

// Carbon dioxide and nitrogen by (p, h): a vapour state with a new pressure
// each call (the saturation at p is redone), and a two-phase state near
// 210 K (temperature search over flashes, and the flashes of the
// derivatives), with the flash iterations per state.
long flashIterationsOf(void* object) {
  auto* c = static_cast<Korvella::PRModelCache*>(object);
  long n = 0;
  for (Korvella::PRModelCache* s : {c, c->enthalpyWork, c->entropyWork, c->temperatureDerivativeCache,
                                    c->pressureDerivativeCache, c->compositionDerivativeCaches[0]})
    if (s) n += s->flashIterations;
  return n;
}

void BM_CubicMixturePHOnePhaseNewPressure(benchmark::State& state) {
  const double xi[1] = {0.7};
  void* o = Korvella_VLEFluid_createExternalObject("KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN", 0, xi, 2,
                                                   "bench");
  double p = 8e5, d = 0, s = 0, T = 0;
  const double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, 300.0, xi, o);
  for (auto _ : state) {
    Korvella_VLEFluid_properties_phxi(p, h, xi, o, &d, &s, &T);
    benchmark::DoNotOptimize(T);
    p += 1.0;
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}
BENCHMARK(BM_CubicMixturePHOnePhaseNewPressure);

void BM_CubicMixturePHTwoPhase(benchmark::State& state) {
  const double xi[1] = {0.7};
  void* o = Korvella_VLEFluid_createExternalObject("KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN", 0, xi, 2,
                                                   "bench");
  const double p = 1e6;
  double h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, 210.0, xi, o);
  double d = 0, s = 0, T = 0;
  Korvella_VLEFluid_properties_phxi(p, h - 1.0, xi, o, &d, &s, &T);
  const long before = flashIterationsOf(o);
  for (auto _ : state) {
    Korvella_VLEFluid_properties_phxi(p, h, xi, o, &d, &s, &T);
    benchmark::DoNotOptimize(d);
    h += 1e-2;
  }
  state.counters["flash_iterations_per_state"] =
      static_cast<double>(flashIterationsOf(o) - before) / static_cast<double>(state.iterations());
  state.counters["two_phase"] = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, xi, o);
  Korvella_VLEFluid_destroyExternalObject(o);
}
BENCHMARK(BM_CubicMixturePHTwoPhase);

}  // namespace
