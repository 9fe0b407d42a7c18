// Spline tables sampled from a two-component source with a temperature glide:
// the two-phase region is tabulated on its own normalised grid, and the
// table's two-phase quality and temperature are checked against the closed
// form of the binary, not against the table's own sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "support/glide_binary.h"
#include "support/recording_context.h"
#include "table_model.h"
#include "table_model_fixture.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace korvella::test {
namespace {

using Korvella::SplineInterpolationModel;

constexpr const char* kGlideTable =
    "INTERPOLATION.CREATESPLINE(P=[1e5, 2e6, 30], H=[-7.5e5, 4e5, 50], "
    "NSTEPSAT=100, "
    "MEDIUMNAME=GLIDE.A;GLIDE.B, NOSURFACETENSION%s)";

std::string glideTable(const char* extra) {
  char name[256];
  std::snprintf(name, sizeof name, kGlideTable, extra);
  return name;
}

SplineInterpolationModel* modelOf(void* object) {
  return dynamic_cast<SplineInterpolationModel*>(
      static_cast<VLEFluidMixtureCache*>(object)->vleFluidModel);
}

void checkTwoPhaseStates() {
  TableObject table(glideTable(", XI=[0.5, 0.5]"));
  ASSERT_NE(table.get(), nullptr);
  SplineInterpolationModel* m = modelOf(table.get());
  ASSERT_NE(m, nullptr);
  const SplineInterpolConfigStructure& c = m->config;
  EXPECT_EQ(m->sourceMedium, nullptr);
  EXPECT_EQ(m->xi[0], 0.5);
  EXPECT_EQ(m->xi[1], 0.5);

  // Four fix tables on the first _pcIndex + 2 pressure knots and twenty
  // normalised enthalpies 0 ... 1, every row running from 0 to 1.
  ASSERT_EQ(c.twoPhaseRegionFix, 1);
  ASSERT_EQ(c.nSteph2p, 20);
  EXPECT_EQ(c.Knotsh2p[0], 0.0);
  EXPECT_EQ(c.Knotsh2p[19], 1.0);
  for (const void* cm : {c.qq2pCMatrix, c.qT2pCMatrix, c.qv2pCMatrix, c.qs2pCMatrix})
    EXPECT_NE(cm, nullptr);
  for (double** nodes : {m->qq2pNodes, m->qT2pNodes, m->qv2pNodes, m->qs2pNodes}) {
    ASSERT_NE(nodes, nullptr);
    for (int i = 0; i <= c._pcIndex + 1; ++i) {
      EXPECT_EQ(nodes[i][0], 0.0);
      EXPECT_EQ(nodes[i][19], 1.0);
      for (int k = 1; k < 19; ++k) EXPECT_TRUE(nodes[i][k] > 0 && nodes[i][k] < 1) << i << " " << k;
    }
  }

  // Inside the two-phase region, away from the lowest cell and from the two
  // cells below the table's top: the binary's dew line still rises there, and
  // the gap filling extrapolates the dew side's columns up to the top row.
  TwoPhaseDeviation worst;
  for (int i = 1; i < c._pcIndex - 1; ++i)
    for (double f : {0.0, 0.37, 0.81})
      addTwoPhaseDeviation(table.get(), c.Knotsp[i] * std::pow(c.Knotsp[i + 1] / c.Knotsp[i], f),
                           0.5, &worst);
  const double worstQ = worst.q, worstT = worst.T;
  const int states = worst.states;
  std::printf("two-phase (%d states): q %.3g, T %.3g K\n", states, worstQ, worstT);
  EXPECT_GT(states, 200);
  EXPECT_LT(worstQ, 1e-3);
  EXPECT_LT(worstT, 0.05);

  // The binary's stated critical point lies above the table, so the node the
  // table's critical data would come from lies in the two-phase gap: they
  // come from the source's record, without the caloric values.
  double dc, hc, pc, sc, Tc;
  {
    const double xi[2] = {0.5, 0.5};
    void* source = Korvella_VLEFluid_createExternalObject("GLIDE.A|GLIDE.B", 0, xi, 2, "src");
    ASSERT_NE(source, nullptr);
    Korvella_VLEFluid_criticalDataRecord_xi(xi, source, &dc, &hc, &pc, &sc, &Tc);
    Korvella_VLEFluid_destroyExternalObject(source);
  }
  EXPECT_EQ(m->Tc, Tc);
  EXPECT_EQ(m->pc, pc);
  EXPECT_EQ(m->dc, dc);
  EXPECT_EQ(m->sc, sc);
  EXPECT_EQ(m->hc, hc);
  for (double v : {m->cpc, m->betac, m->kappac, m->lambdac, m->etac}) EXPECT_EQ(v, -1.0);
}

TEST(SplineTabulationOfAMixture, TwoPhaseStatesFollowTheBinary) {
  GlideBinaryScope scope;
  checkTwoPhaseStates();
  Korvella_freeAllMemory();
}

TEST(SplineTabulationOfAMixture, WithoutACompositionTheSourcesDefaultIsTabulated) {
  GlideBinaryScope scope;
  {
    TableObject table(glideTable(""));
    ASSERT_NE(table.get(), nullptr);
    SplineInterpolationModel* m = modelOf(table.get());
    EXPECT_EQ(m->xi[0], GlideBinary::kDefaultXi[0]);
    EXPECT_EQ(m->xi[1], GlideBinary::kDefaultXi[1]);
    const double p = 5e5;
    double d[10];
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, table.get(), &d[0], &d[1], &d[2], &d[3],
                                               &d[4], &d[5], &d[6], &d[7], &d[8], &d[9]);
    EXPECT_NEAR(d[4], GlideBinary::bubbleTemperature(p, GlideBinary::kDefaultXi[0]), 0.05);
    EXPECT_NEAR(d[9], GlideBinary::dewTemperature(p, GlideBinary::kDefaultXi[0]), 0.05);
  }
  Korvella_freeAllMemory();
}

