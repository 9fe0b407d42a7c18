/*
 * Keeps built models in one shared map, so that a repeated request for the same medium and
 * settings returns the object already made. A lookup takes lock_modelmap, parses the medium name,
 * turns it and the call's settings into a text key and searches the map; on a miss the registered
 * factory constructs the model and the map takes it over. Factories must therefore be registered
 * before the first request, or nothing can be built. Objects that use a model announce it with
 * Korvella_CModelMap_holdModel and end it with Korvella_CModelMap_releaseModel, and a model still
 * held when the map drops it lives until its last release. The validity queries go through the
 * same lookups, so they build and file models too.
 */
#include "foundation/model_map.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "foundation/medium_information.h"
#include "foundation/medium_parameters.h"
#include "foundation/message.h"

namespace {

// Built by the first Korvella_CModelMap_get and set back to null by Korvella_CModelMap_destroy, so
// a lookup after that starts with a new, empty map.
Korvella_CMap* _cModelMapInstance = nullptr;

// Factories as registered; read under lock_modelmap, except by the item
// destructors at shut-down.
Korvella_CGasModelFactory g_gasFactory{};
Korvella_CLiquidModelFactory g_liquidFactory{};
Korvella_CRealMixtureModelFactory g_realMixtureFactory{};

// The factory is read when the model dies, not when it was filed, so a model goes through the
// destroy function registered at that moment. Without one the call does nothing.
void destroyGasModel(void* model) {
  if (g_gasFactory.destroy) g_gasFactory.destroy(static_cast<GM_GasMixtureModel*>(model));
}

void destroyLiquidModel(void* model) {
  if (g_liquidFactory.destroy) g_liquidFactory.destroy(static_cast<LiquidBaseModel*>(model));
}

void destroyRealMixtureModel(void* model) {
  if (g_realMixtureFactory.destroy)
    g_realMixtureFactory.destroy(static_cast<RealMixtureModel*>(model));
}

// The objects of each model, and the models the map let go of while objects
// still used them: a host whose objects outlive Korvella_freeAllMemory (a
// Modelica tool destroys its external objects after the terminal section
// that may free the library's memory) would otherwise compute on, and
// destroy through, a deleted model. Each goes with its last object. Objects
// of different families are made and destroyed under different locks, hence
// a mutex of its own, which is taken last and calls nothing while held.
struct ModelHolds {
  std::mutex mutex;
  // Number of holds per model. An entry is erased when its count falls to zero, so a listed model
  // has at least one hold.
  std::unordered_map<void*, int> objects;
  // The destroy function to run for each model the map has dropped while it was held; retireModel
  // adds the entry and Korvella_CModelMap_releaseModel takes it out.
  std::unordered_map<void*, void (*)(void*)> orphans;
};
ModelHolds g_holds;

// The map's item destructor: destroys a model no object uses.
void retireModel(void* model, void (*destroy)(void*)) {
  {
    // The inner block ends this guard before destroy runs, so a destroy function that itself holds
    // or releases a model does not lock the same std::mutex twice in one thread.
    std::lock_guard<std::mutex> guard(g_holds.mutex);
    const auto held = g_holds.objects.find(model);
    // With two holds the model is only noted as an orphan here; the first release takes the count
    // to 1 and returns, the second takes it to 0 and destroys the model.
    if (held != g_holds.objects.end() && held->second > 0) {
      g_holds.orphans[model] = destroy;
      return;
    }
  }
  destroy(model);
}

// These bind each family's destroy function into the one-argument form the map stores with an
// item.
void removeGasModel(void* model) { retireModel(model, destroyGasModel); }
void removeLiquidModel(void* model) { retireModel(model, destroyLiquidModel); }
void removeRealMixtureModel(void* model) { retireModel(model, destroyRealMixtureModel); }

// A hold of lock_modelmap that can be given up before a message is reported.
class ModelMapHold {
 public:
  // Takes the lock at once. The context must outlive this object, because the same context is
  // needed to give the lock back.
  explicit ModelMapHold(CallbackFunctions* context) : context_(context) {
    Korvella_takeLock(context_, KORVELLA_MUTEX_lock_modelmap);
  }
  ~ModelMapHold() { release(); }
  ModelMapHold(const ModelMapHold&) = delete;
  ModelMapHold& operator=(const ModelMapHold&) = delete;
  // Clearing held_ first makes a second call do nothing, so an early release before a message and
  // the later destructor together give the lock back once.
  void release() {
    if (!held_) return;
    held_ = false;
    Korvella_releaseLock(context_, KORVELLA_MUTEX_lock_modelmap);
  }

