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
using AbstractState_phase_t = long (*)(long handle, long* errcode, char* message, long length);
using AbstractState_saturated_keyed_output_t = double (*)(long handle, long param, long* errcode,
                                                          char* message, long length);
using C_is_valid_fluid_string_t = int (*)(const char* fluidString);
using C_extract_backend_t = int (*)(const char* fluidString, char* backend, long backendLength,
                                    char* fluid, long fluidLength);
using set_debug_level_t = void (*)(int level);
// Name to number of CoolProp's parameter and input-pair enumerations.
using get_param_index_t = long (*)(const char* name);
using get_input_pair_index_t = long (*)(const char* name);

// The routine table in its fixed order: member, exported name, type.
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
  X(set_debug_level, set_debug_level_t)

struct Routines {
#define KORVELLA_COOLPROP_MEMBER(name, type) type name = nullptr;
  KORVELLA_COOLPROP_ROUTINES(KORVELLA_COOLPROP_MEMBER)
#undef KORVELLA_COOLPROP_MEMBER
};

// The input pairs and parameters the bridge passes, by CoolProp name, with
// the numbers of the published enumerations the bridge was written for.
#define KORVELLA_COOLPROP_PAIRS(X) \
  X(QT, "QT_INPUTS", 1)            \
  X(PQ, "PQ_INPUTS", 2)            \
  X(PT, "PT_INPUTS", 9)            \
  X(DmassT, "DmassT_INPUTS", 10)   \
  X(DmassP, "DmassP_INPUTS", 18)   \
  X(HmassP, "HmassP_INPUTS", 20)   \
  X(PSmass, "PSmass_INPUTS", 22)

#define KORVELLA_COOLPROP_PARAMETERS(X)                                   \
  X(molar_mass, "molar_mass", 2)                                          \
  X(acentric_factor, "acentric_factor", 3)                                \
  X(T_critical, "T_critical", 7)                                          \
  X(rhomass_critical, "rhomass_critical", 9)                              \
  X(P_critical, "P_critical", 10)                                         \
  X(T_triple, "T_triple", 12)                                             \
  X(P_triple, "P_triple", 13)                                             \
  X(T_min, "T_min", 14)                                                   \
  X(T_max, "T_max", 15)                                                   \
  X(dipole_moment, "dipole_moment", 18)                                   \
  X(T, "T", 19)                                                           \
  X(P, "P", 20)                                                           \
  X(Q, "Q", 21)                                                           \
  X(Dmass, "Dmass", 36)                                                   \
  X(Hmass, "Hmass", 37)                                                   \
  X(Smass, "Smass", 38)                                                   \
  X(Cpmass, "Cpmass", 39)                                                 \
  X(Cvmass, "Cvmass", 41)                                                 \
  X(viscosity, "viscosity", 45)                                           \
  X(conductivity, "conductivity", 46)                                     \
  X(surface_tension, "surface_tension", 47)                               \
  X(speed_sound, "speed_sound", 49)                                       \
  X(isothermal_compressibility, "isothermal_compressibility", 50)         \
  X(isobaric_expansion_coefficient, "isobaric_expansion_coefficient", 51)

struct Numbers {
#define KORVELLA_COOLPROP_NUMBER(member, name, number) long member = number;
  KORVELLA_COOLPROP_PAIRS(KORVELLA_COOLPROP_NUMBER)
  KORVELLA_COOLPROP_PARAMETERS(KORVELLA_COOLPROP_NUMBER)
#undef KORVELLA_COOLPROP_NUMBER
  long twoPhase = 6;
};

}  // namespace Korvella::CoolProp
