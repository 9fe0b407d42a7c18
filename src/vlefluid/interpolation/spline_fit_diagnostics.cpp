// Text files that show a table fit's parameters, check points and residuals,
// for plotting; nothing reads them back. They keep fixed names in the working
// folder and appear only complete, so a plot never picks up half a file.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "foundation/message.h"
#include "foundation/table_file.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"

namespace Korvella {

namespace {

constexpr const char* kDebugTables = "SplineInterpolationModel::OptimizeSplineSurface";
constexpr const char* kResiduum = "SplineInterpolationModel::myResidualFunction";

// A field of a line; an empty one is written as nothing between its tabs.
struct Field {
  // The conversion is implicit so that a conditional expression can yield either a number or
  // kEmpty, and a braced list can mix the two.
  Field(double v) : value(v) {}  // NOLINT: numbers are fields
  Field() : empty(true) {}
  double value = 0.0;
  bool empty = false;
};
const Field kEmpty;

// One tab-separated text file: a header line, then one line per record.
class DebugFile {
 public:
  // Keeps the pointer to the name without copying it, so the name must outlive the object. If the
  // file cannot be opened, file_ stays null, line() does nothing and finish() reports it.
  DebugFile(const char* name, const char* header) : name_(name) {
    file_ = writer_.open(name);
    if (file_) std::fprintf(file_, "%s\n", header);
  }
  explicit operator bool() const { return file_ != nullptr; }
  void line(const Field* fields, int count) {
    if (!file_) return;
    for (int q = 0; q < count; ++q) {
      // The tab goes before each field but the first, and before an empty field too, so later
      // columns keep their place: 1, empty, 3 gives 1, two tabs, 3.
      if (q) std::fputc('\t', file_);
      if (!fields[q].empty) std::fprintf(file_, "%g", fields[q].value);
    }
    std::fputc('\n', file_);
  }
  void line(std::initializer_list<Field> fields) {
    line(fields.begin(), static_cast<int>(fields.size()));
  }
  // Has to be the last call on the object, because the commit completes the file. A failed open
  // and a failed commit end in the same warning.
  void finish(CallbackFunctions* context, const char* function, int id) {
    if (file_ && writer_.commit()) return;
    KORVELLA_WARNING(context, function, id, "The diagnostic file \"%s\" could not be written.\n",
                     name_);
  }

