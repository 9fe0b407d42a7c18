// Feeds arbitrary bytes to the reader of REFPROP mixture files (.MIX), whose
// names and fractions become medium-name components and compositions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vlefluid/external/refprop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Korvella::Refprop::MixFile mix;
  std::string why;
  const bool accepted =
      Korvella::Refprop::parseMixFile(reinterpret_cast<const char*>(data), size, mix, &why);
  if (!accepted) return 0;
  // What an accepted file promises its caller.
  if (mix.files.empty() || mix.files.size() > 20 || mix.files.size() != mix.moleFractions.size())
    std::abort();
  for (double x : mix.moleFractions)
    if (!std::isfinite(x) || x < 0) std::abort();
  for (const std::string& name : mix.files)
    if (name.empty() || name.size() > 255 || name.find('/') != std::string::npos ||
        name.find("..") != std::string::npos)
      std::abort();
  return 0;
}
