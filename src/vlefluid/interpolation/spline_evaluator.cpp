// Evaluator records and caches, and the cell searches with their soft limits.
#include "vlefluid/interpolation/spline_evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "numerics/arrays.h"
#include "numerics/splines.h"
#include "vlefluid/interpolation/spline_cell.h"
#include "vlefluid/interpolation/spline_evaluator_internal.h"
#include "vlefluid/interpolation/spline_search.h"
#include "vlefluid/interpolation/spline_table_registry.h"

// Frees what the structure owns but not the structure itself, and leaves it with default members
// so that no freed pointer stays behind. The members are reached through two lists of member
// pointers, so a table or array added to the structure must be added to its list as well, or it
// leaks.
void SplineInterpolation_releaseTable(SplineInterpolConfigStructure* c) {
  using Table = double**** SplineInterpolConfigStructure::*;
  using Array = double* SplineInterpolConfigStructure::*;
  for (Table t :
       {&SplineInterpolConfigStructure::TCMatrix, &SplineInterpolConfigStructure::vCMatrix,
        &SplineInterpolConfigStructure::sCMatrix, &SplineInterpolConfigStructure::cpinvCMatrix,
        &SplineInterpolConfigStructure::betainvoffsetCMatrix,
        &SplineInterpolConfigStructure::kappainvCMatrix, &SplineInterpolConfigStructure::wCMatrix,
        &SplineInterpolConfigStructure::etaCMatrix,
        &SplineInterpolConfigStructure::lambdainvCMatrix, &SplineInterpolConfigStructure::qq2pCMatrix,
        &SplineInterpolConfigStructure::qT2pCMatrix, &SplineInterpolConfigStructure::qv2pCMatrix,
        &SplineInterpolConfigStructure::qs2pCMatrix})
    NR_FreeMatrix4D(c->*t, 0, 0);
  for (Array a :
       {&SplineInterpolConfigStructure::bubbleEnthalpy, &SplineInterpolConfigStructure::dewEnthalpy,
        &SplineInterpolConfigStructure::bubblePressure, &SplineInterpolConfigStructure::dewPressure,
        &SplineInterpolConfigStructure::Knotsp, &SplineInterpolConfigStructure::Knotsh,
        &SplineInterpolConfigStructure::sigmaBubble, &SplineInterpolConfigStructure::dewEnthalpy_2,
        &SplineInterpolConfigStructure::bubbleEnthalpy_2, &SplineInterpolConfigStructure::KnotspSat,
        &SplineInterpolConfigStructure::KnotsTSat, &SplineInterpolConfigStructure::sigmaBubble_2,
        &SplineInterpolConfigStructure::bubblePressure_2,
        &SplineInterpolConfigStructure::dewPressure_2, &SplineInterpolConfigStructure::Knotsh2p})
    std::free(c->*a);
  std::free(c->iBubble);
  std::free(c->iDew);
  *c = SplineInterpolConfigStructure{};
}

int SplineInterpolationCache_initialize(SplineInterpolationCache* cache, void* record, int nc,
                                        int instanceId) {
  // A negative nc counts as no arrays; converted directly it would become a huge size_t.
  const size_t arrays = nc > 0 ? static_cast<size_t>(nc) : 0;
  if (!VLEFluidMixtureCache_initialize(cache, record, nc, arrays, instanceId)) return 0;
  cache->lazySaturation = cache->saturationPending = 0;
  cache->satIndex = -1;
  cache->cellRow = cache->cellColumn = 0;
  cache->dewCellRow = cache->dewCellColumn = 0;
  cache->bubbleCellRow = cache->bubbleCellColumn = 0;
  for (KorvellaFullState* r : {&cache->dstate_dp, &cache->dbubble_dp, &cache->ddew_dh,
                               &cache->dstate_dh, &cache->dbubble_dh, &cache->ddew_dp})
    KorvellaFullState_initialize(r, false, false, false, nullptr, 0);
  return 1;
}

