// The shared library exports exactly the twelve real-mixture functions, and
// the public header declares each of them once.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/symbol_listing.h"

namespace {

// Both tests compare against this one set, the library's exports in the first and the header's
// declarations in the second, so a function added, renamed or removed must change here too.
const std::set<std::string> kExpected = {
    "Korvella_RealMixture_createExternalObject",
    "Korvella_RealMixture_createExternalObject_errorInterface",
    "Korvella_RealMixture_createExternalObject_callbackFunctions",
    "Korvella_RealMixture_destroyExternalObject",
    "Korvella_RealMixture_isMediumValid",
    "Korvella_RealMixture_isMediumValid_getInfo",
    "Korvella_RealMixture_isMediumValid_getInfo_errorInterface",
    "Korvella_RealMixture_getModelProperty",
    "Korvella_RealMixture_getComponentProperties_x1x2",
    "Korvella_RealMixture_getMixtureProperties_x1x2xa",
    "Korvella_getRealMixtureInformation_pointer",
    "Korvella_getRealMixtureInformation_name",
};

TEST(RealMixtureSymbols, LibraryExportsExactlyTheTwelveFunctions) {
  // Matches anywhere in the name, since the two getRealMixtureInformation functions lack the
  // Korvella_RealMixture prefix.
  const auto isRealMixtureName = [](const std::string& name) {
    return name.find("RealMixture") != std::string::npos;
  };
  EXPECT_EQ(korvella::test::exportedSymbols(KORVELLA_SHARED_LIBRARY, isRealMixtureName), kExpected);
}

TEST(RealMixtureSymbols, PublicHeaderDeclaresEachFunctionOnce) {
  std::set<std::string> names;
  // No name filter here: a function of any other name declared in this header fails the final
  // comparison.
  for (const auto& [name, count] :
       korvella::test::declaredFunctions(std::string(KORVELLA_TEST_SOURCE_DIR) + "/include/korvella/realmixture.h")) {
    // Checked per name because the set below would hide a repeated declaration.
    EXPECT_EQ(count, 1) << name;
    names.insert(name);
  }
  EXPECT_EQ(names, kExpected);
}

}  // namespace
