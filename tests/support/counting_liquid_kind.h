// A liquid mixture kind with analytic values that counts its compute steps,
// for tests of the input caching every liquid model shares.
//   cp = 4000 + 1000 xi0 (constant in T), h = cp (T - 273.15),
//   s = cp ln(T / 273.15), rho = 1000 - (T - 300) - 100 xi0,
//   eta = 1e-3 exp(-(T - 300) / 100), lambda = 0.6.
// A composition with xi0 > 0.9 is refused and a temperature above 1000 K
// fails the temperature step, each with a message.
#pragma once

#include "foundation/callback_functions.h"
#include "liquid/liquid_models.h"

namespace korvella::test {

struct LiquidStepCounts {
  int composition = 0;
  int temperature = 0;
  int enthalpy = 0;
  int transport = 0;
};

// nc components (1 or 2); fixedXi0 >= 0 fixes the composition to
// {fixedXi0, 1 - fixedXi0}. Destroy with the model's destroy operation.
LiquidBaseModel* makeCountingLiquid(int nc, double fixedXi0);
LiquidStepCounts& countingLiquidSteps(LiquidBaseModel* model);
// A new cache of the model whose messages go to context.
LiquidBasePropertyCache* makeCountingLiquidCache(LiquidBaseModel* model, CallbackFunctions* context);

}  // namespace korvella::test
