/* A host of real-mixture moist air: objects created through the family's three
 * levels and through the generic functions, density and enthalpy over a table
 * of states (unsaturated air below and above the triple point, liquid fog,
 * ice fog, air above the saturation temperature of its pressure, hot air with
 * dissociation), and, after destruction, one more call with a destroyed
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

/* Density and specific enthalpy at (p, T) and water mass fraction X. */
static void state(void* object, double p, double T, double X, double* rho, double* h) {
  const double xa[2] = {X, 1.0 - X};
  const int ids[2] = {KORVELLA_REALMIXTURE_DENSITY, KORVELLA_REALMIXTURE_SPECIFIC_ENTHALPY};
  double values[2] = {-1.0, -1.0};
  Korvella_RealMixture_getMixtureProperties_x1x2xa(1, 2, 1, xa, object, 0, p, T, 2, ids, values);
  *rho = values[0];
  *h = values[1];
}

int main(void) {
  const char* medium = "REALMOISTAIR.WATER|REALMOISTAIR.AIR";
  Korvella_redirectModelicaFormatMessage(host_format_message);
  Korvella_redirectModelicaFormatError(host_format_error);

  int nc = 0;
  double xiInfo[2];
  printf("%s valid: %d\n", medium, Korvella_RealMixture_isMediumValid_getInfo(medium, 1, 1, xiInfo, &nc, 0));
  printf("components: %d\n", nc);

  /* The composition selects the shared model: water first, then dry air. */
  const double xi[2] = {0.01, 0.99};
  const double masses[2] = {0.01, 0.99};
  void* outer = Korvella_RealMixture_createExternalObject(medium, 2, 0, xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS,
                                                          "supply air", 0);
  void* own = Korvella_RealMixture_createExternalObject_errorInterface(
      medium, 2, 0, xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS, "", 0, host_format_message, host_format_error,
      NULL, NULL);
  void* plain = Korvella_RealMixture_createExternalObject_callbackFunctions(
      medium, 2, 0, xi, KORVELLA_REALMIXTURE_MASS_FRACTIONS, 0, NULL);
  void* generic = Korvella_createExternalObject("RealMixture", medium, 0, masses, 2, 0, "exhaust air");
  if (!outer || !own || !plain || !generic) {
    printf("objects could not be created\n");
    return 1;
  }

  static const struct {
    const char* what;
    double p, T, X;
  } table[] = {
      {"unsaturated, below 273.16 K", 101325.0, 263.15, 0.001},
      {"unsaturated, above 273.16 K", 101325.0, 293.15, 0.005},
      {"liquid fog", 101325.0, 293.15, 0.03},
      {"ice fog", 101325.0, 263.15, 0.01},
      {"above the saturation temperature", 101325.0, 400.0, 0.5},
      {"hot, with dissociation", 101325.0, 773.15, 0.02},
      {"liquid fog at 2 MPa", 2e6, 300.0, 0.05},
  };
  void* objects[4] = {outer, own, plain, generic};
  for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
    double rho, h;
    state(objects[i % 4], table[i].p, table[i].T, table[i].X, &rho, &h);
    printf("%-34s p = %9.0f Pa, T = %7.2f K, X = %5.3f: rho = %.8g kg/m3, h = %.4f J/kg\n", table[i].what,
           table[i].p, table[i].T, table[i].X, rho, h);
  }
  RealMixtureInfoStruct info = Korvella_getRealMixtureInformation_pointer(outer);
  printf("information record: %zu bytes, first number %g\n", sizeof info, info.number[0]);
  printf("model number 1: %g\n", Korvella_RealMixture_getModelProperty(outer, 1));

  Korvella_destroyExternalObject(generic);
  Korvella_RealMixture_destroyExternalObject(plain);
  Korvella_RealMixture_destroyExternalObject(own);
  Korvella_RealMixture_destroyExternalObject(outer);
  /* The object is gone: the library recognises the stale pointer. */
  printf("Next, on purpose: a call with the destroyed object. The library refuses it; the error below is expected.\n");
  double rho, h;
  state(outer, 101325.0, 293.15, 0.005, &rho, &h);
  printf("after destruction: %g\n", rho);

  Korvella_freeAllMemory();
  return 0;
}
