// Computing a saturation table row by row from the fluid's solver, and the
// self-test of a table against the solver.
#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/message.h"
#include "foundation/medium_mixture_information.h"
#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/helmholtz/saturation_table.h"

namespace Korvella::Helmholtz {

namespace {

// Marches the fluid's solver up in temperature, stores the accepted points as rows, and closes the
// table at the critical point or rebuilds it around the pressure maximum. One bubble and one dew
// record serve all solves of a run, so the densities left by one point are the start values of the
// next; that is why the order and size of the temperature steps matter. A running row counter
// links the steps: it tells which row holds the highest pressure and whether the table came out
// full. The self-test works on the finished table through its splines and only logs deviations,
// without changing rows.
constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxExtensionRows = 30;
constexpr double kProbeStep = 0.1;  // K
constexpr int kMaxTablePoints = 100000;
constexpr int kMaxMultiplier = 1000;

CallbackFunctions* contextOf(VLEFluidMixtureCache* cache) { return cache != nullptr ? cache->callbackFunctions : nullptr; }
int idOf(VLEFluidMixtureCache* cache) { return cache != nullptr ? cache->mediumPointerID : -2; }

// Gives null at the first missing link, so the two name helpers below fall back to an empty string
// and an error message can still be formatted.
Korvella_CMediumMixtureInformation* mediumOf(VLEFluidMixtureCache* cache) {
  if (cache == nullptr || cache->vleFluidModel == nullptr) return nullptr;
  return cache->vleFluidModel->mediumInformation;
}
std::string completeName(VLEFluidMixtureCache* cache) {
  Korvella_CMediumMixtureInformation* info = mediumOf(cache);
  return info != nullptr && info->completeMediumName != nullptr ? info->completeMediumName : "";
}
std::string firstComponentName(VLEFluidMixtureCache* cache) {
  Korvella_CMediumMixtureInformation* info = mediumOf(cache);
  if (info == nullptr || info->get == nullptr) return "";
  Korvella_CMediumInformation* first = info->get(info, 0);
  return first != nullptr && first->medium != nullptr ? first->medium : "";
}

// An eta of exactly -1 does not count as negative: a record carrying it lets the probe below the
// triple point go on, while -0.5 ends it.
bool negativeViscosity(const StatePointData& s) { return s.eta < 0 && s.eta != -1; }

}  // namespace

bool SplineInterpolationForSaturationProperties::TableSaturationProperties(double liquidStartDensity,
                                                                           double vapourStartDensity, int /*mode*/,
                                                                           int Np, int Mp,
                                                                           VLEFluidMixtureCache* cache) {
  // The cache may be null here; the context is then null and is handed on as such to the solver
  // and the messages.
  CallbackFunctions* context = contextOf(cache);
  // Counts from a coefficient file: bounded before they size anything. One
  // point has no regular row between the triple and the critical rows.
  if (Np < 2 || Mp < 1 || Np > kMaxTablePoints || Mp > kMaxMultiplier) {
    KORVELLA_ERROR(context, "SplineInterpolationForSaturationProperties", idOf(cache),
                   "A saturation table of %d points with multiplier %d cannot be computed.\n", Np, Mp);
    return false;
  }
  StatePointData bubble, dew;
  setStatePointToUnset(bubble);
  setStatePointToUnset(dew);
  // The records are captured by reference and serve as input and output: their densities are the
  // solver's start values. Code that gives up a point therefore has to put good densities back
  // before the next call.
  const auto solve = [&](double T) { return CalculateSaturationProperties(T, &bubble, &dew, context) != 0; };

  // 1. The critical state from the equation.
  const double Tc = CriticalState.T;
  getOnePhaseState_dT(DensityCritical, Tc, &CriticalState.p, &CriticalState.h, &CriticalState.s, &CriticalState.cp,
                      &CriticalState.beta, &CriticalState.kappa);
  CriticalState.cp0_R = getIdealGasHeatCapacityRatio_dT(DensityCritical, Tc);
  getOnePhaseTransportProperties_dT(DensityCritical, Tc, &CriticalState);

  // 2, 3. Probe below the triple point while the solution stays smooth.
  bubble.d = liquidStartDensity;
  // Tlow stays at the triple temperature when the first solve fails, which gives zero extension
  // rows below.
  dew.d = vapourStartDensity;
  double Tlow = TTriple;
  if (solve(TTriple)) {
    double T = TTriple, dl = bubble.d, dv = dew.d;
    // dl and dv hold the densities of the last good temperature. A step that fails, moves either
    // density by more than 5 % or yields a negative viscosity is taken back, so that T, dl and dv
    // again belong together when the loop ends.
    for (;;) {
      dl = bubble.d;
      dv = dew.d;
      if (T - kProbeStep <= 0) break;
      T -= kProbeStep;
      const bool ok = solve(T);
      if (!ok || std::fabs((bubble.d - dl) / bubble.d) > 0.05 || std::fabs((dew.d - dv) / dew.d) > 0.05 ||
          negativeViscosity(bubble) || negativeViscosity(dew)) {
        T += kProbeStep;
        break;
      }
    }
    Tlow = T;
    bubble.d = dl;
    dew.d = dv;
  }

  // 4. Room for the extension rows, the main rows and the critical row.
  const int nExt = std::min(static_cast<int>(std::floor(2 * (TTriple - Tlow))), kMaxExtensionRows);
  // Two rows per kelvin of smooth range, at most 30: a probe that got 3.2 K down gives floor(6.4)
  // = 6, one that got less than 0.5 K down gives none. The cap keeps a long probe from inflating
  // the table.
  const int n = nExt + Np + 1;
  allocateTable(n);
  IndexOfCricondenbar = nExt + Np;
  int rows = 0;
  // Advances rows only when the row was written. In a full table nothing is stored and the counter
  // stays, which the comparisons of rows with n further down rely on.
  const auto store = [&]() { return CopySaturationDataToArray(&rows, &bubble, &dew); };

  // 5. Extension rows below the triple point; a failed point is retried once
  // after walking up to it in small steps.
  if (nExt >= 1) {
    // The range is cut into nExt + 2 steps, so the nExt + 1 points of the loop stay strictly
    // between Tlow and the triple point. With 3.2 K and nExt = 6 the step is 0.4 K and the points
    // run from Tlow + 0.4 to Tlow + 2.8.
    const double dT = (TTriple - Tlow) / (nExt + 2);
    double T = Tlow, dl = bubble.d, dv = dew.d;
    int count = 0, lastFailed = -1;
    for (;;) {
      T += dT;
      if (solve(T)) {
        dl = bubble.d;
        dv = dew.d;
        ++count;
        store();
        if (count > nExt) break;
        continue;
      }
      bubble.d = dl;
      dew.d = dv;
      // A second failure at the same point skips it: count advances without a stored row, so the
      // loop still ends.
      if (count + 1 == lastFailed) {
        if (++count > nExt) break;
        continue;
      }
      lastFailed = count + 1;
      // T goes back one step because the loop head adds dT again; the small solves in between only
      // carry the densities closer to the failed point, and their results are not stored.
      T -= dT;
      if (dT > kProbeStep)
        for (double offset = kProbeStep; offset < dT; offset += kProbeStep) solve(T + offset);
    }
  }

  // 6. The triple-point row.
  if (solve(TTriple)) store();
  // If the triple point itself did not solve, this is the last extension row, or 0 in an empty
  // table.
  IndexOfTriplePoint = std::max(rows - 1, 0);

  // 7, 8. Main rows at cosine spacing, dense at both ends; the spare points
  // between regular rows bridge a failed or implausible one.
  bool failed = false;
  double pMax = 0;
  // One-based number of the main row with the highest bubble pressure, 0 while there is none. Thus
  // rows == iMax means that the last stored row is the highest.
  int iMax = 0;
  bool pending = false;
  // At most 100000 times 1000 = 1e8 by the bounds checked on entry, which fits an int.
  const int N = Np * Mp;
  // Ends the main loop through its condition, but the closing steps still run; the flag makes the
  // final result false.
  const auto fail = [&](const std::string& name, double T) {
    KORVELLA_ERROR(context, "SplineInterpolationForSaturationProperties", idOf(cache),
                   "Precalculation of saturation table failed for %s at T=%gK\n", name.c_str(), T);
    failed = true;
  };
  for (int i = 1; i < N && !failed; ++i) {
    // Runs from near 0 to near 1. For N = 4 the points lie at 0.146, 0.5 and 0.854 of the way from
    // the triple to the critical temperature.
    const double x = (1 - std::cos(i * kPi / N)) / 2;
    const double T = TTriple + (Tc - TTriple) * x;
    const bool ok = solve(T);
    const bool regular = i % Mp == 0;
    if (regular && !ok) {
      // A fluid whose published liquid line leaves the equation's liquid
      // states short of the critical point, while that line still rises to
      // it, ends its table at the last good row: the critical row closes it.
      if (x > 0.95 && rows > 0 && rows == iMax && LiquidLineEndedBeforeCriticalPoint()) {
        // The failed solve may have left anything in the records, so the last good row is read
        // back for the closing step.
        SetSaturationProperties(rows - 1, &bubble, &dew);
        break;
      }
      if (x > 0.95)
        fail(completeName(cache), T);
      else
        pending = true;
      continue;
    }
    // Spare points are solved even when no row is pending, because their densities lead the solver
    // to the next regular point; they are stored only to replace a lost row.
    if (!ok || (!regular && !pending)) continue;
    bool accept = true;
    if (rows > 0) {
      const int r = rows - 1;
      const double D1 = column(5, r), D2 = column(6, r), P1 = column(1, r), P2 = column(2, r);
      const double d1 = bubble.d, d2 = dew.d, p1 = bubble.p, p2 = dew.p;
      // Within 1 % of the given critical pressure the liquid density and bubble pressure tests are
      // relaxed, since the properties change steeply there. A negative given pressure leaves them
      // in force.
      const bool K = PressureCriticalGiven >= 0 && p1 >= 0.99 * PressureCriticalGiven;
      // Compares with the row before: liquid density may rise by 1 % or fall by 20 %, vapour
      // density may fall by 10 %, and dew pressure may not fall. A vapour density of 90 after 50
      // still passes, as the 1.4 limit applies only above 100.
      if ((d1 > 1.01 * D1 && !K) || d1 < 0.8 * D1 || d2 < 0.9 * D2 || p2 < P2 || (d2 > 1.4 * D2 && d2 > 100) ||
          (p1 < P1 && d2 < 0.9 * DensityCritical && !K))
        accept = false;
      const double pcb = CricondenbarState.p;
      if (accept && T > 0.9 * Tc && rows > 5 && pcb > p1) {
        // Extrapolated to the cricondenbar pressure the two sides must still
        // lie on their sides of the critical density.
        const double s1 = (d1 - D1) / (p1 - P1), s2 = (d2 - D2) / (p2 - P2);
        // With d1 = 600, a slope of -20 per bar and 2 bar to go, the liquid side reaches 560 and
        // must not be below the critical density. The form !(s2 > 0) also catches a slope that is
        // not a number.
        if (d1 + (pcb - p1) * s1 < DensityCritical || d2 + (pcb - p2) * s2 > DensityCritical || s1 >= 0 ||
            !(s2 > 0)) {
          fail(firstComponentName(cache), T);
          break;
        }
      }
    }
    if (!accept) {
      if (x > 0.95)
        fail(completeName(cache), T);
      else
        pending = true;
      continue;
    }
    if (bubble.p > pMax) {
      pMax = bubble.p;
      // Taken before store() advances the counter, hence the + 1.
      iMax = rows + 1;
    }
    store();
    pending = false;
  }

  // 10. The last row: the critical point when the bubble pressure still rose.
  if (rows == iMax) {
    // When the gap between the sides exceeds the distance from dew to critical density, as for 150
    // and 450 around 300, the row becomes the critical point. Otherwise the last dew state closes
    // the table on both sides.
    if (std::fabs(dew.d - bubble.d) > std::fabs(dew.d - DensityCritical)) {
      bubble.d = dew.d = DensityCritical;
      dew.T = Tc;
    }
    getOnePhaseState_dT(dew.d, dew.T, &dew.p, &dew.h, &dew.s, &dew.cp, &dew.beta, &dew.kappa);
    dew.cp0_R = getIdealGasHeatCapacityRatio_dT(dew.d, dew.T);
    getOnePhaseTransportProperties_dT(dew.d, dew.T, &dew);
    bubble = dew;
  }
  bool replacedMax = false;
  // Replacing the last main row avoids a tiny final interval. For N = 100 the last two rows lie
  // 0.000987 and 0.000247 of the span below the critical temperature; the critical row takes the
  // place of the second.
  const bool shrinking = rows > 10 && column(0, rows - 1) - column(0, rows - 2) < column(0, rows - 2) - column(0, rows - 3);
  if (rows > 0 && (rows == n || shrinking)) {
    // Remembers that the overwritten row held the maximum, so a closing pressure that is not
    // higher still counts as the end of a rising line.
    replacedMax = iMax == rows;
    --rows;
  }
  store();
  const bool lastIsMax = bubble.p > pMax;
  if (lastIsMax) {
    pMax = bubble.p;
    iMax = rows;
  }

  // 11. A full table whose last row is the highest: done.
  IndexOfLastEntry = n - 1;
  IndexOfCricondentherm = (n - 1 + IndexOfCricondenbar) / 2;
  if (rows == n && (lastIsMax || replacedMax)) {
    IndexOfCricondenbar = IndexOfCricondentherm = IndexOfLastEntry = n - 1;
    SetSaturationProperties(n - 1, &CricondenbarState, &CriticalState);
    return !failed;
  }

  // 12. Rebuild around the cricondenbar: the dew line beyond it continues as
  // the old rows read backwards with the sides exchanged.
  const int r = rows, m = iMax, k = r - m;
  // Row m is the pressure maximum and k rows follow it. With r = 100 and m = 97 the k = 3 rows are
  // appended in reverse, giving 103. For k = 0 the table is only cut to r rows.
  if (m < 1) return false;
  int nNew = 2 * r - m;
  IndexOfCricondenbar = m - 1;
  IndexOfCricondentherm = (m - 1 + nNew - 1) / 2;
  IndexOfLastEntry = nNew - 1;
  // With more than three rows past the maximum, its two neighbours are left out on the way up and
  // one on the way back. For r = 100 and m = 95 that leaves 98 + 4 = 102 rows, with the maximum at
  // index 93 and the old last row at 97.
  if (k > 3) {
    IndexOfCricondenbar = m - 2;
    IndexOfCricondentherm -= 2;
    IndexOfLastEntry = nNew - 4;
    nNew -= 3;
  }
  double* old = ArraySaturation;
  const int nOld = DimArraySaturation;
  const bool ownedOld = OwnsArraySaturation;
  // Detached first so that allocateTable does not free the rows still to be read through old,
  // whose stride is nOld and no longer DimArraySaturation.
  ArraySaturation = nullptr;
  allocateTable(nNew);
  const auto oldColumn = [&](int c, int i) { return old[c * nOld + i]; };
  const auto evaluate = [&](StatePointData& s) {
    getOnePhaseState_dT(s.d, s.T, &s.p, &s.h, &s.s, &s.cp, &s.beta, &s.kappa);
  };
  // Swapping picks the partner column of each pair: 5 and 6 for density, 1 and 2 for pressure, 3
  // and 4 for the slope. The remaining state is computed afresh from density and temperature, and
  // must come before the pressures, which it overwrites.
  const auto rebuildRow = [&](int i, bool swapped) {
    bubble.T = dew.T = oldColumn(0, i);
    const int liquid = swapped ? 1 : 0;  // 0: old bubble side, 1: old dew side
    bubble.d = oldColumn(5 + liquid, i);
    dew.d = oldColumn(6 - liquid, i);
    evaluate(bubble);
    evaluate(dew);
    // The pressures stay the solver's: a liquid's own at its density is
    // rounding at low pressure.
    bubble.p = oldColumn(1 + liquid, i);
    dew.p = oldColumn(2 - liquid, i);
    // Transport and slope follow the density they belong to.
    bubble.lambda = 1 / oldColumn(17 + liquid, i);
    bubble.eta = oldColumn(19 + liquid, i);
    bubble.dpdT = oldColumn(3 + liquid, i);
    dew.lambda = 1 / oldColumn(18 - liquid, i);
    dew.eta = oldColumn(20 - liquid, i);
    dew.dpdT = oldColumn(4 - liquid, i);
  };
  int stored = 0;
  rows = 0;
  for (int i = 0; i < r; ++i) {
    if (k > 3 && (i == IndexOfCricondenbar || i == IndexOfCricondenbar + 2)) continue;
    rebuildRow(i, false);
    store();
    ++stored;
    const int cricondenbarRow = k > 3 ? IndexOfCricondenbar + 1 : IndexOfCricondenbar;
    const int criticalRow = k > 3 ? IndexOfCricondentherm + 2 : IndexOfCricondentherm;
    if (i == cricondenbarRow) CricondenbarState = bubble;
    if (i == criticalRow) CriticalState = bubble;
  }
  // Starts at r - 2 because the old last row is the turning point and appears once; it ends at the
  // pressure maximum, now with the sides exchanged.
  for (int i = r - 2; i >= m - 1; --i) {
    if (k > 3 && i == m) continue;
    rebuildRow(i, true);
    store();
    ++stored;
  }
  if (ownedOld) delete[] old;
  // rows equals nNew only if no row was refused for lack of room.
  return !failed && rows == nNew && nNew >= 3;
}

// ---- self-test ---------------------------------------------------------------------------

void SplineInterpolationForSaturationProperties::TestTable(VLEFluidMixtureCache* cache) {
  CallbackFunctions* context = contextOf(cache);
  const int id = idOf(cache);
  constexpr const char* kFrom = "SplineInterpolationModel::TestTable";
  StatePointData A[2], B[2];
  for (StatePointData* s : {&A[0], &A[1], &B[0], &B[1]}) setStatePointToUnset(*s);
  if (!PrepareSaturationSplines()) return;
  const double Tc = CriticalState.T;
  const char* sides[2] = {"bubble", "   dew"};
  // Deviations of the six compared quantities, bubble before dew.
  const auto check = [&](bool tight, int side, double a, double b, const char* quantity, const char* at, double x,
                         bool temperatureTable) {
    const double dev = std::fabs(a - b);
    const char* prefix = temperatureTable ? "deviation (=%e) at %s point exceeds %s at T=%g (of %s)\n"
                                          : "deviation (=%e) at the %s point exceeds %s at p=%g (of %s)\n";
    (void)at;
    // The absolute term keeps values near zero from failing on rounding: for a = 1e5 the tight
    // limit is 1.00001. A tight failure is logged once, with the 1e-5 text even if it also exceeds
    // 1e-3.
    if (tight && dev > 1e-5 * std::fabs(a) + 1e-5)
      KORVELLA_LOG(context, kFrom, id, prefix, dev / std::fabs(a), sides[side], "1e-5", x, quantity);
    else if (dev > 1e-3 * std::fabs(a) + 1e-3)
      KORVELLA_LOG(context, kFrom, id, prefix, dev / std::fabs(a), sides[side], "1e-3", x, quantity);
  };
  const auto compareT = [&](double T) {
    const bool tight = T < Tc - 1;
    for (int side = 0; side < 2; ++side) check(tight, side, side ? A[1].p : A[0].p, side ? B[1].p : B[0].p, "Pressure", "", T, true);
    for (int side = 0; side < 2; ++side) check(tight, side, A[side].h, B[side].h, "Enthalpy", "", T, true);
    for (int side = 0; side < 2; ++side) check(tight, side, A[side].s, B[side].s, "Entropy", "", T, true);
  };

  KORVELLA_LOG(context, kFrom, id, "Checking T saturation table\n");
  for (int i = 0; i <= 10000; ++i) {
    const double T = TTriple + (Tc - TTriple) / 10000 * i;
    SetSaturationProperties_T(T, &A[0], &A[1], cache);
    // Starting from the table's densities leads the solver to the same pair of states.
    B[0].d = A[0].d;
    B[1].d = A[1].d;
    CalculateSaturationProperties(T, &B[0], &B[1], context);
    compareT(T);
  }
  KORVELLA_LOG(context, kFrom, id, "Checking thermodynamic consistency of T saturation table\n");
  for (int i = 0; i <= 10000; ++i) {
    const double T = TTriple + (Tc - TTriple) / 10000 * i;
    SetSaturationProperties_T(T, &A[0], &A[1], cache);
    for (int side = 0; side < 2; ++side) {
      // Here the equation is evaluated at the table's own density, so a deviation shows that the
      // splined density does not fit the splined pressure, enthalpy and entropy.
      B[side].T = T;
      B[side].d = A[side].d;
      getOnePhaseState_dT(A[side].d, T, &B[side].p, &B[side].h, &B[side].s, &B[side].cp, &B[side].beta,
                          &B[side].kappa);
    }
    compareT(T);
  }

  KORVELLA_LOG(context, kFrom, id, "Checking p saturation table\n");
  const double pcb = CricondenbarState.p;
  StatePointData C[2];
  for (int i = 0; i <= 10000; ++i) {
    // Equal steps in ln p give the low pressures as much weight as the high ones; from 600 to
    // 2.2e7 each step is a factor of about 1.00105. Both ends must be positive.
    const double p = std::exp(std::log(pTriple) + (std::log(pcb) - std::log(pTriple)) / 10000 * i);
    SetSaturationProperties_p(p, &A[0], &A[1], cache);
    for (int side = 0; side < 2; ++side) {
      B[side].T = A[side].T;
      B[side].d = A[side].d;
      getOnePhaseState_dT(A[side].d, A[side].T, &B[side].p, &B[side].h, &B[side].s, &B[side].cp, &B[side].beta,
                          &B[side].kappa);
    }
    // The temperature the temperature table gives for this pressure, one
    // Newton step from the pressure table's temperature.
    for (int side = 0; side < 2; ++side) {
      SetSaturationProperties_T(A[side].T, &C[0], &C[1], cache);
      const double pT = side ? C[1].p : C[0].p;
      const double slope = side ? C[1].dpdT : C[0].dpdT;
      // If the temperature table gives 20 Pa too much at a slope of 2000 Pa/K, the compared
      // temperature lies 0.01 K lower. A zero slope keeps the temperature and avoids the division.
      B[side].T = slope != 0 ? A[side].T - (pT - p) / slope : A[side].T;
    }
    const bool tight[2] = {p < 0.98 * pcb, p < 0.99 * pcb};
    for (int side = 0; side < 2; ++side) check(tight[side], side, A[side].T, B[side].T, "Temperature", "", p, false);
    for (int side = 0; side < 2; ++side) check(tight[side], side, A[side].h, B[side].h, "Enthalpy", "", p, false);
    for (int side = 0; side < 2; ++side) check(tight[side], side, A[side].s, B[side].s, "Entropy", "", p, false);
    // Pointers to members let one loop test both quantities, for the splined and the directly
    // computed state, so the log tells which source left the range.
    const struct {
      const char* quantity;
      double StatePointData::*field;
    } ranges[2] = {{"IsobaricSpecificHeatCapacity", &StatePointData::cp}, {"Compressibility", &StatePointData::kappa}};
    for (const auto& range : ranges)
      for (int side = 0; side < 2; ++side)
        for (int source = 0; source < 2; ++source) {
          const double v = (source == 0 ? A[side] : B[side]).*range.field;
          const char* from = source == 0 ? "The sat table" : "The one phase";
          if (v < 0)
            KORVELLA_LOG(context, kFrom, id, "%s %s %s violated the preset minimum of %g at p=%g\n", from, sides[side],
                         range.quantity, 0.0, p);
          if (v > 1e300)
            KORVELLA_LOG(context, kFrom, id, "%s %s %s violated the preset maximum of %g at p=%g\n", from, sides[side],
                         range.quantity, 1e300, p);
        }
  }
}

}  // namespace Korvella::Helmholtz
