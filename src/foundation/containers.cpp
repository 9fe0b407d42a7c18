/*
 * Implements a byte chunk, a string-keyed map and a list as plain structs that carry their
 * operations as function pointers. The construct functions allocate a struct and the initialize
 * functions fill in an empty state and the pointers, which has to happen before other use. Map and
 * list items hold an untyped pointer with a type tag, a destructor and a deep-copy function, so
 * clearing, removing and copying work without knowing the value. Memory comes from malloc and
 * calloc and is released with free. Map lookups scan the items in order.
 */
#include "foundation/containers.h"

#include <cstdlib>
#include <cstring>

namespace {

// Map and list grow alike: room for 10 items first, then doubling.
template <typename Item>
bool makeRoom(Item*& items, size_t length, size_t& capacity) {
  // The capacity goes 0, 10, 20, 40. The new array is complete before the old one is freed, so a
  // failed allocation leaves the container as it was.
  if (length < capacity) return true;
  size_t newCapacity = capacity * 2 > 10 ? capacity * 2 : 10;
  auto* grown = static_cast<Item*>(std::calloc(newCapacity, sizeof(Item)));
  if (!grown) return false;
  // Items are moved as raw bytes, and ownership of keys and values moves with them. That is why
  // the old array is freed without calling destructors.
  if (length) std::memcpy(grown, items, length * sizeof(Item));
  std::free(items);
  items = grown;
  capacity = newCapacity;
  return true;
}

// Closes the gap at i: with length 4 and i = 1, two items move down and slot 3 is zeroed. i must
// be below length, or the byte count wraps around. Nothing is released here, so callers free the
// item's contents first.
template <typename Item>
void eraseAt(Item* items, size_t& length, size_t i) {
  std::memmove(items + i, items + i + 1, (length - i - 1) * sizeof(Item));
  --length;
  std::memset(items + length, 0, sizeof(Item));
}

char* copyKey(const char* key, size_t length);

// Copies items, capacity and values of a map or list; NULL when some item
// cannot copy its value.
template <typename Container, typename Item>
Container* deepCopyItems(Container* source, Container* (*construct)(), void (*copyExtra)(const Item&, Item&)) {
  // This is checked for all items before anything is allocated, so a refusal leaves nothing to
  // clean up.
  for (size_t i = 0; i < source->length; ++i)
    if (!source->items[i].deepCopy) return nullptr;
  Container* copy = construct();
  if (!copy) return nullptr;
  if (source->capacity) {
    copy->items = static_cast<Item*>(std::calloc(source->capacity, sizeof(Item)));
    if (!copy->items) {
      // A plain free is enough, as the copy holds no items yet.
      std::free(copy);
      return nullptr;
    }
    copy->capacity = source->capacity;
  }
  for (size_t i = 0; i < source->length; ++i) {
    const Item& item = source->items[i];
    Item& target = copy->items[i];
    // The assignment carries over type, destructor and deepCopy, but for a moment also shares the
    // source's pointers. The next two steps replace the value and, for a map, the key; without
    // them both containers would release the same memory.
    target = item;
    target.dataPointer = item.deepCopy(item.dataPointer);
    copyExtra(item, target);
    copy->length = i + 1;
  }
  return copy;
}

// Takes the length separately, so the key need not be terminated; the copy is.
char* copyKey(const char* key, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, key, length);
  copy[length] = '\0';
  return copy;
}

// An item without a destructor does not own its value, which is then left alone.
void releaseValue(Korvella_CDestructor destructor, void* value) {
  if (destructor) destructor(value);
}

// ---- data chunk -----------------------------------------------------------

void chunkClear(Korvella_CDataChunk* chunk) {
  // Frees the bytes but keeps the struct, which is empty and usable again afterwards. It also
  // serves as destroyWithoutFree, for a struct whose own memory must not be freed.
  if (!chunk) return;
  std::free(chunk->data);
  Korvella_CDataChunk_initialize(chunk);
}

