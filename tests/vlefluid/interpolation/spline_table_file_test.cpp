// Spline table files: round trips of the writers, older layouts written by
// hand, refused type codes with their messages, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "korvella/vlefluid.h"
#include "foundation/table_file.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "support/recording_context.h"
#include "support/synthetic_spline_table.h"
#include "support/temp_folder.h"
#include "table_model.h"
#include "table_model_fixture.h"
#include "vlefluid/interpolation/spline_table_reader.h"

namespace korvella::test {
namespace {

using Korvella::SplineInterpolationModel;

// A model that holds no table yet, to load files into.
std::unique_ptr<SplineInterpolationModel> blankModel(CallbackFunctions* context,
                                                     const char* name =
                                                         "INTERPOLATION.LOADSPLINE(FILENAME=\"x\")") {
  Korvella_CMediumMixtureInformation* info =
      Korvella_CMediumMixtureInformation_construct(name, context);
  info->processParameters(info, context);
  info->ncAutodetect = 1;
  auto model = std::make_unique<SplineInterpolationModel>(info, context);
  // The information object is needed only while the model is being constructed. It is destroyed
  // here, before the caller loads a file, so nothing the model does later may depend on it.
  info->destroy(info);
  return model;
}

// The four shapes share one form: x plus a term in x (1 - x). That term vanishes at x = 0 and x =
// 1, so at any pressure the corrected fraction still runs from exactly 0 to exactly 1. In between
// it departs from x by an amount a test can see: fixQ(3e5, 0.4) = 0.4 + 0.2 * 0.24 * 1.1 = 0.4528.
double fixQ(double p, double x) { return x + 0.2 * x * (1 - x) * (1 + p / 3e6); }
double fixT(double p, double x) { return x + 0.1 * x * (1 - x) * (1 - p / 6e6); }
double fixV(double p, double x) { return x - 0.15 * x * (1 - x) * p / 3e6; }
double fixS(double, double x) { return x + 0.05 * x * (1 - x); }

// Common ground of the file tests: a recording host, a temporary folder and a synthetic two-phase
// table to save from. The data folder is built from the temporary one, so the order of these
// members matters. TearDown runs once the test body's own models are gone but before these members
// are destroyed.
struct Files : testing::Test {
  RecordingContext host;
  TempFolder folder;
  DataFolder data{folder};
  SyntheticTable source{TwoPhaseFluid(), twoPhaseGrid()};
  void TearDown() override { Korvella_freeAllMemory(); }

