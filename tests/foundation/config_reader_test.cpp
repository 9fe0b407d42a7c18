// The configuration reader: key matching, numbered keys, comments, text and
// formula values, the no-value path, line limits, line ends and sections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/config_reader.h"
#include "foundation/message.h"
#include "support/recording_host.h"

using namespace korvella::test;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line ends byte for byte. In text mode Windows would turn each '\n' into
// "\r\n", and the plain '\n' variant would no longer be tested there.
std::string writeFile(const std::string& name, const std::string& content) {
  const fs::path dir = fs::temp_directory_path() / "korvella_config_reader_test";
  fs::create_directories(dir);
  const fs::path path = dir / name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path reaches a reader. An existing file of the same name is truncated, so repeated runs
  // start from the same content.
  std::ofstream(path, std::ios::binary) << content;
  return path.string();
}

// Expects text with bare '\n' ends: "a\nb" becomes "a\r\nb", while text that already had "\r\n"
// would get a second '\r'.
std::string withCrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// "1" followed by 600 times "+1" gives 1201 characters. That is above the formula limit of 999 but
// keeps the line below the line limit of 4000, so it is the parser and not the line reader that
// refuses it.
const std::string longFormula = "1" + [] {
  std::string s;
  for (int i = 0; i < 600; ++i) s += "+1";
  return s;
}();

// A user-liquid-like file with every trap the key search has to avoid.
const std::string sampleText =
    "; sample liquid\n"
    "NumberOfPointsForDensity = 2\n"
    "rho10 = 5\n"
    "rho1 = 1000 ; kg/m3\n"
    "rho_T1 = 5\n"
    "T1\t=\t300\n"
    "rho2=999.5;density\n"
    "; at 20 degC\n"
    ";\n"
    "; not collected\n"
    "A = 2*3+1\n"
    "H = 2.5\n"
    "Hn = -2.5\n"
    "B = Link:other\n"
    "C = a\\;b\\nc   \n"
    "D = first\n"
    "D = second\n"
    "note ; E = 9\n"
    "xF = 9\n"
    "G = 2---3\n"
    "Z = 1/0\n"
    "N = sqrt(-1)\n"
    "O = 10^400\n"
    "R = X1+1\n"
    "P = EXP(1)\n"
    "Big = 3e9\n"
    "Empty =\n"
    "Formula = " + longFormula + "\n"
    "Long = 1 ; " + std::string(4000, 'c') + "\n"
    "bad1 = 1/0\n"
    "Unit = degC\n";

// Selects the lookup in runCases: SetFloat, SetInteger or SetString.
enum class Op { floatValue, integerValue, text };

// One lookup together with everything observable after it. The two pointers at the end have
// defaults, so rows without a text or a comment can leave them out.
struct ReaderCase {
  Op op;
  const char* name;
  int index;  // -1: plain key
  // Cast to int for integerValue and not looked at for text. Rows with a failed numeric lookup
  // hold 0, because the reader overwrites the caller's variable even then.
  double expected;
  // Independent of errorFlag: the link value B and the absent text key E both return 0 without
  // raising the flag.
  int result;     // return value of the lookup
  int errorFlag;  // error flag after the lookup
  // The complete list in the order of recording; an empty list means that the lookup must stay
  // silent.
  std::vector<std::string> messages;
  // Has to be set in each text row, since it is compared as a C string. "untouched" means that the
  // lookup left the caller's buffer as it was.
  const char* text = nullptr;     // expected text for Op::text
  const char* comment = nullptr;  // expected last comment, nullptr: none
};

