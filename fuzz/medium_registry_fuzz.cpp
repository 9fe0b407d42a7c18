// Feeds arbitrary medium names to the real model registries of every family:
// the VLE registry with all its model classes (Helmholtz, cubic, interpolation
// tables built and saved in a temporary data folder, curve arrays, mixtures,
// solutions, sorption pairs), the gas and liquid factories of the C model map
// and the real-mixture model. A name a family accepts makes an object that
// answers a few states, so the models built from fuzzed options are used too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "fuzz_support.h"
#include "korvella/korvella.h"
#include "vlefluid/core/vle_model_registry.h"

namespace {

// The temporary data folder: the water-ammonia table the mixtures read, and
// room for the tables and caches the models write.
const std::string& dataFolder() {
  static const std::string folder = [] {
    const std::string path = korvella::fuzz::temporaryFolder();
    std::error_code ignored;
    std::filesystem::copy_file(KORVELLA_FUZZ_DATA "/AmWa.dat", path + "/AmWa.dat", ignored);
    return path;
  }();
  return folder;
}

void useDataFolder() {
  const char* paths[1] = {dataFolder().c_str()};
  Korvella_setDataPaths(paths, 1);
}

// Everything the models wrote, the water-ammonia table aside.
void clearDataFolder() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dataFolder(), ignored))
    if (entry.path().filename() != "AmWa.dat") std::filesystem::remove_all(entry.path(), ignored);
}

// At exit: the models a run leaves in the registries, which the library's
// statics drop without freeing them, and the folder.
void releaseAll() {
  Korvella_freeAllMemory();
  std::error_code ignored;
  std::filesystem::remove_all(dataFolder(), ignored);
}

// Options whose work grows without bound by design (table grids, fits, a
// test model's sleep) are kept small, so one input stays within the
// fuzzer's time limit; every other option passes as the host wrote it.
constexpr double kLargestCount = 12;

bool largeWork(const char* key, const Korvella_CMapItem& item) {
  if (std::strncmp(key, "OPTIMIZE_", 9) == 0 || std::strncmp(key, "REBUILD_", 8) == 0 ||
      std::strncmp(key, "CONSTRUCTORWAIT", 15) == 0)
    return true;
  if (item.dataType == TCDT_double && std::strncmp(key, "NSTEP", 5) == 0)
    return !(std::fabs(*static_cast<const double*>(item.dataPointer)) <= kLargestCount);
  if (item.dataType == TCDT_doubleVector) {
    const Korvella_CDataChunk* chunk = static_cast<const Korvella_CDataChunk*>(item.dataPointer);
    const size_t n = chunk->size / sizeof(double);
    const double* values = reinterpret_cast<const double*>(chunk->data);
    for (size_t i = 2; i < n; i += 3)
      if (!(std::fabs(values[i]) <= kLargestCount)) return true;
  }
  return false;
}

// A medium named inside an option (the source of a table) is looked at too.
bool boundedWork(const std::string& name, int depth = 0) {
  if (depth > 3) return false;
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(name.c_str(), &context);
  bool bounded = true;
  if (info && info->processParameters(info, &context)) {
    const size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
    for (size_t i = 0; i < count && bounded; ++i) {
      const Korvella_CMap* map = info->get(info, i)->parsedParameters;
      for (size_t k = 0; map && k < map->length && bounded; ++k) {
        const Korvella_CMapItem& item = map->items[k];
        if (largeWork(item.key, item)) bounded = false;
        if (item.dataType == TCDT_string && std::strcmp(item.key, "MEDIUMNAME") == 0) {
          std::string source = static_cast<const char*>(item.dataPointer);
          for (char& c : source)
            if (c == ';') c = '|';
          bounded = boundedWork(source, depth + 1);
        }
      }
    }
  }
  Korvella_CMediumMixtureInformation_destroy(info);
  return bounded;
}

