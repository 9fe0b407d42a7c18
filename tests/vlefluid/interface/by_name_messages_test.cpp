// Messages of a by-name call reach the message functions in effect at that
// call: not those of the caller that made the model first (an object long
// destroyed, with its instance name and user data), nor those in effect at an
// earlier by-name call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"

namespace {

using korvella::test::MessageStateGuard;
using korvella::test::recordCustom;
using korvella::test::recordedMessages;
using korvella::test::clearRecordedMessages;
using korvella::test::expectAllRecordedTo;

// A state the model itself refuses (the inputs pass the boundary's checks),
// at two different inputs so that the second call is not answered from the
// failure the cache remembers.
struct RefusedState {
  const char* medium;
  std::function<double(double, const char*)> call;
  double first, second;
};

const RefusedState kStates[] = {
    {"Korvella.R134a",  // above the equation's temperature range
     [](double T, const char* m) { return Korvella_VLEFluidFunctions_density_pTxi(1e5, T, nullptr, m, 1); }, 5000,
     6000},
    {"Korvella.Water",  // an enthalpy no state of the equation has
     [](double h, const char* m) { return Korvella_VLEFluidFunctions_density_phxi(1e5, h, nullptr, m, 1); }, 4e9,
     5e9},
    {"Korvella.Propane",  // a liquid density above the equation's range
     [](double p, const char* m) { return Korvella_VLEFluidFunctions_density_pTxi(p, 300, nullptr, m, 1); }, 1e12,
     2e12},
};

TEST(VLEByNameMessages, ReachTheFunctionsInEffectAtTheCall) {
  for (bool builtByObject : {true, false}) {
    for (const RefusedState& s : kStates) {
      SCOPED_TRACE(std::string(s.medium) + (builtByObject ? ", model made by an object" : ", model made by name"));
      MessageStateGuard guard;
      Korvella_freeAllMemory();
      int builder = 0, first = 0, second = 0;
      if (builtByObject) {
        void* object = Korvella_VLEFluid_createExternalObject_errorInterface(s.medium, 0, nullptr, 1, "builder",
                                                                             nullptr, nullptr, recordCustom, &builder);
        ASSERT_NE(object, nullptr);
        Korvella_VLEFluid_destroyExternalObject(object);
      } else {
        Korvella_redirectCustomUserErrorFunction(recordCustom, &builder);
        ASSERT_GT(Korvella_VLEFluidFunctions_criticalTemperature_xi(nullptr, s.medium, 1), 0);
      }

      Korvella_redirectCustomUserErrorFunction(recordCustom, &first);
      clearRecordedMessages();
      EXPECT_EQ(s.call(s.first, s.medium), -1.0);
      expectAllRecordedTo(&first, s.medium);

      Korvella_redirectCustomUserErrorFunction(recordCustom, &second);
      clearRecordedMessages();
      EXPECT_EQ(s.call(s.second, s.medium), -1.0);
      expectAllRecordedTo(&second, s.medium);
    }
  }
  Korvella_freeAllMemory();
}

}  // namespace
