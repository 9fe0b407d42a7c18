// Coefficient files: the generated files against the compiled-in database,
// the writer's layout and key rules, and the reader's refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "foundation/message.h"
#include "support/recording_context.h"
#include "support/small_stack.h"
#include "vlefluid/helmholtz/helmholtz_fixture.h"
#include "vlefluid/helmholtz/helmholtz_json.h"

using namespace Korvella::Helmholtz;
using namespace korvella::test;
namespace fs = std::filesystem;

namespace {

// Owns a record read from text and releases it.
struct Record {
  // Starts zeroed and is filled by the reader in the constructor; tests change it in place to see
  // what the writer makes of it.
  HelmholtzCoefficients c{};
  bool ok = false;
  std::string why;
  explicit Record(const std::string& text) { ok = readCoefficientsFromJSONText(text.data(), text.size(), c, &why); }
  // This also runs after a refused text, so the reader has to leave a record that can be released
  // even when it returns false.
  ~Record() { freeDynamicMemoryOfHelmholtzCoefficients(&c); }
};

// A failed write is recorded but does not stop the test, because the fatal assertions cannot be
// used in a function that returns a value. The text is returned either way.
std::string textOf(const HelmholtzCoefficients& c) {
  std::string text, why;
  EXPECT_TRUE(coefficientsToJSONText(c, text, &why)) << why;
  return text;
}

// The fixture with one top-level key replaced (or added when absent).
std::string fixtureWith(const std::string& key, const std::string& value) {
  // The first match in the text is taken, whatever its nesting level, so a key that also occurs in
  // an earlier nested object would be changed there instead.
  std::string text = kAllTermsFixture;
  const std::string quoted = "\"" + key + "\": ";
  size_t at = text.find(quoted);
  // Position 1 is just behind the opening brace. The inserted member ends in a comma, so the
  // fixture's own first member has to follow it.
  if (at == std::string::npos) return text.insert(1, quoted + value + ", ");
  // The old value is taken to end at the next comma or line break, which suits a plain number,
  // word or text. In "K": 7, with the new value 12 only the 7 is replaced and the comma stays.
  size_t end = text.find_first_of(",\n", at + quoted.size());
  return text.replace(at + quoted.size(), end - at - quoted.size(), value);
}

// The text of one of the project's exported database fluids.
std::string generatedFile(const std::string& name) {
  std::ifstream in(fs::path(KORVELLA_TEST_SOURCE_DIR) / "src/vlefluid/helmholtz/generated/fluids" /
                   ("VLEFluid_" + name + ".json"));
  // A file that cannot be opened gives an empty text here, so the fault shows up in the test that
  // uses it.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// Compares every file in the folder with the database entry of the same fluid name, then writes
// the record, reads it back and compares again.
TEST(CoefficientFile, GeneratedFilesMatchTheDatabaseAndSurviveARoundTrip) {
  const fs::path folder = fs::path(KORVELLA_TEST_SOURCE_DIR) / "src/vlefluid/helmholtz/generated/fluids";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    HelmholtzCoefficients fromFile = readCoefficientsFromJSONFile(entry.path().c_str());
    ASSERT_NE(fromFile.selectedEquationOfState, nullptr) << entry.path();
    const HelmholtzCoefficients* compiled = nullptr;
    for (int i = 0; i < helmholtzDatabase_size; ++i)
      if (std::string(helmholtzDatabase[i].fluidName) == fromFile.fluidName) compiled = &helmholtzDatabase[i];
    ASSERT_NE(compiled, nullptr) << fromFile.fluidName;
    // A database entry names its equation by code; a file record points to it.
    HelmholtzCoefficients selected = *compiled;
    // The pointer is set in a local copy, so the database entry itself stays unchanged. Without it
    // the comparison would set the file's selected equation against an unset pointer.
    for (uint64_t i = 0; i < selected.numberOfEOS; ++i)
      if (std::string(selected.EOSArray[i]->RealPart.BaseModel) == selected.SelectedEOS)
        selected.selectedEquationOfState = selected.EOSArray[i];
    EXPECT_TRUE(coefficientsAreEqual(fromFile, selected)) << fromFile.fluidName;
    Record again(textOf(fromFile));
    ASSERT_TRUE(again.ok) << again.why;
    EXPECT_TRUE(coefficientsAreEqual(fromFile, again.c)) << fromFile.fluidName;
    // This record is not held by a Record, so it is released by hand, after its last use.
    freeDynamicMemoryOfHelmholtzCoefficients(&fromFile);
  }
  // The loop goes from files to database entries, so a database fluid without a file would go
  // unnoticed there. Comparing the two counts catches it.
  EXPECT_EQ(files, helmholtzDatabase_size);
}

TEST(CoefficientFile, FixtureRoundTripKeepsEveryTermKind) {
  Record first(kAllTermsFixture);
  ASSERT_TRUE(first.ok) << first.why;
  // Later tests rely on this order too: index 0 is the equation FEQ with a cp0-form ideal part,
  // index 1 is FE1 with the direct form.
  ASSERT_EQ(first.c.numberOfEOS, 2u);
  EXPECT_NE(first.c.EOSArray[0]->SaftAssociating, nullptr);
  EXPECT_EQ(first.c.EOSArray[1]->CriticalPart.N3, 0);
  Record second(textOf(first.c));
  ASSERT_TRUE(second.ok) << second.why;
  EXPECT_TRUE(coefficientsAreEqual(first.c, second.c));
  // Comparing the texts as well checks that a second export is stable in key order and number
  // format, which equality of the records does not show.
  EXPECT_EQ(textOf(first.c), textOf(second.c));
}

// The changes to the record build up through this test: values set in one step are still there
// when the next text is written.
TEST(CoefficientFile, WriterKeysAndLayout) {
  Record r(kAllTermsFixture);
  ASSERT_TRUE(r.ok) << r.why;
  HelmholtzCoefficients& c = r.c;
  std::string text = textOf(c);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix check.
  EXPECT_EQ(text.rfind("{\n    \"fluidName\": \"FIXTURE\",\n", 0), 0u);  // four spaces per level
  EXPECT_EQ(text.back(), '}');                                           // no line break at the end
  EXPECT_NE(text.find("\"numberOfSatTablePoints\": 700"), std::string::npos);
  EXPECT_NE(text.find("\"Ancillaries\": {}"), std::string::npos);
  EXPECT_EQ(text.find("TransportProperties"), std::string::npos);
  EXPECT_EQ(text.find("PseudoPureFluid"), std::string::npos);
  // One empty comment for each of the two equations: the key is written even without a text.
  EXPECT_EQ(count(text, "\"CriticalTemperatureCalcComment\": \"\""), 2u);
  EXPECT_NE(text.find("\"DefaultReferenceState\": \"NBP\""), std::string::npos);
  EXPECT_NE(text.find("\"BaseModel\": \"PH0\""), std::string::npos);

  // Neither 0 nor 150 is written. The reader gives 0 for an absent key, so a record with 150
  // points comes back with 0.
  for (int points : {0, 150}) {
    c.numberOfSatTablePoints = points;
    EXPECT_EQ(textOf(c).find("numberOfSatTablePoints"), std::string::npos) << points;
  }
  // The key appears for true alone; while the flag was false, the text above had no such key.
  c.PseudoPureFluid = true;
  EXPECT_EQ(count(textOf(c), "\"PseudoPureFluid\": true"), 1u);
  const char* states[] = {"IIR", "NBP", "TRP", "ASH", "OTH", "OT0"};
  // Codes 1 to 6 pick states[code - 1], so code 2 gives "NBP". Codes 0 and 7 lie just outside the
  // range and leave the key out.
  for (int code = 0; code <= 7; ++code) {
    c.DefaultReferenceState = code;
    const std::string t = textOf(c);
    if (code >= 1 && code <= 6)
      EXPECT_NE(t.find(std::string("\"DefaultReferenceState\": \"") + states[code - 1] + "\""), std::string::npos);
    else
      EXPECT_EQ(t.find("DefaultReferenceState"), std::string::npos) << code;
  }

  // Shortest round-trip numbers, at most 37 decimal places.
  c.AcentricFactor = 1e-40;
  // The first digit of 1e-40 stands at the 40th decimal place, beyond the 37 that are kept, so the
  // value becomes zero but keeps its sign. 1e-30 lies within the limit and is written in full.
  c.DipoleMoment = -1e-40;
  c.GWP = 1e-30;
  c.ODP = 2.0;
  text = textOf(c);
  EXPECT_NE(text.find("\"AcentricFactor\": 0.0,"), std::string::npos);
  EXPECT_NE(text.find("\"DipoleMoment\": -0.0,"), std::string::npos);
  EXPECT_NE(text.find("\"GWP\": 1e-30,"), std::string::npos);
  EXPECT_NE(text.find("\"ODP\": 2.0,"), std::string::npos);

  // Only the selected equation's ideal constants carry the offsets: entries
  // 0 and 1 of the cp0 form (1 and 2 of the direct form).
  c.sResetCoefficient = 0.25;
  c.hResetCoefficient = -0.5;
  Record shifted(textOf(c));
  ASSERT_TRUE(shifted.ok);
  // The constants and offsets are exact in binary, here 1.5 + 0.25 = 1.75 and -2.5 - 0.5 = -3.0,
  // so the sums can be compared without a tolerance.
  EXPECT_EQ(shifted.c.EOSArray[0]->IdealPart.a[0], 1.5 + 0.25);
  EXPECT_EQ(shifted.c.EOSArray[0]->IdealPart.a[1], -2.5 - 0.5);
  EXPECT_EQ(shifted.c.EOSArray[1]->IdealPart.a[1], -3.0);
  EXPECT_EQ(c.EOSArray[0]->IdealPart.a[0], 1.5);  // the record is not changed
  // Selecting the second equation moves the offsets to its entries 1 and 2, giving -2.75 and 3.5,
  // and the first equation is written with its plain 1.5 again.
  c.selectedEquationOfState = c.EOSArray[1];
  Record shiftedDirect(textOf(c));
  EXPECT_EQ(shiftedDirect.c.EOSArray[1]->IdealPart.a[1], -3.0 + 0.25);
  EXPECT_EQ(shiftedDirect.c.EOSArray[1]->IdealPart.a[2], 4.0 - 0.5);
  EXPECT_EQ(shiftedDirect.c.EOSArray[0]->IdealPart.a[0], 1.5);
  // The selection has to survive as well: the text names the equation by its code and the reader
  // turns that back into a pointer.
  EXPECT_STREQ(shiftedDirect.c.selectedEquationOfState->RealPart.BaseModel, "FE1");
}

TEST(CoefficientFile, WriterCountsAndModelSlots) {
  Record r(kAllTermsFixture);
  ASSERT_TRUE(r.ok);
  HelmholtzCoefficients& c = r.c;
  // An ideal part without terms: two constants in the cp0 form, none in the other.
  IdealPartCoefficients& ip = c.EOSArray[1]->IdealPart;
  // The stored arrays are not touched. The writer takes their lengths from these counts, so "a"
  // and "n" come out empty although the record still has entries.
  ip.NLOG = ip.NTAU = ip.NEXP = ip.NCOSH = ip.NSINH = 0;
  std::string text = textOf(c);
  EXPECT_NE(text.find("\"NSINH\": 0,\n                \"a\": [],\n                \"n\": []"), std::string::npos);

  TransportCoefficientsSet& t = *c.TransportProperties;
  double cp[] = {1, 2, 3}, e[] = {4, 5, 6};
  // The viscosity model is a number in the record but a text in the file: code 2 is written as
  // "VS1".
  t.Viscosity->BaseModel = 2;
  // The sign is kept in the written count, but the arrays have its magnitude as length: -3 stands
  // for three entries each.
  t.Viscosity->N_res_closepacked = -3;
  t.Viscosity->c_cp = t.Viscosity->et_cp = t.Viscosity->ed_cp = cp;
  // Values that differ from those of the other three arrays make it possible to tell ed0_cp in the
  // text from its neighbours.
  t.Viscosity->ed0_cp = e;
  t.CriticalEnhancement->BaseModel = "TK3";
  text = textOf(c);
  EXPECT_NE(text.find("\"BaseModel\": \"VS1\""), std::string::npos);
  EXPECT_NE(text.find("\"N_res_closepacked\": -3"), std::string::npos);
  EXPECT_NE(text.find("\"ed0_cp\": [\n                4.0,\n                5.0,\n                6.0\n"),
            std::string::npos);
  EXPECT_NE(text.find("\"cutoff\": 0"), std::string::npos);
  EXPECT_LT(text.find("\"Viscosity\""), text.find("\"CriticalEnhancement\": {"));
  Record back(text);
  ASSERT_TRUE(back.ok) << back.why;
  EXPECT_EQ(back.c.TransportProperties->Viscosity->ed0_cp[2], 6.0);
  // The four pointers lead to arrays on this function's stack. They must be cleared before r goes
  // out of scope, because its destructor would try to release them.
  t.Viscosity->c_cp = t.Viscosity->et_cp = t.Viscosity->ed_cp = t.Viscosity->ed0_cp = nullptr;  // not ours
  t.CriticalEnhancement->BaseModel = nullptr;

  // A slot with code 0 or without a model text is left out.
  t.Viscosity->BaseModel = 0;
  t.Viscosity->N_res_closepacked = 0;
  // With the viscosity code at 0 and the critical enhancement's text cleared, no slot is left to
  // write, so the enclosing object disappears too.
  EXPECT_EQ(textOf(c).find("TransportProperties"), std::string::npos);
}

TEST(CoefficientFile, WriterRefusesNumbersWithoutJsonForm) {
  RecordingContext context;
  TempFolder folder;
  Record r(kAllTermsFixture);
  const std::string path = (folder.path() / "out.json").string();
  folder.write("out.json", "old content that must go completely");
  ASSERT_TRUE(writeCoefficientsToJSONPath(path.c_str(), r.c, context));
  std::stringstream written;
  // The temporary stream lives until the end of this statement, long enough for its buffer to be
  // copied.
  written << std::ifstream(path).rdbuf();
  EXPECT_EQ(written.str(), textOf(r.c));

  // Cleared before each failing write, so that the count of one message below belongs to that
  // write.
  clearRecordedMessages();
  // JSON has no literal for NaN, so the write must fail. The comparison further down shows that
  // the earlier file is still there unchanged.
  r.c.EOSArray[0]->RealPart.a[1] = NAN;
  EXPECT_FALSE(writeCoefficientsToJSONPath(path.c_str(), r.c, context));
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_NE(recordedMessages()[0].text.find("Failed to write file"), std::string::npos);
  // Restored to the fixture's value, so that the next failure can come from the path and not from
  // the NaN.
  r.c.EOSArray[0]->RealPart.a[1] = -1.2;
  std::stringstream unchanged;
  unchanged << std::ifstream(path).rdbuf();
  EXPECT_EQ(unchanged.str(), written.str());

  clearRecordedMessages();
  // The folder "missing" does not exist, so no file can be created in it.
  const std::string unopenable = (folder.path() / "missing/out.json").string();
  EXPECT_FALSE(writeCoefficientsToJSONPath(unopenable.c_str(), r.c, context));
  EXPECT_EQ(recordedMessages().size(), 1u);
  EXPECT_FALSE(fs::exists(unopenable));
  // No temporary file is left behind.
  int entries = 0;
  // Each comparison adds 1 for a name other than out.json. The count is taken after the successful
  // and both failed writes, so it covers all three.
  for (const auto& e : fs::directory_iterator(folder.path())) entries += e.path().filename() != "out.json";
  EXPECT_EQ(entries, 0);
}

TEST(CoefficientFile, ReaderDefaultsAndSelections) {
  {
    Record r(fixtureWith("numberOfSatTablePoints", "250"));
    EXPECT_EQ(r.c.numberOfSatTablePoints, 250);
  }
  {
    std::string text = kAllTermsFixture;
    // Keys are matched with their case: the capital N makes this an unknown key, which is accepted
    // and ignored, and the value stays at 0. 24 is the length of the quoted key.
    text.replace(text.find("\"numberOfSatTablePoints\""), 24, "\"NumberOfSatTablePoints\"");
    Record r(text);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.c.numberOfSatTablePoints, 0);
  }
  {
    // The table's start densities are read and written again; absent is 0.
    Record r(fixtureWith("satTableStartLiquidDensity", "1400.25"));
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.c.satTableStartLiquidDensity, 1400.25);
    EXPECT_EQ(r.c.satTableStartVapourDensity, 0);
    Record again(textOf(r.c));
    EXPECT_EQ(again.c.satTableStartLiquidDensity, 1400.25);
    EXPECT_EQ(count(textOf(r.c), "satTableStartVapourDensity"), 0u);
  }
  // None of these values is refused, but the literal true alone sets the flag; the number 1 and
  // the text "true" read as false.
  for (const char* value : {"true", "false", "1", "\"true\""}) {
    Record r(fixtureWith("PseudoPureFluid", value));
    ASSERT_TRUE(r.ok) << value;
    EXPECT_EQ(r.c.PseudoPureFluid, std::string(value) == "true") << value;
  }
  {
    // A code that no equation has falls back to the first equation instead of refusing the file.
    Record r(fixtureWith("SelectedEOS", "\"NONE\""));
    EXPECT_EQ(r.c.selectedEquationOfState, r.c.EOSArray[0]);
    // Reference state names are matched with their case as well, so "nbp" is read as code 0, no
    // state.
    Record lower(fixtureWith("DefaultReferenceState", "\"nbp\""));
    EXPECT_EQ(lower.c.DefaultReferenceState, 0);
  }
  {
    // Two equations with one code: the later one is selected.
    std::string text = kAllTermsFixture;
    text.replace(text.find("\"BaseModel\": \"FE1\""), 18, "\"BaseModel\": \"FEQ\"");
    Record r(text);
    EXPECT_EQ(r.c.selectedEquationOfState, r.c.EOSArray[1]);
  }
  {
    Record r(kAllTermsFixture);
    EXPECT_NE(r.c.EOSArray[0]->RealPart.g, nullptr);
    std::string text = kAllTermsFixture;
    // The 1.3 is the one entry of this array that is not zero. Once it is 0 too, the reader leaves
    // g null, so code that uses g has to test the pointer first.
    text.replace(text.find("[0.0, 0.0, 1.3, 0.0]"), 20, "[0.0, 0.0, 0.0, 0.0]");
    Record zeros(text);
    ASSERT_TRUE(zeros.ok);
    EXPECT_EQ(zeros.c.EOSArray[0]->RealPart.g, nullptr);
  }
  {
    // N3 defaults to N2; absent objects and optional keys read as empty.
    Record r(R"({"fluidName": "X", "EOS": {"A": {"IdealPart": {"BaseModel": "PH0"},
                 "CriticalPart": {"N1": 0, "N2": 0}}}})");
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.c.EOSArray[0]->CriticalPart.N3, 0);
    EXPECT_EQ(r.c.EOSArray[0]->RealPart.CriticalTemperatureCalcComment, nullptr);
    EXPECT_EQ(r.c.EOSArray[0]->SaftAssociating, nullptr);
    // An absent ancillary or transport model still gets a record. Test its BaseModel, null or 0,
    // to see whether it is there; for SaftAssociating the pointer itself is null.
    ASSERT_NE(r.c.Ancillaries->VaporPressure, nullptr);
    EXPECT_EQ(r.c.Ancillaries->VaporPressure->BaseModel, nullptr);
    ASSERT_NE(r.c.TransportProperties->Viscosity, nullptr);
    EXPECT_EQ(r.c.TransportProperties->Viscosity->BaseModel, 0);
    // N2 = 1 tells the default apart from a plain zero, which the record above with N2 = 0 could
    // not do.
    Record n3(R"({"EOS": {"A": {"IdealPart": {"BaseModel": "PH0"}, "CriticalPart": {"N1": 0, "N2": 1,
                  "n": [1], "t": [1], "d": [1], "XA": [1], "XB": [1], "Alpha": [1], "Beta": [1], "Gamma": [1],
                  "Epsilon": [1], "D": [1], "B": [1], "a": [1]}}}})");
    ASSERT_TRUE(n3.ok) << n3.why;
    EXPECT_EQ(n3.c.EOSArray[0]->CriticalPart.N3, 1);
  }
}