SplineInterpolationCache* SplineInterpolationCache_construct(void* record,
                                                             Korvella::VLEFluidModel* model,
                                                             int nc, int instanceId) {
  // Zeroed, so that a failed layout leaves nothing dangling to release.
  auto* cache =
      static_cast<SplineInterpolationCache*>(std::calloc(1, sizeof(SplineInterpolationCache)));
  if (!cache) return nullptr;
  if (!SplineInterpolationCache_initialize(cache, record, nc, instanceId)) {
    cache->destroy(cache);
    return nullptr;
  }
  cache->vleFluidModel = model;
  return cache;
}

VLEFluidMixtureCache* VLEFluid_SplineInterpolation_constructProperties(
    Korvella_CVLEFluidModel* record, int instanceId, int nc, CallbackFunctions* context,
    bool copy) {
  SplineInterpolationCache* cache = SplineInterpolationCache_construct(record, nullptr, nc, instanceId);
  if (!cache) return nullptr;
  VLEFluidMixtureCache_setMessageFunctions_Class(cache, context, copy);
  cache->interpolateTransportProperties = 1;
  cache->computeTransportProperties = 1;
  return cache;
}

void VLEFluid_SplineInterpolation_destroyProperties(VLEFluidMixtureCache* cache) {
  if (cache) cache->destroy(cache);
}

// Points the record's function table at the spline functions. Every later call goes through these
// pointers, so this must run before the record constructs its first cache.
void Korvella_CSplineInterpolationModel_baseInitialize(Korvella_CVLEFluidModel* r) {
  r->constructProperties = VLEFluid_SplineInterpolation_constructProperties;
  r->prepareProperties = VLEFluid_SplineInterpolation_preareProperties;
  r->destroyProperties = VLEFluid_SplineInterpolation_destroyProperties;
  r->compute1PProperties_dTxi = VLEFluid_SplineInterpolation_compute1PProperties_dTxi;
  r->compute1PProperties_phxi = VLEFluid_SplineInterpolation_compute1PProperties_phxi;
  r->compute1PProperties_psxi = VLEFluid_SplineInterpolation_compute1PProperties_psxi;
  r->compute1PProperties_pTxi = VLEFluid_SplineInterpolation_compute1PProperties_pTxi;
  r->compute1PProperties_pdxi = VLEFluid_SplineInterpolation_compute1PProperties_pdxi;
// Each pair in KORVELLA_CVLE_PAIRS expands to two assignments, one for the two-phase properties
// and one for the additional VLE properties. A pair added to that list needs both functions under
// these names, or the build stops.
#define KORVELLA_X(pair)                                                                     \
  r->compute2PProperties_##pair = VLEFluid_SplineInterpolation_compute2PProperties_##pair;   \
  r->computeVLEAdditionalProperties_##pair =                                                 \
      VLEFluid_SplineInterpolation_computeVLEAdditionalProperties_##pair;
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
  r->computeSaturationProperties_Txi = VLEFluid_SplineInterpolation_computeSaturationProperties_Txi;
  r->computeSaturationProperties_pxi = VLEFluid_SplineInterpolation_computeSaturationProperties_pxi;
  r->computeTransportProperties = VLEFluid_SplineInterpolation_computeTransportProperties;
}

