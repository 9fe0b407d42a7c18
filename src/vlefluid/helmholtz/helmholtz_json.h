// Reading and writing Helmholtz coefficient files (VLEFluid_<name>.json).
#pragma once

#include <cstddef>
#include <string>

#include "foundation/globals.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"

namespace Korvella::Helmholtz {

// A file that cannot be opened gives an empty record silently; a file that is
// not a valid coefficient file (bad JSON, wrong types, arrays shorter than
// their counts, more terms than an equation has room for) is refused with an
// error message and gives the same empty record. The empty record has no
// equations and six zero-filled ancillary and transport slots.
HelmholtzCoefficients readCoefficientsFromJSONFile(const char* path,
                                                   CallbackFunctions* callbackFunctions = nullptr);
// The same from text in memory; false (with the reason in why) when refused.
bool readCoefficientsFromJSONText(const char* text, size_t length, HelmholtzCoefficients& record,
                                  std::string* why);

// Writes <data folder>/VLEFluid_<name>.json. Failures (no data folder, a
// name that cannot be a file name, a number that is not finite, a write
// error) are reported; the record is never changed.
void writeCoefficientsFromJSONFile(const char* name, const HelmholtzCoefficients& coefficients,
                                   CallbackFunctions* callbackFunctions);
// Writes to the given path, through a temporary file renamed into place.
bool writeCoefficientsToJSONPath(const char* path, const HelmholtzCoefficients& coefficients,
                                 CallbackFunctions* callbackFunctions);
// The file's text; false (with the reason) for a record that has no JSON form.
bool coefficientsToJSONText(const HelmholtzCoefficients& coefficients, std::string& text,
                            std::string* why);

using Korvella::safeFileNamePart;

}  // namespace Korvella::Helmholtz
