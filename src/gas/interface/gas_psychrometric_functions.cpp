// Exported dew, wet-bulb and ice-bulb temperatures on objects and by medium
// name, the Mollier-chart functions and the temperatures on (p, d). Values of
// the chart family that cannot be had are -1e30; objects are checked like
// every gas object; calls by name check the composition like the other gas
// functions by name and report through the host's process-wide functions.
#include <cmath>
#include <string>

#include "foundation/call_messages.h"
#include "foundation/globals.h"
#include "foundation/input_rule.h"
#include "foundation/message.h"
#include "gas/interface/gas_function_table.h"
#include "gas/interface/gas_interface.h"
#include "korvella/gas.h"

namespace {

// Failure value of the object functions, and of the by-name humid-state functions when the state
// itself cannot be set. Calls by name that fail earlier, in the lookup or the component count,
// return KORVELLA_GAS_FAILED instead, so a caller must test for both.
constexpr double kChartFailure = -1e30;

// Common signature of the model functions behind the bulb table. The last argument b is the second
// input whose meaning the chosen function fixes: h, s or T. Passing an _phxi function together
// with a temperature would compile, so function and b must be picked from the same inputs token.
typedef double (*BulbOperation)(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double b);

// Runs one bulb operation on the cache behind a host object. The name is that of the exported
// function and goes to the object check. A refused object and an exception both end in -1e30,
// because the callers have C linkage and no exception may reach the host.
double bulbOnObject(const char* name, void* object, BulbOperation operation, double p, double b, const double* xi) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    if (!c) return kChartFailure;
    return operation(xi, c, c->model, p, b);
  } catch (...) {
    return kChartFailure;
  }
}

// The model and cache of a call by name; NULL after the lookup's or the
// composition check's message. A call with mass fractions must give them
// for nc > 1; one with dry-gas fractions leaves their test to the state.
struct ByName {
  // Declared first, so it is built before the constructor body hands it to the lookup and
  // destroyed after the other members. Locks and message scopes made from it by the callers are
  // declared after the ByName object and therefore end before it does.
  korvella::StackContext context;
  GM_GasMixtureModel* model = nullptr;
  GasCache* cache = nullptr;
  ByName(const char* mediumName, const double* xi, bool massFractions, int nc, int condensingIndex) {
    // Comes before the lookup because a call by name brings no object whose creation would have
    // started the library earlier.
    Gb_initialize();
    model = Korvella_getGasModelForFunctions(mediumName, xi, nc, condensingIndex, massFractions, context);
    // The lookup was told that xi holds no mass fractions, so the count of a dry-gas call is
    // compared here. An nc of 3 for a medium of two components clears model, and cache then stays
    // NULL. An nc of 1 or less is not compared at this point.
    if (model && !massFractions && nc > 1 &&
        !korvella::input::checkComponentCountOfMedium({context, "Function Interface", -2, mediumName}, nc,
                                                      model->nc))
      model = nullptr;
    // A count above 1 selects the cache kept for compositions given by the caller, any other count
    // the one for the medium's default composition. Both belong to the model and are shared by
    // later calls on it, hence the lock the callers take before using them. A non-null cache
    // implies a non-null model.
    if (model) cache = nc > 1 ? model->byNameCache : model->defaultCompositionCache;
  }
  // For members that read the state of a gas of two components. A count
  // that is not the medium's is told as such; the medium's own count, when
  // not 2, is told as a medium these members do not take.
  bool countIsTwo(const char* mediumName, int nc) {
    // Needs no look at the model: with dry-gas fractions the constructor has already cleared the
    // model if an nc of 2 differed from the medium's count. For other counts model is dereferenced
    // below, so callers test cache before calling this.
    if (nc == 2) return true;
    // Reached with a count of 1 or less, since larger mismatches were stopped in the constructor.
    // An nc of 1 for a two-component medium ends here; an nc of 3 for a medium of three passes on
    // to the message about unsuitable media.
    if (nc != model->nc) {
      korvella::input::checkComponentCountOfMedium({context, "Function Interface", -2, mediumName}, nc, model->nc);
      return false;
    }
    // The answer is false whether or not a message is wanted; leaving here spares building the
    // text when error messages are switched off.
    if (!Korvella_get_debug_level(KORVELLA_ERROR_MESSAGE)) return false;
    const std::string counted = "the medium \"" + std::string(mediumName) + "\" has";
    return Korvella_MoistAir_countIsTwo(nc, counted.c_str(), context, "Function Interface", -2);
  }
};

