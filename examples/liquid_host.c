/* A host of liquids: the simple oil and liquids of the compiled-in database
 * by medium name and on objects, blocks and their time derivatives, the
 * information record, and one more call with a destroyed object, which the
 * library refuses with a message instead of crashing. */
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
  const char* oil = "Korvella.SimpleOil";
  const char* coolant = "KORVELLA.ANTIFROGEN_N_30VOL";
  const char* mixture = "IIR_SWF.DOWTHERM_J|BRANANSRULESOFTHUMB.WATER";
  Korvella_redirectModelicaFormatMessage(host_format_message);
  Korvella_redirectModelicaFormatError(host_format_error);

  printf("%s valid: %d\n", oil, Korvella_Liquid_isValid(oil));
  printf("%s valid: %d\n", coolant, Korvella_Liquid_isValid(coolant));
  printf("KORVELLA.NOSUCHLIQUID valid: %d\n", Korvella_Liquid_isValid_noError("KORVELLA.NOSUCHLIQUID"));

  /* By name: the model is looked up on every call. */
  printf("by name: oil density at 288.15 K: %.6g kg/m3\n",
         Korvella_LiquidFunctions_density_Txi(288.15, NULL, oil, 1));
  printf("by name: coolant cp at 300 K: %.6g J/(kg K)\n",
         Korvella_LiquidFunctions_specificIsobaricHeatCapacity_Txi(300, NULL, coolant, 1));

  /* Objects: transport values on (flag 1). The mixture holds 30 % of the
   * first component by mass. */
  const double xi[1] = {0.3};
  void* object = Korvella_Liquid_createExternalObject(coolant, 1, NULL, 1, "heater");
  void* mix = Korvella_Liquid_createExternalObject_errorInterface(
      mixture, 1, xi, 2, "", host_format_message, host_format_error, NULL, NULL);
  if (!object || !mix) {
    printf("objects could not be created\n");
    Korvella_Liquid_destroyExternalObject(object);
    Korvella_Liquid_destroyExternalObject(mix);
    Korvella_freeAllMemory();
    return 1;
  }
  double d, cp, beta, Pr, lambda, eta, fourth;
  Korvella_Liquid_properties_Txi(300, NULL, object, &d, &cp, &beta);
  printf("coolant at 300 K: d %.6g kg/m3, cp %.6g J/(kg K), beta %.4g 1/K\n", d, cp, beta);
  Korvella_Liquid_transportProperties_Txi(300, NULL, object, &Pr, &lambda, &eta, &fourth);
  printf("coolant at 300 K: Pr %.4g, lambda %.4g W/(m K), eta %.4g Pa s\n", Pr, lambda, eta);
  double h = Korvella_LiquidObjectFunctions_specificEnthalpy_Txi(300, NULL, object);
  printf("coolant: T from h(300 K): %.9g K\n", Korvella_LiquidObjectFunctions_temperature_hxi(h, NULL, object));
  double der_d, der_cp, der_beta;
  Korvella_Liquid_der_properties_Txi(300, 0.5, NULL, object, NULL, &der_d, &der_cp, &der_beta);
  printf("coolant at 300 K heating by 0.5 K/s: dd/dt %.4g, dcp/dt %.4g\n", der_d, der_cp);
  printf("mixture at 320 K: d %.6g kg/m3, s(2 bar) %.6g J/(kg K)\n",
         Korvella_LiquidObjectFunctions_density_Txi(320, xi, mix),
         Korvella_Liquid_specificEntropy_pTxi(2e5, 320, xi, mix));
  printf("mixture range: %g K to %g K\n", Korvella_Liquid_minimalTemperature_xi_(xi, mix),
         Korvella_Liquid_maximalTemperature_xi_(xi, mix));

  KorvellaLiquidInformation info = Korvella_getLiquidInformation_pointer(object);
  printf("information record: %zu bytes; %s (%s), %g K to %g K\n", sizeof info, info.name,
         info.library, info.T_min, info.T_max);

  Korvella_Liquid_destroyExternalObject(object);
  Korvella_Liquid_destroyExternalObject(mix);
  /* A destroyed object is refused with a message. */
  printf("Next, on purpose: a call with the destroyed object. The library refuses it; the error below is expected.\n");
  printf("after destruction: %g\n", Korvella_LiquidObjectFunctions_density_Txi(300, NULL, object));
  Korvella_freeAllMemory();
  return 0;
}
