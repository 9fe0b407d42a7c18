// The typed map, list and data chunk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/containers.h"

namespace {

// Shared by the tests, so each one that counts sets it to 0 first. Its address also serves as a
// non-null pointer that no container owns.
int g_destroyed = 0;
void countingFree(void* value) {
  ++g_destroyed;
  std::free(value);
}

// Comes from malloc because the items are released with std::free or countingFree.
double* heapDouble(double v) {
  auto* p = static_cast<double*>(std::malloc(sizeof(double)));
  *p = v;
  return p;
}

// A literal cannot be given to an item whose destructor is free, so the map gets a heap copy. The
// cast is needed because the copy function takes a non-const pointer.
char* heapText(const char* text) { return static_cast<char*>(Korvella_CMap_deepCopyString(const_cast<char*>(text))); }

// The two failures have different codes, and neither may write the output. Starting out at the
// address of g_destroyed makes such a write visible, which a null start would not do if null were
// written. The getters with a default return it for a missing key.
TEST(CMap, GetReportsMissingAndWrongTypeWithoutWriting) {
  Korvella_CMap* map = Korvella_CMap_construct();
  void* out = &g_destroyed;
  EXPECT_EQ(map->get(map, "K", TCDT_double, &out), TCLAME_ItemNotFound);
  EXPECT_EQ(out, &g_destroyed);
  map->append(map, "K", heapText("v"), TCDT_string, std::free, Korvella_CMap_deepCopyString);
  EXPECT_EQ(map->get(map, "K", TCDT_double, &out), TCLAME_InvalidDataType);
  EXPECT_EQ(out, &g_destroyed);
  EXPECT_EQ(map->get(map, "K", TCDT_string, &out), TCLAME_NoError);
  EXPECT_STREQ(static_cast<char*>(out), "v");
  EXPECT_EQ(map->getDouble(map, "missing", 2.5), 2.5);
  EXPECT_EQ(map->getBoolean(map, "missing", 1), 1);
  map->destroy(map);
  map = nullptr;
}

// Appending does not replace: both items stay and the length is 2. Lookups by key stop at the
// first, while index searches by value pointer and so can reach the second.
TEST(CMap, DuplicateKeysFirstMatchWins) {
  Korvella_CMap* map = Korvella_CMap_construct();
  double* first = heapDouble(1);
  double* second = heapDouble(2);
  map->append(map, "K", first, TCDT_double, std::free, Korvella_CMap_deepCopyDouble);
  map->append(map, "K", second, TCDT_double, std::free, Korvella_CMap_deepCopyDouble);
  EXPECT_EQ(map->length, 2u);
  void* out = nullptr;
  map->get(map, "K", TCDT_double, &out);
  EXPECT_EQ(out, first);
  EXPECT_EQ(map->keyIndex(map, "K"), 0u);
  EXPECT_EQ(map->index(map, second), 1u);
  EXPECT_EQ(map->keyIndex(map, "other"), KORVELLA_NPOS);
  // Removes one item, not all with this key, so the second value becomes visible. The first value
  // is freed here and its pointer must not be read any more.
  map->removeKey(map, "K");
  map->get(map, "K", TCDT_double, &out);
  EXPECT_EQ(out, second);
  EXPECT_EQ(map->length, 1u);
  map->destroy(map);
}

// A setter on an existing key destroys the old value once and puts the new one in the same place,
// so length and order stay. It appends when the key is absent.
TEST(CMap, SettersReplaceTheFirstItem) {
  Korvella_CMap* map = Korvella_CMap_construct();
  g_destroyed = 0;
  map->append(map, "A", heapText("keep"), TCDT_string, std::free, Korvella_CMap_deepCopyString);
  map->append(map, "K", heapDouble(1), TCDT_double, countingFree, Korvella_CMap_deepCopyDouble);
  map->setDouble(map, "K", 2);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(map->length, 2u);
  EXPECT_EQ(map->getDouble(map, "K", 0), 2);
  EXPECT_EQ(map->keyIndex(map, "K"), 1u);  // place kept

  // The setter may change the type as well: K was a double, and its item is now found as a
  // boolean.
  map->setBoolean(map, "K", 1);
  void* out = nullptr;
  ASSERT_EQ(map->get(map, "K", TCDT_boolean, &out), TCLAME_NoError);
  EXPECT_EQ(static_cast<char*>(out)[0], 1);
  // A boolean value occupies at least two bytes, the flag and a zero after it.
  EXPECT_EQ(static_cast<char*>(out)[1], 0);

  // The number says how many characters belong to the key: 6 of "NEWKEY_garbage" give "NEWKEY".
  // The next call cuts "NEWKEYX" to the same key and replaces the item, so the length ends at 3
  // with A, K and NEWKEY.
  map->setDoubleNZTK(map, "NEWKEY_garbage", 6, 7.5);
  EXPECT_EQ(map->getDouble(map, "NEWKEY", 0), 7.5);
  map->setBooleanNZTK(map, "NEWKEYX", 6, 0);
  EXPECT_EQ(map->get(map, "NEWKEY", TCDT_boolean, &out), TCLAME_NoError);
  EXPECT_EQ(map->length, 3u);
  EXPECT_TRUE(map->anyKeyStartsWith(map, "NEW"));
  EXPECT_FALSE(map->anyKeyStartsWith(map, "Z"));
  map->destroy(map);
}

// Removal searches by value pointer, and later items move up: A, B, C becomes A, C. The counter is
// 1 after that and 3 after clear, so the removed value is not destroyed again.
TEST(CMap, RemoveKeepsOrderAndRunsDestructorOnce) {
  Korvella_CMap* map = Korvella_CMap_construct();
  g_destroyed = 0;
  const char* keys[] = {"A", "B", "C"};
  void* values[3];
  for (int i = 0; i < 3; ++i) {
    values[i] = heapDouble(i);
    map->append(map, keys[i], values[i], TCDT_double, countingFree, nullptr);
  }
  map->remove(map, values[1]);
  EXPECT_EQ(g_destroyed, 1);
  ASSERT_EQ(map->length, 2u);
  EXPECT_STREQ(map->items[0].key, "A");
  EXPECT_STREQ(map->items[1].key, "C");
  map->remove(map, &g_destroyed);  // not there: nothing
  EXPECT_EQ(map->length, 2u);
  map->clear(map);
  EXPECT_EQ(g_destroyed, 3);
  // Clearing gives up the item storage as well as the values, so the next append has to allocate
  // anew.
  EXPECT_EQ(map->capacity, 0u);
  map->append(map, "again", nullptr, TCDT_unknown, nullptr, nullptr);  // still usable
  EXPECT_EQ(map->length, 1u);
  map->destroy(map);
}

// The capacity expected after the given number of appends to a new container.
struct GrowthCase {
  int appends;
  size_t capacity;
};

// Nothing is reserved before the first append, which makes room for 10 items. A full container
// then doubles: the 11th item leads to 20, the 21st to 40 and the 41st to 80. Map and list follow
// the same rule.
TEST(Containers, GrowthRule) {
  const GrowthCase cases[] = {{0, 0}, {1, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 40}, {41, 80}};
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.appends);
    Korvella_CMap* map = Korvella_CMap_construct();
    Korvella_CList* list = Korvella_CList_construct();
    for (int i = 0; i < c.appends; ++i) {
      map->append(map, std::to_string(i).c_str(), nullptr, TCDT_unknown, nullptr, nullptr);
      list->append(list, nullptr, TCDT_unknown, nullptr, nullptr);
    }
    EXPECT_EQ(map->capacity, c.capacity);
    EXPECT_EQ(list->capacity, c.capacity);
    EXPECT_EQ(map->length, static_cast<size_t>(c.appends));
    map->destroy(map);
    list->destroy(list);
  }
}

