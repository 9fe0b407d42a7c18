// Filling and writing the fluid-file entry tables.
#include "vlefluid/external/refprop_fld_entries.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "vlefluid/external/refprop_fld_parser.h"

namespace Korvella::Refprop {

namespace {

// The library keeps a table's row count in a signed 8-bit field.
constexpr int kMaxTableRows = 127;

// Text too long for the field is cut and still terminated; a null text gives an empty field.
void copyBounded(char* field, size_t capacity, const char* text) {
  if (capacity == 0) return;
  std::snprintf(field, capacity, "%s", text ? text : "");
}

// These types take one word of a line each, so several of them can be filled from the same line.
bool isNumericType(FLD_DataEntryType type) {
  return type == FLD_Integer || type == FLD_Double || type == FLD_TrailingInteger ||
         type == FLD_TrailingDouble || type == FLD_ConditionalDouble;
}

struct PreparedLine {
  std::string value;
  std::string comment;
};

// Splits a line at its first '!', which stays with the comment: "300.0  !Tmax" gives the value
// "300.0" and the comment "!Tmax". Leading blanks are not removed.
PreparedLine prepare(const std::string& line) {
  PreparedLine out;
  const size_t bang = line.find('!');
  out.value = line.substr(0, bang);
  if (bang != std::string::npos) out.comment = line.substr(bang);
  while (!out.value.empty() && (out.value.back() == ' ' || out.value.back() == '\t'))
    out.value.pop_back();
  // A backslash and a blank stand for a line break.
  std::string value;
  value.reserve(out.value.size());
  for (size_t i = 0; i < out.value.size(); ++i) {
    // Both characters are replaced by one line break. Trailing blanks are already gone, so a
    // backslash at the very end has no blank after it and stays.
    const bool lineBreak = out.value[i] == '\\' && i + 1 < out.value.size() && out.value[i + 1] == ' ';
    value.push_back(lineBreak ? '\n' : out.value[i]);
    if (lineBreak) ++i;
  }
  out.value = std::move(value);
  return out;
}

// Splits at blanks only; a tab remains part of its word.
std::vector<std::string> words(const std::string& value) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && value[at] == ' ') ++at;
    const size_t start = at;
    while (at < value.size() && value[at] != ' ') ++at;
    if (at > start) out.push_back(value.substr(start, at - start));
  }
  return out;
}

enum class Number { ok, none, notFinite };