// The order of the steps matters: first the table, then the record with its function pointers and
// options, and last the record's own cache, which is constructed and prepared through those
// pointers. Each failure is reported through the context and gives null; once the record is
// initialized, a failure releases it through its destroy function.
CSplineInterpolationModel* SplineInterpolation_InterfaceConstructor(
    Korvella_CMediumMixtureInformation* information, CallbackFunctions* context) {
  static const char* const kFunction = "SplineInterpolation_InterfaceConstructor";
  const char* file =
      information ? information->getStringParameter(information, 0, "FILENAME", 0, context)
                  : nullptr;
  SplineInterpolConfigStructure* table = file ? createSplineInterpolConfigStructure(file) : nullptr;
  // Null information, no FILENAME and a table that cannot be created all end here with the same
  // message.
  if (!table) {
    KORVELLA_ERROR(context, kFunction, -2, "Medium name is not valid.\n");
    return nullptr;
  }
  auto* record =
      static_cast<CSplineInterpolationModel*>(std::calloc(1, sizeof(CSplineInterpolationModel)));
  if (!record) {
    KORVELLA_ERROR(context, kFunction, -2, "Out of memory.\n");
    return nullptr;
  }
  record->stateLimitation = 1;
  Korvella_CVLEFluidModel_initialize(record, information, context);
  record->modelTag = 1;
  record->modelData = table;
  Korvella_CSplineInterpolationModel_baseInitialize(record);
  record->useOldOnePhaseGamma =
      SplineInterpolation_flagOption(information, "USEOLDONEPHASEGAMMA", context) ? 1 : 0;
  // Bending at the limits is on by default. Only a set NOSTATELIMITATION switches it off; the
  // option given as a boolean 0 leaves it on.
  if (SplineInterpolation_flagOption(information, "NOSTATELIMITATION", context))
    record->stateLimitation = 0;
  ++SplineCacheCounter;
  Korvella_SMI_countRecord(table);
  // A component count that was not detected is taken as one component.
  const int nc = information->ncAutodetect == KORVELLA_NPOS
                     ? 1
                     : static_cast<int>(information->ncAutodetect);
  VLEFluidMixtureCache* own = record->constructProperties(record, 0, nc, context, true);
  // Both pointers name the same cache, so releasing them as two objects would free it twice.
  record->mixtureCache = record->pureCache = own;
  if (!own) {
    KORVELLA_ERROR(context, kFunction, -2, "Out of memory.\n");
    Korvella_CVLEFluidModel_destroy(record);
    return nullptr;
  }
  context->copyAllButLocks(context, own->callbackFunctions);
  record->prepareProperties(record, own);
  record->molarMass = table->molar_mass;
  // The critical point is taken from the record's own cache and not from the table, so these lines
  // have to follow the construction and preparation of that cache.
  record->criticalPressure = own->state_ccb.p;
  record->criticalTemperature = own->state_ccb.T;
  record->triplePressure = table->p_min_actualBounds;
  record->tripleTemperature = table->TSatLow;
  return record;
}

namespace {

// The bounds of the saturation lines (domeRowBounds) over each of `slices`
// equal slices of the pressures of every cell below the critical pressure,
// four per slice into out: the lines' enthalpies as the saturation step finds
// them and the temperatures the table gives on them, at 33 pressures of each
// slice. A slice of several reaches a 64th of its width into its neighbours
// (not beyond its cell), so that a pressure near its edge lies inside
// whichever side the slice's index rounds to.
// False for a table without its lines or where a sample is not finite.
bool domeBounds(const CSplineInterpolationModel* r, int slices, double* out) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  if (!t->bubbleEnthalpy || !t->dewEnthalpy || !t->bubbleEnthalpy_2 || !t->dewEnthalpy_2 ||
      !t->KnotspSat || !t->TCMatrix || t->nStepSat < 4 || t->twoPhaseRegionFix || slices < 1)
    return false;
  // Cells 0 to _pcIndex lie below the critical pressure, which is itself a knot: the upper edge of
  // cell _pcIndex.
  const int rows = t->_pcIndex + 1;
  const double pc = t->Knotsp[t->_pcIndex + 1];
  // These indices live across all samples, so each search starts from the place the previous one
  // found.
  int k = 0, row = 0, column = 0;
  // The table's temperature at a point. The index searches take p and h by pointer and may change
  // them, so they get copies, and the soft limits are off. A missing cell gives NaN, which makes
  // the sampling of its slice fail and with it the whole result.
  auto temperature = [&](double p, double h) {
    double pl = p, hl = h;
    Korvella::spline::pressureIndex(false, &pl, &row, t);
    Korvella::spline::enthalpyIndex(false, &hl, &column, t);
    double* const* c = t->TCMatrix[row][column];
    return c ? Korvella::spline::cellValue(
                   c, Korvella::spline::cellPoint(t->Knotsp, t->Knotsh, row, column, pl, hl, false))
             : std::nan("");
  };
  for (int i = 0; i < rows; ++i) {
    // The top cell stops a relative 1e-9 short of the critical pressure, so the lines are not
    // sampled at the critical point itself. For a critical pressure of 1e7 Pa that is 0.01 Pa.
    const double pLow = t->Knotsp[i], pHigh = std::fmin(t->Knotsp[i + 1], pc * (1.0 - 1e-9));
    const double width = t->Knotsp[i + 1] - pLow;
    for (int s = 0; s < slices; ++s) {
      double a = pLow, b = pHigh;
      if (slices > 1) {
        // With 4 slices over a cell from 10 to 14, slice 1 covers 11 to 12 and is sampled from
        // 10.984 to 12.016. Slice 0 would begin at 9.984 and is held at 10, the edge of its cell.
        a = std::fmax(pLow, pLow + width * (s - 1.0 / 64) / slices);
        b = std::fmin(pHigh, pLow + width * (s + 1.0 + 1.0 / 64) / slices);
        // A slice that lies wholly in the sliver cut off below the critical pressure shrinks to
        // the single pressure pHigh, so it still gets bounds. The negated test also catches a NaN.
        if (!(a < b)) a = b = pHigh;
      }
      const bool ok = Korvella::spline::domeRowBounds(
          a, b,
          [&](double p, double* v) {
            // The lines as the saturation step finds them.
            v[0] = Korvella::spline::saturationLineEnthalpy(r, p, false, &k);
            v[1] = Korvella::spline::saturationLineEnthalpy(r, p, true, &k);
            v[2] = temperature(p, v[0]);
            v[3] = temperature(p, v[1]);
          },
          out + 4 * (static_cast<size_t>(i) * slices + s));
      if (!ok) return false;
    }
  }
  return true;
}

