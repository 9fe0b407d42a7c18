// Ancillary equations of a coefficient record: vapour and liquid (bubble)
// pressure, saturated liquid and vapour density. They give start values for
// the saturation solver and the saturation lines of pseudo-pure fluids.
#pragma once

#include "vlefluid/helmholtz/helmholtz_coefficients.h"

namespace Korvella::Helmholtz {

enum class AncillaryQuantity { Pressure, Density };

// The value of one pressure or density ancillary at T. The form is chosen by
// the third character of the model code; theta = 1 - T/T_r enters as |theta|.
// A missing record, or one without terms, gives fallback instead.
double evaluateAncillary(const AncillaryCoefficients* ancillary, AncillaryQuantity quantity, double T,
                         double fallback);

// True when the slot holds a record with at least one term in its first group.
inline bool hasAncillaryTerms(const AncillaryCoefficients* ancillary) {
  return ancillary != nullptr && ancillary->N1 != 0;
}

// Values returned when a fluid has no such ancillary: small enough to read as
// "no pressure" and a liquid-like density that still starts a solver.
inline constexpr double kMissingPressure = 0.001;
inline constexpr double kMissingDewDensity = 0.001;
inline constexpr double kMissingBubbleDensity = 1700;

}  // namespace Korvella::Helmholtz
