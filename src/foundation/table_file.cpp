/*
 * Moves tables between memory and binary files, and prints them as C source text. Strings,
 * matrices and the table head are built from a few fixed-size field functions, which share nothing
 * but the position in the FILE they are given. A reader measures the rest of the file before it
 * trusts a stored count, and a failure travels up as false with the position left where reading
 * stopped. A new file is filled through the FILE from AtomicFileWriter::open and appears under its
 * name only after commit. The text export and the string splitting stand apart and touch no binary
 * layout.
 */
#include "foundation/table_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>

#include "numerics/arrays.h"

static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4, "table files need 8-byte doubles");
// Values go to the file without any byte swapping, so a big-endian build has to stop here or it
// would produce files of another layout.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "table files are written as in memory");

namespace Korvella {

FILE* openFile(const std::string& path, int mode) {
  return std::fopen(path.c_str(), mode == 1 ? "wb" : "rb");
}

void closeFile(FILE* file) {
  // The result of fclose is dropped, so an error that shows up only when the last buffer is
  // flushed goes unnoticed here; AtomicFileWriter::commit checks for it.
  if (file) std::fclose(file);
}

int writeData(FILE* file, const void* data, int count) {
  // Unlike writeBytes below, this reports a partial transfer as its byte count, so the caller has
  // to compare the result with count.
  if (!file || !data || count < 1) return 0;
  return static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(count), file));
}

int readData(FILE* file, void* buffer, int count) {
  if (!file || !buffer || count < 1) return 0;
  return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), file));
}

long long remainingBytes(FILE* file) {
  if (!file) return -1;
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return -1;
  const long position = std::ftell(file);
  if (position < 0) return -1;
  // The size comes from the file system and the position from the stream, so bytes already
  // buffered but not yet consumed still count as remaining. A position behind the end gives 0, not
  // a negative number.
  const long long rest = static_cast<long long>(info.st_size) - position;
  return rest < 0 ? 0 : rest;
}

namespace {

// True when count items of itemSize bytes are still in the file.
bool available(FILE* file, long long count, long long itemSize) {
  if (count < 0) return false;
  const long long rest = remainingBytes(file);
  // Dividing the rest avoids the overflow that count * itemSize could have with a damaged count.
  // The division rounds down: with 20 bytes left and 8-byte items, 20 / 8 = 2, so a count of 3 is
  // refused.
  return rest >= 0 && count <= rest / itemSize;
}

bool writeBytes(FILE* file, const void* data, size_t n) {
  if (!file) return false;
  // Zero bytes succeed before data is looked at, so an empty string or a row of no columns may
  // come with a NULL pointer.
  if (n == 0) return true;
  return data && std::fwrite(data, 1, n, file) == n;
}

bool readBytes(FILE* file, void* buffer, size_t n) {
  if (!file) return false;
  if (n == 0) return true;
  return std::fread(buffer, 1, n, file) == n;
}

// Product of the dimensions as a count of doubles, or -1 when a dimension is
// below 1 or the product leaves the int range the allocators accept.
long long blockCount(std::initializer_list<int> dims) {
  long long product = 1;
  for (int d : dims) {
    if (d < 1) return -1;
    // The product is at most INT_MAX before each step and d is an int, so the multiplication fits
    // in 64 bits and the check after it sees the true value. Dimensions 50000 x 50000 give
    // 2500000000, above INT_MAX, and return -1.
    product *= d;
    if (product > INT_MAX) return -1;
  }
  return product;
}

}  // namespace

bool writeInt32(FILE* file, int32_t value) { return writeBytes(file, &value, sizeof value); }
bool writeDouble(FILE* file, double value) { return writeBytes(file, &value, sizeof value); }
bool writeDoubles(FILE* file, const double* values, int count) {
  return count >= 0 && writeBytes(file, values, sizeof(double) * static_cast<size_t>(count));
}

bool readInt32(FILE* file, int32_t* value) { return readBytes(file, value, sizeof *value); }
bool readDouble(FILE* file, double* value) { return readBytes(file, value, sizeof *value); }
bool readDoubles(FILE* file, double* values, int count) {
  // The length check comes before the read, so a file that is too short leaves values untouched.
  if (count < 0 || !available(file, count, sizeof(double))) return false;
  return readBytes(file, values, sizeof(double) * static_cast<size_t>(count));
}

bool skipBytes(FILE* file, long long count) {
  if (!available(file, count, 1)) return false;
  return count == 0 || std::fseek(file, static_cast<long>(count), SEEK_CUR) == 0;
}

