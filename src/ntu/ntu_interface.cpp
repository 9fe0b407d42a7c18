// The exported NTU functions: object life cycle and the parameter blocks.
#include <cstdlib>
#include <cstring>
#include <exception>

#include "foundation/callback_functions.h"
#include "foundation/external_object.h"
#include "foundation/globals.h"
#include "foundation/message.h"
#include "korvella/ntu.h"
#include "ntu/ntu_cache.h"
#include "ntu/ntu_model.h"

namespace {

constexpr const char* kCreate = "Korvella_NTU_createExternalObject_errorInterface";
constexpr const char* kDestroy = "Korvella_NTU_destroyExternalObject";
constexpr const char* kGeometry = "Korvella_NTU_initializeGeometry";
constexpr const char* kAlpha = "initializeHeatTransferCorrelations";
constexpr const char* kDp = "initializeFluidPressureDropCorrelation";
constexpr const char* kAlphaEntry = "Korvella_NTU_initializeAlphaCorrelations";
constexpr const char* kDpEntry = "Korvella_NTU_initializePressureDropCorrelations";

int lengthOf(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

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

void reportException(CallbackFunctions* context, const char* functionName, const char* what) {
  KORVELLA_ERROR(context, functionName, -2, "Stopped by an internal error: %s\n", what);
}

NTU_Cache* create(NTU_MediumPairDescription* d, int calculationInputType, CallbackFunctions* context) {
  if (calculationInputType < NTU_Given_QDot || calculationInputType > NTU_Given_GeometryAndAlpha) {
    KORVELLA_FATAL(context, kCreate, -2, "\nGive calculationInputType (=%i) is invalid!!!\n", calculationInputType);
    return nullptr;
  }
  NTU_Model* model = NTU_getModel(d, context->cacheInstanceName, context);
  if (!model) {
    korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_ntu);
    KORVELLA_FATAL(context, kCreate, -2, "\n The NTU model cannot be created!\n");
    return nullptr;
  }
  korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_ntu);
  NTU_Cache* cache = NTU_constructCache(d, calculationInputType, get_ntuPointer_ID(), model, context);
  inc_ntuPointer_ID();
  return cache;
}

// Up to ten parameters of one side of a correlation block; false (with the
// message) when the count is too large or a parameter is refused.
bool tooManyParameters(NTU_Cache* cache, const char* functionName, const char* what, int n) {
  if (n <= NTU_MAX_PARAMETERS) return false;
  KORVELLA_FATAL(cache->context, functionName, -2, "\n Given number of %s-parameters (=%i) cannot be greater than %i!\n",
                 what, n, NTU_MAX_PARAMETERS);
  return true;
}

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

bool setDpSide(NTU_Cache* cache, int side, int type, int n, const double* parameters) {
  auto& block = cache->dpBlock;
  auto clearSide = [&] {
    block.type[side] = 0;
    block.numberOfParameters[side] = 0;
    block.hasCoefficients[side] = 0;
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
  for (int i = 0; i < 9; ++i) {
    if (!(parameters[i] >= 0.0)) {
      KORVELLA_FATAL(cache->context, kDp, -2, "\n All dp-related parameters must be zero or greater than zero!\n");
      return false;
    }
  }
  const bool coefficients = parameters[2] != 0.0 || parameters[4] != 0.0 || parameters[6] != 0.0 || parameters[8] != 0.0;
  if (parameters[0] != 0.0 && !coefficients) {
    KORVELLA_FATAL(cache->context, kDp, -2, "\n A user-defined constant dp is not implemented yet!!!\n");
    return false;
  }
  for (int i = 0; i < 9; ++i) block.parameters[side][i] = parameters[i];
  block.zeroFirstParameter[side] = parameters[0] == 0.0 ? 1 : 0;
  block.hasCoefficients[side] = parameters[0] != 0.0 ? 1 : 0;
  block.type[side] = 1;
  block.numberOfParameters[side] = 9;
  return true;
}

}  // namespace

extern "C" {

KORVELLA_API void* Korvella_NTU_createExternalObject_errorInterface(
    const char* fluidType0, const char* mediumName0, int flags0, const double* xi0, int nc0, int condensingIndex0,
    int gasFlags0, const char* fluidType1, const char* mediumName1, int flags1, const double* xi1, int nc1,
    int condensingIndex1, int gasFlags1, int calculationInputType, const char* instanceName,
    TPrintFormatMessageFunction formatMessageFunction, TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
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
  CallbackFunctions_clear(&context);
  return cache;
}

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

KORVELLA_API void Korvella_NTU_destroyExternalObject(void* object) {
  try {
    NTU_Cache* cache = NTU_checkedObject(object, kDestroy);
    if (cache) NTU_destructCache(cache);
  } catch (...) {
  }
}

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
    cache->geometry.area = cache->area = parameters[0] * parameters[1];
    cache->geometry.count = remembered + 1;
    return cache->geometry.count;
  } catch (...) {
    return -1;
  }
}

KORVELLA_API int Korvella_NTU_initializeAlphaCorrelations(int type0, int numberOfParameters0,
                                                          const double* parameters0, int type1,
                                                          int numberOfParameters1, const double* parameters1,
                                                          void* object) {
  try {
    NTU_Cache* cache = NTU_checkedObject(object, kAlphaEntry);
    if (!cache) return -1;
    const int remembered = cache->alpha.count;
    NTU_Cache_resetValues_alpha(cache);
    const bool side0 = setAlphaSide(cache, 0, type0, numberOfParameters0, parameters0);
    const bool side1 = setAlphaSide(cache, 1, type1, numberOfParameters1, parameters1);
    cache->alpha.count = side0 && side1 ? remembered + 1 : -1;
    return cache->alpha.count;
  } catch (...) {
    return -1;
  }
}

KORVELLA_API int Korvella_NTU_initializePressureDropCorrelations(int type0, int numberOfParameters0,
                                                                 const double* parameters0, int type1,
                                                                 int numberOfParameters1,
                                                                 const double* parameters1, void* object) {
  try {
    NTU_Cache* cache = NTU_checkedObject(object, kDpEntry);
    if (!cache) return -1;
    const int remembered = cache->dpBlock.count;
    NTU_Cache_resetValues_dp(cache);
    const bool side0 = setDpSide(cache, 0, type0, numberOfParameters0, parameters0);
    const bool side1 = setDpSide(cache, 1, type1, numberOfParameters1, parameters1);
    cache->dpBlock.count = side0 && side1 ? remembered + 1 : -1;
    return cache->dpBlock.count;
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
