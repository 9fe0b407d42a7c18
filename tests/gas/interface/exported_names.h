// The exported gas functions outside the property tables; the tables'
// functions are added from the tables themselves.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "gas/interface/gas_function_table.h"

namespace korvella::test {

// Collects the names of the gas and moist-air functions that the symbol tests expect to be
// exported. One function returns the hand-kept names, and the other puts them into a set and then
// expands the property tables, turning the word and inputs of each row into a full name. The names
// from the tables therefore follow the tables by themselves, while a function outside them has to
// be added by hand.
inline std::vector<std::string> gasEntryNames() {
  // Each entry must match the exported spelling exactly, including the trailing underscore that
  // sets Korvella_Gas_humRatioxidg_xi_ apart from Korvella_Gas_humRatioxidg_xi. The order and
  // grouping are only for the reader, since the names end up in a sorted set.
  return {
      // Object life cycle.
      "Korvella_Gas_createExternalObject",
      "Korvella_Gas_createExternalObject_errorInterface",
      "Korvella_Gas_destroyExternalObject",
      // Validity tests and information.
      "Korvella_Gas_isValid",
      "Korvella_Gas_isValid_noError",
      "Korvella_Gas_isValid_getInfo",
      "Korvella_Gas_isValid_getInfo_errorInterface",
      "Korvella_getGasInformation_pointer",
      "Korvella_getGasInformation_name",
      // Block calls.
      "Korvella_Gas_minimalTemperature",
      "Korvella_Gas_maximalTemperature",
      "Korvella_Gas_molarMass",
      "Korvella_Gas_pureComponentProperties_T",
      "Korvella_Gas_liquidDensity_T",
      "Korvella_Gas_simpleCondensingProperties_phxi",
      "Korvella_Gas_simpleCondensingProperties_pTxi",
      "Korvella_Gas_der_simpleCondensingProperties_phxi",
      "Korvella_Gas_der_simpleCondensingProperties_pTxi",
      "Korvella_Gas_additionalProperties_pTxi",
      "Korvella_Gas_transportProperties_pTxi",
      "Korvella_Gas_der_transportProperties_pTxi",
      "Korvella_Gas_saturationMassFraction_pTxidg",
      "Korvella_Gas_der_saturationMassFraction_pTxidg",
      "Korvella_Gas_saturationHumidityRatio_pTxidg",
      "Korvella_Gas_der_saturationHumidityRatio_pTxidg",
      "Korvella_Gas_humRatioxidg_xi",
      "Korvella_Gas_humRatioxidg_xi_",
      "Korvella_Gas_xi_humRatioxidg",
      "Korvella_Gas_xi_humRatioxidg_",
      "Korvella_Gas_dhdT_pxi_pTxi",
      "Korvella_Gas_dhdp_Txi_pTxi",
      "Korvella_Gas_dhdxi_pT_pTxi",
      "Korvella_Gas_dd_dT_pxi_pTxi",
      "Korvella_Gas_dd_dp_Txi_pTxi",
      "Korvella_Gas_dd_dxi_pT_pTxi",
      // Characteristic temperatures of humid states.
      "Korvella_GasObjectFunctions_dewTemperature_pTphixidg",
      "Korvella_GasFunctions_wetBulbTemperatureLiquid_pTphixidg",
      "Korvella_GasFunctions_wetBulbTemperatureSolid_pTphixidg",
      "Korvella_GasFunctions_wetBulbTemperature_pTphixidg",
      "Korvella_GasFunctions_iceBulbTemperature_pTphixidg",
      "Korvella_GasFunctions_dewTemperature_pTphixidg",
      "Korvella_MoistAirFunctions_wetBulbTemperature_pTphi",
      "Korvella_MoistAirFunctions_iceBulbTemperature_pTphi",
      "Korvella_MoistAirFunctions_dewTemperature_pTphi",
      // Temperatures on (p, d).
      "Korvella_GasMixture_temperature_pdxi",
      "Korvella_GasMixture_temperature_pdhumRatioxidg",
      "Korvella_GasMixture_temperature_pdphixidg",
      // Mollier chart.
      "Korvella_MoistAir_properties_pYhumRatioxidg",
      "Korvella_MoistAir_properties_phumRatiophixidg",
      "Korvella_MoistAir_properties_pYphixidg",
      "Korvella_MoistAir_Y_phxi",
      "Korvella_MoistAir_Y_pTxi",
      "Korvella_MoistAir_Y_pTphixidg",
      "Korvella_MoistAir_Y_pTwetBulbhumRatioxidg",
      "Korvella_MoistAir_humRatio_pTphixidg",
      "Korvella_MoistAir_der_humRatio_pTphixidg",
      "Korvella_MoistAir_phi_pYhumRatioxidg",
      "Korvella_MoistAir_phi_pThumRatioxidg",
      "Korvella_MoistAir_der_phi_pThumRatioxidg",
      "Korvella_MoistAir_massFractionVector_pThumRatioxidg",
      "Korvella_MoistAir_massFractionVector_pTxiVaporxidg",
      "Korvella_MoistAir_massFractionVector_phxiVaporxidg",
      "Korvella_MoistAir_massFractionVector_pdhumRatioxidg",
      "Korvella_MoistAir_getMassFractionVector",
      "Korvella_MoistAir_setYReference_T",
      "Korvella_MoistAir_numberOfComponents",
      "Korvella_MoistAir_TFreeze_CondensingComponent",
      "Korvella_MoistAir_hFreeze_CondensingComponent",
  };
}

// Every exported gas and moist-air name.
inline std::set<std::string> gasExportedNames() {
  // A set makes the later comparisons independent of order, and a name that came from both the
  // list and a table would count once in its size.
  std::set<std::string> names;
  for (const std::string& name : gasEntryNames()) names.insert(name);
  // Rows without arguments carry the word none in the inputs column and get no suffix, so the
  // function name ends with the word itself. With inputs pTxi the word density becomes
  // Korvella_GasObjectFunctions_density_pTxi. The moist-air, bulb and formation macros below join
  // with a plain underscore instead, so a none there would appear in the name.
  auto suffix = [](const std::string& inputs) { return inputs == "none" ? std::string() : "_" + inputs; };
// The table calls this macro once per row, so its parameters must match the table's columns in
// number and order, even though only word and inputs are used. The # operator turns these tokens
// into text without evaluating them.
#define KORVELLA_TEST_OBJECT_NAME(word, inputs, operation, value, index, transport, family, quantity) \
  names.insert("Korvella_GasObjectFunctions_" #word + suffix(#inputs));
  // Expands to one insert statement per row. The same table is expanded again further down, where
  // only rows whose family is BOTH add a second name, that of the function which takes the
  // medium's name instead of an object.
  KORVELLA_GAS_PROPERTIES(KORVELLA_TEST_OBJECT_NAME)
#undef KORVELLA_TEST_OBJECT_NAME
#define KORVELLA_TEST_DER_NAME(word, inputs, operation, rate, needs, quantity) \
  names.insert("Korvella_GasObjectFunctions_der_" #word + suffix(#inputs));
  KORVELLA_GAS_DERIVATIVES(KORVELLA_TEST_DER_NAME)
#undef KORVELLA_TEST_DER_NAME
#define KORVELLA_TEST_BY_NAME(word, inputs, operation, value, index, transport, family, quantity) \
  if (std::string(#family) == "BOTH") names.insert("Korvella_GasFunctions_" #word + suffix(#inputs));
  KORVELLA_GAS_PROPERTIES(KORVELLA_TEST_BY_NAME)
#undef KORVELLA_TEST_BY_NAME
#define KORVELLA_TEST_MOIST_AIR(word, inputs, operation, value, index, transport, quantity) \
  names.insert("Korvella_MoistAirFunctions_" #word "_" #inputs);                          \
  names.insert("Korvella_MoistAirObjectFunctions_" #word "_" #inputs);
  KORVELLA_MOIST_AIR_PROPERTIES(KORVELLA_TEST_MOIST_AIR)
#undef KORVELLA_TEST_MOIST_AIR
#define KORVELLA_TEST_BULB(word, inputs, operation, moistAir)         \
  names.insert("Korvella_GasObjectFunctions_" #word "_" #inputs);    \
  names.insert("Korvella_GasFunctions_" #word "_" #inputs);          \
  if (moistAir) names.insert("Korvella_MoistAirFunctions_" #word "_" #inputs);
  KORVELLA_GAS_BULB_TEMPERATURES(KORVELLA_TEST_BULB)
#undef KORVELLA_TEST_BULB
#define KORVELLA_TEST_FORMATION(word, inputs, rates, quantity) \
  names.insert("Korvella_GasObjectFunctions_" #word "_" #inputs);
  KORVELLA_GAS_FORMATION_FUNCTIONS(KORVELLA_TEST_FORMATION)
#undef KORVELLA_TEST_FORMATION
  return names;
}

}  // namespace korvella::test
