// The set steps: compare the inputs with the cache, lower the validity level
// as far as the change requires, and recompute from there.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "vlefluid/core/vlefluid_model.h"

namespace Korvella {

namespace {

enum TwoPhaseTest { ASCENDING, DESCENDING, EITHER_ORDER };

double minOf(double a, double b) { return a < b ? a : b; }

bool compositionEqual(const VLEFluidMixtureCache* cache, const double* xi) {
  if (cache->nc <= 1 || !xi || !cache->state.xi) return true;
  return Gb_inputsAreEqual_xi(xi, cache->state.xi, cache->nc);
}

void copyComposition(const double* xi, VLEFluidMixtureCache* cache) {
  if (cache->nc < 2 || !xi || !cache->state.xi) return;
  double sum = 0.0;
  for (int i = 0; i < cache->nc - 1; ++i) {
    cache->state.xi[i] = xi[i];
    sum += xi[i];
  }
  cache->state.xi[cache->nc - 1] = 1.0 - sum;
}

void lowerLevel(VLEFluidMixtureCache* cache, int level) {
  if (cache->validityLevel > level) cache->validityLevel = level;
}

bool strictlyInside(double y, double yBubble, double yDew) {
  return (y - yBubble) * (yDew - y) > 0.0;
}

// Whether the saturation held found both lines. A line the model did not
// find (a mixture without a bubble point at this pressure) holds the invalid
// marker, which is also a legal input: the sides of the dome cannot be told
// apart by it, so no state there takes over another's phases.
bool bothLinesFound(const VLEFluidMixtureCache* cache) {
  auto found = [](const KorvellaFullState& line) {
    return line.T != KORVELLA_INVALID && line.T != KORVELLA_NOT_COMPUTED;
  };
  return found(cache->state_l_bubble) && found(cache->state_v_dew);
}

bool insideQuality(double q) { return (1.0 - q) * q > 0.0; }

bool twoPhaseBy(TwoPhaseTest test, double y, double yBubble, double yDew) {
  switch (test) {
    case ASCENDING:
      return yBubble < y && y < yDew;
    case DESCENDING:
      return yBubble > y && y > yDew;
    default:
      return (yBubble - y) * (yDew - y) < 0.0;
  }
}

// The set steps' short name for it.
bool stepFailed(const VLEFluidMixtureCache* cache) {
  return VLEFluidMixtureCache_stepFailed(cache);
}

// Whatever a model's computation returned, a state without a positive finite
// pressure, temperature and density or with a non-finite enthalpy or entropy
// is no answer (a solver that ran out of its range can leave NaN or a negative
// pressure behind without saying so).
void refuseUnphysicalState(VLEFluidMixtureCache* cache, double in1, double in2) {
  const KorvellaFullState& st = cache->state;
  auto positive = [](double v) { return v > 0.0 && std::isfinite(v); };
  if (positive(st.p) && positive(st.T) && positive(st.d) && std::isfinite(st.h) && std::isfinite(st.s))
    return;
  KORVELLA_ERROR(cache->callbackFunctions, "VLEFluidModel::setState", cache->mediumPointerID,
                 "No state found for the inputs %g and %g: the computation ended at p = %g Pa, T = %g K, "
                 "d = %g kg/m3, h = %g J/kg, s = %g J/(kg K).\n",
                 in1, in2, st.p, st.T, st.d, st.h, st.s);
  VLEFluidMixtureCache_markFailed(cache);
}

// A set step starts: a failure stored for exactly these inputs is answered
// again (true: nothing to do); any other request starts from nothing.
bool answerStoredFailure(VLEFluidMixtureCache* cache, int step, double in1, double in2,
                         const double* xi) {
  cache->computeFailed = 0;
  if (cache->failedStep == KORVELLA_FAILED_NONE) return false;
  if (cache->failedStep == step && Gb_inputIsEqual(in1, cache->failedInput1) &&
      Gb_inputIsEqual(in2, cache->failedInput2) && compositionEqual(cache, xi))
    return true;
  cache->failedStep = KORVELLA_FAILED_NONE;
  cache->validityLevel = 0;
  return false;
}

void setPhaseTransport(VLEFluidMixtureCache* cache, const double (&values)[4]) {
  cache->state_liq.eta = values[0];
  cache->state_liq.lambda = values[1];
  cache->state_vap.eta = values[2];
  cache->state_vap.lambda = values[3];
}

// The saturated states a kept saturation transport belongs to.
void saturationMark(const VLEFluidMixtureCache* cache, double (&mark)[6]) {
  const KorvellaFullState &bubble = cache->state_l_bubble, &dew = cache->state_v_dew;
  const double values[6] = {bubble.p, bubble.T, bubble.h, dew.p, dew.T, dew.h};
  std::copy(std::begin(values), std::end(values), std::begin(mark));
}

// A mixture's saturation is about to be computed: the phases' transport
// values are what it gives them, not what an earlier state left.
void startSaturationTransport(VLEFluidMixtureCache* cache) {
  if (cache->nc > 1)
    setPhaseTransport(cache, {KORVELLA_NOT_COMPUTED, KORVELLA_NOT_COMPUTED, KORVELLA_NOT_COMPUTED,
                              KORVELLA_NOT_COMPUTED});
}

// A mixture's phases hold the compositions of a saturation at a pressure
// until a saturation at a temperature replaces it: the models that compute
// compositions there write them again, and no other state's are answered.
// (The cubic split takes this marker as "start afresh", as on a new object.)
void startPhaseCompositionsAtT(VLEFluidMixtureCache* cache) {
  if (cache->nc <= 1) return;
  for (KorvellaFullState* phase : {&cache->state_liq, &cache->state_vap})
    if (phase->xi) std::fill(phase->xi, phase->xi + cache->nc, KORVELLA_NOT_COMPUTED);
}

void keepSaturationTransport(VLEFluidMixtureCache* cache) {
  if (cache->nc <= 1) return;
  const KorvellaFullState &liq = cache->state_liq, &vap = cache->state_vap;
  const double values[4] = {liq.eta, liq.lambda, vap.eta, vap.lambda};
  std::copy(std::begin(values), std::end(values), std::begin(cache->saturationTransport));
  saturationMark(cache, cache->saturationTransportOf);
  cache->saturationTransportKept = 1;
}

// A mixture's phase steps of a new state start from what the saturation gave
// the phases. Saturated states that a step outside these computed come
// without a kept value, and the phases stay as that step left them.
void startPhaseTransport(VLEFluidMixtureCache* cache) {
  if (cache->nc <= 1 || !cache->saturationTransportKept) return;
  double mark[6];
  saturationMark(cache, mark);
  if (std::equal(std::begin(mark), std::end(mark), std::begin(cache->saturationTransportOf)))
    setPhaseTransport(cache, cache->saturationTransport);
}

// The step failed: nothing it would have delivered is left readable.
void storeFailure(VLEFluidMixtureCache* cache, int step, double in1, double in2) {
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  VLEFluidMixtureCache_invalidateCache_saturationProperties(cache);
  VLEFluidMixtureCache_invalidateCache_mixtureVLEProperties(cache);
  setPhaseTransport(cache, {KORVELLA_INVALID, KORVELLA_INVALID, KORVELLA_INVALID, KORVELLA_INVALID});
  cache->saturationTransportKept = 0;
  VLEFluidMixtureCache_forgetPhases(cache);
  cache->twoPhase = 0;
  cache->computeFailed = 0;
  cache->transportPending = 0;
  cache->restPending = 0;
  cache->failedStep = step;
  cache->failedInput1 = in1;
  cache->failedInput2 = in2;
  cache->validityLevel = 4;
}

}  // namespace

// What distinguishes the seven two-variable pairs.
#define KORVELLA_PAIR_TRAITS(pair, kIsFirst, atPressure, yMember, testKind)                    \
  struct Pair_##pair {                                                                         \
    static constexpr int id = KORVELLA_FAILED_##pair;                                          \
    static constexpr bool kFirst = kIsFirst;                                                   \
    static constexpr bool pressure = atPressure;                                               \
    static constexpr double KorvellaFullState::*y = &KorvellaFullState::yMember;               \
    static constexpr TwoPhaseTest test = testKind;                                             \
    static void setVLE(VLEFluidModel* m, double a, double b, const double* xi,                 \
                       VLEFluidMixtureCache* c) {                                              \
      m->setVLE_##pair(a, b, xi, c);                                                           \
    }                                                                                          \
    static void computeProperties(VLEFluidModel* m, double a, double b, const double* xi,      \
                                  VLEFluidMixtureCache* c) {                                   \
      m->computeProperties_##pair(a, b, xi, c);                                                \
    }                                                                                          \
    static void computeVLE(VLEFluidModel* m, double a, double b, const double* xi,             \
                           VLEFluidMixtureCache* c) {                                          \
      m->computeVLEProperties_##pair(a, b, xi, c);                                             \
    }                                                                                          \
    static void computeVLEAdditional(VLEFluidModel* m, double a, double b, const double* xi,   \
                                     VLEFluidMixtureCache* c) {                                \
      m->computeVLEAdditionalProperties_##pair(a, b, xi, c);                                   \
    }                                                                                          \
    static void computeVLETransport(VLEFluidModel* m, double a, double b, const double* xi,    \
                                    VLEFluidMixtureCache* c) {                                 \
      m->computeVLETransportProperties_##pair(a, b, xi, c);                                    \
    }                                                                                          \
  };
