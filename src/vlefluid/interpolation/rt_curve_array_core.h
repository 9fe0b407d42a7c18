// The curve-array refrigerant core: properties of six built-in refrigerants
// from compiled-in curve tables. A fixed list of isobars carries fitted curves
// of every property over specific enthalpy; between isobars the curves are
// combined linearly in pressure, and saturation data come from four-point
// interpolation in pressure or temperature. The (p, h) functions never
// iterate; the inverse functions search with the (p, h) ones.
//
// Every function works on one RTRefrigerant, whose memories remember the last
// evaluation of each property group; a record serves one thread at a time.
// Nothing reports and nothing allocates after the record is created; inputs
// are not range-checked (outside the tables the formulas extrapolate).
#pragma once

#include <cstdint>

#include "foundation/callback_functions.h"
#include "vlefluid/interpolation/rt_curve_array_tables.h"

// Inputs (p, h) of a group's last evaluation, its outputs and its isobar hint.
struct RTTemperatureMemory {
  double p, h;
  double T, cp;
  int32_t hint;
};
struct RTVolumeMemory {
  double p, h;
  double v, dvdh, dvdp;
  int32_t hint;
};
struct RTValueMemory {
  double p, h;
  double value;
  int32_t hint;
};

struct RTRefrigerant {
  // bubble and dew enthalpy and the pressure they belong to
  double hBubble, hDew, pSaturationEnthalpies;
  int32_t inverseHint;
  const RTGeneralData* general;
  const double* pressure;
  const double* sat;
  // T, v, s, Nu, kappa, Lambda; each R1, R2, L1, L2
  const double* fit[RT_QUANTITIES * RT_ZONES];
  double Tc, pc, dc, sc, hc, pTriple, TTriple;
  // saturation memory, filled at a pressure or at a temperature
  double satP, satT;
  double sBubble, sDew, pBubble, pDew, TBubble, TDew, dBubble, dDew;
  // additional saturation memory
  double addP, addT;
  double cp_l, cp_v, cv_l, cv_v, beta_l, beta_v, kappa_l, kappa_v, lambda_l, lambda_v, nu_l, nu_v;
  RTTemperatureMemory temperature;
  RTVolumeMemory volume;
  RTValueMemory entropy;
  RTValueMemory compressibility;
  RTValueMemory conductivity;
  RTValueMemory viscosity;
  CallbackFunctions* context;
  // Columns the dew-temperature search may use: a blend whose dew
  // temperatures fall again towards the critical column is searched only up
  // to their maximum, so a temperature is placed before the fall.
  int32_t dewSearchCount;
  const RTCurveArrayTables* tables;
  int32_t saturationHint;  // of the saturation stencil of p
};

// The six fluids by table set, in the order the names are compared.
struct RTFluidName {
  const char* name;  // accepted medium name, upper case
  const RTCurveArrayTables* tables;
};
inline constexpr int RT_FLUID_COUNT = 6;
extern const RTFluidName RTCurveArrayCoreModel_fluids[RT_FLUID_COUNT];

// ---- record, constants, interpolation primitives --------------------------------

// A new record for "ZARNFLUID_<medium>" (compared upper-cased), or null for any
// other name. flags are not read; context is kept for the core's messages.
RTRefrigerant* createRTRefrigerant(const char* name, int flags, CallbackFunctions* context);
void destroyRTRefrigerant(RTRefrigerant* record);
// A record over any table set of the layout (the generator checks its tables
// before they are compiled in).
RTRefrigerant* createRTRefrigerantFromTables(const RTCurveArrayTables* tables,
                                             CallbackFunctions* context);
// The table set a name selects, or null.
const RTCurveArrayTables* RTCurveArrayCoreModel_tablesOf(const char* name);

double RTCurveArrayCoreModel_molarMass(const RTRefrigerant* record);
void RTCurveArrayCoreModel_criticalDataRecord_(double* d_c, double* h_c, double* p_c, double* s_c,
                                               double* T_c, const RTRefrigerant* record);
