// Spline tables exported as C source: names, escaping, the refused s(p,h)
// kind, and a generated header compiled as C and as C++ whose table
// evaluates like the model it came from.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_context.h"
#include "support/synthetic_spline_table.h"
#include "support/temp_folder.h"
#include "table_model.h"
#include "vlefluid/interpolation/spline_table_registry.h"

namespace korvella::test {
namespace {

// A file that cannot be opened reads as an empty string, so the ASSERT_FALSE on empty text in the
// tests below doubles as the check that the export wrote a file under the expected name.
std::string textOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each of these curves keeps 0 at 0 and 1 at 1, because the bump x * (1 - x) vanishes at both
// ends; only the inside of the range is bent. At p = 3e6 and x = 0.5 this one gives 0.5 + 0.05 * 2
// = 0.6.
double fixQ(double p, double x) { return x + 0.2 * x * (1 - x) * (1 + p / 3e6); }
double fixT(double p, double x) { return x + 0.1 * x * (1 - x) * (1 - p / 6e6); }
double fixV(double p, double x) { return x - 0.15 * x * (1 - x) * p / 3e6; }
double fixS(double, double x) { return x + 0.05 * x * (1 - x); }

// Every test gets a fresh fixture, so the two-phase fix that the last test adds to source does not
// reach the others.
struct Export : testing::Test {
  RecordingContext host;
  TempFolder folder;
  SyntheticTable source{TwoPhaseFluid(), twoPhaseGrid()};
  std::string grid() const {
    return std::to_string(source.config.nStepp) + "x" + std::to_string(source.config.nSteph);
  }
  // The capital X belongs to the fallback medium name; file names use the lower-case form from
  // grid().
  std::string upperGrid() const {
    return std::to_string(source.config.nStepp) + "X" + std::to_string(source.config.nSteph);
  }
};

// The registered name comes from the save name if there is one, else from the load name, else from
// the medium name and the grid size. Folders are dropped at forward slashes and backslashes alike.
TEST_F(Export, NamesOfTheFileAndOfTheRegisteredMedium) {
  const struct {
    const char* save;
    const char* load;
    std::string registered;
  } cases[] = {
      {"data/R134a.dat", "", "R134a.dat"},
      {"", "C:\\tables\\old.dat", "old.dat"},
      {"", "", "R134a_" + upperGrid()},
  };
  for (const auto& k : cases) {
    TableModel m(source, host);
    m.saveFileName = k.save;
    m.loadFileName = k.load;
    // All three rounds write the same file, as medium and grid do not change. The registered names
    // differ, so text left from an earlier round would not pass the search below.
    m.export_code_C(folder.path().string(), "R134a", 5);
    const std::string text = textOf(folder.file("KorvellaSpline_R134a_" + grid() + "_SIDM.h"));
    ASSERT_FALSE(text.empty()) << k.registered;
    // The opening quote is part of the searched text, so a folder left in front of the name would
    // make the search fail.
    EXPECT_NE(text.find("Korvella_SMI_MediumNames[Korvella_SMI_MediumNameCounter] = \"" +
                        k.registered + "\";"),
              std::string::npos)
        << k.registered;
  }
  EXPECT_TRUE(host.take().empty());
}

TEST_F(Export, ATableWithoutTheFixWritesNoTwoPhaseArrays) {
  TableModel m(source, host);
  m.export_code_C(folder.path().string(), "plain", 5);
  const std::string text = textOf(folder.file("KorvellaSpline_plain_" + grid() + "_SIDM.h"));
  EXPECT_EQ(text.find("Knotsh2p"), std::string::npos);
  EXPECT_EQ(text.find("qq2pCMatrix"), std::string::npos);
  EXPECT_NE(text.find("obj->twoPhaseRegionFix = 0;"), std::string::npos);
  // Integers as integers, doubles with all their digits.
  EXPECT_NE(text.find("\n\t" + std::to_string(source.config.nStepp) + ",\n"), std::string::npos);
  char pMax[64];
  // 17 significant digits are enough to read any double back to the same bits; std::to_string
  // would stop after six decimals.
  std::snprintf(pMax, sizeof pMax, "\n\t%.17g,", source.config.p_max_actualBounds);
  EXPECT_NE(text.find(pMax), std::string::npos);
}

TEST_F(Export, HostTextIsEscapedAndTheEntropyKindRefused) {
  TableModel m(source, host);
  m.saveFileName = "we\"ird name?.dat";
  // Copied unchanged into a C comment, this text would close the comment and turn the rest into a
  // declaration.
  m.originalMediumName = "fluid */ int x;";
  // Each character of the name that does not suit a file name becomes an underscore: the two dots,
  // the slash, the space and the quote. With the slash gone the file stays inside the folder.
  m.export_code_C(folder.path().string(), "../a b\"c", 5);
  const std::string file = folder.file("KorvellaSpline____a_b_c_" + grid() + "_SIDM.h");
  const std::string text = textOf(file);
  ASSERT_FALSE(text.empty());
  // 077 is the octal code of the question mark, which could otherwise form a trigraph. An octal
  // escape takes at most three digits, so the text after it cannot be drawn into it.
  EXPECT_NE(text.find("= \"we\\\"ird name\\077.dat\";"), std::string::npos);
  EXPECT_EQ(text.find("*/ int x;"), std::string::npos);
  EXPECT_TRUE(host.take().empty());

  // Only the kind changes, not the grid size, so grid() still gives the file name this export
  // would have used.
  SyntheticGrid entropy = twoPhaseGrid();
  entropy.entropyOnly = true;
  SyntheticTable s(TwoPhaseFluid(), entropy);
  TableModel e(s, host);
  e.export_code_C(folder.path().string(), "entropy", 5);
  const std::vector<std::string> texts = host.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("s(p,h)"), std::string::npos);
  EXPECT_FALSE(std::ifstream(folder.file("KorvellaSpline_entropy_" + grid() + "_SIDM.h")).good());
}

// The generated header in a unit of its own: the registry and the cell
// allocator stand in for the library's, and one function hands the
// registrations out.
const char* kWrapper = R"(#include <stdlib.h>
#include "vlefluid/interpolation/spline_interpol_config.h"
typedef struct SplineInterpolConfigStructure* (*Constructor)(void);
static Constructor Korvella_SMI_ConstructorPointers[4];
static const char* Korvella_SMI_MediumNames[4];
static int Korvella_SMI_MediumNameCounter;
static double**** allocCMatrixPointer(int rows, int columns, int slots) {
  double**** top = (double****) calloc(rows > 0 ? rows : 1, sizeof(double***));
  int i, j;
  for (i = 0; i < rows; i++) {
    top[i] = (double***) calloc(columns, sizeof(double**));
    for (j = 0; j < columns; j++) top[i][j] = (double**) calloc(slots, sizeof(double*));
  }
  return top;
}
#define KORVELLA_SMI_REGISTERMEDIUMS
#include "generated.h"
int registrations(Constructor* constructors, const char** names) {
  int k;
  KORVELLA_SMI_REGISTERMEDIUMS
  for (k = 0; k < Korvella_SMI_MediumNameCounter; k++) {
    constructors[k] = Korvella_SMI_ConstructorPointers[k];
    names[k] = Korvella_SMI_MediumNames[k];
  }
  return Korvella_SMI_MediumNameCounter;
}
)";

