// Binary table files: byte-exact layouts, tolerant and strict matrix reads,
// refusal of short and damaged files, atomic writes, the scrambled parameter
// text, the C source writers and the quote- and parenthesis-aware splitter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/table_file.h"
#include "numerics/arrays.h"

using namespace Korvella;
namespace fs = std::filesystem;

namespace {

// The process id keeps test runs in parallel processes apart. The folder is created on every call,
// so it exists whenever a path is asked for, even after a removal.
fs::path tempDir() {
  const fs::path dir =
      fs::temp_directory_path() / ("korvella_table_file_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// Stream buffer iterators take each byte as it is, whereas formatted input would skip bytes that
// look like white space. A file that cannot be opened yields an empty vector.
std::vector<unsigned char> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary and closes at the end of the statement, so the bytes are in the file
// when the function returns. Earlier content is replaced.
void writeBytesTo(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Little-endian encoders independent of the code under test.
void putInt(std::vector<unsigned char>& out, int32_t v) {
  // Shifting an unsigned value gives the two's complement bytes for negative numbers as well: -7
  // becomes F9 FF FF FF.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}
void putDouble(std::vector<unsigned char>& out, double v) {
  uint64_t u;
  // Copies the bit pattern without converting the value; the loop then fixes the byte order
  // whatever the machine uses.
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

// A stored row matrix with value 100*i + j in row i, column j.
std::vector<unsigned char> rowMatrixBytes(int rows, int columns) {
  // Every row carries its own value count, so the size is 4 + rows * (4 + 8 * columns): 304 bytes
  // for 5 by 7.
  std::vector<unsigned char> out;
  putInt(out, rows);
  for (int i = 0; i < rows; ++i) {
    putInt(out, columns);
    for (int j = 0; j < columns; ++j) putDouble(out, 100.0 * i + j);
  }
  return out;
}

// No SetUp is needed because path() creates the folder through tempDir(); TearDown removes it with
// all its files, so each test starts empty.
class TableFileTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(tempDir()); }
  fs::path path(const char* name) { return tempDir() / name; }
};

// Writes one of each primitive, compares the file with bytes built by the independent encoders,
// then reads it back. The fields carry no tags, so write, expectation and read must keep the same
// order.
TEST_F(TableFileTest, PrimitivesWriteTheDocumentedBytes) {
  const fs::path p = path("bytes.bin");
  double** m = NR_NewMatrix2D(2, 3);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = 10.0 * i + j + 0.5;
  // The second argument picks the direction: 1 opens for writing, 0 for reading.
  FILE* f = openFile(p.string(), 1);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(writeInt32(f, -7));
  EXPECT_TRUE(writeString(f, ""));
  EXPECT_TRUE(writeString(f, "abc"));
  EXPECT_TRUE(writeDoubleMatrix(f, m, 2, 3));
  EXPECT_TRUE(writeDoubleMatrix_2D(f, m, 2, 3));
  EXPECT_EQ(writeData(f, "xy", 2), 2);
  closeFile(f);

  // In total 4 + 4 + 7 + 60 + 48 + 2 = 125 bytes. The empty string is a bare length of 0, and a
  // string has no terminator.
  std::vector<unsigned char> expected;
  putInt(expected, -7);
  putInt(expected, 0);
  putInt(expected, 3);
  for (char c : std::string("abc")) expected.push_back(static_cast<unsigned char>(c));
  putInt(expected, 2);
  for (int i = 0; i < 2; ++i) {
    putInt(expected, 3);
    for (int j = 0; j < 3; ++j) putDouble(expected, 10.0 * i + j + 0.5);
  }
  // The plain block holds the six values alone, without row or column counts, so its reader must
  // be told the shape.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) putDouble(expected, 10.0 * i + j + 0.5);
  expected.push_back('x');
  expected.push_back('y');
  EXPECT_EQ(fileBytes(p), expected);

  f = openFile(p.string(), 0);
  int32_t i32 = 0;
  // Starts non-empty so that reading a string of length 0 is seen to clear it.
  std::string empty = "was", abc;
  double** rows = nullptr;
  double** block = nullptr;
  char tail[2];
  EXPECT_TRUE(readInt32(f, &i32));
  EXPECT_TRUE(readString(f, &empty));
  EXPECT_TRUE(readString(f, &abc));
  // The readers allocate the matrix themselves and the caller frees it, hence the null pointers
  // passed in.
  EXPECT_TRUE(readDoubleMatrix(f, rows, 2, 3));
  EXPECT_TRUE(readDoubleMatrix_2D(f, block, 2, 3));
  EXPECT_EQ(readData(f, tail, 2), 2);
  EXPECT_EQ(remainingBytes(f), 0);
  closeFile(f);
  EXPECT_EQ(i32, -7);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(abc, "abc");
  // Comparing six doubles from the start of row 0 relies on the rows lying one behind the other in
  // memory.
  EXPECT_EQ(std::memcmp(rows[0], m[0], 6 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(block[0], m[0], 6 * sizeof(double)), 0);
  EXPECT_EQ(std::string(tail, 2), "xy");
  NR_FreeMatrix2D(&m);
  NR_FreeMatrix2D(&rows);
  NR_FreeMatrix2D(&block);
}

TEST_F(TableFileTest, HigherBlocksRoundTripWithLastIndexFastest) {
  const fs::path p = path("blocks.bin");
  double*** m3 = NR_NewMatrix3D(2, 3, 4);
  double**** m4 = NR_NewMatrix4D(2, 2, 3, 2);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) m3[k][i][j] = 100 * k + 10 * i + j;
  // Fills all 2 * 2 * 3 * 2 = 24 values through the first row, which works because the storage is
  // one contiguous block.
  for (int l = 0; l < 24; ++l) m4[0][0][0][l] = l * 0.25;
  FILE* f = openFile(p.string(), 1);
  ASSERT_TRUE(writeDoubleMatrix_3D(f, m3, 2, 3, 4));
  ASSERT_TRUE(writeDoubleMatrix_4D(f, m4, 2, 2, 3, 2));
  closeFile(f);
  const auto bytes = fileBytes(p);
  // Just the 48 values, with no counts in front of either block.
  ASSERT_EQ(bytes.size(), (24u + 24u) * 8u);
  double second;
  std::memcpy(&second, bytes.data() + 8, 8);
  EXPECT_EQ(second, 1.0);  // m3[0][0][1]: the last index varies fastest

  double*** r3 = nullptr;
  double**** r4 = nullptr;
  f = openFile(p.string(), 0);
  ASSERT_TRUE(readDoubleMatrix_3D(f, r3, 2, 3, 4));
  ASSERT_TRUE(readDoubleMatrix_4D(f, r4, 2, 2, 3, 2));
  closeFile(f);
  EXPECT_EQ(r3[1][2][3], 123.0);
  // Position 1 * 12 + 1 * 6 + 2 * 2 + 1 = 23 in the flat order, the last of the 24 values.
  EXPECT_EQ(r4[1][1][2][1], 23 * 0.25);
  NR_FreeMatrix3D(m3, 2);
  NR_FreeMatrix3D(r3, 2);
  NR_FreeMatrix4D(m4, 2, 2);
  NR_FreeMatrix4D(r4, 2, 2);
}

// Stored is 5 by 7, asked for is 3 by 4. The reader has to pass over three values in each used row
// and the two remaining rows entirely; any miscount would make the integer behind the matrix come
// out wrong.
TEST_F(TableFileTest, TolerantReadTakesTheTopLeftPartAndEndsBehindTheMatrix) {
  const fs::path p = path("tolerant.bin");
  auto bytes = rowMatrixBytes(5, 7);
  putInt(bytes, 4242);  // what follows the matrix
  writeBytesTo(p, bytes);
  FILE* f = openFile(p.string(), 0);
  double** m = nullptr;
  ASSERT_TRUE(readDoubleMatrixOldFormat(f, m, 3, 4));
  int32_t next = 0;
  EXPECT_TRUE(readInt32(f, &next));
  closeFile(f);
  EXPECT_EQ(next, 4242);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m[i][j], 100.0 * i + j);
  NR_FreeMatrix2D(&m);
}

// Each damaged file must give false, leave the matrix pointer null and the string unchanged, so
// callers have nothing to clean up after a refusal.
TEST_F(TableFileTest, ShortAndDamagedFilesAreRefused) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int kind;  // 0 string, 1 tolerant 3x4, 2 strict 5x7, 3 block 2x3
  };
  std::vector<Case> cases;
  auto full = rowMatrixBytes(5, 7);
  // The missing three bytes belong to the last row, outside the 3 by 4 part asked for, and the
  // read is still refused.
  cases.push_back({"truncated row matrix", {full.begin(), full.end() - 3}, 1});
  cases.push_back({"fewer rows than asked", rowMatrixBytes(2, 7), 1});
  cases.push_back({"fewer values than asked", rowMatrixBytes(5, 3), 1});
  // The strict reader wants the stored shape to match exactly, so a surplus eighth column is an
  // error there, although the tolerant one accepts extra columns.
  cases.push_back({"strict read of another shape", rowMatrixBytes(5, 8), 2});
  std::vector<unsigned char> hugeRows;
  // The file ends right after this count of 2147483647 rows, so the count has to be checked
  // against the bytes left before it is used for allocation.
  putInt(hugeRows, 0x7fffffff);
  cases.push_back({"row count beyond the file", hugeRows, 1});
  std::vector<unsigned char> negativeRow;
  putInt(negativeRow, 3);
  putInt(negativeRow, -1);
  cases.push_back({"negative value count", negativeRow, 1});
  std::vector<unsigned char> longString;
  putInt(longString, 1000);
  longString.push_back('a');
  cases.push_back({"string longer than the file", longString, 0});
  std::vector<unsigned char> negativeString;
  putInt(negativeString, -5);
  cases.push_back({"negative string length", negativeString, 0});
  // Five doubles, 40 bytes, where a 2 by 3 block needs 48.
  std::vector<unsigned char> shortBlock(5 * 8, 0);
  cases.push_back({"block shorter than its shape", shortBlock, 3});
  cases.push_back({"no bytes at all", {}, 0});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = path("damaged.bin");
    writeBytesTo(p, c.bytes);
    FILE* f = openFile(p.string(), 0);
    ASSERT_NE(f, nullptr);
    double** m = nullptr;
    std::string s = "kept";
    // Starts as true so that a kind the switch does not handle fails the test instead of passing
    // unnoticed.
    bool ok = true;
    switch (c.kind) {
      case 0: ok = readString(f, &s); break;
      case 1: ok = readDoubleMatrixOldFormat(f, m, 3, 4); break;
      case 2: ok = readDoubleMatrix(f, m, 5, 7); break;
      case 3: ok = readDoubleMatrix_2D(f, m, 2, 3); break;
    }
    closeFile(f);
    EXPECT_FALSE(ok);
    EXPECT_EQ(m, nullptr);  // nothing left allocated for a refused read
    EXPECT_EQ(s, "kept");
  }
  // Dimensions that make no matrix never allocate or read.
  FILE* f = openFile(path("damaged.bin").string(), 0);
  double** m = nullptr;
  EXPECT_FALSE(readDoubleMatrix_2D(f, m, 0, 3));
  // 70000 * 70000 is 4,900,000,000 cells, beyond a 32-bit int, so the product must not be formed
  // in that type.
  EXPECT_FALSE(readDoubleMatrix_2D(f, m, 70000, 70000));
  closeFile(f);
  EXPECT_EQ(openFile(path("missing.bin").string(), 0), nullptr);
}

