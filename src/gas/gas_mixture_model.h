// The ideal-gas mixture model of every gas medium: pure-gas components, at
// most one condensing component (vapour with liquid or solid condensate) and
// at most one ash component. One model per medium key, shared by every
// object and by-name call; the state of a call lives in its GasCache.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_mixture_information.h"
#include "gas/gas_cache.h"
#include "gas/pure_gas_model.h"
#include "korvella/gas.h"
#include "numerics/newton.h"

// Information record of a one-component gas medium, as hosts receive it.
typedef KorvellaGasInformation GasInfoStruct;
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

typedef int (*GM_SetXidgAB)(const double* xidg, GasCache* cache, GM_GasMixtureModel* model, double a, double b);
typedef int (*GM_SetXidgABC)(const double* xidg, GasCache* cache, GM_GasMixtureModel* model, double a, double b,
                             double c);
typedef int (*GM_SetXidgA)(const double* xidg, GasCache* cache, GM_GasMixtureModel* model, double a);
typedef double (*GM_ValueXidgAB)(const double* xidg, GasCache* cache, GM_GasMixtureModel* model, double a,
                                 double b);
typedef double (*GM_ValueXidgABC)(const double* xidg, GasCache* cache, GM_GasMixtureModel* model, double a,
                                  double b, double c);

// The table in the order of its entries; rows of operations other gas
// functions add fill in between.
struct GM_GasMixtureOperations {
  GM_SetXi setMixtureProperties_xi;                           // 1
  GM_SetT setPureComponentProperties_T;                       // 2
  GM_SetpT setPureComponentProperties_pT;                     // 3
  GM_SetXiAB setSimpleCondensingProperties_pTxi;              // 4
  GM_SetXiAB setSimpleCondensingProperties_phxi;              // 5
  GM_SetXidgAB setSaturationHumRatio_pTxidg;                  // 6
  GM_SetXidgAB setSaturationWaterMassFraction_pTxidg;         // 7
  GM_ValueT liquidDensity_T;                                  // 20
  GM_SetXiAB setState_pdxi;                                   // 21
  GM_SetXiAB setState_pTxi;                                   // 22
  GM_SetXiAB setState_phxi;                                   // 23
  GM_SetXiAB setState_hsxi;                                   // 24
  GM_SetXiAB setState_psxi;                                   // 25
  GM_SetXidgABC setState_pTphixidg;                           // 26
  GM_SetXidgABC setState_phumRatiophixidg;                    // 29
  GM_SetXidgABC setState_pThumRatioxidg;                      // 30
  GM_SetXidgABC setState_pTxiVaporxidg;                       // 31
  GM_SetXidgABC setState_phxiVaporxidg;                       // 32
  GM_SetXidgABC setState_pdhumRatioxidg;                      // 33
  GM_ValueXiAB specificEnthalpy_pTxi;                         // 34
  GM_DryGas massFractionDryGas_xi;                            // 35
  GM_ValueXidgABC computeHumidityRatio_pTphixidg;             // 36
  GM_ValueXidgAB computeSaturationHumRatio_pTxidg;            // 37
  GM_ValueXidgAB computeSaturationWaterMassFraction_pTxidg;   // 38
  GM_SetXidgABC computeMassFraction_pTphixidg;                // 39
  GM_SetXidgA computeMassFraction_humRatioxidg;               // 40
  GM_SetXidgABC computeState_phumRatiophixidg;                // 42
  GM_Transport computeTransportProperties;                    // 43
  GM_SetXi computeMixtureProperties_xi;                       // 44
  GM_SetT computePureComponentProperties_T;                   // 45
  GM_SetpT computePureComponentProperties_pT;                 // 46
  GM_SetXiABC computeSimpleCondensingProperties_pTxi;         // 47
  GM_SetXiAB computeSimpleCondensingProperties_phxi;          // 48
  GM_SetXiABC computeState_pTxi;                              // 49
  GM_SetXiAB computeState_phxi;                               // 50
  GM_SetXiAB computeState_hsxi;                               // 51
  GM_SetXiAB computeState_psxi;                               // 52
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
  // Constant factors of the generic transport weights, [nc*nc]:
  // (M_j/M_i)^(1/4) and 1/sqrt(8 (1 + M_i/M_j)).
  double* transportMassRoot;
  double* transportScale;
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
// The exhaust-gas shortcut's parameters: 1 with the exhaust composition
// written into info as its name composition (mass fractions of water,
// nitrogen, oxygen, carbon dioxide), else 0 after an error message.
int GM_GasMixtureModel_ExhaustGasModel_thisModelMightBeApplicable(Korvella_CMediumMixtureInformation* info,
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
void GM_GasMixtureModel_computeTransportPropertiesNASA(GasCache* cache, GM_GasMixtureModel* model);
// 1 when every pair of components has interaction data (the matrix is then
// kept in the model), else 0.
int GM_GasMixtureModel_setupTransportPropertiesNASA(GM_GasMixtureModel* model);

// Humidity quantities; xidg holds the first nc-2 dry-gas fractions.
int GM_GasMixtureModel_computeMassFraction_humRatioxidg(const double* xidg, GasCache* cache,
                                                        GM_GasMixtureModel* model, double humRatio);
double GM_GasMixtureModel_computeSaturationHumRatio_pTxidg(const double* xidg, GasCache* cache,
                                                           GM_GasMixtureModel* model, double p, double T);
double GM_GasMixtureModel_computeSaturationWaterMassFraction_pTxidg(const double* xidg, GasCache* cache,
                                                                    GM_GasMixtureModel* model, double p, double T);
int GM_GasMixtureModel_setSaturationHumRatio_pTxidg(const double* xidg, GasCache* cache, GM_GasMixtureModel* model,
                                                    double p, double T);
int GM_GasMixtureModel_setSaturationWaterMassFraction_pTxidg(const double* xidg, GasCache* cache,
                                                             GM_GasMixtureModel* model, double p, double T);
double GM_GasMixtureModel_computeHumidityRatio_pTphixidg(const double* xidg, GasCache* cache,
                                                         GM_GasMixtureModel* model, double p, double T, double phi);
int GM_GasMixtureModel_computeMassFraction_pTphixidg(const double* xidg, GasCache* cache, GM_GasMixtureModel* model,
                                                     double p, double T, double phi);
// The temperature at which humRatio has the relative humidity phi; *ok is 0
// when no temperature could be found (then -1).
double GM_GasMixtureModel_computeTemperature_phumRatiophixidg(const double* xidg, GasCache* cache,
                                                              GM_GasMixtureModel* model, double p, double humRatio,
                                                              double phi, int* ok);
void GM_GasMixtureModel_phihumRatioxidgResiduum(void* cache, double* f, double* dfdx, double T);
int GM_GasMixtureModel_computeState_phumRatiophixidg(const double* xidg, GasCache* cache, GM_GasMixtureModel* model,
                                                     double p, double humRatio, double phi);
int GM_GasMixtureModel_setState_pTphixidg(const double* xidg, GasCache* cache, GM_GasMixtureModel* model, double p,
                                          double T, double phi);
int GM_GasMixtureModel_setState_pThumRatioxidg(const double* xidg, GasCache* cache, GM_GasMixtureModel* model,
                                               double p, double T, double humRatio);
int GM_GasMixtureModel_setState_pTxiVaporxidg(const double* xidg, GasCache* cache, GM_GasMixtureModel* model,
                                              double p, double T, double xiVapour);
int GM_GasMixtureModel_setState_phxiVaporxidg(const double* xidg, GasCache* cache, GM_GasMixtureModel* model,
                                              double p, double h, double xiVapour);
int GM_GasMixtureModel_setState_pdhumRatioxidg(const double* xidg, GasCache* cache, GM_GasMixtureModel* model,
                                               double p, double d, double humRatio);
int GM_GasMixtureModel_setState_phumRatiophixidg(const double* xidg, GasCache* cache, GM_GasMixtureModel* model,
                                                 double p, double humRatio, double phi);

// Characteristic temperatures of a state (K): the wet bulb over liquid or
// ice (-1e30 without condensing component or when none can be found), the
// dew temperature (-1 without condensing component). The state operation of
// the inputs runs first; a wet-bulb solve leaves the cache to be recomputed,
// a dew call leaves it at the dew state.
typedef double (*GM_Temperature)(const double* xi, GasCache* cache, GM_GasMixtureModel* model, double p, double b);
double GM_GasMixtureModel_wetBulbTemperatureLiq_pTxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                    double T);
double GM_GasMixtureModel_wetBulbTemperatureSolid_pTxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                      double T);
double GM_GasMixtureModel_wetBulbTemperatureLiq_phxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                    double h);
double GM_GasMixtureModel_wetBulbTemperatureSolid_phxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                      double h);
double GM_GasMixtureModel_wetBulbTemperatureLiq_psxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                    double s);
double GM_GasMixtureModel_wetBulbTemperatureSolid_psxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                                      double s);
double GM_GasMixtureModel_dewTemperature_pTxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                             double T);
double GM_GasMixtureModel_dewTemperature_phxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                             double h);
double GM_GasMixtureModel_dewTemperature_psxi(const double* xi, GasCache* c, GM_GasMixtureModel* m, double p,
                                             double s);