// The cache is overwritten by each call, so the values are copied out before the next one. The
// result holds 3 * 6 one-phase values and 3 saturation values, 21 in all, in a fixed order that
// lets two runs be compared by index.
std::vector<double> evaluate(CSplineInterpolationModel& record, VLEFluidMixtureCache* c) {
  std::vector<double> out;
  for (const auto& [p, h] : {std::pair{2e5, 8e4}, std::pair{7e5, 1.2e6}, std::pair{2.5e6, 1e6}}) {
    VLEFluid_SplineInterpolation_compute1PProperties_phxi(&record, p, h, nullptr, c);
    for (double v : {c->state.d, c->state.s, c->state.T, c->state.cp, c->state.w, c->state.eta})
      out.push_back(v);
  }
  VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&record, 3e5, nullptr, c);
  for (double v : {c->state_l_bubble.h, c->state_v_dew.d, c->state_v_dew.T}) out.push_back(v);
  return out;
}

TEST_F(Export, AGeneratedHeaderCompilesAndEvaluatesLikeItsTable) {
  const SyntheticTable::FractionFunction fractions[4] = {fixQ, fixT, fixV, fixS};
  source.addTwoPhaseFix(11, fractions, true);
  TableModel m(source, host);
  m.saveFileName = "fixed.dat";
  m.export_code_C(folder.path().string(), "fixed", 5);
  // The wrapper includes the header under this fixed name.
  std::filesystem::rename(folder.file("KorvellaSpline_fixed_" + grid() + "_SIDM.h"),
                          folder.file("generated.h"));
  // The temporary stream is closed at the end of this statement, so the compiler finds the
  // complete file.
  std::ofstream(folder.file("wrapper.c")) << kWrapper;
  const std::string includes = " -I" + std::string(KORVELLA_TEST_SOURCE_DIR) + "/src -I" +
                               std::string(KORVELLA_TEST_SOURCE_DIR) + "/include -I" +
                               folder.path().string() + " ";
  const std::string library = folder.file("libtable.so");
  ASSERT_EQ(std::system(("cc -std=c99 -shared -fPIC" + includes + folder.file("wrapper.c") +
                         " -o " + library)
                            .c_str()),
            0);
  // The file ends in .c, so -x c++ must come before it to have it read as C++. Only the syntax and
  // types are checked; the library loaded below is the C build.
  ASSERT_EQ(std::system(("c++ -std=c++20 -fsyntax-only -x c++" + includes +
                         folder.file("wrapper.c"))
                            .c_str()),
            0);

  // RTLD_NOW resolves every symbol at load time, so a function the header uses but nobody defines
  // fails here and not in the middle of the evaluation.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using Constructor = SplineInterpolConfigStructure* (*)();
  // The plain name is found because the library was built as C; a C++ build would have mangled it.
  auto registrations =
      reinterpret_cast<int (*)(Constructor*, const char**)>(dlsym(handle, "registrations"));
  ASSERT_NE(registrations, nullptr);
  Constructor constructors[4];
  const char* names[4];
  ASSERT_EQ(registrations(constructors, names), 1);
  EXPECT_STREQ(names[0], "fixed.dat");
  SplineInterpolConfigStructure* table = constructors[0]();
  // Built once: a second call hands out the same cells.
  double**** cells = table->TCMatrix;
  EXPECT_EQ(constructors[0](), table);
  EXPECT_EQ(table->TCMatrix, cells);
  EXPECT_EQ(table->twoPhaseRegionFix, 1);
  EXPECT_EQ(table->nSteph2p, 11);

  VLEFluidMixtureCache* c = m.ConstructProperties(1, 1, host, true);
  m.prepareProperties(c);
  const std::vector<double> expected = evaluate(m.evaluator, c);
  // The copy differs from the model's evaluator only in modelData, so any deviation comes from the
  // exported numbers.
  CSplineInterpolationModel compiled = m.evaluator;
  compiled.modelData = table;
  const std::vector<double> actual = evaluate(compiled, c);
  m.DestroyProperties(c);
  ASSERT_EQ(actual.size(), expected.size());
  // The tolerance is relative, so an expected value of exactly zero would have to be met exactly.
  for (size_t k = 0; k < expected.size(); ++k)
    EXPECT_NEAR(actual[k], expected[k], 1e-12 * std::abs(expected[k])) << k;

  // The structure is still read after the removal, so this must happen before dlclose unloads the
  // library that handed it out.
  removeSplineInterpolConfigStructure(table);
  EXPECT_EQ(table->_flagInitialized, 0);
  dlclose(handle);
  EXPECT_TRUE(host.take().empty());
}

}  // namespace
}  // namespace korvella::test
