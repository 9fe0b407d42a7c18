// The shared library exports exactly the gas and moist-air functions, each
// under its name, and the public header declares each once and is up to date.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "exported_names.h"
#include "support/symbol_listing.h"

using namespace korvella::test;

namespace {

// Compares three views of the gas interface: the symbols of the shared library, the declarations
// in the public header and the names derived from the tables. Both differences are taken each
// time, so a lost name and a surplus one fail separately. The filter keeps other exports of the
// library out of the comparison.
bool isGasName(const std::string& name) {
  return name.rfind("Korvella_Gas", 0) == 0 || name.rfind("Korvella_MoistAir", 0) == 0 ||
         name.rfind("Korvella_getGas", 0) == 0;
}

TEST(GasExportedSymbols, LibraryExportsExactlyTheGasFunctions) {
  const std::set<std::string> expected = gasExportedNames();
  const std::set<std::string> exported = exportedSymbols(KORVELLA_SHARED_LIBRARY, isGasName);
  // The expected names come from the tables themselves, so a row dropped there could vanish from
  // both sides unnoticed. The fixed count catches that and must change with any added or removed
  // function.
  EXPECT_EQ(expected.size(), 378u);
  EXPECT_EQ(namesMissingFrom(expected, exported), "") << "missing from the library";
  EXPECT_EQ(namesMissingFrom(exported, expected), "") << "exported but not expected";
}

TEST(GasExportedSymbols, PublicHeaderDeclaresEachFunctionOnce) {
  std::set<std::string> names;
  for (const auto& [name, count] :
       declaredFunctions(std::string(KORVELLA_TEST_SOURCE_DIR) + "/include/korvella/gas.h")) {
    EXPECT_EQ(count, 1) << name;
    names.insert(name);
  }
  const std::set<std::string> expected = gasExportedNames();
  EXPECT_EQ(namesMissingFrom(expected, names), "") << "not declared";
  EXPECT_EQ(namesMissingFrom(names, expected), "") << "declared but not expected";
}

TEST(GasExportedSymbols, PublicHeaderIsUpToDateWithTheTables) {
  // Without an interpreter the check is skipped, not failed.
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string command =
      std::string("python3 ") + KORVELLA_TEST_SOURCE_DIR + "/tools/generate_gas_header.py --check";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
