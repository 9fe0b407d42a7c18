// The spline model class: the checks of its creation options, tables loaded
// from files through the exported functions, its own answers (critical and
// saturation values, information record).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "korvella/korvella.h"
#include "support/recording_context.h"
#include "support/synthetic_spline_table.h"
#include "support/temp_folder.h"
#include "support/two_phase_states_of_t.h"
#include "table_model.h"
#include "table_model_fixture.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/interpolation/spline_evaluator_internal.h"

namespace korvella::test {
namespace {

using Korvella::SplineInterpolationModel;

bool contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

TEST(SplineModelOptions, CreationSettingsAreCheckedInOrder) {
  RecordingContext host;
  const std::string ok = "MEDIUMNAME=R134a, NSTEPSAT=300";
  const struct {
    std::string parameters, message;
  } cases[] = {
      {"P=[-1, 2e6, 10], H=[-2e7, 5e5, 10], " + ok, "low pressure = -1 < 0"},
      {"P=[1e5, -1, 10], H=[1e5, 5e5, 10], " + ok, "high pressure = -1 < 0"},
      {"P=[1e5, 2e6, 4], H=[-2e7, 5e5, 2], " + ok, "number of steps = 4 < 5"},
      {"P=[2e10, 2e10, 10], H=[1e5, 5e5, 10], " + ok, "low pressure = 2e+10 > 1e10"},
      {"P=[1e5, 2e10, 10], H=[1e5, 5e5, 10], " + ok, "high pressure = 2e+10 > 1e10"},
      {"P=[1e5, 2e6, 10001], H=[1e5, 5e5, 10], " + ok, "number of steps = 10001 > 10000"},
      {"P=[1e5, 2e6, 10], H=[-2e7, 5e5, 10], " + ok, "low enthalpy = -2e+07 < -1e7"},
      {"P=[1e5, 2e6, 10], H=[1e5, -2e7, 10], " + ok, "high enthalpy = -2e+07 < -1e7"},
      {"P=[1e5, 2e6, 10], H=[1e5, 5e5, 4], " + ok, "number of steps = 4 < 5"},
      {"P=[1e5, 2e6, 10], H=[2e7, 2e7, 10], " + ok, "low enthalpy = 2e+07 > 1e7"},
      {"P=[1e5, 2e6, 10], H=[1e5, 2e7, 10], " + ok, "high enthalpy = 2e+07 > 1e7"},
      {"P=[1e5, 2e6, 10], H=[5e5, 1e5, 10], " + ok, "high enthalpy = 100000 < low enthalpy = 500000"},
      {"P=[2e6, 1e5, 10], H=[1e5, 5e5, 10], " + ok, "high pressure = 100000 < low pressure = 2e+06"},
      {"P=[1e5, 2e6, 10], H=[1e5, 5e5, 10001], " + ok, "number of steps = 10001 > 10000"},
      {"P=[1e5, 2e6, 10], H=[1e5, 5e5, 10], MEDIUMNAME=R134a, NSTEPSAT=4",
       "Number of saturation property steps is invalid (nStepSat=4)"},
      {"P=[1e5, 2e6, 10], H=[1e5, 5e5, 10], MEDIUMNAME=R134a, NSTEPSAT=10001",
       "Number of saturation property steps is invalid (nStepSat=10001)"},
      {"P=[1e5, 2e6, 10], NSTEPSAT=300, MEDIUMNAME=R134a",
       "The settings are incomplete. No data was generated."},
      {"P=[1e5, 2e6], H=[1e5, 5e5, 10], NSTEPSAT=300, MEDIUMNAME=R134a",
       "The settings are incomplete. No data was generated."},
      {"P=[1e5, 2e6, 10], H=[1e5, 5e5, 10], NSTEPSAT=300",
       "The settings are incomplete. No data was generated."},
  };
  for (const auto& k : cases) {
    const std::string name = "INTERPOLATION.CREATESPLINE(" + k.parameters + ")";
    host.take();
    auto model = splineModel(name, host);
    const std::vector<std::string> texts = host.take();
    ASSERT_FALSE(texts.empty()) << name;
    EXPECT_NE(texts[0].find(k.message), std::string::npos) << name << ": " << texts[0];
    EXPECT_EQ(model->config.nStepp, 0);
    EXPECT_EQ(model->config.nSteph, 0);
    EXPECT_EQ(model->config.nStepSat, 0);
    EXPECT_FALSE(model->constructionSucceeded());
    EXPECT_EQ(model->ConstructProperties(1, 1, host, true), nullptr);
  }
  // Settings at their limits pass every check (and reach the tabulation).
  for (const char* parameters :
       {"P=[1e5, 1e5, 5], H=[2e5, 2e5, 5], NSTEPSAT=5, MEDIUMNAME=R134a",
        "P=[1e5, 2e6, 10], H=[1e5, 5e5, 10], NSTEPSAT=10000, MEDIUMNAME=R134a"}) {
    host.take();
    splineModel(std::string("INTERPOLATION.CREATESPLINE(") + parameters + ")", host);
    for (const std::string& text : host.take()) {
      EXPECT_EQ(text.find("SplineInterpolationModel::SplineInterpolationModel"), std::string::npos)
          << parameters << ": " << text;
    }
  }
  // The registry keeps nothing of a model without a table.
  const size_t models = Korvella::ModelMap::size();
  EXPECT_EQ(Korvella_VLEFluid_createExternalObject(
                "INTERPOLATION.CREATESPLINE(P=[1e5, 2e6, 4], H=[1e5, 5e5, 10], NSTEPSAT=300, "
                "MEDIUMNAME=R134a)",
                0, nullptr, 1, "t"),
            nullptr);
  EXPECT_EQ(Korvella::ModelMap::size(), models);
  Korvella_freeAllMemory();
}

// NEWFILENAME belongs to a loaded table; a made one is saved under FILENAME,
// and a host that gives the other one is told so.
TEST(SplineModelOptions, ANewFileNameOnCreationIsReportedNotTaken) {
  RecordingContext host;
  auto model = splineModel(
      "INTERPOLATION.CREATESPLINE(P=[1e5, 6e6, 10], H=[1.3e5, 4.6e5, 20], NSTEPSAT=20, "
      "MEDIUMNAME=R134a, NEWFILENAME=\"other.dat\")",
      host);
  EXPECT_TRUE(model->hasTable());
  EXPECT_TRUE(model->saveFileName.empty());
  EXPECT_TRUE(contains(host.take(), "NEWFILENAME"));
}

// A table saved into a data folder of its own and loaded through the
// exported functions.
struct LoadedTable : testing::Test {
  RecordingContext host;
  TempFolder folder;
  DataFolder data{folder};
  SyntheticTable source{TwoPhaseFluid(), twoPhaseGrid()};
  SplineInterpolationCache* reference = source.newCache();
  void SetUp() override {
    TableModel model(source, host);
    model.originalMediumName = "TWOPHASE.SOURCE";
    ASSERT_TRUE(model.saveData(folder.file("t.dat"), host));
  }
  void TearDown() override { Korvella_freeAllMemory(); }
};

TEST_F(LoadedTable, EvaluatesLikeTheTableInMemory) {
  void* object =
      Korvella_VLEFluid_createExternalObject("INTERPOLATION.LOADSPLINE(FILENAME=\"t.dat\")", 0,
                                             nullptr, 1, "loaded");
  ASSERT_NE(object, nullptr);
  auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::fabs(b) + 1e-300; };
  for (const auto& [p, h] : {std::pair{2e5, 8e4}, std::pair{2e5, 6e5}, std::pair{7e5, 1.2e6},
                             std::pair{2.5e6, 1e6}}) {
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, object, &d, &s, &T);
    // The same state from the table in memory.
    reference->derivativesRequested = 0;
    VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&source.record,
                                                                 std::fmin(p, reference->state_ccb.p),
                                                                 nullptr, reference);
    VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(reference);
    const bool twoPhase = p < reference->state_ccb.p && h > reference->state_liq.h &&
                          h < reference->state_vap.h;
    if (twoPhase)
      VLEFluid_SplineInterpolation_compute2PProperties_phxi(&source.record, p, h, nullptr, reference);
    else
      VLEFluid_SplineInterpolation_compute1PProperties_phxi(&source.record, p, h, nullptr, reference);
    EXPECT_TRUE(near(d, reference->state.d)) << p << " " << h << ": " << d << " " << reference->state.d;
    EXPECT_TRUE(near(s, reference->state.s)) << p << " " << h;
    EXPECT_TRUE(near(T, reference->state.T)) << p << " " << h;
  }
  double sat[10];
  Korvella_VLEFluid_saturationProperties_pxi(3e5, nullptr, object, &sat[0], &sat[1], &sat[2],
                                             &sat[3], &sat[4], &sat[5], &sat[6], &sat[7], &sat[8],
                                             &sat[9]);
  VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&source.record, 3e5, nullptr, reference);
  const KorvellaFullState& b = reference->state_l_bubble;
  const KorvellaFullState& w = reference->state_v_dew;
  const double expected[10] = {b.d, b.h, b.p, b.s, b.T, w.d, w.h, w.p, w.s, w.T};
  for (int k = 0; k < 10; ++k) EXPECT_TRUE(near(sat[k], expected[k])) << k;
  double crit[5];
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, object, &crit[0], &crit[1], &crit[2], &crit[3],
                                          &crit[4]);
  const KorvellaFullState& c = reference->state_ccb;
  const double critical[5] = {c.d, c.h, c.p, c.s, c.T};
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(near(crit[k], critical[k])) << k;
  Korvella_VLEFluid_destroyExternalObject(object);
}

