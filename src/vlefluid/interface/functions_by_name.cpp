// Single properties by medium name: the model is looked up on every call and
// computes on its own caches, which every by-name caller of the medium
// shares; lock_vle makes the calls of the process run one at a time.
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "foundation/call_messages.h"
#include "foundation/input_rule.h"
#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/interface/vlefluid_function_table.h"
#include "vlefluid/interface/vlefluid_interface.h"

using Korvella::VLEFluidModel;

namespace {

constexpr double kFailed = -1.0;

// A hold on lock_vle that can be given up before the end of the scope.
class VLEHold {
 public:
  explicit VLEHold(CallbackFunctions* context) : context_(context) {
    Korvella_takeLock(context_, KORVELLA_MUTEX_lock_vle);
  }
  ~VLEHold() { release(); }
  void release() {
    if (held_) Korvella_releaseLock(context_, KORVELLA_MUTEX_lock_vle);
    held_ = false;
  }
  VLEHold(const VLEHold&) = delete;
  VLEHold& operator=(const VLEHold&) = delete;

 private:
  CallbackFunctions* context_;
  bool held_ = true;
};

// One getter on the model's own cache. Its transport step waits until a
// word that reads it comes (the getters of those words lift the deferral), so
// a density by name costs what it costs on an object; the deferral never
// outlives the call, so nothing else that uses the cache sees it. The model
// reports through the cache, and so to the host functions of this call.
class ModelVisit {
 public:
  ModelVisit(VLEFluidModel* model, VLEFluidMixtureCache* cache, CallbackFunctions* context)
      : model_(model), cache_(cache), context_(context), messages_(cache->callbackFunctions, context) {
    model_->enterModel(context_);
    cache_->deferTransport = 1;
  }
  ~ModelVisit() {
    cache_->deferTransport = 0;
    model_->leaveModel(context_);
  }
  ModelVisit(const ModelVisit&) = delete;
  ModelVisit& operator=(const ModelVisit&) = delete;

 private:
  VLEFluidModel* model_;
  VLEFluidMixtureCache* cache_;
  CallbackFunctions* context_;
  korvella::CallMessages messages_;
};

// componentOnly: the lookup gets neither mass fractions nor a component count.
template <int N, class Getter>
double byName(const char* functionName, const char* mediumName, int nc, const char* letters,
              const double (&inputs)[N], const double* xi, bool componentOnly, bool indexed, int n,
              Getter getter) {
  if (!mediumName) return kFailed;  // a missing name is a failure like any other
  korvella::StackContext context;
  try {
    // The lookup of a component datum is given no count; the host's still
    // chooses the cache, so it is held to the same rule.
    const korvella::input::Reporter lookup{context, "Function Interface", -2, mediumName};
    if (componentOnly && !korvella::input::checkComponentCountGiven(lookup, nc)) return kFailed;
    // Checked before the lookup, so that a refused composition builds nothing;
    // the fractions only where the name confirms the host's count (a count
    // below two brings none, and the name need not be read for it).
    const bool fractionsChecked =
        !componentOnly && nc >= 2 && korvella::input::countFitsName(mediumName, nc);
    if (!korvella::vle::inputsUsable(letters, inputs, N, xi, fractionsChecked, nc, context, functionName,
                                     -2, mediumName))
      return kFailed;
    VLEHold hold(context);
    VLEFluidModel* model =
        componentOnly ? Korvella_getVLEFluidModelForFunctions(mediumName, nullptr, 0, context)
                      : Korvella_getVLEFluidModelForFunctions(mediumName, xi, nc, context);
    if (!model) return kFailed;
    if (indexed && (n < 0 || n >= model->nc)) {
      // A host error function that never returns must not leave the lock held.
      hold.release();
      korvella::vle::indexInRange(n, model->nc, context, functionName);
      return kFailed;
    }
    // A medium of several components has no state without its fractions: a
    // call that gives no count (nc 0) was answered on the model's cache of
    // one component, at no composition the host gave (a dew temperature of
    // -9441.7 K for the hydrogen mixture). A count of 1 is refused at the
    // lookup.
    if (!componentOnly && model->nc >= 2 && nc < 1) {
      hold.release();
      korvella::vle::inputsUsable(letters, inputs, N, nullptr, true, model->nc, context, functionName,
                                  -2, mediumName);
      return kFailed;
    }
    VLEFluidMixtureCache* cache = nc > 1 ? model->mixtureCache : model->pureCache;
    // The inputs passed above; only fractions that the medium's count asks
    // for and that were not checked against that count remain.
    if (!componentOnly && cache->nc >= 2 && !(fractionsChecked && nc == cache->nc) &&
        !korvella::vle::inputsUsable(letters, inputs, N, xi, true, cache->nc, context, functionName, -2,
                                     mediumName))
      return kFailed;
    double value;
    {
      ModelVisit visit(model, cache, context);
      value = getter(model, cache);
    }
    // A host error function that never returns must not leave the lock held.
    hold.release();
    return korvella::vle::hostValue(value, context, functionName, -2);
  } catch (const std::exception& e) {
    korvella::vle::reportException(context, functionName, -2, e.what());
  } catch (...) {
    korvella::vle::reportException(context, functionName, -2, "unknown exception");
  }
  return kFailed;
}

}  // namespace

