// Binary table files shared by every table kind of the library (interpolation
// tables, saturation-table caches, mixture tables): raw bytes, length-prefixed
// strings, matrices of doubles as contiguous blocks or count-prefixed row
// lists, the common head of the interpolation layouts, and the text writers of
// the C source export.
//
// Files are little-endian: int32 counts and codes, IEEE doubles, no padding.
// The readers check every count against the bytes left in the file and the
// arrays they fill, and answer false on a short or inconsistent file, so a
// damaged file is refused instead of read past its end. Writers go through
// AtomicFileWriter: a table appears under its name only when it is complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Korvella {

// Mode 1: binary writing (created or truncated); any other mode: binary
// reading. NULL when the file cannot be opened.
FILE* openFile(const std::string& path, int mode);
void closeFile(FILE* file);

// Transfer count bytes; return the number transferred (0 for a NULL file or a
// count below 1).
int writeData(FILE* file, const void* data, int count);
int readData(FILE* file, void* buffer, int count);

// Bytes from the current position to the end of the file; -1 when unknown.
long long remainingBytes(FILE* file);

// Fixed-size fields. The readers fail when fewer bytes than needed are left.
bool writeInt32(FILE* file, int32_t value);
bool writeDouble(FILE* file, double value);
bool writeDoubles(FILE* file, const double* values, int count);
bool readInt32(FILE* file, int32_t* value);
bool readDouble(FILE* file, double* value);
bool readDoubles(FILE* file, double* values, int count);
// Moves count bytes forward; fails when they are not in the file.
bool skipBytes(FILE* file, long long count);

// int32 byte count, then the bytes without terminator.
bool writeString(FILE* file, const std::string& text);
// Refuses a negative count or one larger than the rest of the file.
bool readString(FILE* file, std::string* text);

// Row matrix: int32 row count R, then per row an int32 count and that many
// doubles. The writer writes rows x columns with equal counts.
bool writeDoubleMatrix(FILE* file, double** matrix, int rows, int columns);
// Allocates rows x columns when *matrix is NULL (the caller then owns it,
// released with NR_FreeMatrix2D). Reads a stored matrix of exactly that shape.
bool readDoubleMatrix(FILE* file, double**& matrix, int rows, int columns);
// Tolerant form: a stored matrix with more rows or more values per row is read
// as its top-left rows x columns part and the file position ends behind the
// whole stored matrix; fewer rows or values than asked for are refused.
bool readDoubleMatrixOldFormat(FILE* file, double**& matrix, int rows, int columns);

// Contiguous blocks (last index fastest) of the numerical library's matrices,
// whose data lies in one block behind the first innermost pointer.
bool writeDoubleMatrix_2D(FILE* file, double** matrix, int d1, int d2);
bool writeDoubleMatrix_3D(FILE* file, double*** matrix, int d1, int d2, int d3);
bool writeDoubleMatrix_4D(FILE* file, double**** matrix, int d1, int d2, int d3, int d4);
// Allocate when the matrix is NULL; a matrix the caller passes must have the
// given shape. Fail when the block is not in the file.
bool readDoubleMatrix_2D(FILE* file, double**& matrix, int d1, int d2);
bool readDoubleMatrix_3D(FILE* file, double***& matrix, int d1, int d2, int d3);
bool readDoubleMatrix_4D(FILE* file, double****& matrix, int d1, int d2, int d3, int d4);

// Writes to "<path>.tmp<unique>" in the same folder and renames it over path
// on commit, after a complete and error-free write. Whatever was not committed
// is removed when the writer goes away.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // NULL when the temporary file cannot be created.
  FILE* open(const std::string& path);
  // Flushes, closes and renames; false (file removed) on any write error.
  bool commit();
  void abandon();
  FILE* file() const { return file_; }

 private:
  FILE* file_ = nullptr;
  std::string path_;
  std::string temporaryPath_;
};

// The 15 bytes that scramble the parameter text of table-file heads.
inline constexpr char kTableFileScrambleKey[] = "KorvellaTables1";
inline constexpr int kTableFileScrambleKeyLength = 15;
// Byte i becomes (byte + key[i mod 15]) mod 256, and back.
void scrambleText(std::string& text);
void unscrambleText(std::string& text);

// Type codes that open every interpolation table file.
enum TableFileType : int32_t {
  TABLE_FILE_LINEAR_OLD = 1,
  TABLE_FILE_SPLINE_OBSOLETE = 2,
  TABLE_FILE_SPLINE_3 = 3,
  TABLE_FILE_SPLINE_4 = 4,
  TABLE_FILE_SPLINE_5 = 5,
  TABLE_FILE_SPLINE_6 = 6,
  TABLE_FILE_SPLINE_7 = 7,
  TABLE_FILE_SPLINE_8 = 8,
  TABLE_FILE_LINEAR = 9,
  TABLE_FILE_BICUBIC = 10,
  TABLE_FILE_SPLINE = 11,
};
// Layouts 8 to 11 carry the six strings behind the numeric head.
inline bool tableFileHasStrings(int32_t typeCode) { return typeCode >= 8 && typeCode <= 11; }

inline constexpr const char* kTableFileHeaderText = "Quenmark - Interpolation File";

// The common head of the interpolation layouts.
struct TableFileHead {
  int32_t typeCode = 0;
  double molar_mass = 0;
  int32_t p_steps = 0;
  int32_t h_steps = 0;
  double p_min = 0;
  double h_min = 0;
  double p_max = 0;
  double h_max = 0;
  double critical_pressure = 0;
  int32_t criticalIndex = 0;
  // Layouts 8 to 11 only. The parameter text is kept plain here; it is
  // scrambled on the way to the file and unscrambled on the way back.
  std::string createDateTime;
  std::string originalMediumName;
  std::string originalInterpolationParameters;
  std::string createVersion;
  std::string createRevision;
};

// Writes the head; for layouts with strings the header text and the local time
// of this write come first, the stored texts as the head holds them.
bool writeTableFileHead(FILE* file, const TableFileHead& head);
// Reads the head; the header text is read and discarded. The type code is
// not judged here: each file kind refuses the codes it does not read.
bool readTableFileHead(FILE* file, TableFileHead* head);
// The local time in the form written into table heads.
std::string tableFileTimeText();

// Text writers of the C source export; "%.17g" reproduces every double. The
// prefix and name are reduced to [A-Za-z0-9_] before they become identifiers.
// Each fails (writing nothing) for n below 1.
bool writeDArray2File(FILE* file, const char* name, const char* prefix, const double* values, int n);
bool writeIArray2File(FILE* file, const char* name, const char* prefix, const int* values, int n);
void writeD_2DCoeff_2File(FILE* file, double** rows, int r, int c);
// Cells (i, j) of an (nP-1) x (nH-1) grid, each an r x c matrix: per pressure
// row the cells up to iBubble[i] and from the dew side on, leaving out the
// two-phase gap.
bool writeDMatrixCoeff_2File(FILE* file, const char* name, const char* prefix, double**** cells,
                             const int* iBubble, const int* iDew, int nP, int nH, int r, int c);
// Letters, digits and '_' kept, every other byte replaced by '_'.
std::string cIdentifier(const char* text);

// Splits text at separator outside parentheses and outside the first quoted
// section after each position; at most maxSplits splits, the last piece
// taking the rest. Pieces are verbatim.
std::vector<std::string> splitStr(const std::string& text, char separator, int maxSplits);

}  // namespace Korvella
