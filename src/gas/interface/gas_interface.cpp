/*
 * Evaluates single properties of gas mixtures for a host that passes either an existing object or
 * a medium name. The entry functions share one path: get a cache, check the index, request
 * optional calculations, run the operation on the cache, then let a reader or rate formula pick
 * one number out of it. Requests have to come before the run, because the run fills the cache that
 * the reader looks at. Calls by name work on caches stored in the model and hold a lock from
 * choosing the cache until the value is read. Failures and exceptions leave the entry functions as
 * KORVELLA_GAS_FAILED, so no exception reaches the host.
 */
#include "gas/interface/gas_interface.h"

#include <cmath>

#include "foundation/call_messages.h"
#include "foundation/external_object.h"
#include "foundation/globals.h"
#include "foundation/message.h"
#include "foundation/model_map.h"
#include "gas/gas_internal.h"

// A void pointer carries no type, so the object check has to pass before the cast. Callers get
// null for a refused object and must test it before touching the cache.
GasCache* Korvella_Gas_checkedObject(void* object, const char* functionName) {
  if (!Korvella_checkObject(object, KORVELLA_OBJECT_GAS, functionName)) return nullptr;
  return static_cast<GasCache*>(object);
}

// Gives the number of valid values for a component index. With nc = 3, GAS_INDEX_ALL allows 0 to 2
// and GAS_INDEX_REDUCED allows 0 to 1. A single-component medium has a reduced count of 0, so
// every reduced index is refused.
int Korvella_Gas_indexCount(const GM_GasMixtureModel* model, GasIndex index) {
  switch (index) {
    case GAS_INDEX_ALL:
      return model->nc;
    case GAS_INDEX_REDUCED:
      return model->nc - 1;
    default:
      return 0;
  }
}

// The upper bound is exclusive: with count 3, n = 2 passes and n = 3 is reported against the range
// 0 to 2.
bool Korvella_Gas_indexInRange(int n, int count, CallbackFunctions* context, const char* functionName) {
  if (n >= 0 && n < count) return true;
  KORVELLA_FATAL(context, functionName, -2, "Index %d is out of bounds {%d, ..., %d}", n, 0, count - 1);
  return false;
}

// Must be called before the operation runs. Results already in the cache were computed without
// transport properties, so the validity level drops to 0 to keep the next state call from reusing
// them. Once the flag is set, further calls return at once and the stored state stays usable.
void Korvella_Gas_requestTransport(GasCache* cache) {
  if (cache->computeTransportProperties) return;
  cache->computeTransportProperties = 1;
  if (cache->validityLevel > 0) cache->validityLevel = 0;
}

// Returns false in every case, so a check can mark the cache and report failure in one return
// statement.
bool Korvella_Gas_refuseCall(GasCache* c) {
  GasCache_markRefused(c);
  return false;
}

bool Korvella_Gas_run(GasCache* c, GasOperation operation, const GasRequest& r, const char* functionName) {
  GM_GasMixtureModel* m = c->model;
  const GM_GasMixtureOperations& op = m->operations;
  switch (operation) {
    case GAS_OPERATION_STATE:
      switch (r.pair) {
        case GAS_PAIR_ph:
          return op.setState_phxi(r.xi, c, m, r.a, r.b) != 0;
        case GAS_PAIR_ps:
          return op.setState_psxi(r.xi, c, m, r.a, r.b) != 0;
        case GAS_PAIR_pT:
          return op.setState_pTxi(r.xi, c, m, r.a, r.b) != 0;
        // Pairs such as GAS_PAIR_T do not fix a state and end here as a failure, without marking
        // the cache.
        default:
          return false;
      }
    case GAS_OPERATION_SIMPLE:
      switch (r.pair) {
        case GAS_PAIR_ph:
          return op.setSimpleCondensingProperties_phxi(r.xi, c, m, r.a, r.b) != 0;
        case GAS_PAIR_pT:
          return op.setSimpleCondensingProperties_pTxi(r.xi, c, m, r.a, r.b) != 0;
        default:
          return false;
      }
    case GAS_OPERATION_TEMPERATURE:
      // The temperature arrives in r.b, the same slot it has in a pT request.
      if (!korvella::input::checkValue(korvella::gas::inputReporter(c, m, functionName),
                                       korvella::input::Quantity::temperature, r.b))
        return Korvella_Gas_refuseCall(c);
      op.setPureComponentProperties_T(c, m, r.b);
      return true;
    case GAS_OPERATION_COMPOSITION:
      // Only the first nc - 1 fractions are given by the host. For nc = 3 two values are checked;
      // for a single component the check is skipped and r.xi is not examined here.
      if (c->nc >= 2 && !korvella::input::checkLeadingFractions(korvella::gas::inputReporter(c, m, functionName), r.xi,
                                                                 c->nc - 1))
        return Korvella_Gas_refuseCall(c);
      op.setMixtureProperties_xi(r.xi, c, m);
      return true;
    // Nothing to compute: the reader takes what the cache or the model already holds.
    case GAS_OPERATION_NONE:
      return true;
  }
  return false;
}

