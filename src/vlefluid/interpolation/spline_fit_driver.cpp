// Refitting spline tables to their source medium by Levenberg-Marquardt
// least squares over chosen node values and spline end slopes: the driver that
// picks the tables, the per-table fit with its stages, and the model function
// the least squares call.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/correlations.h"
#include "numerics/levenberg_marquardt.h"
#include "numerics/spline_gap.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace Korvella {

namespace {
// The model whose table the least squares of this thread are fitting. Kept to
// this file: a thread-local reached from other files miscompiles under the
// sanitizer in position-independent executables (see numerics/preconditioning.h).
thread_local SplineInterpolationModel* sModel = nullptr;
}  // namespace

// The least squares take a plain function, so this passes their call on to the member of the model
// that fitRunPrepared has put into sModel. With no model set, the outputs are left as they are.
void myCResidualFunction(double* p, double* h, int n, double* a, int* ia, int* kind,
                         double** ymod, double*** dyda, int ma, int threshold) {
  if (sModel) sModel->myResidualFunction(p, h, n, a, ia, kind, ymod, dyda, ma, threshold);
}

namespace {

constexpr const char* kDriver = "SplineInterpolationModel::OptimizeSplines";
constexpr const char* kSurface = "SplineInterpolationModel::OptimizeSplineSurface";
constexpr const char* kResidual = "SplineInterpolationModel::myResidualFunction";

// An end slope at or above this is a natural end for the spline builders.
constexpr double kNaturalEnd = 1e30;
// A parameter kind above every stage threshold: neither varied nor stepped.
constexpr int kHeldKind = 11;

using NodeTable = double** SplineInterpolationModel::*;
using CellTable = double**** SplineInterpolConfigStructure::*;
using SourceFunction = double (*)(double, double, const double*, void*);

// One row per table that can be fitted. Nodes and coefficients are pointers to members, so the
// constant list serves every model; OptimizeSplines applies them to its own object and
// configuration.
struct FittedTable {
  const char* option;
  bool withSph;  // also fitted when the table holds s(p,h)
  const char* message;
  NodeTable nodes;
  CellTable coefficients;
  SourceFunction source;
  PredefinedPropertyPreconditioning type;
};

const FittedTable kTables[] = {
    {"OPTIMIZE_T", false, "Starting optimization of T Tables\n", &SplineInterpolationModel::TNodes,
     &SplineInterpolConfigStructure::TCMatrix, Korvella_VLEFluidObjectFunctions_temperature_phxi,
     PPP_temperature},
    {"OPTIMIZE_D", false, "Starting optimization of d Tables\n", &SplineInterpolationModel::vNodes,
     &SplineInterpolConfigStructure::vCMatrix, Korvella_VLEFluidObjectFunctions_density_phxi,
     PPP_density},
    {"OPTIMIZE_S", true, "Starting optimization of s Tables\n", &SplineInterpolationModel::sNodes,
     &SplineInterpolConfigStructure::sCMatrix,
     Korvella_VLEFluidObjectFunctions_specificEntropy_phxi, PPP_specificEntropy},
    {"OPTIMIZE_CP", false, "Starting optimization of cp Tables\n",
     &SplineInterpolationModel::cpinvNodes, &SplineInterpolConfigStructure::cpinvCMatrix,
     Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_phxi,
     PPP_specificIsobaricHeatCapacity},
    {"OPTIMIZE_BETA", false, "Starting optimization of beta Tables\n",
     &SplineInterpolationModel::betainvoffsetNodes,
     &SplineInterpolConfigStructure::betainvoffsetCMatrix,
     Korvella_VLEFluidObjectFunctions_isobaricThermalExpansionCoefficient_phxi,
     PPP_isobaricExpansionCoefficient},
    {"OPTIMIZE_KAPPA", false, "Starting optimization of kappa Tables\n",
     &SplineInterpolationModel::kappainvNodes, &SplineInterpolConfigStructure::kappainvCMatrix,
     Korvella_VLEFluidObjectFunctions_isothermalCompressibility_phxi,
     PPP_isothermalCompressibility},
    {"OPTIMIZE_ETA", false, "Starting optimization of eta Tables\n",
     &SplineInterpolationModel::etaNodes, &SplineInterpolConfigStructure::etaCMatrix,
     Korvella_VLEFluidObjectFunctions_dynamicViscosity_phxi, PPP_dynamicViscosity},
    {"OPTIMIZE_LAMBDA", false, "Starting optimization of lambda Tables\n",
     &SplineInterpolationModel::lambdainvNodes, &SplineInterpolConfigStructure::lambdainvCMatrix,
     Korvella_VLEFluidObjectFunctions_thermalConductivity_phxi, PPP_thermalConductivity},
    {"OPTIMIZE_W", false, "Starting optimization of w Tables\n", &SplineInterpolationModel::wNodes,
     &SplineInterpolConfigStructure::wCMatrix, Korvella_VLEFluidObjectFunctions_speedOfSound_phxi,
     PPP_velocityOfSound},
};

Korvella_CMediumInformation* firstComponent(Korvella_CMediumMixtureInformation* information) {
  if (!information || Korvella_CMediumMixtureInformation_componentCount(information) < 1)
    return nullptr;
  return information->get(information, 0);
}

bool flag(Korvella_CMediumInformation* component, const char* key) {
  return component && component->getBooleanParameterValue(component, key, 0) == 1;
}

double number(Korvella_CMediumInformation* component, const char* key, double fallback) {
  return component ? component->getDoubleParameterValue(component, key, fallback) : fallback;
}

// A count given as a double, truncated; values beyond the int range are held
// at its ends.
int count(Korvella_CMediumInformation* component, const char* key, int fallback) {
  // For example 2.9 becomes 2 and 1e12 becomes 2000000000. NaN has to be caught first: it would
  // pass through the clamp, and its conversion to int is undefined.
  const double v = number(component, key, fallback);
  if (std::isnan(v)) return fallback;
  return static_cast<int>(std::clamp(v, -2e9, 2e9));
}

// The four scratch tables of the driver, released with their scope.
struct Scratch {
  Scratch(int rows, int columns)
      : value(NR_NewMatrix2D(rows, columns)),
        dp(NR_NewMatrix2D(rows, columns)),
        dh(NR_NewMatrix2D(rows, columns)),
        dpdh(NR_NewMatrix2D(rows, columns)) {}
  ~Scratch() {
    for (double*** m : {&value, &dp, &dh, &dpdh}) NR_FreeMatrix2D(m);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  bool ok() const { return value && dp && dh && dpdh; }
  double** value;
  double** dp;
  double** dh;
  double** dpdh;
};

// The fit's temporary vectors and matrices in the offset-indexed layout the
// least squares use, released with their scope.
struct LeastSquaresArrays {
  // The vectors are valid from index 1 to n, so n must be at least 1. It is kept because the
  // release calls need the same bounds as the allocation.
  explicit LeastSquaresArrays(int n) : n(n) {
    a = vector(1, n);
    atry = vector(1, n);
    beta = vector(1, n);
    da = vector(1, n);
    covar = matrix(1, n, 1, n);
    alpha = matrix(1, n, 1, n);
  }
  ~LeastSquaresArrays() {
    free_matrix(alpha, 1, n, 1, n);
    free_matrix(covar, 1, n, 1, n);
    free_vector(da, 1, n);
    free_vector(beta, 1, n);
    free_vector(atry, 1, n);
    free_vector(a, 1, n);
  }
  LeastSquaresArrays(const LeastSquaresArrays&) = delete;
  LeastSquaresArrays& operator=(const LeastSquaresArrays&) = delete;
  bool ok() const { return a && atry && beta && da && covar && alpha; }
  int n;
  double *a, *atry, *beta, *da;
  double **covar, **alpha;
};

}  // namespace

// For each selected table this readies the node values and takes the slopes from the coefficients,
// then has OptimizeSplineSurface change nodes and coefficients in place. What the tables share,
// namely the source medium, the grid indices and the scratch tables, comes first, and a failure
// there ends the call before any table is fitted.
void SplineInterpolationModel::OptimizeSplines(CallbackFunctions* context) {
  Korvella_CMediumInformation* component = firstComponent(mediumInformation);
  if (!component || !hasTable()) return;
  // A composition given here replaces the one the tabulation used; without
  // one the tabulation's stays, so a mixture source keeps its composition.
  const double* xiOption = nullptr;
  size_t xiCount = 0;
  component->getDoubleVectorParameter(component, "XI", &xiOption, &xiCount, 0, context);
  // xi has 20 entries, and a vector with 20 or more is ignored. A shorter one fills the front and
  // leaves the rest zero. This comes before the source medium is created, since that takes its
  // composition from xi.
  if (xiOption && xiCount < 20) {
    std::fill(xi, xi + 20, 0.0);
    std::copy(xiOption, xiOption + xiCount, xi);
  }
  if (!sourceMedium) {
    const int flags = flag(component, "NOTRANSPORTPROPERTIES")
                          ? 16
                          : (flag(component, "NOSURFACETENSION") ? 17 : 21);
    sourceMedium = Korvella_VLEFluid_createExternalObject_callbackFunctions(
        originalMediumName.c_str(), flags, xi, 1, context);
    if (!sourceMedium) return;
    VLEFluidMixtureCache_sampleUnstableStates(sourceMedium);
  }
  SplineInterpolConfigStructure& c = config;
  // A loaded table keeps no index arrays; the re-tabulation before the fit
  // left the crossings they are made from.
  const bool anyFit = std::any_of(std::begin(kTables), std::end(kTables),
                                  [&](const FittedTable& t) { return flag(component, t.option); });
  // indexGrid() runs only if a fit is requested and one of the index arrays is missing; the
  // coefficient rebuild and the sign-change terms read these arrays.
  if (anyFit && !(ihighp && iOuterlowp && iOuterhighp && ilowp && iOuterBubble && iOuterDew) &&
      !indexGrid()) {
    KORVELLA_ERROR(messageContext(), kDriver, messageId(),
                   "The table's grid cannot be indexed against its saturation lines. Nothing is "
                   "fitted.\n");
    return;
  }
  Scratch scratch(c.nStepp, c.nSteph);
  if (!scratch.ok()) {
    KORVELLA_ERROR(messageContext(), kDriver, messageId(),
                   "No memory for the fit's work tables. Nothing is fitted.\n");
    return;
  }
  const bool sph = c.sphFundamental != 0;
  // The node table of a quantity as the coefficients give it, where there is
  // none; the derivative scratch tables always take the coefficients' slopes.
  auto prepare = [&](NodeTable nodes, CellTable table) -> bool {
    // A reference to the model's own pointer, so a node table allocated here stays with the model
    // after the fit and is found again by the next call.
    double**& y = this->*nodes;
    if (!(c.*table)) return false;
    if (!y) {
      y = NR_NewMatrix2D(c.nStepp, c.nSteph);
      if (!y) return false;
      NR_getRelevantData(c.Knotsp, c.Knotsh, c.*table, c.nStepp, c.nSteph, y, scratch.dp,
                         scratch.dh, scratch.dpdh);
    } else {
      // Existing nodes are kept; the values read from the coefficients go to scratch.value and are
      // not used further, only the slopes are.
      NR_getRelevantData(c.Knotsp, c.Knotsh, c.*table, c.nStepp, c.nSteph, scratch.value,
                         scratch.dp, scratch.dh, scratch.dpdh);
    }
    return true;
  };
  for (const FittedTable& t : kTables) {
    if (!flag(component, t.option) || (sph && !t.withSph)) continue;
    if (sph && t.type == PPP_specificEntropy) {
      // The caloric values of an s(p,h) table come from s, which the fit
      // compares against T and v nodes that must match the coefficients.
      KORVELLA_LOG(messageContext(), kDriver, messageId(), "%s", t.message);
      // Both calls also fill the scratch slopes with those of T and v, so the table's own
      // prepare() has to come after them.
      prepare(&SplineInterpolationModel::TNodes, &SplineInterpolConfigStructure::TCMatrix);
      prepare(&SplineInterpolationModel::vNodes, &SplineInterpolConfigStructure::vCMatrix);
    }
    KORVELLA_LOG(messageContext(), kDriver, messageId(), "%s", t.message);
    if (!prepare(t.nodes, t.coefficients)) {
      KORVELLA_WARNING(messageContext(), kDriver, messageId(),
                       "The table of %s holds no coefficients; it is not fitted.\n", t.option);
      continue;
    }
    OptimizeSplineSurface(this->*t.nodes, scratch.dp, scratch.dh, scratch.dpdh, c.*t.coefficients,
                          t.source, t.type, context);
  }
}

// fitBegin calls this for every table, so each fit starts from the medium's options or the
// defaults given here, not from what an earlier fit left.
void SplineInterpolationModel::fitReadOptions() {
  Korvella_CMediumInformation* component = firstComponent(mediumInformation);
  SplineFitWorkArea& f = fit;
  const SplineInterpolConfigStructure& c = config;
  f.useNormalSplines = flag(component, "USENORMALSPLINES");
  f.noSigFix = flag(component, "NOSIGFIX");
  f.regionExtension = count(component, "REGIONEXTENSION", 0);
  f.superDenseCheckpoints = flag(component, "SUPERDENSECHECKPOINTS");
  f.lambdaReduction1 = number(component, "LAMBDAREDUCTION1", 0.5);
  f.lambdaReduction2 = number(component, "LAMBDAREDUCTION2", 0.1);
  f.iterMin = count(component, "ITERMIN", 10);
  f.iterMax1 = count(component, "ITERMAX1", 18);
  f.iterMax2 = count(component, "ITERMAX2", 28);
  // With both at 2 the default is a single stage, number 2, in which fitRunStage gives all
  // parameters that are not held kind 1 and varies them together.
  f.startIter = count(component, "STARTITER", 2);
  f.endIter = count(component, "ENDITER", 2);
  const double pMin = c.p_min_actualBounds, pMax = c.p_max_actualBounds;
  const double hMin = c.h_min_actualBounds, hMax = c.h_max_actualBounds;
  // The default limits lie 0.1 percent of the range outside the table: bounds of 1e5 and 1.1e6
  // give 99000 and 1101000. The lower pressure limit is cut at zero, as with bounds of 500 and
  // 1000500, where 500 - 1000 would be negative.
  const double pLow = std::max(0.0, pMin - 0.001 * (pMax - pMin));
  const double pHigh = pMax + 0.001 * (pMax - pMin);
  const double hLow = hMin - 0.001 * (hMax - hMin), hHigh = hMax + 0.001 * (hMax - hMin);
  f.pCheckMin = number(component, "PCHECKMIN", pLow);
  f.pCheckMax = number(component, "PCHECKMAX", pHigh);
  f.hCheckMin = number(component, "HCHECKMIN", hLow);
  f.hCheckMax = number(component, "HCHECKMAX", hHigh);
  f.pFitMin = number(component, "PFITMIN", pLow);
  f.pFitMax = number(component, "PFITMAX", pHigh);
  f.hFitMin = number(component, "HFITMIN", hLow);
  f.hFitMax = number(component, "HFITMAX", hHigh);
  f.normalize = flag(component, "NORMALIZE");
  f.extrapolationMode = count(component, "EXTRAPOLATIONMODE", 1);
  f.twoPhaseWeight = number(component, "TWOPHASEWEIGHT", 1.0);
  f.minimizeSignChanges = flag(component, "MINIMIZESIGNCHANGES");
  f.outputDebugTables = flag(component, "OUTPUTDEBUGTABLES");
  f.noSigmaFix = !f.normalize && flag(component, "NOSIGMAFIX");
  f.sigmaFixFactor = number(component, "SIGMAFIXFACTOR", 1e4);
  const char* sphKeys[4] = {"SPH_SIGMA_T", "SPH_SIGMA_D", "SPH_SIGMA_CP", "SPH_SIGMA_BETA"};
  for (int k = 0; k < 4; ++k) f.sphSigma[k] = number(component, sphKeys[k], std::nan(""));
  f.outputDebugResiduum = flag(component, "OUTPUTDEBUGRESIDUUM");
}

// The order is fixed: fitBegin empties the work area and lifts the limits, the setup fills in
// parameters and check points, and sign-change points are added before the run, which sizes its
// arrays by the check point count. fitRunPrepared returns normally when it gives up early, so
// fitEnd still restores the limits.
void SplineInterpolationModel::OptimizeSplineSurface(double** nodes, double** nodesDp,
                                                     double** nodesDh, double** nodesDpDh,
                                                     double**** coefficients,
                                                     SourceFunction sourceProperty,
                                                     PredefinedPropertyPreconditioning type,
                                                     CallbackFunctions* context) {
  fitBegin(nodes, nodesDp, nodesDh, nodesDpDh, coefficients, sourceProperty, type);
  fitSetupParametersAndCheckPoints(context);
  if (fit.minimizeSignChanges) fitAddSignChangeMeasurements(context);
  fitRunPrepared(context);
  fitEnd();
}

// Stores the caller's pointers without copying the tables, so they must stay valid until fitEnd,
// and the fit writes straight into them. fitEnd must follow on the same thread, because the
// transform limits lifted here are a setting of the thread.
void SplineInterpolationModel::fitBegin(double** nodes, double** nodesDp, double** nodesDh,
                                        double** nodesDpDh, double**** coefficients,
                                        SourceFunction sourceProperty,
                                        PredefinedPropertyPreconditioning type) {
  SplineFitWorkArea& f = fit;
  fitReadOptions();
  f.fitNodes = nodes;
  f.fitNodesDp = nodesDp;
  f.fitNodesDh = nodesDh;
  f.fitNodesDpDh = nodesDpDh;
  f.fitCoefficients = coefficients;
  f.fitSourceProperty = sourceProperty;
  f.fitPropertyType = type;
  fitAllocate();
  // The fit must see the table as it is: inverse transforms unlimited (on
  // this thread only) and states not bent back onto the grid.
  evaluator.modelData = &config;
  evaluator.speedOfSoundModel = speedOfSoundModel;
  evaluator.twoPhaseViscosityModel = twoPhaseViscosityModel;
  evaluator.useOldTwoPhaseGamma = useOldTwoPhaseGamma;
  evaluator.useOldOnePhaseGamma = useOldOnePhaseGamma;
  evaluator.stateLimitation = 0;
  setPropertyPreconditioningLimited(false);
}

// Switches both limits back on and frees the work area; results such as the chi-squares and the
// iteration counts remain readable.
void SplineInterpolationModel::fitEnd() {
  evaluator.stateLimitation = 1;
  setPropertyPreconditioningLimited(true);
  fitRelease();
}

void SplineInterpolationModel::fitAllocate() {
  SplineFitWorkArea& f = fit;
  // Parameters and check points count from 1, so each array has one slot more than its capacity;
  // slot 0 stays unused. A capacity of 300 gives 301 slots, a negative one gives 1.
  const size_t checkpoints = static_cast<size_t>(std::max(f.checkpointCapacity, 0)) + 1;
  const size_t parameters = static_cast<size_t>(std::max(f.parameterCapacity, 0)) + 1;
  f.freeParameters.assign(parameters, nullptr);
  f.freeParameterKind.assign(parameters, 0);
  f.freeParameterCount = 0;
  for (auto& positions : f.parameterPositions) positions.clear();
  for (std::vector<double>* v : {&f.checkpointP, &f.checkpointH, &f.checkpointValue,
                                 &f.checkpointSigma, &f.checkpointTarget})
    v->assign(checkpoints, 0.0);
  f.checkpointKind.assign(checkpoints, 0);
  f.checkpointCount = 0;
  f.gridRepaired = false;
  f.naturalEnds.clear();
  f.aborted = false;
  f.stagesRun = 0;
  f.stageIterations.clear();
  // NaN means that no stage has run; fitRunStage stores the first chi-square only while it still
  // finds NaN.
  f.firstChiSquare = f.lastChiSquare = std::nan("");
}

void SplineInterpolationModel::fitRelease() {
  SplineFitWorkArea& f = fit;
  for (std::vector<double>* v :
       {&f.checkpointP, &f.checkpointH, &f.checkpointValue, &f.checkpointSigma,
        &f.checkpointTarget, &f.modelValue, &f.modelPlus, &f.modelMinus, &f.stepSize,
        &f.derivativeSnapshot})
    std::vector<double>().swap(*v);
  std::vector<double*>().swap(f.naturalEnds);
  std::vector<char>().swap(f.parameterHeld);
  std::vector<int>().swap(f.checkpointKind);
  std::vector<int>().swap(f.freeParameterKind);
  std::vector<double*>().swap(f.freeParameters);
}

// Reads the table as it is now, so the coefficients must be rebuilt first. A point far off gets a
// larger sigma and pulls less: with y = 100 and the default factor 1e4, V = 101 gives 1e4 + 100 =
// 10100, while V = 100 gives 100.
double SplineInterpolationModel::fitSigmaWithoutWeight(int k) {
  const SplineFitWorkArea& f = fit;
  const double V = Value(f.checkpointP[k], f.checkpointH[k], 0, f.fitPropertyType);
  const double y = f.checkpointValue[k];
  return std::fabs(V - y) * f.sigmaFixFactor + std::fabs(y);
}

// Needs the work area filled by fitBegin and the setup. It adjusts the sigmas, picks out
// parameters without effect, runs the stages, then writes the accepted parameters back and
// rebuilds the coefficients. The least squares change the vector ls.a, while the splines read the
// cells behind freeParameters; myResidualFunction copies the one into the other.
void SplineInterpolationModel::fitRunPrepared(CallbackFunctions*) {
  SplineFitWorkArea& f = fit;
  CallbackFunctions* messages = messageContext();
  const int id = messageId();
  // 7.
  fitRebuildCoefficients();
  const int n = f.freeParameterCount;
  const int nData = f.checkpointCount;
  LeastSquaresArrays ls(std::max(n, 1));
  if (!ls.ok()) {
    KORVELLA_ERROR(messages, kSurface, id, "No memory for %d parameters. Nothing is fitted.\n", n);
    return;
  }
  sModel = this;
  for (int j = 1; j <= n; ++j) ls.a[j] = *f.freeParameters[j];
  // myResidualFunction writes into these arrays without sizing them, so this has to come before
  // its first call.
  f.modelValue.assign(static_cast<size_t>(nData) + 1, 0.0);
  f.modelPlus.assign(static_cast<size_t>(nData) + 1, 0.0);
  f.modelMinus.assign(static_cast<size_t>(nData) + 1, 0.0);
  f.stepSize.assign(static_cast<size_t>(n) + 1, 0.0);
  // 8.
  if (f.outputDebugTables) fitWriteDebugTables(messages);
  // 9. Sigma adjustments.
  if (f.noSigmaFix) {
    const double factor = f.fitPropertyType == PPP_specificIsobaricHeatCapacity ? 1e-4
                          : f.fitPropertyType == PPP_isothermalCompressibility  ? 1e8
                          : f.fitPropertyType == PPP_isobaricExpansionCoefficient ? 10.0
                                                                                  : 1.0;
    for (int k = 1; k <= nData; ++k) f.checkpointSigma[k] *= factor;
  }
  if (f.gridRepaired) {
    // Slopes tabulated next to repaired values would pull the repaired nodes
    // back; the ends become natural and the slope parameters start from there.
    for (int j = 1; j <= n; ++j)
      if (f.freeParameterKind[j] >= 2) *f.freeParameters[j] = kNaturalEnd;
    const int rows = config.nStepp, columns = config.nSteph;
    // The end slopes are the h-slopes in the first and last column of every row and the p-slopes
    // in the last row: 4 rows and 5 columns give 8 + 5 = 13 cells. Those that are free parameters
    // stay out of naturalEnds, because fitRebuildCoefficients would overwrite their trial values
    // with the marker every time.
    std::vector<double*> ends;
    for (int i = 0; i < rows; ++i) {
      ends.push_back(&f.fitNodesDh[i][0]);
      ends.push_back(&f.fitNodesDh[i][columns - 1]);
    }
    for (int j = 0; j < columns; ++j) ends.push_back(&f.fitNodesDp[rows - 1][j]);
    const double* const* first = f.freeParameters.data() + 1;
    const double* const* end = first + n;
    for (double* cell : ends)
      if (std::find(first, end, cell) == end) f.naturalEnds.push_back(cell);
    fitRebuildCoefficients();
    for (int j = 1; j <= n; ++j)
      if (f.freeParameterKind[j] >= 2) ls.a[j] = *f.freeParameters[j];
    for (int k = 1; k <= nData; ++k)
      f.checkpointSigma[k] = f.noSigFix ? 1.0 : fitSigmaWithoutWeight(k);
  }
  f.parameterHeld.assign(static_cast<size_t>(n) + 1, 0);
  f.derivativeSnapshot.clear();
  // Stored as all p-slopes, then all h-slopes, then the mixed derivatives, row by row. The loop
  // that restores them at the end has to read in the same order.
  for (double** table : {f.fitNodesDp, f.fitNodesDh, f.fitNodesDpDh})
    for (int i = 0; i < config.nStepp; ++i)
      f.derivativeSnapshot.insert(f.derivativeSnapshot.end(), table[i], table[i] + config.nSteph);
  // 10. Kinds 1 to 4 and 6 enter the chi-square alike from here on.
  for (int k = 1; k <= nData; ++k) {
    int& kind = f.checkpointKind[k];
    if ((kind >= 1 && kind <= 4) || kind == 6) kind = 1;
  }
  // 11.
  KORVELLA_LOG(messages, kSurface, id,
               "The fitting problem has\n\t%d independent parameters,\n\t%d measurement "
               "points,\n\tand has %d stages.\n",
               n, nData, f.endIter - f.startIter + 1);
  if (f.startIter > f.endIter) return;
  if (n < 1 || nData < 1) {
    KORVELLA_WARNING(messages, kSurface, id,
                     "There are %d free parameters and %d measurements; nothing is fitted.\n", n,
                     nData);
    return;
  }
  // A parameter no measurement sees (a cell the splines recompute from the
  // others, or one whose check points were all dropped) has a zero
  // derivative column: the curvature matrix would be singular and the step
  // non-finite. One evaluation with every parameter finds them; they are
  // held in every stage.
  {
    double* ymod = vector(1, nData);
    double** dyda = matrix(1, n, 1, nData);
    if (ymod && dyda) {
      // A threshold of 10 lets all kinds up to 10 vary, so the slopes that a first stage would
      // leave out get a derivative row as well.
      SplineInterpolationModel::myResidualFunction(
          f.checkpointP.data(), f.checkpointH.data(), nData, ls.a, f.freeParameterKind.data(),
          f.checkpointKind.data(), &ymod, &dyda, n, 10);
      int held = 0;
      for (int j = 1; j <= n && !f.aborted; ++j) {
        double seen = 0.0;
        for (int i = 1; i <= nData; ++i) {
          const int kind = f.checkpointKind[i];
          if (kind != 1 && kind < 1000) continue;
          const double d = dyda[j][i] / f.checkpointSigma[i];
          seen += d * d;
        }
        // The negated comparison catches NaN as well as zero; the second test catches infinity.
        if (!(seen > 0.0) || !std::isfinite(seen)) {
          f.parameterHeld[j] = 1;
          ++held;
        }
      }
      if (held > 0)
        KORVELLA_LOG(messages, kSurface, id,
                     "%d of the %d parameters change no measurement and are held.\n", held, n);
    }
    free_matrix(dyda, 1, n, 1, nData);
    free_vector(ymod, 1, nData);
  }
  // 12.
  int threshold = 1;
  for (int stage = f.startIter; stage <= f.endIter && !f.aborted; ++stage) {
    threshold = fitRunStage(stage, ls.a, ls.atry, ls.beta, ls.da, ls.covar, ls.alpha);
    ++f.stagesRun;
  }
  // The cells hold the last trial step, which the least squares may have
  // rejected: the table keeps the accepted parameters.
  const double* saved = f.derivativeSnapshot.data();
  for (double** table : {f.fitNodesDp, f.fitNodesDh, f.fitNodesDpDh})
    for (int i = 0; i < config.nStepp; ++i, saved += config.nSteph)
      std::copy(saved, saved + config.nSteph, table[i]);
  // Follows the rule of cellValue in myResidualFunction, so the final table is built in the same
  // way as the one whose chi-square was accepted.
  for (int j = 1; j <= n; ++j)
    *f.freeParameters[j] = (f.useNormalSplines && f.freeParameterKind[j] > threshold)
                               ? kNaturalEnd
                               : ls.a[j];
  fitRebuildCoefficients();
}

// Starts from the parameters in a and leaves the accepted ones there. The threshold it returns is
// the highest kind allowed to vary, which fitRunPrepared needs to write the cells back; a skipped
// stage returns it too.
int SplineInterpolationModel::fitRunStage(int stage, double* a, double* atry, double* beta,
                                          double* da, double** covar, double** alpha) {
  SplineFitWorkArea& f = fit;
  CallbackFunctions* messages = messageContext();
  const int id = messageId();
  const int n = f.freeParameterCount;
  const int nData = f.checkpointCount;
  const bool last = stage == f.endIter;
  // 1.
  clock_t t0 = std::clock();
  KORVELLA_LOG(messages, kSurface, id, "Iteration Level %d\n", stage);
  // 2.
  int threshold = 1;
  // Stage 1 varies only kind 1; from stage 2 on the threshold of 10 takes in the slope kinds too.
  // Their start values are read from the cells, where the latest rebuild worked, not from the
  // entries in a.
  if (stage > 1) {
    threshold = 10;
    for (int j = 1; j <= n; ++j)
      if (f.freeParameterKind[j] >= 2) a[j] = *f.freeParameters[j];
    if (f.endIter == 2) {
      for (int j = 1; j <= n; ++j) f.freeParameterKind[j] = 1;
    } else if (stage >= 3) {
      for (int k = 1; k <= nData; ++k) f.checkpointSigma[k] = fitSigmaWithoutWeight(k);
    }
  }
  // A slope parameter at the natural-end marker stays natural on both sides
  // of its difference step: its derivative column would be zero, the
  // curvature matrix singular and the step non-finite. It is held instead.
  for (int j = 1; j <= n; ++j)
    if (f.parameterHeld[j] || (f.freeParameterKind[j] <= threshold && a[j] >= 0.99 * kNaturalEnd))
      f.freeParameterKind[j] = kHeldKind;
  // 3.
  int mfit = 0;
  // Counted after the holding above, since held parameters no longer have kind 1: kinds 1, 1, 11
  // give 2.
  for (int j = 1; j <= n; ++j)
    if (f.freeParameterKind[j] == 1) ++mfit;
  double** oneda = matrix(1, std::max(mfit, 1), 1, 1);
  if (!oneda) {
    KORVELLA_ERROR(messages, kSurface, id, "No memory for stage %d. The stage is skipped.\n",
                   stage);
    return threshold;
  }
  double* p = f.checkpointP.data();
  double* h = f.checkpointH.data();
  double* y = f.checkpointTarget.data();
  double* sig = f.checkpointSigma.data();
  int* ia = f.freeParameterKind.data();
  int* kinds = f.checkpointKind.data();
  // 4.
  double lambda = -1.0, chisq = 0.0, ochisq = 0.0;
  // The negative lambda asks for the start-up call, as is usual with mrqmin: it sets the damping
  // and evaluates the model at the start values. ochisq receives the chi-square before any step.
  mrqmin_2D(p, h, y, sig, nData, a, &ochisq, f.lambdaReduction1, f.lambdaReduction2, ia, kinds, n,
            threshold, covar, alpha, &chisq, atry, beta, da, oneda, mfit, myCResidualFunction,
            &lambda, messages);
  if (std::isnan(f.firstChiSquare)) f.firstChiSquare = ochisq;
  // 5.
  int iteration = 1, small = 0;
  clock_t t = t0;
  while (!f.aborted) {
    KORVELLA_LOG(messages, kSurface, id, "%s %2d %17s %10e %10s %9e %10s %9g\n", "Iteration #",
                 iteration, "chi-squared:", chisq, "alamda:", lambda, "delta_t",
                 static_cast<double>(std::clock() - t) / CLOCKS_PER_SEC);
    t = std::clock();
    ++iteration;
    double previous = chisq;
    mrqmin_2D(p, h, y, sig, nData, a, &previous, f.lambdaReduction1, f.lambdaReduction2, ia,
              kinds, n, threshold, covar, alpha, &chisq, atry, beta, da, oneda, mfit,
              myCResidualFunction, &lambda, messages);
    // Relative to the new value: 102 to 100 gives 0.02 and counts as progress, 100.005 to 100
    // gives 5e-5 and counts as small.
    const double r = (previous - chisq) / chisq;
    // Five small changes in a row are needed to stop. Below iterMin the counter stays at zero, so
    // with the default of 10 the first can count at iteration 10 and the earliest stop is at 14.
    if (std::fabs(r) >= 1e-4 || iteration < f.iterMin)
      small = 0;
    else
      ++small;
    // The start-up call counts as iteration 1, so the defaults 18 and 28 allow 17 and 27 steps in
    // this loop.
    if (!last && iteration >= f.iterMax1) break;
    if (last && iteration >= f.iterMax2) break;
    if (small <= 4) continue;
    // A rejected step leaves chi-square unchanged; while the damping is
    // still moderate, a further step may yet make progress.
    if (!(r == 0.0 && lambda < 10.1)) break;
  }
  f.lastChiSquare = chisq;
  f.stageIterations.push_back(iteration);
  // 6.
  free_matrix(oneda, 1, std::max(mfit, 1), 1, 1);
  return threshold;
}

// Builds the coefficients of the fitted table from the node cells and the three slope tables, so a
// change to a cell takes effect only after this call. The natural ends are marked anew each time,
// whatever the slope tables hold by then.
void SplineInterpolationModel::fitRebuildCoefficients() {
  SplineInterpolConfigStructure& c = config;
  for (double* cell : fit.naturalEnds) *cell = kNaturalEnd;
  double**** table = fit.fitCoefficients;
  NR_splin2_coefficients(c.Knotsp, c.Knotsh, fit.fitNodes, c.nStepp, c.nSteph, lastTwoPhaseRow,
                         pBubbleColumn.data(), pDewColumn.data(), ihighp, iOuterlowp, c.iBubble,
                         c.iDew, fit.fitNodesDp, fit.fitNodesDh, fit.fitNodesDpDh, 1, &table);
}

double SplineInterpolationModel::fitModelValue(int i) {
  const SplineFitWorkArea& f = fit;
  const int kind = f.checkpointKind[i];
  // For these kinds checkpointP and checkpointH hold a row and a column, not a pressure and an
  // enthalpy. Kinds below 2000 belong to the bubble side, the others to the dew side.
  if (kind >= 1000) {
    // A band node whose p-slope has the opposite sign of the node two
    // columns outside the band.
    const int row = static_cast<int>(f.checkpointP[i]);
    const int column = static_cast<int>(f.checkpointH[i]);
    // Two columns further out than the boundary: 7 on the bubble side gives 5, 12 on the dew side
    // gives 14.
    const int reference = kind < 2000 ? iOuterBubble[row] - 2 : iOuterDew[row] + 2;
    if (row < 0 || row >= config.nStepp || column < 0 || column >= config.nSteph ||
        reference < 0 || reference >= config.nSteph)
      return 0.0;
    // Equal signs make the product positive and the result 0; slopes of 2 and -3 give 6, so the
    // penalty grows with both.
    return std::max(0.0, -f.fitNodesDp[row][reference] * f.fitNodesDp[row][column]);
  }
  PredefinedPropertyPreconditioning type = f.fitPropertyType;
  if (config.sphFundamental && type == PPP_specificEntropy) {
    static constexpr PredefinedPropertyPreconditioning kGroup[5] = {
        PPP_specificEntropy, PPP_temperature, PPP_density, PPP_specificIsobaricHeatCapacity,
        PPP_isobaricExpansionCoefficient};
    // The check points of an s(p,h) table have to come in groups of five in this order, starting
    // at point 1: point 7 compares temperature, as (7 - 1) % 5 = 1. Adding or dropping a single
    // point would shift all later ones to another quantity.
    type = kGroup[(i - 1) % 5];
  }
  return Value(f.checkpointP[i], f.checkpointH[i], 0, type);
}

// Fills ymod with the model values and dyda, parameter first and point second, with derivatives by
// central differences. The points come from the work area, not from p, h and kind, so the caller
// must pass the same arrays. Each varied parameter costs two rebuilds and two passes over the
// points; with the first and last rebuild, 100 parameters take 202.
void SplineInterpolationModel::myResidualFunction(double* p, double* h, int n, double* a, int* ia,
                                                  int* kind, double** ymod, double*** dyda,
                                                  int ma, int threshold) {
  (void)p;
  (void)h;
  (void)kind;
  SplineFitWorkArea& f = fit;
  if (n > f.checkpointCount || ma > f.freeParameterCount) return;
  double* V = f.modelValue.data();
  double* plus = f.modelPlus.data();
  double* minus = f.modelMinus.data();
  double* delta = f.stepSize.data();
  // 1. Steps relative to the cells' values before this evaluation.
  const double c = static_cast<double>(f.freeParameterCount) / 100000.0;
  // A cell that is zero but for rounding (a slope of 1e-22 among slopes of
  // 1e-5) would get a step lost in the rounding of the model values and a
  // derivative of noise: steps stay above a millionth of the largest step of
  // the parameter's family.
  double largest[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  for (int j = 1; j <= ma; ++j) {
    const double v = std::fabs(*f.freeParameters[j]);
    const int family = std::clamp(f.freeParameterKind[j], 0, 4);
    // Natural-end markers are left out, as 1e30 would lift the floor of the whole family far above
    // its real slopes.
    if (v < 0.99 * kNaturalEnd) largest[family] = std::max(largest[family], c * v);
  }
  // In general the step is c times the cell: with 200 parameters c is 0.002, and a cell at 500
  // moves by 1. A negative cell gives a negative step, which does no harm because the difference
  // is divided by the same signed step.
  for (int j = 1; j <= ma; ++j) {
    const double v = *f.freeParameters[j];
    const double floor = 1e-6 * largest[std::clamp(f.freeParameterKind[j], 0, 4)];
    // This step does not depend on the node's value, so an entropy near zero is moved as far as
    // any other; 200 parameters give 2.
    if (f.fitPropertyType == PPP_specificEntropy && ia[j] == 1)
      delta[j] = 1000.0 * c;
    else if (v == 0.0)
      delta[j] = 1e-10;
    else
      delta[j] = std::fabs(c * v) < floor ? std::copysign(floor, v) : c * v;
  }
  // 2. Parameters held out of this stage keep natural ends with normal splines.
  auto cellValue = [&](int j, double value) {
    return (f.useNormalSplines && ia[j] > threshold) ? kNaturalEnd : value;
  };
  for (int j = 1; j <= ma; ++j) *f.freeParameters[j] = cellValue(j, a[j]);
  fitRebuildCoefficients();
  // 3.
  for (int i = 1; i <= n; ++i) {
    // Sign-change penalties stay unscaled, the other values are divided by checkpointScale. The
    // derivatives below follow the same rule, as the two must match.
    const double value = fitModelValue(i);
    V[i] = f.checkpointKind[i] >= 1000 ? value : value / f.checkpointScale(i);
  }
  // 4. Central differences.
  for (int j = 1; j <= ma; ++j) {
    if (ia[j] > threshold) continue;
    double* cell = f.freeParameters[j];
    *cell = cellValue(j, a[j] + delta[j]);
    fitRebuildCoefficients();
    for (int i = 1; i <= n; ++i) plus[i] = fitModelValue(i);
    *cell = a[j] - delta[j];
    // Tested before cellValue can replace the number. On failure the cell goes back to its base
    // value and the coefficients are rebuilt to match, then every model value becomes NaN.
    if (Korvella_isInvalid(*cell)) {
      KORVELLA_ERROR(messageContext(), kResidual, messageId(),
                     "One parameter is equal to infinity. Aborting calculation.");
      f.aborted = true;
      *cell = cellValue(j, a[j]);
      fitRebuildCoefficients();
      for (int i = 1; i <= n; ++i) (*ymod)[i] = std::nan("");
      return;
    }
    *cell = cellValue(j, *cell);
    fitRebuildCoefficients();
    for (int i = 1; i <= n; ++i) minus[i] = fitModelValue(i);
    for (int i = 1; i <= n; ++i) {
      // With plus 10.4, minus 10.0 and a step of 0.1 the result is 0.4 / 0.2 = 2, before the
      // scale.
      double d = (plus[i] - minus[i]) / (2.0 * delta[j]);
      if (f.checkpointKind[i] < 1000) d /= f.checkpointScale(i);
      (*dyda)[j][i] = d;
    }
    // Restoring the exact value leaves the coefficients to one rebuild after
    // the last column.
    *cell = cellValue(j, a[j]);
  }
  // Until this call the coefficients still belong to the minus side of the last varied parameter.
  fitRebuildCoefficients();
  // 5., 6.
  if (f.outputDebugResiduum) fitWriteDebugResiduum(V, messageContext());
  for (int i = 1; i <= n; ++i) (*ymod)[i] = V[i];
}

}  // namespace Korvella
