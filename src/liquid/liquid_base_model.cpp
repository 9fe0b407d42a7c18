// The input caching of every liquid mixture model. A request either brings
// the cache to a valid state for its inputs or marks it failed for them:
// then every value reads -1, the same request fails again without work, and
// any changed input computes afresh.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "liquid/liquid_models.h"

namespace {

// Takes a cache through rising validity levels: composition, temperature, pressure. A setState
// call first tests whether it repeats the last failure, then checks its input, runs the
// composition step if the fractions changed, the model's temperature step if T or h changed, and
// last the pressure correction of the entropy. Steps whose inputs are unchanged are skipped, so
// the level must fall whenever a lower step runs again. The rest sets up and frees models and
// caches, and finds T from h for models that need an inversion.
constexpr const char* kSetState = "LiquidBaseModel::setState";

// Every value of the common part a getter can read.
constexpr double LiquidBasePropertyCache::*kValues[] = {
    &LiquidBasePropertyCache::d,        &LiquidBasePropertyCache::h,
    &LiquidBasePropertyCache::p,        &LiquidBasePropertyCache::s,
    &LiquidBasePropertyCache::s_pref,   &LiquidBasePropertyCache::T,
    &LiquidBasePropertyCache::cp,       &LiquidBasePropertyCache::beta,
    &LiquidBasePropertyCache::eta,      &LiquidBasePropertyCache::nu,
    &LiquidBasePropertyCache::lambda,   &LiquidBasePropertyCache::Pr,
    &LiquidBasePropertyCache::M,        &LiquidBasePropertyCache::h_Tmin,
    &LiquidBasePropertyCache::h_Tmax,   &LiquidBasePropertyCache::T_min,
    &LiquidBasePropertyCache::T_max,    &LiquidBasePropertyCache::dcpdT,
    &LiquidBasePropertyCache::drhodT,   &LiquidBasePropertyCache::d2rhodT2,
    &LiquidBasePropertyCache::detadT,   &LiquidBasePropertyCache::dlambdadT};

// Serves both the fresh cache and the failed one. A value added to the cache but not to kValues
// would keep its old number after a failure and look like a result.
void setAllValues(LiquidBasePropertyCache* cache, double value) {
  for (double LiquidBasePropertyCache::*member : kValues) cache->*member = value;
}

// Only these requests have their pressure compared; the others record 0 as a placeholder.
bool pressureRequest(int request) {
  return request == LIQUID_REQUEST_pTxi || request == LIQUID_REQUEST_phxi;
}

// False for a fixed mixture and for a single component: the caller's fractions then neither count
// in a comparison nor overwrite those in the cache.
bool compositionMatters(const LiquidBasePropertyCache* cache) {
  return !cache->fixedComposition && cache->nXi > 1;
}

// The same request as the one that failed last: it fails again unanswered.
bool repeatsFailure(LiquidBasePropertyCache* cache, int request, const double* xi, double input,
                    double p) {
  // Only the same kind of request can be a repeat. After a failure from T, a request from h is
  // tried in full.
  if (cache->validityLevel != LIQUID_LEVEL_FAILED || cache->failedRequest != request) return false;
  // A pure composition request has no input, so there is nothing to compare here.
  if (request != LIQUID_REQUEST_xi && !Gb_inputIsEqual(input, cache->failedInput)) return false;
  if (pressureRequest(request) && !Gb_inputIsEqual(p, cache->failedPressure)) return false;
  // Missing fractions do not count as a repeat where they matter, so such a request goes on to
  // composition() and is reported again.
  if (compositionMatters(cache) && !(xi && Gb_inputsAreEqual_xi(xi, cache->xi, cache->nXi)))
    return false;
  return true;
}

void fail(LiquidBasePropertyCache* cache, int request, const double* xi, double input, double p) {
  // Has to come before the fractions are copied: it clears compositionValid, so the refused
  // fractions can't pass for a computed composition later.
  LiquidBasePropertyCache_markValuesFailed(cache);
  cache->failedRequest = request;
  cache->failedInput = input;
  cache->failedPressure = p;
  // The refused fractions are what a repeated request is compared with.
  if (compositionMatters(cache) && xi) {
    const int n = LiquidBasePropertyCache_model(cache)->nc;
    Korvella_CUtilities_copyMassFraction(xi, cache->xi, static_cast<size_t>(n));
  }
}

// Outcome of the composition part of a request.
enum class Composition { failed, unchanged, computed };

// Decides whether the fractions need work. Callers must treat computed as a reason to run the
// temperature step again, even if T or h is the same as before.
Composition composition(const double* xi, LiquidBasePropertyCache* cache, LiquidBaseModel* model) {
  CallbackFunctions* context = LiquidBasePropertyCache_context(cache);
  const int id = LiquidBasePropertyCache_instanceId(cache);
  if (cache->fixedComposition) {
    // For a fixed mixture the argument xi is ignored. Its step runs once and again after a
    // failure, since that clears compositionValid.
    if (cache->compositionValid) return Composition::unchanged;
    // Fixed fractions stay in the cache; only their step is run again.
    if (!model->computeState_xi(cache->xi, cache, model)) return Composition::failed;
    // The validity level is not raised on this path; the callers set it once their own step is
    // done.
    cache->compositionValid = 1;
    return Composition::computed;
  }
  // Only a single-component medium may come without fractions.
  if (!xi && (cache->nXi > 1 || model->nc > 1)) {
    KORVELLA_ERROR(context, kSetState, id,
                   "The mass fractions of a medium of %d components were not given.\n", model->nc);
    return Composition::failed;
  }
  // The cached fractions count only while they belong to a computed state. After a failure they
  // may be the refused ones.
  if (cache->validityLevel > 0 && cache->compositionValid &&
      Gb_inputsAreEqual_xi(xi, cache->xi, cache->nXi))
    return Composition::unchanged;
  // Looks at the first nc - 1 fractions and not at the last: with three components xi[0] and xi[1]
  // are tested. Without fractions the loop does not run.
  for (int i = 0; xi && i + 1 < model->nc; ++i) {
    if (!std::isfinite(xi[i])) {
      KORVELLA_ERROR(context, kSetState, id, "The mass fraction xi[%d] = %g is not finite.\n", i,
                     xi[i]);
      return Composition::failed;
    }
  }
  // The step has to leave the fractions in cache->xi. Nothing here copies them, yet the comparison
  // above and computeState read them from there.
  if (!model->computeState_xi(xi, cache, model)) return Composition::failed;
  cache->compositionValid = 1;
  // Lowers the level at once, because a temperature state still in the cache belongs to the
  // previous fractions.
  cache->validityLevel = LIQUID_LEVEL_COMPOSITION;
  return Composition::computed;
}

bool usableTemperature(LiquidBasePropertyCache* cache, double T) {
  // NaN, infinity, zero and negative temperatures are all refused.
  if (std::isfinite(T) && T > 0) return true;
  KORVELLA_ERROR(LiquidBasePropertyCache_context(cache), kSetState,
                 LiquidBasePropertyCache_instanceId(cache),
                 "The temperature %g K is not a valid input.\n", T);
  return false;
}

bool usableEnthalpy(LiquidBasePropertyCache* cache, double h) {
  // The zero point of h is a convention, so negative values and zero are valid and only finiteness
  // is tested.
  if (std::isfinite(h)) return true;
  KORVELLA_ERROR(LiquidBasePropertyCache_context(cache), kSetState,
                 LiquidBasePropertyCache_instanceId(cache),
                 "The specific enthalpy %g J/kg is not a valid input.\n", h);
  return false;
}

// The temperature state (from T or from h) and, when asked, its transport.
bool computeState(LiquidBasePropertyCache* cache, LiquidBaseModel* model, LiquidCompute_Txi step,
                  double input) {
  // Cleared before the step, since a failure sets all bits and a previous state may have left
  // some; applyPressure reads them afterwards.
  cache->unavailable = 0;
  if (!step(cache->xi, cache, model, input)) return false;
  // A model without a transport function still gives a valid state, but one whose transport step
  // fails makes the whole state fail.
  if (cache->computeTransport && model->computeTransportProperties &&
      !model->computeTransportProperties(cache, model))
    return false;
  return true;
}

// s at p from s at the model's reference pressure. A pressure that is no
// pressure leaves the temperature state valid and the entropy unanswered.
void applyPressure(LiquidBasePropertyCache* cache, LiquidBaseModel* model, double p) {
  if (!std::isfinite(p) || p <= 0) {
    KORVELLA_ERROR(LiquidBasePropertyCache_context(cache), kSetState,
                   LiquidBasePropertyCache_instanceId(cache),
                   "The pressure %g Pa is not a valid input; the specific entropy is not computed.\n",
                   p);
    // Keeping the level at temperature means that a later valid pressure needs only the correction
    // below. Repeating the bad pressure reports it again, as it is not recorded as a failed
    // request.
    cache->p = -1;
    cache->s = -1;
    cache->validityLevel = LIQUID_LEVEL_TEMPERATURE;
    return;
  }
  // At constant temperature ds/dp = -beta/d, with beta and d taken as constant over the pressure
  // difference. For 1e6 Pa above p_ref, beta = 5e-4 1/K and d = 1000 kg/m3, s falls by 0.5 J/(kg
  // K). Without a heat capacity there is no s_pref to start from.
  cache->s = cache->unavailable & LIQUID_NO_HEAT_CAPACITY
                 ? KORVELLA_LIQUID_UNKNOWN
                 : cache->s_pref - (p - model->p_ref) * cache->beta / cache->d;
  cache->p = p;
  cache->validityLevel = LIQUID_LEVEL_PRESSURE;
}

// The two requests without pressure; input is T or h.
void setTemperatureState(const double* xi, LiquidBasePropertyCache* cache, LiquidBaseModel* model,
                         double input, int request) {
  if (!cache || !model) return;
  // A repeated failure returns without a message and leaves the -1 values in place.
  if (repeatsFailure(cache, request, xi, input, 0)) return;
  const bool fromT = request == LIQUID_REQUEST_Txi;
  // The input is tested before the composition, so a bad T or h costs no model step.
  if (!(fromT ? usableTemperature(cache, input) : usableEnthalpy(cache, input)))
    return fail(cache, request, xi, input, 0);
  const Composition c = composition(xi, cache, model);
  if (c == Composition::failed) return fail(cache, request, xi, input, 0);
  const double cached = fromT ? cache->T : cache->h;
  // A state that also has a pressure satisfies this request and is kept with its level. It does
  // not matter whether T or h produced it, since both are cached.
  if (c == Composition::unchanged && cache->validityLevel > LIQUID_LEVEL_COMPOSITION &&
      Gb_inputIsEqual(input, cached))
    return;
  if (!computeState(cache, model, fromT ? model->computeState_Txi : model->computeState_hxi, input))
    return fail(cache, request, xi, input, 0);
  // This state was computed without a pressure, so one from an earlier request must not remain.
  cache->p = KORVELLA_LIQUID_UNKNOWN;
  cache->validityLevel = LIQUID_LEVEL_TEMPERATURE;
}

// The two requests with pressure; input is T or h.
void setPressureState(const double* xi, LiquidBasePropertyCache* cache, LiquidBaseModel* model,
                      double p, double input, int request) {
  if (!cache || !model) return;
  if (repeatsFailure(cache, request, xi, input, p)) return;
  const bool fromT = request == LIQUID_REQUEST_pTxi;
  if (!(fromT ? usableTemperature(cache, input) : usableEnthalpy(cache, input)))
    return fail(cache, request, xi, input, p);
  const Composition c = composition(xi, cache, model);
  if (c == Composition::failed) return fail(cache, request, xi, input, p);
  const double cached = fromT ? cache->T : cache->h;
  // A change of p alone is no reason to recompute: going from 1e5 to 2e5 Pa at the same T and
  // fractions only runs applyPressure.
  const bool recompute = c == Composition::computed ||
                         cache->validityLevel <= LIQUID_LEVEL_COMPOSITION ||
                         !Gb_inputIsEqual(input, cached);
  // All inputs match a state at pressure level, so the cached values stand.
  if (!recompute && cache->validityLevel == LIQUID_LEVEL_PRESSURE && Gb_inputIsEqual(p, cache->p))
    return;
  if (recompute) {
    if (!computeState(cache, model, fromT ? model->computeState_Txi : model->computeState_hxi, input))
      return fail(cache, request, xi, input, p);
    cache->validityLevel = LIQUID_LEVEL_TEMPERATURE;
  }
  applyPressure(cache, model, p);
}

}  // namespace