void RTCurveArrayCoreModel_triplePoint_(double* p_t, double* T_t, const RTRefrigerant* record);

double Neville3(const double* x, const double* y, double x0);
int SearchIndex(const double* values, int count, double x);
int SearchIndex_withCache(const double* values, int count, int criticalIndex, int32_t* hint,
                          double x);

// Curve evaluators: P and table are offset by the stencil start i, so the
// linear pair is P[1], P[2]; stride is the row length of the table.
void arctanPoly3LinearPressureInterpolation(double* y, double* dydh, const double* P,
                                            const double* table, int stride, double p, double h);
void arctanPoly3LinearPressureInterpolation_v(double* y, const double* P, const double* table,
                                              int stride, double p, double h);
void arctanPoly3InverseLinearPressureInterpolation(double* y, double* dydh, const double* P,
                                                   const double* table, int stride, double p,
                                                   double h);
void arctanPoly3InverseLinearPressureDensityInterpolation(double* y, double* dydh, double* dydp,
                                                          const double* P, const double* table,
                                                          int stride, double p, double h);
// Coefficients interpolated in p over the four isobars of the stencil.
void arctanPoly3(double* y, double* dydh, const double* P, const double* table, int stride,
                 double p, double h);
void arctanPoly3_v(double* y, const double* P, const double* table, int stride, double p,
                   double h);
void arctanPoly3_d(double* dydh, const double* P, const double* table, int stride, double p,
                   double h);
struct RTCurveCoefficients {
  double p;       // pressure the values belong to (written by the caller)
  int validity;   // positive when the values are current (the caller's)
  double h0, c[6];
};
void arctanPoly3_coeff(const double* P, const double* table, int stride,
                       RTCurveCoefficients* coefficients, double p);
void arctanPoly3_calc(double* y, double* dydh, const RTCurveCoefficients* coefficients, double h);
void arctanPoly3_calc_der(double* dydh, const RTCurveCoefficients* coefficients, double h);

// Transport polynomials in the enthalpy difference x, linear in p.
void polyNu(double* y, const double* P, const double* table, int stride, double p, double x);
void valuederivative_polyNu(double* y, double* dydx, const double* P, const double* table,
                            int stride, double p, double x);
void polyLambda(double* y, const double* P, const double* table, int stride, double p, double x);
void valuederivative_polyLambda(double* y, double* dydx, const double* P, const double* table,
                                int stride, double p, double x);

// One curve y = c0 + c1 x + c2 x^2 + c3 x^3 + c4 atan(c5 x), x = h - h0, of
// column k of a fit table; the generator checks its fits with it.
void RTCurveArrayCoreModel_curve(const double* table, int stride, int k, double h, double* y,
                                 double* dydh);
// Switch enthalpy of a switch value s with mode m, reference and limit.
double RTCurveArrayCoreModel_switchEnthalpy(double s, int32_t mode, double reference, double limit);

// ---- saturation and properties -------------------------------------------------

void computeSat_p(RTRefrigerant* record, double p);
void computeSat_T(RTRefrigerant* record, double T);
void computeSatAdditional_p(RTRefrigerant* record, double p);
void computeSatAdditional_T(RTRefrigerant* record, double T);
void computeDerivativeSat_p(double* dhldp, double* dhvdp, double* dvldp, double* dvvdp,
                            RTRefrigerant* record, double p);
void RTCurveArrayCoreModel_saturationProperties_p(double* p_bubble, double* p_dew,
                                                  double* T_bubble, double* T_dew,
                                                  double* d_bubble, double* d_dew, double p,
                                                  double* h_bubble, double* h_dew,
                                                  double* s_bubble, double* s_dew,
                                                  RTRefrigerant* record);
