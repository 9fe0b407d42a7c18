// The C model map: keys, sharing of models between lookups, the validity
// queries and the release of every model at shut-down, with fake factories.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "foundation/model_map.h"
#include "korvella/library.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

// The one record type of every fake factory; the map sees it only through
// the subsystems' opaque model pointers.
struct FakeModel {
  // Owned by the model: makeModel stores a deep copy here and destroyModel frees it. Records of
  // the real-mixture factory leave it null.
  Korvella_CMediumMixtureInformation* information;
  // Component count reported to the map, taken from ncAutodetect for gas and liquid and from the
  // host's nc for real mixtures.
  int nc;
  int a, b;  // passed through by the real-mixture lookup
};

// Each factory raises g_constructed and files the record in g_alive, and each deleter undoes that
// and raises g_destroyed. TearDown compares them, so a new fake factory has to keep all three in
// step.
int g_constructed = 0;
int g_destroyed = 0;
std::vector<FakeModel*> g_alive;

// Models take the name's component count, like the gas and liquid models;
// a medium option NC overrides it, MIX=[...] (a name the gas family reads)
// writes a fixed composition.
FakeModel* makeModel(Korvella_CMediumMixtureInformation* info, const double* xi, int nc,
                     CallbackFunctions* context) {
  size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
  // The component count is the default, so a name without NC keeps it. The result goes into info
  // before the deep copy below, so the model's copy carries it too.
  info->ncAutodetect = static_cast<size_t>(info->getDoubleParameterValue(info, -1, "NC", count, context));
  const double* x = nullptr;
  size_t n = 0;
  Korvella_CMediumInformation_getDoubleVectorParameter(info->get(info, 0), "MIX", &x, &n, 0, context);
  // The vector leaves out the last component, hence n + 1: MIX=[0.3] has n = 1 and describes two
  // components. Without MIX, n stays 0 and the name's composition is left alone.
  if (n) info->setNameComposition(info, x, n + 1, TCVT_MassFraction, 0);
  // A negative nc is passed on as 0, since a plain cast to size_t would turn it into a huge count.
  // A refusal returns before anything is allocated or counted, which is why the failure test can
  // expect g_constructed to stay 0.
  if (!info->setXiUserDefined(info, xi, nc < 0 ? 0 : static_cast<size_t>(nc), context)) return nullptr;
  // The model keeps its own copy, so it does not depend on how long the info passed in lives.
  auto* model = new FakeModel{info->deepCopy(info), static_cast<int>(info->ncAutodetect), 0, 0};
  ++g_constructed;
  g_alive.push_back(model);
  return model;
}

// Counterpart of makeModel for gas and liquid models. The record leaves g_alive while its pointer
// is still valid, and the information copy goes before the record that holds the only pointer to
// it.
void destroyModel(FakeModel* model) {
  ++g_destroyed;
  std::erase(g_alive, model);
  Korvella_CMediumMixtureInformation_destroy(model->information);
  delete model;
}

// Undoes the reinterpret_cast done by the factories. This works only for pointers that began as a
// FakeModel, so a model from any other factory must not be passed in.
template <typename Model>
FakeModel* fake(Model* m) { return reinterpret_cast<FakeModel*>(m); }

const Korvella_CGasModelFactory kGasFactory = {
    [](Korvella_CMediumMixtureInformation* info, const double* xi, int nc, CallbackFunctions* context) {
      return reinterpret_cast<GM_GasMixtureModel*>(makeModel(info, xi, nc, context));
    },
    [](GM_GasMixtureModel* m) { destroyModel(fake(m)); },
    [](GM_GasMixtureModel* m) { return fake(m)->information; },
    [](GM_GasMixtureModel* m) { return fake(m)->nc; },
};

const Korvella_CLiquidModelFactory kLiquidFactory = {
    [](Korvella_CMediumMixtureInformation* info, const double*, int, CallbackFunctions*) {
      // The comparison is in upper case although the failure test asks for "NoLiquid", so the
      // parsed medium name has to arrive here in capitals. With 0 the lookup ends in "There is no
      // liquid model" and builds nothing.
      return std::strcmp(info->get(info, 0)->medium, "NOLIQUID") == 0 ? 0 : 1;
    },
    [](Korvella_CMediumMixtureInformation* info, const double* xi, int nc, CallbackFunctions* context, int) {
      return reinterpret_cast<LiquidBaseModel*>(makeModel(info, xi, nc, context));
    },
    [](LiquidBaseModel* m) { destroyModel(fake(m)); },
    [](LiquidBaseModel* m) { return fake(m)->information; },
    [](LiquidBaseModel* m) { return fake(m)->nc; },
};

