// The older water-ammonia model: its table against the phase equilibrium of
// the equation it was made from, independent values of the published
// equation through the VLE interface, round trips over one- and two-phase
// states, its edge cases, what it refuses, tabulation, and two threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "korvella/vlefluid.h"
#include "vlefluid/helmholtz/old_mixture_model.h"
#include "vlefluid/helmholtz_mixture/mixture_model_fixture.h"

namespace {

using Korvella::ModelMap;
using Korvella::HelmholtzMixture::Old_HelmholtzMixtureModel;
using Korvella::HelmholtzMixture::WaterAmmoniaModel;
using korvella::test::anyContains;
using korvella::test::MixtureObject;
using korvella::test::RecordingContext;
using korvella::test::TempFolder;

const char* const kOld = "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA";

class OldMixtureModel : public ::testing::Test {
 protected:
  void SetUp() override { korvella::test::useMixtureDataFolder(); }
  static void TearDownTestSuite() { ModelMap::freeAllMemory(); }
};

// Every node of the committed table is a converged bubble point of the
// equation: the iteration started at the node stays there.
TEST_F(OldMixtureModel, TableNodesAreBubblePointsOfTheEquation) {
  RecordingContext context;
  MixtureObject object(kOld, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  WaterAmmoniaModel& m = *object.mixture();
  ASSERT_EQ(m.nPressureLevels, 50);
  double worstT = 0, worstX = 0;
  int nodes = 0;
  for (int k = 0; k < m.nPressureLevels; ++k) {
    const double p = m.pressureLevels[k];
    const double Tmax = m.TSatMax_p(p), Tmin = m.TSatMin_p(p);
    ASSERT_GE(m.nNodes[k], 10) << k;
    for (int i = 0; i < m.nNodes[k]; ++i, ++nodes) {
      const double Tnode = Tmin + m.TnBubble[k][i] * (Tmax - Tmin);
      object.cache->state.xi[0] = m.xiL[k][i];
      object.cache->state.xi[1] = 1 - m.xiL[k][i];
      double xiV[2] = {m.xiV[k][i], 1 - m.xiV[k][i]};
      double dl = m.dL[k][i], dv = m.dV[k][i], T = Tnode;
      ASSERT_EQ(m.TBubble_xi(p, &dl, &dv, xiV, &T, false, object.cache), 1) << k << " " << i;
      worstT = std::max(worstT, std::fabs(T - Tnode));
      worstX = std::max(worstX, std::fabs(xiV[0] - m.xiV[k][i]));
      if (std::fabs(xiV[0] - m.xiV[k][i]) > 1e-7) std::printf("node %d %d p=%g xiL=%g xiV=%.10f vs %.10f T=%.6f\n", k, i, p, m.xiL[k][i], m.xiV[k][i], xiV[0], T);
    }
  }
  std::printf("[ table ] %d nodes: largest deviation %.2e K, vapour composition %.2e\n", nodes, worstT, worstX);
  EXPECT_LT(worstT, 1e-5);
  EXPECT_LT(worstX, 1e-7);
}

TEST_F(OldMixtureModel, TableBetweenNodesFollowsTheEquation) {
  RecordingContext context;
  MixtureObject object(kOld, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  WaterAmmoniaModel& m = *object.mixture();
  std::mt19937 random(48);
  std::uniform_real_distribution<double> lnp(std::log(5.5e4), std::log(9.5e6)), w(0.02, 0.98);
  double worstBubble = 0, worstDew = 0;
  for (int n = 0; n < 200; ++n) {
    const double p = std::exp(lnp(random));
    const double xi[2] = {w(random), 0};
    double dl, dv, other[2];
    const double tableBubble = m.TernowscherTBubble_pxi(p, xi, &dl, &dv, other, object.cache);
    const double tableDew = m.TernowscherTDew_pxi(p, xi, &dl, &dv, other, object.cache);
    object.cache->state.xi[0] = xi[0];
    object.cache->state.xi[1] = 1 - xi[0];
    double xiV[2] = {0, 1}, T = KORVELLA_NOT_COMPUTED;
    ASSERT_EQ(m.TBubble_xi(p, &dl, &dv, xiV, &T, false, object.cache), 1) << p << " " << xi[0];
    double xiL[2];
    dl = dv = KORVELLA_NOT_COMPUTED;
    const double dew = m.TDew_xi(p, xi, &dl, &dv, xiL, object.cache);
    ASSERT_TRUE(std::isfinite(dew)) << p << " " << xi[0];
    worstBubble = std::max(worstBubble, std::fabs(T - tableBubble));
    worstDew = std::max(worstDew, std::fabs(dew - tableDew));
  }
  std::printf("[ table ] 200 states between nodes: largest deviation bubble %.4f K, dew %.4f K\n", worstBubble,
              worstDew);
  EXPECT_LT(worstBubble, 0.05);
  EXPECT_LT(worstDew, 0.05);
}

// Computed for this check from the published equation (40 digits).
TEST_F(OldMixtureModel, IndependentValues) {
  RecordingContext context;
  MixtureObject object(kOld, 0.9049479194, context);
  ASSERT_NE(object.cache, nullptr);
  WaterAmmoniaModel& m = *object.mixture();
  object.cache->state.xi[0] = 0.9049479194;
  object.cache->state.xi[1] = 1 - 0.9049479194;
  double dl = KORVELLA_NOT_COMPUTED, dv = dl, xiV[2] = {0, 1}, T = KORVELLA_NOT_COMPUTED;
  ASSERT_EQ(m.TBubble_xi(5e6, &dl, &dv, xiV, &T, false, object.cache), 1);
  EXPECT_NEAR(T, 510.22892, 1e-4);
  EXPECT_NEAR(xiV[1], 0.3523752, 1e-6);
  const double xi[1] = {0.9049479194};
  EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(5e6, xi, kOld, 2), 510.22892, 0.05);

  const double w[1] = {0.7116734998};
  EXPECT_NEAR(Korvella_VLEFluidFunctions_density_pTxi(2e6, 300, w, kOld, 2), 894.136965, 1e-6 * 894.136965);
  EXPECT_NEAR(Korvella_VLEFluidFunctions_specificIsobaricHeatCapacity_pTxi(2e6, 300, w, kOld, 2), 4335.3436,
              1e-6 * 4335.3436);
  void* handle = Korvella_VLEFluid_createExternalObject(kOld, 0, w, 2, "old");
  ASSERT_NE(handle, nullptr);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(2e6, 300, w, handle), 894.136965, 1e-6 * 894.136965);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi(2e6, 300, w, handle), 4335.3436,
              1e-6 * 4335.3436);
  Korvella_VLEFluid_destroyExternalObject(handle);
}