// A word as a double, Fortran exponents (d, D) read as e, independent of the
// host's locale; a word that is no number leaves x unchanged.
Number readNumber(std::string word, double& x) {
  // std::from_chars knows only e as exponent: "1.5D+02" becomes "1.5e+02" and gives 150.
  const size_t d = word.find('d');
  if (d != std::string::npos) word[d] = 'e';
  const size_t D = word.find('D');
  if (D != std::string::npos) word[D] = 'e';
  const char* first = word.c_str();
  const char* last = first + word.size();
  if (first != last && *first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // Only the beginning has to be a number: "12abc" reads as 12.
  if (end == first) return Number::none;
  if (error == std::errc::result_out_of_range) return Number::notFinite;
  if (error != std::errc()) return Number::none;
  // The words "inf" and "nan" convert without an error and are caught here.
  if (!std::isfinite(value)) return Number::notFinite;
  x = value;
  return Number::ok;
}

bool fail(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

// The slot for an entry without storage of its own.
double* takeSlot(FLDValueBlock& block, std::string* why) {
  // Hands out the next free double of the block. The entry keeps this pointer, so the block's
  // storage must stay in place as long as the table is used.
  if (block.offset >= block.capacity) {
    fail(why, "more values than the part's buffer of " + std::to_string(block.capacity) + " holds");
    return nullptr;
  }
  return block.values + block.offset++;
}

// Tells which entries the next line must not fill: unread ones, trailing numbers the finished line
// left out, and conditional numbers whose parent value is 0.
bool passedOverAfterALine(const FLDEntryPointer& e) {
  return !e.read || e.type == FLD_TrailingInteger || e.type == FLD_TrailingDouble ||
         (e.type == FLD_ConditionalDouble && e.parent && e.parent->value() == 0);
}

}  // namespace

// Tag and key are copied into the entry, but data is only pointed to and must outlive it.
FLDEntryPointer::FLDEntryPointer(void* data_, FLD_DataEntryType type_, const char* tag_,
                                 const char* key_, bool read_, size_t textCapacity_)
    : data(data_), textCapacity(textCapacity_), type(type_), read(read_) {
  copyBounded(tag, sizeof tag, tag_);
  copyBounded(key, sizeof key, key_);
}

// An empty prefix matches every text.
bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Without commentFromFirstCharacter the search starts at the second character, so "!abc" stays
// whole as the value; with it, the value is empty and "!abc" is the comment.
void splitValueAndComment(const std::string& line, bool commentFromFirstCharacter,
                          std::string& value, std::string& comment) {
  const size_t bang = line.find('!', commentFromFirstCharacter ? 0 : 1);
  value = line.substr(0, bang);
  comment = bang == std::string::npos ? std::string() : line.substr(bang);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
}

// Builds the same sequence as FillVectorWithModelCommonProps for a model whose values are not
// kept. The entries still have to be there, because readCoefficients assigns lines by their order.
// Texts without storage are read and dropped, while numbers take a slot of the value block.
void FillVectorWithEmptyModelCommonProps(FLDEntryTable& table, bool withBaseModel,
                                         const char* baseModelText) {
  table.emplace_back(nullptr, FLD_Text, "", "ModelName", true);
  table.emplace_back(nullptr, FLD_Text, "", "LiteratureReference", true);
  if (withBaseModel)
    table.emplace_back(const_cast<char*>(baseModelText), FLD_Text, "", "BaseModel", true,
                       baseModelText ? std::strlen(baseModelText) + 1 : 0);
  table.emplace_back(nullptr, FLD_Text, "", "PrecisionComment", true);
  for (const char* key : {"TemperatureMin", "TemperatureMax", "PressureMax", "DensityMax"})
    table.emplace_back(nullptr, FLD_Double, "", key, true);
  // The tag ties this entry to a line whose comment starts with "!Pointer"; on other lines the
  // reader moves past it. The empty key keeps it out of the JSON output.
  table.emplace_back(nullptr, FLD_Code, "!Pointer", "", true);
}

// The entries point straight into m, so reading the table fills the model. m must stay in place
// while the table is in use, and the order of the entries must follow the lines of the file.
void FillVectorWithModelCommonProps(FLDEntryTable& table, PropertyModelInfo& m, bool withBaseModel,
                                    const char* baseModelText) {
  table.emplace_back(m.modelName, FLD_Text, "", "ModelName", true, sizeof m.modelName);
  table.emplace_back(m.literatureReference, FLD_Text, "", "LiteratureReference", true,
                     sizeof m.literatureReference);
  if (withBaseModel) {
    if (baseModelText)
      table.emplace_back(const_cast<char*>(baseModelText), FLD_Text, "", "BaseModel", true,
                         std::strlen(baseModelText) + 1);
    else
      table.emplace_back(m.modelCode, FLD_Text, "", "BaseModel", true, sizeof m.modelCode);
  }
  table.emplace_back(m.precisionComment, FLD_Text, "", "PrecisionComment", true,
                     sizeof m.precisionComment);
  table.emplace_back(&m.temperatureMin, FLD_Double, "", "TemperatureMin", true);
  table.emplace_back(&m.temperatureMax, FLD_Double, "", "TemperatureMax", true);
  table.emplace_back(&m.pressureMax, FLD_Double, "", "PressureMax", true);
  table.emplace_back(&m.densityMax, FLD_Double, "", "DensityMax", true);
  table.emplace_back(m.pointerCode, FLD_Code, "!Pointer", "", true, sizeof m.pointerCode);
}

// Reads the rows of one table into the free part of the block and returns the number of values
// stored, or -1 with a reason. The offset of the block is left alone: readCoefficients advances it
// by the result. Afterwards the iterator stands behind the last row read.
int Table_Read(FLDEntryPointer& entry, FLDLines::iterator& it, FLDLines::iterator end,
               FLDValueBlock& block, std::string* why) {
  long count = entry.rows;
  // A row count of -1 means that an earlier entry of the file holds it; without such an entry the
  // table is empty.
  if (entry.rows == -1 && entry.rowCount) {
    // A file's row count is checked before it becomes an integer: a huge or
    // non-numeric count would not fit one.
    const double rows = std::fabs(entry.rowCount->value());
    // Written as a negation so that a NaN is refused as well. The sign was dropped above: a count
    // of -8 means 8 rows.
    if (!(rows <= kMaxTableRows)) {
      fail(why, "a table row count of " + std::to_string(rows) + " (at most " + std::to_string(kMaxTableRows) + ")");
      return -1;
    }
    count = static_cast<long>(rows);
  } else if (entry.rows == -1) {
    count = 0;
  }
  if (count > kMaxTableRows) {
    fail(why, "a table of " + std::to_string(count) + " rows (at most " +
                  std::to_string(kMaxTableRows) + ")");
    return -1;
  }
  const size_t columns = entry.columnNames.size();
  // Comparing with the remaining space avoids adding to the offset; it relies on the offset never
  // exceeding the capacity.
  if (static_cast<size_t>(count) * columns > block.capacity - block.offset) {
    fail(why, "a table of " + std::to_string(count) + " rows of " + std::to_string(columns) +
                  " values exceeds the part's buffer");
    return -1;
  }
  double* values = block.values + block.offset;
  entry.data = values;
  // The resolved count replaces -1, since the JSON output reads it from here.
  entry.rows = static_cast<int>(count);
  // An empty table consumes no line.
  if (count == 0) return 0;
  long row = 0;
  for (; it != end && row < count; ++it) {
    const PreparedLine line = prepare(*it);
    // Blank lines and pure comments do not count as rows.
    if (line.value.empty()) continue;
    const std::vector<std::string> w = words(line.value);
    for (size_t k = 0; k < w.size() && k < columns; ++k) {
      // Values lie row by row: with 4 columns, word 1 of row 2 goes to index 2 * 4 + 1 = 9.
      // Surplus words are ignored, and a word that is no number leaves its place unchanged.
      if (readNumber(w[k], values[row * columns + k]) == Number::notFinite) {
        fail(why, "a value that is not finite: " + w[k]);
        return -1;
      }
    }
    ++row;
  }
  return static_cast<int>(columns * row);
}

// Walks the lines and the entries side by side, both only forwards. An entry without a tag takes
// the next line with a value; a tagged one waits for a line whose comment starts with its tag.
// Unused lines or unfilled entries are no error; false comes from a bad table, a full block or a
// value that is not finite.
bool readCoefficients(FLDEntryTable& table, FLDLines::iterator& it, FLDLines::iterator end,
                      FLDValueBlock& block, std::string* why) {
  const size_t n = table.size();
  size_t i = 0;
  while (it != end && i < n) {
    while (i < n && !table[i].read) ++i;
    if (i >= n) break;
    const PreparedLine line = prepare(*it);
    if (line.value.empty() || line.comment.find("!Version") != std::string::npos) {
      ++it;
      continue;
    }
    // Looks ahead for the first entry that accepts this line. i moves only once the line is really
    // used, so a skipped line does not cost any entries.
    size_t target = i;
    while (target < n && (!table[target].read ||
                          (table[target].tag[0] && !startsWithIgnoringCase(line.comment, table[target].tag))))
      ++target;
    // No remaining entry wants this line. It stays unread, and the caller finds the iterator on
    // it.
    if (target >= n) break;
    // This line has no entry in the table. If its value contains "BIG", the line after it belongs
    // to it and is skipped too.
    if (line.comment.find("!Large molecule identifier") != std::string::npos) {
      ++it;
      if (line.value.find("BIG") != std::string::npos && it != end) ++it;
      continue;
    }
    i = target;
    FLDEntryPointer& e = table[i];
    if (e.type == FLD_Text || e.type == FLD_Code) {
      if (e.data) copyBounded(static_cast<char*>(e.data), e.textCapacity, line.value.c_str());
      ++i;
      ++it;
    } else if (e.type == FLD_Table) {
      const int stored = Table_Read(e, it, end, block, why);
      if (stored < 0) return false;
      // Reserves the values just stored, so that later slots and tables do not overwrite them.
      block.offset += static_cast<size_t>(stored);
      ++i;
    } else if (isNumericType(e.type)) {
      // One line can serve several entries: "0.5 2 1" fills three numeric entries in a row. Words
      // left over when a text or table entry comes next are dropped.
      for (const std::string& word : words(line.value)) {
        if (i >= n || !isNumericType(table[i].type)) break;
        FLDEntryPointer& current = table[i];
        // Entries with storage of their own are written directly and use no slot.
        if (!current.data) {
          current.data = takeSlot(block, why);
          if (!current.data) return false;
        }
        if (readNumber(word, *static_cast<double*>(current.data)) == Number::notFinite)
          return fail(why, "a value that is not finite: " + word);
        // The entry counts as served even if the word was no number; its value then stays as it
        // was.
        ++i;
        while (i < n && !table[i].read) ++i;
      }
      ++it;
      while (i < n && passedOverAfterALine(table[i])) ++i;
    } else {
      ++i;
      ++it;
    }
  }
  return true;
}

// Removes a carriage return and leading blanks, and returns the new length. A line of blanks only
// keeps them, so its length is not 0.
size_t trimLine(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const size_t first = line.find_first_not_of(" \t");
  if (first != std::string::npos && first > 0) line.erase(0, first);
  return line.size();
}

std::string iso_8859_1_to_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The unsigned type matters: as negative values, the upper characters would pass the test for
  // ASCII.
  for (unsigned char b : text) {
    if (b < 128) {
      out.push_back(static_cast<char>(b));
    } else {
      // Characters from 128 on become two bytes: 0xE9 gives 0xC0 + 3 = 0xC3 and 0x80 + 0x29 =
      // 0xA9.
      out.push_back(static_cast<char>(0xC0 + (b >> 6)));
      out.push_back(static_cast<char>(0x80 + (b & 0x3F)));
    }
  }
  return out;
}