TEST_F(LoadedTable, ANewFileNameWithQuotesIsSavedWithoutThem) {
  void* object = Korvella_VLEFluid_createExternalObject(
      "INTERPOLATION.LOADSPLINE(FILENAME=\"t.dat\", NEWFILENAME='\"Copy.dat\"')", 0, nullptr, 1,
      "copy");
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder.file("Copy.dat")));
  Korvella_VLEFluid_destroyExternalObject(object);
}

TEST_F(LoadedTable, MissingAndEmptyFileNamesAreRefused) {
  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(
      "INTERPOLATION.LOADSPLINE(FILENAME=\"none.dat\")", host);
  info->processParameters(info, host);
  host.take();
  EXPECT_FALSE(SplineInterpolationModel::ThisModelMightBeApplicable(info, host));
  EXPECT_EQ(info->state, TCMMIS_X_error);
  const std::vector<std::string> texts = host.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("none.dat not found. Check if the data path is correct!"), std::string::npos);
  info->destroy(info);
  info = Korvella_CMediumMixtureInformation_construct("INTERPOLATION.LOADSPLINE(FILENAME=\"\")", host);
  info->processParameters(info, host);
  EXPECT_FALSE(SplineInterpolationModel::ThisModelMightBeApplicable(info, host));
  info->destroy(info);
}