// ---- model head ---------------------------------------------------------------------

int LiquidBaseModel_initialize(LiquidBaseModel* model, Korvella_CMediumMixtureInformation* information) {
  // Fills the common part of a model. The computeState functions, the enthalpy function and p_ref
  // are not set here and must be in place before the first request that uses them.
  if (!model || !information) return 0;
  model->setState_pTxi = LiquidBaseModel_setState_pTxi;
  model->setState_phxi = LiquidBaseModel_setState_phxi;
  model->setState_hxi = LiquidBaseModel_setState_hxi;
  model->setState_Txi = LiquidBaseModel_setState_Txi;
  model->setState_xi = LiquidBaseModel_setState_xi;
  // An unknown number of components becomes 0, and no default fractions are copied then.
  model->nc = information->ncAutodetect == KORVELLA_NPOS ? 0 : static_cast<int>(information->ncAutodetect);
  model->cache = nullptr;
  model->destroy = LiquidBaseModel_destroy;
  // The model owns this copy, so the caller keeps its own information and may release it.
  model->information = Korvella_CMediumMixtureInformation_deepCopy(information);
  model->newton = static_cast<Korvella_CNewton*>(std::calloc(1, sizeof(Korvella_CNewton)));
  model->xiDefault = nullptr;
  if (information->xiDefault && model->nc > 0) {
    model->xiDefault = static_cast<double*>(std::malloc(sizeof(double) * model->nc));
    if (model->xiDefault)
      Korvella_CUtilities_copyMassFraction(information->xiDefault, model->xiDefault,
                                           static_cast<size_t>(model->nc));
  }
  // Missing default fractions are an error only if they were given and nc is positive. After a
  // failed allocation the fields are still set, so LiquidBaseModel_destroy can release what was
  // obtained.
  return model->information && model->newton && (model->xiDefault || !information->xiDefault ||
                                                 model->nc == 0);
}

