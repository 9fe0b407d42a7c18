// The two-component mixture spline base on the analytic Raoult binary of
// support/raoult_mixture.h. Bubble and dew temperatures and pressures and the
// flash are checked against the closed-form mixture; the table file against
// its layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "support/raoult_mixture.h"
#include "support/recording_host.h"
#include "vlefluid/core/spline_mixture_model.h"

using namespace korvella::test;
using Korvella::SplineMixtureModel;
namespace fs = std::filesystem;

namespace {

using namespace korvella::test::raoult;
using RaoultModel = korvella::test::RaoultMixtureModel;

// Table shape of the fixture.
constexpr double kPMin = 5e4, kPMax = 2e6;
constexpr int kLevels = 15, kSatNodes = 40, kCompNodes = 25;

// Every test gets its own context, medium information and scratch folder. Models hold both
// pointers but are locals of the test bodies, so they are gone before TearDown destroys what they
// point to.
class SplineMixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = newRecordingContext();
    clearRecordedMessages();
    info_ = Korvella_CMediumMixtureInformation_construct("KORVELLA.A|KORVELLA.B", context_);
    info_->ncAutodetect = 2;
    // The process id keeps test processes running at the same time out of each other's files.
    // Tests within one process reuse the name, which works because TearDown removes the folder.
    dir_ = fs::temp_directory_path() / ("korvella_spline_mixture_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The information was constructed with the context, so it goes first and the context after it.
    info_->destroy(info_);
    context_->destroy(context_);
    fs::remove_all(dir_);
  }
  // Builds a model with the fixture's table shape. The check is an EXPECT because ASSERT macros
  // need a function returning void, so after a failed build the caller still gets a model and its
  // own checks run on it.
  std::unique_ptr<RaoultModel> tabulated() {
    auto model = std::make_unique<RaoultModel>(info_, context_);
    EXPECT_TRUE(model->calcSplineData(kPMin, kPMax, kLevels, kSatNodes, kCompNodes, 2,
                                      model->mixtureCache));
    return model;
  }
  std::string file(const char* name) { return (dir_ / name).string(); }

  MessageStateGuard guard_;
  CallbackFunctions* context_ = nullptr;
  Korvella_CMediumMixtureInformation* info_ = nullptr;
  fs::path dir_;
};

TEST_F(SplineMixtureTest, SaturationBoundsFollowTheCurvesAndGoOnInLnP) {
  // Without tables there are no bounds to report, and all six outputs are -1, the indices
  // included.
  RaoultModel empty(info_, context_);
  double b[6];
  empty.getOuterBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  for (double v : b) EXPECT_EQ(v, -1);

  auto model = tabulated();
  // Component 0 boils at the lower temperature, so it supplies the TSatMin curve and component 1
  // the TSatMax curve.
  EXPECT_EQ(model->iTSatMin, 0);
  EXPECT_EQ(model->iTSatMax, 1);
  // 4e6 is twice kPMax: the pure-component curves have to hold beyond the pressure levels of the
  // composition tables.
  for (double p : {6e4, 3e5, 1.5e6, 4e6}) {
    EXPECT_NEAR(model->TSatMin_p(p), Tsat(0, p), 0.01) << p;
    EXPECT_NEAR(model->TSatMax_p(p), Tsat(1, p), 0.01) << p;
  }
  // Beyond the curve's end: T(pe) + pe T'(pe) ln(p/pe), T' of the curve.
  const double slope = kB[1] / std::pow(kA - std::log(kPc), 2) / kPc;
  // The natural end of the spline bends its end slope a little.
  EXPECT_NEAR(model->TSatMax_p(2 * kPc), Tsat(1, kPc) + kPc * slope * std::log(2.0), 0.2);
  // The three pressures are equally spaced in ln p, each ln 2 above the one before. On a straight
  // line in ln p the two temperature steps are therefore equal, whatever the slope.
  const double t1 = model->TSatMax_p(kPc), t2 = model->TSatMax_p(2 * kPc),
               t4 = model->TSatMax_p(4 * kPc);
  EXPECT_NEAR(t4 - t2, t2 - t1, 1e-9);  // straight in ln p

  // The outputs are lowest and highest pressure, lowest and highest temperature, then the
  // component index of each temperature. The lowest temperature is component 0 at kPMin, the
  // highest component 1 at kPMax.
  model->getOuterBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  EXPECT_NEAR(b[0], kPMin, 1e-6 * kPMin);
  EXPECT_NEAR(b[1], kPMax, 1e-6 * kPMax);
  EXPECT_NEAR(b[2], Tsat(0, kPMin), 0.01);
  EXPECT_NEAR(b[3], Tsat(1, kPMax), 0.01);
  EXPECT_EQ(b[4], 0);
  EXPECT_EQ(b[5], 1);
}