KORVELLA_PAIR_TRAITS(dTxi, false, false, d, DESCENDING)
KORVELLA_PAIR_TRAITS(phxi, true, true, h, ASCENDING)
KORVELLA_PAIR_TRAITS(psxi, true, true, s, ASCENDING)
KORVELLA_PAIR_TRAITS(pTxi, true, true, T, EITHER_ORDER)
KORVELLA_PAIR_TRAITS(Thxi, true, false, h, ASCENDING)
KORVELLA_PAIR_TRAITS(Tsxi, true, false, s, ASCENDING)
KORVELLA_PAIR_TRAITS(pdxi, true, true, d, DESCENDING)
#undef KORVELLA_PAIR_TRAITS

namespace {
double KorvellaFullState::*saturationMember(bool pressure) {
  return pressure ? &KorvellaFullState::p : &KorvellaFullState::T;
}
// The cricondenbar pressure or cricondentherm temperature bounding the
// saturation variable.
double boundOf(const VLEFluidMixtureCache* cache, bool pressure) {
  return pressure ? cache->state_ccb.p : cache->state_cct.T;
}

// Whether the saturated states held are those at k (a pressure or a
// temperature): both lines, since after a saturation at T of a medium with a
// glide the bubble state may lie at k while the dew state lies at another
// pressure. At the bound, which a request beyond it is held to, the lines
// hold the bounding state; a saturation asked beyond the bound at the other
// variable holds it with that request's own value in place of the bound's
// (T = 380 K with R134a's critical pressure), which is no state at k.
bool saturationHeldAt(double k, bool pressure, const VLEFluidMixtureCache* cache) {
  double KorvellaFullState::*member = saturationMember(pressure);
  const KorvellaFullState &bubble = cache->state_l_bubble, &dew = cache->state_v_dew;
  if (!(Gb_inputIsEqual(k, bubble.*member) && Gb_inputIsEqual(k, dew.*member))) return false;
  if (!(k >= boundOf(cache, pressure))) return true;
  double KorvellaFullState::*other = saturationMember(!pressure);
  const double atBound = (pressure ? cache->state_ccb : cache->state_cct).*other;
  return Gb_inputIsEqual(atBound, bubble.*other) && Gb_inputIsEqual(atBound, dew.*other);
}

// Whether a pair's saturation at k (bounded by K) is held. A mixture whose
// model has no saturation at a temperature holds none there, whatever the
// lines hold: the bounding state of a request by pressure can carry the
// cricondentherm's temperature too, and is not that saturation.
template <typename P>
bool saturationHeldFor(const VLEFluidModel* model, double k, double K,
                       const VLEFluidMixtureCache* cache) {
  if (!P::pressure && cache->nc > 1 && !model->mixtureSaturation_T()) return false;
  return saturationHeldAt(minOf(k, K), P::pressure, cache);
}

// Where a request's y lies against the saturated states held: on the
// liquid's side of the dome (on the bubble line too), on the vapour's, or
// neither (inside, or lines not found) where its phases are its own.
enum PhasesSide { kNoSide = 0, kLiquidSide, kVapourSide };
template <typename P>
int sideOf(double y, const VLEFluidMixtureCache* cache) {
  if (!bothLinesFound(cache)) return kNoSide;
  const double yBubble = cache->state_l_bubble.*P::y, yDew = cache->state_v_dew.*P::y;
  if (!std::isfinite(y) || strictlyInside(y, yBubble, yDew)) return kNoSide;
  // Without a dome between the lines the pair's own sense tells the sides.
  const double towardsDew = yDew != yBubble ? yDew - yBubble : P::test == DESCENDING ? -1.0 : 1.0;
  const double along = (y - yBubble) * towardsDew;
  if (yDew == yBubble && along == 0.0) return kNoSide;
  return along <= 0.0 ? kLiquidSide : kVapourSide;
}

// Whether the phase records held are those of this request at (in1, in2).
template <typename P>
bool phasesHeldFor(double in1, double in2, const VLEFluidMixtureCache* cache) {
  const double k = P::kFirst ? in1 : in2, y = P::kFirst ? in2 : in1;
  const KorvellaFullState& st = cache->state;
  if (cache->phasesOfState && Gb_inputIsEqual(y, st.*P::y) &&
      Gb_inputIsEqual(k, st.*saturationMember(P::pressure)))
    return true;
  if (cache->phasesPair == P::id && Gb_inputIsEqual(in1, cache->phasesInput1) &&
      Gb_inputIsEqual(in2, cache->phasesInput2))
    return true;
  const int side = sideOf<P>(y, cache);
  return side != kNoSide && side == cache->phasesSide;
}

void notePhases(int step, double in1, double in2, int side, VLEFluidMixtureCache* cache) {
  cache->phasesSide = side;
  cache->phasesPair = step;
  cache->phasesInput1 = in1;
  cache->phasesInput2 = in2;
  cache->phasesOfState = 0;
}
}  // namespace