TEST_F(LoadedTable, ARebuildKeyWithoutASourceBuildsEveryTableAndWarns) {
  host.take();
  auto model = splineModel("INTERPOLATION.LOADSPLINE(FILENAME=\"t.dat\", REBUILD_T)", host);
  ASSERT_TRUE(model->hasTable());
  EXPECT_NE(model->config.TCMatrix, nullptr);
  EXPECT_TRUE(contains(host.take(), "REBUILD_ keys take effect only"));
}

TEST(SplineModelAnswers, CriticalValuesAtAndAboveTheCriticalPressure) {
  RecordingContext host;
  for (int pcIndex : {26, 28}) {  // the critical knot inside the grid and the last one
    SyntheticGrid grid = twoPhaseGrid();
    grid.pcIndex = pcIndex;
    SyntheticTable source(TwoPhaseFluid(), grid);
    TableModel model(source, host);
    VLEFluidMixtureCache* c = model.own();
    const double pc = model.pc_xi(nullptr, c);
    EXPECT_EQ(pc, source.Knotsp[pcIndex + 1]);
    // The node value at the critical knot (pc, Knotsh[critical_enthalpy_index]),
    // where a tabulated grid places hc, against the patches.
    const double h = source.Knotsh[source.config.critical_enthalpy_index];
    double sNode, x;
    int row = pcIndex, column = 0;
    CSplineInterpolationModel unbent = model.evaluator;
    unbent.stateLimitation = 0;
    VLEFluid_SplineInterpolation_Values(&unbent, &x, &sNode, &x, &x, &x, pc, h, &x, &x, &x,
                                        &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x,
                                        &x, &x, &x, &x, &x, &x, &x, &x, &row, &column, 0,
                                        &model.config);
    for (double p : {pc, 1.5 * pc}) {
      EXPECT_EQ(model.T_dew_pxi(p, nullptr, c), model.Tc_xi(nullptr, c));
      EXPECT_EQ(model.d_bubble_pxi(p, nullptr, c), model.dc_xi(nullptr, c));
      EXPECT_EQ(model.lambda_dew_pxi(p, nullptr, c), model.lambdac_xi(nullptr, c));
      EXPECT_NEAR(model.s_dew_pxi(p, nullptr, c), sNode, 1e-9 * std::fabs(sNode));
    }
    EXPECT_EQ(model.sigmac_xi(nullptr, c), 0.0);
  }
}

