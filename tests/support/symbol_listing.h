// What a family's symbol test compares: the names the shared library exports
// and the functions a public header declares.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

namespace korvella::test {

// Defined text symbols of the shared library that pass the filter.
std::set<std::string> exportedSymbols(const std::string& library,
                                      const std::function<bool(const std::string&)>& filter);
// Name -> number of KORVELLA_API declarations in the header file.
std::map<std::string, int> declaredFunctions(const std::string& headerPath);
// The names of a that b lacks, one per line.
std::string namesMissingFrom(const std::set<std::string>& a, const std::set<std::string>& b);

}  // namespace korvella::test
