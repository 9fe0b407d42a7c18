// Building the gas mixture model: the factory the C model map calls, the
// medium-name shortcuts, construction and release, the information record.
#include "gas/gas_mixture_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/message.h"
#include "foundation/model_map.h"
#include "gas/gas_internal.h"
#include "gas/pure_gas_factory.h"

using namespace korvella::gas;

namespace {

// Turns a parsed medium name into a ready gas mixture model and releases it again. The factory
// first runs the applicability check, which may swap a single shortcut medium for its component
// list and which records the component count in info; the constructor relies on that count, so the
// check has to come first. Construction then loads the pure-gas models, settles the default
// composition, intersects the temperature ranges and precomputes enthalpies, saturation data and
// transport factors at fixed temperatures. A failure after allocation goes through the ordinary
// destroy function, which copes with a half-built model because the memory starts zeroed. The
// finished model keeps its own deep copy of info.
const char* const kApplicable = "GM_GasMixtureModel::thisModelMightBeApplicable";
const char* const kConstruct = "GM_GasMixtureModel_construct";

// Each model copies this table by value, so transportRule can swap the transport entry of one
// model without touching the others. Designated initialisers must follow the declaration order of
// GM_GasMixtureOperations, and an entry left out here would be a null function pointer.
const GM_GasMixtureOperations kOperations = {
    .setMixtureProperties_xi = GM_GasMixtureModel_setMixtureProperties_xi,
    .setPureComponentProperties_T = GM_GasMixtureModel_setPureComponentProperties_T,
    .setPureComponentProperties_pT = GM_GasMixtureModel_setPureComponentProperties_pT,
    .setSimpleCondensingProperties_pTxi = GM_GasMixtureModel_setSimpleCondensingProperties_pTxi,
    .setSimpleCondensingProperties_phxi = GM_GasMixtureModel_setSimpleCondensingProperties_phxi,
    .setSaturationHumRatio_pTxidg = GM_GasMixtureModel_setSaturationHumRatio_pTxidg,
    .setSaturationWaterMassFraction_pTxidg = GM_GasMixtureModel_setSaturationWaterMassFraction_pTxidg,
    .liquidDensity_T = GM_GasMixtureModel_liquidDensity_T,
    .setState_pdxi = GM_GasMixtureModel_setState_pdxi,
    .setState_pTxi = GM_GasMixtureModel_setState_pTxi,
    .setState_phxi = GM_GasMixtureModel_setState_phxi,
    .setState_hsxi = GM_GasMixtureModel_setState_hsxi,
    .setState_psxi = GM_GasMixtureModel_setState_psxi,
    .setState_pTphixidg = GM_GasMixtureModel_setState_pTphixidg,
    .setState_phumRatiophixidg = GM_GasMixtureModel_setState_phumRatiophixidg,
    .setState_pThumRatioxidg = GM_GasMixtureModel_setState_pThumRatioxidg,
    .setState_pTxiVaporxidg = GM_GasMixtureModel_setState_pTxiVaporxidg,
    .setState_phxiVaporxidg = GM_GasMixtureModel_setState_phxiVaporxidg,
    .setState_pdhumRatioxidg = GM_GasMixtureModel_setState_pdhumRatioxidg,
    .specificEnthalpy_pTxi = GM_GasMixtureModel_specificEnthalpy_pTxi,
    .massFractionDryGas_xi = GM_GasMixtureModel_massFractionDryGas_xi,
    .computeHumidityRatio_pTphixidg = GM_GasMixtureModel_computeHumidityRatio_pTphixidg,
    .computeSaturationHumRatio_pTxidg = GM_GasMixtureModel_computeSaturationHumRatio_pTxidg,
    .computeSaturationWaterMassFraction_pTxidg = GM_GasMixtureModel_computeSaturationWaterMassFraction_pTxidg,
    .computeMassFraction_pTphixidg = GM_GasMixtureModel_computeMassFraction_pTphixidg,
    .computeMassFraction_humRatioxidg = GM_GasMixtureModel_computeMassFraction_humRatioxidg,
    .computeState_phumRatiophixidg = GM_GasMixtureModel_computeState_phumRatiophixidg,
    .computeTransportProperties = GM_GasMixtureModel_computeTransportProperties,
    .computeMixtureProperties_xi = GM_GasMixtureModel_computeMixtureProperties_xi,
    .computePureComponentProperties_T = GM_GasMixtureModel_computePureComponentProperties_T,
    .computePureComponentProperties_pT = GM_GasMixtureModel_computePureComponentProperties_pT,
    .computeSimpleCondensingProperties_pTxi = GM_GasMixtureModel_computeSimpleCondensingProperties_pTxi,
    .computeSimpleCondensingProperties_phxi = GM_GasMixtureModel_computeSimpleCondensingProperties_phxi,
    .computeState_pTxi = GM_GasMixtureModel_computeState_pTxi,
    .computeState_phxi = GM_GasMixtureModel_computeState_phxi,
    .computeState_hsxi = GM_GasMixtureModel_computeState_hsxi,
    .computeState_psxi = GM_GasMixtureModel_computeState_psxi,
    .computeState_pdxi = GM_GasMixtureModel_computeState_pdxi,
};

// ---- shortcuts -----------------------------------------------------------------------

enum class CondensingRule { A, B, C };

// One row maps a medium and library pair to the component names that stand in for it. Both keys
// are compared with strcmp, so they must match the parsed spelling exactly, capitals included.
struct Shortcut {
  const char* medium;
  const char* library;
  // A list shorter than four ends at the first null entry, which aggregate initialisation supplies
  // for the unused places. The exhaust gas row fills all four, so the array bound ends that one.
  const char* components[4];
  // A and B accept the same condensing settings and differ only in the wording of the refusal; C
  // refuses any setting at all.
  CondensingRule rule;
};

// Water comes first in each row, so index 0 is the condensing component that rules A and B insist
// on. The order of the exhaust gas row also matches the water, nitrogen, oxygen, carbon dioxide
// order of the composition written for that shortcut.
const Shortcut kShortcuts[] = {
    {"MOISTAIR",
     "KORVELLAXTR",
     {"KorvellaXTR.Water(IAPWSHylandWexler,ReferenceState=2)", "KorvellaXTR.DryAir(ReferenceState=3)"},
     CondensingRule::A},
    {"MOISTAIR", "VDI4670", {"VDI4670.Water", "VDI4670.DryAir"}, CondensingRule::A},
    {"MOISTAIR", "VDI4670_ORIGINAL", {"VDI4670_original.Water", "VDI4670_original.DryAir"}, CondensingRule::A},
    {"MOISTAIR", "KORVELLA", {"Korvella.SimpleWater", "Korvella.DryAir"}, CondensingRule::A},
    {"SIMPLEMOISTAIR", "KORVELLA", {"Korvella.SimpleWater2", "Korvella.SimpleDryAir"}, CondensingRule::B},
    {"EXHAUSTGAS",
     "KORVELLAXTR",
     {"KorvellaXTR.Water(ReferenceState=6)", "KorvellaXTR.Nitrogen(ReferenceState=6)",
      "KorvellaXTR.Oxygen(ReferenceState=6)", "KorvellaXTR.Carbon_Dioxide(ReferenceState=6)"},
     CondensingRule::C},
};

// Empties the component list of info and refills it from the shortcut, then has info process its
// parameters again for the new list. The old components are gone from the start, so on failure
// info is left with a partial list and the caller has to give up on it.
bool replaceComponents(Korvella_CMediumMixtureInformation* info, const Shortcut& shortcut,
                       CallbackFunctions* context) {
  Korvella_CList* list = info->components;
  list->clear(list);
  for (const char* text : shortcut.components) {
    if (!text) break;
    Korvella_CMediumInformation* component = Korvella_CMediumInformation_construct(text, context);
    if (!component) return false;
    // The list receives the destroy and deep-copy functions along with the component, since it
    // stores values of a type it does not know itself.
    list->append(list, component, TCDT_mediumInformation, Korvella_CMediumInformation_destroyValue,
                 Korvella_CMediumInformation_deepCopyValue);
  }
  info->isShortName = 1;
  return info->processParameters(info, context) != 0;
}

// Applies a shortcut's condensing-index rule; false after its message.
bool condensingRule(Korvella_CMediumMixtureInformation* info, CondensingRule rule, CallbackFunctions* context) {
  // Two sentinels sit at the top of the size_t range: KORVELLA_NPOS for no index chosen, and the
  // value just below it for condensation explicitly switched off. Neither can be mistaken for a
  // real component index.
  const size_t switchedOff = KORVELLA_NPOS - 1;
  if (rule == CondensingRule::C) {
    // Only the host's 0 (keep the name's choice) is accepted: any explicit
    // condensation setting, -1 included, is refused with the message.
    if (info->condensingIndex == KORVELLA_NPOS) return true;
    KORVELLA_ERROR(context, kApplicable, -2, "Condensation is not supported by this exhaust gas model.\n");
    return false;
  }
  // An explicit switch-off is rewritten to KORVELLA_NPOS, which the constructor reads as no
  // condensing component. The other accepted value is index 0, the water; the messages call it '1'
  // because hosts count from one.
  if (info->condensingIndex == switchedOff) {
    info->condensingIndex = KORVELLA_NPOS;
    return true;
  }
  if (info->condensingIndex == 0) return true;
  KORVELLA_ERROR(context, kApplicable, -2,
                 rule == CondensingRule::A
                     ? "The condensing index of MoistAir must be set to '1'. To override this restriction and "
                       "deactivate condensation, set the condensing index to '-1'.\n"
                     : "The condensing index of MoistAir must be set to '1'. To overwrite this restriction and "
                       "deactivate condensation, set the condensing index to '-1'.\n");
  return false;
}

// ---- construction helpers --------------------------------------------------------------

double* newArray(int n, double value) {
  // At least one element is requested even for n = 0, because malloc(0) may return null and
  // callers take null to mean out of memory. The memory comes from malloc to match the std::free
  // calls in GM_GasMixtureModel_destroy.
  auto* a = static_cast<double*>(std::malloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(double)));
  if (a)
    for (int i = 0; i < n; ++i) a[i] = value;
  return a;
}