TEST(CoefficientFile, ReaderRefusesMalformedFiles) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string fixture = kAllTermsFixture;
  // Changes the first occurrence. If the pattern is gone from the fixture, the test fails here,
  // and the unchanged text is returned without a write at an invalid position.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = fixture;
    size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
  };
  // Some values aim at one particular mistake. 4294967299 is 2^32 + 3, so cutting it to 32 bits
  // would give the correct count 3. 1e400 exceeds the largest double, about 1.8e308. N2 = 5 asks
  // for one entry more than the arrays of four hold, and 2000000000 must be held against the array
  // before memory is sized by it.
  const Case cases[] = {
      {"empty file", ""},
      {"not JSON", "{\"fluidName\": "},
      {"trailing comma", "{\"fluidName\": \"X\",}"},
      {"NaN literal", "{\"MolarMass\": NaN}"},
      {"root is an array", "[1, 2]"},
      {"text of the wrong type", fixtureWith("Fullname", "12")},
      {"number of the wrong type", fixtureWith("MolarMass", "\"20\"")},
      {"number beyond double", fixtureWith("MolarMass", "1e400")},
      {"negative start density", fixtureWith("satTableStartVapourDensity", "-1.2")},
      {"start density of the wrong type", fixtureWith("satTableStartLiquidDensity", "\"1400\"")},
      {"fraction where an integer belongs", replaced("\"NPOLY\": 3", "\"NPOLY\": 3.5")},
      {"integer beyond 32 bits", replaced("\"NPOLY\": 3", "\"NPOLY\": 4294967299")},
      {"array shorter than its count", replaced("\"N1\": 2, \"N2\": 4", "\"N1\": 2, \"N2\": 5")},
      {"count far beyond the arrays", replaced("\"NEXP\": 1,", "\"NEXP\": 2000000000,")},
      {"entry of the wrong type", replaced("\"d\": [1, 2, 3, 2]", "\"d\": [1, 2.5, 3, 2]")},
      {"array that is an object", replaced("\"t\": [0.25, 1.5, 2.0, 3.5]", "\"t\": {}")},
      {"term bounds out of order", replaced("\"N1\": 1, \"N2\": 2, \"N3\": 3", "\"N1\": 2, \"N2\": 1, \"N3\": 3")},
      {"negative count", replaced("\"N1\": 2, \"N2\": 4", "\"N1\": 2, \"N2\": -4")},
      {"equation that is not an object", replaced("\"FE1\": {", "\"FE1\": 5, \"FE2\": {")},
      {"EOS that is not an object", fixtureWith("EOS", "[]")},
      {"ancillary that is not an object", fixtureWith("Ancillaries", "{\"VaporPressure\": 3}")},
      {"transport member of the wrong type", fixtureWith("TransportProperties", "{\"Viscosity\": []}")},
      {"more ideal terms than an equation holds", replaced("\"NCOSH\": 1, \"NSINH\": 1,\n                \"a\": [1.5",
                                                           "\"NCOSH\": 1, \"NSINH\": 16,\n                \"a\": [1.5")},
  };
  for (const Case& c : cases) {
    Record r(c.text);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.why.empty()) << c.what;
    // A refusal leaves no half-read equations behind, but the two containers still exist, so code
    // that looks into them after a failure does not meet a null pointer.
    EXPECT_EQ(r.c.numberOfEOS, 0u) << c.what;
    EXPECT_EQ(r.c.selectedEquationOfState, nullptr) << c.what;
    ASSERT_NE(r.c.Ancillaries, nullptr) << c.what;
    EXPECT_NE(r.c.TransportProperties, nullptr) << c.what;
  }
  // More residual terms than an equation holds: 61 polynomial terms.
  std::string terms = "\"N1\": 61, \"N2\": 61, \"a\": [1", t = "\"t\": [1", d = "\"d\": [1", e = "\"e\": [0";
  // Each array starts with one entry and gets 60 more. The lengths then match the count of 61, so
  // the limit on terms is what remains to refuse the text.
  for (int i = 1; i < 61; ++i) terms += ", 1", t += ", 1", d += ", 1", e += ", 0";
  Record many("{\"EOS\": {\"A\": {\"IdealPart\": {\"BaseModel\": \"PH0\"}, \"RealPart\": {" + terms + "], " + t +
              "], " + d + "], " + e + "]}}}}");
  EXPECT_FALSE(many.ok);
}

