// A bicubic table's common state record (d, s and T of a one-phase state
// off the first grid line and away from the critical pressure), summed
// directly from its cell: the (p,T) step and the general evaluation both
// take it from here, so that a record does not depend on which computed it.
#pragma once

#include "numerics/preconditioning.h"
#include "vlefluid/interpolation/bicubic_spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_cell.h"

namespace Korvella::bicubic {

constexpr double kLimit = 1e20;
constexpr double kNoCell = -1e20;

inline bool limited(double y) {
  // The per-thread switch is read only for a value the cap would catch.
  return (!(y <= kLimit) || y < 0.0) && propertyPreconditioningLimited();
}
inline double inverse(double y) { return limited(y) ? kLimit : 1.0 / y; }

inline double viscosityOverDensity(const KorvellaFullState& st) {
  return st.eta > 0 ? st.eta / st.d : -1.0;
}

// spline::cellPoint's weights of the value alone from the cell's reciprocal
// widths: the same products, without the two divisions that would wait for
// the root's column.
[[gnu::always_inline]] inline spline::CellPoint valueWeights(const double* knotsP, double perP,
                                                             const double* knotsH, double perH,
                                                             int i, int j, double p, double x) {
  spline::CellPoint c;
  c.t = (p - knotsP[i]) * perP;
  c.u = (x - knotsH[j]) * perH;
  const double t2 = c.t * c.t, u2 = c.u * c.u;
  const double tp[4] = {1.0, c.t, t2, t2 * c.t};
  const spline::Lanes u01 = {1.0, c.u}, u23 = {u2, u2 * c.u};
  spline::Lanes* value = reinterpret_cast<spline::Lanes*>(c.value);
  for (int k = 0; k < 4; ++k) {
    value[2 * k] = tp[k] * u01;
    value[2 * k + 1] = tp[k] * u23;
  }
  return c;
}

}  // namespace Korvella::bicubic

namespace Korvella {

inline bool BicubicSplineInterpolationModel::plainRecord(int side, const GridPoint& g,
                                                         KorvellaFullState* st,
                                                         const double* knownT) const {
  if (cellBlock[side].empty() || g.x == 0.0 || nearCriticalCell(g.row)) return false;
  const int n = side ? nStephVapour : nStephLiquid;
  const double* knotsH = side ? KnotshVapour.data() : KnotshLiquid.data();
  const int i = g.row, j = g.column;
  const size_t at = static_cast<size_t>(i) * (n - 1) + j;
  const spline::CellPoint cell =
      bicubic::valueWeights(knotsP.data(), perWidthP[i], knotsH, perWidthH[side][j], i, j, g.p, g.x);
  const double* block = cellBlock[side].data() + at * kBicubicQuantities * 16;
  const unsigned mask = cellMask[side][at];
  // T, v and s lead the nine.
  auto patch = [&](int q) {
    return mask >> q & 1u ? spline::dot16(spline::FlatCell{block + 16 * q}, cell.value)
                          : bicubic::kNoCell;
  };
  st->T = knownT ? *knownT : patch(0);
  st->s = patch(2);
  st->d = bicubic::inverse(patch(1));
  return true;
}

}  // namespace Korvella
