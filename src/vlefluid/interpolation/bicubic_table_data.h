// The tables of a bicubic spline medium and their file (type code 10):
// saturation splines, the pressure rows and, per side of the dome, nine tables
// of bicubic patches over pressure and an enthalpy index. Kept apart from the
// model so that the file reader can be exercised on its own.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/interpolation/spline_interpol_config.h"

namespace Korvella {

inline constexpr int kBicubicQuantities = 9;

struct BicubicTableData {
  BicubicTableData();
  ~BicubicTableData();
  BicubicTableData(const BicubicTableData&) = delete;
  BicubicTableData& operator=(const BicubicTableData&) = delete;

  // The configuration block of the spline evaluator: pressure rows, the
  // saturation splines and their knots point into the vectors below.
  SplineInterpolConfigStructure config{};
  int fileTypeCode = 0;
  int tablesValid = 0;
  // The saturation knots' intervals below this one may be summed from the
  // lines' own splines (see lineInterval): 0 until the finished tables'
  // configuration block points at those splines, and again whenever it is
  // pointed anew.
  int linesSummedBelow = 0;
  int nStephVapour = 0, nStephLiquid = 0;
  int critical_pressure_index = 0;
  double lowPressure = 0, lowEnthalpy = 0, highPressure = 0, highEnthalpy = 0;
  std::vector<double> KnotshVapour, KnotshLiquid;
  std::vector<double> sigmaSat, sigmaSat_2;
  // Coefficient tables in the order T, v, s, 1/cp, 1/(beta + 0.1), 1/kappa,
  // w, eta, 1/lambda; a cell may be NULL (missing).
  double**** vapour[kBicubicQuantities] = {};
  double**** liquid[kBicubicQuantities] = {};
  double hCritical = -1e300;
  double logPressureStep = -1e300, logPressureMin = -1e300, logPressureMax = -1e300;
  KorvellaFullState cricondenbarState{}, cricondenthermState{};
  std::vector<double> stepLiquid, stepVapour;
  double critical_pressure = 0;
  std::string originalMediumName, originalInterpolationParameters, createDateTime, createVersion,
      createRevision, loadFileName, saveFileName;

  // Storage behind the configuration block's arrays.
  std::vector<double> knotsP, knotspSat, knotsTSat, bubbleEnthalpy, dewEnthalpy, bubblePressure,
      dewPressure, bubbleEnthalpy2, dewEnthalpy2, bubblePressure2, dewPressure2;

  // Per side (0 liquid, 1 vapour), the saturated enthalpy each pressure row
  // starts from and the clamped spline through them over the rows, with the
  // saturation line's slopes at the first and last row.
  std::vector<double> rowStart[2], rowStart2[2];
  void rowStartSplines();
  // Where the grid lines of a side run between two rows. The first line holds
  // the saturated states and follows the saturation line (hSat at p); from
  // the second on the lines run where the tables' own splines along them put
  // them, the spline through their row positions, which near the critical
  // pressure the saturation line does not; within the first cell the one
  // turns into the other. index is the coordinate of h on the side's grid at
  // (bent) pressure p in row i, enthalpy its inverse.
  double index(int side, int i, double p, double h, double hSat) const;
  // index in two steps, for many h at one p: the grid start's offset from
  // hSat at p, then the coordinate of h from it.
  double startOffset(int side, int i, double p, double hSat) const;
  double indexFrom(int side, double offset, double h, double hSat) const;
  double enthalpy(int side, int i, double p, double x, double hSat) const;
  // Where the side's grid starts at p in row i (startOffset plus hSat), and h
  // at index coordinate x from it.
  double gridStart(int side, int i, double p) const;
  double enthalpyAt(int side, double start, double x, double hSat) const;
  // The pressure cells around the critical pressure, across which the grid
  // lines swing from the saturation lines to the critical enthalpy (-1:
  // none), and per side and row the saturated enthalpy the grid starts from
  // and how it and the grid start move with p.
  static constexpr int kCellsBelow = 1, kCellsAbove = 0;
  int nearCriticalFirst = -1, nearCriticalLast = -1;
  bool nearCriticalCell(int i) const { return i >= nearCriticalFirst && i <= nearCriticalLast; }
  std::vector<double> rowSaturation[2], rowSaturationSlope[2], rowStartSlope[2];
  // Per side and pressure cell i, the grid start's offset (startOffset) at
  // its lower and its upper row: 2 i and 2 i + 1.
  std::vector<double> rowOffset[2];
  void setupNearCriticalCells();
  // The slope over p of the spline through the rows' start enthalpies in row i.
  double rowStartDerivative(int side, int i, double p) const;
  // The side's saturated enthalpy of the table at p (the critical enthalpy
  // above the critical pressure) and, with slope, its slope over p (0 beyond
  // the saturation knots, where the line holds its end value).
  double saturationEnthalpy(int side, double p, double* slope = nullptr) const;
  // The slope over p that the side's grid lines take at p by the first (end
  // 0) or the last row: the saturation line's, at most three times its mean
  // slope over the outer cell.
  double edgeSlope(int side, int end, double p) const;

