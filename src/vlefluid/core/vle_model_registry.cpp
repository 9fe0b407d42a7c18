#include "vlefluid/core/vle_model_registry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "foundation/model_map.h"
#include "vlefluid/core/test_models.h"
#include "vlefluid/core/vlefluid_model.h"
#include "vlefluid/cubic/pr_model.h"
#include "vlefluid/external/coolprop_model.h"
#include "vlefluid/external/refprop_model.h"
#include "vlefluid/helmholtz/helmholtz_model.h"
#include "vlefluid/helmholtz/hydrogen_mix_model.h"
#include "vlefluid/helmholtz/mixture_model.h"
#include "vlefluid/helmholtz/old_mixture_model.h"
#include "vlefluid/interpolation/bicubic_spline_interpolation_model.h"
#include "vlefluid/interpolation/linear_interpolation_model.h"
#include "vlefluid/interpolation/rt_model.h"
#include "vlefluid/interpolation/spline_interpolation_model.h"
#include "vlefluid/interpolation/spline_interpolation_model_rt.h"
#include "vlefluid/solutions/adsorption_model.h"
#include "vlefluid/solutions/cavestri_model.h"
#include "vlefluid/solutions/oil_model.h"

namespace Korvella {

namespace {

template <class T>
VLEFluidModel* constructAs(Korvella_CMediumMixtureInformation* information,
                           CallbackFunctions* context) {
  return new T(information, context);
}

// The one place that fixes the order in which model classes are asked. Each
// model subsystem fills in its hooks here when it arrives.
const VLEModelClass kBuiltInClasses[kVLEModelClassCount] = {
    {"AdsorptionModel", VLE_CLASS_ALWAYS, true, &AdsorptionModel::ThisModelMightBeApplicable,
     &constructAs<AdsorptionModel>},
    {"HelmholtzModel", VLE_CLASS_ALWAYS, false, &HelmholtzModel::ThisModelMightBeApplicable,
     &constructAs<HelmholtzModel>},
    {"SplineInterpolationModel", VLE_CLASS_INTERPOLATION, false,
     &SplineInterpolationModel::ThisModelMightBeApplicable, &constructAs<SplineInterpolationModel>},
    {"LinearInterpolationModel", VLE_CLASS_INTERPOLATION, false,
     &LinearInterpolationModel::ThisModelMightBeApplicable, &constructAs<LinearInterpolationModel>},
    {"SplineInterpolationModel_RT", VLE_CLASS_INTERPOLATION, false,
     &SplineInterpolationModel_RT::ThisModelMightBeApplicable,
     &constructAs<SplineInterpolationModel_RT>},
    {"BicubicSplineInterpolationModel", VLE_CLASS_INTERPOLATION, false,
     &BicubicSplineInterpolationModel::ThisModelMightBeApplicable,
     &constructAs<BicubicSplineInterpolationModel>},
    {"RTModel", VLE_CLASS_NOT_INTERPOLATION, false, &RTModel::ThisModelMightBeApplicable,
     &constructAs<RTModel>},
    // Both fix the reference state of a mixture at its construction
    // composition; a cubic model made for by-name calls finds that of each
    // new composition instead, so one serves them all.
    {"PRModel", VLE_CLASS_NOT_INTERPOLATION, true, &PRModel::ThisModelMightBeApplicable, &constructAs<PRModel>,
     false, &PRModel::followEveryComposition},
    {"RefpropModel", VLE_CLASS_NOT_INTERPOLATION, true, &RefpropModel::ThisModelMightBeApplicable,
     &constructAs<RefpropModel>, true},
    {"HelmholtzHydrogenMixModel", VLE_CLASS_NOT_INTERPOLATION, true,
     &HelmholtzHydrogenMixModel::ThisModelMightBeApplicable, &constructAs<HelmholtzHydrogenMixModel>},
    {"HelmholtzOilModel", VLE_CLASS_NOT_INTERPOLATION, true, &HelmholtzOilModel::ThisModelMightBeApplicable,
     &constructAs<HelmholtzOilModel>},
    {"HelmholtzCavestriModel", VLE_CLASS_NOT_INTERPOLATION, true, &HelmholtzCavestriModel::ThisModelMightBeApplicable,
     &constructAs<HelmholtzCavestriModel>},
    {"Old_HelmholtzMixtureModel", VLE_CLASS_NOT_INTERPOLATION, true,
     &HelmholtzMixture::Old_HelmholtzMixtureModel::ThisModelMightBeApplicable,
     &constructAs<HelmholtzMixture::Old_HelmholtzMixtureModel>},
    {"HelmholtzMixtureModel", VLE_CLASS_NOT_INTERPOLATION, true,
     &HelmholtzMixture::HelmholtzMixtureModel::ThisModelMightBeApplicable,
     &constructAs<HelmholtzMixture::HelmholtzMixtureModel>},
    {"TestModel", VLE_CLASS_NOT_INTERPOLATION, false, &TestModel::ThisModelMightBeApplicable,
     &constructAs<TestModel>},
    {"TestCachingModel", VLE_CLASS_NOT_INTERPOLATION, true,
     &TestCachingModel::ThisModelMightBeApplicable, &constructAs<TestCachingModel>},
    {"CoolPropModel", VLE_CLASS_NOT_INTERPOLATION, false, &CoolPropModel::ThisModelMightBeApplicable,
     &constructAs<CoolPropModel>},
};

const VLEModelClass* g_classes = kBuiltInClasses;

// Models that lost their entry to a model stored later under the same key
// (a constructor that asked the registry for its own medium). Objects may
// still use them, so they live until shut-down like every other model.
std::vector<VLEFluidModel*> g_replaced;

// Models that shut-down took out of the registry while objects still used
// them: a host whose objects outlive Korvella_freeAllMemory (a Modelica tool
// destroys its external objects after the terminal section that may free
// the library's memory) would otherwise compute on, and destroy through, a
// deleted model. Each goes with its last object.
std::vector<VLEFluidModel*> g_orphans;

// Deletes a model no object uses; keeps the others for their objects.
void retireModel(VLEFluidModel* model) {
  if (!model) return;
  if (model->cacheCount > 0) {
    if (std::find(g_orphans.begin(), g_orphans.end(), model) == g_orphans.end())
      g_orphans.push_back(model);
    return;
  }
  delete model;
}

const char* const kGetModel = "ModelMap::getVLEFluidModel";

void destroyInformation(Korvella_CMediumMixtureInformation* info) {
  Korvella_CMediumMixtureInformation_destroy(info);
}
using InformationPtr =
    std::unique_ptr<Korvella_CMediumMixtureInformation, decltype(&destroyInformation)>;

struct KeyDeleter {
  void operator()(char* key) const { std::free(key); }
};

bool isSingleInterpolationComponent(Korvella_CMediumMixtureInformation* info) {
  if (Korvella_CMediumMixtureInformation_componentCount(info) != 1) return false;
  Korvella_CMediumInformation* only = info->get(info, 0);
  return only && only->library && std::strcmp(only->library, "INTERPOLATION") == 0;
}

// The four medium options that override creation flags, each defaulting to
// what the cache holds at that point.
struct FlagOption {
  const char* name;
  unsigned char ModelMap::OptionFlags::*flag;
};
constexpr FlagOption kFlagOptions[] = {
    {"COMPUTETRANSPORTPROPERTIES", &ModelMap::OptionFlags::computeTransportProperties},
    {"INTERPOLATETRANSPORTPROPERTIES", &ModelMap::OptionFlags::interpolateTransportProperties},
    {"COMPUTESURFACETENSION", &ModelMap::OptionFlags::computeSurfaceTension},
    {"SMOOTHDENSITY", &ModelMap::OptionFlags::smoothDensity},
};

}  // namespace

void ModelMap::applyOptionFlags(VLEFluidModel* model, const OptionFlags& wanted) {
  VLEFluidMixtureCache* cache = model->mixtureCache;
  if (!cache) return;
  const unsigned char transportBefore = cache->computeTransportProperties;
  const unsigned char skipBefore = cache->skipVLE;
  cache->computeTransportProperties = wanted.computeTransportProperties;
  cache->interpolateTransportProperties = wanted.interpolateTransportProperties;
  cache->computeSurfaceTension = wanted.computeSurfaceTension;
  cache->smoothDensity = wanted.smoothDensity;
  cache->skipVLE = wanted.skipVLE;
  cache->computeDrhodxi = wanted.computeDrhodxi;
  // The cached state was computed without the step that is on now (or on
  // another path through the saturation work): the next request recomputes.
  if (cache->skipVLE != skipBefore) cache->validityLevel = 0;
  if (cache->computeTransportProperties && !transportBefore && cache->validityLevel > 3)
    cache->validityLevel = 3;
}

ModelMap::OptionFlags ModelMap::optionFlagsOf(const VLEFluidModel* model) {
  OptionFlags f{};
  if (const VLEFluidMixtureCache* c = model->mixtureCache)
    f = {c->computeTransportProperties, c->interpolateTransportProperties, c->computeSurfaceTension,
         c->smoothDensity, c->skipVLE, c->computeDrhodxi};
  return f;
}

namespace {

void setOptionFlags(VLEFluidModel* model, int flags, Korvella_CMediumMixtureInformation* info,
                    CallbackFunctions* context) {
  VLEFluidMixtureCache* cache = model->mixtureCache;
  if (!cache) return;
  ModelMap::OptionFlags wanted = ModelMap::optionFlagsOf(model);
  wanted.computeTransportProperties = flags & 1;
  wanted.interpolateTransportProperties = (flags >> 1) & 1;
  wanted.computeSurfaceTension = (flags >> 2) & 1;
  wanted.skipVLE = (flags >> 3) & 1;
  wanted.computeDrhodxi = (flags & 16) ? 0 : 1;
  for (const FlagOption& option : kFlagOptions) {
    const char value = info->getBooleanParameterValue(
        info, KORVELLA_PARAMETER_AT_EQUAL_COMPONENTS, option.name, wanted.*option.flag, context);
    wanted.*option.flag = value == 1 ? 1 : 0;
  }
  ModelMap::applyOptionFlags(model, wanted);
}

int componentCountOf(VLEFluidModel* model) {
  Korvella_CMediumMixtureInformation* info = model->mediumInformation;
  if (info && info->ncAutodetect != KORVELLA_NPOS) return static_cast<int>(info->ncAutodetect);
  return model->nc;
}

}  // namespace

const VLEModelClass* vleModelClasses() { return kBuiltInClasses; }

ModelMap::ModelMap() { Gb_initialize(); }

ModelMap::~ModelMap() { models_.clear(); }

ModelMap& ModelMap::instance() {
  static ModelMap modelMap;
  return modelMap;
}

void ModelMap::setModelClassesForTesting(const VLEModelClass* classes) {
  g_classes = classes ? classes : kBuiltInClasses;
}

size_t ModelMap::size() { return instance().models_.size(); }

VLEFluidModel* ModelMap::getVLEFluidModel(const char* const& mediumName, int flags,
                                          const double* xi, int nc, int* ncOut,
                                          double* xiDefaultOut,
                                          CallbackFunctions* callbackFunctions, int quiet) {
  return lookUp(mediumName, flags, xi, nc, ncOut, xiDefaultOut, callbackFunctions, quiet, false,
                nullptr);
}

VLEFluidModel* ModelMap::getVLEFluidModelForAnyComposition(const char* mediumName, int flags,
                                                           const double* xi, int nc,
                                                           CallbackFunctions* callbackFunctions,
                                                           bool* perComposition) {
  return lookUp(mediumName, flags, xi, nc, nullptr, nullptr, callbackFunctions, 0, true,
                perComposition);
}

VLEFluidModel* ModelMap::lookUp(const char* mediumName, int flags, const double* xi, int nc,
                                int* ncOut, double* xiDefaultOut,
                                CallbackFunctions* callbackFunctions, int quiet,
                                bool compositionPerCall, bool* perComposition) {
  ModelMap& self = instance();
  if (perComposition) *perComposition = false;
  CallbackFunctions silent;
  if (!callbackFunctions) CallbackFunctions_initialize(&silent);
  CallbackFunctions* context = callbackFunctions ? callbackFunctions : &silent;
  const char* name = mediumName ? mediumName : "";
  korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_modelmap);

