// One sub-exchanger of the chain the main computation builds: both streams
// enter at their inlets and exchange heat up to a target, a phase change on
// either side or the other stream's inlet temperature.
#pragma once

#include "ntu/ntu_cache.h"

// Sub-exchanger kinds of a record.
enum NTU_hxCalcType : int {
  NTU_hxCalcType_Unset = -1,
  NTU_hxCalcType_LocalLimit = 0,
  NTU_hxCalcType_GlobalLimit = 1,
  NTU_hxCalcType_PinchViolated = 2,
  NTU_hxCalcType_FindUA = 10,
  NTU_hxCalcType_FindPinchPoint = 20,
  NTU_hxCalcType_GivenQDot = 30,
};

// State codes of a port.
enum NTU_PortType : int {
  NTU_STATE_UNKNOWN = -1,
  NTU_STATE_SUPERCRITICAL_GAS = 9,
  NTU_STATE_SUPERCRITICAL_LIQUID = 10,
  NTU_STATE_CRITICAL = 11,
  NTU_STATE_SUPERHEATED = 33,
  NTU_STATE_SUBCOOLED = 34,
  NTU_STATE_TWO_PHASE = 35,
  NTU_STATE_SATURATED_VAPOUR = 37,
  NTU_STATE_SATURATED_LIQUID = 38,
};

// What a port stands for.
enum NTU_PointKind : int {
  NTU_POINT_CRITICAL = 6,
  NTU_POINT_DEW = 7,
  NTU_POINT_BUBBLE = 8,
  NTU_POINT_INLET = 100,
  NTU_POINT_ZONE_LIMIT = 200,
  NTU_POINT_LOCAL_LIMIT = 300,
  NTU_POINT_GLOBAL_LIMIT = 400,
  NTU_POINT_TARGET = 500,
};

inline constexpr double NTU_REQUIRED_PINCH = 0.001;

// State code of a side at (p, h) from the side's critical and saturation
// values in the cache.
int getThermodynamicState(NTU_Cache* cache, int side, double p, double h);

// Computes record iHX for a heat-flow target (-1: as far as possible, 0:
// none). Returns the residual the record's kind asks for: pinch minus the
// required pinch (pinch search), UA minus the given UA (UA search), else -1
// or -1e30.
double calculateTargetHeatExchanger(double QDotTarget, int iHX, NTU_Cache* cache);

// Brent's method over the heat flow of record iHX between two known points,
// until the residual is within fTolerance or the heat flow is narrowed to the
// resolution of the inlet enthalpy flows: 0 converged, 1 root not bracketed,
// 2 evaluation limit reached.
int calculateTargetHeatExchanger_Brent(double QDotA, double QDotB, double fA, double fB, double fTolerance, int iHX,
                                       NTU_Cache* cache);

// Profiles along the solved exchanger from the cold-inlet end, positions as
// fractions of its UA: hot and cold p, h, T, their difference, the heat flow
// and its fraction. Needs at least two points per zone.
void NTU_calcProfileArrays(int n, NTU_Cache* cache, double* pHot, double* hHot, double* THot, double* pCold,
                           double* hCold, double* TCold, double* dT, double* QDot, double* QDotFraction, double* x);