// domeBounds of whole cells (clearOfDome); NULL for a table without its
// lines.
const double* cellDomeBounds(const CSplineInterpolationModel* r) {
  const int rows = SplineInterpolation_table(r)->_pcIndex + 1;
  auto* b = static_cast<double*>(std::malloc(sizeof(double) * 4 * (rows > 0 ? rows : 1)));
  // One failing sample in any cell discards the bounds of all cells; the record then has none
  // instead of a partly filled array.
  if (b && !domeBounds(r, 1, b)) {
    std::free(b);
    return nullptr;
  }
  return b;
}

// For every pressure cell below the critical pressure, the intervals of the
// saturation knots that hold its lowest and its highest pressure.
const int* lineIntervals(const SplineInterpolConfigStructure* t) {
  const double* P = t->KnotspSat;
  const int n = t->nStepSat;
  // The loop below reads Knotsp up to index _pcIndex + 1, which must not pass the last knot,
  // nStepp - 1.
  if (!P || n < 2 || t->_pcIndex < 0 || t->_pcIndex > t->nStepp - 2) return nullptr;
  // The bisection needs strictly rising knots. The test is negated so that a NaN among them is
  // refused along with equal or falling neighbours.
  for (int k = 1; k < n; ++k)
    if (!(P[k] > P[k - 1])) return nullptr;
  const int rows = t->_pcIndex + 1;
  auto* out = static_cast<int*>(std::malloc(sizeof(int) * 2 * rows));
  if (!out) return nullptr;
  for (int i = 0; i < rows; ++i) {
    // Two entries per cell, at 2i for the lower edge and 2i + 1 for the upper. A search for a
    // pressure inside the cell can be confined to the intervals from the first to the second.
    out[2 * i] = Korvella::spline::bisect(P, n, t->Knotsp[i], -1);
    out[2 * i + 1] = Korvella::spline::bisect(P, n, t->Knotsp[i + 1], -1);
  }
  return out;
}

// The slices of lineSlicePer and lineSlices for the record's cells below the
// critical pressure (with its line intervals); false without them.
bool lineSlices(CSplineInterpolationModel* r) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  if (!r->lineIntervals) return false;
  const int rows = t->_pcIndex + 1;
  // One block holds both arrays, the doubles first because they need the stricter alignment. The
  // record's lineSlices points into it, so only lineSlicePer is ever freed.
  auto* per = static_cast<double*>(
      std::malloc(sizeof(double) * rows + sizeof(unsigned short) * rows * kLineSlices));
  if (!per) return false;
  auto* first = reinterpret_cast<unsigned short*>(per + rows);
  for (int i = 0; i < rows; ++i) {
    const double low = t->Knotsp[i], width = t->Knotsp[i + 1] - low;
    // Slices per unit of pressure: (p - low) * per[i], cut to an integer, is the slice of p in
    // cell i.
    per[i] = kLineSlices / width;
    int k = -1;
    for (int s = 0; s < kLineSlices; ++s) {
      // Finds the saturation interval at the lower edge of the slice. The edges rise with s, so
      // the last result is a close hint for the next search; -1 starts each cell without one.
      k = Korvella::spline::bisect(t->KnotspSat, t->nStepSat, low + width * s / kLineSlices, k);
      first[i * kLineSlices + s] = static_cast<unsigned short>(k);
    }
  }
  r->lineSlicePer = per;
  r->lineSlices = first;
  return true;
}

