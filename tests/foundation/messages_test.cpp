// Message composition, level filtering, routing and the log file.
#include <gtest/gtest.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/callback_functions.h"
#include "foundation/globals.h"
#include "foundation/message.h"
#include "korvella/library.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

// Builds a heap context whose messages land in the recorder. A freshly constructed context
// delivers nothing, so the recording functions must be installed before it is used. The custom
// function is null, which leaves the format and error functions as the route unless a process-wide
// custom function is set. A null name leaves the instance name out of the header. The caller ends
// the context with context->destroy(context).
CallbackFunctions* hostContext(const char* name) {
  CallbackFunctions* context = CallbackFunctions_construct();
  CallbackFunctions_setCallbackFunctions(context, recordFormatMessage, recordFormatError, nullptr,
                                         nullptr);
  context->setName(context, name);
  return context;
}

using Reporter = int (*)(CallbackFunctions*, const char*, int, const char*, ...);

// One expected header. A null instanceName drops that part of the header, while an empty string
// keeps its place and its comma, as in "Korvella-Log(, Op::run)". An id of -2 leaves out
// mediumPointerID, but 0 is printed as a real id. The route names the recording function that must
// receive the text: "error" for the fatal message, "format" for the others.
struct HeaderCase {
  const char* instanceName;
  int id;
  Reporter report;
  const char* expected;
  const char* route;
};

TEST(Messages, HeaderFormsAndRoutes) {
  MessageStateGuard guard;
  Korvella_set_debug_level(0x1f);  // every kind, no log file
  const HeaderCase cases[] = {
      {nullptr, -2, Korvella_fatal_error_message_function, "Korvella-Fatal-Error(Op::run): body 1\n",
       "error"},
      {nullptr, 7, Korvella_error_message_function,
       "Korvella-Error(Op::run, mediumPointerID=7): body 1\n", "format"},
      {"pipe.medium", -2, Korvella_warning_message_function,
       "Korvella-Warning(pipe.medium, Op::run): body 1\n", "format"},
      {"pipe.medium", 7, Korvella_error_message_function,
       "Korvella-Error(pipe.medium, Op::run, mediumPointerID=7): body 1\n", "format"},
      {"", -2, Korvella_log_message_function, "Korvella-Log(, Op::run): body 1\n", "format"},
      {nullptr, 0, Korvella_debug_message_function,
       "Korvella-Debug(Op::run, mediumPointerID=0): body 1\n", "format"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each case starts from an empty recording, so element 0 below is this case's own message.
    clearRecordedMessages();
    CallbackFunctions* context = hostContext(c.instanceName);
    c.report(context, "Op::run", c.id, "body %d\n", 1);
    // ASSERT stops the test here if nothing was recorded, because the next lines index element 0.
    ASSERT_EQ(recordedMessages().size(), 1u);
    EXPECT_EQ(recordedMessages()[0].text, c.expected);
    EXPECT_EQ(recordedMessages()[0].route, c.route);
    context->destroy(context);
  }
}

TEST(Messages, DefaultMaskPassesOnlyFatalErrorsAndErrors) {
  MessageStateGuard guard;
  // The value 3 is the two lowest bits, and they let fatal errors and errors through. Of the five
  // messages sent below, two are therefore recorded, in the order of the calls.
  EXPECT_EQ(Korvella_get_debug_level(0xff), 3u);
  CallbackFunctions* context = hostContext(nullptr);
  Korvella_debug_message_function(context, "f", -2, "debug\n");
  Korvella_log_message_function(context, "f", -2, "log\n");
  Korvella_warning_message_function(context, "f", -2, "warning\n");
  Korvella_error_message_function(context, "f", -2, "error\n");
  Korvella_fatal_error_message_function(context, "f", -2, "fatal\n");
  ASSERT_EQ(recordedMessages().size(), 2u);
  EXPECT_EQ(recordedMessages()[0].text, "Korvella-Error(f): error\n");
  EXPECT_EQ(recordedMessages()[1].text, "Korvella-Fatal-Error(f): fatal\n");

  // A mask of 0 silences even fatal errors.
  clearRecordedMessages();
  Korvella_set_debug_level(0);
  Korvella_fatal_error_message_function(context, "f", -2, "fatal\n");
  EXPECT_TRUE(recordedMessages().empty());
  context->destroy(context);
}

// The macros test the level before they evaluate their arguments, which a plain function call
// could not do. Under the default mask the debug line is dropped without calling expensive(), and
// the error line calls it once, so the counter ends at 1 and not 2.
TEST(Messages, MaskedMessageDoesNotEvaluateArguments) {
  MessageStateGuard guard;
  CallbackFunctions* context = hostContext(nullptr);
  int evaluations = 0;
  auto expensive = [&] { return ++evaluations; };
  KORVELLA_DEBUG(context, "f", -2, "%d\n", expensive());
  KORVELLA_ERROR(context, "f", -2, "%d\n", expensive());
  EXPECT_EQ(evaluations, 1);
  context->destroy(context);
}

TEST(Messages, EveryMessageEndsWithOneNewline) {
  MessageStateGuard guard;
  CallbackFunctions* context = hostContext(nullptr);
  Korvella_error_message_function(context, "f", -2, "no newline");
  Korvella_error_message_function(context, "f", -2, "one newline\n");
  // Here the text without a newline comes in through an argument, and on the fatal route, so the
  // ending has to hold for the composed message there too.
  Korvella_fatal_error_message_function(context, "f", -2, "%s", "no newline either");
  ASSERT_EQ(recordedMessages().size(), 3u);
  EXPECT_EQ(recordedMessages()[0].text, "Korvella-Error(f): no newline\n");
  EXPECT_EQ(recordedMessages()[1].text, "Korvella-Error(f): one newline\n");
  EXPECT_EQ(recordedMessages()[2].text, "Korvella-Fatal-Error(f): no newline either\n");
  context->destroy(context);
}

// The composed text must travel on as data and not as a format string. A second formatting pass
// would look for arguments to %s and %d that do not exist and would shrink "%%" to "%".
TEST(Messages, PercentSignsInDataPassUnchanged) {
  MessageStateGuard guard;
  CallbackFunctions* context = hostContext(nullptr);
  Korvella_error_message_function(context, "f", -2, "Unknown medium %s\n", "W%sT%d%%");
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].text, "Korvella-Error(f): Unknown medium W%sT%d%%\n");
  context->destroy(context);
}

