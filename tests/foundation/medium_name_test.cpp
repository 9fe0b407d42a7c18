// Medium-name grammar: splitting, parameter typing, syntax errors, the
// cross-component queries, compositions and renamed short names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

// Builds a context whose messages go to the recorders, so that allMessages can read them back. The
// caller has to destroy it.
CallbackFunctions* recordingContext() {
  CallbackFunctions* context = CallbackFunctions_construct();
  CallbackFunctions_setCallbackFunctions(context, recordFormatMessage, recordFormatError, nullptr,
                                         nullptr);
  return context;
}

// Joins the recorded texts without a separator. An empty result means that nothing was reported.
std::string allMessages() {
  std::string text;
  for (const RecordedMessage& m : recordedMessages()) text += m.text;
  return text;
}

// key=kind:value;... in map order: d double, b boolean, s string, v vector.
std::string render(Korvella_CMap* map) {
  // Tells a component whose parameters were not processed from one that was processed and has
  // none, which renders as an empty text.
  if (!map) return "<unparsed>";
  std::string out;
  char number[64];
  for (size_t i = 0; i < map->length; ++i) {
    const Korvella_CMapItem& item = map->items[i];
    if (i) out += ';';
    out += item.key;
    out += '=';
    switch (item.dataType) {
      case TCDT_double:
        // Seventeen significant digits tell any two different doubles apart.
        std::snprintf(number, sizeof number, "d:%.17g", *static_cast<double*>(item.dataPointer));
        out += number;
        break;
      case TCDT_boolean:
        out += *static_cast<char*>(item.dataPointer) ? "b:1" : "b:0";
        break;
      case TCDT_string:
        out += "s:";
        out += static_cast<char*>(item.dataPointer);
        break;
      case TCDT_doubleVector: {
        auto* chunk = static_cast<Korvella_CDataChunk*>(item.dataPointer);
        auto* values = reinterpret_cast<const double*>(chunk->data);
        out += "v:";
        // The chunk gives its size in bytes, so the number of values is the size divided by that
        // of a double: 24 bytes hold three.
        for (size_t k = 0; k < chunk->size / sizeof(double); ++k) {
          // The format with the comma is used from the second value on.
          std::snprintf(number, sizeof number, k ? ",%.17g" : "%.17g", values[k]);
          out += number;
        }
        break;
      }
      default:
        // An unexpected type shows up as a failed comparison instead of being passed over.
        out += "?";
    }
  }
  return out;
}

// LIBRARY.MEDIUM{parsed parameters} per component, joined by '|'.
std::string render(Korvella_CMediumMixtureInformation* info) {
  std::string out;
  for (size_t i = 0; i < Korvella_CMediumMixtureInformation_componentCount(info); ++i) {
    Korvella_CMediumInformation* c = info->get(info, i);
    if (i) out += '|';
    out += std::string(c->library) + "." + c->medium + "{" + render(c->parsedParameters) + "}";
  }
  return out;
}

// One row of the grammar table. A null rendering means that the name must be refused, and a null
// message means that nothing may be reported.
struct GrammarCase {
  const char* name;
  const char* parsed;   // rendering, or nullptr when the name is refused
  const char* message;  // a text the refusal or renaming reports, or nullptr
  bool rename = false;
};

// The fixed text around the digits has 17 characters before and one after, hence the 18. The
// length must be at least that, or the unsigned subtraction wraps around.
std::string longName(size_t length) { return "Korvella.Water(A=" + std::string(length - 18, '1') + ")"; }
// The depth counts the brackets inside the value, without the one that opens the parameter list:
// depth 2 gives M(A=F((1))).
std::string nested(int depth, char open = '(', char close = ')') {
  return "M(A=F" + std::string(depth, open) + "1" + std::string(depth, close) + ")";
}

