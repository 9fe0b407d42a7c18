/* A host of VLE media: objects of the library's test media created with the
 * process-wide and with its own message functions, properties by medium name
 * and on objects, and, after destruction, one more call with a destroyed
 * object, which the library refuses with a message instead of crashing. */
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
  const char* computing = "TESTCACHINGMODEL.A";
  const char* plainModel = "TESTMODEL.A";
  Korvella_redirectModelicaFormatMessage(host_format_message);
  Korvella_redirectModelicaFormatError(host_format_error);

  int nc = 0;
  int valid = Korvella_VLEFluid_isValid(computing, &nc);
  printf("%s valid: %d, components: %d\n", computing, valid, nc);
  printf("NOSUCHLIBRARY.X valid: %d\n", Korvella_VLEFluid_isValid("NOSUCHLIBRARY.X", NULL));

  /* The computing test medium keeps two components in its states: xi holds
   * the mass fraction of the first. Transport properties and surface tension
   * on (flags 1 + 2 + 4). */
  const double xi[1] = {0.4};
  void* object = Korvella_VLEFluid_createExternalObject(computing, 7, xi, 1, "evaporator");
  void* own = Korvella_VLEFluid_createExternalObject_errorInterface(
      plainModel, 0, NULL, 1, "", host_format_message, host_format_error, NULL, NULL);
  if (!object || !own) {
    printf("objects could not be created\n");
    Korvella_VLEFluid_destroyExternalObject(object);
    Korvella_VLEFluid_destroyExternalObject(own);
    Korvella_freeAllMemory();
    return 1;
  }

  const double p = 1e5, h = 2e5;
  printf("on the object: d = %g kg/m3, T = %g K, s = %g J/(kg K)\n",
         Korvella_VLEFluidObjectFunctions_density_phxi(p, h, xi, object),
         Korvella_VLEFluidObjectFunctions_temperature_phxi(p, h, xi, object),
         Korvella_VLEFluidObjectFunctions_specificEntropy_phxi(p, h, xi, object));
  printf("by name:       d = %g kg/m3, T = %g K\n",
         Korvella_VLEFluidFunctions_density_phxi(p, h, xi, computing, 1),
         Korvella_VLEFluidFunctions_temperature_phxi(p, h, xi, computing, 1));
  printf("critical temperature: %g K (object), %g K (by name)\n",
         Korvella_VLEFluidObjectFunctions_criticalTemperature_xi(xi, object),
         Korvella_VLEFluidFunctions_criticalTemperature_xi(xi, computing, 1));

  /* A pure medium has component 0 only: refused with a message. */
  printf("molar mass of component 1: %g\n", Korvella_VLEFluidObjectFunctions_molarMass_n(1, own));
  /* The plain test model computes nothing: -1 with a message. */
  printf("density of %s: %g\n", plainModel,
         Korvella_VLEFluidObjectFunctions_density_pTxi(p, 300.0, NULL, own));

  KorvellaVLEFluidInformation info = Korvella_getVLEFluidInformation_pointer(object);
  printf("information record: %zu bytes, medium name \"%s\"\n", sizeof info, info.mediumName);

  Korvella_VLEFluid_destroyExternalObject(own);
  Korvella_VLEFluid_destroyExternalObject(object);
  /* The object is gone: the library recognises the stale pointer. */
  printf("after destruction: %g\n",
         Korvella_VLEFluidObjectFunctions_density_phxi(p, h, xi, object));

  Korvella_freeAllMemory();
  return 0;
}
