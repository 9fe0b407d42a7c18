// One-phase states of the spline evaluator: the nine tables at a point, the
// (p, h) state with its derivatives, and the inversions for (p, s), (p, T) and
// (p, d).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/message.h"
#include "numerics/bicubic.h"
#include "numerics/preconditioning.h"
#include "vlefluid/interpolation/spline_cell.h"
#include "vlefluid/interpolation/spline_evaluator.h"
#include "vlefluid/interpolation/spline_evaluator_internal.h"
#include "vlefluid/interpolation/spline_row.h"
#include "vlefluid/interpolation/spline_search.h"

using Korvella::spline::CellGradient;
using Korvella::spline::CellHessian;
using Korvella::spline::CellPoint;

namespace {

constexpr double kLimit = 1e20;
// A value in a missing cell.
constexpr double kNoCell = BICUBIC_NO_PATCH;
// Tables made without transport properties hold eta = 1e-20 and 1/lambda =
// 1e20; such values mean "not available".
constexpr double kNoViscosity = 1e-15;
constexpr double kNoConductivityInverse = 1e20;

bool limited(double y) {
  // The per-thread switch is read only for a value the cap would catch.
  return (!(y <= kLimit) || y < 0.0) && propertyPreconditioningLimited();
}

double inverse(double y) { return limited(y) ? kLimit : 1.0 / y; }

bool noConductivity(double y) { return std::fabs(y - kNoConductivityInverse) <= 1e16; }
bool noViscosity(double eta) { return eta > kNoCell && eta < kNoViscosity; }

// A stored quantity at the point: value and first derivatives (zero when only
// the value was evaluated).
struct Stored {
  double v = -1.0, dp = 0.0, dh = 0.0;
  bool present = false;
};

// The stored quantity of a table (present when the table exists) in its cell
// c (missing when null).
template <class Cell>
[[gnu::always_inline]] inline Stored evaluate(bool present, const Cell& c, const CellPoint& x,
                                              bool gradient) {
  Stored r;
  if (!present) return r;
  r.present = true;
  if (!c) {
    r.v = kNoCell;
    return r;
  }
  if (gradient) {
    const CellGradient g = Korvella::spline::cellGradient(c, x);
    r.v = g.v;
    r.dp = g.dp;
    r.dh = g.dh;
  } else {
    r.v = Korvella::spline::cellValue(c, x);
  }
  return r;
}

void setAll(double value, std::initializer_list<double*> outputs) {
  for (double* o : outputs) *o = value;
}

bool sphPhysical(std::initializer_list<double> positives) {
  for (double y : positives)
    if (!(y > 0.0 && std::isfinite(y))) return false;
  return true;
}

// (1/X)' = -X^2 y' for X = 1/y, and the derivatives of beta = 1/y - 0.1.
void reciprocalDerivatives(const Stored& y, double X, double* dp, double* dh) {
  *dp = -X * X * y.dp;
  *dh = -X * X * y.dh;
}

}  // namespace

double SplineInterpolation_gammaWeight(double p, double pc, bool oldOnePhaseGamma) {
  if (oldOnePhaseGamma) return 0.0;
  const double w = 10.0 * ((pc - p) / pc - 0.1);
  return w < 0.0 ? 0.0 : (w > 1.0 ? 1.0 : w);
}

// The outputs of the nine tables, as VLEFluid_SplineInterpolation_Values takes them.
#define KORVELLA_VALUES_PARAMETERS                                                             \
  const CSplineInterpolationModel *record, double *T, double *s, double *d, double *cp,         \
      double *beta, double p, double h, double *kappa, double *w, double *eta, double *lambda,  \
      double *drhodp_hxi, double *drhodh_pxi, double *dsdp, double *dsdh, double *dTdp,         \
      double *dTdh, double *dcpdp, double *dcpdh, double *dbetadp, double *dbetadh,            \
      double *dkappadp, double *dkappadh, double *d2ddhdp, double *d2ddh2, double *d2ddp2,      \
      double *d2ddpdh, double *dwdp, double *dwdh, double *detadp, double *detadh,              \
      double *dlambdadp, double *dlambdadh, int *row, int *column, int derivatives,             \
      const SplineInterpolConfigStructure *t
#define KORVELLA_VALUES_ARGUMENTS                                                              \
  record, T, s, d, cp, beta, p, h, kappa, w, eta, lambda, drhodp_hxi, drhodh_pxi, dsdp, dsdh,   \
      dTdp, dTdh, dcpdp, dcpdh, dbetadp, dbetadh, dkappadp, dkappadh, d2ddhdp, d2ddh2, d2ddp2,  \
      d2ddpdh, dwdp, dwdh, detadp, detadh, dlambdadp, dlambdadh, row, column, derivatives, t