template <typename P>
void VLEFluidModel::runOptionalSteps(double in1, double in2, const double* xi,
                                     VLEFluidMixtureCache* cache) {
  if (!cache->skipVLE) {
    if (cache->computeVLEAdditionalProperties) P::computeVLEAdditional(this, in1, in2, xi, cache);
    if (!cache->skipVLE && cache->computeVLETransportProperties)
      P::computeVLETransport(this, in1, in2, xi, cache);
  }
  cache->transportPending = 0;
  if (!cache->computeTransportProperties) return;
  if (cache->deferTransport)
    cache->transportPending = 1;
  else
    computeTransportProperties(cache);
}

void VLEFluidModel::runPendingTransport(int step, double in1, double in2,
                                        VLEFluidMixtureCache* cache) {
  if (!cache->transportPending || cache->deferTransport) return;
  cache->transportPending = 0;
  if (!cache->computeTransportProperties) return;
  computeTransportProperties(cache);
  if (stepFailed(cache)) storeFailure(cache, step, in1, in2);
}

template <typename P>
void VLEFluidModel::setStateOf(double in1, double in2, const double* xi,
                               VLEFluidMixtureCache* cache) {
  if (answerStoredFailure(cache, P::id, in1, in2, xi)) return;
  VLEFluidMixtureCache_dropPartState(cache);
  double KorvellaFullState::*kMember = saturationMember(P::pressure);
  const double k = P::kFirst ? in1 : in2;
  const double y = P::kFirst ? in2 : in1;
  const double K = boundOf(cache, P::pressure);
  KorvellaFullState& st = cache->state;
  if (!compositionEqual(cache, xi)) {
    cache->validityLevel = 0;
  } else if (!saturationHeldFor<P>(this, k, K, cache) && !cache->skipVLE) {
    lowerLevel(cache, 1);
  } else if (!(Gb_inputIsEqual(y, st.*P::y) && Gb_inputIsEqual(k, st.*kMember))) {
    int n = 3;
    if (cache->nc > 1 && k < K) {
      const double yOld = st.*P::y;
      const double yBubble = cache->state_l_bubble.*P::y, yDew = cache->state_v_dew.*P::y;
      if (yOld == KORVELLA_NOT_COMPUTED || strictlyInside(yOld, yBubble, yDew) ||
          strictlyInside(y, yBubble, yDew) || !bothLinesFound(cache))
        n = 2;
    }
    lowerLevel(cache, n);
  } else if (P::test == EITHER_ORDER && cache->twoPhase && cache->nc <= 1) {
    // A (p,T) pair names no two-phase state of a pure medium: a mixture held
    // from another pair at this p and T is not this pair's answer.
    lowerLevel(cache, 3);
  }
  if (cache->validityLevel == 4) return runPendingTransport(P::id, in1, in2, cache);

  cache->restPending = 0;
  P::setVLE(this, in1, in2, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, P::id, in1, in2);
  cache->twoPhase = cache->skipVLE ? 0
                                   : twoPhaseBy(P::test, y, cache->state_l_bubble.*P::y,
                                                cache->state_v_dew.*P::y);
  P::computeProperties(this, in1, in2, xi, cache);
  if (physicalStates && !stepFailed(cache)) refuseUnphysicalState(cache, in1, in2);
  if (stepFailed(cache)) return storeFailure(cache, P::id, in1, in2);
  runOptionalSteps<P>(in1, in2, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, P::id, in1, in2);
  cache->phasesOfState = 1;
  cache->validityLevel = 4;
}

