// Reader of REFPROP fluid files (.FLD, .PPF): fills a medium's information
// record from the file and, when asked, converts its equations into the text
// of a Helmholtz coefficient file (VLEFluid_<name>.json).
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "foundation/callback_functions.h"
#include "vlefluid/core/vlefluid_info.h"

namespace Korvella::Refprop {

// One model block of a fluid file, as its header lines describe it. Limits
// the file gives as 0 (or not at all) are -1.
struct PropertyModelInfo {
  char sectionTag[255];
  char modelCode[255];
  char modelName[255];
  char literatureReference[7096];
  char precisionComment[7099];
  double temperatureMin;
  double temperatureMax;
  double pressureMax;
  double densityMax;
  char pointerCode[7];
  int headerLineCount;
  size_t block;  // the block's lines, by position in the file
};

// modelSelection maps a model kind ("EOS", "TCX", "ETA", "DL", "DV", "PS",
// "STN", "MLT", "SBL") to the code the library uses. jsonOut null: only the
// record is filled; otherwise it receives the JSON text when the conversion
// succeeds and stays unchanged when it fails. An empty fluidName is the file
// name less its extension; blanks are removed from it. The file opened is
// folder/fileName; one that cannot be opened reads as empty.
void parseFLD(const std::string& fileName, const std::map<std::string, std::string>& modelSelection,
              VLEFluidInfoStruct& info, std::string* jsonOut, const std::string& fluidName,
              const std::string& folder, CallbackFunctions* context);

// The same over the file's text in memory.
void parseFLDText(const char* text, size_t length, const std::string& fileName,
                  const std::map<std::string, std::string>& modelSelection, VLEFluidInfoStruct& info,
                  std::string* jsonOut, const std::string& fluidName, CallbackFunctions* context);

}  // namespace Korvella::Refprop
