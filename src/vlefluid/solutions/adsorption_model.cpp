#include "vlefluid/solutions/adsorption_model.h"

namespace Korvella {

AdsorptionModel::AdsorptionModel(Korvella_CMediumMixtureInformation* information,
                                 CallbackFunctions* context)
    : SplineMixtureModel(information, context) {}

AdsorptionModel::~AdsorptionModel() = default;

void AdsorptionModel::pT_minmax_xi(double, double* pMin, double* pMax, double* TMin, double* TMax,
                                   VLEFluidMixtureCache*) {
  *pMin = *pMax = *TMin = *TMax = -1;
}

void AdsorptionModel::TminTmax_pxi(double, VLEFluidMixtureCache*, double* TMin, double* TMax) {
  *TMin = *TMax = -1;
}

}  // namespace Korvella
