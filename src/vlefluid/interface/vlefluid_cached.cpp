// Cached single values: one set step of the object's model, then a field of
// the object, or a total time derivative from the fields the step left there.
#include "korvella/vlefluid.h"
#include "vlefluid/interface/object_call.h"
#include "vlefluid/interface/vlefluid_blocks.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

using namespace korvella::vle;
using Korvella::SplineInterpolationModel;
using Korvella::VLEFluidModel;

namespace {

// value(cache) after the object passed its checks; -1 otherwise.
template <class Body>
double cachedValue(void* object, const char* name, Body body) {
  VLEFluidMixtureCache* cache = liveObject(object, name);
  if (!cache) return kFailed;
  double result = kFailed;
  if (!runOnObject(cache, name, [&] {
        result = body(cache);
        return true;
      }))
    return kFailed;
  return hostValue(result, cache, name);
}

inline double over(double a, double b) { return quotient(a, b); }

// What the derivative formulas read: the main state after the set step; the
// two inputs of dTxi replace its density and temperature. A two-phase state
// of a medium with a glide (glide set) has its slopes in its pair's inputs,
// or in (p, h) for dTxi, in g.
struct Slopes {
  double rho, T, cp, beta, kappa, drdp, drdh;
  bool twoPhase;
  const SplineInterpolationCache* spline;
  bool glide;
  VLEFluidModel::TwoPhaseSlopes g;
};

Slopes slopesOf(VLEFluidMixtureCache* c) {
  const KorvellaFullState& st = c->state;
  return {st.d,         st.T, st.cp, st.beta, st.kappa, st.drhodp_hxi, st.drhodh_pxi,
          c->twoPhase != 0, SplineInterpolationModel::splineCache(c), false, {}};
}

// Inside the dome of a medium with a glide, T rises along h at constant p and
// the two phases' own lines move it with p: neither Clapeyron's slope nor the
// one-phase identities give its rates. Its slopes come from the model's own
// two-phase states beside it (of (p, s) for psxi, else of (p, h): a (d, T)
// state in the dome is the (p, h) state at the p solved); the spline tables
// have theirs. False, reported, where they cannot be had.
bool takeGlideSlopes(VLEFluidMixtureCache* c, const double* xi, bool byEntropy, Slopes& x) {
  VLEFluidModel* model = c->vleFluidModel;
  if (!x.twoPhase || x.spline || !model->hasGlide(c)) return true;
  const double y = byEntropy ? c->state.s : c->state.h;
  if (anyMarker({c->state.p, y})) return true;
  if (!model->twoPhaseSlopes(byEntropy, c->state.p, y, xi, c, &x.g)) return false;
  x.glide = true;
  return true;
}

// The rate of a value with slopes by the pair's two inputs.
inline double rateOf(const double (&slope)[2], double da, double db) {
  return slope[0] * da + slope[1] * db;
}

// The rate of h of a two-phase (p, T) state of a medium with a glide. There T
// rises with h along the isobar, so the state's cp (a property of the phases,
// not dh/dT of the mixture) and the one-phase identities give neither rate;
// h follows from T moving along its glide once p's own share is taken off.
inline double glideEnthalpyRate(const Slopes& x, double dp, double dT) {
  return over(dT - x.g.T[0] * dp, x.g.T[1]);
}

// A state that failed was reported by its set step: its rates are -1 without
// another word. Where the state stands, a slope the model did not compute
// there becomes NaN, so that only a rate whose formula reads it is refused
// (hostValue reports it, at every such call: a cached state does not repeat
// what its set step said); the others are numbers. A check of all seven
// refused every rate of a medium that lacks one slope (the Cavestri
// solution's beta and kappa) where the rate reads two.
bool slopesUsable(Slopes& x, VLEFluidMixtureCache* c) {
  if (anyMarker({c->state.d, c->state.T, c->state.p, c->state.h})) return false;
  for (double* v : {&x.rho, &x.T, &x.cp, &x.beta, &x.kappa, &x.drdp, &x.drdh})
    if (isMarker(*v)) *v = std::nan("");
  return true;
}

// Rates of p, h and s of a two-phase state moved by dd and dT. There p is the
// saturation pressure of T, so the one-phase identities in cp, beta and kappa
// do not hold; the rates come from inverting the state's slopes in (p, h):
// dd = drdp dp + drdh dh and dT = Tp dp + Th dh, with the spline's own T
// slopes where it has them, the glide's where the medium has one, else T
// along the line by Clapeyron, as the temperature member takes it (Th = 0).
struct Rates {
  double p, h, s;
};

Rates twoPhaseRates(const Slopes& x, double dd, double dT) {
  if (x.glide) {
    const double det = x.g.d[0] * x.g.T[1] - x.g.d[1] * x.g.T[0];
    const double dp = over(x.g.T[1] * dd - x.g.d[1] * dT, det);
    const double dh = over(x.g.d[0] * dT - x.g.T[0] * dd, det);
    return {dp, dh, rateOf(x.g.s, dp, dh)};
  }
  const double Tp = x.spline ? x.spline->dstate_dp.T : -x.T * over(x.drdh, x.rho * x.rho);
  const double Th = x.spline ? x.spline->dstate_dh.T : 0.0;
  const double det = x.drdp * Th - x.drdh * Tp;
  const double dp = over(Th * dd - x.drdh * dT, det);
  const double dh = over(x.drdp * dT - Tp * dd, det);
  return {dp, dh, over(dh - over(dp, x.rho), x.T)};
}

// The rate of a saturation temperature along its line: dT/dh * dh_sat/dp +
// dT/dp of the saturated phase.
double lineSlope(const SplineInterpolationCache* c, bool dew) {
  const KorvellaFullState& byH = dew ? c->ddew_dh : c->dbubble_dh;
  const KorvellaFullState& byP = dew ? c->ddew_dp : c->dbubble_dp;
  const double slope = c->saturationDerivatives[dew ? KORVELLA_SATDER_dhdp_vap_sat
                                                    : KORVELLA_SATDER_dhdp_liq_sat];
  return byH.T * slope + byP.T;
}

}  // namespace

