// Fits the curve tables of the curve-array refrigerants to the library's own
// models and writes src/vlefluid/interpolation/generated/curve_array_<fluid>.cpp:
//   generate_curve_arrays <output folder> [TABLE ...]   (R744 R134a R1234yf R410A R407C R718)
// Fails (exit 1) when a fitted curve misses its samples by more than the
// bounds outside the near-critical isobars; the worst misses are printed.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "curve_array_generator.h"
#include "foundation/callback_functions.h"
#include "foundation/message.h"

namespace {
// Passes the library's printf-style messages to stderr, so that stdout carries only the fit
// report. It returns vfprintf's count, negative on an output error.
int printMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vfprintf(stderr, format, args);
  va_end(args);
  return n;
}
// Indexed by TableReport::quantity, so the order must follow the table numbering. It is not the
// field order of Tolerances, where kappa comes before nu.
const char* const kQuantity[] = {"T", "v", "s", "1/nu", "1/kappa", "1/lambda"};
// Indexed by TableReport::zone, the same zone as in fit[q * 4 + zone]: L2 of quantity 1 is entry 1
// * 4 + 3 = 7.
const char* const kZone[] = {"R1", "R2", "L1", "L2"};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder> [TABLE ...]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // With only the folder given, argc is 2 and both iterators are equal, so the list is empty and
  // every known fluid is generated.
  std::vector<std::string> names(argv + 2, argv + argc);
  if (names.empty())
    for (const auto& spec : curvearrays::fluidSpecs()) names.push_back(spec.table);
  CallbackFunctions* context = CallbackFunctions_construct();
  CallbackFunctions_setCallbackFunctions(context, printMessage, printMessage, nullptr, nullptr);
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE);
  // An unknown name, a failed generation or a missed bound sets this to 1 and the loop goes on; a
  // file that cannot be written ends the program at once.
  int status = 0;
  for (const std::string& name : names) {
    const curvearrays::FluidSpec* spec = curvearrays::findFluidSpec(name.c_str());
    if (!spec) {
      std::fprintf(stderr, "%s: unknown table set\n", name.c_str());
      status = 1;
      continue;
    }
    curvearrays::FluidTables tables;
    std::string why;
    // No isobar list is passed, so every isobar is fitted.
    if (!curvearrays::generateFluid(*spec, context, tables, &why)) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), why.c_str());
      status = 1;
      continue;
    }
    const curvearrays::FluidReport report = curvearrays::checkFluid(tables, curvearrays::Tolerances());
    std::printf("%s (%s)\n", spec->table, tables.sourceModels.c_str());
    for (const auto& t : report.tables)
      std::printf("  %-8s %s  worst %.3g (bound %.3g) at p=%.7g a=%.7g, failures %d; near p_c %.3g\n",
                  kQuantity[t.quantity], kZone[t.zone], t.worst, t.bound, t.worstPressure,
                  t.worstAt, t.failures, t.worstNearCritical);
    std::printf("  saturation rows between columns (below 0.95 p_c / above):");
    for (int r = 0; r < RT_SAT_ROWS; ++r)
      if (r != RT_SAT_SIGMA_LIQ && r != RT_SAT_SIGMA_VAP)
        std::printf(" %d: %.2g/%.2g", r, tables.satWorst[r], tables.satWorstNearCritical[r]);
    std::printf("\n");
    // Same order as the entries of midWorst, which differs from kQuantity: density, cp and eta
    // appear here.
    const char* const mid[] = {"T", "d", "s", "kappa", "cp", "eta", "lambda"};
    std::printf("  between isobars (beyond 0.95-1.2 p_c):");
    for (int k = 0; k < 7; ++k)
      std::printf(" %s %.2g (p %.4g h %.4g)", mid[k], tables.midWorst[k], tables.midWorstP[k],
                  tables.midWorstH[k]);
    std::printf("\n  between isobars (0.95-1.2 p_c):");
    for (int k = 0; k < 7; ++k) std::printf(" %s %.2g", mid[k], tables.midWorstNearCritical[k]);
    std::printf("\n  transport below the second liquid switch (tangent): eta %.2g lambda %.2g\n",
                tables.tangentWorst[0], tables.tangentWorst[1]);
    for (const std::string& note : tables.notes) std::printf("  note: %s\n", note.c_str());
    // A missed bound affects only the exit status; the source file is still written below.
    if (!report.ok) {
      std::fprintf(stderr, "%s: curves miss their samples beyond the bounds\n", name.c_str());
      status = 1;
    }
    const std::string path = folder + "/curve_array_" + spec->fileStem + ".cpp";
    // Written beside the target and renamed, so a failed open or close leaves the previous file as
    // it was.
    const std::string temporary = path + ".new";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
      return 1;
    }
    curvearrays::writeFluidSource(tables, out);
    // fclose flushes the buffer and can fail on a full disk; the short circuit then skips the
    // rename.
    if (std::fclose(out) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  // One context serves all fluids, so it is destroyed only after the loop.
  context->destroy(context);
  return status;
}