TEST(Messages, LongMessagesAreCutNotOverflowed) {
  MessageStateGuard guard;
  CallbackFunctions* context = hostContext(nullptr);
  std::string longName(10000, 'x');
  // The first call overflows in the header, through the function name, and the second in the body.
  // Both are cut to the same total of 4095 characters.
  Korvella_error_message_function(context, longName.c_str(), -2, "%s\n", longName.c_str());
  Korvella_error_message_function(context, "f", -2, "%s\n", longName.c_str());
  ASSERT_EQ(recordedMessages().size(), 2u);
  EXPECT_EQ(recordedMessages()[0].text.size(), 4095u);
  EXPECT_EQ(recordedMessages()[1].text.size(), 4095u);
  // The header "Korvella-Error(f): " is 19 characters long and survives whole; the cut takes
  // characters from the end of the body.
  EXPECT_EQ(recordedMessages()[1].text.substr(0, 19), "Korvella-Error(f): ");
  context->destroy(context);
}

TEST(Messages, RoutingPrefersContextCustomThenGlobalCustomThenFormatFunctions) {
  MessageStateGuard guard;
  int contextData = 0, globalData = 0;

  CallbackFunctions* withCustom = CallbackFunctions_construct();
  CallbackFunctions_setCallbackFunctions(withCustom, recordFormatMessage, recordFormatError,
                                         recordCustom, &contextData);
  // Both custom functions are the same recorder, so the user data pointer is what tells the
  // context's own function from the process-wide one. The level passed along is 5 for a fatal
  // error and 4 for an error.
  Korvella_redirectCustomUserErrorFunction(recordCustom, &globalData);
  Korvella_fatal_error_message_function(withCustom, "f", -2, "a\n");
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].route, "custom");
  EXPECT_EQ(recordedMessages()[0].level, 5);
  EXPECT_EQ(recordedMessages()[0].userData, &contextData);

  // A call without an object: the process-wide custom function with its data,
  // and neither format function.
  clearRecordedMessages();
  // A recording format function is installed so that a wrong or additional delivery would show up
  // as a "format" record or a second entry.
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  {
    korvella::StackContext stack;
    Korvella_error_message_function(stack, "f", -2, "b\n");
  }
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].route, "custom");
  EXPECT_EQ(recordedMessages()[0].level, 4);
  EXPECT_EQ(recordedMessages()[0].userData, &globalData);

  // A context given NULL host functions has no custom function of its own:
  // the process-wide one still wins over the format functions.
  clearRecordedMessages();
  // The process-wide function is cleared while the context is made and set again afterwards. The
  // delivery below therefore depends on a lookup at the time of the message, not on something
  // taken over at construction.
  Korvella_redirectCustomUserErrorFunction(nullptr, nullptr);
  CallbackFunctions* plain = hostContext(nullptr);
  // Set directly, so that this case does not rest on what CallbackFunctions_setCallbackFunctions
  // stores for a null argument.
  plain->customMessageFunction = nullptr;
  Korvella_redirectCustomUserErrorFunction(recordCustom, &globalData);
  Korvella_error_message_function(plain, "f", -2, "c\n");
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].route, "custom");
  EXPECT_EQ(recordedMessages()[0].userData, &globalData);

  withCustom->destroy(withCustom);
  plain->destroy(plain);
}

