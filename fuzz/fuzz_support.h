// What the fuzz targets that drive the library through its exported
// functions share: message functions that drop everything, and a temporary
// folder for the files a target writes.
#pragma once

#include <unistd.h>

#include <string>

#include "foundation/message.h"
#include "korvella/korvella.h"

namespace korvella::fuzz {

inline int quiet(const char*, ...) { return 0; }

// Every message is composed (all kinds but the log file) and dropped.
inline void silenceMessages() {
  Korvella_redirectModelicaFormatMessage(quiet);
  Korvella_redirectModelicaFormatError(quiet);
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE | KORVELLA_WARNING_MESSAGE |
                           KORVELLA_LOG_MESSAGE | KORVELLA_DEBUG_MESSAGE);
}

// A new folder below /tmp for the whole run.
inline std::string temporaryFolder() {
  char pattern[] = "/tmp/korvella_fuzz_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

}  // namespace korvella::fuzz
