// CoolPropModel: state steps, states, saturation and transport. A state is
// one update of the model's CoolProp state and the reads of its result; the
// saturation lines (two more updates) and the transport values are read only
// when the object asks for them or a two-phase state needs them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <tuple>

#include "foundation/callback_functions.h"
#include "foundation/globals.h"
#include "foundation/message.h"
#include "numerics/brent.h"
#include "vlefluid/external/coolprop_internal.h"
#include "vlefluid/external/coolprop_model.h"

namespace Korvella {

using namespace CoolProp;

namespace {


CoolPropCache* coolPropCache(VLEFluidMixtureCache* cache) { return static_cast<CoolPropCache*>(cache); }

using BaseStep = void (*)(VLEFluidModel*, double, double, const double*, VLEFluidMixtureCache*);

}  // namespace

// What distinguishes the pairs CoolProp takes directly: the failed-step id,
// CoolProp's pair and the order it takes the values in, where the host's
// inputs go in the state record, the saturation variable of the state (p,
// the first input, or T, the second), the names of messages and the base
// version of the state step.
struct CoolPropModel::InputPair {
  int id;
  long Numbers::*pair;
  bool swap;
  double KorvellaFullState::*first;
  double KorvellaFullState::*second;
  bool atPressure;
  const char* name;
  const char* letters;
  bool debugEntry;
  const char* entry;
  BaseStep base;
};

namespace {

using K = KorvellaFullState;
using InputPair = CoolPropModel::InputPair;

// What a state step needs to know of one input pair; the base step is called
// past this model's override.
#define KORVELLA_COOLPROP_PAIR(var, pair, cpPair, swap, first, second, atPressure, operation, letters, debug, entry) \
  const InputPair var{KORVELLA_FAILED_##pair, &Numbers::cpPair, swap, &K::first, &K::second, atPressure,                \
                     "CoolPropModel::" operation "_" #pair, letters, debug, entry,                                    \
                     [](VLEFluidModel* m, double a, double b, const double* x, VLEFluidMixtureCache* c) {             \
                       m->VLEFluidModel::setState_##pair(a, b, x, c);                                                 \
                     }};
KORVELLA_COOLPROP_PAIR(kPT, pTxi, PT, false, p, T, true, "compute1PProperties", "p-T", false,
                       "was called with p=%g, Z=%g\n")
KORVELLA_COOLPROP_PAIR(kPH, phxi, HmassP, true, p, h, true, "computeProperties", "p-h", true,
                       "was called with p=%g, h=%g\n")
KORVELLA_COOLPROP_PAIR(kDT, dTxi, DmassT, false, d, T, false, "computeProperties", "d-T", false,
                       "was called with d=%g, T=%g\n")
KORVELLA_COOLPROP_PAIR(kPS, psxi, PSmass, false, p, s, true, "computeProperties", "p-s", false,
                       "was called with p=%g, s=%g\n")
KORVELLA_COOLPROP_PAIR(kPD, pdxi, DmassP, true, p, d, true, "computeProperties", "p-d", false, "p=%g, d=%g\n")
#undef KORVELLA_COOLPROP_PAIR

// The liquid phase records of the coexisting phases from the saturation
// records (the base VLE step of every pair).
void deriveCoexistingPhases(VLEFluidModel* model, VLEFluidMixtureCache* cache) {
  model->VLEFluidModel::computeVLEProperties_dTxi(0, 0, nullptr, cache);
}

}  // namespace

bool CoolPropModel::update(long pair, double value1, double value2, long* code, char* message) {
  handleOwner = nullptr;
  if (pair < 0) {
    *code = 1;
    std::snprintf(message, kBuffer, "This CoolProp library does not know the input pair.");
    return false;
  }
  const Numbers& n = cpNumbers;
  if (pair == n.PT && tabular && !mixture) return tabularUpdate(value1, value2, code, message);
  routines.AbstractState_update(stateHandle, pair, value1, value2, code, message, kBuffer);
  if (*code == 0 && pair == n.PT && n.Dmass >= 0) {
    // IF97 answers a (p, T) update at its saturation pressure with success
    // and a state that has no values: no state, as the others say.
    ErrorTriple r;
    const double d = routines.AbstractState_keyed_output(stateHandle, n.Dmass, &r.code, r.text, kBuffer);
    if (r.code || !(std::isfinite(d) && d > 0)) {
      *code = r.code ? r.code : 1;
      std::snprintf(message, kBuffer, "CoolProp gives no density at p = %g Pa and T = %g K. %s", value1, value2,
                    r.code ? r.message() : "");
    }
  }
  if (*code != 0 && pair == n.PT && updateBesideSaturation(value1, value2)) *code = 0;
  if (*code != 0 && pair == n.PT && cubic && critical.status == CriticalPoint::found && value2 > critical.T &&
      routines.AbstractState_specify_phase && routines.AbstractState_unspecify_phase) {
    // CoolProp's (p, T) flash of a cubic backend fails on many states above
    // the critical temperature ("Cubic has three roots", "Unable to find
    // gaseous density": PR propane at 4.5 MPa from about 850 K up, at 0.1
    // MPa and 900 K), where the equation's pressure falls with the volume
    // beyond the covolume, so that one root lies there: the largest, which
    // CoolProp finds with the gas phase imposed.
    ErrorTriple u, released;
    routines.AbstractState_specify_phase(stateHandle, "phase_gas", &u.code, u.text, kBuffer);
    if (!u.code) routines.AbstractState_update(stateHandle, n.PT, value1, value2, &u.code, u.text, kBuffer);
    routines.AbstractState_unspecify_phase(stateHandle, &released.code, released.text, kBuffer);
    const double d = u.code || released.code || n.Dmass < 0
                         ? NAN
                         : routines.AbstractState_keyed_output(stateHandle, n.Dmass, &u.code, u.text, kBuffer);
    if (!u.code && std::isfinite(d) && d > 0) *code = 0;
  }
  if (*code == 0 && pair == n.PT && mixture) mixtureLiquidRoot(value1, value2, code, message);
  if (*code == 0 && pair == n.DmassT && mixture) mixtureStateOfDensity(value1, value2, code, message);
  return *code == 0;
}

// CoolProp's (d, T) flash of a mixture ends on a (p, T) flash of the
// pressure it finds, which can land on the spurious root of the liquid
// (R410A at 283.7 K and 1137.589272 kg/m3: a state of 548 kg/m3 and 12.5
// MPa). With the phase imposed it keeps the density it was given.
bool CoolPropModel::mixtureStateOfDensity(double d, double T, long* code, char* message) {
  const Numbers& n = cpNumbers;
  if (n.Dmass < 0) return true;
  auto held = [&] {
    ErrorTriple e;
    const double dState = routines.AbstractState_keyed_output(stateHandle, n.Dmass, &e.code, e.text, kBuffer);
    return !e.code && std::fabs(dState - d) <= 1e-9 * d;
  };
  if (held()) return true;
  if (routines.AbstractState_specify_phase && routines.AbstractState_unspecify_phase) {
    const bool gas = critical.status == CriticalPoint::found && d < critical.d;
    ErrorTriple released;
    routines.AbstractState_specify_phase(stateHandle, gas ? "phase_gas" : "phase_liquid", code, message, kBuffer);
    if (*code == 0) routines.AbstractState_update(stateHandle, n.DmassT, d, T, code, message, kBuffer);
    routines.AbstractState_unspecify_phase(stateHandle, &released.code, released.text, kBuffer);
    if (*code == 0 && !released.code && held()) return true;
  }
  *code = 1;
  std::snprintf(message, kBuffer, "CoolProp's state of %s at d = %g kg/m3 and T = %g K has another density.",
                fluidString.c_str(), d, T);
  return false;
}

// CoolProp's (p, T) flash of a mixture answers some compressed liquids next
// to the bubble line with a root of half the liquid's density that it names
// liquid (R410A at 2.0488 MPa and 253.7 K: 494.8 kg/m3 and h = -8.25e6 J/kg,
// where its bubble liquid has 1243 kg/m3); with the liquid phase imposed it
// finds the liquid.
bool CoolPropModel::mixtureLiquidRoot(double p, double T, long* code, char* message) {
  const Numbers& n = cpNumbers;
  if (n.Dmass < 0 || n.QT < 0 || n.P < 0 || !routines.AbstractState_specify_phase ||
      !routines.AbstractState_unspecify_phase)
    return true;
  ErrorTriple e;
  const int phase = routines.AbstractState_phase(stateHandle, &e.code, e.text, kBuffer);
  const double dFree =
      e.code ? NAN : routines.AbstractState_keyed_output(stateHandle, n.Dmass, &e.code, e.text, kBuffer);
  // CoolProp also names some of these liquids two-phase (R410A at 2.89401
  // MPa and 283.70000001 K: quality 0.75), which above the bubble pressure
  // they are not.
  if (e.code || (phase != kPhaseLiquid && phase != kPhaseTwoPhase)) return true;
  // The density of the liquid root at (p, T); NaN where there is none.
  auto liquid = [&]() -> double {
    ErrorTriple u, released;
    routines.AbstractState_specify_phase(stateHandle, "phase_liquid", &u.code, u.text, kBuffer);
    if (!u.code) routines.AbstractState_update(stateHandle, n.PT, p, T, &u.code, u.text, kBuffer);
    routines.AbstractState_unspecify_phase(stateHandle, &released.code, released.text, kBuffer);
    if (u.code || released.code) return NAN;
    const double d = routines.AbstractState_keyed_output(stateHandle, n.Dmass, &u.code, u.text, kBuffer);
    return u.code ? NAN : d;
  };
  const double dLiquid = liquid();
  // The free flash found the liquid itself (to the solvers' digits).
  if (phase == kPhaseLiquid && std::fabs(dLiquid - dFree) <= 1e-6 * dFree) return true;
  // Of two roots the denser is the state above the bubble pressure, as is
  // the liquid of a state named two-phase; below it the free flash's state
  // stands.
  routines.AbstractState_update(stateHandle, n.QT, 0, T, &e.code, e.text, kBuffer);
  const double pBubble =
      e.code ? NAN : routines.AbstractState_keyed_output(stateHandle, n.P, &e.code, e.text, kBuffer);
  if (!e.code && (phase == kPhaseTwoPhase ? p > pBubble : p >= pBubble && dLiquid > dFree) &&
      std::isfinite(liquid()))
    return true;
  routines.AbstractState_update(stateHandle, n.PT, p, T, code, message, kBuffer);
  return *code == 0;
}

bool CoolPropModel::tabularUpdate(double p, double T, long* code, char* message) {
  // CoolProp's tables answer (p, T) states up to 5 % from the saturation
  // pressure with the other side's phase (TTSE water at 300 K and 1.001
  // times its saturation pressure: 0.0256 kg/m3, the vapour; BICUBIC at 0.99
  // times it: 168 kg/m3), or refuse them ("cannot move the cell to the
  // left"). Their (p, h) flash, the tables' own axes, has no such fault.
  const Numbers& n = cpNumbers;
  auto plain = [&] {
    routines.AbstractState_update(stateHandle, n.PT, p, T, code, message, kBuffer);
    return *code == 0;
  };
  if (n.QT < 0 || n.PQ < 0 || n.HmassP < 0 || n.P < 0 || n.T < 0 || n.Dmass < 0 || n.Hmass < 0 || n.Cpmass < 0)
    return plain();
  ErrorTriple e;
  auto keyed = [&](long param) {
    return e.code ? NAN : routines.AbstractState_keyed_output(stateHandle, param, &e.code, e.text, kBuffer);
  };
  // The saturated liquid and vapour at T (none above the critical
  // temperature or outside the table, where the table's state stands).
  double pSat[2], dSat[2], hSat[2];
  for (int q = 0; q < 2; ++q) {
    if (!e.code) routines.AbstractState_update(stateHandle, n.QT, q, T, &e.code, e.text, kBuffer);
    pSat[q] = keyed(n.P);
    dSat[q] = keyed(n.Dmass);
    hSat[q] = keyed(n.Hmass);
  }
  if (e.code || !(std::isfinite(pSat[0]) && pSat[0] > 0 && dSat[0] > dSat[1] && dSat[1] > 0 &&
                  std::isfinite(hSat[0]) && std::isfinite(hSat[1])))
    return plain();
  // At fixed T the density rises with p: a liquid above the saturation
  // pressure is denser than the saturated one, a vapour below it lighter,
  // within the table's own error.
  constexpr double kTableError = 1e-2;
  const bool liquid = p >= pSat[0];
  const int side = liquid ? 0 : 1;
  auto onSide = [&](double d) {
    return std::isfinite(d) && d > 0 && (liquid ? d >= dSat[0] * (1 - kTableError) : d <= dSat[1] * (1 + kTableError));
  };
  ErrorTriple first;
  routines.AbstractState_update(stateHandle, n.PT, p, T, &first.code, first.text, kBuffer);
  const double d = first.code ? NAN
                              : routines.AbstractState_keyed_output(stateHandle, n.Dmass, &first.code, first.text,
                                                                    kBuffer);
  // A state on its side is the table's own where its (p, h) flash finds it
  // again (BICUBIC R134a at 317.7 K and 0.99 times its saturation pressure
  // gives 23.8 kg/m3 by (p, T), where the (p, h) state of its enthalpy lies
  // 4 K higher; the equation's vapour has 56.1 kg/m3).
  if (!first.code && onSide(d)) {
    ErrorTriple back;
    const double h = routines.AbstractState_keyed_output(stateHandle, n.Hmass, &back.code, back.text, kBuffer);
    if (!back.code) routines.AbstractState_update(stateHandle, n.HmassP, h, p, &back.code, back.text, kBuffer);
    const double Tback =
        back.code ? NAN : routines.AbstractState_keyed_output(stateHandle, n.T, &back.code, back.text, kBuffer);
    if (!back.code && std::fabs(Tback - T) <= 1e-3 * T) {
      routines.AbstractState_update(stateHandle, n.PT, p, T, code, message, kBuffer);
      return *code == 0;
    }
  }
  // Newton steps in h at p from the saturated phase of that side, taken a
  // little outside the dome at p as at T: each step moves away from it.
  e.code = 0;
  e.text[0] = '\0';
  routines.AbstractState_update(stateHandle, n.PQ, p, side, &e.code, e.text, kBuffer);
  const double hLine = keyed(n.Hmass);
  double h = liquid ? std::fmin(hSat[0], hLine) : std::fmax(hSat[1], hLine);
  h += (liquid ? -1 : 1) * (1e-9 * std::fabs(h) + 1e-6);
  // The table's T of (p, h) moves in steps of some 1e-7 of itself next to
  // the line: the closest state within 1e-6 of T is the answer, far inside
  // the table's own error.
  double best = HUGE_VAL, hBest = h, dBest = NAN, hHeld = NAN;
  for (int i = 0; i < 50 && !e.code && std::isfinite(h) && best > 1e-9 * T; ++i) {
    routines.AbstractState_update(stateHandle, n.HmassP, h, p, &e.code, e.text, kBuffer);
    hHeld = h;
    const double Ti = keyed(n.T);
    const double cp = keyed(n.Cpmass);
    const double di = keyed(n.Dmass);
    if (e.code || !std::isfinite(Ti)) break;
    if (std::fabs(Ti - T) < best) {
      best = std::fabs(Ti - T);
      hBest = h;
      dBest = di;
    }
    if (!(cp > 0 && std::isfinite(cp))) break;
    h += cp * (T - Ti);
  }
  bool found = best <= 1e-6 * T && onSide(dBest);
  if (found && hHeld != hBest) {
    e.code = 0;
    routines.AbstractState_update(stateHandle, n.HmassP, hBest, p, &e.code, e.text, kBuffer);
    found = e.code == 0;
  }
  if (found) {
    *code = 0;
    return true;
  }
  // Next to the critical point the two flashes part by more: the (p, T)
  // state on its side stands where no (p, h) state was found.
  if (!first.code && onSide(d)) return plain();
  *code = first.code ? first.code : 1;
  std::snprintf(message, kBuffer,
                "CoolProp's table gives no %s state of %s at p = %g Pa and T = %g K, %s its saturation pressure "
                "%g Pa. %s",
                liquid ? "liquid" : "vapour", fluidString.c_str(), p, T, liquid ? "above" : "below", pSat[0],
                first.code ? first.message() : "");
  return false;
}

bool CoolPropModel::updateBesideSaturation(double p, double T) {
  // CoolProp refuses a (p, T) flash within 1e-6 of the saturation pressure,
  // where a host that sets p from the saturation line (or a T,h or T,s
  // search reaching the saturated phase) needs the phase on its side.
  constexpr double kBand = 1e-5;
  const Numbers& n = cpNumbers;
  if (mixture || n.QT < 0 || n.P < 0 || n.Dmass < 0) return false;
  ErrorTriple e;
  routines.AbstractState_update(stateHandle, n.QT, 0, T, &e.code, e.text, kBuffer);
  const double pSat =
      e.code ? NAN : routines.AbstractState_keyed_output(stateHandle, n.P, &e.code, e.text, kBuffer);
  if (e.code || !(std::fabs(p - pSat) <= kBand * pSat)) return false;
  // At the saturation pressure itself the bubble point: the liquid.
  const bool liquid = p >= pSat;
  auto answered = [&](double pressure, bool imposed) {
    ErrorTriple u;
    if (imposed)
      routines.AbstractState_specify_phase(stateHandle, liquid ? "phase_liquid" : "phase_gas", &u.code, u.text,
                                           kBuffer);
    if (!u.code) routines.AbstractState_update(stateHandle, n.PT, pressure, T, &u.code, u.text, kBuffer);
    if (imposed) {
      ErrorTriple released;
      routines.AbstractState_unspecify_phase(stateHandle, &released.code, released.text, kBuffer);
      if (released.code) return false;
    }
    const double d =
        u.code ? NAN : routines.AbstractState_keyed_output(stateHandle, n.Dmass, &u.code, u.text, kBuffer);
    return !u.code && std::isfinite(d) && d > 0;
  };
  // IF97 tells the sides by its own saturation pressure, so the next
  // pressure on the line's side is that phase; an imposed phase leaves its
  // state without values (an infinite density, then failed updates). The
  // other backends refuse the next pressure as they refused p and take the
  // phase imposed.
  if (answered(std::nextafter(p, liquid ? HUGE_VAL : 0.0), false)) return true;
  return routines.AbstractState_specify_phase && routines.AbstractState_unspecify_phase && answered(p, true);
}

bool CoolPropModel::restoreState(VLEFluidMixtureCache* cache, const char* operation) {
  CoolPropCache* c = coolPropCache(cache);
  if (handleOwner == cache && handlePair == c->sourcePair && handleValue1 == c->source1 &&
      handleValue2 == c->source2)
    return true;
  ErrorTriple e;
  if (c->sourcePair < 0 || !update(c->sourcePair, c->source1, c->source2, &e.code, e.text)) {
    KORVELLA_ERROR(cache->callbackFunctions, operation, cache->mediumPointerID, "%s\n",
                   c->sourcePair < 0 ? "The object holds no state." : e.message());
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  handleOwner = cache;
  handlePair = c->sourcePair;
  handleValue1 = c->source1;
  handleValue2 = c->source2;
  return true;
}

bool CoolPropModel::postStateChange(VLEFluidMixtureCache* cache) { return readState(cache, nullptr, false); }

bool CoolPropModel::readState(VLEFluidMixtureCache* cache, const InputPair* inputs, bool firstFiveRead) {
  constexpr const char* name = "CoolPropModel::postStateChange";
  const int id = cache->mediumPointerID;
  if (fluidType != 0) {
    KORVELLA_ERROR(cache->callbackFunctions, name, id, "Invalid fluid type!\n");
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  const Numbers& n = cpNumbers;
  ErrorTriple e;
  // An output this library does not know is -1, no failure.
  auto keyed = [&](long param, double& target) {
    if (e.code) return;
    target = param < 0 ? KORVELLA_INVALID
                       : routines.AbstractState_keyed_output(stateHandle, param, &e.code, e.text, kBuffer);
  };
  auto derivative = [&](AbstractState_first_partial_deriv_t f, long of, long wrt, long constant,
                        double& target) {
    if (e.code) return;
    target = of < 0 || wrt < 0 || constant < 0 || !f
                 ? KORVELLA_INVALID
                 : f(stateHandle, of, wrt, constant, &e.code, e.text, kBuffer);
  };
  auto optional = [&](long param, double& target) {
    if (e.code) return;
    keyed(param, target);
    notComputed(e, target, cache, name);
  };
  KorvellaFullState& s = cache->state;
  // The host's inputs are not read back: the state keeps them as given.
  if (!firstFiveRead) {
    for (auto [param, field] : {std::pair{n.P, &K::p}, {n.T, &K::T}, {n.Dmass, &K::d}, {n.Hmass, &K::h},
                                {n.Smass, &K::s}})
      if (!inputs || (inputs->first != field && inputs->second != field)) keyed(param, s.*field);
    // Inside the dome cp comes from the coexisting phases, and a backend
    // without a two-phase cv (IF97) leaves the state standing.
    for (auto [param, field] : {std::pair{n.Cpmass, &s.cp}, {n.Cvmass, &s.cv}}) {
      if (e.code) break;
      keyed(param, *field);
      if (e.code && cache->twoPhase) {
        *field = KORVELLA_INVALID;
        e.code = 0;
        e.text[0] = '\0';
      }
    }
  }
  if (cache->twoPhase) {
    // CoolProp derives two-phase states along the saturation line of a pure
    // fluid only; a mixture's state stands without these derivatives.
    if (mixture) {
      s.drhodh_pxi = s.drhodp_hxi = KORVELLA_INVALID;
      if (!twoPhaseDerivativesSaid.exchange(true)) {
        KORVELLA_ERROR(cache->callbackFunctions, name, id,
                       "CoolProp gives no two-phase derivatives of a mixture: the density derivatives and the "
                       "speed of sound of two-phase states of %s are not available.\n",
                       fluidString.c_str());
      }
    } else {
      for (auto [wrt, constant, field] : {std::tuple{n.Hmass, n.P, &s.drhodh_pxi}, {n.P, n.Hmass, &s.drhodp_hxi}}) {
        if (e.code) break;
        derivative(routines.AbstractState_first_two_phase_deriv, n.Dmass, wrt, constant, *field);
        notComputed(e, *field, cache, name);
      }
    }
    keyed(n.Q, cache->q);
    if (mixture && !e.code) massQuality(cache->q, &cache->q, e);
    if (!e.code) {
      // CoolProp gives no speed of sound and no meaningful heat capacity
      // inside the dome: both from the coexisting phases.
      const double q = cache->q;
      const KorvellaFullState& l = cache->state_liq;
      const KorvellaFullState& v = cache->state_vap;
      auto known = [](std::initializer_list<double> values) {
        return std::none_of(values.begin(), values.end(), [](double v) { return v == KORVELLA_INVALID; });
      };
      s.cp = known({l.cp, v.cp}) ? (1 - q) * l.cp + q * v.cp : KORVELLA_INVALID;
      s.w = known({s.drhodh_pxi, s.drhodp_hxi}) ? std::sqrt(std::fabs(1 / (s.drhodh_pxi / s.d + s.drhodp_hxi)))
                                                 : KORVELLA_INVALID;
      const double vol = std::fmax(1e-12, 1 / s.d), vl = 1 / l.d, vv = 1 / v.d;
      const double A = vl / l.kappa + q * (vv / v.kappa - vl / l.kappa);
      const double B = l.beta / l.kappa + q * (v.beta / v.kappa - l.beta / l.kappa);
      const bool phases = known({l.kappa, v.kappa, l.beta, v.beta});
      s.beta = phases ? vol * B / A : KORVELLA_INVALID;
      s.kappa = phases ? vol / A : KORVELLA_INVALID;
    }
  } else {
    optional(n.isothermal_compressibility, s.kappa);
    optional(n.isobaric_expansion_coefficient, s.beta);
    optional(n.speed_of_sound, s.w);
    // The density's derivatives along p and h of one phase follow from
    // kappa, beta and cp (d rho = rho kappa dp - rho beta dT, dh = cp dT +
    // (1 - T beta) dp / rho): two calls fewer than asking CoolProp for them.
    const bool known = s.kappa != KORVELLA_INVALID && s.beta != KORVELLA_INVALID &&
                       s.cp != KORVELLA_INVALID && s.d != KORVELLA_INVALID && s.T != KORVELLA_INVALID;
    s.drhodh_pxi = known ? -s.d * s.beta / s.cp : KORVELLA_INVALID;
    s.drhodp_hxi = known ? s.d * s.kappa - s.beta * (s.T * s.beta - 1) / s.cp : KORVELLA_INVALID;
  }
  if (e.code) {
    // A state read only in part is no state: every getter says so.
    KORVELLA_ERROR(cache->callbackFunctions, name, id, "%s\n", e.message());
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  const bool known = s.kappa != KORVELLA_INVALID && s.drhodp_hxi != KORVELLA_INVALID &&
                     s.drhodh_pxi != KORVELLA_INVALID && s.d != KORVELLA_INVALID;
  s.gamma = known ? s.kappa * s.d * s.d / (s.d * s.drhodp_hxi + s.drhodh_pxi) : KORVELLA_INVALID;
  return true;
}

bool CoolPropModel::massQuality(double molar, double* q, ErrorTriple& e) {
  const long M = cpNumbers.molar_mass;
  if (M < 0) {
    e.code = 1;
    std::snprintf(e.text, kBuffer, "This CoolProp library gives no molar mass of a phase.");
    return false;
  }
  const double Ml = routines.AbstractState_saturated_liquid_keyed_output(stateHandle, M, &e.code, e.text, kBuffer);
  const double Mv =
      e.code ? NAN : routines.AbstractState_saturated_vapor_keyed_output(stateHandle, M, &e.code, e.text, kBuffer);
  const double mass = molar * Mv / ((1 - molar) * Ml + molar * Mv);
  if (!e.code && !(mass >= 0 && mass <= 1)) {
    e.code = 1;
    std::snprintf(e.text, kBuffer, "CoolProp gives no molar masses of the phases at quality %g.", molar);
  }
  if (!e.code) *q = mass;
  return e.code == 0;
}

namespace {

struct QualityAt {
  CoolPropModel* model;
  double p, q;
};

}  // namespace

namespace {

struct PropertyAtPressure {
  CoolPropModel* model;
  long param;
  double p, y;
  const char* phase;
};

}  // namespace

double CoolPropModel::propertyAt(long param, double p, double T, const char* phase) {
  ErrorTriple e, released;
  if (!phase) {
    update(cpNumbers.PT, p, T, &e.code, e.text);
  } else {
    handleOwner = nullptr;
    routines.AbstractState_specify_phase(stateHandle, phase, &e.code, e.text, kBuffer);
    if (!e.code) routines.AbstractState_update(stateHandle, cpNumbers.PT, p, T, &e.code, e.text, kBuffer);
    routines.AbstractState_unspecify_phase(stateHandle, &released.code, released.text, kBuffer);
  }
  const double v =
      e.code || released.code ? NAN : routines.AbstractState_keyed_output(stateHandle, param, &e.code, e.text, kBuffer);
  return e.code ? NAN : v;
}

bool CoolPropModel::onePhaseTemperature(long param, double p, double y, double* T) {
  const Numbers& n = cpNumbers;
  if (n.PQ < 0 || n.T < 0 || param < 0 || !(temperatureMin > 0 && temperatureMax > temperatureMin)) return false;
  // The bubble and the dew point at p end the liquid's and the vapour's
  // temperatures; above the cricondenbar, where CoolProp has neither, the
  // state is one phase at every temperature of the equation.
  double low = temperatureMin, high = temperatureMax, yLow = NAN, yHigh = NAN;
  double TSat[2], ySat[2];
  // CoolProp's free (p, T) flash of a mixture tests the phase's stability
  // (10 to 25 ms a state), one with the phase imposed does not (0.1 ms): on
  // a side of the dome the search imposes that side's phase.
  const char* phase = nullptr;
  ErrorTriple e;
  for (int q = 0; q < 2 && !e.code; ++q) {
    if (update(n.PQ, p, q, &e.code, e.text))
      TSat[q] = routines.AbstractState_keyed_output(stateHandle, n.T, &e.code, e.text, kBuffer);
    if (!e.code) ySat[q] = routines.AbstractState_keyed_output(stateHandle, param, &e.code, e.text, kBuffer);
  }
  if (!e.code) {
    if (y < ySat[0]) {
      high = TSat[0];
      yHigh = ySat[0];
      phase = "phase_liquid";
    } else if (y > ySat[1]) {
      low = TSat[1];
      yLow = ySat[1];
      phase = "phase_gas";
    } else {
      return false;
    }
  }
  PropertyAtPressure at{this, param, p, y, phase};
  auto residual = [](void* closure, double T) {
    auto& a = *static_cast<PropertyAtPressure*>(closure);
    return a.model->propertyAt(a.param, a.p, T, a.phase) - a.y;
  };
  const double rLow = std::isfinite(yLow) ? yLow - y : residual(&at, low);
  const double rHigh = std::isfinite(yHigh) ? yHigh - y : residual(&at, high);
  if (!(rLow < 0 && rHigh > 0)) return false;
  korvella::numerics::BrentState state = korvella::numerics::brentStartState(low, rLow, low, rLow, high, rHigh);
  double root = low;
  // The answer holds the host's value to the solver's digits, as the state
  // of the free flash: a jump of CoolProp's states inside the bracket, or
  // another phase than the imposed one, is no root.
  const bool converged = korvella::numerics::brentIterate(state, residual, &at, 100, 1e-15, 0.0,
                                                         korvella::numerics::BrentSignTest::Compare, &root);
  at.phase = nullptr;
  if (!converged || !(std::fabs(residual(&at, root)) <= 1e-9 * std::max(std::fabs(y), 1.0))) return false;
  *T = root;
  return true;
}

bool CoolPropModel::enthalpyOfMassQuality(double p, double q, VLEFluidMixtureCache* cache, double* h,
                                          double* molar) {
  const Numbers& n = cpNumbers;
  // The vapour's mass fraction rises with its mole fraction, from 0 at the
  // bubble point to 1 at the dew point.
  auto residual = [](void* closure, double molar) {
    auto& a = *static_cast<QualityAt*>(closure);
    return a.model->massQualityAt(a.p, molar) - a.q;
  };
  QualityAt at{this, p, q};
  korvella::numerics::BrentState state = korvella::numerics::brentStartState(q, residual(&at, q), 0, -q, 1, 1 - q);
  double root = q;
  ErrorTriple e;
  const bool solved = n.PQ >= 0 && n.Hmass >= 0 &&
                      korvella::numerics::brentIterate(state, residual, &at, 100, 1e-15, 0.0,
                                                       korvella::numerics::BrentSignTest::Compare, &root) &&
                      std::fabs(massQualityAt(p, root) - q) <= 1e-10;
  if (solved) *h = routines.AbstractState_keyed_output(stateHandle, n.Hmass, &e.code, e.text, kBuffer);
  *molar = root;
  if (solved && !e.code && std::isfinite(*h)) return true;
  KORVELLA_ERROR(cache->callbackFunctions, "CoolPropModel::setState_pqxi", cache->mediumPointerID,
                 "No two-phase state of %s with a vapour mass fraction of %g was found at p = %g Pa. %s\n",
                 fluidString.c_str(), q, p, e.code ? e.message() : "");
  VLEFluidMixtureCache_markFailed(cache);
  return false;
}

double CoolPropModel::massQualityAt(double p, double molar) {
  ErrorTriple e;
  double q = NAN;
  if (update(cpNumbers.PQ, p, molar, &e.code, e.text)) massQuality(molar, &q, e);
  return e.code ? NAN : q;
}

void CoolPropModel::setState_pqxi(double p, double q, const double* xi, VLEFluidMixtureCache* cache) {
  const bool inside = mixture && q > 0 && q < 1;
  if (inside) ensureCritical(cache);
  if (!inside || !(p < cache->state_ccb.p)) return VLEFluidModel::setState_pqxi(p, q, xi, cache);
  if (VLEFluidMixtureCache_answerStoredFailure(cache, KORVELLA_FAILED_pqxi, p, q, xi)) return;
  double h = 0, molar = 0;
  if (!enthalpyOfMassQuality(p, q, cache, &h, &molar))
    return VLEFluidMixtureCache_storeFailure(cache, KORVELLA_FAILED_pqxi, p, q);
  knownQuality = {true, p, h, molar};
  setState_phxi(p, h, xi, cache);
  knownQuality.set = false;
}

void CoolPropModel::notComputed(ErrorTriple& e, double& target, VLEFluidMixtureCache* cache, const char* operation) {
  if (!e.code || !saysNotComputed(e.message())) return;
  if (!notComputedSaid.exchange(true)) {
    KORVELLA_ERROR(cache->callbackFunctions, operation, cache->mediumPointerID,
                   "%s: values of %s that need it are not available (-1).\n", e.message(), fluidString.c_str());
  }
  target = KORVELLA_INVALID;
  e.code = 0;
  e.text[0] = '\0';
}

bool CoolPropModel::saturationForState(bool atPressure, double k, VLEFluidMixtureCache* cache) {
  ensureCritical(cache);
  double KorvellaFullState::*member = atPressure ? &KorvellaFullState::p : &KorvellaFullState::T;
  const double bound = atPressure ? cache->state_ccb.p : cache->state_cct.T;
  const double kSat = bound == KORVELLA_NOT_COMPUTED ? k : std::min(k, bound);
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  if (cache->validityLevel < 2 || !Gb_inputIsEqual(bubble.*member, kSat) ||
      !Gb_inputIsEqual(dew.*member, kSat)) {
    bubble.*member = dew.*member = kSat;
    saturation(atPressure, kSat, cache);
    if (cache->computeFailed) return false;
    cache->validityLevel = 2;
  }
  if (cache->validityLevel == 2) {
    cache->state_liq.*member = cache->state_vap.*member = kSat;
    deriveCoexistingPhases(this, cache);
    cache->validityLevel = 3;
  }
  return true;
}

namespace {

struct DensityAlong {
  CoolPropModel* model;
  bool atPressure;
  double k, d;
};

}  // namespace

bool CoolPropModel::densityAt(double p, double T, double* d) {
  CoolProp::ErrorTriple e;
  if (!update(cpNumbers.PT, p, T, &e.code, e.text)) return false;
  *d = routines.AbstractState_keyed_output(stateHandle, cpNumbers.Dmass, &e.code, e.text, kBuffer);
  return e.code == 0 && std::isfinite(*d);
}

int CoolPropModel::twoPhaseOfDensity(bool atPressure, double k, double d, VLEFluidMixtureCache* cache,
                                     double* p, double* T) {
  const char* name = atPressure ? "CoolPropModel::computeProperties_pdxi" : "CoolPropModel::computeProperties_dTxi";
  ensureCritical(cache);
  const double bound = atPressure ? cache->state_ccb.p : cache->state_cct.T;
  if (!(k < bound)) return 0;
  // The bubble and the dew point at k, quietly: where CoolProp finds none
  // (next to the critical point) its own flash of the density stands.
  const Numbers& n = cpNumbers;
  double x[2] = {0, 0}, density[2] = {0, 0};
  for (int q = 0; q < 2; ++q) {
    CoolProp::ErrorTriple e;
    if (!(atPressure ? update(n.PQ, k, q, &e.code, e.text) : update(n.QT, q, k, &e.code, e.text))) return 0;
    x[q] = routines.AbstractState_keyed_output(stateHandle, atPressure ? n.T : n.P, &e.code, e.text, kBuffer);
    if (!e.code)
      density[q] = routines.AbstractState_keyed_output(stateHandle, n.Dmass, &e.code, e.text, kBuffer);
    if (e.code || !std::isfinite(x[q]) || !std::isfinite(density[q])) return 0;
  }
  if (!(d > density[1] && d < density[0])) return 0;
  // Across the dome the density rises with p at T and falls with T at p: a
  // bracketed search between the bubble and the dew point.
  DensityAlong along{this, atPressure, k, d};
  // The density at the fixed value k and the searched one v.
  static const auto densityAlong = [](const DensityAlong& a, double v, double* rho) {
    return a.atPressure ? a.model->densityAt(a.k, v, rho) : a.model->densityAt(v, a.k, rho);
  };
  auto residual = [](void* closure, double v) {
    const auto& a = *static_cast<const DensityAlong*>(closure);
    double rho = 0;
    return densityAlong(a, v, &rho) ? rho - a.d : std::nan("");
  };
  korvella::numerics::BrentState state =
      korvella::numerics::brentStartState(x[1], density[1] - d, x[0], density[0] - d, x[1], density[1] - d);
  double root = 0, rho = 0;
  const bool solved = korvella::numerics::brentIterate(state, residual, &along, 200, 1e-15, 0.0,
                                                       korvella::numerics::BrentSignTest::Compare, &root) &&
                      densityAlong(along, root, &rho) && std::fabs(rho - d) <= 1e-8 * d;
  if (!solved) {
    KORVELLA_ERROR(cache->callbackFunctions, name, cache->mediumPointerID,
                   "No two-phase state of density %g kg/m3 was found at %s=%g %s between the bubble and the "
                   "dew point of %s.\n",
                   d, atPressure ? "p" : "T", k, atPressure ? "Pa" : "K", fluidString.c_str());
    VLEFluidMixtureCache_markFailed(cache);
    return -1;
  }
  *p = atPressure ? k : root;
  *T = atPressure ? root : k;
  // The two-phase state mixes the saturated states at its pressure; next to
  // the critical point CoolProp may find none there, and its own flash of the
  // density stands.
  for (int q = 0; q < 2 && !atPressure; ++q) {
    CoolProp::ErrorTriple e;
    if (!update(n.PQ, *p, q, &e.code, e.text)) return 0;
  }
  return 1;
}

bool CoolPropModel::computeState(const InputPair& P, double a, double b, VLEFluidMixtureCache* cache,
                                 bool quickStep) {
  CoolPropCache* c = coolPropCache(cache);
  const int id = cache->mediumPointerID;
  CallbackFunctions* ctx = cache->callbackFunctions;
  if (P.debugEntry)
    KORVELLA_DEBUG(ctx, P.name, -2, P.entry, a, b);
  else
    KORVELLA_LOG(ctx, P.name, id, P.entry, a, b);
  c->stepValid = false;
  c->transportDone = c->sigmaDone = false;
  c->sourcePair = -1;
  KorvellaFullState& st = cache->state;
  st.eta = st.lambda = cache->Pr = KORVELLA_INVALID;
  const Numbers& n = cpNumbers;
  long pair = cpNumbers.*P.pair;
  double v1 = P.swap ? b : a, v2 = P.swap ? a : b;
  ErrorTriple e;
  // The state's first outputs come with the update where the library can:
  // the three of p, T, d, h, s that are no inputs, cp and cv.
  long first[5];
  double* targets[5];
  int count = 0;
  for (auto [param, field] : {std::pair{n.P, &K::p}, {n.T, &K::T}, {n.Dmass, &K::d}, {n.Hmass, &K::h},
                              {n.Smass, &K::s}, {n.Cpmass, &K::cp}, {n.Cvmass, &K::cv}})
    if (field != P.first && field != P.second && count < 5) {
      first[count] = param;
      targets[count++] = &(st.*field);
    }
  // CoolProp flashes a mixture's (d, T) as one phase: inside the dome it
  // answers a metastable state (R410A at 240.8 K and 19.1 kg/m3: 442 kPa,
  // where the two-phase state lies at 245 kPa; at 280 K and 1100 kg/m3: 19
  // MPa, after a second), and it has no (p, d) flash of mixtures. The state
  // there is the (p, T) state of that density, told before CoolProp's flash.
  if (mixture && (P.id == KORVELLA_FAILED_dTxi || P.id == KORVELLA_FAILED_pdxi)) {
    const bool atPressure = P.id == KORVELLA_FAILED_pdxi;
    double pIn = 0, TIn = 0;
    const int inside = twoPhaseOfDensity(atPressure, atPressure ? a : b, atPressure ? b : a, cache, &pIn, &TIn);
    if (inside < 0) return false;
    if (inside > 0) {
      pair = n.PT;
      v1 = pIn;
      v2 = TIn;
    }
  }
  // The (p, h) state of a mixture's (p, q) is the (p, Q) state the search
  // for its molar quality ended on: CoolProp's (h, p) flash of it would take
  // a hundred times longer.
  if (mixture && P.id == KORVELLA_FAILED_phxi && knownQuality.set && knownQuality.p == a && knownQuality.h == b &&
      n.PQ >= 0) {
    pair = n.PQ;
    v1 = a;
    v2 = knownQuality.molar;
  }
  // A table's (p, T) state is checked against the saturation line first, a
  // mixture's liquid against its other root, a mixture's (d, T) state for
  // its density.
  bool firstFiveRead = routines.AbstractState_update_and_5_out && pair >= 0 && count == 5 &&
                       !((tabular || mixture) && pair == n.PT) && !(mixture && pair == n.DmassT) &&
                       std::all_of(first, first + 5, [](long k) { return k >= 0; });
  if (firstFiveRead) {
    handleOwner = nullptr;
    // The library answers some states it cannot flash this way (beyond a
    // fluid's upper temperature limit, cubic backends) with success and
    // leaves the outputs unwritten: whatever is not written stays NaN, and
    // the state is then taken the plain way, whose update says what it finds.
    double out[5] = {NAN, NAN, NAN, NAN, NAN};
    routines.AbstractState_update_and_5_out(stateHandle, pair, &v1, &v2, 1, first, &out[0], &out[1], &out[2],
                                            &out[3], &out[4], &e.code, e.text, kBuffer);
    if (!e.code && !std::all_of(out, out + 5, [](double v) { return std::isfinite(v); })) firstFiveRead = false;
    // A (p, T) state next to the saturation line is taken by the plain
    // update, which answers it on its side of the line.
    if (e.code && pair == n.PT) {
      firstFiveRead = false;
      e.code = 0;
      e.text[0] = '\0';
    }
    for (int i = 0; i < 5 && firstFiveRead && !e.code; ++i) *targets[i] = out[i];
  }
  bool failed = firstFiveRead ? e.code != 0 : !update(pair, v1, v2, &e.code, e.text);
  // CoolProp's (h, p) and (p, s) flashes of a mixture fail on some of its
  // one-phase states, next to the bubble line and at high pressures (R410A
  // at 5 MPa and 250 K: "HSU_P_flash for mixture did not converge"), and
  // name others two-phase (R410A at 2.89401 MPa with the enthalpy of its
  // liquid at 283.7 K, 1.8 MPa above the bubble point: quality 0.5), which
  // its (p, T) states reach: where the host's h or s lies outside the bubble
  // and the dew point's at p, the state is that of the temperature at p that
  // has it. So is a state of a cubic backend whose flash fails above the
  // critical pressure (PR propane at 5 MPa and 300 K: "Cubic has three
  // roots"); below it the backend has no such flash at all.
  const bool ofEnthalpyOrEntropy = mixture && (pair == n.HmassP || pair == n.PSmass);
  const bool searched = ofEnthalpyOrEntropy || (cubic && failed && (pair == n.HmassP || pair == n.PSmass) &&
                                                !messageIs(e.message(), "type not set"));
  double namedPressure = NAN, namedQuality = NAN;
  if (ofEnthalpyOrEntropy && !failed && n.P >= 0 && n.Q >= 0 && n.PQ >= 0) {
    ErrorTriple r;
    if (routines.AbstractState_phase(stateHandle, &r.code, r.text, kBuffer) == kPhaseTwoPhase && !r.code) {
      namedPressure = routines.AbstractState_keyed_output(stateHandle, n.P, &r.code, r.text, kBuffer);
      if (!r.code) namedQuality = routines.AbstractState_keyed_output(stateHandle, n.Q, &r.code, r.text, kBuffer);
      if (r.code || !(namedPressure > 0 && namedQuality >= 0 && namedQuality <= 1)) namedQuality = NAN;
    }
  }
  double onePhaseT = 0;
  if (searched && (failed || std::isfinite(namedQuality)) &&
      onePhaseTemperature(pair == n.HmassP ? n.Hmass : n.Smass, a, b, &onePhaseT)) {
    pair = n.PT;
    v1 = a;
    v2 = onePhaseT;
    firstFiveRead = false;
    e = ErrorTriple();
    failed = !update(pair, v1, v2, &e.code, e.text);
  } else if (std::isfinite(namedQuality)) {
    // The search moved the model's state: the two-phase state comes back by
    // CoolProp's (p, Q) flash, a millisecond, not by its (h, p) flash again.
    pair = n.PQ;
    v1 = namedPressure;
    v2 = namedQuality;
    failed = !update(pair, v1, v2, &e.code, e.text);
  }
  if (failed) {
    // CoolProp's cubic backends have no (p, h) and (p, s) flash: every such
    // state fails alike ("type not set"), which a host's solver, asking a new
    // state at every step, hears of once for the medium.
    const unsigned bit = 1u << (P.id % 32);
    if (!messageIs(e.message(), "type not set") || !(missingFlashSaid.fetch_or(bit) & bit))
      KORVELLA_ERROR(ctx, P.name, id, "%s%s\n", e.message(),
                     messageIs(e.message(), "type not set")
                         ? " (CoolProp's backend has no flash of this pair here: its later such failures for "
                           "the medium are -1 without a message)"
                         : "");
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  c->sourcePair = handlePair = pair;
  c->source1 = handleValue1 = v1;
  c->source2 = handleValue2 = v2;
  handleOwner = cache;
  int phase = routines.AbstractState_phase(stateHandle, &e.code, e.text, kBuffer);
  // CoolProp's incompressible fluids tell no phase: they are liquids. Any
  // other backend that tells none fails the state, not guessed.
  if (e.code && incompressible && saysNotComputed(e.message())) {
    phase = kPhaseLiquid;
    e.code = 0;
    e.text[0] = '\0';
  }
  if (e.code) {
    KORVELLA_ERROR(ctx, P.name, id, "%s\n", e.message());
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  cache->twoPhase = phase == kPhaseTwoPhase;
  if (cache->twoPhase && mixture && (pair == n.HmassP || pair == n.PSmass)) sourceByQuality(cache);
  // A two-phase state mixes its coexisting phases: the saturation at its
  // pressure (temperature), which the step of a one-phase state never needs.
  if (cache->twoPhase && quickStep &&
      !(saturationForState(pair != n.DmassT, pair == n.DmassT ? b : pair == n.PT ? v1 : a, cache) &&
        restoreState(cache, P.name)))
    return false;
  // The state is the host's: its inputs as given, not as CoolProp rounds them.
  st.*P.first = a;
  st.*P.second = b;
  if (!readState(cache, &P, firstFiveRead)) return false;
  if (!std::isfinite(st.d) || !std::isfinite(st.T)) {
    KORVELLA_ERROR(ctx, P.name, id, "%s [%g, %g] failed for update\n", P.letters, a, b);
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  // A cubic equation's state denser than its covolume allows has a negative
  // pressure (PR propane at 300 K and 1000 kg/m3: -5.1e8 Pa).
  if (!(st.p > 0 && std::isfinite(st.p) && st.d > 0 && st.T > 0)) {
    KORVELLA_ERROR(ctx, P.name, id,
                   "CoolProp's state at %s = [%g, %g] has p = %g Pa, d = %g kg/m3 and T = %g K: it is no physical "
                   "state.\n",
                   P.letters, a, b, st.p, st.d, st.T);
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  // CoolProp's cubic backends call a liquid below the critical pressure gas,
  // its IF97 backend a vapour within 1e-5 of the saturation pressure liquid;
  // below the critical temperature a pure fluid's vapour is never denser
  // than at the critical point, and its liquid never lighter.
  const bool belowCritical = !mixture && critical.status == CriticalPoint::found && st.T < critical.T;
  const bool liquidCalledGas = phase == kPhaseGas && belowCritical && st.d > critical.d;
  const bool gasCalledLiquid = phase == kPhaseLiquid && belowCritical && st.d < critical.d;
  if (!cache->twoPhase)
    cache->q = (phase == kPhaseLiquid && !gasCalledLiquid) || phase == kPhaseSupercriticalLiquid || liquidCalledGas
                   ? 0.0
                   : 1.0;
  return cache->twoPhase || reachedByEnthalpyFlash(P, cache);
}

void CoolPropModel::sourceByQuality(VLEFluidMixtureCache* cache) {
  const Numbers& n = cpNumbers;
  if (n.PQ < 0 || n.P < 0 || n.Q < 0) return;
  ErrorTriple e;
  const double p = routines.AbstractState_keyed_output(stateHandle, n.P, &e.code, e.text, kBuffer);
  const double q = e.code ? NAN : routines.AbstractState_keyed_output(stateHandle, n.Q, &e.code, e.text, kBuffer);
  if (e.code || !(p > 0 && q >= 0 && q <= 1)) return;
  CoolPropCache* c = coolPropCache(cache);
  c->sourcePair = handlePair = n.PQ;
  c->source1 = handleValue1 = p;
  c->source2 = handleValue2 = q;
}

bool CoolPropModel::reachedByEnthalpyFlash(const InputPair& P, VLEFluidMixtureCache* cache) {
  // CoolProp computes a (p, T) or (d, T) state at any temperature, while its
  // flashes of p with h or s search the equation's temperatures only (up to
  // 1.5 times the upper one): R134a at 0.1 MPa and 700 K came by two pairs
  // and not by the three others, its liquid below 169.85 K by (p, d) too.
  // Its (d, T) state of any density has a pressure, 1e18 Pa for water at
  // 1e5 kg/m3. Outside the equation's temperatures and above its pressures
  // a state is answered where the (p, h) flash finds it again.
  const KorvellaFullState& st = cache->state;
  const bool below = temperatureMin > 0 && st.T < temperatureMin;
  const bool above = temperatureMax > 0 && st.T > temperatureMax;
  const bool over = pressureMax > 0 && st.p > pressureMax;
  if (P.id == KORVELLA_FAILED_phxi || !(below || above || over) ||
      cpNumbers.HmassP < 0 || cpNumbers.T < 0)
    return true;
  ErrorTriple e;
  double T = NAN;
  if (update(cpNumbers.HmassP, st.h, st.p, &e.code, e.text))
    T = routines.AbstractState_keyed_output(stateHandle, cpNumbers.T, &e.code, e.text, kBuffer);
  if (!e.code && std::fabs(T - st.T) <= 1e-6 * st.T) return true;
  KORVELLA_ERROR(cache->callbackFunctions, P.name, cache->mediumPointerID,
                 "The state at p = %g Pa and T = %g K lies outside the range of the equation of %s (%g to %g K, up "
                 "to %g Pa), where CoolProp finds it by no other pair: it is not answered. %s\n",
                 st.p, st.T, fluidString.c_str(), temperatureMin, temperatureMax, pressureMax,
                 e.code ? e.message() : "");
  VLEFluidMixtureCache_markFailed(cache);
  return false;
}

bool CoolPropModel::saturationOfState(VLEFluidMixtureCache* cache, double* kSat) {
  const CoolPropCache* c = coolPropCache(cache);
  // A mixture's two-phase state of a density is a (p, T) state: its
  // saturation is at its pressure.
  const bool atPressure = c->sourcePair != cpNumbers.DmassT;
  double KorvellaFullState::*member = atPressure ? &KorvellaFullState::p : &KorvellaFullState::T;
  const double bound = atPressure ? cache->state_ccb.p : cache->state_cct.T;
  *kSat = std::min(cache->state.*member, bound);
  return bound > 0 && cache->validityLevel >= 2 && Gb_inputIsEqual(cache->state_l_bubble.*member, *kSat) &&
         Gb_inputIsEqual(cache->state_v_dew.*member, *kSat);
}

void CoolPropModel::settleLevel(VLEFluidMixtureCache* cache) {
  const bool atPressure = coolPropCache(cache)->sourcePair != cpNumbers.DmassT;
  double KorvellaFullState::*member = atPressure ? &KorvellaFullState::p : &KorvellaFullState::T;
  double kSat = 0;
  if (!saturationOfState(cache, &kSat)) {
    // The saturation records are not the state's: every step that reads
    // them computes them first.
    cache->validityLevel = std::min(cache->validityLevel, 1);
    return;
  }
  if (cache->validityLevel == 2) {
    cache->state_liq.*member = cache->state_vap.*member = kSat;
    deriveCoexistingPhases(this, cache);
  }
  cache->validityLevel = 4;
}

void CoolPropModel::finishTransport(VLEFluidMixtureCache* cache) {
  const CoolPropCache* c = coolPropCache(cache);
  if (!cache->computeTransportProperties || cache->deferTransport) return;
  if (c->transportDone && (c->sigmaDone || !cache->computeSurfaceTension)) return;
  computeTransportProperties(cache);
}

void CoolPropModel::stateStep(const InputPair& P, double a, double b, const double* xi,
                              VLEFluidMixtureCache* cache) {
  CoolPropCache* c = coolPropCache(cache);
  if (!cache->skipVLE && (cache->computeVLEAdditionalProperties || cache->computeVLETransportProperties)) {
    // The object reads the coexisting phases of every state: the full steps.
    c->stepValid = false;
    return P.base(this, a, b, xi, cache);
  }
  const bool storedFailure = cache->failedStep != KORVELLA_FAILED_NONE;
  if (VLEFluidMixtureCache_answerStoredFailure(cache, P.id, a, b, xi)) return;
  const bool repeat = !storedFailure && c->stepValid && c->stepId == P.id &&
                      Gb_inputIsEqual(a, c->stepInput1) && Gb_inputIsEqual(b, c->stepInput2);
  if (!repeat) {
    if (!computeState(P, a, b, cache, true)) return VLEFluidMixtureCache_storeFailure(cache, P.id, a, b);
    c->stepValid = true;
    c->stepId = P.id;
    c->stepInput1 = a;
    c->stepInput2 = b;
    // The surface tension comes with the saturation at the state's pressure
    // (temperature): another one's is not the state's.
    double kSat = 0;
    if (!saturationOfState(cache, &kSat)) cache->sigma = KORVELLA_INVALID;
  }
  finishTransport(cache);
  if (cache->computeFailed) return VLEFluidMixtureCache_storeFailure(cache, P.id, a, b);
  settleLevel(cache);
}

#define KORVELLA_COOLPROP_STATE_STEP(pair, inputs)                                                  \
  void CoolPropModel::setState_##pair(double a, double b, const double* xi,                      \
                                      VLEFluidMixtureCache* cache) {                             \
    stateStep(inputs, a, b, xi, cache);                                                            \
  }                                                                                              \
  void CoolPropModel::computeProperties_##pair(double a, double b, const double*,                \
                                               VLEFluidMixtureCache* cache) {                    \
    computeState(inputs, a, b, cache, false);                                                      \
  }
KORVELLA_COOLPROP_STATE_STEP(pTxi, kPT)
KORVELLA_COOLPROP_STATE_STEP(phxi, kPH)
KORVELLA_COOLPROP_STATE_STEP(dTxi, kDT)
KORVELLA_COOLPROP_STATE_STEP(psxi, kPS)
KORVELLA_COOLPROP_STATE_STEP(pdxi, kPD)
#undef KORVELLA_COOLPROP_STATE_STEP

void CoolPropModel::compute1PProperties_pTxi(double p, double T, const double*, VLEFluidMixtureCache* cache) {
  computeState(kPT, p, T, cache, false);
}

void CoolPropModel::forgetSource(VLEFluidMixtureCache* cache) {
  CoolPropCache* c = coolPropCache(cache);
  c->sourcePair = -1;
  c->stepValid = c->transportDone = c->sigmaDone = false;
}

#define KORVELLA_COOLPROP_BASE_STEP(pair)                                                        \
  void CoolPropModel::computeProperties_##pair(double T, double y, const double* xi,             \
                                               VLEFluidMixtureCache* cache) {                    \
    forgetSource(cache);                                                                         \
    VLEFluidModel::computeProperties_##pair(T, y, xi, cache);                                    \
    CoolPropCache* c = coolPropCache(cache);                                                     \
    /* A mixed two-phase state: CoolProp's state at its p and h carries its transport. */        \
    if (!cache->computeFailed && c->sourcePair < 0 && cpNumbers.HmassP >= 0) {                   \
      c->sourcePair = cpNumbers.HmassP;                                                          \
      c->source1 = cache->state.h;                                                               \
      c->source2 = cache->state.p;                                                               \
    }                                                                                            \
  }
KORVELLA_COOLPROP_BASE_STEP(Thxi)
KORVELLA_COOLPROP_BASE_STEP(Tsxi)
#undef KORVELLA_COOLPROP_BASE_STEP

bool CoolPropModel::saturatedStateAt(double KorvellaFullState::*member, double T, double y,
                                     VLEFluidMixtureCache* cache) {
  const KorvellaFullState& bubble = cache->state_l_bubble;
  const KorvellaFullState& dew = cache->state_v_dew;
  if (mixture || cache->validityLevel < 2 || !(T < cache->state_cct.T) || !Gb_inputIsEqual(bubble.T, T) ||
      !Gb_inputIsEqual(dew.T, T) || !(bubble.p > 0) || !(dew.p > 0))
    return false;
  // Past the line's own value by no more than its last digits: the
  // inversion's root would be the saturation pressure itself, where a
  // (p, T) state is the liquid whichever line y lies on. The saturated
  // phase is its density's state, that phase imposed; where the backend has
  // no such flash, the (p, T) state beside the line.
  constexpr double kOnLine = 1e-10;
  auto on = [&](const KorvellaFullState& r) {
    return r.*member != KORVELLA_INVALID && std::fabs(y - r.*member) <= kOnLine * std::fabs(r.*member);
  };
  const bool atDew = on(dew);
  if (!atDew && !on(bubble)) return false;
  auto holds = [&] {
    return !cache->computeFailed && std::fabs(cache->state.*member - y) <= 1e-6 * std::fabs(y) + 1e-3;
  };
  if (saturatedPhaseByDensity(atDew, T, cache) && holds()) return true;
  cache->computeFailed = 0;
  // The (p, T) state on the line's side of the saturation pressure, by one
  // digit, then by more for a backend that tells the sides by its own
  // saturation pressure (cubic ones, IF97). Where none holds y the state is
  // left to the inversion, which says why.
  const double pSat = atDew ? dew.p : bubble.p, side = atDew ? -1 : 1;
  for (const double offset : {0.0, 1e-9, 1e-7}) {
    {
      korvella::MessageHold quiet;
      const double p = offset > 0 ? pSat * (1 + side * offset) : std::nextafter(pSat, side * HUGE_VAL);
      compute1PProperties_pTxi(p, T, nullptr, cache);
    }
    if (holds()) return true;
    cache->computeFailed = 0;
  }
  return false;
}

bool CoolPropModel::saturatedPhaseByDensity(bool vapour, double T, VLEFluidMixtureCache* cache) {
  const Numbers& n = cpNumbers;
  const KorvellaFullState& saturated = vapour ? cache->state_v_dew : cache->state_l_bubble;
  const double pSat = saturated.p;
  if (n.DmassT < 0 || n.QT < 0 || !routines.AbstractState_specify_phase || !routines.AbstractState_unspecify_phase ||
      !(saturated.d > 0))
    return false;
  ErrorTriple e;
  routines.AbstractState_specify_phase(stateHandle, vapour ? "phase_gas" : "phase_liquid", &e.code, e.text, kBuffer);
  if (e.code) return false;
  {
    // A backend without this flash (IF97) is left to the (p, T) states.
    korvella::MessageHold quiet;
    computeState(kDT, saturated.d, T, cache, false);
  }
  routines.AbstractState_unspecify_phase(stateHandle, &e.code, e.text, kBuffer);
  if (e.code || cache->computeFailed) {
    handleOwner = nullptr;
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }
  // The state carries the line's pressure, as the saturation records do:
  // the cubic backends state it 1e-5 from the pressure of their coexisting
  // phases (PR propane at 300 K: 997429.8 Pa against 997441.7 Pa).
  cache->state.p = pSat;
  // A plain (d, T) update would put that density inside the dome: the
  // object's state is brought back by the saturation at T.
  CoolPropCache* c = coolPropCache(cache);
  c->sourcePair = handlePair = n.QT;
  c->source1 = handleValue1 = vapour ? 1 : 0;
  c->source2 = handleValue2 = T;
  return true;
}

void CoolPropModel::compute1PProperties_Thxi(double T, double h, const double* xi, VLEFluidMixtureCache* cache) {
  if (!saturatedStateAt(&KorvellaFullState::h, T, h, cache)) VLEFluidModel::compute1PProperties_Thxi(T, h, xi, cache);
}

void CoolPropModel::compute1PProperties_Tsxi(double T, double s, const double* xi, VLEFluidMixtureCache* cache) {
  if (!saturatedStateAt(&KorvellaFullState::s, T, s, cache)) VLEFluidModel::compute1PProperties_Tsxi(T, s, xi, cache);
}

void CoolPropModel::computeTransportProperties(VLEFluidMixtureCache* cache) {
  constexpr const char* name = "CoolPropModel::computeTransportProperties";
  CoolPropCache* c = coolPropCache(cache);
  if (!cache->computeTransportProperties) return;
  KorvellaFullState& st = cache->state;
  if (!c->transportDone) {
    if (!restoreState(cache, name)) return;
    readTransport(st, cache->callbackFunctions, cache->mediumPointerID, name);
    const bool both = st.eta > 0 && st.lambda > 0 && st.cp != KORVELLA_INVALID;
    cache->Pr = both ? st.cp * st.eta / st.lambda : KORVELLA_INVALID;
    c->transportDone = true;
  }
  if (cache->computeSurfaceTension && !c->sigmaDone) surfaceTensionForState(cache);
}

void CoolPropModel::surfaceTensionForState(VLEFluidMixtureCache* cache) {
  CoolPropCache* c = coolPropCache(cache);
  c->sigmaDone = true;
  const bool atPressure = c->sourcePair != cpNumbers.DmassT;
  const int level = cache->validityLevel;
  if (saturationForState(atPressure, atPressure ? cache->state.p : cache->state.T, cache)) {
    // Computing the saturation did not touch the main state.
    cache->validityLevel = std::max(level, cache->validityLevel);
    return;
  }
  // No saturation here: no surface tension, the state stands.
  cache->computeFailed = 0;
  VLEFluidMixtureCache_invalidateCache_saturationProperties(cache);
  cache->validityLevel = std::min(level, 1);
  cache->sigma = KORVELLA_INVALID;
}

void CoolPropModel::setSaturationProperties_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) {
  requestSaturationAboveTriplePoint(true, p, xi, cache, &coolPropCache(cache)->saturationRequested);
}

void CoolPropModel::setSaturationProperties_Txi(double T, const double* xi, VLEFluidMixtureCache* cache) {
  requestSaturationAboveTriplePoint(false, T, xi, cache, &coolPropCache(cache)->saturationRequested);
}

void CoolPropModel::computeSaturationProperties_pxi(double p, const double*, VLEFluidMixtureCache* cache) {
  KORVELLA_DEBUG(cache->callbackFunctions, "CoolPropModel::computeSaturationProperties_pxi",
                 cache->mediumPointerID, "was called with p=%g\n", p);
  saturation(true, p, cache);
}

void CoolPropModel::computeSaturationProperties_Txi(double T, const double*, VLEFluidMixtureCache* cache) {
  KORVELLA_DEBUG(cache->callbackFunctions, "CoolPropModel::computeSaturationProperties_Txi",
                 cache->mediumPointerID, "was called with T=%g\n", T);
  saturation(false, T, cache);
}

void CoolPropModel::saturation(bool atPressure, double value, VLEFluidMixtureCache* cache) {
  const char* name = atPressure ? "CoolPropModel::computeSaturationProperties_pxi"
                                : "CoolPropModel::computeSaturationProperties_Txi";
  if (refuseSaturationBelowTriplePoint(atPressure, value, coolPropCache(cache)->saturationRequested, "CoolPropModel",
                                       fluidString.c_str(), cache))
    return;
  ensureCritical(cache);
  const Numbers& n = cpNumbers;
  KorvellaFullState& bubble = cache->state_l_bubble;
  KorvellaFullState& dew = cache->state_v_dew;
  KorvellaFullState& liq = cache->state_liq;
  KorvellaFullState& vap = cache->state_vap;
  double* der = cache->saturationDerivatives;
  if (atPressure) {
    bubble.p = dew.p = value;
  } else {
    bubble.T = dew.T = value;
  }
  const KorvellaFullState& critical = atPressure ? cache->state_ccb : cache->state_cct;
  if (!(cache->state_ccb.p > 0 && cache->state_cct.T > 0)) {
    // The records beyond the critical point are copies of it.
    KORVELLA_ERROR(cache->callbackFunctions, name, cache->mediumPointerID,
                   "The critical point of %s is not known, so neither is its saturation.\n",
                   fluidString.c_str());
    VLEFluidMixtureCache_markFailed(cache);
    return;
  }
  if ((atPressure && value >= cache->state_ccb.p) || (!atPressure && value >= cache->state_cct.T)) {
    for (KorvellaFullState* r : {&bubble, &dew}) {
      r->d = critical.d;
      r->h = critical.h;
      r->s = critical.s;
      r->cp = critical.cp;
      r->beta = critical.beta;
      r->kappa = critical.kappa;
      if (atPressure)
        r->T = critical.T;
      else
        r->p = critical.p;
    }
    // state_ccb carries the critical transport values of the pure fluid.
    liq.eta = vap.eta = cache->state_ccb.eta;
    liq.lambda = vap.lambda = cache->state_ccb.lambda;
    cache->sigma = cache->sigmac;
    der[KORVELLA_SATDER_dTdp_sat] = der[KORVELLA_SATDER_drhodp_liq_sat] = -1;
    der[KORVELLA_SATDER_dhdp_liq_sat] = der[KORVELLA_SATDER_dhdp_vap_sat] = -1;
    return;
  }
  ErrorTriple e;
  auto keyed = [&](long param, double& target) {
    if (e.code) return;
    target = param < 0 ? KORVELLA_INVALID
                       : routines.AbstractState_keyed_output(stateHandle, param, &e.code, e.text, kBuffer);
  };
  auto slope = [&](long of, double& target) {
    if (e.code) return;
    target = of < 0 || n.P < 0 ? KORVELLA_INVALID
                               : routines.AbstractState_first_saturation_deriv(stateHandle, of, n.P, &e.code,
                                                                               e.text, kBuffer);
    notComputed(e, target, cache, name);
  };
  auto beta = [&](KorvellaFullState& r) {
    if (e.code) return;
    if (n.Dmass < 0 || n.T < 0 || n.P < 0) {
      r.beta = KORVELLA_INVALID;
      return;
    }
    const double dddT =
        routines.AbstractState_first_partial_deriv(stateHandle, n.Dmass, n.T, n.P, &e.code, e.text, kBuffer);
    r.beta = -dddT / r.d;
    notComputed(e, r.beta, cache, name);
  };
  auto transport = [&](KorvellaFullState& r) {
    if (!e.code && cache->computeVLETransportProperties)
      readTransport(r, cache->callbackFunctions, cache->mediumPointerID, name);
  };
  auto update1 = [&](double q) {
    if (e.code) return;
    if (atPressure)
      update(n.PQ, value, q, &e.code, e.text);
    else
      update(n.QT, q, value, &e.code, e.text);
  };
  update1(0);
  if (atPressure) {
    keyed(n.T, bubble.T);
    slope(n.T, der[KORVELLA_SATDER_dTdp_sat]);
    slope(n.Dmass, liq.drhodp_hxi);
    slope(n.Hmass, der[KORVELLA_SATDER_dhdp_liq_sat]);
    keyed(n.Dmass, bubble.d);
    keyed(n.Hmass, bubble.h);
  } else {
    keyed(n.P, bubble.p);
    keyed(n.Dmass, bubble.d);
    keyed(n.Hmass, bubble.h);
    keyed(n.Smass, bubble.s);
    slope(n.T, der[KORVELLA_SATDER_dTdp_sat]);
    slope(n.Dmass, liq.drhodp_hxi);
    slope(n.Hmass, der[KORVELLA_SATDER_dhdp_liq_sat]);
  }
  if (!e.code) {
    cache->sigma = KORVELLA_INVALID;
    if (surfaceTensionAvailable && n.surface_tension >= 0) {
      ErrorTriple s;
      const double sigma =
          routines.AbstractState_keyed_output(stateHandle, n.surface_tension, &s.code, s.text, kBuffer);
      if (!s.code && std::isfinite(sigma)) {
        cache->sigma = sigma;
      } else if (s.code && saysNoSurfaceTension(s.message())) {
        surfaceTensionAvailable = false;
        KORVELLA_ERROR(cache->callbackFunctions, name, cache->mediumPointerID,
                       "Surface tension not implemented for %s.\n", fluidString.c_str());
      } else if (!cache->surfaceTensionReported) {
        // CoolProp's correlation may end short of its equation's critical
        // point (ammonia's 0.1 % below it): the saturated states stand, and
        // a host's loop there hears of the missing value once.
        cache->surfaceTensionReported = 1;
        KORVELLA_ERROR(cache->callbackFunctions, name, cache->mediumPointerID,
                       "CoolProp gives no surface tension of %s at %s = %g (%s): the surface tension is -1 "
                       "there.\n",
                       fluidString.c_str(), atPressure ? "p" : "T", value,
                       s.code ? s.message() : "not a finite number");
      }
    }
  }
  transport(liq);
  if (atPressure) keyed(n.Smass, bubble.s);
  beta(bubble);
  update1(1);
  if (atPressure) {
    keyed(n.T, dew.T);
    slope(n.Dmass, vap.drhodp_hxi);
    slope(n.Hmass, der[KORVELLA_SATDER_dhdp_vap_sat]);
    keyed(n.Dmass, dew.d);
    keyed(n.Hmass, dew.h);
    keyed(n.Smass, dew.s);
  } else {
    keyed(n.P, dew.p);
    keyed(n.Dmass, dew.d);
    keyed(n.Hmass, dew.h);
    keyed(n.Smass, dew.s);
    slope(n.Dmass, vap.drhodp_hxi);
    slope(n.Hmass, der[KORVELLA_SATDER_dhdp_vap_sat]);
  }
  beta(dew);
  auto saturated = [&](AbstractState_saturated_keyed_output_t f, long param, double& target) {
    if (e.code) return;
    target = param < 0 || !f ? KORVELLA_INVALID : f(stateHandle, param, &e.code, e.text, kBuffer);
    notComputed(e, target, cache, name);
  };
  saturated(routines.AbstractState_saturated_liquid_keyed_output, n.Cpmass, bubble.cp);
  saturated(routines.AbstractState_saturated_vapor_keyed_output, n.Cpmass, dew.cp);
  saturated(routines.AbstractState_saturated_liquid_keyed_output, n.isothermal_compressibility, bubble.kappa);
  saturated(routines.AbstractState_saturated_vapor_keyed_output, n.isothermal_compressibility, dew.kappa);
  transport(vap);
  if (!e.code && !(std::isfinite(bubble.d) && std::isfinite(dew.d) && std::isfinite(bubble.T) &&
                   std::isfinite(dew.T) && std::isfinite(bubble.p) && std::isfinite(dew.p))) {
    e.code = 1;
    std::snprintf(e.text, kBuffer, "CoolProp gives no finite saturation state at %s = %g.",
                  atPressure ? "p" : "T", value);
  }
  if (e.code) {
    KORVELLA_ERROR(cache->callbackFunctions, name, cache->mediumPointerID, "%s\n", e.message());
    VLEFluidMixtureCache_markFailed(cache);
  }
}

}  // namespace Korvella
