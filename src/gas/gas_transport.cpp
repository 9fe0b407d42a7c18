// Viscosity, thermal conductivity and Prandtl number of the gas phase of a
// state. The generic rule is Wilke's with the same weights for the
// conductivity; the NASA rule uses interaction viscosities of species pairs.
// Both weight the components with the gas-phase mole fractions, so
// condensate and ash take no part.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gas/gas_internal.h"
#include "gas/nasa_data.h"

using namespace korvella::gas;

namespace {

const char* const kGeneric = "GM_GasMixtureModel_computeTransportProperties";
const char* const kNasa = "GM_GasMixtureModel_computeTransportPropertiesNASA";
// limitedPure passes either format the component name and then the temperature, so both texts must
// keep one %s followed by one %f.
const char* const kViscosityLimited = "Dynamic viscosity eta of %s is <1e-15 at T=%fK, has been limited to 1e-15\n";
const char* const kConductivityLimited =
    "Thermal conductivity lambda of %s <1e-15 at T=%fK, has been limited to 1e-15\n";

// A pure value below 1e-15 is raised to it, with a message when the
// component is present in more than a trace: once while the state stays
// where the correlation fails (bit), again after a state without it.
double limitedPure(GasCache* c, const GM_GasMixtureModel* m, int i, double value, const char* function,
                   const char* format, unsigned char bit, unsigned char* limitedNow) {
  // A NaN fails this comparison as well, so it is replaced by 1e-15 like a value that is too
  // small. The mixture rules divide by these pure values and rely on getting a positive number
  // back.
  if (value >= 1e-15) return value;
  if (c->xi[i] > 1e-5) {
    *limitedNow |= bit;
    // This reads the bits of earlier states, while the new ones are gathered in limitedNow. Two
    // components that fail in the same state are therefore both named, and only the next state is
    // silent.
    if (!(c->transportReported & bit))
      KORVELLA_ERROR(GasCache_context(c), function, GasCache_id(c), format, m->pureGasModels[i]->name, c->T);
  }
  return 1e-15;
}

// A component whose correlations end inside the medium's range is taken at
// their end; a warning once while the state stays above it.
void reportHeldTransport(GasCache* c, const GM_GasMixtureModel* m, int i, const char* function,
                         unsigned char* limitedNow) {
  const PureGasModel* g = m->pureGasModels[i];
  // The negated comparison also returns for a NaN temperature. A component with a mass fraction of
  // 1e-5 or less neither warns nor keeps the excursion open.
  if (!(c->T > g->T_maxTransport) || !(c->xi[i] > 1e-5)) return;
  *limitedNow |= GAS_REPORTED_TRANSPORT_HELD;
  if ((c->transportReported & GAS_REPORTED_TRANSPORT_HELD) || c->quiet) return;
  KORVELLA_WARNING(GasCache_context(c), function, GasCache_id(c),
                   "Viscosity and thermal conductivity of %s at T=%fK are those at %gK, the end of their range\n",
                   g->name, c->T, g->T_maxTransport);
}

// The excursion messages of this state are given; those no component needed
// any more may come again.
void endLimitedExcursions(GasCache* c, unsigned char limitedNow) {
  // Only the two per-object bits survive from before; the excursion bits are replaced by those of
  // this state. If the viscosity bit was set and this state limits only a conductivity, the
  // viscosity bit is cleared and its message can come again. Call this after the component loop,
  // because the loop still tests the old bits.
  const unsigned char perObject = GAS_REPORTED_NO_TRANSPORT | GAS_REPORTED_NO_TRANSPORT_RATES;
  c->transportReported = static_cast<unsigned char>((c->transportReported & perObject) | limitedNow);
}

// The first component without a viscosity or conductivity, or -1.
int componentWithoutTransport(const GM_GasMixtureModel* m) {
  // Both function pointers must be set, since the mixture rules call them without a further check.
  for (int i = 0; i < m->nc; ++i)
    if (!m->pureGasModels[i]->dynamicViscosity || !m->pureGasModels[i]->thermalConductivity) return i;
  return -1;
}

bool everyComponentHasTransport(const GM_GasMixtureModel* m) { return componentWithoutTransport(m) < 0; }

// No transport for this medium: -1, said once per object rather than at
// every state of a host loop.
void unavailable(GasCache* c, const GM_GasMixtureModel* m, const char* function) {
  c->eta = c->lambda = c->Pr = -1.0;
  // The flag is cleared before the early return below, so derivatives of an earlier state are not
  // offered even when the message has already been given.
  c->transportDerivativesAvailable = 0;
  if (c->transportReported & GAS_REPORTED_NO_TRANSPORT) return;
  c->transportReported |= GAS_REPORTED_NO_TRANSPORT;
  // The index is -1 when every component has its correlations but the NASA pair table is absent;
  // the message then speaks of the mixture instead of a component.
  const int i = componentWithoutTransport(m);
  KORVELLA_ERROR(GasCache_context(c), function, GasCache_id(c),
                 "The transport properties of %s are not available.\n",
                 i >= 0 ? m->pureGasModels[i]->name : "this mixture");
}

// With eta = 1.8e-5, cp = 1005 and lambda = 0.026 this gives about 0.70. A zero conductivity, the
// sum when no component has a positive gas fraction, gives 0 instead of a division by zero.
double prandtl(double cp, double eta, double lambda) { return lambda != 0.0 ? eta * cp / lambda : 0.0; }

// Derivatives of the generic rule; the gas-phase mole-fraction derivatives
// come from the complete state.
void genericDerivatives(GasCache* c, GM_GasMixtureModel* m) {
  // Differentiates the sum of y_i * eta_i / D_i, where D_i is the sum over j of y_j * phi_ij, and
  // the same sum with lambda_i. It reads etaPure, lambdaPure, transportPhi, eta and lambda, so the
  // generic rule must have filled them for this same state.
  const int N = m->nc;
  const double* y = c->yGas;
  const double* phi = c->transportPhi;
  for (int i = 0; i < N; ++i) {
    PureGasModel* g = m->pureGasModels[i];
    // A component without a derivative function enters as if its property did not change with
    // temperature; only the value functions are required of it.
    c->detaPure_dT[i] = g->dDynamicViscositydT ? g->dDynamicViscositydT(g, c->T) : 0.0;
    c->dlambdaPure_dT[i] = g->dThermalConductivitydT ? g->dThermalConductivitydT(g, c->T) : 0.0;
  }
  double detaT = 0.0, detaP = 0.0, dlambdaT = 0.0, dlambdaP = 0.0;
  for (int k = 0; k < N; ++k) c->deta_dxi_pT_all[k] = c->dlambda_dxi_pT_all[k] = 0.0;
  for (int i = 0; i < N; ++i) {
    double D = 0.0;
    double dDT = 0.0;
    double dDp = 0.0;
    const double etai = c->etaPure[i];
    for (int j = 0; j < N; ++j) {
      D += y[j] * phi[i * N + j];
      const double root = m->transportMassRoot[i * N + j];
      const double etaj = c->etaPure[j];
      // Temperature derivative of phi_ij = (1 + r * root)^2 * scale with r = sqrt(eta_i/eta_j).
      // The factor 2 of the square cancels the 1/2 from the root, and root / r becomes the first
      // term. For i = j the bracket with the two slopes is zero, so the diagonal adds nothing.
      const double dphi = (root * std::sqrt(etaj / etai) + root * root) *
                          (c->detaPure_dT[i] - etai / etaj * c->detaPure_dT[j]) / etaj * m->transportScale[i * N + j];
      dDT += phi[i * N + j] * c->dy_dT_pxi[j] + y[j] * dphi;
      dDp += phi[i * N + j] * c->dy_dp_Txi[j];
    }
    // Quotient rule on y_i * eta_i / D: the change of the numerator less the share that the change
    // of D takes away. Pressure acts only through the mole fractions, so its terms have no slope
    // of a pure value.
    if (y[i] > 0.0) {
      const double lambdai = c->lambdaPure[i];
      detaT += (c->detaPure_dT[i] * y[i] + etai * c->dy_dT_pxi[i] - etai * y[i] / D * dDT) / D;
      detaP += (etai * c->dy_dp_Txi[i] - etai * y[i] / D * dDp) / D;
      dlambdaT += (c->dlambdaPure_dT[i] * y[i] + lambdai * c->dy_dT_pxi[i] - lambdai * y[i] / D * dDT) / D;
      dlambdaP += (lambdai * c->dy_dp_Txi[i] - lambdai * y[i] / D * dDp) / D;
    }
    // Composition at constant weights.
    for (int k = 0; k < N; ++k) {
      // Here weighted is the derivative of D with respect to mass fraction k at fixed phi. These
      // terms stand outside the test on y[i], because a component that is absent now can still
      // have a nonzero derivative of its mole fraction.
      double weighted = 0.0;
      for (int j = 0; j < N; ++j) weighted += phi[i * N + j] * c->dy_dxi_pT[j * N + k];
      const double dyik = c->dy_dxi_pT[i * N + k];
      c->deta_dxi_pT_all[k] += (dyik - y[i] / D * weighted) * etai / D;
      c->dlambda_dxi_pT_all[k] += (dyik - y[i] / D * weighted) * c->lambdaPure[i] / D;
    }
  }
  const double cp = c->cp;
  const double eta = c->eta;
  const double lambda = c->lambda;
  c->deta_dT_pxi = detaT;
  c->deta_dp_Txi = detaP;
  c->dlambda_dT_pxi = dlambdaT;
  c->dlambda_dp_Txi = dlambdaP;
  // Product and quotient rule on Pr = eta * cp / lambda. The pressure derivative below has no cp
  // term, so cp counts as independent of pressure at fixed temperature; the composition derivative
  // uses cpPure[k] as the change of cp with fraction k.
  c->dPr_dT_pxi = (eta * c->dcp_dT_pxi + detaT * cp - dlambdaT * cp * eta / lambda) / lambda;
  c->dPr_dp_Txi = (cp * detaP - cp * eta / lambda * dlambdaP) / lambda;
  for (int k = 0; k < N; ++k)
    c->dPr_dxi_pT_all[k] =
        (c->deta_dxi_pT_all[k] * cp + c->cpPure[k] * eta - c->dlambda_dxi_pT_all[k] * cp * eta / lambda) / lambda;
  // The arrays ending in _all have one entry for each of the N components. The rate sums of the
  // block calls read the reduced arrays, with nc-1 entries, so the reduction has to follow the
  // last change to the full ones.
  reduceFractions(c->deta_dxi_pT_all, c->deta_dxi_pT, N);
  reduceFractions(c->dlambda_dxi_pT_all, c->dlambda_dxi_pT, N);
  reduceFractions(c->dPr_dxi_pT_all, c->dPr_dxi_pT, N);
  // dPr_dT_pxi contains dcp_dT_pxi, so the whole set counts as available only when the heat
  // capacity derivatives are.
  c->transportDerivativesAvailable = c->heatCapacityDerivativesAvailable;
}

// The NASA species symbol of a component name.
const char* nasaSymbol(const char* name) {
  // The NASA pair table is searched by symbol with an exact, case-sensitive comparison. A name
  // that is not among the aliases is passed on unchanged, so a component already named by its
  // symbol needs no entry here.
  struct Alias {
    const char* name;
    const char* symbol;
  };
  static const Alias aliases[] = {{"OXYGEN", "O2"}, {"NITROGEN", "N2"}, {"HYDROGEN", "H2"}, {"WATER", "H2O"}};
  for (const Alias& a : aliases)
    if (name && std::strcmp(name, a.name) == 0) return a.symbol;
  return name ? name : "";
}

}  // namespace

