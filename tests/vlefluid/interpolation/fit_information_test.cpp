// The JSON fit configuration and fit data of interpolation media: spline
// tables loaded from files (with and without the two-phase fix) and a linear
// table, each text checked member by member against the model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "support/recording_context.h"
#include "support/synthetic_spline_table.h"
#include "support/temp_folder.h"
#include "support/typed_json.h"
#include "table_model.h"
#include "vlefluid/interpolation/linear_interpolation_model.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace korvella::test {
namespace {

using Korvella::SplineInterpolationModel;

// Owns one text returned by the library and gives it back through the library's own release
// function. Use a fresh object for each read, since a second read would overwrite the pointer to
// the first text. The text is kept next to the parsed document so that failed assertions can print
// it.
struct Json {
  char* text = nullptr;
  rapidjson::Document document;
  ~Json() { Korvella_jsonString_freeMemory(text); }
  bool read(void (*f)(void*, char**), void* object) {
    f(object, &text);
    if (!text) return false;
    document.Parse(text);
    return !document.HasParseError() && document.IsObject();
  }
};

// The four fractions leave x = 0 and x = 1 unchanged and bend the values between. At x = 0.5, fixQ
// gives 0.6 for p = 3e6, while fixT gives 0.525, fixV 0.4625 and fixS 0.5125 at any pressure. The
// unused pressure argument keeps the signature that FractionFunction asks for.
double fixQ(double p, double x) { return x + 0.2 * x * (1 - x) * (1 + p / 3e6); }
double fixT(double, double x) { return x + 0.1 * x * (1 - x); }
double fixV(double, double x) { return x - 0.15 * x * (1 - x); }
double fixS(double, double x) { return x + 0.05 * x * (1 - x); }

struct SplineFiles : testing::Test {
  RecordingContext host;
  TempFolder folder;
  DataFolder data{folder};
  // TearDown runs before the fixture's members are destroyed, so the library releases its memory
  // while the host and the folder still exist.
  void TearDown() override { Korvella_freeAllMemory(); }
  // A spline table saved as name and loaded through the exported functions.
  void* loaded(const char* name, bool fix) {
    SyntheticTable source{TwoPhaseFluid(), twoPhaseGrid()};
    // The fix has to be in the source before the TableModel is built from it and saved. Source and
    // model are locals, so what the caller receives comes from the file.
    if (fix) {
      const SyntheticTable::FractionFunction fractions[4] = {fixQ, fixT, fixV, fixS};
      source.addTwoPhaseFix(11, fractions, true);
    }
    TableModel model(source, host);
    // These two strings are recognisable marks that the test expects to find again in the
    // configuration of the loaded medium.
    model.originalMediumName = "TWOPHASE.SOURCE";
    model.createVersion = "0.9 Test";
    if (!model.saveData(folder.file(name), host)) return nullptr;
    return Korvella_VLEFluid_createExternalObject(
        ("INTERPOLATION.LOADSPLINE(FILENAME=\"" + std::string(name) + "\")").c_str(), 0, nullptr,
        1, "fit");
  }
};

TEST_F(SplineFiles, ConfigurationAndDataFollowTheModel) {
  // Both variants run in one test and share one folder, hence the two file names.
  for (bool fix : {false, true}) {
    void* o = loaded(fix ? "fix.dat" : "plain.dat", fix);
    ASSERT_NE(o, nullptr) << fix;
    // The external object is a cache behind a void pointer, so it is cast back to that type first.
    // The dynamic cast then proves that a spline model was loaded.
    auto* m = dynamic_cast<SplineInterpolationModel*>(static_cast<VLEFluidMixtureCache*>(o)->vleFluidModel);
    ASSERT_NE(m, nullptr);
    // This refers to the model's own configuration, so the object must stay alive until the last
    // comparison of the pass.
    const SplineInterpolConfigStructure& c = m->config;
    Json config;
    ASSERT_TRUE(config.read(Korvella_getFitConfig_pointer, o)) << config.text;
    const std::vector<TypedMember> k = typedMembers(config.document);
    // The names and their order are asserted first because the checks below address members by
    // position, for example 24 for critical_pressure.
    ASSERT_EQ(namesOf(k),
              (std::vector<std::string>{
                  "createDateTime", "originalMediumName", "originalInterpolationParameters",
                  "createVersion", "createRevision", "p_min", "p_steps", "p_max", "h_min",
                  "h_steps", "h_max", "h_min_actualBounds", "h_max_actualBounds",
                  "p_min_actualBounds", "p_max_actualBounds", "h_min_extrapolation",
                  "h_max_extrapolation", "p_min_extrapolation", "p_max_extrapolation",
                  "twoPhaseRegionFix", "twoPhaseRegionFix_nStep", "s(p,h) Fundamental Equation",
                  "version", "molar_mass", "critical_pressure", "critical_pressure_index",
                  "critical_enthalpy_index", "h_stepsize", "fileType", "sat_steps"}));
    EXPECT_EQ(k[1].cdata, "TWOPHASE.SOURCE");
    EXPECT_EQ(k[3].cdata, "0.9 Test");
    EXPECT_EQ(k[0].cdata, m->createDateTime);
    // The extrapolation limits are the second knot from each end: with 50 enthalpy knots these are
    // indices 1 and 48. The critical pressure is compared with the model's pc, not with a
    // configuration field.
    const std::vector<std::pair<int, double>> doubles = {
        {5, c.p_min}, {7, c.p_max}, {8, c.h_min}, {10, c.h_max}, {11, c.h_min_actualBounds},
        {12, c.h_max_actualBounds}, {13, c.p_min_actualBounds}, {14, c.p_max_actualBounds},
        {15, c.Knotsh[1]}, {16, c.Knotsh[c.nSteph - 2]}, {17, c.Knotsp[1]},
        {18, c.Knotsp[c.nStepp - 2]}, {23, c.molar_mass}, {24, m->pc}, {27, c.h_stepsize}};
    for (const auto& [i, v] : doubles) {
      EXPECT_EQ(k[i].type, "float64") << k[i].name;
      // The comparison is exact, so the text must carry enough digits to restore each double.
      EXPECT_EQ(k[i].number(), v) << k[i].name;
    }
    // Step counts, indices, the version and the sphFundamental flag are all expected as uint32,
    // whereas the two-phase fix below is a boolean written as t or f.
    const std::vector<std::pair<int, int>> ints = {
        {6, c.nStepp}, {9, c.nSteph}, {20, c.nSteph2p}, {21, c.sphFundamental},
        {22, m->fileVersion}, {25, c._pcIndex}, {26, c.critical_enthalpy_index}, {29, c.nStepSat}};
    for (const auto& [i, v] : ints) {
      EXPECT_EQ(k[i].type, "uint32") << k[i].name;
      EXPECT_EQ(k[i].integer(), v) << k[i].name;
    }
    EXPECT_EQ(k[19].type, "boolean");
    EXPECT_EQ(k[19].cdata, fix ? "t" : "f");
    EXPECT_EQ(k[28].cdata, "Spline");

    Json fit;
    ASSERT_TRUE(fit.read(Korvella_getFitData_pointer, o)) << fit.text;
    const rapidjson::Value& root = fit.document;
    // The member count is fatal on failure because the lookups by name that follow require their
    // members to exist.
    ASSERT_EQ(root.MemberCount(), 3u);
    EXPECT_STREQ(root.MemberBegin()->name.GetString(), "data");
    const std::vector<TypedMember> arrays = typedMembers(root["data"]);
    ASSERT_EQ(namesOf(arrays),
              (std::vector<std::string>{"dewEntahlpy", "dewEnthalpy_2", "bubbleEnthalpy",
                                        "bubbleEnthalpy_2", "data.KnotspSat", "data.KnotsTSat",
                                        "data.Knotsp", "data.Knotsh", "bubblePressure",
                                        "dewPressure", "sigmaBubble"}));
    // The expected vectors are copied from raw arrays, so each length must come from the matching
    // count: nStepSat for saturation values, nSteph for enthalpy knots and nStepp for iDew.
    EXPECT_EQ(arrays[0].values<double>(), std::vector<double>(c.dewEnthalpy, c.dewEnthalpy + c.nStepSat));
    EXPECT_EQ(arrays[7].values<double>(), std::vector<double>(c.Knotsh, c.Knotsh + c.nSteph));
    const std::vector<TypedMember> indices = typedMembers(root["data_int"]);
    ASSERT_EQ(namesOf(indices), (std::vector<std::string>{"iBubble", "iDew"}));
    EXPECT_EQ(indices[1].type, "uint32,array");
    EXPECT_EQ(indices[1].values<int32_t>(), std::vector<int32_t>(c.iDew, c.iDew + c.nStepp));
    const std::vector<TypedMember> matrices = typedMembers(root["data_matrix"]);
    // The two-phase fix adds three matrices to the nine of a plain table, which puts the last one
    // at index 11.
    ASSERT_EQ(matrices.size(), fix ? 12u : 9u);
    EXPECT_EQ(matrices[0].name, "TCMatrix");
    EXPECT_EQ(matrices[0].number(), c.TCMatrix[0][0][0][0]);
    EXPECT_EQ(matrices[3].name, "cpCMatrix");
    // The member called cpCMatrix is filled from cpinvCMatrix. As with TCMatrix, the first
    // coefficient stands for the whole matrix.
    EXPECT_EQ(matrices[3].number(), c.cpinvCMatrix[0][0][0][0]);
    if (fix) {
      EXPECT_EQ(matrices[11].name, "qv2pCMatrix");
    }
    Korvella_VLEFluid_destroyExternalObject(o);
  }
}

// A compiled-in spline table has the grid of any spline table and no file of
// origin.
TEST(CompiledFit, ConfigurationOfTheCompiledTable) {
  void* o = Korvella_VLEFluid_createExternalObject(
      "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)", 0, nullptr, 1, "compiled");
  ASSERT_NE(o, nullptr);
  Json config;
  ASSERT_TRUE(config.read(Korvella_getFitConfig_pointer, o)) << config.text;
  const std::vector<TypedMember> k = typedMembers(config.document);
  ASSERT_EQ(k.size(), 30u) << config.text;
  EXPECT_EQ(k[0].cdata, "");
  EXPECT_EQ(k[1].cdata, "");
  // The grid agrees with the table's name, 25 pressure steps by 50 enthalpy steps.
  EXPECT_EQ(k[6].integer(), 25);
  EXPECT_EQ(k[9].integer(), 50);
  EXPECT_EQ(k[5].number(), 1e5);
  EXPECT_EQ(k[10].number(), 4.6e5);
  double d, h, p, s, T;
  // The expected critical pressure comes from the exported function, so the configuration is
  // checked against what a caller would see instead of the model's internals.
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, o, &d, &h, &p, &s, &T);
  EXPECT_EQ(k[24].name, "critical_pressure");
  EXPECT_EQ(k[24].number(), p);
  EXPECT_EQ(k[28].cdata, "Spline");
  Korvella_VLEFluid_destroyExternalObject(o);
  // This test has no fixture to clean up after it, so it frees the library's memory itself once
  // the object is destroyed.
  Korvella_freeAllMemory();
}

