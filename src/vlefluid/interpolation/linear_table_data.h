// The tables of a linear interpolation medium and their file: everything a
// loaded or tabulated table holds, without the model around it, so that the
// file reader can be exercised on its own.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"

namespace Korvella {

struct LinearTableData {
  LinearTableData() = default;
  ~LinearTableData();
  LinearTableData(const LinearTableData&) = delete;
  LinearTableData& operator=(const LinearTableData&) = delete;

  static double pressureCurve(double p);
  static double inversePressureCurve(double x);
  double getPressurefromIndex(int i, double* p) const;
  void setupPressureCurve();
  // Points the nine plane views of each side into its block.
  void updateMatrixLinks();
  void releaseTables();
  // Grid fields and saturation paths of loaded or tabulated tables.
  void deriveGrid();
  void deriveSaturationPaths();
  bool hasTables() const { return TR != nullptr; }

  int p_steps = 0, h_steps = 0, nRow = 0, nRColumn = 0, nLColumn = 0;
  double p_min = 0, h_min = 0, p_max = 0, h_max = 0;
  double hcSource = 0;
  double lnpStep = 0, lnpMin = 0, lnpMax = 0;
  // 1/lnpStep, for the first guess of a pressure search.
  double inverseLnpStep = 0;
  double pInnerMin = 0, pInnerMax = 0;
  std::vector<double> dhL, dhR;
  double*** tableL = nullptr;
  double*** tableR = nullptr;
  double** TL = nullptr;
  double** TR = nullptr;
  std::vector<double> hStartL, hStartR;
  double** rhoL = nullptr;
  double** rhoR = nullptr;
  double** sL = nullptr;
  double** sR = nullptr;
  double** cpL = nullptr;
  double** cpR = nullptr;
  double** betaL = nullptr;
  double** betaR = nullptr;
  double** kappaL = nullptr;
  double** kappaR = nullptr;
  double** aL = nullptr;
  double** aR = nullptr;
  double** etaL = nullptr;
  double** etaR = nullptr;
  double** lambdaL = nullptr;
  double** lambdaR = nullptr;
  std::vector<double> sigmaL, sigmaR;
  double** hsR = nullptr;
  double** hsL = nullptr;
  std::vector<double> sStartR, sStartL, dsL, dsR;
  double scSource = 0, sPcHmin = 0, sPcHmax = 0;
  int nsColumn = 0, nRsColumn = 0, nLsColumn = 0;
  double** hTR = nullptr;
  double** hTL = nullptr;
  std::vector<double> TStartR, TStartL, dTL, dTR;
  double TcSource = 0, TPcHmin = 0, TPcHmax = 0;
  int nTColumn = 0, nRTColumn = 0, nLTColumn = 0;
  double critical_pressure = 0;
  double TcLeft = 0;
  double molar_mass = 0;
  int pcIndex = 0;
  int cctIndex = 0;
  int cctPathIndex = 0;
  std::vector<double> pressureKnots;
  std::vector<double> TPathBubble, TPathDew;
  std::string originalMediumName, originalInterpolationParameters, createDateTime, createVersion,
      createRevision;
  std::string loadFileName, saveFileName;
  int numberOfCutoffPoints = 0;
  // Source nodes the source could not compute, and the first of them.
  int failedNodes = 0;
  double firstFailedP = 0, firstFailedH = 0;

};

// Reads a linear table file (layout 9 or 1) into data, which must hold no
// tables. Checks every count and block against the file before it allocates;
// false (with the messages of a refused file) leaves data without tables.
bool readLinearTableFile(const std::string& path, LinearTableData& data, CallbackFunctions* context);
// The same on an open file (closed by the reader); path names it in messages.
bool readLinearTableFile(FILE* file, const std::string& path, LinearTableData& data,
                         CallbackFunctions* context);
// Head texts for a table that holds none of its own.
struct LinearTableTexts {
  std::string parameters, version, revision;
};
// Writes layout 9, or layout 1 when old is set, through a temporary file
// renamed into place; false with a message when the file could not be written.
bool writeLinearTableFile(const std::string& path, const LinearTableData& data, bool old,
                          const LinearTableTexts& texts, CallbackFunctions* context);

}  // namespace Korvella
