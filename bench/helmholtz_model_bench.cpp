// Helmholtz pure-fluid states through the model: (p,T), (p,h) one-phase and
// two-phase, and (p,s), for water and R134a; "cold" alternates between two
// distant states, so no flash starts from the last one; "warm" moves 0.1 % in
// p and 1 kJ/kg in h (or 1 J/(kg K) in s) per call, as a simulation step does.
// The evaluation counts report the equation-of-state work per (p,h) flash.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/medium_mixture_information.h"
#include "vlefluid/helmholtz/helmholtz_model.h"

namespace {

using Korvella::VLEFluidModel;

struct Fixture {
  CallbackFunctions* context = CallbackFunctions_construct();
  Korvella_CMediumMixtureInformation* info = nullptr;
  VLEFluidModel* model = nullptr;
  VLEFluidMixtureCache* cache = nullptr;
  explicit Fixture(const char* medium) {
    info = Korvella_CMediumMixtureInformation_construct(medium, context);
    info->processParameters(info, context);
    if (Korvella::HelmholtzModel::ThisModelMightBeApplicable(info, context))
      model = new Korvella::HelmholtzModel(info, context);
    if (model && model->constructionSucceeded()) cache = fresh();
  }
  VLEFluidMixtureCache* fresh() {
    VLEFluidMixtureCache* c = model->ConstructProperties(0, 1, context, false);
    Korvella::VLEFluidMixtureCache_applyCreationFlags(c, 0, model, context);
    model->prepareProperties(c);
    return c;
  }
  ~Fixture() {
    if (cache) model->DestroyProperties(cache);
    delete model;
    info->destroy(info);
    context->destroy(context);
  }
  double h(double p, double T) {
    model->setState_pTxi(p, T, nullptr, cache);
    return cache->state.h;
  }
  double s(double p, double T) {
    model->setState_pTxi(p, T, nullptr, cache);
    return cache->state.s;
  }
};

// Two one-phase states per fluid (liquid and vapour or supercritical) and a
// two-phase pressure with its bubble and dew enthalpies.
struct Case {
  const char* medium;
  double p1, T1, p2, T2;
  double pTwoPhase;
};
const Case kCases[] = {{"Korvella.Water", 1e6, 450, 3e6, 700, 1e5},
                       {"Korvella.R134a", 1e6, 300, 5e5, 330, 5e5}};

enum Pair { PT, PH, PS, PH2 };

void run(benchmark::State& state, Pair pair, bool warm) {
  const Case& k = kCases[state.range(0)];
  Fixture f(k.medium);
  if (!f.cache) {
    state.SkipWithError("no model");
    return;
  }
  double y1, y2;
  double p1 = k.p1, p2 = k.p2;
  switch (pair) {
    case PT: y1 = k.T1, y2 = k.T2; break;
    case PS: y1 = f.s(k.p1, k.T1), y2 = f.s(k.p2, k.T2); break;
    case PH2: {
      f.model->setSaturationProperties_pxi(k.pTwoPhase, nullptr, f.cache);
      const double hl = f.cache->state_l_bubble.h, hv = f.cache->state_v_dew.h;
      p1 = k.pTwoPhase, p2 = 0.5 * k.pTwoPhase;
      y1 = 0.3 * hl + 0.7 * hv;
      f.model->setSaturationProperties_pxi(p2, nullptr, f.cache);
      y2 = 0.5 * (f.cache->state_l_bubble.h + f.cache->state_v_dew.h);
      break;
    }
    default: y1 = f.h(k.p1, k.T1), y2 = f.h(k.p2, k.T2); break;
  }
  const double dy = pair == PT ? 0.01 : pair == PS ? 1.0 : 1000.0;
  long i = 0;
  for (auto _ : state) {
    double p, y;
    if (warm) {
      const int step = static_cast<int>(i % 100);
      p = p1 * (1 + 0.001 * step);
      y = y1 + dy * step;
    } else {
      p = (i & 1) ? p2 : p1;
      y = (i & 1) ? y2 : y1;
    }
    ++i;
    switch (pair) {
      case PT: f.model->setState_pTxi(p, y, nullptr, f.cache); break;
      case PS: f.model->setState_psxi(p, y, nullptr, f.cache); break;
      default: f.model->setState_phxi(p, y, nullptr, f.cache); break;
    }
    benchmark::DoNotOptimize(f.cache->state.d);
  }
  if (!(f.cache->state.d > 0)) state.SkipWithError("a state failed");
}

void BM_Helmholtz_pT_cold(benchmark::State& s) { run(s, PT, false); }
void BM_Helmholtz_pT_warm(benchmark::State& s) { run(s, PT, true); }
void BM_Helmholtz_ph_onePhase_cold(benchmark::State& s) { run(s, PH, false); }
void BM_Helmholtz_ph_onePhase_warm(benchmark::State& s) { run(s, PH, true); }
void BM_Helmholtz_ph_twoPhase_cold(benchmark::State& s) { run(s, PH2, false); }
void BM_Helmholtz_ph_twoPhase_warm(benchmark::State& s) { run(s, PH2, true); }
void BM_Helmholtz_ps_cold(benchmark::State& s) { run(s, PS, false); }
void BM_Helmholtz_ps_warm(benchmark::State& s) { run(s, PS, true); }
// Argument 0 water, 1 R134a.
BENCHMARK(BM_Helmholtz_pT_cold)->Arg(0)->Arg(1);
BENCHMARK(BM_Helmholtz_pT_warm)->Arg(0)->Arg(1);
BENCHMARK(BM_Helmholtz_ph_onePhase_cold)->Arg(0)->Arg(1);
BENCHMARK(BM_Helmholtz_ph_onePhase_warm)->Arg(0)->Arg(1);
BENCHMARK(BM_Helmholtz_ph_twoPhase_cold)->Arg(0)->Arg(1);
BENCHMARK(BM_Helmholtz_ph_twoPhase_warm)->Arg(0)->Arg(1);
BENCHMARK(BM_Helmholtz_ps_cold)->Arg(0)->Arg(1);
BENCHMARK(BM_Helmholtz_ps_warm)->Arg(0)->Arg(1);

// The flashes' bracketed last attempt on its own (it runs only where the
// three attempts of the (p,h) flash fail): liquid and vapour at the first
// case's states, ns per search and evaluations per search.
void BM_Helmholtz_ph_isobarSearch(benchmark::State& state) {
  const Case& k = kCases[state.range(0)];
  Fixture f(k.medium);
  if (!f.cache) {
    state.SkipWithError("no model");
    return;
  }
  auto* model = static_cast<Korvella::HelmholtzModel*>(f.model);
  const double h1 = f.h(k.p1, k.T1), h2 = f.h(k.p2, k.T2);
  long i = 0, evaluations = 0;
  for (auto _ : state) {
    const bool first = (i++ & 1) == 0;
    double T = 0, d = 0;
    int n = 0;
    model->isobarSearch(true, first ? k.p1 : k.p2, first ? h1 : h2, &T, &d, f.cache, &n);
    evaluations += n;
    benchmark::DoNotOptimize(d);
  }
  state.counters["evaluations"] = static_cast<double>(evaluations) / static_cast<double>(i);
}
BENCHMARK(BM_Helmholtz_ph_isobarSearch)->Arg(0)->Arg(1);

// Equation-of-state evaluations per one-phase (p,h) flash over a grid of
// liquid, vapour and supercritical states: cold with a fresh object per
// state, warm with the object's last state 0.1 % lower in p and 1 kJ/kg lower
// in h. Reported as median and 95th percentile.
void BM_Helmholtz_ph_evaluations(benchmark::State& state) {
  const Case& k = kCases[state.range(0)];
  const bool warm = state.range(1) != 0;
  Fixture f(k.medium);
  if (!f.cache) {
    state.SkipWithError("no model");
    return;
  }
  const double pc = f.cache->state_ccb.p, Tc = f.cache->state_ccb.T;
  const double TT = f.model->TT_n(0, f.cache);
  std::vector<std::pair<double, double>> grid;
  for (int i = 0; i < 12; ++i) {
    const double p = 0.02 * pc * std::pow(150.0, i / 11.0);
    for (int j = 0; j < 12; ++j) {
      const double T = TT + 2 + (2.5 * Tc - TT) * j / 11.0;
      f.model->setState_pTxi(p, T, nullptr, f.cache);
      if (f.cache->state.d > 0) grid.emplace_back(p, f.cache->state.h);
    }
  }
  std::vector<int> counts;
  for (auto _ : state) {
    counts.clear();
    for (const auto& [p, h] : grid) {
      VLEFluidMixtureCache* c = f.fresh();
      if (warm) f.model->setState_phxi(p * 0.999, h - 1000, nullptr, c);
      f.model->setState_phxi(p, h, nullptr, c);
      if (!c->twoPhase && c->state.d > 0) counts.push_back(c->performanceCounters[0]);
      f.model->DestroyProperties(c);
    }
  }
  std::sort(counts.begin(), counts.end());
  if (counts.empty()) return;
  state.counters["states"] = static_cast<double>(counts.size());
  state.counters["median"] = counts[counts.size() / 2];
  state.counters["p95"] = counts[std::min(counts.size() - 1, counts.size() * 95 / 100)];
}
BENCHMARK(BM_Helmholtz_ph_evaluations)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Iterations(1);

}  // namespace
