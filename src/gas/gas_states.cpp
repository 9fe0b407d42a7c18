// States of the gas mixture model: the composition and temperature steps, the
// simple condensing step, the complete (p,T) state and the set-state
// operations that find T from h, s or d (or p from h and s) around them.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/globals.h"
#include "gas/gas_derivatives.h"
#include "gas/gas_internal.h"
#include "numerics/brent.h"

using namespace korvella::gas;

namespace {

// Names that head the messages. Steps share them: kStatePT also labels the range warnings of the
// temperature step, whichever state runs it, and kStatePH labels the simple (p,h) step even when
// it runs inside a complete (p,h) state.
const char* const kStatePT = "GM_GasMixtureModel_computeState_pTxi";
const char* const kStatePH = "GM_GasMixtureModel_computeSimpleCondensingProperties_phxi";
const char* const kStatePS = "GM_GasMixtureModel_computeState_psxi";
const char* const kStatePD = "GM_GasMixtureModel_computeState_pdxi";
const char* const kStateHS = "GM_GasMixtureModel_computeState_hsxi";

// The composition a host passes: the first nc-1 fractions, the last 1 minus
// their sum; a cache made with nc 1 uses the default composition.
void fullComposition(const double* xi, const GasCache* c, const GM_GasMixtureModel* m, double* out) {
  const int N = m->nc;
  // A null xi falls back to the default composition as well, so callers without host fractions
  // need no separate path.
  if (c->nc < 2 || !xi) {
    for (int i = 0; i < N; ++i) out[i] = m->xiDefault[i];
    return;
  }
  // Fractions the input rule lets through a hair outside [0, 1] are taken at
  // the bound: a negative trace would give a negative partial pressure.
  double sum = 0.0;
  for (int i = 0; i + 1 < N; ++i) {
    out[i] = std::clamp(xi[i], 0.0, 1.0);
    sum += out[i];
  }
  // The rest is held at 0 when the leading fractions sum to a hair above 1. Nothing is rescaled
  // then: 0.2 and 0.3 give a last fraction of 0.5, while 0.7 and 0.3000001 give 0.
  out[N - 1] = std::max(1.0 - sum, 0.0);
}

// Mass fractions for a limiting message: at most ten, then "...".
void formatFractions(const GasCache* c, const GM_GasMixtureModel* m, char* text, size_t size) {
  size_t used = 0;
  text[0] = '\0';
  for (int i = 0; i < m->nc && used + 1 < size; ++i) {
    // snprintf returns the length it wanted, not the length it wrote, so used can pass size when
    // the text is cut. The loop condition then ends the loop before size - used could wrap around.
    const int n = i < 10 ? std::snprintf(text + used, size - used, "%s%g", i ? ", " : "", c->xi[i])
                         : std::snprintf(text + used, size - used, ", ...");
    if (n < 0) break;
    used += static_cast<size_t>(n);
    if (i >= 10) break;
  }
}

// The density of the condensing component's liquid at T where it has one.
// Above its data (the liquid water fits end at the critical temperature) a
// state that holds condensate cannot be computed: its phase-change enthalpy
// would come from the extrapolated liquid too.
bool condensateLiquid(const GM_GasMixtureModel* m, double T, double* rho) {
  // The density is written to *rho even when the answer is false, so that the caller can name the
  // rejected value in its message.
  PureGasModel* pc = condensingModel(m);
  *rho = pc->densityLiquid(pc, T);
  return *rho > 0.0 && std::isfinite(*rho);
}

void reportNoLiquid(GasCache* c, const GM_GasMixtureModel* m, const char* function, double T, double rho) {
  KORVELLA_ERROR(GasCache_context(c), function, GasCache_id(c),
                 "The liquid density of %s is not valid (%g kg/m3) at T=%g K.\n", condensingModel(m)->name, rho, T);
}

// Condensate per total mass at T for the cached composition: the state's own
// split, so that the h bounds agree with the states they bound.
double condensateAt(const GasCache* c, const GM_GasMixtureModel* m, double p, double pSat) {
  // The negated test also returns 0 for a NaN vapour pressure. At pSat >= p no saturation humidity
  // exists and everything stays vapour, which also keeps p - pSat below positive.
  if (!hasCondensing(m) || !(pSat < p)) return 0.0;
  // With RDry/Rc = 0.622, pSat = 2339 Pa and p = 1e5 Pa, xs is 0.622 * 2339 / 97661 = 0.0149. A
  // humidity ratio of 0.02 without ash then leaves 0.0051 / 1.02 = 0.0050 kg of condensate per kg
  // in total.
  const double xs = c->RDry / componentR(m, m->condensingIndex) * pSat / (p - pSat);
  return std::max(0.0, c->humRatio - xs) / (1.0 + c->humRatio + c->ashRatio);
}

// Whether the state at (p, T) of the cached composition, with the vapour
// pressure pSat there, would hold condensate that has no liquid; told
// without computing the state.
bool liquidlessAt(const GasCache* c, const GM_GasMixtureModel* m, double p, double T, double pSat) {
  double rho = 0.0;
  // The order matters: without a condensing component condensateAt gives 0, and the liquid density
  // of a model that does not exist is not asked for.
  return condensateAt(c, m, p, pSat) > 0.0 && !condensateLiquid(m, T, &rho);
}

// The same with the vapour pressure at T and the cached p.
bool liquidlessAt(const GasCache* c, const GM_GasMixtureModel* m, double T) {
  if (!hasCondensing(m)) return false;
  PureGasModel* pc = condensingModel(m);
  // Reads c->p, so the caller has to store the pressure and run the composition step first.
  return liquidlessAt(c, m, c->p, T, pc->vaporPressure(pc, T));
}

double weightedSum(const double* xi, const double* values, int N) {
  double sum = 0.0;
  for (int i = 0; i < N; ++i) sum += xi[i] * values[i];
  return sum;
}

// Enthalpy of the cached composition at (p, T) with its condensate split,
// and the slope dh/dT at constant p; runs the temperature step. Writes the
// fields of the model's specificEnthalpy_pTxi operation.
double enthalpyAt(GasCache* c, GM_GasMixtureModel* m, double p, double T, double* dhdT) {
  // The temperature step may hold T at a range end, so the code below reads c->T where the
  // temperature itself counts. The composition step must have filled c->xi, humRatio, ashRatio and
  // RDry before.
  GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
  const int N = m->nc;
  // At first the whole condensing component is counted as vapour; the part beyond saturation is
  // corrected below by its phase-change enthalpy.
  double h = weightedSum(c->xi, c->hPure, N);
  const double cp = weightedSum(c->xi, c->cpPure, N);
  const double x = c->humRatio;
  const double a = c->ashRatio;
  c->h1px = (1.0 + x + a) * h;
  double slope = cp;
  if (hasCondensing(m)) {
    const int k = m->condensingIndex;
    const double xc = c->xi[k];
    const double Rc = componentR(m, k);
    const double w = 1.0 - xc - (hasAsh(m) ? c->xi[m->ashIndex] : 0.0);
    c->p = p;
    // The partial pressure the vapour would have if none of it condensed; it is not capped at pSat
    // here. w is the dry gas share without ash, because ash takes no part in the pressure.
    c->partialPressure[k] = p * xc * Rc / (w * c->RDry + Rc * xc);
    const double ratio = p / c->pSat - 1.0;
    c->humRatioSat = ratio > 0.0 ? c->RDry / Rc / ratio : GAS_UNBOUNDED_HUMIDITY_RATIO;
    if (ratio > 0.0 && x > c->humRatioSat) {
      double rho = 0.0;
      if (!condensateLiquid(m, c->T, &rho)) {
        // NaN tells the solver that no state exists at this T, and solveTemperature then shortens
        // its bracket. The slope gets a finite placeholder.
        if (dhdT) *dhdT = 1.0;
        return std::nan("");
      }
      c->fractionSolid = c->T <= m->T_freeze ? 1.0 : 0.0;
      double Dh = 0.0;
      double dDh = 0.0;
      phaseChangeEnthalpy(c, m, &Dh, &dDh);
      // Each kg of dry gas holds excess kg of condensate, which lacks Dh compared with vapour.
      // Dividing h1px by 1 + x + a, the total mass per kg of dry gas, brings it back to a specific
      // enthalpy.
      const double excess = x - c->humRatioSat;
      c->h1px -= excess * Dh;
      h = c->h1px / (1.0 + x + a);
      // Differentiating -Dh * (x - xs) gives two terms: the change of Dh itself, and Dh * dxs/dT.
      // The second is heat spent on evaporating condensate, since xs rises with T; it can exceed
      // cp by far, and Newton would overshoot without it.
      const double dxsdT = c->RDry / Rc * p * c->dpSat_dT / ((p - c->pSat) * (p - c->pSat));
      slope = cp - dDh * excess / (1.0 + x + a) + Dh * dxsdT / (1.0 + x + a);
    }
  }
  c->dT_dh_pxi = 1.0 / slope;
  if (dhdT) *dhdT = slope;
  return h;
}

}  // namespace

