// The typed entry tables that describe what the fluid-file converter wants
// from each section of a REFPROP fluid file: where a value goes, what kind it
// is, which line comment names it and under which JSON key it is written.
// The same table is filled by readCoefficients and written by
// outputContentInJSONFormat.
#pragma once

#include <climits>
#include <cstddef>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "foundation/rapidjson_checked.h"

namespace Korvella::Refprop {

enum FLD_DataEntryType : int {
  FLD_Text = 0,
  FLD_Code = 1,
  FLD_Integer = 2,
  FLD_Double = 3,
  FLD_TrailingInteger = 4,
  FLD_TrailingDouble = 5,
  FLD_ConditionalDouble = 6,
  FLD_Table = 7,
};

enum CoefficientType : int { CoefficientInteger = 0, CoefficientReal = 1 };

struct FLDEntryPointer {
  FLDEntryPointer(void* data, FLD_DataEntryType type, const char* tag, const char* key, bool read,
                  size_t textCapacity = 0);

  // A text buffer (of textCapacity bytes with its terminator) for the text
  // types, a double for the numeric ones, the first double of a table's block.
  void* data;
  size_t textCapacity;
  FLDEntryPointer* rowCount = nullptr;
  FLDEntryPointer* parent = nullptr;
  std::vector<std::string> columnNames;
  std::vector<int> columnTypes;
  FLD_DataEntryType type;
  int rows = -1;
  int arrayBase = 1;
  bool read;
  char tag[20];
  char key[135];

  double value() const { return data ? *static_cast<const double*>(data) : 0.0; }
};

// Entries link to each other by address, so a table grows without moving them.
using FLDEntryTable = std::deque<FLDEntryPointer>;
using FLDLines = std::list<std::string>;

// A part's value buffer: entries without an address of their own and all
// tables take their storage from it in reading order.
struct FLDValueBlock {
  double* values;
  size_t capacity;
  size_t offset = 0;
};

// The common header of a model section: ModelName, LiteratureReference,
// BaseModel (only with withBaseModel), PrecisionComment, the four limits and
// a keyless "!Pointer" code. The empty form points nowhere except BaseModel
// at baseModelText.
void FillVectorWithEmptyModelCommonProps(FLDEntryTable& table, bool withBaseModel,
                                         const char* baseModelText);

struct PropertyModelInfo;
// The same pointing at the fields of a model block; BaseModel at
// baseModelText when given, else at the block's code.
void FillVectorWithModelCommonProps(FLDEntryTable& table, PropertyModelInfo& model,
                                    bool withBaseModel, const char* baseModelText);

// Fills the table's entries from the lines at it, advancing it over the lines
// used and the block's offset over the slots taken. False (reason in why)
// when a value is not finite, a table has more than 127 rows or the block
// has no room left: the whole conversion is then refused.
bool readCoefficients(FLDEntryTable& table, FLDLines::iterator& it, FLDLines::iterator end,
                      FLDValueBlock& block, std::string* why);
// Reads one table entry's rows; the number of doubles stored, or -1 (reason
// in why) for the refusals of readCoefficients.
int Table_Read(FLDEntryPointer& entry, FLDLines::iterator& it, FLDLines::iterator end,
               FLDValueBlock& block, std::string* why);

// Drops a trailing carriage return and leading blanks and tabs (a line of
// only blanks and tabs stays as it is); the resulting length.
size_t trimLine(std::string& line);
std::string iso_8859_1_to_utf8(const std::string& text);

// Writes every keyed entry of the table but the last n as members of the
// object the writer has open; tables of one parent as one set of columns.
bool outputContentInJSONFormat(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer,
                               const FLDEntryTable& table, size_t n);

// The block-header split of a line: the value before the first '!' past the
// first character (all of a line that begins with '!'), its trailing blanks
// and tabs removed, and the comment from that '!' on.
void splitValueAndComment(const std::string& line, bool commentFromFirstCharacter,
                          std::string& value, std::string& comment);
bool startsWithIgnoringCase(const std::string& text, const char* prefix);

// A number read from a file as an integer, saturated at the int range (NaN
// gives INT_MIN): a file's count can be any double, a plain cast of a huge
// one is undefined.
inline int truncatedInt(double x) {
  if (!(x > INT_MIN)) return INT_MIN;
  if (!(x < INT_MAX)) return INT_MAX;
  return static_cast<int>(x);
}

}  // namespace Korvella::Refprop
