// The plain model record: initialisers, destruction, the factory test, the
// getters and the defaults that only read, forward or report.
#include "vlefluid/core/c_vlefluid_model.h"

#include <cstdlib>
#include <cstring>

#include "foundation/globals.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/core/c_vlefluid_steps.h"
#include "vlefluid/interpolation/spline_table_registry.h"

namespace {

// Overwrites only what a saturation step would deliver: the bubble and dew values and the
// transport values of the two phases. The temperatures are not among them, so the stubs below also
// mark the cache as failed.
void setOutputsInvalid(VLEFluidMixtureCache* cache) {
  for (KorvellaFullState* s : {&cache->state_l_bubble, &cache->state_v_dew})
    s->d = s->h = s->p = s->s = s->cp = s->beta = s->kappa = KORVELLA_INVALID;
  for (KorvellaFullState* s : {&cache->state_liq, &cache->state_vap})
    s->eta = s->lambda = KORVELLA_INVALID;
}

// A saturation computation a record does not offer fails the step, so that
// nothing an earlier step left (its temperatures) is answered for it; the
// text names the pressure input for all three, as hosts have always seen it.
#define KORVELLA_X(suffix)                                                                   \
  void computeSaturationProperties_##suffix(Korvella_CVLEFluidModel*, double, const double*,  \
                                            VLEFluidMixtureCache* cache) {                   \
    setOutputsInvalid(cache);                                                                \
    KORVELLA_ERROR(cache->callbackFunctions,                                                 \
                   "Korvella_CVLEFluidModel_computeSaturationProperties_" #suffix,           \
                   cache->mediumPointerID,                                                   \
                   "Input choice pxi is not implemented in realtime simulation yet\n");      \
    VLEFluidMixtureCache_markFailed(cache);                                                  \
  }
// In each stub the outputs are made invalid before the error is reported and the failure mark
// comes last. The record, the input value and xi are not used, so the outcome is the same for
// every input.
KORVELLA_X(pxi)
KORVELLA_X(Txi)
KORVELLA_X(dxi)
#undef KORVELLA_X

#define KORVELLA_X(pair)                                                                     \
  void compute1PProperties_##pair(Korvella_CVLEFluidModel*, double, double, const double*,   \
                                  VLEFluidMixtureCache* cache) {                             \
    KORVELLA_ERROR(cache->callbackFunctions, "Korvella_CVLEFluidModel_compute1PProperties_" #pair, \
                   cache->mediumPointerID, "This function is not implemented yet\n");        \
  }
KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X

void computeTransportProperties(Korvella_CVLEFluidModel*, VLEFluidMixtureCache* cache) {
  // Unlike the saturation stubs above, this one and the one-phase stubs only report: they write no
  // field and do not call VLEFluidMixtureCache_markFailed, so values already in the cache stay as
  // they were.
  KORVELLA_ERROR(cache->callbackFunctions, "Korvella_CVLEFluidModel_computeTransportProperties",
                 cache->mediumPointerID,
                 "Korvella_CVLEFluidModel_computeTransportProperties is not implemented in "
                 "realtime simulation yet\n");
}

// Serves both the enterModel and the leaveModel slot, so a caller can go through either pointer
// without a null test even when the model needs no bracket around its use.
void enterOrLeaveModel(Korvella_CVLEFluidModel*, CallbackFunctions*) {}

// ---- getters ---------------------------------------------------------------

