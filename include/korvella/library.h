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

/* Replace the list of candidate data folders with up to 20 paths (more are
 * ignored). count -1 brings back the standard candidates at the next call;
 * 0 leaves no data folder. Call only while no other library call runs. */
KORVELLA_API void Korvella_setDataPaths(const char** paths, int count);

/* The first candidate data folder that exists: 0 and *path set, or -1 and
 * *path untouched. The text stays valid until the data paths change or
 * Korvella_freeAllMemory is called. */
KORVELLA_API int Korvella_getDataPath(const char** path);

/* Number of components of a medium-name list: 1 plus the count of '|' and ';'
 * separators; 0 for NULL or the empty text. */
KORVELLA_API int Korvella_numMediumsInArray(const char* mediumNames);

/* Release every shared model, catalogue and data path. Call only after all
 * external objects were destroyed and while no other library call runs. */
KORVELLA_API void Korvella_freeAllMemory(void);

KORVELLA_EXTERN_C_END

#endif