  // Evaluates one-phase and saturated states of a model's table.
  std::vector<double> evaluate(SplineInterpolationModel& m) {
    // The result has a fixed layout that callers rely on: three one-phase states of six values
    // each fill places 0 to 17, and three saturation values follow, 21 in all. Adding a state or a
    // property here moves the limit of 18 used for layout 3.
    VLEFluidMixtureCache* c = m.ConstructProperties(1, 1, host, true);
    m.prepareProperties(c);
    std::vector<double> out;
    for (const auto& [p, h] : {std::pair{2e5, 8e4}, std::pair{7e5, 1.2e6}, std::pair{2.5e6, 1e6}}) {
      VLEFluid_SplineInterpolation_compute1PProperties_phxi(&m.evaluator, p, h, nullptr, c);
      for (double v : {c->state.d, c->state.s, c->state.T, c->state.cp, c->state.w, c->state.eta})
        out.push_back(v);
    }
    // These values depend on the saturation knots as well as the node data, so they come last,
    // where a comparison can leave them out.
    VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&m.evaluator, 3e5, nullptr, c);
    for (double v : {c->state_l_bubble.h, c->state_v_dew.d, c->state_v_dew.T}) out.push_back(v);
    m.DestroyProperties(c);
    return out;
  }
};

template <typename T>
std::vector<T> arrayOf(const T* a, int n) {
  // The copy gives the raw array a length, so that EXPECT_EQ compares element by element and
  // prints both sides on failure. The caller must know that a holds at least n elements.
  return std::vector<T>(a, a + n);
}

// The table goes through two generations: original to a.dat, loaded, saved to b.dat, loaded again.
// Comparing the last model with the first catches a loss in either pass, and also a text or number
// that a loaded model holds but does not pass on when it is saved.
TEST_F(Files, TheCurrentLayoutReproducesItsTableAndKeepsTheFirstFilesTexts) {
  const SyntheticTable::FractionFunction fractions[4] = {fixQ, fixT, fixV, fixS};
  source.addTwoPhaseFix(11, fractions, true);
  TableModel original(source, host);
  original.originalMediumName = "TWOPHASE.SOURCE";
  original.originalInterpolationParameters = "P=[2e4, 3e6, 30], H=[-5e4, 1.3e6, 60]";
  original.createVersion = "0.9 Test";
  original.createRevision = "1234";
  ASSERT_TRUE(original.saveData(folder.file("a.dat"), host));
  auto loaded = blankModel(host);
  ASSERT_TRUE(loaded->loadData(folder.file("a.dat"), host));
  EXPECT_EQ(loaded->fileVersion, 8);
  // A marker no writer would produce. The other texts must travel from the first file to the
  // second, while the date must be set anew by each save, so this one has to be gone after the
  // second round.
  loaded->createDateTime = "an older date";
  ASSERT_TRUE(loaded->saveData(folder.file("b.dat"), host));
  auto again = blankModel(host);
  ASSERT_TRUE(again->loadData(folder.file("b.dat"), host));

  const SplineInterpolConfigStructure& a = original.config;
  const SplineInterpolConfigStructure& b = again->config;
  EXPECT_EQ(b.nStepp, a.nStepp);
  EXPECT_EQ(b.nSteph, a.nSteph);
  EXPECT_EQ(b.nStepSat, a.nStepSat);
  EXPECT_EQ(b._pcIndex, a._pcIndex);
  EXPECT_EQ(b.critical_enthalpy_index, a.critical_enthalpy_index);
  EXPECT_EQ(b.molar_mass, a.molar_mass);
  EXPECT_EQ(b.h_stepsize, a.h_stepsize);
  EXPECT_EQ(b.twoPhaseRegionFix, 1);
  EXPECT_EQ(b.nSteph2p, 11);
  // The knots are compared exactly, without a tolerance: the file holds the doubles in binary, so
  // a round trip has no rounding to excuse.
  EXPECT_EQ(arrayOf(b.Knotsp, b.nStepp), arrayOf(a.Knotsp, a.nStepp));
  EXPECT_EQ(arrayOf(b.Knotsh, b.nSteph), arrayOf(a.Knotsh, a.nSteph));
  // The bubble and dew indices belong to pressure cells, not knots, hence one entry fewer than
  // there are pressure knots.
  EXPECT_EQ(arrayOf(b.iBubble, b.nStepp - 1), arrayOf(a.iBubble, a.nStepp - 1));
  EXPECT_EQ(arrayOf(b.iDew, b.nStepp - 1), arrayOf(a.iDew, a.nStepp - 1));
  for (auto field : {&SplineInterpolConfigStructure::KnotspSat, &SplineInterpolConfigStructure::KnotsTSat,
                     &SplineInterpolConfigStructure::bubbleEnthalpy,
                     &SplineInterpolConfigStructure::dewEnthalpy,
                     &SplineInterpolConfigStructure::bubblePressure,
                     &SplineInterpolConfigStructure::sigmaBubble})
    EXPECT_EQ(arrayOf(b.*field, b.nStepSat), arrayOf(a.*field, a.nStepSat));
  EXPECT_EQ(again->originalMediumName, "TWOPHASE.SOURCE");
  EXPECT_EQ(again->originalInterpolationParameters, original.originalInterpolationParameters);
  EXPECT_EQ(again->createVersion, "0.9 Test");
  EXPECT_EQ(again->createRevision, "1234");
  EXPECT_NE(again->createDateTime, "an older date");
  EXPECT_FALSE(again->createDateTime.empty());
  // Exact equality of all 21 values. A NaN on either side would also fail here, since it is
  // unequal even to itself.
  EXPECT_EQ(evaluate(*again), evaluate(original));
  // The fix tables come back from their node values.
  VLEFluidMixtureCache* c = again->ConstructProperties(1, 1, host, true);
  again->prepareProperties(c);
  // The saturated states at 3e5 Pa must be in the cache before h can be blended from them. Weights
  // of 0.6 liquid and 0.4 vapour put the state at an enthalpy fraction of 0.4, and with the fix
  // the quality there is 0.4528. A table that had lost its fix would give about 0.4 and miss the
  // tolerance of 1e-4 by far.
  again->computeSaturationProperties_pxi(3e5, nullptr, c);
  again->computeVLEProperties_dTxi(0, 0, nullptr, c);
  const double h = 0.6 * c->state_liq.h + 0.4 * c->state_vap.h;
  again->compute2PProperties_phxi(3e5, h, nullptr, c);
  EXPECT_NEAR(c->q, fixQ(3e5, 0.4), 1e-4);
  again->DestroyProperties(c);
}

// The same table is written in three layouts and read back. The files are named after their type
// codes, which are not the versions the reader reports: code 7 loads as version 6 and code 5 as
// version 4.
TEST_F(Files, OlderWritersKeepTheirLayoutsPromises) {
  TableModel original(source, host);
  ASSERT_TRUE(original.saveData(folder.file("11.dat"), host));
  ASSERT_TRUE(original.saveData_v6(folder.file("7.dat"), host));
  ASSERT_TRUE(original.saveData_v4(folder.file("5.dat"), host));
  auto current = blankModel(host), v6 = blankModel(host), v4 = blankModel(host);
  ASSERT_TRUE(current->loadData(folder.file("11.dat"), host));
  ASSERT_TRUE(v6->loadData(folder.file("7.dat"), host));
  ASSERT_TRUE(v4->loadData(folder.file("5.dat"), host));
  EXPECT_EQ(v6->fileVersion, 6);
  EXPECT_EQ(v4->fileVersion, 4);
  EXPECT_EQ(evaluate(*v6), evaluate(*current));
  // The shifted knots come back but for their last elements: pc and Tc.
  const int n = original.config.nStepSat;
  // Only the first n - 1 knots can match exactly. The last one is not taken from the source's
  // array but set to the loaded model's own critical point, which the two checks on element n - 1
  // pin down.
  EXPECT_EQ(arrayOf(v4->config.KnotspSat, n - 1), arrayOf(original.config.KnotspSat, n - 1));
  EXPECT_EQ(arrayOf(v4->config.KnotsTSat, n - 1), arrayOf(original.config.KnotsTSat, n - 1));
  EXPECT_EQ(v4->config.KnotspSat[n - 1], v4->pc);
  EXPECT_EQ(v4->config.KnotsTSat[n - 1], v4->Tc);
}

// R134a on a grid that ends below its critical point (4.0593 MPa, 374.21 K):
// the table's saturation lines run on past the grid's last knot. Each writer
// either writes a file that loads back with those lines whole, or writes
// nothing and says why.
TEST_F(Files, EveryWrittenLayoutLoadsBackWithItsWholeSaturationLines) {
  SplineInterpolationModel* made = tableModel<SplineInterpolationModel>(
      "INTERPOLATION.CREATESPLINE(P=[5e4, 4e6, 20], H=[1e5, 4.6e5, 40], NSTEPSAT=60, "
      "MEDIUMNAME=Korvella.R134a)",
      host);
  ASSERT_NE(made, nullptr);
  const SplineInterpolConfigStructure& a = made->config;
  const int n = a.nStepSat;
  // The case only means something if the critical pressure lies above the last pressure knot, here
  // about 4.059e6 Pa against 4e6 Pa. Should the grid be changed to reach past the critical point,
  // this stops the test instead of letting it pass without testing anything.
  ASSERT_GT(made->pc, a.Knotsp[a.nStepp - 1]);
  ASSERT_NEAR(made->pc, 4.0593e6, 5e3);
  ASSERT_NEAR(a.KnotsTSat[n - 1], 374.21, 0.1);
  using Writer = bool (SplineInterpolationModel::*)(const std::string&, CallbackFunctions*);
  // The four writers share one signature, so the table below can hold them as member pointers and
  // the loop can put each through the same steps.
  const struct {
    const char* file;
    Writer write;
    bool holdsTheTable;
  } layouts[] = {
      {"11.dat", &SplineInterpolationModel::saveData, true},
      {"8.dat", &SplineInterpolationModel::saveData_v7, true},
      {"7.dat", &SplineInterpolationModel::saveData_v6, true},
      // Its reader ends the lines at the grid's critical knot.
      {"5.dat", &SplineInterpolationModel::saveData_v4, false},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.file);
    // Drops the messages gathered so far, so that a refusal found further down can only come from
    // this layout's writer.
    host.take();
    const std::string path = folder.file(layout.file);
    EXPECT_EQ((made->*layout.write)(path, host), layout.holdsTheTable);
    if (!layout.holdsTheTable) {
      // A refused save must leave nothing behind under that name. Each layout has its own file
      // name in the test's own folder, so a file found here could only be one this writer began.
      EXPECT_FALSE(std::ifstream(path).good());
      EXPECT_TRUE(mentions(host.take(), "not written"));
      continue;
    }
    auto loaded = blankModel(host);
    ASSERT_TRUE(loaded->loadData(path, host));
    const SplineInterpolConfigStructure& b = loaded->config;
    EXPECT_EQ(arrayOf(b.KnotspSat, n), arrayOf(a.KnotspSat, n));
    EXPECT_EQ(arrayOf(b.KnotsTSat, n), arrayOf(a.KnotsTSat, n));
  }
  // Loaded from its file, the table has its critical point on the grid's
  // last knot, but its lines still end at the source's critical temperature.
  auto loaded = blankModel(host);
  // Uses the file that the first pass of the loop wrote, so this part must stay behind it. The
  // refusal has to hold for a loaded table as well as for a created one.
  ASSERT_TRUE(loaded->loadData(folder.file("11.dat"), host));
  host.take();
  EXPECT_FALSE(loaded->saveData_v4(folder.file("5_loaded.dat"), host));
  EXPECT_FALSE(std::ifstream(folder.file("5_loaded.dat")).good());
  EXPECT_TRUE(mentions(host.take(), "not written"));
}

