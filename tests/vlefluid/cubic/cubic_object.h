// A cubic-equation object of the exported interface, destroyed with the test.
#pragma once

#include <string>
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

}  // namespace korvella::test