// A value that fails during evaluation gives two messages: an error with the cause and then a
// fatal error saying that the key has no value. The prefix also shows which lookup was asked, so
// the float and integer variants differ.
const std::string kFloat = "Korvella-Error(CBuilderStructure::SetFloat): ";
const std::string kFatalFloat = "Korvella-Fatal-Error(CBuilderStructure::SetFloat): ";
const std::string kInt = "Korvella-Error(CBuilderStructure::SetInteger): ";
const std::string kFatalInt = "Korvella-Fatal-Error(CBuilderStructure::SetInteger): ";
// Refusals while the formula is being set, such as a reference or an empty text, carry this
// prefix. Failures during evaluation, such as 1/0, are reported by the reader under kFloat or kInt
// instead.
const std::string kParser = "Korvella-Error(CParser::SetFormular): ";

// The order of rows matters, because they all run on one reader. The second G row expects just the
// fatal message since the row before it has already failed to evaluate G; moving it to the front
// would bring the syntax error back. Big shows the opposite: 3e9 is too large for a 32-bit
// integer, yet the later float lookup of the same key succeeds.
std::vector<ReaderCase> readerCases() {
  // Keys must match as a whole: rho with index 1 gives 1000 from rho1, not 5 from rho10 or rho_T1,
  // and F is not found in xF. E stands behind a semicolon and so counts as absent. The comment of
  // rho2 joins the text on its line with the comment line below and ends at the bare semicolon. As
  // integers, 2.5 becomes 3 and -2.5 becomes -2.
  return {
      {Op::integerValue, "NumberOfPointsForDensity", -1, 2, 1, 0, {}},
      {Op::floatValue, "rho", 1, 1000, 1, 0, {}, nullptr, "kg/m3"},
      {Op::floatValue, "rho", 10, 5, 1, 0, {}},
      {Op::floatValue, "rho", 2, 999.5, 1, 0, {}, nullptr, "density\nat 20 degC"},
      {Op::floatValue, "T", 1, 300, 1, 0, {}},
      {Op::floatValue, "A", -1, 7, 1, 0, {}},
      {Op::integerValue, "A", -1, 7, 1, 0, {}},
      {Op::integerValue, "H", -1, 3, 1, 0, {}},
      {Op::integerValue, "Hn", -1, -2, 1, 0, {}},
      {Op::floatValue, "B", -1, 0, 0, 0, {}},
      {Op::text, "C", -1, 0, 1, 0, {}, "a;b\nc"},
      {Op::text, "D", -1, 0, 1, 0, {}, "first"},
      {Op::text, "Unit", -1, 0, 1, 0, {}, "degC"},
      {Op::text, "E", -1, 0, 0, 0, {}, "untouched"},
      {Op::floatValue, "E", -1, 0, 0, 1, {}},
      {Op::floatValue, "F", -1, 0, 0, 1, {}},
      {Op::floatValue, "rho", 3, 0, 0, 1, {}},
      {Op::floatValue, "G", -1, 0, 0, 1,
       {kFloat + "The value \"2---3\" of G cannot be evaluated: syntax error\n",
        kFatalFloat + "No Value for G\n"}},
      // Asked again: no new evaluation, straight to the no-value path.
      {Op::floatValue, "G", -1, 0, 0, 1, {kFatalFloat + "No Value for G\n"}},
      {Op::integerValue, "G", -1, 0, 0, 1, {kFatalInt + "No Value for G\n"}},
      {Op::floatValue, "Z", -1, 0, 0, 1,
       {kFloat + "The value \"1/0\" of Z cannot be evaluated: division by zero\n",
        kFatalFloat + "No Value for Z\n"}},
      {Op::floatValue, "N", -1, 0, 0, 1,
       {kFloat + "The value \"sqrt(-1)\" of N cannot be evaluated: result is not a finite number\n",
        kFatalFloat + "No Value for N\n"}},
      {Op::integerValue, "O", -1, 0, 0, 1,
       {kInt + "The value \"10^400\" of O cannot be evaluated: result is not a finite number\n",
        kFatalInt + "No Value for O\n"}},
      {Op::floatValue, "R", -1, 0, 0, 1,
       {kParser + "Index>Dim oder Index<1\n", kFatalFloat + "No Value for R\n"}},
      {Op::floatValue, "P", -1, 0, 0, 1,
       {kParser + "Index>Dim oder Index<1\n", kFatalFloat + "No Value for P\n"}},
      {Op::integerValue, "Big", -1, 0, 0, 1,
       {kInt + "The value 3e+09 of Big is not a valid integer\n", kFatalInt + "No Value for Big\n"}},
      {Op::floatValue, "Big", -1, 3e9, 1, 0, {}},
      {Op::floatValue, "Empty", -1, 0, 0, 1,
       {kParser + "No Formular\n", kFatalFloat + "No Value for Empty\n"}},
      {Op::floatValue, "Formula", -1, 0, 0, 1,
       {kParser + "The formula is longer than 999 characters and is not evaluated\n",
        kFatalFloat + "No Value for Formula\n"}},
      {Op::text, "Long", -1, 0, 0, 0,
       {"Korvella-Error(CBuilderStructure::SetString): The line of Long is longer than 4000 "
        "characters and is not read\n"},
       "untouched"},
      {Op::floatValue, "Long", -1, 0, 0, 1,
       {"Korvella-Error(CBuilderStructure::SetString): The line of Long is longer than 4000 "
        "characters and is not read\n",
        kFatalFloat + "No Value for Long\n"}},
      // The no-value message names the key without its index.
      {Op::floatValue, "bad", 1, 0, 0, 1,
       {kFloat + "The value \"1/0\" of bad1 cannot be evaluated: division by zero\n",
        kFatalFloat + "No Value for bad\n"}},
  };
}

