// Viscosity, thermal conductivity and Prandtl number of the gas phase of a
// state: Wilke's mixing rule with the same weights for the conductivity.
#include <cmath>

#include "gas/gas_internal.h"

using namespace korvella::gas;

namespace {

const char* const kGeneric = "GM_GasMixtureModel_computeTransportProperties";

// A pure value below 1e-15 is raised to it, with a message when the
// component is present in more than a trace.
double limitedPure(GasCache* c, const GM_GasMixtureModel* m, int i, double value, const char* format) {
  if (value >= 1e-15) return value;
  if (c->xi[i] > 1e-5)
    KORVELLA_ERROR(GasCache_context(c), kGeneric, GasCache_id(c), format, m->pureGasModels[i]->name, c->T);
  return 1e-15;
}

}  // namespace

void GM_GasMixtureModel_computeTransportProperties(GasCache* c, GM_GasMixtureModel* m) {
  if (!c->computeTransportProperties) return;
  const int N = m->nc;
  for (int i = 0; i < N; ++i) {
    const PureGasModel* g = m->pureGasModels[i];
    if (!g->dynamicViscosity || !g->thermalConductivity) {
      c->eta = c->lambda = c->Pr = -1.0;
      return;
    }
  }
  for (int i = 0; i < N; ++i) {
    PureGasModel* g = m->pureGasModels[i];
    c->etaPure[i] = limitedPure(c, m, i, g->dynamicViscosity(g, c->T),
                                "Dynamic viscosity eta of %s is <1e-15 at T=%fK, has been limited to 1e-15\n");
    c->lambdaPure[i] = limitedPure(c, m, i, g->thermalConductivity(g, c->T),
                                   "Thermal conductivity lambda of %s <1e-15 at T=%fK, has been limited to 1e-15\n");
  }
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      const double ratio = m->molarMass[j] / m->molarMass[i];
      const double root = 1.0 + std::sqrt(c->etaPure[i] / c->etaPure[j]) * std::pow(ratio, 0.25);
      c->transportPhi[i * N + j] = root * root / std::sqrt(8.0 * (1.0 + 1.0 / ratio));
    }
  }
  double eta = 0.0;
  double lambda = 0.0;
  for (int i = 0; i < N; ++i) {
    if (!(c->yGas[i] > 0.0)) continue;
    double D = 0.0;
    for (int j = 0; j < N; ++j) D += c->yGas[j] * c->transportPhi[i * N + j];
    eta += c->yGas[i] * c->etaPure[i] / D;
    lambda += c->yGas[i] * c->lambdaPure[i] / D;
  }
  c->eta = eta;
  c->lambda = lambda;
  c->Pr = lambda != 0.0 ? eta * c->cp / lambda : 0.0;
}