// Takes each name through construction, parameter processing and, where asked for, renaming, then
// compares the rendering and the recorded messages.
TEST(MediumName, GrammarTable) {
  MessageStateGuard guard;
  // Debug messages are switched on too, so a row without a message also proves that no debug text
  // was written.
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_DEBUG_MESSAGE);
  // The table keeps bare pointers into these strings, so they need names that outlive it; a
  // temporary would be gone before the loop reads it. With 10001 characters this one is just over
  // the limit.
  static const std::string tooLong = longName(10001);
  // Exactly at the length limit, so the name is split. Its value has 9982 digits, far beyond the
  // range of a double, and is refused later for that.
  static const std::string longest = longName(10000);
  static const std::string deep2 = nested(2);
  static const std::string deep16 = nested(16);
  // Cuts out the value: 4 characters go in front for M(A= and one at the end for the closing
  // bracket, 5 in all.
  static const std::string deep16Parsed = "KORVELLA.M{A=s:" + deep16.substr(4, deep16.size() - 5) + "}";
  // Sixteen nested brackets are the last depth accepted; this and the square version below are one
  // deeper.
  static const std::string deep17 = nested(17);
  static const std::string deep17Square = nested(17, '[', ']');
  // Different kinds of bracket inside each other. The comma and the equals sign within them belong
  // to the value and start no new parameter.
  static const std::string deep2Curly = "M(A={[X,Y=1]})";
  // Some rules to read from the rows: a repeated key with a number keeps the last value, so
  // A=1,A=2 leaves 2 and A=x,A=2 leaves the number, while two texts under one key stay as two
  // entries. A name without a value becomes a true boolean. An empty place in a vector reads as 0,
  // so [1,] gives 1 and 0. A message ends with the text up to the point where reading stopped,
  // marked by an arrow.
  const GrammarCase cases[] = {
      // splitting
      {"R134a", "KORVELLA.R134A{}", nullptr},
      {"korvella.co2(eos=fek)", "KORVELLA.CO2{EOS=s:FEK}", nullptr},
      {"Lib.Part.Name", "LIB.PART.NAME{}", nullptr},
      {".Water", ".WATER{}", nullptr},
      {"X", nullptr, "Medium name is empty!\n"},
      {"A)B", nullptr, "Missing ')' in medium name!\n"},
      {"M(A=f(x))", "KORVELLA.M{A=s:F(X)}", nullptr},
      {"M(A=1)trailing", "KORVELLA.M{A=d:1}", nullptr},
      {longest.c_str(), nullptr, "Invalid parameter value in \"Korvella.Water(A=1"},  // split, then refused for its value
      {tooLong.c_str(), nullptr, "longer than 10000"},
      // typing
      {"M(A=1, B, C=[1:2,3], E=FALSE)", "KORVELLA.M{A=d:1;B=b:1;C=v:1,2,3;E=b:0}", nullptr},
      {"M(D=\"x\\\"y\")", "KORVELLA.M{D=s:x\"y}", nullptr},
      {"M(D=\"\\\"y\")", "KORVELLA.M{D=s:\"y}", nullptr},
      {"M(D='x\\'y\\z')", "KORVELLA.M{D=s:x'y\\z}", nullptr},
      {"M(D=\"\"\"a\"b'c\\\"\"\")", "KORVELLA.M{D=s:a\"b'c\\}", nullptr},
      {"M(\"Quoted\"=1, t=true, f=False)", "KORVELLA.M{\"Quoted\"=d:1;T=b:1;F=b:0}", nullptr},
      {"M(A=1,A=2)", "KORVELLA.M{A=d:2}", nullptr},
      {"M(A=x,A=y)", "KORVELLA.M{A=s:X;A=s:Y}", nullptr},
      {"M(A=x,A=2)", "KORVELLA.M{A=d:2}", nullptr},
      {"M(A=1 B)", "KORVELLA.M{A=d:1}", nullptr},
      {"M(A=[], B=[1,], C=[ 2.5e3 : -1x ])", "KORVELLA.M{A=v:0;B=v:1,0;C=v:2500,-1}", nullptr},
      {"M(\tA = 1 ,\n B = two words )", "KORVELLA.M{A=d:1;B=s:TWO WORDS}", nullptr},
      {"M(A=1,)", "KORVELLA.M{A=d:1}", nullptr},
      {"M()", "KORVELLA.M{}", nullptr},
      // case of file names: unquoted values are upper-cased, quoted ones kept
      {"M(FILENAME=\"/data/My Fluid.json\")", "KORVELLA.M{FILENAME=s:/data/My Fluid.json}", nullptr},
      {"M(FILENAME=/data/fluid.json)", "KORVELLA.M{FILENAME=s:/DATA/FLUID.JSON}", nullptr},
      // numbers must be finite; words that merely start like one stay texts
      {"M(A=NAN)", nullptr, "The number is not finite:\nA=NAN <--"},
      {"M(A=-inf)", nullptr, "The number is not finite:\nA=-inf <--"},
      {"M(A=1e999)", nullptr, "The number is not finite"},
      {"M(A=[1,nan])", nullptr, "The number is not finite:\nnan] <--"},
      {"M(A=NANO, B=Info, C=inf_x)", "KORVELLA.M{A=s:NANO;B=s:INFO;C=s:INF_X}", nullptr},
      // syntax errors, each with the text up to where parsing stopped
      {"M(=1)", nullptr, "Invalid parameter syntax in \"M(=1)\". The parameter name is missing:\n= <--\n"},
      {"M(A==1)", nullptr, "There are multiple assignments:\nA== <--\n"},
      {"M(,A=1)", nullptr, "Did not understand the assignment syntax:\n,A= <--\n"},
      {"M(A=)", nullptr, "Medium name ends unexpectedly:\nA= <--\n"},
      {"M(A=\"x\"y)", nullptr, "Assignment is finished:\nA=\"x\"y <--\n"},
      {"M(A=\"x)", nullptr, "A quoted section was not closed:\nA=\"x <--\n"},
      {"M(A=b\"c\")", nullptr, "The string must not contain quotes:\nA=b\" <--\n"},
      {"M(A=[1})", nullptr, "There is a wrong closing bracket in the parameters:\nA=[1} <--\n"},
      {"M(A=1,,B=2)", nullptr, "Did not understand the assignment syntax:\nA=1,,B= <--\n"},
      {"M(A=[1,x,2])", nullptr, "Failed reading the numbers at:\nx,2] <--\n"},
      {"M(A=1])", nullptr, "wrong closing bracket in the parameters:\nA=1] <--"},
      {"M(A=1]", "KORVELLA.M(A=1]{}", nullptr},
      {"M(\"x\" y)", nullptr, "Did not understand the assignment syntax"},
      // brackets nest inside a text value; a vector stays one flat list
      {deep2.c_str(), "KORVELLA.M{A=s:F((1))}", nullptr},
      {deep16.c_str(), deep16Parsed.c_str(), nullptr},
      {deep2Curly.c_str(), "KORVELLA.M{A=s:{[X,Y=1]}}", nullptr},
      {deep17.c_str(), nullptr, "The brackets are nested too deeply"},
      {deep17Square.c_str(), nullptr, "The brackets are nested too deeply"},
      {"M(A=[[1,2]])", nullptr, "Failed reading the numbers at:\n[1,2]] <--\n"},
      // complete names
      {"Korvella.Water|Korvella.Ammonia(A=1)", "KORVELLA.WATER{}|KORVELLA.AMMONIA{A=d:1}", nullptr},
      {"Korvella.Water|", nullptr, "Medium name is empty!\n"},
      {"Korvella.Water|Korvella.Ammonia|", nullptr, "Medium name is empty!\n"},
      {"Korvella.Water||X", nullptr, "Medium name is empty!\n"},
      {"|X", nullptr, "Medium name is empty!\n"},
      // deprecated short names
      {"Korvella.SPANCO2", "KORVELLA.CO2{EOS=s:FES}",
       "The medium name \"Korvella.SPANCO2\" is deprecated. Please update to \"Korvella.CO2(EOS=FES)\".\n",
       true},
      {"gergco2(X=1)", "KORVELLA.CO2{X=d:1;EOS=s:FEK}", "Korvella.GERGCO2", true},
      {"Korvella.N-PROPANE(X=1, COMPUTETRANSPORTPROPERTIES)",
       "KORVELLA.PROPANE{X=d:1;COMPUTETRANSPORTPROPERTIES=b:1}", "Korvella.Propane", true},
      {"Korvella.R134a(X=1)", "KORVELLA.R134A{X=d:1}", nullptr, true},
      {"Other.SPANCO2", "OTHER.SPANCO2{}", nullptr, true},
  };
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE(std::string(c.name).substr(0, 80));
    clearRecordedMessages();
    CallbackFunctions* context = recordingContext();
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(c.name, context);
    // Construction gives null when the name cannot be split, so the pointer is tested before its
    // method is called.
    bool ok = info && info->processParameters(info, context);
    // Renaming comes after the parameters are processed because it adds to them: gergco2(X=1)
    // keeps X and gains EOS=FEK behind it.
    if (ok && c.rename) ok = Gb_vleFluidShortNameRenaming(info, context);
    if (c.parsed) {
      ASSERT_TRUE(ok) << allMessages();
      EXPECT_EQ(render(info), c.parsed);
      // Renaming must leave the state as parameter processing set it.
      EXPECT_EQ(info->state, TCMMIS_C_parametersWereProcessed);
    } else {
      EXPECT_FALSE(ok);
    }
    // A message does not always mean failure: renamed names succeed and still report that the old
    // name is deprecated.
    if (c.message)
      EXPECT_NE(allMessages().find(c.message), std::string::npos) << allMessages();
    else
      EXPECT_EQ(allMessages(), "");
    // The plain function is used because info is null for some refused names, so there is no
    // destroy member to call through.
    Korvella_CMediumMixtureInformation_destroy(info);
    context->destroy(context);
  }
}

