// What the block, cached, mean-density and bound functions share: the object
// check that yields the live object, the enter/leave bracket around a model
// call, and the sentinel rules of derivative formulas.
#pragma once

#include <cmath>
#include <exception>
#include <initializer_list>

#include "foundation/external_object.h"
#include "foundation/message.h"
#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/interface/vlefluid_interface.h"

namespace korvella::vle {

inline constexpr double kFailed = -1.0;
// A derivative that would divide by zero.
inline constexpr double kUnbounded = 1e30;

// The object when it is a live VLE object with a model. NULL is refused
// silently, a destroyed or foreign pointer with the invalid-pointer message.
inline VLEFluidMixtureCache* liveObject(void* object, const char* functionName) {
  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  if (cache && cache->magicNumber == KORVELLA_OBJECT_ALIVE &&
      cache->objectKind == KORVELLA_OBJECT_VLEFLUID)
    return cache->vleFluidModel ? cache : nullptr;
  Korvella_cacheHeaderIsValid(object, functionName);
  return nullptr;
}

// Leaves the model on every way out once it was entered.
class ModelBracket {
 public:
  explicit ModelBracket(VLEFluidMixtureCache* cache)
      : model_(cache->vleFluidModel), context_(cache->callbackFunctions) {
    model_->enterModel(context_);
  }
  ~ModelBracket() { model_->leaveModel(context_); }
  ModelBracket(const ModelBracket&) = delete;
  ModelBracket& operator=(const ModelBracket&) = delete;

 private:
  Korvella::VLEFluidModel* model_;
  CallbackFunctions* context_;
};

// Runs body (returning whether it delivered) on the live object and reports
// what escapes it as a failure.
template <class Body>
bool runOnObject(VLEFluidMixtureCache* cache, const char* functionName, Body body) {
  try {
    return body();
  } catch (const std::exception& e) {
    reportException(cache->callbackFunctions, functionName, cache->mediumPointerID, e.what());
  } catch (...) {
    reportException(cache->callbackFunctions, functionName, cache->mediumPointerID,
                    "unknown exception");
  }
  return false;
}

// The object's inputs pass the input rule (letters as in a function suffix:
// "ph" for p and h) and so do its mass fractions.
inline bool usable(VLEFluidMixtureCache* cache, const char* functionName, const char* letters,
                   std::initializer_list<double> inputs, const double* xi, bool xiUsed = true) {
  const int count = static_cast<int>(inputs.size());
  return inputsAccepted(letters, inputs.begin(), count, xi, xiUsed, cache->nc) ||
         inputsUsable(letters, inputs.begin(), count, xi, xiUsed, cache->nc,
                      cache->callbackFunctions, functionName, cache->mediumPointerID,
                      mediumNameOf(cache));
}

inline void put(double* target, double value) {
  if (target) *target = value;
}
// n entries of a composition; the host's array keeps its contents where the
// object has none.
inline void putRow(double* target, const double* source, int n) {
  if (!target || !source) return;
  for (int i = 0; i < n; ++i) target[i] = source[i];
}

inline void fail(std::initializer_list<double*> outputs) {
  for (double* out : outputs)
    if (out) *out = kFailed;
}

// True when a value is one of the markers of a value not computed.
inline bool isMarker(double value) {
  return value == KORVELLA_INVALID || value == KORVELLA_NOT_COMPUTED || std::isnan(value);
}
inline bool anyMarker(std::initializer_list<double> values) {
  for (double v : values)
    if (isMarker(v)) return true;
  return false;
}

inline double quotient(double numerator, double denominator) {
  return denominator == 0.0 ? kUnbounded : numerator / denominator;
}

// The fatal message of derivative requests on models without derivative
// records.
inline void reportNoDerivatives(VLEFluidMixtureCache* cache, const char* functionName) {
  KORVELLA_FATAL(cache->callbackFunctions, functionName, cache->mediumPointerID,
                 "Derivatives are not supported for this medium!\n");
}

}  // namespace korvella::vle
