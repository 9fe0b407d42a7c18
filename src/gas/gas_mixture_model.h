// The ideal-gas mixture model of every gas medium: pure-gas components, at
// most one condensing component (vapour with liquid or solid condensate) and
// at most one ash component. One model per medium key, shared by every
// object and by-name call; the state of a call lives in its GasCache.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_mixture_information.h"
#include "gas/gas_cache.h"
#include "gas/pure_gas_model.h"
#include "numerics/newton.h"

// Information record of a one-component gas medium (host layout, 3104 bytes).
struct GasInfoStruct {
  char mediumName[256];
  char modelDescription[256];
  char literatureReference[2048];
  char remark[256];
  char dataSource[256];
  double T_min;
  double T_max;
  double reserved1;
  double reserved2;
};
// Texts empty, numbers -1.
GasInfoStruct GasInfoStruct_empty();

// Operations of the model, called through the model's table. Set-state and
// compute operations return 1 on success and 0 when the state failed (the
// cache is then marked failed, Part of the failure contract of GasCache).
struct GM_GasMixtureModel;
typedef int (*GM_SetXi)(const double* xi, GasCache* cache, GM_GasMixtureModel* model);
typedef int (*GM_SetT)(GasCache* cache, GM_GasMixtureModel* model, double T);
typedef int (*GM_SetpT)(GasCache* cache, GM_GasMixtureModel* model, double p, double T);
typedef int (*GM_SetXiAB)(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double a, double b);
typedef int (*GM_SetXiABC)(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double a, double b,
                           double c);
typedef double (*GM_ValueXiAB)(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double a,
                               double b);
typedef void (*GM_DryGas)(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double* xidg);
typedef double (*GM_ValueT)(GM_GasMixtureModel* model, double T);
typedef void (*GM_Transport)(GasCache* cache, GM_GasMixtureModel* model);

struct GM_GasMixtureOperations {
  GM_SetXi setMixtureProperties_xi;
  GM_SetT setPureComponentProperties_T;
  GM_SetpT setPureComponentProperties_pT;
  GM_SetXiAB setSimpleCondensingProperties_pTxi;
  GM_SetXiAB setSimpleCondensingProperties_phxi;
  GM_ValueT liquidDensity_T;
  GM_SetXiAB setState_pdxi;
  GM_SetXiAB setState_pTxi;
  GM_SetXiAB setState_phxi;
  GM_SetXiAB setState_hsxi;
  GM_SetXiAB setState_psxi;
  GM_ValueXiAB specificEnthalpy_pTxi;
  GM_DryGas massFractionDryGas_xi;
  GM_Transport computeTransportProperties;
  GM_SetXi computeMixtureProperties_xi;
  GM_SetT computePureComponentProperties_T;
  GM_SetpT computePureComponentProperties_pT;
  GM_SetXiABC computeSimpleCondensingProperties_pTxi;
  GM_SetXiAB computeSimpleCondensingProperties_phxi;
  GM_SetXiABC computeState_pTxi;
  GM_SetXiAB computeState_phxi;
  GM_SetXiAB computeState_hsxi;
  GM_SetXiAB computeState_psxi;
  GM_SetXiAB computeState_pdxi;
};

enum GM_SolverIndex : int {
  GM_SOLVER_ENTHALPY = 0,
  GM_SOLVER_ENTROPY = 1,
  GM_SOLVER_RELATIVE_HUMIDITY = 2,
  GM_SOLVER_MOLLIER = 3,
  GM_SOLVER_WETBULB_LIQUID = 4,
  GM_SOLVER_WETBULB_SOLID = 5,
  GM_SOLVER_COUNT = 6,
};

struct GM_GasMixtureModel {
  Korvella_CMediumMixtureInformation* info;  // own copy of the parsed name
  double* xiDefault;                         // [nc]
  double* molarMass;                         // [nc], kg/mol
  double T_min;
  double T_max;
  double T_freeze;  // condensate at or below is solid; -1 without condensing component
  double* hAtTriplePoint;  // [nc] at T_freeze
  double* hAtTmin;         // [nc]
  double* hAtTmax;         // [nc]
  int nc;
  GM_GasMixtureOperations operations;
  PureGasModel** pureGasModels;  // [nc]
  int condensingIndex;           // -1 none
  GasCache* byNameCache;
  GasCache* defaultCompositionCache;
  // Read-only during a solve: the state a solve works on lives in the cache.
  Korvella_CNewton solvers[GM_SOLVER_COUNT];
  double deltaHvAtTriplePoint;
  double deltaHdAtTriplePoint;
  double pSatAtTriplePoint;
  double deltaHAtTmin;
  double pSatAtTmin;
  double deltaHAtTmax;
  double pSatAtTmax;
  double newtonTolerance[2];  // residual, temperature
  int ashIndex;               // -1 none
  int* nasaTransport;         // [nc*nc] rows of the interaction table, or NULL
  void (*getInfoStruct)(GasInfoStruct* destination, GM_GasMixtureModel* model);
  void (*destroy)(GM_GasMixtureModel* model);
};

