#include "vlefluid/interpolation/spline_table_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "numerics/arrays.h"
#include "numerics/bicubic.h"

namespace Korvella {

double**** splineTableFromNodes(const double* x1, const double* x2, int n1, int n2, double** y,
                                double** y1, double** y2, double** y12) {
  if (n1 < 2 || n2 < 2) return nullptr;
  double**** table = NR_NewMatrix4D(n1 - 1, n2 - 1, 4, 4);
  if (!table) return nullptr;
  for (int r = 0; r < n1 - 1; ++r)
    for (int c = 0; c < n2 - 1; ++c)
      NR_bcucof_reordered(y, y1, y2, y12, r, c, x1[r + 1] - x1[r], x2[c + 1] - x2[c], table[r][c]);
  return table;
}

namespace {

constexpr int kMaxKnots = kSplineFileMaxKnots;

bool readIntInRange(FILE* f, int* value, int lo, int hi) {
  int32_t v;
  if (!readInt32(f, &v) || v < lo || v > hi) return false;
  *value = v;
  return true;
}

bool readArray(FILE* f, std::vector<double>& v, size_t n) {
  if (n > static_cast<size_t>(INT32_MAX)) return false;
  v.resize(n);
  return readDoubles(f, v.data(), static_cast<int>(n));
}

// Matrices as count-prefixed row matrices (the older layouts), each of exactly
// rows x columns, appended to out.
bool readRowMatrices(FILE* f, std::vector<double>& out, int count, int rows, int columns) {
  for (int k = 0; k < count; ++k) {
    double** m = nullptr;
    if (!readDoubleMatrix(f, m, rows, columns)) {
      NR_FreeMatrix2D(&m);
      return false;
    }
    out.insert(out.end(), m[0], m[0] + static_cast<size_t>(rows) * columns);
    NR_FreeMatrix2D(&m);
  }
  return true;
}

// The shifted knot form: 7 filler bytes, then all but the last 7 bytes of the
// array; the last element is replaced later.
bool readShifted(FILE* f, std::vector<double>& v, int n) {
  std::vector<unsigned char> bytes(8 * static_cast<size_t>(n));
  if (readData(f, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
    return false;
  v.assign(n, 0.0);
  std::memcpy(v.data(), bytes.data() + 7, bytes.size() - 7);
  return true;
}

// True when every node of a cell outside the two-phase gap (a liquid cell up
// to iBubble, a vapour cell from iDew on) is finite in all node matrices.
bool answeredNodesFinite(const SplineTableFile& t) {
  const size_t nP = t.nP, nH = t.nH;
  std::vector<char> answered(nP * nH, 0);
  for (size_t i = 0; i + 1 < nP; ++i)
    for (size_t j = 0; j + 1 < nH; ++j)
      if (static_cast<int>(j) <= t.iBubble[i] || static_cast<int>(j) >= t.iDew[i])
        for (size_t corner : {i * nH + j, i * nH + j + 1, (i + 1) * nH + j, (i + 1) * nH + j + 1})
          answered[corner] = 1;
  for (size_t m = 0; m < static_cast<size_t>(t.K); ++m)
    for (size_t k = 0; k < nP * nH; ++k)
      if (answered[k] && !std::isfinite(t.nodes[m * nP * nH + k])) return false;
  return true;
}

// The body behind the head; why it was refused, or an empty text.
std::string readBody(FILE* f, SplineTableFile& t) {
  const int code = t.code;
  t.nP = t.head.p_steps;
  t.nH = t.head.h_steps;
  if (t.nP < 2 || t.nP > kMaxKnots || t.nH < 2 || t.nH > kMaxKnots) return "grid counts out of range";
  // The older layouts count the critical row from one; the raw value is
  // checked before that shift.
  const int shift = code <= 6 ? 1 : 0;
  if (t.head.criticalIndex < shift || t.head.criticalIndex > t.nP - 2 + shift)
    return "critical index out of range";
  t.pcIndex = t.head.criticalIndex - shift;
  if (!readIntInRange(f, &t.cei, 0, t.nH - 2)) return "critical enthalpy index out of range";
  if (!readDouble(f, &t.hMinAB) || !readDouble(f, &t.hMaxAB) || !readDouble(f, &t.hStep))
    return "file too short";
  if (!(t.hStep > 0.0) || !std::isfinite(t.hStep)) return "enthalpy step not positive";
  if (!readIntInRange(f, &t.nSat, 4, kMaxKnots)) return "saturation knot count out of range";
  if (!readDouble(f, &t.pMinAB) || !readDouble(f, &t.pMaxAB)) return "file too short";
  const long long nSat = t.nSat, nP = t.nP, nH = t.nH;
  if (code != 3) {
    int32_t fix;
    if (!readInt32(f, &fix)) return "file too short";
    t.fix = fix != 0;
    // nSteph2p and sphFundamental stand behind the knots; the body's size
    // depends on them.
    const long position = std::ftell(f);
    if (!skipBytes(f, 16 * nSat)) return "file too short";
    if (t.fix && !readIntInRange(f, &t.nSteph2p, 3, kMaxKnots)) return "two-phase knot count out of range";
    if (code >= 5) {
      int32_t sph;
      if (!readInt32(f, &sph)) return "file too short";
      t.sph = sph != 0;
    }
    if (std::fseek(f, position, SEEK_SET) != 0) return "file not readable";
  }
  t.K = t.sph ? 4 : 36;
  const long long n2p = t.nSteph2p, rows2 = t.pcIndex + 2;
  long long body = 0;
  if (code != 3) body += 16 * nSat + (t.fix ? 4 : 0) + (code >= 5 ? 4 : 0);
  body += 16 * nSat + 8 * nP + 24 * nSat + 8 + 8 * nP + 8 * nH;
  if (code == 8 || code == 11)
    body += 8 * t.K * nP * nH;
  else
    body += t.K * (4 + nP * (4 + 8 * nH));
  if (t.fix) {
    if (code == 11)
      t.fixTables = 4, t.fixRows = t.pcIndex + 2, body += 8 * 4 * rows2 * n2p;
    else if (code == 8)
      t.fixTables = 3, t.fixRows = t.pcIndex + 2, body += 8 * 3 * rows2 * n2p;
    else
      t.fixTables = 3, t.fixRows = t.pcIndex + (code >= 6 ? 2 : 1),
      body += 3 * (4 + t.fixRows * (4 + 8 * n2p));
  }
  const long long rest = remainingBytes(f);
  if (rest < 0 || body > rest) return "file shorter than its counts say";

  if (code != 3) {
    const bool shifted = code >= 4 && code <= 6;
    if (shifted ? !(readShifted(f, t.KnotspSat, t.nSat) && readShifted(f, t.KnotsTSat, t.nSat))
                : !(readArray(f, t.KnotspSat, t.nSat) && readArray(f, t.KnotsTSat, t.nSat)))
      return "file too short";
    const int checked = shifted ? t.nSat - 1 : t.nSat;
    if (!finiteIncreasing(t.KnotspSat.data(), checked) ||
        !finiteIncreasing(t.KnotsTSat.data(), checked))
      return "saturation knots not increasing";
    if (t.fix && !skipBytes(f, 4)) return "file too short";
    if (code >= 5 && !skipBytes(f, 4)) return "file too short";
  }
  if (!readArray(f, t.bubbleH, t.nSat) || !readArray(f, t.dewH, t.nSat)) return "file too short";
  for (std::vector<int>* index : {&t.iBubble, &t.iDew}) {
    index->assign(t.nP, 0);
    const int first = code >= 7 ? 0 : 1;
    if (first && !skipBytes(f, 4)) return "file too short";
    for (int i = 0; i < t.nP - first; ++i) {
      int32_t v;
      if (!readInt32(f, &v)) return "file too short";
      // Checked before the shift: the raw value may be any int32.
      if (v < first || v > t.nH - 1 + first) return "cell index out of range";
      (*index)[i] = v - first;
    }
    (*index)[t.nP - 1] = (*index)[t.nP - 2];
  }
  if (!readArray(f, t.bubbleP, t.nSat) || !readArray(f, t.dewP, t.nSat) ||
      !readArray(f, t.sigma, t.nSat) || !readDouble(f, &t.TSatLow) ||
      !readArray(f, t.Knotsp, t.nP) || !readArray(f, t.Knotsh, t.nH))
    return "file too short";
  if (!finiteIncreasing(t.Knotsp.data(), t.nP) || !finiteIncreasing(t.Knotsh.data(), t.nH))
    return "grid knots not increasing";
  if (code == 8 || code == 11) {
    if (!readArray(f, t.nodes, static_cast<size_t>(t.K) * t.nP * t.nH)) return "file too short";
  } else if (!readRowMatrices(f, t.nodes, t.K, t.nP, t.nH)) {
    return "node matrices do not match the grid";
  }
  if (t.fix) {
    if (code == 8 || code == 11) {
      if (!readArray(f, t.fixNodes, static_cast<size_t>(t.fixTables) * t.fixRows * t.nSteph2p)) return "file too short";
    } else if (!readRowMatrices(f, t.fixNodes, t.fixTables, t.fixRows, t.nSteph2p)) {
      return "two-phase matrices do not match the grid";
    }
  }
  // The writers store numbers wherever a state is answered from (a node the
  // source could not compute is -1, a missing patch -1e20): a NaN or an
  // infinity there is damage and would reach a host as an answer. Nodes
  // inside the two-phase gap only shape patches that no state reads.
  const double scalars[] = {t.head.molar_mass, t.head.p_min,  t.head.p_max, t.head.h_min,
                            t.head.h_max,      t.head.critical_pressure, t.hMinAB,
                            t.hMaxAB,          t.pMinAB,      t.pMaxAB,     t.TSatLow};
  if (!allFinite(scalars, std::size(scalars))) return "a head value or grid bound is not a finite number";
  for (const std::vector<double>* v : {&t.bubbleH, &t.dewH, &t.bubbleP, &t.dewP, &t.sigma})
    if (!allFinite(v->data(), v->size())) return "a saturation value is not a finite number";
  if (!answeredNodesFinite(t) || !allFinite(t.fixNodes.data(), t.fixNodes.size()))
    return "a node value is not a finite number";
  return {};
}

}  // namespace

bool allFinite(const double* x, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

bool finiteIncreasing(const double* x, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i])) return false;
    if (i > 0 && !(x[i] > x[i - 1])) return false;
  }
  return true;
}

bool writeShiftedKnots(FILE* f, const double* v, int n) {
  std::vector<unsigned char> bytes(8 * static_cast<size_t>(n), 0);
  std::memcpy(bytes.data() + 7, v, bytes.size() - 7);
  return writeData(f, bytes.data(), static_cast<int>(bytes.size())) ==
         static_cast<int>(bytes.size());
}

std::string readSplineTableFile(FILE* f, SplineTableFile& t) {
  if (!readTableFileHead(f, &t.head)) return "file too short";
  t.code = t.head.typeCode;
  if (!((t.code >= 3 && t.code <= 8) || t.code == 11)) return "not a spline table";
  return readBody(f, t);
}

}  // namespace Korvella