TEST(SplineModelAnswers, SaturationValuesBelowTheCriticalPressureAndTheRecord) {
  RecordingContext host;
  SyntheticTable source(TwoPhaseFluid(), twoPhaseGrid());
  TableModel model(source, host);
  VLEFluidMixtureCache* c = model.own();
  SplineInterpolationCache* reference = source.newCache();
  for (double p : {1e5, 6e5}) {
    VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&source.record, p, nullptr, reference);
    const double slopes = c->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat];
    EXPECT_NEAR(model.T_dew_pxi(p, nullptr, c), reference->state_v_dew.T, 1e-9);
    EXPECT_NEAR(model.d_bubble_pxi(p, nullptr, c), reference->state_l_bubble.d, 1e-9);
    EXPECT_NEAR(model.h_dew_pxi(p, nullptr, c), reference->state_v_dew.h, 1e-6);
    EXPECT_NEAR(model.cp_bubble_pxi(p, nullptr, c), reference->state_l_bubble.cp, 1e-9);
    EXPECT_NEAR(model.eta_dew_pxi(p, nullptr, c), reference->state_vap.eta, 1e-15);
    // The object's saturation slopes are not touched by the getters.
    EXPECT_EQ(std::memcmp(&slopes, &c->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat],
                          sizeof slopes),
              0);
  }
  EXPECT_GT(model.sigma_T(320.0, c), 0.0);
  const VLEFluidInfoStruct info = model.getVLEFluidInfoStruct(host);
  EXPECT_STREQ(info.modelName, "Korvella Bicubic Spline Interpolation Model v1.0.6");
  EXPECT_STREQ(info.mediumName, "LOADSPLINE");
  EXPECT_STREQ(info.modelType, "Interpolation based method");
  EXPECT_STREQ(info.eosModel, "Bicubic spline interpolation of each property");
  EXPECT_NE(std::string(info.eosComment).find("is not active."), std::string::npos);
  EXPECT_EQ(info.fluidConstants[4], model.pc);
}

