// VLE external objects: creation at three levels on the shared model, option
// flags, instance ids and names, destruction into the quarantine, refused
// pointers, validity tests, the information record and the counters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/external_object.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "recording_model.h"
#include "support/recording_host.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/core/vlefluid_model.h"

using namespace korvella::test;

namespace {

// A medium of one component. Several tests depend on that: the default count of 1 in create, index
// 0 as the only valid component index, and the refusal of counts such as 2.
constexpr const char* kMedium = "TESTMODEL.A";

// Creates through the level that takes message functions, so the object gets a context of its own
// and its messages land in the recorder. The result is null when creation is refused, and a caller
// that gets an object has to destroy it.
VLEFluidMixtureCache* create(const char* name, int flags = 0, const char* instance = "obj",
                             int nc = 1, const double* xi = nullptr) {
  return static_cast<VLEFluidMixtureCache*>(Korvella_VLEFluid_createExternalObject_errorInterface(
      name, flags, xi, nc, instance, recordFormatMessage, recordFormatError, nullptr, nullptr));
}

// Gives each test recorded messages at the start and an empty model registry at the end. Objects a
// test creates are its own to destroy before TearDown runs.
class ExternalObjects : public ::testing::Test {
 protected:
  // Redirects the process-wide message functions too, because the plain creation level and the
  // by-name functions receive none as arguments and would otherwise report past the recorder.
  void SetUp() override {
    Korvella_redirectModelicaFormatMessage(recordFormatMessage);
    Korvella_redirectModelicaFormatError(recordFormatError);
  }
  // Both lock counts must be back at zero, so a path that returns early without unlocking fails
  // the test that took it. The models are freed last, so the next test builds its own; destroyed
  // objects stay in the quarantine beyond this call.
  void TearDown() override {
    EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_vle), 0);
    EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_modelmap), 0);
    Korvella_freeAllMemory();
  }
  // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it spans
  // both.
  MessageStateGuard guard_;
};

