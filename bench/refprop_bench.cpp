// Cost the REFPROP bridge adds to the library it calls: a warm object call at
// (p,h) in one phase and in two phases, against the test library's routines
// for the same states called alone; and two REFPROP media used alternately,
// where every call switches the library's fluid set-up.
#ifdef KORVELLA_REFPROP_DOUBLE
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/globals.h"
#include "korvella/vlefluid.h"
#include "support/refprop_double/refprop_double.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/external/refprop_routines.h"

namespace {

namespace fs = std::filesystem;
using namespace Korvella::Refprop;

// A data folder holding the test library and the fluid files, for one
// benchmark run.
class DataFolder {
 public:
  DataFolder() {
    char pattern[] = "/tmp/korvella_refprop_bench_XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "Refprop" / "linux64");
    fs::create_symlink(KORVELLA_REFPROP_DOUBLE, root_ / "Refprop" / "linux64" / "librefprop.so");
    for (const char* f : {"R134A.FLD", "WATER.FLD"}) std::ofstream(root_ / "Refprop" / f) << "";
    const char* paths[] = {root_.c_str()};
    Gb_setDataPaths(paths, 1);
    library_ = dlopen(KORVELLA_REFPROP_DOUBLE, RTLD_NOW);
    auto setLogging = reinterpret_cast<RefpropDouble_setLogging_t>(
        dlsym(library_, "refpropDouble_setLogging"));
    setLogging(0);
  }
  ~DataFolder() {
    Korvella::ModelMap::freeAllMemory();
    Gb_setDataPaths(nullptr, -1);
    dlclose(library_);
    fs::remove_all(root_);
  }
  template <class F>
  F routine(const char* name) const {
    return reinterpret_cast<F>(dlsym(library_, name));
  }

 private:
  fs::path root_;
  void* library_;
};

void* r134aObject(benchmark::State& state) {
  void* o = Korvella_VLEFluid_createExternalObject("REFPROP.R134A", 0, nullptr, 1, "bench");
  if (!o) state.SkipWithError("no REFPROP object");
  return o;
}

// Two nearby enthalpies, so that every call computes a state from the
// previous one's guesses instead of answering from the cache.
constexpr double kPressure = 1e6;                       // R134A, Pa
constexpr double kGasEnthalpy[2] = {4.40e5, 4.41e5};    // superheated at 1 MPa, J/kg
constexpr double kWetEnthalpy[2] = {3.00e5, 3.01e5};    // inside the dome at 1 MPa, J/kg

void objectCalls(benchmark::State& state, const double (&h)[2]) {
  DataFolder folder;
  void* o = r134aObject(state);
  if (!o) return;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Korvella_VLEFluidObjectFunctions_density_phxi(kPressure, h[i], nullptr, o));
    i ^= 1;
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}

void BM_RefpropBridge_onePhase_ph(benchmark::State& state) { objectCalls(state, kGasEnthalpy); }
BENCHMARK(BM_RefpropBridge_onePhase_ph);

void BM_RefpropBridge_twoPhase_ph(benchmark::State& state) { objectCalls(state, kWetEnthalpy); }
BENCHMARK(BM_RefpropBridge_twoPhase_ph);

// What the bridge asks of the library for a one-phase (p,h) state: the flash
// from the previous temperature and density, then the full state there.
void BM_RefpropLibraryAlone_onePhase_ph(benchmark::State& state) {
  DataFolder folder;
  void* o = r134aObject(state);
  if (!o) return;
  auto phfl1 = folder.routine<PHFL1_t>("PHFL1dll");
  auto therm2 = folder.routine<THERM2_t>("THERM2dll");
  const double M = 102.032;
  double x[20] = {1.0};
  double p = kPressure / 1000, T = 320, D = 0.4, r[25];
  int kph = 2, ierr = 0, i = 0;
  char herr[256] = {0};
  for (auto _ : state) {
    double hm = kGasEnthalpy[i] * M / 1000;
    phfl1(&p, &hm, x, &kph, &T, &D, &ierr, herr, 255);
    therm2(&T, &D, x, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9],
           &r[10], &r[11], &r[12], &r[13], &r[14], &r[15], &r[16], &r[17], &r[18], &r[19], &r[20],
           &r[21]);
    benchmark::DoNotOptimize(r);
    i ^= 1;
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}
BENCHMARK(BM_RefpropLibraryAlone_onePhase_ph);

// A two-phase state at a pressure whose saturation states are cached asks
// nothing of the library: the bridge's whole cost is its own.
void BM_RefpropLibraryAlone_saturationAtPressure(benchmark::State& state) {
  DataFolder folder;
  void* o = r134aObject(state);
  if (!o) return;
  auto satp = folder.routine<SATP_t>("SATPdll");
  double x[20] = {1.0}, xl[20], xv[20];
  double p = kPressure / 1000, T, Dl, Dv;
  int kph = 1, ierr = 0;
  char herr[256] = {0};
  for (auto _ : state) {
    satp(&p, x, &kph, &T, &Dl, &Dv, xl, xv, &ierr, herr, 255);
    benchmark::DoNotOptimize(T);
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}
BENCHMARK(BM_RefpropLibraryAlone_saturationAtPressure);

// Two media alternately: each call makes its model the active one again,
// which sets the library's fluids up anew.
void BM_RefpropBridge_twoMediaAlternately(benchmark::State& state) {
  DataFolder folder;
  void* a = Korvella_VLEFluid_createExternalObject("REFPROP.R134A", 0, nullptr, 1, "benchA");
  void* b = Korvella_VLEFluid_createExternalObject("REFPROP.WATER", 0, nullptr, 1, "benchB");
  if (!a || !b) return state.SkipWithError("no REFPROP objects");
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, i ? 400.0 : 401.0, nullptr, a));
    benchmark::DoNotOptimize(
        Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, i ? 500.0 : 501.0, nullptr, b));
    i ^= 1;
  }
  state.SetItemsProcessed(2 * state.iterations());
  Korvella_VLEFluid_destroyExternalObject(a);
  Korvella_VLEFluid_destroyExternalObject(b);
}
BENCHMARK(BM_RefpropBridge_twoMediaAlternately)->Unit(benchmark::kMicrosecond);

}  // namespace
#endif