TEST(CoefficientFile, RefusalsNameThePlaceOfTheFault) {
  // Keys such as "a" occur in every model of a file: the message says where.
  const std::string fe1Short = [] {
    // The shortened array leaves the count as it was, so the second entry is missing. The pattern
    // has to be unique to the FE1 equation for the expected place to be right.
    std::string t = kAllTermsFixture;
    const std::string two = "\"a\": [0.5, 0.2]";
    return t.replace(t.find(two), two.size(), "\"a\": [0.5]");
  }();
  const struct {
    std::string text, why;
  } cases[] = {
      {fe1Short, "\"EOS/FE1/RealPart/a\" has fewer entries than its count"},
      {fixtureWith("Ancillaries", R"({"VaporPressure": {"N1": 2, "a": [1, 2], "p": [1]}})"),
       "\"Ancillaries/VaporPressure/p\" has fewer entries than its count"},
      {fixtureWith("TransportProperties", R"({"SurfaceTension": {"N1": 1, "a": [0.05], "p": "1.26"}})"),
       "\"TransportProperties/SurfaceTension/p\" is not an array"},
      {R"({"EOS": {"FEQ": {"RealPart": {"N1": 1, "N2": 1, "a": [1], "t": [1], "d": [1], "e": [0]}}}})",
       "\"EOS/FEQ/IdealPart\" is missing"},
      {R"({"fluidName": "X", "EOS": {}})", "\"EOS\" holds no equation of state"},
      {R"({"fluidName": "X"})", "\"EOS\" holds no equation of state"},
  };
  for (const auto& c : cases) {
    Record r(c.text);
    EXPECT_FALSE(r.ok) << c.why;
    // The whole message is compared, so its wording and the path with slashes are both fixed by
    // this test.
    EXPECT_EQ(r.why, c.why);
  }
}

