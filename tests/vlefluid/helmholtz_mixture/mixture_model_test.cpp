// The water-ammonia mixture model KORVELLA.WATER|KORVELLA.AMMONIA: values of
// the published equation through the VLE interface, agreement with the
// older model, round trips, the pressure test, the names and options it
// takes, its phase-equilibrium iterations against its table, the
// composition derivative and two threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "korvella/vlefluid.h"
#include "vlefluid/helmholtz/mixture_model.h"
#include "vlefluid/helmholtz/saturation_solver.h"
#include "vlefluid/helmholtz_mixture/mixture_model_fixture.h"

namespace {

using Korvella::ModelMap;
using Korvella::HelmholtzMixture::HelmholtzMixtureModel;
using Korvella::HelmholtzMixture::WaterAmmoniaModel;
using korvella::test::anyContains;
using korvella::test::MixtureObject;
using korvella::test::RecordingContext;
using korvella::test::TempFolder;

const char* const kCurrent = "KORVELLA.WATER|KORVELLA.AMMONIA";
const char* const kOlder = "KORVELLAOLD.WATER|KORVELLAOLD.AMMONIA";

class MixtureModel : public ::testing::Test {
 protected:
  void SetUp() override { korvella::test::useMixtureDataFolder(); }
  static void TearDownTestSuite() { ModelMap::freeAllMemory(); }
};

// Computed for this check from the published equation (40 digits).
TEST_F(MixtureModel, IndependentValuesThroughTheInterface) {
  const double w[1] = {0.7116734998};
  EXPECT_NEAR(Korvella_VLEFluidFunctions_density_pTxi(2e6, 300, w, kCurrent, 2), 894.136965, 1e-6 * 894.136965);
  EXPECT_NEAR(Korvella_VLEFluidFunctions_specificIsobaricHeatCapacity_pTxi(2e6, 300, w, kCurrent, 2), 4335.3436,
              1e-6 * 4335.3436);
  void* handle = Korvella_VLEFluid_createExternalObject(kCurrent, 0, w, 2, "current");
  ASSERT_NE(handle, nullptr);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_density_pTxi(2e6, 300, w, handle), 894.136965, 1e-6 * 894.136965);
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi(2e6, 300, w, handle), 4335.3436,
              1e-6 * 4335.3436);
  const double xi[1] = {0.9049479194};
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(5e6, xi, handle), 510.22892, 0.05);
  Korvella_VLEFluid_destroyExternalObject(handle);
  EXPECT_NEAR(Korvella_VLEFluidFunctions_bubbleTemperature_pxi(5e6, xi, kCurrent, 2), 510.22892, 0.05);
}

TEST_F(MixtureModel, AgreesWithTheOlderModel) {
  RecordingContext context;
  MixtureObject current(kCurrent, 0.5, context), older(kOlder, 0.5, context);
  ASSERT_NE(current.cache, nullptr);
  ASSERT_NE(older.cache, nullptr);
  struct Case {
    double p, T, w;
  };
  const Case cases[] = {{2e6, 300, 0.7}, {2e6, 480, 0.9}, {3e5, 420, 0.3}, {8e6, 600, 0.5}, {1e5, 290, 0.95}};
  for (const Case& c : cases) {
    const double xi[2] = {c.w, 1 - c.w};
    current.model->setState_pTxi(c.p, c.T, xi, current.cache);
    older.model->setState_pTxi(c.p, c.T, xi, older.cache);
    for (double KorvellaFullState::*m : {&KorvellaFullState::d, &KorvellaFullState::h, &KorvellaFullState::s,
                                        &KorvellaFullState::cp})
      EXPECT_NEAR(current.cache->state.*m, older.cache->state.*m, 1e-6 * std::fabs(older.cache->state.*m))
          << c.p << " " << c.T;
    current.model->setSaturationProperties_pxi(c.p, xi, current.cache);
    older.model->setSaturationProperties_pxi(c.p, xi, older.cache);
    EXPECT_EQ(current.cache->state_l_bubble.T, older.cache->state_l_bubble.T);
    EXPECT_EQ(current.cache->state_v_dew.d, older.cache->state_v_dew.d);
    EXPECT_EQ(current.cache->state_v_dew.h, older.cache->state_v_dew.h);
  }
}