// Covers a writer that is dropped, one that commits and one that could not open its file.
TEST_F(TableFileTest, AtomicWriterShowsTheFileOnlyAfterCommit) {
  const fs::path p = path("atomic.bin");
  writeBytesTo(p, {1, 2, 3});
  {
    AtomicFileWriter writer;
    FILE* f = writer.open(p.string());
    ASSERT_NE(f, nullptr);
    writeInt32(f, 99);
    // While the writer is still open, readers of the target see the old three bytes.
    EXPECT_EQ(fileBytes(p), (std::vector<unsigned char>{1, 2, 3}));
  }  // abandoned: old content stays, no temporary file is left
  EXPECT_EQ(fileBytes(p), (std::vector<unsigned char>{1, 2, 3}));
  // One entry means that only atomic.bin remains, so dropping the writer also removed its
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(tempDir()), fs::directory_iterator()), 1);

  AtomicFileWriter writer;
  writeInt32(writer.open(p.string()), 99);
  // The test does not close the file itself: by the time commit returns, the new bytes must be
  // complete under the target name.
  EXPECT_TRUE(writer.commit());
  std::vector<unsigned char> expected;
  putInt(expected, 99);
  EXPECT_EQ(fileBytes(p), expected);

  AtomicFileWriter nowhere;
  EXPECT_EQ(nowhere.open((tempDir() / "no_such_folder" / "x.bin").string()), nullptr);
  // With no file open there is nothing to put in place, and commit has to report that.
  EXPECT_FALSE(nowhere.commit());
}