TEST(CoefficientFile, ImpossibleValuesInAnExportAreRefusedByPlace) {
  // No fluid has a molar mass, fixed point or reducing parameter of zero or
  // below, two molar masses, a triple point above its critical point or a
  // range whose bounds are swapped (propane: Tc 369.89 K, M 44.0956 g/mol).
  const std::string propane = generatedFile("PROPANE");
  // The control case: a text that went through withNumber with a valid molar mass is accepted, so
  // the refusals below come from the changed number and not from the rewriting.
  Record intact(withNumber(propane, "/MolarMass", 44.09562));
  ASSERT_TRUE(intact.ok) << intact.why;
  // Which check answers depends on the value. A mass of 1e300 is positive, so it passes the first
  // check and fails against the other mass; the message names the equation's entry whichever of
  // the two was changed. The offset of -400 K would leave 369.89 - 400 = -30.11 K.
  const struct {
    const char* pointer;
    double value;
    const char* why;
  } cases[] = {
      {"/MolarMass", 0, "\"MolarMass\" is not positive"},
      {"/MolarMass", 1e300, "\"EOS/FEQ/RealPart/MolarMass\" disagrees with the fluid's \"MolarMass\""},
      {"/EOS/FEQ/RealPart/MolarMass", 1e300,
       "\"EOS/FEQ/RealPart/MolarMass\" disagrees with the fluid's \"MolarMass\""},
      {"/EOS/FEQ/RealPart/ReducingParameterForTemperature", 0,
       "\"EOS/FEQ/RealPart/ReducingParameterForTemperature\" is not positive"},
      {"/EOS/FEQ/RealPart/ReducingParameterForDensity", -5,
       "\"EOS/FEQ/RealPart/ReducingParameterForDensity\" is not positive"},
      {"/EOS/FEQ/RealPart/CriticalPressure", 0, "\"EOS/FEQ/RealPart/CriticalPressure\" is not positive"},
      {"/EOS/FEQ/RealPart/GasConstant", 0, "\"EOS/FEQ/RealPart/GasConstant\" is not positive"},
      {"/CriticalTemperatureCalc", -1, "\"CriticalTemperatureCalc\" is not positive"},
      {"/EOS/FEQ/RealPart/CriticalTemperatureCalcBugfixOffset", -400,
       "\"EOS/FEQ/RealPart/CriticalTemperatureCalcBugfixOffset\" leaves no positive critical temperature"},
      {"/TripleTemperature", 500, "\"TripleTemperature\" is above CriticalTemperatureCalc"},
      {"/EOS/FEQ/RealPart/TripleTemperature", 500,
       "\"EOS/FEQ/RealPart/TripleTemperature\" is above CriticalTemperature"},
      {"/EOS/FEQ/RealPart/TemperatureMax", 50, "\"EOS/FEQ/RealPart/TemperatureMin\" is above TemperatureMax"},
      {"/Ancillaries/VaporPressure/ReducingParameterForTemperature", 0,
       "\"Ancillaries/VaporPressure/ReducingParameterForTemperature\" is not positive"},
      {"/TransportProperties/SurfaceTension/ReducingParameterForTemperature", 0,
       "\"TransportProperties/SurfaceTension/ReducingParameterForTemperature\" is not positive"},
  };
  for (const auto& c : cases) {
    Record r(withNumber(propane, c.pointer, c.value));
    EXPECT_FALSE(r.ok) << c.pointer;
    EXPECT_EQ(r.why, c.why);
  }
}

