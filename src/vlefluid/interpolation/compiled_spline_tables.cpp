// The spline tables compiled into the library. Each exported table source
// redefines KORVELLA_SMI_REGISTERMEDIUMS so that the macro left by the last one
// registers all of them in the order they are included.
#include <cstdlib>
#include <mutex>

#include "vlefluid/interpolation/spline_table_registry.h"

#define KORVELLA_SMI_REGISTERMEDIUMS

void Korvella_SMI_registerCompiledTables(void) {
  static std::once_flag once;
  std::call_once(once, [] { KORVELLA_SMI_REGISTERMEDIUMS });
}
