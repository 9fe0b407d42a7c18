/* A host of real fluids: water and R134a properties by medium name and on
 * external objects, a (p,h) trajectory on one object as a simulation step
 * sequence computes it, and, after destruction, one more call with the
 * destroyed object, which the library refuses with a message instead of
 * crashing. */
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

/* One (p,T) state on an object: the values a heat-transfer model needs. */
static void print_state(const char* label, void* fluid, double p, double T) {
  printf("%s at %g bar, %g K: d = %.6g kg/m3, h = %.6g kJ/kg, s = %.6g kJ/(kg K), "
         "cp = %.6g kJ/(kg K), w = %.6g m/s, eta = %.6g uPa s, lambda = %.6g mW/(m K)\n",
         label, p / 1e5, T, Korvella_VLEFluidObjectFunctions_density_pTxi(p, T, NULL, fluid),
         Korvella_VLEFluidObjectFunctions_specificEnthalpy_pTxi(p, T, NULL, fluid) / 1e3,
         Korvella_VLEFluidObjectFunctions_specificEntropy_pTxi(p, T, NULL, fluid) / 1e3,
         Korvella_VLEFluidObjectFunctions_specificIsobaricHeatCapacity_pTxi(p, T, NULL, fluid) / 1e3,
         Korvella_VLEFluidObjectFunctions_speedOfSound_pTxi(p, T, NULL, fluid),
         Korvella_VLEFluidObjectFunctions_dynamicViscosity_pTxi(p, T, NULL, fluid) * 1e6,
         Korvella_VLEFluidObjectFunctions_thermalConductivity_pTxi(p, T, NULL, fluid) * 1e3);
}

int main(void) {
  Korvella_redirectModelicaFormatMessage(host_format_message);
  Korvella_redirectModelicaFormatError(host_format_error);

  /* By medium name: no object, the library keeps one model per medium. */
  printf("water by name at 1 bar, 20 C: d = %.6g kg/m3\n",
         Korvella_VLEFluidFunctions_density_pTxi(1e5, 293.15, NULL, "Korvella.Water", 1));
  printf("R134a saturation pressure at 0 C: %.6g bar\n",
         Korvella_VLEFluidFunctions_bubblePressure_Txi(273.15, NULL, "Korvella.R134a", 1) / 1e5);

  /* Objects: flags 1 asks for transport properties with every state. */
  void* water = Korvella_VLEFluid_createExternalObject("Korvella.Water", 1, NULL, 1, "boiler");
  void* r134a = Korvella_VLEFluid_createExternalObject("Korvella.R134a", 1, NULL, 1, "evaporator");
  if (!water || !r134a) {
    printf("objects could not be created\n");
    Korvella_VLEFluid_destroyExternalObject(water);
    Korvella_VLEFluid_destroyExternalObject(r134a);
    Korvella_freeAllMemory();
    return 1;
  }
  print_state("water", water, 1e5, 293.15);
  print_state("steam", water, 1e5, 473.15);
  print_state("R134a liquid", r134a, 10e5, 293.15);
  printf("water saturation temperature at 1.01325 bar: %.6g K\n",
         Korvella_VLEFluidObjectFunctions_bubbleTemperature_pxi(101325, NULL, water));

  /* Heating R134a at 3 bar from subcooled liquid to superheated vapour: one
   * object follows the states, each flash starting from the last one. */
  const double p = 3e5;
  for (double h = 180e3; h <= 440e3; h += 65e3) {
    double d, s, T;
    Korvella_VLEFluid_properties_phxi(p, h, NULL, r134a, &d, &s, &T);
    printf("R134a at 3 bar, h = %3.0f kJ/kg: T = %.5g K, d = %.5g kg/m3, vapour quality %g\n",
           h / 1e3, T, d, Korvella_VLEFluidObjectFunctions_steamMassFraction_phxi(p, h, NULL, r134a));
  }

  KorvellaVLEFluidInformation info = Korvella_getVLEFluidInformation_pointer(r134a);
  printf("information record: %zu bytes, medium \"%s\" (%s, CAS %s)\n", sizeof info,
         info.mediumName, info.fullName, info.casNumber);

  Korvella_VLEFluid_destroyExternalObject(r134a);
  Korvella_VLEFluid_destroyExternalObject(water);
  /* The object is gone: the library recognises the stale pointer. */
  printf("Next, on purpose: a call with the destroyed object. The library refuses it; the error below is expected.\n");
  printf("after destruction: %g\n",
         Korvella_VLEFluidObjectFunctions_density_phxi(p, 200e3, NULL, water));

  Korvella_freeAllMemory();
  return 0;
}
