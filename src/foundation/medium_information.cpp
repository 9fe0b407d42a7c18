/*
 * Turns a medium name such as "LIB.GAS(a=1,b)" into a record of library, medium and parameter
 * text, and on request parses that text into a map of typed values. Construction only splits the
 * name and upper-cases library and medium; processParameters must run before the typed getters can
 * find a value. It drives a parser that pulls tokens from the parameter text one at a time,
 * collects one item between commas, and stores it as double, boolean, string or vector of doubles.
 * Tokens point into the record's parameter text instead of copying it. Strings in the record are
 * malloc'd and belong to it, and a copy or a destroy works on the whole record.
 */
#include "foundation/medium_information.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "foundation/globals.h"
#include "foundation/message.h"

namespace {

// Taken as the library when the name has no dot in front of its parameters.
constexpr const char* kDefaultLibrary = "KORVELLA";

// Returns a terminated heap copy that is released with std::free. A length of 0 gives an empty
// string and never touches text, so text may then be null.
char* copyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// A null text gives an empty heap string, so a null result can only mean that the allocation
// failed.
char* copyText(const char* text) { return copyText(text, text ? std::strlen(text) : 0); }

void upcase(char* text, size_t from, size_t to) { Gb_toUpcase(text, from, to); }

void upcase(char* text) {
  if (text) upcase(text, 0, std::strlen(text));
}

// ---- splitting ---------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isQuote(char c) { return c == '"' || c == '\''; }

// Called only for a character that isOpening accepted, so the default case stands for '{'.
char closingOf(char open) {
  switch (open) {
    case '(': return ')';
    case '[': return ']';
    default: return '}';
  }
}

bool isOpening(char c) { return c == '(' || c == '[' || c == '{'; }
bool isClosing(char c) { return c == ')' || c == ']' || c == '}'; }

// ---- parsing the parameter list ---------------------------------------------

struct ParseFailure {
  const char* format;  // two %s: the raw name and the text up to the failure
  const char* from;    // start of the shown text
  const char* stop;    // one behind the last shown character
};

// Each format takes the raw name, an int length and a start pointer, in the order in which
// ParameterParser::fail passes them. A new message must keep that order. The null result for other
// codes is not reached from run(), which asks only after it has seen an error.
const char* tokenErrorFormat(Korvella_CMediumInformationTokenError error) {
  switch (error) {
    case TCMITE_wrongClosingBracket:
      return "Error parsing name \"%s\". There is a wrong closing bracket in the parameters:\n%.*s <--\n";
    case TCMITE_unclosed:
      return "Error parsing name \"%s\". A quoted section was not closed:\n%.*s <--\n";
    case TCMITE_quoteInText:
      return "Error parsing name \"%s\". The string must not contain quotes:\n%.*s <--\n";
    case TCMITE_nestedTooDeep:
      return "Error parsing name \"%s\". The brackets are nested too deeply:\n%.*s <--\n";
    default:
      return nullptr;
  }
}

constexpr const char* kNameMissing =
    "Invalid parameter syntax in \"%s\". The parameter name is missing:\n%.*s <--\n";
constexpr const char* kMultipleAssignments =
    "Invalid parameter syntax in \"%s\". There are multiple assignments:\n%.*s <--\n";
constexpr const char* kAssignmentSyntax =
    "Invalid parameter syntax in \"%s\". Did not understand the assignment syntax:\n%.*s <--\n";
constexpr const char* kEndsUnexpectedly =
    "Invalid parameter syntax in \"%s\". Medium name ends unexpectedly:\n%.*s <--\n";
constexpr const char* kAssignmentFinished =
    "Invalid parameter syntax in \"%s\". Assignment is finished:\n%.*s <--\n";
constexpr const char* kFailedReadingNumbers =
    "Invalid parameter value in \"%s\". Failed reading the numbers at:\n%.*s <--\n";
constexpr const char* kNotFinite =
    "Invalid parameter value in \"%s\". The number is not finite:\n%.*s <--\n";

bool isQuotedKind(Korvella_CMediumInformationTokenKind kind) {
  return kind == TCMITK_doubleQuoted || kind == TCMITK_singleQuoted ||
         kind == TCMITK_tripleDoubleQuoted || kind == TCMITK_tripleSingleQuoted;
}

// Tells what may stand as a parameter name. A comma that run() kept as a token fails this test,
// which is how a misplaced comma gets refused.
bool isNameToken(const Korvella_CMediumInformationToken& token) {
  return token.kind == TCMITK_text || isQuotedKind(token.kind);
}

// Heap key of a parameter name: unquoted names upper-cased, quoted ones kept
// with their quotes.
char* nameKey(const Korvella_CMediumInformationToken& token) {
  // The token is a slice without a terminator, hence the copy. Because quotes stay in the key, abc
  // and "abc" name two different parameters: the first is stored as ABC, the second with its
  // quotes and lower case.
  char* key = copyText(token.begin, token.length);
  if (key && token.kind == TCMITK_text) upcase(key);
  return key;
}

// The content of a quoted value: single-character quotes reduce an escaped
// closing quote to the quote; triple quotes keep everything.
char* quotedContent(const Korvella_CMediumInformationToken& token) {
  bool triple = token.kind == TCMITK_tripleDoubleQuoted || token.kind == TCMITK_tripleSingleQuoted;
  size_t q = triple ? 3 : 1;
  const char* inner = token.begin + q;
  // Cannot wrap around: the tokenizer gives a quoted kind only to a token that has both its
  // opening and closing quotes, so the length is at least 2 * q.
  size_t length = token.length - 2 * q;
  char* out = static_cast<char*>(std::malloc(length + 1));
  if (!out) return nullptr;
  if (triple) {
    std::memcpy(out, inner, length);
    out[length] = '\0';
    return out;
  }
  char quote = token.begin[0];
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    // Skips the backslash only in front of the enclosing quote character; other backslashes are
    // kept. The five inner characters it\'s between single quotes become the four characters it's.
    // The tokenizer steps over the same pairs, so both must agree on what an escape is.
    if (inner[i] == '\\' && i + 1 < length && inner[i + 1] == quote) ++i;
    out[n++] = inner[i];
  }
  out[n] = '\0';
  return out;
}

