#include "support/host_programs.h"

#include <sys/wait.h>

#include <cstdio>

namespace korvella::test {

ProgramRun runProgram(const std::string& program) {
  ProgramRun run;
  FILE* pipe = popen((program + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exited = WIFEXITED(status);
  if (run.exited) run.status = WEXITSTATUS(status);
  return run;
}

}  // namespace korvella::test
