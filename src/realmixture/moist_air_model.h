// The moist-air real-mixture model: medium-name rule, model and object life
// cycle, and the state computation behind the real-mixture interface.
#pragma once

#include "foundation/callback_functions.h"
#include "realmixture/realmixture_records.h"

// Molar masses of the two components in kg/mol (they feed only the composition
// summary; the equations carry their own constants).
inline constexpr double KORVELLA_MOISTAIR_WATER_MOLAR_MASS = 0.018015257;
inline constexpr double KORVELLA_MOISTAIR_DRYAIR_MOLAR_MASS = 0.02922774171215359;
inline constexpr int KORVELLA_MOISTAIR_MODEL_TAG = 3;

// 1 when the first component's library is REALMOISTAIR, the name has count = 2
// components, the caller asks for nc = 2, the first is WATER or H2O and the
// second AIR or DRYAIR (names as the parser upper-cases them); else 0.
int RealMixture_MoistAir_isMediumValid(char** mediumNames, char** libraryNames, int count, int nc,
                                       CallbackFunctions* context, int modelFlag);
// A new model with its own object; NULL when memory runs out.
RealMixtureModel* RealMixture_MoistAir_Model_construct(char** mediumNames, char** libraryNames,
                                                       char** parameters, int count, int nc, int flags,
                                                       const double* xi, int xiType,
                                                       CallbackFunctions* context, int modelFlag);
void RealMixture_MoistAir_Model_destruct(RealMixtureModel* model);
RealMixtureCache* RealMixture_MoistAir_Cache_construct(RealMixtureModel* model, int instanceId,
                                                       const double* xi, int xiType,
                                                       CallbackFunctions* context);
void RealMixture_MoistAir_Cache_destruct(RealMixtureCache* object);

// Density (main value 2) and specific enthalpy (main value 3) at p = x1, T =
// x2 and the water mass fraction xa[0], for an input pair whose kind ids add
// up to 3. Refused inputs and failed sub-solves set both to -1 with a message.
// Allocates nothing and takes no lock.
void RealMixture_MoistAir_computeState_x1x2xa(const double* xa, RealMixtureCache* object, double x1,
                                              double x2);

// Registers the model factory with the C model map; safe to call often.
void RealMixture_registerModelFactory();
