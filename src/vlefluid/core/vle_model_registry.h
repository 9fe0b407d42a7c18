// The process-wide registry of VLE fluid models: from a medium name (and,
// for objects, a composition) to the one shared model, selected among the
// model classes in a fixed order and built on first use.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "foundation/callback_functions.h"

struct Korvella_CMediumMixtureInformation;

namespace Korvella {

class VLEFluidModel;

// Which names a model class is asked about.
enum VLEModelClassScope : int {
  VLE_CLASS_ALWAYS = 0,
  // Only a single component of library "INTERPOLATION".
  VLE_CLASS_INTERPOLATION = 1,
  // Every other name.
  VLE_CLASS_NOT_INTERPOLATION = 2,
};

// A model class as the registry sees it. A class whose subsystem is not built
// has no hooks and declines every name.
struct VLEModelClass {
  const char* name;
  VLEModelClassScope scope;
  // The caller's composition is handed to the medium information first.
  bool takesComposition;
  bool (*mightBeApplicable)(Korvella_CMediumMixtureInformation* information,
                            CallbackFunctions* context);
  VLEFluidModel* (*construct)(Korvella_CMediumMixtureInformation* information,
                              CallbackFunctions* context);
  // Its models keep data of the composition they were built with (a
  // reference state of the mixture at that composition), so a state at
  // another composition does not answer as a model built for it: by-name
  // calls keep a few models per composition instead of one per name.
  bool modelPerComposition = false;
  // Such a class may instead make one model serve every composition: this
  // is called on a model built for by-name calls with a composition, which
  // from then on answers each composition as a model built for it.
  void (*serveEveryComposition)(VLEFluidModel* model) = nullptr;
};

// The classes in the order they are asked. The interpolation classes end the
// search for an interpolation name: when all of them decline, it fails.
inline constexpr int kVLEModelClassCount = 17;
const VLEModelClass* vleModelClasses();

class ModelMap {
 public:
  static ModelMap& instance();

  // The model of the name, constructed when no model has the key yet. flags
  // are the creation-flag bits written into the model's by-name cache; xi the
  // first nc-1 mass fractions or NULL. ncOut and xiDefaultOut (NULL: not
  // wanted) receive the model's component count and default composition
  // (xiDefaultOut must hold that many doubles). quiet suppresses the closing
  // failure message. NULL on failure.
  static VLEFluidModel* getVLEFluidModel(const char* const& mediumName, int flags, const double* xi,
                                         int nc, int* ncOut, double* xiDefaultOut,
                                         CallbackFunctions* callbackFunctions, int quiet);
  // The model of a by-name call. For most classes one model that every
  // composition shares (each call hands its own to the getter, and the
  // mixture models settle a state's composition from it): built with the
  // first caller's xi and found again for any other. A class that keeps data
  // of its construction composition gets a model per composition (unless it
  // can make one model serve every composition, see VLEModelClass), of which
  // the registry keeps the kBoundedModels most recently used per name and
  // deletes older ones, so a host that varies the composition never makes
  // the registry grow. Otherwise as getVLEFluidModel; failures are reported.
  static constexpr size_t kBoundedModels = 8;
  // *perComposition (may be NULL) tells which of the two the model is.
  static VLEFluidModel* getVLEFluidModelForAnyComposition(const char* mediumName, int flags,
                                                          const double* xi, int nc,
                                                          CallbackFunctions* callbackFunctions,
                                                          bool* perComposition);
  // Removes the entry of model without deleting it; takes no lock.
  static void deleteVLEFluidModel(VLEFluidModel* model);
  // Whether model is a live entry (false once freeAllMemory deleted it).
  static bool holdsModel(const VLEFluidModel* model);
  // Whether a model exists or can be made for the name; *nc its component
  // count and xi (nc doubles, only for a composition written in the name)
  // its default composition.
  static bool isValidVLEFluid(const char* mediumName, int* nc, double* xi, int quiet,
                              CallbackFunctions* callbackFunctions);
  // Empties the registry and deletes every model that no object uses; the
  // others are deleted with their last object (deleteIfOrphaned). For
  // shut-down, takes no lock.
  static void freeAllMemory();
  // Deletes model if shut-down left it to its objects and none is left;
  // whether it did. Called under lock_vle once an object is gone.
  static bool deleteIfOrphaned(VLEFluidModel* model);

  // The option flags a lookup leaves in a model's by-name cache, so that a
  // caller that remembers a name's model can set them again without parsing.
  struct OptionFlags {
    unsigned char computeTransportProperties, interpolateTransportProperties, computeSurfaceTension,
        smoothDensity, skipVLE, computeDrhodxi;
  };
  static OptionFlags optionFlagsOf(const VLEFluidModel* model);
  static void applyOptionFlags(VLEFluidModel* model, const OptionFlags& wanted);
  // Changes whenever a model is stored, removed or freed: a remembered
  // lookup is good only while it stays the same.
  static uint64_t generation() { return generation_.load(std::memory_order_acquire); }

  // Number of stored models; diagnostic.
  static size_t size();

  // Tests replace the class table (NULL restores the built-in one); the
  // table must hold kVLEModelClassCount entries and outlive its use.
  static void setModelClassesForTesting(const VLEModelClass* classes);

  ~ModelMap();

 private:
  ModelMap();
  static VLEFluidModel* lookUp(const char* mediumName, int flags, const double* xi, int nc,
                               int* ncOut, double* xiDefaultOut,
                               CallbackFunctions* callbackFunctions, int quiet,
                               bool compositionPerCall, bool* perComposition);
  // Marks compositionKey the most recently used by-name model of sharedKey
  // and deletes the models beyond kBoundedModels.
  void keepPerComposition(const std::string& sharedKey, const std::string& compositionKey);
  static inline std::atomic<uint64_t> generation_{1};
  std::map<std::string, VLEFluidModel*> models_;
  // For the names whose by-name models are made per composition: their keys,
  // the most recently used first.
  std::map<std::string, std::list<std::string>> perCompositionKeys_;
};

}  // namespace Korvella

extern "C" {
// Shut-down path of Korvella_freeAllMemory: deletes every VLE model.
void freeModelMap();
}