 private:
  CallbackFunctions* context_;
  bool held_ = true;
};

// A caller without a context gets one that drops its messages.
class ContextOrSilent {
 public:
  // The silent context lives inside this object, so the pointer handed out is valid only as long
  // as the object is. The lookups declare it before their ModelMapHold; destruction runs in
  // reverse, and the lock is given back while the context still exists.
  explicit ContextOrSilent(CallbackFunctions* context) : context_(context) {
    if (!context_) {
      CallbackFunctions_initialize(&silent_);
      context_ = &silent_;
    }
  }
  operator CallbackFunctions*() const { return context_; }

 private:
  CallbackFunctions silent_{};
  CallbackFunctions* context_;
};

struct InformationDeleter {
  void operator()(Korvella_CMediumMixtureInformation* info) const {
    Korvella_CMediumMixtureInformation_destroy(info);
  }
};

// Keys come from std::malloc in generateKey, so they must go back through std::free and not
// delete.
struct KeyDeleter {
  void operator()(char* key) const { std::free(key); }
};

// Returns null both when there is no map and when the key is not filed. The cast is unchecked, so
// Model and type must be the same pair that was used to file the model. Called with lock_modelmap
// held.
template <typename Model>
Model* findModel(const char* key, Korvella_CDataType type) {
  Korvella_CMap* map = Korvella_CModelMap_get();
  void* model = nullptr;
  if (!map || map->get(map, key, type, &model) != TCLAME_NoError) return nullptr;
  return static_cast<Model*>(model);
}

// Hands the model to the map together with the destructor that will retire it. Key and type must
// be the ones findModel was just asked for, or the next lookup would miss the model and build a
// second one.
void fileModel(const char* key, void* model, Korvella_CDataType type, Korvella_CDestructor destructor) {
  Korvella_CMap* map = Korvella_CModelMap_get();
  if (map) map->append(map, key, model, type, destructor, nullptr);
}

// What the validity queries tell about a model: its component count (1 when
// the name fixes the composition) and its default composition unless that
// was made up.
template <typename Model, typename Factory>
int describeModel(Model* model, const Factory& factory, int* nc, double* xi) {
  if (!model) return 0;
  // Factory functions are optional: without them there is no information to read and the count
  // falls back to 1.
  Korvella_CMediumMixtureInformation* info = factory.information ? factory.information(model) : nullptr;
  int count = factory.numberOfComponents ? factory.numberOfComponents(model) : 1;
  // A name that fixes the mixture of three components reports 1 here, since the host then has no
  // fractions to choose.
  if (nc) *nc = Korvella_CMediumMixtureInformation_nameFixesComposition(info) ? 1 : count;
  // xi stays untouched unless the default composition is a real one and its length is known;
  // KORVELLA_NPOS marks an unknown count and cannot serve as a copy length.
  if (xi && info && info->xiDefault && !info->isArbitraryXiDefault &&
      info->ncAutodetect != KORVELLA_NPOS)
    Korvella_CUtilities_copyMassFraction(info->xiDefault, xi, info->ncAutodetect);
  return 1;
}

// A heap context with the caller's message functions and no holds.
CallbackFunctions* freshCopy(CallbackFunctions* context) {
  // The caller owns the result and must end it with its destroy function. A null context gives a
  // context as constructed, and null comes back when construction fails.
  CallbackFunctions* fresh = CallbackFunctions_construct();
  if (fresh && context) fresh->copyAllButLocks(context, fresh);
  return fresh;
}

}  // namespace

// ---- registration and life cycle -------------------------------------------------

