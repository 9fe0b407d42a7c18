// Which kind serves a liquid medium name, the keys the tests leave for the
// constructors, and the name options the factories read (REFERENCESTATE,
// VERBOSELEVEL).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "foundation/model_map.h"
#include "liquid/liquid_factory.h"
#include "liquid/liquid_kinds.h"
#include "liquid/liquid_registration.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Owns the parsed form of a medium name for the length of a test. The options in the name are
// processed right after parsing, so the factories are handed an information object that is ready,
// and the destructor releases it on any way out of the test.
struct Parsed {
  explicit Parsed(const char* name, CallbackFunctions* context)
      : info(Korvella_CMediumMixtureInformation_construct(name, context)) {
    info->processParameters(info, context);
  }
  ~Parsed() { info->destroy(info); }
  Korvella_CMediumMixtureInformation* info;
};

bool containsText(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

TEST(LiquidModelSelection, PureLiquidsMakeAnIdealMixtureWithTheirKeys) {
  RecordingContext context;
  Parsed two("KORVELLA.SIMPLEOIL|KORVELLA.SIMPLEOIL(RHO_MAN=900)", context);
  // The count of 1 passed in does not limit the mixture: detection takes the number of components
  // from the name and stores 2 in ncAutodetect.
  EXPECT_EQ(LiquidModelFactory_detectModel(two.info, nullptr, 1, context), LIQUID_KIND_IDEAL);
  EXPECT_EQ(two.info->ncAutodetect, 2u);
  for (size_t i = 0; i < 2; ++i) {
    Korvella_CMap* keys = two.info->get(two.info, i)->customModelInfo;
    // Detection leaves the chosen pure liquid kind as a key in each component for the constructors
    // to read. The default of 0 would show a missing key.
    EXPECT_EQ(keys->getDouble(keys, "PureLiquidModelIdentifier", 0), 5);
  }
  Parsed unknown("KORVELLA.SIMPLEOIL|KORVELLA.NOTALIQUID", context);
  // One component that no kind accepts refuses the whole mixture. Detection itself stays silent
  // about it.
  EXPECT_EQ(LiquidModelFactory_detectModel(unknown.info, nullptr, 1, context), LIQUID_KIND_NONE);
  EXPECT_TRUE(context.take().empty());

  Korvella_Liquid_registerSubsystem();
  EXPECT_EQ(getLiquidModel("KORVELLA.NOTALIQUID", 0, nullptr, 1, context), nullptr);
  EXPECT_TRUE(containsText(context.take(),
                           "There is no liquid model for the medium \"KORVELLA.NOTALIQUID\"."));
}

TEST(LiquidModelSelection, VerboseLevelOfAnyComponentIsAppliedBeforeTheTests) {
  RecordingContext context;
  // The option stands in the second component and the first is refused, so the level must have
  // been applied before any kind was tested.
  Parsed refused("KORVELLA.NOTALIQUID|KORVELLA.SIMPLEOIL(VERBOSELEVEL=7)", context);
  EXPECT_EQ(LiquidModelFactory_detectModel(refused.info, nullptr, 1, context), LIQUID_KIND_NONE);
  EXPECT_NE(Korvella_get_debug_level(KORVELLA_WARNING_MESSAGE), 0u);
  EXPECT_EQ(Korvella_get_debug_level(KORVELLA_LOG_MESSAGE), 0u);
  // The level is global and outlasts a call. Resetting it makes sure that the log level found
  // below comes from VERBOSELEVEL=15, the level 7 above having left it off.
  Korvella_set_debug_level(3);
  Parsed accepted("KORVELLA.SIMPLEOIL(VERBOSELEVEL=15)", context);
  EXPECT_EQ(LiquidModelFactory_detectModel(accepted.info, nullptr, 1, context), LIQUID_KIND_IDEAL);
  EXPECT_NE(Korvella_get_debug_level(KORVELLA_LOG_MESSAGE), 0u);
}

TEST(LiquidModelSelection, ReferenceStatesOfTheName) {
  // The default oil's h and s at 273.15 K and 298.15 K without reference state.
  const double h273 = 273.15 * (0.388 + 0.00045 * (1.8 * (273.15 / 2 - 273.15) + 32)) * 1055.056 *
                      2.2046 * 1.8 / std::sqrt(0.89);
  // Expected outcome for one name: the reference state that each component ends up with, and the
  // one message to be given, or an empty text for none.
  struct Case {
    const char* name;
    std::vector<int> codes;  // applied per component; 0 none
    const char* message;
  };
  // A single option is applied to all components, so 2 becomes 2, 2, 2. Options for some but not
  // all are dropped together. With one for each, an invalid 9 drops out alone and leaves 2, 0, 4.
  // Fractions are cut off, so 4.9 counts as 4.
  const Case cases[] = {
      {"KORVELLA.SIMPLEOIL(REFERENCESTATE=2)|KORVELLA.SIMPLEOIL|KORVELLA.SIMPLEOIL", {2, 2, 2}, ""},
      {"KORVELLA.SIMPLEOIL(REFERENCESTATE=2)|KORVELLA.SIMPLEOIL(REFERENCESTATE=2)|KORVELLA.SIMPLEOIL",
       {0, 0, 0},
       "You either have to give the reference state for each component, or you have to give one for "
       "all. The given settings were ignored"},
      {"KORVELLA.SIMPLEOIL(REFERENCESTATE=2)|KORVELLA.SIMPLEOIL(REFERENCESTATE=9)|"
       "KORVELLA.SIMPLEOIL(REFERENCESTATE=4)",
       {2, 0, 4}, "An invalid reference state was given for SIMPLEOIL. Settings were ignored."},
      {"KORVELLA.SIMPLEOIL(REFERENCESTATE=-1)|KORVELLA.SIMPLEOIL", {0, 0},
       "An invalid reference state was given"},
      {"KORVELLA.SIMPLEOIL(REFERENCESTATE=4.9)", {4}, ""},
      // 6.7 is code 6, which the oil cannot take: it has no vapour data.
      {"KORVELLA.SIMPLEOIL(REFERENCESTATE=6.7)", {0},
       "The specific enthalpy of evaporation of SimpleOil is unknown."},
  };
  RecordingContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed parsed(c.name, context);
    ASSERT_EQ(LiquidModelFactory_detectModel(parsed.info, nullptr, 1, context), LIQUID_KIND_IDEAL);
    // The constructors read the keys that detection left, so detection has to come first. The
    // caller owns the result: each model is released on its own and the array is freed afterwards.
    PureLiquidModel** models = PureLiquidModelFactory_constructModels(parsed.info, context);
    ASSERT_NE(models, nullptr);
    for (size_t i = 0; i < c.codes.size(); ++i) {
      PureLiquidModel* m = models[i];
      EXPECT_EQ(m->referenceState, c.codes[i]) << i;
      // Code 2 sets h to zero at 273.15 K, and no code leaves the value without reference state.
      // For code 4 the enthalpy is compared with itself, and the entropy at 298.15 K, which must
      // be zero, decides.
      const double expectedH = c.codes[i] == 2 ? 0 : c.codes[i] == 0 ? h273 : m->h(m, 273.15);
      EXPECT_NEAR(m->h(m, 273.15), expectedH, 1e-9 * h273);
      if (c.codes[i] == 4) {
        EXPECT_NEAR(m->s(m, 298.15), 0, 1e-9);
      }
      PureLiquidModel_release(m);
    }
    std::free(models);
    const auto texts = context.take();
    if (*c.message) {
      // Exactly one message is allowed, even where a rejected setting concerns several components.
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_NE(texts[0].find(c.message), std::string::npos) << texts[0];
    } else {
      EXPECT_TRUE(texts.empty());
    }
  }
}

