// The derivative blocks a state computes only after a derivative request
// (the cache's computeDerivatives flag): called from the steps they extend.
#pragma once

#include "gas/gas_cache.h"
#include "gas/gas_mixture_model.h"

// Second derivatives of the composition quantities.
void GasDerivatives_composition(GasCache* c, GM_GasMixtureModel* m);
// Derivatives of the mass fractions with respect to the humidity ratio x
// and to the independent dry-gas fractions, at the cached composition of
// humidity ratio x and ash ratio g.
void GasDerivatives_humidityConversion(GasCache* c, GM_GasMixtureModel* m, double x, double g);
// Temperature derivatives of the pure-component heat capacities.
void GasDerivatives_pureComponents(GasCache* c, GM_GasMixtureModel* m);
// Derivatives of cp, cv, beta, w and the saturation quantities of the simple step.
void GasDerivatives_simpleStep(GasCache* c, GM_GasMixtureModel* m, double p, double Dh, double dDh);
// Partial pressures, relative humidity, entropy, gas fractions and the
// second-derivative blocks of the complete state.
void GasDerivatives_completeState(GasCache* c, GM_GasMixtureModel* m, bool saturated, double Dh, double dDh);
