/*
 * Turns the components of a mixture into an array of pure-gas records. For each component the
 * applicability tests run in table order until one accepts and writes its keys; the identifier
 * among them selects the constructor, which reads the rest. REFERENCESTATE settings are collected
 * before the loop and applied to each record as it is built. A component that fails releases the
 * records built so far and ends the call with NULL, whereas faulty reference states only raise a
 * message. Both the tests and the constructor search read the same replaceable family table.
 */
#include "gas/pure_gas_factory.h"

#include <cstdlib>
#include <memory>

#include "foundation/message.h"
#include "gas/builtin_gases.h"
#include "gas/nasa_gas.h"
#include "gas/vdi4670_gas.h"
#include "gas/vdiwa2006_gas.h"
#include "gas/xtr_gas.h"

namespace {

// Asked in this order; the first that accepts a component builds it.
const PureGasFamily kFamilies[] = {
    {PGM_ID_VDIWA2006, "VDI Heat Atlas", PGM_VDIWA2006_thisModelMightBeApplicable, PGM_VDIWA2006_construct},
    {PGM_ID_NASA, "NASA", PGM_NASA_thisModelMightBeApplicable, PGM_NASA_construct},
    {PGM_ID_VDI4670, "VDI 4670 on NASA data", PGM_VDI4670_thisModelMightBeApplicable, PGM_VDI4670_construct},
    {PGM_ID_VDI4670_ORIGINAL, "VDI 4670 polynomials", PGM_VDI4670_original_thisModelMightBeApplicable,
     PGM_VDI4670_original_construct},
    {PGM_ID_KORVELLAXTR, "XTR", PGM_KorvellaXTR_thisModelMightBeApplicable, PGM_KorvellaXTR_construct},
    {PGM_ID_ASH, "Ash", PGM_Korvella_Ash_thisModelMightBeApplicable, PGM_Korvella_Ash_construct},
    {PGM_ID_DRYAIR, "Dry air", PGM_Korvella_DryAir_thisModelMightBeApplicable, PGM_Korvella_DryAir_construct},
    {PGM_ID_OBSOLETE_DRYAIR, "Obsolete dry air", PGM_Korvella_Obsolete_DryAir_thisModelMightBeApplicable,
     PGM_Korvella_Obsolete_DryAir_construct},
    {PGM_ID_SIMPLEDRYAIR, "Simple dry air", PGM_Korvella_SimpleDryAir_thisModelMightBeApplicable,
     PGM_Korvella_SimpleDryAir_construct},
    {PGM_ID_SIMPLEWATER, "Simple water", PGM_Korvella_SimpleWater_thisModelMightBeApplicable,
     PGM_Korvella_SimpleWater_construct},
    {PGM_ID_SIMPLEWATER2, "Simple water 2", PGM_Korvella_SimpleWater2_thisModelMightBeApplicable,
     PGM_Korvella_SimpleWater2_construct},
    {PGM_ID_EXHAUSTGAS_LAMBDA_1, "Exhaust gas at lambda 1",
     PGM_Korvella_ExhaustGasLambda1_thisModelMightBeApplicable, PGM_Korvella_ExhaustGasLambda1_construct},
    {PGM_ID_DIESELEXHAUSTGAS, "Diesel exhaust gas", PGM_Korvella_DieselExhaustGas_thisModelMightBeApplicable,
     PGM_Korvella_DieselExhaustGas_construct},
};

// Pointer and count describe one table and must change together; a count larger than the table
// would make the loops below read past its end.
const PureGasFamily* g_families = kFamilies;
int g_familyCount = static_cast<int>(sizeof kFamilies / sizeof kFamilies[0]);

// Returns the constructor of the first row with this identifier. It can be null, for an unknown
// identifier or a row without a constructor, and the caller has to check.
PureGasFamilyConstructor constructorOf(int identifier) {
  for (int k = 0; k < g_familyCount; ++k)
    if (g_families[k].identifier == identifier) return g_families[k].construct;
  return nullptr;
}

const char* const kModelsFunction = "PureGasModelFactory_constructModels";
const char* const kModelFunction = "PureGasModelFactory_constructModel";

// none leaves every record as its constructor made it, each takes one value per component, and all
// applies a single value to the whole mixture.
enum class ReferenceMode { none, each, all };

// Whether a REFERENCESTATE value truncates to one of the states 0..6; tested
// on the double so that no out-of-range value is converted.
bool validState(double value) { return value > -1.0 && value < 7.0; }

// The array comes from calloc and so has to go back through free. Only the array is freed, not the
// doubles its entries point to.
struct ArrayDeleter {
  void operator()(const double** p) const { std::free(p); }
};

}  // namespace

const PureGasFamily* PureGasModelFactory_families(int* count) {
  if (count) *count = g_familyCount;
  return g_families;
}

// The rows are not copied, so the caller's array must stay alive until the table is restored. With
// a null pointer count is ignored and the built-in table returns.
void PureGasModelFactory_overrideFamilies(const PureGasFamily* families, int count) {
  g_families = families ? families : kFamilies;
  g_familyCount = families ? count : static_cast<int>(sizeof kFamilies / sizeof kFamilies[0]);
}

// More than a query: the accepting test writes into the component's customModelInfo. The search
// stops there, so an earlier row wins when several families would accept.
int PureGasModelFactory_isValidModel(Korvella_CMediumInformation* component, CallbackFunctions* context) {
  if (!component) return 0;
  for (int k = 0; k < g_familyCount; ++k) {
    const PureGasFamily& family = g_families[k];
    if (family.isApplicable && family.isApplicable(component, context)) return 1;
  }
  return 0;
}

