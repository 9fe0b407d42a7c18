// The exported NTU functions: object life cycle and the parameter blocks.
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
#include "foundation/message.h"
#include "korvella/ntu.h"
#include "ntu/ntu_cache.h"
#include "ntu/ntu_exchanger.h"
#include "ntu/ntu_model.h"

namespace {

// These names are handed to the message macros and to NTU_checkedObject as the function a message
// comes from. The correlation blocks have two each: kAlpha and kDp go with refused parameters,
// kAlphaEntry and kDpEntry with the check of the object pointer.
constexpr const char* kCreate = "Korvella_NTU_createExternalObject_errorInterface";
constexpr const char* kDestroy = "Korvella_NTU_destroyExternalObject";
constexpr const char* kGeometry = "Korvella_NTU_initializeGeometry";
constexpr const char* kAlpha = "initializeHeatTransferCorrelations";
constexpr const char* kDp = "initializeFluidPressureDropCorrelation";
constexpr const char* kAlphaEntry = "Korvella_NTU_initializeAlphaCorrelations";
constexpr const char* kDpEntry = "Korvella_NTU_initializePressureDropCorrelations";

// A null text counts as length 0, so describe can take absent names without a check of its own.
int lengthOf(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// Gathers the flat argument lists of the C interface into one description with index 0 or 1 per
// side. The names and fraction arrays are borrowed, not copied: the description may be used only
// while the caller's arguments are alive, which is why create copies the medium names into the
// cache.
NTU_MediumPairDescription describe(const char* fluidType0, const char* mediumName0, int flags0, const double* xi0,
                                   int nc0, int condensingIndex0, int gasFlags0, const char* fluidType1,
                                   const char* mediumName1, int flags1, const double* xi1, int nc1,
                                   int condensingIndex1, int gasFlags1) {
  NTU_MediumPairDescription d;
  d.fluidType[0] = fluidType0;
  d.fluidType[1] = fluidType1;
  d.fluidTypeLength[0] = lengthOf(fluidType0);
  d.fluidTypeLength[1] = lengthOf(fluidType1);
  d.fluidTypeId[0] = d.fluidTypeId[1] = NTU_FLUID_UNSET;
  d.mediumName[0] = mediumName0;
  d.mediumName[1] = mediumName1;
  d.mediumNameLength[0] = lengthOf(mediumName0);
  d.mediumNameLength[1] = lengthOf(mediumName1);
  d.flags[0] = flags0;
  d.flags[1] = flags1;
  d.xi[0] = xi0;
  d.xi[1] = xi1;
  d.nc[0] = nc0;
  d.nc[1] = nc1;
  d.condensingIndex[0] = condensingIndex0;
  d.condensingIndex[1] = condensingIndex1;
  d.gasFlags[0] = gasFlags0;
  d.gasFlags[1] = gasFlags1;
  return d;
}

// The last stop for exceptions at the C boundary. The computing functions pass a null context when
// the exception came before the object was known.
void reportException(CallbackFunctions* context, const char* functionName, const char* what) {
  KORVELLA_ERROR(context, functionName, -2, "Stopped by an internal error: %s\n", what);
}

// The compositions of both sides before any model or medium object is made.
bool compositionsAccepted(const NTU_MediumPairDescription* d, CallbackFunctions* context) {
  // A side is tested only if it has a fraction array, at least two components and a count that
  // countFitsName accepts; other sides pass through here unjudged. The last fraction is not read:
  // with nc = 3 two values are checked. The first refused side ends the loop.
  for (int side = 0; side < 2; ++side)
    if (d->xi[side] && d->nc[side] >= 2 && korvella::input::countFitsName(d->mediumName[side], d->nc[side]) &&
        !korvella::input::checkLeadingFractions({context, kCreate, -2, d->mediumName[side]}, d->xi[side],
                                                d->nc[side] - 1))
      return false;
  return true;
}

// Builds an object in the order composition, target type, model, cache, so that cheap refusals
// come before a model is requested. A null return means that one of these steps failed; the entry
// function passes it on to its caller.
NTU_Cache* create(NTU_MediumPairDescription* d, int calculationInputType, CallbackFunctions* context) {
  if (!compositionsAccepted(d, context)) return nullptr;
  if (calculationInputType < NTU_Given_QDot || calculationInputType > NTU_Given_GeometryAndAlpha) {
    KORVELLA_FATAL(context, kCreate, -2, "\nGive calculationInputType (=%i) is invalid!!!\n", calculationInputType);
    return nullptr;
  }
  // The model is requested before lock_ntu is taken here; the lock is then held either for the
  // failure message or for building the cache.
  NTU_Model* model = NTU_getModel(d, context->cacheInstanceName, context);
  if (!model) {
    korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_ntu);
    KORVELLA_FATAL(context, kCreate, -2, "\n The NTU model cannot be created!\n");
    return nullptr;
  }
  // One lock spans reading the object ID, building the cache and advancing the ID. If the ID were
  // read and advanced under separate locks, two threads creating objects at once could get the
  // same number.
  korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_ntu);
  NTU_Cache* cache = NTU_constructCache(d, calculationInputType, get_ntuPointer_ID(), model, context);
  // The ID advances even when the cache could not be built, so a failed attempt uses up its
  // number.
  inc_ntuPointer_ID();
  // The cache keeps its own copy of the names because the description only borrows them. snprintf
  // cuts a name that is too long for the buffer and still terminates it; a missing name becomes an
  // empty one. The test of cache in the loop condition covers a failed construction.
  for (int side = 0; cache && side < 2; ++side)
    std::snprintf(cache->mediumName[side], sizeof cache->mediumName[side], "%s",
                  d->mediumName[side] ? d->mediumName[side] : "");
  return cache;
}