bool writeString(FILE* file, const std::string& text) {
  // The length is stored as an int32; a longer text would get a wrong count and make all that
  // follows it unreadable.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
  return writeInt32(file, static_cast<int32_t>(text.size())) &&
         writeBytes(file, text.data(), text.size());
}

bool readString(FILE* file, std::string* text) {
  int32_t n = 0;
  // The count is checked before the string is allocated, so a damaged count cannot request more
  // memory than the file has bytes. Text is assigned only after a full read and keeps its old
  // value on failure.
  if (!readInt32(file, &n) || !available(file, n, 1)) return false;
  std::string result(static_cast<size_t>(n), '\0');
  if (!readBytes(file, result.data(), result.size())) return false;
  *text = std::move(result);
  return true;
}

bool writeDoubleMatrix(FILE* file, double** matrix, int rows, int columns) {
  if (!matrix || rows < 0 || columns < 0) return false;
  if (!writeInt32(file, rows)) return false;
  // Each row goes out through its own pointer, so the rows may lie anywhere in memory, unlike
  // those of the block writers further down.
  for (int i = 0; i < rows; ++i)
    if (!writeInt32(file, columns) || !writeDoubles(file, matrix[i], columns)) return false;
  return true;
}

namespace {

// Allocates rows x columns into matrix when it is NULL; the flag tells the
// caller to release it again should the read fail.
bool prepareMatrix(double**& matrix, int rows, int columns, bool* allocated) {
  *allocated = false;
  if (blockCount({rows, columns}) < 0) return false;
  if (matrix) return true;
  matrix = NR_NewMatrix2D(rows, columns);
  *allocated = matrix != nullptr;
  return *allocated;
}

// Shared by the strict and the tolerant reader. Take a stored 5 x 4 matrix read as 3 x 2 in
// tolerant form: rows 0 to 2 each read 2 doubles and skip (4 - 2) * 8 = 16 bytes, rows 3 and 4
// skip 32 bytes each, and the position ends behind the matrix. When the read fails, a matrix
// passed in by the caller may already be partly overwritten.
bool readRowMatrix(FILE* file, double**& matrix, int rows, int columns, bool tolerant) {
  bool allocated = false;
  if (!prepareMatrix(matrix, rows, columns, &allocated)) return false;
  bool ok = true;
  int32_t storedRows = 0;
  // Every stored row needs at least its 4-byte count.
  ok = readInt32(file, &storedRows) && available(file, storedRows, 4) &&
       (tolerant ? storedRows >= rows : storedRows == rows);
  for (int32_t i = 0; ok && i < storedRows; ++i) {
    int32_t stored = 0;
    ok = readInt32(file, &stored) && available(file, stored, sizeof(double));
    if (!ok) break;
    // Surplus rows are skipped by their own count, before the column check, so they may be of any
    // length. In strict form this is not reached, as the row counts are equal.
    if (i >= rows) {
      ok = skipBytes(file, static_cast<long long>(stored) * 8);
      continue;
    }
    // The order matters: the comparison ensures stored - columns is not negative before it becomes
    // a skip distance.
    ok = (tolerant ? stored >= columns : stored == columns) &&
         readDoubles(file, matrix[i], columns) &&
         skipBytes(file, static_cast<long long>(stored - columns) * 8);
  }
  // Only a matrix allocated in this call is released; one from the caller stays the caller's.
  if (!ok && allocated) NR_FreeMatrix2D(&matrix);
  return ok;
}

}  // namespace

bool readDoubleMatrix(FILE* file, double**& matrix, int rows, int columns) {
  return readRowMatrix(file, matrix, rows, columns, false);
}

bool readDoubleMatrixOldFormat(FILE* file, double**& matrix, int rows, int columns) {
  return readRowMatrix(file, matrix, rows, columns, true);
}

bool writeDoubleMatrix_2D(FILE* file, double** matrix, int d1, int d2) {
  const long long n = blockCount({d1, d2});
  // One write starting at the first element covers the whole matrix, which works only if its rows
  // lie in one block. A matrix of separately allocated rows needs writeDoubleMatrix.
  return matrix && n > 0 && writeDoubles(file, matrix[0], static_cast<int>(n));
}

bool writeDoubleMatrix_3D(FILE* file, double*** matrix, int d1, int d2, int d3) {
  const long long n = blockCount({d1, d2, d3});
  return matrix && n > 0 && writeDoubles(file, matrix[0][0], static_cast<int>(n));
}

