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
  // The identifier is kept as a plain int in PureLiquidModel::identifier, so the values are
  // written out: a member added in between must not shift the others.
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
  // As the kind argument of LiquidModelFactory_construct, 0 asks for detection first, so a real
  // kind must not take this value.
  LIQUID_KIND_NONE = 0,
  LIQUID_KIND_CONCENTRATION = 1,
  LIQUID_KIND_IDEAL = 2,
  LIQUID_KIND_NANO = 3,
};

// Selection keys in the customModelInfo maps.
inline constexpr const char* kKeyPureLiquidModelIdentifier = "PureLiquidModelIdentifier";
// A kind's test writes under a key and its constructor looks it up by the same text. Sharing the
// constant keeps the two in step; a misspelt literal would still compile.
inline constexpr const char* kKeyMediumID = "MediumID";
inline constexpr const char* kKeyVDIWA2006ID = "VDIWA2006ID";
inline constexpr const char* kKeyXTRModelID = "XTRModelID";
inline constexpr const char* kKeyLiquidConcentrationMixtureModel = "LiquidConcentrationMixtureModel";
inline constexpr const char* kKeyKorvellaLiquidDBIndex = "KorvellaLiquidDBIndex";
inline constexpr const char* kKeyIIRSWFMixtureIndex = "IIRSWFMixtureIndex";
inline constexpr const char* kKeyNanoIndex = "NanoIndex";
inline constexpr const char* kKeycNano = "cNano";

// ---- Heat Atlas and XTR pure liquids ----------------------------------------------------
int PLM_VDIWA2006_thisModelMightBeApplicable(Korvella_CMediumInformation* component);
// Reads back the keys that the test above wrote into customModelInfo, so the test must have
// accepted this same component first. The record is given back through PureLiquidModel_release,
// which uses the kind's destroy when one is set.
PureLiquidModel* PLM_VDIWA2006_construct(Korvella_CMediumInformation* component, CallbackFunctions* context);
LiquidInfoStruct* PLM_VDIWA2006_getInfoStruct(LiquidInfoStruct* destination, PureLiquidModel* model);
double PLM_VDIWA2006_rho(PureLiquidModel* model, double T);
double PLM_VDIWA2006_cp(PureLiquidModel* model, double T);
// Includes h_offset, so a change of reference state shifts the result by a constant and leaves its
// slope, cp, as it was.
double PLM_VDIWA2006_h(PureLiquidModel* model, double T);
// Takes no pressure: the set-state operations of the mixture model apply the pressure correction
// afterwards.
double PLM_VDIWA2006_s(PureLiquidModel* model, double T);
// rho must be the density at the same T. A fit of kinematic viscosity needs it for eta = nu * rho:
// 1e-6 m2/s at 1000 kg/m3 gives 1e-3 Pa s.
double PLM_VDIWA2006_eta(PureLiquidModel* model, double T, double rho);
// A kinematic fit needs the caller's values for the product rule, deta/dT = rho * dnu/dT + (eta /
// rho) * drho/dT, so all three must belong to this T.
double PLM_VDIWA2006_detadT(PureLiquidModel* model, double T, double rho, double drhodT, double eta);
double PLM_VDIWA2006_lambda(PureLiquidModel* model, double T);
double PLM_VDIWA2006_dlambdadT(PureLiquidModel* model, double T);
// With drho/dT = -0.5 kg/(m3 K) and rho = 1000 kg/m3 the result is 5e-4 1/K. A rho of another
// temperature would distort it.
double PLM_VDIWA2006_beta(PureLiquidModel* model, double T, double rho);
double PLM_VDIWA2006_drhodT(PureLiquidModel* model, double T);
double PLM_VDIWA2006_d2rhodT2(PureLiquidModel* model, double T);
double PLM_VDIWA2006_dcpdT(PureLiquidModel* model, double T);
// Test for KORVELLA_LIQUID_UNKNOWN before calculating with the result: the marker is a finite
// number and would pass through a sum unnoticed. The same holds for s0_ref and vaporPressure
// below.
double PLM_VDIWA2006_delta_hv(PureLiquidModel* model, double T);
double PLM_VDIWA2006_s0_ref(PureLiquidModel* model, double T);
double PLM_VDIWA2006_vaporPressure(PureLiquidModel* model, double T);

int PLM_KorvellaXTR_thisModelMightBeApplicable(Korvella_CMediumInformation* component);
// Applies reference state 5 where 298.15 K lies in the liquid's range.
PureLiquidModel* PLM_KorvellaXTR_construct(Korvella_CMediumInformation* component, CallbackFunctions* context);
LiquidInfoStruct* PLM_KorvellaXTR_getInfoStruct(LiquidInfoStruct* destination, PureLiquidModel* model);
double PLM_KorvellaXTR_density_L(PureLiquidModel* model, double T);
// This slope and the second derivative below belong to the density above. Change the three
// together, or beta and the derivative outputs no longer match rho.
double PLM_KorvellaXTR_der_density_L(PureLiquidModel* model, double T);
double PLM_KorvellaXTR_der2_density_L(PureLiquidModel* model, double T);
double PLM_KorvellaXTR_beta(PureLiquidModel* model, double T, double rho);
double PLM_KorvellaXTR_s0_ref(PureLiquidModel* model, double T);

// ---- nanofluid --------------------------------------------------------------------------
int LM_LiquidNanoModel_thisModelMightBeApplicable(Korvella_CMediumMixtureInformation* information,
                                                  CallbackFunctions* context);
// The result is the head of a longer record that owns further memory, so release it through its
// destroy member and not with a plain free.
LiquidBaseModel* LM_LiquidNanoModel_construct(Korvella_CMediumMixtureInformation* information,
                                              CallbackFunctions* context);
// 1 when a component of the name is the particle component KORVELLA.NANO.
int LM_LiquidNanoModel_holdsParticles(Korvella_CMediumMixtureInformation* information);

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
// Starts from the parsed name, whereas the variant below takes finished records. After calling
// that one, the caller must not release the records itself, even when it gets NULL.
LiquidBaseModel* LM_LiquidIdealModel_construct(Korvella_CMediumMixtureInformation* information,
                                               CallbackFunctions* context);
// The model of components already built (ncAutodetect records, taken over
// and released with the model, also on failure).
LiquidBaseModel* LM_LiquidIdealModel_constructWithComponents(
    Korvella_CMediumMixtureInformation* information, PureLiquidModel** components,
    CallbackFunctions* context);
