// Spline tables of R134a through Korvella_VLEFluid_properties_phxi: the
// 40 x 80 table tabulated at run time (its accuracy is stated in the spline
// tabulation test) and the compiled-in 25 x 50 table, a vapour state with h
// moving 1 kJ/kg per call at fixed p, then with p moving 0.1 % as well; 10^5
// random one-phase states of the accuracy grid on the table and on the
// equation of state it was sampled from; and the time to build the table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/medium_mixture_information.h"
#include "korvella/korvella.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"
#include "vlefluid_object_bench.h"

namespace {

constexpr const char* kTable =
    "INTERPOLATION.CREATESPLINE(P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], NSTEPSAT=200, "
    "MEDIUMNAME=R134a)";
constexpr const char* kCompiled = "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)";

using korvella::bench::Medium;
using korvella::bench::Swing;

void BM_spline_phxi(benchmark::State& state, const char* name, bool movePressure) {
  Medium m(name);
  // At 3 bar the dew line lies near 399 kJ/kg, below the whole swing of h
  // (405 to 455 kJ/kg), so every state stays one-phase.
  Swing p{3e5, movePressure ? 3e2 : 0.0}, h{430e3, 1000};
  double d, s, T;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_phxi(p.next(), h.next(), nullptr, m.object, &d, &s, &T);
    benchmark::DoNotOptimize(d + s + T);
  }
}
BENCHMARK_CAPTURE(BM_spline_phxi, table_hMoving, kTable, false);
BENCHMARK_CAPTURE(BM_spline_phxi, table_pAndhMoving, kTable, true);
BENCHMARK_CAPTURE(BM_spline_phxi, compiled_hMoving, kCompiled, false);
BENCHMARK_CAPTURE(BM_spline_phxi, compiled_pAndhMoving, kCompiled, true);

// One-phase states of inner cells, two cells (8250 J/kg) from the saturation
// lines and outside 0.8 pc < p < 1.3 pc, |h - hc| < 0.15 (h_max - h_min).
const std::vector<std::pair<double, double>>& accuracyGridStates() {
  static const std::vector<std::pair<double, double>> states = [] {
    Medium source("KORVELLA.R134A");
    double dc, hc, pc, sc, Tc;
    Korvella_VLEFluid_criticalDataRecord_xi(nullptr, source.object, &dc, &hc, &pc, &sc, &Tc);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lnP(std::log(1.1e5), std::log(5.4e6));
    std::uniform_real_distribution<double> hs(1.4e5, 4.5e5);
    std::vector<std::pair<double, double>> list;
    while (list.size() < 100000) {
      const double p = std::exp(lnP(random)), h = hs(random);
      if (p > 0.8 * pc && p < 1.3 * pc && std::fabs(h - hc) < 0.15 * 3.3e5) continue;
      if (p < pc) {
        double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
        Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, source.object, &dl, &hl, &pl, &sl,
                                                   &Tl, &dv, &hv, &pv, &sv, &Tv);
        if (h > hl - 8250 && h < hv + 8250) continue;
      }
      list.emplace_back(p, h);
    }
    return list;
  }();
  return states;
}

void BM_spline_randomStates(benchmark::State& state, const char* name) {
  const auto& states = accuracyGridStates();
  Medium m(name);
  size_t k = 0;
  double d, s, T;
  for (auto _ : state) {
    const auto& [p, h] = states[k];
    k = k + 1 == states.size() ? 0 : k + 1;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, m.object, &d, &s, &T);
    benchmark::DoNotOptimize(d + s + T);
  }
}
BENCHMARK_CAPTURE(BM_spline_randomStates, table, kTable);
BENCHMARK_CAPTURE(BM_spline_randomStates, equationOfState, "KORVELLA.R134A");

void BM_spline_build(benchmark::State& state) {
  CallbackFunctions* context = CallbackFunctions_construct();
  for (auto _ : state) {
    Korvella_CMediumMixtureInformation* info =
        Korvella_CMediumMixtureInformation_construct(kTable, context);
    info->processParameters(info, context);
    Korvella::SplineInterpolationModel::ThisModelMightBeApplicable(info, context);
    auto model = std::make_unique<Korvella::SplineInterpolationModel>(info, context);
    info->destroy(info);
    benchmark::DoNotOptimize(model->hasTable());
  }
  context->destroy(context);
}
BENCHMARK(BM_spline_build)->Unit(benchmark::kMillisecond);

}  // namespace