#define KORVELLA_CREC_STEP_STATE setState_
// The source column of a property row picks the step prefix. Values of the overall state or of the
// cache itself need setState_, while those of the liquid or vapour part need setVLE_; a LIQ row
// for phxi therefore runs setVLE_phxi.
#define KORVELLA_CREC_STEP_CACHE setState_
#define KORVELLA_CREC_STEP_LIQ setVLE_
#define KORVELLA_CREC_STEP_VAP setVLE_
// These name the whole state so that an indexed getter can test its array pointer and then index
// it. CACHE has no such macro, so an indexed row has to use STATE, LIQ or VAP as its source.
#define KORVELLA_CREC_SOURCE_STATE(cache) (cache)->state
#define KORVELLA_CREC_SOURCE_LIQ(cache) (cache)->state_liq
#define KORVELLA_CREC_SOURCE_VAP(cache) (cache)->state_vap
#define KORVELLA_CREC_FIELD_STATE(cache, member) (cache)->state.member
#define KORVELLA_CREC_FIELD_CACHE(cache, member) (cache)->member
#define KORVELLA_CREC_FIELD_LIQ(cache, member) (cache)->state_liq.member
#define KORVELLA_CREC_FIELD_VAP(cache, member) (cache)->state_vap.member
// Two levels are needed because ## pastes its operands unexpanded. Through the outer macro
// KORVELLA_CREC_STEP_LIQ first becomes setVLE_ and then joins phxi to give setVLE_phxi; with one
// level the result would be the unknown name KORVELLA_CREC_STEP_LIQphxi.
#define KORVELLA_CREC_CONCAT_(a, b) a##b
#define KORVELLA_CREC_CONCAT(a, b) KORVELLA_CREC_CONCAT_(a, b)

// Scalar getter: it runs the step and only then reads the field, since the field holds the answer
// for (a, b, xi) only after that call. The step is called through the record's slot, so a model
// that installs its own step is served by the same getter. A null cache gives KORVELLA_INVALID,
// but the record must not be null.
#define KORVELLA_CREC_STATE_GETTER_0(pair, stem, src, member)                                 \
  double getter_##stem##_##pair(Korvella_CVLEFluidModel* record, double a, double b,          \
                                const double* xi, VLEFluidMixtureCache* cache) {              \
    if (!cache) return KORVELLA_INVALID;                                                      \
    record->KORVELLA_CREC_CONCAT(KORVELLA_CREC_STEP_##src, pair)(record, a, b, xi, cache);    \
    return KORVELLA_CREC_FIELD_##src(cache, member);                                          \
  }
// Indexed getter, with an n added to its name. The array pointer is tested before the step, so a
// cache without that array answers KORVELLA_INVALID and no step is run. The index n is used
// unchecked: the caller keeps it within the array.
#define KORVELLA_CREC_STATE_GETTER_1(pair, stem, src, member)                                 \
  double getter_##stem##_##pair##n(Korvella_CVLEFluidModel* record, double a, double b,       \
                                   const double* xi, int n, VLEFluidMixtureCache* cache) {    \
    if (!cache || !KORVELLA_CREC_SOURCE_##src(cache).member) return KORVELLA_INVALID;          \
    record->KORVELLA_CREC_CONCAT(KORVELLA_CREC_STEP_##src, pair)(record, a, b, xi, cache);    \
    return KORVELLA_CREC_SOURCE_##src(cache).member[n];                                       \
  }
// The last column of a row, 0 or 1, selects the scalar or the indexed form. The word column is
// accepted so that the rows fit, but it is dropped here.
#define KORVELLA_CREC_STATE_GETTER(pair, word, stem, src, member, idx) \
  KORVELLA_CREC_STATE_GETTER_##idx(pair, stem, src, member)

// The property table is expanded once per input pair, here and three more times below. Only dTxi,
// phxi, psxi and pTxi get getters; pdxi has steps in the record but no getter slots.
#define KORVELLA_X(...) KORVELLA_PICK_dTxi(KORVELLA_CREC_STATE_GETTER, __VA_ARGS__)
// The same table also generates the slots in the header and the assignments in initializeBase. The
// three expansions must cover the same pairs, or a slot would be left unassigned or an assignment
// would name a getter that does not exist.
KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_phxi(KORVELLA_CREC_STATE_GETTER, __VA_ARGS__)
KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_psxi(KORVELLA_CREC_STATE_GETTER, __VA_ARGS__)
KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_pTxi(KORVELLA_CREC_STATE_GETTER, __VA_ARGS__)
KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X

#define KORVELLA_CREC_SAT_FIELD_DEW(cache, member) (cache)->state_v_dew.member
#define KORVELLA_CREC_SAT_FIELD_BUBBLE(cache, member) (cache)->state_l_bubble.member
#define KORVELLA_CREC_SAT_GETTER_0(suffix, stem, side, member)                                \
  double getter_##stem##_##suffix(Korvella_CVLEFluidModel* record, double v, const double* xi, \
                                  VLEFluidMixtureCache* cache) {                              \
    if (!cache) return KORVELLA_INVALID;                                                      \
    record->setSaturationProperties_##suffix(record, v, xi, cache);                           \
    return KORVELLA_CREC_SAT_FIELD_##side(cache, member);                                     \
  }
#define KORVELLA_CREC_SAT_GETTER_1(suffix, stem, side, member)                                \
  double getter_##stem##_##suffix##n(Korvella_CVLEFluidModel* record, double v,               \
                                     const double* xi, int n, VLEFluidMixtureCache* cache) {  \
    if (!cache || !cache->member) return KORVELLA_INVALID;                                    \
    record->setSaturationProperties_##suffix(record, v, xi, cache);                           \
    return cache->member[n];                                                                  \
  }
