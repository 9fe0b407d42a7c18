/*
 * Answers single-value liquid requests and their time derivatives, either for a medium name or on
 * an existing object. Both paths check the inputs, let the model set the state in a property
 * cache, and then read one member of that cache. A call by name works on the cache of a shared
 * model and holds lock_liq while it sets and reads the state; the same lock guards the record of
 * the last refused request. A derivative on an object runs the same state calculation and then
 * applies the chain rule through temperature. Failures and exceptions come back as
 * KORVELLA_LIQUID_FAILED.
 */
#include "liquid/interface/liquid_interface.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/call_messages.h"
#include "foundation/external_object.h"
#include "foundation/input_rule.h"
#include "foundation/message.h"
#include "foundation/model_map.h"
#include "liquid/liquid_registration.h"

namespace {

bool known(double v) { return v != KORVELLA_LIQUID_UNKNOWN && std::isfinite(v); }

// The temperature rate of a value; ok false when a value it needs is not
// available, bound true where the formula divides by zero.
struct Rate {
  bool ok;
  bool bound;
  // Change of the property per kelvin; it holds 0 and means nothing unless ok is true and bound is
  // false.
  double value;
};

// Gives the derivative of a property with respect to temperature from the values in the cache.
// Korvella_Liquid_timeDerivative multiplies it by dT/dt.
Rate rateOf(const LiquidBasePropertyCache* c, LiquidRate rate) {
  // A set bit rules the value out even when the member holds a finite number; after that, every
  // listed value must be known.
  auto available = [c](unsigned bits, std::initializer_list<double> values) {
    if (c->unavailable & bits) return false;
    for (double v : values)
      if (!known(v)) return false;
    return true;
  };
  const Rate none{false, false, 0};
  switch (rate) {
    case LIQUID_RATE_DENSITY:
      if (!available(LIQUID_NO_DRHODT, {c->drhodT})) return none;
      return {true, false, c->drhodT};
    // The temperature derivative of enthalpy is cp itself, so no separate derivative or
    // availability bit is involved.
    case LIQUID_RATE_ENTHALPY:
      if (!available(0, {c->cp})) return none;
      return {true, false, c->cp};
    case LIQUID_RATE_HEAT_CAPACITY:
      if (!available(LIQUID_NO_DCPDT, {c->dcpdT})) return none;
      return {true, false, c->dcpdT};
    case LIQUID_RATE_EXPANSION:
      if (!available(LIQUID_NO_DRHODT | LIQUID_NO_D2RHODT2, {c->drhodT, c->d2rhodT2, c->d}) || !(c->d > 0))
        return none;
      // Derivative of beta = -drhodT / d by the quotient rule. With d = 1000, drhodT = -0.5 and
      // d2rhodT2 = -0.004 it gives 2.5e-7 + 4e-6 = 4.25e-6.
      return {true, false, c->drhodT * c->drhodT / (c->d * c->d) - c->d2rhodT2 / c->d};
    case LIQUID_RATE_PRANDTL:
      if (!available(LIQUID_NO_DETADT | LIQUID_NO_DCPDT | LIQUID_NO_DLAMBDADT,
                     {c->cp, c->eta, c->lambda, c->detadT, c->dcpdT, c->dlambdadT}) ||
          !(c->eta > 0) || c->lambda < 0)
        return none;
      // A zero conductivity passes the check above so that it can be told apart here as a division
      // by zero; a negative one counts as not available.
      if (c->lambda == 0) return {true, true, 0};
      // Derivative of Pr = eta * cp / lambda. With cp = 4000, eta = 0.001, lambda = 0.5, detadT =
      // -2e-5, dcpdT = 0 and dlambdadT = 0.001 the bracket is -0.08 - 0.008 = -0.088, and the
      // result is -0.176.
      return {true, false,
              (c->cp * c->detadT + c->eta * c->dcpdT - c->eta * c->cp / c->lambda * c->dlambdadT) /
                  c->lambda};
    case LIQUID_RATE_CONDUCTIVITY:
      // The formula does not use lambda itself, but a derivative is only given beside a positive
      // value. Zero is refused here, unlike for the Prandtl number.
      if (!available(LIQUID_NO_DLAMBDADT, {c->dlambdadT, c->lambda}) || !(c->lambda > 0)) return none;
      return {true, false, c->dlambdadT};
    case LIQUID_RATE_VISCOSITY:
      if (!available(LIQUID_NO_DETADT, {c->detadT, c->eta}) || !(c->eta > 0)) return none;
      return {true, false, c->detadT};
    case LIQUID_RATE_TEMPERATURE:
      // The derivative of T with respect to itself, so the final answer is dT/dt; for an enthalpy
      // input that is der_h / cp.
      return {true, false, 1};
    default:
      return none;
  }
}

}  // namespace

