// Melting and sublimation pressure lines of a coefficient record.
#pragma once

#include "vlefluid/helmholtz/helmholtz_coefficients.h"

namespace Korvella::Helmholtz {

// Pressure in Pa on the melting line at T, by the record's model code:
// "MLW" the ice phases of water, "MLP" the two-branch law of parahydrogen,
// "ML1" p_r times the sum, "ML2" p_r times its exponential, other codes the
// bare sum. A missing record gives 0.
double meltingPressure(const AncillaryCoefficients* melting, double T);

// Pressure in Pa on the sublimation line at T: "SB1", "SB2", "SB3" (p_r
// exp(S T_r/T)), other codes the bare sum. A missing record, and a sum of
// 200 or more (an exponential beyond any real pressure), give 0.
double sublimationPressure(const AncillaryCoefficients* sublimation, double T);

// Whether the record holds a line at all: terms, or water's ice phases,
// which are equations of their own. Without one the two functions above
// give 0, which is no pressure of the fluid.
bool hasPhaseLine(const AncillaryCoefficients* line);

// The melting-pressure equations of the individual ice phases of water, in
// Pa, each evaluated outside any range test.
double waterMeltingPressureIceIh(double T);
double waterMeltingPressureIceIII(double T);
double waterMeltingPressureIceV(double T);
double waterMeltingPressureIceVI(double T);
double waterMeltingPressureIceVII(double T);

}  // namespace Korvella::Helmholtz