// Takes a reader that has not been asked anything yet, because the table counts on G being
// evaluated for the first time here. The error flag and the recorded messages are cleared for each
// row; what the reader remembers about failed values is kept.
void runCases(CBuilderStructure& reader) {
  for (const ReaderCase& c : readerCases()) {
    SCOPED_TRACE(std::string(c.name) + (c.index >= 0 ? std::to_string(c.index) : ""));
    clearRecordedMessages();
    reader.ClearErrorFlag();
    int result = -1;
    if (c.op == Op::floatValue) {
      double value = -7.0;  // a failed lookup must not leave this or any earlier value
      result = c.index >= 0 ? reader.SetFloat(c.name, c.index, value) : reader.SetFloat(c.name, value);
      EXPECT_EQ(value, c.expected);
    } else if (c.op == Op::integerValue) {
      int value = -7;
      result = c.index >= 0 ? reader.SetInteger(c.name, c.index, value)
                            : reader.SetInteger(c.name, value);
      // The table stores doubles, so -2.0 is compared as -2. The integer rows hold small whole
      // numbers, for which the cast loses nothing.
      EXPECT_EQ(value, static_cast<int>(c.expected));
    } else {
      // SetString takes the pointer by reference and can set it, and the result is released with
      // free, so the starting buffer has to come from malloc too. The start text needs 10 of the
      // 16 bytes. Unlike a number, a text is left alone when the lookup fails.
      char* value = static_cast<char*>(std::malloc(16));
      std::strcpy(value, "untouched");
      result = reader.SetString(c.name, value);
      EXPECT_STREQ(value, c.text);
      std::free(value);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(reader.GetErrorFlag(), c.errorFlag);
    // Comparing the whole list also catches an extra message, a repeated one or a wrong order.
    EXPECT_EQ(recordedTexts(), c.messages);
    // Starts as null so that a lookup without a comment can be told apart. When there is one, the
    // caller owns the text and frees it; free accepts the null of the other case.
    char* comment = nullptr;
    reader.GetActualComment(comment);
    if (c.comment) {
      EXPECT_STREQ(comment, c.comment);
    } else {
      EXPECT_EQ(comment, nullptr);
    }
    std::free(comment);
  }
}

}  // namespace

