// The process-wide map of the shared gas, liquid and real-mixture models,
// filed under a text key made from the medium name, flags and, where a model
// is built for one composition, the composition.
// Models are built by factories that their subsystems register here; a model
// lives from its first lookup until Korvella_CModelMap_destroy.
#pragma once

#include "foundation/callback_functions.h"
#include "foundation/containers.h"
#include "foundation/medium_mixture_information.h"

// Model records of the subsystems that fill the map.
struct GM_GasMixtureModel;
struct LiquidBaseModel;
struct RealMixtureModel;

// What the map needs of the gas models. construct reports its own failures
// and returns NULL; destroy releases the model and all it owns.
struct Korvella_CGasModelFactory {
  GM_GasMixtureModel* (*construct)(Korvella_CMediumMixtureInformation* information, const double* xi,
                                   int nc, CallbackFunctions* context);
  void (*destroy)(GM_GasMixtureModel* model);
  // The model's own mixture record and component count.
  Korvella_CMediumMixtureInformation* (*information)(GM_GasMixtureModel* model);
  int (*numberOfComponents)(GM_GasMixtureModel* model);
};

struct Korvella_CLiquidModelFactory {
  // 1 concentration mixture, 2 ideal mixture, 3 nanofluid, 0 none.
  int (*detectModel)(Korvella_CMediumMixtureInformation* information, const double* xi, int nc,
                     CallbackFunctions* context);
  LiquidBaseModel* (*construct)(Korvella_CMediumMixtureInformation* information, const double* xi,
                                int nc, CallbackFunctions* context, int kind);
  void (*destroy)(LiquidBaseModel* model);
  Korvella_CMediumMixtureInformation* (*information)(LiquidBaseModel* model);
  int (*numberOfComponents)(LiquidBaseModel* model);
};

struct Korvella_CRealMixtureModelFactory {
  // media and libraries hold the count components of the name; nc is the
  // caller's component count.
  int (*isMediumValid)(char** media, char** libraries, int count, int nc, CallbackFunctions* context,
                       int b);
  RealMixtureModel* (*construct)(char** media, char** libraries, char** parameters, int count,
                                 int nc, int flags, const double* xi, int a,
                                 CallbackFunctions* context, int b);
  void (*destroy)(RealMixtureModel* model);
};

// Registration points, called once by each subsystem before its first lookup
// (NULL unregisters). The factory's destroy is used for every model of its
// kind still in the map, so a factory stays registered while its models live.
void Korvella_CModelMap_setGasFactory(const Korvella_CGasModelFactory* factory);
void Korvella_CModelMap_setLiquidFactory(const Korvella_CLiquidModelFactory* factory);
void Korvella_CModelMap_setRealMixtureFactory(const Korvella_CRealMixtureModelFactory* factory);

// The map, created empty on first use; callers hold lock_modelmap.
Korvella_CMap* Korvella_CModelMap_get();
// Destroys the map and every model in it that no object holds; for
// shut-down, takes no lock. A held model goes with its last object.
void Korvella_CModelMap_destroy();
// An external object of a family in the map holds its model from its
// creation to its destruction.
void Korvella_CModelMap_holdModel(void* model);
void Korvella_CModelMap_releaseModel(void* model);

// Key "<prefix>.<complete name>,<flags>,<d>,<components>,<condensing index>"
// followed by ",%+.15e" for each of the first nc-1 entries of xi. A host count
// nc >= 2 must be the medium's own count and comes with a vector; otherwise
// the key is refused with a message and the result is NULL. Heap string.
char* Korvella_CModelMap_generateMediumMixtureKey(const char* prefix,
                                                  Korvella_CMediumMixtureInformation* information,
                                                  int flags, const double* xi, int nc,
                                                  CallbackFunctions* context);

// The key of a model that takes its composition with every call rather than
// at construction: the head and the checks of the mixture key, and in place
// of the fractions the marker ",*" when a composition is given (nc >= 2), so
// that every composition finds one model and a key without a composition
// stays apart. Heap string.
char* Korvella_CModelMap_generateMediumKeyPerCallComposition(
    const char* prefix, Korvella_CMediumMixtureInformation* information, int flags, const double* xi,
    int nc, CallbackFunctions* context);

// Lookups: the shared model of the name, built on first use; NULL with a
// fatal message when there is none.
GM_GasMixtureModel* getGasModel(const char* name, int flags, const double* xi, int nc,
                                int condensingIndex, CallbackFunctions* context);
LiquidBaseModel* getLiquidModel(const char* name, int flags, const double* xi, int nc,
                                CallbackFunctions* context);
// The one model of the name for callers that pass the composition with every
// state (by-name calls): built with the first caller's xi, found again for
// any other. Liquid models settle a composition per state, so its answers
// are those of a model built for that composition.
LiquidBaseModel* getLiquidModelForAnyComposition(const char* name, int flags, const double* xi, int nc,
                                                 CallbackFunctions* context);
// One model for objects of every composition: the model keeps nothing of a
// composition (each object has its own).
RealMixtureModel* getRealMixtureModel(const char* name, int nc, int flags, const double* xi, int a,
                                      CallbackFunctions* context, int b);

// 1 when a model exists or can be made for the name; then *nc gets its
// component count (1 when the name fixes the composition) and xi its default
// composition unless that was made up. The last int is not used.
int Korvella_CModelMap_Gas_isValid_getInfo(const char* name, int condensingIndex, int* nc,
                                           double* xi, int unused, CallbackFunctions* context);
int Korvella_CModelMap_Liquid_isValid_getInfo(const char* name, int* nc, double* xi, int unused,
                                              CallbackFunctions* context);
// Silent: 1 when a liquid model of the name can be made with nc 1.
int Korvella_CModelMap_Liquid_isValid(const char* name);
