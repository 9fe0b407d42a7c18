// Messages of a gas or moist-air call by name reach the message functions in
// effect at that call, not those of the caller that made the model first (an
// object long destroyed, with its instance name and user data).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "korvella/gas.h"
#include "korvella/library.h"
#include "support/recording_host.h"

namespace {

using korvella::test::clearRecordedMessages;
using korvella::test::expectAllRecordedTo;
using korvella::test::MessageStateGuard;
using korvella::test::recordCustom;
using korvella::test::recordedMessages;

const double kXi[2] = {0.01, 0.99};
// What the psychrometric temperatures answer where none can be had.
constexpr double kWetBulbFailure = -1e30;

// A refused state, at two inputs so that the second call is not answered
// from the failure the cache remembers.
struct RefusedState {
  const char* what;
  std::function<double(double)> call;
  double first, second;
  double failure = -1.0;  // the member's failure value
};

const RefusedState kStates[] = {
    {"gas by name", [](double T) { return Korvella_GasFunctions_density_pTxi(1e5, T, kXi, "Korvella.MoistAir", 2, 1); },
     -300, -400},
    {"moist air by name",
     [](double T) { return Korvella_MoistAirFunctions_density_pTphi(1e5, T, 0.5, "Korvella.MoistAir", 2, 1); }, -300,
     -400},
    // The psychrometric temperatures by name run on the same shared caches.
    {"wet bulb by name",
     [](double T) { return Korvella_GasFunctions_wetBulbTemperature_pTxi(1e5, T, kXi, "Korvella.MoistAir", 2, 1); },
     -300, -400, kWetBulbFailure},
    {"dew point of (p, T, phi) by name",
     [](double T) { return Korvella_MoistAirFunctions_dewTemperature_pTphi(1e5, T, 50, "Korvella.MoistAir", 2, 1); },
     -300, -400, kWetBulbFailure},
    {"ice bulb of (p, T, phi) by name",
     [](double T) {
       return Korvella_MoistAirFunctions_iceBulbTemperature_pTphi(1e5, T, 50, "Korvella.MoistAir", 2, 1);
     },
     -300, -400, kWetBulbFailure},
};

TEST(GasByNameMessages, ReachTheFunctionsInEffectAtTheCall) {
  for (const RefusedState& s : kStates) {
    SCOPED_TRACE(s.what);
    MessageStateGuard guard;
    Korvella_freeAllMemory();
    int builder = 0, first = 0, second = 0;
    void* object = Korvella_Gas_createExternalObject_errorInterface("Korvella.MoistAir", 0, kXi, 2, 1, "builder",
                                                                    nullptr, nullptr, recordCustom, &builder);
    ASSERT_NE(object, nullptr);
    Korvella_Gas_destroyExternalObject(object);

    Korvella_redirectCustomUserErrorFunction(recordCustom, &first);
    clearRecordedMessages();
    EXPECT_EQ(s.call(s.first), s.failure);
    expectAllRecordedTo(&first, s.what);

    Korvella_redirectCustomUserErrorFunction(recordCustom, &second);
    clearRecordedMessages();
    EXPECT_EQ(s.call(s.second), s.failure);
    expectAllRecordedTo(&second, s.what);
  }
  Korvella_freeAllMemory();
}

}  // namespace