// An ideal part of unknown form is written in the cp0 form, so the reader
// checks it as one: a file it takes must read back from its own export.
TEST(CoefficientFile, AnIdealPartOfUnknownFormIsCheckedAsItIsWritten) {
  std::string propane = generatedFile("PROPANE");
  // Propane's only "CPP" is its ideal part's form.
  const size_t at = propane.find("\"CPP\"");
  ASSERT_NE(at, std::string::npos);
  // The five characters include the quotes, so the text stays valid JSON with another form name.
  propane.replace(at, 5, "\"XYZ\"");
  Record unknown(propane);
  ASSERT_TRUE(unknown.ok) << unknown.why;
  Record again(textOf(unknown.c));
  EXPECT_TRUE(again.ok) << again.why;
  // A scale of 0 is refused here just as for a part that names the cp0 form. Were it accepted, the
  // export, which names that form, would be refused on reading.
  Record noScale(withNumber(propane, "/EOS/FEQ/IdealPart/CPP_ReducingParameterForTemperature", 0));
  EXPECT_FALSE(noScale.ok);
  EXPECT_EQ(noScale.why,
            "\"EOS/FEQ/IdealPart/CPP_ReducingParameterForTemperature\" is not positive, but its part has terms");
}

TEST(CoefficientFile, PartsWithTermsNeedPositiveReducingParameters) {
  // Propane's viscosity (dilute, initial-density and residual parts),
  // conductivity (dilute and background parts), cp0-form ideal part and
  // ancillaries with one scale of a part that has terms set to 0: no
  // viscosity near 1e-20 Pa s, conductivity of 1e20 W/(m K), cp of
  // 21 J/(kg K) or melting pressure of 0 Pa instead of 8.2e-6 Pa s,
  // 0.0185 W/(m K) and 1.69 kJ/(kg K) at 300 K, 1 bar.
  const std::string propane = generatedFile("PROPANE");
  // Each entry serves twice: with a slash in front it is the pointer to the number to change, and
  // without it the place the message must name.
  const char* keys[] = {
      "TransportProperties/Viscosity/DiluteReducingParameterForTemperature",
      "TransportProperties/Viscosity/DiluteReducingParameterForViscosity",
      "TransportProperties/Viscosity/LJ_epskappa",
      "TransportProperties/Viscosity/InitialDensityReducingParameterForTemperature",
      "TransportProperties/Viscosity/InitialDensityReducingParameterForViscosity",
      "TransportProperties/Viscosity/BackgroundReducingParameterForTemperature",
      "TransportProperties/Viscosity/BackgroundReducingParameterForDensity",
      "TransportProperties/Viscosity/BackgroundReducingParameterForViscosity",
      "TransportProperties/ThermalConductivity/DiluteReducingParameterForTemperature",
      "TransportProperties/ThermalConductivity/DiluteReducingParameterForThermalConductivity",
      "TransportProperties/ThermalConductivity/BackgroundReducingParameterForTemperature",
      "TransportProperties/ThermalConductivity/BackgroundReducingParameterForDensity",
      "TransportProperties/ThermalConductivity/BackgroundReducingParameterForThermalConductivity",
      "EOS/FEQ/IdealPart/CPP_ReducingParameterForCP0",
      "EOS/FEQ/IdealPart/CPP_ReducingParameterForTemperature",
      "Ancillaries/MeltingPressure/ReducingParameterForPressure",
      "Ancillaries/VaporPressure/ReducingParameterForPressure",
      "Ancillaries/BubbleDensity/ReducingParameterForDensity",
  };
  for (const char* key : keys) {
    Record r(withNumber(propane, ("/" + std::string(key)).c_str(), 0));
    EXPECT_FALSE(r.ok) << key;
    EXPECT_EQ(r.why, "\"" + std::string(key) + "\" is not positive, but its part has terms");
  }
  // Nitrogen's viscosity has no initial-density terms, and a vapour pressure
  // has no reducing density: their scales are free.
  Record nitrogen(withNumber(generatedFile("NITROGEN"),
                             "/TransportProperties/Viscosity/InitialDensityReducingParameterForTemperature", 0));
  EXPECT_TRUE(nitrogen.ok) << nitrogen.why;
  Record vapourPressure(withNumber(propane, "/Ancillaries/VaporPressure/ReducingParameterForDensity", 0));
  EXPECT_TRUE(vapourPressure.ok) << vapourPressure.why;
  // An absent scale is no better: propane's surface tension at 250 K is
  // 0.0131 N/m, not the 0 a tension reduced by 0 K gives.
  std::string text = withNumber(propane, "/TransportProperties/SurfaceTension/ReducingParameterForTemperature", 12345.5);
  // The same key occurs in several models, so the unusual number 12345.5 marks the one to remove.
  // The pattern has no blank after the colon, as withNumber writes it, and takes the comma along
  // so that the rest stays valid JSON.
  const std::string key = "\"ReducingParameterForTemperature\":12345.5,";
  ASSERT_NE(text.find(key), std::string::npos);
  Record absent(text.erase(text.find(key), key.size()));
  EXPECT_FALSE(absent.ok);
  const std::string place = "\"TransportProperties/SurfaceTension/ReducingParameterForTemperature\"";
  // Position 0 means that the message starts with this text; what follows it is left open.
  EXPECT_EQ(absent.why.find(place + " is not positive"), 0u) << absent.why;
}

