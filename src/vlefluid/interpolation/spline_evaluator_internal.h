// Pieces the parts of the spline evaluator share among themselves.
#pragma once

#include "vlefluid/interpolation/spline_evaluator.h"

namespace Korvella::spline {

// The nine tables at (p, h): T, s, d, cp, beta, kappa and w into state; eta,
// lambda and the density derivatives into transport (the same record for a
// main state, the phase record for a saturated state); with derivatives their
// partials into the two records. Without withTransport eta and lambda are -1,
// without withSpeed w
// (a state computed so is computed again once transport is asked for).
void valuesInto(const CSplineInterpolationModel* r, double p, double h, KorvellaFullState* state,
                KorvellaFullState* transport, KorvellaFullState* byP, KorvellaFullState* byH,
                int* row, int* column, int derivatives, bool withTransport = true,
                bool withSpeed = true);
// valuesInto's T, s and d of a state without derivatives nor transport (its
// eta and lambda as valuesInto sets them then), and nothing else: the
// record of a state whose rest is left pending.
void recordInto(const CSplineInterpolationModel* r, double p, double h, KorvellaFullState* state,
                KorvellaFullState* transport, int* row, int* column);

}  // namespace Korvella::spline
