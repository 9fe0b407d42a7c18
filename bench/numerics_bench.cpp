// Baselines for the numerics in the innermost property loops: a fixed-order
// correlation against its general form.
#include <benchmark/benchmark.h>

#include "numerics/correlations.h"

namespace {

const double kCoefficients[8] = {1.3, -0.7, 0.25, 0.11, -0.03, 0.004, 0.0007, -0.00005};

void BM_Polynomial6Fixed(benchmark::State& state) {
  double x = 300.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Korvella_Math_Equation_polynomial_6(kCoefficients, x, 273.15));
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

}  // namespace
