// Cost the CoolProp bridge adds to the library it calls: a warm one-phase
// (p,h) object call against the test library's update and the keyed outputs
// the bridge reads, called alone.
#ifdef KORVELLA_COOLPROP_DOUBLE
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>

#include "foundation/globals.h"
#include "korvella/vlefluid.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/external/coolprop_routines.h"

namespace {

namespace fs = std::filesystem;
using namespace Korvella::CoolProp;

class DataFolder {
 public:
  DataFolder() {
    char pattern[] = "/tmp/korvella_coolprop_bench_XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "CoolProp" / "linux64");
    fs::create_symlink(KORVELLA_COOLPROP_DOUBLE, root_ / "CoolProp" / "linux64" / "libCoolProp.so");
    const char* paths[] = {root_.c_str()};
    Gb_setDataPaths(paths, 1);
    library_ = dlopen(KORVELLA_COOLPROP_DOUBLE, RTLD_NOW);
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

constexpr double kPressure = 1e6;                     // Pa
constexpr double kGasEnthalpy[2] = {4.40e5, 4.41e5};  // superheated R134a, J/kg

void BM_CoolPropBridge_onePhase_ph(benchmark::State& state) {
  DataFolder folder;
  void* o = Korvella_VLEFluid_createExternalObject("COOLPROP.R134a", 0, nullptr, 1, "bench");
  if (!o) return state.SkipWithError("no CoolProp object");
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Korvella_VLEFluidObjectFunctions_density_phxi(kPressure, kGasEnthalpy[i], nullptr, o));
    i ^= 1;
  }
  Korvella_VLEFluid_destroyExternalObject(o);
}
BENCHMARK(BM_CoolPropBridge_onePhase_ph);

// The library's part of one state: the update and every read of the result.
void BM_CoolPropLibraryAlone_onePhase_ph(benchmark::State& state) {
  DataFolder folder;
  auto factory = folder.routine<AbstractState_factory_t>("AbstractState_factory");
  auto update = folder.routine<AbstractState_update_t>("AbstractState_update");
  auto keyed = folder.routine<AbstractState_keyed_output_t>("AbstractState_keyed_output");
  auto partial = folder.routine<AbstractState_first_partial_deriv_t>("AbstractState_first_partial_deriv");
  auto phase = folder.routine<AbstractState_phase_t>("AbstractState_phase");
  long code = 0;
  char message[256];
  const long h = factory("HEOS", "R134a", &code, message, sizeof message);
  const Numbers n;
  const long reads[] = {n.P, n.T, n.Dmass, n.Hmass, n.Smass, n.Cpmass, n.Cvmass,
                        n.isothermal_compressibility, n.isobaric_expansion_coefficient, n.speed_sound};
  int i = 0;
  for (auto _ : state) {
    update(h, n.HmassP, kGasEnthalpy[i], kPressure, &code, message, sizeof message);
    double sum = 0;
    for (long r : reads) sum += keyed(h, r, &code, message, sizeof message);
    sum += partial(h, n.Dmass, n.Hmass, n.P, &code, message, sizeof message);
    sum += partial(h, n.Dmass, n.P, n.Hmass, &code, message, sizeof message);
    sum += static_cast<double>(phase(h, &code, message, sizeof message));
    benchmark::DoNotOptimize(sum);
    i ^= 1;
  }
}
BENCHMARK(BM_CoolPropLibraryAlone_onePhase_ph);

}  // namespace
#endif
