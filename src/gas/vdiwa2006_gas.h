// The VDI Heat Atlas gases, library "VDIWA2006" (also "VDIWA"): each
// substance of the Heat Atlas data set as an ideal gas, with the data set's
// vapour pressure, enthalpy of vaporisation and liquid density for its
// condensate, or, with USELIQUIDMODEL, a pure-liquid model of the same
// substance as condensate.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "gas/pure_gas_model.h"

inline constexpr const char* PGM_VDIWA2006_ID_KEY = "VDIWA2006ID";

// Accepts "VDIWA2006.<substance>" (rewriting the library "VDIWA" first) and
// writes VDIWA2006ID, the identifier and the capability flags.
int PGM_VDIWA2006_thisModelMightBeApplicable(Korvella_CMediumInformation* component, CallbackFunctions* context);
// NULL when the component carries no substance index.
PureGasModel* PGM_VDIWA2006_construct(Korvella_CMediumInformation* component, CallbackFunctions* context);
