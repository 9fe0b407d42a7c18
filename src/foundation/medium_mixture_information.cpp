/*
 * Splits a medium name at its bars into component records, answers typed parameter queries across
 * them and keeps the mixture's default mass fractions. A record is constructed, then has its
 * parameters processed, and state notes how far it got or that a step failed. The query functions
 * share one template that handles a single index or a search over the components. setXiUserDefined
 * needs ncAutodetect, and any composition from the name, to be in place beforehand, because it
 * weighs them against the host's vector. Composition vectors belong to the record and are
 * replaced, copied and freed here.
 */
#include "foundation/medium_mixture_information.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/input_rule.h"
#include "foundation/medium_parameters.h"
#include "foundation/message.h"

namespace {

// Shared with the helper takeNameComposition, so its messages name the public operation that the
// host called.
constexpr const char* kSetXiOperation = "Korvella_CMediumMixtureInformation::setXiUserDefined";

// Null stands both for nothing to copy and for a failed allocation; deepCopy tells them apart by
// looking at the source pointer. KORVELLA_NPOS marks an unknown length and must be caught before
// the multiplication below.
double* copyDoubles(const double* x, size_t n) {
  if (!x || n == 0 || n == KORVELLA_NPOS) return nullptr;
  auto* copy = static_cast<double*>(std::malloc(n * sizeof(double)));
  if (copy) std::memcpy(copy, x, n * sizeof(double));
  return copy;
}

// n fractions, the first n-1 taken from x and the last completing the sum to 1.
double* completedFractions(const double* x, size_t n) {
  // For n of 1 the result is {1} and x is not read, so x may then be null. The caller owns the
  // returned array.
  if (n == 0 || n == KORVELLA_NPOS) return nullptr;
  auto* out = static_cast<double*>(std::malloc(n * sizeof(double)));
  if (out) Korvella_CUtilities_copyMassFraction(x, out, n);
  return out;
}

// ---- cross-component queries ----------------------------------------------------

struct DoubleKind {
  using Pointer = const double*;
  // The Kind structs give query one shape for three types: get asks one component and yields null
  // when it has no such value, differ compares two non-null results, and value turns a pointer
  // into what the value forms return.
  static Pointer get(Korvella_CMediumInformation* c, const char* name, char report,
                     CallbackFunctions* context) {
    return Korvella_CMediumInformation_getDoubleParameter(c, name, report, context);
  }
  // Written as a negated equality so that a NaN would count as different from everything, itself
  // included.
  static bool differ(Pointer a, Pointer b) { return !(*a == *b); }
  static double value(Pointer p) { return *p; }
};

// Here the pointer leads to a single char flag, so comparing and reading go through one
// dereference; it is not a text as in StringKind, although the pointer type is the same.
struct BooleanKind {
  using Pointer = const char*;
  static Pointer get(Korvella_CMediumInformation* c, const char* name, char report,
                     CallbackFunctions* context) {
    return Korvella_CMediumInformation_getBooleanParameter(c, name, report, context);
  }
  static bool differ(Pointer a, Pointer b) { return *a != *b; }
  static char value(Pointer p) { return *p; }
};

// Values are compared by content, because equal texts at two components sit at different
// addresses. The value form hands out the pointer itself, not a copy.
struct StringKind {
  using Pointer = const char*;
  static Pointer get(Korvella_CMediumInformation* c, const char* name, char report,
                     CallbackFunctions* context) {
    return Korvella_CMediumInformation_getStringParameter(c, name, report, context);
  }
  static bool differ(Pointer a, Pointer b) { return std::strcmp(a, b) != 0; }
  static const char* value(Pointer p) { return p; }
};

// missing lets the value forms fall back on the caller's default, while stopped means that the
// search met a forbidden second occurrence and no value may be assumed.
enum class QueryOutcome { found, missing, stopped };

// Finds a parameter at one component or across all; every refusal is reported
// from operation.
template <typename Kind>
QueryOutcome query(Korvella_CMediumMixtureInformation* info, long index, const char* name,
                   char reportMissing, CallbackFunctions* context, const char* operation,
                   bool nameInBoundsMessage, typename Kind::Pointer* out) {
  *out = nullptr;
  // A null record or name counts as missing without any message.
  if (!info || !name) return QueryOutcome::missing;
  size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
  // Valid are 0 to count-1 and the negative search constants down to
  // KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS. With two components, index 2 is refused. The count is
  // cast to long so that a negative index is not converted to a huge unsigned number.
  if (index >= static_cast<long>(count) || index < KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS) {
    if (nameInBoundsMessage)
      KORVELLA_FATAL(context, operation, -2,
                     "Medium index (=%ld) is out of bounds (0-%ld) in medium name \"%s\"\n", index,
                     static_cast<long>(count), info->completeMediumName);
    else
      KORVELLA_FATAL(context, operation, -2, "Medium index (=%ld) is out of bounds (0-%ld)\n", index,
                     static_cast<long>(count));
    // A bad index is reported but counted as missing, not stopped, so the value forms still return
    // the caller's default.
    return QueryOutcome::missing;
  }
  if (index >= 0) {
    *out = Kind::get(info->get(info, static_cast<size_t>(index)), name, reportMissing, context);
    return *out ? QueryOutcome::found : QueryOutcome::missing;
  }
  typename Kind::Pointer found = nullptr;
  // A negative index searches the components in order. If components 0 and 2 both hold the value
  // 5, a search at one component stops at component 2, while a search at equal components accepts
  // it; with 5 and 6 both searches stop.
  for (size_t i = 0; i < count; ++i) {
    typename Kind::Pointer v = Kind::get(info->get(info, i), name, reportMissing, context);
    if (!v) continue;
    if (found && index == KORVELLA_PARAMETER_AT_ONE_COMPONENT) {
      KORVELLA_FATAL(context, operation, -2,
                     "Parameter \"%s\" is expected to appear only once in medium name \"%s\"\n",
                     name, info->completeMediumName);
      return QueryOutcome::stopped;
    }
    // Comparing with the latest hit is enough: each earlier hit was equal to the one before it, so
    // all of them are equal so far.
    if (found && Kind::differ(found, v)) {
      KORVELLA_FATAL(context, operation, -2,
                     "Parameter \"%s\" is expected to appear only once in medium name \"%s\" or the "
                     "values have to be equal\n",
                     name, info->completeMediumName);
      return QueryOutcome::stopped;
    }
    found = v;
  }
  *out = found;
  return found ? QueryOutcome::found : QueryOutcome::missing;
}

// calloc leaves every pointer null and every flag 0, which lets destroy run on a half-filled
// record. Only fields whose start value is not zero are set, along with the function pointers.
// deepCopy starts from here too, so a new function pointer needs to be added in this one place.
Korvella_CMediumMixtureInformation* allocateRecord() {
  auto* info = static_cast<Korvella_CMediumMixtureInformation*>(
      std::calloc(1, sizeof(Korvella_CMediumMixtureInformation)));
  if (!info) return nullptr;
  // KORVELLA_NPOS means not known yet. Zero would not do for ncAutodetect, since setXiUserDefined
  // accepts a count of 0 and refuses an unknown one.
  info->nameCompositionLength = KORVELLA_NPOS;
  info->nameCompositionType = TCVT_Unknown;
  info->nameCompositionMassVectorSupported = 1;
  info->nameCompositionVolumeVectorSupported = 1;
  info->ncAutodetect = KORVELLA_NPOS;
  info->condensingIndex = KORVELLA_NPOS;
  info->get = Korvella_CMediumMixtureInformation_get;
  info->getDoubleParameter = Korvella_CMediumMixtureInformation_getDoubleParameter;
  info->getDoubleParameterValue = Korvella_CMediumMixtureInformation_getDoubleParameterValue;
  info->getBooleanParameter = Korvella_CMediumMixtureInformation_getBooleanParameter;
  info->getBooleanParameterValue = Korvella_CMediumMixtureInformation_getBooleanParameterValue;
  info->getStringParameter = Korvella_CMediumMixtureInformation_getStringParameter;
  info->getStringParameterValue = Korvella_CMediumMixtureInformation_getStringParameterValue;
  info->setNameComposition = Korvella_CMediumMixtureInformation_setNameComposition;
  info->setXiUserDefined = Korvella_CMediumMixtureInformation_setXiUserDefined;
  info->setXiDefault = Korvella_CMediumMixtureInformation_setXiDefault;
  info->destroy = Korvella_CMediumMixtureInformation_destroy;
  info->processParameters = Korvella_CMediumMixtureInformation_processParameters;
  info->deepCopy = Korvella_CMediumMixtureInformation_deepCopy;
  info->state = TCMMIS_A_instatiated;
  return info;
}

// The list receives the hooks to destroy and copy the component along with it, so after this call
// the component belongs to the list and the caller must not destroy it.
void appendComponent(Korvella_CList* list, Korvella_CMediumInformation* component) {
  list->append(list, component, TCDT_mediumInformation, Korvella_CMediumInformation_destroyValue,
               Korvella_CMediumInformation_deepCopyValue);
}

// ---- renaming table ---------------------------------------------------------------

struct Renaming {
  // Must be upper case: the component constructor upper-cases the medium, and the lookup uses an
  // exact strcmp.
  const char* deprecated;
  // A complete component text that goes through the normal component constructor. Options in its
  // parentheses are placed behind those the caller wrote.
  const char* replacement;
};

constexpr Renaming kRenamings[] = {
    {"GERGCO2", "Korvella.CO2(EOS=FEK)"},
    {"SPANCO2", "Korvella.CO2(EOS=FES)"},
    {"ASTINASATOR134A", "Korvella.R134a(EOS=FE2)"},
    {"N-PROPANE", "Korvella.Propane"},
    {"R1336MZZ", "Korvella.R1336MZZZ"},
    {"R1234ZE", "Korvella.R1234ZEE"},
    {"CARBONDIOXIDE", "Korvella.CO2"},
};

}  // namespace

