/* A minimal host: registers its message functions the way a simulation tool
 * does, asks the library for its version and data folder, and uses a memory
 * block object, including two requests the library refuses with a message. */
#include <stdarg.h>
#include <stdio.h>

#include "korvella/korvella.h"

static int host_format_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printf("[host message] ");
  int n = vprintf(format, args);
  va_end(args);
  return n;
}

static int host_format_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printf("[host error] ");
  int n = vprintf(format, args);
  va_end(args);
  return n;
}

int main(void) {
  Korvella_redirectModelicaFormatMessage(host_format_message);
  Korvella_redirectModelicaFormatError(host_format_error);

  printf("Korvella %s (revision %s)\n", Korvella_version(), Korvella_revision());

  const char* dataPath = NULL;
  if (Korvella_getDataPath(&dataPath) == 0)
    printf("data folder: %s\n", dataPath);
  else
    printf("data folder: none found\n");

  printf("components in \"Water|Air;Ethanol\": %d\n", Korvella_numMediumsInArray("Water|Air;Ethanol"));

  const double initial[2] = {1.5, 2.5};
  void* block = Korvella_createExternalObject_errorInterface(
      "calloc", NULL, 32, initial, 2, -1, "example block", host_format_message, host_format_error,
      NULL, NULL);
  double values[4] = {0, 0, 0, 0};
  Korvella_getDoubleVector(0, 4, block, values);
  printf("block holds %g %g %g %g\n", values[0], values[1], values[2], values[3]);

  /* Outside the 32-byte block: refused with an error message. */
  printf("Next, on purpose: a read beyond the 32-byte block. The library refuses it; the error below is expected.\n");
  Korvella_getDoubleVector(24, 2, block, values);
  Korvella_destroyExternalObject(block);
  /* The block is gone: the library recognises the stale pointer (fatal error). */
  printf("Next, on purpose: a call with the destroyed object. The library refuses it; the error below is expected.\n");
  Korvella_getDoubleVector(0, 1, block, values);

  Korvella_freeAllMemory();
  return 0;
}
