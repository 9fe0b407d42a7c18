// The life of a VLE external object: creation on the shared model of its
// medium, destruction into the quarantine, validity tests of medium names,
// the information record and the switch that serialises wrapped libraries.
#include <cstddef>
#include <cstring>
#include <exception>

#include "foundation/external_object.h"
#include "foundation/globals.h"
#include "foundation/input_rule.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/core/vlefluid_info.h"
#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/external/refprop_model.h"
#include "vlefluid/interface/vlefluid_interface.h"

using Korvella::ModelMap;
using Korvella::VLEFluidModel;

// The host record is the internal one member by member.
static_assert(sizeof(KorvellaVLEFluidInformation) == sizeof(KorvellaVLEFluidInfo));
// The field list is expanded once with this checker. Its last column must be a literal 0 or 1,
// because it is pasted onto the macro name: 1 asserts equal offsets in both records, 0 expands to
// nothing.
#define KORVELLA_INFO_OFFSET_1(field)                                  \
  static_assert(offsetof(KorvellaVLEFluidInformation, field) ==        \
                offsetof(KorvellaVLEFluidInfo, field));
#define KORVELLA_INFO_OFFSET_0(field)
#define KORVELLA_INFO_OFFSET(field, kind, count, exported) KORVELLA_INFO_OFFSET_##exported(field)
KORVELLA_VLEFLUID_INFO_FIELDS(KORVELLA_INFO_OFFSET)
#undef KORVELLA_INFO_OFFSET

namespace {

constexpr const char* kCreate = "Korvella_VLEFluid_createExternalObject_callbackFunctions";
constexpr const char* kDestroy = "Korvella_VLEFluid_destroyExternalObject";

// The two records are distinct types, so the bytes are copied instead of casting the reference.
// This relies on the size and offset assertions above; a field added to one record alone must not
// get past them.
KorvellaVLEFluidInformation toHost(const KorvellaVLEFluidInfo& info) {
  KorvellaVLEFluidInformation record;
  std::memcpy(&record, &info, sizeof(record));
  return record;
}

KorvellaVLEFluidInformation defaultInformation() { return toHost(KorvellaVLEFluidInfo_default()); }

// Deletes a model that has no live object, after its registry entry.
void dropModel(VLEFluidModel* model, CallbackFunctions* context) {
  // Both callers already hold the vle lock, so the order is vle first, then modelmap; taking them
  // the other way round elsewhere could deadlock. The registry entry goes before the delete so
  // that no lookup can return a freed model.
  korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_modelmap);
  ModelMap::deleteVLEFluidModel(model);
  delete model;
}

