// What a host pays per call for the pure fluids it uses most, through the
// exported functions: density from (p,T) and from (p,h) over 10^5 random
// one-phase states (each call a jump from the last), (p,h) also over
// two-phase states, a (p,h) trajectory of small steps, and the same calls by
// medium name, and the two side by side. ns per call; the counters
// give the equation-of-state evaluations per (p,T) flash (median and 95th
// percentile, read from the object's performance counters), cold (random
// states) and warm (the trajectory).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <time.h>
#include <vector>

#include "foundation/external_object.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/helmholtz/helmholtz_model.h"

namespace {

constexpr int kStates = 100000;

struct Region {
  const char* medium;
  double pLow, pHigh, TLow, THigh;  // p log-uniform, T uniform; one phase throughout
  bool twoPhase;  // instead: T the saturation temperature, h between the bubble and dew lines
};
// 0 water liquid, 1 water vapour, 2 R134a liquid, 3 R134a vapour and
// supercritical, 4 water two-phase, 5 R134a two-phase.
const Region kRegions[] = {{"Korvella.Water", 1e6, 2e7, 280, 450, false},
                           {"Korvella.Water", 1e4, 2e6, 500, 900, false},
                           {"Korvella.R134a", 1.5e6, 6e6, 220, 320, false},
                           {"Korvella.R134a", 2e4, 3e5, 280, 450, false},
                           {"Korvella.Water", 1e4, 1e7, 0, 0, true},
                           {"Korvella.R134a", 1e5, 3e6, 0, 0, true}};
constexpr int kRegionCount = sizeof(kRegions) / sizeof(kRegions[0]);

struct States {
  std::vector<double> p, T, h;
};

// The states and their enthalpies, computed once per region through a
// separate object (the enthalpies are the inputs of the (p,h) cases).
const States& statesOf(int region) {
  static States cache[kRegionCount];
  States& s = cache[region];
  if (!s.p.empty()) return s;
  const Region& r = kRegions[region];
  std::mt19937_64 random(1234 + region);
  std::uniform_real_distribution<double> unit(0, 1);
  void* object = Korvella_VLEFluid_createExternalObject(r.medium, 0, nullptr, 1, "states");
  for (int i = 0; i < kStates; ++i) {
    const double p = r.pLow * std::pow(r.pHigh / r.pLow, unit(random));
    double T = r.TLow + (r.THigh - r.TLow) * unit(random), h;
    if (r.twoPhase) {
      const double q = 0.05 + 0.9 * unit(random);
      h = (1 - q) * Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, object) +
          q * Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, object);
      T = Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(p, nullptr, object);
    } else {
      h = Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, object);
    }
    if (!(h != -1)) continue;
    s.p.push_back(p);
    s.T.push_back(T);
    s.h.push_back(h);
  }
  Korvella_VLEFluid_destroyExternalObject(object);
  return s;
}

enum Call { PT, PH, PT_TRAJECTORY, PH_TRAJECTORY };

void report(benchmark::State& state, std::vector<int>& evaluations) {
  if (evaluations.empty()) return;
  std::sort(evaluations.begin(), evaluations.end());
  state.counters["evals_median"] = evaluations[evaluations.size() / 2];
  state.counters["evals_p95"] = evaluations[evaluations.size() * 95 / 100];
}

void objectCall(benchmark::State& state, Call call) {
  const int region = static_cast<int>(state.range(0));
  const States& s = statesOf(region);
  void* object = Korvella_VLEFluid_createExternalObject(kRegions[region].medium, 0, nullptr, 1, "bench");
  if (!object || s.p.empty()) {
    state.SkipWithError("no object");
    return;
  }
  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  std::vector<int> evaluations;
  evaluations.reserve(s.p.size());
  size_t i = 0;
  double failures = 0;
  for (auto _ : state) {
    const size_t k = i++ % s.p.size();
    double d;
    if (call == PT) {
      d = Korvella_VLEFluidObjectFunctions_density_pTxi(s.p[k], s.T[k], nullptr, object);
    } else if (call == PH) {
      d = Korvella_VLEFluidObjectFunctions_density_phxi(s.p[k], s.h[k], nullptr, object);
    } else if (call == PT_TRAJECTORY) {
      // A host's integration step: 0.01 % in p and 0.01 K per call.
      const double step = static_cast<double>(i % 1000);
      d = Korvella_VLEFluidObjectFunctions_density_pTxi(s.p[0] * (1 + 1e-4 * step), s.T[0] + 0.01 * step, nullptr,
                                                        object);
    } else {
      // A host's integration step: 0.01 % in p and 0.02 % of h per call.
      const double step = static_cast<double>(i % 1000);
      d = Korvella_VLEFluidObjectFunctions_density_phxi(s.p[0] * (1 + 1e-4 * step),
                                                        s.h[0] * (1 + 2e-4 * step), nullptr, object);
    }
    if (d < 0) ++failures;
    if ((call == PT || call == PT_TRAJECTORY) && i <= s.p.size() && cache->performanceCounters)
      evaluations.push_back(cache->performanceCounters[Korvella::HELMHOLTZ_EVALUATIONS]);
    benchmark::DoNotOptimize(d);
  }
  state.counters["failures"] = failures;
  report(state, evaluations);
  Korvella_VLEFluid_destroyExternalObject(object);
}

