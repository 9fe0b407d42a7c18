// The information record of REFPROP media (from the fluid file the library
// uses) and the export of a fluid file to a Helmholtz coefficient file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "korvella/vlefluid.h"
#include "refprop_fixture.h"
#include "vlefluid/core/vle_model_registry.h"
#include "vlefluid/external/refprop_model.h"

using namespace korvella::test;
namespace fs = std::filesystem;

namespace {

// A path that cannot be opened gives an empty string instead of an error, so a search in the
// result finds nothing and the caller's expectation fails in the ordinary way.
std::string fileText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Both ways of reading the record, by medium name and by object, go through this one list, so they
// are held to identical values.
void expectR134ARecord(const KorvellaVLEFluidInformation& info) {
  EXPECT_STREQ(info.modelName, "Korvella Interface to Refprop 10.0");
  // Only the leading authors are compared, so the citation may go on after them.
  EXPECT_EQ(std::strncmp(info.modelLiterature, "Lemmon, E.W., Bell, I.H., Huber, M.L., McLinden, M.O.", 52), 0);
  EXPECT_STREQ(info.casNumber, "811-97-2");
  EXPECT_STREQ(info.mediumName, "R134A");
  EXPECT_STREQ(info.selectedEOS, "FEQ");
  EXPECT_STREQ(info.modelType, "Helmholtz free energy model (fundamental equation of state)");
  // The expected constants are written as conversions from the fluid file's units to SI: 102.032
  // g/mol becomes 0.102032 kg/mol, 4059.28 kPa becomes 4059280 Pa, and 5.017053 mol/l times
  // 102.032 g/mol is about 511.9 kg/m3.
  EXPECT_DOUBLE_EQ(info.fluidConstants[0], 102.032 / 1000);
  EXPECT_DOUBLE_EQ(info.fluidConstants[3], 374.21);
  EXPECT_DOUBLE_EQ(info.fluidConstants[4], 4059.28 * 1000);
  EXPECT_DOUBLE_EQ(info.fluidConstants[5], 5.017053 * 102.032);
  EXPECT_GT(std::strlen(info.eosModel), 0u);
  EXPECT_STREQ(info.viscosityModel, "VS1 viscosity");
  EXPECT_GT(info.eosRange[2], 1e6);  // Pa
}

}  // namespace

// The lookup by name needs no object from the caller, while the lookup by pointer reads the record
// of an object that must still exist.
TEST(RefpropInformation, PureFluidRecordFromItsFluidFile) {
  RefpropDataFolder folder;
  expectR134ARecord(Korvella_getVLEFluidInformation_name("REFPROP.R134A"));
  void* o = Korvella_VLEFluid_createExternalObject("REFPROP.R134A", 0, nullptr, 1, "info");
  ASSERT_NE(o, nullptr);
  expectR134ARecord(Korvella_getVLEFluidInformation_pointer(o));
  Korvella_VLEFluid_destroyExternalObject(o);
}

// The full name lists each component with its mass fraction, but the medium name is that of the
// first component alone, here with its file extension, unlike the plain "R134A" of a pure fluid.
TEST(RefpropInformation, MixtureRecordNamesItsComposition) {
  RefpropDataFolder folder;
  const double xi[2] = {0.5, 0.5};
  void* o = Korvella_VLEFluid_createExternalObject("REFPROP.ANALYTICA|REFPROP.ANALYTICB", 0, xi, 2, "mix");
  ASSERT_NE(o, nullptr);
  const KorvellaVLEFluidInformation info = Korvella_getVLEFluidInformation_pointer(o);
  EXPECT_STREQ(info.fullName, "0.5 kg/kg ANALYTICA, 0.5 kg/kg ANALYTICB");
  EXPECT_STREQ(info.mediumName, "ANALYTICA.FLD");
  Korvella_VLEFluid_destroyExternalObject(o);
}

// One thread computes water states while the main thread reads the R134A record. Each flag is
// written by one thread only and checked after the join, so the flags need no lock of their own.
TEST(RefpropInformation, RecordsReadWhileAnotherModelComputes) {
  RefpropDataFolder folder;
  void* water = Korvella_VLEFluid_createExternalObject("REFPROP.WATER", 0, nullptr, 1, "w");
  void* r134a = Korvella_VLEFluid_createExternalObject("REFPROP.R134A", 0, nullptr, 1, "r");
  ASSERT_TRUE(water && r134a);
  // The reference is taken before the second thread starts, so it comes from an undisturbed
  // computation.
  const double reference = Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 350, nullptr, water);
  bool densitiesAgree = true, recordsAgree = true;
  std::thread states([&] {
    // Alternating between 350 K and 351 K makes each call in the loop ask for another state than
    // the call before it.
    for (int i = 0; i < 200; ++i)
      densitiesAgree &= Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, i % 2 ? 350 : 351, nullptr, water) > 0;
    densitiesAgree &= std::fabs(Korvella_VLEFluidObjectFunctions_density_pTxi(1e5, 350, nullptr, water) - reference) <=
                      1e-9 * reference;
  });
  for (int i = 0; i < 20; ++i) {
    const KorvellaVLEFluidInformation info = Korvella_getVLEFluidInformation_pointer(r134a);
    recordsAgree &= !std::strcmp(info.casNumber, "811-97-2") && !std::strcmp(info.viscosityModel, "VS1 viscosity");
  }
  states.join();
  EXPECT_TRUE(densitiesAgree);
  EXPECT_TRUE(recordsAgree);
  Korvella_VLEFluid_destroyExternalObject(water);
  Korvella_VLEFluid_destroyExternalObject(r134a);
}