// The fifth argument switches upper-casing. With 0 the three parts keep their spelling; with 1
// they are upper-cased, and a name without a library gets KORVELLA.
TEST(MediumName, ComponentSplitKeepsRawTexts) {
  char *medium, *library, *parameters;
  ASSERT_EQ(Gb_parseCompleteMediumName("lib.med(a=\"Up\",b=x)", &medium, &library, &parameters, 0, nullptr), 1);
  EXPECT_STREQ(library, "lib");
  EXPECT_STREQ(medium, "med");
  EXPECT_STREQ(parameters, "a=\"Up\",b=x");
  // The three texts are separate allocations that belong to the caller.
  std::free(medium), std::free(library), std::free(parameters);
  // Upper-casing spares only the first double-quoted section.
  ASSERT_EQ(Gb_parseCompleteMediumName("med(a=\"Up\",b=\"Low\")", &medium, &library, &parameters, 1, nullptr), 1);
  EXPECT_STREQ(library, "KORVELLA");
  EXPECT_STREQ(medium, "MED");
  EXPECT_STREQ(parameters, "A=\"Up\",B=\"LOW\"");
  std::free(medium), std::free(library), std::free(parameters);

  // Unlike the split above with upper-casing, the stored raw name and raw parameters keep the
  // host's spelling.
  Korvella_CMediumInformation* info = Korvella_CMediumInformation_construct("korvella.co2(eos=fek)", nullptr);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->rawName, "korvella.co2(eos=fek)");
  EXPECT_STREQ(info->parameters, "eos=fek");
  // The map does not exist until processParameters is called; construction only splits the name.
  EXPECT_EQ(info->parsedParameters, nullptr);
  ASSERT_NE(info->customModelInfo, nullptr);
  info->destroy(info);
}