// ---- construction -----------------------------------------------------------------

Korvella_CMediumMixtureInformation* Korvella_CMediumMixtureInformation_construct(
    const char* completeName, CallbackFunctions* context) {
  if (!completeName || !*completeName) return nullptr;
  // strnlen looks at no more than one character past the limit, so an overlong text is not scanned
  // to its end. A name of exactly 10000 characters passes, one of 10001 is refused.
  if (strnlen(completeName, KORVELLA_MAX_MEDIUM_NAME_LENGTH + 1) > KORVELLA_MAX_MEDIUM_NAME_LENGTH) {
    KORVELLA_DEBUG(context, "Korvella_CMediumMixtureInformation_construct", -2,
                   "Medium name is longer than %zu characters!\n", KORVELLA_MAX_MEDIUM_NAME_LENGTH);
    return nullptr;
  }
  Korvella_CMediumMixtureInformation* info = allocateRecord();
  if (!info) return nullptr;
  info->completeMediumName = Gb_strdup(completeName);
  info->components = Korvella_CList_construct();
  info->customModelInfo = Korvella_CMap_construct();
  // The split runs on its own copy, so completeMediumName keeps the full text with its bars for
  // later messages.
  char* work = Gb_strdup(completeName);
  // If any allocation failed, the loop gets no first piece and control falls through to the common
  // cleanup below.
  bool ok = info->completeMediumName && info->components && info->customModelInfo && work;
  char* position = nullptr;
  for (char* piece = ok ? Gb_localStrTok(work, "|", &position) : nullptr; piece;
       piece = Gb_localStrTok(nullptr, "|", &position)) {
    // Pieces become components in the order written, so "Korvella.CO2|Korvella.Propane" has CO2 at
    // index 0 and Propane at index 1. One piece that cannot be parsed refuses the whole name.
    Korvella_CMediumInformation* component = Korvella_CMediumInformation_construct(piece, context);
    if (!component) {
      ok = false;
      break;
    }
    appendComponent(info->components, component);
  }
  // The tokenizer stops at a final bar, so the empty last component it leaves
  // is refused here, as an empty one anywhere else is.
  if (ok && completeName[std::strlen(completeName) - 1] == '|') {
    KORVELLA_DEBUG(context, "Gb_parseCompleteMediumName", -2, "Medium name is empty!\n");
    ok = false;
  }
  std::free(work);
  if (!ok) {
    // Also releases the components already appended, since the list owns them.
    Korvella_CMediumMixtureInformation_destroy(info);
    return nullptr;
  }
  info->state = TCMMIS_B_nameWasSplit;
  return info;
}