void LiquidBaseModel_destroy(LiquidBaseModel* model) {
  if (!model) return;
  std::free(model->xiDefault);
  if (model->information) model->information->destroy(model->information);
  std::free(model->newton);
  // Only the model's own cache goes with it. Other caches merely point to the model, so it must
  // outlive their use of it.
  if (model->cache && model->cache->destroy) model->cache->destroy(model->cache);
  // The block itself is freed here, so a model must come from the malloc family.
  std::free(model);
}

void LiquidBaseModel_setState_Txi(const double* xi, LiquidBasePropertyCache* cache,
                                  LiquidBaseModel* model, double T) {
  setTemperatureState(xi, cache, model, T, LIQUID_REQUEST_Txi);
}

// The model's computeState_hxi does the work for h; it can rely on
// LiquidBaseModel_stateFromEnthalpy for the search.
void LiquidBaseModel_setState_hxi(const double* xi, LiquidBasePropertyCache* cache,
                                  LiquidBaseModel* model, double h) {
  setTemperatureState(xi, cache, model, h, LIQUID_REQUEST_hxi);
}

void LiquidBaseModel_setState_pTxi(const double* xi, LiquidBasePropertyCache* cache,
                                   LiquidBaseModel* model, double p, double T) {
  setPressureState(xi, cache, model, p, T, LIQUID_REQUEST_pTxi);
}

