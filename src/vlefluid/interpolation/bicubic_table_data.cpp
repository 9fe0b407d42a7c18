/*
 * Holds a bicubic medium's tables in memory and moves them to and from their binary file. Reading
 * checks the head, the counts and each block before using them, rebuilds the patches from node
 * values and derivatives, and then splines the saturation lines. Writing goes the other way and
 * recovers the node data from the patches, so reader and writer must keep the same field order.
 * The configuration block only points into the vectors, so it has to be linked again after they
 * are resized. Cells with a missing corner are null pointers, which evaluation, saving and release
 * must all allow for.
 */
#include "vlefluid/interpolation/bicubic_table_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "foundation/message.h"
#include "foundation/table_file.h"
#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "numerics/splines.h"
#include "vlefluid/interpolation/spline_table_reader.h"

namespace Korvella {

namespace {

constexpr const char* kLoad = "BicubicSplineInterpolationModel::loadData";
constexpr const char* kSave = "BicubicSplineInterpolationModel::saveData";
// The natural logarithm of 1.5. It has to match the base in inversePressureCurve, or the two
// curves stop being inverses.
constexpr double kLn15 = 0.4054651081081644;
// Upper bound for the counts taken from a file. With rows and columns both below 2^20, the product
// 36 * rows * columns stays far inside 64 bits.
constexpr int kMaxCount = 1 << 20;

// Allocates before it reads, so n must already be checked; the table reader bounds the counts and
// calls fits first.
bool readVector(FILE* f, std::vector<double>& v, int n) {
  v.assign(static_cast<size_t>(n), 0.0);
  return readDoubles(f, v.data(), n);
}

// Refuses a vector shorter than n instead of reading past its end; a longer one is written only up
// to n.
bool writeVector(FILE* f, const std::vector<double>& v, int n) {
  return n <= static_cast<int>(v.size()) && writeDoubles(f, v.data(), n);
}

bool vectorsFinite(std::initializer_list<const std::vector<double>*> vectors) {
  for (const std::vector<double>* v : vectors)
    if (!allFinite(v->data(), v->size())) return false;
  return true;
}

bool vectorsIncreasing(std::initializer_list<const std::vector<double>*> vectors) {
  for (const std::vector<double>* v : vectors)
    if (!finiteIncreasing(v->data(), v->size())) return false;
  return true;
}

// Tells whether count more doubles can still be in the file. Dividing the bytes left avoids
// overflow in count * 8: with 100 bytes left, 12 doubles fit and 13 do not. A negative size from
// remainingBytes counts as a failure.
bool fits(FILE* f, long long count) {
  const long long left = remainingBytes(f);
  return count >= 0 && left >= 0 && count <= left / static_cast<long long>(sizeof(double));
}

// The end slopes of 1e30 ask the spline routine for zero curvature at both ends. With fewer than
// two knots, or fewer values than knots, y2 stays all zero and the interpolation is linear.
void naturalSpline(const std::vector<double>& x, const std::vector<double>& y,
                   std::vector<double>& y2) {
  y2.assign(x.size(), 0.0);
  if (x.size() >= 2 && y.size() >= x.size())
    NR_spline(x.data(), y.data(), static_cast<int>(x.size()), 1e30, 1e30, y2.data());
}

// A node whose own cell has no patch (a corner without data) is taken from
// another cell it bounds, so that saving and loading again keeps the valid
// nodes; a node no patch touches is written as a node without data (-1).
void nodesOfMissingCells(const double* x1, const double* x2, double**** table, int rows,
                         int columns, double** y, double** y1, double** y2, double** y12) {
  if (!table) return;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      if (y[r][c] != BICUBIC_NO_PATCH) continue;
      // Set to -1 first because the inner loops use that value to tell that the node is still
      // unfilled; it also remains if no neighbouring cell has a patch.
      y[r][c] = -1;
      y1[r][c] = y2[r][c] = y12[r][c] = 0;
      // Node (r, c) is a corner of cells r-1 and r by c-1 and c, clipped to the grid: row 3 looks
      // at cells 2 and 3, row 0 only at cell 0, and the last row only at cell rows - 2.
      for (int i = std::max(r - 1, 0); i <= std::min(r, rows - 2); ++i)
        for (int j = std::max(c - 1, 0); j <= std::min(c, columns - 2); ++j) {
          // The first neighbour with a patch supplies the value and the derivatives together;
          // later ones are skipped once the value is no longer -1.
          if (!table[i][j] || y[r][c] != -1) continue;
          double dxx, dyy;
          NR_bcu_evaluate_full(x1, x2, table, i, j, &y[r][c], x1[r], x2[c], &y1[r][c], &y2[r][c],
                               &dxx, &dyy, &y12[r][c]);
        }
    }
}

}  // namespace

