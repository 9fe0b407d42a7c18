// Concentration mixtures: two-component liquids (a salt, glycol, alcohol or
// concentrate in water) whose properties depend on temperature and the mass
// fraction of the first component. The model recognises its media by name,
// reads a concentration written into the name, and hands the property work
// to one of the families of the fixed table LCD; every family follows one
// frame for composition changes, range handling, extrapolation and the
// inversion from enthalpy.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_mixture_information.h"
#include "liquid/liquid_models.h"
#include "liquid/liquid_range.h"

struct LiquidConcentrationFamily;

// Room for a family's precomputed coefficients (four nodes of five blocks).
inline constexpr int KORVELLA_CONCENTRATION_FAMILY_AREA = 160;

struct LiquidConcentrationModel {
  LiquidBaseModel head;  // kindData: the family (LCD row)
  int recordIndex;       // the fluid or data-set record; -1 where unused
  char* mediumName;      // copy of the first component's medium name, owned
  double familyArea[KORVELLA_CONCENTRATION_FAMILY_AREA];
  void* extension;       // owned; released by the family
  int constructing;      // the name's composition is being checked
};

struct LiquidConcentrationCache {
  LiquidBasePropertyCache base;
  double* doubleSlots;  // the family's, owned
  int* intSlots;        // the family's, owned
  int rangeState;       // LiquidRangeState
};

inline LiquidConcentrationModel* concentrationModel(LiquidBaseModel* model) {
  return reinterpret_cast<LiquidConcentrationModel*>(model);
}
inline LiquidConcentrationCache* concentrationCache(LiquidBasePropertyCache* cache) {
  return reinterpret_cast<LiquidConcentrationCache*>(cache);
}
inline const LiquidConcentrationFamily* familyOf(LiquidBaseModel* model) {
  return static_cast<const LiquidConcentrationFamily*>(model->kindData);
}

// The family's values at one temperature Tc inside its range.
struct LiquidConcentrationPoint {
  double d, h, s, cp, drhodT;
  double dcpdT, d2rhodT2;  // when the family gives them (hasDerivatives)
};

// A row of LCD: the family's operations and how the frame treats it.
struct LiquidConcentrationFamily {
  int id;
  const char* prefix;          // selects rows by medium-name prefix
  int intSlotCount;
  int doubleSlotCount;
  const char* functionPrefix;  // e.g. "LM_LCMM_KOH", names the reporting operations
  // Applicability of the family (keys, ncAutodetect, support flags); the
  // suffix of the name starts at *suffixStart. NULL: not available.
  int (*test)(Korvella_CMediumMixtureInformation* info, size_t* suffixStart);
  int (*construct)(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context,
                   LiquidConcentrationModel* model);
  void (*destroyExtension)(LiquidConcentrationModel* model);
  // h and cp at T for the cache's composition, T not limited.
  void (*enthalpy)(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double T, double* h,
                   double* cp);
  // Values at Tc; 0 when they cannot be had (reported).
  int (*evaluate)(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc,
                  LiquidConcentrationPoint* point);
  // The transport values of the cache's state at Tc (eta, lambda and, when
  // derivatives are on and T lies strictly inside, their slopes).
  int (*transport)(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double Tc, bool inside);
  // Limits for the cache's composition; 0 when there are none (reported).
  int (*limits)(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, double* Tmin, double* Tmax);
  // The composition test: the value tested and its bounds; 0 when the
  // composition cannot be judged (reported). store false: the name fixes
  // the composition, nothing is stored.
  int (*bounds)(LiquidConcentrationCache* cache, LiquidConcentrationModel* model, const double* xi,
                double* tested, double* cmin, double* cmax, bool* store);
  LiquidInfoStruct* (*getInfoStruct)(LiquidInfoStruct* destination, LiquidBaseModel* model);
  // Volume fraction to mass fraction; NULL: the family has none.
  int (*volumeToMassFraction)(LiquidConcentrationModel* model, double* massFraction, double volumeFraction);
  // Concentration limits of a record of the family's data set.
  int (*getConcentrationLimits)(int index, double* minMass, double* maxMass, double* minVolume,
                                double* maxVolume);
  const LiquidRangeVariant* rangeVariant;
  bool heatCapacitySlope;  // the family gives dcp/dT
  bool densityCurvature;   // the family gives d2rho/dT2
  bool transportSlopes;   // the family gives deta/dT and dlambda/dT
};

// The seven rows, indexed by row.
extern const LiquidConcentrationFamily LCD[7];

int LM_LiquidConcentrationMixtureModel_thisModelMightBeApplicable(Korvella_CMediumMixtureInformation* info,
                                                                  CallbackFunctions* context);
LiquidBaseModel* LM_LiquidConcentrationMixtureModel_construct(Korvella_CMediumMixtureInformation* info,
                                                              CallbackFunctions* context);

// Installs the frame's operations in a model head whose kindData is its
// family (state, enthalpy inversion, composition, transport, caches).
void LiquidConcentration_installFrame(LiquidBaseModel* head);

// Reads the concentration suffix of a name (the text after the family's
// name, from its underscore on); the grammar and messages every family
// shares. 1 accepted (the name composition written when there is one).
int LiquidConcentration_readSuffix(Korvella_CMediumMixtureInformation* info, const char* suffix,
                                   CallbackFunctions* context);
// The decimal number that fills text exactly (sign, digits, point,
// exponent); false otherwise.
bool LiquidConcentration_readNumber(const char* text, size_t length, double* value);

// The family tests of the data-set families, in their files.
int LM_LCMM_KOH_test(Korvella_CMediumMixtureInformation* info, size_t* suffixStart);
int LM_LCMM_KorvellaLiquidDB_test(Korvella_CMediumMixtureInformation* info, size_t* suffixStart);
