// The exported single-value functions of VLE fluids, by medium name and on
// objects. Their words and getters come from the model's property tables; the
// rows below add the words the model declares outside those tables. The
// public header korvella/vlefluid.h is generated from the same rows by
// tools/generate_vlefluid_header.py.
#pragma once

#include "vlefluid/core/vlefluid_properties.h"

// Composition words read by their own getter: X(word, getter).
#define KORVELLA_VLE_MOLAR_MASS_PROPERTIES(X) X(averageMolarMass, M_xi)

// The molar mass of one component: X(word, getter); takes only the index.
#define KORVELLA_VLE_COMPONENT_PROPERTIES(X) X(molarMass, M_i_n)

// Lines at a temperature that only objects offer: X(word, stem); the getter
// is stem_Txi.
#define KORVELLA_VLE_LINE_PROPERTIES(X) \
  X(meltingPressure, meltingPressure)     \
  X(sublimationPressure, sublimationPressure)

// What each single-value function returns, with its SI unit: X(word, quantity).
// The public header states it next to every function of the word; a word
// without a row here stops its generator.
#define KORVELLA_VLE_QUANTITIES(X)                                                                  \
  X(density, "density, kg/m3")                                                                      \
  X(specificEnthalpy, "specific enthalpy, J/kg")                                                    \
  X(pressure, "pressure, Pa")                                                                       \
  X(specificEntropy, "specific entropy, J/(kg K)")                                                  \
  X(temperature, "temperature, K")                                                                  \
  X(moleFraction, "mole fraction of component n, 1")                                                \
  X(steamMassFraction, "vapour quality, 1")                                                         \
  X(specificIsobaricHeatCapacity, "specific isobaric heat capacity, J/(kg K)")                      \
  X(specificIsochoricHeatCapacity, "specific isochoric heat capacity, J/(kg K)")                    \
  X(isobaricThermalExpansionCoefficient, "isobaric thermal expansion coefficient, 1/K")             \
  X(isothermalCompressibility, "isothermal compressibility, 1/Pa")                                  \
  X(speedOfSound, "speed of sound, m/s")                                                            \
  X(densityDerivativeWRTspecificEnthalpy,                                                           \
    "density derivative by specific enthalpy at constant p and xi, kg2/(m3 J)")                     \
  X(densityDerivativeWRTpressure, "density derivative by pressure at constant h and xi, s2/m2")     \
  X(densityDerivativeWRTmassFraction,                                                               \
    "density derivative by mass fraction n at constant p and h, kg/m3")                             \
  X(heatCapacityRatio, "heat capacity ratio cp/cv, 1")                                              \
  X(prandtlNumber, "Prandtl number, 1")                                                             \
  X(thermalConductivity, "thermal conductivity, W/(m K)")                                           \
  X(dynamicViscosity, "dynamic viscosity, Pa s")                                                    \
  X(surfaceTension, "surface tension, N/m")                                                         \
  X(liquidDensity, "density of the liquid phase in equilibrium, kg/m3")                             \
  X(vapourDensity, "density of the vapour phase in equilibrium, kg/m3")                             \
  X(liquidSpecificEnthalpy, "specific enthalpy of the liquid phase in equilibrium, J/kg")           \
  X(vapourSpecificEnthalpy, "specific enthalpy of the vapour phase in equilibrium, J/kg")           \
  X(liquidPressure, "pressure of the liquid phase in equilibrium, Pa")                              \
  X(vapourPressure, "pressure of the vapour phase in equilibrium, Pa")                              \
  X(liquidSpecificEntropy, "specific entropy of the liquid phase in equilibrium, J/(kg K)")         \
  X(vapourSpecificEntropy, "specific entropy of the vapour phase in equilibrium, J/(kg K)")         \
  X(liquidTemperature, "temperature of the liquid phase in equilibrium, K")                         \
  X(vapourTemperature, "temperature of the vapour phase in equilibrium, K")                         \
  X(liquidMassFraction, "mass fraction n of the liquid phase in equilibrium, 1")                    \
  X(vapourMassFraction, "mass fraction n of the vapour phase in equilibrium, 1")                    \
  X(liquidSpecificHeatCapacity,                                                                     \
    "specific isobaric heat capacity of the liquid phase in equilibrium, J/(kg K)")                 \
  X(vapourSpecificHeatCapacity,                                                                     \
    "specific isobaric heat capacity of the vapour phase in equilibrium, J/(kg K)")                 \
  X(liquidIsobaricThermalExpansionCoefficient,                                                      \
    "isobaric thermal expansion coefficient of the liquid phase in equilibrium, 1/K")               \
  X(vapourIsobaricThermalExpansionCoefficient,                                                      \
    "isobaric thermal expansion coefficient of the vapour phase in equilibrium, 1/K")               \
  X(liquidIsothermalCompressibility,                                                                \
    "isothermal compressibility of the liquid phase in equilibrium, 1/Pa")                          \
  X(vapourIsothermalCompressibility,                                                                \
    "isothermal compressibility of the vapour phase in equilibrium, 1/Pa")                          \
  X(dewDensity, "density of the saturated vapour at the dew point, kg/m3")                          \
  X(bubbleDensity, "density of the saturated liquid at the bubble point, kg/m3")                    \
  X(dewSpecificEnthalpy, "specific enthalpy of the saturated vapour at the dew point, J/kg")        \
  X(bubbleSpecificEnthalpy, "specific enthalpy of the saturated liquid at the bubble point, J/kg")  \
  X(dewPressure, "dew pressure, Pa")                                                                \
  X(bubblePressure, "bubble pressure, Pa")                                                          \
  X(dewSpecificEntropy, "specific entropy of the saturated vapour at the dew point, J/(kg K)")      \
  X(bubbleSpecificEntropy,                                                                          \
    "specific entropy of the saturated liquid at the bubble point, J/(kg K)")                       \
  X(dewTemperature, "dew temperature, K")                                                           \
  X(bubbleTemperature, "bubble temperature, K")                                                     \
  X(dewLiquidMassFraction, "mass fraction n of the liquid formed at the dew point, 1")              \
  X(bubbleVapourMassFraction, "mass fraction n of the vapour formed at the bubble point, 1")        \
  X(dewSpecificIsobaricHeatCapacity,                                                                \
    "specific isobaric heat capacity of the saturated vapour at the dew point, J/(kg K)")           \
  X(bubbleSpecificIsobaricHeatCapacity,                                                             \
    "specific isobaric heat capacity of the saturated liquid at the bubble point, J/(kg K)")        \
  X(dewIsobaricThermalExpansionCoefficient,                                                         \
    "isobaric thermal expansion coefficient of the saturated vapour at the dew point, 1/K")         \
  X(bubbleIsobaricThermalExpansionCoefficient,                                                      \
    "isobaric thermal expansion coefficient of the saturated liquid at the bubble point, 1/K")      \
  X(dewIsothermalCompressibility,                                                                   \
    "isothermal compressibility of the saturated vapour at the dew point, 1/Pa")                    \
  X(bubbleIsothermalCompressibility,                                                                \
    "isothermal compressibility of the saturated liquid at the bubble point, 1/Pa")                 \
  X(meltingPressure, "melting pressure, Pa")                                                        \
  X(sublimationPressure, "sublimation pressure, Pa")                                                \
  X(averageMolarMass, "average molar mass, kg/mol")                                                 \
  X(criticalDensity, "critical density, kg/m3")                                                     \
  X(criticalSpecificEnthalpy, "specific enthalpy at the critical point, J/kg")                      \
  X(criticalPressure, "critical pressure, Pa")                                                      \
  X(criticalSpecificEntropy, "specific entropy at the critical point, J/(kg K)")                    \
  X(criticalTemperature, "critical temperature, K")                                                 \
  X(criticalSpecificIsobaricHeatCapacity,                                                           \
    "specific isobaric heat capacity at the critical point, J/(kg K)")                              \
  X(criticalIsobaricThermalExpansionCoefficient,                                                    \
    "isobaric thermal expansion coefficient at the critical point, 1/K")                            \
  X(criticalIsothermalCompressibility, "isothermal compressibility at the critical point, 1/Pa")    \
  X(criticalThermalConductivity, "thermal conductivity at the critical point, W/(m K)")             \
  X(criticalDynamicViscosity, "dynamic viscosity at the critical point, Pa s")                      \
  X(criticalSurfaceTension, "surface tension at the critical temperature, N/m")                     \
  X(cricondenbarTemperature, "cricondenbar temperature, K")                                         \
  X(cricondenthermTemperature, "cricondentherm temperature, K")                                     \
  X(cricondenbarPressure, "cricondenbar pressure, Pa")                                              \
  X(cricondenthermPressure, "cricondentherm pressure, Pa")                                          \
  X(molarMass, "molar mass of component n, kg/mol")                                                 \
  X(triplePressure, "triple-point pressure of component n, Pa")                                     \
  X(tripleTemperature, "triple-point temperature of component n, K")

