// One component of a gas medium: constants and a table of operations giving
// its ideal-gas properties as functions of temperature (entropy also of
// pressure), its transport properties and, for a component that can condense,
// its saturation and condensate properties. Families fill the record; the
// mixture model and other subsystems only read it and call its operations.
#pragma once

#include <cstdint>

#include "foundation/callback_functions.h"

// The liquid subsystem's record of a condensate; a gas record may own one.
struct PureLiquidModel;
struct PureGasModel;

// Gas constant of the records' specific gas constants, J/(mol K).
inline constexpr double PGM_UNIVERSAL_GAS_CONSTANT = 8.314459848;
// A constant the data set does not provide.
inline constexpr double PGM_NOT_AVAILABLE = -1e300;

enum PureGasComponentKind : int32_t {
  PGM_KIND_UNSET = 0,
  PGM_KIND_IDEAL_GAS = 1,
  PGM_KIND_CONDENSING = 2,  // vapour with liquid and solid condensate
  PGM_KIND_ASH = 3,         // solid particles carried by the gas
};

// Information record of a one-component gas medium.
struct PureGasInfoStruct {
  char mediumName[512];  // only the first 256 characters are written
  char modelDescription[256];
  char literatureReference[2048];
  char remark[256];
  char dataSource[256];
  double T_min;
  double T_max;
  double reserved1;
  double reserved2;
};

typedef double (*PGM_FunctionOfT)(PureGasModel* model, double T);
typedef double (*PGM_FunctionOfpT)(PureGasModel* model, double p, double T);

struct PureGasModel {
  PGM_FunctionOfT specificEnthalpy;  // J/kg, h_offset included
  PGM_FunctionOfT isobaricSpecificHeatCapacity;
  PGM_FunctionOfT der_isobaricSpecificHeatCapacity;
  PGM_FunctionOfpT specificEntropy;  // J/(kg K), s_offset included
  PGM_FunctionOfpT dspecificEntropydT_p;
  PGM_FunctionOfpT dspecificEntropydp_T;
  // Absolute (third-law) entropy at the standard pressure; -1e300 when unknown.
  PGM_FunctionOfT s0_ref;
  PGM_FunctionOfT dynamicViscosity;
  PGM_FunctionOfT dDynamicViscositydT;
  PGM_FunctionOfT thermalConductivity;
  PGM_FunctionOfT dThermalConductivitydT;
  void (*SetReferenceState)(int state, PureGasModel* model, CallbackFunctions* context);
  void (*temperatureDependentProperties_T)(double* h, double* cp, PureGasModel* model, double T);
  void (*der_temperatureDependentProperties_T)(double* dcp_dT, PureGasModel* model, double T);
  // Outputs: p_s, dp_s/dT, d2p_s/dT2, dh_v, dh_d, ddh_v/dT, ddh_d/dT, then,
  // only with withSecondDerivatives, d2h_v/dT2, d2h_d/dT2.
  void (*condensationProperties_T)(PureGasModel* model, double T, int withSecondDerivatives,
                                   double* pSat, double* dpSat_dT, double* d2pSat_dT2,
                                   double* dhVap, double* dhDesub, double* ddhVap_dT,
                                   double* ddhDesub_dT, double* d2dhVap_dT2, double* d2dhDesub_dT2);
  double molarMass;            // kg/mol
  double specificGasConstant;  // J/(kg K)
  double T_min;
  double T_max;
  // Where the viscosity and conductivity correlations end, when that is below
  // T_max; above it they are taken at this end. Infinite unless a family
  // lowers it.
  double T_maxTransport;
  double T_freeze;  // condensate below it is solid
  double T_crit;
  double p_crit;
  double T_triple;
  double p_triple;
  double acentricFactor;
  double h_offset;
  double s_offset;
  // Offsets of reference state 1 minus the current ones; -1e300 until needed.
  double h_formationCorrection;
  double s_absoluteCorrection;
  double h_formation;  // J/kg at 298.15 K
  double p_reference;  // the entropy carries -R ln(p/p_reference)
  int32_t referenceState;
  int32_t componentKind;
  double residualTolerance;
  double temperatureTolerance;
  int32_t dataIndex[4];
  const char* name;  // not owned
  PureLiquidModel* liquidModel;  // owned
  double modelData[20];
  PGM_FunctionOfT vaporPressure;
  PGM_FunctionOfT dVaporPressuredT;
  PGM_FunctionOfT d2VaporPressuredT2;
  PGM_FunctionOfT enthalpyOfVaporization;
  PGM_FunctionOfT dEnthalpyOfVaporizationdT;
  PGM_FunctionOfT d2EnthalpyOfVaporizationdT2;
  PGM_FunctionOfT enthalpyOfDesublimation;
  PGM_FunctionOfT dEnthalpyOfDesublimationdT;
  PGM_FunctionOfT d2EnthalpyOfDesublimationdT2;
  PGM_FunctionOfT densityLiquid;
  PGM_FunctionOfT ddensityLiquiddT;
  PGM_FunctionOfT d2densityLiquiddT2;
  PGM_FunctionOfT density;  // of a solid component (ash)
  PGM_FunctionOfT ddensitydT;
  PGM_FunctionOfT d2densitydT2;
  void (*getInfoStruct)(PureGasInfoStruct* destination, PureGasModel* model);
  // Releases what the record owns (its liquidModel), never the record itself.
  void (*destroy)(PureGasModel* model);
  // The context the record is being built with; cleared when construction
  // ends, because that context may not outlive the call that built it.
  CallbackFunctions* callbackFunctions;
};

// A new record with every operation empty except SetReferenceState, the
// constants -1e300, offsets 0 and data indices INT32_MIN. NULL when out of memory.
PureGasModel* PureGasModel_construct();
// Calls destroy when set, then frees the record. NULL does nothing.
void PureGasModel_release(PureGasModel* model);
// Releases n records of an array, then the array.
void PureGasModel_releaseArray(PureGasModel** models, int n);

// Shifts h_offset and s_offset so that enthalpy and entropy take the values of
// reference state 1..6 and records the state; other states change nothing.
// Missing data or a reference temperature outside the model's range is
// reported at error level and leaves the record unchanged.
void PGM_SetReferenceState(int state, PureGasModel* model, CallbackFunctions* context);

// The corrections that turn the record's enthalpy and entropy into the
// formation and absolute scales: reference state 1 applied to a copy of the
// record (the record and its liquid model stay as they are), as the
// differences of its offsets to the record's. False when reference state 1
// cannot be applied; its messages go to context, and with context NULL such
// a record is refused before trying and nothing is reported.
bool PGM_formationCorrections(const PureGasModel* model, CallbackFunctions* context, double* dh, double* ds);

// Copies text into a fixed field, cut to fit and always terminated.
void PGM_copyText(char* destination, int size, const char* text);
