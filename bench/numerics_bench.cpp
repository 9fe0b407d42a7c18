// Baselines for the numerics in the innermost property loops: a fixed-order
// correlation against its general form, and Brent on a smooth residual.
#include <benchmark/benchmark.h>

#include <cmath>

#include "numerics/brent.h"
#include "numerics/correlations.h"

namespace {

// Times polynomial correlations on one shared coefficient set, then a Brent root search whose
// residual is built from the same coefficients. The correlation loops nudge their argument on each
// pass and hand the result to DoNotOptimize, so the evaluation cannot be dropped as unused. The
// Brent case produces its own targets from known temperatures, which guarantees a root inside the
// bracket.
const double kCoefficients[8] = {1.3, -0.7, 0.25, 0.11, -0.03, 0.004, 0.0007, -0.00005};

void BM_Polynomial6Fixed(benchmark::State& state) {
  double x = 300.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Korvella_Math_Equation_polynomial_6(kCoefficients, x, 273.15));
    // The step is far above the spacing of doubles near 300, so x really changes, yet a million
    // passes move it by only 0.001.
    x += 1e-9;
  }
}
BENCHMARK(BM_Polynomial6Fixed);

void BM_Polynomial6General(benchmark::State& state) {
  double x = 300.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Korvella_Math_Equation_polynomial(kCoefficients, 6, x, 273.15));
    x += 1e-9;
  }
}
BENCHMARK(BM_Polynomial6General);

void BM_RelativePolynomialXTR6IntDivXFixed(benchmark::State& state) {
  double x = 300.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Korvella_Math_Equation_relativePolynomialXTR_intDivX_6(kCoefficients, x, 100.0, 0.0));
    x += 1e-9;
  }
}
BENCHMARK(BM_RelativePolynomialXTR6IntDivXFixed);

// Temperature from an enthalpy-like correlation: smooth and monotonic.
struct SmoothModel {
  double target = 0.0;
  long evaluations = 0;
  // Counts each evaluation, including those the solver makes at the bracket ends; the pointer
  // argument is ignored.
  double residual(void*, double T) {
    ++evaluations;
    return Korvella_Math_Equation_polynomial_int_5(kCoefficients, T, 273.15, 0.0) - target;
  }
};

void BM_CBrentSmoothResidual(benchmark::State& state) {
  SmoothModel model;
  CBrent<SmoothModel> brent{&model, &SmoothModel::residual, 50, 1e-12, 1e-9};
  double T = 300.0;
  long failures = 0;
  for (auto _ : state) {
    // Evaluating the residual's own polynomial at T makes T the root to be found.
    model.target = Korvella_Math_Equation_polynomial_int_5(kCoefficients, T, 273.15, 0.0);
    double root = 0.0;
    if (brent.zbrent(nullptr, 250.0, 350.0, &root, nullptr) != 0) ++failures;
    benchmark::DoNotOptimize(root);
    // T climbs from 300 to about 340.33, then restarts at 260, so it stays within the 250 to 350
    // bracket.
    T = T < 340.0 ? T + 0.37 : 260.0;
  }
  // kAvgIterations divides the total by the iterations, giving residual evaluations per solve;
  // failures below remains a plain total.
  state.counters["evaluations"] = benchmark::Counter(static_cast<double>(model.evaluations),
                                                     benchmark::Counter::kAvgIterations);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_CBrentSmoothResidual);

}  // namespace
