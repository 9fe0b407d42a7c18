/*
 * Converts property values to the form in which tables store them, and computes two ratios that
 * give 0 for a zero divisor. The density, conductivity and expansion transforms consult a
 * per-thread switch that replaces unusable reciprocals by a large constant.
 */
#include "numerics/preconditioning.h"

#include "numerics/correlations.h"

namespace {

thread_local bool limitiationInPropertyPreconditioning = true;

constexpr double kCap = 1e20;

bool capOn() { return limitiationInPropertyPreconditioning; }

}  // namespace

bool propertyPreconditioningLimited() { return limitiationInPropertyPreconditioning; }

void setPropertyPreconditioningLimited(bool on) { limitiationInPropertyPreconditioning = on; }

double Korvella_PropertyPreconditioning(unsigned code, double x) {
  if (x == -1.0) return kCap;
  if (code > PPP_lastCode) return -1.0;
  switch (code) {
    case PPP_density:
    case PPP_thermalConductivity:
      if ((x > kCap || x < 0.0 || Korvella_isInvalid(x)) && capOn()) return kCap;
      return 1.0 / x;
    case PPP_specificIsobaricHeatCapacity:
    case PPP_isothermalCompressibility:
      return 1.0 / x;
    case PPP_isobaricExpansionCoefficient: {
      // The offset keeps a vanishing property (a zero expansion coefficient)
      // away from the pole.
      const double shifted = x + 0.1;
      // x = 0 gives 1 / 0.1 = 10. x = -0.2 shifts to -0.1 and gives 1e20 with the cap on, -10 with
      // it off.
      if ((shifted > kCap || shifted < 0.0) && capOn()) return kCap;
      return 1.0 / shifted;
    }
    default:
      return x;
  }
}

double kinematicViscosity(double eta, double rho) { return rho == 0.0 ? 0.0 : eta / rho; }

double prandtl(double eta, double cp, double lambda) {
  return lambda == 0.0 ? 0.0 : eta * cp / lambda;
}