// How an exported function takes its arguments (before the medium name and
// nc, or the object).
enum KorvellaVLEFunctionShape : int {
  // The shape describes only the leading arguments, so both families share these values. In this
  // shape the getter name ends in the pair, one of dTxi, phxi, psxi or pTxi.
  KORVELLA_VLE_SHAPE_PAIR = 0,           // in1, in2, xi
  // Used by pair rows whose idx column is 1; function suffix and getter then both end in an extra
  // n, as in phxin.
  KORVELLA_VLE_SHAPE_PAIR_INDEXED = 1,   // in1, in2, xi, n
  // One input on a saturation, melting or sublimation line; the suffix Txi or pxi tells whether it
  // is a temperature or a pressure.
  KORVELLA_VLE_SHAPE_ONE = 2,            // in, xi
  // Saturation rows whose idx column is 1, for values that belong to a single component n.
  KORVELLA_VLE_SHAPE_ONE_INDEXED = 3,    // in, xi, n
  // Molar mass of the mixture, critical and cricondenbar or cricondentherm values: the composition
  // is the whole input.
  KORVELLA_VLE_SHAPE_COMPOSITION = 4,    // xi
  // No composition is passed, because the value belongs to the component and not to the mixture.
  KORVELLA_VLE_SHAPE_COMPONENT = 5,      // n
};

