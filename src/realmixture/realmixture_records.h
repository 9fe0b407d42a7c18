// The real-mixture model record shared by every object of one medium key, the
// object handed to hosts, and the property records inside it. Plain records:
// a model carries its operations as function slots, so further real-mixture
// models fit beside the moist-air one.
#pragma once

#include <cstddef>

#include "foundation/callback_functions.h"
#include "korvella/realmixture.h"

inline constexpr int KORVELLA_REALMIXTURE_MAX_COMPONENTS = 20;
// A value not computed yet; never handed to a host.
inline constexpr double KORVELLA_REALMIXTURE_NOT_COMPUTED = -1e300;

// Composition of an object: fractions, totals and mixture molar mass.
struct PropertiesStruct_MoleAndMassRelated {
  int nc;  // -1 when not set
  double x[KORVELLA_REALMIXTURE_MAX_COMPONENTS];   // mole fractions
  double xi[KORVELLA_REALMIXTURE_MAX_COMPONENTS];  // mass fractions
  double totalMass;    // kg
  double totalAmount;  // mol
  double molarMass;    // kg/mol
  double unused;
};

// The state values of an object, addressed by property id 0 to 8.
inline constexpr int KORVELLA_REALMIXTURE_MAIN_VALUES = 9;
struct PropertiesStruct_Main {
  double value[KORVELLA_REALMIXTURE_MAIN_VALUES];
};

// The last request's inputs and what changed since the one before.
struct DataStruct_Inputs {
  double x1, x2;
  double xa[KORVELLA_REALMIXTURE_MAX_COMPONENTS];
  int x1Changed, x2Changed, xaChanged;
  int x1Id, x2Id, xaId;
  int x1IdChanged, x2IdChanged, xaIdChanged;
  int idSum;         // x1Id + x2Id: selects the model's input pair
  int idChangeMask;  // 0 none, 1 kind of x1, 2 kind of x2, 3 both
  int outputMode;
  int outputModeChanged;
};

// Constant data of one component; the tenth value is the molar mass in kg/mol.
inline constexpr int KORVELLA_REALMIXTURE_MOLAR_MASS = 9;
struct DataStruct_PureProperties {
  double value[12];
};

struct RealMixtureModel;

// The object handed to a host (kind 3): after the magic and the kind it keeps
// its instance id and the flag, not the batch fields of the other kinds.
struct RealMixtureCache {
  int magicNumber;
  int objectKind;
  int mediumPointerID;
  int flag;  // lowest bit of the creator's flags
  int reservedOne;
  int reservedZero;
  PropertiesStruct_MoleAndMassRelated composition;
  PropertiesStruct_Main main;
  DataStruct_Inputs inputs;
  CallbackFunctions* callbackFunctions;
  int ownsCallbackFunctions;
  RealMixtureModel* model;
  // Set while the requests stay outside the range of one of the model's
  // equations, so that the warning comes once per excursion.
  int rangeWarningGiven;
  // Bits of the kinds of value the model can never give (unknown property
  // ids, values it does not compute) already reported for this object: a
  // host asks them at every state, and hears of them once.
  int unavailableValuesSaid;
  // The medium name the object was made with (cut to fit), for messages.
  char mediumName[128];
  // Set once a request was answered (values or -1): the same inputs again
  // read it back without computing or reporting anew.
  int answered;
  // Set when the request answered had no composition vector: the change
  // flags call a missing vector changed, so a repeat is told by this.
  int answeredWithoutComposition;
};

typedef RealMixtureCache* (*RealMixtureObjectConstructor)(RealMixtureModel* model, int instanceId,
                                                          const double* xi, int xiType,
                                                          CallbackFunctions* context);
typedef void (*RealMixtureInformation)(RealMixtureModel* model, RealMixtureInfoStruct* info);
typedef void (*RealMixtureDestructor)(RealMixtureModel* model);
typedef void (*RealMixtureStateComputation)(const double* xa, RealMixtureCache* object, double x1,
                                            double x2);