// By-name counterpart of bulbOnObject: it finds model and cache from the medium name, then calls
// the same operation with the same argument order. xi is passed as mass fractions, so the lookup
// is asked to check them.
double bulbByName(const char* mediumName, int nc, int condensingIndex, BulbOperation operation, double p, double b,
                  const double* xi) {
  try {
    ByName call(mediumName, xi, true, nc, condensingIndex);
    if (!call.cache) return KORVELLA_GAS_FAILED;
    // Held until the return value has been computed, because the cache is shared by the calls on
    // this medium and the operation works in it. The message scope is declared after the lock and
    // so is closed while the lock is still held.
    korvella::ContextLock lock(call.context, KORVELLA_MUTEX_lock_gas);
    korvella::CallMessages messages(GasCache_context(call.cache), call.context);
    return operation(xi, call.cache, call.model, p, b);
  } catch (...) {
    return KORVELLA_GAS_FAILED;
  }
}

// The wet or ice bulb of the state at (p, T, phi) by name; nc must be 2
// where the member demands it.
double bulbOfHumidState(const char* mediumName, int nc, int condensingIndex, bool demandTwo, BulbOperation operation,
                        double p, double T, double phi, const double* xidg) {
  try {
    ByName call(mediumName, xidg, false, nc, condensingIndex);
    // The cache test has to stand first: countIsTwo reads the model, which is NULL after a failed
    // lookup. With demandTwo false, media of other counts go on to the state calculation.
    if (!call.cache || (demandTwo && !call.countIsTwo(mediumName, nc))) return KORVELLA_GAS_FAILED;
    korvella::ContextLock lock(call.context, KORVELLA_MUTEX_lock_gas);
    korvella::CallMessages messages(GasCache_context(call.cache), call.context);
    GasCache* c = call.cache;
    GM_GasMixtureModel* m = call.model;
    // First of two steps: the humid state turns phi and the dry-gas fractions into the full
    // composition c->xi, which the bulb operation needs as input. If it fails, c->xi does not
    // belong to the state asked for, so the function leaves before using it.
    if (!m->operations.setState_pTphixidg(xidg, c, m, p, T, phi)) return kChartFailure;
    // The bulb's own state at (p, T, xi) lies inside every limit and would
    // re-arm a warning of the humid state: a host loop would hear it on
    // every call.
    const char limited = c->rangeLimited;
    // The operation is given the cache's own composition array while it works on that same cache,
    // so any operation passed in must accept xi pointing into c. T goes in as b, which is why only
    // _pTxi operations fit here.
    const double bulb = operation(c->xi, c, m, p, T);
    // Only a nonzero mark is put back. If the humid state was limited with mark 1, rangeWarned
    // becomes 1 again whatever the bulb step left there; with mark 0 the value left by the bulb
    // step stays.
    if (limited) c->rangeWarned = limited;
    return bulb;
  } catch (...) {
    return KORVELLA_GAS_FAILED;
  }
}

// Differs from bulbOfHumidState in two ways: the count of two is demanded on every call, and the
// model function takes p, T and phi directly, so no state is set here first and no range mark has
// to be carried over.
double dewOfHumidState(const char* mediumName, int nc, int condensingIndex, double p, double T, double phi,
                       const double* xidg) {
  try {
    ByName call(mediumName, xidg, false, nc, condensingIndex);
    if (!call.cache || !call.countIsTwo(mediumName, nc)) return KORVELLA_GAS_FAILED;
    korvella::ContextLock lock(call.context, KORVELLA_MUTEX_lock_gas);
    korvella::CallMessages messages(GasCache_context(call.cache), call.context);
    return GM_GasMixtureModel_dewTemperature_pTphixidg(xidg, call.cache, call.model, p, T, phi);
  } catch (...) {
    return KORVELLA_GAS_FAILED;
  }
}

// A value of an object's state after one set-state operation.
template <typename Run, typename Read>
double chartValue(const char* name, void* object, Run run, Read read) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    if (!c) return kChartFailure;
    // The read step must not run after a failed set-state, since the cache could still hold values
    // of an earlier state and the host would take them for an answer. run therefore has to return
    // false on failure; its nonzero result is what permits the read.
    if (!run(c, c->model)) return kChartFailure;
    return read(c);
  } catch (...) {
    return kChartFailure;
  }
}

