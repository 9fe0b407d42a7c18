// The spline evaluator: plain functions that compute the states of a spline
// table (SplineInterpolConfigStructure) for a plain model record and a
// SplineInterpolationCache. The spline model, the compiled-table wrapper and
// the bicubic model all evaluate through it.
//
// Nothing here allocates during an evaluation, and nothing changes but the
// cache passed in, so caches of one table may run on different threads.
#pragma once

#include "vlefluid/core/c_vlefluid_model.h"
#include "vlefluid/interpolation/spline_interpol_config.h"
#include "vlefluid/interpolation/spline_interpolation_cache.h"
#include "vlefluid/interpolation/spline_row.h"
#include "vlefluid/interpolation/spline_search.h"

// A slice of the pressures of a cell below the critical pressure: the bounds
// of the saturation lines over the slice's own pressures (as clearOfDome's
// for the cell) and the clear stretches of the temperature row they leave,
// liquid's and vapour's (as clearStretches' for the cell). A (p,T) state a
// little off the lines lies beyond its slice's bounds where it lies within
// its cell's, and its root is found without the saturation step.
constexpr int kDomeSlices = 8;
struct alignas(64) SplineDomeSlice {
  double bounds[4];
  Korvella::spline::RowStretch side[2];
};

// The evaluator record: the plain model record and the soft-limit switch.
// record.modelData is the table.
struct _CSplineInterpolationModel : Korvella_CVLEFluidModel {
  // 1: inputs beyond the second-outermost knots are bent back onto the grid.
  unsigned char stateLimitation;
  // The nine tables' coefficients of each cell side by side
  // (SPLINE_CELL_BLOCK doubles per cell, cells row by row, the quantities in
  // table order), so that a state reads one stretch of memory rather than
  // nine scattered cells; bit q of the cell's mask says that quantity q has
  // a patch there. NULL: the evaluator reads the tables themselves.
  const double* cells;
  const unsigned short* cellMask;
  // Per pressure cell below the critical pressure, bounds of the saturation
  // lines within it: the lowest bubble and highest dew enthalpy, the lowest
  // and highest saturation temperature (with margins); a state beyond them is
  // one-phase whatever the lines do in between. NULL with the cells.
  const double* clearOfDome;
  // Per pressure cell below the critical pressure, the first and the last
  // interval of the saturation lines' knots that its pressures reach, so that
  // a state whose cell is known searches a few knots only. NULL with the
  // cells or for knots that do not increase.
  const int* lineIntervals;
  // With them, per such cell its pressures in kLineSlices equal slices: the
  // slices per pascal, and the saturation knots' interval that holds each
  // slice's lowest pressure (one block, freed through lineSlicePer), so that
  // a state's interval is mostly its slice's, without a search whose steps
  // go either way for random pressures.
  const double* lineSlicePer;
  const unsigned short* lineSlices;
  // The temperature patches' coefficients along p at their lower enthalpy
  // edge, four per cell in the cells' order (NaN for a cell without one): a
  // (p,T) state's search along its row reads them from a few cache lines.
  // NULL with the cells.
  const double* temperatureEdges;
  // Per pressure cell, the two stretches of its temperature row that a (p,T)
  // state clear of the saturation lines searches, liquid's and vapour's (the
  // whole row twice at and above the critical pressure), their ends fixed by
  // the row alone; jLo < 0 for an empty one. Found with the grid's ends bent
  // as stretchLimitation says. NULL with the cells.
  const Korvella::spline::RowStretch* clearStretches;
  unsigned char stretchLimitation;
  // kDomeSlices per pressure cell below the critical pressure, found with
  // the grid's ends bent as stretchLimitation says, and the slices per pascal
  // of each such cell (one block with the guides of their stretches, one per
  // cell and side over the cells every slice's stretch of that side reaches;
  // freed through domeSlices). NULL with the cells, without clearOfDome or
  // where a slice's bounds cannot be found.
  const SplineDomeSlice* domeSlices;
  const double* domeSlicePer;
  // The pressure knots' cells by the bits of a pressure (none with the
  // cells), for a state whose pressure the grid does not bend.
  Korvella::spline::PressureBuckets pressureBuckets;
};
#define SPLINE_CELL_BLOCK 144
constexpr int kLineSlices = 64;
typedef struct _CSplineInterpolationModel CSplineInterpolationModel;

