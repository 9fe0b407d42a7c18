// The bicubic model's tables from a source medium: saturation knots over
// pressure and temperature, the two-sided grid rows, boundary slopes as
// difference quotients, and the patches built from them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/preconditioning.h"
#include "numerics/splines.h"
#include "vlefluid/interpolation/bicubic_spline_interpolation_model.h"
#include "vlefluid/interpolation/table_model_options.h"

namespace Korvella {

namespace {

constexpr const char* kTabulate = "BicubicSplineInterpolationModel::tabulateData";
constexpr double kPi = 3.14159265358979323846;

bool limitation() { return propertyPreconditioningLimited(); }

double reciprocalLimited(double x) {
  if (limitation() && (!(x <= 1e20) || x < 0 || !std::isfinite(x))) return 1e20;
  return 1.0 / x;
}

// SplineDataSet fields by the table order T, v, s, cpinv, betainvoffset,
// kappainv, w, eta, lambdainv.
double fieldOf(const SplineDataSet& s, int q) {
  switch (q) {
    case 0: return s.T;
    case 1: return s.v;
    case 2: return s.s;
    case 3: return s.cpinv;
    case 4: return s.betainvoffset;
    case 5: return s.kappainv;
    case 6: return s.w;
    case 7: return s.eta;
    default: return s.lambdainv;
  }
}

SplineDataSet difference(const SplineDataSet& a, const SplineDataSet& b, double divisor) {
  SplineDataSet r;
  r.v = (b.v - a.v) / divisor;
  r.s = (b.s - a.s) / divisor;
  r.T = (b.T - a.T) / divisor;
  r.cpinv = (b.cpinv - a.cpinv) / divisor;
  r.betainvoffset = (b.betainvoffset - a.betainvoffset) / divisor;
  r.kappainv = (b.kappainv - a.kappainv) / divisor;
  r.w = (b.w - a.w) / divisor;
  r.eta = (b.eta - a.eta) / divisor;
  r.lambdainv = (b.lambdainv - a.lambdainv) / divisor;
  return r;
}

struct Saturation {
  double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
};

Saturation saturationAt(void* o, double p) {
  Saturation s;
  Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, o, &s.dl, &s.hl, &s.pl, &s.sl, &s.Tl, &s.dv,
                                             &s.hv, &s.pv, &s.sv, &s.Tv);
  return s;
}

Saturation saturationAtT(void* o, double T) {
  Saturation s;
  Korvella_VLEFluid_saturationProperties_Txi(T, nullptr, o, &s.dl, &s.hl, &s.pl, &s.sl, &s.Tl, &s.dv,
                                             &s.hv, &s.pv, &s.sv, &s.Tv);
  return s;
}

// A node of one side's grid: nodes[side][q][i][j].
struct GridNode {
  int side, i, j;
};

// The quantities that lose their sign with a state's stability (1/cp,
// 1/(beta + 0.1) and 1/kappa) of each listed node from the nearest nodes of
// its row that are neither listed nor missing: the straight line over h
// between two, the values of one beside it. Where the two sides of a row
// meet on the critical enthalpy (joined), the row runs from the liquid side's
// end over that shared node to the vapour side's end, since the unstable
// states lie around it.
void repairUnstableNodes(const std::vector<GridNode>& listed, double*** nodes[2], const int n[2],
                         const std::vector<double> start[2], const std::vector<double> step[2],
                         int joinedFrom) {
  auto isListed = [&](int side, int i, int j) {
    for (const GridNode& m : listed)
      if (m.side == side && m.i == i && m.j == j) return true;
    return false;
  };
  for (const GridNode& node : listed) {
    const int i = node.i;
    const bool joined = i >= joinedFrom;
    // Positions along the row: t < 0 the liquid side's node -t, t >= 0 the
    // vapour side's node t; a side of its own where the row is not joined.
    auto at = [&](int t, int* side, int* j) {
      *side = joined ? (t < 0 ? 0 : 1) : node.side;
      *j = joined ? std::abs(t) : t;
    };
    const int first = joined ? -(n[0] - 1) : 0, last = joined ? n[1] - 1 : n[node.side] - 1;
    auto usable = [&](int t) {
      int side, j;
      at(t, &side, &j);
      if (nodes[side][0][i][j] == -1 || isListed(side, i, j)) return false;
      // The shared node stands for both sides only where both have it.
      return !(joined && j == 0 && (nodes[0][0][i][0] == -1 || isListed(0, i, 0)));
    };
    auto enthalpy = [&](int t) {
      int side, j;
      at(t, &side, &j);
      return start[side][i] + j * step[side][i];
    };
    const int self = joined && node.side == 0 ? -node.j : node.j;
    int lo = self - 1, hi = self + 1;
    while (lo >= first && !usable(lo)) --lo;
    while (hi <= last && !usable(hi)) ++hi;
    if (lo < first && hi > last) continue;
    int loSide, loJ, hiSide, hiJ;
    at(lo, &loSide, &loJ);
    at(hi, &hiSide, &hiJ);
    for (int q : {3, 4, 5}) {
      double& x = nodes[node.side][q][i][node.j];
      if (lo < first) {
        x = nodes[hiSide][q][i][hiJ];
      } else if (hi > last) {
        x = nodes[loSide][q][i][loJ];
      } else {
        const double a = nodes[loSide][q][i][loJ], b = nodes[hiSide][q][i][hiJ];
        const double hLo = enthalpy(lo), hHi = enthalpy(hi);
        x = a + (b - a) * (enthalpy(self) - hLo) / (hHi - hLo);
      }
    }
  }
}

}  // namespace

