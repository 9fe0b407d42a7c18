// The liquid kinds: pure-liquid kinds built from one component of a medium
// name, and mixture kinds built from the whole name. Each offers an
// applicability test that writes its selection keys and a constructor that
// reads them back.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "liquid/liquid_models.h"

// Pure-liquid identifiers (the key PureLiquidModelIdentifier).
enum PureLiquidModelIdentifier : int {
  PLM_ID_NONE = 0,
  PLM_ID_VDIWA2006 = 1,
  PLM_ID_XTR = 2,
  PLM_ID_DATABASE = 3,
  PLM_ID_USER = 4,
  PLM_ID_SIMPLEOIL = 5,
  PLM_ID_DATABASE_MIXTURES = 6,
  PLM_ID_IIRSWF = 7,
  PLM_ID_BRANAN_PURE = 8,
  PLM_ID_BRANAN_MIXTURES = 9,
  PLM_ID_BAACK_PURE = 10,
  PLM_ID_BAACK_MIXTURES = 11,
};

// Mixture kinds of the liquid-model factory.
enum LiquidMixtureKind : int {
  LIQUID_KIND_NONE = 0,
  LIQUID_KIND_CONCENTRATION = 1,
  LIQUID_KIND_IDEAL = 2,
  LIQUID_KIND_NANO = 3,
};

// Selection keys in the customModelInfo maps.
inline constexpr const char* kKeyPureLiquidModelIdentifier = "PureLiquidModelIdentifier";
inline constexpr const char* kKeyMediumID = "MediumID";
inline constexpr const char* kKeyVDIWA2006ID = "VDIWA2006ID";
inline constexpr const char* kKeyXTRModelID = "XTRModelID";
inline constexpr const char* kKeyLiquidConcentrationMixtureModel = "LiquidConcentrationMixtureModel";
inline constexpr const char* kKeyKorvellaLiquidDBIndex = "KorvellaLiquidDBIndex";
inline constexpr const char* kKeyIIRSWFMixtureIndex = "IIRSWFMixtureIndex";
inline constexpr const char* kKeyNanoIndex = "NanoIndex";
inline constexpr const char* kKeycNano = "cNano";

// ---- simple oil -------------------------------------------------------------------
int PLM_SimpleOil_thisModelMightBeApplicable(Korvella_CMediumInformation* component);
PureLiquidModel* PLM_SimpleOil_construct(Korvella_CMediumInformation* component,
                                         CallbackFunctions* context);
double PLM_SimpleOil_rho(PureLiquidModel* model, double T);
double PLM_SimpleOil_cp(PureLiquidModel* model, double T);
double PLM_SimpleOil_h(PureLiquidModel* model, double T);
double PLM_SimpleOil_s(PureLiquidModel* model, double T);
double PLM_SimpleOil_eta(PureLiquidModel* model, double T, double rho);
double PLM_SimpleOil_lambda(PureLiquidModel* model, double T);
double PLM_SimpleOil_beta(PureLiquidModel* model, double T, double rho);
double PLM_SimpleOil_drhodT(PureLiquidModel* model, double T);
double PLM_SimpleOil_d2rhodT2(PureLiquidModel* model, double T);

// ---- ideal mixture ------------------------------------------------------------------
int LM_LiquidIdealModel_thisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                   CallbackFunctions* context);
LiquidBaseModel* LM_LiquidIdealModel_construct(Korvella_CMediumMixtureInformation* information,
                                               CallbackFunctions* context);
// The model of components already built (ncAutodetect records, taken over
// and released with the model, also on failure).
LiquidBaseModel* LM_LiquidIdealModel_constructWithComponents(
    Korvella_CMediumMixtureInformation* information, PureLiquidModel** components,
    CallbackFunctions* context);