Korvella_CDataChunk* chunkDeepCopy(Korvella_CDataChunk* chunk) {
  Korvella_CDataChunk* copy = Korvella_CDataChunk_construct();
  // A null or empty source gives an empty chunk, not null.
  if (!copy || !chunk || chunk->size == 0 || !chunk->data) return copy;
  copy->data = static_cast<unsigned char*>(std::malloc(chunk->size));
  if (!copy->data) return copy;
  std::memcpy(copy->data, chunk->data, chunk->size);
  // The size is set only once the bytes are there, so a failed allocation leaves a consistent
  // empty chunk.
  copy->size = chunk->size;
  return copy;
}

void chunkDestroy(Korvella_CDataChunk* chunk) {
  if (!chunk) return;
  std::free(chunk->data);
  std::free(chunk);
}

// ---- map ------------------------------------------------------------------

size_t mapKeyIndex(Korvella_CMap* map, const char* key) {
  for (size_t i = 0; i < map->length; ++i)
    if (std::strcmp(map->items[i].key, key) == 0) return i;
  return KORVELLA_NPOS;
}

// Compares the pointers themselves, not what they point to.
size_t mapIndex(Korvella_CMap* map, void* value) {
  for (size_t i = 0; i < map->length; ++i)
    if (map->items[i].dataPointer == value) return i;
  return KORVELLA_NPOS;
}

char mapAnyKeyStartsWith(Korvella_CMap* map, const char* prefix) {
  size_t n = std::strlen(prefix);
  for (size_t i = 0; i < map->length; ++i)
    if (std::strncmp(map->items[i].key, prefix, n) == 0) return 1;
  return 0;
}

// A value that is not in the map gives KORVELLA_NPOS, which is passed on and relies on the range
// test in Korvella_CMap_removeIndex to be ignored.
void mapRemove(Korvella_CMap* map, void* value) { Korvella_CMap_removeIndex(map, mapIndex(map, value)); }

void mapRemoveKey(Korvella_CMap* map, const char* key) {
  Korvella_CMap_removeIndex(map, mapKeyIndex(map, key));
}

// Writes out only on success. The pointer handed over is the stored one and the map still releases
// it, so the caller must not free it.
Korvella_CListAndMapError mapGet(Korvella_CMap* map, const char* key, Korvella_CDataType type,
                                 void** out) {
  size_t i = mapKeyIndex(map, key);
  if (i == KORVELLA_NPOS) return TCLAME_ItemNotFound;
  if (map->items[i].dataType != type) return TCLAME_InvalidDataType;
  *out = map->items[i].dataPointer;
  return TCLAME_NoError;
}

// Copies the key but stores the value pointer as given. If either allocation fails the map stays
// unchanged, and the caller gets no sign of it.
void mapAppendNZTK(Korvella_CMap* map, const char* key, size_t keyLength, void* value,
                   Korvella_CDataType type, Korvella_CDestructor destructor,
                   Korvella_CDeepCopy deepCopy) {
  char* keyCopy = copyKey(key, keyLength);
  if (!keyCopy || !makeRoom(map->items, map->length, map->capacity)) {
    // The key copy may be null here, which free accepts.
    std::free(keyCopy);
    return;
  }
  map->items[map->length++] = Korvella_CMapItem{type, value, keyCopy, destructor, deepCopy};
}

void mapAppend(Korvella_CMap* map, const char* key, void* value, Korvella_CDataType type,
               Korvella_CDestructor destructor, Korvella_CDeepCopy deepCopy) {
  mapAppendNZTK(map, key, std::strlen(key), value, type, destructor, deepCopy);
}

void mapClear(Korvella_CMap* map) {
  if (!map) return;
  for (size_t i = 0; i < map->length; ++i) {
    std::free(map->items[i].key);
    releaseValue(map->items[i].destructor, map->items[i].dataPointer);
  }
  // Only the items go; the function pointers are left in place, so the map can be filled again.
  std::free(map->items);
  map->items = nullptr;
  map->length = 0;
  map->capacity = 0;
}

