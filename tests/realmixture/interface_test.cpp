// The exported real-mixture functions: creation at every level and through the
// generic objects, names, model numbers, information records, what a request
// writes, and destroyed or foreign pointers.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/callback_functions.h"
#include "foundation/external_object.h"
#include "realmixture/realmixture_records.h"
#include "realmixture_fixture.h"

namespace {

using korvella::test::clearRecordedMessages;
using korvella::test::kMoistAir;
using korvella::test::MoistAirObjects;
using korvella::test::recordedTexts;

using RealMixtureInterface = MoistAirObjects;

bool allZero(const RealMixtureInfoStruct& info) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
  for (size_t i = 0; i < sizeof info; ++i)
    if (bytes[i]) return false;
  return true;
}

TEST_F(RealMixtureInterface, CreationAtEveryLevel) {
  const double xi[2] = {0.01, 0.99};
  void* outer = Korvella_RealMixture_createExternalObject(kMoistAir, 2, 3, xi, 1, "outer", 0);
  ASSERT_NE(outer, nullptr);
  created_.push_back(outer);
  CallbackFunctions* lent = korvella::test::newRecordingContext();
  void* inner = Korvella_RealMixture_createExternalObject_callbackFunctions(kMoistAir, 2, 0, xi, 1, 0, lent);
  ASSERT_NE(inner, nullptr);
  created_.push_back(inner);
  // The object keeps its own copy of a lent context.
  EXPECT_NE(static_cast<RealMixtureCache*>(inner)->callbackFunctions, lent);
  lent->destroy(lent);
  const double masses[2] = {0.02, 1.98};
  void* generic = Korvella_createExternalObject("RealMixture", kMoistAir, 0, masses, 2, 0, "generic");
  ASSERT_NE(generic, nullptr);

  for (void* object : {outer, inner, object_, generic}) {
    auto* cache = static_cast<RealMixtureCache*>(object);
    EXPECT_EQ(cache->magicNumber, 1967);
    EXPECT_EQ(cache->objectKind, 3);
    EXPECT_NEAR(state(object, 101325, 293.15, 0.005).rho, 1.20064061, 1e-8);
  }
  // The lowest bit of the flags, and the masses of the generic object.
  EXPECT_EQ(static_cast<RealMixtureCache*>(outer)->flag, 1);
  EXPECT_EQ(static_cast<RealMixtureCache*>(inner)->flag, 0);
  EXPECT_DOUBLE_EQ(static_cast<RealMixtureCache*>(generic)->composition.xi[0], 0.01);
  EXPECT_DOUBLE_EQ(static_cast<RealMixtureCache*>(generic)->composition.totalMass, 2.0);
  // Every object has an instance id of its own.
  EXPECT_NE(static_cast<RealMixtureCache*>(outer)->mediumPointerID,
            static_cast<RealMixtureCache*>(inner)->mediumPointerID);

  Korvella_destroyExternalObject(generic);
  EXPECT_TRUE(Korvella_isQuarantined(KORVELLA_OBJECT_REALMIXTURE, generic));
  // Other objects of the medium stay usable.
  EXPECT_GT(state(outer, 101325, 293.15, 0.005).rho, 0.0);
  EXPECT_EQ(messages(), "");
}

TEST_F(RealMixtureInterface, NamesAndRefusedCreations) {
  struct Case {
    const char* name;
    int nc;
    bool valid;
  } cases[] = {{"REALMOISTAIR.H2O|REALMOISTAIR.DRYAIR", 2, true},
               {"RealMoistAir.Water|RealMoistAir.Air", 2, true},
               {"REALMOISTAIR.AIR|REALMOISTAIR.WATER", 2, false},
               {"REALMOISTAIR.WATER|REALMOISTAIR.AIR|REALMOISTAIR.AIR", 3, false},
               {"KORVELLA.WATER|KORVELLA.AIR", 2, false},
               {"REALMOISTAIR.WATER", 1, false},
               {"", 2, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Korvella_RealMixture_isMediumValid(c.name, 0), c.valid ? 1 : 0) << c.name;
    double xi[3] = {7, 7, 7};
    int nc = 7;
    EXPECT_EQ(Korvella_RealMixture_isMediumValid_getInfo(c.name, 1, 1, xi, &nc, 0), c.valid ? 1 : 0);
    EXPECT_EQ(nc, c.valid ? 2 : -1) << c.name;
    EXPECT_EQ(xi[0], c.valid ? -1.0 : 7.0) << c.name;
    EXPECT_EQ(xi[2], 7.0);
    EXPECT_EQ(create(c.name, c.nc) != nullptr, c.valid) << c.name;
  }
  clearRecordedMessages();
  // A valid name with a count other than 2, a missing composition or name.
  EXPECT_EQ(create(kMoistAir, 3), nullptr);
  EXPECT_TRUE(said("Could not create model for \"REALMOISTAIR.WATER|REALMOISTAIR.AIR\"."));
  clearRecordedMessages();
  EXPECT_EQ(create("REALMOISTAIR.AIR|REALMOISTAIR.WATER"), nullptr);
  EXPECT_TRUE(said("Failed to instantiate the required real mixture model."));
  clearRecordedMessages();
  EXPECT_EQ(Korvella_RealMixture_createExternalObject_errorInterface(
                kMoistAir, 2, 0, nullptr, 1, "x", 0, korvella::test::recordFormatMessage,
                korvella::test::recordFormatError, nullptr, nullptr),
            nullptr);
  EXPECT_TRUE(said("The composition of \"REALMOISTAIR.WATER|REALMOISTAIR.AIR\" was not given"));
  clearRecordedMessages();
  EXPECT_EQ(create(nullptr), nullptr);
  EXPECT_TRUE(said("A model cannot be created with an empty string of medium name!"));
}

