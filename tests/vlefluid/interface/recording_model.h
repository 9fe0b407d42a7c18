// A two-component VLE model that answers every single-value getter by logging
// the getter's name and arguments and returning a fresh number, and a registry
// class table that offers it for the library "RECORDING".
#pragma once

#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/core/vlefluid_model.h"
#include "support/recording_host.h"
#include "vlefluid/interface/vlefluid_function_table.h"

namespace korvella::test {

// One logged getter call. A getter without mass fractions leaves xi null and one without a
// component index leaves n at -1, so tests can also check that an argument was absent. xi keeps
// the pointer itself, not the values, which shows whether the host's array was handed through.
struct GetterCall {
  std::string getter;
  std::vector<double> inputs;
  const double* xi = nullptr;
  int n = -1;
  VLEFluidMixtureCache* cache = nullptr;
  double result = 0.0;
};

class RecordingModel;
// Every recording model alive, in construction order.
std::vector<RecordingModel*>& recordingModels();

// Stands in for a real medium model: it computes nothing, but keeps a log of getter calls and
// counts how often it was entered and left. The getters are generated from the interface's own row
// list, so they follow that list when it changes.
class RecordingModel : public Korvella::VLEFluidModel {
 public:
  static constexpr int kComponents = 2;

  RecordingModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context)
      : VLEFluidModel(information, context) {
    nc = kComponents;
    // Inside the constructor this call resolves to the override below. refuseObjects still has its
    // initial false at that point, so both caches are really requested from the base class.
    mixtureCache = ConstructProperties(0, kComponents, context, true);
    // A second cache for one component, distinct from the mixture cache, so a test can tell which
    // of the two a by-name call picked.
    pureCache = ConstructProperties(0, 1, context, true);
    recordingModels().push_back(this);
  }
  ~RecordingModel() override {
    // Leaves the list first, so recordingModels() holds no pointer to a model that is being taken
    // apart.
    std::erase(recordingModels(), this);
    DestroyProperties(mixtureCache);
    DestroyProperties(pureCache);
    // Cleared because the base class destructor runs after this body and must not find pointers to
    // destroyed caches.
    mixtureCache = pureCache = nullptr;
  }

  VLEFluidMixtureCache* ConstructProperties(int instanceId, int ncCache, CallbackFunctions* context,
                                            bool copy) override {
    // Lets a test provoke a failed object creation; null is what the caller of the model then
    // receives.
    if (refuseObjects) return nullptr;
    return VLEFluidModel::ConstructProperties(instanceId, ncCache, context, copy);
  }
  void enterModel(CallbackFunctions* context) override {
    // entered and left are separate counters, so a test can check both that a call was bracketed
    // once and that the two stay balanced.
    ++entered;
    lastContext = context;
  }
  void leaveModel(CallbackFunctions* context) override {
    ++left;
    lastContext = context;
  }

  std::vector<GetterCall> calls;
  int entered = 0;
  int left = 0;
  CallbackFunctions* lastContext = nullptr;
  bool refuseObjects = false;

// The stem and the input pair are pasted into the method name and turned into the logged string
// from the same tokens, so the two cannot differ. Stem d with pair phxi gives d_phxi, logged as
// "d_phxi".
#define KORVELLA_REC_PAIR_0(pair, stem)                                                  \
  double stem##_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* c)    \
      override {                                                                         \
    return record(#stem "_" #pair, {a, b}, xi, -1, c);                                   \
  }
// The indexed form adds an n to the name, as in x_phxin, and logs the component index in place of
// -1.
#define KORVELLA_REC_PAIR_1(pair, stem)                                                      \
  double stem##_##pair##n(double a, double b, const double* xi, int n,                       \
                          VLEFluidMixtureCache* c) override {                                \
    return record(#stem "_" #pair "n", {a, b}, xi, n, c);                                    \
  }
#define KORVELLA_REC_ONE_0(suffix, stem)                                                       \
  double stem##_##suffix(double v, const double* xi, VLEFluidMixtureCache* c) override {       \
    return record(#stem "_" #suffix, {v}, xi, -1, c);                                          \
  }
#define KORVELLA_REC_ONE_1(suffix, stem)                                                       \
  double stem##_##suffix##n(double v, const double* xi, int n, VLEFluidMixtureCache* c)        \
      override {                                                                               \
    return record(#stem "_" #suffix "n", {v}, xi, n, c);                                       \
  }
// The last column of a row, 0 or 1, is pasted onto the macro name and so selects the plain or the
// indexed form. The word column belongs to the exported function names and is not used here.
#define KORVELLA_VLE_PAIR_FN(pair, word, stem, idx) KORVELLA_REC_PAIR_##idx(pair, stem)
#define KORVELLA_VLE_ONE_FN(suffix, word, stem, idx) KORVELLA_REC_ONE_##idx(suffix, stem)
#define KORVELLA_VLE_COMP_FN(word, getter)                                 \
  double getter(const double* xi, VLEFluidMixtureCache* c) override {      \
    return record(#getter, {}, xi, -1, c);                                 \
  }
#define KORVELLA_VLE_COMPONENT_FN(word, getter)                      \
  double getter(int n, VLEFluidMixtureCache* c) override {           \
    return record(#getter, {}, nullptr, n, c);                       \
  }
  // Expands to one override per row. A row whose getter is not a virtual method of VLEFluidModel
  // with this signature fails to compile, because of the override keyword.
  KORVELLA_VLE_OBJECT_ROWS
#undef KORVELLA_VLE_PAIR_FN
#undef KORVELLA_VLE_ONE_FN
#undef KORVELLA_VLE_COMP_FN
#undef KORVELLA_VLE_COMPONENT_FN

 private:
  // The result is 1000 plus the number of calls logged so far: the first call returns 1000, the
  // second 1001. A test can thus tie a returned number to one call. Clearing calls starts again at
  // 1000.
  double record(const char* getter, std::vector<double> inputs, const double* xi, int n,
                VLEFluidMixtureCache* cache) {
    GetterCall call{getter, std::move(inputs), xi, n, cache, 1000.0 + calls.size()};
    calls.push_back(call);
    return call.result;
  }
};

// Installs a class table in which the recording model takes every name of
// the library "RECORDING" and the analytic test fluid every name of the
// library "ANALYTIC"; the built-in table returns when it goes.
class RecordingClasses {
 public:
  RecordingClasses();
  ~RecordingClasses();
  // Not copyable: the registry holds a pointer into classes_ of this one object, and a copy's
  // destructor would take the table away too early.
  RecordingClasses(const RecordingClasses&) = delete;
  RecordingClasses& operator=(const RecordingClasses&) = delete;

  // Every recording model alive.
  static std::vector<RecordingModel*>& models() { return recordingModels(); }
  // Models built from now on refuse to make objects.
  static bool refuseObjects;

 private:
  // Backs the table the registry reads, so it must not be resized or moved while installed.
  std::vector<Korvella::VLEModelClass> classes_;
};

// Number of recorded messages that contain text.
inline size_t countContaining(const std::string& text) {
  size_t n = 0;
  for (const RecordedMessage& m : recordedMessages())
    if (m.text.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace korvella::test