namespace {

// The last by-name lookup: a host loop names one medium call after call, and
// parsing the name and building its key costs more than most properties.
// Read and written under lock_vle, which every by-name call holds. The text
// is compared, not its pointer, so a name edited in place is looked up anew;
// the option flags the name set are set again, as a full lookup would. The
// mass fractions count only for a model made per composition; every other
// model is the same for all of them.
struct RememberedLookup {
  static constexpr int kMaxFractions = 8;
  std::string name;
  int nc = 0;
  bool withXi = false;
  bool perComposition = false;
  double xi[kMaxFractions] = {};
  uint64_t generation = 0;
  VLEFluidModel* model = nullptr;
  Korvella::ModelMap::OptionFlags flags{};

  // Only the first nc-1 fractions of a mixture tell its compositions apart.
  static int fractionsOf(const double* xi, int nc) { return xi && nc >= 2 ? nc - 1 : 0; }

  bool matches(const char* mediumName, const double* xiIn, int ncIn) const {
    if (!model || generation != Korvella::ModelMap::generation() || nc != ncIn ||
        withXi != (xiIn != nullptr) || std::strcmp(name.c_str(), mediumName) != 0)
      return false;
    const int n = perComposition ? fractionsOf(xiIn, ncIn) : 0;
    return n == 0 || std::memcmp(xi, xiIn, sizeof(double) * static_cast<size_t>(n)) == 0;
  }
  // Whether the model's by-name cache still has the flags the name set (no
  // other caller changed them since), so that none needs setting again.
  bool flagsHeld() const {
    const VLEFluidMixtureCache* c = model->mixtureCache;
    return !c || (c->computeTransportProperties == flags.computeTransportProperties &&
                  c->interpolateTransportProperties == flags.interpolateTransportProperties &&
                  c->computeSurfaceTension == flags.computeSurfaceTension &&
                  c->smoothDensity == flags.smoothDensity && c->skipVLE == flags.skipVLE &&
                  c->computeDrhodxi == flags.computeDrhodxi);
  }
  void remember(const char* mediumName, const double* xiIn, int ncIn, VLEFluidModel* found,
                bool madePerComposition) {
    model = nullptr;
    const int n = madePerComposition ? fractionsOf(xiIn, ncIn) : 0;
    if (n > kMaxFractions) return;
    name = mediumName;
    nc = ncIn;
    withXi = xiIn != nullptr;
    perComposition = madePerComposition;
    if (n > 0) std::memcpy(xi, xiIn, sizeof(double) * static_cast<size_t>(n));
    generation = Korvella::ModelMap::generation();
    flags = Korvella::ModelMap::optionFlagsOf(found);
    model = found;
  }
};

RememberedLookup g_lastLookup;

}  // namespace

