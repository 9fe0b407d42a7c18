// Gas external objects: life cycle, validity tests of medium names and the
// information record.
#include <cstdlib>

#include "foundation/external_object.h"
#include "foundation/globals.h"
#include "foundation/input_rule.h"
#include "foundation/message.h"
#include "foundation/model_map.h"
#include "gas/interface/gas_interface.h"
#include "korvella/gas.h"

namespace {

// Creation failures are reported under this one name, also when the generic creator or the plain
// create function was the way in.
constexpr const char* kCreate = "Korvella_Gas_createExternalObject_errorInterface";

// Handed to the quarantine as the way to free a block. It frees the memory alone, since the
// contents are released before the block is handed over.
void releaseBlock(void* object) { std::free(object); }

// Starts from the empty record, so a null model or one without getInfoStruct yields that record
// and no error.
KorvellaGasInformation informationOf(GM_GasMixtureModel* model) {
  KorvellaGasInformation info = GasInfoStruct_empty();
  if (model && model->getInfoStruct) model->getInfoStruct(&info, model);
  return info;
}

// Common path of the validity functions. Any exception becomes the answer 0, so callers can clear
// their context afterwards without a guard of their own.
int isValid(const char* mediumName, int condensingIndex, int* nc, double* xiDefault, CallbackFunctions* context) {
  try {
    Gb_initialize();
    GasModelFactory_register();
    return Korvella_CModelMap_Gas_isValid_getInfo(mediumName, condensingIndex, nc, xiDefault, 1, context);
  } catch (...) {
    return 0;
  }
}

}  // namespace

// Only the first nc-1 fractions are checked, the last being what remains, so a single component
// has nothing to check. The check is also skipped when nc does not fit the medium name, which
// leaves that case to the model lookup.
void* Korvella_Gas_createExternalObject_callbackFunctions(const char* mediumName, int flags, const double* xi, int nc,
                                                          int condensingIndex, CallbackFunctions* context) {
  try {
    GasModelFactory_register();
    // Declared at this level because context may point into it until the function returns. The
    // object reports through a copy, so it does not depend on this one afterwards.
    korvella::StackContext fallback;
    if (!context) context = fallback;
    // A refused composition builds no model and makes no object.
    if (xi && nc >= 2 && korvella::input::countFitsName(mediumName, nc) &&
        !korvella::input::checkLeadingFractions({context, kCreate, -2, mediumName}, xi, nc - 1))
      return nullptr;
    GM_GasMixtureModel* model = getGasModel(mediumName, flags, xi, nc, condensingIndex, context);
    if (!model) {
      KORVELLA_FATAL(context, kCreate, -2, "Could not create model for \"%s\".\n", mediumName ? mediumName : "");
      return nullptr;
    }
    // Construction, the new ID and the hold on the model happen under one lock, which is given
    // back on leaving the block.
    korvella::ContextLock lock(context, KORVELLA_MUTEX_lock_gas);
    GasCache* cache = GasCache_construct(nc, model, context);
    if (cache) {
      inc_mediumPointer_ID();
      // Bit 0 of the flags switches the transport step on: 7 gives 1, 6 gives 0.
      cache->computeTransportProperties = static_cast<char>(flags & 1);
      // Paired with the release in Korvella_Gas_destroyExternalObject; one without the other
      // unbalances the count of objects on the model.
      Korvella_CModelMap_holdModel(model);
    }
    return cache;
  } catch (...) {
    return nullptr;
  }
}