  static double pressureCurve(double p);
  static double inversePressureCurve(double x);
  // Points the configuration block at the vectors (after they were sized).
  void linkConfig();
  // Natural splines of the saturation tables over their knots.
  void splineSaturation();
  void releaseTables();

 private:
  // The first cell of each table: it holds the table's blocks, and a missing
  // first cell must still be freed.
  double** firstCellVapour[kBicubicQuantities] = {};
  double** firstCellLiquid[kBicubicQuantities] = {};
  friend bool readBicubicTableFile(FILE*, const std::string&, BicubicTableData&, CallbackFunctions*);

 public:
  // Cells with a corner value of -1 evaluate as missing: their pointers are
  // cleared, the first cell kept aside for the release.
  void clearMissingCells(int side, int q, double** values, int rows, int columns);
};

// Inline: every state finds its grid point through these, and each caller's
// own copy of their tests predicts its own states.

inline double BicubicTableData::gridStart(int side, int i, double p) const {
  // The spline through the rows' start enthalpies at p in row i.
  const double* x = knotsP.data();
  const double* y = rowStart[side].data();
  const double* y2 = rowStart2[side].data();
  const double w = x[i + 1] - x[i];
  const double a = (x[i + 1] - p) / w, b = 1.0 - a;
  return a * y[i] + b * y[i + 1] +
         ((a * a * a - a) * y2[i] + (b * b * b - b) * y2[i + 1]) * w * w / 6.0;
}

inline double BicubicTableData::startOffset(int side, int i, double p, double hSat) const {
  return gridStart(side, i, p) - hSat;
}

// With S where the grid starts at p and D = S - hSat, the first cell (x < 1)
// has h = hSat + D x + (limit - hSat - D x) x / (n - 1), a quadratic in x;
// further on h = S + (limit - S) x / (n - 1), where hSat drops out: a state
// there waits for no saturated enthalpy.
inline double BicubicTableData::enthalpyAt(int side, double S, double x, double hSat) const {
  const int n = side ? nStephVapour : nStephLiquid;
  const double limit = side ? highEnthalpy : lowEnthalpy;
  const double start = x < 1.0 ? hSat + (S - hSat) * x : S;
  return start + (limit - start) * x / (n - 1);
}

inline double BicubicTableData::index(int side, int i, double p, double h, double hSat) const {
  return indexFrom(side, startOffset(side, i, p, hSat), h, hSat);
}

inline double BicubicTableData::indexFrom(int side, double D, double h, double hSat) const {
  const int n = side ? nStephVapour : nStephLiquid;
  const double limit = side ? highEnthalpy : lowEnthalpy;
  const double x = (h - hSat - D) * (n - 1) / (limit - hSat - D);
  if (x >= 1.0) return x;
  // a x^2 + b x + c = 0 with a = -D / (n - 1), b = D + (limit - hSat) / (n - 1),
  // c = hSat - h; the root that continues the linear part.
  const double a = -D / (n - 1), b = D + (limit - hSat) / (n - 1), c = hSat - h;
  // At the grid start (a saturated state) either form below gives the zero
  // -c / b, of the same sign, or both give NaN.
  if (c == 0.0) return -c / b;
  const double disc = b * b - 4.0 * a * c;
  if (a == 0.0 || !(disc >= 0.0)) return -c / b;
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  return c / q;
}

struct BicubicTableTexts {
  std::string parameters, version, revision;
};

// Reads a bicubic table file into data (which must hold no tables): checks
// every count and block against the file before it allocates, rebuilds the
// patches from the node data. False, with the messages of a refused file,
// leaves data without tables.
bool readBicubicTableFile(const std::string& path, BicubicTableData& data, CallbackFunctions* context);
bool readBicubicTableFile(FILE* file, const std::string& path, BicubicTableData& data,
                          CallbackFunctions* context);
// Writes the tables through a temporary file renamed into place; false with
// a message when it could not be written.
bool writeBicubicTableFile(const std::string& path, const BicubicTableData& data,
                           const BicubicTableTexts& texts, CallbackFunctions* context);

}  // namespace Korvella
