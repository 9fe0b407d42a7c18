// Spline tables sampled from a source medium: the range checks before
// anything is sampled, and R134a end to end against its own equation of
// state (the source, which is checked against published data elsewhere).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "faulty_source.h"
#include "korvella/korvella.h"
#include "support/recording_context.h"
#include "support/temp_folder.h"
#include "table_model_fixture.h"
#include "table_model.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace korvella::test {
namespace {

using Korvella::SplineInterpolationModel;

TEST(SplineTabulation, RequestsTheSourceCannotServeAreRefused) {
  const struct {
    const char* what;
    std::string parameters;
    const char* message;
    bool countsZeroed;
  } cases[] = {
      {"critical enthalpy within three cells of the top",
       "P=[1e5, 6e6, 20], H=[1.3e5, 3.9e5, 80], NSTEPSAT=50, MEDIUMNAME=R134a",
       "don't enclose the critical point", true},
      {"lowest enthalpy too close to the bubble line",
       "P=[1e5, 6e6, 20], H=[1.6e5, 4.6e5, 80], NSTEPSAT=50, MEDIUMNAME=R134a",
       "too close to the two phase region at the lowest pressure (h_bubble=", true},
      {"highest enthalpy too close to the dew line",
       "P=[1e4, 3e7, 20], H=[5e4, 2.59e6, 40], NSTEPSAT=50, MEDIUMNAME=Water",
       "too close to the two phase region at the lowest pressure (h_dew=", true},
      {"pressure range below the triple point",
       "P=[10, 300, 10], H=[4e4, 4.6e5, 20], NSTEPSAT=50, MEDIUMNAME=R134a",
       "pressure range from", false},
      {"critical pressure in the first cell",
       "P=[4e6, 6e6, 10], H=[1.3e5, 4.6e5, 20], NSTEPSAT=50, MEDIUMNAME=R134a",
       "first pressure cell", false},
      {"composition of 20 values",
       "P=[1e5, 6e6, 20], H=[1.3e5, 4.6e5, 40], NSTEPSAT=50, MEDIUMNAME=R134a, "
       "XI=[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
       "at most 19", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingContext host;
    auto model = splineModel("INTERPOLATION.CREATESPLINE(" + k.parameters + ")", host);
    const std::vector<std::string> texts = host.take();
    EXPECT_TRUE(textsContain(texts, k.message)) << (texts.empty() ? "" : texts[0]);
    EXPECT_FALSE(model->hasTable());
    EXPECT_EQ(model->ConstructProperties(1, 1, host, true), nullptr);
    EXPECT_EQ(model->sourceMedium, nullptr);
    if (k.countsZeroed) {
      EXPECT_EQ(model->config.nStepp, 0);
      EXPECT_EQ(model->config.nSteph, 0);
      EXPECT_EQ(model->config.nStepSat, 0);
    }
  }
  Korvella_freeAllMemory();
}

TEST(SplineTabulation, ALowestPressureBelowTheTriplePointStartsTheTableThere) {
  RecordingContext host;
  void* r134a = Korvella_VLEFluid_createExternalObject("R134a", 0, nullptr, 1, "source");
  ASSERT_NE(r134a, nullptr);
  const double pTriple = Korvella_VLEFluid_Cached_triplePressure_n(0, r134a);
  Korvella_VLEFluid_destroyExternalObject(r134a);
  auto model = splineModel(
      "INTERPOLATION.CREATESPLINE(P=[100, 3e6, 10], H=[3e4, 4.6e5, 40], NSTEPSAT=30, "
      "MEDIUMNAME=R134a, NOTRANSPORTPROPERTIES)",
      host);
  ASSERT_TRUE(model->hasTable());
  const SplineInterpolConfigStructure& c = model->config;
  EXPECT_EQ(c.Knotsp[0], pTriple);
  EXPECT_EQ(c.p_min_actualBounds, pTriple);
  // Without transport properties the source gives none, and the table holds
  // the markers the evaluator treats as absent (the gap filling keeps them).
  for (int i = 0; i < c.nStepp; ++i)
    for (int j = 0; j < c.nSteph; ++j) {
      EXPECT_NEAR(model->etaNodes[i][j], 1e-20, 1e-29);
      EXPECT_NEAR(model->lambdainvNodes[i][j], 1e20, 1e11);
    }
  for (int i = 0; i < c.nStepp; ++i)
    for (int slot : {2, 3, 4, 5}) EXPECT_EQ(model->satReference[7].values[slot][i], 1e30);
  Korvella_freeAllMemory();
}

// The rows of a table from the triple point were sampled a rounding below
// it, and the first row's line directions one pascal below it, where the
// source has no saturation: the first cells (R134a up to 0.51 kPa) answered
// -1 for every state, and the source's refusals and the failed crossings
// (69 messages) went to the host.
TEST(SplineTabulation, ATableFromTheTriplePointAnswersItsFirstCells) {
  RecordingContext host;
  TableObject source("R134a");
  TableObject table(
      "INTERPOLATION.CREATESPLINE(P=[100, 6e6, 40], H=[1e4, 4.6e5, 80], NSTEPSAT=200, "
      "MEDIUMNAME=R134a)",
      host);
  ASSERT_NE(table.get(), nullptr);
  const std::vector<std::string> texts = host.take();
  EXPECT_FALSE(mentions(texts, "no saturation"));
  EXPECT_FALSE(mentions(texts, "bracketed"));
  const double pTriple = Korvella_VLEFluid_Cached_triplePressure_n(0, source.get());
  for (double p : {pTriple, 1.05 * pTriple, 1.3 * pTriple})
    for (double h : {5e4, 4e5}) {
      const double T = Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, source.get());
      EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, table.get()), T,
                  0.1)
          << p << " Pa, " << h << " J/kg";
    }
}

