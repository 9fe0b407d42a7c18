/* Library-level functions: message redirection, version, data folder and
 * releasing all process-wide memory. Plain C. */
#ifndef KORVELLA_LIBRARY_H
#define KORVELLA_LIBRARY_H

#include "korvella/common.h"

KORVELLA_EXTERN_C_BEGIN

/* Process-wide host functions used by every call that carries no host functions
 * of its own. Both start as the C library's printf. */
KORVELLA_API extern TPrintFormatMessageFunction Korvella_globalFormatMessage;
KORVELLA_API extern TPrintFormatMessageFunction Korvella_globalFormatError;

/* Install host message functions process-wide. NULL restores printf for the
 * two format functions and removes the custom function. Each returns 0. */
KORVELLA_API int Korvella_redirectModelicaFormatMessage(TPrintFormatMessageFunction fn);
KORVELLA_API int Korvella_redirectModelicaFormatError(TPrintFormatMessageFunction fn);
KORVELLA_API int Korvella_redirectCustomUserErrorFunction(TCustomErrorMessageFunction fn, void* userData);
/* Only makes sure the library's globals are initialised. */
KORVELLA_API int Korvella_redirectModelicaFormatMessage_wrapper(void);

/* The version text the library reports and uses in its install folders. */
KORVELLA_API extern const char* _version_str;

/* Version text ("1.9.0 Morva") and revision text; owned by the library. */
KORVELLA_API const char* Korvella_version(void);
KORVELLA_API const char* Korvella_revision(void);

/* Replace the list of candidate data folders with up to 20 paths (a list of
 * more is refused with an error message and changes nothing). count -1 brings back the standard candidates at the next call;
 * 0 leaves no data folder. Calls on other threads may go on meanwhile; a
 * model they make while the list changes reads the old or the new folder. */
KORVELLA_API void Korvella_setDataPaths(const char** paths, int count);

/* The first candidate data folder that exists: 0 and *path set, or -1 and
 * *path untouched. The text stays valid while the library is loaded, also
 * after the data paths change. */
KORVELLA_API int Korvella_getDataPath(const char** path);

/* Number of components of a medium-name list: 1 plus the count of '|' and ';'
 * separators; 0 for NULL or the empty text. */
KORVELLA_API int Korvella_numMediumsInArray(const char* mediumNames);

/* Release every shared model, catalogue and data path; call it while no
 * other library call runs. A model that external objects still use stays
 * for them (they keep computing) and is released with the last of them. */
KORVELLA_API void Korvella_freeAllMemory(void);

/* Builds the list of visible Helmholtz fluid names (user files of the data
 * folder first, then the compiled-in fluids); the VLE catalogue calls it. */
KORVELLA_API void InitializeHelmholtzFluidNames(void);

/* Medium-name catalogues, one per family, for a host that lets its user pick
 * a medium. *names receives a new heap array of *count new heap strings
 * (complete medium names such as "NASA.CO2"); return them with the matching
 * _freeMemory function, which sets *names to NULL and keeps *count. A
 * catalogue is built at its first request and again after
 * Korvella_setDataPaths or Korvella_freeAllMemory. */
KORVELLA_API void Korvella_getAllVLEFluidNames(char*** names, int* count);
KORVELLA_API void Korvella_getAllGasNames(char*** names, int* count);
/* Gases that can be the condensing component of a gas mixture. */
KORVELLA_API void Korvella_getAllCondensingGasNames(char*** names, int* count);
/* Pure liquids. */
KORVELLA_API void Korvella_getAllLiquidNames(char*** names, int* count);
/* One liquid mixture: its medium name and the range of the dissolved
 * component's mass and volume fraction (0 to 1); a kind of fraction the
 * mixture does not take has a negative minimum and its support flag 0. */
typedef struct {
  char mediumName[256];
  char supportForMassFraction;
  char supportForVolumeFraction;
  double minimumVolumeFraction;
  double maximumVolumeFraction;
  double minimumMassFraction;
  double maximumMassFraction;
} LiquidMixtureInfoIntern;
/* *records receives a new heap block of *count records; free it with
 * Korvella_getAllLiquidMixtureNames_freeMemory. */
KORVELLA_API void Korvella_getAllLiquidMixtureNames(LiquidMixtureInfoIntern** records, int* count);
KORVELLA_API void Korvella_getAllLiquidMixtureNames_freeMemory(LiquidMixtureInfoIntern** records);
/* Sorption pairs: *names receives the medium names, *displayNames their
 * display names ("Water & Ammonia"), both *count long and in one order; free
 * both with Korvella_getAllAdsorptionAndAbsorptionNames_freeMemory. */
KORVELLA_API void Korvella_getAllAdsorptionAndAbsorptionNames(char*** names, char*** displayNames, int* count);
KORVELLA_API void Korvella_getAllAdsorptionAndAbsorptionNames_freeMemory(char*** names, char*** displayNames,
                                                                         int* count);
KORVELLA_API void Korvella_getAllVLEFluidNames_freeMemory(char*** names, int* count);
KORVELLA_API void Korvella_getAllGasNames_freeMemory(char*** names, int* count);
KORVELLA_API void Korvella_getAllCondensingGasNames_freeMemory(char*** names, int* count);
KORVELLA_API void Korvella_getAllLiquidNames_freeMemory(char*** names, int* count);