// An empty map yields an empty copy and not null, because null is how a failed copy is reported.
TEST(Containers, DeepCopy) {
  Korvella_CMap* empty = Korvella_CMap_construct();
  Korvella_CMap* emptyCopy = empty->deepCopy(empty);
  ASSERT_NE(emptyCopy, nullptr);
  EXPECT_EQ(emptyCopy->length, 0u);

  // Nested: a map holding a list holding a chunk of doubles.
  const double values[] = {1.5, -2.0, 3.25};
  Korvella_CList* list = Korvella_CList_construct();
  list->append(list, Korvella_CDataChunk_fromDoubles(values, 3), TCDT_doubleVector,
               Korvella_CDataChunk_destroyValue, Korvella_CDataChunk_deepCopyValue);
  Korvella_CMap* map = Korvella_CMap_construct();
  // From here the map owns the list, and the list owns its chunk. Destroying the map releases all
  // three, so the test does not destroy the list on its own.
  map->append(map, "list", list, TCDT_list, Korvella_CList_destroyValue, Korvella_CList_deepCopyValue);
  map->setDouble(map, "x", 4);
  Korvella_CMap* copy = map->deepCopy(map);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->capacity, map->capacity);
  void* out = nullptr;
  ASSERT_EQ(copy->get(copy, "list", TCDT_list, &out), TCLAME_NoError);
  auto* copiedList = static_cast<Korvella_CList*>(out);
  // Equal content at different addresses, for the list and for the chunk data, shows that the copy
  // reaches every level.
  EXPECT_NE(copiedList, list);
  auto* chunk = static_cast<Korvella_CDataChunk*>(copiedList->get(copiedList, 0));
  auto* original = static_cast<Korvella_CDataChunk*>(list->get(list, 0));
  ASSERT_EQ(chunk->size, 3 * sizeof(double));
  EXPECT_NE(chunk->data, original->data);
  EXPECT_EQ(std::memcmp(chunk->data, values, sizeof values), 0);
  EXPECT_EQ(copiedList->get(copiedList, 1), nullptr);  // index equal to the length
  // This also frees list and original, so neither may be used below.
  map->destroy(map);  // the copy stays intact
  EXPECT_EQ(copy->getDouble(copy, "x", 0), 4);

  // An item without a deep-copy function makes the whole copy fail.
  copy->append(copy, "ref", &g_destroyed, TCDT_unknown, nullptr, nullptr);
  // The item has no destructor either, so the containers leave the global alone when they are
  // destroyed. The failed copy returns nothing to release, and the source stays usable.
  EXPECT_EQ(copy->deepCopy(copy), nullptr);
  Korvella_CList* refs = Korvella_CList_construct();
  refs->append(refs, &g_destroyed, TCDT_unknown, nullptr, nullptr);
  EXPECT_EQ(refs->deepCopy(refs), nullptr);
  refs->destroy(refs);
  copy->destroy(copy);
  empty->destroy(empty);
  emptyCopy->destroy(emptyCopy);
}