// Where the source fails while a table is sampled, the table is still made:
// each case injects one failure into a source that otherwise serves the
// reference table, and checks what the table made of it.
TEST(SplineTabulation, FailuresOfTheSourceAreAbsorbed) {
  FaultySourceScope scope;
  RecordingContext host;
  FaultyBand band;
  double dc, hc, pc, sc, Tc;
  {
    TableObject source("FAULTY.SOURCE");
    ASSERT_NE(source.get(), nullptr);
    band = placeFaultyBand(source.get());
    Korvella_VLEFluid_criticalDataRecord_xi(nullptr, source.get(), &dc, &hc, &pc, &sc, &Tc);
  }
  FaultySource::bandLow = FaultySource::bandHigh = 0;
  std::string name = faultyTableName("CREATESPLINE", band);
  name.insert(name.find(", MEDIUMNAME"), ", NSTEPSAT=50");
  auto reference = splineModel(name, host);
  std::string said;
  for (const std::string& t : host.take()) said += t;
  ASSERT_TRUE(reference->hasTable()) << name << "\n" << said;
  const SplineInterpolConfigStructure& r = reference->config;
  // The analytic fluid's saturation lines do not meet at its critical
  // point, so the table's critical node lies in the gap: the critical data
  // are the source's record, without caloric values.
  EXPECT_EQ(reference->Tc, Tc);
  EXPECT_EQ(reference->pc, pc);
  EXPECT_EQ(reference->hc, hc);
  EXPECT_EQ(reference->dc, dc);
  EXPECT_EQ(reference->sc, sc);
  for (double v : {reference->cpc, reference->betac, reference->kappac, reference->lambdac,
                   reference->etac})
    EXPECT_EQ(v, -1.0);

  // The crossing the column phase solves first: the lowest cell that has
  // one, bubble crossings (upwards in h) before dew crossings (downwards).
  int first = -1, cell = -1;
  bool bubble = true;
  for (int i = 0; i < r.nStepp - 1 && first < 0; ++i) {
    auto inCell = [&](double p) { return p >= r.Knotsp[i] && p < r.Knotsp[i + 1]; };
    for (int j = 0; j < r.nSteph && first < 0; ++j)
      if (inCell(reference->pBubbleColumn[j])) first = j, cell = i;
    for (int j = r.nSteph - 1; j >= 0 && first < 0; --j)
      if (inCell(reference->pDewColumn[j])) first = j, cell = i, bubble = false;
  }
  ASSERT_GE(first, 0);
  const double firstPressure = (bubble ? reference->pBubbleColumn : reference->pDewColumn)[first];
  EXPECT_GT(firstPressure, r.Knotsp[cell]);

  const struct {
    const char* what;
    std::function<void()> inject;
    std::function<void(const SplineInterpolationModel&)> check;
  } cases[] = {
      {"nodes in a band of enthalpy fail: filled like gap nodes",
       [&] {
         FaultySource::bandLow = band.hv + 0.3 * band.L;
         FaultySource::bandHigh = band.hv + 0.34 * band.L;
       },
       [&](const SplineInterpolationModel& m) {
         // Mended from their rows: against the reference, which sampled them.
         // Above its critical pressure the analytic fluid's T(h) holds a
         // flat step where its phases meet, which no cubic follows.
         int inBand = 0;
         double worst = 0;
         for (int i = 0; i < r._pcIndex; ++i)
           for (int j = 0; j < r.nSteph; ++j) {
             const double h = r.Knotsh[j];
             if (h <= band.hv + 0.3 * band.L || h >= band.hv + 0.34 * band.L) continue;
             ++inBand;
             worst = std::max(worst, std::fabs(m.TNodes[i][j] - reference->TNodes[i][j]));
             EXPECT_LT(relative(m.vNodes[i][j], reference->vNodes[i][j]), 2e-3) << i << " " << j;
           }
         EXPECT_GT(inBand, 0);
         EXPECT_LT(worst, 0.5);
       }},
      // Brent's roots on the bubble line stay on its rising parts, so the
      // column crossing the dew line in that cell is the one to tell.
      {"the bubble enthalpy falls at a dew-line crossing: warned",
       [&] {
         const double a = r.Knotsp[2], b = r.Knotsp[3];
         FaultySource::dipLow = a + 0.05 * (b - a);
         FaultySource::dipHigh = b - 0.05 * (b - a);
         FaultySource::dipPeak =
             FaultySource::dipLow + 0.7 * (FaultySource::dipHigh - FaultySource::dipLow);
         FaultySource::dipDepth = 2.0 * (reference->hBubbleRow[3] - reference->hBubbleRow[2]);
       },
       [&](const SplineInterpolationModel&) {
         const std::vector<std::string> texts = host.take();
         EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
           return t.find("Korvella-Warning(SplineInterpolationModel::tabulateData") !=
                      std::string::npos &&
                  t.find("d_h_liq_d_p_sat of original fluid properties is negative") !=
                      std::string::npos;
         }));
       }},
      // The bubble step of a crossing is one difference step: a line that
      // turns down within it warns even where Brent's root is a rising one.
      {"the bubble enthalpy falls just above a bubble-line crossing: warned",
       [&] {
         const double pLow = r.Knotsp[1], pHigh = r.Knotsp[r._pcIndex];
         double p = -1;
         for (int j = 0; j < r.critical_enthalpy_index && p < 0; ++j)
           if (reference->pBubbleColumn[j] >= pLow && reference->pBubbleColumn[j] < pHigh)
             p = reference->pBubbleColumn[j];
         ASSERT_GT(p, 0);
         FaultySource::dipLow = p + 0.5;
         FaultySource::dipPeak = p + 10.5;
         FaultySource::dipHigh = p + 20.5;
         FaultySource::dipDepth = 100;
       },
       [&](const SplineInterpolationModel&) {
         EXPECT_TRUE(mentions(host.take(),
                              "Korvella-Warning(SplineInterpolationModel, mediumPointerID=0): "
                              "d_h_liq_d_p_sat of original fluid properties is negative"));
       }},
      {"the first crossing's solve fails: the lower bound of its cell",
       [&] {
         FaultySource::armP = r.Knotsp[r.nStepp - 1];
         FaultySource::armH = r.Knotsh[r.nSteph - 1];
         FaultySource::armedFailures = 2;
       },
       [&](const SplineInterpolationModel& m) {
         EXPECT_EQ((bubble ? m.pBubbleColumn : m.pDewColumn)[first], r.Knotsp[cell]);
         EXPECT_TRUE(mentions(host.take(), "Root must be bracketed"));
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    host.take();
    k.inject();
    auto model = splineModel(name, host);
    FaultySource::bandLow = FaultySource::bandHigh = 0;
    FaultySource::dipLow = FaultySource::dipPeak = FaultySource::dipHigh = 0;
    FaultySource::dipDepth = 0;
    FaultySource::armP = FaultySource::armH = 0;
    FaultySource::armedFailures = 0;
    ASSERT_TRUE(model->hasTable());
    EXPECT_EQ(model->sourceMedium, nullptr);
    k.check(*model);
  }
  Korvella_freeAllMemory();
}

