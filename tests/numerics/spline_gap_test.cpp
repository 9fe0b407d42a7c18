// Spline surfaces over grids with a two-phase gap: the index arrays, the
// filling of the gap from the one-phase sides, and the split splines of a
// filled table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/spline_gap.h"
#include "support/recording_context.h"

namespace korvella::test {
namespace {

struct Indices {
  int* a[8] = {};
  ~Indices() {
    for (int* x : a) std::free(x);
  }
  int** operator[](int k) { return &a[k]; }
  std::vector<int> get(int k, int n) const { return std::vector<int>(a[k], a[k] + n); }
};
enum { UPPER_START, LOWER_END, LIQUID_END, VAPOUR_START, BUBBLE_ROW, DEW_ROW, BUBBLE_COL, DEW_COL };

bool indexInformation(const std::vector<double>& p, const std::vector<double>& h, int dmr,
                      const std::vector<double>& hb, const std::vector<double>& hd,
                      const std::vector<double>& pb, const std::vector<double>& pd, Indices& ix) {
  return NR_splin2_coefficients_getIndexInformation(
             p.data(), h.data(), static_cast<int>(p.size()), static_cast<int>(h.size()), dmr,
             hb.data(), hd.data(), pb.data(), pd.data(), ix[0], ix[1], ix[2], ix[3], ix[4], ix[5],
             ix[6], ix[7]) == 1;
}

// A 6 x 9 grid whose gap rises to a critical point between rows 3 and 4,
// with the largest dew enthalpy in row 1; the expected arrays follow the
// rules by hand (see the comments).
TEST(SplineGapIndices, SmallGridWorkedByHand) {
  const std::vector<double> p = {1, 2, 3, 4, 5, 6}, h = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<double> hb = {2.5, 3.2, 3.6, 4.3, 4.7, 4.7}, hd = {6.5, 6.8, 6.2, 5.1, 4.7, 4.7};
  // Column crossings: h = 3 meets the bubble line at p = 1 + 0.5/0.7, h = 4 at
  // 3 + 0.4/0.7; h = 5 meets the dew line at 4.125, h = 6 at 3 + 0.2/1.1.
  const std::vector<double> pb = {-1, -1, -1, 1 + 0.5 / 0.7, 3 + 0.4 / 0.7, -1, -1, -1, -1};
  const std::vector<double> pd = {-1, -1, -1, -1, -1, 4.125, 3 + 0.2 / 1.1, -1, -1};
  Indices ix;
  ASSERT_TRUE(indexInformation(p, h, 1, hb, hd, pb, pd, ix));
  // Lowest marking row minus one: h[j-1] below a row's bubble enthalpy marks
  // from row 1 for columns 1 to 4; column 5 from row 3 (h = 4 < 4.3).
  EXPECT_EQ(ix.get(UPPER_START, 9), (std::vector<int>{-1, 0, 0, 0, 0, 2, -1, -1, -1}));
  // The last row pd[j+1] lies above: column 4 (pd[5] = 4.125) row 4, column
  // 5 (pd[6] = 3.18) row 3; column 6 crosses and its right neighbour not: 5.
  EXPECT_EQ(ix.get(LOWER_END, 9), (std::vector<int>{-1, -1, -1, -1, 4, 3, 5, -1, -1}));
  EXPECT_EQ(ix.get(BUBBLE_ROW, 9), (std::vector<int>{-1, -1, -1, 0, 2, -1, -1, -1, -1}));
  EXPECT_EQ(ix.get(DEW_ROW, 9), (std::vector<int>{0, 0, 0, 0, 0, 4, 3, 0, 0}));
  // ceil(hb) of the row and of the row above.
  EXPECT_EQ(ix.get(BUBBLE_COL, 6), (std::vector<int>{3, 4, 4, 5, 5, 5}));
  EXPECT_EQ(ix.get(LIQUID_END, 6), (std::vector<int>{4, 4, 5, 5, 5, 5}));
  // Rows up to the dew maximum search from column 0, the others from 1; the
  // vapour side starts where h[j+1] exceeds the smaller neighbour dew
  // enthalpy; row 0 copies row 1.
  EXPECT_EQ(ix.get(DEW_COL, 6), (std::vector<int>{6, 6, 6, 5, 5, 5}));
  EXPECT_EQ(ix.get(VAPOUR_START, 6), (std::vector<int>{6, 6, 5, 5, 5, 5}));
}

// A grid that ends below the critical point: the top row has a gap of its
// own, and its bubble and dew lines cross knots between the last two rows,
// so its bubble and dew columns are its own, not those of the row below.
TEST(SplineGapIndices, ATopRowWithAGapHasItsOwnSaturationColumns) {
  const std::vector<double> p = {1, 2, 3, 4, 5, 6}, h = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<double> hb = {1.2, 1.4, 1.6, 1.8, 2.0, 2.3}, hd = {4.5, 4.7, 4.9, 5.2, 5.5, 6.3};
  const std::vector<double> none(9, -1.0);
  Indices ix;
  ASSERT_TRUE(indexInformation(p, h, 5, hb, hd, none, none, ix));
  EXPECT_EQ(ix.get(BUBBLE_COL, 6), (std::vector<int>{2, 2, 2, 2, 2, 3}));
  EXPECT_EQ(ix.get(DEW_COL, 6), (std::vector<int>{4, 4, 4, 5, 5, 6}));
  // The cells below the top row keep their ends: the top row copies them.
  EXPECT_EQ(ix.get(LIQUID_END, 6)[5], ix.get(LIQUID_END, 6)[4]);
  EXPECT_EQ(ix.get(VAPOUR_START, 6)[5], ix.get(VAPOUR_START, 6)[4]);
}

TEST(SplineGapIndices, GridsThatCannotBeIndexedAreRefused) {
  const std::vector<double> p = {1, 2, 3, 4, 5, 6}, h = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<double> hb = {2.5, 3.2, 3.6, 4.3, 4.7, 4.7}, hd = {6.5, 6.8, 6.2, 5.1, 4.7, 4.7};
  const std::vector<double> none(9, -1.0);
  Indices a, b, c;
  EXPECT_FALSE(indexInformation(p, h, -1, hb, hd, none, none, a));
  std::vector<double> outside = hd;
  outside[2] = 9.5;
  EXPECT_FALSE(indexInformation(p, h, 1, hb, outside, none, none, b));
  EXPECT_EQ(b.a[0], nullptr);
  EXPECT_FALSE(indexInformation({1, 2, 3}, h, 1, {1, 1, 1}, {1, 1, 1}, none, none, c));
}

// A smooth function tabulated on a grid with a dome: nodes inside the dome
// hold garbage, the saturation data is the function's.
struct GapSurface {
  int np, nh;
  std::vector<double> p, h, hb, hd, yb, yd, sb, sd, pb, pd, ypb, ypd, spb, spd;
  double** y;
  double** yp;
  double** yh;
  double** yph;
  double**** table = nullptr;
  int dmr = 0;
  Indices ix;
  std::function<double(double, double)> f, fp, fh;
  static constexpr double pc = 15.0, hc = 20.0;