// Returns null after a refusal and lets exceptions through to the exported wrapper, which reports
// them. The context must not be null. A successful call adds one to the model's cacheCount, which
// the destroy function takes off again.
VLEFluidMixtureCache* createOnContext(const char* mediumName, int flags, const double* xi, int nc,
                                      CallbackFunctions* context) {
  // A refused composition builds no model and makes no object.
  if (xi && nc >= 2 && korvella::input::countFitsName(mediumName, nc) &&
      !korvella::input::checkLeadingFractions({context, kCreate, -2, mediumName}, xi, nc - 1))
    return nullptr;
  // Held until return, so lookup, construction and the change of cacheCount form one step with
  // respect to the destroy function, which takes the same lock.
  korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_vle);
  ModelMap::instance();
  VLEFluidModel* model =
      ModelMap::getVLEFluidModel(mediumName, flags, xi, nc, nullptr, nullptr, context, 0);
  if (!model) return nullptr;
  // A count of 1 is accepted for any medium, and the object still gets the model's own count. For
  // a three-component medium, 1 and 3 pass and 2 is refused.
  if (nc != 1 && nc != model->nc) {
    KORVELLA_ERROR(context, kCreate, -2,
                   "The medium \"%s\" has %d components; an object for %d components cannot be "
                   "made.\n",
                   mediumName, model->nc, nc);
    return nullptr;
  }
  model->enterModel(context);
  VLEFluidMixtureCache* object = nullptr;
  try {
    // The ID is only read here and advanced after success, so a failed construction uses none up.
    object = model->ConstructProperties(get_mediumPointer_ID(), model->nc, context, false);
  } catch (...) {
    // The model must not stay entered when the exception travels on to the wrapper.
    model->leaveModel(context);
    throw;
  }
  if (!object) {
    // The model is left before it may be deleted below, since leaveModel afterwards would touch
    // freed memory. It is deleted only at a count of zero, because live objects still point to it.
    model->leaveModel(context);
    KORVELLA_ERROR(context, kCreate, -2, "No object of the medium \"%s\" could be made.\n", mediumName);
    // A model that cannot make objects is built anew by the next request.
    if (model->cacheCount == 0) dropModel(model, context);
    return nullptr;
  }
  inc_mediumPointer_ID();
  Korvella::VLEFluidMixtureCache_applyCreationFlags(object, flags, model, context);
  model->prepareProperties(object);
  // The strings are gathered only when the message will be printed. Each pointer on the way may be
  // null and is replaced by an empty string, because a null argument for %s is undefined.
  if (Korvella_get_debug_level(KORVELLA_DEBUG_MESSAGE)) {
    Korvella_CMediumMixtureInformation* info = model->mediumInformation;
    Korvella_CMediumInformation* first = info ? info->get(info, 0) : nullptr;
    Korvella_debug_message_function(
        context, "Korvella_VLEFluid_createExternalObject_errorInterface", object->mediumPointerID,
        "Created new medium object (mediumName=\"%s\", libraryName=\"%s\", parameters=\"%s\", "
        "model=%p, medium=%p).\n",
        first && first->medium ? first->medium : "", first && first->library ? first->library : "",
        first && first->parameters ? first->parameters : "", static_cast<void*>(model),
        static_cast<void*>(object));
  }
  // Counted only once the object is fully prepared. The destroy function relies on this number to
  // find a model's last object.
  ++model->cacheCount;
  model->leaveModel(context);
  return object;
}

// The caller owns the returned context and must destroy it or hand it to an object. Null means
// that none could be constructed.
CallbackFunctions* newHostContext(TPrintFormatMessageFunction formatMessage,
                                  TPrintFormatMessageFunction formatError,
                                  TCustomErrorMessageFunction customMessage, void* userData) {
  CallbackFunctions* context = CallbackFunctions_construct();
  if (context)
    CallbackFunctions_setCallbackFunctions(context, formatMessage, formatError, customMessage,
                                           userData);
  return context;
}

void reportStopped(CallbackFunctions* context, const char* functionName, const char* what) {
  korvella::vle::reportException(context, functionName, -2, what);
}

}  // namespace

