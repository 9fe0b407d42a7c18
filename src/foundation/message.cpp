/*
 * Turns a message of a given kind into one line of text and delivers it to the log file, if
 * enabled, and to one receiver. The reporter functions pass through report, which filters by the
 * process-wide mask and the thread's message hold and picks the header;
 * Korvella_vmessage_instance_c then formats, logs and delivers. The context's own functions come
 * before the process-wide ones, which can be exchanged at run time while other threads read them
 * without a lock. The log file has a separate mutex that is released before a host function is
 * called.
 */
#include "foundation/message.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/globals.h"
#include "korvella/library.h"

extern "C" {
KORVELLA_API TPrintFormatMessageFunction Korvella_globalFormatMessage = printf;
KORVELLA_API TPrintFormatMessageFunction Korvella_globalFormatError = printf;
}

namespace korvella::detail {
// A mask of message kinds, not a threshold: initially fatal errors and errors pass, while
// warnings, log and debug messages stay silent until their bits are set.
std::atomic<unsigned> debugLevel{KORVELLA_FATAL_ERROR_MESSAGE | KORVELLA_ERROR_MESSAGE};
}

namespace {

// Writers of the process-wide functions take this leaf lock; readers take
// none. The two format functions are single pointers, read and written
// atomically in place (they stay plain exported variables for hosts). The
// custom function and its user data form a pair: a reader retries while a
// writer is between the two stores (odd version) or finished one meanwhile.
std::mutex g_redirectMutex;
std::atomic<unsigned> g_customVersion{0};
std::atomic<TCustomErrorMessageFunction> g_customFunction{nullptr};
std::atomic<void*> g_customUserData{nullptr};

// Gives atomic access to a variable that keeps its plain type. While threads may compete for it,
// library code has to go through this reference for both reads and writes.
std::atomic_ref<TPrintFormatMessageFunction> formatSlot(TPrintFormatMessageFunction& slot) {
  return std::atomic_ref<TPrintFormatMessageFunction>(slot);
}

// The lock keeps writers apart, so the version can be read relaxed. An even version 4 becomes 5
// while the pair is being changed and 6 when it is complete.
void setCustom(TCustomErrorMessageFunction fn, void* userData) {
  std::lock_guard<std::mutex> guard(g_redirectMutex);
  const unsigned version = g_customVersion.load(std::memory_order_relaxed);
  g_customVersion.store(version + 1, std::memory_order_relaxed);
  // A reader that picks up one of the new values below and then passes its acquire fence is bound
  // to see the odd version too, and so discards the pair.
  std::atomic_thread_fence(std::memory_order_release);
  g_customFunction.store(fn, std::memory_order_relaxed);
  g_customUserData.store(userData, std::memory_order_relaxed);
  // The release order makes both new values visible to a reader that acquires this version.
  g_customVersion.store(version + 2, std::memory_order_release);
}

// The log file is shared by all threads; this leaf lock only guards opening,
// numbering and writing one entry and is never held while a host runs.
std::mutex g_logMutex;
// NULL before the first entry and again after Korvella_closeToLogFile; the next entry then opens
// the file.
FILE* g_logFile = nullptr;
// Not reset on closing, so the numbering continues in the reopened file.
int g_logLines = 0;
bool g_logOpenedBefore = false;

struct KindInfo {
  const char* text;
  // Handed to custom functions as it is. The value 5 also selects the error print function instead
  // of the message one.
  int hostLevel;
};

// Expects a single bit; a combination or an unknown bit falls to "Message" with the host level of
// an error.
KindInfo kindInfo(unsigned bit) {
  switch (bit) {
    case KORVELLA_FATAL_ERROR_MESSAGE: return {"Fatal-Error", 5};
    case KORVELLA_ERROR_MESSAGE: return {"Error", 4};
    case KORVELLA_WARNING_MESSAGE: return {"Warning", 3};
    case KORVELLA_LOG_MESSAGE: return {"Log", 2};
    case KORVELLA_DEBUG_MESSAGE: return {"Debug", 1};
    default: return {"Message", 4};
  }
}

int report(unsigned bit, CallbackFunctions* context, const char* functionName, int id,
           const char* format, va_list args) {
  // Repeated here because vOutputInstanceClassID_c arrives without having tested the mask.
  if (!Korvella_get_debug_level(bit)) return 0;
  // A hold on this thread silences everything except fatal errors and debug messages.
  if (korvella::t_messageHold > 0 && bit != KORVELLA_FATAL_ERROR_MESSAGE && bit != KORVELLA_DEBUG_MESSAGE)
    return 0;
  const KindInfo kind = kindInfo(bit);
  const char* name = context->cacheInstanceName;
  if (!functionName) functionName = "";

  // A host error function may never return; no hold of this thread may stay
  // locked when it long-jumps away.
  KorvellaThreadHolds saved;
  const bool fatal = bit == KORVELLA_FATAL_ERROR_MESSAGE;
  if (fatal) {
    // Counted before delivery, so the count stands even if the host function does not return.
    ++korvella::t_fatalSaid;
    Korvella_giveUpThreadHolds(&saved);
  }

  TPrintFormatMessageFunction fm = context->formatMessageFunction;
  TPrintFormatMessageFunction fe = context->formatErrorFunction;
  TCustomErrorMessageFunction cf = context->customMessageFunction;
  void* ud = context->messageUserData;
  if (!name) {
    // The id -2 means there is no medium pointer to name. An error from f with id -2 and no
    // instance name is headed "Korvella-Error(f):"; with instance name tank and id 7 it is
    // "Korvella-Error(tank, f, mediumPointerID=7):".
    if (id == -2)
      Korvella_vmessage_instance_c(fm, fe, cf, ud, kind.hostLevel, format, args, "Korvella-%s(%s):",
                                   kind.text, functionName);
    else
      Korvella_vmessage_instance_c(fm, fe, cf, ud, kind.hostLevel, format, args,
                                   "Korvella-%s(%s, mediumPointerID=%d):", kind.text, functionName,
                                   id);
  } else {
    if (id == -2)
      Korvella_vmessage_instance_c(fm, fe, cf, ud, kind.hostLevel, format, args,
                                   "Korvella-%s(%s, %s):", kind.text, name, functionName);
    else
      Korvella_vmessage_instance_c(fm, fe, cf, ud, kind.hostLevel, format, args,
                                   "Korvella-%s(%s, %s, mediumPointerID=%d):", kind.text, name,
                                   functionName, id);
  }

  // Reached only when the host function has returned.
  if (fatal) Korvella_restoreThreadHolds(&saved);
  return 0;
}

}  // namespace