// Items are found by their value pointer. After a is removed, b moves to index 0, and destroying
// the list runs the destructor for the one item left, which brings the count to 2.
TEST(CList, IndexRemoveAndClear) {
  Korvella_CList* list = Korvella_CList_construct();
  g_destroyed = 0;
  void* a = heapDouble(1);
  void* b = heapDouble(2);
  list->append(list, a, TCDT_double, countingFree, Korvella_CMap_deepCopyDouble);
  list->append(list, b, TCDT_double, countingFree, Korvella_CMap_deepCopyDouble);
  EXPECT_EQ(list->index(list, b), 1u);
  EXPECT_EQ(list->index(list, &g_destroyed), KORVELLA_NPOS);
  list->remove(list, a);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(list->get(list, 0), b);
  list->destroy(list);
  EXPECT_EQ(g_destroyed, 2);
  Korvella_CList* none = nullptr;
  Korvella_CList_destroyValue(none);  // NULL is ignored
}

// Copying an empty chunk gives a real object with size 0 and null data, which must be destroyed
// like any other. Clearing releases the data but keeps the function pointers, so destroy can still
// be called through the object.
TEST(CDataChunk, ClearAndCopyEmpty) {
  Korvella_CDataChunk* chunk = Korvella_CDataChunk_construct();
  Korvella_CDataChunk* copy = chunk->deepCopy(chunk);
  EXPECT_EQ(copy->size, 0u);
  EXPECT_EQ(copy->data, nullptr);
  const double v = 1;
  Korvella_CDataChunk* full = Korvella_CDataChunk_fromDoubles(&v, 1);
  full->clear(full);
  EXPECT_EQ(full->size, 0u);
  EXPECT_EQ(full->data, nullptr);
  EXPECT_NE(full->destroy, nullptr);
  full->destroy(full);
  chunk->destroy(chunk);
  copy->destroy(copy);
}

}  // namespace
