// Running the example host programs the family tests check.
#pragma once

#include <string>

namespace korvella::test {

struct ProgramRun {
  bool exited = false;  // ended normally (not by a signal)
  int status = -1;      // its exit status when it did
  std::string output;   // standard output and error together
};
ProgramRun runProgram(const std::string& program);

}  // namespace korvella::test