inline SplineInterpolConfigStructure* SplineInterpolation_table(const Korvella_CVLEFluidModel* r) {
  return static_cast<SplineInterpolConfigStructure*>(r->modelData);
}

// A table of one pure medium: no two-phase fix, and bubble and dew pressures
// over T that agree (a mixture with a glide has them apart).
bool SplineInterpolation_pureMedium(const SplineInterpolConfigStructure* table);
// Whether the table, without a fix table, has two saturation lines (a table
// of a blend): its two-phase states at p mix the saturated states there, T
// between theirs.
bool SplineInterpolation_twoLines(const SplineInterpolConfigStructure* table);

// The record's block of cells from its table (false, with the block absent,
// when memory runs out), and its release.
bool SplineInterpolation_buildCells(CSplineInterpolationModel* record);
void SplineInterpolation_releaseCells(CSplineInterpolationModel* record);

// A one-phase state at (p,h) or (p,T) computed straight from the table when it
// lies clear of the saturation lines or above the critical pressure, without
// the saturation step: the cache then holds it as the full steps would leave
// it, its saturated states unset. False, with nothing changed, when the
// state needs the full steps.
bool SplineInterpolation_clearState_phxi(const CSplineInterpolationModel* record,
                                         VLEFluidMixtureCache* cache, double p, double h);
bool SplineInterpolation_clearState_pTxi(const CSplineInterpolationModel* record,
                                         VLEFluidMixtureCache* cache, double p, double T);

// A two-phase state at (p,h) at a pressure other than that of the saturated
// states held, with those states computed whole once rather than in the lazy
// and the completing step; the cache then holds it as the general steps would
// leave it but for the transport step, which the caller runs. False, with no
// answer changed, when the state is not two-phase or needs the general steps.
bool SplineInterpolation_twoPhaseState_phxi(const CSplineInterpolationModel* record,
                                            VLEFluidMixtureCache* cache, double p, double h);
// A pure medium has no two-phase (p,T) state.
inline bool SplineInterpolation_twoPhaseState_pTxi(const CSplineInterpolationModel*,
                                                   VLEFluidMixtureCache*, double, double) {
  return false;
}

// Whether an object may have a one-phase state computed without the
// saturation step: one pure medium, no derivatives nor VLE work asked for, no
// transport held back and no stored failure. Inline: every clear state asks.
inline bool SplineInterpolation_plainObject(const VLEFluidMixtureCache* cache) {
  return !cache->derivativesRequested && !cache->computeVLEAdditionalProperties &&
         !cache->computeVLETransportProperties && !cache->deferTransport &&
         !cache->transportPending && cache->failedStep == KORVELLA_FAILED_NONE && cache->nc <= 1;
}
// Whether a state may be computed as far as its record (d, h, p, s, T, q),
// the rest left pending: the call reads nothing more, and no transport step
// follows (its Prandtl number reads cp).
inline bool SplineInterpolation_recordOnly(const VLEFluidMixtureCache* cache) {
  return cache->recordOnly && !cache->computeTransportProperties;
}
// The cache after a state that skipped the saturation step: the saturated
// states unset (their pressures and temperatures not a number, so that any
// later step computes them), the liquid and vapour enthalpies where the
// phase tests look for them, and the state complete but for the transport
// step, which the caller runs. Inline: every clear state ends here.
inline void SplineInterpolation_finishClearState(VLEFluidMixtureCache* cache, double hLiquid,
                                                 double hVapour) {
  const double unset = std::nan("");
  // Steps at a given temperature look the saturated states up by theirs: a
  // temperature left from an earlier state would pass these off as its own.
  cache->state_l_bubble.p = cache->state_v_dew.p = unset;
  cache->state_l_bubble.T = cache->state_v_dew.T = unset;
  cache->state_liq.p = cache->state_vap.p = unset;
  cache->state_liq.T = cache->state_vap.T = unset;
  cache->state_liq.h = cache->state_l_bubble.h = hLiquid;
  cache->state_vap.h = cache->state_v_dew.h = hVapour;
  cache->twoPhase = 0;
  cache->computeFailed = 0;
  cache->restPending = 0;
  cache->validityLevel = 4;
}