// A (p,T) state clear of the saturation lines skips the evaluation of its
// stretch's ends where the target lies between the bounds the record keeps
// for them: an end that took a value beyond its bound somewhere along the row
// would let the search claim a root the stretch does not hold.
TEST(SplineModelAnswers, KeptBoundsOfTheClearStretchesHoldAlongTheirRows) {
  RecordingContext host;
  SyntheticTable source(TwoPhaseFluid(), twoPhaseGrid());
  TableModel model(source, host);
  // The record's cells side by side, as a model built or loaded has them.
  ASSERT_TRUE(SplineInterpolation_buildCells(&model.evaluator));
  const CSplineInterpolationModel& r = model.evaluator;
  const SplineInterpolConfigStructure& t = model.config;
  ASSERT_NE(r.clearStretches, nullptr);
  int bounded = 0;
  for (int i = 0; i < t.nStepp - 1; ++i)
    for (int side = 0; side < 2; ++side) {
      const Korvella::spline::RowStretch& s = r.clearStretches[2 * i + side];
      if (s.jLo < 0 || !std::isfinite(s.loMax) || !std::isfinite(s.hiMin)) continue;
      ++bounded;
      for (int m = 0; m <= 64; ++m) {
        const double p = m == 64 ? t.Knotsp[i + 1]
                                 : t.Knotsp[i] + (t.Knotsp[i + 1] - t.Knotsp[i]) * m / 64.0;
        const auto row = Korvella::spline::temperatureRow(&r, i, p);
        double a[4];
        ASSERT_TRUE(row.cubic(s.jLo, a));
        EXPECT_LE(Korvella::spline::cubicAt(a, s.uLo), s.loMax) << "row " << i << " p " << p;
        ASSERT_TRUE(row.cubic(s.jHi, a));
        EXPECT_GE(Korvella::spline::cubicAt(a, s.uHi), s.hiMin) << "row " << i << " p " << p;
      }
    }
  EXPECT_GT(bounded, t.nStepp);  // both sides of most rows
}

// Where a clear stretch keeps a guide to its cells, the root the search finds
// from it is the one it finds from the stretch's ends (the stretch without
// its guide), at pressures across the cell and targets across the bounds.
TEST(SplineModelAnswers, AGuidedRowSearchFindsTheRootOfTheSearchFromTheEnds) {
  RecordingContext host;
  SyntheticTable source(TwoPhaseFluid(), twoPhaseGrid());
  TableModel model(source, host);
  ASSERT_TRUE(SplineInterpolation_buildCells(&model.evaluator));
  const CSplineInterpolationModel& r = model.evaluator;
  const SplineInterpolConfigStructure& t = model.config;
  ASSERT_NE(r.clearStretches, nullptr);
  int guided = 0;
  for (int i = 0; i < t.nStepp - 1; ++i)
    for (int side = 0; side < 2; ++side) {
      const Korvella::spline::RowStretch& s = r.clearStretches[2 * i + side];
      if (!s.guide) continue;
      ++guided;
      Korvella::spline::RowStretch plain = s;
      plain.guide = nullptr;
      for (int m = 0; m <= 16; ++m) {
        const double p = t.Knotsp[i] + (t.Knotsp[i + 1] - t.Knotsp[i]) * m / 16.0;
        const auto row = Korvella::spline::temperatureRow(&r, i, p);
        for (int q = 1; q < 40; ++q) {
          const double target = s.loMax + (s.hiMin - s.loMax) * q / 40.0;
          const auto a = Korvella::spline::solveRow(row, target, s);
          const auto b = Korvella::spline::solveRow(row, target, plain);
          EXPECT_EQ(a.found, b.found);
          EXPECT_EQ(a.j, b.j) << "row " << i << " p " << p << " T " << target;
          EXPECT_EQ(a.u, b.u) << "row " << i << " p " << p << " T " << target;
        }
      }
    }
  EXPECT_GT(guided, t.nStepp);  // both sides of most rows
}

// A two-phase table whose record has its cells, dome bounds and slices.
class DomeSlices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SplineInterpolation_buildCells(&model.evaluator));
    ASSERT_NE(r.clearOfDome, nullptr);
    ASSERT_NE(r.domeSlices, nullptr);
  }
  RecordingContext host;
  SyntheticTable source{TwoPhaseFluid(), twoPhaseGrid()};
  TableModel model{source, host};
  const CSplineInterpolationModel& r = model.evaluator;
  const SplineInterpolConfigStructure& t = model.config;
};

