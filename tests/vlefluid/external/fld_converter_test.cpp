// The REFPROP fluid-file converter: the line reader and entry tables, the
// JSON writer, the section checks, block selection, and fluid files written
// from compiled-in records that convert back into the same coefficients and
// the same equation of state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/fld_fixture_writer.h"
#include "support/recording_context.h"
#include "vlefluid/external/refprop_fld_entries.h"
#include "vlefluid/external/refprop_fld_parser.h"
#include "vlefluid/helmholtz/helmholtz_eos.h"
#include "vlefluid/helmholtz/helmholtz_json.h"

using namespace Korvella::Refprop;
using namespace korvella::test;
namespace H = Korvella::Helmholtz;
namespace fs = std::filesystem;
using H::positivePart;

namespace {

// Wraps the writer's output in one object, because outputContentInJSONFormat writes members and
// leaves the braces to its caller. The count n is passed on as the number of entries to leave out
// at the end of the table: WriterCases passes 2, and its last two entries do not appear in the
// result.
std::string toJSON(const FLDEntryTable& table, size_t n = 0) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  outputContentInJSONFormat(writer, table, n);
  writer.EndObject();
  return buffer.GetString();
}

// Drops blanks and line feeds inside string values too, so "x  y" and "xy" look the same
// afterwards. A check on the spacing within a value has to be made on the raw text.
std::string compact(std::string text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

// What one call of the reader left behind: its result, its reason for a refusal, and how many
// doubles of the value block it used up (4 rows of 2 columns give an offset of 8).
struct Read {
  bool ok;
  std::string why;
  size_t offset;
  std::string next;  // the line the reader stopped at
};

// Runs the reader over the lines from a list that lives only as long as this call, which is why
// the line it stopped at is copied out. Without a block of the caller's, table rows go into static
// storage, so the data pointers in the entry table still hold after the return, but only until the
// next call without a block clears that storage.
Read read(FLDEntryTable& table, std::vector<std::string> lines, double* block = nullptr, size_t capacity = 0) {
  FLDLines list(lines.begin(), lines.end());
  static double storage[1000];
  // Clearing the storage on each call keeps numbers of an earlier read from passing for values of
  // this one, for example in the missing last cell of a short row.
  if (!block) {
    std::fill(std::begin(storage), std::end(storage), 0.0);
    block = storage;
    capacity = 1000;
  }
  FLDValueBlock values{block, capacity};
  auto it = list.begin();
  Read r;
  r.ok = readCoefficients(table, it, list.end(), values, &r.why);
  r.offset = values.offset;
  r.next = it == list.end() ? "<end>" : *it;
  return r;
}

}  // namespace

TEST(FluidFileLines, TrimAndLatin1) {
  std::string line = "\t  abc\r";
  // Both results match the number of leading tabs and blanks: one tab and two blanks before "abc",
  // and three blanks in the empty line. The second case shows that the result is not the length of
  // the remaining text.
  EXPECT_EQ(trimLine(line), 3u);
  EXPECT_EQ(line, "abc");
  std::string blanks = "   ";
  EXPECT_EQ(trimLine(blanks), 3u);
  // The Latin-1 byte E9 is the code point U+00E9, which takes the two bytes C3 A9 in UTF-8. Bytes
  // below 80 hex are the same in both encodings.
  EXPECT_EQ(iso_8859_1_to_utf8("\xE9"), "\xC3\xA9");
  EXPECT_EQ(iso_8859_1_to_utf8("a"), "a");
}