TEST_F(OldMixtureModel, RoundTrips) { korvella::test::expectRoundTrips(kOld, 1e-7, 0.01); }

}  // namespace

namespace {

// The model's answers to names and data folders, through its test and the
// registry.
class OldMixtureModelNames : public ::testing::Test {
 protected:
  void TearDown() override {
    ModelMap::freeAllMemory();
    korvella::test::useMixtureDataFolder();
  }
  static void useFolder(const std::string& path) {
    static std::string kept;
    kept = path;
    const char* paths[] = {kept.c_str()};
    Gb_setDataPaths(paths, 1);
  }
  static bool applicable(const char* name, CallbackFunctions* context, int* state) {
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(name, context);
    if (!info) return false;
    Korvella_CMediumMixtureInformation_processParameters(info, context);
    const bool yes = Old_HelmholtzMixtureModel::ThisModelMightBeApplicable(info, context);
    *state = info->state;
    Korvella_CMediumMixtureInformation_destroy(info);
    return yes;
  }
  static std::filesystem::path committedTable() {
    return std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "KorvellaDataPath" / "AmWa.dat";
  }
};

TEST_F(OldMixtureModelNames, WhatTheTestAccepts) {
  RecordingContext context;
  TempFolder folder;
  std::filesystem::copy_file(committedTable(), folder.path() / "AmWa.dat");
  useFolder(folder.path().string());
  int state = -1;
  EXPECT_TRUE(applicable(kOld, context, &state));
  EXPECT_EQ(state, TCMMIS_D_ncAndMaybeNameCompositionWereSet);
  for (const char* other : {"KORVELLAOLD.AMMONIA|KORVELLAOLD.WATER", "KORVELLA.WATER|KORVELLAOLD.AMMONIA",
                            "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA|KORVELLAOLD.WATER", "KORVELLAOLD.WATER"}) {
    EXPECT_FALSE(applicable(other, context, &state)) << other;
  }
  EXPECT_TRUE(context.take().empty());

  // No data folder at all: state 5 and a message.
  useFolder("/nonexistent/korvella/data");
  EXPECT_FALSE(applicable(kOld, context, &state));
  EXPECT_EQ(state, TCMMIS_X_error);
  EXPECT_TRUE(anyContains(context.take(), "Data path could not be found"));

  // A data folder without the table: a message, the state as it was.
  TempFolder empty;
  useFolder(empty.path().string());
  EXPECT_FALSE(applicable(kOld, context, &state));
  EXPECT_NE(state, TCMMIS_X_error);
  EXPECT_TRUE(anyContains(context.take(), "Failed to open"));
}

TEST_F(OldMixtureModelNames, DamagedTableFailsConstruction) {
  RecordingContext context;
  TempFolder folder;
  std::ifstream in(committedTable(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  folder.write("AmWa.dat", bytes.substr(0, bytes.size() / 2));
  useFolder(folder.path().string());
  const double xi[2] = {0.5, 0.5};
  EXPECT_EQ(ModelMap::getVLEFluidModel(kOld, 0, xi, 2, nullptr, nullptr, context, 0), nullptr);
  const std::vector<std::string> messages = context.take();
  EXPECT_TRUE(anyContains(messages, "is refused"));
  EXPECT_TRUE(anyContains(messages, "could not be loaded"));
}

// A small table tabulated into a data folder of its own replaces the file
// there, which the next model reads.
TEST_F(OldMixtureModelNames, TabulateRewritesTheTable) {
  RecordingContext context;
  TempFolder folder;
  std::filesystem::copy_file(committedTable(), folder.path() / "AmWa.dat");
  useFolder(folder.path().string());
  const char* name =
      "KORVELLAOLD.WATER(TABULATE=true,PMIN=1e5,PMAX=1e6,STEPSP=3,STEPSPSAT=8,STEPSTREL=12)|KORVELLAOLD.AMMONIA";
  const double xi[2] = {0.5, 0.5};
  auto* model = dynamic_cast<WaterAmmoniaModel*>(
      ModelMap::getVLEFluidModel(name, 0, xi, 2, nullptr, nullptr, context, 0));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->nPressureLevels, 3);
  EXPECT_LT(std::filesystem::file_size(folder.path() / "AmWa.dat"), 20000u);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  auto* reader = dynamic_cast<WaterAmmoniaModel*>(
      ModelMap::getVLEFluidModel(kOld, 0, xi, 2, nullptr, nullptr, context, 0));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->nPressureLevels, 3);
  EXPECT_DOUBLE_EQ(reader->pressureLevels[2], 1e6);
}

}  // namespace

