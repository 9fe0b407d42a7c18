// INTERPOLATION.CREATEBICUBICSPLINE(...) and INTERPOLATION.LOADBICUBICSPLINE(...):
// bicubic patches over pressure and an enthalpy index on two grids, one from
// the bubble line down to the lowest enthalpy and one from the dew line up to
// the highest, so that grid lines follow the saturation lines. The tables are
// sampled from a source medium or loaded from a file inside the constructor
// and only read afterwards; objects are the spline evaluator's caches.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/interpolation/bicubic_table_data.h"
#include "vlefluid/interpolation/spline_evaluator.h"
#include "vlefluid/interpolation/spline_reference_derivatives.h"
#include "vlefluid/interpolation/spline_row.h"
#include "vlefluid/interpolation/spline_search.h"

namespace Korvella {

// The interval of x among increasing knots that the spline routines' bisection
// finds (the last knot at or below x, at most the second-last; the first
// below the first knot), from uniform bins over the knots and a short walk.
class KnotIntervals {
 public:
  // Empty (find gives -1) unless the knots increase strictly. The knots are
  // read where they stand: build again after they move.
  void build(const double* knots, int n);
  int find(double x) const {
    if (first_.empty() || !(x == x)) return -1;
    const double bin = (x - x0_) * perBin_;
    int k = !(bin > 0.0)                                  ? 0
            : bin >= static_cast<double>(first_.size()) ? n_ - 2
                                                          : first_[static_cast<size_t>(bin)];
    while (k > 0 && x < knots_[k]) --k;
    while (k < n_ - 2 && !(x < knots_[k + 1])) ++k;
    return k;
  }

 private:
  const double* knots_ = nullptr;
  int n_ = 0;
  double x0_ = 0, perBin_ = 0;
  std::vector<int> first_;
};

// Storage whose first element starts a cache line: a cell block (1,152
// bytes, 18 lines) then starts one too, and the T, v and s patches a state
// reads take 6 lines instead of 7; a cell's four temperature edges never
// straddle two.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};
  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlignment); }
  template <class U>
  bool operator==(const CacheLineAllocator<U>&) const { return true; }
};