const Korvella_CRealMixtureModelFactory kRealMixtureFactory = {
    [](char** media, char** libraries, int count, int nc, CallbackFunctions*, int) {
      // Testing count first keeps libraries[0] and media[0] from being read for an empty list.
      // Only the first entry is checked: "RealMoistAir.Water|RealMoistAir.Air" with nc 2 passes,
      // "Other.Water|Other.Air" fails on the library name.
      return count >= 1 && std::strcmp(libraries[0], "REALMOISTAIR") == 0 && nc == 2 &&
                     std::strcmp(media[0], "WATER") == 0
                 ? 1
                 : 0;
    },
    [](char**, char**, char**, int, int nc, int, const double*, int a, CallbackFunctions*, int b) {
      // No information is stored, so this factory's deleter frees just the record and does not go
      // through destroyModel.
      auto* model = new FakeModel{nullptr, nc, a, b};
      ++g_constructed;
      g_alive.push_back(model);
      return reinterpret_cast<RealMixtureModel*>(model);
    },
    [](RealMixtureModel* m) {
      // The same bookkeeping as destroyModel, without the information this kind of record lacks.
      ++g_destroyed;
      std::erase(g_alive, fake(m));
      delete fake(m);
    },
};

// Fixture that gives each test fresh counters, the three fake factories and a context whose
// messages and errors land in the recorder.
class ModelMap : public ::testing::Test {
 protected:
  // The factories are installed before any lookup can run, and the counters restart at zero so
  // that the totals in a test count its own models alone.
  void SetUp() override {
    g_constructed = g_destroyed = 0;
    Korvella_CModelMap_setGasFactory(&kGasFactory);
    Korvella_CModelMap_setLiquidFactory(&kLiquidFactory);
    Korvella_CModelMap_setRealMixtureFactory(&kRealMixtureFactory);
    context_ = CallbackFunctions_construct();
    CallbackFunctions_setCallbackFunctions(context_, recordFormatMessage, recordFormatError, nullptr, nullptr);
  }
  // The map is destroyed while the fake factories are still installed, and the checks follow at
  // once: every model built must have come back through a fake deleter exactly once. The context
  // goes last.
  void TearDown() override {
    Korvella_CModelMap_destroy();
    EXPECT_TRUE(g_alive.empty());
    EXPECT_EQ(g_destroyed, g_constructed);
    Korvella_CModelMap_setGasFactory(nullptr);
    Korvella_CModelMap_setLiquidFactory(nullptr);
    Korvella_CModelMap_setRealMixtureFactory(nullptr);
    context_->destroy(context_);
  }
  // Joins the texts in recorded order with nothing between them, so a test can search for a part
  // of a message without knowing which record holds it.
  std::string messages() const {
    std::string text;
    for (const RecordedMessage& m : recordedMessages()) text += m.text;
    return text;
  }
  // As a member it outlives TearDown, so it still exists while the map and the context are being
  // destroyed.
  MessageStateGuard guard_;
  CallbackFunctions* context_ = nullptr;
};

// One row of the key table. The two index fields are written straight into the information object,
// overriding what parsing the name had set.
struct KeyCase {
  const char* prefix;
  const char* name;
  int flags;
  std::vector<double> xi;  // empty: no vector
  int nc;
  size_t condensingIndex;
  size_t ncAutodetect;
  // With a key, the whole string must match and no message may appear; with nullptr, it is enough
  // that the recorded text contains the message below.
  const char* expected;  // nullptr: refused with message
  const char* message = nullptr;
};