// Writes a table in one of the layouts no writer makes: 3 (no saturation
// knots, no fix, no s(p,h) flag), 4 (shifted knots, no s(p,h) flag) and 6
// (shifted knots, s(p,h) flag, fix rows up to pc + 2).
void writeOldLayout(const SplineInterpolationModel& m, const std::string& path, int code) {
  using namespace Korvella;
  // The order of the writes below is the file format itself: the reader finds each value only by
  // what came before it. Layouts 3, 4 and 6 differ solely in the block between the saturation
  // pressure bounds and the bubble enthalpies; everything around it is common to them.
  const SplineInterpolConfigStructure& c = m.config;
  FILE* f = std::fopen(path.c_str(), "wb");
  TableFileHead head;
  head.typeCode = code;
  head.molar_mass = c.molar_mass;
  head.p_steps = c.nStepp;
  head.h_steps = c.nSteph;
  head.p_min = c.p_min;
  head.h_min = c.h_min;
  head.p_max = c.p_max;
  head.h_max = c.h_max;
  head.critical_pressure = m.pc;
  // Indices are stored one higher than they are held in memory, so cell 0 becomes 1 in the file.
  // The bubble and dew indices below follow the same rule.
  head.criticalIndex = c._pcIndex + 1;
  writeTableFileHead(f, head);
  const int nSat = c.nStepSat, nP = c.nStepp, nH = c.nSteph;
  writeInt32(f, c.critical_enthalpy_index);
  writeDouble(f, c.h_min_actualBounds);
  writeDouble(f, c.h_max_actualBounds);
  writeDouble(f, c.h_stepsize);
  writeInt32(f, nSat);
  writeDouble(f, c.p_min_actualBounds);
  writeDouble(f, c.p_max_actualBounds);
  // Layout 3 goes straight on to the bubble enthalpies. Layouts 4 and 6 put an integer and both
  // knot arrays in between, and only layout 6 adds a second integer behind them. Both integers are
  // zero, and accordingly no fix rows are written after the node matrices.
  if (code != 3) {
    writeInt32(f, 0);
    writeShiftedKnots(f, c.KnotspSat, nSat);
    writeShiftedKnots(f, c.KnotsTSat, nSat);
    if (code >= 5) writeInt32(f, 0);
  }
  writeDoubles(f, c.bubbleEnthalpy, nSat);
  writeDoubles(f, c.dewEnthalpy, nSat);
  for (const int* index : {c.iBubble, c.iDew}) {
    // A leading zero takes the place before the first cell, so each index array fills nP integers
    // although there are only nP - 1 cells.
    writeInt32(f, 0);
    for (int i = 0; i < nP - 1; ++i) writeInt32(f, index[i] + 1);
  }
  writeDoubles(f, c.bubblePressure, nSat);
  writeDoubles(f, c.dewPressure, nSat);
  writeDoubles(f, c.sigmaBubble, nSat);
  writeDouble(f, m.TSatLow);
  writeDoubles(f, c.Knotsp, nP);
  writeDoubles(f, c.Knotsh, nH);
  // Four work matrices, reused for all nine properties: each pass overwrites them with one table's
  // node data and writes them out at once. The body thus ends in 36 matrices of nP by nH doubles,
  // in the order of the tables listed below.
  double** y[4];
  for (double**& a : y) a = NR_NewMatrix2D(nP, nH);
  for (double**** table : {c.TCMatrix, c.vCMatrix, c.sCMatrix, c.cpinvCMatrix,
                           c.betainvoffsetCMatrix, c.kappainvCMatrix, c.wCMatrix, c.etaCMatrix,
                           c.lambdainvCMatrix}) {
    NR_getRelevantData(c.Knotsp, c.Knotsh, table, nP, nH, y[0], y[1], y[2], y[3]);
    for (double** a : y) writeDoubleMatrix(f, a, nP, nH);
  }
  for (double**& a : y) NR_FreeMatrix2D(&a);
  std::fclose(f);
}

