// Generic external objects: raw memory blocks and dispatch by kind text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/external_object.h"
#include "foundation/message.h"
#include "korvella/gas.h"
#include "korvella/library.h"
#include "korvella/liquid.h"
#include "korvella/realmixture.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

// Makes a zeroed "calloc" block whose complaints go to the recorder, so a test can count and read
// them through recordedMessages(). bytes is the block size in bytes, while nc counts the doubles
// offered in xi as initial content. The name "blk" turns up in the complaint texts checked below.
// The caller has to destroy the block.
void* rawBlock(int bytes, const double* xi, int nc) {
  return Korvella_createExternalObject_errorInterface("calloc", nullptr, bytes, xi, nc, -1, "blk",
                                                      recordFormatMessage, recordFormatError,
                                                      nullptr, nullptr);
}

// Prefills the result with -7 so that a refused read, which leaves the buffer alone, cannot be
// mistaken for a block of zeros. count is a number of doubles, not of bytes.
std::vector<double> readAll(void* block, int count) {
  std::vector<double> values(count, -7.0);
  Korvella_getDoubleVector(0, count, block, values.data());
  return values;
}

// The kind text has to match exactly: wrong case, a trailing blank, an empty text and a null
// pointer each give a null object.
TEST(GenericObjects, UnknownKindTextsGiveNull) {
  for (const char* kind : {"gas", "VLEFluid ", "", "CALLOC"})
    EXPECT_EQ(Korvella_createExternalObject(kind, "Water", 8, nullptr, 0, -1, "x"), nullptr) << kind;
  EXPECT_EQ(Korvella_createExternalObject(nullptr, "Water", 8, nullptr, 0, -1, "x"), nullptr);
}

