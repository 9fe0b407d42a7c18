/*
 * Keeps one process-wide list of messages: the three callbacks append to it under their route
 * name, and the tests read, check or clear it. MessageStateGuard empties it at both ends of a
 * test, so that no test sees the messages of another.
 */
#include "support/recording_host.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/message.h"
#include "korvella/library.h"

namespace korvella::test {

namespace {
// Texts longer than 8191 characters are cut, and the result is still terminated.
std::string formatText(const char* format, va_list args) {
  char buffer[8192];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}
}  // namespace

std::vector<RecordedMessage>& recordedMessages() {
  static std::vector<RecordedMessage> messages;
  return messages;
}

void clearRecordedMessages() { recordedMessages().clear(); }

void expectAllRecordedTo(const int* userData, const std::string& where) {
  // An empty record fails here, since the loop below would pass without checking anything. The
  // assertion leaves this function only; the calling test goes on.
  ASSERT_FALSE(recordedMessages().empty()) << where;
  for (const auto& m : recordedMessages()) {
    EXPECT_EQ(m.route, "custom") << where << ": " << m.text;
    EXPECT_EQ(m.userData, userData) << where << ": " << m.text;
    EXPECT_EQ(m.text.find("builder"), std::string::npos) << where << ": " << m.text;
  }
}

int recordFormatMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  recordedMessages().push_back({"format", formatText(format, args), 0, nullptr});
  va_end(args);
  return 0;
}

int recordFormatError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  recordedMessages().push_back({"error", formatText(format, args), 0, nullptr});
  va_end(args);
  return 0;
}

int recordCustom(const char* message, int level, void* userData) {
  recordedMessages().push_back({"custom", message, level, userData});
  return 0;
}

CallbackFunctions* newRecordingContext() {
  CallbackFunctions* context = CallbackFunctions_construct();
  CallbackFunctions_setCallbackFunctions(context, recordFormatMessage, recordFormatError, nullptr,
                                         nullptr);
  return context;
}

std::vector<std::string> recordedTexts() {
  std::vector<std::string> texts;
  for (const RecordedMessage& m : recordedMessages()) texts.push_back(m.text);
  return texts;
}

MessageStateGuard::MessageStateGuard() { clearRecordedMessages(); }

MessageStateGuard::~MessageStateGuard() {
  Korvella_redirectModelicaFormatMessage(nullptr);
  Korvella_redirectModelicaFormatError(nullptr);
  Korvella_redirectCustomUserErrorFunction(nullptr, nullptr);
  Korvella_set_debug_level(KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE);
  clearRecordedMessages();
}

int runInChildProcess(void (*body)(void* arg), void* arg) {
  // Output still buffered at the fork would be copied into the child and written twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    body(arg);
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent, and stream
    // flushing too, hence the explicit flush before it.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal maps to 128 plus its number, so an abort (signal 6 on Linux) gives 134.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace korvella::test