// Replaces the whole mask, so bits to be kept must be included in level. Relaxed order is enough
// because no other data is published with it.
void Korvella_set_debug_level(int level) {
  korvella::detail::debugLevel.store(static_cast<unsigned>(level), std::memory_order_relaxed);
}

// The mask is tested before the argument list is opened, so a silenced message costs no
// formatting. A NULL context drops the message.
#define KORVELLA_DEFINE_REPORTER(function, bit)                                              \
  int function(CallbackFunctions* context, const char* functionName, int mediumPointerID,    \
               const char* format, ...) {                                                   \
    if (!Korvella_get_debug_level(bit) || !context) return 0;                                \
    va_list args;                                                                            \
    va_start(args, format);                                                                  \
    report(bit, context, functionName, mediumPointerID, format, args);                       \
    va_end(args);                                                                            \
    return 0;                                                                                \
  }
KORVELLA_DEFINE_REPORTER(Korvella_fatal_error_message_function, KORVELLA_FATAL_ERROR_MESSAGE)
KORVELLA_DEFINE_REPORTER(Korvella_error_message_function, KORVELLA_ERROR_MESSAGE)
KORVELLA_DEFINE_REPORTER(Korvella_warning_message_function, KORVELLA_WARNING_MESSAGE)
KORVELLA_DEFINE_REPORTER(Korvella_log_message_function, KORVELLA_LOG_MESSAGE)
KORVELLA_DEFINE_REPORTER(Korvella_debug_message_function, KORVELLA_DEBUG_MESSAGE)
#undef KORVELLA_DEFINE_REPORTER

