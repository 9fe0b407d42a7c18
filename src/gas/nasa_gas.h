// The NASA gases, library "NASA": any species of the NASA Glenn table as an
// ideal gas on the tables' formation reference, with the transport fits
// where the species has them; water condenses (liquid and ice from its
// condensed-phase rows, the VDI 4670 saturation pressure).
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "gas/pure_gas_model.h"

int PGM_NASA_thisModelMightBeApplicable(Korvella_CMediumInformation* component, CallbackFunctions* context);
// NULL when the component carries no species row.
PureGasModel* PGM_NASA_construct(Korvella_CMediumInformation* component, CallbackFunctions* context);
