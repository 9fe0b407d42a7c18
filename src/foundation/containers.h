// Small typed containers of the C-style records: an ordered string-keyed map,
// a list and a byte block. Items are few, so keys are searched linearly and the
// first match wins.
#pragma once

#include <cstddef>

// The tag is stored beside a void pointer in map and list items. The pointer carries no type
// itself, so a reader has to look at the tag before casting.
enum Korvella_CDataType : unsigned {
  TCDT_unknown = 0,
  TCDT_string = 1,
  TCDT_double = 2,
  TCDT_boolean = 3,
  TCDT_doubleVector = 4,
  TCDT_dataChunk = 5,
  TCDT_list = 6,
  TCDT_map = 7,
  TCDT_mediumInformation = 8,
  TCDT_gasModel = 9,
  TCDT_realMixtureModel = 10,
  TCDT_liquidModel = 11,
  TCDT_vleFluidModel = 12,
};

// The status a map's get returns. NoError is 0, so a bare truth test on the result is true on
// failure, and a missing key can be told from a value of another type.
enum Korvella_CListAndMapError : unsigned {
  TCLAME_NoError = 0,
  TCLAME_ItemNotFound = 1,
  TCLAME_InvalidDataType = 2,
};

// Hooks take a plain void pointer, so a function with a typed parameter needs a wrapper of exactly
// this signature; calling it through a cast function pointer is undefined behaviour.
typedef void (*Korvella_CDestructor)(void* value);
typedef void* (*Korvella_CDeepCopy)(void* value);

// "Not found" / "not set" for size_t results.
inline constexpr size_t KORVELLA_NPOS = static_cast<size_t>(-1);

// The function pointers stand in for methods but get no implicit object, so a call names the
// record twice, as in chunk->clear(chunk). Sizes are in bytes: 3 doubles of 8 bytes take 24.
struct Korvella_CDataChunk {
  unsigned char* data;
  size_t size;
  void (*clear)(Korvella_CDataChunk* chunk);
  Korvella_CDataChunk* (*deepCopy)(Korvella_CDataChunk* chunk);
  void (*destroy)(Korvella_CDataChunk* chunk);
  void (*destroyWithoutFree)(Korvella_CDataChunk* chunk);
};

Korvella_CDataChunk* Korvella_CDataChunk_construct();
void Korvella_CDataChunk_initialize(Korvella_CDataChunk* chunk);
// A chunk holding a copy of n doubles.
Korvella_CDataChunk* Korvella_CDataChunk_fromDoubles(const double* values, size_t n);
// Hooks for chunk values stored in maps and lists.
void Korvella_CDataChunk_destroyValue(void* chunk);
void* Korvella_CDataChunk_deepCopyValue(void* chunk);

// Value, tag and both hooks sit in one item, so a single map can mix types; code that moves an
// item has to move all of its fields together.
struct Korvella_CMapItem {
  Korvella_CDataType dataType;
  void* dataPointer;
  char* key;
  Korvella_CDestructor destructor;
  Korvella_CDeepCopy deepCopy;
};

struct Korvella_CMap {
  Korvella_CMapItem* items;
  size_t length;
  size_t capacity;
  size_t (*keyIndex)(Korvella_CMap* map, const char* key);
  size_t (*index)(Korvella_CMap* map, void* value);
  char (*anyKeyStartsWith)(Korvella_CMap* map, const char* prefix);
  void (*remove)(Korvella_CMap* map, void* value);
  void (*removeKey)(Korvella_CMap* map, const char* key);
  // The status takes the return value, so the pointer comes back through out; test the status
  // before using it.
  Korvella_CListAndMapError (*get)(Korvella_CMap* map, const char* key, Korvella_CDataType type,
                                   void** out);
  // The explicit length lets key be a slice of a longer text: "T_in;p" with length 4 names T_in.
  void (*appendNZTK)(Korvella_CMap* map, const char* key, size_t keyLength, void* value,
                     Korvella_CDataType type, Korvella_CDestructor destructor,
                     Korvella_CDeepCopy deepCopy);
  void (*append)(Korvella_CMap* map, const char* key, void* value, Korvella_CDataType type,
                 Korvella_CDestructor destructor, Korvella_CDeepCopy deepCopy);
  void (*clear)(Korvella_CMap* map);
  Korvella_CMap* (*deepCopy)(Korvella_CMap* map);
  void (*destroy)(Korvella_CMap* map);
  // A record embedded in another has no heap block of its own, so its address must not reach a
  // deallocation function.
  void (*destroyWithoutFree)(Korvella_CMap* map);
  void (*setDouble)(Korvella_CMap* map, const char* key, double value);
  // There is no status here, so a missing key looks the same as a stored value equal to
  // defaultValue; use get where the difference matters.
  double (*getDouble)(Korvella_CMap* map, const char* key, double defaultValue);
  void (*setDoubleNZTK)(Korvella_CMap* map, const char* key, size_t keyLength, double value);
  void (*setBoolean)(Korvella_CMap* map, const char* key, char value);
  char (*getBoolean)(Korvella_CMap* map, const char* key, char defaultValue);
  void (*setBooleanNZTK)(Korvella_CMap* map, const char* key, size_t keyLength, char value);
};

Korvella_CMap* Korvella_CMap_construct();
// Sets up a map record that lives inside another record.
void Korvella_CMap_initialize(Korvella_CMap* map);
size_t Korvella_CMap_keyIndexNZTK(Korvella_CMap* map, const char* key, size_t keyLength);
void Korvella_CMap_removeIndex(Korvella_CMap* map, size_t index);
// Matches Korvella_CDeepCopy, so it can be passed to append as the copy hook.
void* Korvella_CMap_deepCopyString(void* text);
void* Korvella_CMap_deepCopyDouble(void* value);
// Hooks for map values stored in maps and lists.
void Korvella_CMap_destroyValue(void* map);
void* Korvella_CMap_deepCopyValue(void* map);

struct Korvella_CListItem {
  Korvella_CDataType dataType;
  void* dataPointer;
  Korvella_CDestructor destructor;
  Korvella_CDeepCopy deepCopy;
};

struct Korvella_CList {
  Korvella_CListItem* items;
  size_t length;
  size_t capacity;
  size_t (*index)(Korvella_CList* list, void* value);
  void (*remove)(Korvella_CList* list, void* value);
  // Gives a bare pointer without tag or status, so the caller must know the type or read
  // items[i].dataType.
  void* (*get)(Korvella_CList* list, size_t i);
  void (*append)(Korvella_CList* list, void* value, Korvella_CDataType type,
                 Korvella_CDestructor destructor, Korvella_CDeepCopy deepCopy);
  Korvella_CList* (*deepCopy)(Korvella_CList* list);
  void (*clear)(Korvella_CList* list);
  void (*destroy)(Korvella_CList* list);
  void (*destroyWithoutFree)(Korvella_CList* list);
};

Korvella_CList* Korvella_CList_construct();
void Korvella_CList_initialize(Korvella_CList* list);
void Korvella_CList_destroyValue(void* list);
void* Korvella_CList_deepCopyValue(void* list);