// Bits 1, 2, 4 and 8 together (15) switch on the first four steps. Bit 16 works the other way and
// switches off computeDrhodxi, which is otherwise on. Bits 32 and 64 change none of the six
// fields. An option in the medium name wins over the flags: with flag 4 set,
// COMPUTESURFACETENSION=false still gives 0.
TEST_F(ExternalObjects, FlagsAndMediumOptionsSetTheObjectsSteps) {
  struct Case {
    const char* name;
    int flags;
    // The expected field values, in the order in which they are checked below.
    int transport, interpolate, surfaceTension, skipVLE, drhodxi, smooth;
  } cases[] = {
      {kMedium, 0, 0, 0, 0, 0, 1, 0},
      {kMedium, 16, 0, 0, 0, 0, 0, 0},
      {kMedium, 15, 1, 1, 1, 1, 1, 0},
      {kMedium, 32 | 64, 0, 0, 0, 0, 1, 0},
      {"TESTMODEL.A(COMPUTETRANSPORTPROPERTIES=true)", 0, 1, 0, 0, 0, 1, 0},
      {"TESTMODEL.A(COMPUTETRANSPORTPROPERTIES=false, SMOOTHDENSITY=true)", 1, 0, 0, 0, 0, 1, 1},
      {"TESTMODEL.A(COMPUTESURFACETENSION=false, INTERPOLATETRANSPORTPROPERTIES=true)", 4, 0, 1,
       0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
    VLEFluidMixtureCache* o = create(c.name, c.flags);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->computeTransportProperties, c.transport);
    EXPECT_EQ(o->interpolateTransportProperties, c.interpolate);
    EXPECT_EQ(o->computeSurfaceTension, c.surfaceTension);
    EXPECT_EQ(o->skipVLE, c.skipVLE);
    EXPECT_EQ(o->computeDrhodxi, c.drhodxi);
    EXPECT_EQ(o->smoothDensity, c.smooth);
    EXPECT_EQ(o->objectKind, KORVELLA_OBJECT_VLEFLUID);
    // An object made through create owns its context; the test on the caller's context shows the
    // opposite case with 0.
    EXPECT_EQ(o->ownsCallbackFunctions, 1);
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// cacheCount follows the live objects of a model: 2 after two creations, 1 after the first
// destruction, 0 after the second. The model itself stays at 0 and is handed to the next object.
TEST_F(ExternalObjects, ObjectsOfOneMediumShareTheModelAndCountIt) {
  VLEFluidMixtureCache* a = create(kMedium);
  VLEFluidMixtureCache* b = create(kMedium);
  ASSERT_TRUE(a && b);
  Korvella::VLEFluidModel* model = a->vleFluidModel;
  EXPECT_EQ(b->vleFluidModel, model);
  EXPECT_EQ(model->cacheCount, 2);
  // Ids are given out consecutively, which holds here because nothing else creates an object
  // between these calls.
  EXPECT_EQ(b->mediumPointerID, a->mediumPointerID + 1);
  EXPECT_EQ(get_mediumPointer_ID(), b->mediumPointerID + 1);

  Korvella_VLEFluid_destroyExternalObject(a);
  EXPECT_EQ(model->cacheCount, 1);
  // Reading the object after its destruction is possible only because the quarantine keeps its
  // memory. The changed magic number is what lets later calls recognise it.
  EXPECT_EQ(a->magicNumber, KORVELLA_OBJECT_DESTROYED);
  EXPECT_TRUE(Korvella_isQuarantined(KORVELLA_OBJECT_VLEFLUID, a));
  // A second destroy is reported and changes nothing.
  clearRecordedMessages();
  Korvella_VLEFluid_destroyExternalObject(a);
  Korvella_VLEFluid_destroyExternalObject_callbackFunctions(a, b->callbackFunctions);
  // A second decrement would bring the count to 0 while b is still alive, and the model could then
  // be dropped under it.
  EXPECT_EQ(model->cacheCount, 1);
  EXPECT_EQ(countContaining("Most likely the instance was already deleted!"), 2u);
  // The exclamation mark right after the name matters: without it this text would also match the
  // message of the _callbackFunctions variant, and the count would be 2.
  EXPECT_EQ(countContaining("passed to function Korvella_VLEFluid_destroyExternalObject!"), 1u);
  EXPECT_EQ(countContaining(
                "passed to function Korvella_VLEFluid_destroyExternalObject_callbackFunctions!"),
            1u);

  // The model outlives its last object and serves the next one.
  Korvella_VLEFluid_destroyExternalObject(b);
  EXPECT_EQ(model->cacheCount, 0);
  VLEFluidMixtureCache* c = create(kMedium);
  ASSERT_NE(c, nullptr);
  // Getting the same pointer shows that a count of 0 alone does not remove a model from the
  // registry.
  EXPECT_EQ(c->vleFluidModel, model);
  Korvella_VLEFluid_destroyExternalObject(c);
}

// The order is the point: destroy the object, free its model, then push the object out of the
// quarantine. The final release must not follow the model pointer, which is dangling by then.
TEST_F(ExternalObjects, ObjectsLeavingTheQuarantineDoNotTouchTheirModel) {
  VLEFluidMixtureCache* oldest = create(kMedium);
  ASSERT_NE(oldest, nullptr);
  Korvella_VLEFluid_destroyExternalObject(oldest);
  // The model goes first; the destroyed object still points at it.
  Korvella_freeAllMemory();
  // Freeing all memory removes the models but leaves the quarantine alone, so the oldest object is
  // still held.
  ASSERT_TRUE(Korvella_isQuarantined(KORVELLA_OBJECT_VLEFLUID, oldest));
  // Exactly as many destructions as the quarantine has places push the oldest object out. Objects
  // left there by earlier tests do not disturb this, as they leave before it. The first creation
  // in the loop also has to build the model anew.
  for (int i = 0; i < KORVELLA_QUARANTINE_SIZE; ++i) {
    VLEFluidMixtureCache* o = create(kMedium);
    ASSERT_NE(o, nullptr);
    Korvella_VLEFluid_destroyExternalObject(o);
  }
  // From here on the pointer serves only as an address to look up; it must not be dereferenced.
  EXPECT_FALSE(Korvella_isQuarantined(KORVELLA_OBJECT_VLEFLUID, oldest));
  EXPECT_EQ(Korvella_quarantineCount(KORVELLA_OBJECT_VLEFLUID), KORVELLA_QUARANTINE_SIZE);
}

// Three kinds of refusal: a null pointer is ignored silently, a foreign pointer is reported, and
// with debug level 0 a refusal still happens but without a message.
TEST_F(ExternalObjects, RefusedPointersAndTheMaskedFatalLevel) {
  clearRecordedMessages();
  Korvella_VLEFluid_destroyExternalObject(nullptr);
  Korvella_VLEFluid_destroyExternalObject_callbackFunctions(nullptr, nullptr);
  // The record returned on refusal is not left unset: text fields are empty and numbers are -1.
  KorvellaVLEFluidInformation info = Korvella_getVLEFluidInformation_pointer(nullptr);
  EXPECT_EQ(info.mediumName[0], '\0');
  EXPECT_EQ(info.fluidConstants[0], -1.0);
  EXPECT_TRUE(recordedMessages().empty());

  // The buffer imitates an object header, whose first int is the magic number and whose second is
  // the object kind. 1234 is neither the live nor the destroyed mark, so the message must not
  // claim that the instance was already deleted.
  int foreign[32] = {1234, 0};
  Korvella_VLEFluid_destroyExternalObject(foreign);
  info = Korvella_getVLEFluidInformation_pointer(foreign);
  EXPECT_EQ(info.viscosityRange[3], -1.0);
  // Has to stop the test on a mismatch, because the messages are indexed below in the order of the
  // two calls.
  ASSERT_EQ(recordedMessages().size(), 2u);
  EXPECT_NE(recordedMessages()[0].text.find(
                "passed to function Korvella_VLEFluid_destroyExternalObject!\n"),
            std::string::npos);
  EXPECT_EQ(recordedMessages()[0].text.find("already deleted"), std::string::npos);
  EXPECT_NE(recordedMessages()[1].text.find("Korvella_getVLEFluidInformation_pointer"),
            std::string::npos);

  // A live object of another kind is not a VLE object.
  foreign[0] = KORVELLA_OBJECT_ALIVE;
  // With the live mark in place only the kind is wrong, so this reaches the second part of the
  // header check. The value function answers -1 and reports once.
  foreign[1] = KORVELLA_OBJECT_GAS;
  clearRecordedMessages();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_phxi(1e5, 1e5, nullptr, foreign), -1.0);
  EXPECT_EQ(countContaining("An INVALID POINTER"), 1u);

  // Level 0 masks fatal messages as well. The second destroy and the density call on the destroyed
  // object must still be refused, which shows in the -1.
  Korvella_set_debug_level(0);
  clearRecordedMessages();
  VLEFluidMixtureCache* o = create(kMedium);
  ASSERT_NE(o, nullptr);
  Korvella_VLEFluid_destroyExternalObject(o);
  Korvella_VLEFluid_destroyExternalObject(o);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_phxi(1e5, 1e5, nullptr, o), -1.0);
  EXPECT_TRUE(recordedMessages().empty());
}

