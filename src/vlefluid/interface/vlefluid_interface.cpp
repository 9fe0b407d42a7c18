#include "vlefluid/interface/vlefluid_interface.h"

#include <cmath>

#include "foundation/external_object.h"
#include "foundation/message.h"

int Korvella_cacheHeaderIsValid(void* object, const char* functionName) {
  return Korvella_checkObject(object, KORVELLA_OBJECT_VLEFLUID, functionName);
}

namespace korvella::vle {

bool indexInRange(int n, int nc, CallbackFunctions* context, const char* functionName) {
  if (n >= 0 && n < nc) return true;
  KORVELLA_FATAL(context, functionName, -2, "Index %d is out of bounds {%d, ..., %d}", n, 0,
                 nc - 1);
  return false;
}

bool inputsUsable(const double* inputs, int count, const double* xi, bool xiUsed,
                  const VLEFluidMixtureCache* cache, CallbackFunctions* context,
                  const char* functionName, int instanceId) {
  for (int i = 0; i < count; ++i) {
    if (std::isfinite(inputs[i])) continue;
    KORVELLA_ERROR(context, functionName, instanceId,
                   "Input value %d is not a finite number (%g); nothing was computed.\n", i + 1,
                   inputs[i]);
    return false;
  }
  if (!xiUsed || !cache || cache->nc < 2) return true;
  if (!xi) {
    KORVELLA_ERROR(context, functionName, instanceId,
                   "The medium has %d components, but no mass fractions were given.\n",
                   cache->nc);
    return false;
  }
  for (int i = 0; i < cache->nc - 1; ++i) {
    if (std::isfinite(xi[i])) continue;
    KORVELLA_ERROR(context, functionName, instanceId,
                   "Mass fraction %d is not a finite number (%g); nothing was computed.\n", i,
                   xi[i]);
    return false;
  }
  return true;
}

double hostValue(double value, CallbackFunctions* context, const char* functionName,
                 int instanceId) {
  if (value != KORVELLA_NOT_COMPUTED) return value;
  KORVELLA_ERROR(context, functionName, instanceId,
                 "The medium does not compute this value for the given inputs.\n");
  return KORVELLA_INVALID;
}

void reportException(CallbackFunctions* context, const char* functionName, int instanceId,
                     const char* what) {
  KORVELLA_ERROR(context, functionName, instanceId, "The computation was stopped: %s\n",
                 what ? what : "");
}

}  // namespace korvella::vle