TEST_F(Files, HandBuiltOlderLayoutsLoadAndEvaluate) {
  TableModel original(source, host);
  ASSERT_TRUE(original.saveData(folder.file("11.dat"), host));
  auto current = blankModel(host);
  ASSERT_TRUE(current->loadData(folder.file("11.dat"), host));
  // The reference is the table as loaded from the current layout, so both sides of the comparison
  // have been through the reader and have had their cells rebuilt from node data.
  const std::vector<double> expected = evaluate(*current);
  for (int code : {3, 4, 6}) {
    SCOPED_TRACE(code);
    const std::string path = folder.file("old" + std::to_string(code) + ".dat");
    writeOldLayout(original, path, code);
    auto old = blankModel(host);
    ASSERT_TRUE(old->loadData(path, host));
    // For these codes the reported version is one less than the type code: 3, 4 and 6 load as 2, 3
    // and 5.
    EXPECT_EQ(old->fileVersion, code - 1);
    const std::vector<double> got = evaluate(*old);
    // One-phase states come from the same node data; layout 3 rebuilds its
    // saturation knots, so its saturated states are its own.
    for (size_t k = 0; k < (code == 3 ? 18u : got.size()); ++k) EXPECT_EQ(got[k], expected[k]) << k;
    if (code == 3) {
      const SplineInterpolConfigStructure& c = old->config;
      const int n = c.nStepSat;
      // The first inner knot of a cosine spacing from the lowest pressure to the critical one,
      // which crowds the knots at both ends. With n = 61, say, it lies only (1 - cos 3 degrees) /
      // 2 = 0.0685 % of the way up.
      const double k1 = c.p_min_actualBounds +
                        (old->pc - c.p_min_actualBounds) * (1 - std::cos(std::numbers::pi / (n - 1))) / 2;
      EXPECT_DOUBLE_EQ(c.KnotspSat[1], k1);
      EXPECT_DOUBLE_EQ(c.KnotsTSat[0], old->TSatLow);
      EXPECT_DOUBLE_EQ(c.KnotsTSat[n - 1], old->Tc);
    }
  }
}

