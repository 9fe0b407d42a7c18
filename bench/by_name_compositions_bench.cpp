// By-name calls with a new composition every call, as a simulation with a
// varying concentration makes them: 20,000 compositions per medium. Counters:
// resident memory kept per new composition (kB), and the processor time of a
// call over the first and the last 1,000 compositions (us; the fastest of
// their blocks of 100). The water-ammonia media need AmWa.dat in the data
// folder (environment variable KorvellaDataPath).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "korvella/liquid.h"
#include "korvella/vlefluid.h"
#include "support/process_meters.h"

namespace {

using korvella::test::residentBytes;
using korvella::test::threadSeconds;

using Call = double (*)(const double* xi);

// Calls a named-medium property function at 20,000 evenly spaced compositions and reports the
// memory and time each new one costs. Each small wrapper fixes the medium, the state and the
// component count, so sweep sees only a function of xi, and each registered benchmark adds the
// composition range. After one unmeasured call, sweep times the rest in blocks and keeps the
// fastest near each end, which shows whether calls get dearer as compositions pile up.
void sweep(benchmark::State& state, Call call, double wLow, double wHigh) {
  constexpr int kCompositions = 20000, kBlock = 100, kEdge = 1000;
  // Multiplying before dividing keeps this in double arithmetic; i / kCompositions on its own
  // would be integer division, 0 for i below 20,000. From 0.05 to 0.3 the step is 0.25 / 20000 =
  // 1.25e-5.
  auto wOf = [&](int i) { return wLow + (wHigh - wLow) * i / kCompositions; };
  const double first[1] = {wOf(0)};
  // The negated comparison rejects NaN as well as zero and negative results. This call also keeps
  // the medium's first-use work out of the measurement.
  if (!(call(first) > 0)) return state.SkipWithError("no answer (is AmWa.dat in the data folder?)");
  double kept = 0, early = 1e300, late = 1e300;
  for (auto _ : state) {
    const double resident = residentBytes();
    for (int b = 0; b < kCompositions / kBlock; ++b) {
      const double start = threadSeconds();
      // Starts at 1 because index 0 went to the check above: block 0 covers 1 to 100, block 199
      // covers 19,901 to 20,000, the last being wHigh.
      for (int i = b * kBlock + 1; i <= (b + 1) * kBlock; ++i) {
        const double xi[1] = {wOf(i)};
        benchmark::DoNotOptimize(call(xi));
      }
      const double seconds = threadSeconds() - start;
      if (b * kBlock < kEdge) early = std::min(early, seconds);
      // Takes blocks 190 to 199: block 189 ends at exactly 19,000 and fails the strict comparison.
      // The line above takes blocks 0 to 9.
      if ((b + 1) * kBlock > kCompositions - kEdge) late = std::min(late, seconds);
    }
    kept = residentBytes() - resident;
  }
  state.counters["kB_per_composition"] = kept / kCompositions / 1e3;
  // Seconds per block to microseconds per call: a block of 0.0005 s gives 5 us.
  state.counters["first_us"] = early / kBlock * 1e6;
  state.counters["last_us"] = late / kBlock * 1e6;
}

double glycol(const double* xi) {
  return Korvella_LiquidFunctions_density_Txi(300, xi, "IIR_SWF.ETHYLENEGLYCOL-WATER", 2);
}
double propyleneGlycol(const double* xi) {
  return Korvella_LiquidFunctions_dynamicViscosity_Txi(290, xi, "KORVELLA.PROPYLENEGLYCOL", 2);
}
double idealMixture(const double* xi) {
  return Korvella_LiquidFunctions_density_Txi(300, xi, "VDIWA2006.ETHANOL|KORVELLA.WATER", 2);
}
double waterAmmonia(const double* xi) {
  return Korvella_VLEFluidFunctions_density_pTxi(2e6, 300, xi, "Korvella.Water|Korvella.Ammonia", 2);
}
double waterAmmoniaTwoPhase(const double* xi) {
  return Korvella_VLEFluidFunctions_temperature_phxi(1e5, 1e6, xi, "Korvella.Water|Korvella.Ammonia", 2);
}
double sorptionPair(const double* xi) {
  return Korvella_VLEFluidFunctions_bubblePressure_Txi(320, xi, "KORVELLA.WATER|KORVELLA.SILIKAGELGRACE125", 2);
}
double hydrogen(const double* xi) {
  return Korvella_VLEFluidFunctions_density_pTxi(2e5, 25, xi, "KORVELLA.PARAHYDROGEN|KORVELLA.ORTHOHYDROGEN", 2);
}
double cubicMixture(const double* xi) {
  return Korvella_VLEFluidFunctions_density_pTxi(1e6, 300, xi, "KORVELLAXTR.CARBON_DIOXIDE|KORVELLAXTR.NITROGEN", 2);
}
double oilSolution(const double* xi) {
  return Korvella_VLEFluidFunctions_density_pTxi(1e6, 260, xi, "KORVELLA.OIL_THOME|KORVELLA.R134A", 2);
}

void BM_ByNameCompositions_glycol(benchmark::State& s) { sweep(s, glycol, 0.05, 0.3); }
void BM_ByNameCompositions_propyleneGlycol(benchmark::State& s) { sweep(s, propyleneGlycol, 0.3, 0.6); }
void BM_ByNameCompositions_idealLiquidMixture(benchmark::State& s) { sweep(s, idealMixture, 0.1, 0.5); }
void BM_ByNameCompositions_waterAmmonia(benchmark::State& s) { sweep(s, waterAmmonia, 0.5, 0.9); }
void BM_ByNameCompositions_waterAmmoniaTwoPhase(benchmark::State& s) {
  sweep(s, waterAmmoniaTwoPhase, 0.6, 0.8);
}
void BM_ByNameCompositions_sorptionPair(benchmark::State& s) { sweep(s, sorptionPair, 0.05, 0.15); }
void BM_ByNameCompositions_hydrogen(benchmark::State& s) { sweep(s, hydrogen, 0.25, 0.75); }
void BM_ByNameCompositions_cubicMixture(benchmark::State& s) { sweep(s, cubicMixture, 0.6, 0.75); }
void BM_ByNameCompositions_oilSolution(benchmark::State& s) { sweep(s, oilSolution, 0.7, 0.95); }

// Keep one iteration: a second pass would repeat the same compositions, so none would be new, and
// would overwrite the memory figure.
BENCHMARK(BM_ByNameCompositions_glycol)->Iterations(1);
BENCHMARK(BM_ByNameCompositions_propyleneGlycol)->Iterations(1);
BENCHMARK(BM_ByNameCompositions_idealLiquidMixture)->Iterations(1);
BENCHMARK(BM_ByNameCompositions_waterAmmonia)->Iterations(1);
BENCHMARK(BM_ByNameCompositions_waterAmmoniaTwoPhase)->Iterations(1);
BENCHMARK(BM_ByNameCompositions_sorptionPair)->Iterations(1);
BENCHMARK(BM_ByNameCompositions_hydrogen)->Iterations(1);
BENCHMARK(BM_ByNameCompositions_cubicMixture)->Iterations(1);
BENCHMARK(BM_ByNameCompositions_oilSolution)->Iterations(1);

}  // namespace