int vOutputInstanceClassID_c(unsigned kindBit, CallbackFunctions* context, const char* functionName,
                             int mediumPointerID, const char* format, va_list args) {
  if (!context) return 0;
  return report(kindBit, context, functionName, mediumPointerID, format, args);
}

// Goes past both the mask and the message hold, and is delivered with the host level of an error.
int Korvella_forced_print(CallbackFunctions* context, const char* header, const char* bodyFormat,
                          ...) {
  if (!context) return 0;
  va_list args;
  va_start(args, bodyFormat);
  // The header is a fixed text: pass it as data, never as a format.
  Korvella_vmessage_instance_c(context->formatMessageFunction, context->formatErrorFunction,
                               context->customMessageFunction, context->messageUserData, 4,
                               bodyFormat, args, "%s", header ? header : "");
  va_end(args);
  return 0;
}

int Korvella_vmessage_instance_c(TPrintFormatMessageFunction formatMessage,
                                 TPrintFormatMessageFunction formatError,
                                 TCustomErrorMessageFunction customFunction, void* userData,
                                 int hostLevel, const char* bodyFormat, va_list bodyArgs,
                                 const char* headerFormat, ...) {
  // Lives on the stack, so threads can format at the same time without sharing a buffer.
  char text[KORVELLA_MESSAGE_BUFFER_SIZE];
  va_list headerArgs;
  va_start(headerArgs, headerFormat);
  int headerLength = std::vsnprintf(text, sizeof text, headerFormat, headerArgs);
  va_end(headerArgs);
  if (headerLength < 0) {
    Korvella_getGlobalFormatMessage()("%s", "Korvella_vmessage_instance_c failed.");
    return 0;
  }
  // A header that fills the buffer leaves no room for the body: the text is cut.
  size_t used = static_cast<size_t>(headerLength);
  // vsnprintf returns the length the full header would need, which may exceed the buffer. In a
  // buffer of 100 bytes a header of 98 still leaves room for the space and the terminator, though
  // for no body text; from 99 on the body is skipped.
  if (used < sizeof text - 1) {
    text[used++] = ' ';
    text[used] = '\0';
    va_list copy;
    // Formatting uses up an argument list, so it works on a copy and leaves the caller's list
    // usable.
    va_copy(copy, bodyArgs);
    int bodyLength = std::vsnprintf(text + used, sizeof text - used, bodyFormat ? bodyFormat : "", copy);
    va_end(copy);
    if (bodyLength < 0) {
      Korvella_getGlobalFormatMessage()("%s", "Korvella_vmessage_instance_c failed.");
      return 0;
    }
  }
  // One message is one line of the log and of the host's output, whatever
  // its text ends with: a message without its own newline ran into the next.
  const size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] != '\n') {
    if (length + 1 < sizeof text) {
      text[length] = '\n';
      text[length + 1] = '\0';
    } else {
      // The buffer is full, so the last character is given up for the newline.
      text[length - 1] = '\n';
    }
  }

  // Logged before delivery, so the entry is written even when the host function never returns.
  if (Korvella_get_debug_level(KORVELLA_OUTPUT_MESSAGES_TO_FILE)) Korvella_writeToLogFile(text);

  // Exactly one receiver gets the text: the context's custom function, else the process-wide one,
  // else a print function. The print functions get it through "%s", because the finished text may
  // contain percent signs.
  if (customFunction) {
    customFunction(text, hostLevel, userData);
  } else if (const KorvellaCustomMessage global = Korvella_getGlobalCustomMessage(); global.function) {
    global.function(text, hostLevel, global.userData);
  } else if (hostLevel == 5) {
    (formatError ? formatError : Korvella_getGlobalFormatError())("%s", text);
  } else {
    (formatMessage ? formatMessage : Korvella_getGlobalFormatMessage())("%s", text);
  }
  return 0;
}