TEST_F(Files, OtherTypeCodesAreRefusedWithTheirMessages) {
  // All four kinds of message are switched on because the test checks the whole list the host
  // receives, its length and order included, and not just the first error.
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE |
                           KORVELLA_WARNING_MESSAGE | KORVELLA_LOG_MESSAGE);
  struct Case {
    int code;
    std::vector<std::string> messages;
    // The version the model reports after the refusal: 1 for code 2, and -1 for the codes that are
    // no spline file at all.
    int version;
  };
  const std::string refused = "does not contain valid Spline data! File was not loaded!";
  const Case cases[] = {
      {1, {refused, "It is a linear interpolation data file!", "Molar Mass: 0.040000",
           "Critical Pressure: 4000000.000000", "Pressure Interval: [100000.000000:200000.000000:10]",
           "Enthalpy Interval: [1000.000000:2000.000000:20]", "Stopping loading procedure!"}, -1},
      {2, {refused, "It is an old Spline interpolation data file!", "Stopping loading procedure!"}, 1},
      {9, {refused, "It is a linear interpolation data file!", "Molar Mass", "Critical Pressure",
           "Pressure Interval", "Enthalpy Interval", "Stopping loading procedure!"}, -1},
      {10, {refused, "Stopping loading procedure!"}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    const std::string path = folder.file("code.dat");
    FILE* f = std::fopen(path.c_str(), "wb");
    Korvella::TableFileHead head;
    head.typeCode = k.code;
    head.molar_mass = 0.04;
    head.p_steps = 10;
    head.h_steps = 20;
    head.p_min = 1e5;
    head.h_min = 1e3;
    head.p_max = 2e5;
    head.h_max = 2e3;
    head.critical_pressure = 4e6;
    // The file ends after the head, so a refusal and all its texts, molar mass and intervals
    // included, must come from the head alone.
    Korvella::writeTableFileHead(f, head);
    std::fclose(f);
    auto model = blankModel(host);
    host.take();
    EXPECT_FALSE(model->loadData(path, host));
    EXPECT_EQ(model->fileVersion, k.version);
    EXPECT_FALSE(model->hasTable());
    const std::vector<std::string> texts = host.take();
    // An assertion rather than an expectation: the loop below indexes the expected messages by the
    // position of the received ones and would run past their end if there were more texts than
    // expected.
    ASSERT_EQ(texts.size(), k.messages.size());
    for (size_t i = 0; i < texts.size(); ++i)
      EXPECT_NE(texts[i].find(k.messages[i]), std::string::npos) << texts[i];
  }
}

std::vector<unsigned char> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream buffer iterator hands over every byte as it is. A formatted stream iterator would
  // skip bytes that happen to be white space and shift everything behind them.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  // The stream is a temporary, so it is closed and flushed at the end of this statement and the
  // file is complete when a model loads it. Opening it also empties an earlier file of the same
  // name, so no tail of a longer one remains.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Saves one good file, works out where its parts lie, and then spoils one place per case in a
