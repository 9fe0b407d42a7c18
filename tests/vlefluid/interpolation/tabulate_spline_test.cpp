// The coefficient tables of a tabulated table from its node tables: which
// tables each s(p,h) option builds, the analytic entropy patches, and rows
// without a gap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/splines.h"
#include "support/recording_context.h"
#include "table_model.h"

namespace korvella::test {
namespace {

// Node tables of nine smooth quantities over a grid with a dome that closes
// at row 12 of 16, the gap nodes -1, and the saturation data that goes with
// them, as a tabulation leaves them.
class NodeModel : public ParsedName, public Korvella::SplineInterpolationModel {
 public:
  // The pressure knots run from 1 to 16 and the enthalpy knots from 0 to 29, so row 11 (p = 12) is
  // the last below pc and row 12 (p = 13) the first above it.
  static constexpr int np = 16, nh = 30;
  static constexpr double pc = 12.5, hc = 15.0;
  // Both lines reach hc at pc, and the branch keeps the root real above it. At p = 12 the root is
  // 0.2, which gives a bubble enthalpy of 13.4 and a dew enthalpy of 16.8.
  static double bubble(double p) { return p >= pc ? hc : hc - 8.0 * std::sqrt((pc - p) / pc); }
  static double dew(double p) { return p >= pc ? hc : hc + 9.0 * std::sqrt((pc - p) / pc); }
  static double quantity(int q, double p, double h) {
    // The case numbers are the indices of nodes and satReference in the constructor, so the orders
    // must agree. All nine quantities are positive over the grid, which leaves -1 free to mark a
    // gap node.
    switch (q) {
      case 0: return 280.0 + 2.0 * h + 1.5 * p;                    // T
      case 1: return 0.01 + 0.002 * h / (1.0 + 0.05 * p);          // v
      case 2: return 1000.0 + 3.0 * h - 0.5 * p + 0.01 * h * h;    // s
      case 3: return 1.0 / (1500.0 + 10.0 * h + p);                // 1/cp
      case 4: return 1.0 / (0.004 + 0.0001 * h + 0.1);             // 1/(beta + 0.1)
      case 5: return 1.0 / (1e-6 * (1.0 + 0.1 * h) / (1.0 + p));   // 1/kappa
      case 6: return 300.0 - 2.0 * h + 3.0 * p;                    // w
      case 7: return 1e-4 * std::exp(-0.02 * h) * (1.0 + 0.01 * p);  // eta
      default: return 1.0 / (0.1 - 0.001 * h + 0.0005 * p);        // 1/lambda
    }
  }

