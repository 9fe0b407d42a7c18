// The plain-record form of a VLE fluid model, for models written as functions
// rather than as classes: a table of operation pointers over caches with the
// layout of VLEFluidMixtureCache, the fixed-point values of the medium and the
// two-phase options. The spline-table evaluator is such a model; it keeps the
// defaults here for everything it does not compute itself.
//
// Every operation finds its record either as an argument or through the
// cache's cModel field. The records are read-only once initialised, so any
// number of caches may use one record on different threads.
#pragma once

#include "foundation/callback_functions.h"
#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/core/vlefluid_properties.h"

struct Korvella_CMediumInformation;
struct Korvella_CMediumMixtureInformation;
struct Korvella_CVLEFluidModel;
typedef struct Korvella_CVLEFluidModel Korvella_CVLEFluidModel;

// Operations on a two-input pair (a, b in the order of the pair's suffix).
typedef void (*Korvella_CVLEPairStep)(Korvella_CVLEFluidModel* record, double a, double b,
                                      const double* xi, VLEFluidMixtureCache* cache);
typedef void (*Korvella_CVLEPairStepNoRecord)(double a, double b, const double* xi,
                                              VLEFluidMixtureCache* cache);
typedef void (*Korvella_CVLEValueStep)(Korvella_CVLEFluidModel* record, double value,
                                       const double* xi, VLEFluidMixtureCache* cache);
typedef void (*Korvella_CVLECompositionStep)(Korvella_CVLEFluidModel* record, const double* xi,
                                             VLEFluidMixtureCache* cache);
typedef double (*Korvella_CVLEQualityStep)(VLEFluidMixtureCache* cache);
typedef void (*Korvella_CVLESaturationValues)(Korvella_CVLEFluidModel* record, double a, double b,
                                              double c, const double* xi,
                                              VLEFluidMixtureCache* cache, double* out);

// The five pairs a record serves, in slot order.
#define KORVELLA_CVLE_PAIRS(X) X(dTxi) X(phxi) X(psxi) X(pTxi) X(pdxi)

#define KORVELLA_CVLE_PAIR_SLOT(prefix, pair) Korvella_CVLEPairStep prefix##_##pair;
#define KORVELLA_CVLE_PAIR_SLOT_NR(prefix, pair) Korvella_CVLEPairStepNoRecord prefix##_##pair;
#define KORVELLA_CVLE_QUALITY_SLOT(pair) Korvella_CVLEQualityStep qualitySinglePhase_##pair;

// Getter slots, generated from the property tables.
#define KORVELLA_CVLE_STATE_GETTER_SLOT_0(pair, stem)                                     \
  double (*stem##_##pair)(Korvella_CVLEFluidModel * record, double a, double b,           \
                          const double* xi, VLEFluidMixtureCache* cache);
#define KORVELLA_CVLE_STATE_GETTER_SLOT_1(pair, stem)                                     \
  double (*stem##_##pair##n)(Korvella_CVLEFluidModel * record, double a, double b,        \
                             const double* xi, int n, VLEFluidMixtureCache* cache);
#define KORVELLA_CVLE_STATE_GETTER_SLOT(pair, word, stem, src, member, idx) \
  KORVELLA_CVLE_STATE_GETTER_SLOT_##idx(pair, stem)
#define KORVELLA_CVLE_SAT_GETTER_SLOT_0(suffix, stem)                                     \
  double (*stem##_##suffix)(Korvella_CVLEFluidModel * record, double v, const double* xi, \
                            VLEFluidMixtureCache* cache);
#define KORVELLA_CVLE_SAT_GETTER_SLOT_1(suffix, stem)                                     \
  double (*stem##_##suffix##n)(Korvella_CVLEFluidModel * record, double v,                \
                               const double* xi, int n, VLEFluidMixtureCache* cache);
#define KORVELLA_CVLE_SAT_GETTER_SLOT(suffix, word, stem, side, member, idx) \
  KORVELLA_CVLE_SAT_GETTER_SLOT_##idx(suffix, stem)
