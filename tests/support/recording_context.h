// A heap context whose messages are recorded, with the message state restored
// afterwards; warnings are on besides errors.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/message.h"
#include "support/recording_host.h"

namespace korvella::test {

class RecordingContext {
 public:
  RecordingContext() : context_(CallbackFunctions_construct()) {
    CallbackFunctions_setCallbackFunctions(context_, recordFormatMessage, recordFormatError, nullptr,
                                           nullptr);
    Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE |
                             KORVELLA_WARNING_MESSAGE);
  }
  ~RecordingContext() { context_->destroy(context_); }
  RecordingContext(const RecordingContext&) = delete;
  RecordingContext& operator=(const RecordingContext&) = delete;

  operator CallbackFunctions*() { return context_; }
  // The recorded texts, and a fresh record.
  std::vector<std::string> take() {
    std::vector<std::string> texts;
    for (const RecordedMessage& m : recordedMessages()) texts.push_back(m.text);
    clearRecordedMessages();
    return texts;
  }

 private:
  MessageStateGuard guard_;
  CallbackFunctions* context_;
};

// True when any of the texts holds part.
inline bool textsContain(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// Whether the texts are, in order, one per expected part that is not empty,
// each holding its part and its level text ("Korvella-Warning(", ...): ""
// when they are, else what differs.
inline std::string textsMismatch(const std::vector<std::string>& texts,
                                 const std::vector<std::pair<std::string, std::string>>& partsAndLevels) {
  size_t at = 0;
  for (const auto& [part, level] : partsAndLevels) {
    if (part.empty()) continue;
    if (at >= texts.size()) return "missing: " + part;
    if (texts[at].find(part) == std::string::npos || texts[at].find(level) == std::string::npos)
      return "expected " + level + " ... " + part + ", got " + texts[at];
    ++at;
  }
  return at == texts.size() ? "" : "unexpected: " + texts[at];
}

}  // namespace korvella::test