#define KORVELLA_CREC_SAT_GETTER(suffix, word, stem, side, member, idx) \
  KORVELLA_CREC_SAT_GETTER_##idx(suffix, stem, side, member)

#define KORVELLA_X(...) KORVELLA_PICK_Txi(KORVELLA_CREC_SAT_GETTER, __VA_ARGS__)
KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_pxi(KORVELLA_CREC_SAT_GETTER, __VA_ARGS__)
KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X

double getter_M_xi(Korvella_CVLEFluidModel* record, const double* xi, VLEFluidMixtureCache* cache) {
  if (!cache) return KORVELLA_INVALID;
  // The molar mass depends on the composition alone, so the composition-only critical point step
  // is the one run before state.M is read.
  record->setCriticalPoint_xi(record, xi, cache);
  return cache->state.M;
}

// Critical values are read from the cricondenbar state. This matches the default in
// initializeBase, where the critical point step is the cricondenbar step; a model with its own
// setCriticalPoint_xi has to fill state_ccb too for these getters to see its result.
#define KORVELLA_CREC_CRIT_FIELD_CCB(cache, member) (cache)->state_ccb.member
#define KORVELLA_CREC_CRIT_FIELD_CACHE(cache, member) (cache)->member
// The step is fixed for all rows here. The cricondenbar and cricondentherm getters further down
// differ in taking both the step and the state to read from their table row.
#define KORVELLA_CREC_CRIT_GETTER(word, stem, src, member)                                    \
  double getter_##stem##_xi(Korvella_CVLEFluidModel* record, const double* xi,                \
                            VLEFluidMixtureCache* cache) {                                    \
    if (!cache) return KORVELLA_INVALID;                                                      \
    record->setCriticalPoint_xi(record, xi, cache);                                           \
    return KORVELLA_CREC_CRIT_FIELD_##src(cache, member);                                     \
  }
KORVELLA_VLE_CRITICAL_PROPERTIES(KORVELLA_CREC_CRIT_GETTER)

#define KORVELLA_CREC_CRICONDEN_GETTER(word, stem, step, rec, member)                         \
  double getter_##stem##_xi(Korvella_CVLEFluidModel* record, const double* xi,                \
                            VLEFluidMixtureCache* cache) {                                    \
    if (!cache) return KORVELLA_INVALID;                                                      \
    record->step(record, xi, cache);                                                          \
    return cache->rec.member;                                                                 \
  }
KORVELLA_VLE_CRICONDEN_PROPERTIES(KORVELLA_CREC_CRICONDEN_GETTER)

}  // namespace

// ---- public defaults --------------------------------------------------------

