// Source export of user liquids: the header text, the file it is written to,
// the options that ask for it, and a header compiled into this test whose
// registered liquid evaluates like the loaded one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/medium_information.h"
#include "liquid/liquid_factory.h"
#include "liquid/user_liquid.h"
#include "support/recording_context.h"
#include "support/temp_folder.h"
#include "user_liquid_support.h"

// The exported header of kTableLiquid under the name FIXTURE, compiled in
// here as a build would compile it into the library.
#define KORVELLA_ULI_REGISTERMEDIUMS
#include "fixtures/KorvellaLiquid_FIXTURE.h"
namespace {
// The macro is defined empty before the include, and the header redefines it at its end to call
// its initializer and enter its setup function and name in the tables, so this function must stand
// after the include. The initializer inside the header still expands the earlier definition, which
// is how several headers chain.
void registerFixtureLiquids() { KORVELLA_ULI_REGISTERMEDIUMS }
}  // namespace

using namespace korvella::test;

namespace {

// Binary mode keeps the line ends as they are on disk, so the comparison is byte for byte. A file
// that can't be opened gives an empty string, which then fails against the expected header.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The template filled by hand for a polynomial liquid under the name TAB.
const char* kPolynomialHeader = R"(
static const double *Korvella_ULI_TAB_data_rho_T = NULL;
static const double Korvella_ULI_TAB_data_rho[] = {1.000000000000000e+03, -5.000000000000000e-01};
static const double *Korvella_ULI_TAB_data_rho_2 = NULL;
static const double *Korvella_ULI_TAB_data_cp_T = NULL;
static const double Korvella_ULI_TAB_data_cp[] = {4.000000000000000e+03};
static const double *Korvella_ULI_TAB_data_cp_2 = NULL;
static const double Korvella_ULI_TAB_data_h_offset[] = {0.000000000000000e+00};
static const double Korvella_ULI_TAB_data_s_offset[] = {0.000000000000000e+00};
static const double *Korvella_ULI_TAB_data_eta_T = NULL;
static const double Korvella_ULI_TAB_data_eta[] = {1.000000000000000e-03};
static const double *Korvella_ULI_TAB_data_eta_2 = NULL;
static const double *Korvella_ULI_TAB_data_lambda_T = NULL;
static const double Korvella_ULI_TAB_data_lambda[] = {6.000000000000000e-01};
static const double *Korvella_ULI_TAB_data_lambda_2 = NULL;


struct PLM_UserLiquid* setup_KorvellaUserLiquid_TAB()
{
	int i;
	struct PLM_UserLiquid* self=  (struct PLM_UserLiquid*)calloc(sizeof(struct PLM_UserLiquid), 1);

	self->mode = 1;
	self->file_format = 0;

	self->T_max = 4.000000000000000e+02;
	self->T_min = 2.500000000000000e+02;
	self->T_base = 2.731500000000000e+02;
	self->T_reference = 2.731500000000000e+02;
	self->viscosityEquation = 0;

	self->Data_rho_n = 2;
	self->Data_cp_n = 1;
	self->Data_eta_n = 1;
	self->Data_lambda_n = 1;

	// interpolation
	self->Data_rho_T    = (double*) Korvella_ULI_TAB_data_rho_T   ;
	self->Data_rho      = (double*) Korvella_ULI_TAB_data_rho     ;
	self->Data_rho_2    = (double*) Korvella_ULI_TAB_data_rho_2   ;
	self->Data_cp_T     = (double*) Korvella_ULI_TAB_data_cp_T    ;
	self->Data_cp       = (double*) Korvella_ULI_TAB_data_cp      ;
	self->Data_cp_2     = (double*) Korvella_ULI_TAB_data_cp_2    ;
	self->Data_h_offset = (double*) Korvella_ULI_TAB_data_h_offset;
	self->Data_s_offset = (double*) Korvella_ULI_TAB_data_s_offset;
	self->Data_eta_T    = (double*) Korvella_ULI_TAB_data_eta_T   ;
	self->Data_eta      = (double*) Korvella_ULI_TAB_data_eta     ;
	self->Data_eta_2    = (double*) Korvella_ULI_TAB_data_eta_2   ;
	self->Data_lambda_T = (double*) Korvella_ULI_TAB_data_lambda_T;
	self->Data_lambda   = (double*) Korvella_ULI_TAB_data_lambda  ;
	self->Data_lambda_2 = (double*) Korvella_ULI_TAB_data_lambda_2;