// Fills the model's default mass fractions and, where info had no binding ones, writes the result
// back to info. A false return makes the constructor discard the model; the array is already
// attached to it by then and is freed there.
bool defaultComposition(GM_GasMixtureModel* m, Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  const int N = m->nc;
  m->xiDefault = newArray(N, 0.0);
  if (!m->xiDefault) return false;
  // The fractions in the name count only if there is one for each component; with three
  // components, a name carrying two fractions does not qualify.
  const bool nameGivesOne = info->nameComposition && info->nameCompositionLength == static_cast<size_t>(N);
  // A default already in info wins unless it is absent, or is merely the equal-fractions
  // placeholder while the name carries a composition of its own.
  if (!info->xiDefault || (info->isArbitraryXiDefault && info->nameComposition)) {
    if (info->nameComposition && info->nameCompositionType == TCVT_MassFraction && nameGivesOne) {
      Korvella_CUtilities_copyMassFraction(info->nameComposition, m->xiDefault, static_cast<size_t>(N));
      info->setXiDefault(info, m->xiDefault);
    } else if (info->nameComposition &&
               (info->nameCompositionType == TCVT_MoleFraction || info->nameCompositionType == TCVT_VolumeFraction)) {
      // Mole and volume fractions are refused rather than converted, because the model works in
      // mass fractions throughout.
      KORVELLA_FATAL(context, kConstruct, -2, "The composition has to be provided as mass fraction.\n");
      return false;
    } else {
      // Equal mass fractions, for example 0.25 each for four components. Marking them arbitrary
      // lets a composition from the name replace them if info passes through here again.
      for (int i = 0; i < N; ++i) m->xiDefault[i] = 1.0 / N;
      info->setXiDefault(info, m->xiDefault);
      info->isArbitraryXiDefault = 1;
    }
  } else {
    Korvella_CUtilities_copyMassFraction(info->xiDefault, m->xiDefault, static_cast<size_t>(N));
  }
  return true;
}

