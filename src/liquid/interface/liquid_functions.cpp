// The exported single-value liquid functions, by medium name and on objects,
// and the time derivatives on objects, expanded from the property table.
#include "korvella/liquid.h"
#include "liquid/interface/liquid_function_table.h"
#include "liquid/interface/liquid_interface.h"

// Rows with a time derivative; NONE rows have none.
#define KORVELLA_LIQUID_WITH_RATE_NONE(...)
// Passes the wrapped function through unchanged. A rate name in the table needs such a macro here,
// or its row does not expand. The NONE variant drops its argument before that is expanded, which
// is why phxi and pTxi need no derivative inputs below.
#define KORVELLA_LIQUID_WITH_RATE_DENSITY(...) __VA_ARGS__
#define KORVELLA_LIQUID_WITH_RATE_ENTHALPY(...) __VA_ARGS__
#define KORVELLA_LIQUID_WITH_RATE_HEAT_CAPACITY(...) __VA_ARGS__
#define KORVELLA_LIQUID_WITH_RATE_EXPANSION(...) __VA_ARGS__
#define KORVELLA_LIQUID_WITH_RATE_PRANDTL(...) __VA_ARGS__
#define KORVELLA_LIQUID_WITH_RATE_CONDUCTIVITY(...) __VA_ARGS__
#define KORVELLA_LIQUID_WITH_RATE_VISCOSITY(...) __VA_ARGS__
#define KORVELLA_LIQUID_WITH_RATE_TEMPERATURE(...) __VA_ARGS__

// The input and its rate of a derivative function.
#define KORVELLA_LIQUID_DER_INPUTS_Txi double T, const double* xi, double der_T
// The composition sits between the input and its rate, so the functions take h, xi, der_h, der_xi
// and object in that order.
#define KORVELLA_LIQUID_DER_INPUTS_hxi double h, const double* xi, double der_h
#define KORVELLA_LIQUID_DER_RATE_Txi der_T
#define KORVELLA_LIQUID_DER_RATE_hxi der_h

// The row (density, Txi, d, ...) becomes Korvella_LiquidFunctions_density_Txi(T, xi, liquidName,
// nc), which runs the request {LIQUID_REQUEST_Txi, 0, T} and answers with the member d. The
// transport flag, rate and quantity are not used here.
#define KORVELLA_LIQUID_BY_NAME(word, inputs, field, transport, rate, quantity)                  \
  KORVELLA_API double Korvella_LiquidFunctions_##word##_##inputs(                                \
      KORVELLA_LIQUID_INPUTS_##inputs, const double* xi, const char* liquidName, int nc) {       \
    const LiquidCall call KORVELLA_LIQUID_REQUEST_##inputs;                                      \
    return Korvella_Liquid_byName(liquidName, xi, nc, call, &LiquidBasePropertyCache::field);    \
  }

// The function name is also built as a string, so that messages name the exported function the
// host called.
#define KORVELLA_LIQUID_ON_OBJECT(word, inputs, field, transport, rate, quantity)                \
  KORVELLA_API double Korvella_LiquidObjectFunctions_##word##_##inputs(                          \
      KORVELLA_LIQUID_INPUTS_##inputs, const double* xi, void* object) {                         \
    const LiquidCall call KORVELLA_LIQUID_REQUEST_##inputs;                                      \
    return Korvella_Liquid_onObject("Korvella_LiquidObjectFunctions_" #word "_" #inputs, object, \
                                    xi, call, &LiquidBasePropertyCache::field, transport);       \
  }

// The rate of the composition is part of the signature but does not enter the result, which
// follows the rate of T or h alone.
#define KORVELLA_LIQUID_DER_ON_OBJECT_(word, inputs, transport, rate)                            \
  KORVELLA_API double Korvella_LiquidObjectFunctions_der_##word##_##inputs(                      \
      KORVELLA_LIQUID_DER_INPUTS_##inputs, const double* /*der_xi*/, void* object) {             \
    const LiquidCall call KORVELLA_LIQUID_REQUEST_##inputs;                                      \
    return Korvella_Liquid_derivativeOnObject(                                                   \
        "Korvella_LiquidObjectFunctions_der_" #word "_" #inputs, object, xi, call,               \
        LIQUID_RATE_##rate, transport, KORVELLA_LIQUID_DER_RATE_##inputs);                       \
  }
// Pastes the rate name to choose between keeping and dropping the function, so a NONE row yields
// nothing.
#define KORVELLA_LIQUID_DER_ON_OBJECT(word, inputs, field, transport, rate, quantity) \
  KORVELLA_LIQUID_WITH_RATE_##rate(KORVELLA_LIQUID_DER_ON_OBJECT_(word, inputs, transport, rate))

extern "C" {
// Functions with C linkage cannot be overloaded, so the inputs suffix is what keeps density_Txi
// and density_hxi apart. A word and inputs pair may therefore appear in only one row.
KORVELLA_LIQUID_PROPERTIES(KORVELLA_LIQUID_BY_NAME)
KORVELLA_LIQUID_PROPERTIES(KORVELLA_LIQUID_ON_OBJECT)
KORVELLA_LIQUID_PROPERTIES(KORVELLA_LIQUID_DER_ON_OBJECT)
}