TEST(FluidFileLines, ReaderCases) {
  double a = -1, b = -1, c = -1;
  char code[8] = {0}, text[16] = {0};
  {
    SCOPED_TRACE("a tagged entry is filled only from a line whose comment begins with the tag");
    FLDEntryTable t;
    t.emplace_back(code, FLD_Code, "!Pointer", "", true, sizeof code);
    t.emplace_back(text, FLD_Text, "", "name", true, sizeof text);
    // The comment "!model name" does not begin with the tag, so the tagged entry keeps its empty
    // text and VS1 falls to the untagged entry after it. The line is not lost.
    EXPECT_TRUE(read(t, {"VS1 !model name"}).ok);
    EXPECT_STREQ(code, "");
    EXPECT_STREQ(text, "VS1");
    FLDEntryTable u;
    u.emplace_back(code, FLD_Code, "!Pointer", "", true, sizeof code);
    // The tag is "!Pointer" and the line says "!pointer", so the comparison must ignore case.
    EXPECT_TRUE(read(u, {"CPP   !pointer to Cp0 model"}).ok);
    EXPECT_STREQ(code, "CPP");
  }
  {
    SCOPED_TRACE("a backslash and a blank are a line break; a lone backslash stays");
    FLDEntryTable t;
    t.emplace_back(text, FLD_Text, "", "name", true, sizeof text);
    // The value ends in a backslash followed by blanks before the comment. That backslash
    // survives, so the trailing blanks have to be cut before backslash-blank pairs are turned into
    // line breaks; in the other order the value would end in a line break.
    EXPECT_TRUE(read(t, {"a\\ b\\c\\   !text"}).ok);
    EXPECT_STREQ(text, "a\nb\\c\\");
  }
  {
    SCOPED_TRACE("Fortran exponents, and a line with more words than entries");
    FLDEntryTable t;
    t.emplace_back(&a, FLD_Double, "", "a", true);
    t.emplace_back(&b, FLD_Double, "", "b", true);
    // The Fortran exponent letters d and D count as e: 3.5d2 is 350 and 1.0D-3 is 0.001. The words
    // 7 and 8 have no entry left to go to and are dropped without making the read fail.
    const Read r = read(t, {"3.5d2 1.0D-3 7 8 !two values"});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(a, 350);
    EXPECT_EQ(b, 0.001);
  }
  {
    SCOPED_TRACE("rows across empty lines, row count from a negative value");
    FLDEntryTable t;
    FLDEntryPointer& n = t.emplace_back(&c, FLD_Double, "", "n", true);
    FLDEntryPointer& table = t.emplace_back(nullptr, FLD_Table, "", "Dummy", true);
    // The table entry keeps the address of the count entry, so entries must stay where they are
    // while more are appended. The count has to come before the table, since it is read first.
    table.rowCount = &n;
    table.columnNames = {"x", "y"};
    // The count -4.0 gives 4 rows by its absolute value. The empty line and the comment line do
    // not count as rows, 99 exceeds the two columns and is dropped, and the row "7" leaves its
    // second cell at 0. The block then holds 1 2 3 4 5 6 7 0, row by row, and the reader stops at
    // "after" without consuming it.
    const Read r = read(t, {"-4.0 !rows", "1 2", "", "3 4", "!comment", "5 6 99", "7", "after"});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(table.rows, 4);
    EXPECT_EQ(r.offset, 8u);
    const double* v = static_cast<const double*>(table.data);
    EXPECT_EQ(v[4], 5);
    EXPECT_EQ(v[5], 6);
    EXPECT_EQ(v[6], 7);
    EXPECT_EQ(v[7], 0);
    EXPECT_EQ(r.next, "after");
  }
  {
    SCOPED_TRACE("refusals: 128 rows, a table beyond the buffer, a value that is not finite");
    FLDEntryTable t;
    FLDEntryPointer& n = t.emplace_back(&c, FLD_Double, "", "n", true);
    FLDEntryPointer& table = t.emplace_back(nullptr, FLD_Table, "", "Dummy", true);
    table.rowCount = &n;
    table.columnNames = {"x", "y"};
    EXPECT_FALSE(read(t, {"128", "1 2"}).ok);
    double small[6] = {};
    // Four rows of two columns need 8 doubles and the block has 6, so the read is refused. Three
    // rows need exactly 6 and pass below, which puts the limit at the full capacity and shows that
    // a table can be read again after a refusal.
    EXPECT_FALSE(read(t, {"4", "1 2", "3 4", "5 6", "7 8"}, small, 6).ok);
    EXPECT_TRUE(read(t, {"3", "1 2", "3 4", "5 6"}, small, 6).ok);
    FLDEntryTable u;
    u.emplace_back(&a, FLD_Double, "", "a", true);
    // 1e999 is a well-formed number that overflows a double to infinity, so the check has to look
    // at the converted value and not just at the spelling.
    for (const char* bad : {"nan", "inf", "-Infinity", "1e999"}) EXPECT_FALSE(read(u, {bad}).ok) << bad;
  }
  {
    SCOPED_TRACE("trailing counts only from the line of the entry before them");
    double n1 = -1, t1 = -1, t2 = -1, next = -1;
    FLDEntryTable t;
    // Integer entries point at doubles as well. The kind decides how the number is read and
    // written, not how it is stored.
    t.emplace_back(&n1, FLD_Integer, "", "N", true);
    t.emplace_back(&t1, FLD_TrailingInteger, "", "T1", true);
    t.emplace_back(&t2, FLD_TrailingInteger, "", "T2", true);
    t.emplace_back(&next, FLD_Double, "", "next", true);
    // The first line fills N with 3 and T1 with 4 and then has no word for T2. T2 keeps -1 instead
    // of taking the 9 from the second line, so the entry after it still gets its own line. Without
    // that rule a missing trailing count would shift all later values by one.
    EXPECT_TRUE(read(t, {"3 4", "9"}).ok);
    EXPECT_EQ(t1, 4);
    EXPECT_EQ(t2, -1);
    EXPECT_EQ(next, 9);
  }
}

