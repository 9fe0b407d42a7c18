// The shared library exports exactly the VLE fluid functions built so far,
// each under its published name, and the public header declares each once,
// saying next to each value function what it returns and in which unit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "exported_names.h"
#include "support/symbol_listing.h"
#include "vlefluid/interface/vlefluid_function_table.h"

using namespace korvella::test;

namespace {

// The names come from two sources, the hand-kept list and the two function tables, so a table row
// added later is expected here without an edit. Because the result is a set, a name present in
// both sources counts once.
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
  // Searching backwards from position 0 can match only at the very start, so the second half is a
  // prefix test. Korvella_getVLEFluidInformation_name passes, while a name that begins with
  // Korvella_getAll is turned down even when it contains VLEFluid.
  return name.find("VLEFluid") != std::string::npos && name.rfind("Korvella_getAll", 0) != 0;
}

// One-sided: it gives the names of a that b lacks and says nothing about extra names in b. The
// tests therefore call it both ways round to prove two sets equal.
std::set<std::string> difference(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> out;
  for (const std::string& name : a)
    if (!b.count(name)) out.insert(name);
  return out;
}

size_t countWithPrefix(const std::set<std::string>& names, const std::string& prefix) {
  size_t n = 0;
  // The comparison adds 1 for a name that starts with the prefix and 0 otherwise.
  for (const std::string& name : names) n += name.rfind(prefix, 0) == 0;
  return n;
}

TEST(ExportedSymbols, LibraryExportsExactlyTheVLEFluidFunctions) {
  const std::set<std::string> expected = expectedNames();
  const std::set<std::string> exported = exportedSymbols(KORVELLA_SHARED_LIBRARY, isVLEFluidName);
  // Stops here when the listing is empty, because the comparisons below would then report every
  // expected name as missing and hide the real cause.
  ASSERT_FALSE(exported.empty()) << "nm found no VLE fluid symbols in " << KORVELLA_SHARED_LIBRARY;
  EXPECT_TRUE(difference(expected, exported).empty())
      << "missing from the library:\n" << namesMissingFrom(expected, exported);
  EXPECT_TRUE(difference(exported, expected).empty())
      << "exported but not expected:\n" << namesMissingFrom(exported, expected);
  // The expected set is built from the tables, so a row lost from a table could vanish from both
  // sides unnoticed. The fixed counts catch that. The 186 includes
  // Korvella_VLEFluidFunctions_isValid_nc, which comes from the hand-kept list and shares the
  // prefix.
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
    // The map keeps one entry per name with its number of declarations, so a repeated declaration
    // shows only in the count and not in the set compared below.
    EXPECT_EQ(count, 1) << name;
    names.insert(name);
  }
  const std::set<std::string> expected = expectedNames();
  EXPECT_TRUE(difference(expected, names).empty())
      << "not declared:\n" << namesMissingFrom(expected, names);
  EXPECT_TRUE(difference(names, expected).empty())
      << "declared but not expected:\n" << namesMissingFrom(names, expected);
}

// Function name -> the comment line right above its declaration ("" when the
// line above is no comment), for every function returning a double.
std::map<std::string, std::string> valueComments(const std::string& headerPath) {
  // A header that cannot be opened yields no lines and so an empty map. The caller's lower bound
  // on the number of values turns that into a failure.
  std::ifstream header(headerPath);
  std::map<std::string, std::string> comments;
  std::string line, previous;
  const std::string head = "KORVELLA_API double ";
  while (std::getline(header, line)) {
    if (line.rfind(head, 0) == 0) {
      // The name runs from the end of the head to the opening parenthesis, which has to be on the
      // same line. The head has 20 characters, so a parenthesis at position 21 gives a name of one
      // character.
      const std::string name = line.substr(head.size(), line.find('(') - head.size());
      // The opening and closing marks take three characters each, hence the length above 6 and the
      // cut of 6 below. A ten-character line holding "a, K" between its marks gives back just
      // those four characters.
      const bool comment = previous.rfind("/* ", 0) == 0 && previous.size() > 6 &&
                           previous.compare(previous.size() - 3, 3, " */") == 0;
      comments[name] = comment ? previous.substr(3, previous.size() - 6) : "";
    }
    // Updated for every line, blank ones too, so an empty line between a comment and its
    // declaration leaves that function with "".
    previous = line;
  }
  return comments;
}