namespace {

// What the nine quantities of a cell write: the outputs of
// VLEFluid_SplineInterpolation_Values past the inputs, with the table, the
// point's weights and the switches.
#define KORVELLA_QUANTITIES_PARAMETERS                                                         \
  double *T, double *s, double *d, double *cp, double *beta, double *kappa, double *w,         \
      double *eta, double *lambda, double *drhodp_hxi, double *drhodh_pxi, double *dsdp,       \
      double *dsdh, double *dTdp, double *dTdh, double *dcpdp, double *dcpdh, double *dbetadp, \
      double *dbetadh, double *dkappadp, double *dkappadh, double *d2ddhdp, double *d2ddh2,    \
      double *d2ddp2, double *d2ddpdh, double *dwdp, double *dwdh, double *detadp,             \
      double *detadh, double *dlambdadp, double *dlambdadh, const SplineInterpolConfigStructure *t, \
      const CellPoint &x, bool all, bool transport, bool speed, bool rest, bool temperature
#define KORVELLA_QUANTITIES_ARGUMENTS                                                          \
  T, s, d, cp, beta, kappa, w, eta, lambda, drhodp_hxi, drhodh_pxi, dsdp, dsdh, dTdp, dTdh,      \
      dcpdp, dcpdh, dbetadp, dbetadh, dkappadp, dkappadh, d2ddhdp, d2ddh2, d2ddp2, d2ddpdh,    \
      dwdp, dwdh, detadp, detadh, dlambdadp, dlambdadh, t, x, all, transport, speed, rest, temperature

// The nine quantities of one cell, whatever the cells' layout. Without rest
// only T, s, d (and eta, lambda with transport): the state record; without
// temperature (and rest) not T either.
template <class CellOf>
[[gnu::always_inline]] inline void quantities(const CellOf& cellOf, KORVELLA_QUANTITIES_PARAMETERS) {
  if (!all && !cellOf(2, t->sCMatrix)) {
    setAll(kNoCell, {T, s, d, cp, beta, kappa, w, eta, lambda, drhodp_hxi, drhodh_pxi});
    return;
  }
  rest = rest || all;
  temperature = temperature || rest;
  const Stored S = evaluate(true, cellOf(2, t->sCMatrix), x, all);
  const Stored Ts =
      temperature ? evaluate(t->TCMatrix != nullptr, cellOf(0, t->TCMatrix), x, all) : Stored{};
  const Stored E =
      transport ? evaluate(t->etaCMatrix != nullptr, cellOf(7, t->etaCMatrix), x, all) : Stored{};
  const Stored L =
      transport ? evaluate(t->lambdainvCMatrix != nullptr, cellOf(8, t->lambdainvCMatrix), x, all)
                : Stored{};
  CellHessian V{-1.0, 0, 0, 0, 0, 0};
  const bool haveV = t->vCMatrix != nullptr;
  if (haveV) {
    const auto vc = cellOf(1, t->vCMatrix);
    if (!vc) {
      V = {kNoCell, 0, 0, 0, 0, 0};
    } else if (all) {
      V = Korvella::spline::cellHessian(vc, x);
    } else if (!rest) {
      // The same sums as below, the slopes left out.
      V.v = Korvella::spline::cellValueByRows(vc, x);
    } else {
      const CellGradient g = Korvella::spline::cellGradientScalar(vc, x);
      V = {g.v, g.dp, g.dh, 0, 0, 0};
    }
  }

  *s = S.v;
  *T = Ts.present ? Ts.v : -1.0;
  *eta = !E.present || noViscosity(E.v) ? -1.0 : E.v;
  *lambda = !L.present || noConductivity(L.v) ? -1.0 : inverse(L.v);
  double dd = -1.0, factor = 0.0;
  if (haveV) {
    if (limited(V.v)) {
      dd = kLimit;
      factor = -1e40;
    } else {
      dd = 1.0 / V.v;
      factor = -dd * dd;
    }
  }
  *d = dd;
  if (!rest) return;

  const Stored Cp = evaluate(t->cpinvCMatrix != nullptr, cellOf(3, t->cpinvCMatrix), x, all);
  const Stored B =
      evaluate(t->betainvoffsetCMatrix != nullptr, cellOf(4, t->betainvoffsetCMatrix), x, all);
  const Stored K = evaluate(t->kappainvCMatrix != nullptr, cellOf(5, t->kappainvCMatrix), x, all);
  const Stored W =
      speed ? evaluate(t->wCMatrix != nullptr, cellOf(6, t->wCMatrix), x, all) : Stored{};
  *w = W.present ? W.v : -1.0;
  *cp = Cp.present ? inverse(Cp.v) : -1.0;
  *kappa = K.present ? inverse(K.v) : -1.0;
  *beta = B.present ? (limited(B.v) ? kLimit : 1.0 / B.v - 0.1) : -1.0;
  if (haveV) {
    *drhodp_hxi = factor * V.dp;
    *drhodh_pxi = -dd * dd * V.dh;
  } else {
    *drhodp_hxi = *drhodh_pxi = -1.0;
  }
  if (!all) return;

  *dsdp = S.dp;
  *dsdh = S.dh;
  *dTdp = Ts.present ? Ts.dp : -1.0;
  *dTdh = Ts.present ? Ts.dh : -1.0;
  *dwdp = W.present ? W.dp : -1.0;
  *dwdh = W.present ? W.dh : -1.0;
  *detadp = E.present ? E.dp : -1.0;
  *detadh = E.present ? E.dh : -1.0;
  if (Cp.present)
    reciprocalDerivatives(Cp, *cp, dcpdp, dcpdh);
  else
    *dcpdp = *dcpdh = -1.0;
  if (K.present)
    reciprocalDerivatives(K, *kappa, dkappadp, dkappadh);
  else
    *dkappadp = *dkappadh = -1.0;
  if (L.present)
    reciprocalDerivatives(L, inverse(L.v), dlambdadp, dlambdadh);
  else
    *dlambdadp = *dlambdadh = -1.0;
  if (B.present) {
    *dbetadp = -B.dp / (B.v * B.v);
    *dbetadh = -B.dh / (B.v * B.v);
  } else {
    *dbetadp = *dbetadh = -1.0;
  }
  if (haveV) {
    const double d2 = dd * dd, d3 = d2 * dd;
    *d2ddp2 = 2.0 * d3 * V.dp * V.dp - d2 * V.dpp;
    *d2ddh2 = 2.0 * d3 * V.dh * V.dh - d2 * V.dhh;
    *d2ddpdh = *d2ddhdp = 2.0 * d3 * V.dp * V.dh - d2 * V.dph;
  } else {
    *d2ddp2 = *d2ddh2 = *d2ddpdh = *d2ddhdp = -1.0;
  }
}


// The body of VLEFluid_SplineInterpolation_Values, inlined into the state
// computations so that their outputs are fixed offsets in the cache records
// rather than three dozen pointers passed through memory on every call.
// Without transport the viscosity and conductivity tables are not read,
// without speed the speed-of-sound table, without rest any but the state
// record's.
[[gnu::always_inline]] inline void tableValues(KORVELLA_VALUES_PARAMETERS, bool transport = true,
                                               bool speed = true, bool rest = true,
                                               bool temperature = true, bool rowKnown = false) {
#define KORVELLA_DERIVATIVE_OUTPUTS                                                         \
  {dsdp, dsdh, dTdp, dTdh, dcpdp, dcpdh, dbetadp, dbetadh, dkappadp, dkappadh, d2ddhdp, d2ddh2, \
   d2ddp2, d2ddpdh, dwdp, dwdh, detadp, detadh, dlambdadp, dlambdadh}
  if (!t || !t->sCMatrix) {
    setAll(-1.0, {T, s, d, cp, beta, kappa, w, eta, lambda, drhodp_hxi, drhodh_pxi});
    setAll(-1.0, KORVELLA_DERIVATIVE_OUTPUTS);
    return;
  }
  // With rowKnown p is the pressure as the search bent it and row its cell.
  double pl = p, hl = h;
  if (!rowKnown) Korvella::spline::pressureIndex(record->stateLimitation, &pl, row, t);
  Korvella::spline::enthalpyIndex(record->stateLimitation, &hl, column, t);
  const int i = *row, j = *column;
  const bool all = derivatives != 0;
  const CellPoint x = Korvella::spline::cellPoint(t->Knotsp, t->Knotsh, i, j, pl, hl, all);

  if (t->sphFundamental) {
    double* const* sc = t->sCMatrix[i][j];
    setAll(-1.0, KORVELLA_DERIVATIVE_OUTPUTS);
    if (!sc) {
      setAll(kNoCell, {T, s, d, cp, beta, kappa, w, eta, lambda, drhodp_hxi, drhodh_pxi});
      return;
    }
    // ds = dh/T - v dp/T: the caloric state follows from s(p, h) alone.
    const CellHessian S = Korvella::spline::cellHessian(sc, x);  // needs no weights
    const double s1 = S.dp, s2 = S.dh, s11 = S.dpp, s22 = S.dhh, s12 = S.dph;
    *s = S.v;
    *T = 1.0 / s2;
    *cp = -s2 * s2 / s22;
    *d = -s2 / s1;
    *beta = s2 - s2 * s12 * s2 / (s22 * s1);
    *kappa = (s12 * s12 / s22 - s11) / s1;
    const double w2 = -s1 * s1 * s2 / (2.0 * s12 * s2 * s1 - s2 * s2 * s11 - s22 * s1 * s1);
    *w = std::sqrt(w2 > 1e-10 ? w2 : 1e-10);
    *drhodp_hxi = -*T * *beta * *beta / *cp + *beta / *cp + *d * *kappa;
    *drhodh_pxi = -*d * *beta / *cp;
    // In the liquid ds/dp = -v/T is so small that the surface's error in it
    // can flip the sign of d: such a point of the surface is no state. Its
    // curvatures are less sure still (near the critical point too): a
    // negative cp or kappa leaves T and d standing but no caloric values.
    if (!sphPhysical({*T, *d}))
      setAll(-1.0, {T, d, cp, beta, kappa, w, drhodp_hxi, drhodh_pxi});
    else if (!sphPhysical({*cp, *kappa}))
      setAll(-1.0, {cp, beta, kappa, w, drhodp_hxi, drhodh_pxi});
    const Stored e = evaluate(t->etaCMatrix != nullptr, t->etaCMatrix ? t->etaCMatrix[i][j] : nullptr,
                              x, false);
    *eta = noViscosity(e.v) ? -1.0 : e.v;
    const Stored l = evaluate(t->lambdainvCMatrix != nullptr,
                              t->lambdainvCMatrix ? t->lambdainvCMatrix[i][j] : nullptr, x, false);
    *lambda = !l.present || noConductivity(l.v) ? -1.0 : inverse(l.v);
    return;
  }

#undef KORVELLA_DERIVATIVE_OUTPUTS
  // The cells of (i, j): side by side in the record's block where it has one,
  // else through the tables' pointers.
  const double* block = record->cells ? record->cells + (static_cast<size_t>(i) * (t->nSteph - 1) + j) *
                                                         SPLINE_CELL_BLOCK
                                      : nullptr;
  const unsigned mask = block ? record->cellMask[static_cast<size_t>(i) * (t->nSteph - 1) + j] : 0u;
  if (block)
    quantities(
        [&](int q, double**** table) {
          return Korvella::spline::FlatCell{table && (mask >> q & 1u) ? block + 16 * q : nullptr};
        },
        KORVELLA_QUANTITIES_ARGUMENTS);
  else
    quantities([&](int, double**** table) -> double* const* { return table ? table[i][j] : nullptr; },
               KORVELLA_QUANTITIES_ARGUMENTS);
}

}  // namespace

