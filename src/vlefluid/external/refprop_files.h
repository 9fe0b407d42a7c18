// The files a REFPROP medium names: fluid files found in the model's folder
// without regard to case, and the mixture files (.MIX) that list fluid files
// with their mole fractions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Korvella::Refprop {

// At most this many components in a mixture file; the library's limit.
inline constexpr int kMaxMixComponents = 20;
inline constexpr size_t kMaxMixNameLength = 255;

struct MixFile {
  std::vector<std::string> files;
  std::vector<double> moleFractions;
};

// Reads the text of a mixture file: a title line, a line of mixture
// constants, the component count n first on the third line, n fluid-file
// names one per line, then n mole fractions separated by blanks or line
// breaks. Refuses (false, reason in why) a count outside 1..20, a name that
// is empty, too long or has a character other than a letter, a digit, '_',
// '-' or '.', a missing, non-finite or negative fraction.
bool parseMixFile(const char* text, size_t length, MixFile& mix, std::string* why);

enum class FileLookup { found, missing, ambiguous };

// The entry of folder whose name equals name without regard to case. With
// two such entries the lookup is ambiguous and both names are returned.
FileLookup findFileIgnoringCase(const std::string& folder, const std::string& name,
                                std::string* found, std::string* other);

}  // namespace Korvella::Refprop
