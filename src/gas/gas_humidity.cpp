// Humidity quantities of a gas with a condensing component: mass fractions
// from humidity ratio and dry-gas composition, the saturation humidity ratio
// and mass fraction, the humidity ratio at a relative humidity, the
// temperature at which a humidity ratio has a relative humidity, and the
// set-states whose inputs are humidity quantities.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/globals.h"
#include "numerics/correlations.h"
#include "gas/gas_derivatives.h"
#include "gas/gas_internal.h"

using namespace korvella::gas;
using korvella::input::Quantity;

namespace {

const char* const kNoCondensing = "No condensing component has been defined.\n";
// Stands for "no upper limit" where the saturation pressure reaches the pressure. It is finite, so
// it can be compared and divided like an ordinary humidity ratio: 1e20 / (1 + 1e20) rounds to 1,
// the mass fraction set for the same case.
constexpr double kUnboundedSaturation = 1e20;

// The condensing component is not part of the dry gas, and the last dry component follows from the
// sum of the others, so nc components leave nc - 2 independent fractions: 5 components give 3, and
// 1 or 2 components give none.
int dryCount(const GM_GasMixtureModel* m) { return m->nc > 2 ? m->nc - 2 : 0; }
// The dry-gas fractions a host passes: an object on the default composition
// takes none, whatever the model's count.
int hostDryCount(const GasCache* c, const GM_GasMixtureModel* m) { return c->nc >= 2 ? dryCount(m) : 0; }

// Molar mass of the condensing component over that of the gaseous dry gas of
// the cached state.
double molarMassRatio(const GasCache* c, const GM_GasMixtureModel* m) {
  // With R = Ru / M the ratio of the gas constants is the inverse ratio of the molar masses; RDry
  // = 287 and 461.5 for the condensing component give about 0.622. RDry is only read here, so a
  // saturation humidity ratio must have been computed for this dry gas first.
  return c->RDry / (PGM_UNIVERSAL_GAS_CONSTANT / condensingModel(m)->molarMass);
}

// Position of component j among the dry components (the condensing one skipped).
int dryEntry(const GM_GasMixtureModel* m, int j) { return j < m->condensingIndex ? j : j - 1; }

// The dry-gas fractions to work with: the host's, or for an object made for
// the default composition those of the default composition.
const double* dryGasComposition(const double* xidg, GasCache* c, GM_GasMixtureModel* m) {
  // The host's pointer is passed through unchanged. The other branch returns the cache's own
  // humidityWork array, whose content lasts only until something writes to that array again.
  if (c->nc >= 2) return xidg;
  const int k = m->condensingIndex;
  // Dividing by the dry share scales the default fractions so that the dry gas sums to 1. The
  // floor keeps the division finite for a default composition that is all condensing component.
  const double dry = std::max(1.0 - m->xiDefault[k], 1e-20);
  int n = 0;
  // The count stops at dryCount, so the last dry component is left out, just as in the fractions a
  // host passes; its share is implied by the sum.
  for (int j = 0; j < m->nc && n < dryCount(m); ++j)
    if (j != k) c->humidityWork[n++] = m->xiDefault[j] / dry;
  return c->humidityWork;
}

// Ash per gaseous dry gas from the dry-gas fractions.
double ashRatioOf(const double* xidg, const GM_GasMixtureModel* m) {
  if (!hasAsh(m)) return 0.0;
  const int n = dryCount(m);
  const int position = dryEntry(m, m->ashIndex);
  double aDry = 0.0;
  // When ash is the last dry component it has no entry in xidg, and its fraction is what the
  // others leave of 1. Reading xidg[position] in that case would run past the n entries.
  if (position == n) {
    aDry = 1.0;
    for (int q = 0; q < n; ++q) aDry -= xidg[q];
  } else {
    aDry = xidg[position];
  }
  // Turns a share of the whole dry gas into a ratio to its gaseous part: an ash fraction of 0.2
  // gives 0.2 / 0.8 = 0.25.
  return aDry / (1.0 - aDry);
}

// Refuses a set-state's inputs with a message: p, b and third against the
// input rule, dry-gas fractions missing or refused by it.
bool acceptHumidityInputs(GasCache* c, GM_GasMixtureModel* m, GasStateKind kind, const char* function,
                          const double* xidg, double p, korvella::input::Input bIn,
                          korvella::input::Input thirdIn) {
  const double b = bIn.value, third = thirdIn.value;
  const int n = hostDryCount(c, m);
  // Inputs already recorded as failed are refused before any check runs, so repeating the call
  // does not repeat its message.
  if (GasCache_isSameFailedInputs(c, kind, p, b, third, xidg, n)) return false;
  CallbackFunctions* context = GasCache_context(c);
  const int id = GasCache_id(c);
  // Each refusal below goes through this lambda, so the record made here is what the test above
  // finds on the next call with the same inputs.
  auto refuse = [&]() {
    GasCache_markFailedInputs(c, kind, p, b, third, xidg, n);
    return false;
  };
  if (!hasCondensing(m)) {
    KORVELLA_FATAL(context, function, id, kNoCondensing);
    return refuse();
  }
  const korvella::input::Reporter where = inputReporter(c, m, function);
  if (!korvella::input::checkInputs(where, {{Quantity::pressure, p}, bIn, thirdIn})) return refuse();
  if (!dryGasFractionsAccepted(where, c, m, xidg)) return refuse();
  // Cleared once the inputs are accepted, so that finishHumidity sees only a range limit met while
  // computing this state.
  c->rangeLimited = 0;
  return true;
}

// Closes a set-state. The values b and third must be those given to acceptHumidityInputs, or the
// failure record would not match a repeated call. A failure leaves the validity level as the
// computation left it; success marks the state complete (level 3).
int finishHumidity(GasCache* c, GasStateKind kind, const double* xidg, GM_GasMixtureModel* m, double p, double b,
                   double third, int ok) {
  if (!ok) {
    GasCache_markFailedInputs(c, kind, p, b, third, xidg, hostDryCount(c, m));
    return 0;
  }
  c->validityLevel = 3;
  GasCache_clearFailure(c);
  // A state inside the range ends the excursion, so the next one is reported again. While a state
  // is held at a limit, heldAtRangeEnd makes cachedHumidityState refuse it, and the same inputs
  // are computed anew.
  if (!c->rangeLimited) c->rangeWarned = 0;
  c->heldAtRangeEnd = c->rangeLimited != 0;
  return 1;
}

// The complete state at T for the cached composition, with transport.
int chainAtTemperature(GasCache* c, GM_GasMixtureModel* m, double p, double T) {
  // The composition in c->xi must be final before this call. The steps build on each other:
  // mixture quantities, pure components at T, the simple condensing step, then the complete state,
  // and transport properties only when that state succeeded.
  GM_GasMixtureModel_computeMixtureProperties_xi(c->xi, c, m);
  GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
  // The test is strict, so at exactly T_freeze the condensate counts as entirely solid.
  const double fractionSolid = c->T > m->T_freeze ? 0.0 : 1.0;
  GM_GasMixtureModel_computeSimpleCondensingProperties_pTxi(c->xi, c, m, p, c->T, fractionSolid);
  if (!GM_GasMixtureModel_computeState_pTxi(c->xi, c, m, p, c->T, fractionSolid)) return 0;
  m->operations.computeTransportProperties(c, m);
  return 1;
}

}  // namespace