  static double bubble(double q) { return q >= pc ? hc : hc - 12.0 * std::sqrt((pc - q) / pc); }
  static double dew(double q) {
    if (q >= pc) return hc;
    const double x = (pc - q) / pc;
    return hc + 14.0 * std::sqrt(x) * (1.3 - x);
  }
  // Where the dew enthalpy has its maximum.
  static constexpr double pDewTop = pc * (1.0 - 1.3 / 3.0);
  // The pressure in [lo, hi] where a monotone line meets x; -1 when it does not.
  static double crossing(double (*line)(double), double x, double lo, double hi) {
    auto g = [&](double q) { return line(q) - x; };
    if (g(lo) * g(hi) > 0) return -1.0;
    for (int i = 0; i < 200; ++i) {
      const double m = 0.5 * (lo + hi);
      (g(m) * g(lo) > 0 ? lo : hi) = m;
    }
    return 0.5 * (lo + hi);
  }

  GapSurface(int rows, int columns)
      : np(rows), nh(columns), p(rows), h(columns), hb(rows), hd(rows), yb(rows), yd(rows),
        sb(rows), sd(rows), pb(columns), pd(columns), ypb(columns), ypd(columns), spb(columns),
        spd(columns) {
    f = [](double a, double b) { return 0.5 * b + 0.02 * b * b - 0.3 * a + 0.01 * a * b + 0.5 * std::sin(0.2 * b); };
    fp = [](double, double b) { return -0.3 + 0.01 * b; };
    fh = [](double a, double b) { return 0.5 + 0.04 * b + 0.01 * a + 0.1 * std::cos(0.2 * b); };
    for (int k = 0; k < np; ++k) p[k] = 1.0 + 19.0 * k / (np - 1);
    for (int j = 0; j < nh; ++j) h[j] = 39.0 * j / (nh - 1);
    y = NR_NewMatrix2D(np, nh);
    yp = NR_NewMatrix2D(np, nh);
    yh = NR_NewMatrix2D(np, nh);
    yph = NR_NewMatrix2D(np, nh);
    for (int k = 0; k < np; ++k) {
      hb[k] = bubble(p[k]);
      hd[k] = dew(p[k]);
      yb[k] = f(p[k], hb[k]);
      yd[k] = f(p[k], hd[k]);
      sb[k] = fh(p[k], hb[k]);
      sd[k] = fh(p[k], hd[k]);
      if (k > 0 && hd[k] > hd[k - 1]) dmr = k;
      for (int j = 0; j < nh; ++j)
        y[k][j] = hb[k] < h[j] && h[j] < hd[k] ? 1e6 : f(p[k], h[j]);
    }
    // Upper crossings: the bubble line left of the critical enthalpy, the
    // falling dew line right of it; lower crossings: the rising dew line.
    for (int j = 0; j < nh; ++j) {
      pb[j] = h[j] < hc ? crossing(bubble, h[j], p[0], pc - 1e-12)
                        : crossing(dew, h[j], pDewTop, pc - 1e-12);
      pd[j] = h[j] > hc ? crossing(dew, h[j], p[0], pDewTop) : -1.0;
      ypb[j] = pb[j] > 0 ? f(pb[j], h[j]) : -1.0;
      spb[j] = pb[j] > 0 ? fp(pb[j], h[j]) : 1e30;
      ypd[j] = pd[j] > 0 ? f(pd[j], h[j]) : -1.0;
      spd[j] = pd[j] > 0 ? fp(pd[j], h[j]) : 1e30;
    }
  }
  ~GapSurface() {
    for (double*** m : {&y, &yp, &yh, &yph}) NR_FreeMatrix2D(m);
    NR_FreeMatrix4D(table, 0, 0);
  }
  bool fill(CallbackFunctions* context, int build = 1) {
    if (!indexInformation(p, h, dmr, hb, hd, pb, pd, ix)) return false;
    return NR_splin2_coefficients_extrapolateMissing(
               p.data(), h.data(), y, np, nh, dmr, hb.data(), hd.data(), yb.data(), yd.data(),
               sb.data(), sd.data(), pb.data(), pd.data(), ypb.data(), ypd.data(), spb.data(),
               spd.data(), ix[0], ix[1], ix[2], ix[3], ix[4], ix[5], ix[6], ix[7], yp, yh, yph,
               build, &table, context) == 1;
  }
  double patch(double a, double b) const {
    int i = 0, j = 0;
    while (i < np - 2 && p[i + 1] <= a) ++i;
    while (j < nh - 2 && h[j + 1] <= b) ++j;
    double v;
    NR_bcu_evaluate_simple(p.data(), h.data(), table, i, j, &v, a, b);
    return v;
  }
};

TEST(SplineGapFilling, PatchesReproduceASmoothSurfaceAwayFromTheGap) {
  RecordingContext host;
  GapSurface s(20, 40);
  ASSERT_TRUE(s.fill(host));
  ASSERT_NE(s.table, nullptr);
  double lo = 1e300, hi = -1e300, worst = 0.0, worstGap = 0.0;
  for (int k = 0; k < s.np; ++k)
    for (int j = 0; j < s.nh; ++j) {
      lo = std::fmin(lo, s.f(s.p[k], s.h[j]));
      hi = std::fmax(hi, s.f(s.p[k], s.h[j]));
    }
  auto inGap = [&](int k, int j) { return s.hb[k] < s.h[j] && s.h[j] < s.hd[k]; };
  // Cells at least one cell from every gap node and from the border.
  auto farFromGap = [&](int i, int j) {
    for (int a = i - 1; a <= i + 2; ++a)
      for (int b = j - 1; b <= j + 2; ++b)
        if (a >= 0 && a < s.np && b >= 0 && b < s.nh && inGap(a, b)) return false;
    return true;
  };
  int points = 0;
  for (int i = 1; i < s.np - 2; ++i)
    for (int j = 1; j < s.nh - 2; ++j) {
      if (!farFromGap(i, j)) continue;
      for (double t : {0.3, 0.7}) {
        const double a = s.p[i] + t * (s.p[i + 1] - s.p[i]), b = s.h[j] + (1 - t) * (s.h[j + 1] - s.h[j]);
        worst = std::fmax(worst, std::fabs(s.patch(a, b) - s.f(a, b)));
        ++points;
      }
    }
  EXPECT_GT(points, 200);
  for (int k = 0; k < s.np; ++k)
    for (int j = 0; j < s.nh; ++j)
      if (s.hb[k] < s.h[j] && s.h[j] < s.hd[k] && s.y[k][j] != 1e6)  // the filled ones
        worstGap = std::fmax(worstGap, std::fabs(s.y[k][j] - s.f(s.p[k], s.h[j])));
  EXPECT_LT(worst, 1e-4 * (hi - lo));
  RecordProperty("filledGapDeviation", std::to_string(worstGap / (hi - lo)));
  std::printf("largest deviation of filled gap nodes: %.3g of the range\n", worstGap / (hi - lo));
}

TEST(SplineGapFilling, TheBubblePointIsAKnotOnlyCloseToTheNodeBelowIt) {
  RecordingContext host;
  // A row whose bubble point lies 95 % (and 5 %) of the way from h[j-1] to
  // h[j]: only the former takes the point as a knot, so only then does a
  // wrong saturated value change the extrapolated node.
  for (const auto& [share, taken] : {std::pair{0.95, true}, std::pair{0.05, false}}) {
    double filled[2];
    for (int wrong = 0; wrong < 2; ++wrong) {
      GapSurface s(20, 40);
      const int k = 2;
      const double step = s.h[1] - s.h[0];
      const int j = static_cast<int>(std::floor(s.hb[k] / step)) + 1;
      s.hb[k] = s.h[j - 1] + share * step;
      s.yb[k] = s.f(s.p[k], s.hb[k]) + (wrong ? 1.0 : 0.0);
      ASSERT_TRUE(s.fill(host));
      filled[wrong] = s.y[k][(*s.ix[BUBBLE_COL])[k]];
    }
    EXPECT_EQ(filled[0] != filled[1], taken) << share;
  }
}

TEST(SplineGapFilling, RefusedInputBuildsNothing) {
  RecordingContext host;
  GapSurface s(20, 40);
  ASSERT_TRUE(indexInformation(s.p, s.h, s.dmr, s.hb, s.hd, s.pb, s.pd, s.ix));
  host.take();
  const int refused = NR_splin2_coefficients_extrapolateMissing(
      s.p.data(), s.h.data(), s.y, s.np, s.nh, -1, s.hb.data(), s.hd.data(), s.yb.data(),
      s.yd.data(), s.sb.data(), s.sd.data(), s.pb.data(), s.pd.data(), s.ypb.data(), s.ypd.data(),
      s.spb.data(), s.spd.data(), s.ix[0], s.ix[1], s.ix[2], s.ix[3], s.ix[4], s.ix[5], s.ix[6],
      s.ix[7], s.yp, s.yh, s.yph, 1, &s.table, host);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(s.table, nullptr);
  const std::vector<std::string> texts = host.take();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Warning during spline generation:"), std::string::npos);
}

TEST(SplineGapFilling, RowsWhoseSidesMeetAreBridgedByOneCubic) {
  RecordingContext host;
  GapSurface s(20, 40);
  // Without lower crossings no column's dew side changes the rows afterwards.
  for (double& x : s.pd) x = -1.0;
  ASSERT_TRUE(s.fill(host));
  const int* I = *s.ix[LIQUID_END];
  const int* K = *s.ix[VAPOUR_START];
  const int* J = *s.ix[BUBBLE_COL];
  const int* L = *s.ix[DEW_COL];
  int bridged = 0;
  for (int k = 0; k < s.np; ++k) {
    if (s.hb[k] == s.hd[k] || I[k] != K[k] || L[k] - J[k] < 2) continue;
    ++bridged;
    const double x0 = s.h[J[k]], x1 = s.h[L[k]], w = x1 - x0;
    for (int j = J[k] + 1; j < L[k]; ++j) {
      const double t = (s.h[j] - x0) / w;
      const double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
      const double h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
      const double cubic = h00 * s.y[k][J[k]] + h10 * w * s.yh[k][J[k]] + h01 * s.y[k][L[k]] +
                           h11 * w * s.yh[k][L[k]];
      EXPECT_NEAR(s.y[k][j], cubic, 1e-9 * (std::fabs(cubic) + 1)) << k << "," << j;
    }
  }
  EXPECT_GT(bridged, 0);
}

TEST(SplineGapSurface, ReproducesACubicWithExactEndSlopesAndKeepsGapColumns) {
  // Without a gap: cubic in p, linear in h, end slopes given.
  const int np = 7, nh = 6;
  std::vector<double> p(np), h(nh), none(nh, -1.0);
  for (int k = 0; k < np; ++k) p[k] = 1.0 + 0.5 * k * k;
  for (int j = 0; j < nh; ++j) h[j] = 10.0 + 3.0 * j;
  auto f = [](double a, double b) { return 2 * a * a * a - a * a + 3 * a + 0.5 * b + 0.25 * a * b; };
  auto fp = [](double a, double b) { return 6 * a * a - 2 * a + 3 + 0.25 * b; };
  auto fh = [](double a, double) { return 0.5 + 0.25 * a; };
  double** y = NR_NewMatrix2D(np, nh);
  double** yp = NR_NewMatrix2D(np, nh);
  double** yh = NR_NewMatrix2D(np, nh);
  double** yph = NR_NewMatrix2D(np, nh);
  for (int k = 0; k < np; ++k)
    for (int j = 0; j < nh; ++j) {
      y[k][j] = f(p[k], h[j]);
      yp[k][j] = fp(p[k], h[j]);
      yh[k][j] = fh(p[k], h[j]);
    }
  for (int k = 0; k < np; ++k) yph[k][0] = yph[k][nh - 1] = 1e30;  // natural
  std::vector<int> s(nh, -1), e(nh, -1), I(np, 2), K(np, 2);
  double**** table = NR_NewMatrix4D(np - 1, nh - 1, 4, 4);
  ASSERT_EQ(NR_splin2_coefficients(p.data(), h.data(), y, np, nh, 0, none.data(), none.data(),
                                   s.data(), e.data(), I.data(), K.data(), yp, yh, yph, 1, &table),
            1);
  for (int k = 0; k < np; ++k)
    for (int j = 0; j < nh; ++j) {
      EXPECT_NEAR(yp[k][j], fp(p[k], h[j]), 1e-9 * std::fabs(fp(p[k], h[j])));
      EXPECT_NEAR(yh[k][j], fh(p[k], h[j]), 1e-12);
      EXPECT_NEAR(yph[k][j], 0.25, 1e-9);
    }
  double v;
  NR_bcu_evaluate_simple(p.data(), h.data(), table, 3, 2, &v, 6.1, 17.3);
  EXPECT_NEAR(v, f(6.1, 17.3), 1e-9 * std::fabs(v));
  // A given mixed derivative at a row end is an end condition and stays.
  yph[2][0] = 0.3;
  NR_splin2_coefficients(p.data(), h.data(), y, np, nh, 0, none.data(), none.data(), s.data(),
                         e.data(), I.data(), K.data(), yp, yh, yph, 0, &table);
  EXPECT_EQ(yph[2][0], 0.3);
  EXPECT_GT(std::fabs(yph[2][1] - 0.25), 1e-3);
  // With a gap between columns 1 and 4 of every row, columns 2 and 3 keep yh.
  std::vector<int> I2(np, 1), K2(np, 4);
  for (int k = 0; k < np; ++k) yh[k][2] = yh[k][3] = 123.0;
  NR_splin2_coefficients(p.data(), h.data(), y, np, nh, 0, none.data(), none.data(), s.data(),
                         e.data(), I2.data(), K2.data(), yp, yh, yph, 0, &table);
  for (int k = 0; k < np; ++k) {
    EXPECT_EQ(yh[k][2], 123.0);
    EXPECT_EQ(yh[k][3], 123.0);
  }
  NR_FreeMatrix4D(table, 0, 0);
  for (double*** m : {&y, &yp, &yh, &yph}) NR_FreeMatrix2D(m);
}

}  // namespace
}  // namespace korvella::test

