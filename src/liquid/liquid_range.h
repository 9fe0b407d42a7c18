// Excursions of a liquid mixture beyond its temperature range: the state is
// evaluated at the limit and extrapolated; each excursion is reported once,
// the return once, and a temperature far outside at every call.
#pragma once

#include "foundation/callback_functions.h"

enum LiquidRangeState : int {
  LIQUID_RANGE_BELOW = -1,
  LIQUID_RANGE_INSIDE = 0,
  LIQUID_RANGE_ABOVE = 1,
};

// The temperature to evaluate at (T limited to [Tmin, Tmax]); rangeState is
// the object's memory of the last side seen.
double LiquidRange_evaluationTemperature(int* rangeState, double T, double Tmin, double Tmax,
                                         CallbackFunctions* context, const char* operation, int id);