	self->Data_h_offset = (double*)calloc(sizeof(double), self->Data_cp_n);
	self->Data_s_offset = (double*)calloc(sizeof(double), self->Data_cp_n);
	for (i = 0; i < self->Data_cp_n; ++i)
	{
		self->Data_h_offset[i] = Korvella_ULI_TAB_data_h_offset[i];
		self->Data_s_offset[i] = Korvella_ULI_TAB_data_s_offset[i];
	}

	return self;
}



///Korvella User Liquid Initializer
void Korvella_ULI_KorvellaUserLiquid_TAB() {
	KORVELLA_ULI_REGISTERMEDIUMS
}
#undef KORVELLA_ULI_REGISTERMEDIUMS
#define KORVELLA_ULI_REGISTERMEDIUMS\
	Korvella_ULI_KorvellaUserLiquid_TAB();\
	if (Korvella_ULI_MediumNameCounter < 100) {\
	Korvella_ULI_constructPointers[Korvella_ULI_MediumNameCounter] = &setup_KorvellaUserLiquid_TAB;\
	Korvella_ULI_MediumNames[Korvella_ULI_MediumNameCounter] = "TAB";\
	Korvella_ULI_MediumNameCounter++; }


)";

// The source of kPolynomialHeader: two density coefficients give Data_rho_n = 2 there, the other
// properties have one each. T_reference, the viscosity equation and the file format are not given
// here, so the header also pins their defaults (273.15, 0 and 0).
const char* kPolynomialLiquid = R"({"Mode": "Polynomial", "T_base": 273.15, "rho": [1000, -0.5], "cp": [4000],
  "eta": [0.001], "lambda": [0.6], "T_min": 250, "T_max": 400})";

