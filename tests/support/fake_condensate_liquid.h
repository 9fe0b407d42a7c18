// A stand-in for the liquid subsystem in the gas models' condensate path
// (USELIQUIDMODEL): while it lives, every liquid name gives one analytic
// liquid (support/analytic_pure_liquid.h), and the reference states applied
// to it are counted. The functions registered before are restored afterwards.
#pragma once

#include "gas/liquid_condensate_registration.h"
#include "support/analytic_pure_liquid.h"

namespace korvella::test {

class FakeCondensateLiquid {
 public:
  explicit FakeCondensateLiquid(const AnalyticLiquidParameters& parameters);
  ~FakeCondensateLiquid();
  FakeCondensateLiquid(const FakeCondensateLiquid&) = delete;
  FakeCondensateLiquid& operator=(const FakeCondensateLiquid&) = delete;

  // Reference states applied to liquids built by this stand-in, and the last one.
  static int referenceStatesApplied();
  static int lastReferenceState();

 private:
  LiquidCondensateFunctions saved_;
};

// Clears the registered functions while it lives, so that no liquid can be built.
class NoCondensateLiquid {
 public:
  NoCondensateLiquid();
  ~NoCondensateLiquid();
  NoCondensateLiquid(const NoCondensateLiquid&) = delete;
  NoCondensateLiquid& operator=(const NoCondensateLiquid&) = delete;

 private:
  LiquidCondensateFunctions saved_;
};

}  // namespace korvella::test
