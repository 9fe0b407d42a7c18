// Property transforms by code, with and without the cap switch, and the
// kinematic-viscosity and Prandtl relations.
#include "numerics/preconditioning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Leaves this thread's switch as it found it.
class SwitchGuard {
 public:
  SwitchGuard() : saved_(propertyPreconditioningLimited()) {}
  ~SwitchGuard() { setPropertyPreconditioningLimited(saved_); }

 private:
  bool saved_;
};

struct Case {
  unsigned code;
  double x;
  double capped;    // result with the switch on
  double uncapped;  // result with the switch off
};

TEST(PropertyPreconditioning, TransformsByCode) {
  SwitchGuard guard;
  const Case cases[] = {
      {0, 4.0, 0.25, 0.25},
      {0, -1.0, 1e20, 1e20},  // missing-value marker
      {0, -2.0, 1e20, -0.5},
      {0, 2e20, 1e20, 5e-21},
      {0, 0.0, kInf, kInf},  // the cap does not catch a zero
      {0, kInf, 1e20, 0.0},
      {0, kNaN, 1e20, kNaN},
      {10, -2.0, 1e20, -0.5},
      {10, 8.0, 0.125, 0.125},
      {6, 0.0, 10.0, 10.0},
      {6, -0.2, 1e20, -10.0},
      {6, -1.0, 1e20, 1e20},
      {6, 3e20, 1e20, 1.0 / 3e20},
      {6, kNaN, kNaN, kNaN},  // only codes 0 and 10 test for NaN
      {5, -2.0, -0.5, -0.5},
      {5, 2e20, 5e-21, 5e-21},
      {7, -4.0, -0.25, -0.25},
      {3, -2.0, -2.0, -2.0},
      {3, -1.0, 1e20, 1e20},
      {1, 7.5, 7.5, 7.5},
      {2, 3e25, 3e25, 3e25},
      {4, 300.0, 300.0, 300.0},
      {8, -5.0, -5.0, -5.0},
      {9, 1e-5, 1e-5, 1e-5},
      {11, 4.0, -1.0, -1.0},
      {11, -1.0, 1e20, 1e20},  // the marker is tested before the code
      {0xFFFFFFFFu, 2.0, -1.0, -1.0},
  };
  for (const Case& c : cases) {
    for (bool on : {true, false}) {
      setPropertyPreconditioningLimited(on);
      const double expected = on ? c.capped : c.uncapped;
      const double got = Korvella_PropertyPreconditioning(c.code, c.x);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << "code " << c.code << " x " << c.x << " switch " << on;
      } else {
        EXPECT_EQ(got, expected) << "code " << c.code << " x " << c.x << " switch " << on;
      }
    }
  }
}

TEST(PropertyRelations, ZeroDivisorGivesZero) {
  EXPECT_EQ(kinematicViscosity(1e-5, 0.0), 0.0);
  EXPECT_EQ(kinematicViscosity(1e-5, -0.0), 0.0);
  EXPECT_DOUBLE_EQ(kinematicViscosity(1e-3, 998.0), 1e-3 / 998.0);
  EXPECT_TRUE(std::isnan(kinematicViscosity(1e-3, kNaN)));
  EXPECT_EQ(prandtl(1e-5, 1000.0, 0.0), 0.0);
  EXPECT_EQ(prandtl(1e-5, 1000.0, -0.0), 0.0);
  // Air near 300 K: eta 1.846e-5 Pa s, cp 1007 J/(kg K), lambda 0.02624 W/(m K).
  EXPECT_NEAR(prandtl(1.846e-5, 1007.0, 0.02624), 0.7084, 1e-3);
  EXPECT_TRUE(std::isnan(prandtl(1e-5, 1000.0, kNaN)));
}

}  // namespace