// Needs T, cp and the gas-phase mole fractions of the state to be set already. With y = 0.5 and
// 0.5, all phi equal to 1 and pure viscosities of 2e-5 and 1e-5, each D is 1 and the mixture gets
// 1.5e-5.
void GM_GasMixtureModel_computeTransportProperties(GasCache* c, GM_GasMixtureModel* m) {
  if (!c->computeTransportProperties) return;
  if (!everyComponentHasTransport(m)) return unavailable(c, m, kGeneric);
  const int N = m->nc;
  unsigned char limitedNow = 0;
  for (int i = 0; i < N; ++i) {
    PureGasModel* g = m->pureGasModels[i];
    c->etaPure[i] = limitedPure(c, m, i, g->dynamicViscosity(g, c->T), kGeneric, kViscosityLimited,
                                GAS_REPORTED_VISCOSITY_LIMITED, &limitedNow);
    c->lambdaPure[i] = limitedPure(c, m, i, g->thermalConductivity(g, c->T), kGeneric, kConductivityLimited,
                                   GAS_REPORTED_CONDUCTIVITY_LIMITED, &limitedNow);
    reportHeldTransport(c, m, i, kGeneric, &limitedNow);
  }
  endLimitedExcursions(c, limitedNow);
  // sqrt(eta_i/eta_j) from the roots of each.
  double* rootEta = c->transportWork1;
  // Taking N roots here saves one for each of the N*N pairs. The pure values are at least 1e-15,
  // so the ratio below never divides by zero.
  for (int i = 0; i < N; ++i) rootEta[i] = std::sqrt(c->etaPure[i]);
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      const double root = 1.0 + rootEta[i] / rootEta[j] * m->transportMassRoot[i * N + j];
      c->transportPhi[i * N + j] = root * root * m->transportScale[i * N + j];
    }
  }
  double eta = 0.0;
  double lambda = 0.0;
  for (int i = 0; i < N; ++i) {
    // An absent component would add nothing to either sum, so its D is not needed.
    if (!(c->yGas[i] > 0.0)) continue;
    double D = 0.0;
    for (int j = 0; j < N; ++j) D += c->yGas[j] * c->transportPhi[i * N + j];
    eta += c->yGas[i] * c->etaPure[i] / D;
    lambda += c->yGas[i] * c->lambdaPure[i] / D;
  }
  c->eta = eta;
  c->lambda = lambda;
  c->Pr = prandtl(c->cp, eta, lambda);
  if (c->computeDerivatives) genericDerivatives(c, m);
}