// Compares whole texts first, then the treatment of awkward names, then the replacement helper on
// its own. The polynomial liquid has no temperatures or second derivatives, so those arrays must
// come out as NULL pointers.
TEST(UserLiquidSource, HeaderIsTheFilledTemplate) {
  RecordingContext context;
  UserLiquid poly = userLiquidFromJSON(kPolynomialLiquid, context);
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(PLM_UserLiquid_sourceCode("TAB", poly.get()), kPolynomialHeader);

  // A table liquid carries its prepared data: every point, the second
  // derivatives and the referred constants.
  UserLiquid table = userLiquidFromJSON(kTableLiquid, context);
  ASSERT_NE(table, nullptr);
  // The fixture is the same file that is compiled in above. A change to the template or to the
  // number format fails here until the fixture is written anew, so the compiled-in liquid can't
  // drift from what the exporter writes.
  EXPECT_EQ(PLM_UserLiquid_sourceCode("FIXTURE", table.get()),
            readFile(std::string(KORVELLA_TEST_SOURCE_DIR) + "/tests/liquid/user/fixtures/KorvellaLiquid_FIXTURE.h"))
      << "regenerate the fixture header from kTableLiquid";

  // A name holding "XX": identifiers take it once, the registered name is
  // searched again (as the template's last pass does); other characters of
  // the name become '_' in identifiers and are escaped in the literal.
  const std::string xx = PLM_UserLiquid_sourceCode("aXXb", poly.get());
  // The first pass puts aXXb in place of the placeholder and leaves it alone. In the registered
  // name the XX inside aXXb is replaced once more by aXXb, which gives a + aXXb + b = aaXXbb.
  EXPECT_NE(xx.find("setup_KorvellaUserLiquid_aXXb()"), std::string::npos);
  EXPECT_NE(xx.find("= \"aaXXbb\";"), std::string::npos);
  const std::string odd = PLM_UserLiquid_sourceCode("my \"oil\"/1", poly.get());
  // Each replaced character gives its own underscore: the blank and the first quote make two, the
  // second quote and the slash make two more.
  EXPECT_NE(odd.find("setup_KorvellaUserLiquid_my__oil__1()"), std::string::npos);
  EXPECT_NE(odd.find("= \"my \\\"oil\\\"/1\";"), std::string::npos);
  // Without a name there is nothing to build identifiers from, so the text is empty rather than a
  // header with bare prefixes.
  EXPECT_EQ(PLM_UserLiquid_sourceCode("", poly.get()), "");

  // The replacement holds the searched text itself. The search has to go on behind what it
  // inserted: each of the three letters becomes "ba" once, whereas searching from the start again
  // would never end.
  std::string text = "aaa";
  replaceAllStrings(text, "a", std::string("ba"));
  EXPECT_EQ(text, "bababa");
  // An empty search text would match at every position, so it has to leave the text as it is.
  replaceAllStrings(text, "", std::string("x"));
  EXPECT_EQ(text, "bababa");
  // Matches don't overlap: the first "bab" is taken, and the remaining "aba" holds no further one.
  replaceAllStrings(text, "bab", 7);
  EXPECT_EQ(text, "7aba");
  // A double is written with 15 decimals in exponent form. The leading 7 is left over from the
  // step before, and the number follows it directly.
  replaceAllStrings(text, "aba", 273.15);
  EXPECT_EQ(text, "72.731500000000000e+02");
  const double values[2] = {1, 2};
  text = "v";
  replaceAllStrings(text, "v", values, 2);
  EXPECT_EQ(text, "{1.000000000000000e+00, 2.000000000000000e+00}");
  // A count of 0 writes an empty pair of braces and reads no value; the rest of the text stays
  // behind it.
  replaceAllStrings(text, "{", values, 0);
  EXPECT_EQ(text, "{}1.000000000000000e+00, 2.000000000000000e+00}");
}

// Runs the export through the factory, as a component name with options would. The content string
// has no closing parenthesis, because each row's options bring it along.
TEST(UserLiquidSource, OptionsWriteTheHeaderIntoTheDataFolder) {
  TempFolder folder;
  DataFolder data(folder);
  RecordingContext context;
  const std::string content = "KORVELLAUSER.STRING(CONTENT='''" + std::string(kPolynomialLiquid) + "'''";
  struct Row {
    std::string options;
    std::string file;  // "" : nothing written
    std::string message;
  };
  // Both options are needed for a file: the export without a name only gives a message, and a name
  // without the export does nothing. In the last row each of the three characters of "../" becomes
  // an underscore, and with the one of the prefix that makes four, so the file stays in the data
  // folder.
  const Row rows[] = {
      {", EXPORT_CODE=TRUE, TABLENAME=\"TAB\")", "KorvellaLiquid_TAB.h", ""},
      {", EXPORT_CODE=TRUE)", "", "To export source code, a table name (TableName=...) has to be given as parameter."},
      {", TABLENAME=\"OTHER\")", "", ""},
      {", EXPORT_CODE=TRUE, TABLENAME=\"../up\")", "KorvellaLiquid____up.h", ""},
  };
  for (const Row& row : rows) {
    // Every row starts with an empty folder, otherwise the file of an earlier row would be counted
    // for this one.
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directory(folder.path());
    PureLiquidModel* m = constructByName(content + row.options, context);
    ASSERT_NE(m, nullptr) << row.options;  // exporting never changes the result
    PureLiquidModel_release(m);
    const auto messages = context.take();
    if (row.message.empty()) {
      EXPECT_TRUE(messages.empty()) << row.options;
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find(row.message), std::string::npos);
    }
    // Counting the entries also catches an additional file, which a check for the expected name
    // alone would miss.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      ++files;
      EXPECT_EQ(entry.path().filename().string(), row.file);
    }
    EXPECT_EQ(files, row.file.empty() ? 0 : 1) << row.options;
    if (row.file == "KorvellaLiquid_TAB.h") {
      EXPECT_EQ(readFile(folder.file(row.file)), kPolynomialHeader);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "KorvellaLiquid____up.h"));
  // A kinematic polynomial has no field in the header: not written, said so.
  std::filesystem::remove_all(folder.path());
  // The folder has to exist again before the check below, since is_empty throws for a path that
  // doesn't exist.
  std::filesystem::create_directory(folder.path());
  // This liquid gives "nu" instead of "eta". The export is refused with one message, but the
  // liquid itself is still constructed.
  PureLiquidModel* m = constructByName(
      "KORVELLAUSER.STRING(CONTENT='''{\"Mode\": \"Polynomial\", \"FileFormatVersion\": 2, \"rho\": [1000], "
      "\"cp\": [4000], \"nu\": [1e-6], \"lambda\": [0.6]}''', EXPORT_CODE=TRUE, TABLENAME=K)",
      context);
  ASSERT_NE(m, nullptr);
  PureLiquidModel_release(m);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  EXPECT_EQ(context.take().size(), 1u);
}

