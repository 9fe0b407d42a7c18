// What the CoolProp bridge's files share: the size of every message buffer
// handed to the library and the error triple of one call.
#pragma once

namespace Korvella::CoolProp {

inline constexpr long kBuffer = 10000;

// The error code and message buffer of one call; message() is terminated
// within the buffer.
struct ErrorTriple {
  long code = 0;
  char text[kBuffer];
  ErrorTriple() { text[0] = '\0'; }
  const char* message() {
    text[kBuffer - 1] = '\0';
    return text;
  }
};

}  // namespace Korvella::CoolProp