Korvella_CMap* mapDeepCopy(Korvella_CMap* map) {
  return deepCopyItems<Korvella_CMap, Korvella_CMapItem>(
      map, Korvella_CMap_construct, [](const Korvella_CMapItem& item, Korvella_CMapItem& target) {
        // Each map frees its own keys, so the copy needs a separate string.
        target.key = copyKey(item.key, std::strlen(item.key));
      });
}

void mapDestroy(Korvella_CMap* map) {
  if (!map) return;
  mapClear(map);
  std::free(map);
}

// Replaces the value of the first item with the key, or appends a new item.
void mapSet(Korvella_CMap* map, const char* key, size_t keyLength, void* value,
            Korvella_CDataType type, Korvella_CDeepCopy deepCopy) {
  size_t i = Korvella_CMap_keyIndexNZTK(map, key, keyLength);
  if (i == KORVELLA_NPOS) {
    mapAppendNZTK(map, key, keyLength, value, type, std::free, deepCopy);
    return;
  }
  // Key and position stay, only the value changes. The old value has to be released before the
  // destructor is overwritten, because it may need a different one. The new value must come from
  // malloc, as std::free becomes its destructor.
  Korvella_CMapItem& item = map->items[i];
  releaseValue(item.destructor, item.dataPointer);
  item.dataPointer = value;
  item.dataType = type;
  item.destructor = std::free;
  item.deepCopy = deepCopy;
}

void mapSetDoubleNZTK(Korvella_CMap* map, const char* key, size_t keyLength, double value) {
  // The number gets a heap block of its own, which the map releases later.
  auto* stored = static_cast<double*>(std::malloc(sizeof(double)));
  if (!stored) return;
  *stored = value;
  mapSet(map, key, keyLength, stored, TCDT_double, Korvella_CMap_deepCopyDouble);
}

void mapSetDouble(Korvella_CMap* map, const char* key, double value) {
  mapSetDoubleNZTK(map, key, std::strlen(key), value);
}

// Falls back to the default for an absent key or a null value. The type tag is not looked at, so
// the key must hold a double; mapGet is the call that compares types.
double mapGetDouble(Korvella_CMap* map, const char* key, double defaultValue) {
  size_t i = mapKeyIndex(map, key);
  if (i == KORVELLA_NPOS || !map->items[i].dataPointer) return defaultValue;
  return *static_cast<double*>(map->items[i].dataPointer);
}

void mapSetBooleanNZTK(Korvella_CMap* map, const char* key, size_t keyLength, char value) {
  // Two bytes, the value and a terminator, so that a string copy copies it.
  auto* stored = static_cast<char*>(std::malloc(2));
  if (!stored) return;
  // With value 1 the bytes are 1 and 0, and a string copy takes both. With value 0 the string is
  // empty and only its terminator is copied, which still reads back as 0.
  stored[0] = value;
  stored[1] = '\0';
  mapSet(map, key, keyLength, stored, TCDT_boolean, Korvella_CMap_deepCopyString);
}

void mapSetBoolean(Korvella_CMap* map, const char* key, char value) {
  mapSetBooleanNZTK(map, key, std::strlen(key), value);
}

char mapGetBoolean(Korvella_CMap* map, const char* key, char defaultValue) {
  size_t i = mapKeyIndex(map, key);
  if (i == KORVELLA_NPOS || !map->items[i].dataPointer) return defaultValue;
  return *static_cast<char*>(map->items[i].dataPointer);
}

// ---- list -----------------------------------------------------------------

size_t listIndex(Korvella_CList* list, void* value) {
  for (size_t i = 0; i < list->length; ++i)
    if (list->items[i].dataPointer == value) return i;
  return KORVELLA_NPOS;
}