 private:
  const char* name_;
  AtomicFileWriter writer_;
  FILE* file_ = nullptr;
};

}  // namespace

// fitRunPrepared calls this after the first rebuild of the coefficients and before any step, so
// the tables show the starting state of the fit.
void SplineInterpolationModel::fitWriteDebugTables(CallbackFunctions* context) {
  const SplineInterpolConfigStructure& c = config;
  const int n = c.nStepp, m = c.nSteph, id = messageId();
  if (n < 1 || m < 1 || !c.Knotsp || !c.Knotsh) return;
  // Turns the column index stored for row k into that column's enthalpy. A null index array or an
  // index outside 0 to m - 1 gives an empty field, so the row still keeps all its columns.
  auto column = [&](const int* index, int k) -> Field {
    return index && index[k] >= 0 && index[k] < m ? c.Knotsh[index[k]] : kEmpty;
  };
  {
    DebugFile f("SplineVisualizationOriginal.csv",
                "p\tbubbleEnthalpy_2DSpline\tdewEnthalpy_2DSpline");
    for (int k = 0; f && k < 50 * n; ++k) {
      // Each pressure interval is sampled at 50 points from its lower knot: k = 125 lies in
      // interval 2, halfway (25/50) to knot 3. With n = 3, k = 100 ends the loop before a knot
      // past the last one is read.
      const int cell = k / 50;
      if (cell >= n - 1) break;
      const double p = c.Knotsp[cell] + (c.Knotsp[cell + 1] - c.Knotsp[cell]) / 50.0 * (k % 50);
      f.line({p, VLEFluid_SplineInterpolation_h_bubble_pxi(&evaluator, xi, ownCache(), p),
              VLEFluid_SplineInterpolation_h_dew_pxi(&evaluator, xi, ownCache(), p)});
      if (p > pc + 50000.0) break;
    }
    f.finish(context, kDebugTables, id);
  }
  {
    DebugFile f("SplineVisualization.csv",
                "data.Knotsp\tbubbleEnthalpy_2DSpline\tdewEnthalpy_2DSpline\tKnotsh[iOuterBubble]"
                "\tKnotsh[data.iBubble]\tKnotsh[data.iDew]\tKnotsh[iOuterDew]");
    for (int i = 0; i < n; ++i)
      f.line({c.Knotsp[i], i < static_cast<int>(hBubbleRow.size()) ? hBubbleRow[i] : kEmpty,
              i < static_cast<int>(hDewRow.size()) ? hDewRow[i] : kEmpty, column(iOuterBubble, i),
              column(c.iBubble, i), column(c.iDew, i), column(iOuterDew, i)});
    f.finish(context, kDebugTables, id);
  }
  // The check point arrays count from 1 and leave slot 0 unused, hence the size less one. An empty
  // array gives -1, and the loops from 1 to count then write nothing.
  const int count = std::min(fit.checkpointCount, static_cast<int>(fit.checkpointP.size()) - 1);
  {
    DebugFile f("SplineVisualization2.csv", "checkpoint_p\tcheckpoint_h");
    for (int k = 1; k <= count; ++k) f.line({fit.checkpointP[k], fit.checkpointH[k]});
    f.finish(context, kDebugTables, id);
  }
  {
    DebugFile f("SplineVisualization3.csv",
                "x1_FreeParameterY\tx2_FreeParameterY\tx1_FreeParameterY_x1\tx2_FreeParameterY_x1\t"
                "x1_FreeParameterY_x2\tx2_FreeParameterY_x2\tx1_FreeParameterY_x1x2\t"
                "x2_FreeParameterY_x1x2\tcheckpoint_x1_\tcheckpoint_x2_\tihighp_x1_\tihighp_x2_\t"
                "iOuterhighp_x1_\tiOuterhighp_x2_\tilowp_x1_\tihighp_x2_\tiOuterlowp_x1_\t"
                "iOuterlowp_x2_");
    // The mixed-derivative family does not set the number of rows; entries
    // beyond it are not shown.
    const auto& pos = fit.parameterPositions;
    const int rows = std::max({count, n, static_cast<int>(pos[0].size()),
                               static_cast<int>(pos[1].size()), static_cast<int>(pos[2].size())});
    const int* perColumn[4] = {ihighp, iOuterhighp, ilowp, iOuterlowp};
    for (int k = 1; f && k <= rows; ++k) {
      Field fields[18];
      for (int family = 0; family < 4; ++family) {
        const bool has = k <= static_cast<int>(pos[family].size());
        fields[2 * family] = has ? pos[family][k - 1].first : kEmpty;
        fields[2 * family + 1] = has ? pos[family][k - 1].second : kEmpty;
      }
      fields[8] = k <= count ? fit.checkpointP[k] : kEmpty;
      fields[9] = k <= count ? fit.checkpointH[k] : kEmpty;
      const int col = k - 1;
      for (int a = 0; a < 4; ++a) {
        const int* index = perColumn[a];
        // These index arrays run over the columns and hold rows, the reverse of those passed to
        // column(), so col is held against m and the index against n.
        const bool has = col < m && index && index[col] >= 0 && index[col] < n;
        fields[10 + 2 * a] = has ? c.Knotsp[index[col]] : kEmpty;
        fields[11 + 2 * a] = has ? c.Knotsh[col] : kEmpty;
      }
      f.line(fields, 18);
    }
    f.finish(context, kDebugTables, id);
  }
  {
    DebugFile f("SplineVisualization_3dcheckpoint.csv", "x1\tx2\tx3");
    for (int k = 1; k <= count; ++k)
      f.line({fit.checkpointP[k], fit.checkpointH[k], fit.checkpointValue[k]});
    f.finish(context, kDebugTables, id);
  }
}

// Runs at the end of a model evaluation in myResidualFunction, with values indexed from 1. Every
// evaluation writes both files again under the same names, so what remains belongs to the last
// one.
void SplineInterpolationModel::fitWriteDebugResiduum(const double* modelValues,
                                                     CallbackFunctions* context) {
  if (!modelValues) return;
  const int count = std::min({fit.checkpointCount, static_cast<int>(fit.checkpointP.size()) - 1,
                              static_cast<int>(fit.checkpointSigma.size()) - 1,
                              static_cast<int>(fit.checkpointTarget.size()) - 1});
  const int id = messageId();
  {
    DebugFile f("SplineVisualization_3dfit.csv", "x1\tx2\tx3");
    for (int i = 1; i <= count; ++i)
      f.line({fit.checkpointP[i], fit.checkpointH[i], modelValues[i] / fit.checkpointSigma[i]});
    f.finish(context, kResiduum, id);
  }
  {
    // The third column is the deviation in units of sigma: target 10, model 9 and sigma 0.5 give
    // 2, so a positive value means that the model lies below the target.
    DebugFile f("SplineVisualization_3dresidual.csv", "x1\tx2\tx3");
    for (int i = 1; i <= count; ++i)
      f.line({fit.checkpointP[i], fit.checkpointH[i],
              (fit.checkpointTarget[i] - modelValues[i]) / fit.checkpointSigma[i]});
    f.finish(context, kResiduum, id);
  }
}

}  // namespace Korvella
