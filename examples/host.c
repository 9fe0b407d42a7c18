/* A minimal host: registers its message functions the way a simulation tool
 * does, then asks the library for its version and data folder. */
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

  Korvella_freeAllMemory();
  return 0;
}
