// The coefficient tables of a tabulated spline table: the index information of
// the grid, the gap filling and patches of each quantity, and for an s(p,h)
// table that is to be made consistent the entropy patches from s and its
// thermodynamic derivatives.
#include <cstdlib>

#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/spline_gap.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace Korvella {

namespace {

// What the loop in tabulateSpline does with one quantity: BUILD requests a coefficient table,
// FILL_ONLY runs the same gap-filling call with the table flag at 0, and SKIP only releases the
// old table without looking at the nodes.
enum Kind { BUILD, SKIP, FILL_ONLY };

}  // namespace

// Rebuilds the eight index arrays that every quantity's gap filling uses, so it has to run before
// any table is made. Row arrays need at least nStepp entries and column arrays at least nSteph; if
// one is shorter, it returns false before the old index arrays are touched.
bool SplineInterpolationModel::indexGrid() {
  SplineInterpolConfigStructure& c = config;
  const int nP = c.nStepp, nH = c.nSteph;
  if (static_cast<int>(hBubbleRow.size()) < nP || static_cast<int>(hDewRow.size()) < nP ||
      static_cast<int>(pBubbleColumn.size()) < nH || static_cast<int>(pDewColumn.size()) < nH)
    return false;
  // Release the arrays of an earlier run first, since the call below receives the addresses of
  // these pointers and would otherwise overwrite them. Resetting to null keeps a repeated run from
  // freeing them twice.
  for (int** a : {&ihighp, &iOuterlowp, &c.iBubble, &c.iDew, &iOuterhighp, &ilowp, &iOuterBubble,
                  &iOuterDew}) {
    std::free(*a);
    *a = nullptr;
  }
  if (!NR_splin2_coefficients_getIndexInformation(
          c.Knotsp, c.Knotsh, nP, nH, lastTwoPhaseRow, hBubbleRow.data(), hDewRow.data(),
          pBubbleColumn.data(), pDewColumn.data(), &ihighp, &iOuterlowp, &c.iBubble, &c.iDew,
          &iOuterhighp, &ilowp, &iOuterBubble, &iOuterDew)) {
    KORVELLA_ERROR(messageContext(), "SplineInterpolationModel::tabulateSpline", messageId(),
                   "The grid and its saturation lines cannot be splined.\n");
    return false;
  }
  return true;
}