// Whether the cache holds, complete, the state of these inputs that a clear
// state left (the general steps, which look at the saturated states first,
// would compute it again). A two-phase state of the same p and T is no (p,T)
// answer. The inputs are compared first: a host's next state mostly differs.
inline bool SplineInterpolation_sameClearState(const VLEFluidMixtureCache* cache, double p,
                                               double y, double KorvellaFullState::*member) {
  return cache->state.p == p && cache->state.*member == y && cache->validityLevel == 4 &&
         cache->failedStep == KORVELLA_FAILED_NONE && !cache->transportPending &&
         !VLEFluidMixtureCache_restNeeded(cache) && cache->nc <= 1 &&
         cache->state_l_bubble.p != cache->state_l_bubble.p &&
         !(cache->twoPhase && member == &KorvellaFullState::T);
}

// A clear step that gave up (a state it does not serve, or one without a
// positive temperature) may have left these inputs in the held state over an
// earlier state's: the general steps, which answer a held state of their
// inputs as it is, compute it instead. heldBefore: the held state carried
// these inputs before the clear step ran (then it is the general steps' own).
inline void SplineInterpolation_clearStepGaveUp(VLEFluidMixtureCache* cache, double p, double y,
                                                double KorvellaFullState::*member,
                                                bool heldBefore) {
  if (!heldBefore && cache->state.p == p && cache->state.*member == y &&
      cache->validityLevel > 3)
    cache->validityLevel = 3;
}

// A state from (p, y) of a table model: answered from the object when it
// holds it, else computed by clear() when that finds it clear of the
// saturation lines (the transport step then follows when asked for), else by
// the general steps.
template <class Clear, class General, class Transport>
void SplineInterpolation_setStateClearFirst(VLEFluidMixtureCache* cache, double p, double y,
                                            double KorvellaFullState::*member, Clear clear,
                                            General general, Transport transport) {
  if (SplineInterpolation_sameClearState(cache, p, y, member)) return;
  // The object's own state of these inputs is the general steps' answer.
  const bool same = cache->state.p == p && cache->state.*member == y &&
                    cache->validityLevel == 4 && !VLEFluidMixtureCache_restNeeded(cache);
  if (!same) {
    if (clear()) {
      if (cache->computeTransportProperties) transport();
      return;
    }
    SplineInterpolation_clearStepGaveUp(cache, p, y, member, false);
  }
  general();
}

// Releases every array and coefficient table of a table built or loaded at
// run time (heap arrays, tables of NR_NewMatrix4D) and zeroes the record.
void SplineInterpolation_releaseTable(SplineInterpolConfigStructure* table);

// ---- records and caches ------------------------------------------------------

// Stores the evaluator's operations in a record after its base initialisation.
void Korvella_CSplineInterpolationModel_baseInitialize(Korvella_CVLEFluidModel* record);
// A heap record for the compiled-in table named (in part) by FILENAME, with
// its own prepared cache; NULL with a message when no table matches or the
// medium cannot be served.
CSplineInterpolationModel* SplineInterpolation_InterfaceConstructor(
    Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);

VLEFluidMixtureCache* VLEFluid_SplineInterpolation_constructProperties(
    Korvella_CVLEFluidModel* record, int instanceId, int nc, CallbackFunctions* context, bool copy);
void VLEFluid_SplineInterpolation_destroyProperties(VLEFluidMixtureCache* cache);
// Sets the critical (and cricondentherm) state and the molar mass of a new cache.
void VLEFluid_SplineInterpolation_preareProperties(Korvella_CVLEFluidModel* record,
                                                  VLEFluidMixtureCache* cache);

// A flag option of component 0: given bare or true, or as a non-empty text.
bool SplineInterpolation_flagOption(Korvella_CMediumMixtureInformation* information,
                                   const char* key, CallbackFunctions* context);

// ---- index searches ----------------------------------------------------------
// Each may bend its input onto the grid (when the record limits states) and
// sets hint to the cell that holds it; a valid hint is checked first.

