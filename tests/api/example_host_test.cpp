// The example hosts of the library level: the one that prints every
// catalogue finds a non-empty list for each family; the minimal host runs
// clean, its two deliberate refusals announced before they happen.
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

TEST(MinimalExampleHost, AnnouncesEachDeliberateRefusal) {
  const std::string program = std::string(KORVELLA_TEST_BINARY_DIR) + "/examples/korvella_host";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
  const korvella::test::ProgramRun run = korvella::test::runProgram(program);
  ASSERT_TRUE(run.exited) << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("block holds 1.5 2.5 0 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("An INVALID POINTER"), std::string::npos) << run.output;
  EXPECT_TRUE(korvella::test::unannouncedMessages(run.output).empty()) << run.output;
  EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
}

}  // namespace
