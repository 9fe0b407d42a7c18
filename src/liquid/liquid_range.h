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

// How a family words and times its range messages.
struct LiquidRangeVariant {
  const char* farBelow;  // T < T_min / 2, every call
  const char* farAbove;  // T > 2 T_max, every call
  // An excursion counts only from its second call on: the previous
  // temperature must lie beyond the limit as well.
  bool needsPreviousBeyond;
};
#define KORVELLA_LIQUID_FAR_BELOW "Temperature value %g K is lower than 50 %% of T_Min = %g K!\n"
#define KORVELLA_LIQUID_FAR_ABOVE "Temperature value %g K is higher than 200 %% of T_Max = %g K!\n"
extern const LiquidRangeVariant kLiquidRangeDefault;

// The temperature to evaluate at (T limited to [Tmin, Tmax]); rangeState is
// the object's memory of the last side seen, previousT the temperature of its
// last state.
double LiquidRange_evaluationTemperature(int* rangeState, double T, double previousT, double Tmin,
                                         double Tmax, CallbackFunctions* context, const char* operation,
                                         int id, const LiquidRangeVariant& variant = kLiquidRangeDefault);
