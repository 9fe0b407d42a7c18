// Medium-name catalogues: content and order of each family's list, that every
// listed name is accepted by its family, and the build-once / rebuild-after-
// new-data-path life cycle.
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "korvella/gas.h"
#include "korvella/library.h"
#include "korvella/liquid.h"
#include "korvella/vlefluid.h"
#include "support/temp_folder.h"

using namespace korvella::test;

// The real CoolProp library keeps caches of its own until the process ends,
// which are no leaks of this library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libCoolProp.so\n"; }

namespace {

using Getter = void (*)(char***, int*);
using Freer = void (*)(char***, int*);

std::vector<std::string> fetch(Getter get, Freer release) {
  char** names = nullptr;
  int count = -1;
  get(&names, &count);
  std::vector<std::string> out;
  if (names)
    for (int i = 0; i < count; ++i) out.emplace_back(names[i]);
  release(&names, &count);
  return out;
}

std::vector<std::string> gasNames() { return fetch(Korvella_getAllGasNames, Korvella_getAllGasNames_freeMemory); }
std::vector<std::string> liquidNames() {
  return fetch(Korvella_getAllLiquidNames, Korvella_getAllLiquidNames_freeMemory);
}
std::vector<std::string> vleNames() {
  return fetch(Korvella_getAllVLEFluidNames, Korvella_getAllVLEFluidNames_freeMemory);
}
std::vector<std::string> condensingNames() {
  return fetch(Korvella_getAllCondensingGasNames, Korvella_getAllCondensingGasNames_freeMemory);
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The data folder the library ships (with the water-ammonia table) as the
// one in force, as an installed library finds it.
class ShippedDataFolder : public DataFolder {
 public:
  ShippedDataFolder() : DataFolder(std::string(KORVELLA_TEST_SOURCE_DIR) + "/KorvellaDataPath") {}
};

TEST(Catalogues, GasListRunsFromTheBuiltInGasesThroughTheSpeciesTableToTheMoistAirs) {
  const std::vector<std::string> names = gasNames();
  // 8 built-in, 12 + 1 extended-range, 9 VDI 4670, 275 Heat Atlas, 2024 species, 5 moist airs.
  ASSERT_EQ(names.size(), 8u + 12 + 1 + 9 + 275 + 2024 + 5);
  EXPECT_EQ(names.front(), "Korvella.Ash");
  EXPECT_EQ(names[8], "KorvellaXTR.Nitrogen");
  EXPECT_EQ(names[20], "KorvellaXTR.ExhaustGas");
  EXPECT_EQ(names[2328], "NASA.AIR");
  EXPECT_EQ(names.back(), "Korvella.SimpleMoistAir");
  EXPECT_TRUE(contains(names, "VDIWA2006.Water"));
}

TEST(Catalogues, CondensingGasesStartWithTheFixedWaterModels) {
  const std::vector<std::string> names = condensingNames();
  ASSERT_GT(names.size(), 4u);
  const std::vector<std::string> first(names.begin(), names.begin() + 4);
  EXPECT_EQ(first, (std::vector<std::string>{"Korvella.SimpleWater", "Korvella.SimpleWater2", "KorvellaXTR.Water",
                                             "VDI4670.WATER"}));
  EXPECT_TRUE(contains(names, "VDIWA2006.Water"));
}

TEST(Catalogues, EveryGasNameIsAcceptedByTheGasFamily) {
  for (const std::string& name : gasNames()) {
    int nc = 0;
    // The exhaust gas takes only the condensing index 0.
    EXPECT_TRUE(Korvella_Gas_isValid_noError(name.c_str(), -1, &nc) == 1 ||
                Korvella_Gas_isValid_noError(name.c_str(), 0, &nc) == 1)
        << name;
  }
  Korvella_freeAllMemory();
  for (const std::string& name : condensingNames()) {
    int nc = 0;
    EXPECT_EQ(Korvella_Gas_isValid_noError(name.c_str(), 0, &nc), 1) << name << " condensing";
  }
  Korvella_freeAllMemory();
}

TEST(Catalogues, LiquidListHoldsOnlyBuildableLiquidsAndNeverTheOilSpa2) {
  const std::vector<std::string> names = liquidNames();
  ASSERT_FALSE(names.empty());
  EXPECT_FALSE(contains(names, "Korvella.SPA2"));
  EXPECT_TRUE(contains(names, "KorvellaXTR.Water"));
  EXPECT_TRUE(contains(names, "VDIWA2006.Water"));
  for (const std::string& name : names) EXPECT_EQ(Korvella_Liquid_isValid_noError(name.c_str()), 1) << name;
  Korvella_freeAllMemory();
}

TEST(Catalogues, LiquidMixturesCarryTheirLimitsAndOnlyBuildableRecords) {
  LiquidMixtureInfoIntern* records = nullptr;
  int count = 0;
  Korvella_getAllLiquidMixtureNames(&records, &count);
  ASSERT_NE(records, nullptr);
  ASSERT_GT(count, 13);
  ASSERT_LE(count, 42);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const LiquidMixtureInfoIntern& r = records[i];
    names.emplace_back(r.mediumName);
    EXPECT_EQ(r.supportForMassFraction, r.minimumMassFraction >= 0 ? 1 : 0) << r.mediumName;
    EXPECT_EQ(r.supportForVolumeFraction, r.minimumVolumeFraction >= 0 ? 1 : 0) << r.mediumName;
    EXPECT_TRUE(r.supportForMassFraction || r.supportForVolumeFraction) << r.mediumName;
    // A mixture given in volume fractions only is named with its fraction.
    char name[300];
    if (r.supportForMassFraction)
      std::snprintf(name, sizeof name, "%s", r.mediumName);
    else
      std::snprintf(name, sizeof name, "%s_%gVOL", r.mediumName, 100 * r.minimumVolumeFraction);
    int nc = 0;
    EXPECT_EQ(Korvella_Liquid_isValid_getInfo(name, &nc, nullptr, 0), 1) << name;
  }
  EXPECT_EQ(names.front(), "Korvella.PropyleneGlycol");
  EXPECT_FALSE(contains(names, "Korvella.Obsolete_Glysantin"));  // maker data not public
  EXPECT_FALSE(contains(names, "Korvella.Antifrogen_GEO"));       // levels without data
  const auto ammonia = std::find(names.begin(), names.end(), "IIR_SWF.Ammonia-Water");
  ASSERT_NE(ammonia, names.end());
  const LiquidMixtureInfoIntern& r = records[ammonia - names.begin()];
  // The handbook's ammonia-water correlation covers mass fractions 0 to 0.3.
  EXPECT_EQ(r.minimumMassFraction, 0.0);
  EXPECT_DOUBLE_EQ(r.maximumMassFraction, 0.3);
  EXPECT_EQ(r.supportForVolumeFraction, 0);
  EXPECT_EQ(names.back().rfind("IIR_SWF.", 0), 0u);
  Korvella_getAllLiquidMixtureNames_freeMemory(&records);
  EXPECT_EQ(records, nullptr);
  Korvella_getAllLiquidMixtureNames_freeMemory(nullptr);
  Korvella_freeAllMemory();
}

// The compiled-in Helmholtz fluids the README lists, as the README gives them.
std::vector<std::string> readmeFluids() {
  std::ifstream readme(std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "README.md");
  const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  const size_t begin = text.find("<!-- helmholtz fluids begin -->");
  const size_t end = text.find("<!-- helmholtz fluids end -->");
  std::vector<std::string> fluids;
  for (size_t at = text.find('`', begin); at < end; at = text.find('`', at + 1)) {
    const size_t close = text.find('`', at + 1);
    fluids.push_back(text.substr(at + 1, close - at - 1));
    at = close;
  }
  return fluids;
}

TEST(Catalogues, VLEListHasHelmholtzFluidsCarbonDioxideVariantsAndCubicMedia) {
  const std::vector<std::string> names = vleNames();
  const std::vector<std::string> readme = readmeFluids();
  ASSERT_EQ(readme.size(), 78u);
  ASSERT_GT(names.size(), readme.size());
  // The Helmholtz fluids come first, in the database's order, which the
  // README follows.
  for (size_t i = 0; i < readme.size(); ++i) EXPECT_EQ(names[i], "Korvella." + readme[i]) << i;
  EXPECT_EQ(names[readme.size()], "Korvella.CO2(EOS=RuxlibReferenceProperties)");
  EXPECT_TRUE(contains(names, "Korvella.CO2(EOS=RuxlibReferenceProperties)"));
  EXPECT_TRUE(contains(names, "Korvella.CO2(EOS=RuxlibTechnical)"));
  EXPECT_TRUE(contains(names, "VDIWA2006.Water"));
  EXPECT_TRUE(contains(names, "VivadidaZA.R1234yf"));
  EXPECT_TRUE(contains(names, "Korvella.ParaHydrogen|Korvella.OrthoHydrogen"));
  EXPECT_TRUE(contains(names, "KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF"));
  for (const std::string& fluid : readme) EXPECT_TRUE(contains(names, "Korvella." + fluid)) << fluid;
}

TEST(Catalogues, RepeatedRequestsGiveEqualListsAndFreeingKeepsTheCount) {
  EXPECT_EQ(gasNames(), gasNames());
  char** names = nullptr;
  int count = 0;
  Korvella_getAllLiquidNames(&names, &count);
  const int before = count;
  Korvella_getAllLiquidNames_freeMemory(&names, &count);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(count, before);
  // NULL lists are accepted.
  Korvella_getAllLiquidNames_freeMemory(&names, &count);
  Korvella_getAllGasNames_freeMemory(nullptr, nullptr);
}

TEST(Catalogues, SorptionPairsStartWithWaterAmmoniaWhereItsMixtureTableIs) {
  struct Lists {
    std::vector<std::string> names, display;
  };
  auto fetchPairs = [] {
    char** names = nullptr;
    char** display = nullptr;
    int count = -1;
    Korvella_getAllAdsorptionAndAbsorptionNames(&names, &display, &count);
    Lists out;
    for (int i = 0; names && display && i < count; ++i) {
      out.names.emplace_back(names[i]);
      out.display.emplace_back(display[i]);
    }
    Korvella_getAllAdsorptionAndAbsorptionNames_freeMemory(&names, &display, &count);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(display, nullptr);
    EXPECT_EQ(count, static_cast<int>(out.names.size()));  // freeing keeps the count
    return out;
  };
  {
    const ShippedDataFolder shipped;
    const Lists pairs = fetchPairs();
    ASSERT_EQ(pairs.names.size(), 24u);
    EXPECT_EQ(pairs.names[0], "KORVELLA.WATER|KORVELLA.AMMONIA");
    EXPECT_EQ(pairs.display[0], "Water & Ammonia");
    EXPECT_EQ(pairs.names[1], "KORVELLA.WATER|KORVELLA.SELECTIVEWATERSORBENT1L");
    EXPECT_EQ(pairs.display[1], "Water & Selective Water Sorbent 1L");
    const Lists again = fetchPairs();
    EXPECT_EQ(again.names, pairs.names);
    EXPECT_EQ(again.display, pairs.display);
  }
  TempFolder empty;
  DataFolder data(empty);
  const Lists sorbents = fetchPairs();
  ASSERT_EQ(sorbents.names.size(), 23u);
  EXPECT_EQ(sorbents.names[0], "KORVELLA.WATER|KORVELLA.SELECTIVEWATERSORBENT1L");
  Korvella_getAllAdsorptionAndAbsorptionNames_freeMemory(nullptr, nullptr, nullptr);
}

TEST(Catalogues, RefpropFolderIsListedFromTheDataPathInForceWhenTheListIsBuilt) {
  TempFolder folder;
  const std::filesystem::path refprop = folder.path() / "Refprop";
  std::filesystem::create_directories(refprop / "linux64");
  std::filesystem::create_directories(refprop / "MIXTURES.MIX");
  std::filesystem::copy_file(KORVELLA_THROWAWAY_LIBRARY, refprop / "linux64" / "librefprop.so");
  for (const char* file : {"R134A.FLD", "air.ppf", "README", "bad name.FLD", "R32(x).FLD"}) std::ofstream(refprop / file) << "x";

  const auto refpropNames = [] {
    std::vector<std::string> out;
    for (const std::string& name : vleNames())
      if (name.rfind("Refprop.", 0) == 0) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
  };
  const char* none[1] = {nullptr};
  Korvella_setDataPaths(none, 0);
  EXPECT_TRUE(refpropNames().empty());
  {
    DataFolder data(folder);
    EXPECT_EQ(refpropNames(), (std::vector<std::string>{"Refprop.R134A.FLD", "Refprop.air.ppf"}));
  }
  Korvella_setDataPaths(none, 0);
  EXPECT_TRUE(refpropNames().empty());
  Korvella_setDataPaths(nullptr, -1);
}

// A coefficient file may be called anything, but the medium-name grammar
// splits a name at '|' and reads '(' as the start of its options: such a file
// cannot be named, so the catalogue must not offer it.
TEST(Catalogues, UserFluidsAreListedOnlyWhenTheirNameCanBeWritten) {
  TempFolder folder;
  const std::filesystem::path neon =
      std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "src/vlefluid/helmholtz/generated/fluids/VLEFluid_NEON.json";
  for (const char* part : {"MINE", "A|B", "R134a(mod)", "MY NEON"})
    std::filesystem::copy_file(neon, folder.path() / (std::string("VLEFluid_") + part + ".json"));
  DataFolder data(folder);
  std::vector<std::string> users;
  for (const std::string& name : vleNames())
    if (name.rfind("Korvella.User_", 0) == 0) users.push_back(name);
  std::sort(users.begin(), users.end());
  EXPECT_EQ(users, (std::vector<std::string>{"Korvella.User_MINE", "Korvella.User_MY NEON"}));
  for (const std::string& name : users) {
    int nc = 0;
    EXPECT_EQ(Korvella_VLEFluid_isValid(name.c_str(), &nc), 1) << name;
  }
  Korvella_freeAllMemory();
}

TEST(Catalogues, WaterAmmoniaIsListedWhereItsMixtureTableIs) {
  const std::string name = "Korvella.Water|Korvella.Ammonia";
  TempFolder withTable, withoutTable;
  std::filesystem::copy_file(std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / "KorvellaDataPath" / "AmWa.dat",
                             withTable.path() / "AmWa.dat");
  {
    DataFolder data(withTable);
    EXPECT_TRUE(contains(vleNames(), name));
    int nc = 0;
    EXPECT_EQ(Korvella_VLEFluid_isValid(name.c_str(), &nc), 1);
    EXPECT_EQ(nc, 2);
    Korvella_freeAllMemory();
  }
  DataFolder data(withoutTable);
  EXPECT_FALSE(contains(vleNames(), name));
}

TEST(Catalogues, CoolPropFluidsAreListedWithOnlyWholeNamesRenamed) {
  TempFolder folder;
  const std::filesystem::path coolprop = folder.path() / "CoolProp" / "linux64";
  std::filesystem::create_directories(coolprop);
  std::filesystem::copy_file(KORVELLA_COOLPROP_DOUBLE, coolprop / "libCoolProp.so");
  setenv("KORVELLA_COOLPROP_DOUBLE_FLUIDS", "Water,R1234ze(E),R1234ze(Z)x", 1);
  DataFolder data(folder);
  std::vector<std::string> names;
  for (const std::string& name : vleNames())
    if (name.rfind("CoolProp.", 0) == 0) names.push_back(name);
  unsetenv("KORVELLA_COOLPROP_DOUBLE_FLUIDS");
  EXPECT_EQ(names, (std::vector<std::string>{"CoolProp.Water", "CoolProp.R1234zeE", "CoolProp.R1234ze(Z)x"}));
}

// ---- every listed name works ----------------------------------------------------------------
//
// Each catalogue name is accepted by its family and makes an object that
// answers one finite, positive property at a sensible state of that medium.
// A name that cannot work here is listed with the reason; a listed name that
// works is reported too, so the list stays true.

struct Exception {
  const char* name;
  const char* why;
};

std::string describe(const char* what, double value) {
  char text[96];
  std::snprintf(text, sizeof text, "%s = %g", what, value);
  return text;
}

// "" when every value is finite and positive, else the first that is not.
std::string firstBad(std::initializer_list<std::pair<const char*, double>> values) {
  for (const auto& [what, value] : values)
    if (!std::isfinite(value) || value <= 0) return describe(what, value);
  return "";
}

template <typename Check>
void walk(const std::vector<std::string>& names, std::initializer_list<Exception> exceptions, Check check) {
  std::map<std::string, std::string> expected;
  for (const Exception& e : exceptions) expected[e.name] = e.why;
  for (const std::string& name : names) {
    const std::string fault = check(name);
    const auto listed = expected.find(name);
    if (listed == expected.end())
      EXPECT_EQ(fault, "") << name;
    else
      EXPECT_NE(fault, "") << name << " works now; it is listed as failing because " << listed->second;
  }
  Korvella_freeAllMemory();  // the shared models the walk built
}

// A pure VLE fluid half-way to its critical pressure, 10 % above its critical
// temperature; a mixture likewise at its default (or an equal) composition.
std::string checkVLEFluid(const std::string& name) {
  const bool several = name.find('|') != std::string::npos;
  int nc = 0;
  double xi[20] = {0.5};
  const int valid = several ? Korvella_VLEFluid_isValid_getInfo(name.c_str(), &nc, xi, 1)
                            : Korvella_VLEFluid_isValid(name.c_str(), &nc);
  if (valid != 1) return "not valid";
  void* object = Korvella_VLEFluid_createExternalObject(name.c_str(), 0, several ? xi : nullptr, several ? nc : 1,
                                                        "walk");
  if (!object) return "no object";
  const double Tc = Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(xi, object);
  const double pc = Korvella_VLEFluidObjectFunctions_criticalPressure_xi(xi, object);
  const double d = Korvella_VLEFluidObjectFunctions_density_pTxi(0.5 * pc, 1.1 * Tc, xi, object);
  Korvella_VLEFluid_destroyExternalObject(object);
  return firstBad({{"Tc", Tc}, {"pc", pc}, {"d", d}});
}

// Every walk but the CoolProp one sees the data folder the library ships.
class CatalogueWalk : public ::testing::Test {
  const ShippedDataFolder shipped;
};

TEST_F(CatalogueWalk, EveryVLEFluidMakesAnObjectThatAnswers) {
  walk(vleNames(), {}, checkVLEFluid);
}

// The file of the CoolProp library this process has loaded, "" for none.
std::string loadedCoolPropLibrary() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        const std::string file = "/libCoolProp.so";
        if (name.size() < file.size() || name.compare(name.size() - file.size(), file.size(), file) != 0) return 0;
        *static_cast<std::string*>(data) = name;
        return 1;
      },
      &found);
  return found;
}

