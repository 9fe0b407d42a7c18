// Concentration mixtures of the liquid database: mixtures a maker describes
// at fixed concentration levels, each level a liquid of the database's
// fixed-concentration sets; between two levels the properties are blended
// linearly.
#pragma once

#include <cstdint>

#include "liquid/liquid_concentration.h"

struct LiquidConcentrationRecord {
  const char* key;          // upper case, matched against medium names
  const char* displayName;  // catalogues and the information record
  const char* description;
  const char* source;
  int64_t conversionCount;     // pairs of the volume/mass conversion stored here
  double volumeFractions[50];  // ascending from 0 to 1
  double massFractions[50];
  int8_t levelCount;
  const char* levelNames[20];  // keys of the data set's fixed-concentration liquids
  double levelConcentrations[20];
  int32_t compositionType;  // 1 mass fractions, 3 volume fractions
  // Pairs the data set holds; only conversionCount of them are public. The
  // name test treats a record with pairs as taking both kinds of fraction.
  int32_t declaredConversionCount;
};

extern const LiquidConcentrationRecord LM_LCMM_KorvellaLiquidDB_data[];
extern const int LM_LCMM_KorvellaLiquidDB_numberOfMixtureMediums;
extern const LiquidConcentrationRecord LM_LCMM_KorvellaLiquidDBBranansRulesOfThumb_data[];
extern const int LM_LCMM_KorvellaLiquidDBBranansRulesOfThumb_numberOfMixtureMediums;
extern const LiquidConcentrationRecord LM_LCMM_KorvellaLiquidDBBaack2020_data[];
extern const int LM_LCMM_KorvellaLiquidDBBaack2020_numberOfMixtureMediums;

// The record of an index in the data set of a row (4 Branan, 5 Baack, any
// other the KORVELLA set); NULL outside the set.
const LiquidConcentrationRecord* LM_LCMM_KorvellaLiquidDB_getMediumName(int index, int row);
// 0 when the text after the first length characters is empty or an
// underscore with a concentration ending, else 1.
int LM_LCMM_KorvellaLiquidDB_notHasConcentrationEnding(const char* text, size_t length);
// The lower bracketing level and the weight of the upper one for the first
// fraction x; 0 when there is none.
int LM_LCMM_KorvellaLiquidDB_transitionValue(LiquidConcentrationModel* model, double* weight, int* level,
                                             double x);
int LM_LCMM_KorvellaLiquidDB_getConcentrationLimits(int index, double* minMass, double* maxMass,
                                                    double* minVolume, double* maxVolume);
int LM_LCMM_KorvellaLiquidDBBranansRulesOfThumb_getConcentrationLimits(int index, double* minMass,
                                                                       double* maxMass, double* minVolume,
                                                                       double* maxVolume);
int LM_LCMM_KorvellaLiquidDBBaack2020_getConcentrationLimits(int index, double* minMass, double* maxMass,
                                                             double* minVolume, double* maxVolume);

// The operations of rows 3 to 5.
int LM_LCMM_KorvellaLiquidDB_construct(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                                       LiquidConcentrationModel* model);
void LM_LCMM_KorvellaLiquidDB_destroyExtension(LiquidConcentrationModel* model);
void LM_LCMM_KorvellaLiquidDB_enthalpy(LiquidConcentrationCache* cache, LiquidConcentrationModel* model,
                                       double T, double* h, double* cp);
int LM_LCMM_KorvellaLiquidDB_evaluate(LiquidConcentrationCache* cache, LiquidConcentrationModel* model,
                                      double Tc, LiquidConcentrationPoint* point);
int LM_LCMM_KorvellaLiquidDB_transport(LiquidConcentrationCache* cache, LiquidConcentrationModel* model,
                                       double Tc, bool inside);
int LM_LCMM_KorvellaLiquidDB_limits(LiquidConcentrationCache* cache, LiquidConcentrationModel* model,
                                    double* Tmin, double* Tmax);
int LM_LCMM_KorvellaLiquidDB_bounds(LiquidConcentrationCache* cache, LiquidConcentrationModel* model,
                                    const double* xi, double* tested, double* cmin, double* cmax, bool* store);
LiquidInfoStruct* LM_LCMM_KorvellaLiquidDB_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* model);
int LM_LCMM_KorvellaLiquidDB_volumeToMassFraction(LiquidConcentrationModel* model, double* massFraction,
                                                  double volumeFraction);

// The operations of row 6, potassium hydroxide in water.
int LM_LCMM_KOH_construct(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                          LiquidConcentrationModel* model);
void LM_LCMM_KOH_enthalpy(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double T,
                          double* h, double* cp);
int LM_LCMM_KOH_evaluate(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc,
                         LiquidConcentrationPoint* point);
int LM_LCMM_KOH_transport(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc,
                          bool inside);
int LM_LCMM_KOH_limits(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double* Tmin,
                       double* Tmax);
int LM_LCMM_KOH_bounds(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, const double* xi,
                       double* tested, double* cmin, double* cmax, bool* store);
LiquidInfoStruct* LM_LCMM_KOH_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* model);
int LM_LCMM_KOH_getConcentrationLimits(int index, double* minMass, double* maxMass, double* minVolume,
                                       double* maxVolume);
