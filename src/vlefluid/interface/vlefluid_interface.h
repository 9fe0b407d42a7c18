// What the exported VLE fluid functions share: the object check, the model
// lookup of by-name calls and the checks of host inputs.
#pragma once

#include <cmath>

#include "foundation/callback_functions.h"
#include "foundation/input_rule.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"

namespace Korvella {
class VLEFluidModel;
}

// 1 when object is a live VLE object. NULL gives 0 silently; a destroyed or
// foreign pointer gives 0 and the invalid-pointer message naming
// functionName.
int Korvella_cacheHeaderIsValid(void* object, const char* functionName);

// The shared model of a by-name call, or NULL (reported by the registry, or
// the length message when xi is given with nc >= 2 that differs from the
// medium). The caller holds lock_vle through context.
Korvella::VLEFluidModel* Korvella_getVLEFluidModelForFunctions(const char* mediumName,
                                                              const double* xi, int nc,
                                                              CallbackFunctions* context);

namespace korvella::vle {

// False after the fatal index message (when enabled): n outside 0..nc-1.
bool indexInRange(int n, int nc, CallbackFunctions* context, const char* functionName);

// Whether the inputs pass the input rule (letters name the inputs'
// quantities as a function suffix does, "phxi": p > 0, h finite) and so do
// the nc-1 mass fractions of a mixture; xiUsed is false for functions that
// take no composition; nc below 2 reads none. Inline: every call passes here.
inline bool inputsAccepted(const char* letters, const double* inputs, int count, const double* xi,
                           bool xiUsed, int nc) {
  return korvella::input::letteredValuesAccepted(letters, inputs, count) &&
         (!xiUsed || nc < 2 || (xi && korvella::input::leadingFractionsAccepted(xi, nc - 1)));
}

// False after an error message when inputsAccepted is false; medium names the
// medium in the message.
bool inputsUsable(const char* letters, const double* inputs, int count, const double* xi, bool xiUsed,
                  int nc, CallbackFunctions* context, const char* functionName, int instanceId,
                  const char* medium);

// The name of an object's medium, for messages.
const char* mediumNameOf(const VLEFluidMixtureCache* cache);

// The value handed to the host: a value the model never computed (its
// marker -1e300), NaN, an infinity or a magnitude no property reaches in SI
// units (a record never written, a division by a zero conductivity) becomes
// -1 with an error message, so no internal marker or non-number reaches a
// host.
double reportNotComputed(CallbackFunctions* context, const char* functionName, int instanceId);
inline double hostValue(double value, CallbackFunctions* context, const char* functionName,
                        int instanceId) {
  return std::fabs(value) < 1e290 ? value : reportNotComputed(context, functionName, instanceId);
}
// The same for a value of an object. An object made without the saturation
// work (flag 8) never has the values that work gives: it says so once, not at
// every call of a host's loop.
inline double hostValue(double value, VLEFluidMixtureCache* cache, const char* functionName) {
  if (std::fabs(value) < 1e290) return value;
  if (!cache->skipVLE)
    return reportNotComputed(cache->callbackFunctions, functionName, cache->mediumPointerID);
  VLEFluidMixtureCache_reportLack(cache, KORVELLA_LACK_SATURATION_WORK, functionName);
  return KORVELLA_INVALID;
}

// Reports an exception stopped at the boundary.
void reportException(CallbackFunctions* context, const char* functionName, int instanceId,
                     const char* what);

}  // namespace korvella::vle