  // A failure already said at fatal level (a refused name, a library that
  // is not there) is not said again: a host stops at the first fatal
  // message, and a by-name call says one per call.
  const unsigned fatalBefore = korvella::t_fatalSaid;
  auto fail = [&]() -> VLEFluidModel* {
    if (!quiet && korvella::t_fatalSaid == fatalBefore)
      KORVELLA_FATAL(context, kGetModel, -2, "The medium \"%s\" could not be instantiated\n", name);
    return nullptr;
  };

  InformationPtr info(Korvella_CMediumMixtureInformation_construct(mediumName, context),
                      &destroyInformation);
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(info.get());
  if (!info || count == 0) {
    KORVELLA_FATAL(context, kGetModel, -2,
                   "Could not create model. The medium name \"%s\" is not valid.\n", name);
    return fail();
  }
  if (!Gb_vleFluidShortNameRenaming(info.get(), context)) return fail();
  if (count >= 2 && !xi && nc == 1) {
    KORVELLA_FATAL(context, kGetModel, -2,
                   "Please provide a xi vector for a mixture with fixed mixing ratio!\n");
    return fail();
  }
  auto keyFailed = [&]() -> VLEFluidModel* {
    KORVELLA_FATAL(context, kGetModel, -2, "Mixture key could not be generated.\n");
    return fail();
  };
  std::unique_ptr<char, KeyDeleter> generated(
      Korvella_CModelMap_generateMediumMixtureKey("VLEFluid", info.get(), -1, xi, nc, context));
  if (!generated) return keyFailed();
  std::string key = generated.get();
  // A by-name key leaves the fractions out. A class that keeps a model per
  // composition files its by-name models under the shared key followed by
  // the fractions, apart from the objects' models, which live until
  // shut-down, so that the older ones can be deleted.
  std::string compositionKey;
  if (compositionPerCall) {
    std::unique_ptr<char, KeyDeleter> shared(Korvella_CModelMap_generateMediumKeyPerCallComposition(
        "VLEFluid", info.get(), -1, xi, nc, context));
    if (!shared) return keyFailed();
    const std::string sharedKey = shared.get();
    if (sharedKey != key) compositionKey = sharedKey + key.substr(sharedKey.size() - 2);
    key = sharedKey;
  }
  if (!info->processParameters(info.get(), context)) {
    KORVELLA_FATAL(context, kGetModel, -2, "Parsing of the medium name failed.\n");
    return fail();
  }

