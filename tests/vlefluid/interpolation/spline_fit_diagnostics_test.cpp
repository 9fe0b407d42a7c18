// The text files of a spline table refit that show its parameters, check
// points and residuals: names, headers, column order, and what happens when
// one cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fit_setup_fixture.h"
#include "support/temp_folder.h"

namespace korvella::test {
namespace {

namespace fs = std::filesystem;

// Makes a folder the process's working folder while it lives.
class WorkingFolder {
 public:
  // The old folder is stored before the switch. The working folder belongs to the whole process,
  // so relative paths on other threads move with it.
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  // This also runs when a failed ASSERT returns early. Declared after its TempFolder, the object
  // is destroyed first, so the process has left the folder before the TempFolder goes.
  ~WorkingFolder() { fs::current_path(previous_); }
  // A copy would switch the folder back a second time, at a moment nobody expects.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path previous_;
};

// A missing file gives no lines at all, and the line break at the end of a file adds no empty last
// line.
std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Empty fields are kept, which the checks of padded columns need: a line with n tabs gives n + 1
// fields, so "a", tab, tab, "b" gives "a", "" and "b", and an empty line gives one empty field.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char ch : line) {
    if (ch == '\t')
      fields.emplace_back();
    else
      fields.back() += ch;
  }
  return fields;
}