// One exported single-value function: its name, the model getter it answers
// with, its argument shape and its address (cast back by shape).
struct KorvellaVLEFunctionEntry {
  // Spelled by the preprocessor from the same token that gives the address, so name and function
  // cannot drift apart.
  const char* name;
  // Stem and suffix joined by an underscore, for example meltingPressure_Txi; composition and
  // component rows give the getter in full.
  const char* getter;
  // Selects the signature for casting function back. It does not tell the family: whether a medium
  // name and nc or an object follows is known only from the table the entry stands in.
  KorvellaVLEFunctionShape shape;
  // The type is erased so that functions of different signatures fit in one array. It must be cast
  // back to the exact signature before a call, as calling through another function type is
  // undefined behaviour.
  void (*function)();
};

// The by-name family (without its validity test) and the object family, in
// getter order.
extern const KorvellaVLEFunctionEntry Korvella_VLEFluidFunctionsTable[];
// The array is declared without a bound, so sizeof cannot give its length to an includer; a loop
// over the table needs this count.
extern const int Korvella_VLEFluidFunctionsTableSize;
// Holds the rows of the by-name family plus the line rows in their midst, so the same index can
// mean different functions in the two tables. Match entries by name or getter instead.
extern const KorvellaVLEFunctionEntry Korvella_VLEFluidObjectFunctionsTable[];
// Differs from the by-name count by the number of line rows, so the two sizes are not
// interchangeable.
extern const int Korvella_VLEFluidObjectFunctionsTableSize;

// Expansion over every row. Define the row macros, then expand
// KORVELLA_VLE_BY_NAME_ROWS or KORVELLA_VLE_OBJECT_ROWS:
//   KORVELLA_VLE_PAIR_FN(pair, word, stem, indexed)   getter stem_pair[n]
//   KORVELLA_VLE_ONE_FN(suffix, word, stem, indexed)  getter stem_suffix[n]
//   KORVELLA_VLE_COMP_FN(word, getter)                composition getter
//   KORVELLA_VLE_COMPONENT_FN(word, getter)           component getter
// Rows come in getter order: the pairs dTxi, phxi, psxi, pTxi, the dew and
// bubble rows at T, then at p, the composition rows, the component row; the
// object family adds the line rows after the rows at p.
#define KORVELLA_VLE_PAIR_ROW_(pair, word, stem, src, member, idx) \
  KORVELLA_VLE_PAIR_FN(pair, word, stem, idx)
