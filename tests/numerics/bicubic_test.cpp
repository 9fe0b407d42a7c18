// Bicubic patches: the Hermite corner conditions, grid tables built from node
// data, node recovery, evaluation, inversion along x2 and the row search.
#include "numerics/bicubic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "numerics/arrays.h"

namespace {

// A surface with its node derivatives.
struct Surface {
  std::function<double(double, double)> f, f1, f2, f12;
};

// f = sum a_ij x1^i x2^j with a handful of non-zero terms up to x1^3 x2^3.
const Surface kBicubic = {
    [](double a, double b) {
      return 1.0 + 0.5 * a - 2.0 * b + a * b - 0.3 * a * a * b + 0.2 * a * a * a * b * b * b +
             0.7 * b * b * b;
    },
    [](double a, double b) { return 0.5 + b - 0.6 * a * b + 0.6 * a * a * b * b * b; },
    [](double a, double b) {
      return -2.0 + a - 0.3 * a * a + 0.6 * a * a * a * b * b + 2.1 * b * b;
    },
    [](double a, double b) { return 1.0 - 0.6 * a + 1.8 * a * a * b * b; },
};

// Node tables over a grid, owned.
struct Grid {
  std::vector<double> x1, x2;
  double** y = nullptr;
  double** y1 = nullptr;
  double** y2 = nullptr;
  double** y12 = nullptr;
  double**** table = nullptr;

  Grid(std::vector<double> a, std::vector<double> b) : x1(std::move(a)), x2(std::move(b)) {
    y = NR_NewMatrix2D(n1(), n2());
    y1 = NR_NewMatrix2D(n1(), n2());
    y2 = NR_NewMatrix2D(n1(), n2());
    y12 = NR_NewMatrix2D(n1(), n2());
  }
  ~Grid() {
    NR_FreeMatrix2D(&y);
    NR_FreeMatrix2D(&y1);
    NR_FreeMatrix2D(&y2);
    NR_FreeMatrix2D(&y12);
    if (table != nullptr) NR_FreeMatrix4D(table, n1() - 1, n2() - 1);
  }
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  int n1() const { return static_cast<int>(x1.size()); }
  int n2() const { return static_cast<int>(x2.size()); }
  void sample(const Surface& s) {
    for (int r = 0; r < n1(); ++r) {
      for (int c = 0; c < n2(); ++c) {
        y[r][c] = s.f(x1[r], x2[c]);
        y1[r][c] = s.f1(x1[r], x2[c]);
        y2[r][c] = s.f2(x1[r], x2[c]);
        y12[r][c] = s.f12(x1[r], x2[c]);
      }
    }
  }
  void build() {
    NR_generateCoefficients(x1.data(), x2.data(), &table, n1(), n2(), y, y1, y2, y12);
  }
  int cellOf(const std::vector<double>& x, double v) const {
    int k = 0;
    while (k + 2 < static_cast<int>(x.size()) && v >= x[k + 1]) ++k;
    return k;
  }
};

TEST(BicubicPatch, ReproducesCornerDataOfEveryUnitInput) {
  // Each of the 16 corner data alone: the patch must give back exactly that
  // datum and zero for the other 15, on a cell with unequal widths.
  for (int k = 0; k < 16; ++k) {
    Grid g({1.0, 3.0}, {-0.5, 0.0});
    double** tables[4] = {g.y, g.y1, g.y2, g.y12};
    const int corner = k % 4;
    tables[k / 4][corner & 1][corner >> 1] = 1.0;
    g.build();
    ASSERT_NE(g.table, nullptr);
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 2; ++c) {
        double v, d1, d2, d11, d22, d12;
        NR_bcu_evaluate_full(g.x1.data(), g.x2.data(), g.table, 0, 0, &v, g.x1[r], g.x2[c], &d1,
                             &d2, &d11, &d22, &d12);
        EXPECT_NEAR(v, g.y[r][c], 1e-14) << k;
        EXPECT_NEAR(d1, g.y1[r][c], 1e-14) << k;
        EXPECT_NEAR(d2, g.y2[r][c], 1e-13) << k;
        EXPECT_NEAR(d12, g.y12[r][c], 1e-13) << k;
      }
    }
  }
}

