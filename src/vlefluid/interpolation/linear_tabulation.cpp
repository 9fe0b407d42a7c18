// The linear table model's grid and the sampling of its source medium.
#include <cmath>
#include <vector>

#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "numerics/arrays.h"
#include "vlefluid/interpolation/linear_interpolation_model.h"
#include "vlefluid/interpolation/table_model_options.h"

namespace Korvella {

namespace {

// Samples a source medium on a grid of pressure rows and enthalpy columns and keeps the results in
// the model's tables. tabulateData opens the source, checks that the ranges enclose the critical
// point and the two-phase region, and lets adaptPressureCurveGrid fit the knots to the critical
// pressure. It then fills a right side, from saturated vapour up to h_max, and a left side, from
// saturated liquid down to h_min. The right pass also finds pcIndex and critical_pressure, which
// the left pass and the inverse tables read, so it has to run first.
constexpr const char* kTabulate = "LinearInterpolationModel::tabulateData";

// The source medium, opened through the exported functions with the
// constructor's context and closed again when the tabulation ends.
class Source {
 public:
  // The context is kept as well as passed on, because the destructor must hand the same one back
  // when it destroys the object.
  Source(const std::string& name, const double* xi, CallbackFunctions* context)
      : context_(context),
        object_(Korvella_VLEFluid_createExternalObject_callbackFunctions(name.c_str(), 1, xi, 1,
                                                                         context)) {
    VLEFluidMixtureCache_sampleUnstableStates(object_);
  }
  ~Source() {
    if (object_) Korvella_VLEFluid_destroyExternalObject_callbackFunctions(object_, context_);
  }
  // The object has a single owner; a copy would destroy it a second time.
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  void* get() const { return object_; }

  // Both ends of the two-phase region at one pressure. The fields ending in l feed column 0 of the
  // left tables, those ending in v column 0 of the right tables.
  struct Saturation {
    double dl, hl, pl, sl, Tl, dv, hv, pv, sv, Tv;
  };
  Saturation saturation(double p) const {
    Saturation s;
    Korvella_VLEFluid_saturationProperties_pxi(p, nullptr, object_, &s.dl, &s.hl, &s.pl, &s.sl,
                                               &s.Tl, &s.dv, &s.hv, &s.pv, &s.sv, &s.Tv);
    return s;
  }

