// The process-wide map that shares one NTU model among every object made for
// the same pair of media, and the instance ids of NTU objects.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/message.h"
#include "ntu/ntu_model.h"

namespace {

constexpr const char* kGetModel = "NTU_getModel";
constexpr int kCapacity = 65535;

// Entries are only added: an object keeps its model pointer for its life.
struct NTU_ModelMapBlock {
  NTU_Model* models[kCapacity];
  char* keys[kCapacity];
  void (*removers[kCapacity])(NTU_Model*);
  int count;
};

NTU_ModelMapBlock* g_map = nullptr;
int g_ntuPointerID = 0;

}  // namespace

NTU_Model* NTU_getModel(NTU_MediumPairDescription* d, const char* instanceName, CallbackFunctions* context) {
  korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_modelmap_ntu);
  if (!g_map) {
    g_map = static_cast<NTU_ModelMapBlock*>(std::calloc(1, sizeof(NTU_ModelMapBlock)));
    if (!g_map) return nullptr;
  }
  NTU_setFluidTypeIds(d);
  const char* name0 = d->mediumName[0] ? d->mediumName[0] : "";
  const char* name1 = d->mediumName[1] ? d->mediumName[1] : "";
  // Condensing indices and gas flags belong to the key: pairs that differ only
  // there must not share the first one's condensing data.
  const size_t size = std::strlen(name0) + std::strlen(name1) + 250;
  char* key = static_cast<char*>(std::malloc(size));
  if (!key) return nullptr;
  std::snprintf(key, size, "%d.%s.%d.%d.%d.%d;%d.%s.%d.%d.%d.%d", d->fluidTypeId[0], name0, d->nc[0], d->flags[0],
                d->condensingIndex[0], d->gasFlags[0], d->fluidTypeId[1], name1, d->nc[1], d->flags[1],
                d->condensingIndex[1], d->gasFlags[1]);
  for (int i = 0; i < g_map->count; ++i) {
    if (std::strcmp(g_map->keys[i], key) == 0) {
      std::free(key);
      return g_map->models[i];
    }
  }
  if (g_map->count == kCapacity) {
    std::free(key);
    KORVELLA_FATAL(context, kGetModel, -2, "The maximum number of NTU model instances is reached.\n");
    return nullptr;
  }
  NTU_Model* model = NTU_constructModel(d, instanceName, context);
  if (!model) {
    std::free(key);
    KORVELLA_ERROR(context, kGetModel, -2, "Failed to instantiate the required NTU model.\n");
    return nullptr;
  }
  g_map->keys[g_map->count] = key;
  g_map->models[g_map->count] = model;
  g_map->removers[g_map->count] = NTU_removeModel;
  g_map->count += 1;
  return model;
}

int NTU_numberOfModels() {
  korvella::StackContext context;
  korvella::ContextLock hold(context, KORVELLA_MUTEX_lock_modelmap_ntu);
  return g_map ? g_map->count : 0;
}

// Read and increased only under lock_ntu.
int get_ntuPointer_ID() { return g_ntuPointerID; }
void inc_ntuPointer_ID() { g_ntuPointerID += 1; }