  auto found = self.models_.find(key);
  if (found == self.models_.end() && !compositionKey.empty() &&
      self.perCompositionKeys_.count(key)) {
    found = self.models_.find(compositionKey);
    if (found != self.models_.end()) {
      self.keepPerComposition(key, compositionKey);
      if (perComposition) *perComposition = true;
    }
  }
  if (found != self.models_.end() && found->second) {
    VLEFluidModel* model = found->second;
    if (xiDefaultOut && model->xiDefault && model->nc > 0)
      Korvella_CUtilities_copyMassFraction(model->xiDefault, xiDefaultOut,
                                           static_cast<size_t>(model->nc));
    if (ncOut) *ncOut = componentCountOf(model);
    setOptionFlags(model, flags, info.get(), context);
    return model;
  }

  // Takes effect only when a model is built, so a hit never changes the mask.
  Korvella_CMediumMixtureInformation_applyVerboseLevel(info.get(), context);

  const bool interpolation = isSingleInterpolationComponent(info.get());
  const VLEModelClass* chosen = nullptr;
  for (int i = 0; i < kVLEModelClassCount && !chosen; ++i) {
    const VLEModelClass& modelClass = g_classes[i];
    if ((modelClass.scope == VLE_CLASS_INTERPOLATION && !interpolation) ||
        (modelClass.scope == VLE_CLASS_NOT_INTERPOLATION && interpolation))
      continue;
    if (modelClass.mightBeApplicable && modelClass.construct &&
        modelClass.mightBeApplicable(info.get(), context))
      chosen = &modelClass;
  }
  if (!chosen) return fail();
  // The composition can only be settled once a test has fixed the number of
  // components; before that every attempt would be refused. A composition
  // that does not fit the medium fails the request (reported where refused).
  if (chosen->takesComposition &&
      !info->setXiUserDefined(info.get(), xi, nc > 0 ? static_cast<size_t>(nc) : 0, context))
    return fail();

