/*
 * Replaces the first entry of a copy of the built-in model class table with callbacks that pick a
 * model by library name. "ANALYTIC" yields the analytic test fluid, "RECORDING" the recording
 * model, and other names are passed on to the built-in class saved from that slot. The table is in
 * force from the constructor of RecordingClasses to its destructor, and models built meanwhile
 * list themselves in one shared vector.
 */
#include "recording_model.h"

#include <cstring>

#include "foundation/medium_information.h"
#include "support/analytic_vle_fluid.h"

namespace korvella::test {

std::vector<RecordingModel*>& recordingModels() {
  static std::vector<RecordingModel*> models;
  return models;
}

bool RecordingClasses::refuseObjects = false;

namespace {

// The built-in class whose slot the recording model shares; it still serves
// every other name.
Korvella::VLEModelClass g_sharedSlot;

bool isOfLibrary(Korvella_CMediumMixtureInformation* info, const char* library) {
  if (Korvella_CMediumMixtureInformation_componentCount(info) != 1) return false;
  Korvella_CMediumInformation* only = info->get(info, 0);
  return only && only->library && std::strcmp(only->library, library) == 0;
}

bool recordingApplicable(Korvella_CMediumMixtureInformation* info, CallbackFunctions* context) {
  if (isOfLibrary(info, "ANALYTIC")) {
    info->ncAutodetect = 1;
    return true;
  }
  if (!isOfLibrary(info, "RECORDING"))
    return g_sharedSlot.mightBeApplicable && g_sharedSlot.construct &&
           g_sharedSlot.mightBeApplicable(info, context);
  // The information holds a single medium name, yet the model has two components, so the count is
  // reported here.
  info->ncAutodetect = RecordingModel::kComponents;
  return true;
}

Korvella::VLEFluidModel* recordingConstruct(Korvella_CMediumMixtureInformation* info,
                                            CallbackFunctions* context) {
  if (isOfLibrary(info, "ANALYTIC")) return new AnalyticVLEFluid(context);
  if (!isOfLibrary(info, "RECORDING")) return g_sharedSlot.construct(info, context);
  auto* model = new RecordingModel(info, context);
  // Set after construction, so the model's own two caches exist even when later requests for
  // objects are refused.
  model->refuseObjects = RecordingClasses::refuseObjects;
  return model;
}

}  // namespace

RecordingClasses::RecordingClasses() {
  const Korvella::VLEModelClass* real = Korvella::vleModelClasses();
  classes_.assign(real, real + Korvella::kVLEModelClassCount);
  // Saved before the slot is overwritten, because the callbacks forward foreign names to it.
  g_sharedSlot = real[0];
  classes_[0].scope = Korvella::VLE_CLASS_ALWAYS;
  classes_[0].takesComposition = false;
  classes_[0].mightBeApplicable = recordingApplicable;
  classes_[0].construct = recordingConstruct;
  Korvella::ModelMap::setModelClassesForTesting(classes_.data());
  refuseObjects = false;
}

RecordingClasses::~RecordingClasses() {
  // Done in the destructor body, while classes_ still exists, since the installed pointer leads
  // into that vector.
  Korvella::ModelMap::setModelClassesForTesting(nullptr);
  refuseObjects = false;
}

}  // namespace korvella::test