// ---- algorithm 1: mass fractions from humidity ratio and dry-gas composition -------

int GM_GasMixtureModel_computeMassFraction_humRatioxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m,
                                                        double x) {
  if (!hasCondensing(m)) {
    KORVELLA_FATAL(GasCache_context(c), "GM_GasMixtureModel_computeMassFraction_humRatioxidg", GasCache_id(c),
                   kNoCondensing);
    return 0;
  }
  // From here on xidg may point into the cache, so an object on the default composition can be
  // given a null pointer by its caller.
  xidg = dryGasComposition(xidg, c, m);
  const int N = m->nc;
  const int k = m->condensingIndex;
  const int n = dryCount(m);
  const double g = ashRatioOf(xidg, m);
  // The basis is 1 kg of gaseous dry gas, which carries x kg of condensing component and g kg of
  // ash, 1 + x + g in total. With x = 0.25 and g = 0.25 the condensing fraction is 0.25 / 1.5 =
  // 0.1667, and an ash share of 0.2 of the dry gas becomes 0.8333 * 0.2 = 0.1667, the same as g /
  // 1.5.
  const double O = 1.0 / (1.0 + x + g);
  const double xc = x * O;
  c->xi[k] = xc;
  double sum = xc;
  // Remembers the one dry component without an entry in xidg. It stays -1 for a model of one
  // component, which has no dry gas.
  int last = -1;
  for (int j = 0; j < N; ++j) {
    if (j == k) continue;
    const int q = dryEntry(m, j);
    if (q < n) {
      c->xi[j] = (1.0 - xc) * xidg[q];
      sum += c->xi[j];
    } else {
      last = j;
    }
  }
  // Closing the balance with the last component makes the fractions sum to 1 up to rounding,
  // whatever rounding the loop gathered.
  if (last >= 0) c->xi[last] = 1.0 - sum;
  // Comes last because the derivatives are taken at the composition just written to c->xi.
  if (c->computeDerivatives) GasDerivatives_humidityConversion(c, m, x, g);
  return 1;
}

// ---- algorithms 2 to 4: saturation humidity ratio and mass fraction ----------------

double GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m,
                                                           double p, double T) {
  // Two different sentinels: -1e30 without a condensing component, which gives no message, and -1
  // for a model of one component, which reports an error.
  if (!hasCondensing(m)) return -1e30;
  const char* function = "GM_GasMixtureModel_computeSaturationHumRatio_pTxidg";
  CallbackFunctions* context = GasCache_context(c);
  if (m->nc < 2) {
    // A gas of one component has no dry gas: its saturation humidity ratio
    // means nothing.
    KORVELLA_ERROR(context, function, GasCache_id(c), "This function can only be called for mixtures.\n");
    return -1.0;
  }
  if (c->nc <= 1)
    KORVELLA_ERROR(context, function, GasCache_id(c),
                   "This function can only be called with a variable composition.\n");
  c->p = p;
  GM_GasMixtureModel_setPureComponentProperties_T(c, m, T);
  // A humidity ratio of 0 fills c->xi with the dry gas alone, which is what RDry and the ash ratio
  // are computed from. It overwrites the composition held before, so a caller that wants vapour in
  // c->xi must convert its humidity ratio after this function. With derivatives requested this
  // call also provides the dxi_dxidg used below.
  GM_GasMixtureModel_computeMassFraction_humRatioxidg(xidg, c, m, 0.0);
  const int N = m->nc;
  const int k = m->condensingIndex;
  const int a = m->ashIndex;
  const double xa = a >= 0 ? c->xi[a] : 0.0;
  // The share of gaseous dry gas, without condensing component and ash. The floor keeps the two
  // divisions by w finite when nothing gaseous is left.
  const double w = std::max(1.0 - c->xi[k] - xa, 1e-20);
  double sum = 0.0;
  for (int j = 0; j < N; ++j)
    if (j != k && j != a) sum += c->xi[j] / m->molarMass[j];
  c->RDry = Ru * sum / w;
  c->ashRatio = xa / w;
  const double Rc = PGM_UNIVERSAL_GAS_CONSTANT / condensingModel(m)->molarMass;
  const double eps = c->RDry / Rc;
  const double ps = c->pSat;
  // Equals eps * ps / (p - ps). With eps = 0.622, p = 100000 Pa and ps = 2000 Pa it is 0.622 / 49
  // = 0.0127. At p <= ps no finite ratio saturates the gas and the large constant stays; a
  // saturation pressure of 0 gives 0 without dividing by it.
  double xs = kUnboundedSaturation;
  // Where the state's own condensate starts, however small p_s is (0.16 Pa
  // over ice at 200 K).
  if (p > ps) xs = ps > 0.0 ? eps / (p / ps - 1.0) : 0.0;
  c->humRatioSat = xs;
  if (c->computeDerivatives) {
    if (p > ps && ps > 0.0) {
      const double D = p / ps - 1.0;
      const double u = p - ps;  // p_s squared can underflow
      // Derivatives of eps * ps / (p - ps): the one with respect to ps is eps * p / (p - ps)^2 and
      // is chained with dpSat_dT; the one with respect to p is -eps * ps / (p - ps)^2.
      c->dhumRatioSat_dT_pxi = c->dpSat_dT * eps * p / (u * u);
      c->dhumRatioSat_dp_Txi = -eps * ps / (u * u);
      for (int q = 0; q < dryCount(m); ++q) {
        double dR = 0.0;
        for (int j = 0; j < N; ++j) {
          // RDry is a sum over the gaseous dry components divided by w. A gaseous fraction acts
          // through its own gas constant, while the condensing and ash fractions act only by
          // shrinking w, which gives RDry / w.
          const double dRj = (j == k || j == a) ? c->RDry / w : componentR(m, j) / w;
          dR += dRj * c->dxi_dxidg[q * N + j];
        }
        c->dhumRatioSat_dxidg[q] = dR / (Rc * std::max(D, 1e-20));
      }
    } else {
      // Here the ratio is one of the constants 0 or kUnboundedSaturation, so its slopes are 0.
      // Writing them also replaces slopes left from an earlier point.
      c->dhumRatioSat_dT_pxi = c->dhumRatioSat_dp_Txi = 0.0;
      for (int q = 0; q < dryCount(m); ++q) c->dhumRatioSat_dxidg[q] = 0.0;
    }
  }
  return xs;
}

double GM_GasMixtureModel_computeSaturationWaterMassFraction_pTxidg(const double* xidg, GasCache* c,
                                                                    GM_GasMixtureModel* m, double p, double T) {
  const double first = GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(xidg, c, m, p, T);
  // Without a condensing component nothing is computed and the cached xiSat is returned as it
  // stands.
  if (!hasCondensing(m)) return c->xiSat;
  if (first == -1.0 && m->nc < 2) return -1.0;
  c->p = p;
  GM_GasMixtureModel_setPureComponentProperties_T(c, m, T);
  const int N = m->nc;
  const double ps = c->pSat;
  const double g = c->ashRatio;
  if (p > ps) {
    const double xs = molarMassRatio(c, m) / (p / ps - 1.0);
    c->humRatioSat = xs;
    // The same conversion as for any humidity ratio, with the ash in the total mass: xs = 0.0127
    // and g = 0 give 0.0127 / 1.0127 = 0.01254.
    c->xiSat = xs / (1.0 + g + xs);
    if (c->computeDerivatives) {
      const double scale = 1.0 + g + xs;
      // The derivative of xs / (1 + g + xs) with respect to xs is (1 + g) / scale^2, which equals
      // (1 - xiSat) / scale. It carries the slopes of the humidity ratio over to the mass
      // fraction.
      c->dxiSat_dp_Txi = c->dhumRatioSat_dp_Txi * (1.0 - c->xiSat) / scale;
      c->dxiSat_dT_pxi = c->dhumRatioSat_dT_pxi * (1.0 - c->xiSat) / scale;
      const int k = m->condensingIndex;
      const int a = m->ashIndex;
      const double xa = a >= 0 ? c->xi[a] : 0.0;
      const double w = 1.0 - c->xi[k] - xa;
      for (int q = 0; q < dryCount(m); ++q) {
        // The ash ratio is xa / w with w = 1 - xi[k] - xa, so its derivative with respect to xa is
        // (1 - xi[k]) / w^2. Both xs and g change with the dry-gas composition, hence the quotient
        // rule with dxs + dg in the next lines.
        const double dg = a >= 0 ? (1.0 - c->xi[k]) / (w * w) * c->dxi_dxidg[q * N + a] : 0.0;
        const double dxs = c->dhumRatioSat_dxidg[q];
        c->dxiSat_dxidg[q] = (dxs - c->xiSat * (dxs + dg)) / scale;
      }
    }
  } else {
    // At or below the saturation pressure even pure vapour is not saturated beyond its limit, so
    // the saturation mass fraction is 1 and has no slope.
    c->xiSat = 1.0;
    c->humRatioSat = kUnboundedSaturation;
    if (c->computeDerivatives) {
      c->dxiSat_dp_Txi = c->dxiSat_dT_pxi = 0.0;
      for (int q = 0; q < dryCount(m); ++q) c->dxiSat_dxidg[q] = 0.0;
    }
  }
  return c->xiSat;
}

