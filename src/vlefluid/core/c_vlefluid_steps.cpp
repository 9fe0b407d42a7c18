/*
 * Brings a VLE fluid cache up to date for new inputs, redoing as little as the change allows.
 * Progress is kept in validityLevel: 1 stands for the composition data, 2 for the saturation
 * records, 3 for the liquid and vapour records, 4 for the main state. A set step compares its
 * inputs with the cached ones, lowers the level to what still holds, runs the record's compute
 * slots from there up and stores the new level through finish. The setState steps call the setVLE
 * slot first, because the phase decision needs the saturation records.
 */
#include "vlefluid/core/c_vlefluid_steps.h"

#include <utility>

#include "foundation/globals.h"
#include "foundation/message.h"
#include "vlefluid/core/two_phase_models.h"

namespace {

using Member = double KorvellaFullState::*;

// The comparison is false for a NaN in either argument, so b is returned then.
double minOf(double a, double b) { return a < b ? a : b; }

bool compositionUnchanged(const VLEFluidMixtureCache* cache, const double* xi) {
  // A null xi, here or in the cache, counts as unchanged, as does a one-component medium, whose
  // composition cannot vary.
  if (cache->nc <= 1 || !xi || !cache->state.xi) return true;
  return Gb_inputsAreEqual_xi(xi, cache->state.xi, cache->nc) != 0;
}

void lowerLevel(VLEFluidMixtureCache* cache, int level) {
  // The level may only go down here; raising it would declare records valid that no step has
  // computed.
  if (cache->validityLevel > level) cache->validityLevel = level;
}

// True when the old or the new value lies strictly between the saturation values. The products are
// positive in between whichever bound is larger, so the test serves enthalpies and densities
// alike. With bounds 200 and 400, a move from 300 to 500 gives 100 * 100 > 0 and counts; a move
// from 100 to 500 jumps over the whole region, gives -100 * 300 twice and does not.
bool crossesSaturation(double vOld, double v, double vBubble, double vDew) {
  return (vOld - vBubble) * (vDew - vOld) > 0.0 || (vDew - v) * (v - vBubble) > 0.0;
}

// Every set step starts here. A failure stored by an earlier call must not
// let a repeat of its inputs answer from the cache, nor a state left
// part-computed for a record-only call answer a call that may read more.
void forgetFailure(VLEFluidMixtureCache* cache) {
  // Runs ahead of the early return, because part-computed states occur without a failure too.
  VLEFluidMixtureCache_dropPartState(cache);
  if (!cache->computeFailed) return;
  cache->computeFailed = 0;
  cache->validityLevel = 0;
}

// A failed step leaves nothing it would have delivered readable: the records
// an earlier step filled would be answered for these inputs otherwise.
void finish(VLEFluidMixtureCache* cache, int level) {
  // On failure the requested level is ignored, which is why the early exits can pass 0.
  if (!cache->computeFailed) {
    cache->validityLevel = level;
    return;
  }
  VLEFluidMixtureCache_invalidateCache_properties(cache);
  VLEFluidMixtureCache_invalidateCache_saturationProperties(cache);
  VLEFluidMixtureCache_invalidateCache_mixtureVLEProperties(cache);
  // The default computeProperties branches on this flag, so it must not outlive the records it was
  // derived from.
  cache->twoPhase = 0;
  cache->validityLevel = 0;
}

// What distinguishes the set and VLE steps of one input pair. Pressure pairs
// clamp p to the cricondenbar, the density-temperature pair T to the
// cricondentherm; v is the input that locates the state against the
// saturation values.
struct PairRule {
  bool temperatureClamp;      // dTxi
  bool vIsFirst;              // v is input a (dTxi: d), else input b
  Member v;                   // the state member of v
  Member first;               // the state member of input a
  Member second;              // the state member of input b
  // Passed to inside by setVLE. The order is seen from the bubble value to the dew value: 0 fits
  // enthalpy and entropy, 1 fits density.
  int vleTest;                // 0: ascending, 1: descending, 2: either order
  // Passed to inside by setState, kept apart from vleTest because the (p,T) pair uses 0 there and
  // 2 here.
  int stateTest;
  bool psVleWrites;           // psxi writes p* into the saturation records at every level
  bool firstIntoState;        // p (or T for dTxi) into the main state on every VLE call
  // These point to slots of the record, not to functions, so a call picks up whatever the record
  // holds at that moment, including a step that replaced the default.
  Korvella_CVLEPairStep Korvella_CVLEFluidModel::*setVLE;
  Korvella_CVLEPairStep Korvella_CVLEFluidModel::*computeVLE;
  Korvella_CVLEPairStep Korvella_CVLEFluidModel::*compute1P;
  Korvella_CVLEPairStep Korvella_CVLEFluidModel::*compute2P;
  Korvella_CVLEPairStepNoRecord Korvella_CVLEFluidModel::*computeVLEAdditional;
};

// The comparisons are strict, so a value exactly on the bubble or dew line is single-phase. When
// both saturation values coincide, as the temperatures of a pure medium do at given p, the default
// case computes a square, which is not below zero, and the answer is single-phase. With bounds 350
// and 340 and v = 345 it gives 5 * -5 < 0, hence inside.
bool inside(int test, double v, double vBubble, double vDew) {
  switch (test) {
    case 0:
      return vBubble < v && v < vDew;
    case 1:
      return vBubble > v && v > vDew;
    default:
      return (vBubble - v) * (vDew - v) < 0.0;
  }
}

// The saturation steps get the limit in place of an input beyond it: p = 80 with a cricondenbar of
// 50 yields 50.
double clampedOf(const PairRule& r, double a, double b, const VLEFluidMixtureCache* c) {
  return r.temperatureClamp ? minOf(b, c->state_cct.T) : minOf(a, c->state_ccb.p);
}

// The bubble record holds the clamped input of the last saturation step. Two pressures above the
// cricondenbar thus compare equal, and the saturation records stay valid between them.
double savedClamp(const PairRule& r, const VLEFluidMixtureCache* c) {
  return r.temperatureClamp ? c->state_l_bubble.T : c->state_l_bubble.p;
}

// False when the composition was refused; the cache then holds nothing.
bool composition(Korvella_CVLEFluidModel* record, const PairRule& r, const double* xi,
                 VLEFluidMixtureCache* c) {
  // The slot matching the clamped quantity runs, and its failure is turned into an emptied cache
  // at once, so the caller needs only to return.
  if (r.temperatureClamp)
    record->setCricondentherm_xi(record, xi, c);
  else
    record->setCricondenbar_xi(record, xi, c);
  if (!c->computeFailed) return true;
  finish(c, 0);
  return false;
}

void setVLE(const PairRule& r, Korvella_CVLEFluidModel* record, double a, double b,
            const double* xi, VLEFluidMixtureCache* c) {
  forgetFailure(c);
  const double v = r.vIsFirst ? a : b;
  // Read before the step stores new inputs in the main state; afterwards the old position against
  // the saturation values would be lost.
  const double vOld = c->state.*r.v;
  const double vBubble = c->state_l_bubble.*r.v, vDew = c->state_v_dew.*r.v;
  const double clamped = clampedOf(r, a, b, c);
  // Done ahead of the early returns below, so p or T reaches the main state even when the phases
  // are still valid or skipVLE is set.
  if (r.firstIntoState) {
    if (r.temperatureClamp)
      c->state.T = b;
    else
      c->state.p = a;
  }
  bool straightToPhases = false;
  // The cases go from the widest change to the narrowest: a new composition voids everything, a
  // new clamped p or T keeps the composition data, and a v that enters, leaves or moves inside the
  // two-phase region keeps the saturation records too. Otherwise the level stays as it was.
  if (!compositionUnchanged(c, xi)) {
    c->validityLevel = 0;
  } else if (!Gb_inputIsEqual(clamped, savedClamp(r, c))) {
    lowerLevel(c, 1);
  } else if (c->nc > 1 && !Gb_inputIsEqual(v, vOld) && crossesSaturation(vOld, v, vBubble, vDew)) {
    c->validityLevel = 2;
    // The level stays at 2, so a later call that does not skip the VLE still computes the phases.
    if (c->skipVLE) return;
    straightToPhases = true;
  }
  if (!straightToPhases) {
    // Level 3 or 4 means that the phase records already answer these inputs.
    if (c->validityLevel >= 3) return;
    if (c->validityLevel == 0 && !composition(record, r, xi, c)) return;
    // Comes before the skipVLE return, so that the saturation pressures are stored even when no
    // saturation state is computed.
    if (r.psVleWrites) c->state_l_bubble.p = c->state_v_dew.p = clamped;
    if (c->skipVLE) return;
    // A cache at level 2 has valid saturation records and goes on to the phases.
    if (c->validityLevel <= 1) {
      if (r.temperatureClamp) {
        c->state_l_bubble.T = c->state_v_dew.T = clamped;
        record->computeSaturationProperties_Txi(record, clamped, xi, c);
      } else {
        c->state_l_bubble.p = c->state_v_dew.p = clamped;
        record->computeSaturationProperties_pxi(record, clamped, xi, c);
      }
    }
  }
  // This becomes vOld of the next call, so the crossing test there starts from the latest v.
  if (c->nc > 1 && r.firstIntoState) c->state.*r.v = v;
  c->twoPhase = inside(r.vleTest, v, c->state_l_bubble.*r.v, c->state_v_dew.*r.v) ? 1 : 0;
  if (r.temperatureClamp) {
    // Both phases coexist at the clamped p or T, which the slot also receives in place of the raw
    // input.
    c->state_liq.T = c->state_vap.T = clamped;
    (record->*r.computeVLE)(record, a, clamped, xi, c);
  } else {
    c->state_liq.p = c->state_vap.p = clamped;
    (record->*r.computeVLE)(record, clamped, v, xi, c);
  }
  finish(c, 3);
}

// Follows setVLE but also compares both raw inputs with the main state, since a repeat can be
// answered only if a and b themselves match. A change that leaves the saturation and phase records
// intact lowers the level to 3 and costs one state computation.
void setState(const PairRule& r, Korvella_CVLEFluidModel* record, double a, double b,
              const double* xi, VLEFluidMixtureCache* c) {
  forgetFailure(c);
  const double v = r.vIsFirst ? a : b;
  const double vOld = c->state.*r.v;
  const double clamped = clampedOf(r, a, b, c);
  if (!compositionUnchanged(c, xi)) {
    c->validityLevel = 0;
  } else if (!Gb_inputIsEqual(clamped, savedClamp(r, c))) {
    lowerLevel(c, 1);
  } else if (!(Gb_inputIsEqual(a, c->state.*r.first) && Gb_inputIsEqual(b, c->state.*r.second))) {
    // True while the input lies below its limit, so that the clamped value is the input itself.
    // Beyond the limit a crossing does not lower the level to 2.
    const bool clampActive = r.temperatureClamp ? b < c->state_cct.T : a < c->state_ccb.p;
    const bool crossing =
        crossesSaturation(vOld, v, c->state_l_bubble.*r.v, c->state_v_dew.*r.v);
    // The conditional covers the whole conjunction: a mixture that crosses below the limit needs
    // new phase records, and in the other cases those of level 3 are kept.
    lowerLevel(c, c->nc > 1 && clampActive && crossing ? 2 : 3);
  } else if (r.stateTest == 2 && c->twoPhase && c->nc <= 1) {
    // A (p,T) pair names no two-phase state of a pure medium: a mixture held
    // from another pair at this p and T is not this pair's answer.
    lowerLevel(c, 3);
  }
  if (c->validityLevel == 4) return;
  c->restPending = 0;
  // Stored before the setVLE slot runs, so the default setVLE finds vOld equal to v and takes no
  // crossing branch of its own; that decision was made above by lowering the level.
  c->state.*r.v = v;
  (record->*r.setVLE)(record, a, b, xi, c);
  if (c->computeFailed) return finish(c, 0);
  // With skipVLE the saturation records may be out of date, so the state is computed as
  // single-phase without consulting them.
  if (!c->skipVLE && inside(r.stateTest, v, c->state_l_bubble.*r.v, c->state_v_dew.*r.v)) {
    c->twoPhase = 1;
    (record->*r.compute2P)(record, a, b, xi, c);
  } else {
    c->twoPhase = 0;
    (record->*r.compute1P)(record, a, b, xi, c);
  }
  if (!c->skipVLE && c->computeVLEAdditionalProperties) (record->*r.computeVLEAdditional)(a, b, xi, c);
  if (c->computeTransportProperties) record->computeTransportProperties(record, c);
  finish(c, 4);
}

// PairRule is filled by position, so these five must stay in the order of its last five members.
#define KORVELLA_RULE_STEPS(pair)                                                       \
  &Korvella_CVLEFluidModel::setVLE_##pair, &Korvella_CVLEFluidModel::computeVLEProperties_##pair, \
      &Korvella_CVLEFluidModel::compute1PProperties_##pair,                              \
      &Korvella_CVLEFluidModel::compute2PProperties_##pair,                              \
      &Korvella_CVLEFluidModel::computeVLEAdditionalProperties_##pair

// Enthalpy rises from bubble to dew, hence test 0 in both places. With both flags off, setVLE
// leaves p and h of the main state alone.
const PairRule kPhxi{false, false, &KorvellaFullState::h, &KorvellaFullState::p,
                     &KorvellaFullState::h, 0, 0, false, false, KORVELLA_RULE_STEPS(phxi)};
const PairRule kPsxi{false, false, &KorvellaFullState::s, &KorvellaFullState::p,
                     &KorvellaFullState::s, 0, 0, true, true, KORVELLA_RULE_STEPS(psxi)};
// At given p the bubble temperature of a mixture lies below its dew temperature, hence 0 for the
// VLE step; the state step accepts either order.
const PairRule kPTxi{false, false, &KorvellaFullState::T, &KorvellaFullState::p,
                     &KorvellaFullState::T, 0, 2, false, true, KORVELLA_RULE_STEPS(pTxi)};
// Here v is input a, and the clamp acts on input b. The bubble density exceeds the dew density,
// hence the descending test.
const PairRule kDTxi{true, true, &KorvellaFullState::d, &KorvellaFullState::d,
                     &KorvellaFullState::T, 1, 1, false, true, KORVELLA_RULE_STEPS(dTxi)};
#undef KORVELLA_RULE_STEPS

// Binds a rule to the two generic steps, which gives plain functions with the signature of the
// slots.
#define KORVELLA_X(pair, rule)                                                           \
  void setVLE_##pair(Korvella_CVLEFluidModel* record, double a, double b, const double* xi, \
                     VLEFluidMixtureCache* cache) {                                      \
    setVLE(rule, record, a, b, xi, cache);                                               \
  }                                                                                      \
  void setState_##pair(Korvella_CVLEFluidModel* record, double a, double b, const double* xi, \
                       VLEFluidMixtureCache* cache) {                                    \
    setState(rule, record, a, b, xi, cache);                                             \
  }
