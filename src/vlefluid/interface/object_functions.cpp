// Single properties on a VLE external object: check the object, hand the
// inputs to one getter of its model with the object as the cache. The success
// path allocates nothing and takes no lock.
#include <exception>

#include "foundation/external_object.h"
#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/interface/object_call.h"
#include "vlefluid/interface/vlefluid_function_table.h"
#include "vlefluid/interface/vlefluid_interface.h"

using Korvella::VLEFluidModel;

namespace {

using korvella::vle::kFailed;
using korvella::vle::liveObject;

// index < 0 with indexed false: no component index.
template <int N, class Getter>
inline double onObject(void* object, const char* functionName, const char* letters,
                       const double (&inputs)[N], const double* xi, bool xiUsed, bool indexed, int n,
                       Getter getter) {
  // A null result covers NULL, a dead or foreign pointer and an object without a model, so the
  // model pointer taken below needs no test of its own.
  VLEFluidMixtureCache* cache = liveObject(object, functionName);
  if (!cache) return kFailed;
  VLEFluidModel* model = cache->vleFluidModel;
  try {
    // The index is held against the model's count, while the fractions below are held against the
    // object's count. Both checks come before the model is entered, so a refused call has nothing
    // to leave.
    if (indexed && !korvella::vle::indexInRange(n, model->nc, cache->callbackFunctions,
                                                functionName))
      return kFailed;
    // xiUsed is false for the functions of a single component, which pass a null xi; for them the
    // fractions are not asked for.
    if (!korvella::vle::inputsUsable(letters, inputs, N, xi, xiUsed, cache->nc,
                                     cache->callbackFunctions, functionName, cache->mediumPointerID,
                                     korvella::vle::mediumNameOf(cache)))
      return kFailed;
    // Declared outside the inner block so that it outlives the bracket. The model is left when
    // that block ends, before hostValue sees the number, and also when the getter throws, before a
    // handler below reports.
    double value;
    {
      korvella::vle::ModelBracket visit(cache);
      value = getter(model, cache);
    }
    return korvella::vle::hostValue(value, cache, functionName);
  } catch (const std::exception& e) {
    // The exported wrappers have C linkage and hosts call them directly, so an exception ends here
    // as a report through the object's own callbacks instead of passing into the host.
    korvella::vle::reportException(cache->callbackFunctions, functionName, cache->mediumPointerID,
                                   e.what());
  } catch (...) {
    korvella::vle::reportException(cache->callbackFunctions, functionName, cache->mediumPointerID,
                                   "unknown exception");
  }
  // Reached only after one of the handlers has reported; the host then gets the same -1 as for a
  // refused input.
  return kFailed;
}

}  // namespace

// Joins the pieces of an exported name: meltingPressure and Txi give
// Korvella_VLEFluidObjectFunctions_meltingPressure_Txi.
#define KORVELLA_OBJECT_NAME(word, suffix) Korvella_VLEFluidObjectFunctions_##word##_##suffix

// Two inputs and no index. word goes into the exported name and stem into the getter's, so the two
// may differ; pair goes into both and also supplies the letters for the input check. With pair
// pTxi the wrapper ends in _pTxi and calls the getter stem_pTxi.
#define KORVELLA_OBJECT_PAIR_0(pair, word, stem)                                              \
  KORVELLA_API double KORVELLA_OBJECT_NAME(word, pair)(double a, double b, const double* xi,  \
                                                       void* object) {                        \
    const double inputs[2] = {a, b};                                                          \
    return onObject(object, KORVELLA_VLE_STR(KORVELLA_OBJECT_NAME(word, pair)), #pair, inputs, xi, true, \
                    false, 0, [&](VLEFluidModel* m, VLEFluidMixtureCache* c) {                \
                      return m->stem##_##pair(a, b, xi, c);                                   \
                    });                                                                       \
  }
