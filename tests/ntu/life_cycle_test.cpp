// NTU objects: shared models, the media objects each object owns, instance
// ids, refused creations and the parameter blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/external_object.h"
#include "korvella/library.h"
#include "ntu/ntu_cache.h"
#include "ntu/ntu_compute.h"
#include "ntu/ntu_test_host.h"
#include "support/recording_context.h"

namespace {

using korvella::test::NtuHost;
using korvella::test::NtuSide;
using korvella::test::textsContain;

// Exercises NTU objects from outside, through the exported create, validity, parameter and destroy
// calls, and from inside, by casting a handle to its NTU_Cache. The side constants describe the
// two streams, host.create turns two of them and an input type into a handle or null, and
// host.take returns the recorded messages and clears them. That clearing lets a test tie a
// message, or silence, to the calls made since the last take. Handles are destroyed in the test
// that made them, and fields of the cache are read before that point.
const double kMoistXi[1] = {0.01};
const NtuSide kR134a{"VLEFluid", "Korvella.R134a"};
const NtuSide kWaterVLE{"VLEFluid", "Korvella.Water"};
const NtuSide kLiquidWater{"Liquid", "KORVELLA.WATER"};
const NtuSide kDryAir{"Gas", "Korvella.SimpleDryAir"};
// The fields after the name are flags, xi, nc, condensingIndex and gasFlags. Two components need
// one mass fraction, since the other follows from the sum of 1. Only the pointer to kMoistXi is
// held, so that array must live as long as this side.
const NtuSide kMoistAir{"Gas", "KORVELLA.MOISTAIR", 0, kMoistXi, 2, 1, 1};

// The cast checks nothing, so pass it only a non-null handle of an NTU object that has not been
// destroyed.
NTU_Cache* cacheOf(void* object) { return static_cast<NTU_Cache*>(object); }

// The media models the tests of this program share are released once, at the end.
class FreeModelsAtExit : public ::testing::Environment {
 public:
  void TearDown() override { Korvella_freeAllMemory(); }
};
// Runs during static initialisation, before main starts the tests, which is when an environment
// has to be registered. GoogleTest takes ownership and deletes it, so nothing here may.
const ::testing::Environment* const kFreeModels = ::testing::AddGlobalTestEnvironment(new FreeModelsAtExit);

// The batch caller's abort flag has no place in an NTU object, whose model
// pointer follows its kind: a host aborting "every object" must not break it.
TEST(NtuObject, BatchAbortLeavesTheObjectAlone) {
  NtuHost host;
  void* object = host.create(kR134a, kLiquidWater, 1);
  ASSERT_NE(object, nullptr);
  // Taken before the abort call, because the check is that this address is unchanged afterwards.
  NTU_Model* model = cacheOf(object)->model;
  Korvella_batch_caller_abort(object);
  EXPECT_EQ(cacheOf(object)->model, model);
  // An NTU object has no batch point to report, so the query answers -1.
  EXPECT_EQ(Korvella_batch_caller_currentPoint(object), -1);
  Korvella_NTU_destroyExternalObject(object);
}

TEST(NtuModelMap, PairsShareModelsByTypesNamesCountsFlagsAndCondensingData) {
  NtuHost host;
  void* first = host.create(kR134a, kLiquidWater, 1);
  ASSERT_NE(first, nullptr);
  NTU_Model* shared = cacheOf(first)->model;
  // A copy that differs from kR134a in flags alone, so a separate model can only come from the
  // flags.
  NtuSide flagged = kR134a;
  flagged.flags = 1;
  struct Case {
    const char* what;
    NtuSide a, b;
    bool sameAsFirst;
  } cases[] = {
      {"same pair", kR134a, kLiquidWater, true},
      {"flags 1 on side 0", flagged, kLiquidWater, false},
      {"sides swapped", kLiquidWater, kR134a, false},
  };
  // Objects stay alive until the end of the test, so the model addresses compared below belong to
  // living objects.
  std::vector<void*> objects{first};
  for (const Case& c : cases) {
    void* object = host.create(c.a, c.b, 1);
    ASSERT_NE(object, nullptr) << c.what;
    // Compares two truth values, so one line covers both the pairs that must share a model and
    // those that must not.
    EXPECT_EQ(cacheOf(object)->model == shared, c.sameAsFirst) << c.what;
    objects.push_back(object);
  }
  // The moist-air side's condensing index: 1-based from the host, 0-based in
  // the model, kept only for a condensing side; each variant has its own model.
  NtuSide condensing = kMoistAir, notCondensing = kMoistAir;
  // The condensing index stays 1 here and only the flag is cleared, which is why a result of -1
  // below shows that the flag decides.
  notCondensing.gasFlags = 0;
  void* a = host.create(kR134a, condensing, 1);
  void* b = host.create(kR134a, notCondensing, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(cacheOf(a)->model->condensingIndex[1], 0);
  EXPECT_EQ(cacheOf(b)->model->condensingIndex[1], -1);
  EXPECT_NE(cacheOf(a)->model, cacheOf(b)->model);
  EXPECT_EQ(cacheOf(a)->model->combinationType, NTU_VLE_GAS);
  objects.insert(objects.end(), {a, b});
  for (void* object : objects) Korvella_NTU_destroyExternalObject(object);
  // Covers the destructions as well as the creations, since nothing was taken from the host
  // before.
  EXPECT_TRUE(host.take().empty());
}

TEST(NtuModelMap, CondensingIndexTwoOfAGasSide) {
  // A model reads the host's index as given; the medium decides whether it is
  // acceptable, so the model is built directly here.
  korvella::test::RecordingContext context;
  // With flag 1 the host's index 2 becomes 2 - 1 = 1; with flag 0 the same index is dropped and
  // becomes -1.
  for (int gasFlags : {1, 0}) {
    // Value-initialised, so whatever is not set below is zero or null. Side 0 therefore has flag 0
    // and has to come out as -1 too.
    NTU_MediumPairDescription d{};
    d.fluidType[0] = "VLEFluid";
    d.mediumName[0] = "Korvella.R134a";
    d.nc[0] = 1;
    d.fluidType[1] = "Gas";
    d.mediumName[1] = "Korvella.DryAir|Korvella.SimpleWater";
    d.nc[1] = 2;
    d.condensingIndex[1] = 2;
    d.gasFlags[1] = gasFlags;
    NTU_Model* model = NTU_constructModel(&d, nullptr, context);
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list after a success.
    ASSERT_NE(model, nullptr) << context.take().front();
    EXPECT_EQ(model->condensingIndex[1], gasFlags ? 1 : -1);
    EXPECT_EQ(model->condensingIndex[0], -1);
    // This model was built directly, with no object around it, so the test releases it itself.
    NTU_destructModel(model);
  }
}

TEST(NtuCreation, RefusedTypesAndMediaGiveNullWithTheirMessage) {
  NtuHost host;
  struct Case {
    NtuSide a, b;
    int type;
    const char* message;
  } cases[] = {
      {kR134a, kLiquidWater, 0, "Give calculationInputType (=0) is invalid!!!"},
      {kR134a, kLiquidWater, 5, "Give calculationInputType (=5) is invalid!!!"},
      {{"vlefluid", "Korvella.R134a"}, kLiquidWater, 1, "Only the following fluid-types are acceptable:\n  VLEFluid, Liquid, or Gas"},
      {{"RealMixture", "REALMOISTAIR.WATER|REALMOISTAIR.AIR"}, kLiquidWater, 1, "There is no defined model for RealMixture-medium!"},
      {{"VLEFluid", "Korvella.NoSuchFluid"}, kLiquidWater, 1, "'Korvella.NoSuchFluid' is not a valid VLEFluid medium!"},
      {kR134a, {"Liquid", "KORVELLA.NOSUCHLIQUID"}, 1, "'KORVELLA.NOSUCHLIQUID' is not a valid Liquid medium!"},
      {kR134a, {"Gas", "KORVELLA.NOSUCHGAS"}, 1, "'KORVELLA.NOSUCHGAS' is not a valid Gas medium!"},
      {{"VLEFluid", "Korvella.R134a", 0, nullptr, 7}, kLiquidWater, 1, "must be 1 to 6"},
  };
  // Types 0 and 5 lie just outside the accepted range 1 to 4. The remaining rows use type 1, so
  // their refusal comes from the fluid type, the medium name or the component count.
  for (const auto& c : cases) {
    EXPECT_EQ(host.create(c.a, c.b, c.type), nullptr) << c.message;
    // Empties the recording, so that the silence check further down sees only what the validity
    // call reports.
    const auto texts = host.take();
    EXPECT_TRUE(textsContain(texts, c.message)) << c.message;
    // A refused input type is checked for its own message only; the general message and the
    // validity call are checked for refused media.
    if (c.type >= 1 && c.type <= 4) {
      EXPECT_TRUE(textsContain(texts, "The NTU model cannot be created!")) << c.message;
      // Receives the same description as the creation, without a name, and must agree with it by
      // answering 0.
      EXPECT_EQ(Korvella_NTU_isValid(c.a.fluidType, c.a.mediumName, c.a.flags, c.a.xi, c.a.nc, c.a.condensingIndex,
                                     c.a.gasFlags, c.b.fluidType, c.b.mediumName, c.b.flags, c.b.xi, c.b.nc,
                                     c.b.condensingIndex, c.b.gasFlags, c.type),
                0)
          << c.message;
      EXPECT_TRUE(host.take().empty()) << "validity test is silent: " << c.message;
    }
  }
}

TEST(NtuCreation, EveryCombinationOfMedia) {
  NtuHost host;
  struct Case {
    NtuSide a, b;
    int combination;
  } cases[] = {
      {kLiquidWater, kLiquidWater, NTU_LIQUID_LIQUID}, {kR134a, kLiquidWater, NTU_VLE_LIQUID},
      {kR134a, kWaterVLE, NTU_VLE_VLE},                {kWaterVLE, kDryAir, NTU_VLE_GAS},
      {kDryAir, kMoistAir, NTU_GAS_GAS},               {kMoistAir, kLiquidWater, NTU_LIQUID_GAS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Korvella_NTU_isValid(c.a.fluidType, c.a.mediumName, c.a.flags, c.a.xi, c.a.nc, c.a.condensingIndex,
                                   c.a.gasFlags, c.b.fluidType, c.b.mediumName, c.b.flags, c.b.xi, c.b.nc,
                                   c.b.condensingIndex, c.b.gasFlags, 3),
              1)
        << c.combination;
    void* object = host.create(c.a, c.b, 3);
    ASSERT_NE(object, nullptr) << c.combination << host.take().front();
    NTU_Cache* cache = cacheOf(object);
    // The combination does not depend on which side holds which medium: moist air on side 0 with
    // water on side 1 still gives NTU_LIQUID_GAS.
    EXPECT_EQ(cache->combinationType, c.combination);
    // Before the first computation the flow arrangement is undecided, marked by -1, and the
    // computation count is 0.
    EXPECT_EQ(cache->flowArrangement, -1);
    EXPECT_EQ(cache->computationCount, 0);
    Korvella_NTU_destroyExternalObject(object);
  }
  EXPECT_TRUE(host.take().empty());
}

TEST(NtuLifeCycle, AnObjectOwnsFiftyFiveMediaObjectsPerSideAndReleasesThem) {
  NtuHost host;
  void* object = host.create(kR134a, kDryAir, 1);
  ASSERT_NE(object, nullptr);
  NTU_Cache* cache = cacheOf(object);
  const int kinds[2] = {KORVELLA_OBJECT_VLEFLUID, KORVELLA_OBJECT_GAS};
  // A set drops repeated pointers, so its size shows whether two slots share a medium.
  std::set<void*> media;
  for (int side = 0; side < 2; ++side)
    for (void* medium : cache->mediaPool[side]) {
      EXPECT_EQ(Korvella_classifyObject(medium, kinds[side]), KORVELLA_OBJECT_VALID);
      media.insert(medium);
    }
  // 2 sides of 55 slots give 110; a smaller number would mean a medium used twice, which would
  // then be released twice.
  EXPECT_EQ(media.size(), 110u);
  // The pointers are copied out with their kinds because the pools belong to the cache and must
  // not be read once the object is destroyed.
  std::vector<std::pair<void*, int>> owned;
  for (int side = 0; side < 2; ++side)
    for (void* medium : cache->mediaPool[side]) owned.emplace_back(medium, kinds[side]);
  Korvella_NTU_destroyExternalObject(object);
  for (const auto& [medium, kind] : owned) EXPECT_TRUE(Korvella_isQuarantined(kind, medium));
  EXPECT_TRUE(Korvella_isQuarantined(KORVELLA_OBJECT_NTU, object));
  EXPECT_TRUE(host.take().empty());
  // A second destruction is recognised, not a double free.
  Korvella_NTU_destroyExternalObject(object);
  EXPECT_TRUE(textsContain(host.take(), "Most likely the instance was already deleted"));
  // A destroyed handle is refused with -1, and so is the null handle two lines below.
  EXPECT_EQ(Korvella_NTU_initializeGeometry(1, 4, nullptr, object), -1);
  // Destroying null has to return without harm; no message is asserted for it.
  Korvella_NTU_destroyExternalObject(nullptr);
  EXPECT_EQ(Korvella_NTU_initializeAlphaCorrelations(1, 4, nullptr, 1, 4, nullptr, nullptr), -1);
}

TEST(NtuLifeCycle, InstanceIdsRunInCreationOrderAcrossThreads) {
  NtuHost host;
  constexpr int kThreads = 4, kEach = 2;
  // Sized in advance, so the threads write to separate elements of a vector that never
  // reallocates, and no lock is needed.
  std::vector<void*> objects(kThreads * kEach, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Slot t * kEach + i is unique to one thread and one round: thread 2 in round 1 writes slot
      // 5. The index t is captured by value because the loop changes it while threads run.
      for (int i = 0; i < kEach; ++i)
        objects[t * kEach + i] = Korvella_NTU_createExternalObject("Liquid", "KORVELLA.WATER", 0, nullptr, 1, 0, 0,
                                                                   "Gas", "Korvella.SimpleDryAir", 0, nullptr, 1, 0,
                                                                   0, 3, "threaded");
    });
  // Joining comes before any read of the slots, which the threads write without a lock.
  for (auto& thread : threads) thread.join();
  std::vector<int> ids;
  for (void* object : objects) {
    ASSERT_NE(object, nullptr);
    ids.push_back(cacheOf(object)->instanceId);
  }
  // The threads finish in no fixed order, so the ids are sorted first. Steps of exactly 1 then
  // rule out both duplicates and gaps.
  std::sort(ids.begin(), ids.end());
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1);
  // No starting id is assumed, because earlier tests may have used some. If the eight threaded
  // objects got 7 to 14, this one must get 15.
  void* next = host.create(kLiquidWater, kDryAir, 3);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(cacheOf(next)->instanceId, ids.back() + 1);
  for (void* object : objects) Korvella_NTU_destroyExternalObject(object);
  Korvella_NTU_destroyExternalObject(next);
}