double BicubicSplineInterpolationModel::getPressurefromIndex(int i, double* out) const {
  const double p = inversePressureCurve(i * logPressureStep + logPressureMin);
  if (out) *out = p;
  return p;
}

void BicubicSplineInterpolationModel::setupPressureCurve() {
  const int n = config.nStepp;
  logPressureMax = pressureCurve(highPressure);
  logPressureMin = pressureCurve(lowPressure);
  logPressureStep = (logPressureMax - logPressureMin) / (n - 1);
  knotsP.assign(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) knotsP[i] = inversePressureCurve(logPressureMin + i * logPressureStep);
  knotsP.front() = lowPressure;
  knotsP.back() = highPressure;
  linkConfig();
}

SplineDataSet BicubicSplineInterpolationModel::getMediumState(double p, double h, const double*,
                                                              void* o) {
  double d, s, T, q, cp, cv, beta, kappa, drhodp, drhodh, w, gamma, Pr, lambda, eta, sigma;
  Korvella_VLEFluid_properties_phxi(p, h, nullptr, o, &d, &s, &T);
  Korvella_VLEFluid_additionalProperties_phxi(p, h, nullptr, o, &q, &cp, &cv, &beta, &kappa,
                                              &drhodp, &drhodh, nullptr, &w, &gamma);
  Korvella_VLEFluid_transportProperties_phxi(p, h, nullptr, o, &Pr, &lambda, &eta, &sigma);
  if (T == -1 || d == -1 || cp == -1) {
    if (failedNodes++ == 0) {
      firstFailedP = p;
      firstFailedH = h;
    }
  }
  if (q > 0 && q < 1) {
    auto* cache = static_cast<VLEFluidMixtureCache*>(o);
    KORVELLA_LOG(cache->callbackFunctions, "BicubicSplineInterpolationModel", -2,
                 "State is in two phase region: p=%g Pa, h=%g J/kg, hl_bubble=%g J/kg, hv_dew=%g "
                 "J/kg",
                 p, h, cache->state_l_bubble.h, cache->state_v_dew.h);
  }
  SplineDataSet r;
  r.v = reciprocalLimited(d);
  r.s = s;
  r.T = T;
  r.cpinv = 1 / cp;
  const double b = beta + 0.1;
  r.betainvoffset = limitation() && (b > 1e20 || b < 0) ? 1e20 : 1 / b;
  r.kappainv = 1 / kappa;
  r.w = w;
  r.eta = eta;
  r.lambdainv = reciprocalLimited(lambda);
  return r;
}

SplineDataSet BicubicSplineInterpolationModel::getMediumStateDifferenceQuotient(
    double p, double h, const double* x, void* o, double dp, double dh, double divisor) {
  const SplineDataSet a = getMediumState(p, h, x, o);
  const SplineDataSet b = getMediumState(p + dp, h + dh, x, o);
  return difference(a, b, divisor);
}