void VLEFluid_SplineInterpolation_getPressureIndex(const CSplineInterpolationModel* record,
                                                   double* p, int* hint,
                                                   const SplineInterpolConfigStructure* table);
void VLEFluid_SplineInterpolation_getEnthalpyIndex(const CSplineInterpolationModel* record,
                                                   double* h, int* hint,
                                                   const SplineInterpolConfigStructure* table);
void VLEFluid_SplineInterpolation_getSatPressureIndex(const CSplineInterpolationModel* record,
                                                      double* p, int* hint,
                                                      const SplineInterpolConfigStructure* table);
void VLEFluid_SplineInterpolation_getSatTemperatureIndex(const CSplineInterpolationModel* record,
                                                         double* T, int* hint,
                                                         const SplineInterpolConfigStructure* table);

// x bent toward b once it lies beyond a (b beyond a): equal to x at a with
// slope 1, approaching b without reaching it.
double SplineInterpolation_softLimit(double x, double a, double b);

// ---- evaluation --------------------------------------------------------------

// All nine tables at (p, h): properties, and with derivatives != 0 their
// partial derivatives by p (constant h) and by h (constant p). Callers that
// want no output of a kind may pass one scratch double for all of them. The
// hints receive the cell; p and h are not changed.
void VLEFluid_SplineInterpolation_Values(
    const CSplineInterpolationModel* record, double* T, double* s, double* d, double* cp,
    double* beta, double p, double h, double* kappa, double* w, double* eta, double* lambda,
    double* drhodp_hxi, double* drhodh_pxi, double* dsdp, double* dsdh, double* dTdp,
    double* dTdh, double* dcpdp, double* dcpdh, double* dbetadp, double* dbetadh,
    double* dkappadp, double* dkappadh, double* d2ddhdp, double* d2ddh2, double* d2ddp2,
    double* d2ddpdh, double* dwdp, double* dwdh, double* detadp, double* detadh,
    double* dlambdadp, double* dlambdadh, int* row, int* column, int derivatives,
    const SplineInterpolConfigStructure* table);

// One-phase states; xi is not used (one component).
void VLEFluid_SplineInterpolation_compute1PProperties_phxi(Korvella_CVLEFluidModel* record,
                                                           double p, double h, const double* xi,
                                                           VLEFluidMixtureCache* cache);
void VLEFluid_SplineInterpolation_compute1PProperties_psxi(Korvella_CVLEFluidModel* record,
                                                           double p, double s, const double* xi,
                                                           VLEFluidMixtureCache* cache);
void VLEFluid_SplineInterpolation_compute1PProperties_pTxi(Korvella_CVLEFluidModel* record,
                                                           double p, double T, const double* xi,
                                                           VLEFluidMixtureCache* cache);
void VLEFluid_SplineInterpolation_compute1PProperties_pdxi(Korvella_CVLEFluidModel* record,
                                                           double p, double d, const double* xi,
                                                           VLEFluidMixtureCache* cache);
// (d, T) is refused: a fatal message once per cache, and the state fails.
void VLEFluid_SplineInterpolation_compute1PProperties_dTxi(Korvella_CVLEFluidModel* record,
                                                           double d, double T, const double* xi,
                                                           VLEFluidMixtureCache* cache);

// ---- saturation and two-phase states ---------------------------------------

// Bubble and dew enthalpy at p, with their slopes along the line in the
// cache's saturation derivatives; -1 for a table without the line.
double VLEFluid_SplineInterpolation_h_bubble_pxi(Korvella_CVLEFluidModel* record, const double* xi,
                                                 VLEFluidMixtureCache* cache, double p);
double VLEFluid_SplineInterpolation_h_dew_pxi(Korvella_CVLEFluidModel* record, const double* xi,
                                              VLEFluidMixtureCache* cache, double p);
// Both at p (or the one whose place is given), as the two above give them,
// from one search of the saturation knots; their slopes are not computed (nor
// stored).
void VLEFluid_SplineInterpolation_h_bubble_dew_pxi(Korvella_CVLEFluidModel* record,
                                                   VLEFluidMixtureCache* cache, double p,
                                                   double* hBubble, double* hDew);