// Bounds of the value a temperature patch (coefficients c[4k + l] of t^k
// u^l) takes at u anywhere in its pressure cell (0 <= t <= 1), each term's
// sign taken at its worst, widened far beyond the rounding of any sum of
// those terms.
void patchRange(const double* c, double u, double* low, double* high) {
  // For a fixed u the patch is a cubic in t, and d[k] is its coefficient of t^k, summed by
  // Horner's rule. The variable size adds up the magnitudes of all terms, so the margin covers
  // rounding even where large terms cancel.
  double d[4], size = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double* r = c + 4 * k;
    d[k] = ((r[3] * u + r[2]) * u + r[1]) * u + r[0];
    size += std::fabs(r[0]) + std::fabs(u) * (std::fabs(r[1]) +
                                              std::fabs(u) * (std::fabs(r[2]) +
                                                              std::fabs(u) * std::fabs(r[3])));
  }
  // For 0 <= t <= 1 each power of t also lies between 0 and 1, so a term adds at least min(d, 0)
  // and at most max(d, 0). Coefficients 300, 5, -2 and 1 give 298 to 306. The bounds may be wider
  // than the true range, but the patch never leaves them.
  double lo = d[0], hi = d[0];
  for (int k = 1; k < 4; ++k) {
    lo += std::fmin(d[k], 0.0);
    hi += std::fmax(d[k], 0.0);
  }
  const double margin = 1e-9 * size;
  *low = lo - margin;
  *high = hi + margin;
}

// clearStretch of a pressure cell and side for bounds, for the record's
// bending, with the bounds of its ends' temperatures where both ends have
// patches (false where they do not or the stretch is empty).
bool boundedStretch(const CSplineInterpolationModel* r, int i, const double* bounds, bool vapour,
                    Korvella::spline::RowStretch* s) {
  // Reads the record's cells and cellMask, so both must be in place before. The stretch is written
  // even when the result is false; then loMax and hiMin are not set here.
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  const int columns = t->nSteph - 1;
  *s = Korvella::spline::clearStretch(r, r->stateLimitation, i, bounds, vapour);
  const size_t lo = static_cast<size_t>(i) * columns + s->jLo;
  const size_t hi = static_cast<size_t>(i) * columns + s->jHi;
  // A negative jLo marks an empty stretch. It has to be tested first, because lo and hi are then
  // no valid cell indices. Bit 0 of the mask says that the cell has a temperature patch.
  if (s->jLo < 0 || !(r->cellMask[lo] & 1u) || !(r->cellMask[hi] & 1u)) return false;
  double unused;
  // loMax is the highest temperature the low end can take in this pressure cell and hiMin the
  // lowest the high end can take. A temperature between the two therefore lies between those of
  // the ends at every pressure of the cell.
  patchRange(r->cells + lo * SPLINE_CELL_BLOCK, s->uLo, &unused, &s->loMax);
  patchRange(r->cells + hi * SPLINE_CELL_BLOCK, s->uHi, &s->hiMin, &unused);
  return true;
}

