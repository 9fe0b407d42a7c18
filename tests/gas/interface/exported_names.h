// The exported gas functions outside the property tables; the tables'
// functions are added from the tables themselves.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "gas/interface/gas_function_table.h"

namespace korvella::test {

inline std::vector<std::string> gasEntryNames() {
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
  };
}

// Every exported gas and moist-air name.
inline std::set<std::string> gasExportedNames() {
  std::set<std::string> names;
  for (const std::string& name : gasEntryNames()) names.insert(name);
  auto suffix = [](const std::string& inputs) { return inputs == "none" ? std::string() : "_" + inputs; };
#define KORVELLA_TEST_OBJECT_NAME(word, inputs, operation, value, index, transport, family, quantity) \
  names.insert("Korvella_GasObjectFunctions_" #word + suffix(#inputs));
  KORVELLA_GAS_PROPERTIES(KORVELLA_TEST_OBJECT_NAME)
#undef KORVELLA_TEST_OBJECT_NAME
#define KORVELLA_TEST_DER_NAME(word, inputs, operation, rate, needs, quantity) \
  names.insert("Korvella_GasObjectFunctions_der_" #word + suffix(#inputs));
  KORVELLA_GAS_DERIVATIVES(KORVELLA_TEST_DER_NAME)
#undef KORVELLA_TEST_DER_NAME
  return names;
}

}  // namespace korvella::test
