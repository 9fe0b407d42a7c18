// Real-mixture moist air: the water, ice and dry-air functions, and one
// request (p, T, X) on an object for unsaturated air, liquid fog and ice fog.
#include <benchmark/benchmark.h>

#include "korvella/realmixture.h"
#include "realmixture/dry_air.h"
#include "realmixture/ice_ih.h"
#include "realmixture/water_if97.h"

namespace {

using namespace korvella::realmixture;

// Times the property functions for dry air, water and ice directly, then whole moist-air requests
// on an object. Small shared runners take the state as arguments, so each registered case merely
// picks a point in a different region or phase. The loops raise T or p by 1e-9 per pass, which
// gives every call a new input without leaving the chosen region.
void BM_DryAirAtPressureAndTemperature(benchmark::State& state) {
  double T = 293.15;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Air_airBaseProp_pT(101325.0, T));
    T += 1e-9;
  }
}
BENCHMARK(BM_DryAirAtPressureAndTemperature);

void runWater(benchmark::State& state, double p, double T) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(IF97_waterBaseProp_pT(p, T, 0));
    T += 1e-9;
  }
}
// Water boils near 453 K at 1 MPa, so 300 K is liquid and 500 K in the next case is vapour.
void BM_WaterRegion1(benchmark::State& state) { runWater(state, 1e6, 300.0); }
void BM_WaterRegion2(benchmark::State& state) { runWater(state, 1e6, 500.0); }
// At 650 K the boundary between regions 2 and 3 lies near 20 MPa, so 25 MPa falls in region 3.
void BM_WaterRegion3(benchmark::State& state) { runWater(state, 25e6, 650.0); }
BENCHMARK(BM_WaterRegion1);
BENCHMARK(BM_WaterRegion2);
BENCHMARK(BM_WaterRegion3);

void BM_SublimationTemperature(benchmark::State& state) {
  // Below the triple-point pressure of about 612 Pa, where ice and vapour can coexist.
  double p = 260.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Ice_Basic_Tsub(p));
    p += 1e-9;
  }
}
BENCHMARK(BM_SublimationTemperature);

void runRequest(benchmark::State& state, double T, double X) {
  const double xi[2] = {0.01, 0.99};
  void* object = Korvella_RealMixture_createExternalObject("REALMOISTAIR.WATER|REALMOISTAIR.AIR", 2, 0, xi, 1,
                                                           "bench", 0);
  // Water comes first, matching the order of the names given at creation. This composition, not
  // the xi used there, sets the case.
  const double xa[2] = {X, 1.0 - X};
  const int ids[2] = {KORVELLA_REALMIXTURE_DENSITY, KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY};
  double values[2];
  for (auto _ : state) {
    Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object, 0, 101325.0, T, 2, ids, values);
    benchmark::DoNotOptimize(values);
    T += 1e-9;
  }
  Korvella_RealMixture_destroyExternalObject(object);
}
// Air at 293.15 K and 101325 Pa saturates at a water mass fraction of about 0.0145, so 0.005 stays
// unsaturated while 0.03 leaves liquid. At 263.15 K the limit is near 0.0016, so 0.01 leaves ice.
void BM_RequestUnsaturated(benchmark::State& state) { runRequest(state, 293.15, 0.005); }
void BM_RequestLiquidFog(benchmark::State& state) { runRequest(state, 293.15, 0.03); }
void BM_RequestIceFog(benchmark::State& state) { runRequest(state, 263.15, 0.01); }
BENCHMARK(BM_RequestUnsaturated);
BENCHMARK(BM_RequestLiquidFog);
BENCHMARK(BM_RequestIceFog);

}  // namespace
