// RefpropModel: the liquid and vapour states of a VLE state for each input
// pair: copies of the saturation states for pure fluids, the cricondenbar or
// cricondentherm state beyond the two-phase region, the saturated phase with
// its incipient partner outside it, and a flash of the library inside it.
#include <cmath>
#include <cstring>

#include "foundation/message.h"
#include "vlefluid/external/refprop_internal.h"
#include "vlefluid/external/refprop_model.h"

namespace Korvella {

using namespace Refprop;

namespace {

// What a flash gives back: phase densities (mol/L) and the molar quality;
// the phase compositions are written into state_liq.x and state_vap.x, the
// temperature into the main state.
struct FlashOutcome {
  double Dl = 0;
  double Dv = 0;
  double qMolar = 0;
  // Pressure of both phases (Pa); < 0: each phase's own from THERM2dll.
  double phasePressure = -1;
};

// Outputs of a flash the VLE step does not use.
struct FlashScratch {
  double e = 0, h = 0, s = 0, cv = 0, cp = 0, w = 0;
};

// vleStep uses these values as indices into kPairs, so this order and the order of the table rows
// must stay the same. The letters give the two inputs in the order they are passed as a and b.
enum VLEPair { VLE_dT, VLE_ph, VLE_ps, VLE_pT, VLE_Th, VLE_Ts, VLE_pd, VLE_pq, VLE_Tq };

struct PairText {
  const char* function;
  // Null skips the sign check on xi[0]; otherwise the text is formatted with a, b and xi[0] and
  // needs three %g.
  const char* negative;
  const char* failure;
  bool pressureBased;
};

constexpr PairText kPairs[] = {
    {"RefpropModel::computeVLEProperties_dTxi", nullptr, "Refprop Error Message (d=%g, T=%g):\n%s\n", false},
    {"RefpropModel::computeVLEProperties_phxi",
     "\nMass fraction of at least the first component is negative (p=%g,h=%g,xi[1st]=%g)!\n",
     "Refprop Error Message (p=%g, h=%g):\n%s\n", true},
    {"RefpropModel::computeVLEProperties_psxi",
     "\nMass fraction of at least the first component is negative (p=%g,s=%g,xi[1st]=%g)!\n",
     "Refprop Error Message (p=%g, s=%g):\n%s\n", true},
    {"RefpropModel::computeVLEProperties_pTxi",
     "\nMass fraction of at least the first component is negative (p=%g,T=%g,xi[1st]=%g)!\n",
     "Refprop Error Message (p=%g, T=%g):\n%s\n", true},
    {"RefpropModel::computeVLEProperties_Thxi",
     "\nMass fraction of at least the first component is negative (T=%g,h=%g,xi[1st]=%g)!\n",
     "Refprop Error Message (T=%g, h=%g):\n%s\n", false},
    {"RefpropModel::computeVLEProperties_Tsxi",
     "\nMass fraction of at least the first component is negative (T=%g,s=%g,xi[1st]=%g)!\n",
     "Refprop Error Message (T=%g, s=%g):\n%s\n", false},
    {"RefpropModel::computeVLEProperties_pdxi",
     "\nMass fraction of at least the first component is negative (p=%g,d=%g,xi[1st]=%g)!\n",
     "Refprop Error Message (p=%g, d=%g):\n%s\n", true},
    {"RefpropModel::computeVLEProperties_pqxi", nullptr, "Refprop Error Message (p=%g, q=%g):\n%s\n", true},
    {"RefpropModel::computeVLEProperties_Tqxi", nullptr, "Refprop Error Message (T=%g, q=%g):\n%s\n", false},
};

void copyComposition(double* target, const double* source, int n) {
  for (int i = 0; i < n; ++i) target[i] = source[i];
}

}  // namespace

// Changes variables from (p, T) to (p, h), with (dh/dT)_p = cp and (dh/dp)_T = (1 - T * beta) / d.
// The fields d, T, cp, beta and kappa must already be set. Where T * beta is 1, as in an ideal
// gas, drhodp_hxi is just d * kappa.
void RefpropModel::phaseDensityDerivatives(KorvellaFullState& phase) {
  phase.drhodp_hxi = phase.d * phase.kappa - phase.beta * (phase.T * phase.beta - 1) / phase.cp;
  phase.drhodh_pxi = -phase.d * phase.beta / phase.cp;
}

// Evaluates one phase at a known temperature and density, with D in mol/L and M in kg/mol, so that
// dividing by M gives values per kg. T, d and M are not stored in the phase; the caller sets them,
// and also p when withPressure is false.
void RefpropModel::phaseFromTherm2(KorvellaFullState& phase, double T, double D, double* x,
                                   double M, bool withPressure) {
  double p, e, h, s, cv, cp, w, Z, hjt, A, G, K, B, d1, d2, d3, d4, d5, d6, d7, s3, s4;
  routines.THERM2dll(&T, &D, x, &p, &e, &h, &s, &cv, &cp, &w, &Z, &hjt, &A, &G, &K, &B, &d1, &d2,
                     &d3, &d4, &d5, &d6, &d7, &s3, &s4);
  phase.h = h / M;
  phase.s = s / M;
  phase.cv = cv / M;
  phase.cp = cp / M;
  // The library works in kPa, so a compressibility per kPa is divided by 1000 to be per Pa.
  phase.kappa = K / 1000;
  phase.beta = B;
  if (withPressure) phase.p = 1000 * p;
}

// Common frame of the computeVLEProperties methods. The cases are tried in order: pure or
// interpolated fluid, input at or beyond the limit state, single-phase point, and last the flash
// passed in. That flash must leave the temperature in cache->state.T and the mole fractions of
// both phases in their x, because the code after it reads them.
template <class Flash>
void RefpropModel::vleStep(int pair, double a, double b, const double* xi,
                           VLEFluidMixtureCache* cache, Flash flash) {
  const PairText& text = kPairs[pair];
  CallbackFunctions* ctx = cache->callbackFunctions;
  const int id = cache->mediumPointerID;
  if (!checkCurrentMedium(cache)) {
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (text.negative && cache->nc > 1 && xi && xi[0] < 0)
    KORVELLA_ERROR(ctx, text.function, id, text.negative, a, b, xi[0]);
  KorvellaFullState& st = cache->state;
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  const KorvellaFullState& bubble = cache->state_l_bubble;
  const KorvellaFullState& dew = cache->state_v_dew;
  // With always false the derivatives are filled only if cache->twoPhase is set; the branch that
  // copies the saturation states passes true. useOldTwoPhaseGamma switches them off in both cases.
  auto derivatives = [&](bool always) {
    if (useOldTwoPhaseGamma || !(always || cache->twoPhase)) return;
    phaseDensityDerivatives(liq);
    phaseDensityDerivatives(vap);
  };

  if ((cache->nc == 1 && modelReady) || nc == 1 || interpolateTwoPhaseProperties) {
    KorvellaFullState_copyPhaseValues(&liq, &bubble);
    KorvellaFullState_copyPhaseValues(&vap, &dew);
    derivatives(true);
    return;
  }

  // The given saturation variable, already limited by the set step.
  const double k = (pair == VLE_dT) ? b : a;
  const KorvellaFullState& limit = text.pressureBased ? cache->state_ccb : cache->state_cct;
  const int n = nc;
  // Both phases become identical here. The given variable keeps its value and the other comes from
  // the limit: for p = 9e6 Pa and limit.p = 8e6 Pa, both get p = 9e6 Pa and T = limit.T.
  if (text.pressureBased ? k >= limit.p : k >= limit.T) {
    for (KorvellaFullState* phase : {&liq, &vap}) {
      copyComposition(phase->x, st.x, n);
      copyComposition(phase->xi, st.xi, n);
      phase->M = st.M;
      phase->d = limit.d;
      phase->h = limit.h;
      phase->s = limit.s;
      phase->cp = limit.cp;
      phase->cv = limit.cv;
      phase->beta = limit.beta;
      phase->kappa = limit.kappa;
      phase->p = text.pressureBased ? k : limit.p;
      phase->T = text.pressureBased ? limit.T : k;
    }
    derivatives(false);
    return;
  }

  if (!cache->twoPhase) {
    // Comparing with the bubble state alone is enough, because twoPhase has already ruled out the
    // states between bubble and dew. Density is compared the other way round, since vapour is less
    // dense. A value equal to the bubble one counts as dew side for ph, ps, pd and dT, but as
    // bubble side for pT, Th and Ts.
    bool dewSide = false;
    switch (pair) {
      case VLE_pq:
      case VLE_Tq: dewSide = b > 0; break;
      case VLE_pT: dewSide = b > bubble.T; break;
      case VLE_pd: dewSide = b <= bubble.d; break;
      case VLE_dT: dewSide = a <= bubble.d; break;
      case VLE_Th: dewSide = b > bubble.h; break;
      case VLE_Ts: dewSide = b > bubble.s; break;
      case VLE_ph: dewSide = b >= bubble.h; break;
      case VLE_ps: dewSide = b >= bubble.s; break;
    }
    KorvellaFullState& saturated = dewSide ? vap : liq;
    KorvellaFullState& incipient = dewSide ? liq : vap;
    const KorvellaFullState& point = dewSide ? dew : bubble;
    KorvellaFullState_copyPhaseValues(&saturated, &point);
    copyComposition(saturated.x, st.x, n);
    copyComposition(saturated.xi, st.xi, n);
    double* x = dewSide ? cache->x_ldew : cache->x_vbubble;
    const double* xiIncipient = dewSide ? cache->xi_ldew : cache->xi_vbubble;
    const double M = dewSide ? cache->M_ldew : cache->M_vbubble;
    const double d = dewSide ? cache->d_ldew : cache->d_vbubble;
    copyComposition(incipient.x, x, n);
    copyComposition(incipient.xi, xiIncipient, n);
    incipient.d = d;
    // Converts kg/m3 to mol/L: d = 900 and M = 0.018 give 0.001 * 900 / 0.018 = 50. The loop below
    // supplies p and T, which must be in place before the derivatives are taken.
    phaseFromTherm2(incipient, point.T, 0.001 * d / M, x, M, false);
    for (KorvellaFullState* phase : {&liq, &vap}) {
      phase->p = point.p;
      phase->T = point.T;
    }
    derivatives(false);
    return;
  }

  ErrorBuffer error;
  FlashOutcome outcome;
  const bool flashed = flash(outcome, error);
  // Both a failed flash and a failed quality conversion end here. error.text() has to be read
  // before clear().
  auto fail = [&]() {
    KORVELLA_ERROR(ctx, text.function, id, text.failure, a, b, error.text());
    error.clear();
    cache->q = KORVELLA_INVALID;
    VLEFluidMixtureCache_invalidateCache_mixtureVLEProperties(cache);
    VLEFluidMixtureCache_markFailed(cache);
  };
  if (!flashed) return fail();
  double Wl = 0, Wv = 0, qMass = 0;
  // Turns the molar quality and the mole fractions in liq.x and vap.x into the mass quality, the
  // mass fractions in xi and the phase molar masses Wl and Wv in g/mol.
  routines.QMASSdll(&outcome.qMolar, liq.x, vap.x, &qMass, liq.xi, vap.xi, &Wl, &Wv, &error.ierr,
                    error.herr, kErrorLength);
  if (error.failed()) return fail();
  cache->q = qMass;
  for (auto [phase, D, W] : {std::tuple<KorvellaFullState*, double, double>{&liq, outcome.Dl, Wl},
                             {&vap, outcome.Dv, Wv}}) {
    phase->M = W / 1000;
    phase->d = D * W;
    phase->T = st.T;
    // A negative phasePressure asks for the pressure that the equation of state gives at T and D
    // of this phase; otherwise the line below assigns the flash pressure.
    phaseFromTherm2(*phase, st.T, D, phase->x, phase->M, outcome.phasePressure < 0);
    if (outcome.phasePressure >= 0) phase->p = outcome.phasePressure;
  }
  derivatives(false);
}


void RefpropModel::computeVLEProperties_pqxi(double p, double q, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  vleStep(VLE_pq, p, q, xi, cache, [&](FlashOutcome& o, ErrorBuffer& err) {
    o.phasePressure = p;
    return qualityFlash(true, p, q, cache, o.Dl, o.Dv, o.qMolar, err);
  });
}

void RefpropModel::computeVLEProperties_Tqxi(double T, double q, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  vleStep(VLE_Tq, T, q, xi, cache, [&](FlashOutcome& o, ErrorBuffer& err) {
    st.T = T;
    if (!qualityFlash(false, T, q, cache, o.Dl, o.Dv, o.qMolar, err)) return false;
    // st.p is an output of qualityFlash, so it can be copied only after the call has succeeded.
    o.phasePressure = st.p;
    return true;
  });
}

// The library flash takes a molar quality while the caller gives a mass quality, and converting it
// needs phase compositions that only the flash delivers. So the flash starts with the mass value,
// converts it with the phase molar masses just found and repeats until the molar quality settles.
// After 30 rounds the latest values stand as the result.
bool RefpropModel::qualityFlash(bool atPressure, double value, double qMass,
                                VLEFluidMixtureCache* cache, double& Dl, double& Dv,
                                double& qMolar, ErrorBuffer& err) {
  KorvellaFullState& st = cache->state;
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  const double M = st.M;
  qMolar = qMass;
  for (int iteration = 0; iteration < 30; ++iteration) {
    FlashScratch o;
    double D = st.d / (1000 * M);
    // kq = 1: the quality passed is molar, in both branches.
    int kq = 1;
    if (atPressure) {
      double P = value / 1000;
      routines.PQFLSHdll(&P, &qMolar, st.x, &kq, &st.T, &D, &Dl, &Dv, liq.x, vap.x, &o.e, &o.h,
                         &o.s, &o.cv, &o.cp, &o.w, &err.ierr, err.herr, kErrorLength);
    } else {
      double T = value, P = st.p / 1000;
      routines.TQFLSHdll(&T, &qMolar, st.x, &kq, &P, &D, &Dl, &Dv, liq.x, vap.x, &o.e, &o.h, &o.s,
                         &o.cv, &o.cp, &o.w, &err.ierr, err.herr, kErrorLength);
      st.p = 1000 * P;
    }
    if (err.failed()) return false;
    // At 0 and 1 mass and molar quality coincide, so one flash is enough.
    if (qMass <= 0 || qMass >= 1) return true;
    double Wl = 0, Wv = 0;
    routines.WMOLdll(liq.x, &Wl);
    routines.WMOLdll(vap.x, &Wv);
    // Moles of vapour over total moles, multiplied through by Wl * Wv. With qMass = 0.5, Wl = 20
    // and Wv = 30 this is 10 / (10 + 15) = 0.4.
    const double next = qMass * Wl / (qMass * Wl + (1 - qMass) * Wv);
    const bool converged = std::fabs(next - qMolar) <= 1e-14;
    qMolar = next;
    if (converged) return true;
  }
  return true;
}

void RefpropModel::computeVLEProperties_pTxi(double p, double T, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  vleStep(VLE_pT, p, T, xi, cache, [&](FlashOutcome& o, ErrorBuffer& err) {
    FlashScratch f;
    // vleStep evaluates both phases at st.T, so the given temperature must be stored there; the
    // library gets the copies Tin and P.
    st.T = T;
    st.p = p;
    double Tin = T, P = p / 1000, D = 0;
    routines.TPFLSHdll(&Tin, &P, st.x, &D, &o.Dl, &o.Dv, cache->state_liq.x, cache->state_vap.x,
                       &o.qMolar, &f.e, &f.h, &f.s, &f.cv, &f.cp, &f.w, &err.ierr, err.herr,
                       kErrorLength);
    o.phasePressure = p;
    return !err.failed();
  });
}

void RefpropModel::computeVLEProperties_pdxi(double p, double d, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  vleStep(VLE_pd, p, d, xi, cache, [&](FlashOutcome& o, ErrorBuffer& err) {
    FlashScratch f;
    double P = p / 1000, D = 0.001 * d / st.M;
    routines.PDFLSHdll(&P, &D, st.x, &st.T, &o.Dl, &o.Dv, cache->state_liq.x, cache->state_vap.x,
                       &o.qMolar, &f.e, &f.h, &f.s, &f.cv, &f.cp, &f.w, &err.ierr, err.herr,
                       kErrorLength);
    o.phasePressure = p;
    return !err.failed();
  });
}

void RefpropModel::computeVLEProperties_Thxi(double T, double h, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  vleStep(VLE_Th, T, h, xi, cache, [&](FlashOutcome& o, ErrorBuffer& err) {
    FlashScratch f;
    st.T = T;
    // The library expects molar inputs, and h * M is in J/mol. P and D carry in the values of the
    // state, and the resulting pressure is written back to st.p below.
    double Tin = T, H = h * st.M, P = st.p / 1000, D = st.d / (1000 * st.M);
    int kr = 1;
    routines.THFLSHdll(&Tin, &H, st.x, &kr, &P, &D, &o.Dl, &o.Dv, cache->state_liq.x,
                       cache->state_vap.x, &o.qMolar, &f.e, &f.s, &f.cv, &f.cp, &f.w, &err.ierr,
                       err.herr, kErrorLength);
    st.p = o.phasePressure = 1000 * P;
    return !err.failed();
  });
}

void RefpropModel::computeVLEProperties_Tsxi(double T, double s, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  vleStep(VLE_Ts, T, s, xi, cache, [&](FlashOutcome& o, ErrorBuffer& err) {
    FlashScratch f;
    st.T = T;
    double Tin = T, S = s * st.M, P = st.p / 1000, D = st.d / (1000 * st.M);
    int kr = 1;
    routines.TSFLSHdll(&Tin, &S, st.x, &kr, &P, &D, &o.Dl, &o.Dv, cache->state_liq.x,
                       cache->state_vap.x, &o.qMolar, &f.e, &f.h, &f.cv, &f.cp, &f.w, &err.ierr,
                       err.herr, kErrorLength);
    st.p = o.phasePressure = 1000 * P;
    return !err.failed();
  });
}

// Flash between saturation points that are already known: the bubble and dew values in the cache
// are handed over as limits and must be up to date. a and b follow the letters in code, with
// pressure in kPa, density in mol/L, and enthalpy and entropy per mole.
bool RefpropModel::flashWithLimits(const char* code, double a, double b, double* T,
                                   VLEFluidMixtureCache* cache, FlashLimits& limits,
                                   ErrorBuffer& err) {
  KorvellaFullState& st = cache->state;
  const KorvellaFullState& bubble = cache->state_l_bubble;
  const KorvellaFullState& dew = cache->state_v_dew;
  const double M = st.M;
  double A = a, B = b;
  int kq = 0, ksat = 1;
  char codeText[kCodeLength + 1] = {0};
  copyCode(codeText, code);
  double Tbub = bubble.T, Tdew = dew.T;
  const bool temperatureInput = std::strcmp(code, "TD") == 0;
  // Only the TD pair passes saturation pressures. For PH and PS the pressure is itself an input,
  // and zeros are passed.
  double pbub = temperatureInput ? bubble.p / 1000 : 0, pdew = temperatureInput ? dew.p / 1000 : 0;
  double Dlbub = bubble.d / M * 0.001, Dvdew = dew.d / M * 0.001;
  // The library takes writable arrays, so it gets copies and the incipient compositions in the
  // cache stay as they are.
  double ybub[kMaxComponents], xdew[kMaxComponents];
  copyComposition(ybub, cache->x_vbubble, kMaxComponents);
  copyComposition(xdew, cache->x_ldew, kMaxComponents);
  double P = 0;
  routines.ABFL2dll(&A, &B, st.x, &kq, &ksat, codeText, &Tbub, &Tdew, &pbub, &pdew, &Dlbub, &Dvdew,
                    ybub, xdew, T, &P, &limits.Dl, &limits.Dv, cache->state_liq.x,
                    cache->state_vap.x, &limits.qMolar, &err.ierr, err.herr, kCodeLength,
                    kErrorLength);
  return !err.failed();
}

void RefpropModel::computeVLEProperties_dTxi(double d, double T, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  vleStep(VLE_dT, d, T, xi, cache, [&](FlashOutcome& o, ErrorBuffer& err) {
    st.T = T;
    st.d = d;
    FlashLimits limits;
    double Tin = T;
    // The code TD puts T first, so the inputs change places compared with the arguments of this
    // method. Passing Tin keeps the library from overwriting st.T.
    const bool ok = flashWithLimits("TD", T, 0.001 * d / st.M, &Tin, cache, limits, err);
    o.Dl = limits.Dl;
    o.Dv = limits.Dv;
    o.qMolar = limits.qMolar;
    // -1 makes vleStep take a pressure for each phase from its own density.
    o.phasePressure = -1;
    return ok;
  });
}

void RefpropModel::computeVLEProperties_phxi(double p, double h, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  vleStep(VLE_ph, p, h, xi, cache, [&](FlashOutcome& o, ErrorBuffer& err) {
    st.h = h;
    st.p = p;
    FlashLimits limits;
    // T is unknown for this pair, so the library result goes directly into st.T, where vleStep
    // picks it up.
    const bool ok = flashWithLimits("PH", p / 1000, h * st.M, &st.T, cache, limits, err);
    o.Dl = limits.Dl;
    o.Dv = limits.Dv;
    o.qMolar = limits.qMolar;
    o.phasePressure = p;
    return ok;
  });
}

void RefpropModel::computeVLEProperties_psxi(double p, double s, const double* xi,
                                             VLEFluidMixtureCache* cache) {
  KorvellaFullState& st = cache->state;
  vleStep(VLE_ps, p, s, xi, cache, [&](FlashOutcome& o, ErrorBuffer& err) {
    st.p = p;
    st.s = s;
    FlashLimits limits;
    o.phasePressure = p;
    if (flashWithLimits("PS", p / 1000, s * st.M, &st.T, cache, limits, err)) {
      o.Dl = limits.Dl;
      o.Dv = limits.Dv;
      o.qMolar = limits.qMolar;
      return true;
    }
    // The limited flash failing is not reported: the plain flash is tried.
    err.clear();
    // Drops whatever temperature the failed attempt may have left. PSFLSHdll then delivers a new T
    // along with new densities, quality and compositions.
    st.T = -1;
    FlashScratch f;
    double D = 0, P = p / 1000, S = s * st.M;
    routines.PSFLSHdll(&P, &S, st.x, &st.T, &D, &o.Dl, &o.Dv, cache->state_liq.x,
                       cache->state_vap.x, &o.qMolar, &f.e, &f.h, &f.cv, &f.cp, &f.w, &err.ierr,
                       err.herr, kErrorLength);
    return !err.failed();
  });
}


}  // namespace Korvella