void Korvella_CModelMap_setGasFactory(const Korvella_CGasModelFactory* factory) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  // The lock works through a context, hence the local one; it is declared after the context and so
  // released before the context goes away.
  korvella::ContextLock lock(&context, KORVELLA_MUTEX_lock_modelmap);
  // The struct is copied, so the caller's need not outlive the call. Null clears the factory:
  // models already filed are still found, but new ones can no longer be constructed.
  g_gasFactory = factory ? *factory : Korvella_CGasModelFactory{};
}

void Korvella_CModelMap_setLiquidFactory(const Korvella_CLiquidModelFactory* factory) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  korvella::ContextLock lock(&context, KORVELLA_MUTEX_lock_modelmap);
  g_liquidFactory = factory ? *factory : Korvella_CLiquidModelFactory{};
}

void Korvella_CModelMap_setRealMixtureFactory(const Korvella_CRealMixtureModelFactory* factory) {
  CallbackFunctions context;
  CallbackFunctions_initialize(&context);
  korvella::ContextLock lock(&context, KORVELLA_MUTEX_lock_modelmap);
  g_realMixtureFactory = factory ? *factory : Korvella_CRealMixtureModelFactory{};
}

// Takes no lock itself. The lookups call it with lock_modelmap held, which keeps two threads from
// each building a map.
Korvella_CMap* Korvella_CModelMap_get() {
  if (!_cModelMapInstance) _cModelMapInstance = Korvella_CMap_construct();
  return _cModelMapInstance;
}

void Korvella_CModelMap_holdModel(void* model) {
  if (!model) return;
  std::lock_guard<std::mutex> guard(g_holds.mutex);
  // A model not yet listed starts at zero, so its first hold makes the count 1. Each hold needs
  // one matching release.
  ++g_holds.objects[model];
}

void Korvella_CModelMap_releaseModel(void* model) {
  if (!model) return;
  void (*destroy)(void*) = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_holds.mutex);
    const auto held = g_holds.objects.find(model);
    // A release without a hold is ignored, and the test order keeps the count from being touched
    // when there is no entry. With other holds left, nothing more happens.
    if (held == g_holds.objects.end() || --held->second > 0) return;
    // Erasing the entry also matters for reuse: a later model placed at the same address must
    // start without old holds.
    g_holds.objects.erase(held);
    const auto orphan = g_holds.orphans.find(model);
    // A model that is no orphan still belongs to the map and stays there for the next lookup, even
    // with no object using it.
    if (orphan == g_holds.orphans.end()) return;
    destroy = orphan->second;
    g_holds.orphans.erase(orphan);
  }
  destroy(model);
}

void Korvella_CModelMap_destroy() {
  Korvella_CMap* map = _cModelMapInstance;
  // The pointer is cleared before the map is taken down, so nothing run by an item destructor can
  // reach the dying map through it. Models still held survive this as orphans.
  _cModelMapInstance = nullptr;
  if (map) map->destroy(map);
}

// ---- keys --------------------------------------------------------------------------