template <typename P>
void VLEFluidModel::setVLEOf(double in1, double in2, const double* xi,
                             VLEFluidMixtureCache* cache) {
  if (answerStoredFailure(cache, P::id, in1, in2, xi)) return;
  VLEFluidMixtureCache_dropPartState(cache);
  double KorvellaFullState::*kMember = saturationMember(P::pressure);
  const double k = P::kFirst ? in1 : in2;
  const double y = P::kFirst ? in2 : in1;
  double K = boundOf(cache, P::pressure);
  if (compositionEqual(cache, xi) && K != KORVELLA_NOT_COMPUTED) {
    if (!saturationHeldFor<P>(this, k, K, cache) && !cache->skipVLE)
      lowerLevel(cache, 1);
    // A phase-only request replaces the phases without naming a main state:
    // the phases held are compared with the request they belong to.
    if (cache->nc > 1 && cache->validityLevel > 2 && !phasesHeldFor<P>(in1, in2, cache))
      lowerLevel(cache, 2);
    if (cache->validityLevel > 2) return;
  } else {
    cache->validityLevel = 0;
  }
  if (cache->validityLevel == 0) {
    if (P::pressure)
      setCricondenbar_xi(xi, cache);
    else
      setCricondentherm_xi(xi, cache);
    if (stepFailed(cache)) return storeFailure(cache, P::id, in1, in2);
  }
  if (cache->skipVLE) return;
  K = boundOf(cache, P::pressure);
  const double kSat = minOf(k, K);
  if (cache->validityLevel <= 1) {
    startSaturationTransport(cache);
    cache->state_l_bubble.*kMember = cache->state_v_dew.*kMember = kSat;
    if (!P::pressure) startPhaseCompositionsAtT(cache);
    if (P::pressure)
      computeSaturationProperties_pxi(kSat, xi, cache);
    else if (cache->nc > 1 && !mixtureSaturation_T())
      markNoSaturation_T(cache);
    else
      computeSaturationProperties_Txi(kSat, xi, cache);
    if (stepFailed(cache)) return storeFailure(cache, P::id, in1, in2);
    keepSaturationTransport(cache);
    cache->validityLevel = 2;
  }
  cache->twoPhase =
      twoPhaseBy(P::test, y, cache->state_l_bubble.*P::y, cache->state_v_dew.*P::y);
  cache->state_liq.*kMember = cache->state_vap.*kMember = kSat;
  // The phases of one state are not another's.
  startPhaseTransport(cache);
  if (P::kFirst)
    P::computeVLE(this, kSat, in2, xi, cache);
  else
    P::computeVLE(this, in1, kSat, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, P::id, in1, in2);
  notePhases(P::id, in1, in2, sideOf<P>(y, cache), cache);
  cache->validityLevel = 3;
}