Korvella::VLEFluidModel* Korvella_getVLEFluidModelForFunctions(const char* mediumName,
                                                              const double* xi, int nc,
                                                              CallbackFunctions* context) {
  // A remembered lookup passed the count check below with the same count.
  if (mediumName && g_lastLookup.matches(mediumName, xi, nc)) {
    if (!g_lastLookup.flagsHeld())
      Korvella::ModelMap::applyOptionFlags(g_lastLookup.model, g_lastLookup.flags);
    return g_lastLookup.model;
  }
  // Where the host's message comes from: the lookup of any by-name function.
  const korvella::input::Reporter where{context, "Function Interface", -2, mediumName};
  if (!korvella::input::checkComponentCountGiven(where, nc)) return nullptr;
  g_lastLookup.model = nullptr;
  // A host that varies the composition from call to call finds one model for
  // all of them; the getter takes each call's composition.
  bool perComposition = false;
  VLEFluidModel* model = Korvella::ModelMap::getVLEFluidModelForAnyComposition(mediumName, 7, xi, nc,
                                                                              context, &perComposition);
  if (!model || !model->mixtureCache || !model->pureCache) return nullptr;
  if (xi && nc >= 2 && !korvella::input::checkComponentCountOfMedium(where, nc, model->nc)) return nullptr;
  if (mediumName) g_lastLookup.remember(mediumName, xi, nc, model, perComposition);
  return model;
}

#define KORVELLA_BY_NAME(word, suffix) Korvella_VLEFluidFunctions_##word##_##suffix

#define KORVELLA_BY_NAME_PAIR_0(pair, word, stem)                                              \
  KORVELLA_API double KORVELLA_BY_NAME(word, pair)(double a, double b, const double* xi,       \
                                                   const char* mediumName, int nc) {           \
    const double inputs[2] = {a, b};                                                           \
    return byName(KORVELLA_VLE_STR(KORVELLA_BY_NAME(word, pair)), mediumName, nc, #pair, inputs, xi,      \
                  false, false, 0, [&](VLEFluidModel* m, VLEFluidMixtureCache* c) {            \
                    return m->stem##_##pair(a, b, xi, c);                                      \
                  });                                                                          \
  }