// clearStretch of every pressure cell and side, for the record's bending,
// with the bounds of its ends' temperatures where both ends have patches and
// the guide to its cells where its temperature edges rise at every pressure
// of the cell (the guides behind the stretches, in one block).
const Korvella::spline::RowStretch* clearStretches(const CSplineInterpolationModel* r) {
  using Korvella::spline::RowGuide;
  using Korvella::spline::RowStretch;
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  if (r->clearOfDome && (!t->iBubble || !t->iDew)) return nullptr;
  const int rows = t->nStepp - 1, columns = t->nSteph - 1;
  // The guides start right behind the last stretch, so the size of a stretch must keep them
  // aligned.
  static_assert(sizeof(RowStretch) % alignof(RowGuide) == 0);
  auto* out =
      static_cast<RowStretch*>(std::malloc((sizeof(RowStretch) + sizeof(RowGuide)) * 2 * rows));
  if (!out) return nullptr;
  auto* guides = reinterpret_cast<RowGuide*>(out + 2 * rows);
  for (int i = 0; i < rows; ++i) {
    // Bounds are null for the cells above the critical pressure, where there is no dome, and for
    // all cells if the dome bounds could not be built.
    const double* bounds = i <= t->_pcIndex && r->clearOfDome ? r->clearOfDome + 4 * i : nullptr;
    for (int vapour = 0; vapour < 2; ++vapour) {
      // Two entries per pressure cell, the liquid side at 2i and the vapour side at 2i + 1; cell 3
      // has entries 6 and 7. The guides use the same numbering.
      Korvella::spline::RowStretch& s = out[2 * i + vapour];
      if (!boundedStretch(r, i, bounds, vapour != 0, &s)) continue;
      RowGuide* guide = guides + 2 * i + vapour;
      const size_t first = static_cast<size_t>(i) * columns;
      if (r->temperatureEdges &&
          Korvella::spline::buildRowGuide(r->temperatureEdges + 4 * first, s.jLo, s.jHi, guide))
        s.guide = guide;
    }
  }
  return out;
}

// The record's dome slices (SplineDomeSlice) with their guides and the
// slices per pascal of each cell, in one block; false without them.
bool buildDomeSlices(CSplineInterpolationModel* r) {
  using Korvella::spline::RowGuide;
  using Korvella::spline::RowStretch;
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  const int rows = t->_pcIndex + 1;
  if (!r->clearOfDome || !t->iBubble || !t->iDew || rows < 1) return false;
  const size_t count = static_cast<size_t>(rows) * kDomeSlices;
  static_assert(sizeof(SplineDomeSlice) % alignof(RowGuide) == 0 &&
                sizeof(RowGuide) % alignof(double) == 0);
  // The block holds the slices, then two guides per cell, then one double per cell. aligned_alloc
  // wants a size that is a multiple of the alignment, so the bytes are rounded up to the next 64;
  // 130 becomes 192.
  const size_t bytes =
      count * sizeof(SplineDomeSlice) + 2 * rows * sizeof(RowGuide) + rows * sizeof(double);
  auto* slices = static_cast<SplineDomeSlice*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
  auto* bounds = static_cast<double*>(std::malloc(sizeof(double) * 4 * count));
  // The bounds array is only scratch space, copied into the slices below. A failure here frees
  // both blocks and leaves the record's pointers as they were.
  if (!slices || !bounds || !domeBounds(r, kDomeSlices, bounds)) {
    std::free(slices);
    std::free(bounds);
    return false;
  }
  auto* guides = reinterpret_cast<RowGuide*>(slices + count);
  auto* per = reinterpret_cast<double*>(guides + 2 * rows);
  const size_t columns = t->nSteph - 1;
  for (int i = 0; i < rows; ++i) {
    per[i] = kDomeSlices / (t->Knotsp[i + 1] - t->Knotsp[i]);
    SplineDomeSlice* row = slices + static_cast<size_t>(i) * kDomeSlices;
    for (int s = 0; s < kDomeSlices; ++s)
      for (int k = 0; k < 4; ++k) row[s].bounds[k] = bounds[4 * (i * kDomeSlices + s) + k];
    for (int vapour = 0; vapour < 2; ++vapour) {
      // One guide over the cells of every slice's stretch of this side.
      bool bounded[kDomeSlices];
      // Start values that stand for no cells at all; hi stays at -1 if no slice of this side has a
      // bounded stretch.
      int lo = t->nSteph, hi = -1;
      for (int s = 0; s < kDomeSlices; ++s) {
        RowStretch& stretch = row[s].side[vapour];
        bounded[s] = boundedStretch(r, i, row[s].bounds, vapour != 0, &stretch);
        if (!bounded[s]) continue;
        // The guide has to span the union of the stretches: columns 3 to 10 in one slice and 2 to
        // 9 in another need a guide over 2 to 10. It can thus name a column outside the stretch of
        // a single slice.
        lo = std::min(lo, stretch.jLo);
        hi = std::max(hi, stretch.jHi);
      }
      RowGuide* guide = guides + 2 * i + vapour;
      if (!r->temperatureEdges || hi < 0 ||
          !Korvella::spline::buildRowGuide(r->temperatureEdges + 4 * i * columns, lo, hi, guide))
        continue;
      // Slices without bounded ends do not get the shared guide.
      for (int s = 0; s < kDomeSlices; ++s)
        if (bounded[s]) row[s].side[vapour].guide = guide;
    }
  }
  std::free(bounds);
  r->domeSlices = slices;
  r->domeSlicePer = per;
  return true;
}

}  // namespace

