// Medium-name catalogues: content and order of each family's list, that every
// listed name is accepted by its family, and the build-once / rebuild-after-
// new-data-path life cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "korvella/gas.h"
#include "korvella/library.h"
#include "korvella/liquid.h"
#include "korvella/vlefluid.h"
#include "support/temp_folder.h"

using namespace korvella::test;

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

TEST(Catalogues, VLEListHasHelmholtzFluidsCarbonDioxideVariantsAndCubicMedia) {
  const std::vector<std::string> names = vleNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front().rfind("Korvella.", 0), 0u);
  EXPECT_TRUE(contains(names, "Korvella.CO2(EOS=RuxlibReferenceProperties)"));
  EXPECT_TRUE(contains(names, "Korvella.CO2(EOS=RuxlibTechnical)"));
  EXPECT_TRUE(contains(names, "VDIWA2006.Water"));
  EXPECT_TRUE(contains(names, "VivadidaZA.R1234yf"));
  EXPECT_TRUE(contains(names, "Korvella.ParaHydrogen|Korvella.OrthoHydrogen"));
  EXPECT_TRUE(contains(names, "KORVELLA.OIL_CAVESTRI|KORVELLA.R1234YF"));
  for (const std::string& name : names) {
    int nc = 0;
    EXPECT_EQ(Korvella_VLEFluid_isValid(name.c_str(), &nc), 1) << name;
  }
  Korvella_freeAllMemory();  // the shared models the checks built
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

TEST(Catalogues, SorptionPairsStartWithWaterAmmoniaAndEverySorbentPairCanBeBuilt) {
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
  const Lists pairs = fetchPairs();
  ASSERT_EQ(pairs.names.size(), 24u);
  EXPECT_EQ(pairs.names[0], "KORVELLA.WATER|KORVELLA.AMMONIA");
  EXPECT_EQ(pairs.display[0], "Water & Ammonia");
  EXPECT_EQ(pairs.names[1], "KORVELLA.WATER|KORVELLA.SELECTIVEWATERSORBENT1L");
  EXPECT_EQ(pairs.display[1], "Water & Selective Water Sorbent 1L");
  for (size_t i = 1; i < pairs.names.size(); ++i) {
    int nc = 0;
    EXPECT_EQ(Korvella_VLEFluid_isValid(pairs.names[i].c_str(), &nc), 1) << pairs.names[i];
  }
  const Lists again = fetchPairs();
  EXPECT_EQ(again.names, pairs.names);
  EXPECT_EQ(again.display, pairs.display);
  Korvella_getAllAdsorptionAndAbsorptionNames_freeMemory(nullptr, nullptr, nullptr);
  Korvella_freeAllMemory();
}

TEST(Catalogues, RefpropFolderIsListedFromTheDataPathInForceWhenTheListIsBuilt) {
  TempFolder folder;
  const std::filesystem::path refprop = folder.path() / "Refprop";
  std::filesystem::create_directories(refprop / "linux64");
  std::filesystem::create_directories(refprop / "MIXTURES.MIX");
  std::filesystem::copy_file(KORVELLA_THROWAWAY_LIBRARY, refprop / "linux64" / "librefprop.so");
  for (const char* file : {"R134A.FLD", "air.ppf", "README", "bad name.FLD"}) std::ofstream(refprop / file) << "x";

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

}  // namespace