// Finds the interaction record of each species pair once, so that a state only looks up a row
// number. Returns 1 when the table is complete and 0 otherwise; on 0 a table set earlier stays in
// place. A model with one component has no pairs and succeeds.
int GM_GasMixtureModel_setupTransportPropertiesNASA(GM_GasMixtureModel* m) {
  if (!everyComponentHasTransport(m)) return 0;
  const int N = m->nc;
  auto* rows = static_cast<int*>(std::malloc(static_cast<size_t>(N * N) * sizeof(int)));
  if (!rows) return 0;
  for (int i = 0; i < N; ++i) {
    // The diagonal has no pair record. The -2 must not be used as a row, and the state calculation
    // skips k == l before it reads the table.
    rows[i * N + i] = -2;
    for (int j = i + 1; j < N; ++j) {
      const char* a = nasaSymbol(m->pureGasModels[i]->name);
      const char* b = nasaSymbol(m->pureGasModels[j]->name);
      int found = -1;
      for (int r = 0; r < NASA_NUMBER_OF_MIX_PAIRS && found < 0; ++r) {
        const NasaMixRecord& pair = nasaMixData[r];
        if ((std::strcmp(pair.species1, a) == 0 && std::strcmp(pair.species2, b) == 0) ||
            (std::strcmp(pair.species1, b) == 0 && std::strcmp(pair.species2, a) == 0))
          found = r;
      }
      // One missing pair refuses the whole mixture, since the rule has no substitute for an
      // interaction viscosity.
      if (found < 0) {
        std::free(rows);
        return 0;
      }
      rows[i * N + j] = rows[j * N + i] = found;
    }
  }
  // The model owns the table. The old one is released only now that the new one is complete, and
  // it must come from malloc because it goes to free.
  std::free(m->nasaTransport);
  m->nasaTransport = rows;
  return 1;
}