// Copies the cells of nine tables into one aligned block and derives the search aids from it. Only
// the block and its mask are required: if another aid cannot be built, its pointer stays null and
// the result is still true. Aids of an earlier call are released first, so pointers into them do
// not survive a rebuild.
bool SplineInterpolation_buildCells(CSplineInterpolationModel* r) {
  SplineInterpolation_releaseCells(r);
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  if (!t || !t->_flagInitialized || t->nStepp < 2 || t->nSteph < 2 || t->sphFundamental)
    return false;
  // The position in this list is both the table's place in a cell's block and its bit in the mask:
  // temperature is 0, volume 1, and the last table 8. Reordering it changes the meaning of both;
  // bit 0 in particular is read as temperature by the code above.
  double**** const tables[9] = {t->TCMatrix,          t->vCMatrix,        t->sCMatrix,
                                t->cpinvCMatrix,      t->betainvoffsetCMatrix,
                                t->kappainvCMatrix,   t->wCMatrix,        t->etaCMatrix,
                                t->lambdainvCMatrix};
  const size_t cells = static_cast<size_t>(t->nStepp - 1) * (t->nSteph - 1);
  const size_t bytes = cells * SPLINE_CELL_BLOCK * sizeof(double);
  auto* block = static_cast<double*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
  auto* mask = static_cast<unsigned short*>(std::calloc(cells, sizeof(unsigned short)));
  if (!block || !mask) {
    std::free(block);
    std::free(mask);
    return false;
  }
  for (int i = 0; i < t->nStepp - 1; ++i)
    for (int j = 0; j < t->nSteph - 1; ++j) {
      const size_t cell = static_cast<size_t>(i) * (t->nSteph - 1) + j;
      double* out = block + cell * SPLINE_CELL_BLOCK;
      for (int q = 0; q < 9; ++q) {
        double* const* c = tables[q] ? tables[q][i][j] : nullptr;
        if (c) mask[cell] |= static_cast<unsigned short>(1u << q);
        // The coefficient of t^k u^l of table q lands at 16q + 4k + l; for volume (q = 1), k = 2
        // and l = 3 that is 27. A missing patch is stored as zeros, so only the mask tells it from
        // a real one.
        for (int k = 0; k < 4; ++k)
          for (int l = 0; l < 4; ++l) out[16 * q + 4 * k + l] = c ? c[k][l] : 0.0;
      }
    }
  // At u = 0 only the coefficients with l = 0 remain, so these four are the cubic in t of the
  // temperature along the cell's low-enthalpy edge. Cells without a temperature patch get NaN.
  auto* edges = static_cast<double*>(std::malloc(cells * 4 * sizeof(double)));
  if (edges)
    for (size_t cell = 0; cell < cells; ++cell)
      for (int k = 0; k < 4; ++k)
        edges[4 * cell + k] =
            mask[cell] & 1u ? block[cell * SPLINE_CELL_BLOCK + 4 * k] : std::nan("");
  // From here on the order is fixed. The stretches read the cells, mask, edges and dome bounds,
  // lineSlices needs lineIntervals, and the dome slices need clearOfDome, so each pointer is set
  // before the step that reads it.
  r->cells = block;
  r->cellMask = mask;
  r->temperatureEdges = edges;
  r->clearOfDome = cellDomeBounds(r);
  r->lineIntervals = lineIntervals(t);
  lineSlices(r);
  r->clearStretches = clearStretches(r);
  // The stretches were computed for this setting of the bending and hold for no other, so it is
  // kept beside them.
  r->stretchLimitation = r->stateLimitation;
  buildDomeSlices(r);
  const int buckets = Korvella::spline::pressureBucketCount(t->Knotsp, t->nStepp);
  r->pressureBuckets = Korvella::spline::pressureBuckets(
      t->Knotsp, t->nStepp,
      buckets ? static_cast<unsigned short*>(std::malloc(sizeof(unsigned short) * buckets))
              : nullptr);
  return true;
}

