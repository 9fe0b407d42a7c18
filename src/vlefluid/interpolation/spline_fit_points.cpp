// The setup of a table fit: repair of invalid nodes, the free parameters, the
// check points and the sign-change measurements.
//
// Free parameters are the node values and spline end slopes that shape the
// table where it is least certain: along its border, at the two-phase gap and
// where enthalpy columns meet the saturation line. Check points sample the
// source between the nodes there, so that the least squares see the cells and
// not only the nodes they already match.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "numerics/splines.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_search.h"

namespace Korvella {

namespace {

constexpr const char* kAddCheckPoint = "SplineInterpolationModel::Optimization_addCheckPoint";
constexpr const char* kSurface = "SplineInterpolationModel::OptimizeSplineSurface";
constexpr double kNatural = 1e30;
// A measured value the source could not give, after the transform (a reciprocal
// of the limited value included).
bool unusable(double y) { return y == 1e20 || y == 1e-20; }
bool unusableCell(double v) { return unusable(v) || !std::isfinite(v); }

double mid(double a, double b) { return 0.5 * (a + b); }
double third(double a, double b) { return (2.0 * a + b) / 3.0; }

// In-cell positions (u along p, v along h) of the cells beside the saturation
// lines; the dense set adds the quarter points of the cell's edges and middle lines.
constexpr double kCellPoints[][2] = {{0, 0.5}, {0.5, 0}, {0.5, 0.5}, {0.25, 0.25},
                                     {0.25, 0.75}, {0.75, 0.25}, {0.75, 0.75}};
constexpr double kDenseCellPoints[][2] = {{0, 0.25},   {0, 0.75},   {0.25, 0},   {0.75, 0},
                                          {0.25, 0.5}, {0.75, 0.5}, {0.5, 0.25}, {0.5, 0.75}};
constexpr double kQuarterPoints[][2] = {{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.25}, {0.75, 0.75}};

// Whether `more` measurements still fit into the work area (its capacity and
// the storage it holds); when they do not, the first refusal of a fit warns.
bool roomForMeasurements(SplineFitWorkArea& f, int more, CallbackFunctions* context, int id) {
  const int limit = std::min({f.checkpointCapacity, static_cast<int>(f.checkpointP.size()) - 1,
                              static_cast<int>(f.checkpointH.size()) - 1,
                              static_cast<int>(f.checkpointValue.size()) - 1,
                              static_cast<int>(f.checkpointSigma.size()) - 1,
                              static_cast<int>(f.checkpointTarget.size()) - 1,
                              static_cast<int>(f.checkpointKind.size()) - 1});
  if (f.checkpointCount + more <= limit) return true;
  if (!f.checkpointCapacityWarned)
    KORVELLA_WARNING(context, kAddCheckPoint, id,
                     "The fit holds its largest number of measurements (%d); further check points "
                     "are not added.\n",
                     std::max(limit, 0));
  f.checkpointCapacityWarned = true;
  return false;
}

}  // namespace

void SplineInterpolationModel::fitRegisterParameter(double** table, int i, int j, int kind,
                                                    int family, CallbackFunctions* context) {
  const SplineInterpolConfigStructure& c = config;
  if (!table || i < 0 || j < 0 || i >= c.nStepp || j >= c.nSteph || family < 0 || family > 3)
    return;
  const double p = c.Knotsp[i], h = c.Knotsh[j];
  if (!(p > fit.pFitMin && p < fit.pFitMax && h > fit.hFitMin && h < fit.hFitMax)) return;
  double* cell = &table[i][j];
  for (int k = 1; k <= fit.freeParameterCount; ++k)
    if (fit.freeParameters[k] == cell) return;
  const int limit = std::min({fit.parameterCapacity,
                              static_cast<int>(fit.freeParameters.size()) - 1,
                              static_cast<int>(fit.freeParameterKind.size()) - 1});
  if (fit.freeParameterCount >= limit) {
    if (!fit.parameterCapacityWarned)
      KORVELLA_WARNING(context, kSurface, messageId(),
                       "The fit holds its largest number of free parameters (%d); further "
                       "parameters are not added.\n",
                       std::max(limit, 0));
    fit.parameterCapacityWarned = true;
    return;
  }
  const int k = ++fit.freeParameterCount;
  fit.freeParameters[k] = cell;
  fit.freeParameterKind[k] = kind;
  fit.parameterPositions[family].emplace_back(p, h);
  static constexpr const char* kSuffix[4] = {"", "_x1", "_x2", "_x1x2"};
  if (*cell == 0.0) {
    KORVELLA_LOG(context, kSurface, messageId(),
                 "parameter %d of type \"y%s\" is zero at p=%g, and h=%g\n", k, kSuffix[family], p,
                 h);
  } else if (unusableCell(*cell)) {
    fit.useNormalSplines = true;
    KORVELLA_LOG(context, kSurface, messageId(),
                 "setting value to %g and normal splines are used\n", *cell);
  }
}

void SplineInterpolationModel::Optimization_addCheckPoint(double p, double h, double weight,
                                                          int kind, CallbackFunctions* context) {
  const SplineInterpolConfigStructure& c = config;
  // Outside the table or the check window nothing is sampled.
  if (!(h >= c.h_min_actualBounds && h <= c.h_max_actualBounds && p >= c.p_min_actualBounds &&
        p <= c.p_max_actualBounds && h >= fit.hCheckMin && h <= fit.hCheckMax &&
        p >= fit.pCheckMin && p <= fit.pCheckMax))
    return;
  if (!fit.fitSourceProperty || !sourceMedium) return;
  // An s(p,h) table is fitted against s and the four properties it yields, one
  // group of five per point; the residuals find a member by its place in the
  // group, so a group is kept or dropped whole.
  const bool group = config.sphFundamental != 0 && fit.fitPropertyType == PPP_specificEntropy;
  const int members = group ? 5 : 1;
  if (!roomForMeasurements(fit, members, context, messageId())) return;
  static constexpr PredefinedPropertyPreconditioning kGroupType[4] = {
      PPP_temperature, PPP_density, PPP_specificIsobaricHeatCapacity,
      PPP_isobaricExpansionCoefficient};
  static double (*const kGroupSource[4])(double, double, const double*, void*) = {
      Korvella_VLEFluidObjectFunctions_temperature_phxi,
      Korvella_VLEFluidObjectFunctions_density_phxi,
      Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi,
      Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_phxi};
  double y[5], w[5];
  int kinds[5];
  y[0] = Korvella_PropertyPreconditioning(fit.fitPropertyType,
                                          fit.fitSourceProperty(p, h, xi, sourceMedium));
  w[0] = weight;
  kinds[0] = kind;
  for (int m = 1; m < members; ++m) {
    y[m] = Korvella_PropertyPreconditioning(kGroupType[m - 1],
                                            kGroupSource[m - 1](p, h, xi, sourceMedium));
    w[m] = std::isnan(fit.sphSigma[m - 1]) ? weight : fit.sphSigma[m - 1];
    kinds[m] = m == 1 ? 5 : 6;
  }
  bool valid = true;
  for (int m = 0; m < members; ++m) valid = valid && !unusable(y[m]);
  if (!valid)
    KORVELLA_ERROR(context, kAddCheckPoint, messageId(),
                   "Removing checkpoint, because the function value could not be calculated at "
                   "p=%g and h=%g\n",
                   p, h);
  // The source's saturated states at p are those of the evaluation just made.
  const VLEFluidMixtureCache* source = static_cast<const VLEFluidMixtureCache*>(sourceMedium);
  const bool twoPhase = h > source->state_l_bubble.h && h < source->state_v_dew.h;
  if (!valid || twoPhase) return;
  const double V = Value(p, h, 0, fit.fitPropertyType);
  for (int m = 0; m < members; ++m) {
    const int k = fit.checkpointCount + 1 + m;
    fit.checkpointP[k] = p;
    fit.checkpointH[k] = h;
    fit.checkpointValue[k] = y[m];
    fit.checkpointTarget[k] = fit.normalize ? 1.0 : y[m];
    fit.checkpointSigma[k] =
        fit.noSigFix ? w[m] : (std::fabs(V - y[m]) * fit.sigmaFixFactor + std::fabs(y[m])) * w[m];
    fit.checkpointKind[k] = kinds[m];
  }
  fit.checkpointCount += members;
}

void SplineInterpolationModel::fitSetupParametersAndCheckPoints(CallbackFunctions* context) {
  SplineInterpolConfigStructure& c = config;
  const int n = c.nStepp, m = c.nSteph;
  double** y = fit.fitNodes;
  if (n < 2 || m < 2 || !y || !fit.fitNodesDp || !fit.fitNodesDh || !fit.fitNodesDpDh ||
      !c.iBubble || !c.iDew || !iOuterBubble || !iOuterDew || !ihighp || !iOuterlowp ||
      static_cast<int>(pBubbleColumn.size()) < m)
    return;
  fit.checkpointCapacityWarned = fit.parameterCapacityWarned = false;
  const double* P = c.Knotsp;
  const double* H = c.Knotsh;
  const int* iB = c.iBubble;
  const int* iD = c.iDew;
  const int* iOB = iOuterBubble;
  const int* iOD = iOuterDew;
  const int id = messageId();
  auto point = [&](double p, double h, double weight, int kind) {
    Optimization_addCheckPoint(p, h, weight, kind, context);
  };
  auto node = [&](int i, int j, int kind) { fitRegisterParameter(y, i, j, kind, 0, context); };
  auto byP = [&](int i, int j) { fitRegisterParameter(fit.fitNodesDp, i, j, 2, 1, context); };
  auto byH = [&](int i, int j) { fitRegisterParameter(fit.fitNodesDh, i, j, 3, 2, context); };
  auto mixed = [&](int i, int j, int kind) {
    fitRegisterParameter(fit.fitNodesDpDh, i, j, kind, 3, context);
  };

  // Invalid nodes take the value of a natural spline through the row's valid
  // one-phase nodes and become free parameters.
  std::vector<double> xs, ys, second;
  for (int i = 0; i < n; ++i) {
    if (std::none_of(y[i], y[i] + m, unusable)) continue;
    xs.clear();
    ys.clear();
    for (int j = 0; j < m; ++j)
      if (!unusable(y[i][j]) && (j <= iB[i] || j >= iD[i])) {
        xs.push_back(H[j]);
        ys.push_back(y[i][j]);
      }
    if (xs.size() < 2) {
      KORVELLA_WARNING(context, kSurface, id,
                       "The row at p=%g has too few valid nodes to repair its invalid ones; it "
                       "is left as it is.\n",
                       P[i]);
      continue;
    }
    fit.gridRepaired = true;
    second.assign(xs.size(), 0.0);
    NR_spline(xs.data(), ys.data(), static_cast<int>(xs.size()), kNatural, kNatural,
              second.data());
    for (int j = 0; j < m; ++j) {
      if (!unusable(y[i][j])) continue;
      KORVELLA_LOG(context, kSurface, id,
                   "A grid point value (=%g) is infinite or invalid at p=%g, and h=%g.\n", y[i][j],
                   P[i], H[j]);
      fit.useNormalSplines = true;
      NR_splint(xs.data(), ys.data(), second.data(), static_cast<int>(xs.size()), &y[i][j], H[j]);
      KORVELLA_LOG(context, kSurface, id, "setting value to %g and normal splines are used\n",
                   y[i][j]);
      node(i, j, 1);
    }
  }

  fitRebuildCoefficients();
  const double w2 = 1.0 / fit.twoPhaseWeight;
  // The source's saturated enthalpy at p; -1 when it has none there.
  auto saturatedEnthalpy = [&](double p, bool dew) {
    return dew ? Korvella_VLEFluidObjectFunctions_dewSpecificEnthalpy_pxi(p, xi, sourceMedium)
               : Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(p, xi, sourceMedium);
  };

  // Columns: the lowest cells, the top row, where the column leaves the
  // bottom and the top of the table through the two-phase region, and where
  // it meets the bubble line.
  for (int j = 0; j < m; ++j) {
    const int lo = iOuterlowp[j];
    if (j < m - 1 && P[0] >= fit.pCheckMin) {
      // A crossing pressure of zero or less means the column has none.
      const bool left = lo >= 0 || (lo == -1 && j >= 1 && pBubbleColumn[j - 1] <= 0.0);
      const bool right =
          iOuterlowp[j + 1] >= 0 || (iOuterlowp[j + 1] == -1 && pBubbleColumn[j] <= 0.0);
      if (left && right) {
        point(mid(P[0], P[1]), mid(H[j], H[j + 1]), 1.0, 4);
        point(third(P[1], P[0]), mid(H[j], H[j + 1]), 1.0, 4);
      }
    }
    if (iB[n - 1] == iD[n - 1] || j >= iD[n - 2] || j <= iB[n - 2]) {
      byP(n - 1, j);
      point(mid(P[n - 2], P[n - 1]), H[j], 1.0, 1);
      point(third(P[n - 2], P[n - 1]), H[j], 1.0, 1);
    }
    const bool outsideTopBand = j < iOB[n - 1] || j > iOD[n - 1];
    if (lo == -1 && ihighp[j] == -1 && P[0] >= fit.pCheckMin && outsideTopBand) {
      byP(0, j);
      point(mid(P[0], P[1]), H[j], 1.0, 1);
      point(third(P[1], P[0]), H[j], 1.0, 1);
    } else if (lo >= 0) {
      const int r = std::min(lo + 1, lastTwoPhaseRow);
      if (r >= 0 && r < n && P[r] >= fit.pCheckMin) {
        if (lo + 1 < n && r >= 1) byP(r - 1, j);
        byP(0, j);
        point(mid(P[0], P[1]), H[j], 1.0, 1);
        point(third(P[1], P[0]), H[j], 1.0, 1);
      }
    }
    const int b = ihighp[j];
    if ((b >= 0 && b < n && P[b] >= fit.pCheckMin) || j >= iD[n - 2] || j <= iB[n - 2])
      byP(std::max(b, 0), j);
    if (j >= 1 && pBubbleColumn[j - 1] >= fit.pCheckMin && pBubbleColumn[j - 1] > 0.0) {
      const double Pc = pBubbleColumn[j - 1];
      point(1.001 * Pc, H[j], w2, 1);
      const int r = spline::bisect(P, n, Pc, -1);
      const double at[4] = {mid(P[r], Pc), third(P[r], Pc), r > 0 ? mid(P[r - 1], Pc) : 0.0,
                            r > 0 ? third(P[r - 1], Pc) : 0.0};
      const int cei = c.critical_enthalpy_index;
      for (int k = 0; k < (r > 0 ? 4 : 2) && j != cei; ++k) {
        const double hs = saturatedEnthalpy(at[k], j > cei);
        if (hs == -1.0) continue;
        point(at[k], j < cei ? hs - 1.0 : hs + 1.0, w2, 4);
      }
    }
  }

  // The four corners: their mixed derivatives, sampled at the quarter points
  // of the corner cells.
  const int corners[4][4] = {
      {0, 0, 0, 0}, {n - 1, 0, n - 2, 0}, {n - 1, m - 1, n - 2, m - 2}, {0, m - 1, 0, m - 2}};
  for (const auto& k : corners) {
    mixed(k[0], k[1], 3);
    const int r = k[2], s = k[3];
    for (const auto& q : kQuarterPoints)
      point(P[r] + q[0] * (P[r + 1] - P[r]), H[s] + q[1] * (H[s + 1] - H[s]), 1.0, 1);
  }

  // Rows: the first enthalpy cell, the saturation lines and the cells beside
  // them, and the slopes at the two-phase gap.
  const int rx = fit.regionExtension;
  auto liquidBand = [&](int r, int j) {
    if (iOB[r] - 1 - rx <= j && j <= iB[r]) return true;
    return r == c._pcIndex + 2 && r >= 2 && iOB[r - 2] - rx <= j && j <= iB[r - 2];
  };
  auto vapourBand = [&](int r, int j) {
    if (iD[r] <= j && j <= iOD[r] + 1 + rx) return true;
    return r == c._pcIndex + 2 && r >= 2 && iD[r - 2] <= j && j <= iOD[r - 2] + rx;
  };
  auto cellPoints = [&](int i, int j, int other) {
    auto one = [&](const double* q) {
      point(P[i] + q[0] * (P[i + 1] - P[i]), H[j] + q[1] * (H[other] - H[j]), 1.0, 1);
    };
    for (const auto& q : kCellPoints) one(q);
    if (fit.superDenseCheckpoints)
      for (const auto& q : kDenseCellPoints) one(q);
  };
  for (int i = 0; i < n; ++i) {
    if (i < n - 1) {
      point(mid(P[i], P[i + 1]), mid(H[0], H[1]), 1.0, 4);
      point(mid(P[i], P[i + 1]), third(H[1], H[0]), 1.0, 4);
    }
    point(P[i], mid(H[0], H[1]), 1.0, 4);
    point(P[i], third(H[1], H[0]), 1.0, 4);
    byH(i, 0);
    if (i < n - 1 && P[i] >= fit.pCheckMin && P[i + 1] >= fit.pCheckMin && i <= c._pcIndex) {
      auto saturated = [&](double p, bool dew) {
        const double hs = saturatedEnthalpy(p, dew);
        if (hs != -1.0) point(p, dew ? hs + 0.001 : hs - 0.001, w2, 4);
      };
      if (fit.superDenseCheckpoints) {
        for (bool dew : {true, false})
          for (int k = 0; k < 6; ++k) saturated(((6 - k) * P[i] + k * P[i + 1]) / 6.0, dew);
      } else {
        saturated(mid(P[i], P[i + 1]), true);
        saturated(mid(P[i], P[i + 1]), false);
        saturated(third(P[i], P[i + 1]), true);
        saturated(third(P[i + 1], P[i]), true);
        saturated(third(P[i], P[i + 1]), false);
        saturated(third(P[i + 1], P[i]), false);
      }
    }
    if (P[i] >= fit.pCheckMin && i <= c._pcIndex + 2 && i < n - 1) {
      for (int j = 0; j < m; ++j) {
        bool liquid = false, vapour = false;
        for (int r = std::max(i - 1, 0); r <= i + 1; ++r) {
          liquid = liquid || liquidBand(r, j);
          vapour = vapour || vapourBand(r, j);
        }
        if (liquid && j >= 1) cellPoints(i, j, j - 1);
        if (vapour && j <= m - 2) cellPoints(i, j, j + 1);
      }
    }
    if (P[i] >= fit.pCheckMin && i <= c._pcIndex + 1 && P[i] > fit.pFitMin && P[i] < fit.pFitMax) {
      if (iB[i] != iD[i]) {
        byH(i, iD[i]);
        byH(i, iB[i]);
        mixed(i, iD[i], 4);
        mixed(i, iB[i], 4);
      } else if (iB[i] >= 0 && iB[i] < m && pBubbleColumn[iB[i]] > P[i] + 5e9) {
        byH(i, iB[i]);
        mixed(i, iB[i], 4);
      }
    }
  }

  // Nodes near the saturation lines become free parameters, with start values
  // by the extrapolation mode; elsewhere only values the source could not give.
  const int mode = fit.extrapolationMode;
  for (int i = 0; i < n; ++i) {
    if (P[i] < fit.pFitMin) continue;
    const bool band = iOB[i] != iOD[i];
    auto inLiquid = [&](int j) { return iOB[i] <= j && j <= iB[i]; };
    auto inVapour = [&](int j) { return iD[i] <= j && j <= iOD[i]; };
    for (int j = 0; j < m; ++j) {
      if (!band || !(inLiquid(j) || inVapour(j))) {
        if (unusable(y[i][j])) {
          KORVELLA_LOG(context, kSurface, id,
                       "Adding parameter of type \"y\" at p=%g and h=%g, because the value was "
                       "limited by the original property model\n",
                       P[i], H[j]);
          node(i, j, 1);
        }
        continue;
      }
      node(i, j, 1);
      if (mode == 0) {
        const int from = inLiquid(j) ? iOB[i] - 1 : iOD[i] + 1;
        if (from >= 0 && from < m) y[i][j] = y[i][from];
      }
    }
    if (!band || (mode != 2 && mode != 3)) continue;
    // Band nodes from a spline over the nodes outside the band.
    auto extrapolate = [&](int first, int last, double start, double end, auto&& inBand) {
      xs.clear();
      ys.clear();
      for (int j = first; j <= last; ++j)
        if (!inBand(j)) {
          xs.push_back(H[j]);
          ys.push_back(y[i][j]);
        }
      if (xs.size() < 2) return false;
      second.assign(xs.size(), 0.0);
      NR_spline(xs.data(), ys.data(), static_cast<int>(xs.size()),
                start > 9.9e29 ? kNatural : start, end > 9.9e29 ? kNatural : end, second.data());
      return true;
    };
    auto fill = [&](auto&& which) {
      for (int j = 0; j < m; ++j)
        if (which(j))
          NR_splint_1st(xs.data(), ys.data(), second.data(), static_cast<int>(xs.size()), &y[i][j],
                        &fit.fitNodesDh[i][j], H[j]);
    };
    if (mode == 2) {
      auto inBand = [&](int j) { return j >= iOB[i] && j <= iOD[i]; };
      if (extrapolate(0, m - 1, fit.fitNodesDh[i][0], fit.fitNodesDh[i][m - 1], inBand))
        fill([&](int j) { return inLiquid(j) || inVapour(j); });
    } else {
      auto none = [](int) { return false; };
      if (iOB[i] > 0 && extrapolate(0, std::min(iOB[i], m) - 1, kNatural, kNatural, none))
        fill(inLiquid);
      const int after = iOD[i] < 0 ? 0 : std::min(iOD[i], m - 1) + 1;
      if (extrapolate(after, m - 1, kNatural, kNatural, none)) fill(inVapour);
    }
  }
}

void SplineInterpolationModel::fitAddSignChangeMeasurements(CallbackFunctions* context) {
  const SplineInterpolConfigStructure& c = config;
  if (!c.iBubble || !c.iDew || !iOuterBubble || !iOuterDew) return;
  auto append = [&](int i, int j, int kind) {
    if (!roomForMeasurements(fit, 1, context, messageId())) return;
    const int k = ++fit.checkpointCount;
    fit.checkpointP[k] = i;
    fit.checkpointH[k] = j;
    fit.checkpointValue[k] = 0.0;
    fit.checkpointTarget[k] = 0.0;
    fit.checkpointSigma[k] = 1e-17;
    fit.checkpointKind[k] = kind;
  };
  for (int i = 0; i < c.nStepp; ++i) {
    if (c.Knotsp[i] < fit.pFitMin) continue;
    const int ob = iOuterBubble[i], od = iOuterDew[i];
    if (ob == od) continue;
    // A sign change is watched against a node two columns outside the band;
    // without one inside the grid there is nothing to compare with.
    for (int j = 0; j < c.nSteph; ++j) {
      if (ob <= j && j <= c.iBubble[i] && ob - 2 >= 0) append(i, j, 1000 + ob);
      if (c.iDew[i] <= j && j <= od && od + 2 <= c.nSteph - 1) append(i, j, 2000 + od);
    }
  }
}

}  // namespace Korvella
