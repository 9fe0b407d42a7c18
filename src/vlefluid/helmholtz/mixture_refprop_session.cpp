#include "vlefluid/helmholtz/mixture_refprop_session.h"

#include "foundation/message.h"
#include "korvella/vlefluid.h"
#include "vlefluid/core/vle_model_registry.h"

namespace Korvella::HelmholtzMixture {

VLEFluidMixtureCache* createRefpropMediumObject(const char* name, int flags, const double* xi,
                                                const char* instanceName, CallbackFunctions* context) {
  auto* object = static_cast<VLEFluidMixtureCache*>(
      Korvella_VLEFluid_createExternalObject_callbackFunctions(name, flags, xi, 2, context));
  if (!object) {
    KORVELLA_FATAL(context, instanceName, -2, "The medium \"%s\" of the outside property library could not be created.\n",
                   name);
    return nullptr;
  }
  // The object outlives the constructor's context: it gets a copy of its
  // message functions under its own instance name.
  CallbackFunctions* own = CallbackFunctions_construct();
  if (!own) {
    Korvella_VLEFluid_destroyExternalObject_callbackFunctions(object, context);
    return nullptr;
  }
  CallbackFunctions_copyAllButLocks(context, own);
  own->setName(own, instanceName);
  VLEFluidMixtureCache* helpers[] = {object, object->auxCache1, object->auxCache2};
  for (VLEFluidMixtureCache* c : helpers)
    if (c && c->callbackFunctions == context) c->callbackFunctions = own;
  for (int i = 0; i < object->nSubCaches; ++i)
    if (object->subCaches[i] && object->subCaches[i]->callbackFunctions == context)
      object->subCaches[i]->callbackFunctions = own;
  object->ownsCallbackFunctions = 1;
  return object;
}

void releaseRefpropMediumObject(VLEFluidMixtureCache*& object, CallbackFunctions* context) {
  VLEFluidMixtureCache* o = object;
  object = nullptr;
  if (!o) return;
  // Freeing all memory takes the bridge model out of the registry but leaves
  // it to this object, which must go the whole way to take it along.
  if (!context || !ModelMap::holdsModel(o->vleFluidModel)) {
    // A model's destructor does not know its caller's holds: a model dropped
    // because its object could not be made goes while the creation holds
    // lock_vle and lock_modelmap on its own context, and the object's context
    // would wait for them a second time. The model is out of the registry by
    // then, so the thread gives its holds up for this destruction, which takes
    // what it needs in the lock order, and takes them back after.
    KorvellaThreadHolds holds;
    Korvella_giveUpThreadHolds(&holds);
    Korvella_VLEFluid_destroyExternalObject(o);
    Korvella_restoreThreadHolds(&holds);
    return;
  }
  // Inside the constructor: its context counts this thread's locks.
  CallbackFunctions* own = o->ownsCallbackFunctions ? o->callbackFunctions : nullptr;
  o->ownsCallbackFunctions = 0;
  Korvella_VLEFluid_destroyExternalObject_callbackFunctions(o, context);
  if (own) own->destroy(own);
}

}  // namespace Korvella::HelmholtzMixture