bool writeDoubleMatrix_4D(FILE* file, double**** matrix, int d1, int d2, int d3, int d4) {
  const long long n = blockCount({d1, d2, d3, d4});
  return matrix && n > 0 && writeDoubles(file, matrix[0][0][0], static_cast<int>(n));
}

// The block must be in the file before anything is allocated for it, so a
// damaged dimension cannot ask for unbounded memory.
bool readDoubleMatrix_2D(FILE* file, double**& matrix, int d1, int d2) {
  const long long n = blockCount({d1, d2});
  if (n < 0 || !available(file, n, sizeof(double))) return false;
  const bool allocate = matrix == nullptr;
  if (allocate && !(matrix = NR_NewMatrix2D(d1, d2))) return false;
  if (readDoubles(file, matrix[0], static_cast<int>(n))) return true;
  if (allocate) NR_FreeMatrix2D(&matrix);
  return false;
}

bool readDoubleMatrix_3D(FILE* file, double***& matrix, int d1, int d2, int d3) {
  const long long n = blockCount({d1, d2, d3});
  if (n < 0 || !available(file, n, sizeof(double))) return false;
  const bool allocate = matrix == nullptr;
  if (allocate && !(matrix = NR_NewMatrix3D(d1, d2, d3))) return false;
  if (readDoubles(file, matrix[0][0], static_cast<int>(n))) return true;
  if (allocate) {
    // This release function gets the pointer by value, so the caller's reference is cleared by
    // hand; otherwise it would dangle and a later call would take it for a matrix to fill.
    NR_FreeMatrix3D(matrix, d1);
    matrix = nullptr;
  }
  return false;
}

bool readDoubleMatrix_4D(FILE* file, double****& matrix, int d1, int d2, int d3, int d4) {
  const long long n = blockCount({d1, d2, d3, d4});
  if (n < 0 || !available(file, n, sizeof(double))) return false;
  const bool allocate = matrix == nullptr;
  if (allocate && !(matrix = NR_NewMatrix4D(d1, d2, d3, d4))) return false;
  if (readDoubles(file, matrix[0][0][0], static_cast<int>(n))) return true;
  if (allocate) {
    NR_FreeMatrix4D(matrix, d1, d2);
    matrix = nullptr;
  }
  return false;
}

// ---- atomic writes ----------------------------------------------------------

AtomicFileWriter::~AtomicFileWriter() { abandon(); }

FILE* AtomicFileWriter::open(const std::string& path) {
  // Reusing a writer discards an uncommitted earlier file first, so its temporary file is not left
  // behind.
  abandon();
  static std::atomic<unsigned> counter{0};
  path_ = path;
  // The process id separates processes and the atomic counter separates writers within one, so two
  // writers of the same path do not share a temporary file. For "t.bin" in process 1234 the first
  // name is "t.bin.tmp1234_0".
  temporaryPath_ = path + ".tmp" + std::to_string(static_cast<long>(getpid())) + "_" +
                   std::to_string(counter.fetch_add(1));
  file_ = openFile(temporaryPath_, 1);
  // Without a file there is nothing to remove, and an empty path keeps abandon from trying.
  if (!file_) temporaryPath_.clear();
  return file_;
}

bool AtomicFileWriter::commit() {
  if (!file_) return false;
  // Flushing first brings errors of still buffered data to light. fclose stands in its own
  // statement so that the file is closed even when the flush has failed.
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (written && closed && std::rename(temporaryPath_.c_str(), path_.c_str()) == 0) {
    // With the path cleared, the destructor's call of abandon finds nothing to do after a
    // successful rename.
    temporaryPath_.clear();
    return true;
  }
  std::remove(temporaryPath_.c_str());
  temporaryPath_.clear();
  return false;
}

// May be called repeatedly: both members are reset, so a second call has no effect. It also runs
// from open and the destructor.
void AtomicFileWriter::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporaryPath_.empty()) {
    std::remove(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
}

// ---- scrambled parameter text -------------------------------------------------

namespace {
// The cast back to char wraps modulo 256, which makes the two signs exact inverses. Text byte 200
// with key byte 100 gives 300, stored as 44; on the way back 44 - 100 = -56 wraps to 200. The
// unsigned casts keep bytes above 127 from entering the sum as negative numbers.
void applyKey(std::string& text, int sign) {
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) +
                                sign * static_cast<unsigned char>(
                                           kTableFileScrambleKey[i % kTableFileScrambleKeyLength]));
}
}  // namespace

void scrambleText(std::string& text) { applyKey(text, 1); }
void unscrambleText(std::string& text) { applyKey(text, -1); }

// ---- common head ------------------------------------------------------------