void RTCurveArrayCoreModel_saturationProperties_T(double* p_bubble, double* p_dew,
                                                  double* T_bubble, double* T_dew,
                                                  double* d_bubble, double* d_dew, double T,
                                                  double* h_bubble, double* h_dew,
                                                  double* s_bubble, double* s_dew,
                                                  RTRefrigerant* record);
void RTCurveArrayCoreModel_additionalSaturationProperties_p(
    double* cp_l, double* cp_v, double* cv_l, double* cv_v, double* beta_l, double* beta_v,
    double p, double* kappa_l, double* kappa_v, double* lambda_l, double* lambda_v, double* nu_l,
    double* nu_v, RTRefrigerant* record);
void RTCurveArrayCoreModel_additionalSaturationProperties_T(
    double* cp_l, double* cp_v, double* cv_l, double* cv_v, double* beta_l, double* beta_v,
    double T, double* kappa_l, double* kappa_v, double* lambda_l, double* lambda_v, double* nu_l,
    double* nu_v, RTRefrigerant* record);
// Bubble and dew enthalpies at p through the saturation-enthalpy memory.
void RTCurveArrayCoreModel_saturationEnthalpies(RTRefrigerant* record, double p,
                                                double* h_bubble, double* h_dew);
void RTCurveArrayCoreModel_steamMassFraction(double* q, RTRefrigerant* record, double p,
                                             double h);
void RTCurveArrayCoreModel_Temperature_specificHeatCapacity(double* T, double* cp,
                                                            RTRefrigerant* record, double p,
                                                            double h);
double RTCurveArrayCoreModel_Temperature(RTRefrigerant* record, double p, double h);
void RTCurveArrayCoreModel_specificVolume_dvdh_dvdp(double* v, double* dvdh, double* dvdp,
                                                    RTRefrigerant* record, double p, double h);
void RTCurveArrayCoreModel_specificVolume_dvdh(double* v, double* dvdh, RTRefrigerant* record,
                                               double p, double h);
void RTCurveArrayCoreModel_specificEntropy(double* s, RTRefrigerant* record, double p, double h);
void RTCurveArrayCoreModel_compressibility(double* kappa, RTRefrigerant* record, double p,
                                           double h);
void RTCurveArrayCoreModel_thermalConductivity(double* lambda, RTRefrigerant* record, double p,
                                               double h);
void RTCurveArrayCoreModel_kinematicViscosity(double* nu, RTRefrigerant* record, double p,
                                              double h);
void RTCurveArrayCoreModel_beta_interpolation(double* beta, RTRefrigerant* record, double p,
                                              double h);
void RTCurveArrayCoreModel_drhodp_twophase(double* drhodp, RTRefrigerant* record, double p,
                                           double h);
void RTCurveArrayCoreModel_speedOfSound(double* w, RTRefrigerant* record, double p, double h);
void RTCurveArrayCoreModel_specificVolume_beta_Temperature_specificHeatCapacity(
    double* v, double* beta, double* T, double* cp, RTRefrigerant* record, double p, double h);
void RTCurveArrayCoreModel_specificVolume_beta_Temperature_specificHeatCapacity_drhodp_kappa(
    double* v, double* beta, double* T, double* cp, double* drhodp, double* kappa, double p,
    double h, RTRefrigerant* record);

// ---- inverse functions ------------------------------------------------------------

struct InternalSolver;
// Whether (p, h) lies on the isobars' range and h in the enthalpies the
// (p, T) and (p, s) searches may answer, hMin - (hMax - hMin) / 10 to
// hMax + (hMax - hMin) / 10; beyond them the curves only extrapolate.
bool RTCurveArrayCoreModel_withinTables(const RTRefrigerant* record, double p, double h);
// The enthalpies of that range.
void RTCurveArrayCoreModel_enthalpyRange(const RTRefrigerant* record, double* low, double* high);
void RTCurveArrayCoreModel_specificEnthalpy_pT(double* h, RTRefrigerant* record, double p,
                                               double T);
