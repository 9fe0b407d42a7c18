/*
 * Checks object pointers by the two integers at their start and delays the freeing of destroyed
 * objects. Destroying marks the head and puts the object into the ring of its kind, where its
 * memory stays readable, so a late use is still recognised as deleted. Once a ring is full, each
 * new entry pushes out the oldest, which is then freed by the release function stored with it. The
 * rings are process-wide and each is guarded by its own mutex.
 */
#include "foundation/external_object.h"

#include <mutex>

#include "foundation/message.h"

namespace {

struct QuarantineEntry {
  void* object;
  KorvellaObjectRelease release;
};

// A ring of the most recently destroyed objects of one kind. Its mutex is a
// leaf: nothing else is locked and no release function runs while it is held.
struct Quarantine {
  std::mutex mutex;
  QuarantineEntry entries[KORVELLA_QUARANTINE_SIZE] = {};
  // The slot written next; once the ring is full it is also the slot of the oldest entry.
  int next = 0;
  int count = 0;
};

Quarantine quarantines[KORVELLA_OBJECT_KIND_COUNT];

// Kinds -1 to 4 map to rings 0 to 5; kind 5 would give index 6 and yields nullptr.
Quarantine* quarantineOf(int kind) {
  int index = kind + 1;  // raw memory is kind -1
  if (index < 0 || index >= KORVELLA_OBJECT_KIND_COUNT) return nullptr;
  return &quarantines[index];
}

}  // namespace

KorvellaObjectCheck Korvella_classifyObject(const void* object, int expectedKind) {
  if (!object) return KORVELLA_OBJECT_NULL;
  // Only null is sorted out before this read, so any other pointer must lead to two readable ints.
  const KorvellaObjectHead* head = static_cast<const KorvellaObjectHead*>(object);
  if (head->magicNumber == KORVELLA_OBJECT_ALIVE && head->objectKind == expectedKind)
    return KORVELLA_OBJECT_VALID;
  // The kind is not compared here, so a destroyed object of another kind also counts as deleted,
  // while an alive one of another kind is foreign.
  if (head->magicNumber == KORVELLA_OBJECT_DESTROYED) return KORVELLA_OBJECT_DELETED;
  return KORVELLA_OBJECT_FOREIGN;
}

int Korvella_checkObject(const void* object, int expectedKind, const char* functionName) {
  KorvellaObjectCheck check = Korvella_classifyObject(object, expectedKind);
  if (check == KORVELLA_OBJECT_VALID) return 1;
  if (check == KORVELLA_OBJECT_NULL) return 0;
  if (Korvella_get_debug_level(KORVELLA_FATAL_ERROR_MESSAGE)) {
    korvella::StackContext context;
    if (check == KORVELLA_OBJECT_DELETED)
      Korvella_fatal_error_message_function(
          context, "CacheHeaderCheck", -2,
          "An INVALID POINTER %p was passed to function %s! Most likely the instance was already "
          "deleted!\n",
          object, functionName ? functionName : "");
    else
      Korvella_fatal_error_message_function(context, "CacheHeaderCheck", -2,
                                            "An INVALID POINTER %p was passed to function %s!\n",
                                            object, functionName ? functionName : "");
  }
  return 0;
}

void Korvella_quarantineObject(int kind, void* object, KorvellaObjectRelease release) {
  if (!object) return;
  static_cast<KorvellaObjectHead*>(object)->magicNumber = KORVELLA_OBJECT_DESTROYED;
  Quarantine* quarantine = quarantineOf(kind);
  if (!quarantine) {
    // An unknown kind has no quarantine; freeing at once is the only choice.
    if (release) release(object);
    return;
  }
  QuarantineEntry evicted = {nullptr, nullptr};
  {
    std::lock_guard<std::mutex> guard(quarantine->mutex);
    QuarantineEntry& slot = quarantine->entries[quarantine->next];
    // The old entry is copied out before the slot is overwritten: the 1025th object evicts the
    // first.
    if (quarantine->count == KORVELLA_QUARANTINE_SIZE)
      evicted = slot;
    else
      ++quarantine->count;
    slot = {object, release};
    quarantine->next = (quarantine->next + 1) % KORVELLA_QUARANTINE_SIZE;
  }
  // Runs after the lock is gone, because a release function that came back to this ring would
  // deadlock on the non-recursive mutex.
  if (evicted.object && evicted.release) evicted.release(evicted.object);
}

int Korvella_isQuarantined(int kind, const void* object) {
  Quarantine* quarantine = quarantineOf(kind);
  if (!quarantine || !object) return 0;
  std::lock_guard<std::mutex> guard(quarantine->mutex);
  // Scanning past count is harmless, since unused slots hold null and object is not null here.
  for (int i = 0; i < KORVELLA_QUARANTINE_SIZE; ++i)
    if (quarantine->entries[i].object == object) return 1;
  return 0;
}

int Korvella_quarantineCount(int kind) {
  Quarantine* quarantine = quarantineOf(kind);
  if (!quarantine) return 0;
  std::lock_guard<std::mutex> guard(quarantine->mutex);
  return quarantine->count;
}

void Korvella_flushQuarantine(int kind) {
  Quarantine* quarantine = quarantineOf(kind);
  if (!quarantine) return;
  // Entries are copied out so that the release functions can run unlocked; they run in slot order,
  // which after a wrap is not the order of age.
  QuarantineEntry taken[KORVELLA_QUARANTINE_SIZE];
  int n = 0;
  {
    std::lock_guard<std::mutex> guard(quarantine->mutex);
    for (QuarantineEntry& entry : quarantine->entries) {
      if (entry.object) taken[n++] = entry;
      entry = {nullptr, nullptr};
    }
    quarantine->next = 0;
    quarantine->count = 0;
  }
  for (int i = 0; i < n; ++i)
    if (taken[i].release) taken[i].release(taken[i].object);
}

void Korvella_flushAllQuarantines() {
  for (int kind = KORVELLA_OBJECT_RAW_MEMORY; kind < KORVELLA_OBJECT_KIND_COUNT - 1; ++kind)
    Korvella_flushQuarantine(kind);
}
