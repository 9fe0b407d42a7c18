// Per-call cost of the spline and bicubic evaluators that the table models run
// on every property call, against the table size (the search is a bisection).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/splines.h"

// Times a spline that returns value and slope, and a bicubic table that is evaluated and inverted,
// on smooth synthetic data. The tables are built before the timed loop, and the query moves on
// each pass. Surface owns the node values and the coefficient table for both bicubic benchmarks.
// Its nodes are one apart, so the integer part of a coordinate is its cell index.
static void BM_SplineValueAndSlope(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> x(n), y(n), y2(n);
  for (int i = 0; i < n; ++i) {
    x[i] = i;
    y[i] = std::sin(0.01 * i);
  }
  NR_spline(x.data(), y.data(), n, 1e30, 1e30, y2.data());
  double x0 = 0.37;
  for (auto _ : state) {
    double v, d;
    NR_splint_1st(x.data(), y.data(), y2.data(), n, &v, &d, x0);
    benchmark::DoNotOptimize(v);
    x0 += 0.61;
    // Nodes run from 0 to n - 1, so stepping back by that length stays in the table: for n = 16,
    // 15.01 becomes 0.01.
    if (x0 > n - 1) x0 -= n - 1;
  }
}
BENCHMARK(BM_SplineValueAndSlope)->Arg(16)->Arg(256)->Arg(4096);

namespace {

struct Surface {
  int n;
  std::vector<double> x1, x2;
  double** y;
  double**** table = nullptr;
  explicit Surface(int size) : n(size), x1(size), x2(size), y(NR_NewMatrix2D(size, size)) {
    for (int i = 0; i < n; ++i) x1[i] = x2[i] = i;
    for (int r = 0; r < n; ++r) {
      // Along a row the value rises by 1 + 0.01 * r per column, so a target value belongs to one
      // column position only.
      for (int c = 0; c < n; ++c) y[r][c] = 2.0 + 0.01 * r * c + c;
    }
    NR_GetCoefficientsForData(x1.data(), x2.data(), &table, n, n, y);
  }
  ~Surface() {
    // n nodes per axis enclose n - 1 cells, hence the smaller sizes here than for y.
    NR_FreeMatrix4D(table, n - 1, n - 1);
    NR_FreeMatrix2D(&y);
  }
};

}  // namespace

static void BM_BicubicValueAndGradient(benchmark::State& state) {
  Surface s(64);
  double x = 10.3;
  for (auto _ : state) {
    double v, d1, d2;
    const int cell = static_cast<int>(x);
    NR_bcu_evaluate(s.x1.data(), s.x2.data(), s.table, cell, cell, &v, x, x, &d1, &d2);
    benchmark::DoNotOptimize(v);
    // x stays below 61, so the cell and its upper neighbour exist among the 64 nodes.
    x = x > 60.0 ? 1.7 : x + 0.9;
  }
}
BENCHMARK(BM_BicubicValueAndGradient);

// The table models' inverse lookup: row search, then inversion in the cell.
static void BM_BicubicSearchAndInvert(benchmark::State& state) {
  Surface s(static_cast<int>(state.range(0)));
  double target = 5.5;
  for (auto _ : state) {
    int column = 0;
    // Row 3 is the cell that holds 3.4; the search writes the column which the inversion needs
    // next.
    NR_getIndexAtX1(s.x1.data(), s.x2.data(), s.table, s.n, s.n, 0, 3.4, target, s.n - 1, 3,
                    &column, 1);
    double x2 = 0;
    benchmark::DoNotOptimize(
        NR_bcu_invert(s.x1.data(), s.x2.data(), s.table, 3, column, 3.4, target, &x2));
    target = target > s.n - 4.0 ? 5.5 : target + 1.3;
  }
}
BENCHMARK(BM_BicubicSearchAndInvert)->Arg(16)->Arg(128)->Arg(512);