namespace {

// Algorithm 4: the cached saturation operations.
int setSaturation(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p, double T, bool massFraction) {
  const GasStateKind kind = massFraction ? GAS_STATE_SATURATION_MASSFRACTION : GAS_STATE_SATURATION_HUMRATIO;
  const char* function = massFraction ? "GM_GasMixtureModel_setSaturationWaterMassFraction_pTxidg"
                                      : "GM_GasMixtureModel_setSaturationHumRatio_pTxidg";
  double* field = massFraction ? &c->xiSat : &c->humRatioSat;
  // A medium that cannot condense is not an error here: the call succeeds and the result field
  // holds -1.
  if (!hasCondensing(m)) {
    *field = -1.0;
    return 1;
  }
  const int n = hostDryCount(c, m);
  if (GasCache_isSameFailedInputs(c, kind, p, T, 0.0, xidg, n)) return 0;
  const korvella::input::Reporter where = inputReporter(c, m, function);
  if (!korvella::input::checkInputs(where, {{Quantity::pressure, p}, {Quantity::temperature, T}}) ||
      !dryGasFractionsAccepted(where, c, m, xidg)) {
    GasCache_markFailedInputs(c, kind, p, T, 0.0, xidg, n);
    return 0;
  }
  if (m->nc < 2) {
    KORVELLA_ERROR(GasCache_context(c), function, GasCache_id(c), "This function can only be called for mixtures.\n");
    GasCache_markFailedInputs(c, kind, p, T, 0.0, xidg, n);
    return 0;
  }
  // For an object on the default composition this is humidityWork, which the computation below
  // fills again with the same values.
  const double* dry = dryGasComposition(xidg, c, m);
  // Keeps as much of the cache as the inputs allow. A new T or dry gas invalidates everything, a
  // new p alone leaves at most level 1, and unchanged inputs on a level above 1 without a failure
  // return the saturation values already cached.
  if (!Gb_inputIsEqual(T, c->T) || !Gb_inputsAreEqual_xidg(dry, c->xi, m->nc, m->condensingIndex))
    c->validityLevel = 0;
  else if (!Gb_inputIsEqual(p, c->p))
    c->validityLevel = std::min(c->validityLevel, 1);
  else if (c->validityLevel > 1 && !c->stateFailed)
    return 1;
  if (massFraction)
    GM_GasMixtureModel_computeSaturationWaterMassFraction_pTxidg(xidg, c, m, p, T);
  else
    GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(xidg, c, m, p, T);
  // The computation left c->xi at the dry gas with humidity ratio 0. Capping the level at 1 keeps
  // a set-state, which asks for level 3, from taking that cache for a complete state.
  c->validityLevel = std::min(c->validityLevel, 1);
  GasCache_clearFailure(c);
  return 1;
}

}  // namespace

int GM_GasMixtureModel_setSaturationHumRatio_pTxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                                    double T) {
  return setSaturation(xidg, c, m, p, T, false);
}

int GM_GasMixtureModel_setSaturationWaterMassFraction_pTxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m,
                                                             double p, double T) {
  return setSaturation(xidg, c, m, p, T, true);
}

// ---- algorithm 5: humidity ratio at a relative humidity -----------------------------

