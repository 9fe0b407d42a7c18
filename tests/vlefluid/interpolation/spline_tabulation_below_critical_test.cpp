// Spline tables whose pressure range ends below the source's critical point:
// the top row is then an ordinary two-phase row, not a critical one. The
// one-phase states a cell beside the saturation lines are where a wrongly
// filled gap node shows (the gap filling carries it along its column), so
// they are compared there with the source itself, over every pressure cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "korvella/korvella.h"
#include "support/glide_binary.h"
#include "table_model.h"
#include "table_model_fixture.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace korvella::test {
namespace {

using Korvella::SplineInterpolationModel;

// Largest deviations: T in K (with its state), d relative, h in J/kg; a NaN
// counts as the worst.
struct Worst {
  double T = 0, d = 0, h = 0;
  double pT = 0, hT = 0;
  void temperature(double p, double hAt, double Ta, double Tb) {
    if (!(std::fabs(Ta - Tb) <= T)) T = std::fabs(Ta - Tb), pT = p, hT = hAt;
  }
  void density(double da, double db) {
    if (!(std::fabs(da - db) <= d * db)) d = std::fabs(da - db) / db;
  }
  void enthalpy(double ha, double hb) {
    if (!(std::fabs(ha - hb) <= h)) h = std::fabs(ha - hb);
  }
};

// Table against source on the saturation lines and at h_bubble - step and
// h_dew + step, four pressures per cell from the lowest to the top knot; a
// line in the outermost enthalpy cell is compared halfway between it and the
// grid's end instead. The table is made without the soft limit of the
// states, so the outermost cells answer at the state asked.
void compareNearTheSaturationLines(void* table, void* source, const double* xi, Worst* liquid,
                                   Worst* vapour, Worst* saturated, int* states,
                                   int* outermost) {
  auto* m = dynamic_cast<SplineInterpolationModel*>(
      static_cast<VLEFluidMixtureCache*>(table)->vleFluidModel);
  ASSERT_NE(m, nullptr);
  const SplineInterpolConfigStructure& c = m->config;
  const double step = c.h_stepsize;
  const int top = c.nStepp - 1;
  for (int i = 0; i <= top; ++i)
    for (double f : {0.0, 0.25, 0.5, 0.75}) {
      if (i == top && f > 0) break;
      const double p = i == top ? c.Knotsp[top]
                                : c.Knotsp[i] * std::pow(c.Knotsp[i + 1] / c.Knotsp[i], f);
      double a[10], b[10];
      Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, table, &a[0], &a[1], &a[2], &a[3],
                                                 &a[4], &a[5], &a[6], &a[7], &a[8], &a[9]);
      Korvella_VLEFluid_saturationProperties_pxi(p, xi, source, &b[0], &b[1], &b[2], &b[3], &b[4],
                                                 &b[5], &b[6], &b[7], &b[8], &b[9]);
      saturated->temperature(p, b[1], a[4], b[4]);
      saturated->temperature(p, b[6], a[9], b[9]);
      saturated->enthalpy(a[1], b[1]);
      saturated->enthalpy(a[6], b[6]);
      const double hl = b[1], hv = b[6];
      const double hFirst = c.Knotsh[0], hLast = c.Knotsh[c.nSteph - 1];
      const bool lowCell = hFirst < hl && hl < c.Knotsh[1];
      const bool highCell = c.Knotsh[c.nSteph - 2] < hv && hv < hLast;
      *outermost += lowCell + highCell;
      for (auto [h, worst] : {std::pair{lowCell ? 0.5 * (hl + hFirst) : hl - step, liquid},
                              std::pair{highCell ? 0.5 * (hv + hLast) : hv + step, vapour}}) {
        if (h < hFirst || h > hLast) continue;
        if ((h < c.Knotsh[1] && !lowCell) || (h > c.Knotsh[c.nSteph - 2] && !highCell)) continue;
        double da, sa, Ta, db, sb, Tb;
        Korvella_VLEFluid_properties_phxi(p, h, nullptr, table, &da, &sa, &Ta);
        Korvella_VLEFluid_properties_phxi(p, h, xi, source, &db, &sb, &Tb);
        worst->temperature(p, h, Ta, Tb);
        worst->density(da, db);
        ++*states;
      }
    }
}

