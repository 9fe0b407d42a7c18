// Running the example host programs the family tests check.
#pragma once

#include <string>
#include <vector>

namespace korvella::test {

struct ProgramRun {
  bool exited = false;  // ended normally (not by a signal)
  int status = -1;      // its exit status when it did
  std::string output;   // standard output and error together
};
ProgramRun runProgram(const std::string& program);

// The error and fatal-error messages of an example's output that no notice
// ("Next, on purpose: ...") announced: each notice announces one message, so
// a newcomer never meets an error the example did not say it would make.
// A notice left over at the end is listed too.
std::vector<std::string> unannouncedMessages(const std::string& output);

}  // namespace korvella::test