struct Deviation {
  double T = 0, d = 0, s = 0, cp = 0, w = 0, eta = 0, lambda = 0;
};

struct State {
  double d, s, T, q, cp, cv, beta, kappa, dp, dh, w, gamma, Pr, lambda, eta, sigma;
};

State stateOf(void* o, double p, double h) {
  State r;
  Korvella_VLEFluid_properties_phxi(p, h, nullptr, o, &r.d, &r.s, &r.T);
  Korvella_VLEFluid_additionalProperties_phxi(p, h, nullptr, o, &r.q, &r.cp, &r.cv, &r.beta,
                                              &r.kappa, &r.dp, &r.dh, nullptr, &r.w, &r.gamma);
  Korvella_VLEFluid_transportProperties_phxi(p, h, nullptr, o, &r.Pr, &r.lambda, &r.eta, &r.sigma);
  return r;
}

// The tolerances a table states: nodes agree with the source to 1e-7, states
// of the accuracy grid and saturated states to the given bounds. The measured
// maxima are printed for the table's statement.
struct Bounds {
  double T, d, s, cp, w, eta, lambda;
  double satT, satD, satH;
};

void checkAgainstSource(void* table, void* source, const Bounds& bound, bool conductivity) {
  ASSERT_NE(table, nullptr);
  auto* m = dynamic_cast<SplineInterpolationModel*>(
      static_cast<VLEFluidMixtureCache*>(table)->vleFluidModel);
  ASSERT_NE(m, nullptr);
  const SplineInterpolConfigStructure& c = m->config;
  const double pcTable = m->pc, hcTable = m->hc;
  auto saturation = [&](double p, double* hl, double* hv) {
    double dl, pl, sl, Tl, dv, pv, sv, Tv;
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, source, &dl, hl, &pl, &sl, &Tl, &dv, hv,
                                               &pv, &sv, &Tv);
  };
  // Inner one-phase nodes, a cell away from the saturation lines: the
  // patches pass through the sampled values.
  const double step = c.h_stepsize;
  int nodes = 0;
  for (int i = 1; i < c.nStepp - 1; ++i)
    for (int j = 1; j < c.nSteph - 1; ++j) {
      const double p = c.Knotsp[i], h = c.Knotsh[j];
      double hl = -1, hv = -1;
      if (p < pcTable) saturation(p, &hl, &hv);
      if (p < pcTable && h > hl - step && h < hv + step) continue;
      if (std::fabs(p - pcTable) < 0.1 * pcTable) continue;
      const State a = stateOf(table, p, h), b = stateOf(source, p, h);
      ++nodes;
      for (auto [x, y] : {std::pair{a.T, b.T}, std::pair{a.d, b.d}, std::pair{a.cp, b.cp},
                          std::pair{a.w, b.w}, std::pair{a.eta, b.eta},
                          std::pair{conductivity ? a.lambda : 1.0, conductivity ? b.lambda : 1.0}})
        EXPECT_LT(relative(x, y), 1e-7) << p << " " << h;
      EXPECT_NEAR(a.s, b.s, 1e-7 * std::fabs(b.s) + 1e-6) << p << " " << h;
    }
  EXPECT_GT(nodes, 500);

  // The accuracy grid: inner cells, two cells from the saturation lines,
  // outside the near-critical box.
  Deviation worst;
  unsigned seed = 12345;
  auto uniform = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xFFFF) / 65535.0;
  };
  const double lnLow = std::log(c.Knotsp[1]), lnHigh = std::log(c.Knotsp[c.nStepp - 2]);
  const double hLow = c.Knotsh[1], hHigh = c.Knotsh[c.nSteph - 2];
  const double hSpan = c.h_max - c.h_min;
  int states = 0;
  for (int n = 0; n < 3000; ++n) {
    const double p = std::exp(lnLow + (lnHigh - lnLow) * uniform());
    const double h = hLow + (hHigh - hLow) * uniform();
    if (p > 0.8 * pcTable && p < 1.3 * pcTable && std::fabs(h - hcTable) < 0.15 * hSpan) continue;
    if (p < pcTable) {
      double hl, hv;
      saturation(p, &hl, &hv);
      if (h > hl - 2 * step && h < hv + 2 * step) continue;
    }
    const State a = stateOf(table, p, h), b = stateOf(source, p, h);
    ++states;
    worst.T = std::max(worst.T, std::fabs(a.T - b.T));
    worst.d = std::max(worst.d, relative(a.d, b.d));
    worst.s = std::max(worst.s, std::fabs(a.s - b.s));
    worst.cp = std::max(worst.cp, relative(a.cp, b.cp));
    worst.w = std::max(worst.w, relative(a.w, b.w));
    worst.eta = std::max(worst.eta, relative(a.eta, b.eta));
    if (conductivity) worst.lambda = std::max(worst.lambda, relative(a.lambda, b.lambda));
  }
  std::printf("one-phase (%d states): T %.3g K, d %.3g, s %.3g J/(kg K), cp %.3g, w %.3g, "
              "eta %.3g, lambda %.3g\n",
              states, worst.T, worst.d, worst.s, worst.cp, worst.w, worst.eta, worst.lambda);
  EXPECT_GT(states, 500);
  EXPECT_LT(worst.T, bound.T);
  EXPECT_LT(worst.d, bound.d);
  EXPECT_LT(worst.s, bound.s);
  EXPECT_LT(worst.cp, bound.cp);
  EXPECT_LT(worst.w, bound.w);
  EXPECT_LT(worst.eta, bound.eta);
  if (conductivity) {
    EXPECT_LT(worst.lambda, bound.lambda);
  }

  // Saturation from the second pressure knot to 0.9 pc.
  double satT = 0, satD = 0, satH = 0;
  for (int n = 0; n <= 60; ++n) {
    const double p =
        std::exp(std::log(c.Knotsp[1]) + n / 60.0 * (std::log(0.9 * pcTable) - std::log(c.Knotsp[1])));
    double a[10], b[10];
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, table, &a[0], &a[1], &a[2], &a[3],
                                               &a[4], &a[5], &a[6], &a[7], &a[8], &a[9]);
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, source, &b[0], &b[1], &b[2], &b[3],
                                               &b[4], &b[5], &b[6], &b[7], &b[8], &b[9]);
    satT = std::max({satT, std::fabs(a[4] - b[4]), std::fabs(a[9] - b[9])});
    satD = std::max({satD, relative(a[0], b[0]), relative(a[5], b[5])});
    satH = std::max({satH, relative(a[1], b[1]), relative(a[6], b[6])});
  }
  std::printf("saturation: T %.3g K, d %.3g, h %.3g\n", satT, satD, satH);
  EXPECT_LT(satT, bound.satT);
  EXPECT_LT(satD, bound.satD);
  EXPECT_LT(satH, bound.satH);
}

