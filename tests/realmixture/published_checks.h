// Lookup of the published check points and the "agrees to the printed
// digits" test used by the equation tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "generated/iapws_checks.h"

namespace korvella::test::iapws {

inline std::vector<const CheckPoint*> pointsOf(const char* set) {
  std::vector<const CheckPoint*> points;
  for (const CheckPoint& point : kChecks)
    if (std::strcmp(point.set, set) == 0) points.push_back(&point);
  return points;
}

// Half a unit of the last printed digit, with a hair of slack for the
// rounding of the comparison itself.
inline double printedHalfUnit(double value, int digits) {
  const double magnitude = std::floor(std::log10(std::fabs(value)));
  return 0.5 * std::pow(10.0, magnitude - digits + 1) * (1.0 + 1e-9);
}

// Compares computed with every quantity of point that names a value in
// names/values: to the printed digits, or to relative when the point carries
// full double-precision values.
inline void expectPoint(const CheckPoint& point, const std::vector<std::string>& names,
                        const std::vector<double>& computed, double relative) {
  int compared = 0;
  for (int q = 0; q < point.count; ++q) {
    const Quantity& quantity = point.out[q];
    for (size_t k = 0; k < names.size(); ++k) {
      if (names[k] != quantity.name) continue;
      const double tolerance = quantity.digits > 0 ? printedHalfUnit(quantity.value, quantity.digits)
                                                   : relative * std::fabs(quantity.value);
      EXPECT_NEAR(computed[k], quantity.value, tolerance)
          << point.set << " (" << point.in1 << ", " << point.in2 << ") " << quantity.name;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0) << point.set << ": no quantity of the point was compared";
}

}  // namespace korvella::test::iapws