// Stores the condensate's phase-change enthalpies and vapour pressures at the freezing point and
// at both ends of the temperature range. Requires a valid condensing index and the final T_min and
// T_max of the mixture.
void saturationData(GM_GasMixtureModel* m) {
  PureGasModel* pc = condensingModel(m);
  // The enthalpy bounds of a (p, h) state hold the condensate as it is at
  // the range's ends. An end at the freezing point holds it solid at the
  // lowest enthalpy and liquid at the highest: with no phase change there,
  // h_min lay above every fog state at T_min (Heat Atlas water, whose range
  // starts at 273.15 K), and (p, h) states up to 310 K were held at T_min.
  auto phaseChange = [&](double T, bool solidAtFreezing) {
    const bool solid = T < m->T_freeze || (T == m->T_freeze && solidAtFreezing);
    return solid ? pc->enthalpyOfDesublimation(pc, T) : pc->enthalpyOfVaporization(pc, T);
  };
  // Has to be set before phaseChange is called, since the lambda reads T_freeze from the model to
  // choose between desublimation and vaporization.
  m->T_freeze = pc->T_freeze;
  m->deltaHvAtTriplePoint = pc->enthalpyOfVaporization(pc, m->T_freeze);
  m->deltaHdAtTriplePoint = pc->enthalpyOfDesublimation(pc, m->T_freeze);
  m->pSatAtTriplePoint = pc->vaporPressure(pc, m->T_freeze);
  // The flag matters only when the end lies exactly on T_freeze: true picks desublimation for the
  // lower end, false picks vaporization for the upper end. Below or above that point the
  // temperature alone decides.
  m->deltaHAtTmin = phaseChange(m->T_min, true);
  m->pSatAtTmin = pc->vaporPressure(pc, m->T_min);
  m->deltaHAtTmax = phaseChange(m->T_max, false);
  m->pSatAtTmax = pc->vaporPressure(pc, m->T_max);
}