double GM_GasMixtureModel_computeHumidityRatio_pTphixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m,
                                                         double p, double T, double phi) {
  if (!hasCondensing(m)) {
    KORVELLA_FATAL(GasCache_context(c), "GM_GasMixtureModel_computeHumidityRatio_pTphixidg", GasCache_id(c),
                   "No condensing component has been defined, therefore phi is not defined.\n");
    return -1.0;
  }
  // Called for what it leaves in the cache, RDry and pSat; its return value is not used. It also
  // leaves c->xi without vapour.
  GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(xidg, c, m, p, T);
  c->T = T;
  c->p = p;
  GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
  const double eps = c->RDry / componentR(m, m->condensingIndex);
  // The vapour pressure is phi percent of pSat. With eps = 0.622, p = 100000 Pa, pSat = 2000 Pa
  // and phi = 50 it is 1000 Pa, and the ratio is 0.622 * 1000 / 99000 = 0.00628. The cap at p - 1
  // and the floor of 1 Pa under the fraction take hold at the same point, so the result stays
  // continuous and ends at eps * (p - 1).
  const double pv = std::min(p - 1.0, phi * c->pSat / 100.0);
  return eps * pv / std::max(p - phi * c->pSat / 100.0, 1.0);
}

namespace korvella::gas {

void reportVapourHeld(GasCache* c, const char* function, double p, double T, double phi) {
  // Reads pSat from the cache, so the humidity ratio at this T must have been computed just
  // before.
  const double asked = phi * c->pSat / 100.0;
  // The limit matches the cap in the humidity ratio above. Written as a negated comparison, it
  // also returns without a message when the asked pressure is NaN.
  if (!(asked > p - 1.0)) return;
  reportRangeLimit(c, kVapourHeld, KORVELLA_WARNING_MESSAGE, function,
                   "A relative humidity of %g%% at T=%gK is a vapour pressure of %gPa, not below the pressure "
                   "p=%gPa: the vapour pressure is held at p - 1 Pa, a relative humidity of %g%%.\n",
                   phi, T, asked, p, c->pSat > 0.0 ? 100.0 * (p - 1.0) / c->pSat : 0.0);
}

}  // namespace korvella::gas

int GM_GasMixtureModel_computeMassFraction_pTphixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m,
                                                     double p, double T, double phi) {
  if (!hasCondensing(m)) {
    KORVELLA_FATAL(GasCache_context(c), "GM_GasMixtureModel_computeMassFraction_pTphixidg", GasCache_id(c),
                   kNoCondensing);
    return 0;
  }
  const double x = GM_GasMixtureModel_computeHumidityRatio_pTphixidg(xidg, c, m, p, T, phi);
  // Needed after the humidity ratio because that computation leaves the dry gas in c->xi; this
  // call puts the vapour in.
  if (x != -1.0) GM_GasMixtureModel_computeMassFraction_humRatioxidg(xidg, c, m, x);
  return 1;
}

// ---- algorithm 6: temperature at a humidity ratio and relative humidity -------------

void GM_GasMixtureModel_phihumRatioxidgResiduum(void* cache, double* f, double* dfdx, double T) {
  // Solver callback: besides T it takes its inputs from the cache, namely p, humRatio, phi,
  // xiSolver and RDry. They must be set before a solve and stay unchanged during it.
  auto* c = static_cast<GasCache*>(cache);
  GM_GasMixtureModel* m = c->model;
  PureGasModel* pc = condensingModel(m);
  if (c->phi > 100.0) {
    GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(c->xiSolver, c, m, c->p, T);
  } else {
    // Up to 100 % only the vapour pressure and its slope are refreshed. RDry does not depend on T,
    // so the value from the saturation call made before the solve still holds.
    c->pSat = pc->vaporPressure(pc, T);
    c->dpSat_dT = pc->dVaporPressuredT(pc, T);
  }
  const double eps = m->molarMass[m->condensingIndex] * c->RDry / Ru;
  // The vapour pressure at humidity ratio x is p * x / (eps + x), so f is the logarithm of the
  // relative humidity in percent. With p = 100000 Pa, x = 0.00628 and eps = 0.622 the vapour
  // pressure is 1000 Pa; at pSat = 2000 Pa f is ln(50) = 3.91. Only pSat varies with T, which
  // gives the slope -dpSat_dT / pSat.
  const double x = c->humRatio;
  // In logarithms and floored only where the vapour pressure underflows: a
  // floor of a fixed size would flatten the residual at every temperature
  // whose vapour pressure lies below it, and a dew point there would land at
  // the range's lower end.
  constexpr double kFloor = std::numeric_limits<double>::min();
  const double pSat = std::max(c->pSat, kFloor);
  *f = std::log(100.0 * c->p * x / (eps + x)) - std::log(pSat);
  *dfdx = -std::max(c->dpSat_dT, kFloor) / pSat;
}