void byNameCall(benchmark::State& state, Call call) {
  const int region = static_cast<int>(state.range(0));
  const States& s = statesOf(region);
  const char* medium = kRegions[region].medium;
  size_t i = 0;
  double failures = 0;
  for (auto _ : state) {
    const size_t k = i++ % s.p.size();
    const double d = call == PT ? Korvella_VLEFluidFunctions_density_pTxi(s.p[k], s.T[k], nullptr, medium, 1)
                                : Korvella_VLEFluidFunctions_density_phxi(s.p[k], s.h[k], nullptr, medium, 1);
    if (d < 0) ++failures;
    benchmark::DoNotOptimize(d);
  }
  state.counters["failures"] = failures;
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// What naming the medium adds to a (p,h) call: the same states on an object
// and by name, in alternating batches of 1,000 so that both meet the same
// machine. Counters: ns per call of each (processor time) and the overhead
// of the by-name call in percent.
void BM_PureFluid_ph_byNameOverhead(benchmark::State& state) {
  const int region = static_cast<int>(state.range(0));
  const States& s = statesOf(region);
  const char* medium = kRegions[region].medium;
  void* object = Korvella_VLEFluid_createExternalObject(medium, 0, nullptr, 1, "bench");
  if (!object || s.p.empty()) {
    state.SkipWithError("no object");
    return;
  }
  constexpr size_t kBatch = 1000;
  double objectSeconds = 0, byNameSeconds = 0;
  size_t calls = 0, start = 0;
  for (auto _ : state) {
    const size_t first = start % (s.p.size() - kBatch);
    double t = threadSeconds();
    for (size_t k = first; k < first + kBatch; ++k)
      benchmark::DoNotOptimize(Korvella_VLEFluidObjectFunctions_density_phxi(s.p[k], s.h[k], nullptr, object));
    objectSeconds += threadSeconds() - t;
    t = threadSeconds();
    for (size_t k = first; k < first + kBatch; ++k)
      benchmark::DoNotOptimize(Korvella_VLEFluidFunctions_density_phxi(s.p[k], s.h[k], nullptr, medium, 1));
    byNameSeconds += threadSeconds() - t;
    calls += kBatch;
    start += kBatch;
  }
  state.counters["object_ns"] = objectSeconds / static_cast<double>(calls) * 1e9;
  state.counters["byName_ns"] = byNameSeconds / static_cast<double>(calls) * 1e9;
  state.counters["overhead_pct"] = (byNameSeconds / objectSeconds - 1) * 100;
  Korvella_VLEFluid_destroyExternalObject(object);
}

// The registry lookup alone: a by-name call whose state equals the one its
// model's cache already holds, against the same call on an object.
void BM_PureFluid_byName_sameState(benchmark::State& state) {
  const double p = 1e6, T = 400;
  Korvella_VLEFluidFunctions_density_pTxi(p, T, nullptr, "Korvella.Water", 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(Korvella_VLEFluidFunctions_density_pTxi(p, T, nullptr, "Korvella.Water", 1));
}
void BM_PureFluid_object_sameState(benchmark::State& state) {
  void* object = Korvella_VLEFluid_createExternalObject("Korvella.Water", 0, nullptr, 1, "bench");
  const double p = 1e6, T = 400;
  Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, object);
  for (auto _ : state) benchmark::DoNotOptimize(Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, object));
  Korvella_VLEFluid_destroyExternalObject(object);
}

void BM_PureFluid_pT_object(benchmark::State& s) { objectCall(s, PT); }
void BM_PureFluid_pT_byName(benchmark::State& s) { byNameCall(s, PT); }
void BM_PureFluid_ph_object(benchmark::State& s) { objectCall(s, PH); }
void BM_PureFluid_ph_byName(benchmark::State& s) { byNameCall(s, PH); }
void BM_PureFluid_ph_trajectory(benchmark::State& s) { objectCall(s, PH_TRAJECTORY); }
void BM_PureFluid_pT_trajectory(benchmark::State& s) { objectCall(s, PT_TRAJECTORY); }

// Arguments: the regions above.
BENCHMARK(BM_PureFluid_pT_object)->DenseRange(0, 3)->Iterations(kStates);
BENCHMARK(BM_PureFluid_pT_byName)->DenseRange(0, 3)->Iterations(kStates);
BENCHMARK(BM_PureFluid_ph_object)->DenseRange(0, 5)->Iterations(kStates);
BENCHMARK(BM_PureFluid_ph_byName)->DenseRange(0, 5)->Iterations(kStates);
BENCHMARK(BM_PureFluid_ph_byNameOverhead)->DenseRange(0, 5)->Iterations(200);
BENCHMARK(BM_PureFluid_ph_trajectory)->Arg(0)->Arg(2);
BENCHMARK(BM_PureFluid_pT_trajectory)->Arg(0)->Arg(2);
BENCHMARK(BM_PureFluid_byName_sameState);
BENCHMARK(BM_PureFluid_object_sameState);

}  // namespace