// The R134a table of the accuracy statement, built once for the group.
class R134aTable : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new TempFolder;
    data = new DataFolder(*folder);
    table = Korvella_VLEFluid_createExternalObject(
        "INTERPOLATION.CREATESPLINE(P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], NSTEPSAT=200, "
        "MEDIUMNAME=R134a, FILENAME=\"r134a.dat\")",
        0, nullptr, 1, "table");
    source = Korvella_VLEFluid_createExternalObject("KORVELLA.R134A", 1 + 4, nullptr, 1, "source");
  }
  static void TearDownTestSuite() {
    Korvella_VLEFluid_destroyExternalObject(table);
    Korvella_VLEFluid_destroyExternalObject(source);
    Korvella_freeAllMemory();
    delete data;
    delete folder;
  }
  static SplineInterpolationModel* model() {
    return dynamic_cast<SplineInterpolationModel*>(
        static_cast<VLEFluidMixtureCache*>(table)->vleFluidModel);
  }
  static TempFolder* folder;
  static DataFolder* data;
  static void* table;
  static void* source;
};
TempFolder* R134aTable::folder = nullptr;
DataFolder* R134aTable::data = nullptr;
void* R134aTable::table = nullptr;
void* R134aTable::source = nullptr;

TEST_F(R134aTable, IsBuiltOnAGridThroughTheCriticalPoint) {
  ASSERT_NE(table, nullptr);
  SplineInterpolationModel* m = model();
  ASSERT_NE(m, nullptr);
  const SplineInterpolConfigStructure& c = m->config;
  EXPECT_EQ(m->sourceMedium, nullptr);
  EXPECT_EQ(c._flagInitialized, 1);
  EXPECT_EQ(c.twoPhaseRegionFix, 0);
  EXPECT_EQ(c.qq2pCMatrix, nullptr);
  EXPECT_EQ(m->xi[0], 1.0);
  EXPECT_EQ(m->hc, c.Knotsh[c.critical_enthalpy_index]);
  EXPECT_EQ(m->pc, c.Knotsp[c._pcIndex + 1]);
  double dc, hc, pc, sc, Tc;
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, source, &dc, &hc, &pc, &sc, &Tc);
  EXPECT_GT(m->pc, pc);
  EXPECT_LT(m->pc, pc * 1.0001);
  EXPECT_NEAR(m->hc, hc, 1e-6 * hc);
  EXPECT_NEAR(m->Tc, Tc, 0.05);
}