TEST(TableFileScrambling, FortyBytesRoundTripWithWrapAround) {
  std::string text;
  // The cast keeps the low eight bits: byte 0 is 200, byte 15 is 755 - 512 = 243. Both run past
  // 255 once a key byte is added, so the wrap-around is exercised.
  for (int i = 0; i < 40; ++i) text.push_back(static_cast<char>(i * 37 + 200));  // many above 127
  std::string stored = text;
  scrambleText(stored);
  ASSERT_EQ(stored.size(), 40u);
  const std::string key = "KorvellaTables1";
  for (int i = 0; i < 40; ++i) {
    // For byte 0 the key character has code 75, so 200 + 75 = 275 is stored as 19. The cast to
    // unsigned char matters, as plain char may be signed and would give a negative sum.
    const int expected = (static_cast<unsigned char>(text[i]) + key[i % 15]) % 256;
    EXPECT_EQ(static_cast<unsigned char>(stored[i]), expected) << i;
  }
  // Bytes 0, 15 and 30 are combined with the same key byte.
  EXPECT_EQ(static_cast<unsigned char>(stored[0]) - static_cast<unsigned char>(text[0]),
            static_cast<unsigned char>(stored[15]) - static_cast<unsigned char>(text[15]));
  unscrambleText(stored);
  EXPECT_EQ(stored, text);
  std::string empty;
  scrambleText(empty);
  EXPECT_EQ(empty, "");
}

