// Spline table files: the reader of layouts 3 to 8 and 11 and the writers of
// layouts 11, 8, 7 and 5. A file holds node values and derivatives; the
// reader rebuilds the coefficients from them. The reader checks every count,
// index and knot, and that the whole body is in the file, before it allocates
// anything; a file that fails is refused whole and the model keeps its table.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "foundation/globals.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "foundation/table_file.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/splines.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_table_reader.h"

namespace Korvella {

namespace {

constexpr const char* kLoad = "SplineInterpolationModel::loadData";
constexpr const char* kSave = "SplineInterpolationModel::saveData";
// The natural logarithm of 1.5. loadData divides ln p by it, so logpMin, logpMax and logpStep are
// logarithms to base 1.5, and pressureIndex multiplies them by log2 1.5 to compare them with
// roughLog2.
constexpr double kLn15 = 0.4054651081081644;

using Table = double**** SplineInterpolConfigStructure::*;
using Array = double* SplineInterpolConfigStructure::*;

// The coefficient tables in file order, with the key that leaves each for a
// re-tabulation.
struct TableSlot {
  // A pointer to member rather than a table, so that one loop can address the same slot in the
  // live config and in the table being built.
  Table table;
  const char* rebuildKey;
};
// The order is part of the file format: loadData and writeLayout both walk it by index, and
// kEntropy names a position in it. Reordering the entries would assign node data to the wrong
// tables.
const TableSlot kTables[9] = {
    {&SplineInterpolConfigStructure::TCMatrix, "REBUILD_T"},
    {&SplineInterpolConfigStructure::vCMatrix, "REBUILD_V"},
    {&SplineInterpolConfigStructure::sCMatrix, "REBUILD_S"},
    {&SplineInterpolConfigStructure::cpinvCMatrix, "REBUILD_CP"},
    {&SplineInterpolConfigStructure::betainvoffsetCMatrix, "REBUILD_BETA"},
    {&SplineInterpolConfigStructure::kappainvCMatrix, "REBUILD_KAPPA"},
    {&SplineInterpolConfigStructure::wCMatrix, "REBUILD_W"},
    {&SplineInterpolConfigStructure::etaCMatrix, "REBUILD_ETA"},
    {&SplineInterpolConfigStructure::lambdainvCMatrix, "REBUILD_LAMBDA"},
};
// Also in file order. The first three have node tables kept in the model for the older layouts;
// the fourth is written in layout 11 alone.
const Table kFixTables[4] = {
    &SplineInterpolConfigStructure::qq2pCMatrix, &SplineInterpolConfigStructure::qT2pCMatrix,
    &SplineInterpolConfigStructure::qv2pCMatrix, &SplineInterpolConfigStructure::qs2pCMatrix};
// Position of sCMatrix in kTables, the one table that is stored and required when sphFundamental
// is set.
constexpr int kEntropy = 2;

// Returns null when malloc fails; loadData tests all its copies together afterwards. The caller
// owns the array, and v can go away.
double* heapCopy(const std::vector<double>& v) {
  auto* a = static_cast<double*>(std::malloc(v.size() * sizeof(double)));
  if (a) std::memcpy(a, v.data(), v.size() * sizeof(double));
  return a;
}

int* heapCopy(const std::vector<int>& v) {
  auto* a = static_cast<int*>(std::malloc(v.size() * sizeof(int)));
  if (a) std::memcpy(a, v.data(), v.size() * sizeof(int));
  return a;
}

double* heapZeros(int n) { return static_cast<double*>(std::calloc(n, sizeof(double))); }

// Row pointers of matrix m in a contiguous block of rows x columns matrices.
std::vector<double*> rowsOf(std::vector<double>& block, int m, int rows, int columns) {
  std::vector<double*> r(rows);
  // The pointers refer into block, so they hold only while it is neither resized nor destroyed.
  // With rows = 3 and columns = 4, row 0 of matrix 1 starts at element (1 * 3 + 0) * 4 = 12. The
  // cast keeps the product out of int range limits.
  for (int i = 0; i < rows; ++i) r[i] = block.data() + (static_cast<size_t>(m) * rows + i) * columns;
  return r;
}

void cosinePoints(double* x, int n, double lower, double upper) {
  for (int k = 0; k < n; ++k)
    x[k] = lower + (upper - lower) * (1.0 - std::cos(k * std::numbers::pi / (n - 1))) / 2.0;
}

// End slopes of 1e30 are the Numerical Recipes signal for a natural spline, whose second
// derivative is zero at both ends. y2 needs room for n values.
void naturalSpline(const double* x, const double* y, int n, double* y2) {
  NR_spline(x, y, n, 1e30, 1e30, y2);
}

}  // namespace

// Reads and checks the file into t, builds a complete table c from it, evaluates the critical
// state on c, finishes the saturation lines with that state and then swaps c into config. The
// callback argument is ignored; messages go through messageContext().
bool SplineInterpolationModel::loadData(const std::string& path, CallbackFunctions*,
                                        SplineRebuild rebuild) {
  CallbackFunctions* context = messageContext();
  const int id = messageId();
  FILE* f = openFile(path, 0);
  if (!f) {
    KORVELLA_FATAL(context, kLoad, id, "File %s not found!\n", path.c_str());
    return false;
  }
  SplineTableFile t;
  // An empty string means accepted. On a refusal t.code is still consulted below, to tell a file
  // of another kind from a damaged spline file.
  std::string refusal = readSplineTableFile(f, t);
  {
    // Only files with a foreign type code take this branch. A spline layout that fails its checks
    // falls through to the general refusal below.
    const bool spline = (t.code >= 3 && t.code <= 8) || t.code == 11;
    if (!spline && refusal == "not a spline table") {
      closeFile(f);
      // Set although the load fails: 1 marks the obsolete spline format, -1 anything else.
      fileVersion = t.code == TABLE_FILE_SPLINE_OBSOLETE ? 1 : -1;
      KORVELLA_ERROR(context, kLoad, id,
                     "File %s does not contain valid Spline data! File was not loaded!\n",
                     path.c_str());
      if (t.code == TABLE_FILE_SPLINE_OBSOLETE) {
        KORVELLA_LOG(context, kLoad, id, "It is an old Spline interpolation data file!\n");
      } else if (t.code == TABLE_FILE_LINEAR_OLD || t.code == TABLE_FILE_LINEAR) {
        KORVELLA_LOG(context, kLoad, id, "It is a linear interpolation data file!\n");
        KORVELLA_LOG(context, kLoad, id, "Molar Mass: %f\n", t.head.molar_mass);
        KORVELLA_LOG(context, kLoad, id, "Critical Pressure: %f\n", t.head.critical_pressure);
        KORVELLA_LOG(context, kLoad, id, "Pressure Interval: [%f:%f:%d]\n", t.head.p_min,
                     t.head.p_max, t.head.p_steps);
        KORVELLA_LOG(context, kLoad, id, "Enthalpy Interval: [%f:%f:%d]\n", t.head.h_min,
                     t.head.h_max, t.head.h_steps);
      }
      KORVELLA_FATAL(context, kLoad, id, "Stopping loading procedure!\n");
      return false;
    }
  }
  // Closed before the refusal is examined, so the accepted and the refused path both leave no open
  // handle.
  closeFile(f);
  if (!refusal.empty()) {
    KORVELLA_ERROR(context, kLoad, id, "File %s was refused: %s. File was not loaded!\n",
                   path.c_str(), refusal.c_str());
    return false;
  }

  Korvella_CMediumInformation* component =
      mediumInformation ? mediumInformation->get(mediumInformation, 0) : nullptr;
  // The keys are read from the first component of the medium alone. Without medium information
  // every flag is off.
  auto flag = [&](const char* key) {
    return component && component->getBooleanParameterValue(component, key, 0) == 1;
  };

  // The new table, built beside the current one.
  SplineInterpolConfigStructure c{};
  c.betaOffset = 0.1;
  c.molar_mass = t.head.molar_mass;
  c.nStepp = t.nP;
  c.nSteph = t.nH;
  c.p_min = t.head.p_min;
  c.h_min = t.head.h_min;
  c.p_max = t.head.p_max;
  c.h_max = t.head.h_max;
  c._pcIndex = t.pcIndex;
  c.critical_enthalpy_index = t.cei;
  c.h_min_actualBounds = t.hMinAB;
  c.h_max_actualBounds = t.hMaxAB;
  c.h_stepsize = t.hStep;
  c.nStepSat = t.nSat;
  c.p_min_actualBounds = t.pMinAB;
  c.p_max_actualBounds = t.pMaxAB;
  c.twoPhaseRegionFix = t.fix;
  c.nSteph2p = t.nSteph2p;
  c.sphFundamental = t.sph;
  c.TSatLow = t.TSatLow;
  c.bubbleEnthalpy = heapCopy(t.bubbleH);
  c.dewEnthalpy = heapCopy(t.dewH);
  c.iBubble = heapCopy(t.iBubble);
  c.iDew = heapCopy(t.iDew);
  c.bubblePressure = heapCopy(t.bubbleP);
  c.dewPressure = heapCopy(t.dewP);
  c.sigmaBubble = heapCopy(t.sigma);
  c.Knotsp = heapCopy(t.Knotsp);
  c.Knotsh = heapCopy(t.Knotsh);
  // Layout 3 stores no saturation knots. The zeros are placeholders until the critical pressure
  // and temperature of the new table are known.
  c.KnotspSat = t.code == 3 ? heapZeros(t.nSat) : heapCopy(t.KnotspSat);
  c.KnotsTSat = t.code == 3 ? heapZeros(t.nSat) : heapCopy(t.KnotsTSat);
  // The second derivatives are only allocated here. naturalSpline fills them after the critical
  // state has completed the knots they depend on.
  for (Array a : {&SplineInterpolConfigStructure::bubbleEnthalpy_2,
                  &SplineInterpolConfigStructure::dewEnthalpy_2,
                  &SplineInterpolConfigStructure::sigmaBubble_2,
                  &SplineInterpolConfigStructure::bubblePressure_2,
                  &SplineInterpolConfigStructure::dewPressure_2})
    c.*a = heapZeros(t.nSat);
  // One test covers all the allocations above. c started out zeroed, so whatever was not allocated
  // is null when the failure path releases it.
  bool memory = c.bubbleEnthalpy && c.dewEnthalpy && c.iBubble && c.iDew && c.bubblePressure &&
                c.dewPressure && c.sigmaBubble && c.Knotsp && c.Knotsh && c.KnotspSat &&
                c.KnotsTSat && c.bubbleEnthalpy_2 && c.dewEnthalpy_2 && c.sigmaBubble_2 &&
                c.bubblePressure_2 && c.dewPressure_2;

  // Coefficient tables from the node data; the REBUILD_ tables are left for
  // a re-tabulation, taken over from one that ran, or built after all.
  bool warned = false;
  // m counts matrices in t.nodes, four to a table, so each skipped table that is in the file must
  // still advance it. Normally entropy (k = 2) uses matrices 8 to 11; with t.sph it is the only
  // table stored, its matrices are 0 to 3, and the skip leaves m alone.
  for (int k = 0, m = 0; k < 9 && memory; ++k) {
    if (t.sph && k != kEntropy) continue;
    const TableSlot& slot = kTables[k];
    const bool rebuildThis = flag(slot.rebuildKey);
    // The slot stays null here, for the re-tabulation to fill.
    if (rebuildThis && rebuild == SplineRebuild::retabulationFollows) {
      m += 4;
      continue;
    }
    // The table moves from config to c. Clearing the old pointer keeps releaseTable from freeing
    // it when the old configuration goes. If config has no such table, the one from the file is
    // built below.
    if (rebuildThis && rebuild == SplineRebuild::afterRetabulation && config.*slot.table) {
      c.*slot.table = config.*slot.table;
      config.*slot.table = nullptr;
      m += 4;
      continue;
    }
    if (rebuildThis && rebuild == SplineRebuild::noRetabulation && !warned) {
      KORVELLA_WARNING(context, kLoad, id,
                       "REBUILD_ keys take effect only with a source medium (MEDIUMNAME) that "
                       "can be tabulated; the tables of %s are built from the file.\n",
                       path.c_str());
      warned = true;
    }
    // Four consecutive matrices per table, in the order in which writeLayout stores nodes.m[0] to
    // nodes.m[3]. These are views into t.nodes, not copies.
    std::vector<double*> y = rowsOf(t.nodes, m, t.nP, t.nH), y1 = rowsOf(t.nodes, m + 1, t.nP, t.nH),
                         y2 = rowsOf(t.nodes, m + 2, t.nP, t.nH),
                         y12 = rowsOf(t.nodes, m + 3, t.nP, t.nH);
    c.*slot.table = splineTableFromNodes(c.Knotsp, c.Knotsh, t.nP, t.nH, y.data(), y1.data(),
                                         y2.data(), y12.data());
    memory = c.*slot.table != nullptr;
    m += 4;
  }
  // The key can switch off a fix that the file contains. The flag in c follows, so a later save of
  // this table writes no fix tables either.
  const bool fixOn = t.fix && !flag("NOTWOPHASEREGIONFIX");
  c.twoPhaseRegionFix = fixOn;
  double** fixNodes[3] = {nullptr, nullptr, nullptr};
  if (fixOn && memory) {
    c.Knotsh2p = heapZeros(t.nSteph2p);
    memory = c.Knotsh2p != nullptr;
    // Equal steps from 0 to 1: nSteph2p = 5 gives 0, 0.25, 0.5, 0.75 and 1. At least two knots are
    // needed for the division.
    for (int k = 0; memory && k < t.nSteph2p; ++k) c.Knotsh2p[k] = double(k) / (t.nSteph2p - 1);
    for (int q = 0; memory && q < t.fixTables; ++q) {
      std::vector<double*> y = rowsOf(t.fixNodes, q, t.fixRows, t.nSteph2p);
      // Layouts 8 and 11 get their coefficients at once. The older ones only have their nodes
      // copied here, and their coefficients follow after the critical state.
      if (t.code == 8 || t.code == 11) {
        NR_GetCoefficientsForData(c.Knotsp, c.Knotsh2p, &(c.*kFixTables[q]), t.fixRows,
                                  t.nSteph2p, y.data());
        memory = c.*kFixTables[q] != nullptr;
      } else {
        // The older layouts keep their node tables in the model.
        fixNodes[q] = NR_NewMatrix2D(t.pcIndex + 2, t.nSteph2p);
        memory = fixNodes[q] != nullptr;
        // The matrix has pcIndex + 2 rows, but only the fixRows rows present in the file are
        // filled. fixNodes has three slots, so an older layout may bring no more than three
        // tables.
        for (int i = 0; memory && i < t.fixRows; ++i)
          std::memcpy(fixNodes[q][i], y[i], t.nSteph2p * sizeof(double));
      }
    }
  }
  // The single exit for failed allocations: both the partly built c and the node matrices, which c
  // does not own, have to be released.
  if (!memory) {
    SplineInterpolation_releaseTable(&c);
    for (double**& n : fixNodes) NR_FreeMatrix2D(&n);
    KORVELLA_ERROR(context, kLoad, id, "Out of memory while loading %s.\n", path.c_str());
    return false;
  }

  // The critical pressure is the knot after index pcIndex (pcIndex = 40 means Knotsp[41]), and the
  // critical enthalpy is the last point of the bubble line.
  const double pcNew = c.Knotsp[t.pcIndex + 1];
  const double hcNew = c.bubbleEnthalpy[t.nSat - 1];
  // The pressure knots need only pcNew and can be set now; the temperature knots must wait for Tn
  // from the evaluation.
  if (t.code == 3) cosinePoints(c.KnotspSat, t.nSat, t.pMinAB, pcNew);
  c._flagInitialized = 1;
  // The critical state of the new table, through an evaluator record on it.
  CSplineInterpolationModel probe = evaluator;
  probe.modelData = &c;
  // probe is a copy of the model's own evaluator record, so these pointers still belong to the
  // current table. They are cleared so that the evaluation on c does not search with cells of
  // another grid.
  probe.cells = nullptr;
  probe.cellMask = nullptr;
  probe.clearOfDome = nullptr;
  probe.lineIntervals = nullptr;
  probe.lineSlicePer = nullptr;
  probe.lineSlices = nullptr;
  probe.temperatureEdges = nullptr;
  probe.clearStretches = nullptr;
  probe.domeSlices = nullptr;
  probe.domeSlicePer = nullptr;
  // Empty buckets have zero exponents, for which bucketCell returns false at any pressure.
  probe.pressureBuckets = {};
  // The critical knot can be the grid's last, where the soft limit would
  // read the state of a pressure inside the outer cell.
  probe.stateLimitation = 0;
  // The last cell found serves as a search hint, but it comes from the old grid. An index outside
  // the new one is reset to 0: with nP = 50 the valid rows are 0 to 48.
  auto* own = static_cast<SplineInterpolationCache*>(mixtureCache);
  int row = own ? own->cellRow : 0, column = own ? own->cellColumn : 0;
  row = row < 0 || row > t.nP - 2 ? 0 : row;
  column = column < 0 || column > t.nH - 2 ? 0 : column;
  double Tn, sn, dn, cpn, betan, kappan, wn, etan, lambdan, scratch;
  double* x = &scratch;
  // Only the critical state is wanted; the remaining outputs all go to the one scratch double.
  VLEFluid_SplineInterpolation_Values(&probe, &Tn, &sn, &dn, &cpn, &betan, pcNew, hcNew, &kappan,
                                      &wn, &etan, &lambdan, x, x, x, x, x, x, x, x, x, x, x, x, x,
                                      x, x, x, x, x, x, x, x, x, &row, &column, 0, &c);
  // The shifted layouts lack their last knots: they are the table's critical
  // point, and the splines over the knots are built only once it is back.
  if (t.code == 3) {
    // Layouts 7, 8 and 11 take neither branch, since they bring all their knots.
    cosinePoints(c.KnotsTSat, t.nSat, t.TSatLow, Tn);
  } else if (t.code >= 4 && t.code <= 6) {
    c.KnotsTSat[t.nSat - 1] = Tn;
    c.KnotspSat[t.nSat - 1] = pcNew;
  }
  naturalSpline(c.KnotspSat, c.bubbleEnthalpy, t.nSat, c.bubbleEnthalpy_2);
  naturalSpline(c.KnotspSat, c.dewEnthalpy, t.nSat, c.dewEnthalpy_2);
  // The last knots may come from the evaluation rather than the file, so the reader could not
  // check them. A critical temperature that is not finite, or not above the knot before it, is
  // caught here, before config is touched.
  if (!finiteIncreasing(c.KnotspSat, t.nSat) || !finiteIncreasing(c.KnotsTSat, t.nSat)) {
    SplineInterpolation_releaseTable(&c);
    for (double**& n : fixNodes) NR_FreeMatrix2D(&n);
    KORVELLA_ERROR(context, kLoad, id,
                   "File %s was refused: its saturation knots do not end at its critical point. "
                   "File was not loaded!\n",
                   path.c_str());
    return false;
  }
  naturalSpline(c.KnotsTSat, c.sigmaBubble, t.nSat, c.sigmaBubble_2);
  naturalSpline(c.KnotsTSat, c.bubblePressure, t.nSat, c.bubblePressure_2);
  naturalSpline(c.KnotsTSat, c.dewPressure, t.nSat, c.dewPressure_2);
  if (fixOn && t.code >= 4 && t.code <= 7) {
    // Layouts 4 and 5 lack the row at the critical knot: with pcIndex = 40 they have 41 rows,
    // layouts 6 and 7 have 42. writeLayout leaves out the same row for layout 5.
    const int rows = t.code >= 6 ? t.pcIndex + 2 : t.pcIndex + 1;
    for (int q = 0; q < 3; ++q)
      NR_GetCoefficientsForData(c.Knotsp, c.Knotsh2p, &(c.*kFixTables[q]), rows, t.nSteph2p,
                                fixNodes[q]);
  }

  // The new table goes live.
  releaseTable();
  // A plain member copy that hands the arrays of c over to config, so c must not be released from
  // here on. The old arrays had to be freed first, as this overwrites the pointers to them.
  config = c;
  qq2pNodes = fixNodes[0];
  qT2pNodes = fixNodes[1];
  qv2pNodes = fixNodes[2];
  // The version numbers run one behind the layout codes, except that layout 11 is version 8. The
  // save methods set the same numbers.
  fileVersion = t.code == 11 ? 8 : t.code - 1;
  pc = pcNew;
  hc = hcNew;
  Tc = Tn;
  sc = sn;
  dc = dn;
  cpc = cpn;
  betac = betan;
  kappac = kappan;
  lambdac = lambdan;
  etac = etan;
  TSatLow = t.TSatLow;
  TCricondentherm = config.KnotsTSat[t.nSat - 1];
  pCricondentherm = config.bubblePressure[t.nSat - 1];
  logpMax = std::log(config.p_max_actualBounds) / kLn15;
  logpMin = std::log(config.p_min_actualBounds) / kLn15;
  // The nP - 1 equal steps between the outer knots: bounds of 1 and 1.5^10 with nP = 11 give a
  // step of 1. pressureIndex uses it only for a first guess and corrects that by comparing knots.
  logpStep = (logpMax - logpMin) / (t.nP - 1);
  // pressureIndex reads these from the configuration, not from the model. While the step is still
  // 0 it skips the guess and bisects.
  config.logpMin = logpMin;
  config.logpMax = logpMax;
  config.logpStep = logpStep;
  if (M_i) M_i[0] = config.molar_mass;
  if (tableFileHasStrings(t.code)) {
    createDateTime = t.head.createDateTime;
    originalMediumName = t.head.originalMediumName;
    originalInterpolationParameters = t.head.originalInterpolationParameters;
    createVersion = t.head.createVersion;
    createRevision = t.head.createRevision;
  }
  KORVELLA_LOG(context, kLoad, id, "Interpolation file %s successfully loaded\n", path.c_str());
  KORVELLA_LOG(context, kLoad, id, "Molar Mass: %f\n", config.molar_mass);
  KORVELLA_LOG(context, kLoad, id, "Critical Pressure: %f\n", pc);
  KORVELLA_LOG(context, kLoad, id, "Pressure Interval: [%f:%f:%d]\n", config.p_min, config.p_max,
               config.nStepp);
  KORVELLA_LOG(context, kLoad, id, "Enthalpy Interval: [%f:%f:%d]\n", config.h_min, config.h_max,
               config.nSteph);
  return true;
}

// ---- writers --------------------------------------------------------------------


bool SplineInterpolationModel::writeLayout(const std::string& path, CallbackFunctions* context,
                                           int code) {
  SplineInterpolConfigStructure& c = config;
  // An empty model has nothing to save and returns false without a message.
  if (!c.nSteph || !c.nStepp || !c.nStepSat || !c.Knotsp || !c.KnotspSat) return false;
  // All nine tables must exist, or just entropy for a fundamental table. Checking before the file
  // is opened means that an incomplete table produces no output.
  for (int k = 0; k < 9; ++k)
    if ((!c.sphFundamental || k == kEntropy) && !(c.*kTables[k].table)) {
      KORVELLA_ERROR(context, kSave, -2, "File %s not written: the table is incomplete.\n",
                     path.c_str());
      return false;
    }
  const int nP = c.nStepp, nH = c.nSteph, nSat = c.nStepSat;
  const bool withStrings = tableFileHasStrings(code);
  // Layouts up to 7 store matrices through writeDoubleMatrix; later ones store each as one flat
  // run of doubles.
  const bool rowMatrices = code <= 7;
  const bool shifted = code == 5;
  // The shifted layout drops the last saturation knots, and its reader puts
  // the grid's critical knot and the table's temperature there. A grid that
  // ends below the source's critical pressure has saturation lines that run
  // on past it to the source's critical point: such a file would be refused
  // when read, so it is not written.
  if (shifted) {
    const double pcKnot = c.Knotsp[c._pcIndex + 1];
    // Relative to b, so for a knot at 5e6 Pa a difference of up to 5 Pa passes. A NaN on either
    // side compares false and stops the save.
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * std::fabs(b); };
    if (!near(pc, pcKnot) || !near(c.KnotspSat[nSat - 1], pcKnot) ||
        !near(c.KnotsTSat[nSat - 1], Tc)) {
      KORVELLA_ERROR(context, kSave, -2,
                     "File %s not written: its layout ends the saturation lines at the grid's "
                     "critical knot (%g Pa); the lines of this table end at %g Pa, %g K, its "
                     "critical point is at %g Pa, %g K. Save it in the current layout.\n",
                     path.c_str(), pcKnot, c.KnotspSat[nSat - 1], c.KnotsTSat[nSat - 1], pc, Tc);
      return false;
    }
  }
  AtomicFileWriter writer;
  FILE* f = writer.open(path);
  if (!f) {
    KORVELLA_FATAL(context, kSave, -2, "File %s not written!\n", path.c_str());
    return false;
  }
  TableFileHead head;
  head.typeCode = code;
  head.molar_mass = c.molar_mass;
  head.p_steps = nP;
  head.h_steps = nH;
  head.p_min = c.p_min;
  head.h_min = c.h_min;
  head.p_max = c.p_max;
  head.h_max = c.h_max;
  head.critical_pressure = pc;
  // Layouts up to 6 count the critical index from one: _pcIndex = 40 is written as 41.
  head.criticalIndex = c._pcIndex + (code <= 6 ? 1 : 0);
  if (withStrings) {
    Korvella_CMediumInformation* component =
        mediumInformation ? mediumInformation->get(mediumInformation, 0) : nullptr;
    // The details of the original source win over those of this model, so that loading and saving
    // a table again keeps its origin. The fallbacks apply when none were loaded.
    head.originalMediumName = !originalMediumName.empty() ? originalMediumName : loadFileName;
    head.originalInterpolationParameters =
        !originalInterpolationParameters.empty()
            ? originalInterpolationParameters
            : std::string(component && component->parameters ? component->parameters : "");
    head.createVersion = !createVersion.empty() ? createVersion : std::string(_version_str);
    head.createRevision = !createRevision.empty() ? createRevision : std::string("9392");
  }
  // The sequence of writes is the file format. Each && stops at the first failure, and ok carries
  // the result to the end.
  bool ok = writeTableFileHead(f, head) && writeInt32(f, c.critical_enthalpy_index) &&
            writeDouble(f, c.h_min_actualBounds) && writeDouble(f, c.h_max_actualBounds) &&
            writeDouble(f, c.h_stepsize) && writeInt32(f, nSat) &&
            writeDouble(f, c.p_min_actualBounds) && writeDouble(f, c.p_max_actualBounds) &&
            writeInt32(f, c.twoPhaseRegionFix);
  ok = ok && (shifted ? writeShiftedKnots(f, c.KnotspSat, nSat) && writeShiftedKnots(f, c.KnotsTSat, nSat)
                      : writeDoubles(f, c.KnotspSat, nSat) && writeDoubles(f, c.KnotsTSat, nSat));
  // Present only with the fix, so the length of the file depends on the flag written just before
  // the knots.
  if (c.twoPhaseRegionFix) ok = ok && writeInt32(f, c.nSteph2p);
  ok = ok && writeInt32(f, c.sphFundamental) && writeDoubles(f, c.bubbleEnthalpy, nSat) &&
       writeDoubles(f, c.dewEnthalpy, nSat);
  // From layout 7 on the indices are stored as they are. Older layouts count from one, begin with
  // an extra 0 and drop the last entry: 3, 5, 7 becomes 0, 4, 6. Both forms hold nP integers.
  for (const int* index : {c.iBubble, c.iDew}) {
    if (code >= 7) {
      for (int i = 0; i < nP; ++i) ok = ok && writeInt32(f, index[i]);
    } else {
      ok = ok && writeInt32(f, 0);
      for (int i = 0; i < nP - 1; ++i) ok = ok && writeInt32(f, index[i] + 1);
    }
  }
  // The layout has a fixed place for nSat values of sigma, so a table without them gets a tiny
  // constant instead of a gap.
  std::vector<double> noSigma;
  const double* sigma = c.sigmaBubble;
  if (!sigma) {
    noSigma.assign(nSat, 1e-20);
    sigma = noSigma.data();
  }
  ok = ok && writeDoubles(f, c.bubblePressure, nSat) && writeDoubles(f, c.dewPressure, nSat) &&
       writeDoubles(f, sigma, nSat) && writeDouble(f, TSatLow) && writeDoubles(f, c.Knotsp, nP) &&
       writeDoubles(f, c.Knotsh, nH);
  // One set of four matrices, reused for each table in turn.
  SplineNodeData nodes(nP, nH);
  ok = ok && nodes.ok();
  for (int k = 0; ok && k < 9; ++k) {
    if (c.sphFundamental && k != kEntropy) continue;
    // config holds coefficients only, so the node data that the file needs are recovered from them
    // here.
    NR_getRelevantData(c.Knotsp, c.Knotsh, c.*kTables[k].table, nP, nH, nodes.m[0], nodes.m[1],
                       nodes.m[2], nodes.m[3]);
    for (double** m : nodes.m)
      ok = ok && (rowMatrices ? writeDoubleMatrix(f, m, nP, nH) : writeDoubles(f, m[0], nP * nH));
  }
  if (ok && c.twoPhaseRegionFix) {
    // The fix tables cover the pressure knots 0 to _pcIndex + 1, up to and including the critical
    // one.
    const int rows = c._pcIndex + 2, n2p = c.nSteph2p;
    const int tables = code == 11 ? 4 : 3;
    const int writtenRows = code == 5 ? rows - 1 : rows;
    SplineNodeData fixNodes(rows, n2p);
    ok = fixNodes.ok();
    double*** kept[3] = {&qq2pNodes, &qT2pNodes, &qv2pNodes};
    for (int q = 0; ok && q < tables; ++q) {
      // The fourth table occurs only in layout 11, which does not use row matrices, so kept below
      // is never indexed beyond its three entries.
      double**** table = c.*kFixTables[q];
      if (table) {
        NR_getRelevantData(c.Knotsp, c.Knotsh2p, table, rows, n2p, fixNodes.m[0], fixNodes.m[1],
                           fixNodes.m[2], fixNodes.m[3]);
      } else {
        // Tables from older files have no entropy fractions: the identity.
        for (int i = 0; i < rows; ++i)
          for (int j = 0; j < n2p; ++j) fixNodes.m[0][i][j] = c.Knotsh2p[j];
      }
      if (rowMatrices) {
        ok = writeDoubleMatrix(f, fixNodes.m[0], writtenRows, n2p);
        // The older layouts keep the node tables they wrote.
        NR_FreeMatrix2D(kept[q]);
        *kept[q] = NR_NewMatrix2D(rows, n2p);
        // A single copy of the whole block, which relies on NR_NewMatrix2D storing its rows
        // contiguously. It includes the row that layout 5 does not write. If the allocation
        // failed, the member stays null and the save still goes on.
        if (*kept[q]) std::memcpy((*kept[q])[0], fixNodes.m[0][0], sizeof(double) * rows * n2p);
      } else {
        ok = writeDoubles(f, fixNodes.m[0][0], rows * n2p);
      }
    }
  }
  // commit() is reached only when every write succeeded, so an incomplete file is never committed.
  if (!ok || !writer.commit()) {
    KORVELLA_FATAL(context, kSave, -2, "File %s not written!\n", path.c_str());
    return false;
  }
  return true;
}

bool SplineInterpolationModel::saveData(const std::string& path, CallbackFunctions* context) {
  // fileVersion changes only after a successful save, to the value loadData would set on reading
  // this file back.
  const bool ok = writeLayout(path, context, TABLE_FILE_SPLINE);
  if (ok) fileVersion = 8;
  return ok;
}

bool SplineInterpolationModel::saveData_v7(const std::string& path, CallbackFunctions* context) {
  const bool ok = writeLayout(path, context, TABLE_FILE_SPLINE_8);
  if (ok) fileVersion = 7;
  return ok;
}

bool SplineInterpolationModel::saveData_v6(const std::string& path, CallbackFunctions* context) {
  const bool ok = writeLayout(path, context, TABLE_FILE_SPLINE_7);
  if (ok) fileVersion = 6;
  return ok;
}

bool SplineInterpolationModel::saveData_v4(const std::string& path, CallbackFunctions* context) {
  // The shifted layout has the extra condition on the critical point, so this can return false for
  // a table that the other layouts accept. fileVersion is left as it was.
  return writeLayout(path, context, TABLE_FILE_SPLINE_5);
}

}  // namespace Korvella