namespace {

// What a key says about the composition: its fractions, or only that the
// caller passes one with every call.
enum class CompositionInKey { fractions, perCall };

// Returns a string the caller frees, or null when an input is missing or refused. The text is
// prefix, name, flags, count given, components of the medium and condensing index, then the
// fractions. For "Gas", flags 5, two components, index 0 and xi[0] = 0.25 the part after the name
// is ",5,2,2,0,+2.500000000000000e-01".
char* generateKey(const char* prefix, Korvella_CMediumMixtureInformation* information, int flags,
                  const double* xi, int nc, CallbackFunctions* context, CompositionInKey mode) {
  if (!prefix || !information || !information->completeMediumName) return nullptr;
  const char* operation = "Korvella_CModelMap_generateMediumMixtureKey";
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(information);
  const size_t condensing = information->condensingIndex;
  // The host's count is only trusted as far as the medium confirms it.
  if (nc >= 2) {
    // The detected count goes first, then the number of named components if there are at least
    // two. A single component without a detected count confirms nothing, so the host's count is
    // accepted; a medium of three components with nc 2 is refused.
    size_t own = information->ncAutodetect != KORVELLA_NPOS ? information->ncAutodetect
                 : count >= 2                              ? count
                                                           : KORVELLA_NPOS;
    if (own != KORVELLA_NPOS && own != static_cast<size_t>(nc)) {
      KORVELLA_ERROR(context, operation, -2,
                     "The number of components given (%d) does not match the %zu components of the "
                     "medium \"%s\".\n",
                     nc, own, information->completeMediumName);
      return nullptr;
    }
    // Fractions are required from two components on even in perCall mode, where their values do
    // not enter the key.
    if (!xi) {
      KORVELLA_ERROR(context, operation, -2,
                     "The composition of the medium \"%s\" with %d components was not given.\n",
                     information->completeMediumName, nc);
      return nullptr;
    }
  }

  // Stops one short of nc because the last fraction is not read: with nc 3 just xi[0] and xi[1]
  // are tested. Infinite or NaN values are refused before they can become key text.
  for (int i = 0; xi && i + 1 < nc; ++i) {
    if (!std::isfinite(xi[i])) {
      KORVELLA_ERROR(context, operation, -2,
                     "The composition of the medium \"%s\" is not finite (xi[%d] = %g).\n",
                     information->completeMediumName, i, xi[i]);
      return nullptr;
    }
  }

  // The key carries the host's count, with one exception: nc 0 for a single INTERPOLATION medium
  // is written as 1 unless its condensing index is 0, so it shares the key of a call with nc 1.
  int d = nc;
  if (nc == 0 && count == 1) {
    Korvella_CMediumInformation* only = information->get(information, 0);
    d = condensing != 0 && only->library && std::strcmp(only->library, "INTERPOLATION") == 0 ? 1 : 0;
  }
  // size_t "none" markers are written as the negative numbers they stand for.
  const int condensingText = static_cast<int>(static_cast<long long>(condensing));

  // Parameters no model of the family reads stay out of the key, so new
  // values of them find the model already made.
  const std::string name =
      Korvella_mediumNameForKey(Korvella_mediumFamilyOfPrefix(prefix), information, context);
  // This first pass writes nothing and only measures the text, so a medium name of whatever length
  // fits.
  int headLength = std::snprintf(nullptr, 0, "%s.%s,%d,%d,%d,%d", prefix, name.c_str(), flags, d,
                                 static_cast<int>(count), condensingText);
  if (headLength < 0) return nullptr;
  std::string key(static_cast<size_t>(headLength), '\0');
  // The size includes one extra place for the closing zero, which lands on the string's own
  // terminator; without it the last character would be cut.
  std::snprintf(key.data(), key.size() + 1, "%s.%s,%d,%d,%d,%d", prefix, name.c_str(), flags, d,
                static_cast<int>(count), condensingText);
  // Only host counts of two or more carry fractions, and then exactly nc-1
  // of them are read. A model that takes them per call is one model for all
  // of them; its marker keeps it apart from a key without a composition.
  if (xi && nc >= 2 && mode == CompositionInKey::perCall) {
    key += ",*";
  } else if (xi && nc >= 2) {
    // The longest entry takes 24 characters plus the closing zero: comma, sign, one digit, point,
    // 15 digits and an exponent such as e-308.
    char number[40];
    for (int i = 0; i + 1 < nc; ++i) {
      // Sixteen significant digits are written. Two compositions share a model exactly when their
      // texts agree, so changing this format changes which calls meet in the map.
      std::snprintf(number, sizeof number, ",%+.15e", xi[i]);
      key += number;
    }
  }
  // Copied out of the std::string into plain malloc memory, closing zero included, so that the
  // caller can free it. If malloc fails, null goes back like a refused key.
  char* out = static_cast<char*>(std::malloc(key.size() + 1));
  if (out) std::memcpy(out, key.c_str(), key.size() + 1);
  return out;
}

}  // namespace

char* Korvella_CModelMap_generateMediumMixtureKey(const char* prefix,
                                                  Korvella_CMediumMixtureInformation* information,
                                                  int flags, const double* xi, int nc,
                                                  CallbackFunctions* context) {
  return generateKey(prefix, information, flags, xi, nc, context, CompositionInKey::fractions);
}