// Translates the record of the single component into the record hosts receive. The constructor
// installs it only when there is one component and that component has a getInfoStruct, so neither
// is checked again here.
void informationOfOneComponent(GasInfoStruct* destination, GM_GasMixtureModel* m) {
  PureGasModel* g = m->pureGasModels[0];
  PureGasInfoStruct pure{};
  g->getInfoStruct(&pure, g);
  GasInfoStruct info = GasInfoStruct_empty();
  // Texts are copied field by field with the size of the destination, because the two records are
  // separate types whose buffers need not have equal lengths.
  PGM_copyText(info.mediumName, sizeof info.mediumName, pure.mediumName);
  PGM_copyText(info.modelDescription, sizeof info.modelDescription, pure.modelDescription);
  PGM_copyText(info.literatureReference, sizeof info.literatureReference, pure.literatureReference);
  PGM_copyText(info.remark, sizeof info.remark, pure.remark);
  PGM_copyText(info.dataSource, sizeof info.dataSource, pure.dataSource);
  info.T_min = pure.T_min;
  info.T_max = pure.T_max;
  info.reserved1 = pure.reserved1;
  info.reserved2 = pure.reserved2;
  *destination = info;
}

// The NASA rule where a component asks for it with MIX=NASA and every pair
// has interaction data; the generic rule otherwise.
void transportRule(GM_GasMixtureModel* m, Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  const size_t n = Korvella_CMediumMixtureInformation_componentCount(info);
  for (size_t i = 0; i < n; ++i) {
    Korvella_CMediumInformation* component = info->get(info, i);
    const char* mix = component->getStringParameterValue(component, "MIX", nullptr);
    // A missing parameter comes back as the null default and is skipped before strcmp, which must
    // not be given null.
    if (!mix || std::strcmp(mix, "NASA") != 0) continue;
    // Setup needs interaction data for all pairs, so one component asking is enough to switch the
    // whole mixture. On failure the table entry stays generic and the model is still usable, which
    // is why the message is an error and not fatal.
    if (GM_GasMixtureModel_setupTransportPropertiesNASA(m)) {
      m->operations.computeTransportProperties = GM_GasMixtureModel_computeTransportPropertiesNASA;
      return;
    }
    KORVELLA_ERROR(context, kConstruct, -2,
                   "Unable to use specific NASA mixing-rule for transport properites, switching to generic "
                   "mixing-rule.\n");
  }
}

