// The work area of a least-squares refit of one spline table against its
// source medium. It lives in the model, but its vectors hold storage only
// while a table fit runs: every vector is 1-based (index 0 unused) and sized
// capacity + 1 for the duration of the fit, then released.
#pragma once

#include <utility>
#include <vector>

#include "numerics/preconditioning.h"

namespace Korvella {

struct SplineFitWorkArea {
  // Upper bounds of one fit; appends beyond them stop with one warning each.
  // Tests may lower them.
  int checkpointCapacity = 40000;
  int parameterCapacity = 10000;

  // Measurements. For a sign-change measurement P and H hold the row and the
  // column index of the node it watches.
  std::vector<double> checkpointP, checkpointH;
  std::vector<double> checkpointValue;   // the source value, transformed like the table
  std::vector<double> checkpointSigma;
  std::vector<double> checkpointTarget;  // what the least squares compare against
  std::vector<int> checkpointKind;
  int checkpointCount = 0;

  // Check points are admitted inside the closed check window; a node becomes
  // a free parameter only strictly inside the fit window.
  double pCheckMin = 0.0, pCheckMax = 0.0, hCheckMin = 0.0, hCheckMax = 0.0;
  double pFitMin = 0.0, pFitMax = 0.0, hFitMin = 0.0, hFitMax = 0.0;

  // The exported object function of the source for the fitted property.
  double (*fitSourceProperty)(double p, double h, const double* xi, void* object) = nullptr;

  // The table being fitted: its coefficients are rebuilt from the node table
  // and the three derivative tables on every model evaluation.
  double**** fitCoefficients = nullptr;
  double** fitNodes = nullptr;
  double** fitNodesDp = nullptr;
  double** fitNodesDh = nullptr;
  double** fitNodesDpDh = nullptr;

  // Free parameters: cells of the four node tables, with their kinds
  // (1 node value, 2 p-derivative, 3 h-derivative or corner mixed derivative,
  // 4 mixed derivative at the gap).
  std::vector<double*> freeParameters;
  std::vector<int> freeParameterKind;
  int freeParameterCount = 0;

  PredefinedPropertyPreconditioning fitPropertyType = PPP_temperature;
  bool useNormalSplines = false;
  bool noSigFix = false;
  int extrapolationMode = 1;

  // The options of one table fit, read once when it starts.
  bool normalize = false, superDenseCheckpoints = false, minimizeSignChanges = false,
       outputDebugTables = false, outputDebugResiduum = false;
  int regionExtension = 0;
  double twoPhaseWeight = 1.0, sigmaFixFactor = 1e4;
  double sphSigma[4] = {};  // T, d, cp, beta of an s(p,h) group; NaN: the point's weight
  bool gridRepaired = false;
  bool checkpointCapacityWarned = false, parameterCapacityWarned = false;  // once per fit
  bool noSigmaFix = false;  // only without NORMALIZE
  double lambdaReduction1 = 0.5, lambdaReduction2 = 0.1;
  int iterMin = 10, iterMax1 = 18, iterMax2 = 28, startIter = 2, endIter = 2;

  // Outcome of the last fit: chi-square after the first evaluation and at the
  // end, stages run, iterations of the last stage, and whether a parameter
  // became non-finite and stopped it.
  double firstChiSquare = 0.0, lastChiSquare = 0.0;
  int stagesRun = 0;
  std::vector<int> stageIterations;
  bool aborted = false;

  // Cells of the derivative tables that stay natural ends through the fit
  // without being parameters; the spline builder replaces a natural-end
  // marker by the slope it computed, so each rebuild marks them again.
  std::vector<double*> naturalEnds;
  // Parameters (1-based) whose cell the spline builder recomputes, so that
  // varying them changes nothing: they are held in every stage.
  std::vector<char> parameterHeld;
  // The derivative tables when the stages start: their end entries are end
  // conditions, which a non-finite trial step would spoil for good.
  std::vector<double> derivativeSnapshot;

  // Scratch of the model evaluations, 1-based: model values, the two
  // difference evaluations, and the parameters' difference steps.
  std::vector<double> modelValue, modelPlus, modelMinus, stepSize;

  // Node positions of the free parameters per family, for the diagnostic
  // files: 0 node values, 1 p-derivatives, 2 h-derivatives, 3 mixed.
  std::vector<std::pair<double, double>> parameterPositions[4];

  // With relative residuals a model value is divided by the measured value.
  double checkpointScale(int k) const { return normalize ? checkpointValue[k] : 1.0; }
};

}  // namespace Korvella