void LiquidBaseModel_setState_phxi(const double* xi, LiquidBasePropertyCache* cache,
                                   LiquidBaseModel* model, double p, double h) {
  setPressureState(xi, cache, model, p, h, LIQUID_REQUEST_phxi);
}

void LiquidBaseModel_setState_xi(const double* xi, LiquidBasePropertyCache* cache,
                                 LiquidBaseModel* model) {
  if (!cache || !model) return;
  // A fixed composition that is already computed has nothing to add, and a temperature state in
  // the cache survives.
  if (cache->fixedComposition && cache->compositionValid) return;
  if (repeatsFailure(cache, LIQUID_REQUEST_xi, xi, 0, 0)) return;
  const Composition c = composition(xi, cache, model);
  if (c == Composition::failed) return fail(cache, LIQUID_REQUEST_xi, xi, 0, 0);
  // Same fractions as before: a state with temperature or pressure keeps its level, so asking for
  // limits does not cost it.
  if (c == Composition::unchanged) return;
  // Needed for a fixed mixture, where composition() does not set the level itself.
  cache->validityLevel = LIQUID_LEVEL_COMPOSITION;
  // These inputs belonged to the previous composition. An unknown T also makes the next search
  // from h start in the middle of the range.
  cache->T = cache->h = cache->p = KORVELLA_LIQUID_UNKNOWN;
}