TEST(BicubicPatch, ProductSurfaceHasOnlyTheMixedCoefficient) {
  Grid g({0.0, 1.0}, {0.0, 1.0});
  g.sample({[](double a, double b) { return a * b; }, [](double, double b) { return b; },
            [](double a, double) { return a; }, [](double, double) { return 1.0; }});
  g.build();
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(g.table[0][0][i][j], (i == 1 && j == 1) ? 1.0 : 0.0) << i << j;
  }
}

TEST(BicubicTable, ReproducesABicubicSurfaceAndItsNodeData) {
  Grid g({-1.0, -0.2, 0.5, 2.0}, {0.0, 0.3, 1.1, 1.5, 3.0});
  g.sample(kBicubic);
  g.build();
  ASSERT_NE(g.table, nullptr);
  const double h = 1e-5;
  for (double a : {-1.0, -0.7, 0.1, 0.5, 1.9, 2.0}) {
    for (double b : {0.0, 0.2, 1.2, 2.9, 3.0}) {
      const int r = g.cellOf(g.x1, a);
      const int c = g.cellOf(g.x2, b);
      double v, d1, d2, d11, d22, d12, vs;
      NR_bcu_evaluate_full(g.x1.data(), g.x2.data(), g.table, r, c, &v, a, b, &d1, &d2, &d11, &d22,
                           &d12);
      EXPECT_NEAR(v, kBicubic.f(a, b), 1e-12) << a << " " << b;
      EXPECT_NEAR(d1, kBicubic.f1(a, b), 1e-11);
      EXPECT_NEAR(d2, kBicubic.f2(a, b), 1e-11);
      EXPECT_NEAR(d12, kBicubic.f12(a, b), 1e-11);
      // Second derivatives against central differences of the exact surface.
      EXPECT_NEAR(d11, (kBicubic.f1(a + h, b) - kBicubic.f1(a - h, b)) / (2 * h), 1e-6);
      EXPECT_NEAR(d22, (kBicubic.f2(a, b + h) - kBicubic.f2(a, b - h)) / (2 * h), 1e-6);
      double e, e1, e2;
      NR_bcu_evaluate(g.x1.data(), g.x2.data(), g.table, r, c, &e, a, b, &e1, &e2);
      EXPECT_EQ(e, v);
      EXPECT_EQ(e1, d1);
      EXPECT_EQ(e2, d2);
      NR_bcu_evaluate_simple(g.x1.data(), g.x2.data(), g.table, r, c, &vs, a, b);
      EXPECT_NEAR(vs, v, 1e-13);
      // The block forms on the same cell's 16 contiguous values.
      const double d1w = g.x1[r + 1] - g.x1[r];
      const double d2w = g.x2[c + 1] - g.x2[c];
      const double t = (a - g.x1[r]) / d1w;
      const double u = (b - g.x2[c]) / d2w;
      NR_bcu_evaluate2(g.table[r][c][0], &e, &e1, &e2, d1w, d2w, t, u);
      EXPECT_NEAR(e, v, 1e-13);
      EXPECT_NEAR(e1, d1, 1e-12);
      EXPECT_NEAR(e2, d2, 1e-12);
      EXPECT_NEAR(NR_bcu_evaluate_simple2(g.table[r][c][0], t, u), v, 1e-13);
    }
  }
  // Along the first grid line x2 = x2[0].
  for (double a : {-0.9, 0.0, 1.5}) {
    const int r = g.cellOf(g.x1, a);
    double v, d;
    NR_bcu_evaluate_x1(g.x1.data(), g.table, r, &v, &d, a);
    EXPECT_NEAR(v, kBicubic.f(a, 0.0), 1e-12);
    EXPECT_NEAR(d, kBicubic.f1(a, 0.0), 1e-12);
  }

  Grid back(g.x1, g.x2);
  NR_getRelevantData(g.x1.data(), g.x2.data(), g.table, g.n1(), g.n2(), back.y, back.y1, back.y2,
                     back.y12);
  for (int r = 0; r < g.n1(); ++r) {
    for (int c = 0; c < g.n2(); ++c) {
      EXPECT_NEAR(back.y[r][c], g.y[r][c], 1e-12) << r << " " << c;
      EXPECT_NEAR(back.y1[r][c], g.y1[r][c], 1e-11) << r << " " << c;
      EXPECT_NEAR(back.y2[r][c], g.y2[r][c], 1e-11) << r << " " << c;
      EXPECT_NEAR(back.y12[r][c], g.y12[r][c], 1e-11) << r << " " << c;
    }
  }
}

