// The VLE model registry: the order in which model classes are asked, sharing
// by key, failed constructions, option flags on hit and miss, validity
// queries and shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "support/recording_host.h"
#include "vlefluid/core/test_models.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/core/vlefluid_model.h"

using namespace korvella::test;
using Korvella::ModelMap;
using Korvella::VLEFluidModel;
using Korvella::VLEModelClass;

namespace {

// A model that only builds its by-name cache.
class FakeModel : public VLEFluidModel {
 public:
  // One cache serves as both the mixture and the pure cache, so the two pointers alias and the
  // destructor must destroy just one of them.
  FakeModel(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context)
      : VLEFluidModel(info, context) {
    mixtureCache = ConstructProperties(0, nc, context, true);
    pureCache = mixtureCache;
  }
  // Both pointers are cleared after the single destroy, because the base class destructor runs
  // next and would otherwise see a dangling address.
  ~FakeModel() override {
    DestroyProperties(mixtureCache);
    mixtureCache = pureCache = nullptr;
  }
};

// What the fake classes do, slot by slot.
struct Script {
  // Indexed by position in the model class table, the same position as in kOrder: accept[7] makes
  // PRModel take the medium.
  bool accept[Korvella::kVLEModelClassCount] = {};
  bool failConstruction[Korvella::kVLEModelClassCount] = {};
  // Applies to whichever slot is constructing, unlike the per-slot failConstruction.
  bool throwInConstruction = false;
  std::vector<double> nameComposition;  // set by an accepting test when given
  std::vector<std::string> asked;
  // Counts attempts, not successes: a build that throws or is marked as failed is counted too.
  int constructed[Korvella::kVLEModelClassCount] = {};
};
// Global because the class table holds plain function pointers, which cannot carry state of their
// own. SetUp resets it before a test runs.
Script script;

// The signature has no slot number, so the template argument supplies it and gives each table
// entry a function of its own.
template <int I>
bool fakeTest(Korvella_CMediumMixtureInformation* info, CallbackFunctions*) {
  // Recorded before the accept check, so the list shows refusals as well, in the order of asking.
  script.asked.push_back(Korvella::vleModelClasses()[I].name);
  if (!script.accept[I]) return false;
  if (!script.nameComposition.empty())
    info->setNameComposition(info, script.nameComposition.data(), script.nameComposition.size(),
                             TCVT_MassFraction, 0);
  // The count comes from the name itself: "KORVELLA.A|KORVELLA.B" gives 2, which is what the
  // validity query later reports.
  info->ncAutodetect = Korvella_CMediumMixtureInformation_componentCount(info);
  info->state = TCMMIS_D_ncAndMaybeNameCompositionWereSet;
  return true;
}

template <int I>
VLEFluidModel* fakeConstruct(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  ++script.constructed[I];
  if (script.throwInConstruction) throw std::runtime_error("no memory today");
  auto* model = new FakeModel(info, context);
  // A failed model is still returned as a non-null pointer. The registry has to notice the mark,
  // drop the model and answer nullptr.
  if (script.failConstruction[I]) model->markConstructionFailed();
  return model;
}

// Copies name, scope and composition handling from the built-in table and swaps just the two
// functions, so the selection rules under test stay those of the real classes.
template <size_t... I>
std::vector<VLEModelClass> fakeTable(std::index_sequence<I...>) {
  const VLEModelClass* real = Korvella::vleModelClasses();
  return {VLEModelClass{real[I].name, real[I].scope, real[I].takesComposition, &fakeTest<I>,
                        &fakeConstruct<I>}...};
}

class RegistryTest : public ::testing::Test {
 protected:
  // The fake table is built here but not installed; a test that wants it calls useFakes, and one
  // that does not runs on the built-in classes.
  void SetUp() override {
    script = Script();
    table_ = fakeTable(std::make_index_sequence<Korvella::kVLEModelClassCount>());
    clearRecordedMessages();
    context_ = newRecordingContext();
  }
  // The order matters: the registry lets go of table_ before that vector dies, and the models are
  // freed while the context they were built with still exists.
  void TearDown() override {
    ModelMap::setModelClassesForTesting(nullptr);
    ModelMap::freeAllMemory();
    context_->destroy(context_);
  }
  void useFakes() { ModelMap::setModelClassesForTesting(table_.data()); }
  // The defaults ask for a pure medium with flags 7, the three low bits, which switch on transport
  // properties, their interpolation and surface tension.
  VLEFluidModel* get(const char* name, int flags = 7, const double* xi = nullptr, int nc = 1,
                     int quiet = 0, int* ncOut = nullptr, double* xiOut = nullptr) {
    return ModelMap::getVLEFluidModel(name, flags, xi, nc, ncOut, xiOut, context_, quiet);
  }
  bool recorded(const std::string& part) {
    for (const std::string& text : recordedTexts())
      if (text.find(part) != std::string::npos) return true;
    return false;
  }

