// The JSON information texts: typed base64 members checked with a decoder of
// the test's own, the fluid information of Helmholtz media against their
// object functions and published values, the empty answers, and the seven
// exported names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "api/json_values.h"
#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_host.h"
#include "support/symbol_listing.h"
#include "support/typed_json.h"

using namespace korvella::test;

namespace {

std::vector<TypedMember> membersOf(const rapidjson::Value& v) { return typedMembers(v); }

// text must not be null. A syntax error does not stop here but stays in the returned document, so
// callers ask HasParseError() before they use the members.
rapidjson::Document parse(const char* text) {
  rapidjson::Document d;
  d.Parse(text);
  return d;
}

TEST(TypedJsonValues, EncodeTheBytesOfEachType) {
  rapidjson::Document d(rapidjson::kObjectType);
  double one = 1.0;
  int minusOne = -1;
  int pairStore[2] = {1, 2};
  // The array overloads take the address of a pointer, so each array needs a pointer variable of
  // its own. The two null pointers go with a count of 0 and must give an empty text instead of
  // being read.
  int* pair = pairStore;
  double triple[3] = {0.5, -2.0, 1e300};
  double* tripleP = triple;
  double* none = nullptr;
  int* noInts = nullptr;
  using Korvella_conversion::data2b64JSONObject;
  data2b64JSONObject(d, "d", &one, d);
  data2b64JSONObject(d, "i", &minusOne, d);
  data2b64JSONObject(d, "ia", &pair, 2, d);
  data2b64JSONObject(d, "da", &tripleP, 3, d);
  data2b64JSONObject(d, "empty", &none, 0, d);
  data2b64JSONObject(d, "emptyInts", &noInts, 0, d);
  data2b64JSONObject(d, "yes", true, d);
  data2b64JSONObject(d, "no", false, d);
  data2b64JSONObject(d, "text", "R134a (a, b)", d);
  data2b64JSONObject(d, "d", &one, d);  // the same key again adds a member
  const std::vector<TypedMember> m = membersOf(d);
  ASSERT_EQ(m.size(), 10u);
  // The texts encode the little-endian bytes of the values: 1.0 is six zero bytes followed by F0
  // 3F, hence "AAAAAAAA8D8=". Integers are labelled uint32 even when signed, so -1 appears as four
  // FF bytes. A null cdata leaves the comparison to the decoded values below.
  const struct {
    const char* name;
    const char* type;
    const char* cdata;
  } expected[] = {{"d", "float64", "AAAAAAAA8D8="},     {"i", "uint32", "/////w=="},
                  {"ia", "uint32,array", "AQAAAAIAAAA="}, {"da", "float64,array", nullptr},
                  {"empty", "float64,array", ""},       {"emptyInts", "uint32,array", ""},
                  {"yes", "boolean", "t"},              {"no", "boolean", "f"},
                  {"text", "string", "R134a (a, b)"},   {"d", "float64", "AAAAAAAA8D8="}};
  for (size_t k = 0; k < m.size(); ++k) {
    EXPECT_EQ(m[k].name, expected[k].name);
    EXPECT_EQ(m[k].type, expected[k].type) << m[k].name;
    if (expected[k].cdata) {
      EXPECT_EQ(m[k].cdata, expected[k].cdata) << m[k].name;
    }
  }
  EXPECT_EQ(m[3].values<double>(), std::vector<double>(triple, triple + 3));
  // Three doubles are 24 bytes, which make 8 groups of three and so 32 characters without padding.
  EXPECT_EQ(m[3].cdata.size(), 32u);
  // Read back as a signed integer, the four FF bytes labelled uint32 give -1 again.
  EXPECT_EQ(m[1].integer(), -1);
}

// At step n the vector holds n bytes, because the next one is appended after the checks. Lengths 0
// to 40 cover the empty input and the endings with no, one and two padding signs.
TEST(TypedJsonValues, Base64OfEveryRemainderDecodesBack) {
  std::vector<unsigned char> bytes;
  for (int n = 0; n <= 40; ++n) {
    const std::string text = b64_encode(bytes.data(), bytes.size());
    // Each started group of three bytes takes four characters: 4 bytes need 4 * ((4 + 2) / 3) = 8.
    EXPECT_EQ(text.size(), 4 * ((bytes.size() + 2) / 3)) << n;
    std::vector<unsigned char> back;
    ASSERT_TRUE(base64Decode(text, &back)) << text;
    EXPECT_EQ(back, bytes) << n;
    // The cast keeps the low 8 bits, so the values wrap and vary: 255 for n = 0, then 291 - 256 =
    // 35 for n = 1.
    bytes.push_back(static_cast<unsigned char>(37 * n + 255 - n));
  }
  // These 24 bits split into the six-bit values 62, 63, 62, 63, the last two places of the
  // standard alphabet, which the loop above might not single out.
  const unsigned char all[3] = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(b64_encode(all, 3), "+/+/");
}

// Owns a text allocated by the library and gives it back to the library's own free function, even
// when an ASSERT leaves the test early. A text that was not filled is passed as null, which that
// function accepts. Hand it on by reference, since a copy would free the same text twice.
struct JsonText {
  char* text = nullptr;
  ~JsonText() { Korvella_jsonString_freeMemory(text); }
};

// Leaves the raw text with the caller for failure messages. Both a missing text and one that does
// not parse give an empty list, which then fails the caller's check of names or size.
std::vector<TypedMember> fluidInformation(const char* medium, JsonText& json) {
  Korvella_getFluidInformation(medium, &json.text);
  if (!json.text) return {};
  const rapidjson::Document d = parse(json.text);
  return d.HasParseError() ? std::vector<TypedMember>{} : typedMembers(d);
}

TEST(FluidInformation, R134aAgainstItsObjectFunctionsAndPublishedValues) {
  JsonText json;
  const std::vector<TypedMember> m = fluidInformation("Korvella.R134a", json);
  ASSERT_EQ(namesOf(m), (std::vector<std::string>{"p_T", "T_T", "p_ccb", "T_ccb", "h_ccb",
                                                   "h_triple_bubble", "h_triple_dew",
                                                   "p(T=233.15)"}))
      << json.text;
  for (const TypedMember& x : m) EXPECT_EQ(x.type, "float64");
  void* o = Korvella_VLEFluid_createExternalObject("Korvella.R134a", 7, nullptr, 1, "check");
  ASSERT_NE(o, nullptr);
  double xi[20] = {};
  const double pT = Korvella_VLEFluid_Cached_triplePressure_n(0, o);
  const double pccb = Korvella_VLEFluidObjectFunctions_cricondenbarPressure_xi(xi, o);
  // Listed in the order of the names above, since the comparison goes by position. The enthalpies
  // are taken 1 Pa above the pressures reported. The last temperature is 273.15 - 40 as doubles
  // give it, which is not the same number as 233.15.
  const double expected[] = {
      pT,
      Korvella_VLEFluid_Cached_tripleTemperature_n(0, o),
      pccb,
      Korvella_VLEFluidObjectFunctions_cricondenbarTemperature_xi(xi, o),
      Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(pccb + 1, xi, o),
      Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(pT + 1, xi, o),
      Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(pT + 1, xi, o),
      Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(233.14999999999998, xi, o)};
  Korvella_VLEFluid_destroyExternalObject(o);
  // Exact equality is possible because base64 carries all bits of a double, with no decimal
  // rounding, and both sides come from the same functions with the same arguments.
  for (size_t k = 0; k < m.size(); ++k) EXPECT_EQ(m[k].number(), expected[k]) << m[k].name;
  // Published: triple point 169.85 K and 389.56 Pa, vapour pressure 51209 Pa at -40 degC.
  EXPECT_NEAR(m[1].number(), 169.85, 1e-5 * 169.85);
  EXPECT_NEAR(m[0].number(), 389.56, 1e-5 * 389.56);
  // The relative tolerance of 1e-5 allows about 0.5 Pa here.
  EXPECT_NEAR(m[7].number(), 51209.0, 1e-5 * 51209.0);
}

// A mixture object is described at the composition it was made with, not as
// its last component. Normal hydrogen (25 % para, 75 % ortho; equal molar
// masses, so mass and mole fractions agree) has its critical point at
// 33.145 K, orthohydrogen alone at 33.22 K (Leachman et al. 2009).
TEST(FluidInformation, AMixtureAtTheCompositionOfItsObject) {
  // One fraction describes two components: 0.25 para, with the remaining 0.75 ortho.
  const double xi[1] = {0.25};
  void* o = Korvella_VLEFluid_createExternalObject("Korvella.ParaHydrogen|Korvella.OrthoHydrogen", 0, xi, 2,
                                                   "normal hydrogen");
  ASSERT_NE(o, nullptr);
  JsonText json;
  // The object is only described and stays with the test, which goes on to compute the reference
  // values from it.
  Korvella_getFluidInformation_pointer(o, &json.text);
  ASSERT_NE(json.text, nullptr);
  const rapidjson::Document d = parse(json.text);
  ASSERT_FALSE(d.HasParseError()) << json.text;
  const std::vector<TypedMember> m = typedMembers(d);
  ASSERT_GE(m.size(), 5u) << json.text;
  const double pccb = Korvella_VLEFluidObjectFunctions_cricondenbarPressure_xi(xi, o);
  EXPECT_EQ(m[2].number(), pccb);
  EXPECT_EQ(m[3].number(), Korvella_VLEFluidObjectFunctions_cricondenbarTemperature_xi(xi, o));
  EXPECT_EQ(m[4].number(), Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(pccb + 1, xi, o));
  // The tolerance has to stay well below the 0.075 K between 33.145 K and 33.22 K, or
  // orthohydrogen alone would pass as the mixture.
  EXPECT_NEAR(m[3].number(), 33.145, 0.02);
  Korvella_VLEFluid_destroyExternalObject(o);
}

// No value at -40 degC where the liquid does not reach down there: water
// freezes above it, and the two data-set media have no triple point in their
// data (they melt at 289 K and 555 K), which the text gives as -1.
TEST(FluidInformation, NoValueAtMinusFortyCelsiusWithoutALiquidThere) {
  const struct {
    const char* medium;
    double triple;
  } cases[] = {{"Korvella.Water", 273.16},
               {"VDIWA2006.m-nitrotoluene", -1.0},
               {"VDIWA2006.Tetraphenylmethane", -1.0}};
  MessageStateGuard guard;
  // The information is asked for by medium name, without a context to report to, so any messages
  // go to the process-wide functions redirected here.
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  for (const auto& c : cases) {
    JsonText json;
    const std::vector<TypedMember> m = fluidInformation(c.medium, json);
    // Seven members instead of eight: the vapour pressure entry is left out altogether, which
    // makes h_triple_dew the last one.
    ASSERT_EQ(m.size(), 7u) << c.medium << ": " << json.text;
    EXPECT_EQ(m.back().name, "h_triple_dew") << c.medium;
    EXPECT_NEAR(m[1].number(), c.triple, 1e-9) << c.medium;
    EXPECT_GT(m[3].number(), 273.15) << c.medium;
  }
}

TEST(FluidInformation, NothingToReportGivesAnEmptyObject) {
  MessageStateGuard guard;
  using Function = void (*)(const char*, char**);
  using PointerFunction = void (*)(void*, char**);
  // A null object still yields an allocated "{}", so callers can parse the result without a
  // special case and have to free it as usual.
  for (PointerFunction f : {Korvella_getFluidInformation_pointer, Korvella_getFitConfig_pointer,
                            Korvella_getFitData_pointer}) {
    JsonText json;
    f(nullptr, &json.text);
    ASSERT_NE(json.text, nullptr);
    EXPECT_STREQ(json.text, "{}");
  }
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  for (Function f : {Korvella_getFluidInformation, Korvella_getFitConfig, Korvella_getFitData}) {
    JsonText unknown, helmholtz;
    f("NOSUCHLIBRARY.NoSuchFluid", &unknown.text);
    ASSERT_NE(unknown.text, nullptr);
    EXPECT_STREQ(unknown.text, "{}");
    // R134a has fluid information, so only the two fit queries must come back empty for it. In the
    // first round helmholtz stays null and its destructor frees null.
    if (f != Korvella_getFluidInformation) {
      f("Korvella.R134a", &helmholtz.text);
      EXPECT_STREQ(helmholtz.text, "{}");
    }
  }
  Korvella_jsonString_freeMemory(nullptr);
  // A destroyed object is named, not read.
  void* o = Korvella_VLEFluid_createExternalObject("Korvella.R134a", 0, nullptr, 1, "gone");
  ASSERT_NE(o, nullptr);
  Korvella_VLEFluid_destroyExternalObject(o);
  // Cleared after the destroy, so the function name looked for below can only come from the call
  // on the stale object.
  clearRecordedMessages();
  JsonText stale;
  Korvella_getFitData_pointer(o, &stale.text);
  EXPECT_STREQ(stale.text, "{}");
  bool named = false;
  for (const std::string& t : recordedTexts())
    named = named || t.find("Korvella_getFitData_pointer") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST(JsonExportSymbols, TheSevenFunctionsAreExportedAndDeclaredOnce) {
  const std::set<std::string> names = {
      "Korvella_getFluidInformation_pointer", "Korvella_getFluidInformation",
      "Korvella_getFitConfig_pointer",        "Korvella_getFitConfig",
      "Korvella_getFitData_pointer",          "Korvella_getFitData",
      "Korvella_jsonString_freeMemory"};
  // The filter keeps just the seven names, so the comparison can fail only through a missing one;
  // other exports are not looked at here.
  const std::set<std::string> exported = exportedSymbols(
      KORVELLA_SHARED_LIBRARY, [&](const std::string& n) { return names.count(n) > 0; });
  EXPECT_EQ(exported, names) << namesMissingFrom(names, exported);
  const std::map<std::string, int> declared =
      declaredFunctions(std::string(KORVELLA_TEST_SOURCE_DIR) + "/include/korvella/library.h");
  for (const std::string& n : names) {
    const auto it = declared.find(n);
    // A count of 1 also rules out a second declaration of the same function within the header.
    EXPECT_TRUE(it != declared.end() && it->second == 1) << n;
  }
}

}  // namespace
