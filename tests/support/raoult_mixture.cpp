/*
 * Serves the mixture spline base with bubble points of a two-component Raoult binary, worked out
 * from the closed forms of the raoult namespace.
 */
#include "support/raoult_mixture.h"

#include <cstdlib>

namespace korvella::test {

RaoultMixtureModel::RaoultMixtureModel(Korvella_CMediumMixtureInformation* information,
                                       CallbackFunctions* context)
    : SplineMixtureModel(information, context) {
  nc = 2;
  mixtureCache = ConstructProperties(0, 2, context, true);
  pureCache = mixtureCache;
  pCritical = static_cast<double*>(std::calloc(2, sizeof(double)));
  if (pCritical) pCritical[0] = pCritical[1] = raoult::kPc;
}

RaoultMixtureModel::~RaoultMixtureModel() {
  DestroyProperties(mixtureCache);
  // Both members point to the one cache built in the constructor, so it is destroyed once and both
  // are cleared before the base destructor runs.
  mixtureCache = pureCache = nullptr;
  std::free(pCritical);
  pCritical = nullptr;
}

void RaoultMixtureModel::bubblePoint_pxi(double p, double* xL, double* xV, double* dLo, double* hLo,
                                         double* sLo, double* dVo, double* hVo, double* sVo,
                                         double* T, VLEFluidMixtureCache*) {
  using namespace raoult;
  ++bubbleCalls;
  *T = bubbleT(p, xL[0]);
  // At the bubble temperature the two partial pressures add up to p, so component 1 takes the
  // remainder.
  xV[0] = xL[0] * Psat(0, *T) / p;
  xV[1] = 1 - xV[0];
  *dLo = liquidDensity(xL[0]);
  *dVo = vapourDensity(p, *T);
  // The default of 2 exceeds any mole fraction, so this applies only once a test lowers
  // criticalAbove.
  if (xL[0] > criticalAbove) *dVo = 0.995 * *dLo;
  *hLo = liquidEnthalpy(*T, xL[0]);
  *hVo = vapourEnthalpy(*T, xV[0]);
  *sLo = *hLo / *T;
  *sVo = *hVo / *T;
}

}  // namespace korvella::test
