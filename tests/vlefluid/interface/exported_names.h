// The exported VLE fluid functions outside the two single-value tables, by
// group. A group that gains functions adds its names here; the symbol test
// then expects them in the library and in the public header.
#pragma once

#include <string>
#include <vector>

namespace korvella::test {

inline std::vector<std::string> vleFluidEntryNames() {
  return {
      // Object life cycle, validity tests, information, model mutex.
      "Korvella_VLEFluid_createExternalObject",
      "Korvella_VLEFluid_createExternalObject_errorInterface",
      "Korvella_VLEFluid_createExternalObject_callbackFunctions",
      "Korvella_VLEFluid_destroyExternalObject",
      "Korvella_VLEFluid_destroyExternalObject_callbackFunctions",
      "Korvella_VLEFluid_isValid_getInfo_errorInterface",
      "Korvella_VLEFluid_isValid_getInfo",
      "Korvella_VLEFluid_isValid",
      "Korvella_VLEFluid_isValid_noError",
      "Korvella_getVLEFluidInformation_pointer",
      "Korvella_getVLEFluidInformation_name",
      "Korvella_VLEFluid_useModelMutex",
      // Object counters.
      "Korvella_VLEFluid_getPerformanceCounter_n",
      // By-name validity test.
      "Korvella_VLEFluidFunctions_isValid_nc",
      // Extra interfaces.
      "Korvella_VLEFluid_getClosestMedium_dpT",
  };
}

}  // namespace korvella::test
