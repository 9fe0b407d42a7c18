// Library-level entry points: version, data folder, medium-name counting and
// releasing process-wide memory.
#include <cstring>

#include "foundation/globals.h"
#include "foundation/model_map.h"
#include "korvella/library.h"
#include "vlefluid/core/vle_model_registry.h"

namespace {
constexpr const char* kRevision = "9392";
}

extern "C" {

KORVELLA_API const char* Korvella_version(void) { return _version_str; }

KORVELLA_API const char* Korvella_revision(void) { return kRevision; }

KORVELLA_API void Korvella_setDataPaths(const char** paths, int count) {
  Gb_setDataPaths(paths, count);
}

KORVELLA_API int Korvella_getDataPath(const char** path) {
  const char* found = Gb_getDataPath();
  if (!found) return -1;
  if (path) *path = found;
  return 0;
}

KORVELLA_API int Korvella_numMediumsInArray(const char* mediumNames) {
  if (!mediumNames || !*mediumNames) return 0;
  int count = 1;
  for (const char* c = mediumNames; *c; ++c)
    if (*c == '|' || *c == ';') ++count;
  return count;
}

KORVELLA_API void Korvella_freeAllMemory(void) {
  // Models may still read the globals while they are deleted.
  freeModelMap();
  freeMemoryGlobal();
  Korvella_CModelMap_destroy();
}
}