// The same table has to hold for both line ends, so no '\r' may stay behind in a text value such
// as degC or in a collected comment.
TEST(ConfigReader, LookupsOnUnixAndWindowsLineEnds) {
  MessageStateGuard guard;
  CallbackFunctions* context = newRecordingContext();
  for (const auto& [name, content] : {std::pair{"sample_lf.cfg", sampleText},
                                      std::pair{"sample_crlf.cfg", withCrlf(sampleText)}}) {
    SCOPED_TRACE(name);
    // A new reader for each file: with a shared one, the failures remembered from the first pass
    // would suppress the evaluation messages expected in the second.
    CBuilderStructure reader(writeFile(name, content).c_str(), context);
    runCases(reader);
  }
  context->destroy(context);
}

// A value starting with "Link:" is present but is no number. SetFloat returns 0 and writes 0.0,
// yet raises the link flag instead of the error flag, so a caller can tell a link from a missing
// key.
TEST(ConfigReader, LinkValuesAndLastValue) {
  MessageStateGuard guard;
  CBuilderStructure reader(nullptr);
  reader.Initialize("B = Link:other ; see there\nA = 1\n");
  double value = 5;
  EXPECT_EQ(reader.SetFloat("B", value), 0);
  EXPECT_EQ(value, 0.0);
  short link = 0;
  reader.GetFlagLink(link);
  EXPECT_EQ(link, 1);
  EXPECT_EQ(reader.GetErrorFlag(), 0);
  char* last = nullptr;
  reader.GetActualString(last);
  // The last value is kept without the comment after the semicolon, even though the numeric lookup
  // returned 0.
  EXPECT_STREQ(last, "Link:other");
  std::free(last);

  EXPECT_EQ(reader.CheckString("A"), 1);
  // The flag describes the latest lookup: finding the plain value of A takes it back to 0.
  reader.GetFlagLink(link);
  EXPECT_EQ(link, 0);
  // CheckString asks for presence, so a link counts as found here although SetFloat gave 0 for it.
  EXPECT_EQ(reader.CheckString("B"), 1);
}

// A null path, a missing file and a directory behave alike: numbers become 0, the text pointer
// stays null, and no message is recorded.
TEST(ConfigReader, WithoutTextEveryLookupMisses) {
  MessageStateGuard guard;
  CallbackFunctions* context = newRecordingContext();
  // The cast gives the list one element type; a bare nullptr next to string literals would not
  // compile.
  for (const char* path : {static_cast<const char*>(nullptr), "/nonexistent/Liquid_X.cfg", "/"}) {
    CBuilderStructure reader(path, context);
    double value = 3;
    int count = 3;
    char* text = nullptr;
    EXPECT_EQ(reader.SetFloat("rho", 1, value), 0);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(reader.SetInteger("n", count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(reader.SetString("Unit", text), 0);
    EXPECT_EQ(text, nullptr);
    // The flag comes from the numeric lookups. A missing text key alone leaves it at 0, as the
    // text row for E in the table shows.
    EXPECT_EQ(reader.GetErrorFlag(), 1);
  }
  EXPECT_TRUE(recordedMessages().empty());
  context->destroy(context);
}

// The brackets cause a warning and not a refusal: the lookup returns 1 and delivers the text with
// them. A single call records the same warning twice, which the expected list spells out.
TEST(ConfigReader, WarnsAboutBracketsInTextValues) {
  MessageStateGuard guard;
  Korvella_set_debug_level(KORVELLA_WARNING_MESSAGE);
  CallbackFunctions* context = newRecordingContext();
  CBuilderStructure reader(context);
  reader.Initialize("eta = 1 [Pa s]\n");
  char* text = nullptr;
  EXPECT_EQ(reader.SetString("eta", text), 1);
  EXPECT_STREQ(text, "1 [Pa s]");
  std::free(text);
  const std::string warning =
      "Korvella-Warning(CBuilderStructure::SetString): The characters '[' and ']' in eta should "
      "not be used\n";
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{warning, warning}));
  context->destroy(context);
}