// A fix point the source cannot compute is replaced by the spline through
// the valid points of its row; the other rows are untouched.
TEST(SplineTabulationOfAMixture, AFailedTwoPhasePointIsRepairedFromItsRow) {
  GlideBinaryScope scope;
  std::vector<double> kept[4];
  const int row = 5, column = 7;
  double h;
  {
    TableObject reference(glideTable(", XI=[0.5, 0.5]"));
    ASSERT_NE(reference.get(), nullptr);
    SplineInterpolationModel* r = modelOf(reference.get());
    const double p = r->config.Knotsp[row];
    double d[10];
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, reference.get(), &d[0], &d[1], &d[2],
                                               &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9]);
    const double xi[2] = {0.5, 0.5};
    void* source = Korvella_VLEFluid_createExternalObject("GLIDE.A|GLIDE.B", 0, xi, 2, "src");
    double hl, hv, other[8];
    Korvella_VLEFluid_saturationProperties_pxi(p, xi, source, &other[0], &hl, &other[1], &other[2],
                                               &other[3], &other[4], &hv, &other[5], &other[6],
                                               &other[7]);
    Korvella_VLEFluid_destroyExternalObject(source);
    h = hl + column * (hv - hl) / 19;
    double** fix[4] = {r->qq2pNodes, r->qT2pNodes, r->qv2pNodes, r->qs2pNodes};
    for (int t = 0; t < 4; ++t)
      for (int i = 0; i <= r->config._pcIndex + 1; ++i)
        kept[t].insert(kept[t].end(), fix[t][i], fix[t][i] + 20);
  }
  Korvella_freeAllMemory();

  GlideBinary::failLow = h - 0.5;
  GlideBinary::failHigh = h + 0.5;
  {
    TableObject table(glideTable(", XI=[0.5, 0.5]"));
    GlideBinary::failLow = GlideBinary::failHigh = 0;
    ASSERT_NE(table.get(), nullptr);
    SplineInterpolationModel* m = modelOf(table.get());
    double** repaired[4] = {m->qq2pNodes, m->qT2pNodes, m->qv2pNodes, m->qs2pNodes};
    for (int t = 0; t < 4; ++t)
      for (int i = 0; i <= m->config._pcIndex + 1; ++i)
        for (int k = 0; k < 20; ++k) {
          const double before = kept[t][static_cast<size_t>(i * 20 + k)];
          if (i == row && k == column) {
            EXPECT_NE(repaired[t][i][k], before);
            EXPECT_NEAR(repaired[t][i][k], before, 2e-3) << t;
          } else if (i == row) {
            EXPECT_NEAR(repaired[t][i][k], before, 1e-12) << t << " " << k;
          } else {
            EXPECT_EQ(repaired[t][i][k], before) << t << " " << i << " " << k;
          }
        }
  }
  Korvella_freeAllMemory();
}

}  // namespace
}  // namespace korvella::test