KORVELLA_X(phxi, kPhxi)
KORVELLA_X(psxi, kPsxi)
KORVELLA_X(pTxi, kPTxi)
KORVELLA_X(dTxi, kDTxi)
#undef KORVELLA_X

// The pressure-density pair has no caller among the table models; it keeps
// the rules of the class state machine.
void setVLE_pdxi(Korvella_CVLEFluidModel* record, double p, double d, const double* xi,
                 VLEFluidMixtureCache* c) {
  forgetFailure(c);
  const double pStar = minOf(p, c->state_ccb.p);
  const double dOld = c->state.d;
  // An uncomputed cricondenbar forces the composition step just as a new composition does.
  if (!compositionUnchanged(c, xi) || c->state_ccb.p == KORVELLA_NOT_COMPUTED) {
    c->validityLevel = 0;
  } else if (!Gb_inputIsEqual(pStar, c->state_l_bubble.p)) {
    if (!c->skipVLE) lowerLevel(c, 1);
  } else if (c->nc > 1 && !Gb_inputIsEqual(d, dOld) &&
             (dOld == KORVELLA_NOT_COMPUTED ||
              crossesSaturation(dOld, d, c->state_l_bubble.d, c->state_v_dew.d))) {
    // The saturation records survive and the phases are redone. An old density that was not
    // computed lies on no known side of the region, so it counts as a crossing.
    lowerLevel(c, 2);
  }
  if (c->validityLevel >= 3) return;
  if (c->validityLevel == 0) {
    record->setCricondenbar_xi(record, xi, c);
    if (c->computeFailed) return finish(c, 0);
  }
  // The composition data are brought up to date even with skipVLE; saturation and phases are left
  // to a later call.
  if (c->skipVLE) return;
  if (c->validityLevel <= 1) {
    c->state_l_bubble.p = c->state_v_dew.p = pStar;
    record->computeSaturationProperties_pxi(record, pStar, xi, c);
  }
  c->twoPhase = inside(1, d, c->state_l_bubble.d, c->state_v_dew.d) ? 1 : 0;
  c->state_liq.p = c->state_vap.p = pStar;
  record->computeVLEProperties_pdxi(record, pStar, d, xi, c);
  finish(c, 3);
}

