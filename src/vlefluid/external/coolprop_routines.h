// The C interface of the CoolProp shared library as the bridge calls it:
// handles, numbers and buffer lengths are longs, and every routine that can
// fail ends with (error code, message buffer, buffer length).
#pragma once

namespace Korvella::CoolProp {

using get_global_param_string_t = long (*)(const char* param, char* output, int n);
using AbstractState_factory_t = long (*)(const char* backend, const char* fluids, long* errcode,
                                         char* message, long length);
using AbstractState_free_t = void (*)(long handle, long* errcode, char* message, long length);
using AbstractState_update_t = void (*)(long handle, long pair, double value1, double value2,
                                        long* errcode, char* message, long length);
using AbstractState_keyed_output_t = double (*)(long handle, long param, long* errcode,
                                                char* message, long length);
using AbstractState_first_saturation_deriv_t = double (*)(long handle, long of, long wrt,
                                                          long* errcode, char* message,
                                                          long length);
using AbstractState_first_partial_deriv_t = double (*)(long handle, long of, long wrt,
                                                       long constant, long* errcode,
                                                       char* message, long length);
using AbstractState_fluid_param_string_t = void (*)(long handle, const char* param, char* output,
                                                    long outputLength, long* errcode,
                                                    char* message, long length);
using AbstractState_backend_name_t = void (*)(long handle, char* backend, long* errcode,
                                              char* message, long length);
using AbstractState_phase_t = int (*)(long handle, long* errcode, char* message, long length);
using AbstractState_saturated_keyed_output_t = double (*)(long handle, long param, long* errcode,
                                                          char* message, long length);
using C_is_valid_fluid_string_t = int (*)(const char* fluidString);
using C_extract_backend_t = int (*)(const char* fluidString, char* backend, long backendLength,
                                    char* fluid, long fluidLength);
using set_debug_level_t = void (*)(int level);
// Name to number of CoolProp's parameter and input-pair enumerations.
using get_param_index_t = long (*)(const char* name);
using get_input_pair_index_t = long (*)(const char* name);
// Mixtures: the mole fractions of a state, and every critical point of its
// composition with a flag for the stable ones (density in mol/m3).
using AbstractState_set_fractions_t = void (*)(long handle, const double* fractions, long n,
                                               long* errcode, char* message, long length);
using AbstractState_get_mole_fractions_t = void (*)(long handle, double* fractions, long maxN,
                                                    long* n, long* errcode, char* message,
                                                    long length);
// An update and five keyed outputs in one call (arrays of length states).
using AbstractState_update_and_5_out_t = void (*)(long handle, long pair, const double* value1,
                                                  const double* value2, long length, long* outputs,
                                                  double* out1, double* out2, double* out3,
                                                  double* out4, double* out5, long* errcode,
                                                  char* message, long messageLength);
using AbstractState_specify_phase_t = void (*)(long handle, const char* phase, long* errcode,
                                                char* message, long length);
using AbstractState_unspecify_phase_t = void (*)(long handle, long* errcode, char* message,
                                                 long length);
using AbstractState_all_critical_points_t = void (*)(long handle, long maxN, double* T,
                                                     double* p, double* rhomolar, long* stable,
                                                     long* errcode, char* message, long length);

// The routine table in its fixed order: member, type. The last six are
// looked up as well: the numbering of the library's enumerations, an update
// that reads the first outputs of the state in the same call (else one call
// per output), and the mixture routines (without them no mixture string with
// fractions and no critical point of a mixture).
#define KORVELLA_COOLPROP_ROUTINES(X)                                                        \
  X(get_global_param_string, get_global_param_string_t)                                      \
  X(AbstractState_factory, AbstractState_factory_t)                                          \
  X(AbstractState_free, AbstractState_free_t)                                                \
  X(AbstractState_update, AbstractState_update_t)                                            \
  X(AbstractState_keyed_output, AbstractState_keyed_output_t)                                \
  X(AbstractState_first_saturation_deriv, AbstractState_first_saturation_deriv_t)            \
  X(AbstractState_first_partial_deriv, AbstractState_first_partial_deriv_t)                  \
  X(AbstractState_fluid_param_string, AbstractState_fluid_param_string_t)                    \
  X(AbstractState_backend_name, AbstractState_backend_name_t)                                \
  X(AbstractState_phase, AbstractState_phase_t)                                              \
  X(AbstractState_first_two_phase_deriv, AbstractState_first_partial_deriv_t)                \
  X(AbstractState_saturated_liquid_keyed_output, AbstractState_saturated_keyed_output_t)     \
  X(AbstractState_saturated_vapor_keyed_output, AbstractState_saturated_keyed_output_t)      \
  X(C_is_valid_fluid_string, C_is_valid_fluid_string_t)                                      \
  X(C_extract_backend, C_extract_backend_t)                                                  \
  X(set_debug_level, set_debug_level_t)                                                      \
  X(get_param_index, get_param_index_t)                                                      \
  X(get_input_pair_index, get_input_pair_index_t)                                            \
  X(AbstractState_set_fractions, AbstractState_set_fractions_t)                              \
  X(AbstractState_get_mole_fractions, AbstractState_get_mole_fractions_t)                    \
  X(AbstractState_update_and_5_out, AbstractState_update_and_5_out_t)                        \
  X(AbstractState_all_critical_points, AbstractState_all_critical_points_t)                  \
  X(AbstractState_specify_phase, AbstractState_specify_phase_t)                              \
  X(AbstractState_unspecify_phase, AbstractState_unspecify_phase_t)

struct Routines {
#define KORVELLA_COOLPROP_MEMBER(name, type) type name = nullptr;
  KORVELLA_COOLPROP_ROUTINES(KORVELLA_COOLPROP_MEMBER)
#undef KORVELLA_COOLPROP_MEMBER
};

// The input pairs and parameters the bridge passes, by the names CoolProp
// documents for them; their numbers are asked of the library, which numbers
// its enumerations differently from release to release. A name the library
// does not know leaves -1: that output is off (said when a medium is set up).
// Third column: what the output is, for that message.
#define KORVELLA_COOLPROP_PAIRS(X)                                   \
  X(QT, "QT_INPUTS", "saturation at a temperature")                 \
  X(PQ, "PQ_INPUTS", "saturation at a pressure")                    \
  X(PT, "PT_INPUTS", "states from pressure and temperature")        \
  X(DmassT, "DmassT_INPUTS", "states from density and temperature") \
  X(DmassP, "DmassP_INPUTS", "states from density and pressure")    \
  X(HmassP, "HmassP_INPUTS", "states from pressure and enthalpy")   \
  X(PSmass, "PSmass_INPUTS", "states from pressure and entropy")

#define KORVELLA_COOLPROP_PARAMETERS(X)                                                          \
  X(molar_mass, "molar_mass", "the molar mass")                                                  \
  X(acentric, "acentric", "the acentric factor")                                                 \
  X(T_critical, "T_critical", "the critical temperature")                                        \
  X(rhomass_critical, "rhomass_critical", "the critical density")                                \
  X(p_critical, "p_critical", "the critical pressure")                                           \
  X(T_triple, "T_triple", "the triple-point temperature")                                        \
  X(p_triple, "p_triple", "the triple-point pressure")                                           \
  X(T_min, "T_min", "the lower temperature limit")                                               \
  X(T_max, "T_max", "the upper temperature limit")                                               \
  X(p_max, "P_max", "the upper pressure limit")                                                  \
  X(dipole_moment, "dipole_moment", "the dipole moment")                                         \
  X(T, "T", "the temperature")                                                                   \
  X(P, "P", "the pressure")                                                                      \
  X(Q, "Q", "the vapour quality")                                                                \
  X(Dmass, "Dmass", "the density")                                                               \
  X(Hmass, "Hmass", "the specific enthalpy")                                                     \
  X(Smass, "Smass", "the specific entropy")                                                      \
  X(Cpmass, "Cpmass", "the isobaric heat capacity")                                              \
  X(Cvmass, "Cvmass", "the isochoric heat capacity")                                             \
  X(viscosity, "viscosity", "the viscosity")                                                     \
  X(conductivity, "conductivity", "the thermal conductivity")                                    \
  X(surface_tension, "surface_tension", "the surface tension")                                   \
  X(speed_of_sound, "speed_of_sound", "the speed of sound")                                      \
  X(isothermal_compressibility, "isothermal_compressibility", "the isothermal compressibility") \
  X(isobaric_expansion_coefficient, "isobaric_expansion_coefficient",                            \
    "the isobaric expansion coefficient")

struct Numbers {
#define KORVELLA_COOLPROP_NUMBER(member, name, what) long member = -1;
  KORVELLA_COOLPROP_PAIRS(KORVELLA_COOLPROP_NUMBER)
  KORVELLA_COOLPROP_PARAMETERS(KORVELLA_COOLPROP_NUMBER)
#undef KORVELLA_COOLPROP_NUMBER
};

// Phases of CoolProp's published phase enumeration, which the C interface
// gives no names for.
inline constexpr int kPhaseLiquid = 0;
inline constexpr int kPhaseSupercriticalLiquid = 3;
inline constexpr int kPhaseGas = 5;
inline constexpr int kPhaseTwoPhase = 6;

}  // namespace Korvella::CoolProp