namespace korvella::gas {

void reportRangeLimit(GasCache* c, RangeEnd end, unsigned level, const char* function, const char* format, ...) {
  // The limit is recorded before the early return, so a state held at a range end is marked as
  // such even when the warning has been given already or the cache is quiet.
  c->rangeLimited = end;
  if (c->rangeWarned == end || c->quiet) return;
  // Set before the debug level is asked, so a warning suppressed by its level counts as given. A
  // quiet call returns earlier and leaves the warning due for a later state.
  c->rangeWarned = end;
  if (!Korvella_get_debug_level(level)) return;
  va_list args;
  va_start(args, format);
  vOutputInstanceClassID_c(level, GasCache_context(c), function, GasCache_id(c), format, args);
  va_end(args);
}

namespace {
// Fits a Newton callback, which yields a value and a slope, to Brent, which wants one opaque
// pointer and a function that is zero at the root. The slope is dropped.
struct BrentClosure {
  GasCache* cache;
  KorvellaNewtonCallback callback;
  double target;
};
double brentResidual(void* closure, double x) {
  auto* b = static_cast<BrentClosure*>(closure);
  double f = 0.0;
  double slope = 0.0;
  b->callback(b->cache, &f, &slope, x);
  return f - b->target;
}
}  // namespace

// Tries Newton first and falls back to Brent on [lo, hi]. Each evaluation writes to the cache,
// which afterwards belongs to some trial temperature and not to *T, so the callers in this file
// compute the state once more at the result. False means that no root was bracketed or that Brent
// did not succeed.
bool solveTemperature(GasCache* c, Korvella_CNewton* solver, double target, double lo, double hi, double start,
                      double* T) {
  // Written as a negation so that a NaN start is replaced by the middle of the range too, as
  // happens when the last cached temperature is unusable.
  if (!(start >= lo && start <= hi)) start = 0.5 * (lo + hi);
  double root = start;
  if (solver->getRoot(solver, c, &root, target, lo, hi, start) && std::isfinite(root)) {
    *T = root;
    return true;
  }
  // The Newton steps did not settle (a kink, a poor slope): Brent on the
  // bracket, which needs only the sign change.
  BrentClosure closure{c, solver->callback, target};
  // Both ends are evaluated first because Brent needs finite values of opposite sign. A callback
  // marks a temperature without a state by NaN.
  double flo = brentResidual(&closure, lo);
  double fhi = brentResidual(&closure, hi);
  // Where an end of the range has no state (condensate beyond its liquid's
  // data) the bracket ends at the last temperature that has one.
  if (std::isfinite(flo) != std::isfinite(fhi)) {
    // Bisects between an end that has a state and one that has none. good moves only onto
    // temperatures with a finite residual, so it ends just inside the valid part of the range.
    double good = std::isfinite(flo) ? lo : hi, bad = std::isfinite(flo) ? hi : lo;
    double fGood = std::isfinite(flo) ? flo : fhi;
    for (int k = 0; k < 60 && std::fabs(bad - good) > 1e-12 * std::fabs(good); ++k) {
      const double middle = 0.5 * (good + bad);
      const double f = brentResidual(&closure, middle);
      (std::isfinite(f) ? good : bad) = middle;
      // Kept in step with good, so the new bracket end needs no further evaluation.
      if (std::isfinite(f)) fGood = f;
    }
    (std::isfinite(flo) ? hi : lo) = good;
    (std::isfinite(flo) ? fhi : flo) = fGood;
  }
  if (!(std::isfinite(flo) && std::isfinite(fhi))) return false;
  // A zero counts as not positive in the sign test below; with a negative value at the other end,
  // a root lying exactly on the bound would be turned down there.
  if (flo == 0.0 || fhi == 0.0) {
    *T = flo == 0.0 ? lo : hi;
    return true;
  }
  // Equal signs mean that the target lies outside what the range can reach, or that roots come in
  // pairs. Callers that want to tell the range ends apart do so themselves.
  if ((flo > 0.0) == (fhi > 0.0)) return false;
  numerics::BrentState state = numerics::brentStartState(hi, fhi, lo, flo, hi, fhi);
  return numerics::brentIterate(state, brentResidual, &closure, 200, 1e-15, 0.0,
                                numerics::BrentSignTest::Compare, T);
}

}  // namespace korvella::gas

// ---- composition step ----------------------------------------------------------------

int GM_GasMixtureModel_computeMixtureProperties_xi(const double* xi, GasCache* c, GM_GasMixtureModel* m) {
  // The composition step: turns host fractions into c->xi, mole fractions, the dry gas constant
  // and the humidity and ash ratios per kg of dry gas, with their derivatives. The steps after it
  // read these fields from the cache and not from the host's array.
  const int N = m->nc;
  fullComposition(xi, c, m, c->xi);
  // Moles per kg add up, so 1/M is the sum of xi/Mi. Halves of 0.002 and 0.032 kg/mol give 250 +
  // 15.6 = 265.6 mol/kg, hence M = 0.00376 kg/mol and a mole fraction of 0.94 for the light gas.
  double inverse = 0.0;
  for (int i = 0; i < N; ++i) inverse += c->xi[i] / m->molarMass[i];
  c->M = 1.0 / inverse;
  for (int i = 0; i < N; ++i) c->y[i] = c->xi[i] / m->molarMass[i] * c->M;

  const int k = m->condensingIndex;
  const int a = m->ashIndex;
  const double xc = k >= 0 ? c->xi[k] : 0.0;
  const double xa = a >= 0 ? c->xi[a] : 0.0;
  const double w = 1.0 - xc - xa;
  // The floor keeps the ratios finite when there is no dry gas at all; they become very large
  // numbers instead of infinities.
  const double wl = std::max(w, 1e-20);
  double dry = 0.0;
  for (int i = 0; i < N; ++i)
    if (i != k && i != a) dry += c->xi[i] / m->molarMass[i];
  c->RDry = Ru * dry / wl;
  // Ratios refer to the dry gas, not to the total: a vapour fraction of 0.02 without ash gives
  // 0.02 / 0.98 = 0.0204. It follows that 1 + humRatio + ashRatio = 1/w, which the later steps use
  // to return to total mass.
  c->humRatio = k >= 0 ? xc / wl : 0.0;
  c->ashRatio = a >= 0 ? xa / wl : 0.0;
  c->xiNonAsh = 1.0 - xa;

  // The quotient rule on xc / (1 - xc - xa) gives (1 - xa)/w^2 for the vapour fraction and xc/w^2
  // for the ash fraction; the ash ratio mirrors this. The fractions are varied independently here,
  // without the last one balancing the others.
  const double t = 1.0 / std::max(w * w, 1e-20);
  for (int i = 0; i < N; ++i) {
    c->dhumRatio_dxi[i] = 0.0;
    c->dashRatio_dxi[i] = 0.0;
    // Vapour and ash do not add to the dry sum but shrink w, which scales RDry by 1/w; a dry
    // component adds its own gas constant instead.
    c->dRDry_dxi[i] = (i == k || i == a ? c->RDry : componentR(m, i)) / wl;
  }
  if (k >= 0) {
    c->dhumRatio_dxi[k] = (1.0 - xa) * t;
    c->dashRatio_dxi[k] = xa * t;
  }
  if (a >= 0) {
    c->dhumRatio_dxi[a] = xc * t;
    c->dashRatio_dxi[a] = (1.0 - xc) * t;
  }
  if (c->computeDerivatives) GasDerivatives_composition(c, m);
  return 1;
}

int GM_GasMixtureModel_setMixtureProperties_xi(const double* xi, GasCache* c, GM_GasMixtureModel* m) {
  // A level above 1 is required because level 1 vouches for the pure-component values at T only,
  // not for the composition. After a recomputation the level drops to 0, as nothing that depended
  // on the old fractions may be reused.
  if (c->validityLevel > 1 && Gb_inputsAreEqual_xi(xi, c->xi, c->nc)) return 1;
  GM_GasMixtureModel_computeMixtureProperties_xi(xi, c, m);
  c->validityLevel = 0;
  return 1;
}

// ---- temperature step ----------------------------------------------------------------