void setState_pdxi(Korvella_CVLEFluidModel* record, double p, double d, const double* xi,
                   VLEFluidMixtureCache* c) {
  forgetFailure(c);
  // Compares the raw inputs alone. Clamping and crossing are left to setVLE_pdxi, which still
  // finds the old density in the main state because nothing here overwrites it beforehand.
  if (!compositionUnchanged(c, xi))
    c->validityLevel = 0;
  else if (!(Gb_inputIsEqual(p, c->state.p) && Gb_inputIsEqual(d, c->state.d)))
    lowerLevel(c, 3);
  if (c->validityLevel == 4) return;
  c->restPending = 0;
  record->setVLE_pdxi(record, p, d, xi, c);
  // Set before computeProperties_pdxi, whose default branches on it. The conditional covers the
  // whole conjunction, so skipVLE gives 0.
  c->twoPhase = !c->skipVLE && inside(1, d, c->state_l_bubble.d, c->state_v_dew.d) ? 1 : 0;
  record->computeProperties_pdxi(record, p, d, xi, c);
  if (!c->skipVLE && c->computeVLEAdditionalProperties)
    record->computeVLEAdditionalProperties_pdxi(p, d, xi, c);
  if (c->computeTransportProperties) record->computeTransportProperties(record, c);
  finish(c, 4);
}