TEST_F(SplineMixtureTest, BubbleAndDewTemperaturesAndPressures) {
  auto model = tabulated();
  VLEFluidMixtureCache* cache = model->mixtureCache;
  for (double p : {8e4, 3.3e5, 1.2e6}) {
    for (double z : {0.2, 0.5, 0.8}) {
      SCOPED_TRACE(testing::Message() << "p=" << p << " z=" << z);
      // These functions take both fractions, not just the first, and the two sum to 1.
      const double xi[2] = {z, 1 - z};
      double dl, dv, other[2];
      // At the bubble point the liquid has the overall composition, so dl is compared at z and
      // `other` receives the vapour's composition. By Raoult's law that is z Psat0(T) / p.
      const double Tb = model->TernowscherTBubble_pxi(p, xi, &dl, &dv, other, cache);
      EXPECT_NEAR(Tb, bubbleT(p, z), 0.02);
      EXPECT_NEAR(dl, liquidDensity(z), 0.05);
      EXPECT_NEAR(dv, vapourDensity(p, Tb), 2e-3 * dv);
      EXPECT_NEAR(other[0], z * Psat(0, bubbleT(p, z)) / p, 1e-3);
      EXPECT_DOUBLE_EQ(other[0] + other[1], 1);

      // At the dew point the roles swap: the vapour has composition z and `other` is the liquid's,
      // z p / Psat0(T).
      const double Td = model->TernowscherTDew_pxi(p, xi, &dl, &dv, other, cache);
      EXPECT_NEAR(Td, dewT(p, z), 0.02);
      EXPECT_NEAR(other[0], z * p / Psat(0, dewT(p, z)), 1e-3);

      // Halfway between bubble and dew temperature, p lies between the dew and bubble pressures at
      // T. The bubble pressure is the weighted mean of the two Psat, the dew pressure their
      // weighted harmonic mean: with z = 0.5 and Psat of 4 and 1 these are 2.5 and 1.6.
      const double T = 0.5 * (Tb + Td);
      const double pb = model->TernowscherpBubble_Txi(T, xi, &dl, &dv, other, cache);
      EXPECT_NEAR(pb, z * Psat(0, T) + (1 - z) * Psat(1, T), 1e-3 * pb);
      const double pd = model->TernowscherpDew_Txi(T, xi, &dl, &dv, other, cache);
      EXPECT_NEAR(pd, 1 / (z / Psat(0, T) + (1 - z) / Psat(1, T)), 1e-3 * pd);
    }
  }
  // A temperature no pressure of the table reaches.
  const double xi[2] = {0.5, 0.5};
  // Starting from 0 shows that the failed call itself writes -1 to every output, not only to its
  // return value.
  double dl = 0, dv = 0, other[2] = {0, 0};
  EXPECT_EQ(model->TernowscherpBubble_Txi(1000, xi, &dl, &dv, other, cache), -1);
  EXPECT_EQ(dl, -1);
  EXPECT_EQ(dv, -1);
  EXPECT_EQ(other[0], -1);
  EXPECT_EQ(other[1], -1);
}

TEST_F(SplineMixtureTest, FlashAgainstTheAnalyticMixture) {
  auto model = tabulated();
  for (double p : {1e5, 7e5}) {
    for (double z : {0.3, 0.6}) {
      SCOPED_TRACE(testing::Message() << "p=" << p << " z=" << z);
      // Two fifths of the way from bubble to dew temperature is strictly inside the two-phase
      // region, so both phases exist and the lever rule has a nonzero denominator.
      const double T = bubbleT(p, z) + 0.4 * (dewT(p, z) - bubbleT(p, z));
      const double xi[2] = {z, 1 - z};
      double q, xl[2], xv[2], dl, dv, hl, hv, sl, sv, drdp, drdh, drdxi;
      model->TernowscherFlash(p, T, xi, &q, xl, xv, &dl, &dv, &hl, &hv, &sl, &sv, &drdp, &drdh,
                              &drdxi);
      const Phases ph = phasesAt(p, T);
      EXPECT_NEAR(xl[0], ph.x, 2e-3);
      EXPECT_NEAR(xv[0], ph.y, 2e-3);
      // Lever rule: with x = 0.2, y = 0.6 and z = 0.3 the vapour share is 0.1 / 0.4 = 0.25. It is
      // not the 0.4 used to place T.
      EXPECT_NEAR(q, (z - ph.x) / (ph.y - ph.x), 5e-3);
      EXPECT_NEAR(dl, liquidDensity(ph.x), 0.2);
      EXPECT_NEAR(dv, vapourDensity(p, T), 3e-3 * dv);
      EXPECT_NEAR(hl, liquidEnthalpy(T, ph.x), 50);
      EXPECT_NEAR(hv, vapourEnthalpy(T, ph.y), 50);

      // Density derivatives against finite differences of the analytic mixture.
      const double h = hl + q * (hv - hl);
      // Central differences, so each change is divided by twice its step. One of p, h and z moves
      // at a time while the other two stay fixed, which makes drdp the derivative at constant h,
      // not at constant T.
      const double dh = 200, dp = 1e-4 * p, dz = 1e-4;
      const double byH = (mixtureDensity(p, h + dh, z) - mixtureDensity(p, h - dh, z)) / (2 * dh);
      const double byP = (mixtureDensity(p + dp, h, z) - mixtureDensity(p - dp, h, z)) / (2 * dp);
      const double byZ = (mixtureDensity(p, h, z + dz) - mixtureDensity(p, h, z - dz)) / (2 * dz);
      EXPECT_NEAR(drdh, byH, 0.03 * std::fabs(byH));
      EXPECT_NEAR(drdp, byP, 0.03 * std::fabs(byP));
      EXPECT_NEAR(drdxi, byZ, 0.03 * std::fabs(byZ));
    }
  }
}

