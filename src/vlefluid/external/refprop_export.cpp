// RefpropModel: the fluid file of a pure REFPROP medium as the library's own
// JSON coefficient file, and the record's texts from that fluid file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "foundation/globals.h"
#include "foundation/medium_mixture_information.h"
#include "foundation/message.h"
#include "foundation/table_file.h"
#include "vlefluid/external/refprop_files.h"
#include "vlefluid/external/refprop_fld_parser.h"
#include "vlefluid/external/refprop_model.h"
#include "vlefluid/helmholtz/helmholtz_json.h"

namespace Korvella {

namespace {

constexpr const char* kExportName = "RefpropModel::exportFLDToKorvellaFileFormat";

// The fluid file of the first component as it is named in the folder (the
// medium text is upper-cased, the file need not be).
std::string firstMedium(Korvella_CMediumMixtureInformation* information, const std::string& folder) {
  Korvella_CMediumInformation* first = information->get(information, 0);
  const std::string medium = first && first->medium ? first->medium : "";
  std::string actual, other;
  return Refprop::findFileIgnoringCase(folder, medium, &actual, &other) == Refprop::FileLookup::found
             ? actual
             : medium;
}

}  // namespace

void RefpropModel::describeFluidFile(const std::map<std::string, std::string>& models,
                                     VLEFluidInfoStruct& info, CallbackFunctions* context) {
  Refprop::parseFLD(firstMedium(mediumInformation, refpropPath), models, info, nullptr, "", refpropPath, context);
}

void RefpropModel::exportFLDToKorvellaFileFormat(bool write, const std::string& name,
                                                 CallbackFunctions* context) {
  VLEFluidInfoStruct info = VLEFluidModel::getVLEFluidInfoStruct(context);
  const std::map<std::string, std::string> models = selectedModels();
  const char* dataPath = Gb_getDataPath();
  const std::string folder = dataPath ? dataPath : "";
  setGeneralInfo(info);
  if (nc >= 2) return;
  std::string json;
  Refprop::parseFLD(firstMedium(mediumInformation, refpropPath), models, info, &json, name, refpropPath, context);
  if (!write || folder.empty() || json.empty()) return;

  // The name comes from the medium text: it may only be a plain file-name part.
  const std::string part = Helmholtz::safeFileNamePart(name.c_str());
  if (part.empty()) {
    KORVELLA_ERROR(context, kExportName, -1,
                   "\nThe name \"%s\" cannot be part of a file name: no JSON-file is written.\n",
                   name.c_str());
    return;
  }
  const std::string path = folder + "/VLEFluid_" + part + ".json";
  // A rename would replace a file the user protected: test it first. A file
  // without write permission is protected even from a privileged user.
  struct stat existing;
  if (stat(path.c_str(), &existing) == 0 &&
      (access(path.c_str(), W_OK) != 0 || (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
    KORVELLA_ERROR(context, kExportName, -1,
                   "\nThe requested JSON-file (%s) already exists, but is marked as read-only!\nUser "
                   "can remove this file and try to export JSON file again, if it's really needed!",
                   path.c_str());
    return;
  }
  AtomicFileWriter writer;
  FILE* file = writer.open(path);
  const bool written = file && std::fwrite(json.data(), 1, json.size(), file) == json.size();
  if (!written || !writer.commit()) {
    writer.abandon();
    KORVELLA_ERROR(context, kExportName, -1,
                   "\nThe requested JSON-file (%s) cannot be created in the requested path!\nCheck "
                   "the admin rights for the path. Please contact the developers of the library, "
                   "if the file is needed and the path is writable.\n",
                   path.c_str());
    return;
  }
  KORVELLA_LOG(context, kExportName, -1, "The JSON-file %s was written.\n", path.c_str());
}

}  // namespace Korvella
