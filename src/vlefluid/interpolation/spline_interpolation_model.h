// The spline-table VLE model: a pure medium served from bicubic patches over
// the pressure-enthalpy plane (INTERPOLATION.CREATESPLINE, which samples a
// source medium, and INTERPOLATION.LOADSPLINE, which reads a table file). The
// class owns the table, reads the options, runs the build steps in order and
// forwards the state computations to the spline evaluator embedded in it; it
// answers the critical data, saturation values at a pressure, transport
// additions and its information record itself.
#pragma once

#include <string>
#include <vector>

#include "numerics/brent.h"
#include "numerics/preconditioning.h"
#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/interpolation/spline_evaluator.h"
#include "vlefluid/interpolation/spline_fit.h"
#include "vlefluid/interpolation/spline_interpolation_cache.h"
#include "vlefluid/interpolation/spline_reference_derivatives.h"

namespace Korvella {

// How a table file is loaded with respect to REBUILD_ keys: the tables they
// name are left for a re-tabulation that follows, taken over from one that
// ran, or, when none will run, built from the file after all.
enum class SplineRebuild { retabulationFollows, afterRetabulation, noRetabulation };

class SplineInterpolationModel : public VLEFluidModel {
 public:
  static bool ThisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                         CallbackFunctions* context);
  SplineInterpolationModel(Korvella_CMediumMixtureInformation* information,
                           CallbackFunctions* context);
  ~SplineInterpolationModel() override;

  VLEFluidInfoStruct getVLEFluidInfoStruct(CallbackFunctions* context) override;
  // NULL while the model holds no table.
  VLEFluidMixtureCache* ConstructProperties(int instanceId, int nc, CallbackFunctions* context,
                                            bool copy) override;
  void prepareProperties(VLEFluidMixtureCache* cache) override;

  // Saturation values at p from the table; the critical values at p >= pc.
#define KORVELLA_SPLINE_SATURATION_GETTERS(X) \
  X(d) X(s) X(T) X(cp) X(beta) X(kappa)
#define KORVELLA_X(q)                                                                         \
  double q##_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;       \
  double q##_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  KORVELLA_SPLINE_SATURATION_GETTERS(KORVELLA_X)
#undef KORVELLA_X
  double h_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  double h_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache) override;
  // The same for quantities the model class has no getter slot for.
  double w_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  double w_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  double eta_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  double eta_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  double lambda_dew_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  double lambda_bubble_pxi(double p, const double* xi, VLEFluidMixtureCache* cache);
  // Surface tension at T (at most the cricondentherm temperature); -1 without
  // surface-tension data.
  double sigma_T(double T, VLEFluidMixtureCache* cache);

#define KORVELLA_SPLINE_CRITICAL_GETTERS(X) \
  X(dc) X(hc) X(pc) X(sc) X(Tc) X(cpc) X(betac) X(kappac) X(lambdac) X(etac)
#define KORVELLA_X(q) double q##_xi(const double* xi, VLEFluidMixtureCache* cache) override;
  KORVELLA_SPLINE_CRITICAL_GETTERS(KORVELLA_X)
#undef KORVELLA_X
  double sigmac_xi(const double* xi, VLEFluidMixtureCache* cache) override;

  // States from (p,h) and (p,T) compute the saturated states at p whole only
  // for a two-phase state; every other set step makes them whole first.
#define KORVELLA_X(pair)                                                                       \
  void setState_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override; \
  void setVLE_##pair(double a, double b, const double* xi, VLEFluidMixtureCache* cache) override;
  KORVELLA_VLE_PAIRS(KORVELLA_X)
  KORVELLA_X(pqxi)
  KORVELLA_X(Tqxi)
#undef KORVELLA_X
#define KORVELLA_X(in) \
  void setSaturationProperties_##in(double v, const double* xi, VLEFluidMixtureCache* cache) override;
  KORVELLA_X(Txi)
  KORVELLA_X(pxi)
  KORVELLA_X(dxi)