// The real CoolProp library, where it is at hand, lists its own fluids. A
// process keeps the CoolProp library it loaded first: after a test of the
// same process loaded another one, the real library's folder is refused and
// lists none of the other's fluids as its own.
TEST_F(CatalogueWalk, EveryCoolPropFluidOfTheRealLibraryAnswers) {
  const std::filesystem::path real =
      std::filesystem::path(KORVELLA_TEST_SOURCE_DIR) / ".." / "shared" / "coolprop" / "linux64" / "libCoolProp.so";
  if (!std::filesystem::exists(real)) GTEST_SKIP() << "no CoolProp library at " << real;
  TempFolder folder;
  std::filesystem::create_directories(folder.path() / "CoolProp" / "linux64");
  std::filesystem::create_symlink(std::filesystem::canonical(real),
                                  folder.path() / "CoolProp" / "linux64" / "libCoolProp.so");
  DataFolder data(folder);
  std::vector<std::string> names;
  for (const std::string& name : vleNames())
    if (name.rfind("CoolProp.", 0) == 0) names.push_back(name);
  const std::string loaded = loadedCoolPropLibrary();
  std::error_code missing;
  if (!loaded.empty() && !std::filesystem::equivalent(loaded, real, missing)) {
    EXPECT_TRUE(names.empty()) << "the fluids of " << loaded << " were listed for " << real;
    EXPECT_EQ(Korvella_VLEFluidFunctions_density_pTxi(1e5, 300, nullptr, "COOLPROP.Water", 1), -1);
    Korvella_freeAllMemory();
    return;
  }
  EXPECT_GT(names.size(), 100u);
  walk(names, {}, checkVLEFluid);
}

