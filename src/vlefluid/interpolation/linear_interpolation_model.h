// INTERPOLATION.CREATELINEAR(...) and INTERPOLATION.LOADLINEAR(...): a medium
// served from tables over ln p and h, each pressure row split at the
// saturation line into a liquid (left) and a vapour (right) side, every
// property interpolated linearly on triangles between two rows. The tables are
// sampled from a source medium at construction or loaded from a file, and
// only read afterwards; the search hint of the pressure rows lives in each
// object, so two objects of one medium may run on two threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/interpolation/linear_table_data.h"

namespace Korvella {

// The object of a linear medium: the VLE cache and the interval of its last
// pressure search.
struct LinearInterpolationCache {
  VLEFluidMixtureCache base;
  int lastInterval;
  // The host asks for the saturation at T itself, not a state for its phase.
  bool saturationRequested;
};

class LinearInterpolationModel : public VLEFluidModel, public LinearTableData {
 public:
  LinearInterpolationModel(Korvella_CMediumMixtureInformation* information,
                           CallbackFunctions* context);
  ~LinearInterpolationModel() override;
  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);

  VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context) override;
  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;

  // A one-phase state clear of the saturation lines is computed without the
  // saturation step.
  void setState_phxi(double p, double h, const double* xi, VLEFluidMixtureCache* cache) override;
  void setState_pTxi(double p, double T, const double* xi, VLEFluidMixtureCache* cache) override;
  // A state from (p,s) or (p,d) that such a state left in the object is
  // answered from it, as the general steps answer it after theirs.
  void setState_psxi(double p, double s, const double* xi, VLEFluidMixtureCache* cache) override;
  void setState_pdxi(double p, double d, const double* xi, VLEFluidMixtureCache* cache) override;

  void compute1PProperties_phxi(double p, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_psxi(double p, double s, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_pTxi(double p, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_pdxi(double p, double d, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute1PProperties_dTxi(double d, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute2PProperties_phxi(double p, double h, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute2PProperties_psxi(double p, double s, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  void compute2PProperties_pTxi(double p, double T, const double* xi,
                                VLEFluidMixtureCache* cache) override;
  // Two-phase states of a temperature lie at its saturation pressure, which
  // below the table's lowest one holds no data.
#define KORVELLA_X(pair) \
  void compute2PProperties_##pair(double, double, const double*, VLEFluidMixtureCache*) override;
  KORVELLA_X(Thxi)
  KORVELLA_X(Tsxi)
  KORVELLA_X(dTxi)
#undef KORVELLA_X
  void setSaturationProperties_Txi(double T, const double* xi,
                                   VLEFluidMixtureCache* cache) override;
  // Below this temperature one of the lines lies below the grid (-1 without a table).
  double lowestSaturationTemperature() const;
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  bool twoSaturationLines() const override;
  void inversionTemperatureRange(const double* xi, VLEFluidMixtureCache* cache, double* low,
                                 double* high) override;
  double h_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double h_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double dc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double hc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double pc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double sc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double Tc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double cpc_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double betac_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double kappac_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double lambdac_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double etac_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  double sigmac_xi(const double* xi, VLEFluidMixtureCache* cache) override;

  // ---- grid (tabulation) --------------------------------------------------------
  // False (with a message) when the source's critical pressure lies in the
  // first interval of the requested grid, where no adapted grid exists.
  bool adaptPressureCurveGrid(double pc, double increase, CallbackFunctions* context);
  // Samples the named source medium; false with a message when no table came of it.
  bool tabulateData(const std::string& sourceMediumName, CallbackFunctions* context);

  // ---- evaluation -------------------------------------------------------------------
  // The interval m of the grid and the weight w in it of a pressure, held to
  // the grid outside the inner intervals.
  struct PressureCell {
    int m;
    double w;
  };
  // hint is the caller's remembered interval, tried first; the cell depends
  // on p alone.
  PressureCell pressureCell(double p, int* hint) const;
  double limitPressure(double p) const;
  // rowInverse, where not NULL, holds 1/rowStep of every row, and a
  // direction of 1 or -1 says every step has that sign; they only speed up
  // the search, the triangle and wh are the same without them.
  void GetIndexes(PressureCell cell, double h, const double* rowStep, int n,
                  const double* rowStart, int* j0, int* j1, double* wh, bool* kind,
                  const double* rowInverse = nullptr, int direction = 0) const;
  // false when there are no tables
  bool Values(PressureCell cell, double h, double* T, double* s, double* d, double* cp,
              double* cv, double* beta, double* kappa, double* w, double* eta,
              double* lambda) const;
  // The triangle of node blocks that holds h (p in cell) and the state's
  // weights in it.
  struct NodeTriangle {
    const double* n[3];
    double wp, wh;
    bool kind;
    // Value k of the three nodes, and the state's value of three node values.
    void nodes(int k, double v[3]) const;
    double combine(const double v[3]) const;
    double value(int k) const;
  };
  // With record, from the blocks of T, v and s alone.
  bool nodeTriangle(PressureCell cell, double h, NodeTriangle* t, bool record = false) const;
  // T, s and d of Values alone (and eta and lambda where not NULL), for a
  // call that reads only the state record.
  bool recordValues(PressureCell cell, double h, double* T, double* s, double* d, double* eta,
                    double* lambda) const;

  // ---- saturation line ----------------------------------------------------------------
  // Value of a node-0 plane of one side at p: 1/v, v or the floors of the table below.
  enum class LineTransform { value, reciprocal, cpReciprocal, floored };
  double lineValue(double* const* plane, const double* knotValues, double p, LineTransform t,
                   double atCritical, int* hint) const;
  double linear_T_bubble_pxi(double p, int* hint) const;
  double linear_T_dew_pxi(double p, int* hint) const;

  // ---- file ---------------------------------------------------------------------------
  bool loadData(const std::string& path, CallbackFunctions* context);
  bool saveData(const std::string& path, CallbackFunctions* context);
  bool saveData_v1(const std::string& path, CallbackFunctions* context);


 private:
  bool checkSettings(bool complete, CallbackFunctions* context);
  void saveTables(CallbackFunctions* context);
  void setNumberOfCutoffPoints(CallbackFunctions* context);
  void saturatedStatesNearCritical(PressureCell cell, double hb, double hd,
                                   VLEFluidMixtureCache* cache);
  void lineStates(double p, PressureCell cell, VLEFluidMixtureCache* cache, bool bubble, bool dew);
  // The saturated states at p below the critical pressure, in cell.
  void saturationBelowCritical(double p, PressureCell cell, VLEFluidMixtureCache* cache);
  // h, T, s and d of the saturated state of one side that
  // saturationBelowCritical gives, into the caller's variables; false when
  // that step would give none.
  bool saturatedRecord(double p, PressureCell cell, bool bubble, double* h, double* T, double* s,
                       double* d) const;
  // The one-phase state at (p,h), p in cell; with recordOnly its record
  // alone (and the transport values when the object computes them).
  void onePhase(double p, PressureCell cell, double h, VLEFluidMixtureCache* cache,
                bool recordOnly = false);
  void afterTwoPhase(VLEFluidMixtureCache* cache);
  // A two-phase state of T just computed whose pressure lies below the grid
  // fails with a message.
  void refuseTwoPhaseBelowGrid(const char* function, double T, VLEFluidMixtureCache* cache) const;
  void invert(bool entropy, double p, double x, VLEFluidMixtureCache* cache);
  // The enthalpy of the one-phase state of density d on the row of p, on the
  // side of the saturation line the density lies; false where the row does
  // not hold it.
  bool densityEnthalpy(double p, double d, PressureCell cell, VLEFluidMixtureCache* cache,
                       double* h);
  // The enthalpy at (p, T or s) from the inverse table of one side.
  double sideEnthalpy(bool entropy, bool right, PressureCell cell, double x) const;
  // That at (p,T), for the (p,T) calls.
  double temperatureSideEnthalpy(bool right, PressureCell cell, double T) const;
  // That of the side of the saturated values l and r that x lies on, held to
  // the side's saturated enthalpy (hLiquid or hVapour) below the critical
  // pressure, as the saturated states at p place it.
  double heldSideEnthalpy(bool entropy, PressureCell cell, double x, double l, double r,
                          double hLiquid, double hVapour) const;
  // At and above the critical pressure: that of the side of the rows'
  // starting values that x lies on.
  double criticalSideEnthalpy(bool entropy, PressureCell cell, double x) const;
  // A table of one pure medium: its two saturation lines hold the same
  // temperatures (a mixture with a glide has them apart).
  bool pureMedium() const;

  // The nine values of every node of a side and the node's cv, together, row
  // by row: a triangle's three nodes are read from a few cache lines.
  static constexpr int kNodeValues = 10;
  std::vector<double> nodesL, nodesR;
  // T, v and s of every node alone, for the calls that read only the state
  // record: a triangle's three nodes then share fewer cache lines still.
  static constexpr int kRecordValues = 3;
  std::vector<double> recordL, recordR;
  // The reciprocal steps of the rows of the h, T and s tables of each side.
  std::vector<double> inverseDhL, inverseDhR, inverseDTL, inverseDTR, inverseDsL, inverseDsR;
  // 1 or -1 where every step of the h, T or s table of a side (liquid first)
  // has that sign, else 0: the searches then skip the test of the rows'
  // direction.
  std::int8_t directionDh[2] = {}, directionDT[2] = {}, directionDs[2] = {};
  // False, with no blocks, when there is no memory for them.
  bool buildNodeBlocks();
  // The lowest temperature of the tables' nodes (0 without tables): the
  // liquid rows run below the saturation temperature at p_min, which stands
  // for the triple point.
  double lowestTemperature = 0.0;
  void findLowestTemperature();
  void fillNodeBlocks();
  void fillInverseSteps();
  // The pressure interval of the lowest pressure of each bucket of leading
  // bits of a pressure (its exponent and first mantissa bits, shifted down by
  // bucketShift, less firstBucket) on the grid; empty: the knots are searched.
  std::vector<int> knotBuckets;
  int bucketShift = 52;
  std::uint64_t firstBucket = 0;
  void fillKnotBuckets();
  // The reciprocal steps for GetIndexes, NULL where they were not built.
  const double* inverseRows(const std::vector<double>& inverse) const;
  static double nodeIsochoricHeatCapacity(double T, double v, double cpInverse, double betaInverse,
                                          double kappaInverse);

  // Per pressure interval below the critical pressure: the lowest bubble and
  // the highest dew enthalpy, the lowest and the highest saturation
  // temperature of the table's saturated states within it, with margins.
  // Empty: every state takes the full steps.
  std::vector<double> clearOfDome;
  void buildClearOfDome();
  // The bounds of the interval of p when a state there may skip the
  // saturation step (with the cell of p), else NULL.
  const double* clearBounds(VLEFluidMixtureCache* cache, double p, PressureCell* cell) const;
  bool clearState_phxi(double p, double h, VLEFluidMixtureCache* cache);
  // A state between the bounds of its interval for a call that reads only
  // the state record: its side of the dome from the saturated states at p,
  // which it leaves unset (the mixing takes their values), as a clear state does.
  bool nearDomeRecord_phxi(double p, double h, PressureCell cell, VLEFluidMixtureCache* cache);
  bool clearState_pTxi(double p, double T, VLEFluidMixtureCache* cache);
  // A state at or above the critical pressure, on the grid, from h, or from
  // T when byT, for an object the clear states serve: as the general steps
  // compute it, without their saturation step. False where it does not apply.
  [[gnu::noinline]] bool supercriticalState(double p, double y, bool byT,
                                            VLEFluidMixtureCache* cache);
};

}  // namespace Korvella