/* Generic external objects. objectType "calloc" creates a zero-filled memory
 * block of `flags` bytes, filled with the first min(8*nc, flags) bytes of xi
 * when xi is given; hosts read and write doubles in it. Unknown kinds give NULL.
 * Destroy every object created here with Korvella_destroyExternalObject. */
KORVELLA_API void* Korvella_createExternalObject(const char* objectType, const char* mediumName,
                                                 int flags, const double* xi, int nc,
                                                 int condensingIndex, const char* instanceName);
KORVELLA_API void* Korvella_createExternalObject_errorInterface(
    const char* objectType, const char* mediumName, int flags, const double* xi, int nc,
    int condensingIndex, const char* instanceName, TPrintFormatMessageFunction formatMessageFunction,
    TPrintFormatMessageFunction formatErrorFunction, TCustomErrorMessageFunction customMessageFunction,
    void* messageUserData);
KORVELLA_API void* Korvella_createExternalObject_callbackFunctions(
    const char* objectType, const char* mediumName, int flags, const double* xi, int nc,
    int condensingIndex, const char* instanceName, struct _CallbackFunctions* context);
KORVELLA_API void Korvella_destroyExternalObject(void* object);
/* count doubles from byteOffset bytes into the block; a request outside the
 * block copies nothing and reports an error. */
KORVELLA_API void Korvella_getDoubleVector(int byteOffset, int count, void* object, double* values);
/* min(numberOfBytes, block size) bytes to byteOffset bytes into the block. */
KORVELLA_API void Korvella_setDoubleVector(const double* values, int byteOffset, int numberOfBytes,
                                           void* object);
/* Asks a batch call running on object to stop after its current function.
 * Objects the batch caller does not run on (real mixtures, NTU) are left
 * alone. */
KORVELLA_API void Korvella_batch_caller_abort(void* object);

/* Batch calls. Each name becomes the number of the batch function of that
 * exact name, or -1. */
KORVELLA_API void Korvella_batch_get_function_uids(int numberOfNames, const char** names,
                                                   int* functionIds);
/* Runs the functions numbered in functionIds over numberOfPoints points of
 * object, which must be of their kind. argumentColumns[l] lists, for each
 * argument of function l, the column of realInputs (intInputs for an int
 * argument) it is read from; a composition argument is the row of nc-1
 * values at point i * (nc-1). Outputs fill the columns of realOutputs and
 * intOutputs in order, arrays as rows. Unknown numbers are skipped; a
 * refused function writes -1 into its columns. A NULL table, row or column,
 * or a negative column index, that a listed function would use is reported
 * and nothing is computed. Korvella_batch_caller_abort
 * from another thread stops the call after the function running. */
KORVELLA_API void Korvella_batch_caller(void* object, double** realInputs, int** intInputs,
                                        int numberOfPoints, int numberOfFunctions,
                                        const int* functionIds, int** argumentColumns,
                                        double** realOutputs, int** intOutputs);
/* The point a batch call on object is computing or computed last; -1 for an
 * object that is not alive. */
KORVELLA_API int Korvella_batch_caller_currentPoint(void* object);

/* JSON information texts. Every value is a member {"type": tag, "cdata": text}
 * whose text is the value's little-endian bytes in base64 (tags "float64",
 * "uint32" for ints of either sign, "float64,array", "uint32,array") or, for
 * "boolean" and "string", "t"/"f" and the text itself. Each function stores in
 * *json a compact NUL-terminated text that the caller releases with
 * Korvella_jsonString_freeMemory; "{}" when there is no object or nothing to
 * report. The _pointer forms take a VLE fluid object; the others a medium
 * name, for which they create and destroy a temporary object.
 * Fluid information: "p_T" (Pa), "T_T" (K), "p_ccb" (Pa), "T_ccb" (K),
 * "h_ccb", "h_triple_bubble", "h_triple_dew" (J/kg) and, when the triple point
 * lies below and the cricondenbar above -40 degC, "p(T=233.15)" (Pa); for a
 * mixture at the composition its object was made with. */
KORVELLA_API void Korvella_getFluidInformation_pointer(void* object, char** json);
KORVELLA_API void Korvella_getFluidInformation(const char* mediumName, char** json);
/* Grid and origin of a spline ("fileType" "Spline") or linear ("Linear")
 * interpolation table; "{}" for other media. */
KORVELLA_API void Korvella_getFitConfig_pointer(void* object, char** json);
KORVELLA_API void Korvella_getFitConfig(const char* mediumName, char** json);
/* Saturation splines, knots and the first coefficient of each cell table of a
 * spline interpolation table ("data", "data_int", "data_matrix"); "{}" for
 * other media. */
KORVELLA_API void Korvella_getFitData_pointer(void* object, char** json);
KORVELLA_API void Korvella_getFitData(const char* mediumName, char** json);
/* Releases a text of the six functions above; NULL is allowed. */
KORVELLA_API void Korvella_jsonString_freeMemory(char* json);

KORVELLA_EXTERN_C_END

#endif