TEST(BicubicTable, ClampedBuilderCompletesExactDerivativesOfABicubic) {
  // With the exact boundary slopes the one-dimensional clamped splines are
  // exact for cubics, so every completed derivative is exact.
  Grid g({-1.0, -0.2, 0.5, 2.0}, {0.0, 0.3, 1.1, 1.5, 3.0});
  g.sample(kBicubic);
  Grid want(g.x1, g.x2);
  want.sample(kBicubic);
  for (int r = 0; r < g.n1(); ++r) {
    for (int c = 0; c < g.n2(); ++c) {
      const bool firstOrLastRow = r == 0 || r == g.n1() - 1;
      const bool firstOrLastColumn = c == 0 || c == g.n2() - 1;
      if (!firstOrLastRow) g.y1[r][c] = 99.0;
      if (!firstOrLastColumn) g.y2[r][c] = 99.0;
      if (!(firstOrLastRow && firstOrLastColumn)) g.y12[r][c] = 99.0;
    }
  }
  NR_splin2_coefficients_simpleCase(g.x1.data(), g.x2.data(), g.y, g.n1(), g.n2(), g.y1, g.y2,
                                    g.y12, 1, &g.table);
  ASSERT_NE(g.table, nullptr);
  for (int r = 0; r < g.n1(); ++r) {
    for (int c = 0; c < g.n2(); ++c) {
      EXPECT_NEAR(g.y1[r][c], want.y1[r][c], 1e-11) << r << " " << c;
      EXPECT_NEAR(g.y2[r][c], want.y2[r][c], 1e-11) << r << " " << c;
      EXPECT_NEAR(g.y12[r][c], want.y12[r][c], 1e-11) << r << " " << c;
    }
  }
  double v;
  NR_bcu_evaluate_simple(g.x1.data(), g.x2.data(), g.table, 1, 2, &v, 0.1, 1.3);
  EXPECT_NEAR(v, kBicubic.f(0.1, 1.3), 1e-12);
}

TEST(BicubicTable, NaturalSplineDerivativesAreExactForBilinearData) {
  // Natural splines reproduce straight lines, so a bilinear surface comes back
  // exactly from its values alone.
  const Surface bilinear = {[](double a, double b) { return 2.0 - a + 3.0 * b + 0.5 * a * b; },
                            [](double, double b) { return -1.0 + 0.5 * b; },
                            [](double a, double) { return 3.0 + 0.5 * a; },
                            [](double, double) { return 0.5; }};
  Grid g({0.0, 1.0, 1.5, 4.0}, {-2.0, 0.0, 0.5});
  g.sample(bilinear);
  NR_GetCoefficientsForData(g.x1.data(), g.x2.data(), &g.table, g.n1(), g.n2(), g.y);
  ASSERT_NE(g.table, nullptr);
  double v, d1, d2;
  NR_bcu_evaluate(g.x1.data(), g.x2.data(), g.table, 2, 0, &v, 2.2, -1.1, &d1, &d2);
  EXPECT_NEAR(v, bilinear.f(2.2, -1.1), 1e-13);
  EXPECT_NEAR(d1, bilinear.f1(2.2, -1.1), 1e-13);
  EXPECT_NEAR(d2, bilinear.f2(2.2, -1.1), 1e-13);
  Grid back(g.x1, g.x2);
  NR_getRelevantData(g.x1.data(), g.x2.data(), g.table, g.n1(), g.n2(), back.y, back.y1, back.y2,
                     back.y12);
  for (int r = 0; r < g.n1(); ++r) {
    for (int c = 0; c < g.n2(); ++c) {
      EXPECT_NEAR(back.y[r][c], g.y[r][c], 1e-13);
      EXPECT_NEAR(back.y12[r][c], 0.5, 1e-13);
    }
  }
}

