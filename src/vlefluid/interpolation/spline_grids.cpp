// The grids of a spline table: pressure knots equally spaced in ln p / ln 1.5,
// enthalpy knots equally spaced in h, both moved so that the source's critical
// point lies on grid lines and the evaluator never interpolates across it.
#include <cmath>
#include <cstdlib>

#include "foundation/message.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace Korvella {

namespace {
constexpr double kLn15 = 0.4054651081081644;
}  // namespace

double SplineInterpolationModel::pressureCurve(double p) { return std::log(p) / kLn15; }

double SplineInterpolationModel::inversePressureCurve(double u) { return std::pow(1.5, u); }

void SplineInterpolationModel::setupPressureCurve() {
  SplineInterpolConfigStructure& c = config;
  logpMax = pressureCurve(c.p_max_actualBounds);
  logpMin = pressureCurve(c.p_min_actualBounds);
  logpStep = (logpMax - logpMin) / (c.nStepp - 1);
  for (int i = 0; i < c.nStepp; ++i) c.Knotsp[i] = inversePressureCurve(logpMin + i * logpStep);
  c.Knotsp[0] = c.p_min_actualBounds;
  c.Knotsp[c.nStepp - 1] = c.p_max_actualBounds;
}

double SplineInterpolationModel::adaptPressureCurveGrid(double pcSource, double increase) {
  SplineInterpolConfigStructure& c = config;
  c.p_min_actualBounds = c.p_min;
  c.p_max_actualBounds = c.p_max;
  setupPressureCurve();
  double p = pcSource;
  if (pcSource < c.p_max) {
    // The search bends a pressure in an outer cell back into it; the grid is
    // stretched to the critical pressure itself, not to the bent one.
    VLEFluid_SplineInterpolation_getPressureIndex(&evaluator, &p, &c._pcIndex, &c);
    p = pcSource;
    const int i0 = c._pcIndex;
    // Stretching the first cell up to the critical pressure would need a
    // step of no or negative length.
    if (!(i0 - increase > 0.0)) {
      // The index search bends a pressure below the grid into the first
      // cell, so the message tells the two cases apart itself.
      if (!(pcSource > c.Knotsp[0]))
        KORVELLA_ERROR(messageContext(), "SplineInterpolationModel::adaptPressureCurveGrid",
                       messageId(),
                       "The critical pressure %g Pa of the source is not above the lowest "
                       "pressure %g Pa of the table; start the table below it.\n",
                       pcSource, c.Knotsp[0]);
      else
        KORVELLA_ERROR(messageContext(), "SplineInterpolationModel::adaptPressureCurveGrid",
                       messageId(),
                       "The critical pressure %g Pa of the source lies in the first pressure "
                       "cell of the table (%g to %g Pa); start the table at a lower pressure.\n",
                       pcSource, c.Knotsp[0], c.Knotsp[1]);
      pc = KORVELLA_INVALID;
      return KORVELLA_INVALID;
    }
    logpMax = pressureCurve(p);
    logpStep = (logpMax - logpMin) / (i0 - increase);
    for (int i = 0; i < c.nStepp; ++i) c.Knotsp[i] = inversePressureCurve(logpMin + i * logpStep);
    c.p_max_actualBounds = inversePressureCurve(logpMin + (c.nStepp - 1) * logpStep);
  } else {
    c._pcIndex = c.nStepp - 2;
  }
  setupPressureCurve();
  VLEFluid_SplineInterpolation_getPressureIndex(&evaluator, &p, &c._pcIndex, &c);
  double result;
  getPressurefromIndex(c._pcIndex + 1, &result);
  if (pcSource > c.p_max) c._pcIndex = c.nStepp - 2;
  pc = result;
  return result;
}

double SplineInterpolationModel::getPressurefromIndex(int i, double* p) {
  *p = inversePressureCurve(i * logpStep + logpMin);
  return *p;
}

double SplineInterpolationModel::enthalpyCurve(double h) { return h; }

double SplineInterpolationModel::inverseEnthalpyCurve(double x) { return x; }

void SplineInterpolationModel::setupEnthalpyCurve() {
  SplineInterpolConfigStructure& c = config;
  c.h_stepsize = (c.h_max_actualBounds - c.h_min_actualBounds) / (c.nSteph - 1);
  if (!c.Knotsh) c.Knotsh = static_cast<double*>(std::calloc(c.nSteph + 1, sizeof(double)));
  if (!c.Knotsh) return;
  for (int j = 0; j < c.nSteph; ++j) c.Knotsh[j] = j * c.h_stepsize + c.h_min_actualBounds;
}

void SplineInterpolationModel::adaptEnthalpyCurveGrid(double hcSource) {
  SplineInterpolConfigStructure& c = config;
  setupEnthalpyCurve();
  if (!c.Knotsh) return;
  double h = hcSource;
  VLEFluid_SplineInterpolation_getEnthalpyIndex(&evaluator, &h, &c.critical_enthalpy_index, &c);
  const double knot = c.Knotsh[c.critical_enthalpy_index];
  if (knot == h) return;
  // Less than one step up, the step kept: the critical enthalpy on a knot.
  c.h_min_actualBounds -= knot - h;
  c.h_max_actualBounds = c.h_min_actualBounds + c.h_stepsize * (c.nSteph - 1);
  setupEnthalpyCurve();
}

double SplineInterpolationModel::getEnthalpyfromIndex(int j, double* h) {
  *h = j * config.h_stepsize + config.h_min_actualBounds;
  return *h;
}

}  // namespace Korvella
