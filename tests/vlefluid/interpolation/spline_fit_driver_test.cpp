// The least-squares refit of a spline table: its stages and stop rules, the
// parameters a table keeps when the last trial step is rejected or a
// parameter turns non-finite, a refit that only re-tabulates, and the
// transform limit that stays on for other threads while a fit runs.
//
// The stage cases place free parameters and check points into the work area
// directly: nodes of a small R134a table are moved off the surface the table
// itself defines, and the fit must bring them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "korvella/korvella.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/preconditioning.h"
#include "support/recording_context.h"
#include "support/synthetic_spline_table.h"
#include "support/temp_folder.h"
#include "table_model.h"
#include "table_model_fixture.h"

namespace korvella::test {
namespace {

using Korvella::SplineInterpolationModel;

constexpr const char* kGrid =
    "P=[1e5, 6e6, 10], H=[1e5, 5e5, 16], NSTEPSAT=50, MEDIUMNAME=R134a, NOTRANSPORTPROPERTIES";

// A spline model of R134a built outside the registry whose model function can
// be disturbed: from the second evaluation on, every trial step can be made
// worse than the start, or a parameter made non-finite.
class DisturbedModel : private ParsedName, public SplineInterpolationModel {
 public:
  enum Disturbance { none, rejectEveryStep, nanParameter };
  DisturbedModel(const std::string& name, CallbackFunctions* context)
      : ParsedName(name.c_str(), context), SplineInterpolationModel(information, context) {}
  void myResidualFunction(double* p, double* h, int n, double* a, int* ia, int* kind,
                          double** ymod, double*** dyda, int ma, int threshold) override {
    ++calls;
    if (disturbance == nanParameter && calls > 1) a[1] = std::nan("");
    SplineInterpolationModel::myResidualFunction(p, h, n, a, ia, kind, ymod, dyda, ma, threshold);
    if (disturbance == rejectEveryStep && calls > 1)
      for (int i = 1; i <= n; ++i) (*ymod)[i] += 1.0;
  }
  Disturbance disturbance = none;
  int calls = 0;
};

// The node tables of one fit: the T nodes and derivative tables as the
// driver gives them, the surface they rebuild to as the reference, nodes and
// slopes moved off it, and check points around them.
class PlacedFit {
 public:
  struct Cell {
    int i, j;
  };
  // Kind-1 node parameters (one-phase nodes away from the gap), one
  // p-derivative on the top row (kind 2) and one h-derivative on the first
  // column (kind 3).
  static constexpr Cell kNodes[4] = {{2, 1}, {3, 1}, {2, 14}, {3, 14}};
  static constexpr Cell kDp = {9, 5}, kDh = {4, 0}, kOutput = {9, 8};

  explicit PlacedFit(SplineInterpolationModel& m) : model(m), c(m.config) {
    dp = NR_NewMatrix2D(c.nStepp, c.nSteph);
    dh = NR_NewMatrix2D(c.nStepp, c.nSteph);
    dpdh = NR_NewMatrix2D(c.nStepp, c.nSteph);
    values = NR_NewMatrix2D(c.nStepp, c.nSteph);
    NR_getRelevantData(c.Knotsp, c.Knotsh, c.TCMatrix, c.nStepp, c.nSteph, values, dp, dh, dpdh);
  }
  ~PlacedFit() {
    for (double*** t : {&dp, &dh, &dpdh, &values}) NR_FreeMatrix2D(t);
  }

