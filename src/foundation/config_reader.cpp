/*
 * Looks up settings in a text held in memory and hands their values over as text, plain numbers or
 * evaluated formulas. findKey locates the line within the current section, readValue cuts out
 * value and comment, and evaluate gives the value to the parser before the store functions write
 * the result and the error flag. Lookups share state: readValue replaces the last value and
 * comment and findKey resets the link flag, so a caller must fetch these before the next lookup.
 * Loading a text selects all of it; SetPathDevice then narrows the range.
 */
#include "foundation/config_reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/message.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char* copyToMalloc(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Builds the key of a numbered entry: "rho" and 2 give "rho2". A null name counts as empty, so
// only the digits remain.
std::string numberedKey(const char* name, int index) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%i", index);
  return std::string(name ? name : "") + digits;
}

// Windows line ends read exactly like Unix ones; everything after an embedded
// NUL is not text.
std::string normaliseText(const char* data, size_t size) {
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < size && data[i] != '\0'; ++i) {
    // Only a '\r' directly before '\n' is dropped; a lone '\r' stays in the text.
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    text.push_back(data[i]);
  }
  return text;
}

// text is assigned only after the whole file was read, so a failure leaves the caller's string as
// it was.
bool readFile(const char* path, std::string& text) {
  if (!path) return false;
  std::FILE* file = std::fopen(path, "r");
  if (!file) return false;
  std::string data;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, n);
  // The error state belongs to the open stream, so it has to be read before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;
  text = normaliseText(data.data(), data.size());
  return true;
}

}  // namespace

// The reader works on its own context object, filled from the caller's when there is one. The
// destructor destroys this copy, not the caller's object.
CBuilderStructure::CBuilderStructure(const CallbackFunctions* context) {
  context_ = CallbackFunctions_construct();
  if (context) context_->copyAllButLocks(context, context_);
  parser_ = std::make_unique<CParser>(context_);
}

CBuilderStructure::CBuilderStructure(const char* path, const CallbackFunctions* context)
    : CBuilderStructure(context) {
  std::string text;
  if (readFile(path, text)) setText(std::move(text));
}

CBuilderStructure::~CBuilderStructure() {
  // The parser was given context_, so it goes first. Left to the automatic member destruction, it
  // would outlive the context.
  parser_.reset();
  context_->destroy(context_);
}

void CBuilderStructure::Initialize(const char* text) {
  if (!text) {
    hasText_ = false;
    text_.clear();
    sectionStart_ = sectionLength_ = 0;
  } else {
    setText(normaliseText(text, std::strlen(text)));
  }
  if (!parser_) parser_ = std::make_unique<CParser>(context_);
}

// Starts afresh on a new text. The section covers all of it, and the no-value marks are dropped
// because they were earned by values of the previous text.
void CBuilderStructure::setText(std::string text) {
  text_ = std::move(text);
  hasText_ = true;
  sectionStart_ = 0;
  sectionLength_ = text_.size();
  errorFlag_ = 0;
  hasComment_ = hasValue_ = false;
  linkFlag_ = 0;
  noValueKeys_.clear();
}

// Searches the current section for the key as a whole word followed by '='. With "rho1 = 5" above
// "rho = 7", looking for "rho" hits the first line, sees '1' where '=' is needed, goes on and
// returns the position of the 7. The pointers in match lead into text_ and last only until the
// text is replaced.
bool CBuilderStructure::findKey(const char* key, Match& match) {
  linkFlag_ = 0;
  const size_t keyLength = key ? std::strlen(key) : 0;
  if (!hasText_ || keyLength == 0) return false;
  const char* text = text_.c_str();
  const char* base = text + sectionStart_;
  const char* cursor = base;
  for (;;) {
    const char* hit = std::strstr(cursor, key);
    // strstr knows nothing of sections and runs to the end of the text, so the position of the hit
    // is checked against the section length.
    if (!hit || static_cast<size_t>(hit - base) >= sectionLength_) return false;
    cursor = hit + 1;
    // A hit must begin a word, otherwise "rho" would also be found at the end of "xrho".
    if (hit != base && hit[-1] != ' ' && hit[-1] != '\t' && hit[-1] != '\n') continue;
    const char* lineStart = hit;
    while (lineStart > text && lineStart[-1] != '\n') --lineStart;
    // A ';' earlier on the line puts the hit inside a comment.
    if (IsComment(lineStart, hit)) continue;
    const char* p = hit + keyLength;
    while (isBlank(*p)) ++p;
    if (*p != '=') {
      cursor = p;
      continue;
    }
    ++p;
    while (isBlank(*p)) ++p;
    // A value starting with "Link:" still counts as found. SetString returns its text, while
    // evaluate turns the flag into Outcome::link.
    linkFlag_ = std::strncmp(p, "Link:", 5) == 0 ? 1 : 0;
    match.lineStart = lineStart;
    match.value = p;
    return true;
  }
}