// Gives every listed output the failure value, passing over null pointers. It returns void so that
// a chart function can mark its outputs and leave in a single return statement.
void failAll(std::initializer_list<double*> outputs) {
  for (double* out : outputs)
    if (out) *out = kChartFailure;
}

// The complete composition of an object's state, as many entries as the host
// sized it by.
int vectorLength(const GasCache* c) { return c->nc >= 2 ? c->nc : 1; }

template <typename Run>
void massFractionVector(const char* name, void* object, double* xi, Run run) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    // Without a cache the length of the host's array is unknown, so a refused object leaves xi
    // untouched instead of filled with failure values.
    if (!c || !xi) return;
    // After a failed step the composition in the cache is the last good
    // state's (or a half-set one), not one of the state asked for.
    const bool ok = run(c, c->model) && !c->stateFailed;
    // The length is taken from the cache after run: a c->nc of 3 writes xi[0] to xi[2], a c->nc of
    // 0 or 1 writes xi[0] alone. On failure all these entries get KORVELLA_GAS_FAILED, so the host
    // does not see a mix of good and failed fractions.
    for (int i = 0; i < vectorLength(c); ++i) xi[i] = ok ? Korvella_Gas_answer(c->xi[i]) : KORVELLA_GAS_FAILED;
  } catch (...) {
  }
}

// Rates of the humidity members: of the three inputs and of the dry-gas
// fractions (only for media with more than two components and a condensing one).
bool humidityRatesAccepted(GasCache* c, double dp, double dT, double dthird, const double* dxidg, int* count,
                           const char* name) {
  // The count handed back decides how many entries of dxidg are used, here and in the later sum. A
  // model of four components with a condensing one gives 2, provided the cache works with at least
  // two; a model of two gives 0.
  const GM_GasMixtureModel* m = c->model;
  *count = (m->nc > 2 && m->condensingIndex >= 0 && c->nc >= 2) ? m->nc - 2 : 0;
  // The record has no place for the rate of the third input, phi or humidity ratio, as it is
  // filled here. That rate is therefore tested separately below, while p, T and the dry-gas rates
  // go through the common check.
  const GasRates rates{0.0, dp, dT, dxidg, *count};
  if (!std::isfinite(dthird)) {
    KORVELLA_ERROR(GasCache_context(c), name, GasCache_id(c), "The time derivatives of the inputs are not finite.\n");
    return Korvella_Gas_refuseCall(c);
  }
  return Korvella_Gas_ratesAccepted(c, rates, name);
}

// Sum of products over the dry-gas fractions: by {2, 3} with rates {0.5, 1} gives 1 + 3 = 4. With
// a count of 0 neither pointer is read and the result is 0, so a null rate array does no harm in
// this sum.
double weighted(const double* by, const double* rates, int count) {
  double s = 0.0;
  for (int k = 0; k < count; ++k) s += by[k] * rates[k];
  return s;
}

}  // namespace

// Arguments and names of the bulb table.
#define KORVELLA_BULB_ARGS_phxi double p, double h, const double* xi
// The suffix after ARGS_ is the inputs token of a table row. It selects the parameter list here,
// the name of the second input in the B_ macros and the ending of the model function, so a new
// token needs an entry in both groups.
#define KORVELLA_BULB_ARGS_psxi double p, double s, const double* xi
#define KORVELLA_BULB_ARGS_pTxi double p, double T, const double* xi
#define KORVELLA_BULB_B_phxi h
#define KORVELLA_BULB_B_psxi s
#define KORVELLA_BULB_B_pTxi T
// Joins the two tokens into a model function's name: wetBulbTemperatureLiq with pTxi becomes
// GM_GasMixtureModel_wetBulbTemperatureLiq_pTxi. A row whose combination has no such function
// fails to compile.
#define KORVELLA_BULB_OPERATION(operation, inputs) GM_GasMixtureModel_##operation##_##inputs
// Two steps are used because # quotes its argument unexpanded; the outer macro lets an argument
// that is itself a macro be expanded first.
#define KORVELLA_BULB_STRING_(a) #a
#define KORVELLA_BULB_STRING(a) KORVELLA_BULB_STRING_(a)