int Korvella_writeToLogFile(const char* message) {
  std::lock_guard<std::mutex> guard(g_logMutex);
  // Taken before the file is opened, so an entry that cannot be written leaves a gap in the
  // numbering.
  const int number = ++g_logLines;
  if (!g_logFile) {
    const char* dataPath = Gb_getDataPath();
    if (!dataPath) return -1;
    char path[10000];
    int n = std::snprintf(path, sizeof path, "%s/%s", dataPath, KORVELLA_LOG_FILE_NAME);
    // A path that was cut would name another file, so it is refused.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return -1;
    // The first entry of a process starts the file anew; after a free-all the
    // file is reopened for appending so no entry of the process is lost.
    g_logFile = std::fopen(path, g_logOpenedBefore ? "a" : "w");
    if (!g_logFile) return -1;
    g_logOpenedBefore = true;
  }
  std::fprintf(g_logFile, "%d: ", number);
  int written = std::fputs(message ? message : "", g_logFile) >= 0
                    ? static_cast<int>(std::strlen(message ? message : ""))
                    : -1;
  // Flushed per entry, so that earlier entries are not lost in the buffer if the process ends
  // abruptly.
  std::fflush(g_logFile);
  // The length of the message without the number in front, or -1 when writing failed.
  return written;
}

void Korvella_closeToLogFile() {
  std::lock_guard<std::mutex> guard(g_logMutex);
  if (g_logFile) std::fclose(g_logFile);
  // Must become NULL, or the next entry would write to a closed file.
  g_logFile = nullptr;
}

int empty_message_handler_c(const char*, ...) { return 0; }
int empty_custom_message_handler_c(const char*, int, void*) { return 0; }
int Messenger_C_createMessage() { return 0; }

// The acquire order pairs with the release store of the setter.
TPrintFormatMessageFunction Korvella_getGlobalFormatMessage() {
  return formatSlot(Korvella_globalFormatMessage).load(std::memory_order_acquire);
}

TPrintFormatMessageFunction Korvella_getGlobalFormatError() {
  return formatSlot(Korvella_globalFormatError).load(std::memory_order_acquire);
}

void Korvella_setGlobalFormatMessage(TPrintFormatMessageFunction fn) {
  std::lock_guard<std::mutex> guard(g_redirectMutex);
  // NULL restores printf, so the delivery code, which calls the result without testing it, still
  // gets a function.
  formatSlot(Korvella_globalFormatMessage).store(fn ? fn : printf, std::memory_order_release);
}

void Korvella_setGlobalFormatError(TPrintFormatMessageFunction fn) {
  std::lock_guard<std::mutex> guard(g_redirectMutex);
  formatSlot(Korvella_globalFormatError).store(fn ? fn : printf, std::memory_order_release);
}

KorvellaCustomMessage Korvella_getGlobalCustomMessage() {
  for (;;) {
    const unsigned before = g_customVersion.load(std::memory_order_acquire);
    // An odd version means a writer is between its two stores; the reader tries again instead of
    // taking a lock.
    if (before & 1u) continue;
    KorvellaCustomMessage pair{g_customFunction.load(std::memory_order_relaxed),
                               g_customUserData.load(std::memory_order_relaxed)};
    // Keeps the two loads above ahead of the second version check. If the version moved from 4 to
    // 6 meanwhile, the pair may mix old and new values and is read again.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (g_customVersion.load(std::memory_order_relaxed) == before) return pair;
  }
}

extern "C" {

KORVELLA_API int Korvella_redirectModelicaFormatMessage(TPrintFormatMessageFunction fn) {
  Gb_initialize();
  Korvella_setGlobalFormatMessage(fn);
  return 0;
}

KORVELLA_API int Korvella_redirectModelicaFormatError(TPrintFormatMessageFunction fn) {
  Gb_initialize();
  Korvella_setGlobalFormatError(fn);
  return 0;
}

// A NULL fn switches the process-wide custom function off, and messages go to the print functions
// again. The function and userData are replaced together, so no message reaches a function with
// the data of another.
KORVELLA_API int Korvella_redirectCustomUserErrorFunction(TCustomErrorMessageFunction fn,
                                                          void* userData) {
  Gb_initialize();
  setCustom(fn, userData);
  return 0;
}

KORVELLA_API int Korvella_redirectModelicaFormatMessage_wrapper(void) {
  Gb_initialize();
  return 0;
}
}