// A key reads prefix.name, flags, host count, components in the name, condensing index, then the
// fractions. "Liquid.A1|B1,7,2,2,-1,+2.5...e-01" has flags 7, two host components, two in the
// name, no condensing one and xi[0] = 0.25. The Interpolation row without a condensing index shows
// 1 for a host count of 0. In the two Water rows ncAutodetect is the count the host is held to: 3
// against 3 passes, 3 against 2 is refused.
TEST_F(ModelMap, KeyStrings) {
  const size_t none = KORVELLA_NPOS;
  const KeyCase cases[] = {
      {"Gas", "Korvella.Air", 5, {}, 0, none, none, "Gas.Korvella.Air,5,0,1,-1"},
      {"Liquid", "A1|B1", 7, {0.25}, 2, none, none, "Liquid.A1|B1,7,2,2,-1,+2.500000000000000e-01"},
      {"VLEFluid", "Water", -1, {-1e-300, 3}, 3, none, 3, "VLEFluid.Water,-1,3,1,-1,-1.000000000000000e-300,+3.000000000000000e+00"},
      {"Gas", "Interpolation.R134a", 5, {}, 0, none, none, "Gas.Interpolation.R134a,5,1,1,-1"},
      {"Gas", "Interpolation.R134a", 5, {}, 0, 0, none, "Gas.Interpolation.R134a,5,0,1,0"},
      {"Gas", "MoistAir", 0, {0.01}, 2, none - 1, none, "Gas.MoistAir,0,2,1,-2,+1.000000000000000e-02"},
      // host counts below two carry no fractions: nothing of xi is read
      {"Liquid", "A1|B1", 5, {0.5}, 1, none, none, "Liquid.A1|B1,5,1,2,-1"},
      {"Liquid", "A1|B1", 5, {0.5}, 0, none, 2, "Liquid.A1|B1,5,0,2,-1"},
      // a host count must be the medium's own, with a vector
      {"Liquid", "A1|B1", 5, {0.5, 0.2}, 3, none, none, nullptr,
       "The number of components given (3) does not match the 2 components of the medium \"A1|B1\".\n"},
      {"Gas", "Water", 5, {0.5, 0.2}, 3, none, 2, nullptr, "does not match the 2 components"},
      {"Liquid", "A1|B1", 5, {NAN, 1}, 2, none, none, nullptr,
       "The composition of the medium \"A1|B1\" is not finite (xi[0] = nan).\n"},
      {"Liquid", "A1|B1", 5, {}, 2, none, none, nullptr,
       "The composition of the medium \"A1|B1\" with 2 components was not given.\n"},
  };
  for (const KeyCase& c : cases) {
    // Rows have no label of their own, so the expected key or message names the failing one.
    SCOPED_TRACE(c.expected ? c.expected : c.message);
    clearRecordedMessages();
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(c.name, context_);
    ASSERT_NE(info, nullptr);
    // Set after construction, otherwise parsing would overwrite the row's values. An index of none
    // prints as -1 and none - 1 as -2.
    info->condensingIndex = c.condensingIndex;
    info->ncAutodetect = c.ncAutodetect;
    char* key = Korvella_CModelMap_generateMediumMixtureKey(c.prefix, info, c.flags,
                                                            c.xi.empty() ? nullptr : c.xi.data(), c.nc, context_);
    if (c.expected) {
      ASSERT_NE(key, nullptr) << messages();
      // Fractions appear with a sign and 15 decimals in exponent form, so even -1e-300 keeps its
      // sign and size in the key instead of collapsing to zero.
      EXPECT_STREQ(key, c.expected);
      EXPECT_EQ(messages(), "");
    } else {
      EXPECT_EQ(key, nullptr);
      EXPECT_NE(messages().find(c.message), std::string::npos) << messages();
    }
    // The caller owns the key and releases it with free, which accepts the null pointer of a
    // refused row.
    std::free(key);
    info->destroy(info);
  }
  // Keys are built whole, however long the name.
  std::string name = "Korvella.Air(MIX=" + std::string(9000, 'A') + ")";
  // The name has 17 + 9000 + 1 = 9018 characters and the key 4 + 9018 + 9 = 9031, so a fixed
  // buffer of a few thousand bytes would cut it short.
  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(name.c_str(), context_);
  char* key = Korvella_CModelMap_generateMediumMixtureKey("Gas", info, 5, nullptr, 0, context_);
  EXPECT_EQ(std::string(key), "Gas." + name + ",5,0,1,-1");
  std::free(key);
  info->destroy(info);
}

