// Set-state cost of the ideal liquid mixture (two simple oils): a request at
// the cached temperature, at a new temperature, and from the enthalpy.
#include <benchmark/benchmark.h>

#include "foundation/model_map.h"
#include "liquid/liquid_models.h"
#include "liquid/liquid_registration.h"

namespace {

// Times setting a state by temperature and by enthalpy on one two-component mixture. Each
// benchmark makes its own fixture, which registers the liquid models before asking for one and
// destroys its cache at the end of the scope. State calls leave their results in the cache, where
// the loops read them.
struct IdealFixture {
  LiquidBaseModel* model = nullptr;
  LiquidBasePropertyCache* cache = nullptr;
  double xi[1] = {0.4};
  IdealFixture() {
    Korvella_Liquid_registerSubsystem();
    const double x[2] = {0.4, 0.6};
    model = getLiquidModel("KORVELLA.SIMPLEOIL|KORVELLA.SIMPLEOIL(CONFIG=ETHANOL)", 0, x, 2, nullptr);
    cache = model->Cache_construct(nullptr, 0, model);
  }
  ~IdealFixture() { cache->destroy(cache); }
};

void BM_LiquidIdeal_cachedT(benchmark::State& state) {
  IdealFixture f;
  // Sets 320 K before timing, so that even the first timed call finds this temperature in the
  // cache.
  f.model->setState_Txi(f.xi, f.cache, f.model, 320);
  for (auto _ : state) {
    f.model->setState_Txi(f.xi, f.cache, f.model, 320);
    benchmark::DoNotOptimize(f.cache->h);
  }
}
BENCHMARK(BM_LiquidIdeal_cachedT);

// Argument: 1 with transport values, 0 without (objects created with flag 0).
void BM_LiquidIdeal_newT(benchmark::State& state) {
  IdealFixture f;
  // Set before any state call, so all states of a run use the same setting.
  f.cache->computeTransport = static_cast<char>(state.range(0));
  double T = 300;
  for (auto _ : state) {
    T = T < 350 ? T + 0.01 : 300;
    f.model->setState_Txi(f.xi, f.cache, f.model, T);
    benchmark::DoNotOptimize(f.cache->h);
  }
}
BENCHMARK(BM_LiquidIdeal_newT)->Arg(0)->Arg(1);

void BM_LiquidIdeal_fromh(benchmark::State& state) {
  IdealFixture f;
  f.cache->computeTransport = static_cast<char>(state.range(0));
  f.model->setState_Txi(f.xi, f.cache, f.model, 300);
  // Copied at once, because the next state call overwrites h in the cache.
  const double h300 = f.cache->h;
  f.model->setState_Txi(f.xi, f.cache, f.model, 350);
  const double h350 = f.cache->h;
  double h = h300;
  // 5000 steps over 50 K are about 0.01 K each, the stride of the new-temperature benchmark.
  const double step = (h350 - h300) / 5000;
  for (auto _ : state) {
    h = h < h350 ? h + step : h300;
    f.model->setState_hxi(f.xi, f.cache, f.model, h);
    benchmark::DoNotOptimize(f.cache->T);
  }
}
BENCHMARK(BM_LiquidIdeal_fromh)->Arg(0)->Arg(1);

}  // namespace