// ---- cache ----------------------------------------------------------------------------

int LiquidBasePropertyCache_initialize(CallbackFunctions* context, int instanceId,
                                       LiquidBasePropertyCache* cache, LiquidBaseModel* model) {
  // Sets up the common part of a cache. The model is only pointed to, not owned, and
  // LiquidBasePropertyCache_releaseContents leaves it alone.
  if (!cache || !model) return 0;
  KorvellaExternalObjectHeader& head = cache->header;
  head.magicNumber = KORVELLA_OBJECT_ALIVE;
  head.objectKind = KORVELLA_OBJECT_LIQUID;
  head.batchAbort = 0;
  head.batchCurrentPoint = 0;
  head.cModel = model;
  head.mediumPointerID = instanceId;
  cache->computeTransport = 1;
  cache->computeDerivatives = 0;
  cache->validityLevel = LIQUID_LEVEL_NONE;
  setAllValues(cache, KORVELLA_LIQUID_UNKNOWN);
  cache->unavailable = 0;
  cache->reported = 0;
  cache->failedRequest = LIQUID_REQUEST_NONE;
  cache->compositionValid = 0;
  const Korvella_CMediumMixtureInformation* info = model->information;
  cache->fixedComposition = info && info->isFixedMixingRatio ? 1 : 0;
  // One for a fixed mixture, whatever its number of components, which turns off the comparison of
  // fractions.
  cache->nXi = cache->fixedComposition ? 1 : model->nc;
  // At least one entry, so that a model with nc = 0 still gets a usable array.
  const int n = model->nc > 0 ? model->nc : 1;
  cache->xi = static_cast<double*>(std::malloc(sizeof(double) * n));
  if (cache->xi) {
    for (int i = 0; i < n; ++i) cache->xi[i] = KORVELLA_LIQUID_UNKNOWN;
    // A fixed mixture takes its fractions from the model here, and composition() later uses them
    // instead of the caller's.
    if (cache->fixedComposition && model->xiDefault)
      Korvella_CUtilities_copyMassFraction(model->xiDefault, cache->xi, static_cast<size_t>(n));
  }
  // Whoever builds the full cache has to set this; until then the code that tests destroy skips
  // the cache.
  cache->destroy = nullptr;
  // The cache gets a context of its own, so it does not depend on how long the caller's lives.
  head.callbackFunctions = CallbackFunctions_construct();
  head.ownsCallbackFunctions = 1;
  if (head.callbackFunctions && context)
    head.callbackFunctions->copyAllButLocks(context, head.callbackFunctions);
  // On 0 the part that was obtained stays in the cache and can be freed with
  // LiquidBasePropertyCache_releaseContents.
  return cache->xi && head.callbackFunctions;
}

