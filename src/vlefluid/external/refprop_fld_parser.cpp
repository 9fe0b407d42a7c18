// Reading a REFPROP fluid file: the header into the information record, the
// model blocks and their selection, and the sections converted into a
// Helmholtz coefficient file.
#include "vlefluid/external/refprop_fld_parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "foundation/message.h"
#include "vlefluid/external/refprop_fld_entries.h"

namespace Korvella::Refprop {

namespace {

// These two names are the function labels in the messages. The first goes with fatal messages,
// which end the parse in readBlockHeader, the second with error messages.
constexpr const char* kFatalFunction = "RefpropFLDParser::parseFLD";
constexpr const char* kErrorFunction = "parseFLD";
// Number of doubles in each part's value buffer. readPart passes it as the block's capacity, so a
// buffer handed to readPart must be at least this long, and a section that needs more is refused.
constexpr size_t kPartValues = 1000;
constexpr const char* kContactDevelopers = "\nPlease contact the developers of this library.";

// The equation codes that convert accepts for the coefficient file. An equation with another code
// can still be selected and described in the information record, but it gets no EOS member.
const char* const kHelmholtzCodes[] = {"FEQ", "FES", "FEK", "FE1", "FE2", "FE3", "FE4"};

bool isHelmholtzCode(const std::string& code) {
  return std::any_of(std::begin(kHelmholtzCodes), std::end(kHelmholtzCodes),
                     [&](const char* c) { return code == c; });
}

// Returns null for a code it does not know. select then reports the code as an error and leaves
// the model type of the record as it was.
const char* describeEquation(const std::string& code) {
  if (isHelmholtzCode(code)) return "Helmholtz free energy model (fundamental equation of state)";
  if (code == "PRT") return "Translated Peng-Robinson equation (cubic equation of state)";
  if (code == "BWR") return "Modified Benedict-Webb-Rubin equation of state";
  if (code == "ECS") return "Extended corresponding states model";
  return nullptr;
}

// A substring test, in which an empty part is found in every text. select relies on this for EOS,
// TCX and ETA: with no selection given, each block of that kind matches.
bool contains(const char* text, const std::string& part) { return std::strstr(text, part.c_str()); }

// Texts longer than their field are cut to it.
void copyBounded(char* field, size_t capacity, const char* text) {
  // The search for the end stops one byte short of the capacity, which keeps room for the
  // terminator: a text of 300 characters in a field of 255 keeps its first 254. The capacity must
  // be at least 1.
  const size_t n = strnlen(text, capacity - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}
// Takes the capacity from the array type, so it cannot disagree with the field. A plain pointer
// does not bind here; such fields go through copyBounded with an explicit size.
template <size_t N>
void copyField(char (&field)[N], const std::string& text) {
  copyBounded(field, N, text.c_str());
}

// The reason a conversion stopped: a check failed (no JSON, the record is
// not completed) or a fatal message ended the parse.
enum class Outcome { ok, refused, aborted };

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Parses one file in a fixed order: header, split into blocks, block headers, selection, optional
// conversion to JSON, then the unit changes of the record. The steps share the header table, the
// blocks and pointers into the model list. The table holds raw addresses of this object's members
// and of the record, so a parser must not be copied or moved once the header is read, and the
// record must outlive it.
class Parser {
 public:
  // Without a fluid name the file name less its last four characters is used, so "R134A.FLD" gives
  // "R134A"; a file name shorter than four characters gives an empty name. Blanks are removed in
  // either case. The file name, selection and record are kept by reference and must outlive the
  // parser.
  Parser(const std::string& fileName, const std::map<std::string, std::string>& selection,
         VLEFluidInfoStruct& info, const std::string& fluidName, CallbackFunctions* context)
      : fileName_(fileName), selection_(selection), info_(info), context_(context) {
    std::string name = fluidName.empty() && fileName.size() >= 4
                           ? fileName.substr(0, fileName.size() - 4)
                           : (fluidName.empty() ? std::string() : fluidName);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    copyField(fluidNameText_, name);
    copyField(refpropNameText_, fileName);
    upperFluidName_ = name;
    for (char& c : upperFluidName_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }

  void run(std::istream& in, std::string* jsonOut);

 private:
  bool readHeader(std::istream& in);
  void readBlocks(std::istream& in);
  bool readBlockHeader(size_t index);
  void select();
  bool convert(std::string& json);
  void completeRecord();

  // Two results come back here. An outcome other than ok ends the whole conversion, while ok with
  // unsupported set makes convert drop just this equation and go on with the next one.
  Outcome idealPart(Writer& w, const PropertyModelInfo& eos, bool& unsupported);
  Outcome realAndCriticalParts(Writer& w, PropertyModelInfo& eos, bool& unsupported);
  Outcome ancillary(Writer& w, const char* key, PropertyModelInfo* block);
  Outcome transport(Writer& w);
  Outcome readPart(FLDEntryTable& own, PropertyModelInfo& block, FLDLines::iterator& it,
                   FLDLines::iterator& end, double* values);
  FLDLines::iterator bodyOf(const PropertyModelInfo& block, FLDLines::iterator& end);
  std::string selected(const char* kind) const {
    const auto found = selection_.find(kind);
    return found == selection_.end() ? std::string() : found->second;
  }
  // Reports the reason and hands back the refused outcome, so that a caller can report and leave
  // in one return statement.
  Outcome refuse(const std::string& why) {
    KORVELLA_ERROR(context_, kErrorFunction, -2, "%s: %s\n", fileName_.c_str(), why.c_str());
    return Outcome::refused;
  }

  const std::string& fileName_;
  const std::map<std::string, std::string>& selection_;
  VLEFluidInfoStruct& info_;
  CallbackFunctions* context_;
  char fluidNameText_[255];
  char refpropNameText_[255];
  std::string upperFluidName_;
  // Storage for the one row of reference state values. The header table points at it, so the
  // values are still there when convert writes the header.
  double reference_[4] = {0, 0, 0, 0};
  FLDEntryTable header_;
  // The kept lines of each block after the header. The block member of a PropertyModelInfo is an
  // index into this vector, so blocks must not be removed or reordered after their headers are
  // read.
  std::vector<FLDLines> blocks_;
  // A deque, because the maps and pointers below hold addresses of its elements, and appending to
  // a deque does not move the elements already there.
  std::deque<PropertyModelInfo> models_;

  // Models by their code. Where two blocks of a kind share a code, the later one replaces the
  // earlier. The sorted order of the keys is also the order of the EOS members in the JSON and of
  // the code lists in the record.
  std::map<std::string, PropertyModelInfo*> equations_, conductivities_, viscosities_, idealParts_;
  // The selected block of each kind, null when the file has none that matches. The conversion
  // leaves out the part of a null ancillary or transport model.
  PropertyModelInfo* eos_ = nullptr;
  PropertyModelInfo* tcx_ = nullptr;
  PropertyModelInfo* eta_ = nullptr;
  PropertyModelInfo* ecs_ = nullptr;
  PropertyModelInfo* tk3_ = nullptr;
  PropertyModelInfo* dl_ = nullptr;
  PropertyModelInfo* dv_ = nullptr;
  PropertyModelInfo* stn_ = nullptr;
  PropertyModelInfo* mlt_ = nullptr;
  PropertyModelInfo* sbl_ = nullptr;
  PropertyModelInfo* ps_ = nullptr;
  PropertyModelInfo* pl_ = nullptr;
};

// Builds the header table, then fills it from the lines up to the first empty one. The order of
// the entries matters twice: it is the reading order, and it is the order of the members when
// convert writes the same table.
bool Parser::readHeader(std::istream& in) {
  VLEFluidInfoStruct& r = info_;
  auto text = [&](char* field, size_t capacity, const char* tag, const char* key, bool read = true) {
    header_.emplace_back(field, FLD_Text, tag, key, read, capacity);
  };
  auto number = [&](double* field, const char* tag, const char* key) {
    header_.emplace_back(field, FLD_Double, tag, key, true);
  };
  // The two names are not read from the file. The constructor has set them already, and they stand
  // in the table so that they are written first.
  text(fluidNameText_, sizeof fluidNameText_, "", "fluidName", false);
  text(refpropNameText_, sizeof refpropNameText_, "", "RefpropName", false);
  text(r.mediumName, sizeof r.mediumName, "", "ShortName");
  text(r.casNumber, sizeof r.casNumber, "", "CASnumber");
  text(r.fullName, sizeof r.fullName, "", "Fullname");
  text(r.chemicalFormula, sizeof r.chemicalFormula, "", "ChemicalFormula");
  text(r.synonyms, sizeof r.synonyms, "", "Synonym");
  const char* constants[] = {"MolarMass",           "TripleTemperature",    "NormalBoilingPoint",
                             "CriticalTemperatureCalc", "CriticalPressureCalc", "CriticalDensityCalc",
                             "AcentricFactor",      "DipoleMoment"};
  // The index of a constant is fixed by this list and used elsewhere by number: 0 is the molar
  // mass, 4 the critical pressure and 5 the critical density in select and completeRecord.
  // Reordering the names would change the wrong values there.
  for (int i = 0; i < 8; ++i) number(&r.fluidConstants[i], "", constants[i]);
  header_.emplace_back(r.referenceStateText, FLD_Code, "", "DefaultReferenceState", true,
                       sizeof r.referenceStateText);
  // A table with a fixed single row and no count entry. It is its own parent, as no other entry
  // introduces it.
  FLDEntryPointer& reference = header_.emplace_back(reference_, FLD_Table, "!Tref", "Dummy", true);
  reference.columnNames = {"T_reference", "p_reference", "h_reference", "s_reference"};
  reference.rows = 1;
  reference.arrayBase = -1;
  reference.parent = &reference;
  text(r.unNumber, sizeof r.unNumber, "!UN", "UNNumber");
  text(r.family, sizeof r.family, "!Fa", "Family");
  number(&r.environmentalData[0], "!He", "HeatingValue");
  number(&r.environmentalData[1], "!GW", "GWP");
  number(&r.environmentalData[2], "!OD", "ODP");
  number(&r.environmentalData[3], "!RC", "RCL");
  text(r.safetyGroup, sizeof r.safetyGroup, "!Sa", "SafetyGroup");

  FLDLines lines;
  std::string line;
  while (std::getline(in, line)) {
    // The header ends at the first line that trims to nothing, and the stream is left there for
    // readBlocks. A line of blanks does not end it, because trimLine leaves such a line as it is.
    if (trimLine(line) == 0) break;
    lines.push_back(line);
  }
  // Room for exactly four doubles, one row of the four reference columns, in the same array the
  // table entry points at. The other header entries bring their own addresses.
  FLDValueBlock block{reference_, 4};
  auto it = lines.begin();
  std::string why;
  if (!readCoefficients(header_, it, lines.end(), block, &why)) {
    refuse(why);
    return false;
  }
  return true;
}

// Splits the rest of the stream into blocks. Empty lines, separator lines and most single
// characters end a block; explanatory lines are left out and bare markers are brought to one form,
// so that readBlockHeader can count them.
void Parser::readBlocks(std::istream& in) {
  static const std::string kPlaceholder = "?Nuv";
  FLDLines current;
  size_t commentLines = 0;
  bool lastKeptPlaceholder = false;
  auto endBlock = [&] {
    // The two counts are equal for an empty block and for one that holds just comment lines, and
    // neither is stored. Several separators in a row therefore produce no empty blocks.
    if (commentLines != current.size()) blocks_.push_back(std::move(current));
    // The list was moved from, so it is assigned afresh before lines are added again.
    current = FLDLines();
    commentLines = 0;
    lastKeptPlaceholder = false;
  };
  std::string line;
  while (std::getline(in, line)) {
    const size_t n = trimLine(line);
    if (n == 0) {
      endBlock();
      continue;
    }
    // A line of two or more equal characters is a separator, such as a row of dashes. A line of
    // several blanks also falls under this, since trimLine does not shorten it.
    if (n >= 2 && line.find_first_not_of(line[0]) == std::string::npos) {
      endBlock();
      continue;
    }
    // A lone '?' or '!' is kept as the placeholder, and a run of them as a single one.
    // readBlockHeader uses the placeholders as dividers between groups of text, so a repeated
    // marker must not start another group. Any other single character ends the block.
    if (n == 1) {
      if (line[0] != '?' && line[0] != '!') {
        endBlock();
        continue;
      }
      if (lastKeptPlaceholder) continue;
      current.push_back(kPlaceholder);
      lastKeptPlaceholder = true;
      continue;
    }
    // Nothing after the end mark is read. The call after the loop stores the block still open,
    // whether the loop ended here or at the end of the stream.
    if (line.compare(0, 4, "@END") == 0) break;
    if ((line[0] == '?' || line[0] == '!') && line[1] == '`') {
      if (line[0] == '!') ++commentLines;
      continue;
    }
    if (line[0] == '!') ++commentLines;
    current.push_back(line);
    lastKeptPlaceholder = false;
  }
  endBlock();
}

// Reads a block's header by position: slot 1 is the section tag, 2 the model name and code with
// the texts that follow, 3 to 6 the limits and 7 an optional pointer code. It also records where
// the header ends, for bodyOf. False is returned only after a fatal message, and run then stops.
bool Parser::readBlockHeader(size_t index) {
  const std::vector<std::string> lines(blocks_[index].begin(), blocks_[index].end());
  PropertyModelInfo& m = models_.emplace_back();
  std::memset(&m, 0, sizeof m);
  // The zeroing above leaves all texts empty. A limit of -1 means not given, and a header line
  // count of -1 makes bodyOf start at the first line when no header line was accepted.
  m.temperatureMin = m.temperatureMax = m.pressureMax = m.densityMax = -1;
  m.headerLineCount = -1;
  m.block = index;
  // Indexed by slot minus 3, so slot 3 is the lower temperature limit and slot 6 the density
  // limit.
  double* limits[4] = {&m.temperatureMin, &m.temperatureMax, &m.pressureMax, &m.densityMax};
  int slot = 1;
  size_t i = 0;
  while (i < lines.size() && slot <= 7) {
    std::string value, comment;
    splitValueAndComment(lines[i], false, value, comment);
    if (value.find("\\ ") != std::string::npos) {
      KORVELLA_FATAL(context_, kFatalFunction, -2,
                     "\nThe characters '\\ ' found in the following line (from %s):\n'%s'\nThis is "
                     "not allowed!%s\n",
                     fileName_.c_str(), lines[i].c_str(), kContactDevelopers);
      return false;
    }
    // The pointer line is optional. Without its comment this line already belongs to the body, so
    // the loop ends before counting it. The test must stand before the one for an empty value,
    // which would otherwise reject a body line that has none.
    if (slot == 7 && !startsWithIgnoringCase(comment, "!Pointer")) break;
    if (value.empty()) {
      KORVELLA_FATAL(context_, kFatalFunction, -2,
                     "\nAn unintended empty line found in the following file: %s\nThis is not "
                     "allowed!%s\n",
                     fileName_.c_str(), kContactDevelopers);
      return false;
    }
    if (slot == 1) {
      // Drops the leading mark of the tag, so "#EOS" becomes "EOS". The value cannot be empty
      // here, as that case has returned above.
      copyField(m.sectionTag, value.substr(1));
    } else if (slot == 2) {
      copyField(m.modelName, comment.empty() ? comment : comment.substr(1));
      // Only the first three characters count as the code, so the codes that other blocks and the
      // selection refer to are compared with at most three characters.
      copyField(m.modelCode, value.substr(0, 3));
      // headerLineCount holds the index of the last header line taken, not a number of lines. It
      // is set before each advance of i, and bodyOf depends on that.
      m.headerLineCount = static_cast<int>(i++);
      // Up to three optional lines are passed over, one for each marker and only in this order.
      for (const char* marker : {":TR", ":DO", ":WE"})
        if (i < lines.size() && lines[i].find(marker) != std::string::npos)
          m.headerLineCount = static_cast<int>(i++);
      // The placeholders number the groups of '?' lines: group 1 is the literature, group 2 the
      // precision comment, and text in other groups is passed over. The lines "?Nuv", "?A", "?B",
      // "?Nuv", "?C", "?Nuv" give the literature "A B" and the comment "C".
      int group = 0;
      bool endsWithPlaceholder = false;
      std::string literature, precision;
      while (i < lines.size() && lines[i][0] == '?') {
        endsWithPlaceholder = lines[i] == "?Nuv";
        if (endsWithPlaceholder) {
          ++group;
        } else {
          std::string& target = group == 1 ? literature : precision;
          if (group == 1 || group == 2) target += (target.empty() ? "" : " ") + lines[i].substr(1);
        }
        m.headerLineCount = static_cast<int>(i++);
      }
      copyField(m.literatureReference, literature);
      copyField(m.precisionComment, precision);
      // When the '?' lines did not end on a placeholder, the line after them is counted as part of
      // the header too. After a placeholder the next line is already the first limit.
      if (!endsWithPlaceholder && i < lines.size()) m.headerLineCount = static_cast<int>(i++);
      // i has been advanced past all text lines above, so the common step at the end of the loop
      // must be skipped.
      slot = 3;
      continue;
    } else if (slot <= 6) {
      double x = -1;
      // A value that is not a finite number leaves the limit at -1, and a zero is stored as -1 as
      // well, so both read as not given later on.
      if (std::sscanf(value.c_str(), "%lf", &x) == 1 && std::isfinite(x)) *limits[slot - 3] = x == 0 ? -1 : x;
    } else {
      copyField(m.pointerCode, value);
    }
    m.headerLineCount = static_cast<int>(i++);
    ++slot;
  }
  return true;
}

// Sorts the models by section tag, picks one per kind and copies the texts and ranges of the
// chosen ones into the record. The tags are tested as substrings, and the first branch that fits
// takes the block. Assignments overwrite, so the last matching block of a kind wins.
void Parser::select() {
  for (PropertyModelInfo& m : models_) {
    const std::string code = m.modelCode;
    const char* tag = m.sectionTag;
    if (contains(tag, "EOS")) {
      equations_[code] = &m;
      // A substring match: no selection matches each equation, which leaves the last one in the
      // file selected, and "FE" would match both FEQ and FE1.
      if (contains(m.modelCode, selected("EOS"))) eos_ = &m;
    } else if (contains(tag, "TCX")) {
      conductivities_[code] = &m;
      if (contains(m.modelCode, selected("TCX"))) tcx_ = &m;
    } else if (contains(tag, "ETA")) {
      viscosities_[code] = &m;
      if (contains(m.modelCode, selected("ETA"))) eta_ = &m;
    } else if (contains(tag, "TRN")) {
      if (code == "ECS") ecs_ = &m;
    } else if (contains(tag, "AUX")) {
      if (code == "TK3") tk3_ = &m;
    } else if (contains(tag, "DL")) {
      // From here on the selected code must be equal to the block's code, unlike the substring
      // match above. A block with a code is thus not chosen when the selection has no entry for
      // its kind.
      if (code == selected("DL")) dl_ = &m;
    } else if (contains(tag, "DV")) {
      if (code == selected("DV")) dv_ = &m;
    } else if (contains(tag, "STN")) {
      if (code == selected("STN")) stn_ = &m;
    } else if (contains(tag, "MLT")) {
      if (code == selected("MLT")) mlt_ = &m;
    } else if (contains(tag, "SBL")) {
      if (code == selected("SBL")) sbl_ = &m;
    } else if (contains(tag, "PS")) {
      if (code == selected("PS")) ps_ = &m;
    } else if (contains(tag, "PL")) {
      // This kind is taken without consulting the selection.
      pl_ = &m;
    }
  }
  // The molar mass as the file gives it, since completeRecord divides it by 1000 later. The ranges
  // need this value: with M = 100, a density limit of 10 becomes 1000 and a pressure limit of 5000
  // becomes 5000000. A limit that is not given stays -1.
  const double M = info_.fluidConstants[0];
  auto range = [&](double* out, const PropertyModelInfo& m) {
    out[0] = m.temperatureMin;
    out[1] = m.temperatureMax;
    out[2] = m.pressureMax > 0 ? m.pressureMax * 1000 : -1;
    out[3] = m.densityMax > 0 && M > 0 ? m.densityMax * M : -1;
  };
  if (eos_) {
    copyField(info_.eosModel, eos_->modelName);
    copyField(info_.eosLiterature, eos_->literatureReference);
    copyField(info_.eosComment, eos_->precisionComment);
    range(info_.eosRange, *eos_);
    if (const char* description = describeEquation(eos_->modelCode))
      copyField(info_.modelType, description);
    else
      KORVELLA_ERROR(context_, kErrorFunction, -2, "Unknown model %s\n", eos_->modelCode);
  }
  auto transportTexts = [&](PropertyModelInfo* m, char* name, size_t nameSize, char* literature,
                            char* comment, double* out) {
    // Without a selected model of its own, the property takes the texts of the extended
    // corresponding states block. With neither, the record's fields are left alone.
    if (!m) m = ecs_;
    if (!m) return;
    copyBounded(name, nameSize, m->modelName);
    // The size of these two fields is not passed in, so each literature and comment field given to
    // this function must hold 4096 bytes.
    copyBounded(literature, 4096, m->literatureReference);
    copyBounded(comment, 4096, m->precisionComment);
    range(out, *m);
  };
  transportTexts(eta_, info_.viscosityModel, sizeof info_.viscosityModel, info_.viscosityLiterature,
                 info_.viscosityComment, info_.viscosityRange);
  transportTexts(tcx_, info_.thermalConductivityModel, sizeof info_.thermalConductivityModel,
                 info_.thermalConductivityLiterature, info_.thermalConductivityComment,
                 info_.thermalConductivityRange);
  const std::string pointer = eos_ ? eos_->pointerCode : "";
  if (!pointer.empty()) {
    PropertyModelInfo* ideal = nullptr;
    for (PropertyModelInfo& m : models_) {
      if (!contains(m.sectionTag, "AUX")) continue;
      // Collects the ideal parts by code. idealPart looks up the pointer code of each equation
      // here, so select must have run before convert.
      if (contains(m.modelCode, "PH") || contains(m.modelCode, "CP")) idealParts_[m.modelCode] = &m;
      if (contains(m.modelCode, "PH0")) ideal = &m;
    }
    // A PH0 block is preferred whatever the pointer says. Only when there is none does the pointer
    // code of the selected equation decide, and the last match is used.
    if (!ideal)
      for (PropertyModelInfo& m : models_)
        if (contains(m.sectionTag, "AUX") && contains(m.modelCode, pointer)) ideal = &m;
    if (ideal) {
      copyField(info_.idealGasHeatCapacityModel, ideal->modelName);
      copyField(info_.idealGasHeatCapacityLiterature, ideal->literatureReference);
      copyField(info_.idealGasHeatCapacityComment, ideal->precisionComment);
      info_.idealGasHeatCapacityRange[0] = ideal->temperatureMin;
      info_.idealGasHeatCapacityRange[1] = ideal->temperatureMax;
    }
  } else {
    info_.idealGasHeatCapacityModel[0] = info_.idealGasHeatCapacityLiterature[0] =
        info_.idealGasHeatCapacityComment[0] = '\0';
    info_.eosRange[0] = info_.eosRange[1] = -1;
  }
}

// Gives the first line after the header and sets end to the end of the same block. A
// headerLineCount of 9 is an index, so ten lines are passed; the test against end covers a block
// that has only a header.
FLDLines::iterator Parser::bodyOf(const PropertyModelInfo& block, FLDLines::iterator& end) {
  FLDLines& lines = blocks_[block.block];
  end = lines.end();
  auto it = lines.begin();
  for (int i = 0; i <= block.headerLineCount && it != end; ++i) ++it;
  return it;
}

// Each call starts at offset 0 of the buffer, which must hold kPartValues doubles. The entries
// then point into that buffer, so it has to live until they are written. The iterator is left
// after the lines used, which lets realAndCriticalParts read on from there.
Outcome Parser::readPart(FLDEntryTable& own, PropertyModelInfo&, FLDLines::iterator& it,
                         FLDLines::iterator& end, double* values) {
  FLDValueBlock block{values, kPartValues};
  std::string why;
  if (!readCoefficients(own, it, end, block, &why)) return refuse(why);
  return Outcome::ok;
}

// Adds the header entries of a block to the object the writer has open. They are built anew from
// the model block, not taken from the table that was read.
void writeCommon(Writer& w, PropertyModelInfo& block, const char* baseModel) {
  FLDEntryTable common;
  FillVectorWithModelCommonProps(common, block, true, baseModel);
  outputContentInJSONFormat(w, common, 0);
}

// One converted part: its key, the block's common entries, its own entries.
void writePart(Writer& w, const char* key, PropertyModelInfo& block, const FLDEntryTable& own,
               const char* baseModel = nullptr) {
  w.Key(key);
  w.StartObject();
  writeCommon(w, block, baseModel);
  // The part's own entries land in the same object as the common ones, so their keys must differ
  // from the common keys.
  outputContentInJSONFormat(w, own, 0);
  w.EndObject();
}

// Appends a table that takes its storage and, through count, its number of rows while reading. The
// reference returned stays valid when more entries are appended, because the table is a deque.
// Tables given the same parent are written as one set of columns.
FLDEntryPointer& table(FLDEntryTable& t, FLDEntryPointer* parent, FLDEntryPointer* count,
                       std::vector<std::string> columns, std::vector<int> types = {}) {
  FLDEntryPointer& e = t.emplace_back(nullptr, FLD_Table, "", "Dummy", true);
  e.parent = parent;
  e.rowCount = count;
  e.columnNames = std::move(columns);
  e.columnTypes = std::move(types);
  return e;
}

// Reads and writes the ideal part an equation points to. Two layouts share one entry list: for a
// CP code the reducing parameters and NPOLY are read, for a PH code NLOG and NTAU. What is not
// read stays in the list, so the keys keep one order.
Outcome Parser::idealPart(Writer& w, const PropertyModelInfo& eos, bool& unsupported) {
  const auto found = idealParts_.find(eos.pointerCode);
  if (found == idealParts_.end()) {
    // The equation names an ideal part the file does not have.
    unsupported = true;
    return Outcome::ok;
  }
  PropertyModelInfo& aux = *found->second;
  const bool cpp = contains(aux.modelCode, "CP");
  double values[kPartValues] = {};
  FLDEntryTable own;
  auto add = [&](FLD_DataEntryType type, const char* key, bool read) -> FLDEntryPointer& {
    return own.emplace_back(nullptr, type, "", key, read);
  };
  add(FLD_Double, "CPP_ReducingParameterForTemperature", cpp);
  add(FLD_Double, "CPP_ReducingParameterForCP0", cpp);
  FLDEntryPointer& npoly = add(FLD_Integer, "NPOLY", cpp);
  const FLD_DataEntryType countType = cpp ? FLD_TrailingInteger : FLD_Integer;
  FLDEntryPointer& nlog = add(countType, "NLOG", !cpp);
  FLDEntryPointer& ntau = add(countType, "NTAU", !cpp);
  FLDEntryPointer& nexp = add(countType, "NEXP", true);
  FLDEntryPointer& ncosh = add(countType, "NCOSH", true);
  FLDEntryPointer& nsinh = add(countType, "NSINH", true);
  // Entries without a key are read, to get past values the output does not use, but they are not
  // written.
  for (int k = 0; k < 3; ++k) add(cpp ? FLD_TrailingDouble : FLD_TrailingInteger, "", true);
  FLDEntryPointer* parent = cpp ? &npoly : &nlog;
  parent->arrayBase = cpp ? 3 : 1;
  if (cpp) {
    // One table for each count that is read, in the order of the counts, because the rows are
    // taken from the file in table order.
    for (FLDEntryPointer* count : {&npoly, &nexp, &ncosh, &nsinh}) table(own, parent, count, {"a", "n"});
  } else {
    for (FLDEntryPointer* count : {&nlog, &ntau, &nexp, &ncosh, &nsinh})
      table(own, parent, count, {"a", "n"});
  }
  FLDLines::iterator end;
  FLDLines::iterator it = bodyOf(aux, end);
  if (Outcome o = readPart(own, aux, it, end, values); o != Outcome::ok) return o;
  // The counts are known only after reading. A CP model with cosh or sinh terms is not converted,
  // and nothing has been written to the member yet at this point.
  if (cpp && (ncosh.value() > 0 || nsinh.value() > 0)) {
    unsupported = true;
    return Outcome::ok;
  }
  writePart(w, "IdealPart", aux, own, cpp ? "CPP" : "PH0");
  return Outcome::ok;
}

// Reads the body of an equation in two passes. The first takes the constants, the term counts and
// the normal terms, the second the critical terms from the lines that follow. Both parts are
// written only after all checks have passed.
Outcome Parser::realAndCriticalParts(Writer& w, PropertyModelInfo& eos, bool& unsupported) {
  double values[kPartValues] = {};
  FLDEntryTable own;
  for (const char* key :
       {"MolarMass", "TripleTemperature", "TriplePressure", "TripleDensity", "NormalBoilingPoint",
        "AcentricFactor", "CriticalTemperature", "CriticalPressure", "CriticalDensity",
        "ReducingParameterForTemperature", "ReducingParameterForDensity", "GasConstant"})
    own.emplace_back(nullptr, FLD_Double, "", key, true);
  FLDEntryPointer& normal = own.emplace_back(nullptr, FLD_Integer, "", "", true);
  std::vector<FLDEntryPointer*> counts;
  // The counts that follow the number of normal terms. Index 1 is used below as the number of
  // Gaussian terms and index 3 as the number of Gao terms; the others are read to get past them.
  for (int k = 0; k < 11; ++k) counts.push_back(&own.emplace_back(nullptr, FLD_TrailingInteger, "", "", true));
  // The entries hold the addresses of these two variables. They are computed after reading, and
  // the values they have when writePart runs are the ones written.
  double n1 = 0, n2 = 0;
  own.emplace_back(&n1, FLD_Integer, "", "N1", false);
  own.emplace_back(&n2, FLD_Integer, "", "N2", false);
  FLDEntryPointer& terms = table(own, &normal, &normal, {"a", "t", "d", "e", "g"},
                                 {CoefficientReal, CoefficientReal, CoefficientInteger,
                                  CoefficientInteger, CoefficientReal});
  FLDLines::iterator end;
  FLDLines::iterator it = bodyOf(eos, end);
  if (Outcome o = readPart(own, eos, it, end, values); o != Outcome::ok) return o;
  // The counts are stored as doubles and may be huge in a damaged file. truncatedInt saturates
  // them, so such a count fails the range test below and the sum of two accepted counts cannot
  // overflow.
  const int normalTerms = truncatedInt(normal.value());
  const int gaussian = truncatedInt(counts[1]->value());
  const int gao = truncatedInt(counts[3]->value());
  auto rangeMessage = [&](int count, const char* what) {
    KORVELLA_ERROR(context_, kErrorFunction, -2,
                   "\nThe number of rows found (=%d) for the %s in the FLD file (%s) must be between "
                   "%d and %d!\nNote that the requested JSON-file cannot be created!!!\n",
                   count, what, fileName_.c_str(), 0, 100);
    return Outcome::refused;
  };
  if (normalTerms < 0 || normalTerms > 100) return rangeMessage(normalTerms, "real terms");
  if (gao < 0 || gao > 100) return rangeMessage(gao, "Gao terms");
  if (gaussian < 0 || gaussian > 100) return rangeMessage(gaussian, "Gaussian terms");
  const double* rows = static_cast<const double*>(terms.data);
  n1 = 0;
  // N1 is the position of the last row whose column "e" is zero. With e = 0, 0, 1, 2 the result is
  // N1 = 2 and N2 = 4. This presumes that the rows without an exponential factor come first.
  for (int r = 0; rows && r < terms.rows; ++r)
    if (rows[r * 5 + 3] == 0) n1 = r + 1;
  n2 = normalTerms;

  // The critical terms follow the normal ones in the same block.
  double critical[kPartValues] = {};
  FLDEntryTable part;
  // c1 serves two purposes: while reading it is the row count of the table, so it must be the
  // total, and later it becomes the number of bell-shaped terms. With 3 Gaussian and 2 Gao terms
  // it reads 5 rows; if one of the three is non-analytic, then 2, 3 and 5 are written.
  double c1 = gaussian + gao, c2 = gaussian, c3 = gaussian + gao;
  FLDEntryPointer& N1 = part.emplace_back(&c1, FLD_Integer, "", "N1", false);
  part.emplace_back(&c2, FLD_Integer, "", "N2", false);
  part.emplace_back(&c3, FLD_Integer, "", "N3", false);
  FLDEntryPointer& criticalTerms =
      table(part, &N1, &N1,
            {"n", "t", "d", "XA", "XB", "Alpha", "Beta", "Gamma", "Epsilon", "D", "B", "a"},
            {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1});
  FLDValueBlock block{critical, kPartValues};
  std::string why;
  if (!readCoefficients(part, it, end, block, &why)) return refuse(why);
  // The three counts have storage of their own, so only the table takes slots from this block, 12
  // for each row: an offset of 60 means 5 rows.
  const int rowsRead = static_cast<int>(block.offset / 12);
  if (rowsRead > 0) {
    if (rowsRead != gaussian + gao) {
      KORVELLA_ERROR(context_, kErrorFunction, -2,
                     "\nThe number of rows found (=%d) does not match the value given (=%d) in the "
                     "FLD file: %s\nNote that the requested JSON-file cannot be created!!!\n",
                     rowsRead, gaussian + gao, fileName_.c_str());
      return Outcome::refused;
    }
    int bell = 0, nonAnalytic = 0;
    // The Gao terms are the last rows and are not classified. Of the others, a row with D, B and a
    // all zero is a bell-shaped term, and one with t = 0, d = 1 and both XA and XB equal to 2 is a
    // non-analytic term.
    for (int r = 0; r < rowsRead - gao; ++r) {
      const double* row = critical + r * 12;
      if (row[9] == 0 && row[10] == 0 && row[11] == 0) {
        ++bell;
      } else if (row[1] == 0 && row[2] == 1 && row[3] == 2 && row[4] == 2) {
        ++nonAnalytic;
      } else {
        KORVELLA_ERROR(context_, kErrorFunction, -2,
                       "The critical part of the equation of state \"%s\" for \"%s\" is not "
                       "supported",
                       eos.modelCode, upperFluidName_.c_str());
        unsupported = true;
        break;
      }
    }
    if (bell + nonAnalytic != gaussian) {
      KORVELLA_ERROR(context_, kErrorFunction, -2,
                     "\nThe counted rows (counterCritical1Terms=%d + counterCritical2Terms=%d) does "
                     "not match the value given (=%d) in the FLD file: %s\nNote that the requested "
                     "JSON-file cannot be created!!!\n",
                     bell, nonAnalytic, gaussian, fileName_.c_str());
      return Outcome::refused;
    }
    c1 = bell;
    criticalTerms.rows = gaussian + gao;
  }
  writePart(w, "RealPart", eos, own);
  w.Key("CriticalPart");
  w.StartObject();
  outputContentInJSONFormat(w, part, 0);
  w.EndObject();
  return Outcome::ok;
}

// Converts one saturation, melting or sublimation model. A null block is no failure: the key is
// simply left out.
Outcome Parser::ancillary(Writer& w, const char* key, PropertyModelInfo* m) {
  if (!m) return Outcome::ok;
  // Each comparison is nonzero when the key differs, so this is true for all keys but the two
  // densities. It decides whether the second number is read as the reducing pressure or the
  // reducing density.
  const bool pressure = std::strcmp(key, "BubbleDensity") && std::strcmp(key, "DewDensity");
  const bool threeParts = !std::strcmp(key, "MeltingPressure") || !std::strcmp(key, "SublimationPressure");
  double values[kPartValues] = {};
  FLDEntryTable own;
  own.emplace_back(nullptr, FLD_Double, "", "ReducingParameterForTemperature", true);
  own.emplace_back(nullptr, FLD_Double, "", "ReducingParameterForPressure", pressure);
  own.emplace_back(nullptr, FLD_Double, "", "ReducingParameterForDensity", !pressure);
  FLDEntryPointer& n1 = own.emplace_back(nullptr, FLD_Integer, "", "N1", true);
  FLDEntryPointer& n2 = own.emplace_back(nullptr, FLD_Integer, "", "N2", threeParts);
  FLDEntryPointer& n3 = own.emplace_back(nullptr, FLD_Integer, "", "N3", threeParts);
  // The counts and these unused values make six numbers in either layout: 3 + 3 with three parts,
  // 1 + 5 otherwise.
  for (int k = 0; k < (threeParts ? 3 : 5); ++k) own.emplace_back(nullptr, FLD_TrailingDouble, "", "", true);
  // All tables share n1 as their parent, so the rows of the three parts come out as one pair of
  // columns "a" and "p", which N1, N2 and N3 divide.
  table(own, &n1, &n1, {"a", "p"});
  if (threeParts) {
    table(own, &n1, &n2, {"a", "p"});
    table(own, &n1, &n3, {"a", "p"});
  }
  FLDLines::iterator end;
  FLDLines::iterator it = bodyOf(*m, end);
  if (Outcome o = readPart(own, *m, it, end, values); o != Outcome::ok) return o;
  writePart(w, key, *m, own);
  return Outcome::ok;
}

// Converts the surface tension and transport models that were selected. When a part is refused,
// the object stays half written, but convert then drops the whole buffer.
Outcome Parser::transport(Writer& w) {
  FLDLines::iterator it, end;
  if (stn_) {
    double values[kPartValues] = {};
    FLDEntryTable own;
    FLDEntryPointer& n1 = own.emplace_back(nullptr, FLD_Integer, "", "N1", true);
    own.emplace_back(nullptr, FLD_Double, "", "ReducingParameterForTemperature", true);
    table(own, &n1, &n1, {"a", "p"});
    it = bodyOf(*stn_, end);
    if (Outcome o = readPart(own, *stn_, it, end, values); o != Outcome::ok) return o;
    writePart(w, "SurfaceTension", *stn_, own);
  }
  // Both texts outlive the viscosity part, as they name auxiliary blocks the next steps look for.
  // They stay empty when the viscosity model is not VS1, and those steps then do nothing.
  char ecm[256] = {0}, etaEnhancement[256] = {0};
  if (eta_ && contains(eta_->modelCode, "VS1")) {
    double values[kPartValues] = {};
    FLDEntryTable own;
    auto add = [&](FLD_DataEntryType type, const char* key) -> FLDEntryPointer& {
      return own.emplace_back(nullptr, type, "", key, true);
    };
    FLDEntryPointer& dilute = add(FLD_Integer, "N_dilute");
    own.emplace_back(ecm, FLD_Text, "", "ECM", true, sizeof ecm);
    add(FLD_Double, "LJ_sigma");
    add(FLD_Double, "LJ_epskappa");
    add(FLD_Double, "DiluteReducingParameterForTemperature");
    add(FLD_Double, "DiluteReducingParameterForViscosity");
    table(own, &dilute, &dilute, {"c_d", "e_d"});
    FLDEntryPointer& initial = add(FLD_Integer, "N_initialDensityDependence");
    add(FLD_ConditionalDouble, "InitialDensityReducingParameterForTemperature").parent = &initial;
    add(FLD_ConditionalDouble, "InitialDensityReducingParameterForViscosity").parent = &initial;
    table(own, &initial, &initial, {"c_dd", "e_dd"});
    FLDEntryPointer& cp = add(FLD_Integer, "N_res_closepacked");
    FLDEntryPointer& sp = add(FLD_Integer, "N_res_simplepoly");
    FLDEntryPointer& rpn = add(FLD_Integer, "N_res_numRationalPoly");
    FLDEntryPointer& rpd = add(FLD_Integer, "N_res_denomRationalPoly");
    add(FLD_TrailingInteger, "");
    add(FLD_TrailingInteger, "");
    add(FLD_Double, "BackgroundReducingParameterForTemperature");
    add(FLD_Double, "BackgroundReducingParameterForDensity");
    add(FLD_Double, "BackgroundReducingParameterForViscosity");
    table(own, &cp, &cp, {"c_cp", "et_cp", "ed_cp", "ed0_cp"});
    table(own, &sp, &sp, {"c_sp", "et_sp", "ed_sp", "ed0_sp", "eexp_sp"});
    table(own, &rpn, &rpn, {"c_rpn", "et_rpn", "ed_rpn", "ed0_rpn", "eexp_rpn"});
    table(own, &rpd, &rpd, {"c_rpd", "et_rpd", "ed_rpd", "ed0_rpd", "eexp_rpd"});
    own.emplace_back(etaEnhancement, FLD_Text, "", "CriticalEnhancement", true, sizeof etaEnhancement);
    it = bodyOf(*eta_, end);
    if (Outcome o = readPart(own, *eta_, it, end, values); o != Outcome::ok) return o;
    // The viscosity is read in full first, because this code is among its values. With any other
    // code the part is left out and the conversion goes on.
    if (!std::strcmp(ecm, "CI1") || !std::strcmp(ecm, "NUL")) {
      writePart(w, "Viscosity", *eta_, own);
    }
  }
  if (eta_ && std::strstr(ecm, "CI1")) {
    for (PropertyModelInfo& m : models_) {
      // The code must be equal to the one the viscosity named, and only the first such block is
      // written, as a key may not appear twice in the object.
      if (!contains(m.sectionTag, "AUX") || std::strcmp(m.modelCode, ecm) != 0) continue;
      double values[kPartValues] = {};
      FLDEntryTable own;
      FLDEntryPointer& n = own.emplace_back(nullptr, FLD_Integer, "", "N", true);
      table(own, &n, &n, {"c", "p"});
      it = bodyOf(m, end);
      if (Outcome o = readPart(own, m, it, end, values); o != Outcome::ok) return o;
      writePart(w, "ViscosityReducedCrossSection", m, own);
      break;
    }
  }
  // A named enhancement model is refused only if the file also has an auxiliary block with that
  // code. A name without a block does not stop the conversion.
  if (etaEnhancement[0])
    for (const PropertyModelInfo& m : models_)
      if (contains(m.sectionTag, "AUX") && !std::strcmp(m.modelCode, etaEnhancement)) {
        KORVELLA_ERROR(context_, kErrorFunction, -2, "Critical enhancement viscosity model is not supported\n");
        return Outcome::refused;
      }
  if (tcx_ && contains(tcx_->modelCode, "TC1")) {
    double values[kPartValues] = {};
    char enhancement[256] = {0};
    FLDEntryTable own;
    auto add = [&](FLD_DataEntryType type, const char* key) -> FLDEntryPointer& {
      return own.emplace_back(nullptr, type, "", key, true);
    };
    FLDEntryPointer& dn = add(FLD_Integer, "N_diluteNumerator");
    FLDEntryPointer& dd = add(FLD_Integer, "N_diluteDenominator");
    add(FLD_Double, "DiluteReducingParameterForTemperature");
    add(FLD_Double, "DiluteReducingParameterForThermalConductivity");
    table(own, &dn, &dn, {"c_dn", "e_dn"});
    table(own, &dd, &dd, {"c_dd", "e_dd"});
    FLDEntryPointer& bn = add(FLD_Integer, "N_backgroundNumerator");
    FLDEntryPointer& bd = add(FLD_Integer, "N_backgroundDenominator");
    add(FLD_Double, "BackgroundReducingParameterForTemperature");
    add(FLD_Double, "BackgroundReducingParameterForDensity");
    add(FLD_Double, "BackgroundReducingParameterForThermalConductivity");
    table(own, &bn, &bn, {"c_bn", "et_bn", "ed_bn", "eexp_bn"});
    table(own, &bd, &bd, {"c_bd", "et_bd", "ed_bd", "eexp_bd"});
    own.emplace_back(enhancement, FLD_Text, "", "CriticalEnhancement", true, sizeof enhancement);
    it = bodyOf(*tcx_, end);
    if (Outcome o = readPart(own, *tcx_, it, end, values); o != Outcome::ok) return o;
    // The enhancement code is the last entry of the section, so the decision to write comes after
    // reading. A model with another code is left out without a message.
    if (std::strstr(enhancement, "TK3") || std::strstr(enhancement, "NH3")) {
      writePart(w, "ThermalConductivity", *tcx_, own);
    }
  }
  if (tk3_) {
    double values[kPartValues] = {};
    FLDEntryTable own;
    own.emplace_back(nullptr, FLD_Integer, "", "N", true);
    // Three values without a key: read for their place in the file, not written.
    for (int k = 0; k < 3; ++k) own.emplace_back(nullptr, FLD_Double, "", "", true);
    for (const char* key : {"ReducingParameterForTemperature", "ReducingParameterForDensity",
                            "ReducingParameterForThermalConductivity", "gnu", "gamma", "r0", "z",
                            "c", "xi0", "gam0", "qdinvers", "crit_T_ref"})
      own.emplace_back(nullptr, FLD_Double, "", key, true);
    it = bodyOf(*tk3_, end);
    if (Outcome o = readPart(own, *tk3_, it, end, values); o != Outcome::ok) return o;
    writePart(w, "CriticalEnhancement", *tk3_, own);
  }
  if (ecs_) {
    double values[kPartValues] = {};
    char eosModel[256] = {0}, mediumName[256] = {0}, etaModel[256] = {0}, tcxModel[256] = {0},
         enhancement[256] = {0};
    FLDEntryTable own;
    own.emplace_back(eosModel, FLD_Text, "", "eosModel", true, sizeof eosModel);
    // Not read from the file but derived from the eosModel text after reading. Its place here only
    // sets the order of the keys.
    own.emplace_back(mediumName, FLD_Text, "", "mediumName", false, sizeof mediumName);
    own.emplace_back(etaModel, FLD_Code, "", "etaModel", true, sizeof etaModel);
    own.emplace_back(tcxModel, FLD_Code, "", "tcxModel", true, sizeof tcxModel);
    auto add = [&](FLD_DataEntryType type, const char* key) -> FLDEntryPointer& {
      return own.emplace_back(nullptr, type, "", key, true);
    };
    add(FLD_Integer, "LJ_flag");
    add(FLD_Double, "LJ_sigma");
    add(FLD_Double, "LJ_epskappa");
    FLDEntryPointer& fint = add(FLD_Integer, "N_fint");
    add(FLD_TrailingDouble, "");
    add(FLD_TrailingDouble, "");
    table(own, &fint, &fint, {"c_fint", "e_fint"});
    FLDEntryPointer& psi = add(FLD_Integer, "N_psi");
    add(FLD_TrailingDouble, "");
    add(FLD_TrailingDouble, "");
    table(own, &psi, &psi, {"c_psi", "e_Tr_psi", "e_dr_psi"});
    FLDEntryPointer& chi = add(FLD_Integer, "N_chi");
    add(FLD_TrailingDouble, "");
    add(FLD_TrailingDouble, "");
    table(own, &chi, &chi, {"c_chi", "e_Tr_chi", "e_dr_chi"});
    own.emplace_back(enhancement, FLD_Text, "", "CriticalEnhancement", true, sizeof enhancement);
    it = bodyOf(*ecs_, end);
    if (Outcome o = readPart(own, *ecs_, it, end, values); o != Outcome::ok) return o;
    // The text holds a model code and a fluid file name. "FEQ r134a.fld" is cut to "FEQ", and the
    // rest up to the dot gives the medium name "R134A". Without a dot the medium name stays empty.
    // The entries point at these buffers, so this has to happen before writePart.
    if (char* blank = std::strchr(eosModel, ' ')) {
      *blank = '\0';
      std::string rest = blank + 1;
      const size_t dot = rest.find('.');
      if (dot != std::string::npos) {
        rest.resize(dot);
        for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        copyField(mediumName, rest);
      }
    }
    writePart(w, "ExtendedCorrespondingStates", *ecs_, own);
  }
  return Outcome::ok;
}

// Builds the coefficient file in json. With no compatible equation it returns true and leaves json
// empty, so run still completes the record. False means a part was refused or no equation could be
// written, and the record is then not completed.
bool Parser::convert(std::string& json) {
  std::map<std::string, PropertyModelInfo*> compatible;
  for (auto& [code, m] : equations_)
    if (isHelmholtzCode(code) && (contains(m->pointerCode, "CP") || contains(m->pointerCode, "PH")))
      compatible[code] = m;
  if (compatible.empty()) {
    KORVELLA_ERROR(context_, kErrorFunction, -2, "There is no compatible equation of state\n");
    return true;
  }
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  copyField(refpropNameText_, fileName_);
  // The header is written with the values as read. completeRecord changes the units of the same
  // fields, so it must run after this: a molar mass of 100 is written as 100 and ends up as 0.1 in
  // the record.
  outputContentInJSONFormat(w, header_, 0);
  if (fileName_.find(".PPF") != std::string::npos) {
    w.Key("PseudoPureFluid");
    w.Bool(true);
  }
  w.Key("EOS");
  w.StartObject();
  int members = 0;
  for (auto& [code, m] : compatible) {
    // Each equation is written to a buffer of its own. An unsupported one is skipped by discarding
    // the buffer, unfinished object included, and leaves no trace in the main output.
    rapidjson::StringBuffer memberBuffer;
    Writer member(memberBuffer);
    member.StartObject();
    bool unsupported = false;
    Outcome o = idealPart(member, *m, unsupported);
    if (o == Outcome::ok && !unsupported) o = realAndCriticalParts(member, *m, unsupported);
    if (o != Outcome::ok) return false;
    if (unsupported) continue;
    member.EndObject();
    w.Key(code.c_str());
    // The finished object is inserted as it stands. The writer does not check it, so only a buffer
    // whose object was closed may get here.
    w.RawValue(memberBuffer.GetString(), memberBuffer.GetSize(), rapidjson::kObjectType);
    ++members;
  }
  w.EndObject();
  // An EOS object without members is of no use, so the conversion fails when each equation was
  // skipped.
  if (members == 0) return false;
  w.Key("SelectedEOS");
  w.String(eos_ ? eos_->modelCode : "");
  w.Key("Ancillaries");
  w.StartObject();
  const std::pair<const char*, PropertyModelInfo*> ancillaries[] = {
      {"BubbleDensity", dl_}, {"DewDensity", dv_},       {"VaporPressure", ps_},
      {"LiquidPressure", pl_}, {"MeltingPressure", mlt_}, {"SublimationPressure", sbl_}};
  for (const auto& [key, block] : ancillaries)
    if (ancillary(w, key, block) != Outcome::ok) return false;
  w.EndObject();
  w.Key("TransportProperties");
  w.StartObject();
  if (transport(w) != Outcome::ok) return false;
  w.EndObject();
  w.EndObject();
  json.assign(buffer.GetString(), buffer.GetSize());
  return true;
}

// Changes the units of the record and fills the lists of available codes. It must run once and
// last: select needs the original molar mass and convert writes the original values.
void Parser::completeRecord() {
  double* c = info_.fluidConstants;
  // Kept because the density and heating value below need the molar mass before it is divided by
  // 1000. With M = 100, a density of 5 becomes 500 and the molar mass 0.1.
  const double M = c[0];
  if (c[4] > 0) c[4] *= 1000;
  if (c[5] > 0) c[5] *= M;
  if (c[0] > 0) c[0] /= 1000;
  if (info_.environmentalData[0] > 0) info_.environmentalData[0] *= 1000 / M;
  auto list = [](char* field, size_t capacity, const std::map<std::string, PropertyModelInfo*>& codes) {
    field[0] = '\0';
    // With fewer than two models there is no choice to offer, and the list stays empty. Otherwise
    // the codes are joined in sorted order, as in "FE1, FEQ", and cut to the field if too long.
    if (codes.size() < 2) return;
    std::string text;
    for (const auto& entry : codes) text += (text.empty() ? "" : ", ") + entry.first;
    std::snprintf(field, capacity, "%s", text.c_str());
  };
  list(info_.availableEOS, sizeof info_.availableEOS, equations_);
  list(info_.thermalConductivityLabel, sizeof info_.thermalConductivityLabel, conductivities_);
  list(info_.viscosityLabel, sizeof info_.viscosityLabel, viscosities_);
  info_.selectedEOS[0] = '\0';
}

// Runs the steps in the one order their shared state allows. Each early return leaves the record
// with what was read so far, in the units of the file, and does not touch jsonOut.
void Parser::run(std::istream& in, std::string* jsonOut) {
  if (!readHeader(in)) return;
  readBlocks(in);
  for (size_t i = 0; i < blocks_.size(); ++i)
    if (!readBlockHeader(i)) return;
  select();
  if (jsonOut) {
    std::string json;
    if (!convert(json)) return;
    // An empty result means there was no compatible equation. The caller's string keeps its old
    // content then, so it must not be taken as a sign of success.
    if (!json.empty()) *jsonOut = std::move(json);
  }
  completeRecord();
}

}  // namespace

void parseFLDText(const char* text, size_t length, const std::string& fileName,
                  const std::map<std::string, std::string>& modelSelection, VLEFluidInfoStruct& info,
                  std::string* jsonOut, const std::string& fluidName, CallbackFunctions* context) {
  // A null text is treated as an empty file, whatever length says. The text need not be
  // terminated, because it is copied by length.
  std::istringstream in(std::string(text ? text : "", text ? length : 0));
  auto parser = std::make_unique<Parser>(fileName, modelSelection, info, fluidName, context);
  parser->run(in, jsonOut);
}

void parseFLD(const std::string& fileName, const std::map<std::string, std::string>& modelSelection,
              VLEFluidInfoStruct& info, std::string* jsonOut, const std::string& fluidName,
              const std::string& folder, CallbackFunctions* context) {
  // Binary mode leaves carriage returns in the text, and trimLine removes them line by line. A
  // file that cannot be opened gives an empty text, which is parsed like any other; no message is
  // issued here.
  std::ifstream file(folder + "/" + fileName, std::ios::binary);
  std::string text;
  if (file) text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  parseFLDText(text.data(), text.size(), fileName, modelSelection, info, jsonOut, fluidName, context);
}

}  // namespace Korvella::Refprop
