// The records every liquid kind shares: one pure liquid as functions of
// temperature, the head of every liquid mixture model with its input-caching
// set-state operations, the liquid object (which is also the state cache of
// one evaluation thread), and the information records.
//
// A liquid is incompressible: every value depends on temperature and
// composition; pressure enters only the specific entropy, through a
// correction the set-state operations apply.
#pragma once

#include <cstddef>

#include "foundation/callback_functions.h"
#include "foundation/external_object.h"
#include "foundation/medium_mixture_information.h"
#include "korvella/liquid.h"
#include "numerics/newton.h"

// A value a kind does not know (enthalpy of vaporisation, vapour pressure,
// ideal-gas entropy, enthalpy of formation) or a cache value not computed yet.
inline constexpr double KORVELLA_LIQUID_UNKNOWN = -1e300;
// Universal gas constant of the reference states, J/(mol K).
inline constexpr double KORVELLA_LIQUID_R = 8.314459848;

struct PureLiquidModel;
struct LiquidBaseModel;
struct LiquidBasePropertyCache;
struct LiquidInfoStruct;

typedef double (*PureLiquidModel_ofT)(PureLiquidModel* model, double T);
typedef double (*PureLiquidModel_ofTrho)(PureLiquidModel* model, double T, double rho);
typedef double (*PureLiquidModel_detadT)(PureLiquidModel* model, double T, double rho, double drhodT,
                                         double eta);

// Rows and length of the kinds' precomputed coefficient arrays.
inline constexpr int KORVELLA_LIQUID_COEFFICIENT_ARRAYS = 4;
inline constexpr int KORVELLA_LIQUID_COEFFICIENT_LENGTH = 20;

// One pure (or ready-mixed, fixed-composition) liquid. Operations take the
// record first and T in K; they have no side effects. Arguments after T are
// values of the same state that the caller passes in.
struct PureLiquidModel {
  PureLiquidModel_ofT rho;
  PureLiquidModel_ofT cp;
  PureLiquidModel_ofT h;  // includes h_offset
  PureLiquidModel_ofT s;  // includes s_offset
  PureLiquidModel_ofTrho eta;  // rho serves kinds whose fit is a kinematic viscosity
  PureLiquidModel_detadT detadT;
  PureLiquidModel_ofT lambda;
  PureLiquidModel_ofT dlambdadT;
  PureLiquidModel_ofTrho beta;  // -(drho/dT)/rho with the caller's rho
  PureLiquidModel_ofT drhodT;
  PureLiquidModel_ofT d2rhodT2;
  PureLiquidModel_ofT dcpdT;
  PureLiquidModel_ofT delta_hv;       // KORVELLA_LIQUID_UNKNOWN where unknown
  PureLiquidModel_ofT s0_ref;         // ideal-gas absolute entropy; unknown marker likewise
  PureLiquidModel_ofT vaporPressure;  // unknown marker likewise
  double T_max;
  double T_min;
  int mediumIndex;
  int identifier;    // the pure-liquid identifier the record was built for
  double molarMass;  // kg/mol; -1 unknown
  double h_offset;
  double s_offset;
  const void* data;  // the kind's data record
  const char* name;  // for messages; not owned
  double hf;         // enthalpy of formation of the gas at 298.15 K; unknown marker
  double coefficients[KORVELLA_LIQUID_COEFFICIENT_ARRAYS][KORVELLA_LIQUID_COEFFICIENT_LENGTH];
  int referenceState;  // last code applied, 0 none
  void (*setReferenceState)(int code, PureLiquidModel* model, CallbackFunctions* context);
  // Releases the record itself and what it owns; NULL: a plain free does.
  void (*destroy)(PureLiquidModel* model);
  LiquidInfoStruct* (*getInfoStruct)(LiquidInfoStruct* destination, PureLiquidModel* model);
};

// A new zeroed record with the defaults; NULL when out of memory.
PureLiquidModel* PureLiquidModel_baseConstructor();
// The defaults in a record the caller allocated zeroed.
void PureLiquidModel_initialize(PureLiquidModel* model);
// Shifts the offsets so that h and s take the values of reference state code
// (1..6; anything else changes nothing). A missing datum is reported at error
// level and leaves the record unchanged.
void PureLiquidModel_setReferenceState(int code, PureLiquidModel* model, CallbackFunctions* context);
// Through destroy when the kind set one, else a plain free; never both.
void PureLiquidModel_release(PureLiquidModel* model);

// The information record a model fills.
struct LiquidInfoStruct {
  char name[256];
  char displayName[256];
  char library[256];
  char literature[2048];
  char description[1024];
  char source[1024];
  double T_min;
  double T_max;
  double T_min_data;  // -1 where not known
  double T_max_data;
  double xi_min;
  double xi_max;
};
// Empty texts and every number -1.
void LiquidInfoStruct_clear(LiquidInfoStruct* info);
// Copies text into a field of size bytes, cut to fit and NUL-terminated.
void LiquidInfoStruct_setText(char* field, size_t size, const char* text);