TEST(NtuParameterBlocks, GeometryAlphaAndPressureDropRules) {
  NtuHost host;
  void* object = host.create(kLiquidWater, kDryAir, 4);
  ASSERT_NE(object, nullptr);
  NTU_Cache* cache = cacheOf(object);
  const double good4[4] = {1, 2, 3, 4};
  const double negative3[4] = {1, 2, -3, 4};
  // The zeros are acceptable values, so only the count of 11 can cause the refusal.
  const double eleven[11] = {};
  const double dpZeroFirst[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
  // Differs from dpCoefficient only at index 6, 0 against 3. With a first entry of 2, the row
  // without that coefficient is refused as a constant pressure drop, and the row with it is
  // accepted.
  const double dpConstant[9] = {2, 1, 0, 0, 0, 0, 0, 0, 0};
  const double dpCoefficient[9] = {2, 1, 0, 0, 0, 0, 3, 0, 0};
  const double dpNegative[9] = {0, 0, 0, 0, 0, -1, 0, 0, 0};
  struct Case {
    const char* what;
    // Stored as a function so that each call runs when the loop reaches its row.
    std::function<int()> call;
    int result;
    std::function<int()> count;
    const char* message;  // nullptr: silent
  };
  // Reads through the cache pointer at the moment of the call, so the loop sees the count as the
  // row's call left it.
  auto geometry = [&] { return cache->geometry.count; };
  auto alpha = [&] { return cache->alpha.count; };
  auto dp = [&] { return cache->dpBlock.count; };
  // Row order matters, as the rows act on one object. Geometry counts 1, then 2; a refused value,
  // size or type sets it to 0, and a wrong number of parameters to -1.
  std::vector<Case> cases = {
      {"geometry ok", [&] { return Korvella_NTU_initializeGeometry(1, 4, good4, object); }, 1, geometry, nullptr},
      {"geometry again", [&] { return Korvella_NTU_initializeGeometry(1, 4, good4, object); }, 2, geometry, nullptr},
      {"geometry negative", [&] { return Korvella_NTU_initializeGeometry(1, 4, negative3, object); }, 0, geometry,
       "Given geometry-parameter (=-3.000000e+00) must be zero or greater than zero!"},
      {"geometry 11", [&] { return Korvella_NTU_initializeGeometry(1, 11, eleven, object); }, 0, geometry,
       "Given number of geometry-parameters (=11) cannot be greater than 10!"},
      {"geometry type 2", [&] { return Korvella_NTU_initializeGeometry(2, 4, good4, object); }, 0, geometry,
       "Given type of geometry (=2) is not implemented yet!"},
      {"geometry 3 parameters", [&] { return Korvella_NTU_initializeGeometry(1, 3, good4, object); }, -1, geometry,
       "Given number of parameters (=3) for geometry must be 4!"},
      {"alpha ok", [&] { return Korvella_NTU_initializeAlphaCorrelations(1, 4, good4, 1, 4, good4, object); }, 1,
       alpha, nullptr},
      {"alpha side 1 negative",
       [&] { return Korvella_NTU_initializeAlphaCorrelations(1, 4, good4, 1, 4, negative3, object); }, -1, alpha,
       "Given alpha (=-3.000000e+00) must be zero or greater than zero!"},
      {"alpha type 3", [&] { return Korvella_NTU_initializeAlphaCorrelations(3, 4, good4, 1, 4, good4, object); },
       -1, alpha, "Given type of alpha-correlation (=3) is not implemented yet!"},
      {"alpha 5 parameters",
       [&] { return Korvella_NTU_initializeAlphaCorrelations(1, 4, good4, 1, 5, good4, object); }, -1, alpha,
       "Given number of parameters (=5) for alpha-correlation must be 4!"},
      {"dp zero first", [&] {
         return Korvella_NTU_initializePressureDropCorrelations(1, 9, dpZeroFirst, 1, 9, dpCoefficient, object);
       }, 1, dp, nullptr},
      {"dp constant", [&] {
         return Korvella_NTU_initializePressureDropCorrelations(1, 9, dpZeroFirst, 1, 9, dpConstant, object);
       }, -1, dp, "A user-defined constant dp is not implemented yet!!!"},
      {"dp negative", [&] {
         return Korvella_NTU_initializePressureDropCorrelations(1, 9, dpNegative, 1, 9, dpZeroFirst, object);
       }, -1, dp, "All dp-related parameters must be zero or greater than zero!"},
      {"dp 11", [&] {
         // Eleven breaks the upper limit of 10 and is reported as such, not as a departure from
         // the required 9.
         return Korvella_NTU_initializePressureDropCorrelations(1, 11, eleven, 1, 9, dpZeroFirst, object);
       }, -1, dp, "Given number of dp-parameters (=11) cannot be greater than 10!"},
      {"dp 4 parameters", [&] {
         // Four passes the upper limit of 10, so the rule of exactly 9 is the one that refuses it.
         return Korvella_NTU_initializePressureDropCorrelations(1, 4, good4, 1, 9, dpZeroFirst, object);
       }, -1, dp, "Given number of parameters (=4) for dp-correlation must be 9!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.what;
    // The stored count must match the returned value, with refusals by a negative result leaving
    // exactly -1.
    EXPECT_EQ(c.count(), c.result < 0 ? -1 : c.result) << c.what;
    const auto texts = host.take();
    if (c.message)
      EXPECT_TRUE(textsContain(texts, c.message)) << c.what;
    else
      EXPECT_TRUE(texts.empty()) << c.what;
  }
  // After a refused count the block counts on from -1.
  EXPECT_EQ(Korvella_NTU_initializeGeometry(1, 4, good4, object), 0);
  // The second entry of good4 arrives as the area, which shows that the 0 just returned is the
  // count -1 + 1 of an accepted block and not a refusal.
  EXPECT_DOUBLE_EQ(cache->area, 2.0);
  EXPECT_EQ(Korvella_NTU_initializePressureDropCorrelations(1, 9, dpZeroFirst, 1, 9, dpCoefficient, object), 0);
  // Side 1 received the nonzero entry at index 6, while side 0 has only zeros from index 2 on.
  EXPECT_EQ(cache->dpBlock.hasCoefficients[1], 1);
  EXPECT_EQ(cache->dpBlock.hasCoefficients[0], 0);
  Korvella_NTU_destroyExternalObject(object);
}

// A liquid side of several components (a brine of a mass fraction per call,
// an ideal mixture) is a liquid medium as its own objects take it: the
// exchanger is made, and its outlet is the energy balance of the heat flow,
// at the temperature the liquid's own object gives that enthalpy.
TEST(NtuCreation, LiquidSidesOfSeveralComponents) {
  NtuHost host;
  const double glycol[] = {0.3};
  const double propylene[] = {0.4};
  const double blend[] = {0.5};
  const struct {
    const char* name;
    const double* xi;
  } liquids[] = {{"IIR_SWF.ETHYLENEGLYCOL-WATER", glycol},
                 {"KORVELLA.PROPYLENEGLYCOL", propylene},
                 {"KORVELLA.WATER|KORVELLA.THERMINOL_66", blend}};
  // Each kilogram gives up 5000 / 0.1 = 50000 J, the enthalpy drop expected of the hot side below.
  const double QDot = 5000.0, mDot = 0.1;
  for (const auto& l : liquids) {
    const NtuSide side{"Liquid", l.name, 0, l.xi, 2};
    EXPECT_EQ(Korvella_NTU_isValid("Liquid", l.name, 0, l.xi, 2, 0, 0, "Liquid", "KORVELLA.WATER", 0, nullptr, 1, 0,
                                   0, KORVELLA_NTU_GIVEN_QDOT),
              1)
        << l.name;
    void* object = host.create(side, kLiquidWater, KORVELLA_NTU_GIVEN_QDOT);
    ASSERT_NE(object, nullptr) << l.name;
    // Separate property objects supply the inlet enthalpies and the reference temperature, so the
    // outlet is not checked against the exchanger's own media.
    void* own = Korvella_Liquid_createExternalObject(l.name, 0, l.xi, 2, "own");
    void* water = Korvella_Liquid_createExternalObject("KORVELLA.WATER", 0, nullptr, 1, "water");
    ASSERT_TRUE(own && water) << l.name;
    const double hHot = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(340.0, l.xi, own);
    const double hCold = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(290.0, nullptr, water);
    // Side 0 enters at 340 K and is the hot one. The negative second mass flow means counter flow,
    // and the empty last list stands for pure water.
    const korvella::test::NtuInlets in{3e5, hHot, mDot, 1e5, hCold, -0.3, {l.xi[0]}, {}};
    const auto out = korvella::test::computeNtu(object, in, QDot, korvella::test::kUnused, korvella::test::kUnused);
    EXPECT_NEAR(out.QDot, QDot, 1e-6 * QDot) << l.name;
    // fabs keeps the tolerance positive even where the liquid's enthalpy scale gives a negative
    // value.
    EXPECT_NEAR(out.side[0].hOut, hHot - QDot / mDot, 1e-6 * std::fabs(hHot)) << l.name;
    // Starts from the computed outlet enthalpy, not the expected one, so the tight 1e-6 K limit
    // tests the temperature alone.
    EXPECT_NEAR(out.side[0].TOut, Korvella_LiquidObjectFunctions_temperature_hxi(out.side[0].hOut, l.xi, own), 1e-6)
        << l.name;
    Korvella_Liquid_destroyExternalObject(own);
    Korvella_Liquid_destroyExternalObject(water);
    Korvella_NTU_destroyExternalObject(object);
  }
  EXPECT_TRUE(host.take().empty());
}

}  // namespace