// Removes the first item holding this pointer and runs its destructor, so the caller's pointer may
// be dangling afterwards. An unknown pointer changes nothing.
void listRemove(Korvella_CList* list, void* value) {
  size_t i = listIndex(list, value);
  if (i == KORVELLA_NPOS) return;
  releaseValue(list->items[i].destructor, list->items[i].dataPointer);
  eraseAt(list->items, list->length, i);
}

// An index past the end gives null, which looks the same as a stored null pointer.
void* listGet(Korvella_CList* list, size_t i) {
  return i < list->length ? list->items[i].dataPointer : nullptr;
}

void listAppend(Korvella_CList* list, void* value, Korvella_CDataType type,
                Korvella_CDestructor destructor, Korvella_CDeepCopy deepCopy) {
  // Without room the list stays as it was and the value is not stored.
  if (!makeRoom(list->items, list->length, list->capacity)) return;
  list->items[list->length++] = Korvella_CListItem{type, value, destructor, deepCopy};
}

void listClear(Korvella_CList* list) {
  if (!list) return;
  // Values are released in list order, before the array that holds their destructors is freed.
  for (size_t i = 0; i < list->length; ++i)
    releaseValue(list->items[i].destructor, list->items[i].dataPointer);
  std::free(list->items);
  list->items = nullptr;
  list->length = 0;
  list->capacity = 0;
}

Korvella_CList* listDeepCopy(Korvella_CList* list) {
  // A list item has no key, so the extra copy step is empty.
  return deepCopyItems<Korvella_CList, Korvella_CListItem>(
      list, Korvella_CList_construct, [](const Korvella_CListItem&, Korvella_CListItem&) {});
}

// Also frees the struct, so it is meant for lists from Korvella_CList_construct. One embedded
// elsewhere needs destroyWithoutFree.
void listDestroy(Korvella_CList* list) {
  if (!list) return;
  listClear(list);
  std::free(list);
}

}  // namespace

Korvella_CDataChunk* Korvella_CDataChunk_construct() {
  auto* chunk = static_cast<Korvella_CDataChunk*>(std::malloc(sizeof(Korvella_CDataChunk)));
  if (chunk) Korvella_CDataChunk_initialize(chunk);
  return chunk;
}

// Overwrites the fields without freeing them, because it is meant for raw memory. On a chunk that
// still holds data, the pointer to that data would be lost.
void Korvella_CDataChunk_initialize(Korvella_CDataChunk* chunk) {
  chunk->data = nullptr;
  chunk->size = 0;
  chunk->clear = chunkClear;
  chunk->deepCopy = chunkDeepCopy;
  chunk->destroy = chunkDestroy;
  chunk->destroyWithoutFree = chunkClear;
}

// Copies the numbers as raw bytes, so size counts bytes: three 8-byte doubles give 24. With n = 0
// values is not read and may be null.
Korvella_CDataChunk* Korvella_CDataChunk_fromDoubles(const double* values, size_t n) {
  Korvella_CDataChunk* chunk = Korvella_CDataChunk_construct();
  if (!chunk || n == 0) return chunk;
  chunk->data = static_cast<unsigned char*>(std::malloc(n * sizeof(double)));
  if (!chunk->data) return chunk;
  std::memcpy(chunk->data, values, n * sizeof(double));
  chunk->size = n * sizeof(double);
  return chunk;
}

// This and the next function take void pointers, so they can serve as destructor and deepCopy of
// an item whose value is a chunk.
void Korvella_CDataChunk_destroyValue(void* chunk) {
  chunkDestroy(static_cast<Korvella_CDataChunk*>(chunk));
}
void* Korvella_CDataChunk_deepCopyValue(void* chunk) {
  return chunkDeepCopy(static_cast<Korvella_CDataChunk*>(chunk));
}

Korvella_CMap* Korvella_CMap_construct() {
  auto* map = static_cast<Korvella_CMap*>(std::malloc(sizeof(Korvella_CMap)));
  if (map) Korvella_CMap_initialize(map);
  return map;
}

