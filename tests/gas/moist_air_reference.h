// Moist air of simple water and dry air computed here from the printed
// constants with ideal-gas relations, independently of the library's model.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvella::test {

struct MoistAirReference {
  static constexpr double Rw = 8.314459848 / 0.0180153;
  static constexpr double Ra = 287.1;
  static constexpr double rhoLiquid = 999.97;

  static double saturationPressure(double T) {
    return T > 273.15 ? 1e5 * std::pow(10.0, 5.118194735940314 - 1687.537 / (T - 42.98))
                      : std::exp(28.93448 - 6150.4605 / (T - 0.01877));
  }
  static double airCp(double T) {
    const double x = T - 273.15;
    return 1000.0 * (1.0061299800872803 + x * (3.5633399875223404e-07 +
                                                x * (6.188569727783033e-07 +
                                                     x * (-6.528230178659555e-10 + x * 2.1220999675379548e-13))));
  }
  static double airH(double T) {
    const double x = T - 273.15;
    return 1000.0 * x *
           (1.0061299800872803 +
            x * (3.5633399875223404e-07 / 2 +
                 x * (6.188569727783033e-07 / 3 + x * (-6.528230178659555e-10 / 4 + x * 2.1220999675379548e-13 / 5))));
  }
  static double waterH(double T) { return 2.5e6 + 1920.0 * (T - 273.15); }
  // Phase-change enthalpy: vaporisation above 273.15 K, desublimation at and below.
  static double phaseChange(double T) {
    return T > 273.15 ? 2500000.0 - 2262.0 * (T - 273.15) : 2834500.0 - 180.0 * (T - 273.15);
  }
  // Saturation humidity ratio; infinite where the vapour pressure reaches p.
  static double xs(double p, double T) {
    const double ps = saturationPressure(T);
    return ps < p ? Ra / Rw * ps / (p - ps) : std::numeric_limits<double>::infinity();
  }

  double p, T, x;  // inputs: humidity ratio x kg water per kg dry air
  double xiWater() const { return x / (1.0 + x); }
  double condensate() const { return std::max(0.0, x - xs(p, T)) / (1.0 + x); }
  double R() const {
    const double xm = std::min(x, xs(p, T));
    return (xm * Rw + Ra) / (1.0 + xm);
  }
  double h() const {
    return (1.0 - xiWater()) * airH(T) + xiWater() * waterH(T) - condensate() * phaseChange(T);
  }
  double d() const { return 1.0 / (R() * T / p * (1.0 - condensate()) + condensate() / rhoLiquid); }
  double cp() const { return (1.0 - xiWater()) * airCp(T) + xiWater() * 1920.0; }
  double w() const { return std::sqrt(cp() / (cp() - R()) * R() * T); }
};

}  // namespace korvella::test