namespace {

TEST_F(OldMixtureModel, EdgeCases) {
  RecordingContext context;
  MixtureObject object(kOld, 0.9, context);
  ASSERT_NE(object.cache, nullptr);
  WaterAmmoniaModel& m = *object.mixture();
  VLEFluidMixtureCache* c = object.cache;
  const double w09[2] = {0.9, 0.1};
  context.take();

  // Above the table's pressures: the saturation of the last level, warned
  // once per excursion.
  m.setSaturationProperties_pxi(1.2e7, w09, c);
  double dl, dv, other[2];
  EXPECT_DOUBLE_EQ(c->state_l_bubble.T, m.TernowscherTBubble_pxi(1e7, w09, &dl, &dv, other, c));
  EXPECT_DOUBLE_EQ(c->state_l_bubble.p, 1.2e7);
  m.setSaturationProperties_pxi(1.3e7, w09, c);
  EXPECT_EQ(context.take().size(), 1u);
  m.setSaturationProperties_pxi(1e6, w09, c);
  m.setSaturationProperties_pxi(1.2e7, w09, c);
  EXPECT_EQ(context.take().size(), 1u);

  // At or above the cricondenbar: both saturation states are the
  // pseudo-critical point; in the T route the cricondentherm's values.
  const double w03[2] = {0.3, 0.7};
  m.setSaturationProperties_pxi(5e7, w03, c);
  EXPECT_EQ(c->state_l_bubble.d, c->state_ccb.d);
  EXPECT_EQ(c->state_v_dew.h, c->state_ccb.h);
  EXPECT_EQ(c->state_l_bubble.T, c->state_ccb.T);
  m.setSaturationProperties_Txi(650, w03, c);
  EXPECT_EQ(c->state_l_bubble.d, c->state_cct.d);
  EXPECT_EQ(c->state_v_dew.p, c->state_cct.p);

  // A (p, h) target inside the two-phase band: -1, T and d as they came.
  m.setSaturationProperties_pxi(1e6, w09, c);
  const double hMiddle = 0.5 * (c->state_l_bubble.h + c->state_v_dew.h);
  double T = 400, d = 500;
  EXPECT_EQ(m.Trho_ph(1e6, hMiddle, w09, &T, &d, c), -1);
  EXPECT_EQ(T, 400);
  EXPECT_EQ(d, 500);
  EXPECT_TRUE(anyContains(context.take(), "State is in two phase region"));

  // (d, T) inside the two-phase band of a mixture: no state, -1 and a message.
  const double dMiddle = 1 / (0.5 / c->state_l_bubble.d + 0.5 / c->state_v_dew.d);
  m.setState_dTxi(dMiddle, c->state_l_bubble.T + 5, w09, c);
  EXPECT_EQ(c->state.p, -1);
  EXPECT_EQ(c->state_liq.d, -1);
  EXPECT_TRUE(anyContains(context.take(), "Not implemented for mixtures"));

  // One-phase (d, T): cv, w and the Joule-Thomson coefficient from the same
  // evaluation as p.
  m.setState_dTxi(950, 320, w09, c);
  ASSERT_GT(c->state.p, 0.0);
  double cv = 0, w = 0;
  Korvella::HelmholtzMixture::MixtureEvaluation e;
  Korvella::HelmholtzMixture::MixtureStateOutputs out;
  out.cv = &cv;
  out.w = &w;
  m.equation().getState(e, 950, 320, w09, out, 0);
  EXPECT_DOUBLE_EQ(c->state.cv, cv);
  EXPECT_DOUBLE_EQ(c->state.w, w);

  // A two-phase (p, h) state carries the two-phase cv, the same as (p, s).
  m.setState_phxi(1e6, hMiddle, w09, c);
  ASSERT_EQ(c->twoPhase, 1);
  const double cvPh = c->state.cv, s = c->state.s;
  m.setState_psxi(1e6, s, w09, c);
  EXPECT_NEAR(cvPh, c->state.cv, 1e-3 * std::fabs(cvPh));
}

// d(rho)/d(xi) at constant p and h against a central difference of rho over
// separate objects, away from the band and next to it (where the forward
// step lands in the two-phase band and the model steps backward).
TEST_F(OldMixtureModel, CompositionDerivative) {
  RecordingContext context;
  MixtureObject object(kOld, 0.5, context), probe(kOld, 0.5, context);
  WaterAmmoniaModel& m = *object.mixture();
  const double w[2] = {0.5, 0.5};
  m.setSaturationProperties_pxi(1e6, w, object.cache);
  const double hb = object.cache->state_l_bubble.h, hd = object.cache->state_v_dew.h;
  for (double h : {hb - 2e5, hd + 3e5, hb - 0.005 * (hd - hb)}) {
    m.setState_phxi(1e6, h, w, object.cache);
    ASSERT_EQ(object.cache->twoPhase, 0);
    const double derivative = object.cache->state.drhodxi_ph[0];
    const double step = 1e-5;
    double rho[2];
    for (int k = 0; k < 2; ++k) {
      const double wk[2] = {0.5 + (k == 0 ? step : -step), 0};
      m.setState_phxi(1e6, h, wk, probe.cache);
      ASSERT_EQ(probe.cache->twoPhase, 0) << h << " " << k;
      rho[k] = probe.cache->state.d;
    }
    const double central = (rho[0] - rho[1]) / (2 * step);
    EXPECT_NEAR(derivative, central, 2e-2 * std::fabs(central)) << h;
  }
}

TEST_F(OldMixtureModel, TwoObjectsOnTwoThreadsGiveOneThreadResults) {
  // A context belongs to one thread: each sweep has its own.
  auto sweep = [&](std::vector<double>& out) {
    RecordingContext context;
    MixtureObject object(kOld, 0.5, context);
    for (int i = 0; i < 60; ++i) {
      const double xi[2] = {0.2 + 0.01 * i, 0};
      object.model->setState_phxi(2e5 + 5e4 * i, -1e5 + 4e4 * i, xi, object.cache);
      out.push_back(object.cache->state.T);
      out.push_back(object.cache->state.d);
      object.model->setState_pTxi(3e6, 350 + i, xi, object.cache);
      out.push_back(object.cache->state.h);
    }
  };
  korvella::test::expectOneThreadResults(sweep);
}

}  // namespace
