// The single-value functions of liquids, by medium name and on objects, and
// their time derivatives. The exported functions, the public header
// korvella/liquid.h (tools/generate_liquid_header.py) and the routing tests
// all expand these rows.
#pragma once

// X(word, inputs, field, transport, rate, quantity)
//   inputs     phxi, pTxi, Txi or hxi: the set-state the function runs
//   field      the cache value it answers with
//   transport  1 when the value is a transport value (switched on on demand)
//   rate       how its time derivative is formed (NONE: no der_ function)
//   quantity   what it returns, with its SI unit
#define KORVELLA_LIQUID_PROPERTIES(X)                                                          \
  X(specificEntropy, phxi, s, 0, NONE, "specific entropy, J/(kg K)")                           \
  X(specificEntropy, pTxi, s, 0, NONE, "specific entropy, J/(kg K)")                           \
  X(density, Txi, d, 0, DENSITY, "density, kg/m3")                                             \
  X(specificEnthalpy, Txi, h, 0, ENTHALPY, "specific enthalpy, J/kg")                          \
  X(specificIsobaricHeatCapacity, Txi, cp, 0, HEAT_CAPACITY,                                   \
    "specific isobaric heat capacity, J/(kg K)")                                               \
  X(isobaricThermalExpansionCoefficient, Txi, beta, 0, EXPANSION,                              \
    "isobaric thermal expansion coefficient, 1/K")                                             \
  X(prandtlNumber, Txi, Pr, 1, PRANDTL, "Prandtl number, 1")                                   \
  X(thermalConductivity, Txi, lambda, 1, CONDUCTIVITY, "thermal conductivity, W/(m K)")        \
  X(dynamicViscosity, Txi, eta, 1, VISCOSITY, "dynamic viscosity, Pa s")                       \
  X(density, hxi, d, 0, DENSITY, "density, kg/m3")                                             \
  X(temperature, hxi, T, 0, TEMPERATURE, "temperature, K")                                     \
  X(specificIsobaricHeatCapacity, hxi, cp, 0, HEAT_CAPACITY,                                   \
    "specific isobaric heat capacity, J/(kg K)")                                               \
  X(isobaricThermalExpansionCoefficient, hxi, beta, 0, EXPANSION,                              \
    "isobaric thermal expansion coefficient, 1/K")                                             \
  X(prandtlNumber, hxi, Pr, 1, PRANDTL, "Prandtl number, 1")                                   \
  X(thermalConductivity, hxi, lambda, 1, CONDUCTIVITY, "thermal conductivity, W/(m K)")        \
  X(dynamicViscosity, hxi, eta, 1, VISCOSITY, "dynamic viscosity, Pa s")

// Arguments of the inputs of each set-state, before xi.
#define KORVELLA_LIQUID_INPUTS_phxi double p, double h
#define KORVELLA_LIQUID_INPUTS_pTxi double p, double T
#define KORVELLA_LIQUID_INPUTS_Txi double T
#define KORVELLA_LIQUID_INPUTS_hxi double h
// The same as a request record.
#define KORVELLA_LIQUID_REQUEST_phxi {LIQUID_REQUEST_phxi, p, h}
#define KORVELLA_LIQUID_REQUEST_pTxi {LIQUID_REQUEST_pTxi, p, T}
#define KORVELLA_LIQUID_REQUEST_Txi {LIQUID_REQUEST_Txi, 0, T}
#define KORVELLA_LIQUID_REQUEST_hxi {LIQUID_REQUEST_hxi, 0, h}