namespace {

// One pass over the text: a backslash gains an "n"; a pair of blanks becomes
// one, and the character after a merged pair is copied as it is (it never
// starts a pair of its own); leading blanks go.
std::string normalisedText(const char* data) {
  // An entry without storage yields an empty text.
  const std::string_view in = data ? data : "";
  std::string text;
  text.reserve(in.size() + 8);
  for (char c : in) {
    text.push_back(c);
    if (c == '\\') text.push_back('n');
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // Because the character after a pair is copied unseen, longer runs shrink by one only: two
    // blanks become one, three become two and four become three.
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
      ++i;
      if (i + 1 < text.size()) out.push_back(text[++i]);
    }
  }
  const size_t first = out.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : out.substr(first);
}

// Writes tables with the same parent as if they were one, column by column, with the rows of the
// members one after another. The names and types come from the first member, so the list must not
// be empty.
void writeGroup(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer,
                const std::vector<const FLDEntryPointer*>& members) {
  const FLDEntryPointer& first = *members.front();
  const int base = first.parent ? first.parent->arrayBase : 1;
  for (size_t c = 0; c < first.columnNames.size(); ++c) {
    // A column without a stated type is written as a real number.
    const bool real = first.columnTypes.size() <= c || first.columnTypes[c] != CoefficientInteger;
    const std::string& name = first.columnNames[c];
    long total = 0;
    for (const FLDEntryPointer* m : members) total += m->rows > 0 ? m->rows : 0;
    auto values = [&](auto&& emit) {
      for (const FLDEntryPointer* m : members) {
        const size_t columns = m->columnNames.size();
        // Members without rows, data or this column contribute nothing.
        if (m->rows <= 0 || !m->data || columns <= c) continue;
        const double* block = static_cast<const double*>(m->data);
        for (int r = 0; r < m->rows; ++r) emit(block[static_cast<size_t>(r) * columns + c]);
      }
    };
    auto number = [&](double x) {
      if (real)
        writer.Double(x);
      else
        writer.Int(truncatedInt(x));
    };
    if (total == 0) {
      writer.Key(name.c_str());
      writer.StartArray();
      writer.EndArray();
    } else if (base >= 0) {
      writer.Key(name.c_str());
      writer.StartArray();
      // Zeros pad the array up to its base: with base 3 the values 5 and 7 become [0, 0, 5, 7].
      // Bases 0 and 1 add none.
      for (int k = 0; k < base - 1; ++k) writer.Double(0.0);
      values(number);
      writer.EndArray();
    } else {
      // A negative base means no array: each value is written as a number under the column's name.
      values([&](double x) {
        writer.Key(name.c_str());
        number(x);
      });
    }
  }
}

}  // namespace