// The header of a message has three forms: the given name, "Unnamed instance" for an empty string,
// and no instance part at all for null. Null and empty are therefore not interchangeable.
TEST_F(ExternalObjects, InstanceNamesShowInTheObjectsMessages) {
  struct Case {
    const char* instance;
    const char* header;
  } cases[] = {
      {"evaporator", "Korvella-Fatal-Error(evaporator, Korvella_VLEFluidObjectFunctions_molarMass_n"},
      {"", "Korvella-Fatal-Error(Unnamed instance, Korvella_VLEFluidObjectFunctions_molarMass_n"},
      {nullptr, "Korvella-Fatal-Error(Korvella_VLEFluidObjectFunctions_molarMass_n"},
  };
  for (const Case& c : cases) {
    VLEFluidMixtureCache* o = create(kMedium, 0, c.instance);
    ASSERT_NE(o, nullptr);
    clearRecordedMessages();
    // Index 1 is outside the range of a one-component medium, which makes the object emit exactly
    // one message without computing any state.
    EXPECT_EQ(Korvella_VLEFluidObjectFunctions_molarMass_n(1, o), -1.0);
    ASSERT_EQ(recordedMessages().size(), 1u);
    EXPECT_EQ(recordedMessages()[0].text.rfind(c.header, 0), 0u) << recordedMessages()[0].text;
    EXPECT_NE(recordedMessages()[0].text.find("Index 1 is out of bounds {0, ..., 0}"),
              std::string::npos);
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// Here the context belongs to the test. The object only refers to it, so destroying the object
// must leave the context usable, and the test releases it itself.
TEST_F(ExternalObjects, CreationOnTheCallersContextLeavesItWithTheCaller) {
  CallbackFunctions* context = newRecordingContext();
  auto* o = static_cast<VLEFluidMixtureCache*>(
      Korvella_VLEFluid_createExternalObject_callbackFunctions(kMedium, 0, nullptr, 1, context));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->callbackFunctions, context);
  EXPECT_EQ(o->ownsCallbackFunctions, 0);
  // This level has no context to fall back on, so a null context means no object.
  EXPECT_EQ(Korvella_VLEFluid_createExternalObject_callbackFunctions(kMedium, 0, nullptr, 1,
                                                                     nullptr),
            nullptr);
  // Pairs with the creation above: an object that does not own its context is destroyed by the
  // variant that takes the context.
  Korvella_VLEFluid_destroyExternalObject_callbackFunctions(o, context);
  // The caller's context is intact: it still reports.
  clearRecordedMessages();
  Korvella_error_message_function(context, "test", -2, "still here\n");
  EXPECT_EQ(countContaining("still here"), 1u);
  // Creation and destruction both ran on this context, and neither may leave its lock count
  // raised.
  EXPECT_EQ(context->lock_vle, 0);
  // Comes after the object's destruction, because the object refers to this context while it
  // lives.
  context->destroy(context);

  // The plain level creates with the process-wide message functions.
  auto* plain = static_cast<VLEFluidMixtureCache*>(
      Korvella_VLEFluid_createExternalObject(kMedium, 0, nullptr, 1, "plain"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->ownsCallbackFunctions, 1);
  Korvella_VLEFluid_destroyExternalObject(plain);
}

// A component count that differs from the medium's is refused in both directions, 2 and 0 against
// 1, with a message that names both numbers. An unknown library and a null name give null as well.
TEST_F(ExternalObjects, RefusedCreationsGiveNoObject) {
  clearRecordedMessages();
  const double xi[2] = {0.5, 0.5};
  EXPECT_EQ(create("TESTMODEL.A", 0, "x", 2, xi), nullptr);
  EXPECT_EQ(create("TESTMODEL.A", 0, "x", 0, xi), nullptr);
  EXPECT_EQ(countContaining("has 1 components; an object for 2 components cannot be made"), 1u);
  EXPECT_EQ(countContaining("has 1 components; an object for 0 components cannot be made"), 1u);
  clearRecordedMessages();
  EXPECT_EQ(create("NOSUCHLIBRARY.NOTHING"), nullptr);
  EXPECT_EQ(countContaining("could not be instantiated"), 1u);
  EXPECT_EQ(create(nullptr), nullptr);
}

// A model that refuses to make objects is removed only when its count of live objects is 0. The
// two-component medium takes one mass fraction, the second following from the sum.
TEST_F(ExternalObjects, AModelThatMakesNoObjectsIsDroppedUnlessObjectsUseIt) {
  RecordingClasses classes;
  const double xi[1] = {0.5};
  VLEFluidMixtureCache* first = create("RECORDING.DROP", 0, "a", 2, xi);
  ASSERT_NE(first, nullptr);
  // The cast is valid because the RecordingClasses object above is in place while the model is
  // built.
  auto* model = static_cast<RecordingModel*>(first->vleFluidModel);
  // With a live object the model stays although it refuses more objects.
  model->refuseObjects = true;
  EXPECT_EQ(create("RECORDING.DROP", 0, "b", 2, xi), nullptr);
  // Asking the registry for the same name and composition and getting the same pointer shows that
  // the failed creation left the model registered.
  EXPECT_EQ(Korvella::ModelMap::getVLEFluidModel("RECORDING.DROP", 0, xi, 2, nullptr, nullptr,
                                                 nullptr, 1),
            model);
  Korvella_VLEFluid_destroyExternalObject(first);
  // Without one it is deleted, and the next request builds a new model.
  const size_t before = RecordingClasses::models().size();
  // No object is left now, so the failed creation removes the refusing model and the number of
  // recorded models falls by one.
  EXPECT_EQ(create("RECORDING.DROP", 0, "c", 2, xi), nullptr);
  EXPECT_EQ(RecordingClasses::models().size(), before - 1);
  // refuseObjects was set on the model just deleted. The new one starts without it, so the same
  // request succeeds and the number of models is back at its earlier value.
  VLEFluidMixtureCache* again = create("RECORDING.DROP", 0, "d", 2, xi);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(RecordingClasses::models().size(), before);
  EXPECT_EQ(again->vleFluidModel->cacheCount, 1);
  Korvella_VLEFluid_destroyExternalObject(again);
}

// The plain test and the _noError variant stay silent about an unknown medium, while the getInfo
// variant reports it. The count is written only for a valid medium, which is why nc starts at -5
// and must still be -5 after the failures.
TEST_F(ExternalObjects, ValidityTests) {
  int nc = -5;
  clearRecordedMessages();
  EXPECT_EQ(Korvella_VLEFluid_isValid("NOSUCHLIBRARY.NOTHING", &nc), 0);
  EXPECT_EQ(Korvella_VLEFluid_isValid_noError("NOSUCHLIBRARY.NOTHING", nullptr), 0);
  EXPECT_EQ(countContaining("could not be instantiated"), 0u);
  EXPECT_EQ(nc, -5);
  EXPECT_EQ(Korvella_VLEFluid_isValid(kMedium, &nc), 1);
  EXPECT_EQ(nc, 1);
  EXPECT_EQ(Korvella_VLEFluid_isValid_getInfo("NOSUCHLIBRARY.NOTHING", nullptr, nullptr, 0), 0);
  EXPECT_EQ(countContaining("could not be instantiated"), 1u);

  {
    RecordingClasses classes;
    double xi[2] = {-7, -7};
    nc = 0;
    EXPECT_EQ(Korvella_VLEFluid_isValid_getInfo("RECORDING.VALID", &nc, xi, 1), 1);
    EXPECT_EQ(nc, 2);
  }

  // By name: 0 for an invalid medium, and a host count of 2 or more must be
  // the medium's.
  EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc(nullptr, 1), 0);
  // For a pure medium the counts 0 and 1 are both accepted; only 2 and above are compared with the
  // medium's own count.
  EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc(kMedium, 1), 1);
  EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc(kMedium, 0), 1);
  EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc("NOSUCHLIBRARY.MISSPELT", 1), 0);
  clearRecordedMessages();
  EXPECT_EQ(Korvella_VLEFluidFunctions_isValid_nc(kMedium, 2), 0);
  EXPECT_EQ(countContaining("The length of the mass fraction vector is wrong"), 1u);
}

