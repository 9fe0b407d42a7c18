// RefpropModel: the information record of a REFPROP medium and the export of
// its fluid file to a JSON coefficient file.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "vlefluid/external/refprop_internal.h"
#include "vlefluid/external/refprop_model.h"

namespace Korvella {

using namespace Refprop;

namespace {

constexpr const char* kModelDescription = "Korvella Interface to Refprop 10.0";
constexpr const char* kModelLiterature =
    "Lemmon, E.W., Bell, I.H., Huber, M.L., McLinden, M.O. NIST Standard Reference Database 23: "
    "Reference Fluid Thermodynamic and Transport Properties-REFPROP, Version 10.0, National "
    "Institute of Standards and Technology, Standard Reference Data Program, Gaithersburg, 2018.";

// A null text gives an empty field, and a text longer than the field is cut to capacity - 1
// characters with its terminating zero kept.
void copyText(char* field, size_t capacity, const char* text) {
  std::snprintf(field, capacity, "%s", text ? text : "");
}

// Holds lock_refprop for the call unless the calling context holds it.
class InformationLock {
 public:
  explicit InformationLock(CallbackFunctions* context)
      : context_(VLEFluidModel::usingMutex() ? context : nullptr) {
    if (context_) takeRefpropLock(context_);
  }
  ~InformationLock() {
    if (context_) releaseRefpropLock(context_);
  }
  // A copy would release the same lock a second time when it goes out of scope.
  InformationLock(const InformationLock&) = delete;
  InformationLock& operator=(const InformationLock&) = delete;

 private:
  // Null when no lock was taken. The destructor tests this pointer and not usingMutex(), so the
  // release matches the take even if the switch changes during the call.
  CallbackFunctions* context_;
};

}  // namespace

// A pure fluid gets only the two model texts here. A mixture also gets the first component's name
// as mediumName and a composition such as "0.5 kg/kg R32, 0.5 kg/kg R125" as fullName.
void RefpropModel::setGeneralInfo(VLEFluidInfoStruct& info) {
  copyText(info.modelName, sizeof info.modelName, kModelDescription);
  copyText(info.modelLiterature, sizeof info.modelLiterature, kModelLiterature);
  if (nc <= 1) return;
  Korvella_CMediumMixtureInformation* medium = mediumInformation;
  Korvella_CMediumInformation* first = medium->get(medium, 0);
  copyText(info.mediumName, sizeof info.mediumName, first->medium);
  std::string text;
  for (int i = 0; i < nc; ++i) {
    Korvella_CMediumInformation* c = medium->get(medium, static_cast<size_t>(i));
    std::string name = c->medium ? c->medium : "";
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".FLD") == 0)
      name.resize(name.size() - 4);
    // The test runs before the fraction is added: with 200 characters collected, a name of 31
    // gives 231 and ends the list with "...", while a name of 30 is still written.
    if (text.size() + name.size() > 230) {
      text += "...";
      break;
    }
    char item[512];
    std::snprintf(item, sizeof item, "%g kg/kg %s", defaultMassFractions[i], name.c_str());
    text += item;
    if (i + 1 < nc) text += ", ";
  }
  copyText(info.fullName, sizeof info.fullName, text.c_str());
}

std::map<std::string, std::string> RefpropModel::selectedModels() {
  std::map<std::string, std::string> models;
  // The first entry is the key in the returned map, the second the three-character code passed to
  // the library, so "DL" is asked for as "DL ".
  const char* kinds[][2] = {{"EOS", "EOS"}, {"CP0", "CP0"}, {"TCX", "TCX"}, {"ETA", "ETA"},
                            {"MLT", "MLT"}, {"DL", "DL "},  {"DV", "DV "},  {"STN", "STN"},
                            {"PS", "PS "},  {"SBL", "SBL"}};
  for (const auto& kind : kinds) {
    char type[kCodeLength + 1] = {0}, code[kCodeLength + 1] = {0},
         citation[kCitationLength + 1] = {0};
    copyCode(type, kind[1]);
    // Component 1 is enough, because the caller returns before this point for two or more
    // components.
    int icomp = 1;
    routines.GETMODdll(&icomp, type, code, citation, kCodeLength, kCodeLength, kCitationLength);
    // The code comes back padded with blanks and is stored without them, so that it can be
    // compared as a plain string.
    std::string value(code, strnlen(code, kCodeLength));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    models[kind[0]] = value;
  }
  return models;
}

VLEFluidInfoStruct RefpropModel::getVLEFluidInfoStruct(CallbackFunctions* context) {
  VLEFluidInfoStruct info = VLEFluidModel::getVLEFluidInfoStruct(context);
  InformationLock lock(context);
  setGeneralInfo(info);
  if (nc >= 2) return info;
  VLEFluidMixtureCache* cache = mixtureCache;
  // GETMODdll answers for whatever fluid the library holds, so this model must be the active one
  // first. If that fails, the record keeps its general part only.
  if (!cache || !checkCurrentMedium(cache)) return info;
  const std::map<std::string, std::string> models = selectedModels();
  describeFluidFile(models, info, context);
  copyText(info.selectedEOS, sizeof info.selectedEOS, models.at("EOS").c_str());
  return info;
}

}  // namespace Korvella