// Turns internal markers into the values the host sees. The finiteness test comes first because
// every comparison with NaN is false, so NaN would otherwise pass through, and because positive
// infinity would otherwise be answered as an unbounded humidity ratio instead of a failure.
double Korvella_Gas_answer(double value) {
  if (!std::isfinite(value) || value == GAS_NOT_COMPUTED || value == -1e30) return KORVELLA_GAS_FAILED;
  if (value >= GAS_UNBOUNDED_HUMIDITY_RATIO) return KORVELLA_GAS_UNBOUNDED_HUMIDITY_RATIO;
  return value;
}

// Works on the cache of the caller's own object, so it needs no model lookup and takes no lock.
// The index is tested before anything is requested or run, so a bad one leaves the validity level
// and the stored state as they were.
double Korvella_Gas_onObject(const char* functionName, void* object, GasOperation operation,
                             const GasRequest& request, GasIndex index, bool transport, GasReader reader) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, functionName);
    if (!c) return KORVELLA_GAS_FAILED;
    GM_GasMixtureModel* m = c->model;
    if (index != GAS_INDEX_SCALAR &&
        !Korvella_Gas_indexInRange(request.n, Korvella_Gas_indexCount(m, index), GasCache_context(c), functionName))
      return KORVELLA_GAS_FAILED;
    if (transport) Korvella_Gas_requestTransport(c);
    if (!Korvella_Gas_run(c, operation, request, functionName)) return KORVELLA_GAS_FAILED;
    const double value = reader(c, m, request.n);
    // Without an operation the reader's value goes back unchanged; only computed values have their
    // markers translated.
    return operation == GAS_OPERATION_NONE ? value : Korvella_Gas_answer(value);
  } catch (...) {
    return KORVELLA_GAS_FAILED;
  }
}

namespace {

// Checks the host's time derivatives before a rate formula uses them. With a count of 0 the array
// is never looked at, so dxi may then be null.
bool ratesOk(GasCache* c, const GasRates& rates, const char* functionName) {
  CallbackFunctions* context = GasCache_context(c);
  if (!std::isfinite(rates.da) || !std::isfinite(rates.db)) {
    KORVELLA_ERROR(context, functionName, GasCache_id(c), "The time derivatives of the inputs are not finite.\n");
    return false;
  }
  if (rates.count <= 0) return true;
  if (!rates.dxi) {
    KORVELLA_ERROR(context, functionName, GasCache_id(c),
                   "The time derivatives of the %d mass fractions were not given.\n", rates.count);
    return false;
  }
  for (int i = 0; i < rates.count; ++i) {
    if (!std::isfinite(rates.dxi[i])) {
      KORVELLA_ERROR(context, functionName, GasCache_id(c), "The time derivative der_xi[%d] is not finite.\n", i);
      return false;
    }
  }
  return true;
}

}  // namespace

// The refusal runs only when the check fails, and since it returns false the whole expression is
// then false.
bool Korvella_Gas_ratesAccepted(GasCache* c, const GasRates& rates, const char* functionName) {
  return ratesOk(c, rates, functionName) || Korvella_Gas_refuseCall(c);
}

// A negative condensingIndex means the medium has no condensing component. This depends on the
// model alone, so it can be tested before the calculation.
bool Korvella_Gas_condensingRatesAvailable(GasCache* c, const char* functionName) {
  if (c->model->condensingIndex >= 0) return true;
  KORVELLA_ERROR(GasCache_context(c), functionName, GasCache_id(c),
                 "The medium has no condensing component: the time derivatives of its saturation values cannot "
                 "be had.\n");
  return Korvella_Gas_refuseCall(c);
}

