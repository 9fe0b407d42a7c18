/*
 * Decides which liquid model suits a medium and builds it. For a mixture, the kinds are tested in
 * table order; the first to accept gets the concentrations stored in the mixture information and
 * is then constructed from it. Pure liquids go in two steps: testing a component can leave a model
 * identifier in its map, and construction later picks the constructor by that identifier alone.
 * Arrays of pure models are built component by component, with reference states applied on the
 * way. Failure is reported as a null pointer, and a partly built array is released first.
 */
#include "liquid/liquid_factory.h"

#include <cmath>
#include <cstdlib>

#include "foundation/message.h"
#include "liquid/liquid_concentration.h"
#include "liquid/liquid_database.h"
#include "liquid/liquid_kinds.h"
#include "liquid/user_liquid.h"

namespace {

using PureTest = int (*)(Korvella_CMediumInformation* component);
using PureConstructor = PureLiquidModel* (*)(Korvella_CMediumInformation* component,
                                             CallbackFunctions* context);

// Pure-liquid kinds in the order their tests are asked; a kind not available
// in this build declines every component.
struct PureKind {
  const char* name;
  PureTest test;
};
// The scan stops at the first test that accepts, so moving a row changes which kind claims a
// component that two tests would take.
constexpr PureKind kPureKinds[] = {
    {"Heat Atlas", PLM_VDIWA2006_thisModelMightBeApplicable},
    {"XTR", PLM_KorvellaXTR_thisModelMightBeApplicable},
    {"user liquid", PLM_UserLiquid_thisModelMightBeApplicable},
    {"liquid database", PLM_KorvellaLiquid_thisModelMightBeApplicable},
    {"simple oil", PLM_SimpleOil_thisModelMightBeApplicable},
};

// Maps the identifier from a component's map to a constructor. The seven database sets share one,
// which reads the identifier again to find its table; an unknown value gives null.
PureConstructor constructorOf(int identifier) {
  switch (identifier) {
    case PLM_ID_SIMPLEOIL:
      return PLM_SimpleOil_construct;
    case PLM_ID_VDIWA2006:
      return PLM_VDIWA2006_construct;
    case PLM_ID_XTR:
      return PLM_KorvellaXTR_construct;
    case PLM_ID_USER:
      return PLM_UserLiquid_construct;
    case PLM_ID_DATABASE:
    case PLM_ID_DATABASE_MIXTURES:
    case PLM_ID_IIRSWF:
    case PLM_ID_BRANAN_PURE:
    case PLM_ID_BRANAN_MIXTURES:
    case PLM_ID_BAACK_PURE:
    case PLM_ID_BAACK_MIXTURES:
      return PLM_KorvellaLiquid_construct;
    default:
      return nullptr;
  }
}

using MixtureTest = int (*)(Korvella_CMediumMixtureInformation* information, CallbackFunctions* context);
using MixtureConstructor = LiquidBaseModel* (*)(Korvella_CMediumMixtureInformation* information,
                                                CallbackFunctions* context);

// Mixture kinds in the order of detection; their position is the kind.
struct MixtureKind {
  LiquidMixtureKind kind;
  MixtureTest test;
  MixtureConstructor construct;
};
constexpr MixtureKind kMixtureKinds[] = {
    {LIQUID_KIND_CONCENTRATION, LM_LiquidConcentrationMixtureModel_thisModelMightBeApplicable,
     LM_LiquidConcentrationMixtureModel_construct},
    {LIQUID_KIND_IDEAL, LM_LiquidIdealModel_thisModelMightBeApplicable, LM_LiquidIdealModel_construct},
    {LIQUID_KIND_NANO, LM_LiquidNanoModel_thisModelMightBeApplicable, LM_LiquidNanoModel_construct},
};

// Rows are found by their kind field, so the table order influences detection only.
const MixtureKind* mixtureKind(int kind) {
  for (const MixtureKind& k : kMixtureKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// Particles belong to a nanofluid: a concentration mixture would drop them.
bool dropsParticles(const MixtureKind& kind, Korvella_CMediumMixtureInformation* information,
                    CallbackFunctions* context) {
  // Called once a kind has accepted the mixture. A concentration mixture with particles ends the
  // search with a message; later kinds are not tried in its place.
  if (kind.kind != LIQUID_KIND_CONCENTRATION || !LM_LiquidNanoModel_holdsParticles(information)) return false;
  KORVELLA_FATAL(context, "LiquidModelFactory_detectModel", -2,
                 "The concentration mixture in %s cannot carry nano particles; a nanofluid needs a pure base "
                 "liquid.\n",
                 information->completeMediumName ? information->completeMediumName : "");
  return true;
}

LiquidBaseModel* settleAndConstruct(const MixtureKind& kind, Korvella_CMediumMixtureInformation* information,
                                    const double* xi, int nc, CallbackFunctions* context) {
  // The sign is checked before the cast, because a negative nc would turn into a huge size_t.
  if (!kind.construct || nc < 0) return nullptr;
  // The concentrations must be in place first, since the constructor receives only the information
  // object.
  if (!information->setXiUserDefined(information, xi, static_cast<size_t>(nc), context)) return nullptr;
  return kind.construct(information, context);
}

// Reference-state codes are accepted when their truncation lies in 0..6.
bool referenceCode(double value, int* code) {
  // 6.9 is accepted and becomes 6, while 7 and -0.5 are refused. The negated test refuses NaN too.
  // On refusal the output is left untouched.
  if (!(value >= 0 && value < 7)) return false;
  *code = static_cast<int>(value);
  return true;
}

// Tells how reference states reach the models: not at all, one value for all of them, or each
// component's own.
enum class ReferenceMode { none, common, perComponent };

}  // namespace

int LiquidModelFactory_detectModel(Korvella_CMediumMixtureInformation* information, const double* /*xi*/,
                                   int /*nc*/, CallbackFunctions* context) {
  if (!information) return LIQUID_KIND_NONE;
  Korvella_CMediumMixtureInformation_applyVerboseLevel(information, context);
  // Only a result of exactly 1 counts as acceptance, here and in the construct function.
  for (const MixtureKind& kind : kMixtureKinds)
    if (kind.test && kind.test(information, context) == 1)
      return dropsParticles(kind, information, context) ? LIQUID_KIND_NONE : kind.kind;
  return LIQUID_KIND_NONE;
}

LiquidBaseModel* LiquidModelFactory_construct(Korvella_CMediumMixtureInformation* information,
                                              const double* xi, int nc, CallbackFunctions* context,
                                              int kind) {
  if (!information) return nullptr;
  // A kind given by the caller skips both the tests and the particle check. Entries that a test
  // writes into the information, such as a record index, must therefore already be there.
  if (kind != LIQUID_KIND_NONE) {
    const MixtureKind* chosen = mixtureKind(kind);
    return chosen ? settleAndConstruct(*chosen, information, xi, nc, context) : nullptr;
  }
  Korvella_CMediumMixtureInformation_applyVerboseLevel(information, context);
  for (const MixtureKind& candidate : kMixtureKinds)
    if (candidate.test && candidate.test(information, context) == 1)
      return dropsParticles(candidate, information, context)
                 ? nullptr
                 : settleAndConstruct(candidate, information, xi, nc, context);
  return nullptr;
}

// More than a query: the liquid database test, for one, stores the identifier and record index
// that constructModel needs later.
int PureLiquidModelFactory_isValidModel(Korvella_CMediumInformation* component) {
  if (!component) return 0;
  for (const PureKind& kind : kPureKinds)
    if (kind.test && kind.test(component)) return 1;
  return 0;
}

PureLiquidModel* PureLiquidModelFactory_constructModel(Korvella_CMediumInformation* component,
                                                       CallbackFunctions* context) {
  if (!component) return nullptr;
  const double key = component->customModelInfo->getDouble(component->customModelInfo,
                                                           kKeyPureLiquidModelIdentifier, 0);
  // The bound keeps the cast to int defined. NaN, infinities and values too large become 0, the
  // same as a missing key.
  const int identifier = std::isfinite(key) && std::fabs(key) < 1e9 ? static_cast<int>(key) : 0;
  PureConstructor construct = constructorOf(identifier);
  if (!construct) {
    KORVELLA_FATAL(context, "PureLiquidModelFactory_constructModel", -2,
                   "The pure liquid %s is not available.\n", component->medium ? component->medium : "");
    return nullptr;
  }
  return construct(component, context);
}

PureLiquidModel** PureLiquidModelFactory_constructModels(Korvella_CMediumMixtureInformation* information,
                                                         CallbackFunctions* context) {
  if (!information) return nullptr;
  const char* operation = "PureLiquidModelFactory_constructModels";
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(information);
  // Without a detected number all components are built; otherwise only the first n. A number above
  // the component count is refused, as there would be no component to read.
  const size_t n = information->ncAutodetect == KORVELLA_NPOS ? count : information->ncAutodetect;
  if (n > count) return nullptr;

  size_t given = 0;
  const double* commonValue = nullptr;
  // Reference states are counted over all components, even if fewer models are built. commonValue
  // ends up as the last one found and is used only when exactly one was given.
  for (size_t i = 0; i < count; ++i) {
    Korvella_CMediumInformation* component = information->get(information, i);
    if (const double* value = component->getDoubleParameter(component, "REFERENCESTATE", 0, context)) {
      ++given;
      commonValue = value;
    }
  }
  ReferenceMode mode = ReferenceMode::none;
  int commonCode = 0;
  // With three components, three values mean one each, one value serves all, and two are ignored
  // with a message. A single component with a value takes this first branch. Invalid settings do
  // not stop the construction.
  if (given == count) {
    mode = ReferenceMode::perComponent;
  } else if (given == 1) {
    if (referenceCode(*commonValue, &commonCode))
      mode = ReferenceMode::common;
    else
      KORVELLA_FATAL(context, operation, -2, "An invalid reference state was given\n");
  } else if (given > 1) {
    KORVELLA_FATAL(context, operation, -2,
                   "You either have to give the reference state for each component, or you have to "
                   "give one for all. The given settings were ignored\n");
  }

  // At least one slot is allocated, so an empty mixture still returns a non-null array and null
  // keeps meaning failure.
  auto** models = static_cast<PureLiquidModel**>(std::calloc(n > 0 ? n : 1, sizeof(PureLiquidModel*)));
  if (!models) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    Korvella_CMediumInformation* component = information->get(information, i);
    PureLiquidModel* model = PureLiquidModelFactory_constructModel(component, context);
    if (!model) {
      // The entries before i are the only models built so far, so releasing them and the array
      // leaves nothing behind.
      for (size_t j = 0; j < i; ++j) PureLiquidModel_release(models[j]);
      std::free(models);
      return nullptr;
    }
    // Stored before the reference state is handled, so every continue below keeps the model.
    models[i] = model;
    int code = 0;
    if (mode == ReferenceMode::perComponent) {
      const double* value = component->getDoubleParameter(component, "REFERENCESTATE", 0, context);
      if (!value) continue;
      // A bad code affects this component only; its model stays in the array with the reference
      // state it was built with.
      if (!referenceCode(*value, &code)) {
        KORVELLA_FATAL(context, operation, -2,
                       "An invalid reference state was given for %s. Settings were ignored.\n",
                       component->medium ? component->medium : "");
        continue;
      }
    } else if (mode == ReferenceMode::common) {
      code = commonCode;
    } else {
      continue;
    }
    // Not every model has to offer this operation, so a null pointer leaves the state unchanged.
    // Any result is ignored.
    if (model->setReferenceState) model->setReferenceState(code, model, context);
  }
  // The caller takes over the models and the array holding them, which came from calloc.
  return models;
}