namespace korvella::test {
namespace {

TEST(SplineGapFilling, WarningsOfInconsistentAndAlternatingColumns) {
  RecordingContext host;
  // A saturated liquid value far off the surface: the row fill puts it into
  // the gap node below a bubble crossing, and the column from above disagrees.
  GapSurface s(20, 40);
  for (int k = 0; k < s.np; ++k) s.yb[k] += 3.0;
  host.take();
  ASSERT_TRUE(s.fill(host));
  int inconsistent = 0;
  for (const std::string& t : host.take())
    if (t.find("extrapolated values seem inconsistent at p=") != std::string::npos) ++inconsistent;
  EXPECT_GT(inconsistent, 0);

  // A zig-zag in the first rows of a column whose crossing lies on the first
  // row (so that no row lies below it and the fit starts with its slope):
  // the warning names the first row.
  GapSurface z(20, 40);
  z.pb[2] = z.p[0];
  z.ypb[2] = z.f(z.p[0], z.h[2]);
  z.spb[2] = z.fp(z.p[0], z.h[2]);
  z.y[0][2] += 2.0;
  z.y[1][2] -= 2.0;
  z.y[2][2] += 2.0;
  ASSERT_TRUE(z.fill(host));
  bool alternating = false;
  for (const std::string& t : host.take())
    if (t.find("alternating signs of second derivative wrt p at p=1 and h=2") != std::string::npos)
      alternating = true;
  EXPECT_TRUE(alternating);
}

TEST(SplineGapFilling, AColumnWithItsLowerCrossingInTheSecondRowPassesThroughIt) {
  RecordingContext host;
  GapSurface s(20, 40);
  ASSERT_TRUE(s.fill(host, 0));
  const int* e = *s.ix[LOWER_END];
  int checked = 0;
  for (int j = 0; j < s.nh; ++j) {
    if (s.pd[j] <= s.p[0] || e[j] != 1 || s.pd[j] >= s.p[1]) continue;
    // The first interval's cubic, from the node values and slopes, meets the
    // crossing point when the fit was made through it.
    const double w = s.p[1] - s.p[0], t = (s.pd[j] - s.p[0]) / w;
    const double cubic = (2 * t * t * t - 3 * t * t + 1) * s.y[0][j] + (t * t * t - 2 * t * t + t) * w * s.yp[0][j] +
                         (-2 * t * t * t + 3 * t * t) * s.y[1][j] + (t * t * t - t * t) * w * s.yp[1][j];
    EXPECT_NEAR(cubic, s.ypd[j], 1e-6 * std::fabs(s.ypd[j]) + 1e-9) << j;
    ++checked;
  }
  RecordProperty("columnsThroughTheirCrossing", checked);
}

}  // namespace
}  // namespace korvella::test