// The expected numbers are compared as text, at the six significant digits of %g: 123456.7 becomes
// 123457.
std::string g(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The set makes the result independent of the order in which the folder is listed. Subfolders
// count as well, which the test with the unwritable file relies on.
std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(FitDiagnostics, TheTablesFilesShowTheFitProblemUnderTheirHeaders) {
  TempFolder folder;
  FitSetup s;
  s.prepare();
  s.run();
  {
    WorkingFolder here(folder.path());
    // The files are written under relative names, so the call needs the working folder set above.
    // The block ends before the files are read through their full paths.
    s.model->fitWriteDebugTables(s.host);
  }
  EXPECT_TRUE(s.host.take().empty());
  const std::set<std::string> expectedNames = {
      "SplineVisualizationOriginal.csv", "SplineVisualization.csv", "SplineVisualization2.csv",
      "SplineVisualization3.csv", "SplineVisualization_3dcheckpoint.csv"};
  EXPECT_EQ(filesIn(folder.path()), expectedNames);
  const Korvella::SplineInterpolationModel& model = *s.model;
  const SplineInterpolConfigStructure& c = model.config;
  const Korvella::SplineFitWorkArea& f = model.fit;
  const struct {
    const char* name;
    const char* header;
    int lines;  // records, -1 when not fixed here
  } files[] = {
      {"SplineVisualizationOriginal.csv", "p\tbubbleEnthalpy_2DSpline\tdewEnthalpy_2DSpline", -1},
      {"SplineVisualization.csv",
       "data.Knotsp\tbubbleEnthalpy_2DSpline\tdewEnthalpy_2DSpline\tKnotsh[iOuterBubble]\t"
       "Knotsh[data.iBubble]\tKnotsh[data.iDew]\tKnotsh[iOuterDew]",
       c.nStepp},
      {"SplineVisualization2.csv", "checkpoint_p\tcheckpoint_h", f.checkpointCount},
      {"SplineVisualization3.csv",
       "x1_FreeParameterY\tx2_FreeParameterY\tx1_FreeParameterY_x1\tx2_FreeParameterY_x1\t"
       "x1_FreeParameterY_x2\tx2_FreeParameterY_x2\tx1_FreeParameterY_x1x2\t"
       "x2_FreeParameterY_x1x2\tcheckpoint_x1_\tcheckpoint_x2_\tihighp_x1_\tihighp_x2_\t"
       "iOuterhighp_x1_\tiOuterhighp_x2_\tilowp_x1_\tihighp_x2_\tiOuterlowp_x1_\tiOuterlowp_x2_",
       std::max({f.checkpointCount, c.nStepp, static_cast<int>(f.parameterPositions[0].size()),
                 static_cast<int>(f.parameterPositions[1].size()),
                 static_cast<int>(f.parameterPositions[2].size())})},
      {"SplineVisualization_3dcheckpoint.csv", "x1\tx2\tx3", f.checkpointCount},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::vector<std::string> lines = linesOf(folder.path() / file.name);
    // A header and at least one record are required, so the column check below cannot pass on an
    // empty table.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], file.header);
    if (file.lines >= 0) {
      EXPECT_EQ(static_cast<int>(lines.size()) - 1, file.lines);
    }
    // Every record must have as many fields as its header. In SplineVisualization3.csv, whose
    // columns differ in length, the shorter ones therefore have to be filled up with empty fields.
    const size_t columns = fieldsOf(file.header).size();
    for (size_t k = 1; k < lines.size(); ++k) ASSERT_EQ(fieldsOf(lines[k]).size(), columns) << k;
  }

  // The saturation lines are sampled 50 times per pressure cell up to just
  // past the critical pressure, and follow the source's saturation line.
  const std::vector<std::string> original =
      linesOf(folder.path() / "SplineVisualizationOriginal.csv");
  // The header and two records, as the last two lines are read next.
  ASSERT_GE(original.size(), 3u);
  const double pLast = std::stod(fieldsOf(original.back())[0]);
  const double pBefore = std::stod(fieldsOf(original[original.size() - 2])[0]);
  // Sampling stops with the first pressure above the limit: the last record lies beyond it and the
  // one before does not.
  EXPECT_GT(pLast, model.pc + 50000.0);
  EXPECT_LE(pBefore, model.pc + 50000.0);
  const std::vector<std::string> low = fieldsOf(original[1]);
  EXPECT_EQ(low[0], g(c.Knotsp[0]));
  // The file holds only six digits and the spline only approximates the source, so the bubble
  // enthalpy is compared with a tolerance.
  EXPECT_NEAR(std::stod(low[1]),
              Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(c.Knotsp[0], nullptr,
                                                                          s.source),
              200.0);

  // Knot rows: the gap limits as enthalpy knots.
  const std::vector<std::string> knots =
      fieldsOf(linesOf(folder.path() / "SplineVisualization.csv")[4]);
  EXPECT_EQ(knots[0], g(c.Knotsp[3]));
  EXPECT_EQ(knots[3], g(c.Knotsh[model.iOuterBubble[3]]));
  EXPECT_EQ(knots[6], g(c.Knotsh[model.iOuterDew[3]]));

  // Parameter families, measurements and the per-column index pairs side by
  // side; a column whose index is absent leaves its pair empty.
  const std::vector<std::string> table = linesOf(folder.path() / "SplineVisualization3.csv");
  const std::vector<std::string> first = fieldsOf(table[1]);
  // Each family owns two neighbouring columns, first and second coordinate: family 2 uses fields 4
  // and 5. A family without parameters leaves both empty.
  for (int family = 0; family < 4; ++family) {
    SCOPED_TRACE(family);
    const auto& positions = f.parameterPositions[family];
    if (positions.empty()) {
      EXPECT_EQ(first[2 * family], "");
    } else {
      EXPECT_EQ(first[2 * family], g(positions[0].first));
      EXPECT_EQ(first[2 * family + 1], g(positions[0].second));
    }
  }
  // The check point arrays count from 1, so the first record shows element 1 and element 0 is not
  // used.
  EXPECT_EQ(first[8], g(f.checkpointP[1]));
  EXPECT_EQ(first[9], g(f.checkpointH[1]));
  for (int col = 0; col < 3; ++col) {
    SCOPED_TRACE(col);
    const std::vector<std::string> row = fieldsOf(table[col + 1]);
    // A negative index marks a column that has no such knot. Otherwise the pair is the pressure
    // knot at that index and the enthalpy knot of the column itself.
    const int index = model.ihighp[col];
    EXPECT_EQ(row[10], index >= 0 ? g(c.Knotsp[index]) : "");
    EXPECT_EQ(row[11], index >= 0 ? g(c.Knotsh[col]) : "");
  }
  const std::vector<std::string> past = fieldsOf(table[c.nSteph + 1]);
  for (int q = 10; q < 18; ++q) EXPECT_EQ(past[q], "") << q;

  const std::vector<std::string> values =
      fieldsOf(linesOf(folder.path() / "SplineVisualization_3dcheckpoint.csv")[1]);
  EXPECT_EQ(values[2], g(f.checkpointValue[1]));
}

TEST(FitDiagnostics, TheResidualFilesHoldTheLastEvaluation) {
  TempFolder folder;
  FitSetup s;
  s.prepare();
  s.run();
  const Korvella::SplineFitWorkArea& f = s.model->fit;
  const int n = f.checkpointCount;
  ASSERT_GT(n, 0);
  // One element more than there are check points, because the arrays count from 1.
  std::vector<double> first(n + 1, 1.0), last(n + 1);
  // Each point misses its target by a different amount, 0.001 for the first and 0.002 for the
  // second, so a shifted or swapped row shows up in the residuals.
  for (int i = 1; i <= n; ++i) last[i] = f.checkpointTarget[i] + 1e-3 * i;
  {
    WorkingFolder here(folder.path());
    s.model->fitWriteDebugResiduum(first.data(), s.host);
    // The second call has to replace both files. Appended records would break the line counts
    // below, and kept ones the values.
    s.model->fitWriteDebugResiduum(last.data(), s.host);
  }
  EXPECT_EQ(filesIn(folder.path()),
            (std::set<std::string>{"SplineVisualization_3dfit.csv",
                                   "SplineVisualization_3dresidual.csv"}));
  const std::vector<std::string> fit = linesOf(folder.path() / "SplineVisualization_3dfit.csv");
  const std::vector<std::string> residual =
      linesOf(folder.path() / "SplineVisualization_3dresidual.csv");
  ASSERT_EQ(static_cast<int>(fit.size()), n + 1);
  ASSERT_EQ(static_cast<int>(residual.size()), n + 1);
  EXPECT_EQ(fit[0], "x1\tx2\tx3");
  EXPECT_EQ(residual[0], "x1\tx2\tx3");
  for (int i : {1, n / 2, n}) {
    SCOPED_TRACE(i);
    const double sigma = f.checkpointSigma[i];
    // The fit file holds the model value divided by sigma, and the residual file holds target
    // minus model value, also divided by sigma. A model value above its target therefore gives a
    // negative residual.
    EXPECT_EQ(fit[i], g(f.checkpointP[i]) + "\t" + g(f.checkpointH[i]) + "\t" + g(last[i] / sigma));
    EXPECT_EQ(residual[i], g(f.checkpointP[i]) + "\t" + g(f.checkpointH[i]) + "\t" +
                               g((f.checkpointTarget[i] - last[i]) / sigma));
  }
}

TEST(FitDiagnostics, AFileThatCannotBeWrittenIsReportedAndTheOthersStillAppear) {
  TempFolder folder;
  // A folder already holding the file's name makes the write fail whatever rights the test runs
  // with, which a read-only file would not do for root.
  fs::create_directory(folder.path() / "SplineVisualization2.csv");
  FitSetup s;
  s.prepare();
  s.run();
  {
    WorkingFolder here(folder.path());
    s.model->fitWriteDebugTables(s.host);
  }
  const std::vector<std::string> texts = s.host.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Warning"), std::string::npos);
  EXPECT_NE(texts[0].find("\"SplineVisualization2.csv\" could not be written"), std::string::npos);
  // The failed write must leave what stood in its way untouched.
  EXPECT_TRUE(fs::is_directory(folder.path() / "SplineVisualization2.csv"));
  // Four written files and the folder that blocks the fifth.
  EXPECT_EQ(filesIn(folder.path()).size(), 5u) << "no temporary file is left";
  EXPECT_EQ(linesOf(folder.path() / "SplineVisualization3.csv").size() > 1, true);
}

// A table model that keeps what its last residual evaluation saw.
class RecordingModel : private ParsedName, public Korvella::SplineInterpolationModel {
 public:
  // ParsedName comes first in the list of bases and so is built first; the information handed to
  // the table model has to exist by then.
  RecordingModel(const std::string& name, CallbackFunctions* context)
      : ParsedName(name.c_str(), context), SplineInterpolationModel(information, context) {}
  // The base class runs first because it fills ymod, which is then copied together with the check
  // points; each call replaces the previous record. A fit run by the base constructor does not get
  // here, since virtual calls reach this class only once the base is complete.
  void myResidualFunction(double* p, double* h, int n, double* a, int* ia, int* kind,
                          double** ymod, double*** dyda, int ma, int threshold) override {
    SplineInterpolationModel::myResidualFunction(p, h, n, a, ia, kind, ymod, dyda, ma, threshold);
    ++evaluations;
    last.clear();
    for (int i = 1; i <= n; ++i)
      last.push_back({fit.checkpointP[i], fit.checkpointH[i], (*ymod)[i], fit.checkpointSigma[i],
                      fit.checkpointTarget[i], fit.checkpointKind[i]});
  }
  std::vector<Measurement> last;  // the model value in `value`
  int evaluations = 0;
};

TEST(FitDiagnostics, ARefitWritesTheFilesItsOptionsAskForAndTheResidualsOfItsLastEvaluation) {
  // The closing parenthesis is left off so that each use below can add its own options before it.
  const std::string table = std::string(kFitTable) + ", OPTIMIZE_T, ITERMAX1=1, ITERMAX2=2";
  {
    TempFolder folder;
    WorkingFolder here(folder.path());
    RecordingContext host;
    auto model = splineModel(table + ")", host);
    ASSERT_TRUE(model->hasTable());
    // Without the output keys the same refit must leave the folder empty.
    EXPECT_TRUE(filesIn(folder.path()).empty());
  }
  TempFolder folder;
  WorkingFolder here(folder.path());
  RecordingContext host;
  RecordingModel model(table + ", OUTPUTDEBUGTABLES, OUTPUTDEBUGRESIDUUM)", host);
  ASSERT_TRUE(model.hasTable());
  // These files come from the refit during construction, before the recording starts.
  EXPECT_EQ(filesIn(folder.path()),
            (std::set<std::string>{"SplineVisualizationOriginal.csv", "SplineVisualization.csv",
                                   "SplineVisualization2.csv", "SplineVisualization3.csv",
                                   "SplineVisualization_3dcheckpoint.csv",
                                   "SplineVisualization_3dfit.csv",
                                   "SplineVisualization_3dresidual.csv"}));
  // Once constructed, a refit reaches the recording evaluation.
  model.OptimizeSplines(host);
  // The pointer is cleared after the release so that the model does not go on holding a destroyed
  // medium.
  Korvella_VLEFluid_destroyExternalObject(model.sourceMedium);
  model.sourceMedium = nullptr;
  // With a single evaluation the first and the last would be the same, and the comparison below
  // could not tell which of them was written.
  ASSERT_GT(model.evaluations, 1);
  EXPECT_FALSE(model.fit.aborted);
  const std::vector<std::string> fit = linesOf(folder.path() / "SplineVisualization_3dfit.csv");
  const std::vector<std::string> residual =
      linesOf(folder.path() / "SplineVisualization_3dresidual.csv");
  // The refit has replaced the files from construction. One line per recorded check point plus the
  // header also keeps the indexing below within range.
  ASSERT_EQ(fit.size(), model.last.size() + 1);
  ASSERT_EQ(residual.size(), model.last.size() + 1);
  for (size_t i = 0; i < model.last.size(); ++i) {
    const Measurement& q = model.last[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(fit[i + 1], g(q.p) + "\t" + g(q.h) + "\t" + g(q.value / q.sigma));
    EXPECT_EQ(residual[i + 1],
              g(q.p) + "\t" + g(q.h) + "\t" + g((q.target - q.value) / q.sigma));
  }
  Korvella_freeAllMemory();
}

}  // namespace
}  // namespace korvella::test