// Returns null when the object fails the check for a liquid object. The cast is valid only after
// that check.
LiquidBasePropertyCache* Korvella_Liquid_checkedObject(void* object, const char* functionName) {
  if (!Korvella_checkObject(object, KORVELLA_OBJECT_LIQUID, functionName)) return nullptr;
  return static_cast<LiquidBasePropertyCache*>(object);
}

namespace {

// The input rule on a request with its given mass fractions; false after
// the message.
bool requestAccepted(const korvella::input::Reporter& where, const double* xi, int fractions, const LiquidCall& call,
                     bool report = true) {
  using korvella::input::Quantity;
  const bool withPressure = call.kind == LIQUID_REQUEST_pTxi || call.kind == LIQUID_REQUEST_phxi;
  const bool fromT = call.kind == LIQUID_REQUEST_Txi || call.kind == LIQUID_REQUEST_pTxi;
  const bool withState = call.kind != LIQUID_REQUEST_xi;
  // Enthalpy is held to the general rule for values, so its name is passed separately for the
  // message.
  const Quantity input = fromT ? Quantity::temperature : Quantity::value;
  // This first pass writes no message. Pressure and input are checked only when the kind of
  // request carries them, and a null composition is refused as soon as fractions are expected.
  if ((!withPressure || korvella::input::accepted(Quantity::pressure, call.p)) &&
      (!withState || korvella::input::accepted(input, call.in)) &&
      (fractions <= 0 || (xi && korvella::input::leadingFractionsAccepted(xi, fractions))))
    return true;
  if (!report) return false;
  // Repeats the checks with messages; the chain stops at the first one that fails, so later inputs
  // are not reported as well.
  return (!withPressure || korvella::input::checkValue(where, Quantity::pressure, call.p)) &&
         (!withState || korvella::input::checkValue(where, input, call.in, fromT ? nullptr : "specific enthalpy")) &&
         korvella::input::checkLeadingFractions(where, xi, fractions);
}

}  // namespace

// Sets the state of the cache for one request and returns whether it holds. The callers in this
// file ignore the result and rely on validityLevel, which the answer functions test again.
bool Korvella_Liquid_run(LiquidBasePropertyCache* cache, const double* xi, const LiquidCall& call,
                         const char* functionName) {
  LiquidBaseModel* model = LiquidBasePropertyCache_model(cache);
  const korvella::input::Reporter where{LiquidBasePropertyCache_context(cache), functionName,
                                        LiquidBasePropertyCache_instanceId(cache),
                                        model->information ? model->information->completeMediumName : nullptr};
  // A host asks one state for several values: refused inputs asked again
  // fail without a message each time.
  if (LiquidBasePropertyCache_repeatsFailure(cache, call.kind, xi, call.in, call.p)) return false;
  // Only the leading nc - 1 fractions are checked, so a medium of three components has two
  // checked. A fixed composition or a single component needs none, and xi may then be null.
  if (!requestAccepted(where, xi, cache->fixedComposition || model->nc < 2 ? 0 : model->nc - 1, call)) {
    // Nothing of an earlier state may be read after a refused request.
    LiquidBasePropertyCache_markRequestFailed(cache, call.kind, xi, call.in, call.p);
    return false;
  }
  switch (call.kind) {
    case LIQUID_REQUEST_Txi:
      model->setState_Txi(xi, cache, model, call.in);
      break;
    case LIQUID_REQUEST_hxi:
      model->setState_hxi(xi, cache, model, call.in);
      break;
    case LIQUID_REQUEST_pTxi:
      model->setState_pTxi(xi, cache, model, call.p, call.in);
      break;
    case LIQUID_REQUEST_phxi:
      model->setState_phxi(xi, cache, model, call.p, call.in);
      break;
    case LIQUID_REQUEST_xi:
      model->setState_xi(xi, cache, model);
      break;
    default:
      return false;
  }
  // The setState calls return nothing that is used here; a failure inside the model shows only in
  // the level it leaves in the cache.
  return cache->validityLevel != LIQUID_LEVEL_FAILED;
}

