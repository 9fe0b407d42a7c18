// Helpers the parts of the REFPROP bridge share: the lock, the library's
// error buffers, codes and unit conversions.
#pragma once

#include <cstring>

#include "foundation/callback_functions.h"
#include "vlefluid/external/refprop_routines.h"

struct Korvella_CMediumMixtureInformation;

namespace Korvella::Refprop {

// lock_refprop on a context, through the foundation's re-entrant take and
// release, so that a fatal message gives it up like every other mutex.
void takeRefpropLock(CallbackFunctions* context);
void releaseRefpropLock(CallbackFunctions* context);

// The code and text of a failed call, ready for the next one.
void clearError(int& ierr, char* herr);
// The library's text, terminated within its buffer.
const char* errorText(char* herr);
// A three-character code padded with blanks.
void copyCode(char* target, const char* code);

// Whether a medium option is present, whatever the type of its value.
bool hasOption(Korvella_CMediumMixtureInformation* info, const char* name,
               CallbackFunctions* context);

// An error buffer of the library: 255 characters and a terminating zero.
struct ErrorBuffer {
  int ierr = 0;
  char herr[kErrorLength + 1] = {0};
  bool failed() const { return ierr != 0; }
  const char* text() { return errorText(herr); }
  void clear() { clearError(ierr, herr); }
};

}  // namespace Korvella::Refprop
