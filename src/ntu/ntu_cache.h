// The NTU object a host holds: inputs and results of the last computation,
// the sub-exchanger records, the media objects every stream property is
// computed with, and the target and parameter blocks.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/external_object.h"
#include "ntu/ntu_model.h"

inline constexpr int NTU_MAX_HEAT_EXCHANGERS = 7;
inline constexpr int NTU_PORTS = 17;
inline constexpr int NTU_MAX_ZONES = 5;
inline constexpr int NTU_POOL_SIZE = 55;
inline constexpr int NTU_MAX_PARAMETERS = 10;

// Marks of values not yet computed or not given.
inline constexpr double NTU_NOT_COMPUTED = -1e300;
inline constexpr double NTU_NOT_GIVEN = -1e10;
inline constexpr double NTU_NO_RESULT = -1e20;

enum NTU_CalculationInputType : int {
  NTU_Given_QDot = 1,
  NTU_Given_PinchPointDeltaT = 2,
  NTU_Given_UA = 3,
  NTU_Given_GeometryAndAlpha = 4,
};

// Ports of a side in a sub-exchanger record.
enum NTU_Port : int {
  NTU_PORT_ZONE0 = 0,        // 0..5 zone boundaries, 0 at the cold inlet end
  NTU_PORT_LOCAL_PATH = 6,   // 6..9 the side's local path
  NTU_PORT_INLET = 10,
  NTU_PORT_GLOBAL_PATH = 11, // 11..13 phase changes, then the path end
  NTU_PORT_LOCAL_LIMIT = 14,
  NTU_PORT_GLOBAL_LIMIT = 15,
  NTU_PORT_TARGET = 16,
};

struct NTU_HeatExchangerRecord {
  int hxCalcType;
  int passCount;
  int brentIterations;
  double UA_sum;
  double reservedValue;
  double UA_HX;
  double dT_pp_HX;
  double QDot_HX;
  int nZones;
  int localPathCount[2];
  int iHot;
  int iCold;
  int portIndex_IOs[2][2];  // [0 inlet, 1 outlet][side]
  int globalPathCount[2];
  int globalPathCode[2];
  void* mediumObject[2][NTU_PORTS];
  int portType_sP[2][NTU_PORTS];
  int pointKind_sP[2][NTU_PORTS];
  double xi[2][NTU_PORTS][NTU_MAX_FRACTIONS];
  double mDot[2][NTU_PORTS];
  double p[2][NTU_PORTS];
  double h[2][NTU_PORTS];
  double T[2][NTU_PORTS];
  double HDot[2][NTU_PORTS];
  double dT_HC[NTU_PORTS];  // hot minus cold at the zone-boundary ports
  // Against the side's inlet (port 10).
  double dp_sIO[2][NTU_PORTS];
  double dh_sIO[2][NTU_PORTS];
  double dmDot_sIO[2][NTU_PORTS];
  double dHDot_sIO[2][NTU_PORTS];
  double dT_sIO[2][NTU_PORTS];
  // Zone changes: port j against port j - 1.
  double dp_zone[2][NTU_PORTS];
  double dh_zone[2][NTU_PORTS];
  double dmDot_zone[2][NTU_PORTS];
  double dHDot_zone[2][NTU_PORTS];
  double dT_zone[2][NTU_PORTS];
  // Per zone (index of the zone's first boundary).
  double cp_zone[2][NTU_PORTS];
  double C_zone[2][NTU_PORTS];
  double dTmax_zone[NTU_MAX_ZONES];
  double dTmin_zone[NTU_MAX_ZONES];
  double LMTD_zone[NTU_MAX_ZONES];
  double UA_zone[NTU_MAX_ZONES];
  double UA_zone2[NTU_MAX_ZONES];
  double QDot_zone[NTU_MAX_ZONES];
  int isLimitingSide_local[2];
  int isLimitingSide_global[2];
};

