// The two test media: the caching contract of the set steps in numbers, and the
// base behaviour of a model that computes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "support/recording_host.h"
#include "vlefluid/core/test_models.h"

using namespace korvella::test;
using Korvella::TestCachingCounts;
using Korvella::TestCachingModel;
using Korvella::TestModel;

namespace {

// The info record is released through its own destroy function pointer, so a plain delete would be
// the wrong way to free it. unique_ptr skips the deleter for a null pointer, which lets parse hand
// back an empty InfoPtr.
struct InfoDeleter {
  void operator()(Korvella_CMediumMixtureInformation* info) const { info->destroy(info); }
};
using InfoPtr = std::unique_ptr<Korvella_CMediumMixtureInformation, InfoDeleter>;

// Runs both steps a model needs before it can look at a name: construct the record, then process
// its parameters, such as the options in parentheses used below. A failed construction gives an
// empty pointer, so tests check it before dereferencing.
InfoPtr parse(const char* name, CallbackFunctions* context) {
  Korvella_CMediumMixtureInformation* info =
      Korvella_CMediumMixtureInformation_construct(name, context);
  if (info) info->processParameters(info, context);
  return InfoPtr(info);
}

// Routes the library's formatted messages and errors into the recorder read by recordedMessages().
// Declare it before the infos and models of a test: locals are destroyed in reverse order, so the
// context then outlives everything constructed with it.
struct HostContext {
  CallbackFunctions* context = CallbackFunctions_construct();
  HostContext() {
    CallbackFunctions_setCallbackFunctions(context, recordFormatMessage, recordFormatError,
                                           nullptr, nullptr);
  }
  ~HostContext() { context->destroy(context); }
};

// A caching test model (self-test done) and an object of it.
std::unique_ptr<TestCachingModel> cachingModel(CallbackFunctions* context) {
  // The applicability check must come between parsing and construction. It is called here for its
  // effect and its answer is dropped. The info dies on return, so the model has to live without
  // it.
  InfoPtr info = parse("TESTCACHINGMODEL.X", context);
  TestCachingModel::ThisModelMightBeApplicable(info.get(), context);
  return std::make_unique<TestCachingModel>(info.get(), context);
}
// Builds a one-component object and prepares it for property calls. The id is what traces print as
// mediumPointerID, and the caller gives the object back with DestroyProperties on the same model.
VLEFluidMixtureCache* objectOf(Korvella::VLEFluidModel& model, int id, CallbackFunctions* context) {
  VLEFluidMixtureCache* cache = model.ConstructProperties(id, 1, context, false);
  model.prepareProperties(cache);
  return cache;
}

// Counts the messages that contain the text, not its occurrences: a message holding it twice adds
// one. The count covers everything since the last clearRecordedMessages().
size_t countMessages(const std::string& text) {
  size_t n = 0;
  for (const RecordedMessage& m : recordedMessages())
    if (m.text.find(text) != std::string::npos) ++n;
  return n;
}

// Figures of the caching table: Crit, Sat, VLE, 1P, 2P, Transp per step.
const int kExpected[TestCachingModel::kSelfTestSteps][6] = {
    {0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 1}, {0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 0}, {0, 1, 1, 1, 0, 1}, {0, 1, 1, 0, 1, 1}, {0, 0, 0, 0, 1, 1},
    {0, 0, 0, 1, 0, 1}, {0, 1, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0},
    {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0},
    {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 1}, {0, 0, 0, 1, 0, 1},
    {0, 0, 0, 1, 0, 1}, {0, 1, 1, 1, 0, 1}, {0, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 1},
    {0, 0, 0, 1, 0, 1}, {0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1},
    {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 1}, {1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0},
    {1, 1, 1, 0, 0, 0}, {1, 1, 1, 1, 0, 1}, {0, 1, 1, 0, 1, 1}, {0, 0, 1, 0, 1, 1},
    {0, 0, 1, 1, 0, 1}, {0, 1, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0},
    {0, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0},
    {0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 1, 1, 1, 0, 1}, {0, 0, 0, 1, 0, 1},
    {0, 0, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1}, {0, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 1},
    {0, 0, 0, 1, 0, 1}, {0, 1, 1, 1, 0, 1}, {0, 0, 0, 1, 0, 1}, {0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1}, {0, 0, 1, 1, 0, 1}, {1, 1, 1, 1, 0, 1}, {0, 0, 1, 1, 0, 1},
    {0, 0, 0, 1, 0, 1}, {1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 0, 1},
};

// Constructing the model runs the self-test, so stepCounts is already filled when the loop starts.
// Each step is compared with its row of kExpected, and the sums are then checked as well.
TEST(TestCachingModel, SelfTestFollowsTheCachingTable) {
  MessageStateGuard guard;
  // Set before the model exists because the self-test runs in its constructor. The check for an
  // empty message record further down relies on this level.
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
  HostContext host;
  InfoPtr info = parse("TestCachingModel.Synthetic", host.context);
  ASSERT_TRUE(info);
  ASSERT_TRUE(TestCachingModel::ThisModelMightBeApplicable(info.get(), host.context));
  TestCachingModel model(info.get(), host.context);

  int totals[6] = {0, 0, 0, 0, 0, 0};
  for (int step = 0; step < TestCachingModel::kSelfTestSteps; ++step) {
    // Steps are reported from 1 while the arrays start at 0, so a failure in "step 30" belongs to
    // kExpected[29], the first row with a critical-point figure.
    SCOPED_TRACE("step " + std::to_string(step + 1));
    const TestCachingCounts& c = model.stepCounts[step];
    const int* e = kExpected[step];
    EXPECT_EQ(c.crit, e[0]);
    EXPECT_EQ(c.sat, e[1]);
    EXPECT_EQ(c.vle, e[2]);
    // The one- or two-phase column depends only on where the synthetic state
    // falls; the table fixes that exactly one of them runs.
    EXPECT_EQ(c.onePhase + c.twoPhase, e[3] + e[4]);
    EXPECT_EQ(c.transport, e[5]);
    // The totals add up what the model counted, not what the table expects, so they are a second
    // check on the model.
    const int counted[6] = {c.crit, c.sat, c.vle, c.onePhase, c.twoPhase, c.transport};
    for (int k = 0; k < 6; ++k) totals[k] += counted[k];
  }
  EXPECT_EQ(model.failedSteps, 0);
  // The nine critical-point computations fall in steps 30 to 34, 42, 59, 62 and 63.
  EXPECT_EQ(totals[0], 9);
  EXPECT_EQ(totals[1], 34);
  EXPECT_EQ(totals[2], 34);
  EXPECT_EQ(totals[3] + totals[4], 37);
  EXPECT_EQ(totals[5], 37);
  // No consistency or count message at the default level.
  EXPECT_TRUE(recordedMessages().empty()) << recordedMessages()[0].text;
  // The model has two components although the parsed name has no | separator. Component indices
  // start at 0, so index 1 in the next line is the second one.
  EXPECT_EQ(model.nc, 2);
  EXPECT_EQ(model.pT_n(1, model.mixtureCache), 151511);
  EXPECT_EQ(model.TT_n(0, model.mixtureCache), 151555);
}

TEST(TestCachingModel, RepeatedStateDoesNoWork) {
  MessageStateGuard guard;
  HostContext host;
  auto owned = cachingModel(host.context);
  TestCachingModel& model = *owned;
  VLEFluidMixtureCache* cache = objectOf(model, 5, host.context);
  // Starts from zero so that steps run during construction and preparation cannot enter the figure
  // of 4 below.
  model.counts = TestCachingCounts();
  const double d = model.d_phxi(1e5, 3e5, nullptr, cache);
  // The synthetic density is simply p + h, here 1e5 + 3e5 = 4e5. These sums are exact in double,
  // which is why plain equality is enough.
  EXPECT_EQ(d, 1e5 + 3e5);
  // Four steps agree with a table row such as {0, 1, 1, 1, 0, 1}: saturation, VLE, one phase
  // branch and transport.
  EXPECT_EQ(model.counts.total(), 4);
  model.counts = TestCachingCounts();
  // Temperature, heat capacity and viscosity at the same p and h must all come from the cache. The
  // first call therefore has to have filled transport values too, although it only asked for
  // density.
  EXPECT_EQ(model.T_phxi(1e5, 3e5, nullptr, cache), 4e5);
  EXPECT_EQ(model.cp_phxi(1e5, 3e5, nullptr, cache), cache->state.cp);
  EXPECT_EQ(model.eta_phxi(1e5, 3e5, nullptr, cache), 12);
  EXPECT_EQ(model.counts.total(), 0);
  // A liquid getter at the same inputs recomputes nothing either.
  EXPECT_EQ(model.d_l_phxi(1e5, 3e5, nullptr, cache), -std::sin(1e5));
  EXPECT_EQ(model.counts.total(), 0);
  model.DestroyProperties(cache);
}

TEST(TestCachingModel, ComputeStepsTraceAtLogLevel) {
  MessageStateGuard guard;
  HostContext host;
  auto owned = cachingModel(host.context);
  TestCachingModel& model = *owned;
  VLEFluidMixtureCache* cache = objectOf(model, 9, host.context);
  // The level is raised only once the object exists, and the record is cleared after that, so the
  // two messages counted below can come only from the set step.
  Korvella_set_debug_level(KORVELLA_ERROR_MESSAGE | KORVELLA_LOG_MESSAGE);
  clearRecordedMessages();
  model.setSaturationProperties_pxi(5.0, nullptr, cache);
  // An assertion rather than an expectation, since the next lines index elements 0 and 1.
  ASSERT_EQ(recordedMessages().size(), 2u);
  EXPECT_EQ(recordedMessages()[0].text,
            "Korvella-Log(TestCachingModel::computeSaturationProperties_pxi, "
            "mediumPointerID=9): Entering\n");
  EXPECT_NE(recordedMessages()[1].text.find("Leaving\n"), std::string::npos);
  // The cricondenbar of a one-component cache is not traced.
  clearRecordedMessages();
  model.computeCricondenbar_xi(nullptr, cache);
  EXPECT_TRUE(recordedMessages().empty());
  model.DestroyProperties(cache);
}

TEST(TestModel, ApplicabilityAndConstructorWait) {
  MessageStateGuard guard;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE |
                           KORVELLA_LOG_MESSAGE);
  HostContext host;
  // The | separates two components. TestModel turns such a mixture down, and the next case shows
  // it also turns down a name with another library prefix.
  InfoPtr two = parse("TESTMODEL.A|TESTMODEL.B", host.context);
  ASSERT_TRUE(two);
  EXPECT_FALSE(TestModel::ThisModelMightBeApplicable(two.get(), host.context));
  InfoPtr other = parse("KORVELLA.A", host.context);
  EXPECT_FALSE(TestModel::ThisModelMightBeApplicable(other.get(), host.context));
  EXPECT_FALSE(TestCachingModel::ThisModelMightBeApplicable(other.get(), host.context));