#undef KORVELLA_X
  void setSaturationProperties_pT(double p, double T, VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_pxi(double p, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
  void computeSaturationProperties_Txi(double T, const double* xi,
                                       VLEFluidMixtureCache* cache) override;
#define KORVELLA_X(pair)                                                                 \
  void compute1PProperties_##pair(double a, double b, const double* xi,                  \
                                  VLEFluidMixtureCache* cache) override;                 \
  void compute2PProperties_##pair(double a, double b, const double* xi,                  \
                                  VLEFluidMixtureCache* cache) override;
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
  void computeTransportProperties(VLEFluidMixtureCache* cache) override;
  // A table of a blend keeps the blend's two lines (its bubble and dew
  // pressures at one T differ) and mixes its two-phase (p, h) states from
  // the saturated states at p without a fix table.
  bool twoSaturationLines() const override;
  // A table of a real mixture holds its two-phase states in fix tables.
  bool twoPhaseFlash() const override;
  // Its states of T are searched within its grid's pressures: its lines at
  // T end with the grid, and beyond them no state is its own.
  void inversionPressureRange(VLEFluidMixtureCache* cache, double* low, double* high) override;
  void computeVLEProperties_dTxi(double d, double T, const double* xi,
                                 VLEFluidMixtureCache* cache) override;