enum class NumberRead { none, finite, notFinite };

// Reads a leading number the way "%lf" does (a number followed by other text
// counts); values that are not finite are told apart so they can be refused.
// Numbers in medium names always use a decimal point, whatever LC_NUMERIC the
// host process has set.
NumberRead readNumber(const char* text, double* value, const char** after) {
  // Created once on the first call and kept for the life of the process. If it cannot be created,
  // strtod reads with the locale of the process instead.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  double v = cLocale ? strtod_l(text, &end, cLocale) : std::strtod(text, &end);
  // No character was consumed, so the text is no number and *value stays as it was.
  if (end == text) return NumberRead::none;
  *value = v;
  // Lets the caller see what follows the number, which isWordContinuingNonFinite needs to tell NAN
  // from NANO.
  if (after) *after = end;
  return std::isfinite(v) ? NumberRead::finite : NumberRead::notFinite;
}

// NAN and INF written as words at the start of a longer word (NANO, INFO) are
// text, not numbers.
bool isWordContinuingNonFinite(const char* text, const char* after) {
  // For NANO strtod consumes NAN and stops at the O, so the word counts as text. For 1E999, which
  // overflows to infinity, the first character is a digit, so the result is false and the value is
  // refused as not finite.
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  if (!std::isalpha(static_cast<unsigned char>(*p))) return false;
  return std::isalnum(static_cast<unsigned char>(*after)) || *after == '_';
}

// Collects one item at a time in tokens_, count_ and sawEquals_, and stores it when a comma or the
// end arrives. For "a=1,b" the tokens a and 1 are stored as A with the number 1 at the comma, the
// state is reset, and b is stored at the end as B with true. The state is not reset when run()
// starts, so each run needs a fresh object.
class ParameterParser {
 public:
  ParameterParser(Korvella_CMediumInformation* info, CallbackFunctions* context)
      : info_(info), context_(context) {}

  bool run() {
    const char* text = info_->parameters ? info_->parameters : "";
    // The tokenizer keeps pointers into this text, so info_->parameters must not be replaced while
    // run() is working.
    Korvella_CMediumInformationParser_initialize(&parser_, text, std::strlen(text));
    text_ = text;
    for (;;) {
      Korvella_CMediumInformationToken token = Korvella_CMediumInformationParser_getNextToken(&parser_);
      // On an error the tokenizer has moved its position just behind the offending character, so
      // the text shown in the message ends with that character.
      if (token.error != TCMITE_none) return fail(tokenErrorFormat(token.error), text_, parser_.position);
      switch (token.kind) {
        case TCMITK_equals:
          if (count_ == 0) return fail(kNameMissing);
          if (sawEquals_) return fail(kMultipleAssignments);
          // Two tokens before the equals sign arise when a quoted section is followed by more
          // text, as in "a" b = 1. A plain a b is one text token, since blanks inside text do not
          // end it.
          if (count_ >= 2 || !isNameToken(tokens_[0])) return fail(kAssignmentSyntax);
          sawEquals_ = true;
          break;
        case TCMITK_comma:
        case TCMITK_end: {
          bool end = token.kind == TCMITK_end;
          // This also catches a doubled comma: in "a,,b" the second comma becomes tokens_[0], b
          // becomes tokens_[1], and the end refuses the pair. A single trailing comma, as in "a,",
          // is accepted because the end then finds no tokens. Empty text succeeds in the same way,
          // with an empty map.
          if (!end && count_ == 0 && !sawEquals_) {
            // A leading comma is kept as a token so that what follows it is
            // refused as an assignment.
            tokens_[count_++] = token;
            break;
          }
          if (sawEquals_) {
            // An equals sign was seen but no value followed it, as in "a=" or "a=,b".
            if (count_ < 2) return fail(kEndsUnexpectedly);
            if (!store(tokens_[0], &tokens_[1])) return false;
          } else if (count_ == 1 && isNameToken(tokens_[0])) {
            // A name without an equals sign is a switch and is stored as true.
            if (!store(tokens_[0], nullptr)) return false;
          } else if (count_ > 0) {
            return fail(kAssignmentSyntax);
          }
          if (end) return true;
          count_ = 0;
          sawEquals_ = false;
          break;
        }
        default:
          // These two checks keep count_ at 2 or less, so the write to tokens_ below stays inside
          // the array. They differ only in the message: after an assignment the extra token comes
          // too late, without one the equals sign is missing.
          if (sawEquals_ && count_ >= 2) return fail(kAssignmentFinished);
          if (count_ >= 2) return fail(kAssignmentSyntax);
          tokens_[count_++] = token;
          break;
      }
    }
  }

