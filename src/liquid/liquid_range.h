// A liquid outside its temperature range answers as the liquid at the limit:
// every property takes its value there, enthalpy and entropy follow the held
// heat capacity (so that T(h) stays one-to-one), and the temperature slopes
// of the held values are 0. Each excursion is reported once, as a warning;
// the return into the range is logged. An excursion that reaches far out
// (below half T_min or above twice T_max, a temperature no liquid of the
// model has) is reported once more, as an error, so that a host sees it at
// the default message mask.
#pragma once

#include "foundation/callback_functions.h"

enum LiquidRangeState : int {
  LIQUID_RANGE_FAR_BELOW = -2,  // the excursion has reached below T_min / 2
  LIQUID_RANGE_BELOW = -1,
  LIQUID_RANGE_INSIDE = 0,
  LIQUID_RANGE_ABOVE = 1,
  LIQUID_RANGE_FAR_ABOVE = 2,  // the excursion has reached above 2 T_max
};

// How a family words and times its range messages. The texts take the
// temperature and the limit as exact number texts (%s).
struct LiquidRangeVariant {
  const char* farBelow;  // T < T_min / 2
  const char* farAbove;  // T > 2 T_max
  // An excursion counts only from its second call on: the previous
  // temperature must lie beyond the limit as well.
  bool needsPreviousBeyond;
};
#define KORVELLA_LIQUID_FAR_BELOW "Temperature value %s K is lower than 50 %% of T_Min = %s K!\n"
#define KORVELLA_LIQUID_FAR_ABOVE "Temperature value %s K is higher than 200 %% of T_Max = %s K!\n"
extern const LiquidRangeVariant kLiquidRangeDefault;

// The shortest decimal text that reads back as the same double (limits in
// messages must not round: 373.1499 is not 373.15).
struct LiquidNumberText {
  explicit LiquidNumberText(double value);
  const char* c_str() const { return text; }
  char text[32];
};

// The temperature to evaluate at (T limited to [Tmin, Tmax]); rangeState is
// the object's memory of the last side seen, previousT the temperature of its
// last state.
double LiquidRange_evaluationTemperature(int* rangeState, double T, double previousT, double Tmin,
                                         double Tmax, CallbackFunctions* context, const char* operation,
                                         int id, const LiquidRangeVariant& variant = kLiquidRangeDefault);

// The values of a state at its evaluation temperature Te.
struct LiquidRangePoint {
  double d, h, s, cp, beta, drhodT, d2rhodT2, dcpdT;
};

// The state at T from the state at Te = T limited to the range: unchanged
// inside; outside every value held, h and s continued with the held cp, and
// the slopes of the held values 0.
void LiquidRange_continue(LiquidRangePoint* point, double T, double Te);