// The bounds of the saturation lines kept per pressure cell and per slice of
// its pressures hold the enthalpies and temperatures of the saturated states
// the saturation step finds at every pressure they serve, the power law of
// the lines close to the critical point included (bounds sampled from the
// lines' splines alone missed it in the last cell).
TEST_F(DomeSlices, BoundsHoldTheSaturatedStatesOfTheirPressures) {
  SplineInterpolationCache* c = source.newCache(host);
  const double pc = t.Knotsp[t._pcIndex + 1];
  for (int i = 1; i <= t._pcIndex; ++i) {
    const double low = t.Knotsp[i], width = t.Knotsp[i + 1] - low;
    for (int m = 0; m <= 8 * kDomeSlices; ++m) {
      const double p = std::fmin(low + width * m / (8 * kDomeSlices), pc * (1.0 - 1e-9));
      VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(&model.evaluator, p, nullptr, c);
      const KorvellaFullState& b = c->state_l_bubble;
      const KorvellaFullState& d = c->state_v_dew;
      SCOPED_TRACE(testing::Message() << "row " << i << " p=" << p);
      // The cell's and, but at the upper edge, the slice's own.
      const int slice = m / 8 < kDomeSlices ? m / 8 : kDomeSlices - 1;
      for (const double* bounds :
           {r.clearOfDome + 4 * i, r.domeSlices[i * kDomeSlices + slice].bounds}) {
        EXPECT_GE(b.h, bounds[0]);
        EXPECT_LE(d.h, bounds[1]);
        EXPECT_GE(std::fmin(b.T, d.T), bounds[2]);
        EXPECT_LE(std::fmax(b.T, d.T), bounds[3]);
      }
    }
  }
}

// A (p,T) state between the saturation temperatures its pressure cell
// reaches but clear of those of its slice of the cell's pressures is found
// without the saturation step (a plain object's step took the general steps
// for it before), on the side of the fluid's own saturation temperature and
// at the state the general one-phase step finds, to the rounding of Newton's
// last step.
TEST_F(DomeSlices, StatesClearOfTheirSliceSkipTheSaturationStep) {
  SplineInterpolationCache* clear = source.newCache(host);
  SplineInterpolationCache* general = source.newCache(host);
  const TwoPhaseFluid fluid;
  int sliced = 0;
  for (int i = 1; i <= t._pcIndex; ++i) {
    const double* cell = r.clearOfDome + 4 * i;
    for (int m = 0; m < kDomeSlices; ++m) {
      // The middle of slice m, whose index no rounding moves.
      const double p = t.Knotsp[i] + (t.Knotsp[i + 1] - t.Knotsp[i]) * (m + 0.5) / kDomeSlices;
      const double* slice = r.domeSlices[i * kDomeSlices + m].bounds;
      double hl, hv, Ts;
      ASSERT_TRUE(fluid.saturation(p, &hl, &hv, &Ts));
      // Close to the critical pressure the table's lines leave the fluid's.
      if (!(Ts > slice[2] && Ts < slice[3])) continue;
      for (double f : {-2.0, -0.5, -0.02, 0.02, 0.5, 2.0}) {
        const double T = (f < 0.0 ? slice[2] : slice[3]) + f * (slice[3] - slice[2]);
        if (!(T > cell[2] && T < cell[3])) continue;
        ++sliced;
        SCOPED_TRACE(testing::Message() << "p=" << p << " T=" << T);
        // Right beside the bounds the root may lie past the end of the
        // slice's stretch, and the general steps find it.
        const bool took = SplineInterpolation_clearState_pTxi(&r, clear, p, T);
        if (std::fabs(f) < 0.1 && !took) continue;
        ASSERT_TRUE(took);
        VLEFluid_SplineInterpolation_compute1PProperties_pTxi(&model.evaluator, p, T, nullptr,
                                                             general);
        const double h = clear->state.h;
        EXPECT_NEAR(h, general->state.h, 1e-12 * std::fabs(h));
        EXPECT_NEAR(clear->state.d, general->state.d, 1e-12 * clear->state.d);
        EXPECT_NEAR(clear->state.s, general->state.s, 1e-12 * std::fabs(clear->state.s) + 1e-12);
        EXPECT_EQ(clear->q, f < 0.0 ? 0.0 : 1.0);
        if (f < 0.0)
          EXPECT_LT(h, hl);
        else
          EXPECT_GT(h, hv);
      }
    }
  }
  EXPECT_GT(sliced, 3 * t._pcIndex);
}

