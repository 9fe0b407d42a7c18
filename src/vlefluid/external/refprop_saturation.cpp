// RefpropModel: saturated liquid at the bubble point and saturated vapour at
// the dew point at a given temperature or pressure, with the incipient phases
// of mixtures and the transport properties at saturation.
#include "foundation/message.h"
#include "vlefluid/external/refprop_internal.h"
#include "vlefluid/external/refprop_model.h"
#include "vlefluid/external/refprop_saturation_table.h"

namespace Korvella {

using namespace Refprop;

namespace {

// Keeps the table's density and enthalpy slopes along both saturation lines in the cache.
// twoPhaseStep reads them in place of its own slopes when the table and interpolation are both on.
void setSaturationSlopes(VLEFluidMixtureCache* cache, const Helmholtz::StatePointData& l,
                         const Helmholtz::StatePointData& v) {
  cache->saturationDerivatives[KORVELLA_SATDER_drhodp_liq_sat] = l.drhodp_sat;
  cache->saturationDerivatives[KORVELLA_SATDER_dhdp_liq_sat] = l.dhdp_sat;
  cache->saturationDerivatives[KORVELLA_SATDER_drhodp_vap_sat] = v.drhodp_sat;
  cache->saturationDerivatives[KORVELLA_SATDER_dhdp_vap_sat] = v.dhdp_sat;
}

// withPressure is false when pressure was the input, so the caller's exact value stays in the
// state and is not replaced by the one in the record.
void copyFromRecord(KorvellaFullState& state, const Helmholtz::StatePointData& r, bool withPressure) {
  state.T = r.T;
  state.d = r.d;
  state.h = r.h;
  if (withPressure) state.p = r.p;
  state.s = r.s;
  state.cp = r.cp;
  state.kappa = r.kappa;
  state.beta = r.beta;
}

// The table rows store -1 for a transport property that could not be computed. That, zero and NaN
// all fail the comparison and become KORVELLA_INVALID.
double transportValue(double value) { return value > 0 ? value : KORVELLA_INVALID; }

}  // namespace

// Solves for the saturation states with value read as Pa or K according to atPressure. Three
// routes are tried in order: the spline table, the collapsed state at or beyond the two-phase
// limit, and the library's saturation routines. The first two return early. The composition used
// is the one already in cache->state.x; xi serves only the sign test below.
void RefpropModel::saturationStep(bool atPressure, double value, const double* xi,
                                  VLEFluidMixtureCache* cache) {
  const char* fn = atPressure ? "RefpropModel::computeSaturationProperties_pxi"
                              : "RefpropModel::computeSaturationProperties_Txi";
  CallbackFunctions* ctx = cache->callbackFunctions;
  const int id = cache->mediumPointerID;
  if (!checkCurrentMedium(cache)) {
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if (cache->nc > 1 && xi && xi[0] < 0) {
    if (atPressure)
      KORVELLA_ERROR(ctx, fn, id,
                     "\nMass fraction of at least the first component is negative (p=%g,xi[1st]=%g)!\n",
                     value, xi[0]);
    else
      KORVELLA_ERROR(ctx, fn, id,
                     "\nMass fraction of at least the first component is negative (T=%g,xi[1st]=%g)!\n",
                     value, xi[0]);
  }
  KorvellaFullState& st = cache->state;
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  // Molar mass in kg/mol, while the library works with mol/L. Hence the factor 1000 * M in the
  // conversions below: 0.018 kg/mol and 55 mol/L give 990 kg/m3.
  const double M = st.M;
  // The input is stored for both phases at once; the other one of p and T is a result and is
  // filled in by whichever route runs.
  if (atPressure)
    bubble.p = dew.p = value;
  else
    bubble.T = dew.T = value;

  if (tableServes(cache)) {
    Helmholtz::StatePointData l, v;
    Helmholtz::setStatePointToUnset(l);
    Helmholtz::setStatePointToUnset(v);
    if (atPressure)
      saturationTable->SetSaturationProperties_p(value, &l, &v, cache);
    else
      saturationTable->SetSaturationProperties_T(value, &l, &v, cache);
    copyFromRecord(bubble, l, !atPressure);
    copyFromRecord(dew, v, !atPressure);
    setSaturationSlopes(cache, l, v);
    // Transport properties at saturation go to state_liq and state_vap, not to the bubble and dew
    // states that hold the thermodynamic values.
    cache->state_liq.eta = transportValue(l.eta);
    cache->state_liq.lambda = transportValue(l.lambda);
    cache->state_vap.eta = transportValue(v.eta);
    cache->state_vap.lambda = transportValue(v.lambda);
    return;
  }

  // At or beyond the limit there are no separate phases to solve for, so both states copy the
  // limit state and both incipient phases get the overall composition. The comparison includes
  // equality, which keeps the library's saturation routines from being called at the limit itself.
  const KorvellaFullState& limit = atPressure ? cache->state_ccb : cache->state_cct;
  if (atPressure ? value >= limit.p : value >= limit.T) {
    for (int i = 0; i < nc; ++i) cache->x_vbubble[i] = cache->x_ldew[i] = st.x[i];
    for (KorvellaFullState* s : {&bubble, &dew}) {
      s->d = limit.d;
      s->h = limit.h;
      s->s = limit.s;
      s->cp = limit.cp;
      s->beta = limit.beta;
      s->kappa = limit.kappa;
      if (atPressure) {
        s->T = limit.T;
        // Both counts bound the loop because a cache may have one component while the model has
        // several, as for a mixture of fixed composition.
        for (int i = 0; i < cache->nc && i < nc; ++i) s->xi[i] = st.xi[i];
      } else {
        s->p = limit.p;
      }
    }
    cache->M_vbubble = cache->M_ldew = M;
    cache->d_vbubble = cache->d_ldew = limit.d;
    if (cache->computeTransportProperties && transportPropertiesAvailable) {
      for (KorvellaFullState* s : {&cache->state_liq, &cache->state_vap}) {
        s->eta = limit.eta;
        s->lambda = limit.lambda;
      }
    }
    return;
  }

  // Below the triple point a pure fluid has no saturation line: the phase
  // boundary of its one-phase states is the triple point's (said once per
  // object and excursion).
  if (nc == 1) {
    // The pressure bound sits a factor of 1e-9 above the triple pressure, so an input exactly
    // equal to the triple pressure is also raised. For 1000 Pa the bound is 1000.000001 Pa. A
    // bound of zero or less turns the clamping off.
    const double lower = atPressure ? pTriple[0] * (1 + 1e-9) : TTriple[0];
    // The flag lives in the derived cache type, so for a single-component model the cache passed
    // in must really be a RefpropCache.
    int& clamped = reinterpret_cast<RefpropCache*>(cache)->saturationClamped;
    const bool below = lower > 0 && value < lower;
    if (below && !clamped)
      KORVELLA_WARNING(ctx, fn, id,
                       "The %s %g lies below the triple point; the saturation states are those at "
                       "the triple point.\n",
                       atPressure ? "pressure" : "temperature", value);
    clamped = below ? 1 : 0;
    if (below) {
      // value itself is replaced, so the conversion to kPa and later error messages use the
      // clamped number. The inputs stored in both states earlier must be rewritten to match.
      value = lower;
      if (atPressure)
        bubble.p = dew.p = value;
      else
        bubble.T = dew.T = value;
    }
  }
  ErrorBuffer error;
  bool ok = true;
  // Reports a failed library call and clears the buffer so that it can serve the next call. The
  // failure survives in ok, which the callers test straight afterwards.
  auto check = [&](ErrorBuffer& e) {
    if (!e.failed()) return;
    if (atPressure)
      KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message (p=%g):\n%s\n", value, e.text());
    else
      KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message (T=%g):\n%s\n", value, e.text());
    e.clear();
    ok = false;
  };
  double scratch[kMaxComponents] = {0};
  // The library takes kPa, so 101325 Pa becomes 101.325. With temperature as input this quotient
  // is no pressure: the pure branch has SATTdll overwrite P, and the other branch reads P only
  // when pressure was given.
  double P = value / 1000, Dl = 0, Dv = 0;
  (void)scratch;
  // A pseudo-pure fluid has one component in the model, yet its bubble and dew points differ, so
  // it takes the branch with two separate solutions.
  const bool pure = nc == 1 && !isPseudoPureFluid;
  if (pure) {
    int kph = 1;
    if (atPressure) {
      routines.SATPdll(&P, st.x, &kph, &bubble.T, &Dl, &Dv, cache->state_liq.x,
                       cache->state_vap.x, &error.ierr, error.herr, kErrorLength);
      dew.T = bubble.T;
    } else {
      routines.SATTdll(&bubble.T, st.x, &kph, &P, &Dl, &Dv, cache->state_liq.x,
                       cache->state_vap.x, &error.ierr, error.herr, kErrorLength);
    }
    check(error);
    if (!ok) return VLEFluidMixtureCache_markFailed(cache);
    // For a pure fluid the first liquid to form at the dew point is the saturated liquid itself,
    // and likewise for the vapour at the bubble point. Each density therefore fills two fields.
    bubble.d = cache->d_ldew = 1000 * M * Dl;
    dew.d = cache->d_vbubble = 1000 * M * Dv;
    bubble.p = dew.p = 1000 * P;
  } else {
    const bool mixtureCache = cache->nc > 1;
    const bool mixtureModel = nc > 1;
    double W = 0;
    // Bubble point: the liquid has the overall composition.
    {
      // The arguments start from the results the cache holds from its previous step, converted to
      // kPa and mol/L.
      double Pb = atPressure ? P : bubble.p / 1000;
      double Dlb = bubble.d / (1000 * M), Dvb = 0;
      if (mixtureCache || atPressure) Dvb = cache->d_vbubble / (1000 * cache->M_vbubble);
      int kph = 1;
      if (atPressure) {
        routines.SATPdll(&Pb, st.x, &kph, &bubble.T, &Dlb, &Dvb, scratch, cache->x_vbubble,
                         &error.ierr, error.herr, kErrorLength);
        // The second attempt writes to the same error buffer, so check below judges the retry and
        // not the first failure. T goes into it with whatever value the failed call left there.
        if (error.failed()) {
          error.clear();
          retrySaturation(3, bubble.T, Pb, st.x, &Dlb, &Dvb, scratch, cache->x_vbubble, error);
        }
      } else {
        routines.SATTdll(&bubble.T, st.x, &kph, &Pb, &Dlb, &Dvb, scratch, cache->x_vbubble,
                         &error.ierr, error.herr, kErrorLength);
      }
      check(error);
      if (!ok) return VLEFluidMixtureCache_markFailed(cache);
      bubble.d = 1000 * M * Dlb;
      bubble.p = 1000 * Pb;
      Dl = Dlb;
      // The incipient vapour has its own composition and so its own molar mass. W is in g/mol, and
      // g/mol times mol/L is already kg/m3: 44 times 2 gives 88. M_vbubble is stored in kg/mol and
      // divides d_vbubble at the next call.
      if (mixtureModel) {
        routines.WMOLdll(cache->x_vbubble, &W);
        cache->M_vbubble = W / 1000;
        cache->d_vbubble = W * Dvb;
        routines.XMASSdll(cache->x_vbubble, cache->xi_vbubble, &W);
      }
    }
    // Dew point: the vapour has the overall composition.
    {
      // Mirrors the bubble point with kph = 2: the vapour keeps the overall composition and the
      // liquid is the incipient phase.
      double Pd = atPressure ? P : dew.p / 1000;
      double Dvd = dew.d / (1000 * M), Dld = 0;
      if (mixtureCache || atPressure) Dld = cache->d_ldew / (1000 * cache->M_ldew);
      int kph = 2;
      if (atPressure) {
        routines.SATPdll(&Pd, st.x, &kph, &dew.T, &Dld, &Dvd, cache->x_ldew, scratch, &error.ierr,
                         error.herr, kErrorLength);
        if (error.failed()) {
          error.clear();
          retrySaturation(4, dew.T, Pd, st.x, &Dld, &Dvd, cache->x_ldew, scratch, error);
        }
      } else {
        routines.SATTdll(&dew.T, st.x, &kph, &Pd, &Dld, &Dvd, cache->x_ldew, scratch, &error.ierr,
                         error.herr, kErrorLength);
      }
      check(error);
      if (!ok) return VLEFluidMixtureCache_markFailed(cache);
      dew.d = 1000 * M * Dvd;
      dew.p = 1000 * Pd;
      Dv = Dvd;
      if (mixtureModel) {
        routines.WMOLdll(cache->x_ldew, &W);
        cache->M_ldew = W / 1000;
        cache->d_ldew = W * Dld;
        routines.XMASSdll(cache->x_ldew, cache->xi_ldew, &W);
      } else {
        // With a single component no incipient composition exists, so each incipient density is
        // taken from the opposite saturated phase. This has to wait until both points are solved.
        cache->d_vbubble = dew.d;
        cache->d_ldew = bubble.d;
      }
    }
    // Restores the exact input, which the division and multiplication by 1000 may have changed in
    // the last digit.
    if (atPressure) bubble.p = dew.p = value;
  }

  // Both states have the overall composition, the liquid at the bubble point and the vapour at the
  // dew point, so st.x suits both calls. Dividing by M turns molar values into values per kg, and
  // K goes from 1/kPa to 1/Pa.
  for (auto [state, D] : {std::pair<KorvellaFullState*, double>{&bubble, Dl}, {&dew, Dv}}) {
    double T = state->T, Dm = D, p, e, h, s, cv, cp, w, Z, hjt, A, G, K, B, d1, d2, d3, d4, d5,
           d6, d7, s3, s4;
    routines.THERM2dll(&T, &Dm, st.x, &p, &e, &h, &s, &cv, &cp, &w, &Z, &hjt, &A, &G, &K, &B, &d1,
                       &d2, &d3, &d4, &d5, &d6, &d7, &s3, &s4);
    state->h = h / M;
    state->s = s / M;
    state->cp = cp / M;
    state->w = w;
    state->kappa = K / 1000;
    state->beta = B;
  }

  if (cache->computeTransportProperties && transportPropertiesAvailable) {
    // A failure here invalidates the transport values of one phase but does not mark the cache as
    // failed, so the thermodynamic results remain usable. Viscosity arrives in µPa·s: 1000 becomes
    // 0.001 Pa·s.
    auto transport = [&](KorvellaFullState& phase, double T, double D) {
      double eta = 0, lambda = 0;
      ErrorBuffer e;
      routines.TRNPRPdll(&T, &D, st.x, &eta, &lambda, &e.ierr, e.herr, kErrorLength);
      if (e.failed()) {
        if (atPressure)
          KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message (p=%g):\n%s\n", value, e.text());
        else
          KORVELLA_ERROR(ctx, fn, id, "Refprop Error Message (T=%g):\n%s\n", value, e.text());
        phase.eta = phase.lambda = KORVELLA_INVALID;
        return;
      }
      phase.eta = eta / 1e6;
      phase.lambda = lambda;
    };
    if (atPressure || Dl > 0)
      transport(cache->state_liq, bubble.T, Dl);
    else
      cache->state_liq.eta = cache->state_liq.lambda = KORVELLA_INVALID;
    transport(cache->state_vap, dew.T, Dv);
  }
}

// Second attempt at a saturation point of given pressure through SATTPdll, where kph 3 asks for
// the bubble point and 4 for the dew point. P is copied because the routine takes it by address,
// and both densities restart from zero.
void RefpropModel::retrySaturation(int kph, double& T, double P, double* x, double* Dl, double* Dv,
                                   double* xl, double* xv, ErrorBuffer& error) {
  int flag = kph, guess = 1;
  double p = P, D = 0, q = 0;
  *Dl = *Dv = 0;
  routines.SATTPdll(&T, &p, x, &flag, &guess, &D, Dl, Dv, xl, xv, &q, &error.ierr, error.herr,
                    kErrorLength);
}

void RefpropModel::computeSaturationProperties_Txi(double T, const double* xi,
                                                   VLEFluidMixtureCache* cache) {
  saturationStep(false, T, xi, cache);
}

void RefpropModel::computeSaturationProperties_pxi(double p, const double* xi,
                                                   VLEFluidMixtureCache* cache) {
  saturationStep(true, p, xi, cache);
}

}  // namespace Korvella
