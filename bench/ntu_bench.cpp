// NTU exchanger calls: a repeat with unchanged inputs, a gas-gas exchanger
// for a given UA, and an R134a condenser for a given pinch.
#include <benchmark/benchmark.h>

#include "foundation/message.h"
#include "korvella/korvella.h"

namespace {

// Times calls to one NTU exchanger object through the exported C functions. Each benchmark creates
// its object and inlet values ahead of the timed loop and destroys the object after it, so set-up
// stays out of the figures. Inside the loop, compute spreads the six inlet values over the long
// argument list and gathers the results in an Outputs. What differs between the cases is the
// input: one repeats identical values, while the other two alternate the given quantity.
struct Outputs {
  double side[2][9];
  double xi[2][5];
  double QDot, dT_pp, UA, zoneQ[5], zoneUA[5], nZones, path0, path1, calls;
};

// The object's creation mode decides which of QDot, dT_pp and UA carries a real number; callers
// pass KORVELLA_NTU_UNUSED for the other two.
void compute(void* object, const double in[6], double QDot, double dT_pp, double UA, Outputs& o) {
  // Each side's xi array sits between its entries 1 and 2 in the argument list. The literal 5
  // equals the lengths of zoneQ and zoneUA, so change them together.
  Korvella_NTU_computeMainOutputs(nullptr, nullptr, object, in[0], in[1], in[2], in[3], in[4], in[5], QDot, dT_pp, UA,
                                  &o.side[0][0], &o.side[0][1], o.xi[0], &o.side[0][2], &o.side[0][3], &o.side[0][4],
                                  &o.side[0][5], &o.side[0][6], &o.side[0][7], &o.side[0][8], &o.side[1][0],
                                  &o.side[1][1], o.xi[1], &o.side[1][2], &o.side[1][3], &o.side[1][4], &o.side[1][5],
                                  &o.side[1][6], &o.side[1][7], &o.side[1][8], &o.QDot, &o.dT_pp, &o.UA, 5, o.zoneQ,
                                  o.zoneUA, &o.nZones, &o.path0, &o.path1, &o.calls);
}

void* gasGas() {
  return Korvella_NTU_createExternalObject("Gas", "Korvella.SimpleDryAir", 0, nullptr, 1, 0, 0, "Gas",
                                           "Korvella.SimpleDryAir", 0, nullptr, 1, 0, 0, KORVELLA_NTU_GIVEN_UA, "bench");
}

void gasInlets(double in[6]) {
  // The exchanger takes enthalpies, so the inlet temperatures of 400 K and 300 K are converted
  // here, outside the timed loops.
  const double hHot = Korvella_GasFunctions_specificEnthalpy_pTxi(1e5, 400.0, nullptr, "Korvella.SimpleDryAir", 1, 0);
  const double hCold = Korvella_GasFunctions_specificEnthalpy_pTxi(1e5, 300.0, nullptr, "Korvella.SimpleDryAir", 1, 0);
  const double values[6] = {1e5, hHot, 0.3, 1e5, hCold, -0.5};
  for (int i = 0; i < 6; ++i) in[i] = values[i];
}

void BM_NtuUnchangedRepeat(benchmark::State& state) {
  Korvella_set_debug_level(0);
  void* object = gasGas();
  double in[6];
  gasInlets(in);
  Outputs o{};
  // This untimed call makes even the first timed one a repeat of the previous inputs.
  compute(object, in, KORVELLA_NTU_UNUSED, KORVELLA_NTU_UNUSED, 250.0, o);
  for (auto _ : state) {
    compute(object, in, KORVELLA_NTU_UNUSED, KORVELLA_NTU_UNUSED, 250.0, o);
    benchmark::DoNotOptimize(o.QDot);
  }
  Korvella_NTU_destroyExternalObject(object);
}
BENCHMARK(BM_NtuUnchangedRepeat);

void BM_NtuGasGasGivenUA(benchmark::State& state) {
  Korvella_set_debug_level(0);
  void* object = gasGas();
  double in[6];
  gasInlets(in);
  Outputs o{};
  int i = 0;
  for (auto _ : state) {
    // UA runs 260, 250, 260 and so on, so no call has the same inputs as the one before it.
    compute(object, in, KORVELLA_NTU_UNUSED, KORVELLA_NTU_UNUSED, (i++ & 1) ? 250.0 : 260.0, o);
    benchmark::DoNotOptimize(o.QDot);
  }
  Korvella_NTU_destroyExternalObject(object);
}
BENCHMARK(BM_NtuGasGasGivenUA);

void BM_NtuR134aCondenserGivenPinch(benchmark::State& state) {
  Korvella_set_debug_level(0);
  void* object = Korvella_NTU_createExternalObject("VLEFluid", "Korvella.R134a", 0, nullptr, 1, 0, 0, "Liquid",
                                                   "KORVELLA.WATER", 0, nullptr, 1, 0, 0,
                                                   KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T, "bench");
  // At 1 MPa R134a condenses near 313 K, so 360 K enters as superheated vapour, and water at 290 K
  // is cold enough to condense it.
  const double in[6] = {1e6, Korvella_VLEFluidFunctions_specificEnthalpy_pTxi(1e6, 360.0, nullptr, "Korvella.R134a", 1),
                        0.1, 1e5, Korvella_LiquidFunctions_specificEnthalpy_Txi(290.0, nullptr, "KORVELLA.WATER", 1),
                        -0.8};
  Outputs o{};
  int i = 0;
  for (auto _ : state) {
    compute(object, in, KORVELLA_NTU_UNUSED, (i++ & 1) ? 4.0 : 4.5, KORVELLA_NTU_UNUSED, o);
    benchmark::DoNotOptimize(o.QDot);
  }
  // Taken from the last call only, not averaged over the two pinch values.
  state.counters["zones"] = o.nZones;
  Korvella_NTU_destroyExternalObject(object);
}
BENCHMARK(BM_NtuR134aCondenserGivenPinch)->Unit(benchmark::kMicrosecond);

}  // namespace
