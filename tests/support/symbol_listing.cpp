/*
 * Collects function names from two sources, the dynamic symbol table as nm prints it and the text
 * of a header, and reports the names that one set has and another lacks. The functions share no
 * state and return ordered containers, so the report comes out sorted. A source that cannot be
 * read gives an empty result, not an error.
 */
#include "support/symbol_listing.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace korvella::test {

std::set<std::string> exportedSymbols(const std::string& library,
                                      const std::function<bool(const std::string&)>& filter) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only " + library;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    // A kept line has three fields, such as "0000000000001139 T foo"; data and weak symbols carry
    // other letters than T.
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name && type == "T" && filter(name)) names.insert(name);
  }
  pclose(pipe);
  return names;
}

std::map<std::string, int> declaredFunctions(const std::string& headerPath) {
  std::ifstream file(headerPath);
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  std::map<std::string, int> names;
  // A function declaration: KORVELLA_API, its type, its name right before "(".
  auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = all.find("KORVELLA_API"); at != std::string::npos;
       at = all.find("KORVELLA_API", at + 1)) {
    // For "KORVELLA_API int foo (void)" the scan back from "(" skips the space and collects "foo".
    size_t open = all.find('(', at);
    if (open == std::string::npos) break;
    size_t end = open;
    while (end > at && std::isspace(static_cast<unsigned char>(all[end - 1]))) --end;
    size_t begin = end;
    while (begin > at && isNameChar(all[begin - 1])) --begin;
    if (begin < end) ++names[all.substr(begin, end - begin)];
  }
  return names;
}

std::string namesMissingFrom(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::string text;
  for (const std::string& name : a)
    if (!b.count(name)) text += "  " + name + "\n";
  return text;
}

}  // namespace korvella::test