// The gas at 1 bar and 300 K, or in the middle of its range when 300 K lies
// outside it; moist airs condense their first component, the exhaust gas
// takes no condensing index.
std::string checkGas(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const int condensing = upper.find("MOISTAIR") != std::string::npos ? 1 : 0;
  int nc = 0;
  if (Korvella_Gas_isValid(name.c_str(), condensing, &nc) != 1) return "not valid";
  void* object = Korvella_Gas_createExternalObject(name.c_str(), 0, nullptr, 1, condensing, "walk");
  if (!object) return "no object";
  const KorvellaGasInformation info = Korvella_getGasInformation_pointer(object);
  double T = 300;
  if (info.T_min > 0 && info.T_max > info.T_min && (T < info.T_min || T > info.T_max))
    T = 0.5 * (info.T_min + info.T_max);
  const double d = Korvella_GasObjectFunctions_density_pTxi(1e5, T, nullptr, object);
  Korvella_Gas_destroyExternalObject(object);
  return firstBad({{"d", d}});
}

TEST_F(CatalogueWalk, EveryGasMakesAnObjectThatAnswers) { walk(gasNames(), {}, checkGas); }

// As the condensing second component of dry air: its saturation pressure in
// the middle of its temperature range.
std::string checkCondensingGas(const std::string& name) {
  const std::string mixture = "Korvella.DryAir|" + name;
  int nc = 0;
  if (Korvella_Gas_isValid(mixture.c_str(), 2, &nc) != 1) return "not valid as a condensing component";
  const double xi[1] = {0.99};
  void* object = Korvella_Gas_createExternalObject(mixture.c_str(), 0, xi, 2, 2, "walk");
  if (!object) return "no object";
  const KorvellaGasInformation info = Korvella_getGasInformation_name(name.c_str());
  const double T = info.T_min > 0 && info.T_max > info.T_min ? 0.5 * (info.T_min + info.T_max) : 300;
  const double ps = Korvella_GasObjectFunctions_saturationPartialPressure_T(T, object);
  Korvella_Gas_destroyExternalObject(object);
  return firstBad({{"p_sat", ps}});
}

