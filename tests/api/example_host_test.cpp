// The example host that prints every catalogue runs to its end against the
// shared library and finds a non-empty list for each family.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "support/host_programs.h"

namespace {

TEST(CatalogueExampleHost, PrintsANonEmptyListPerCatalogue) {
  const std::string program = std::string(KORVELLA_TEST_BINARY_DIR) + "/examples/korvella_catalogue_host";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
  const korvella::test::ProgramRun run = korvella::test::runProgram(program);
  ASSERT_TRUE(run.exited) << run.output.substr(0, 2000);
  EXPECT_EQ(run.status, 0) << run.output.substr(0, 2000);
  for (const char* heading :
       {"VLE fluids", "Gases", "Condensing gases", "Liquids", "Liquid mixtures", "Sorption pairs"}) {
    const std::string text = "\n" + run.output;
    const size_t at = text.find("\n" + std::string(heading) + ": ");
    ASSERT_NE(at, std::string::npos) << heading;
    EXPECT_GT(std::atoi(text.c_str() + at + std::strlen(heading) + 3), 0) << heading;
  }
  EXPECT_NE(run.output.find("\n  NASA.AIR\n"), std::string::npos);
  // The library finds the water-ammonia table in the data folder it ships.
  EXPECT_NE(run.output.find("\n  Korvella.Water|Korvella.Ammonia\n"), std::string::npos);
}

}  // namespace
