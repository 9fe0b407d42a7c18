// Feeds arbitrary bytes to the coefficient-file reader. Whatever it accepts
// must have a JSON form again, and that form must read back to a record that
// writes the same text (the first write settles codes the reader maps).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vlefluid/helmholtz/helmholtz_json.h"

using namespace Korvella::Helmholtz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HelmholtzCoefficients record{};
  std::string why;
  const bool accepted = readCoefficientsFromJSONText(reinterpret_cast<const char*>(data), size, record, &why);
  if (accepted) {
    std::string first, second;
    if (!coefficientsToJSONText(record, first, &why)) std::abort();
    HelmholtzCoefficients again{};
    if (!readCoefficientsFromJSONText(first.data(), first.size(), again, &why)) std::abort();
    if (!coefficientsToJSONText(again, second, &why) || second != first) std::abort();
    freeDynamicMemoryOfHelmholtzCoefficients(&again);
  } else if (record.numberOfEOS != 0 || record.Ancillaries == nullptr || record.TransportProperties == nullptr) {
    std::abort();
  }
  freeDynamicMemoryOfHelmholtzCoefficients(&record);
  return 0;
}