double GM_GasMixtureModel_computeTemperature_phumRatiophixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m,
                                                              double p, double x, double phi, int* ok) {
  const char* function = "GM_GasMixtureModel_computeState_phumRatiophixidg";
  *ok = 1;
  const int n = dryCount(m);
  const double* dry = dryGasComposition(xidg, c, m);
  // The callback reads the fractions through xiSolver, so they are copied into the cache. Where
  // dry already is humidityWork, the copy changes nothing.
  for (int q = 0; q < n; ++q) c->humidityWork[q] = dry[q];
  c->p = p;
  c->humRatio = x;
  c->xiSolver = c->humidityWork;
  c->phi = phi;
  // The cached temperature is the starting point, as neighbouring states often follow each other;
  // an invalid one or one outside the range is replaced by the middle of the range.
  double T0 = c->T;
  if (Korvella_isInvalid(T0) || T0 < m->T_min || T0 > m->T_max) T0 = 0.5 * (m->T_min + m->T_max);
  c->T = T0;
  // The way out for each result from here on. The solve has overwritten cached quantities at trial
  // temperatures, so the cache is declared invalid, and xiSolver is cleared because it is meant
  // for this solve only.
  auto done = [&](double T) {
    c->validityLevel = 0;
    c->xiSolver = nullptr;
    return T;
  };
  // At constant x phi falls with T, so the least humidity ratio the range
  // can give phi is the one phi has at the lowest temperature (the
  // saturation humidity ratio only at 100 %). The vapour pressure there is
  // taken as it is, without the 1 Pa floor of the saturation humidity ratio:
  // near a correlation's pole it lies far below that.
  GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(c->xiSolver, c, m, p, m->T_min);
  const double pvMin = std::max(c->pSat, 0.0) * phi / 100.0;
  // The humidity ratio formula eps * pv / (p - pv) at the lowest temperature, with RDry from the
  // call just made. If that vapour pressure already reaches p, the bound becomes 1e20 and
  // practically any x is held at T_min.
  const double xMin = pvMin < p ? molarMassRatio(c, m) * pvMin / (p - pvMin) : kUnboundedSaturation;
  // Brings the saturation quantities from T_min back to the starting temperature. The requested x
  // and phi are then written again, since the residual reads them from the cache.
  GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(c->xiSolver, c, m, p, T0);
  c->humRatio = x;
  c->phi = phi;
  // Held at the lowest temperature: said, except for the trace of vapour
  // that stands for dry gas (a dew point of 1e-8).
  auto below = [&]() {
    if (x > 1e-8)
      reportRangeLimit(c, kRangeBelow, KORVELLA_WARNING_MESSAGE, function,
                       "The temperature at p=%gPa, humRatio=%g, and phi=%g%% lies below %gK.\n", p, x, phi,
                       m->T_min);
    c->T = m->T_min;
    return done(m->T_min);
  };
  if (x <= xMin) return below();

  const double Tcrit = condensingModel(m)->T_crit;
  // The critical temperature bounds the search where it is known and lies above T_min; otherwise
  // T_max does. Which of the two was chosen decides below whether a root beyond the bracket is a
  // failure or a held temperature.
  const double upper = Tcrit == PGM_NOT_AVAILABLE || !(Tcrit > m->T_min) ? m->T_max : Tcrit;
  Korvella_CNewton* solver = &m->solvers[GM_SOLVER_RELATIVE_HUMIDITY];
  // The residual is the logarithm of the relative humidity in percent, so the target must be too.
  // A phi of 0 gives minus infinity, a case handled after the solve.
  const double target = std::log(phi);
  double T = T0;
  if (solver->getRoot(solver, c, &T, target, m->T_min, upper, T0) && std::isfinite(T)) {
    c->T = T;
    return done(T);
  }
  CallbackFunctions* context = GasCache_context(c);
  const int id = GasCache_id(c);
  const char* messageA =
      "Failed to compute the temperature at p=%gPa, humRatio=%g, and phi=%g%%. The dew temperature cannot be "
      "calculated if humRatio or phi is zero. T was set to %gK\n";
  // No finite temperature solves these inputs. With vapour present and phi at zero the answer goes
  // to T_max, since the relative humidity falls with T; otherwise it goes to T_min. An error is
  // reported but *ok stays 1, so the caller continues with this temperature.
  if (x < 1e-20 || phi < 1e-20) {
    T = (x > 1e-20 && phi < 1e-20) ? m->T_max : m->T_min;
    KORVELLA_ERROR(context, function, id, messageA, p, x, phi, T);
    c->T = T;
    return done(T);
  }
  // The relative humidity falls with T: a root beyond the bracket lies at
  // the nearer end; otherwise a bracketed solve on the same residual.
  double fLow = 0.0, fHigh = 0.0, slope = 0.0;
  // The same residual at both ends of the bracket tells why the first solve failed. As it falls
  // with T, a value above the target at the upper end puts the root higher, and one below the
  // target at T_min puts it lower.
  solver->callback(c, &fLow, &slope, m->T_min);
  solver->callback(c, &fHigh, &slope, upper);
  if (std::isfinite(fLow) && std::isfinite(fHigh)) {
    // Up to the critical temperature the gas is over the relative humidity
    // at every temperature: no temperature has it, and the critical one is
    // no answer.
    if (fHigh > target && upper == Tcrit) {
      if (!c->quiet)
        KORVELLA_ERROR(context, function, id,
                       "At p=%gPa a humidity ratio of %g has a relative humidity above %g%% at every temperature "
                       "up to the critical temperature %gK of the condensing component: no temperature has it.\n",
                       p, x, phi, upper);
      *ok = 0;
      // The -1 is only a placeholder; callers must test *ok before using the temperature.
      return done(-1.0);
    }
    if (fHigh > target) {
      T = upper;
      reportRangeLimit(c, kRangeAbove, KORVELLA_WARNING_MESSAGE, function,
                       "The temperature at p=%gPa, humRatio=%g, and phi=%g%% lies above %gK.\n", p, x, phi, upper);
      c->T = T;
      return done(T);
    }
    if (fLow < target) return below();
    if (solveTemperature(c, solver, target, m->T_min, upper, T0, &T)) {
      c->T = T;
      return done(T);
    }
  }
  KORVELLA_ERROR(context, function, id, "Failed to compute the temperature at p=%gPa, humRatio=%g, and phi=%g%%.\n",
                 p, x, phi);
  *ok = 0;
  return done(-1.0);
}