int GM_GasMixtureModel_computePureComponentProperties_T(GasCache* c, GM_GasMixtureModel* m, double T) {
  // The temperature step: fills the pure-component values, the vapour pressure and the
  // phase-change enthalpies at T. Outside the model's range T is held at the nearer end and stored
  // that way, so callers must go on with c->T rather than with the T they passed.
  if (T > m->T_max) {
    reportRangeLimit(c, kRangeAbove, KORVELLA_WARNING_MESSAGE, kStatePT, "T(=%g) > Tmax(=%g)\n", T, m->T_max);
    T = m->T_max;
  } else if (T < m->T_min) {
    reportRangeLimit(c, kRangeBelow, KORVELLA_WARNING_MESSAGE, kStatePT, "T(=%g) < TMin(=%g)\n", T, m->T_min);
    T = m->T_min;
  }
  c->T = T;
  const int N = m->nc;
  if (hasCondensing(m)) {
    PureGasModel* pc = condensingModel(m);
    pc->condensationProperties_T(pc, T, c->computeDerivatives, &c->pSat, &c->dpSat_dT, &c->d2pSat_dT2,
                                 &c->deltaHv, &c->deltaHd, &c->ddeltaHv_dT, &c->ddeltaHd_dT, &c->d2deltaHv_dT2,
                                 &c->d2deltaHd_dT2);
  } else {
    // Without a condensing component these fields get fixed negative placeholders, so no values of
    // an earlier temperature linger.
    c->pSat = c->dpSat_dT = c->d2pSat_dT2 = -1e30;
    c->deltaHv = c->deltaHd = c->ddeltaHv_dT = c->ddeltaHd_dT = -1.0;
    c->d2deltaHv_dT2 = c->d2deltaHd_dT2 = -1e30;
  }
  if (hasAsh(m)) {
    PureGasModel* pa = m->pureGasModels[m->ashIndex];
    const double rho = pa->density(pa, T);
    c->vAsh = 1.0 / rho;
    // From v = 1/rho follow v' = -v^2 rho' and v'' = 2 v'^2 / v - v^2 rho''. The order of the
    // three lines matters, as each uses the one before.
    c->dvAsh_dT = -c->vAsh * c->vAsh * pa->ddensitydT(pa, T);
    c->d2vAsh_dT2 = 2.0 * c->dvAsh_dT * c->dvAsh_dT / c->vAsh - c->vAsh * c->vAsh * pa->d2densitydT2(pa, T);
  } else {
    c->vAsh = c->dvAsh_dT = c->d2vAsh_dT2 = 0.0;
  }
  for (int i = 0; i < N; ++i) {
    PureGasModel* g = m->pureGasModels[i];
    g->temperatureDependentProperties_T(&c->hPure[i], &c->cpPure[i], g, T);
  }
  if (c->computeDerivatives) GasDerivatives_pureComponents(c, m);
  return 1;
}

int GM_GasMixtureModel_setPureComponentProperties_T(GasCache* c, GM_GasMixtureModel* m, double T) {
  // Level 1 means that the pure-component values belong to c->T. The level is 0 while they are
  // rewritten, and a hit leaves a higher level as it stands.
  if (c->validityLevel > 0 && Gb_inputIsEqual(T, c->T)) return 1;
  c->validityLevel = 0;
  GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
  c->validityLevel = 1;
  return 1;
}

// The pressure is ignored: the pure-component values depend on temperature alone in this model.
int GM_GasMixtureModel_computePureComponentProperties_pT(GasCache* c, GM_GasMixtureModel* m, double, double T) {
  return GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
}

int GM_GasMixtureModel_setPureComponentProperties_pT(GasCache* c, GM_GasMixtureModel* m, double, double T) {
  return GM_GasMixtureModel_setPureComponentProperties_T(c, m, T);
}

// ---- simple condensing step ----------------------------------------------------------

int GM_GasMixtureModel_computeSimpleCondensingProperties_pTxi(const double*, GasCache* c, GM_GasMixtureModel* m,
                                                              double p, double, double fractionSolid) {
  // The simple condensing step: splits the condensing component into vapour and condensate and
  // yields enthalpy, gas constant and their derivatives. xi and T are unnamed parameters because
  // the step works on c->xi and c->T, so the composition and temperature steps must have run.
  const int N = m->nc;
  const int k = m->condensingIndex;
  const int ash = m->ashIndex;
  // Without a condensing component the results here do not depend on p, and c->p is left alone;
  // the set-states compare p for the simple step only when there is such a component.
  if (k >= 0) c->p = p;
  // Stored before phaseChangeEnthalpy is called, which gets no share as an argument.
  c->fractionSolid = fractionSolid;
  double Dh = 0.0;
  double dDh = 0.0;
  if (k >= 0) phaseChangeEnthalpy(c, m, &Dh, &dDh);

  const double cp = weightedSum(c->xi, c->cpPure, N);
  const double x = c->humRatio;
  const double a = c->ashRatio;
  double h1px = weightedSum(c->xi, c->hPure, N) * (1.0 + x + a);
  c->cp = cp;

  // Starting values for a gas without condensate: nothing condenses and h is linear in the
  // fractions. The saturated branch below overwrites what differs.
  for (int i = 0; i < N; ++i) {
    c->dhumRatioSat_dxi_pT_all[i] = 0.0;
    c->dxiCondensed_dxi_pT_all[i] = 0.0;
    c->dh_dxi_pT_all[i] = c->hPure[i];
    c->dR_dxi_pT_all[i] = c->dRDry_dxi[i];
  }
  c->dh_dp_Txi = 0.0;
  c->dR_dT_pxi = c->dR_dp_Txi = 0.0;
  c->dxiCondensed_dT_pxi = c->dxiCondensed_dp_Txi = 0.0;
  c->dhumRatioSat_dT_pxi = c->dhumRatioSat_dp_Txi = 0.0;
  c->dT_dh_pxi = 1.0 / cp;

  if (k < 0) {
    // No vapour means no limit to hold: everything counts as gas. dpSat_dT is set to 0 in place of
    // the placeholder from the temperature step.
    c->xiSat = 1.0;
    c->xiCondensed = 0.0;
    c->humRatioSat = GAS_UNBOUNDED_HUMIDITY_RATIO;
    c->R = c->RDry;
    c->dpSat_dT = 0.0;
  } else {
    const double Rc = componentR(m, k);
    double xs = GAS_UNBOUNDED_HUMIDITY_RATIO;
    if (p > c->pSat) {
      const double ratio = p / c->pSat - 1.0;
      xs = c->RDry / Rc / ratio;
      c->xiCondensed = std::max(0.0, x - xs) / (1.0 + x + a);
      c->xiSat = xs / (a + xs + 1.0);
      // Condensate does not add to the gas constant, so just the vapour that fits into the gas
      // counts. R refers to a kg of gas, without condensate and ash: xm = 0.0149 with 461.5 and
      // 287 J/(kg K) gives (6.9 + 287) / 1.0149 = 289.6.
      const double xm = std::min(xs, x);
      c->R = (xm * Rc + c->RDry) / (xm + 1.0);
      for (int i = 0; i < N; ++i) c->dhumRatioSat_dxi_pT_all[i] = c->dRDry_dxi[i] / Rc / std::max(1e-20, ratio);
      // Written in p - p_s: the square of a vapour pressure far below 1 Pa
      // (ice a few kelvin above 0 K) underflows.
      const double u = p - c->pSat;
      c->dhumRatioSat_dT_pxi = c->RDry / Rc * p * c->dpSat_dT / (u * u);
      c->dhumRatioSat_dp_Txi = -c->RDry / Rc * c->pSat / (u * u);
    } else {
      // At or above the boiling point no saturation humidity exists, so the vapour is unbounded
      // and the whole component stays in the gas.
      c->xiCondensed = 0.0;
      c->xiSat = 1.0;
      c->R = (x * Rc + c->RDry) / (1.0 + x);
    }
    c->humRatioSat = xs;
    const double scale = 1.0 + x + a;
    if (p > c->pSat && x > xs) {
      c->dxiCondensed_dT_pxi = -c->dhumRatioSat_dT_pxi / scale;
      c->dxiCondensed_dp_Txi = -c->dhumRatioSat_dp_Txi / scale;
      // xiCondensed is (x - xs) * w because 1/scale equals w. The product rule therefore leaves an
      // extra -(x - xs) for the vapour and ash fractions, the two that reduce w.
      for (int j = 0; j < N; ++j)
        c->dxiCondensed_dxi_pT_all[j] = (c->dhumRatio_dxi[j] - c->dhumRatioSat_dxi_pT_all[j]) / scale -
                                        ((j == k || j == ash) ? x - xs : 0.0);
      c->dh_dp_Txi = -Dh * c->dxiCondensed_dp_Txi;
      // On the T_freeze isotherm h changes with the solid share at constant T.
      c->dT_dh_pxi = c->T == m->T_freeze ? 0.0
                                         : 1.0 / (cp - dDh * c->xiCondensed - Dh * c->dxiCondensed_dT_pxi);
      for (int i = 0; i < N; ++i) c->dh_dxi_pT_all[i] = c->hPure[i] - Dh * c->dxiCondensed_dxi_pT_all[i];
      // R depends on T and p through xs alone: differentiating (xs Rc + RDry) / (1 + xs) gives (Rc
      // - R) / (1 + xs) per unit of xs.
      c->dR_dT_pxi = c->dhumRatioSat_dT_pxi * (Rc - c->R) / (1.0 + xs);
      c->dR_dp_Txi = c->dhumRatioSat_dp_Txi * (Rc - c->R) / (1.0 + xs);
      for (int i = 0; i < N; ++i)
        c->dR_dxi_pT_all[i] = (c->dRDry_dxi[i] + (Rc - c->R) * c->dhumRatioSat_dxi_pT_all[i]) / (1.0 + xs);
    } else {
      for (int i = 0; i < N; ++i)
        c->dR_dxi_pT_all[i] = ((Rc - c->R) * c->dhumRatio_dxi[i] + c->dRDry_dxi[i]) / (1.0 + x);
    }
    // The condensate was counted as vapour in the weighted sum; this removes its phase-change
    // enthalpy, per kg of dry gas like h1px itself.
    h1px -= Dh * std::max(0.0, x - xs);
  }
  c->h1px = h1px;
  c->h = h1px / (1.0 + x + a);
  c->beta = 1.0 / c->T;
  c->cv = cp - c->R;
  c->w = std::sqrt(std::fabs(cp / (cp - c->R) * ((1.0 - c->xiNonAsh) * c->vAsh + c->R * c->T * c->xiNonAsh)));

  // Derivatives at constant h follow from those at constant T, since dh = 0 gives dT/dp =
  // -(dh/dp)/(dh/dT). On the T_freeze isotherm with condensate dT_dh_pxi is 0, so the temperature
  // does not move there.
  c->dT_dp_hxi = -c->dT_dh_pxi * c->dh_dp_Txi;
  for (int i = 0; i < N; ++i) c->dT_dxi_ph_all[i] = -c->dT_dh_pxi * c->dh_dxi_pT_all[i];
  c->dR_dp_hxi = c->dR_dT_pxi * c->dT_dp_hxi + c->dR_dp_Txi;
  reduceFractions(c->dhumRatioSat_dxi_pT_all, c->dhumRatioSat_dxi_pT, N);
  reduceFractions(c->dR_dxi_pT_all, c->dR_dxi_pT, N);
  reduceFractions(c->dh_dxi_pT_all, c->dh_dxi_pT, N);
  reduceFractions(c->dT_dxi_ph_all, c->dT_dxi_ph, N);
  if (c->computeDerivatives) GasDerivatives_simpleStep(c, m, p, Dh, dDh);
  return 1;
}