// The record must be the same whether it is reached through an object or by name, and both must
// equal the one converted directly from the model. An unknown name gives the default record.
TEST_F(ExternalObjects, InformationRecordByObjectAndByName) {
  // Pins the binary layout that hosts compile against; the example host prints the same size. A
  // field added or widened fails here at compile time.
  static_assert(sizeof(KorvellaVLEFluidInformation) == 41936);
  VLEFluidMixtureCache* o = create(kMedium);
  ASSERT_NE(o, nullptr);
  const KorvellaVLEFluidInformation byObject = Korvella_getVLEFluidInformation_pointer(o);
  const KorvellaVLEFluidInformation byName = Korvella_getVLEFluidInformation_name(kMedium);
  const KorvellaVLEFluidInformation missing =
      Korvella_getVLEFluidInformation_name("NOSUCHLIBRARY.NOTHING");
  const KorvellaVLEFluidInfo expected = KorvellaVLEFluidInfo_fromModel(
      o->vleFluidModel->getVLEFluidInfoStruct(o->callbackFunctions));
  // A bytewise comparison includes padding and the unused tail of text fields, so both conversions
  // have to leave those bytes equal too, not just the visible values.
  EXPECT_EQ(std::memcmp(&byObject, &expected, sizeof byObject), 0);
  EXPECT_EQ(std::memcmp(&byName, &expected, sizeof byName), 0);
  const KorvellaVLEFluidInfo none = KorvellaVLEFluidInfo_default();
  EXPECT_EQ(std::memcmp(&missing, &none, sizeof missing), 0);
  Korvella_VLEFluid_destroyExternalObject(o);
}

