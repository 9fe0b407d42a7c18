// What the exported gas functions share: the object check, the run of one
// request on a cache through the model's table, and how cache values and
// their rates become host results (never a marker; -1 for what cannot be had).
#pragma once

#include "foundation/callback_functions.h"
#include "gas/gas_cache.h"
#include "gas/gas_mixture_model.h"

// The inputs of a request: the pair of a state, a temperature, a composition
// or none, and the component index where there is one.
enum GasPair : int { GAS_PAIR_ph, GAS_PAIR_ps, GAS_PAIR_pT, GAS_PAIR_T, GAS_PAIR_xi, GAS_PAIR_none };
enum GasOperation : int {
  GAS_OPERATION_STATE,
  GAS_OPERATION_SIMPLE,
  GAS_OPERATION_TEMPERATURE,
  GAS_OPERATION_COMPOSITION,
  GAS_OPERATION_NONE,
};
// The vector a component index reads: none, nc entries, nc-1 entries.
enum GasIndex : int { GAS_INDEX_SCALAR, GAS_INDEX_ALL, GAS_INDEX_REDUCED };
enum GasNeeds : int { GAS_NEEDS_NONE, GAS_NEEDS_HEAT, GAS_NEEDS_TRANSPORT };

struct GasRequest {
  GasPair pair;
  double a;  // p, or T for a temperature
  double b;  // h, s or T
  const double* xi;
  int n;
};

// Rates of a derivative request: of the two inputs and of the mass fractions.
struct GasRates {
  double p;
  double da;
  double db;
  const double* dxi;
  int count;  // entries of dxi read: the object's nc - 1, or 0
};

inline constexpr double KORVELLA_GAS_FAILED = -1.0;
inline constexpr double KORVELLA_GAS_DIVISION_BOUND = 1e30;
inline constexpr double KORVELLA_GAS_UNBOUNDED_HUMIDITY_RATIO = 1e20;

// The cache of a live gas object, or NULL (a foreign or destroyed pointer
// reported as naming functionName; NULL silently).
GasCache* Korvella_Gas_checkedObject(void* object, const char* functionName);

// Whether n indexes a vector of count entries; else the fatal index message
// under functionName through context.
bool Korvella_Gas_indexInRange(int n, int count, CallbackFunctions* context, const char* functionName);
// The entries of the vector an index of this kind reads.
int Korvella_Gas_indexCount(const GM_GasMixtureModel* model, GasIndex index);

// Runs the request's operation on the cache; false when no value of it can
// be read (refused inputs reported, or a failed state).
bool Korvella_Gas_run(GasCache* cache, GasOperation operation, const GasRequest& request,
                      const char* functionName);

// A cache value as a host result: -1 for a marker of a value never computed
// or not available; the unbounded saturation humidity ratio as 1e20.
double Korvella_Gas_answer(double value);

// Switches the transport step on for good; the next state recomputes.
void Korvella_Gas_requestTransport(GasCache* cache);

// Reads one value of a cache after its request.
typedef double (*GasReader)(const GasCache* cache, const GM_GasMixtureModel* model, int n);
// The formula of a time derivative on the cache's derivatives.
typedef double (*GasRateFormula)(const GasCache* cache, const GasRates& rates, int n);

// An object value: check, index, the request, the value.
double Korvella_Gas_onObject(const char* functionName, void* object, GasOperation operation,
                             const GasRequest& request, GasIndex index, bool transport, GasReader reader);

// An object time derivative: check, index, rates, the derivative request,
// the state, the formula.
double Korvella_Gas_derivativeOnObject(const char* functionName, void* object, GasOperation operation,
                                       const GasRequest& request, GasIndex index, GasNeeds needs,
                                       const GasRates& rates, GasRateFormula formula);

namespace korvella::gas {
// Data of the model itself, read without a state.
double modelMolarMass(const GasCache* cache, const GM_GasMixtureModel* model, int n);
double modelFormation(const GasCache* cache, const GM_GasMixtureModel* model, int n);
double modelFreezing(const GasCache* cache, const GM_GasMixtureModel* model, int n);
}  // namespace korvella::gas

// A gas object reporting through a copy of context (NULL: the process-wide
// message functions); NULL after the fatal message when the medium cannot
// be made. The generic object creator reaches the gas family through it.
void* Korvella_Gas_createExternalObject_callbackFunctions(const char* mediumName, int flags, const double* xi, int nc,
                                                          int condensingIndex, CallbackFunctions* context);