// Chosen by pasting the row's moistAir column onto the macro name, so that column must be a
// literal 0 or 1. With 0 the row gets no moist-air function.
#define KORVELLA_BULB_MOIST_0(word, inputs, operation)
// The moist-air function has the same body as the gas function of its row, so both names give the
// same result for the same arguments.
#define KORVELLA_BULB_MOIST_1(word, inputs, operation)                                                       \
  KORVELLA_API double Korvella_MoistAirFunctions_##word##_##inputs(KORVELLA_BULB_ARGS_##inputs,                 \
                                                                   const char* mediumName, int nc,             \
                                                                   int condensingIndex) {                      \
    return bulbByName(mediumName, nc, condensingIndex, KORVELLA_BULB_OPERATION(operation, inputs), p,          \
                      KORVELLA_BULB_B_##inputs, xi);                                                            \
  }
// One row yields an object function and a by-name function, plus the moist-air name where asked
// for. The object function's own name is quoted into the call, so messages of the object check can
// name the function the host used.
#define KORVELLA_BULB_FUNCTIONS(word, inputs, operation, moistAir)                                                  \
  KORVELLA_API double Korvella_GasObjectFunctions_##word##_##inputs(KORVELLA_BULB_ARGS_##inputs, void* object) {    \
    return bulbOnObject(KORVELLA_BULB_STRING(Korvella_GasObjectFunctions_##word##_##inputs), object,                \
                        KORVELLA_BULB_OPERATION(operation, inputs), p, KORVELLA_BULB_B_##inputs, xi);               \
  }                                                                                                                 \
  KORVELLA_API double Korvella_GasFunctions_##word##_##inputs(KORVELLA_BULB_ARGS_##inputs, const char* mediumName,  \
                                                              int nc, int condensingIndex) {                        \
    return bulbByName(mediumName, nc, condensingIndex, KORVELLA_BULB_OPERATION(operation, inputs), p,               \
                      KORVELLA_BULB_B_##inputs, xi);                                                                \
  }                                                                                                                 \
  KORVELLA_BULB_MOIST_##moistAir(word, inputs, operation)

// Not exported: the moist-air twin of the gas function of the same inputs.
double Korvella_MoistAirFunctions_wetBulbTemperature_pTphixidg(double p, double T, double phi, const double* xidg,
                                                               const char* mediumName, int nc, int condensingIndex) {
  // The false leaves the count free, so a medium of three components is accepted with an nc of 3
  // and its dry-gas fractions in xidg.
  return bulbOfHumidState(mediumName, nc, condensingIndex, false, GM_GasMixtureModel_wetBulbTemperatureLiq_pTxi, p, T,
                          phi, xidg);
}

extern "C" {

// Must stay inside the extern "C" block so that the generated functions have the plain names hosts
// link to. Adding a row to the table is enough to export its functions, once its inputs token has
// the macros above.
KORVELLA_GAS_BULB_TEMPERATURES(KORVELLA_BULB_FUNCTIONS)

KORVELLA_API double Korvella_GasObjectFunctions_dewTemperature_pTphixidg(double p, double T, double phi,
                                                                        const double* xidg, void* object) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_GasObjectFunctions_dewTemperature_pTphixidg");
    if (!c) return kChartFailure;
    // No count of two is demanded on an object, unlike in the by-name function of the same inputs;
    // media of other counts reach the model function.
    return GM_GasMixtureModel_dewTemperature_pTphixidg(xidg, c, c->model, p, T, phi);
  } catch (...) {
    return kChartFailure;
  }
}

KORVELLA_API double Korvella_GasFunctions_wetBulbTemperatureLiquid_pTphixidg(double p, double T, double phi,
                                                                            const double* xidg, const char* mediumName,
                                                                            int nc, int condensingIndex) {
  // Same operation as Korvella_GasFunctions_wetBulbTemperature_pTphixidg, but with the count of
  // two demanded: an nc of 3 for a three-component medium fails here and is calculated there.
  return bulbOfHumidState(mediumName, nc, condensingIndex, true, GM_GasMixtureModel_wetBulbTemperatureLiq_pTxi, p, T,
                          phi, xidg);
}

KORVELLA_API double Korvella_GasFunctions_wetBulbTemperatureSolid_pTphixidg(double p, double T, double phi,
                                                                           const double* xidg, const char* mediumName,
                                                                           int nc, int condensingIndex) {
  // The solid counterpart with the same demand for two components; the ice-bulb function further
  // down runs this operation without that demand.
  return bulbOfHumidState(mediumName, nc, condensingIndex, true, GM_GasMixtureModel_wetBulbTemperatureSolid_pTxi, p,
                          T, phi, xidg);
}

KORVELLA_API double Korvella_GasFunctions_wetBulbTemperature_pTphixidg(double p, double T, double phi,
                                                                      const double* xidg, const char* mediumName,
                                                                      int nc, int condensingIndex) {
  return Korvella_MoistAirFunctions_wetBulbTemperature_pTphixidg(p, T, phi, xidg, mediumName, nc, condensingIndex);
}

KORVELLA_API double Korvella_GasFunctions_iceBulbTemperature_pTphixidg(double p, double T, double phi,
                                                                      const double* xidg, const char* mediumName,
                                                                      int nc, int condensingIndex) {
  // An ice bulb is the wet bulb over the solid phase, hence the Solid operation under another
  // exported name.
  return bulbOfHumidState(mediumName, nc, condensingIndex, false, GM_GasMixtureModel_wetBulbTemperatureSolid_pTxi, p,
                          T, phi, xidg);
}

KORVELLA_API double Korvella_GasFunctions_dewTemperature_pTphixidg(double p, double T, double phi, const double* xidg,
                                                                  const char* mediumName, int nc,
                                                                  int condensingIndex) {
  return dewOfHumidState(mediumName, nc, condensingIndex, p, T, phi, xidg);
}

KORVELLA_API double Korvella_MoistAirFunctions_wetBulbTemperature_pTphi(double p, double T, double phi,
                                                                       const char* mediumName, int nc,
                                                                       int condensingIndex) {
  // These signatures have no argument for dry-gas fractions and pass a null xidg. That goes
  // together with demanding two components: beside the condensing one a single dry gas is left,
  // with no fraction to be given.
  return bulbOfHumidState(mediumName, nc, condensingIndex, true, GM_GasMixtureModel_wetBulbTemperatureLiq_pTxi, p, T,
                          phi, nullptr);
}

KORVELLA_API double Korvella_MoistAirFunctions_iceBulbTemperature_pTphi(double p, double T, double phi,
                                                                       const char* mediumName, int nc,
                                                                       int condensingIndex) {
  return bulbOfHumidState(mediumName, nc, condensingIndex, true, GM_GasMixtureModel_wetBulbTemperatureSolid_pTxi, p,
                          T, phi, nullptr);
}

KORVELLA_API double Korvella_MoistAirFunctions_dewTemperature_pTphi(double p, double T, double phi,
                                                                   const char* mediumName, int nc,
                                                                   int condensingIndex) {
  // No flag is needed for the count, as dewOfHumidState demands two components itself.
  return dewOfHumidState(mediumName, nc, condensingIndex, p, T, phi, nullptr);
}

// ---- temperatures on (p, d) -------------------------------------------------------------

KORVELLA_API double Korvella_GasMixture_temperature_pdxi(double p, double d, const double* xi, void* object) {
  return chartValue(
      "Korvella_GasMixture_temperature_pdxi", object,
      [&](GasCache* c, GM_GasMixtureModel* m) { return m->operations.setState_pdxi(xi, c, m, p, d) != 0; },
      [](const GasCache* c) { return c->T; });
}

KORVELLA_API double Korvella_GasMixture_temperature_pdhumRatioxidg(double p, double d, double humRatio,
                                                                  const double* xidg, void* object) {
  return chartValue(
      "Korvella_GasMixture_temperature_pdhumRatioxidg", object,
      [&](GasCache* c, GM_GasMixtureModel* m) {
        return m->operations.setState_pdhumRatioxidg(xidg, c, m, p, d, humRatio) != 0;
      },
      [](const GasCache* c) { return c->T; });
}

// Kept as an export that always fails, with its inputs unnamed because none is read. The object is
// still checked, since the message needs the context and id of a valid cache.
KORVELLA_API double Korvella_GasMixture_temperature_pdphixidg(double, double, double, const double*, void* object) {
  constexpr const char* name = "Korvella_GasMixture_temperature_pdphixidg";
  GasCache* c = Korvella_Gas_checkedObject(object, name);
  if (c)
    KORVELLA_ERROR(GasCache_context(c), name, GasCache_id(c),
                   "The temperature at a pressure, density and relative humidity is not offered.\n");
  return kChartFailure;
}

// ---- Mollier chart -------------------------------------------------------------------------

KORVELLA_API void Korvella_MoistAir_properties_pYhumRatioxidg(double p, double Y, double humRatio, const double* xidg,
                                                             void* object, double* d, double* h, double* s,
                                                             double* T) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_MoistAir_properties_pYhumRatioxidg");
    // The left side must be tested first, as c->model is read only for a non-null c. Nothing is
    // written before the state succeeds, so the four outputs are either all from one state or all
    // -1e30.
    if (!c || !GM_GasMixtureModel_setState_pYhumRatioxidg(xidg, c, c->model, p, Y, humRatio))
      return failAll({d, h, s, T});
    *d = c->d;
    *h = c->h;
    *s = c->s;
    *T = c->T;
  } catch (...) {
    failAll({d, h, s, T});
  }
}

