// One component of a medium name: "Library.Medium(parameter list)". Splits the
// text, parses the parameter list into typed values and answers typed queries.
// Every model's applicability test reads its options through these records.
#pragma once

#include <cstddef>

#include "foundation/callback_functions.h"
#include "foundation/containers.h"

// Names longer than this are refused before any parsing.
inline constexpr size_t KORVELLA_MAX_MEDIUM_NAME_LENGTH = 10000;
// Deepest nesting of brackets inside a parameter value.
inline constexpr int KORVELLA_MAX_BRACKET_DEPTH = 16;

struct Korvella_CMediumInformation;

struct Korvella_CMediumInformation {
  char* rawName;     // the component text as the caller wrote it
  char* library;     // upper-cased; "KORVELLA" when the text names none
  char* medium;      // upper-cased
  char* parameters;  // text between the parentheses, as written; "" when none
  Korvella_CMap* parsedParameters;  // NULL until processParameters ran
  Korvella_CMap* customModelInfo;   // what model factories attach

  int (*processParameters)(Korvella_CMediumInformation* info, CallbackFunctions* context);
  void (*getDoubleVectorParameter)(Korvella_CMediumInformation* info, const char* name,
                                   const double** values, size_t* count, char reportMissing,
                                   CallbackFunctions* context);
  const double* (*getDoubleParameter)(Korvella_CMediumInformation* info, const char* name,
                                      char reportMissing, CallbackFunctions* context);
  double (*getDoubleParameterValue)(Korvella_CMediumInformation* info, const char* name,
                                    double defaultValue);
  const char* (*getBooleanParameter)(Korvella_CMediumInformation* info, const char* name,
                                     char reportMissing, CallbackFunctions* context);
  char (*getBooleanParameterValue)(Korvella_CMediumInformation* info, const char* name,
                                   char defaultValue);
  const char* (*getStringParameter)(Korvella_CMediumInformation* info, const char* name,
                                    char reportMissing, CallbackFunctions* context);
  const char* (*getStringParameterValue)(Korvella_CMediumInformation* info, const char* name,
                                         const char* defaultValue);
  void (*setMedium)(Korvella_CMediumInformation* info, const char* medium);
  void (*setLibrary)(Korvella_CMediumInformation* info, const char* library);
  Korvella_CMediumInformation* (*deepCopy)(Korvella_CMediumInformation* info);
  void (*destroy)(Korvella_CMediumInformation* info);
};

// Splits text (upcase 0), upper-cases library and medium. NULL when the text
// is not a medium name (reported at debug level).
Korvella_CMediumInformation* Korvella_CMediumInformation_construct(const char* text,
                                                                   CallbackFunctions* context);

// The operations, also reachable through the record's pointers.
int Korvella_CMediumInformation_processParameters(Korvella_CMediumInformation* info,
                                                  CallbackFunctions* context);
void Korvella_CMediumInformation_getDoubleVectorParameter(Korvella_CMediumInformation* info,
                                                          const char* name, const double** values,
                                                          size_t* count, char reportMissing,
                                                          CallbackFunctions* context);
const double* Korvella_CMediumInformation_getDoubleParameter(Korvella_CMediumInformation* info,
                                                             const char* name, char reportMissing,
                                                             CallbackFunctions* context);
double Korvella_CMediumInformation_getDoubleParameterValue(Korvella_CMediumInformation* info,
                                                           const char* name, double defaultValue);
const char* Korvella_CMediumInformation_getBooleanParameter(Korvella_CMediumInformation* info,
                                                            const char* name, char reportMissing,
                                                            CallbackFunctions* context);
char Korvella_CMediumInformation_getBooleanParameterValue(Korvella_CMediumInformation* info,
                                                          const char* name, char defaultValue);
const char* Korvella_CMediumInformation_getStringParameter(Korvella_CMediumInformation* info,
                                                           const char* name, char reportMissing,
                                                           CallbackFunctions* context);
const char* Korvella_CMediumInformation_getStringParameterValue(Korvella_CMediumInformation* info,
                                                                const char* name,
                                                                const char* defaultValue);
void Korvella_CMediumInformation_setMedium(Korvella_CMediumInformation* info, const char* medium);
void Korvella_CMediumInformation_setLibrary(Korvella_CMediumInformation* info, const char* library);
// Replaces the raw parameter text (a heap copy); parsedParameters is dropped.
void Korvella_CMediumInformation_setParameters(Korvella_CMediumInformation* info,
                                               const char* parameters);
Korvella_CMediumInformation* Korvella_CMediumInformation_deepCopy(Korvella_CMediumInformation* info);
void Korvella_CMediumInformation_destroy(Korvella_CMediumInformation* info);
// Item hooks for component records stored in lists and maps.
void Korvella_CMediumInformation_destroyValue(void* info);
void* Korvella_CMediumInformation_deepCopyValue(void* info);

// Splits one component into heap strings medium, library and parameters (all
// three always set; "" on failure). With upcase the three are upper-cased, the
// parameter text except its first double-quoted section. 1 success, 0 failure.
int Gb_parseCompleteMediumName(const char* name, char** medium, char** library,
                               char** parameters, int upcase, CallbackFunctions* context);
// Cuts names at every character of separators and splits each piece (upcase 1).
// On failure every array is released, the pointers are NULL and *count 0.
int Gb_parseCompleteMediumNameArray(const char* names, char*** media, char*** libraries,
                                    char*** parameters, int* count, const char* separators,
                                    CallbackFunctions* context);
void Gb_freeMediumArray(char*** media, char*** libraries, char*** parameters, int count);

// ---- parameter tokenizer (exposed for tests and the fuzz target) ----------

enum Korvella_CMediumInformationTokenKind : int {
  TCMITK_text = 0,
  TCMITK_equals = 1,
  TCMITK_comma = 2,
  TCMITK_end = 3,
  TCMITK_doubleQuoted = 4,
  TCMITK_singleQuoted = 5,
  TCMITK_tripleDoubleQuoted = 6,
  TCMITK_tripleSingleQuoted = 7,
};

enum Korvella_CMediumInformationTokenError : int {
  TCMITE_none = 0,
  TCMITE_wrongClosingBracket = 1,
  TCMITE_unclosed = 2,
  TCMITE_quoteInText = 3,
  TCMITE_nestedTooDeep = 4,
};

struct Korvella_CMediumInformationToken {
  const char* begin;  // quoted tokens include their quotes
  size_t length;
  Korvella_CMediumInformationTokenKind kind;
  Korvella_CMediumInformationTokenError error;
};

struct Korvella_CMediumInformationParser {
  const char* position;
  const char* end;
};

void Korvella_CMediumInformationParser_initialize(Korvella_CMediumInformationParser* parser,
                                                  const char* text, size_t length);
// Reads the next token; on an error the parser stands behind the offending
// character and the token's kind is undefined.
Korvella_CMediumInformationToken Korvella_CMediumInformationParser_getNextToken(
    Korvella_CMediumInformationParser* parser);