double Korvella_CVLEFluidModel_M_i_n(Korvella_CVLEFluidModel* record, int n,
                                     VLEFluidMixtureCache* cache) {
  // The record holds a single set of fixed values, so component 0 is the only one it can answer
  // for; any other index gives KORVELLA_INVALID.
  if (!cache || !record || n != 0) return KORVELLA_INVALID;
  return (&record->molarMass)[n];
}

// This slot gets no record argument, so the record is looked up through the cache. A null cache, a
// cache without a model and an index other than 0 all give KORVELLA_INVALID.
double Korvella_CVLEFluidModel_pT_n(int n, VLEFluidMixtureCache* cache) {
  Korvella_CVLEFluidModel* record = cache ? Korvella_CVLEFluidModel_of(cache) : nullptr;
  if (!record || n != 0) return KORVELLA_INVALID;
  return (&record->triplePressure)[n];
}

double Korvella_CVLEFluidModel_TT_n(int n, VLEFluidMixtureCache* cache) {
  Korvella_CVLEFluidModel* record = cache ? Korvella_CVLEFluidModel_of(cache) : nullptr;
  // The same rule as for the triple pressure: past this test n is 0, so the indexing below reads
  // exactly the tripleTemperature field.
  if (!record || n != 0) return KORVELLA_INVALID;
  return (&record->tripleTemperature)[n];
}

// The quality of a one-phase state: above the cricondenbar by its
// temperature, below it by the side of the saturated liquid. An object that
// skips the saturation work has no saturated liquid there: its quality is not
// computed, as on the other models' objects.
#define KORVELLA_X(pair, member)                                                               \
  double Korvella_CVLEFluidModel_qualitySinglePhase_##pair(VLEFluidMixtureCache* cache) {      \
    if (cache->state.p >= cache->state_ccb.p) return cache->state.T < cache->state_ccb.T - 1e-6 ? 0.0 : 1.0; \
    if (cache->skipVLE) return KORVELLA_NOT_COMPUTED;                                          \
    return cache->state_liq.member >= cache->state.member ? 0.0 : 1.0;                         \
  }
// The second argument is the property compared with the saturated liquid: h or s where that is an
// input, T for pTxi and pdxi. With a saturated liquid at h = 200e3, a state at 150e3 or at exactly
// 200e3 gives 0 and one at 250e3 gives 1. The step that fills state_liq must have run before.
KORVELLA_X(phxi, h)
KORVELLA_X(psxi, s)
KORVELLA_X(pTxi, T)
KORVELLA_X(pdxi, T)
#undef KORVELLA_X

double Korvella_CVLEFluidModel_qualitySinglePhase_dTxi(VLEFluidMixtureCache* cache) {
  // With d and T as inputs the cut is the cricondentherm temperature rather than the cricondenbar
  // pressure. At or above it the answer is 1 without the saturated liquid, so this test can
  // precede the skipVLE one.
  if (cache->state.T >= cache->state_cct.T) return 1.0;
  if (cache->skipVLE) return KORVELLA_NOT_COMPUTED;
  // Density falls from liquid to vapour, so the comparison runs opposite to the one for h, s and
  // T. A state exactly at the saturated liquid density counts as liquid, quality 0.
  return cache->state.d < cache->state_liq.d ? 1.0 : 0.0;
}

// out[0] is made invalid before the cache is tested, so a caller that passes no cache still reads
// a defined value. Only the first element is written, and out may be null.
#define KORVELLA_X(suffix, pairText)                                                          \
  void Korvella_CVLEFluidModel_computeSaturationValues_##suffix(                              \
      Korvella_CVLEFluidModel*, double, double, double, const double*,                        \
      VLEFluidMixtureCache* cache, double* out) {                                             \
    if (out) out[0] = KORVELLA_INVALID;                                                       \
    if (!cache) return;                                                                       \
    KORVELLA_ERROR(cache->callbackFunctions,                                                  \
                   "Korvella_CVLEFluidModel_computeSaturationValues_" #suffix,                \
                   cache->mediumPointerID,                                                    \
                   "Input choice " pairText " is not implemented in realtime simulation yet\n"); \
  }
