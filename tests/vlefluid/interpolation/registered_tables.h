// Two synthetic tables registered as compiled-in tables for the life of a
// fixture object, under "SYNTH_25X50" and "SYNTH_25X50_LONG", names that no
// table compiled into the library matches. Each constructor builds the cell
// structure of its own static record over the synthetic table's
// coefficients, as generated sources do.
#pragma once

#include "support/synthetic_spline_table.h"
#include "vlefluid/interpolation/spline_table_registry.h"

namespace korvella::test {

inline SyntheticTable* g_source = nullptr;
inline SplineInterpolConfigStructure g_tables[2];
inline int g_builds[2];

template <int k>
SplineInterpolConfigStructure* createTestTable() {
  SplineInterpolConfigStructure* obj = &g_tables[k];
  if (obj->_flagInitialized) return obj;
  ++g_builds[k];
  *obj = g_source->config;
  double***** fields[] = {&obj->TCMatrix,     &obj->vCMatrix,  &obj->sCMatrix,
                          &obj->cpinvCMatrix, &obj->betainvoffsetCMatrix,
                          &obj->kappainvCMatrix, &obj->wCMatrix, &obj->etaCMatrix,
                          &obj->lambdainvCMatrix};
  for (double***** f : fields) {
    double**** data = *f;
    *f = allocCMatrixPointer(obj->nStepp - 1, obj->nSteph - 1, 4);
    for (int i = 0; i < obj->nStepp - 1; ++i)
      for (int j = 0; j < obj->nSteph - 1; ++j)
        for (int r = 0; r < 4; ++r) (*f)[i][j][r] = data[i][j][r];
  }
  obj->_flagInitialized = 1;
  return obj;
}

class RegisteredTables {
 public:
  RegisteredTables() : table_(CovolumeGas(), SyntheticGrid()) {
    Korvella_SMI_registerCompiledTables();
    saved_ = Korvella_SMI_MediumNameCounter;
    g_source = &table_;
    add("SYNTH_25X50", &createTestTable<0>);
    add("SYNTH_25X50_LONG", &createTestTable<1>);
  }
  ~RegisteredTables() {
    for (SplineInterpolConfigStructure& t : g_tables) {
      if (t._flagInitialized) removeSplineInterpolConfigStructure(&t);
      t = SplineInterpolConfigStructure{};
    }
    g_builds[0] = g_builds[1] = 0;
    Korvella_SMI_MediumNameCounter = saved_;
    g_source = nullptr;
  }
  RegisteredTables(const RegisteredTables&) = delete;
  RegisteredTables& operator=(const RegisteredTables&) = delete;
  SyntheticTable& table() { return table_; }

 private:
  void add(const char* name, Korvella_SMI_Constructor constructor) {
    Korvella_SMI_ConstructorPointers[Korvella_SMI_MediumNameCounter] = constructor;
    Korvella_SMI_MediumNames[Korvella_SMI_MediumNameCounter] = name;
    ++Korvella_SMI_MediumNameCounter;
  }
  SyntheticTable table_;
  int saved_;
};

}  // namespace korvella::test
