// What the bridges to outside property libraries share: the folder a
// library is looked for in, and a context for lock bookkeeping when a call
// arrives without one.
#pragma once

#include <string>

#include "foundation/callback_functions.h"

struct Korvella_CMediumMixtureInformation;

namespace Korvella::Bridge {

// The medium option PATH when given, else <data folder>/<subfolder>;
// noDataPath is set (and "" returned) when there is neither.
std::string libraryFolder(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                          const char* subfolder, bool* noDataPath);

// The context itself, or one per thread for calls that arrive without one.
CallbackFunctions* contextOrThreadDefault(CallbackFunctions* context);

}  // namespace Korvella::Bridge