KORVELLA_API void Korvella_MoistAir_properties_phumRatiophixidg(double p, double humRatio, double phi,
                                                               const double* xidg, void* object, double* d, double* h,
                                                               double* s, double* T, double* Y) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_MoistAir_properties_phumRatiophixidg");
    // Temperature is a result here: humidity ratio and phi at p fix the state. Y, the chart's
    // ordinate, is handed out beside it because it is not among the inputs.
    if (!c || !c->model->operations.setState_phumRatiophixidg(xidg, c, c->model, p, humRatio, phi))
      return failAll({d, h, s, T, Y});
    *d = c->d;
    *h = c->h;
    *s = c->s;
    *T = c->T;
    *Y = c->YMollier;
  } catch (...) {
    failAll({d, h, s, T, Y});
  }
}

KORVELLA_API void Korvella_MoistAir_properties_pYphixidg(double p, double Y, double phi, const double* xidg,
                                                        void* object, double* d, double* h, double* s, double* T,
                                                        double* humRatio) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_MoistAir_properties_pYphixidg");
    // Here Y and phi are given, so the humidity ratio takes the place Y has among the outputs of
    // the function above.
    if (!c || !GM_GasMixtureModel_setState_pYphixidg(xidg, c, c->model, p, Y, phi))
      return failAll({d, h, s, T, humRatio});
    *d = c->d;
    *h = c->h;
    *s = c->s;
    *T = c->T;
    *humRatio = c->humRatio;
  } catch (...) {
    failAll({d, h, s, T, humRatio});
  }
}