// fresh copy. Every case must be refused with exactly one message and leave the model without a
// table.
TEST_F(Files, DamagedFilesAreRefusedWhole) {
  const SyntheticTable::FractionFunction fractions[4] = {fixQ, fixT, fixV, fixS};
  source.addTwoPhaseFix(11, fractions, true);
  TableModel original(source, host);
  ASSERT_TRUE(original.saveData(folder.file("good.dat"), host));
  const std::vector<unsigned char> good = bytesOf(folder.file("good.dat"));
  // Where the body starts: behind the numeric head and its six strings.
  size_t body = 64;
  // Each string is a four-byte length followed by that many characters, so the start of the body
  // depends on the texts and has to be found by stepping over them.
  for (int k = 0; k < 6; ++k) {
    int32_t n;
    std::memcpy(&n, &good[body], 4);
    body += 4 + n;
  }
  const int nSat = original.config.nStepSat;
  // The 52 bytes are a 4-byte index, three doubles, the 4-byte saturation count, two doubles and
  // one more integer: 4 + 24 + 4 + 16 + 4. Behind them come two knot arrays, two integers and the
  // two enthalpy arrays.
  const size_t bubbleIndex = body + 52 + 16 * nSat + 4 + 4 + 16 * nSat;
  // Past the two index arrays of nP integers each (8 nP bytes), three saturation arrays (24 nSat)
  // and the lowest saturation temperature (8).
  const size_t knotsp = bubbleIndex + 8 * original.config.nStepp + 24 * nSat + 8;
  const int nP = original.config.nStepp, nH = original.config.nSteph;
  const size_t bubbleEnthalpy = bubbleIndex - 16 * nSat, sigma = knotsp - 8 - 8 * nSat;
  // Nine properties with four matrices each make the 36. Row i, column j of matrix m lies at nodes
  // + 8 * (m * nP * nH + i * nH + j); the speed of sound is property 6, so its matrix 2 is number
  // 6 * 4 + 2 = 26.
  const size_t nodes = knotsp + 8 * nP + 8 * nH, fixNodes = nodes + 8 * 36 * nP * nH;
  const double nan = std::nan(""), inf = HUGE_VAL;
  // The places are where they are said to be.
  auto doubleAt = [&](size_t at) {
    double v;
    // Copied byte by byte because the strings in the head leave the doubles at arbitrary, possibly
    // unaligned addresses.
    std::memcpy(&v, &good[at], 8);
    return v;
  };
  // These checks tie the computed offsets to known values of the table. If the layout shifts, the
  // test stops here; otherwise the damage would fall on other fields and the cases would no longer
  // test what their names say.
  ASSERT_EQ(doubleAt(bubbleEnthalpy + 8), original.config.bubbleEnthalpy[1]);
  ASSERT_EQ(doubleAt(sigma + 16), original.config.sigmaBubble[2]);
  ASSERT_EQ(doubleAt(knotsp - 8), original.TSatLow);
  // The fix adds four fraction tables of pcIndex + 2 pressure rows by 11 knots at the very end, so
  // the total size confirms every length counted before it.
  ASSERT_EQ(good.size(), fixNodes + 8 * 4 * (original.config._pcIndex + 2) * 11);
  auto putInt = [](std::vector<unsigned char>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
  auto putDouble = [](std::vector<unsigned char>& b, size_t at, double v) { std::memcpy(&b[at], &v, 8); };
  const struct {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"cut in the head", [](auto& b) { b.erase(b.begin() + 40, b.end()); }},
      {"cut in the body", [&](auto& b) { b.erase(b.begin() + body + 200, b.end()); }},
      {"one value short", [](auto& b) { b.erase(b.end() - 8, b.end()); }},
      {"huge pressure count", [&](auto& b) { putInt(b, 12, 100000); }},
      {"negative enthalpy count", [&](auto& b) { putInt(b, 16, -3); }},
      {"pressure count larger than the data", [&](auto& b) { putInt(b, 12, 5000); }},
      {"critical index beyond the grid", [&](auto& b) { putInt(b, 60, 29); }},
      {"critical enthalpy index beyond the grid", [&](auto& b) { putInt(b, body, 59); }},
      {"zero enthalpy step", [&](auto& b) { putDouble(b, body + 20, 0.0); }},
      {"huge saturation count", [&](auto& b) { putInt(b, body + 28, 1 << 30); }},
      {"negative saturation count", [&](auto& b) { putInt(b, body + 28, -1); }},
      {"two-phase knot count too small", [&](auto& b) { putInt(b, body + 52 + 16 * nSat, 2); }},
      {"saturation knots not increasing",
       [&](auto& b) { std::memcpy(&b[body + 52 + 8], &b[body + 52], 8); }},
      {"cell index out of range", [&](auto& b) { putInt(b, bubbleIndex, 9999); }},
      {"most negative cell index", [&](auto& b) { putInt(b, bubbleIndex, INT32_MIN); }},
      {"most negative critical index", [&](auto& b) { putInt(b, 60, INT32_MIN); }},
      {"pressure knot not a number", [&](auto& b) { putDouble(b, knotsp + 40, std::nan("")); }},
      {"molar mass not a number", [&](auto& b) { putDouble(b, 4, nan); }},
      {"enthalpy bound infinite", [&](auto& b) { putDouble(b, body + 4, -inf); }},
      {"lowest saturation temperature not a number", [&](auto& b) { putDouble(b, knotsp - 8, nan); }},
      {"bubble enthalpy not a number", [&](auto& b) { putDouble(b, bubbleEnthalpy + 8, nan); }},
      {"surface tension infinite", [&](auto& b) { putDouble(b, sigma + 16, inf); }},
      {"liquid node temperature not a number", [&](auto& b) { putDouble(b, nodes + 8 * (5 * nH + 1), nan); }},
      {"vapour node speed-of-sound derivative infinite",
       [&](auto& b) { putDouble(b, nodes + 8 * ((6 * 4 + 2) * nP * nH + 3 * nH + nH - 2), inf); }},
      {"supercritical node entropy not a number",
       [&](auto& b) { putDouble(b, nodes + 8 * (2 * 4 * nP * nH + (nP - 1) * nH + nH / 2), nan); }},
      {"two-phase fraction not a number", [&](auto& b) { putDouble(b, fixNodes + 8 * 7, nan); }},
      {"huge string length", [](auto& b) { int32_t n = 1 << 30; std::memcpy(&b[64], &n, 4); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts from the undamaged bytes, so one refusal can never be owed to the damage of
    // another case.
    std::vector<unsigned char> bytes = good;
    k.damage(bytes);
    writeBytes(folder.file("bad.dat"), bytes);
    auto model = blankModel(host);
    host.take();
    EXPECT_FALSE(model->loadData(folder.file("bad.dat"), host));
    EXPECT_FALSE(model->hasTable());
    EXPECT_TRUE(host.take().size() == 1u);
  }
  // A model that holds a table keeps it when a damaged file is refused.
  auto model = blankModel(host);
  ASSERT_TRUE(model->loadData(folder.file("good.dat"), host));
  std::vector<unsigned char> bytes = good;
  // Cut to half, the file still has an intact head, so the reader gets well into it before it must
  // give up without having touched the table the model holds.
  bytes.resize(bytes.size() / 2);
  writeBytes(folder.file("bad.dat"), bytes);
  EXPECT_FALSE(model->loadData(folder.file("bad.dat"), host));
  EXPECT_TRUE(model->hasTable());
  EXPECT_EQ(evaluate(*model), evaluate(original));
}

}  // namespace
}  // namespace korvella::test