#define KORVELLA_CVLE_XI_GETTER_SLOT(stem) \
  double (*stem##_xi)(Korvella_CVLEFluidModel * record, const double* xi, VLEFluidMixtureCache* cache);
#define KORVELLA_CVLE_CRIT_GETTER_SLOT(word, stem, src, member) KORVELLA_CVLE_XI_GETTER_SLOT(stem)
#define KORVELLA_CVLE_CRICONDEN_GETTER_SLOT(word, stem, step, record, member) \
  KORVELLA_CVLE_XI_GETTER_SLOT(stem)

struct Korvella_CVLEFluidModel {
  void* modelData;
  VLEFluidMixtureCache* mixtureCache;
  VLEFluidMixtureCache* pureCache;
  int modelTag;

  // ---- group A: steps ---------------------------------------------------
  double (*pT_n)(int n, VLEFluidMixtureCache* cache);
  double (*TT_n)(int n, VLEFluidMixtureCache* cache);
  Korvella_CVLECompositionStep setCricondentherm_xi;
  Korvella_CVLECompositionStep setCricondenbar_xi;
#define KORVELLA_X(pair) KORVELLA_CVLE_PAIR_SLOT(setState, pair)
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(pair) KORVELLA_CVLE_PAIR_SLOT(setVLE, pair)
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
  Korvella_CVLEValueStep setSaturationProperties_Txi;
  Korvella_CVLEValueStep setSaturationProperties_pxi;
  Korvella_CVLEValueStep setSaturationProperties_dxi;
  Korvella_CVLEValueStep computeSaturationProperties_pxi;
  Korvella_CVLEValueStep computeSaturationProperties_Txi;
  Korvella_CVLEValueStep computeSaturationProperties_dxi;
#define KORVELLA_X(pair) KORVELLA_CVLE_PAIR_SLOT(computeProperties, pair)
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(pair) KORVELLA_CVLE_PAIR_SLOT(compute1PProperties, pair)
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(pair) KORVELLA_CVLE_PAIR_SLOT(compute2PProperties, pair)
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(pair) KORVELLA_CVLE_PAIR_SLOT_NR(computeVLEAdditionalProperties, pair)
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(pair) KORVELLA_CVLE_PAIR_SLOT(computeVLEProperties, pair)
  KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
  KORVELLA_CVLE_PAIRS(KORVELLA_CVLE_QUALITY_SLOT)
  Korvella_CVLESaturationValues computeSaturationValues_hp;
  Korvella_CVLESaturationValues computeSaturationValues_sp;
  Korvella_CVLESaturationValues computeSaturationValues_sT;
  void (*computeTransportProperties)(Korvella_CVLEFluidModel* record, VLEFluidMixtureCache* cache);
  Korvella_CVLECompositionStep computeCriticalPoint_xi;
  Korvella_CVLECompositionStep setCriticalPoint_xi;

  // ---- life cycle -------------------------------------------------------
  VLEFluidMixtureCache* (*constructProperties)(Korvella_CVLEFluidModel* record, int instanceId,
                                               int nc, CallbackFunctions* context, bool copy);
  void (*prepareProperties)(Korvella_CVLEFluidModel* record, VLEFluidMixtureCache* cache);
  void (*destroyProperties)(VLEFluidMixtureCache* cache);
  void (*enterModel)(Korvella_CVLEFluidModel* record, CallbackFunctions* context);
  void (*leaveModel)(Korvella_CVLEFluidModel* record, CallbackFunctions* context);

  // ---- fixed points and options ------------------------------------------
  double molarMass;
  double criticalPressure;
  double criticalTemperature;
  double triplePressure;
  double tripleTemperature;
  int speedOfSoundModel;
  int twoPhaseViscosityModel;
  unsigned char useOldTwoPhaseGamma;
  unsigned char useOldOnePhaseGamma;
  Korvella_CMediumMixtureInformation* mediumInformation;

  // ---- group B: getters -------------------------------------------------
#define KORVELLA_X(...) KORVELLA_PICK_dTxi(KORVELLA_CVLE_STATE_GETTER_SLOT, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_phxi(KORVELLA_CVLE_STATE_GETTER_SLOT, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_psxi(KORVELLA_CVLE_STATE_GETTER_SLOT, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_pTxi(KORVELLA_CVLE_STATE_GETTER_SLOT, __VA_ARGS__)
  KORVELLA_VLE_STATE_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_Txi(KORVELLA_CVLE_SAT_GETTER_SLOT, __VA_ARGS__)
  KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
#define KORVELLA_X(...) KORVELLA_PICK_pxi(KORVELLA_CVLE_SAT_GETTER_SLOT, __VA_ARGS__)
  KORVELLA_VLE_SATURATION_PROPERTIES(KORVELLA_X)
#undef KORVELLA_X
  KORVELLA_CVLE_XI_GETTER_SLOT(M)
  KORVELLA_VLE_CRITICAL_PROPERTIES(KORVELLA_CVLE_CRIT_GETTER_SLOT)
  KORVELLA_VLE_CRICONDEN_PROPERTIES(KORVELLA_CVLE_CRICONDEN_GETTER_SLOT)
  double (*M_i_n)(Korvella_CVLEFluidModel* record, int n, VLEFluidMixtureCache* cache);
  void (*destroy)(Korvella_CVLEFluidModel* record);

  char* mediumName;
};

// Defaults of every slot and options at their defaults; modelTag, the fixed
// points, useOldOnePhaseGamma, mediumInformation and mediumName are left.
void Korvella_CVLEFluidModel_initializeBase(Korvella_CVLEFluidModel* record);
// initializeBase, then the medium word, a deep copy of the medium information,
// the options SPEEDOFSOUNDMODEL, TWOPHASEVISCOSITYMODEL and USEOLDTWOPHASEGAMMA
// of component 0, and the fixed points at -1e300. The record must be zeroed.
void Korvella_CVLEFluidModel_initialize(Korvella_CVLEFluidModel* record,
                                        Korvella_CMediumMixtureInformation* information,
                                        CallbackFunctions* context);
// Releases a heap record: its compiled table's pointer structure when this was
// the table's last record, its caches, its copies; then the record itself.
void Korvella_CVLEFluidModel_destroy(Korvella_CVLEFluidModel* record);

// 0: no plain-record model; 1: a curve-array medium; 2: a compiled-in spline
// table registered under (part of) the base name of FILENAME.
int Korvella_CVLEFluidModelFactory_isValid(Korvella_CMediumInformation* component,
                                           CallbackFunctions* context);

// Defaults that other records and the wrapper classes call directly.
double Korvella_CVLEFluidModel_M_i_n(Korvella_CVLEFluidModel* record, int n,
                                     VLEFluidMixtureCache* cache);
double Korvella_CVLEFluidModel_pT_n(int n, VLEFluidMixtureCache* cache);
double Korvella_CVLEFluidModel_TT_n(int n, VLEFluidMixtureCache* cache);
#define KORVELLA_X(pair) double Korvella_CVLEFluidModel_qualitySinglePhase_##pair(VLEFluidMixtureCache* cache);
KORVELLA_CVLE_PAIRS(KORVELLA_X)
#undef KORVELLA_X
void Korvella_CVLEFluidModel_computeSaturationValues_hp(Korvella_CVLEFluidModel* record, double a,
                                                        double b, double c, const double* xi,
                                                        VLEFluidMixtureCache* cache, double* out);
void Korvella_CVLEFluidModel_computeSaturationValues_sp(Korvella_CVLEFluidModel* record, double a,
                                                        double b, double c, const double* xi,
                                                        VLEFluidMixtureCache* cache, double* out);
void Korvella_CVLEFluidModel_computeSaturationValues_sT(Korvella_CVLEFluidModel* record, double a,
                                                        double b, double c, const double* xi,
                                                        VLEFluidMixtureCache* cache, double* out);
void Korvella_CVLEFluidModel_computeCriticalPoint_xi(Korvella_CVLEFluidModel* record,
                                                     const double* xi, VLEFluidMixtureCache* cache);

// The record behind a cache (its cModel field).
inline Korvella_CVLEFluidModel* Korvella_CVLEFluidModel_of(const VLEFluidMixtureCache* cache) {
  return static_cast<Korvella_CVLEFluidModel*>(cache->cModel);
}