KORVELLA_API double Korvella_MoistAir_Y_phxi(double p, double h, const double* xi, void* object) {
  return chartValue(
      "Korvella_MoistAir_Y_phxi", object,
      [&](GasCache* c, GM_GasMixtureModel* m) { return m->operations.setState_phxi(xi, c, m, p, h) != 0; },
      [](const GasCache* c) { return c->YMollier; });
}

KORVELLA_API double Korvella_MoistAir_Y_pTxi(double p, double T, const double* xi, void* object) {
  return chartValue(
      "Korvella_MoistAir_Y_pTxi", object,
      [&](GasCache* c, GM_GasMixtureModel* m) { return m->operations.setState_pTxi(xi, c, m, p, T) != 0; },
      [](const GasCache* c) { return c->YMollier; });
}

KORVELLA_API double Korvella_MoistAir_Y_pTphixidg(double p, double T, double phi, const double* xidg, void* object) {
  return chartValue(
      "Korvella_MoistAir_Y_pTphixidg", object,
      [&](GasCache* c, GM_GasMixtureModel* m) { return m->operations.setState_pTphixidg(xidg, c, m, p, T, phi) != 0; },
      [](const GasCache* c) { return c->YMollier; });
}

KORVELLA_API double Korvella_MoistAir_Y_pTwetBulbhumRatioxidg(double p, double T, double humRatio, const double* xidg,
                                                             void* object) {
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_MoistAir_Y_pTwetBulbhumRatioxidg");
    if (!c) return kChartFailure;
    // The model function returns Y itself; no state is set through chartValue and c->YMollier is
    // not read, so its return value goes to the host unchanged.
    return GM_GasMixtureModel_computeY_pTwetBulbhumRatioxidg(xidg, c, c->model, p, T, humRatio);
  } catch (...) {
    return kChartFailure;
  }
}