// The debug bit is added to the error bits, which a bare assignment of it would switch off. The
// medium name carries an option so that the trace can show the name split into library, medium and
// parameters.
TEST_F(ExternalObjects, DebugLevelTracesCreationAndDestruction) {
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE |
                           KORVELLA_DEBUG_MESSAGE);
  VLEFluidMixtureCache* o = create("TESTMODEL.TRACED(COMPUTESURFACETENSION=true)", 0, "traced");
  ASSERT_NE(o, nullptr);
  // Ends before the closing parenthesis, so whatever the message says after the parameters is not
  // fixed by this test.
  const std::string created = "Created new medium object (mediumName=\"TRACED\", "
                              "libraryName=\"TESTMODEL\", parameters=\"COMPUTESURFACETENSION=true\"";
  EXPECT_EQ(countContaining(created), 1u);
  EXPECT_EQ(countContaining("Korvella-Debug(traced, Korvella_VLEFluid_createExternalObject_errorInterface, "
                            "mediumPointerID=" + std::to_string(o->mediumPointerID) + ")"),
            1u);
  Korvella_VLEFluid_destroyExternalObject(o);
  EXPECT_EQ(countContaining("Korvella-Debug(traced, Korvella_VLEFluid_destroyExternalObject): "
                            "destroying pointer (model="),
            1u);
}