// Defaults for four compute slots of a pair. computeProperties relies on the twoPhase flag having
// been set by the calling step, and the last two fill the liquid and vapour records from the
// saturation records.
#define KORVELLA_X(pair)                                                                       \
  void computeProperties_##pair(Korvella_CVLEFluidModel* record, double a, double b,           \
                                const double* xi, VLEFluidMixtureCache* cache) {               \
    if (cache->twoPhase)                                                                       \
      record->compute2PProperties_##pair(record, a, b, xi, cache);                             \
    else                                                                                       \
      record->compute1PProperties_##pair(record, a, b, xi, cache);                             \
  }                                                                                            \
  void compute2PProperties_##pair(Korvella_CVLEFluidModel* record, double a, double b,         \
                                  const double*, VLEFluidMixtureCache* cache) {                \
    Korvella_mixTwoPhaseStates(KORVELLA_MIX_##pair, a, b, record->speedOfSoundModel,           \
                               record->useOldTwoPhaseGamma != 0, cache);                       \
  }                                                                                            \
  void computeVLEAdditionalProperties_##pair(double, double, const double*,                    \
                                             VLEFluidMixtureCache* cache) {                    \
    phaseDerivativesFrom(cache->state_l_bubble, cache->state_liq);                             \
    phaseDerivativesFrom(cache->state_v_dew, cache->state_vap);                                \
  }                                                                                            \
  void computeVLEProperties_##pair(Korvella_CVLEFluidModel*, double, double, const double*,    \
                                   VLEFluidMixtureCache* cache) {                              \
    copySaturationStates(cache);                                                               \
  }

