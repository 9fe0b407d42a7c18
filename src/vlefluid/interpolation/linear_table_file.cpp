// The linear table file: layout 9 (blocks, with the head's strings) and the
// old layout 1 (row matrices, no strings). The reader checks every count and
// block against the file before it allocates, and a file that does not fit is
// refused as a whole.
#include <cmath>
#include <cstdint>
#include <iterator>

#include "foundation/message.h"
#include "foundation/table_file.h"
#include "numerics/arrays.h"
#include "vlefluid/interpolation/linear_table_data.h"
#include "vlefluid/interpolation/spline_table_reader.h"

namespace Korvella {

namespace {

// Converts a linear interpolation table between its binary file and a LinearTableData. Reading
// passes through the head, the counts, the row vectors, the planes and then the hs and hT tables,
// all chained on one ok flag, so the first failure skips the remaining reads and ends in a single
// release and message. Once the file is closed, the grid and the saturation paths are derived in
// memory and used for the last consistency checks. Writing emits the same fields in the same
// order, so a change of layout has to be made on both sides.
constexpr const char* kLoad = "LinearInterpolationModel::loadData";
constexpr const char* kSave = "LinearInterpolationModel::saveData";
// Bounds columns and rows alike, which keeps the size products far inside 64 bits: 9 planes * 2^20
// rows * 2^21 columns of both sides is about 2e13.
constexpr int kMaxCount = 1 << 20;

// Left and right alternate, so an even index is a left plane; the order must match the planes
// array in the reader for the debug messages to name the right one.
const char* const kPlaneNames[18] = {"TL",    "TR",    "rhoL",   "rhoR",   "sL",     "sR",
                                     "cpL",   "cpR",   "betaL",  "betaR",  "kappaL", "kappaR",
                                     "aL",    "aR",    "etaL",   "etaR",   "lambdaL", "lambdaR"};

bool readVector(FILE* f, std::vector<double>& v, int n) {
  v.assign(static_cast<size_t>(n), 0.0);
  return readDoubles(f, v.data(), n);
}

// No length is written here, and the reader expects nRow values, so a vector of another size would
// shift everything behind it.
bool writeVector(FILE* f, const std::vector<double>& v) {
  return writeDoubles(f, v.data(), static_cast<int>(v.size()));
}

// The qualified name is needed: inside this unnamed namespace the overloads below and this one
// hide the pointer version.
bool allFinite(const std::vector<double>& v) { return Korvella::allFinite(v.data(), v.size()); }

// A matrix block of the numerical library: its values lie in one block
// behind the first innermost pointer.
bool allFinite(double* const* m, long long count) {
  // A null matrix counts as not finite, so a table that was never allocated refuses the file
  // instead of being dereferenced.
  return m && Korvella::allFinite(m[0], static_cast<size_t>(count));
}
// m[0] is the row list of the first plane, so count has to cover the values of all planes, not of
// one.
bool allFinite(double** const* m, long long count) { return m && allFinite(m[0], count); }

// Enough bytes left for count doubles (no allocation before this holds).
bool fits(FILE* f, long long count) {
  // Dividing the bytes left avoids overflow in count * 8: with 80 bytes left, 10 doubles fit and
  // 11 do not. A negative remainder is refused too.
  const long long left = remainingBytes(f);
  return count >= 0 && left >= 0 && count <= left / static_cast<long long>(sizeof(double));
}

// A row needs two nodes to have a step; with one, the row-end check in the reader would multiply
// the step by 0.
bool validCount(int n) { return n >= 2 && n <= kMaxCount; }

}  // namespace

// Only opens the file. The overload below takes over the handle and closes it on every path, so it
// must not be closed here as well.
bool readLinearTableFile(const std::string& path, LinearTableData& t, CallbackFunctions* context) {
  FILE* f = openFile(path, 0);
  if (!f) {
    KORVELLA_FATAL(context, kLoad, -2, "File %s not found!\n", path.c_str());
    return false;
  }
  return readLinearTableFile(f, path, t, context);
}

// Fills t step by step while ok holds. After a late refusal the matrices are gone, but scalars and
// vectors may keep what was read, so callers must go by the return value.
bool readLinearTableFile(FILE* f, const std::string& path, LinearTableData& t,
                         CallbackFunctions* context) {
  TableFileHead head;
  if (!readTableFileHead(f, &head)) {
    closeFile(f);
    KORVELLA_ERROR(context, kLoad, -2, "File %s is too short or damaged and was not loaded.\n",
                   path.c_str());
    return false;
  }
  const int code = head.typeCode;
  // Nothing has been stored in t yet, so a file of another kind leaves it unchanged; for known
  // spline codes the log says what the file is.
  if (code != TABLE_FILE_LINEAR && code != TABLE_FILE_LINEAR_OLD) {
    KORVELLA_ERROR(context, kLoad, -2,
                   "File %s does not contain linear interpolation data! File was not loaded!\n",
                   path.c_str());
    if (code == TABLE_FILE_SPLINE_OBSOLETE) {
      KORVELLA_LOG(context, kLoad, -2, "It is an old Spline interpolation data file!\n");
    } else if ((code >= TABLE_FILE_SPLINE_3 && code <= TABLE_FILE_SPLINE_8) ||
               code == TABLE_FILE_SPLINE) {
      KORVELLA_LOG(context, kLoad, -2, "It is a spline interpolation data file!\n");
      KORVELLA_LOG(context, kLoad, -2, "Molar Mass: %f\n", head.molar_mass);
      KORVELLA_LOG(context, kLoad, -2, "Critical Pressure: %f\n", head.critical_pressure);
      KORVELLA_LOG(context, kLoad, -2, "Pressure Interval: [%f:%f:%d]\n", head.p_min, head.p_max,
                   head.p_steps);
      KORVELLA_LOG(context, kLoad, -2, "Enthalpy Interval: [%f:%f:%d]\n", head.h_min, head.h_max,
                   head.h_steps);
    }
    closeFile(f);
    KORVELLA_FATAL(context, kLoad, -2, "Stopping loading procedure!\n");
    return false;
  }
  bool ok = true;
  // In file order these are the right columns, the left columns and the rows; they stay in locals
  // until the grid checks have passed.
  int32_t r17 = 0, r18 = 0, r19 = 0;
  double hc = 0;
  // p_min must be positive because deriveGrid takes its logarithm. 100 pressure steps need 101
  // rows, which is why a critical index equal to p_steps is still a valid row.
  ok = readInt32(f, &r17) && readInt32(f, &r18) && readInt32(f, &r19) && readDouble(f, &hc);
  // The head and the counts must describe a grid before anything is sized.
  ok = ok && head.p_steps >= 1 && head.p_steps < kMaxCount && r19 == head.p_steps + 1 &&
       validCount(r17) && validCount(r18) && std::isfinite(head.p_min) && head.p_min > 0 &&
       std::isfinite(head.p_max) && head.p_max > head.p_min && head.criticalIndex >= 0 &&
       head.criticalIndex <= head.p_steps && std::isfinite(head.molar_mass) &&
       std::isfinite(head.h_min) && std::isfinite(head.h_max) && std::isfinite(hc);
  if (ok) {
    t.molar_mass = head.molar_mass;
    t.p_steps = head.p_steps;
    t.h_steps = head.h_steps;
    t.p_min = head.p_min;
    t.h_min = head.h_min;
    t.p_max = head.p_max;
    t.h_max = head.h_max;
    t.critical_pressure = head.critical_pressure;
    t.pcIndex = head.criticalIndex;
    t.createDateTime = head.createDateTime;
    // For layout 1 the medium name already in t is left as it was.
    if (code == TABLE_FILE_LINEAR) t.originalMediumName = head.originalMediumName;
    t.originalInterpolationParameters = head.originalInterpolationParameters;
    t.createVersion = head.createVersion;
    t.createRevision = head.createRevision;
    t.nRColumn = r17;
    t.nLColumn = r18;
    t.nRow = r19;
    t.hcSource = hc;
    KORVELLA_LOG(context, kLoad, -2, "Interpolation file %s successfully loaded\n", path.c_str());
    KORVELLA_LOG(context, kLoad, -2, "Molar Mass: %f\n", t.molar_mass);
    KORVELLA_LOG(context, kLoad, -2, "Critical Pressure: %f\n", t.critical_pressure);
    KORVELLA_LOG(context, kLoad, -2, "Pressure Interval: [%f:%f:%d]\n", t.p_min, t.p_max, t.p_steps);
    KORVELLA_LOG(context, kLoad, -2, "Enthalpy Interval: [%f:%f:%d]\n", t.h_min, t.h_max, t.h_steps);
  }
  // Widened so that the size products below are computed in 64 bits; as int they could overflow
  // for counts that validCount accepts.
  const long long rows = t.nRow;
  ok = ok && fits(f, 4 * rows) && readVector(f, t.dhL, t.nRow) && readVector(f, t.dhR, t.nRow) &&
       readVector(f, t.hStartL, t.nRow) && readVector(f, t.hStartR, t.nRow);
  ok = ok && allFinite(t.dhL) && allFinite(t.dhR) && allFinite(t.hStartL) && allFinite(t.hStartR);
  if (ok && code == TABLE_FILE_LINEAR_OLD) {
    ok = fits(f, 9 * rows * (t.nRColumn + t.nLColumn));
    if (ok) {
      // Each side is allocated as one block of nine planes before reading, so that the old row
      // matrices land in the same arrangement as layout 9.
      t.tableR = NR_NewMatrix3D(9, t.nRow, t.nRColumn);
      t.tableL = NR_NewMatrix3D(9, t.nRow, t.nLColumn);
      ok = t.tableR && t.tableL;
    }
    // Must come before the planes array, which copies the view pointers: built earlier, it would
    // hold nulls.
    if (ok) t.updateMatrixLinks();
    double** planes[18] = {t.TL,    t.TR,    t.rhoL,   t.rhoR,   t.sL,     t.sR,     t.cpL,    t.cpR,     t.betaL,
                           t.betaR, t.kappaL, t.kappaR, t.aL,    t.aR,     t.etaL,   t.etaR,   t.lambdaL, t.lambdaR};
    for (int k = 0; ok && k < 18; ++k) {
      KORVELLA_DEBUG(context, kLoad, -2, "reading %s matrix. t.nRow=%d, t.nLColumn=%d, t.nRColumn=%d\n",
                     kPlaneNames[k], t.nRow, t.nLColumn, t.nRColumn);
      // Odd k is a right plane: k = 3 is rhoR and takes nRColumn, k = 2 is rhoL and takes
      // nLColumn.
      ok = readDoubleMatrixOldFormat(f, planes[k], t.nRow, k % 2 ? t.nRColumn : t.nLColumn);
    }
  } else if (ok) {
    ok = fits(f, 9 * rows * (t.nRColumn + t.nLColumn)) &&
         readDoubleMatrix_3D(f, t.tableR, 9, t.nRow, t.nRColumn) &&
         readDoubleMatrix_3D(f, t.tableL, 9, t.nRow, t.nLColumn);
    // Runs even if only one block was read; the side without a block then gets null views.
    if (t.tableR || t.tableL) t.updateMatrixLinks();
  }
  ok = ok && fits(f, 2 * rows) && readVector(f, t.sigmaL, t.nRow) && readVector(f, t.sigmaR, t.nRow);
  // Only nRs and nLs size the matrices that follow, so only they are range-checked; ns is stored
  // as read.
  int32_t ns = 0, nRs = 0, nLs = 0;
  ok = ok && readDouble(f, &t.scSource) && readDouble(f, &t.sPcHmin) && readDouble(f, &t.sPcHmax) &&
       readInt32(f, &ns) && readInt32(f, &nRs) && readInt32(f, &nLs) && validCount(nRs) &&
       validCount(nLs);
  if (ok) {
    t.nsColumn = ns;
    t.nRsColumn = nRs;
    t.nLsColumn = nLs;
  }
  // Reads one hs or hT matrix in the form of the file's layout. The table is taken by reference
  // because nothing in this function allocates it beforehand.
  auto readInverse = [&](double**& table, int columns) {
    if (!fits(f, rows * columns)) return false;
    return code == TABLE_FILE_LINEAR_OLD ? readDoubleMatrixOldFormat(f, table, t.nRow, columns)
                                         : readDoubleMatrix_2D(f, table, t.nRow, columns);
  };
  // Here the right side comes before the left, the reverse of the dhL and dhR group above.
  // Swapping two of these vectors would still compile and read the right number of bytes.
  ok = ok && readInverse(t.hsR, t.nRsColumn) && readInverse(t.hsL, t.nLsColumn) && fits(f, 4 * rows) &&
       readVector(f, t.sStartR, t.nRow) && readVector(f, t.sStartL, t.nRow) && readVector(f, t.dsR, t.nRow) &&
       readVector(f, t.dsL, t.nRow);
  int32_t nT = 0, nRT = 0, nLT = 0;
  ok = ok && readDouble(f, &t.TcSource) && readDouble(f, &t.TPcHmin) && readDouble(f, &t.TPcHmax) &&
       readInt32(f, &nT) && readInt32(f, &nRT) && readInt32(f, &nLT) && validCount(nRT) &&
       validCount(nLT);
  if (ok) {
    t.nTColumn = nT;
    t.nRTColumn = nRT;
    t.nLTColumn = nLT;
  }
  ok = ok && readInverse(t.hTR, t.nRTColumn) && readInverse(t.hTL, t.nLTColumn) && fits(f, 4 * rows) &&
       readVector(f, t.TStartR, t.nRow) && readVector(f, t.TStartL, t.nRow) && readVector(f, t.dTR, t.nRow) &&
       readVector(f, t.dTL, t.nRow);
  ok = ok && allFinite(t.sStartR) && allFinite(t.sStartL) && allFinite(t.dsR) && allFinite(t.dsL) &&
       allFinite(t.TStartR) && allFinite(t.TStartL) && allFinite(t.dTR) && allFinite(t.dTL);
  // The writer stores numbers only (a node out of the grid or not computed
  // is -1): a NaN or an infinity is damage, and it would reach a host as an
  // answer.
  const double scalars[] = {head.critical_pressure, t.scSource, t.sPcHmin, t.sPcHmax,
                            t.TcSource,             t.TPcHmin,  t.TPcHmax};
  // The order of the chain matters: the counts describe the allocated matrices only if every read
  // before this has succeeded.
  ok = ok && allFinite(scalars, std::size(scalars)) && allFinite(t.sigmaL) && allFinite(t.sigmaR) &&
       allFinite(t.tableR, 9 * rows * t.nRColumn) && allFinite(t.tableL, 9 * rows * t.nLColumn) &&
       allFinite(t.hsR, rows * t.nRsColumn) && allFinite(t.hsL, rows * t.nLsColumn) &&
       allFinite(t.hTR, rows * t.nRTColumn) && allFinite(t.hTL, rows * t.nLTColumn);
  // The single close for all outcomes past the type check; what follows works on memory alone.
  closeFile(f);
  if (ok) {
    // Has to precede the critical pressure check, which reads pressureKnots. Two pressures that
    // differ only in their last digits can have the same logarithm, giving a step of 0 that is
    // refused here.
    t.deriveGrid();
    ok = std::isfinite(t.lnpStep) && t.lnpStep > 0;
  }
  // The states are read against the critical pressure and along the rows,
  // which the writer places on the grid: the critical pressure is that of
  // the critical knot, and every row runs from its start to the table's end
  // of its side. A file that says otherwise answers states of another table.
  if (ok) {
    // The knots come from an exponential of a logarithm, so equality is tested with a relative
    // tolerance: at 4e6 Pa a difference of 0.004 Pa still passes.
    const double pc = t.pressureKnots[t.pcIndex];
    ok = std::fabs(t.critical_pressure - pc) <= 1e-9 * pc;
  }
  for (int i = 0; ok && i < t.nRow; ++i) {
    // A right row starting at 200000 with step 1000 and 301 nodes ends at 500000, which must be
    // h_max within about 7e-4. Left rows run down to h_min with a negative step. The added 1.0
    // keeps the tolerance above zero when start and end are both 0, and a zero step is refused
    // even if the row starts at its end.
    auto reachesEnd = [&](double start, double step, int n, double end) {
      const double last = start + (n - 1) * step;
      return step != 0 && std::fabs(last - end) <= 1e-9 * (std::fabs(start) + std::fabs(end) + 1.0);
    };
    ok = reachesEnd(t.hStartR[i], t.dhR[i], t.nRColumn, t.h_max) &&
         reachesEnd(t.hStartL[i], t.dhL[i], t.nLColumn, t.h_min);
  }
  if (ok) {
    // Dereferences TL and TR up to the critical row, so it may only run once the tables are known
    // to be complete.
    t.deriveSaturationPaths();
    ok = t.cctIndex >= 0 && t.cctIndex <= t.pcIndex;
  }
  // Common exit for every failure after the type check. releaseTables skips blocks that were never
  // allocated and clears the views, so hasTables is false afterwards.
  if (!ok) {
    t.releaseTables();
    KORVELLA_ERROR(context, kLoad, -2,
                   "File %s is damaged or inconsistent and was not loaded.\n", path.c_str());
    return false;
  }
  return true;
}

namespace {

// Writes through the atomic writer: the file appears only when complete.
template <typename Body>
bool writeTableFile(const std::string& path, CallbackFunctions* context, Body body) {
  AtomicFileWriter writer;
  FILE* f = writer.open(path);
  // The short circuit sets the order: body never receives a null file, and commit is reached only
  // when the whole body succeeded. Any failure abandons the temporary file.
  if (!f || !body(f) || !writer.commit()) {
    writer.abandon();
    KORVELLA_ERROR(context, kSave, -2, "File %s could not be written.\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool writeLinearTableFile(const std::string& path, const LinearTableData& t, bool old,
                          const LinearTableTexts& texts, CallbackFunctions* context) {
  // Without a right block there is nothing to write, and no file is opened.
  if (!t.tableR) return false;
  return writeTableFile(path, context, [&](FILE* f) {
    TableFileHead head;
    head.typeCode = old ? TABLE_FILE_LINEAR_OLD : TABLE_FILE_LINEAR;
    head.molar_mass = t.molar_mass;
    head.p_steps = t.p_steps;
    head.h_steps = t.h_steps;
    head.p_min = t.p_min;
    head.h_min = t.h_min;
    head.p_max = t.p_max;
    head.h_max = t.h_max;
    head.critical_pressure = t.critical_pressure;
    head.criticalIndex = t.pcIndex;
    // Texts the table brought along take precedence over the fallbacks, so loading a file and
    // saving it again keeps its original parameters, version and revision.
    head.originalMediumName = !t.originalMediumName.empty() ? t.originalMediumName : t.loadFileName;
    head.originalInterpolationParameters = !t.originalInterpolationParameters.empty()
                                               ? t.originalInterpolationParameters
                                               : texts.parameters;
    head.createVersion = !t.createVersion.empty() ? t.createVersion : texts.version;
    head.createRevision = !t.createRevision.empty() ? t.createRevision : texts.revision;
    // The counts go out as right columns, left columns, rows, the order in which the reader takes
    // them.
    bool ok = writeTableFileHead(f, head) && writeInt32(f, t.nRColumn) &&
              writeInt32(f, t.nLColumn) && writeInt32(f, t.nRow) && writeDouble(f, t.hcSource) &&
              writeVector(f, t.dhL) && writeVector(f, t.dhR) && writeVector(f, t.hStartL) &&
              writeVector(f, t.hStartR);
    // Layout 1 keeps the planes as row matrices, the sides interleaved.
    auto matrix = [&](double** m, int columns) {
      return old ? writeDoubleMatrix(f, m, t.nRow, columns)
                 : writeDoubleMatrix_2D(f, m, t.nRow, columns);
    };
    if (old) {
      // This order is part of layout 1 and must stay the same as in the reader; the file holds no
      // plane names to tell a swap by.
      double** planes[18] = {t.TL,    t.TR,    t.rhoL, t.rhoR, t.sL,   t.sR,
                             t.cpL,   t.cpR,   t.betaL, t.betaR, t.kappaL, t.kappaR,
                             t.aL,    t.aR,    t.etaL, t.etaR, t.lambdaL, t.lambdaR};
      for (int k = 0; ok && k < 18; ++k) ok = matrix(planes[k], k % 2 ? t.nRColumn : t.nLColumn);
    } else {
      // The right block goes first, as the reader expects.
      ok = ok && writeDoubleMatrix_3D(f, t.tableR, 9, t.nRow, t.nRColumn) &&
           writeDoubleMatrix_3D(f, t.tableL, 9, t.nRow, t.nLColumn);
    }
    // From here both layouts share one sequence and differ only in how matrix stores its rows. The
    // first failed write ends the chain, and the false result makes writeTableFile drop the file.
    return ok && writeVector(f, t.sigmaL) && writeVector(f, t.sigmaR) &&
           writeDouble(f, t.scSource) && writeDouble(f, t.sPcHmin) && writeDouble(f, t.sPcHmax) &&
           writeInt32(f, t.nsColumn) && writeInt32(f, t.nRsColumn) && writeInt32(f, t.nLsColumn) &&
           matrix(t.hsR, t.nRsColumn) && matrix(t.hsL, t.nLsColumn) && writeVector(f, t.sStartR) &&
           writeVector(f, t.sStartL) && writeVector(f, t.dsR) && writeVector(f, t.dsL) &&
           writeDouble(f, t.TcSource) && writeDouble(f, t.TPcHmin) && writeDouble(f, t.TPcHmax) &&
           writeInt32(f, t.nTColumn) && writeInt32(f, t.nRTColumn) && writeInt32(f, t.nLTColumn) &&
           matrix(t.hTR, t.nRTColumn) && matrix(t.hTL, t.nLTColumn) && writeVector(f, t.TStartR) &&
           writeVector(f, t.TStartL) && writeVector(f, t.dTR) && writeVector(f, t.dTL);
  });
}

}  // namespace Korvella