size_t Korvella_CMediumMixtureInformation_componentCount(const Korvella_CMediumMixtureInformation* info) {
  // A null record or a missing list counts as 0, so loops over the components simply do not run.
  return info && info->components ? info->components->length : 0;
}

Korvella_CMediumInformation* Korvella_CMediumMixtureInformation_get(
    Korvella_CMediumMixtureInformation* info, size_t i) {
  // An index past the end gives null without a message; query does its own range check first in
  // order to report it.
  if (!info || !info->components || i >= info->components->length) return nullptr;
  return static_cast<Korvella_CMediumInformation*>(info->components->get(info->components, i));
}

int Korvella_CMediumMixtureInformation_processParameters(Korvella_CMediumMixtureInformation* info,
                                                         CallbackFunctions* context) {
  if (!info) return 0;
  size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
  for (size_t i = 0; i < count; ++i) {
    Korvella_CMediumInformation* component = info->get(info, i);
    // Stops at the first component that fails. Those before it keep their parsed parameters, those
    // behind it are not touched, and the record is marked as being in error.
    if (!component->processParameters(component, context)) {
      info->state = TCMMIS_X_error;
      return 0;
    }
  }
  info->state = TCMMIS_C_parametersWereProcessed;
  return 1;
}

// ---- parameter queries ----------------------------------------------------------