// Converts kappa, beta and cp of a saturation state into density derivatives at constant h and at
// constant p by the single-phase relations; cp must not be zero. For d = 1000, kappa = 4.5e-10,
// beta = 2e-4, T = 300 and cp = 4000 the first is 4.5e-7 + 4.7e-8 = 4.97e-7 and the second -5e-5.
void phaseDerivativesFrom(const KorvellaFullState& sat, KorvellaFullState& phase) {
  phase.drhodp_hxi = sat.d * sat.kappa - sat.beta * (sat.T * sat.beta - 1.0) / sat.cp;
  phase.drhodh_pxi = -sat.d * sat.beta / sat.cp;
}

// A one-component record: the coexisting phases are the saturation states.
void copySaturationStates(VLEFluidMixtureCache* cache) {
  for (auto [from, to] : {std::pair{&cache->state_l_bubble, &cache->state_liq},
                          std::pair{&cache->state_v_dew, &cache->state_vap}}) {
    // The density derivatives are not among these members; phaseDerivativesFrom writes them in the
    // additional step.
    for (Member m : {&KorvellaFullState::d, &KorvellaFullState::h, &KorvellaFullState::p,
                     &KorvellaFullState::s, &KorvellaFullState::T, &KorvellaFullState::cp,
                     &KorvellaFullState::cv, &KorvellaFullState::beta, &KorvellaFullState::kappa})
      to->*m = from->*m;
  }
}

