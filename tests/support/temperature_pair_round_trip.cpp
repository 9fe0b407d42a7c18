/*
 * Computes a reference state at (p, T) on a newly created object, then asks the caller's object
 * for that state by (T, h) and (T, s), so that anything it kept from earlier calls would show as a
 * difference.
 */
#include "support/temperature_pair_round_trip.h"

#include <gtest/gtest.h>

#include <cmath>

#include "korvella/korvella.h"

namespace korvella::test {

void expectTemperaturePairsGiveBack(const char* name, int nc, double xi0, void* object,
                                    const TemperaturePairState& state) {
  SCOPED_TRACE(state.why);
  const double xi[1] = {xi0};
  const double* x = nc > 1 ? xi : nullptr;
  void* fresh = Korvella_VLEFluid_createExternalObject(name, 0, x, nc, "forward");
  ASSERT_NE(fresh, nullptr);
  double d, h, s;
  Korvella_VLEFluid_properties_pTxi(state.p, state.T, x, fresh, &d, &h, &s);
  Korvella_VLEFluid_destroyExternalObject(fresh);
  ASSERT_GT(d, 0.0);
  // Starts at 1, skipping (T, h), when state.enthalpy is false. `other` receives s from (T, h) but
  // h from (T, s), hence the swapped expectation below.
  for (int entropy = state.enthalpy ? 0 : 1; entropy < 2; ++entropy) {
    SCOPED_TRACE(entropy ? "(T, s)" : "(T, h)");
    double dA, pA, other;
    if (entropy)
      Korvella_VLEFluid_properties_Tsxi(state.T, s, x, object, &dA, &other, &pA);
    else
      Korvella_VLEFluid_properties_Thxi(state.T, h, x, object, &dA, &pA, &other);
    EXPECT_NEAR(pA, state.p, state.pressureShare * state.p);
    EXPECT_NEAR(dA, d, 1e-7 * d);
    const double expected = entropy ? h : s;
    EXPECT_NEAR(other, expected, 1e-7 * std::fabs(expected));
  }
}

}  // namespace korvella::test