 private:
  // Shows the parameter text from its start up to where the tokenizer stands.
  bool fail(const char* format) { return fail(format, text_, parser_.position); }

  // Returns false so that callers can report and leave in one statement. The shown text is cut by
  // its length, so stop may point into the middle of the parameter text.
  bool fail(const char* format, const char* from, const char* stop) {
    KORVELLA_FATAL(context_, "Korvella_CMediumInformation", -2, format, info_->rawName,
                   static_cast<int>(stop - from), from);
    return false;
  }

  bool store(const Korvella_CMediumInformationToken& nameToken,
             const Korvella_CMediumInformationToken* value) {
    Korvella_CMap* map = info_->parsedParameters;
    char* key = nameKey(nameToken);
    // An allocation failure ends the run with false but without a message; only syntax and value
    // errors go through fail.
    if (!key) return false;
    bool ok = value ? storeValue(map, key, *value) : appendBoolean(map, key, 1);
    std::free(key);
    return ok;
  }

  // The value is stored as the number 0 or 1, not as a character, and the boolean getter reads
  // just the first byte. The map is given std::free to match the malloc here.
  static bool appendBoolean(Korvella_CMap* map, const char* key, char value) {
    // Two bytes, like the map's own booleans, so a string copy copies it.
    auto* stored = static_cast<char*>(std::malloc(2));
    if (!stored) return false;
    stored[0] = value;
    stored[1] = '\0';
    map->append(map, key, stored, TCDT_boolean, std::free, Korvella_CMap_deepCopyString);
    return true;
  }

  // Takes over text. Null is accepted and means that the caller's copy failed, so the result of
  // copyText or quotedContent can be passed in directly.
  static bool appendString(Korvella_CMap* map, const char* key, char* text) {
    if (!text) return false;
    map->append(map, key, text, TCDT_string, std::free, Korvella_CMap_deepCopyString);
    return true;
  }

  bool storeValue(Korvella_CMap* map, const char* key, const Korvella_CMediumInformationToken& value) {
    // Quoting decides the type: a="1" is stored as a string with its case kept, while a=1 becomes
    // a double and a=abc the string ABC.
    if (isQuotedKind(value.kind)) return appendString(map, key, quotedContent(value));
    char* text = copyText(value.begin, value.length);
    if (!text) return false;
    upcase(text);
    bool ok = storeUnquoted(map, key, text, value);
    std::free(text);
    return ok;
  }

  // Tries vector, number, boolean and string in that order. Since a leading number is enough, 2
  // bar is stored as the double 2; text that starts with a digit has to be quoted to stay text.
  bool storeUnquoted(Korvella_CMap* map, const char* key, char* text,
                     const Korvella_CMediumInformationToken& value) {
    size_t length = std::strlen(text);
    if (length >= 2 && text[0] == '[' && text[length - 1] == ']')
      return storeVector(map, key, text, length, value);
    double number = 0;
    const char* after = nullptr;
    switch (readNumber(text, &number, &after)) {
      case NumberRead::finite:
        map->setDouble(map, key, number);
        return true;
      case NumberRead::notFinite:
        // A false result here means a real NAN, INF or overflow, which ends the parse. Otherwise
        // the word falls through to the boolean and string cases.
        if (!isWordContinuingNonFinite(text, after))
          return fail(kNotFinite, text_, value.begin + value.length);
        break;
      case NumberRead::none:
        break;
    }
    if (std::strcmp(text, "TRUE") == 0) return appendBoolean(map, key, 1);
    if (std::strcmp(text, "FALSE") == 0) return appendBoolean(map, key, 0);
    // Needs its own copy because storeValue frees text as soon as this method returns.
    return appendString(map, key, copyText(text));
  }