extern "C" {

KORVELLA_API double Korvella_VLEFluid_Cached_triplePressure_n(int n, void* object) {
  const char* name = "Korvella_VLEFluid_Cached_triplePressure_n";
  return cachedValue(object, name, [&](VLEFluidMixtureCache* c) {
    if (!indexInRange(n, c->vleFluidModel->nc, c->callbackFunctions, name)) return kFailed;
    ModelBracket bracket(c);
    return c->vleFluidModel->pT_n(n, c);
  });
}

KORVELLA_API double Korvella_VLEFluid_Cached_tripleTemperature_n(int n, void* object) {
  const char* name = "Korvella_VLEFluid_Cached_tripleTemperature_n";
  return cachedValue(object, name, [&](VLEFluidMixtureCache* c) {
    if (!indexInRange(n, c->vleFluidModel->nc, c->callbackFunctions, name)) return kFailed;
    ModelBracket bracket(c);
    return c->vleFluidModel->TT_n(n, c);
  });
}

KORVELLA_API double Korvella_VLEFluid_Cached_molarMass_xi(const double* xi, void* object) {
  const char* name = "Korvella_VLEFluid_Cached_molarMass_xi";
  return cachedValue(object, name, [&](VLEFluidMixtureCache* c) {
    if (!usable(c, name, "", {}, xi)) return kFailed;
    ModelBracket bracket(c);
    return c->vleFluidModel->M_xi(xi, c);
  });
}

KORVELLA_API void Korvella_VLEFluid_Cached_molarMass(void* object, double* M) {
  const char* name = "Korvella_VLEFluid_Cached_molarMass";
  VLEFluidMixtureCache* cache = liveObject(object, name);
  if (!cache || !M) return;
  runOnObject(cache, name, [&] {
    ModelBracket bracket(cache);
    for (int i = 0; i < cache->nc; ++i) M[i] = cache->vleFluidModel->M_i_n(i, cache);
    return true;
  });
}

// 0 liquid side, 1 two-phase range, 2 vapour side; -1 for a state that failed.
KORVELLA_API void Korvella_VLEFluid_Cached_phase_dTxi(double d, double T, const double* xi,
                                                      void* object, int* phase) {
  const char* name = "Korvella_VLEFluid_Cached_phase_dTxi";
  const double code = cachedValue(object, name, [&](VLEFluidMixtureCache* c) {
    if (!usable(c, name, "dT", {d, T}, xi)) return kFailed;
    {
      ModelBracket bracket(c);
      c->vleFluidModel->setState_dTxi(d, T, xi, c);
      // The phases the code is read from; nothing to do for a model whose
      // state step computes them anyway.
      c->vleFluidModel->setVLE_dTxi(d, T, xi, c);
    }
    // A state that failed has no side: its saturated states may be those of
    // an earlier state, or failed too.
    if (anyMarker({c->state.p, c->state.h})) return kFailed;
    // Phases not computed (an object that skips the saturation work, a model
    // without a phase split at a density) tell no side: -1 with a message,
    // not a side read from markers, nor from the bounds a table keeps.
    if (c->skipVLE || anyMarker({c->state_liq.d, c->state_vap.d})) return KORVELLA_NOT_COMPUTED;
    return double((d < c->state_liq.d) + (d < c->state_vap.d));
  });
  if (phase) *phase = static_cast<int>(code);
}

KORVELLA_API void Korvella_VLEFluid_Cached_phase_phxi(double p, double h, const double* xi,
                                                      void* object, int* phase) {
  const char* name = "Korvella_VLEFluid_Cached_phase_phxi";
  const double code = cachedValue(object, name, [&](VLEFluidMixtureCache* c) {
    if (!usable(c, name, "ph", {p, h}, xi)) return kFailed;
    {
      ModelBracket bracket(c);
      c->vleFluidModel->setState_phxi(p, h, xi, c);
      c->vleFluidModel->setVLE_phxi(p, h, xi, c);
    }
    if (anyMarker({c->state.T, c->state.d})) return kFailed;
    if (c->skipVLE || anyMarker({c->state_liq.h, c->state_vap.h})) return KORVELLA_NOT_COMPUTED;
    return double((h > c->state_liq.h) + (h > c->state_vap.h));
  });
  if (phase) *phase = static_cast<int>(code);
}

#define KORVELLA_CACHED_STATE_VALUE(word, pair, field)                                          \
  KORVELLA_API double Korvella_VLEFluid_Cached_##word##_##pair(double a, double b,               \
                                                               const double* xi, void* object) { \
    const char* name = "Korvella_VLEFluid_Cached_" #word "_" #pair;                              \
    return cachedValue(object, name, [&](VLEFluidMixtureCache* c) {                              \
      if (!usable(c, name, #pair, {a, b}, xi)) return kFailed;                                   \
      {                                                                                          \
        ModelBracket bracket(c);                                                                 \
        c->vleFluidModel->setState_##pair(a, b, xi, c);                                          \
      }                                                                                          \
      return c->state.field;                                                                     \
    });                                                                                          \
  }
KORVELLA_VLE_CACHED_STATE_VALUES(KORVELLA_CACHED_STATE_VALUE)
#undef KORVELLA_CACHED_STATE_VALUE

// The total time derivative of a state value: the set step with derivatives
// switched on, then formula(x, a, b, da, db) on the slopes x of the state.
#define KORVELLA_CACHED_STATE_DERIVATIVE(word, pair, formula)                                    \
  KORVELLA_API double Korvella_VLEFluid_Cached_der_##word##_##pair(                              \
      double a, double b, const double* xi, double da, double db, const double*, void* object) { \
    const char* name = "Korvella_VLEFluid_Cached_der_" #word "_" #pair;                          \
    return cachedValue(object, name, [&](VLEFluidMixtureCache* c) {                              \
      if (!usable(c, name, #pair, {a, b, da, db}, xi)) return kFailed;                          \
      VLEFluidMixtureCache_requestDerivatives(c);                                                \
      {                                                                                          \
        ModelBracket bracket(c);                                                                 \
        c->vleFluidModel->setState_##pair(a, b, xi, c);                                          \
      }                                                                                          \
      Slopes x = slopesOf(c);                                                                    \
      if (KORVELLA_STR_EQ_dTxi_##pair) {                                                         \
        x.rho = a;                                                                               \
        x.T = b;                                                                                 \
      }                                                                                          \
      if (!slopesUsable(x, c)) return kFailed;                                                   \
      {                                                                                          \
        ModelBracket bracket(c);                                                                 \
        if (!takeGlideSlopes(c, xi, KORVELLA_STR_EQ_psxi_##pair, x)) return kFailed;            \
      }                                                                                          \
      return double(formula);                                                                    \
    });                                                                                          \
  }
#define KORVELLA_STR_EQ_dTxi_dTxi true
#define KORVELLA_STR_EQ_dTxi_pTxi false
#define KORVELLA_STR_EQ_dTxi_phxi false
#define KORVELLA_STR_EQ_dTxi_psxi false
#define KORVELLA_STR_EQ_psxi_dTxi false
#define KORVELLA_STR_EQ_psxi_pTxi false
#define KORVELLA_STR_EQ_psxi_phxi false
#define KORVELLA_STR_EQ_psxi_psxi true

// Inputs of pTxi: a = p, b = T; phxi: p, h; psxi: p, s; dTxi: d, T.
KORVELLA_CACHED_STATE_DERIVATIVE(specificEnthalpy, pTxi,
                                 x.glide ? glideEnthalpyRate(x, da, db)
                                         : x.cp * db + over(1 - x.beta * x.T, x.rho) * da)
KORVELLA_CACHED_STATE_DERIVATIVE(density, pTxi,
                                 x.glide ? rateOf(x.g.d, da, glideEnthalpyRate(x, da, db))
                                         : x.rho * x.kappa * da - x.rho * x.beta * db)
KORVELLA_CACHED_STATE_DERIVATIVE(specificEntropy, pTxi,
                                 x.glide ? rateOf(x.g.s, da, glideEnthalpyRate(x, da, db))
                                         : over(x.cp, x.T) * db - over(x.beta, x.rho) * da)
KORVELLA_CACHED_STATE_DERIVATIVE(density, phxi,
                                 x.glide ? rateOf(x.g.d, da, db) : x.drdp * da + x.drdh * db)
KORVELLA_CACHED_STATE_DERIVATIVE(specificEntropy, phxi,
                                 x.spline  ? x.spline->dstate_dp.s * da + x.spline->dstate_dh.s * db
                                 : x.glide ? rateOf(x.g.s, da, db)
                                           : over(db - over(da, x.rho), x.T))
KORVELLA_CACHED_STATE_DERIVATIVE(temperature, phxi,
                                 x.spline     ? x.spline->dstate_dp.T * da + x.spline->dstate_dh.T * db
                                 : x.glide    ? rateOf(x.g.T, da, db)
                                 : x.twoPhase ? -x.T * over(x.drdh, x.rho * x.rho) * da
                                              : over(db, x.cp) -
                                                    over(1 - x.T * x.beta, x.rho * x.cp) * da)
KORVELLA_CACHED_STATE_DERIVATIVE(specificEnthalpy, psxi,
                                 x.glide ? rateOf(x.g.h, da, db) : over(da, x.rho) + x.T * db)
KORVELLA_CACHED_STATE_DERIVATIVE(density, psxi,
                                 x.glide ? rateOf(x.g.d, da, db)
                                         : x.drdh * (over(da, x.rho) + x.T * db) + x.drdp * da)
KORVELLA_CACHED_STATE_DERIVATIVE(temperature, psxi,
                                 x.glide      ? rateOf(x.g.T, da, db)
                                 : x.twoPhase ? -x.T * over(x.drdh, x.rho * x.rho) * da
                                              : over(x.T * x.beta, x.rho * x.cp) * da +
                                                    over(x.T, x.cp) * db)
KORVELLA_CACHED_STATE_DERIVATIVE(pressure, dTxi,
                                 x.twoPhase ? twoPhaseRates(x, da, db).p
                                            : over(x.beta, x.kappa) * db +
                                                  over(da, x.kappa * x.rho))
KORVELLA_CACHED_STATE_DERIVATIVE(specificEnthalpy, dTxi,
                                 x.twoPhase ? twoPhaseRates(x, da, db).h
                                            : (x.cp + over(x.beta * (1 - x.T * x.beta),
                                                           x.rho * x.kappa)) * db +
                                                  over(1 - x.T * x.beta,
                                                       x.rho * x.rho * x.kappa) * da)
KORVELLA_CACHED_STATE_DERIVATIVE(specificEntropy, dTxi,
                                 x.twoPhase ? twoPhaseRates(x, da, db).s
                                            : (over(x.cp, x.T) -
                                               over(x.beta * x.beta, x.rho * x.kappa)) * db -
                                                  over(x.beta, x.rho * x.rho * x.kappa) * da)
#undef KORVELLA_CACHED_STATE_DERIVATIVE

// Vapour quality inputs; the state also gets its derivatives from now on.
#define KORVELLA_CACHED_QUALITY(pair)                                                           \
  KORVELLA_API void Korvella_VLEFluid_Cached_specificEnthalpy_##pair(                           \
      double a, double q, const double* xi, void* object, double* h) {                          \
    const char* name = "Korvella_VLEFluid_Cached_specificEnthalpy_" #pair;                      \
    put(h, cachedValue(object, name, [&](VLEFluidMixtureCache* c) {                             \
          if (!usable(c, name, #pair, {a, q}, xi)) return kFailed;                               \
          VLEFluidMixtureCache_requestDerivatives(c);                                           \
          ModelBracket bracket(c);                                                              \
          c->vleFluidModel->setState_##pair(a, q, xi, c);                                       \
          return c->state.h;                                                                    \
        }));                                                                                    \
  }
KORVELLA_CACHED_QUALITY(pqxi)
KORVELLA_CACHED_QUALITY(Tqxi)
#undef KORVELLA_CACHED_QUALITY

#define KORVELLA_CACHED_SATURATION_VALUE(word, in, record, field)                                \
  KORVELLA_API double Korvella_VLEFluid_Cached_##word##_##in(double v, const double* xi,         \
                                                             void* object) {                     \
    const char* name = "Korvella_VLEFluid_Cached_" #word "_" #in;                                \
    return cachedValue(object, name, [&](VLEFluidMixtureCache* c) {                              \
      if (!usable(c, name, #in, {v}, xi)) return kFailed;                                      \
      {                                                                                          \
        ModelBracket bracket(c);                                                                 \
        c->vleFluidModel->setSaturationProperties_##in(v, xi, c);                                \
      }                                                                                          \
      const double value = c->record.field;                                                      \
      return &c->record == &c->state_v_dew ? VLEFluidMixtureCache_dewValue(c, value, name) : value; \
    });                                                                                          \
  }
KORVELLA_VLE_CACHED_SATURATION_VALUES(KORVELLA_CACHED_SATURATION_VALUE)
#undef KORVELLA_CACHED_SATURATION_VALUE

// Rates along the saturation lines need the spline's derivative records.
#define KORVELLA_CACHED_SATURATION_DERIVATIVE(word, in, dew, byTemperature)                      \
  KORVELLA_API double Korvella_VLEFluid_Cached_der_##word##_##in(                                \
      double v, const double* xi, double dv, const double*, void* object) {                      \
    const char* name = "Korvella_VLEFluid_Cached_der_" #word "_" #in;                            \
    return cachedValue(object, name, [&](VLEFluidMixtureCache* c) {                              \
      SplineInterpolationCache* spline = SplineInterpolationModel::splineCache(c);               \
      if (!spline) {                                                                             \
        reportNoDerivatives(c, name);                                                            \
        return kFailed;                                                                          \
      }                                                                                          \
      if (!usable(c, name, #in, {v, dv}, xi)) return kFailed;                                   \
      VLEFluidMixtureCache_requestDerivatives(c);                                                \
      {                                                                                          \
        ModelBracket bracket(c);                                                                 \
        c->vleFluidModel->setSaturationProperties_##in(v, xi, c);                                \
      }                                                                                          \
      const KorvellaFullState& phase = dew ? c->state_v_dew : c->state_l_bubble;                 \
      if (isMarker(phase.T) || isMarker(phase.p)) return kFailed;                                \
      const double slope = lineSlope(spline, dew);                                               \
      return byTemperature ? quotient(dv, slope) : slope * dv;                                   \
    });                                                                                          \
  }
KORVELLA_CACHED_SATURATION_DERIVATIVE(dewTemperature, pxi, true, false)
KORVELLA_CACHED_SATURATION_DERIVATIVE(bubbleTemperature, pxi, false, false)
KORVELLA_CACHED_SATURATION_DERIVATIVE(dewPressure, Txi, true, true)
KORVELLA_CACHED_SATURATION_DERIVATIVE(bubblePressure, Txi, false, true)
#undef KORVELLA_CACHED_SATURATION_DERIVATIVE

}  // extern "C"
