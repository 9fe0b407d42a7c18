/*
 * Keeps property evaluation inside a liquid's temperature range and carries the values on beyond
 * it. LiquidRange_evaluationTemperature clamps T to the nearer limit and returns the temperature
 * to evaluate at; LiquidRange_continue then takes the values found there to the real T with
 * constant cp. The caller's rangeState must persist between calls, because it is what limits the
 * messages to one per excursion.
 */
#include "liquid/liquid_range.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/message.h"

const LiquidRangeVariant kLiquidRangeDefault = {KORVELLA_LIQUID_FAR_BELOW, KORVELLA_LIQUID_FAR_ABOVE, false};

LiquidNumberText::LiquidNumberText(double value) {
  // Picks the shortest text that reads back as the same double; 17 digits always suffice. 0.1
  // stops at 15 digits, 0.1 + 0.2 needs all 17. The finiteness test ends the loop for NaN, which
  // equals nothing.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value || !std::isfinite(value)) return;
  }
}

namespace {

struct Side {
  LiquidRangeState state;
  LiquidRangeState farState;
  // Both formats take the temperature first and the limit second, as text.
  const char* leaves;  // the first call outside
  const char* returns;
};

const Side kBelow = {LIQUID_RANGE_BELOW, LIQUID_RANGE_FAR_BELOW,
                     "Temperature (= %s K) went below T_min (= %s K)! No further message will be "
                     "displayed!\n",
                     "Temperature value %s K re-enters valid range, but it was below T_min (=%s K).\n"};
const Side kAbove = {LIQUID_RANGE_ABOVE, LIQUID_RANGE_FAR_ABOVE,
                     "Temperature (= %s K) went above T_max (= %s K)! No further message will be "
                     "displayed!\n",
                     "Temperature value %s K re-enters valid range, but it was above T_max (=%s K).\n"};

}  // namespace

double LiquidRange_evaluationTemperature(int* rangeState, double T, double previousT, double Tmin,
                                         double Tmax, CallbackFunctions* context, const char* operation,
                                         int id, const LiquidRangeVariant& variant) {
  const bool below = T < Tmin;
  if (below || T > Tmax) {
    const Side& side = below ? kBelow : kAbove;
    const double limit = below ? Tmin : Tmax;
    // With Tmin = 250 K and Tmax = 400 K, 120 K and 801 K are far out, 800 K is not.
    const bool far = below ? T < 0.5 * Tmin : T > 2 * Tmax;
    // One warning per excursion.
    if (*rangeState != side.state && *rangeState != side.farState) {
      // The test for > 0 keeps negative markers, such as the -1 of a failed state, from counting
      // as a temperature below the range.
      const bool previousBeyond = below ? previousT > 0 && previousT < Tmin : previousT > Tmax;
      // A withheld warning leaves rangeState untouched, so coming back inside is not logged
      // either.
      if (far || !variant.needsPreviousBeyond || previousBeyond) {
        *rangeState = side.state;
        KORVELLA_WARNING(context, operation, id, side.leaves, LiquidNumberText(T).c_str(),
                         LiquidNumberText(limit).c_str());
      }
    }
    // Far out the answer is no liquid state a host can use (T(h = 1e30) is
    // some 1e26 K): one error for the excursion that gets there, which the
    // default mask lets through.
    if (far && *rangeState != side.farState) {
      *rangeState = side.farState;
      // A jump from inside straight to far out gives both the warning and this error. Moving back
      // to the near zone keeps the far state, so a second trip out stays silent.
      KORVELLA_ERROR(context, operation, id, below ? variant.farBelow : variant.farAbove,
                     LiquidNumberText(T).c_str(), LiquidNumberText(limit).c_str());
    }
    return limit;
  }
  if (*rangeState != LIQUID_RANGE_INSIDE) {
    // Relies on both below states ordering before LIQUID_RANGE_INSIDE in the enum.
    const bool wasBelow = *rangeState < LIQUID_RANGE_INSIDE;
    KORVELLA_LOG(context, operation, id, (wasBelow ? kBelow : kAbove).returns, LiquidNumberText(T).c_str(),
                 LiquidNumberText(wasBelow ? Tmin : Tmax).c_str());
  }
  *rangeState = LIQUID_RANGE_INSIDE;
  return T;
}

void LiquidRange_continue(LiquidRangePoint* p, double T, double Te) {
  if (T == Te) return;
  // For cp = 2000 J/(kg K), Te = 400 K and T = 410 K, h grows by 20000 J/kg and s by about 49.4
  // J/(kg K).
  p->h += p->cp * (T - Te);
  // The logarithm is kept finite for temperatures no liquid reaches.
  p->s += p->cp * std::log(std::clamp(T, 1.0, 1e20) / Te);
  // Density and cp stay at their values for Te, so their slopes beyond the limit are zero.
  p->drhodT = 0;
  p->d2rhodT2 = 0;
  p->dcpdT = 0;
}
