/* Two-stream heat exchanger: an NTU object joins two media (each a VLE fluid,
 * a liquid or a gas, computed through their own objects) and computes the
 * steady exchanger between their inlet states for a given heat flow, pinch-
 * point temperature difference or overall conductance UA. Plain C.
 *
 * Units: pressure Pa, specific enthalpy J/kg, mass flow kg/s, temperature K,
 * heat flow W, UA W/K. Failures are reported through the object's message
 * functions. */
#ifndef KORVELLA_NTU_H
#define KORVELLA_NTU_H

#include "korvella/common.h"

KORVELLA_EXTERN_C_BEGIN

/* Calculation input types: the one target a compute call gives. The two
 * targets a type does not use are passed as KORVELLA_NTU_UNUSED. */
#define KORVELLA_NTU_GIVEN_QDOT 1                 /* heat flow, W */
#define KORVELLA_NTU_GIVEN_PINCH_POINT_DELTA_T 2  /* pinch-point temperature difference, K */
#define KORVELLA_NTU_GIVEN_UA 3                   /* overall conductance, W/K */
#define KORVELLA_NTU_GIVEN_GEOMETRY_AND_ALPHA 4   /* not active yet */
#define KORVELLA_NTU_UNUSED (-1e10)

/* Creates an NTU object. Per side: fluidType exactly "VLEFluid", "Liquid" or
 * "Gas"; the medium name, flags, default composition xi (nc-1 fractions) and
 * number of components nc (1 to 6) as the medium's own object creation takes
 * them; condensingIndex counts from 1 (0 or less: none); gasFlags bit 0 lets
 * a gas side's condensing component condense (moist air). NULL with a message
 * when the type or a medium is refused. Destroy with
 * Korvella_NTU_destroyExternalObject. */
KORVELLA_API void* Korvella_NTU_createExternalObject(
    const char* fluidType0, const char* mediumName0, int flags0, const double* xi0, int nc0, int condensingIndex0,
    int gasFlags0, const char* fluidType1, const char* mediumName1, int flags1, const double* xi1, int nc1,
    int condensingIndex1, int gasFlags1, int calculationInputType, const char* instanceName);
/* The same with the host's own message functions for this object. */
KORVELLA_API void* Korvella_NTU_createExternalObject_errorInterface(
    const char* fluidType0, const char* mediumName0, int flags0, const double* xi0, int nc0, int condensingIndex0,
    int gasFlags0, const char* fluidType1, const char* mediumName1, int flags1, const double* xi1, int nc1,
    int condensingIndex1, int gasFlags1, int calculationInputType, const char* instanceName,
    TPrintFormatMessageFunction formatMessageFunction, TPrintFormatMessageFunction formatErrorFunction,
    TCustomErrorMessageFunction customMessageFunction, void* messageUserData);
/* NULL is ignored; a destroyed object is reported. */
KORVELLA_API void Korvella_NTU_destroyExternalObject(void* object);

/* 1 when an object can be made with these arguments, else 0; silent. */
KORVELLA_API int Korvella_NTU_isValid(const char* fluidType0, const char* mediumName0, int flags0, const double* xi0,
                                      int nc0, int condensingIndex0, int gasFlags0, const char* fluidType1,
                                      const char* mediumName1, int flags1, const double* xi1, int nc1,
                                      int condensingIndex1, int gasFlags1, int calculationInputType);

/* Geometry: type 1 takes four parameters (all >= 0); the area is p1 * p2.
 * Returns how often the geometry has been set, 0 when a type or parameter is
 * refused, -1 for a wrong parameter count or an invalid object. */
KORVELLA_API int Korvella_NTU_initializeGeometry(int geometryType, int numberOfParameters, const double* parameters,
                                                 void* object);
/* Heat-transfer correlations of both sides: type 1 takes four parameters
 * (all >= 0). Returns how often both sides have been set, -1 when a side is
 * refused or the object is invalid. */
KORVELLA_API int Korvella_NTU_initializeAlphaCorrelations(int type0, int numberOfParameters0,
                                                          const double* parameters0, int type1,
                                                          int numberOfParameters1, const double* parameters1,
                                                          void* object);
/* Pressure-drop correlations of both sides: type 1 takes nine parameters (all
 * >= 0; a non-zero first one needs one of the 3rd, 5th, 7th or 9th non-zero).
 * Returns how often both sides have been set, -1 when a side is refused or
 * the object is invalid. */
KORVELLA_API int Korvella_NTU_initializePressureDropCorrelations(int type0, int numberOfParameters0,
                                                                 const double* parameters0, int type1,
                                                                 int numberOfParameters1,
                                                                 const double* parameters1, void* object);

/* Computes the exchanger between the inlet states (side 0, then side 1: p Pa,
 * h J/kg, mass flow kg/s; opposite signs of the mass flows mean counter flow)
 * for the object's target (QDot W, dT_pp K or UA W/K; the two others are
 * KORVELLA_NTU_UNUSED). xi0, xi1 hold nc-1 mass fractions per side. Outputs
 * per side: outlet p, h, mass fractions (nc-1), T, condensate separated at a
 * hot gas inlet (kg/s, given twice), inlet T, pressure drop, h change and T
 * change; then heat flow W, pinch K, UA W/K, for nZoneArray 5 each zone's
 * heat flow and UA, the number of zones, each side's path count and the
 * number of computations so far. A call with unchanged inputs computes
 * nothing. Every output is -1 (zone entries -1e10) when there is no result. */
KORVELLA_API void Korvella_NTU_computeMainOutputs(
    const double* xi0, const double* xi1, void* object, double pIn0, double hIn0, double mDot0, double pIn1,
    double hIn1, double mDot1, double QDot, double dT_pp, double UA, double* pOut0, double* hOut0, double* xiOut0,
    double* TOut0, double* mDotCondensate0, double* TIn0, double* mDotCondensateInlet0, double* dp0, double* dh0,
    double* dT0, double* pOut1, double* hOut1, double* xiOut1, double* TOut1, double* mDotCondensate1, double* TIn1,
    double* mDotCondensateInlet1, double* dp1, double* dh1, double* dT1, double* QDot_out, double* dT_pp_out,
    double* UA_out, int nZoneArray, double* QDotZone, double* UAZone, double* nZones_out,
    double* localPathCount0_out, double* localPathCount1_out, double* callCount_out);
/* Profiles of n points (20 to 200) along the exchanger from the cold-inlet
 * end: x the fraction of UA, heat flow W and its fraction, each side's T K,
 * h J/kg and p Pa, and dT = T_hot - T_cold; then the pinch point (position,
 * hot and cold T, difference), the smallest dT of the profile. Every entry is
 * -1 when there is no result. */
KORVELLA_API void Korvella_NTU_getInfo_ProfileArraysAndPinchPoint(
    const double* xi0, const double* xi1, void* object, int numberOfPoints_ProfileArrays, double pIn0, double hIn0,
    double mDot0, double pIn1, double hIn1, double mDot1, double QDot, double dT_pp, double UA, double* x,
    double* QDotArray, double* QDotFraction, double* T0, double* h0, double* p0, double* T1, double* h1, double* p1,
    double* dT, double* xPinch, double* THotPinch, double* TColdPinch, double* dTPinch);

KORVELLA_EXTERN_C_END

#endif
