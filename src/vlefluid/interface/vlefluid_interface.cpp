/*
 * Screens the arguments and results of the exported fluid functions and words the messages for
 * what is refused. The checks return true without a message for good input; a refusal is reported
 * through the host's callbacks and returned as false, so the caller decides what to hand back. The
 * file holds no state of its own.
 */
#include "vlefluid/interface/vlefluid_interface.h"

#include <cmath>

#include "foundation/external_object.h"
#include "foundation/input_rule.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/core/vlefluid_model.h"

int Korvella_cacheHeaderIsValid(void* object, const char* functionName) {
  return Korvella_checkObject(object, KORVELLA_OBJECT_VLEFLUID, functionName);
}

namespace korvella::vle {

bool indexInRange(int n, int nc, CallbackFunctions* context, const char* functionName) {
  // Valid indices end at nc - 1: with nc = 2, index 2 is refused with the range {0, ..., 1}, and
  // nc = 0 refuses every index.
  if (n >= 0 && n < nc) return true;
  KORVELLA_FATAL(context, functionName, -2, "Index %d is out of bounds {%d, ..., %d}", n, 0,
                 nc - 1);
  return false;
}

bool inputsUsable(const char* letters, const double* inputs, int count, const double* xi, bool xiUsed,
                  int nc, CallbackFunctions* context, const char* functionName, int instanceId,
                  const char* medium) {
  if (inputsAccepted(letters, inputs, count, xi, xiUsed, nc)) return true;
  const korvella::input::Reporter where{context, functionName, instanceId, medium};
  // This second, reporting pass runs only after the inline test has refused, and && skips the
  // fractions once a lettered value has failed.
  return korvella::input::checkLetteredValues(where, letters, inputs, count) &&
         (!xiUsed || korvella::input::checkLeadingFractions(where, xi, nc - 1));
}

const char* mediumNameOf(const VLEFluidMixtureCache* cache) {
  const Korvella::VLEFluidModel* model = cache ? cache->vleFluidModel : nullptr;
  return model && model->mediumInformation ? model->mediumInformation->completeMediumName : nullptr;
}

double reportNotComputed(CallbackFunctions* context, const char* functionName, int instanceId) {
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