  // text is the upper-cased copy of the value token; messages show the
  // caller's own text.
  bool storeVector(Korvella_CMap* map, const char* key, char* text, size_t length,
                   const Korvella_CMediumInformationToken& value) {
    // One entry more than there are separators, where ',' and ':' count alike: [1,2:3] needs room
    // for 3. The loop below cuts at the same characters and at the closing bracket, so n never
    // exceeds this capacity.
    size_t capacity = 1;
    for (size_t i = 1; i + 1 < length; ++i)
      if (text[i] == ',' || text[i] == ':') ++capacity;
    auto* numbers = static_cast<double*>(std::malloc(capacity * sizeof(double)));
    if (!numbers) return false;
    size_t n = 0;
    size_t pieceStart = 1;
    for (size_t i = 1; i < length; ++i) {
      // The closing bracket at length - 1 ends the last piece, which is why the loop runs up to it
      // although the counting loop above stops before it.
      if (text[i] != ',' && text[i] != ':' && i != length - 1) continue;
      char saved = text[i];
      // Ends the piece in the working copy for the moment, so that the blank skipping and strtod
      // cannot run into the next entry. The saved character is put back right after the read.
      text[i] = '\0';
      const char* piece = text + pieceStart;
      while (isBlank(*piece) || *piece == '\r') ++piece;
      double number = 0;
      // An empty piece counts as 0: [1,,3] gives 1, 0, 3 and [] gives a single 0. Words such as
      // NANO get no exception here as they do for scalars; they are refused as not finite.
      NumberRead read = *piece ? readNumber(piece, &number, nullptr) : NumberRead::finite;
      text[i] = saved;
      if (read != NumberRead::finite) {
        std::free(numbers);
        // Upper-casing keeps the length, so an offset in the working copy points to the same place
        // in the caller's text.
        const char* shown = value.begin + pieceStart;
        return fail(read == NumberRead::none ? kFailedReadingNumbers : kNotFinite, shown,
                    value.begin + value.length);
      }
      numbers[n++] = number;
      pieceStart = i + 1;
    }
    Korvella_CDataChunk* chunk = Korvella_CDataChunk_fromDoubles(numbers, n);
    std::free(numbers);
    if (!chunk) return false;
    map->append(map, key, chunk, TCDT_doubleVector, Korvella_CDataChunk_destroyValue,
                Korvella_CDataChunk_deepCopyValue);
    return true;
  }

  Korvella_CMediumInformation* info_;
  CallbackFunctions* context_;
  Korvella_CMediumInformationParser parser_{};
  // Start of the text being parsed; messages show the text from here.
  const char* text_ = "";
  // The name at index 0 and the value at index 1 of the current item. They are slices of the
  // parameter text and own nothing.
  Korvella_CMediumInformationToken tokens_[2]{};
  int count_ = 0;
  // Set by the equals sign of the current item and cleared after its comma.
  bool sawEquals_ = false;
};

// ---- typed lookups ------------------------------------------------------------

void* lookup(Korvella_CMediumInformation* info, const char* name, Korvella_CDataType type,
             char reportMissing, CallbackFunctions* context, const char* operation) {
  // The map does not exist before processParameters has run, nor after setParameters. Both cases
  // count as a parameter that was not found.
  if (!info || !name || !info->parsedParameters) {
    if (reportMissing && name)
      KORVELLA_FATAL(context, operation, -2, "Parameter \"%s\" was not found.\n", name);
    return nullptr;
  }
  void* out = nullptr;
  Korvella_CMap* map = info->parsedParameters;
  switch (map->get(map, name, type, &out)) {
    case TCLAME_NoError:
      return out;
    case TCLAME_ItemNotFound:
      if (reportMissing)
        KORVELLA_FATAL(context, operation, -2, "Parameter \"%s\" was not found.\n", name);
      return nullptr;
    // Any other answer of the map is reported as a type mismatch: the name exists, but was stored
    // as something else, such as a string where a double is asked for.
    default:
      if (reportMissing)
        KORVELLA_FATAL(context, operation, -2, "Data type of parameter \"%s\" is not as expected.\n",
                       name);
      return nullptr;
  }
}

void replaceField(char** field, const char* text) {
  // The old text is released before the new one is copied, so text must not point into the old
  // field. A null text leaves the field null, which deepCopy and destroy both accept.
  std::free(*field);
  *field = text ? copyText(text) : nullptr;
}