#define KORVELLA_X(pair)                                                                  \
  void VLEFluidModel::setState_##pair(double in1, double in2, const double* xi,           \
                                      VLEFluidMixtureCache* cache) {                      \
    setStateOf<Pair_##pair>(in1, in2, xi, cache);                                         \
  }                                                                                       \
  void VLEFluidModel::setVLE_##pair(double in1, double in2, const double* xi,             \
                                    VLEFluidMixtureCache* cache) {                        \
    setVLEOf<Pair_##pair>(in1, in2, xi, cache);                                           \
  }
KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X

void VLEFluidModel::setCricondenbar_xi(const double* xi, VLEFluidMixtureCache* cache) {
  if ((cache->validityLevel > 0 && compositionEqual(cache, xi)) || cache->nc <= 1) return;
  copyComposition(xi, cache);
  computeCricondenbar_xi(cache->state.xi, cache);
  cache->validityLevel = 1;
  // Models that keep the molar mass in the cache store it here; the base
  // version sees a current cricondenbar and computes nothing again.
  M_xi(cache->state.xi, cache);
}

void VLEFluidModel::setCricondentherm_xi(const double* xi, VLEFluidMixtureCache* cache) {
  if ((cache->validityLevel > 0 && compositionEqual(cache, xi)) || cache->nc <= 1) return;
  copyComposition(xi, cache);
  computeCricondentherm_xi(cache->state.xi, cache);
  cache->validityLevel = 1;
  M_xi(cache->state.xi, cache);
}

