/* Real-mixture moist air: humid air as a real mixture of water (vapour, liquid
 * fog or ice fog) and dry air, medium names such as
 * "REALMOISTAIR.WATER|REALMOISTAIR.AIR". Plain C.
 *
 * Units: pressure Pa, temperature K, density kg/m3, specific enthalpy J/kg
 * (per kg of humid air). Failed values are -1, reported through the object's
 * message functions. */
#ifndef KORVELLA_REALMIXTURE_H
#define KORVELLA_REALMIXTURE_H

#include "korvella/common.h"

KORVELLA_EXTERN_C_BEGIN

/* Information record of a real-mixture model: six texts and eight numbers,
 * everything else zero (5320 bytes). The moist-air model fills none of it, so
 * its record is all zero. */
typedef struct RealMixtureInfoStruct {
  char text[6][256];
  char reserved[3720];
  double number[8];
} RealMixtureInfoStruct;

/* Composition type codes of xiType. */
#define KORVELLA_REALMIXTURE_MASS_FRACTIONS 1
#define KORVELLA_REALMIXTURE_MOLE_FRACTIONS 2
#define KORVELLA_REALMIXTURE_MASSES 3
#define KORVELLA_REALMIXTURE_AMOUNTS 4

/* Property ids of Korvella_RealMixture_getMixtureProperties_x1x2xa. */
#define KORVELLA_REALMIXTURE_NO_PROPERTY (-1)
#define KORVELLA_REALMIXTURE_DENSITY 2           /* kg/m3 */
#define KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY 3 /* J/kg */

/* Creates an object of the medium with nc components (2 for moist air) and
 * composition xi of type xiType (all nc entries; it selects the shared model
 * and is required). flags: bit 0 is kept in the object, the whole value
 * selects the model. instanceName names the object in messages (NULL: none,
 * "": "Unnamed instance"). modelFlag is handed to the model (moist air ignores
 * it). NULL when no object can be made, with a message. Destroy with
 * Korvella_RealMixture_destroyExternalObject. */
KORVELLA_API void* Korvella_RealMixture_createExternalObject(const char* mediumName, int nc, int flags,
                                                             const double* xi, int xiType,
                                                             const char* instanceName, int modelFlag);
/* The same with the host's own message functions for this object. */
KORVELLA_API void* Korvella_RealMixture_createExternalObject_errorInterface(
    const char* mediumName, int nc, int flags, const double* xi, int xiType, const char* instanceName,
    int modelFlag, TPrintFormatMessageFunction formatMessageFunction,
    TPrintFormatMessageFunction formatErrorFunction, TCustomErrorMessageFunction customMessageFunction,
    void* messageUserData);
/* The same with a library context; the object keeps a copy of it. */
KORVELLA_API void* Korvella_RealMixture_createExternalObject_callbackFunctions(
    const char* mediumName, int nc, int flags, const double* xi, int xiType, int modelFlag,
    struct _CallbackFunctions* context);
/* NULL is ignored; a destroyed object is reported. */
KORVELLA_API void Korvella_RealMixture_destroyExternalObject(void* object);

/* 1 when the name is a real-mixture medium, else 0. */
KORVELLA_API int Korvella_RealMixture_isMediumValid(const char* mediumName, int modelFlag);
/* The same; for a valid name *nc gets the component count and, when getInfo is
 * nonzero, xi (nc entries) the composition the name gives, -1 entries when it
 * gives none. *nc is -1 for an invalid name. */
KORVELLA_API int Korvella_RealMixture_isMediumValid_getInfo(const char* mediumName, int getInfo,
                                                            int xiType, double* xi, int* nc,
                                                            int modelFlag);
KORVELLA_API int Korvella_RealMixture_isMediumValid_getInfo_errorInterface(
    const char* mediumName, int getInfo, int xiType, double* xi, int* nc, int modelFlag,
    TPrintFormatMessageFunction formatMessageFunction, TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData);

/* Model number id 1 to 4 of the object's model (0 for moist air); -1 for NULL
 * or another id (with a message). */
KORVELLA_API double Korvella_RealMixture_getModelProperty(void* object, int id);

/* Computes nothing and writes nothing: no real-mixture model has per-component
 * properties. Kept so hosts linking against it keep working. */
KORVELLA_API void Korvella_RealMixture_getComponentProperties_x1x2(int x1Id, int x2Id, void* object,
                                                                   int outputMode, double x1,
                                                                   double x2, int nProps,
                                                                   const int* propIds,
                                                                   double* values);

/* Computes the state of the object's medium at the two inputs x1 (kind x1Id)
 * and x2 (kind x2Id) and the composition xa (all components, water first, of
 * the composition type xaId: KORVELLA_REALMIXTURE_MASS_FRACTIONS to _AMOUNTS;
 * another type is refused), and, when outputMode is 0, writes the value
 * of propIds[i] to values[i] for i < nProps. Moist air takes any kind pair
 * whose ids add up to 3 as pressure x1 (Pa) and temperature x2 (K); its
 * values are density (id 2, kg/m3) and specific enthalpy (id 3, J/kg of humid
 * air). Ids it does not compute and unknown ids are -1 at every call, said
 * once per object; every value of a failed state is -1. */
KORVELLA_API void Korvella_RealMixture_getMixtureProperties_x1x2xa(int x1Id, int x2Id, int xaId,
                                                                   const double* xa, void* object,
                                                                   int outputMode, double x1,
                                                                   double x2, int nProps,
                                                                   const int* propIds,
                                                                   double* values);

/* Information record of the object's model (all zero for NULL). */
KORVELLA_API RealMixtureInfoStruct Korvella_getRealMixtureInformation_pointer(void* object);
/* Information record of a medium name (all zero when it names no model). */
KORVELLA_API RealMixtureInfoStruct Korvella_getRealMixtureInformation_name(const char* mediumName);

KORVELLA_EXTERN_C_END

#endif
