// Liquid external objects: life cycle, validity tests, information records,
// and the blocks that fill several outputs from one state.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "foundation/external_object.h"
#include "foundation/input_rule.h"
#include "foundation/message.h"
#include "foundation/model_map.h"
#include "korvella/liquid.h"
#include "liquid/interface/liquid_interface.h"
#include "liquid/liquid_registration.h"

namespace {

// Gives a host C functions that create, query and destroy liquid objects, each being a property
// cache tied to a model. Creation looks the model up by name, has it build the cache and takes a
// hold on the model, which the destroy call gives back. The block functions check the object, run
// one request on its cache and read several outputs from that single state, with -1 for failures.
// Transport and derivatives must be switched on before the request, because the switch drops a
// state computed without them.
constexpr const char* kCreate = "Korvella_Liquid_createExternalObject_errorInterface";

// Outputs are optional: a null pointer is skipped, so a host can ask for a part of a block.
void put(double* out, double value) {
  if (out) *out = value;
}

// The object's last state failed or its check did: every output -1.
void putFailed(std::initializer_list<double*> outputs) {
  for (double* out : outputs) put(out, KORVELLA_LIQUID_FAILED);
}

// A heap context with the host's functions (NULL ones take the process-wide
// functions) and its instance name.
CallbackFunctions* hostContext(TPrintFormatMessageFunction formatMessage,
                               TPrintFormatMessageFunction formatError,
                               TCustomErrorMessageFunction customMessage, void* userData,
                               const char* instanceName) {
  // The caller owns the returned context and must destroy it or hand it to an object. NULL means
  // that it could not be built.
  CallbackFunctions* context = CallbackFunctions_construct();
  if (!context) return nullptr;
  context->setCallbackFunctions(context, formatMessage, formatError, customMessage, userData);
  // An empty name is replaced by a readable one, while a NULL name leaves the context as it was
  // constructed.
  if (instanceName) context->setName(context, *instanceName ? instanceName : "Unnamed instance");
  return context;
}

// A fresh context that drops every message.
struct SilentContext {
  // Constructor and destructor tie the context to the enclosing scope, so it is also cleared when
  // an exception leaves that scope. Nothing may keep a pointer to it afterwards.
  SilentContext() { CallbackFunctions_initialize(&context); }
  ~SilentContext() { CallbackFunctions_clear(&context); }
  CallbackFunctions context;
};

// Handed to the quarantine as the function that frees an object.
// LiquidBasePropertyCache_initialize leaves destroy at NULL, hence the test.
void releaseObject(void* object) {
  auto* cache = static_cast<LiquidBasePropertyCache*>(object);
  if (cache->destroy) cache->destroy(cache);
}

// Asks the model to fill a cleared record and converts it for the host. A missing model, a model
// without getInfoStruct and a refused query all give the empty record.
LiquidInformation informationOf(LiquidBaseModel* model) {
  if (!model || !model->getInfoStruct) return LiquidInformation_empty();
  LiquidInfoStruct info;
  LiquidInfoStruct_clear(&info);
  if (!model->getInfoStruct(&info, model)) return LiquidInformation_empty();
  return LiquidInformation_fromInfoStruct(info);
}

// A temperature limit of the composition xi.
double limit(const char* functionName, void* object, const double* xi, double LiquidBasePropertyCache::*field) {
  try {
    LiquidBasePropertyCache* cache = Korvella_Liquid_checkedObject(object, functionName);
    if (!cache) return KORVELLA_LIQUID_FAILED;
    // The result of the run needs no test here, because Korvella_Liquid_answer turns a failed
    // state into -1 by itself.
    Korvella_Liquid_run(cache, xi, {LIQUID_REQUEST_xi, 0, 0}, functionName);
    return Korvella_Liquid_answer(cache, cache->*field);
  } catch (...) {
    return KORVELLA_LIQUID_FAILED;
  }
}

// d, cp and beta of a state from T or h.
void properties(const char* functionName, int request, double input, const double* xi, void* object,
                double* d, double* cp, double* beta) {
  // One request serves all three outputs, so they belong to the same state. The pressure slot
  // stays 0 because requests from T or h alone do not use it.
  try {
    LiquidBasePropertyCache* cache = Korvella_Liquid_checkedObject(object, functionName);
    if (!cache || !Korvella_Liquid_run(cache, xi, {request, 0, input}, functionName)) return putFailed({d, cp, beta});
    put(d, Korvella_Liquid_answer(cache, cache->d));
    put(cp, Korvella_Liquid_answer(cache, cache->cp));
    put(beta, Korvella_Liquid_answer(cache, cache->beta));
  } catch (...) {
    putFailed({d, cp, beta});
  }
}

// Time derivatives of d, cp and beta from the rate of T or h.
void derivedProperties(const char* functionName, int request, double input, double rate,
                       const double* xi, void* object, double* d, double* cp, double* beta) {
  try {
    LiquidBasePropertyCache* cache = Korvella_Liquid_checkedObject(object, functionName);
    if (!cache) return putFailed({d, cp, beta});
    // This has to come before the run. The first switch-on lowers a cached temperature state to
    // its composition, so the request below computes again with derivatives; later calls find the
    // switch set and keep the cached state.
    LiquidBasePropertyCache_requestDerivatives(cache);
    // A rate that is NaN or infinite is refused before the request runs, so the cached values are
    // not replaced on its account.
    if (!std::isfinite(rate)) {
      KORVELLA_ERROR(LiquidBasePropertyCache_context(cache), functionName,
                     LiquidBasePropertyCache_instanceId(cache),
                     "The time derivative %g of the input is not finite.\n", rate);
      return putFailed({d, cp, beta});
    }
    if (!Korvella_Liquid_run(cache, xi, {request, 0, input}, functionName)) return putFailed({d, cp, beta});
    // The request kind is passed along because it decides what the rate means: dT/dt for a request
    // from T, dh/dt for one from h.
    put(d, Korvella_Liquid_timeDerivative(cache, LIQUID_RATE_DENSITY, request, rate));
    put(cp, Korvella_Liquid_timeDerivative(cache, LIQUID_RATE_HEAT_CAPACITY, request, rate));
    put(beta, Korvella_Liquid_timeDerivative(cache, LIQUID_RATE_EXPANSION, request, rate));
  } catch (...) {
    putFailed({d, cp, beta});
  }
}

}  // namespace

