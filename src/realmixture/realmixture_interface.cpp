// The exported real-mixture functions: object life cycle, medium-name tests,
// model numbers, information records and the property request.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "foundation/callback_functions.h"
#include "foundation/external_object.h"
#include "foundation/globals.h"
#include "foundation/input_rule.h"
#include "foundation/medium_information.h"
#include "foundation/message.h"
#include "foundation/model_map.h"
#include "korvella/realmixture.h"
#include "realmixture/moist_air_model.h"
#include "realmixture/realmixture_records.h"

namespace {

constexpr const char* kCreate = "Korvella_RealMixture_createExternalObject_errorInterface";
constexpr const char* kCreateWithContext = "Korvella_RealMixture_createExternalObject_callbackFunctions";
constexpr const char* kDestroy = "Korvella_RealMixture_destroyExternalObject";
constexpr const char* kModelProperty = "Korvella_RealMixture_getModelProperty";
constexpr const char* kMixtureProperties = "Korvella_RealMixture_getMixtureProperties_x1x2xa";
constexpr const char* kInformation = "Korvella_getRealMixtureInformation_pointer";
constexpr const char* kInformationByName = "Korvella_getRealMixtureInformation_name";
constexpr const char* kValidity = "Korvella_RealMixture_isMediumValid_getInfo_errorInterface";

// Bits of RealMixtureCache::unavailableValuesSaid.
constexpr int kUnknownIdSaid = 1;
constexpr int kNotComputedSaid = 2;

// Frees the block alone: by the time the quarantine calls this, the object's message context and
// its hold on the model are already gone.
void releaseObjectBlock(void* object) { std::free(object); }

// The exported functions have C linkage, and a host need not be able to catch C++ exceptions, so
// those with a try block turn them into a message here.
void reportException(CallbackFunctions* context, const char* functionName, const char* what) {
  KORVELLA_ERROR(context, functionName, -2, "Stopped by an internal error: %s\n", what);
}

// A context that drops its messages, for a caller that passes none.
struct SilentContext {
  CallbackFunctions context;
  // Initialise and clear are paired by scope, so an early return or an exception still clears the
  // context.
  SilentContext() { CallbackFunctions_initialize(&context); }
  ~SilentContext() { CallbackFunctions_clear(&context); }
};

// The parsed components of a name, released on every path.
struct ParsedName {
  char** media = nullptr;
  char** libraries = nullptr;
  char** parameters = nullptr;
  int count = 0;
  bool ok = false;
  ParsedName(const char* name, CallbackFunctions* context) {
    // A null name skips the parser and leaves ok false; the destructor then runs on null arrays
    // with a count of 0.
    ok = name && Gb_parseCompleteMediumNameArray(name, &media, &libraries, &parameters, &count, "|;",
                                                 context);
  }
  ~ParsedName() { Gb_freeMediumArray(&media, &libraries, &parameters, count); }
  // A copy would hold the same three arrays and free them a second time.
  ParsedName(const ParsedName&) = delete;
  ParsedName& operator=(const ParsedName&) = delete;
};

// A composition by its type: fractions (1 mass, 2 mole) inside [0, 1] adding
// up to 1, amounts (3 masses, 4 moles) finite, not negative and not all 0;
// any other type is refused.
bool compositionOfTypeAccepted(const korvella::input::Reporter& where, const double* xi, int nc,
                               int xiType, const char* purpose) {
  if (xiType < 1 || xiType > 4) {
    KORVELLA_ERROR(where.context, where.functionName, where.instanceId,
                   "The composition type %d of \"%s\" is not one of 1 (mass fractions), 2 (mole fractions), "
                   "3 (masses) and 4 (amounts); %s.\n",
                   xiType, where.medium ? where.medium : "", purpose);
    return false;
  }
  // Fractions go to the shared input rule, which also does the reporting; the code after this line
  // deals with masses and amounts only.
  if (xiType == 1) return korvella::input::checkFullFractions(where, xi, nc);
  if (xiType == 2) return korvella::input::checkFullFractions(where, xi, nc, "mole fraction");
  const char* what = xiType == 3 ? "component mass" : "component amount";
  // A missing array is refused only when components are expected; with nc = 0 there is nothing to
  // read.
  if (!xi && nc > 0) {
    KORVELLA_ERROR(where.context, where.functionName, where.instanceId,
                   "The composition of \"%s\" was not given; %s.\n", where.medium ? where.medium : "",
                   purpose);
    return false;
  }
  double total = 0.0;
  for (int i = 0; i < nc; ++i) {
    if (!korvella::input::checkValue(where, korvella::input::Quantity::humidityRatio, xi[i], what)) return false;
    total += xi[i];
  }
  // Only the sign of the total matters here, not its size: a sum that overflows to infinity is
  // still greater than 0 and passes, and massFractionsOf then scales the entries before adding
  // them.
  if (nc == 0 || total > 0.0) return true;
  KORVELLA_ERROR(where.context, where.functionName, where.instanceId,
                 "The %s of the composition of \"%s\" are all 0; they give no composition.\n",
                 xiType == 3 ? "component masses" : "component amounts",
                 where.medium ? where.medium : "");
  return false;
}

// The mass fractions of an accepted composition of type 2 to 4, by the molar
// masses the model's equations hold. The masses are taken relative to the
// largest first: masses near the largest double add up to infinity.
void massFractionsOf(const RealMixtureModel* model, const double* xa, int xaType, int nc, double* w) {
  // Keeps the loops inside the fixed-size arrays of the caller and the model. At least one
  // resulting mass must be positive, since the largest one becomes a divisor.
  const int n = std::min(nc, KORVELLA_REALMIXTURE_MAX_COMPONENTS);
  double largest = 0.0;
  for (int k = 0; k < n; ++k) {
    w[k] = xaType == KORVELLA_REALMIXTURE_MASSES ? xa[k] : xa[k] * model->equationMolarMass[k];
    largest = std::max(largest, w[k]);
  }
  double total = 0.0;
  for (int k = 0; k < n; ++k) {
    // Masses {1, 3} become {1/3, 1} with total 4/3, and the last loop turns them into {0.25,
    // 0.75}. After this division no entry exceeds 1, so the total cannot exceed the component
    // count.
    w[k] /= largest;
    total += w[k];
  }
  for (int k = 0; k < n; ++k) w[k] /= total;
}

// A creation's composition is read only for a name and count the model
// accepts (the lookup reports the others).
bool compositionAccepted(const char* mediumName, int nc, const double* xi, int xiType, int modelFlag,
                         CallbackFunctions* context) {
  const korvella::input::Reporter where{context, kCreateWithContext, -2, mediumName};
  // A bad type is refused before the name is parsed, so type 5 is reported even for a name that
  // this model would turn down.
  if (xiType < 1 || xiType > 4) return compositionOfTypeAccepted(where, xi, nc, xiType, "no object was made");
  ParsedName name(mediumName, context);
  // Returning true here means the composition was not judged, not that it is good. Refusing would
  // put a composition error in front of the real cause, the name or the count.
  if (!name.ok ||
      !RealMixture_MoistAir_isMediumValid(name.media, name.libraries, name.count, nc, context, modelFlag))
    return true;
  return compositionOfTypeAccepted(where, xi, nc, xiType, "no object was made");
}

RealMixtureCache* createOnContext(const char* mediumName, int nc, int flags, const double* xi, int xiType,
                                  int modelFlag, CallbackFunctions* context) {
  // The lookup below can find this model only once its factory is in the map; after the first call
  // this does nothing.
  RealMixture_registerModelFactory();
  if (!xi) {
    KORVELLA_ERROR(context, kCreateWithContext, -2,
                   "The composition of \"%s\" was not given; a real-mixture object needs it.\n",
                   mediumName ? mediumName : "");
    return nullptr;
  }
  // Checked before the lookup, so a refused composition never reaches the construction of a model.
  if (!compositionAccepted(mediumName, nc, xi, xiType, modelFlag, context)) return nullptr;
  RealMixtureModel* model = getRealMixtureModel(mediumName, nc, flags, xi, xiType, context, modelFlag);
  if (!model) {
    KORVELLA_FATAL(context, kCreate, -2, "Could not create model for \"%s\".\n", mediumName ? mediumName : "");
    return nullptr;
  }
  RealMixtureCache* object;
  {
    // The inner braces end the lock's scope right after the construction, so a failure is reported
    // with the lock already released.
    korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_realmixture);
    object = model->constructObject(model, getAndIncrease_mediumPointer_ID(), xi, xiType, context);
  }
  if (!object) {
    KORVELLA_ERROR(context, kCreateWithContext, -2, "The object of \"%s\" could not be made.\n", mediumName);
    return nullptr;
  }
  // Only the lowest bit of flags is kept, replacing the 1 set at initialisation: flags 3 gives 1,
  // flags 2 gives 0.
  object->flag = flags & 1;
  std::snprintf(object->mediumName, sizeof object->mediumName, "%s", mediumName ? mediumName : "");
  // Pairs with the release in destroyExternalObject. It is taken only once the object exists, so
  // the failure returns above have no hold to give back.
  Korvella_CModelMap_holdModel(object->model);
  return object;
}

