// One rebuild of the node derivatives and patches of a 50 x 100 table with a
// two-phase gap: the inner loop of the spline surface fit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "numerics/arrays.h"
#include "numerics/spline_gap.h"

namespace {

// Times repeated refits of a surface over 50 pressures and 100 enthalpies with a dome-shaped gap
// in it. The untimed part samples an analytic function, finds where the dome cuts the columns,
// derives the index arrays and runs one extrapolating fit; the loop then repeats
// NR_splin2_coefficients alone on the arrays these steps left behind.
void BM_SplineSurfaceRebuild(benchmark::State& state) {
  const int np = 50, nh = 100;
  const double pc = 38.0, hc = 50.0;
  // Both lines meet at h = 50 from p = 38 upwards, which closes the gap; at p = 1 they lie near
  // 20.4 and 84.5.
  auto bubble = [&](double p) { return p >= pc ? hc : hc - 30.0 * std::sqrt((pc - p) / pc); };
  auto dew = [&](double p) { return p >= pc ? hc : hc + 35.0 * std::sqrt((pc - p) / pc); };
  std::vector<double> p(np), h(nh), hb(np), hd(np), yb(np), yd(np), sb(np), sd(np);
  std::vector<double> pb(nh, -1.0), pd(nh, -1.0), ypb(nh, -1.0), ypd(nh, -1.0), spb(nh, 1e30),
      spd(nh, 1e30);
  auto f = [](double a, double b) { return 0.5 * b + 0.01 * a * b + std::sin(0.05 * b); };
  double** y = NR_NewMatrix2D(np, nh);
  for (int k = 0; k < np; ++k) p[k] = 1.0 + k;
  for (int j = 0; j < nh; ++j) h[j] = j;
  for (int k = 0; k < np; ++k) {
    hb[k] = bubble(p[k]);
    hd[k] = dew(p[k]);
    yb[k] = f(p[k], hb[k]);
    yd[k] = f(p[k], hd[k]);
    sb[k] = sd[k] = 0.5;
    // Strict comparisons keep a node that lies on a line. At p = 1 the nodes h = 21 to 84 get the
    // placeholder -1, a value f does not take on this grid.
    for (int j = 0; j < nh; ++j) y[k][j] = hb[k] < h[j] && h[j] < hd[k] ? -1.0 : f(p[k], h[j]);
  }
  for (int j = 0; j < nh; ++j) {
    double lo = p[0], hi = pc - 1e-9;
    auto line = [&](double q) { return (h[j] < hc ? bubble(q) : dew(q)) - h[j]; };
    // Equal signs at both ends mean no crossing, and the column keeps its -1: h = 10 stays outside
    // the dome, while h = 30 meets the bubble line near p = 21.1.
    if (line(lo) * line(hi) > 0) continue;
    for (int i = 0; i < 100; ++i) {
      const double m = 0.5 * (lo + hi);
      (line(m) * line(lo) > 0 ? lo : hi) = m;
    }
    pb[j] = 0.5 * (lo + hi);
    ypb[j] = f(pb[j], h[j]);
  }
  int* ix[8];
  NR_splin2_coefficients_getIndexInformation(p.data(), h.data(), np, nh, 0, hb.data(), hd.data(),
                                             pb.data(), pd.data(), &ix[0], &ix[1], &ix[2], &ix[3],
                                             &ix[4], &ix[5], &ix[6], &ix[7]);
  double** yp = NR_NewMatrix2D(np, nh);
  double** yh = NR_NewMatrix2D(np, nh);
  double** yph = NR_NewMatrix2D(np, nh);
  double**** table = nullptr;
  NR_splin2_coefficients_extrapolateMissing(
      p.data(), h.data(), y, np, nh, 0, hb.data(), hd.data(), yb.data(), yd.data(), sb.data(),
      sd.data(), pb.data(), pd.data(), ypb.data(), ypd.data(), spb.data(), spd.data(), &ix[0],
      &ix[1], &ix[2], &ix[3], &ix[4], &ix[5], &ix[6], &ix[7], yp, yh, yph, 1, &table, nullptr);
  for (auto _ : state) {
    NR_splin2_coefficients(p.data(), h.data(), y, np, nh, 0, pb.data(), pd.data(), ix[0], ix[1],
                           ix[2], ix[3], yp, yh, yph, 1, &table);
    benchmark::DoNotOptimize(table[10][10][0][0]);
  }
  NR_FreeMatrix4D(table, 0, 0);
  for (double*** m : {&y, &yp, &yh, &yph}) NR_FreeMatrix2D(m);
  for (int* a : ix) std::free(a);
}
BENCHMARK(BM_SplineSurfaceRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
