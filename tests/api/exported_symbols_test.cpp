// The library's whole boundary: every function the shared library exports is
// declared in exactly one public header, and every declared function is
// exported. The family tests check their own lists; this one catches a
// function that belongs to no family's list or a header nobody checks.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <string>

#include "support/symbol_listing.h"

using namespace korvella::test;

namespace {

// Functions a header exports: each KORVELLA_API declaration up to its ';',
// skipping the macro's own definition and exported variables (no '(' before
// the ';'), whose following comments would otherwise be read as names.
std::map<std::string, int> exportedFunctionsOf(const std::filesystem::path& header) {
  std::ifstream file(header);
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();
  std::map<std::string, int> names;
  for (size_t at = text.find("KORVELLA_API"); at != std::string::npos; at = text.find("KORVELLA_API", at + 1)) {
    const size_t lineStart = text.rfind('\n', at) + 1;
    if (text.compare(lineStart, 7, "#define") == 0) continue;
    const size_t end = text.find(';', at);
    const size_t open = text.find('(', at);
    if (end == std::string::npos || open == std::string::npos || open > end) continue;
    size_t nameEnd = open;
    while (nameEnd > at && std::isspace(static_cast<unsigned char>(text[nameEnd - 1]))) --nameEnd;
    size_t nameBegin = nameEnd;
    while (nameBegin > at && (std::isalnum(static_cast<unsigned char>(text[nameBegin - 1])) || text[nameBegin - 1] == '_'))
      --nameBegin;
    if (nameBegin < nameEnd) ++names[text.substr(nameBegin, nameEnd - nameBegin)];
  }
  return names;
}

TEST(LibraryExportedSymbols, ExportsExactlyWhatThePublicHeadersDeclare) {
  std::map<std::string, std::string> headerOf;
  std::string declaredTwice;
  const std::filesystem::path include = std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "include" / "korvella";
  for (const auto& entry : std::filesystem::directory_iterator(include)) {
    if (entry.path().extension() != ".h") continue;
    const std::string header = entry.path().filename().string();
    for (const auto& [name, count] : exportedFunctionsOf(entry.path())) {
      const auto [at, inserted] = headerOf.emplace(name, header);
      if (!inserted || count != 1) declaredTwice += "  " + name + " in " + at->second + " and " + header + "\n";
    }
  }
  EXPECT_EQ(declaredTwice, "");

  std::set<std::string> declared;
  for (const auto& [name, header] : headerOf) declared.insert(name);
  const std::set<std::string> exported = exportedSymbols(KORVELLA_SHARED_LIBRARY, [](const std::string&) { return true; });
  ASSERT_FALSE(exported.empty());
  EXPECT_EQ(namesMissingFrom(declared, exported), "") << "declared but not exported";
  EXPECT_EQ(namesMissingFrom(exported, declared), "") << "exported but declared in no public header";
}

TEST(LibraryExportedSymbols, LibraryHeaderDeclaresTheCataloguesOnce) {
  const std::map<std::string, int> declared =
      exportedFunctionsOf(std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "include" / "korvella" / "library.h");
  for (const char* family : {"VLEFluid", "Gas", "CondensingGas", "Liquid", "LiquidMixture", "AdsorptionAndAbsorption"}) {
    const std::string get = std::string("Korvella_getAll") + family + "Names";
    ASSERT_TRUE(declared.count(get)) << get;
    EXPECT_EQ(declared.at(get), 1) << get;
    EXPECT_EQ(declared.count(get + "_freeMemory"), 1u) << get;
  }
}

}  // namespace