KORVELLA_API double Korvella_MoistAir_humRatio_pTphixidg(double p, double T, double phi, const double* xidg,
                                                        void* object) {
  return chartValue(
      "Korvella_MoistAir_humRatio_pTphixidg", object,
      [&](GasCache* c, GM_GasMixtureModel* m) { return m->operations.setState_pTphixidg(xidg, c, m, p, T, phi) != 0; },
      [](const GasCache* c) { return c->humRatio; });
}

KORVELLA_API double Korvella_MoistAir_der_humRatio_pTphixidg(double p, double T, double phi, const double* xidg,
                                                            double der_p, double der_T, double der_phi,
                                                            const double* der_xidg, void* object) {
  constexpr const char* name = "Korvella_MoistAir_der_humRatio_pTphixidg";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    int n = 0;
    // Rates are tested before the state is touched, so a refused call does not replace the state
    // in the cache. The test also sets n, which the sum at the end relies on.
    if (!c || !humidityRatesAccepted(c, der_p, der_T, der_phi, der_xidg, &n, name)) return kChartFailure;
    // Must precede the set-state call, which is the step that fills the partial derivatives read
    // below.
    GasCache_requestDerivatives(c);
    if (!c->model->operations.setState_pTphixidg(xidg, c, c->model, p, T, phi)) return kChartFailure;
    // Total derivative by the chain rule. With der_T = 1 and all other rates 0 the result is
    // dhumRatio_dT_pphi alone; a medium of two components has n = 0 and gets nothing from the
    // dry-gas term.
    return c->dhumRatio_dp_Tphi * der_p + c->dhumRatio_dT_pphi * der_T + c->dhumRatio_dphi_pT * der_phi +
           weighted(c->dhumRatio_dxidg, der_xidg, n);
  } catch (...) {
    return kChartFailure;
  }
}

KORVELLA_API double Korvella_MoistAir_phi_pYhumRatioxidg(double p, double Y, double humRatio, const double* xidg,
                                                        void* object) {
  return chartValue(
      "Korvella_MoistAir_phi_pYhumRatioxidg", object,
      [&](GasCache* c, GM_GasMixtureModel* m) {
        return GM_GasMixtureModel_setState_pYhumRatioxidg(xidg, c, m, p, Y, humRatio) != 0;
      },
      [](const GasCache* c) { return c->phi; });
}

KORVELLA_API double Korvella_MoistAir_phi_pThumRatioxidg(double p, double T, double humRatio, const double* xidg,
                                                        void* object) {
  return chartValue(
      "Korvella_MoistAir_phi_pThumRatioxidg", object,
      [&](GasCache* c, GM_GasMixtureModel* m) {
        return m->operations.setState_pThumRatioxidg(xidg, c, m, p, T, humRatio) != 0;
      },
      [](const GasCache* c) { return c->phi; });
}

KORVELLA_API double Korvella_MoistAir_der_phi_pThumRatioxidg(double p, double T, double humRatio, const double* xidg,
                                                            double der_p, double der_T, double der_humRatio,
                                                            const double* der_xidg, void* object) {
  constexpr const char* name = "Korvella_MoistAir_der_phi_pThumRatioxidg";
  try {
    GasCache* c = Korvella_Gas_checkedObject(object, name);
    int n = 0;
    if (!c || !humidityRatesAccepted(c, der_p, der_T, der_humRatio, der_xidg, &n, name)) return kChartFailure;
    // The same order as in the derivative of the humidity ratio: request first, then the state,
    // then the partial derivatives of phi.
    GasCache_requestDerivatives(c);
    if (!c->model->operations.setState_pThumRatioxidg(xidg, c, c->model, p, T, humRatio)) return kChartFailure;
    // Here the humidity ratio is the third input, so its partial derivative is taken at fixed p
    // and T. A der_humRatio of 2 with the other rates 0 gives twice dphi_dhumRatio_pT.
    return c->dphi_dp_ThumRatio * der_p + c->dphi_dT_phumRatio * der_T + c->dphi_dhumRatio_pT * der_humRatio +
           weighted(c->dphi_dxidg, der_xidg, n);
  } catch (...) {
    return kChartFailure;
  }
}