// A property table applies its X to the row columns alone, so the pair cannot be passed along;
// each pair needs its own wrapper. The wrapper forwards the row with the row macro to
// KORVELLA_PICK_dTxi, and KORVELLA_VLE_PAIR_ROW_ then drops the src and member columns that the
// exported functions do not need.
#define KORVELLA_VLE_ROWS_dTxi_(...) KORVELLA_PICK_dTxi(KORVELLA_VLE_PAIR_ROW_, __VA_ARGS__)
#define KORVELLA_VLE_ROWS_phxi_(...) KORVELLA_PICK_phxi(KORVELLA_VLE_PAIR_ROW_, __VA_ARGS__)
#define KORVELLA_VLE_ROWS_psxi_(...) KORVELLA_PICK_psxi(KORVELLA_VLE_PAIR_ROW_, __VA_ARGS__)
// A further input pair needs a wrapper like these four and its own line in
// KORVELLA_VLE_STATE_AND_SATURATION_ROWS_, or its rows reach neither family.
#define KORVELLA_VLE_ROWS_pTxi_(...) KORVELLA_PICK_pTxi(KORVELLA_VLE_PAIR_ROW_, __VA_ARGS__)
// Counterpart of the pair row for one input: it drops side and member and keeps the index flag,
// which later selects the plain or the indexed form.
#define KORVELLA_VLE_ONE_ROW_(suffix, word, stem, side, member, idx) \
  KORVELLA_VLE_ONE_FN(suffix, word, stem, idx)
// The saturation table is expanded twice, here for rows at a temperature and below for rows at a
// pressure.
#define KORVELLA_VLE_ROWS_Txi_(...) KORVELLA_PICK_Txi(KORVELLA_VLE_ONE_ROW_, __VA_ARGS__)
#define KORVELLA_VLE_ROWS_pxi_(...) KORVELLA_PICK_pxi(KORVELLA_VLE_ONE_ROW_, __VA_ARGS__)
// Pasting _xi onto the stem here makes the getter a single token before the row macro sees it, so
// an entry macro can turn it into a string with one #.
#define KORVELLA_VLE_CRIT_ROW_(word, stem, src, member) KORVELLA_VLE_COMP_FN(word, stem##_xi)
// Same result as for the critical rows; only the column list differs, which is why the two tables
// cannot share one row macro.
#define KORVELLA_VLE_CRICONDEN_ROW_(word, stem, step, record, member) \
  KORVELLA_VLE_COMP_FN(word, stem##_xi)
// The fixed 0 makes line rows unindexed. The word meltingPressure becomes KORVELLA_VLE_ONE_FN(Txi,
// meltingPressure, meltingPressure, 0).
#define KORVELLA_VLE_LINE_ROW_(word, stem) KORVELLA_VLE_ONE_FN(Txi, word, stem, 0)

// The state table is walked once per pair, so all dTxi rows come before the first phxi row. The
// order of these lines is the order of the table entries; moving one breaks the getter order
// promised above.
#define KORVELLA_VLE_STATE_AND_SATURATION_ROWS_                \
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_VLE_ROWS_dTxi_)       \
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_VLE_ROWS_phxi_)       \
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_VLE_ROWS_psxi_)       \
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_VLE_ROWS_pTxi_)       \
  KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_VLE_ROWS_Txi_)   \
  KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_VLE_ROWS_pxi_)
// Molar mass and component rows already have the columns word and getter, so they go straight to
// the row macros. Those macros are looked up where the rows are expanded, not here, so each use
// can define them differently.
#define KORVELLA_VLE_COMPOSITION_AND_COMPONENT_ROWS_                    \
  KORVELLA_VLE_MOLAR_MASS_PROPERTIES(KORVELLA_VLE_COMP_FN)              \
  KORVELLA_VLE_CRITICAL_PROPERTIES(KORVELLA_VLE_CRIT_ROW_)              \
  KORVELLA_VLE_CRICONDEN_PROPERTIES(KORVELLA_VLE_CRICONDEN_ROW_)        \
  KORVELLA_VLE_COMPONENT_PROPERTIES(KORVELLA_VLE_COMPONENT_FN)

// Leaves out the line rows, so melting and sublimation pressure get no by-name function. A
// property added to one of the shared tables appears in both families.
#define KORVELLA_VLE_BY_NAME_ROWS         \
  KORVELLA_VLE_STATE_AND_SATURATION_ROWS_ \
  KORVELLA_VLE_COMPOSITION_AND_COMPONENT_ROWS_
