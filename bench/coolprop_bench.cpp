// Cost of the CoolProp bridge against the library it calls, for water,
// R134a and CO2: a new one-phase state at (p,T) and at (p,h) through an
// object (every call a new state), against the fewest CoolProp calls for the
// same output (the update and the one read) and for the bridge's whole state
// record (the update and every read the bridge makes); and a repeated state,
// against the same repeat on the library's own Helmholtz model. The library
// is the one in the folder KORVELLA_COOLPROP_FOLDER names (environment, else
// the build's setting), reached through a data folder as a user reaches it;
// without it, the test suite's stand-in.
#ifdef KORVELLA_COOLPROP_DOUBLE
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "foundation/globals.h"
#include "korvella/vlefluid.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/external/coolprop_routines.h"

namespace {

namespace fs = std::filesystem;
using namespace Korvella::CoolProp;

// The folder of the library: linux64/libCoolProp.so below it.
fs::path libraryFolder() {
  const char* env = std::getenv("KORVELLA_COOLPROP_FOLDER");
#ifdef KORVELLA_COOLPROP_FOLDER
  const fs::path folder = env ? env : KORVELLA_COOLPROP_FOLDER;
#else
  const fs::path folder = env ? env : "";
#endif
  return !folder.empty() && fs::exists(folder / "linux64" / "libCoolProp.so") ? folder : fs::path();
}

class DataFolder {
 public:
  DataFolder() {
    char pattern[] = "/tmp/korvella_coolprop_bench_XXXXXX";
    root_ = mkdtemp(pattern);
    const fs::path real = libraryFolder();
    fs::path file;
    if (!real.empty()) {
      fs::create_directory_symlink(fs::absolute(real), root_ / "CoolProp");
      file = real / "linux64" / "libCoolProp.so";
    } else {
      fs::create_directories(root_ / "CoolProp" / "linux64");
      fs::create_symlink(KORVELLA_COOLPROP_DOUBLE, root_ / "CoolProp" / "linux64" / "libCoolProp.so");
      file = KORVELLA_COOLPROP_DOUBLE;
    }
    const char* paths[] = {root_.c_str()};
    Gb_setDataPaths(paths, 1);
    library_ = dlopen(file.c_str(), RTLD_NOW);
  }
  ~DataFolder() {
    Korvella::ModelMap::freeAllMemory();
    Gb_setDataPaths(nullptr, -1);
    if (library_) dlclose(library_);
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

struct Case {
  const char* medium;   // the bridge's medium name
  const char* fluid;    // CoolProp's fluid name
  double p;             // Pa
  double T[2];          // K, one phase at p
};

// Liquid water, superheated R134a, supercritical CO2.
constexpr Case kCases[] = {{"COOLPROP.Water", "Water", 1e5, {300, 301}},
                           {"COOLPROP.R134a", "R134a", 1e6, {330, 331}},
                           {"COOLPROP.CO2", "CO2", 1e7, {320, 321}}};

// What CoolProp is asked, by the library's numbers: an update and reads.
struct Library {
  AbstractState_update_t update;
  AbstractState_update_and_5_out_t update5;
  AbstractState_keyed_output_t keyed;
  AbstractState_phase_t phase;
  long handle;
  long PT, HmassP, D, H, S, Cp, Cv, kappa, beta, w, T;
};

Library libraryFor(const DataFolder& folder, const char* fluid) {
  Library l{};
  l.update = folder.routine<AbstractState_update_t>("AbstractState_update");
  l.update5 = folder.routine<AbstractState_update_and_5_out_t>("AbstractState_update_and_5_out");
  l.keyed = folder.routine<AbstractState_keyed_output_t>("AbstractState_keyed_output");
  l.phase = folder.routine<AbstractState_phase_t>("AbstractState_phase");
  auto param = folder.routine<get_param_index_t>("get_param_index");
  auto pair = folder.routine<get_input_pair_index_t>("get_input_pair_index");
  auto factory = folder.routine<AbstractState_factory_t>("AbstractState_factory");
  long code = 0;
  char message[256];
  l.handle = factory("HEOS", fluid, &code, message, sizeof message);
  l.PT = pair("PT_INPUTS");
  l.HmassP = pair("HmassP_INPUTS");
  l.D = param("Dmass");
  l.H = param("Hmass");
  l.S = param("Smass");
  l.Cp = param("Cpmass");
  l.Cv = param("Cvmass");
  l.kappa = param("isothermal_compressibility");
  l.beta = param("isobaric_expansion_coefficient");
  l.w = param("speed_of_sound");
  l.T = param("T");
  return l;
}

// The two enthalpies of a case's states, for the (p,h) pair.
void enthalpies(Library& l, const Case& c, double* h) {
  long code = 0;
  char message[256];
  for (int i = 0; i < 2; ++i) {
    l.update(l.handle, l.PT, c.p, c.T[i], &code, message, sizeof message);
    h[i] = l.keyed(l.handle, l.H, &code, message, sizeof message);
  }
}

enum class Pair { pT, ph };

void bridge(benchmark::State& state, const Case& c, Pair pair) {
  DataFolder folder;
  Library l = libraryFor(folder, c.fluid);
  double h[2];
  enthalpies(l, c, h);
  void* o = Korvella_VLEFluid_createExternalObject(c.medium, 0, nullptr, 1, "bench");
  if (!o) return state.SkipWithError("no CoolProp object");
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pair == Pair::pT ? Korvella_VLEFluidObjectFunctions_density_pTxi(c.p, c.T[i], nullptr, o)
                                              : Korvella_VLEFluidObjectFunctions_temperature_phxi(c.p, h[i], nullptr, o));
    i ^= 1;
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}

// The update and the one output; with record, the fewest calls that give
// the bridge's whole state record: the update with the first five outputs
// (the three state values that are no inputs, cp, cv), speed of sound,
// compressibility, expansion coefficient and phase.
void library(benchmark::State& state, const Case& c, Pair pair, bool record) {
  DataFolder folder;
  Library l = libraryFor(folder, c.fluid);
  double h[2];
  enthalpies(l, c, h);
  long code = 0;
  char message[256];
  long five[5] = {l.D, l.H, l.S, l.Cp, l.Cv};
  if (pair == Pair::ph) five[1] = l.T;
  const long reads[] = {l.kappa, l.beta, l.w};
  double out[5];
  int i = 0;
  for (auto _ : state) {
    const long input = pair == Pair::pT ? l.PT : l.HmassP;
    const double v1 = pair == Pair::pT ? c.p : h[i], v2 = pair == Pair::pT ? c.T[i] : c.p;
    double sum = 0;
    if (record && l.update5) {
      l.update5(l.handle, input, &v1, &v2, 1, five, &out[0], &out[1], &out[2], &out[3], &out[4], &code, message,
                sizeof message);
      sum += out[0];
    } else {
      l.update(l.handle, input, v1, v2, &code, message, sizeof message);
      sum += l.keyed(l.handle, l.D, &code, message, sizeof message);
      if (record)
        for (long r : five) sum += l.keyed(l.handle, r, &code, message, sizeof message);
    }
    if (record) {
      for (long r : reads) sum += l.keyed(l.handle, r, &code, message, sizeof message);
      sum += l.phase(l.handle, &code, message, sizeof message);
    }
    benchmark::DoNotOptimize(sum);
    i ^= 1;
  }
}

void repeat(benchmark::State& state, const char* medium, double p, double T) {
  DataFolder folder;
  void* o = Korvella_VLEFluid_createExternalObject(medium, 0, nullptr, 1, "bench");
  if (!o) return state.SkipWithError("no object");
  for (auto _ : state) benchmark::DoNotOptimize(Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, o));
  Korvella_VLEFluid_destroyExternalObject(o);
}

#define KORVELLA_COOLPROP_CASES(fluid, index)                                                                  \
  void BM_CoolPropBridge_pT_##fluid(benchmark::State& s) { bridge(s, kCases[index], Pair::pT); }                 \
  void BM_CoolPropMinimal_pT_##fluid(benchmark::State& s) { library(s, kCases[index], Pair::pT, false); }        \
  void BM_CoolPropRecord_pT_##fluid(benchmark::State& s) { library(s, kCases[index], Pair::pT, true); }          \
  void BM_CoolPropBridge_ph_##fluid(benchmark::State& s) { bridge(s, kCases[index], Pair::ph); }                 \
  void BM_CoolPropMinimal_ph_##fluid(benchmark::State& s) { library(s, kCases[index], Pair::ph, false); }        \
  void BM_CoolPropRecord_ph_##fluid(benchmark::State& s) { library(s, kCases[index], Pair::ph, true); }          \
  void BM_CoolPropBridge_repeat_##fluid(benchmark::State& s) {                                                   \
    repeat(s, kCases[index].medium, kCases[index].p, kCases[index].T[0]);                                        \
  }                                                                                                              \
  BENCHMARK(BM_CoolPropBridge_pT_##fluid);                                                                       \
  BENCHMARK(BM_CoolPropMinimal_pT_##fluid);                                                                      \
  BENCHMARK(BM_CoolPropRecord_pT_##fluid);                                                                       \
  BENCHMARK(BM_CoolPropBridge_ph_##fluid);                                                                       \
  BENCHMARK(BM_CoolPropMinimal_ph_##fluid);                                                                      \
  BENCHMARK(BM_CoolPropRecord_ph_##fluid);                                                                       \
  BENCHMARK(BM_CoolPropBridge_repeat_##fluid);
KORVELLA_COOLPROP_CASES(Water, 0)
KORVELLA_COOLPROP_CASES(R134a, 1)
KORVELLA_COOLPROP_CASES(CO2, 2)
#undef KORVELLA_COOLPROP_CASES

// The repeat the bridge is measured against: the library's own model.
void BM_HelmholtzModel_repeat_R134a(benchmark::State& s) { repeat(s, "KORVELLA.R134a", 1e6, 330); }
BENCHMARK(BM_HelmholtzModel_repeat_R134a);

}  // namespace
#endif
