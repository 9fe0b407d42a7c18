// A pure-liquid model as the condensate of a gas record (medium option
// USELIQUIDMODEL): the vaporisation enthalpy becomes the difference of the
// gas and liquid enthalpies, fixed at one temperature to a known value.
#pragma once

#include "foundation/callback_functions.h"
#include "gas/pure_gas_model.h"

// modelData slot that keeps the gas enthalpy offset fixed at construction.
inline constexpr int PGM_CONDENSATE_OFFSET_SLOT = 4;

// Builds the liquid of liquidName ("Library.Medium") through the liquid
// subsystem and makes it the record's condensate: sets h_offset (and
// modelData[4]) so that gas minus liquid enthalpy is dhvAtTf at Tf, installs
// the vaporisation and desublimation enthalpies with their derivatives, and
// replaces SetReferenceState (liquid first, then gas) and destroy. False,
// with the record unchanged, when the liquid cannot be built.
bool PGM_attachCondensateLiquidModel(PureGasModel* model, const char* liquidName, double Tf, double dhvAtTf,
                                     CallbackFunctions* context);

// The enthalpy of vaporisation of a record with a condensate liquid, with
// its first and second derivatives (0 outside the liquid's and the gas's range).
void PGM_condensateVaporization(PureGasModel* model, double T, double* dhv, double* ddhv, double* d2dhv);