// The indexed form adds n to both names, so pTxi becomes pTxin. The letters stay those of the
// plain pair, because n is no checked input but goes through the index test in onObject.
#define KORVELLA_OBJECT_PAIR_1(pair, word, stem)                                               \
  KORVELLA_API double KORVELLA_OBJECT_NAME(word, pair##n)(double a, double b, const double* xi, \
                                                          int n, void* object) {               \
    const double inputs[2] = {a, b};                                                           \
    return onObject(object, KORVELLA_VLE_STR(KORVELLA_OBJECT_NAME(word, pair##n)), #pair, inputs, xi,     \
                    true, true, n, [&](VLEFluidModel* m, VLEFluidMixtureCache* c) {            \
                      return m->stem##_##pair##n(a, b, xi, n, c);                              \
                    });                                                                        \
  }
// With one input the array has length 1, from which the template deduces N. For the suffix Txi, v
// is the T that the letters announce.
#define KORVELLA_OBJECT_ONE_0(suffix, word, stem)                                                \
  KORVELLA_API double KORVELLA_OBJECT_NAME(word, suffix)(double v, const double* xi,             \
                                                         void* object) {                         \
    const double inputs[1] = {v};                                                                \
    return onObject(object, KORVELLA_VLE_STR(KORVELLA_OBJECT_NAME(word, suffix)), #suffix, inputs, xi, true,  \
                    false, 0, [&](VLEFluidModel* m, VLEFluidMixtureCache* c) {                   \
                      return m->stem##_##suffix(v, xi, c);                                       \
                    });                                                                          \
  }
// As with the indexed pair, n is added to the names but not to the letters, and stands just before
// the cache in the getter's arguments.
#define KORVELLA_OBJECT_ONE_1(suffix, word, stem)                                              \
  KORVELLA_API double KORVELLA_OBJECT_NAME(word, suffix##n)(double v, const double* xi, int n, \
                                                            void* object) {                    \
    const double inputs[1] = {v};                                                              \
    return onObject(object, KORVELLA_VLE_STR(KORVELLA_OBJECT_NAME(word, suffix##n)), #suffix, inputs, xi,   \
                    true, true, n, [&](VLEFluidModel* m, VLEFluidMixtureCache* c) {            \
                      return m->stem##_##suffix##n(v, xi, n, c);                               \
                    });                                                                        \
  }

// idx is pasted into the macro name, so a row must hold a literal 0 or 1: 0 selects the form
// without a component index, 1 the one with it.
#define KORVELLA_VLE_PAIR_FN(pair, word, stem, idx) KORVELLA_OBJECT_PAIR_##idx(pair, word, stem)
#define KORVELLA_VLE_ONE_FN(suffix, word, stem, idx) KORVELLA_OBJECT_ONE_##idx(suffix, word, stem)
// Only the composition is an input. An array cannot have length zero, so one 0.0 fills the place
// and the getter never receives it; xiUsed stays true, so the fractions are still checked.
#define KORVELLA_VLE_COMP_FN(word, getter)                                                      \
  KORVELLA_API double KORVELLA_OBJECT_NAME(word, xi)(const double* xi, void* object) {          \
    const double inputs[1] = {0.0};                                                             \
    return onObject(object, KORVELLA_VLE_STR(KORVELLA_OBJECT_NAME(word, xi)), "xi", inputs, xi, true,     \
                    false, 0,                                                                   \
                    [&](VLEFluidModel* m, VLEFluidMixtureCache* c) { return m->getter(xi, c); }); \
  }
// A datum of one component depends on no composition: xi is null and unused, and n, checked
// against the model's count, is the only real argument.
#define KORVELLA_VLE_COMPONENT_FN(word, getter)                                               \
  KORVELLA_API double KORVELLA_OBJECT_NAME(word, n)(int n, void* object) {                    \
    const double inputs[1] = {0.0};                                                           \
    return onObject(object, KORVELLA_VLE_STR(KORVELLA_OBJECT_NAME(word, n)), "n", inputs, nullptr,     \
                    false, true, n,                                                           \
                    [&](VLEFluidModel* m, VLEFluidMixtureCache* c) { return m->getter(n, c); }); \
  }

extern "C" {

// Expands with the four row macros as they are defined at this point, giving one exported function
// per row. The same list is expanded again below for the table, so a new row reaches both.
KORVELLA_VLE_OBJECT_ROWS

KORVELLA_API void Korvella_VLEFluid_getPerformanceCounter_n(int n, void* object, int* value) {
  auto* cache = static_cast<VLEFluidMixtureCache*>(object);
  // NULL returns without a message, and the host's value keeps what it held.
  if (!cache) return;
  if (!Korvella_cacheHeaderIsValid(object, "Korvella_VLEFluid_getPerformanceCounter_n")) return;
  // Counters are numbered from 1: n = 1 reads element 0 and n = nPerformanceCounters the last. Any
  // other number leaves the host's value untouched.
  if (!value || n < 1 || n > cache->nPerformanceCounters || !cache->performanceCounters) return;
  *value = cache->performanceCounters[n - 1];
}

}  // extern "C"

#undef KORVELLA_VLE_PAIR_FN
#undef KORVELLA_VLE_ONE_FN
#undef KORVELLA_VLE_COMP_FN
#undef KORVELLA_VLE_COMPONENT_FN

// The table of the family, for the batch caller and the checks of the
// exported names.
#define KORVELLA_VLE_FUNCTION_NAME KORVELLA_OBJECT_NAME
// From here a row stands for a table entry instead of a function definition, which is why the
// earlier definitions had to be removed first.
#define KORVELLA_VLE_PAIR_FN KORVELLA_VLE_ENTRY_PAIR
#define KORVELLA_VLE_ONE_FN KORVELLA_VLE_ENTRY_ONE
#define KORVELLA_VLE_COMP_FN KORVELLA_VLE_ENTRY_COMP
#define KORVELLA_VLE_COMPONENT_FN KORVELLA_VLE_ENTRY_COMPONENT

const KorvellaVLEFunctionEntry Korvella_VLEFluidObjectFunctionsTable[] = {KORVELLA_VLE_OBJECT_ROWS};
// Taken from the array itself, so it follows the row list without a number to maintain.
const int Korvella_VLEFluidObjectFunctionsTableSize =
    static_cast<int>(sizeof(Korvella_VLEFluidObjectFunctionsTable) /
                     sizeof(Korvella_VLEFluidObjectFunctionsTable[0]));
