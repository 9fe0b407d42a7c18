// The water-ammonia mixture equation of state: one full state with every
// output (the inner loop of every mixture flash), and one density root.
#include <benchmark/benchmark.h>

#include "vlefluid/helmholtz/mixture_equation_of_state.h"

using Korvella::HelmholtzMixture::HelmholtzMixtureEquationOfState;
using Korvella::HelmholtzMixture::MixtureEvaluation;
using Korvella::HelmholtzMixture::MixtureStateOutputs;

namespace {

const HelmholtzMixtureEquationOfState& mixture() {
  static const auto* eos = new HelmholtzMixtureEquationOfState("WATERAMMONIA", nullptr, false);
  return *eos;
}

void runStates(benchmark::State& state, double rho, double T) {
  const double xi[2] = {0.7116734998, 1 - 0.7116734998};
  double v[18];
  MixtureStateOutputs out{&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                          &v[9], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16]};
  MixtureEvaluation e;
  for (auto _ : state) {
    mixture().getState(e, rho, T, xi, out, 1);
    benchmark::DoNotOptimize(v);
    T += 1e-9;  // a new state every call: no answer from the last-input check
  }
}

void BM_MixtureGetStateLiquid(benchmark::State& state) { runStates(state, 894.1, 300.0); }
BENCHMARK(BM_MixtureGetStateLiquid);

void BM_MixtureGetStateVapour(benchmark::State& state) { runStates(state, 5.3, 400.0); }
BENCHMARK(BM_MixtureGetStateVapour);

void BM_MixtureLiquidDensityRoot(benchmark::State& state) {
  const double xi[2] = {0.7116734998, 1 - 0.7116734998};
  MixtureEvaluation e;
  double p = 2e6;
  for (auto _ : state) {
    double rho = 850;
    mixture().rhoBubble(e, 300.0, p, xi, 1000, &rho, nullptr);
    benchmark::DoNotOptimize(rho);
    p += 1e-3;
  }
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(e.evaluations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MixtureLiquidDensityRoot);

}  // namespace

// The older water-ammonia model through its registry model: (p,h) states of
// a liquid moving slowly (the flash starts from the last state) and of a
// two-phase mixture (table flash and Brent search, no equation of state in
// the search).
#include "foundation/globals.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/core/vlefluid_model.h"