TEST(Messages, NullFormatFunctionsFallBackToTheProcessWideOnes) {
  MessageStateGuard guard;
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  Korvella_set_debug_level(0x1f);
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  // The three fields are nulled after the initialization, so nothing installed there can take the
  // messages. The warning must then reach the process-wide format function and the fatal error the
  // process-wide error function.
  context.formatMessageFunction = nullptr;
  context.formatErrorFunction = nullptr;
  context.customMessageFunction = nullptr;
  Korvella_warning_message_function(&context, "f", -2, "w\n");
  Korvella_fatal_error_message_function(&context, "f", -2, "x\n");
  ASSERT_EQ(recordedMessages().size(), 2u);
  EXPECT_EQ(recordedMessages()[0].route, "format");
  EXPECT_EQ(recordedMessages()[1].route, "error");
}

TEST(Messages, RedirectNullRestoresPrintf) {
  MessageStateGuard guard;
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  EXPECT_EQ(Korvella_globalFormatMessage, &recordFormatMessage);
  Korvella_redirectModelicaFormatMessage(nullptr);
  Korvella_redirectModelicaFormatError(nullptr);
  EXPECT_EQ(Korvella_globalFormatMessage, &printf);
  EXPECT_EQ(Korvella_globalFormatError, &printf);
}

// All three process-wide functions are set and every kind is enabled, yet nothing arrives. A new
// context is thus different from one with null function fields, which falls back to the
// process-wide functions.
TEST(Messages, NewContextSwallowsEverything) {
  MessageStateGuard guard;
  Korvella_redirectModelicaFormatMessage(recordFormatMessage);
  Korvella_redirectModelicaFormatError(recordFormatError);
  Korvella_redirectCustomUserErrorFunction(recordCustom, nullptr);
  Korvella_set_debug_level(0x1f);
  CallbackFunctions* context = CallbackFunctions_construct();
  Korvella_fatal_error_message_function(context, "f", -2, "x\n");
  Korvella_error_message_function(context, "f", 3, "x\n");
  Korvella_debug_message_function(context, "f", 3, "x\n");
  EXPECT_TRUE(recordedMessages().empty());
  context->destroy(context);
}

// The log file: numbered entries in the data folder, the first entry of a
// process starting the file anew. Runs in a fresh child process because the
// running number belongs to the process.
struct LogFixture {
  std::string folder;
};

// Runs in the child process and makes the three entries that the parent compares. The fixture
// comes in as a void pointer, and its folder string must stay alive while paths points into it.
void writeTwoLoggedMessages(void* arg) {
  auto* fixture = static_cast<LogFixture*>(arg);
  const char* paths[] = {fixture->folder.c_str()};
  Korvella_setDataPaths(paths, 1);
  Korvella_set_debug_level(KORVELLA_ERROR_MESSAGE | KORVELLA_OUTPUT_MESSAGES_TO_FILE);
  CallbackFunctions* silent = CallbackFunctions_construct();  // host sees nothing
  Korvella_error_message_function(silent, "f", -2, "first %s\n", "%d");
  // The mask holds the error bit and the file bit but no warning bit. The dropped warning uses up
  // no number, so the next entry is 2.
  Korvella_warning_message_function(silent, "f", -2, "masked\n");
  // A text without its own newline is still one line of the log.
  Korvella_error_message_function(silent, "g", 4, "second");
  // A free-all closes the file; the next entry goes on appending.
  Korvella_freeAllMemory();
  // The folder is given again after the free-all, before the next entry needs it. The running
  // number is not reset by the free-all, so that entry is 3.
  Korvella_setDataPaths(paths, 1);
  Korvella_error_message_function(silent, "h", -2, "third\n");
  silent->destroy(silent);
  Korvella_freeAllMemory();
}