extern "C" {

// ---- life cycle -------------------------------------------------------------------

KORVELLA_API void* Korvella_Liquid_createExternalObject_callbackFunctions(const char* liquidName,
                                                                          int flags, const double* xi,
                                                                          int nc,
                                                                          CallbackFunctions* context) {
  try {
    // Registration runs ahead of the model lookup, as in the other functions here that take a
    // liquid name.
    Korvella_Liquid_registerSubsystem();
    // Stands in when the caller brings no context. It ends with this function, so an object can't
    // keep it; LiquidBasePropertyCache_initialize gives a cache a copy of its own.
    korvella::StackContext fallback;
    if (!context) context = fallback;
    // A refused composition builds no model and makes no object.
    if (xi && nc >= 2 && korvella::input::countFitsName(liquidName, nc) &&
        !korvella::input::checkLeadingFractions({context, kCreate, -2, liquidName}, xi, nc - 1))
      return nullptr;
    LiquidBaseModel* model = getLiquidModel(liquidName, flags, xi, nc, context);
    if (!model) {
      KORVELLA_FATAL(context, kCreate, -2, "Could not create model for \"%s\".\n",
                     liquidName ? liquidName : "");
      return nullptr;
    }
    // The lock is held until the return, so building the cache and taking the hold on its model
    // form one step for others that take lock_liq.
    korvella::ContextLock lock(context, KORVELLA_MUTEX_lock_liq);
    LiquidBasePropertyCache* cache =
        model->Cache_construct(context, getAndIncrease_mediumPointer_ID(), model);
    if (cache) {
      // Bit 0 of flags decides whether transport values are computed from the start: flags 7 gives
      // 1, flags 6 gives 0. An object created without them gets them at its first transport call
      // through LiquidBasePropertyCache_requestTransport.
      cache->computeTransport = static_cast<char>(flags & 1);
      // Paired with Korvella_CModelMap_releaseModel in Korvella_Liquid_destroyExternalObject.
      // Without a cache no hold is taken, so there is nothing to give back.
      Korvella_CModelMap_holdModel(cache->header.cModel);
    }
    return cache;
  } catch (...) {
    return nullptr;
  }
}

// Builds the host's context first, so that messages during creation already reach the host's
// functions, then makes the object with it and passes the context's ownership to the object.
KORVELLA_API void* Korvella_Liquid_createExternalObject_errorInterface(
    const char* liquidName, int flags, const double* xi, int nc, const char* instanceName,
    TPrintFormatMessageFunction formatMessage, TPrintFormatMessageFunction formatError,
    TCustomErrorMessageFunction customMessage, void* customMessageUserData) {
  CallbackFunctions* context =
      hostContext(formatMessage, formatError, customMessage, customMessageUserData, instanceName);
  if (!context) return nullptr;
  auto* cache = static_cast<LiquidBasePropertyCache*>(
      Korvella_Liquid_createExternalObject_callbackFunctions(liquidName, flags, xi, nc, context));
  if (!cache) {
    // No object took the context over, so it must be destroyed here.
    context->destroy(context);
    return nullptr;
  }
  // The object keeps the host's context itself rather than its copy.
  CallbackFunctions* copy = cache->header.callbackFunctions;
  // The copy is destroyed only if the cache owns it; a context owned elsewhere must survive the
  // exchange.
  if (copy && cache->header.ownsCallbackFunctions) copy->destroy(copy);
  cache->header.callbackFunctions = context;
  // With this mark LiquidBasePropertyCache_releaseContents destroys the host's context together
  // with the object.
  cache->header.ownsCallbackFunctions = 1;
  return cache;
}

KORVELLA_API void* Korvella_Liquid_createExternalObject(const char* liquidName, int flags,
                                                        const double* xi, int nc,
                                                        const char* instanceName) {
  // Without host functions the messages go to the process-wide ones, and only the instance name
  // comes from the caller.
  return Korvella_Liquid_createExternalObject_errorInterface(liquidName, flags, xi, nc, instanceName,
                                                             nullptr, nullptr, nullptr, nullptr);
}

KORVELLA_API void Korvella_Liquid_destroyExternalObject(void* object) {
  // The block stays readable in the quarantine, so a later call with the
  // pointer is reported as a deleted instance.
  if (!Korvella_Liquid_checkedObject(object, "Korvella_Liquid_destroyExternalObject")) return;
  // The model pointer is read from the header while the object still belongs to this function,
  // before the quarantine takes it over.
  Korvella_CModelMap_releaseModel(static_cast<LiquidBasePropertyCache*>(object)->header.cModel);
  // releaseObject is passed along and not called here, so freeing the block is left to the
  // quarantine.
  Korvella_quarantineObject(KORVELLA_OBJECT_LIQUID, object, releaseObject);
}

// ---- validity and information -------------------------------------------------------

KORVELLA_API int Korvella_Liquid_isValid(const char* liquidName) {
  try {
    Korvella_Liquid_registerSubsystem();
    return Korvella_CModelMap_Liquid_isValid(liquidName);
  } catch (...) {
    // Exceptions must not cross into a C host, so a failure of the test itself counts as not
    // valid.
    return 0;
  }
}

KORVELLA_API int Korvella_Liquid_isValid_noError(const char* liquidName) {
  // Answers exactly as Korvella_Liquid_isValid does, including its registration step and its 0
  // after an exception.
  return Korvella_Liquid_isValid(liquidName);
}

KORVELLA_API int Korvella_Liquid_isValid_getInfo_errorInterface(
    const char* liquidName, int* nc, double* xi, int extra, TPrintFormatMessageFunction formatMessage,
    TPrintFormatMessageFunction formatError, TCustomErrorMessageFunction customMessage,
    void* customMessageUserData) {
  try {
    Korvella_Liquid_registerSubsystem();
    // The context serves this one query. There is no instance to name, hence the NULL name.
    CallbackFunctions* context =
        hostContext(formatMessage, formatError, customMessage, customMessageUserData, nullptr);
    if (!context) return 0;
    const int valid = Korvella_CModelMap_Liquid_isValid_getInfo(liquidName, nc, xi, extra, context);
    // No object is left to own the context, so it ends with the query.
    context->destroy(context);
    return valid;
  } catch (...) {
    return 0;
  }
}

// The same query as the variant with host functions, but its messages are dropped: the caller
// learns of a failure from the result alone.
KORVELLA_API int Korvella_Liquid_isValid_getInfo(const char* liquidName, int* nc, double* xi, int extra) {
  try {
    Korvella_Liquid_registerSubsystem();
    SilentContext silent;
    return Korvella_CModelMap_Liquid_isValid_getInfo(liquidName, nc, xi, extra, &silent.context);
  } catch (...) {
    return 0;
  }
}

KORVELLA_API KorvellaLiquidInformation Korvella_getLiquidInformation_pointer(void* object) {
  try {
    LiquidBasePropertyCache* cache =
        Korvella_Liquid_checkedObject(object, "Korvella_getLiquidInformation_pointer");
    // The record comes from the object's model and not from its current state, so no request is
    // run and the cached values stay as they are.
    return cache ? informationOf(LiquidBasePropertyCache_model(cache)) : LiquidInformation_empty();
  } catch (...) {
    return LiquidInformation_empty();
  }
}

KORVELLA_API KorvellaLiquidInformation Korvella_getLiquidInformation_name(const char* liquidName) {
  try {
    Korvella_Liquid_registerSubsystem();
    SilentContext silent;
    // No object is made: the model answers directly, without fractions. The record is returned by
    // value, so it outlives the silent context.
    return informationOf(getLiquidModel(liquidName, 7, nullptr, 1, &silent.context));
  } catch (...) {
    return LiquidInformation_empty();
  }
}

// ---- blocks -------------------------------------------------------------------------

KORVELLA_API void Korvella_Liquid_properties_Txi(double T, const double* xi, void* object, double* d,
                                                 double* cp, double* beta) {
  properties("Korvella_Liquid_properties_Txi", LIQUID_REQUEST_Txi, T, xi, object, d, cp, beta);
}

// Here the temperature is a result: the model's step from h has to find it before d, cp and beta
// can be given.
KORVELLA_API void Korvella_Liquid_properties_hxi(double h, const double* xi, void* object, double* d,
                                                 double* cp, double* beta) {
  properties("Korvella_Liquid_properties_hxi", LIQUID_REQUEST_hxi, h, xi, object, d, cp, beta);
}

KORVELLA_API double Korvella_Liquid_specificEntropy_pTxi(double p, double T, const double* xi,
                                                         void* object) {
  // Pressure enters the entropy, so this request carries p as well as T. If p is not positive and
  // finite, the temperature state stays valid but the entropy is answered with -1.
  return Korvella_Liquid_onObject("Korvella_Liquid_specificEntropy_pTxi", object, xi,
                                  {LIQUID_REQUEST_pTxi, p, T}, &LiquidBasePropertyCache::s, false);
}

KORVELLA_API void Korvella_Liquid_transportProperties_Txi(double T, const double* xi, void* object,
                                                          double* Pr, double* lambda, double* eta,
                                                          double* fourth) {
  try {
    LiquidBasePropertyCache* cache =
        Korvella_Liquid_checkedObject(object, "Korvella_Liquid_transportProperties_Txi");
    if (!cache) return putFailed({Pr, lambda, eta, fourth});
    // Must precede the run: a state cached without transport would otherwise be accepted as it is,
    // for the same T, and have no transport values to read.
    LiquidBasePropertyCache_requestTransport(cache);
    if (!Korvella_Liquid_run(cache, xi, {LIQUID_REQUEST_Txi, 0, T}, "Korvella_Liquid_transportProperties_Txi"))
      return putFailed({Pr, lambda, eta, fourth});
    put(Pr, Korvella_Liquid_answer(cache, cache->Pr));
    put(lambda, Korvella_Liquid_answer(cache, cache->lambda));
    put(eta, Korvella_Liquid_answer(cache, cache->eta));
    // No property belongs to the fourth output. It is 0 after success and -1 after failure.
    put(fourth, 0);
  } catch (...) {
    putFailed({Pr, lambda, eta, fourth});
  }
}

// der_xi is not read, so the rates hold for a constant composition and follow from der_T alone.
KORVELLA_API void Korvella_Liquid_der_properties_Txi(double T, double der_T, const double* xi,
                                                     void* object, const double* /*der_xi*/,
                                                     double* der_d, double* der_cp, double* der_beta) {
  derivedProperties("Korvella_Liquid_der_properties_Txi", LIQUID_REQUEST_Txi, T, der_T, xi, object,
                    der_d, der_cp, der_beta);
}

// As with der_properties_Txi, but input and rate are h and dh/dt; der_xi is not read here either.
KORVELLA_API void Korvella_Liquid_der_properties_hxi(double h, double der_h, const double* xi,
                                                     void* object, const double* /*der_xi*/,
                                                     double* der_d, double* der_cp, double* der_beta) {
  derivedProperties("Korvella_Liquid_der_properties_hxi", LIQUID_REQUEST_hxi, h, der_h, xi, object,
                    der_d, der_cp, der_beta);
}

KORVELLA_API void Korvella_Liquid_der_transportProperties_Txi(double T, double der_T, const double* xi,
                                                              void* object, const double* /*der_xi*/,
                                                              double* der_Pr, double* der_lambda,
                                                              double* der_eta, double* fourth) {
  const char* name = "Korvella_Liquid_der_transportProperties_Txi";
  try {
    LiquidBasePropertyCache* cache = Korvella_Liquid_checkedObject(object, name);
    if (!cache) return putFailed({der_Pr, der_lambda, der_eta, fourth});
    // Both switches are set before the single run. Each can only lower the state to its
    // composition, so setting the two together costs one new computation and not two.
    LiquidBasePropertyCache_requestDerivatives(cache);
    LiquidBasePropertyCache_requestTransport(cache);
    if (!std::isfinite(der_T)) {
      KORVELLA_ERROR(LiquidBasePropertyCache_context(cache), name, LiquidBasePropertyCache_instanceId(cache),
                     "The time derivative %g of the input is not finite.\n", der_T);
      // The switches stay set after this refusal, and the next request for the object computes
      // with them.
      return putFailed({der_Pr, der_lambda, der_eta, fourth});
    }
    if (!Korvella_Liquid_run(cache, xi, {LIQUID_REQUEST_Txi, 0, T}, name))
      return putFailed({der_Pr, der_lambda, der_eta, fourth});
    // The three rates are formed from the one state. A rate whose values the model could not
    // supply comes back as -1 without spoiling the other two.
    put(der_Pr, Korvella_Liquid_timeDerivative(cache, LIQUID_RATE_PRANDTL, LIQUID_REQUEST_Txi, der_T));
    put(der_lambda,
        Korvella_Liquid_timeDerivative(cache, LIQUID_RATE_CONDUCTIVITY, LIQUID_REQUEST_Txi, der_T));
    put(der_eta, Korvella_Liquid_timeDerivative(cache, LIQUID_RATE_VISCOSITY, LIQUID_REQUEST_Txi, der_T));
    put(fourth, 0);
  } catch (...) {
    putFailed({der_Pr, der_lambda, der_eta, fourth});
  }
}

// The limit belongs to the given composition, so fractions that differ from the cached ones first
// run the composition step.
KORVELLA_API double Korvella_Liquid_minimalTemperature_xi(void* object, const double* xi) {
  return limit("Korvella_Liquid_minimalTemperature_xi", object, xi, &LiquidBasePropertyCache::T_min);
}

KORVELLA_API double Korvella_Liquid_maximalTemperature_xi(void* object, const double* xi) {
  return limit("Korvella_Liquid_maximalTemperature_xi", object, xi, &LiquidBasePropertyCache::T_max);
}

// Same value as the variant without the trailing underscore, with the arguments in the other
// order. It passes its own name so that messages show the function the host called.
KORVELLA_API double Korvella_Liquid_minimalTemperature_xi_(const double* xi, void* object) {
  return limit("Korvella_Liquid_minimalTemperature_xi_", object, xi, &LiquidBasePropertyCache::T_min);
}

KORVELLA_API double Korvella_Liquid_maximalTemperature_xi_(const double* xi, void* object) {
  return limit("Korvella_Liquid_maximalTemperature_xi_", object, xi, &LiquidBasePropertyCache::T_max);
}

KORVELLA_API double Korvella_Liquid_molarMass_xi(const double* /*xi*/, void* object) {
  try {
    LiquidBasePropertyCache* cache = Korvella_Liquid_checkedObject(object, "Korvella_Liquid_molarMass_xi");
    if (!cache) return KORVELLA_LIQUID_FAILED;
    // No request is run and xi is not read: M is what the last composition step left in the cache.
    // It reads -1 after a failed request, or when it was not computed yet.
    return Korvella_Liquid_answer(cache, cache->M);
  } catch (...) {
    return KORVELLA_LIQUID_FAILED;
  }
}

}  // extern "C"
