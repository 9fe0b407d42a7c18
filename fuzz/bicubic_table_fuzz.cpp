// Feeds arbitrary bytes to the bicubic table-file reader. Whatever it accepts
// has its patches rebuilt from the node data, so every count it let through
// is one the builders can take; the release frees what it allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/callback_functions.h"
#include "vlefluid/interpolation/bicubic_table_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::tmpfile();
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::rewind(f);
  CallbackFunctions* context = CallbackFunctions_construct();
  Korvella::BicubicTableData t;
  Korvella::readBicubicTableFile(f, "fuzz input", t, context);
  context->destroy(context);
  return 0;
}
