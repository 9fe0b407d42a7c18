// RefpropModel: one-phase states of the seven input pairs from the library's
// one-phase and flash routines followed by THERM2dll, the composition
// derivatives of (p,h) states, transport properties and surface tension, and
// the molar mass of a composition.
#include <atomic>
#include <cmath>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/core/two_phase_models.h"
#include "vlefluid/external/refprop_internal.h"
#include "vlefluid/external/refprop_model.h"

namespace Korvella {

using namespace Refprop;

namespace {

// Densities below this (mol/L) from the (p,h) routines are no solution.
constexpr double kDensityFloor = 0.00011;
// Mass-fraction step of the forward difference in compositionDerivatives_ph. The shift goes into
// one independent fraction, and the last component, being one minus the sum of the others, gives
// up the same amount.
constexpr double kCompositionStep = 0.0001;

bool jumped(double cached, double value, double relative) {
  return !(std::fabs(cached - value) / std::fabs(value) <= relative);
}

// The guess of the (p,h) and (p,s) members: the previous state when close,
// else a saturated state of the side the input lies on.
void guessFromSide(VLEFluidMixtureCache* c, bool far, double y, double yBubble, double yDew) {
  // A close previous state stays in c->state as the guess, so callers must run this before they
  // write the new inputs there.
  if (!far) return;
  KorvellaFullState& st = c->state;
  // The midpoint between the saturation values decides: with 200 and 400 kJ/kg, an input of 290
  // starts from the bubble point and 310 from the dew point. The factors 1.1 and 0.9 move the
  // density guess off the saturation line, into the liquid or the vapour.
  if (y < (yBubble + yDew) / 2) {
    st.T = c->state_l_bubble.T;
    st.d = 1.1 * c->state_l_bubble.d;
  } else {
    st.T = c->state_v_dew.T;
    st.d = 0.9 * c->state_v_dew.d;
  }
}

}  // namespace

// Common exit of the one-phase members: no half-written property stays readable, and the failure
// mark lets later steps such as compositionDerivatives_ph see that the state is unusable.
void RefpropModel::failOnePhase(VLEFluidMixtureCache* cache) {
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  cache->q = KORVELLA_INVALID;
  VLEFluidMixtureCache_markFailed(cache);
}

// Takes T in K and D in mol/L and fills the state in SI units. The composition st.x and molar mass
// st.M must already belong to the cache's mixture. A take flag that is false leaves that field
// alone, so an input keeps the caller's exact value instead of one that went through the solver's
// tolerance.
void RefpropModel::onePhaseFromTherm2(double T, double D, VLEFluidMixtureCache* cache, bool takeP,
                                      bool takeH, bool takeS) {
  KorvellaFullState& st = cache->state;
  const double M = st.M;
  st.T = T;
  // M is in kg/mol, so 55.5 mol/L at 0.018 kg/mol becomes 1000 * 0.018 * 55.5 = 999 kg/m3.
  st.d = 1000 * M * D;
  double P, e, H, S, Cv, Cp, w, Z, hjt, A, G, K, B, d1, d2, d3, d4, d5, d6, d7, s3, s4;
  routines.THERM2dll(&T, &D, st.x, &P, &e, &H, &S, &Cv, &Cp, &w, &Z, &hjt, &A, &G, &K, &B, &d1,
                     &d2, &d3, &d4, &d5, &d6, &d7, &s3, &s4);
  // The library gives kPa and J/mol; dividing by kg/mol yields J/kg.
  if (takeP) st.p = 1000 * P;
  if (takeH) st.h = H / M;
  if (takeS) st.s = S / M;
  st.cp = Cp / M;
  st.cv = Cv / M;
  st.w = w;
  // The compressibility arrives per kPa, and 1/kPa is 0.001/Pa.
  st.kappa = K / 1000;
  st.beta = B;
  // The cap keeps the specific volume finite when the density is zero or nearly so.
  const double d = st.d, v = d > 1e-12 ? 1 / d : 1e12;
  // With v = 1/d this reduces to d*kappa + beta*(1 - beta*T)/cp, the density derivative by
  // pressure at constant enthalpy. For an ideal gas beta*T is 1, which leaves d*kappa = d/p.
  st.drhodp_hxi = -d * d * (st.beta * st.beta * T * v * v - st.beta * v * v - v * st.kappa * st.cp) / st.cp;
  st.drhodh_pxi = -d * d * st.beta * v / st.cp;
  // Needs both derivatives above. Their combination in the denominator is d*d times the isentropic
  // compressibility, so the quotient is isothermal over isentropic compressibility, which equals
  // cp/cv.
  st.gamma = st.kappa * d * d / (d * st.drhodp_hxi + st.drhodh_pxi);
}

// Common head of the seven compute1PProperties members; it declares fn, ctx, id, st, M and error
// for the body that follows. The set-up check comes first because another model may have computed
// last, and without a usable set-up no library routine may run. The negative-fraction test looks
// at the first component of mixtures, and negativeText must hold three number formats.
#define KORVELLA_REFPROP_ENTER(pair, first, second, negativeText)                             \
  static constexpr const char* fn = "RefpropModel::compute1PProperties_" #pair;               \
  CallbackFunctions* ctx = cache->callbackFunctions;                                          \
  const int id = cache->mediumPointerID;                                                      \
  (void)ctx;                                                                                  \
  (void)id;                                                                                   \
  if (!checkCurrentMedium(cache)) return failOnePhase(cache);                                 \
  if (cache->nc > 1 && xi && xi[0] < 0)                                                       \
    KORVELLA_ERROR(ctx, fn, id, negativeText, first, second, xi[0]);                          \
  KorvellaFullState& st = cache->state;                                                       \
  const double M = st.M;                                                                      \
  (void)M;                                                                                    \
  ErrorBuffer error;                                                                          \
  (void)error

// Density and temperature are the library's own variables, so this pair needs no iteration and no
// guess.
void RefpropModel::compute1PProperties_dTxi(double d, double T, const double* xi,
                                            VLEFluidMixtureCache* cache) {
  KORVELLA_REFPROP_ENTER(dTxi, d, T,
                         "\nMass fraction of at least the first component is negative "
                         "(d=%g,T=%g,xi[1st]=%g)!\n");
  st.d = d;
  st.T = T;
  // The quality is taken from the inputs and the saturation data before the other properties
  // exist; the remaining pairs but (p,h) wait until their state is complete.
  cache->q = qualitySinglePhase_dTxi(cache);
  onePhaseFromTherm2(T, 0.001 * d / M, cache, true, true, true);
}

// The flash supplies the density, and THERM2dll then recomputes all properties at (T, D), entropy
// included, so the stored s is that of the solution found and may differ from the input by the
// solver's tolerance.
void RefpropModel::compute1PProperties_Tsxi(double T, double s, const double* xi,
                                            VLEFluidMixtureCache* cache) {
  KORVELLA_REFPROP_ENTER(Tsxi, T, s,
                         "\nMass fraction of at least the first component is negative "
                         "(T=%g,s=%g,xi[1st]=%g)!\n");
  st.T = T;
  st.s = s;
  // At a given temperature and entropy more than one density can fit; kr tells the library which
  // root to return, chosen here by the side of the bubble entropy.
  int kr = s > cache->state_l_bubble.s ? 2 : 1;
  // The routines take every argument by address, so the inputs are copied into locals in the
  // library's units: S in J/mol, P in kPa, D in mol/L.
  double Tin = T, S = s * M, P = st.p / 1000, D = st.d / (1000 * M), Dl = 0, Dv = 0, q = 0, e = 0,
         h = 0, cv = 0, cp = 0, w = 0;
  routines.TSFLSHdll(&Tin, &S, st.x, &kr, &P, &D, &Dl, &Dv, cache->state_liq.x, cache->state_vap.x,
                     &q, &e, &h, &cv, &cp, &w, &error.ierr, error.herr, kErrorLength);
  if (error.failed()) {
    KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message (T=%g, s=%g):\n%s\n", T, s, error.text());
    return failOnePhase(cache);
  }
  onePhaseFromTherm2(T, D, cache, true, true, true);
  // The quality q delivered by the flash is dropped; the cache gets the one-phase quality from the
  // common code, which puts the state relative to the saturation points.
  cache->q = qualitySinglePhase_Tsxi(cache);
}

// Works like the (T,s) member, but asks for the same root, kr = 1, whatever the enthalpy.
void RefpropModel::compute1PProperties_Thxi(double T, double h, const double* xi,
                                            VLEFluidMixtureCache* cache) {
  KORVELLA_REFPROP_ENTER(Thxi, T, h,
                         "\nMass fraction of at least the first component is negative "
                         "(T=%g,h=%g,xi[1st]=%g)!\n");
  st.T = T;
  st.h = h;
  int kr = 1;
  double Tin = T, H = h * M, P = st.p / 1000, D = st.d / (1000 * M), Dl = 0, Dv = 0, q = 0, e = 0,
         s = 0, cv = 0, cp = 0, w = 0;
  routines.THFLSHdll(&Tin, &H, st.x, &kr, &P, &D, &Dl, &Dv, cache->state_liq.x, cache->state_vap.x,
                     &q, &e, &s, &cv, &cp, &w, &error.ierr, error.herr, kErrorLength);
  if (error.failed()) {
    KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message (T=%g, h=%g):\n%s\n", T, h, error.text());
    return failOnePhase(cache);
  }
  onePhaseFromTherm2(T, D, cache, true, true, true);
  cache->q = qualitySinglePhase_Thxi(cache);
}

// Solves for the temperature at given pressure and density, first from a guess and then without
// one.
void RefpropModel::compute1PProperties_pdxi(double p, double d, const double* xi,
                                            VLEFluidMixtureCache* cache) {
  KORVELLA_REFPROP_ENTER(pdxi, p, d,
                         "\nMass fraction of at least the first component is negative "
                         "(p=%g,d=%g,xi[1st]=%g)!\n");
  // The previous temperature is the guess while pressure moved by at most 3 % and density by at
  // most 1 %; otherwise a saturation temperature is taken. The test must precede the assignments
  // to st.p and st.d below, which would make every input look close. The 1e-5 floor avoids a
  // division by zero density.
  double T = st.T;
  if (jumped(st.p, p, 0.03) || !(std::fabs(st.d - d) / std::fmax(1e-5, d) <= 0.01))
    T = d <= cache->state_l_bubble.d ? cache->state_v_dew.T : cache->state_l_bubble.T;
  st.p = p;
  st.d = d;
  double P = p / 1000, D = 0.001 * d / M;
  routines.PDFL1dll(&P, &D, st.x, &T, &error.ierr, error.herr, kErrorLength);
  if (error.failed()) {
    error.clear();
    // A negative temperature stands for no guess; the error buffer is cleared first so that the
    // second result is judged on its own.
    T = -1;
    routines.PDFL1dll(&P, &D, st.x, &T, &error.ierr, error.herr, kErrorLength);
  }
  if (error.failed()) {
    KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message (p=%g, d=%g):\n%s\n", p, d, error.text());
    return failOnePhase(cache);
  }
  onePhaseFromTherm2(T, D, cache, false, true, true);
  st.p = p;
  // By now THERM2dll has supplied the enthalpy, so the quality can be found from (p,h); calling
  // this earlier would use the enthalpy of the previous state.
  cache->q = qualitySinglePhase_phxi(cache);
}

void RefpropModel::compute1PProperties_pTxi(double p, double T, const double* xi,
                                            VLEFluidMixtureCache* cache) {
  KORVELLA_REFPROP_ENTER(pTxi, p, T,
                         "\nMass fraction of at least the first component is negative "
                         "(p=%g,T=%g,xi[1st]=%g)!\n");
  // Saved as the possible starting density, since onePhaseFromTherm2 overwrites st.d.
  const double dCached = st.d;
  st.T = T;
  st.p = p;
  int kph, guess;
  // Up to the bubble temperature the liquid root is sought, above it the vapour root. The cached
  // density serves as a guess if it lies on the same side: with a bubble density of 900 kg/m3, a
  // cached 950 is used for a liquid and a cached 20 is not.
  if (T <= cache->state_l_bubble.T) {
    kph = 1;
    guess = dCached >= cache->state_l_bubble.d ? 1 : 0;
  } else {
    kph = 2;
    guess = (dCached >= 0 && dCached <= cache->state_v_dew.d) ? 1 : 0;
  }
  double Tin = T, P = p / 1000, D = 0.001 * dCached / M;
  routines.TPRHOdll(&Tin, &P, st.x, &kph, &guess, &D, &error.ierr, error.herr, kErrorLength);
  if (error.failed()) {
    error.clear();
    D = -1;
    routines.TPRHOdll(&Tin, &P, st.x, &kph, &guess, &D, &error.ierr, error.herr, kErrorLength);
  }
  if (error.failed()) {
    KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message (p=%g, T=%g):\n%s\n", p, T, error.text());
    return failOnePhase(cache);
  }
  onePhaseFromTherm2(T, D, cache, false, true, true);
  st.p = p;
  st.T = T;
  cache->q = qualitySinglePhase_phxi(cache);
}

// Tries the one-phase routine with a phase and a guess first and falls back on the general flash,
// which needs neither.
void RefpropModel::compute1PProperties_psxi(double p, double s, const double* xi,
                                            VLEFluidMixtureCache* cache) {
  KORVELLA_REFPROP_ENTER(psxi, p, s,
                         "\nMass fraction of at least the first component is negative "
                         "(p=%g,s=%g,xi[1st]=%g)!\n");
  // Near means within 5 % in pressure and 100 J/(kg K) in entropy. This reads the old st.p and
  // st.s and so has to stand before they are replaced.
  guessFromSide(cache, jumped(st.p, p, 0.05) || !(std::fabs(st.s - s) <= 100), s,
                cache->state_l_bubble.s, cache->state_v_dew.s);
  st.p = p;
  st.s = s;
  double T = st.T, d = st.d;
  int kph;
  // The phase asked for follows the entropy. Where the guessed density lies on the wrong side of
  // that phase's saturation density, the guessed temperature is replaced by the saturation
  // temperature.
  if (s <= cache->state_l_bubble.s) {
    kph = 1;
    if (d < cache->state_l_bubble.d) T = cache->state_l_bubble.T;
  } else {
    kph = 2;
    if (d > cache->state_v_dew.d || d < 0) T = cache->state_v_dew.T;
  }
  double P = p / 1000, S = s * M, D = 0.001 * d / M;
  routines.PSFL1dll(&P, &S, st.x, &kph, &T, &D, &error.ierr, error.herr, kErrorLength);
  if (error.failed()) {
    error.clear();
    double Dl = 0, Dv = 0, q = 0, e = 0, h = 0, cv = 0, cp = 0, w = 0;
    // Local arrays receive the phase compositions of the flash, so those held in the cache stay as
    // the saturation step left them.
    double xl[kMaxComponents] = {0}, xv[kMaxComponents] = {0};
    routines.PSFLSHdll(&P, &S, st.x, &T, &D, &Dl, &Dv, xl, xv, &q, &e, &h, &cv, &cp, &w,
                       &error.ierr, error.herr, kErrorLength);
  }
  if (error.failed()) {
    KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message (p=%g, s=%g):\n%s\n", p, s, error.text());
    return failOnePhase(cache);
  }
  onePhaseFromTherm2(T, D, cache, false, true, false);
  st.p = p;
  cache->q = qualitySinglePhase_phxi(cache);
}

// T and D are both guess and result. Each attempt clears the error of the one before, so on
// failure error describes the last attempt. P is in kPa, H in J/mol, dGuess in kg/m3 and the
// resulting D in mol/L.
bool RefpropModel::flash_ph(double P, double H, double* x, int kph, double Tguess, double dGuess,
                            double M, bool withFloor, double dGapLow, double dGapHigh, double* T,
                            double* D, ErrorBuffer& error) {
  // A reported success with a vanishing density is treated as a failure, which sends the search on
  // to the next attempt. For 0.018 kg/mol the floor corresponds to about 0.002 kg/m3.
  auto failed = [&]() {
    if (error.failed()) return true;
    if (withFloor && *D < kDensityFloor) {
      error.ierr = -1;
      return true;
    }
    return false;
  };
  // The pointer is empty when the loaded library does not export this routine.
  if (routines.PHFL1Nuvdll) {
    *T = Tguess;
    *D = 0.001 * dGuess / M;
    // A density strictly between the saturated vapour and liquid values belongs to no one-phase
    // state: with 5 and 950 kg/m3, a guess of 400 is replaced by -1, meaning no guess.
    if (withFloor && dGuess > dGapLow && dGuess < dGapHigh) *D = -1;
    routines.PHFL1Nuvdll(&P, &H, x, &kph, T, D, &error.ierr, error.herr, kErrorLength);
    if (!failed()) return true;
    error.clear();
  }
  // The attempt above may have changed T and D, so the guess is restored. Without withFloor
  // nothing is restored: PHFL1dll starts from whatever T and D hold, which is why such a caller
  // must fill both before the call.
  if (withFloor) {
    *T = Tguess;
    *D = 0.001 * dGuess / M;
  }
  routines.PHFL1dll(&P, &H, x, &kph, T, D, &error.ierr, error.herr, kErrorLength);
  if (!failed()) return true;
  error.clear();
  *T = *D = -1;
  routines.PHFL1dll(&P, &H, x, &kph, T, D, &error.ierr, error.herr, kErrorLength);
  if (!failed()) return true;
  // The general flash is kept for the main state; a shifted state of the difference quotient gives
  // up here.
  if (!withFloor) return false;
  error.clear();
  *T = *D = -1;
  double Dl = 0, Dv = 0, q = 0, e = 0, s = 0, cv = 0, cp = 0, w = 0;
  double xl[kMaxComponents] = {0}, xv[kMaxComponents] = {0};
  routines.PHFLSHdll(&P, &H, x, T, D, &Dl, &Dv, xl, xv, &q, &e, &s, &cv, &cp, &w, &error.ierr,
                     error.herr, kErrorLength);
  return !error.failed();
}

void RefpropModel::compute1PProperties_phxi(double p, double h, const double* xi,
                                            VLEFluidMixtureCache* cache) {
  KORVELLA_REFPROP_ENTER(phxi, p, h,
                         "\nMass fraction of at least the first component is negative "
                         "(p=%g,h=%g,xi[1st]=%g)!\n");
  // Near means within 3 % in pressure and 50 kJ/kg in enthalpy, judged against the old state
  // before it is overwritten.
  guessFromSide(cache, jumped(st.p, p, 0.03) || !(std::fabs(st.h - h) <= 50000), h,
                cache->state_l_bubble.h, cache->state_v_dew.h);
  st.p = p;
  st.h = h;
  cache->q = qualitySinglePhase_phxi(cache);
  const int kph = h > cache->state_l_bubble.h ? 2 : 1;
  double T = st.T, D = 0;
  if (!flash_ph(p / 1000, h * M, st.x, kph, st.T, st.d, M, true, cache->state_vap.d,
                cache->state_liq.d, &T, &D, error)) {
    KORVELLA_ERROR(ctx, fn, id,
                   "Could not calculate dT from ph (p=%g,h=%g) - Refprop Error Message:\n%s\n", p,
                   h, error.text());
    return failOnePhase(cache);
  }
  // Entropy is the one quantity of the three taken from THERM2dll; p and h keep the input values
  // exactly.
  onePhaseFromTherm2(T, D, cache, false, false, true);
  st.p = p;
  st.h = h;
  // Has to come last, because the quotients subtract the st.d just computed.
  if (cache->nc > 1) compositionDerivatives_ph(p, h, cache);
}

// For each independent mass fraction, solves the same (p,h) at a slightly shifted composition in a
// sub-cache of its own and forms a forward difference of the densities. The sub-caches keep their
// states between calls, so their previous solutions serve as guesses.
void RefpropModel::compositionDerivatives_ph(double p, double h, VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  // When the derivatives are not requested they are marked invalid, so that values of an earlier
  // state cannot be taken for current ones.
  if (!cache->computeDrhodxi) {
    for (int i = 0; i < cache->nc - 1; ++i) st.drhodxi_ph[i] = KORVELLA_INVALID;
    return;
  }
  const int id = cache->mediumPointerID;
  for (int i = 0; i < cache->nc - 1 && i < cache->nSubCaches; ++i) {
    VLEFluidMixtureCache* sub = cache->subCaches[i];
    double shifted[kMaxComponents];
    for (int k = 0; k < cache->nc - 1; ++k) shifted[k] = st.xi[k];
    shifted[i] += kCompositionStep;
    // The shifted mixture has its own critical and saturation points; they must be in place before
    // the phase and the guess below are chosen from them.
    setCricondenbar_xi(shifted, sub);
    setSaturationProperties_pxi(p, shifted, sub);
    ErrorBuffer error;
    bool ok = sub->failedStep == KORVELLA_FAILED_NONE && !sub->computeFailed;
    KorvellaFullState& ss = sub->state;
    double T = ss.T, D = 0;
    if (ok) {
      sub->q = qualitySinglePhase_phxi(sub);
      guessFromSide(sub, jumped(ss.p, p, 0.03) || !(std::fabs(ss.h - h) <= 50000), h,
                    sub->state_l_bubble.h, sub->state_v_dew.h);
      const int kph = h > sub->state_l_bubble.h ? 2 : 1;
      T = ss.T;
      // flash_ph runs without the floor here and does not restore the guess itself, so T and D are
      // preset for the case that PHFL1Nuvdll is absent.
      D = 0.001 * ss.d / ss.M;
      ok = flash_ph(p / 1000, h * ss.M, ss.x, kph, ss.T, ss.d, ss.M, false, 0, 0, &T, &D, error);
    }
    if (!ok) {
      KORVELLA_ERROR(cache->callbackFunctions, "RefpropModel::compute1PProperties_phxi", id,
                     "Could not calculate difference quotient drhodxi (p=%g,h=%g) - Refprop Error "
                     "Message:\n%s\n",
                     p, h, error.text());
      // One failed shift invalidates the whole main state, although its own (p,h) solution had
      // succeeded.
      failOnePhase(cache);
      return;
    }
    ss.T = T;
    ss.p = p;
    ss.h = h;
    // Uses the molar mass of the shifted mixture, which differs from st.M; the main state's value
    // would add a false change of density.
    ss.d = 1000 * ss.M * D;
    // Densities of 1000.00 and 1000.05 kg/m3 give 0.05/0.0001 = 500 kg/m3 per unit of mass
    // fraction.
    st.drhodxi_ph[i] = (ss.d - st.d) / kCompositionStep;
  }
}

// Works on the state computed last: viscosity and conductivity first, then surface tension, and
// finally the Prandtl number, which needs both transport values and cp.
void RefpropModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  static constexpr const char* fn = "RefpropModel::computeTransportProperties";
  CallbackFunctions* ctx = cache->callbackFunctions;
  const int id = cache->mediumPointerID;
  KorvellaFullState& st = cache->state;
  if (!checkCurrentMedium(cache)) return VLEFluidMixtureCache_markFailed(cache);
  if (!cache->computeTransportProperties || !transportPropertiesAvailable ||
      st.T == KORVELLA_INVALID || st.d == KORVELLA_INVALID) {
    st.eta = st.lambda = cache->nu = cache->Pr = cache->sigma = KORVELLA_INVALID;
    return;
  }
  const double M = st.M;
  // A pure fluid is evaluated no lower than just above its triple point; for a mixture the floor
  // of 0 has no effect.
  const double Tfloor = nc == 1 ? TTriple[0] + 0.001 : 0;
  // Inside the two-phase region the values are blended from the liquid and vapour states, whose
  // transport properties must therefore be present already.
  if (cache->twoPhase && cache->interpolateTransportProperties) {
    Korvella_CVLEFluidModel_computeTwoPhaseViscosity(twoPhaseViscosityModel, cache);
    st.lambda = Gb_linearInterpolation(cache->q, cache->state_liq.lambda, cache->state_vap.lambda);
  } else {
    // The highest of the lower limits wins: with a viscosity limit of 250 K, a state at 240 K is
    // evaluated at 250.001 K.
    double T = std::fmax(std::fmax(st.T, viscosityTmin + 0.001),
                         std::fmax(thermalConductivityTmin + 0.001, Tfloor));
    double D = std::fmin(0.001 * st.d / M, thermalConductivityDmax - 0.001), eta = 0, lambda = 0;
    // The models are evaluated at their limits outside them; said once per
    // object and excursion.
    int& clamped = reinterpret_cast<RefpropCache*>(cache)->transportClamped;
    // Exact comparison is sound, since fmax and fmin return one of their arguments unchanged and
    // the density expression is the same as above.
    const bool outside = T != st.T || D != 0.001 * st.d / M;
    if (outside && !clamped)
      KORVELLA_WARNING(ctx, fn, id,
                       "Transport properties at T=%g K, d=%g kg/m3 are those at the limits of the "
                       "transport models (T=%g K, d=%g kg/m3).\n",
                       st.T, st.d, T, 1000 * D * M);
    // Cleared once a state lies within the limits again, so the next excursion gives a new
    // warning.
    clamped = outside ? 1 : 0;
    ErrorBuffer error;
    routines.TRNPRPdll(&T, &D, st.x, &eta, &lambda, &error.ierr, error.herr, kErrorLength);
    if (error.failed()) {
      KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message (p=%g, h=%g):\n%s\n", st.p, st.h,
                     error.text());
      st.eta = st.lambda = cache->nu = KORVELLA_INVALID;
    } else {
      // The library gives the viscosity in micropascal seconds.
      st.eta = eta / 1e6;
      st.lambda = lambda;
      cache->nu = st.eta / st.d;
    }
  }

  if (!cache->computeSurfaceTension || !surfaceTensionAvailable) {
    cache->sigma = KORVELLA_INVALID;
  } else if (st.T >= cache->state_cct.T) {
    // At and above the highest saturation temperature there is no interface left, hence zero and
    // not invalid.
    cache->sigma = 0;
  } else if (useSaturationTable) {
    cache->sigma = KORVELLA_INVALID;
    // Static, thus shared by all models of the process: the message appears once, not for every
    // medium.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
      KORVELLA_ERROR(ctx, fn, id, "Surface tension is not available with HYBRIDMODE for %s.\n",
                     mediumInformation->completeMediumName);
  } else {
    double Dl, Dv;
    if (cache->twoPhase) {
      Dl = 0.001 * cache->state_liq.d / cache->state_liq.M;
      Dv = 0.001 * cache->state_vap.d / cache->state_vap.M;
      // For a single component both phases have the molar mass of the state itself.
      if (nc == 1 || cache->nc == 1) {
        Dl = 0.001 * cache->state_liq.d / M;
        Dv = 0.001 * cache->state_vap.d / M;
      }
    } else if (cache->q < 0.5) {
      // A one-phase state gets the surface tension of the nearer saturation point: bubble liquid
      // with its first vapour, or dew vapour with its first liquid. In a mixture that second phase
      // has a composition and molar mass of its own.
      Dl = 0.001 * cache->state_l_bubble.d / M;
      Dv = 0.001 * cache->d_vbubble / (nc > 1 ? cache->M_vbubble : M);
    } else {
      Dl = 0.001 * cache->d_ldew / (nc > 1 ? cache->M_ldew : M);
      Dv = 0.001 * cache->state_v_dew.d / M;
    }
    double T = std::fmax(std::fmax(st.T, surfaceTensionTmin + 0.001), Tfloor), sigma = 0;
    ErrorBuffer error;
    routines.SURTENdll(&T, &Dl, &Dv, cache->state_liq.x, cache->state_vap.x, &sigma, &error.ierr,
                       error.herr, kErrorLength);
    if (error.failed()) {
      KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message(p=%g, h=%g):\n%s\n", st.p, st.h,
                     error.text());
      sigma = KORVELLA_INVALID;
    }
    cache->sigma = sigma;
  }

  if (st.lambda != KORVELLA_INVALID && (st.lambda < 1e-20 || st.lambda > 1e10))
    KORVELLA_ERROR(ctx, fn, id, "RefpropModel::computeTransportProperties: lambda=%g, nu=%g, p=%g, h=%g\n",
                   st.lambda, cache->nu, st.p, st.h);
  // Negated so that NaN is discarded too. The limit is wider than that of the message above: a
  // conductivity of 1e15 is reported but kept.
  if (!(st.lambda > 0 && st.lambda <= 1e20)) st.lambda = KORVELLA_INVALID;
  if (!(st.cp > 0 && st.cp <= 1e20)) st.cp = KORVELLA_INVALID;
  const bool prandtl = st.cp > 0 && st.lambda > 0 && st.eta > 0;
  // For example 0.001 Pa s * 4180 J/(kg K) / 0.6 W/(m K) gives about 7.
  cache->Pr = prandtl ? st.eta * st.cp / st.lambda : KORVELLA_INVALID;
  if (!(st.eta > 0)) cache->nu = KORVELLA_INVALID;
}