// ---- algorithm 7: the state at (p, x, phi) ----------------------------------------------

int GM_GasMixtureModel_computeState_phumRatiophixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m,
                                                     double p, double x, double phi) {
  int ok = 1;
  const double T = GM_GasMixtureModel_computeTemperature_phumRatiophixidg(xidg, c, m, p, x, phi, &ok);
  if (!ok) return 0;
  c->T = T;
  // The composition is taken from phi at the temperature found, not from x. At a true root both
  // agree; where T was held at an end of the range, the state has the requested phi and its
  // humidity ratio differs from x.
  const double xPhi = GM_GasMixtureModel_computeHumidityRatio_pTphixidg(xidg, c, m, p, T, phi);
  if (xPhi != -1.0) GM_GasMixtureModel_computeMassFraction_humRatioxidg(xidg, c, m, xPhi);
  return chainAtTemperature(c, m, p, T);
}

// ---- algorithm 8: set-states on humidity inputs -----------------------------------------

namespace {

// Nothing to do when the cache holds a complete state of these inputs.
bool cachedHumidityState(GasCache* c, GM_GasMixtureModel* m, const double* xidg, double p, double pCached, double b,
                         double bCached, double third, double thirdCached) {
  // Only a complete, successful state that was not held at a limit may be reused.
  if (c->validityLevel != 3 || c->stateFailed || c->heldAtRangeEnd) return false;
  if (!Gb_inputsAreEqual_abc(p, pCached, b, bCached, third, thirdCached)) return false;
  // Compares the dry gas only; the amount of vapour is covered by the b and third pairs the caller
  // chose.
  return Gb_inputsAreEqual_xidg(dryGasComposition(xidg, c, m), c->xi, m->nc, m->condensingIndex) != 0;
}

// The humidity ratio of a vapour mass fraction; false with a message when
// the fraction leaves no dry gas.
bool vapourRatio(GasCache* c, const char* function, double xiVapour, double* x) {
  if (xiVapour < 1.0) {
    *x = xiVapour / (1.0 - xiVapour);
    return true;
  }
  KORVELLA_ERROR(GasCache_context(c), function, GasCache_id(c),
                 "A vapour mass fraction of %g leaves no dry gas.\n", xiVapour);
  return false;
}

}  // namespace

int GM_GasMixtureModel_setState_pTphixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p, double T,
                                          double phi) {
  const GasStateKind kind = GAS_STATE_pTphixidg;
  if (!acceptHumidityInputs(c, m, kind, "GM_GasMixtureModel_setState_pTphixidg", xidg, p, {Quantity::temperature, T},
                            {Quantity::relativeHumidity, phi})) return 0;
  if (cachedHumidityState(c, m, xidg, p, c->p, T, c->T, phi, c->phiFromComposition)) return 1;
  GM_GasMixtureModel_computeMassFraction_pTphixidg(xidg, c, m, p, T, phi);
  // Stands after the humidity ratio, which provides pSat, and before finishHumidity, which
  // evaluates the range limit.
  reportVapourHeld(c, "GM_GasMixtureModel_setState_pTphixidg", p, T, phi);
  return finishHumidity(c, kind, xidg, m, p, T, phi, chainAtTemperature(c, m, p, T));
}

namespace {

// The complete state at (p, T) of humidity ratio x; third is the input the
// failure record keeps (x, or the vapour fraction it came from).
int stateAtHumidityRatio(GasStateKind kind, const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                         double T, double x, double third) {
  // The cache is compared by humidity ratio, while a failure is recorded under third, the value
  // the host passed and acceptHumidityInputs looks up.
  if (cachedHumidityState(c, m, xidg, p, c->p, T, c->T, x, c->humRatio)) return 1;
  GM_GasMixtureModel_computeMassFraction_humRatioxidg(xidg, c, m, x);
  return finishHumidity(c, kind, xidg, m, p, T, third, chainAtTemperature(c, m, p, T));
}

}  // namespace

int GM_GasMixtureModel_setState_pThumRatioxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                               double T, double x) {
  const GasStateKind kind = GAS_STATE_pThumRatioxidg;
  if (!acceptHumidityInputs(c, m, kind, "GM_GasMixtureModel_setState_pThumRatioxidg", xidg, p,
                            {Quantity::temperature, T}, {Quantity::humidityRatio, x})) return 0;
  return stateAtHumidityRatio(kind, xidg, c, m, p, T, x, x);
}

