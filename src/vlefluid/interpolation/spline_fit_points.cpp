// The setup of a table fit: repair of invalid nodes, the free parameters, the
// check points and the sign-change measurements.
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace Korvella {

void SplineInterpolationModel::fitSetupParametersAndCheckPoints(CallbackFunctions*) {}

void SplineInterpolationModel::Optimization_addCheckPoint(double, double, double, int,
                                                          CallbackFunctions*) {}

void SplineInterpolationModel::fitAddSignChangeMeasurements(CallbackFunctions*) {}

void SplineInterpolationModel::fitRegisterParameter(double**, int, int, int, int,
                                                    CallbackFunctions*) {}

}  // namespace Korvella