  explicit NodeModel(const char* name, CallbackFunctions* context)
      : ParsedName(name, context), SplineInterpolationModel(information, context, NoTable{}) {
    mixtureCache = pureCache = makeCache(0, 1, context, true);
    config.nStepp = np;
    config.nSteph = nh;
    config.Knotsp = static_cast<double*>(std::malloc(np * sizeof(double)));
    config.Knotsh = static_cast<double*>(std::malloc(nh * sizeof(double)));
    for (int k = 0; k < np; ++k) config.Knotsp[k] = 1.0 + k;
    for (int j = 0; j < nh; ++j) config.Knotsh[j] = j;
    const double* p = config.Knotsp;
    const double* h = config.Knotsh;
    hBubbleRow.resize(np);
    hDewRow.resize(np);
    // Columns that cross neither line keep -1, which the saturation data below tests for.
    pBubbleColumn.assign(nh, -1.0);
    pDewColumn.assign(nh, -1.0);
    for (int k = 0; k < np; ++k) {
      hBubbleRow[k] = bubble(p[k]);
      hDewRow[k] = dew(p[k]);
    }
    lastTwoPhaseRow = 0;  // the dew enthalpy falls all the way
    for (int j = 0; j < nh; ++j) {
      double (*line)(double) = h[j] < hc ? bubble : dew;
      double lo = p[0], hi = pc - 1e-12;
      // Equal signs at both ends mean that the line does not reach this enthalpy. Columns 8 to 14
      // cross the bubble line and 16 to 23 the dew line; column 15 is skipped because hi stops
      // just short of pc, where the dew enthalpy is still above 15.
      if ((line(lo) - h[j]) * (line(hi) - h[j]) > 0) continue;
      // Bisection: the midpoint replaces the end that lies on its own side of h[j]. For h = 10 it
      // closes in on p = 7.6171875, where the root is 0.625. The result goes to pBubbleColumn for
      // dew crossings as well.
      for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (lo + hi);
        ((line(m) - h[j]) * (line(lo) - h[j]) > 0 ? lo : hi) = m;
      }
      pBubbleColumn[j] = 0.5 * (lo + hi);
    }
    double*** nodes[9] = {&TNodes, &vNodes, &sNodes, &cpinvNodes, &betainvoffsetNodes,
                          &kappainvNodes, &wNodes, &etaNodes, &lambdainvNodes};
    for (int q = 0; q < 9; ++q) {
      *nodes[q] = NR_NewMatrix2D(np, nh);
      // The comparisons are strict, so a node exactly on a line keeps its value. From row 12 on
      // both lines equal hc and no node is a gap: row 11 loses columns 14 to 16, row 12 none.
      for (int k = 0; k < np; ++k)
        for (int j = 0; j < nh; ++j)
          (*nodes[q])[k][j] =
              hBubbleRow[k] < h[j] && h[j] < hDewRow[k] ? -1.0 : quantity(q, p[k], h[j]);
      satReference[q].resize(std::max(np, nh));
      double** v = satReference[q].values;
      // Entries not set below keep 1e30, the value the spline check further down passes for its
      // end slopes.
      for (int a = 0; a < 16; ++a)
        for (int i = 0; i < std::max(np, nh); ++i) v[a][i] = 1e30;
      const double d = 1e-6;
      for (int k = 0; k < np; ++k) {
        v[1][k] = quantity(q, p[k], hBubbleRow[k]);
        v[0][k] = quantity(q, p[k], hDewRow[k]);
        // The central difference may straddle the line because quantity is one smooth formula on
        // both sides of it.
        v[5][k] = (quantity(q, p[k], hBubbleRow[k] + d) - quantity(q, p[k], hBubbleRow[k] - d)) / (2 * d);
        v[4][k] = (quantity(q, p[k], hDewRow[k] + d) - quantity(q, p[k], hDewRow[k] - d)) / (2 * d);
      }
      for (int j = 0; j < nh; ++j) {
        const double x = pBubbleColumn[j];
        // Here the index is a column: value and pressure slope are taken at the crossing, or get
        // the markers -1 and 1e30 where there is none.
        v[8][j] = x > 0 ? quantity(q, x, h[j]) : -1.0;
        v[10][j] = x > 0 ? (quantity(q, x + d, h[j]) - quantity(q, x - d, h[j])) / (2 * d) : 1e30;
        v[9][j] = -1.0;
      }
    }
  }
};

TEST(TabulateSpline, WhichTablesEachEntropyOptionBuilds) {
  RecordingContext host;
  struct Case {
    const char* name;
    int sph;
    // The flags are compared by index with the tables array below, so both must keep the same
    // order.
    bool exist[9];  // T, v, s, cpinv, betainvoffset, kappainv, w, eta, lambdainv
  } cases[] = {
      {"INTERPOLATION.CREATESPLINE", 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"INTERPOLATION.CREATESPLINE(SPH_INCONSISTENT)", 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"INTERPOLATION.CREATESPLINE(SPH)", 1, {1, 1, 1, 0, 0, 0, 0, 1, 1}},
      {"INTERPOLATION.CREATESPLINE(SPH, SPH_INCONSISTENT)", 1, {1, 1, 1, 0, 0, 0, 0, 1, 1}},
  };
  for (const Case& k : cases) {
    NodeModel model(k.name, host);
    model.config.sphFundamental = k.sph;
    // Fatal on failure, since the checks below read through the tables this call builds.
    ASSERT_TRUE(model.tabulateSpline(host)) << k.name;
    double**** tables[9] = {model.config.TCMatrix,     model.config.vCMatrix,
                            model.config.sCMatrix,     model.config.cpinvCMatrix,
                            model.config.betainvoffsetCMatrix, model.config.kappainvCMatrix,
                            model.config.wCMatrix,     model.config.etaCMatrix,
                            model.config.lambdainvCMatrix};
    for (int q = 0; q < 9; ++q) EXPECT_EQ(tables[q] != nullptr, k.exist[q]) << k.name << " " << q;
    if (std::strstr(k.name, "SPH_INCONSISTENT") && k.sph) {
      // The fill-only quantities have their gap nodes next to the lines
      // filled.
      const int filled = model.iOuterBubble[3];
      // The enthalpy knots equal their column numbers, so a column index can be compared with an
      // enthalpy. Row 3 (p = 4) has its gap from about 8.40 to 22.42.
      EXPECT_TRUE(model.hBubbleRow[3] < filled && filled < model.hDewRow[3]);
      EXPECT_NE(model.cpinvNodes[3][filled], -1.0);
      // The s patches: ds/dh = 1/T at every node of a cell with data (the
      // middle of the gap stays without).
      auto hasData = [&](int i, int j) {
        for (int a = i; a <= i + 1; ++a)
          for (int b = j; b <= j + 1; ++b)
            if (model.TNodes[a][b] == -1.0) return false;
        return true;
      };
      for (int i = 0; i < NodeModel::np - 1; ++i)
        for (int j = 0; j < NodeModel::nh - 1; ++j) {
          // A cell with even one corner at -1 is left out of the slope check.
          if (!hasData(i, j)) continue;
          double v, dp, dh;
          // Evaluated at the cell's lower corner, where dh is the slope at constant pressure. At
          // node (0, 0) T is 281.5, so about 0.003552 is expected; the s formula of quantity has
          // slope 3 there, so the slope has to come from T.
          NR_bcu_evaluate(model.config.Knotsp, model.config.Knotsh, model.config.sCMatrix, i, j, &v,
                          model.config.Knotsp[i], model.config.Knotsh[j], &dp, &dh);
          EXPECT_NEAR(dh, 1.0 / model.TNodes[i][j], 1e-12 / model.TNodes[i][j]) << i << "," << j;
        }
    }
    // Only the first case gets here. Row 14 has p = 15, above pc, so its nodes hold no -1 that
    // would spoil a spline over the whole row.
    if (!k.sph && !std::strstr(k.name, "SPH_INCONSISTENT")) {
      // Rows without a gap are one spline over all their nodes.
      const int row = 14;
      std::vector<double> y(NodeModel::nh), dy(NodeModel::nh), y2(NodeModel::nh);
      for (int j = 0; j < NodeModel::nh; ++j) y[j] = model.TNodes[row][j];
      // The reference is built along h alone. T in this row is 302.5 + 2h, so each dy is 2 within
      // rounding and the tolerance below comes to 3e-9.
      NR_spline_1st_and_2nd(model.config.Knotsh, y.data(), NodeModel::nh, 1e30, 1e30, dy.data(),
                            y2.data());
      for (int j = 0; j < NodeModel::nh - 1; ++j) {
        double v, dp, dh;
        NR_bcu_evaluate(model.config.Knotsp, model.config.Knotsh, model.config.TCMatrix, row, j, &v,
                        model.config.Knotsp[row], model.config.Knotsh[j], &dp, &dh);
        EXPECT_NEAR(dh, dy[j], 1e-9 * (std::fabs(dy[j]) + 1)) << j;
      }
    }
  }
}

}  // namespace
}  // namespace korvella::test
