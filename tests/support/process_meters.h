// What a test or benchmark reads of its own process: the resident memory and
// the processor time of the calling thread (which other programs on the
// machine do not change).
#pragma once

#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace korvella::test {

// Resident memory of the process, bytes; 0 where it cannot be read.
inline double residentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Processor time of the calling thread, seconds.
inline double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace korvella::test