  // Starts the fit and fills the work area; sigma is every check point's.
  void place(double sigma) {
    model.fitBegin(model.TNodes, dp, dh, dpdh, c.TCMatrix,
                   Korvella_VLEFluidObjectFunctions_temperature_phxi, PPP_temperature);
    Korvella::SplineFitWorkArea& f = model.fit;
    model.fitRebuildCoefficients();
    auto addPoint = [&](double p, double h) {
      const int k = ++f.checkpointCount;
      f.checkpointP[k] = p;
      f.checkpointH[k] = h;
      f.checkpointValue[k] = model.Value(p, h, 0, PPP_temperature);
      f.checkpointTarget[k] = f.normalize ? 1.0 : f.checkpointValue[k];
      f.checkpointSigma[k] = sigma;
      f.checkpointKind[k] = 4;
    };
    auto pointsAround = [&](Cell n) {
      for (int i = std::max(n.i - 1, 0); i <= std::min(n.i, c.nStepp - 2); ++i)
        for (int j = std::max(n.j - 1, 0); j <= std::min(n.j, c.nSteph - 2); ++j)
          for (double u : {0.25, 0.5, 0.75})
            for (double v : {0.25, 0.5, 0.75})
              addPoint(c.Knotsp[i] + u * (c.Knotsp[i + 1] - c.Knotsp[i]),
                       c.Knotsh[j] + v * (c.Knotsh[j + 1] - c.Knotsh[j]));
    };
    auto addParameter = [&](double* cell, int kind) {
      const int j = ++f.freeParameterCount;
      f.freeParameters[j] = cell;
      f.freeParameterKind[j] = kind;
    };
    for (Cell n : kNodes) {
      pointsAround(n);
      reference.push_back(model.TNodes[n.i][n.j]);
      addParameter(&model.TNodes[n.i][n.j], 1);
      model.TNodes[n.i][n.j] += 0.5;
    }
    pointsAround(kDp);
    pointsAround(kDh);
    // The end slopes enter only the cells at the table border, so the check
    // points there are what makes them visible.
    for (int j = 0; j < c.nSteph - 1; ++j) addPoint(0.5 * (c.Knotsp[8] + c.Knotsp[9]), c.Knotsh[j]);
    addParameter(&dp[kDp.i][kDp.j], 2);
    addParameter(&dh[kDh.i][kDh.j], 3);
    // A mixed derivative inside a row segment, which the splines recompute
    // from the other cells: varying it would change nothing.
    addParameter(&dpdh[kOutput.i][kOutput.j], 4);
    dpStart = dp[kDp.i][kDp.j] *= 1.5;
    dhStart = dh[kDh.i][kDh.j] *= 1.5;
    for (int k = 1; k <= f.checkpointCount; ++k) sigmaStart.push_back(f.checkpointSigma[k]);
    model.fitRebuildCoefficients();
  }

  // Largest distance of the moved nodes from the reference surface.
  double nodeError() const {
    double e = 0.0;
    for (size_t k = 0; k < std::size(kNodes); ++k)
      e = std::max(e, std::fabs(model.TNodes[kNodes[k].i][kNodes[k].j] - reference[k]));
    return e;
  }

  // Chi-square of the table as it stands.
  double tableChiSquare() {
    const Korvella::SplineFitWorkArea& f = model.fit;
    double chi2 = 0.0;
    for (int k = 1; k <= f.checkpointCount; ++k) {
      const double V = model.fitModelValue(k) / f.checkpointScale(k);
      const double r = (f.checkpointTarget[k] - V) / f.checkpointSigma[k];
      chi2 += r * r;
    }
    return chi2;
  }