struct NTU_Cache {
  // Common object head: the pointer is checked before every use.
  int magicNumber;
  int objectKind;
  NTU_Model* model;
  NTU_HeatExchangerRecord hx[NTU_MAX_HEAT_EXCHANGERS];
  int instanceId;
  int combinationType;
  int flowArrangement;
  int recalculationState;
  int condensingIndexHot;
  int iHot;
  int iCold;
  int fluidTypeId[2];
  int nc[2];
  int mPointerUsed[2];
  void* mediaPool[2][NTU_POOL_SIZE];
  // Which pool object a port uses; ports share one across the records.
  void* portObject[2][NTU_PORTS];
  double geometryPair[2];
  int calculationInputType;
  double dT_pp;
  double dT_ppGiven;  // as the host gave it; dT_pp holds it at least at the smallest pinch the model allows
  double QDot;
  double furtherTarget;
  double UA;
  double area;
  double dTmax;
  int HeatTransferIsPossible;
  double dp[2];
  double dh[2];
  double dmDot[2];
  double dHDot[2];
  double dT[2];
  void* mediumObjectIO[2][2];  // [side][0 inlet, 1 outlet]
  int portTypeIn[2];
  double xi[2][2][NTU_MAX_FRACTIONS];  // [side][0 inlet, 1 outlet]
  double mDotIO[2][2];
  double HDotIO[2][2];
  double pIO[2][2];
  double hIO[2][2];
  double TIO[2][2];
  double pCrit[2];
  double TCrit[2];
  double hCrit[2];
  double TDew[2];
  double TBubble[2];
  double hDew[2];
  double hBubble[2];
  double mDotDry[2];
  double mDotCondensate;
  int condensateSide;  // side the condensate was separated from, -1 none
  int iHX_TargetExceeded;
  int iHX_Solution;
  int iHX_BeforeSolution;
  int computationCount;
  int resultValid;     // 1 when the last computation gave a result
  int propertyFailed;  // a media object could not give a property
  int chainFailed;     // a path was refused or a root search failed
  int targetCapped;    // the last result was held at its limit (warned once per excursion)
  // Inlet inputs of the last call (mass flows floored); the computation
  // starts from them, since separating condensate changes the working values.
  double inputP[2];
  double inputH[2];
  double inputMDot[2];
  double inputXi[2][NTU_MAX_FRACTIONS];
  struct {
    int count;
    int type;
    int numberOfParameters;
    double parameters[NTU_MAX_PARAMETERS];
    double area;
  } geometry;
  struct {
    int count;
    int type[2];
    int numberOfParameters[2];
    double parameters[2][NTU_MAX_PARAMETERS];
  } alpha;
  struct {
    int count;
    int zeroFirstParameter[2];
    int hasCoefficients[2];
    int type[2];
    int numberOfParameters[2];
    double parameters[2][NTU_MAX_PARAMETERS];
  } dpBlock;
  CallbackFunctions* context;
  int ownsContext;
  // The two medium names (cut to fit), for messages about their inputs.
  char mediumName[2][128];
};

// NULL when out of memory or a media object cannot be made (reported).
NTU_Cache* NTU_constructCache(NTU_MediumPairDescription* d, int calculationInputType, int id, NTU_Model* model,
                              CallbackFunctions* context);
// Destroys the media objects and the context and quarantines the object.
void NTU_destructCache(NTU_Cache* cache);

void NTU_Cache_resetHX(NTU_HeatExchangerRecord* hx, int mode);
void NTU_Cache_resetValues_geometry(NTU_Cache* cache);
void NTU_Cache_resetValues_alpha(NTU_Cache* cache);
void NTU_Cache_resetValues_dp(NTU_Cache* cache);

// The media object of a port of side, bound from the pool on first use; NULL
// with a message when the pool is exhausted.
void* get_mPointer(NTU_Cache* cache, int side, int port);

// The object when it is a live NTU object; NULL silently for NULL, with the
// invalid-pointer message for a destroyed or foreign pointer.
NTU_Cache* NTU_checkedObject(void* object, const char* functionName);