// Frees what the cache owns but not the block. The pointers are reset, so a second call does
// nothing.
void LiquidBasePropertyCache_releaseContents(LiquidBasePropertyCache* cache) {
  if (!cache) return;
  CallbackFunctions* context = cache->header.callbackFunctions;
  if (context && cache->header.ownsCallbackFunctions) context->destroy(context);
  cache->header.callbackFunctions = nullptr;
  cache->header.ownsCallbackFunctions = 0;
  std::free(cache->xi);
  cache->xi = nullptr;
}

void LiquidBasePropertyCache_destroy(LiquidBasePropertyCache* cache) {
  if (!cache) return;
  LiquidBasePropertyCache_releaseContents(cache);
  std::free(cache);
}

// Opens the file's own test to other code, which can thus recognise a repeated request before it
// reaches setState.
bool LiquidBasePropertyCache_repeatsFailure(LiquidBasePropertyCache* cache, int request, const double* xi,
                                            double input, double p) {
  return repeatsFailure(cache, request, xi, input, p);
}

// The counterpart for recording: a request refused outside the model is remembered just like one
// that failed here.
void LiquidBasePropertyCache_markRequestFailed(LiquidBasePropertyCache* cache, int request, const double* xi,
                                              double input, double p) {
  fail(cache, request, xi, input, p);
}

// Does not record which request failed; fail() adds that. Clearing compositionValid makes the next
// new request run the composition step again.
void LiquidBasePropertyCache_markValuesFailed(LiquidBasePropertyCache* cache) {
  setAllValues(cache, -1);
  cache->unavailable = ~0u;
  cache->validityLevel = LIQUID_LEVEL_FAILED;
  cache->compositionValid = 0;
}

namespace {
// Lowers the level and leaves the composition valid. A failed or fresh cache is not raised by it,
// so a remembered failure stays one.
void dropTemperatureState(LiquidBasePropertyCache* cache) {
  if (cache->validityLevel > LIQUID_LEVEL_COMPOSITION) cache->validityLevel = LIQUID_LEVEL_COMPOSITION;
}
}  // namespace

// The first call costs a new temperature step at the next request. Later calls return at once,
// otherwise each transport query would compute the state again.
void LiquidBasePropertyCache_requestTransport(LiquidBasePropertyCache* cache) {
  if (cache->computeTransport) return;
  cache->computeTransport = 1;
  dropTemperatureState(cache);
}

void LiquidBasePropertyCache_requestDerivatives(LiquidBasePropertyCache* cache) {
  if (cache->computeDerivatives) return;
  cache->computeDerivatives = 1;
  dropTemperatureState(cache);
}

// ---- temperature from enthalpy ----------------------------------------------------------

