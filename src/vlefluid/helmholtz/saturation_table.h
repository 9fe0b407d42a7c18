// The saturation line of one pure or pseudo-pure fluid as a table: one row
// per temperature with the saturated liquid (bubble) and vapour (dew) side,
// and cubic splines through it over temperature, bubble pressure and dew
// pressure, so that saturation states come without iteration.
//
// The table is column-major: column c of row i is ArraySaturation[c n + i],
// n rows, 22 columns of which 21 hold data:
//   0 T, 1 p', 2 p'', 3 dp'/dT, 4 dp''/dT, 5 d', 6 d'', 7 h', 8 h'', 9 s',
//   10 s'', 11 1/cp', 12 1/cp'', 13 1/kappa', 14 1/kappa'', 15 1/(beta'+0.01),
//   16 1/(beta''+0.01), 17 1/lambda', 18 1/lambda'', 19 eta', 20 eta''.
// Reciprocals are stored so that the splines stay smooth where cp and kappa
// diverge at the critical point. Between rows whose pressures differ by more
// than a quarter (near the triple point of a table of few rows) p is
// interpolated as ln p, over T and as the abscissa of the pressure splines,
// and the vapour density, which goes nearly as p, as ln d'': there a cubic in
// p missed the line by millikelvins, while ln p is nearly linear in 1/T.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/helmholtz/saturation_table_state_point.h"

namespace Korvella::Helmholtz {

inline constexpr int kSaturationColumns = 21;
inline constexpr int kSaturationColumnStride = 22;

class SplineInterpolationForSaturationProperties {
 public:
  SplineInterpolationForSaturationProperties(double criticalTemperature, double tripleTemperature,
                                             double criticalDensity, double criticalPressure);
  virtual ~SplineInterpolationForSaturationProperties();
  SplineInterpolationForSaturationProperties(const SplineInterpolationForSaturationProperties&) = delete;
  SplineInterpolationForSaturationProperties& operator=(const SplineInterpolationForSaturationProperties&) = delete;

  // The fluid's own computations.
  virtual void getOnePhaseState_dT(double d, double T, double* p, double* h, double* s, double* cp, double* beta,
                                   double* kappa) = 0;
  virtual void getOnePhaseTransportProperties_dT(double d, double T, StatePointData* record) = 0;
  virtual int CalculateSaturationProperties(double T, StatePointData* bubble, StatePointData* dew,
                                            CallbackFunctions* callbackFunctions) = 0;
  virtual void ReferenceState(int code, double T, double d, double h, double s, VLEFluidMixtureCache* cache) = 0;
  // True when the last failed saturation call found the vapour but no liquid
  // state on the fluid's own liquid line: the saturation line the fluid
  // publishes ends there, short of the critical point.
  virtual bool LiquidLineEndedBeforeCriticalPoint() const { return false; }
  // cp0/R at (d, T), an input of the conductivity models; -1 when unknown.
  virtual double getIdealGasHeatCapacityRatio_dT(double d, double T) {
    (void)d;
    (void)T;
    return -1;
  }

  void SetSaturationProperties(int row, StatePointData* bubble, StatePointData* dew) const;
  // Encodes both records into row *counter and advances it; false (nothing
  // written) when the table has no room left.
  bool CopySaturationDataToArray(int* counter, const StatePointData* bubble, const StatePointData* dew);
  // Builds the three spline sets; false when there is no table of at least
  // three rows (such a table is never evaluated).
  bool PrepareSaturationSplines();
  void SetSaturationProperties_T(double T, StatePointData* bubble, StatePointData* dew,
                                 VLEFluidMixtureCache* cache) const;
  void SetSaturationProperties_p(double p, StatePointData* bubble, StatePointData* dew,
                                 VLEFluidMixtureCache* cache) const;
  // T, p, dp/dT, d and kappa of both sides only (the rest stays as it was);
  // each equals SetSaturationProperties_T's to the bit.
  void SetSaturationDensities_T(double T, StatePointData* bubble, StatePointData* dew,
                                VLEFluidMixtureCache* cache) const;
  // T, p and dp/dT of both sides, d and h of the bubble side only (near the
  // critical end the whole state); each equals SetSaturationProperties_T's to
  // the bit.
  void SetBubbleDensityEnthalpy_T(double T, StatePointData* bubble, StatePointData* dew,
                                  VLEFluidMixtureCache* cache) const;