// One bad piece makes the whole array fail, so a caller gets either three parallel arrays of the
// same length or nothing to free.
TEST(MediumName, ArraySplitFailsWhole) {
  char **media, **libraries, **parameters;
  int count = -1;
  // Each character of the separator text splits on its own, so | and ; can be mixed and give three
  // pieces here.
  ASSERT_EQ(Gb_parseCompleteMediumNameArray("RealMoistAir.Water|RealMoistAir.Air(x=1);Zz", &media,
                                            &libraries, &parameters, &count, "|;", nullptr), 1);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(libraries[1], "REALMOISTAIR");
  EXPECT_STREQ(media[1], "AIR");
  EXPECT_STREQ(parameters[1], "X=1");
  EXPECT_STREQ(media[2], "ZZ");
  Gb_freeMediumArray(&media, &libraries, &parameters, count);
  // Freeing also sets the caller's pointer to null, so it no longer refers to released memory.
  EXPECT_EQ(media, nullptr);

  EXPECT_EQ(Gb_parseCompleteMediumNameArray("Water|", &media, &libraries, &parameters, &count, "|", nullptr), 0);
  // On this failure the count is 0 and the array pointer null, although the first piece was fine.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(media, nullptr);
  // Without a separator the one piece's result is returned with count 1.
  EXPECT_EQ(Gb_parseCompleteMediumNameArray("W", &media, &libraries, &parameters, &count, "|", nullptr), 0);
  EXPECT_EQ(count, 1);
  // Needed although the result was 0: the count of 1 says that the arrays exist.
  Gb_freeMediumArray(&media, &libraries, &parameters, count);
  EXPECT_EQ(Gb_parseCompleteMediumNameArray("", &media, &libraries, &parameters, &count, "|", nullptr), 0);
  EXPECT_EQ(count, 0);
}

// The number after the key tells whether the parameter is required: with 1 a missing one is
// reported, with 0 it just gives null. The getters return pointers, so that null can mean no
// value.
TEST(MediumName, TypedQueriesOfOneComponent) {
  MessageStateGuard guard;
  CallbackFunctions* context = recordingContext();
  Korvella_CMediumInformation* info =
      Korvella_CMediumInformation_construct("M(A=1.5, B, S=text, V=[1,2], S2=\"x\")", context);
  ASSERT_TRUE(info && info->processParameters(info, context));
  EXPECT_EQ(*info->getDoubleParameter(info, "A", 1, context), 1.5);
  EXPECT_EQ(*info->getBooleanParameter(info, "B", 1, context), 1);
  // Unquoted text was upper-cased while parsing; the quoted S2 further down keeps its case.
  EXPECT_STREQ(info->getStringParameter(info, "S", 1, context), "TEXT");
  const double* values = nullptr;
  size_t count = 0;
  info->getDoubleVectorParameter(info, "V", &values, &count, 1, context);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(values[1], 2.0);
  EXPECT_EQ(allMessages(), "");

  // Missing but optional, so it must stay silent; the same query as a required one follows and
  // must report.
  EXPECT_EQ(info->getDoubleParameter(info, "MISSING", 0, context), nullptr);
  EXPECT_EQ(allMessages(), "");
  EXPECT_EQ(info->getDoubleParameter(info, "MISSING", 1, context), nullptr);
  EXPECT_NE(allMessages().find("Korvella_CMediumInformation* mi::getDouble): Parameter \"MISSING\" was not found.\n"),
            std::string::npos);
  clearRecordedMessages();
  // The parameter exists but holds a number, so this is reported as a wrong type and not as
  // missing.
  EXPECT_EQ(info->getStringParameter(info, "A", 1, context), nullptr);
  EXPECT_NE(allMessages().find("mi::getString): Data type of parameter \"A\" is not as expected.\n"),
            std::string::npos);
  // Both outputs still hold the vector read before; a failed query must reset them, or the caller
  // would go on using old values.
  info->getDoubleVectorParameter(info, "A", &values, &count, 0, context);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(count, 0u);

  // The forms that end in Value return the given default when the type does not fit: S is a text,
  // so 7 comes back, and A is a number, so 3 does.
  EXPECT_EQ(info->getDoubleParameterValue(info, "S", 7), 7);
  EXPECT_EQ(info->getBooleanParameterValue(info, "A", 3), 3);
  EXPECT_STREQ(info->getStringParameterValue(info, "S2", "d"), "x");

  Korvella_CMediumInformation* copy = info->deepCopy(info);
  // The original goes first, so reading the copy afterwards shows that it does not depend on the
  // original's memory.
  info->destroy(info);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getDoubleParameterValue(copy, "A", 0), 1.5);
  copy->setMedium(copy, "Other");
  // A null library clears the field instead of leaving the old text.
  copy->setLibrary(copy, nullptr);
  EXPECT_STREQ(copy->medium, "Other");
  EXPECT_EQ(copy->library, nullptr);
  copy->destroy(copy);
  context->destroy(context);
}

