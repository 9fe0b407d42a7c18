#include "liquid/liquid_range.h"

#include "foundation/message.h"

const LiquidRangeVariant kLiquidRangeDefault = {KORVELLA_LIQUID_FAR_BELOW, KORVELLA_LIQUID_FAR_ABOVE, false};

namespace {

struct Side {
  LiquidRangeState state;
  const char* leaves;  // the first call outside
  const char* returns;
};

const Side kBelow = {LIQUID_RANGE_BELOW,
                     "Temperature (= %g K) went below T_min (= %g K)! No further message will be "
                     "displayed!\n",
                     "Temperature value %g K re-enters valid range, but it was below T_min (=%g K).\n"};
const Side kAbove = {LIQUID_RANGE_ABOVE,
                     "Temperature (= %g K) went above T_max (= %g K)! No further message will be "
                     "displayed!\n",
                     "Temperature value %g K re-enters valid range, but it was above T_max (=%g K).\n"};

}  // namespace

double LiquidRange_evaluationTemperature(int* rangeState, double T, double previousT, double Tmin,
                                         double Tmax, CallbackFunctions* context, const char* operation,
                                         int id, const LiquidRangeVariant& variant) {
  const bool below = T < Tmin;
  if (below || T > Tmax) {
    const Side& side = below ? kBelow : kAbove;
    const double limit = below ? Tmin : Tmax;
    if (below ? T < 0.5 * Tmin : T > 2 * Tmax) {
      KORVELLA_ERROR(context, operation, id, below ? variant.farBelow : variant.farAbove, T, limit);
      *rangeState = side.state;
    } else if (!variant.needsPreviousBeyond || (below ? previousT > 0 && previousT < Tmin : previousT > Tmax)) {
      if (*rangeState != side.state) KORVELLA_ERROR(context, operation, id, side.leaves, T, limit);
      *rangeState = side.state;
    }
    return limit;
  }
  if (*rangeState != LIQUID_RANGE_INSIDE) {
    const bool wasBelow = *rangeState == LIQUID_RANGE_BELOW;
    KORVELLA_ERROR(context, operation, id, (wasBelow ? kBelow : kAbove).returns, T, wasBelow ? Tmin : Tmax);
  }
  *rangeState = LIQUID_RANGE_INSIDE;
  return T;
}