// Gas-model hooks of the C model map.
GM_GasMixtureModel* factoryConstruct(Korvella_CMediumMixtureInformation* info, const double* xi, int nc,
                                     CallbackFunctions* context) {
  return GasModelFactory_construct(info, xi, nc, context);
}
// Accepts null, and goes through the model's own function pointer so that the map does not depend
// on how the model was built.
void factoryDestroy(GM_GasMixtureModel* m) {
  if (m && m->destroy) m->destroy(m);
}
// Hands out the model's own copy, which is released together with the model; the caller must not
// destroy it.
Korvella_CMediumMixtureInformation* factoryInformation(GM_GasMixtureModel* m) { return m ? m->info : nullptr; }
int factoryComponents(GM_GasMixtureModel* m) { return m ? m->nc : 0; }

}  // namespace

// The braces zero the record, which leaves its texts empty; the numbers are then set to -1, since
// 0 could be read as a real value.
GasInfoStruct GasInfoStruct_empty() {
  GasInfoStruct info{};
  info.T_min = info.T_max = info.reserved1 = info.reserved2 = -1.0;
  return info;
}

void GasModelFactory_register() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static because the map is given the address, which must stay valid after this call returns.
    static const Korvella_CGasModelFactory factory{factoryConstruct, factoryDestroy, factoryInformation,
                                                   factoryComponents};
    Korvella_CModelMap_setGasFactory(&factory);
  });
}

// Steps run in a fixed order: the applicability check may replace the components and sets the
// count, then the host's fractions are applied to that final list, and only then is the model
// built. Returns null as soon as one step fails.
GM_GasMixtureModel* GasModelFactory_construct(Korvella_CMediumMixtureInformation* info, const double* xi, int nc,
                                              CallbackFunctions* context) {
  if (!info) return nullptr;
  Korvella_CMediumMixtureInformation_applyVerboseLevel(info, context);
  if (!GM_GasMixtureModel_thisModelMightBeApplicable(info, context)) return nullptr;
  // A host working with one component uses the model's default composition:
  // the name's, else equal fractions.
  const bool hostGivesFractions = nc >= 2;
  // With nc = 1 the call passes null and 0, so a lone fraction from the host is ignored; with nc =
  // 2 or more, xi and nc go through unchanged.
  if (!info->setXiUserDefined(info, hostGivesFractions ? xi : nullptr, hostGivesFractions ? nc : 0, context))
    return nullptr;
  return GM_GasMixtureModel_construct(info, context);
}