std::string tableFileTimeText() {
  // Starts empty so that the result is an empty string when the local time cannot be determined.
  char buffer[180] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local;
  if (localtime_r(&now, &local)) std::strftime(buffer, sizeof buffer, "%A, %B %d, %Y %I:%M:%S %p", &local);
  return buffer;
}

bool writeTableFileHead(FILE* file, const TableFileHead& head) {
  // Field by field these are 64 bytes; writing the struct in one piece would add its alignment
  // padding. The order here and in readTableFileHead has to stay the same.
  bool ok = writeInt32(file, head.typeCode) && writeDouble(file, head.molar_mass) &&
            writeInt32(file, head.p_steps) && writeInt32(file, head.h_steps) &&
            writeDouble(file, head.p_min) && writeDouble(file, head.h_min) &&
            writeDouble(file, head.p_max) && writeDouble(file, head.h_max) &&
            writeDouble(file, head.critical_pressure) && writeInt32(file, head.criticalIndex);
  if (!ok || !tableFileHasStrings(head.typeCode)) return ok;
  // Scrambling works in place, so it is done on a copy and the caller's head keeps the plain text.
  std::string parameters = head.originalInterpolationParameters;
  scrambleText(parameters);
  return writeString(file, kTableFileHeaderText) && writeString(file, tableFileTimeText()) &&
         writeString(file, head.originalMediumName) && writeString(file, parameters) &&
         writeString(file, head.createVersion) && writeString(file, head.createRevision);
}

bool readTableFileHead(FILE* file, TableFileHead* head) {
  // Filled locally and moved to the caller only at the end, so a failed read leaves *head as it
  // was.
  TableFileHead h;
  bool ok = readInt32(file, &h.typeCode) && readDouble(file, &h.molar_mass) &&
            readInt32(file, &h.p_steps) && readInt32(file, &h.h_steps) &&
            readDouble(file, &h.p_min) && readDouble(file, &h.h_min) &&
            readDouble(file, &h.p_max) && readDouble(file, &h.h_max) &&
            readDouble(file, &h.critical_pressure) && readInt32(file, &h.criticalIndex);
  if (ok && tableFileHasStrings(h.typeCode)) {
    std::string headerText;
    ok = readString(file, &headerText) && readString(file, &h.createDateTime) &&
         readString(file, &h.originalMediumName) &&
         readString(file, &h.originalInterpolationParameters) &&
         readString(file, &h.createVersion) && readString(file, &h.createRevision);
    unscrambleText(h.originalInterpolationParameters);
  }
  if (ok) *head = std::move(h);
  return ok;
}

// ---- C source writers -----------------------------------------------------------

std::string cIdentifier(const char* text) {
  // NULL becomes an empty text, so a missing prefix or name still yields the other half of the
  // identifier.
  std::string id = text ? text : "";
  for (char& ch : id)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') ch = '_';
  return id;
}

bool writeDArray2File(FILE* file, const char* name, const char* prefix, const double* values,
                      int n) {
  if (!file || !values || n < 1) return false;
  std::fprintf(file, "static const double %s_%s[%d]={", cIdentifier(prefix).c_str(),
               cIdentifier(name).c_str(), n);
  // The last value is printed after the loop because it is followed by the closing brace instead
  // of a comma. For n = 1 the loop does not run.
  for (int i = 0; i < n - 1; ++i) std::fprintf(file, "%.17g,", values[i]);
  std::fprintf(file, "%.17g};\n", values[n - 1]);
  return !std::ferror(file);
}

bool writeIArray2File(FILE* file, const char* name, const char* prefix, const int* values, int n) {
  if (!file || !values || n < 1) return false;
  std::fprintf(file, "static const int %s_%s[%d]={", cIdentifier(prefix).c_str(),
               cIdentifier(name).c_str(), n);
  for (int i = 0; i < n - 1; ++i) std::fprintf(file, "%d,", values[i]);
  std::fprintf(file, "%d};\n", values[n - 1]);
  return !std::ferror(file);
}

void writeD_2DCoeff_2File(FILE* file, double** rows, int r, int c) {
  if (!file || !rows) return;
  // Puts commas between the values of one matrix but none after the last, so that the caller
  // decides what follows: a 2 x 2 matrix gives "1,2,3,4" and a line break.
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j)
      std::fprintf(file, (i == r - 1 && j == c - 1) ? "%.17g" : "%.17g,", rows[i][j]);
  std::fputc('\n', file);
}

