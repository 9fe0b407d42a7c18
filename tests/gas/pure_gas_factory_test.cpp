// The pure-gas factory: the order families are asked in, the reference-state
// settings of a medium name, and the components it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gas/builtin_gases.h"
#include "gas/pure_gas_factory.h"
#include "pure_gas_fixture.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

TEST(PureGasFactory, FamiliesAreAskedInTheirFixedOrder) {
  int count = 0;
  const PureGasFamily* families = PureGasModelFactory_families(&count);
  // Identifier 8 is asked before 7, so the table cannot be sorted by identifier without changing
  // which family gets the first say.
  const int expected[] = {1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 13};
  ASSERT_EQ(count, 13);
  for (int k = 0; k < count; ++k) EXPECT_EQ(families[k].identifier, expected[k]) << k;
}

// Fake families that record every ask and accept one medium each.
std::vector<int> g_asked;
// The Id is a template argument because the family table holds plain function pointers, which
// cannot carry state; for the same reason the asks go to a global.
template <int Id>
int fakeTest(Korvella_CMediumInformation* component, CallbackFunctions*) {
  // Recorded before the name is compared, so refusals show up in the order too.
  g_asked.push_back(Id);
  // medium is compared without the library prefix: "KORVELLA.FAKE8" arrives here as "FAKE8".
  if (std::strcmp(component->medium, ("FAKE" + std::to_string(Id)).c_str()) != 0) return 0;
  component->customModelInfo->setDouble(component->customModelInfo, PGM_IDENTIFIER_KEY, Id);
  return 1;
}
// Stores the Id in modelData[0], so the test can tell which family built the record.
template <int Id>
PureGasModel* fakeConstruct(Korvella_CMediumInformation*, CallbackFunctions*) {
  PureGasModel* m = PureGasModel_construct();
  m->modelData[0] = Id;
  return m;
}

// Families are asked in table order until one accepts. FAKE8 is refused by 1 and 6, passes the
// entry without a test function, and is built by 8; 7 is never asked.
TEST(PureGasFactory, FirstAcceptingFamilyBuilds) {
  RecordingContext context;
  const PureGasFamily fakes[] = {
      {PGM_ID_VDIWA2006, "a", fakeTest<1>, fakeConstruct<1>},
      {PGM_ID_ASH, "b", fakeTest<6>, fakeConstruct<6>},
      {PGM_ID_NASA, "c", nullptr, nullptr},
      {PGM_ID_DRYAIR, "d", fakeTest<8>, fakeConstruct<8>},
      {PGM_ID_OBSOLETE_DRYAIR, "e", fakeTest<7>, nullptr},
  };
  // The override outlasts this call and would affect later tests, so it is withdrawn after the
  // loop, while the local array is still in scope.
  PureGasModelFactory_overrideFamilies(fakes, 5);
  struct Case {
    const char* name;
    std::vector<int> asked;
    int built;  // modelData[0] of the record, 0 when refused
  };
  const Case cases[] = {
      {"FAKE8", {1, 6, 8}, 8},
      {"FAKE1", {1}, 1},
      {"NOTHING", {1, 6, 8, 7}, 0},
      {"FAKE7", {1, 6, 8, 7}, 0},  // accepted, but its family has no constructor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, since the fakes only append.
    g_asked.clear();
    PureGasArray models;
    buildModels(models, std::string("KORVELLA.") + c.name, context);
    EXPECT_EQ(g_asked, c.asked);
    if (c.built) {
      ASSERT_EQ(models.nc, 1);
      EXPECT_EQ(models[0]->modelData[0], c.built);
    } else {
      EXPECT_EQ(models.models, nullptr);
    }
  }
  // A null table with count 0 brings back the built-in families that the following tests need.
  PureGasModelFactory_overrideFamilies(nullptr, 0);
  // Messages are collected over all four cases. Exactly one is expected: NOTHING is refused
  // silently, while FAKE7 was accepted and then could not be constructed.
  const auto texts = context.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(contains(texts, "Gas name \"KORVELLA.FAKE7\" is not valid"));
}