TEST(CoefficientFile, DeepNestingIsRefusedWithoutUsingTheStack) {
  // 100,000 levels on the stack a host thread may have: refused, by name.
  const std::string deep = deeplyNestedDocument("EOS", 100000);
  // The results are kept outside the lambda, because the record is built and released on the small
  // stack of 1 MiB and the checks follow after that.
  bool ok = true;
  std::string why;
  ASSERT_TRUE(runOnStack(1 << 20, [&] {
    Record r(deep);
    ok = r.ok;
    why = r.why;
  }));
  EXPECT_FALSE(ok);
  EXPECT_NE(why.find("nest deeper than 64 levels"), std::string::npos) << why;
}

TEST(CoefficientFile, RefusedFileIsReportedMissingFileIsNot) {
  RecordingContext context;
  TempFolder folder;
  clearRecordedMessages();
  // A file that does not exist gives an empty record without a message, whereas the refused file
  // below gives exactly one. Either way the record has to be released.
  HelmholtzCoefficients missing = readCoefficientsFromJSONFile((folder.path() / "none.json").c_str(), context);
  EXPECT_EQ(missing.numberOfEOS, 0u);
  EXPECT_TRUE(recordedMessages().empty());
  freeDynamicMemoryOfHelmholtzCoefficients(&missing);
  const std::string bad = folder.write("bad.json", "{\"EOS\": 3}");
  HelmholtzCoefficients refused = readCoefficientsFromJSONFile(bad.c_str(), context);
  EXPECT_EQ(refused.numberOfEOS, 0u);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_NE(recordedMessages()[0].text.find("\"EOS\" is not an object"), std::string::npos);
  freeDynamicMemoryOfHelmholtzCoefficients(&refused);
}