BicubicTableData::BicubicTableData() = default;

BicubicTableData::~BicubicTableData() { releaseTables(); }

// Logarithm to base 1.5, so p = 2.25 gives 2 and inversePressureCurve(2) gives 2.25 back. p must
// be positive.
double BicubicTableData::pressureCurve(double p) { return std::log(p) / kLn15; }
double BicubicTableData::inversePressureCurve(double x) { return std::pow(1.5, x); }

// Copies raw pointers and sizes, not data. Anything that later reallocates one of these vectors
// leaves the block dangling until this runs again. Empty vectors are passed as null.
void BicubicTableData::linkConfig() {
  SplineInterpolConfigStructure& c = config;
  linesSummedBelow = 0;
  c.nStepp = static_cast<int>(knotsP.size());
  c.nStepSat = static_cast<int>(knotspSat.size());
  c.Knotsp = knotsP.empty() ? nullptr : knotsP.data();
  c.KnotspSat = knotspSat.empty() ? nullptr : knotspSat.data();
  c.KnotsTSat = knotsTSat.empty() ? nullptr : knotsTSat.data();
  c.bubbleEnthalpy = bubbleEnthalpy.empty() ? nullptr : bubbleEnthalpy.data();
  c.dewEnthalpy = dewEnthalpy.empty() ? nullptr : dewEnthalpy.data();
  c.bubblePressure = bubblePressure.empty() ? nullptr : bubblePressure.data();
  c.dewPressure = dewPressure.empty() ? nullptr : dewPressure.data();
  c.bubbleEnthalpy_2 = bubbleEnthalpy2.empty() ? nullptr : bubbleEnthalpy2.data();
  c.dewEnthalpy_2 = dewEnthalpy2.empty() ? nullptr : dewEnthalpy2.data();
  c.bubblePressure_2 = bubblePressure2.empty() ? nullptr : bubblePressure2.data();
  c.dewPressure_2 = dewPressure2.empty() ? nullptr : dewPressure2.data();
  if (!knotsP.empty()) {
    c.p_min_actualBounds = knotsP.front();
    c.p_max_actualBounds = knotsP.back();
    // The rows' ln p spacing, for the evaluator's cell search.
    if (knotsP.size() > 1 && knotsP.front() > 0) {
      c.logpMin = pressureCurve(knotsP.front());
      c.logpMax = pressureCurve(knotsP.back());
      // The spacing divides by the number of intervals, which is why a single row is excluded
      // above.
      c.logpStep = (c.logpMax - c.logpMin) / (knotsP.size() - 1);
    }
  }
  c.TSatLow = knotsTSat.empty() ? 0.0 : knotsTSat.front() - 1.0;
}

// Enthalpies are splined over the pressure knots, pressures and surface tension over the
// temperature knots. Linking comes last because the assignments to the second derivative vectors
// may move their storage.
void BicubicTableData::splineSaturation() {
  naturalSpline(knotspSat, bubbleEnthalpy, bubbleEnthalpy2);
  naturalSpline(knotspSat, dewEnthalpy, dewEnthalpy2);
  naturalSpline(knotsTSat, bubblePressure, bubblePressure2);
  naturalSpline(knotsTSat, dewPressure, dewPressure2);
  naturalSpline(knotsTSat, sigmaSat, sigmaSat_2);
  linkConfig();
}