bool BicubicSplineInterpolationModel::tabulateData(const std::string& sourceMediumName,
                                                   CallbackFunctions* context) {
  Korvella_CMediumInformation* component = tableModelComponent(mediumInformation);
  for (double& x : xi) x = 0;
  {
    const double* values = nullptr;
    size_t count = 0;
    component->getDoubleVectorParameter(component, "XI", &values, &count, 0, context);
    if (values && count >= 1 && count <= 19)
      for (size_t i = 0; i < count; ++i) xi[i] = values[i];
  }
  noTransport = component->getBooleanParameterValue(component, "NOTRANSPORTPROPERTIES", 0) == 1;
  noSurfaceTension =
      !noTransport && component->getBooleanParameterValue(component, "NOSURFACETENSION", 0) == 1;
  const int flags = noTransport ? 16 : (noSurfaceTension ? 17 : 21);
  void* o = Korvella_VLEFluid_createExternalObject_callbackFunctions(sourceMediumName.c_str(), flags,
                                                                     xi, 1, context);
  if (!o) return false;
  VLEFluidMixtureCache_sampleUnstableStates(o);
  struct Closer {
    void* o;
    CallbackFunctions* c;
    ~Closer() { Korvella_VLEFluid_destroyExternalObject_callbackFunctions(o, c); }
  } closer{o, context};
  const int id = -2;
  double dc, pc, sc, Tc;
  Korvella_VLEFluid_cricondenbar_xi(nullptr, o, &dc, &hCritical, &pc, &sc, &Tc);
  config.molar_mass = Korvella_VLEFluid_Cached_molarMass_xi(nullptr, o);
  M_i[0] = config.molar_mass;
  const double pTriple = Korvella_VLEFluid_Cached_triplePressure_n(0, o);
  if (lowPressure < pTriple) {
    KORVELLA_LOG(context, kTabulate, id,
                 "The lowest pressure %g Pa is below the source's triple point; the table starts "
                 "at %g Pa.\n",
                 lowPressure, pTriple);
    lowPressure = pTriple;
  }
  const double step = (highEnthalpy - lowEnthalpy) / config.nSteph;
  if (!(hCritical > lowEnthalpy + step && hCritical < highEnthalpy - step) ||
      !(lowPressure < highPressure)) {
    KORVELLA_ERROR(context, kTabulate, id,
                   "The critical enthalpy %g J/kg must lie more than one enthalpy step inside "
                   "(%g, %g) J/kg, and the lowest pressure below the highest; no table is made.\n",
                   hCritical, lowEnthalpy, highEnthalpy);
    return false;
  }
  // The saturation lines run from the lowest pressure up to the critical one,
  // and the rows of the first cell would have to follow them over all of it.
  const double knot1 = inversePressureCurve(
      pressureCurve(lowPressure) +
      (pressureCurve(highPressure) - pressureCurve(lowPressure)) / (config.nStepp - 1));
  if (!(lowPressure < pc) || (pc < highPressure && !(pc > knot1))) {
    KORVELLA_ERROR(context, kTabulate, id,
                   "The critical pressure %g Pa of the source must lie above the first pressure "
                   "cell of the table (%g to %g Pa); start the table at a lower pressure.\n",
                   pc, lowPressure, knot1);
    return false;
  }
  KORVELLA_LOG(context, kTabulate, id,
               "Caching fluid properties from p=%f to p=%f  and from h=%f  to h=%f \n", lowPressure,
               highPressure, lowEnthalpy, highEnthalpy);
  const int nP = config.nStepp, nH = config.nSteph;
  nStephVapour = static_cast<int>(std::ceil((highEnthalpy - hCritical) / (highEnthalpy - lowEnthalpy) * nH)) + 1;
  nStephLiquid = static_cast<int>(std::ceil((hCritical - lowEnthalpy) / (highEnthalpy - lowEnthalpy) * nH)) + 1;
  critical_pressure = 0;
  failedNodes = 0;

  // Saturation knots over pressure.
  KORVELLA_LOG(context, kTabulate, id, "Caching saturation properties\n");
  const int N = config.nStepSat;
  linesSummedBelow = 0;
  knotspSat.assign(N, 0.0);
  bubbleEnthalpy.assign(N, 0.0);
  dewEnthalpy.assign(N, 0.0);
  int count = N;
  double Tmin = 0;
  for (int i = 0; i < count;) {
    const double g = i == count - 1 ? 1.0 : (1 - std::cos(i * kPi / N)) / 2;
    const double p = lowPressure + (pc - lowPressure) * g;
    knotspSat[i] = p;
    const Saturation s = saturationAt(o, p);
    bool reject = s.dl < 0.99 * dc || s.dv > 1.01 * dc;
    if (!reject && i >= 4 && g > 0.99)
      reject = (bubbleEnthalpy[i - 1] - bubbleEnthalpy[i - 2]) * (s.hl - bubbleEnthalpy[i - 1]) < 0 ||
               (dewEnthalpy[i - 1] - dewEnthalpy[i - 2]) * (s.hv - dewEnthalpy[i - 1]) < 0;
    if (!reject) {
      bubbleEnthalpy[i] = s.hl;
      dewEnthalpy[i] = s.hv;
      if (i == 0) Tmin = s.Tl;
      ++i;
      continue;
    }
    --count;
    // A table that would step back below its first knot has no saturation line.
    if (i == 0 || count < 5) {
      KORVELLA_ERROR(context, kTabulate, id,
                     "The saturation line of the source could not be tabulated (knot %d at p = %g "
                     "Pa refused); no table is made.\n",
                     i, p);
      return false;
    }
    --i;
  }
  knotspSat.resize(count);
  bubbleEnthalpy.resize(count);
  dewEnthalpy.resize(count);
  config.nStepSat = count;
  knotspSat.front() = lowPressure;
  knotspSat.back() = pc;
  // Each row's liquid and vapour grids run from its saturation line to the
  // end of the enthalpy range; a line beyond that end turned a side's grid
  // round (R134a from its triple point with h from 1.3e5 J/kg answered
  // 3.9e14 K, and 5 K off in the dome at 20 kPa from 1 kPa).
  {
    const auto lowest = std::min_element(bubbleEnthalpy.begin(), bubbleEnthalpy.end());
    const auto highest = std::max_element(dewEnthalpy.begin(), dewEnthalpy.end());
    const int l = static_cast<int>(lowest - bubbleEnthalpy.begin());
    const int v = static_cast<int>(highest - dewEnthalpy.begin());
    if (!(*lowest > lowEnthalpy + step) || !(*highest < highEnthalpy - step)) {
      KORVELLA_ERROR(context, kTabulate, id,
                     "The enthalpy range (%g, %g) J/kg must hold the saturation lines with an "
                     "enthalpy step to spare: the bubble line reaches %g J/kg at %g Pa, the dew "
                     "line %g J/kg at %g Pa; no table is made.\n",
                     lowEnthalpy, highEnthalpy, *lowest, knotspSat[l], *highest, knotspSat[v]);
      return false;
    }
  }

  setupPressureCurve();
  KnotshVapour.assign(nStephVapour, 0.0);
  KnotshLiquid.assign(nStephLiquid, 0.0);
  for (int k = 0; k < nStephVapour; ++k) KnotshVapour[k] = k;
  for (int k = 0; k < nStephLiquid; ++k) KnotshLiquid[k] = k;
  bubbleEnthalpy2.clear();
  splineSaturation();
  if (!referenceDerivativeVapour.resize(nP, nStephVapour) ||
      !referenceDerivativeLiquid.resize(nP, nStephLiquid))
    return false;
  nodesVapour = NR_NewMatrix3D(kBicubicQuantities, nP, nStephVapour);
  nodesLiquid = NR_NewMatrix3D(kBicubicQuantities, nP, nStephLiquid);
  if (!nodesVapour || !nodesLiquid) return false;
  stepVapour.assign(nP, 0.0);
  stepLiquid.assign(nP, 0.0);
  KORVELLA_LOG(context, kTabulate, id, "Caching left and right side\n");
  auto store = [](double*** nodes, int i, int j, const SplineDataSet& s) {
    for (int q = 0; q < kBicubicQuantities; ++q) nodes[q][i][j] = fieldOf(s, q);
  };
  // A node whose state the source gave unstable (cp or kappa not positive:
  // between the critical point the saturation table ends in and the
  // equation's own, R134a's cp is -2e6 there) keeps its T, v and s; its
  // derivatives are its row's, below. The analytic slopes of T, v and s take
  // them, and a last row in that band put patches 1e4 K off the source.
  std::vector<GridNode> unstable;
  std::vector<double> rowStart[2] = {std::vector<double>(nP), std::vector<double>(nP)};
  for (int i = 0; i < nP; ++i) {
    // The grid's own knots: the first is the lowest pressure itself, which
    // the curve's round trip put a hair below a triple point the table
    // starts at, where the source has no saturation (and the row's first
    // nodes took its -1).
    const double p = knotsP[i];
    const Saturation s = saturationAt(o, p);
    const double hDew = saturationEnthalpy(1, p);
    const double hBubble = saturationEnthalpy(0, p);
    stepVapour[i] = (highEnthalpy - hDew) / (nStephVapour - 1);
    stepLiquid[i] = (lowEnthalpy - hBubble) / (nStephLiquid - 1);
    referenceDerivativeLiquid.rowStartSlopes[i] =
        getMediumStateDifferenceQuotient(p, s.hl - 1, xi, o, 0, -10, -10 / stepLiquid[i]);
    referenceDerivativeLiquid.rowEndSlopes[i] =
        getMediumStateDifferenceQuotient(p, lowEnthalpy, xi, o, 0, 10, 10 / stepLiquid[i]);
    referenceDerivativeVapour.rowStartSlopes[i] =
        getMediumStateDifferenceQuotient(p, s.hv + 1, xi, o, 0, 10, 10 / stepVapour[i]);
    referenceDerivativeVapour.rowEndSlopes[i] =
        getMediumStateDifferenceQuotient(p, highEnthalpy, xi, o, 0, -10, -10 / stepVapour[i]);
    if (critical_pressure == 0) {
      if (p < pc) {
        critical_pressure_index = i + 1;
      } else {
        critical_pressure_index = i;
        critical_pressure = p;
      }
    }
    for (int side = 1; side >= 0; --side) {
      KORVELLA_DEBUG(context, kTabulate, id, "p=%f\n", p);
      const int n = side ? nStephVapour : nStephLiquid;
      const double start = side ? hDew : hBubble;
      const double stepH = side ? stepVapour[i] : stepLiquid[i];
      double*** nodes = side ? nodesVapour : nodesLiquid;
      rowStart[side][i] = start;
      for (int j = 0; j < n; ++j) {
        SplineDataSet value;
        if (j == 0 && i < critical_pressure_index) {
          value = getMediumState(p, side ? s.hv + 1 : s.hl - 1, xi, o);
          value.T = side ? s.Tv : s.Tl;
          value.v = reciprocalLimited(side ? s.dv : s.dl);
          value.s = side ? s.sv : s.sl;
        } else {
          value = getMediumState(p, start + j * stepH, xi, o);
          if (value.T != -1 && !(value.cpinv > 0 && value.kappainv > 0))
            unstable.push_back({side, i, j});
        }
        store(nodes, i, j, value);
      }
    }
  }
  {
    double*** nodes[2] = {nodesLiquid, nodesVapour};
    const int n[2] = {nStephLiquid, nStephVapour};
    const std::vector<double> step[2] = {stepLiquid, stepVapour};
    repairUnstableNodes(unstable, nodes, n, rowStart, step, critical_pressure_index);
  }
  if (critical_pressure_index >= nP) {
    critical_pressure_index = nP - 1;
    critical_pressure = highPressure;
  }
  if (!ignoreNumericDerivatives) {
    for (int side = 0; side < 2; ++side) {
      ReferenceDerivative& ref = side ? referenceDerivativeVapour : referenceDerivativeLiquid;
      const int n = side ? nStephVapour : nStephLiquid;
      const double delta = side ? 1 : -1;
      for (int j = 0; j < n; ++j)
        for (int end = 0; end < 2; ++end) {
          const double p = end ? knotsP.back() - 1 : knotsP.front() + 1;
          const double dp = end ? -10 : 10;
          const int r = end ? nP - 1 : 0;
          const double* steps = side ? stepVapour.data() : stepLiquid.data();
          const double hs = saturationEnthalpy(side, p);
          const double c = (n - j - 1.0) / (n - 1) * edgeSlope(side, end, p);
          const double h = hs + j * steps[r] + delta;
          SplineDataSet& column = end ? ref.columnEndSlopes[j] : ref.columnStartSlopes[j];
          column = getMediumStateDifferenceQuotient(p, h, xi, o, dp, dp * c, dp);
        }
    }
  }
  // Saturation knots over temperature.
  const double Tcct = Korvella_VLEFluidObjectFunctions_cricondenthermTemperature_xi(nullptr, o);
  const double pcct = Korvella_VLEFluidObjectFunctions_cricondenthermPressure_xi(nullptr, o);
  const Saturation atCct = saturationAtT(o, Tcct);
  const double dm = 0.5 * (atCct.dl + atCct.dv);
  const int M = config.nStepSat;
  knotsTSat.assign(M, 0.0);
  bubblePressure.assign(M, 0.0);
  dewPressure.assign(M, 0.0);
  sigmaSat.assign(M, 0.0);
  for (int i = 0; i < M; ++i) {
    auto at = [&](double k) {
      const double g = (1 - std::cos(k * kPi / M)) / 2;
      return Tmin + (Tcct - Tmin) * g;
    };
    double k = i == M - 1 ? M : i;
    double g = (1 - std::cos(k * kPi / M)) / 2;
    double T = at(k);
    Saturation s = saturationAtT(o, T);
    const bool retry = ((critical_pressure_index + 1 < nP && i > 3 && g > 0.99) &&
                        ((bubblePressure[i - 1] - bubblePressure[i - 2]) * (s.pl - bubblePressure[i - 1]) < 0 ||
                         (dewPressure[i - 1] - dewPressure[i - 2]) * (s.pv - dewPressure[i - 1]) < 0)) ||
                       s.dl < 0.99 * dm || s.dv > 1.01 * dm;
    if (retry) {
      k = i == M - 1 ? i + 1.1 : i + 0.1;
      T = at(k);
      s = saturationAtT(o, T);
    }
    (void)g;
    knotsTSat[i] = T;
    bubblePressure[i] = s.pl;
    dewPressure[i] = s.pv;
    sigmaSat[i] = noSurfaceTension
                      ? 1e-20
                      : Korvella_VLEFluidObjectFunctions_surfaceTension_dTxi(500, T, nullptr, o);
  }
  knotsTSat.back() = Tcct;
  bubblePressure.back() = dewPressure.back() = pcct;
  splineSaturation();
  if (failedNodes > 0)
    KORVELLA_WARNING(context, kTabulate, id,
                     "The source could not compute %d sampled states, the first at p = %g Pa, h = "
                     "%g J/kg; they are kept as the source gave them.\n",
                     failedNodes, firstFailedP, firstFailedH);
  tabulateSpline();
  finishTables();
  KORVELLA_LOG(context, kTabulate, id, "Finished caching\n");
  return true;
}

