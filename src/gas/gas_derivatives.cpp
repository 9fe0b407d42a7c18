#include "gas/gas_derivatives.h"

#include "gas/gas_internal.h"

using namespace korvella::gas;

void GasDerivatives_composition(GasCache*, GM_GasMixtureModel*) {}

void GasDerivatives_pureComponents(GasCache* c, GM_GasMixtureModel* m) {
  for (int i = 0; i < m->nc; ++i) {
    PureGasModel* g = m->pureGasModels[i];
    if (g->der_temperatureDependentProperties_T) {
      g->der_temperatureDependentProperties_T(&c->dcpPure_dT[i], g, c->T);
    } else {
      c->dcpPure_dT[i] = GAS_NOT_COMPUTED;
      KORVELLA_ERROR(GasCache_context(c), "GM_GasMixtureModel_computePureComponentProperties_T", GasCache_id(c),
                     "Derivatives are not supported by this property model.\n");
    }
  }
}

void GasDerivatives_simpleStep(GasCache*, GM_GasMixtureModel*, double, double, double) {}

void GasDerivatives_completeState(GasCache*, GM_GasMixtureModel*, bool, double, double) {}