char* Korvella_CModelMap_generateMediumKeyPerCallComposition(
    const char* prefix, Korvella_CMediumMixtureInformation* information, int flags, const double* xi,
    int nc, CallbackFunctions* context) {
  return generateKey(prefix, information, flags, xi, nc, context, CompositionInKey::perCall);
}

// ---- lookups -----------------------------------------------------------------------

GM_GasMixtureModel* getGasModel(const char* name, int flags, const double* xi, int nc,
                                int condensingIndex, CallbackFunctions* callerContext) {
  ContextOrSilent context(callerContext);
  const char* operation = "Korvella_CMap::getGasModel";
  if (!name) {
    KORVELLA_FATAL(context, operation, -2, "Can not create pure model. Medium name is empty\n");
    return nullptr;
  }
  // Held from before the search until the model is filed, so two threads asking for the same new
  // medium cannot both construct it.
  ModelMapHold hold(context);
  int c = condensingIndex;
  // The caller counts components from 1. Values below -1, beyond nc for a mixture, or given with a
  // negative nc become 0, which keeps the index the parsed name brought: with nc 3, 4 turns into
  // 0.
  if (c < -1) c = 0;
  if ((nc >= 2 && c > nc) || nc < 0) c = 0;

  std::unique_ptr<Korvella_CMediumMixtureInformation, InformationDeleter> info(
      Korvella_CMediumMixtureInformation_construct(name, context));
  if (!info || Korvella_CMediumMixtureInformation_componentCount(info.get()) == 0) {
    hold.release();
    KORVELLA_FATAL(context, "CModelMap::getGasModel", -2,
                   "Could not create model. The medium name \"%s\" is not valid.\n", name);
    return nullptr;
  }
  // Must happen before the key is made, because the index is part of it. The value 2 is stored as
  // index 1, and -1 as a marker of its own, so these choices lead to different models.
  if (c == -1)
    info->condensingIndex = KORVELLA_NPOS - 1;
  else if (c > 0)
    info->condensingIndex = static_cast<size_t>(c - 1);

  std::unique_ptr<char, KeyDeleter> key(
      Korvella_CModelMap_generateMediumMixtureKey("Gas", info.get(), flags, xi, nc, context));
  if (!key) {
    hold.release();
    KORVELLA_FATAL(context, operation, -2, "Mixture key could not be generated for the medium \"%s\".\n",
                   name);
    return nullptr;
  }
  // A hit returns before the parameters are processed and the factory is asked, which keeps
  // repeated calls cheap.
  if (auto* model = findModel<GM_GasMixtureModel>(key.get(), TCDT_gasModel)) return model;

  if (!info->processParameters(info.get(), context)) {
    hold.release();
    KORVELLA_FATAL(context, operation, -2, "The medium name \"%s\" is not valid.\n", name);
    return nullptr;
  }
  // info still belongs to this function and is destroyed on return, whether or not the
  // construction succeeds.
  GM_GasMixtureModel* model =
      g_gasFactory.construct ? g_gasFactory.construct(info.get(), xi, nc, context) : nullptr;
  if (!model) {
    hold.release();
    KORVELLA_FATAL(context, operation, -2, "Failed to instantiate the required gas model \"%s\".\n", name);
    return nullptr;
  }
  // Only a finished model is filed, so a failed construction is tried again by the next call.
  fileModel(key.get(), model, TCDT_gasModel, removeGasModel);
  return model;
}

