// The head every object handed to a host begins with, the check made before an
// object is used, and the quarantine that keeps destroyed objects readable.
#pragma once

#include <atomic>

#include "foundation/callback_functions.h"

inline constexpr int KORVELLA_OBJECT_ALIVE = 1967;
inline constexpr int KORVELLA_OBJECT_DESTROYED = 1968;

enum KorvellaObjectKind : int {
  KORVELLA_OBJECT_RAW_MEMORY = -1,
  KORVELLA_OBJECT_VLEFLUID = 0,
  KORVELLA_OBJECT_LIQUID = 1,
  KORVELLA_OBJECT_GAS = 2,
  KORVELLA_OBJECT_REALMIXTURE = 3,
  KORVELLA_OBJECT_NTU = 4,
};
// Kinds that have a quarantine of their own (raw memory included).
inline constexpr int KORVELLA_OBJECT_KIND_COUNT = 6;
// Destroyed objects kept per kind before the oldest is freed.
inline constexpr int KORVELLA_QUARANTINE_SIZE = 1024;

// The two fields every object kind shares; the check reads only these.
struct KorvellaObjectHead {
  int magicNumber;
  int objectKind;
};

// The full head of VLE, gas and liquid objects.
struct KorvellaExternalObjectHeader {
  int magicNumber;
  int objectKind;
  int batchAbort;
  int batchCurrentPoint;
  CallbackFunctions* callbackFunctions;
  int ownsCallbackFunctions;
  void* cModel;
  int mediumPointerID;
};

// The batch abort flag and current point are written by one thread and read
// by another while a batch runs, so they are only touched atomically.
inline int Korvella_batchAbortRequested(KorvellaExternalObjectHeader* head) {
  return std::atomic_ref<int>(head->batchAbort).load();
}
inline void Korvella_setBatchAbort(KorvellaExternalObjectHeader* head, int value) {
  std::atomic_ref<int>(head->batchAbort).store(value);
}
inline int Korvella_batchCurrentPoint(KorvellaExternalObjectHeader* head) {
  return std::atomic_ref<int>(head->batchCurrentPoint).load();
}
inline void Korvella_setBatchCurrentPoint(KorvellaExternalObjectHeader* head, int point) {
  std::atomic_ref<int>(head->batchCurrentPoint).store(point);
}

enum KorvellaObjectCheck : int {
  KORVELLA_OBJECT_NULL = 0,    // NULL pointer: refused without a message
  KORVELLA_OBJECT_VALID = 1,   // alive and of the expected kind
  KORVELLA_OBJECT_DELETED = 2, // destroyed and still in quarantine
  KORVELLA_OBJECT_FOREIGN = 3, // neither: not an object of this kind
};

// Classifies object for the expected kind without reporting anything.
KorvellaObjectCheck Korvella_classifyObject(const void* object, int expectedKind);

// 1 when object is an alive object of expectedKind. NULL gives 0 silently;
// a destroyed or foreign pointer gives 0 and, when fatal messages are on, the
// invalid-pointer message naming functionName through a context carrying the
// process-wide message functions (the object's own context is not trusted).
int Korvella_checkObject(const void* object, int expectedKind, const char* functionName);

// Release function of a quarantined object: frees the block itself.
typedef void (*KorvellaObjectRelease)(void* object);

// Marks object destroyed and keeps it in the quarantine of its kind; the
// oldest entry beyond the quarantine size is released with its own function.
// The caller has already released what the object owns.
void Korvella_quarantineObject(int kind, void* object, KorvellaObjectRelease release);

// 1 when object is in the quarantine of kind.
int Korvella_isQuarantined(int kind, const void* object);
// Number of objects the quarantine of kind holds.
int Korvella_quarantineCount(int kind);
// Releases every quarantined object of kind (shut-down).
void Korvella_flushQuarantine(int kind);
void Korvella_flushAllQuarantines();