// Tables of pseudo-pure blends, whose bubble and dew pressures at one T
// differ; the grids reach past the critical point, where the R410A table's
// lines cross (its bubble temperature above its dew temperature from 4.7 MPa
// on).
std::string blendTable(const char* blend, double hMax) {
  return std::string("INTERPOLATION.CREATESPLINE(P=[1e5, 6.4e6, 30], H=[1e5, ") +
         std::to_string(hMax) + ", 50], NSTEPSAT=100, MEDIUMNAME=" + blend + ")";
}

const struct {
  const char* blend;
  double hMax;
} kBlendTables[] = {{"R407CPPF", 4.8e5}, {"R410APPF", 4.9e5}};

// A table's two-phase states are its (p, h) states, mixed from its saturated
// states at p with T between theirs. Asked for by T and d, h, s or quality
// they must be the same states. Before, the lever rule at T answered every
// one of these at another state (R407C's p off by about 1 %), and states
// beside the lines near the critical point failed.
TEST(SplineModelAnswers, GlideStatesOfTemperatureAreStatesOfTheirPressure) {
  for (const auto& c : kBlendTables) {
    TableObject table(blendTable(c.blend, c.hMax));
    void* f = table.get();
    ASSERT_NE(f, nullptr) << c.blend;
    const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(nullptr, f);
    for (double ratio : {0.03, 0.2, 0.6, 0.97})
      for (double q : {1e-6, 0.3, 0.8, 1 - 1e-6})
        expectStatesOfTemperatureAreThePressuresState(
            f, ratio * pc, q, 1e-9,
            std::string(c.blend) + " at p = " + std::to_string(ratio * pc) +
                " Pa, q = " + std::to_string(q));
  }
}

// States right beside the table's lines at T. The lines at T, splined in T
// on their own, missed the lines at p by up to a few mK: such a state was
// taken for a one-phase state, whose (d, T) the table does not answer, or
// answered at a state of another T.
TEST(SplineModelAnswers, GlideStatesBesideTheLinesAreAnswered) {
  for (const auto& c : kBlendTables) {
    TableObject table(blendTable(c.blend, c.hMax));
    void* f = table.get();
    ASSERT_NE(f, nullptr) << c.blend;
    for (double T : {240.0, 280.0, 320.0, 340.0})
      for (double q : {1e-9, 1e-6, 1 - 1e-6, 1 - 1e-9})
        expectStateBesideTheLinesIsThePressuresState(
            f, T, q, 1e-10, 1e-9,
            std::string(c.blend) + " at T = " + std::to_string(T) + " K, q = " + std::to_string(q));
  }
}

}  // namespace
}  // namespace korvella::test

// (p,T) states of the compiled R134a table around the mean of its two
// saturation temperatures, which the record-only call decides from the row's
// own sums and, close to it, from the line temperatures: the side and every
// bit of the record are those of an object that computes the state whole.
TEST(SplineModelAnswers, RecordCallsBesideTheLinesAnswerAsTheGeneralSteps) {
  const char* name = "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)";
  void* record = Korvella_VLEFluid_createExternalObject(name, 0, nullptr, 1, "record");
  void* whole = Korvella_VLEFluid_createExternalObject(name, 0, nullptr, 1, "whole");
  ASSERT_NE(record, nullptr);
  ASSERT_NE(whole, nullptr);
  for (int i = 0; i < 24; ++i) {
    const double p = 1.2e5 * std::pow(3.9e6 / 1.2e5, i / 23.0);
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, whole, &dl, &hl, &pl, &sl, &Tl, &dv,
                                               &hv, &pv, &sv, &Tv);
    const double mid = 0.5 * (Tl + Tv);
    for (double dT : {0.0, -1e-9, 1e-9, -1e-7, 1e-7, -1e-5, 1e-5, -0.02, 0.02, -0.3, 0.3}) {
      const double T = mid + dT;
      double d, h, s;
      Korvella_VLEFluid_properties_pTxi(p, T, nullptr, record, &d, &h, &s);
      SCOPED_TRACE("p=" + std::to_string(p) + " T=" + std::to_string(T));
      EXPECT_EQ(d, Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, nullptr, whole));
      EXPECT_EQ(h, Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, nullptr, whole));
      EXPECT_EQ(s, Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(p, T, nullptr, whole));
      // A side of the lines, never a mixture.
      EXPECT_TRUE(h <= hl + 1e-6 * std::fabs(hl) || h >= hv - 1e-6 * std::fabs(hv)) << h;
      if (T < std::fmin(Tl, Tv)) {
        EXPECT_LE(h, hl + 1e-6 * std::fabs(hl));
      }
      if (T > std::fmax(Tl, Tv)) {
        EXPECT_GE(h, hv - 1e-6 * std::fabs(hv));
      }
    }
  }
  Korvella_destroyExternalObject(record);
  Korvella_destroyExternalObject(whole);
}