// Decides whether the gas model can serve this name, and is more than a query: it may rewrite the
// component list of info, and on success it stores the component count the constructor needs.
// Shortcuts are considered only for a single medium; inside a mixture such a name is checked like
// any other component.
int GM_GasMixtureModel_thisModelMightBeApplicable(Korvella_CMediumMixtureInformation* info,
                                                  CallbackFunctions* context) {
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
  if (count == 0) return 0;
  if (count == 1) {
    Korvella_CMediumInformation* only = info->get(info, 0);
    bool shortName = false;
    const Shortcut* match = nullptr;
    for (const Shortcut& s : kShortcuts) {
      if (std::strcmp(only->medium, s.medium) != 0) continue;
      // Set by the medium name alone, so a shortcut name with an unlisted library is refused below
      // instead of being tried as a pure gas. For example MOISTAIR with VDI4670 finds its row,
      // while MOISTAIR with some other library returns 0.
      shortName = true;
      if (std::strcmp(only->library, s.library) == 0) match = &s;
    }
    if (shortName) {
      if (!match) return 0;
      // Runs while info still holds the one shortcut component, before replaceComponents clears
      // the list.
      if (match->rule == CondensingRule::C &&
          !GM_GasMixtureModel_ExhaustGasModel_thisModelMightBeApplicable(info, context)) {
        KORVELLA_ERROR(context, kApplicable, -2, "Exhaust gas model could not be instantiated.\n");
        return 0;
      }
      // The pointer named only refers to a component of the old list and must not be used after
      // this call. The matched row stays valid because it lives in the static table.
      if (!replaceComponents(info, *match, context)) return 0;
      // Comes after the replacement, since the parameters were processed again there and the
      // condensing index is judged in its resulting state.
      if (!condensingRule(info, match->rule, context)) return 0;
    }
  }
  // Counted afresh because a shortcut changes the number: one MOISTAIR entry has become two
  // components by now, one EXHAUSTGAS entry four.
  const size_t n = Korvella_CMediumMixtureInformation_componentCount(info);
  for (size_t i = 0; i < n; ++i) {
    Korvella_CMediumInformation* component = info->get(info, i);
    if (!PureGasModelFactory_isValidModel(component, context)) {
      KORVELLA_ERROR(context, kApplicable, -2, "The medium \"%s\" is unknown.\n", component->rawName);
      return 0;
    }
  }
  info->ncAutodetect = n;
  return 1;
}