TEST_F(CatalogueWalk, EveryCondensingGasCondensesInDryAir) {
  walk(condensingNames(),
       {{"VDIWA2006.Tetraphenylmethane",
         "its data start at 561.25 K, above the end of Korvella.DryAir (473.15 K): no state is valid for both"}},
       checkCondensingGas);
}

// A liquid in the middle of its temperature range; a mixture also in the
// middle of its mass-fraction range, or with its volume fraction in the name.
std::string checkLiquid(const std::string& name, const double* xi, int nc) {
  void* object = Korvella_Liquid_createExternalObject(name.c_str(), 0, xi, nc, "walk");
  if (!object) return "no object";
  const double Tmin = Korvella_Liquid_minimalTemperature_xi_(xi, object);
  const double Tmax = Korvella_Liquid_maximalTemperature_xi_(xi, object);
  const double d = Korvella_LiquidObjectFunctions_density_Txi(0.5 * (Tmin + Tmax), xi, object);
  Korvella_Liquid_destroyExternalObject(object);
  return firstBad({{"T_min", Tmin}, {"T_max", Tmax}, {"d", d}});
}

TEST_F(CatalogueWalk, EveryLiquidMakesAnObjectThatAnswers) {
  walk(liquidNames(), {}, [](const std::string& name) -> std::string {
    if (Korvella_Liquid_isValid(name.c_str()) != 1) return "not valid";
    return checkLiquid(name, nullptr, 1);
  });
}