// Writes a full head, checks which texts are readable in the raw file, reads it back, and then
// writes the shorter layout that an older type code selects.
TEST_F(TableFileTest, CommonHeadRoundTripsAndScramblesTheParameters) {
  const fs::path p = path("head.bin");
  TableFileHead head;
  head.typeCode = TABLE_FILE_SPLINE;
  head.molar_mass = 0.044;
  head.p_steps = 50;
  head.h_steps = 60;
  head.p_min = 1e5;
  head.h_min = -1e5;
  head.p_max = 7e6;
  head.h_max = 6e5;
  head.critical_pressure = 7.3e6;
  head.criticalIndex = 48;
  head.originalMediumName = "KORVELLA.CO2";
  head.originalInterpolationParameters = "PMIN=1e5,PMAX=7e6";
  head.createVersion = "1.9.0 Morva";
  head.createRevision = "9392";
  FILE* f = openFile(p.string(), 1);
  ASSERT_TRUE(writeTableFileHead(f, head));
  closeFile(f);

  const auto bytes = fileBytes(p);
  const std::string raw(bytes.begin(), bytes.end());
  EXPECT_NE(raw.find("Quenmark - Interpolation File"), std::string::npos);
  EXPECT_NE(raw.find("KORVELLA.CO2"), std::string::npos);
  // The medium name stays readable while the parameter text does not, so the two take different
  // paths in the writer.
  EXPECT_EQ(raw.find("PMIN=1e5"), std::string::npos);  // stored scrambled

  TableFileHead back;
  f = openFile(p.string(), 0);
  ASSERT_TRUE(readTableFileHead(f, &back));
  closeFile(f);
  EXPECT_EQ(back.typeCode, head.typeCode);
  EXPECT_EQ(back.p_steps, 50);
  EXPECT_EQ(back.criticalIndex, 48);
  EXPECT_EQ(back.critical_pressure, 7.3e6);
  EXPECT_EQ(back.originalInterpolationParameters, head.originalInterpolationParameters);
  EXPECT_EQ(back.createRevision, "9392");
  // The test never sets this field, so a non-empty value shows that writing the head supplies the
  // time.
  EXPECT_FALSE(back.createDateTime.empty());

  // The older layouts stop after the ten numeric fields: 4+8+4+4+5*8+4 bytes.
  head.typeCode = TABLE_FILE_SPLINE_7;
  f = openFile(p.string(), 1);
  ASSERT_TRUE(writeTableFileHead(f, head));
  closeFile(f);
  // The sum is 64 bytes. The text fields are still set in head, so the exact size proves that this
  // layout leaves them out.
  EXPECT_EQ(fs::file_size(p), 64u);
}