// Equal keys must give the same pointer; a change of fractions, flags or condensing index must
// give a new model. Five distinct keys occur before the release, and the repeated lookups add
// none.
TEST_F(ModelMap, GasModelsAreSharedByKey) {
  const double xi[] = {0.25};
  const double other[] = {0.5};
  GM_GasMixtureModel* first = getGasModel("N2|O2", 5, xi, 2, 0, context_);
  ASSERT_NE(first, nullptr) << messages();
  EXPECT_EQ(getGasModel("N2|O2", 5, xi, 2, 0, context_), first);
  // An index beyond the host's count means no condensing component.
  EXPECT_EQ(getGasModel("N2|O2", 5, xi, 2, 3, context_), first);
  EXPECT_EQ(g_constructed, 1);
  GM_GasMixtureModel* second = getGasModel("N2|O2", 5, other, 2, 0, context_);
  GM_GasMixtureModel* third = getGasModel("N2|O2", 7, xi, 2, 0, context_);
  GM_GasMixtureModel* fourth = getGasModel("N2|O2", 5, xi, 2, 2, context_);
  EXPECT_NE(second, first);
  EXPECT_NE(third, first);
  EXPECT_NE(fourth, first);
  // The host counts components from 1 while the information counts from 0, so 2 becomes 1. The
  // same step turns 0 into "none" and -1 into one below it, as the next check shows.
  EXPECT_EQ(fake(fourth)->information->condensingIndex, 1u);
  EXPECT_EQ(fake(getGasModel("N2|O2", 5, xi, 2, -1, context_))->information->condensingIndex, KORVELLA_NPOS - 1);
  EXPECT_EQ(g_constructed, 5);
  EXPECT_DOUBLE_EQ(fake(second)->information->xiDefault[0], 0.5);
  // One map entry per model built: the two repeated lookups at the top did not file a second
  // entry.
  EXPECT_EQ(Korvella_CModelMap_get()->length, 5u);
  EXPECT_EQ(messages(), "");

  // Freeing all memory releases each model once; the next lookup builds anew.
  Korvella_freeAllMemory();
  EXPECT_EQ(g_destroyed, 5);
  EXPECT_TRUE(g_alive.empty());
  EXPECT_NE(getGasModel("N2|O2", 5, xi, 2, 0, context_), nullptr);
  // The sixth construction proves that the lookup after the release did not hand out a freed
  // pointer from an old entry.
  EXPECT_EQ(g_constructed, 6);
}

