// The object check and the quarantine that keeps destroyed objects readable.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/external_object.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

// Counts real releases, which is how the tests tell an object that is held in quarantine from one
// that is freed.
int released = 0;
void countingRelease(void* object) {
  ++released;
  std::free(object);
}

// The head alone is enough for these tests, since the check and the quarantine work with the alive
// mark and the kind. It comes from malloc because countingRelease frees it.
KorvellaObjectHead* newObject(int kind) {
  auto* head = static_cast<KorvellaObjectHead*>(std::malloc(sizeof(KorvellaObjectHead)));
  head->magicNumber = KORVELLA_OBJECT_ALIVE;
  head->objectKind = kind;
  return head;
}

// Takes one object through its life: alive, asked for as the wrong kind, quarantined and finally
// released. A null pointer is refused without a message, unlike a wrong object.
TEST(ExternalObject, CheckClassifiesAndReports) {
  MessageStateGuard guard;
  // The check is given no context, so its messages reach the recorder through this redirect.
  Korvella_redirectModelicaFormatError(recordFormatError);
  KorvellaObjectHead* gas = newObject(KORVELLA_OBJECT_GAS);

  EXPECT_EQ(Korvella_checkObject(nullptr, KORVELLA_OBJECT_GAS, "f"), 0);
  EXPECT_TRUE(recordedMessages().empty());
  EXPECT_EQ(Korvella_checkObject(gas, KORVELLA_OBJECT_GAS, "f"), 1);
  EXPECT_TRUE(recordedMessages().empty());

  // An alive object of another kind is foreign to the caller.
  EXPECT_EQ(Korvella_checkObject(gas, KORVELLA_OBJECT_LIQUID, "Korvella_Liquid_f"), 0);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_NE(recordedMessages()[0].text.find("was passed to function Korvella_Liquid_f!\n"),
            std::string::npos);
  // The hint about deletion is kept for destroyed objects; an alive one of another kind must not
  // get it.
  EXPECT_EQ(recordedMessages()[0].text.find("already deleted"), std::string::npos);

  clearRecordedMessages();
  released = 0;
  Korvella_quarantineObject(KORVELLA_OBJECT_GAS, gas, countingRelease);
  // Reading the head is still valid here because the memory is held: quarantining changes the mark
  // and puts off the release function until later.
  EXPECT_EQ(gas->magicNumber, KORVELLA_OBJECT_DESTROYED);
  EXPECT_EQ(released, 0);
  EXPECT_TRUE(Korvella_isQuarantined(KORVELLA_OBJECT_GAS, gas));
  EXPECT_EQ(Korvella_checkObject(gas, KORVELLA_OBJECT_GAS, "Korvella_Gas_f"), 0);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_NE(recordedMessages()[0].text.find("Most likely the instance was already deleted!"),
            std::string::npos);

  // With the fatal kind masked out the check stays silent.
  clearRecordedMessages();
  Korvella_set_debug_level(0);
  EXPECT_EQ(Korvella_checkObject(gas, KORVELLA_OBJECT_GAS, "f"), 0);
  EXPECT_TRUE(recordedMessages().empty());
  Korvella_flushQuarantine(KORVELLA_OBJECT_GAS);
  EXPECT_EQ(released, 1);
}

// The flush comes before the counter is reset, so releases of objects left by earlier tests are
// not counted.
TEST(ExternalObject, QuarantineKeepsTheNewestPerKind) {
  Korvella_flushAllQuarantines();
  released = 0;
  KorvellaObjectHead* first = newObject(KORVELLA_OBJECT_RAW_MEMORY);
  Korvella_quarantineObject(KORVELLA_OBJECT_RAW_MEMORY, first, countingRelease);
  // Starts at 1 because first already takes a place. The quarantine is then exactly full with
  // nothing released.
  for (int i = 1; i < KORVELLA_QUARANTINE_SIZE; ++i)
    Korvella_quarantineObject(KORVELLA_OBJECT_RAW_MEMORY, newObject(KORVELLA_OBJECT_RAW_MEMORY),
                              countingRelease);
  KorvellaObjectHead* liquid = newObject(KORVELLA_OBJECT_LIQUID);
  Korvella_quarantineObject(KORVELLA_OBJECT_LIQUID, liquid, countingRelease);
  EXPECT_EQ(released, 0);
  EXPECT_EQ(Korvella_quarantineCount(KORVELLA_OBJECT_RAW_MEMORY), KORVELLA_QUARANTINE_SIZE);
  EXPECT_TRUE(Korvella_isQuarantined(KORVELLA_OBJECT_RAW_MEMORY, first));

  // One more of the same kind releases the oldest; other kinds are unaffected.
  Korvella_quarantineObject(KORVELLA_OBJECT_RAW_MEMORY, newObject(KORVELLA_OBJECT_RAW_MEMORY),
                            countingRelease);
  EXPECT_EQ(released, 1);
  // The memory of first is freed by now, so just its address is passed. The new object was
  // allocated before that release and therefore cannot have the same address.
  EXPECT_FALSE(Korvella_isQuarantined(KORVELLA_OBJECT_RAW_MEMORY, first));
  EXPECT_TRUE(Korvella_isQuarantined(KORVELLA_OBJECT_LIQUID, liquid));
  EXPECT_EQ(Korvella_quarantineCount(KORVELLA_OBJECT_RAW_MEMORY), KORVELLA_QUARANTINE_SIZE);

  Korvella_flushAllQuarantines();
  // The full quarantine, the one object beyond it and the liquid make KORVELLA_QUARANTINE_SIZE +
  // 2.
  EXPECT_EQ(released, KORVELLA_QUARANTINE_SIZE + 2);
  EXPECT_EQ(Korvella_quarantineCount(KORVELLA_OBJECT_LIQUID), 0);
}

}  // namespace
