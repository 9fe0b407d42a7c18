// The example host of real-mixture moist air runs to its end against the
// shared library: objects at every level, a table of states, and the refused
// call with a destroyed object, without a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/host_programs.h"

namespace {

TEST(RealMixtureExampleHost, RunsAndRefusesTheDestroyedObject) {
  const std::string program = std::string(KORVELLA_TEST_BINARY_DIR) + "/examples/korvella_realmixture_host";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
  const korvella::test::ProgramRun run = korvella::test::runProgram(program);
  const std::string& output = run.output;
  ASSERT_TRUE(run.exited) << output;
  EXPECT_EQ(run.status, 0) << output;
  for (const char* expected :
       {"REALMOISTAIR.WATER|REALMOISTAIR.AIR valid: 1", "components: 2",
        "rho = 1.2006406 kg/m3, h = 32715.1990 J/kg", "rho = 1.3521323 kg/m3, h = -9004.8270 J/kg",
        "rho = 1.2128573 kg/m3", "information record: 5320 bytes, first number 0", "model number 1: 0",
        "[host error] Korvella-Fatal-Error(CacheHeaderCheck): An INVALID POINTER",
        "passed to function Korvella_RealMixture_getMixtureProperties_x1x2xa! Most likely the instance was "
        "already deleted!",
        "after destruction: -1"})
    EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
  // Every state of the table was computed.
  EXPECT_EQ(output.find("rho = -1"), std::string::npos) << output;
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
  EXPECT_TRUE(korvella::test::unannouncedMessages(output).empty()) << output;
}

}  // namespace