void VLEFluid_SplineInterpolation_Values(KORVELLA_VALUES_PARAMETERS) {
  tableValues(KORVELLA_VALUES_ARGUMENTS);
}
#undef KORVELLA_VALUES_ARGUMENTS
#undef KORVELLA_VALUES_PARAMETERS

namespace {

const CSplineInterpolationModel* splineRecord(const Korvella_CVLEFluidModel* r) {
  return static_cast<const CSplineInterpolationModel*>(r);
}

// Inputs the set-state layer passes for "unknown".
void replacePressureMarker(double& p, const SplineInterpolConfigStructure* t) {
  if (p == DBL_MAX || std::isnan(p))
    p = 2.0 * t->p_max;
  else if (p == -DBL_MAX)
    p = 0.5 * t->p_min;
}
void replaceValueMarker(double& x) {
  if (x == DBL_MAX || std::isnan(x))
    x = 1e200;
  else if (x == -DBL_MAX)
    x = -1e200;
}

int clampIndex(int i, int n) { return i < 0 ? 0 : (i > n ? n : i); }

}  // namespace

void Korvella::spline::valuesInto(const CSplineInterpolationModel* r, double p, double h,
                                  KorvellaFullState* st, KorvellaFullState* tr,
                                  KorvellaFullState* dp, KorvellaFullState* dh, int* row,
                                  int* column, int derivatives, bool transport, bool speed) {
  tableValues(
      r, &st->T, &st->s, &st->d, &st->cp, &st->beta, p, h, &st->kappa, &st->w, &tr->eta,
      &tr->lambda, &tr->drhodp_hxi, &tr->drhodh_pxi, &dp->s, &dh->s, &dp->T, &dh->T, &dp->cp,
      &dh->cp, &dp->beta, &dh->beta, &dp->kappa, &dh->kappa, &dp->drhodh_pxi, &dh->drhodh_pxi,
      &dp->drhodp_hxi, &dh->drhodp_hxi, &dp->w, &dh->w, &dp->eta, &dh->eta, &dp->lambda,
      &dh->lambda, row, column, derivatives, SplineInterpolation_table(r), transport, speed);
}

