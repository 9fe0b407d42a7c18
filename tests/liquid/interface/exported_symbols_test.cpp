// The shared library exports exactly the 68 liquid functions, each under its
// name, and the public header declares each once and is up to date.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "exported_names.h"
#include "support/symbol_listing.h"
#include "liquid/interface/liquid_function_table.h"

using namespace korvella::test;

namespace {

// The expected set has two sources: the 22 entries listed by hand, and the names built from the
// property table. Sixteen rows give 16 by-name and 16 object functions, and the 14 rows with a
// rate add one derivative each, so 22 + 46 = 68.
std::set<std::string> expectedNames() {
  std::set<std::string> names;
  for (const std::string& name : korvella::test::liquidEntryNames()) names.insert(name);
// The names are built by stringizing the row's word and inputs, so a row added to the table
// extends the expectation by itself. A rate of NONE adds no derivative name.
#define KORVELLA_TEST_NAMES(word, inputs, field, transport, rate, quantity)           \
  names.insert("Korvella_LiquidFunctions_" #word "_" #inputs);                        \
  names.insert("Korvella_LiquidObjectFunctions_" #word "_" #inputs);                  \
  if (std::string(#rate) != "NONE") names.insert("Korvella_LiquidObjectFunctions_der_" #word "_" #inputs);
  KORVELLA_LIQUID_PROPERTIES(KORVELLA_TEST_NAMES)
#undef KORVELLA_TEST_NAMES
  return names;
}

// The comparison with 0 accepts a match at the start of the name alone. The first prefix also
// covers the function families of the table; the getLiquid entries need the second.
bool isLiquidName(const std::string& name) {
  return name.rfind("Korvella_Liquid", 0) == 0 || name.rfind("Korvella_getLiquid", 0) == 0;
}

TEST(LiquidExportedSymbols, LibraryExportsExactlyTheLiquidFunctions) {
  const std::set<std::string> expected = expectedNames();
  const std::set<std::string> exported = exportedSymbols(KORVELLA_SHARED_LIBRARY, isLiquidName);
  // A set drops duplicates, so two table rows giving the same name would show here as a count
  // below 68.
  EXPECT_EQ(expected.size(), 68u);
  EXPECT_EQ(namesMissingFrom(expected, exported), "") << "missing from the library";
  EXPECT_EQ(namesMissingFrom(exported, expected), "") << "exported but not expected";
  EXPECT_EQ(exported.size(), 68u);
}

TEST(LiquidExportedSymbols, PublicHeaderDeclaresEachFunctionOnce) {
  std::set<std::string> names;
  for (const auto& [name, count] :
       declaredFunctions(std::string(KORVELLA_TEST_SOURCE_DIR) + "/include/korvella/liquid.h")) {
    // The count is tested before the name enters the set, which would hide a second declaration.
    EXPECT_EQ(count, 1) << name;
    names.insert(name);
  }
  const std::set<std::string> expected = expectedNames();
  EXPECT_EQ(namesMissingFrom(expected, names), "") << "not declared";
  EXPECT_EQ(namesMissingFrom(names, expected), "") << "declared but not expected";
}

TEST(LiquidExportedSymbols, PublicHeaderIsUpToDateWithTheTable) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string command =
      std::string("python3 ") + KORVELLA_TEST_SOURCE_DIR + "/tools/generate_liquid_header.py --check";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