TEST(BicubicTable, MissingNodesAndDegenerateGrids) {
  Grid g({0.0, 1.0, 2.0}, {0.0, 1.0, 2.0});
  g.sample(kBicubic);
  g.y[2][2] = -1.0;  // touches only cell (1, 1)
  g.build();
  ASSERT_NE(g.table, nullptr);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(g.table[1][1][i][j], 0.0);
  }
  double v;
  NR_bcu_evaluate_simple(g.x1.data(), g.x2.data(), g.table, 1, 1, &v, 1.5, 1.5);
  EXPECT_EQ(v, 0.0);
  NR_bcu_evaluate_simple(g.x1.data(), g.x2.data(), g.table, 0, 1, &v, 0.5, 1.5);
  EXPECT_NEAR(v, kBicubic.f(0.5, 1.5), 1e-12);

  double**** table = g.table;  // still owned by g
  NR_generateCoefficients(g.x1.data(), g.x2.data(), &table, 1, 3, g.y, g.y1, g.y2, g.y12);
  EXPECT_EQ(table, nullptr);
  table = g.table;
  NR_GetCoefficientsForData(g.x1.data(), g.x2.data(), &table, 3, 1, g.y);
  EXPECT_EQ(table, nullptr);
}

TEST(BicubicEvaluation, MissingPatchGivesTheMarker) {
  const double x[] = {0.0, 1.0};
  double v = 0, d1 = 5, d2 = 5;
  NR_bcu_evaluate(x, x, nullptr, 0, 0, &v, 0.5, 0.5, &d1, &d2);
  EXPECT_EQ(v, -1e20);
  EXPECT_EQ(d1, 0.0);
  EXPECT_EQ(d2, 0.0);
  NR_bcu_evaluate_simple(x, x, nullptr, 0, 0, &v, 0.5, 0.5);
  EXPECT_EQ(v, -1e20);

  // A table whose only cell pointer is NULL.
  double** cell = nullptr;
  double*** row = &cell;
  double**** table = &row;
  double d11 = 5, d22 = 5, d12 = 5;
  NR_bcu_evaluate_full(x, x, table, 0, 0, &v, 0.5, 0.5, &d1, &d2, &d11, &d22, &d12);
  EXPECT_EQ(v, -1e20);
  EXPECT_EQ(d11 + d22 + d12 + d1 + d2, 0.0);
  NR_bcu_evaluate_x1(x, table, 0, &v, &d1, 0.5);
  EXPECT_EQ(v, -1e20);
  double out = 42.0;
  EXPECT_EQ(NR_bcu_invert(x, x, table, 0, 0, 0.5, 1.0, &out), -1);
  EXPECT_EQ(NR_bcu_invert(x, x, nullptr, 0, 0, 0.5, 1.0, &out), -1);
  EXPECT_EQ(out, 42.0);
}

// A one-cell table over x2 in [2, 4] whose patch depends on u only:
// y = k0 + k1 u + k2 u^2 + k3 u^3.
struct AlongX2 {
  double x1[2] = {0.0, 1.0};
  double x2[2] = {2.0, 4.0};
  double**** table = NR_NewMatrix4D(1, 1, 4, 4);
  AlongX2(double k0, double k1, double k2, double k3) {
    table[0][0][0][0] = k0;
    table[0][0][0][1] = k1;
    table[0][0][0][2] = k2;
    table[0][0][0][3] = k3;
  }
  ~AlongX2() { NR_FreeMatrix4D(table, 1, 1); }
  AlongX2(const AlongX2&) = delete;
  AlongX2& operator=(const AlongX2&) = delete;
  int invert(double target, double* out) {
    return NR_bcu_invert(x1, x2, table, 0, 0, 0.3, target, out);
  }
};

TEST(BicubicInversion, RootCasesAlongX2) {
  struct Case {
    const char* name;
    double k0, k1, k2, k3, target;
    int result;
    double u;  // expected local root
  };
  const Case cases[] = {
      // u^3 + u + 10 = 0 has the single real root -2, outside the cell.
      {"single root outside", 10.0, 1.0, 0.0, 1.0, 0.0, 1, -2.0},
      // (u + 1.5)(u - 2)(u - 3): all outside; 2 is nearest the middle.
      {"three roots outside", 9.0 + 4.0, -1.5, -3.5, 1.0, 4.0, -1, 2.0},
      // (u - 0.25)(u - 2)(u + 3): the root inside wins whatever its rank.
      {"three roots, one inside", 1.5, -6.25, 0.75, 1.0, 0.0, 1, 0.25},
      // (u - 0.5)^3: a triple root.
      {"triple root", -0.125, 0.75, -1.5, 1.0, 0.0, 1, 0.5},
      // No cubic term: the quadratic u^2 - 0.25 with roots -0.5 and 0.5.
      {"quadratic", -0.25, 0.0, 1.0, 0.0, 0.0, 1, 0.5},
      // No cubic or quadratic term: the line 1 + 2u.
      {"line", 1.0, 2.0, 0.0, 0.0, 4.0, 1, 1.5},
  };
  for (const Case& c : cases) {
    AlongX2 cell(c.k0, c.k1, c.k2, c.k3);
    double out = -7.0;
    EXPECT_EQ(cell.invert(c.target, &out), c.result) << c.name;
    EXPECT_NEAR(out, 2.0 + 2.0 * c.u, 1e-9) << c.name;
  }
  AlongX2 flat(3.0, 0.0, 0.0, 0.0);
  double out = -7.0;
  EXPECT_EQ(flat.invert(3.0, &out), -1);
  EXPECT_EQ(out, -7.0);
}