void vleFluid(const char* name) {
  int nc = 0;
  double xi[20];
  for (double& x : xi) x = 0.5;
  if (Korvella_VLEFluid_isValid_getInfo(name, &nc, xi, 1) != 1) return;
  if (nc < 1 || nc > 20) nc = 1;
  // A mixture whose composition the host leaves out is refused.
  if (nc > 1) Korvella_VLEFluid_destroyExternalObject(Korvella_VLEFluid_createExternalObject(name, 1, nullptr, 1, "fuzz"));
  void* object = Korvella_VLEFluid_createExternalObject(name, 1, xi, nc, "fuzz");
  if (!object) return;
  const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(xi, object);
  const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(xi, object);
  Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 300, xi, object);
  if (Tc > 0 && pc > 0) {
    const double h = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(0.5 * pc, xi, object);
    Korvella_VLEFluidObjectFunctions_temperature_phxi(0.5 * pc, h - 1e4, xi, object);
    Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi(0.5 * pc, 1.1 * Tc, xi, object);
  }
  Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(300, xi, object);
  Korvella_VLEFluid_destroyExternalObject(object);
}

void gas(const char* name) {
  for (int condensing : {0, 1}) {
    int nc = 0;
    if (Korvella_Gas_isValid(name, condensing, &nc) != 1) continue;
    void* object = Korvella_Gas_createExternalObject(name, 1, nullptr, 1, condensing, "fuzz");
    if (!object) continue;
    Korvella_GasObjectFunctions_density_pTxi(1e5, 300, nullptr, object);
    Korvella_GasObjectFunctions_dynamicViscosity_pTxi(1e5, 400, nullptr, object);
    Korvella_Gas_destroyExternalObject(object);
  }
}

void liquid(const char* name) {
  int nc = 0;
  double xi[20];
  for (double& x : xi) x = 0.3;
  if (Korvella_Liquid_isValid_getInfo(name, &nc, nullptr, 0) != 1) return;
  if (nc < 1 || nc > 20) nc = 1;
  void* object = Korvella_Liquid_createExternalObject(name, 1, nc > 1 ? xi : nullptr, nc, "fuzz");
  if (!object) return;
  const double* composition = nc > 1 ? xi : nullptr;
  const double T = 0.5 * (Korvella_Liquid_minimalTemperature_xi_(composition, object) +
                          Korvella_Liquid_maximalTemperature_xi_(composition, object));
  Korvella_LiquidObjectFunctions_density_Txi(T, composition, object);
  Korvella_LiquidObjectFunctions_dynamicViscosity_Txi(300, composition, object);
  Korvella_Liquid_destroyExternalObject(object);
}

void realMixture(const char* name) {
  if (Korvella_RealMixture_isMediumValid(name, 0) != 1) return;
  const double xa[2] = {0.01, 0.99};
  void* object = Korvella_RealMixture_createExternalObject(name, 2, 0, xa, KORVELLA_REALMIXTURE_MASS_FRACTIONS,
                                                           "fuzz", 0);
  if (!object) return;
  const int ids[2] = {KORVELLA_REALMIXTURE_DENSITY, KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY};
  double values[2];
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object, 0, 1e5, 300, 2, ids, values);
  Korvella_RealMixture_destroyExternalObject(object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    useDataFolder();
    // The first release makes every static it touches, so their destructors
    // run after the handler registered next.
    Korvella_freeAllMemory();
    useDataFolder();
    std::atexit(releaseAll);
    return true;
  }();
  (void)initialised;
  const std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  // A file option holding a path writes or reads where it points (a table
  // saved under FILENAME="/..."); without a separator every file the models
  // touch lies in the temporary data folder. The parser's own target covers
  // names with these characters.
  if (name.find_first_of("/\\") != std::string::npos) return 0;
  if (!boundedWork(name)) return 0;
  // A name's VERBOSELEVEL changes the mask, so it is set for each input.
  korvella::fuzz::silenceMessages();
  vleFluid(name.c_str());
  gas(name.c_str());
  liquid(name.c_str());
  realMixture(name.c_str());
  // Models are kept per name; a long run would otherwise keep thousands.
  static int inputs = 0;
  if (++inputs % 64 == 0 || Korvella::ModelMap::size() > 32) {
    Korvella_freeAllMemory();
    clearDataFolder();
    useDataFolder();
  }
  return 0;
}