// The export happens while the object is created, so each block can destroy its object at once and
// look at the folder afterwards. The blocks share one folder, and files of earlier blocks stay in
// it.
TEST(RefpropExport, FluidFileExportedToACoefficientFile) {
  RefpropDataFolder folder;
  {
    SCOPED_TRACE("default name");
    void* o = Korvella_VLEFluid_createExternalObject("REFPROP.R134A(EXPORTJSONFORMAT=TRUE)", 0, nullptr, 1, "e");
    ASSERT_NE(o, nullptr);
    Korvella_VLEFluid_destroyExternalObject(o);
    const std::string json = fileText(folder.root() / "VLEFluid_R134A.json");
    EXPECT_NE(json.find("\"fluidName\": \"R134A\""), std::string::npos);
    EXPECT_NE(json.find("\"SelectedEOS\": \"FEQ\""), std::string::npos);
  }
  {
    SCOPED_TRACE("a name with a blank");
    void* o = Korvella_VLEFluid_createExternalObject("REFPROP.R134A(EXPORTJSONFORMAT=TRUE,NAME=\"My Fluid\")", 0,
                                                     nullptr, 1, "e");
    ASSERT_NE(o, nullptr);
    Korvella_VLEFluid_destroyExternalObject(o);
    // The blank of the given name turns into an underscore in the file name, but is dropped from
    // the fluid name inside the file.
    const fs::path file = folder.root() / "VLEFluid_My_Fluid.json";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(fileText(file).find("\"fluidName\": \"MyFluid\""), std::string::npos);
  }
  {
    SCOPED_TRACE("a mixture writes nothing");
    // Entries are counted before and after, because the folder already holds the fluid files and
    // the exports of the blocks above.
    const size_t files = std::distance(fs::directory_iterator(folder.root()), fs::directory_iterator());
    const double xi[2] = {0.5, 0.5};
    void* o = Korvella_VLEFluid_createExternalObject(
        "REFPROP.ANALYTICA(EXPORTJSONFORMAT=TRUE)|REFPROP.ANALYTICB", 0, xi, 2, "e");
    ASSERT_NE(o, nullptr);
    Korvella_VLEFluid_destroyExternalObject(o);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.root()), fs::directory_iterator()), files);
  }
  {
    SCOPED_TRACE("a read-only file stays as it was");
    const fs::path file = folder.root() / "VLEFluid_WATER.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // permissions change.
    std::ofstream(file) << "kept";
    chmod(file.c_str(), 0444);
    RecordingContext context;
    // The registry is asked directly, with a context that keeps the messages, so the test can see
    // the refusal reported. The model itself must still be made.
    Korvella::RefpropModel* model = dynamic_cast<Korvella::RefpropModel*>(Korvella::ModelMap::getVLEFluidModel(
        "REFPROP.WATER(EXPORTJSONFORMAT=TRUE)", 7, nullptr, 1, nullptr, nullptr, context, 1));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(fileText(file), "kept");
    bool reported = false;
    for (const std::string& m : context.take()) reported |= m.find("marked as read-only") != std::string::npos;
    EXPECT_TRUE(reported);
    chmod(file.c_str(), 0644);
  }
}

// The export is read back as the medium KORVELLA.USER_R134A, so the file written above has to
// exist before the loop.
TEST(RefpropExport, ExportedFileComputesLikeTheCompiledInFluid) {
  RefpropDataFolder folder;
  void* o = Korvella_VLEFluid_createExternalObject("REFPROP.R134A(EXPORTJSONFORMAT=TRUE)", 0, nullptr, 1, "e");
  ASSERT_NE(o, nullptr);
  Korvella_VLEFluid_destroyExternalObject(o);
  // At 1 MPa R134A boils near 312.5 K, so 250 K and 300 K test the liquid and 350 K the vapour.
  for (double T : {250.0, 300.0, 350.0}) {
    const double compiled = Korvella_VLEFluidFunctions_density_pTxi(1e6, T, nullptr, "KORVELLA.R134A", 1);
    const double exported = Korvella_VLEFluidFunctions_density_pTxi(1e6, T, nullptr, "KORVELLA.USER_R134A", 1);
    EXPECT_GT(compiled, 0);
    EXPECT_NEAR(exported, compiled, 1e-7 * compiled) << T;
  }
}