TEST_F(RealMixtureInterface, InstanceNamesInMessages) {
  void* unnamed = create(kMoistAir, 2, "");
  void* anonymous = create(kMoistAir, 2, nullptr);
  state(unnamed, 101325, 293.15, 0.005, 1, 1);
  EXPECT_TRUE(said("Korvella-Fatal-Error(Unnamed instance, RealMixture_MoistAir_computeState_x1x2xa"));
  clearRecordedMessages();
  state(anonymous, 101325, 293.15, 0.005, 1, 1);
  EXPECT_TRUE(said("Korvella-Fatal-Error(RealMixture_MoistAir_computeState_x1x2xa, mediumPointerID="));
}

TEST_F(RealMixtureInterface, ModelNumbersAndInformation) {
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(Korvella_RealMixture_getModelProperty(object_, id), 0.0);
  EXPECT_EQ(messages(), "");
  for (int id : {0, 5}) {
    clearRecordedMessages();
    EXPECT_EQ(Korvella_RealMixture_getModelProperty(object_, id), -1.0);
    EXPECT_TRUE(said("Korvella-Fatal-Error(probe, Korvella_RealMixture_getModelProperty): Given Korvella "
                     "identifier for model property doesn't exist!"));
  }
  clearRecordedMessages();
  EXPECT_EQ(Korvella_RealMixture_getModelProperty(nullptr, 1), -1.0);
  EXPECT_TRUE(allZero(Korvella_getRealMixtureInformation_pointer(object_)));
  EXPECT_TRUE(allZero(Korvella_getRealMixtureInformation_pointer(nullptr)));
  EXPECT_TRUE(allZero(Korvella_getRealMixtureInformation_name(kMoistAir)));
  EXPECT_EQ(messages(), "");
  EXPECT_TRUE(allZero(Korvella_getRealMixtureInformation_name("NOSUCH.THING")));
  EXPECT_TRUE(said("\"NOSUCH.THING\" is not a real-mixture medium."));
}

TEST_F(RealMixtureInterface, WhatARequestWrites) {
  const double xa[2] = {0.005, 0.995};
  auto* cache = static_cast<RealMixtureCache*>(object_);
  // Ids -1 to 9, with guard values behind the array.
  const int ids[11] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  double values[13];
  for (double& v : values) v = 42;
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object_, 0, 101325, 293.15, 11, ids, values);
  EXPECT_NEAR(values[3], 1.20064061, 1e-8);
  EXPECT_NEAR(values[4], 32715.1990, 1e-3);
  for (int i : {0, 1, 2, 5, 6, 7, 8, 9, 10}) EXPECT_EQ(values[i], -1.0) << "id " << ids[i];
  EXPECT_EQ(values[11], 42);
  EXPECT_EQ(values[12], 42);
  EXPECT_TRUE(said("1 requested property id(s) are unknown, the first 9"));
  EXPECT_TRUE(said("7 requested value(s) are not computed by this model, the first with id 0"));

  // No values asked: the inputs are stored and the state computed anyway.
  clearRecordedMessages();
  double untouched[2] = {42, 42};
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object_, 0, 2e5, 300, 0, ids, untouched);
  EXPECT_EQ(cache->inputs.x1, 2e5);
  EXPECT_NEAR(cache->main.value[2], 2.3, 0.1);
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object_, 1, 101325, 300, 2, ids + 3, untouched);
  EXPECT_EQ(untouched[0], 42);
  EXPECT_NEAR(cache->main.value[2], 1.17, 0.01);
  EXPECT_EQ(messages(), "");

  // Values asked for without somewhere to put them.
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object_, 0, 101325, 300, 2, ids, nullptr);
  EXPECT_TRUE(said("2 values were asked for without an array for them; nothing was written."));
  clearRecordedMessages();
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object_, 0, 101325, 300, 2, nullptr, untouched);
  EXPECT_TRUE(said("without their property ids"));
  EXPECT_EQ(untouched[0], 42);

  // The empty per-component function reads and writes nothing.
  Korvella_RealMixture_getComponentProperties_x1x2(1, 2, object_, 0, 1e5, 300, 2, ids, untouched);
  EXPECT_EQ(untouched[0], 42);
}