// Builds the model from an info that has passed the applicability check. The caller keeps
// ownership of info, though its default composition may be updated; the returned model is released
// through its destroy pointer.
GM_GasMixtureModel* GM_GasMixtureModel_construct(Korvella_CMediumMixtureInformation* info,
                                                 CallbackFunctions* context) {
  // The zeroed memory is what allows fail to be called at any later point: pointers not yet
  // assigned are null when the destroy function reaches them. It also starts the Newton tolerances
  // at 0 for the maximum taken below.
  auto* m = static_cast<GM_GasMixtureModel*>(std::calloc(1, sizeof(GM_GasMixtureModel)));
  if (!m) {
    KORVELLA_FATAL(context, kConstruct, -2, "Out of memory building the gas model.\n");
    return nullptr;
  }
  m->operations = kOperations;
  m->destroy = GM_GasMixtureModel_destroy;
  // Starting bounds wide enough for the loop below to narrow. Components valid for 200 to 2000 K
  // and 250 to 1500 K would leave 250 to 1500 K.
  m->T_min = 0.0;
  m->T_max = 1e5;
  m->ashIndex = -1;
  m->condensingIndex = -1;
  auto fail = [&]() -> GM_GasMixtureModel* {
    GM_GasMixtureModel_destroy(m);
    return nullptr;
  };

  const size_t components = info->ncAutodetect;
  const size_t condensing = info->condensingIndex;
  // Both sentinels leave the model's index at -1, meaning no condensation. They must be sorted out
  // before the range check, which would otherwise reject them as too large; for two components the
  // valid indices are 0 and 1.
  if (condensing != KORVELLA_NPOS && condensing != KORVELLA_NPOS - 1) {
    if (condensing >= components) {
      KORVELLA_FATAL(context, kConstruct, -2,
                     "The condensing index is set to a value higher than the number of components.\n");
      return fail();
    }
    m->condensingIndex = static_cast<int>(condensing);
  }
  m->pureGasModels = PureGasModelFactory_constructModels(info, context);
  // The count follows the array, so that destroying the model after a failed load passes 0 and not
  // the number of components hoped for.
  m->nc = m->pureGasModels ? static_cast<int>(components) : 0;
  if (!m->pureGasModels) {
    KORVELLA_FATAL(context, kConstruct, -2, "Could not construct the property model for a pure component\n");
    return fail();
  }
  const int N = m->nc;
  if (!defaultComposition(m, info, context)) return fail();
  m->molarMass = newArray(N, 0.0);
  m->transportMassRoot = newArray(N * N, 0.0);
  m->transportScale = newArray(N * N, 0.0);
  // Filled with -1 because these enthalpies are computed only if there is a condensing component;
  // otherwise the -1 remains as the mark for not available.
  m->hAtTriplePoint = newArray(N, -1.0);
  m->hAtTmin = newArray(N, 0.0);
  m->hAtTmax = newArray(N, 0.0);
  if (!m->molarMass || !m->hAtTriplePoint || !m->hAtTmin || !m->hAtTmax || !m->transportMassRoot ||
      !m->transportScale) {
    KORVELLA_FATAL(context, kConstruct, -2, "Out of memory building the gas model.\n");
    return fail();
  }
  // A component without condensation data does not stop the build. Resetting the index to -1 has
  // to happen before the saturation data is computed, which needs a model of the condensing kind.
  if (m->condensingIndex >= 0 && m->pureGasModels[m->condensingIndex]->componentKind != PGM_KIND_CONDENSING) {
    KORVELLA_ERROR(context, kConstruct, -2,
                   "no data available for condensation of \"%s\". It will be treated as ideal gas!\n",
                   m->pureGasModels[m->condensingIndex]->name);
    m->condensingIndex = -1;
  }
  for (int i = 0; i < N; ++i) {
    const PureGasModel* g = m->pureGasModels[i];
    if (!g) {
      KORVELLA_FATAL(context, kConstruct, -2, "Could not construct property model of a pure component\n");
      return fail();
    }
    if (g->componentKind == PGM_KIND_ASH) m->ashIndex = i;
    m->molarMass[i] = g->molarMass;
    // The mixture is valid only where all its components are, hence the largest minimum and the
    // smallest maximum.
    m->T_min = std::max(m->T_min, g->T_min);
    m->T_max = std::min(m->T_max, g->T_max);
    // The loosest component sets the tolerance, since a mixture iteration cannot be expected to
    // converge more tightly than its least precise part.
    m->newtonTolerance[0] = std::max(m->newtonTolerance[0], g->residualTolerance);
    m->newtonTolerance[1] = std::max(m->newtonTolerance[1], g->temperatureTolerance);
  }
  // Every state is held to [T_min, T_max]; with no temperature valid for all
  // components each state would be answered at a temperature outside some
  // component's data, and an inverted input would not come back.
  if (m->T_min > m->T_max) {
    KORVELLA_FATAL(context, kConstruct, -2,
                   "The temperature ranges of the components do not overlap (largest minimum %g K, smallest "
                   "maximum %g K).\n",
                   m->T_min, m->T_max);
    return fail();
  }
  // Computed once here, under the model map's lock, so that the records are
  // only read once objects on several threads use them.
  for (int i = 0; i < N; ++i) {
    PureGasModel* g = m->pureGasModels[i];
    double dh = 0.0;
    double ds = 0.0;
    // The corrections are written to the component only when the call reports success; otherwise
    // its fields keep the values they had.
    if (PGM_formationCorrections(g, nullptr, &dh, &ds)) {
      g->h_formationCorrection = dh;
      g->s_absoluteCorrection = ds;
    }
  }
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      // Row i, column j holds the factors for M_j/M_i, so the matrices are not symmetric. On the
      // diagonal the ratio is 1, giving a root of 1 and a scale of 1/sqrt(16) = 0.25; a ratio of
      // 16 gives a root of 2 and a scale of 1/sqrt(8.5), about 0.343.
      const double ratio = m->molarMass[j] / m->molarMass[i];
      m->transportMassRoot[i * N + j] = std::pow(ratio, 0.25);
      m->transportScale[i * N + j] = 1.0 / std::sqrt(8.0 * (1.0 + 1.0 / ratio));
    }
  }
  // These -1 marks stay in place for a mixture without condensation and are overwritten by
  // saturationData otherwise.
  m->T_freeze = -1.0;
  m->deltaHvAtTriplePoint = m->deltaHdAtTriplePoint = m->pSatAtTriplePoint = -1.0;
  m->deltaHAtTmin = m->pSatAtTmin = m->deltaHAtTmax = m->pSatAtTmax = -1.0;
  if (m->condensingIndex >= 0) {
    // Must precede the loop, which evaluates the components at the T_freeze this call stores.
    saturationData(m);
    for (int j = 0; j < N; ++j) {
      PureGasModel* g = m->pureGasModels[j];
      m->hAtTriplePoint[j] = g->specificEnthalpy(g, m->T_freeze);
    }
  }
  for (int j = 0; j < N; ++j) {
    PureGasModel* g = m->pureGasModels[j];
    // Enthalpies at the ends of the common range, so this has to wait until all components have
    // narrowed it.
    m->hAtTmin[j] = g->specificEnthalpy(g, m->T_min);
    m->hAtTmax[j] = g->specificEnthalpy(g, m->T_max);
  }
  // The position in this array is the GM_SolverIndex value, so the order must match that
  // enumeration. A new solver needs its residual added at the same place, as a missing one would
  // be filled with null.
  const KorvellaNewtonCallback residuals[GM_SOLVER_COUNT] = {GM_GasMixtureModel_specificEnthalpyResiduum_Newton2,
                                                             GM_GasMixtureModel_specificEntropyResiduum_Newton2,
                                                             GM_GasMixtureModel_phihumRatioxidgResiduum,
                                                             GM_GasMixtureModel_YMollierxidgResiduum,
                                                             GM_GasMixtureModel_wetBulbLiqResiduum,
                                                             GM_GasMixtureModel_wetBulbSolidResiduum};
  // Tolerances are handed over with temperature first and residual second, the reverse of their
  // order in newtonTolerance.
  for (int k = 0; k < GM_SOLVER_COUNT; ++k)
    Korvella_CNewton_initialize(&m->solvers[k], residuals[k], m->newtonTolerance[1], m->newtonTolerance[0]);
  m->byNameCache = GasCache_construct(N, m, context);
  m->defaultCompositionCache = GasCache_construct(1, m, context);
  if (!m->byNameCache || !m->defaultCompositionCache) return fail();
  transportRule(m, info, context);
  // Copied late on purpose of order: defaultComposition may have written the default fractions
  // into info, and the copy has to include them.
  m->info = info->deepCopy(info);
  if (!m->info) {
    KORVELLA_FATAL(context, kConstruct, -2, "Out of memory building the gas model.\n");
    return fail();
  }
  // For mixtures the pointer stays null, and GM_GasMixtureModel_getInfoStruct then answers with
  // the empty record.
  if (N == 1 && m->pureGasModels[0]->getInfoStruct) m->getInfoStruct = informationOfOneComponent;
  return m;
}

// Serves finished models as well as those abandoned during construction, so any member may still
// be null. std::free ignores null, and info is tested first because its destroy function is
// reached through the pointer itself.
void GM_GasMixtureModel_destroy(GM_GasMixtureModel* m) {
  if (!m) return;
  PureGasModel_releaseArray(m->pureGasModels, m->nc);
  if (m->info) m->info->destroy(m->info);
  std::free(m->xiDefault);
  std::free(m->molarMass);
  std::free(m->hAtTriplePoint);
  std::free(m->hAtTmin);
  std::free(m->hAtTmax);
  std::free(m->nasaTransport);
  std::free(m->transportMassRoot);
  std::free(m->transportScale);
  GasCache_destroy(m->byNameCache);
  GasCache_destroy(m->defaultCompositionCache);
  std::free(m);
}

// Fills the destination in all cases but a null one: a missing model or one with several
// components gives empty texts and -1, so the caller does not read stale data.
void GM_GasMixtureModel_getInfoStruct(GasInfoStruct* destination, GM_GasMixtureModel* m) {
  if (!destination) return;
  if (m && m->getInfoStruct)
    m->getInfoStruct(destination, m);
  else
    *destination = GasInfoStruct_empty();
}