TEST_F(SplineMixtureTest, TableFileRoundTripHasTheDocumentedSize) {
  auto model = tabulated();
  // The counts come from the model, since they are what sizes the file.
  const int L = model->nPressureLevels, S = model->nSaturationNodes, C = model->nCompositionNodes;
  ASSERT_TRUE(model->saveData(file("mix.dat"), model->mixtureCache));
  // In bytes, with L = 15, S = 40 and C = 25: 64 + 180 + 1280, plus ten blocks of 4 + 15 * 204 =
  // 3064, gives 32164.
  EXPECT_EQ(fs::file_size(file("mix.dat")),
            static_cast<uintmax_t>(64 + 12 * L + 32 * S + 10 * (4 + L * (4 + 8 * C))));

  RaoultModel loaded(info_, context_);
  ASSERT_TRUE(loaded.loadData(file("mix.dat"), loaded.mixtureCache, false));
  // Has to be read before the first query on this model, so that it counts the load alone.
  EXPECT_EQ(loaded.bubbleCalls, 0);
  EXPECT_EQ(loaded.nPressureLevels, L);
  EXPECT_EQ(loaded.nCompositionNodes, C);
  for (int k = 0; k < L; ++k) {
    // The inner loop indexes both models by the first one's node count, so a mismatch has to stop
    // the test here.
    ASSERT_EQ(loaded.nNodes[k], model->nNodes[k]);
    for (int j = 0; j < model->nNodes[k]; ++j) {
      EXPECT_EQ(loaded.xiL[k][j], model->xiL[k][j]);
      EXPECT_EQ(loaded.hV[k][j], model->hV[k][j]);
      EXPECT_EQ(loaded.TnDew[k][j], model->TnDew[k][j]);
      EXPECT_EQ(loaded.dL2[k][j], model->dL2[k][j]);  // recomputed the same way
    }
  }
  const double xi[2] = {0.4, 0.6};
  double a[2], b[2], x1[2], x2[2];
  // The comparison is exact: equal tables have to give the same bits, here also without a cache.
  EXPECT_EQ(model->TernowscherTDew_pxi(2e5, xi, &a[0], &a[1], x1, nullptr),
            loaded.TernowscherTDew_pxi(2e5, xi, &b[0], &b[1], x2, nullptr));
  EXPECT_EQ(x1[0], x2[0]);

  // With Antoine ends the saturation splines change only at their ends.
  RaoultModel antoine(info_, context_);
  ASSERT_TRUE(antoine.loadData(file("mix.dat"), antoine.mixtureCache, true));
  EXPECT_NEAR(antoine.TSatMax_p(3e5), Tsat(1, 3e5), 0.01);
  // One percent above the lowest pressure, close to the end where the Antoine option acts.
  EXPECT_NEAR(antoine.TSatMin_p(kPMin * 1.01), Tsat(0, kPMin * 1.01), 0.01);
}

