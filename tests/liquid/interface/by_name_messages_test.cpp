// Messages of liquid calls as a simulation host meets them: a call by name
// reports through the message functions in effect at that call, not those
// of the call that made the shared model.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "korvella/korvella.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

constexpr const char* kBrine = "IIR_SWF.EthyleneGlycol-Water";

// Failures found inside the shared model: the brine's composition beyond
// its range, and an enthalpy below every temperature of the water.
struct ModelFailure {
  const char* what;
  std::function<double(double)> call;
  double first, second;
  const char* valid;  // a call that builds the model without a message
};

TEST(LiquidByNameMessages, ReachTheFunctionsInEffectAtTheCall) {
  const double w[1] = {0.3};
  const ModelFailure failures[] = {
      {"brine beyond its composition range",
       [](double x) {
         const double xi[1] = {x};
         return Korvella_LiquidFunctions_density_Txi(290, xi, kBrine, 2);
       },
       0.9, 0.95, kBrine},
      {"water below every temperature",
       [](double h) { return Korvella_LiquidFunctions_temperature_hxi(h, nullptr, "KORVELLA.WATER", 1); }, -1e9,
       -2e9, "KORVELLA.WATER"},
  };
  for (const ModelFailure& f : failures) {
    SCOPED_TRACE(f.what);
    MessageStateGuard guard;
    Korvella_freeAllMemory();
    int builder = 0, first = 0, second = 0;
    // The model is made by a call while other functions are in effect.
    Korvella_redirectCustomUserErrorFunction(recordCustom, &builder);
    ASSERT_GT(Korvella_LiquidFunctions_density_Txi(290, std::string(f.valid) == kBrine ? w : nullptr, f.valid,
                                                   std::string(f.valid) == kBrine ? 2 : 1),
              0.0);

    Korvella_redirectCustomUserErrorFunction(recordCustom, &first);
    clearRecordedMessages();
    EXPECT_EQ(f.call(f.first), -1.0);
    ASSERT_FALSE(recordedMessages().empty());
    for (const RecordedMessage& m : recordedMessages()) EXPECT_EQ(m.userData, &first) << m.text;

    Korvella_redirectCustomUserErrorFunction(recordCustom, &second);
    clearRecordedMessages();
    EXPECT_EQ(f.call(f.second), -1.0);
    ASSERT_FALSE(recordedMessages().empty());
    for (const RecordedMessage& m : recordedMessages()) EXPECT_EQ(m.userData, &second) << m.text;
  }
  Korvella_freeAllMemory();
}

}  // namespace