// Pointer and value query of each parameter type. After a refused query the
// value forms answer with a marker no parameter can hold.
#define KORVELLA_MIXTURE_QUERY_LIST(X)                                  \
  X(Double, const double*, double, DoubleKind, -1e300, false)           \
  X(Boolean, const char*, char, BooleanKind, -1, true)                  \
  X(String, const char*, const char*, StringKind, nullptr, false)

// Expands to a pointer form and a value form per type. The pointer form returns null both for a
// missing and for a refused parameter. The value form never asks for a report of a missing
// parameter and separates the two cases: missing gives defaultValue, while a second or conflicting
// occurrence gives the marker, -1e300 for a double. For strings the marker is null, which a caller
// who passes a null default cannot tell from missing.
#define KORVELLA_MIXTURE_QUERY(Name, Pointer, Value, Kind, stoppedValue, nameInBounds)          \
  Pointer Korvella_CMediumMixtureInformation_get##Name##Parameter(                              \
      Korvella_CMediumMixtureInformation* info, long index, const char* name, char reportMissing, \
      CallbackFunctions* context) {                                                             \
    Pointer out = nullptr;                                                                      \
    query<Kind>(info, index, name, reportMissing, context,                                      \
                "Korvella_CMediumMixtureInformation::get" #Name "Parameter", nameInBounds, &out); \
    return out;                                                                                 \
  }                                                                                             \
  Value Korvella_CMediumMixtureInformation_get##Name##ParameterValue(                           \
      Korvella_CMediumMixtureInformation* info, long index, const char* name, Value defaultValue, \
      CallbackFunctions* context) {                                                             \
    Pointer out = nullptr;                                                                      \
    switch (query<Kind>(info, index, name, 0, context,                                          \
                        "Korvella_CMediumMixtureInformation::get" #Name "ParameterValue", false,  \
                        &out)) {                                                                \
      case QueryOutcome::found: return Kind::value(out);                                        \
      case QueryOutcome::stopped: return stoppedValue;                                          \
      default: return defaultValue;                                                             \
    }                                                                                           \
  }
KORVELLA_MIXTURE_QUERY_LIST(KORVELLA_MIXTURE_QUERY)
#undef KORVELLA_MIXTURE_QUERY

int Korvella_CMediumMixtureInformation_getIntParameter(Korvella_CMediumMixtureInformation* info,
                                                       long index, const char* name, int* value,
                                                       CallbackFunctions* context) {
  // Returns 1 when found, 0 when missing and -1 when refused; value is written only in the first
  // case. There is no separate integer type behind this, the number is read as a double.
  const double* out = nullptr;
  switch (query<DoubleKind>(info, index, name, 0, context,
                            "Korvella_CMediumMixtureInformation::getIntParameter", false, &out)) {
    case QueryOutcome::stopped: return -1;
    case QueryOutcome::missing: return 0;
    case QueryOutcome::found: break;
  }
  // Parsed numbers are finite; the range test keeps the conversion defined.
  if (!(*out >= static_cast<double>(INT_MIN) && *out <= static_cast<double>(INT_MAX))) {
    KORVELLA_FATAL(context, "Korvella_CMediumMixtureInformation::getIntParameter", -2,
                   "Parameter \"%s\" (=%g) in medium name \"%s\" is out of the range of an integer.\n",
                   name, *out, info->completeMediumName);
    return -1;
  }
  // The cast cuts towards zero, so 2.9 becomes 2 and -2.9 becomes -2. A null value lets a caller
  // only ask whether a usable number is present.
  if (value) *value = static_cast<int>(*out);
  return 1;
}