// Only a value above 0 turns the mutex on: 7 counts as on and -3 as off. The switch is static, so
// it applies to all models and not to one object.
TEST_F(ExternalObjects, ModelMutexSwitch) {
  for (int value : {1, 0, 7, -3}) {
    Korvella_VLEFluid_useModelMutex(value);
    EXPECT_EQ(Korvella::VLEFluidModel::usingMutex(), value > 0) << value;
  }
}

// Counters are numbered from 1, so n = 1 reads element 0. When there is nothing to read (no
// counters, a null object, n of 0 or 3 with two counters) the output argument keeps its old value.
TEST_F(ExternalObjects, PerformanceCounters) {
  VLEFluidMixtureCache* o = create(kMedium);
  ASSERT_NE(o, nullptr);
  int value = 77;
  for (int n : {0, 1, 2}) Korvella_VLEFluid_getPerformanceCounter_n(n, o, &value);
  Korvella_VLEFluid_getPerformanceCounter_n(1, nullptr, &value);
  EXPECT_EQ(value, 77);
  // A model that counts gives its objects counters; they are released with it.
  o->performanceCounters = static_cast<int*>(std::calloc(2, sizeof(int)));
  // Has to match the number of ints allocated above, since it is the upper limit for n.
  o->nPerformanceCounters = 2;
  o->performanceCounters[0] = 11;
  o->performanceCounters[1] = 12;
  for (int n : {0, 3}) Korvella_VLEFluid_getPerformanceCounter_n(n, o, &value);
  EXPECT_EQ(value, 77);
  Korvella_VLEFluid_getPerformanceCounter_n(1, o, &value);
  EXPECT_EQ(value, 11);
  Korvella_VLEFluid_getPerformanceCounter_n(2, o, &value);
  EXPECT_EQ(value, 12);
  Korvella_VLEFluid_destroyExternalObject(o);
  clearRecordedMessages();
  // A destroyed object is refused with a message and the output stays at the 12 read before,
  // although the pointer is still held by the quarantine.
  Korvella_VLEFluid_getPerformanceCounter_n(1, o, &value);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(countContaining("Korvella_VLEFluid_getPerformanceCounter_n! Most likely"), 1u);
}

// By-name value functions answer -1 on each refusal. A null name is refused silently, whereas an
// unknown medium, a bad index and a wrong component count are each reported once.
TEST_F(ExternalObjects, ByNameRefusals) {
  clearRecordedMessages();
  EXPECT_EQ(Korvella_VLEFluidFunctions_density_phxi(1e5, 1e5, nullptr, nullptr, 1), -1.0);
  EXPECT_EQ(Korvella_VLEFluidFunctions_molarMass_n(0, nullptr, 1), -1.0);
  EXPECT_TRUE(recordedMessages().empty());
  EXPECT_EQ(Korvella_VLEFluidFunctions_density_phxi(1e5, 1e5, nullptr, "NOSUCHLIBRARY.X", 1), -1.0);
  EXPECT_EQ(countContaining("could not be instantiated"), 1u);
  // A pure medium answers index 0 only.
  EXPECT_EQ(Korvella_VLEFluidFunctions_molarMass_n(1, kMedium, 1), -1.0);
  EXPECT_EQ(countContaining("Index 1 is out of bounds {0, ..., 0}"), 1u);
  const double xi[1] = {0.5};
  // The count of 2 is checked against the one component of the medium and refused, although the
  // one mass fraction passed would fit a binary mixture.
  EXPECT_EQ(Korvella_VLEFluidFunctions_density_phxi(1e5, 1e5, xi, kMedium, 2), -1.0);
  EXPECT_EQ(countContaining("The length of the mass fraction vector is wrong"), 1u);
}

}  // namespace