KORVELLA_X(hp, "hpxi")
KORVELLA_X(sp, "spxi")
KORVELLA_X(sT, "sTxi")
#undef KORVELLA_X

void Korvella_CVLEFluidModel_computeCriticalPoint_xi(Korvella_CVLEFluidModel*, const double*,
                                                     VLEFluidMixtureCache*) {}

// Gives a new record a full set of defaults, which a model then replaces slot by slot. It must run
// before the model installs its own functions, because it overwrites the slots without looking at
// what they hold.
void Korvella_CVLEFluidModel_initializeBase(Korvella_CVLEFluidModel* r) {
  r->modelData = nullptr;
  r->mixtureCache = r->pureCache = nullptr;
  r->pT_n = Korvella_CVLEFluidModel_pT_n;
  r->TT_n = Korvella_CVLEFluidModel_TT_n;
  // The set steps have to be in place before the critical point step is copied from
  // setCricondenbar_xi further down.
  Korvella_CVLEFluidModel_installDefaultSteps(r);
  r->computeSaturationProperties_pxi = computeSaturationProperties_pxi;
  r->computeSaturationProperties_Txi = computeSaturationProperties_Txi;
  r->computeSaturationProperties_dxi = computeSaturationProperties_dxi;
#define KORVELLA_X(pair)                                                   \
  r->compute1PProperties_##pair = compute1PProperties_##pair;              \
  r->qualitySinglePhase_##pair = Korvella_CVLEFluidModel_qualitySinglePhase_##pair;
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
  r->computeSaturationValues_hp = Korvella_CVLEFluidModel_computeSaturationValues_hp;
  r->computeSaturationValues_sp = Korvella_CVLEFluidModel_computeSaturationValues_sp;
  r->computeSaturationValues_sT = Korvella_CVLEFluidModel_computeSaturationValues_sT;
  r->computeTransportProperties = computeTransportProperties;
  r->computeCriticalPoint_xi = Korvella_CVLEFluidModel_computeCriticalPoint_xi;
  // This copies the pointer as it is now. A model that later installs its own setCricondenbar_xi
  // must also assign setCriticalPoint_xi if both are to run the new step.
  r->setCriticalPoint_xi = r->setCricondenbar_xi;
  // These three hooks may stay null. Destroy tests destroyProperties before using it, so without
  // that hook it only drops its cache pointers and does not release the caches.
  r->constructProperties = nullptr;
  r->prepareProperties = nullptr;
  r->destroyProperties = nullptr;
  r->enterModel = r->leaveModel = enterOrLeaveModel;
  // 0 is not a code in the sound option list of initialize, and the viscosity default 1 is missing
  // from the viscosity list, so each of these values means that no listed option was chosen.
  r->speedOfSoundModel = 0;
  r->twoPhaseViscosityModel = 1;
  r->useOldTwoPhaseGamma = 0;

// Builds matching slot and getter names from the stem and the pair; the indexed form appends n on
// both sides. The saturation assignments reuse both macros with Txi or pxi in place of the pair.
#define KORVELLA_ASSIGN_STATE_0(pair, stem) r->stem##_##pair = getter_##stem##_##pair;
#define KORVELLA_ASSIGN_STATE_1(pair, stem) r->stem##_##pair##n = getter_##stem##_##pair##n;
#define KORVELLA_ASSIGN_STATE(pair, word, stem, src, member, idx) \
  KORVELLA_ASSIGN_STATE_##idx(pair, stem)
#define KORVELLA_X(...) KORVELLA_PICK_dTxi(KORVELLA_ASSIGN_STATE, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_phxi(KORVELLA_ASSIGN_STATE, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_psxi(KORVELLA_ASSIGN_STATE, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_pTxi(KORVELLA_ASSIGN_STATE, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_ASSIGN_SAT(suffix, word, stem, side, member, idx) \
  KORVELLA_ASSIGN_STATE_##idx(suffix, stem)
#define KORVELLA_X(...) KORVELLA_PICK_Txi(KORVELLA_ASSIGN_SAT, __VA_ARGS__)
  KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_pxi(KORVELLA_ASSIGN_SAT, __VA_ARGS__)
  KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
  r->M_xi = getter_M_xi;
// The trailing columns are swallowed because the critical and the cricondenbar and cricondentherm
// tables have different numbers of them, while the assignment needs only the stem.
#define KORVELLA_ASSIGN_CRIT(word, stem, ...) r->stem##_xi = getter_##stem##_xi;
  KORVELLA_VLE_CRITICAL_PROPERTIES(KORVELLA_ASSIGN_CRIT)
  KORVELLA_VLE_CRICONDEN_PROPERTIES(KORVELLA_ASSIGN_CRIT)
#undef KORVELLA_ASSIGN_CRIT
#undef KORVELLA_ASSIGN_SAT
#undef KORVELLA_ASSIGN_STATE
#undef KORVELLA_ASSIGN_STATE_0
#undef KORVELLA_ASSIGN_STATE_1
  r->M_i_n = Korvella_CVLEFluidModel_M_i_n;
  r->destroy = Korvella_CVLEFluidModel_destroy;
}

