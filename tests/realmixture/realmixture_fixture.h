// Moist-air objects created with recording message functions, and one
// request helper, for the model and interface tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/message.h"
#include "korvella/library.h"
#include "korvella/realmixture.h"
#include "support/recording_host.h"

namespace korvella::test {

inline constexpr const char* kMoistAir = "REALMOISTAIR.WATER|REALMOISTAIR.AIR";

struct Density_Enthalpy {
  double rho, h;
};

class MoistAirObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvella_redirectModelicaFormatMessage(recordFormatMessage);
    Korvella_redirectModelicaFormatError(recordFormatError);
    object_ = create(kMoistAir);
    ASSERT_NE(object_, nullptr) << messages();
    clearRecordedMessages();
  }
  void TearDown() override {
    for (void* object : created_) Korvella_RealMixture_destroyExternalObject(object);
  }

  // An object of name with the recording functions, destroyed at the end.
  void* create(const char* name, int nc = 2, const char* instance = "probe") {
    const double xi[2] = {0.01, 0.99};
    void* object = Korvella_RealMixture_createExternalObject_errorInterface(
        name, nc, 0, xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS, instance, 0, recordFormatMessage,
        recordFormatError, nullptr, nullptr);
    if (object) created_.push_back(object);
    return object;
  }

  void destroy(void* object) {
    std::erase(created_, object);
    Korvella_RealMixture_destroyExternalObject(object);
  }

  // Density and enthalpy at (p, T) and water mass fraction X, kinds (1, 2).
  static Density_Enthalpy state(void* object, double p, double T, double X, int x1Id = 1, int x2Id = 2) {
    const double xa[2] = {X, 1.0 - X};
    const int ids[2] = {KORVELLA_REALMIXTURE_DENSITY, KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY};
    double values[2] = {0, 0};
    Korvella_RealMixture_getMixtureProperties_x1x2xa(x1Id, x2Id, 1, xa, object, 0, p, T, 2, ids, values);
    return {values[0], values[1]};
  }

  static std::string messages() {
    std::string text;
    for (const std::string& m : recordedTexts()) text += m;
    return text;
  }
  static bool said(const std::string& part) { return messages().find(part) != std::string::npos; }

  MessageStateGuard guard_;
  void* object_ = nullptr;
  std::vector<void*> created_;
};

}  // namespace korvella::test