// Returns kg/mol, the library giving g/mol. A single component takes its molar mass from the
// cached composition, and xi is not read.
double RefpropModel::M_xi(const double* xi, VLEFluidMixtureCache* cache) {
  if (!checkCurrentMedium(cache)) return KORVELLA_INVALID;
  double W = 0;
  if (cache->nc <= 1) {
    routines.WMOLdll(cache->state.x, &W);
    return W / 1000;
  }
  double full[kMaxComponents] = {0}, x[kMaxComponents] = {0}, sum = 0;
  // Stores each fraction and adds it up in one go; fractions 0.3 and 0.5 leave 0.2 for the last
  // component.
  for (int i = 0; i < nc - 1; ++i) sum += full[i] = xi[i];
  full[nc - 1] = 1 - sum;
  routines.XMOLEdll(full, x, &W);
  return W / 1000;
}

// Melting and sublimation routines share one signature, so one body serves both; T is in K and the
// result in Pa.
double RefpropModel::lineRoutinePressure(bool melting, double T, const double* xi,
                                         VLEFluidMixtureCache* cache) {
  const char* fn = melting ? "RefpropModel::meltingPressure_Txi" : "RefpropModel::sublimationPressure_Txi";
  // Brings the cache to the composition xi first, as the routine below reads cache->state.x and
  // not xi.
  setCricondentherm_xi(xi, cache);
  if (!checkCurrentMedium(cache)) return KORVELLA_INVALID;
  MELTT_t routine = melting ? routines.MELTTdll : routines.SUBLTdll;
  // The entry stays empty when the library does not export the routine, so it is tested before the
  // call.
  if (!routine) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "The Refprop library gives no %s line.\n", melting ? "melting" : "sublimation");
    return KORVELLA_INVALID;
  }
  double Tin = T, p = 0;
  ErrorBuffer error;
  routine(&Tin, cache->state.x, &p, &error.ierr, error.herr, kErrorLength);
  if (error.failed()) {
    KORVELLA_ERROR(cache->callbackFunctions, fn, cache->mediumPointerID,
                   "Refprop Error Message:\n%s\n", error.text());
    return KORVELLA_INVALID;
  }
  return 1000 * p;
}

#undef KORVELLA_REFPROP_ENTER

}  // namespace Korvella
