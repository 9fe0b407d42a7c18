// Saturation states from a table (the path of every two-phase state
// computation) and the cost of building a table against loading its file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "vlefluid/helmholtz/helmholtz_saturation_tables.h"

using namespace Korvella::Helmholtz;

namespace {

// Times saturation states read from prepared splines, by temperature and by pressure, against the
// equation-of-state solver, and building a table against reading it from a file. The fixture
// creates the equation of state first, since the table is constructed from its address, then links
// the fluid's data and prepares the splines before any lookup. The build and load benchmarks fill
// a fresh table per iteration and prepare its splines last.
struct Table {
  HelmholtzEquationOfStateVLE eos;
  HelmholtzSplineInterpolationForSaturationProperties table;
  explicit Table(const char* name) : eos(name, "", false, 150, nullptr), table(&eos) {
    table.LinkSaturationData(name);
    table.PrepareSaturationSplines();
  }
};

void BM_SaturationAtTemperatureFromTable(benchmark::State& state) {
  Table t("WATER");
  StatePointData bubble, dew;
  setStatePointToUnset(bubble);
  setStatePointToUnset(dew);
  double T = 300;
  for (auto _ : state) {
    t.table.SetSaturationProperties_T(T, &bubble, &dew, nullptr);
    benchmark::DoNotOptimize(bubble);
    benchmark::DoNotOptimize(dew);
    // Steps of 0.37 K run from 300 K to about 600.07 K, still below water's critical 647.1 K, then
    // start again, so consecutive calls ask for different but neighbouring temperatures.
    T = T < 600 ? T + 0.37 : 300;
  }
}
BENCHMARK(BM_SaturationAtTemperatureFromTable);

void BM_SaturationAtPressureFromTable(benchmark::State& state) {
  Table t("WATER");
  StatePointData bubble, dew;
  setStatePointToUnset(bubble);
  setStatePointToUnset(dew);
  double p = 1e4;
  for (auto _ : state) {
    t.table.SetSaturationProperties_p(p, &bubble, &dew, nullptr);
    benchmark::DoNotOptimize(bubble);
    benchmark::DoNotOptimize(dew);
    // The constant factor spaces the pressures evenly in ln p: about 535 steps lead from 1e4 Pa to
    // just over 1e7 Pa, below water's critical pressure.
    p = p < 1e7 ? p * 1.013 : 1e4;
  }
}
BENCHMARK(BM_SaturationAtPressureFromTable);

// For scale: one run of the solver the table replaces.
void BM_SaturationFromSolver(benchmark::State& state) {
  Table t("WATER");
  StatePointData bubble, dew;
  double T = 300;
  for (auto _ : state) {
    setStatePointToUnset(bubble);
    setStatePointToUnset(dew);
    // The lookup runs before the solver on the same two points, so the reported time covers reset,
    // lookup and solver together.
    t.table.SetSaturationProperties_T(T, &bubble, &dew, nullptr);
    t.eos.CalculateSaturationProperties(T, &bubble, &dew, nullptr);
    benchmark::DoNotOptimize(bubble);
    T = T < 600 ? T + 0.37 : 300;
  }
}
BENCHMARK(BM_SaturationFromSolver);

void BM_BuildTableR134a(benchmark::State& state) {
  HelmholtzEquationOfStateVLE eos("R134A", "", true, 150, nullptr);
  // Both densities are found ahead of the loop and stay out of the build time.
  const double dl = eos.BubbleDensity(eos.coefficients.TripleTemperature);
  const double dv = eos.DewDensity(eos.coefficients.TripleTemperature);
  for (auto _ : state) {
    HelmholtzSplineInterpolationForSaturationProperties table(&eos);
    table.TableSaturationProperties(dl, dv, 2, eos.coefficients.numberOfSatTablePoints, 30, nullptr);
    table.PrepareSaturationSplines();
    benchmark::DoNotOptimize(table.ArraySaturation);
  }
}
BENCHMARK(BM_BuildTableR134a)->Unit(benchmark::kMillisecond);

void BM_LoadTableR134a(benchmark::State& state) {
  Table t("R134A");
  const std::string path = (std::filesystem::temp_directory_path() / "korvella_bench_r134a_sat.dat").string();
  t.table.SaveToPath(path);
  for (auto _ : state) {
    HelmholtzSplineInterpolationForSaturationProperties table(&t.eos);
    table.LoadFromPath(path);
    table.PrepareSaturationSplines();
    benchmark::DoNotOptimize(table.ArraySaturation);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadTableR134a)->Unit(benchmark::kMicrosecond);

}  // namespace