namespace korvella::test {
namespace {

// Writes the seed files of the table-file fuzz target, one per layout, small
// enough for its input size limit. Run on demand:
//   test_vlefluid_interpolation --gtest_also_run_disabled_tests --gtest_filter='*FuzzSeeds*'
TEST(SplineTableFileSeeds, DISABLED_WriteFuzzSeeds) {
  // DISABLED_ in the name keeps normal runs from writing into the source tree. A run on demand
  // leaves eleven files: four writers with and without the fix, and three old layouts without it.
  RecordingContext host;
  const std::filesystem::path corpus =
      std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "fuzz" / "corpus" / "spline_table_fuzz";
  std::filesystem::create_directories(corpus);
  SyntheticGrid grid;
  // With 3 by 2 nodes the 36 node matrices take only 36 * 6 * 8 = 1728 bytes.
  grid.nP = 3;
  grid.nH = 2;
  grid.pcIndex = 0;
  grid.hMin = 3.5e5;
  grid.hMax = 4.5e5;
  grid.hc = 4e5;
  SyntheticTable table(CovolumeGas(), grid);
  // Two enthalpy knots make a single cell, so every bubble and dew index must be 0.
  for (int i = 0; i < grid.nP; ++i) table.iBubble[i] = table.iDew[i] = 0;
  const SyntheticTable::FractionFunction fractions[4] = {fixQ, fixT, fixV, fixS};
  // The plain table must come first: adding the fix changes the shared table in place, and nothing
  // here takes it out again.
  for (bool fix : {false, true}) {
    if (fix) table.addTwoPhaseFix(3, fractions, true);
    TableModel model(table, host);
    const std::string tag = fix ? "_fix" : "";
    ASSERT_TRUE(model.saveData((corpus / ("layout11" + tag + ".dat")).string(), host));
    ASSERT_TRUE(model.saveData_v7((corpus / ("layout8" + tag + ".dat")).string(), host));
    ASSERT_TRUE(model.saveData_v6((corpus / ("layout7" + tag + ".dat")).string(), host));
    ASSERT_TRUE(model.saveData_v4((corpus / ("layout5" + tag + ".dat")).string(), host));
    if (!fix)
      for (int code : {3, 4, 6})
        writeOldLayout(model, (corpus / ("layout" + std::to_string(code) + ".dat")).string(), code);
  }
}

}  // namespace
}  // namespace korvella::test