TEST(SplineTabulationBelowTheCriticalPoint, StatesBesideTheSaturationLinesFollowTheSource) {
  GlideBinaryScope scope;
  const double glideXi[2] = {0.5, 0.5};
  const struct {
    const char* what;
    std::string table;
    const char* source;
    int sourceFlags;
    const double* xi;
    bool lineInOutermostCell = false;
  } cases[] = {
      {"glide binary, 80 columns: the binary's cricondenbar lies above the table",
       "INTERPOLATION.CREATESPLINE(P=[1e5, 2e6, 30], H=[-7.5e5, 4e5, 80], NSTEPSAT=100, "
       "MEDIUMNAME=GLIDE.A;GLIDE.B, NOSURFACETENSION, XI=[0.5, 0.5], NOSTATELIMITATION)",
       "GLIDE.A|GLIDE.B", 17, glideXi},
      {"glide binary, the top rows' dew line in the last enthalpy cell",
       "INTERPOLATION.CREATESPLINE(P=[1e5, 2e6, 30], H=[-7.5e5, 1.58e5, 80], NSTEPSAT=100, "
       "MEDIUMNAME=GLIDE.A;GLIDE.B, NOSURFACETENSION, XI=[0.5, 0.5], NOSTATELIMITATION)",
       "GLIDE.A|GLIDE.B", 17, glideXi, true},
      {"glide binary, 50 columns",
       "INTERPOLATION.CREATESPLINE(P=[1e5, 2e6, 30], H=[-7.5e5, 4e5, 50], NSTEPSAT=100, "
       "MEDIUMNAME=GLIDE.A;GLIDE.B, NOSURFACETENSION, XI=[0.5, 0.5], NOSTATELIMITATION)",
       "GLIDE.A|GLIDE.B", 17, glideXi},
      {"R134a up to 3.5 MPa, below its critical pressure",
       "INTERPOLATION.CREATESPLINE(P=[1e5, 3.5e6, 40], H=[1.3e5, 4.6e5, 80], NSTEPSAT=200, "
       "MEDIUMNAME=R134a, NOSTATELIMITATION)",
       "R134a", 21, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const int nc = k.xi ? 2 : 1;
    Worst liquid, vapour, saturated;
    int states = 0, outermost = 0;
    {
      TableObject table(k.table);
      ASSERT_NE(table.get(), nullptr);
      void* source =
          Korvella_VLEFluid_createExternalObject(k.source, k.sourceFlags, k.xi, nc, "source");
      ASSERT_NE(source, nullptr);
      compareNearTheSaturationLines(table.get(), source, k.xi, &liquid, &vapour, &saturated,
                                    &states, &outermost);
      Korvella_VLEFluid_destroyExternalObject(source);
    }
    std::printf("%s (%d states): liquid T %.3g K (p %g, h %g), d %.3g; vapour T %.3g K (p %g, "
                "h %g), d %.3g; saturated T %.3g K (p %g), h %.3g J/kg\n",
                k.what, states, liquid.T, liquid.pT, liquid.hT, liquid.d, vapour.T, vapour.pT,
                vapour.hT, vapour.d, saturated.T, saturated.pT, saturated.h);
    EXPECT_GT(states, 100);
    EXPECT_EQ(outermost > 0, k.lineInOutermostCell) << outermost;
    EXPECT_LT(liquid.T, 0.05);
    EXPECT_LT(liquid.d, 1e-3);
    EXPECT_LT(vapour.T, 0.05);
    EXPECT_LT(vapour.d, 3e-3);
    EXPECT_LT(saturated.T, 0.1);
    EXPECT_LT(saturated.h, 10.0);
    Korvella_freeAllMemory();
  }
}

// The top row's two-phase region is sampled like every other row's (only a
// critical row has none): quality and temperature in the top cells follow
// the binary's closed form as well as lower down.
TEST(SplineTabulationBelowTheCriticalPoint, TwoPhaseStatesOfTheTopCellsFollowTheBinary) {
  GlideBinaryScope scope;
  {
    TableObject table(
        "INTERPOLATION.CREATESPLINE(P=[1e5, 2e6, 30], H=[-7.5e5, 4e5, 80], NSTEPSAT=100, "
        "MEDIUMNAME=GLIDE.A;GLIDE.B, NOSURFACETENSION, XI=[0.5, 0.5], NOSTATELIMITATION)");
    ASSERT_NE(table.get(), nullptr);
    auto* m = dynamic_cast<SplineInterpolationModel*>(
        static_cast<VLEFluidMixtureCache*>(table.get())->vleFluidModel);
    ASSERT_NE(m, nullptr);
    const SplineInterpolConfigStructure& c = m->config;
    TwoPhaseDeviation worst;
    for (int i = c.nStepp - 3; i < c.nStepp - 1; ++i)
      for (double f : {0.0, 0.25, 0.5, 0.75, 1.0})
        addTwoPhaseDeviation(table.get(), c.Knotsp[i] * std::pow(c.Knotsp[i + 1] / c.Knotsp[i], f),
                             0.5, &worst);
    std::printf("two-phase, top two cells (%d states): q %.3g, T %.3g K\n", worst.states,
                worst.q, worst.T);
    EXPECT_GT(worst.states, 40);
    EXPECT_LT(worst.q, 2e-4);
    EXPECT_LT(worst.T, 0.02);
  }
  Korvella_freeAllMemory();
}

}  // namespace
}  // namespace korvella::test