namespace {

LiquidBaseModel* lookUpLiquidModel(const char* name, int flags, const double* xi, int nc,
                                   CallbackFunctions* callerContext, CompositionInKey mode) {
  ContextOrSilent context(callerContext);
  const char* operation = "Korvella_CMap::getLiquidModel";
  if (!name) {
    KORVELLA_FATAL(context, operation, -2, "Can not create pure model. Medium name is empty\n");
    return nullptr;
  }
  ModelMapHold hold(context);
  // Gives the lock back before the report, so the host's message function runs without it. A
  // format may use the name once as %s or not at all; printf ignores an argument left over.
  auto refuse = [&](const char* format) -> LiquidBaseModel* {
    hold.release();
    KORVELLA_FATAL(context, operation, -2, format, name);
    return nullptr;
  };
  std::unique_ptr<Korvella_CMediumMixtureInformation, InformationDeleter> info(
      Korvella_CMediumMixtureInformation_construct(name, context));
  const size_t count = Korvella_CMediumMixtureInformation_componentCount(info.get());
  if (count == 0) return refuse("Could not create model. The medium name \"%s\" is not valid.\n");
  // Unlike for gases, parameters are processed and the kind is detected before the search, so both
  // steps also run for a model already in the map, and a medium without a liquid model is refused
  // before a key is made.
  if (!info->processParameters(info.get(), context))
    return refuse("Parsing of the medium name \"%s\" failed.\n");
  // Zero means no model fits, and a missing detectModel counts as that. Another value is passed on
  // to construct to choose the model.
  int kind = g_liquidFactory.detectModel ? g_liquidFactory.detectModel(info.get(), xi, nc, context) : 0;
  if (kind == 0) return refuse("There is no liquid model for the medium \"%s\".\n");
  // Several components need fractions, unless the name fixes them (a
  // nanofluid's particle fraction, for one).
  if (count > 1 && !xi && nc == 1 && !Korvella_CMediumMixtureInformation_nameFixesComposition(info.get()))
    return refuse("Please provide a xi vector for a mixture with fixed mixing ratio!\n");
  std::unique_ptr<char, KeyDeleter> key(generateKey("Liquid", info.get(), flags, xi, nc, context, mode));
  if (!key) return refuse("Mixture key could not be generated for the medium \"%s\".\n");
  if (auto* model = findModel<LiquidBaseModel>(key.get(), TCDT_liquidModel)) return model;
  LiquidBaseModel* model =
      g_liquidFactory.construct ? g_liquidFactory.construct(info.get(), xi, nc, context, kind) : nullptr;
  // A null from construct is returned as it is and not filed, so the next call tries again.
  if (model) fileModel(key.get(), model, TCDT_liquidModel, removeLiquidModel);
  return model;
}

}  // namespace

// The fractions are part of the key here, so each composition, as written in the key, gets a model
// of its own.
LiquidBaseModel* getLiquidModel(const char* name, int flags, const double* xi, int nc,
                                CallbackFunctions* context) {
  return lookUpLiquidModel(name, flags, xi, nc, context, CompositionInKey::fractions);
}

// One model serves all compositions: with nc 2, calls with xi[0] = 0.2 and 0.3 both make a key
// ending in ",*" and find the same object. The caller then has to pass its composition with each
// calculation.
LiquidBaseModel* getLiquidModelForAnyComposition(const char* name, int flags, const double* xi, int nc,
                                                 CallbackFunctions* context) {
  return lookUpLiquidModel(name, flags, xi, nc, context, CompositionInKey::perCall);
}

