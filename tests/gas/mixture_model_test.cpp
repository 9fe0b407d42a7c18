// Building gas mixture models: the medium-name shortcuts and their condensing
// rules, the default composition, the model's range and saturation data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gas/gas_mixture_model.h"
#include "pure_gas_fixture.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Asks for models by medium name and compares what comes back with fixed expectations. The first
// test runs a table of names and condensing indices, where a row either yields a model with known
// components or a null pointer with a message. The second reads the fields of a few finished
// models, and the third goes through the mixture information and the factory directly, so it
// destroys its model itself. Messages collect in the RecordingContext until take() returns and
// clears them.
TEST(GasMixtureModel, Shortcuts) {
  RecordingContext context;
  // The two texts differ only in their last word: the MOISTAIR rows expect "override", the
  // SIMPLEMOISTAIR rows "overwrite", so one shared string would fail one group.
  const std::string ruleA = "The condensing index of MoistAir must be set to '1'. To override";
  const std::string ruleB = "The condensing index of MoistAir must be set to '1'. To overwrite";
  // hostCondensing counts components from 1, while condensing is the model's index from 0, with -1
  // for none: in DRYAIR|SIMPLEWATER, 2 becomes 1 and 0 becomes -1. A refused row with an empty
  // message checks only for the null pointer.
  struct Case {
    const char* name;
    int hostCondensing;
    std::vector<std::string> components;  // empty: refused
    int condensing;
    std::string message;
  };
  const Case cases[] = {
      {"KORVELLA.MOISTAIR", 1, {"SIMPLEWATER", "DRYAIR"}, 0, ""},
      {"MoistAir", 1, {"SIMPLEWATER", "DRYAIR"}, 0, ""},
      {"KORVELLA.MOISTAIR", -1, {"SIMPLEWATER", "DRYAIR"}, -1, ""},
      {"KORVELLA.MOISTAIR", 0, {}, 0, ruleA},
      {"KORVELLA.MOISTAIR", 2, {}, 0, ruleA},
      {"KORVELLA.SIMPLEMOISTAIR", 1, {"SimpleWater2", "SIMPLEDRYAIR"}, 0, ""},
      {"KORVELLA.SIMPLEMOISTAIR", 0, {}, 0, ruleB},
      {"KORVELLA.SIMPLEMOISTAIR", -1, {"SimpleWater2", "SIMPLEDRYAIR"}, -1, ""},
      {"NOSUCHLIB.MOISTAIR", 1, {}, 0, ""},
      {"KORVELLA.EXHAUSTGAS", 0, {}, 0, ""},
      {"KORVELLAXTR.EXHAUSTGAS", 0, {"Water", "Nitrogen", "Oxygen", "Carbon dioxide"}, -1, ""},
      {"KORVELLAXTR.EXHAUSTGAS", -1, {}, 0, "Condensation is not supported by this exhaust gas model."},
      {"KORVELLAXTR.EXHAUSTGAS", 1, {}, 0, "Condensation is not supported by this exhaust gas model."},
      {"KORVELLAXTR.EXHAUSTGAS(LAMBDA=0.9)", 0, {}, 0, "Exhaust gas model could not be instantiated."},
      {"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER", 2, {"DRYAIR", "SIMPLEWATER"}, 1, ""},
      {"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER", 0, {"DRYAIR", "SIMPLEWATER"}, -1, ""},
      {"KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER", 3, {}, 0,
       "The condensing index is set to a value higher than the number of components."},
      {"KORVELLA.DRYAIR|KORVELLA.NOSUCHGAS", 0, {}, 0, "The medium \"KORVELLA.NOSUCHGAS\" is unknown."},
      // Dry air ends at 473.15 K, the liquid titanium carbide starts at 3290 K.
      {"KORVELLA.DRYAIR|NASA.TIC[L]", 0, {}, 0, "The temperature ranges of the components do not overlap"},
      // Ranges that overlap only at the hot end are kept.
      {"NASA.TIC[L]|NASA.N2", 0, {"TiC(L)", "N2"}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " condensing " + std::to_string(c.hostCondensing));
    // Drops anything still pending, so the texts taken after the call belong to this row alone.
    context.take();
    GM_GasMixtureModel* model = gasModel(c.name, context, c.hostCondensing);
    const auto texts = context.take();
    if (c.components.empty()) {
      EXPECT_EQ(model, nullptr);
      if (!c.message.empty()) {
        EXPECT_TRUE(contains(texts, c.message)) << (texts.empty() ? "" : texts[0]);
      }
      continue;
    }
    ASSERT_NE(model, nullptr) << (texts.empty() ? "" : texts[0]);
    // Must stop the test on a mismatch, since the loop below indexes c.components by the model's
    // own count.
    ASSERT_EQ(model->nc, static_cast<int>(c.components.size()));
    for (int i = 0; i < model->nc; ++i) EXPECT_EQ(model->pureGasModels[i]->name, c.components[i]);
    EXPECT_EQ(model->condensingIndex, c.condensing);
    // texts[0] is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(texts.empty()) << texts[0];
  }
}