// The key k occurs in three sections, so its value tells where the search runs: 1 in Project, 2 in
// Pump, 3 in file.v2.
TEST(ConfigReader, SectionsNarrowTheSearch) {
  MessageStateGuard guard;
  Korvella_set_debug_level(KORVELLA_WARNING_MESSAGE);
  CallbackFunctions* context = newRecordingContext();
  CBuilderStructure reader(context);
  reader.Initialize("[Project]\nk = 1\n[Pump]\nk = 2\n[file.v2]\nk = 3\n");
  std::list<std::string> names;
  reader.GatherPathDevices(&names);
  // Names arrive in file order and without brackets; the section with a dot in its name is not
  // listed.
  EXPECT_EQ(names, (std::list<std::string>{"Project", "Pump"}));

  double value = 0;
  EXPECT_EQ(reader.SetPathDevice("Pump"), 1);
  // CheckPath leaves the selected section alone: k still reads 2 afterwards, not the 3 of file.v2.
  EXPECT_EQ(reader.CheckPath("file.v2"), 1);
  EXPECT_EQ(reader.CheckPath("Project"), 0);
  reader.SetFloat("k", value);
  EXPECT_EQ(value, 2.0);

  EXPECT_EQ(reader.SetPathDevice("Valve"), 0);
  EXPECT_EQ(reader.GetErrorFlag(), 1);
  EXPECT_EQ(recordedTexts(), (std::vector<std::string>{
                                "Korvella-Warning(CBuilderStructure::SetPathDevice): The String "
                                "'[Valve]' could not be found\n"}));
  // The failed selection also dropped Pump, so the search finds the first k of the text again,
  // which is 1.
  reader.SetFloat("k", value);
  EXPECT_EQ(value, 1.0);
  context->destroy(context);
}

// SetFloatList takes the count from the key n and stores v1 in element 1, so three values need
// four elements. v2 is absent and gets the default -1; the others are evaluated as formulas, 1+1
// to 2 and 2^3 to 8.
TEST(ConfigReader, ListsAndPlainNumbers) {
  MessageStateGuard guard;
  CBuilderStructure reader(nullptr);
  reader.Initialize("n = 3\nv1 = 1+1\nv3 = 2^3\nd = 1.5e3 trailing\nw = abc\n");
  double* values = nullptr;
  EXPECT_EQ(reader.SetFloatList("v", values, -1.0, "n"), 3);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values[1], 2.0);
  EXPECT_EQ(values[2], -1.0);
  EXPECT_EQ(values[3], 8.0);
  // A count no text of this size can describe is refused, not allocated.
  CBuilderStructure huge(nullptr);
  huge.Initialize("n = 1e9\nv1 = 1\n");
  // One billion doubles would need about 8 GB. The free below relies on the refused call leaving a
  // pointer that can still be freed.
  EXPECT_EQ(huge.SetFloatList("v", values, -1.0, "n"), 0);
  std::free(values);

  double d = 0;
  // SetDouble reads the leading number and ignores what follows, so "1.5e3 trailing" gives 1500.
  // Without a leading number the result is 0 and the given default is stored; the indexed call
  // without a default stores 0.
  EXPECT_EQ(reader.SetDouble("d", d, 7.0), 1);
  EXPECT_EQ(d, 1500.0);
  EXPECT_EQ(reader.SetDouble("w", d, 7.0), 0);
  EXPECT_EQ(d, 7.0);
  EXPECT_EQ(reader.SetDouble("v", 2, d), 0);
  EXPECT_EQ(d, 0.0);

  char buffer[4];
  // The constant pointer makes sure that the calls write into the array and cannot replace the
  // pointer.
  char* const target = buffer;
  EXPECT_EQ(reader.SetString("n", target, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "3");
  EXPECT_EQ(reader.SetString("w", target, sizeof buffer), 1);
  // The size includes the terminating zero: "abc" just fits into four bytes. The longer text is
  // refused as a whole, so the buffer still holds "abc" and not a cut-off value.
  EXPECT_EQ(reader.SetString("d", target, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "abc");
}