// Reads flags and a viscosity from the cache, so it is called after the run. Unlike the two checks
// above, it does not mark the cache as refused.
bool Korvella_Gas_transportRatesAvailable(GasCache* c, const char* functionName) {
  if (c->transportDerivativesAvailable && c->eta > 0.0) return true;
  // Like the missing transport values themselves, said once per object and
  // not at every call of a host loop.
  if (c->transportReported & GAS_REPORTED_NO_TRANSPORT_RATES) return false;
  c->transportReported |= GAS_REPORTED_NO_TRANSPORT_RATES;
  KORVELLA_ERROR(GasCache_context(c), functionName, GasCache_id(c),
                 "The transport properties of this medium have no derivatives.\n");
  return false;
}

// Like Korvella_Gas_onObject, but ends in a rate formula that combines cached derivatives with the
// host's time derivatives. What can be judged from the inputs and the model is checked before the
// run; the availability of heat capacity and transport derivatives is read from the cache after
// it.
double Korvella_Gas_derivativeOnObject(const char* functionName, void* object, GasOperation operation,
                                       const GasRequest& request, GasIndex index, GasNeeds needs,
                                       const GasRates& given, GasRateFormula formula) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, functionName);
    if (!c) return KORVELLA_GAS_FAILED;
    GM_GasMixtureModel* m = c->model;
    CallbackFunctions* context = GasCache_context(c);
    if (index != GAS_INDEX_SCALAR &&
        !Korvella_Gas_indexInRange(request.n, Korvella_Gas_indexCount(m, index), context, functionName))
      return KORVELLA_GAS_FAILED;
    // Copied because the count is set here from the medium and the pair, whatever the caller put
    // in it. A ph request with nc = 3 gives 2 fraction rates; a request with GAS_PAIR_T or
    // GAS_PAIR_none gives 0, so its dxi is ignored.
    GasRates rates = given;
    rates.count = (c->nc >= 2 && (request.pair != GAS_PAIR_T && request.pair != GAS_PAIR_none)) ? c->nc - 1 : 0;
    if (!Korvella_Gas_ratesAccepted(c, rates, functionName)) return KORVELLA_GAS_FAILED;
    if (needs == GAS_NEEDS_CONDENSING && !Korvella_Gas_condensingRatesAvailable(c, functionName))
      return KORVELLA_GAS_FAILED;
    GasCache_requestDerivatives(c);
    if (needs == GAS_NEEDS_TRANSPORT) Korvella_Gas_requestTransport(c);
    if (!Korvella_Gas_run(c, operation, request, functionName)) return KORVELLA_GAS_FAILED;
    if (needs == GAS_NEEDS_HEAT && !c->heatCapacityDerivativesAvailable) {
      KORVELLA_ERROR(context, functionName, GasCache_id(c),
                     "A component of this medium gives no temperature derivative of its heat capacity.\n");
      return KORVELLA_GAS_FAILED;
    }
    if (needs == GAS_NEEDS_TRANSPORT && !Korvella_Gas_transportRatesAvailable(c, functionName))
      return KORVELLA_GAS_FAILED;
    const double value = formula(c, rates, request.n);
    // Only NaN becomes a failure here. The marker translation of Korvella_Gas_answer is not
    // applied to derivatives.
    return std::isnan(value) ? KORVELLA_GAS_FAILED : value;
  } catch (...) {
    return KORVELLA_GAS_FAILED;
  }
}

// Finds the model for a call by name and returns null unless it has both caches, since
// Korvella_Gas_byName may choose either one. The component count and the presence of xi matter
// only when the request carries a composition and nc is above 1.
GM_GasMixtureModel* Korvella_getGasModelForFunctions(const char* mediumName, const double* xi, int nc,
                                                     int condensingIndex, bool carriesComposition,
                                                     CallbackFunctions* context) {
  const korvella::input::Reporter where{context, "Function Interface", -2, mediumName};
  if (!korvella::input::checkComponentCountGiven(where, nc)) return nullptr;
  GasModelFactory_register();
  // Looked up without the host's fractions: a key with them would file a new
  // model for every composition a simulation passes.
  GM_GasMixtureModel* model = getGasModel(mediumName, 5, nullptr, 0, condensingIndex, context);
  if (!model || !model->byNameCache || !model->defaultCompositionCache) return nullptr;
  if (carriesComposition && nc > 1 && !korvella::input::checkComponentCountOfMedium(where, nc, model->nc))
    return nullptr;
  if (carriesComposition && nc > 1 && !xi) {
    // Called for its report; the result is not used, because a null xi ends the lookup whatever it
    // returns.
    korvella::input::checkLeadingFractions(where, xi, nc - 1);
    return nullptr;
  }
  return model;
}

