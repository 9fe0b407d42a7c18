// A test fixture with the interface test models installed, messages
// recorded, and objects that are destroyed with the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_spline_model.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"

namespace korvella::test {

// Members outlive TearDown, so the objects and the library's memory are released while classes_
// and guard_ still exist. gtest builds a fresh fixture for each test, so objects_ starts empty.
class InterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvella_redirectModelicaFormatMessage(recordFormatMessage);
    Korvella_redirectModelicaFormatError(recordFormatError);
    clearRecordedMessages();
  }
  void TearDown() override {
    // These hooks are static and would otherwise carry over into the next test, perhaps pointing
    // at locals that are gone. They are cleared before the objects are destroyed.
    FakeSplineModel::onState = nullptr;
    FakeSplineModel::onFilled = nullptr;
    for (void* object : objects_) Korvella_VLEFluid_destroyExternalObject(object);
    Korvella_freeAllMemory();
  }
  VLEFluidMixtureCache* make(const char* medium, int nc = 1, const double* xi = nullptr) {
    void* object = Korvella_VLEFluid_createExternalObject_errorInterface(
        medium, 0, xi, nc, "interface", recordFormatMessage, recordFormatError, nullptr, nullptr);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed creation is
    // reported here and the caller still receives null. Null is not stored for TearDown.
    EXPECT_NE(object, nullptr) << medium;
    if (object) objects_.push_back(object);
    return static_cast<VLEFluidMixtureCache*>(object);
  }
  static bool messageContains(const std::string& part) {
    for (const std::string& text : recordedTexts())
      if (text.find(part) != std::string::npos) return true;
    return false;
  }

  MessageStateGuard guard_;
  InterfaceTestClasses classes_;
  std::vector<void*> objects_;
};

}  // namespace korvella::test