void VLEFluidModel::takeComposition_xi(const double* xi, VLEFluidMixtureCache* cache) {
  if (compositionEqual(cache, xi)) return;
  copyComposition(xi, cache);
  cache->failedStep = KORVELLA_FAILED_NONE;
  cache->validityLevel = 0;
}

void VLEFluidModel::setSaturationAt(bool atPressure, double value, const double* xi,
                                    VLEFluidMixtureCache* cache) {
  if (cache->skipVLE) return;
  const int step = atPressure ? KORVELLA_FAILED_SAT_p : KORVELLA_FAILED_SAT_T;
  if (answerStoredFailure(cache, step, value, 0.0, xi)) return;
  double KorvellaFullState::*member = saturationMember(atPressure);
  if (compositionEqual(cache, xi) && boundOf(cache, atPressure) != KORVELLA_NOT_COMPUTED) {
    if (!Gb_inputIsEqual(value, cache->state_l_bubble.*member) ||
        !Gb_inputIsEqual(value, cache->state_v_dew.*member))
      lowerLevel(cache, 1);
    if (cache->validityLevel > 1) return;
  } else {
    cache->validityLevel = 0;
  }
  cache->state_l_bubble.*member = cache->state_v_dew.*member = value;
  startSaturationTransport(cache);
  if (!atPressure) startPhaseCompositionsAtT(cache);
  if (cache->validityLevel == 0) {
    if (atPressure)
      setCricondenbar_xi(xi, cache);
    else
      setCricondentherm_xi(xi, cache);
    if (stepFailed(cache)) return storeFailure(cache, step, value, 0.0);
    if (cache->validityLevel > 1) {
      keepSaturationTransport(cache);
      cache->validityLevel = 2;
      return;
    }
  }
  if (atPressure)
    computeSaturationProperties_pxi(value, xi, cache);
  else
    computeSaturationProperties_Txi(value, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, step, value, 0.0);
  keepSaturationTransport(cache);
  cache->validityLevel = 2;
}

void VLEFluidModel::setSaturationProperties_pxi(double p, const double* xi,
                                                VLEFluidMixtureCache* cache) {
  setSaturationAt(true, p, xi, cache);
}

void VLEFluidModel::setSaturationProperties_Txi(double T, const double* xi,
                                                VLEFluidMixtureCache* cache) {
  setSaturationAt(false, T, xi, cache);
}

void VLEFluidModel::setSaturationProperties_dxi(double d, const double* xi,
                                                VLEFluidMixtureCache* cache) {
  if (cache->skipVLE) return;
  if (answerStoredFailure(cache, KORVELLA_FAILED_SAT_d, d, 0.0, xi)) return;
  bool skipToEnd = false;
  if (compositionEqual(cache, xi) && cache->state_cct.T != KORVELLA_NOT_COMPUTED) {
    if (!(Gb_inputIsEqual(d, cache->state_l_bubble.d) && Gb_inputIsEqual(d, cache->state_v_dew.d)))
      lowerLevel(cache, 1);
    if (cache->validityLevel > 1) return;
  } else {
    cache->validityLevel = 0;
  }
  if (cache->validityLevel == 0) {
    // The step reads the composition from the cache, as its twin in
    // setSaturationAt has it through setCricondentherm_xi.
    copyComposition(xi, cache);
    computeCricondentherm_xi(cache->state.xi, cache);
    if (stepFailed(cache)) return storeFailure(cache, KORVELLA_FAILED_SAT_d, d, 0.0);
    skipToEnd = cache->validityLevel > 1;
  }
  if (!skipToEnd) {
    computeSaturationProperties_dxi(d, xi, cache);
    if (stepFailed(cache)) return storeFailure(cache, KORVELLA_FAILED_SAT_d, d, 0.0);
  }
  cache->validityLevel = 2;
  if (d > cache->state_ccb.d)
    cache->state_l_bubble.d = d;
  else
    cache->state_v_dew.d = d;
}