// Expanded here and not right after the definition, since the bodies call the two helpers above,
// which must be declared first.
KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X

// Saturation at p or T: the input is kept in the main state and in both
// saturation records, and compared with the bubble record alone.
void setSaturation(Korvella_CVLEFluidModel* record, double value, const double* xi,
                   VLEFluidMixtureCache* c, Member m, Korvella_CVLECompositionStep composition,
                   Korvella_CVLEValueStep compute) {
  forgetFailure(c);
  if (c->skipVLE) return;
  if (!compositionUnchanged(c, xi)) {
    c->validityLevel = 0;
  } else {
    // Must precede the store below, which makes the bubble record equal to the input and would
    // hide a change.
    if (!Gb_inputIsEqual(value, c->state_l_bubble.*m)) lowerLevel(c, 1);
    if (c->validityLevel >= 2) return;
  }
  c->state.*m = c->state_l_bubble.*m = c->state_v_dew.*m = value;
  if (c->validityLevel == 0) {
    composition(record, xi, c);
    if (c->computeFailed) return finish(c, 0);
  }
  if (c->validityLevel <= 1) compute(record, value, xi, c);
  // Level 2 tells later steps that the phases and the main state do not belong to this saturation
  // point.
  finish(c, 2);
}

void setSaturationProperties_pxi(Korvella_CVLEFluidModel* record, double p, const double* xi,
                                 VLEFluidMixtureCache* c) {
  // Hands over the functions the record holds now, so replaced composition and saturation steps
  // are used.
  setSaturation(record, p, xi, c, &KorvellaFullState::p, record->setCricondenbar_xi,
                record->computeSaturationProperties_pxi);
}