int GM_GasMixtureModel_computeSimpleCondensingProperties_phxi(const double* xi, GasCache* c, GM_GasMixtureModel* m,
                                                              double p, double h) {
  // Finds T from h in three ways: on the freezing band from the solid share, beyond the range by
  // holding T at its end, and otherwise by a solve. It then runs the temperature and simple steps
  // at that T.
  if (hasCondensing(m)) c->p = p;
  c->h = h;
  GM_GasMixtureModel_computeMixtureProperties_xi(xi, c, m);
  const int N = m->nc;
  // The bounds take off the condensate the composition holds at each end, so they depend on p and
  // not just on the fractions. Otherwise a saturated state could be taken for one beyond the
  // range.
  double hMin = weightedSum(c->xi, m->hAtTmin, N) - condensateAt(c, m, p, m->pSatAtTmin) * m->deltaHAtTmin;
  double hMax = weightedSum(c->xi, m->hAtTmax, N) - condensateAt(c, m, p, m->pSatAtTmax) * m->deltaHAtTmax;
  // Condensate at T_max without a liquid there bounds nothing: the search
  // finds the states below it.
  if (liquidlessAt(c, m, p, m->T_max, m->pSatAtTmax)) hMax = HUGE_VAL;
  double T = 0.0;
  double fractionSolid = 0.0;
  const double freezeCondensate = hasCondensing(m) ? condensateAt(c, m, p, m->pSatAtTriplePoint) : 0.0;
  bool onBand = false;
  // At T_freeze condensate can change from liquid to solid at constant temperature, so h covers an
  // interval there. A solve over T would meet a jump and could not give the solid share.
  if (freezeCondensate > 0.0) {
    const double atFreeze = weightedSum(c->xi, m->hAtTriplePoint, N);
    const double hLiquid = atFreeze - freezeCondensate * m->deltaHvAtTriplePoint;
    const double hSolid = atFreeze - freezeCondensate * m->deltaHdAtTriplePoint;
    if (hSolid <= h && h <= hLiquid) {
      onBand = true;
      T = m->T_freeze;
      // Linear between the ends: with hLiquid = 20, hSolid = 17 and h = 18 the share is -2 / -3 =
      // 0.67. The cap at -1e-20 keeps the divisor from being 0 when both ends coincide.
      fractionSolid = (h - hLiquid) / std::min(-1e-20, hSolid - hLiquid);
    }
  }
  if (!onBand) {
    char fractions[256];
    if (h < hMin) {
      T = m->T_min;
      // The text is built only when the warning can still be due. If it is left out,
      // reportRangeLimit returns before reading its arguments, so the unfilled buffer is not
      // printed.
      if (c->rangeWarned != kRangeBelow) formatFractions(c, m, fractions, sizeof fractions);
      reportRangeLimit(c, kRangeBelow, KORVELLA_WARNING_MESSAGE, kStatePH,
                       "h (=%g J/kg) < h_min (%g J/kg at T=%g K), T limited to %g K, p=%g Pa, xi={%s}\n", h, hMin,
                       m->T_min, m->T_min, p, fractions);
    } else if (h > hMax) {
      T = m->T_max;
      if (c->rangeWarned != kRangeAbove) formatFractions(c, m, fractions, sizeof fractions);
      reportRangeLimit(c, kRangeAbove, KORVELLA_WARNING_MESSAGE, kStatePH,
                       "h (=%g J/kg) > h_max (%g J/kg at T=%g K), T limited to %g K, p=%g Pa, xi={%s}\n", h, hMax,
                       m->T_max, m->T_max, p, fractions);
    } else {
      // The enthalpy residual reads the pressure from the cache, so it must be there even for a
      // gas without a condensing component, for which the first line did not store it.
      c->p = p;
      // The last temperature is a good start for a host that moves in small steps;
      // solveTemperature replaces it when it lies outside the range.
      const double start = c->T;
      if (!solveTemperature(c, &m->solvers[GM_SOLVER_ENTHALPY], h, m->T_min, m->T_max, start, &T)) {
        KORVELLA_ERROR(GasCache_context(c), kStatePH, GasCache_id(c),
                       "No temperature with h=%g J/kg was found at p=%g Pa.\n", h, p);
        return 0;
      }
    }
    fractionSolid = T <= m->T_freeze ? 1.0 : 0.0;
  }
  // The solve leaves the cache at its last trial, so both steps run again at the temperature
  // chosen.
  GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
  GM_GasMixtureModel_computeSimpleCondensingProperties_pTxi(xi, c, m, p, T, fractionSolid);
  // The input replaces the computed value, so a repeated call finds its own key in the cache. This
  // holds for a T held at a range end too, where h and T do not match.
  c->h = h;
  return 1;
}

namespace {

// A simple step refuses a state whose condensate has no liquid, as the
// complete state does, rather than answer its enthalpy.
int withLiquid(GasCache* c, const GM_GasMixtureModel* m, const char* function, int ok) {
  double rho = 0.0;
  // A step that failed already keeps its result and gets no second message; a state without
  // condensate needs no liquid.
  if (!ok || !(c->xiCondensed > 0.0) || condensateLiquid(m, c->T, &rho)) return ok;
  reportNoLiquid(c, m, function, c->T, rho);
  return 0;
}

}  // namespace

// ---- complete state ------------------------------------------------------------------