namespace {

[[gnu::always_inline]] inline void recordAt(const CSplineInterpolationModel* r, double p, double h,
                                            KorvellaFullState* st, KorvellaFullState* tr, int* row,
                                            int* column, bool temperature, bool rowKnown) {
  // valuesInto's sums with everything else sent to one scratch double, which
  // the compiler then leaves out.
  double scratch;
  double* x = &scratch;
  if (temperature)
    tableValues(r, &st->T, &st->s, &st->d, x, x, p, h, x, x, &tr->eta, &tr->lambda, x, x, x, x,
                x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, row, column, 0,
                SplineInterpolation_table(r), false, false, false, true, rowKnown);
  else
    tableValues(r, x, &st->s, &st->d, x, x, p, h, x, x, &tr->eta, &tr->lambda, x, x, x, x, x, x,
                x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, row, column, 0,
                SplineInterpolation_table(r), false, false, false, false, rowKnown);
}

}  // namespace

void Korvella::spline::recordInto(const CSplineInterpolationModel* r, double p, double h,
                                  KorvellaFullState* st, KorvellaFullState* tr, int* row,
                                  int* column, bool temperature) {
  recordAt(r, p, h, st, tr, row, column, temperature, false);
}

void Korvella::spline::recordPairInto(const CSplineInterpolationModel* r, double p, double h1,
                                      double h2, KorvellaFullState* st1, KorvellaFullState* st2,
                                      KorvellaFullState* tr, int* row, int* column1,
                                      int* column2) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  double pl = p;
  if (t && t->sCMatrix) Korvella::spline::pressureIndex(r->stateLimitation, &pl, row, t);
  recordAt(r, pl, h1, st1, tr, row, column1, true, true);
  recordAt(r, pl, h2, st2, tr, row, column2, true, true);
}