Korvella_CMediumInformation* allocateRecord() {
  // Zeroed memory makes the text fields and both maps null, so destroy can release a record that
  // was only partly filled. Construction and deepCopy both start here, which gives them the same
  // function table.
  auto* info = static_cast<Korvella_CMediumInformation*>(std::calloc(1, sizeof(Korvella_CMediumInformation)));
  if (!info) return nullptr;
  info->processParameters = Korvella_CMediumInformation_processParameters;
  info->getDoubleVectorParameter = Korvella_CMediumInformation_getDoubleVectorParameter;
  info->getDoubleParameter = Korvella_CMediumInformation_getDoubleParameter;
  info->getDoubleParameterValue = Korvella_CMediumInformation_getDoubleParameterValue;
  info->getBooleanParameter = Korvella_CMediumInformation_getBooleanParameter;
  info->getBooleanParameterValue = Korvella_CMediumInformation_getBooleanParameterValue;
  info->getStringParameter = Korvella_CMediumInformation_getStringParameter;
  info->getStringParameterValue = Korvella_CMediumInformation_getStringParameterValue;
  info->setMedium = Korvella_CMediumInformation_setMedium;
  info->setLibrary = Korvella_CMediumInformation_setLibrary;
  info->deepCopy = Korvella_CMediumInformation_deepCopy;
  info->destroy = Korvella_CMediumInformation_destroy;
  return info;
}

// Accepts null arrays and null entries, so it also cleans up after a partial failure. A count of 0
// frees just the outer arrays.
void freeArrays(char** media, char** libraries, char** parameters, int count) {
  for (int i = 0; i < count; ++i) {
    if (media) std::free(media[i]);
    if (libraries) std::free(libraries[i]);
    if (parameters) std::free(parameters[i]);
  }
  std::free(media);
  std::free(libraries);
  std::free(parameters);
}

}  // namespace

// ---- tokenizer ------------------------------------------------------------------

void Korvella_CMediumInformationParser_initialize(Korvella_CMediumInformationParser* parser,
                                                  const char* text, size_t length) {
  // Keeps only pointers: text must stay alive and unchanged as long as the parser or one of its
  // tokens is used.
  parser->position = text;
  parser->end = text + length;
}

Korvella_CMediumInformationToken Korvella_CMediumInformationParser_getNextToken(
    Korvella_CMediumInformationParser* parser) {
  // The preset kind is the answer when only blanks are left. Calling again at the end gives the
  // end token again.
  Korvella_CMediumInformationToken token{nullptr, 0, TCMITK_end, TCMITE_none};
  const char* p = parser->position;
  const char* end = parser->end;
  while (p < end && isBlank(*p)) ++p;
  token.begin = p;
  if (p == end) {
    parser->position = p;
    return token;
  }
  auto failAt = [&](const char* at, Korvella_CMediumInformationTokenError error) {
    // Moves one past the offending character, but never past the end, because messages print the
    // text up to this position.
    parser->position = at < end ? at + 1 : end;
    token.error = error;
    return token;
  };

  if (*p == '=' || *p == ',') {
    token.kind = *p == '=' ? TCMITK_equals : TCMITK_comma;
    token.length = 1;
    parser->position = p + 1;
    return token;
  }

  if (isQuote(*p)) {
    char quote = *p;
    // Two quotes followed by anything else are an empty quoted text of length 2, because the third
    // character has to match as well.
    bool triple = end - p >= 3 && p[1] == quote && p[2] == quote;
    // Three quotes in a row followed by nothing else can only be an empty
    // single-quoted text and an opening quote; read them as a triple opening.
    size_t q = triple ? 3 : 1;
    const char* i = p + q;
    while (i < end) {
      if (triple) {
        // Inside triple quotes a backslash has no meaning; the first three quotes in a row close
        // the section.
        if (end - i >= 3 && i[0] == quote && i[1] == quote && i[2] == quote) break;
      } else {
        if (*i == '\\' && i + 1 < end && i[1] == quote) {
          i += 2;
          continue;
        }
        if (*i == quote) break;
      }
      ++i;
    }
    if (i >= end) return failAt(end, TCMITE_unclosed);
    const char* stop = i + q;
    token.length = static_cast<size_t>(stop - p);
    if (quote == '"')
      token.kind = triple ? TCMITK_tripleDoubleQuoted : TCMITK_doubleQuoted;
    else
      token.kind = triple ? TCMITK_tripleSingleQuoted : TCMITK_singleQuoted;
    // Text directly behind the closing quote becomes a token of its own, so "a"b arrives as two
    // tokens, which the parameter parser refuses.
    parser->position = stop;
    return token;
  }

  token.kind = TCMITK_text;
  const char* i = p;
  // Holds the closing bracket expected for each open one, innermost last. While it is not empty,
  // commas, equals signs and quotes are plain characters, so [1,2] or f(a=1,b) comes out as one
  // token.
  char stack[KORVELLA_MAX_BRACKET_DEPTH];
  int depth = 0;
  while (i < end) {
    char c = *i;
    if (depth == 0) {
      if (c == '=' || c == ',') break;
      if (isQuote(c)) return failAt(i, TCMITE_quoteInText);
      if (isClosing(c)) return failAt(i, TCMITE_wrongClosingBracket);
    }
    if (isOpening(c)) {
      // Checked before the push, so the stack is never written past its last entry.
      if (depth == KORVELLA_MAX_BRACKET_DEPTH) return failAt(i, TCMITE_nestedTooDeep);
      stack[depth++] = closingOf(c);
    } else if (depth > 0 && isClosing(c)) {
      if (c != stack[depth - 1]) return failAt(i, TCMITE_wrongClosingBracket);
      --depth;
    }
    ++i;
  }
  if (depth > 0) return failAt(end, TCMITE_unclosed);
  // Trailing blanks are cut from the token, but the position stays at the separator, so the next
  // call starts with the comma or equals sign. Blanks inside the text are kept.
  const char* stop = i;
  while (stop > p && isBlank(stop[-1])) --stop;
  token.length = static_cast<size_t>(stop - p);
  parser->position = i;
  return token;
}

