// The shared library exports the NTU functions, and the public header declares
// each of them once.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/symbol_listing.h"

namespace {

// Both tests compare with this one list, so a new function has to be added here, exported and
// declared in the header.
const std::set<std::string> kExpected = {
    "Korvella_NTU_createExternalObject",
    "Korvella_NTU_createExternalObject_errorInterface",
    "Korvella_NTU_destroyExternalObject",
    "Korvella_NTU_isValid",
    "Korvella_NTU_initializeGeometry",
    "Korvella_NTU_initializeAlphaCorrelations",
    "Korvella_NTU_initializePressureDropCorrelations",
    "Korvella_NTU_computeMainOutputs",
    "Korvella_NTU_getInfo_ProfileArraysAndPinchPoint",
};

TEST(NtuSymbols, LibraryExportsExactlyTheNtuFunctions) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  const auto isNtuName = [](const std::string& name) { return name.rfind("Korvella_NTU_", 0) == 0; };
  EXPECT_EQ(korvella::test::exportedSymbols(KORVELLA_SHARED_LIBRARY, isNtuName), kExpected);
}

// Set equality works both ways: a missing declaration fails as much as an extra one. The set drops
// repeats, hence the separate check of the count.
TEST(NtuSymbols, PublicHeaderDeclaresEachFunctionOnce) {
  std::set<std::string> names;
  for (const auto& [name, count] :
       korvella::test::declaredFunctions(std::string(KORVELLA_TEST_SOURCE_DIR) + "/include/korvella/ntu.h")) {
    EXPECT_EQ(count, 1) << name;
    names.insert(name);
  }
  EXPECT_EQ(names, kExpected);
}

}  // namespace
