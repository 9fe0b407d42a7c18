// REFPROP fluid files are not public: this writes fluid files in the layout
// the fluid-file converter reads, from the compiled-in Helmholtz records, so
// that a conversion can be checked against the record it came from.
#pragma once

#include <map>
#include <string>

namespace korvella::test {

// The text of a fluid file for the compiled-in fluid of that database name
// (R134A, WATER, CO2, HEAVYWATER, R1234YF, R404APPF, ...), empty for a name
// the database does not know.
std::string fluidFileText(const char* databaseName);

// The model codes the library would report for that fluid, by kind ("EOS",
// "ETA", "TCX", "DL", "DV", "PS", "STN", "MLT", "SBL").
std::map<std::string, std::string> fluidFileModels(const char* databaseName);

}  // namespace korvella::test