void VLEFluidModel::setSaturationProperties_pT(double p, double T, VLEFluidMixtureCache* cache) {
  if (cache->skipVLE) return;
  cache->computeFailed = 0;
  // A failure that a step at p or T stored is not this step's: left in
  // place, it failed every saturation at (p, T) that followed, silently.
  if (cache->failedStep != KORVELLA_FAILED_NONE) {
    cache->failedStep = KORVELLA_FAILED_NONE;
    cache->validityLevel = 0;
  }
  const bool samePressure = Gb_inputIsEqual(p, cache->state_l_bubble.p) &&
                            Gb_inputIsEqual(p, cache->state_v_dew.p);
  const bool sameTemperature = Gb_inputIsEqual(T, cache->state_l_bubble.T) &&
                               Gb_inputIsEqual(T, cache->state_v_dew.T);
  // A saturation of both p and T (a sorption pair's composition) is the
  // cache's only where both are the ones it was computed at.
  if (!(samePressure && sameTemperature)) lowerLevel(cache, 0);
  if (cache->validityLevel <= 1) {
    computeSaturationProperties_pT(p, T, cache);
    if (stepFailed(cache)) {
      // Nothing of the saturation may be reused after a failed step.
      VLEFluidMixtureCache_invalidateCache_saturationProperties(cache);
      cache->computeFailed = 0;
      cache->validityLevel = 0;
    }
  }
}

void VLEFluidModel::setQualityVLE(bool atPressure, double value, double q, const double* xi,
                                  VLEFluidMixtureCache* cache) {
  const int step = atPressure ? KORVELLA_FAILED_pqxi : KORVELLA_FAILED_Tqxi;
  if (answerStoredFailure(cache, step, value, q, xi)) return;
  double KorvellaFullState::*member = saturationMember(atPressure);
  double K = boundOf(cache, atPressure);
  bool straightToVLE = false;
  if (compositionEqual(cache, xi) && K != KORVELLA_NOT_COMPUTED) {
    if (!saturationHeldAt(minOf(value, K), atPressure, cache)) {
      lowerLevel(cache, 1);
    } else if (cache->nc > 1 && !Gb_inputIsEqual(q, cache->q) &&
               (insideQuality(cache->q) || insideQuality(q))) {
      cache->validityLevel = 2;
      if (cache->skipVLE) return;
      straightToVLE = true;
    }
    if (!straightToVLE && cache->validityLevel > 2) return;
  } else {
    cache->validityLevel = 0;
  }
  if (!straightToVLE) {
    if (cache->validityLevel == 0) {
      if (atPressure)
        setCricondenbar_xi(xi, cache);
      else
        setCricondentherm_xi(xi, cache);
      if (stepFailed(cache)) return storeFailure(cache, step, value, q);
    }
    if (cache->skipVLE) return;
  }
  K = boundOf(cache, atPressure);
  const double kSat = minOf(value, K);
  if (!straightToVLE && cache->validityLevel <= 1) {
    startSaturationTransport(cache);
    cache->state_l_bubble.*member = cache->state_v_dew.*member = kSat;
    if (atPressure)
      computeSaturationProperties_pxi(kSat, xi, cache);
    else
      computeSaturationProperties_Txi(kSat, xi, cache);
    if (stepFailed(cache)) return storeFailure(cache, step, value, q);
    keepSaturationTransport(cache);
    cache->validityLevel = 2;
  }
  cache->state_liq.*member = cache->state_vap.*member = kSat;
  startPhaseTransport(cache);
  if (atPressure)
    computeVLEProperties_pqxi(kSat, q, xi, cache);
  else
    computeVLEProperties_Tqxi(kSat, q, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, step, value, q);
  // No other pair shares a quality's phases: the quality steps keep their own.
  notePhases(step, value, q, kNoSide, cache);
  cache->validityLevel = 3;
}

void VLEFluidModel::setVLE_pqxi(double p, double q, const double* xi, VLEFluidMixtureCache* cache) {
  setQualityVLE(true, p, q, xi, cache);
}

void VLEFluidModel::setVLE_Tqxi(double T, double q, const double* xi, VLEFluidMixtureCache* cache) {
  setQualityVLE(false, T, q, xi, cache);
}