int Korvella_CMediumMixtureInformation_applyVerboseLevel(Korvella_CMediumMixtureInformation* info,
                                                         CallbackFunctions* context) {
  int level = 0;
  int found = Korvella_CMediumMixtureInformation_getIntParameter(
      info, KORVELLA_PARAMETER_AT_ONE_COMPONENT, "VERBOSELEVEL", &level, context);
  // Only a refused query, such as the level being given at two components, makes this function
  // fail. A missing or unusable level returns 1.
  if (found < 0) return 0;
  if (found > 0) {
    Korvella_set_debug_level(level);
    return 1;
  }
  // A level written as a word or without a value is no level; the host
  // would otherwise wait in vain for the messages it asked for.
  const char* text = Korvella_CMediumMixtureInformation_getStringParameter(
      info, KORVELLA_PARAMETER_AT_ONE_COMPONENT, "VERBOSELEVEL", 0, context);
  // The boolean query runs only when there is no string value; it catches the option written
  // without a value, for which the message shows an empty text.
  const bool bare = !text && Korvella_CMediumMixtureInformation_getBooleanParameter(
                                 info, KORVELLA_PARAMETER_AT_ONE_COMPONENT, "VERBOSELEVEL", 0, context);
  // The key contains the complete medium name, so each name is tracked separately. It is built
  // only when there is something to report.
  if ((text || bare) && Korvella_firstReportOf(std::string("VERBOSELEVEL of ") +
                                              (info->completeMediumName ? info->completeMediumName : "")))
    KORVELLA_ERROR(context, "Korvella_CMediumMixtureInformation::applyVerboseLevel", -2,
                   "VERBOSELEVEL in the medium name \"%s\" takes a whole number, not \"%s\"; the "
                   "message levels stay as they were.\n",
                   info->completeMediumName ? info->completeMediumName : "", text ? text : "");
  return 1;
}

// ---- compositions ---------------------------------------------------------------

void Korvella_CUtilities_copyMassFraction(const double* src, double* dst, size_t n) {
  // Sets the last entry to 1 and subtracts each leading fraction, so {0.2, 0.3} with n of 3 gives
  // {0.2, 0.3, 0.5}. src[n-1] is never read, which allows src and dst to be the same array and src
  // to hold only n-1 entries. Nothing is checked here: leading fractions that sum to more than 1
  // leave a negative last entry.
  if (n == 0) return;
  dst[n - 1] = 1;
  for (size_t i = 0; i + 1 < n; ++i) {
    dst[i] = src[i];
    dst[n - 1] -= src[i];
  }
}

// A composition marked optional does not bind the host: it may pass its own vector, and without
// one setXiUserDefined does not fall back on the optional composition but on equal shares.
char Korvella_CMediumMixtureInformation_nameFixesComposition(
    const Korvella_CMediumMixtureInformation* info) {
  return info && info->nameComposition && !info->nameCompositionIsOptional ? 1 : 0;
}

void Korvella_CMediumMixtureInformation_setNameComposition(Korvella_CMediumMixtureInformation* info,
                                                           const double* x, size_t n,
                                                           Korvella_CompositionVectorType type,
                                                           char optional) {
  if (!info || n == 0 || n == KORVELLA_NPOS) return;
  // A single component needs no vector, its fraction is 1 by definition.
  if (n > 1 && !x) return;
  // The new vector is built before the old one is freed, so a failed allocation leaves the
  // previous composition with its length and type intact, and x may point into the old one.
  double* composition = completedFractions(x, n);
  if (!composition) return;
  std::free(info->nameComposition);
  info->nameComposition = composition;
  info->nameCompositionLength = n;
  info->nameCompositionType = type;
  info->nameCompositionIsOptional = optional;
}