namespace korvella::test {
namespace {

// A table of water-ammonia, a mixture whose bubble and dew temperatures at
// one pressure lie some 90 K apart: its two-phase states are flashes, read
// from its fix tables.
constexpr const char* kWaterAmmoniaTable =
    "INTERPOLATION.CREATESPLINE(P=[2e5, 3e6, 30], H=[-3e5, 2.6e6, 60], NSTEPSAT=100, "
    "MEDIUMNAME=Korvella.Water;Korvella.Ammonia, XI=[0.5, 0.5])";

// A two-phase (p, h) state of the table asked for again by T and its
// density, h, s or quality: each answer must be the table's own (p, h) state
// at the p and h it answers. The lever rule between the saturated states at
// T answered every one of them at another pressure (up to 3.5 times the
// state's), and states whose bubble pressure at T lies above the grid
// failed.
TEST(SplineModelAnswers, MixtureStatesOfTemperatureAreStatesOfTheirPressure) {
  DataFolder data(std::string(KORVELLA_TEST_SOURCE_DIR) + "/KorvellaDataPath");
  {
    TableObject table(kWaterAmmoniaTable);
    void* f = table.get();
    ASSERT_NE(f, nullptr);
    for (double p : {3e5, 8e5, 2e6})
      for (double fraction : {0.05, 0.35, 0.65, 0.95}) {
        const std::string at =
            "p = " + std::to_string(p) + " Pa, h fraction " + std::to_string(fraction);
        SCOPED_TRACE(at);
        const double hl = Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, nullptr, f);
        const double hv = Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, nullptr, f);
        const double h = hl + fraction * (hv - hl);
        double d, s, T;
        Korvella_VLEFluid_properties_phxi(p, h, nullptr, f, &d, &s, &T);
        const double q = Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, nullptr, f);
        ASSERT_GT(T, 0.0);
        ASSERT_TRUE(q > 0.0 && q < 1.0) << q;
        // Each answer's pressure and h: the state asked for must be the
        // table's (p, h) state there.
        struct Answer {
          const char* pair;
          double p, h;
        } answers[4];
        double h2, p2, s2, d2;
        Korvella_VLEFluid_properties_dTxi(d, T, nullptr, f, &h2, &p2, &s2);
        answers[0] = {"(d,T)", p2, h2};
        Korvella_VLEFluid_properties_Thxi(T, h, nullptr, f, &d2, &p2, &s2);
        answers[1] = {"(T,h)", p2, h};
        Korvella_VLEFluid_properties_Tsxi(T, s, nullptr, f, &d2, &h2, &p2);
        answers[2] = {"(T,s)", p2, h2};
        // Of its (T, quality) state only h is to be had: the one state of T
        // with that quality has the h asked for.
        Korvella_VLEFluid_Cached_specificEnthalpy_Tqxi(T, q, nullptr, f, &h2);
        answers[3] = {"(T,q)", p, h2};
        for (const Answer& a : answers) {
          ASSERT_GT(a.p, 0.0) << a.pair;
          double dA, sA, TA;
          Korvella_VLEFluid_properties_phxi(a.p, a.h, nullptr, f, &dA, &sA, &TA);
          EXPECT_NEAR(TA, T, 1e-9 * T) << a.pair;
          EXPECT_NEAR(a.p, p, 1e-8 * p) << a.pair;
          EXPECT_NEAR(a.h, h, 1e-8 * (hv - hl)) << a.pair;
        }
      }
  }
  Korvella_freeAllMemory();
}

}  // namespace
}  // namespace korvella::test
