// The curve-array core on a warm record: a full one-phase and two-phase
// (p, h) property set (quality, T and cp, v with both slopes, s, kappa,
// lambda and nu), with p and h moving a little per call as in a time
// simulation.
#include <benchmark/benchmark.h>

#include "vlefluid/interpolation/rt_curve_array_core.h"

namespace {

void fullSet(RTRefrigerant* r, double p, double h) {
  double q, T, cp, v, dvdh, dvdp, s, kappa, lambda, nu;
  RTCurveArrayCoreModel_steamMassFraction(&q, r, p, h);
  RTCurveArrayCoreModel_Temperature_specificHeatCapacity(&T, &cp, r, p, h);
  RTCurveArrayCoreModel_specificVolume_dvdh_dvdp(&v, &dvdh, &dvdp, r, p, h);
  RTCurveArrayCoreModel_specificEntropy(&s, r, p, h);
  RTCurveArrayCoreModel_compressibility(&kappa, r, p, h);
  RTCurveArrayCoreModel_thermalConductivity(&lambda, r, p, h);
  RTCurveArrayCoreModel_kinematicViscosity(&nu, r, p, h);
  benchmark::DoNotOptimize(T + v + s + kappa + lambda + nu + q + cp + dvdh + dvdp);
}

void BM_CurveArrayCore_fullSet(benchmark::State& state, const char* name, double p0, double h0) {
  RTRefrigerant* r = createRTRefrigerant(name, 1, nullptr);
  double p = p0, h = h0;
  int step = 0;
  for (auto _ : state) {
    // p moves 10 Pa and h 10 J/kg per call, back and forth.
    const double dir = (step++ / 1000) % 2 ? -1.0 : 1.0;
    p += 10.0 * dir;
    h += 10.0 * dir;
    fullSet(r, p, h);
  }
  destroyRTRefrigerant(r);
}
BENCHMARK_CAPTURE(BM_CurveArrayCore_fullSet, R134a_vapour, "ZARNFLUID_R134A", 5e5, 430e3);
BENCHMARK_CAPTURE(BM_CurveArrayCore_fullSet, R134a_liquid, "ZARNFLUID_R134A", 5e5, 180e3);
BENCHMARK_CAPTURE(BM_CurveArrayCore_fullSet, R134a_twoPhase, "ZARNFLUID_R134A", 5e5, 300e3);
BENCHMARK_CAPTURE(BM_CurveArrayCore_fullSet, R744_supercritical, "ZARNFLUID_CO2", 9e6, 400e3);

}  // namespace