// lineSlices and domeSlicePer point into the blocks of lineSlicePer and domeSlices, and the guides
// lie behind their stretches or slices, so none of these is freed by itself. Setting all pointers
// to null makes a repeated call harmless.
void SplineInterpolation_releaseCells(CSplineInterpolationModel* r) {
  std::free(const_cast<double*>(r->cells));
  std::free(const_cast<unsigned short*>(r->cellMask));
  std::free(const_cast<double*>(r->clearOfDome));
  std::free(const_cast<int*>(r->lineIntervals));
  std::free(const_cast<double*>(r->lineSlicePer));
  std::free(const_cast<double*>(r->temperatureEdges));
  std::free(const_cast<Korvella::spline::RowStretch*>(r->clearStretches));
  std::free(const_cast<SplineDomeSlice*>(r->domeSlices));
  std::free(const_cast<unsigned short*>(r->pressureBuckets.cell));
  r->cells = nullptr;
  r->cellMask = nullptr;
  r->clearOfDome = nullptr;
  r->lineIntervals = nullptr;
  r->lineSlicePer = nullptr;
  r->lineSlices = nullptr;
  r->temperatureEdges = nullptr;
  r->clearStretches = nullptr;
  r->domeSlices = nullptr;
  r->domeSlicePer = nullptr;
  r->pressureBuckets = {};
}

bool SplineInterpolation_flagOption(Korvella_CMediumMixtureInformation* information,
                                   const char* key, CallbackFunctions* context) {
  // A parameter known as a boolean decides alone, and only the value 1 counts as set. Otherwise
  // any non-empty text sets the flag, even "0" or "false".
  if (!information) return false;
  if (information->getBooleanParameter(information, 0, key, 0, context))
    return information->getBooleanParameterValue(information, 0, key, 0, context) == 1;
  const char* text = information->getStringParameter(information, 0, key, 0, context);
  return text && *text;
}

// ---- searches ----------------------------------------------------------------

double SplineInterpolation_softLimit(double x, double a, double b) {
  return Korvella::spline::softLimit(x, a, b);
}

void VLEFluid_SplineInterpolation_getPressureIndex(const CSplineInterpolationModel* record,
                                                   double* p, int* hint,
                                                   const SplineInterpolConfigStructure* t) {
  Korvella::spline::pressureIndex(record->stateLimitation, p, hint, t);
}

void VLEFluid_SplineInterpolation_getEnthalpyIndex(const CSplineInterpolationModel* record,
                                                   double* h, int* hint,
                                                   const SplineInterpolConfigStructure* t) {
  Korvella::spline::enthalpyIndex(record->stateLimitation, h, hint, t);
}

void VLEFluid_SplineInterpolation_getSatPressureIndex(const CSplineInterpolationModel* record,
                                                      double* p, int* hint,
                                                      const SplineInterpolConfigStructure* t) {
  // Bending starts below the second knot of the pressure grid and runs towards the table's lower
  // bound; there is no upper limit here. The caller's p is changed, so what follows uses the bent
  // pressure. The interval, however, is searched among the saturation knots, not in that grid.
  if (record->stateLimitation && t->nStepp > 2 && *p < t->Knotsp[1])
    *p = Korvella::spline::softLimit(*p, t->Knotsp[1], t->p_min_actualBounds);
  *hint = Korvella::spline::bisect(t->KnotspSat, t->nStepSat, *p, *hint);
}

void VLEFluid_SplineInterpolation_getSatTemperatureIndex(const CSplineInterpolationModel* record,
                                                         double* T, int* hint,
                                                         const SplineInterpolConfigStructure* t) {
  // The same bending for a temperature, but both its start and the search use the saturation
  // temperature knots. A temperature at or above the second knot passes unchanged.
  if (record->stateLimitation && t->nStepSat > 2 && *T < t->KnotsTSat[1])
    *T = Korvella::spline::softLimit(*T, t->KnotsTSat[1], t->TSatLow);
  *hint = Korvella::spline::bisect(t->KnotsTSat, t->nStepSat, *T, *hint);
}