// Rebuilds each row's starting enthalpy from its stored step and splines the starts over pressure.
// Steps, pressure rows, saturation splines and enthalpy limits must be in place, since edgeSlope
// is asked for the end slopes. A side lacking data keeps zeros.
void BicubicTableData::rowStartSplines() {
  const int nP = static_cast<int>(knotsP.size());
  const int nSat = static_cast<int>(knotspSat.size());
  for (int side = 0; side < 2; ++side) {
    const int n = side ? nStephVapour : nStephLiquid;
    const std::vector<double>& steps = side ? stepVapour : stepLiquid;
    const double limit = side ? highEnthalpy : lowEnthalpy;
    rowStart[side].assign(nP, 0.0);
    rowStart2[side].assign(nP, 0.0);
    if (nP < 2 || static_cast<int>(steps.size()) < nP || nSat < 2) continue;
    // Inverts step = (limit - start) / (n - 1). On the liquid side steps are negative: limit 100,
    // step -2 and n = 51 give a start of 200.
    for (int i = 0; i < nP; ++i) rowStart[side][i] = limit - steps[i] * (n - 1);
    // The tabulation's end slopes along the grid lines: the line's slope just
    // inside the first and the last row, none beyond the saturation knots.
    double ends[2];
    for (int end = 0; end < 2; ++end)
      ends[end] = edgeSlope(side, end, end ? knotsP.back() - 1 : knotsP.front() + 1);
    NR_spline(knotsP.data(), rowStart[side].data(), nP, ends[0], ends[1], rowStart2[side].data());
  }
  setupNearCriticalCells();
}

// The analytic derivative of the cubic in gridStart, where a falls and b rises by 1 / w per unit
// of p. It reads row i + 1, so i may be at most the last row but one.
double BicubicTableData::rowStartDerivative(int side, int i, double p) const {
  const std::vector<double>& x = knotsP;
  const std::vector<double>& y = rowStart[side];
  const std::vector<double>& y2 = rowStart2[side];
  const double w = x[i + 1] - x[i];
  const double a = (x[i + 1] - p) / w, b = 1.0 - a;
  return (y[i + 1] - y[i]) / w - (3 * a * a - 1) * w * y2[i] / 6.0 + (3 * b * b - 1) * w * y2[i + 1] / 6.0;
}

// The inverse of index. It needs the splines from rowStartSplines; hSat matters only in the first
// cell, where x < 1.
double BicubicTableData::enthalpy(int side, int i, double p, double x, double hSat) const {
  return enthalpyAt(side, gridStart(side, i, p), x, hSat);
}

// One node at -1 in values removes every cell it bounds, up to four for an inner node. Run it once
// per table: a second run would store the first cell's pointer again, which may by then be null.
void BicubicTableData::clearMissingCells(int side, int q, double** values, int rows, int columns) {
  double**** table = side ? vapour[q] : liquid[q];
  if (!table) return;
  (side ? firstCellVapour : firstCellLiquid)[q] = table[0][0];
  for (int i = 0; i + 1 < rows; ++i)
    for (int j = 0; j + 1 < columns; ++j)
      if (values[i][j] == -1 || values[i + 1][j] == -1 || values[i][j + 1] == -1 ||
          values[i + 1][j + 1] == -1)
        table[i][j] = nullptr;
}

// Can be called repeatedly, since both pointers are nulled after the release. The destructor and a
// failed load both rely on it.
void BicubicTableData::releaseTables() {
  for (int q = 0; q < kBicubicQuantities; ++q) {
    for (int side = 0; side < 2; ++side) {
      double****& table = side ? vapour[q] : liquid[q];
      double**& first = side ? firstCellVapour[q] : firstCellLiquid[q];
      if (table) {
        // Puts back the first cell that clearMissingCells may have nulled; without it the blocks
        // behind it could not be freed.
        if (first) table[0][0] = first;
        NR_FreeMatrix4D(table, 0, 0);
      }
      table = nullptr;
      first = nullptr;
    }
  }
  tablesValid = 0;
}

// ---- reading --------------------------------------------------------------------

bool readBicubicTableFile(const std::string& path, BicubicTableData& t, CallbackFunctions* context) {
  FILE* f = path.empty() ? nullptr : openFile(path, 0);
  if (!f) {
    KORVELLA_ERROR(context, kLoad, -2, "File %s not found!\n", path.c_str());
    return false;
  }
  return readBicubicTableFile(f, path, t, context);
}