// Each row stops at a different stage: empty name, parsing, the liquid check, key generation or
// the factory. "N2|O2" with nc 1 and no xi gets as far as makeModel, which returns null; with nc 3
// it already fails at the key.
TEST_F(ModelMap, LookupFailuresAreFatalAndFileNothing) {
  struct {
    const char* text;
    bool gas;
    const char* name;
    int nc;
    const char* message;
  } cases[] = {
      {"gas, no name", true, nullptr, 0, "Korvella_CMap::getGasModel): Can not create pure model. Medium name is empty\n"},
      {"gas, empty piece", true, "N2||O2", 0,
       "CModelMap::getGasModel): Could not create model. The medium name \"N2||O2\" is not valid.\n"},
      {"gas, bad parameters", true, "N2(A==1)", 0, "Korvella_CMap::getGasModel): The medium name \"N2(A==1)\" is not valid.\n"},
      {"gas, refused by the factory", true, "N2|O2", 1, "Failed to instantiate the required gas model \"N2|O2\".\n"},
      {"gas, host count", true, "N2|O2", 3, "Mixture key could not be generated for the medium \"N2|O2\".\n"},
      {"liquid, no name", false, nullptr, 0, "Korvella_CMap::getLiquidModel): Can not create pure model. Medium name is empty\n"},
      {"liquid, fixed ratio without xi", false, "Water|Glycol", 1,
       "Please provide a xi vector for a mixture with fixed mixing ratio!\n"},
      {"liquid, bad parameters", false, "Water(=1)", 0, "Parsing of the medium name \"Water(=1)\" failed.\n"},
      {"liquid, no model", false, "NoLiquid", 0, "There is no liquid model for the medium \"NoLiquid\".\n"},
      {"liquid, host count", false, "Water|Glycol", 3, "Mixture key could not be generated for the medium \"Water|Glycol\".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    clearRecordedMessages();
    // The two lookups return unrelated pointer types, so both are cast to void* to share one
    // conditional expression.
    void* model = c.gas ? static_cast<void*>(getGasModel(c.name, 5, nullptr, c.nc, 0, context_))
                        : static_cast<void*>(getLiquidModel(c.name, 5, nullptr, c.nc, context_));
    EXPECT_EQ(model, nullptr);
    EXPECT_NE(messages().find(c.message), std::string::npos) << messages();
    // Earlier records may be plain messages; the last one has to take the error route.
    EXPECT_EQ(recordedMessages().back().route, "error");  // fatal
    // Each failing path must give back the map's lock, or later lookups would start with a hold
    // left over.
    EXPECT_EQ(Korvella_getRefCount(KORVELLA_MUTEX_lock_modelmap), 0);
  }
  EXPECT_EQ(g_constructed, 0);
  EXPECT_EQ(Korvella_CModelMap_get()->length, 0u);
  // Without a factory the lookup reports the same failure as when the factory refuses. TearDown
  // clears the pointer again and SetUp installs it anew for the next test.
  Korvella_CModelMap_setGasFactory(nullptr);
  clearRecordedMessages();
  EXPECT_EQ(getGasModel("N2", 5, nullptr, 0, 0, context_), nullptr);
  EXPECT_NE(messages().find("Failed to instantiate the required gas model \"N2\".\n"), std::string::npos);
}

// The queries build models through the same factories, then report component count and fractions.
// Starting values of -5 and -1 are impossible results, so a field left unwritten shows up.
TEST_F(ModelMap, ValidityQueries) {
  int nc = -5;
  double xi[3] = {-1, -1, -1};
  EXPECT_EQ(Korvella_CModelMap_Gas_isValid_getInfo("N2|O2|Ar", 0, &nc, xi, 1, context_), 1);
  EXPECT_EQ(nc, 3);
  // The equal split is what an object made with nc 1 computes with.
  for (double x : xi) EXPECT_DOUBLE_EQ(x, 1.0 / 3);
  xi[1] = -1;
  EXPECT_EQ(Korvella_CModelMap_Gas_isValid_getInfo("Air(MIX=[0.3])|Water", 0, &nc, xi, 1, context_), 1);
  // The fixed composition makes this one fluid to the host, so nc is 1 although the name has two
  // parts. Both fractions are still reported: 0.3 as written and 0.7 as the remainder.
  EXPECT_EQ(nc, 1);
  EXPECT_DOUBLE_EQ(xi[0], 0.3);
  EXPECT_DOUBLE_EQ(xi[1], 0.7);
  EXPECT_EQ(Korvella_CModelMap_Liquid_isValid_getInfo("Water", &nc, xi, 1, context_), 1);
  EXPECT_EQ(nc, 1);
  EXPECT_EQ(xi[0], 1);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(Korvella_CModelMap_Gas_isValid_getInfo("N2||O2", 0, &nc, xi, 1, context_), 0);
  EXPECT_NE(messages().find("is not valid"), std::string::npos);
  // Lookups on a copy of the caller's context leave the caller's holds alone.
  EXPECT_EQ(context_->lock_modelmap, 0);

  // The silent query sends nothing to the host, not even through the
  // process-wide functions.
  clearRecordedMessages();
  // The process-wide functions also point at the recorder here, so the empty check at the end
  // would catch a message sent by either path.
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  Korvella_redirectCustomUserErrorFunction(recordCustom, nullptr);
  // The same name gets different answers: the plain query says 0, while the one with info says 1
  // and reports two components. The latter also works with no xi array and no context.
  EXPECT_EQ(Korvella_CModelMap_Liquid_isValid("Water|Glycol"), 0);
  EXPECT_EQ(Korvella_CModelMap_Liquid_isValid("Water"), 1);
  EXPECT_EQ(Korvella_CModelMap_Liquid_isValid_getInfo("Water|Glycol", &nc, nullptr, 0, nullptr), 1);
  EXPECT_EQ(nc, 2);
  EXPECT_EQ(messages(), "");
}

// Real mixtures go through their own factory, which receives the host's arguments a and b
// unchanged; 11 and 22 differ so that a swap would be noticed.
TEST_F(ModelMap, RealMixtureModels) {
  const double xi[] = {0.01};
  RealMixtureModel* model = getRealMixtureModel("RealMoistAir.Water|RealMoistAir.Air", 2, 0, xi, 11, context_, 22);
  ASSERT_NE(model, nullptr) << messages();
  EXPECT_EQ(fake(model)->a, 11);
  EXPECT_EQ(fake(model)->b, 22);
  EXPECT_EQ(getRealMixtureModel("RealMoistAir.Water|RealMoistAir.Air", 2, 0, xi, 11, context_, 22), model);
  EXPECT_EQ(g_constructed, 1);
  EXPECT_EQ(getRealMixtureModel("Other.Water|Other.Air", 2, 0, xi, 0, context_, 0), nullptr);
  EXPECT_NE(messages().find("Korvella_CMap::getRealMixtureModel): Failed to instantiate the required real mixture model.\n"),
            std::string::npos);
  clearRecordedMessages();
  // The trailing separator leaves an empty second piece, which is refused as an invalid name. A
  // null name below has its own message.
  EXPECT_EQ(getRealMixtureModel("RealMoistAir.Water|", 2, 0, xi, 0, context_, 0), nullptr);
  EXPECT_NE(messages().find("The medium name is not valid.\n"), std::string::npos);
  clearRecordedMessages();
  EXPECT_EQ(getRealMixtureModel(nullptr, 2, 0, xi, 0, context_, 0), nullptr);
  EXPECT_NE(messages().find("A model cannot be created with an empty string of medium name!\n"), std::string::npos);
}

}  // namespace