// ---- splitting ------------------------------------------------------------------

int Gb_parseCompleteMediumName(const char* name, char** medium, char** library,
                               char** parameters, int upcaseAll, CallbackFunctions* context) {
  *medium = copyText("");
  *library = copyText("");
  *parameters = copyText("");
  // Reads at most one character more than allowed, which is enough to recognise a name that is too
  // long without walking through all of it. A null name counts as length 0.
  size_t length = name ? strnlen(name, KORVELLA_MAX_MEDIUM_NAME_LENGTH + 1) : 0;
  // A name of a single character is refused along with an empty one.
  if (length < 2) {
    KORVELLA_DEBUG(context, "Gb_parseCompleteMediumName", -2, "Medium name is empty!\n");
    return 0;
  }
  if (length > KORVELLA_MAX_MEDIUM_NAME_LENGTH) {
    KORVELLA_DEBUG(context, "Gb_parseCompleteMediumName", -2,
                   "Medium name is longer than %zu characters!\n", KORVELLA_MAX_MEDIUM_NAME_LENGTH);
    return 0;
  }
  size_t headLength = length;
  const char* paramBegin = name + length;
  size_t paramLength = 0;
  // The parameters lie between the last ')' and its partner, found by walking backwards. In
  // "GAS(a=f(1))" the depth goes from 1 to 2 at the inner ')', back to 1 at the inner '(', and to
  // 0 at the bracket behind GAS. Brackets inside quotes are counted too.
  const char* lastClose = std::strrchr(name, ')');
  if (lastClose) {
    const char* open = nullptr;
    int depth = 1;
    for (const char* c = lastClose; c > name;) {
      --c;
      if (*c == ')') ++depth;
      else if (*c == '(' && --depth == 0) {
        open = c;
        break;
      }
    }
    if (!open) {
      KORVELLA_DEBUG(context, "Gb_parseCompleteMediumName", -2, "Missing ')' in medium name!\n");
      return 0;
    }
    headLength = static_cast<size_t>(open - name);
    paramBegin = open + 1;
    paramLength = static_cast<size_t>(lastClose - paramBegin);
  }

  char* params = copyText(paramBegin, paramLength);
  // Searches only in front of the parameters, so the point in "GAS(x=0.5)" does not split the
  // name. The first dot counts: "A.B.C" gives library A and medium B.C.
  const char* dot = static_cast<const char*>(std::memchr(name, '.', headLength));
  char* lib = dot ? copyText(name, static_cast<size_t>(dot - name)) : copyText(kDefaultLibrary);
  char* med = dot ? copyText(dot + 1, headLength - static_cast<size_t>(dot + 1 - name))
                  : copyText(name, headLength);
  if (!params || !lib || !med) {
    std::free(params);
    std::free(lib);
    std::free(med);
    return 0;
  }
  // The array function asks for upper case here. The record's constructor passes 0 and upper-cases
  // library and medium itself, so its parameter text keeps the caller's case for quoted values and
  // messages.
  if (upcaseAll) {
    upcase(lib);
    upcase(med);
    char* firstQuote = std::strchr(params, '"');
    if (!firstQuote) {
      upcase(params);
    } else {
      size_t q = static_cast<size_t>(firstQuote - params);
      upcase(params, 0, q);
      for (char* c = firstQuote + 1; *c; ++c) {
        if (*c == '"' && c[-1] != '\\') {
          upcase(c);
          break;
        }
      }
    }
  }
  // The outputs change only once all three copies exist. On a return of 0 they still hold the
  // empty strings from the start, so the caller has to free them either way.
  std::free(*medium);
  std::free(*library);
  std::free(*parameters);
  *medium = med;
  *library = lib;
  *parameters = params;
  return 1;
}

