#include "vlefluid/interpolation/linear_table_data.h"

#include <cmath>

#include "numerics/arrays.h"

namespace Korvella {

LinearTableData::~LinearTableData() { releaseTables(); }

double LinearTableData::pressureCurve(double p) { return std::log(p); }
double LinearTableData::inversePressureCurve(double x) { return std::exp(x); }

double LinearTableData::getPressurefromIndex(int i, double* p) const {
  const double value = std::exp(i * lnpStep + lnpMin);
  if (p) *p = value;
  return value;
}

void LinearTableData::setupPressureCurve() {
  lnpMax = std::log(p_max);
  lnpMin = std::log(p_min);
  lnpStep = (lnpMax - lnpMin) / p_steps;
  inverseLnpStep = 1 / lnpStep;
  pressureKnots.assign(static_cast<size_t>(p_steps) + 1, 0.0);
  for (int i = 0; i <= p_steps; ++i) pressureKnots[i] = std::exp(lnpMin + i * lnpStep);
  // The round trip through the logarithm may put the first knot a hair below
  // the lowest pressure, a triple point where the source has no saturation.
  pressureKnots[0] = p_min;
  pInnerMax = std::exp(lnpMax - lnpStep);
  pInnerMin = std::exp(lnpMin + lnpStep);
}

void LinearTableData::deriveGrid() { setupPressureCurve(); }

void LinearTableData::deriveSaturationPaths() {
  const int V = pcIndex;
  TcLeft = TL[V][0];
  TPathBubble.assign(2 * static_cast<size_t>(V) + 1, 0.0);
  TPathDew.assign(2 * static_cast<size_t>(V) + 1, 0.0);
  for (int i = V; i >= 0; --i) {
    TPathBubble[2 * V - i] = TR[i][0];
    TPathDew[2 * V - i] = TL[i][0];
  }
  // A grid that ends below the critical point has a last row on both
  // saturation lines, apart: the lines run up to it, not to a knot below.
  const int lineEnd = hStartL[V] < hStartR[V] ? V : V - 1;
  cctIndex = 0;
  for (int i = 0; i <= lineEnd; ++i) {
    TPathBubble[i] = TL[i][0];
    TPathDew[i] = TR[i][0];
    if (TR[i][0] > TR[cctIndex][0]) cctIndex = i;
  }
  cctPathIndex = 2 * V - cctIndex;
}

void LinearTableData::releaseTables() {
  if (tableL) NR_FreeMatrix3D(tableL, 9);
  if (tableR) NR_FreeMatrix3D(tableR, 9);
  tableL = tableR = nullptr;
  for (double*** m : {&hsR, &hsL, &hTR, &hTL}) NR_FreeMatrix2D(m);
  updateMatrixLinks();
}

void LinearTableData::updateMatrixLinks() {
  double*** const* blocks[2] = {&tableL, &tableR};
  double*** planesL[9] = {&TL, &rhoL, &sL, &cpL, &betaL, &kappaL, &aL, &etaL, &lambdaL};
  double*** planesR[9] = {&TR, &rhoR, &sR, &cpR, &betaR, &kappaR, &aR, &etaR, &lambdaR};
  for (int k = 0; k < 9; ++k) {
    *planesL[k] = *blocks[0] ? (*blocks[0])[k] : nullptr;
    *planesR[k] = *blocks[1] ? (*blocks[1])[k] : nullptr;
  }
}

}  // namespace Korvella
