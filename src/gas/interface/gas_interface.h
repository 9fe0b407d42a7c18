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
enum GasNeeds : int { GAS_NEEDS_NONE, GAS_NEEDS_HEAT, GAS_NEEDS_TRANSPORT, GAS_NEEDS_CONDENSING };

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

// GasCache_markRefused for a refused call; returns false.
bool Korvella_Gas_refuseCall(GasCache* cache);

// Whether the rates are finite and the count of composition rates given;
// else a message through the cache's context, and the cache marked failed.
bool Korvella_Gas_ratesAccepted(GasCache* cache, const GasRates& rates, const char* functionName);

// False, with a message, for a medium without condensing component: its
// saturation values are -1, so their rates cannot be had either, and the
// cache fields behind them hold whatever the last state step left there.
bool Korvella_Gas_condensingRatesAvailable(GasCache* cache, const char* functionName);
// True when the state's viscosity and conductivity have derivatives; else
// an error once per object.
bool Korvella_Gas_transportRatesAvailable(GasCache* cache, const char* functionName);

// An object time derivative: check, index, rates, the derivative request,
// the state, the formula.
double Korvella_Gas_derivativeOnObject(const char* functionName, void* object, GasOperation operation,
                                       const GasRequest& request, GasIndex index, GasNeeds needs,
                                       const GasRates& rates, GasRateFormula formula);

// The shared model of a by-name call, or NULL after the lookup's message or,
// for a call that carries mass fractions, the composition check. Every
// by-name call of a name shares one model whatever composition it passes:
// the composition lives in the model's by-name cache, not in its key.
GM_GasMixtureModel* Korvella_getGasModelForFunctions(const char* mediumName, const double* xi, int nc,
                                                     int condensingIndex, bool carriesComposition,
                                                     CallbackFunctions* context);

// A value by medium name: lookup, checks, the request on one of the model's
// two built-in caches under lock_gas, the value.
double Korvella_Gas_byName(const char* functionName, const char* mediumName, int nc, int condensingIndex,
                           GasOperation operation, const GasRequest& request, GasIndex index, bool transport,
                           GasReader reader);

// Moist-air requests: a composition stated as relative humidity or humidity
// ratio, for media of two components.
enum MoistAirOperation : int {
  MOIST_AIR_PHI,                  // setState_pTphixidg
  MOIST_AIR_HUMRATIO,             // setState_pThumRatioxidg
  MOIST_AIR_CONVERSION,           // mass fractions of a humidity ratio
  MOIST_AIR_SATURATION_FRACTION,  // setSaturationWaterMassFraction_pTxidg
  MOIST_AIR_SATURATION_RATIO,     // setSaturationHumRatio_pTxidg
};
struct MoistAirRequest {
  double p;
  double T;
  double third;  // phi in %, or the humidity ratio
  int n;
};
// Moist air is dry air and water: a call of another component count, or a
// medium of another, has no moist-air state, and the host is told so
// ("...; <counted> <count>.").
bool Korvella_MoistAir_countIsTwo(int count, const char* counted, CallbackFunctions* context,
                                  const char* functionName, int id);
double Korvella_MoistAir_byName(const char* functionName, const char* mediumName, int nc, int condensingIndex,
                                MoistAirOperation operation, const MoistAirRequest& request, GasIndex index,
                                bool transport, GasReader reader);
double Korvella_MoistAir_onObject(const char* functionName, void* object, MoistAirOperation operation,
                                  const MoistAirRequest& request, GasIndex index, bool transport,
                                  GasReader reader);

namespace korvella::gas {
// The mass fraction of the condensing component, vapour and condensate.
double condensingMassFraction(const GasCache* cache, const GM_GasMixtureModel* model, int n);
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
