// Feeds arbitrary bytes to the REFPROP fluid-file converter as a fluid file,
// with and without the JSON conversion; whatever JSON it gives must be a
// document the coefficient reader can parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "foundation/message.h"
#include "vlefluid/external/refprop_fld_parser.h"
#include "foundation/rapidjson_checked.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Korvella_set_debug_level(0);
  static const std::map<std::string, std::string> models = {
      {"EOS", "FEQ"}, {"ETA", "VS1"}, {"TCX", "TC1"}, {"DL", "DL1"}, {"DV", "DV5"},
      {"PS", "PS5"},  {"STN", "ST1"}, {"MLT", "ML1"}, {"SBL", "SB3"}};
  const char* text = reinterpret_cast<const char*>(data);
  VLEFluidInfoStruct info = VLEFluidInfoStruct_default();
  Korvella::Refprop::parseFLDText(text, size, "FUZZ.FLD", models, info, nullptr, "", nullptr);
  info = VLEFluidInfoStruct_default();
  std::string json;
  Korvella::Refprop::parseFLDText(text, size, "FUZZ.PPF", models, info, &json, "", nullptr);
  if (!json.empty()) {
    rapidjson::Document d;
    d.Parse(json.c_str(), json.size());
    if (d.HasParseError() || !d.IsObject()) std::abort();
  }
  return 0;
}
