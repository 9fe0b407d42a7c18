// Getters: bring the cache to the requested inputs through the model's set
// step, then read one field. Generated from the property tables.
#include <string_view>

#include "foundation/globals.h"
#include "vlefluid/core/vlefluid_model.h"

namespace Korvella {

namespace {

enum class GetterStep { NONE, TRANSPORT, SURFACE_TENSION, VLE_ADDITIONAL };

// Resolved at compile time for each getter.
constexpr GetterStep stepOf(std::string_view stem) {
#define KORVELLA_X(name, step) \
  if (stem == #name) return GetterStep::step;
  KORVELLA_VLE_GETTER_STEPS(KORVELLA_X)
#undef KORVELLA_X
  return GetterStep::NONE;
}

template <GetterStep S>
inline void requestStep(VLEFluidMixtureCache* cache) {
  if constexpr (S == GetterStep::TRANSPORT || S == GetterStep::SURFACE_TENSION)
    cache->deferTransport = 0;  // this word reads the transport step's values
  if constexpr (S == GetterStep::TRANSPORT) {
    VLEFluidMixtureCache_requestTransportProperties(cache);
  } else if constexpr (S == GetterStep::SURFACE_TENSION) {
    VLEFluidMixtureCache_switchOn(cache, &cache->computeSurfaceTension, 3);
    VLEFluidMixtureCache_requestTransportProperties(cache);
  } else if constexpr (S == GetterStep::VLE_ADDITIONAL) {
    VLEFluidMixtureCache_requestVLEAdditionalProperties(cache);
  }
}

// The words a record-only call answers: the state record and the quality.
constexpr bool recordWord(std::string_view source, std::string_view member) {
  if (source != "STATE" && source != "CACHE") return false;
  return member == "d" || member == "h" || member == "p" || member == "s" || member == "T" ||
         member == "q";
}

}  // namespace

// Where a state property lives and which set step brings it up to date.
#define KORVELLA_STATE_SOURCE_STATE(cache) (cache)->state
#define KORVELLA_STATE_SOURCE_LIQ(cache) (cache)->state_liq
#define KORVELLA_STATE_SOURCE_VAP(cache) (cache)->state_vap
// A model may have no speed of sound (nor heat-capacity ratio) for good.
#define KORVELLA_STATE_FIELD_STATE(cache, member)                              \
  (std::string_view(#member) == "w" || std::string_view(#member) == "gamma"    \
       ? VLEFluidMixtureCache_markedValue(cache, KORVELLA_LACK_SPEED_OF_SOUND, \
                                          (cache)->state.member, __func__)     \
       : (cache)->state.member)
#define KORVELLA_STATE_FIELD_CACHE(cache, member) (cache)->member
// A split's liquid may lack an expansion and compressibility for good.
#define KORVELLA_STATE_FIELD_LIQ(cache, member)                                  \
  (std::string_view(#member) == "beta" || std::string_view(#member) == "kappa"   \
       ? VLEFluidMixtureCache_markedValue(cache, KORVELLA_LACK_LIQUID_EXPANSION, \
                                          (cache)->state_liq.member, __func__)   \
       : (cache)->state_liq.member)
#define KORVELLA_STATE_ROW_STATE(cache, value) (value)
#define KORVELLA_STATE_ROW_CACHE(cache, value) (value)
#define KORVELLA_STATE_ROW_LIQ(cache, value) (value)
#define KORVELLA_STATE_ROW_VAP(cache, value) \
  VLEFluidMixtureCache_vapourValue(cache, value, __func__)
#define KORVELLA_STATE_FIELD_VAP(cache, member) \
  VLEFluidMixtureCache_vapourValue(cache, (cache)->state_vap.member, __func__)
#define KORVELLA_STATE_STEP_STATE setState_
#define KORVELLA_STATE_STEP_CACHE setState_
#define KORVELLA_STATE_STEP_LIQ setVLE_
#define KORVELLA_STATE_STEP_VAP setVLE_
#define KORVELLA_CONCAT_(a, b) a##b
#define KORVELLA_CONCAT(a, b) KORVELLA_CONCAT_(a, b)

#define KORVELLA_DEFINE_STATE_GETTER_0(pair, stem, src, member)                         \
  double VLEFluidModel::stem##_##pair(double a, double b, const double* xi,             \
                                      VLEFluidMixtureCache* cache) {                    \
    if (!cache) return KORVELLA_INVALID;                                                \
    requestStep<stepOf(#stem)>(cache);                                                  \
    {                                                                                   \
      VLEFluidRecordOnly scope(cache, recordWord(#src, #member));                        \
      KORVELLA_CONCAT(KORVELLA_STATE_STEP_##src, pair)(a, b, xi, cache);                \
    }                                                                                   \
    return KORVELLA_STATE_FIELD_##src(cache, member);                                   \
  }
// A composition is no result of the step (a single component's is 1 at every
// state and kept through a failure), so a failure is told from the step. The
// density derivatives by the mass fractions, left out at creation (flag 16),
// are switched on when asked for, as the other unplanned values are.
#define KORVELLA_DEFINE_STATE_GETTER_1(pair, stem, src, member)                         \
  double VLEFluidModel::stem##_##pair##n(double a, double b, const double* xi, int n,   \
                                         VLEFluidMixtureCache* cache) {                 \
    if (!cache || !KORVELLA_STATE_SOURCE_##src(cache).member) return KORVELLA_INVALID;   \
    if constexpr (std::string_view(#stem) == "drhodxi_ph")                              \
      VLEFluidMixtureCache_switchOn(cache, &cache->computeDrhodxi, 2);                  \
    KORVELLA_CONCAT(KORVELLA_STATE_STEP_##src, pair)(a, b, xi, cache);                  \
    if (VLEFluidMixtureCache_stepFailed(cache)) return KORVELLA_INVALID;                \
    return KORVELLA_STATE_ROW_##src(cache, KORVELLA_STATE_SOURCE_##src(cache).member[n]); \
  }
#define KORVELLA_DEFINE_STATE_GETTER(pair, word, stem, src, member, idx) \
  KORVELLA_DEFINE_STATE_GETTER_##idx(pair, stem, src, member)

#define KORVELLA_X(...) KORVELLA_PICK_dTxi(KORVELLA_DEFINE_STATE_GETTER, __VA_ARGS__)
KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_phxi(KORVELLA_DEFINE_STATE_GETTER, __VA_ARGS__)
KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_psxi(KORVELLA_DEFINE_STATE_GETTER, __VA_ARGS__)
KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_pTxi(KORVELLA_DEFINE_STATE_GETTER, __VA_ARGS__)
KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X

// Dew values live in the saturated vapour, bubble values in the saturated
// liquid; the indexed rows name a cache array of their own.
#define KORVELLA_SAT_FIELD_DEW(cache, member) \
  VLEFluidMixtureCache_dewValue(cache, (cache)->state_v_dew.member, __func__)
#define KORVELLA_SAT_FIELD_BUBBLE(cache, member) (cache)->state_l_bubble.member
#define KORVELLA_SAT_ROW_DEW(cache, value) \
  VLEFluidMixtureCache_dewValue(cache, value, __func__)
#define KORVELLA_SAT_ROW_BUBBLE(cache, value) \
  VLEFluidMixtureCache_markedValue(cache, KORVELLA_LACK_INCIPIENT_VAPOUR, value, __func__)
#define KORVELLA_SAT_STEP_Txi setSaturationProperties_Txi
#define KORVELLA_SAT_STEP_pxi setSaturationProperties_pxi

#define KORVELLA_DEFINE_SAT_GETTER_0(suffix, stem, side, member)                           \
  double VLEFluidModel::stem##_##suffix(double v, const double* xi,                        \
                                        VLEFluidMixtureCache* cache) {                     \
    if (!cache) return KORVELLA_INVALID;                                                   \
    KORVELLA_SAT_STEP_##suffix(v, xi, cache);                                              \
    return KORVELLA_SAT_FIELD_##side(cache, member);                                       \
  }
#define KORVELLA_SAT_AT_PRESSURE_Txi false
#define KORVELLA_SAT_AT_PRESSURE_pxi true

// The incipient phases' compositions outlive a failed step and a step beyond
// the saturation's bound (they start the next search), so whether they are
// this step's is told from the step, not from the array.
#define KORVELLA_DEFINE_SAT_GETTER_1(suffix, stem, side, member)                           \
  double VLEFluidModel::stem##_##suffix##n(double v, const double* xi, int n,              \
                                           VLEFluidMixtureCache* cache) {                  \
    if (!cache || !cache->member) return KORVELLA_INVALID;                                 \
    KORVELLA_SAT_STEP_##suffix(v, xi, cache);                                              \
    const bool atPressure = KORVELLA_SAT_AT_PRESSURE_##suffix;                              \
    if (!VLEFluidMixtureCache_incipientPhasesHeld(cache, atPressure, v))                   \
      return KORVELLA_INVALID;                                                             \
    return KORVELLA_SAT_ROW_##side(cache, cache->member[n]);                               \
  }
#define KORVELLA_DEFINE_SAT_GETTER(suffix, word, stem, side, member, idx) \
  KORVELLA_DEFINE_SAT_GETTER_##idx(suffix, stem, side, member)

#define KORVELLA_X(...) KORVELLA_PICK_Txi(KORVELLA_DEFINE_SAT_GETTER, __VA_ARGS__)
KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_pxi(KORVELLA_DEFINE_SAT_GETTER, __VA_ARGS__)
KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X

// Critical getters let the model recompute its critical record on every call
// (the base computation does nothing) and read it. Models compute it for the
// cache's composition, which is the call's only once taken: a model reading
// the cache's answered for the composition of the last state, and one that
// wrote the call's into the cache left that state claiming it.
#define KORVELLA_CRIT_FIELD_CCB(cache, member) (cache)->state_ccb.member
#define KORVELLA_CRIT_FIELD_CACHE(cache, member) (cache)->member
#define KORVELLA_DEFINE_CRIT_GETTER(word, stem, src, member)                          \
  double VLEFluidModel::stem##_xi(const double* xi, VLEFluidMixtureCache* cache) {    \
    if (!cache) return KORVELLA_INVALID;                                              \
    takeComposition_xi(xi, cache);                                                    \
    computeCricondenbar_xi(xi, cache);                                                \
    return KORVELLA_CRIT_FIELD_##src(cache, member);                                  \
  }
KORVELLA_VLE_CRITICAL_PROPERTIES(KORVELLA_DEFINE_CRIT_GETTER)

#define KORVELLA_DEFINE_CRICONDEN_GETTER(word, stem, step, record, member)            \
  double VLEFluidModel::stem##_xi(const double* xi, VLEFluidMixtureCache* cache) {    \
    if (!cache) return KORVELLA_INVALID;                                              \
    takeComposition_xi(xi, cache);                                                    \
    step(xi, cache);                                                                  \
    return cache->record.member;                                                      \
  }
KORVELLA_VLE_CRICONDEN_PROPERTIES(KORVELLA_DEFINE_CRICONDEN_GETTER)

// The molar mass: a cricondenbar that is current for the composition is not
// computed again (the cricondenbar steps call this right after computing it).
double VLEFluidModel::M_xi(const double* xi, VLEFluidMixtureCache* cache) {
  if (!cache) return KORVELLA_INVALID;
  bool current = cache->validityLevel >= 1 &&
                 (cache->nc <= 1 || !xi || !cache->state.xi || xi == cache->state.xi ||
                  Gb_inputsAreEqual_xi(xi, cache->state.xi, cache->nc));
  if (!current) {
    takeComposition_xi(xi, cache);
    computeCricondenbar_xi(xi, cache);
  }
  return cache->state.M;
}

}  // namespace Korvella