// Sets an empty state and the function table. Like the chunk version it frees nothing, so a map in
// use must be cleared first.
void Korvella_CMap_initialize(Korvella_CMap* map) {
  map->items = nullptr;
  map->length = 0;
  map->capacity = 0;
  map->keyIndex = mapKeyIndex;
  map->index = mapIndex;
  map->anyKeyStartsWith = mapAnyKeyStartsWith;
  map->remove = mapRemove;
  map->removeKey = mapRemoveKey;
  map->get = mapGet;
  map->appendNZTK = mapAppendNZTK;
  map->append = mapAppend;
  map->clear = mapClear;
  map->deepCopy = mapDeepCopy;
  map->destroy = mapDestroy;
  map->destroyWithoutFree = mapClear;
  map->setDouble = mapSetDouble;
  map->getDouble = mapGetDouble;
  map->setDoubleNZTK = mapSetDoubleNZTK;
  map->setBoolean = mapSetBoolean;
  map->getBoolean = mapGetBoolean;
  map->setBooleanNZTK = mapSetBooleanNZTK;
}

// Finds a key given by pointer and length, as mapSet needs it. Comparing lengths first means "ab"
// does not match a stored "abc", and keeps memcmp inside the stored key.
size_t Korvella_CMap_keyIndexNZTK(Korvella_CMap* map, const char* key, size_t keyLength) {
  for (size_t i = 0; i < map->length; ++i) {
    const char* k = map->items[i].key;
    if (std::strlen(k) == keyLength && std::memcmp(k, key, keyLength) == 0) return i;
  }
  return KORVELLA_NPOS;
}

void Korvella_CMap_removeIndex(Korvella_CMap* map, size_t index) {
  if (index >= map->length) return;
  // item refers to a slot in the array, so value and key are released before eraseAt moves the
  // next item into that slot.
  Korvella_CMapItem& item = map->items[index];
  releaseValue(item.destructor, item.dataPointer);
  std::free(item.key);
  eraseAt(map->items, map->length, index);
}

// Serves as deepCopy for text and for the two-byte booleans. A null value stays null.
void* Korvella_CMap_deepCopyString(void* text) {
  if (!text) return nullptr;
  const char* source = static_cast<const char*>(text);
  return copyKey(source, std::strlen(source));
}

void* Korvella_CMap_deepCopyDouble(void* value) {
  if (!value) return nullptr;
  auto* copy = static_cast<double*>(std::malloc(sizeof(double)));
  if (copy) *copy = *static_cast<double*>(value);
  return copy;
}

void Korvella_CMap_destroyValue(void* map) { mapDestroy(static_cast<Korvella_CMap*>(map)); }
// Null is caught here because mapDeepCopy reads the length at once. The result is also null when
// an item in the nested map has no deepCopy.
void* Korvella_CMap_deepCopyValue(void* map) {
  return map ? mapDeepCopy(static_cast<Korvella_CMap*>(map)) : nullptr;
}

Korvella_CList* Korvella_CList_construct() {
  auto* list = static_cast<Korvella_CList*>(std::malloc(sizeof(Korvella_CList)));
  if (list) Korvella_CList_initialize(list);
  return list;
}

void Korvella_CList_initialize(Korvella_CList* list) {
  list->items = nullptr;
  list->length = 0;
  list->capacity = 0;
  list->index = listIndex;
  list->remove = listRemove;
  list->get = listGet;
  list->append = listAppend;
  list->deepCopy = listDeepCopy;
  list->clear = listClear;
  list->destroy = listDestroy;
  list->destroyWithoutFree = listClear;
}

// Lets a list be stored as a value in another container, which then destroys the nested list with
// its items.
void Korvella_CList_destroyValue(void* list) { listDestroy(static_cast<Korvella_CList*>(list)); }
void* Korvella_CList_deepCopyValue(void* list) {
  return list ? listDeepCopy(static_cast<Korvella_CList*>(list)) : nullptr;
}