TEST(FluidFileJSON, WriterCases) {
  // Integers are cut toward zero on output, so 2.9 becomes 2 and -2.9 becomes -2. An entry without
  // data is written as -1.0, the same as a stored -1.
  double minusOne = -1, up = 2.9, down = -2.9;
  // The single backslash comes out as the two characters backslash and n, of which JSON escaping
  // doubles the backslash. In the second text the leading blanks vanish and the inner run of three
  // shrinks to two.
  char slash[] = "a\\b", spaced[] = "  x   y";
  double rows3[6] = {1, 2, 3, 4, 5, 6}, rows2[4] = {7, 8, 9, 10};
  double base3 = 0, base1 = 0, single[2] = {11, 12}, one[1] = {13}, none = 0;
  FLDEntryTable t;
  t.emplace_back(&minusOne, FLD_Double, "", "minusOne", true);
  t.emplace_back(nullptr, FLD_Double, "", "unset", true);
  t.emplace_back(&up, FLD_Integer, "", "up", true);
  t.emplace_back(&down, FLD_TrailingInteger, "", "down", true);
  t.emplace_back(slash, FLD_Text, "", "slash", true, sizeof slash);
  t.emplace_back(spaced, FLD_Text, "", "spaced", true, sizeof spaced);
  FLDEntryPointer& p3 = t.emplace_back(&base3, FLD_Integer, "", "", true);
  // A base of 3 makes the arrays start at the third position, so two zeros precede the first
  // value. Parents that keep the default base get no zeros, as "c" shows.
  p3.arrayBase = 3;
  // Appends a table entry as the reader would leave it, with the row count already set. Tables
  // that share a parent are joined column by column under the column name: "a" takes 1, 3, 5 from
  // the first table and 7, 9 from the second.
  auto table = [&](FLDEntryPointer* parent, double* data, int rows, std::vector<std::string> cols) {
    FLDEntryPointer& e = t.emplace_back(data, FLD_Table, "", "Dummy", true);
    e.parent = parent;
    e.rows = rows;
    e.columnNames = std::move(cols);
  };
  table(&p3, rows3, 3, {"a", "t"});
  table(&p3, rows2, 2, {"a", "t"});
  FLDEntryPointer& p1 = t.emplace_back(&base1, FLD_Integer, "", "", true);
  table(&p1, single, 1, {"c", "e"});
  table(&p1, one, 1, {"c"});  // one column: contributes nothing to the second
  FLDEntryPointer& pe = t.emplace_back(&none, FLD_Integer, "", "", true);
  // A table without rows still has to produce its member, as an empty array, so that the name is
  // present for whoever reads the JSON.
  table(&pe, nullptr, 0, {"empty"});
  FLDEntryPointer& pm = t.emplace_back(&none, FLD_Integer, "", "", true);
  // A base of -1 makes each column a plain number instead of an array, which suits a table with a
  // single row.
  pm.arrayBase = -1;
  table(&pm, single, 1, {"single1", "single2"});
  t.emplace_back(&up, FLD_Double, "", "cutOff1", true);
  t.emplace_back(&up, FLD_Double, "", "cutOff2", true);
  const std::string raw = toJSON(t, 2);
  EXPECT_NE(raw.find("\"x  y\""), std::string::npos) << raw;
  const std::string json = compact(raw);
  EXPECT_EQ(json,
            compact(R"({"minusOne": -1.0, "unset": -1.0, "up": 2, "down": -2,
                "slash": "a\\nb", "spaced": "x  y",
                "a": [0.0, 0.0, 1.0, 3.0, 5.0, 7.0, 9.0], "t": [0.0, 0.0, 2.0, 4.0, 6.0, 8.0, 10.0],
                "c": [11.0, 13.0], "e": [12.0], "empty": [], "single1": 11.0, "single2": 12.0})"));
}

namespace {

// A hand-made fluid file: a header and the given blocks.
std::string fluidFile(const std::string& blocks) {
  // The fifteen header values stand in a fixed order, one to a line, and the empty line ends them.
  // Molar mass is in g/mol, pressure in kPa and density in mol/L, so the expected SI values in the
  // tests follow from 50, 5000 and 5.
  return "TEST                 !short name\n1-2-3                !CAS number\nTest fluid           !full name\n"
         "C2                   !chemical formula\nnone                 !synonym\n"
         "50.0                 !molar mass [g/mol]\n100.0                !triple-point temperature [K]\n"
         "200.0                !normal-boiling-point temperature [K]\n400.0                !critical "
         "temperature [K]\n5000.0               !critical pressure [kPa]\n5.0                  !critical "
         "density [mol/L]\n0.2                  !acentric factor\n1.0                  !dipole moment\n"
         "NBP                  !default reference state\n10.0                 !Version number\n\n" +
         blocks;
}

// Builds one equation block whose counts line pairs each number of terms with the words per term,
// 4 for normal terms and 12 for the others. The caller must hand over as many criticalRows as
// gaussian and gao announce; handing over fewer is how a mismatch is provoked.
std::string eosBlock(const char* code, const char* pointer, int normalTerms = 2, int gaussian = 0, int gao = 0,
                     const std::string& criticalRows = "", const char* tag = "#EOS") {
  std::string b = std::string(tag) + "    !equation of state\n" + code + "     !the " + code +
                  " equation\n?\n?Some authors (2020)\n?\n?good to 0.1 %\n?\n!```````````\n100.0  !Tmin\n500.0  "
                  "!Tmax\n0      !pmax\n20.0   !Dmax\n" +
                  pointer + "  !Pointer to ideal part\n50.0 !M\n100 !Ttrp\n0.01 !ptrp\n20 !Dtrp\n200 !Tnbp\n0.2 !w\n"
                  "400 5000 5 !crit\n400 5 !reducing\n8.314 !R\n" +
                  std::to_string(normalTerms) + " 4 " + std::to_string(gaussian) + " 12 " + std::to_string(gao) +
                  " 12 0 0 0 0 0 0 !counts\n";
  // The first row ends in 0 and the later ones in 1. With two normal terms this yields one term
  // without the exponential factor, hence N1 of 1 and a first g of 0 in the converted equation.
  for (int i = 0; i < normalTerms; ++i) b += "0.5 1.0 1 " + std::string(i ? "1" : "0") + "\n";
  return b + criticalRows + "\n";
}

// The counts 1 and 4 announce one polynomial and four exponential terms, which are the five rows
// that follow. An equation block can use this part only if its pointer says CPP.
const char* kCppBlock =
    "#AUX  !ideal part\nCPP   !cp0 model\n?\n?ref\n?\n!```\n100 !Tmin\n500 !Tmax\n0 !pmax\n0 !Dmax\n"
    "1.0 8.314 !reducing\n1 4 0 0 0 0 0 !counts\n4.0 0.0\n1.0 100.0\n2.0 200.0\n3.0 300.0\n4.0 400.0\n\n";

struct Parse {
  VLEFluidInfoStruct info = VLEFluidInfoStruct_default();
  std::string json;
  std::vector<std::string> messages;
};

// Runs the parser on a text held in memory. Without JSON the parser gets a null target and fills
// just the record. The messages are taken out before the context goes out of scope, so the result
// can be examined after the return.
Parse parse(const std::string& text, const std::map<std::string, std::string>& models, bool withJSON = true,
            const std::string& name = "TEST.FLD") {
  RecordingContext context;
  Parse p;
  parseFLDText(text.data(), text.size(), name, models, p.info, withJSON ? &p.json : nullptr, "", context);
  p.messages = context.take();
  return p;
}

std::string allMessages(const Parse& p) {
  std::string all;
  for (const std::string& m : p.messages) all += m;
  return all;
}

// RapidJSON copies the strings when it parses a const text, so the document does not depend on the
// text afterwards. A text that cannot be parsed leaves a document without members, on which a
// lookup by name is not allowed.
rapidjson::Document document(const std::string& json) {
  rapidjson::Document d;
  d.Parse(json.c_str());
  return d;
}

}  // namespace

