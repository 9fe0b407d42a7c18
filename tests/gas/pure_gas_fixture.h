// Parsed medium names and pure-gas records for the gas tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/medium_mixture_information.h"
#include "gas/pure_gas_factory.h"
#include "gas/pure_gas_model.h"

namespace korvella::test {

struct MixtureInformationDeleter {
  void operator()(Korvella_CMediumMixtureInformation* info) const {
    Korvella_CMediumMixtureInformation_destroy(info);
  }
};
using MixtureInformation = std::unique_ptr<Korvella_CMediumMixtureInformation, MixtureInformationDeleter>;

// A name parsed and its parameters processed, as the mixture model hands it
// to the pure-gas factory; condensing is a component index or KORVELLA_NPOS.
inline MixtureInformation parsedName(const std::string& name, CallbackFunctions* context,
                                     size_t condensing = KORVELLA_NPOS) {
  MixtureInformation info(Korvella_CMediumMixtureInformation_construct(name.c_str(), context));
  if (!info) return info;
  EXPECT_TRUE(info->processParameters(info.get(), context)) << name;
  info->ncAutodetect = Korvella_CMediumMixtureInformation_componentCount(info.get());
  info->condensingIndex = condensing;
  return info;
}

struct PureGasModelDeleter {
  void operator()(PureGasModel* model) const { PureGasModel_release(model); }
};
using PureGas = std::unique_ptr<PureGasModel, PureGasModelDeleter>;

// The records of a name; nc is the number of records (0 on failure).
struct PureGasArray {
  PureGasModel** models = nullptr;
  int nc = 0;
  ~PureGasArray() { PureGasModel_releaseArray(models, nc); }
  PureGasModel* operator[](int i) const { return models[i]; }
};

inline void buildModels(PureGasArray& out, const std::string& name, CallbackFunctions* context,
                        size_t condensing = KORVELLA_NPOS) {
  MixtureInformation info = parsedName(name, context, condensing);
  ASSERT_TRUE(info) << name;
  out.models = PureGasModelFactory_constructModels(info.get(), context);
  out.nc = out.models ? static_cast<int>(info->ncAutodetect) : 0;
}

// One record of a one-component name.
inline PureGas buildOne(const std::string& name, CallbackFunctions* context) {
  PureGasArray array;
  buildModels(array, name, context);
  if (!array.models) return nullptr;
  PureGas one(array.models[0]);
  array.models[0] = nullptr;
  return one;
}

// Whether any recorded message contains part.
inline bool contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// Central difference of f at x with step h.
template <typename F>
double centralDifference(F f, double x, double h) {
  return (f(x + h) - f(x - h)) / (2.0 * h);
}

}  // namespace korvella::test

#include "foundation/model_map.h"
#include "gas/gas_cache.h"
#include "gas/gas_mixture_model.h"

namespace korvella::test {

// The shared model of a name from the C model map (host condensing index
// counted from 1, as the host passes it); NULL when refused.
inline GM_GasMixtureModel* gasModel(const std::string& name, CallbackFunctions* context, int condensing = 0,
                                    const double* xi = nullptr, int nc = 0) {
  GasModelFactory_register();
  return getGasModel(name.c_str(), 0, xi, nc, condensing, context);
}

struct GasCacheDeleter {
  void operator()(GasCache* cache) const { GasCache_destroy(cache); }
};
using GasCacheHandle = std::unique_ptr<GasCache, GasCacheDeleter>;

// A cache over all of the model's components.
inline GasCacheHandle gasCache(GM_GasMixtureModel* model, CallbackFunctions* context, int nc = -1) {
  return GasCacheHandle(GasCache_construct(nc < 0 ? model->nc : nc, model, context));
}

}  // namespace korvella::test
