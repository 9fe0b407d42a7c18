// What the base model reads from its medium name: two-phase sub-models, the
// old gamma switch, the reference state, the component limit, and the option
// flags of new caches.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "support/recording_host.h"
#include "vlefluid/core/test_models.h"

using namespace korvella::test;
using Korvella::TestModel;

namespace {

// The information object is a C structure that carries its own destroy function, so the default
// delete would be wrong. unique_ptr does not call the deleter for a null pointer, which lets parse
// return an empty result.
struct InfoDeleter {
  void operator()(Korvella_CMediumMixtureInformation* info) const { info->destroy(info); }
};
using InfoPtr = std::unique_ptr<Korvella_CMediumMixtureInformation, InfoDeleter>;

// Names are parsed and models built against one context whose messages are recorded. Objects local
// to a test body are gone before TearDown runs, so the context outlives the models and infos that
// were given it.
class ModelOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context = CallbackFunctions_construct();
    CallbackFunctions_setCallbackFunctions(context, recordFormatMessage, recordFormatError,
                                           nullptr, nullptr);
  }
  void TearDown() override { context->destroy(context); }
  // Returns an empty pointer when the name cannot be constructed. The parameters in parentheses
  // are processed in a second step, which needs an object.
  InfoPtr parse(const std::string& name) {
    Korvella_CMediumMixtureInformation* info =
        Korvella_CMediumMixtureInformation_construct(name.c_str(), context);
    if (info) info->processParameters(info, context);
    return InfoPtr(info);
  }
  std::unique_ptr<TestModel> model(const std::string& name) {
    InfoPtr info = parse(name);
    EXPECT_TRUE(info);
    // The return value is not used. Tests that build a TestModel directly skip this call and set
    // ncAutodetect themselves.
    TestModel::ThisModelMightBeApplicable(info.get(), context);
    // The info is destroyed when this function returns, so the tests read the options from the
    // model and not from the info.
    return std::make_unique<TestModel>(info.get(), context);
  }
  // Counts messages, not occurrences: a text found twice in one message counts once, and one
  // message can satisfy several searches.
  size_t messagesWith(const std::string& text) {
    size_t n = 0;
    for (const RecordedMessage& m : recordedMessages())
      if (m.text.find(text) != std::string::npos) ++n;
    return n;
  }
  // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole life
  // of the context.
  MessageStateGuard guard;
  CallbackFunctions* context = nullptr;
};

