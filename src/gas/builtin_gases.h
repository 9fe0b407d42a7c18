// The pure gases defined by closed formulas with built-in constants, library
// "KORVELLA": ash, dry air (current and obsolete formulation), simple dry
// air, the two simple water models and the two exhaust gases.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "gas/pure_gas_model.h"

// Each test answers 1 and writes its identifier (and capability flags) into
// the component's customModelInfo when the component names its medium.
#define KORVELLA_BUILTIN_GAS_FAMILIES(X) \
  X(Ash)                                 \
  X(Obsolete_DryAir)                     \
  X(DryAir)                              \
  X(SimpleDryAir)                        \
  X(SimpleWater)                         \
  X(SimpleWater2)                        \
  X(ExhaustGasLambda1)                   \
  X(DieselExhaustGas)

#define KORVELLA_DECLARE_BUILTIN_GAS(family)                                                  \
  int PGM_Korvella_##family##_thisModelMightBeApplicable(Korvella_CMediumInformation* component, \
                                                         CallbackFunctions* context);           \
  PureGasModel* PGM_Korvella_##family##_construct(Korvella_CMediumInformation* component,       \
                                                  CallbackFunctions* context);
KORVELLA_BUILTIN_GAS_FAMILIES(KORVELLA_DECLARE_BUILTIN_GAS)
#undef KORVELLA_DECLARE_BUILTIN_GAS

// Dry-air cp polynomial in x = T - 273.15 K, kJ/(kg K); viscosity (uPa s) and
// conductivity (mW/(m K)) polynomials in x, shared with simple water.
extern const double PGM_Korvella_DryAir_cp[5];
extern const double PGM_Korvella_DryAir_eta[5];
extern const double PGM_Korvella_DryAir_lambda[5];
