// What the exported liquid functions share: the object check, the run of one
// request on a cache, and how cache values and their temperature rates
// become host results (never a marker, -1 for what cannot be had).
#pragma once

#include "foundation/callback_functions.h"
#include "liquid/liquid_models.h"

// One set-state request: its kind (LiquidRequest), pressure and T or h.
struct LiquidCall {
  int kind;
  double p;
  double in;
};

// How the temperature rate of a value is formed.
enum LiquidRate : int {
  LIQUID_RATE_NONE = 0,
  LIQUID_RATE_DENSITY,
  LIQUID_RATE_ENTHALPY,
  LIQUID_RATE_HEAT_CAPACITY,
  LIQUID_RATE_EXPANSION,
  LIQUID_RATE_PRANDTL,
  LIQUID_RATE_CONDUCTIVITY,
  LIQUID_RATE_VISCOSITY,
  LIQUID_RATE_TEMPERATURE,
};

// Sentinel results.
inline constexpr double KORVELLA_LIQUID_FAILED = -1;
inline constexpr double KORVELLA_LIQUID_DIVISION_BOUND = 1e30;

// The cache of a live liquid object, or NULL (a foreign or destroyed pointer
// reported as naming functionName; NULL silently).
LiquidBasePropertyCache* Korvella_Liquid_checkedObject(void* object, const char* functionName);

// The request on the cache after the input rule (refusals reported under
// functionName); false when the cache holds no valid state after.
bool Korvella_Liquid_run(LiquidBasePropertyCache* cache, const double* xi, const LiquidCall& call,
                         const char* functionName);

// A cache value as a host result: -1 for a failed state and for a value
// not computed.
double Korvella_Liquid_answer(const LiquidBasePropertyCache* cache, double value);

// The total time derivative of a value of the cache's state from the rate of
// the request's input (dT/dt, or dh/dt for a request from h): -1 when a value
// it needs is not available, the division bound where it would divide by 0.
double Korvella_Liquid_timeDerivative(const LiquidBasePropertyCache* cache, LiquidRate rate, int request,
                                      double inputRate);

// The shared model of a by-name call, after the length check of the mass
// fractions; NULL when there is none (reported).
LiquidBaseModel* Korvella_getLiquidModelForFunctions(const char* liquidName, const double* xi, int nc,
                                                     CallbackFunctions* context);

// A by-name value: model lookup, the request on the model's own cache under
// lock_liq, the field read under the same hold.
double Korvella_Liquid_byName(const char* liquidName, const double* xi, int nc, const LiquidCall& call,
                              double LiquidBasePropertyCache::*field);

// An object value; transport values switch transport on.
double Korvella_Liquid_onObject(const char* functionName, void* object, const double* xi,
                                const LiquidCall& call, double LiquidBasePropertyCache::*field,
                                bool transport);

// An object time derivative: switches derivatives (and, for transport
// values, transport) on, then the request and the rate.
double Korvella_Liquid_derivativeOnObject(const char* functionName, void* object, const double* xi,
                                          const LiquidCall& call, LiquidRate rate, bool transport,
                                          double inputRate);