TEST_F(CatalogueWalk, EveryLiquidMixtureMakesAnObjectThatAnswers) {
  LiquidMixtureInfoIntern* records = nullptr;
  int count = 0;
  Korvella_getAllLiquidMixtureNames(&records, &count);
  std::vector<std::string> names;
  std::map<std::string, double> massFraction;
  for (int i = 0; i < count; ++i) {
    const LiquidMixtureInfoIntern& r = records[i];
    char name[300];
    if (r.supportForMassFraction) {
      std::snprintf(name, sizeof name, "%s", r.mediumName);
      massFraction[name] = 0.5 * (r.minimumMassFraction + r.maximumMassFraction);
    } else {
      std::snprintf(name, sizeof name, "%s_%gVOL", r.mediumName,
                    std::round(50 * (r.minimumVolumeFraction + r.maximumVolumeFraction)));
    }
    names.emplace_back(name);
  }
  Korvella_getAllLiquidMixtureNames_freeMemory(&records);
  ASSERT_GT(names.size(), 13u);
  walk(names, {}, [&](const std::string& name) -> std::string {
    int nc = 0;
    if (Korvella_Liquid_isValid_getInfo(name.c_str(), &nc, nullptr, 0) != 1) return "not valid";
    const auto mass = massFraction.find(name);
    if (mass == massFraction.end()) return nc == 1 ? checkLiquid(name, nullptr, 1) : "the volume fraction is not fixed";
    const double xi[1] = {mass->second};
    return checkLiquid(name, xi, 2);
  });
}