TEST(UserLiquidSource, CompiledInHeaderGivesTheLoadedLiquid) {
  // The lookups below search the registered names, so registration has to come first. Each call
  // would add another entry, as the macro doesn't look for a name already there.
  registerFixtureLiquids();
  RecordingContext context;
  UserLiquid loaded = userLiquidFromJSON(kTableLiquid, context);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(getSourceCodeUserLiquid("fixture"), nullptr);  // names compare exactly
  EXPECT_EQ(getSourceCodeUserLiquid("NOT_THERE"), nullptr);
  // This liquid comes as a plain pointer and is released by hand at the end, while the loaded one
  // is released by its deleter.
  PureLiquidModel* c = getSourceCodeUserLiquid("FIXTURE");
  ASSERT_NE(c, nullptr);
  PureLiquidModel* l = &loaded->base;
  EXPECT_EQ(c->T_min, l->T_min);
  EXPECT_EQ(c->T_max, l->T_max);
  EXPECT_EQ(c->identifier, 4);
  // Relative to 1e-12 for values above 1 and absolute below: a cp of 2000 may differ by 2e-9, a
  // viscosity of 0.03 by 1e-12. Exact equality can't be asked for, since the header's 16
  // significant digits don't always restore a double.
  auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fmax(1.0, std::fabs(b)); };
  // 240 and 430 K lie outside all the tables, so the extrapolation is compared too; the other
  // three lie inside.
  for (double T : {240.0, 261.5, 300.0, 355.0, 430.0}) {
    const double rho = l->rho(l, T), eta = l->eta(l, T, rho);
    EXPECT_TRUE(close(c->rho(c, T), rho)) << T;
    EXPECT_TRUE(close(c->cp(c, T), l->cp(l, T))) << T;
    EXPECT_TRUE(close(c->h(c, T), l->h(l, T))) << T;
    EXPECT_TRUE(close(c->s(c, T), l->s(l, T))) << T;
    EXPECT_TRUE(close(c->eta(c, T, rho), eta)) << T;
    EXPECT_TRUE(close(c->detadT(c, T, rho, 0, eta), l->detadT(l, T, rho, 0, eta))) << T;
    EXPECT_TRUE(close(c->lambda(c, T), l->lambda(l, T))) << T;
    EXPECT_TRUE(close(c->d2rhodT2(c, T), l->d2rhodT2(l, T))) << T;
    EXPECT_TRUE(close(c->dcpdT(c, T), l->dcpdT(l, T))) << T;
  }
  PureLiquidModel_release(c);
}

}  // namespace