extern "C" {

// No C++ exception may cross the C interface, so each one becomes a message on the context and a
// null result. The context stays the caller's: the object is not marked as its owner. Without a
// context there is nowhere to report to, and null is returned silently.
KORVELLA_API void* Korvella_VLEFluid_createExternalObject_callbackFunctions(
    const char* mediumName, int flags, const double* xi, int nc,
    CallbackFunctions* callbackFunctions) {
  if (!callbackFunctions) return nullptr;
  try {
    return createOnContext(mediumName, flags, xi, nc, callbackFunctions);
  } catch (const std::exception& e) {
    reportStopped(callbackFunctions, kCreate, e.what());
  } catch (...) {
    reportStopped(callbackFunctions, kCreate, "unknown exception");
  }
  return nullptr;
}

// Gives each object a context of its own. If creation fails the context is destroyed here;
// otherwise it passes to the object.
KORVELLA_API void* Korvella_VLEFluid_createExternalObject_errorInterface(
    const char* mediumName, int flags, const double* xi, int nc, const char* instanceName,
    TPrintFormatMessageFunction formatMessageFunction,
    TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData) {
  CallbackFunctions* context = newHostContext(formatMessageFunction, formatErrorFunction,
                                              customMessageFunction, messageUserData);
  if (!context) return nullptr;
  // A null name leaves the context's name untouched, while an empty one is replaced by a readable
  // text.
  if (instanceName) context->setName(context, *instanceName ? instanceName : "Unnamed instance");
  auto* object = static_cast<VLEFluidMixtureCache*>(
      Korvella_VLEFluid_createExternalObject_callbackFunctions(mediumName, flags, xi, nc,
                                                               context));
  if (!object) {
    context->destroy(context);
    return nullptr;
  }
  // From here on Korvella_VLEFluid_destroyExternalObject frees the context together with the
  // object.
  object->ownsCallbackFunctions = 1;
  return object;
}

KORVELLA_API void* Korvella_VLEFluid_createExternalObject(const char* mediumName, int flags,
                                                          const double* xi, int nc,
                                                          const char* instanceName) {
  // Global set-up has to come before the first context is built. Of the creation functions here
  // only this one runs it.
  Gb_initialize();
  return Korvella_VLEFluid_createExternalObject_errorInterface(mediumName, flags, xi, nc,
                                                               instanceName, nullptr, nullptr,
                                                               nullptr, nullptr);
}

KORVELLA_API void Korvella_VLEFluid_destroyExternalObject_callbackFunctions(
    void* object, CallbackFunctions* callbackFunctions) {
  if (!object || !callbackFunctions) return;
  // A second destroy of the same object is reported and changes nothing.
  if (!Korvella_cacheHeaderIsValid(object, "Korvella_VLEFluid_destroyExternalObject_callbackFunctions"))
    return;
  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  try {
    // The same lock as in creation: no new object can be counted on the model between the
    // decrement and the test for zero.
    korvella::ContextLock hold(callbackFunctions, KORVELLA_MUTEX_lock_vle);
    // Saved now because the object is given up before the model is examined.
    VLEFluidModel* model = cache->vleFluidModel;
    KORVELLA_DEBUG(callbackFunctions, kDestroy, -2, "destroying pointer (model=%p, medium=%p).\n",
                   static_cast<void*>(model), object);
    if (model) --model->cacheCount;
    // The mark lets the header check at the top recognise a second destroy, so it must be set
    // before the object is retired.
    cache->magicNumber = KORVELLA_OBJECT_DESTROYED;
    // The record stays readable in the quarantine; it must not point at a
    // context that may be gone by then.
    if (!cache->ownsCallbackFunctions) cache->callbackFunctions = nullptr;
    // The steps after this use only the saved model pointer. Their order matters: a true result of
    // deleteIfOrphaned ends the condition before dynamic_cast or dropModel can reach the model
    // again. Other models stay registered with a count of zero and can serve the next request.
    VLEFluidMixtureCache_retire(cache);
    // A REFPROP model holds the library's set-up and handle: it goes with
    // its last object, as does a model that shut-down left to its objects.
    if (model && model->cacheCount == 0 && !ModelMap::deleteIfOrphaned(model) &&
        dynamic_cast<Korvella::RefpropModel*>(model))
      dropModel(model, callbackFunctions);
  } catch (const std::exception& e) {
    reportStopped(callbackFunctions, kDestroy, e.what());
  } catch (...) {
    reportStopped(callbackFunctions, kDestroy, "unknown exception");
  }
}

// Destroys with the object's own context, and then the context too if the object owned it.
KORVELLA_API void Korvella_VLEFluid_destroyExternalObject(void* object) {
  if (!object) return;
  // The header is checked before any field is read, as the pointer comes straight from the host.
  if (!Korvella_cacheHeaderIsValid(object, kDestroy)) return;
  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  CallbackFunctions* context = cache->callbackFunctions;
  // Remembered here because the flag is cleared next. With the flag at 0, the inner call also
  // clears the object's context pointer, so the quarantined record does not keep the address of a
  // context freed below.
  const int owned = cache->ownsCallbackFunctions;
  // The context outlives every step of the destruction that reports through
  // it or counts its locks.
  cache->ownsCallbackFunctions = 0;
  if (context) {
    Korvella_VLEFluid_destroyExternalObject_callbackFunctions(object, context);
  } else {
    // The inner function does nothing without a context, so an object that has none borrows a
    // temporary one for the call.
    korvella::StackContext stack;
    Korvella_VLEFluid_destroyExternalObject_callbackFunctions(object, stack);
  }
  // Comes last, after the inner call has released its lock on this context. A context supplied by
  // the caller of the creation function is left alone.
  if (owned && context) context->destroy(context);
}

// Returns 1 only for a valid medium; a missing context or an exception gives 0, the same answer as
// an invalid name.
KORVELLA_API int Korvella_VLEFluid_isValid_getInfo_errorInterface(
    const char* mediumName, int* nc, double* xi, int quiet,
    TPrintFormatMessageFunction formatMessageFunction,
    TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData) {
  CallbackFunctions* context = newHostContext(formatMessageFunction, formatErrorFunction,
                                              customMessageFunction, messageUserData);
  if (!context) return 0;
  int valid = 0;
  try {
    // Declared inside the try block, so the lock is released before the context it was taken on is
    // destroyed.
    korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_vle);
    valid = ModelMap::isValidVLEFluid(mediumName, nc, xi, quiet, context) ? 1 : 0;
  } catch (const std::exception& e) {
    reportStopped(context, "Korvella_VLEFluid_isValid_getInfo_errorInterface", e.what());
  } catch (...) {
    reportStopped(context, "Korvella_VLEFluid_isValid_getInfo_errorInterface",
                  "unknown exception");
  }
  // Reached after success and after an exception alike, because the handlers do not return.
  context->destroy(context);
  return valid;
}