// Writes keys and values only, so the caller must have opened the JSON object. The last n entries
// of the table are left out, and with n beyond its size nothing is written.
bool outputContentInJSONFormat(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer,
                               const FLDEntryTable& table, size_t n) {
  const size_t used = table.size() > n ? table.size() - n : 0;
  // One group per parent entry (a null parent is one group as well).
  std::map<const FLDEntryPointer*, std::vector<const FLDEntryPointer*>> groups;
  std::map<const FLDEntryPointer*, bool> written;
  auto groupKey = [](const FLDEntryPointer& e) { return e.parent; };
  // The groups are collected first, because the first table of a group writes the rows of the
  // later ones too.
  for (size_t k = 0; k < used; ++k) {
    const FLDEntryPointer& e = table[k];
    if (e.key[0] && e.type == FLD_Table) {
      const FLDEntryPointer* g = groupKey(e);
      groups[g].push_back(&e);
      written[g] = false;
    }
  }
  for (size_t k = 0; k < used; ++k) {
    const FLDEntryPointer& e = table[k];
    // Relies on the order of the enumeration: types after FLD_Table are not written.
    if (!e.key[0] || e.type > FLD_Table) continue;
    switch (e.type) {
      case FLD_Text:
      case FLD_Code: {
        const std::string text = iso_8859_1_to_utf8(normalisedText(static_cast<const char*>(e.data)));
        writer.Key(e.key);
        writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        break;
      }
      case FLD_Integer:
      case FLD_TrailingInteger:
        writer.Key(e.key);
        // -1 stands for no value and is also written for an entry without storage.
        writer.Int(e.data && e.value() != -1 ? truncatedInt(e.value()) : -1);
        break;
      case FLD_Double:
      case FLD_TrailingDouble:
      case FLD_ConditionalDouble:
        writer.Key(e.key);
        writer.Double(e.data && e.value() != -1 ? e.value() : -1.0);
        break;
      case FLD_Table: {
        const FLDEntryPointer* g = groupKey(e);
        // The group appears at the position of its first table; its other tables are passed over.
        if (written[g]) break;
        written[g] = true;
        writeGroup(writer, groups[g]);
        break;
      }
    }
  }
  return true;
}

}  // namespace Korvella::Refprop