namespace {

struct MixtureBenchObject {
  Korvella::VLEFluidModel* model;
  VLEFluidMixtureCache* cache;
  // flags 16: no density derivative by the mass fraction.
  MixtureBenchObject(const char* name, int flags) {
    const double xi[2] = {0.7, 0.3};
    model = Korvella::ModelMap::getVLEFluidModel(name, flags, xi, 2, nullptr, nullptr, nullptr, 0);
    cache = model ? model->ConstructProperties(1, 2, nullptr, true) : nullptr;
    if (!cache) return;
    Korvella::VLEFluidMixtureCache_applyCreationFlags(cache, flags, model, nullptr);
    model->prepareProperties(cache);
  }
  ~MixtureBenchObject() {
    if (cache) model->DestroyProperties(cache);
  }
};

void runPh(benchmark::State& state, const char* name, double p, double h0, double dh, bool warm, int flags = 0) {
  MixtureBenchObject object(name, flags);
  if (!object.cache) {
    state.SkipWithError("no model (is the data folder with AmWa.dat found?)");
    return;
  }
  const double xi[1] = {0.7};
  double h = h0;
  int i = 0;
  for (auto _ : state) {
    if (!warm) object.cache->state.T = object.cache->state.d = 0;
    object.model->setState_phxi(p, h, xi, object.cache);
    benchmark::DoNotOptimize(object.cache->state.d);
    h = h0 + dh * (++i % 100);
  }
}

const char* const kOldMixture = "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA";

void BM_OldMixturePhLiquidWarm(benchmark::State& state) { runPh(state, kOldMixture, 2e6, 1e5, 10, true); }
BENCHMARK(BM_OldMixturePhLiquidWarm);

void BM_OldMixturePhTwoPhase(benchmark::State& state) { runPh(state, kOldMixture, 1e6, 8e5, 100, true); }
BENCHMARK(BM_OldMixturePhTwoPhase);

// The current model, with the composition derivative (argument 0) and
// without it (16).
const char* const kMixture = "KORVELLA.WATER|KORVELLA.AMMONIA";

void BM_MixturePhLiquidWarm(benchmark::State& state) {
  runPh(state, kMixture, 2e6, 1e5, 10, true, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_MixturePhLiquidWarm)->Arg(0)->Arg(16);

void BM_MixturePhLiquidCold(benchmark::State& state) {
  runPh(state, kMixture, 2e6, 1e5, 10, false, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_MixturePhLiquidCold)->Arg(0)->Arg(16);

void BM_MixturePhTwoPhase(benchmark::State& state) {
  runPh(state, kMixture, 1e6, 8e5, 100, true, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_MixturePhTwoPhase)->Arg(0)->Arg(16);

void BM_MixturePTLiquid(benchmark::State& state) {
  MixtureBenchObject object(kMixture, static_cast<int>(state.range(0)));
  if (!object.cache) {
    state.SkipWithError("no model (is the data folder with AmWa.dat found?)");
    return;
  }
  const double xi[1] = {0.7};
  double T = 300;
  int i = 0;
  for (auto _ : state) {
    object.model->setState_pTxi(2e6, T, xi, object.cache);
    benchmark::DoNotOptimize(object.cache->state.d);
    T = 300 + 0.01 * (++i % 100);
  }
}
BENCHMARK(BM_MixturePTLiquid)->Arg(0)->Arg(16);

}  // namespace

// The para/ortho-hydrogen model: (p, h) of a gas moving slowly (warm: the
// inversion starts from the last state; cold: from the start rules), (p, T)
// and two-phase (p, h), with the composition derivative (argument 0) and
// without it (16).
namespace {

const char* const kHydrogen = "KORVELLA.PARAHYDROGEN|KORVELLA.ORTHOHYDROGEN";

// h of (p, T) on the object, as the start of a (p, h) series.
double hydrogenEnthalpy(MixtureBenchObject& object, double p, double T) {
  const double xi[1] = {0.7};
  object.model->setState_pTxi(p, T, xi, object.cache);
  return object.cache->state.h;
}

void runHydrogenPh(benchmark::State& state, double p, double T, bool warm) {
  MixtureBenchObject object(kHydrogen, static_cast<int>(state.range(0)));
  if (!object.cache) {
    state.SkipWithError("no model");
    return;
  }
  const double h0 = hydrogenEnthalpy(object, p, T);
  runPh(state, kHydrogen, p, h0, 10, warm, static_cast<int>(state.range(0)));
}

void BM_HydrogenPhGasWarm(benchmark::State& state) { runHydrogenPh(state, 1e6, 60, true); }
BENCHMARK(BM_HydrogenPhGasWarm)->Arg(0)->Arg(16);

void BM_HydrogenPhGasCold(benchmark::State& state) { runHydrogenPh(state, 1e6, 60, false); }
BENCHMARK(BM_HydrogenPhGasCold)->Arg(0)->Arg(16);

void BM_HydrogenPhLiquidWarm(benchmark::State& state) { runHydrogenPh(state, 1e6, 20, true); }
BENCHMARK(BM_HydrogenPhLiquidWarm)->Arg(0)->Arg(16);

void BM_HydrogenPhTwoPhase(benchmark::State& state) {
  MixtureBenchObject object(kHydrogen, static_cast<int>(state.range(0)));
  if (!object.cache) {
    state.SkipWithError("no model");
    return;
  }
  const double xi[2] = {0.7, 0.3};
  object.model->setSaturationProperties_pxi(3e5, xi, object.cache);
  const double hl = object.cache->state_l_bubble.h, hv = object.cache->state_v_dew.h;
  runPh(state, kHydrogen, 3e5, hl + 0.3 * (hv - hl), 0.001 * (hv - hl), true, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_HydrogenPhTwoPhase)->Arg(0)->Arg(16);

void BM_HydrogenPT(benchmark::State& state) {
  MixtureBenchObject object(kHydrogen, static_cast<int>(state.range(0)));
  if (!object.cache) {
    state.SkipWithError("no model");
    return;
  }
  const double xi[1] = {0.7};
  double T = 60;
  int i = 0;
  for (auto _ : state) {
    object.model->setState_pTxi(1e6, T, xi, object.cache);
    benchmark::DoNotOptimize(object.cache->state.d);
    T = 60 + 0.01 * (++i % 100);
  }
}
BENCHMARK(BM_HydrogenPT)->Arg(0)->Arg(16);

}  // namespace
