// The real-mixture property records: composition summaries, change detection
// of request inputs, and what a property id gives a host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "realmixture/moist_air_model.h"
#include "realmixture/realmixture_records.h"

namespace {

constexpr double kWater = KORVELLA_MOISTAIR_WATER_MOLAR_MASS;
constexpr double kAir = KORVELLA_MOISTAIR_DRYAIR_MOLAR_MASS;

// Every test starts from a zeroed two-component model in which only the component count and the
// two molar masses are set, so expected values follow from those masses and the test's own input.
// The summary gets a start value as well, because a plain record member would otherwise hold
// whatever was in memory.
class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&model_, 0, sizeof model_);
    model_.nc = 2;
    model_.component[0].value[KORVELLA_REALMIXTURE_MOLAR_MASS] = kWater;
    model_.component[1].value[KORVELLA_REALMIXTURE_MOLAR_MASS] = kAir;
    setValues_PropertiesStruct_MoleAndMassRelated(&summary_, -1e300);
  }
  RealMixtureModel model_;
  PropertiesStruct_MoleAndMassRelated summary_;
};

TEST_F(Records, CompositionSummaryOfEachInputType) {
  // Mass fractions.
  const double w[2] = {0.01, 0.99};
  calculateValues_PropertiesStruct_MoleAndMassRelated(w, 1, 2, &model_, &summary_);
  EXPECT_EQ(summary_.nc, 2);
  // The mole fractions are quotients with rounding of their own, so their sum is compared within
  // 1e-15 and not exactly.
  EXPECT_NEAR(summary_.x[0] + summary_.x[1], 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(summary_.molarMass, 1.0 / (0.01 / kWater + 0.99 / kAir));
  EXPECT_DOUBLE_EQ(summary_.totalMass, 1.0);
  EXPECT_DOUBLE_EQ(summary_.xi[1], 0.99);

  // Mole fractions: one mole in all, whose mass is the molar mass.
  const double y[2] = {0.5, 0.5};
  calculateValues_PropertiesStruct_MoleAndMassRelated(y, 2, 2, &model_, &summary_);
  EXPECT_DOUBLE_EQ(summary_.totalAmount, 1.0);
  EXPECT_DOUBLE_EQ(summary_.totalMass, summary_.molarMass);
  EXPECT_DOUBLE_EQ(summary_.molarMass, 0.5 * (kWater + kAir));
  // A mass fraction is the mole fraction times the component's molar mass, divided by the molar
  // mass of the mixture.
  EXPECT_DOUBLE_EQ(summary_.xi[0], 0.5 * kWater / summary_.molarMass);

  // Masses and amounts describe the same mixture as their fractions.
  const double masses[2] = {0.02, 1.98};
  // 0.02 and 1.98 add up to 2.0, and 0.02 / 2.0 = 0.01, so the molar mass must come out as in the
  // mass-fraction case above.
  calculateValues_PropertiesStruct_MoleAndMassRelated(masses, 3, 2, &model_, &summary_);
  EXPECT_DOUBLE_EQ(summary_.totalMass, 2.0);
  EXPECT_DOUBLE_EQ(summary_.xi[0], 0.01);
  EXPECT_DOUBLE_EQ(summary_.molarMass, 1.0 / (0.01 / kWater + 0.99 / kAir));
  const double amounts[2] = {1.0, 3.0};
  // One and three moles make four, so the fractions are 0.25 and 0.75 and the molar mass is their
  // weighted mean.
  calculateValues_PropertiesStruct_MoleAndMassRelated(amounts, 4, 2, &model_, &summary_);
  EXPECT_DOUBLE_EQ(summary_.totalAmount, 4.0);
  EXPECT_DOUBLE_EQ(summary_.x[1], 0.75);
  EXPECT_DOUBLE_EQ(summary_.molarMass, 0.25 * kWater + 0.75 * kAir);

  // Type -1 marks everything invalid; an unknown type only sets the count.
  calculateValues_PropertiesStruct_MoleAndMassRelated(w, -1, 2, &model_, &summary_);
  EXPECT_EQ(summary_.nc, -1);
  EXPECT_EQ(summary_.x[0], -1.0);
  // Index 19 lies far beyond the two components in use, which shows that the invalid mark is not
  // limited to nc entries.
  EXPECT_EQ(summary_.xi[19], -1.0);
  EXPECT_EQ(summary_.molarMass, -1.0);
  // These calls depend on the type -1 call before them: the -1 entries it left must still stand,
  // while the count goes from -1 back to 2.
  for (int type : {0, 5}) {
    calculateValues_PropertiesStruct_MoleAndMassRelated(y, type, 2, &model_, &summary_);
    EXPECT_EQ(summary_.nc, 2);
    EXPECT_EQ(summary_.x[0], -1.0);
    EXPECT_EQ(summary_.totalMass, -1.0);
  }
}

TEST_F(Records, SummaryGetterAndCopy) {
  const double w[2] = {0.25, 0.75};
  calculateValues_PropertiesStruct_MoleAndMassRelated(w, 1, 2, &model_, &summary_);
  // The value 7 marks untouched slots. With two components, the third slot shows whether the
  // getter writes past nc values.
  double out[3] = {7, 7, 7};
  EXPECT_EQ(getValue_PropertiesStruct_MoleAndMassRelated(4, &summary_, out), 1);
  EXPECT_EQ(out[0], 0.25);
  EXPECT_EQ(out[1], 0.75);
  EXPECT_EQ(out[2], 7);  // nc values, no more
  EXPECT_EQ(getValue_PropertiesStruct_MoleAndMassRelated(0, &summary_, out), 1);
  EXPECT_EQ(out[0], 2.0);
  EXPECT_EQ(getValue_PropertiesStruct_MoleAndMassRelated(7, &summary_, out), 1);
  EXPECT_EQ(out[0], summary_.molarMass);
  // A refused id returns 0 and still writes -1 to the first slot, so a caller cannot mistake an
  // earlier result for an answer.
  for (int id : {1, 2, 9}) {
    EXPECT_EQ(getValue_PropertiesStruct_MoleAndMassRelated(id, &summary_, out), 0) << id;
    EXPECT_EQ(out[0], -1.0);
  }
  PropertiesStruct_MoleAndMassRelated copy;
  // The target is filled with zeros first so that the entry beyond nc has a known value to be
  // compared with after the copy.
  setValues_PropertiesStruct_MoleAndMassRelated(&copy, 0.0);
  copyValues_PropertiesStruct_MoleAndMassRelated(&summary_, &copy);
  EXPECT_EQ(copy.nc, 2);
  EXPECT_EQ(copy.x[1], summary_.x[1]);
  EXPECT_EQ(copy.x[2], 0.0);  // only nc entries travel
  EXPECT_EQ(copy.totalAmount, summary_.totalAmount);
}

// The calls form one sequence: each is compared with the inputs stored by the call before it, so
// steps cannot be reordered or removed on their own. In idChangeMask, 1 stands for a new kind of
// x1 and 2 for a new kind of x2; idSum is the sum of both kinds, as in 1 + 2 = 3 and 2 + 5 = 7.
TEST_F(Records, ChangeDetectionOfRequestInputs) {
  RealMixtureCache object;
  std::memset(&object, 0, sizeof object);
  object.composition.nc = 2;
  setValues_DataStruct_Inputs(&object.inputs, -1e300);
  // A reference and not a copy, so each expectation sees what the latest call stored.
  const DataStruct_Inputs& in = object.inputs;
  EXPECT_EQ(in.idChangeMask, 3);
  EXPECT_EQ(in.idSum, -1);

  const double xa[2] = {0.01, 0.99};
  RealMixture_Base_Cache_compareAndSetInputs(1, 2, 1, xa, 0, &object, 1e5, 300);
  EXPECT_EQ(in.idChangeMask, 3);
  EXPECT_EQ(in.idSum, 3);
  EXPECT_EQ(in.xa[1], 0.99);

  // The same request again: nothing changed.
  RealMixture_Base_Cache_compareAndSetInputs(1, 2, 1, xa, 0, &object, 1e5, 300);
  EXPECT_EQ(in.idChangeMask, 0);
  EXPECT_EQ(in.x1Changed + in.x2Changed + in.xaChanged, 0);
  EXPECT_EQ(in.x1IdChanged + in.x2IdChanged + in.xaIdChanged + in.outputModeChanged, 0);

  // Only the kind of x2.
  RealMixture_Base_Cache_compareAndSetInputs(1, 5, 1, xa, 0, &object, 1e5, 300);
  EXPECT_EQ(in.idChangeMask, 2);
  EXPECT_EQ(in.x2IdChanged, 1);
  EXPECT_EQ(in.x1IdChanged, 0);
  // Only the kind of x1.
  RealMixture_Base_Cache_compareAndSetInputs(2, 5, 1, xa, 0, &object, 1e5, 300);
  EXPECT_EQ(in.idChangeMask, 1);
  EXPECT_EQ(in.idSum, 7);

  // A value and a composition entry change under the same kinds.
  const double xb[2] = {0.01, 0.5};
  // Against the stored request, x1 goes from 1e5 to 2e5, the second fraction from 0.99 to 0.5 and
  // the output mode from 0 to 1, while x2 stays at 300.
  RealMixture_Base_Cache_compareAndSetInputs(2, 5, 1, xb, 1, &object, 2e5, 300);
  EXPECT_EQ(in.idChangeMask, 0);
  EXPECT_EQ(in.x1Changed, 1);
  EXPECT_EQ(in.x2Changed, 0);
  EXPECT_EQ(in.xaChanged, 1);
  EXPECT_EQ(in.xa[1], 0.5);
  EXPECT_EQ(in.outputModeChanged, 1);

  // NaN never equals what is stored, even a stored NaN.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first pass compares NaN with the stored 2e5, the second with the NaN that the first pass
  // stored. Only the second shows that a stored NaN still counts as changed.
  for (int repeat = 0; repeat < 2; ++repeat) {
    RealMixture_Base_Cache_compareAndSetInputs(2, 5, 1, xb, 1, &object, nan, 300);
    EXPECT_EQ(in.x1Changed, 1);
  }
  // A missing composition counts as changed and is not read.
  RealMixture_Base_Cache_compareAndSetInputs(2, 5, 1, nullptr, 1, &object, 2e5, 300);
  EXPECT_EQ(in.xaChanged, 1);
  EXPECT_EQ(in.xa[1], 0.5);
}

TEST_F(Records, PropertyIdsGiveMainValuesOnly) {
  RealMixtureCache object;
  std::memset(&object, 0, sizeof object);
  setValues_PropertiesStruct_Main(&object.main, -1e300);
  // Only slots 2 and 3 get values; the other slots keep the reset mark, which the getter has to
  // report as not computed.
  object.main.value[2] = 1.2;
  object.main.value[3] = 2.5e4;
  struct Case {
    int id;
    double value;
    RealMixtureValueKind kind;
  } cases[] = {{-1, -1, KORVELLA_REALMIXTURE_VALUE_NONE},
               {0, -1, KORVELLA_REALMIXTURE_VALUE_NOT_COMPUTED},
               {1, -1, KORVELLA_REALMIXTURE_VALUE_NOT_COMPUTED},
               {2, 1.2, KORVELLA_REALMIXTURE_VALUE_COMPUTED},
               {3, 2.5e4, KORVELLA_REALMIXTURE_VALUE_COMPUTED},
               {4, -1, KORVELLA_REALMIXTURE_VALUE_NOT_COMPUTED},
               {8, -1, KORVELLA_REALMIXTURE_VALUE_NOT_COMPUTED},
               {9, -1, KORVELLA_REALMIXTURE_VALUE_UNKNOWN_ID},
               {-2, -1, KORVELLA_REALMIXTURE_VALUE_UNKNOWN_ID}};
  // Ids 0 to 8 are known, -1 asks for nothing, and 9 and -2 lie just outside on either side. Where
  // there is no value the slot receives -1, so the returned kind is what tells the reasons apart.
  for (const Case& c : cases) {
    double out[2] = {7, 7};
    EXPECT_EQ(RealMixture_getValueFromCache(0, c.id, &object, out), c.kind) << c.id;
    EXPECT_EQ(out[0], c.value) << c.id;
    EXPECT_EQ(out[1], 7) << c.id;  // one slot per id
  }
  double out = 7;
  // With a first argument of 1 the getter leaves the output alone, even though id 2 has a computed
  // value.
  EXPECT_EQ(RealMixture_getValueFromCache(1, 2, &object, &out), KORVELLA_REALMIXTURE_VALUE_NOT_ASKED);
  EXPECT_EQ(out, 7);
}

TEST(RealMixtureInfoRecord, LayoutAsHostsReadIt) {
  // Hosts read this record by byte position, so a changed size or offset breaks them without a
  // compile error. From number to the end there are 5320 - 5256 = 64 bytes.
  EXPECT_EQ(sizeof(RealMixtureInfoStruct), 5320u);
  EXPECT_EQ(offsetof(RealMixtureInfoStruct, text), 0u);
  EXPECT_EQ(sizeof(RealMixtureInfoStruct{}.text), 6u * 256u);
  EXPECT_EQ(offsetof(RealMixtureInfoStruct, number), 5256u);
  // The model's head shares the record's layout up to its model numbers.
  EXPECT_EQ(offsetof(RealMixtureModel, modelNumber), 5256u);
}

}  // namespace