TEST_F(SplineMixtureTest, MissingAndDamagedFilesLeaveTheModelUnchanged) {
  RaoultModel model(info_, context_);
  // A missing file returns false without any message, unlike the damaged files below, which are
  // reported.
  EXPECT_FALSE(model.loadData(file("none.dat"), model.mixtureCache, true));
  EXPECT_TRUE(recordedTexts().empty());
  EXPECT_FALSE(model.hasTables());

  auto source = tabulated();
  ASSERT_TRUE(source->saveData(file("full.dat"), source->mixtureCache));
  std::ifstream in(file("full.dat"), std::ios::binary);
  // The extra parentheses around the first iterator keep this line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    const char* what;
    std::string content;
  };
  std::string hugeCount = bytes;
  // 2^30 columns of 8 bytes make a row of 2^33 bytes, more than a 32-bit size can hold.
  const int32_t huge = 0x40000000;
  std::memcpy(hugeCount.data(), &huge, 4);  // C
  std::string badLevel = bytes;
  const int32_t tooMany = 1000;
  // The node counts start after 12 bytes, which is also where the "header only" case ends.
  std::memcpy(badLevel.data() + 12, &tooMany, 4);  // nNodes[0]
  std::string badIndex = bytes;
  const int32_t two = 2;
  const size_t L = static_cast<size_t>(source->nPressureLevels), S = static_cast<size_t>(source->nSaturationNodes);
  // The index sits 8 bytes before the ten blocks, at 56 + 180 + 1280 = 1516 for L = 15 and S = 40.
  // Only 0 and 1 name a component.
  std::memcpy(badIndex.data() + 56 + 12 * L + 32 * S, &two, 4);  // iTSatMin
  // Cutting 9 bytes, not a multiple of 8, makes the truncated file end inside a value.
  const Case cases[] = {
      {"truncated", bytes.substr(0, bytes.size() - 9)},
      {"header only", bytes.substr(0, 12)},
      {"huge column count", hugeCount},
      {"level wider than its rows", badLevel},
      {"component index 2", badIndex},
  };
  // A good table is loaded first, so that each refused file has something it could spoil.
  ASSERT_TRUE(model.loadData(file("full.dat"), model.mixtureCache, true));
  const double before = model.TSatMax_p(3e5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearRecordedMessages();
    // The temporary stream closes at the end of this statement, so the content is on file before
    // loadData opens it. Opening it also drops the previous case's content.
    std::ofstream(file("bad.dat"), std::ios::binary) << c.content;
    EXPECT_FALSE(model.loadData(file("bad.dat"), model.mixtureCache, true));
    ASSERT_FALSE(recordedTexts().empty());
    EXPECT_NE(recordedTexts()[0].find("is refused"), std::string::npos);
    EXPECT_EQ(model.TSatMax_p(3e5), before);
  }
}

TEST_F(SplineMixtureTest, UnwritableTableKeepsTheModelWorking) {
  auto model = tabulated();
  // Saving does not create the missing folder. It returns false, and the tables in memory go on
  // answering.
  EXPECT_FALSE(model->saveData(file("no_such_folder/mix.dat"), model->mixtureCache));
  const double xi[2] = {0.5, 0.5};
  double dl, dv, other[2];
  EXPECT_NEAR(model->TernowscherTBubble_pxi(3e5, xi, &dl, &dv, other, nullptr), bubbleT(3e5, 0.5),
              0.02);
  EXPECT_FALSE(fs::exists(file("no_such_folder")));
}

TEST_F(SplineMixtureTest, LevelReachingTheCriticalLocusEndsWithTwoAppendedNodes) {
  RaoultModel model(info_, context_);
  // Has to be set before calcSplineData, which builds the rows from it.
  model.criticalAbove = 0.7;
  ASSERT_TRUE(model.calcSplineData(kPMin, kPMax, 4, 10, 12, 2, model.mixtureCache));
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const int n = model.nNodes[k];
    EXPECT_LE(n, model.nCompositionNodes);
    if (k % 2 == 0) {
      // Visited from xL = 1 down: the near-critical nodes come before two
      // nodes exist to close the level from, so they are left out.
      for (int j = 0; j < n; ++j) EXPECT_LE(model.xiL[k][j], 0.7);
      continue;
    }
    // Visited from xL = 0 up and stored reversed: the end node (Tn = 1,
    // composition 0) and the critical node lead the row.
    ASSERT_GE(n, 4);
    EXPECT_DOUBLE_EQ(model.TnBubble[k][0], 1.0);
    EXPECT_EQ(model.xiL[k][0], 0.0);
    EXPECT_EQ(model.xiV[k][0], 0.0);
    EXPECT_GT(model.xiL[k][1], 0.7);
    // At the critical node liquid and vapour are one state, so their compositions and densities
    // agree exactly.
    EXPECT_EQ(model.xiL[k][1], model.xiV[k][1]);
    EXPECT_EQ(model.dL[k][1], model.dV[k][1]);
    EXPECT_EQ(model.dL[k][0], model.dL[k][1]);
    EXPECT_EQ(model.hL[k][1], 0.5 * model.hL[k][2]);
    EXPECT_EQ(model.hV[k][2], model.hL[k][2]);
    for (int j = 2; j < n; ++j) EXPECT_LE(model.xiL[k][j], 0.7);
  }
}

}  // namespace
