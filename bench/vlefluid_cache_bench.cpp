// Cost of a VLE state request whose inputs equal the cached ones: the hot path
// of every host property call between two changes of state.
#include <benchmark/benchmark.h>

#include "foundation/medium_mixture_information.h"
#include "vlefluid/core/test_models.h"

namespace {

// Builds a caching test model with one cache for nc components and times temperature requests on
// it. The constructor makes context, information record, model and cache in that order, and the
// destructor releases them in reverse. One benchmark repeats a single state, the other changes the
// enthalpy on every pass.
struct CachingModelFixture {
  CallbackFunctions* context = CallbackFunctions_construct();
  Korvella_CMediumMixtureInformation* info = nullptr;
  Korvella::TestCachingModel* model = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
  explicit CachingModelFixture(int nc) {
    info = Korvella_CMediumMixtureInformation_construct("TESTCACHINGMODEL.BENCH", context);
    info->processParameters(info, context);
    Korvella::TestCachingModel::ThisModelMightBeApplicable(info, context);
    model = new Korvella::TestCachingModel(info, context);
    cache = model->ConstructProperties(0, nc, context, false);
    model->prepareProperties(cache);
  }
  ~CachingModelFixture() {
    model->DestroyProperties(cache);
    delete model;
    info->destroy(info);
    context->destroy(context);
  }
};

void BM_CachedGetter_phxi(benchmark::State& state) {
  CachingModelFixture f(static_cast<int>(state.range(0)));
  const double xi[1] = {0.3};
  f.model->d_phxi(1e5, 3e5, xi, f.cache);
  // Read after the density call has filled the cache for this state, so a different total after
  // the loop means a repeated request was computed again.
  const int before = f.model->counts.total();
  for (auto _ : state) benchmark::DoNotOptimize(f.model->T_phxi(1e5, 3e5, xi, f.cache));
  if (f.model->counts.total() != before) state.SkipWithError("a cached call computed");
}
BENCHMARK(BM_CachedGetter_phxi)->Arg(1)->Arg(2);

void BM_NewEnthalpySamePressure_phxi(benchmark::State& state) {
  CachingModelFixture f(1);
  double h = 3e5;
  for (auto _ : state) {
    // The first pass asks for 300001 and each later one for 1 more, so no request repeats the
    // enthalpy before it.
    h += 1.0;
    benchmark::DoNotOptimize(f.model->T_phxi(1e5, h, nullptr, f.cache));
  }
}
BENCHMARK(BM_NewEnthalpySamePressure_phxi);

}  // namespace