int GM_GasMixtureModel_computeState_pTxi(const double*, GasCache* c, GM_GasMixtureModel* m, double p, double,
                                         double) {
  // The complete state: adds partial pressures, entropy, density and their derivatives to the
  // simple step. It relies on the composition, temperature and simple steps for the same p, and
  // reads c->T and c->xi, since the xi, T and solid-share arguments are unnamed.
  ++c->computeCount;
  CallbackFunctions* context = GasCache_context(c);
  const int id = GasCache_id(c);
  // The negation catches NaN as well. The state is reported but still computed, with p replaced by
  // 1e-20 so the divisions by p stay defined.
  if (!(p >= 1e-20)) {
    KORVELLA_ERROR(context, kStatePT, id, "p(=%g) <= 1e-20, limiting to 1e-20\n", p);
    p = 1e-20;
  }
  c->p = p;
  const int N = m->nc;
  const int k = m->condensingIndex;
  const int ash = m->ashIndex;
  const double T = c->T;

  // Partial pressures: the vapour is held at its saturation pressure, the
  // dry components share the rest.
  double S = 0.0;
  for (int i = 0; i < N; ++i)
    if (i != k && i != ash) S += c->xi[i] * componentR(m, i);
  bool saturated = false;
  double share = p;  // pressure the dry components share
  double denominator = S;
  if (k >= 0) {
    const double Rc = componentR(m, k);
    const double xc = c->xi[k];
    const double Sv = S + xc * Rc;
    // The pressure the vapour would have if none condensed: xc = 0.02 with Rc = 461.5 and a dry
    // part of 281.3 gives 9.23 / 290.5 * 1e5 = 3177 Pa. Against pSat = 2339 Pa, phiFromComposition
    // is 136 while phi stays at 100.
    const double pv = xc * p * Rc / Sv;
    c->phiFromComposition = 100.0 * pv / c->pSat;
    saturated = pv > c->pSat;
    if (saturated) {
      c->partialPressure[k] = c->pSat;
      share = p - c->pSat;
    } else {
      c->partialPressure[k] = pv;
      denominator = Sv;
    }
    // Saturated or dry as such: the vapour pressure of ice a few kelvin
    // above 0 K underflows to 0.
    c->phi = saturated ? 100.0 : pv > 0.0 ? 100.0 * pv / c->pSat : 0.0;
  } else {
    c->phi = c->phiFromComposition = 0.0;
  }
  for (int i = 0; i < N; ++i) {
    if (i == k) continue;
    // Both cases make the partial pressures sum to p: the saturated gas divides p - pSat among the
    // dry components by S, the unsaturated one divides p among all gases by Sv.
    c->partialPressure[i] = i == ash ? 0.0 : c->xi[i] * share * componentR(m, i) / denominator;
  }

  c->xiGasSum = 0.0;
  // Gas masses per total mass. When saturated, the vapour follows from the volume the dry gas
  // fills at its share of p: 2339 / 461.5 * 281.3 / 97661 = 0.0146 of a vapour fraction of 0.02;
  // the remaining 0.0054 is xiCondensed.
  for (int i = 0; i < N; ++i) {
    if (i == ash)
      c->xiGas[i] = 0.0;
    else if (i == k && saturated)
      c->xiGas[i] = c->pSat / componentR(m, k) * S / share;
    else
      c->xiGas[i] = c->xi[i];
    c->xiGasSum += c->xiGas[i];
  }
  c->xiVapour = k >= 0 ? c->xiGas[k] : 0.0;

  double Dh = 0.0;
  double dDh = 0.0;
  if (k >= 0) phaseChangeEnthalpy(c, m, &Dh, &dDh);
  double s = 0.0;
  double mixing = 0.0;
  for (int i = 0; i < N; ++i) {
    PureGasModel* g = m->pureGasModels[i];
    c->sPure[i] = g->specificEntropy(g, p, T);
    s += c->xi[i] * c->sPure[i];
    // Components with a fraction of 0 are left out, as the logarithm of 0 would spoil the sum. Ash
    // is no gas and does not mix.
    if (c->xi[i] > 0.0 && i != ash) mixing += c->y[i] * std::log(c->y[i]);
  }
  if (saturated) {
    // Each gas at its own partial pressure, the condensate as vapour at the
    // saturation pressure less Dh/T: the vapour and the condensate then carry
    // the same R ln(pSat/p), and T ds = dh holds across condensation.
    for (int i = 0; i < N; ++i) {
      if (i == ash || !(c->xi[i] > 0.0)) continue;
      const double share = i == k ? vapourShare(c->pSat, p) : c->partialPressure[i] / p;
      s -= c->xi[i] * componentR(m, i) * std::log(share);
    }
    // c->xiCondensed comes from the simple step, so that step must have used the same p and T as
    // this one.
    s -= Dh / T * c->xiCondensed;
  } else {
    s -= c->R * mixing;
  }
  c->s = s;

  // Ru / R is the molar mass of the gas phase, so this converts its mass fractions to mole
  // fractions.
  for (int i = 0; i < N; ++i) c->yGas[i] = c->xiGas[i] / c->xiGasSum * Ru / (c->R * m->molarMass[i]);

  if (saturated) {
    PureGasModel* pc = condensingModel(m);
    double rho = 0.0;
    // Checked for saturated states alone: without condensate the liquid's volume is not needed and
    // is set to 0 below.
    if (!condensateLiquid(m, T, &rho)) {
      reportNoLiquid(c, m, kStatePT, T, rho);
      return 0;
    }
    c->vLiq = 1.0 / rho;
    c->dvLiq_dT = -c->vLiq * c->vLiq * pc->ddensityLiquiddT(pc, T);
  } else {
    c->vLiq = c->dvLiq_dT = 0.0;
  }
  // An ash density that is not valid fails the state only when ash is present; with a fraction of
  // 0 its volume has no weight.
  if (ash >= 0 && c->xi[ash] > 0.0 && !(c->vAsh > 0.0 && std::isfinite(c->vAsh))) {
    PureGasModel* pa = m->pureGasModels[ash];
    KORVELLA_ERROR(context, kStatePT, id, "The density of %s is not valid (%g kg/m3) at T=%g K.\n", pa->name,
                   1.0 / c->vAsh, T);
    return 0;
  }

  c->kappa = 1.0 / p;
  const double gas = c->xiNonAsh - c->xiCondensed;
  const double RTp = c->R * T / p;
  // Volumes add: the gas by the ideal gas law, condensate and ash by their own densities. Pure gas
  // with R = 287 at 300 K and 1e5 Pa has 0.861 m3/kg, so d = 1.161.
  const double v = RTp * gas + c->xiCondensed * c->vLiq + (1.0 - c->xiNonAsh) * c->vAsh;
  c->d = 1.0 / v;
  if (std::isnan(c->d)) {
    KORVELLA_ERROR(context, kStatePT, id, "Density is NAN! Inputs, p=%g, T=%g\n", p, T);
    return 0;
  }
  if (!(c->d > 0.0) || !std::isfinite(c->d)) {
    KORVELLA_ERROR(context, kStatePT, id, "Density is negative! Inputs, p=%g, T=%g\n", p, T);
    return 0;
  }

  // The product rule on v: as T rises, condensate leaves the liquid and joins the gas, so
  // dxiCondensed appears once with vLiq and once, with the opposite sign, with the gas volume RTp.
  c->dv_dT_pxi = (1.0 - c->xiNonAsh) * c->dvAsh_dT + c->xiCondensed * c->dvLiq_dT +
                 c->dxiCondensed_dT_pxi * c->vLiq + (c->dR_dT_pxi * T / p + c->R / p) * gas -
                 RTp * c->dxiCondensed_dT_pxi;
  c->dv_dp_Txi = (c->dR_dp_Txi * T / p - RTp / p) * gas - RTp * c->dxiCondensed_dp_Txi +
                 c->dxiCondensed_dp_Txi * c->vLiq;
  for (int i = 0; i < N; ++i) {
    // One more unit of ash removes one unit of gas mass and brings the ash volume instead, which
    // is what e = -1 expresses in both places.
    const double e = i == ash ? -1.0 : 0.0;
    c->dv_dxi_pT_all[i] = RTp * (e - c->dxiCondensed_dxi_pT_all[i]) + c->dR_dxi_pT_all[i] * (T / p) * gas +
                          c->dxiCondensed_dxi_pT_all[i] * c->vLiq - e * c->vAsh;
  }
  // The chain rule: the simple step provides the derivatives of T at constant h, so v needs no
  // separate derivation for the (p,h) pair.
  c->dv_dh_pxi = c->dv_dT_pxi * c->dT_dh_pxi;
  c->dv_dp_hxi = c->dv_dT_pxi * c->dT_dp_hxi + c->dv_dp_Txi;
  for (int i = 0; i < N; ++i) c->dv_dxi_ph_all[i] = c->dv_dT_pxi * c->dT_dxi_ph_all[i] + c->dv_dxi_pT_all[i];
  reduceFractions(c->dv_dxi_pT_all, c->dv_dxi_pT, N);
  reduceFractions(c->dv_dxi_ph_all, c->dv_dxi_ph, N);
  // From d = 1/v follows dd = -d^2 dv for each variable.
  const double d2 = -c->d * c->d;
  c->dd_dT_pxi = d2 * c->dv_dT_pxi;
  c->dd_dp_Txi = d2 * c->dv_dp_Txi;
  c->dd_dh_pxi = d2 * c->dv_dh_pxi;
  c->dd_dp_hxi = d2 * c->dv_dp_hxi;
  for (int i = 0; i + 1 < N; ++i) {
    c->dd_dxi_pT[i] = d2 * c->dv_dxi_pT[i];
    c->dd_dxi_ph[i] = d2 * c->dv_dxi_ph[i];
  }
  if (c->computeDerivatives) GasDerivatives_completeState(c, m, saturated, Dh, dDh);
  // The same ordinate as h1px - x * YReference for a gas without ash, written with mass fractions.
  // It uses c->h from the simple step.
  if (k >= 0) c->YMollier = (c->h - c->xi[k] * c->YReference) / (1.0 - c->xi[k]);
  return 1;
}

