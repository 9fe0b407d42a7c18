// Reader of configuration text made of "name = value" lines: plain and
// numbered keys (rho1, rho2, ...), ";" comments, text values and values that
// are arithmetic formulas. User-defined liquid files are written this way.
//
// Text handed to the caller (SetString, GetActualComment, GetActualString) is
// allocated with malloc; the caller releases it with free.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/formula_parser.h"

class CBuilderStructure {
 public:
  // Longest line a value is read from, and longest value kept.
  static constexpr size_t maximumLineLength = 4000;
  static constexpr size_t maximumValueLength = 3999;
  static constexpr size_t maximumCommentLength = 511;

  // A reader without text; Initialize gives it one.
  explicit CBuilderStructure(const CallbackFunctions* context);
  // Reads the whole file. A missing path or a file that cannot be read leaves
  // the reader without text, so every lookup misses; nothing is reported.
  CBuilderStructure(const char* path, const CallbackFunctions* context);
  ~CBuilderStructure();
  CBuilderStructure(const CBuilderStructure&) = delete;
  CBuilderStructure& operator=(const CBuilderStructure&) = delete;

  void Initialize(const char* text);

  // Lookups. Every one returns 1 when it stored a value read from the text,
  // else 0. A missing key leaves text outputs unchanged and sets numeric
  // outputs to 0 (or the default) together with the error flag.
  int SetString(const char* name, char*& value);
  int SetString(const char* name, int index, char*& value);
  int SetString(const char* name, char* const& buffer, size_t size);
  // Formula values. A value that does not evaluate (syntax, a reference,
  // division by zero, overflow, NaN, no text) is reported, the key is marked as
  // having no value, and this and every later request of it report
  // "No Value for <name>", store 0 and set the error flag.
  int SetFloat(const char* name, double& value);
  int SetFloat(const char* name, int index, double& value);
  int SetInteger(const char* name, int& value);
  int SetInteger(const char* name, int index, int& value);
  // A plain number, no formula.
  int SetDouble(const char* name, double& value, double defaultValue);
  int SetDouble(const char* name, int index, double& value);
  // values[1..count] from name1..name<count> (values[0] unused), count read from
  // countKey; keys that are missing take defaultValue. Returns the count read.
  int SetFloatList(const char* name, double*& values, double defaultValue, const char* countKey);

  // List and table forms that have no file syntax: they release and clear
  // their outputs (lists) or only clear them.
  void SetFloatList(const char* name, double*& values, int& count);
  void SetIntegerList(const char* name, int*& values, int& count);
  void SetTable(const char* name, double**& table, int& rows, int& columns, char**& header);
  void SetStringList(const char* name, char**& values, int& count);
  void SetStringList(const char* name, std::list<std::string>* values);
  void SetTable(const char* name, char***& table, int& rows, int& columns, char**& header);

  // Sections "[name]".
  int SetPathDevice(const char* name);
  void GatherPathDevices(std::list<std::string>* names) const;
  int CheckPath(const char* name) const;

  int CheckString(const char* name);
  int CheckString(const char* name, int index);

  void GetFlagLink(short& flag) const { flag = linkFlag_; }
  void GetActualComment(char*& comment) const;
  void GetActualString(char*& value) const;
  int GetErrorFlag() const { return errorFlag_; }
  void ClearErrorFlag() { errorFlag_ = 0; }

  // Cursor helpers over a NUL-terminated text.
  static const char* SkipComment(const char* p);
  static bool IsComment(const char* lineStart, const char* p);
  static const char* SkipSpace(const char* p);
  static const char* SkipSpaceComment(const char* p);
  static std::string SetLineComment(const char* p);

 private:
  enum class Lookup { found, missing, refused };
  struct Match {
    const char* lineStart = nullptr;
    const char* value = nullptr;
  };
  enum class Outcome { value, missing, link, noValue };

  bool findKey(const char* key, Match& match);
  Lookup readValue(const char* key, std::string& value);
  Outcome evaluate(const char* key, const char* functionName, bool integer, double& result);
  int storeFloat(const char* key, const char* displayName, const char* functionName,
                 double& value);
  int storeInteger(const char* key, const char* displayName, const char* functionName, int& value);
  void setText(std::string text);
  bool hasNoValue(const std::string& key) const;

  int errorFlag_ = 0;
  CallbackFunctions* context_ = nullptr;
  std::unique_ptr<CParser> parser_;
  size_t sectionStart_ = 0;
  size_t sectionLength_ = 0;
  const char* pathDeviceName_ = nullptr;
  bool hasComment_ = false;
  std::string lastComment_;
  bool hasValue_ = false;
  std::string lastValue_;
  short linkFlag_ = 0;
  bool hasText_ = false;
  std::string text_;
  // Keys whose value failed to evaluate once; later requests do not retry.
  std::vector<std::string> noValueKeys_;
};