extern "C" {

KORVELLA_API void* Korvella_Gas_createExternalObject_errorInterface(
    const char* mediumName, int flags, const double* xi, int nc, int condensingIndex, const char* instanceName,
    TPrintFormatMessageFunction formatMessageFunction, TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData) {
  try {
    CallbackFunctions* context = CallbackFunctions_constructForHost(formatMessageFunction, formatErrorFunction,
                                                                    customMessageFunction, messageUserData,
                                                                    instanceName);
    if (!context) return nullptr;
    auto* cache = static_cast<GasCache*>(
        Korvella_Gas_createExternalObject_callbackFunctions(mediumName, flags, xi, nc, condensingIndex, context));
    // No object has taken the context over yet, so it has to be destroyed here or it would leak.
    if (!cache) {
      context->destroy(context);
      return nullptr;
    }
    // The object keeps the host's context itself rather than its copy.
    CallbackFunctions* copy = cache->header.callbackFunctions;
    // The copy goes before its pointer is overwritten, and only if the object owns it.
    if (copy && cache->header.ownsCallbackFunctions) copy->destroy(copy);
    cache->header.callbackFunctions = context;
    // Marks the host's context as the object's own, so this function must not destroy it from here
    // on.
    cache->header.ownsCallbackFunctions = 1;
    return cache;
  } catch (...) {
    return nullptr;
  }
}

KORVELLA_API void* Korvella_Gas_createExternalObject(const char* mediumName, int flags, const double* xi, int nc,
                                                     int condensingIndex, const char* instanceName) {
  // Creation without host callbacks: the four null arguments stand for the three message functions
  // and their user data.
  Gb_initialize();
  return Korvella_Gas_createExternalObject_errorInterface(mediumName, flags, xi, nc, condensingIndex, instanceName,
                                                          nullptr, nullptr, nullptr, nullptr);
}

KORVELLA_API void Korvella_Gas_destroyExternalObject(void* object) {
  try {
    // The block stays readable in the quarantine, so a later call with the
    // pointer is reported as a deleted instance.
    GasCache* cache = Korvella_Gas_checkedObject(object, "Korvella_Gas_destroyExternalObject");
    if (!cache) return;
    // The model is read first because the contents of the cache are released next. The hold is
    // given up after that, and the block goes into quarantine last.
    GM_GasMixtureModel* model = cache->model;
    GasCache_releaseContents(cache);
    Korvella_CModelMap_releaseModel(model);
    Korvella_quarantineObject(KORVELLA_OBJECT_GAS, cache, releaseBlock);
  } catch (...) {
  }
}

KORVELLA_API int Korvella_Gas_isValid(const char* mediumName, int condensingIndex, int* nc) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  // The null argument means that no default composition is asked for.
  const int valid = isValid(mediumName, condensingIndex, nc, nullptr, &context);
  CallbackFunctions_clear(&context);
  return valid;
}

// Same path and same answer as Korvella_Gas_isValid, its context included.
KORVELLA_API int Korvella_Gas_isValid_noError(const char* mediumName, int condensingIndex, int* nc) {
  return Korvella_Gas_isValid(mediumName, condensingIndex, nc);
}

KORVELLA_API int Korvella_Gas_isValid_getInfo(const char* mediumName, int condensingIndex, int* nc,
                                              double* xiDefault) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  const int valid = isValid(mediumName, condensingIndex, nc, xiDefault, &context);
  CallbackFunctions_clear(&context);
  return valid;
}

KORVELLA_API int Korvella_Gas_isValid_getInfo_errorInterface(
    const char* mediumName, int condensingIndex, int* nc, double* xiDefault, int /*unused*/,
    TPrintFormatMessageFunction formatMessageFunction, TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  // The host's functions are set after the initialization, which prepares the context they are
  // stored in.
  CallbackFunctions_setCallbackFunctions(&context, formatMessageFunction, formatErrorFunction, customMessageFunction,
                                         messageUserData);
  const int valid = isValid(mediumName, condensingIndex, nc, xiDefault, &context);
  CallbackFunctions_clear(&context);
  return valid;
}

KORVELLA_API KorvellaGasInformation Korvella_getGasInformation_pointer(void* object) {
  try {
    // A null, foreign or destroyed pointer gives no cache and so ends in the empty record.
    GasCache* cache = Korvella_Gas_checkedObject(object, "Korvella_getGasInformation_pointer");
    return informationOf(cache ? cache->model : nullptr);
  } catch (...) {
    return GasInfoStruct_empty();
  }
}

KORVELLA_API KorvellaGasInformation Korvella_getGasInformation_name(const char* mediumName) {
  try {
    GasModelFactory_register();
    CallbackFunctions context;
    CallbackFunctions_initialize(&context);
    // Looks the model up without a composition and makes no object, so no hold is taken. The local
    // context can be cleared before the record is filled, as informationOf needs only the model.
    GM_GasMixtureModel* model = getGasModel(mediumName, 7, nullptr, 1, 0, &context);
    CallbackFunctions_clear(&context);
    return informationOf(model);
  } catch (...) {
    return GasInfoStruct_empty();
  }
}

}  // extern "C"
