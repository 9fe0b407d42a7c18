// Helpers of the table-model tests: the model of a medium name from the
// registry, an object that is destroyed with its scope, and message checks.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "korvella/vlefluid.h"
#include "vlefluid/core/vle_model_registry.h"

namespace korvella::test {

inline bool mentions(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

inline double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// The model of a medium name, made or found through the registry. The family
// lock is taken first, as the object creation does: a table built from a
// source medium makes objects of it while the registry is held.
template <typename Model>
Model* tableModel(const std::string& name, CallbackFunctions* context) {
  korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_vle);
  return dynamic_cast<Model*>(Korvella::ModelMap::getVLEFluidModel(name.c_str(), 1, nullptr, 1,
                                                                   nullptr, nullptr, context, 1));
}

class TableObject {
 public:
  TableObject(const std::string& name, CallbackFunctions* context = nullptr, int flags = 1)
      : object_(context ? Korvella_VLEFluid_createExternalObject_callbackFunctions(
                              name.c_str(), flags, nullptr, 1, context)
                        : Korvella_VLEFluid_createExternalObject(name.c_str(), flags, nullptr, 1,
                                                                 "table test")) {}
  ~TableObject() {
    if (object_) Korvella_VLEFluid_destroyExternalObject(object_);
  }
  TableObject(const TableObject&) = delete;
  TableObject& operator=(const TableObject&) = delete;
  void* get() const { return object_; }

 private:
  void* object_;
};

}  // namespace korvella::test