TEST(CoefficientFile, AFolderOrAnOversizedFileIsRefusedByName) {
  RecordingContext context;
  TempFolder folder;
  // A folder can carry the name of a fluid file, and the message has to say that it is one.
  fs::create_directory(folder.path() / "VLEFluid_DIR.json");
  const std::string big = folder.write("big.json", "{");
  // 64u << 20 is 67,108,864 bytes, and the added byte puts the file just above the limit. Its
  // content is no valid JSON either, so the expected message shows that the size was the reason
  // given.
  fs::resize_file(big, (64u << 20) + 1);  // sparse: no disk space used
  const struct {
    std::string path, why;
  } cases[] = {{(folder.path() / "VLEFluid_DIR.json").string(), "is a folder, not a file"},
               {big, "is larger than 64 MiB"}};
  for (const auto& c : cases) {
    clearRecordedMessages();
    HelmholtzCoefficients r = readCoefficientsFromJSONFile(c.path.c_str(), context);
    EXPECT_EQ(r.numberOfEOS, 0u);
    ASSERT_EQ(recordedMessages().size(), 1u) << c.why;
    EXPECT_NE(recordedMessages()[0].text.find(c.why), std::string::npos) << recordedMessages()[0].text;
    freeDynamicMemoryOfHelmholtzCoefficients(&r);
  }
}