void VLEFluidModel::setState_pqxi(double p, double q, const double* xi,
                                  VLEFluidMixtureCache* cache) {
  if (q <= 0.0 || q >= 1.0) cache->validityLevel = 2;
  if (answerStoredFailure(cache, KORVELLA_FAILED_pqxi, p, q, xi)) return;
  const double K = cache->state_ccb.p;
  if (!compositionEqual(cache, xi)) {
    cache->validityLevel = 0;
  } else if (!Gb_inputIsEqual(minOf(p, K), cache->state_l_bubble.p)) {
    lowerLevel(cache, 1);
  } else if (!(Gb_inputIsEqual(q, cache->q) && Gb_inputIsEqual(p, cache->state.p))) {
    int n = 3;
    if (cache->nc > 1 && p < K && (insideQuality(cache->q) || insideQuality(q))) n = 2;
    lowerLevel(cache, n);
  }
  if (cache->validityLevel == 4) return runPendingTransport(KORVELLA_FAILED_pqxi, p, q, cache);
  const double qClamped = q > 0.0 ? minOf(q, 1.0) : 0.0;
  setVLE_pqxi(p, qClamped, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, KORVELLA_FAILED_pqxi, p, q);
  cache->twoPhase = cache->skipVLE ? 0 : 1;
  cache->state.h = Gb_linearInterpolation(cache->q, cache->state_liq.h, cache->state_vap.h);
  const double h = cache->state.h;
  computeProperties_phxi(p, h, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, KORVELLA_FAILED_pqxi, p, q);
  runOptionalSteps<Pair_phxi>(p, h, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, KORVELLA_FAILED_pqxi, p, q);
  cache->phasesOfState = 1;
  cache->validityLevel = 4;
  cache->q = qClamped;
}

void VLEFluidModel::setState_Tqxi(double T, double q, const double* xi,
                                  VLEFluidMixtureCache* cache) {
  if (answerStoredFailure(cache, KORVELLA_FAILED_Tqxi, T, q, xi)) return;
  const double K = cache->state_cct.T;
  if (!compositionEqual(cache, xi)) {
    cache->validityLevel = 0;
  } else if (!Gb_inputIsEqual(minOf(T, K), cache->state_l_bubble.T)) {
    lowerLevel(cache, 1);
  } else if (!(Gb_inputIsEqual(q, cache->q) && Gb_inputIsEqual(T, cache->state.T))) {
    int n = 3;
    if (cache->nc > 1 && T < K && (insideQuality(cache->q) || insideQuality(q))) n = 2;
    lowerLevel(cache, n);
  }
  if (cache->validityLevel == 4) return runPendingTransport(KORVELLA_FAILED_Tqxi, T, q, cache);
  setVLE_Tqxi(T, q, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, KORVELLA_FAILED_Tqxi, T, q);
  cache->twoPhase = cache->skipVLE ? 0 : 1;
  // A flash's phases are no lever-rule pair for the entropy: its state is
  // the (p, T) state of that quality.
  const bool flash = !cache->skipVLE && insideQuality(q) && twoPhaseFlash() &&
                     T < cache->state_cct.T;
  if (flash) {
    computeFlashedState_Tqxi(T, q, xi, cache);
    if (stepFailed(cache)) return storeFailure(cache, KORVELLA_FAILED_Tqxi, T, q);
    cache->q = q;
  } else {
    cache->state.s = Gb_linearInterpolation(cache->q, cache->state_liq.s, cache->state_vap.s);
  }
  const double s = cache->state.s;
  if (!flash) computeProperties_Tsxi(T, s, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, KORVELLA_FAILED_Tqxi, T, q);
  runOptionalSteps<Pair_Tsxi>(T, s, xi, cache);
  if (stepFailed(cache)) return storeFailure(cache, KORVELLA_FAILED_Tqxi, T, q);
  cache->phasesOfState = 1;
  cache->validityLevel = 4;
}

}  // namespace Korvella

bool VLEFluidMixtureCache_answerStoredFailure(VLEFluidMixtureCache* cache, int step, double in1,
                                              double in2, const double* xi) {
  return Korvella::answerStoredFailure(cache, step, in1, in2, xi);
}

void VLEFluidMixtureCache_storeFailure(VLEFluidMixtureCache* cache, int step, double in1,
                                       double in2) {
  Korvella::storeFailure(cache, step, in1, in2);
}
