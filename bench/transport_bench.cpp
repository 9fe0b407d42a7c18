// Viscosity plus thermal conductivity at one state (ns per call), for a
// fluid with its own correlations, water, and a fluid on corresponding
// states; and the iterations the conformal-state solver takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "vlefluid/helmholtz/transport.h"

using namespace Korvella::Helmholtz;

namespace {

// Times the joint viscosity and conductivity call at fixed states of several fluids, and on its
// own the conformal-state solver CONFTD. The fixture pairs an equation of state with a transport
// object built on it. Before its loop, transportAt derives the heat capacities and the other state
// quantities once and then hands them to every call, so the loop measures the transport step
// alone. The solver benchmark likewise prepares its target values first and iterates only on the
// search.
struct Fixture {
  explicit Fixture(const char* fluid) : eos(fluid, "", false, 150, nullptr) {
    // The match is exact and case-sensitive: only WATER in capitals selects the water class, and
    // other names take the data-driven one.
    if (std::string(fluid) == "WATER")
      transport.reset(new TransportPropertiesWater(eos));
    else
      transport.reset(new TransportPropertiesCData(eos, nullptr));
  }
  // Declared ahead of transport, because members are built in this order and destroyed in reverse:
  // the transport object is constructed from eos and is gone before eos is.
  HelmholtzEquationOfState eos;
  std::unique_ptr<BaseTransportProperties> transport;
};

void transportAt(benchmark::State& state, const char* fluid, double d, double T) {
  Fixture f(fluid);
  if (!f.eos.isInitialized()) {
    state.SkipWithError("fluid not in the database");
    return;
  }
  double cp = 0, beta = 0, kappa = 0, cv = 0, cp0_R = 0;
  // Null is passed for outputs that are not wanted; the five requested ones are the inputs
  // TransportProperties needs besides d and T.
  f.eos.getState(d, T, nullptr, nullptr, nullptr, &cp, &beta, &kappa, nullptr, nullptr, nullptr, &cv, &cp0_R,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  double eta = 0, lambda = 0;
  for (auto _ : state) {
    f.transport->TransportProperties(d, T, cp, beta, kappa, cv, cp0_R, &eta, &lambda);
    benchmark::DoNotOptimize(eta);
    benchmark::DoNotOptimize(lambda);
  }
}

void BM_Transport_R134A_liquid(benchmark::State& s) { transportAt(s, "R134A", 1200, 300); }
void BM_Transport_R134A_vapour(benchmark::State& s) { transportAt(s, "R134A", 20, 300); }
void BM_Transport_WATER_liquid(benchmark::State& s) { transportAt(s, "WATER", 998, 298.15); }
// Water's critical point lies at 322 kg/m3 and 647.096 K, so this state has the critical density
// and is about 0.25 K too warm.
void BM_Transport_WATER_nearCritical(benchmark::State& s) { transportAt(s, "WATER", 322, 647.35); }
void BM_Transport_R12_ECS_liquid(benchmark::State& s) { transportAt(s, "R12", 1300, 300); }
void BM_Transport_R12_ECS_vapour(benchmark::State& s) { transportAt(s, "R12", 10, 300); }
// Correlations merged from published papers: methane (rational residual and
// the dilute conductivity built from it), hydrogen (a 50-term fitted
// residual), D4 on corresponding states with its own critical term.
void BM_Transport_METHANE_liquid(benchmark::State& s) { transportAt(s, "METHANE", 410, 120); }
void BM_Transport_METHANE_gas(benchmark::State& s) { transportAt(s, "METHANE", 20, 300); }
void BM_Transport_HYDROGEN_liquid(benchmark::State& s) { transportAt(s, "HYDROGEN", 70, 20); }
void BM_Transport_HYDROGEN_gas(benchmark::State& s) { transportAt(s, "HYDROGEN", 5, 300); }
void BM_Transport_D4_ECS_liquid(benchmark::State& s) { transportAt(s, "D4", 900, 350); }

// Conformal state of R12's liquid on R134A from the simple-scaling start.
void BM_CONFTD_R12_on_R134A(benchmark::State& state) {
  Fixture f("R12");
  // The second test protects the dereference of the reference fluid further down; it is reached
  // only when the equation of state is initialized.
  if (!f.eos.isInitialized() || f.transport->referenceEquationOfState == nullptr) {
    state.SkipWithError("R12 has no ECS reference fluid");
    return;
  }
  const double d = 1300, T = 300;
  const auto& rp = f.eos.coefficients.selectedEquationOfState->RealPart;
  const double delta = d / rp.ReducingParameterForDensity_SI, tau = rp.ReducingParameterForTemperature / T;
  double ar, ar_t, ar_d, ar_tt, ar_dd, ar_dt;
  f.eos.CalculateFreeEnergy_RealPart_deltatau(delta, tau, &ar, &ar_t, &ar_d, &ar_tt, &ar_dd, &ar_dt, std::log(tau),
                                              std::log(delta));
  const auto& own = f.eos.coefficients;
  const auto& ref = f.transport->referenceEquationOfState->coefficients;
  int iterations = 0;
  for (auto _ : state) {
    // The guess keeps T/Tc and d/dc equal in both fluids. It is set anew in each pass, so that no
    // search starts from values left by the one before.
    double T0 = T * ref.CriticalTemperatureCalc_SI / own.CriticalTemperatureCalc_SI;
    double d0 = d * ref.CriticalDensityCalc_SI / own.CriticalDensityCalc_SI;
    // The solver is given the residual free energy and the compressibility factor, Z = 1 + delta *
    // ar_d, of the fluid itself.
    iterations = f.transport->CONFTD(ar, 1 + delta * ar_d, T0, d0);
    benchmark::DoNotOptimize(T0);
  }
  state.counters["iterations"] = iterations;
}

}  // namespace

BENCHMARK(BM_Transport_R134A_liquid);
BENCHMARK(BM_Transport_R134A_vapour);
BENCHMARK(BM_Transport_WATER_liquid);
BENCHMARK(BM_Transport_WATER_nearCritical);
BENCHMARK(BM_Transport_R12_ECS_liquid);
BENCHMARK(BM_Transport_R12_ECS_vapour);
BENCHMARK(BM_Transport_METHANE_liquid);
BENCHMARK(BM_Transport_METHANE_gas);
BENCHMARK(BM_Transport_HYDROGEN_liquid);
BENCHMARK(BM_Transport_HYDROGEN_gas);
BENCHMARK(BM_Transport_D4_ECS_liquid);
BENCHMARK(BM_CONFTD_R12_on_R134A);