// Builds the model of a parsed name for the C model map; NULL after a message.
GM_GasMixtureModel* GasModelFactory_construct(Korvella_CMediumMixtureInformation* info, const double* xi,
                                              int nc, CallbackFunctions* context);
// Files the gas factory with the C model map; every gas entry point calls it
// before its first lookup. Idempotent and thread-safe.
void GasModelFactory_register();

int GM_GasMixtureModel_thisModelMightBeApplicable(Korvella_CMediumMixtureInformation* info,
                                                  CallbackFunctions* context);
GM_GasMixtureModel* GM_GasMixtureModel_construct(Korvella_CMediumMixtureInformation* info,
                                                 CallbackFunctions* context);
void GM_GasMixtureModel_destroy(GM_GasMixtureModel* model);
void GM_GasMixtureModel_getInfoStruct(GasInfoStruct* destination, GM_GasMixtureModel* model);

// The operations, also reachable through the table.
int GM_GasMixtureModel_computeMixtureProperties_xi(const double* xi, GasCache* cache, GM_GasMixtureModel* model);
int GM_GasMixtureModel_setMixtureProperties_xi(const double* xi, GasCache* cache, GM_GasMixtureModel* model);
int GM_GasMixtureModel_computePureComponentProperties_T(GasCache* cache, GM_GasMixtureModel* model, double T);
int GM_GasMixtureModel_setPureComponentProperties_T(GasCache* cache, GM_GasMixtureModel* model, double T);
int GM_GasMixtureModel_computePureComponentProperties_pT(GasCache* cache, GM_GasMixtureModel* model, double p,
                                                         double T);
int GM_GasMixtureModel_setPureComponentProperties_pT(GasCache* cache, GM_GasMixtureModel* model, double p,
                                                     double T);
int GM_GasMixtureModel_computeSimpleCondensingProperties_pTxi(const double* xi, GasCache* cache,
                                                              GM_GasMixtureModel* model, double p, double T,
                                                              double fractionSolid);
int GM_GasMixtureModel_computeSimpleCondensingProperties_phxi(const double* xi, GasCache* cache,
                                                              GM_GasMixtureModel* model, double p, double h);
int GM_GasMixtureModel_setSimpleCondensingProperties_pTxi(const double* xi, GasCache* cache,
                                                          GM_GasMixtureModel* model, double p, double T);
int GM_GasMixtureModel_setSimpleCondensingProperties_phxi(const double* xi, GasCache* cache,
                                                          GM_GasMixtureModel* model, double p, double h);
int GM_GasMixtureModel_computeState_pTxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double p,
                                         double T, double fractionSolid);
int GM_GasMixtureModel_computeState_phxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double p,
                                         double h);
int GM_GasMixtureModel_computeState_psxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double p,
                                         double s);
int GM_GasMixtureModel_computeState_pdxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double p,
                                         double d);
int GM_GasMixtureModel_computeState_hsxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double h,
                                         double s);
int GM_GasMixtureModel_setState_pTxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double p,
                                     double T);
int GM_GasMixtureModel_setState_phxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double p,
                                     double h);
int GM_GasMixtureModel_setState_psxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double p,
                                     double s);
int GM_GasMixtureModel_setState_pdxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double p,
                                     double d);
int GM_GasMixtureModel_setState_hsxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double h,
                                     double s);
double GM_GasMixtureModel_specificEnthalpy_pTxi(const double* xi, GasCache* cache, GM_GasMixtureModel* model,
                                                double p, double T);
void GM_GasMixtureModel_massFractionDryGas_xi(const double* xi, GasCache* cache, GM_GasMixtureModel* model,
                                              double* xidg);
double GM_GasMixtureModel_liquidDensity_T(GM_GasMixtureModel* model, double T);
void GM_GasMixtureModel_computeTransportProperties(GasCache* cache, GM_GasMixtureModel* model);

// Newton residuals; the cache is the solver's object.
void GM_GasMixtureModel_specificEnthalpyResiduum_Newton2(void* cache, double* f, double* dfdx, double T);
void GM_GasMixtureModel_specificEntropyResiduum_Newton2(void* cache, double* f, double* dfdx, double T);

// The universal gas constant of the mixture model, J/(mol K).
inline constexpr double GM_UNIVERSAL_GAS_CONSTANT = 8.314459848;