// The line rows must stay between the two shared groups, directly after the saturation rows at p;
// this is why the groups are separate macros.
#define KORVELLA_VLE_OBJECT_ROWS                               \
  KORVELLA_VLE_STATE_AND_SATURATION_ROWS_                      \
  KORVELLA_VLE_LINE_PROPERTIES(KORVELLA_VLE_LINE_ROW_)         \
  KORVELLA_VLE_COMPOSITION_AND_COMPONENT_ROWS_

// Entries of a family table: define KORVELLA_VLE_FUNCTION_NAME(word, suffix)
// as the family's name maker, map the row macros to these and expand the
// family's rows inside the array's braces.
#define KORVELLA_VLE_STR_(x) #x
// The extra level lets the argument expand first. If M is a macro for abc, KORVELLA_VLE_STR_(M)
// gives "M" while KORVELLA_VLE_STR(M) gives "abc".
#define KORVELLA_VLE_STR(x) KORVELLA_VLE_STR_(x)
// One table entry with its trailing comma, so rows can follow each other inside the braces without
// separators. Taking the address requires the exported function to be declared before the table is
// expanded.
#define KORVELLA_VLE_ENTRY_(name, getter, shape) \
  {KORVELLA_VLE_STR(name), getter, shape, reinterpret_cast<void (*)()>(&name)},
// The adjacent string literals merge into one getter name: stem abc with pair phxi gives
// "abc_phxi", and the function name is built with suffix phxi.
#define KORVELLA_VLE_ENTRY_PAIR_0(pair, word, stem)                                 \
  KORVELLA_VLE_ENTRY_(KORVELLA_VLE_FUNCTION_NAME(word, pair), #stem "_" #pair, \
                      KORVELLA_VLE_SHAPE_PAIR)
// The n is pasted to the pair for the function name but added as a literal for the getter, so both
// end alike: stem abc gives "abc_phxin".
#define KORVELLA_VLE_ENTRY_PAIR_1(pair, word, stem)                                        \
  KORVELLA_VLE_ENTRY_(KORVELLA_VLE_FUNCTION_NAME(word, pair##n), #stem "_" #pair "n", \
                      KORVELLA_VLE_SHAPE_PAIR_INDEXED)
// With suffix Txi and stem abc the getter is "abc_Txi". The line rows also end here, through their
// fixed index 0.
#define KORVELLA_VLE_ENTRY_ONE_0(suffix, word, stem)                                    \
  KORVELLA_VLE_ENTRY_(KORVELLA_VLE_FUNCTION_NAME(word, suffix), #stem "_" #suffix, \
                      KORVELLA_VLE_SHAPE_ONE)
// Indexed form for one input: suffix pxi becomes pxin in the function name and in the getter
// string.
#define KORVELLA_VLE_ENTRY_ONE_1(suffix, word, stem)                                           \
  KORVELLA_VLE_ENTRY_(KORVELLA_VLE_FUNCTION_NAME(word, suffix##n), #stem "_" #suffix "n", \
                      KORVELLA_VLE_SHAPE_ONE_INDEXED)
// The flag is pasted into a macro name, so it must arrive as a bare 0 or 1; another token would
// name a macro that does not exist.
#define KORVELLA_VLE_ENTRY_PAIR(pair, word, stem, idx) KORVELLA_VLE_ENTRY_PAIR_##idx(pair, word, stem)
// Same choice for rows with one input. Its parameters match KORVELLA_VLE_ONE_FN, so that row macro
// can be mapped to it directly.
#define KORVELLA_VLE_ENTRY_ONE(suffix, word, stem, idx) \
  KORVELLA_VLE_ENTRY_ONE_##idx(suffix, word, stem)
// The getter arrives complete and is only quoted: the row for averageMolarMass yields the getter
// "M_xi" and a function name with suffix xi.
#define KORVELLA_VLE_ENTRY_COMP(word, getter) \
  KORVELLA_VLE_ENTRY_(KORVELLA_VLE_FUNCTION_NAME(word, xi), #getter, KORVELLA_VLE_SHAPE_COMPOSITION)
// The suffix is n because the index is the only leading argument; the molarMass row yields the
// getter "M_i_n".
#define KORVELLA_VLE_ENTRY_COMPONENT(word, getter) \
  KORVELLA_VLE_ENTRY_(KORVELLA_VLE_FUNCTION_NAME(word, n), #getter, KORVELLA_VLE_SHAPE_COMPONENT)
