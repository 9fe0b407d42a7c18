// Feeds arbitrary bytes to the linear table-file reader. Whatever it accepts
// is walked node by node, rows of every side and inverse table, so that each
// count it let through matches the memory behind it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/callback_functions.h"
#include "vlefluid/interpolation/linear_table_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::tmpfile();
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::rewind(f);
  CallbackFunctions* context = CallbackFunctions_construct();
  Korvella::LinearTableData t;
  const bool accepted = Korvella::readLinearTableFile(f, "fuzz input", t, context);
  context->destroy(context);
  if (!accepted) return 0;
  volatile double sum = 0;
  for (int i = 0; i < t.nRow; ++i) {
    for (int k = 0; k < 9; ++k) {
      for (int j = 0; j < t.nRColumn; ++j) sum = sum + t.tableR[k][i][j];
      for (int j = 0; j < t.nLColumn; ++j) sum = sum + t.tableL[k][i][j];
    }
    for (int j = 0; j < t.nRsColumn; ++j) sum = sum + t.hsR[i][j];
    for (int j = 0; j < t.nLsColumn; ++j) sum = sum + t.hsL[i][j];
    for (int j = 0; j < t.nRTColumn; ++j) sum = sum + t.hTR[i][j];
    for (int j = 0; j < t.nLTColumn; ++j) sum = sum + t.hTL[i][j];
    sum = sum + t.sigmaL[i] + t.sigmaR[i] + t.pressureKnots[i];
  }
  for (double x : t.TPathBubble) sum = sum + x;
  return 0;
}
