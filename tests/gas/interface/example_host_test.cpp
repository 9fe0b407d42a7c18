// The example host of moist air runs to its end against the shared library:
// objects at every creation level, states of three input pairs, and the
// refused call with a destroyed object, without a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/host_programs.h"

namespace {

TEST(GasExampleHost, RunsAndRefusesTheDestroyedObject) {
  const std::string program = std::string(KORVELLA_TEST_BINARY_DIR) + "/examples/korvella_gas_host";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
  const korvella::test::ProgramRun run = korvella::test::runProgram(program);
  const std::string& output = run.output;
  ASSERT_TRUE(run.exited) << output;
  EXPECT_EQ(run.status, 0) << output;
  EXPECT_NE(output.find("KORVELLA.MOISTAIR valid: 1, 2 components"), std::string::npos) << output;
  EXPECT_NE(output.find("T from (p,h): 303.15 K, from (p,s): 303.15 K"), std::string::npos) << output;
  EXPECT_NE(output.find("[host error] Korvella-Fatal-Error(CacheHeaderCheck): An INVALID POINTER"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("passed to function Korvella_GasObjectFunctions_density_pTxi! Most likely the instance "
                        "was already deleted!"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("after destruction: -1"), std::string::npos) << output;
  EXPECT_NE(output.find("information record: 3104 bytes; DRYAIR, Korvella, 213.15 K to 473.15 K"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
  EXPECT_TRUE(korvella::test::unannouncedMessages(output).empty()) << output;
}

}  // namespace
