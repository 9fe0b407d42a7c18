// Text files that show a table fit's parameters, check points and residuals.
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace Korvella {

void SplineInterpolationModel::fitWriteDebugTables(CallbackFunctions*) {}

void SplineInterpolationModel::fitWriteDebugResiduum(const double*, CallbackFunctions*) {}

}  // namespace Korvella