void fill(double* values, int count, double value) {
  // A null array is accepted and nothing is written, which lets the error paths call this without
  // testing the host's pointer.
  for (int i = 0; values && i < count; ++i) values[i] = value;
}

RealMixtureInfoStruct informationOf(RealMixtureCache* object) {
  RealMixtureInfoStruct info;
  std::memset(&info, 0, sizeof info);
  RealMixtureModel* model = object ? object->model : nullptr;
  // A null object, an object without a model and a model without an information function all yield
  // the zeroed record. Moist air takes this way out, as its constructor sets the function to null.
  if (!model || !model->information) return info;
  RealMixtureInfoStruct own;
  // Zeroed first, so texts and numbers that the model leaves alone come out empty or 0.
  std::memset(&own, 0, sizeof own);
  model->information(model, &own);
  for (int i = 0; i < 6; ++i) {
    std::strncpy(info.text[i], own.text[i], sizeof info.text[i] - 1);
    // strncpy adds no terminator when the source fills the space, so the last byte is set by hand
    // and a longer text is cut.
    info.text[i][sizeof info.text[i] - 1] = '\0';
  }
  for (int i = 0; i < 8; ++i) info.number[i] = own.number[i];
  return info;
}

}  // namespace

extern "C" {

KORVELLA_API void* Korvella_RealMixture_createExternalObject_callbackFunctions(
    const char* mediumName, int nc, int flags, const double* xi, int xiType, int modelFlag,
    CallbackFunctions* context) {
  // Declared outside the try block, so it is still alive when a catch handler reports through it.
  // It may end with this call, because each object builds a context of its own and copies the
  // settings from this one.
  SilentContext silent;
  if (!context) context = &silent.context;
  try {
    return createOnContext(mediumName, nc, flags, xi, xiType, modelFlag, context);
  } catch (const std::exception& e) {
    reportException(context, kCreateWithContext, e.what());
  } catch (...) {
    reportException(context, kCreateWithContext, "unknown exception");
  }
  return nullptr;
}

KORVELLA_API void* Korvella_RealMixture_createExternalObject_errorInterface(
    const char* mediumName, int nc, int flags, const double* xi, int xiType, const char* instanceName,
    int modelFlag, TPrintFormatMessageFunction formatMessageFunction,
    TPrintFormatMessageFunction formatErrorFunction, TCustomErrorMessageFunction customMessageFunction,
    void* messageUserData) {
  // Made on the heap because, on success, it outlives this call as the object's context.
  CallbackFunctions* context = CallbackFunctions_construct();
  if (!context) return nullptr;
  context->setCallbackFunctions(context, formatMessageFunction, formatErrorFunction, customMessageFunction,
                                messageUserData);
  // An empty name is replaced by a readable one; a null name leaves the context's name untouched.
  if (instanceName) context->setName(context, *instanceName ? instanceName : "Unnamed instance");
  auto* object = static_cast<RealMixtureCache*>(Korvella_RealMixture_createExternalObject_callbackFunctions(
      mediumName, nc, flags, xi, xiType, modelFlag, context));
  if (!object) {
    // No object took the context over, so it is still owned here and has to be destroyed.
    context->destroy(context);
    return nullptr;
  }
  // The object keeps the host's context itself instead of its copy.
  if (object->ownsCallbackFunctions && object->callbackFunctions)
    object->callbackFunctions->destroy(object->callbackFunctions);
  // Ownership passes to the object at this point, and destroyExternalObject destroys the context
  // later. The copy made during construction had to go first, or its pointer would be lost.
  object->callbackFunctions = context;
  object->ownsCallbackFunctions = 1;
  return object;
}

KORVELLA_API void* Korvella_RealMixture_createExternalObject(const char* mediumName, int nc, int flags,
                                                             const double* xi, int xiType,
                                                             const char* instanceName, int modelFlag) {
  // Has to come before the creation. The variants that take host functions or a context do not
  // make this call themselves.
  Gb_initialize();
  return Korvella_RealMixture_createExternalObject_errorInterface(
      mediumName, nc, flags, xi, xiType, instanceName, modelFlag, nullptr, nullptr, nullptr, nullptr);
}

KORVELLA_API void Korvella_RealMixture_destroyExternalObject(void* object) {
  if (!Korvella_checkObject(object, KORVELLA_OBJECT_REALMIXTURE, kDestroy)) return;
  auto* cache = static_cast<RealMixtureCache*>(object);
  // The context goes now and not with the block, so an object waiting in quarantine holds no host
  // callbacks. Clearing the pointer and the flag keeps the context from being destroyed twice.
  if (cache->ownsCallbackFunctions && cache->callbackFunctions)
    cache->callbackFunctions->destroy(cache->callbackFunctions);
  cache->callbackFunctions = nullptr;
  cache->ownsCallbackFunctions = 0;
  // Gives back the hold taken at creation; the object's model must not be used through it after
  // this.
  Korvella_CModelMap_releaseModel(cache->model);
  // Kept readable for a while so a later call with this pointer is recognised.
  Korvella_quarantineObject(KORVELLA_OBJECT_REALMIXTURE, cache, releaseObjectBlock);
}

KORVELLA_API int Korvella_RealMixture_isMediumValid_getInfo_errorInterface(
    const char* mediumName, int getInfo, int /*xiType*/, double* xi, int* nc, int modelFlag,
    TPrintFormatMessageFunction formatMessageFunction, TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData) {
  SilentContext context;
  // Once the host's functions are set, this context is no longer silent: parse errors reach the
  // host through them.
  CallbackFunctions_setCallbackFunctions(&context.context, formatMessageFunction, formatErrorFunction,
                                         customMessageFunction, messageUserData);
  try {
    // Set before anything can fail, so a caller reading nc after a refusal finds -1 and not an old
    // count.
    if (nc) *nc = -1;
    // The rule needs only the name: its own component count stands for the
    // caller's, so no model (whose key needs a composition) is made.
    ParsedName name(mediumName, &context.context);
    if (!name.ok ||
        !RealMixture_MoistAir_isMediumValid(name.media, name.libraries, name.count, name.count,
                                            &context.context, modelFlag))
      return 0;
    if (nc) *nc = name.count;
    // Moist-air names carry no composition.
    if (getInfo) fill(xi, name.count, -1.0);
    return 1;
  } catch (const std::exception& e) {
    reportException(&context.context, kValidity, e.what());
  } catch (...) {
    reportException(&context.context, kValidity, "unknown exception");
  }
  return 0;
}

KORVELLA_API int Korvella_RealMixture_isMediumValid_getInfo(const char* mediumName, int getInfo,
                                                            int xiType, double* xi, int* nc,
                                                            int modelFlag) {
  Gb_initialize();
  return Korvella_RealMixture_isMediumValid_getInfo_errorInterface(
      mediumName, getInfo, xiType, xi, nc, modelFlag, nullptr, nullptr, nullptr, nullptr);
}

KORVELLA_API int Korvella_RealMixture_isMediumValid(const char* mediumName, int modelFlag) {
  // Only placeholders for the arguments: getInfo is 0, so xi is never written, and the count is
  // dropped.
  double xi[KORVELLA_REALMIXTURE_MAX_COMPONENTS];
  int nc = -1;
  return Korvella_RealMixture_isMediumValid_getInfo(mediumName, 0, -1, xi, &nc, modelFlag);
}

KORVELLA_API double Korvella_RealMixture_getModelProperty(void* object, int id) {
  if (!Korvella_checkObject(object, KORVELLA_OBJECT_REALMIXTURE, kModelProperty)) return -1.0;
  auto* cache = static_cast<RealMixtureCache*>(object);
  const RealMixtureModel* model = cache->model;
  // The ids do not run parallel to the array: 1 and 2 read entries 0 and 1, while 3 and 4 read
  // entries 4 and 5.
  switch (id) {
    case 1:
      return model->modelNumber[0];
    case 2:
      return model->modelNumber[1];
    case 3:
      return model->modelNumber[4];
    case 4:
      return model->modelNumber[5];
    default:
      KORVELLA_FATAL(cache->callbackFunctions, kModelProperty, -2,
                     "Given Korvella identifier for model property doesn't exist!\n");
      return -1.0;
  }
}

KORVELLA_API void Korvella_RealMixture_getComponentProperties_x1x2(int, int, void*, int, double, double,
                                                                   int, const int*, double*) {}

KORVELLA_API void Korvella_RealMixture_getMixtureProperties_x1x2xa(int x1Id, int x2Id, int xaId,
                                                                   const double* xa, void* object,
                                                                   int outputMode, double x1,
                                                                   double x2, int nProps,
                                                                   const int* propIds,
                                                                   double* values) {
  // A negative count is treated as an empty request: the state is still computed, and nothing is
  // written.
  if (nProps < 0) nProps = 0;
  const bool writes = outputMode == 0 && nProps > 0;
  if (!Korvella_checkObject(object, KORVELLA_OBJECT_REALMIXTURE, kMixtureProperties)) {
    // The object cannot supply a context here, so the values are set to -1 without touching it.
    if (writes) fill(values, nProps, -1.0);
    return;
  }
  auto* cache = static_cast<RealMixtureCache*>(object);
  CallbackFunctions* context = cache->callbackFunctions;
  const int instance = cache->mediumPointerID;
  try {
    // Must run before the repeat test, which reads the change flags this call sets. It also stores
    // the new inputs, so each request is compared with the one just before it.
    RealMixture_Base_Cache_compareAndSetInputs(x1Id, x2Id, xaId, xa, outputMode, cache, x1, x2);
    const DataStruct_Inputs& in = cache->inputs;
    // A host asks one state for one value per call: the same inputs again
    // read the answer back, and a failed state is reported once.
    const bool sameComposition = xa ? !in.xaChanged && !cache->answeredWithoutComposition
                                    : cache->answeredWithoutComposition != 0;
    // A call without a composition always marks xa as changed but leaves the stored one in place,
    // hence the separate flag. Take {0.01, 0.99}, then null, then {0.01, 0.99} again: the third
    // call finds no change in xa, yet the flag still tells that the last answer had none, so the
    // state is computed anew.
    const bool repeated = cache->answered && !in.x1IdChanged && !in.x2IdChanged && !in.xaIdChanged &&
                          !in.x1Changed && !in.x2Changed && sameComposition;
    if (!repeated) {
      // Cleared first and set again only after the computation, so an exception in between makes
      // the next identical call compute instead of reading a half-finished answer.
      cache->answered = 0;
      // The model computes from mass fractions: a composition of another
      // type is converted as a creation's is, never read as if it were one.
      const int nc = cache->composition.nc;
      const korvella::input::Reporter where{context, kMixtureProperties, instance, cache->mediumName};
      double given[KORVELLA_REALMIXTURE_MAX_COMPONENTS];
      const bool accepted = compositionOfTypeAccepted(where, xa, nc, xaId, "nothing was computed");
      if (accepted && xaId != KORVELLA_REALMIXTURE_MASS_FRACTIONS) massFractionsOf(cache->model, xa, xaId, nc, given);
      if (accepted) {
        // Mass fractions are passed on as given; the other types go through the converted array,
        // which is filled only when the line above accepted and converted them.
        cache->model->computeState(xaId == KORVELLA_REALMIXTURE_MASS_FRACTIONS ? xa : given, cache, x1, x2);
      } else {
        cache->main.value[KORVELLA_REALMIXTURE_DENSITY] = -1.0;
        cache->main.value[KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY] = -1.0;
      }
      // A refused composition or a failed state counts as answered too: asking again returns the
      // stored -1 without a second message.
      cache->answered = 1;
      cache->answeredWithoutComposition = xa ? 0 : 1;
    }
    // Comes after the computation on purpose: a call that wants no values still updates the state,
    // and a later call with the same inputs can read it.
    if (!writes) return;
    if (!values || !propIds) {
      KORVELLA_ERROR(context, kMixtureProperties, instance,
                     "%d values were asked for without %s; nothing was written.\n", nProps,
                     !values ? "an array for them" : "their property ids");
      return;
    }
    int unknown = 0, unknownId = 0, notComputed = 0, notComputedId = 0;
    for (int i = 0; i < nProps; ++i) {
      // Each output slot gets its value or -1 inside this call; the switch only counts the ids
      // that deserve a message.
      switch (RealMixture_getValueFromCache(outputMode, propIds[i], cache, &values[i])) {
        case KORVELLA_REALMIXTURE_VALUE_UNKNOWN_ID:
          // The post-increment is 0 only for the first hit, so the first id is kept: ids {-5, 2,
          // -7} give a count of 2 and the id -5.
          if (!unknown++) unknownId = propIds[i];
          break;
        case KORVELLA_REALMIXTURE_VALUE_NOT_COMPUTED:
          if (!notComputed++) notComputedId = propIds[i];
          break;
        default:
          break;
      }
    }
    // Such ids stay what they are at every state: said once per object.
    if (unknown && !(cache->unavailableValuesSaid & kUnknownIdSaid)) {
      // The two kinds have separate bits, so reporting one does not silence the other. Later calls
      // still receive -1 for such ids, only without the message.
      cache->unavailableValuesSaid |= kUnknownIdSaid;
      KORVELLA_ERROR(context, kMixtureProperties, instance,
                     "%d requested property id(s) are unknown, the first %d; their values are -1.\n",
                     unknown, unknownId);
    }
    if (notComputed && !(cache->unavailableValuesSaid & kNotComputedSaid)) {
      cache->unavailableValuesSaid |= kNotComputedSaid;
      KORVELLA_ERROR(context, kMixtureProperties, instance,
                     "%d requested value(s) are not computed by this model, the first with id %d; "
                     "they are -1.\n",
                     notComputed, notComputedId);
    }
  } catch (const std::exception& e) {
    // Some slots may already be filled when the exception arrives; all are reset, so the host
    // never gets a mix of values from an interrupted request.
    if (writes) fill(values, nProps, -1.0);
    reportException(context, kMixtureProperties, e.what());
  } catch (...) {
    if (writes) fill(values, nProps, -1.0);
    reportException(context, kMixtureProperties, "unknown exception");
  }
}

KORVELLA_API RealMixtureInfoStruct Korvella_getRealMixtureInformation_pointer(void* object) {
  if (!Korvella_checkObject(object, KORVELLA_OBJECT_REALMIXTURE, kInformation)) {
    RealMixtureInfoStruct info;
    std::memset(&info, 0, sizeof info);
    return info;
  }
  return informationOf(static_cast<RealMixtureCache*>(object));
}

KORVELLA_API RealMixtureInfoStruct Korvella_getRealMixtureInformation_name(const char* mediumName) {
  RealMixtureInfoStruct info;
  std::memset(&info, 0, sizeof info);
  // Outside the try block for the same reason as in the creation: the handlers report through it.
  korvella::StackContext context;
  try {
    ParsedName name(mediumName, context);
    // The moist-air model has no information of its own: a valid name gives
    // the all-zero record without building a model for it.
    if (!name.ok || !RealMixture_MoistAir_isMediumValid(name.media, name.libraries, name.count, name.count,
                                                        context, 1))
      KORVELLA_ERROR(context.get(), kInformationByName, -2, "\"%s\" is not a real-mixture medium.\n",
                     mediumName ? mediumName : "");
  } catch (const std::exception& e) {
    reportException(context, kInformationByName, e.what());
  } catch (...) {
    reportException(context, kInformationByName, "unknown exception");
  }
  return info;
}
}
