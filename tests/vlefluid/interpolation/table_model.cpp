/*
 * Builds spline interpolation models for tests in two ways: from a table already in memory, or
 * from a medium name alone. A name is first parsed into a medium information object, which has to
 * exist before the model base is constructed from it. The table route then copies knots and
 * coefficients into the model's own config, makes the cache, and evaluates the table at its last
 * saturation point to fill in the critical data.
 */
#include "table_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/medium_mixture_information.h"
#include "numerics/arrays.h"

namespace korvella::test {

namespace {

template <typename T>
T* copyOf(const T* source, int n) {
  // An absent array stays null in the copy, and memcpy is not reached with a null source.
  if (!source) return nullptr;
  T* a = static_cast<T*>(std::malloc(n * sizeof(T)));
  std::memcpy(a, source, n * sizeof(T));
  return a;
}

double**** copyTable(double**** source, int rows, int columns) {
  if (!source) return nullptr;
  // Rows and columns count cells, each with a 4 by 4 coefficient patch. Only the innermost four
  // doubles are copied as a block, as the outer levels are pointers that belong to the new matrix.
  double**** t = NR_NewMatrix4D(rows, columns, 4, 4);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j)
      for (int k = 0; k < 4; ++k) std::memcpy(t[i][j][k], source[i][j][k], 4 * sizeof(double));
  return t;
}

}  // namespace

ParsedName::ParsedName(const char* name, CallbackFunctions* context)
    : information(Korvella_CMediumMixtureInformation_construct(name, context)) {
  information->processParameters(information, context);
  // Set after the parse, so that 1 stands whatever the parse left in the field.
  information->ncAutodetect = 1;
}

ParsedName::~ParsedName() { information->destroy(information); }

TableModel::TableModel(const SyntheticTable& table, CallbackFunctions* context,
                       const char* mediumName)
    : ParsedName(mediumName, context),
      SplineInterpolationModel(information, context, NoTable{}) {
  const SplineInterpolConfigStructure& s = table.config;
  SplineInterpolConfigStructure& c = config;
  // This copies the pointers along with the scalars, so until the copies below c shares its arrays
  // with the table. An array field added to the struct needs its own copy here too.
  c = s;
  const int nP = s.nStepp, nH = s.nSteph, nSat = s.nStepSat;
  c.iBubble = copyOf(s.iBubble, nP);
  c.iDew = copyOf(s.iDew, nP);
  c.Knotsp = copyOf(s.Knotsp, nP);
  c.Knotsh = copyOf(s.Knotsh, nH);
  for (double* SplineInterpolConfigStructure::*a :
       {&SplineInterpolConfigStructure::bubbleEnthalpy, &SplineInterpolConfigStructure::dewEnthalpy,
        &SplineInterpolConfigStructure::bubblePressure, &SplineInterpolConfigStructure::dewPressure,
        &SplineInterpolConfigStructure::sigmaBubble, &SplineInterpolConfigStructure::dewEnthalpy_2,
        &SplineInterpolConfigStructure::bubbleEnthalpy_2, &SplineInterpolConfigStructure::KnotspSat,
        &SplineInterpolConfigStructure::KnotsTSat, &SplineInterpolConfigStructure::sigmaBubble_2,
        &SplineInterpolConfigStructure::bubblePressure_2,
        &SplineInterpolConfigStructure::dewPressure_2})
    c.*a = copyOf(s.*a, nSat);
  c.Knotsh2p = copyOf(s.Knotsh2p, s.nSteph2p);
  // Between n knots lie n - 1 cells: 16 by 30 knots give 15 by 29 patches.
  for (double**** SplineInterpolConfigStructure::*t :
       {&SplineInterpolConfigStructure::TCMatrix, &SplineInterpolConfigStructure::vCMatrix,
        &SplineInterpolConfigStructure::sCMatrix, &SplineInterpolConfigStructure::cpinvCMatrix,
        &SplineInterpolConfigStructure::betainvoffsetCMatrix,
        &SplineInterpolConfigStructure::kappainvCMatrix, &SplineInterpolConfigStructure::wCMatrix,
        &SplineInterpolConfigStructure::etaCMatrix,
        &SplineInterpolConfigStructure::lambdainvCMatrix})
    c.*t = copyTable(s.*t, nP - 1, nH - 1);
  // These stop at row _pcIndex, whose upper pressure knot is Knotsp[_pcIndex + 1], the value taken
  // as pc below.
  for (double**** SplineInterpolConfigStructure::*t :
       {&SplineInterpolConfigStructure::qq2pCMatrix, &SplineInterpolConfigStructure::qT2pCMatrix,
        &SplineInterpolConfigStructure::qv2pCMatrix, &SplineInterpolConfigStructure::qs2pCMatrix})
    c.*t = copyTable(s.*t, s._pcIndex + 1, s.nSteph2p - 1);
  c._flagInitialized = 1;
  evaluator.modelData = &config;
  mixtureCache = pureCache = makeCache(0, 1, context, context != nullptr);
  // The critical data as a load computes them.
  pc = c.Knotsp[c._pcIndex + 1];
  hc = c.bubbleEnthalpy[nSat - 1];
  auto* cache = static_cast<SplineInterpolationCache*>(mixtureCache);
  double w, x;
  int row = 0, column = 0;
  // Needs pc, hc and the filled config. Outputs not kept all go to x, which is not read
  // afterwards.
  VLEFluid_SplineInterpolation_Values(&evaluator, &Tc, &sc, &dc, &cpc, &betac, pc, hc, &kappac,
                                      &w, &etac, &lambdac, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x,
                                      &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &x, &row,
                                      &column, 0, &c);
  TSatLow = c.KnotsTSat[0];
  TCricondentherm = c.KnotsTSat[nSat - 1];
  pCricondentherm = c.bubblePressure[nSat - 1];
  if (M_i) M_i[0] = c.molar_mass;
  prepareProperties(cache);
}


std::unique_ptr<Korvella::SplineInterpolationModel> splineModel(const std::string& name,
                                                                CallbackFunctions* context) {
  Korvella_CMediumMixtureInformation* info =
      Korvella_CMediumMixtureInformation_construct(name.c_str(), context);
  info->processParameters(info, context);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a refused name is reported
  // and the model is still built.
  EXPECT_TRUE(Korvella::SplineInterpolationModel::ThisModelMightBeApplicable(info, context))
      << name;
  auto model = std::make_unique<Korvella::SplineInterpolationModel>(info, context);
  info->destroy(info);
  return model;
}

}  // namespace korvella::test