// Returns true only if indexing, each quantity that is not skipped and the entropy step all
// succeed. The first failure ends the loop, and tables already built by then stay in config.
bool SplineInterpolationModel::tabulateSpline(CallbackFunctions*) {
  CallbackFunctions* context = messageContext();
  KORVELLA_LOG(context, "SplineInterpolationModel::tabulateSpline", messageId(),
               "Calculating spline coefficents\n");
  SplineInterpolConfigStructure& c = config;
  const int nP = c.nStepp, nH = c.nSteph;
  if (!indexGrid()) return false;
  Korvella_CMediumInformation* component =
      mediumInformation ? mediumInformation->get(mediumInformation, 0) : nullptr;
  const bool sph = c.sphFundamental != 0;
  // Needs both an s(p,h) table and the flag on component 0; without medium information the result
  // is false.
  const bool inconsistent =
      sph && component && component->getBooleanParameterValue(component, "SPH_INCONSISTENT", 0) == 1;
  struct Quantity {
    double** nodes;
    double**** SplineInterpolConfigStructure::*table;
    Kind plain, sphOnly, sphInconsistent;
  };
  // The position in this list also selects satReference[k], so reordering the rows would pair
  // nodes with another quantity's saturation values.
  const Quantity quantities[9] = {
      {TNodes, &SplineInterpolConfigStructure::TCMatrix, BUILD, BUILD, BUILD},
      {vNodes, &SplineInterpolConfigStructure::vCMatrix, BUILD, BUILD, BUILD},
      {sNodes, &SplineInterpolConfigStructure::sCMatrix, BUILD, BUILD, BUILD},
      {cpinvNodes, &SplineInterpolConfigStructure::cpinvCMatrix, BUILD, SKIP, FILL_ONLY},
      {betainvoffsetNodes, &SplineInterpolConfigStructure::betainvoffsetCMatrix, BUILD, SKIP,
       FILL_ONLY},
      {kappainvNodes, &SplineInterpolConfigStructure::kappainvCMatrix, BUILD, SKIP, SKIP},
      {wNodes, &SplineInterpolConfigStructure::wCMatrix, BUILD, SKIP, SKIP},
      {etaNodes, &SplineInterpolConfigStructure::etaCMatrix, BUILD, BUILD, BUILD},
      {lambdainvNodes, &SplineInterpolConfigStructure::lambdainvCMatrix, BUILD, BUILD, BUILD},
  };
  // Scratch derivative matrices, reused by each quantity in turn and released after the loop.
  double** yp = NR_NewMatrix2D(nP, nH);
  double** yh = NR_NewMatrix2D(nP, nH);
  double** yph = NR_NewMatrix2D(nP, nH);
  bool ok = yp && yh && yph;
  for (int k = 0; ok && k < 9; ++k) {
    const Quantity& q = quantities[k];
    const Kind kind = !sph ? q.plain : (inconsistent ? q.sphInconsistent : q.sphOnly);
    double****& table = c.*q.table;
    // Freed before the SKIP test, so a table left from a run in another mode does not survive.
    NR_FreeMatrix4D(table, 0, 0);
    table = nullptr;
    if (kind == SKIP) continue;
    if (!q.nodes) {
      ok = false;
      break;
    }
    double** v = satReference[k].values;
    ok = NR_splin2_coefficients_extrapolateMissing(
             c.Knotsp, c.Knotsh, q.nodes, nP, nH, lastTwoPhaseRow, hBubbleRow.data(),
             hDewRow.data(), v[1], v[0], v[5], v[4], pBubbleColumn.data(), pDewColumn.data(),
             v[8], v[9], v[10], v[11], &ihighp, &iOuterlowp, &c.iBubble, &c.iDew, &iOuterhighp,
             &ilowp, &iOuterBubble, &iOuterDew, yp, yh, yph, kind == BUILD ? 1 : 0, &table,
             context) == 1;
  }
  NR_FreeMatrix2D(&yp);
  NR_FreeMatrix2D(&yh);
  NR_FreeMatrix2D(&yph);
  // Must follow the loop, because it reads the T, v, s, cpinv and betainvoffset nodes after their
  // gap filling; this is why the last two are FILL_ONLY here.
  if (ok && inconsistent) {
    // Entropy patches from s, ds/dp = -v/T, ds/dh = 1/T and the mixed
    // derivative d(1/T)/dp = v (1 - beta T) / (cp T^2).
    double** S = NR_NewMatrix2D(nP, nH);
    double** Sp = NR_NewMatrix2D(nP, nH);
    double** Sh = NR_NewMatrix2D(nP, nH);
    double** Sph = NR_NewMatrix2D(nP, nH);
    ok = S && Sp && Sh && Sph;
    for (int i = 0; ok && i < nP; ++i)
      for (int j = 0; j < nH; ++j) {
        const double T = TNodes[i][j], v = vNodes[i][j], cinv = cpinvNodes[i][j];
        // The nodes hold 1 / (beta + betaOffset): a stored 0.5 with an offset of 1.5 gives beta =
        // 2 - 1.5 = 0.5.
        const double beta = 1.0 / betainvoffsetNodes[i][j] - c.betaOffset;
        S[i][j] = sNodes[i][j];
        Sp[i][j] = -v / T;
        Sh[i][j] = 1.0 / T;
        // With T = 2, v = 4, cinv = 0.5 and beta = 0.25 the terms are -0.25 and 0.5, so Sph =
        // 0.25.
        Sph[i][j] = -cinv * v * beta / T + cinv * v / (T * T);
      }
    if (ok) {
      // Replaces the entropy table that the loop built from the s nodes alone.
      NR_FreeMatrix4D(c.sCMatrix, 0, 0);
      c.sCMatrix = nullptr;
      NR_generateCoefficients(c.Knotsp, c.Knotsh, &c.sCMatrix, nP, nH, S, Sp, Sh, Sph);
    }
    for (double*** m : {&S, &Sp, &Sh, &Sph}) NR_FreeMatrix2D(m);
  }
  return ok;
}

}  // namespace Korvella