namespace {

// An inversion is accepted when h(T) misses h by at most this share of cp*T.
constexpr double kInversionTolerance = 1e-9;

// For cp = 4000 J/(kg K) and T = 300 K the limit is 1.2e-3 J/kg, which is 3e-7 K in temperature. A
// NaN fails the comparison and is not accepted.
bool closeEnough(double hT, double h, double cp, double T) {
  return std::fabs(hT - h) <= kInversionTolerance * std::fabs(cp * T);
}

// Expects h between h_Tmin and h_Tmax. Tries Newton from the last temperature and falls back on
// bisection if the result misses the tolerance.
double invertInside(LiquidBasePropertyCache* cache, LiquidBaseModel* model, double h) {
  const double lo = cache->T_min;
  const double hi = cache->T_max;
  double start = cache->T;
  // The last T is a good start for small changes of h, but after a failure, a new composition or
  // on a fresh cache it may lie outside the limits. The middle of the range is used then.
  if (!std::isfinite(start) || start < lo || start > hi || start == KORVELLA_LIQUID_UNKNOWN) {
    start = 0.5 * (lo + hi);
    cache->T = start;
  }
  double T = start;
  Korvella_CNewton_getRoot(model->newton, cache, &T, h, lo, hi, start);
  double f = 0, cp = 0;
  // The Newton result is only a candidate and is checked by a fresh evaluation. f is used as h(T)
  // itself, not as its difference from h.
  model->computeSpecificEnthalpyResiduum_T(cache, &f, &cp, T);
  if (closeEnough(f, h, cp, T)) return T;
  // h rises with T: halve the range until the residual is small enough.
  double a = lo, b = hi;
  // Each round halves the range. From 200 K wide it needs about 50 rounds to reach the relative
  // width of 1e-15 near 300 K, so the bound of 200 is a backstop.
  for (int i = 0; i < 200 && b - a > 1e-15 * b; ++i) {
    T = 0.5 * (a + b);
    model->computeSpecificEnthalpyResiduum_T(cache, &f, &cp, T);
    if (closeEnough(f, h, cp, T)) break;
    // h(T) is still too small, so the solution lies above T and the lower end moves up.
    if (f < h)
      a = T;
    else
      b = T;
  }
  // T may still miss the tolerance if the range ran out; the caller checks h once more.
  return T;
}

}  // namespace

// Finds T for h, then lets the model compute the state at that T. The composition step must have
// run before, as it supplies the limits; the validity level is left to the caller.
int LiquidBaseModel_stateFromEnthalpy(const double* xi, LiquidBasePropertyCache* cache,
                                      LiquidBaseModel* model, double h, const char* operation) {
  CallbackFunctions* context = LiquidBasePropertyCache_context(cache);
  const int id = LiquidBasePropertyCache_instanceId(cache);
  double T;
  double hLimit = 0, cpLimit = 0;
  if (h < cache->h_Tmin) {
    model->computeSpecificEnthalpyResiduum_T(cache, &hLimit, &cpLimit, cache->T_min);
    // Below the range h is continued as a straight line with the cp at T_min. With T_min = 250 K,
    // cp = 4000 J/(kg K) and h 4000 J/kg below h_Tmin, T becomes 249 K.
    T = cache->T_min - (cache->h_Tmin - h) / cpLimit;
  } else if (h > cache->h_Tmax) {
    model->computeSpecificEnthalpyResiduum_T(cache, &hLimit, &cpLimit, cache->T_max);
    T = cache->T_max + (h - cache->h_Tmax) / cpLimit;
  } else {
    T = invertInside(cache, model, h);
  }
  // Written as a negation so that NaN is caught too; a cp of 0 at the limit ends here as infinity
  // or NaN.
  if (!(T > 0) || !std::isfinite(T)) {
    KORVELLA_ERROR(context, operation, id, "The specific enthalpy %g J/kg gives no positive temperature.\n",
                   h);
    return LIQUID_FAILED;
  }
  if (!model->computeState_Txi(xi, cache, model, T)) return LIQUID_FAILED;
  // Compares the h of the finished state with the requested one. This also covers temperatures
  // outside the range, where the model must continue h in the same straight line to pass.
  if (!closeEnough(cache->h, h, cache->cp, T)) {
    KORVELLA_ERROR(context, operation, id,
                   "No temperature was found for the specific enthalpy %g J/kg (h(%.15g K) = %.15g J/kg).\n", h,
                   T, cache->h);
    return LIQUID_FAILED;
  }
  // The requested value replaces the one computed within tolerance, so the same request next time
  // matches the cached h and is answered without a new search.
  cache->h = h;
  return LIQUID_OK;
}
