// Concentration mixtures of the liquid database: mixtures a maker describes
// at fixed concentration levels, each level a liquid of the database's
// fixed-concentration sets; between two levels the properties are blended
// linearly.
#pragma once

#include <cstdint>

#include "liquid/liquid_concentration.h"

// The operations through which the frame reaches a family.
#define KORVELLA_CONCENTRATION_FAMILY_OPERATIONS(prefix)                                                  \
  void prefix##_enthalpy(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double T,      \
                         double* h, double* cp);                                                         \
  int prefix##_evaluate(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc,      \
                        LiquidConcentrationPoint* point);                                                \
  int prefix##_transport(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc,     \
                         bool inside);                                                                   \
  int prefix##_limits(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double* Tmin,     \
                      double* Tmax);                                                                     \
  int prefix##_bounds(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, const double* xi, \
                      double* tested, double* cmin, double* cmax, bool* store);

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
// Whether every concentration level of the record has data, the test its
// construction applies, without building a model.
bool LM_LCMM_KorvellaLiquidDB_recordAvailable(int index, int row);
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
KORVELLA_CONCENTRATION_FAMILY_OPERATIONS(LM_LCMM_KorvellaLiquidDB)
LiquidInfoStruct* LM_LCMM_KorvellaLiquidDB_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* model);
int LM_LCMM_KorvellaLiquidDB_volumeToMassFraction(LiquidConcentrationModel* model, double* massFraction,
                                                  double volumeFraction);

// The operations of row 6, potassium hydroxide in water.
int LM_LCMM_KOH_construct(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                          LiquidConcentrationModel* model);
KORVELLA_CONCENTRATION_FAMILY_OPERATIONS(LM_LCMM_KOH)
LiquidInfoStruct* LM_LCMM_KOH_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* model);
int LM_LCMM_KOH_getConcentrationLimits(int index, double* minMass, double* maxMass, double* minVolume,
                                       double* maxVolume);

// ---- secondary working fluids (row 2) ---------------------------------------------------

// One fluid of the 2010 handbook's 18-term correlations: coefficients of
// X^i Theta^j with X = 100 (x - x_m) and Theta = T - T_m.
struct IIRSWFRecord {
  const char* key;
  const char* displayName;
  const char* shortCode;
  const char* description;
  const char* source;
  double xMin, xMax;
  double Tlo, Thi;  // range of the data; Thi is the model's T_max
  double Tm;
  double xm;
  double freezing[18];      // freezing temperature, degrees Celsius
  double density[18];       // kg/m3
  double heatCapacity[18];  // J/(kg K)
  double conductivity[18];  // W/(m K)
  double viscosity[18];     // ln of the dynamic viscosity in mPa s
};
struct IIRSWFExponents {
  int32_t count;
  int32_t concentration[18];
  int32_t temperature[18];
};
extern const IIRSWFRecord LM_LCMM_IIRSWF_mixCoeffs[];
extern const int LM_LCMM_IIRSWF_numberOfMixtureMediums;
extern const IIRSWFExponents LM_LCMM_IIRSWF_globalCoeffs;
extern const char* const LM_LCMM_IIRSWF_literature;

int LM_LCMM_IIRSWF_test(Korvella_CMediumMixtureInformation* info, size_t* suffixStart);
int LM_LCMM_IIRSWF_construct(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                             LiquidConcentrationModel* model);
KORVELLA_CONCENTRATION_FAMILY_OPERATIONS(LM_LCMM_IIRSWF)
LiquidInfoStruct* LM_LCMM_IIRSWF_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* model);
int LM_LCMM_IIRSWF_getConcentrationLimits(int index, double* minMass, double* maxMass, double* minVolume,
                                          double* maxVolume);

// ---- glycols from maker data (rows 0 and 1) -----------------------------------------------

// The family's 101 values: T0, then cp, density, viscosity and conductivity
// in four blocks of five for the mass fractions 0.3, 0.4, 0.5, 0.6.
extern const double propylenGlycol_data[101];

enum GlycolFamily : int { GLYCOL_ETHYLENE = 0, GLYCOL_PROPYLENE = 1 };
// Fills the model's family area from a data array (nodes' integral,
// entropy and derivative coefficients) and builds the conversion splines.
int LM_LCMM_Glycol_prepare(LiquidConcentrationModel* model, GlycolFamily family, const double* data);
int LM_LCMM_Glysantin_construct(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                                LiquidConcentrationModel* model);
int LM_LCMM_PropyleneGlycol_construct(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                                      LiquidConcentrationModel* model);
void LM_LCMM_Glycol_destroyExtension(LiquidConcentrationModel* model);
KORVELLA_CONCENTRATION_FAMILY_OPERATIONS(LM_LCMM_Glycol)
LiquidInfoStruct* LM_LCMM_Glysantin_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* model);
LiquidInfoStruct* LM_LCMM_PropyleneGlycol_getInfoStruct(LiquidInfoStruct* destination, LiquidBaseModel* model);
int LM_LCMM_Glysantin_volumeToMassFraction(LiquidConcentrationModel* model, double* massFraction,
                                           double volumeFraction);
int LM_LCMM_PropyleneGlycol_volumeToMassFraction(LiquidConcentrationModel* model, double* massFraction,
                                                 double volumeFraction);
int LM_LCMM_PropyleneGlycol_massToVolumeFraction(LiquidConcentrationModel* model, double* volumeFraction,
                                                 double massFraction);
int LM_LCMM_Glysantin_getConcentrationLimits(int index, double* minMass, double* maxMass, double* minVolume,
                                             double* maxVolume);
int LM_LCMM_PropyleneGlycol_getConcentrationLimits(int index, double* minMass, double* maxMass,
                                                   double* minVolume, double* maxVolume);
// The concentration weights of the four nodes for a mass fraction x.
void LM_LCMM_Glycol_weights(GlycolFamily family, double x, double weights[4]);
