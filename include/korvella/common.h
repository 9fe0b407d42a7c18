/* Shared declarations of every Korvella public header: linkage and the host's
 * message-function types. Plain C. */
#ifndef KORVELLA_COMMON_H
#define KORVELLA_COMMON_H

#if defined(KORVELLA_BUILDING_LIBRARY)
#define KORVELLA_API __attribute__((visibility("default")))
#else
#define KORVELLA_API
#endif

#ifdef __cplusplus
#define KORVELLA_EXTERN_C_BEGIN extern "C" {
#define KORVELLA_EXTERN_C_END }
#else
#define KORVELLA_EXTERN_C_BEGIN
#define KORVELLA_EXTERN_C_END
#endif

KORVELLA_EXTERN_C_BEGIN

/* The library's call context (host message functions and instance name);
 * opaque to hosts. */
struct _CallbackFunctions;

/* A printf-like host function (the shape of a Modelica tool's FormatMessage and
 * FormatError). The library always calls it as fn("%s", text). */
typedef int (*TPrintFormatMessageFunction)(const char* format, ...);

/* A host function receiving the finished message text, its level (5 fatal
 * error, 4 error, 3 warning, 2 log, 1 debug) and the registered user data. */
typedef int (*TCustomErrorMessageFunction)(const char* message, int level, void* userData);

KORVELLA_EXTERN_C_END

#endif
