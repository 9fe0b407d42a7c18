// A complete medium name: components joined by '|', plus what the model
// selection learns about the mixture (its component count, the composition the
// name fixes, the default composition objects start with).
#pragma once

#include <cstddef>

#include "foundation/callback_functions.h"
#include "foundation/containers.h"
#include "foundation/medium_information.h"

enum Korvella_CompositionVectorType : int {
  TCVT_Unknown = 0,
  TCVT_MassFraction = 1,
  TCVT_MoleFraction = 2,
  TCVT_VolumeFraction = 3,
};

enum Korvella_CMediumMixtureInformationState : int {
  TCMMIS_A_instatiated = 0,
  TCMMIS_B_nameWasSplit = 1,
  TCMMIS_C_parametersWereProcessed = 2,
  TCMMIS_D_ncAndMaybeNameCompositionWereSet = 3,
  TCMMIS_C_xiDefaultIsSet = 4,
  TCMMIS_X_error = 5,
};

// Component index of the cross-component queries: the parameter may be written
// at one component only, or at several when all write the same value.
inline constexpr long KORVELLA_PARAMETER_AT_ONE_COMPONENT = -1;
inline constexpr long KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS = -2;

struct Korvella_CMediumMixtureInformation;
typedef Korvella_CMediumMixtureInformation _Korvella_CMediumMixtureInformation;

struct Korvella_CMediumMixtureInformation {
  char* completeMediumName;
  char isShortName;
  char isFixedMixingRatio;
  char isArbitraryXiDefault;
  double* nameComposition;  // nameCompositionLength fractions
  size_t nameCompositionLength;  // KORVELLA_NPOS: none
  Korvella_CompositionVectorType nameCompositionType;
  char nameCompositionIsOptional;
  char nameCompositionMassVectorSupported;
  char nameCompositionVolumeVectorSupported;
  size_t ncAutodetect;  // KORVELLA_NPOS: unknown
  double* xiDefault;    // ncAutodetect fractions
  size_t condensingIndex;  // KORVELLA_NPOS: none; KORVELLA_NPOS - 1: switched off
  Korvella_CList* components;  // items of TCDT_mediumInformation

  Korvella_CMediumInformation* (*get)(Korvella_CMediumMixtureInformation* info, size_t i);
  const double* (*getDoubleParameter)(Korvella_CMediumMixtureInformation* info, long index,
                                      const char* name, char reportMissing,
                                      CallbackFunctions* context);
  double (*getDoubleParameterValue)(Korvella_CMediumMixtureInformation* info, long index,
                                    const char* name, double defaultValue,
                                    CallbackFunctions* context);
  const char* (*getBooleanParameter)(Korvella_CMediumMixtureInformation* info, long index,
                                     const char* name, char reportMissing,
                                     CallbackFunctions* context);
  char (*getBooleanParameterValue)(Korvella_CMediumMixtureInformation* info, long index,
                                   const char* name, char defaultValue, CallbackFunctions* context);
  const char* (*getStringParameter)(Korvella_CMediumMixtureInformation* info, long index,
                                    const char* name, char reportMissing,
                                    CallbackFunctions* context);
  const char* (*getStringParameterValue)(Korvella_CMediumMixtureInformation* info, long index,
                                         const char* name, const char* defaultValue,
                                         CallbackFunctions* context);
  void (*setNameComposition)(Korvella_CMediumMixtureInformation* info, const double* x, size_t n,
                             Korvella_CompositionVectorType type, char optional);
  char (*setXiUserDefined)(Korvella_CMediumMixtureInformation* info, const double* xi, size_t n,
                           CallbackFunctions* context);
  void (*setXiDefault)(Korvella_CMediumMixtureInformation* info, const double* x);
  void (*destroy)(Korvella_CMediumMixtureInformation* info);
  int (*processParameters)(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context);
  Korvella_CMediumMixtureInformation* (*deepCopy)(Korvella_CMediumMixtureInformation* info);

  Korvella_CMediumMixtureInformationState state;
  Korvella_CMap* customModelInfo;
};