TEST(GenericObjects, InitialContentIsCutToTheBlock) {
  const double xi[] = {1, 2, 3, 4};
  struct Case {
    int bytes, nc;
    const double* xi;
    // With no initial content the 32 bytes read back as four zeros. A 16-byte block has room for
    // two of the four offered values, so 3 and 4 are dropped. A 64-byte block takes both values
    // and keeps its other six doubles at zero.
    std::vector<double> expected;
  } cases[] = {
      {32, 0, nullptr, {0, 0, 0, 0}},
      {16, 4, xi, {1, 2}},
      {64, 2, xi, {1, 2, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    void* block = rawBlock(c.bytes, c.xi, c.nc);
    ASSERT_NE(block, nullptr);
    // A double takes 8 bytes, so bytes / 8 reads the whole block and stays just inside its end.
    EXPECT_EQ(readAll(block, c.bytes / 8), c.expected) << c.bytes << " bytes, nc " << c.nc;
    Korvella_destroyExternalObject(block);
  }
}

// Reads and writes measure their length differently: Korvella_getDoubleVector takes a byte offset
// and a count of doubles, Korvella_setDoubleVector a byte offset and a length in bytes.
TEST(GenericObjects, WritesAreCutToTheBlockAndOutsideRequestsRefused) {
  MessageStateGuard guard;
  void* block = rawBlock(16, nullptr, 0);
  const double many[] = {5, 6, 7, 8};
  // Offers 32 bytes to a 16-byte block from offset 0. The first two doubles are stored and the
  // rest is dropped without a message, unlike the write at offset 12 further down.
  Korvella_setDoubleVector(many, 0, sizeof many, block);
  EXPECT_EQ(readAll(block, 2), (std::vector<double>{5, 6}));
  EXPECT_TRUE(recordedMessages().empty());

  double untouched = -7;
  Korvella_getDoubleVector(8, 0, block, &untouched);  // count 0 copies nothing
  EXPECT_EQ(untouched, -7);
  Korvella_getDoubleVector(8, 2, block, &untouched);  // 16 bytes at 8: outside
  Korvella_getDoubleVector(-8, 1, block, &untouched);
  // This write starts inside the block but would end at byte 12 + 8 = 20 of 16. It is refused as a
  // whole, so the block still holds 5 and 6 afterwards.
  Korvella_setDoubleVector(many, 12, 8, block);
  EXPECT_EQ(untouched, -7);
  EXPECT_EQ(readAll(block, 2), (std::vector<double>{5, 6}));
  // Two refused reads and one refused write make three messages in call order; the read with count
  // 0 is no error and adds none. The exact count needs an empty record at the start of the test.
  ASSERT_EQ(recordedMessages().size(), 3u);
  EXPECT_NE(recordedMessages()[0].text.find("Korvella-Error(blk, Korvella_getDoubleVector)"),
            std::string::npos);
  EXPECT_NE(recordedMessages()[2].text.find("Korvella_setDoubleVector"), std::string::npos);
  Korvella_destroyExternalObject(block);
}

// The family objects show an empty instance name as "Unnamed instance"; a
// memory block's complaint must not start "Korvella-Error(, ...".
TEST(GenericObjects, EmptyInstanceNameShowsAsUnnamedInstance) {
  MessageStateGuard guard;
  void* block = Korvella_createExternalObject_errorInterface("calloc", nullptr, 8, nullptr, 0, -1, "",
                                                             recordFormatMessage, recordFormatError,
                                                             nullptr, nullptr);
  ASSERT_NE(block, nullptr);
  double value = -7;
  // Asks for 16 bytes of an 8-byte block to provoke one complaint. The refusal has to come before
  // any copying, because value has room for a single double.
  Korvella_getDoubleVector(0, 2, block, &value);
  Korvella_destroyExternalObject(block);
  ASSERT_EQ(recordedMessages().size(), 1u);
  // rfind with start position 0 can match only at the beginning of the text, so a result of 0
  // means that the message starts with this prefix.
  EXPECT_EQ(recordedMessages()[0].text.rfind("Korvella-Error(Unnamed instance, Korvella_getDoubleVector):", 0),
            0u)
      << recordedMessages()[0].text;
}

// A context handed over through the callbackFunctions variant is borrowed by the block. Destroying
// the block must leave it usable, and the host destroys it itself afterwards.
TEST(GenericObjects, LentContextStaysWithTheHost) {
  CallbackFunctions* lent = CallbackFunctions_construct();
  void* block = Korvella_createExternalObject_callbackFunctions("calloc", nullptr, 8, nullptr, 0, -1,
                                                                 nullptr, lent);
  ASSERT_NE(block, nullptr);
  Korvella_destroyExternalObject(block);
  lent->setName(lent, "still mine");  // would be a use after free under ASan
  lent->destroy(lent);
}

// Without a lent context the complaints go to the process-wide host functions.
TEST(GenericObjects, BlockWithoutALentContextStillReports) {
  MessageStateGuard guard;
  // The blocks below get a null context, so their complaints reach the recorder only if the
  // process-wide functions are redirected before the first call, the refused creation included.
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  // A negative size gives null and a message; it is the first of the three counted at the end.
  EXPECT_EQ(Korvella_createExternalObject_callbackFunctions("calloc", nullptr, -8, nullptr, 0, -1,
                                                            nullptr, nullptr),
            nullptr);
  void* block = Korvella_createExternalObject_callbackFunctions("calloc", nullptr, 16, nullptr, 0,
                                                                -1, nullptr, nullptr);
  ASSERT_NE(block, nullptr);
  double values[4] = {-7, -7, -7, -7};
  // Both requests overrun the 16-byte block: the read wants 4 * 8 = 32 bytes, the write would end
  // at byte 8 + 16 = 24. Each adds one message and copies nothing.
  Korvella_getDoubleVector(0, 4, block, values);
  Korvella_setDoubleVector(values, 8, 16, block);
  EXPECT_EQ(values[0], -7);
  Korvella_destroyExternalObject(block);
  ASSERT_EQ(recordedMessages().size(), 3u);
  EXPECT_NE(recordedMessages()[0].text.find("must not be negative"), std::string::npos);
  EXPECT_NE(recordedMessages()[1].text.find("Korvella_getDoubleVector"), std::string::npos);
  EXPECT_NE(recordedMessages()[2].text.find("Korvella_setDoubleVector"), std::string::npos);
}

// Using a pointer after its destruction relies on the object's header staying readable with a mark
// that says it was destroyed. That mark is how the read below can be answered with a complaint.
TEST(GenericObjects, StalePointerIsRecognisedAndWrongKindReported) {
  MessageStateGuard guard;
  void* block = rawBlock(8, nullptr, 0);
  Korvella_destroyExternalObject(block);
  double value = -7;
  Korvella_getDoubleVector(0, 1, block, &value);
  Korvella_destroyExternalObject(block);  // a second destroy does nothing
  EXPECT_EQ(value, -7);
  // One message for two calls on the stale pointer: the read reports through the error route, the
  // second destroy is silent.
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].route, "error");
  EXPECT_NE(recordedMessages()[0].text.find("already deleted"), std::string::npos);

  // A live object of another kind: the complaint goes through its own context.
  clearRecordedMessages();
  CallbackFunctions* context = CallbackFunctions_construct();
  context->setCallbackFunctions(context, recordFormatMessage, recordFormatError, nullptr, nullptr);
  // A bare header on the stack is enough to play a living object of another kind, because the
  // block functions decide from the mark and the kind before they touch any content. The braces
  // zero the remaining fields, so batchAbort starts at 0.
  KorvellaExternalObjectHeader vle{};
  vle.magicNumber = KORVELLA_OBJECT_ALIVE;
  vle.objectKind = KORVELLA_OBJECT_VLEFLUID;
  vle.callbackFunctions = context;
  Korvella_getDoubleVector(0, 1, &vle, &value);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].text,
            "Korvella-Fatal-Error(Korvella_getDoubleVector): External Object type is wrong!\n");
  EXPECT_EQ(value, -7);

  // The abort request is left as a flag in the object's header and works for an object that is no
  // memory block.
  Korvella_batch_caller_abort(&vle);
  EXPECT_EQ(vle.batchAbort, 1);
  // The header was built by hand and is not passed to a destroy function, so the test has to
  // release the context itself.
  context->destroy(context);
}

}  // namespace

