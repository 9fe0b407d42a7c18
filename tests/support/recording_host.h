// A host that records every message the library hands it, by route.
#pragma once

#include <string>
#include <vector>

#include "foundation/callback_functions.h"

namespace korvella::test {

struct RecordedMessage {
  std::string route;  // "format", "error" or "custom"
  std::string text;
  int level = 0;       // host level for custom messages, 0 otherwise
  void* userData = nullptr;
};

// Process-wide record: the host's format functions are plain variadic
// functions without user data, as a simulation tool's are.
std::vector<RecordedMessage>& recordedMessages();
void clearRecordedMessages();
// Every message since the last clear went to the custom function with
// userData, and none names the instance "builder" (the maker of a model
// whose messages must not go on reaching it).
void expectAllRecordedTo(const int* userData, const std::string& where);

int recordFormatMessage(const char* format, ...);
int recordFormatError(const char* format, ...);
int recordCustom(const char* message, int level, void* userData);

// A new heap context whose format functions record; destroy it with its
// destroy operation.
CallbackFunctions* newRecordingContext();
// The texts of the recorded messages, in order.
std::vector<std::string> recordedTexts();

// Restores the library's process-wide message state (printf, no custom
// function, level mask 3) when a test ends.
class MessageStateGuard {
 public:
  MessageStateGuard();
  ~MessageStateGuard();
};

// Runs body in a forked child process and returns its exit status (0 when the
// body returned normally); for behaviour that depends on a fresh process.
int runInChildProcess(void (*body)(void* arg), void* arg);

}  // namespace korvella::test