// Takes over f and closes it on every path, so the caller must not close it again. The tables in t
// must be empty, because new ones overwrite the pointers without a release.
bool readBicubicTableFile(FILE* f, const std::string& path, BicubicTableData& t,
                          CallbackFunctions* context) {
  TableFileHead head;
  if (!readTableFileHead(f, &head)) {
    closeFile(f);
    KORVELLA_ERROR(context, kLoad, -2, "File %s is too short or damaged and was not loaded.\n",
                   path.c_str());
    return false;
  }
  // Recorded before the type check, so after a refusal the caller can still see which kind of file
  // it was.
  t.fileTypeCode = head.typeCode;
  if (head.typeCode != TABLE_FILE_BICUBIC) {
    KORVELLA_ERROR(context, kLoad, -2,
                   "File %s does not contain valid Bicubic Spline data! File was not loaded!\n",
                   path.c_str());
    if (head.typeCode == TABLE_FILE_LINEAR_OLD || head.typeCode == TABLE_FILE_LINEAR)
      KORVELLA_LOG(context, kLoad, -2, "It is a linear interpolation data file!\n");
    else if (head.typeCode >= TABLE_FILE_SPLINE_OBSOLETE && head.typeCode != TABLE_FILE_BICUBIC &&
             head.typeCode <= TABLE_FILE_SPLINE)
      KORVELLA_LOG(context, kLoad, -2, "It is an old Spline interpolation data file!\n");
    KORVELLA_FATAL(context, kLoad, -2, "Stopping loading procedure!\n");
    closeFile(f);
    return false;
  }
  int32_t nV = 0, nL = 0, rows = 0, nSat = 0, nH = 0;
  double hc = 0;
  // These fields follow the head in exactly the order writeBicubicTableFile puts them; the chain
  // stops at the first failed read.
  bool ok = readInt32(f, &nV) && readInt32(f, &nL) && readInt32(f, &rows) && readInt32(f, &nSat) &&
            readInt32(f, &nH) && readDouble(f, &hc);
  // The writer stores numbers only (a node without data is -1) and states are
  // answered from the values below: a NaN or an infinity among them is damage
  // that would reach a host as an answer, so the whole file is refused and the
  // message names the place.
  const char* notFinite = nullptr;
  // Passes the test result through and remembers only the first failing item, which decides the
  // message at the end.
  auto finite = [&](bool holds, const char* what) {
    if (!holds && !notFinite) notFinite = what;
    return holds;
  };
  const double headValues[] = {head.molar_mass, head.p_min, head.p_max, head.h_min,
                               head.h_max, head.critical_pressure, hc};
  ok = ok && finite(allFinite(headValues, std::size(headValues)), "a head value");
  // The counts must describe the grid before anything is sized by them.
  ok = ok && rows == head.p_steps && rows >= 2 && rows < kMaxCount && nH >= 2 && nH < kMaxCount &&
       nV >= 2 && nV <= nH && nL >= 2 && nL <= nH && nSat >= 2 && nSat < kMaxCount &&
       head.criticalIndex >= 0 && head.criticalIndex < rows && head.p_min > 0 &&
       head.p_max > head.p_min;
  // These values are stored before the arrays are read, so a file refused further on still leaves
  // its head values in t, though no tables.
  if (ok) {
    t.config.molar_mass = head.molar_mass;
    t.config.nSteph = head.h_steps;
    t.lowPressure = head.p_min;
    t.lowEnthalpy = head.h_min;
    t.highPressure = head.p_max;
    t.highEnthalpy = head.h_max;
    t.critical_pressure = head.critical_pressure;
    t.critical_pressure_index = head.criticalIndex;
    t.createDateTime = head.createDateTime;
    t.originalMediumName = head.originalMediumName;
    t.originalInterpolationParameters = head.originalInterpolationParameters;
    t.createVersion = head.createVersion;
    t.createRevision = head.createRevision;
    t.nStephVapour = nV;
    t.nStephLiquid = nL;
    t.hCritical = hc;
    KORVELLA_LOG(context, kLoad, -2, "Molar Mass: %f\n", head.molar_mass);
    KORVELLA_LOG(context, kLoad, -2, "Critical Pressure: %f\n", head.critical_pressure);
    KORVELLA_LOG(context, kLoad, -2, "Pressure Inverval: [%f:%f:%d]\n", head.p_min, head.p_max,
                 rows);
    KORVELLA_LOG(context, kLoad, -2, "Enthalpy Inverval: [%f:%f:%d]\n", head.h_min, head.h_max,
                 head.h_steps);
  }
  // Widened to 64 bits for the block sizes: 10000 rows by 10000 columns need 36 * 10^8 doubles,
  // more than an int holds.
  const long long R = rows, S = nSat, H = nH;
  // The sum counts two step arrays, four saturation arrays, the pressure rows, two saturation knot
  // arrays and two index arrays. With R = 100, S = 50 and H = 200 that is 1000 doubles, or 8000
  // bytes, checked before any vector is sized.
  ok = ok && fits(f, 2 * R + 4 * S + R + 2 * S + 2 * H) && readVector(f, t.stepLiquid, rows) &&
       readVector(f, t.stepVapour, rows) && readVector(f, t.bubbleEnthalpy, nSat) &&
       readVector(f, t.dewEnthalpy, nSat) && readVector(f, t.bubblePressure, nSat) &&
       readVector(f, t.dewPressure, nSat) && readVector(f, t.knotsP, rows) &&
       readVector(f, t.knotspSat, nSat) && readVector(f, t.knotsTSat, nSat) &&
       readVector(f, t.KnotshVapour, nH) && readVector(f, t.KnotshLiquid, nH);
  const std::initializer_list<const std::vector<double>*> knots = {
      &t.knotsP, &t.knotspSat, &t.knotsTSat, &t.KnotshVapour, &t.KnotshLiquid};
  // Finiteness is tested before order, so a NaN knot is named in the message. Knots must increase
  // strictly because the splines divide by their spacing.
  ok = ok && finite(vectorsFinite(knots), "a grid knot") &&
       finite(vectorsFinite({&t.stepLiquid, &t.stepVapour}), "a row's enthalpy step") &&
       finite(vectorsFinite({&t.bubbleEnthalpy, &t.dewEnthalpy, &t.bubblePressure, &t.dewPressure}),
              "a saturation value") &&
       vectorsIncreasing(knots);
  if (ok) {
    // The file holds nH index knots for each side; only the first nV or nL belong to nodes.
    t.KnotshVapour.resize(nV);
    t.KnotshLiquid.resize(nL);
  }
  // Node blocks: 36 layers (value and three derivatives of nine quantities).
  for (int side = 1; ok && side >= 0; --side) {
    // The vapour block comes first in the file, then the liquid one.
    const int n = side ? nV : nL;
    ok = fits(f, 36 * R * n);
    double*** block = nullptr;
    ok = ok && readDoubleMatrix_3D(f, block, 36, rows, n);
    // The layers lie in one block behind the first row.
    ok = ok && finite(allFinite(block[0][0], static_cast<size_t>(36 * R * n)),
                      side ? "a vapour-side node value" : "a liquid-side node value");
    const std::vector<double>& knotsH = side ? t.KnotshVapour : t.KnotshLiquid;
    for (int q = 0; ok && q < kBicubicQuantities; ++q) {
      double**** table = nullptr;
      // Quantity q owns layers 4q to 4q + 3: the value, its slope over pressure, its slope over
      // the index and the cross derivative. For q = 2 these are layers 8 to 11.
      NR_generateCoefficients(t.knotsP.data(), knotsH.data(), &table, rows, n, block[4 * q],
                              block[4 * q + 1], block[4 * q + 2], block[4 * q + 3]);
      (side ? t.vapour : t.liquid)[q] = table;
      ok = table != nullptr;
      if (ok) t.clearMissingCells(side, q, block[4 * q], rows, n);
    }
    if (block) NR_FreeMatrix3D(block, 36);
  }
  // Surface tension stands behind both node blocks, so it can be read only after them.
  ok = ok && fits(f, S) && readVector(f, t.sigmaSat, nSat) &&
       finite(vectorsFinite({&t.sigmaSat}), "a saturation surface tension");
  closeFile(f);
  if (!ok) {
    t.releaseTables();
    if (notFinite)
      KORVELLA_ERROR(context, kLoad, -2,
                     "File %s was refused: %s is not a finite number. File was not loaded!\n",
                     path.c_str(), notFinite);
    else
      KORVELLA_ERROR(context, kLoad, -2,
                     "File %s is damaged or inconsistent and was not loaded.\n", path.c_str());
    return false;
  }
  // Also links the configuration block, which sets the row and knot counts that the evaluator and
  // the writer use.
  t.splineSaturation();
  t.logPressureMax = BicubicTableData::pressureCurve(t.highPressure);
  t.logPressureMin = BicubicTableData::pressureCurve(t.lowPressure);
  t.logPressureStep = (t.logPressureMax - t.logPressureMin) / (rows - 1);
  t.fileTypeCode = TABLE_FILE_BICUBIC;
  return true;
}