void RTCurveArrayCoreModel_specificEnthalpy_ps(double* h, RTRefrigerant* record, double p,
                                               double s);
double RTCurveArrayCoreModel_specificEnthalpy_residual_T(InternalSolver* solver, double h);
double RTCurveArrayCoreModel_specificEnthalpy_residual_T_der(InternalSolver* solver, double h);
double RTCurveArrayCoreModel_specificEnthalpy_residual_s(InternalSolver* solver, double h);
double RTCurveArrayCoreModel_specificEnthalpy_residual_s_der(InternalSolver* solver, double h);
// On entry *p and *h hold the start guess. Returns the number of outer steps
// taken; 5000 means the search ran out of steps (reported "maxIterations").
int RTCurveArrayCoreModel_pressure_specificEnthalpy_vT(double* h, double* p,
                                                       RTRefrigerant* record, double v, double T);
// The same search at most maxSteps outer steps long and silent: returns the
// steps taken, maxSteps when it ran out of them.
int RTCurveArrayCoreModel_pressure_specificEnthalpy_vT_steps(double* h, double* p,
                                                             RTRefrigerant* record, double v,
                                                             double T, int maxSteps);
// (p, h) of (v, T) by a bracketed search in p along the isotherm over the
// whole pressure grid, h at each p from T to rounding; the isobars around
// pNear are tried first. False when the isotherm's volumes at the grid's
// ends do not enclose v; else the point with the least miss in v (still to
// be checked: a pure fluid's dome leaves no one-phase state at its
// saturated volumes).
bool RTCurveArrayCoreModel_pressure_specificEnthalpy_vT_isotherm(double* h, double* p,
                                                                 RTRefrigerant* record, double v,
                                                                 double T, double pNear);
// A blend's saturated states at T lie at two pressures; its two-phase states
// of T are those of (p, h) at the pressures between, each the saturated
// states at p mixed in the quality that gives T. The quantity an input fixes
// along that stretch of the isotherm:
enum class RTGlideQuantity { volume, enthalpy, entropy, quality };
// A point of the stretch: its p, h and the quantity's value there.
struct RTGlideEnd {
  double p, h, y;
};
// The stretch's ends, where T is the dew and the bubble temperature of the
// lines at p (found next to pDew and pBubble, the lines' pressures at T).
bool RTCurveArrayCoreModel_glideEnds(RTGlideEnd* dew, RTGlideEnd* bubble, RTRefrigerant* record,
                                     RTGlideQuantity which, double T, double pDew,
                                     double pBubble);
// (p, h) of the two-phase state of T whose quantity is target; false when no
// point between the ends has it.
bool RTCurveArrayCoreModel_glideState(double* p, double* h, RTRefrigerant* record,
                                      RTGlideQuantity which, double target, double T,
                                      const RTGlideEnd& dew, const RTGlideEnd& bubble);
// The lines at p and the one-phase curves next to them, interpolated each on
// its own, disagree by a little beside a glide's end: the one-phase states of
// T on the dew (vapour) or bubble (liquid) side begin at the pressure where
// the one-phase curve at the line has T, short of the end or behind it. The
// state there, nearest the line.
bool RTCurveArrayCoreModel_onePhaseEnd(RTGlideEnd* end, RTRefrigerant* record,
                                       RTGlideQuantity which, double T, bool dewSide,
                                       const RTGlideEnd& glideEnd);
// (p, h) of the one-phase state of T on that side whose quantity is target,
// sought from that nearest state away from the line; false when none is.
bool RTCurveArrayCoreModel_onePhaseBeside(double* p, double* h, RTRefrigerant* record,
                                          RTGlideQuantity which, double target, double T,
                                          bool dewSide, const RTGlideEnd& onePhaseEnd);
double RTCurveArrayCoreModel_Enthalpy(RTRefrigerant* record, double p, double T);
void RTCurveArrayCoreModel_pressure_rhoh(double* p, RTRefrigerant* record, double d, double h);
