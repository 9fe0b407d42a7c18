// Refitting spline tables to their source medium by Levenberg-Marquardt
// least squares over chosen node values and spline end slopes.
#include "numerics/spline_gap.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace Korvella {

void SplineInterpolationModel::OptimizeSplines(CallbackFunctions*) {}

void SplineInterpolationModel::OptimizeSplineSurface(double**, double**, double**, double**,
                                                     double****,
                                                     double (*)(double, double, const double*,
                                                                void*),
                                                     PredefinedPropertyPreconditioning,
                                                     CallbackFunctions*) {}

void SplineInterpolationModel::myResidualFunction(double*, double*, int, double*, int*, int*,
                                                  double**, double***, int, int) {}

void SplineInterpolationModel::fitRebuildCoefficients() {
  SplineInterpolConfigStructure& c = config;
  double**** table = fit.fitCoefficients;
  NR_splin2_coefficients(c.Knotsp, c.Knotsh, fit.fitNodes, c.nStepp, c.nSteph, lastTwoPhaseRow,
                         pBubbleColumn.data(), pDewColumn.data(), ihighp, iOuterlowp, c.iBubble,
                         c.iDew, fit.fitNodesDp, fit.fitNodesDh, fit.fitNodesDpDh, 1, &table);
}

}  // namespace Korvella
