// The compiled-in liquid database: seven data sets of incompressible liquids
// with temperature polynomials, one viscosity fit each, offsets, ranges and
// texts, and the pure-liquid kind that turns a record into a PureLiquidModel.
#pragma once

#include <cstdint>

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "liquid/liquid_models.h"

// Viscosity forms of a record.
enum LiquidDatabaseViscosityForm : int32_t {
  LDB_VISCOSITY_POWER_POLYNOMIAL = 1,  // P(t)^v_n
  LDB_VISCOSITY_EXP_POLYNOMIAL = 3,    // exp(P(t))
  LDB_VISCOSITY_EXP_POLE = 4,          // exp(R(T/T0) + (v0 + v2/(T - v1))/(T - v1))
  LDB_VISCOSITY_CUBE_ROOT = 5,         // v4 exp(x^(1/3) (v0 + v1 x))
  // any other value: exp(sum v_{1+i} (T - v0)^-i)
};

struct LiquidDatabaseRecord {
  const char* key;          // upper case, compared by the lookup
  const char* listName;     // as the name catalogue lists it
  const char* displayName;  // short display text
  const char* description;
  const char* source;
  double T_min, T_max;            // range of validity, K
  double T_min_data, T_max_data;  // range of the data, K; -1 not known
  double T0;                      // reference temperature of every polynomial, K
  double cp[6];                   // J/(kg K)
  double rho[6];                  // kg/m3
  double s_offset;                // J/(kg K)
  double h_offset;                // J/kg
  double eta[7];                  // meaning by viscosity form
  double lambda[7];               // W/(m K)
  int32_t viscosityForm;
  int32_t reserved1[3];
  int32_t cpOrder, rhoOrder, etaOrder, lambdaOrder;  // coefficients used
  int32_t reserved2[2];
  int32_t dynamicViscosity;  // 0: the fit is a kinematic viscosity in m2/s
  // Records without public data keep their place; they are found but not
  // built, and their description says why.
  int32_t available;
};

// The seven data sets (generated); a record's position is its MediumID.
extern const LiquidDatabaseRecord PLM_KorvellaLiquid_data[];
extern const int PLM_KorvellaLiquid_numberOfMediums;
extern const LiquidDatabaseRecord PLM_KorvellaLiquid_mixtureData[];
extern const int PLM_KorvellaLiquidMixtures_numberOfMediums;
extern const LiquidDatabaseRecord IIRSWF_pureCoeffs[];
extern const int PLM_KorvellaLiquidIIRSWF_numberOfMediums;
extern const LiquidDatabaseRecord PLM_KorvellaLiquidBranansRulesOfThumb_pure[];
extern const int PLM_KorvellaLiquidBranansRulesOfThumb_pure_numberOfMediums;
extern const LiquidDatabaseRecord PLM_KorvellaLiquidBranansRulesOfThumb_mixture[];
extern const int PLM_KorvellaLiquidBranansRulesOfThumb_mixture_numberOfMediums;
extern const LiquidDatabaseRecord PLM_KorvellaLiquidBaack2020_pure[];
extern const int PLM_KorvellaLiquidBaack2020_pure_numberOfMediums;
extern const LiquidDatabaseRecord PLM_KorvellaLiquidBaack2020_mixture[];
extern const int PLM_KorvellaLiquidBaack2020_mixture_numberOfMediums;

// The data set of a pure-liquid identifier (3, 6..11), or NULL.
const LiquidDatabaseRecord* PLM_KorvellaLiquid_dataSet(int identifier, int* count);
// Index of the first record whose key equals medium exactly, or -1; names
// of one character or less are never found.
int PLM_KorvellaLiquid_Data_exists(const LiquidDatabaseRecord* table, int count, const char* medium);

int PLM_KorvellaLiquid_thisModelMightBeApplicable(Korvella_CMediumInformation* component);
PureLiquidModel* PLM_KorvellaLiquid_construct(Korvella_CMediumInformation* component,
                                              CallbackFunctions* context);
// The record of a model the kind built, with its data set's identifier,
// when it is available; NULL otherwise (with a message naming the record).
PureLiquidModel* PLM_KorvellaLiquid_constructRecord(int identifier, int mediumId, CallbackFunctions* context);
// The model of any record, with the identifier and index it is filed under;
// the record must outlive the model.
PureLiquidModel* PLM_KorvellaLiquid_modelOfRecord(const LiquidDatabaseRecord* record, int identifier,
                                                  int mediumId);
LiquidInfoStruct* PLM_KorvellaLiquid_getInfoStruct(LiquidInfoStruct* destination, PureLiquidModel* model);

// Evaluators by length, exposed so their agreement with the general forms
// can be checked: the operation a record of the given order gets.
PureLiquidModel_ofT PLM_KorvellaLiquid_densityEvaluator(int order);
PureLiquidModel_ofT PLM_KorvellaLiquid_heatCapacityEvaluator(int order);
PureLiquidModel_ofT PLM_KorvellaLiquid_conductivityEvaluator(int order);
PureLiquidModel_ofTrho PLM_KorvellaLiquid_viscosityEvaluator(int form, int order, int dynamic);