namespace {

// The one-phase state at (p, h); without rest only its record (T, s, d and
// the quality, as the whole state has them), the rest left as it was. With
// rowKnown p lies within the grid's unbent pressures and the cache's cell row
// holds it. False where the table gives no physical state there; with report
// that is said and the state failed, else the caller's general steps say it.
bool onePhase_phxi(Korvella_CVLEFluidModel* record, double p, double h, VLEFluidMixtureCache* c,
                   bool rest, bool temperature = true, bool rowKnown = false, bool report = true) {
  const CSplineInterpolationModel* r = splineRecord(record);
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(record);
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  KorvellaFullState& st = cache->state;
  st.h = h;
  st.p = p;
  if (!rowKnown) replacePressureMarker(p, t);
  replaceValueMarker(h);
  int row = rowKnown ? cache->cellRow : clampIndex(cache->cellRow, t->nStepp - 1);
  int column = clampIndex(cache->cellColumn, t->nSteph - 1);
  const int derivatives = cache->derivativesRequested;
  KorvellaFullState* dp = &cache->dstate_dp;
  KorvellaFullState* dh = &cache->dstate_dh;
  if (rest)
    Korvella::spline::valuesInto(r, p, h, &st, &st, dp, dh, &row, &column, derivatives,
                                 cache->computeTransportProperties != 0);
  else
    recordAt(r, p, h, &st, &st, &row, &column, temperature, rowKnown);
  if (r->stateLimitation &&
      (row == 0 || row == t->nStepp - 2 || column == 0 || column == t->nSteph - 2))
    KORVELLA_WARNING(cache->callbackFunctions, "SplineInterpolationModel", cache->mediumPointerID,
                     "The given input {p=%g Pa, h=%g J/kg} is in the extrapolation region.\n", p,
                     h);
  cache->cellRow = row;
  cache->cellColumn = column;
  // A node the source could not compute, or a damaged file whose values
  // pass the reader, can give a state without a positive density or
  // temperature (T = -750 K): no answer.
  if (!(st.d > 0.0) || ((rest || temperature) && !(st.T > 0.0))) {
    if (!report) return false;
    KORVELLA_ERROR(cache->callbackFunctions, "SplineInterpolationModel::compute1PProperties_phxi",
                   cache->mediumPointerID,
                   "The %stable gives no physical state at {p=%g Pa, h=%g J/kg}.\n",
                   t->sphFundamental ? "s(p,h) " : "", st.p, st.h);
    VLEFluidMixtureCache_markFailed(cache);
    return false;
  }

  cache->nu = st.eta > 0.0 && st.d > 0.0 ? st.eta / st.d : -1.0;
  if (!rest) {
    cache->q = record->qualitySinglePhase_phxi(cache);
    return true;
  }
  if (t->sphFundamental && st.cp == -1.0) {
    KORVELLA_ERROR(cache->callbackFunctions, "SplineInterpolationModel::compute1PProperties_phxi",
                   cache->mediumPointerID,
                   "The s(p,h) table gives no heat capacity or compressibility at {p=%g Pa, h=%g "
                   "J/kg}.\n",
                   st.p, st.h);
    st.cv = st.gamma = -1.0;
    cache->q = record->qualitySinglePhase_phxi(cache);
    return true;
  }
  st.cv = st.cp - st.beta * st.beta * st.T / (st.kappa * st.d);
  const double pc = cache->state_ccb.p;
  const double w1 = SplineInterpolation_gammaWeight(st.p, pc, record->useOldOnePhaseGamma);
  const double D = st.d * st.drhodp_hxi + st.drhodh_pxi;
  const double g1 = st.cp / st.cv;
  const double g2 = st.kappa * st.d * st.d / D;
  st.gamma = w1 * g1 + (1.0 - w1) * g2;
  cache->q = record->qualitySinglePhase_phxi(cache);

  if (!derivatives) return true;
  if (t->sphFundamental)
    KORVELLA_FATAL(cache->callbackFunctions, "SplineInterpolationModel::compute1PProperties_phxi",
                   cache->mediumPointerID,
                   "The s(p,h) mode does not provide the requested derivatives!");
  const double b = st.beta, k = st.kappa, d = st.d, T = st.T;
  const double pre = b / (k * d);
  dp->cv = dp->cp - pre * ((dp->T - (T / k) * dp->kappa - (T / d) * st.drhodp_hxi) * b +
                           2.0 * T * dp->beta);
  dh->cv = dh->cp - pre * (2.0 * T * dh->beta +
                           b * (dh->T - (T / k) * dh->kappa - (T / d) * st.drhodh_pxi));
  const double g1p = (dp->cp - g1 * dp->cv) / st.cv;
  const double g1h = (dh->cp - g1 * dh->cv) / st.cv;
  const double g2p = (dp->kappa * d * d + 2.0 * k * d * st.drhodp_hxi -
                      g2 * (st.drhodp_hxi * st.drhodp_hxi + d * dp->drhodp_hxi + dp->drhodh_pxi)) /
                     D;
  const double g2h = (dh->kappa * d * d + 2.0 * k * d * st.drhodh_pxi -
                      g2 * (d * dh->drhodp_hxi + st.drhodp_hxi * st.drhodh_pxi + dh->drhodh_pxi)) /
                     D;
  const double ratio = st.p / pc;
  const double c10 = !record->useOldOnePhaseGamma && ratio > 0.8 && ratio < 0.9 ? 10.0 / pc : 0.0;
  dh->gamma = w1 * g1h + (1.0 - w1) * g2h;
  dp->gamma = w1 * g1p + (1.0 - w1) * g2p + c10 * (g2 - g1);
  return true;
}

}  // namespace

void VLEFluid_SplineInterpolation_compute1PProperties_phxi(Korvella_CVLEFluidModel* record,
                                                           double p, double h, const double*,
                                                           VLEFluidMixtureCache* cache) {
  onePhase_phxi(record, p, h, cache, true);
}

