// What the README tells a new user about real fluids holds: its list of
// compiled-in fluids is the database's, and its example medium name works.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvella/library.h"
#include "korvella/vlefluid.h"
#include "vlefluid/helmholtz/helmholtz_coefficients.h"

namespace {

std::string readme() {
  std::ifstream file(std::string(KORVELLA_TEST_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Readme, ListsEveryDatabaseFluid) {
  const std::string text = readme();
  const size_t begin = text.find("<!-- helmholtz fluids begin -->");
  const size_t end = text.find("<!-- helmholtz fluids end -->");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string list = text.substr(begin, end - begin);
  // Every name is quoted in backticks.
  std::vector<std::string> listed;
  for (size_t open = list.find('`'); open != std::string::npos; open = list.find('`', open)) {
    const size_t close = list.find('`', open + 1);
    ASSERT_NE(close, std::string::npos);
    listed.push_back(list.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  std::vector<std::string> database;
  for (int i = 0; i < Korvella::Helmholtz::helmholtzDatabase_size; ++i)
    database.emplace_back(Korvella::Helmholtz::helmholtzDatabase[i].fluidName);
  EXPECT_EQ(listed, database) << "regenerate with tools/generate_readme_fluid_list.py";
}

TEST(Readme, ExampleMediumNameMakesAnObject) {
  const std::string example = "Korvella.R134a(REF=NBP, COMPUTETRANSPORTPROPERTIES)";
  ASSERT_NE(readme().find("`" + example + "`"), std::string::npos);
  void* object = Korvella_VLEFluid_createExternalObject(example.c_str(), 0, nullptr, 1, "readme");
  ASSERT_NE(object, nullptr);
  // NBP: h = 0 and s = 0 for the saturated liquid at 101325 Pa.
  EXPECT_NEAR(Korvella_VLEFluidObjectFunctions_bubbleSpecificEnthalpy_pxi(101325, nullptr, object), 0, 1e-3);
  EXPECT_GT(Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi(1e5, 300, nullptr, object), 0);
  Korvella_VLEFluid_destroyExternalObject(object);
  Korvella_freeAllMemory();
}

}  // namespace
