// Helpers shared by the state computations of the gas mixture model.
#pragma once

#include <algorithm>
#include <cmath>

#include "foundation/input_rule.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "gas/gas_cache.h"
#include "gas/gas_mixture_model.h"

namespace korvella::gas {

constexpr double Ru = GM_UNIVERSAL_GAS_CONSTANT;

inline bool hasCondensing(const GM_GasMixtureModel* m) { return m->condensingIndex >= 0; }
inline bool hasAsh(const GM_GasMixtureModel* m) { return m->ashIndex >= 0; }
inline double componentR(const GM_GasMixtureModel* m, int i) { return Ru / m->molarMass[i]; }
inline PureGasModel* condensingModel(const GM_GasMixtureModel* m) {
  return m->pureGasModels[m->condensingIndex];
}

// The least share of the pressure the saturated vapour's entropy term takes:
// far below freezing (a medium whose range reaches a few K) the saturation
// pressure underflows, and the entropy must stay a finite, rising function
// of T for the (p,s) solve.
inline constexpr double kLeastVapourShare = 1e-12;
inline double vapourShare(double pSat, double p) { return std::max(pSat / p, kLeastVapourShare); }

// Where the input rule reports a refused input of a call on c.
inline korvella::input::Reporter inputReporter(GasCache* c, const GM_GasMixtureModel* m, const char* function) {
  return {GasCache_context(c), function, GasCache_id(c), m->info ? m->info->completeMediumName : nullptr};
}

// The host's nc-2 dry-gas fractions of a medium of more than two components
// against the input rule (missing ones refused with a message); an object
// made for one component works on the default composition and reads none.
inline bool dryGasFractionsAccepted(const korvella::input::Reporter& where, const GasCache* c,
                                    const GM_GasMixtureModel* m, const double* xidg) {
  const int n = m->nc - 2;
  return c->nc < 2 || n <= 0 || korvella::input::checkLeadingFractions(where, xidg, n, "dry-gas mass fraction");
}

// Phase-change enthalpy of the condensate at the cached T and its
// temperature derivative: vaporisation above T_freeze, desublimation below,
// on the T_freeze isotherm blended with the solid share.
inline void phaseChangeEnthalpy(const GasCache* c, const GM_GasMixtureModel* m, double* Dh, double* dDh) {
  if (c->T > m->T_freeze) {
    *Dh = c->deltaHv;
    *dDh = c->ddeltaHv_dT;
  } else if (c->T < m->T_freeze) {
    *Dh = c->deltaHd;
    *dDh = c->ddeltaHd_dT;
  } else {
    const double f = c->fractionSolid;
    *Dh = (1.0 - f) * c->deltaHv + f * c->deltaHd;
    *dDh = (1.0 - f) * c->ddeltaHv_dT + f * c->ddeltaHd_dT;
  }
}

// Entries of the derivative with respect to the first N-1 mass fractions
// when the last one is 1 minus their sum.
inline void reduceFractions(const double* all, double* reduced, int N) {
  for (int i = 0; i + 1 < N; ++i) reduced[i] = all[i] - all[N - 1];
}

// The end of the range a state is held at; kVapourHeld: a relative humidity
// whose vapour pressure reaches the pressure, held at 1 Pa below it.
enum RangeEnd : char { kRangeInside = 0, kRangeBelow = 1, kRangeAbove = 2, kVapourHeld = 3 };

// Reports a range limit once per excursion; the caller's state stays at the
// limit. A jump from one end to the other is a new excursion. Quiet solves
// (inner iterations) report nothing.
void reportRangeLimit(GasCache* c, RangeEnd end, unsigned level, const char* function, const char* format, ...)
    KORVELLA_PRINTF_LIKE(5, 6);

// After the humidity ratio of (p, T, phi): the warning, once per excursion,
// when phi asks for a vapour pressure the pressure cannot hold, so that the
// held humidity ratio (finite, of a relative humidity below phi) is not taken
// for the one asked for.
void reportVapourHeld(GasCache* c, const char* function, double p, double T, double phi);

// The solve of a temperature on [lo, hi] towards target with the model's
// Newton solver, then, should it not converge, a bracketed Brent solve on the
// same residual. True when a root was found (written to *T).
bool solveTemperature(GasCache* c, Korvella_CNewton* solver, double target, double lo, double hi, double start,
                      double* T);

// The frame of the set-states on humidity inputs: input checks with their
// messages, the test for a complete cached state of the same inputs, the
// bookkeeping of the outcome, the complete state at T of the cached
// composition with transport, and the dry-gas fractions to work with (the
// host's, or the default composition's for an object made for one component).
// b and third carry the quantity the input rule checks them as.
bool humidityInputsAccepted(GasCache* c, GM_GasMixtureModel* m, GasStateKind kind, const char* function,
                            const double* xidg, double p, korvella::input::Input b, korvella::input::Input third);
int humidityStateFinished(GasCache* c, GasStateKind kind, const double* xidg, GM_GasMixtureModel* m, double p,
                          double b, double third, int ok);
bool humidityStateCached(GasCache* c, GM_GasMixtureModel* m, const double* xidg, double p, double pCached, double b,
                         double bCached, double third, double thirdCached);
int completeStateAtTemperature(GasCache* c, GM_GasMixtureModel* m, double p, double T);
const double* dryGasInputs(const double* xidg, GasCache* c, GM_GasMixtureModel* m);

}  // namespace korvella::gas