// An index from 0 asks one component. With -2 all components are searched and a key may repeat if
// its values are equal; with -1 it may appear only once. So P can be read with -2, as both are 1,
// and T with -1, as only the second component has it.
TEST(MediumName, QueriesAcrossComponents) {
  MessageStateGuard guard;
  CallbackFunctions* context = recordingContext();
  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(
      "A(P=1, Q=1, B=true, S=x)|B(P=1, Q=2, B=false, S=x, T=y)", context);
  ASSERT_TRUE(info && info->processParameters(info, context));

  EXPECT_EQ(*info->getDoubleParameter(info, -2, "P", 0, context), 1);
  EXPECT_EQ(info->getDoubleParameterValue(info, 1, "Q", 0, context), 2);
  EXPECT_STREQ(info->getStringParameterValue(info, -2, "S", nullptr, context), "X");
  EXPECT_STREQ(info->getStringParameter(info, -1, "T", 0, context), "Y");
  // A key that no component has gives the default without a message.
  EXPECT_EQ(info->getDoubleParameterValue(info, -2, "MISSING", 4, context), 4);
  EXPECT_EQ(allMessages(), "");

  // The values 1 and 2 differ, so there is no single answer to return, and the conflict is
  // reported although the parameter is optional.
  EXPECT_EQ(info->getDoubleParameter(info, -2, "Q", 0, context), nullptr);
  EXPECT_NE(allMessages().find("Parameter \"Q\" is expected to appear only once in medium name \"A(P=1, "
                               "Q=1, B=true, S=x)|B(P=1, Q=2, B=false, S=x, T=y)\" or the values have to be equal\n"),
            std::string::npos);
  // A conflict does not give the default but a marker: -1e300 for a number, -1 for a boolean and
  // null for a text. The caller can so tell it from a missing parameter.
  EXPECT_EQ(info->getDoubleParameterValue(info, -2, "Q", 0, context), -1e300);
  EXPECT_EQ(info->getBooleanParameterValue(info, -2, "B", 0, context), -1);
  clearRecordedMessages();
  // Both values of S are equal, but -1 asks for a single appearance, so this is refused where -2
  // was accepted above.
  EXPECT_EQ(info->getStringParameterValue(info, -1, "S", "d", context), nullptr);
  EXPECT_NE(allMessages().find("getStringParameterValue): Parameter \"S\" is expected to appear only once in medium name"),
            std::string::npos);
  clearRecordedMessages();
  EXPECT_EQ(info->getBooleanParameter(info, 2, "B", 0, context), nullptr);
  EXPECT_NE(allMessages().find("Medium index (=2) is out of bounds (0-2) in medium name \"A("), std::string::npos);
  clearRecordedMessages();
  // An index out of range returns the default and is reported as well.
  EXPECT_EQ(info->getDoubleParameterValue(info, 5, "P", 9, context), 9);
  EXPECT_NE(allMessages().find("Medium index (=5) is out of bounds (0-2)\n"), std::string::npos);
  EXPECT_EQ(info->get(info, 2), nullptr);

  Korvella_CMediumMixtureInformation* copy = info->deepCopy(info);
  // Destroyed before the copy is rendered, so the comparison covers text that the copy owns
  // itself.
  info->destroy(info);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(render(copy), "KORVELLA.A{P=d:1;Q=d:1;B=b:1;S=s:X}|KORVELLA.B{P=d:1;Q=d:2;B=b:0;S=s:X;T=s:Y}");
  copy->destroy(copy);
  context->destroy(context);
}

