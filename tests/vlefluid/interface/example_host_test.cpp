// The example host of VLE media runs to its end against the shared library:
// objects at every host level, calls by name and on objects, and the refused
// call with a destroyed object, without a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST(VLEFluidExampleHost, RunsAndRefusesTheDestroyedObject) {
  const std::string program = std::string(KORVELLA_TEST_BINARY_DIR) + "/examples/korvella_vlefluid_host";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "examples not built";
  FILE* pipe = popen((program + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("[host error] Korvella-Fatal-Error(CacheHeaderCheck): An INVALID POINTER"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("passed to function Korvella_VLEFluidObjectFunctions_density_phxi! Most "
                        "likely the instance was already deleted!"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("after destruction: -1"), std::string::npos) << output;
  EXPECT_NE(output.find("information record: 41936 bytes"), std::string::npos) << output;
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

}  // namespace
