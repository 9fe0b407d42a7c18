// Feeds arbitrary bytes to the mixture-table reader as a table file. A file
// it accepts must be usable: the saturation lines, bubble and dew points and
// flashes evaluate on it without touching memory outside the tables.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vlefluid/core/spline_mixture_model.h"

namespace {
const std::string& scratchFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/korvella_mixture_table_fuzz_XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    return std::string(pattern);
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  Korvella::SplineMixtureModel model(nullptr, nullptr);
  double criticalPressures[2] = {2.2e7, 1.1e7};
  model.pCritical = criticalPressures;
  if (model.loadData(path, nullptr, true)) {
    const double p0 = model.pressureLevels[0], p1 = model.pressureLevels[model.nPressureLevels - 1];
    for (double p : {p0, 0.5 * (p0 + p1), p1}) {
      for (double w : {0.0, 0.3, 1.0}) {
        const double xi[2] = {w, 1 - w};
        double dl, dv, other[2], q, xl[2], xv[2], hl, hv, sl, sv, d1, d2, d3;
        const double T = model.TernowscherTBubble_pxi(p, xi, &dl, &dv, other, nullptr);
        model.TernowscherTDew_pxi(p, xi, &dl, &dv, other, nullptr);
        model.TernowscherFlash(p, T, xi, &q, xl, xv, &dl, &dv, &hl, &hv, &sl, &sv, &d1, &d2, &d3);
        model.TernowscherFlashMixing(p, T, xi, false, &q, &hl, &hv);
      }
    }
  }
  model.pCritical = nullptr;
  return 0;
}
