// Feeds arbitrary bytes to the medium-name parser and everything built on its
// records: tokenizer, component and mixture records, cross-component queries,
// compositions, renaming, keys and the model map's lookups, and the gas
// factory's shortcuts, pure-gas tests and model construction.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "foundation/model_map.h"
#include "gas/gas_mixture_model.h"

namespace {

// A liquid "model" that only keeps a copy of the record it was made from.
struct FuzzModel {
  Korvella_CMediumMixtureInformation* information;
};

// The lambdas capture nothing, so they convert to plain function pointers, matched to the
// factory's fields by position. The LiquidBaseModel pointers really lead to a FuzzModel, so only
// these callbacks may look inside one.
const Korvella_CLiquidModelFactory kFactory = {
    [](Korvella_CMediumMixtureInformation* info, const double*, int, CallbackFunctions*) {
      info->ncAutodetect = Korvella_CMediumMixtureInformation_componentCount(info);
      return 1;
    },
    [](Korvella_CMediumMixtureInformation* info, const double* xi, int nc, CallbackFunctions* context,
       int) -> LiquidBaseModel* {
      // A negative count becomes 0 first; cast directly, -1 would turn into the largest size_t. A
      // refused composition returns null before a FuzzModel is allocated.
      if (!info->setXiUserDefined(info, xi, nc < 0 ? 0 : static_cast<size_t>(nc), context)) return nullptr;
      return reinterpret_cast<LiquidBaseModel*>(new FuzzModel{info->deepCopy(info)});
    },
    [](LiquidBaseModel* m) {
      auto* model = reinterpret_cast<FuzzModel*>(m);
      // The model owns its deep copy, and the record goes first because its pointer is lost once
      // the model is deleted.
      Korvella_CMediumMixtureInformation_destroy(model->information);
      delete model;
    },
    [](LiquidBaseModel* m) { return reinterpret_cast<FuzzModel*>(m)->information; },
    [](LiquidBaseModel* m) {
      return static_cast<int>(reinterpret_cast<FuzzModel*>(m)->information->ncAutodetect);
    },
};

void tokenize(const char* data, size_t size) {
  Korvella_CMediumInformationParser parser;
  Korvella_CMediumInformationParser_initialize(&parser, data, size);
  // With at least one byte per token, size bytes give at most size tokens and then the end. For 3
  // bytes that is four calls, and the guard, running from 0 to 4, allows five.
  for (size_t guard = 0; guard <= size + 1; ++guard) {
    Korvella_CMediumInformationToken token = Korvella_CMediumInformationParser_getNextToken(&parser);
    if (token.error != TCMITE_none || token.kind == TCMITK_end) return;
    if (token.begin < data || token.begin + token.length > data + size || token.length == 0) abort();
  }
  abort();  // every token consumes input, so the loop ends first
}

void queryEverything(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
  for (size_t i = 0; i < count; ++i) {
    Korvella_CMediumInformation* component = info->get(info, i);
    Korvella_CMap* map = component->parsedParameters;
    for (size_t k = 0; map && k < map->length; ++k) {
      const char* key = map->items[k].key;
      // For the first of two components this gives 0, -1, -2 and 2: its own position, two negative
      // indexes and one just past the last component.
      for (long index : {static_cast<long>(i), -1L, -2L, static_cast<long>(count)}) {
        info->getDoubleParameter(info, index, key, 1, context);
        info->getBooleanParameter(info, index, key, 1, context);
        info->getStringParameter(info, index, key, 1, context);
        info->getDoubleParameterValue(info, index, key, 0, context);
        info->getBooleanParameterValue(info, index, key, 0, context);
        info->getStringParameterValue(info, index, key, "", context);
      }
      // Null and 0 keep the loop below from running if the call leaves them untouched.
      const double* values = nullptr;
      size_t n = 0;
      component->getDoubleVectorParameter(component, key, &values, &n, 1, context);
      for (size_t v = 0; v < n; ++v)
        if (values[v] != values[v]) abort();  // parsed numbers are never NaN
    }
  }
  int level = 0;
  Korvella_CMediumMixtureInformation_getIntParameter(info, -1, "VERBOSELEVEL", &level, context);
}

void settleCompositions(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  size_t count = Korvella_CMediumMixtureInformation_componentCount(info);
  // Equal fractions, so three components get 1/3 each. The fallback to 1 avoids a division by zero
  // for a record without components, whose vector stays empty.
  std::vector<double> xi(count, 1.0 / static_cast<double>(count ? count : 1));
  info->ncAutodetect = count;
  // For two components the lengths are 0, 1, 2 and 3, and each call meets the record as the
  // previous one left it.
  for (size_t n : {size_t{0}, size_t{1}, count, count + 1})
    info->setXiUserDefined(info, xi.data(), n, context);
  if (count > 1) info->setNameComposition(info, xi.data(), count, TCVT_MassFraction, 0);
  info->setXiUserDefined(info, nullptr, 0, context);
  for (int nc : {0, 1, static_cast<int>(count)}) {
    char* key = Korvella_CModelMap_generateMediumMixtureKey("Gas", info, 5, xi.data(), nc, context);
    // The key is a heap string that the caller has to release, one for each count tried.
    std::free(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    // Every kind but the log file, so each message is composed.
    Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE |
                             KORVELLA_WARNING_MESSAGE | KORVELLA_LOG_MESSAGE | KORVELLA_DEBUG_MESSAGE);
    // The factory is handed over by address, which stays valid for later inputs because kFactory
    // has static storage duration.
    Korvella_CModelMap_setLiquidFactory(&kFactory);
    GasModelFactory_register();
    return true;
  }();
  (void)initialised;
  const char* bytes = reinterpret_cast<const char*>(data);
  // Works on the raw bytes with an explicit size, so whatever follows a NUL is reached only here;
  // the calls below take name.c_str().
  tokenize(bytes, size);
  std::string name(bytes, size);  // C strings end at the first NUL
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);

  Korvella_CMediumMixtureInformation* info = Korvella_CMediumMixtureInformation_construct(name.c_str(), &context);
  // When processParameters fails, the queries are skipped but control still reaches the destroy
  // call below, so a partly processed record is released too.
  if (info && info->processParameters(info, &context)) {
    queryEverything(info, &context);
    Korvella_CMediumMixtureInformation* copy = info->deepCopy(info);
    // Renaming works on a copy, so settleCompositions still gets the record under its original
    // names.
    Gb_vleFluidShortNameRenaming(copy, &context);
    Korvella_CMediumMixtureInformation_destroy(copy);
    settleCompositions(info, &context);
  }
  Korvella_CMediumMixtureInformation_destroy(info);

  char **media, **libraries, **parameters;
  int count = 0;
  // The three arrays share one count, which the freeing call needs back.
  Gb_parseCompleteMediumNameArray(name.c_str(), &media, &libraries, &parameters, &count, "|;", &context);
  Gb_freeMediumArray(&media, &libraries, &parameters, count);

  // One fraction goes with a component count of 2, so whatever reads xi must stop after nc - 1
  // values.
  const double xi[] = {0.5};
  getLiquidModel(name.c_str(), 5, xi, 2, &context);
  getLiquidModel(name.c_str(), 5, nullptr, 0, &context);
  for (int condensing : {0, 1, -1, 3}) getGasModel(name.c_str(), 5, xi, 2, condensing, &context);
  getGasModel(name.c_str(), 5, nullptr, 0, 0, &context);
  Korvella_CModelMap_destroy();
  return 0;
}