// Up to ten parameters of one side of a correlation block; false (with the
// message) when the count is too large or a parameter is refused.
bool tooManyParameters(NTU_Cache* cache, const char* functionName, const char* what, int n) {
  // True means refused. Only the upper limit is tested here; a negative or otherwise unsuitable
  // count passes and is caught by the exact comparison in setAlphaSide or setDpSide.
  if (n <= NTU_MAX_PARAMETERS) return false;
  KORVELLA_FATAL(cache->context, functionName, -2, "\n Given number of %s-parameters (=%i) cannot be greater than %i!\n",
                 what, n, NTU_MAX_PARAMETERS);
  return true;
}

// Checks one side and stores it. A wrong type or count clears the side, and type and
// numberOfParameters are written last, after all four values have passed. The entry function
// resets the whole block first and turns the two results into the block's count.
bool setAlphaSide(NTU_Cache* cache, int side, int type, int n, const double* parameters) {
  auto& block = cache->alpha;
  auto clearSide = [&] {
    block.type[side] = 0;
    block.numberOfParameters[side] = 0;
    for (double& v : block.parameters[side]) v = 0.0;
  };
  if (tooManyParameters(cache, kAlpha, "alpha", n)) return false;
  if (type != 1) {
    clearSide();
    KORVELLA_FATAL(cache->context, kAlpha, -2, "\n Given type of alpha-correlation (=%i) is not implemented yet!\n",
                   type);
    return false;
  }
  if (n != 4 || !parameters) {
    clearSide();
    KORVELLA_FATAL(cache->context, kAlpha, -2,
                   "\n Given number of parameters (=%i) for alpha-correlation must be %i!\n", n, 4);
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    // The negated comparison is deliberate in effect: NaN >= 0.0 is false, so NaN is refused
    // together with negative values, which a plain test for < 0.0 would let through.
    if (!(parameters[i] >= 0.0)) {
      KORVELLA_FATAL(cache->context, kAlpha, -2, "\n Given alpha (=%e) must be zero or greater than zero!\n",
                     parameters[i]);
      return false;
    }
    block.parameters[side][i] = parameters[i];
  }
  block.type[side] = 1;
  block.numberOfParameters[side] = 4;
  return true;
}

// Works like setAlphaSide for the nine pressure-drop parameters, with two flags derived from the
// values. These flags and the parameters must change together, so every path that clears or stores
// the side sets both.
bool setDpSide(NTU_Cache* cache, int side, int type, int n, const double* parameters) {
  auto& block = cache->dpBlock;
  auto clearSide = [&] {
    block.type[side] = 0;
    block.numberOfParameters[side] = 0;
    block.hasCoefficients[side] = 0;
    // A cleared side has 0.0 as its first parameter, so this flag has to be 1 to agree with it.
    block.zeroFirstParameter[side] = 1;
    for (double& v : block.parameters[side]) v = 0.0;
  };
  if (tooManyParameters(cache, kDp, "dp", n)) return false;
  if (type != 1) {
    clearSide();
    KORVELLA_FATAL(cache->context, kDp, -2, "\n Given type of dp-correlation (=%i) is not implemented yet!\n", type);
    return false;
  }
  if (n != 9 || !parameters) {
    clearSide();
    KORVELLA_FATAL(cache->context, kDp, -2, "\n Given number of parameters (=%i) for dp-correlation must be %i!\n",
                   n, 9);
    return false;
  }
  // All nine values are checked before the first is stored, so a refused list does not leave a
  // mixture of old and new parameters. NaN fails the comparison too.
  for (int i = 0; i < 9; ++i) {
    if (!(parameters[i] >= 0.0)) {
      KORVELLA_FATAL(cache->context, kDp, -2, "\n All dp-related parameters must be zero or greater than zero!\n");
      return false;
    }
  }
  // Only the values at indices 2, 4, 6 and 8 count as coefficients here. One that is not zero is
  // enough.
  const bool coefficients = parameters[2] != 0.0 || parameters[4] != 0.0 || parameters[6] != 0.0 || parameters[8] != 0.0;
  // A first parameter without coefficients would mean a constant pressure drop, which is refused.
  // For example 0.5 followed by eight zeros stops here, while 0.5 with 1.0 at index 2 goes on.
  if (parameters[0] != 0.0 && !coefficients) {
    KORVELLA_FATAL(cache->context, kDp, -2, "\n A user-defined constant dp is not implemented yet!!!\n");
    return false;
  }
  for (int i = 0; i < 9; ++i) block.parameters[side][i] = parameters[i];
  // The two flags are opposites and both follow the first parameter. With 0.5 first and 1.0 at
  // index 2 they become 0 and 1; with 0.0 first and the same 1.0 they become 1 and 0, even though
  // a coefficient is present. When hasCoefficients is 1, the test above has already made sure that
  // there is one.
  block.zeroFirstParameter[side] = parameters[0] == 0.0 ? 1 : 0;
  block.hasCoefficients[side] = parameters[0] != 0.0 ? 1 : 0;
  block.type[side] = 1;
  block.numberOfParameters[side] = 9;
  return true;
}

}  // namespace