TEST(BicubicInversion, InvertsAForwardEvaluation) {
  // Strictly increasing in x2 for x1 >= 0: x2^3 + x1 x2 + x2.
  const Surface s = {
      [](double a, double b) { return b * b * b + a * b + b; }, [](double, double b) { return b; },
      [](double a, double b) { return 3.0 * b * b + a + 1.0; }, [](double, double) { return 1.0; }};
  Grid g({0.0, 0.5, 2.0}, {-1.0, 0.0, 0.7, 1.5});
  g.sample(s);
  g.build();
  for (double a : {0.1, 0.9, 1.7}) {
    for (double b : {-0.6, 0.05, 0.69, 1.2}) {
      const int r = g.cellOf(g.x1, a);
      const int c = g.cellOf(g.x2, b);
      double target;
      NR_bcu_evaluate_simple(g.x1.data(), g.x2.data(), g.table, r, c, &target, a, b);
      double x2 = 0;
      ASSERT_EQ(NR_bcu_invert(g.x1.data(), g.x2.data(), g.table, r, c, a, target, &x2), 1);
      double back;
      NR_bcu_evaluate_simple(g.x1.data(), g.x2.data(), g.table, r, c, &back, a, x2);
      EXPECT_NEAR(back, target, 1e-13 * (1.0 + std::fabs(target)));
      EXPECT_NEAR(x2, b, 1e-10);
    }
  }
}

TEST(BicubicSearch, FindsTheBracketingColumn) {
  // Row values on the grid lines are 10 + x2 (increasing) or -(10 + x2), kept
  // away from the missing-node marker -1.
  const std::vector<double> cols = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
  for (int sign : {1, -1}) {
    Grid g({0.0, 1.0}, cols);
    g.sample({[sign](double, double b) { return sign * (10.0 + b); },
              [](double, double) { return 0.0; }, [sign](double, double) { return 1.0 * sign; },
              [](double, double) { return 0.0; }});
    g.build();
    const int last = g.n2() - 1;
    auto search = [&](double target) {
      int column = -1;
      NR_getIndexAtX1(g.x1.data(), g.x2.data(), g.table, g.n1(), g.n2(), 0, 0.5,
                      sign * (10.0 + target), last, 0, &column, sign > 0 ? 1 : 0);
      return column;
    };
    EXPECT_EQ(search(2.5), 2) << sign;
    // A grid-line value equal to the target moves the lower bound when values
    // rise and the upper bound when they fall.
    EXPECT_EQ(search(2.0), sign > 0 ? 2 : 1) << sign;
    EXPECT_EQ(search(0.3), 0) << sign;
    EXPECT_EQ(search(-10.0), 0) << sign;
    EXPECT_EQ(search(4.9), 4) << sign;
  }
  // A cell without patch reads -1e20, which lies below any target.
  Grid g({0.0, 1.0}, cols);
  g.sample({[](double, double b) { return 10.0 + b; }, [](double, double) { return 0.0; },
            [](double, double) { return 1.0; }, [](double, double) { return 0.0; }});
  g.build();
  double** saved = g.table[0][2];
  g.table[0][2] = nullptr;
  int column = -1;
  NR_getIndexAtX1(g.x1.data(), g.x2.data(), g.table, 2, 6, 0, 0.5, 11.5, 5, 0, &column, 1);
  EXPECT_EQ(column, 2);
  g.table[0][2] = saved;
}

}  // namespace
