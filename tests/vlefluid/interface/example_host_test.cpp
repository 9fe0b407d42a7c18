// The example host of VLE media runs to its end against the shared library:
// water and R134a by name and on objects, a (p,h) trajectory, and the refused
// call with a destroyed object, without a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/host_programs.h"

namespace {

TEST(VLEFluidExampleHost, RunsAndRefusesTheDestroyedObject) {
  const std::string program = std::string(KORVELLA_TEST_BINARY_DIR) + "/examples/korvella_vlefluid_host";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
  const korvella::test::ProgramRun run = korvella::test::runProgram(program);
  const std::string& output = run.output;
  ASSERT_TRUE(run.exited) << output;
  EXPECT_EQ(run.status, 0) << output;
  EXPECT_NE(output.find("[host error] Korvella-Fatal-Error(CacheHeaderCheck): An INVALID POINTER"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("passed to function Korvella_VLEFluidObjectFunctions_density_phxi! Most "
                        "likely the instance was already deleted!"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("after destruction: -1"), std::string::npos) << output;
  EXPECT_NE(output.find("information record: 41936 bytes"), std::string::npos) << output;
  // IAPWS-95 at 0.1 MPa and 293.15 K: 998.2067 kg/m3.
  EXPECT_NE(output.find("water by name at 1 bar, 20 C: d = 998.207 kg/m3"), std::string::npos) << output;
  EXPECT_NE(output.find("R134a at 3 bar, h = 440 kJ/kg"), std::string::npos) << output;
  // The destroyed object is the only error.
  EXPECT_EQ(output.find("[host error]"), output.rfind("[host error]")) << output;
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
  EXPECT_TRUE(korvella::test::unannouncedMessages(output).empty()) << output;
}

}  // namespace
