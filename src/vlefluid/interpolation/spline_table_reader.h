// Reading a spline table file into plain arrays, with every count, index,
// knot and size checked against the file before anything is allocated. The
// model builds its table from the result; nothing here touches a model.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/table_file.h"
#include "numerics/arrays.h"

namespace Korvella {

// Everything a spline file holds, in memory and checked.
struct SplineTableFile {
  TableFileHead head;
  int code = 0;
  int nP = 0, nH = 0, pcIndex = 0, cei = 0, nSat = 0;
  double hMinAB = 0, hMaxAB = 0, hStep = 0, pMinAB = 0, pMaxAB = 0;
  int fix = 0, nSteph2p = 0, sph = 0;
  std::vector<double> KnotspSat, KnotsTSat, bubbleH, dewH, bubbleP, dewP, sigma, Knotsp, Knotsh;
  std::vector<int> iBubble, iDew;
  double TSatLow = 0;
  int K = 0;  // node matrices
  std::vector<double> nodes;   // K x nP x nH
  int fixTables = 0, fixRows = 0;
  std::vector<double> fixNodes;  // fixTables x fixRows x nSteph2p
};

// Reads a whole spline file (type codes 3 to 8 and 11) from its start.
// Returns why it was refused, or an empty text when it was read; a code of
// another kind is left in t.code with the refusal "not a spline table".
std::string readSplineTableFile(FILE* f, SplineTableFile& t);

// True when the n values are all finite.
bool allFinite(const double* x, size_t n);

// True when the n values are finite and strictly increasing.
bool finiteIncreasing(const double* x, size_t n);

// The shifted knot form of the older layouts: 7 filler bytes, then all but
// the last 7 bytes of the array.
bool writeShiftedKnots(FILE* f, const double* v, int n);

inline constexpr int kSplineFileMaxKnots = 10000;

// The patches of a table from its node data, every cell built. A tabulated
// table stores -1 at the nodes of the two-phase gap, and the patches that
// reach into the gap from a saturation line hold that -1 at their far
// corners; the table's patches are therefore exactly those of its nodes,
// and none may be dropped for touching such a node. NULL when memory runs
// out.
double**** splineTableFromNodes(const double* x1, const double* x2, int n1, int n2, double** y,
                                double** y1, double** y2, double** y12);

// Node data of a table: value, d/dp, d/dh and d2/dpdh over the grid, as the
// writers extract them from the patches.
struct SplineNodeData {
  double** m[4] = {nullptr, nullptr, nullptr, nullptr};
  SplineNodeData(int rows, int columns) {
    for (double**& a : m) a = NR_NewMatrix2D(rows, columns);
  }
  ~SplineNodeData() {
    for (double**& a : m) NR_FreeMatrix2D(&a);
  }
  SplineNodeData(const SplineNodeData&) = delete;
  SplineNodeData& operator=(const SplineNodeData&) = delete;
  bool ok() const { return m[0] && m[1] && m[2] && m[3]; }
};

}  // namespace Korvella