  VLEFluidModel* model = nullptr;
  try {
    model = chosen->construct(info.get(), context);
  } catch (const std::exception& e) {
    KORVELLA_ERROR(context, kGetModel, -2, "Constructing %s for \"%s\" failed: %s\n", chosen->name,
                   name, e.what());
  } catch (...) {
    KORVELLA_ERROR(context, kGetModel, -2, "Constructing %s for \"%s\" failed.\n", chosen->name,
                   name);
  }
  if (model && !model->constructionSucceeded()) {
    // Nothing is kept, so the next request tries again.
    KORVELLA_ERROR(context, kGetModel, -2, "The %s for \"%s\" could not be built.\n", chosen->name,
                   name);
    delete model;
    model = nullptr;
  }
  if (!model) return fail();

  if (xiDefaultOut && info->xiDefault && info->ncAutodetect != KORVELLA_NPOS)
    Korvella_CUtilities_copyMassFraction(info->xiDefault, xiDefaultOut, info->ncAutodetect);
  if (ncOut) *ncOut = static_cast<int>(info->ncAutodetect);
  generation_.fetch_add(1, std::memory_order_acq_rel);
  const bool storedPerComposition = !compositionKey.empty() && chosen->modelPerComposition;
  if (!compositionKey.empty() && !storedPerComposition && chosen->serveEveryComposition)
    chosen->serveEveryComposition(model);
  VLEFluidModel*& slot = self.models_[storedPerComposition ? compositionKey : key];
  if (slot && slot != model) g_replaced.push_back(slot);
  slot = model;
  if (perComposition) *perComposition = storedPerComposition;
  if (storedPerComposition) self.keepPerComposition(key, compositionKey);
  setOptionFlags(model, flags, info.get(), context);
  KORVELLA_DEBUG(context, "ModelMap::getModel", -2,
                 "Added new model (completeMediumName=\"%s\", model=%p).\n", name,
                 static_cast<void*>(model));
  return model;
}

