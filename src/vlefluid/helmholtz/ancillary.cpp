/*
 * Evaluates fitted saturation equations as a sum of powers of the distance from the reducing
 * temperature; formOf reads the form and exponent factor from the model code, and
 * evaluateAncillary combines the sum with the reducing pressure or density.
 */
#include "vlefluid/helmholtz/ancillary.h"

#include <cmath>
#include <cstring>

namespace Korvella::Helmholtz {

namespace {

struct AncillaryForm {
  int k;     // form number 0..9
  double f;  // factor on the stored exponents
};

AncillaryForm formOf(const char* code, AncillaryQuantity quantity) {
  // A null or shorter code yields the null character, which ends up in form 0; a letter sorts
  // above '9' and gives form 9.
  const char c = (code != nullptr && std::strlen(code) >= 3) ? code[2] : '\0';
  // Even forms use the square-root (pressure) or cube-root (density) distance
  // from the critical point, the natural variable near it.
  const double rootFactor = quantity == AncillaryQuantity::Pressure ? 0.5 : 1.0 / 3.0;
  if (c >= '9') return {9, 1.0};
  if (c <= '0') return {0, rootFactor};
  const int k = c - '0';
  return {k, (k % 2 == 1) ? 1.0 : rootFactor};
}

}  // namespace

double evaluateAncillary(const AncillaryCoefficients* ancillary, AncillaryQuantity quantity, double T,
                         double fallback) {
  if (ancillary == nullptr || ancillary->N1 < 1 || ancillary->a == nullptr || ancillary->p == nullptr)
    return fallback;
  const AncillaryForm form = formOf(ancillary->BaseModel, quantity);
  const double Tr = ancillary->ReducingParameterForTemperature;
  const double Xr = quantity == AncillaryQuantity::Pressure ? ancillary->ReducingParameterForPressure_SI
                                                            : ancillary->ReducingParameterForDensity_SI;
  // The absolute value keeps pow real for fractional exponents when T lies above Tr. With T = 270
  // and Tr = 300, theta is 0.1.
  const double theta = std::fabs(1 - T / Tr);
  double S = 0;
  for (int i = 0; i < ancillary->N1; ++i) S += ancillary->a[i] * std::pow(theta, form.f * ancillary->p[i]);
  switch (form.k) {
    case 1:
    case 2:
      return Xr * (1 + S);
    case 3:
    case 4:
      return Xr * std::exp(S);
    case 5:
    case 6:
      return Xr * std::exp(Tr / T * S);
    default:  // 0, 7, 8, 9
      return Xr * S;
  }
}

}  // namespace Korvella::Helmholtz