void setSaturationProperties_Txi(Korvella_CVLEFluidModel* record, double T, const double* xi,
                                 VLEFluidMixtureCache* c) {
  setSaturation(record, T, xi, c, &KorvellaFullState::T, record->setCricondentherm_xi,
                record->computeSaturationProperties_Txi);
}

// At a density the saturation state is the bubble point on the liquid side of
// the critical density and the dew point on the vapour side.
void setSaturationProperties_dxi(Korvella_CVLEFluidModel* record, double d, const double* xi,
                                 VLEFluidMixtureCache* c) {
  forgetFailure(c);
  if (c->skipVLE) return;
  if (!compositionUnchanged(c, xi)) {
    c->validityLevel = 0;
  } else {
    if (!(Gb_inputIsEqual(d, c->state_l_bubble.d) && Gb_inputIsEqual(d, c->state_v_dew.d)))
      lowerLevel(c, 1);
    if (c->validityLevel >= 2) return;
  }
  c->state.d = d;
  if (c->validityLevel == 0) {
    record->setCricondentherm_xi(record, xi, c);
    if (c->computeFailed) return finish(c, 0);
  }
  if (c->validityLevel <= 1) record->computeSaturationProperties_dxi(record, d, xi, c);
  if (c->computeFailed) return finish(c, 0);
  // The input overwrites the density on its side, so the record holds the caller's exact d. A d
  // equal to state_ccb.d goes to the dew record.
  if (d > c->state_ccb.d)
    c->state_l_bubble.d = d;
  else
    c->state_v_dew.d = d;
  finish(c, 2);
}

}  // namespace

// The composition data of a mixture come from the model's M_xi; the plain
// records serve one-component media only, whose critical data their
// preparation step has already written.
void Korvella_CVLEFluidModel_setCricondenbar_xi(Korvella_CVLEFluidModel* record, const double* xi,
                                                VLEFluidMixtureCache* c) {
  if (!c) return;
  if (c->validityLevel > 0 && compositionUnchanged(c, xi)) return;
  if (c->nc <= 1) return;
  KORVELLA_ERROR(c->callbackFunctions, "Korvella_CVLEFluidModel_setCricondenbar_xi",
                 c->mediumPointerID,
                 "A plain model record serves one-component media only (this medium has %d "
                 "components)\n",
                 c->nc);
  // The calling step sees computeFailed and empties the cache through finish.
  VLEFluidMixtureCache_markFailed(c);
  (void)record;
}

void Korvella_CVLEFluidModel_setCricondentherm_xi(Korvella_CVLEFluidModel* record,
                                                  const double* xi, VLEFluidMixtureCache* c) {
  Korvella_CVLEFluidModel_setCricondenbar_xi(record, xi, c);
}

// The compute1PProperties, computeSaturationProperties and computeTransportProperties slots are
// not set here, yet the set steps call them, so they must be filled separately.
void Korvella_CVLEFluidModel_installDefaultSteps(Korvella_CVLEFluidModel* r) {
  r->setCricondentherm_xi = Korvella_CVLEFluidModel_setCricondentherm_xi;
  r->setCricondenbar_xi = Korvella_CVLEFluidModel_setCricondenbar_xi;
#define KORVELLA_X(pair)                                                    \
  r->setState_##pair = setState_##pair;                                     \
  r->setVLE_##pair = setVLE_##pair;                                         \
  r->computeProperties_##pair = computeProperties_##pair;                   \
  r->compute2PProperties_##pair = compute2PProperties_##pair;               \
  r->computeVLEAdditionalProperties_##pair = computeVLEAdditionalProperties_##pair; \
  r->computeVLEProperties_##pair = computeVLEProperties_##pair;
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
  r->setSaturationProperties_Txi = setSaturationProperties_Txi;
  r->setSaturationProperties_pxi = setSaturationProperties_pxi;
  r->setSaturationProperties_dxi = setSaturationProperties_dxi;
}