TEST(LinearFit, ConfigurationEndsWithItsTypeAndThereIsNoFitData) {
  const char* name =
      "INTERPOLATION.CREATELINEAR(P=[1e6, 8e6, 10], H=[1.3e5, 6e5, 40], MEDIUMNAME=R134a)";
  void* o = Korvella_VLEFluid_createExternalObject(name, 0, nullptr, 1, "linear");
  ASSERT_NE(o, nullptr);
  auto* m = dynamic_cast<Korvella::LinearInterpolationModel*>(
      static_cast<VLEFluidMixtureCache*>(o)->vleFluidModel);
  ASSERT_NE(m, nullptr);
  Json config;
  ASSERT_TRUE(config.read(Korvella_getFitConfig_pointer, o)) << config.text;
  const std::vector<TypedMember> k = typedMembers(config.document);
  // A linear table shares the first fifteen members with a spline table and then has just its
  // version and type, so these sit at positions 15 and 16.
  ASSERT_EQ(namesOf(k), (std::vector<std::string>{
                            "createDateTime", "originalMediumName", "originalInterpolationParameters",
                            "createVersion", "createRevision", "p_min", "p_steps", "p_max", "h_min",
                            "h_steps", "h_max", "h_min_actualBounds", "h_max_actualBounds",
                            "p_min_actualBounds", "p_max_actualBounds", "version", "fileType"}));
  EXPECT_EQ(k[5].number(), m->p_min);
  EXPECT_EQ(k[6].integer(), m->p_steps);
  EXPECT_EQ(k[12].number(), m->h_max);
  EXPECT_EQ(k[15].integer(), 1);
  EXPECT_EQ(k[16].cdata, "Linear");
  Json fit;
  // Having no fit data is not an error: the text is an empty JSON object, which still parses, so
  // read succeeds.
  ASSERT_TRUE(fit.read(Korvella_getFitData_pointer, o));
  EXPECT_STREQ(fit.text, "{}");
  Korvella_VLEFluid_destroyExternalObject(o);
}

}  // namespace
}  // namespace korvella::test
