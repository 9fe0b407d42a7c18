// Model selection: which mixture kind serves a parsed medium name, and which
// pure-liquid kind serves one of its components.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "liquid/liquid_models.h"

// The mixture kind of a parsed name (LiquidMixtureKind); xi and nc are not
// used. Applies a VERBOSELEVEL of the name first.
int LiquidModelFactory_detectModel(Korvella_CMediumMixtureInformation* information, const double* xi,
                                   int nc, CallbackFunctions* context);
// Settles the composition and builds the kind (kind 0: detect first). NULL
// when the composition or the kind's constructor refuses.
LiquidBaseModel* LiquidModelFactory_construct(Korvella_CMediumMixtureInformation* information,
                                              const double* xi, int nc, CallbackFunctions* context,
                                              int kind);

// 1 when a pure-liquid kind accepts the component; that kind's keys are then
// written into the component's customModelInfo.
int PureLiquidModelFactory_isValidModel(Korvella_CMediumInformation* component);
// The record of a component that passed the test, without reference state.
PureLiquidModel* PureLiquidModelFactory_constructModel(Korvella_CMediumInformation* component,
                                                       CallbackFunctions* context);
// One record per component (ncAutodetect of them), the REFERENCESTATE of the
// name applied; NULL when any cannot be built. The caller owns the array and
// the records (PureLiquidModel_release).
PureLiquidModel** PureLiquidModelFactory_constructModels(Korvella_CMediumMixtureInformation* information,
                                                         CallbackFunctions* context);