namespace korvella::test {
namespace {

// A source whose liquid below a pressure gives no temperature (-1, as a
// node the source could not compute holds, or a damaged file may): the
// table's states there have none either.
class LiquidWithoutTemperature : public TwoPhaseFluid {
 public:
  SyntheticState inPhase(double p, double h, int phase) const override {
    // The base class is named explicitly because an unqualified call would come back to this
    // override and never end.
    SyntheticState s = TwoPhaseFluid::inPhase(p, h, phase);
    // Only the liquid below 2e5 Pa is spoiled. Vapour at the same pressure keeps its temperature,
    // which lets the test show that the refusal is confined to the states concerned.
    if (phase == LIQUID && p < 2e5) s.T = -1.0;
    return s;
  }
};

TEST_F(Files, StatesWithoutAPositiveTemperatureAreNoAnswer) {
  SyntheticTable broken{LiquidWithoutTemperature(), twoPhaseGrid()};
  TableModel m(broken, host);
  ASSERT_TRUE(m.saveData(folder.file("broken.dat"), host));
  const std::string name = "INTERPOLATION.LOADSPLINE(FILENAME=\"" + folder.file("broken.dat") + "\")";
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(name.c_str(), 0, nullptr, 1, host);
  ASSERT_NE(o, nullptr);
  const double p = 1e5;
  double hl, hv, Ts;
  // The saturation enthalpies come from the plain fluid, as the place of the dome is the same for
  // both. With p = 1e5, below the limit of 2e5, a state 3e4 J/kg under hl is spoiled liquid and
  // one 1e5 J/kg over hv is sound vapour.
  ASSERT_TRUE(TwoPhaseFluid().saturation(p, &hl, &hv, &Ts));
  host.take();
  // The object's call skips the saturation step for a state clear of the
  // dome; it answered the table's T there.
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, hl - 3e4, nullptr, o), -1);
  // The density settles what the temperature alone cannot: the spoiled nodes hold -1 themselves,
  // so a temperature of -1 might be either the table's value or the sign for no answer. A density
  // of -1 can only be the latter.
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_phxi(p, hl - 3e4, nullptr, o), -1);
  EXPECT_FALSE(host.take().empty());
  // The vapour at that pressure is whole.
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, hv + 1e5, nullptr, o),
              TwoPhaseFluid::vapour(p, hv + 1e5).T, 1e-2);
  Korvella_VLEFluid_destroyExternalObject(o);
}

// A damaged file whose values pass the reader (four bytes of one value
// changed, found by mutating saved R134a tables at random): its two-phase
// state at (651605 Pa, 248 kJ/kg) mixed to T = -1967 K, answered by the
// object's call, which computes the whole two-phase state without the
// general steps.
TEST_F(Files, TwoPhaseStatesWithoutAPositiveTemperatureAreNoAnswer) {
  const std::string made = folder.file("r134a.dat");
  const std::string create =
      "INTERPOLATION.CREATESPLINE(P=[1e5, 6e6, 12], H=[1.3e5, 4.6e5, 24], NSTEPSAT=30, MEDIUMNAME=R134a, "
      "FILENAME=\"" + made + "\")";
  // Creating the object also writes its table to the file named in the parameters. The object
  // itself is not needed and is destroyed before the file is read.
  void* source = Korvella_VLEFluid_createExternalObject_callbackFunctions(create.c_str(), 7, nullptr, 1, host);
  ASSERT_NE(source, nullptr);
  Korvella_VLEFluid_destroyExternalObject(source);
  std::vector<unsigned char> bytes = bytesOf(made);
  // The four bytes lie behind the head's texts, whose lengths follow the
  // folder's name: found by their value, which the table holds once.
  const int32_t stored = 633058111, damage = 1000000;
  std::vector<size_t> places;
  // Every byte offset is tried, not just multiples of four, since the texts before the data may
  // have any length. Writing the limit as at + 4 avoids the unsigned subtraction that would wrap
  // around for a file under four bytes.
  for (size_t at = 0; at + 4 <= bytes.size(); ++at)
    if (std::memcmp(&bytes[at], &stored, 4) == 0) places.push_back(at);
  ASSERT_EQ(places.size(), 1u) << "the table changed: the damage would land elsewhere";
  std::memcpy(&bytes[places[0]], &damage, 4);
  writeBytes(folder.file("damaged.dat"), bytes);
  const std::string name = "INTERPOLATION.LOADSPLINE(FILENAME=\"" + folder.file("damaged.dat") + "\")";
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(name.c_str(), 7, nullptr, 1, host);
  // The object must come into being: the changed value is finite and passes the reader, so the
  // refusal has to happen later, when the state is computed.
  ASSERT_NE(o, nullptr);
  host.take();
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_temperature_phxi(651605, 248000, nullptr, o), -1);
  EXPECT_EQ(Korvella_VLEFluidObjectFunctions_density_phxi(651605, 248000, nullptr, o), -1);
  EXPECT_FALSE(host.take().empty());
  Korvella_VLEFluid_destroyExternalObject(o);
}

}  // namespace
}  // namespace korvella::test