// ---- enthalpy, entropy and density solves -----------------------------------------------

void GM_GasMixtureModel_specificEnthalpyResiduum_Newton2(void* cache, double* f, double* dfdx, double T) {
  // The value is h itself, not a difference; the target is handed to the solver. c->p and the
  // composition must be in the cache before the solve starts.
  auto* c = static_cast<GasCache*>(cache);
  double slope = 0.0;
  *f = enthalpyAt(c, c->model, c->p, T, &slope);
  *dfdx = slope;
}

double GM_GasMixtureModel_specificEnthalpy_pTxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                double T) {
  // This overwrites composition, pure-component values and part of the saturation fields, while
  // density and entropy stay those of an earlier state. Hence the level is lowered to 0 below.
  GM_GasMixtureModel_computeMixtureProperties_xi(xi, c, m);
  const double h = enthalpyAt(c, m, p, T, nullptr);
  // The cache no longer holds one complete state.
  c->validityLevel = std::min(c->validityLevel, 0);
  return h;
}

namespace {

// The complete state at T for the cached p and composition; false when it
// could not be computed.
bool completeStateAt(GasCache* c, GM_GasMixtureModel* m, double T, double fractionSolid) {
  // Runs the three steps in their required order. The composition pointer can be null because the
  // steps read c->xi, and c->T is passed on since the first step may have held T at a range end.
  GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
  GM_GasMixtureModel_computeSimpleCondensingProperties_pTxi(nullptr, c, m, c->p, c->T, fractionSolid);
  return GM_GasMixtureModel_computeState_pTxi(nullptr, c, m, c->p, c->T, fractionSolid) != 0;
}

// T_freeze itself counts as solid; a share between 0 and 1 there comes only from the band
// calculations.
double solidShare(const GM_GasMixtureModel* m, double T) { return T <= m->T_freeze ? 1.0 : 0.0; }

}  // namespace

void GM_GasMixtureModel_specificEntropyResiduum_Newton2(void* cache, double* f, double* dfdx, double T) {
  auto* c = static_cast<GasCache*>(cache);
  GM_GasMixtureModel* m = c->model;
  // The check for a missing liquid comes first: the complete state would report it as an error,
  // once per trial temperature, whereas the solver can handle a silent NaN.
  if (liquidlessAt(c, m, T) || !completeStateAt(c, m, T, solidShare(m, T))) {
    *f = std::nan("");
    *dfdx = 1.0;
    return;
  }
  *f = c->s;
  // The slope of the equilibrium enthalpy over T follows the entropy better
  // than the frozen cp where condensate forms.
  const double slope = c->dT_dh_pxi > 0.0 ? 1.0 / c->dT_dh_pxi : c->cp;
  *dfdx = slope / c->T;
}

namespace {
void specificVolumeResiduum(void* cache, double* f, double* dfdx, double T) {
  auto* c = static_cast<GasCache*>(cache);
  GM_GasMixtureModel* m = c->model;
  if (!completeStateAt(c, m, T, solidShare(m, T))) {
    *f = std::nan("");
    *dfdx = 1.0;
    return;
  }
  *f = 1.0 / c->d;
  *dfdx = c->dv_dT_pxi;
}
}  // namespace

int GM_GasMixtureModel_computeState_phxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double h) {
  // The simple step decides T and the solid share, including a share between 0 and 1 on the
  // freezing band; the complete step then builds on exactly that split.
  if (!GM_GasMixtureModel_computeSimpleCondensingProperties_phxi(xi, c, m, p, h)) return 0;
  if (!GM_GasMixtureModel_computeState_pTxi(xi, c, m, p, c->T, c->fractionSolid)) return 0;
  c->h = h;
  return 1;
}

int GM_GasMixtureModel_computeState_psxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double s) {
  CallbackFunctions* context = GasCache_context(c);
  const int id = GasCache_id(c);
  c->p = p;
  GM_GasMixtureModel_computeMixtureProperties_xi(xi, c, m);
  // Read before the bounds are computed, since each of them overwrites c->T.
  const double start = std::isfinite(c->T) && c->T > 0.0 ? c->T : 300.0;

  // Entropy bounds have no stored values to draw on as enthalpy bounds do, so the complete state
  // is computed at each end.
  if (!completeStateAt(c, m, m->T_min, solidShare(m, m->T_min))) return 0;
  const double sMin = c->s;
  // Condensate at T_max without a liquid there bounds nothing: the search
  // finds the states below it.
  double sMax = HUGE_VAL;
  if (!liquidlessAt(c, m, m->T_max)) {
    if (!completeStateAt(c, m, m->T_max, solidShare(m, m->T_max))) return 0;
    sMax = c->s;
  }
  double sSolid = sMin;
  double sLiquid = sMin;
  double hSolid = 0.0;
  double hLiquid = 0.0;
  bool band = false;
  // A freezing band exists only when T_freeze lies inside the range and the model has two
  // different functions for evaporation and desublimation. With one and the same function solid
  // and liquid do not differ.
  if (m->T_freeze > 0.0 && hasCondensing(m) &&
      condensingModel(m)->enthalpyOfVaporization != condensingModel(m)->enthalpyOfDesublimation &&
      m->T_freeze >= m->T_min && m->T_freeze <= m->T_max) {
    if (!completeStateAt(c, m, m->T_freeze, 1.0)) return 0;
    sSolid = c->s;
    hSolid = c->h;
    // The liquid end of the band is derived from the solid one: melting adds the difference of the
    // phase-change enthalpies. With xiCondensed = 0.01 and a difference of 334000 J/kg, that is
    // 3340 J/kg in h and 3340 / 273.15 = 12.2 J/(kg K) in s.
    const double difference = c->xiCondensed * (c->deltaHd - c->deltaHv);
    sLiquid = sSolid + difference / m->T_freeze;
    hLiquid = hSolid + difference;
    band = sLiquid > sSolid;
  }

  double T = 0.0;
  double fractionSolid = 0.0;
  if (s > sMax) {
    reportRangeLimit(c, kRangeAbove, KORVELLA_WARNING_MESSAGE, kStatePS, "s(=%g) > sMax(=%g)\n", s, sMax);
    T = m->T_max;
  } else if (band && s > sSolid && s < sLiquid) {
    T = m->T_freeze;
    // With sSolid = 100, sLiquid = 112 and s = 109 the share is -3 / -12 = 0.25. The strict
    // comparisons above keep the divisor from being 0.
    fractionSolid = (s - sLiquid) / (sSolid - sLiquid);
  } else if (s < sMin) {
    reportRangeLimit(c, kRangeBelow, KORVELLA_WARNING_MESSAGE, kStatePS, "s(=%g) < sMin(=%g)\n", s, sMin);
    T = m->T_min;
  } else if (!solveTemperature(c, &m->solvers[GM_SOLVER_ENTROPY], s, m->T_min, m->T_max, start, &T)) {
    KORVELLA_ERROR(context, kStatePS, id, "No temperature with s=%g J/(kg K) was found at p=%g Pa.\n", s, p);
    return 0;
  }
  // A share from the band is kept; in the other cases it follows from T, which is known only now.
  if (!(band && T == m->T_freeze && fractionSolid > 0.0 && fractionSolid < 1.0)) fractionSolid = solidShare(m, T);
  if (!completeStateAt(c, m, T, fractionSolid)) return 0;
  // Enthalpy moves along the band with the same share as entropy, between the two ends found
  // above.
  if (band && T == m->T_freeze) c->h = hLiquid + fractionSolid * (hSolid - hLiquid);
  c->s = s;
  return 1;
}