TEST(CoefficientFile, AWrittenFileIsReadableAsTheUmaskAllows) {
  // A data folder may be shared: the file gets the permissions of any file
  // the host creates, not those of a private temporary file.
  RecordingContext context;
  TempFolder folder;
  Record r(kAllTermsFixture);
  ASSERT_TRUE(r.ok) << r.why;
  const std::string path = (folder.path() / "VLEFluid_SHARED.json").string();
  // The umask belongs to the whole process, so it is fixed for this one write and restored before
  // the first assertion that could leave the test. With 022, the usual 0666 for a new file becomes
  // 0644: read and write for the owner, read for group and others.
  const mode_t previous = umask(022);
  const bool written = writeCoefficientsToJSONPath(path.c_str(), r.c, context);
  umask(previous);
  ASSERT_TRUE(written);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
  // The written file is the only entry, so no temporary file remains beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(CoefficientFile, SafeFileNameParts) {
  // Letters, digits, brackets, the equals sign, comma, hyphen and a single dot pass unchanged.
  EXPECT_EQ(safeFileNamePart("R134A(EOS=FEQ),x-1.2"), "R134A(EOS=FEQ),x-1.2");
  // Slash, blank and backslash each become one underscore, so the length stays the same and the
  // name cannot reach into another folder.
  EXPECT_EQ(safeFileNamePart("a/b c\\d"), "a_b_c_d");
  EXPECT_EQ(safeFileNamePart(".."), "");
  // Two dots in a row empty the whole name, even in the middle, instead of being replaced. A
  // caller therefore has to expect an empty result from a text that was not empty.
  EXPECT_EQ(safeFileNamePart("x/../y"), "");
  EXPECT_EQ(safeFileNamePart(""), "");
}
