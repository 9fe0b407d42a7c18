// One use of the outside property library by the Helmholtz mixture models,
// which call its routines directly through the bridge model of a medium
// object of that library.
#pragma once

#include "vlefluid/core/vlefluid_mixture_cache.h"
#include "vlefluid/external/bridge_common.h"
#include "vlefluid/external/refprop_model.h"

namespace Korvella::HelmholtzMixture {

// One use of the outside library: its bridge model's lock is held and the
// model's set-up is the one the library holds until the session ends, so no
// other medium of that library can change it in between.
class RefpropSession {
 public:
  RefpropSession(RefpropModel* model, VLEFluidMixtureCache* object, CallbackFunctions* context)
      : model_(model), context_(Bridge::contextOrThreadDefault(context)) {
    if (!model_ || !object) return;
    model_->enterModel(context_);
    entered_ = true;
    ready_ = model_->checkCurrentMedium(object);
  }
  ~RefpropSession() {
    if (entered_) model_->leaveModel(context_);
  }
  RefpropSession(const RefpropSession&) = delete;
  RefpropSession& operator=(const RefpropSession&) = delete;
  bool ready() const { return ready_; }
  Refprop::Routines& routines() const { return model_->routines; }
  // Mole fractions (room for the library's 20) and molar mass, kg/mol.
  double moleFractions(const double* xi, double* x) const {
    double w[Refprop::kMaxComponents] = {xi[0], xi[1]};
    double M = 0;
    for (int i = 0; i < Refprop::kMaxComponents; ++i) x[i] = 0;
    model_->routines.XMOLEdll(w, x, &M);
    return M / 1000;
  }

 private:
  RefpropModel* model_;
  CallbackFunctions* context_;
  bool entered_ = false;
  bool ready_ = false;
};

// A medium object of the library for a model's own use. It is created on
// the constructing context, whose lock counts stand for this thread (the
// registry's lock is held while a model is built), and then gets a context
// of its own with the given instance name, as it outlives the construction.
// NULL (reported) when the medium cannot be made.
VLEFluidMixtureCache* createRefpropMediumObject(const char* name, int flags, const double* xi,
                                                const char* instanceName, CallbackFunctions* context);
// Destroys such an object and clears the pointer. context: the constructing
// one while the model is still being built, else NULL (the object's own).
void releaseRefpropMediumObject(VLEFluidMixtureCache*& object, CallbackFunctions* context);

}  // namespace Korvella::HelmholtzMixture