// The saturated liquid and vapour at p or at T (critical values at and above
// the critical point); a table without a saturation line fails the state.
void VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(Korvella_CVLEFluidModel* record,
                                                                  double p, const double* xi,
                                                                  VLEFluidMixtureCache* cache);
void VLEFluid_SplineInterpolation_computeSaturationProperties_Txi(Korvella_CVLEFluidModel* record,
                                                                  double T, const double* xi,
                                                                  VLEFluidMixtureCache* cache);
// The saturated states of a lazy saturation step made whole and copied into
// the liquid and vapour states; nothing when they are whole.
void SplineInterpolation_completeSaturation(const CSplineInterpolationModel* record,
                                            SplineInterpolationCache* cache);

// The temperatures of lazy saturated states that have none yet.
void SplineInterpolation_saturationTemperatures(const CSplineInterpolationModel* record,
                                                SplineInterpolationCache* cache);

// Lets the saturation step of one state computation be lazy: the enthalpies
// of the saturated states, with their temperatures where the state is set
// from a temperature.
class SplineLazySaturation {
 public:
  SplineLazySaturation(const CSplineInterpolationModel* record, VLEFluidMixtureCache* cache,
                       bool temperatures)
      : cache_(static_cast<SplineInterpolationCache*>(cache)) {
    cache_->lazySaturation = temperatures ? 2 : 1;
    // Saturated states left without temperatures by an earlier state at the
    // same pressure, which this state may not compute again.
    if (temperatures) SplineInterpolation_saturationTemperatures(record, cache_);
  }
  ~SplineLazySaturation() { cache_->lazySaturation = 0; }
  SplineLazySaturation(const SplineLazySaturation&) = delete;
  SplineLazySaturation& operator=(const SplineLazySaturation&) = delete;

 private:
  SplineInterpolationCache* cache_;
};

// Copies the saturated states into the liquid and vapour states.
void VLEFluid_SplineInterpolation_computeVLEAdditionalProperties(VLEFluidMixtureCache* cache);
#define KORVELLA_X(pair)                                                                  \
  void VLEFluid_SplineInterpolation_computeVLEAdditionalProperties_##pair(                \
      double a, double b, const double* xi, VLEFluidMixtureCache* cache);                 \
  void VLEFluid_SplineInterpolation_compute2PProperties_##pair(                           \
      Korvella_CVLEFluidModel* record, double a, double b, const double* xi,              \
      VLEFluidMixtureCache* cache);
KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
// The surface tension of the saturation line at T, 0 from TEnd (the end of
// the line) on; -1 for a table without surface tension.
double SplineInterpolation_surfaceTension(const CSplineInterpolationModel* record, double T,
                                          double TEnd);
// Two-phase viscosity and conductivity, surface tension and Prandtl number.
void VLEFluid_SplineInterpolation_computeTransportProperties(Korvella_CVLEFluidModel* record,
                                                             VLEFluidMixtureCache* cache);

// Partial derivatives of a two-phase state by p and h into the cache's
// records: a = dp/dT along the line, the saturated densities' slopes, the
// state's volume derivatives, the beta/kappa mixing terms and the parts of
// the heat-capacity ratio.
void SplineInterpolationModel_compute2PPartialDerivatives(
    double a, double ddl, double ddv, double vp, double vh, double deltaB, double B, double V,
    bool useOldOnePhaseGamma, bool useOldTwoPhaseGamma, int twoPhaseViscosityModel,
    Korvella_CVLEFluidModel* record, VLEFluidMixtureCache* cache, double oneMinusW1,
    double g21l, double gammaL, double g21v, double gammaV);
void SplineInterpolationModel_computeTwoPhaseViscosityDerivatives(double ddl, double ddv,
                                                                  int model,
                                                                  VLEFluidMixtureCache* cache);

// The heat-capacity-ratio weight of cp/cv against the form from the density
// derivatives: 1 below 0.8 pc, 0 above 0.9 pc, linear between (0 with the
// old one-phase form).
double SplineInterpolation_gammaWeight(double p, double pc, bool oldOnePhaseGamma);
