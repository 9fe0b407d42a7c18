/* Prints every medium-name catalogue of the library, one name a line under a
 * heading with its count: the way to find the medium names a host can pass.
 * Run with -c to print the counts only. */
#include <stdio.h>
#include <string.h>

#include "korvella/korvella.h"

/* Fetches each catalogue from the library, prints it and hands it back before fetching the next.
   Four plain name lists share print_catalogue through a pair of get and release functions of this
   type; liquid mixtures and sorption pairs have other signatures, so main handles them itself.
   Results are folded into ok, which decides the exit code, and the library's own memory is freed
   last. */
typedef void (*NameList)(char***, int*);

static int print_catalogue(const char* title, NameList get, NameList release, int countsOnly) {
  char** names = NULL;
  int count = 0;
  get(&names, &count);
  printf("%s: %d\n", title, count);
  if (!countsOnly)
    for (int i = 0; i < count; ++i) printf("  %s\n", names[i]);
  release(&names, &count);
  return count > 0;
}

int main(int argc, char** argv) {
  /* Only the first argument counts, and argc is tested first because argv[1] is null without one. */
  const int countsOnly = argc > 1 && strcmp(argv[1], "-c") == 0;
  int ok = 1;
  /* The operator &= does not short-circuit, so a 0 from one catalogue stays in ok while the later
     ones are still printed. */
  ok &= print_catalogue("VLE fluids", Korvella_getAllVLEFluidNames, Korvella_getAllVLEFluidNames_freeMemory,
                        countsOnly);
  ok &= print_catalogue("Gases", Korvella_getAllGasNames, Korvella_getAllGasNames_freeMemory, countsOnly);
  ok &= print_catalogue("Condensing gases", Korvella_getAllCondensingGasNames,
                        Korvella_getAllCondensingGasNames_freeMemory, countsOnly);
  ok &= print_catalogue("Liquids", Korvella_getAllLiquidNames, Korvella_getAllLiquidNames_freeMemory, countsOnly);
  LiquidMixtureInfoIntern* mixtures = NULL;
  int numberOfMixtures = 0;
  Korvella_getAllLiquidMixtureNames(&mixtures, &numberOfMixtures);
  printf("Liquid mixtures: %d\n", numberOfMixtures);
  /* With -c the condition fails at once, leaving just the heading with its count. */
  for (int i = 0; !countsOnly && i < numberOfMixtures; ++i) {
    const LiquidMixtureInfoIntern* m = &mixtures[i];
    printf("  %s", m->mediumName);
    if (m->supportForMassFraction)
      printf("  mass fraction %g to %g", m->minimumMassFraction, m->maximumMassFraction);
    if (m->supportForVolumeFraction)
      printf("  volume fraction %g to %g", m->minimumVolumeFraction, m->maximumVolumeFraction);
    printf("\n");
  }
  ok &= numberOfMixtures > 0;
  Korvella_getAllLiquidMixtureNames_freeMemory(&mixtures);
  char** pairs = NULL;
  char** pairTitles = NULL;
  int numberOfPairs = 0;
  Korvella_getAllAdsorptionAndAbsorptionNames(&pairs, &pairTitles, &numberOfPairs);
  printf("Sorption pairs: %d\n", numberOfPairs);
  /* Names and titles are parallel arrays: one index and one count serve both. */
  for (int i = 0; !countsOnly && i < numberOfPairs; ++i) printf("  %s  (%s)\n", pairs[i], pairTitles[i]);
  ok &= numberOfPairs > 0;
  Korvella_getAllAdsorptionAndAbsorptionNames_freeMemory(&pairs, &pairTitles, &numberOfPairs);
  Korvella_freeAllMemory();
  return ok ? 0 : 1;
}
