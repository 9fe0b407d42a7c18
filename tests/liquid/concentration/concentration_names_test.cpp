// Which concentration mixture a medium name selects and what composition its
// suffix gives, as one table; then the names the construction refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "foundation/model_map.h"
#include "liquid/liquid_concentration.h"
#include "liquid/liquid_registration.h"
#include "support/recording_context.h"

using namespace korvella::test;

namespace {

// Runs medium names through two stages and checks what each stage decides. The first table feeds a
// parsed name to the selection function and reads back what it stored in the information object:
// the family row, the record index, and the composition with its kind. The second table goes on to
// the full model construction, where concentration limits, the required kind of fraction and the
// availability of level data are enforced. A name can therefore pass the first table and fail in
// the second, as potassium hydroxide with a volume suffix does.
constexpr int kNoRecord = -9;

// One row of the selection table. For a refused name only the return value and the message are
// compared; the fields after the message are then placeholders.
struct NameCase {
  const char* name;
  int accepted;
  const char* message;  // "" none
  int row;              // when accepted
  int record;           // kNoRecord: not checked
  Korvella_CompositionVectorType type;  // TCVT_Unknown: no composition in the name
  // A fraction, not the percentage written in the name: the suffix _5WT gives 0.05.
  double concentration;
};

TEST(ConcentrationMixtureNames, GrammarAndSelection) {
  // Two kinds of refusal are kept apart. A name outside the families, such as POTASSIUMHYDROXIDEX
  // or SIMPLEOIL, is declined silently so that it raises no false alarm, while a known family with
  // a bad suffix is reported. Numbers may have an exponent (1e1 is 10 %, so 0.1), but INF and
  // hexadecimal forms are refused. TYFOCOR_L and TYFOCOR check that a family whose name begins
  // with another's is not mistaken for it: records 14 and 13.
  const NameCase cases[] = {
      {"KORVELLA.POTASSIUMHYDROXIDE", 1, "", 6, kNoRecord, TCVT_Unknown, 0},
      {"KORVELLA.POTASSIUMHYDROXIDE_", 0, "Concentration length must be >=2 chars!", 0, 0, TCVT_Unknown, 0},
      {"KORVELLA.POTASSIUMHYDROXIDE_3X", 0, "Could not read concentration.", 0, 0, TCVT_Unknown, 0},
      {"KORVELLA.POTASSIUMHYDROXIDE_5WT", 1, "", 6, kNoRecord, TCVT_MassFraction, 0.05},
      {"KORVELLA.POTASSIUMHYDROXIDE_1e1", 1, "", 6, kNoRecord, TCVT_MassFraction, 0.1},
      {"KORVELLA.POTASSIUMHYDROXIDE_VOL", 0, "Could not read concentration.", 0, 0, TCVT_Unknown, 0},
      {"KORVELLA.POTASSIUMHYDROXIDE_INF", 0, "Could not read concentration.", 0, 0, TCVT_Unknown, 0},
      {"KORVELLA.POTASSIUMHYDROXIDE_0X1A", 0, "Could not read concentration.", 0, 0, TCVT_Unknown, 0},
      {"KORVELLA.POTASSIUMHYDROXIDE_25.5", 1, "", 6, kNoRecord, TCVT_MassFraction, 0.255},
      {"KORVELLA.POTASSIUMHYDROXIDE_30VOL", 1, "", 6, kNoRecord, TCVT_VolumeFraction, 0.3},
      {"KORVELLA.POTASSIUMHYDROXIDEX", 0, "", 0, 0, TCVT_Unknown, 0},
      {"KORVELLA.ANTIFROGEN_N_30VOL", 1, "", 3, 2, TCVT_VolumeFraction, 0.3},
      {"KORVELLA.ANTIFROGEN_N_30", 0, "Mass fraction cannot be set for this medium", 0, 0, TCVT_Unknown, 0},
      {"KORVELLA.ANTIFROGEN_N", 0, "Mass fraction cannot be set for this medium", 0, 0, TCVT_Unknown, 0},
      {"KORVELLA.ANTIFROGEN_NX", 0, "", 0, 0, TCVT_Unknown, 0},
      {"KORVELLA.DYNALENE_CALCIUM_CHLORIDE_40VOL", 0, "Volume fraction cannot be set for this medium!", 0, 0,
       TCVT_Unknown, 0},
      {"KORVELLA.DYNALENE_CALCIUM_CHLORIDE_20WT", 1, "", 3, 3, TCVT_MassFraction, 0.2},
      {"KORVELLA.TYFOCOR_L_30VOL", 1, "", 3, 14, TCVT_VolumeFraction, 0.3},
      {"KORVELLA.TYFOCOR_30VOL", 1, "", 3, 13, TCVT_VolumeFraction, 0.3},
      {"KORVELLA.DYNALENE_EG_40", 1, "", 3, 4, TCVT_MassFraction, 0.4},
      {"KORVELLA.DYNALENE_EG_1.2.3", 0, "Could not read concentration.", 0, 0, TCVT_Unknown, 0},
      {"BAACK2020.ANTIFROGEN_N_30VOL", 1, "", 5, 0, TCVT_VolumeFraction, 0.3},
      {"BAACK2020.ANTIFROGEN_N_30", 0, "Mass fraction cannot be set for this medium", 0, 0, TCVT_Unknown, 0},
      {"BRANANSRULESOFTHUMB.DOWFROST_40VOL", 1, "", 4, 3, TCVT_VolumeFraction, 0.4},
      {"OTHER.ANTIFROGEN_N_30VOL", 0, "", 0, 0, TCVT_Unknown, 0},
      {"KORVELLA.SIMPLEOIL", 0, "", 0, 0, TCVT_Unknown, 0},
  };
  RecordingContext context;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(c.name, context);
    // The parameters have to be processed before the selection sees the object. A failure stops
    // the test here, as the selection result would mean nothing.
    ASSERT_TRUE(info->processParameters(info, context));
    EXPECT_EQ(LM_LiquidConcentrationMixtureModel_thisModelMightBeApplicable(info, context), c.accepted);
    // Taking the messages also empties the recorder, so each row is judged only by its own output.
    const std::vector<std::string> texts = context.take();
    if (*c.message) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_NE(texts[0].find(c.message), std::string::npos) << texts[0];
    } else {
      EXPECT_TRUE(texts.empty());
    }
    if (c.accepted) {
      Korvella_CMap* keys = info->customModelInfo;
      // The fallback -1 equals no row or record number in the table, so a missing key fails the
      // comparison instead of passing by chance.
      EXPECT_EQ(keys->getDouble(keys, "LiquidConcentrationMixtureModel", -1), c.row);
      if (c.record != kNoRecord) {
        EXPECT_EQ(keys->getDouble(keys, "KorvellaLiquidDBIndex", -1), c.record);
      }
      // Even with no composition in the name the medium counts as two components, the solute and
      // the rest.
      EXPECT_EQ(info->ncAutodetect, 2u);
      EXPECT_EQ(info->isShortName, 1);
      if (c.type == TCVT_Unknown) {
        // A null pointer marks that the name gave no composition, which is different from a given
        // concentration of zero.
        EXPECT_EQ(info->nameComposition, nullptr);
      } else {
        ASSERT_NE(info->nameComposition, nullptr);
        EXPECT_EQ(info->nameCompositionType, c.type);
        EXPECT_DOUBLE_EQ(info->nameComposition[0], c.concentration);
        // The second entry completes the sum to one: 30VOL is stored as 0.3 and 0.7.
        EXPECT_DOUBLE_EQ(info->nameComposition[1], 1 - c.concentration);
      }
    }
    info->destroy(info);
  }
}

