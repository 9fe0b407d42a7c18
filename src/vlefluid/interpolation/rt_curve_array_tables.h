// Layout of the compiled-in curve tables of the curve-array refrigerants.
// The tables themselves are generated (generated/curve_array_<fluid>.cpp); the
// core reads them only through the per-fluid table set below.
#pragma once

#include <cstdint>

// The constant data of one fluid, field for field as the tables store it.
struct RTGeneralData {
  int32_t criticalIndex;    // column of the critical point; the Sat table has criticalIndex + 1 columns
  int32_t numberOfIsobars;  // length of the pressure table, row length of every fit table
  double molarMass;         // kg/mol
  double supercriticalSlope;  // (J/kg)/Pa of the line dividing the sides above p_c
  double vapourSwitch1;
  int32_t vapourSwitch1Mode;
  double vapourSwitch2;
  int32_t vapourSwitch2Mode;
  double hMax;
  double liquidSwitch1;
  int32_t liquidSwitch1Mode;
  double liquidSwitch2;
  int32_t liquidSwitch2Mode;
  double hMin;
};

// Rows of the saturation table (row r, column i at r * (criticalIndex + 1) + i).
enum RTSaturationRow : int {
  RT_SAT_H_BUBBLE = 0,
  RT_SAT_H_DEW = 1,
  RT_SAT_T_BUBBLE = 2,
  RT_SAT_T_DEW = 3,
  RT_SAT_CPINV_LIQ = 4,
  RT_SAT_CPINV_VAP = 5,
  RT_SAT_V_LIQ = 6,
  RT_SAT_V_VAP = 7,
  RT_SAT_BETAINV_LIQ = 8,
  RT_SAT_BETAINV_VAP = 9,
  RT_SAT_KAPPAINV_LIQ = 10,
  RT_SAT_KAPPAINV_VAP = 11,
  RT_SAT_S_BUBBLE = 12,
  RT_SAT_S_DEW = 13,
  RT_SAT_SIGMA_LIQ = 14,
  RT_SAT_SIGMA_VAP = 15,
  RT_SAT_LAMBDAINV_LIQ = 16,
  RT_SAT_LAMBDAINV_VAP = 17,
  RT_SAT_NUINV_LIQ = 18,
  RT_SAT_NUINV_VAP = 19,
  RT_SAT_ROWS = 20,
};

// Zones of one side of the two-phase region: R vapour side, L liquid side;
// 1 next to the saturation (or dividing) line, 2 beyond the first switch.
enum RTZone : int { RT_ZONE_R1 = 0, RT_ZONE_R2 = 1, RT_ZONE_L1 = 2, RT_ZONE_L2 = 3 };
inline constexpr int RT_ZONES = 4;

// Quantities with fit tables, in the record's slot order.
enum RTQuantity : int {
  RT_Q_T = 0,
  RT_Q_V = 1,
  RT_Q_S = 2,
  RT_Q_NU = 3,
  RT_Q_KAPPA = 4,
  RT_Q_LAMBDA = 5,
};
inline constexpr int RT_QUANTITIES = 6;

// Rows of the fit tables: h0 then c0..c5 for the arctangent-cubic curves;
// polynomial coefficients for the transport tables.
inline constexpr int RT_CURVE_ROWS = 7;
inline constexpr int RT_NU_DEGREE = 5;
inline constexpr int RT_LAMBDA_DEGREE = 9;

// Everything one fluid's generated source provides. fit[q * 4 + zone]; the
// L2 entries are null for a fluid without L2 tables.
struct RTCurveArrayTables {
  const char* fluid;    // table-set name (R744, R134a, ...)
  const char* sources;  // the models the tables were fitted to
  const RTGeneralData* general;
  const double* pressure;
  const double* sat;
  const double* fit[RT_QUANTITIES * RT_ZONES];
  int nuRows;  // rows of the Nu tables (6, or 10 with four unread zero rows)
};

extern const RTCurveArrayTables RTCurveArrayCoreModel_R744Tables;
extern const RTCurveArrayTables RTCurveArrayCoreModel_R134aTables;
extern const RTCurveArrayTables RTCurveArrayCoreModel_R1234yfTables;
extern const RTCurveArrayTables RTCurveArrayCoreModel_R410ATables;
extern const RTCurveArrayTables RTCurveArrayCoreModel_R407CTables;
extern const RTCurveArrayTables RTCurveArrayCoreModel_R718Tables;