// The bubble pressure in the middle of the pair's valid region.
std::string checkSorptionPair(const std::string& name) {
  int nc = 0;
  double xi[2] = {0.5, 0.5};
  if (Korvella_VLEFluid_isValid_getInfo(name.c_str(), &nc, nullptr, 1) != 1 || nc != 2) return "not valid";
  void* object = Korvella_VLEFluid_createExternalObject(name.c_str(), 0, xi, 2, "walk");
  if (!object) return "no object";
  double xiMin = -1, xiMax = -1, pMin = -1, pMax = -1, TMin = -1, TMax = -1;
  Korvella_VLEFluid_outerSaturationPropertyBounds(object, &xiMin, &xiMax, &pMin, &pMax, &TMin, &TMax);
  xi[0] = 0.5 * (xiMin + xiMax);
  Korvella_VLEFluid_saturationPropertyBounds_xi(xi, object, &pMin, &pMax, &TMin, &TMax);
  const double p = Korvella_VLEFluidObjectFunctions_bubblePressure_Txi(0.5 * (TMin + TMax), xi, object);
  Korvella_VLEFluid_destroyExternalObject(object);
  return firstBad({{"xi", xi[0]}, {"T_min", TMin}, {"T_max", TMax}, {"p_bubble", p}});
}

TEST_F(CatalogueWalk, EverySorptionPairAnswersInsideItsBounds) {
  char** names = nullptr;
  char** display = nullptr;
  int count = 0;
  Korvella_getAllAdsorptionAndAbsorptionNames(&names, &display, &count);
  const std::vector<std::string> pairs(names, names + count);
  Korvella_getAllAdsorptionAndAbsorptionNames_freeMemory(&names, &display, &count);
  ASSERT_EQ(pairs.size(), 24u);
  walk(pairs, {}, checkSorptionPair);
}

}  // namespace