double GM_GasMixtureModel_dewTemperature_pTphixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                                  double T, double phi);
void GM_GasMixtureModel_wetBulbLiqResiduum(void* cache, double* f, double* dfdT, double T);
void GM_GasMixtureModel_wetBulbSolidResiduum(void* cache, double* f, double* dfdT, double T);

// The Mollier ordinate Y = h1px - humRatio * YReference and the states it
// gives.
void GM_GasMixtureModel_setYReference(GasCache* c, GM_GasMixtureModel* m, double T);
double GM_GasMixtureModel_computeY_pTwetBulbhumRatioxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m,
                                                         double p, double T, double x);
void GM_GasMixtureModel_YMollierxidgResiduum(void* cache, double* f, double* dfdT, double T);
int GM_GasMixtureModel_computeState_pYphixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                              double Y, double phi);
int GM_GasMixtureModel_setState_pYphixidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p, double Y,
                                          double phi);
int GM_GasMixtureModel_setState_pYhumRatioxidg(const double* xidg, GasCache* c, GM_GasMixtureModel* m, double p,
                                               double Y, double x);

// Newton residuals; the cache is the solver's object.
void GM_GasMixtureModel_specificEnthalpyResiduum_Newton2(void* cache, double* f, double* dfdx, double T);
void GM_GasMixtureModel_specificEntropyResiduum_Newton2(void* cache, double* f, double* dfdx, double T);

// The universal gas constant of the mixture model, J/(mol K).
inline constexpr double GM_UNIVERSAL_GAS_CONSTANT = 8.314459848;