TEST_F(R134aTable, AgreesWithItsSourceAtNodesAndBetweenThem) {
  // The conductivity's critical enhancement just above 1.3 pc near hc is
  // the one place a 40 x 80 grid does not resolve to 1 %.
  checkAgainstSource(table, source, {0.05, 2e-3, 0.2, 1e-2, 1e-2, 1e-2, 2e-2, 0.05, 2e-3, 2e-3},
                     true);
}

// The finer table's figures for the accuracy statement; run on demand
// (--gtest_also_run_disabled_tests), it takes a few seconds.
TEST(SplineTabulation, DISABLED_AFinerR134aTable) {
  TempFolder folder;
  DataFolder data(folder);
  void* table = Korvella_VLEFluid_createExternalObject(
      "INTERPOLATION.CREATESPLINE(P=[1e5, 6e6, 160], H=[1.3e5, 4.6e5, 320], NSTEPSAT=400, "
      "MEDIUMNAME=R134a)",
      0, nullptr, 1, "table");
  void* source = Korvella_VLEFluid_createExternalObject("KORVELLA.R134A", 1 + 4, nullptr, 1, "eos");
  checkAgainstSource(table, source, {0.05, 2e-3, 0.2, 1e-2, 1e-2, 1e-2, 2e-2, 0.05, 2e-3, 2e-3},
                     true);
  Korvella_VLEFluid_destroyExternalObject(table);
  Korvella_VLEFluid_destroyExternalObject(source);
  Korvella_freeAllMemory();
}

