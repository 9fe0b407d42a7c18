/*
 * Runs a command through the shell and pairs each error line of its output with the notice before
 * it.
 */
#include "support/host_programs.h"

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

namespace korvella::test {

ProgramRun runProgram(const std::string& program) {
  ProgramRun run;
  FILE* pipe = popen((program + " 2>&1").c_str(), "r");
  // A failed popen returns the defaults, exited false and status -1; a program the shell cannot
  // find still counts as exited, with 127.
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exited = WIFEXITED(status);
  if (run.exited) run.status = WEXITSTATUS(status);
  return run;
}

std::vector<std::string> unannouncedMessages(const std::string& output) {
  std::vector<std::string> unannounced;
  std::istringstream lines(output);
  std::string line, notice;
  while (std::getline(lines, line)) {
    if (line.rfind("Next, on purpose:", 0) == 0) {
      // Two notices in a row mean the first one's message never came, so that notice is listed.
      if (!notice.empty()) unannounced.push_back(notice);
      notice = line;
    } else if (line.find("Korvella-Error(") != std::string::npos ||
               line.find("Korvella-Fatal-Error(") != std::string::npos) {
      if (notice.empty()) unannounced.push_back(line);
      notice.clear();
    }
  }
  if (!notice.empty()) unannounced.push_back(notice);
  return unannounced;
}

}  // namespace korvella::test