// The by-name twin of Korvella_Gas_onObject. The cache belongs to the model and serves every
// caller naming that medium, so the run and the reader must both stay inside the lock; otherwise
// another call could replace the state before it is read.
double Korvella_Gas_byName(const char* functionName, const char* mediumName, int nc, int condensingIndex,
                           GasOperation operation, const GasRequest& request, GasIndex index, bool transport,
                           GasReader reader) {
  try {
    Gb_initialize();
    korvella::StackContext context;
    // These four pairs use mass fractions. The others skip the count comparison, so for them nc
    // only decides which cache is used.
    const bool composition = request.pair == GAS_PAIR_ph || request.pair == GAS_PAIR_ps ||
                             request.pair == GAS_PAIR_pT || request.pair == GAS_PAIR_xi;
    GM_GasMixtureModel* m =
        Korvella_getGasModelForFunctions(mediumName, request.xi, nc, condensingIndex, composition, context);
    if (!m) return KORVELLA_GAS_FAILED;
    if (index != GAS_INDEX_SCALAR &&
        !Korvella_Gas_indexInRange(request.n, Korvella_Gas_indexCount(m, index), context, functionName))
      return KORVELLA_GAS_FAILED;
    korvella::ContextLock lock(context, KORVELLA_MUTEX_lock_gas);
    // With nc of 1 the call uses the cache for the medium's default composition, and no count
    // comparison was made; a larger nc uses the cache that takes the host's fractions.
    GasCache* c = nc > 1 ? m->byNameCache : m->defaultCompositionCache;
    // The model's cache was made for whoever first asked for the model.
    korvella::CallMessages messages(GasCache_context(c), context);
    if (transport) Korvella_Gas_requestTransport(c);
    if (!Korvella_Gas_run(c, operation, request, functionName)) return KORVELLA_GAS_FAILED;
    const double value = reader(c, m, request.n);
    return operation == GAS_OPERATION_NONE ? value : Korvella_Gas_answer(value);
  } catch (...) {
    return KORVELLA_GAS_FAILED;
  }
}

namespace {

bool runMoistAir(GasCache* c, MoistAirOperation operation, const MoistAirRequest& r, const char* functionName) {
  GM_GasMixtureModel* m = c->model;
  const GM_GasMixtureOperations& op = m->operations;
  switch (operation) {
    case MOIST_AIR_PHI:
      return op.setState_pTphixidg(nullptr, c, m, r.p, r.T, r.third) != 0;
    case MOIST_AIR_HUMRATIO:
      return op.setState_pThumRatioxidg(nullptr, c, m, r.p, r.T, r.third) != 0;
    case MOIST_AIR_SATURATION_FRACTION:
      return op.setSaturationWaterMassFraction_pTxidg(nullptr, c, m, r.p, r.T) != 0;
    case MOIST_AIR_SATURATION_RATIO:
      return op.setSaturationHumRatio_pTxidg(nullptr, c, m, r.p, r.T) != 0;
    case MOIST_AIR_CONVERSION: {
      if (!korvella::input::checkValue(korvella::gas::inputReporter(c, m, functionName),
                                       korvella::input::Quantity::humidityRatio, r.third))
        return Korvella_Gas_refuseCall(c);
      // The conversion replaces the composition without a state, so the next
      // state call on this cache recomputes everything.
      c->validityLevel = 0;
      if (!op.computeMassFraction_humRatioxidg(nullptr, c, m, r.third)) return false;
      // Copied to a local so that the input does not point into the cache being updated. One value
      // is enough, as two components have one independent fraction.
      const double first = c->xi[0];
      const int ok = op.setMixtureProperties_xi(&first, c, m);
      // Reset again so the level is 0 whatever the call above left in it; the earlier reset covers
      // the early return when the conversion fails.
      c->validityLevel = 0;
      return ok != 0;
    }
  }
  return false;
}

}  // namespace