TEST(ExportedSymbols, PublicHeaderSaysWhatEachValueIsAndItsUnit) {
  const std::map<std::string, std::string> comments =
      valueComments(std::string(KORVELLA_TEST_SOURCE_DIR) + "/include/korvella/vlefluid.h");
  // Every single value of the three families, not only the first of each.
  size_t values = 0;
  for (const auto& [name, comment] : comments) {
    // This prefix covers the by-name, the object and the Cached functions alike; other functions
    // returning a double are passed over.
    if (name.rfind("Korvella_VLEFluid", 0) != 0) continue;
    ++values;
    // "what, unit": a unit follows the last comma.
    const size_t comma = comment.rfind(", ");
    // An empty comment has no comma and fails, and so does one that ends right after ", ", since
    // at least one character must follow.
    EXPECT_TRUE(comma != std::string::npos && comma + 2 < comment.size())
        << name << ": \"" << comment << "\"";
  }
  // Without this bound the loop above would pass when it found nothing to check. The sum is 373,
  // and further functions with the prefix may raise the count.
  EXPECT_GE(values, 186u + 187u);
  // The SI unit of each kind of value, as a user looks it up.
  const struct {
    const char* function;
    // Holds the separator as well as the unit, so ", Pa" does not accept a comment ending in ",
    // 1/Pa", which a bare "Pa" would.
    const char* unit;
  } units[] = {
      {"Korvella_VLEFluidFunctions_density_pTxi", ", kg/m3"},
      {"Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi", ", J/kg"},
      {"Korvella_VLEFluidFunctions_specificIsobaricHeatCapacity_phxi", ", J/(kg K)"},
      {"Korvella_VLEFluidObjectFunctions_bubbleSpecificEntropy_Txi", ", J/(kg K)"},
      {"Korvella_VLEFluidFunctions_dynamicViscosity_dTxi", ", Pa s"},
      {"Korvella_VLEFluidObjectFunctions_thermalConductivity_psxi", ", W/(m K)"},
      {"Korvella_VLEFluidObjectFunctions_surfaceTension_pTxi", ", N/m"},
      {"Korvella_VLEFluidFunctions_speedOfSound_pTxi", ", m/s"},
      {"Korvella_VLEFluidFunctions_isothermalCompressibility_pTxi", ", 1/Pa"},
      {"Korvella_VLEFluidFunctions_isobaricThermalExpansionCoefficient_phxi", ", 1/K"},
      {"Korvella_VLEFluidFunctions_densityDerivativeWRTpressure_phxi", ", s2/m2"},
      {"Korvella_VLEFluidFunctions_densityDerivativeWRTspecificEnthalpy_phxi", ", kg2/(m3 J)"},
      {"Korvella_VLEFluidFunctions_bubblePressure_Txi", ", Pa"},
      {"Korvella_VLEFluidObjectFunctions_dewTemperature_pxi", ", K"},
      {"Korvella_VLEFluidObjectFunctions_meltingPressure_Txi", ", Pa"},
      {"Korvella_VLEFluidFunctions_criticalTemperature_xi", ", K"},
      {"Korvella_VLEFluidFunctions_molarMass_n", ", kg/mol"},
      {"Korvella_VLEFluidFunctions_averageMolarMass_xi", ", kg/mol"},
      {"Korvella_VLEFluidFunctions_steamMassFraction_phxi", ", 1"},
      {"Korvella_VLEFluid_Cached_temperature_phxi", ", K"},
      {"Korvella_VLEFluid_Cached_der_density_pTxi", ", (kg/m3)/s"},
      {"Korvella_VLEFluid_Cached_der_bubblePressure_Txi", ", Pa/s"},
  };
  for (const auto& [function, unit] : units) {
    const auto found = comments.find(function);
    // Must stop the test, because the iterator is dereferenced on the next line.
    ASSERT_NE(found, comments.end()) << function;
    const std::string& comment = found->second;
    const std::string tail = unit;
    // The strict comparison asks for some text before the unit and also keeps the unsigned
    // subtraction below from wrapping around for a short comment.
    const bool ends = comment.size() > tail.size() &&
                      comment.compare(comment.size() - tail.size(), tail.size(), tail) == 0;
    EXPECT_TRUE(ends) << function << ": \"" << comment << "\"";
  }
}

TEST(ExportedSymbols, PublicHeaderIsUpToDateWithTheTables) {
  // Probes for the interpreter first, so that a machine without python3 skips the test and does
  // not fail it.
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string command = std::string("python3 ") + KORVELLA_TEST_SOURCE_DIR +
                              "/tools/generate_vlefluid_header.py --check";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
