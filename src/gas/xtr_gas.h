// The XTR gases, library "KORVELLAXTR": the twelve media of the XTR data set
// as ideal gases over wide temperature ranges; water condenses, described by
// simple water, detailed water (IAPWSHylandWexler) or a pure-liquid model as
// condensate (USELIQUIDMODEL).
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "gas/pure_gas_model.h"

inline constexpr const char* PGM_KORVELLAXTR_ID_KEY = "KorvellaXTRID";

int PGM_KorvellaXTR_thisModelMightBeApplicable(Korvella_CMediumInformation* component, CallbackFunctions* context);
// NULL when the component carries no medium index.
PureGasModel* PGM_KorvellaXTR_construct(Korvella_CMediumInformation* component, CallbackFunctions* context);