// Ids the model never answers stay so at every state of a host loop: -1
// each time, said once per object.
TEST_F(RealMixtureInterface, IdsWithoutValuesAreSaidOncePerObject) {
  const int ids[3] = {KORVELLA_REALMIXTURE_DENSITY, 5, 9};
  const char* unknown = "requested property id(s) are unknown";
  const char* notComputed = "requested value(s) are not computed by this model";
  void* second = create(kMoistAir);
  ASSERT_NE(second, nullptr);
  for (void* object : {object_, second}) {
    clearRecordedMessages();
    for (double T : {280.0, 290.0, 300.0, 290.0}) {
      const double xa[2] = {0.005, 0.995};
      double values[3] = {0, 0, 0};
      Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object, 0, 101325, T, 3, ids, values);
      EXPECT_GT(values[0], 1.0) << T;
      EXPECT_EQ(values[1], -1.0) << T;
      EXPECT_EQ(values[2], -1.0) << T;
    }
    const std::vector<std::string> texts = recordedTexts();
    ASSERT_EQ(texts.size(), 2u) << messages();
    EXPECT_NE(texts[0].find(unknown), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find(notComputed), std::string::npos) << texts[1];
  }
}

TEST_F(RealMixtureInterface, NullDestroyedAndForeignPointers) {
  const int ids[2] = {2, 3};
  const double xa[2] = {0.005, 0.995};
  double values[2] = {42, 42};
  // NULL: -1 silently.
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, nullptr, 0, 101325, 293.15, 2, ids, values);
  EXPECT_EQ(values[0], -1.0);
  Korvella_RealMixture_destroyExternalObject(nullptr);
  EXPECT_EQ(messages(), "");

  void* doomed = create(kMoistAir);
  destroy(doomed);
  EXPECT_TRUE(Korvella_isQuarantined(KORVELLA_OBJECT_REALMIXTURE, doomed));
  values[0] = values[1] = 42;
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, doomed, 0, 101325, 293.15, 2, ids, values);
  EXPECT_EQ(values[0], -1.0);
  EXPECT_EQ(values[1], -1.0);
  EXPECT_TRUE(said("passed to function Korvella_RealMixture_getMixtureProperties_x1x2xa! Most likely the "
                   "instance was already deleted!"));
  clearRecordedMessages();
  EXPECT_EQ(Korvella_RealMixture_getModelProperty(doomed, 1), -1.0);
  EXPECT_TRUE(allZero(Korvella_getRealMixtureInformation_pointer(doomed)));
  Korvella_RealMixture_destroyExternalObject(doomed);
  EXPECT_TRUE(said("passed to function Korvella_RealMixture_destroyExternalObject! Most likely"));

  // A live object of another kind is refused, and a real-mixture object is
  // refused by the raw-memory functions through its own messages.
  clearRecordedMessages();
  void* block = Korvella_createExternalObject("calloc", nullptr, 16, nullptr, 0, 0, nullptr);
  ASSERT_NE(block, nullptr);
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, block, 0, 101325, 293.15, 2, ids, values);
  EXPECT_TRUE(said("An INVALID POINTER"));
  Korvella_destroyExternalObject(block);
  clearRecordedMessages();
  double out[2];
  Korvella_getDoubleVector(0, 1, object_, out);
  EXPECT_TRUE(said("Korvella-Fatal-Error(probe, Korvella_getDoubleVector): External Object type is wrong!"));
  // The abort flag of the batch caller has no place in this kind of object.
  const int id = static_cast<RealMixtureCache*>(object_)->mediumPointerID;
  Korvella_batch_caller_abort(object_);
  EXPECT_EQ(static_cast<RealMixtureCache*>(object_)->mediumPointerID, id);
}

}  // namespace