TEST(SplineTabulation, WaterAndCarbonDioxideAgreeWithTheirSources) {
  TempFolder folder;
  DataFolder data(folder);
  const struct {
    const char* table;
    const char* source;
    Bounds bound;
    bool conductivity;
  } cases[] = {
      {"INTERPOLATION.CREATESPLINE(P=[1e4, 3e7, 40], H=[5e4, 3.6e6, 80], NSTEPSAT=200, "
       "MEDIUMNAME=Water)",
       // Enthalpy cells of 44 kJ/kg (about 10 K in the liquid) bound the
       // table's agreement above the others' at the low-enthalpy edge; near
       // the critical point the dew line falls by more than a cell per
       // pressure cell, and the saturated vapour between the knots with it.
       "KORVELLA.WATER", {0.1, 4e-3, 0.5, 1e-2, 1e-2, 1e-2, 1e-2, 0.25, 7e-3, 2e-3}, true},
      {"INTERPOLATION.CREATESPLINE(P=[1e6, 1.5e7, 40], H=[9e4, 5.5e5, 80], NSTEPSAT=200, "
       "MEDIUMNAME=CO2)",
       "KORVELLA.CO2", {0.05, 2e-3, 0.2, 1e-2, 1e-2, 1e-2, 0.0, 0.05, 2e-3, 2e-3}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.table);
    void* table = Korvella_VLEFluid_createExternalObject(k.table, 0, nullptr, 1, "table");
    void* source = Korvella_VLEFluid_createExternalObject(k.source, 1 + 4, nullptr, 1, "source");
    checkAgainstSource(table, source, k.bound, k.conductivity);
    Korvella_VLEFluid_destroyExternalObject(table);
    Korvella_VLEFluid_destroyExternalObject(source);
  }
  Korvella_freeAllMemory();
}