TEST(Messages, LogFileEntriesAreNumbered) {
  namespace fs = std::filesystem;
  LogFixture fixture;
  // The process id in the name keeps test runs at the same time out of each other's folders.
  fixture.folder = (fs::temp_directory_path() / ("korvella_log_" + std::to_string(getpid()))).string();
  fs::create_directories(fixture.folder);
  {
    // The inner scope closes the stream, so the old text is on disk before the child starts. The
    // exact comparison below fails if any of it remains.
    std::ofstream stale(fixture.folder + "/Korvella_logFile.txt");
    stale << "entry of an earlier process\n";
  }
  ASSERT_EQ(runInChildProcess(writeTwoLoggedMessages, &fixture), 0);
  std::ifstream in(fixture.folder + "/Korvella_logFile.txt");
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(),
            "1: Korvella-Error(f): first %d\n"
            "2: Korvella-Error(g, mediumPointerID=4): second\n"
            "3: Korvella-Error(h): third\n");
  fs::remove_all(fixture.folder);
}

TEST(Messages, LogEntryWithoutDataFolderIsDropped) {
  MessageStateGuard guard;
  Korvella_setDataPaths(nullptr, 0);
  Korvella_set_debug_level(KORVELLA_ERROR_MESSAGE | KORVELLA_OUTPUT_MESSAGES_TO_FILE);
  // Without a data folder the write reports -1 to its caller.
  EXPECT_EQ(Korvella_writeToLogFile("nothing\n"), -1);
  Korvella_setDataPaths(nullptr, -1);
}

}  // namespace

namespace {

// At namespace scope because the fatal error function receives only the format arguments and has
// no other way to reach the jump target.
std::jmp_buf g_fatalJump;
// Does not return. The function that called setjmp must still be active, and setjmp then yields 1,
// so the guarded branch is not entered again.
int jumpingFatalError(const char*, ...) { std::longjmp(g_fatalJump, 1); }

}  // namespace

// A solver's trial steps hold the messages of the thread that runs them; two
// objects on two threads may report through one host context, and a host
// whose fatal error function long-jumps leaves the hold's scope behind.
TEST(Messages, AMessageHoldSilencesItsOwnThreadAndEndsWithAFatalJump) {
  MessageStateGuard guard;
  Korvella_set_debug_level(0x1f);
  clearRecordedMessages();
  CallbackFunctions* shared = hostContext("shared");
  // Handshake between the threads: 1 means the hold is active and its message has been sent, 2
  // lets the trial thread finish. The hold is thus still alive while the main thread reports
  // through the same context.
  std::atomic<int> stage{0};
  std::thread trial([&] {
    korvella::MessageHold hold;
    Korvella_error_message_function(shared, "Trial", -2, "held\n");
    stage = 1;
    while (stage != 2) std::this_thread::yield();
  });
  while (stage != 1) std::this_thread::yield();
  Korvella_error_message_function(shared, "Call", -2, "answered\n");
  stage = 2;
  trial.join();
  // The join comes first, so the hold has already ended. A single record shows that the held
  // message was dropped and not delivered late.
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_NE(recordedMessages()[0].text.find("answered"), std::string::npos);

  clearRecordedMessages();
  CallbackFunctions* jumping = CallbackFunctions_construct();
  CallbackFunctions_setCallbackFunctions(jumping, recordFormatMessage, jumpingFatalError, nullptr,
                                         nullptr);
  // The hold's scope is left by the jump, so its end never runs.
  alignas(korvella::MessageHold) static unsigned char abandoned[sizeof(korvella::MessageHold)];
  if (setjmp(g_fatalJump) == 0) {
    new (abandoned) korvella::MessageHold;
    // The fatal error must reach the host function despite the hold, as that call makes the jump.
    // The function records nothing, so the one record expected below is the later message, which a
    // hold still in force would have silenced.
    Korvella_fatal_error_message_function(jumping, "Trial", -2, "fatal\n");
  }
  Korvella_error_message_function(jumping, "Call", -2, "after the jump\n");
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_NE(recordedMessages()[0].text.find("after the jump"), std::string::npos);
  jumping->destroy(jumping);
  shared->destroy(shared);
}