// Status of a kind's compute step.
enum LiquidComputeStatus : int {
  LIQUID_FAILED = 0,
  LIQUID_OK = 1,
};

// Set-state operations of the head (input caching is the same for every kind).
typedef void (*LiquidSetState_pTxi)(const double* xi, LiquidBasePropertyCache* cache,
                                    LiquidBaseModel* model, double p, double T);
typedef void (*LiquidSetState_Txi)(const double* xi, LiquidBasePropertyCache* cache,
                                   LiquidBaseModel* model, double T);
typedef void (*LiquidSetState_xi)(const double* xi, LiquidBasePropertyCache* cache,
                                  LiquidBaseModel* model);
// Compute steps a kind supplies. Each reports what it refuses and returns
// LIQUID_FAILED, so the head can mark the state failed.
typedef int (*LiquidCompute_Txi)(const double* xi, LiquidBasePropertyCache* cache,
                                 LiquidBaseModel* model, double T);
typedef int (*LiquidCompute_xi)(const double* xi, LiquidBasePropertyCache* cache,
                                LiquidBaseModel* model);
typedef int (*LiquidCompute_transport)(LiquidBasePropertyCache* cache, LiquidBaseModel* model);

// The head of every liquid mixture model; kinds continue the record behind it.
struct LiquidBaseModel {
  double T_min;
  double T_max;
  double p_ref;  // reference pressure of the entropy correction
  LiquidSetState_pTxi setState_pTxi;
  LiquidSetState_pTxi setState_phxi;
  LiquidSetState_Txi setState_hxi;
  LiquidSetState_Txi setState_Txi;
  LiquidSetState_xi setState_xi;
  // h(T) and dh/dT at the cache's composition: the residual of newton.
  KorvellaNewtonCallback computeSpecificEnthalpyResiduum_T;
  LiquidCompute_Txi computeState_hxi;
  LiquidCompute_Txi computeState_Txi;
  LiquidCompute_xi computeState_xi;
  LiquidCompute_transport computeTransportProperties;
  LiquidBasePropertyCache* cache;  // built-in cache of the by-name functions, owned
  int nc;
  LiquidBasePropertyCache* (*Cache_construct)(CallbackFunctions* context, int instanceId,
                                              LiquidBaseModel* model);
  void (*destroy)(LiquidBaseModel* model);
  LiquidInfoStruct* (*getInfoStruct)(LiquidInfoStruct* destination, LiquidBaseModel* model);
  double* xiDefault;  // nc fractions or NULL, owned
  Korvella_CMediumMixtureInformation* information;  // deep copy of the parsed name, owned
  Korvella_CNewton* newton;  // owned
  void* kindData;
};

// Fills the head of a new model (the kind's constructor sets the rest);
// 0 when a copy cannot be allocated.
int LiquidBaseModel_initialize(LiquidBaseModel* model, Korvella_CMediumMixtureInformation* information);
void LiquidBaseModel_destroy(LiquidBaseModel* model);
void LiquidBaseModel_setState_pTxi(const double* xi, LiquidBasePropertyCache* cache,
                                   LiquidBaseModel* model, double p, double T);
void LiquidBaseModel_setState_phxi(const double* xi, LiquidBasePropertyCache* cache,
                                   LiquidBaseModel* model, double p, double h);
void LiquidBaseModel_setState_hxi(const double* xi, LiquidBasePropertyCache* cache,
                                  LiquidBaseModel* model, double h);
void LiquidBaseModel_setState_Txi(const double* xi, LiquidBasePropertyCache* cache,
                                  LiquidBaseModel* model, double T);
void LiquidBaseModel_setState_xi(const double* xi, LiquidBasePropertyCache* cache,
                                 LiquidBaseModel* model);

// The temperature state at specific enthalpy h, for kinds that bracket their
// search with the enthalpies at the cache's limits: beyond them T follows from
// cp at the limit, inside from the model's Newton record on its residual,
// finished by a bisection where Newton falls short. The kind's temperature
// step then runs at T; a state whose h misses the target by more than
// 1e-9 cp T fails. On success the cache's h is the target itself.
int LiquidBaseModel_stateFromEnthalpy(const double* xi, LiquidBasePropertyCache* cache,
                                      LiquidBaseModel* model, double h, const char* operation);

// Validity levels of a cache.
enum LiquidValidityLevel : int {
  LIQUID_LEVEL_FAILED = -2,  // the last request failed; every value is -1
  LIQUID_LEVEL_NONE = -1,
  LIQUID_LEVEL_FORCED = 0,   // recomputation forced
  LIQUID_LEVEL_COMPOSITION = 1,
  LIQUID_LEVEL_TEMPERATURE = 2,
  LIQUID_LEVEL_PRESSURE = 3,
};