PureGasModel** PureGasModelFactory_constructModels(Korvella_CMediumMixtureInformation* information,
                                                   CallbackFunctions* context) {
  if (!information) return nullptr;
  const size_t components = Korvella_CMediumMixtureInformation_componentCount(information);
  // KORVELLA_NPOS selects all components; otherwise only the first ncAutodetect of them are built.
  const size_t count = information->ncAutodetect == KORVELLA_NPOS ? components : information->ncAutodetect;
  // Refusing zero also matters further down, where given == n would otherwise hold for an empty
  // mixture.
  if (count == 0 || count > components) {
    KORVELLA_FATAL(context, kModelsFunction, -2,
                   "The medium \"%s\" has %zu components, %zu were expected.\n",
                   information->completeMediumName ? information->completeMediumName : "", components, count);
    return nullptr;
  }
  const int n = static_cast<int>(count);
  auto* models = static_cast<PureGasModel**>(std::calloc(count, sizeof(PureGasModel*)));
  std::unique_ptr<const double*, ArrayDeleter> states(
      static_cast<const double**>(std::calloc(count, sizeof(const double*))));
  if (!models || !states) {
    // Either allocation may have failed; free accepts a null pointer, and states cleans up after
    // itself.
    std::free(models);
    KORVELLA_FATAL(context, kModelsFunction, -2, "Out of memory building the pure gases.\n");
    return nullptr;
  }

  // Reference-state mode: a value for every component, one value for all,
  // or none; anything else is ignored with a message.
  int given = 0;
  int lastGiven = -1;
  for (int i = 0; i < n; ++i) {
    // A null pointer means the component has no setting. The pointers are read again in the build
    // loop, so they have to stay valid until then.
    states.get()[i] = information->getDoubleParameter(information, i, "REFERENCESTATE", 0, context);
    if (states.get()[i]) {
      ++given;
      lastGiven = i;
    }
  }
  ReferenceMode mode = ReferenceMode::none;
  int commonState = 0;
  // Tested before the single-value case, so a one-component mixture with a value takes this
  // branch. For three components, three values give each, one gives all, and two are reported and
  // ignored.
  if (given == n) {
    mode = ReferenceMode::each;
  } else if (given == 1) {
    const double value = *states.get()[lastGiven];
    if (validState(value)) {
      mode = ReferenceMode::all;
      // The cast truncates toward zero: 2.9 selects state 2 and -0.5 selects state 0.
      commonState = static_cast<int>(value);
    } else {
      KORVELLA_ERROR(context, kModelsFunction, -2, "An invalid reference state was given\n");
    }
  } else if (given > 1) {
    KORVELLA_ERROR(context, kModelsFunction, -2,
                   "You either have to give the reference state for each component, or you have to give "
                   "one for all. The given settings were ignored\n");
  }

  for (int i = 0; i < n; ++i) {
    Korvella_CMediumInformation* component = information->get(information, static_cast<size_t>(i));
    // Has to precede the identifier lookup below, because the test it runs writes that key.
    if (!PureGasModelFactory_isValidModel(component, context)) {
      // Exactly i records are complete at this point, in slots 0 to i - 1.
      PureGasModel_releaseArray(models, i);
      return nullptr;
    }
    const double identifier =
        component->customModelInfo->getDouble(component->customModelInfo, PGM_IDENTIFIER_KEY, 0.0);
    // Checked as a double before the cast, so NaN, the default 0 and anything from PGM_ID_COUNT up
    // give no constructor and end in the failure below.
    PureGasFamilyConstructor construct =
        identifier >= 1.0 && identifier < static_cast<double>(PGM_ID_COUNT) ? constructorOf(static_cast<int>(identifier)) : nullptr;
    PureGasModel* model = construct ? construct(component, context) : nullptr;
    bool failed = false;
    if (!model) {
      KORVELLA_FATAL(context, kModelFunction, -2, "Gas name \"%s.%s\" is not valid\n", component->library,
                     component->medium);
      failed = true;
    } else if (static_cast<size_t>(i) == information->condensingIndex &&
               model->componentKind != PGM_KIND_CONDENSING) {
      // This record is not in the array yet, so the releaseArray call below would miss it.
      PureGasModel_release(model);
      KORVELLA_FATAL(context, kModelFunction, -2,
                     "There is no suitable property model implemented to describe the condensation of "
                     "\"%s.%s\"\n",
                     component->library, component->medium);
      failed = true;
    }
    if (failed) {
      PureGasModel_releaseArray(models, i);
      return nullptr;
    }
    // From here on the array owns the record, and a failure at a later component releases it along
    // with the others.
    models[i] = model;
    model->callbackFunctions = context;
    if (mode == ReferenceMode::each) {
      const double value = *states.get()[i];
      // An invalid value affects this component alone: it keeps the state its constructor set, and
      // the loop goes on.
      if (validState(value))
        model->SetReferenceState(static_cast<int>(value), model, context);
      else
        KORVELLA_ERROR(context, kModelsFunction, -2,
                       "An invalid reference state was given for %s. Settings were ignored.\n",
                       component->medium);
    } else if (mode == ReferenceMode::all) {
      model->SetReferenceState(commonState, model, context);
    }
  }
  // The context was attached only for the build; the returned records keep no pointer to an object
  // the caller may destroy before them.
  for (int i = 0; i < n; ++i) models[i]->callbackFunctions = nullptr;
  return models;
}