KORVELLA_API void Korvella_MoistAir_massFractionVector_pThumRatioxidg(double p, double T, double humRatio,
                                                                     const double* xidg, void* object, double* xi) {
  // The lambda only sets the state; massFractionVector then copies the complete composition from
  // the cache. The other three set-state variants below differ from this one in their inputs
  // alone.
  massFractionVector("Korvella_MoistAir_massFractionVector_pThumRatioxidg", object, xi,
                     [&](GasCache* c, GM_GasMixtureModel* m) {
                       return m->operations.setState_pThumRatioxidg(xidg, c, m, p, T, humRatio) != 0;
                     });
}

KORVELLA_API void Korvella_MoistAir_massFractionVector_pTxiVaporxidg(double p, double T, double xiVapour,
                                                                    const double* xidg, void* object, double* xi) {
  massFractionVector("Korvella_MoistAir_massFractionVector_pTxiVaporxidg", object, xi,
                     [&](GasCache* c, GM_GasMixtureModel* m) {
                       return m->operations.setState_pTxiVaporxidg(xidg, c, m, p, T, xiVapour) != 0;
                     });
}

KORVELLA_API void Korvella_MoistAir_massFractionVector_phxiVaporxidg(double p, double h, double xiVapour,
                                                                    const double* xidg, void* object, double* xi) {
  massFractionVector("Korvella_MoistAir_massFractionVector_phxiVaporxidg", object, xi,
                     [&](GasCache* c, GM_GasMixtureModel* m) {
                       return m->operations.setState_phxiVaporxidg(xidg, c, m, p, h, xiVapour) != 0;
                     });
}

KORVELLA_API void Korvella_MoistAir_massFractionVector_pdhumRatioxidg(double p, double d, double humRatio,
                                                                     const double* xidg, void* object, double* xi) {
  massFractionVector("Korvella_MoistAir_massFractionVector_pdhumRatioxidg", object, xi,
                     [&](GasCache* c, GM_GasMixtureModel* m) {
                       return m->operations.setState_pdhumRatioxidg(xidg, c, m, p, d, humRatio) != 0;
                     });
}

KORVELLA_API void Korvella_MoistAir_getMassFractionVector(void* object, double* xi) {
  // Sets no state, so the composition is that of whatever the object calculated last. As run
  // always succeeds, stateFailed alone decides whether fractions or failure values are written.
  massFractionVector("Korvella_MoistAir_getMassFractionVector", object, xi,
                     [](GasCache*, GM_GasMixtureModel*) { return true; });
}

KORVELLA_API void Korvella_MoistAir_setYReference_T(double T, void* object) {
  GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_MoistAir_setYReference_T");
  if (c) GM_GasMixtureModel_setYReference(c, c->model, T);
}

KORVELLA_API double Korvella_MoistAir_numberOfComponents(void* object) {
  GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_MoistAir_numberOfComponents");
  // The model's own count, which need not equal the c->nc that sizes the mass fraction arrays. It
  // is returned as a double, and a refused object gives KORVELLA_GAS_FAILED, not -1e30.
  return c ? c->model->nc : KORVELLA_GAS_FAILED;
}

KORVELLA_API double Korvella_MoistAir_TFreeze_CondensingComponent(void* object) {
  GasCache* c = Korvella_Gas_checkedObject(object, "Korvella_MoistAir_TFreeze_CondensingComponent");
  return c ? c->model->T_freeze : kChartFailure;
}

KORVELLA_API double Korvella_MoistAir_hFreeze_CondensingComponent(void* object) {
  constexpr const char* name = "Korvella_MoistAir_hFreeze_CondensingComponent";
  GasCache* c = Korvella_Gas_checkedObject(object, name);
  if (!c) return kChartFailure;
  const GM_GasMixtureModel* m = c->model;
  // A negative index marks a medium without a condensing component, while 0 is a valid one. The
  // test must come before the array access below, which would otherwise read in front of
  // hAtTriplePoint.
  if (m->condensingIndex < 0) {
    KORVELLA_ERROR(GasCache_context(c), name, GasCache_id(c), "No condensing component has been defined.\n");
    return kChartFailure;
  }
  return m->hAtTriplePoint[m->condensingIndex];
}

}  // extern "C"
