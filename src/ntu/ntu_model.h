// The shared description of a pair of media an NTU object exchanges heat
// between, the process-wide map that shares it, and the closed-form pieces of
// the exchanger computation.
#pragma once

#include "foundation/callback_functions.h"

struct NTU_Cache;

enum NTU_FluidTypeId : int {
  NTU_FLUID_UNSET = -1,
  NTU_FLUID_VLE = 0,
  NTU_FLUID_LIQUID = 1,
  NTU_FLUID_GAS = 2,
  NTU_FLUID_REALMIXTURE = 3,
};

enum NTU_CombinationType : int {
  NTU_LIQUID_LIQUID = 1,
  NTU_VLE_LIQUID = 2,
  NTU_VLE_VLE = 3,
  NTU_VLE_GAS = 4,
  NTU_GAS_GAS = 5,
  NTU_LIQUID_GAS = 6,
};

enum NTU_FlowArrangement : int { NTU_PARALLEL_FLOW = 1, NTU_COUNTER_FLOW = 2 };

// Codes of the two saturation states calcSatProperties can give.
inline constexpr int NTU_DEW_POINT = 37;     // '%'
inline constexpr int NTU_BUBBLE_POINT = 38;  // '&'

// A side keeps at most this many mass fractions, so it has at most six components.
inline constexpr int NTU_MAX_FRACTIONS = 5;
inline constexpr int NTU_MAX_COMPONENTS = NTU_MAX_FRACTIONS + 1;

// What the creating function knows of the two media; lives for one creation.
struct NTU_MediumPairDescription {
  const char* fluidType[2];
  int fluidTypeLength[2];
  int fluidTypeId[2];
  const char* mediumName[2];
  int mediumNameLength[2];
  int flags[2];
  const double* xi[2];
  int nc[2];
  int condensingIndex[2];  // 1-based as the host gives it; -1 for a VLE side
  int gasFlags[2];
};

typedef void (*NTU_ComputeFunction)(NTU_Cache* cache);
typedef double (*NTU_RelationFunction)(int flowArrangement, double value, double capacityRatio);
typedef double (*NTU_PropertyFunction)(const double* xi, int typeId, void* mediumObject, double p, double x);

struct NTU_Model {
  int combinationType;
  int fluidTypeId[2];
  int isCondensing[2];      // gas side whose condensing component may condense
  int condensingFlag2[2];   // the further gas flag, kept only with the first
  int numberOfVLEFluids;
  int numberOfLiquids;
  int numberOfGases;
  int reserved;
  int condensingIndex[2];   // 0-based, -1 when the side does not condense
  NTU_ComputeFunction computeNTUs;
  NTU_RelationFunction ntuHX_epsHXCDotRatio;
  NTU_RelationFunction epsHX_ntuHXCDotRatio;
  NTU_PropertyFunction T_phxi;
  NTU_PropertyFunction h_pTxi;
};

// Sets the type ids of d from the fluid-type texts (unknown text: unset).
void NTU_setFluidTypeIds(NTU_MediumPairDescription* d);
// Checks both media; report 0 keeps it silent. The type ids of d must be set.
bool NTU_checkMediumPair(NTU_MediumPairDescription* d, CallbackFunctions* context, bool report);

NTU_Model* NTU_constructModel(NTU_MediumPairDescription* d, const char* instanceName, CallbackFunctions* context);
void NTU_destructModel(NTU_Model* model);
void NTU_removeModel(NTU_Model* model);

// The shared model of the pair, made on first use; NULL with a message.
NTU_Model* NTU_getModel(NTU_MediumPairDescription* d, const char* instanceName, CallbackFunctions* context);
// Number of models the map holds (diagnostic).
int NTU_numberOfModels();

int get_ntuPointer_ID();
void inc_ntuPointer_ID();

// Effectiveness-NTU relations of parallel (1) and counter (2) flow.
double ntuHX_epsHXCDotRatio(int flowArrangement, double eps, double Cr);
double epsHX_ntuHXCDotRatio(int flowArrangement, double NTU, double Cr);

// Temperature and enthalpy of a side by its medium type, through the medium's
// object functions; -1e300 for an unknown type.
double NTU_T_phxi(const double* xi, int typeId, void* mediumObject, double p, double h);
double NTU_h_pTxi(const double* xi, int typeId, void* mediumObject, double p, double T);

// Dew (37) or bubble (38) state of a side at p; h -1e300 and T -1 when the
// side has none.
void calcSatProperties(double p, double pCrit, const double* xi, void* mediumObject, int typeId,
                       int condensingIndex, int which, double* h, double* T);

// Zone heat flows, mean temperature differences, UA and capacity rates of
// sub-exchanger iHX from its zone-boundary states.
void caculateNeededLength_HX(int iHX, NTU_Cache* cache);

// The exchanger computation behind every compute call with changed inputs.
void computeNTUs(NTU_Cache* cache);