void GM_GasMixtureModel_computeTransportPropertiesNASA(GasCache* c, GM_GasMixtureModel* m) {
  if (!c->computeTransportProperties) return;
  if (!m->nasaTransport || !everyComponentHasTransport(m)) return unavailable(c, m, kNasa);
  const int N = m->nc;
  const double T = c->T;
  // The scaled pure values live in work arrays, so etaPure and lambdaPure are not updated by this
  // rule. The generic rule uses transportWork1 for its roots; nothing may be expected to stay
  // there between calls.
  double* eta = c->transportWork1;     // micropoise
  double* lambda = c->transportWork2;  // microwatt/(cm K)
  double* phi = c->transportMatrix1;
  double* psi = c->transportMatrix2;
  unsigned char limitedNow = 0;
  for (int i = 0; i < N; ++i) {
    PureGasModel* g = m->pureGasModels[i];
    // The factor 1e7 turns Pa s into micropoise, so 1.8e-5 becomes 180. For the conductivity 1e4
    // turns W/(m K) into microwatt/(cm K), so 0.026 becomes 260. The pair fits give micropoise,
    // and phi needs both viscosities in the same unit.
    eta[i] = limitedPure(c, m, i, 1e7 * g->dynamicViscosity(g, T), kNasa, kViscosityLimited,
                         GAS_REPORTED_VISCOSITY_LIMITED, &limitedNow);
    lambda[i] = limitedPure(c, m, i, 1e4 * g->thermalConductivity(g, T), kNasa, kConductivityLimited,
                            GAS_REPORTED_CONDUCTIVITY_LIMITED, &limitedNow);
    reportHeldTransport(c, m, i, kNasa, &limitedNow);
  }
  endLimitedExcursions(c, limitedNow);
  for (int k = 0; k < N; ++k) {
    for (int l = 0; l < N; ++l) {
      if (k == l) {
        // The zero diagonal lets the sums below run over all l; the component's own share is added
        // there as yk.
        phi[k * N + l] = psi[k * N + l] = 0.0;
        continue;
      }
      const NasaMixRecord& pair = nasaMixData[m->nasaTransport[k * N + l]];
      const int interval = NASA_transportInterval(pair.intervals, pair.numberOfIntervals, T);
      const double* a = pair.intervals[interval];
      // The fit gives the logarithm of the interaction viscosity, hence the exponential. The
      // record serves both orders of the pair, but phi is not symmetric, because it takes the
      // viscosity of k and the mass of l.
      const double etaKL = std::exp(a[2] * std::log(T) + a[3] / T + a[4] / (T * T) + a[5]);
      const double Mk = m->molarMass[k];
      const double Ml = m->molarMass[l];
      phi[k * N + l] = eta[k] / etaKL * 2.0 * Ml / (Mk + Ml);
      // The correction vanishes for equal molar masses. With Mk = 28 and Ml = 32 it is 2.41 * (-4)
      // * 23.456 / 3600, about -0.063, so psi is about 0.937 of phi.
      psi[k * N + l] = phi[k * N + l] * (1.0 + 2.41 * (Mk - Ml) * (Mk - 0.142 * Ml) / ((Mk + Ml) * (Mk + Ml)));
    }
  }
  double etaMix = 0.0;
  double lambdaMix = 0.0;
  for (int k = 0; k < N; ++k) {
    const double yk = c->yGas[k];
    if (!(yk > 0.0)) continue;
    double sumPhi = 0.0;
    double sumPsi = 0.0;
    for (int l = 0; l < N; ++l) {
      sumPhi += c->yGas[l] * phi[k * N + l];
      sumPsi += c->yGas[l] * psi[k * N + l];
    }
    // For a single component both sums are 0 and the fraction cancels, so the mixture value is
    // exactly the pure one.
    etaMix += eta[k] * yk / (yk + sumPhi);
    lambdaMix += lambda[k] * yk / (yk + sumPsi);
  }
  // Back to SI units before the Prandtl number is formed, since cp is not scaled.
  c->eta = 1e-7 * etaMix;
  c->lambda = 1e-4 * lambdaMix;
  c->Pr = prandtl(c->cp, c->eta, c->lambda);
  // This rule has no derivatives.
  c->transportDerivativesAvailable = 0;
}