// With no setting, records stay at 0. One setting among several components applies to all, and a
// setting on each applies individually. Anything between, such as two of three, is dropped for all
// with one message. An invalid shared value leaves every record at 0, while an invalid value among
// individual ones affects only its own component.
TEST(PureGasFactory, ReferenceStateSettings) {
  RecordingContext context;
  const std::string invalid = "An invalid reference state was given\n";
  const std::string eachOrAll =
      "You either have to give the reference state for each component, or you have to give one for all. The "
      "given settings were ignored";
  struct Case {
    const char* name;
    std::vector<int> states;  // referenceState of each record
    std::string message;      // empty: none
  };
  const Case cases[] = {
      // One of two carries it: it applies to both.
      {"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER(REFERENCESTATE=3)", {3, 3}, ""},
      {"KORVELLA.SIMPLEWATER(REFERENCESTATE=5)", {5}, ""},
      {"KORVELLA.SIMPLEWATER(REFERENCESTATE=5)|KORVELLA.SIMPLEDRYAIR(REFERENCESTATE=3)", {5, 3}, ""},
      {"KORVELLA.SIMPLEWATER(REFERENCESTATE=0)|KORVELLA.SIMPLEDRYAIR(REFERENCESTATE=0)", {0, 0}, ""},
      {"KORVELLA.SIMPLEWATER|KORVELLA.SIMPLEDRYAIR", {0, 0}, ""},
      {"KORVELLA.SIMPLEWATER(REFERENCESTATE=5)|KORVELLA.SIMPLEDRYAIR(REFERENCESTATE=3)|KORVELLA.ASH",
       {0, 0, 0}, eachOrAll},
      {"KORVELLA.SIMPLEWATER|KORVELLA.SIMPLEDRYAIR(REFERENCESTATE=7)", {0, 0}, invalid},
      {"KORVELLA.SIMPLEWATER|KORVELLA.SIMPLEDRYAIR(REFERENCESTATE=1E300)", {0, 0}, invalid},
      {"KORVELLA.SIMPLEWATER|KORVELLA.SIMPLEDRYAIR(REFERENCESTATE=-1)", {0, 0}, invalid},
      {"KORVELLA.SIMPLEWATER(REFERENCESTATE=7)|KORVELLA.SIMPLEDRYAIR(REFERENCESTATE=3)", {0, 3},
       "An invalid reference state was given for SIMPLEWATER. Settings were ignored."},
      {"KORVELLA.SIMPLEWATER(REFERENCESTATE=1E300)", {0},
       "An invalid reference state was given for SIMPLEWATER. Settings were ignored."},
      // Missing data is reported and the record keeps its native reference.
      {"KORVELLA.SIMPLEDRYAIR(REFERENCESTATE=2)", {0}, "The specific enthalpy of evaporation of SIMPLEDRYAIR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PureGasArray models;
    buildModels(models, c.name, context);
    // nc is 0 after a failed build, so this assert also keeps the loop from indexing a null array.
    ASSERT_EQ(models.nc, static_cast<int>(c.states.size()));
    for (int i = 0; i < models.nc; ++i) {
      EXPECT_EQ(models[i]->referenceState, c.states[i]) << i;
      // The finished records must not hold on to the context they were built with.
      EXPECT_EQ(models[i]->callbackFunctions, nullptr);
    }
    // Taken inside the loop so that each case is judged by its own messages.
    const auto texts = context.take();
    if (c.message.empty()) {
      // The streamed texts[0] is evaluated only when the expectation fails, that is, when there is
      // at least one message.
      EXPECT_TRUE(texts.empty()) << texts[0];
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_TRUE(contains(texts, c.message)) << texts[0];
      // A rejected setting is an ordinary error because the records are still built; refused
      // components are reported as fatal instead.
      EXPECT_TRUE(contains(texts, "Korvella-Error(")) << texts[0];
    }
  }
}

// One refused component discards the whole mixture: DRYAIR is valid on its own, yet DRYAIR with
// NOSUCHGAS yields no array.
TEST(PureGasFactory, RefusedComponents) {
  RecordingContext context;
  struct Case {
    const char* name;
    // Counted from 0, so 1 means the second component; KORVELLA_NPOS means none condenses.
    size_t condensing;
    std::string message;  // empty: refused silently
  };
  const Case cases[] = {
      {"KORVELLA.SIMPLEWATER|KORVELLA.DRYAIR", 1,
       "There is no suitable property model implemented to describe the condensation of \"KORVELLA.DRYAIR\""},
      {"KORVELLA.DIESELEXHAUSTGAS", KORVELLA_NPOS, "DieselExhaustGas has to end with a _Lambda"},
      {"KORVELLA.DRYAIR|KORVELLA.NOSUCHGAS", KORVELLA_NPOS, ""},
      {"VDIWA2006.NOSUCHSUBSTANCE", KORVELLA_NPOS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PureGasArray models;
    buildModels(models, c.name, context, c.condensing);
    EXPECT_EQ(models.models, nullptr);
    const auto texts = context.take();
    if (c.message.empty()) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_TRUE(contains(texts, c.message)) << texts[0];
      EXPECT_TRUE(contains(texts, "Korvella-Fatal-Error(")) << texts[0];
    }
  }
  // The water components can condense.
  PureGasArray models;
  // The same index 1 now points at SIMPLEWATER, which is accepted and marked as condensing.
  buildModels(models, "KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER", context, 1);
  ASSERT_EQ(models.nc, 2);
  EXPECT_EQ(models[1]->componentKind, PGM_KIND_CONDENSING);
}

// Runs only the applicability test, without constructing records, and reads back what the
// accepting family stored in each component's customModelInfo.
TEST(PureGasFactory, ApplicabilityKeys) {
  RecordingContext context;
  MixtureInformation info = parsedName("KORVELLA.SIMPLEWATER2|KORVELLA.DIESELEXHAUSTGAS_1.25", context);
  ASSERT_TRUE(info);
  Korvella_CMediumInformation* water = info->get(info.get(), 0);
  Korvella_CMediumInformation* diesel = info->get(info.get(), 1);
  ASSERT_TRUE(PureGasModelFactory_isValidModel(water, context));
  ASSERT_TRUE(PureGasModelFactory_isValidModel(diesel, context));
  // The last argument is the default for a missing key. Since it is 0, reading 11 shows that the
  // identifier was really written.
  EXPECT_EQ(water->customModelInfo->getDouble(water->customModelInfo, PGM_IDENTIFIER_KEY, 0), 11.0);
  EXPECT_TRUE(water->customModelInfo->getBoolean(water->customModelInfo, PGM_SUPPORTS_CONDENSATION_KEY, 0));
  EXPECT_TRUE(water->customModelInfo->getBoolean(water->customModelInfo, PGM_SUPPORTS_FREEZING_KEY, 0));
  EXPECT_EQ(diesel->customModelInfo->getDouble(diesel->customModelInfo, PGM_IDENTIFIER_KEY, 0), 13.0);
  // The number after the underscore in the medium name arrives as the "lambda" entry: "_1.25"
  // gives 1.25.
  EXPECT_EQ(diesel->customModelInfo->getDouble(diesel->customModelInfo, "lambda", 0), 1.25);
  // The default is false as well, so this holds whether the key is absent or stored as false.
  EXPECT_FALSE(diesel->customModelInfo->getBoolean(diesel->customModelInfo, PGM_SUPPORTS_CONDENSATION_KEY, 0));
  EXPECT_TRUE(context.take().empty());
}

}  // namespace