TEST(FluidFileParser, SelectionOfEquationsAndBlocks) {
  // FEQ stands under @EOS and BWR under #EOS, so the choice has to follow the requested model and
  // not the mark. The PS block has no placeholder after its ? lines, and the DL block comes after
  // @END, where reading stops.
  const std::string file = fluidFile(eosBlock("BWR", "CPP") + eosBlock("FEQ", "CPP", 2, 0, 0, "", "@EOS") +
                                     kCppBlock + "\n\n\n#PS   !vapour pressure\nPS5  !the PS5 ancillary\n?\n"
                                     "?ref\n999 !passed over\n100 !Tmin\n500 !Tmax\n0\n0\n400 5000 !red\n1 0 0 0 0 "
                                     "0 !n\n-7.0 1.0\n\n@END\n#DL   !never read\nDL1 !x\n");
  {
    SCOPED_TRACE("FEQ selected");
    // DL1 is asked for although its block lies behind @END, so the missing BubbleDensity below is
    // due to the end mark and not to the model map.
    const Parse p = parse(file, {{"EOS", "FEQ"}, {"PS", "PS5"}, {"DL", "DL1"}});
    ASSERT_FALSE(p.json.empty()) << allMessages(p);
    const rapidjson::Document d = document(p.json);
    EXPECT_TRUE(d["EOS"].HasMember("FEQ"));
    EXPECT_FALSE(d["EOS"].HasMember("BWR"));
    EXPECT_STREQ(d["SelectedEOS"].GetString(), "FEQ");
    // The list follows the order in the file and includes BWR, although BWR has no member in the
    // JSON. It tells what the file offers, not what was converted.
    EXPECT_STREQ(p.info.availableEOS, "BWR, FEQ");
    EXPECT_STREQ(p.info.eosModel, "the FEQ equation");
    EXPECT_STREQ(p.info.eosLiterature, "Some authors (2020)");
    EXPECT_STREQ(p.info.eosComment, "good to 0.1 %");
    EXPECT_EQ(p.info.eosRange[2], -1);        // a limit of 0 is not given
    EXPECT_EQ(p.info.eosRange[3], 20.0 * 50); // mol/L times g/mol
    // The ancillary's ? run ends without a placeholder: the next line is passed over.
    EXPECT_EQ(d["Ancillaries"]["VaporPressure"]["TemperatureMin"].GetDouble(), 100);
    EXPECT_EQ(d["Ancillaries"]["VaporPressure"]["PressureMax"].GetDouble(), -1);
    EXPECT_FALSE(d["Ancillaries"].HasMember("BubbleDensity"));
    const auto& ideal = d["EOS"]["FEQ"]["IdealPart"];
    ASSERT_EQ(ideal["a"].Size(), 7u);  // two leading zeros, NPOLY 1, NEXP 4
    EXPECT_EQ(ideal["a"][0].GetDouble(), 0);
    EXPECT_EQ(ideal["a"][2].GetDouble(), 4);
    EXPECT_EQ(d["EOS"]["FEQ"]["RealPart"]["N1"].GetInt(), 1);
    EXPECT_EQ(d["EOS"]["FEQ"]["RealPart"]["g"][0].GetDouble(), 0);
    EXPECT_EQ(d["T_reference"].GetDouble(), 0);
    EXPECT_FALSE(d.HasMember("PseudoPureFluid"));
    EXPECT_TRUE(d["TransportProperties"].ObjectEmpty());
    // The record in SI units once the conversion is done.
    EXPECT_EQ(p.info.fluidConstants[0], 0.05);
    // 5000 kPa times 1000 is 5e6 Pa, and 5 mol/L times 50 g/mol is 250 g/L, which equals 250
    // kg/m3. The density needs the molar mass in g/mol, so it has to be converted before the molar
    // mass, or with a factor that allows for it.
    EXPECT_EQ(p.info.fluidConstants[4], 5e6);
    EXPECT_EQ(p.info.fluidConstants[5], 250);
    EXPECT_STREQ(p.info.mediumName, "TEST");
    EXPECT_STREQ(p.info.modelType, "Helmholtz free energy model (fundamental equation of state)");
  }
  {
    SCOPED_TRACE("BWR selected");
    // Selecting BWR does not suppress FEQ: the JSON still carries the FEQ equation, while
    // SelectedEOS names one that has no member there. No PS model is asked for, so the ancillary
    // is left out even though the file has it.
    const Parse p = parse(file, {{"EOS", "BWR"}});
    const rapidjson::Document d = document(p.json);
    EXPECT_TRUE(d["EOS"].HasMember("FEQ"));
    EXPECT_EQ(d["EOS"].MemberCount(), 1u);
    EXPECT_STREQ(d["SelectedEOS"].GetString(), "BWR");
    EXPECT_STREQ(p.info.eosModel, "the BWR equation");
    EXPECT_STREQ(p.info.modelType, "Modified Benedict-Webb-Rubin equation of state");
    EXPECT_TRUE(d["Ancillaries"].ObjectEmpty());
  }
  {
    SCOPED_TRACE("no JSON asked");
    // A file with nothing but BWR is no error as long as no JSON is wanted. Asking for JSON turns
    // the same file into a message and an empty text.
    const Parse p = parse(fluidFile(eosBlock("BWR", "CPP")), {{"EOS", "BWR"}}, false);
    EXPECT_TRUE(p.messages.empty());
    EXPECT_EQ(p.info.fluidConstants[0], 0.05);
    const Parse q = parse(fluidFile(eosBlock("BWR", "CPP")), {{"EOS", "BWR"}});
    EXPECT_TRUE(q.json.empty());
    EXPECT_NE(allMessages(q).find("There is no compatible equation of state"), std::string::npos);
    // The record is in SI units even though no JSON came out, unlike after a refused section,
    // where the molar mass stays at 50.
    EXPECT_EQ(q.info.fluidConstants[0], 0.05);
  }
  {
    SCOPED_TRACE("a pointer to an ideal part the file lacks");
    const Parse p = parse(fluidFile(eosBlock("FEQ", "PH0")), {{"EOS", "FEQ"}});
    EXPECT_TRUE(p.json.empty());
  }
}

