// Feeds arbitrary bytes to the saturation-table cache-file reader. A file it
// accepts must be usable: the splines are fitted and saturation states at
// temperatures and pressures across the table evaluate without touching
// memory outside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vlefluid/helmholtz/saturation_table.h"

using Korvella::Helmholtz::SplineInterpolationForSaturationProperties;
using Korvella::Helmholtz::StatePointData;

// The reader stamps nothing from these, but its file module names them.
extern "C" const char* Korvella_version(void) { return "fuzz"; }
extern "C" const char* Korvella_revision(void) { return "0"; }

namespace {

const std::string& scratchFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/korvella_saturation_table_fuzz_XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    return std::string(pattern);
  }();
  return path;
}

// A table without a fluid behind it: only the stored rows are read.
class StoredTable : public SplineInterpolationForSaturationProperties {
 public:
  StoredTable() : SplineInterpolationForSaturationProperties(374.0, 273.16, 322.0, 2.2e7) {}
  void getOnePhaseState_dT(double, double, double* p, double* h, double* s, double* cp, double* beta,
                           double* kappa) override {
    for (double* v : {p, h, s, cp, beta, kappa})
      if (v) *v = -1;
  }
  void getOnePhaseTransportProperties_dT(double, double, StatePointData*) override {}
  int CalculateSaturationProperties(double, StatePointData*, StatePointData*, CallbackFunctions*) override {
    return 1;
  }
  void ReferenceState(int, double, double, double, double, VLEFluidMixtureCache*) override {}
  // As the fluid's own table completes a loaded file.
  bool load(const std::string& path) {
    if (!LoadFromPath(path)) return false;
    completeStatesFromTable();
    return PrepareSaturationSplines();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  StoredTable table;
  if (table.load(path)) {
    const int n = table.DimArraySaturation;
    StatePointData bubble, dew;
    for (int row : {0, n / 2, n - 1}) {
      for (double scale : {0.9, 1.0, 1.1}) {
        table.SetSaturationProperties_T(scale * table.column(0, row), &bubble, &dew, nullptr);
        table.SetSaturationProperties_p(scale * table.column(1, row), &bubble, &dew, nullptr);
      }
    }
  }
  return 0;
}
