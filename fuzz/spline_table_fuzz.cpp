// Feeds arbitrary bytes to the spline table-file reader. Whatever it accepts
// is rebuilt into coefficient tables, as a model does, so that every count it
// let through is one the builders can take.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "numerics/arrays.h"
#include "numerics/bicubic.h"
#include "vlefluid/interpolation/spline_table_reader.h"

namespace {

// Returns pointers into block, not copies, so block must outlive them and keep its size. Tables
// lie one after another, row by row: with m = 1, 3 rows and 4 columns, row 2 starts at (1 * 3 + 2)
// * 4 = 20.
std::vector<double*> rowsOf(std::vector<double>& block, int m, int rows, int columns) {
  std::vector<double*> r(rows);
  for (int i = 0; i < rows; ++i) r[i] = block.data() + (static_cast<size_t>(m) * rows + i) * columns;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::tmpfile();
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  // Moves back to the start, and is also needed to switch the stream from writing to reading.
  std::rewind(f);
  Korvella::SplineTableFile t;
  const std::string refusal = Korvella::readSplineTableFile(f, t);
  // Closing before the refusal check releases the temporary file on both paths.
  std::fclose(f);
  if (!refusal.empty()) return 0;
  // Takes complete groups of four tables: K = 10 gives m = 0 and 4, leaving out tables 8 and 9.
  for (int m = 0; m + 3 < t.K; m += 4) {
    std::vector<double*> y = rowsOf(t.nodes, m, t.nP, t.nH), y1 = rowsOf(t.nodes, m + 1, t.nP, t.nH),
                         y2 = rowsOf(t.nodes, m + 2, t.nP, t.nH),
                         y12 = rowsOf(t.nodes, m + 3, t.nP, t.nH);
    double**** table = nullptr;
    NR_generateCoefficients(t.Knotsp.data(), t.Knotsh.data(), &table, t.nP, t.nH, y.data(),
                            y1.data(), y2.data(), y12.data());
    NR_FreeMatrix4D(table, 0, 0);
  }
  if (t.fix) {
    std::vector<double> knots(t.nSteph2p);
    // Evenly spaced from 0 to 1, so 5 steps give 0, 0.25, 0.5, 0.75 and 1; the division needs at
    // least 2.
    for (int k = 0; k < t.nSteph2p; ++k) knots[k] = double(k) / (t.nSteph2p - 1);
    for (int q = 0; q < t.fixTables; ++q) {
      std::vector<double*> y = rowsOf(t.fixNodes, q, t.fixRows, t.nSteph2p);
      double**** table = nullptr;
      NR_GetCoefficientsForData(t.Knotsp.data(), knots.data(), &table, t.fixRows, t.nSteph2p,
                                y.data());
      NR_FreeMatrix4D(table, 0, 0);
    }
  }
  return 0;
}
