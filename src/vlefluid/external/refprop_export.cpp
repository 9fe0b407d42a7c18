// RefpropModel: the fluid file of a pure REFPROP medium as the library's own
// JSON coefficient file, and the record's texts from that fluid file.
#include <string>

#include "vlefluid/external/refprop_model.h"

namespace Korvella {

void RefpropModel::describeFluidFile(const std::map<std::string, std::string>&,
                                     VLEFluidInfoStruct&, CallbackFunctions*) {}

void RefpropModel::exportFLDToKorvellaFileFormat(bool, const std::string&, CallbackFunctions*) {}

}  // namespace Korvella