void Korvella_CVLEFluidModel_initialize(Korvella_CVLEFluidModel* r,
                                        Korvella_CMediumMixtureInformation* information,
                                        CallbackFunctions* context) {
  // The defaults come first, since the option reading below writes speedOfSoundModel and
  // twoPhaseViscosityModel only when a text matches.
  Korvella_CVLEFluidModel_initializeBase(r);
  Korvella_CMediumInformation* first = information ? information->get(information, 0) : nullptr;
  // The name is taken from the first component alone and copied, so the record owns it until
  // destroy frees it. Without information, or without a medium text, it stays null.
  r->mediumName = first && first->medium ? Gb_strdup(first->medium) : nullptr;
  // The record keeps its own copy and destroys that one, so the caller's information remains the
  // caller's to release.
  r->mediumInformation = information ? information->deepCopy(information) : nullptr;
  if (information) {
    // Exact texts: "RAUCHANDWOOD" must not be taken for "WOOD".
    static const struct {
      const char* name;
      int code;
    } sound[] = {{"WOOD", 1}, {"RAUCHANDWOOD", 3}, {"TANGREN", 4}, {"HENRY", 2}},
      viscosity[] = {{"MCADAMSNU", 0},      {"CICCHITTI", 2},      {"DUKLER", 3},
                     {"MAXWELLEUCKEN1", 4}, {"MAXWELLEUCKEN2", 5}, {"MAXWELLEUCKENAVG", 6}};
    // A missing parameter leaves the default 0. The comparison is exact and case-sensitive:
    // "HENRY" gives 2, while "henry" matches nothing and also leaves 0.
    if (const char* v = information->getStringParameter(information, 0, "SPEEDOFSOUNDMODEL", 0,
                                                        context)) {
      for (const auto& option : sound)
        if (std::strcmp(v, option.name) == 0) r->speedOfSoundModel = option.code;
    }
    // Works like the sound option, with 1 as the value that stays: "DUKLER" gives 3, "MCADAMSNU"
    // gives 0 and an unlisted text leaves 1.
    if (const char* v = information->getStringParameter(information, 0, "TWOPHASEVISCOSITYMODEL",
                                                        0, context)) {
      for (const auto& option : viscosity)
        if (std::strcmp(v, option.name) == 0) r->twoPhaseViscosityModel = option.code;
    }
    const char* gamma =
        information->getBooleanParameter(information, 0, "USEOLDTWOPHASEGAMMA", 0, context);
    // The value is read only after the parameter was found, and only a value of exactly 1 switches
    // the option on; an absent parameter or any other value gives 0.
    r->useOldTwoPhaseGamma = gamma && information->getBooleanParameterValue(
                                          information, 0, "USEOLDTWOPHASEGAMMA", 0, context) == 1;
  }
  // Placeholders for the model to replace. Until it does, M_i_n, pT_n and TT_n return
  // KORVELLA_NOT_COMPUTED for component 0, which is distinct from the KORVELLA_INVALID they give
  // for a bad index.
  r->molarMass = r->criticalPressure = r->criticalTemperature = KORVELLA_NOT_COMPUTED;
  r->triplePressure = r->tripleTemperature = KORVELLA_NOT_COMPUTED;
}

