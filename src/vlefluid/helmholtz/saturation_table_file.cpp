// Table files of the saturation tables and their C source export.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/globals.h"
#include "foundation/table_file.h"
#include "korvella/library.h"
#include "vlefluid/helmholtz/saturation_table.h"

namespace Korvella::Helmholtz {

namespace {

constexpr const char* kSaturationFileHeader = "Quenmark - Helmholtz Model Saturation Data File";

// A plain file name in the data folder, or empty when there is none.
std::string dataFolderPath(const char* fileName) {
  const char* dataPath = Gb_getDataPath();
  if (dataPath == nullptr || dataPath[0] == '\0' || fileName == nullptr || fileName[0] == '\0') return {};
  // A slash or a double dot anywhere in the name gives the empty path, so "sub/x" is refused and
  // so is "a..b"; both callers turn the empty path into false.
  if (std::strchr(fileName, '/') != nullptr || std::strstr(fileName, "..") != nullptr) return {};
  return std::string(dataPath) + "/" + fileName;
}

}  // namespace

bool SplineInterpolationForSaturationProperties::SaveToFile(const char* fileName) const {
  const std::string path = dataFolderPath(fileName);
  return !path.empty() && SaveToPath(path);
}

bool SplineInterpolationForSaturationProperties::LoadFromFile(const char* fileName) {
  const std::string path = dataFolderPath(fileName);
  return !path.empty() && LoadFromPath(path);
}

bool SplineInterpolationForSaturationProperties::SaveToPath(const std::string& path) const {
  if (!hasTable()) return false;
  AtomicFileWriter writer;
  FILE* f = writer.open(path);
  if (f == nullptr) return false;
  const int n = DimArraySaturation;
  // The chain stops at the first failed write. LoadFromPath reads the four strings and five
  // integers in this same order, so the two chains have to change together. atoi cuts the revision
  // to its leading number; text without one is stored as "0".
  bool ok = writeString(f, kSaturationFileHeader) && writeString(f, tableFileTimeText()) &&
            writeString(f, Korvella_version()) && writeString(f, std::to_string(std::atoi(Korvella_revision()))) &&
            writeInt32(f, IndexOfLastEntry) && writeInt32(f, IndexOfCricondenbar) &&
            writeInt32(f, IndexOfCricondentherm) && writeInt32(f, IndexOfTriplePoint) && writeInt32(f, n);
  ok = ok && writeDoubles(f, ArraySaturation, kSaturationColumns * n);
  if (!ok) {
    writer.abandon();
    return false;
  }
  return writer.commit();
}

// Reads everything into locals first. Members change only after the last check, so a failed load
// leaves the object with the table it had.
bool SplineInterpolationForSaturationProperties::LoadFromPath(const std::string& path) {
  FILE* f = openFile(path, 0);
  if (f == nullptr) return false;
  std::string header, date, version, build;
  int32_t last = 0, cricondenbar = 0, cricondentherm = 0, triple = 0, n = 0;
  bool ok = readString(f, &header) && readString(f, &date) && readString(f, &version) && readString(f, &build) &&
            readInt32(f, &last) && readInt32(f, &cricondenbar) && readInt32(f, &cricondentherm) &&
            readInt32(f, &triple) && readInt32(f, &n);
  // The row count must match the bytes that follow exactly, and every index
  // must name a row, before anything is allocated from them.
  const auto inRows = [n](int32_t i) { return i >= 0 && i < n; };
  // The product is widened to long long before multiplying, so a huge row count read from the file
  // cannot overflow int here. A table of 1000 rows needs exactly 8000 more bytes for each column.
  ok = ok && n >= 3 && remainingBytes(f) == static_cast<long long>(n) * kSaturationColumns * 8 && inRows(last) &&
       inRows(cricondenbar) && inRows(cricondentherm) && inRows(triple);
  // The near-critical evaluation reads the rows of its stencil below both.
  ok = ok && cricondentherm >= temperatureStencil(n) && cricondenbar >= pressureStencil(n);
  double* table = nullptr;
  if (ok) {
    table = new double[static_cast<size_t>(n) * kSaturationColumnStride]();
    ok = readDoubles(f, table, kSaturationColumns * n);
  }
  // Closed before the result is looked at, so both outcomes release the file. On failure the table
  // pointer may still be null, which delete[] accepts.
  closeFile(f);
  if (!ok) {
    delete[] table;
    return false;
  }
  // The old array has to go before its pointer is overwritten. The flag then marks the new one,
  // which came from new[] above, as this object's own.
  freeTable();
  ArraySaturation = table;
  OwnsArraySaturation = true;
  DimArraySaturation = n;
  IndexOfLastEntry = last;
  IndexOfCricondenbar = cricondenbar;
  IndexOfCricondentherm = cricondentherm;
  IndexOfTriplePoint = triple;
  FileDate = date;
  FileVersion = version;
  FileBuild = build;
  return true;
}

// The header stream gets an extern declaration and a macro that points an object at the array; the
// source stream gets the array itself. Both streams stay open for the caller, and nothing is
// written without a table or without either stream.
void SplineInterpolationForSaturationProperties::WriteSaturationTable(const char* tableName, FILE* source,
                                                                      FILE* header) const {
  if (!hasTable() || source == nullptr || header == nullptr) return;
  const std::string name = cIdentifier(tableName);
  const int n = DimArraySaturation;
  const auto line = [](FILE* f, const std::string& text) {
    std::fputs(text.c_str(), f);
    std::fputc('\n', f);
    std::fflush(f);
  };
  line(header, "");
  line(header, "extern double " + name + "SaturationData[21*" + std::to_string(n) + "];");
  // The macro assigns by bare name, so it has to be expanded where mediumName and these members
  // are in scope. The closing brace line carries no backslash, which ends the macro.
  line(header, "#define SET_" + name + "_TABLES \\");
  line(header, "\tif(mediumName == \"" + name + "\") { \\");
  const std::pair<const char*, int> indices[] = {{"IndexOfLastEntry", IndexOfLastEntry},
                                                 {"IndexOfCricondenbar", IndexOfCricondenbar},
                                                 {"IndexOfCricondentherm", IndexOfCricondentherm},
                                                 {"IndexOfTriplePoint", IndexOfTriplePoint},
                                                 {"DimArraySaturation", n}};
  for (const auto& [key, value] : indices) line(header, std::string("\t\t") + key + " = " + std::to_string(value) + "; \\");
  line(header, "\t\tArraySaturation = " + name + "SaturationData; \\");
  line(header, "\t}");

  line(source, "");
  line(source, "/**\n *\t@hideinitializer\n *\tThe saturation data of " + name +
                   " was generated using SplineInterpolationForSaturationProperties::WriteSaturationTable(...).\n */");
  std::fputs(("double " + name + "SaturationData[21*" + std::to_string(n) + "] = { ").c_str(), source);
  // The stored values themselves, to the last bit, so that the compiled-in
  // table is the computed one.
  char number[40];
  // Columns form the outer loop, so the initialiser lists all rows of one column before the next.
  // The 21 in the declared extent is literal text and must equal kSaturationColumns.
  for (int c = 0; c < kSaturationColumns; ++c) {
    for (int i = 0; i < n; ++i) {
      // Seventeen significant digits restore any finite double exactly. The longest text, such as
      // -1.7976931348623157e+308, has 24 characters and fits the buffer.
      std::snprintf(number, sizeof number, "%.17g", column(c, i));
      std::fputs(number, source);
      if (i + 1 < n) std::fputs(",\t", source);
    }
    if (c + 1 < kSaturationColumns) {
      std::fputs(",\n", source);
    } else {
      std::fputs("};\n", source);
    }
    std::fflush(source);
  }
}

}  // namespace Korvella::Helmholtz