RealMixtureModel* getRealMixtureModel(const char* name, int nc, int flags, const double* xi, int a,
                                      CallbackFunctions* callerContext, int b) {
  ContextOrSilent context(callerContext);
  const char* operation = "Korvella_CMap::getRealMixtureModel";
  if (!name) {
    KORVELLA_FATAL(context, operation, -2,
                   "A model cannot be created with an empty string of medium name!\n");
    return nullptr;
  }
  ModelMapHold hold(context);
  char** media = nullptr;
  char** libraries = nullptr;
  char** parameters = nullptr;
  int count = 0;
  // Keeps the addresses of the locals, not their values, because the arrays are still null at this
  // point and the parser fills them later. Its destructor frees them on every way out, a failed
  // parse included.
  struct ArraysRelease {
    char*** m;
    char*** l;
    char*** p;
    int* n;
    ~ArraysRelease() { Gb_freeMediumArray(m, l, p, *n); }
  } arrays{&media, &libraries, &parameters, &count};
  // The name is read twice: split into arrays here for the factory, and into the information
  // object below for the key.
  if (!Gb_parseCompleteMediumNameArray(name, &media, &libraries, &parameters, &count, "|;", context)) {
    hold.release();
    KORVELLA_FATAL(context, operation, -2, "The medium name is not valid.\n");
    return nullptr;
  }
  std::unique_ptr<Korvella_CMediumMixtureInformation, InformationDeleter> info(
      Korvella_CMediumMixtureInformation_construct(name, context));
  if (Korvella_CMediumMixtureInformation_componentCount(info.get()) == 0) {
    hold.release();
    KORVELLA_FATAL(context, operation, -2,
                   "Could not create model. The medium name \"%s\" is not valid.\n", name);
    return nullptr;
  }
  std::unique_ptr<char, KeyDeleter> key(Korvella_CModelMap_generateMediumKeyPerCallComposition(
      "RealMixture", info.get(), flags, xi, nc, context));
  if (!key) {
    hold.release();
    KORVELLA_FATAL(context, operation, -2, "Mixture key could not be generated for the medium \"%s\".\n",
                   name);
    return nullptr;
  }
  if (auto* model = findModel<RealMixtureModel>(key.get(), TCDT_realMixtureModel)) return model;
  RealMixtureModel* model = nullptr;
  // Both functions must be registered, and construct is asked only after the medium has been
  // accepted. A refused medium and a failed construction end in the same message below.
  if (g_realMixtureFactory.isMediumValid && g_realMixtureFactory.construct &&
      g_realMixtureFactory.isMediumValid(media, libraries, count, nc, context, b))
    model = g_realMixtureFactory.construct(media, libraries, parameters, count, nc, flags, xi, a,
                                           context, b);
  if (!model) {
    hold.release();
    KORVELLA_FATAL(context, operation, -2, "Failed to instantiate the required real mixture model.\n");
    return nullptr;
  }
  fileModel(key.get(), model, TCDT_realMixtureModel, removeRealMixtureModel);
  return model;
}

// ---- validity queries ----------------------------------------------------------------

int Korvella_CModelMap_Gas_isValid_getInfo(const char* name, int condensingIndex, int* nc,
                                           double* xi, int /*unused*/, CallbackFunctions* context) {
  // The lookup runs on a copy, so its locking is not mixed up with holds recorded in the caller's
  // context.
  CallbackFunctions* fresh = freshCopy(context);
  if (!fresh) return 0;
  GM_GasMixtureModel* model = getGasModel(name, 5, nullptr, 0, condensingIndex, fresh);
  // The copy can go before the model is read, because the model belongs to the map and not to the
  // context.
  fresh->destroy(fresh);
  // Null is passed for xi because describeModel would leave out a made-up composition; the
  // fractions are written below under a wider rule.
  if (!describeModel(model, g_gasFactory, nc, nullptr)) return 0;
  // The composition an object made with nc 1 computes with, an equal split
  // included: left unwritten, the host would go on with whatever its array
  // held.
  Korvella_CMediumMixtureInformation* info = g_gasFactory.information ? g_gasFactory.information(model) : nullptr;
  const int count = g_gasFactory.numberOfComponents ? g_gasFactory.numberOfComponents(model) : 1;
  // The length is the model's component count, not the value reported in nc: a name that fixes a
  // two-component mixture reports 1 but has two fractions to copy, so the host's array needs room
  // for them.
  if (xi && info && info->xiDefault && count > 0)
    Korvella_CUtilities_copyMassFraction(info->xiDefault, xi, static_cast<size_t>(count));
  return 1;
}

int Korvella_CModelMap_Liquid_isValid_getInfo(const char* name, int* nc, double* xi, int /*unused*/,
                                              CallbackFunctions* context) {
  CallbackFunctions* fresh = freshCopy(context);
  if (!fresh) return 0;
  LiquidBaseModel* model = getLiquidModel(name, 5, nullptr, 0, fresh);
  fresh->destroy(fresh);
  // Here a made-up default composition leaves xi unwritten, unlike in the gas query.
  return describeModel(model, g_liquidFactory, nc, xi);
}

int Korvella_CModelMap_Liquid_isValid(const char* name) {
  CallbackFunctions silent;
  CallbackFunctions_initialize(&silent);
  // With nc 1 and no fractions, a mixture whose name does not fix its composition is refused,
  // while Korvella_CModelMap_Liquid_isValid_getInfo passes nc 0 and gets past that test. Messages
  // are dropped, so the answer is the return value alone.
  return getLiquidModel(name, 5, nullptr, 1, &silent) ? 1 : 0;
}
