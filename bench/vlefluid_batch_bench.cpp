// Cost per point of the batch caller against the same block called in a
// host loop, on states that change at every point.
#include <benchmark/benchmark.h>

#include <vector>

#include "korvella/library.h"
#include "korvella/vlefluid.h"

namespace {

// Compares one batch call over 10000 points with a plain loop that calls the same property
// function point by point. Each benchmark creates its own object, fills identical input columns
// before timing and destroys the object after the loop. Throughput is counted in points, which
// makes the two figures directly comparable.
constexpr const char* kMedium = "TESTCACHINGMODEL.BENCH";
constexpr int kPoints = 10000;
const double kXi[1] = {0.3};

// Neighbouring points differ in both inputs: p runs from 100000 to 199990 Pa and h from 300000 to
// 309999 J/kg, while the mass fraction stays at 0.3.
struct Columns {
  std::vector<double> p = std::vector<double>(kPoints), h = std::vector<double>(kPoints);
  // The bench medium is a mixture: one mass fraction per point.
  std::vector<double> xi = std::vector<double>(kPoints, 0.3);
  std::vector<double> d = std::vector<double>(kPoints), s = std::vector<double>(kPoints),
                      T = std::vector<double>(kPoints);
  Columns() {
    for (int i = 0; i < kPoints; ++i) {
      p[i] = 1e5 + 10.0 * i;
      h[i] = 3e5 + 1.0 * i;
    }
  }
};

void BM_BatchCaller_properties_phxi(benchmark::State& state) {
  void* object = Korvella_VLEFluid_createExternalObject(kMedium, 0, kXi, 1, "bench");
  if (!object) {
    state.SkipWithError("no object");
    return;
  }
  Columns c;
  // These are raw pointers into the vectors of c, so c must outlive the loop and its vectors must
  // not be resized.
  double* in[] = {c.p.data(), c.h.data(), c.xi.data()};
  double* out[] = {c.d.data(), c.s.data(), c.T.data()};
  const int ids[] = {4102};
  int args[] = {0, 1, 2};
  int* columns[] = {args};
  for (auto _ : state) {
    Korvella_batch_caller(object, in, nullptr, kPoints, 1, ids, columns, out, nullptr);
    benchmark::DoNotOptimize(c.d.data());
  }
  // One iteration handles kPoints states, hence the factor.
  state.SetItemsProcessed(state.iterations() * kPoints);
  Korvella_VLEFluid_destroyExternalObject(object);
}
BENCHMARK(BM_BatchCaller_properties_phxi);

void BM_HostLoop_properties_phxi(benchmark::State& state) {
  void* object = Korvella_VLEFluid_createExternalObject(kMedium, 0, kXi, 1, "bench");
  if (!object) {
    state.SkipWithError("no object");
    return;
  }
  Columns c;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i)
      Korvella_VLEFluid_properties_phxi(c.p[i], c.h[i], &c.xi[i], object, &c.d[i], &c.s[i], &c.T[i]);
    benchmark::DoNotOptimize(c.d.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  Korvella_VLEFluid_destroyExternalObject(object);
}
BENCHMARK(BM_HostLoop_properties_phxi);

}  // namespace