// Values a kind cannot give for the current state (bits of
// LiquidBasePropertyCache::unavailable); outputs built on them are -1.
enum LiquidUnavailable : unsigned {
  LIQUID_NO_DCPDT = 1u,
  LIQUID_NO_DRHODT = 2u,
  LIQUID_NO_D2RHODT2 = 4u,
  LIQUID_NO_DETADT = 8u,
  LIQUID_NO_DLAMBDADT = 16u,
  LIQUID_NO_MOLARMASS = 32u,
  LIQUID_NO_HEAT_CAPACITY = 64u,  // the data set has none: cp, h and s
};

// Which request failed, so the same request fails again without work.
enum LiquidRequest : int {
  LIQUID_REQUEST_NONE = 0,
  LIQUID_REQUEST_Txi = 1,
  LIQUID_REQUEST_hxi = 2,
  LIQUID_REQUEST_pTxi = 3,
  LIQUID_REQUEST_phxi = 4,
  LIQUID_REQUEST_xi = 5,
};

// The liquid object a host holds and the state cache of one thread. It
// begins with the object head every family shares (model pointer and instance
// id included); kinds extend it at its end.
struct LiquidBasePropertyCache {
  KorvellaExternalObjectHeader header;
  int validityLevel;
  double d;
  double h;
  double p;  // KORVELLA_LIQUID_UNKNOWN after a state without pressure
  double s;  // at p
  double s_pref;  // at the model's p_ref
  double T;
  double cp;
  double beta;
  double eta;
  double nu;
  double lambda;
  double Pr;
  double M;
  double h_Tmin;
  double h_Tmax;
  double T_min;
  double T_max;
  double* xi;  // nc fractions, owned
  double dcpdT;
  double drhodT;
  double d2rhodT2;
  double detadT;
  double dlambdadT;
  int nXi;  // fractions compared: 1 for a fixed composition, else nc
  int fixedComposition;
  int compositionValid;  // the composition step holds for the cached fractions
  char computeTransport;
  char computeDerivatives;
  unsigned unavailable;  // LiquidUnavailable bits of the current state
  unsigned reported;     // one-time messages of this cache already given
  // The failed request and its inputs (the composition is in xi).
  int failedRequest;
  double failedInput;
  double failedPressure;
  void (*destroy)(LiquidBasePropertyCache* cache);
};

inline LiquidBaseModel* LiquidBasePropertyCache_model(const LiquidBasePropertyCache* cache) {
  return static_cast<LiquidBaseModel*>(cache->header.cModel);
}
inline CallbackFunctions* LiquidBasePropertyCache_context(const LiquidBasePropertyCache* cache) {
  return cache->header.callbackFunctions;
}
inline int LiquidBasePropertyCache_instanceId(const LiquidBasePropertyCache* cache) {
  return cache->header.mediumPointerID;
}

// Sets up the common part of a cache the kind allocated zeroed (nothing for
// NULL). The context is copied into a new one the cache owns. 0 when memory
// runs out.
int LiquidBasePropertyCache_initialize(CallbackFunctions* context, int instanceId,
                                       LiquidBasePropertyCache* cache, LiquidBaseModel* model);
// Releases the owned context and xi, then the cache.
void LiquidBasePropertyCache_destroy(LiquidBasePropertyCache* cache);
// Releases what the common part owns without freeing the cache (kinds whose
// objects are quarantined after destruction).
void LiquidBasePropertyCache_releaseContents(LiquidBasePropertyCache* cache);
// Every value -1: the current request cannot be answered.
void LiquidBasePropertyCache_markValuesFailed(LiquidBasePropertyCache* cache);
// Every value -1, and the request kept so that the same request is answered
// -1 at once, without a second message (a NaN never equals, so it is
// reported each time).
void LiquidBasePropertyCache_markRequestFailed(LiquidBasePropertyCache* cache, int request, const double* xi,
                                              double input, double p);
// Whether the request is the one that failed last, with the same inputs.
bool LiquidBasePropertyCache_repeatsFailure(LiquidBasePropertyCache* cache, int request, const double* xi,
                                            double input, double p);
// Switch transport values or temperature derivatives on for good; the next
// request then computes its temperature state again.
void LiquidBasePropertyCache_requestTransport(LiquidBasePropertyCache* cache);
void LiquidBasePropertyCache_requestDerivatives(LiquidBasePropertyCache* cache);

// One-time messages a cache keeps track of.
enum LiquidReported : unsigned {
  LIQUID_REPORTED_DERIVATIVES = 1u,
  LIQUID_REPORTED_TRANSPORT_DERIVATIVES = 2u,
  LIQUID_REPORTED_NO_HEAT_CAPACITY = 4u,
  LIQUID_REPORTED_NO_VISCOSITY = 8u,
  LIQUID_REPORTED_NO_CONDUCTIVITY = 16u,
};

// The information record as the C interface hands it to a host: the
// LiquidInfoStruct without its display name.
using LiquidInformation = KorvellaLiquidInformation;
static_assert(sizeof(LiquidInformation) == 4656);
static_assert(offsetof(LiquidInformation, T_min) == 4608);
// Empty texts and every number -1 (no model, no information).
LiquidInformation LiquidInformation_empty();
LiquidInformation LiquidInformation_fromInfoStruct(const LiquidInfoStruct& info);
