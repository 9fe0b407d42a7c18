/* A host of moist air: objects at every creation level and through the
 * generic creator, properties of (p,T), (p,h) and (p,s) states, a time
 * derivative, the information record, and one more call with a destroyed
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
  const char* air = "KORVELLA.MOISTAIR";
  /* One percent water by mass; water is the first component and condenses. */
  const double xi[1] = {0.01};
  const double der_xi[1] = {0.0};
  Korvella_redirectModelicaFormatMessage(host_format_message);
  Korvella_redirectModelicaFormatError(host_format_error);

  int nc = 0;
  const int valid = Korvella_Gas_isValid(air, 1, &nc);
  printf("%s valid: %d, %d components\n", air, valid, nc);

  void* plain = Korvella_Gas_createExternalObject(air, 1, xi, 2, 1, "plain");
  void* hosted = Korvella_Gas_createExternalObject_errorInterface(air, 1, xi, 2, 1, "", host_format_message,
                                                                  host_format_error, NULL, NULL);
  void* generic = Korvella_createExternalObject("Gas", air, 1, xi, 2, 1, "generic");
  if (!plain || !hosted || !generic) {
    printf("objects could not be created\n");
    Korvella_Gas_destroyExternalObject(plain);
    Korvella_Gas_destroyExternalObject(hosted);
    Korvella_destroyExternalObject(generic);
    Korvella_freeAllMemory();
    return 1;
  }

  const double p = 101325, T = 303.15;
  double d = Korvella_GasObjectFunctions_density_pTxi(p, T, xi, plain);
  double h = Korvella_GasObjectFunctions_specificEnthalpy_pTxi(p, T, xi, plain);
  double s = Korvella_GasObjectFunctions_specificEntropy_pTxi(p, T, xi, plain);
  printf("at %g Pa, %g K: d %.6g kg/m3, h %.6g J/kg, phi %.4g %%, eta %.4g Pa s\n", p, T, d, h,
         Korvella_GasObjectFunctions_relativeHumidity_pTxi(p, T, xi, plain),
         Korvella_GasObjectFunctions_dynamicViscosity_pTxi(p, T, xi, plain));
  printf("T from (p,h): %.9g K, from (p,s): %.9g K\n", Korvella_GasObjectFunctions_temperature_phxi(p, h, xi, hosted),
         Korvella_GasObjectFunctions_temperature_psxi(p, s, xi, generic));
  printf("dh/dt heating by 0.5 K/s: %.6g J/(kg s)\n",
         Korvella_GasObjectFunctions_der_specificEnthalpy_pTxi(p, T, xi, 0.0, 0.5, der_xi, plain));
  printf("saturation humidity ratio: %.6g kg/kg\n",
         Korvella_GasObjectFunctions_saturationHumidityRatio_pTxi(p, T, xi, plain));

  KorvellaGasInformation info = Korvella_getGasInformation_name("Korvella.DryAir");
  printf("information record: %zu bytes; %s, %s, %g K to %g K\n", sizeof info, info.mediumName,
         info.modelDescription, info.T_min, info.T_max);

  Korvella_Gas_destroyExternalObject(plain);
  Korvella_Gas_destroyExternalObject(hosted);
  Korvella_destroyExternalObject(generic);
  /* A destroyed object is refused with a message. */
  printf("Next, on purpose: a call with the destroyed object. The library refuses it; the error below is expected.\n");
  printf("after destruction: %g\n", Korvella_GasObjectFunctions_density_pTxi(p, T, xi, plain));
  Korvella_freeAllMemory();
  return 0;
}