TEST_F(R134aTable, ASavedTableLoadsToTheSameValues) {
  ASSERT_NE(table, nullptr);
  void* loaded = Korvella_VLEFluid_createExternalObject(
      "INTERPOLATION.LOADSPLINE(FILENAME=\"r134a.dat\")", 0, nullptr, 1, "loaded");
  ASSERT_NE(loaded, nullptr);
  auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(b); };
  for (const auto& [p, h] : {std::pair{2e5, 1.5e5}, std::pair{2e5, 3e5}, std::pair{2e5, 4.4e5},
                             std::pair{3.9e6, 3.5e5}, std::pair{5e6, 4e5}, std::pair{1.2e6, 2.6e5}}) {
    const State a = stateOf(loaded, p, h), b = stateOf(table, p, h);
    for (auto [x, y] : {std::pair{a.d, b.d}, std::pair{a.T, b.T}, std::pair{a.s, b.s},
                        std::pair{a.cp, b.cp}, std::pair{a.w, b.w}, std::pair{a.eta, b.eta},
                        std::pair{a.q, b.q}})
      EXPECT_TRUE(same(x, y)) << p << " " << h << ": " << x << " " << y;
  }
  // Saturated states over the whole line, where the cells at the gap's
  // border are evaluated.
  for (int n = 0; n <= 200; ++n) {
    const double p = 1e5 * std::pow(40.0, n / 200.0);
    double x[10], y[10];
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, loaded, &x[0], &x[1], &x[2], &x[3],
                                               &x[4], &x[5], &x[6], &x[7], &x[8], &x[9]);
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, table, &y[0], &y[1], &y[2], &y[3],
                                               &y[4], &y[5], &y[6], &y[7], &y[8], &y[9]);
    for (int k = 0; k < 10; ++k) EXPECT_TRUE(same(x[k], y[k])) << p << " " << k << ": " << x[k] << " " << y[k];
  }
  double a[5], b[5];
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, loaded, &a[0], &a[1], &a[2], &a[3], &a[4]);
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, table, &b[0], &b[1], &b[2], &b[3], &b[4]);
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(same(a[k], b[k])) << k;
  Korvella_VLEFluid_destroyExternalObject(loaded);
}

// REBUILD_ keys tabulate the file's grid again from the source; a source whose
// critical point moves the grid is refused and the file's tables stay.
TEST_F(R134aTable, ARebuildSamplesTheFileGridAgain) {
  ASSERT_NE(table, nullptr);
  RecordingContext host;
  void* rebuilt = Korvella_VLEFluid_createExternalObject_callbackFunctions(
      "INTERPOLATION.LOADSPLINE(FILENAME=\"r134a.dat\", MEDIUMNAME=R134a, REBUILD_T)", 0, nullptr,
      1, host);
  ASSERT_NE(rebuilt, nullptr);
  void* other = Korvella_VLEFluid_createExternalObject_callbackFunctions(
      "INTERPOLATION.LOADSPLINE(FILENAME=\"r134a.dat\", MEDIUMNAME=R1234yf, REBUILD_T)", 0,
      nullptr, 1, host);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(textsContain(host.take(), "another grid than the table file's"));
  for (const auto& [p, h] : {std::pair{2e5, 1.5e5}, std::pair{2e5, 4.4e5}, std::pair{5e6, 4e5}}) {
    const State a = stateOf(table, p, h), b = stateOf(rebuilt, p, h), c = stateOf(other, p, h);
    EXPECT_NEAR(b.T, a.T, 1e-9 * a.T) << p << " " << h;
    EXPECT_NEAR(c.T, a.T, 1e-9 * a.T) << p << " " << h;
  }
  Korvella_VLEFluid_destroyExternalObject(rebuilt);
  Korvella_VLEFluid_destroyExternalObject(other);
}

}  // namespace
}  // namespace korvella::test