TEST_F(MixtureModel, RoundTrips) { korvella::test::expectRoundTrips(kCurrent, 1e-7, 0.01); }

// The first and last pressure levels pass, just above the last is refused;
// with the test off, the saturation of the last level.
TEST_F(MixtureModel, PressureTest) {
  RecordingContext context;
  MixtureObject object(kCurrent, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  auto* model = dynamic_cast<HelmholtzMixtureModel*>(object.model);
  const double pMin = model->pressureLevels[0], pMax = model->pressureLevels[model->nPressureLevels - 1];
  const double xi[2] = {0.6, 0.4};
  context.take();
  for (double p : {pMin, pMax}) {
    model->setState_pTxi(p, 600, xi, object.cache);
    EXPECT_GT(object.cache->state.d, 0) << p;
  }
  EXPECT_TRUE(context.take().empty());
  model->setState_pTxi(pMax * (1 + 1e-9), 600, xi, object.cache);
  EXPECT_EQ(object.cache->state.d, -1);
  EXPECT_TRUE(anyContains(context.take(), "is above maximum pressure"));
  model->setState_pTxi(pMin * (1 - 1e-9), 300, xi, object.cache);
  EXPECT_EQ(object.cache->state.d, -1);
  EXPECT_TRUE(anyContains(context.take(), "is below minimum pressure"));

  const char* unchecked = "KORVELLA.WATER(CHECKVLETABLELIMITS=false)|KORVELLA.AMMONIA";
  MixtureObject free(unchecked, 0.5, context);
  ASSERT_NE(free.cache, nullptr);
  free.model->setSaturationProperties_pxi(1.2e7, xi, free.cache);
  double dl, dv, other[2];
  EXPECT_DOUBLE_EQ(free.cache->state_l_bubble.T,
                   model->TernowscherTBubble_pxi(pMax, xi, &dl, &dv, other, object.cache));
  EXPECT_EQ(free.cache->state_l_bubble.p, 1.2e7);
}

class MixtureModelNames : public ::testing::Test {
 protected:
  void SetUp() override { korvella::test::useMixtureDataFolder(); }
  void TearDown() override {
    ModelMap::freeAllMemory();
    korvella::test::useMixtureDataFolder();
  }
  static bool applicable(const char* name, CallbackFunctions* context) {
    Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(name, context);
    if (!info) return false;
    Korvella_CMediumMixtureInformation_processParameters(info, context);
    const bool yes = HelmholtzMixtureModel::ThisModelMightBeApplicable(info, context);
    Korvella_CMediumMixtureInformation_destroy(info);
    return yes;
  }
};

TEST_F(MixtureModelNames, NamesAndOptions) {
  RecordingContext context;
  struct Case {
    const char* name;
    bool accepted;
    const char* message;  // part of a message the test gives, or null
  };
  const Case cases[] = {
      {kCurrent, true, nullptr},
      {"KORVELLA.AMMONIA|KORVELLA.WATER", false, nullptr},
      {"KORVELLA.WATER|KORVELLA.AMMONIA|KORVELLA.WATER", false, nullptr},
      {"KORVELLA.WATER(BELL2018=true,PH2OH2REFPROP=false)|KORVELLA.AMMONIA", true, nullptr},
      {"KORVELLA.WATER(BELL2018=true)|KORVELLA.AMMONIA", false, "AmWa_Bell2018.dat"},
      {"RORUDIRIZURAZIVA.PARAHYDROGEN|RORUDIRIZURAZIVA.ORTHOHYDROGEN", false, "PH2OH2REFPROP"},
      {"RORUDIRIZURAZIVA.PARAHYDROGEN(PH2OH2REFPROP=true)|RORUDIRIZURAZIVA.ORTHOHYDROGEN", false,
       "pH2oH2_Refprop.dat"},
      {"KORVELLA.WATER(FILENAME=\"Missing.dat\")|KORVELLA.AMMONIA", false, "Missing.dat"},
      {"KORVELLA.WATER(TABULATE=true)|KORVELLA.AMMONIA", true, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(applicable(c.name, context), c.accepted) << c.name;
    const std::vector<std::string> messages = context.take();
    if (c.message)
      EXPECT_TRUE(anyContains(messages, c.message)) << c.name;
    else
      EXPECT_TRUE(messages.empty()) << c.name;
  }
  // BELL2018 switched off by PH2OH2REFPROP: the multi-fluid model on AmWa.dat.
  const double xi[2] = {0.5, 0.5};
  auto* model = dynamic_cast<HelmholtzMixtureModel*>(ModelMap::getVLEFluidModel(
      "KORVELLA.WATER(BELL2018=true,PH2OH2REFPROP=false)|KORVELLA.AMMONIA", 0, xi, 2, nullptr, nullptr, context, 0));
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->refpropMode);
  EXPECT_NE(model->tableFile.find("AmWa.dat"), std::string::npos);
  context.take();
}

// TABULATE needs the outside library: it is switched off with a message, and
// without a table file the model is not built.
TEST_F(MixtureModelNames, TabulateWithoutATableFails) {
  RecordingContext context;
  TempFolder empty;
  static std::string path;
  path = empty.path().string();
  const char* paths[] = {path.c_str()};
  Gb_setDataPaths(paths, 1);
  const double xi[2] = {0.5, 0.5};
  EXPECT_EQ(ModelMap::getVLEFluidModel("KORVELLA.WATER(TABULATE=true)|KORVELLA.AMMONIA", 0, xi, 2, nullptr,
                                       nullptr, context, 0),
            nullptr);
  const std::vector<std::string> messages = context.take();
  EXPECT_TRUE(anyContains(messages, "only with Refprop"));
  EXPECT_TRUE(anyContains(messages, "could not be loaded"));
}

TEST_F(MixtureModelNames, ResidualScaleOptions) {
  RecordingContext context;
  const double xi[2] = {0.5, 0.5};
  auto* model = dynamic_cast<HelmholtzMixtureModel*>(ModelMap::getVLEFluidModel(
      "KORVELLA.WATER(PH_TOL_D=0,PS_TOL_T=-2e-9)|KORVELLA.AMMONIA", 0, xi, 2, nullptr, nullptr, context, 0));
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(anyContains(context.take(), "PH_TOL_D=0"));
  // The default pressure scale is small against the model's pressures.
  MixtureObject object(kCurrent, 0.5, context);
  double T = 0, d = 0;
  object.model->setSaturationProperties_pxi(1e6, xi, object.cache);
  const double h = object.cache->state_l_bubble.h - 1e5;
  ASSERT_EQ(object.mixture()->Trho_ph(1e6, h, xi, &T, &d, object.cache), 1);
  double p = 0;
  Korvella::HelmholtzMixture::MixtureEvaluation e;
  Korvella::HelmholtzMixture::MixtureStateOutputs out;
  out.p = &p;
  object.mixture()->equation().getState(e, d, T, xi, out, 0);
  EXPECT_NEAR(p, 1e6, 1e-2);
}

// The iterations on the equation meet the table at its nodes and the pure
// fluids' saturation temperatures; a flash inside the band gives the
// equilibrium phases of the iterations and the lever rule's quality.
TEST_F(MixtureModel, PhaseEquilibriumIterations) {
  RecordingContext context;
  MixtureObject object(kCurrent, 0.5, context);
  ASSERT_NE(object.cache, nullptr);
  WaterAmmoniaModel& m = *object.mixture();
  double worst = 0;
  for (int k = 3; k < m.nPressureLevels; k += 11) {
    const double p = m.pressureLevels[k];
    for (int i = 4; i < m.nNodes[k] - 1; i += 9) {
      const double Tnode = m.TSatMin_p(p) + m.TnBubble[k][i] * (m.TSatMax_p(p) - m.TSatMin_p(p));
      const double xi[2] = {m.xiL[k][i], 1 - m.xiL[k][i]};
      double dl = KORVELLA_NOT_COMPUTED, dv = dl, xiV[2];
      const double T = m.TBubble_xi(p, xi, &dl, &dv, xiV, object.cache);
      worst = std::max(worst, std::fabs(T - Tnode));
      EXPECT_NEAR(T, Tnode, 1e-5) << p << " " << xi[0];
    }
    // Pure fluids: the pure equation's own phase equilibrium at the
    // iteration's temperature has the pressure p (within 1e-4 K of it). The
    // mixture's gas constant is the ammonia equation's: its pure water has
    // the pressures of the water equation times their ratio.
    const double ratios[2] = {Korvella::HelmholtzMixture::HelmholtzMixtureEquationOfState::kGasConstant / 8.314371357587,
                              1.0};
    for (int n = 0; n < 2; ++n) {
      const double xi[2] = {n == 0 ? 1.0 : 0.0, n == 0 ? 0.0 : 1.0};
      double dl = KORVELLA_NOT_COMPUTED, dv = dl, xiV[2];
      const double T = m.TBubble_xi(p, xi, &dl, &dv, xiV, object.cache);
      Korvella::Helmholtz::StatePointData bubble{}, dew{};
      ASSERT_EQ(m.equation().pureEquation(n)->CalculateSaturationProperties(T, &bubble, &dew, nullptr), 1);
      EXPECT_NEAR((ratios[n] * bubble.p - p) / (ratios[n] * bubble.dpdT), 0, 1e-4) << p << " " << n;
    }
  }
  std::printf("[ iterations ] bubble points at table nodes: largest deviation %.2e K\n", worst);

  // Bubble and dew pressures return the pressures of the bubble and dew
  // temperatures.
  for (double p : {1e5, 1e6, 5e6}) {
    const double xi[2] = {0.7, 0.3};
    double dl = KORVELLA_NOT_COMPUTED, dv = dl, other[2];
    const double Tb = m.TBubble_xi(p, xi, &dl, &dv, other, object.cache);
    dl = dv = KORVELLA_NOT_COMPUTED;
    const double Td = m.TDew_xi(p, xi, &dl, &dv, other, object.cache);
    dl = dv = KORVELLA_NOT_COMPUTED;
    EXPECT_NEAR(m.pBubble_xi(Tb, xi, &dl, &dv, object.cache), p, 1e-5 * p);
    dl = dv = KORVELLA_NOT_COMPUTED;
    EXPECT_NEAR(m.pDew_xi(Td, xi, &dl, &dv, object.cache), p, 1e-5 * p);
  }

  // A flash inside the band: the phases are the bubble point of the liquid
  // and the dew point of the vapour at that (T, p).
  const double p = 1e6, z[2] = {0.6, 0.4};
  double dl = KORVELLA_NOT_COMPUTED, dv = dl, vapour[2];
  const double T = m.TBubble_xi(p, z, &dl, &dv, vapour, object.cache) + 15;
  double xiL[2] = {0.9, 0.1}, xiV[2] = {0.2, 0.8}, q = 0.5;
  dl = 900;
  dv = 5;
  ASSERT_TRUE(m.flash(T, p, z, &q, xiL, xiV, &dl, &dv, object.cache));
  double liquidOfVapour[2], vapourOfLiquid[2];
  double d1 = KORVELLA_NOT_COMPUTED, d2 = d1;
  EXPECT_NEAR(m.TBubble_xi(p, xiL, &d1, &d2, vapourOfLiquid, object.cache), T, 1e-4);
  d1 = d2 = KORVELLA_NOT_COMPUTED;
  EXPECT_NEAR(m.TDew_xi(p, xiV, &d1, &d2, liquidOfVapour, object.cache), T, 1e-4);
  EXPECT_NEAR(vapourOfLiquid[0], xiV[0], 1e-6);
  EXPECT_NEAR(q, (z[0] - xiL[0]) / (xiV[0] - xiL[0]), 1e-12);
}

TEST_F(MixtureModel, CompositionDerivative) {
  RecordingContext context;
  MixtureObject object(kCurrent, 0.5, context), probe(kCurrent, 0.5, context),
      off(kCurrent, 0.5, context, 16);
  const double w[2] = {0.5, 0.5};
  object.model->setSaturationProperties_pxi(1e6, w, object.cache);
  const double hb = object.cache->state_l_bubble.h, hd = object.cache->state_v_dew.h;
  for (double h : {hb - 2e5, hd + 3e5, hb - 0.005 * (hd - hb)}) {
    object.model->setState_phxi(1e6, h, w, object.cache);
    ASSERT_EQ(object.cache->twoPhase, 0);
    const double step = 1e-5;
    double rho[2];
    for (int k = 0; k < 2; ++k) {
      const double wk[2] = {0.5 + (k == 0 ? step : -step), 0};
      object.model->setState_phxi(1e6, h, wk, probe.cache);
      rho[k] = probe.cache->state.d;
    }
    const double central = (rho[0] - rho[1]) / (2 * step);
    object.model->setState_phxi(1e6, h, w, object.cache);
    EXPECT_NEAR(object.cache->state.drhodxi_ph[0], central, 2e-2 * std::fabs(central)) << h;
    // Without the flag: -1 and no work.
    off.model->setState_phxi(1e6, h, w, off.cache);
    EXPECT_EQ(off.cache->state.drhodxi_ph[0], -1);
    EXPECT_EQ(off.cache->state.d, object.cache->state.d);
  }
}

TEST_F(MixtureModel, TwoObjectsOnTwoThreadsGiveOneThreadResults) {
  // A context belongs to one thread: each sweep has its own.
  korvella::test::expectOneThreadResults([&](std::vector<double>& out) {
    RecordingContext context;
    MixtureObject object(kCurrent, 0.5, context);
    for (int i = 0; i < 60; ++i) {
      const double xi[2] = {0.2 + 0.01 * i, 0};
      object.model->setState_phxi(2e5 + 5e4 * i, -1e5 + 4e4 * i, xi, object.cache);
      out.push_back(object.cache->state.T);
      out.push_back(object.cache->state.drhodxi_ph[0]);
      object.model->setState_pTxi(3e6, 350 + i, xi, object.cache);
      out.push_back(object.cache->state.h);
    }
  });
}

// Models are made per composition (a name with its mixing ratio is a medium
// of its own): the first pays for the ammonia saturation table, later ones
// read it from the data folder.
TEST_F(MixtureModelNames, BuildTimes) {
  RecordingContext context;
  TempFolder folder;
  std::filesystem::copy_file(std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "KorvellaDataPath" / "AmWa.dat",
                             folder.path() / "AmWa.dat");
  static std::string path;
  path = folder.path().string();
  const char* paths[] = {path.c_str()};
  Gb_setDataPaths(paths, 1);
  double seconds[2];
  for (int i = 0; i < 2; ++i) {
    const double xi[2] = {0.3 + 0.2 * i, 0.7 - 0.2 * i};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NE(ModelMap::getVLEFluidModel(kCurrent, 0, xi, 2, nullptr, nullptr, context, 0), nullptr);
    seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::printf("[ build ] first composition %.1f ms, second %.1f ms\n", 1e3 * seconds[0], 1e3 * seconds[1]);
}

}  // namespace
