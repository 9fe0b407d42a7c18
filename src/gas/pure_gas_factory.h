// Turns the components of a parsed gas medium name into pure-gas records. The
// families are asked in one fixed order, each through its applicability test,
// which writes the keys its constructor reads back into the component's
// customModelInfo; the family is then chosen by the identifier it wrote.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "gas/pure_gas_model.h"

// Keys of customModelInfo written by the applicability tests.
inline constexpr const char* PGM_IDENTIFIER_KEY = "PureGasModelIdentifier";
inline constexpr const char* PGM_SUPPORTS_CONDENSATION_KEY = "SupportsCondensation";
inline constexpr const char* PGM_SUPPORTS_FREEZING_KEY = "SupportsFreezing";

enum PureGasModelIdentifier : int {
  PGM_ID_NONE = 0,
  PGM_ID_VDIWA2006 = 1,
  PGM_ID_NASA = 2,
  PGM_ID_VDI4670 = 3,
  PGM_ID_VDI4670_ORIGINAL = 4,
  PGM_ID_KORVELLAXTR = 5,
  PGM_ID_ASH = 6,
  PGM_ID_OBSOLETE_DRYAIR = 7,
  PGM_ID_DRYAIR = 8,
  PGM_ID_SIMPLEDRYAIR = 9,
  PGM_ID_SIMPLEWATER = 10,
  PGM_ID_SIMPLEWATER2 = 11,
  PGM_ID_EXHAUSTGAS_LAMBDA_1 = 12,
  PGM_ID_DIESELEXHAUSTGAS = 13,
  PGM_ID_COUNT = 14,
};

typedef int (*PureGasFamilyTest)(Korvella_CMediumInformation* component, CallbackFunctions* context);
typedef PureGasModel* (*PureGasFamilyConstructor)(Korvella_CMediumInformation* component,
                                                  CallbackFunctions* context);

// One row per family. A family whose test is NULL is not built yet and
// declines every component.
struct PureGasFamily {
  PureGasModelIdentifier identifier;
  const char* label;
  PureGasFamilyTest isApplicable;
  PureGasFamilyConstructor construct;
};

// The families in the order they are asked.
const PureGasFamily* PureGasModelFactory_families(int* count);

// 1 when a family accepts the component (its keys are then written), else 0.
int PureGasModelFactory_isValidModel(Korvella_CMediumInformation* component, CallbackFunctions* context);

// One record per component (ncAutodetect of them), with the REFERENCESTATE
// settings applied; NULL when any component fails, everything built released.
// The caller releases the array with PureGasModel_releaseArray.
PureGasModel** PureGasModelFactory_constructModels(Korvella_CMediumMixtureInformation* information,
                                                   CallbackFunctions* context);

// Test hook: replaces the family table (count rows, asked in their order)
// until called again with NULL. Not for concurrent use.
void PureGasModelFactory_overrideFamilies(const PureGasFamily* families, int count);
