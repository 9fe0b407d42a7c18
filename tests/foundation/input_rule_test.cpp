// The one input rule of every family: which values and compositions pass,
// and the message a refusal gives (error level, medium, input and value).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/input_rule.h"
#include "support/recording_context.h"

using namespace korvella::test;
using korvella::input::Quantity;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each quantity is tried on both sides of its limit. Pressure, temperature and density must be
// above zero, so 0.0 and -0.0 fail while 1e-300 passes. Relative humidity and humidity ratio may
// be zero, and 150 shows that humidity has no upper limit at 100. A mass fraction may leave [0, 1]
// by rounding: 1e-13 passes and 1e-9 does not. A plain value may be negative but not NaN.
TEST(InputRule, ValuesByQuantity) {
  struct Case {
    Quantity quantity;
    double value;
    bool accepted;
  };
  const Case cases[] = {
      {Quantity::pressure, 1e5, true},          {Quantity::pressure, 1e-300, true},
      {Quantity::pressure, 0.0, false},         {Quantity::pressure, -1e5, false},
      {Quantity::pressure, kNaN, false},        {Quantity::pressure, kInf, false},
      {Quantity::temperature, 300, true},       {Quantity::temperature, -0.0, false},
      {Quantity::density, 1e-6, true},          {Quantity::density, -1, false},
      {Quantity::relativeHumidity, 0.0, true},  {Quantity::relativeHumidity, 150, true},
      {Quantity::relativeHumidity, -5, false},  {Quantity::relativeHumidity, kInf, false},
      {Quantity::humidityRatio, 0.0, true},     {Quantity::humidityRatio, -1e-3, false},
      {Quantity::massFraction, 1 + 1e-13, true}, {Quantity::massFraction, -1e-13, true},
      {Quantity::massFraction, 1 + 1e-9, false}, {Quantity::massFraction, -1e-9, false},
      {Quantity::value, -2e5, true},            {Quantity::value, kNaN, false},
  };
  RecordingContext context;
  // The silent test and the reporting one must agree. The recorded messages are taken in each
  // round, so a refusal shows as exactly one message and an accepted value as none.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.quantity)) + " " + std::to_string(c.value));
    EXPECT_EQ(korvella::input::accepted(c.quantity, c.value), c.accepted);
    EXPECT_EQ(korvella::input::checkValue({context, "f", -2, "M"}, c.quantity, c.value), c.accepted);
    EXPECT_EQ(context.take().size(), c.accepted ? 0u : 1u);
  }
}

TEST(InputRule, CompositionsGivenAndComplete) {
  // One row gives the fractions and tells which of the two checks reads them.
  struct Case {
    std::vector<double> xi;
    bool leading;   // the last fraction is implied
    bool accepted;
  };
  // Leading fractions leave the last one implied, so 0.3 and 0.7 imply 0 and pass, while 0.7 and
  // 0.6 imply 1 - 1.3 = -0.3 and fail. Full fractions must add up to 1, where 5e-10 too much still
  // passes, and each must lie in range as well: -0.5 and 1.5 add up to 1 but are refused.
  const Case cases[] = {
      {{0.3, 0.7}, true, true},
      {{0.0}, true, true},
      {{1.0}, true, true},
      {{0.7, 0.3 + 1e-13}, true, true},  // implied last fraction -1e-13
      {{-0.1}, true, false},
      {{1.2}, true, false},
      {{0.7, 0.6}, true, false},         // each inside, the implied last -0.3
      {{0.5, kNaN}, true, false},
      {{0.3, 0.7}, false, true},
      {{0.3, 0.7 + 5e-10}, false, true},
      {{0.3, 0.3}, false, false},        // adds up to 0.6
      {{0.0, 0.0}, false, false},
      {{-0.5, 1.5}, false, false},
  };
  RecordingContext context;
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.xi.size());
    const korvella::input::Reporter where{context, "f", -2, "M"};
    const bool result = c.leading ? korvella::input::checkLeadingFractions(where, c.xi.data(), n)
                                  : korvella::input::checkFullFractions(where, c.xi.data(), n);
    // The length test keeps the failure text from reading a second entry that one-fraction rows do
    // not have.
    EXPECT_EQ(result, c.accepted) << c.xi[0] << " " << (n > 1 ? c.xi[1] : 0.0);
    EXPECT_EQ(context.take().size(), c.accepted ? 0u : 1u);
  }
  // A mixture without fractions, and a pure medium that needs none.
  EXPECT_FALSE(korvella::input::checkLeadingFractions({context, "f", -2, "M"}, nullptr, 1));
  EXPECT_TRUE(textsContain(context.take(), "were not given"));
  // With a count of 0 there is nothing to read, so the null pointer is accepted.
  EXPECT_TRUE(korvella::input::checkLeadingFractions({context, "f", -2, "M"}, nullptr, 0));
}

// Makes three refusals on one context and reads their messages together, so the order of the calls
// decides which text has which index.
TEST(InputRule, RefusalNamesMediumInputAndValueAtErrorLevel) {
  RecordingContext context;
  const double values[] = {-1e5, 2e5};
  // The letters of the suffix say what the values are: p takes -1e5, which is no valid pressure,
  // and h takes 2e5. The xi at the end takes none of the two values.
  EXPECT_FALSE(korvella::input::checkLetteredValues({context, "Fn", 7, "Korvella.R134a"}, "phxi", values, 2));
  const double xi[] = {0.7, 0.6};
  EXPECT_FALSE(korvella::input::checkLeadingFractions({context, "Fn", 7, "Korvella.Mix"}, xi, 2));
  const double negative[] = {-0.5};
  EXPECT_FALSE(korvella::input::checkLeadingFractions({context, "Fn", -2, "Korvella.Mix"}, negative, 1));
  const std::vector<std::string> texts = context.take();
  ASSERT_EQ(texts.size(), 3u);
  // A backward search that may start only at position 0 matches nothing but the beginning, so this
  // checks how the text starts and lets the rest vary.
  EXPECT_EQ(texts[0].rfind("Korvella-Error(Fn, mediumPointerID=7): The pressure of the medium \"Korvella.R134a\" is -100000", 0), 0u)
      << texts[0];
  EXPECT_NE(texts[1].find("\"Korvella.Mix\""), std::string::npos);
  EXPECT_NE(texts[1].find("-0.3"), std::string::npos) << texts[1];  // the implied last fraction
  EXPECT_NE(texts[2].find("mass fraction xi[0] of the medium \"Korvella.Mix\" is -0.5"), std::string::npos)
      << texts[2];
  // Inputs past the suffix letters are plain values: a negative time derivative passes.
  const double withRates[] = {1e5, 2e5, -3.0, -4.0};
  EXPECT_TRUE(korvella::input::checkLetteredValues({context, "Fn", 7, "M"}, "ph", withRates, 4));
}

}  // namespace
