// The spline tables compiled into the library. Each exported table source
// redefines KORVELLA_SMI_REGISTERMEDIUMS so that the macro left by the last one
// registers all of them in the order they are included.
#include <cstdlib>
#include <mutex>

#include "vlefluid/interpolation/spline_table_registry.h"

#define KORVELLA_SMI_REGISTERMEDIUMS

// An exported table initialises the record's fields up to its saturation
// splines only; its constructor function fills the cell tables at run time.
// The export format is fixed, so the omission is accepted here alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "vlefluid/interpolation/generated/compiled_spline_tables_list.h"
#pragma GCC diagnostic pop

// The registration writes into fixed arrays without a bound check of its own.
static_assert(KORVELLA_SMI_COMPILED_TABLE_COUNT <= KORVELLA_SMI_MAX_TABLES,
              "more compiled-in spline tables than the registry holds");

void Korvella_SMI_registerCompiledTables(void) {
  static std::once_flag once;
  std::call_once(once, [] { KORVELLA_SMI_REGISTERMEDIUMS });
}