// Splits a list of names and parses each piece. With several names it is all or nothing: one bad
// piece frees everything and leaves the outputs null with a count of 0. With a single bad name it
// returns 0 but still hands over arrays with a count of 1, which the caller must free.
int Gb_parseCompleteMediumNameArray(const char* names, char*** media, char*** libraries,
                                    char*** parameters, int* count, const char* separators,
                                    CallbackFunctions* context) {
  *media = nullptr;
  *libraries = nullptr;
  *parameters = nullptr;
  *count = 0;
  if (!names || !*names) return 0;
  const char* seps = separators ? separators : "";
  size_t length = std::strlen(names);
  // There is one piece more than separators, and null separators give a single piece. Brackets and
  // quotes are not looked at, so a separator must not occur inside a name's parameters.
  // Neighbouring separators produce an empty piece, which fails to parse.
  size_t pieces = 1;
  for (size_t i = 0; i < length; ++i)
    if (std::strchr(seps, names[i]) && names[i]) ++pieces;
  auto** m = static_cast<char**>(std::calloc(pieces, sizeof(char*)));
  auto** l = static_cast<char**>(std::calloc(pieces, sizeof(char*)));
  auto** p = static_cast<char**>(std::calloc(pieces, sizeof(char*)));
  if (!m || !l || !p) {
    // The arrays have no entries yet, so a count of 0 releases whichever of them were allocated.
    freeArrays(m, l, p, 0);
    return 0;
  }
  int ok = 1;
  size_t start = 0;
  for (size_t k = 0; k < pieces; ++k) {
    size_t stop = start;
    while (stop < length && !std::strchr(seps, names[stop])) ++stop;
    char* piece = copyText(names + start, stop - start);
    int pieceOk = piece ? Gb_parseCompleteMediumName(piece, &m[k], &l[k], &p[k], 1, context) : 0;
    std::free(piece);
    if (!pieceOk) ok = 0;
    start = stop + 1;
    if (!ok && pieces > 1) break;
  }
  if (!ok && pieces > 1) {
    // Pieces after the failed one were never filled and are still null from calloc, so passing the
    // full count is correct.
    freeArrays(m, l, p, static_cast<int>(pieces));
    return 0;
  }
  *media = m;
  *libraries = l;
  *parameters = p;
  *count = static_cast<int>(pieces);
  return ok;
}

void Gb_freeMediumArray(char*** media, char*** libraries, char*** parameters, int count) {
  // Needs the count that the array function returned, since the arrays carry no end mark of their
  // own. With a count of 0 the pointers are left as they are.
  if (count <= 0) return;
  freeArrays(*media, *libraries, *parameters, count);
  *media = nullptr;
  *libraries = nullptr;
  *parameters = nullptr;
}

// ---- record -----------------------------------------------------------------------

Korvella_CMediumInformation* Korvella_CMediumInformation_construct(const char* text,
                                                                   CallbackFunctions* context) {
  Korvella_CMediumInformation* info = allocateRecord();
  if (!info) return nullptr;
  info->rawName = copyText(text ? text : "");
  info->customModelInfo = Korvella_CMap_construct();
  int ok = Gb_parseCompleteMediumName(text, &info->medium, &info->library, &info->parameters, 0,
                                      context);
  // All failures are collected in this one test, since destroy copes with fields that are still
  // null. On success the caller owns the record.
  if (!ok || !info->rawName || !info->customModelInfo || !info->medium || !info->library ||
      !info->parameters) {
    Korvella_CMediumInformation_destroy(info);
    return nullptr;
  }
  upcase(info->library);
  upcase(info->medium);
  return info;
}

int Korvella_CMediumInformation_processParameters(Korvella_CMediumInformation* info,
                                                  CallbackFunctions* context) {
  if (!info) return 0;
  // The old map is dropped first, so the call can be repeated. If the parse fails, the new map
  // stays in the record with the items stored before the error: "a=1,b==2" returns 0, yet A can be
  // looked up.
  if (info->parsedParameters) info->parsedParameters->destroy(info->parsedParameters);
  info->parsedParameters = Korvella_CMap_construct();
  if (!info->parsedParameters) return 0;
  ParameterParser parser(info, context);
  return parser.run() ? 1 : 0;
}

void Korvella_CMediumInformation_getDoubleVectorParameter(Korvella_CMediumInformation* info,
                                                          const char* name, const double** values,
                                                          size_t* count, char reportMissing,
                                                          CallbackFunctions* context) {
  auto* chunk = static_cast<Korvella_CDataChunk*>(lookup(
      info, name, TCDT_doubleVector, reportMissing, context, "Korvella_CMediumInformation* mi::getDouble"));
  // The pointer leads into the chunk itself, so it must not be used after the parameter map is
  // destroyed or parsed anew. A missing vector gives null and a count of 0.
  if (values) *values = chunk ? reinterpret_cast<const double*>(chunk->data) : nullptr;
  // The chunk's size is in bytes; with 8-byte doubles, 24 bytes give a count of 3.
  if (count) *count = chunk ? chunk->size / sizeof(double) : 0;
}