int GM_GasMixtureModel_computeState_pdxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double d) {
  CallbackFunctions* context = GasCache_context(c);
  const int id = GasCache_id(c);
  c->p = p;
  GM_GasMixtureModel_computeMixtureProperties_xi(xi, c, m);
  const double v = 1.0 / d;
  // Start from the ideal gas of all components; condensate and ash move the
  // answer away from it.
  const double start = std::clamp(p * c->M / (d * Ru), m->T_min, m->T_max);
  // A solver of this call's own, on the specific volume; the other searches here use solvers kept
  // in the model.
  Korvella_CNewton solver;
  Korvella_CNewton_initialize(&solver, specificVolumeResiduum, m->newtonTolerance[1], m->newtonTolerance[0]);
  double T = start;
  double vMin = 0.0;
  double vMax = 0.0;
  // Newton goes first without any bounds: each bound costs a complete state, and they are needed
  // only to explain a failure.
  bool solved = solver.getRoot(&solver, c, &T, v, m->T_min, m->T_max, start) && std::isfinite(T);
  if (!solved) {
    if (!completeStateAt(c, m, m->T_min, solidShare(m, m->T_min))) return 0;
    vMin = 1.0 / c->d;
    if (!completeStateAt(c, m, m->T_max, solidShare(m, m->T_max))) return 0;
    vMax = 1.0 / c->d;
    // Volume rises with temperature, so a volume below the one at T_min means a density above the
    // largest the range can give, and T is held at the cold end.
    if (v < vMin) {
      reportRangeLimit(c, kRangeBelow, KORVELLA_WARNING_MESSAGE, kStatePD, "d(=%g) > dMax(=%g)\n", d, 1.0 / vMin);
      T = m->T_min;
    } else if (v > vMax) {
      reportRangeLimit(c, kRangeAbove, KORVELLA_WARNING_MESSAGE, kStatePD, "d(=%g) < dMin(=%g)\n", d, 1.0 / vMax);
      T = m->T_max;
    } else if (!solveTemperature(c, &solver, v, m->T_min, m->T_max, start, &T)) {
      KORVELLA_ERROR(context, kStatePD, id, "No temperature with d=%g kg/m3 was found at p=%g Pa.\n", d, p);
      return 0;
    }
  }
  if (!completeStateAt(c, m, T, solidShare(m, T))) return 0;
  // The input is stored in place of the computed density, so that a repeat of the call is
  // recognised.
  c->d = d;
  return 1;
}

namespace {

// Entropy of the (p,h) state at p = exp(lnp) minus the target.
struct EntropyAtPressure {
  // Carries the fixed inputs through Brent. failed stays set once any trial pressure had no state,
  // and the caller then gives up on the result.
  GasCache* cache;
  GM_GasMixtureModel* model;
  double h;
  double s;
  bool failed;
};

double entropyResidual(void* closure, double lnp) {
  auto* e = static_cast<EntropyAtPressure*>(closure);
  const double p = std::exp(lnp);
  // Every evaluation is a whole (p,h) solve, read from c->inputWork. That array must not change
  // while the pressure search runs.
  if (!GM_GasMixtureModel_computeState_phxi(e->cache->inputWork, e->cache, e->model, p, e->h)) {
    e->failed = true;
    return std::nan("");
  }
  return e->cache->s - e->s;
}

}  // namespace

int GM_GasMixtureModel_computeState_hsxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double h, double s) {
  CallbackFunctions* context = GasCache_context(c);
  const int id = GasCache_id(c);
  GM_GasMixtureModel_computeMixtureProperties_xi(xi, c, m);
  // Work on a composition of the model's count so that the inner (p,h)
  // states read the same fractions whatever the cache's own count.
  const int hostCount = c->nc;
  for (int i = 0; i < m->nc; ++i) c->inputWork[i] = c->xi[i];
  c->nc = m->nc;

  // At constant h the entropy falls strictly with p, (ds/dp)_h = -1/(rho T):
  // bracket ln p and solve.
  constexpr double lnpLow = -6.907755278982137;  // ln 1e-3 Pa
  constexpr double lnpHigh = 23.025850929940457; // ln 1e10 Pa
  // The last pressure is the start where it is usable, held inside the limits; otherwise 1e5 Pa.
  // Working in ln p lets one step size serve all magnitudes of pressure.
  const double start = c->p > 0.0 && std::isfinite(c->p) ? std::clamp(std::log(c->p), lnpLow, lnpHigh)
                                                         : std::log(1e5);
  EntropyAtPressure closure{c, m, h, s, false};
  const char quiet = c->quiet;
  // Trial states may touch the ends of the temperature range, which should not warn the host. The
  // old value is put back before the final state, whose own warning counts.
  c->quiet = 1;
  double a = start;
  double fa = entropyResidual(&closure, a);
  double b = a;
  double fb = fa;
  const double step = fa > 0.0 ? 1.0 : -1.0;  // s too high: the pressure is higher
  while (std::isfinite(fb) && (fb > 0.0) == (fa > 0.0) && fb != 0.0) {
    // Moves the bracket along in steps of a factor 10 in pressure, with a trailing one step behind
    // b. When the sign changes, the root lies within that last step. A NaN or a limit of ln p ends
    // the search.
    a = b;
    fa = fb;
    b = std::clamp(b + step * 2.302585092994046, lnpLow, lnpHigh);
    fb = entropyResidual(&closure, b);
    if (b == lnpLow || b == lnpHigh) break;
  }
  // An exact zero at b is a root without a bracket, which also covers a start that hits the target
  // at once.
  bool found = std::isfinite(fa) && std::isfinite(fb) && ((fa > 0.0) != (fb > 0.0) || fb == 0.0);
  double lnp = b;
  if (found && fb != 0.0) {
    korvella::numerics::BrentState state = korvella::numerics::brentStartState(b, fb, a, fa, b, fb);
    found = korvella::numerics::brentIterate(state, entropyResidual, &closure, 200, 1e-15, 0.0,
                                             korvella::numerics::BrentSignTest::Compare, &lnp);
  }
  c->quiet = quiet;
  const double* composition = c->inputWork;
  int ok = 0;
  // Computed once more at the root, because the last trial of the search need not be the root
  // itself.
  if (found && !closure.failed)
    ok = GM_GasMixtureModel_computeState_phxi(composition, c, m, std::exp(lnp), h);
  // Restored on success and failure alike, before anything else reads the host's count.
  c->nc = hostCount;
  if (!ok) {
    KORVELLA_ERROR(context, kStateHS, id, "No state with h=%g J/kg and s=%g J/(kg K) was found.\n", h, s);
    return 0;
  }
  c->s = s;
  return 1;
}

// ---- set-state operations --------------------------------------------------------------

namespace {

// The complete and the simple step of one input pair read the same inputs.
GasStateKind inputPair(GasStateKind kind) {
  switch (kind) {
    case GAS_STATE_SIMPLE_pTxi:
      return GAS_STATE_pTxi;
    case GAS_STATE_SIMPLE_phxi:
      return GAS_STATE_phxi;
    default:
      return kind;
  }
}

// Checks a set-state's inputs. A repeat of a failed call answers the failure
// at once; inputs the input rule refuses (aName and bName are the letters of
// the pair) and a composition that holds only the condensing component fail
// the state with a message.
bool acceptInputs(GasCache* c, GM_GasMixtureModel* m, GasStateKind kind, const char* function, const double* xi,
                  double a, double b, const char* aName, const char* bName) {
  // A host that repeats a failing call gets the failure again without another solve and without
  // another message.
  if (GasCache_isSameFailure(c, kind, a, b, xi)) return false;
  // A host asks one state for several values, through the complete and the
  // simple step in turn: inputs refused for one are refused for the other
  // without a second message.
  const auto failedKind = static_cast<GasStateKind>(c->failedKind);
  if (c->stateFailed && c->failedByInputRule && inputPair(failedKind) == inputPair(kind) &&
      GasCache_isSameFailure(c, failedKind, a, b, xi))
    return false;
  CallbackFunctions* context = GasCache_context(c);
  const int id = GasCache_id(c);
  auto refuse = [&]() {
    GasCache_markFailed(c, kind, a, b, xi);
    c->failedByInputRule = 1;
    return false;
  };
  const char letters[] = {aName[0], bName[0], '\0'};
  const double values[] = {a, b};
  const korvella::input::Reporter where = inputReporter(c, m, function);
  if (!korvella::input::checkLetteredValues(where, letters, values, 2)) return refuse();
  // Host fractions exist only with a count of 2 or more; otherwise the default composition is
  // checked instead, in the branch below.
  if (c->nc >= 2) {
    if (!korvella::input::checkLeadingFractions(where, xi, m->nc - 1)) return refuse();
    double sum = 0.0;
    for (int i = 0; i + 1 < m->nc; ++i) sum += xi[i];
    const int k = m->condensingIndex;
    // When the condensing component is the last one, the host does not pass its fraction and it is
    // the rest: three components with 0 and 0 passed give 1 - 0 = 1, which is refused, since no
    // dry gas would remain.
    const double xc = k < 0 ? 0.0 : (k + 1 == m->nc ? 1.0 - sum : xi[k]);
    if (xc >= 1.0) {
      KORVELLA_ERROR(context, function, id,
                     "only condensing component in mixture is not allowed (xi[condensingIndex]=%g]).\n", xc);
      return refuse();
    }
  } else if (hasCondensing(m) && m->xiDefault[m->condensingIndex] >= 1.0) {
    KORVELLA_ERROR(context, function, id,
                   "only condensing component in mixture is not allowed (xi[condensingIndex]=%g]).\n",
                   m->xiDefault[m->condensingIndex]);
    return refuse();
  }
  // Cleared here so that after the calculation the flag speaks of this state alone; finish reads
  // it.
  c->rangeLimited = 0;
  return true;
}

// The end of a set-state: the transport step, the level, the failure record
// and the range warning, re-armed by a state inside the range.
int finish(GasCache* c, GM_GasMixtureModel* m, GasStateKind kind, double a, double b, const double* xi, int ok,
           int level) {
  if (!ok) {
    GasCache_markFailed(c, kind, a, b, xi);
    return 0;
  }
  // Level 3 stands for a complete state with transport properties, level 2 for the simple step,
  // level 1 for pure-component values at T, level 0 for nothing reusable.
  if (level == 3) m->operations.computeTransportProperties(c, m);
  c->validityLevel = level;
  GasCache_clearFailure(c);
  // A state inside the range makes the next excursion warn again, while a run of states at the
  // same end warns once.
  if (!c->rangeLimited) c->rangeWarned = 0;
  // While this is set, c->T is a range end and not necessarily the T a host asked for, so the
  // (p,T) set-states do not reuse the temperature step.
  c->heldAtRangeEnd = c->rangeLimited != 0;
  return 1;
}

}  // namespace