TEST(TableFileCSource, ArrayWriters) {
  char* text = nullptr;
  size_t size = 0;
  // The stream writes into memory it allocates itself. text and size are valid once the stream is
  // closed, and text must then be released with free.
  FILE* f = open_memstream(&text, &size);
  const double one[] = {0.1};
  const double three[] = {1, -2.5, 1e300};
  const int ints[] = {4, -5};
  EXPECT_TRUE(writeDArray2File(f, "x", "R134a", one, 1));
  EXPECT_TRUE(writeDArray2File(f, "y", "tab", three, 3));
  EXPECT_TRUE(writeIArray2File(f, "n", "tab", ints, 2));
  // An array without elements is refused before any output: the expected text below holds no trace
  // of z.
  EXPECT_FALSE(writeDArray2File(f, "z", "tab", three, 0));
  EXPECT_TRUE(writeDArray2File(f, "v", "a\"b;c", one, 1));  // host text never reaches the source
  std::fclose(f);
  EXPECT_STREQ(text,
               "static const double R134a_x[1]={0.10000000000000001};\n"
               "static const double tab_y[3]={1,-2.5,1.0000000000000001e+300};\n"
               "static const int tab_n[2]={4,-5};\n"
               "static const double a_b_c_v[1]={0.10000000000000001};\n");
  std::free(text);
}

// A cell is left out when its column lies strictly between the bubble and dew index of its row.
// Row 0 has 1 and 3, so column 2 is missing; row 1 has 2 and 2, so all five columns stay.
TEST(TableFileCSource, CoefficientCellsLeaveOutTheTwoPhaseGap) {
  const int nP = 3, nH = 6;
  double**** cells = NR_NewMatrix4D(nP - 1, nH - 1, 2, 2);
  for (int i = 0; i < nP - 1; ++i)
    for (int j = 0; j < nH - 1; ++j) cells[i][j][0][0] = 10 * i + j;
  const int iBubble[] = {1, 2}, iDew[] = {3, 2};
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  ASSERT_TRUE(writeDMatrixCoeff_2File(f, "c", "t", cells, iBubble, iDew, nP, nH, 2, 2));
  std::fclose(f);
  std::string s(text);
  std::free(text);
  const std::string head = "static const double t_c[]={";
  ASSERT_EQ(s.substr(0, head.size()), head);
  std::vector<int> firsts;
  size_t pos = head.size();
  while (pos < s.size() && s[pos] != '}') {
    // Each cell takes one line, and the comma between cells stands at the start of the following
    // line; it is skipped so that stoi meets a number.
    if (s[pos] == ',' && pos > head.size() && s[pos - 1] == '\n') ++pos;  // cell separator
    const size_t eol = s.find('\n', pos);
    firsts.push_back(std::stoi(s.substr(pos, s.find(',', pos) - pos)));
    pos = eol + 1;
  }
  EXPECT_EQ(firsts, (std::vector<int>{0, 1, 3, 4, 10, 11, 12, 13, 14}));
  EXPECT_EQ(s.substr(s.size() - 3), "};\n");
  NR_FreeMatrix4D(cells, nP - 1, nH - 1);
}

TEST(TableFileSplit, Pieces) {
  struct Case {
    std::string text;
    char sep;
    // Limits the cuts, not the pieces: 1 gives two pieces, with later separators kept in the
    // second, and 0 returns the text whole. 999 is more than any row needs.
    int maxSplits;
    std::vector<std::string> pieces;
  };
  // Separators inside quotes or parentheses do not cut. Empty pieces are kept, also at the end,
  // and an empty text gives one empty piece. In "a),b,c" the stray closing parenthesis leaves the
  // nesting unbalanced, so no later comma cuts either.
  const std::vector<Case> cases = {
      {"a,,b", ',', 999, {"a", "", "b"}},
      {"a,", ',', 999, {"a", ""}},
      {"", ',', 999, {""}},
      {"f(a,b),c", ',', 999, {"f(a,b)", "c"}},
      {"a,b(c,d),e", ',', 999, {"a", "b(c,d)", "e"}},
      {"a,b,c", ',', 1, {"a", "b,c"}},
      {"a,b,c", ',', 0, {"a,b,c"}},
      {"x=\"a,b\",y", ',', 999, {"x=\"a,b\"", "y"}},
      {"x=\\\"a,b", ',', 999, {"x=\\\"a", "b"}},    // an escaped quote opens nothing
      {"a,\"b,c,d", ',', 999, {"a", "\"b,c,d"}},     // an unclosed quote protects the rest
      {"k=v,m=w", '=', 999, {"k", "v,m", "w"}},
      {"f(a,b,c", ',', 999, {"f(a,b,c"}},           // unbalanced: ends, rest in one piece
      {"a),b,c", ',', 999, {"a),b,c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitStr(c.text, c.sep, c.maxSplits), c.pieces);
  }
}

}  // namespace