// Cuts value and comment out of the key's line. From "a = x\;y ; note" the value becomes "x;y",
// because the escaped semicolon does not end it and the blank before the real one is trimmed; the
// comment becomes "note". The value parameter stays untouched unless the result is found.
CBuilderStructure::Lookup CBuilderStructure::readValue(const char* key, std::string& value) {
  hasComment_ = hasValue_ = false;
  lastComment_.clear();
  lastValue_.clear();
  Match match;
  if (!findKey(key, match)) return Lookup::missing;

  // The limit applies to the line as a whole, with key, blanks and comment included, not just to
  // the value.
  const char* lineEnd = std::strchr(match.lineStart, '\n');
  const size_t lineLength = lineEnd ? size_t(lineEnd - match.lineStart) : std::strlen(match.lineStart);
  if (lineLength > maximumLineLength) {
    KORVELLA_ERROR(context_, "CBuilderStructure::SetString", -2,
                   "The line of %s is longer than %zu characters and is not read\n", key,
                   maximumLineLength);
    return Lookup::refused;
  }

  value.clear();
  const char* p = match.value;
  while (*p && *p != '\n' && *p != ';' && value.size() < maximumValueLength) {
    // Two escapes are known: "\;" gives a semicolon and "\n" a line break. A backslash before any
    // other character is kept as it is.
    if (p[0] == '\\' && p[1] == ';') {
      value.push_back(';');
      p += 2;
    } else if (p[0] == '\\' && p[1] == 'n') {
      value.push_back('\n');
      p += 2;
    } else {
      value.push_back(*p++);
    }
  }
  while (!value.empty() && isBlank(value.back())) value.pop_back();

  // Brackets only cause a warning, one for each, and the value is kept. They matter because
  // SetPathDevice ends a section at the next '[', even one inside a value.
  for (char c : value) {
    if (c == '[' || c == ']')
      KORVELLA_WARNING(context_, "CBuilderStructure::SetString", -2,
                       "The characters '[' and ']' in %s should not be used\n", key);
  }

  lastValue_ = value;
  hasValue_ = true;

  while (*p && *p != '\n' && *p != ';') ++p;
  if (*p == ';') {
    // The comment may continue on following lines that begin with ';' after optional blanks. "a =
    // 1 ; one" followed by "; two" gives "one" and "two" joined by a line break. A line of another
    // kind, or an empty comment line, ends it.
    std::string comment = SetLineComment(SkipSpace(p + 1));
    p = std::strchr(p, '\n');
    while (p) {
      const char* next = SkipSpace(p + 1);
      if (*next != ';') break;
      std::string line = SetLineComment(SkipSpace(next + 1));
      if (line.empty()) break;
      comment += '\n';
      comment += line;
      p = std::strchr(next, '\n');
    }
    if (comment.size() > maximumCommentLength) comment.resize(maximumCommentLength);
    lastComment_ = std::move(comment);
    hasComment_ = true;
  }
  return Lookup::found;
}

int CBuilderStructure::SetString(const char* name, char*& value) {
  std::string text;
  if (readValue(name, text) != Lookup::found) return 0;
  // The copy is made before the old text is freed, so a failed allocation leaves value valid. On
  // entry value must be null or come from malloc, since it is passed to free.
  char* copy = copyToMalloc(text);
  if (!copy) return 0;
  std::free(value);
  value = copy;
  return 1;
}