int GM_GasMixtureModel_setState_pTxiVaporxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                              double T, double xiVapour) {
  const GasStateKind kind = GAS_STATE_pTxiVaporxidg;
  const char* function = "GM_GasMixtureModel_setState_pTxiVaporxidg";
  if (!acceptHumidityInputs(c, m, kind, function, xidg, p, {Quantity::temperature, T},
                            {Quantity::massFraction, xiVapour, "vapour mass fraction"})) return 0;
  double x = 0.0;
  // Passing 0 records the failure under the vapour fraction, so a repeated call is refused without
  // a second message.
  if (!vapourRatio(c, function, xiVapour, &x)) return finishHumidity(c, kind, xidg, m, p, T, xiVapour, 0);
  return stateAtHumidityRatio(kind, xidg, c, m, p, T, x, xiVapour);
}

int GM_GasMixtureModel_setState_phxiVaporxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                              double h, double xiVapour) {
  const GasStateKind kind = GAS_STATE_phxiVaporxidg;
  const char* function = "GM_GasMixtureModel_setState_phxiVaporxidg";
  if (!acceptHumidityInputs(c, m, kind, function, xidg, p, {Quantity::value, h, "specific enthalpy"},
                            {Quantity::massFraction, xiVapour, "vapour mass fraction"})) return 0;
  double x = 0.0;
  if (!vapourRatio(c, function, xiVapour, &x)) return finishHumidity(c, kind, xidg, m, p, h, xiVapour, 0);
  if (cachedHumidityState(c, m, xidg, p, c->p, h, c->h, x, c->humRatio)) return 1;
  GM_GasMixtureModel_computeMassFraction_humRatioxidg(xidg, c, m, x);
  // The conversion above has put the mixture's fractions in c->xi, which serves here as both the
  // input composition and part of the cache being filled.
  int ok = GM_GasMixtureModel_computeState_phxi(c->xi, c, m, p, h);
  if (ok) m->operations.computeTransportProperties(c, m);
  return finishHumidity(c, kind, xidg, m, p, h, xiVapour, ok);
}

int GM_GasMixtureModel_setState_pdhumRatioxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                               double d, double x) {
  const GasStateKind kind = GAS_STATE_pdhumRatioxidg;
  if (!acceptHumidityInputs(c, m, kind, "GM_GasMixtureModel_setState_pdxi", xidg, p, {Quantity::density, d},
                            {Quantity::humidityRatio, x})) return 0;
  if (cachedHumidityState(c, m, xidg, p, c->p, d, c->d, x, c->humRatio)) return 1;
  GM_GasMixtureModel_computeMassFraction_humRatioxidg(xidg, c, m, x);
  int ok = GM_GasMixtureModel_computeState_pdxi(c->xi, c, m, p, d);
  if (ok) {
    m->operations.computeTransportProperties(c, m);
    // The requested values replace the computed ones, which may differ in the last digits, so that
    // the cache test above recognises the same inputs next time.
    c->d = d;
    c->humRatio = x;
  }
  return finishHumidity(c, kind, xidg, m, p, d, x, ok);
}

int GM_GasMixtureModel_setState_phumRatiophixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                                 double x, double phi) {
  const GasStateKind kind = GAS_STATE_phumRatiophixidg;
  if (!acceptHumidityInputs(c, m, kind, "GM_GasMixtureModel_setState_phumRatiophixidg", xidg, p,
                            {Quantity::humidityRatio, x}, {Quantity::relativeHumidity, phi})) return 0;
  if (cachedHumidityState(c, m, xidg, p, c->p, x, c->humRatio, phi, c->phiFromComposition)) return 1;
  return finishHumidity(c, kind, xidg, m, p, x, phi, GM_GasMixtureModel_computeState_phumRatiophixidg(xidg, c, m, p, x, phi));
}

namespace korvella::gas {

// The functions behind this and the following forwards have internal linkage; these give other
// sources the same input checks, cache test and bookkeeping. A set-state built on them must keep
// the order used above: accept, test the cache, compute, finish.
bool humidityInputsAccepted(GasCache* c, GM_GasMixtureModel* m, GasStateKind kind, const char* function,
                            const double* xidg, double p, korvella::input::Input b, korvella::input::Input third) {
  return acceptHumidityInputs(c, m, kind, function, xidg, p, b, third);
}

int humidityStateFinished(GasCache* c, GasStateKind kind, const double* xidg, GM_GasMixtureModel* m, double p,
                          double b, double third, int ok) {
  return finishHumidity(c, kind, xidg, m, p, b, third, ok);
}

bool humidityStateCached(GasCache* c, GM_GasMixtureModel* m, const double* xidg, double p, double pCached, double b,
                         double bCached, double third, double thirdCached) {
  return cachedHumidityState(c, m, xidg, p, pCached, b, bCached, third, thirdCached);
}

// Expects the final composition in c->xi; the dry-gas fractions are not looked at here.
int completeStateAtTemperature(GasCache* c, GM_GasMixtureModel* m, double p, double T) {
  return chainAtTemperature(c, m, p, T);
}

// The result can point into the cache, so it should be used before another call that rewrites the
// work array.
const double* dryGasInputs(const double* xidg, GasCache* c, GM_GasMixtureModel* m) {
  return dryGasComposition(xidg, c, m);
}

}  // namespace korvella::gas