void Korvella_CMediumMixtureInformation_setXiDefault(Korvella_CMediumMixtureInformation* info,
                                                     const double* x) {
  if (!info) return;
  // The old default goes first, so passing null just clears it. x is read only after this, so it
  // must be a separate array.
  std::free(info->xiDefault);
  info->xiDefault = nullptr;
  if (!x) return;
  // The length comes from ncAutodetect, not from the caller: x needs that many entries less one.
  // While the count is unknown or 0 the default stays null.
  info->xiDefault = completedFractions(x, info->ncAutodetect);
  info->isArbitraryXiDefault = 0;
}

namespace {

// The composition the name gives becomes the fixed default.
char takeNameComposition(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  // Expects xiDefault to be released and null already, as setXiUserDefined leaves it.
  size_t nc = info->ncAutodetect;
  info->isFixedMixingRatio = 1;
  // Only a mass fraction vector can be copied as it stands. For any other type xiDefault stays
  // null here, and the state still advances.
  if (info->nameCompositionType == TCVT_MassFraction) {
    if (info->nameCompositionLength != nc) {
      KORVELLA_ERROR(context, kSetXiOperation, -2,
                     "The composition in the medium name \"%s\" has %zu entries, but the medium has "
                     "%zu components.\n",
                     info->completeMediumName, info->nameCompositionLength, nc);
      info->state = TCMMIS_X_error;
      return 0;
    }
    info->xiDefault = copyDoubles(info->nameComposition, nc);
  }
  info->state = TCMMIS_C_xiDefaultIsSet;
  return 1;
}

// By the time most refusals happen the old default is already released, so a failed call leaves no
// default instead of the previous one.
char fail(Korvella_CMediumMixtureInformation* info) {
  info->state = TCMMIS_X_error;
  return 0;
}

// Takes over the heap array. The caller must have released the old default before, or it would
// leak.
char succeed(Korvella_CMediumMixtureInformation* info, double* xiDefault) {
  info->xiDefault = xiDefault;
  info->state = TCMMIS_C_xiDefaultIsSet;
  return 1;
}

}  // namespace