  SplineInterpolationModel& model;
  const SplineInterpolConfigStructure& c;
  double** dp;
  double** dh;
  double** dpdh;
  double** values;
  std::vector<double> reference, sigmaStart;
  double dpStart = 0.0, dhStart = 0.0;
};

std::string r134aTable(const std::string& options) {
  return std::string("INTERPOLATION.CREATESPLINE(") + kGrid + (options.empty() ? "" : ", ") +
         options + ")";
}

TEST(SplineFitStages, StagesThresholdsAndStopRules) {
  const struct {
    const char* what;
    const char* options;
    int stages;
    std::vector<int> iterations;  // empty: not checked beyond the limits
    bool nodesBack;               // the moved nodes return to the surface
    bool slopesFitted;            // the slope parameters leave their start values
    bool slopesNatural;           // ... or are held at the natural-end marker
    bool sigmaReset;
  } cases[] = {
      {"STARTITER above ENDITER: the setup only", "STARTITER=3, ENDITER=2", 0, {}, false, false,
       false, false},
      {"the default single stage fits every parameter", "", 1, {}, true, true, false, false},
      {"relative residuals", "NORMALIZE", 1, {}, true, true, false, false},
      {"a first stage alone varies node values only", "STARTITER=1, ENDITER=1", 1, {}, false,
       false, false, false},
      {"... and holds the others natural with normal splines",
       "STARTITER=1, ENDITER=1, USENORMALSPLINES", 1, {}, false, false, true, false},
      {"three stages: node values throughout, sigmas reset before the third",
       "STARTITER=1, ENDITER=3", 3, {}, false, false, false, true},
      {"iteration limits end stages that have not converged",
       "STARTITER=1, ENDITER=2, ITERMIN=100, ITERMAX1=3, ITERMAX2=4", 2, {3, 4}, false, true,
       false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingContext host;
    auto model = splineModel(r134aTable(k.options), host);
    ASSERT_TRUE(model->hasTable());
    PlacedFit placed(*model);
    placed.place(1e-3);
    const double before = placed.tableChiSquare();
    model->fitRunPrepared(host);
    const Korvella::SplineFitWorkArea& f = model->fit;
    EXPECT_EQ(f.stagesRun, k.stages);
    if (!k.iterations.empty()) {
      EXPECT_EQ(f.stageIterations, k.iterations);
    }
    for (int n : f.stageIterations) EXPECT_LE(n, 28);
    const double after = placed.tableChiSquare();
    if (k.stages == 0) {
      // Nothing iterated: the moved nodes stay where the setup left them.
      EXPECT_NEAR(placed.nodeError(), 0.5, 1e-12);
    } else {
      EXPECT_LE(f.lastChiSquare, f.firstChiSquare);
      EXPECT_NEAR(after, f.lastChiSquare, 1e-9 * std::max(after, 1e-12));
    }
    if (k.nodesBack) {
      EXPECT_LT(placed.nodeError(), 1e-4);
      EXPECT_LT(after, 1e-6 * before);
    }
    const double dpEnd = placed.dp[PlacedFit::kDp.i][PlacedFit::kDp.j];
    const double dhEnd = placed.dh[PlacedFit::kDh.i][PlacedFit::kDh.j];
    if (k.slopesNatural) {
      // The coefficients were built with natural ends there.
      placed.dp[PlacedFit::kDp.i][PlacedFit::kDp.j] = 1e30;
      placed.dh[PlacedFit::kDh.i][PlacedFit::kDh.j] = 1e30;
      model->fitRebuildCoefficients();
      EXPECT_NEAR(placed.tableChiSquare(), after, 1e-12 * after);
      EXPECT_NE(dpEnd, placed.dpStart);
    } else if (k.slopesFitted) {
      EXPECT_NE(dpEnd, placed.dpStart);
      EXPECT_NE(dhEnd, placed.dhStart);
    } else {
      // The column splines write the end slopes back through their own
      // solve, which can move them by a unit in the last place.
      EXPECT_NEAR(dpEnd, placed.dpStart, 1e-14 * std::fabs(placed.dpStart));
      EXPECT_NEAR(dhEnd, placed.dhStart, 1e-14 * std::fabs(placed.dhStart));
    }
    EXPECT_FALSE(f.aborted);
    for (int j = 1; j <= f.freeParameterCount; ++j)
      EXPECT_EQ(f.parameterHeld[j] != 0, k.stages > 0 && j == f.freeParameterCount) << j;
    for (int i = 1; i <= f.checkpointCount; ++i) {
      EXPECT_EQ(f.checkpointKind[i], 1);
      if (k.sigmaReset) {
        EXPECT_GE(f.checkpointSigma[i], std::fabs(f.checkpointValue[i]));
      } else {
        EXPECT_EQ(f.checkpointSigma[i], placed.sigmaStart[i - 1]);
      }
    }
    model->fitEnd();
    EXPECT_TRUE(propertyPreconditioningLimited());
    EXPECT_TRUE(f.checkpointP.empty());
  }
  Korvella_freeAllMemory();
}

// The cells end at the parameters the least squares accepted: when every
// trial step is rejected those are the start values, not the last trial.
TEST(SplineFitStages, TheTableKeepsTheAcceptedParameters) {
  RecordingContext host;
  for (auto disturbance : {DisturbedModel::rejectEveryStep, DisturbedModel::nanParameter}) {
    DisturbedModel model(r134aTable("ITERMAX2=3"), host);
    ASSERT_TRUE(model.hasTable());
    PlacedFit placed(model);
    placed.place(1e-3);
    std::vector<double> start;
    for (int j = 1; j <= model.fit.freeParameterCount; ++j)
      start.push_back(*model.fit.freeParameters[j]);
    model.disturbance = disturbance;
    host.take();
    model.fitRunPrepared(host);
    const bool nan = disturbance == DisturbedModel::nanParameter;
    SCOPED_TRACE(nan ? "non-finite parameter" : "every step rejected");
    EXPECT_EQ(model.fit.aborted, nan);
    EXPECT_EQ(textsContain(host.take(), "One parameter is equal to infinity. Aborting calculation."),
              nan);
    // A non-finite parameter ends the fit at its first trial step.
    EXPECT_EQ(model.calls, nan ? 2 : 4);
    for (int j = 1; j <= model.fit.freeParameterCount; ++j)
      EXPECT_EQ(*model.fit.freeParameters[j], start[j - 1]) << j;
    EXPECT_NEAR(placed.tableChiSquare(), model.fit.firstChiSquare,
                1e-12 * model.fit.firstChiSquare);
    model.fitEnd();
  }
  Korvella_freeAllMemory();
}

// A REBUILD_ key alone re-tabulates the file's tables from the source and
// fits nothing; an OPTIMIZE_ key refits them.
TEST(SplineFitDriver, ALoadedTableIsRefitOnlyWithAnOptimizeKey) {
  TempFolder folder;
  DataFolder data(folder);
  RecordingContext host;
  Korvella_set_debug_level(KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE |
                           KORVELLA_LOG_MESSAGE);
  auto made = splineModel(r134aTable("FILENAME=fit.dat"), host);
  ASSERT_TRUE(made->hasTable());
  host.take();
  auto rebuilt = splineModel(
      "INTERPOLATION.LOADSPLINE(FILENAME=fit.dat, MEDIUMNAME=R134a, NOTRANSPORTPROPERTIES, "
      "REBUILD_T)",
      host);
  ASSERT_TRUE(rebuilt->hasTable());
  const std::vector<std::string> texts = host.take();
  EXPECT_FALSE(textsContain(texts, "Starting optimization"));
  EXPECT_FALSE(textsContain(texts, "The fitting problem has"));
  EXPECT_EQ(rebuilt->fit.stagesRun, 0);
  for (double p : {2e5, 1e6, 5e6})
    for (double h : {1.5e5, 4.4e5})
      EXPECT_NEAR(rebuilt->Value(p, h, 0, PPP_temperature), made->Value(p, h, 0, PPP_temperature),
                  1e-9);
  EXPECT_TRUE(propertyPreconditioningLimited());
  // With an OPTIMIZE_ key the loaded table is refit after its re-tabulation.
  auto refit = splineModel(
      "INTERPOLATION.LOADSPLINE(FILENAME=fit.dat, MEDIUMNAME=R134a, NOTRANSPORTPROPERTIES, "
      "OPTIMIZE_T, ITERMAX2=2)",
      host);
  ASSERT_TRUE(refit->hasTable());
  EXPECT_TRUE(textsContain(host.take(), "Starting optimization of T Tables"));
  EXPECT_EQ(refit->fit.stagesRun, 1);
  EXPECT_LE(refit->fit.lastChiSquare, refit->fit.firstChiSquare);
  Korvella_freeAllMemory();
}

// Deviation of the table's temperature from the source at the fit's check
// points (the measured values are the source's temperatures there).
struct Deviation {
  double rms = 0.0, max = 0.0;
};

Deviation deviationAtCheckPoints(SplineInterpolationModel& model) {
  const Korvella::SplineFitWorkArea& f = model.fit;
  Deviation d;
  int n = 0;
  for (int k = 1; k <= f.checkpointCount; ++k) {
    if (f.checkpointKind[k] >= 1000) continue;
    const double e =
        model.Value(f.checkpointP[k], f.checkpointH[k], 0, PPP_temperature) - f.checkpointValue[k];
    d.rms += e * e;
    d.max = std::max(d.max, std::fabs(e));
    ++n;
  }
  d.rms = n ? std::sqrt(d.rms / n) : 0.0;
  return d;
}

// A small R134a table refit by its OPTIMIZE_T key: chi-square does not rise,
// the deviation from the equation of state at the check points is reported,
// and the saved table reloads to the fitted values.
TEST(SplineFitDriver, AnR134aTableRefitAgainstItsSource) {
  TempFolder folder;
  DataFolder data(folder);
  RecordingContext host;
  const std::string options = "ITERMAX1=3, ITERMAX2=12";
  const auto started = std::chrono::steady_clock::now();
  auto fitted = splineModel(r134aTable("OPTIMIZE_T, " + options + ", FILENAME=fitted.dat"), host);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(fitted->hasTable());
  const Korvella::SplineFitWorkArea& f = fitted->fit;
  EXPECT_EQ(f.stagesRun, 1);
  EXPECT_GT(f.freeParameterCount, 0);
  EXPECT_LE(f.lastChiSquare, f.firstChiSquare);
  EXPECT_TRUE(propertyPreconditioningLimited());

  // The same fit once more on the table without it, step by step, so that
  // the check points can be read while they exist.
  auto model = splineModel(r134aTable(options), host);
  ASSERT_TRUE(model->hasTable());
  model->sourceMedium = Korvella_VLEFluid_createExternalObject("R134a", 21, nullptr, 1, "source");
  ASSERT_NE(model->sourceMedium, nullptr);
  // Sampled as the builder samples its own source, as the first fit was.
  VLEFluidMixtureCache_sampleUnstableStates(model->sourceMedium);
  PlacedFit tables(*model);
  model->fitBegin(model->TNodes, tables.dp, tables.dh, tables.dpdh, model->config.TCMatrix,
                  Korvella_VLEFluidObjectFunctions_temperature_phxi, PPP_temperature);
  model->fitSetupParametersAndCheckPoints(host);
  const Deviation before = deviationAtCheckPoints(*model);
  const auto fitStarted = std::chrono::steady_clock::now();
  model->fitRunPrepared(host);
  const double fitSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - fitStarted).count();
  const Deviation after = deviationAtCheckPoints(*model);
  EXPECT_LE(model->fit.lastChiSquare, model->fit.firstChiSquare);
  EXPECT_LT(after.rms, before.rms);
  EXPECT_LT(after.max, before.max);
  EXPECT_NEAR(model->fit.lastChiSquare, f.lastChiSquare, 1e-9 * f.lastChiSquare);
  std::printf(
      "R134a 10x16 OPTIMIZE_T: %d parameters, %d check points, chi-square %.6g -> %.6g, "
      "T deviation at the check points rms %.4g K -> %.4g K, max %.4g K -> %.4g K, "
      "stages %.3f s, construction with fit %.2f s\n",
      model->fit.freeParameterCount, model->fit.checkpointCount, model->fit.firstChiSquare,
      model->fit.lastChiSquare, before.rms, after.rms, before.max, after.max, fitSeconds, seconds);
  model->fitEnd();
  Korvella_VLEFluid_destroyExternalObject(model->sourceMedium);
  model->sourceMedium = nullptr;

  auto loaded = splineModel("INTERPOLATION.LOADSPLINE(FILENAME=fitted.dat)", host);
  ASSERT_TRUE(loaded->hasTable());
  const SplineInterpolConfigStructure& c = fitted->config;
  // Cells clear of the two-phase gap, which a file does not keep.
  for (int i = 0; i + 1 < c.nStepp; ++i)
    for (int j = 0; j + 1 < c.nSteph; ++j) {
      if (j >= std::min(c.iBubble[i], c.iBubble[i + 1]) && j < std::max(c.iDew[i], c.iDew[i + 1]))
        continue;
      const double p = 0.5 * (c.Knotsp[i] + c.Knotsp[i + 1]);
      const double h = 0.5 * (c.Knotsh[j] + c.Knotsh[j + 1]);
      const double T = fitted->Value(p, h, 0, PPP_temperature);
      EXPECT_NEAR(loaded->Value(p, h, 0, PPP_temperature), T, 1e-9 * std::fabs(T)) << p << " " << h;
    }
  Korvella_freeAllMemory();
}

// Every table kind refits without raising its chi-square, whatever its
// transform (reciprocals, the offset reciprocal of beta, entropy's steps).
TEST(SplineFitDriver, EveryTableKindRefits) {
  RecordingContext host;
  const std::string keys =
      "OPTIMIZE_T, OPTIMIZE_D, OPTIMIZE_S, OPTIMIZE_CP, OPTIMIZE_BETA, OPTIMIZE_KAPPA, "
      "OPTIMIZE_ETA, OPTIMIZE_LAMBDA, OPTIMIZE_W, ITERMAX2=3";
  std::string grid = kGrid;
  grid = grid.substr(0, grid.find(", NOTRANSPORTPROPERTIES"));
  auto model = splineModel("INTERPOLATION.CREATESPLINE(" + grid + ", " + keys + ")", host);
  ASSERT_TRUE(model->hasTable());
  EXPECT_FALSE(textsContain(host.take(), "Aborting calculation"));
  EXPECT_FALSE(model->fit.aborted);
  EXPECT_EQ(model->fit.stagesRun, 1);
  EXPECT_LE(model->fit.lastChiSquare, model->fit.firstChiSquare);
  Korvella_freeAllMemory();
}

// An s(p,h) table refits only its entropy surface, whatever other tables
// the keys name.
TEST(SplineFitDriver, AnEntropyTableFitsItsEntropyOnly) {
  RecordingContext host;
  Korvella_set_debug_level(KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE |
                           KORVELLA_LOG_MESSAGE);
  auto model = splineModel(r134aTable("SPH, OPTIMIZE_T, OPTIMIZE_D, OPTIMIZE_S, ITERMAX2=2"), host);
  ASSERT_TRUE(model->hasTable());
  const std::vector<std::string> texts = host.take();
  auto count = [&](const std::string& part) {
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::string& t) { return t.find(part) != std::string::npos; });
  };
  EXPECT_EQ(count("Starting optimization of s Tables"), 2);
  EXPECT_EQ(count("Starting optimization of T Tables"), 0);
  EXPECT_EQ(count("Starting optimization of d Tables"), 0);
  EXPECT_EQ(count("The fitting problem has"), 1);
  Korvella_freeAllMemory();
}

