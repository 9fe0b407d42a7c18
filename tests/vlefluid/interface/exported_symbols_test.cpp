// The shared library exports exactly the VLE fluid functions built so far,
// each under its published name, and the public header declares each once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "exported_names.h"
#include "support/symbol_listing.h"
#include "vlefluid/interface/vlefluid_function_table.h"

using namespace korvella::test;

namespace {

std::set<std::string> expectedNames() {
  std::set<std::string> names;
  for (const std::string& name : korvella::test::vleFluidEntryNames()) names.insert(name);
  for (int i = 0; i < Korvella_VLEFluidFunctionsTableSize; ++i)
    names.insert(Korvella_VLEFluidFunctionsTable[i].name);
  for (int i = 0; i < Korvella_VLEFluidObjectFunctionsTableSize; ++i)
    names.insert(Korvella_VLEFluidObjectFunctionsTable[i].name);
  return names;
}

// The library-level catalogue functions carry the family word but belong to the library header.
bool isVLEFluidName(const std::string& name) {
  return name.find("VLEFluid") != std::string::npos && name.rfind("Korvella_getAll", 0) != 0;
}

std::set<std::string> difference(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> out;
  for (const std::string& name : a)
    if (!b.count(name)) out.insert(name);
  return out;
}

size_t countWithPrefix(const std::set<std::string>& names, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& name : names) n += name.rfind(prefix, 0) == 0;
  return n;
}

TEST(ExportedSymbols, LibraryExportsExactlyTheVLEFluidFunctions) {
  const std::set<std::string> expected = expectedNames();
  const std::set<std::string> exported = exportedSymbols(KORVELLA_SHARED_LIBRARY, isVLEFluidName);
  ASSERT_FALSE(exported.empty()) << "nm found no VLE fluid symbols in " << KORVELLA_SHARED_LIBRARY;
  EXPECT_TRUE(difference(expected, exported).empty())
      << "missing from the library:\n" << namesMissingFrom(expected, exported);
  EXPECT_TRUE(difference(exported, expected).empty())
      << "exported but not expected:\n" << namesMissingFrom(exported, expected);
  EXPECT_EQ(countWithPrefix(exported, "Korvella_VLEFluidFunctions_"), 186u);
  EXPECT_EQ(countWithPrefix(exported, "Korvella_VLEFluidObjectFunctions_"), 187u);
  // Helpers of the interface stay inside the library.
  EXPECT_EQ(exported.count("Korvella_getVLEFluidModelForFunctions"), 0u);
  EXPECT_EQ(exported.count("Korvella_cacheHeaderIsValid"), 0u);
}

TEST(ExportedSymbols, PublicHeaderDeclaresEachFunctionOnce) {
  const std::map<std::string, int> declared =
      declaredFunctions(std::string(KORVELLA_TEST_SOURCE_DIR) + "/include/korvella/vlefluid.h");
  std::set<std::string> names;
  for (const auto& [name, count] : declared) {
    EXPECT_EQ(count, 1) << name;
    names.insert(name);
  }
  const std::set<std::string> expected = expectedNames();
  EXPECT_TRUE(difference(expected, names).empty())
      << "not declared:\n" << namesMissingFrom(expected, names);
  EXPECT_TRUE(difference(names, expected).empty())
      << "declared but not expected:\n" << namesMissingFrom(names, expected);
}

TEST(ExportedSymbols, PublicHeaderIsUpToDateWithTheTables) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string command = std::string("python3 ") + KORVELLA_TEST_SOURCE_DIR +
                              "/tools/generate_vlefluid_header.py --check";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