// Pointer and value getter of each scalar parameter type.
#define KORVELLA_COMPONENT_QUERY_LIST(X)                      \
  X(Double, const double*, double, TCDT_double, *)            \
  X(Boolean, const char*, char, TCDT_boolean, *)              \
  X(String, const char*, const char*, TCDT_string, )

// The deref argument is '*' for double and boolean and empty for string, whose value is the
// pointer itself. The value getter passes 0 for reportMissing, so a missing or wrongly typed
// parameter silently gives the default and the null context is not used.
#define KORVELLA_COMPONENT_QUERY(Name, Pointer, Value, type, deref)                              \
  Pointer Korvella_CMediumInformation_get##Name##Parameter(Korvella_CMediumInformation* info,    \
                                                           const char* name, char reportMissing, \
                                                           CallbackFunctions* context) {         \
    return static_cast<Pointer>(lookup(info, name, type, reportMissing, context,                 \
                                       "Korvella_CMediumInformation* mi::get" #Name));           \
  }                                                                                              \
  Value Korvella_CMediumInformation_get##Name##ParameterValue(Korvella_CMediumInformation* info, \
                                                              const char* name,                  \
                                                              Value defaultValue) {              \
    Pointer v = Korvella_CMediumInformation_get##Name##Parameter(info, name, 0, nullptr);        \
    return v ? deref v : defaultValue;                                                           \
  }
KORVELLA_COMPONENT_QUERY_LIST(KORVELLA_COMPONENT_QUERY)
#undef KORVELLA_COMPONENT_QUERY

void Korvella_CMediumInformation_setMedium(Korvella_CMediumInformation* info, const char* medium) {
  // Stores the text as given, without the upper-casing done at construction. The parameters and
  // their parsed map are left alone.
  if (info) replaceField(&info->medium, medium);
}

void Korvella_CMediumInformation_setLibrary(Korvella_CMediumInformation* info, const char* library) {
  if (info) replaceField(&info->library, library);
}

void Korvella_CMediumInformation_setParameters(Korvella_CMediumInformation* info,
                                               const char* parameters) {
  if (!info) return;
  replaceField(&info->parameters, parameters ? parameters : "");
  // The parsed map described the old text, so it goes. Lookups find nothing until
  // processParameters runs again, and the null below keeps destroy from releasing the map twice.
  if (info->parsedParameters) info->parsedParameters->destroy(info->parsedParameters);
  info->parsedParameters = nullptr;
}

Korvella_CMediumInformation* Korvella_CMediumInformation_deepCopy(Korvella_CMediumInformation* info) {
  if (!info) return nullptr;
  Korvella_CMediumInformation* copy = allocateRecord();
  if (!copy) return nullptr;
  bool ok = true;
  // A null source stays null in the copy and is no failure; only a failed allocation clears ok.
  // Copying then goes on, and the incomplete record is destroyed once at the end.
  auto copyField = [&](const char* from, char** to) {
    if (!from) return;
    *to = copyText(from);
    if (!*to) ok = false;
  };
  copyField(info->rawName, &copy->rawName);
  copyField(info->library, &copy->library);
  copyField(info->medium, &copy->medium);
  copyField(info->parameters, &copy->parameters);
  // The parsed map is copied along, so the getters work on the copy without another
  // processParameters call.
  if (info->parsedParameters) {
    copy->parsedParameters = info->parsedParameters->deepCopy(info->parsedParameters);
    if (!copy->parsedParameters) ok = false;
  }
  if (info->customModelInfo) {
    copy->customModelInfo = info->customModelInfo->deepCopy(info->customModelInfo);
    if (!copy->customModelInfo) ok = false;
  }
  if (!ok) {
    Korvella_CMediumInformation_destroy(copy);
    return nullptr;
  }
  return copy;
}

void Korvella_CMediumInformation_destroy(Korvella_CMediumInformation* info) {
  // Accepts null and partly built records. Text fields are released with std::free, so whatever is
  // put into them must come from malloc, as copyText provides.
  if (!info) return;
  std::free(info->rawName);
  std::free(info->library);
  std::free(info->medium);
  std::free(info->parameters);
  if (info->parsedParameters) info->parsedParameters->destroy(info->parsedParameters);
  if (info->customModelInfo) info->customModelInfo->destroy(info->customModelInfo);
  std::free(info);
}

// Takes a void pointer so that it fits where a map entry's destroy function is expected, as
// std::free does for strings.
void Korvella_CMediumInformation_destroyValue(void* info) {
  Korvella_CMediumInformation_destroy(static_cast<Korvella_CMediumInformation*>(info));
}

// Counterpart of the above for a map entry's copy function. The result is null for a null record
// and also when memory runs out.
void* Korvella_CMediumInformation_deepCopyValue(void* info) {
  return Korvella_CMediumInformation_deepCopy(static_cast<Korvella_CMediumInformation*>(info));
}