void Korvella_CVLEFluidModel_destroy(Korvella_CVLEFluidModel* record) {
  if (!record) return;
  if (record->modelData) {
    // modelData is untyped, but this function takes any non-null value for a spline table. A model
    // that keeps something else there needs its own destroy function in the slot.
    auto* table = static_cast<SplineInterpolConfigStructure*>(record->modelData);
    // Several records can share one table, so its pointer structure goes only when the release
    // leaves none. With two records, the first destroy returns the table's share and the second
    // removes the structure.
    if (Korvella_SMI_releaseRecord(table) == 0) removeSplineInterpolConfigStructure(table);
    record->modelData = nullptr;
  }
  if (record->destroyProperties) {
    if (record->mixtureCache) record->destroyProperties(record->mixtureCache);
    // Both pointers may name the same cache; the comparison keeps it from being destroyed twice.
    if (record->pureCache && record->pureCache != record->mixtureCache)
      record->destroyProperties(record->pureCache);
  }
  record->mixtureCache = record->pureCache = nullptr;
  if (record->mediumInformation) record->mediumInformation->destroy(record->mediumInformation);
  // The record itself goes last, as its fields are read up to this point. A null name needs no
  // test, because free accepts null.
  std::free(record->mediumName);
  std::free(record);
  // Not reached for a null record, so the shared counter goes down once for each record actually
  // released.
  --SplineCacheCounter;
}

int Korvella_CVLEFluidModelFactory_isValid(Korvella_CMediumInformation* component,
                                           CallbackFunctions* context) {
  static const char* const kCurveArrayMedia[] = {"CO2", "R134A", "WATER", "R407C", "R410A",
                                                 "R1234YF"};
  // A null component, library or medium is treated like an unknown medium: it falls through to the
  // error at the end.
  if (component && component->library && component->medium) {
    if (std::strcmp(component->library, "VIVADIDAZA") == 0) {
      for (const char* medium : kCurveArrayMedia)
        if (std::strcmp(component->medium, medium) == 0) return 1;
    } else if (std::strcmp(component->library, "INTERPOLATION") == 0 &&
               (std::strcmp(component->medium, "LOADSPLINE") == 0 ||
                std::strcmp(component->medium, "LOADSPLINE_C") == 0)) {
      // The file name matters only for the two spline media; without it the component is refused,
      // as there is nothing to look a table up by.
      const char* file = component->getStringParameter(component, "FILENAME", 0, context);
      if (file) {
        const char* slash = std::strrchr(file, '/');
        const char* back = std::strrchr(file, '\\');
        // Directories are cut off, so "tables/co2.txt" is looked up as "co2.txt". A backslash is
        // considered only when the path has no forward slash, and a name with neither is used
        // whole.
        const char* base = slash ? slash + 1 : (back ? back + 1 : file);
        // The medium name alone is not enough for code 2: a table structure must be obtained for
        // this base name, otherwise the component is refused below.
        if (createSplineInterpolConfigStructure(base)) return 2;
      }
    }
  }
  // Every refusal ends here, so asking about a medium that has no plain-record model reports an
  // error through the context besides returning 0.
  KORVELLA_ERROR(context, "VLEFluidModel::Korvella_CVLEFluidModelFactory_isValid", -2,
                 "Model invalid!\n");
  return 0;
}
