// Feeds arbitrary table files to the interpolation models as a host loads
// them, by medium name through the VLE registry: the first byte chooses the
// spline, bicubic or linear model, the rest is the file. Whatever a model
// accepts is prepared as after any load (splines, indices, saturation lines,
// the critical point) and asked for states inside and around its grid.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"

namespace {

const std::string& tableFile() {
  static const std::string file = korvella::fuzz::temporaryFolder() + "/table.dat";
  return file;
}

constexpr const char* kModels[] = {"LOADSPLINE", "LOADBICUBICSPLINE", "LOADLINEAR"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Korvella_freeAllMemory below resets the mask with the other settings.
  korvella::fuzz::silenceMessages();
  FILE* f = std::fopen(tableFile().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  const std::string name = std::string("INTERPOLATION.") + kModels[data[0] % 3] + "(FILENAME=\"" + tableFile() + "\")";
  void* object = Korvella_VLEFluid_createExternalObject(name.c_str(), 1, nullptr, 1, "fuzz");
  if (object) {
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, object);
    Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(nullptr, object);
    for (double p : {1e3, 2e5, 1e6, 0.9 * pc, 3e7}) {
      const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, object);
      const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, object);
      for (double h : {hl - 1e4, 0.5 * (hl + hv), hv + 1e4, 1e5, 4e5}) {
        double d, s, T;
        Korvella_VLEFluid_properties_phxi(p, h, nullptr, object, &d, &s, &T);
        Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi(p, h, nullptr, object);
        Korvella_VLEFluidObjectFunctions_specificEnthalpy_psxi(p, s, nullptr, object);
      }
      Korvella_VLEFluidObjectFunctions_density_pTxi(p, 300, nullptr, object);
      Korvella_VLEFluidObjectFunctions_dewTemperature_pxi(p, nullptr, object);
    }
    Korvella_VLEFluid_destroyExternalObject(object);
  }
  // The model of a loaded file is kept under its name; the next input is
  // another file under the same name.
  Korvella_freeAllMemory();
  return 0;
}