namespace {

enum class Inverted { entropy, temperature, volume };

// The one-phase state at p where the stored quantity of T, s or v takes its
// target, on the side of the saturation line the caller's state lies.
void invertOnePhase(Korvella_CVLEFluidModel* record, Inverted what, double p, double y,
                    VLEFluidMixtureCache* c) {
  static const char* const kFunctions[] = {"SplineInterpolationModel::compute1PProperties_psxi",
                                           "SplineInterpolationModel::compute1PProperties_pTxi",
                                           "SplineInterpolationModel::compute1PProperties_pdxi"};
  const CSplineInterpolationModel* r = splineRecord(record);
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(record);
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  replacePressureMarker(p, t);
  replaceValueMarker(y);
  if (!t->_flagInitialized) return;
  const bool limit = r->stateLimitation;
  double pl = p;
  int row = clampIndex(cache->cellRow, t->nStepp - 2);
  VLEFluid_SplineInterpolation_getPressureIndex(r, &pl, &row, t);
  cache->cellRow = row;

  double**** table;
  double target;
  switch (what) {
    case Inverted::entropy:
      table = t->sCMatrix;
      target = y;
      break;
    case Inverted::temperature:
      table = t->TCMatrix;
      target = y;
      break;
    default:
      table = t->vCMatrix;
      target = 1.0 / y;
      break;
  }
  // The stretch of the row on the state's side of the saturation line, in
  // enthalpies as the table's search sees them.
  const int n = t->nSteph;
  double hLo = t->Knotsh[0], hHi = t->Knotsh[n - 1];
  int jLoMin = 0, jHiMax = n - 2;
  bool saturationEnd = false, liquidSide = false;
  // Entropy and density need the saturated states whole; temperature only
  // their enthalpies and temperatures.
  if (what != Inverted::temperature) SplineInterpolation_completeSaturation(r, cache);
  const bool line = t->bubbleEnthalpy && t->dewEnthalpy && t->KnotspSat && t->bubbleEnthalpy_2 &&
                    t->dewEnthalpy_2 && t->iBubble && t->iDew;
  if (p < cache->state_ccb.p && line) {
    // The saturated states at p, unless the state's saturation step left them.
    if (!(cache->state_l_bubble.p == p && cache->state_v_dew.p == p))
      VLEFluid_SplineInterpolation_computeSaturationProperties_pxi(record, p, nullptr, cache);
    const KorvellaFullState& bubble = cache->state_l_bubble;
    const KorvellaFullState& dew = cache->state_v_dew;
    switch (what) {
      case Inverted::entropy:
        liquidSide = y <= bubble.s;
        break;
      case Inverted::temperature:
        // Tables of a pure medium hold two saturation temperatures that differ
        // by their accuracy; a state between them is saturated.
        liquidSide = SplineInterpolation_pureMedium(t)
                         ? y < 0.5 * (bubble.T + dew.T)
                         : y <= bubble.T;
        break;
      default:
        liquidSide = y >= bubble.d;
        break;
    }
    saturationEnd = true;
    if (liquidSide) {
      hHi = Korvella::spline::bentEnthalpy(limit, std::fmin(bubble.h, hHi), t);
      jHiMax = t->iBubble[row];
    } else {
      hLo = Korvella::spline::bentEnthalpy(limit, std::fmax(dew.h, hLo), t);
      jLoMin = t->iDew[row];
    }
  }
  const double hLoGrid = hLo, hHiGrid = hHi;
  if (limit) {
    // The grid's ends as the search bends them: no state beyond the grid.
    hLo = std::fmax(hLo, Korvella::spline::bentFirstKnot(t));
    hHi = std::fmin(hHi, Korvella::spline::bentLastKnot(t));
  }
  const Korvella::spline::Row along(table, row, t->Knotsp, pl, t->Knotsh, n, t->h_stepsize);
  Korvella::spline::RowRoot root{0, 0.0, false, false};
  if (table && hLo < hHi)
    root = Korvella::spline::solveRow(along, target, hLo, hHi, jLoMin, jHiMax);
  // The bend squeezes the outer cells' states between the grid's end and
  // its knot beside it into a part of the cell, so the bent search misses
  // the targets of states that lie inside the grid near its ends. The cubic
  // of the whole cell holds them: such a state is the table's value at the
  // root unbent.
  bool unbent = false;
  if (limit && table && !root.found && hLoGrid < hHiGrid) {
    const Korvella::spline::RowRoot whole =
        Korvella::spline::solveRow(along, target, hLoGrid, hHiGrid, jLoMin, jHiMax);
    if (whole.found) {
      root = whole;
      unbent = true;
    }
  }
  double h;
  if (!unbent && (!table || !(hLo < hHi))) {
    h = liquidSide ? hHi : hLo;
  } else {
    h = t->Knotsh[root.j] + root.u * along.width(root.j);
  }
  cache->cellColumn = root.j;
  // A target beyond the saturation end of the stretch is a saturated state
  // (within the table's accuracy); beyond the grid it has no root.
  const bool saturated = !root.found && saturationEnd && root.atHigh == liquidSide;
  if (!root.found && !saturated) {
    static const char* const kTexts[] = {
        "could not calculate h from s with p=%g and s=%g, inversion failed due to numerical "
        "inaccuracy, using closest result.\n",
        "could not calculate h from T with p=%g and T=%g, inversion failed due to numerical "
        "inaccuracy, using closest result.\n",
        "could not calculate h from T with p=%g and d=%g, inversion failed due to numerical "
        "inaccuracy, using closest result.\n"};
    const int k = static_cast<int>(what);
    KORVELLA_ERROR(cache->callbackFunctions, kFunctions[k], cache->mediumPointerID, kTexts[k], p,
                   y);
  }
  if (saturated) {
    h = liquidSide ? cache->state_l_bubble.h : cache->state_v_dew.h;
  } else {
    h = Korvella::spline::bentEnthalpy(limit, h, t, true);
    // The closest result stays on the grid.
    if (!root.found) h = std::fmin(std::fmax(h, t->Knotsh[0]), t->Knotsh[n - 1]);
  }
  record->compute1PProperties_phxi(record, p, h, nullptr, cache);
  // The h that bends to the root gave the table's value there; the state's
  // own enthalpy is the root.
  if (unbent) cache->state.h = t->Knotsh[root.j] + root.u * along.width(root.j);
  cache->state.p = p;
  switch (what) {
    case Inverted::entropy:
      cache->state.s = y;
      break;
    case Inverted::temperature:
      cache->state.T = y;
      break;
    default:
      cache->state.d = y;
      break;
  }
}

}  // namespace

