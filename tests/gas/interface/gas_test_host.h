// A host whose format functions record the library's messages for the
// duration of a test.
#pragma once

#include <string>
#include <vector>

#include "korvella/korvella.h"
#include "support/recording_host.h"

namespace korvella::test {

inline bool contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

struct HostMessages {
  MessageStateGuard guard;
  HostMessages() {
    Korvella_redirectModelicaFormatMessage(recordFormatMessage);
    Korvella_redirectModelicaFormatError(recordFormatError);
    clearRecordedMessages();
  }
};

}  // namespace korvella::test