char Korvella_CMediumMixtureInformation_setXiUserDefined(Korvella_CMediumMixtureInformation* info,
                                                         const double* xi, size_t n,
                                                         CallbackFunctions* context) {
  if (!info) return 0;
  const size_t nc = info->ncAutodetect;
  // Without the component count, neither the length of the host's vector nor the size of the
  // default can be settled.
  if (nc == KORVELLA_NPOS) {
    KORVELLA_FATAL(context, kSetXiOperation, -2,
                   "The composition cannot be set, because the number of components of \"%s\" is "
                   "unknown.\n",
                   info->completeMediumName);
    return fail(info);
  }
  // No components means nothing to set: this counts as success and leaves the record, including
  // its state, as it was.
  if (nc == 0) return 1;
  std::free(info->xiDefault);
  info->xiDefault = nullptr;
  static const double one = 1;

  // The host gave no composition. One fixed by the name is used; otherwise the default is made up.
  if (n == 0) {
    if (Korvella_CMediumMixtureInformation_nameFixesComposition(info) && nc >= 2)
      return takeNameComposition(info, context);
    info->isFixedMixingRatio = 0;
    if (nc == 1) return succeed(info, completedFractions(&one, 1));
    auto* equal = static_cast<double*>(std::malloc(nc * sizeof(double)));
    if (!equal) return fail(info);
    // Equal shares, with the last entry computed as the remainder so that rounding does not spoil
    // the sum: for three components two entries are 1.0/3 and the third is 1 minus both. The
    // completion works in place.
    for (size_t i = 0; i + 1 < nc; ++i) equal[i] = 1.0 / static_cast<double>(nc);
    Korvella_CUtilities_copyMassFraction(equal, equal, nc);
    // Records that these fractions were invented here and neither the name nor the host asked for
    // them.
    info->isArbitraryXiDefault = 1;
    return succeed(info, equal);
  }

  if (n == 1 && nc >= 2) {
    // The host treats the mixture as one component: the name must give the
    // composition, since a one-entry host vector holds no fraction to read.
    info->isFixedMixingRatio = 1;
    // Unlike the case without a vector, an optional composition is accepted too, since there is no
    // other source for the fractions.
    if (info->nameComposition) return takeNameComposition(info, context);
    if (!xi)
      KORVELLA_ERROR(context, kSetXiOperation, -2, "The fixed composition has to be provided.\n");
    else
      KORVELLA_ERROR(context, kSetXiOperation, -2,
                     "The fixed composition has to be provided. The medium name \"%s\" gives none, "
                     "and a composition of one component holds no mass fractions.\n",
                     info->completeMediumName);
    return fail(info);
  }

  info->isFixedMixingRatio = 0;
  // From here on the vector must cover every component, its last entry included, although that
  // entry is recomputed later.
  if (n != nc) {
    KORVELLA_ERROR(context, kSetXiOperation, -2,
                   "The number of components given (%zu) does not match the %zu components of the "
                   "medium \"%s\".\n",
                   n, nc, info->completeMediumName);
    return fail(info);
  }
  // A pure medium is always {1}, so xi is neither read nor required.
  if (nc == 1) return succeed(info, completedFractions(&one, 1));
  if (!xi) {
    KORVELLA_ERROR(context, kSetXiOperation, -2,
                   "The composition was not given by the medium name or the xi vector.\n");
    return fail(info);
  }
  // Two sources for the same fractions are refused even if their numbers agree; an optional
  // composition in the name gives way to the host's vector.
  if (Korvella_CMediumMixtureInformation_nameFixesComposition(info)) {
    KORVELLA_ERROR(context, kSetXiOperation, -2,
                   "The composition is restricted by the medium name but a mass fraction vector was "
                   "provided.\n");
    return fail(info);
  }
  // Only the first nc-1 entries are checked, because completedFractions ignores the last one and
  // computes it. For xi of {0.2, 0.3, 0.9} the stored default is {0.2, 0.3, 0.5}.
  if (!korvella::input::checkLeadingFractions({context, kSetXiOperation, -2, info->completeMediumName}, xi,
                                              static_cast<int>(nc) - 1))
    return fail(info);
  return succeed(info, completedFractions(xi, nc));
}

// ---- copies and release -----------------------------------------------------------

Korvella_CMediumMixtureInformation* Korvella_CMediumMixtureInformation_deepCopy(
    Korvella_CMediumMixtureInformation* info) {
  if (!info) return nullptr;
  // The function pointers come from here and are not copied from the source.
  Korvella_CMediumMixtureInformation* copy = allocateRecord();
  if (!copy) return nullptr;
  copy->completeMediumName = Gb_strdup(info->completeMediumName);
  copy->isShortName = info->isShortName;
  copy->isFixedMixingRatio = info->isFixedMixingRatio;
  copy->isArbitraryXiDefault = info->isArbitraryXiDefault;
  copy->nameComposition = copyDoubles(info->nameComposition, info->nameCompositionLength);
  // Length and vector go together: without a vector the length returns to the unknown marker.
  copy->nameCompositionLength = copy->nameComposition ? info->nameCompositionLength : KORVELLA_NPOS;
  copy->nameCompositionType = info->nameCompositionType;
  copy->nameCompositionIsOptional = info->nameCompositionIsOptional;
  copy->nameCompositionMassVectorSupported = info->nameCompositionMassVectorSupported;
  copy->nameCompositionVolumeVectorSupported = info->nameCompositionVolumeVectorSupported;
  copy->ncAutodetect = info->ncAutodetect;
  copy->xiDefault = copyDoubles(info->xiDefault, info->ncAutodetect);
  copy->condensingIndex = info->condensingIndex;
  // The list copies its components with the hook passed in appendComponent, so the two records
  // share no component.
  copy->components = info->components ? info->components->deepCopy(info->components) : nullptr;
  copy->customModelInfo =
      info->customModelInfo ? info->customModelInfo->deepCopy(info->customModelInfo) : nullptr;
  copy->state = info->state;
  // A null member is a failure only where the source has one; a record without a composition still
  // copies successfully.
  bool ok = (copy->completeMediumName || !info->completeMediumName) &&
            (copy->nameComposition || !info->nameComposition) &&
            (copy->xiDefault || !info->xiDefault) && (copy->components || !info->components) &&
            (copy->customModelInfo || !info->customModelInfo);
  if (!ok) {
    Korvella_CMediumMixtureInformation_destroy(copy);
    return nullptr;
  }
  return copy;
}