  // Computes the whole table from the solver; true when it ran without a
  // failure and holds at least three rows. The splines are prepared after it.
  bool TableSaturationProperties(double liquidStartDensity, double vapourStartDensity, int mode, int numberOfPoints,
                                 int multiplier, VLEFluidMixtureCache* cache);
  // Logs deviations of the prepared table from the fluid's own computations.
  void TestTable(VLEFluidMixtureCache* cache);

  // Table files in the data folder. fileName must be a plain file name; the
  // file is written under a temporary name and renamed when complete. The
  // loader refuses (false, table unchanged) a file whose counts, indices or
  // length do not fit.
  bool SaveToFile(const char* fileName) const;
  bool LoadFromFile(const char* fileName);
  bool SaveToPath(const std::string& path) const;
  bool LoadFromPath(const std::string& path);
  // Rows below the cricondentherm (in T) and the cricondenbar (in p) through
  // which the near-critical power law is fitted.
  static int temperatureStencil(int rows) { return rows < 800 ? 3 : rows / 200; }
  static int pressureStencil(int rows) { return rows < 600 ? 2 : rows / 200; }

  // The table as C source: an array <name>SaturationData and, in the header,
  // a macro that sets the table variables when mediumName equals the name.
  // The name must be a C identifier.
  void WriteSaturationTable(const char* tableName, FILE* source, FILE* header) const;

  bool hasTable() const { return ArraySaturation != nullptr && DimArraySaturation >= 3; }
  double column(int c, int row) const { return ArraySaturation[c * DimArraySaturation + row]; }
  double& column(int c, int row) { return ArraySaturation[c * DimArraySaturation + row]; }

  double* ArraySaturation = nullptr;
  double* SplineSecondDerivatives_T = nullptr;
  double* SplineSecondDerivatives_pBubble = nullptr;
  double* SplineSecondDerivatives_pDew = nullptr;
  int DimArraySaturation = 0;
  int IndexOfCricondenbar = 0;
  int IndexOfCricondentherm = 0;
  int IndexOfLastEntry = 0;
  int IndexOfTriplePoint = 0;
  bool OwnsArraySaturation = true;
  StatePointData CriticalState{};
  StatePointData CricondenbarState{};
  double DensityCritical;
  double TTriple;
  double PressureCriticalGiven;
  double pTriple = -1;
  double DensityMax = -1;
  std::string FileDate, FileVersion, FileBuild;

 protected:
  // Replaces the table by a zero-filled one of n rows that the object owns.
  void allocateTable(int n);
  void freeTable();
  // CricondenbarState and CriticalState from the bubble sides of their rows.
  void completeStatesFromTable();

 private:
  enum class Columns { All, Densities, BubbleDensityEnthalpy };
  // ln p' and ln p'' (rows 0..n-1 each), the second derivatives of their
  // splines over T, and the pressure spline sets over ln p; made with the
  // splines.
  std::vector<double> logPressure_;
  std::vector<double> logPressureOverT_;
  std::vector<double> logSplines_pBubble_;
  std::vector<double> logSplines_pDew_;
  // ln d'' and the second derivatives of its splines over ln p'' and T.
  std::vector<double> logDewDensity_;
  std::vector<double> logDewDensityOverLnp_;
  std::vector<double> logDewDensityOverT_;
  // d'' and its slope over T at the T splines' point, in a steep interval
  // from ln d''.
  void dewDensityAt_T(int lo, double Ts, double* d, double* slope) const;
  bool logarithmUsable_ = false;
  // Whether rows lo and lo + 1 of the pressure column lie more than the
  // steep factor apart.
  bool steepInterval(int pressureColumn, int lo) const;
  // The side's (0 bubble, 1 dew) pressure and dp/dT at Ts in interval lo of
  // the T splines.
  void pressureAt_T(int side, int lo, double Ts, double* p, double* dpdT) const;
  void saturationAt_T(double T, StatePointData* bubble, StatePointData* dew, VLEFluidMixtureCache* cache,
                      Columns columns) const;
  void decodeBubble(int row, StatePointData* record) const;
  // reciprocals: the splines' 1/cp, 1/kappa and 1/(beta + 0.01) of the side.
  void nearCriticalSide(double x, int k, int i0, int densityColumn, double sign, const double* abscissa,
                        double s0, const double* reciprocals, StatePointData* record, bool temperature) const;
};

}  // namespace Korvella::Helmholtz
