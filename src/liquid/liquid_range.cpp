#include "liquid/liquid_range.h"

#include "foundation/message.h"

namespace {

struct Side {
  LiquidRangeState state;
  const char* far;     // beyond half T_min or twice T_max: every call
  const char* leaves;  // the first call outside
  const char* returns;
};

const Side kBelow = {LIQUID_RANGE_BELOW, "Temperature value %g K is lower than 50 %% of T_Min = %g K!\n",
                     "Temperature (= %g K) went below T_min (= %g K)! No further message will be "
                     "displayed!\n",
                     "Temperature value %g K re-enters valid range, but it was below T_min (=%g K).\n"};
const Side kAbove = {LIQUID_RANGE_ABOVE, "Temperature value %g K is higher than 200 %% of T_Max = %g K!\n",
                     "Temperature (= %g K) went above T_max (= %g K)! No further message will be "
                     "displayed!\n",
                     "Temperature value %g K re-enters valid range, but it was above T_max (=%g K).\n"};

}  // namespace

double LiquidRange_evaluationTemperature(int* rangeState, double T, double Tmin, double Tmax,
                                         CallbackFunctions* context, const char* operation, int id) {
  const Side* side = T < Tmin ? &kBelow : T > Tmax ? &kAbove : nullptr;
  if (side) {
    const double limit = side == &kBelow ? Tmin : Tmax;
    const bool far = side == &kBelow ? T < 0.5 * Tmin : T > 2 * Tmax;
    if (far)
      KORVELLA_ERROR(context, operation, id, side->far, T, limit);
    else if (*rangeState != side->state)
      KORVELLA_ERROR(context, operation, id, side->leaves, T, limit);
    *rangeState = side->state;
    return limit;
  }
  if (*rangeState != LIQUID_RANGE_INSIDE) {
    const Side* was = *rangeState == LIQUID_RANGE_BELOW ? &kBelow : &kAbove;
    KORVELLA_ERROR(context, operation, id, was->returns, T, was == &kBelow ? Tmin : Tmax);
  }
  *rangeState = LIQUID_RANGE_INSIDE;
  return T;
}