#define KORVELLA_BY_NAME_PAIR_1(pair, word, stem)                                              \
  KORVELLA_API double KORVELLA_BY_NAME(word, pair##n)(double a, double b, const double* xi,    \
                                                      int n, const char* mediumName, int nc) { \
    const double inputs[2] = {a, b};                                                           \
    return byName(KORVELLA_VLE_STR(KORVELLA_BY_NAME(word, pair##n)), mediumName, nc, #pair, inputs, xi,   \
                  false, true, n, [&](VLEFluidModel* m, VLEFluidMixtureCache* c) {             \
                    return m->stem##_##pair##n(a, b, xi, n, c);                                \
                  });                                                                          \
  }
#define KORVELLA_BY_NAME_ONE_0(suffix, word, stem)                                             \
  KORVELLA_API double KORVELLA_BY_NAME(word, suffix)(double v, const double* xi,               \
                                                     const char* mediumName, int nc) {         \
    const double inputs[1] = {v};                                                              \
    return byName(KORVELLA_VLE_STR(KORVELLA_BY_NAME(word, suffix)), mediumName, nc, #suffix, inputs, xi,    \
                  false, false, 0, [&](VLEFluidModel* m, VLEFluidMixtureCache* c) {            \
                    return m->stem##_##suffix(v, xi, c);                                       \
                  });                                                                          \
  }
#define KORVELLA_BY_NAME_ONE_1(suffix, word, stem)                                              \
  KORVELLA_API double KORVELLA_BY_NAME(word, suffix##n)(double v, const double* xi, int n,      \
                                                        const char* mediumName, int nc) {       \
    const double inputs[1] = {v};                                                               \
    return byName(KORVELLA_VLE_STR(KORVELLA_BY_NAME(word, suffix##n)), mediumName, nc, #suffix, inputs, xi,  \
                  false, true, n, [&](VLEFluidModel* m, VLEFluidMixtureCache* c) {              \
                    return m->stem##_##suffix##n(v, xi, n, c);                                  \
                  });                                                                           \
  }

#define KORVELLA_VLE_PAIR_FN(pair, word, stem, idx) KORVELLA_BY_NAME_PAIR_##idx(pair, word, stem)
#define KORVELLA_VLE_ONE_FN(suffix, word, stem, idx) KORVELLA_BY_NAME_ONE_##idx(suffix, word, stem)
#define KORVELLA_VLE_COMP_FN(word, getter)                                                    \
  KORVELLA_API double KORVELLA_BY_NAME(word, xi)(const double* xi, const char* mediumName,    \
                                                 int nc) {                                    \
    const double inputs[1] = {0.0};                                                           \
    return byName(KORVELLA_VLE_STR(KORVELLA_BY_NAME(word, xi)), mediumName, nc, "xi", inputs, xi, false, \
                  false, 0,                                                                   \
                  [&](VLEFluidModel* m, VLEFluidMixtureCache* c) { return m->getter(xi, c); }); \
  }
#define KORVELLA_VLE_COMPONENT_FN(word, getter)                                                \
  KORVELLA_API double KORVELLA_BY_NAME(word, n)(int n, const char* mediumName, int nc) {       \
    const double inputs[1] = {0.0};                                                            \
    return byName(KORVELLA_VLE_STR(KORVELLA_BY_NAME(word, n)), mediumName, nc, "n", inputs, nullptr,    \
                  true, true, n,                                                               \
                  [&](VLEFluidModel* m, VLEFluidMixtureCache* c) { return m->getter(n, c); }); \
  }

extern "C" {

KORVELLA_VLE_BY_NAME_ROWS

KORVELLA_API int Korvella_VLEFluidFunctions_isValid_nc(const char* mediumName, int nc) {
  if (!mediumName) return 0;
  korvella::StackContext context;
  try {
    VLEHold hold(context);
    int count = 0;
    if (!Korvella::ModelMap::isValidVLEFluid(mediumName, &count, nullptr, 0, context)) return 0;
    const korvella::input::Reporter where{context, "Function Interface", -2, mediumName};
    if (!korvella::input::checkComponentCountGiven(where, nc) ||
        (nc >= 2 && !korvella::input::checkComponentCountOfMedium(where, nc, count)))
      return 0;
    return 1;
  } catch (const std::exception& e) {
    korvella::vle::reportException(context, "Korvella_VLEFluidFunctions_isValid_nc", -2, e.what());
  } catch (...) {
    korvella::vle::reportException(context, "Korvella_VLEFluidFunctions_isValid_nc", -2,
                                   "unknown exception");
  }
  return 0;
}

}  // extern "C"

#undef KORVELLA_VLE_PAIR_FN
#undef KORVELLA_VLE_ONE_FN
#undef KORVELLA_VLE_COMP_FN
#undef KORVELLA_VLE_COMPONENT_FN

#define KORVELLA_VLE_FUNCTION_NAME KORVELLA_BY_NAME
#define KORVELLA_VLE_PAIR_FN KORVELLA_VLE_ENTRY_PAIR
#define KORVELLA_VLE_ONE_FN KORVELLA_VLE_ENTRY_ONE
#define KORVELLA_VLE_COMP_FN KORVELLA_VLE_ENTRY_COMP
#define KORVELLA_VLE_COMPONENT_FN KORVELLA_VLE_ENTRY_COMPONENT

const KorvellaVLEFunctionEntry Korvella_VLEFluidFunctionsTable[] = {KORVELLA_VLE_BY_NAME_ROWS};
const int Korvella_VLEFluidFunctionsTableSize = static_cast<int>(
    sizeof(Korvella_VLEFluidFunctionsTable) / sizeof(Korvella_VLEFluidFunctionsTable[0]));
