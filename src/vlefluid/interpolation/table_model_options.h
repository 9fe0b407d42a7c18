// Small helpers of the table models' medium-name options and file names.
#pragma once

#include <climits>
#include <string>

#include "foundation/globals.h"
#include "foundation/medium_information.h"
#include "foundation/medium_mixture_information.h"

namespace Korvella {

inline Korvella_CMediumInformation* tableModelComponent(
    Korvella_CMediumMixtureInformation* information) {
  if (!information || Korvella_CMediumMixtureInformation_componentCount(information) != 1)
    return nullptr;
  return information->get(information, 0);
}

// A name with a path separator is a path of its own; any other is a file of
// the data folder.
inline bool tableFileHasSeparator(const std::string& name) {
  return name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
}

// The path of a table file to load: a name with a separator as given, any
// other in the data folder. *path is the path tried (the plain name when there
// is no data folder); true when the file exists there.
inline bool findTableFile(const char* name, std::string* path) {
  *path = name ? name : "";
  if (path->empty()) return false;
  if (tableFileHasSeparator(*path)) return Gb_FileExists(path->c_str()) == 1;
  const char* folder = Gb_getDataPath();
  if (!folder) return false;
  *path = std::string(folder) + "/" + *path;
  return Gb_FileExists(path->c_str()) == 1;
}

// MEDIUMNAME writes the component separator of a mixture as ';'.
inline std::string tableSourceName(const char* text) {
  std::string name = text ? text : "";
  for (char& c : name)
    if (c == ';') c = '|';
  return name;
}

// An option count given as a double: truncated; a value outside int range is -1.
inline int tableOptionCount(double value) {
  if (!(value > INT_MIN) || !(value < INT_MAX)) return -1;
  return static_cast<int>(value);
}

}  // namespace Korvella