#define KORVELLA_X(pair)                                                                      \
  void computeVLEAdditionalProperties_##pair(double a, double b, const double* xi,            \
                                             VLEFluidMixtureCache* cache) override;
  KORVELLA_VLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X

  // The tabulated quantity of one property at (p, h), in its stored form.
  double Value(double p, double h, int unused, PredefinedPropertyPreconditioning type);

  // Grids. Pressure knots are equally spaced in u = ln p / ln 1.5, enthalpy
  // knots in h. The adapting forms move the grids onto the source's critical
  // point: a knot `increase` steps (in u) above its pressure becomes pc, and
  // a knot lies on its enthalpy. adaptPressureCurveGrid answers pc, or -1
  // (with a message) when the critical pressure lies in the first cell.
  static double pressureCurve(double p);
  static double inversePressureCurve(double u);
  void setupPressureCurve();
  double adaptPressureCurveGrid(double pcSource, double increase);
  double getPressurefromIndex(int i, double* p);
  static double enthalpyCurve(double h);
  static double inverseEnthalpyCurve(double x);
  void setupEnthalpyCurve();
  void adaptEnthalpyCurveGrid(double hcSource);
  double getEnthalpyfromIndex(int j, double* h);

  // Saturation-line tables from a source object. The pressure table runs from
  // pLow to pc and drops knots near the critical point where the source's
  // results turn or its phase densities cross the critical density dcSource;
  // false (with a message) when its first knot fails or fewer than 5 remain.
  // The temperature table runs from TSatLow to the cricondentherm and moves
  // such knots once.
  bool tabulateSaturationPressureTable(void* source, const double* xi, double dcSource,
                                       double pcSource, double pLow);
  bool tabulateSaturationTemperatureTable(void* source, const double* xi, bool surfaceTension);
  // For a pure source whose table reaches its critical point: both tables end
  // on the table's own pc and Tc, with no surface tension there.
  void endSaturationLinesOnCriticalPoint();

  // Coefficient tables from the node tables: gap nodes filled, node
  // derivatives from split splines, patches. False (no table) when the grid or
  // its saturation lines cannot be used.
  bool tabulateSpline(CallbackFunctions* context);
  // Where the grid's rows and columns meet the saturation lines (the index
  // arrays beside config.iBubble and config.iDew), from the per-row and
  // per-column crossings of a tabulation; false when there are none.
  bool indexGrid();

  // Table files.
  bool loadData(const std::string& path, CallbackFunctions* context,
                SplineRebuild rebuild = SplineRebuild::noRetabulation);
  bool saveData(const std::string& path, CallbackFunctions* context);
  bool saveData_v7(const std::string& path, CallbackFunctions* context);
  bool saveData_v6(const std::string& path, CallbackFunctions* context);
  bool saveData_v4(const std::string& path, CallbackFunctions* context);

  // Builds the table by sampling the named source medium; false when no
  // table was built.
  virtual bool tabulateData(const std::string& sourceName, CallbackFunctions* context,
                            VLEFluidMixtureCache* cache);
  // The saturation-pressure solvers of the column phase of a tabulation and
  // their residuals: the source's (or, near the critical point, the table's
  // own spline) bubble or dew enthalpy at p minus the target in the solver
  // data. The solvers exist only while that phase runs.
  struct SaturationSolverData {
    double xi[21];
    double hTarget;
  };
  double residualBubbleSpecificEnthalpy(void* data, double p);
  double residualDewSpecificEnthalpy(void* data, double p);
  double residualSplineBubbleSpecificEnthalpy(void* data, double p);
  double residualSplineDewSpecificEnthalpy(void* data, double p);
  // The pressure in [pLow, pHigh] where the table's dew (bubble) enthalpy
  // spline equals h, into *p; the solver's result code (0 found). 3 without
  // the solvers.
  int pressure_hDew(double h, double pLow, double pHigh, double* p, CallbackFunctions* context);
  int pressure_hBubble(double h, double pLow, double pHigh, double* p, CallbackFunctions* context);
  CBrent<SplineInterpolationModel>* dewPressureSolver = nullptr;
  CBrent<SplineInterpolationModel>* splineDewPressureSolver = nullptr;
  CBrent<SplineInterpolationModel>* bubblePressureSolver = nullptr;
  CBrent<SplineInterpolationModel>* splineBubblePressureSolver = nullptr;

  // Refits the tables the OPTIMIZE_ keys name against the source medium.
  virtual void OptimizeSplines(CallbackFunctions* context);
  // Fits one table: its node table, three derivative tables the caller has
  // filled from the coefficients (the end conditions), the coefficient table
  // (its cells are refilled in place), the source's object function and the
  // table's transform.
  void OptimizeSplineSurface(double** nodes, double** nodesDp, double** nodesDh,
                             double** nodesDpDh, double**** coefficients,
                             double (*sourceProperty)(double, double, const double*, void*),
                             PredefinedPropertyPreconditioning type, CallbackFunctions* context);
  // The least-squares model: values of all n measurements for the parameters
  // a (into (*ymod)[1..n]) and their central-difference derivatives for the
  // parameters of kind <= threshold (into (*dyda)[j][1..n]).
  virtual void myResidualFunction(double* p, double* h, int n, double* a, int* ia, int* kind,
                                  double** ymod, double*** dyda, int ma, int threshold);
  // The fitted table's coefficients from fit.fitNodes and its derivative tables.
  void fitRebuildCoefficients();
  // The pieces of one table fit around its setup: options, work area and
  // unlimited transforms on this thread (fitBegin); the sigma adjustments,
  // measurement kinds, stages and the write-back of the accepted parameters
  // (fitRunPrepared); limits back on and the work area released (fitEnd).
  void fitBegin(double** nodes, double** nodesDp, double** nodesDh, double** nodesDpDh,
                double**** coefficients,
                double (*sourceProperty)(double, double, const double*, void*),
                PredefinedPropertyPreconditioning type);
  void fitRunPrepared(CallbackFunctions* context);
  void fitEnd();
  // The model value of measurement i (unscaled) for the current coefficients.
  double fitModelValue(int i);
  // |V - y| F + |y| of measurement k at the current table.
  double fitSigmaWithoutWeight(int k);
  // The setup of a table fit: grid repair, start values near the saturation
  // lines, the free parameters and the check points.
  void fitSetupParametersAndCheckPoints(CallbackFunctions* context);
  // Appends the measurement(s) of one check point, or drops it.
  void Optimization_addCheckPoint(double p, double h, double weight, int kind,
                                  CallbackFunctions* context);
  void fitAddSignChangeMeasurements(CallbackFunctions* context);
  // Makes cell table[i][j] a free parameter of the given kind; family picks the
  // position list (0 values, 1 p-, 2 h-, 3 mixed derivatives).
  void fitRegisterParameter(double** table, int i, int j, int kind, int family,
                            CallbackFunctions* context);
  void fitWriteDebugTables(CallbackFunctions* context);
  // modelValues: 1-based, scaled as the least squares see them.
  void fitWriteDebugResiduum(const double* modelValues, CallbackFunctions* context);
  SplineFitWorkArea fit;

 private:
  void fitReadOptions();
  void fitAllocate();
  void fitRelease();
  int fitRunStage(int stage, double* a, double* atry, double* beta, double* da, double** covar,
                  double** alpha);

 public:
  // Writes the table as C source into folder.
  virtual void export_code_C(const std::string& folder, const std::string& tableName, int kind);

  bool hasTable() const { return config._flagInitialized == 1 && config.nStepp > 0; }
  void completeSaturation(VLEFluidMixtureCache* cache);

  // The object of a spline model, or NULL when model is none.
  static SplineInterpolationCache* splineCache(VLEFluidMixtureCache* cache);

  // ---- fields --------------------------------------------------------------
  void* sourceMedium = nullptr;
  double xi[20] = {};
  double hcSource = KORVELLA_NOT_COMPUTED;
  double TSatLow = 0.0;
  double logpStep = 0.0, logpMin = 0.0, logpMax = 0.0;
  double reserved[2] = {0.0, 0.0};
  int lastTwoPhaseRow = -1;
  // Per pressure row: dew and bubble enthalpy; per enthalpy column: the
  // pressures where the column meets the bubble and the dew line (<= 0: none).
  std::vector<double> hDewRow, hBubbleRow, pBubbleColumn, pDewColumn;
  // Index arrays of the gap routines beside config.iBubble and config.iDew.
  int* ihighp = nullptr;
  int* iOuterlowp = nullptr;
  int* iOuterhighp = nullptr;
  int* ilowp = nullptr;
  int* iOuterBubble = nullptr;
  int* iOuterDew = nullptr;
  // Node values of the nine quantities in their stored form (nStepp x
  // nSteph); -1 for a node in the gap or one the source could not compute.
  double** TNodes = nullptr;
  double** vNodes = nullptr;
  double** sNodes = nullptr;
  double** cpinvNodes = nullptr;
  double** betainvoffsetNodes = nullptr;
  double** kappainvNodes = nullptr;
  double** wNodes = nullptr;
  double** etaNodes = nullptr;
  double** lambdainvNodes = nullptr;
  // Two-phase fix node tables of the older file layouts ((_pcIndex + 2) x nSteph2p).
  double** qq2pNodes = nullptr;
  double** qT2pNodes = nullptr;
  double** qv2pNodes = nullptr;
  double** qs2pNodes = nullptr;
  SaturationReferenceDeriative satReference[9];
  double pc = KORVELLA_NOT_COMPUTED, Tc = KORVELLA_NOT_COMPUTED;
  double pCricondentherm = KORVELLA_NOT_COMPUTED, TCricondentherm = KORVELLA_NOT_COMPUTED;
  double hc = KORVELLA_NOT_COMPUTED, sc = KORVELLA_NOT_COMPUTED, dc = KORVELLA_NOT_COMPUTED;
  double cpc = KORVELLA_NOT_COMPUTED, betac = KORVELLA_NOT_COMPUTED;
  double kappac = KORVELLA_NOT_COMPUTED, lambdac = KORVELLA_NOT_COMPUTED;
  double etac = KORVELLA_NOT_COMPUTED;
  int fileVersion = -1;
  std::string originalMediumName;
  std::string originalInterpolationParameters;
  std::string createDateTime;
  std::string createVersion;
  std::string createRevision;
  std::string loadFileName;
  std::string saveFileName;
  bool useOldOnePhaseGamma = false;
  SplineInterpolConfigStructure config{};
  CSplineInterpolationModel evaluator{};

 protected:
  // For derived test models that serve states of their own: the model is
  // built without reading options or a table, and makeCache gives them
  // objects although the model holds no table. Every operation of such a
  // model that needs the table keeps the base behaviour.
  struct NoTable {};
  SplineInterpolationModel(Korvella_CMediumMixtureInformation* information,
                           CallbackFunctions* context, NoTable);
  VLEFluidMixtureCache* makeCache(int instanceId, int nc, CallbackFunctions* context, bool copy);

  // The model's own object; messages of the build steps use its context.
  VLEFluidMixtureCache* ownCache() const { return mixtureCache; }
  CallbackFunctions* messageContext() const {
    return mixtureCache ? mixtureCache->callbackFunctions : nullptr;
  }
  int messageId() const { return mixtureCache ? mixtureCache->mediumPointerID : -2; }

  // Releases every array and table of config and of the model's tables.
  void releaseTable();

 private:
  void initializeFields(CallbackFunctions* context);
  void construct(CallbackFunctions* context);
  bool checkSettings(const Korvella_CMediumInformation* component, bool complete);
  void saveAndExport(CallbackFunctions* context);
  void finish(CallbackFunctions* context);
  double saturationValue(double p, VLEFluidMixtureCache* cache, bool dew,
                         double**** SplineInterpolConfigStructure::*table, double critical,
                         int transform);
  double criticalNodeValue(double**** table) const;
  bool writeLayout(const std::string& path, CallbackFunctions* context, int typeCode);
};

// The least squares' model function: forwards to the myResidualFunction of
// the model whose table this thread is fitting.
void myCResidualFunction(double* p, double* h, int n, double* a, int* ia, int* kind,
                         double** ymod, double*** dyda, int ma, int threshold);

}  // namespace Korvella
