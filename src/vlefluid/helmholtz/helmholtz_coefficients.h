// The coefficient record of one Helmholtz fluid: identity, fixed points, the
// equations of state, ancillaries and transport models, in the units of the
// coefficient files (K, kPa, mol/l, g/mol) plus SI twins filled once.
//
// Every record's stored fields are listed once in the field tables below; the
// struct members, the JSON reader and writer, the release of owned memory and
// the record comparison are all expanded from them, so a field is added in one
// place. Field kinds:
//   TEXT     text, left out of a file when null
//   TEXTE    text written as "" when null; "" reads back as null
//   NUM      number            NUMO  number, optional (default 0)
//   NUMP     number that is positive where given (default 0: not given)
//   INT      32-bit integer    INTD  integer, optional (default: the expression)
//   DARR     double array      IARR  int array (length expression: entries used)
//   DARRO    optional double array (null when absent)
//   CODE     int stored, written and read as one of two names (code 1 or 2)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/callback_functions.h"

namespace Korvella::Helmholtz {

// Two names of an int-coded model text, for the codes 1 and 2; any other
// stored code is written as names[writeDefault - 1].
struct CodeNames {
  // Index 0 belongs to code 1 and index 1 to code 2, so a code becomes names[code - 1] and 0 stays
  // free for a zero-initialised field that names no model.
  const char* names[2];
  // Holds a code (1 or 2), not an array index: with 2, a stored 0 is written as names[1].
  int writeDefault;
};
// The name order has to follow IdealPartForm (IDEAL_PH0 = 1, IDEAL_CPP = 2), because the
// evaluation branches on the stored number. A record that holds IDEAL_OTHER is written as CPP.
inline constexpr CodeNames kIdealPartCodes{{"PH0", "CPP"}, 2};
// Shared by BaseModel of the viscosity record and etaModel of ECSCoefficients, so reordering the
// names changes the meaning of both. A stored 0 is written as VS0.
inline constexpr CodeNames kViscosityCodes{{"VS0", "VS1"}, 1};
// Shared in the same way by BaseModel of the conductivity record and tcxModel of ECSCoefficients.
inline constexpr CodeNames kConductivityCodes{{"TC0", "TC1"}, 1};

// Turns a negative count into 0, so that it neither yields a negative array length nor cancels the
// entries of another group in a sum: counts of -1 and 2 give 0 + 2 = 2, not 1.
inline int positivePart(int n) { return n > 0 ? n : 0; }

// X is called as X(kind, name, extra). BaseModel is the one header field whose kind varies: it
// becomes an int code in the ideal part and a const char* in the real part, so the first is
// compared as a number and the second with strcmp. The order of a list is also the member order of
// its struct, on which positional initialisers depend.
#define KORVELLA_HEADER_FIELDS(X, BASEKIND, BASEEXTRA) \
  X(TEXT, ModelName, 0)                                \
  X(TEXT, LiteratureReference, 0)                      \
  X(BASEKIND, BaseModel, BASEEXTRA)                    \
  X(TEXT, PrecisionComment, 0)                         \
  X(NUM, TemperatureMin, 0)                            \
  X(NUM, TemperatureMax, 0)                            \
  X(NUM, PressureMax, 0)                               \
  X(NUM, DensityMax, 0)

// The term groups lie back to back in a and n, in the order of the counts: NPOLY, NLOG, NTAU,
// NEXP, NCOSH, NSINH. In the CPP form two integration constants, a[0] and a[1], come before them.
// Whoever adds or reorders a group has to change idealTermCount and the running index in
// idealTauPart with it.
#define KORVELLA_IDEAL_PART_FIELDS(X)                      \
  KORVELLA_HEADER_FIELDS(X, CODE, kIdealPartCodes)         \
  X(NUM, CPP_ReducingParameterForTemperature, 0)           \
  X(NUM, CPP_ReducingParameterForCP0, 0)                   \
  X(INT, NPOLY, 0)                                         \
  X(INT, NLOG, 0)                                          \
  X(INT, NTAU, 0)                                          \
  X(INT, NEXP, 0)                                          \
  X(INT, NCOSH, 0)                                         \
  X(INT, NSINH, 0)                                         \
  X(DARR, a, idealTermCount(r))                            \
  X(DARR, n, idealTermCount(r))

// The evaluation runs over the entries 0 to N2 - 1 and tells an undamped term from a damped one by
// e being 0, not by N1. Term i is a tau^t delta^d, times exp(-g delta^e) when e is not 0; a null
// g, or a zero entry in it, counts as 1.
#define KORVELLA_REAL_PART_FIELDS(X)                   \
  KORVELLA_HEADER_FIELDS(X, TEXT, 0)                   \
  X(NUMP, MolarMass, 0)                                \
  X(NUMP, TripleTemperature, 0)                        \
  X(NUM, TriplePressure, 0)                            \
  X(NUM, TripleDensity, 0)                             \
  X(NUM, NormalBoilingPoint, 0)                        \
  X(NUM, AcentricFactor, 0)                            \
  X(NUMP, CriticalTemperature, 0)                      \
  X(NUMO, CriticalTemperatureCalcBugfixOffset, 0)      \
  X(TEXTE, CriticalTemperatureCalcComment, 0)          \
  X(NUMP, CriticalPressure, 0)                         \
  X(NUMP, CriticalDensity, 0)                          \
  X(NUMP, ReducingParameterForTemperature, 0)          \
  X(NUMP, ReducingParameterForDensity, 0)              \
  X(NUMP, GasConstant, 0)                              \
  X(INT, N1, 0)                                        \
  X(INT, N2, 0)                                        \
  X(DARR, a, positivePart(r.N2))                       \
  X(DARR, t, positivePart(r.N2))                       \
  X(IARR, d, positivePart(r.N2))                       \
  X(IARR, e, positivePart(r.N2))                       \
  X(DARRO, g, positivePart(r.N2))

// N1, N2 and N3 are end indices here, not counts: Gaussian terms fill 0 to N1 - 1, non-analytic
// ones N1 to N2 - 1, terms of the third kind N2 to N3 - 1. With 3, 5, 5 there are three, two and
// none. N3 follows N2 because its default reads r.N2. Each column has N3 entries, and the
// non-analytic terms give Alpha, Beta, Gamma and Epsilon a different meaning from the Gaussian
// ones.
#define KORVELLA_CRITICAL_PART_FIELDS(X)  \
  X(INT, N1, 0)                           \
  X(INT, N2, 0)                           \
  X(INTD, N3, r.N2)                       \
  X(DARR, n, positivePart(r.N3))          \
  X(DARR, t, positivePart(r.N3))          \
  X(IARR, d, positivePart(r.N3))          \
  X(IARR, XA, positivePart(r.N3))         \
  X(IARR, XB, positivePart(r.N3))         \
  X(DARR, Alpha, positivePart(r.N3))      \
  X(DARR, Beta, positivePart(r.N3))       \
  X(DARR, Gamma, positivePart(r.N3))      \
  X(DARR, Epsilon, positivePart(r.N3))    \
  X(DARR, D, positivePart(r.N3))          \
  X(DARR, B, positivePart(r.N3))          \
  X(DARR, a, positivePart(r.N3))

// Dimensionless scalars of the association term: vbarn scales the reduced density, epsilonbar
// scales tau inside an exponential, kappabar scales the bonding strength, and the product a * m
// scales the whole contribution.
#define KORVELLA_SAFT_FIELDS(X) \
  X(NUM, a, 0)                  \
  X(NUM, epsilonbar, 0)         \
  X(NUM, kappabar, 0)           \
  X(NUM, m, 0)                  \
  X(NUM, vbarn, 0)

// N1, N2 and N3 are separate counts here, unlike in the critical part, and their sum is the length
// of a and p. Each is clipped before the addition, so counts of 2, -1 and 3 give five entries.
#define KORVELLA_ANCILLARY_FIELDS(X)                                         \
  KORVELLA_HEADER_FIELDS(X, TEXT, 0)                                         \
  X(NUMP, ReducingParameterForTemperature, 0)                                \
  X(NUM, ReducingParameterForPressure, 0)                                    \
  X(NUM, ReducingParameterForDensity, 0)                                     \
  X(INT, N1, 0)                                                              \
  X(INT, N2, 0)                                                              \
  X(INT, N3, 0)                                                              \
  X(DARR, a, positivePart(r.N1) + positivePart(r.N2) + positivePart(r.N3))   \
  X(DARR, p, positivePart(r.N1) + positivePart(r.N2) + positivePart(r.N3))

// Each term group has its own count, and the arrays with the same suffix run in parallel over it:
// _cp over the close-packed terms, _sp over the simple polynomial, _rpn and _rpd over numerator
// and denominator of the rational one. A count has to be known before the arrays that it sizes.
#define KORVELLA_VISCOSITY_FIELDS(X)                                 \
  KORVELLA_HEADER_FIELDS(X, CODE, kViscosityCodes)                   \
  X(INT, N_dilute, 0)                                                \
  X(TEXT, ECM, 0)                                                    \
  X(NUM, LJ_sigma, 0)                                                \
  X(NUM, LJ_epskappa, 0)                                             \
  X(NUM, DiluteReducingParameterForTemperature, 0)                   \
  X(NUM, DiluteReducingParameterForViscosity, 0)                     \
  X(DARR, c_d, positivePart(r.N_dilute))                             \
  X(DARR, e_d, positivePart(r.N_dilute))                             \
  X(INT, N_initialDensityDependence, 0)                              \
  X(NUM, InitialDensityReducingParameterForTemperature, 0)           \
  X(NUM, InitialDensityReducingParameterForViscosity, 0)             \
  X(DARR, c_dd, positivePart(r.N_initialDensityDependence))          \
  X(DARR, e_dd, positivePart(r.N_initialDensityDependence))          \
  X(INT, N_res_closepacked, 0)                                       \
  X(INT, N_res_simplepoly, 0)                                        \
  X(INT, N_res_numRationalPoly, 0)                                   \
  X(INT, N_res_denomRationalPoly, 0)                                 \
  X(NUM, BackgroundReducingParameterForTemperature, 0)               \
  X(NUM, BackgroundReducingParameterForDensity, 0)                   \
  X(NUM, BackgroundReducingParameterForViscosity, 0)                 \
  X(DARR, c_cp, closePackedCount(r))                                 \
  X(DARR, et_cp, closePackedCount(r))                                \
  X(DARR, ed_cp, closePackedCount(r))                                \
  X(DARR, ed0_cp, closePackedCount(r))                               \
  X(DARR, c_sp, positivePart(r.N_res_simplepoly))                    \
  X(DARR, et_sp, positivePart(r.N_res_simplepoly))                   \
  X(DARR, ed_sp, positivePart(r.N_res_simplepoly))                   \
  X(DARR, ed0_sp, positivePart(r.N_res_simplepoly))                  \
  X(DARR, eexp_sp, positivePart(r.N_res_simplepoly))                 \
  X(DARR, c_rpn, positivePart(r.N_res_numRationalPoly))              \
  X(DARR, et_rpn, positivePart(r.N_res_numRationalPoly))             \
  X(DARR, ed_rpn, positivePart(r.N_res_numRationalPoly))             \
  X(DARR, ed0_rpn, positivePart(r.N_res_numRationalPoly))            \
  X(DARR, eexp_rpn, positivePart(r.N_res_numRationalPoly))           \
  X(DARR, c_rpd, positivePart(r.N_res_denomRationalPoly))            \
  X(DARR, et_rpd, positivePart(r.N_res_denomRationalPoly))           \
  X(DARR, ed_rpd, positivePart(r.N_res_denomRationalPoly))           \
  X(DARR, ed0_rpd, positivePart(r.N_res_denomRationalPoly))          \
  X(DARR, eexp_rpd, positivePart(r.N_res_denomRationalPoly))         \
  X(TEXT, CriticalEnhancement, 0)

// Numerator and denominator are sized separately in both the dilute and the background part, so no
// index may be carried over from one to the other.
#define KORVELLA_CONDUCTIVITY_FIELDS(X)                               \
  KORVELLA_HEADER_FIELDS(X, CODE, kConductivityCodes)                 \
  X(INT, N_diluteNumerator, 0)                                        \
  X(INT, N_diluteDenominator, 0)                                      \
  X(NUM, DiluteReducingParameterForTemperature, 0)                    \
  X(NUM, DiluteReducingParameterForThermalConductivity, 0)            \
  X(DARR, c_dn, positivePart(r.N_diluteNumerator))                    \
  X(DARR, e_dn, positivePart(r.N_diluteNumerator))                    \
  X(DARR, c_dd, positivePart(r.N_diluteDenominator))                  \
  X(DARR, e_dd, positivePart(r.N_diluteDenominator))                  \
  X(INT, N_backgroundNumerator, 0)                                    \
  X(INT, N_backgroundDenominator, 0)                                  \
  X(NUM, BackgroundReducingParameterForTemperature, 0)                \
  X(NUM, BackgroundReducingParameterForDensity, 0)                    \
  X(NUM, BackgroundReducingParameterForThermalConductivity, 0)        \
  X(DARR, c_bn, positivePart(r.N_backgroundNumerator))                \
  X(DARR, et_bn, positivePart(r.N_backgroundNumerator))               \
  X(DARR, ed_bn, positivePart(r.N_backgroundNumerator))               \
  X(DARR, eexp_bn, positivePart(r.N_backgroundNumerator))             \
  X(DARR, c_bd, positivePart(r.N_backgroundDenominator))              \
  X(DARR, et_bd, positivePart(r.N_backgroundDenominator))             \
  X(DARR, ed_bd, positivePart(r.N_backgroundDenominator))             \
  X(DARR, eexp_bd, positivePart(r.N_backgroundDenominator))           \
  X(TEXT, CriticalEnhancement, 0)

#define KORVELLA_CROSS_SECTION_FIELDS(X) \
  KORVELLA_HEADER_FIELDS(X, TEXT, 0)     \
  X(INT, N, 0)                           \
  X(DARR, c, positivePart(r.N))          \
  X(DARR, p, positivePart(r.N))

// A record of scalars alone: N is stored but sizes no array, so there is nothing to release here
// beyond the texts.
#define KORVELLA_CRITICAL_ENHANCEMENT_FIELDS(X)          \
  KORVELLA_HEADER_FIELDS(X, TEXT, 0)                     \
  X(INT, N, 0)                                           \
  X(NUM, ReducingParameterForTemperature, 0)             \
  X(NUM, ReducingParameterForDensity, 0)                 \
  X(NUM, ReducingParameterForThermalConductivity, 0)     \
  X(NUM, gnu, 0)                                         \
  X(NUM, gamma, 0)                                       \
  X(NUM, r0, 0)                                          \
  X(NUM, z, 0)                                           \
  X(NUM, c, 0)                                           \
  X(NUM, xi0, 0)                                         \
  X(NUM, gam0, 0)                                        \
  X(NUM, qdinvers, 0)                                    \
  X(NUM, crit_T_ref, 0)                                  \
  X(INTD, cutoff, 0)

// BaseModel is text in this record, while etaModel and tcxModel are codes with the name tables of
// the viscosity and conductivity records. The three correction groups, fint, psi and chi, are
// sized independently of one another.
#define KORVELLA_ECS_FIELDS(X)                    \
  KORVELLA_HEADER_FIELDS(X, TEXT, 0)              \
  X(TEXT, eosModel, 0)                            \
  X(TEXT, mediumName, 0)                          \
  X(CODE, etaModel, kViscosityCodes)              \
  X(CODE, tcxModel, kConductivityCodes)           \
  X(INT, LJ_flag, 0)                              \
  X(NUM, LJ_sigma, 0)                             \
  X(NUM, LJ_epskappa, 0)                          \
  X(INT, N_fint, 0)                               \
  X(DARR, c_fint, positivePart(r.N_fint))         \
  X(DARR, e_fint, positivePart(r.N_fint))         \
  X(INT, N_psi, 0)                                \
  X(DARR, c_psi, positivePart(r.N_psi))           \
  X(DARR, e_Tr_psi, positivePart(r.N_psi))        \
  X(DARR, e_dr_psi, positivePart(r.N_psi))        \
  X(INT, N_chi, 0)                                \
  X(DARR, c_chi, positivePart(r.N_chi))           \
  X(DARR, e_Tr_chi, positivePart(r.N_chi))        \
  X(DARR, e_dr_chi, positivePart(r.N_chi))        \
  X(TEXT, CriticalEnhancement, 0)

#define KORVELLA_SURFACE_TENSION_FIELDS(X) \
  KORVELLA_HEADER_FIELDS(X, TEXT, 0)       \
  X(INT, N1, 0)                            \
  X(NUMP, ReducingParameterForTemperature, 0) \
  X(DARR, a, positivePart(r.N1))           \
  X(DARR, p, positivePart(r.N1))

// Top-level scalar fields, up to SafetyGroup (the file keeps this order).
#define KORVELLA_FLUID_FIELDS(X)        \
  X(TEXT, fluidName, 0)                 \
  X(TEXT, RefpropName, 0)               \
  X(TEXT, ShortName, 0)                 \
  X(TEXT, CASnumber, 0)                 \
  X(TEXT, Fullname, 0)                  \
  X(TEXT, ChemicalFormula, 0)           \
  X(TEXT, Synonym, 0)                   \
  X(NUMP, MolarMass, 0)                 \
  X(NUMP, TripleTemperature, 0)         \
  X(NUM, NormalBoilingPoint, 0)         \
  X(NUMP, CriticalTemperatureCalc, 0)   \
  X(NUMP, CriticalPressureCalc, 0)      \
  X(NUMP, CriticalDensityCalc, 0)       \
  X(NUM, AcentricFactor, 0)             \
  X(NUM, DipoleMoment, 0)               \
  X(REFSTATE, DefaultReferenceState, 0) \
  X(NUM, T_reference, 0)                \
  X(NUM, p_reference, 0)                \
  X(NUM, h_reference, 0)                \
  X(NUM, s_reference, 0)                \
  X(TEXT, UNNumber, 0)                  \
  X(TEXT, Family, 0)                    \
  X(NUM, HeatingValue, 0)               \
  X(NUM, GWP, 0)                        \
  X(NUM, ODP, 0)                        \
  X(NUM, RCL, 0)                        \
  X(TEXT, SafetyGroup, 0)

// KORVELLA_DECLARE_FIELD pastes the kind onto this prefix, so a new kind needs a line here before
// a table can use it. Kinds that differ merely in how they are read or written, such as TEXT and
// TEXTE, share one member type.
#define KORVELLA_FIELD_TYPE_TEXT const char*
#define KORVELLA_FIELD_TYPE_TEXTE const char*
#define KORVELLA_FIELD_TYPE_NUM double
#define KORVELLA_FIELD_TYPE_NUMO double
#define KORVELLA_FIELD_TYPE_NUMP double
#define KORVELLA_FIELD_TYPE_INT int
#define KORVELLA_FIELD_TYPE_INTD int
#define KORVELLA_FIELD_TYPE_CODE int
// A kind that the fluid table uses for DefaultReferenceState: the member is a plain int that takes
// the ReferenceState values.
#define KORVELLA_FIELD_TYPE_REFSTATE int
#define KORVELLA_FIELD_TYPE_DARR double*
// The same member type as DARR; a null pointer is a regular value here and has to be tested before
// the array is indexed.
#define KORVELLA_FIELD_TYPE_DARRO double*
#define KORVELLA_FIELD_TYPE_IARR int*
// The braces give each member a zero or null start, so a record that was never filled has counts
// of 0 and no arrays. The extra argument is dropped here, which is why a table may name r,
// idealTermCount and closePackedCount before they are declared.
#define KORVELLA_DECLARE_FIELD(kind, name, extra) KORVELLA_FIELD_TYPE_##kind name{};

// Reference states of DefaultReferenceState (0: none).
enum ReferenceState : int {
  // Has to stay 0, the value of a DefaultReferenceState that nobody has set.
  REFSTATE_NONE = 0,
  REFSTATE_IIR = 1,
  REFSTATE_NBP = 2,
  REFSTATE_TRP = 3,
  REFSTATE_ASH = 4,
  REFSTATE_OTH = 5,
  REFSTATE_OT0 = 6
};
// Indexed by state minus 1: REFSTATE_IIR = 1 finds entry 0 and REFSTATE_OT0 = 6 entry 5.
// REFSTATE_NONE has no name and would give index -1, so it needs its own branch before a lookup.
inline constexpr const char* kReferenceStateNames[6] = {"IIR", "NBP", "TRP", "ASH", "OTH", "OT0"};

// The values equal the codes of kIdealPartCodes. With IDEAL_OTHER the evaluation returns zeros for
// the whole ideal part, yet idealTermCount still counts the two leading constants, since it
// singles out PH0 alone.
enum IdealPartForm : int { IDEAL_OTHER = 0, IDEAL_PH0 = 1, IDEAL_CPP = 2 };

// The equation of state has fixed room for its terms so that a state
// evaluation never allocates; the reader refuses records beyond it.
inline constexpr int kMaxIdealTerms = 20;
// Bounds N2 of the real part and, separately, N3 of the critical part. Arrays on the stack of the
// evaluation have this length, so a loop over the terms has to rely on an earlier check against
// it.
inline constexpr int kMaxResidualTerms = 60;

struct IdealPartCoefficients {
  KORVELLA_IDEAL_PART_FIELDS(KORVELLA_DECLARE_FIELD)
  double PressureMax_SI{};
  // A mass density: mol/l times g/mol is g/l, which equals kg/m3, so 2 mol/l of a fluid with 18
  // g/mol becomes 36.
  double DensityMax_SI{};
};

// Temperatures have no twin in this record because K is already the SI unit; pressures, densities
// and the molar mass do.
struct RealPartCoefficients {
  KORVELLA_REAL_PART_FIELDS(KORVELLA_DECLARE_FIELD)
  double PressureMax_SI{};
  double DensityMax_SI{};
  double MolarMass_SI{};
  double TriplePressure_SI{};
  double TripleDensity_SI{};
  double CriticalPressure_SI{};
  double CriticalDensity_SI{};
  // The divisor that turns a mass density into delta for the equation of state. It has to be
  // filled before the first evaluation, since a 0 left here makes delta infinite.
  double ReducingParameterForDensity_SI{};
};

// No SI twins are needed, as the terms take the reduced variables delta and tau alone.
struct CriticalPartCoefficients {
  KORVELLA_CRITICAL_PART_FIELDS(KORVELLA_DECLARE_FIELD)
};

struct SaftAssociatingCoefficients {
  KORVELLA_SAFT_FIELDS(KORVELLA_DECLARE_FIELD)
};

// Copying this struct copies pointers, not arrays. A copy that will be written to or released
// separately needs its own arrays first, as copyDatabaseEntry does for the ideal constants and the
// cached block.
struct EOSCoefficients {
  IdealPartCoefficients IdealPart;
  RealPartCoefficients RealPart;
  CriticalPartCoefficients CriticalPart;
  // Null for a fluid without an association term; the evaluation then skips that block.
  SaftAssociatingCoefficients* SaftAssociating{};
  // Double copies of the integer exponents, one block owned by the equation.
  double* cachedValues{};
  // Parallel to RealPart.d and indexed by the residual term, 0 to N2 - 1.
  double* cached_d{};
  double* cached_e{};
  // Parallel to CriticalPart.d and indexed by the critical term, 0 to N3 - 1, across the three
  // kinds.
  double* cached_critical_d{};
  double* cached_XA{};
  // A double, so the Gaussian terms test it for being integral and choose between repeated
  // multiplication and pow.
  double* cached_XB{};
  double* cached_D{};
};

struct AncillaryCoefficients {
  KORVELLA_ANCILLARY_FIELDS(KORVELLA_DECLARE_FIELD)
  double PressureMax_SI{};
  double DensityMax_SI{};
  double ReducingParameterForPressure_SI{};
  double ReducingParameterForDensity_SI{};
};

// A null slot means that the fluid has no such curve. The records are separate heap objects in a
// copy made from the database, and deleting a null slot is harmless.
struct AncillaryCoefficientsSet {
  AncillaryCoefficients* BubbleDensity{};
  AncillaryCoefficients* DewDensity{};
  AncillaryCoefficients* VaporPressure{};
  AncillaryCoefficients* MeltingPressure{};
  AncillaryCoefficients* SublimationPressure{};
  AncillaryCoefficients* LiquidPressure{};
};
// Has to agree with the members of AncillaryCoefficientsSet, with kAncillaryNames and with the
// list in ancillarySlot; a new curve changes them together.
inline constexpr int kNumberOfAncillaries = 6;
// In slot order, so that name k and slot k denote the same curve: index 2 is VaporPressure in
// both.
inline constexpr const char* kAncillaryNames[kNumberOfAncillaries] = {
    "BubbleDensity", "DewDensity", "VaporPressure", "MeltingPressure", "SublimationPressure",
    "LiquidPressure"};
// The slots in their order, so loops need not spell out the members.
inline AncillaryCoefficients** ancillarySlot(AncillaryCoefficientsSet& set, int i) {
  // The local array holds addresses of the members, so the pointer returned stays valid after the
  // array is gone and lets the caller install a record as well as read one.
  AncillaryCoefficients** slots[kNumberOfAncillaries] = {&set.BubbleDensity, &set.DewDensity,
                                                         &set.VaporPressure, &set.MeltingPressure,
                                                         &set.SublimationPressure, &set.LiquidPressure};
  // The index is not checked; it has to lie in 0 to kNumberOfAncillaries - 1.
  return slots[i];
}

struct ViscosityCoefficients {
  KORVELLA_VISCOSITY_FIELDS(KORVELLA_DECLARE_FIELD)
  double PressureMax_SI{};
  double DensityMax_SI{};
  double BackgroundReducingParameterForDensity_SI{};
};

struct ThermalConductivityCoefficients {
  KORVELLA_CONDUCTIVITY_FIELDS(KORVELLA_DECLARE_FIELD)
  double PressureMax_SI{};
  double DensityMax_SI{};
  double BackgroundReducingParameterForDensity_SI{};
};

// Carries no SI twins, not even for PressureMax and DensityMax from the shared header fields.
struct ReducedCrossSectionCoefficients {
  KORVELLA_CROSS_SECTION_FIELDS(KORVELLA_DECLARE_FIELD)
};

struct CriticalEnhancementCoefficients {
  KORVELLA_CRITICAL_ENHANCEMENT_FIELDS(KORVELLA_DECLARE_FIELD)
  double PressureMax_SI{};
  double DensityMax_SI{};
  double ReducingParameterForDensity_SI{};
};

struct ECSCoefficients {
  KORVELLA_ECS_FIELDS(KORVELLA_DECLARE_FIELD)
  double PressureMax_SI{};
  double DensityMax_SI{};
};

struct SurfaceTensionCoefficients {
  KORVELLA_SURFACE_TENSION_FIELDS(KORVELLA_DECLARE_FIELD)
  double PressureMax_SI{};
  double DensityMax_SI{};
};

// Null members stand for models that the fluid does not have. The records are released one by one,
// so a new member also has to be added to the copy and to the destructor of the equation of state.
struct TransportCoefficientsSet {
  ViscosityCoefficients* Viscosity{};
  ThermalConductivityCoefficients* ThermalConductivity{};
  ReducedCrossSectionCoefficients* ViscosityReducedCrossSection{};
  CriticalEnhancementCoefficients* CriticalEnhancement{};
  ECSCoefficients* ExtendedCorrespondingStates{};
  SurfaceTensionCoefficients* SurfaceTension{};
};

// Plain data with pointers and no destructor: assignment shares what the source points to. Who
// releases it depends on the origin, which the equation-of-state object remembers beside the
// record.
struct HelmholtzCoefficients {
  KORVELLA_FLUID_FIELDS(KORVELLA_DECLARE_FIELD)
  const char* SelectedEOS{};
  uint64_t numberOfEOS{};
  // Holds numberOfEOS pointers, and the loops over it follow them without a null test.
  EOSCoefficients** EOSArray{};
  AncillaryCoefficientsSet* Ancillaries{};
  TransportCoefficientsSet* TransportProperties{};
  int numberOfSatTablePoints{};
  bool PseudoPureFluid{};
  double satTableStartLiquidDensity{};
  double satTableStartVapourDensity{};
  // Dimensionless constant added to the reduced ideal energy. It lowers the entropy by R times its
  // value and leaves enthalpy and pressure unchanged.
  double sResetCoefficient{};
  // Dimensionless factor of tau in the reduced ideal energy. Since R T tau is R times the reducing
  // temperature, it shifts the enthalpy by the same amount at every temperature and leaves the
  // entropy unchanged.
  double hResetCoefficient{};
  // Points at one of the records in EOSArray and owns nothing, so it must not be deleted
  // separately. Null means that there is no equation to evaluate.
  EOSCoefficients* selectedEquationOfState{};
  // Gas constant per unit of mass, which makes the properties computed with it specific ones and
  // requires mass densities as input.
  double specificGasConstant{};
  bool recalculate{};
  double MolarMass_SI{};
  double CriticalTemperatureCalc_SI{};
  double CriticalPressureCalc_SI{};
  double CriticalDensityCalc_SI{};
  double p_reference_SI{};
  double h_reference_SI{};
  double s_reference_SI{};
  double HeatingValue_SI{};
};

// Entries of a and n of an ideal part: the two integration constants of
// the cp0 form, plus every term.
inline int idealTermCount(const IdealPartCoefficients& r) {
  // The test is for PH0, so code 0 gets the two constants just as CPP does. With NPOLY = 1 and
  // NEXP = 3 a CPP record has 2 + 1 + 3 = 6 entries, a PH0 record 4.
  return (r.BaseModel == IDEAL_PH0 ? 0 : 2) + positivePart(r.NPOLY) + positivePart(r.NLOG) +
         positivePart(r.NTAU) + positivePart(r.NEXP) + positivePart(r.NCOSH) +
         positivePart(r.NSINH);
}
// The count may be negative, and its magnitude is still the array length: -3 means three entries
// in each of the four _cp arrays.
inline int closePackedCount(const ViscosityCoefficients& r) { return std::abs(r.N_res_closepacked); }

// The compiled-in database, sorted by fluidName in byte order.
extern HelmholtzCoefficients helmholtzDatabase[];
extern const int helmholtzDatabase_size;

// Writes the twins into the records it is given, so it must not be handed an entry of the
// database; the equation of state passes its own copy and does so before the first evaluation.
void convertHelmholtzCoefficientsToSIUnits(HelmholtzCoefficients& coefficients,
                                           CallbackFunctions* callbackFunctions);
void getHelmholtzCoefficientsCachedValues(HelmholtzCoefficients& coefficients);
void getEquationOfStateCachedValues(EOSCoefficients& eos);
// Has to run while EOSArray still exists, hence before the equations themselves are released.
void freeHelmholtzCoefficientsCachedValues(HelmholtzCoefficients& coefficients);
// Meant for records read from a file, which own their texts and arrays. A copy of a database entry
// shares them with compiled-in data and must not be passed here.
void freeDynamicMemoryOfHelmholtzCoefficients(HelmholtzCoefficients* coefficients);
// Releases one ancillary a file record owns and sets the pointer to null.
void freeAncillaryCoefficients(AncillaryCoefficients*& ancillary);
void copyString(const char*& destination, const char* source);

// Stored fields of two records (texts by content, arrays over the entries
// their counts use, sub-records recursively; SI twins, cached values and
// offsets are not compared) are equal. Doubles compare bit for bit.
bool coefficientsAreEqual(const HelmholtzCoefficients& a, const HelmholtzCoefficients& b);

}  // namespace Korvella::Helmholtz