TEST(FluidFileParser, SectionChecksAndRefusals) {
  const std::map<std::string, std::string> feq{{"EOS", "FEQ"}};
  std::string bellAndGao;
  // Three rows with zeros in the last three places are followed by two with 0.5 there, matching
  // the counts 3 and 2 passed to eosBlock.
  for (int i = 0; i < 3; ++i) bellAndGao += "0.1 1 2 2 2 1 1 1 1 0 0 0\n";
  for (int i = 0; i < 2; ++i) bellAndGao += "0.1 1 2 2 2 1 1 1 1 0.5 0.5 0.5\n";
  const Parse ok = parse(fluidFile(eosBlock("FEQ", "CPP", 2, 3, 2, bellAndGao) + kCppBlock), feq);
  ASSERT_FALSE(ok.json.empty()) << allMessages(ok);
  const rapidjson::Document d = document(ok.json);
  const auto& critical = d["EOS"]["FEQ"]["CriticalPart"];
  // The three numbers are running ends, not sizes: the first group ends at 3, the second is empty
  // and also ends at 3, and the third ends at 5. N3 is therefore the total number of rows.
  EXPECT_EQ(critical["N1"].GetInt(), 3);
  EXPECT_EQ(critical["N2"].GetInt(), 3);
  EXPECT_EQ(critical["N3"].GetInt(), 5);
  EXPECT_EQ(critical["n"].Size(), 5u);

  struct Case {
    const char* what;
    std::string file;
    const char* message;
  };
  // The first row has the same form as the accepted ones above. The second has a nonzero tail like
  // the accepted last rows, but is counted as Gaussian rather than Gao and has a different second
  // word.
  std::string unknownRow = "0.1 1 2 2 2 1 1 1 1 0 0 0\n0.1 2 2 2 2 1 1 1 1 0.5 0.5 0.5\n";
  const Case cases[] = {
      {"101 normal terms", fluidFile(eosBlock("FEQ", "CPP", 101) + kCppBlock), "for the real terms"},
      {"rows differ from the counts", fluidFile(eosBlock("FEQ", "CPP", 2, 3, 0, "0.1 1 2 2 2 1 1 1 1 0 0 0\n") + kCppBlock),
       "does not match the value given (=3)"},
      {"a Gaussian row of no known form", fluidFile(eosBlock("FEQ", "CPP", 2, 2, 0, unknownRow) + kCppBlock),
       "is not supported"},
      {"a backslash and a blank in a header value",
       fluidFile("#EOS  !x\nFE\\ Q  !name\n"), "The characters '\\ ' found"},
      {"an empty header value", fluidFile("#EOS  !x\nFEQ !n\n?\n?r\n?\n \t\n"), "unintended empty line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Parse p = parse(c.file, feq);
    EXPECT_TRUE(p.json.empty());
    EXPECT_NE(allMessages(p).find(c.message), std::string::npos) << allMessages(p);
  }
  // A refused conversion leaves the record unconverted.
  EXPECT_EQ(parse(cases[0].file, feq).info.fluidConstants[0], 50);
}

namespace {

// Compares the fields of two records through the record's own field table.
struct FieldComparison {
  // The row flags belong to the caller and must outlive the comparison. They need an element for
  // each row compared, and a null pointer means that no row is treated specially.
  std::string section;
  bool criticalRowsOnlyBell = false;
  const int* bellRows = nullptr;

  // Values must agree to the last bit, since the text form is meant to carry each number exactly.
  // The exceptions run one way: a compiled 0 may come back as -1, but a compiled -1 may not come
  // back as 0.
  void num(const char* name, double a, double b) const {
    static const char* limits[] = {"TemperatureMin", "TemperatureMax", "PressureMax", "DensityMax"};
    for (const char* l : limits)
      if (!std::strcmp(l, name)) return;  // 0 in a record reads back as "not given"
    if (a == 0 && b == -1) return;  // a value the section does not read
    // Passed over when the count they belong to is 0.
    if (b == -1 && !std::strncmp(name, "InitialDensity", 14)) return;
    EXPECT_EQ(a, b) << section << "." << name;
  }
  // Zero and negative counts both mean that there are no terms, so 0 and -1 agree. Positive counts
  // must match exactly.
  void integer(const char* name, int a, int b) const {
    EXPECT_TRUE(a == b || (a <= 0 && b <= 0)) << section << "." << name << ": " << a << " vs " << b;
  }
  // A null array counts as all zeros, so a column that was left out agrees with one of zeros. With
  // gLike, 0 and 1 also agree, for columns in which an unset factor is the same as 1. In rows not
  // flagged in bellRows the columns XA, XB, t and d are skipped.
  template <class T>
  void array(const char* name, const T* a, const T* b, int n, bool gLike = false) const {
    for (int i = 0; i < n; ++i) {
      if (bellRows && (!std::strcmp(name, "XA") || !std::strcmp(name, "XB") || !std::strcmp(name, "t") ||
                       !std::strcmp(name, "d")) &&
          !bellRows[i])
        continue;
      double x = a ? a[i] : 0, y = b ? b[i] : 0;
      if (gLike) {
        x = x == 0 ? 1 : x;
        y = y == 0 ? 1 : y;
      }
      EXPECT_EQ(x, y) << section << "." << name << "[" << i << "]";
    }
  }
};

// Kinds that expand to nothing are not compared, so a difference in a text or reference-state
// field does not show in these tests.
#define FLD_COMPARE_TEXT(n)
#define FLD_COMPARE_TEXTE(n)
#define FLD_COMPARE_NUMO(n)
#define FLD_COMPARE_REFSTATE(n)
#define FLD_COMPARE_NUM(n) cmp.num(#n, compiled.n, converted.n);
#define FLD_COMPARE_INT(n) cmp.integer(#n, compiled.n, converted.n);
#define FLD_COMPARE_INTD(n) cmp.integer(#n, compiled.n, converted.n);
#define FLD_COMPARE_CODE(n) EXPECT_EQ(compiled.n, converted.n) << cmp.section << "." #n;
// The field tables call this once per field, and the kind is pasted into the name of the macro to
// use. A new kind in a table needs its own _WITH macro here, or the comparators no longer compile.
// The expansions use the names cmp, compiled and converted from the enclosing function.
#define FLD_COMPARE_FIELD(kind, name, extra) FLD_COMPARE_##kind##_WITH(name, extra)
#define FLD_COMPARE_TEXT_WITH(n, e)
#define FLD_COMPARE_TEXTE_WITH(n, e)
#define FLD_COMPARE_NUMO_WITH(n, e)
#define FLD_COMPARE_REFSTATE_WITH(n, e)
#define FLD_COMPARE_NUM_WITH(n, e) FLD_COMPARE_NUM(n)
#define FLD_COMPARE_NUMP_WITH(n, e) FLD_COMPARE_NUM(n)
#define FLD_COMPARE_INT_WITH(n, e) FLD_COMPARE_INT(n)
#define FLD_COMPARE_INTD_WITH(n, e) FLD_COMPARE_INTD(n)
#define FLD_COMPARE_CODE_WITH(n, e) FLD_COMPARE_CODE(n)
// The third table argument is an expression in r that gives the array length. It is evaluated on
// the compiled record, so the converted array must be at least that long; the count fields
// themselves are compared separately.
#define FLD_COMPARE_DARR_WITH(n, e) cmp.array(#n, compiled.n, converted.n, [&](const auto& r) { return e; }(compiled));
#define FLD_COMPARE_IARR_WITH(n, e) cmp.array(#n, compiled.n, converted.n, [&](const auto& r) { return e; }(compiled));
#define FLD_COMPARE_DARRO_WITH(n, e) \
  cmp.array(#n, compiled.n, converted.n, [&](const auto& r) { return e; }(compiled), true);

template <class R>
void compareSection(const std::string& section, const R* compiledPointer, const R* convertedPointer,
                    void (*fields)(const R&, const R&, const FieldComparison&), const int* bellRows = nullptr) {
  SCOPED_TRACE(section);
  // The reader gives every slot a record; an absent section has no name.
  if (!compiledPointer) {
    // Record types without a ModelName field have nothing to tell an empty record from a used one,
    // so nothing is checked for them.
    if constexpr (requires { convertedPointer->ModelName; }) {
      EXPECT_TRUE(!convertedPointer || !convertedPointer->ModelName || !*convertedPointer->ModelName) << section;
    }
    return;
  }
  // The assertion leaves just this function, so the calling test goes on with its remaining
  // sections.
  ASSERT_NE(convertedPointer, nullptr) << section;
  FieldComparison cmp{section, false, bellRows};
  fields(*compiledPointer, *convertedPointer, cmp);
}

#define FLD_COMPARATOR(name, Type, TABLE)                                                 \
  void name(const Type& compiled, const Type& converted, const FieldComparison& cmp) { \
    TABLE(FLD_COMPARE_FIELD)                                                            \
  }
FLD_COMPARATOR(compareIdeal, H::IdealPartCoefficients, KORVELLA_IDEAL_PART_FIELDS)
FLD_COMPARATOR(compareReal, H::RealPartCoefficients, KORVELLA_REAL_PART_FIELDS)
FLD_COMPARATOR(compareCritical, H::CriticalPartCoefficients, KORVELLA_CRITICAL_PART_FIELDS)
FLD_COMPARATOR(compareAncillary, H::AncillaryCoefficients, KORVELLA_ANCILLARY_FIELDS)
FLD_COMPARATOR(compareViscosity, H::ViscosityCoefficients, KORVELLA_VISCOSITY_FIELDS)
FLD_COMPARATOR(compareConductivity, H::ThermalConductivityCoefficients, KORVELLA_CONDUCTIVITY_FIELDS)
FLD_COMPARATOR(compareCrossSection, H::ReducedCrossSectionCoefficients, KORVELLA_CROSS_SECTION_FIELDS)
FLD_COMPARATOR(compareEnhancement, H::CriticalEnhancementCoefficients, KORVELLA_CRITICAL_ENHANCEMENT_FIELDS)
FLD_COMPARATOR(compareECS, H::ECSCoefficients, KORVELLA_ECS_FIELDS)
FLD_COMPARATOR(compareSurfaceTension, H::SurfaceTensionCoefficients, KORVELLA_SURFACE_TENSION_FIELDS)

const H::HelmholtzCoefficients* compiledRecord(const char* name) {
  // Compares names exactly and returns null for an unknown one. The round-trip test dereferences
  // the result directly, so each name in its list must exist in the database.
  for (int i = 0; i < H::helmholtzDatabase_size; ++i)
    if (!std::strcmp(H::helmholtzDatabase[i].fluidName, name)) return &H::helmholtzDatabase[i];
  return nullptr;
}

}  // namespace

TEST(FluidFileConversion, FixturesConvertBackIntoTheirRecords) {
  for (const char* name : {"R134A", "WATER", "CO2", "HEAVYWATER", "R1234YF", "R404APPF"}) {
    SCOPED_TRACE(name);
    const H::HelmholtzCoefficients& compiled = *compiledRecord(name);
    // The pseudo-pure mixture goes by a .PPF name, as REFPROP names such files, while the others
    // end in .FLD. The flag PseudoPureFluid is compared below.
    const std::string fileName = std::string(name) == "R404APPF" ? "R404A.PPF" : std::string(name) + ".FLD";
    const Parse p = parse(fluidFileText(name), fluidFileModels(name), true, fileName);
    ASSERT_FALSE(p.json.empty()) << allMessages(p);
    H::HelmholtzCoefficients converted{};
    std::string why;
    ASSERT_TRUE(H::readCoefficientsFromJSONText(p.json.data(), p.json.size(), converted, &why)) << why;
    EXPECT_EQ(converted.PseudoPureFluid, compiled.PseudoPureFluid);
    ASSERT_NE(converted.selectedEquationOfState, nullptr);
    EXPECT_STREQ(converted.selectedEquationOfState->RealPart.BaseModel, "FEQ");
    EXPECT_EQ(converted.MolarMass, compiled.MolarMass);
    EXPECT_EQ(converted.CriticalTemperatureCalc, compiled.CriticalTemperatureCalc);
    ASSERT_EQ(converted.numberOfEOS, compiled.numberOfEOS);
    for (uint64_t i = 0; i < compiled.numberOfEOS; ++i) {
      const H::EOSCoefficients& a = *compiled.EOSArray[i];
      const H::EOSCoefficients* b = nullptr;
      // Equations are paired by model name because their order in the converted record need not be
      // that of the compiled one.
      for (uint64_t j = 0; j < converted.numberOfEOS; ++j)
        if (!std::strcmp(converted.EOSArray[j]->RealPart.BaseModel, a.RealPart.BaseModel)) b = converted.EOSArray[j];
      ASSERT_NE(b, nullptr) << a.RealPart.BaseModel;
      compareSection("IdealPart", &a.IdealPart, &b->IdealPart, compareIdeal);
      compareSection("RealPart", &a.RealPart, &b->RealPart, compareReal);
      // At least one element keeps data() from being null, which the comparison would take to mean
      // that there are no row flags.
      std::vector<int> bell(std::max(a.CriticalPart.N3, 1));
      // A row with D, B and a all zero is a plain bell term. In the other rows some columns have
      // no counterpart that must agree, so the flag limits their comparison.
      for (int r = 0; r < a.CriticalPart.N3; ++r)
        bell[r] = a.CriticalPart.D[r] == 0 && a.CriticalPart.B[r] == 0 && a.CriticalPart.a[r] == 0;
      compareSection("CriticalPart", &a.CriticalPart, &b->CriticalPart, compareCritical, bell.data());
    }
    const H::AncillaryCoefficientsSet& ca = *compiled.Ancillaries;
    const H::AncillaryCoefficientsSet& cb = *converted.Ancillaries;
    compareSection("BubbleDensity", ca.BubbleDensity, cb.BubbleDensity, compareAncillary);
    compareSection("DewDensity", ca.DewDensity, cb.DewDensity, compareAncillary);
    compareSection("VaporPressure", ca.VaporPressure, cb.VaporPressure, compareAncillary);
    compareSection("LiquidPressure", ca.LiquidPressure, cb.LiquidPressure, compareAncillary);
    compareSection("SublimationPressure", ca.SublimationPressure, cb.SublimationPressure, compareAncillary);
    const H::TransportCoefficientsSet& ta = *compiled.TransportProperties;
    const H::TransportCoefficientsSet& tb = *converted.TransportProperties;
    compareSection("SurfaceTension", ta.SurfaceTension, tb.SurfaceTension, compareSurfaceTension);
    compareSection("Viscosity", ta.Viscosity, tb.Viscosity, compareViscosity);
    compareSection("ViscosityReducedCrossSection", ta.ViscosityReducedCrossSection, tb.ViscosityReducedCrossSection,
                   compareCrossSection);
    // Without a TK3 or NH3 enhancement the conductivity is not converted.
    const bool conductivityConverted = ta.ThermalConductivity && ta.ThermalConductivity->CriticalEnhancement &&
                                       std::strstr(ta.ThermalConductivity->CriticalEnhancement, "TK3");
    // Passing null turns the check around: the converted side must then have no model name.
    compareSection("ThermalConductivity", conductivityConverted ? ta.ThermalConductivity : nullptr,
                   tb.ThermalConductivity, compareConductivity);
    compareSection("CriticalEnhancement", ta.CriticalEnhancement, tb.CriticalEnhancement, compareEnhancement);
    compareSection("ExtendedCorrespondingStates", ta.ExtendedCorrespondingStates, tb.ExtendedCorrespondingStates,
                   compareECS);
    // Frees what reading the JSON allocated. The compiled record belongs to the static database
    // and must not be passed here.
    H::freeDynamicMemoryOfHelmholtzCoefficients(&converted);
  }
}

TEST(FluidFileConversion, ConvertedEquationsGiveTheCompiledInStates) {
  // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/korvella_fld_XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  for (const char* name : {"R134A", "WATER", "CO2", "HEAVYWATER", "R1234YF"}) {
    SCOPED_TRACE(name);
    const Parse p = parse(fluidFileText(name), fluidFileModels(name), true, std::string(name) + ".FLD");
    ASSERT_FALSE(p.json.empty());
    const fs::path file = folder / (std::string(name) + ".json");
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the second equation is built from it.
    std::ofstream(file) << p.json;
    RecordingContext context;
    H::HelmholtzEquationOfState compiled(name, "", false, 0, context);
    H::HelmholtzEquationOfState converted(("FILENAME=" + file.string()).c_str(), "", false, 0, context);
    ASSERT_TRUE(converted.isInitialized());
    // The library's generator moves some critical temperatures by a small
    // offset that no fluid file carries; the cp0 integral uses it.
    converted.coefficients.CriticalTemperatureCalc_SI = compiled.coefficients.CriticalTemperatureCalc_SI;
    const double Tc = compiled.coefficients.CriticalTemperatureCalc;
    const double dc = compiled.coefficients.CriticalDensityCalc_SI;
    double h0a, s0a, h0b, s0b;
    // Enthalpy and entropy have an arbitrary zero that may differ between the two equations.
    // Taking both at the critical point and comparing differences from there removes the offset.
    compiled.getState(dc, Tc, nullptr, &h0a, &s0a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    converted.getState(dc, Tc, nullptr, &h0b, &s0b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (double tr : {0.7, 0.9, 1.1, 1.5})
      for (double dr : {0.01, 0.5, 1.0, 2.5}) {
        const double T = tr * Tc, d = dr * dc;
        double pa, ha, sa, cpa, cva, pb, hb, sb, cpb, cvb;
        compiled.getState(d, T, &pa, &ha, &sa, &cpa, nullptr, nullptr, nullptr, nullptr, nullptr, &cva, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        converted.getState(d, T, &pb, &hb, &sb, &cpb, nullptr, nullptr, nullptr, nullptr, nullptr, &cvb, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The tolerance is relative for magnitudes above 1 and absolute below: 5e6 allows 5e-6,
        // while 0.2 allows 1e-12. Without the lower bound, differences close to zero would fail on
        // rounding alone. A NaN on either side makes the comparison false.
        auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fmax(std::fabs(a), 1.0); };
        EXPECT_TRUE(near(pa, pb)) << T << " " << d << " p " << pa << " " << pb;
        EXPECT_TRUE(near(cpa, cpb)) << T << " " << d;
        EXPECT_TRUE(near(cva, cvb)) << T << " " << d;
        EXPECT_TRUE(near(ha - h0a, hb - h0b)) << T << " " << d;
        EXPECT_TRUE(near(sa - s0a, sb - s0b)) << T << " " << d;
      }
  }
  fs::remove_all(folder);
}