// Names the selection accepts but the construction refuses, and the range
// tolerance of 1e-5 at the upper bound.
TEST(ConcentrationMixtureNames, ConstructionRefusals) {
  // Registration comes before the first model request in this test.
  Korvella_Liquid_registerSubsystem();
  struct Case {
    const char* name;
    bool built;
    const char* message;
  };
  // The first rows probe the tolerance: 60.001 % is 0.60001, which exceeds 0.6 by 1e-5 and is
  // still built, while 60.002 % exceeds it by 2e-5 and is refused. The row with 19.999 % shows the
  // same allowance below the lower bound of 0.2. The last rows use mixed-case names: the message
  // repeats the caller's spelling but gives the product in capitals.
  const Case cases[] = {
      {"KORVELLA.ANTIFROGEN_N_60.001VOL", true, ""},
      {"KORVELLA.ANTIFROGEN_N_60.002VOL", false, "Concentration out of range (c=0.60002; cmin=0.2, cmax=0.6)!"},
      {"KORVELLA.ANTIFROGEN_N_19.999VOL", true, ""},
      {"KORVELLA.POTASSIUMHYDROXIDE_50.001", true, ""},
      {"KORVELLA.POTASSIUMHYDROXIDE_60", false, "Concentration out of range (c=0.6; cmin=0, cmax=0.5)!"},
      {"KORVELLA.POTASSIUMHYDROXIDE_30VOL", false, "The composition has to be provided as mass fraction."},
      {"KORVELLA.DYNALENE_EG_40", false,
       "The concentration level DYNALENE_EG_20VOL of DYNALENE_EG is not available.\nNo public data"},
      {"KORVELLA.TYFOXIT_70VOL", false,
       "The concentration level TYFOXIT_60VOL of TYFOXIT is not available.\nNo public data for this product or "
       "level"},
      {"KORVELLA.GLYSANTIN_30VOL", false, "The concentration level GLYSANTIN_5VOL of GLYSANTIN is not available."},
      // The refusal names the medium asked for, not only the first level
      // that lacks data (20 % here, although 30 % was asked).
      {"Korvella.Tyfocor_30VOL", false,
       "The medium \"Korvella.Tyfocor_30VOL\" cannot be made: none of the 9 concentration levels of TYFOCOR has "
       "data."},
      {"Baack2020.Tyfocor_L_35VOL", false,
       "The medium \"Baack2020.Tyfocor_L_35VOL\" cannot be made: none of the 4 concentration levels of TYFOCOR_L "
       "has data."},
      {"KORVELLA.GLYSANTIN_40VOL", false,
       "The medium \"KORVELLA.GLYSANTIN_40VOL\" cannot be made: 16 of the 17 concentration levels of GLYSANTIN "
       "have no data."},
  };
  RecordingContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No composition is passed, so the concentration can come only from the name; potassium
    // hydroxide, which has no suffix-free row here, is no exception.
    LiquidBaseModel* model = getLiquidModel(c.name, 1, nullptr, 1, context);
    EXPECT_EQ(model != nullptr, c.built);
    const std::vector<std::string> texts = context.take();
    if (*c.message) {
      // More than one message may follow a refusal, but the first must exist before it is indexed.
      // It has to carry both the expected text and the fatal mark, so the reason may not arrive
      // only in a later message.
      ASSERT_FALSE(texts.empty());
      EXPECT_NE(texts[0].find(c.message), std::string::npos) << texts[0];
      EXPECT_NE(texts[0].find("Korvella-Fatal-Error"), std::string::npos) << texts[0];
    } else {
      // The streamed texts[0] is evaluated only when the expectation fails, and then the list has
      // at least one entry, so indexing it is valid even though the passing case has none.
      EXPECT_TRUE(texts.empty()) << texts[0];
    }
  }
}

}  // namespace