// The level is tested before the value, because a member may still hold a finite number after a
// failed state.
double Korvella_Liquid_answer(const LiquidBasePropertyCache* cache, double value) {
  if (cache->validityLevel == LIQUID_LEVEL_FAILED || !known(value)) return KORVELLA_LIQUID_FAILED;
  return value;
}

double Korvella_Liquid_timeDerivative(const LiquidBasePropertyCache* cache, LiquidRate rate, int request,
                                      double inputRate) {
  if (cache->validityLevel == LIQUID_LEVEL_FAILED || !std::isfinite(inputRate))
    return KORVELLA_LIQUID_FAILED;
  double dTdt = inputRate;
  bool bound = false;
  // With an enthalpy input, dT/dt = der_h / cp. For der_h = 8000 and cp = 4000 that is 2 K/s, and
  // a drhodT of -0.5 then gives a density rate of -1 kg/(m3 s).
  if (request == LIQUID_REQUEST_hxi || request == LIQUID_REQUEST_phxi) {
    if (!known(cache->cp)) return KORVELLA_LIQUID_FAILED;
    // A zero cp is only noted here, so that a property rate that is not available still answers
    // KORVELLA_LIQUID_FAILED ahead of the division bound.
    if (cache->cp == 0)
      bound = true;
    else
      dTdt = inputRate / cache->cp;
  }
  const Rate r = rateOf(cache, rate);
  if (!r.ok) return KORVELLA_LIQUID_FAILED;
  if (bound || r.bound) return KORVELLA_LIQUID_DIVISION_BOUND;
  return dTdt * r.value;
}

LiquidBaseModel* Korvella_getLiquidModelForFunctions(const char* liquidName, const double* xi, int nc,
                                                     CallbackFunctions* context) {
  // The count is held to the rule of the other families' calls by name.
  const korvella::input::Reporter where{context, "Function Interface", -2, liquidName};
  if (!korvella::input::checkComponentCountGiven(where, nc)) return nullptr;
  Korvella_Liquid_registerSubsystem();
  // One model for every composition a host passes: each call brings its own
  // to the model's cache, so a host that varies it builds nothing new.
  LiquidBaseModel* model = getLiquidModelForAnyComposition(liquidName, 1, xi, nc, context);
  // Calls by name set their state in the model's own cache, so a model without one is of no use to
  // them.
  if (!model || !model->cache) return nullptr;
  // The count is compared with the medium only when a composition is given; without xi there are
  // no fractions it could describe.
  if (xi && nc > 1 && !korvella::input::checkComponentCountOfMedium(where, nc, model->nc)) return nullptr;
  return model;
}

namespace {

// The last request by name that the input rule refused (guarded by
// lock_liq): a host that asks the same refused state for several values
// hears of it once. A request that is accepted forgets it.
struct RefusedByName {
  bool held = false;
  std::string name;
  LiquidCall call{};
  std::vector<double> xi;

  // As for a cache's failed request, a NaN never equals.
  static bool same(double a, double b) { return a == b; }
  // The name, kind, both inputs and each checked fraction must agree. A request refused for a NaN
  // never matches, so it is reported each time.
  bool matches(const char* liquidName, const LiquidCall& c, const double* given, int count) const {
    if (!held || !liquidName || name != liquidName || call.kind != c.kind || !same(call.in, c.in) ||
        !same(call.p, c.p) || xi.size() != static_cast<size_t>(count))
      return false;
    for (int i = 0; i < count; ++i)
      if (!same(xi[i], given[i])) return false;
    return true;
  }
  void hold(const char* liquidName, const LiquidCall& c, const double* given, int count) {
    // Without a name nothing is held, as a string cannot be assigned from null; such refusals are
    // reported each time.
    held = liquidName != nullptr;
    if (!held) return;
    name = liquidName;
    call = c;
    xi.assign(given, given + count);
  }
};

// There is one slot for all media and hosts. Refused requests A, B, A in turn give three messages,
// as each replaces the one before.
RefusedByName g_refusedByName;

}  // namespace