// Accepts partly built records, which construct and deepCopy rely on when they give up. Components
// are released by the list through their destroy hook.
void Korvella_CMediumMixtureInformation_destroy(Korvella_CMediumMixtureInformation* info) {
  if (!info) return;
  std::free(info->completeMediumName);
  std::free(info->nameComposition);
  std::free(info->xiDefault);
  if (info->components) info->components->destroy(info->components);
  if (info->customModelInfo) info->customModelInfo->destroy(info->customModelInfo);
  std::free(info);
}

// ---- deprecated short names -------------------------------------------------------

char Gb_vleFluidShortNameRenaming(Korvella_CMediumMixtureInformation* info,
                                  CallbackFunctions* context) {
  // Returns 1 when nothing needs renaming or the renaming is done, and 0 on failure, with the
  // component list still unchanged. Mixtures are left alone even if one of their components has a
  // deprecated name.
  if (!info || Korvella_CMediumMixtureInformation_componentCount(info) != 1) return 1;
  Korvella_CMediumInformation* old = info->get(info, 0);
  if (!old->library || std::strcmp(old->library, "KORVELLA") != 0 || !old->medium) return 1;
  const Renaming* match = nullptr;
  for (const Renaming& r : kRenamings)
    if (std::strcmp(old->medium, r.deprecated) == 0) {
      match = &r;
      break;
    }
  if (!match) return 1;

  // Built beside the old component, which stays in the list until the new one is complete.
  Korvella_CMediumInformation* renamed = Korvella_CMediumInformation_construct(match->replacement, context);
  if (!renamed) return 0;
  const char* oldParameters = old->parameters ? old->parameters : "";
  if (*oldParameters) {
    // The caller's options come first and stay even when the replacement
    // brings none of its own.
    const char* ownParameters = renamed->parameters;
    // The two extra characters are the comma and the terminator.
    // "Korvella.GERGCO2(VERBOSELEVEL=1)" joins 14 and 7 characters to "VERBOSELEVEL=1,EOS=FEK",
    // which needs 23 bytes.
    size_t size = std::strlen(oldParameters) + std::strlen(ownParameters) + 2;
    char* joined = static_cast<char*>(std::malloc(size));
    if (!joined) {
      renamed->destroy(renamed);
      return 0;
    }
    // The comma is written only between two texts; with no options in the replacement it would
    // leave an empty last parameter.
    if (*ownParameters)
      std::snprintf(joined, size, "%s,%s", oldParameters, ownParameters);
    else
      std::snprintf(joined, size, "%s", oldParameters);
    Korvella_CMediumInformation_setParameters(renamed, joined);
    // Messages about these options show the name they were parsed from.
    size_t head = std::strcspn(match->replacement, "(");
    size_t rawSize = head + std::strlen(joined) + 3;
    char* raw = static_cast<char*>(std::malloc(rawSize));
    // The raw name serves messages only in this function, so a failed allocation keeps the one
    // from the replacement text and the renaming goes on.
    if (raw) {
      std::snprintf(raw, rawSize, "%.*s(%s)", static_cast<int>(head), match->replacement, joined);
      std::free(renamed->rawName);
      renamed->rawName = raw;
    }
    std::free(joined);
  }
  // A new component starts without parsed parameters, and setParameters drops them as well, so
  // they are parsed here. Doing it before the swap means that faulty options leave the original
  // component in place.
  if (!renamed->processParameters(renamed, context)) {
    renamed->destroy(renamed);
    return 0;
  }
  // Destroys the old component, so old and oldParameters must not be used after this; the message
  // below takes its texts from the table. completeMediumName keeps the name as the caller wrote
  // it.
  info->components->clear(info->components);
  appendComponent(info->components, renamed);
  // Reported at error level although the renaming succeeded and 1 is returned.
  KORVELLA_ERROR(context, "Gb_vleFluidShortNameRenaming", -2,
                 "The medium name \"Korvella.%s\" is deprecated. Please update to \"%s\".\n",
                 match->deprecated, match->replacement);
  return 1;
}