// ---- writing --------------------------------------------------------------------

bool writeBicubicTableFile(const std::string& path, const BicubicTableData& t,
                           const BicubicTableTexts& texts, CallbackFunctions* context) {
  // Without tables nothing is opened and no message is given.
  if (!t.vapour[0] || !t.liquid[0]) return false;
  AtomicFileWriter writer;
  FILE* f = writer.open(path);
  // The row and saturation counts come from the configuration block, so linkConfig must have run
  // since the vectors were last sized.
  const int rows = t.config.nStepp, nSat = t.config.nStepSat, nH = t.config.nSteph;
  bool ok = f != nullptr;
  if (ok) {
    TableFileHead head;
    head.typeCode = TABLE_FILE_BICUBIC;
    head.molar_mass = t.config.molar_mass;
    head.p_steps = rows;
    head.h_steps = nH;
    head.p_min = t.lowPressure;
    head.h_min = t.lowEnthalpy;
    head.p_max = t.highPressure;
    head.h_max = t.highEnthalpy;
    head.critical_pressure = t.critical_pressure;
    head.criticalIndex = t.critical_pressure_index;
    // Texts from an earlier load or tabulation win, so saving a loaded table keeps its origin; the
    // fallbacks fill only empty ones.
    head.originalMediumName = !t.originalMediumName.empty() ? t.originalMediumName : t.loadFileName;
    head.originalInterpolationParameters = !t.originalInterpolationParameters.empty()
                                               ? t.originalInterpolationParameters
                                               : texts.parameters;
    head.createVersion = !t.createVersion.empty() ? t.createVersion : texts.version;
    head.createRevision = !t.createRevision.empty() ? t.createRevision : texts.revision;
    // The index knots are written with the requested count; each side reads
    // only its own nodes back.
    std::vector<double> index(static_cast<size_t>(nH));
    // All nH values are filled, since the reader demands increasing knots over the full length
    // before it cuts them.
    for (int k = 0; k < nH; ++k) index[k] = k;
    ok = writeTableFileHead(f, head) && writeInt32(f, t.nStephVapour) &&
         writeInt32(f, t.nStephLiquid) && writeInt32(f, rows) && writeInt32(f, nSat) &&
         writeInt32(f, nH) && writeDouble(f, t.hCritical) && writeVector(f, t.stepLiquid, rows) &&
         writeVector(f, t.stepVapour, rows) && writeVector(f, t.bubbleEnthalpy, nSat) &&
         writeVector(f, t.dewEnthalpy, nSat) && writeVector(f, t.bubblePressure, nSat) &&
         writeVector(f, t.dewPressure, nSat) && writeVector(f, t.knotsP, rows) &&
         writeVector(f, t.knotspSat, nSat) && writeVector(f, t.knotsTSat, nSat) &&
         writeVector(f, index, nH) && writeVector(f, index, nH);
  }
  for (int side = 1; ok && side >= 0; --side) {
    const int n = side ? t.nStephVapour : t.nStephLiquid;
    const std::vector<double> knotsH = [&] {
      std::vector<double> k(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) k[j] = j;
      return k;
    }();
    double*** block = NR_NewMatrix3D(36, rows, n);
    ok = block != nullptr;
    // Gives every entry a defined value before extraction, so no uninitialised memory can reach
    // the file.
    for (int i = 0; ok && i < 36; ++i)
      for (int r = 0; r < rows; ++r)
        for (int j = 0; j < n; ++j) block[i][r][j] = -42;
    for (int q = 0; ok && q < kBicubicQuantities; ++q) {
      double**** table = (side ? t.vapour : t.liquid)[q];
      NR_getRelevantData(t.knotsP.data(), knotsH.data(), table, rows, n, block[4 * q],
                         block[4 * q + 1], block[4 * q + 2], block[4 * q + 3]);
      // Must follow the extraction, whose marks for nodes without a patch it replaces. A node left
      // at -1 makes the reader clear its cells again.
      nodesOfMissingCells(t.knotsP.data(), knotsH.data(), table, rows, n, block[4 * q],
                          block[4 * q + 1], block[4 * q + 2], block[4 * q + 3]);
    }
    ok = ok && writeDoubleMatrix_3D(f, block, 36, rows, n);
    if (block) NR_FreeMatrix3D(block, 36);
  }
  // The commit is reached only when every write has succeeded, so a partial file never replaces an
  // existing one.
  ok = ok && writeVector(f, t.sigmaSat, nSat) && writer.commit();
  if (!ok) {
    writer.abandon();
    KORVELLA_ERROR(context, kSave, -2, "File %s could not be written.\n", path.c_str());
  }
  return ok;
}

}  // namespace Korvella