KORVELLA_API int Korvella_VLEFluid_isValid_getInfo(const char* mediumName, int* nc, double* xi,
                                                   int quiet) {
  return Korvella_VLEFluid_isValid_getInfo_errorInterface(mediumName, nc, xi, quiet, nullptr,
                                                          nullptr, nullptr, nullptr);
}

// Always quiet and without fractions. Korvella_VLEFluid_isValid_noError makes the identical call.
KORVELLA_API int Korvella_VLEFluid_isValid(const char* mediumName, int* nc) {
  return Korvella_VLEFluid_isValid_getInfo(mediumName, nc, nullptr, 1);
}

KORVELLA_API int Korvella_VLEFluid_isValid_noError(const char* mediumName, int* nc) {
  return Korvella_VLEFluid_isValid_getInfo(mediumName, nc, nullptr, 1);
}

// The record is returned by value and is always filled: an invalid object, an object without a
// model and an exception all give the default record.
KORVELLA_API KorvellaVLEFluidInformation Korvella_getVLEFluidInformation_pointer(void* object) {
  if (!Korvella_cacheHeaderIsValid(object, "Korvella_getVLEFluidInformation_pointer"))
    return defaultInformation();
  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  VLEFluidModel* model = cache->vleFluidModel;
  if (!model) return defaultInformation();
  try {
    return toHost(KorvellaVLEFluidInfo_fromModel(
        model->getVLEFluidInfoStruct(cache->callbackFunctions)));
  } catch (const std::exception& e) {
    reportStopped(cache->callbackFunctions, "Korvella_getVLEFluidInformation_pointer", e.what());
  } catch (...) {
    reportStopped(cache->callbackFunctions, "Korvella_getVLEFluidInformation_pointer",
                  "unknown exception");
  }
  return defaultInformation();
}

KORVELLA_API KorvellaVLEFluidInformation Korvella_getVLEFluidInformation_name(
    const char* mediumName) {
  // Messages of the lookup are dropped.
  CallbackFunctions* context = CallbackFunctions_construct();
  if (!context) return defaultInformation();
  // Set first, so that an unknown medium or a model without a by-name cache needs no branch of its
  // own.
  KorvellaVLEFluidInformation record = defaultInformation();
  try {
    // The lookup writes option flags into the model's by-name cache, which
    // by-name calls use under this lock.
    korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_vle);
    ModelMap::instance();
    VLEFluidModel* model =
        ModelMap::getVLEFluidModel(mediumName, 7, nullptr, 1, nullptr, nullptr, context, 0);
    if (model && model->mixtureCache)
      record = toHost(KorvellaVLEFluidInfo_fromModel(
          model->getVLEFluidInfoStruct(model->mixtureCache->callbackFunctions)));
  } catch (...) {
    // Exceptions are swallowed here, so the caller can tell a failure only by the default values.
    record = defaultInformation();
  }
  context->destroy(context);
  return record;
}

// The switch is static and so applies to all models at once. Zero and negative values turn it off.
KORVELLA_API void Korvella_VLEFluid_useModelMutex(int value) {
  VLEFluidModel::useMutex(value > 0);
}

}  // extern "C"
