// The VDI 4670 gases: library "VDI4670" (caloric values of the NASA
// polynomials on the guideline's molar masses, h = s = 0 at 273.15 K and
// 1e5 Pa) and library "VDI4670_ORIGINAL" (the guideline's own polynomials),
// both with the Heat Atlas gas transport and, for water, the guideline's
// saturation pressure and latent heats.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "gas/pure_gas_model.h"

inline constexpr const char* PGM_VDI4670_ID_KEY = "VDI4670ID";

int PGM_VDI4670_thisModelMightBeApplicable(Korvella_CMediumInformation* component, CallbackFunctions* context);
int PGM_VDI4670_original_thisModelMightBeApplicable(Korvella_CMediumInformation* component,
                                                    CallbackFunctions* context);
// NULL when the component carries no VDI 4670 or Heat Atlas index.
PureGasModel* PGM_VDI4670_construct(Korvella_CMediumInformation* component, CallbackFunctions* context);
PureGasModel* PGM_VDI4670_original_construct(Korvella_CMediumInformation* component, CallbackFunctions* context);

// The guideline's water saturation pressure and its derivatives as pure-gas
// operations (the NASA water uses them too).
double PGM_VDI4670_waterVaporPressure(PureGasModel* model, double T);
double PGM_VDI4670_waterDVaporPressuredT(PureGasModel* model, double T);
double PGM_VDI4670_waterD2VaporPressuredT2(PureGasModel* model, double T);