int GM_GasMixtureModel_setState_pTxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double T) {
  if (!acceptInputs(c, m, GAS_STATE_pTxi, "GM_GasMixtureModel_setState_pTxi", xi, p, T, "p", "T")) return 0;
  // Works out how much of the cache survives. From level 3, a new T leaves 0, new fractions leave
  // 1, and a new p leaves 1 with a condensing component but 2 without, as the simple step does not
  // depend on p then.
  int level = c->validityLevel;
  if (!Gb_inputIsEqual(T, c->T) || c->heldAtRangeEnd)
    level = 0;
  else if (!Gb_inputsAreEqual_xi(xi, c->xi, c->nc))
    level = std::min(level, 1);
  if (Gb_inputIsEqual(p, c->p) && level > 2) return 1;
  if (!Gb_inputIsEqual(p, c->p)) level = std::min(level, hasCondensing(m) ? 1 : 2);
  GM_GasMixtureModel_computeMixtureProperties_xi(xi, c, m);
  if (level <= 0) GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
  if (level <= 1)
    GM_GasMixtureModel_computeSimpleCondensingProperties_pTxi(xi, c, m, p, c->T, solidShare(m, c->T));
  // At level 2 the simple step was skipped, so the solid share is taken from the cache instead of
  // being derived from T again.
  const int ok = GM_GasMixtureModel_computeState_pTxi(xi, c, m, p, c->T, c->fractionSolid);
  return finish(c, m, GAS_STATE_pTxi, p, T, xi, ok, 3);
}

namespace {

// The set-states of a pair of inputs found by a solve: nothing to do when the
// cache holds a complete state of exactly these inputs.
int setStateOfPair(GasStateKind kind, const char* function, const char* aName, const char* bName,
                   double GasCache::*cachedA, double GasCache::*cachedB, GM_SetXiAB compute, const double* xi,
                   GasCache* c, GM_GasMixtureModel* m, double a, double b) {
  // The member pointers name the cached fields that hold this pair's inputs, so one function
  // serves (p,h), (p,s) and (h,s). It works because each calculation stores its inputs unchanged
  // in those fields.
  if (!acceptInputs(c, m, kind, function, xi, a, b, aName, bName)) return 0;
  if (c->validityLevel == 3 && Gb_inputsAreEqual_abxi(xi, c->xi, c->nc, a, c->*cachedA, b, c->*cachedB)) return 1;
  return finish(c, m, kind, a, b, xi, compute(xi, c, m, a, b), 3);
}

}  // namespace

int GM_GasMixtureModel_setState_phxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double h) {
  return setStateOfPair(GAS_STATE_phxi, "GM_GasMixtureModel_setState_phxi", "p", "h", &GasCache::p,
                        &GasCache::h, GM_GasMixtureModel_computeState_phxi, xi, c, m, p, h);
}

int GM_GasMixtureModel_setState_psxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double s) {
  return setStateOfPair(GAS_STATE_psxi, "GM_GasMixtureModel_setState_psxi", "p", "s", &GasCache::p,
                        &GasCache::s, GM_GasMixtureModel_computeState_psxi, xi, c, m, p, s);
}

int GM_GasMixtureModel_setState_hsxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double h, double s) {
  return setStateOfPair(GAS_STATE_hsxi, "GM_GasMixtureModel_setState_hsxi", "h", "s", &GasCache::h,
                        &GasCache::s, GM_GasMixtureModel_computeState_hsxi, xi, c, m, h, s);
}

int GM_GasMixtureModel_setState_pdxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p, double d) {
  if (!acceptInputs(c, m, GAS_STATE_pdxi, "GM_GasMixtureModel_setState_pdxi", xi, p, d, "p", "d")) return 0;
  const bool same = Gb_inputsAreEqual_abxi(xi, c->xi, c->nc, p, c->p, d, c->d);
  if (same && c->validityLevel > 2) return 1;
  // A changed input makes the old state worthless before the solve starts overwriting it.
  if (!same) c->validityLevel = 0;
  const int ok = GM_GasMixtureModel_computeState_pdxi(xi, c, m, p, d);
  return finish(c, m, GAS_STATE_pdxi, p, d, xi, ok, 3);
}

int GM_GasMixtureModel_setSimpleCondensingProperties_pTxi(const double* xi, GasCache* c, GM_GasMixtureModel* m,
                                                          double p, double T) {
  if (!acceptInputs(c, m, GAS_STATE_SIMPLE_pTxi, "GM_GasMixtureModel_setSimpleCondensingProperties_pTxi", xi, p, T,
                    "p", "T"))
    return 0;
  // The pressure counts here only with a condensing component, in line with the simple step, which
  // stores p only in that case.
  if (!Gb_inputIsEqual(T, c->T) || c->heldAtRangeEnd)
    c->validityLevel = 0;
  else if ((hasCondensing(m) && !Gb_inputIsEqual(p, c->p)) || !Gb_inputsAreEqual_xi(xi, c->xi, c->nc))
    c->validityLevel = std::min(c->validityLevel, 1);
  // Levels 2 and 3 both contain the simple step, so a complete state answers this call without any
  // work and keeps its level.
  if (c->validityLevel > 1) return 1;
  GM_GasMixtureModel_computeMixtureProperties_xi(xi, c, m);
  if (c->validityLevel <= 0) GM_GasMixtureModel_computePureComponentProperties_T(c, m, T);
  const int ok = withLiquid(
      c, m, "GM_GasMixtureModel_setSimpleCondensingProperties_pTxi",
      GM_GasMixtureModel_computeSimpleCondensingProperties_pTxi(xi, c, m, p, c->T, solidShare(m, c->T)));
  return finish(c, m, GAS_STATE_SIMPLE_pTxi, p, T, xi, ok, 2);
}

int GM_GasMixtureModel_setSimpleCondensingProperties_phxi(const double* xi, GasCache* c, GM_GasMixtureModel* m,
                                                          double p, double h) {
  if (!acceptInputs(c, m, GAS_STATE_SIMPLE_phxi, "GM_GasMixtureModel_setSimpleCondensingProperties_phxi", xi, p, h,
                    "p", "h"))
    return 0;
  if (c->validityLevel == 3 && Gb_inputsAreEqual_axi(xi, c->xi, c->nc, h, c->h) &&
      (!hasCondensing(m) || Gb_inputIsEqual(p, c->p))) {
    // A complete state at the same h contains the simple one. The level drops to 2, so a later
    // call for the complete state computes it anew.
    c->validityLevel = 2;
    return 1;
  }
  c->validityLevel = 0;
  const int ok = withLiquid(c, m, kStatePH, GM_GasMixtureModel_computeSimpleCondensingProperties_phxi(xi, c, m, p, h));
  return finish(c, m, GAS_STATE_SIMPLE_phxi, p, h, xi, ok, 2);
}

// ---- helpers of the table ----------------------------------------------------------------

void GM_GasMixtureModel_massFractionDryGas_xi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double* xidg) {
  // Written to the host's array in the order of the components with the condensing one skipped.
  // The work array is separate from c->xi, so the cached state is not disturbed.
  if (!hasCondensing(m) || !xidg) return;
  fullComposition(xi, c, m, c->dryGasWork);
  const int k = m->condensingIndex;
  // With a vapour fraction of 0.02 and dry fractions of 0.75 and 0.23, the first becomes 0.75 /
  // 0.98 = 0.765. Just nc - 2 values are written; the last dry fraction is the rest to 1.
  const double scale = 1.0 / (1.0 - c->dryGasWork[k]);
  int n = 0;
  for (int i = 0; i < m->nc && n < m->nc - 2; ++i)
    if (i != k) xidg[n++] = c->dryGasWork[i] * scale;
}

double GM_GasMixtureModel_liquidDensity_T(GM_GasMixtureModel* m, double T) {
  // -1e30 marks a model without a condensing component. Otherwise the density is passed on as the
  // model gives it, without the validity test the states apply.
  if (!hasCondensing(m)) return -1e30;
  PureGasModel* pc = condensingModel(m);
  return pc->densityLiquid(pc, T);
}
