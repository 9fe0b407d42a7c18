// An ideal binary for tests of the two-component mixture spline base:
// Raoult's law with two Clausius-Clapeyron (Antoine with C = 0) vapour-
// pressure curves, component 0 boiling at 300 K and component 1 at 350 K at
// 1 bar, and equal molar masses, so that mass and mole fractions coincide.
// The closed forms check the base's tables; RaoultMixtureModel gives the base
// the bubble points it tabulates.
#pragma once

#include <cmath>

#include "vlefluid/core/spline_mixture_model.h"

namespace korvella::test::raoult {

// ln p_i = A - B_i / T.
inline const double kA = std::log(1e5) + 10.0;
inline constexpr double kB[2] = {3000.0, 3500.0};
inline constexpr double kM = 0.05, kR = 8.314462618;
inline constexpr double kPc = 5e6;

inline double Psat(int i, double T) { return std::exp(kA - kB[i] / T); }
inline double Tsat(int i, double p) { return kB[i] / (kA - std::log(p)); }

// Increasing f(T) on [lo, hi]: the T where f = 0.
template <class F>
double bisect(F f, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) > 0 ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

inline double bubbleT(double p, double x) {
  return bisect([&](double T) { return x * Psat(0, T) + (1 - x) * Psat(1, T) - p; }, Tsat(0, p),
                Tsat(1, p));
}
inline double dewT(double p, double y) {
  return bisect([&](double T) { return 1 / p - y / Psat(0, T) - (1 - y) / Psat(1, T); }, Tsat(0, p),
                Tsat(1, p));
}
inline double liquidDensity(double x) { return 800 + 100 * x; }
inline double vapourDensity(double p, double T) { return p * kM / (kR * T); }
inline double liquidEnthalpy(double T, double x) { return 2000 * (T - 300) + 1e4 * x; }
inline double vapourEnthalpy(double T, double y) { return 1500 * (T - 300) + 1e4 * y + 3e5; }

// Equilibrium phases at (p, T) inside the two-phase region.
struct Phases {
  double x, y;
};
inline Phases phasesAt(double p, double T) {
  const double x = (p - Psat(1, T)) / (Psat(0, T) - Psat(1, T));
  return {x, x * Psat(0, T) / p};
}

// Density of the two-phase mixture of overall composition z at (p, h).
inline double mixtureDensity(double p, double h, double z) {
  auto hOf = [&](double T) {
    const Phases ph = phasesAt(p, T);
    const double q = (z - ph.x) / (ph.y - ph.x);
    return liquidEnthalpy(T, ph.x) + q * (vapourEnthalpy(T, ph.y) - liquidEnthalpy(T, ph.x));
  };
  const double T =
      bisect([&](double t) { return hOf(t) - h; }, bubbleT(p, z) + 1e-9, dewT(p, z) - 1e-9);
  const Phases ph = phasesAt(p, T);
  const double q = (z - ph.x) / (ph.y - ph.x);
  const double v = (1 - q) / liquidDensity(ph.x) + q / vapourDensity(p, T);
  return 1 / v;
}

}  // namespace korvella::test::raoult

namespace korvella::test {

// The mixture spline base over the Raoult binary; it tabulates nothing by
// itself.
class RaoultMixtureModel : public Korvella::SplineMixtureModel {
 public:
  RaoultMixtureModel(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
  ~RaoultMixtureModel() override;
  void Tsat_pn(double p, int n, double* T, VLEFluidMixtureCache*) override {
    *T = raoult::Tsat(n, p);
  }
  void bubblePoint_pxi(double p, double* xL, double* xV, double* dLo, double* hLo, double* sLo,
                       double* dVo, double* hVo, double* sVo, double* T,
                       VLEFluidMixtureCache*) override;
  int bubbleCalls = 0;
  // Liquid compositions above this have a stand-in critical region: the
  // vapour density meets the liquid's.
  double criticalAbove = 2;
};

}  // namespace korvella::test
