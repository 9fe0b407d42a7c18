// Generic external objects: creation by kind text, raw memory blocks the host
// reads and writes doubles in, destruction by the kind in the object's head.
#include <cstdlib>
#include <cstring>

#include "foundation/callback_functions.h"
#include "foundation/external_object.h"
#include "foundation/globals.h"
#include "foundation/message.h"
#include "gas/interface/gas_interface.h"
#include "korvella/gas.h"
#include "korvella/library.h"
#include "korvella/liquid.h"
#include "korvella/realmixture.h"
#include "korvella/vlefluid.h"
#include "realmixture/realmixture_records.h"

namespace {

// A zero-filled block owned by the library. Its first fields line up with the
// head of the family objects, so the abort flag and the context sit where the
// batch caller and the type check expect them.
struct RawMemoryObject {
  // Must stay the first field: the type check and the other functions reach the object through a
  // pointer to this head.
  KorvellaExternalObjectHeader head;
  // Size in bytes as requested at creation, and the bound for each read and write. It may be 0.
  int size;
  // A separate allocation of at least one byte, so that a null pointer from calloc means failure
  // even for a block of size 0.
  unsigned char* memory;
  char* instanceName;
};

// Handed to the quarantine as the release function. It frees just the struct, since the destroy
// function has already freed what the struct points to.
void releaseRawBlock(void* object) { std::free(object); }

// Builds the block in steps and returns null on failure with its own allocations undone. The
// context is not destroyed on failure even if ownsContext is set; that is left to the caller,
// which made it.
RawMemoryObject* createRawMemoryObject(int size, const double* xi, int nc, const char* instanceName,
                                       CallbackFunctions* context, int ownsContext) {
  if (size < 0) {
    korvella::StackContext fallback;
    // The message goes to the lent context if there is one, otherwise to a temporary one, so the
    // refusal is reported in both cases.
    KORVELLA_ERROR(context ? context : fallback.get(), "Korvella_createExternalObject", -2,
                   "The size of a memory block must not be negative (%d bytes requested).\n", size);
    return nullptr;
  }
  auto* object = static_cast<RawMemoryObject*>(std::calloc(1, sizeof(RawMemoryObject)));
  if (!object) return nullptr;
  object->memory = static_cast<unsigned char*>(std::calloc(size > 0 ? size : 1, 1));
  if (!object->memory) {
    std::free(object);
    return nullptr;
  }
  object->head.magicNumber = KORVELLA_OBJECT_ALIVE;
  object->head.objectKind = KORVELLA_OBJECT_RAW_MEMORY;
  object->head.callbackFunctions = context;
  // Decides whether destruction also destroys the context: 0 for one lent by the caller, 1 for one
  // made for this object alone.
  object->head.ownsCallbackFunctions = ownsContext;
  object->size = size;
  // Starting values are optional. They are cut to the block: with nc = 3 and size = 20, 24 bytes
  // are offered and 20 are copied, while a larger block keeps zeros behind them.
  if (xi && nc > 0) {
    size_t bytes = 8 * static_cast<size_t>(nc);
    std::memcpy(object->memory, xi, bytes < static_cast<size_t>(size) ? bytes : size);
  }
  // The object keeps its own copy of the name, so the caller's text need not outlive the call. The
  // copy is freed with the object.
  object->instanceName = Gb_strdup(instanceName);
  return object;
}

// The context a type or range complaint about object goes through.
CallbackFunctions* contextOf(void* object) {
  // The kind is read through the common head, so object must point to readable memory that begins
  // with one. An unknown kind gives null, and the caller then supplies a context of its own.
  auto* head = static_cast<KorvellaExternalObjectHeader*>(object);
  switch (head->objectKind) {
    case KORVELLA_OBJECT_RAW_MEMORY:
    case KORVELLA_OBJECT_VLEFLUID:
    case KORVELLA_OBJECT_LIQUID:
    case KORVELLA_OBJECT_GAS:
      return head->callbackFunctions;
    case KORVELLA_OBJECT_REALMIXTURE:
      // A real-mixture object does not keep its context where the full head has it, so it is read
      // through its own type.
      return static_cast<RealMixtureCache*>(object)->callbackFunctions;
    default:
      return nullptr;
  }
}

void reportWrongType(void* object, const char* functionName) {
  // Tested first, so that with these messages switched off no context is looked up or made.
  if (!Korvella_get_debug_level(KORVELLA_FATAL_ERROR_MESSAGE)) return;
  CallbackFunctions* context = contextOf(object);
  if (context) {
    Korvella_fatal_error_message_function(context, functionName, -2, "External Object type is wrong!\n");
  } else {
    korvella::StackContext stack;
    Korvella_fatal_error_message_function(stack, functionName, -2, "External Object type is wrong!\n");
  }
}

// The block holds size bytes; a request must lie wholly inside it.
bool insideBlock(RawMemoryObject* object, long long offset, long long bytes, const char* functionName) {
  // Offset and length are added as long long, so two large int values cannot overflow the sum. In
  // a block of 24 bytes, 8 bytes at offset 16 end at 24 and fit; at offset 20 they would end at 28
  // and are refused.
  if (offset >= 0 && bytes >= 0 && offset + bytes <= object->size) return true;
  // A block made without a lent context still tells the process-wide host.
  korvella::StackContext fallback;
  CallbackFunctions* context = object->head.callbackFunctions;
  KORVELLA_ERROR(context ? context : fallback.get(), functionName, -2,
                 "The request of %lld bytes at offset %lld lies outside the memory block of %d "
                 "bytes; nothing was copied.\n",
                 bytes, offset, object->size);
  return false;
}

// The raw block behind object, or NULL after reporting a destroyed pointer or a
// live object of another kind; NULL and foreign pointers are ignored silently.
RawMemoryObject* usableBlock(void* object, const char* functionName) {
  // Gate for both vector functions: they touch the memory only through the pointer returned here,
  // and a null result ends the call.
  switch (Korvella_classifyObject(object, KORVELLA_OBJECT_RAW_MEMORY)) {
    case KORVELLA_OBJECT_VALID:
      return static_cast<RawMemoryObject*>(object);
    case KORVELLA_OBJECT_DELETED:
      // Called for its report on the destroyed object; the outcome is already known from the
      // classification.
      Korvella_checkObject(object, KORVELLA_OBJECT_RAW_MEMORY, functionName);
      return nullptr;
    case KORVELLA_OBJECT_FOREIGN:
      // Foreign covers both live objects of another kind and pointers that are no object of the
      // library. Only the first carry the alive mark, and only for them is there a type error to
      // report.
      if (static_cast<KorvellaObjectHead*>(object)->magicNumber == KORVELLA_OBJECT_ALIVE)
        reportWrongType(object, functionName);
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" {

// Picks the creator by exact, case-sensitive kind text. The context is lent: a raw block made here
// does not destroy it, so it has to outlive the object. An unknown kind gives null without a
// message.
KORVELLA_API void* Korvella_createExternalObject_callbackFunctions(
    const char* objectType, const char* mediumName, int flags, const double* xi, int nc,
    int condensingIndex, const char* instanceName, CallbackFunctions* context) {
  if (!objectType) return nullptr;
  if (std::strcmp(objectType, "VLEFluid") == 0)
    return Korvella_VLEFluid_createExternalObject_callbackFunctions(mediumName, flags, xi, nc, context);
  // xi holds the component masses.
  if (std::strcmp(objectType, "RealMixture") == 0)
    return Korvella_RealMixture_createExternalObject_callbackFunctions(mediumName, nc, flags, xi, 3, 1,
                                                                       context);
  if (std::strcmp(objectType, "Liquid") == 0)
    return Korvella_Liquid_createExternalObject_callbackFunctions(mediumName, flags, xi, nc, context);
  if (std::strcmp(objectType, "Gas") == 0)
    return Korvella_Gas_createExternalObject_callbackFunctions(mediumName, flags, xi, nc, condensingIndex, context);
  // For a memory block flags carries the size in bytes and xi the starting values; the medium name
  // and the condensing index are not used.
  if (std::strcmp(objectType, "calloc") == 0)
    return createRawMemoryObject(flags, xi, nc, instanceName, context, 0);
  return nullptr;
}

// Same choice of kinds as the variant with a context, but the host passes message functions
// instead. A memory block gets a context built from them, which it owns and destroys with itself.
KORVELLA_API void* Korvella_createExternalObject_errorInterface(
    const char* objectType, const char* mediumName, int flags, const double* xi, int nc,
    int condensingIndex, const char* instanceName, TPrintFormatMessageFunction formatMessageFunction,
    TPrintFormatMessageFunction formatErrorFunction, TCustomErrorMessageFunction customMessageFunction,
    void* messageUserData) {
  if (!objectType) return nullptr;
  if (std::strcmp(objectType, "VLEFluid") == 0)
    return Korvella_VLEFluid_createExternalObject_errorInterface(
        mediumName, flags, xi, nc, instanceName, formatMessageFunction, formatErrorFunction,
        customMessageFunction, messageUserData);
  if (std::strcmp(objectType, "RealMixture") == 0)
    return Korvella_RealMixture_createExternalObject_errorInterface(
        mediumName, nc, flags, xi, 3, instanceName, 1, formatMessageFunction, formatErrorFunction,
        customMessageFunction, messageUserData);
  if (std::strcmp(objectType, "Liquid") == 0)
    return Korvella_Liquid_createExternalObject_errorInterface(
        mediumName, flags, xi, nc, instanceName, formatMessageFunction, formatErrorFunction,
        customMessageFunction, messageUserData);
  if (std::strcmp(objectType, "Gas") == 0)
    return Korvella_Gas_createExternalObject_errorInterface(mediumName, flags, xi, nc, condensingIndex, instanceName,
                                                            formatMessageFunction, formatErrorFunction,
                                                            customMessageFunction, messageUserData);
  // Tested before the context is made, so an unknown kind returns with nothing to release.
  if (std::strcmp(objectType, "calloc") != 0) return nullptr;
  // Named as the family objects are, so an empty name shows as in theirs.
  CallbackFunctions* context = CallbackFunctions_constructForHost(
      formatMessageFunction, formatErrorFunction, customMessageFunction, messageUserData, instanceName);
  if (!context) return nullptr;
  RawMemoryObject* object = createRawMemoryObject(flags, xi, nc, instanceName, context, 1);
  // On failure no object has taken over the context, so it is destroyed here; otherwise it would
  // leak.
  if (!object) context->destroy(context);
  return object;
}

KORVELLA_API void* Korvella_createExternalObject(const char* objectType, const char* mediumName,
                                                 int flags, const double* xi, int nc,
                                                 int condensingIndex, const char* instanceName) {
  // The library is set up first, as this form may be a host's first call. The null message
  // functions are passed on to the error interface.
  Gb_initialize();
  return Korvella_createExternalObject_errorInterface(objectType, mediumName, flags, xi, nc,
                                                      condensingIndex, instanceName, nullptr,
                                                      nullptr, nullptr, nullptr);
}

// Asks for each kind in turn and passes the object to the matching destroy function. Each branch
// returns at once, because the object must not be classified further after its family has
// destroyed it.
KORVELLA_API void Korvella_destroyExternalObject(void* object) {
  if (Korvella_classifyObject(object, KORVELLA_OBJECT_VLEFLUID) == KORVELLA_OBJECT_VALID) {
    Korvella_VLEFluid_destroyExternalObject(object);
    return;
  }
  if (Korvella_classifyObject(object, KORVELLA_OBJECT_REALMIXTURE) == KORVELLA_OBJECT_VALID) {
    Korvella_RealMixture_destroyExternalObject(object);
    return;
  }
  if (Korvella_classifyObject(object, KORVELLA_OBJECT_LIQUID) == KORVELLA_OBJECT_VALID) {
    Korvella_Liquid_destroyExternalObject(object);
    return;
  }
  if (Korvella_classifyObject(object, KORVELLA_OBJECT_GAS) == KORVELLA_OBJECT_VALID) {
    Korvella_Gas_destroyExternalObject(object);
    return;
  }
  // What is left and is not a live memory block is ignored without a message, including one that
  // has been destroyed before.
  if (Korvella_classifyObject(object, KORVELLA_OBJECT_RAW_MEMORY) != KORVELLA_OBJECT_VALID) return;
  auto* raw = static_cast<RawMemoryObject*>(object);
  // A lent context belongs to the caller and is left alone.
  if (raw->head.ownsCallbackFunctions && raw->head.callbackFunctions)
    raw->head.callbackFunctions->destroy(raw->head.callbackFunctions);
  // The struct outlives this call in the quarantine, so its pointers are set to null as their
  // targets go and none of them dangles.
  raw->head.callbackFunctions = nullptr;
  std::free(raw->memory);
  raw->memory = nullptr;
  std::free(raw->instanceName);
  raw->instanceName = nullptr;
  // Kept readable for a while so a later call with this pointer is recognised.
  Korvella_quarantineObject(KORVELLA_OBJECT_RAW_MEMORY, raw, releaseRawBlock);
}

// The offset is in bytes but count is in doubles: byteOffset = 8 and count = 2 read bytes 8 to 23,
// which needs a block of at least 24 bytes.
KORVELLA_API void Korvella_getDoubleVector(int byteOffset, int count, void* object, double* values) {
  RawMemoryObject* raw = usableBlock(object, "Korvella_getDoubleVector");
  if (!raw) return;
  // A count of 0 returns silently, whereas a negative one gives a negative length, which
  // insideBlock reports. The factor 8LL makes the product long long, so a large count cannot
  // overflow.
  if (count == 0 || !insideBlock(raw, byteOffset, 8LL * count, "Korvella_getDoubleVector")) return;
  if (values) std::memcpy(values, raw->memory + byteOffset, 8 * static_cast<size_t>(count));
}

// Takes its length in bytes, unlike Korvella_getDoubleVector, which counts doubles. Two doubles
// are 16 here and 2 there.
KORVELLA_API void Korvella_setDoubleVector(const double* values, int byteOffset, int numberOfBytes,
                                           void* object) {
  RawMemoryObject* raw = usableBlock(object, "Korvella_setDoubleVector");
  if (!raw) return;
  // More bytes than the block holds are cut to the block, as hosts rely on.
  long long bytes = numberOfBytes < raw->size ? numberOfBytes : raw->size;
  // The length is cut to the size of the whole block, not to the room behind the offset. Writing
  // 24 bytes to a block of 16 copies 16 at offset 0, but at offset 8 the range would end at 24, so
  // it is reported and nothing is copied. Lengths of 0 or below and null values return without a
  // message.
  if (bytes <= 0 || !values || !insideBlock(raw, byteOffset, bytes, "Korvella_setDoubleVector")) return;
  std::memcpy(raw->memory + byteOffset, values, static_cast<size_t>(bytes));
}

KORVELLA_API void Korvella_batch_caller_abort(void* object) {
  auto* head = static_cast<KorvellaExternalObjectHeader*>(object);
  // Only the kinds with the full head have the flag: a real-mixture object
  // keeps its instance id there, an NTU object its model pointer.
  if (!object || head->magicNumber != KORVELLA_OBJECT_ALIVE) return;
  // The kind is read after the alive mark has been checked, and the flag is set just for the four
  // kinds listed. A new kind has to be added here if it is to be aborted by the batch caller.
  const int kind = head->objectKind;
  if (kind != KORVELLA_OBJECT_VLEFLUID && kind != KORVELLA_OBJECT_LIQUID &&
      kind != KORVELLA_OBJECT_GAS && kind != KORVELLA_OBJECT_RAW_MEMORY)
    return;
  Korvella_setBatchAbort(head, 1);
}
}