// One per medium key, owned by the C model map. Its head is laid out like
// RealMixtureInfoStruct, whose numbers are the model numbers here.
struct RealMixtureModel {
  char text[6][256];
  char unusedText[7][256];
  int modelTag;  // 3: moist air
  int nc;
  DataStruct_PureProperties component[KORVELLA_REALMIXTURE_MAX_COMPONENTS];
  double modelNumber[8];
  PropertiesStruct_MoleAndMassRelated composition;  // of the model's own object
  RealMixtureCache* ownObject;
  RealMixtureObjectConstructor constructObject;
  RealMixtureInformation information;  // may be NULL
  RealMixtureDestructor destruct;
  RealMixtureStateComputation computeState;
  // The molar masses (kg/mol) the state computation's equations hold, which
  // turn a request's mole fractions or amounts into the mass fractions it
  // computes from (the components' own values feed the composition summary).
  double equationMolarMass[KORVELLA_REALMIXTURE_MAX_COMPONENTS];
};

static_assert(offsetof(RealMixtureModel, modelNumber) == offsetof(RealMixtureInfoStruct, number));
static_assert(sizeof(RealMixtureInfoStruct) == 5320);

void setValues_PropertiesStruct_Main(PropertiesStruct_Main* main, double v);
// Ids 0 to 8 write that value and return 1; -1 writes -1 and returns 1; any
// other id writes -1 and returns 0.
int getValue_PropertiesStruct_Main(int id, const PropertiesStruct_Main* main, double* out);

void setValues_PropertiesStruct_MoleAndMassRelated(PropertiesStruct_MoleAndMassRelated* summary, double v);
// Id 0 the count, 3 the nc mole fractions, 4 the nc mass fractions (out must
// hold nc values), 5 to 8 the totals and molar mass, -1 writes -1: 1. Other
// ids write -1 and return 0.
int getValue_PropertiesStruct_MoleAndMassRelated(int id, const PropertiesStruct_MoleAndMassRelated* summary,
                                                 double* out);
void copyValues_PropertiesStruct_MoleAndMassRelated(const PropertiesStruct_MoleAndMassRelated* source,
                                                    PropertiesStruct_MoleAndMassRelated* target);
// Fills summary from nc values of type xiType (1 mass fractions, 2 mole
// fractions, 3 masses, 4 amounts; -1 sets everything to -1; another code or
// NULL values leave the vectors and numbers as they were) with the molar
// masses of the model's components.
void calculateValues_PropertiesStruct_MoleAndMassRelated(const double* values, int xiType, int nc,
                                                         const RealMixtureModel* model,
                                                         PropertiesStruct_MoleAndMassRelated* summary);

void setValues_DataStruct_Inputs(DataStruct_Inputs* inputs, double v);

// Fills the common fields of a new object; it gets its own copy of the
// caller's message functions and instance name (not its lock counts). 0 when
// the copy could not be made.
int RealMixture_Base_Cache_GeneralMembers_initialize(int nc, int instanceId, CallbackFunctions* context,
                                                     RealMixtureCache* object);
// Stores a request's inputs and notes what changed; xa holds the object's
// component count of values (NULL counts as changed and is not stored).
void RealMixture_Base_Cache_compareAndSetInputs(int x1Id, int x2Id, int xaId, const double* xa,
                                                int outputMode, RealMixtureCache* object, double x1,
                                                double x2);
enum RealMixtureValueKind : int {
  KORVELLA_REALMIXTURE_VALUE_NOT_ASKED = 0,     // outputMode not 0: nothing written
  KORVELLA_REALMIXTURE_VALUE_COMPUTED = 1,      // the model's value (-1 after a failed state)
  KORVELLA_REALMIXTURE_VALUE_NONE = 2,          // id -1: -1
  KORVELLA_REALMIXTURE_VALUE_UNKNOWN_ID = 3,    // -1
  KORVELLA_REALMIXTURE_VALUE_NOT_COMPUTED = 4,  // an id the model does not compute: -1
};
// The value of property id for the host, written to out[0] when outputMode is
// 0: the main value for ids 0 to 8, -1 for any other id and for a value the
// model does not compute.
RealMixtureValueKind RealMixture_getValueFromCache(int outputMode, int id, const RealMixtureCache* object,
                                                   double* out);
// Releases the object's context when it owns it and frees the object.
void RealMixture_Base_Cache_destruct(RealMixtureCache* object);