void ModelMap::keepPerComposition(const std::string& sharedKey, const std::string& compositionKey) {
  std::list<std::string>& keys = perCompositionKeys_[sharedKey];
  keys.remove(compositionKey);
  keys.push_front(compositionKey);
  while (keys.size() > kBoundedModels) {
    // Only by-name calls reach these models, one at a time under lock_vle,
    // and each looks its model up anew: none is in use now.
    auto old = models_.find(keys.back());
    keys.pop_back();
    if (old == models_.end()) continue;
    generation_.fetch_add(1, std::memory_order_acq_rel);
    VLEFluidModel* model = old->second;
    models_.erase(old);
    delete model;
  }
}

void ModelMap::deleteVLEFluidModel(VLEFluidModel* model) {
  auto& models = instance().models_;
  for (auto it = models.begin(); it != models.end(); ++it)
    if (it->second == model) {
      generation_.fetch_add(1, std::memory_order_acq_rel);
      for (auto& [shared, keys] : instance().perCompositionKeys_) keys.remove(it->first);
      models.erase(it);
      return;
    }
}

bool ModelMap::holdsModel(const VLEFluidModel* model) {
  if (!model) return false;
  for (const auto& entry : instance().models_)
    if (entry.second == model) return true;
  return false;
}

bool ModelMap::isValidVLEFluid(const char* mediumName, int* nc, double* xi, int quiet,
                               CallbackFunctions* callbackFunctions) {
  InformationPtr info(Korvella_CMediumMixtureInformation_construct(mediumName, callbackFunctions),
                      &destroyInformation);
  if (!info) return false;
  int count = 0;
  VLEFluidModel* model =
      getVLEFluidModel(mediumName, 5, nullptr, 0, &count, nullptr, callbackFunctions, quiet);
  if (!model) return false;
  const int c = componentCountOf(model);
  if (nc) *nc = c;
  Korvella_CMediumMixtureInformation* own = model->mediumInformation;
  if (nc && xi && c > 1 && own && own->nameComposition) {
    // Sized by the medium, so no component count can overrun it.
    std::vector<double> composition(static_cast<size_t>(c), -1e300);
    if (model->xiDefault && model->nc == c)
      Korvella_CUtilities_copyMassFraction(model->xiDefault, composition.data(),
                                           static_cast<size_t>(c));
    else if (own->xiDefault)
      Korvella_CUtilities_copyMassFraction(own->xiDefault, composition.data(),
                                           static_cast<size_t>(c));
    std::memcpy(xi, composition.data(), sizeof(double) * composition.size());
  }
  return true;
}

void ModelMap::freeAllMemory() {
  generation_.fetch_add(1, std::memory_order_acq_rel);
  auto& models = instance().models_;
  for (auto& entry : models) {
    retireModel(entry.second);
    entry.second = nullptr;
  }
  models.clear();
  instance().perCompositionKeys_.clear();
  for (VLEFluidModel* model : g_replaced) retireModel(model);
  g_replaced.clear();
}

bool ModelMap::deleteIfOrphaned(VLEFluidModel* model) {
  const auto at = std::find(g_orphans.begin(), g_orphans.end(), model);
  if (at == g_orphans.end()) return false;
  g_orphans.erase(at);
  delete model;
  return true;
}

}  // namespace Korvella

extern "C" void freeModelMap() {
  Korvella::ModelMap::instance();
  Korvella::ModelMap::freeAllMemory();
}