double Korvella_Liquid_byName(const char* liquidName, const double* xi, int nc, const LiquidCall& call,
                              double LiquidBasePropertyCache::*field) {
  try {
    korvella::StackContext context;
    // Checked before the lookup, so that a refused composition builds nothing.
    const bool countKnown = xi && nc >= 2 && korvella::input::countFitsName(liquidName, nc);
    // Stays 0 when xi is null, so matches and hold never read through a null composition.
    const int fractions = countKnown ? nc - 1 : 0;
    // Runs without messages first, since whether to report depends on the record of the last
    // refusal.
    if (!requestAccepted({context, nullptr, -2, liquidName}, xi, fractions, call, false)) {
      bool repeated = false;
      {
        // Comparing and recording happen under one lock, so two threads with the same refused
        // request do not both report it. The block ends before the message is written.
        korvella::ContextLock lock(context, KORVELLA_MUTEX_lock_liq);
        repeated = g_refusedByName.matches(liquidName, call, xi, fractions);
        if (!repeated) g_refusedByName.hold(liquidName, call, xi, fractions);
      }
      if (!repeated) requestAccepted({context, "Korvella_LiquidFunctions", -2, liquidName}, xi, fractions, call);
      return KORVELLA_LIQUID_FAILED;
    }
    LiquidBaseModel* model = Korvella_getLiquidModelForFunctions(liquidName, xi, nc, context);
    if (!model) return KORVELLA_LIQUID_FAILED;
    // Held until the return, because other calls for this medium use the same cache and could
    // replace the state between setting it and reading the member. The message redirection below
    // is declared later and so ends first, still under the lock.
    korvella::ContextLock lock(context, KORVELLA_MUTEX_lock_liq);
    g_refusedByName.held = false;
    LiquidBasePropertyCache* cache = model->cache;
    // The model's cache was made for whoever first asked for the model: its
    // messages go to this call's host functions.
    korvella::CallMessages messages(LiquidBasePropertyCache_context(cache), context);
    Korvella_Liquid_run(cache, xi, call, "Korvella_LiquidFunctions");
    return Korvella_Liquid_answer(cache, cache->*field);
  } catch (...) {
    return KORVELLA_LIQUID_FAILED;
  }
}

double Korvella_Liquid_onObject(const char* functionName, void* object, const double* xi,
                                const LiquidCall& call, double LiquidBasePropertyCache::*field,
                                bool transport) {
  try {
    LiquidBasePropertyCache* cache = Korvella_Liquid_checkedObject(object, functionName);
    if (!cache) return KORVELLA_LIQUID_FAILED;
    // Must come before the run, which is what calculates the values.
    if (transport) LiquidBasePropertyCache_requestTransport(cache);
    Korvella_Liquid_run(cache, xi, call, functionName);
    return Korvella_Liquid_answer(cache, cache->*field);
  } catch (...) {
    return KORVELLA_LIQUID_FAILED;
  }
}

double Korvella_Liquid_derivativeOnObject(const char* functionName, void* object, const double* xi,
                                          const LiquidCall& call, LiquidRate rate, bool transport,
                                          double inputRate) {
  try {
    LiquidBasePropertyCache* cache = Korvella_Liquid_checkedObject(object, functionName);
    if (!cache) return KORVELLA_LIQUID_FAILED;
    // Reported here because Korvella_Liquid_timeDerivative refuses such a rate without a message.
    // The state is not run in that case.
    if (!std::isfinite(inputRate)) {
      KORVELLA_ERROR(LiquidBasePropertyCache_context(cache), functionName,
                     LiquidBasePropertyCache_instanceId(cache),
                     "The time derivative %g of the input is not finite.\n", inputRate);
      return KORVELLA_LIQUID_FAILED;
    }
    // Both requests precede the run, so that the derivatives read by rateOf are asked for when the
    // state is calculated.
    LiquidBasePropertyCache_requestDerivatives(cache);
    if (transport) LiquidBasePropertyCache_requestTransport(cache);
    Korvella_Liquid_run(cache, xi, call, functionName);
    // The kind of request decides whether the input rate is already dT/dt or must first be divided
    // by cp.
    return Korvella_Liquid_timeDerivative(cache, rate, call.kind, inputRate);
  } catch (...) {
    return KORVELLA_LIQUID_FAILED;
  }
}
