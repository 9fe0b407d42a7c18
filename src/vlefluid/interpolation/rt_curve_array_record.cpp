// The curve-array refrigerant record: the six fluids by name, creation with
// the memories cleared, and the constants read from the tables.
#include <cctype>
#include <cstdlib>

#include "vlefluid/interpolation/rt_curve_array_core.h"

const RTFluidName RTCurveArrayCoreModel_fluids[RT_FLUID_COUNT] = {
    {"ZARNFLUID_R407C", &RTCurveArrayCoreModel_R407CTables},
    {"ZARNFLUID_CO2", &RTCurveArrayCoreModel_R744Tables},
    {"ZARNFLUID_R134A", &RTCurveArrayCoreModel_R134aTables},
    {"ZARNFLUID_R1234YF", &RTCurveArrayCoreModel_R1234yfTables},
    {"ZARNFLUID_R410A", &RTCurveArrayCoreModel_R410ATables},
    {"ZARNFLUID_WATER", &RTCurveArrayCoreModel_R718Tables},
};

namespace {

// Whole-text comparison with the name upper-cased as it is read, so no copy
// of a host's text of any length is needed.
bool equalsUpperCased(const char* text, const char* upper) {
  for (; *text && *upper; ++text, ++upper)
    if (std::toupper(static_cast<unsigned char>(*text)) != *upper) return false;
  return *text == '\0' && *upper == '\0';
}


}  // namespace

const RTCurveArrayTables* RTCurveArrayCoreModel_tablesOf(const char* name) {
  if (!name) return nullptr;
  for (const RTFluidName& fluid : RTCurveArrayCoreModel_fluids)
    if (equalsUpperCased(name, fluid.name)) return fluid.tables;
  return nullptr;
}

RTRefrigerant* createRTRefrigerant(const char* name, int, CallbackFunctions* context) {
  const RTCurveArrayTables* tables = RTCurveArrayCoreModel_tablesOf(name);
  return tables ? createRTRefrigerantFromTables(tables, context) : nullptr;
}

void destroyRTRefrigerant(RTRefrigerant* record) { std::free(record); }

double RTCurveArrayCoreModel_molarMass(const RTRefrigerant* record) {
  return record->general->molarMass;
}

void RTCurveArrayCoreModel_criticalDataRecord_(double* d_c, double* h_c, double* p_c, double* s_c,
                                               double* T_c, const RTRefrigerant* record) {
  const int ci = record->general->criticalIndex;
  const int n = ci + 1;
  const double* S = record->sat;
  *d_c = 1.0 / S[RT_SAT_V_LIQ * n + ci];
  *h_c = S[RT_SAT_H_BUBBLE * n + ci];
  *p_c = record->pressure[ci];
  *s_c = S[RT_SAT_S_BUBBLE * n + ci];
  *T_c = S[RT_SAT_T_DEW * n + ci];
}

void RTCurveArrayCoreModel_triplePoint_(double* p_t, double* T_t, const RTRefrigerant* record) {
  *p_t = record->pTriple;
  *T_t = record->TTriple;
}

