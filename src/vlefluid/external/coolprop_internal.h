// What the CoolProp bridge's files share: the size of every message buffer
// handed to the library and the error triple of one call.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace Korvella::CoolProp {

inline constexpr long kBuffer = 10000;

// The error code and message buffer of one call; message() is terminated
// within the buffer, and names the code where the library wrote no text
// (it does so for errors it cannot describe).
struct ErrorTriple {
  long code = 0;
  char text[kBuffer];
  ErrorTriple() { text[0] = '\0'; }
  const char* message() {
    text[kBuffer - 1] = '\0';
    if (code != 0 && text[0] == '\0')
      std::snprintf(text, kBuffer, "CoolProp failed with error code %ld and gave no message.", code);
    return text;
  }
};

// Whether the library's message is text; the library puts "Error: " before
// the texts of its exceptions.
inline bool messageIs(const char* message, const char* text) {
  constexpr char prefix[] = "Error: ";
  if (std::strncmp(message, prefix, sizeof prefix - 1) == 0) message += sizeof prefix - 1;
  return std::strcmp(message, text) == 0;
}

// The library's message says the backend does not compute the value asked:
// IF97 and the incompressible fluids lack some outputs, derivatives and the
// phase, the tabular backends the one-phase derivatives of a saturated phase.
inline bool saysNotComputed(const char* message) {
  for (const char* text : {"is not implemented for this backend", "does not implement",
                           "only support a limited subset of partial derivatives",
                           "cannot use single-phase derivatives", "Output variable for evaluate is invalid"})
    if (std::strstr(message, text)) return true;
  return false;
}

// The library's message says the fluid has no surface-tension model.
inline bool saysNoSurfaceTension(const char* message) {
  return messageIs(message, "surface tension not implemented for mixtures") ||
         std::strstr(message, "surface tension curve not provided") != nullptr;
}

}  // namespace Korvella::CoolProp
