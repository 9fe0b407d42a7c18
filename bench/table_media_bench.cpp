// Every table kind of R134a and water (spline, bicubic, linear and, for
// R134a, the compiled-in table) against the Helmholtz object it replaces, on
// the same states: (p,h) and (p,T), 10^5 random states over the table's range
// (one- and two-phase (p,h); one-phase (p,T) at the temperatures of the
// equation of state) and a trajectory that moves a little per call. The
// figure the tables are judged by is their call time as a fraction of the
// Helmholtz object's random (p,h) call, taken from one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "vlefluid_object_bench.h"

namespace {

using korvella::bench::Medium;

struct Fluid {
  const char* name;
  const char* grid;
  const char* linearGrid;
  double pMin, pMax, hMin, hMax;
};
const Fluid kR134a{"R134a", "P=[1e5, 6e6, 40], H=[1.3e5, 4.6e5, 80], NSTEPSAT=200",
                   "P=[1e5, 6e6, 60], H=[1.3e5, 4.6e5, 120]", 1e5, 6e6, 1.3e5, 4.6e5};
const Fluid kWater{"Water", "P=[1e4, 3e7, 40], H=[5e4, 3.6e6, 80], NSTEPSAT=200",
                   "P=[1e4, 3e7, 60], H=[5e4, 3.6e6, 160]", 1e4, 3e7, 5e4, 3.6e6};

std::string mediumName(const Fluid& f, const std::string& kind) {
  if (kind == "helmholtz") return f.name;
  if (kind == "compiled") return "INTERPOLATION.LOADSPLINE_C(FILENAME=R134A_25X50)";
  const bool linear = kind == "linear";
  const char* model = kind == "spline" ? "CREATESPLINE"
                      : kind == "bicubic" ? "CREATEBICUBICSPLINE"
                                          : "CREATELINEAR";
  return std::string("INTERPOLATION.") + model + "(" + (linear ? f.linearGrid : f.grid) +
         ", MEDIUMNAME=" + f.name + ")";
}

struct States {
  std::vector<double> p, h;       // (p,h), one- and two-phase
  std::vector<double> pT, T;      // one-phase (p,T)
};

// Inside the tables' inner cells, where no state is bent back onto the grid.
const States& randomStates(const Fluid& f) {
  static States r134a, water;
  States& s = &f == &kR134a ? r134a : water;
  if (!s.p.empty()) return s;
  Medium eos(f.name);
  std::mt19937 random(17);
  std::uniform_real_distribution<double> lnP(std::log(1.3 * f.pMin), std::log(f.pMax / 1.3));
  const double cell = (f.hMax - f.hMin) / 40;
  std::uniform_real_distribution<double> hs(f.hMin + cell, f.hMax - cell);
  while (s.p.size() < 100000) {
    const double p = std::exp(lnP(random)), h = hs(random);
    s.p.push_back(p);
    s.h.push_back(h);
    int phase;
    Korvella_VLEFluid_Cached_phase_phxi(p, h, nullptr, eos.object, &phase);
    if (phase == 1) continue;
    s.pT.push_back(p);
    s.T.push_back(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, eos.object));
  }
  return s;
}

// A state moving along a closed path through the liquid, across the dome
// and through the vapour, a little per call.
struct Trajectory {
  const Fluid& f;
  int k = 0;
  void next(double* p, double* h) {
    const double phase = 2e-4 * k++;
    const double lnP = std::log(f.pMin) + (0.3 + 0.25 * std::sin(phase)) *
                                             (std::log(f.pMax) - std::log(f.pMin));
    *p = std::exp(lnP);
    *h = f.hMin + (0.5 + 0.4 * std::sin(3.1 * phase)) * (f.hMax - f.hMin);
  }
};

void BM_ph_random(benchmark::State& state, const Fluid* f, const char* kind) {
  const States& s = randomStates(*f);
  Medium m(mediumName(*f, kind).c_str());
  size_t k = 0;
  double d, x, T;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_phxi(s.p[k], s.h[k], nullptr, m.object, &d, &x, &T);
    benchmark::DoNotOptimize(d + x + T);
    k = k + 1 == s.p.size() ? 0 : k + 1;
  }
}

void BM_pT_random(benchmark::State& state, const Fluid* f, const char* kind) {
  const States& s = randomStates(*f);
  Medium m(mediumName(*f, kind).c_str());
  size_t k = 0;
  double d, h, x;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_pTxi(s.pT[k], s.T[k], nullptr, m.object, &d, &h, &x);
    benchmark::DoNotOptimize(d + h + x);
    k = k + 1 == s.pT.size() ? 0 : k + 1;
  }
}

void BM_ph_trajectory(benchmark::State& state, const Fluid* f, const char* kind) {
  Medium m(mediumName(*f, kind).c_str());
  Trajectory path{*f};
  double p, h, d, x, T;
  for (auto _ : state) {
    path.next(&p, &h);
    Korvella_VLEFluid_properties_phxi(p, h, nullptr, m.object, &d, &x, &T);
    benchmark::DoNotOptimize(d + x + T);
  }
}

// The trajectory's temperatures as the medium itself gives them.
void BM_pT_trajectory(benchmark::State& state, const Fluid* f, const char* kind) {
  Medium m(mediumName(*f, kind).c_str());
  Medium eos(f->name);
  std::vector<double> ps, Ts;
  Trajectory path{*f};
  for (int k = 0; k < 20000; ++k) {
    double p, h;
    path.next(&p, &h);
    int phase;
    Korvella_VLEFluid_Cached_phase_phxi(p, h, nullptr, eos.object, &phase);
    if (phase == 1) continue;
    ps.push_back(p);
    Ts.push_back(Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, nullptr, eos.object));
  }
  size_t k = 0;
  double d, h, x;
  for (auto _ : state) {
    Korvella_VLEFluid_properties_pTxi(ps[k], Ts[k], nullptr, m.object, &d, &h, &x);
    benchmark::DoNotOptimize(d + h + x);
    k = k + 1 == ps.size() ? 0 : k + 1;
  }
}

#define KORVELLA_TABLE_BENCH(fluid, kind)                                   \
  BENCHMARK_CAPTURE(BM_ph_random, fluid##_##kind, &k##fluid, #kind);       \
  BENCHMARK_CAPTURE(BM_pT_random, fluid##_##kind, &k##fluid, #kind);       \
  BENCHMARK_CAPTURE(BM_ph_trajectory, fluid##_##kind, &k##fluid, #kind);   \
  BENCHMARK_CAPTURE(BM_pT_trajectory, fluid##_##kind, &k##fluid, #kind);
KORVELLA_TABLE_BENCH(R134a, helmholtz)
KORVELLA_TABLE_BENCH(R134a, spline)
KORVELLA_TABLE_BENCH(R134a, bicubic)
KORVELLA_TABLE_BENCH(R134a, linear)
KORVELLA_TABLE_BENCH(R134a, compiled)
KORVELLA_TABLE_BENCH(Water, helmholtz)
KORVELLA_TABLE_BENCH(Water, spline)
KORVELLA_TABLE_BENCH(Water, bicubic)
KORVELLA_TABLE_BENCH(Water, linear)
#undef KORVELLA_TABLE_BENCH

}  // namespace