// ---- coefficients -------------------------------------------------------------------

void BicubicSplineInterpolationModel::tabulateSpline() {
  splineSaturation();
  if (!nodesVapour || !nodesLiquid) return;
  const int nP = config.nStepp;
  const double pFirst = knotsP.front(), pLast = knotsP.back();
  auto rho = [](double x) { return reciprocalLimited(x); };
  for (int q = 0; q < kBicubicQuantities; ++q) {
    // Each side's node derivatives first, both tables then: above the
    // critical pressure the two grids meet on the critical enthalpy, where
    // each side's spline over p took its own slopes (the bubble and dew
    // lines below the critical point pull them apart), and the density of
    // R134a jumped by 5 % from one side to the other at 1.1 p_c.
    double** derivatives[2][3] = {};
    for (int side = 1; side >= 0; --side) {
      if (side ? vapour[q] : liquid[q]) continue;
      const int n = side ? nStephVapour : nStephLiquid;
      const double* steps = side ? stepVapour.data() : stepLiquid.data();
      double*** nodes = side ? nodesVapour : nodesLiquid;
      const ReferenceDerivative& ref = side ? referenceDerivativeVapour : referenceDerivativeLiquid;
      double** y1 = NR_NewMatrix2D(nP, n);
      double** y2 = NR_NewMatrix2D(nP, n);
      double** y12 = NR_NewMatrix2D(nP, n);
      if (!y1 || !y2 || !y12) {
        NR_FreeMatrix2D(&y1);
        NR_FreeMatrix2D(&y2);
        NR_FreeMatrix2D(&y12);
        continue;
      }
      const double hsFirst = edgeSlope(side, 0, pFirst), hsLast = edgeSlope(side, 1, pLast);
      const bool analytic = q <= 2 && !ignoreAnalyticDerivatives;
      auto state = [&](int i, int j, double& T, double& v, double& d, double& cp, double& beta,
                       double& kappa) {
        T = nodes[0][i][j];
        d = rho(nodes[1][i][j]);
        v = 1 / d;
        cp = rho(nodes[3][i][j]);
        const double b = rho(nodes[4][i][j]);
        beta = b == 1e20 ? 1e20 : b - 0.1;
        kappa = rho(nodes[5][i][j]);
      };
      for (int i = 0; i < nP; ++i) {
        for (int end = 0; end < 2; ++end) {
          const int j = end ? n - 1 : 0;
          double value;
          if (analytic) {
            double T, v, d, cp, beta, kappa;
            state(i, j, T, v, d, cp, beta, kappa);
            value = q == 0 ? steps[i] / cp : q == 1 ? beta * steps[i] / (d * cp) : steps[i] / T;
          } else {
            value = fieldOf(end ? ref.rowEndSlopes[i] : ref.rowStartSlopes[i], q);
          }
          y2[i][j] = value;
        }
      }
      for (int j = 0; j < n; ++j) {
        const double frac = (n - j - 1.0) / (n - 1);
        for (int end = 0; end < 2; ++end) {
          const int i = end ? nP - 1 : 0;
          const double hs = end ? hsLast : hsFirst;
          double value;
          if (analytic) {
            double T, v, d, cp, beta, kappa;
            state(i, j, T, v, d, cp, beta, kappa);
            if (q == 0)
              value = v * (beta * T - 1) / cp + frac * hs / cp;
            else if (q == 1)
              value = v * beta * frac * hs / cp + v * v * beta * (T * beta - 1) / cp - kappa * v;
            else
              value = frac * hs / T - v / T;
          } else {
            value = fieldOf(end ? ref.columnEndSlopes[j] : ref.columnStartSlopes[j], q);
          }
          y1[i][j] = value;
        }
      }
      // The corners' cross derivatives: the slope over p of the rows' own
      // end slopes along the first and the last grid line, from the first or
      // last three rows. The source's difference quotients there step along
      // the table's saturation spline, whose end slope differs from the
      // source's line by a few per cent, into the dome: water's first corner
      // came out a thousand times too large, and its error rang through the
      // first rows (T off by 3.5 K next to the dew line at 11 kPa).
      for (int j : {0, n - 1})
        for (int end = 0; end < 2; ++end) {
          const int r0 = end ? nP - 1 : 0, r1 = end ? nP - 2 : 1, r2 = end ? nP - 3 : 2;
          if (nP < 3) {
            y12[r0][j] = (y2[r1][j] - y2[r0][j]) / (knotsP[r1] - knotsP[r0]);
            continue;
          }
          const double a = knotsP[r1] - knotsP[r0], b = knotsP[r2] - knotsP[r0];
          y12[r0][j] = -(a + b) / (a * b) * y2[r0][j] + b / (a * (b - a)) * y2[r1][j] -
                       a / (b * (b - a)) * y2[r2][j];
        }
      const double* knotsH = side ? KnotshVapour.data() : KnotshLiquid.data();
      NR_splin2_coefficients_simpleCase(knotsP.data(), knotsH, nodes[q], nP, n, y1, y2, y12, 0,
                                        nullptr);
      derivatives[side][0] = y1, derivatives[side][1] = y2, derivatives[side][2] = y12;
    }
    // One slope over p on the shared line, the mean of the two sides': the
    // edge's cubic is linear in its end slopes, so the seam takes the mean
    // of the two sides' values.
    if (derivatives[0][0] && derivatives[1][0])
      for (int i = critical_pressure_index; i < nP; ++i) {
        const double mean = 0.5 * (derivatives[0][0][i][0] + derivatives[1][0][i][0]);
        derivatives[0][0][i][0] = derivatives[1][0][i][0] = mean;
      }
    for (int side = 1; side >= 0; --side) {
      double**& y1 = derivatives[side][0];
      double**& y2 = derivatives[side][1];
      double**& y12 = derivatives[side][2];
      if (!y1) continue;
      const int n = side ? nStephVapour : nStephLiquid;
      double*** nodes = side ? nodesVapour : nodesLiquid;
      const double* knotsH = side ? KnotshVapour.data() : KnotshLiquid.data();
      NR_splin2_fillTable(knotsP.data(), knotsH, nodes[q], nP, n, y1, y2, y12,
                          side ? &vapour[q] : &liquid[q]);
      // Cells at a node the source could not give would otherwise hold zero
      // patches and answer 0 for every quantity.
      clearMissingCells(side, q, nodes[q], nP, n);
      NR_FreeMatrix2D(&y1);
      NR_FreeMatrix2D(&y2);
      NR_FreeMatrix2D(&y12);
    }
  }
}

}  // namespace Korvella