namespace {

// Whether a state at p may bypass the saturation step: a record with its
// cells, an object that asks for no derivatives nor VLE work, no stored
// failure, and p inside the grid's unbent pressures. Sets the pressure cell
// and, below the critical pressure, the bounds of the dome there.
bool clearPressure(const CSplineInterpolationModel* r, SplineInterpolationCache* cache, double p,
                   int* row, const double** bounds) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  if (!r->cells || !SplineInterpolation_plainObject(cache) || !t->_flagInitialized) return false;
  if (!(p >= t->Knotsp[1] && p <= t->Knotsp[t->nStepp - 2])) return false;
  double pl = p;
  *row = clampIndex(cache->cellRow, t->nStepp - 2);
  if (!Korvella::spline::bucketCell(r->pressureBuckets, t->Knotsp, t->nStepp, p, row))
    Korvella::spline::pressureIndex(false, &pl, row, t);
  *bounds = nullptr;
  // The table's own critical pressure is the knot above row _pcIndex (the
  // cache's critical state may not be set yet).
  if (*row <= t->_pcIndex) {
    if (!r->clearOfDome) return false;
    *bounds = r->clearOfDome + 4 * *row;
  }
  return true;
}

}  // namespace

Korvella::spline::TemperatureRow Korvella::spline::temperatureRow(const CSplineInterpolationModel* r,
                                                                  int row, double p) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  const size_t first = static_cast<size_t>(row) * (t->nSteph - 1);
  return Korvella::spline::TemperatureRow(r->cells + first * SPLINE_CELL_BLOCK,
                                          r->temperatureEdges + 4 * first, r->cellMask + first,
                                          SPLINE_CELL_BLOCK, row, t->Knotsp, p, t->Knotsh,
                                          t->nSteph, t->h_stepsize);
}

Korvella::spline::RowStretch Korvella::spline::clearStretch(const CSplineInterpolationModel* r,
                                                            bool limit, int row,
                                                            const double* bounds, bool vapour) {
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  const int n = t->nSteph;
  double hLo = limit ? Korvella::spline::bentFirstKnot(t) : t->Knotsh[0];
  double hHi = limit ? Korvella::spline::bentLastKnot(t) : t->Knotsh[n - 1];
  int jLoMin = 0, jHiMax = n - 2;
  if (bounds) {
    if (!vapour) {
      hHi = std::fmin(hHi, bounds[0]);
      jHiMax = t->iBubble[row];
    } else {
      hLo = std::fmax(hLo, bounds[1]);
      jLoMin = t->iDew[row];
    }
  }
  if (!(hLo < hHi)) return {-1, -1, 0.0, 0.0};
  return Korvella::spline::stretchAlong(t->Knotsh, n, t->h_stepsize, hLo, hHi, jLoMin, jHiMax);
}

bool Korvella::spline::clearOnePhase(const CSplineInterpolationModel* r, VLEFluidMixtureCache* cache,
                                     double p, double h, double hLiquid, double hVapour,
                                     bool temperature, bool rowKnown) {
  cache->state_liq.h = hLiquid;
  cache->state_vap.h = hVapour;
  const bool record = SplineInterpolation_recordOnly(cache);
  if (!onePhase_phxi(const_cast<CSplineInterpolationModel*>(r), p, h, cache, !record, temperature,
                     rowKnown, false))
    return false;
  static_cast<SplineInterpolationCache*>(cache)->saturationPending = 0;
  SplineInterpolation_finishClearState(cache, hLiquid, hVapour);
  if (record) VLEFluidMixtureCache_leaveRestPending(cache);
  return true;
}

bool SplineInterpolation_clearState_phxi(const CSplineInterpolationModel* r,
                                         VLEFluidMixtureCache* c, double p, double h) {
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  int row;
  const double* bounds;
  if (!clearPressure(r, cache, p, &row, &bounds)) return false;
  double hLiquid = cache->state_ccb.h, hVapour = cache->state_ccb.h;
  if (bounds) {
    if (!(h < bounds[0] || h > bounds[1])) {
      // The saturated states the general steps then compute lie in the same
      // pressure cell.
      cache->bubbleCellRow = cache->dewCellRow = row;
      return false;
    }
    hLiquid = bounds[0];
    hVapour = bounds[1];
  }
  cache->cellRow = row;
  return Korvella::spline::clearOnePhase(r, cache, p, h, hLiquid, hVapour, true, true);
}

