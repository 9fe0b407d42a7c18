// A cubic-equation object of the exported interface, destroyed with the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "korvella/vlefluid.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/cubic/pr_model.h"

namespace korvella::test {

struct Object {
  void* handle = nullptr;
  explicit Object(const std::string& name, const std::vector<double>& xi = {}, int nc = 1, int flags = 8) {
    handle = Korvella_VLEFluid_createExternalObject(name.c_str(), flags, xi.empty() ? nullptr : xi.data(), nc, "t");
  }
  ~Object() {
    if (handle) Korvella_VLEFluid_destroyExternalObject(handle);
  }
  VLEFluidMixtureCache* cache() const { return static_cast<VLEFluidMixtureCache*>(handle); }
  Korvella::PRModel* model() const { return dynamic_cast<Korvella::PRModel*>(cache()->vleFluidModel); }
};

// run on the serial object first, then on a and b at once on two threads:
// each thread's results must be the serial ones. The serial results are
// returned for the caller's own checks.
inline std::vector<double> expectSerialResultsOnTwoThreads(
    const std::function<void(void*, std::vector<double>*)>& run, const Object& serial, const Object& a,
    const Object& b) {
  std::vector<double> expected, ra, rb;
  run(serial.handle, &expected);
  std::thread ta(run, a.handle, &ra), tb(run, b.handle, &rb);
  ta.join();
  tb.join();
  EXPECT_EQ(ra, expected);
  EXPECT_EQ(rb, expected);
  return expected;
}

}  // namespace korvella::test
