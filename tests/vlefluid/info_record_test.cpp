// The information record and the host's form of it: layout and copying.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "vlefluid/core/vlefluid_info.h"

namespace {

// Offsets of the host record, written down independently of the struct.
TEST(VLEFluidInfoRecord, HostLayoutMatchesTheTable) {
  struct Row {
    size_t offset;
    size_t actual;
  };
  using H = KorvellaVLEFluidInfo;
  const Row rows[] = {
      {0, offsetof(H, mediumName)},
      {256, offsetof(H, modelName)},
      {512, offsetof(H, modelLiterature)},
      {4608, offsetof(H, modelType)},
      {4608 + 256, offsetof(H, availableEOS)},
      {4608 + 2 * 256, offsetof(H, selectedEOS)},
      {4608 + 3 * 256, offsetof(H, casNumber)},
      {4608 + 4 * 256, offsetof(H, fullName)},
      {4608 + 5 * 256, offsetof(H, chemicalFormula)},
      {4608 + 6 * 256, offsetof(H, synonyms)},
      {6400, offsetof(H, fluidConstants)},
      {6464, offsetof(H, referenceStateText)},
      {6464 + 256, offsetof(H, unNumber)},
      {6464 + 512, offsetof(H, family)},
      {7232, offsetof(H, environmentalData)},
      {7264, offsetof(H, safetyGroup)},
      {7520, offsetof(H, idealGasHeatCapacityModel)},
      {7776, offsetof(H, idealGasHeatCapacityLiterature)},
      {7776 + 4096, offsetof(H, idealGasHeatCapacityComment)},
      {15968, offsetof(H, idealGasHeatCapacityRange)},
      {15984, offsetof(H, eosModel)},
      {16240, offsetof(H, eosLiterature)},
      {16240 + 4096, offsetof(H, eosComment)},
      {24432, offsetof(H, eosRange)},
      {24464, offsetof(H, thermalConductivityLabel)},
      {24464 + 256, offsetof(H, thermalConductivityModel)},
      {24976, offsetof(H, thermalConductivityLiterature)},
      {24976 + 4096, offsetof(H, thermalConductivityComment)},
      {33168, offsetof(H, thermalConductivityRange)},
      {33200, offsetof(H, viscosityLabel)},
      {33200 + 256, offsetof(H, viscosityModel)},
      {33712, offsetof(H, viscosityLiterature)},
      {33712 + 4096, offsetof(H, viscosityComment)},
      {41904, offsetof(H, viscosityRange)},
  };
  for (const Row& row : rows) EXPECT_EQ(row.actual, row.offset);
  EXPECT_EQ(sizeof(KorvellaVLEFluidInfo), 41936u);
  EXPECT_EQ(alignof(KorvellaVLEFluidInfo), alignof(double));
}

TEST(VLEFluidInfoRecord, InternalRecordCarriesTheReservedNumbers) {
  using R = VLEFluidInfoStruct;
  EXPECT_EQ(sizeof(R), 41968u);
  EXPECT_EQ(offsetof(R, reservedValues), 7520u);
  EXPECT_EQ(offsetof(R, idealGasHeatCapacityModel), 7552u);
  EXPECT_EQ(offsetof(R, viscosityRange), 41936u);
}

TEST(VLEFluidInfoRecord, DefaultsAndCopyToTheHost) {
  VLEFluidInfoStruct info = VLEFluidInfoStruct_default();
  EXPECT_EQ(info.mediumName[0], '\0');
  EXPECT_EQ(info.viscosityComment[4095], '\0');
  EXPECT_EQ(info.fluidConstants[7], -1);
  EXPECT_EQ(info.reservedValues[3], -1);
  EXPECT_EQ(info.viscosityRange[3], -1);

  std::strcpy(info.mediumName, "R134a");
  info.mediumName[10] = 'Z';  // behind the terminator: not copied
  info.fluidConstants[3] = 374.21;
  info.reservedValues[0] = 99;
  info.viscosityRange[2] = 7e7;
  std::memset(info.eosComment, 'x', sizeof info.eosComment);  // unterminated text
  KorvellaVLEFluidInfo host = KorvellaVLEFluidInfo_fromModel(info);
  EXPECT_STREQ(host.mediumName, "R134a");
  EXPECT_EQ(host.mediumName[10], '\0');
  EXPECT_EQ(host.fluidConstants[3], 374.21);
  EXPECT_EQ(host.environmentalData[0], -1);
  EXPECT_EQ(host.viscosityRange[2], 7e7);
  EXPECT_EQ(std::strlen(host.eosComment), 4095u);
}

TEST(VLEFluidInfoRecord, ListItemsAreJoinedWhileTheyFit) {
  char field[16] = "";
  EXPECT_TRUE(VLEFluidInfo_appendListItem(field, sizeof field, "PR"));
  EXPECT_TRUE(VLEFluidInfo_appendListItem(field, sizeof field, "RK"));
  EXPECT_TRUE(VLEFluidInfo_appendListItem(field, sizeof field, "SRK"));
  EXPECT_FALSE(VLEFluidInfo_appendListItem(field, sizeof field, "VDW"));
  EXPECT_STREQ(field, "PR, RK, SRK");
}

}  // namespace
