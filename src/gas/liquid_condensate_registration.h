// What the gas models with a liquid condensate use of the liquid subsystem.
// The liquid subsystem fills it; the gas models read it through the accessor,
// which has the liquid subsystem register first, so a process that never
// called a liquid function still finds it filled.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_mixture_information.h"

struct PureLiquidModel;

struct LiquidCondensateFunctions {
  // One record per component of a parsed liquid name, reference states of
  // the name applied; NULL when a component cannot be built. The caller owns
  // the array and releases each record with releaseModel.
  PureLiquidModel** (*constructModels)(Korvella_CMediumMixtureInformation* information,
                                       CallbackFunctions* context);
  // 1 when every component of the parsed name is a pure liquid (then the
  // name's component count is set and the components carry their keys).
  int (*thisModelMightBeApplicable)(Korvella_CMediumMixtureInformation* information,
                                    CallbackFunctions* context);
  // Shifts the record's offsets to reference state code (1..6).
  void (*setReferenceState)(int code, PureLiquidModel* model, CallbackFunctions* context);
  // Releases a record: through its own destroy when it has one, else free.
  void (*releaseModel)(PureLiquidModel* model);
  // Heat Atlas liquid h (with the record's offset), cp and dcp/dT; NULL until
  // the Heat Atlas liquids exist.
  double (*heatAtlasSpecificEnthalpy)(PureLiquidModel* model, double T);
  double (*heatAtlasHeatCapacity)(PureLiquidModel* model, double T);
  double (*heatAtlasHeatCapacityDerivative)(PureLiquidModel* model, double T);
};

// The functions as registered (every member NULL when none are). The liquid
// subsystem registers before the copy is taken.
LiquidCondensateFunctions Korvella_getLiquidCondensateFunctions();
// Replaces the functions (NULL clears them); for hosts of stand-ins.
void Korvella_setLiquidCondensateFunctions(const LiquidCondensateFunctions* functions);
// Fills the functions only when nothing was set before; the liquid
// subsystem's registration, so a stand-in set earlier stays.
void Korvella_offerLiquidCondensateFunctions(const LiquidCondensateFunctions* functions);