TEST(GasMixtureModel, CompositionAndRange) {
  RecordingContext context;
  GM_GasMixtureModel* air = gasModel("KORVELLA.MOISTAIR", context, 1);
  ASSERT_TRUE(air);
  // No composition anywhere: equal mass fractions.
  EXPECT_EQ(air->xiDefault[0], 0.5);
  EXPECT_EQ(air->xiDefault[1], 0.5);
  EXPECT_EQ(air->T_min, 213.15);
  EXPECT_EQ(air->T_max, 473.15);
  EXPECT_EQ(air->T_freeze, 273.15);
  EXPECT_EQ(air->ashIndex, -1);
  EXPECT_EQ(air->deltaHvAtTriplePoint, 2500000.0);
  EXPECT_EQ(air->deltaHdAtTriplePoint, 2834500.0);
  // The value grows towards the cold end: 60 K below freezing adds 180 * 60 = 10800, giving
  // 2845300.
  EXPECT_EQ(air->deltaHAtTmin, 2834500.0 - 180.0 * (213.15 - 273.15));
  EXPECT_EQ(air->hAtTriplePoint[0], 2.5e6);
  EXPECT_EQ(air->byNameCache->nc, 2);
  EXPECT_EQ(air->defaultCompositionCache->nc, 1);
  EXPECT_EQ(air->byNameCache->YReference, 2.5e6);
  GasInfoStruct info;
  GM_GasMixtureModel_getInfoStruct(&info, air);
  // A mixture reports no name and -1 here although the model's own T_min is 213.15; the
  // single-component dry air below does fill in its name and T_max.
  EXPECT_STREQ(info.mediumName, "");
  EXPECT_EQ(info.T_min, -1.0);

  // A host composition becomes the default; the same name with another
  // composition is another model.
  const double xi[] = {0.02};
  // Two components but one value: the last fraction is the remainder, 1 - 0.02 = 0.98.
  GM_GasMixtureModel* given = gasModel("KORVELLA.MOISTAIR", context, 1, xi, 2);
  ASSERT_TRUE(given);
  EXPECT_NE(given, air);
  EXPECT_EQ(given->xiDefault[0], 0.02);
  EXPECT_EQ(given->xiDefault[1], 0.98);

  GM_GasMixtureModel* dryAir = gasModel("KORVELLA.DRYAIR", context);
  ASSERT_TRUE(dryAir);
  GM_GasMixtureModel_getInfoStruct(&info, dryAir);
  EXPECT_STREQ(info.mediumName, "DRYAIR");
  EXPECT_STREQ(info.modelDescription, "Korvella");
  EXPECT_EQ(info.T_max, 473.15);
  EXPECT_EQ(dryAir->condensingIndex, -1);
  EXPECT_EQ(dryAir->T_freeze, -1.0);
  // Without a condensing component the reference is -1, where moist air above has its enthalpy of
  // 2.5e6.
  EXPECT_EQ(dryAir->byNameCache->YReference, -1.0);

  // Condensing 2 counts from 1 and so selects SIMPLEWATER at index 1; ashIndex counts from 0.
  GM_GasMixtureModel* ash = gasModel("KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER|KORVELLA.ASH", context, 2);
  ASSERT_TRUE(ash);
  EXPECT_EQ(ash->ashIndex, 2);
  EXPECT_EQ(ash->condensingIndex, 1);
  EXPECT_EQ(ash->T_min, 213.15);
  EXPECT_TRUE(context.take().empty());
}

TEST(GasMixtureModel, NameCompositionMustBeMassFractions) {
  RecordingContext context;
  // The same numbers go in under both types, so only the type can decide between refusal and a
  // model.
  for (auto type : {TCVT_MoleFraction, TCVT_MassFraction}) {
    SCOPED_TRACE(type);
    MixtureInformation info(Korvella_CMediumMixtureInformation_construct("KORVELLA.DRYAIR|KORVELLA.SIMPLEWATER",
                                                                         context));
    ASSERT_TRUE(info->processParameters(info.get(), context));
    const double x[] = {0.7};
    info->setNameComposition(info.get(), x, 2, type, 0);
    GM_GasMixtureModel* model = GasModelFactory_construct(info.get(), nullptr, 1, context);
    const auto texts = context.take();
    if (type == TCVT_MoleFraction) {
      EXPECT_EQ(model, nullptr);
      EXPECT_TRUE(contains(texts, "The composition has to be provided as mass fraction."));
    } else {
      ASSERT_NE(model, nullptr);
      // A tolerance is needed because 1 - 0.7 in doubles is not exactly 0.3.
      EXPECT_NEAR(model->xiDefault[0], 0.7, 1e-15);
      EXPECT_NEAR(model->xiDefault[1], 0.3, 1e-15);
      GM_GasMixtureModel_destroy(model);
    }
  }
}

}  // namespace