// Used for the count the host passes as well as for the medium's own. The counted text completes
// the sentence, as in "nc is 3".
bool Korvella_MoistAir_countIsTwo(int count, const char* counted, CallbackFunctions* context,
                                  const char* functionName, int id) {
  if (count == 2) return true;
  KORVELLA_ERROR(context, functionName, id, "Moist air has two components, dry air and water; %s %d.\n", counted,
                 count);
  return false;
}

// Checks nc before the lookup and the medium's own count after it, since a name can belong to a
// mixture of another size. No composition is passed in, so only byNameCache is needed. Locking and
// message order follow Korvella_Gas_byName.
double Korvella_MoistAir_byName(const char* functionName, const char* mediumName, int nc, int condensingIndex,
                                MoistAirOperation operation, const MoistAirRequest& request, GasIndex index,
                                bool transport, GasReader reader) {
  try {
    Gb_initialize();
    korvella::StackContext context;
    if (!Korvella_MoistAir_countIsTwo(nc, "nc is", context, functionName, -2)) return KORVELLA_GAS_FAILED;
    GasModelFactory_register();
    GM_GasMixtureModel* m = getGasModel(mediumName, 5, nullptr, 0, condensingIndex, context);
    if (!m || !m->byNameCache) return KORVELLA_GAS_FAILED;
    if (index != GAS_INDEX_SCALAR &&
        !Korvella_Gas_indexInRange(request.n, Korvella_Gas_indexCount(m, index), context, functionName))
      return KORVELLA_GAS_FAILED;
    if (!Korvella_MoistAir_countIsTwo(m->nc, "the medium has", context, functionName, -2)) return KORVELLA_GAS_FAILED;
    korvella::ContextLock lock(context, KORVELLA_MUTEX_lock_gas);
    GasCache* c = m->byNameCache;
    korvella::CallMessages messages(GasCache_context(c), context);
    if (transport) Korvella_Gas_requestTransport(c);
    if (!runMoistAir(c, operation, request, functionName)) return KORVELLA_GAS_FAILED;
    return Korvella_Gas_answer(reader(c, m, request.n));
  } catch (...) {
    return KORVELLA_GAS_FAILED;
  }
}

// The object already fixes the medium, so only the model's count is checked, and messages carry
// the object's id. Each result passes through Korvella_Gas_answer, because every moist air
// operation computes something.
double Korvella_MoistAir_onObject(const char* functionName, void* object, MoistAirOperation operation,
                                  const MoistAirRequest& request, GasIndex index, bool transport,
                                  GasReader reader) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, functionName);
    if (!c) return KORVELLA_GAS_FAILED;
    GM_GasMixtureModel* m = c->model;
    if (index != GAS_INDEX_SCALAR &&
        !Korvella_Gas_indexInRange(request.n, Korvella_Gas_indexCount(m, index), GasCache_context(c), functionName))
      return KORVELLA_GAS_FAILED;
    if (!Korvella_MoistAir_countIsTwo(m->nc, "the object's medium has", GasCache_context(c), functionName,
                                      GasCache_id(c)))
      return KORVELLA_GAS_FAILED;
    if (transport) Korvella_Gas_requestTransport(c);
    if (!runMoistAir(c, operation, request, functionName)) return KORVELLA_GAS_FAILED;
    return Korvella_Gas_answer(reader(c, m, request.n));
  } catch (...) {
    return KORVELLA_GAS_FAILED;
  }
}

namespace korvella::gas {

// The test keeps a negative condensingIndex from being used as an array position. The last
// parameter is there only to match the common reader signature.
double condensingMassFraction(const GasCache* cache, const GM_GasMixtureModel* model, int) {
  return model->condensingIndex >= 0 ? cache->xi[model->condensingIndex] : KORVELLA_GAS_FAILED;
}

// Does no range check of its own: the entry must be called with an index kind other than
// GAS_INDEX_SCALAR so that n is bounded first. Only the model is read, so no prior state is
// needed.
double modelMolarMass(const GasCache*, const GM_GasMixtureModel* model, int n) { return model->molarMass[n]; }

// Needs n bounded in the same way, because the array element is dereferenced.
double modelFormation(const GasCache*, const GM_GasMixtureModel* model, int n) {
  return model->pureGasModels[n]->h_formation;
}

double modelFreezing(const GasCache*, const GM_GasMixtureModel* model, int) { return model->T_freeze; }

}  // namespace korvella::gas