  // A wait of 2 s split over 4 messages gives 2 / 4 = 0.5 s each, hence four messages of 500 ms
  // below. The test takes about two seconds for this reason.
  InfoPtr info =
      parse("TestModel.A(CONSTRUCTORWAIT=2, CONSTRUCTORWAITMESSAGES=4)", host.context);
  ASSERT_TRUE(TestModel::ThisModelMightBeApplicable(info.get(), host.context));
  // The check writes to the info as well as answering: it fixes the component count at one and
  // moves the state on, which is why it precedes the constructor.
  EXPECT_EQ(info->ncAutodetect, 1u);
  EXPECT_EQ(info->state, TCMMIS_D_ncAndMaybeNameCompositionWereSet);
  // Drops what parsing and the applicability checks reported, so the counts below belong to the
  // constructor alone.
  clearRecordedMessages();
  TestModel model(info.get(), host.context);
  EXPECT_EQ(countMessages("Constructor slept for 500 ms\n"), 4u);
  EXPECT_EQ(countMessages("Constructor of TestModel was entered\n"), 1u);
  EXPECT_EQ(countMessages("Constructor of TestModel was left\n"), 1u);
  // With one component the model keeps a single cache under both names, so a change through one
  // pointer shows through the other.
  EXPECT_EQ(model.mixtureCache, model.pureCache);
  EXPECT_EQ(model.pT_n(0, model.mixtureCache), 42.1);
  EXPECT_EQ(model.TT_n(0, model.mixtureCache), 42.0);
}