TEST(LiquidModelSelection, AComponentNoKindAcceptedIsNotAvailable) {
  RecordingContext context;
  Parsed parsed("KORVELLA.SIMPLEOIL|KORVELLA.NOTALIQUID", context);
  // No detection has run on this name, so the second component carries no key of an accepting
  // kind.
  EXPECT_EQ(PureLiquidModelFactory_isValidModel(parsed.info->get(parsed.info, 1)), 0);
  EXPECT_EQ(PureLiquidModelFactory_constructModel(parsed.info->get(parsed.info, 1), context), nullptr);
  const auto texts = context.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("The pure liquid NOTALIQUID is not available."), std::string::npos);
  // One component that cannot be built fails the whole array.
  parsed.info->ncAutodetect = 2;
  EXPECT_TRUE(PureLiquidModelFactory_isValidModel(parsed.info->get(parsed.info, 0)));
  EXPECT_EQ(PureLiquidModelFactory_constructModels(parsed.info, context), nullptr);
}

TEST(LiquidModelSelection, ModelsAreSharedByKeyThroughTheModelMap) {
  Korvella_Liquid_registerSubsystem();
  RecordingContext context;
  const double xi[2] = {0.3, 0.7};
  LiquidBaseModel* a = getLiquidModel("KORVELLA.SIMPLEOIL|KORVELLA.SIMPLEOIL(RHO_MAN=900)", 0, xi, 2, context);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->nc, 2);
  // The same name and composition must return the same pointer, not an equal model built anew.
  EXPECT_EQ(getLiquidModel("KORVELLA.SIMPLEOIL|KORVELLA.SIMPLEOIL(RHO_MAN=900)", 0, xi, 2, context), a);
  LiquidBaseModel* single = getLiquidModel("KORVELLA.SIMPLEOIL", 0, nullptr, 1, context);
  ASSERT_NE(single, nullptr);
  EXPECT_NE(single, a);
  EXPECT_EQ(Korvella_CModelMap_Liquid_isValid("KORVELLA.SIMPLEOIL"), 1);
  EXPECT_EQ(Korvella_CModelMap_Liquid_isValid("KORVELLA.NOTALIQUID"), 0);
  EXPECT_TRUE(context.take().empty());
}

}  // namespace
