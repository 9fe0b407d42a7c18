// The information record of a VLE medium (names, model, constants, literature)
// and the form of it handed to a host, which lacks the reserved numbers.
#pragma once

#include <cstddef>

// X(field, kind, count, exported): kind TEXT is a char array of count bytes,
// NUMBERS a double array of count entries.
#define KORVELLA_VLEFLUID_INFO_FIELDS(X)                 \
  X(mediumName, TEXT, 256, 1)                            \
  X(modelName, TEXT, 256, 1)                             \
  X(modelLiterature, TEXT, 4096, 1)                      \
  X(modelType, TEXT, 256, 1)                             \
  X(availableEOS, TEXT, 256, 1)                          \
  X(selectedEOS, TEXT, 256, 1)                           \
  X(casNumber, TEXT, 256, 1)                             \
  X(fullName, TEXT, 256, 1)                              \
  X(chemicalFormula, TEXT, 256, 1)                       \
  X(synonyms, TEXT, 256, 1)                              \
  X(fluidConstants, NUMBERS, 8, 1)                       \
  X(referenceStateText, TEXT, 256, 1)                    \
  X(unNumber, TEXT, 256, 1)                              \
  X(family, TEXT, 256, 1)                                \
  X(environmentalData, NUMBERS, 4, 1)                    \
  X(safetyGroup, TEXT, 256, 1)                           \
  X(reservedValues, NUMBERS, 4, 0)                       \
  X(idealGasHeatCapacityModel, TEXT, 256, 1)             \
  X(idealGasHeatCapacityLiterature, TEXT, 4096, 1)       \
  X(idealGasHeatCapacityComment, TEXT, 4096, 1)          \
  X(idealGasHeatCapacityRange, NUMBERS, 2, 1)            \
  X(eosModel, TEXT, 256, 1)                              \
  X(eosLiterature, TEXT, 4096, 1)                        \
  X(eosComment, TEXT, 4096, 1)                           \
  X(eosRange, NUMBERS, 4, 1)                             \
  X(thermalConductivityLabel, TEXT, 256, 1)              \
  X(thermalConductivityModel, TEXT, 256, 1)              \
  X(thermalConductivityLiterature, TEXT, 4096, 1)        \
  X(thermalConductivityComment, TEXT, 4096, 1)           \
  X(thermalConductivityRange, NUMBERS, 4, 1)             \
  X(viscosityLabel, TEXT, 256, 1)                        \
  X(viscosityModel, TEXT, 256, 1)                        \
  X(viscosityLiterature, TEXT, 4096, 1)                  \
  X(viscosityComment, TEXT, 4096, 1)                     \
  X(viscosityRange, NUMBERS, 4, 1)

#define KORVELLA_INFO_TYPE_TEXT char
#define KORVELLA_INFO_TYPE_NUMBERS double

#define KORVELLA_INFO_MEMBER(field, kind, count, exported) KORVELLA_INFO_TYPE_##kind field[count];
struct VLEFluidInfoStruct {
  KORVELLA_VLEFLUID_INFO_FIELDS(KORVELLA_INFO_MEMBER)
};
#undef KORVELLA_INFO_MEMBER

// The host's record: the same members without reservedValues.
#define KORVELLA_INFO_EXPORTED_MEMBER_1(field, kind, count) KORVELLA_INFO_TYPE_##kind field[count];
#define KORVELLA_INFO_EXPORTED_MEMBER_0(field, kind, count)
#define KORVELLA_INFO_EXPORTED_MEMBER(field, kind, count, exported) \
  KORVELLA_INFO_EXPORTED_MEMBER_##exported(field, kind, count)
struct KorvellaVLEFluidInfo {
  KORVELLA_VLEFLUID_INFO_FIELDS(KORVELLA_INFO_EXPORTED_MEMBER)
};

inline constexpr size_t KORVELLA_VLEFLUID_INFO_SIZE = 41968;
inline constexpr size_t KORVELLA_VLEFLUID_EXPORTED_INFO_SIZE = 41936;
static_assert(sizeof(VLEFluidInfoStruct) == KORVELLA_VLEFLUID_INFO_SIZE);
static_assert(sizeof(KorvellaVLEFluidInfo) == KORVELLA_VLEFLUID_EXPORTED_INFO_SIZE);

// Every text empty, every number -1.
VLEFluidInfoStruct VLEFluidInfoStruct_default();
KorvellaVLEFluidInfo KorvellaVLEFluidInfo_default();
// Fills the host record from a model's record: texts up to their terminator
// (bytes behind it keep zero), number blocks whole.
KorvellaVLEFluidInfo KorvellaVLEFluidInfo_fromModel(const VLEFluidInfoStruct& info);
// Appends item to a text field, joined by ", ", only when it fits whole.
bool VLEFluidInfo_appendListItem(char* field, size_t capacity, const char* item);