bool SplineInterpolation_clearState_pTxi(const CSplineInterpolationModel* r,
                                         VLEFluidMixtureCache* c, double p, double T) {
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(r);
  int row;
  const double* bounds;
  if (!clearPressure(r, cache, p, &row, &bounds)) return false;
  const bool limit = r->stateLimitation;
  bool vapour = false;
  double hLiquid = cache->state_ccb.h, hVapour = cache->state_ccb.h;
  // The stretches of the state's cell or slice, where the record holds them
  // for its bending.
  const Korvella::spline::RowStretch* stretches =
      r->clearStretches && r->stretchLimitation == r->stateLimitation ? r->clearStretches + 2 * row
                                                                     : nullptr;
  if (bounds) {
    // The root lies on the state's side short of every enthalpy the line
    // takes in this pressure cell, or else in the slice of the cell's
    // pressures that holds p (else the full steps find it). Most states are
    // clear of the cell's bounds and read no slice. The side as a branch:
    // taken on a guess, it lets the stretch's loads start before the bounds
    // arrive, where a side computed from them made every state wait.
    if (T < bounds[2]) {
      vapour = false;
    } else if (T > bounds[3]) {
      vapour = true;
    } else {
      if (!r->domeSlices || !stretches)
        return SplineInterpolation_recordOnly(cache) &&
               Korvella::spline::recordBesideLines_pTxi(r, cache, p, T, row);
      // p lies in its cell, so the index is at least 0.
      const double x = (p - t->Knotsp[row]) * r->domeSlicePer[row];
      const SplineDomeSlice& slice =
          r->domeSlices[row * kDomeSlices +
                        (x >= kDomeSlices - 1 ? kDomeSlices - 1 : static_cast<int>(x))];
      if (T < slice.bounds[2])
        vapour = false;
      else if (T > slice.bounds[3])
        vapour = true;
      else
        return SplineInterpolation_recordOnly(cache) &&
               Korvella::spline::recordBesideLines_pTxi(r, cache, p, T, row);
      bounds = slice.bounds;
      stretches = slice.side;
    }
    hLiquid = bounds[0];
    hVapour = bounds[1];
  }
  if (!t->TCMatrix || !r->temperatureEdges) return false;
  Korvella::spline::RowStretch built;
  const Korvella::spline::RowStretch* stretch = stretches ? stretches + vapour : &built;
  if (!stretches) built = Korvella::spline::clearStretch(r, limit, row, bounds, vapour);
  if (stretch->jLo < 0) return false;
  const Korvella::spline::TemperatureRow along = Korvella::spline::temperatureRow(r, row, p);
  const Korvella::spline::RowRoot root = Korvella::spline::solveRow(along, T, *stretch);
  // No root in the stretch: a state the bounds left to its side although it
  // lies at or beyond the line there, as the saturation step decides.
  if (!root.found)
    return bounds && SplineInterpolation_recordOnly(cache) &&
           Korvella::spline::recordBesideLines_pTxi(r, cache, p, T, row);
  const double h = Korvella::spline::bentEnthalpy(limit, along.at(root.j, root.u), t, true);
  cache->cellRow = row;
  cache->cellColumn = root.j;
  // Its T is the input; the table's is read only by the quality at or above
  // the critical pressure.
  if (!Korvella::spline::clearOnePhase(r, cache, p, h, hLiquid, hVapour,
                                       !(p < cache->state_ccb.p), true))
    return false;
  cache->state.p = p;
  cache->state.T = T;
  return true;
}

void VLEFluid_SplineInterpolation_compute1PProperties_psxi(Korvella_CVLEFluidModel* record,
                                                           double p, double s, const double*,
                                                           VLEFluidMixtureCache* cache) {
  invertOnePhase(record, Inverted::entropy, p, s, cache);
}

void VLEFluid_SplineInterpolation_compute1PProperties_pTxi(Korvella_CVLEFluidModel* record,
                                                           double p, double T, const double*,
                                                           VLEFluidMixtureCache* cache) {
  invertOnePhase(record, Inverted::temperature, p, T, cache);
}

void VLEFluid_SplineInterpolation_compute1PProperties_pdxi(Korvella_CVLEFluidModel* record,
                                                           double p, double d, const double*,
                                                           VLEFluidMixtureCache* cache) {
  invertOnePhase(record, Inverted::volume, p, d, cache);
}

void VLEFluid_SplineInterpolation_compute1PProperties_dTxi(Korvella_CVLEFluidModel*, double d,
                                                           double T, const double*,
                                                           VLEFluidMixtureCache* cache) {
  cache->state.d = d;
  cache->state.T = T;
  // The fatal message gives up the thread's lock holds around the host call
  // itself; releasing the caller's hold here as well would unbalance it.
  if (!cache->inputChoiceReported) {
    cache->inputChoiceReported = 1;
    KORVELLA_FATAL(cache->callbackFunctions, "SplineInterpolationModel::compute1PProperties_dTxi",
                   cache->mediumPointerID,
                   "InputChoice dT is not implemented in SplineInterpolationModel\n");
  }
  VLEFluidMixtureCache_markFailed(cache);
}

void VLEFluid_SplineInterpolation_preareProperties(Korvella_CVLEFluidModel* record,
                                                  VLEFluidMixtureCache* c) {
  const CSplineInterpolationModel* r = splineRecord(record);
  const SplineInterpolConfigStructure* t = SplineInterpolation_table(record);
  auto* cache = static_cast<SplineInterpolationCache*>(c);
  KorvellaFullState& ccb = cache->state_ccb;
  ccb.p = t->Knotsp[t->_pcIndex + 1];
  if (t->bubbleEnthalpy) {
    ccb.h = t->bubbleEnthalpy[t->nStepSat - 1];
    double scratch;
    int row = clampIndex(cache->cellRow, t->nStepp - 2);
    int column = clampIndex(cache->cellColumn, t->nSteph - 2);
    double* x = &scratch;
    VLEFluid_SplineInterpolation_Values(r, &ccb.T, &ccb.s, &ccb.d, &ccb.cp, &ccb.beta, ccb.p,
                                        ccb.h, &ccb.kappa, x, &ccb.eta, &ccb.lambda, x, x, x, x,
                                        x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x,
                                        &row, &column, 0, t);
  } else {
    ccb.h = ccb.T = ccb.s = ccb.d = ccb.cp = ccb.beta = ccb.kappa = ccb.eta = ccb.lambda = -1.0;
  }
  // The table holds no speed of sound at the critical point.
  ccb.w = -1.0;
  KorvellaFullState& cct = cache->state_cct;
  cct.d = ccb.d;
  cct.h = ccb.h;
  cct.p = ccb.p;
  cct.s = ccb.s;
  cct.T = ccb.T;
  cct.cp = ccb.cp;
  cct.beta = ccb.beta;
  cct.kappa = ccb.kappa;
  cct.w = ccb.w;
  cct.eta = ccb.eta;
  cct.lambda = ccb.lambda;
  cache->state.M = t->molar_mass;
}