int CBuilderStructure::SetString(const char* name, int index, char*& value) {
  return SetString(numberedKey(name, index).c_str(), value);
}

int CBuilderStructure::SetString(const char* name, char* const& buffer, size_t size) {
  std::string text;
  if (readValue(name, text) != Lookup::found) return 0;
  // The terminator needs a byte too: with size 4, "abc" fits and "abcd" is refused. Text that does
  // not fit is reported, not shortened, and the buffer stays unchanged.
  if (!buffer || text.size() >= size) {
    KORVELLA_FATAL(context_, "CBuilderStructure::SetString", -2, "string parsing size check error");
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}

bool CBuilderStructure::hasNoValue(const std::string& key) const {
  return std::find(noValueKeys_.begin(), noValueKeys_.end(), key) != noValueKeys_.end();
}

// Turns a key into a number in stages: known failures first, then the text lookup, the link test,
// parsing, and calculation. result is meaningful only with Outcome::value; the store functions
// replace it by 0 otherwise.
CBuilderStructure::Outcome CBuilderStructure::evaluate(const char* key, const char* functionName,
                                                        bool integer, double& result) {
  if (!key || !*key) return Outcome::missing;
  if (hasNoValue(key)) {
    // readValue is not run for a marked key, so the traces of the previous lookup are cleared
    // here. Otherwise GetActualString would return another key's value.
    hasComment_ = hasValue_ = false;
    linkFlag_ = 0;
    return Outcome::noValue;
  }
  std::string text;
  switch (readValue(key, text)) {
    case Lookup::missing:
      return Outcome::missing;
    case Lookup::refused:
      noValueKeys_.emplace_back(key);
      return Outcome::noValue;
    case Lookup::found:
      break;
  }
  if (linkFlag_) return Outcome::link;
  // The parser reports why it refuses a formula; the reader adds the key.
  if (!parser_->SetFormular(text.c_str(), 0)) {
    noValueKeys_.emplace_back(key);
    return Outcome::noValue;
  }
  // F() does the calculation, and the check flag is asked afterwards to learn whether that went
  // well.
  const double x = parser_->F();
  if (!parser_->GetCheckFlag()) {
    KORVELLA_ERROR(context_, functionName, -2, "The value \"%s\" of %s cannot be evaluated: %s\n",
                   text.c_str(), key, FormulaStatus_text(parser_->GetStatus()));
    noValueKeys_.emplace_back(key);
    return Outcome::noValue;
  }
  result = x;
  if (integer) {
    // Rounds to the nearest integer with halves going up: 2.5 becomes 3 and -2.5 becomes -2.
    result = std::floor(x + 0.5);
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well. It also keeps the later cast to int within range.
    if (!(result >= double(INT_MIN) && result <= double(INT_MAX))) {
      // The key still has a value as a float, so it is not marked.
      KORVELLA_ERROR(context_, functionName, -2, "The value %g of %s is not a valid integer\n", x,
                     key);
      return Outcome::noValue;
    }
  }
  return Outcome::value;
}

// Writes value in every case, 0 unless the evaluation succeeded. A missing key sets the error flag
// silently, a key without value also reports, and a link does neither although it returns 0.
// displayName is what the message shows, so numbered keys are reported without their number.
int CBuilderStructure::storeFloat(const char* key, const char* displayName,
                                  const char* functionName, double& value) {
  double result = 0.0;
  const Outcome outcome = evaluate(key, functionName, false, result);
  value = outcome == Outcome::value ? result : 0.0;
  if (outcome == Outcome::missing) errorFlag_ = 1;
  if (outcome == Outcome::noValue) {
    errorFlag_ = 1;
    KORVELLA_FATAL(context_, functionName, -2, "No Value for %s\n", displayName);
  }
  return outcome == Outcome::value ? 1 : 0;
}

int CBuilderStructure::storeInteger(const char* key, const char* displayName,
                                    const char* functionName, int& value) {
  double result = 0.0;
  const Outcome outcome = evaluate(key, functionName, true, result);
  value = outcome == Outcome::value ? static_cast<int>(result) : 0;
  if (outcome == Outcome::missing) errorFlag_ = 1;
  if (outcome == Outcome::noValue) {
    errorFlag_ = 1;
    KORVELLA_FATAL(context_, functionName, -2, "No Value for %s\n", displayName);
  }
  return outcome == Outcome::value ? 1 : 0;
}

int CBuilderStructure::SetFloat(const char* name, double& value) {
  return storeFloat(name, name, "CBuilderStructure::SetFloat", value);
}

int CBuilderStructure::SetFloat(const char* name, int index, double& value) {
  return storeFloat(numberedKey(name, index).c_str(), name, "CBuilderStructure::SetFloat", value);
}

int CBuilderStructure::SetInteger(const char* name, int& value) {
  return storeInteger(name, name, "CBuilderStructure::SetInteger", value);
}

int CBuilderStructure::SetInteger(const char* name, int index, int& value) {
  return storeInteger(numberedKey(name, index).c_str(), name, "CBuilderStructure::SetInter", value);
}

int CBuilderStructure::SetDouble(const char* name, double& value, double defaultValue) {
  std::string text;
  const Lookup lookup = readValue(name, text);
  if (lookup == Lookup::found) {
    const char* begin = text.c_str();
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (*begin == '+') ++begin;
    double x = 0.0;
    const auto result = std::from_chars(begin, text.c_str() + text.size(), x);
    // from_chars also understands "inf" and "nan"; the finite test keeps these out. A failed
    // conversion takes the same path as a missing key: default value, error flag and return 0.
    if (result.ec == std::errc() && std::isfinite(x)) {
      value = x;
      return 1;
    }
    KORVELLA_ERROR(context_, "CBuilderStructure::SetDouble", -2,
                   "The value \"%s\" of %s is not a number\n", text.c_str(), name);
  }
  value = defaultValue;
  errorFlag_ = 1;
  return 0;
}

int CBuilderStructure::SetDouble(const char* name, int index, double& value) {
  return SetDouble(numberedKey(name, index).c_str(), value, 0.0);
}

int CBuilderStructure::SetFloatList(const char* name, double*& values, double defaultValue,
                                    const char* countKey) {
  int count = 0;
  SetInteger(countKey, count);
  // The count comes from the file: a text cannot describe more entries than it
  // has characters, so a larger count is a broken file, not a reason to
  // allocate and scan without bound.
  if (count < 0 || static_cast<size_t>(count) > text_.size()) {
    KORVELLA_ERROR(context_, "CBuilderStructure::SetFloatList", -2,
                   "The count %d in %s is not a valid number of entries\n", count,
                   countKey ? countKey : "");
    count = 0;
  }
  std::free(values);
  // One element more than count, because entries are numbered from 1. A count of 0 therefore still
  // yields an allocated array.
  values = static_cast<double*>(std::calloc(size_t(count) + 1, sizeof(double)));
  if (!values) return 0;
  for (int i = 1; i <= count; ++i) {
    // The default is for absent keys only. A key that is present but does not evaluate gets the 0
    // that SetFloat stores.
    if (CheckString(name, i))
      SetFloat(name, i, values[i]);
    else
      values[i] = defaultValue;
  }
  return count;
}

void CBuilderStructure::SetFloatList(const char*, double*& values, int& count) {
  std::free(values);
  values = nullptr;
  count = 0;
}

void CBuilderStructure::SetIntegerList(const char*, int*& values, int& count) {
  std::free(values);
  values = nullptr;
  count = 0;
}

void CBuilderStructure::SetTable(const char*, double**& table, int& rows, int& columns,
                                 char**& header) {
  table = nullptr;
  header = nullptr;
  rows = columns = 0;
}

void CBuilderStructure::SetStringList(const char*, char**&, int&) {}
void CBuilderStructure::SetStringList(const char*, std::list<std::string>*) {}
void CBuilderStructure::SetTable(const char*, char***&, int&, int&, char**&) {}

// Limits later lookups to the section [name]. When it does not exist, [Project] is selected, or
// failing that the whole text; lookups then go on working, but the return value is 0 and the error
// flag is set.
int CBuilderStructure::SetPathDevice(const char* name) {
  pathDeviceName_ = name;
  if (!hasText_ || !name) {
    errorFlag_ = 1;
    return 0;
  }
  const std::string header = std::string("[") + name + "]";
  // A section runs from its header to the next "[" after it.
  auto select = [this](size_t start) {
    sectionStart_ = start;
    const size_t next = text_.find('[', start + 1);
    sectionLength_ = (next == std::string::npos ? text_.size() : next) - start;
    // With "[A]", "x=1" and "[B]" on three lines, the next '[' is at 8 and the length becomes 7,
    // which leaves out the line break before it. No key is lost, since a key needs at least a '='
    // behind it.
    if (sectionLength_ > 0) --sectionLength_;
  };
  size_t at = text_.find(header);
  if (at != std::string::npos) {
    select(at);
    return 1;
  }
  KORVELLA_WARNING(context_, "CBuilderStructure::SetPathDevice", -2,
                   "The String '%s' could not be found\n", header.c_str());
  at = text_.find("[Project]");
  if (at != std::string::npos) {
    select(at);
  } else {
    sectionStart_ = 0;
    sectionLength_ = text_.size();
  }
  errorFlag_ = 1;
  return 0;
}

// Appends section names to the list without emptying it first. "[A]", "[A.b]" and "x = [1]" on
// three lines give only "A": the second name contains a dot and the last bracket does not start
// its line.
void CBuilderStructure::GatherPathDevices(std::list<std::string>* names) const {
  if (!names || !hasText_) return;
  const size_t first = text_.find('[');
  for (size_t at = first; at != std::string::npos; at = text_.find('[', at + 1)) {
    // The first '[' of the text is exempt and may stand anywhere on its line.
    if (at != first && at != 0 && text_[at - 1] != '\n') continue;
    const size_t close = text_.find_first_of("]\n", at + 1);
    if (close == std::string::npos || text_[close] != ']') continue;
    std::string name = text_.substr(at + 1, close - at - 1);
    if (name.find('.') == std::string::npos) names->push_back(std::move(name));
  }
}

// The search runs from the start of the current section to the end of the text, so a header
// further up is not seen.
int CBuilderStructure::CheckPath(const char* name) const {
  if (!hasText_ || !name) return 0;
  return text_.find(std::string("[") + name + "]", sectionStart_) != std::string::npos ? 1 : 0;
}

// Leaves the last value and comment alone, but findKey still updates the link flag.
int CBuilderStructure::CheckString(const char* name) {
  Match match;
  return findKey(name, match) ? 1 : 0;
}

int CBuilderStructure::CheckString(const char* name, int index) {
  return CheckString(numberedKey(name, index).c_str());
}

// Overwrites the pointer without freeing what it held. It becomes null when the last lookup
// captured no comment.
void CBuilderStructure::GetActualComment(char*& comment) const {
  comment = hasComment_ ? copyToMalloc(lastComment_) : nullptr;
}

void CBuilderStructure::GetActualString(char*& value) const {
  value = hasValue_ ? copyToMalloc(lastValue_) : nullptr;
}

const char* CBuilderStructure::SkipComment(const char* p) {
  if (*p != ';') return p;
  while (*p && *p != '\n') ++p;
  return p;
}

bool CBuilderStructure::IsComment(const char* lineStart, const char* p) {
  return std::memchr(lineStart, ';', size_t(p - lineStart)) != nullptr;
}

const char* CBuilderStructure::SkipSpace(const char* p) {
  while (isBlank(*p)) ++p;
  return p;
}

// Repeats until a pass moves nothing, so several comment lines and blank lines in a row are passed
// over. It stops at the first other character or at the terminator.
const char* CBuilderStructure::SkipSpaceComment(const char* p) {
  for (;;) {
    const char* q = SkipComment(SkipSpace(p));
    while (*q == '\n' || *q == ' ' || *q == '\t') ++q;
    if (q == p) return p;
    p = q;
  }
}

// Takes the rest of the line without trailing blanks. Leading blanks are kept, which is why
// readValue calls SkipSpace first.
std::string CBuilderStructure::SetLineComment(const char* p) {
  const char* end = p;
  while (*end && *end != '\n') ++end;
  while (end > p && isBlank(end[-1])) --end;
  return std::string(p, end);
}