// A table whose stored 1/cp is negative: its inverse transform is capped
// while the limit is on.
class NegativeCpGas : public SyntheticFluid {
 public:
  SyntheticState at(double p, double h) const override {
    SyntheticState s = CovolumeGas().at(p, h);
    s.cp = -1000.0;
    return s;
  }
};

TEST(SplineFitDriver, OtherThreadsKeepTheTransformLimitDuringAFit) {
  RecordingContext host;
  auto model = splineModel(r134aTable(""), host);
  ASSERT_TRUE(model->hasTable());
  SyntheticTable table{NegativeCpGas(), SyntheticGrid()};
  const double p = 0.5 * (table.Knotsp[5] + table.Knotsp[6]);
  const double h = 0.5 * (table.Knotsh[10] + table.Knotsh[11]);
  auto cpOf = [&](SplineInterpolationCache* cache) {
    VLEFluid_SplineInterpolation_compute1PProperties_phxi(&table.record, p, h, nullptr, cache);
    return cache->state.cp;
  };
  SplineInterpolationCache* here = table.newCache();
  SplineInterpolationCache* there = table.newCache();
  PlacedFit placed(*model);
  placed.place(1e-3);  // the fit has begun on this thread
  EXPECT_NEAR(cpOf(here), -1000.0, 1e-6);
  double cpThere = 0.0;
  bool limitThere = false;
  std::thread other([&] {
    limitThere = propertyPreconditioningLimited();
    cpThere = cpOf(there);
  });
  other.join();
  EXPECT_TRUE(limitThere);
  EXPECT_EQ(cpThere, 1e20);
  model->fitEnd();
  EXPECT_EQ(cpOf(here), 1e20);
  Korvella_freeAllMemory();
}

}  // namespace
}  // namespace korvella::test