 private:
  CallbackFunctions* context_;
  void* object_;
};

int ceilCount(double x) { return static_cast<int>(std::ceil(x)); }

// A node of one side's tables: block[k][i][j], columns nodes per row.
struct NodeAt {
  // One of the model's 3D tables, tableR or tableL; the pointer also serves to tell the two sides
  // apart when nodes are compared.
  double*** block;
  int i, j, columns;
};

// The quantities that lose their sign with a state's stability (1/cp,
// 1/beta and 1/kappa) of each listed node from the nearest nodes of its row
// that are neither listed nor missing: the straight line between two, the
// values of one beside it.
void repairUnstableNodes(const std::vector<NodeAt>& nodes) {
  // Tells whether column j of the node's row may serve as a support. Listed nodes are excluded
  // even after they have been repaired, so the result does not depend on the order of the list.
  auto usable = [&](const NodeAt& n, int j) {
    // Quantity 0 is the temperature, and -1 there marks a node that was not computed or lies
    // outside the range.
    if (n.block[0][n.i][j] == -1) return false;
    for (const NodeAt& m : nodes)
      if (m.block == n.block && m.i == n.i && m.j == j) return false;
    return true;
  };
  for (const NodeAt& n : nodes) {
    // The search runs outwards from the node on both sides; lo ends at -1 or hi at columns when
    // that side has no usable node.
    int lo = n.j - 1, hi = n.j + 1;
    while (lo >= 0 && !usable(n, lo)) --lo;
    while (hi < n.columns && !usable(n, hi)) ++hi;
    // These indices must match the order of values in tabulateData, where 3, 4 and 5 are 1/cp,
    // 1/beta and 1/kappa. Nodes of a row are evenly spaced in enthalpy, so weighting by column
    // index is linear in enthalpy. With columns 3 and 4 listed, lo is 2 and hi is 5, and column 3
    // gets X2 + (X5 - X2) * 1 / 3. Without any usable node in the row the values stay as they are.
    for (int k : {3, 4, 5}) {
      double** X = n.block[k];
      if (lo >= 0 && hi < n.columns)
        X[n.i][n.j] = X[n.i][lo] + (X[n.i][hi] - X[n.i][lo]) * (n.j - lo) / double(hi - lo);
      else if (lo >= 0 || hi < n.columns)
        X[n.i][n.j] = X[n.i][lo >= 0 ? lo : hi];
    }
  }
}

}  // namespace

// Stretches the logarithmic pressure grid so that one knot falls just above pc, which tabulateData
// then takes as the critical row. Returns false, with a message, when no such grid exists. A range
// that ends at or below pc keeps its step.
bool LinearInterpolationModel::adaptPressureCurveGrid(double pc, double increase,
                                                      CallbackFunctions* context) {
  // The knots must exist before pressureCell can look up the interval of pc.
  setupPressureCurve();
  // A grid without a row below the critical pressure has no saturation line:
  // its first row would stand in for the critical and the triple point.
  if (!(p_min < pc)) {
    KORVELLA_FATAL(context, kTabulate, -2,
                   "The lowest pressure %g Pa is not below the critical pressure %g Pa of the "
                   "source; start the table below it.\n",
                   p_min, pc);
    return false;
  }
  // The lower end stays fixed and the step changes, so that pc sits at position m - increase. With
  // m = 40 and increase = 1e-4 the step is (ln pc - lnpMin) / 39.9999, and knot 40 lies 1e-4 of a
  // step above pc.
  if (p_max > pc) {
    int hint = 1;
    const int m = pressureCell(pc, &hint).m;
    // The difference is the divisor of the new step and has to be positive; the negated test also
    // rejects NaN.
    if (!(m - increase > 0)) {
      KORVELLA_FATAL(context, kTabulate, -2,
                     "The critical pressure %g of the source lies in the first interval of the "
                     "pressure grid; no grid with a knot above it can be made.\n",
                     pc);
      return false;
    }
    lnpMax = std::log(pc);
    lnpStep = (std::log(pc) - lnpMin) / (m - increase);
    // The number of intervals is kept, so the upper limit moves with the step.
    p_max = std::exp(lnpMin + p_steps * lnpStep);
  }
  // The knots are set up again from the changed step and limit.
  setupPressureCurve();
  return true;
}

// Fills all tables of the model and returns true, or returns false after a check, the source or an
// allocation fails. Once tables have been allocated, each failing path calls releaseTables. Single
// nodes that the source cannot compute do not make it fail; they are counted and reported at the
// end.
bool LinearInterpolationModel::tabulateData(const std::string& sourceMediumName,
                                            CallbackFunctions* context) {
  Korvella_CMediumInformation* component = tableModelComponent(mediumInformation);
  // Entries the parameter does not supply stay zero. A list of 20 or more values is not copied at
  // all.
  double xi[20] = {};
  {
    const double* values = nullptr;
    size_t count = 0;
    component->getDoubleVectorParameter(component, "XI", &values, &count, 0, context);
    if (values && count < 20)
      for (size_t i = 0; i < count; ++i) xi[i] = values[i];
  }
  Source source(sourceMediumName, xi, context);
  void* o = source.get();
  if (!o) return false;
  const int id = -2;
  double dcS, pcS;
  // The critical enthalpy, entropy and temperature go into members because they later decide how
  // the columns are shared between the two sides.
  Korvella_VLEFluid_criticalDataRecord_xi(nullptr, o, &dcS, &hcSource, &pcS, &scSource, &TcSource);
  const double pTriple = Korvella_VLEFluid_Cached_triplePressure_n(0, o);
  // The table does not start below the triple pressure, so the requested lower limit may be raised
  // here; the range test has to follow.
  if (p_min < pTriple) p_min = pTriple;
  if (!(p_min < p_max)) {
    KORVELLA_FATAL(context, kTabulate, id, "high pressure = %g < low pressure = %g\n", p_max, p_min);
    return false;
  }
  // A margin of three enthalpy steps at each end. For h_min = 100000, h_max = 600000 and h_steps =
  // 100 it is 15000, so the critical enthalpy must lie between 115000 and 585000.
  const double delta = 3 * (h_max - h_min) / h_steps;
  if (hcSource > h_max - delta || hcSource < h_min + delta) {
    KORVELLA_FATAL(context, kTabulate, id,
                   "Failed to calculate the data field because the upper limit and lower limit "
                   "for the specific enthalpy don't enclose the critical point");
    return false;
  }
  // The saturation enthalpies are checked at the lowest pressure only. A p_min at or above the
  // critical pressure skips this and is refused by adaptPressureCurveGrid.
  if (p_min < pcS) {
    const Source::Saturation s = source.saturation(p_min);
    if (s.hl < h_min + delta || s.hv > h_max - delta) {
      KORVELLA_FATAL(context, kTabulate, id,
                     "Failed to calculate the data field because the upper limit and lower limit "
                     "for the specific enthalpy don't enclose the two phase region at the lowest "
                     "pressure");
      return false;
    }
  }
  molar_mass = Korvella_VLEFluid_Cached_molarMass_xi(nullptr, o);
  M_i[0] = molar_mass;
  KORVELLA_LOG(context, kTabulate, id,
               "Caching fluid properties from p=%f to p=%f  and from h=%f  to h=%f \n", p_min,
               p_max, h_min, h_max);
  // p_steps intervals have p_steps + 1 knots, and each knot is a row.
  nRow = p_steps + 1;
  Korvella_CMediumInformation* c = component;
  const double increase =
      c->getDoubleParameterValue(c, "CRITICALPRESSUREINCREASE", 1e-4);
  if (!adaptPressureCurveGrid(pcS, increase, context)) return false;
  // The enthalpy steps are shared in proportion to the span on either side of the critical
  // enthalpy, each share rounded up, plus one node for the end. With a range of 100000 to 600000,
  // a critical enthalpy of 352000 and 100 steps, the right side gets 49.6, so 51 columns, and the
  // left 50.4, so 52.
  nRColumn = ceilCount((h_max - hcSource) / (h_max - h_min) * h_steps) + 1;
  nLColumn = ceilCount((hcSource - h_min) / (h_max - h_min) * h_steps) + 1;
  tableR = NR_NewMatrix3D(9, nRow, nRColumn);
  tableL = NR_NewMatrix3D(9, nRow, nLColumn);
  if (!tableR || !tableL) {
    releaseTables();
    KORVELLA_ERROR(context, kTabulate, id, "No memory for the tables.\n");
    return false;
  }
  updateMatrixLinks();
  sigmaR.assign(nRow, 0.0);
  hStartR.assign(nRow, 0.0);
  dhR.assign(nRow, 0.0);
  // Zero also means that the critical row has not been found yet; the right pass tests for it.
  critical_pressure = 0;
  failedNodes = 0;

  // A node the source could not compute (-1 where a value was due) stays in
  // the table as it came; the nodes are counted and reported together. A
  // node whose state the source gave unstable (cp or kappa not positive: a
  // hair from the equation's critical point its derivatives come out of the
  // wrong sign, R134a 28 Pa above it beta -35 and -2,813) keeps its T, v and
  // s; its derivatives are its row's, below.
  std::vector<NodeAt> unstable;
  // Computes one node and writes its nine quantities. The separate enthalpies let a saturated node
  // take T, d and s from the saturation record while its derivative properties are evaluated 1
  // J/kg outside the two-phase region.
  auto node = [&](double p, double h, double hAdditional, double hTransport, bool saturated,
                  const Source::Saturation& sat, bool right, double*** block, int i, int j,
                  double* sigma) {
    double d, s, T;
    if (saturated) {
      d = right ? sat.dv : sat.dl;
      s = right ? sat.sv : sat.sl;
      T = right ? sat.Tv : sat.Tl;
    } else {
      Korvella_VLEFluid_properties_phxi(p, h, nullptr, o, &d, &s, &T);
    }
    double q, cp, cv, beta, kappa, drhodp, drhodh, w, gamma;
    Korvella_VLEFluid_additionalProperties_phxi(p, hAdditional, nullptr, o, &q, &cp, &cv, &beta,
                                                &kappa, &drhodp, &drhodh, nullptr, &w, &gamma);
    double Pr, lambda, eta, sigmaValue;
    Korvella_VLEFluid_transportProperties_phxi(p, hTransport, nullptr, o, &Pr, &lambda, &eta,
                                               &sigmaValue);
    if (T == -1 || d == -1 || cp == -1) {
      // Only the first failure keeps its coordinates, for the closing warning.
      if (failedNodes++ == 0) {
        firstFailedP = p;
        firstFailedH = h;
      }
    }
    // A property the source does not have is -1 in the table, not a value.
    auto available = [](double v) { return v > 1e-20 ? v : -1.0; };
    // The order is fixed: repairUnstableNodes relies on it. A -1 from the source survives the
    // inversions, since 1 / -1 is again -1.
    const double values[9] = {T,         1 / d, s, 1 / cp, 1 / beta, 1 / kappa, w, available(eta),
                              available(lambda)};
    for (int k = 0; k < 9; ++k) block[k][i][j] = values[k];
    if (sigma) *sigma = sigmaValue;
    // Listing needs a valid T and d; the column count goes along because the two sides differ in
    // width.
    if (T != -1 && d != -1 && !(cp > 0 && kappa > 0))
      unstable.push_back({block, i, j, block == tableR ? nRColumn : nLColumn});
  };

  KORVELLA_LOG(context, kTabulate, id, "Caching right side\n");
  for (int i = 0; i < nRow; ++i) {
    const double p = pressureKnots[i];
    const Source::Saturation sat = source.saturation(p);
    hStartR[i] = sat.hv;
    // Every row spreads the same number of nodes evenly between its own saturation enthalpy and
    // h_max, so the step differs from row to row.
    dhR[i] = (h_max - sat.hv) / (nRColumn - 1);
    // While the rows are below pcS, pcIndex runs one ahead, so that i < pcIndex marks the current
    // row as saturated. If pcS lies between knots 39 and 40, row 39 sets it to 40 and row 40
    // confirms 40, which makes row 40 the first without a saturated node.
    if (critical_pressure == 0) {
      if (p >= pcS) {
        pcIndex = i;
        critical_pressure = p;
      } else {
        pcIndex = i + 1;
      }
    }
    KORVELLA_DEBUG(context, kTabulate, id, "p=%f\n", p);
    // Set once a node lies past h_max. That node itself is still computed; the ones after it are
    // filled with -1.
    bool out = false;
    for (int j = 0; j < nRColumn; ++j) {
      const double h = j * dhR[i] + hStartR[i];
      if (j == 0 && i < pcIndex) {
        node(p, h, sat.hv + 1, sat.hv, true, sat, true, tableR, i, j, &sigmaR[i]);
      } else if (out) {
        for (int k = 0; k < 9; ++k) tableR[k][i][j] = -1;
      } else {
        // Surface tension belongs to the row, not to the node, so it is stored from column 0 only.
        node(p, h, h, h, false, sat, true, tableR, i, j, j == 0 ? &sigmaR[i] : nullptr);
      }
      if (h > h_max) out = true;
    }
  }
  // No knot reached the critical pressure, so the last row stands in and pcIndex stays a valid row
  // index.
  if (pcIndex > p_steps) {
    pcIndex = p_steps;
    critical_pressure = p_max;
  }
  sigmaL.assign(nRow, 0.0);
  hStartL.assign(nRow, 0.0);
  dhL.assign(nRow, 0.0);
  KORVELLA_LOG(context, kTabulate, id, "Caching left side\n");
  for (int i = 0; i < nRow; ++i) {
    const double p = pressureKnots[i];
    const Source::Saturation sat = source.saturation(p);
    hStartL[i] = sat.hl;
    // The step is negative here, as the left side runs from the liquid line down to h_min; hence
    // the reversed range test below.
    dhL[i] = (h_min - sat.hl) / (nLColumn - 1);
    KORVELLA_DEBUG(context, kTabulate, id, "p=%f\n", p);
    bool out = false;
    for (int j = 0; j < nLColumn; ++j) {
      const double h = j * dhL[i] + hStartL[i];
      if (j == 0 && i < pcIndex) {
        node(p, h, sat.hl - 1, sat.hl, true, sat, false, tableL, i, j, &sigmaL[i]);
      } else if (out) {
        for (int k = 0; k < 9; ++k) tableL[k][i][j] = -1;
      } else {
        node(p, h, h, h, false, sat, false, tableL, i, j, j == 0 ? &sigmaL[i] : nullptr);
      }
      if (h < h_min) out = true;
    }
  }
  // Both sides must be complete first, because the repair reads neighbours on either side of a
  // node.
  repairUnstableNodes(unstable);
  // Entropy and temperature at the ends of the critical row give the spans by which the inverse
  // columns are divided.
  sPcHmax = Korvella_VLEFluid_Cached_specificEntropy_phxi(critical_pressure, h_max, nullptr, o);
  TPcHmax = Korvella_VLEFluid_Cached_temperature_phxi(critical_pressure, h_max, nullptr, o);
  sPcHmin = Korvella_VLEFluid_Cached_specificEntropy_phxi(critical_pressure, h_min, nullptr, o);
  TPcHmin = Korvella_VLEFluid_Cached_temperature_phxi(critical_pressure, h_min, nullptr, o);

  // Inverse rows: enthalpies at even steps of entropy or temperature along
  // each side of every knot, from the saturation line (or the critical
  // value) to the end of the enthalpy range.
  auto inverseSide = [&](bool entropy, bool right, int columns, double** table,
                         std::vector<double>& start, std::vector<double>& step) {
    KORVELLA_LOG(context, kTabulate, id, "Caching %s side\n", right ? "right" : "left");
    for (int i = 0; i < nRow; ++i) {
      const double p = pressureKnots[i];
      const Source::Saturation sat = source.saturation(p);
      const double hSat = right ? sat.hv : sat.hl;
      const double hEnd = right ? h_max : h_min;
      double first = entropy ? (right ? sat.sv : sat.sl) : (right ? sat.Tv : sat.Tl);
      // Below the critical row the start value comes from the same functions as the end value,
      // evaluated at hSat, so that both ends of the row agree in source.
      if (i < pcIndex)
        first = entropy ? Korvella_VLEFluid_Cached_specificEntropy_phxi(p, hSat, nullptr, o)
                        : Korvella_VLEFluid_Cached_temperature_phxi(p, hSat, nullptr, o);
      const double last = entropy ? Korvella_VLEFluid_Cached_specificEntropy_phxi(p, hEnd, nullptr, o)
                                  : Korvella_VLEFluid_Cached_temperature_phxi(p, hEnd, nullptr, o);
      start[i] = first;
      step[i] = (last - first) / (columns - 1);
      KORVELLA_DEBUG(context, kTabulate, id, "p=%f\n", p);
      for (int j = 0; j < columns; ++j) {
        // The saturation enthalpy is known, so column 0 takes it directly instead of inverting on
        // the phase boundary.
        if (j == 0 && i < pcIndex) {
          table[i][j] = hSat;
          continue;
        }
        const double x = first + j * step[i];
        table[i][j] = entropy ? Korvella_VLEFluid_Cached_specificEnthalpy_psxi(p, x, nullptr, o)
                              : Korvella_VLEFluid_Cached_specificEnthalpy_pTxi(p, x, nullptr, o);
      }
    }
  };
  KORVELLA_LOG(context, kTabulate, id, "Caching inverse Matrix for entropy\n");
  nsColumn = h_steps;
  // Numerator and denominator are both negative when entropy rises with enthalpy, so the ratio is
  // the share of the span above the critical entropy. With 1000 at h_min, 2000 at h_max, 1250
  // critical and 100 steps, the right side gets 76 columns and the left 26.
  nRsColumn = ceilCount((scSource - sPcHmax) / (sPcHmin - sPcHmax) * nsColumn) + 1;
  nLsColumn = ceilCount((scSource - sPcHmin) / (sPcHmax - sPcHmin) * nsColumn) + 1;
  nTColumn = 2 * h_steps;
  nRTColumn = ceilCount((TcSource - TPcHmax) / (TPcHmin - TPcHmax) * nTColumn) + 1;
  nLTColumn = ceilCount((TcSource - TPcHmin) / (TPcHmax - TPcHmin) * nTColumn) + 1;
  // A row needs two nodes to interpolate; fewer (a critical value outside the
  // critical row's range) would leave rows that cannot be read.
  if (!(nRsColumn >= 2 && nLsColumn >= 2 && nRTColumn >= 2 && nLTColumn >= 2)) {
    KORVELLA_ERROR(context, kTabulate, id,
                   "The inverse tables would have rows of fewer than two nodes (entropy %d and %d, "
                   "temperature %d and %d); no table is made.\n",
                   nRsColumn, nLsColumn, nRTColumn, nLTColumn);
    releaseTables();
    return false;
  }
  dsR.assign(nRow, 0.0);
  sStartR.assign(nRow, 0.0);
  hsR = NR_NewMatrix2D(nRow, nRsColumn);
  dsL.assign(nRow, 0.0);
  sStartL.assign(nRow, 0.0);
  hsL = NR_NewMatrix2D(nRow, nLsColumn);
  dTR.assign(nRow, 0.0);
  TStartR.assign(nRow, 0.0);
  hTR = NR_NewMatrix2D(nRow, nRTColumn);
  dTL.assign(nRow, 0.0);
  TStartL.assign(nRow, 0.0);
  hTL = NR_NewMatrix2D(nRow, nLTColumn);
  // releaseTables is called here for the forward tables too, so a failed tabulation does not leave
  // a half-filled model.
  if (!hsR || !hsL || !hTR || !hTL) {
    releaseTables();
    KORVELLA_ERROR(context, kTabulate, id, "No memory for the tables.\n");
    return false;
  }
  inverseSide(true, true, nRsColumn, hsR, sStartR, dsR);
  inverseSide(true, false, nLsColumn, hsL, sStartL, dsL);
  KORVELLA_LOG(context, kTabulate, id, "Caching inverse Matrix for temperature\n");
  if (TcSource > TPcHmax || TcSource < TPcHmin)
    KORVELLA_ERROR(context, kTabulate, id, "ERROR Tsplit not in valid region\n");
  inverseSide(false, true, nRTColumn, hTR, TStartR, dTR);
  inverseSide(false, false, nLTColumn, hTL, TStartL, dTL);
  deriveSaturationPaths();
  if (failedNodes > 0)
    KORVELLA_WARNING(context, kTabulate, id,
                     "The source could not compute %d table nodes, the first at p = %g Pa, h = %g "
                     "J/kg; they are kept as the source gave them.\n",
                     failedNodes, firstFailedP, firstFailedH);
  KORVELLA_LOG(context, kTabulate, id, "Finished caching\n");
  return true;
}

}  // namespace Korvella
