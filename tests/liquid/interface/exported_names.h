// The exported liquid functions outside the property table, by group; the
// table's functions are added from the table itself.
#pragma once

#include <string>
#include <vector>

namespace korvella::test {

inline std::vector<std::string> liquidEntryNames() {
  return {
      // Object life cycle.
      "Korvella_Liquid_createExternalObject",
      "Korvella_Liquid_createExternalObject_errorInterface",
      "Korvella_Liquid_createExternalObject_callbackFunctions",
      "Korvella_Liquid_destroyExternalObject",
      // Validity tests and information.
      "Korvella_Liquid_isValid",
      "Korvella_Liquid_isValid_noError",
      "Korvella_Liquid_isValid_getInfo",
      "Korvella_Liquid_isValid_getInfo_errorInterface",
      "Korvella_getLiquidInformation_pointer",
      "Korvella_getLiquidInformation_name",
      // Blocks, limits and molar mass.
      "Korvella_Liquid_properties_Txi",
      "Korvella_Liquid_properties_hxi",
      "Korvella_Liquid_specificEntropy_pTxi",
      "Korvella_Liquid_transportProperties_Txi",
      "Korvella_Liquid_der_properties_Txi",
      "Korvella_Liquid_der_properties_hxi",
      "Korvella_Liquid_der_transportProperties_Txi",
      "Korvella_Liquid_minimalTemperature_xi",
      "Korvella_Liquid_maximalTemperature_xi",
      "Korvella_Liquid_minimalTemperature_xi_",
      "Korvella_Liquid_maximalTemperature_xi_",
      "Korvella_Liquid_molarMass_xi",
  };
}

}  // namespace korvella::test