// Every property call here must answer -1 instead of failing hard, and each input choice reports
// its missing implementation once.
TEST(TestModel, BaseOperationsFailWithoutComputation) {
  MessageStateGuard guard;
  HostContext host;
  InfoPtr info = parse("TESTMODEL.A", host.context);
  TestModel::ThisModelMightBeApplicable(info.get(), host.context);
  TestModel model(info.get(), host.context);
  VLEFluidMixtureCache* cache = model.ConstructProperties(3, 1, host.context, false);
  model.prepareProperties(cache);
  clearRecordedMessages();
  EXPECT_EQ(model.d_phxi(1e5, 2e5, nullptr, cache), -1);
  // The record is not cleared between calls, so counts accumulate: still 1 after T_phxi means no
  // second message, while pTxi gets a message of its own.
  EXPECT_EQ(countMessages("Input choice phxi is not implemented yet\n"), 1u);
  EXPECT_EQ(model.T_phxi(1e5, 2e5, nullptr, cache), -1);
  EXPECT_EQ(countMessages("Input choice phxi is not implemented yet\n"), 1u);  // not repeated
  EXPECT_EQ(model.cp_pTxi(1e5, 300, nullptr, cache), -1);
  EXPECT_EQ(countMessages("Input choice pTxi is not implemented yet\n"), 1u);
  // Without saturation data no state is two-phase and bubble values are -1.
  EXPECT_EQ(model.d_bubble_pxi(1e5, nullptr, cache), -1);
  EXPECT_EQ(model.q_pTxi(1e5, 300, nullptr, cache), -1);
  EXPECT_EQ(model.x_phxin(1e5, 2e5, nullptr, 0, cache), -1);  // no composition arrays
  EXPECT_EQ(model.Tc_xi(nullptr, cache), -1);
  // A null object is answered with -1 as well.
  EXPECT_EQ(model.d_phxi(1e5, 2e5, nullptr, nullptr), -1);
  VLEFluidInfoStruct infoRecord = model.getVLEFluidInfoStruct(host.context);
  EXPECT_EQ(infoRecord.fluidConstants[0], -1);
  model.DestroyProperties(cache);
}

}  // namespace
