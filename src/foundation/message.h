// Composing, filtering and routing every message of the library to the host.
#pragma once

#include <atomic>
#include <cstdarg>

#include "foundation/callback_functions.h"
#include "korvella/common.h"

enum KorvellaDebugLevel : unsigned {
  INVALID_MESSAGE_LEVEL = 0,
  KORVELLA_FATAL_ERROR_MESSAGE = 1,
  KORVELLA_ERROR_MESSAGE = 2,
  KORVELLA_WARNING_MESSAGE = 4,
  KORVELLA_LOG_MESSAGE = 8,
  KORVELLA_DEBUG_MESSAGE = 16,
  KORVELLA_OTHER_MESSAGE = 32,
  KORVELLA_OUTPUT_MESSAGES_TO_FILE = 64,
  KORVELLA_OUTPUT_MESSAGES_TO_DEBUG_WINDOW = 128,
};

// Size of the buffer a message is composed in; longer texts are cut.
inline constexpr int KORVELLA_MESSAGE_BUFFER_SIZE = 4096;
inline constexpr const char* KORVELLA_LOG_FILE_NAME = "Korvella_logFile.txt";

namespace korvella::detail {
extern std::atomic<unsigned> debugLevel;
}

// Replaces the whole process-wide level mask.
void Korvella_set_debug_level(int level);
// mask AND the current level: non-zero when any of the asked kinds is on.
inline unsigned Korvella_get_debug_level(unsigned mask) {
  return mask & korvella::detail::debugLevel.load(std::memory_order_relaxed);
}

#define KORVELLA_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))

int Korvella_fatal_error_message_function(CallbackFunctions* context, const char* functionName,
                                          int mediumPointerID, const char* format, ...)
    KORVELLA_PRINTF_LIKE(4, 5);
int Korvella_error_message_function(CallbackFunctions* context, const char* functionName,
                                    int mediumPointerID, const char* format, ...)
    KORVELLA_PRINTF_LIKE(4, 5);
int Korvella_warning_message_function(CallbackFunctions* context, const char* functionName,
                                      int mediumPointerID, const char* format, ...)
    KORVELLA_PRINTF_LIKE(4, 5);
int Korvella_log_message_function(CallbackFunctions* context, const char* functionName,
                                  int mediumPointerID, const char* format, ...)
    KORVELLA_PRINTF_LIKE(4, 5);
int Korvella_debug_message_function(CallbackFunctions* context, const char* functionName,
                                    int mediumPointerID, const char* format, ...)
    KORVELLA_PRINTF_LIKE(4, 5);

// Kind-generic reporting: kindBit is one of the message kinds; an unknown bit
// is reported as "Message" at host level 4.
int vOutputInstanceClassID_c(unsigned kindBit, CallbackFunctions* context, const char* functionName,
                             int mediumPointerID, const char* format, va_list args);

// Routes a message at host level 4 with a fixed header text and no level test.
int Korvella_forced_print(CallbackFunctions* context, const char* header, const char* bodyFormat,
                          ...) KORVELLA_PRINTF_LIKE(3, 4);

// Composes header, one blank and body; logs it when bit 64 is set; hands it to
// exactly one host function. Returns 0.
int Korvella_vmessage_instance_c(TPrintFormatMessageFunction formatMessage,
                                 TPrintFormatMessageFunction formatError,
                                 TCustomErrorMessageFunction customFunction, void* userData,
                                 int hostLevel, const char* bodyFormat, va_list bodyArgs,
                                 const char* headerFormat, ...);

// Appends one numbered entry to the log file in the data folder; returns the
// number of characters written after the number, or -1 when it cannot write.
int Korvella_writeToLogFile(const char* message);
void Korvella_closeToLogFile();

int empty_message_handler_c(const char* format, ...);
int empty_custom_message_handler_c(const char* message, int level, void* userData);
int Messenger_C_createMessage();

// The process-wide message functions. Hosts set them from any thread while
// other threads report, so they are only read and written through these.
TPrintFormatMessageFunction Korvella_getGlobalFormatMessage();
TPrintFormatMessageFunction Korvella_getGlobalFormatError();
// NULL restores printf.
void Korvella_setGlobalFormatMessage(TPrintFormatMessageFunction fn);
void Korvella_setGlobalFormatError(TPrintFormatMessageFunction fn);
// The custom function and its user data, always read as the pair one
// registration stored.
struct KorvellaCustomMessage {
  TCustomErrorMessageFunction function;
  void* userData;
};
KorvellaCustomMessage Korvella_getGlobalCustomMessage();

// Report only when the kind is on, so masked messages cost one comparison and
// never evaluate their arguments.
#define KORVELLA_REPORT_IF(bit, fn, ...)          \
  do {                                            \
    if (Korvella_get_debug_level(bit)) fn(__VA_ARGS__); \
  } while (0)
#define KORVELLA_FATAL(...) \
  KORVELLA_REPORT_IF(KORVELLA_FATAL_ERROR_MESSAGE, Korvella_fatal_error_message_function, __VA_ARGS__)
#define KORVELLA_ERROR(...) \
  KORVELLA_REPORT_IF(KORVELLA_ERROR_MESSAGE, Korvella_error_message_function, __VA_ARGS__)
#define KORVELLA_WARNING(...) \
  KORVELLA_REPORT_IF(KORVELLA_WARNING_MESSAGE, Korvella_warning_message_function, __VA_ARGS__)
#define KORVELLA_LOG(...) \
  KORVELLA_REPORT_IF(KORVELLA_LOG_MESSAGE, Korvella_log_message_function, __VA_ARGS__)
#define KORVELLA_DEBUG(...) \
  KORVELLA_REPORT_IF(KORVELLA_DEBUG_MESSAGE, Korvella_debug_message_function, __VA_ARGS__)