extern "C" {

// Creates an object with the caller's own message functions. Exceptions must not leave a function
// with C linkage, so both handlers turn them into a message and the result stays null. The
// returned pointer belongs to the caller, who hands it to Korvella_NTU_destroyExternalObject.
KORVELLA_API void* Korvella_NTU_createExternalObject_errorInterface(
    const char* fluidType0, const char* mediumName0, int flags0, const double* xi0, int nc0, int condensingIndex0,
    int gasFlags0, const char* fluidType1, const char* mediumName1, int flags1, const double* xi1, int nc1,
    int condensingIndex1, int gasFlags1, int calculationInputType, const char* instanceName,
    TPrintFormatMessageFunction formatMessageFunction, TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  // The callbacks and the name are set before create runs, so that refusals during creation
  // already reach the caller's functions.
  CallbackFunctions_setCallbackFunctions(&context, formatMessageFunction, formatErrorFunction, customMessageFunction,
                                         messageUserData);
  if (instanceName) CallbackFunctions_setName(&context, *instanceName ? instanceName : "Unnamed instance");
  NTU_Cache* cache = nullptr;
  try {
    NTU_MediumPairDescription d = describe(fluidType0, mediumName0, flags0, xi0, nc0, condensingIndex0, gasFlags0,
                                           fluidType1, mediumName1, flags1, xi1, nc1, condensingIndex1, gasFlags1);
    cache = create(&d, calculationInputType, &context);
  } catch (const std::exception& e) {
    reportException(&context, kCreate, e.what());
  } catch (...) {
    reportException(&context, kCreate, "unknown exception");
  }
  // Both handlers fall through to this line, so the local context is cleared after success,
  // refusal and exception alike.
  CallbackFunctions_clear(&context);
  return cache;
}

// The variant without message functions: it runs Gb_initialize first and then forwards its
// arguments with null for the three callbacks and their user data.
KORVELLA_API void* Korvella_NTU_createExternalObject(const char* fluidType0, const char* mediumName0, int flags0,
                                                     const double* xi0, int nc0, int condensingIndex0, int gasFlags0,
                                                     const char* fluidType1, const char* mediumName1, int flags1,
                                                     const double* xi1, int nc1, int condensingIndex1, int gasFlags1,
                                                     int calculationInputType, const char* instanceName) {
  Gb_initialize();
  return Korvella_NTU_createExternalObject_errorInterface(
      fluidType0, mediumName0, flags0, xi0, nc0, condensingIndex0, gasFlags0, fluidType1, mediumName1, flags1, xi1,
      nc1, condensingIndex1, gasFlags1, calculationInputType, instanceName, nullptr, nullptr, nullptr, nullptr);
}

// The pointer goes through NTU_checkedObject first, and a null answer makes the call do nothing.
// The function has no result to report a failure with, so exceptions end here silently instead of
// crossing into C code.
KORVELLA_API void Korvella_NTU_destroyExternalObject(void* object) {
  try {
    NTU_Cache* cache = NTU_checkedObject(object, kDestroy);
    if (cache) NTU_destructCache(cache);
  } catch (...) {
  }
}

// Answers 1 or 0 without going through create, so the caller has no object to destroy afterwards.
// The target type is tested first because it needs no context; an exception counts as not valid.
KORVELLA_API int Korvella_NTU_isValid(const char* fluidType0, const char* mediumName0, int flags0, const double* xi0,
                                      int nc0, int condensingIndex0, int gasFlags0, const char* fluidType1,
                                      const char* mediumName1, int flags1, const double* xi1, int nc1,
                                      int condensingIndex1, int gasFlags1, int calculationInputType) {
  try {
    if (calculationInputType < NTU_Given_QDot || calculationInputType > NTU_Given_GeometryAndAlpha) return 0;
    NTU_MediumPairDescription d = describe(fluidType0, mediumName0, flags0, xi0, nc0, condensingIndex0, gasFlags0,
                                           fluidType1, mediumName1, flags1, xi1, nc1, condensingIndex1, gasFlags1);
    CallbackFunctions context;
    CallbackFunctions_initialize(&context);
    const bool valid = NTU_checkMediumPair(&d, &context, false);
    CallbackFunctions_clear(&context);
    return valid ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Replaces the geometry block. Success returns the new count. A null object, a wrong parameter
// count up to the limit or an exception returns -1; a count above the limit, an unknown type or a
// refused value returns 0. The count above the limit is refused before the reset, so the block
// then stays as it was.
KORVELLA_API int Korvella_NTU_initializeGeometry(int geometryType, int numberOfParameters, const double* parameters,
                                                 void* object) {
  try {
    NTU_Cache* cache = NTU_checkedObject(object, kGeometry);
    if (!cache) return -1;
    if (numberOfParameters > NTU_MAX_PARAMETERS) {
      KORVELLA_FATAL(cache->context, kGeometry, -2,
                     "\n Given number of geometry-parameters (=%i) cannot be greater than %i!\n", numberOfParameters,
                     NTU_MAX_PARAMETERS);
      return 0;
    }
    // The count is read before the reset so that it survives whatever the reset does to the block.
    // With 2 remembered, a successful call stores and returns 3.
    const int remembered = cache->geometry.count;
    NTU_Cache_resetValues_geometry(cache);
    if (geometryType != 1) {
      KORVELLA_FATAL(cache->context, kGeometry, -2, "\n Given type of geometry (=%i) is not implemented yet!\n",
                     geometryType);
      return 0;
    }
    if (numberOfParameters != 4 || !parameters) {
      KORVELLA_FATAL(cache->context, kGeometry, -2, "\n Given number of parameters (=%i) for geometry must be %i!\n",
                     numberOfParameters, 4);
      cache->geometry.count = -1;
      return -1;
    }
    for (int i = 0; i < 4; ++i) {
      // Written as a negated comparison so that NaN is refused as well as negative values.
      if (!(parameters[i] >= 0.0)) {
        KORVELLA_FATAL(cache->context, kGeometry, -2,
                       "\n Given geometry-parameter (=%e) must be zero or greater than zero!\n", parameters[i]);
        return 0;
      }
      cache->geometry.parameters[i] = parameters[i];
    }
    cache->geometry.type = 1;
    cache->geometry.numberOfParameters = 4;
    cache->geometryPair[0] = parameters[0];
    cache->geometryPair[1] = parameters[1];
    // The area is the product of the first two parameters, for example 2.0 * 0.5 = 1.0, and is
    // kept both in the block and in the cache itself. The two copies must be changed together.
    cache->geometry.area = cache->area = parameters[0] * parameters[1];
    cache->geometry.count = remembered + 1;
    return cache->geometry.count;
  } catch (...) {
    return -1;
  }
}

// Replaces the alpha block of both sides. The result is the remembered count plus one if both
// sides were accepted, else -1, which is also the answer for a null object or an exception.
KORVELLA_API int Korvella_NTU_initializeAlphaCorrelations(int type0, int numberOfParameters0,
                                                          const double* parameters0, int type1,
                                                          int numberOfParameters1, const double* parameters1,
                                                          void* object) {
  try {
    NTU_Cache* cache = NTU_checkedObject(object, kAlphaEntry);
    if (!cache) return -1;
    const int remembered = cache->alpha.count;
    NTU_Cache_resetValues_alpha(cache);
    // Each side is evaluated in its own statement. Joined by && in one expression, a refused side
    // 0 would keep side 1 from being checked and reported.
    const bool side0 = setAlphaSide(cache, 0, type0, numberOfParameters0, parameters0);
    const bool side1 = setAlphaSide(cache, 1, type1, numberOfParameters1, parameters1);
    cache->alpha.count = side0 && side1 ? remembered + 1 : -1;
    return cache->alpha.count;
  } catch (...) {
    return -1;
  }
}

// The same sequence as for the alpha block: remember the count, reset, set both sides, then store
// the count plus one or -1. One refused side is enough for -1, even if the other side was stored.
KORVELLA_API int Korvella_NTU_initializePressureDropCorrelations(int type0, int numberOfParameters0,
                                                                 const double* parameters0, int type1,
                                                                 int numberOfParameters1,
                                                                 const double* parameters1, void* object) {
  try {
    NTU_Cache* cache = NTU_checkedObject(object, kDpEntry);
    if (!cache) return -1;
    const int remembered = cache->dpBlock.count;
    NTU_Cache_resetValues_dp(cache);
    // As with alpha, both sides are set before their results are combined, so each one gets its
    // own message.
    const bool side0 = setDpSide(cache, 0, type0, numberOfParameters0, parameters0);
    const bool side1 = setDpSide(cache, 1, type1, numberOfParameters1, parameters1);
    cache->dpBlock.count = side0 && side1 ? remembered + 1 : -1;
    return cache->dpBlock.count;
  } catch (...) {
    return -1;
  }
}

}  // extern "C"

// ---- Computing functions ------------------------------------------------------------------

namespace {

constexpr const char* kCalculate = "calculateNTU";
constexpr const char* kMainOutputs = "Korvella_NTU_computeMainOutputs";
constexpr const char* kProfiles = "Korvella_NTU_getInfo_ProfileArraysAndPinchPoint";
// Going outside these two limits only produces a message. What stops a profile call is fewer than
// one point or fewer than two per zone: 10 points are reported as too few, yet still give profiles
// for 3 zones (6 needed) but not for 6 zones (12 needed).
constexpr int kMinProfilePoints = 20;
constexpr int kMaxProfilePoints = 200;

// NaN differs from everything, so a NaN target is never taken for the stored one.
bool differs(double a, double b) { return !(a == b); }

// Gives the names for messages. The default branch serves NTU_Given_GeometryAndAlpha and would
// also name an out-of-range value that way.
const char* typeName(int type) {
  switch (type) {
    case NTU_Given_QDot:
      return "NTU_Given_QDot";
    case NTU_Given_PinchPointDeltaT:
      return "NTU_Given_PinchPointDeltaT";
    case NTU_Given_UA:
      return "NTU_Given_UA";
    default:
      return "NTU_Given_GeometryAndAlpha";
  }
}

// The parameter blocks a target type must not have been given.
void checkBlocksUnused(NTU_Cache* c) {
  // Reports without returning a verdict, so calculateNTU goes on with the target. The first block
  // found with a positive count is the one reported; counts of 0 and -1 are passed over.
  const char* name = typeName(c->calculationInputType);
  if (c->geometry.count > 0)
    KORVELLA_FATAL(c->context, kCalculate, -2,
                   "\n Geometry is initialized %i time(s), which is not allowed for calculationInputType=%s!\n",
                   c->geometry.count, name);
  else if (c->alpha.count > 0)
    KORVELLA_FATAL(c->context, kCalculate, -2,
                   "\n Alpha-correlations are initialized %i time(s), which is not allowed for calculationInputType=%s!\n",
                   c->alpha.count, name);
  else if (c->dpBlock.count > 0)
    KORVELLA_FATAL(c->context, kCalculate, -2,
                   "\n dp-correlations are initialized %i time(s), which is not allowed for calculationInputType=%s!\n",
                   c->dpBlock.count, name);
}

// An unused target has to be exactly NTU_NOT_GIVEN. Any other value is reported, but it does not
// end the calculation here.
void checkUnusedTarget(NTU_Cache* c, const char* what, double value) {
  if (differs(value, NTU_NOT_GIVEN))
    KORVELLA_FATAL(c->context, kCalculate, -2, "\n Given value of %s (=%e) must be %e, when: !\ncalculationInputType=%s!\n",
                   what, value, NTU_NOT_GIVEN, typeName(c->calculationInputType));
}

// A refused call leaves no result, and the next call computes afresh.
void refuse(NTU_Cache* c) {
  c->resultValid = 0;
  // calculateNTU compares this field with the arrangement of the new call. Since -1 stands for
  // neither counter nor parallel flow, the comparison fails and the unchanged inlet values of a
  // refused call cannot pass for a finished result.
  c->flowArrangement = -1;
}

// Common path of both computing functions: check the inputs, take over the target, compare the
// inlets with the stored ones and run computeNTUs only if something changed. Results stay in the
// cache, and callers must look at resultValid before reading them. recalculationState tells what
// changed: 0 nothing, 1 the target alone, 2 the inlets or the flow arrangement.
void calculateNTU(const double* xi0, const double* xi1, NTU_Cache* c, double pIn0, double hIn0, double mDot0,
                  double pIn1, double hIn1, double mDot1, double QDot, double dT_pp, double UA) {
  c->recalculationState = 0;
  // All nine numbers must be finite, including targets the chosen type does not use. NTU_NOT_GIVEN
  // is an ordinary finite number and passes. The check comes first because NaN would slip through
  // the later tests for < 0.0.
  const double inputs[9] = {pIn0, hIn0, mDot0, pIn1, hIn1, mDot1, QDot, dT_pp, UA};
  for (double v : inputs)
    if (!std::isfinite(v)) {
      KORVELLA_ERROR(c->context, kCalculate, c->instanceId,
                     "\n The inputs must be finite numbers (pIn_0=%e, hIn_0=%e, mDot_0=%e, pIn_1=%e, hIn_1=%e, "
                     "mDot_1=%e, QDot=%e, dT_pp=%e, UA=%e)!\n",
                     pIn0, hIn0, mDot0, pIn1, hIn1, mDot1, QDot, dT_pp, UA);
      return refuse(c);
    }
  const double* xi[2] = {xi0, xi1};
  const double pIn[2] = {pIn0, pIn1};
  // Each side is checked with a reporter that carries its own medium name, so a message can be
  // matched to the side. Pressure comes before composition, and the first refusal ends the call.
  for (int s = 0; s < 2; ++s) {
    const korvella::input::Reporter where{c->context, kCalculate, c->instanceId, c->mediumName[s]};
    if (!korvella::input::checkValue(where, korvella::input::Quantity::pressure, pIn[s], s ? "inlet pressure pIn_1" : "inlet pressure pIn_0") ||
        !korvella::input::checkLeadingFractions(where, xi[s], c->nc[s] - 1))
      return refuse(c);
  }
  // Each active target type checks that the other inputs are unused, refuses a negative target and
  // stores a changed one. The stored value is what later calls are compared with, so it has to be
  // updated together with recalculationState.
  switch (c->calculationInputType) {
    case NTU_Given_QDot:
      checkBlocksUnused(c);
      checkUnusedTarget(c, "PinchPointDeltaT", dT_pp);
      checkUnusedTarget(c, "UA", UA);
      if (QDot < 0.0) {
        KORVELLA_FATAL(c->context, kCalculate, -2,
                       "\n Given value of QDot (=%e) cannot be negative, when: calculationInputType=NTU_Given_QDot!\n",
                       QDot);
        return refuse(c);
      }
      if (differs(QDot, c->QDot)) {
        c->QDot = QDot;
        c->recalculationState = 1;
      }
      break;
    case NTU_Given_PinchPointDeltaT:
      checkBlocksUnused(c);
      checkUnusedTarget(c, "UA", UA);
      if (dT_pp < 0.0) {
        KORVELLA_FATAL(c->context, kCalculate, -2,
                       "\n Given value of dT_pp (=%e) cannot be negative, when: "
                       "calculationInputType=NTU_Given_PinchPointDeltaT!\n",
                       dT_pp);
        return refuse(c);
      }
      // The value as given is kept beside the one used for computing, because the latter may be
      // raised.
      c->dT_ppGiven = dT_pp;
      if (differs(dT_pp, c->dT_pp)) {
        // Targets below NTU_REQUIRED_PINCH are raised to it: 0.0 is computed as 0.001, while 5.0
        // stays 5.0.
        c->dT_pp = std::max(dT_pp, NTU_REQUIRED_PINCH);
        c->recalculationState = 1;
      }
      break;
    case NTU_Given_UA:
      checkBlocksUnused(c);
      checkUnusedTarget(c, "PinchPointDeltaT", dT_pp);
      if (UA < 0.0) {
        KORVELLA_FATAL(c->context, kCalculate, -2,
                       "\n Given value of UA_HX (=%e) cannot be negative, when: calculationInputType=NTU_Given_UA!\n",
                       UA);
        return refuse(c);
      }
      if (differs(UA, c->UA)) {
        c->UA = UA;
        c->recalculationState = 1;
      }
      break;
    case NTU_Given_GeometryAndAlpha:
      // Not active: the messages say what it would need, and there is no result.
      KORVELLA_FATAL(c->context, kCalculate, -2,
                     "\n Calculation type 'NTU_Given_GeometryAndAlpha' has not been activated yet!!!\n");
      if (c->geometry.count == 0)
        KORVELLA_FATAL(c->context, kCalculate, -2,
                       "\n Geometry must be initialized at least once, when: "
                       "calculationInputType=NTU_Given_GeometryAndAlpha!\n");
      else if (c->alpha.count == 0)
        KORVELLA_FATAL(c->context, kCalculate, -2,
                       "\n Alpha-correlations must be initialized at least once, when: "
                       "calculationInputType=NTU_Given_GeometryAndAlpha!\n");
      // A pressure-drop block that was not initialized is not an error, unlike geometry and alpha;
      // it is put into its reset state instead.
      if (c->dpBlock.count == 0) NTU_Cache_resetValues_dp(c);
      checkUnusedTarget(c, "PinchPointDeltaT", dT_pp);
      checkUnusedTarget(c, "UA", UA);
      return refuse(c);
    default:
      KORVELLA_FATAL(c->context, kCalculate, -2, "\n Given calculationInputType (=%i) is invalid!\n",
                     c->calculationInputType);
      return refuse(c);
  }
  // The signs of the mass flows choose the arrangement: 0.2 and -0.1 give counter flow, 0.2 and
  // 0.1 parallel flow. A zero flow makes the product zero and so counts as parallel flow. This has
  // to use the raw values, as the next step drops the signs.
  const int arrangement = mDot0 * mDot1 < 0.0 ? NTU_COUNTER_FLOW : NTU_PARALLEL_FLOW;
  // From here on only magnitudes are used, with a floor of 1e-5 so that no stream has zero flow:
  // 0.0 becomes 1e-5 and -0.1 becomes 0.1.
  const double mDot[2] = {std::max(std::fabs(mDot0), 1e-5), std::max(std::fabs(mDot1), 1e-5)};
  const double p[2] = {pIn0, pIn1};
  const double h[2] = {hIn0, hIn1};
  // The comparison is exact, without a tolerance, so the smallest change of an inlet value leads
  // to a new computation. Reversing both flows changes neither the arrangement nor the magnitudes
  // and counts as the same input. Compositions are compared only for sides with two or more
  // components.
  bool same = arrangement == c->flowArrangement;
  for (int s = 0; s < 2 && same; ++s)
    same = mDot[s] == c->inputMDot[s] && h[s] == c->inputH[s] && p[s] == c->inputP[s] &&
           (c->nc[s] < 2 || Gb_inputsAreEqual_xi(c->inputXi[s], xi[s], c->nc[s]));
  // With the same inlets and the same target the stored result is left as it is. With a new target
  // alone, computeNTUs runs with state 1.
  if (same) {
    if (c->recalculationState != 0) computeNTUs(c);
    return;
  }
  // Stores exactly what the comparison above reads next time. The flows are stored after the floor
  // was applied, since they are compared in that form.
  for (int s = 0; s < 2; ++s) {
    c->inputP[s] = p[s];
    c->inputH[s] = h[s];
    c->inputMDot[s] = mDot[s];
    // Only nc - 1 fractions are read from the caller; the remaining places become 0.0. With nc =
    // 3, places 0 and 1 are copied. For a single component nothing is read, so its array may be
    // null at this point.
    for (int k = 0; k < NTU_MAX_FRACTIONS; ++k) c->inputXi[s][k] = k < c->nc[s] - 1 ? xi[s][k] : 0.0;
  }
  c->flowArrangement = arrangement;
  // Overwrites a 1 set by a changed target: new inlets take precedence over a new target.
  c->recalculationState = 2;
  computeNTUs(c);
}

// A null array or a count of zero or less writes nothing, so callers need no test for
// single-component sides or absent outputs.
void fill(double* values, int count, double value) {
  for (int i = 0; values && i < count; ++i) values[i] = value;
}

// Makes each scalar output optional: the caller may pass null for results it does not want.
void set(double* out, double value) {
  if (out) *out = value;
}

}  // namespace

extern "C" {

// Runs or reuses the calculation and copies the result from the cache to the caller's outputs,
// side by side. Each failure path goes through failAll, so the outputs do not keep values from an
// earlier call.
KORVELLA_API void Korvella_NTU_computeMainOutputs(
    const double* xi0, const double* xi1, void* object, double pIn0, double hIn0, double mDot0, double pIn1,
    double hIn1, double mDot1, double QDot, double dT_pp, double UA, double* pOut0, double* hOut0, double* xiOut0,
    double* TOut0, double* mDotCondensate0, double* TIn0, double* mDotCondensateInlet0, double* dp0, double* dh0,
    double* dT0, double* pOut1, double* hOut1, double* xiOut1, double* TOut1, double* mDotCondensate1, double* TIn1,
    double* mDotCondensateInlet1, double* dp1, double* dh1, double* dT1, double* QDot_out, double* dT_pp_out,
    double* UA_out, int nZoneArray, double* QDotZone, double* UAZone, double* nZones_out,
    double* localPathCount0_out, double* localPathCount1_out, double* callCount_out) {
  // One row per side, in the same order as the values array filled further down; a change in one
  // needs the same change in the other. The tenth entry is null, which set ignores.
  double* scalars[2][10] = {
      {pOut0, hOut0, TOut0, mDotCondensate0, TIn0, mDotCondensateInlet0, dp0, dh0, dT0, nullptr},
      {pOut1, hOut1, TOut1, mDotCondensate1, TIn1, mDotCondensateInlet1, dp1, dh1, dT1, nullptr}};
  double* xiOut[2] = {xiOut0, xiOut1};
  // Declared outside the try block so that failAll and the handlers can tell whether the object
  // was already known.
  NTU_Cache* c = nullptr;
  // The length of the composition outputs is known only from the object, so they are filled only
  // when there is one.
  auto failAll = [&](bool writeCompositions) {
    for (auto& side : scalars)
      for (double* out : side) set(out, -1.0);
    for (int s = 0; s < 2; ++s)
      if (writeCompositions && c) fill(xiOut[s], c->nc[s] - 1, -1.0);
    set(QDot_out, -1.0);
    set(dT_pp_out, -1.0);
    set(UA_out, -1.0);
    fill(QDotZone, nZoneArray, NTU_NOT_GIVEN);
    fill(UAZone, nZoneArray, NTU_NOT_GIVEN);
    set(nZones_out, -1.0);
    set(localPathCount0_out, -1.0);
    set(localPathCount1_out, -1.0);
    set(callCount_out, c ? c->computationCount : -1.0);
  };
  try {
    c = NTU_checkedObject(object, kMainOutputs);
    // No object (NULL, destroyed or foreign) answers like any failure: -1 in
    // every result, as the header promises; -1e10 marks only unused inputs.
    if (!c) return failAll(false);
    calculateNTU(xi0, xi1, c, pIn0, hIn0, mDot0, pIn1, hIn1, mDot1, QDot, dT_pp, UA);
    if (!c->resultValid) return failAll(true);
    // The results for the whole exchanger are read from the one record that iHX_Solution points
    // to; this index is used only after resultValid was tested.
    const NTU_HeatExchangerRecord& S = c->hx[c->iHX_Solution];
    const double hIn[2] = {hIn0, hIn1};
    for (int s = 0; s < 2; ++s) {
      // Condensate is reported for one side at most; the other side gets 0.0.
      const double condensate = c->condensateSide == s ? c->mDotCondensate : 0.0;
      // Index 0 of the cache's port values is the inlet and 1 the outlet. Differences are outlet
      // minus inlet, so the side that gives off heat shows a negative dh: 250000 at the outlet and
      // 300000 at the inlet give -50000. The inlet enthalpy here is the caller's argument.
      const double values[9] = {c->pIO[s][1], c->hIO[s][1], c->TIO[s][1], condensate, c->TIO[s][0], condensate,
                                c->dp[s], c->hIO[s][1] - hIn[s], c->TIO[s][1] - c->TIO[s][0]};
      for (int k = 0; k < 9; ++k) set(scalars[s][k], values[k]);
      for (int k = 0; xiOut[s] && k < c->nc[s] - 1; ++k) xiOut[s][k] = c->xi[s][1][k];
    }
    set(QDot_out, S.QDot_HX);
    set(dT_pp_out, S.dT_pp_HX);
    set(UA_out, c->HeatTransferIsPossible == 0 && c->calculationInputType == NTU_Given_UA ? c->UA : S.UA_HX);
    // Zone values are delivered only for arrays of exactly NTU_MAX_ZONES entries, which lets the
    // loop run without a further bounds check. Another length gets the marker NTU_NOT_GIVEN in
    // each entry.
    if (nZoneArray == NTU_MAX_ZONES) {
      for (int i = 0; i < NTU_MAX_ZONES; ++i) {
        // Places beyond the zones in use are written as 0.0, and so are all of them when no heat
        // transfer is possible, so the entries of the record that are not in use do not reach the
        // caller.
        const bool used = c->HeatTransferIsPossible && i < S.nZones;
        if (QDotZone) QDotZone[i] = used ? S.QDot_zone[i] : 0.0;
        if (UAZone) UAZone[i] = used ? S.UA_zone[i] : 0.0;
      }
    } else {
      fill(QDotZone, nZoneArray, NTU_NOT_GIVEN);
      fill(UAZone, nZoneArray, NTU_NOT_GIVEN);
    }
    set(nZones_out, S.nZones);
    set(localPathCount0_out, S.localPathCount[0]);
    set(localPathCount1_out, S.localPathCount[1]);
    set(callCount_out, c->computationCount);
  } catch (const std::exception& e) {
    reportException(c ? c->context : nullptr, kMainOutputs, e.what());
    failAll(true);
  } catch (...) {
    failAll(true);
  }
}

// Takes the same inputs as Korvella_NTU_computeMainOutputs and calls calculateNTU itself, so it
// does not depend on a call made before. If the inputs match the stored ones, the profiles are
// drawn from the result already in the cache.
KORVELLA_API void Korvella_NTU_getInfo_ProfileArraysAndPinchPoint(
    const double* xi0, const double* xi1, void* object, int numberOfPoints_ProfileArrays, double pIn0, double hIn0,
    double mDot0, double pIn1, double hIn1, double mDot1, double QDot, double dT_pp, double UA, double* x,
    double* QDotArray, double* QDotFraction, double* T0, double* h0, double* p0, double* T1, double* h1, double* p1,
    double* dT, double* xPinch, double* THotPinch, double* TColdPinch, double* dTPinch) {
  const int n = numberOfPoints_ProfileArrays;
  double* arrays[10] = {x, QDotArray, QDotFraction, T0, h0, p0, T1, h1, p1, dT};
  // Overwrites all arrays and the four pinch values with -1; fill and set skip those that are
  // null, so this also works when an array is missing.
  auto failAll = [&] {
    for (double* a : arrays) fill(a, n, -1.0);
    for (double* out : {xPinch, THotPinch, TColdPinch, dTPinch}) set(out, -1.0);
  };
  NTU_Cache* c = nullptr;
  try {
    c = NTU_checkedObject(object, kProfiles);
    if (!c) return failAll();
    if (n < kMinProfilePoints)
      KORVELLA_FATAL(c->context, kProfiles, -2,
                     "\n numberOfPoints_ProfileArrays is less than minNumberOfProfileArrayPoints (=%d)\n",
                     kMinProfilePoints);
    if (n > kMaxProfilePoints)
      KORVELLA_FATAL(c->context, kProfiles, -2,
                     "\n numberOfPoints_ProfileArrays is larger than maxNumberOfProfileArrayPoints (=%d)\n",
                     kMaxProfilePoints);
    // Unlike the scalar outputs, the arrays are not optional, because the profile calculation gets
    // all ten and the pinch search below reads several of them. With n below 1 the check is
    // skipped and the call fails after the calculation.
    for (double* a : arrays)
      if (n > 0 && !a) {
        KORVELLA_ERROR(c->context, kProfiles, c->instanceId, "\n A profile array was not given!\n");
        return failAll();
      }
    calculateNTU(xi0, xi1, c, pIn0, hIn0, mDot0, pIn1, hIn1, mDot1, QDot, dT_pp, UA);
    if (!c->resultValid || n < 1) return failAll();
    const int zones = c->hx[c->iHX_Solution].nZones;
    // NTU_calcProfileArrays needs at least two points per zone, so this must be tested before the
    // call: 20 points are enough for up to 10 zones.
    if (n < 2 * zones) {
      KORVELLA_ERROR(c->context, kProfiles, c->instanceId,
                     "\n %i profile points cannot describe %i zones (at least two points per zone)!\n", n, zones);
      return failAll();
    }
    // The profile function works with hot and cold, the caller with sides 0 and 1. If side 0 is
    // the hot one, its arrays take the hot values, otherwise the cold ones.
    const bool hotIsZero = c->iHot == 0;
    NTU_calcProfileArrays(n, c, hotIsZero ? p0 : p1, hotIsZero ? h0 : h1, hotIsZero ? T0 : T1, hotIsZero ? p1 : p0,
                          hotIsZero ? h1 : h0, hotIsZero ? T1 : T0, dT, QDotArray, QDotFraction, x);
    // The pinch is the profile point with the smallest temperature difference, so its position is
    // only as fine as the grid. The strict comparison keeps the first of equal values: 5, 2, 2, 4
    // gives index 1. Index 0 exists because n below 1 was turned away above. Of the two
    // temperatures there, the larger is reported as hot.
    int pinch = 0;
    for (int i = 1; i < n; ++i)
      if (dT[i] < dT[pinch]) pinch = i;
    set(xPinch, x[pinch]);
    set(THotPinch, std::max(T0[pinch], T1[pinch]));
    set(TColdPinch, std::min(T0[pinch], T1[pinch]));
    set(dTPinch, dT[pinch]);
  } catch (const std::exception& e) {
    // The arrays may be partly written when an exception arrives, so failAll overwrites them after
    // the message.
    reportException(c ? c->context : nullptr, kProfiles, e.what());
    failAll();
  } catch (...) {
    failAll();
  }
}

}  // extern "C"