// NULL for a NULL or empty name (no message) and for a name with an invalid
// component (reported at debug level).
Korvella_CMediumMixtureInformation* Korvella_CMediumMixtureInformation_construct(
    const char* completeName, CallbackFunctions* context);

// Number of components (0 for NULL).
size_t Korvella_CMediumMixtureInformation_componentCount(const Korvella_CMediumMixtureInformation* info);

Korvella_CMediumInformation* Korvella_CMediumMixtureInformation_get(
    Korvella_CMediumMixtureInformation* info, size_t i);
int Korvella_CMediumMixtureInformation_processParameters(Korvella_CMediumMixtureInformation* info,
                                                         CallbackFunctions* context);
const double* Korvella_CMediumMixtureInformation_getDoubleParameter(
    Korvella_CMediumMixtureInformation* info, long index, const char* name, char reportMissing,
    CallbackFunctions* context);
double Korvella_CMediumMixtureInformation_getDoubleParameterValue(
    Korvella_CMediumMixtureInformation* info, long index, const char* name, double defaultValue,
    CallbackFunctions* context);
const char* Korvella_CMediumMixtureInformation_getBooleanParameter(
    Korvella_CMediumMixtureInformation* info, long index, const char* name, char reportMissing,
    CallbackFunctions* context);
char Korvella_CMediumMixtureInformation_getBooleanParameterValue(
    Korvella_CMediumMixtureInformation* info, long index, const char* name, char defaultValue,
    CallbackFunctions* context);
const char* Korvella_CMediumMixtureInformation_getStringParameter(
    Korvella_CMediumMixtureInformation* info, long index, const char* name, char reportMissing,
    CallbackFunctions* context);
const char* Korvella_CMediumMixtureInformation_getStringParameterValue(
    Korvella_CMediumMixtureInformation* info, long index, const char* name,
    const char* defaultValue, CallbackFunctions* context);

// An integer parameter: 1 found and within int range (*value set), 0 missing,
// -1 refused with a message (not a number, or out of int range).
int Korvella_CMediumMixtureInformation_getIntParameter(Korvella_CMediumMixtureInformation* info,
                                                       long index, const char* name, int* value,
                                                       CallbackFunctions* context);
// Applies a VERBOSELEVEL written at one component to the process-wide message
// mask; 0 when the value is refused (reported), else 1.
int Korvella_CMediumMixtureInformation_applyVerboseLevel(Korvella_CMediumMixtureInformation* info,
                                                         CallbackFunctions* context);

void Korvella_CMediumMixtureInformation_setNameComposition(Korvella_CMediumMixtureInformation* info,
                                                           const double* x, size_t n,
                                                           Korvella_CompositionVectorType type,
                                                           char optional);
// Settles xiDefault from the name, the host's vector (n entries as the host
// counts them; at most n-1 are read) or equal fractions. 1 success, 0 failure.
char Korvella_CMediumMixtureInformation_setXiUserDefined(Korvella_CMediumMixtureInformation* info,
                                                         const double* xi, size_t n,
                                                         CallbackFunctions* context);
void Korvella_CMediumMixtureInformation_setXiDefault(Korvella_CMediumMixtureInformation* info,
                                                     const double* x);
// 1 when the name fixes the composition (a name composition that is not optional).
char Korvella_CMediumMixtureInformation_nameFixesComposition(
    const Korvella_CMediumMixtureInformation* info);
Korvella_CMediumMixtureInformation* Korvella_CMediumMixtureInformation_deepCopy(
    Korvella_CMediumMixtureInformation* info);
void Korvella_CMediumMixtureInformation_destroy(Korvella_CMediumMixtureInformation* info);

// Renames deprecated VLE fluid short names in place; 1 when nothing was to be
// done or the renaming succeeded, 0 when the new component could not be built.
char Gb_vleFluidShortNameRenaming(Korvella_CMediumMixtureInformation* info,
                                  CallbackFunctions* context);

// dst gets n fractions: the first n-1 from src, the last 1 minus their sum.
void Korvella_CUtilities_copyMassFraction(const double* src, double* dst, size_t n);