class BicubicSplineInterpolationModel : public VLEFluidModel, public BicubicTableData {
 public:
  BicubicSplineInterpolationModel(Korvella_CMediumMixtureInformation* information,
                                  CallbackFunctions* context);
  ~BicubicSplineInterpolationModel() override;
  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);

  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;
  double h_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double h_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  // Both at once, or the one whose place is given (the same values, without
  // the slopes along the lines).
  void h_bubble_dew_pxi(double p, VLEFluidMixtureCache* cache, double* hBubble, double* hDew);
  // The side's (0 bubble, 1 dew) so.
  double hSaturated(int side, double p, VLEFluidMixtureCache* cache) {
    double h;
    const int k = lineInterval(p, cache);
    if (k >= 0) return lineEnthalpy(side, k, p);
    h_bubble_dew_pxi(p, cache, side ? nullptr : &h, side ? &h : nullptr);
    return h;
  }
  // Where a saturation line at p is its spline's sum in the knots' interval
  // (below the critical pressure, above the lowest row, whose search bends
  // p, short of the knots where a power law ends the lines at the critical
  // point): that interval, also left as the cache's hint, as the general
  // search leaves it; else -1.
  int lineInterval(double p, VLEFluidMixtureCache* cache) const;
  // That sum for the side's line (0 bubble, 1 dew), as the lines' evaluation
  // forms it.
  double lineEnthalpy(int side, int k, double p) const {
    const double* P = knotspSat.data();
    // Picked by index: a side that changes from state to state is no branch.
    const double* const lines[2][2] = {{bubbleEnthalpy.data(), bubbleEnthalpy2.data()},
                                       {dewEnthalpy.data(), dewEnthalpy2.data()}};
    const double* H = lines[side][0];
    const double* H2 = lines[side][1];
    const double w = P[k + 1] - P[k];
    const double a = (P[k + 1] - p) / w, b = (p - P[k]) / w;
    return a * H[k] + b * H[k + 1] + ((a * a * a - a) * H2[k] + (b * b * b - b) * H2[k + 1]) * w * w / 6.0;
  }
  double d_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double d_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double s_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double s_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double T_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double T_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double cp_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double cp_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double beta_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double beta_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double kappa_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double kappa_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double w_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  double w_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  double eta_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  double eta_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  double lambda_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  double lambda_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  void p_T_bubble(double T, VLEFluidMixtureCache* cache);

  // A one-phase state clear of the saturation lines (or above the critical
  // pressure) is computed without the saturation step.
  void setState_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void setState_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  // A state from (p,s) or (p,d) that such a state left in the object is
  // answered from it, as the general steps answer it after theirs.
  void setState_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) override;
  void setState_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) override;

  void compute1PProperties_phxi(double p, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_pTxi(double p, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_psxi(double p, double s, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_pdxi(double p, double d, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_dTxi(double d, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  bool twoSaturationLines() const override;
  void compute2PProperties_pTxi(double p, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;

  // The side's tables at (p, h) into state (d, s, T, cp, beta, kappa, w, eta,
  // lambda); side 0 liquid, 1 vapour; hSat the saturated enthalpy of the side
  // at p, where the side's grid starts. Every value -1 without tables; -1e20
  // in a missing cell.
  void Values(double p, double h, KorvellaFullState* state, int* row, int* column, double hSat,
              int side) const;
  // What nearCriticalValues moves: all nine quantities; T, v and s exactly
  // as with all nine (for a state that needs no more); T, v and s from the
  // rows' first six quantities alone (for a search, which reads fewer cells);
  // T alone from those (for a search for T).
  enum class NearCritical { All, Record, Search, Temperature };
  // In a cell around the critical pressure (row i): the side's stored
  // quantities y at (p, h), from the grid's patch, moved towards their
  // interpolation at constant h between the two rows where both rows hold h.
  void nearCriticalValues(int side, int i, double p, double h, double* y,
                          NearCritical what = NearCritical::All) const;
  // The h at which the state at p in such a cell has the value target of T
  // (kind 0), s (1) or v (2), from the grid's own root h.
  double nearCriticalEnthalpy(int kind, int side, int row, double p, double target, double hSat,
                              double h) const;
  // The same where p lies in row as the rows see it (pl) and the grid starts
  // offset (startOffset) above hSat there: a caller that has both.
  double nearCriticalEnthalpyOnRow(int kind, int side, int row, double pl, double target,
                                   double hSat, double h, double offset) const;
  // The search for T's value of T at h (p as the rows see it, the grid's
  // start offset at p as nearCriticalEnthalpy finds it) and its slope over h
  // at p: nearCriticalValues' T to rounding. Along one search p and the row
  // stay put, so the patch's cell is a cubic in its own coordinate along h,
  // formed once from the cell's coefficients and the powers of t and read
  // again until a step leaves the cell; the rows' values are the cubics of
  // their cells' edges, kept with the table. NaN, slope untouched, where the
  // patch lacks a quantity the search reads. Needs the row edges (the edges
  // exact).
  class TemperatureLine {
   public:
    TemperatureLine(const BicubicSplineInterpolationModel& m, int side, int row, double p,
                    double offset, double hSat);
    double at(double h, double* slope);
    // The h in [hLow, hHigh] where T is target, from h on.
    double root(double target, double h, double hLow, double hHigh);
    // indexFrom of h where the grid starts offset above hSat, with the
    // terms that do not depend on h taken once.
    struct Index {
      double start, scale, a, b, bb, hSat;
      void set(const BicubicSplineInterpolationModel& m, int side, double offset, double hSat);
      // And dx/dh in slope.
      double at(double h, double* slope) const;
    };

   private:
    const BicubicSplineInterpolationModel& m_;
    int side_, n_;
    size_t first_;
    const double* knotsH_;
    const double* perWidthH_;
    const double* edges_;
    // At p, and at the lower and the upper row (kept with the table).
    Index index_;
    const Index* rowIndex_;
    double tp_[4];
    double h00_, h10_, h01_, h11_;
    // The patch's T along h in cell patchJ_ (-1 before the first).
    int patchJ_ = -1;
    double patch_[4];
    // Where the last at() found T on the rows alone, the slope over h of
    // its slope from the rows' T (else 0): a start for the search's steps.
    double curvature_ = 0.0;
  };
  // nearCriticalValues' record (T, v and s) from the rows' edges alone, as
  // the rows give it at constant h (along) with the weight it takes against
  // the patch's; false where the rows do not serve and the patch's values
  // stand. Needs the row edges.
  bool nearCriticalRows(int side, int row, double p, double h, double* along,
                        double* weight) const;
  // A patch's value moved by weight w towards the rows' along: along itself
  // at full weight, where the patch's value need not be summed at all.
  static double blended(double value, double along, double w) {
    return w >= 1.0 ? along : value + w * (along - value);
  }

  // Per side and pressure row, the whole row as the search for a temperature
  // takes it (index 0 to n - 1), with bounds of the temperatures its two ends
  // take anywhere in the row's pressure cell; the liquid side's negated, as
  // its temperature falls along the row and the search reads it negated.
  // Empty: found per call, without bounds.
  std::vector<spline::RowStretch> temperatureStretch[2];
  // The guides the stretches point at, per side and row.
  std::vector<spline::RowGuide> temperatureGuides[2];
  // Per side and guided row, where the row takes kStartBuckets + 1 evenly
  // spaced targets between the stretch's bounds, at both ends of the row's
  // pressure cell (pairs: t = 0, t = 1), and the first target and the
  // buckets per unit (startScale, two per row; 0 buckets: none). A guide
  // names a target's cell at the row's middle pressure, and the search then
  // sums the edges it walks along; the points blended at the state's
  // pressure name the bracketing cell or its neighbour without them. Few
  // buckets keep the table in cache: its read comes before the cell's, and
  // a finer table, a miss, cost more time than its edge sums saved.
  static constexpr int kStartBuckets = 32;
  std::vector<float> temperatureStarts[2];
  std::vector<double> temperatureStartScale[2];
  void buildTemperatureStarts(int side, int rows, int columns);
  // The cell where a row mostly takes a target read rising between its
  // bounds, at p inside the row's cell: the four tabulated points around it
  // blended; -1 without a table.
  int temperatureStart(int side, int row, double p, double rising) const {
    if (temperatureStartScale[side].empty()) return -1;
    const spline::RowStretch& stretch = temperatureStretch[side][row];
    const double* scale = temperatureStartScale[side].data() + 2 * static_cast<size_t>(row);
    if (!(scale[1] > 0.0 && rising > stretch.loMax && rising < stretch.hiMin)) return -1;
    // Above the first target: s > 0, truncation floors it.
    const double s = (rising - scale[0]) * scale[1];
    const int k = s >= kStartBuckets - 1 ? kStartBuckets - 1 : static_cast<int>(s);
    const float* at =
        temperatureStarts[side].data() + 2 * ((kStartBuckets + 1) * static_cast<size_t>(row) + k);
    // The guided rows have cell blocks, and with them the reciprocal widths:
    // no division before the cell is fetched.
    const double t = (p - knotsP[row]) * perWidthP[row];
    const double w = s - k;
    const double lo = at[0] + t * (at[1] - at[0]), hi = at[2] + t * (at[3] - at[2]);
    const double x = lo + w * (hi - lo);
    const int last = (side ? nStephVapour : nStephLiquid) - 2;
    return !(x > 0.0) ? 0 : (x >= last ? last : static_cast<int>(x));
  }

  void setupPressureCurve();
  double getPressurefromIndex(int i, double* out) const;
  bool tabulateData(const std::string& sourceMediumName, CallbackFunctions* context);
  void tabulateSpline();
  bool loadData(const std::string& fileName, CallbackFunctions* context);
  bool saveData(const std::string& fileName, CallbackFunctions* context);

  // The nine transformed quantities of the source at (p, h).
  SplineDataSet getMediumState(double p, double h, const double* xi, void* source);
  SplineDataSet getMediumStateDifferenceQuotient(double p, double h, const double* xi, void* source,
                                                 double dp, double dh, double divisor);

  CSplineInterpolationModel evaluator{};
  ReferenceDerivative referenceDerivativeVapour, referenceDerivativeLiquid;
  // Node tables of a tabulation [quantity][row][column]; absent after a load.
  double*** nodesVapour = nullptr;
  double*** nodesLiquid = nullptr;
  double xi[20] = {};
  int ignoreNumericDerivatives = 0, ignoreAnalyticDerivatives = 0;
  int noTransport = 0, noSurfaceTension = 0;
  // Source states the source could not compute, and the first of them.
  int failedNodes = 0;
  double firstFailedP = 0, firstFailedH = 0;

 private:
  class CellOf;
  bool checkSettings(bool complete, CallbackFunctions* context);
  void finishTables();
  double saturatedValue(bool bubble, int q, double p, VLEFluidMixtureCache* cache);
  void saturatedStates(double pb, double hb, double pd, double hd, VLEFluidMixtureCache* cache);
  void invert(int kind, double p, double x, VLEFluidMixtureCache* cache);
  // Where (p, h) lies on the side's grid: its pressure row (found from the
  // hint), p as the rows see it, h, the index coordinate x and the cell's
  // column.
  struct GridPoint {
    int row, column;
    double p, h, x;
  };
  GridPoint gridPoint(int side, double p, double h, double hSat, int rowHint) const;
  // The point at index coordinate x of h in row (p as the row sees it).
  // (Both inline: the clear states' steps in another file take them once
  // per state.)
  GridPoint pointOnRow(int side, int row, double p, double h, double x) const {
    const int n = side ? nStephVapour : nStephLiquid;
    GridPoint g;
    g.p = p;
    g.row = row;
    g.h = h;
    g.x = x;
    g.column = 0;
    // Truncation floors the positive coordinate without a call to floor.
    if (g.x > 0) g.column = g.x >= n - 2 ? n - 2 : static_cast<int>(g.x);
    return g;
  }
  // Whether the side's tables have the cell of the point (its temperature
  // patch).
  bool hasPatch(int side, const GridPoint& g) const {
    if (!cellBlock[side].empty()) {
      const int n = side ? nStephVapour : nStephLiquid;
      return cellMask[side][static_cast<size_t>(g.row) * (n - 1) + g.column] & 1u;
    }
    return (side ? vapour : liquid)[0][g.row][g.column] != nullptr;
  }
  // What a state needs of the tables: everything; its record (d, s, T) for a
  // call that reads no more (see recordOnly); the record and, for the
  // transport step, eta and lambda. The values given are the same in each.
  enum class Need { All, Record, RecordAndTransport };
  Need need(const VLEFluidMixtureCache* cache) const {
    return !cache->recordOnly                ? Need::All
           : cache->computeTransportProperties ? Need::RecordAndTransport
                                               : Need::Record;
  }
  // Values' state at a point whose cell has its patches (what is not needed
  // left as it stands).
  // knownT: the state's T where the caller has it (a (p,T) state), whose
  // patch a call that reads no quantity derived from it then skips.
  void valuesAt(int side, const GridPoint& g, KorvellaFullState* st, Need need = Need::All,
                const double* knownT = nullptr) const;
  // valuesAt's body, for the callers in its own file that want their own
  // copy: a saturated state's tests then predict saturated states.
  [[gnu::always_inline]] inline void valuesAtInline(int side, const GridPoint& g,
                                                    KorvellaFullState* st, Need need,
                                                    const double* knownT = nullptr) const;
  // The record (d, s, T) of a point off the first grid line and away from the
  // critical pressure, summed directly from its cell (see bicubic_record.h),
  // as valuesAt gives it; false, nothing set, at any other point.
  [[gnu::always_inline]] inline bool plainRecord(int side, const GridPoint& g,
                                                 KorvellaFullState* st,
                                                 const double* knownT) const;
  // The records (d, s, T) of the saturated liquid at hb and vapour at hd, at
  // p inside clear row row (which sees p unbent), as valuesAt gives them;
  // false where a side's cell has no patch.
  bool saturatedRecords(int row, double p, double hb, double hd, KorvellaFullState* l,
                        KorvellaFullState* v) const;
  // The one-phase state at (p, h) on the given side, p and h of the cache's
  // main state kept as they stand; at, when given, the point of (p, h) with
  // its patch found.
  void onePhase(double p, double h, int side, double hSat, VLEFluidMixtureCache* cache,
                const GridPoint* at = nullptr, Need need = Need::All,
                const double* knownT = nullptr);

  // Per pressure row below the critical pressure: the lowest bubble and the
  // highest dew enthalpy, the lowest and the highest saturation temperature
  // the table gives within the row, each widened by a margin; a state beyond
  // them is one-phase whatever the lines do in between. Empty: every state
  // takes the full steps.
  std::vector<double> clearOfDome;
  // Per side, the nine quantities' coefficients of each cell side by side
  // (kBicubicQuantities * 16 doubles per cell, cells row by row) and a mask
  // of the quantities that have a patch there, so that a state reads one
  // stretch of memory. Empty: the evaluation reads the tables themselves.
  std::vector<double, CacheLineAllocator<double>> cellBlock[2];
  std::vector<unsigned short> cellMask[2];
  // Per side and pressure row, the first cell's coefficients c[k][0] of the
  // nine quantities (4 each): its lower edge, where the saturated states lie,
  // so that a saturated state reads 36 numbers instead of the cell's 144.
  // edgeUsable[side][row] is 0 where the cell lacks a patch or holds a
  // coefficient that is not finite (the full evaluation would carry it into
  // the value); those rows take the full evaluation.
  std::vector<double, CacheLineAllocator<double>> edgeBlock[2];
  std::vector<unsigned char> edgeUsable[2];
  // Per side, cell by cell, the lower edge c[k][0] of the temperature patch
  // (NaN for a missing cell): the search for a temperature along a row reads
  // these side by side (with the cell blocks).
  std::vector<double, CacheLineAllocator<double>> temperatureEdges[2];
  // Per side, whether every coefficient of the first six quantities in the
  // cells around the critical pressure is finite: at a cell's lower edge
  // (t = 0) the terms in t then add exact zeros, and four terms give the
  // patch's value.
  bool nearCriticalEdgesExact[2] = {false, false};
  // Per side and cell of those rows (cells row by row from the first), the
  // first six quantities (T, v, s, 1/cp, 1/(beta + 0.1), 1/kappa) at the
  // cell's lower and at its upper edge (t = 0 and 1), cubics along h, four
  // coefficients each, lower edge first: what a record and a search for T
  // read at the rows. Filled where the edges are exact.
  static constexpr int kEdgeQuantities = 6;
  std::vector<double> nearCriticalRowEdges[2];
  // With them, per near-critical cell its two rows' TemperatureLine::Index.
  std::vector<TemperatureLine::Index> nearCriticalRowIndex[2];
  // With the cell blocks (present where they are), the reciprocal widths of
  // the pressure cells and, per side, of the grid's columns, as a cell's
  // point forms them: a state reads them instead of dividing on its way from
  // the root to its values.
  std::vector<double> perWidthP, perWidthH[2];
  const double* rowEdge(int side, int row, int j, int upper) const {
    const int columns = (side ? nStephVapour : nStephLiquid) - 1;
    return nearCriticalRowEdges[side].data() +
           ((static_cast<size_t>(row - nearCriticalFirst) * columns + j) * 2 + upper) * 4 *
               kEdgeQuantities;
  }
  // The saturation knots over pressure and over temperature.
  KnotIntervals pressureKnots, temperatureKnots;
  // Points the saturation lines' knot search at its interval for p, so that
  // the search does not bisect.
  void saturationKnotHint(double p, VLEFluidMixtureCache* cache) const;
  void buildCellBlocks();
  void fillNearCriticalRowEdges(int side, int rows, int columns);
  void buildTemperatureStretches(int side, int rows, int columns);
  // Where the grids start above the critical pressure (liquid, vapour).
  double hAboveCritical[2] = {0, 0};
  void buildClearOfDome();
  // The pressure rows by the bits of the pressure, for a clear state's row.
  std::vector<unsigned short> pressureCellStore;
  spline::PressureBuckets pressureCells;
  // Whether a state at p may skip the saturation step; its row and, below
  // the critical pressure, the row's bounds (else NULL). Inline: each clear
  // state asks it first.
  [[gnu::always_inline]] inline bool clearRow(VLEFluidMixtureCache* cache, double p, int* row,
                                              const double** bounds) const;
  bool clearState_phxi(double p, double h, VLEFluidMixtureCache* cache);
  // A (p,h) state between the row's bounds of the lines, from the saturated
  // enthalpies at p: one-phase like any clear state, two-phase only for a
  // call that reads the state record alone (its saturated states' d, s and T
  // in locals, the saturated states left unset).
  bool besideDomeState_phxi(double p, double h, int row, Need what, VLEFluidMixtureCache* cache);
  // A one-phase (p,h) state on the given side without the saturation step.
  bool onePhaseClear_phxi(double p, double h, int row, int side, double hSat, double hLiquid,
                          double hVapour, Need what, VLEFluidMixtureCache* cache);
  bool clearState_pTxi(double p, double T, VLEFluidMixtureCache* cache);
};

}  // namespace Korvella
