// Reading a spline table file into plain arrays, with every count, index,
// knot and size checked against the file before anything is allocated. The
// model builds its table from the result; nothing here touches a model.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/table_file.h"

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

// True when the n values are finite and strictly increasing.
bool finiteIncreasing(const double* x, size_t n);

// The shifted knot form of the older layouts: 7 filler bytes, then all but
// the last 7 bytes of the array.
bool writeShiftedKnots(FILE* f, const double* v, int n);

inline constexpr int kSplineFileMaxKnots = 10000;

}  // namespace Korvella
