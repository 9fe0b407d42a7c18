/*
 * Picks a property library's folder from the medium's options or the global data path, and keeps
 * one fallback context per thread as its only state.
 */
#include "vlefluid/external/bridge_common.h"

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"

namespace Korvella::Bridge {

std::string libraryFolder(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                          const char* subfolder, bool* noDataPath) {
  *noDataPath = false;
  const char* path =
      info->getStringParameter(info, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS, "PATH", 0, context);
  // An empty PATH counts as absent; a given one is returned unchanged, without subfolder.
  if (path && *path) return path;
  const char* dataPath = Gb_getDataPath();
  if (!dataPath) {
    *noDataPath = true;
    return "";
  }
  return std::string(dataPath) + "/" + subfolder;
}

CallbackFunctions* contextOrThreadDefault(CallbackFunctions* context) {
  if (context) return context;
  // Initialized on the thread's first null call, then reused, so enterModel and leaveModel without
  // a context share the same lock bookkeeping.
  thread_local CallbackFunctions fallback = [] {
    CallbackFunctions c;
    CallbackFunctions_initialize(&c);
    return c;
  }();
  return &fallback;
}

}  // namespace Korvella::Bridge