  MessageStateGuard guard_;
  std::vector<VLEModelClass> table_;
  CallbackFunctions* context_ = nullptr;
};

// The index here is the slot number used in Script: 1 is HelmholtzModel, 7 PRModel, 14 TestModel.
const std::vector<std::string> kOrder = {
    "AdsorptionModel",           "HelmholtzModel",         "SplineInterpolationModel",
    "LinearInterpolationModel",  "SplineInterpolationModel_RT",
    "BicubicSplineInterpolationModel", "RTModel",          "PRModel",
    "RefpropModel",              "HelmholtzHydrogenMixModel", "HelmholtzOilModel",
    "HelmholtzCavestriModel",    "Old_HelmholtzMixtureModel", "HelmholtzMixtureModel",
    "TestModel",                 "TestCachingModel",       "CoolPropModel"};

TEST_F(RegistryTest, ClassesAreAskedInTheFixedOrderAndInterpolationNamesStopEarly) {
  useFakes();
  EXPECT_EQ(get("KORVELLA.NOTHINGKNOWN"), nullptr);
  // No slot accepts, so the search runs to the end of the table. An ordinary name skips the four
  // interpolation classes in slots 2 to 5, which leaves 13 of the 17.
  std::vector<std::string> expected = {kOrder[0], kOrder[1]};
  expected.insert(expected.end(), kOrder.begin() + 6, kOrder.end());
  EXPECT_EQ(script.asked, expected);
  EXPECT_TRUE(recorded("The medium \"KORVELLA.NOTHINGKNOWN\" could not be instantiated"));

  script.asked.clear();
  EXPECT_EQ(get("INTERPOLATION.LOADNOTHING"), nullptr);
  // An interpolation name ends after slot 5, so RTModel and the classes behind it are not asked.
  EXPECT_EQ(script.asked, std::vector<std::string>(kOrder.begin(), kOrder.begin() + 6));

  // The one table every model class registers in follows the same order.
  for (int i = 0; i < Korvella::kVLEModelClassCount; ++i)
    EXPECT_EQ(Korvella::vleModelClasses()[i].name, kOrder[static_cast<size_t>(i)]);
}

TEST_F(RegistryTest, FirstAcceptingClassIsBuiltOnceAndShared) {
  useFakes();
  script.accept[7] = script.accept[9] = true;  // PRModel and a later class
  VLEFluidModel* first = get("KORVELLA.SOMETHING");
  ASSERT_NE(first, nullptr);
  // PRModel being the last one asked shows that the search stops at the first acceptance, although
  // slot 9 would accept too.
  EXPECT_EQ(script.asked.back(), "PRModel");
  EXPECT_EQ(script.constructed[7], 1);
  EXPECT_EQ(script.constructed[9], 0);

  script.asked.clear();
  EXPECT_EQ(get("KORVELLA.SOMETHING"), first);
  EXPECT_TRUE(script.asked.empty());
  EXPECT_EQ(script.constructed[7], 1);
  EXPECT_EQ(ModelMap::size(), 1u);
  // Another count is another key, and so another model.
  VLEFluidModel* other = get("KORVELLA.SOMETHING", 7, nullptr, 0);
  EXPECT_NE(other, first);
  EXPECT_EQ(ModelMap::size(), 2u);
}

TEST_F(RegistryTest, FailedConstructionLeavesNothingAndIsRetried) {
  useFakes();
  script.accept[14] = true;
  script.failConstruction[14] = true;
  EXPECT_EQ(get("TESTMODEL.BROKEN"), nullptr);
  EXPECT_EQ(ModelMap::size(), 0u);
  EXPECT_TRUE(recorded("could not be built"));
  EXPECT_TRUE(recorded("could not be instantiated"));

  // The failure must not be remembered under the key: the same name now builds, and the count of 2
  // is one failed and one good attempt.
  script.failConstruction[14] = false;
  EXPECT_NE(get("TESTMODEL.BROKEN"), nullptr);
  EXPECT_EQ(script.constructed[14], 2);
  EXPECT_EQ(ModelMap::size(), 1u);

  // An exception from a constructor must not leave the registry. It becomes a nullptr and a
  // message with its text, and the one model left is TESTMODEL.BROKEN.
  script.throwInConstruction = true;
  EXPECT_EQ(get("TESTMODEL.THROWS"), nullptr);
  EXPECT_TRUE(recorded("no memory today"));
  EXPECT_EQ(ModelMap::size(), 1u);
}

TEST_F(RegistryTest, FlagsAndOptionsAreWrittenOnMissAndOnHit) {
  useFakes();
  script.accept[1] = true;
  VLEFluidModel* model = get("KORVELLA.FLAGS", 7);
  ASSERT_NE(model, nullptr);
  VLEFluidMixtureCache* c = model->mixtureCache;
  EXPECT_EQ(c->computeTransportProperties, 1);
  EXPECT_EQ(c->interpolateTransportProperties, 1);
  EXPECT_EQ(c->computeSurfaceTension, 1);
  EXPECT_EQ(c->skipVLE, 0);
  EXPECT_EQ(c->computeDrhodxi, 1);

  // 8 | 16 leaves the three low bits clear, which turns their options off. The two set bits turn
  // skipVLE on and computeDrhodxi off, so the latter is on when its bit is absent.
  ASSERT_EQ(get("KORVELLA.FLAGS", 8 | 16), model);  // a hit rewrites every flag
  EXPECT_EQ(c->computeTransportProperties, 0);
  EXPECT_EQ(c->interpolateTransportProperties, 0);
  EXPECT_EQ(c->computeSurfaceTension, 0);
  EXPECT_EQ(c->skipVLE, 1);
  EXPECT_EQ(c->computeDrhodxi, 0);

  VLEFluidModel* options =
      get("KORVELLA.FLAGS(COMPUTETRANSPORTPROPERTIES=false,SMOOTHDENSITY=true)", 7);
  // Options in the name win over the flags: 7 asks for transport properties, yet the name's false
  // stands, while surface tension, which the name does not mention, still follows the flags.
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->mixtureCache->computeTransportProperties, 0);
  EXPECT_EQ(options->mixtureCache->smoothDensity, 1);
  EXPECT_EQ(options->mixtureCache->computeSurfaceTension, 1);
}