TEST_F(ModelOptionsTest, TwoPhaseModelOptions) {
  struct Case {
    const char* parameters;
    int speedOfSound;
    int viscosity;
    int oldGamma;
  };
  // The first row gives the defaults 0, 1, 0, and each other row shows that one option leaves the
  // rest alone. Lower-case wood is accepted, and an unknown viscosity name such as OTHER falls
  // back to the default 1 without failing the model.
  const Case cases[] = {
      {"", 0, 1, 0},
      {"(SPEEDOFSOUNDMODEL=BROOKS)", 0, 1, 0},
      {"(SPEEDOFSOUNDMODEL=wood)", 1, 1, 0},
      {"(SPEEDOFSOUNDMODEL=HENRY)", 2, 1, 0},
      {"(SPEEDOFSOUNDMODEL=RAUCHANDWOOD)", 3, 1, 0},
      {"(SPEEDOFSOUNDMODEL=TANGREN)", 4, 1, 0},
      {"(TWOPHASEVISCOSITYMODEL=MCADAMSNU)", 0, 0, 0},
      {"(TWOPHASEVISCOSITYMODEL=CICCHITTI)", 0, 2, 0},
      {"(TWOPHASEVISCOSITYMODEL=DUKLER)", 0, 3, 0},
      {"(TWOPHASEVISCOSITYMODEL=MAXWELLEUCKEN1)", 0, 4, 0},
      {"(TWOPHASEVISCOSITYMODEL=MAXWELLEUCKEN2)", 0, 5, 0},
      {"(TWOPHASEVISCOSITYMODEL=MAXWELLEUCKENAVG)", 0, 6, 0},
      {"(TWOPHASEVISCOSITYMODEL=OTHER)", 0, 1, 0},
      {"(USEOLDTWOPHASEGAMMA=true, SPEEDOFSOUNDMODEL=HENRY)", 2, 1, 1},
      {"(USEOLDTWOPHASEGAMMA=false)", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    auto m = model(std::string("TESTMODEL.A") + c.parameters);
    EXPECT_EQ(m->speedOfSoundModel, c.speedOfSound);
    EXPECT_EQ(m->twoPhaseViscosityModel, c.viscosity);
    EXPECT_EQ(m->useOldTwoPhaseGamma, c.oldGamma);
    EXPECT_TRUE(m->constructionSucceeded());
    // -1e20 marks a reference temperature that the name did not give.
    EXPECT_EQ(m->TReference, -1e20);
  }
}

TEST_F(ModelOptionsTest, ReferenceStates) {
  auto m = model("TESTMODEL.A");
  // The name is set by hand and the evaluation called directly, which tests this step apart from
  // the parsing of the medium name.
  m->referenceStateName = "NBP";
  m->getInfoOfNonDefaultReferenceState(nullptr, context);
  EXPECT_EQ(m->referenceState, Korvella::REFSTATE_NBP);

  // The recorder keeps everything since the last clearing, so it is emptied before each call whose
  // messages are counted.
  clearRecordedMessages();
  m->referenceStateName = "XYZ";
  m->getInfoOfNonDefaultReferenceState(nullptr, context);
  EXPECT_EQ(messagesWith("Given reference state (=XYZ) name is unknown!"), 1u);
  // The same model was still usable after NBP, so it is the unknown name that marks it as failed.
  EXPECT_FALSE(m->constructionSucceeded());

  // Three of the four values are given, the pressure is missing. The given ones are still stored,
  // while allReferenceValuesGiven stays 0 and the model counts as failed.
  auto oth = model("TESTMODEL.A(HREFERENCE=1000, SREFERENCE=2, TREFERENCE=273.15)");
  clearRecordedMessages();
  oth->referenceStateName = "OTH";
  oth->getInfoOfNonDefaultReferenceState(nullptr, context);
  EXPECT_EQ(oth->referenceState, Korvella::REFSTATE_OTH);
  // One message names what is missing; the model is not made.
  EXPECT_EQ(messagesWith("For REF=OTH"), 1u);
  EXPECT_EQ(messagesWith("PREFERENCE is not"), 1u);
  EXPECT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(oth->hReference, 1000);
  EXPECT_EQ(oth->TReference, 273.15);
  EXPECT_EQ(oth->allReferenceValuesGiven, 0);
  EXPECT_FALSE(oth->constructionSucceeded());

  // A temperature of 0 is given but not usable: it has to exceed 1e-5 K, and this is reported as
  // an error of its own rather than as a missing value.
  auto zero = model("TESTMODEL.A(HREFERENCE=1000, SREFERENCE=2, TREFERENCE=0)");
  clearRecordedMessages();
  zero->referenceStateName = "OT0";
  zero->getInfoOfNonDefaultReferenceState(nullptr, context);
  EXPECT_EQ(messagesWith("must be larger than 1e-5 K!"), 1u);
  EXPECT_EQ(messagesWith("pReference"), 0u);
  EXPECT_FALSE(zero->constructionSucceeded());

  auto all = model("TESTMODEL.A(HREFERENCE=1, SREFERENCE=2, TREFERENCE=300, PREFERENCE=1e5)");
  all->referenceStateName = "OTH";
  all->getInfoOfNonDefaultReferenceState(nullptr, context);
  EXPECT_EQ(all->allReferenceValuesGiven, 1);
  EXPECT_TRUE(all->constructionSucceeded());
  EXPECT_EQ(all->pReference, 1e5);
}

TEST_F(ModelOptionsTest, MoreThanTwentyComponentsAreRefused) {
  std::string name = "TESTMODEL.C0";
  // C0 plus the 20 names added here make 21 components, one more than allowed.
  for (int i = 1; i < 21; ++i) name += "|TESTMODEL.C" + std::to_string(i);
  InfoPtr info = parse(name);
  ASSERT_TRUE(info);
  info->ncAutodetect = 21;
  clearRecordedMessages();
  // Construction runs to its end even when the model is refused; the failure is reported through
  // constructionSucceeded, so callers have to ask for it.
  TestModel refused(info.get(), context);
  EXPECT_FALSE(refused.constructionSucceeded());
  EXPECT_EQ(messagesWith("at most 20 components"), 1u);
  refused.M_i[20] = 1.0;  // the arrays still hold every component

  // The same info with the count lowered to 20 is accepted, which places the limit exactly between
  // 20 and 21.
  info->ncAutodetect = 20;
  TestModel accepted(info.get(), context);
  EXPECT_TRUE(accepted.constructionSucceeded());
}

TEST_F(ModelOptionsTest, CreationFlagsAndMediumOptions) {
  struct Case {
    const char* name;
    int flags;
    unsigned char transport, interpolate, surfaceTension, skipVLE, drhodxi, smooth;
  };
  // Flags are bits: 7 is 1 + 2 + 4 and switches on the first three options, while 8 | 16 sets
  // skipVLE and clears computeDrhodxi, which is on by default. The last two rows show that an
  // option in the medium name wins over the flag in both directions.
  const Case cases[] = {
      {"TESTMODEL.A", 0, 0, 0, 0, 0, 1, 0},
      {"TESTMODEL.A", 7, 1, 1, 1, 0, 1, 0},
      {"TESTMODEL.A", 8 | 16, 0, 0, 0, 1, 0, 0},
      {"TESTMODEL.A(COMPUTETRANSPORTPROPERTIES=true)", 0, 1, 0, 0, 0, 1, 0},
      {"TESTMODEL.A(COMPUTETRANSPORTPROPERTIES=false, SMOOTHDENSITY=true)", 1, 0, 0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
    auto m = model(c.name);
    VLEFluidMixtureCache* cache = m->ConstructProperties(1, 1, context, false);
    // Applied to a finished cache, with the model passed along because its medium options take
    // part in the result.
    Korvella::VLEFluidMixtureCache_applyCreationFlags(cache, c.flags, m.get(), context);
    EXPECT_EQ(cache->computeTransportProperties, c.transport);
    EXPECT_EQ(cache->interpolateTransportProperties, c.interpolate);
    EXPECT_EQ(cache->computeSurfaceTension, c.surfaceTension);
    EXPECT_EQ(cache->skipVLE, c.skipVLE);
    EXPECT_EQ(cache->computeDrhodxi, c.drhodxi);
    EXPECT_EQ(cache->smoothDensity, c.smooth);
    // The cache goes back to the model that made it, before the model is released at the end of
    // the round.
    m->DestroyProperties(cache);
  }
}

TEST_F(ModelOptionsTest, QualityStatesOfMixturesAreRefused) {
  InfoPtr info = parse("TESTMODEL.A|TESTMODEL.B");
  info->ncAutodetect = 2;
  TestModel m(info.get(), context);
  VLEFluidMixtureCache* cache = m.ConstructProperties(4, 2, context, false);
  m.prepareProperties(cache);
  // One entry for two components, since the last mass fraction follows from the sum being 1.
  const double xi[1] = {0.5};
  clearRecordedMessages();
  m.setState_pqxi(1e5, 0.5, xi, cache);
  EXPECT_EQ(messagesWith("computeVLEProperties_pqxi not implemented for this mixture"), 1u);
  // A refused call does not leave an older state standing: h and q are set to -1 as a mark for
  // invalid values.
  EXPECT_EQ(cache->state.h, -1);
  EXPECT_EQ(cache->q, -1);
  EXPECT_EQ(m.M_i_n(1, cache), m.M_i[1]);
  m.DestroyProperties(cache);
}

}  // namespace