// The result has three values: 1 when a number was read, 0 when the parameter is not given, -1
// when it cannot be used. 3e9 is above the largest int, 2147483647, while the smallest int is
// still accepted. The two different values of the last row are refused too.
TEST(MediumName, IntegerParametersMustFitAnInt) {
  MessageStateGuard guard;
  CallbackFunctions* context = recordingContext();
  struct {
    const char* name;
    int expected;
    int value;
  } cases[] = {{"M(VERBOSELEVEL=7)", 1, 7},
               {"Mm", 0, 0},
               {"M(VERBOSELEVEL=3e9)", -1, 0},
               {"M(VERBOSELEVEL=-2147483648)", 1, INT32_MIN},
               {"M(VERBOSELEVEL=1)|N(VERBOSELEVEL=2)", -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(c.name, context);
    ASSERT_TRUE(info && info->processParameters(info, context));
    // Starts at 0, so the rows that expect 0 show that nothing was written without a usable
    // number.
    int value = 0;
    EXPECT_EQ(Korvella_CMediumMixtureInformation_getIntParameter(info, -1, "VERBOSELEVEL", &value, context),
              c.expected);
    EXPECT_EQ(value, c.value);
    info->destroy(info);
  }
  Korvella_CMediumMixtureInformation* info =
      Korvella_CMediumMixtureInformation_construct("Mm(VERBOSELEVEL=31)", context);
  ASSERT_TRUE(info && info->processParameters(info, context));
  EXPECT_EQ(Korvella_CMediumMixtureInformation_applyVerboseLevel(info, context), 1);
  // The level is read without a context: applying the parameter changes the process-wide setting.
  EXPECT_EQ(Korvella_get_debug_level(0xff), 31u);
  info->destroy(info);
  // The records were not cleared since the table above, so this text comes from its 3e9 row.
  EXPECT_NE(allMessages().find("out of the range of an integer"), std::string::npos);
  context->destroy(context);
}

// One name gives a text and the other no value at all, which parses as a boolean. Both pass
// parameter processing; the mistake is noticed when the level is applied.
TEST(MediumName, VerboseLevelThatIsNoNumberIsReportedAndKeepsTheLevels) {
  MessageStateGuard guard;
  CallbackFunctions* context = recordingContext();
  for (const char* name : {"Mm(VERBOSELEVEL=abc)", "Mm(VERBOSELEVEL)"}) {
    SCOPED_TRACE(name);
    clearRecordedMessages();
    // Set anew for each name, so the later check against 3, the two bits set here, shows that the
    // bad value changed nothing.
    Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(name, context);
    ASSERT_TRUE(info && info->processParameters(info, context));
    // A by-name call may settle its medium at every call: one word is enough.
    for (int call = 0; call < 2; ++call)
      EXPECT_EQ(Korvella_CMediumMixtureInformation_applyVerboseLevel(info, context), 1);
    EXPECT_EQ(Korvella_get_debug_level(0xff), 3u);
    // Two calls, one message: the second finds the problem already reported. Both calls return 1,
    // so a bad level does not stop the caller.
    ASSERT_EQ(recordedMessages().size(), 1u);
    // The text is marked as an error but goes through the format function and not through the
    // error function, which in some hosts does not return.
    EXPECT_EQ(recordedMessages()[0].route, "format");
    EXPECT_NE(allMessages().find("Korvella-Error("), std::string::npos);
    EXPECT_NE(allMessages().find("VERBOSELEVEL in the medium name \"Mm(VERBOSELEVEL"), std::string::npos);
    EXPECT_NE(allMessages().find("takes a whole number"), std::string::npos);
    info->destroy(info);
  }
  context->destroy(context);
}

// One row: what the medium and the name say, what the host passes, and what must come out of it.
struct CompositionCase {
  const char* label;
  // The number of components as found for the medium; KORVELLA_NPOS means that it is not known.
  size_t ncAutodetect;
  size_t nameLength;        // 0: the name gives no composition
  const double* nameX;
  Korvella_CompositionVectorType nameType;
  char nameOptional;
  size_t n;                 // the host's count
  const double* xi;
  char result;
  const char* message;
  // expected on success
  size_t xiLength;
  // Only the first and the last fraction are compared. With an expected length of 0 the default
  // vector must be null instead.
  double xi0, xiLast;
  char fixed, arbitrary;
};

// Covers the choice between the name's composition, the host's vector and a default. A host count
// of 0 means that no vector is given. A count of 1 on a mixture means that the name must fix the
// composition. A count equal to the number of components means that the vector is to be used.
TEST(MediumName, CompositionSettlingTable) {
  MessageStateGuard guard;
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
  static const double quarter[] = {0.25, 0.75};
  static const double hostPair[] = {0.4, 0.6};
  static const double infinite[] = {INFINITY, 0};
  // The two add up to 1, so the range of the single fractions is what refuses them.
  static const double outside[] = {1.5, -0.5};
  // Beyond the rounding slack, yet 1 to six digits.
  static const double justOutside[] = {1 + 1e-10, -1e-10};
  static const double third = 1.0 / 3.0;
  // A composition fixed by the name refuses a host vector unless it is optional, in which case the
  // host's 0.4 and 0.6 replace 0.25 and 0.75. Without either source a mixture is split equally and
  // marked as arbitrary, so three components get 1/3 each. Mole fractions fix the ratio but leave
  // the default vector null, as they are not mass fractions.
  const CompositionCase cases[] = {
      {"unknown nc", KORVELLA_NPOS, 0, nullptr, TCVT_Unknown, 0, 0, nullptr, 0,
       "because the number of components of \"Aa|Bb\" is unknown", 0, 0, 0, 0, 0},
      {"nc 0 changes nothing", 0, 0, nullptr, TCVT_Unknown, 0, 2, hostPair, 1, nullptr, 0, 0, 0, 0, 0},
      {"pure fluid", 1, 0, nullptr, TCVT_Unknown, 0, 0, nullptr, 1, nullptr, 1, 1, 1, 0, 0},
      {"pure fluid, host nc 1", 1, 0, nullptr, TCVT_Unknown, 0, 1, hostPair, 1, nullptr, 1, 1, 1, 0, 0},
      {"equal split", 3, 0, nullptr, TCVT_Unknown, 0, 0, nullptr, 1, nullptr, 3, third, 1 - 2 * third, 0, 1},
      {"name fixes, no host vector", 2, 2, quarter, TCVT_MassFraction, 0, 0, nullptr, 1, nullptr, 2, 0.25, 0.75, 1, 0},
      {"name fixes mole fractions", 2, 2, quarter, TCVT_MoleFraction, 0, 0, nullptr, 1, nullptr, 0, 0, 0, 1, 0},
      {"name fixes, host vector", 2, 2, quarter, TCVT_MassFraction, 0, 2, hostPair, 0,
       "The composition is restricted by the medium name but a mass fraction vector was provided.\n", 0, 0, 0, 0, 0},
      {"optional name composition, host vector", 2, 2, quarter, TCVT_MassFraction, 1, 2, hostPair, 1, nullptr, 2,
       0.4, 0.6, 0, 0},
      {"host vector", 2, 0, nullptr, TCVT_Unknown, 0, 2, hostPair, 1, nullptr, 2, 0.4, 0.6, 0, 0},
      {"host vector not finite", 2, 0, nullptr, TCVT_Unknown, 0, 2, infinite, 0,
       "The mass fraction xi[0] of the medium \"Aa|Bb\" is inf; it must lie in [0, 1].", 0, 0, 0, 0, 0},
      {"host vector outside [0, 1]", 2, 0, nullptr, TCVT_Unknown, 0, 2, outside, 0,
       "The mass fraction xi[0] of the medium \"Aa|Bb\" is 1.5; it must lie in [0, 1].", 0, 0, 0, 0, 0},
      {"host vector just outside [0, 1]", 2, 0, nullptr, TCVT_Unknown, 0, 2, justOutside, 0,
       "The mass fraction xi[0] of the medium \"Aa|Bb\" is 1.0000000001; it must lie in [0, 1].", 0, 0, 0, 0, 0},
      {"host vector NULL", 2, 0, nullptr, TCVT_Unknown, 0, 2, nullptr, 0,
       "The composition was not given by the medium name or the xi vector.\n", 0, 0, 0, 0, 0},
      {"host count differs", 3, 0, nullptr, TCVT_Unknown, 0, 2, hostPair, 0,
       "The number of components given (2) does not match the 3 components", 0, 0, 0, 0, 0},
      {"host count 2 for a pure fluid", 1, 0, nullptr, TCVT_Unknown, 0, 2, hostPair, 0,
       "does not match the 1 components", 0, 0, 0, 0, 0},
      {"host nc 1, name composition", 2, 2, quarter, TCVT_MassFraction, 1, 1, nullptr, 1, nullptr, 2, 0.25, 0.75, 1, 0},
      {"host nc 1, NULL vector", 2, 0, nullptr, TCVT_Unknown, 0, 1, nullptr, 0,
       "The fixed composition has to be provided.\n", 0, 0, 0, 0, 0},
      {"host nc 1, a vector is not read", 2, 0, nullptr, TCVT_Unknown, 0, 1, hostPair, 0,
       "The fixed composition has to be provided.", 0, 0, 0, 0, 0},
      {"name composition of the wrong length", 3, 2, quarter, TCVT_MassFraction, 0, 0, nullptr, 0,
       "has 2 entries, but the medium has 3 components", 0, 0, 0, 0, 0},
  };
  for (const CompositionCase& c : cases) {
    SCOPED_TRACE(c.label);
    clearRecordedMessages();
    CallbackFunctions* context = recordingContext();
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct("Aa|Bb", context);
    ASSERT_NE(info, nullptr);
    // Set by hand and independent of the two components in the name, so rows with three or with
    // unknown components can use the same name.
    info->ncAutodetect = c.ncAutodetect;
    if (c.nameLength) info->setNameComposition(info, c.nameX, c.nameLength, c.nameType, c.nameOptional);
    // The call under test. It returns 0 for a refusal, which must also leave a message and the
    // error state.
    EXPECT_EQ(info->setXiUserDefined(info, c.xi, c.n, context), c.result);
    if (c.message) {
      EXPECT_NE(allMessages().find(c.message), std::string::npos) << allMessages();
      EXPECT_EQ(info->state, TCMMIS_X_error);
    } else {
      EXPECT_EQ(allMessages(), "");
    }
    // Needs both a success and an expected length, since the last index is computed as the length
    // minus one.
    if (c.result && c.xiLength) {
      ASSERT_NE(info->xiDefault, nullptr);
      EXPECT_DOUBLE_EQ(info->xiDefault[0], c.xi0);
      EXPECT_DOUBLE_EQ(info->xiDefault[c.xiLength - 1], c.xiLast);
    } else if (c.result && c.ncAutodetect != 0) {
      EXPECT_EQ(info->xiDefault, nullptr);
    }
    // The flags and the state are compared after success only; a refused row just has zeros as
    // fillers there.
    if (c.result && c.ncAutodetect != 0) {
      EXPECT_EQ(info->isFixedMixingRatio, c.fixed);
      EXPECT_EQ(info->isArbitraryXiDefault, c.arbitrary);
      EXPECT_EQ(info->state, TCMMIS_C_xiDefaultIsSet);
    }
    info->destroy(info);
    context->destroy(context);
  }
}

// Tries the setters without a host's message functions, then checks that a deep copy keeps both
// compositions.
TEST(MediumName, NameCompositionAndDefaultSetters) {
  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct("Aa|Bb|Cc", nullptr);
  ASSERT_NE(info, nullptr);
  const double x[] = {0.2, 0.3};
  // A length of 0 stores nothing although a vector is passed, and the length reads as
  // KORVELLA_NPOS.
  info->setNameComposition(info, x, 0, TCVT_MassFraction, 0);
  EXPECT_EQ(info->nameComposition, nullptr);
  EXPECT_EQ(info->nameCompositionLength, KORVELLA_NPOS);
  // The length counts all components, but the array holds one less: the last is filled in as 1 -
  // 0.2 - 0.3 = 0.5. The setter must therefore not read x[2].
  info->setNameComposition(info, x, 3, TCVT_VolumeFraction, 1);
  ASSERT_EQ(info->nameCompositionLength, 3u);
  EXPECT_DOUBLE_EQ(info->nameComposition[2], 0.5);
  EXPECT_EQ(info->nameCompositionType, TCVT_VolumeFraction);
  EXPECT_EQ(info->nameCompositionIsOptional, 1);
  // The setter below takes no count, so the number of components is put in place first.
  info->ncAutodetect = 3;
  info->setXiDefault(info, nullptr);
  EXPECT_EQ(info->xiDefault, nullptr);
  // Raised by hand, so the check for 0 below shows that setting a real vector clears the mark.
  info->isArbitraryXiDefault = 1;
  info->setXiDefault(info, x);
  ASSERT_NE(info->xiDefault, nullptr);
  EXPECT_DOUBLE_EQ(info->xiDefault[2], 0.5);
  EXPECT_EQ(info->isArbitraryXiDefault, 0);
  double out[1] = {-1};
  // A single component needs no given fraction, so the source may be null and the result is 1. The
  // -1 before it shows that the entry was written.
  Korvella_CUtilities_copyMassFraction(nullptr, out, 1);
  EXPECT_EQ(out[0], 1);
  Korvella_CMediumMixtureInformation* copy = info->deepCopy(info);
  info->destroy(info);
  ASSERT_NE(copy, nullptr);
  EXPECT_DOUBLE_EQ(copy->xiDefault[1], 0.3);
  EXPECT_DOUBLE_EQ(copy->nameComposition[2], 0.5);
  copy->destroy(copy);
  // A null name gives a null object and no crash, which is why callers test the result first.
  EXPECT_EQ(Korvella_CMediumMixtureInformation_construct(nullptr, nullptr), nullptr);
  EXPECT_EQ(Korvella_CMediumMixtureInformation_construct("", nullptr), nullptr);
}

}  // namespace