bool writeDMatrixCoeff_2File(FILE* file, const char* name, const char* prefix, double**** cells,
                             const int* iBubble, const int* iDew, int nP, int nH, int r, int c) {
  if (!file || !cells || !iBubble || !iDew || nP < 2 || nH < 2 || r < 1 || c < 1) return false;
  // The array length is left open because the number of cells depends on the index rows.
  std::fprintf(file, "static const double %s_%s[]={", cIdentifier(prefix).c_str(),
               cIdentifier(name).c_str());
  bool first = true;
  auto cell = [&](int i, int j) {
    if (!first) std::fputc(',', file);
    first = false;
    writeD_2DCoeff_2File(file, cells[i][j], r, c);
  };
  for (int i = 0; i <= nP - 2; ++i) {
    // Indices outside the row are clamped so a damaged index cannot reach
    // beyond the grid.
    const int bubble = std::min(iBubble[i], nH - 2);
    // With nH = 10 a row has cells 0 to 8. For iBubble 3 and iDew 6 the cells 0 to 3 and 6 to 8
    // are written; for both indices 3 there is no gap, and the second loop goes on at 4.
    for (int j = 0; j <= bubble; ++j) cell(i, j);
    const int start = std::max(iDew[i] == iBubble[i] ? iDew[i] + 1 : iDew[i], 0);
    // Starting no lower than bubble + 1 keeps a cell from being written twice when the dew index
    // lies below the bubble index.
    for (int j = std::max(start, bubble + 1); j <= nH - 2; ++j) cell(i, j);
  }
  std::fprintf(file, "};\n");
  return !std::ferror(file);
}

// ---- splitting ---------------------------------------------------------------------

namespace {

bool unescapedQuoteAt(const std::string& text, size_t i) {
  return text[i] == '"' && (i == 0 || text[i - 1] != '\\');
}

}  // namespace

// Scans from position while start marks the beginning of the current piece. For "a(b,c),d" split
// at ',', the '(' at 1 raises depth to 1, so the comma at 3 is passed over; the ')' at 5 brings
// depth back to 0, and the comma at 6 ends the piece "a(b,c)". The last piece is "d". An empty
// text gives one empty piece, and a separator at the end adds an empty last piece.
std::vector<std::string> splitStr(const std::string& text, char separator, int maxSplits) {
  std::vector<std::string> pieces;
  const size_t npos = std::string::npos;
  size_t position = 0, start = 0;
  int depth = 0;
  auto emit = [&](size_t end) -> bool {  // true when the split ends here
    // Once maxSplits pieces exist, the next separator no longer splits: "a,b,c" with maxSplits 1
    // gives "a" and "b,c". With 0 the whole text comes back as one piece.
    if (static_cast<int>(pieces.size()) >= maxSplits) {
      pieces.push_back(text.substr(start));
      return true;
    }
    pieces.push_back(text.substr(start, end - start));
    return false;
  };
  for (;;) {
    // The first quoted section after the position: (quoteBegin, quoteEnd).
    size_t quoteBegin = npos, quoteEnd = npos;
    for (size_t i = position; i < text.size(); ++i)
      if (unescapedQuoteAt(text, i)) {
        quoteBegin = i;
        break;
      }
    if (quoteBegin != npos) {
      // A quote that is not closed hides everything up to the end of the text.
      quoteEnd = text.size();
      for (size_t i = quoteBegin + 1; i < text.size(); ++i)
        if (unescapedQuoteAt(text, i)) {
          quoteEnd = i;
          break;
        }
    }
    size_t sep = npos, open = npos, close = npos;
    for (size_t i = position; i < text.size(); ++i) {
      if (quoteBegin != npos && i >= quoteBegin && i <= quoteEnd) continue;
      const char ch = text[i];
      if (ch == separator && sep == npos) sep = i;
      else if (ch == '(' && open == npos) open = i;
      else if (ch == ')' && close == npos) close = i;
      if (sep != npos && open != npos && close != npos) break;
    }
    // npos is the largest size_t, so the minimum picks whichever parenthesis exists and is npos
    // only when there is neither.
    const size_t paren = std::min(open, close);
    if (sep != npos && sep < paren && depth == 0) {
      if (emit(sep)) break;
      position = start = sep + 1;
      continue;
    }
    if (paren == npos) {
      // Nothing left to consume: the rest is the last piece (also when
      // unbalanced parentheses leave separators inside an open group).
      pieces.push_back(text.substr(start));
      break;
    }
    depth += paren == open ? 1 : -1;
    // Only position moves past the parenthesis; start stays, so the group remains part of the
    // current piece.
    position = paren + 1;
  }
  return pieces;
}

}  // namespace Korvella