namespace {

TEST(GenericObjects, VLEFluidKindReachesTheVLEFamily) {
  MessageStateGuard guard;
  void* object = Korvella_createExternalObject_errorInterface(
      "VLEFluid", "TESTMODEL.Fluid", 0, nullptr, 1, -1, "generic", recordFormatMessage,
      recordFormatError, nullptr, nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(static_cast<KorvellaObjectHead*>(object)->objectKind, KORVELLA_OBJECT_VLEFLUID);
  double value = -7;
  // The object is alive but of the wrong kind, so the read is refused with the type message and
  // value keeps its -7.
  Korvella_getDoubleVector(0, 1, object, &value);  // not a memory block
  EXPECT_EQ(value, -7);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_NE(recordedMessages()[0].text.find("External Object type is wrong!"), std::string::npos);
  Korvella_destroyExternalObject(object);
  // The mark is read through the pointer after the destroy, so the head has to outlive the
  // object's destruction.
  EXPECT_EQ(static_cast<KorvellaObjectHead*>(object)->magicNumber, KORVELLA_OBJECT_DESTROYED);

  CallbackFunctions* lent = CallbackFunctions_construct();
  // The rule for lent contexts holds for a family object as for a memory block: the object goes
  // first, then the host destroys its own context.
  void* lentObject = Korvella_createExternalObject_callbackFunctions("VLEFluid", "TESTMODEL.Fluid", 0,
                                                                     nullptr, 1, -1, nullptr, lent);
  ASSERT_NE(lentObject, nullptr);
  Korvella_destroyExternalObject(lentObject);
  lent->destroy(lent);
}

}  // namespace

namespace {

// Each family's kind text creates through that family at both creation levels
// and is destroyed by kind; a family object is no memory block.
TEST(GenericObjects, EveryFamilyKindCreatesAndDestroysThroughItsFamily) {
  // One value serves a gas of nc = 2 components: 0.01 is the first mass fraction and the second is
  // the remaining 0.99. The real mixture below is given both fractions.
  const double moistAir[] = {0.01};
  const double masses[] = {0.01, 0.99};
  struct Case {
    const char* kind;
    const char* medium;
    // This goes in the argument that carries the byte size for "calloc"; for the family kinds it
    // carries flags.
    int flags;
    const double* xi;
    int nc, condensingIndex;
    int objectKind;
  } cases[] = {
      {"Gas", "KORVELLA.MOISTAIR", 0, moistAir, 2, 1, KORVELLA_OBJECT_GAS},
      {"Liquid", "VDIWA2006.Water", 0, nullptr, 1, -1, KORVELLA_OBJECT_LIQUID},
      {"RealMixture", "REALMOISTAIR.WATER|REALMOISTAIR.AIR", 0, masses, 2, 0, KORVELLA_OBJECT_REALMIXTURE},
  };
  for (const Case& c : cases) {
    MessageStateGuard guard;
    void* plain = Korvella_createExternalObject(c.kind, c.medium, c.flags, c.xi, c.nc, c.condensingIndex, "g");
    void* reporting = Korvella_createExternalObject_errorInterface(c.kind, c.medium, c.flags, c.xi, c.nc,
                                                                   c.condensingIndex, "g", recordFormatMessage,
                                                                   recordFormatError, nullptr, nullptr);
    ASSERT_NE(plain, nullptr) << c.kind;
    ASSERT_NE(reporting, nullptr) << c.kind;
    EXPECT_EQ(static_cast<KorvellaObjectHead*>(plain)->objectKind, c.objectKind) << c.kind;
    EXPECT_EQ(static_cast<KorvellaObjectHead*>(reporting)->objectKind, c.objectKind) << c.kind;

    double value = -7;
    Korvella_getDoubleVector(0, 1, reporting, &value);
    EXPECT_EQ(value, -7) << c.kind;
    // Counts only the texts about the wrong type, so other messages recorded while the objects
    // were created do not disturb the check.
    int wrongKind = 0;
    for (const auto& m : recordedMessages()) wrongKind += m.text.find("External Object type is wrong!") != std::string::npos;
    EXPECT_EQ(wrongKind, 1) << c.kind;

    Korvella_destroyExternalObject(plain);
    Korvella_destroyExternalObject(reporting);
    EXPECT_EQ(static_cast<KorvellaObjectHead*>(plain)->magicNumber, KORVELLA_OBJECT_DESTROYED) << c.kind;
    EXPECT_EQ(static_cast<KorvellaObjectHead*>(reporting)->magicNumber, KORVELLA_OBJECT_DESTROYED) << c.kind;
  }
}

}  // namespace

namespace {

// Ideal-gas density of a two-component gas of mass fractions w and 1 - w.
double idealGasDensity(double p, double T, double w, double M1, double M2) {
  // Amounts of substance add up, not molar masses, so the mass fractions are divided by the molar
  // masses and the sum is inverted. For w = 0.77, M1 = 0.0280134 and M2 = 0.0319988 this is 1 /
  // (27.487 + 7.188) = 0.02884 kg/mol, which gives about 1.179 kg/m3 at 101325 Pa and 298.15 K.
  const double M = 1.0 / (w / M1 + (1.0 - w) / M2);
  return p * M / (8.314462618 * T);
}

// A Modelica tool destroys its external objects after the terminal section,
// which may already have freed the library's memory: the objects must still
// compute and be destroyed, through whichever family made them.
TEST(GenericObjects, ObjectsOutliveFreeingAllMemory) {
  const double air[] = {0.77, 0.23};  // N2, O2
  const double masses[] = {0.01, 0.99};  // water, air
  const int ids[] = {2};
  // Being constexpr, the pressure can be read in the lambdas with an empty capture list.
  constexpr double kP = 101325;
  struct Case {
    const char* kind;
    const char* medium;
    const double* xi;
    int nc;
    // Brings the four families' different calls to one signature, so a single loop can drive them.
    // The liquid's function takes no pressure.
    std::function<double(void*, double)> density;  // at kP and T
    double expected, tolerance;                     // at kP and 298.15 K
  } cases[] = {
      // IAPWS-95 at 101325 Pa and 298.15 K.
      {"VLEFluid", "Korvella.Water", nullptr, 1,
       [](void* o, double T) { return Korvella_VLEFluidObjectFunctions_density_pTxi(kP, T, nullptr, o); },
       997.0476, 1e-5},
      {"Gas", "NASA.N2|NASA.O2", air, 2,
       [&](void* o, double T) { return Korvella_GasObjectFunctions_density_pTxi(kP, T, air, o); },
       idealGasDensity(kP, 298.15, 0.77, 0.0280134, 0.0319988), 1e-4},
      {"Liquid", "KORVELLA.WATER", nullptr, 1,
       [](void* o, double T) { return Korvella_LiquidObjectFunctions_density_Txi(T, nullptr, o); }, 997.0476,
       1e-3},
      // Moist air of 1 % water, nearly an ideal gas at 1 bar.
      {"RealMixture", "REALMOISTAIR.WATER|REALMOISTAIR.AIR", masses, 2,
       [&](void* o, double T) {
         // If the call writes no result, -7 is returned and fails the check for a positive
         // density.
         double value = -7;
         Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, KORVELLA_REALMIXTURE_MASS_FRACTIONS, masses, o, 0,
                                                          kP, T, 1, ids, &value);
         return value;
       },
       idealGasDensity(kP, 298.15, 0.01, 0.018015268, 0.02896546), 2e-3},
  };
  for (const Case& c : cases) {
    void* object = Korvella_createExternalObject(c.kind, c.medium, 0, c.xi, c.nc, -1, "kept");
    ASSERT_NE(object, nullptr) << c.kind;
    // Computes once before the freeing, at another temperature than afterwards. For the gas, going
    // from 300 K to 298.15 K changes the density by about 0.6 %, far more than its tolerance of
    // 1e-4, so a value kept from this call would not pass there.
    EXPECT_GT(c.density(object, 300), 0.0) << c.kind;
    Korvella_freeAllMemory();
    // The tolerance is relative: 1e-5 for the first case allows about 0.01 kg/m3 around 997.0476.
    EXPECT_NEAR(c.density(object, 298.15), c.expected, c.tolerance * c.expected) << c.kind;
    // Frees again because the density call may have rebuilt shared data; the destroy that follows
    // then also has to manage without it.
    Korvella_freeAllMemory();
    Korvella_destroyExternalObject(object);
    // The mark is read before the next freeing call, so the test relies on the destroyed head only
    // up to this point.
    EXPECT_EQ(static_cast<KorvellaObjectHead*>(object)->magicNumber, KORVELLA_OBJECT_DESTROYED) << c.kind;
  }
  Korvella_freeAllMemory();
}

}  // namespace
