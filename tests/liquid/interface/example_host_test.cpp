// The example host of liquids runs to its end against the shared library:
// by-name calls, objects, blocks, information, and the refused call with a
// destroyed object, without a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/host_programs.h"

namespace {

TEST(LiquidExampleHost, RunsAndRefusesTheDestroyedObject) {
  const std::string program = std::string(KORVELLA_TEST_BINARY_DIR) + "/examples/korvella_liquid_host";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
  const korvella::test::ProgramRun run = korvella::test::runProgram(program);
  const std::string& output = run.output;
  ASSERT_TRUE(run.exited) << output;
  EXPECT_EQ(run.status, 0) << output;
  EXPECT_NE(output.find("by name: oil density at 288.15 K: 994 kg/m3"), std::string::npos) << output;
  EXPECT_NE(output.find("coolant: T from h(300 K): 300 K"), std::string::npos) << output;
  EXPECT_NE(output.find("information record: 4656 bytes; Antifrogen_N (Korvella)"), std::string::npos)
      << output;
  EXPECT_NE(output.find("passed to function Korvella_LiquidObjectFunctions_density_Txi! Most likely the "
                        "instance was already deleted!"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("after destruction: -1"), std::string::npos) << output;
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
  EXPECT_TRUE(korvella::test::unannouncedMessages(output).empty()) << output;
  EXPECT_EQ(output.find("nan"), std::string::npos) << output;
}

}  // namespace