TEST_F(RegistryTest, RequestsThatFailBeforeSelection) {
  useFakes();
  // PRModel would take whatever reaches selection, so the empty asked list below proves that these
  // requests were turned down earlier.
  script.accept[7] = true;
  struct Case {
    const char* name;
    int nc;
    const char* message;
  };
  const Case cases[] = {
      {"", 1, "Could not create model. The medium name \"\" is not valid."},
      {"KORVELLA.A|KORVELLA.B", 1, "Please provide a xi vector for a mixture with fixed mixing ratio!"},
      {"KORVELLA.A|KORVELLA.B", 3, "Mixture key could not be generated."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so that a message from the case before cannot satisfy the check.
    clearRecordedMessages();
    EXPECT_EQ(get(c.name, 7, nullptr, c.nc), nullptr);
    EXPECT_TRUE(recorded(c.message));
  }
  EXPECT_TRUE(script.asked.empty());
  EXPECT_EQ(ModelMap::size(), 0u);

  clearRecordedMessages();
  EXPECT_EQ(get("", 7, nullptr, 1, /*quiet=*/1), nullptr);
  EXPECT_FALSE(recorded("could not be instantiated"));
}

TEST_F(RegistryTest, MixtureCompositionsMakeSeparateModels) {
  useFakes();
  script.accept[7] = true;
  const double xi[] = {0.25};
  VLEFluidModel* a = get("KORVELLA.A|KORVELLA.B", 7, xi, 2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(get("KORVELLA.A|KORVELLA.B", 7, xi, 2), a);
  // 1e-15 is about 18 representable steps at 0.25, so the key must tell compositions apart almost
  // to the last bit; a rounded key would share the model.
  const double nudged[] = {0.25 + 1e-15};
  EXPECT_NE(get("KORVELLA.A|KORVELLA.B", 7, nudged, 2), a);
  EXPECT_EQ(ModelMap::size(), 2u);
}

TEST_F(RegistryTest, VerboseLevelChangesTheMaskOnlyWhenAModelIsBuilt) {
  useFakes();
  script.accept[1] = true;
  ASSERT_NE(get("KORVELLA.LOUD(VERBOSELEVEL=19)"), nullptr);
  EXPECT_EQ(Korvella_get_debug_level(0xff), 19u);
  // Set by hand to a value other than 19, so that the second request, a hit, would show if it
  // applied the option again.
  Korvella_set_debug_level(3);
  ASSERT_NE(get("KORVELLA.LOUD(VERBOSELEVEL=19)"), nullptr);
  EXPECT_EQ(Korvella_get_debug_level(0xff), 3u);
}

TEST_F(RegistryTest, DefaultCompositionAndCountAreReported) {
  useFakes();
  script.accept[7] = true;
  script.nameComposition = {0.3, 0.7};
  int nc = 0;
  // The -5 marks entries not written. The query reports the full composition, both fractions and
  // not nc - 1 of them, so the array needs room for two.
  double xi[2] = {-5, -5};
  ASSERT_TRUE(ModelMap::isValidVLEFluid("KORVELLA.A|KORVELLA.B", &nc, xi, 0, context_))
      << ::testing::PrintToString(recordedTexts());
  EXPECT_EQ(nc, 2);
  EXPECT_DOUBLE_EQ(xi[0], 0.3);
  EXPECT_DOUBLE_EQ(xi[1], 0.7);

  int ncOut = 0;
  double xiOut[2] = {};
  VLEFluidModel* hit =
      ModelMap::getVLEFluidModel("KORVELLA.A|KORVELLA.B", 5, nullptr, 0, &ncOut, xiOut, context_, 0);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(ncOut, 2);
  EXPECT_DOUBLE_EQ(xiOut[1], 0.7);

  // PRModel still accepts, but an interpolation name does not get as far as slot 7, so the medium
  // is not valid.
  EXPECT_FALSE(ModelMap::isValidVLEFluid("INTERPOLATION.UNKNOWN", &nc, xi, 1, context_));
}

TEST_F(RegistryTest, TestMediaWorkByNameWithTheBuiltInClasses) {
  VLEFluidModel* model = get("TESTMODEL.ANYTHING", 7, nullptr, 1);
  ASSERT_NE(model, nullptr);
  // useFakes was not called, so this goes through the real table, and the cast checks which class
  // answered.
  EXPECT_NE(dynamic_cast<Korvella::TestModel*>(model), nullptr);
  EXPECT_NE(get("TESTMODEL.ANYTHING", 7, nullptr, 0), model);  // fourth key field 0

  int nc = 0;
  double xi[1] = {-7};
  EXPECT_TRUE(ModelMap::isValidVLEFluid("TESTMODEL.ANYTHING", &nc, xi, 0, context_));
  EXPECT_EQ(nc, 1);
  EXPECT_EQ(xi[0], -7);  // a pure medium leaves the composition alone

  // Without any model class left to accept, an unknown library fails.
  EXPECT_EQ(get("NOSUCHLIBRARY.X", 7, nullptr, 1, 1), nullptr);
}

TEST_F(RegistryTest, ForgettingAndFreeing) {
  useFakes();
  script.accept[1] = true;
  VLEFluidModel* model = get("KORVELLA.KEPT");
  ASSERT_NE(model, nullptr);
  // Built directly and not through the registry: asking to forget an unknown model must leave the
  // map as it is. It also bypasses fakeConstruct and is not counted.
  FakeModel stranger(nullptr, context_);
  ModelMap::deleteVLEFluidModel(&stranger);
  EXPECT_EQ(ModelMap::size(), 1u);

  ModelMap::deleteVLEFluidModel(model);  // forgotten, not deleted
  EXPECT_EQ(ModelMap::size(), 0u);
  // Once forgotten, the model belongs to the caller, and the registry will not free it later.
  delete model;

  ASSERT_NE(get("KORVELLA.KEPT"), nullptr);
  ASSERT_NE(get("KORVELLA.OTHER"), nullptr);
  Korvella_freeAllMemory();  // every model goes; the sanitizer build sees no leak
  EXPECT_EQ(ModelMap::size(), 0u);
  ASSERT_NE(get("KORVELLA.KEPT"), nullptr);
  // Four builds: KEPT, KEPT again after it was forgotten, OTHER, and KEPT once more after
  // everything was freed.
  EXPECT_EQ(script.constructed[1], 4);
}

}  // namespace
